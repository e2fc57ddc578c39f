#pragma once
#include <QObject>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

class NativeDocumentWindow;
class QFile;
class QGraphicsItem;

// Reads an interchange drawing (".iwb", an SVG page, ".xbk") into the open
// document: items join the current page, further pages are added after it.
class XMLReader : public QObject
{
    Q_OBJECT
public:
    explicit XMLReader(NativeDocumentWindow *window, QObject *parent = nullptr);
    ~XMLReader() override;

    void read(const QString &fileName);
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

    QFile *m_file = nullptr;
    QXmlStreamReader m_reader;
    NativeDocumentWindow *m_window;
    bool m_pageRectTaken = false;
    QSet<int> m_usedIds;
};
