/*
 * A grid over the scene finds the strokes near an area without visiting all of them. Changes only
 * queue a stroke; strokesIn() first settles the queue, so many moves between two lookups cost one
 * placement. A placed entry is in exactly one place: the grid cells its bounds touch, the wide
 * list, or the unwatched list. These hold pointers to the entries, so an entry must be unplaced
 * before it is erased.
 */
#include "strokeindex.h"
#include "scene/strokecontainers.h"

#include "items/shapepenitem.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell numbers stay far inside int, whatever the coordinates.
constexpr double kFarthestCell = 1 << 28;

bool finiteRect(const QRectF &r)
{
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right())
        && std::isfinite(r.bottom());
}

// Fills the hole with the last element, so the order of the list is not kept.
template <class T> void eraseOne(std::vector<T> &list, const T &value)
{
    const auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end()) {
        *it = list.back();
        list.pop_back();
    }
}

} // namespace

StrokeIndex::~StrokeIndex()
{
    // Strokes may outlive the index, so their back pointers are cleared.
    for (auto &kept : m_entries)
        kept.second.stroke->m_strokeIndex = nullptr;
}

int StrokeIndex::cellOf(double v)
{
    // Clamped before the cast, since an out-of-range double has no defined int value. floor()
    // keeps cells equal in size across 0: half a cell left of it is cell -1, not 0. NaN must be
    // ruled out by the caller.
    return int(std::floor(std::clamp(v / CellSize, -kFarthestCell, kFarthestCell)));
}

void StrokeIndex::add(ShapePenItem *stroke)
{
    // A stroke belongs to one index at a time.
    if (stroke->m_strokeIndex && stroke->m_strokeIndex != this)
        stroke->m_strokeIndex->remove(stroke);
    Entry &entry = m_entries[stroke];
    if (entry.stroke) {
        // Already here: it arrived anew.
        entry.order = m_nextOrder++;
        moved(stroke);
        return;
    }
    entry.stroke = stroke;
    entry.order = m_nextOrder++;
    stroke->m_strokeIndex = this;
    moved(stroke);
}

void StrokeIndex::remove(ShapePenItem *stroke)
{
    const auto it = m_entries.find(stroke);
    if (it == m_entries.end())
        return;
    unplace(it->second);
    m_entries.erase(it);
    if (stroke->m_strokeIndex == this)
        stroke->m_strokeIndex = nullptr;
    // A pending mention of it is passed over when found gone.
}

void StrokeIndex::moved(ShapePenItem *stroke)
{
    const auto it = m_entries.find(stroke);
    if (it == m_entries.end() || it->second.pending)
        return;
    it->second.pending = true;
    // The flag keeps a stroke from being queued again before the next settle().
    m_pending.push_back(stroke);
}

void StrokeIndex::restacked(ShapePenItem *stroke)
{
    const auto it = m_entries.find(stroke);
    if (it == m_entries.end())
        return;
    it->second.order = m_nextOrder++;
    moved(stroke);
}

bool StrokeIndex::contains(const ShapePenItem *stroke) const
{
    return m_entries.count(stroke) != 0;
}

void StrokeIndex::unplace(Entry &entry)
{
    if (entry.slot >= 0) {
        // The last entry moves into the freed slot: removing slot 1 of 4 puts the entry of slot 3
        // there. The slot is reset only afterwards, as the entry may itself be the last.
        Entry *last = m_unwatched.back();
        m_unwatched[size_t(entry.slot)] = last;
        last->slot = entry.slot;
        m_unwatched.pop_back();
        entry.slot = -1;
        return;
    }
    if (entry.wide) {
        eraseOne(m_wide, &entry);
        entry.wide = false;
    }
    for (int x = entry.x0; x <= entry.x1; ++x) {
        for (int y = entry.y0; y <= entry.y1; ++y) {
            const auto cell = m_cells.find(Cell{x, y});
            if (cell == m_cells.end())
                continue;
            eraseOne(cell->second, &entry);
            if (cell->second.empty())
                m_cells.erase(cell);
        }
    }
    // An empty range, so that unplacing again visits no cell.
    entry.x0 = 1;
    entry.x1 = 0;
    entry.watched = false;
}

void StrokeIndex::place(Entry &entry)
{
    const QGraphicsItem::GraphicsItemFlags flags = entry.stroke->flags();
    // Cached bounds hold only if Qt reports each move of the stroke. A real parent could move it
    // unreported; a container stays at the origin, so it does not count as one.
    entry.watched = (flags & QGraphicsItem::ItemSendsGeometryChanges)
        && !(flags & QGraphicsItem::ItemIgnoresTransformations)
        && !StrokeContainers::pageParent(entry.stroke);
    if (!entry.watched) {
        entry.slot = int(m_unwatched.size());
        m_unwatched.push_back(&entry);
        return;
    }
    entry.bounds = entry.stroke->sceneBoundingRect();
    if (!finiteRect(entry.bounds)) {
        entry.wide = true;
        m_wide.push_back(&entry);
        return;
    }
    const int x0 = cellOf(entry.bounds.left()), x1 = cellOf(entry.bounds.right());
    const int y0 = cellOf(entry.bounds.top()), y1 = cellOf(entry.bounds.bottom());
    // Widened before multiplying: clamped cells can span about 2^29 each way, whose product
    // overflows int.
    if (qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1) > MostCellsPerStroke) {
        entry.wide = true;
        m_wide.push_back(&entry);
        return;
    }
    entry.x0 = x0;
    entry.x1 = x1;
    entry.y0 = y0;
    entry.y1 = y1;
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y)
            m_cells[Cell{x, y}].push_back(&entry);
    }
}

void StrokeIndex::settle()
{
    for (ShapePenItem *stroke : m_pending) {
        const auto it = m_entries.find(stroke);
        // The queued pointer serves only as a key here, as the stroke may be gone. The flag also
        // skips a second mention, left when a stroke was removed and added again before settling.
        if (it == m_entries.end() || !it->second.pending)
            continue;
        Entry &entry = it->second;
        entry.pending = false;
        unplace(entry);
        place(entry);
    }
    m_pending.clear();
}

// False means that no search was made, because the area is not finite or covers more than
// mostCells cells; true with an empty list means nothing is there. The strokes found are in no
// particular order, but each carries its order number.
bool StrokeIndex::strokesIn(const QRectF &area, QVector<Found> *found, int mostCells)
{
    found->clear();
    if (!finiteRect(area))
        return false;
    const QRectF a = area.normalized();
    const int x0 = cellOf(a.left()), x1 = cellOf(a.right());
    const int y0 = cellOf(a.top()), y1 = cellOf(a.bottom());
    if (qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1) > mostCells)
        return false;
    settle();
    ++m_lookups;
    const auto take = [&](Entry *entry) {
        // A stroke spanning several cells turns up once per cell; the lookup number stamped on it
        // lets it through only once.
        if (entry->seen == m_lookups)
            return;
        entry->seen = m_lookups;
        // Unwatched strokes are measured now, as their bounds may have changed unreported.
        const QRectF b = entry->watched ? entry->bounds : entry->stroke->sceneBoundingRect();
        // Compared by hand with edges included, because QRectF::intersects() rejects rectangles of
        // zero width or height, such as a straight line's or a point's. Strokes whose bounds can't
        // be relied on are reported anyway.
        const bool reaches = !finiteRect(b)
            || (entry->stroke->flags() & QGraphicsItem::ItemIgnoresTransformations)
            || (b.left() <= a.right() && a.left() <= b.right() && b.top() <= a.bottom()
                && a.top() <= b.bottom());
        if (reaches)
            found->append(Found{entry->stroke, entry->order});
    };
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            const auto cell = m_cells.find(Cell{x, y});
            if (cell == m_cells.end())
                continue;
            for (Entry *entry : cell->second)
                take(entry);
        }
    }
    for (Entry *entry : m_wide)
        take(entry);
    for (Entry *entry : m_unwatched)
        take(entry);
    return true;
}
