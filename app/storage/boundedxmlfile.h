#pragma once
#include "shared/xmlbounds.h"

#include <QFile>
#include <QString>

class QXmlStreamReader;

// A file handed to an XML stream reader piece by piece, with a bound on
// any one piece of it: a tag with its attributes, a run of text, a comment,
// a CDATA section, a processing instruction or the document type, counted
// in characters as the reader decodes them (see XmlBounds), and on the
// attributes of one element. The stream reader keeps a whole piece in
// memory, so a file with one huge piece would take as much; here reading
// stops at the bound instead (pieceTooLarge() or tooManyAttributes() tell),
// and the reader sees the file end there.
//
// The file is read as it is when opened: what is written to it afterwards
// is not read.
//
// It is a QFile, so that readers find the file's name and folder through
// the stream's device.
class BoundedXmlFile : public QFile
{
public:
    // 16 Mi characters: an inline picture or a long stroke fits many times over.
    static constexpr qint64 kLargestPiece = qint64(16) << 20;

    explicit BoundedXmlFile(const QString &path, qint64 largestPiece = kLargestPiece,
                            int mostAttributes = XmlBounds::kMostAttributes);
    ~BoundedXmlFile() override;

    // Opens the file for reading (the mode argument is ignored).
    bool open(OpenMode mode = ReadOnly) override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    // Reads the file through to its end without keeping it: false when a
    // bound is passed or the file cannot be read. Afterwards the file reads
    // again from its start.
    bool check();

    // A bound was passed: the file is refused whole.
    bool refused() const { return m_bounds.fault() != XmlBounds::Fault::None; }
    bool pieceTooLarge() const { return m_bounds.fault() == XmlBounds::Fault::PieceTooLarge; }
    bool tooManyAttributes() const { return m_bounds.fault() == XmlBounds::Fault::TooManyAttributes; }
    qint64 largestPiece() const { return m_bounds.largestPiece(); }
    // Why the file is refused, for the user ("The file holds a single
    // element or text larger than 16 MiB"); empty when it is not.
    QString refusalMessage() const;

    // Entities a document type declares with replacement text: every
    // reference repeats that text, so a few kilobytes of references stand
    // for text and attributes far beyond the bound. With the reader at
    // such a document type, the message for the user; else empty.
    static QString entityRefusal(const QXmlStreamReader &reader);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void restart();

    XmlBounds m_bounds;
    qint64 m_length = 0; // the file's size when opened
    qint64 m_delivered = 0;
};
