/*
 * Cuts pen strokes along the path of an eraser. Each new point forms a segment with the one
 * before; a grid of stroke boxes narrows down the strokes near it, and each of these is walked
 * segment by segment and split where the eraser covers it. The cutting works on copies, gathered
 * with the strokes they replace in m_cuts, which the page reads during updateAfterErase(). The
 * copies are deleted right after that call, so the page must take what it needs within it. Places
 * in m_erasable, m_erasableBounds and the grid refer to the same stroke and must stay in step.
 */
#include "scissoreraser.h"

#include "items/shapepenitem.h"
#include "scene/pagescene.h"

#include <QGraphicsItemGroup>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Distance of c to the segment a-b, in the eraser's float arithmetic.
float distanceToSegment(QPointF a, QPointF b, QPointF c)
{
    const float ax = float(a.x()), ay = float(a.y());
    const float bx = float(b.x()), by = float(b.y());
    const float cx = float(c.x()), cy = float(c.y());
    const float nx = cx - ax, ny = cy - ay;
    const float ox = bx - ax, oy = by - ay;
    const float dot = nx * ox + ny * oy;
    const float lengthSquared = ox * ox + oy * oy;
    // The perpendicular distance counts only if its foot falls between a and b. For a (0,0), b
    // (10,0), c (5,3), dot is 50 of 100 and the result 30 / 10 = 3. If a equals b, both values are
    // 0, so the division is skipped and the distance to the end points is used.
    if (dot > 0 && dot < lengthSquared) {
        const float k = std::trunc(nx * oy - ox * ny);
        return std::fabs(k) / std::sqrt(lengthSquared);
    }
    const float da = std::sqrt(nx * nx + ny * ny);
    const float ex = cx - bx, ey = cy - by;
    const float db = std::sqrt(ex * ex + ey * ey);
    return std::min(da, db);
}

float cross(float ax, float ay, float bx, float by)
{
    return ax * by - ay * bx;
}

// Compares each axis on its own, so the tolerance is a square around b, not a circle.
bool near(QPointF a, QPointF b, double tolerance)
{
    return std::fabs(a.x() - b.x()) < tolerance && std::fabs(a.y() - b.y()) < tolerance;
}

// The edges QRectF::intersects compares, by its own arithmetic, so that
// comparing them answers as it does.
struct Edges
{
    double left, right, top, bottom;
};

Edges edgesOf(const QRectF &r)
{
    // A negative width or height moves the left or top edge instead, so left <= right and top <=
    // bottom hold afterwards.
    Edges e{r.x(), r.x(), r.y(), r.y()};
    if (r.width() < 0)
        e.left += r.width();
    else
        e.right += r.width();
    if (r.height() < 0)
        e.top += r.height();
    else
        e.bottom += r.height();
    return e;
}

template <class A, class B> bool edgesIntersect(const A &a, const B &b)
{
    // A box without width or height meets nothing, and boxes that only touch do not meet either,
    // because the comparisons are strict.
    if (a.left == a.right || b.left == b.right || a.top == a.bottom || b.top == b.bottom)
        return false;
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

// The strokes of the page are listed here, once; strokes added later take part only through
// addErasable(). The list holds plain pointers to strokes it does not own.
ScissorEraser::ScissorEraser(PageScene *page, double width)
    : QObject(nullptr), m_ParentPage(page), m_width(width)
{
    m_newPieces.clear();
    m_removed.clear();
    init();
}

// Deletes only the working copies. The strokes in m_removed and m_erasable are not this object's
// to delete.
ScissorEraser::~ScissorEraser()
{
    clearRemoveObjects();
    clearNewObjects();
    clearCuts();
}

void ScissorEraser::init()
{
    m_points.clear();
    getErasablePageItems();
}

void ScissorEraser::onPenDown(const QPointF &point)
{
    onNewPoint(point, false);
}

void ScissorEraser::onPenMove(const QPointF &point)
{
    onNewPoint(point, false);
}

void ScissorEraser::onPenUp(const QPointF &point)
{
    onNewPoint(point, true);
}

// The first point is only stored, as a segment needs two. A point that repeats the last one is
// dropped, since the segment before it has already covered that place. The exception is a press
// and release on one spot: the second point gives a segment of length zero.
void ScissorEraser::onNewPoint(const QPointF &point, bool final)
{
    const int n = m_points.size();
    if (n >= 1) {
        const QPointF last = m_points.last();
        const float tolerance = 0.001f;
        const bool same = std::fabs(float(last.x()) - point.x()) <= tolerance
            && std::fabs(float(last.y()) - point.y()) <= tolerance;
        // A click records its release point, so that it erases as a disc.
        if (same && !(n == 1 && final))
            return;
    }
    m_points.append(point);
    if (n >= 1)
        processEraserSegment(m_points.at(n - 1), point);
}

bool ScissorEraser::processEraserSegment(const QPointF &a, const QPointF &b)
{
    const int eraserSize = getEraserPenSize();
    // The strokes on the list when the segment starts; the pieces the page
    // makes from them are appended and wait for the next segment.
    const int count = m_erasable.size();
    // Collects the places of the cut strokes; they are nulled only after the loop and the page's
    // update.
    std::vector<int> cut;
    int penWidth = -1;
    Edges eraser{};
    // Every box the test below can pass lies near the segment widened by the
    // widest pen; the boxes are tested in their order on the list.
    for (const int k : boxesNear(pts2RectF(a, b, m_widestPen + eraserSize))) {
        if (k >= count)
            break;
        ShapePenItem *stroke = m_erasable.at(k);
        if (!stroke)
            continue;
        // No segment of a stroke reaches beyond its points' box by more than
        // the segment test's own margin.
        const Box &box = m_erasableBounds.at(k);
        // The eraser's box depends only on the pen width, so it is rebuilt only when that differs
        // from the previous stroke's. The start value -1 is a width no pen has, which forces the
        // first build.
        if (box.penWidth != penWidth) {
            penWidth = box.penWidth;
            eraser = edgesOf(pts2RectF(a, b, penWidth + eraserSize));
        }
        if (!edgesIntersect(box, eraser))
            continue;
        if (processEraserSegmentForObject(a, b, stroke, m_newPieces)) {
            cut.push_back(k);
            // The cut takes over the copies. m_newPieces must be emptied without deleting before
            // clearNewObjects() runs, or the copies the page is about to read would be destroyed.
            m_cuts.append(Cut{m_removed, m_newPieces});
            m_newPieces.clear();
        }
        clearNewObjects();
        clearRemoveObjects();
    }
    if (cut.empty())
        return false;
    // The page applies every cut of the segment at once.
    if (m_ParentPage)
        m_ParentPage->updateAfterErase();
    clearCuts();
    // Places stay valid although the page may have called addErasable() meanwhile, because that
    // only appends.
    for (const int k : cut)
        m_erasable[k] = nullptr;
    return true;
}

bool ScissorEraser::processEraserSegmentForObject(const QPointF &a, const QPointF &b,
                                                  const ShapePenItem *stroke, QList<ShapePenItem *> &pieces)
{
    // The hard limit of pieces per cut: what was cut so far stands, the rest
    // of the stroke stays as it is.
    if (pieces.size() > MaxPieces)
        return false;
    // The full width of the swept band: half the pen and half the eraser on each side. A pen of 2
    // with an eraser of 12 gives 14, so ink goes within 7 of the eraser's path.
    const int m = stroke->m_pen.width() + getEraserPenSize();
    const QRectF eraserRect = pts2RectF(a, b, m);
    auto *cur = const_cast<ShapePenItem *>(stroke);
    int i = 0;
    bool cut = false;
    // A stroke of one point has no segment; it is tested as a segment from the point to itself.
    const bool single = cur->m_points.size() == 1;

    for (;;) {
        const int limit = single ? 1 : cur->m_points.size() - 1;
        if (i >= limit)
            return cut;
        const QPointF p0 = cur->m_points.at(i);
        const QPointF p1 = single ? p0 : cur->m_points.at(i + 1);
        bool hit1 = false, hit2 = false;
        QPointF q1, q2;
        // The 0.1 gives level, upright and single-point segments a box with an area, as
        // QRectF::intersects() is false for an empty one. This cheap test comes before the exact
        // one.
        if (!pts2RectF(p0, p1, double(0.1f)).intersects(eraserRect)
            || !calculateSegmentsIntersection(a, b, p0, p1, float(m), hit1, q1, hit2, q2)) {
            ++i;
            continue;
        }
        if (!pieces.contains(cur)) {
            // From here on only a working copy changes; the page's stroke is
            // replaced by the pieces when the page applies the cut.
            addRemoveObject(cur);
            cur = cur->getClone(*cur);
            pieces.append(cur);
        }
        QVector<QPointF> &points = cur->m_points;
        const int n = points.size();
        // Counts the points just before the last that coincide with it. For A, B, C, C, n is 4 and
        // dup is 1, so the run of equal end points starts at n - 1 - dup = 2.
        int dup = 0;
        for (int k = n - 2; k >= 0 && near(points.at(k), points.last(), 1e-5); --k)
            ++dup;

        if (single) {
            // Leaves no points, so the check below drops the copy and the stroke is removed
            // without a replacement.
            points.removeAt(0);
        } else if (i == 0 && !hit1) {
            // The eraser covers the stroke's start. If it ends within this segment, the start
            // moves to q2 and the rest of the segment is clear.
            if (hit2) {
                points[0] = q2;
            } else {
                // The whole segment is covered: its first point goes, and i = -1 becomes 0 below,
                // so the new first segment is tested too.
                points.removeAt(0);
                i = -1;
            }
        } else if (i < n - 1 - dup || hit2) {
            // Splits the stroke: cur keeps the head and piece2 gets the tail. Points (0,0),
            // (10,0), (20,0) under a disc of radius 7 at (10,0) first give the head (0,0), (3,0)
            // and the tail (10,0), (20,0). The recursion then trims the tail's covered start to
            // (17,0).
            ShapePenItem *piece2 = cur->getClone(*cur);
            QVector<QPointF> head = points.mid(0, i + 1);
            if (hit1)
                head.append(q1);
            QVector<QPointF> tail;
            if (hit2)
                tail.append(q2);
            tail += points.mid(i + 1);
            points = head;
            piece2->m_points = tail;
            double w = 0, h = 0;
            calculateBoundingRect(tail, w, h);
            // A tail of one point, or of points that coincide, is no line and is dropped.
            if (tail.size() > 1 && (w > 1e-5 || h > 1e-5)) {
                // piece2 must be on the list before the recursion, which would otherwise take it
                // for a page stroke, add it to m_removed and clone it. The call may also delete
                // piece2, so it must not be used afterwards.
                pieces.append(piece2);
                processEraserSegmentForObject(a, b, piece2, pieces);
            } else {
                delete piece2;
            }
            // The head's segments are already tested and the tail was handled by the recursion, so
            // nothing is left to walk.
            return true;
        } else {
            if (hit1)
                points[i] = q1;
            else
                points.removeAt(i);
        }

        // Fewer than two points make no line. The copy must leave the list before it is deleted,
        // and the result is still a cut, since the page's stroke has to go.
        if (points.size() <= 1) {
            pieces.removeOne(cur);
            delete cur;
            return true;
        }
        cut = true;
        ++i;
    }
}

// Finds the part of c-d within width / 2 of a-b, as fractions t from 0 at c to 1 at d. On true,
// hit1 tells that the covered part starts inside the segment, at q1; false means it starts at c.
// hit2 and q2 tell the same of its end and d. On false the outputs are not set.
bool ScissorEraser::calculateSegmentsIntersection(const QPointF &a, const QPointF &b, const QPointF &c,
                                                  const QPointF &d, float width, bool &hit1, QPointF &q1,
                                                  bool &hit2, QPointF &q2)
{
    const float radius = width / 2;
    QVector<float> t;
    const bool cInside = distanceToSegment(a, b, c) < radius;
    if (cInside)
        t.append(0.0f);
    if (distanceToSegment(a, b, d) < radius) {
        // The swept band with its round ends is convex, so with both ends inside the whole segment
        // is covered.
        if (cInside) {
            hit1 = false;
            q1 = c;
            hit2 = false;
            q2 = d;
            return true;
        }
        t.append(1.0f);
    }
    if (std::fabs(c.x() - d.x()) < 1e-5 && std::fabs(c.y() - d.y()) < 1e-5)
        return false;

    const float cx = float(c.x()), cy = float(c.y());
    const float dx = float(d.x()) - cx, dy = float(d.y()) - cy;
    const bool degenerate = !(std::fabs(a.x() - b.x()) > 1e-5 || std::fabs(a.y() - b.y()) > 1e-5);
    if (!degenerate) {
        const float ax = float(a.x()), ay = float(a.y());
        const float bx = float(b.x()), by = float(b.y());
        const float length = std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
        // The offset from the path to the band's straight sides, at right angles to a-b. For a
        // (0,0), b (10,0) and radius 5 it is (0,5), which gives sides at y = 5 and y = -5.
        const float hx = (ay - by) / length * radius;
        const float hy = (bx - ax) / length * radius;
        for (int side = 0; side < 2; ++side) {
            const float sign = side == 0 ? 1.0f : -1.0f;
            const float s1x = ax + sign * hx, s1y = ay + sign * hy;
            const float s2x = bx + sign * hx, s2y = by + sign * hy;
            const float ex = s2x - s1x, ey = s2y - s1y;
            const float den = dy * ex - dx * ey;
            // The segment runs parallel to the path, hence to both sides, and the divisions below
            // would be by nearly zero.
            if (std::fabs(den) < 1e-5f)
                break;
            const float de = cross(dx, dy, ex, ey);
            const float tt = cross(s1x - cx, s1y - cy, ex, ey) / de;
            const float s = cross(s1x - cx, s1y - cy, dx, dy) / de;
            // tt leaves out the segment's own ends, which the distance tests above have dealt
            // with; s keeps the crossing on the side's length.
            if (tt >= 1e-5f && tt <= 0.99999f && s >= -1e-5f && s <= 1.00001f)
                t.append(tt);
        }
    }

    // Fewer than two limits so far, or a path without length: the round ends around a and b are
    // tried. |c + t * (d - c) - centre| = radius is solved as a quadratic in t. For c (-10,0), d
    // (10,0), centre (0,0) and radius 5, f is 400, g -400 and c0 75, so t1 is 0.25 and t2 0.75.
    if (t.size() <= 1 || degenerate) {
        const float f = dx * dx + dy * dy;
        for (const QPointF &centre : {a, b}) {
            const float ox = cx - float(centre.x()), oy = cy - float(centre.y());
            const float g = 2 * (dx * ox + dy * oy);
            const float c0 = ox * ox + oy * oy - radius * radius;
            const float delta = g * g - 4 * f * c0;
            if (delta < 0)
                continue;
            if (delta < 1e-5f) {
                const float tt = -g / (2 * f);
                if (tt >= -1e-5f && tt <= 1.00001f)
                    t.append(tt);
                continue;
            }
            const float root = std::sqrt(delta);
            const float t1 = (-g - root) / (2 * f);
            const float t2 = (root - g) / (2 * f);
            if (t1 < 1e-5f && t2 > 0.99999f) {
                t.append(0.0f);
                t.append(1.0f);
            } else if (t2 > 1e-5f && t1 < 0.99999f) {
                // The circle overlaps the segment only in part; its range is clamped to the
                // segment.
                t.append(std::max(t1, 0.0f));
                t.append(std::min(t2, 1.0f));
            }
        }
        if (t.size() < 2)
            return false;
    }

    // The covered part of a straight segment is one unbroken range, so the smallest and largest t
    // bound it, however many were found.
    const float tmin = *std::min_element(t.cbegin(), t.cend());
    const float tmax = *std::max_element(t.cbegin(), t.cend());
    // A mere touch covers no length and is no cut.
    if (std::fabs(tmax - tmin) < 1e-5f)
        return false;
    // A limit this close to an end counts as the end itself, which avoids leaving tiny remnants.
    if (std::fabs(tmin) < 0.00002f) {
        hit1 = false;
        q1 = c;
    } else {
        hit1 = true;
        q1 = c + double(tmin) * (d - c);
    }
    if (std::fabs(tmax - 1) < 0.00002f) {
        hit2 = false;
        q2 = d;
    } else {
        hit2 = true;
        q2 = c + double(tmax) * (d - c);
    }
    return true;
}

QRectF ScissorEraser::pts2RectF(const QPointF &p1, const QPointF &p2, double width)
{
    const float x1 = float(p1.x()), y1 = float(p1.y());
    const float x2 = float(p2.x()), y2 = float(p2.y());
    const float w = float(width);
    const float left = std::min(x1, x2), right = std::max(x1, x2);
    const float top = std::min(y1, y2), bottom = std::max(y1, y2);
    // Half the width goes on each side: (0,0) and (10,0) with width 4 give x from -2 to 12 and y
    // from -2 to 2.
    return QRectF(left - w / 2, top - w / 2, right - left + w, bottom - top + w);
}

QRectF ScissorEraser::calculateBoundingRect(const QVector<QPointF> &points, double &width, double &height)
{
    // width and height stay untouched for an empty list, so callers set them to 0 first.
    if (points.isEmpty())
        return QRectF(0, 0, 0, 0);
    float left = float(points.first().x()), right = left;
    float top = float(points.first().y()), bottom = top;
    for (const QPointF &p : points) {
        left = std::min(left, float(p.x()));
        right = std::max(right, float(p.x()));
        top = std::min(top, float(p.y()));
        bottom = std::max(bottom, float(p.y()));
    }
    width = double(right) - double(left);
    height = double(bottom) - double(top);
    return QRectF(left, top, width, height);
}

// The eraser's full width, not its radius. It is asked for anew with each segment, so a change of
// the index takes effect within a gesture.
int ScissorEraser::getEraserPenSize() const
{
    switch (m_ParentPage ? m_ParentPage->getEraserPenSizeIndex() : 0) {
    case 1:
        return 3;
    case 2:
        return 12;
    case 3:
        return 20;
    case 4:
        return 30;
    default:
        return 12;
    }
}

bool ScissorEraser::erasable(const ShapePenItem *stroke) const
{
    if (stroke->scene() != m_ParentPage)
        return false;
    // QGraphicsItem::group() knows only plain item groups; the stroke's own
    // group reference covers ours too.
    QGraphicsItemGroup *group = stroke->m_inGroup ? stroke->m_group : nullptr;
    // Strokes in a moved, scaled or turned group keep their points in the
    // group's frame; cutting them there would cut the wrong place.
    return !group
        || (group->transform().isIdentity() && group->rotation() == 0 && group->scale() == 1
            && std::fabs(group->pos().x()) < 1e-12 && std::fabs(group->pos().y()) < 1e-12);
}

// The lists and the grid refer to each other by place, so they are emptied together.
void ScissorEraser::clearErasable()
{
    m_erasable.clear();
    m_erasableBounds.clear();
    m_cells.clear();
    m_wideBoxes.clear();
    m_widestPen = 0;
}

void ScissorEraser::getErasablePageItems()
{
    clearErasable();
    if (!m_ParentPage)
        return;
    const auto all = m_ParentPage->items();
    m_erasable.reserve(all.size());
    m_erasableBounds.reserve(all.size());
    for (QGraphicsItem *item : all) {
        if (isShapePenItem(item))
            addErasable(static_cast<ShapePenItem *>(item));
    }
}

int ScissorEraser::cellOf(double v)
{
    // Points are finite and bounded; the cell number stays in range
    // whatever comes.
    constexpr double farthest = 1 << 28;
    // Rounds down rather than towards zero: -5 falls in cell -1 and 5 in cell 0. The clamp also
    // keeps the differences of cell numbers taken by the callers within int.
    const double cell = v / kCellSize;
    return int(std::floor(cell < -farthest ? -farthest : (cell > farthest ? farthest : cell)));
}

quint64 ScissorEraser::cellKey(int x, int y)
{
    // The cast to quint32 keeps a negative y from spreading its sign bits over x in the upper
    // half.
    return (quint64(quint32(x)) << 32) | quint32(y);
}

void ScissorEraser::addErasable(ShapePenItem *stroke)
{
    if (!stroke || !erasable(stroke))
        return;
    double w = 0, h = 0;
    // The margin covers the widening in the segment test and gives a flat or single-point stroke a
    // box with an area, without which edgesIntersect() would reject it.
    const Edges e = edgesOf(calculateBoundingRect(stroke->m_points, w, h).adjusted(-0.1, -0.1, 0.1, 0.1));
    const int place = m_erasable.size();
    m_erasable.append(stroke);
    m_erasableBounds.append(Box{e.left, e.right, e.top, e.bottom, stroke->m_pen.width()});
    m_widestPen = qMax(m_widestPen, stroke->m_pen.width());
    const int x0 = cellOf(e.left), x1 = cellOf(e.right);
    const int y0 = cellOf(e.top), y1 = cellOf(e.bottom);
    // A box over 8 by 8 cells, 64, still goes into the grid; one over 9 by 8 goes to the wide
    // list. The product is taken in 64 bits, as it can exceed int.
    if (qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1) > kMostCellsPerBox) {
        m_wideBoxes.push_back(place);
        return;
    }
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y)
            m_cells[cellKey(x, y)].push_back(place);
    }
}

// May return boxes that do not meet rect, so the caller still has to compare edges.
std::vector<int> ScissorEraser::boxesNear(const QRectF &rect) const
{
    const Edges e = edgesOf(rect);
    const int x0 = cellOf(e.left), x1 = cellOf(e.right);
    const int y0 = cellOf(e.top), y1 = cellOf(e.bottom);
    std::vector<int> near(m_wideBoxes);
    // When rect spans more cells than are in use, walking the used cells is less work than looking
    // up each one.
    if (qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1) > qint64(m_cells.size())) {
        // A segment across much of the page: every box with a cell.
        for (const auto &cell : m_cells)
            near.insert(near.end(), cell.second.begin(), cell.second.end());
    } else {
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                const auto cell = m_cells.find(cellKey(x, y));
                if (cell != m_cells.end())
                    near.insert(near.end(), cell->second.begin(), cell->second.end());
            }
        }
    }
    // A box is listed once for each cell it reaches into. Without removing repeats, a stroke could
    // be cut twice by one segment; the sorting also restores the order of the list.
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    return near;
}

QList<ShapePenItem *> ScissorEraser::erasableStrokes() const
{
    QList<ShapePenItem *> strokes;
    for (ShapePenItem *stroke : m_erasable) {
        if (stroke)
            strokes.append(stroke);
    }
    return strokes;
}

// Copies all pen strokes of the page, also those erasable() turns down. The copies are not kept
// here, so the caller has to delete them.
QList<ShapePenItem *> ScissorEraser::erasableItems() const
{
    QList<ShapePenItem *> copies;
    if (!m_ParentPage)
        return copies;
    const auto all = m_ParentPage->items();
    for (QGraphicsItem *item : all) {
        if (isShapePenItem(item)) {
            auto *stroke = static_cast<ShapePenItem *>(item);
            copies.append(stroke->getClone(*stroke));
        }
    }
    return copies;
}

bool ScissorEraser::isShapePenItem(QGraphicsItem *item)
{
    // The cast confirms the type code, so callers may use static_cast after a true result; null
    // gives false.
    return item && item->type() == ItemType::Stroke && dynamic_cast<ShapePenItem *>(item);
}

void ScissorEraser::addRemoveObject(ShapePenItem *stroke)
{
    if (!m_removed.contains(stroke))
        m_removed.append(stroke);
}

void ScissorEraser::clearRemoveObjects()
{
    m_removed.clear();
}

void ScissorEraser::clearCuts()
{
    // The working copies never join a page: the page only reads them.
    for (const Cut &c : qAsConst(m_cuts))
        qDeleteAll(c.pieces);
    m_cuts.clear();
}

void ScissorEraser::clearNewObjects()
{
    // The working copies never join a page: the page only reads them.
    qDeleteAll(m_newPieces);
    m_newPieces.clear();
}
