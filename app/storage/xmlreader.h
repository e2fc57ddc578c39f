#pragma once
#include <QObject>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

class BoundedXmlFile;
class NativeDocumentWindow;
class QGraphicsItem;

// Reads an interchange drawing (".iwb", an SVG page, ".xbk") into the open
// document: items join the current page, further pages are added after it.
class XMLReader : public QObject
{
    Q_OBJECT
public:
    explicit XMLReader(NativeDocumentWindow *window, QObject *parent = nullptr);
    ~XMLReader() override;

    // Reads the file into the open document. A file with an element or a
    // text beyond the reader's bounds is refused: refusal() then tells why
    // (nothing is read when a single piece of the file is too large or
    // its document type declares entities).
    // False when nothing was read: the file could not be opened or was
    // refused whole.
    bool read(const QString &fileName);
    QString refusal() const { return m_refusal; }
    void readSvg();
    void readPage();
    void readGroup();
    void createObject(const QString &name);
    void addPage();

private:
    // What to do with a child once its context has handled it: move past
    // its end tag, whatever it still holds.
    void finishChild();
    // The children of a page (pages true) or of a group: items are made,
    // groups followed, anything else skipped whole.
    void readItems(bool pages);
    // The place of an item that came from the file: on the page, above the
    // others, with an id no other item of the document has.
    void place(QGraphicsItem *item, int &id);
    void collectIds();

    std::unique_ptr<BoundedXmlFile> m_file;
    QString m_refusal;
    QXmlStreamReader m_reader;
    NativeDocumentWindow *m_window;
    bool m_pageRectTaken = false;
    QSet<int> m_usedIds;
};
