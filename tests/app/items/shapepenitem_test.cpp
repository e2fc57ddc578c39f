/*
 * Drives ShapePenItem through one stroke's life: points pass a filter as they are added,
 * checkPoints completes a stroke too short to show, and refresh builds the path and bounds that
 * hit tests, resizing, turning and painting rely on. Expected values are worked out by hand from
 * the stored points, so small changes in rounding, margins or order show up. Two helpers prepare
 * the strokes: one leaves them as if still being drawn, the other ends them. Many checks read the
 * item's members directly, because the filtered points are what the geometry is derived from.
 */
#include "items/shapepenitem.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <functional>

namespace {

// Gives an item with a pen but no points, on which neither checkPoints nor refresh has run. Tests
// that need the state before a stroke is finished start here.
std::unique_ptr<ShapePenItem> stroke(int width = 4, bool smooth = true)
{
    auto s = std::make_unique<ShapePenItem>(ShapeMode::Pen, nullptr, nullptr);
    QPen pen(Qt::black);
    pen.setWidth(width);
    s->setPen(pen);
    s->m_smooth = smooth;
    return s;
}

std::unique_ptr<ShapePenItem> finished(const QVector<QPointF> &points, int width = 4, bool smooth = true)
{
    auto s = stroke(width, smooth);
    for (const QPointF &p : points)
        s->addPoint(p);
    // Must come after the last addPoint and before refresh: it may append a point to a stroke that
    // lies all at one place, and the path has to include that point.
    s->checkPoints();
    // The last argument ends the drawing state; with false the stroke still counts as being drawn
    // and gets no minimum size.
    s->refresh(nullptr, nullptr, true);
    return s;
}

void expectNear(const QPointF &a, const QPointF &b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

// --- point filter ------------------------------------------------------------------

TEST(StrokePoints, TapBecomesATinySegment)
{
    auto s = stroke();
    s->addPoint({10.2, 20.3});
    s->checkPoints();
    ASSERT_EQ(s->m_points.size(), 2);
    // A lone point has no length to draw, so checkPoints adds a second one 0.499 up and left, here
    // (9.701, 19.801).
    expectNear(s->m_points[1], QPointF(10.2 - 0.499, 20.3 - 0.499));
}

TEST(StrokePoints, MovesWithinTheSamePixel)
{
    auto s = stroke();
    s->addPoint({10, 10});
    s->addPoint({10.3, 10.2}); // same pixel, one point so far
    ASSERT_EQ(s->m_points.size(), 2);
    // The second point is kept but shifted by half a pixel on both axes: 10.3 - 0.5 = 9.8 and 10.2
    // - 0.5 = 9.7. This keeps it apart from the first.
    expectNear(s->m_points[1], QPointF(9.8, 9.7));
    s->addPoint({10.1, 10.1}); // same pixel as the last one: dropped
    EXPECT_EQ(s->m_points.size(), 2);
    s->checkPoints(); // not all at one place: nothing added
    EXPECT_EQ(s->m_points.size(), 2);
}

TEST(StrokePoints, PointsBackAtTheStartAreDropped)
{
    auto s = stroke();
    s->addPoint({0, 0});
    s->addPoint({10, 0});
    s->addPoint({20, 0});
    // The comparison is with the first point, not the last: the point is 18.8 to the left of (20,
    // 0) and is dropped all the same. An x offset of 1.2 still counts as the start, while 2.6
    // below does not.
    s->addPoint({1.2, 0.6}); // within one pixel of the start
    EXPECT_EQ(s->m_points.size(), 3);
    s->addPoint({2.6, 0});
    EXPECT_EQ(s->m_points.size(), 4);
}

TEST(StrokePoints, EmptyStrokeStaysEmpty)
{
    // With no points, neither checkPoints nor regenPath may touch a first element, and even a
    // tolerance of 100 must not turn an empty stroke into a hit.
    auto s = stroke();
    s->checkPoints();
    s->regenPath();
    EXPECT_TRUE(s->m_points.isEmpty());
    EXPECT_TRUE(s->path().isEmpty());
    EXPECT_FALSE(s->IsPointInObject({0, 0}, 100));
}

// --- smoothing --------------------------------------------------------------------------

QVector<QPainterPath::ElementType> elementTypes(const QPainterPath &path)
{
    QVector<QPainterPath::ElementType> types;
    for (int i = 0; i < path.elementCount(); ++i)
        types.append(path.elementAt(i).type);
    return types;
}

TEST(StrokeSmoothing, LongStepsBecomeCurves)
{
    using E = QPainterPath::ElementType;
    // Width 10 is the widest pen that is still smoothed; the next test shows that 11 keeps the
    // polyline. The steps are 10, about 14.1 and 10 long.
    auto s = finished({{0, 0}, {10, 0}, {20, 10}, {30, 10}}, 10);
    const QPainterPath &path = s->path();
    // One cubic takes three elements. Its first control point repeats the start, its second is the
    // point (10, 0) and it ends at (20, 10), so the curve is drawn towards (10, 0) without passing
    // through it. The point left over is joined by a line. The assertion also guards the indexed
    // reads below.
    ASSERT_EQ(elementTypes(path),
              (QVector<E>{QPainterPath::MoveToElement, QPainterPath::CurveToElement,
                          QPainterPath::CurveToDataElement, QPainterPath::CurveToDataElement,
                          QPainterPath::LineToElement}));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(0, 0));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(10, 0));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(20, 10));
    EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(30, 10));
}

TEST(StrokeSmoothing, WidePensAndTheOptionKeepThePolyline)
{
    const QVector<QPointF> points = {{0, 0}, {10, 0}, {20, 10}, {30, 10}};
    // Each stroke has one reason of its own to stay a polyline: a pen one wider than the limit
    // with smoothing on, or a narrow pen with smoothing off.
    std::unique_ptr<ShapePenItem> cases[] = {finished(points, 11, true), finished(points, 4, false)};
    for (auto &s : cases) {
        const QPainterPath &path = s->path();
        ASSERT_EQ(path.elementCount(), 4);
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(path.elementAt(i).type, QPainterPath::LineToElement);
            EXPECT_EQ(QPointF(path.elementAt(i)), points[i]);
        }
    }
}

TEST(StrokeSmoothing, ShortStepsAreLines)
{
    // Each step is about 2.24 long (2 across, 1 down), too short to become a curve although the
    // pen is narrow and smoothing is on.
    auto s = finished({{0, 0}, {2, 1}, {4, 2}, {6, 3}, {8, 4}}, 4);
    for (int i = 1; i < s->path().elementCount(); ++i)
        EXPECT_EQ(s->path().elementAt(i).type, QPainterPath::LineToElement);
}

// --- shape and bounds ------------------------------------------------------------------

TEST(StrokeShape, FinishedStrokeIsAtLeast25Square)
{
    auto s = finished({{10, 10}, {15, 12}}, 4);
    const QRectF b = s->boundingRect();
    // The margin is half the pen plus 2, so 4. The points span 5 by 2, which with the margin on
    // both sides is 13 by 10, below 25 both ways.
    const int m = 4 / 2 + 2;
    EXPECT_EQ(b.topLeft(), s->pathRect().topLeft() - QPointF(m, m)); // grows right and down
    EXPECT_EQ(b.size(), QSizeF(25, 25));
    // The origin has to be the centre of the enlarged bounds, since turning the item uses it as
    // the pivot.
    EXPECT_EQ(s->transformOriginPoint(), b.center());
    EXPECT_FALSE(s->isDrawing());
}

TEST(StrokeShape, DrawingStrokeHasNoMinimumSize)
{
    auto s = stroke(4);
    s->addPoint({10, 10});
    s->addPoint({15, 12});
    s->refresh(nullptr, nullptr, false);
    EXPECT_TRUE(s->isDrawing());
    EXPECT_LT(s->boundingRect().width(), 25);
}

TEST(StrokeShape, FinishedStrokeIsPickedWithinTwentyPixels)
{
    // The pick area reaches 20 to either side of the line at y = 100, far beyond the pen's half
    // width of 2, so 119 is inside and 121 outside.
    auto s = finished({{100, 100}, {300, 100}}, 4);
    EXPECT_TRUE(s->shape().contains(QPointF(200, 119)));
    EXPECT_FALSE(s->shape().contains(QPointF(200, 121)));
}

// The outline a pointer picks a stroke by follows every change of the
// stroke, also after the outlines of many other strokes were asked for.
TEST(StrokeShape, PickingFollowsTheStroke)
{
    struct Change
    {
        const char *name;
        std::function<void(ShapePenItem &)> apply;
        QPointF now; // a point of the stroke after the change
    };
    // Each expected point follows from the start points: (100, 100) moves to (400, 100) or scales
    // to (200, 200). The flip mirrors y within 100 to 125, so (150, 100) becomes (150, 125), and
    // the flipped stroke passes about 22.4 from the old place, just beyond the pick distance of
    // 20.
    const Change changes[] = {
        {"moved",
         [](ShapePenItem &s) {
             s.moveStrokes({300, 0});
         },
         {400, 100}},
        {"flipped", [](ShapePenItem &s) { s.flipItem(0); }, {150, 125}},
        {"scaled",
         [](ShapePenItem &s) {
             s.transformStrokes(QTransform::fromScale(2, 2), {0, 0});
         },
         {200, 200}},
        {"points replaced",
         [](ShapePenItem &s) {
             QVector<QPointF> elsewhere = {{100, 400}, {200, 400}, {300, 400}};
             s.moveTo(elsewhere);
         },
         {200, 400}},
    };
    for (const Change &c : changes) {
        for (const int others : {0, 400}) {
            SCOPED_TRACE(std::string(c.name) + ", strokes picked meanwhile: " + std::to_string(others));
            auto s = finished({{100, 100}, {150, 100}, {200, 125}}, 4, false);
            // Asking for the outline before the change matters: only then could an outdated one be
            // returned afterwards.
            ASSERT_TRUE(s->shape().contains({150, 100}));
            std::vector<std::unique_ptr<ShapePenItem>> picked;
            for (int i = 0; i < others; ++i) {
                // The other strokes stay alive in the vector until the checks are done, so they
                // are separate objects from the stroke under test throughout.
                picked.push_back(finished({{10.0 * i, 500}, {10.0 * i + 30, 520}}, 2));
                picked.back()->shape();
            }
            c.apply(*s);
            EXPECT_TRUE(s->shape().contains(c.now));
            EXPECT_FALSE(s->shape().contains({150, 100})) << "the outline before the change";
            EXPECT_EQ(s->shape(), s->createSelectionPath());
        }
    }
}

struct HitCase
{
    QPointF query;
    bool hit;
};

class StrokeHitTest : public ::testing::TestWithParam<HitCase>
{};

TEST_P(StrokeHitTest, SegmentDistanceAgainstHalfThePenWidth)
{
    // The hit test is asked right after the points are added, so it must work without checkPoints
    // or refresh.
    auto s = stroke(4);
    s->addPoint({0, 0});
    s->addPoint({10, 0});
    EXPECT_EQ(s->IsPointInObject(GetParam().query, 0), GetParam().hit)
        << GetParam().query.x() << "," << GetParam().query.y();
}

// The segment is 10 long and half the pen is 2. For (5, 2.05) the cross product 20.5 is cut to 20,
// and 20 / 10 = 2 still hits; for (5, 2.5) it is 25, giving 2.5, a miss. Beyond an end the
// distance to that end counts, so 12 hits and 12.1 misses.
INSTANTIATE_TEST_SUITE_P(Table, StrokeHitTest,
                         ::testing::Values(HitCase{{5, 2}, true}, HitCase{{5, 2.5}, false},
                                           HitCase{{5, 2.05}, true}, // cross product truncated to 20
                                           HitCase{{12, 0}, true}, HitCase{{12.1, 0}, false},
                                           HitCase{{-2, 0}, true}, HitCase{{5, -1.9}, true}));

// A single point acts as a disc of half the pen width. The tolerance is added to that radius: 2 +
// 0.2 = 2.2 reaches the query at 2.1.
TEST(StrokeHit, SinglePointAndTolerance)
{
    auto s = stroke(4);
    s->addPoint({0, 0});
    EXPECT_TRUE(s->IsPointInObject({1.9, 0}, 0));
    EXPECT_FALSE(s->IsPointInObject({2.1, 0}, 0));
    EXPECT_TRUE(s->IsPointInObject({2.1, 0}, 0.2));
}

// --- geometry ----------------------------------------------------------------------------

TEST(StrokeGeometry, ResizeByTheBottomRightCorner)
{
    auto s = finished({{100, 100}, {150, 160}, {200, 200}}, 4, false);
    const QVector<QPointF> start = s->m_points;
    // Has to precede resizePen, as scaling starts from the state at this moment and not from the
    // result of the previous step.
    s->initializeResize();
    const double w0 = s->resizeRect().width();
    // A drag of the full width in two steps doubles the stroke (a factor
    // that floating point represents exactly).
    s->resizePen(w0 / 2, 40, 4);
    EXPECT_DOUBLE_EQ(s->scaleFactor(), 1.5);
    // The two drags add up against the starting width: 1 + 0.5 + 0.5 = 2. Multiplying the steps
    // would give 1.5 * 1.5 = 2.25.
    s->resizePen(w0 / 2, -90, 4); // the y part has no effect
    EXPECT_EQ(s->scaleFactor(), 2.0);
    EXPECT_EQ(s->m_pen.width(), 8);
    EXPECT_EQ(s->pos(), QPointF(0, 0));
    // Scaled from the start points.
    expectNear(s->m_points[2] - s->m_points[0], (start[2] - start[0]) * 2, 1e-9);
    expectNear(s->m_points[1] - s->m_points[0], (start[1] - start[0]) * 2, 1e-9);
    // The top-left corner stays where it was, up to the pen-width term
    // m = (1 - 2) * 4.
    EXPECT_NEAR(s->m_points[0].x(), s->resizeRect().left() + 4, 1e-9);
    EXPECT_NEAR(s->m_points[0].y(), s->resizeRect().top() + 4, 1e-9);
}

TEST(StrokeGeometry, ResizeByTheTopLeftCornerShrinks)
{
    auto s = finished({{100, 100}, {200, 200}}, 4, false);
    s->initializeResize();
    const double w0 = s->resizeRect().width();
    // At corner 0 a drag to the right moves the left edge inwards, so the factor is 1 - 0.5 = 0.5.
    // The pen goes from 4 to 2 and the span from 100 to 50.
    s->resizePen(w0 / 2, 0, 0);
    EXPECT_DOUBLE_EQ(s->scaleFactor(), 0.5);
    EXPECT_EQ(s->m_pen.width(), 2);
    expectNear(s->m_points[1] - s->m_points[0], QPointF(50, 50));
}

TEST(StrokeGeometry, SmallStrokeGrowsByTheMinimumStep)
{
    auto s = finished({{100, 100}, {110, 105}}, 2, false);
    s->initializeResize();
    // The bounds are at their minimum of 25 here, and a step takes them to 30.3, whatever the
    // length or direction of the drag: -500 and +500 both grow by 1.212. Two steps multiply to
    // about 1.469.
    const double f = 30.3 / 25.0;
    s->resizePen(-500, 0, 4);
    EXPECT_NEAR(s->scaleFactor(), f, 1e-12);
    s->resizePen(+500, 0, 4);
    EXPECT_NEAR(s->scaleFactor(), f * f, 1e-12);
    // Twice 1.469 is about 2.94, yet the whole-number pen width stays at 2.
    EXPECT_EQ(s->m_pen.width(), 2);
    s->resizePen(1, 1, 3); // not a corner
    EXPECT_NEAR(s->scaleFactor(), f * f, 1e-12);
}

TEST(StrokeGeometry, RotationIsFoldedIntoThePoints)
{
    auto s = finished({{100, 100}, {200, 100}}, 4, false);
    // Read before rotateItem, because the origin follows the bounds and these change with the
    // points.
    const QPointF origin = s->transformOriginPoint();
    s->setRotation(90);
    s->rotateItem();
    EXPECT_EQ(s->rotation(), 0);
    // (100, 100) turned clockwise by 90 degrees about the origin.
    const QPointF d = QPointF(100, 100) - origin;
    // With y pointing down, a clockwise quarter turn takes (x, y) to (-y, x). The tolerance is
    // wide because the rotation works in single precision.
    expectNear(s->m_points[0], origin + QPointF(-d.y(), d.x()), 1e-3);
}

TEST(StrokeGeometry, RotatePointsWorksInSinglePrecision)
{
    QVector<QPointF> v = {{10, 0}};
    ShapePenItem::rotatePoints(v, 0, {0, 0});
    EXPECT_EQ(v[0], QPointF(10, 0));
    ShapePenItem::rotatePoints(v, 90, {0, 0});
    expectNear(v[0], QPointF(0, 10), 1e-5);
    QVector<QPointF> w = {{0.1, 0.2}};
    ShapePenItem::rotatePoints(w, 180, {0, 0});
    // Exact on purpose: -0.1f widened to double differs from -0.1 by about 1.5e-9, so a rotation
    // done in double precision would fail here.
    EXPECT_EQ(w[0].x(), double(-0.1f));
}

TEST(StrokeGeometry, FlipTwiceRestores)
{
    auto s = finished({{100, 100}, {160, 120}, {200, 230}}, 4, false);
    const QVector<QPointF> before = s->m_points;
    for (int horizontal : {0, 1}) {
        s->flipItem(horizontal);
        EXPECT_NE(s->m_points, before);
        // A second flip only restores the points if both mirror about the same centre, so the
        // first must not shift the middle of the bounds.
        s->flipItem(horizontal);
        for (int i = 0; i < before.size(); ++i)
            expectNear(s->m_points[i], before[i], 1e-9);
    }
}

TEST(StrokeGeometry, MoveToAndMoveStrokes)
{
    auto s = finished({{0, 0}, {50, 50}}, 4, false);
    s->moveStrokes({10, -5});
    EXPECT_EQ(s->m_points[0], QPointF(10, -5));
    QVector<QPointF> target = {{1, 1}, {70, 80}, {999, 999}};
    s->moveTo(target);
    // moveTo replaces as many points as the stroke has; the surplus (999, 999) is ignored.
    EXPECT_EQ(s->m_points, (QVector<QPointF>{{1, 1}, {70, 80}}));
    EXPECT_EQ(s->transformOriginPoint(), s->boundingRect().center());
}

TEST(StrokeMaking, StrokeFromTheMeetingFiltersItsPoints)
{
    QVector<QPointF> points = {{10, 10}, {10.2, 10.1}, {10.3, 10.3}, {40, 40}};
    // This constructor filters the points and ends the drawing state itself, so no checkPoints or
    // refresh follows. The second point is stored half a pixel off, at (9.7, 9.6).
    ShapePenItem s(ShapeMode::Highlighter, nullptr, nullptr, points, "#00ff00", 3.5, 9);
    EXPECT_EQ(s.m_mode, ShapeMode::Highlighter);
    EXPECT_EQ(s.m_pen.color(), QColor(0, 255, 0));
    EXPECT_EQ(s.m_pen.width(), 9);
    EXPECT_EQ(s.m_pen.capStyle(), Qt::RoundCap);
    EXPECT_DOUBLE_EQ(s.zValue(), 3.5);
    EXPECT_FALSE(s.isDrawing());
    ASSERT_EQ(s.m_points.size(), 3); // the third point falls on the second's pixel
    expectNear(s.m_points[1], QPointF(9.7, 9.6));
}

TEST(StrokeMaking, CloneAndDuplicateBuildFromTheArgument)
{
    auto a = finished({{0, 0}, {50, 50}}, 4);
    auto b = finished({{100, 0}, {150, 80}, {200, 10}}, 4);
    b->m_erasedPiece = true;
    // Both calls take everything checked here from the argument, not from the item they are called
    // on. The erased mark is carried over by getDuplicate only. The caller owns the results.
    std::unique_ptr<ShapePenItem> clone(a->getClone(*b));
    std::unique_ptr<ShapePenItem> duplicate(a->getDuplicate(*b, nullptr));
    EXPECT_EQ(clone->m_points, b->m_points);
    EXPECT_EQ(duplicate->m_points, b->m_points);
    EXPECT_TRUE(duplicate->m_erasedPiece);
    EXPECT_FALSE(clone->m_erasedPiece);
    EXPECT_EQ(duplicate->boundingRect(), b->boundingRect());
    EXPECT_EQ(clone->shape(), b->shape());
}

// --- painting -----------------------------------------------------------------------------

QColor centrePixel(ShapeMode::Mode mode)
{
    QGraphicsScene scene(0, 0, 100, 100);
    auto *s = new ShapePenItem(mode, nullptr, nullptr);
    QPen pen(Qt::blue);
    pen.setWidth(10);
    s->setPen(pen);
    s->addPoint({10, 50});
    s->addPoint({90, 50});
    s->refresh(nullptr, &scene, true);
    // The scene takes ownership, which is why the item is a plain pointer and is not deleted here.
    scene.addItem(s);
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100));
    painter.end();
    // The line runs along y = 50 from x = 10 to 90 and is 10 wide, so this pixel lies well inside
    // the ink, away from blended edges.
    return image.pixelColor(50, 50);
}

TEST(StrokePainting, HighlighterIsTranslucent)
{
    const QColor ink = centrePixel(ShapeMode::Pen);
    const QColor marker = centrePixel(ShapeMode::Highlighter);
    EXPECT_EQ(ink, QColor(Qt::blue));
    // 0.4 * 255 = 102 lies inside the band, which leaves room for rounding. Blue is 255 in both
    // ink and paper, so blending leaves it unchanged.
    EXPECT_GT(marker.red(), 90); // 40 % white shows through
    EXPECT_LT(marker.red(), 115);
    EXPECT_EQ(marker.blue(), 255);
}

} // namespace
