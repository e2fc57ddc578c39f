#include "imagefile.h"

#include "shared/outsidefile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <climits>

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

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// The header of a picture, read from where the decoder will start; the
// device goes back there afterwards.
class Header
{
public:
    explicit Header(QIODevice *device)
        : m_device(device), m_start(device && !device->isSequential() ? device->pos() : -1)
    {
    }
    ~Header()
    {
        if (m_start >= 0)
            m_device->seek(m_start);
    }
    Header(const Header &) = delete;
    Header &operator=(const Header &) = delete;

    // length bytes at offset, fewer where the file ends.
    QByteArray at(qint64 offset, int length)
    {
        if (m_start < 0 || offset < 0 || !m_device->seek(m_start + offset))
            return QByteArray();
        return m_device->read(length);
    }

private:
    QIODevice *m_device;
    qint64 m_start;
};

quint16 be16(const QByteArray &b, int i)
{
    return qFromBigEndian<quint16>(b.constData() + i);
}

quint32 be32(const QByteArray &b, int i)
{
    return qFromBigEndian<quint32>(b.constData() + i);
}

quint16 le16(const QByteArray &b, int i)
{
    return qFromLittleEndian<quint16>(b.constData() + i);
}

quint32 le32(const QByteArray &b, int i)
{
    return qFromLittleEndian<quint32>(b.constData() + i);
}

// A picture of width x height pixels of bytesPerPixel, shown at 4 at least,
// with beside bytes held while decoding.
PictureFootprint footprintOf(qint64 width, qint64 height, int bytesPerPixel, qint64 beside = 0)
{
    PictureFootprint f;
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return f;
    f.size = QSize(int(width), int(height));
    const qint64 pixels = width * height;
    // Past this the product could overflow; any such picture is refused.
    constexpr qint64 farBeyond = kMaxImagePixels * 64;
    f.imageBytes = pixels > farBeyond ? farBeyond * 8 : pixels * std::max(bytesPerPixel, 4);
    f.peakBytes = f.imageBytes + beside;
    return f;
}

// Samples of 16 bits are decoded to 8 bytes a pixel, all others to 4 at most.
PictureFootprint pngFootprint(Header &header, qint64 at)
{
    const QByteArray head = header.at(at, 25);
    if (head.size() < 25 || !head.startsWith(pngSignature) || head.mid(12, 4) != "IHDR")
        return PictureFootprint();
    return footprintOf(be32(head, 16), be32(head, 20), uchar(head.at(24)) == 16 ? 8 : 4);
}

// A JPEG decoded in more than one scan (progressive, or a first scan that
// holds fewer components than the frame) is decoded from coefficients kept
// for the whole picture: 64 of 2 bytes a block, in whole blocks of each
// component's sampling. One scan needs a row of blocks only.
PictureFootprint jpegFootprint(Header &header)
{
    if (header.at(0, 2) != QByteArray("\xff\xd8", 2))
        return PictureFootprint();
    qint64 width = 0;
    qint64 height = 0;
    int frameType = -1;
    QVector<QPair<int, int>> sampling; // horizontal, vertical, per component
    int widest = 1;
    int tallest = 1;
    qint64 at = 2;
    for (int markers = 0; markers < 100000; ++markers) {
        const QByteArray segment = header.at(at, 4);
        if (segment.size() < 2 || uchar(segment.at(0)) != 0xff)
            return PictureFootprint();
        const int marker = uchar(segment.at(1));
        if (marker == 0xff) { // a fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        if (segment.size() < 4 || marker == 0xd9)
            return PictureFootprint();
        const int length = be16(segment, 2);
        if (length < 2)
            return PictureFootprint();
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            const QByteArray frame = header.at(at + 4, length - 2);
            if (frame.size() < 6)
                return PictureFootprint();
            height = be16(frame, 1);
            width = be16(frame, 3);
            const int components = uchar(frame.at(5));
            if (components == 0 || frame.size() < 6 + 3 * components)
                return PictureFootprint();
            sampling.clear();
            for (int c = 0; c < components; ++c) {
                const int factors = uchar(frame.at(6 + 3 * c + 1));
                const int h = factors >> 4;
                const int v = factors & 15;
                if (h == 0 || v == 0)
                    return PictureFootprint();
                sampling.append({h, v});
                widest = std::max(widest, h);
                tallest = std::max(tallest, v);
            }
            frameType = marker;
        } else if (marker == 0xda) {
            const QByteArray scan = header.at(at + 4, 1);
            if (frameType < 0 || scan.isEmpty())
                return PictureFootprint();
            const bool progressive =
                frameType == 0xc2 || frameType == 0xc6 || frameType == 0xca || frameType == 0xce;
            qint64 coefficients = 0;
            if (progressive || uchar(scan.at(0)) < sampling.size()) {
                const qint64 across = (width + 8 * widest - 1) / (8 * widest);
                const qint64 down = (height + 8 * tallest - 1) / (8 * tallest);
                for (const auto &factors : qAsConst(sampling))
                    coefficients += across * factors.first * down * factors.second * 64 * 2;
            }
            return footprintOf(width, height, 4, coefficients);
        }
        at += 2 + length;
    }
    return PictureFootprint();
}

// The decoder makes a picture of the logical screen, or of the first frame
// where that reaches further, and keeps a copy of the frame's area when it is
// to be restored afterwards.
PictureFootprint gifFootprint(Header &header)
{
    const QByteArray head = header.at(0, 13);
    if (head.size() < 13 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return PictureFootprint();
    const int flags = uchar(head.at(10));
    qint64 at = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
    bool restores = false;
    for (int blocks = 0; blocks < 1000000;) {
        const QByteArray block = header.at(at, 2);
        if (block.size() < 2)
            return PictureFootprint();
        if (uchar(block.at(0)) == 0x2c) {
            const QByteArray frame = header.at(at + 1, 8);
            if (frame.size() < 8)
                return PictureFootprint();
            const qint64 width = std::max<qint64>(le16(head, 6), qint64(le16(frame, 0)) + le16(frame, 4));
            const qint64 height = std::max<qint64>(le16(head, 8), qint64(le16(frame, 2)) + le16(frame, 6));
            return footprintOf(width, height, 4, restores ? width * height * 4 : 0);
        }
        if (uchar(block.at(0)) != 0x21) // the end, or damage, before a frame
            return PictureFootprint();
        at += 2;
        if (uchar(block.at(1)) == 0xf9) { // graphic control: how the frame is disposed of
            const QByteArray control = header.at(at, 2);
            restores = control.size() == 2 && ((uchar(control.at(1)) >> 2) & 7) == 3;
        }
        for (;; ++blocks) { // the extension's sub-blocks
            const QByteArray size = header.at(at, 1);
            if (size.isEmpty())
                return PictureFootprint();
            at += 1 + uchar(size.at(0));
            if (uchar(size.at(0)) == 0)
                break;
        }
    }
    return PictureFootprint();
}

// The decoder reads the first entry: a PNG there is decoded whole, whatever
// the entry announces; a bitmap at 256 x 256 at most.
PictureFootprint iconFootprint(Header &header)
{
    const QByteArray directory = header.at(0, 22);
    if (directory.size() < 22 || le16(directory, 0) != 0
        || (le16(directory, 2) != 1 && le16(directory, 2) != 2) || le16(directory, 4) == 0)
        return PictureFootprint();
    const qint64 entry = le32(directory, 18);
    if (header.at(entry, 8) == pngSignature)
        return pngFootprint(header, entry);
    const int width = uchar(directory.at(6)) ? uchar(directory.at(6)) : 256;
    const int height = uchar(directory.at(7)) ? uchar(directory.at(7)) : 256;
    return footprintOf(width, height, 4);
}

// Formats whose decoder makes the size its header states, at 4 bytes a
// pixel at most.
bool decodesItsHeaderSize(const QByteArray &format)
{
    static const QList<QByteArray> formats = {"bmp", "pbm", "pgm", "ppm", "xbm", "xpm"};
    return formats.contains(format);
}

// The decoder's name for the format, whatever alias it was asked by.
QByteArray formatOf(QImageReader &reader)
{
    const QByteArray format = reader.format().toLower();
    if (format == "jpg")
        return "jpeg";
    if (format == "cur")
        return "ico";
    return format;
}

bool sizedFormat(const QByteArray &format)
{
    static const QList<QByteArray> formats = {"png", "jpeg", "gif", "ico"};
    return formats.contains(format) || decodesItsHeaderSize(format);
}

} // namespace

PictureFootprint pictureFootprint(QImageReader &reader)
{
    // The decoder the content asks for, whatever the file's name says.
    const QByteArray format = formatOf(reader);
    if (decodesItsHeaderSize(format)) {
        const QSize size = reader.size();
        return footprintOf(size.width(), size.height(), 4);
    }
    Header header(reader.device());
    if (format == "png")
        return pngFootprint(header, 0);
    if (format == "jpeg")
        return jpegFootprint(header);
    if (format == "gif")
        return gifFootprint(header);
    if (format == "ico")
        return iconFootprint(header);
    return PictureFootprint();
}

bool readImage(QImageReader &reader, QImage *image, const QString &what)
{
    const PictureFootprint footprint = pictureFootprint(reader);
    if (!footprint.known()) {
        if (reader.format().isEmpty() || sizedFormat(formatOf(reader)))
            qDebug() << "Image file cannot be read:" << what << reader.errorString();
        else
            qDebug() << "Image file of a kind whose decoded size cannot be told before decoding:" << what
                     << reader.format();
        return refused();
    }
    if (!imageSizeAllowed(footprint.size) || footprint.peakBytes > kMaxImageBytes) {
        qDebug() << "Image file too large:" << what << footprint.size << footprint.peakBytes << "bytes";
        return refused();
    }
    if (!ImageBudget::allows(footprint.imageBytes / 4)) {
        qDebug() << "Image file beyond the pictures one document may hold:" << what << footprint.size;
        return refused();
    }
    QImage read;
    if (!reader.read(&read) || read.isNull()) {
        qDebug() << "Image file cannot be read:" << what << reader.errorString();
        return refused();
    }
    // What it decoded is what counts, should the decoder have made more than
    // its header told.
    const qint64 pixels = std::max<qint64>(qint64(read.width()) * read.height(), read.sizeInBytes() / 4);
    if (read.width() > footprint.size.width() || read.height() > footprint.size.height()
        || read.sizeInBytes() > kMaxImageBytes || !ImageBudget::allows(pixels)) {
        qDebug() << "Image file too large:" << what << read.size();
        return refused();
    }
    ImageBudget::spend(pixels);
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
    if (!imageSizeAllowed(own.size()) || own.sizeInBytes() > kMaxImageBytes)
        return false;
    if (image)
        *image = own;
    return true;
}
