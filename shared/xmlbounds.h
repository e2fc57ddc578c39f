#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

class QTextDecoder;

// What Qt's XML readers hold at once, measured before they meet a document.
//
// The stream reader keeps one piece of a document in memory at a time: a tag
// with its attributes, a run of text, a comment, a CDATA section, a
// processing instruction or the document type. Its check for duplicate
// attributes costs the square of the attributes one element has, and a
// document type can give an element default attributes of its own.
//
// XmlBounds is handed the document's bytes in order and finds its pieces in
// characters as the reader decodes them: in the encoding told by a byte
// order mark or by how the first "<" is written (UTF-8, UTF-16, UTF-32,
// either byte order), and from the character after the XML declaration in
// the encoding that declaration names. A piece is counted in UTF-16 code
// units, which is what the reader keeps.
class XmlBounds
{
public:
    enum class Fault {
        None,
        PieceTooLarge, // a piece holds more characters than the bound
        TooManyAttributes, // a tag, or the defaults of the document type, beyond the bound
        Declaration, // an XML declaration not ended within the first kStartBytes
    };

    // Far above what real files need (an Inkscape view element has some
    // fifty), low enough that the reader's check stays cheap: a file of
    // elements at the bound reads at about the speed of one of plain
    // elements.
    static constexpr int kMostAttributes = 256;
    // Where the reader takes up a declared encoding depends on how much it
    // had read when the declaration ended: it must end within this many
    // bytes, less than the reader's first read.
    static constexpr int kStartBytes = 4096;

    explicit XmlBounds(qint64 largestPiece, int mostAttributes = kMostAttributes);
    ~XmlBounds();
    XmlBounds(const XmlBounds &) = delete;
    XmlBounds &operator=(const XmlBounds &) = delete;

    // The next bytes of the document: false once a bound is passed.
    bool add(const char *data, qint64 size);
    // The document ends here: false when a bound is passed.
    bool finish();
    // Back to the start of a document.
    void restart();

    Fault fault() const { return m_fault; }
    qint64 largestPiece() const { return m_largest; }
    int mostAttributes() const { return m_mostAttributes; }

    // A whole document held in memory.
    static Fault measure(const QByteArray &document, qint64 largestPiece,
                         int mostAttributes = kMostAttributes);
    // What passed a bound, for diagnostic lines: "an element with more than
    // 256 attributes".
    static QString describe(Fault fault, qint64 largestPiece, int mostAttributes = kMostAttributes);

private:
    enum class State {
        Text,
        Open,
        Bang,
        BangDash,
        Tag,
        Comment,
        CData,
        Instruction,
        Declaration,
        DeclComment,
        DeclInstruction
    };
    // Picks the decoder as the reader does, from the start of the document.
    bool decide(bool atEnd);
    bool scan(const QString &text, int from = 0);
    void begin(State state);
    bool fail(Fault fault);

    qint64 m_largest;
    int m_mostAttributes;
    Fault m_fault = Fault::None;
    QByteArray m_start; // the first bytes, until the decoder is chosen
    std::unique_ptr<QTextDecoder> m_decoder;
    State m_state = State::Text;
    qint64 m_piece = 0; // characters of the current piece so far
    int m_attributes = 0; // "=" outside quotes in the current tag
    qint64 m_defaults = 0; // what could give defaults in the document type
    ushort m_quote = 0; // the open quote inside a tag or declaration
    int m_brackets = 0; // open "[" of a document type
    quint64 m_recent = 0; // the last three characters, the newest lowest
};
