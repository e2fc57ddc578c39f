#include "shapepenitem.h"

#include "base/helpers.h"
#include "scene/pagescene.h"

#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

// How a stroke's points become its path, and what that path covers, hits
// and paints.

namespace {


// The smallest width and height a finished stroke reports, so that short
// strokes stay easy to pick.
constexpr qreal kMinFinishedSize = 25.0;
constexpr int kMaxSmoothedPenWidth = 10;

// What the pen covers: the path's control points grown by half the pen
// width. Round caps and joins reach no further, so this equals the bounds
// of the stroked outline without building it.
QRectF penBounds(const QPainterPath &path, const QPen &pen)
{
    const qreal half = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    return path.controlPointRect().adjusted(-half, -half, half, half);
}

// Device pixels beyond half the pen within which a segment may still change
// a pixel: antialiasing, and the stroker's approximation of curves and round
// joins.
constexpr qreal kReachPixels = 3;

// The least and the greatest factor by which the transform stretches a
// length (its singular values); 0 where they cannot be told.
struct Stretch
{
    qreal least = 0;
    qreal greatest = 0;
};

Stretch stretchOf(const QTransform &t)
{
    if (t.type() == QTransform::TxProject)
        return {};
    const qreal sum = t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
    const qreal det = t.m11() * t.m22() - t.m12() * t.m21();
    const qreal root = std::sqrt(std::max<qreal>(0, sum * sum - 4 * det * det));
    const Stretch s{std::sqrt(std::max<qreal>(0, (sum - root) / 2)), std::sqrt((sum + root) / 2)};
    return std::isfinite(s.least) && std::isfinite(s.greatest) ? s : Stretch();
}

// Whether a box (possibly of no width or height) comes within the rectangle.
bool meets(qreal left, qreal top, qreal right, qreal bottom, const QRectF &r)
{
    return left <= r.right() && right >= r.left() && top <= r.bottom() && bottom >= r.top();
}

enum class Run { Whole, Part, Nothing };

// Every state of every stroke's path gets a number of its own.
quint64 g_pathVersions = 0;

// The selection outlines asked for last. A pointer moving over ink asks for
// the outlines of the same few strokes at every move, but an outline holds
// many times the points of its stroke: it is kept for the strokes tested
// last, not for every stroke a pointer ever crossed.
class OutlineCache
{
public:
    const QPainterPath *find(const void *stroke, quint64 version)
    {
        const auto it = m_entries.find(stroke);
        if (it == m_entries.end() || it->version != version)
            return nullptr;
        it->used = ++m_clock;
        return &it->outline;
    }
    void keep(const void *stroke, quint64 version, const QPainterPath &outline)
    {
        if (m_entries.size() >= kSize && !m_entries.contains(stroke)) {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->used < oldest->used)
                    oldest = it;
            }
            m_entries.erase(oldest);
        }
        m_entries.insert(stroke, Entry{version, ++m_clock, outline});
    }
    void forget(const void *stroke) { m_entries.remove(stroke); }

private:
    // About a megabyte of outlines of short strokes; more strokes than lie
    // under a pointer on a full page.
    static constexpr int kSize = 256;
    struct Entry
    {
        quint64 version = 0;
        quint64 used = 0;
        QPainterPath outline;
    };
    QHash<const void *, Entry> m_entries;
    quint64 m_clock = 0;
};

OutlineCache &outlineCache()
{
    // Never destroyed: strokes may outlive static objects.
    static auto *cache = new OutlineCache;
    return *cache;
}

// The stretch of an open path that can reach the rectangle: the elements
// from the first to the last whose control points come within it, as one
// sub-path. Elements outside the rectangle touch no pixel inside it, and the
// caps that end the stretch lie outside it too. A pen about a device pixel
// wide or thinner is drawn as hairlines, where a capped segment is
// rasterised along all its length from its extended end: there the stretch
// takes one element more on either side, so that the capped segments lie
// outside the rectangle as well; so does a stretch of a single line, which
// Qt may rasterise another way. A stroke of the stretch then paints the same
// pixels inside the rectangle as a stroke of the whole path.
Run runWithin(const QPainterPath &path, const QRectF &reach, bool hairline, QPainterPath *run)
{
    const int count = path.elementCount();
    if (count < 2 || !path.elementAt(0).isMoveTo())
        return Run::Whole;
    // A path that ends where it starts is stroked as closed, with a join
    // there: painted whole. (A little apart counts as closed too.)
    const QPointF from = path.elementAt(0);
    const QPointF to = path.elementAt(count - 1);
    if (std::abs(from.x() - to.x()) < 0.01 && std::abs(from.y() - to.y()) < 0.01)
        return Run::Whole;
    int first = -1; // the stretch: elements [first, end), starting at start
    int end = -1;
    QPointF start;
    int before = -1; // the element before the first, and where it starts
    QPointF beforeStart;
    int after = -1; // the end of the element after the last
    int previous = -1;
    QPointF previousStart;
    QPointF current = from;
    for (int i = 1; i < count;) {
        const QPainterPath::Element &e = path.elementAt(i);
        qreal left = qMin(current.x(), e.x);
        qreal right = qMax(current.x(), e.x);
        qreal top = qMin(current.y(), e.y);
        qreal bottom = qMax(current.y(), e.y);
        int next = i + 1;
        if (e.isCurveTo()) {
            if (i + 2 >= count)
                return Run::Whole;
            for (int k = i + 1; k <= i + 2; ++k) {
                const QPainterPath::Element &c = path.elementAt(k);
                left = qMin(left, c.x);
                right = qMax(right, c.x);
                top = qMin(top, c.y);
                bottom = qMax(bottom, c.y);
            }
            next = i + 3;
        } else if (!e.isLineTo()) {
            // A second sub-path: painted whole.
            return Run::Whole;
        }
        if (meets(left, top, right, bottom, reach)) {
            if (first < 0) {
                first = i;
                start = current;
                before = previous;
                beforeStart = previousStart;
            }
            end = next;
            after = -1;
        } else if (first >= 0 && after < 0) {
            after = next;
        }
        previous = i;
        previousStart = current;
        current = path.elementAt(next - 1);
        i = next;
    }
    if (first < 0)
        return Run::Nothing;
    if (hairline || end - first == 1) {
        if (before > 0) {
            first = before;
            start = beforeStart;
        }
        if (after > 0)
            end = after;
    }
    if (first == 1 && end == count)
        return Run::Whole;
    run->moveTo(start);
    for (int i = first; i < end;) {
        const QPainterPath::Element &e = path.elementAt(i);
        if (e.isCurveTo()) {
            run->cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
            i += 3;
        } else {
            run->lineTo(e);
            ++i;
        }
    }
    return Run::Part;
}

} // namespace

QRectF ShapePenItem::outlineRect() const
{
    return penBounds(shownPath(), m_pen);
}

void ShapePenItem::regenPath()
{
    const int n = m_points.size();
    pathChanged();
    m_smoothed = m_smooth && n > 3 && m_pen.width() <= kMaxSmoothedPenWidth ? n : 0;
}

QPainterPath ShapePenItem::makePath(int count, int smoothed) const
{
    QPainterPath path;
    count = qMin(count, m_points.size());
    if (count <= 0)
        return path;
    smoothed = qMin(smoothed, count);
    path.reserve(count + 2 * (smoothed / 3) + 1);
    const QPointF *p = m_points.constData();
    path.moveTo(p[0]);
    int next = 1;
    if (smoothed > 3) {
        // A long step becomes a curve through the next two points.
        int k = 0;
        for (;;) {
            const QPointF d = p[k] - p[k + 1];
            if (std::abs(d.x()) + std::abs(d.y()) < smoothingThreshold()) {
                path.lineTo(p[k + 1]);
                next = k + 1;
            } else {
                path.cubicTo(p[k], p[k + 1], p[k + 2]);
                next = k + 3;
            }
            if (next >= smoothed - 2)
                break;
            k = next;
        }
    }
    for (int i = next; i < count; ++i)
        path.lineTo(p[i]);
    return path;
}

QPainterPath ShapePenItem::path() const
{
    return makePath(m_points.size(), m_smoothed);
}

void ShapePenItem::forgetOutline() const
{
    outlineCache().forget(this);
}

void ShapePenItem::pathChanged()
{
    m_pathVersion = ++g_pathVersions;
}

void ShapePenItem::showPath()
{
    m_shown.count = m_points.size();
    m_shown.smoothed = m_smoothed;
}

QPainterPath ShapePenItem::createSelectionPath()
{
    QPainterPathStroker stroker;
    stroker.setCapStyle(m_pen.capStyle());
    stroker.setWidth(m_pen.widthF() <= 40 ? 40 : m_pen.widthF());
    stroker.setJoinStyle(m_pen.joinStyle());
    stroker.setMiterLimit(m_pen.miterLimit());
    const QPainterPath drawn = path();
    QPainterPath outline = stroker.createStroke(drawn);
    outline.addPath(drawn);
    return outline;
}

QRectF ShapePenItem::boundingRect() const
{
    const int m = m_pen.width() / 2 + 2;
    QRectF r = m_pathRect.adjusted(-m, -m, m, m);
    if (!m_drawing) {
        if (r.width() < kMinFinishedSize)
            r.setWidth(kMinFinishedSize);
        if (r.height() < kMinFinishedSize)
            r.setHeight(kMinFinishedSize);
    }
    return r;
}

QPainterPath ShapePenItem::shape() const
{
    if (isSelected()) {
        QPainterPath p;
        p.addRect(boundingRect());
        return p;
    }
    if (m_drawing)
        return path();
    // Made when asked for, and kept a while: a pointer over the stroke asks
    // again at every move.
    OutlineCache &cache = outlineCache();
    if (const QPainterPath *kept = cache.find(this, m_pathVersion))
        return *kept;
    const QPainterPath outline = const_cast<ShapePenItem *>(this)->createSelectionPath();
    cache.keep(this, m_pathVersion, outline);
    return outline;
}

void ShapePenItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (m_paintSkipped)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_mode == ShapeMode::Highlighter)
        painter->setOpacity(0.6);
    // As a plain path item paints, never with a selection outline.
    painter->setPen(m_shown.pen);
    painter->setBrush(m_shown.brush);
    // No clip of its own to the exposed rectangle: the paint event's clip
    // bounds it already, and under a clip rectangle a thin pen at a
    // fractional view scale is rasterised differently depending on where the
    // rectangle falls, so a stroke repainted in parts would not match a
    // paint of the whole. What keeps a small repaint cheap is stroking only
    // the stretch of the path that reaches the exposed rectangle. Not for a
    // filled path, nor a dashed or cosmetic pen, whose pattern or width
    // depends on the whole.
    const QPainterPath shown = shownPath();
    const QPen &pen = m_shown.pen;
    if (option && option->exposedRect.isValid() && m_shown.brush.style() == Qt::NoBrush
        && pen.style() == Qt::SolidLine && !pen.isCosmetic()) {
        const Stretch stretch = stretchOf(painter->deviceTransform());
        if (stretch.least > 0) {
            const qreal r = pen.widthF() / 2 + kReachPixels / stretch.least;
            // Up to two device pixels, to be safe.
            const bool hairline = pen.widthF() * stretch.greatest <= 2;
            const QRectF reach = option->exposedRect.adjusted(-r, -r, r, r);
            QPainterPath run;
            switch (runWithin(shown, reach, hairline, &run)) {
            case Run::Nothing:
                return;
            case Run::Part:
                painter->drawPath(run);
                return;
            case Run::Whole:
                break;
            }
        }
    }
    painter->drawPath(shown);
}

bool ShapePenItem::IsPointInObject(const QPointF &q, double tolerance) const
{
    const double r = tolerance + m_pen.widthF() * 0.5;
    const int n = m_points.size();
    if (n == 0)
        return false;
    auto dist = [](const QPointF &u, const QPointF &v) { return std::hypot(u.x() - v.x(), u.y() - v.y()); };
    if (n == 1)
        return dist(q, m_points.first()) <= r;
    for (int i = 1; i < n; ++i) {
        const QPointF a = m_points.at(i - 1);
        const QPointF b = m_points.at(i);
        const QPointF ab = b - a;
        const QPointF aq = q - a;
        const double dot = aq.x() * ab.x() + aq.y() * ab.y();
        const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
        double d;
        if (dot > 0 && dot < len2) {
            const double c =
                std::trunc((q.x() - a.x()) * (b.y() - a.y()) - (b.x() - a.x()) * (q.y() - a.y()));
            d = std::abs(c) / std::sqrt(len2);
        } else {
            d = qMin(dist(q, a), dist(q, b));
        }
        if (d <= r)
            return true;
    }
    return false;
}
