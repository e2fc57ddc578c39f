#pragma once
#include <QFile>
#include <QString>

// A file handed to an XML stream reader piece by piece, with a bound on
// any one piece of it: a tag with its attributes, a run of text, a
// comment, a CDATA section, a processing instruction or the document type.
// The stream reader keeps a whole piece in memory, so a file with one huge
// piece would take as much; here reading stops at the bound instead
// (pieceTooLarge() tells), and the reader sees the file end there.
//
// The file is read as it is when opened: what is written to it afterwards
// is not read. The bytes are taken to be UTF-8 or another encoding in
// which markup characters are single bytes; zero bytes are passed over, so
// that UTF-16 markup is found too.
//
// It is a QFile, so that readers find the file's name and folder through
// the stream's device.
class BoundedXmlFile : public QFile
{
public:
    // 16 MiB: an inline picture or a long stroke fits many times over.
    static constexpr qint64 kLargestPiece = qint64(16) << 20;

    explicit BoundedXmlFile(const QString &path, qint64 largestPiece = kLargestPiece);
    ~BoundedXmlFile() override;

    // Opens the file for reading (the mode argument is ignored).
    bool open(OpenMode mode = ReadOnly) override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    // Reads the file through to its end without keeping it: false when a
    // piece is too large or the file cannot be read. Afterwards the file
    // reads again from its start.
    bool check();

    bool pieceTooLarge() const { return m_tooLarge; }
    qint64 largestPiece() const { return m_largest; }
    // "The file holds a piece larger than 16 MiB", for the user.
    QString tooLargeMessage() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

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
        DeclComment
    };
    // Runs the bytes through the markup scanner; false once a piece is too large.
    bool scan(const char *data, qint64 size);
    void begin(State state);
    void restart();

    qint64 m_largest;
    qint64 m_length = 0; // the file's size when opened
    qint64 m_delivered = 0;
    bool m_tooLarge = false;
    State m_state = State::Text;
    qint64 m_piece = 0; // bytes of the current piece so far
    char m_quote = 0; // the open quote inside a tag or declaration
    int m_brackets = 0; // open "[" of a document type
    unsigned m_recent = 0; // the last three bytes, the newest lowest
};
