#include "boundedxmlfile.h"

#include "shared/outsidefile.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr unsigned twoBytes(char a, char b)
{
    return (unsigned(uchar(a)) << 8) | uchar(b);
}

} // namespace

BoundedXmlFile::BoundedXmlFile(const QString &path, qint64 largestPiece)
    : QFile(path), m_largest(largestPiece)
{
}

BoundedXmlFile::~BoundedXmlFile() = default;

bool BoundedXmlFile::open(OpenMode)
{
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
    m_tooLarge = false;
    restart();
    return true;
}

bool BoundedXmlFile::atEnd() const
{
    return !isOpen() || m_tooLarge || m_delivered >= m_length;
}

qint64 BoundedXmlFile::bytesAvailable() const
{
    return atEnd() ? 0 : m_length - m_delivered;
}

QString BoundedXmlFile::tooLargeMessage() const
{
    return QCoreApplication::translate("BoundedXmlFile",
                                       "The file holds a single element or text larger than %1 MiB; "
                                       "it is not read.")
        .arg(m_largest >> 20);
}

void BoundedXmlFile::restart()
{
    QFile::seek(0);
    m_delivered = 0;
    m_state = State::Text;
    m_piece = 0;
    m_quote = 0;
    m_brackets = 0;
    m_recent = 0;
}

bool BoundedXmlFile::check()
{
    if (!isOpen() && !open())
        return false;
    restart();
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    bool ok = true;
    while (m_delivered < m_length) {
        const qint64 got =
            QFile::readData(chunk.data(), std::min<qint64>(chunk.size(), m_length - m_delivered));
        if (got <= 0) {
            ok = false;
            break;
        }
        m_delivered += got;
        if (!scan(chunk.constData(), got)) {
            ok = false;
            break;
        }
    }
    restart();
    return ok;
}

qint64 BoundedXmlFile::readData(char *data, qint64 maxSize)
{
    if (m_tooLarge || m_delivered >= m_length)
        return 0;
    const qint64 got = QFile::readData(data, std::min(maxSize, m_length - m_delivered));
    if (got <= 0)
        return got;
    m_delivered += got;
    if (!scan(data, got))
        return 0;
    return got;
}

void BoundedXmlFile::begin(State state)
{
    m_state = state;
    m_piece = 0;
    m_quote = 0;
}

bool BoundedXmlFile::scan(const char *data, qint64 size)
{
    // A piece of markup counts from its "<" to its ">"; text counts the
    // bytes between markup.
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == 0)
            continue;
        const unsigned recent = m_recent;
        m_recent = ((m_recent << 8) | uchar(c)) & 0xffffff;
        bool ended = false;
        switch (m_state) {
        case State::Text:
            if (c == '<')
                begin(State::Open);
            break;
        case State::Open:
            if (c == '!')
                m_state = State::Bang;
            else if (c == '?')
                m_state = State::Instruction;
            else if (c == '>')
                ended = true;
            else
                m_state = State::Tag;
            break;
        case State::Bang:
            if (c == '-')
                m_state = State::BangDash;
            else if (c == '[')
                m_state = State::CData;
            else if (c == '>')
                ended = true;
            else
                m_state = State::Declaration;
            break;
        case State::BangDash:
            m_state = c == '-' ? State::Comment : State::Declaration;
            break;
        case State::Tag:
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                ended = true;
            }
            break;
        case State::Comment:
            ended = c == '>' && (recent & 0xffff) == twoBytes('-', '-');
            break;
        case State::CData:
            ended = c == '>' && (recent & 0xffff) == twoBytes(']', ']');
            break;
        case State::Instruction:
            ended = c == '>' && (recent & 0xff) == uchar('?');
            break;
        case State::Declaration:
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '-' && recent == ((twoBytes('<', '!') << 8) | uchar('-'))) {
                m_state = State::DeclComment; // a comment inside the document type
            } else if (c == '[') {
                ++m_brackets;
            } else if (c == ']') {
                --m_brackets;
            } else if (c == '>' && m_brackets <= 0) {
                m_brackets = 0;
                ended = true;
            }
            break;
        case State::DeclComment:
            if (c == '>' && (recent & 0xffff) == twoBytes('-', '-'))
                m_state = State::Declaration;
            break;
        }
        if (++m_piece > m_largest) {
            m_tooLarge = true;
            return false;
        }
        if (ended)
            begin(State::Text);
    }
    return true;
}
