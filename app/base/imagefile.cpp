#include "imagefile.h"

#include "shared/outsidefile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QMimeData>

#include <atomic>

bool imageSizeAllowed(const QSize &size)
{
    return size.isValid() && !size.isEmpty() && qint64(size.width()) * size.height() <= kMaxImagePixels;
}

namespace {

std::atomic<quint64> g_refused{0};

bool refused()
{
    ++g_refused;
    return false;
}

} // namespace

quint64 refusedImageCount()
{
    return g_refused.load();
}

namespace {

thread_local ImageBudget *t_innermost = nullptr;

} // namespace

ImageBudget::ImageBudget(qint64 pixels) : m_left(pixels), m_outer(t_innermost)
{
    t_innermost = this;
}

ImageBudget::~ImageBudget()
{
    t_innermost = m_outer;
}

bool ImageBudget::allows(qint64 pixels)
{
    for (const ImageBudget *b = t_innermost; b; b = b->m_outer)
        if (pixels > b->m_left)
            return false;
    return true;
}

void ImageBudget::spend(qint64 pixels)
{
    for (ImageBudget *b = t_innermost; b; b = b->m_outer)
        b->m_left -= pixels;
}

bool readImage(QImageReader &reader, QImage *image, const QString &what)
{
    const QSize announced = reader.size();
    if (!announced.isValid() || announced.isEmpty()) {
        qDebug() << "Image file cannot be read:" << what << reader.errorString();
        return refused();
    }
    if (!imageSizeAllowed(announced)) {
        qDebug() << "Image file too large:" << what << announced;
        return refused();
    }
    const qint64 pixels = qint64(announced.width()) * announced.height();
    if (!ImageBudget::allows(pixels)) {
        qDebug() << "Image file beyond the pictures one document may hold:" << what << announced;
        return refused();
    }
    QImage read;
    if (!reader.read(&read) || read.isNull()) {
        qDebug() << "Image file cannot be read:" << what << reader.errorString();
        return refused();
    }
    // A reader that scales or crops may hand back another size than it
    // announced; what it decoded is what counts.
    if (!imageSizeAllowed(read.size()) || !ImageBudget::allows(qint64(read.width()) * read.height())) {
        qDebug() << "Image file too large:" << what << read.size();
        return refused();
    }
    ImageBudget::spend(qint64(read.width()) * read.height());
    if (image)
        *image = read;
    return true;
}

bool readImageFile(const QString &path, QImage *image)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    QString reason;
    if (!openOutsideFile(file, &reason)) {
        qDebug() << "Image file cannot be read:" << reason;
        return refused();
    }
    QImageReader reader(&file);
    return readImage(reader, image, path);
}

bool readImageData(const QByteArray &data, QImage *image, const QByteArray &format, const QString &what)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, format);
    return readImage(reader, image, what.isEmpty() ? QStringLiteral("(picture data)") : what);
}

namespace {

QString encodedImageFormat(const QMimeData *mime)
{
    const QStringList formats = mime->formats();
    // PNG first: every program that offers a picture offers it.
    if (formats.contains(QStringLiteral("image/png")))
        return QStringLiteral("image/png");
    for (const QString &format : formats)
        if (format.startsWith(QLatin1String("image/")))
            return format;
    return QString();
}

} // namespace

bool mimeOffersImage(const QMimeData *mime)
{
    return mime && (mime->hasImage() || !encodedImageFormat(mime).isEmpty());
}

bool readMimeImage(const QMimeData *mime, QImage *image)
{
    if (!mime)
        return false;
    const QString format = encodedImageFormat(mime);
    if (!format.isEmpty()) {
        const QByteArray data = mime->data(format);
        if (!data.isEmpty())
            return readImageData(data, image, QByteArray(), QStringLiteral("pasted picture"));
    }
    if (!mime->hasImage())
        return false;
    const QImage own = qvariant_cast<QImage>(mime->imageData());
    if (!imageSizeAllowed(own.size()))
        return false;
    if (image)
        *image = own;
    return true;
}
