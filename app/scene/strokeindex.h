#pragma once
#include <QRectF>
#include <QVector>

#include <cstdint>
#include <unordered_map>
#include <vector>

class ShapePenItem;

// Where the strokes of one page lie: a grid of cells over the page, each
// listing the strokes whose scene bounding rectangle reaches into it, so
// that a repaint of a small area finds the strokes there without a walk
// over the whole page. The strokes report to it themselves (joining and
// leaving the page, bounds, position, transform, flag and parent changes);
// a reported stroke is placed anew at the next lookup, when its bounds are
// final.
//
// Qt tells a stroke of its moves and transforms only while it has
// ItemSendsGeometryChanges, and tells it nothing when an item it belongs to
// moves: a stroke without the flag or with a parent is not placed in the
// grid but looked at by every lookup (so are strokes that ignore the view's
// transform, whose scene bounds do not say where they are painted).
//
// It also keeps each stroke's arrival order: Qt stacks items of equal z in
// the order they joined their parent (or the page), and a stroke moved to
// another parent joins last.
class StrokeIndex
{
public:
    // Scene units per cell side.
    static constexpr double CellSize = 64;
    // A stroke that spans more cells than this is kept apart and looked at by
    // every lookup.
    static constexpr int MostCellsPerStroke = 64;

    StrokeIndex() = default;
    ~StrokeIndex();
    StrokeIndex(const StrokeIndex &) = delete;
    StrokeIndex &operator=(const StrokeIndex &) = delete;

    void add(ShapePenItem *stroke);
    void remove(ShapePenItem *stroke);
    // Its scene bounding rectangle may have changed.
    void moved(ShapePenItem *stroke);
    // It joined another parent: it now stacks after its siblings of equal z.
    void restacked(ShapePenItem *stroke);

    int count() const { return int(m_entries.size()); }
    bool contains(const ShapePenItem *stroke) const;

    struct Found
    {
        ShapePenItem *stroke;
        std::uint64_t order; // arrival order, larger is later
    };
    // The strokes whose scene bounding rectangle intersects area (touching
    // edges count), in no particular order. False, with nothing found, when
    // the area spans too many cells for a lookup to pay.
    bool strokesIn(const QRectF &area, QVector<Found> *found, int mostCells = 4096);

private:
    struct Cell
    {
        int x, y;
        bool operator==(const Cell &other) const { return x == other.x && y == other.y; }
    };
    struct CellHash
    {
        std::size_t operator()(const Cell &c) const
        {
            return std::hash<std::uint64_t>()((std::uint64_t(std::uint32_t(c.x)) << 32) | std::uint32_t(c.y));
        }
    };
    struct Entry
    {
        ShapePenItem *stroke = nullptr;
        QRectF bounds;
        std::uint64_t order = 0;
        // Cells it is listed in (x0 > x1 when in none); wide when kept apart.
        int x0 = 1, y0 = 0, x1 = 0, y1 = 0;
        bool wide = false;
        bool watched = false; // its moves are reported; in the grid if not wide
        int slot = -1; // its place in m_unwatched, when there
        bool pending = false; // placed anew at the next lookup
        std::uint64_t seen = 0; // last lookup that found it
    };

    void place(Entry &entry);
    void unplace(Entry &entry);
    void settle();
    static int cellOf(double v);

    std::unordered_map<const ShapePenItem *, Entry> m_entries;
    std::unordered_map<Cell, std::vector<Entry *>, CellHash> m_cells;
    std::vector<Entry *> m_wide;
    std::vector<Entry *> m_unwatched;
    std::vector<ShapePenItem *> m_pending;
    std::uint64_t m_nextOrder = 1;
    std::uint64_t m_lookups = 0;
};
