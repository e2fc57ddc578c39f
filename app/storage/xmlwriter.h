#pragma once
#include "xmlstreamwriter.h"

#include <QString>

class NativeDocumentWindow;
class PageScene;
class QGraphicsItem;

// Saves the open document as one interchange file (".iwb": a group section
// and every page) or as plain SVG, one file per page. One writer per save.
class XMLWriter : public XMLStreamWriter
{
public:
    explicit XMLWriter(NativeDocumentWindow *window);

    // ".svg" in any letter case writes SVG pages, any other name one
    // interchange file. False when nothing, or not everything, was written.
    bool save(const QString &fileName);
    bool saveBecta();
    bool saveSvg();
    void saveSvgPage(PageScene *page);
    void writePage(PageScene *page);
    void writeAllGroups();
    void writePageGroups(PageScene *page);
    void writeGroup(QGraphicsItem *group);
    void writeTransform(QGraphicsItem *item);

    // The name of the SVG file of page number (from 1) when saving a
    // document of pageCount pages as target.
    static QString svgPageFileName(const QString &target, int number, int pageCount);
    // The user declined to replace the first page file: nothing was written
    // and nothing failed.
    bool refused() const { return m_refused; }

private:
    NativeDocumentWindow *m_window;
    bool m_pageElements = true;
    QString m_fileName;
    // A picture an image item could not store beside the file.
    bool m_pictureFailed = false;
    bool m_refused = false;
};
