#include "xmlbounds.h"

#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

constexpr quint64 chars(char a, char b)
{
    return (quint64(uchar(a)) << 16) | uchar(b);
}

constexpr quint64 chars(char a, char b, char c)
{
    return (chars(a, b) << 16) | uchar(c);
}

// The encoding Qt's stream reader reads a document in until a declaration
// names another: told by the first four bytes, UTF-8 when they tell nothing.
QTextCodec *startingCodec(const QByteArray &start)
{
    int mib = 106; // UTF-8
    if (start.size() >= 4) {
        const auto at = [&start](int i) { return uchar(start.at(i)); };
        if ((at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xfe && at(3) == 0xff)
            || (at(0) == 0xff && at(1) == 0xfe && at(2) == 0x00 && at(3) == 0x00))
            mib = 1017; // UTF-32 with a byte order mark
        else if (at(0) == '<' && at(1) == 0x00 && at(2) == 0x00 && at(3) == 0x00)
            mib = 1019; // UTF-32LE
        else if (at(0) == 0x00 && at(1) == 0x00 && at(2) == 0x00 && at(3) == '<')
            mib = 1018; // UTF-32BE
        else if ((at(0) == 0xfe && at(1) == 0xff) || (at(0) == 0xff && at(1) == 0xfe))
            mib = 1015; // UTF-16 with a byte order mark
        else if (at(0) == '<' && at(1) == 0x00)
            mib = 1014; // UTF-16LE
        else if (at(0) == 0x00 && at(1) == '<')
            mib = 1013; // UTF-16BE
    }
    return QTextCodec::codecForMib(mib);
}

} // namespace

XmlBounds::XmlBounds(qint64 largestPiece, int mostAttributes)
    : m_largest(largestPiece), m_mostAttributes(mostAttributes)
{
}

XmlBounds::~XmlBounds() = default;

void XmlBounds::restart()
{
    m_fault = Fault::None;
    m_start.clear();
    m_decoder.reset();
    m_state = State::Text;
    m_piece = 0;
    m_attributes = 0;
    m_defaults = 0;
    m_quote = 0;
    m_brackets = 0;
    m_recent = 0;
}

bool XmlBounds::fail(Fault fault)
{
    m_fault = fault;
    return false;
}

bool XmlBounds::add(const char *data, qint64 size)
{
    if (m_fault != Fault::None)
        return false;
    // Slices keep the decoded text small whatever the caller hands over.
    constexpr qint64 slice = 1 << 16;
    for (qint64 at = 0; at < size; at += slice) {
        const int length = int(std::min(slice, size - at));
        if (!m_decoder) {
            m_start.append(data + at, length);
            if (m_start.size() >= kStartBytes && !decide(false))
                return false;
            continue;
        }
        if (!scan(m_decoder->toUnicode(data + at, length)))
            return false;
    }
    return true;
}

bool XmlBounds::finish()
{
    if (m_fault == Fault::None && !m_decoder)
        decide(true);
    return m_fault == Fault::None;
}

bool XmlBounds::decide(bool atEnd)
{
    QTextCodec *codec = startingCodec(m_start);
    m_decoder.reset(codec->makeDecoder());
    const QString text = m_decoder->toUnicode(m_start.constData(), m_start.size());
    const QByteArray head = m_start.left(kStartBytes);

    // The reader's own parse of the declaration: it takes character
    // references in the encoding's name, for one.
    QXmlStreamReader reader(head);
    reader.readNext();
    if (reader.tokenType() == QXmlStreamReader::StartDocument && !reader.documentEncoding().isEmpty()) {
        QTextCodec *named = QTextCodec::codecForName(reader.documentEncoding().toLatin1());
        if (named && named != codec) {
            // The reader decodes its first read again from the start in the
            // named encoding and goes on at the character count where the
            // declaration ended.
            const int after = int(reader.characterOffset());
            if (!atEnd && named->toUnicode(head).size() < after)
                return fail(Fault::Declaration);
            if (!scan(text.left(after)))
                return false;
            m_decoder.reset(named->makeDecoder());
            const QString again = m_decoder->toUnicode(m_start.constData(), m_start.size());
            return scan(again, after);
        }
    } else if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !atEnd) {
        // The first token ends only with a declaration still open.
        return fail(Fault::Declaration);
    }
    return scan(text);
}

void XmlBounds::begin(State state)
{
    m_state = state;
    m_piece = 0;
    m_quote = 0;
    m_attributes = 0;
}

bool XmlBounds::scan(const QString &text, int from)
{
    // A piece of markup counts from its "<" to its ">"; text counts the
    // characters between markup.
    const ushort *units = text.utf16();
    for (int i = from; i < text.size(); ++i) {
        const ushort c = units[i];
        const quint64 recent = m_recent;
        m_recent = ((m_recent << 16) | c) & 0xffffffffffffULL;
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
            } else if (c == '=') {
                // Each attribute has its one "=" outside the quotes.
                if (++m_attributes > m_mostAttributes)
                    return fail(Fault::TooManyAttributes);
            } else if (c == '>') {
                ended = true;
            }
            break;
        case State::Comment:
            ended = c == '>' && (recent & 0xffffffff) == chars('-', '-');
            break;
        case State::CData:
            ended = c == '>' && (recent & 0xffffffff) == chars(']', ']');
            break;
        case State::Instruction:
            ended = c == '>' && (recent & 0xffff) == '?';
            break;
        case State::Declaration:
            // Inside the brackets, every default an attribute list gives is
            // a quoted value (two quotes, or two character references with
            // their "#" inside a parameter entity's value), and every other
            // attribute it declares has its "#": counting both wherever they
            // stand bounds the attributes the document type can add to an
            // element, and the ones the reader looks through for each.
            if (m_brackets > 0 && (c == '#' || c == '"' || c == '\'')
                && ++m_defaults > 2 * qint64(m_mostAttributes))
                return fail(Fault::TooManyAttributes);
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '-' && recent == chars('<', '!', '-')) {
                m_state = State::DeclComment; // a comment inside the document type
            } else if (c == '?' && (recent & 0xffff) == '<') {
                m_state = State::DeclInstruction; // a processing instruction inside it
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
            if (c == '>' && (recent & 0xffffffff) == chars('-', '-'))
                m_state = State::Declaration;
            break;
        case State::DeclInstruction:
            if (c == '>' && (recent & 0xffff) == '?')
                m_state = State::Declaration;
            break;
        }
        if (++m_piece > m_largest)
            return fail(Fault::PieceTooLarge);
        if (ended)
            begin(State::Text);
    }
    return true;
}

XmlBounds::Fault XmlBounds::measure(const QByteArray &document, qint64 largestPiece, int mostAttributes)
{
    XmlBounds bounds(largestPiece, mostAttributes);
    if (bounds.add(document.constData(), document.size()))
        bounds.finish();
    return bounds.fault();
}

QString XmlBounds::describe(Fault fault, qint64 largestPiece, int mostAttributes)
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::PieceTooLarge:
        return QStringLiteral("a piece of more than %1 characters").arg(largestPiece);
    case Fault::TooManyAttributes:
        return QStringLiteral("an element with more than %1 attributes").arg(mostAttributes);
    case Fault::Declaration:
        return QStringLiteral("an XML declaration not ended within its first %1 bytes").arg(kStartBytes);
    }
    return QString();
}
