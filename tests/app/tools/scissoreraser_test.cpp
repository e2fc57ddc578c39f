// The stroke-cutting eraser: the capsule geometry of one eraser segment
// against one stroke segment, and whole gestures drawn through the view
// that cut strokes into pieces as one undo step.
#include "viewfixture.h"

#include "items/shapepenitem.h"
#include "scene/scissoreraser.h"

#include <QGraphicsItemGroup>
#include <QMap>
#include <QUndoStack>

namespace {

// One row of the table: an eraser segment a-b, a stroke segment c-d and the full cut width, so the
// eraser reaches width / 2 to each side. q1 ends the part kept on the side of c and q2 starts the
// part kept on the side of d. A hit flag is true where the eraser's outline is crossed on that
// side. Where it is false, the point is the segment's own end.
struct Cut
{
    const char *name;
    QPointF a, b, c, d;
    float width;
    bool cut;
    bool hit1;
    QPointF q1;
    bool hit2;
    QPointF q2;
};

TEST(ScissorEraserGeometry, IntersectionTable)
{
    // With width 26 the reach is 13, and a distance of exactly 13 no longer cuts. The round end
    // adds the same reach past a and b: the line x = 105 passes 5 beyond b, so it is cut at y =
    // ±sqrt(169 - 25) = ±12, while x = 120 lies 20 beyond and is missed.
    const Cut cases[] = {
        {"crossing in the middle",
         {0, 0},
         {100, 0},
         {50, -50},
         {50, 50},
         26,
         true,
         true,
         {50, -13},
         true,
         {50, 13}},
        {"parallel at 12.9 is cut whole",
         {0, 0},
         {100, 0},
         {20, 12.9},
         {80, 12.9},
         26,
         true,
         false,
         {20, 12.9},
         false,
         {80, 12.9}},
        {"parallel at 13 is not cut", {0, 0}, {100, 0}, {20, 13}, {80, 13}, 26, false, false, {}, false, {}},
        {"starts under the eraser",
         {0, 0},
         {100, 0},
         {50, 0},
         {50, 50},
         26,
         true,
         false,
         {50, 0},
         true,
         {50, 13}},
        {"ends under the eraser",
         {0, 0},
         {100, 0},
         {50, -50},
         {50, 5},
         26,
         true,
         true,
         {50, -13},
         false,
         {50, 5}},
        {"a click cuts as a disc",
         {50, 0},
         {50, 0},
         {50, -50},
         {50, 50},
         26,
         true,
         true,
         {50, -13},
         true,
         {50, 13}},
        {"past the eraser's end cap",
         {0, 0},
         {100, 0},
         {120, -50},
         {120, 50},
         26,
         false,
         false,
         {},
         false,
         {}},
        {"through the end cap",
         {0, 0},
         {100, 0},
         {105, -50},
         {105, 50},
         26,
         true,
         true,
         {105, -12},
         true,
         {105, 12}},
        {"too short a stroke segment",
         {0, 0},
         {100, 0},
         {200, 200},
         {200.000001, 200},
         26,
         false,
         false,
         {},
         false,
         {}},
    };
    for (const Cut &c : cases) {
        bool hit1 = false, hit2 = false;
        QPointF q1, q2;
        const bool cut =
            ScissorEraser::calculateSegmentsIntersection(c.a, c.b, c.c, c.d, c.width, hit1, q1, hit2, q2);
        // The name of the row goes into each message, since the loop gives no other hint at which
        // case failed.
        ASSERT_EQ(cut, c.cut) << c.name;
        // Without a cut the flags and points carry no meaning, so such rows leave them empty and
        // they are not compared.
        if (!cut)
            continue;
        EXPECT_EQ(hit1, c.hit1) << c.name;
        EXPECT_EQ(hit2, c.hit2) << c.name;
        EXPECT_NEAR(q1.x(), c.q1.x(), 1e-3) << c.name;
        EXPECT_NEAR(q1.y(), c.q1.y(), 1e-3) << c.name;
        EXPECT_NEAR(q2.x(), c.q2.x(), 1e-3) << c.name;
        EXPECT_NEAR(q2.y(), c.q2.y(), 1e-3) << c.name;
    }
}

TEST(ScissorEraserGeometry, RectanglesAndBounds)
{
    // The two points may come in any order. They span x 0 to 10 and y 5 to 20, and half of the
    // width 4 is added on each side: -2, 3, 14 by 19.
    EXPECT_EQ(ScissorEraser::pts2RectF(QPointF(10, 20), QPointF(0, 5), 4), QRectF(-2, 3, 14, 19));
    double w = -1, h = -1;
    // An empty list gives a null rectangle and leaves the output width alone. The starting value
    // -1 makes a stray write visible.
    EXPECT_EQ(ScissorEraser::calculateBoundingRect({}, w, h), QRectF(0, 0, 0, 0));
    EXPECT_EQ(w, -1);
    // x runs from 1 to 5 and y from -3 to 8, hence 4 by 11. The size comes back both in the
    // rectangle and through w and h.
    EXPECT_EQ(ScissorEraser::calculateBoundingRect({{1, 2}, {5, -3}, {2, 8}}, w, h), QRectF(1, -3, 4, 11));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 11);
    EXPECT_FALSE(ScissorEraser::isShapePenItem(nullptr));
}

// Adds two helpers to the view fixture. Each call of strokes() asks for the strokes anew, so a
// list taken before a cut doesn't show the pieces that follow.
class EraserGesture : public ViewFixture
{
protected:
    QList<ShapePenItem *> strokes() const { return itemsOf<ShapePenItem>(ItemType::Stroke); }
    // Reads the index back, because the cut widths expected below depend on it. A failed ASSERT
    // leaves this helper only, and the calling test runs on.
    void setEraserSize(int index)
    {
        page->setEraserSize(index);
        ASSERT_EQ(page->getEraserPenSizeIndex(), index);
    }
};

TEST_F(EraserGesture, EraserSizeTable)
{
    // Each row is a size index and the pen size it gives. Index 7 is stored as it is, but the
    // eraser then works with 12, the same as for index 2.
    const int sizes[][2] = {{1, 3}, {2, 12}, {3, 20}, {4, 30}, {7, 12}};
    for (const auto &row : sizes) {
        setEraserSize(row[0]);
        ScissorEraser eraser(page, 6);
        EXPECT_EQ(eraser.getEraserPenSize(), row[1]) << row[0];
    }
}

TEST_F(EraserGesture, MidStrokeCutGivesTwoStrokesInOneUndoStep)
{
    setEraserSize(3);
    window->setMode(ShapeMode::Pen);
    gesture({{100, 200}, {150, 200}, {200, 200}, {250, 200}, {300, 200}});
    ASSERT_EQ(strokes().size(), 1);
    // The pointer is used again after the cut, so a stroke that is cut must be taken off the page
    // and not deleted.
    ShapePenItem *original = strokes().first();
    // A copy of the points as drawn. The cut must leave the original's own points untouched, or
    // undo would bring back a changed stroke.
    const QVector<QPointF> originalPoints = original->m_points;
    QUndoStack *stack = page->undoStack();
    const int before = stack->count();

    window->setMode(ShapeMode::Eraser);
    // The spy has to exist before the gesture, as it records only what is emitted after it was
    // made.
    QSignalSpy inserted(page, &PageScene::itemShapeInserted);
    gesture({{200, 150}, {200, 180}, {200, 220}, {200, 250}});
    // The page holds an eraser only while the gesture lasts; after the release there is none.
    EXPECT_EQ(page->eraser(), nullptr);
    EXPECT_FALSE(inserted.isEmpty());

    QList<ShapePenItem *> pieces = strokes();
    ASSERT_EQ(pieces.size(), 2);
    // The cut replaces the stroke by two new items. The original isn't shortened and reused as one
    // of the pieces, which is what lets undo simply put it back.
    EXPECT_FALSE(pieces.contains(original));
    EXPECT_EQ(original->scene(), nullptr);
    // The order in which the page lists its items is not relied on. After the sort, piece 0 is the
    // left one and piece 1 the right one.
    std::sort(pieces.begin(), pieces.end(), [](ShapePenItem *l, ShapePenItem *r) {
        return l->m_points.first().x() < r->m_points.first().x();
    });
    // The cut width is 6 + 20: the stroke loses 13 on each side of the eraser.
    const double x = scenePos({200, 200}).x();
    EXPECT_NEAR(pieces.at(0)->m_points.last().x(), x - 13, 0.01);
    EXPECT_NEAR(pieces.at(1)->m_points.first().x(), x + 13, 0.01);
    // Only the ends at the cut are computed. The outer ends are copied points, so they are
    // compared exactly.
    EXPECT_EQ(pieces.at(0)->m_points.first(), originalPoints.first());
    EXPECT_EQ(pieces.at(1)->m_points.last(), originalPoints.last());
    for (ShapePenItem *piece : pieces) {
        EXPECT_EQ(piece->m_pen.width(), original->m_pen.width());
        EXPECT_EQ(piece->m_pen.color(), original->m_pen.color());
        EXPECT_TRUE(piece->m_erasedPiece);
    }

    // The gesture has three eraser segments, yet the user must get the stroke back with a single
    // undo.
    ASSERT_EQ(stack->count(), before + 1);
    stack->undo();
    ASSERT_EQ(strokes().size(), 1);
    // Undo has to return the same object and not an equal one, because earlier commands on the
    // stack still refer to it.
    EXPECT_EQ(strokes().first(), original);
    EXPECT_EQ(original->m_points, originalPoints);
    stack->redo();
    EXPECT_EQ(strokes().size(), 2);
}

TEST_F(EraserGesture, WholeStrokesAndDotsUnderTheEraserGo)
{
    // Size 4 gives a cut width of 6 + 30, a reach of 18. The first stroke strays at most 2 from
    // the eraser's path and ends before it does, so no piece of it is left over.
    setEraserSize(4);
    window->setMode(ShapeMode::Pen);
    gesture({{100, 100}, {110, 100}, {120, 102}});
    press({300, 300});
    release({300, 300}); // a dot
    gesture({{500, 100}, {600, 100}}); // far away
    ASSERT_EQ(strokes().size(), 3);
    window->setMode(ShapeMode::Eraser);
    gesture({{90, 100}, {130, 100}});
    press({300, 300});
    release({300, 300}); // a click
    ASSERT_EQ(strokes().size(), 1);
    // The far stroke is the one that remains, with its first point unmoved.
    EXPECT_EQ(strokes().first()->m_points.first(), scenePos({500, 100}));
}

TEST_F(EraserGesture, StrokeStartingUnderTheEraserLosesItsStart)
{
    setEraserSize(2);
    window->setMode(ShapeMode::Pen);
    gesture({{100, 100}, {200, 100}, {300, 100}});
    ASSERT_EQ(strokes().size(), 1);
    window->setMode(ShapeMode::Eraser);
    // The eraser goes straight down across the stroke's first point. Nothing is left on the near
    // side, so one piece remains and not two.
    gesture({{100, 60}, {100, 140}});
    ASSERT_EQ(strokes().size(), 1);
    ShapePenItem *rest = strokes().first();
    // Cut width 6 + 12: the first point moves to 9 past the eraser.
    EXPECT_NEAR(rest->m_points.first().x(), scenePos({100, 100}).x() + 9, 0.01);
    EXPECT_EQ(rest->m_points.last(), scenePos({300, 100}));
}

TEST_F(EraserGesture, StrokesInMovedGroupsAreKeptPiecesJoinUnmovedGroups)
{
    setEraserSize(2);
    window->setMode(ShapeMode::Pen);
    gesture({{100, 100}, {200, 100}, {300, 100}});
    gesture({{100, 300}, {200, 300}, {300, 300}});
    ASSERT_EQ(strokes().size(), 2);
    ShapePenItem *upper = nullptr, *lower = nullptr;
    // The conditional picks which pointer is assigned: a stroke starting above view row 200
    // becomes upper, the other one lower.
    for (ShapePenItem *s : strokes())
        (s->m_points.first().y() < scenePos({0, 200}).y() ? upper : lower) = s;
    QGraphicsItemGroup *still = page->createItemGroup({});
    QGraphicsItemGroup *moved = page->createItemGroup({});
    upper->setShapeGroup(still);
    lower->setShapeGroup(moved);
    // Half a unit is enough for the group to count as moved. The eraser then passes over its
    // strokes without cutting them.
    moved->setPos(0.5, 0);

    window->setMode(ShapeMode::Eraser);
    gesture({{200, 50}, {200, 150}, {200, 250}, {200, 350}});
    const auto after = strokes();
    EXPECT_TRUE(after.contains(lower));
    EXPECT_FALSE(after.contains(upper));
    // The kept lower stroke and the two pieces of the upper one.
    ASSERT_EQ(after.size(), 3);
    for (ShapePenItem *s : after) {
        if (s == lower)
            continue;
        // Membership is held twice, in Qt's own group and in m_group, and the two have to agree.
        EXPECT_EQ(s->group(), still);
        EXPECT_EQ(s->m_group, still);
    }
}

// One eraser segment across three strokes, two of them in different groups:
// each stroke's pieces join that stroke's own group, and the whole cut is one
// undo step.
TEST_F(EraserGesture, OneSegmentCuttingSeveralStrokesKeepsEachPieceInItsGroup)
{
    setEraserSize(2);
    window->setMode(ShapeMode::Pen);
    for (int y : {100, 200, 300})
        gesture({{100, y}, {200, y}, {300, y}});
    ASSERT_EQ(strokes().size(), 3);
    QMap<int, ShapePenItem *> byRow;
    for (ShapePenItem *s : strokes())
        byRow[qRound(s->m_points.first().y())] = s;
    // A QMap gives its values in key order, so index 0 is the top row, 1 the middle and 2 the
    // bottom, whatever order the page listed them in.
    const QList<ShapePenItem *> originals = byRow.values();
    QGraphicsItemGroup *first = page->createItemGroup({});
    QGraphicsItemGroup *second = page->createItemGroup({});
    // The middle stroke stays without a group, so a piece that took its neighbour's group would
    // show.
    originals.at(0)->setShapeGroup(first);
    originals.at(2)->setShapeGroup(second);
    QUndoStack *stack = page->undoStack();
    const int steps = stack->count();

    window->setMode(ShapeMode::Eraser);
    gesture({{200, 50}, {200, 350}});
    const QList<ShapePenItem *> pieces = strokes();
    ASSERT_EQ(pieces.size(), 6);
    for (ShapePenItem *piece : pieces) {
        EXPECT_FALSE(originals.contains(piece));
        // The strokes are level, so a piece keeps the y of the stroke it came from, and that tells
        // which group to expect.
        const double y = piece->m_points.first().y();
        QGraphicsItemGroup *expected = nullptr;
        if (qFuzzyCompare(y, originals.at(0)->m_points.first().y()))
            expected = first;
        else if (qFuzzyCompare(y, originals.at(2)->m_points.first().y()))
            expected = second;
        // m_group counts only while m_inGroup is set, so a pointer left in a piece outside any
        // group reads as no group.
        EXPECT_EQ(piece->m_inGroup ? piece->m_group : nullptr, expected) << "piece at " << y;
    }

    ASSERT_EQ(stack->count(), steps + 1);
    stack->undo();
    QList<ShapePenItem *> restored = strokes();
    // Both lists are sorted by address, which compares them as sets of the same objects and
    // ignores the order on the page.
    std::sort(restored.begin(), restored.end());
    QList<ShapePenItem *> expected = originals;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(restored, expected);
    stack->redo();
    EXPECT_EQ(strokes().size(), 6);
}

// The window as a meeting or a log hears the page: removals and finished
// items, in the order the page reports them.
class ReportingWindow : public Vellumo
{
public:
    struct Report
    {
        bool removed;
        QGraphicsItem *item;
    };
    void itemFinished(QGraphicsItem *item, bool asNew) override
    {
        // Noted before the call is passed on, so that a report made from inside the base class
        // would come after this one.
        reports.append({false, item});
        Vellumo::itemFinished(item, asNew);
    }
    void itemRemoved(QGraphicsItem *item) override
    {
        reports.append({true, item});
        Vellumo::itemRemoved(item);
    }
    QVector<Report> reports;
};

class EraserReports : public EraserGesture
{
protected:
    std::unique_ptr<Vellumo> makeWindow() override
    {
        auto made = std::make_unique<ReportingWindow>();
        // The plain pointer is taken before ownership goes to the caller. It gives the test access
        // to the reports and is valid only as long as the window lives.
        reporting = made.get();
        return made;
    }
    ReportingWindow *reporting = nullptr;
};

// One eraser segment across three strokes: each cut stroke is reported gone
// and then its own two pieces come, stroke by stroke, so that a meeting
// replays the cut as it was made.
TEST_F(EraserReports, EachCutStrokeGoesThenItsPiecesCome)
{
    setEraserSize(2);
    window->setMode(ShapeMode::Pen);
    for (int y : {100, 200, 300})
        gesture({{100, y}, {200, y}, {300, y}});
    ASSERT_EQ(strokes().size(), 3);
    window->setMode(ShapeMode::Eraser);
    // Drops what was reported while the strokes were drawn, so that only the cut is left.
    reporting->reports.clear();
    gesture({{200, 50}, {200, 350}});
    ASSERT_EQ(strokes().size(), 6);

    // Each report as its sign and the row of its stroke.
    QStringList heard;
    QStringList expected;
    for (const ReportingWindow::Report &r : qAsConst(reporting->reports)) {
        auto *stroke = dynamic_cast<ShapePenItem *>(r.item);
        ASSERT_NE(stroke, nullptr);
        const QString row = QString::number(qRound(stroke->m_points.first().y()));
        heard << (r.removed ? "-" : "+") + row;
        // The expectation is built from the removals themselves. The strokes may go in any order,
        // but each "-100" must be followed at once by "+100 +100" before the next stroke goes.
        if (r.removed)
            expected << "-" + row << "+" + row << "+" + row;
    }
    EXPECT_EQ(heard.join(' ').toStdString(), expected.join(' ').toStdString());
    // Three strokes with one removal and two pieces each. Without this count, two empty lists
    // would also pass as equal.
    EXPECT_EQ(heard.size(), 9);
}

} // namespace
