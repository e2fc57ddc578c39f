#include "strokecontainers.h"

#include "items/shapepenitem.h"
#include "scene/pagescene.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int &thresholdValue()
{
    static int strokes = StrokeContainers::kDefaultThreshold;
    return strokes;
}

// Sets a flag for the length of a scope, restoring what it was.
class BusyScope
{
public:
    explicit BusyScope(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~BusyScope() { m_flag = m_was; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_flag;
    bool m_was;
};

} // namespace

// --- container -------------------------------------------------------------------

StrokeContainer::StrokeContainer(StrokeContainers *owner_, double lowest)
    : lo(lowest), hi(lowest), owner(owner_)
{
    setFlag(ItemHasNoContents);
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(lowest);
}

StrokeContainer::~StrokeContainer()
{
    PageScene::countItemDestroyed(this, PageScene::Counted::Plain);
}

QRectF StrokeContainer::boundingRect() const
{
    return QRectF(-1e9, -1e9, 0, 0);
}

QVariant StrokeContainer::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Counted with the page's own kinds: a view may follow a stroke live
    // on a page that holds containers.
    PageScene::countItemChange(this, PageScene::Counted::Plain, change);
    if (change == ItemChildAddedChange) {
        ++held;
    } else if (change == ItemChildRemovedChange) {
        --held;
        if (held == 0 && owner)
            owner->containerEmptied();
    }
    return QGraphicsItem::itemChange(change, value);
}

// --- the page's containers ---------------------------------------------------------

int StrokeContainers::threshold()
{
    return thresholdValue();
}

void StrokeContainers::setThreshold(int strokes)
{
    thresholdValue() = strokes;
}

StrokeContainers::StrokeContainers(PageScene *page) : m_page(page)
{
    // A timer, not a posted call: the page sends its posted calls at times
    // of its own (before removing items), when gathering must not run. It
    // runs once the items being read are all in, before the page is first
    // painted with them.
    m_gatherSoon.setSingleShot(true);
    m_gatherSoon.setInterval(kGatherDelayMs);
    QObject::connect(&m_gatherSoon, &QTimer::timeout, m_page, [this] {
        m_cameFlat = 0;
        if (m_byLo.empty() && threshold() > 0 && m_page->items(Qt::SortOrder(-1)).size() >= threshold())
            gather();
    });
}

StrokeContainers::~StrokeContainers()
{
    // The page frees what is left; containers must not call back then.
    for (auto &entry : m_byLo)
        entry.second->owner = nullptr;
}

bool StrokeContainers::containable(const QGraphicsItem *item) const
{
    if (item->type() != ItemType::Stroke || pageParent(item) || item->isSelected())
        return false;
    const auto *stroke = static_cast<const ShapePenItem *>(item);
    if (stroke->isDrawing() || stroke->m_inGroup || (item->flags() & QGraphicsItem::ItemStacksBehindParent))
        return false;
    // Near 0 stands the background picture.
    const double z = item->zValue();
    return std::isfinite(z) && std::abs(z) > kMargin;
}

StrokeContainer *StrokeContainers::newContainer(double lowest)
{
    auto *container = new StrokeContainer(this, lowest);
    m_page->addItem(container);
    m_byLo[lowest] = container;
    return container;
}

void StrokeContainers::dropContainer(StrokeContainer *container)
{
    BusyScope busy(m_busy);
    m_byLo.erase(container->lo);
    deleteContainer(container);
}

void StrokeContainers::deleteContainer(StrokeContainer *container)
{
    const auto children = container->childItems();
    for (QGraphicsItem *child : children)
        child->setParentItem(nullptr);
    container->owner = nullptr;
    delete container;
}

void StrokeContainers::noteLoose(double z)
{
    m_looseMax = m_looseSeen ? std::max(m_looseMax, z) : z;
    m_looseSeen = true;
    ++m_loose;
}

void StrokeContainers::noteEjected(QGraphicsItem *child)
{
    // Containers hold strokes only.
    auto *stroke = static_cast<ShapePenItem *>(child);
    forgetEjected(child);
    m_ejected.insert(child->zValue(), Ejected{stroke, child, stroke->m_arrival});
    m_ejectedAt.insert(child, child->zValue());
}

void StrokeContainers::forgetEjected(const QGraphicsItem *item)
{
    const auto at = m_ejectedAt.find(item);
    if (at == m_ejectedAt.end())
        return;
    const double z = at.value();
    m_ejectedAt.erase(at);
    for (auto it = m_ejected.find(z); it != m_ejected.end() && it.key() == z;) {
        if (it->item == item)
            it = m_ejected.erase(it);
        else
            ++it;
    }
}

void StrokeContainers::orderTies(QGraphicsItem *item)
{
    // An ejected stroke that changed z keeps its place by arrival at the
    // new z; one that came anew (or joined a container) is Qt's again.
    if (m_ejectedAt.contains(item)) {
        const double was = m_ejectedAt.value(item);
        quint64 arrival = 0;
        for (auto it = m_ejected.find(was); it != m_ejected.end() && it.key() == was; ++it) {
            if (it->item == item)
                arrival = it->stroke ? it->arrival : 0;
        }
        forgetEjected(item);
        auto *stroke = static_cast<ShapePenItem *>(item);
        if (arrival && stroke->m_arrival == arrival && !item->parentItem()) {
            m_ejected.insert(item->zValue(), Ejected{stroke, item, arrival});
            m_ejectedAt.insert(item, item->zValue());
        }
    }
    const double z = item->zValue();
    std::vector<ShapePenItem *> below;
    for (auto it = m_ejected.find(z); it != m_ejected.end() && it.key() == z;) {
        ShapePenItem *stroke = it->stroke;
        if (!stroke || stroke->scene() != m_page || stroke->parentItem() || stroke->m_arrival != it->arrival
            || stroke->zValue() != z) {
            m_ejectedAt.remove(it->item);
            it = m_ejected.erase(it);
            continue;
        }
        if (stroke != item && PageScene::stacksBelow(stroke, item))
            below.push_back(stroke);
        ++it;
    }
    // In the order they came (the list keeps the latest noted first): the
    // latest goes below the item, each earlier one below the next (Qt moves
    // a stroke only when it stands above the one it is to go below).
    std::sort(below.begin(), below.end(),
              [](const ShapePenItem *a, const ShapePenItem *b) { return a->m_arrival < b->m_arrival; });
    const QGraphicsItem *next = item;
    for (auto it = below.rbegin(); it != below.rend(); ++it) {
        (*it)->stackBefore(next);
        next = *it;
    }
}

void StrokeContainers::split(StrokeContainer *container, double a, double b, QGraphicsItem *item)
{
    BusyScope busy(m_busy);
    const auto children = container->childItems(); // in stacking order
    QList<QGraphicsItem *> below;
    QList<QGraphicsItem *> within;
    QList<QGraphicsItem *> above;
    for (QGraphicsItem *child : children) {
        const double z = child->zValue();
        (z < a ? below : z > b ? above : within).append(child);
    }
    if (!above.isEmpty()) {
        StrokeContainer *upper = newContainer(above.first()->zValue());
        upper->hi = container->hi;
        for (QGraphicsItem *child : qAsConst(above))
            child->setParentItem(upper);
    }
    for (QGraphicsItem *child : qAsConst(within)) {
        child->setParentItem(nullptr);
        // Of a stroke and the item that has just come to (or changed z at)
        // the top level with the same z, the one that came first stacks
        // below; the stroke, back at the top level, now counts as the later.
        if (item && item != child && !item->parentItem() && item->scene() == m_page
            && item->zValue() == child->zValue() && PageScene::stacksBelow(child, item))
            child->stackBefore(item);
        noteEjected(child);
        noteLoose(child->zValue());
    }
    if (below.isEmpty())
        dropContainer(container);
    else
        container->hi = below.last()->zValue();
}

void StrokeContainers::clear(double a, double b, QGraphicsItem *item)
{
    std::vector<StrokeContainer *> hits;
    auto it = m_byLo.upper_bound(b);
    while (it != m_byLo.begin()) {
        --it;
        if (it->second->hi < a)
            break;
        hits.push_back(it->second);
    }
    for (StrokeContainer *container : hits)
        split(container, a, b, item);
}

bool StrokeContainers::joinAtItsZ(QGraphicsItem *item)
{
    const double z = item->zValue();
    auto it = m_byLo.upper_bound(z);
    if (it == m_byLo.begin())
        return false;
    StrokeContainer *container = std::prev(it)->second;
    if (z > container->hi || container->held >= 2 * kPerContainer || !containable(item))
        return false;
    BusyScope busy(m_busy);
    forgetEjected(item);
    item->setParentItem(container);
    return true;
}

void StrokeContainers::itemChanged(QGraphicsItem *item, bool arrived)
{
    // Every content item's z passes here when it joins the page or changes:
    // a z beyond all of them is no other item's (the common case of raising
    // or sinking a selection, which must not search the page per item).
    const double newZ = item->zValue();
    const bool zOfNoOther = !m_zSeen || newZ > m_zHighest || newZ < m_zLowest;
    if (!m_zSeen) {
        m_zSeen = true;
        m_zLowest = m_zHighest = newZ;
    } else {
        m_zLowest = std::min(m_zLowest, newZ);
        m_zHighest = std::max(m_zHighest, newZ);
    }
    if (m_busy)
        return;
    if (m_byLo.empty()) {
        if (threshold() > 0 && ++m_cameFlat >= threshold())
            m_gatherSoon.start();
        if (!m_ejected.isEmpty() && !item->parentItem())
            orderTies(item);
        return;
    }
    dropEmpty();
    QGraphicsItem *parent = item->parentItem();
    if (isContainer(parent)) {
        // Joining is ours: only a change of z comes here. The stroke leaves
        // first and then counts as any item coming to the top level; the
        // items of its new z that came after it stay above it, wherever
        // they lie (one moved over it later must cover it). The page's list
        // is walked as Qt's own area query would walk it.
        BusyScope busy(m_busy);
        item->setParentItem(nullptr);
        noteEjected(item);
        const QGraphicsItem *firstLater = nullptr;
        if (!zOfNoOther) {
            const double z = item->zValue();
            const auto all = m_page->items(Qt::SortOrder(-1));
            for (QGraphicsItem *other : all) {
                if (other != item && !other->parentItem() && !isContainer(other) && other->zValue() == z
                    && PageScene::stacksBelow(item, other)
                    && (!firstLater || PageScene::stacksBelow(other, firstLater)))
                    firstLater = other;
            }
        }
        if (firstLater)
            item->stackBefore(firstLater);
    } else if (parent) {
        return;
    }
    // The pieces of a cut stroke come with its z, as does a stroke an undo
    // puts back: splitting their container would move the strokes above
    // them to another, repainting all of them for nothing.
    if (arrived && joinAtItsZ(item))
        return;
    const double z = item->zValue();
    clear(z - kMargin, z + kMargin, item);
    orderTies(item);
    ShapePenItem *pen = m_page->currentStroke();
    if (item == pen && pen->isDrawing()) {
        if (m_drawn && m_drawn != pen && m_drawn->scene() == m_page)
            noteLoose(m_drawn->zValue());
        m_drawn = pen;
    } else {
        noteLoose(z);
    }
}

void StrokeContainers::strokeFinished(ShapePenItem *stroke)
{
    if (m_busy || threshold() <= 0 || !stroke || stroke->scene() != m_page)
        return;
    dropEmpty();
    if (m_byLo.empty() || m_loose > threshold()) {
        const int count = m_page->items(Qt::SortOrder(-1)).size();
        if (count < threshold()
            || (m_byLo.empty() && m_gatherFailedAt >= 0 && count < m_gatherFailedAt + threshold()))
            return;
        gather();
        if (m_byLo.empty())
            m_gatherFailedAt = count;
        return;
    }
    if (m_drawn == stroke)
        m_drawn = nullptr;
    const double z = stroke->zValue();
    if (stroke->parentItem())
        return;
    StrokeContainer *top = std::prev(m_byLo.end())->second;
    const bool exact = containable(stroke) && !(m_looseSeen && m_looseMax >= top->hi) && z - top->hi > kMargin
        && (top->hi < 0) == (z < 0) && z >= m_page->getMaxZValue();
    if (!exact) {
        noteLoose(z);
        return;
    }
    BusyScope busy(m_busy);
    if (top->held >= kPerContainer) {
        StrokeContainer *next = newContainer(z);
        stroke->setParentItem(next);
        return;
    }
    stroke->setParentItem(top);
    top->hi = z;
}

void StrokeContainers::gather()
{
    if (threshold() <= 0)
        return;
    dropEmpty();
    BusyScope busy(m_busy);
    // The page's top level, strokes already held counted as standing there,
    // in z order: that is their stacking order, but for items of equal z,
    // which stay out. (Without an index the page lists its items in the
    // order they came, whatever the order asked for.)
    const QList<QGraphicsItem *> all = m_page->items(Qt::SortOrder(-1));
    std::vector<QGraphicsItem *> units;
    units.reserve(size_t(all.size()));
    for (QGraphicsItem *item : all) {
        if (isContainer(item) || pageParent(item))
            continue;
        units.push_back(item);
    }
    std::stable_sort(units.begin(), units.end(), [](const QGraphicsItem *a, const QGraphicsItem *b) {
        return a->zValue() < b->zValue();
    });
    const size_t n = units.size();
    std::vector<char> ok(n);
    for (size_t i = 0; i < n; ++i)
        ok[i] = containable(units[i]);
    // Strokes of equal z stack by the order they came in: they stay out.
    for (size_t i = 1; i < n; ++i) {
        if (units[i]->zValue() == units[i - 1]->zValue())
            ok[i] = ok[i - 1] = 0;
    }
    // Nor may a stroke come within the margin of an item left out.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < n; ++i) {
            if (!ok[i])
                continue;
            const double z = units[i]->zValue();
            const bool nearBelow = i > 0 && !ok[i - 1] && z - units[i - 1]->zValue() <= kMargin;
            const bool nearAbove = i + 1 < n && !ok[i + 1] && units[i + 1]->zValue() - z <= kMargin;
            if (nearBelow || nearAbove) {
                ok[i] = 0;
                changed = true;
            }
        }
    }
    std::map<double, StrokeContainer *> old;
    old.swap(m_byLo);
    m_looseSeen = false;
    m_looseMax = 0;
    m_loose = 0;
    m_drawn = nullptr;
    // The containers come first, then the strokes join them in the order
    // they came to the page: Qt then finds each one at the front of its
    // list of top-level items (joining in any other order costs a search
    // of that list per stroke, quadratic on a large page).
    std::vector<std::pair<QGraphicsItem *, StrokeContainer *>> joins;
    joins.reserve(n);
    StrokeContainer *current = nullptr;
    int held = 0;
    for (size_t i = 0; i < n; ++i) {
        QGraphicsItem *item = units[i];
        const double z = item->zValue();
        if (!ok[i]) {
            current = nullptr;
            ShapePenItem *pen = m_page->currentStroke();
            if (item == pen && pen->isDrawing())
                m_drawn = pen;
            else
                noteLoose(z);
            continue;
        }
        if (!current || held >= kPerContainer || (current->lo < 0) != (z < 0)) {
            current = newContainer(z);
            held = 0;
        }
        joins.emplace_back(item, current);
        current->hi = z;
        ++held;
    }
    std::stable_sort(joins.begin(), joins.end(), [](const auto &a, const auto &b) {
        return static_cast<const ShapePenItem *>(a.first)->m_arrival
            < static_cast<const ShapePenItem *>(b.first)->m_arrival;
    });
    for (const auto &join : joins)
        join.first->setParentItem(join.second);
    for (auto it = m_ejected.begin(); it != m_ejected.end();) {
        if (!it->stroke || it->stroke->parentItem()) {
            m_ejectedAt.remove(it->item);
            it = m_ejected.erase(it);
        } else {
            ++it;
        }
    }
    m_loose = 0;
    // What stays out (strokes of equal z, the pieces of a cut stroke among
    // them) goes back to the top level after everything there: noted, so
    // that an item taking their z later stacks among them by arrival.
    for (auto &entry : old) {
        const auto children = entry.second->childItems();
        for (QGraphicsItem *child : children) {
            child->setParentItem(nullptr);
            noteEjected(child);
        }
        deleteContainer(entry.second);
    }
}

void StrokeContainers::releaseAll()
{
    BusyScope busy(m_busy);
    std::map<double, StrokeContainer *> all;
    all.swap(m_byLo);
    for (auto &entry : all) {
        deleteContainer(entry.second);
    }
    m_looseSeen = false;
    m_looseMax = 0;
    m_loose = 0;
    m_gatherFailedAt = -1;
    m_drawn = nullptr;
    m_ejected.clear();
    m_ejectedAt.clear();
}

void StrokeContainers::containerEmptied()
{
    // Freed at the next change the page reports, not from inside Qt's
    // handling of the stroke that left.
    m_emptied = true;
}

void StrokeContainers::dropEmpty()
{
    if (!m_emptied || m_busy)
        return;
    m_emptied = false;
    std::vector<StrokeContainer *> empty;
    for (auto &entry : m_byLo) {
        if (entry.second->held == 0)
            empty.push_back(entry.second);
    }
    for (StrokeContainer *container : empty)
        dropContainer(container);
}
