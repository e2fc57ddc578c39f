/*
 * Moves one page between a native file, memory and the screen. Load reads the page header, then
 * for each announced element a class header whose name picks the record of the shared
 * CNativeFormat to read, then the tail; Save writes the same sequence from the members. updatePage
 * fills the page from a scene instead. addGroupObjects has to run before addOVLobjects, because
 * the scene's drawing methods look up an item's group by id. The page owns its objects and deletes
 * them in reset.
 */
#include "ovlpage.h"

#include "items/selectiongroup.h"
#include "scene/pagescene.h"
#include "storage/nativedocumentwindow.h"

#include <QDebug>

#include <istream>
#include <ostream>

OVLPage::OVLPage() = default;

OVLPage::~OVLPage()
{
    reset();
}

// Frees the objects but leaves layers, groups, notes and sizes as they are. Pointers taken from
// objects() are dead afterwards.
void OVLPage::reset()
{
    qDeleteAll(m_objects);
    m_objects.clear();
    m_loadStatus = Loaded;
}

// Load falls back on this size when the page record holds a width or height of 0, so it has to be
// set before Load to count.
void OVLPage::setMeetingBoardSize(unsigned int width, unsigned int height)
{
    m_boardWidth = width;
    m_boardHeight = height;
}

// Returns null for an unknown id. The pointer leads into m_layers and does not outlive a change to
// that map.
const OVLPage::LayerEntry *OVLPage::getMapEntry(int layerId) const
{
    auto it = m_layers.constFind(layerId);
    return it == m_layers.constEnd() ? nullptr : &it.value();
}

namespace {
// Reads into the record that objects of this kind share in nf, and builds the object from nf while
// that record is still filled. The reset therefore comes after construction; it also follows a
// failed read, which adds nothing to the list, so no fields are left over for the next object.
template <class Record, class Object>
bool loadObject(CNativeFormat &nf, std::istream &in, Record *record, OVLPage *page,
                QList<OVLObject *> &objects, bool background = false)
{
    const bool read = record->Read(in);
    if (read) {
        auto *object = new Object(nf, page);
        if constexpr (std::is_same<Object, OVLImage>::value)
            object->background = background;
        objects.append(object);
    }
    record->reset();
    return read;
}
} // namespace

bool OVLPage::LoadStrokeItem(CNativeFormat &nf, std::istream &in)
{
    return loadObject<CNativeFormat::Stroke, OVLStroke>(nf, in, nf.m_stroke.get(), this, m_objects);
}

bool OVLPage::LoadShapeItem(CNativeFormat &nf, std::istream &in)
{
    return loadObject<CNativeFormat::Shape, OVLShape>(nf, in, nf.m_shape.get(), this, m_objects);
}

bool OVLPage::LoadTextItem(CNativeFormat &nf, std::istream &in)
{
    return loadObject<CNativeFormat::Text, OVLText>(nf, in, nf.m_text.get(), this, m_objects);
}

bool OVLPage::LoadImageItem(CNativeFormat &nf, std::istream &in)
{
    return loadObject<CNativeFormat::Image, OVLImage>(nf, in, nf.m_image.get(), this, m_objects);
}

bool OVLPage::LoadBackgroundImage(CNativeFormat &nf, std::istream &in)
{
    return loadObject<CNativeFormat::Image, OVLImage>(nf, in, nf.m_image.get(), this, m_objects, true);
}

bool OVLPage::LoadFlashItem(CNativeFormat &nf, std::istream &in)
{
    return loadObject<CNativeFormat::Flash, OVLFlash>(nf, in, nf.m_flash.get(), this, m_objects);
}

bool OVLPage::Load(CNativeFormat &nf, std::istream &in)
{
    if (!nf.m_page->readPageHeader(in)) {
        m_loadStatus = PageUnreadable;
        return false;
    }
    m_objectCount = nf.m_page->sNumElements;
    for (int i = 0; i < m_objectCount; ++i) {
        if (!nf.m_header.Read(in, false)) {
            qDebug() << "Null object name, page load failed.";
            return false;
        }
        const std::string &name = nf.m_header.strClassName;
        qDebug().noquote() << "====Load: " << QString::fromLatin1(name.c_str());
        if (name == "CWBMouseStroke" || name == "CWBHighlightStroke" || name == "CWBEraserStroke") {
            LoadStrokeItem(nf, in);
        } else if (name == "CWBBoardStroke") {
            qDebug() << "    OBSOLETE";
        } else if (name == "CWBShape") {
            LoadShapeItem(nf, in);
        } else if (name == "CWBText") {
            LoadTextItem(nf, in);
        } else if (name == "CWBBgrBitmap") {
            LoadBackgroundImage(nf, in);
        } else if (name == "CWBImageObject") {
            LoadImageItem(nf, in);
        } else if (name == "CWBFlashObject") {
            LoadFlashItem(nf, in);
        } else {
            qDebug() << "    :UNKNOWN";
            const bool damaged = name == "\x8B" || name == std::string("\xFF\xFF\xFF\x3F\x02", 5);
            if (!name.empty() && !damaged) {
                m_loadStatus = UnknownClass;
                return false;
            }
            m_loadStatus = Stopped;
            const QString text = name.empty()
                ? QStringLiteral("Invalid object: class name empty and class name size=%1, continue...")
                : QStringLiteral("Invalid object: No class name and class name size=%1, continue...");
            qDebug().noquote() << text.arg(nf.m_header.sSizeOfClassName);
            nf.m_page->reset();
            return false;
        }
    }
    if (!nf.m_page->readPageTail(in)) {
        m_loadStatus = TailUnreadable;
        return false;
    }
    const CNativeFormat::Page &p = *nf.m_page;
    // A stored size of 0 takes the board's: iWidth 0 with a board width of 1024 gives 1024. Width
    // and height fall back separately.
    m_width = p.iWidth != 0 ? p.iWidth : static_cast<int>(m_boardWidth);
    m_height = p.iHeight != 0 ? p.iHeight : static_cast<int>(m_boardHeight);
    if (p.iNotesSize != 0)
        m_notes = p.strNotes;
    m_pageId = p.iId;
    m_creationTime = p.iCreationTime;
    m_startTime = p.iStartTime;
    m_currentLayer = p.currentLayerID;
    m_layerCount = static_cast<uint16_t>(p.numLayers);
    m_layers.clear();
    // Keyed by id, so of two entries with the same id the later one stays.
    for (const CNativeFormat::LayerEntry &e : p.layers)
        m_layers.insert(e.layerID, e);
    m_groupCount = static_cast<uint16_t>(p.numGroups);
    for (const GroupEntry &g : p.groups)
        m_groups.append(g);
    // p refers to this record, so the reset has to wait until the members are copied.
    nf.m_page->reset();
    m_loadStatus = Loaded;
    return true;
}

// Copies the members into nf's page record, then writes header, objects and tail, stopping at the
// first failure. The record is reset on both ways out, so that the next page starts from an empty
// one.
bool OVLPage::Save(CNativeFormat &nf, std::ostream &out)
{
    CNativeFormat::Page &p = *nf.m_page;
    p.strNotes = m_notes;
    p.iNotesSize = static_cast<int32_t>(m_notes.size());
    p.iId = m_pageId;
    p.iCreationTime = m_creationTime;
    p.iStartTime = m_startTime;
    p.currentLayerID = m_currentLayer;
    p.layers.clear();
    for (auto it = m_layers.constBegin(); it != m_layers.constEnd(); ++it) {
        p.layers.push_back(it.value());
        p.layers.back().layerID = it.key();
    }
    p.numLayers = static_cast<int16_t>(p.layers.size());
    p.groups.assign(m_groups.begin(), m_groups.end());
    p.numGroups = static_cast<int16_t>(p.groups.size());
    p.iWidth = m_width != 0 ? m_width : nf.m_boardInfo->iBoardWidth;
    p.iHeight = m_height != 0 ? m_height : nf.m_boardInfo->iBoardHeight;
    // The count is stored in 16 bits, so 65536 objects would be announced as 0. The check comes
    // before the first write and leaves the stream untouched when it fails.
    if (m_objects.size() > 65535) {
        CNativeFormat::lastError() = "a page holds more than 65535 objects";
        p.reset();
        return false;
    }
    p.sNumElements = static_cast<uint16_t>(m_objects.size());
    // Every write is checked: a page that is only partly written must fail
    // the save, or the file would announce more than it holds.
    bool ok = p.writePageHeader(out);
    for (int i = 0; ok && i < m_objects.size(); ++i)
        ok = m_objects.at(i)->saveOVLObject(nf, out);
    ok = ok && p.writePageTail(out);
    p.reset();
    return ok;
}

// Replaces objects and groups with those of the window's page at a zero-based index; an index out
// of range returns false and keeps the old content. Layers, notes, id, times and size are not
// touched.
bool OVLPage::updatePage(NativeDocumentWindow *window, int index)
{
    Q_ASSERT(window);
    const QList<PageScene *> pages = window ? window->documentPages() : QList<PageScene *>();
    Q_ASSERT(!pages.isEmpty());
    if (index < 0 || index >= pages.size() || !pages.at(index)) {
        qDebug().noquote() << QStringLiteral("Page %1 does not exist!").arg(index);
        return false;
    }
    PageScene *scene = pages.at(index);
    reset();
    // The scene hands over newly allocated objects, which belong to this page from here on.
    m_objects = scene->updateOVLObjects();
    m_objectCount = static_cast<uint16_t>(qMin(m_objects.size(), 65535));
    m_groups.clear();
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (item->type() == ItemType::Group)
            m_groups.append(GroupEntry{static_cast<SelectionGroup *>(item)->groupId, 0, 0, std::string()});
    }
    m_groupCount = static_cast<uint16_t>(m_groups.size());
    return true;
}

void OVLPage::addGroupObjects(NativeDocumentWindow *window)
{
    PageScene *scene = window ? window->documentCurrentPage() : nullptr;
    if (!scene)
        return;
    // Stops at the first id below 1, and after 1000 entries: index 999 is still added.
    for (int i = 0; i < m_groups.size(); ++i) {
        const GroupEntry &g = m_groups.at(i);
        qDebug() << "group:" << i << " id:" << g.groupID;
        if (g.groupID < 1)
            break;
        scene->addGroupItem(g.groupID, g.parentGroupID, QString::fromLatin1(g.hyperlinkStr.c_str()));
        if (i == 999)
            break;
    }
}

void OVLPage::addOVLobjects(NativeDocumentWindow *window)
{
    for (OVLObject *object : qAsConst(m_objects)) {
        // The version stored with each object decides. At 780 an object on layer 3 needs an entry
        // for 3 in m_layers; at 785 the same object is skipped because its layer is not 0.
        const uint16_t v = object->sClientAppVersion;
        bool draw;
        if (v >= 771 && v <= 783)
            draw = getMapEntry(object->layerID) != nullptr;
        else if (v < 771)
            draw = true; // no layers before 771: every object is drawn
        else
            draw = object->layerID == 0; // 784 is read like 785
        if (draw)
            object->addOVLObject(window);
    }
}
