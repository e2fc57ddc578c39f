#pragma once
// One page of a native document in memory: read from a page record and its
// object records, written back the same way, filled from a page of the main
// window, and turned into groups and items on the window's current page.

#include "storage/cnativeformat.h"
#include "storage/ovlobject.h"

#include <QList>
#include <QMap>

#include <iosfwd>
#include <string>

class NativeDocumentWindow;

class OVLPage
{
public:
    enum LoadStatus { Loaded = 0, PageUnreadable = 1, TailUnreadable = 2, UnknownClass = 3, Stopped = 4 };

    // As the page record holds them; a layer is also keyed by its id.
    using LayerEntry = CNativeFormat::LayerEntry;
    using GroupEntry = CNativeFormat::GroupEntry;

    OVLPage();
    virtual ~OVLPage();
    OVLPage(const OVLPage &) = delete;
    OVLPage &operator=(const OVLPage &) = delete;

    bool Load(CNativeFormat &nf, std::istream &in);
    bool Save(CNativeFormat &nf, std::ostream &out);
    bool updatePage(NativeDocumentWindow *window, int index);
    void addOVLobjects(NativeDocumentWindow *window);
    void addGroupObjects(NativeDocumentWindow *window);
    const LayerEntry *getMapEntry(int layerId) const;
    void setMeetingBoardSize(unsigned int width, unsigned int height);
    void reset();

    bool LoadStrokeItem(CNativeFormat &nf, std::istream &in);
    bool LoadShapeItem(CNativeFormat &nf, std::istream &in);
    bool LoadTextItem(CNativeFormat &nf, std::istream &in);
    bool LoadImageItem(CNativeFormat &nf, std::istream &in);
    bool LoadBackgroundImage(CNativeFormat &nf, std::istream &in);
    bool LoadFlashItem(CNativeFormat &nf, std::istream &in);

    unsigned int boardWidth() const { return m_boardWidth; }
    unsigned int boardHeight() const { return m_boardHeight; }
    const QList<OVLObject *> &objects() const { return m_objects; }
    const QList<GroupEntry> &groups() const { return m_groups; }
    int loadStatus() const { return m_loadStatus; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    int m_pageId = 0;
    int m_creationTime = 0;
    int m_startTime = 0;
    int m_currentLayer = 0;
    uint16_t m_layerCount = 0;
    QMap<int, LayerEntry> m_layers;
    uint16_t m_groupCount = 0;
    uint16_t m_objectCount = 0;
    int m_width = 0;
    int m_height = 0;
    std::string m_notes;

private:
    QList<OVLObject *> m_objects;
    QList<GroupEntry> m_groups;
    unsigned int m_boardWidth = 0;
    unsigned int m_boardHeight = 0;
    int m_loadStatus = Loaded;
};
