/*
 * Hands a file to an XML reader while counting its content against the bounds. open() fixes the
 * length and resets the count; readData() then passes each block through the bounds before
 * releasing it, and once a bound is passed the file reads as ended. check() makes the same count
 * over the whole file beforehand and rewinds, so a caller can learn of a refusal before parsing
 * anything.
 */
#include "boundedxmlfile.h"

#include "shared/outsidefile.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <algorithm>

BoundedXmlFile::BoundedXmlFile(const QString &path, qint64 largestPiece, int mostAttributes)
    : QFile(path), m_bounds(largestPiece, mostAttributes)
{
}

BoundedXmlFile::~BoundedXmlFile() = default;

bool BoundedXmlFile::open(OpenMode)
{
    // A file already open keeps its position and any refusal; it must be closed first to begin
    // afresh.
    if (isOpen())
        return true;
    // Only a regular file, opened without waiting (a FIFO would hold the
    // window).
    QString reason;
    if (!openOutsideFile(*this, &reason, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setErrorString(reason);
        return false;
    }
    m_length = size();
    restart();
    return true;
}

bool BoundedXmlFile::atEnd() const
{
    return !isOpen() || refused() || m_delivered >= m_length;
}

qint64 BoundedXmlFile::bytesAvailable() const
{
    return atEnd() ? 0 : m_length - m_delivered;
}

QString BoundedXmlFile::refusalMessage() const
{
    switch (m_bounds.fault()) {
    case XmlBounds::Fault::None:
        break;
    case XmlBounds::Fault::PieceTooLarge:
        // The shift turns the bound into whole Mi, rounding down: 16777216 gives 16.
        return QCoreApplication::translate("BoundedXmlFile",
                                           "The file holds a single element or text larger than %1 MiB; "
                                           "it is not read.")
            .arg(m_bounds.largestPiece() >> 20);
    case XmlBounds::Fault::TooManyAttributes:
        return QCoreApplication::translate("BoundedXmlFile",
                                           "The file holds an element with more than %1 attributes; "
                                           "it is not read.")
            .arg(m_bounds.mostAttributes());
    case XmlBounds::Fault::Declaration:
        return QCoreApplication::translate("BoundedXmlFile",
                                           "The file's XML declaration does not end within its first %1 "
                                           "bytes; it is not read.")
            .arg(XmlBounds::kStartBytes);
    }
    return QString();
}

QString BoundedXmlFile::entityRefusal(const QXmlStreamReader &reader)
{
    // Declarations are looked at only while the reader stands on the document type, so this is
    // asked at that token, before reading on.
    if (reader.tokenType() != QXmlStreamReader::DTD)
        return QString();
    const QXmlStreamEntityDeclarations entities = reader.entityDeclarations();
    for (const QXmlStreamEntityDeclaration &entity : entities)
        if (!entity.value().isEmpty())
            return QCoreApplication::translate("BoundedXmlFile",
                                               "The file declares entities of its own in its document "
                                               "type; it is not read.");
    return QString();
}

void BoundedXmlFile::restart()
{
    // Position, count and bounds go back together; otherwise the count would no longer match the
    // bytes read.
    QFile::seek(0);
    m_delivered = 0;
    m_bounds.restart();
}

bool BoundedXmlFile::check()
{
    if (!isOpen() && !open())
        return false;
    restart();
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    bool ok = true;
    while (ok && m_delivered < m_length) {
        // Calls the base class directly, as the override would count the same bytes a second time.
        // A file of 100000 bytes is read as 65536 and then 34464.
        const qint64 got =
            QFile::readData(chunk.data(), std::min<qint64>(chunk.size(), m_length - m_delivered));
        // A file that ends before the length noted at opening fails here without a refusal
        // message.
        if (got <= 0) {
            ok = false;
            break;
        }
        m_delivered += got;
        ok = m_bounds.add(chunk.constData(), got);
    }
    ok = ok && m_bounds.finish();
    if (ok) {
        restart();
    } else {
        // A refusal stays told (and the file reads as ended) until it is
        // opened again.
        QFile::seek(0);
        m_delivered = 0;
    }
    return ok;
}

qint64 BoundedXmlFile::readData(char *data, qint64 maxSize)
{
    if (refused() || m_delivered >= m_length)
        return 0;
    // Whole reads, short only at the end: the reader takes up a declared
    // encoding again from where its first read began.
    const qint64 wanted = std::min(maxSize, m_length - m_delivered);
    qint64 got = 0;
    while (got < wanted) {
        const qint64 more = QFile::readData(data + got, wanted - got);
        if (more <= 0)
            break;
        got += more;
    }
    // Zero or an error goes on to the reader only when nothing was read; bytes read before a
    // failure are still delivered.
    if (got <= 0)
        return got;
    m_delivered += got;
    // A block that passes a bound is withheld entirely. The closing judgement is made only with
    // the last block, when no more input can follow.
    if (!m_bounds.add(data, got) || (m_delivered >= m_length && !m_bounds.finish()))
        return 0;
    return got;
}
