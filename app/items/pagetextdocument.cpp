#include "pagetextdocument.h"

#include "base/imagefile.h"

#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QUrl>

namespace {

// What Qt shows for a picture it cannot find; a grey square should even
// that be missing.
QImage missingPicture()
{
    static const QImage picture = [] {
        QImage own(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        if (own.isNull()) {
            own = QImage(16, 16, QImage::Format_ARGB32);
            own.fill(Qt::lightGray);
        }
        return own;
    }();
    return picture;
}

bool isOwnResource(const QUrl &name)
{
    return name.scheme() == QLatin1String("qrc")
        || (name.scheme().isEmpty() && name.path().startsWith(QLatin1String(":/")));
}

// The bytes of a data: URL ("data:[type][;base64],payload"); false when
// it is none.
bool dataUrlBytes(const QUrl &name, QByteArray *bytes)
{
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray whole = name.toEncoded(QUrl::RemoveScheme);
    const int comma = whole.indexOf(',');
    if (comma < 0)
        return false;
    const QByteArray head = whole.left(comma);
    const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
    *bytes = head.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
    return true;
}

// The local file a picture name stands for: a file: URL, or a bare path
// (relative to the working folder, as Qt takes it).
QString localPath(const QUrl &name)
{
    if (name.isLocalFile())
        return name.toLocalFile();
    if (name.scheme().isEmpty())
        return name.path();
    return QString();
}

} // namespace

PageTextDocument::PageTextDocument(QObject *parent) : QTextDocument(parent) {}

PageTextDocument *PageTextDocument::copyOf(const QTextDocument &other, QObject *parent)
{
    auto *copy = new PageTextDocument(parent);
    copy->setDefaultFont(other.defaultFont());
    copy->setDefaultTextOption(other.defaultTextOption());
    copy->setDefaultStyleSheet(other.defaultStyleSheet());
    copy->setIndentWidth(other.indentWidth());
    copy->setPageSize(other.pageSize());
    copy->setBaseUrl(other.baseUrl());
    copy->setMetaInformation(DocumentTitle, other.metaInformation(DocumentTitle));
    copy->setMetaInformation(DocumentUrl, other.metaInformation(DocumentUrl));
    QTextCursor cursor(copy);
    if (other.isEmpty()) {
        const QTextCursor from(const_cast<QTextDocument *>(&other));
        cursor.setBlockFormat(from.blockFormat());
        cursor.setBlockCharFormat(from.blockCharFormat());
    } else {
        cursor.insertFragment(QTextDocumentFragment(&other));
    }
    copy->rootFrame()->setFrameFormat(other.rootFrame()->frameFormat());
    // Pictures the text holds as resources (pasted ones have no file) come
    // along, as they were read for the original.
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            const QVariant picture = other.resource(ImageResource, name);
            if (picture.isValid())
                copy->addResource(ImageResource, copy->baseUrl().resolved(name), picture);
        }
    }
    return copy;
}

QVariant PageTextDocument::loadResource(int type, const QUrl &name)
{
    if (isOwnResource(name))
        return QTextDocument::loadResource(type, name);
    QVariant result;
    if (type == ImageResource) {
        QImage picture;
        QByteArray bytes;
        if (dataUrlBytes(name, &bytes))
            readImageData(bytes, &picture, QByteArray(), QStringLiteral("picture in a text"));
        else if (const QString path = localPath(name); !path.isEmpty())
            readImageFile(path, &picture);
        // Never empty: Qt would read the path itself then.
        result = picture.isNull() ? missingPicture() : picture;
    } else {
        // Not null either, for the same reason.
        result = QString(QLatin1String(""));
    }
    // Read once: the page paints the text again and again.
    addResource(type, name, result);
    return result;
}
