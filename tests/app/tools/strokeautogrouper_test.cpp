// Smart stroke grouping: strokes written close together without a long
// pause become one group; the pause test runs on the clock seam.
#include "viewfixture.h"

#include "items/selectiongroup.h"
#include "items/shapepenitem.h"
#include "scene/strokeautogrouper.h"

#include <QPointer>
#include <QTimer>
#include <QUndoStack>

namespace {

class AutoGroup : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        window->options.autoGroup = true;
        window->setMode(ShapeMode::Pen);
    }
    void stroke(int x, int y) { gesture({{x, y}, {x + 20, y + 5}, {x + 40, y}}); }
    QList<SelectionGroup *> groups() const { return itemsOf<SelectionGroup>(ItemType::Group); }
    QList<ShapePenItem *> strokes() const { return itemsOf<ShapePenItem>(ItemType::Stroke); }

    ManualClock clock;
    seams::ScopedInstall<Clock> clockGuard{&clock};
};

TEST_F(AutoGroup, PauseOfExactly2000KeepsTheRun2001ClosesIt)
{
    stroke(100, 100);
    clock.advance(2000);
    stroke(150, 100); // starts 2000 ms after the first release: same run
    EXPECT_EQ(page->autoGrouper()->collected().size(), 2);
    EXPECT_TRUE(groups().isEmpty());
    clock.advance(2001);
    stroke(200, 100); // 2001 ms: the run of two closes first
    ASSERT_EQ(groups().size(), 1);
    EXPECT_EQ(page->autoGrouper()->collected().size(), 1);
    SelectionGroup *g = groups().first();
    EXPECT_EQ(g->memberList().size(), 2);
    EXPECT_FALSE(g->isSelected());
}

TEST_F(AutoGroup, TimerClosesTheRunWithTheLastStrokesZ)
{
    stroke(100, 100);
    clock.advance(1000);
    stroke(150, 110);
    const QList<ShapePenItem *> drawn = strokes();
    ASSERT_EQ(drawn.size(), 2);
    QTimer *timer = page->autoGroupTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);
    const int before = page->undoStack()->count();
    page->autogroupStrokes(); // what the timer runs after the 2 s pause
    ASSERT_EQ(groups().size(), 1);
    SelectionGroup *g = groups().first();
    double lastZ = 0;
    for (ShapePenItem *s : drawn) {
        EXPECT_EQ(s->parentItem(), g);
        lastZ = std::max(lastZ, s->zValue());
    }
    EXPECT_EQ(g->zValue(), lastZ);
    EXPECT_FALSE(timer->isActive());
    // The strokes stay strokes of the page; one undoable group creation.
    EXPECT_EQ(strokes().size(), 2);
    EXPECT_EQ(page->undoStack()->count(), before + 1);
    page->undoStack()->undo();
    for (ShapePenItem *s : drawn)
        EXPECT_EQ(s->parentItem(), nullptr);
}

TEST_F(AutoGroup, OneStrokeAloneMakesNoGroup)
{
    stroke(100, 100);
    page->autogroupStrokes();
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_TRUE(page->autoGrouper()->collected().isEmpty());
}

TEST_F(AutoGroup, FarAwayStrokeClosesTheRun)
{
    stroke(100, 100);
    stroke(140, 110);
    // v = 150 per mille of 1024 = 153 scene units; this starts far beyond.
    stroke(700, 500);
    ASSERT_EQ(groups().size(), 1);
    EXPECT_EQ(groups().first()->memberList().size(), 2);
}

TEST_F(AutoGroup, ModeChangeClosesTheRunTheSameModeDoesNot)
{
    stroke(100, 100);
    stroke(140, 110);
    window->setMode(ShapeMode::Pen);
    EXPECT_TRUE(groups().isEmpty());
    window->setMode(ShapeMode::Highlighter);
    EXPECT_EQ(groups().size(), 1);
}

TEST_F(AutoGroup, OptionOffCollectsNothingAndForgetsTheRun)
{
    stroke(100, 100);
    stroke(140, 110);
    window->options.autoGroup = false;
    stroke(160, 110);
    EXPECT_TRUE(page->autoGrouper()->collected().isEmpty());
    page->autogroupStrokes();
    EXPECT_TRUE(groups().isEmpty());
}

// A stroke taken off the page before the run closes (undone, or cut away by
// the eraser) is no member of the group: it must neither come back hidden
// inside the group nor keep a group of one.
TEST_F(AutoGroup, StrokesTakenOffThePageAreLeftOutOfTheGroup)
{
    stroke(100, 100);
    stroke(140, 110);
    stroke(180, 100);
    const QList<ShapePenItem *> drawn = strokes();
    ASSERT_EQ(drawn.size(), 3);
    page->undoStack()->undo(); // the third stroke goes
    ShapePenItem *undone = nullptr;
    for (ShapePenItem *s : drawn)
        if (!s->scene())
            undone = s;
    ASSERT_NE(undone, nullptr);
    QPointer<ShapePenItem> undoneAlive(undone);
    page->autogroupStrokes();
    ASSERT_EQ(groups().size(), 1);
    SelectionGroup *g = groups().first();
    EXPECT_EQ(g->memberList().size(), 2);
    EXPECT_FALSE(g->memberList().contains(undone));
    // The grouping step dropped the undone one, and the stroke with it.
    EXPECT_TRUE(undoneAlive.isNull());
    EXPECT_EQ(strokes().size(), 2);

    // Two strokes, one undone: one stroke left, so no group at all.
    page->undoStack()->undo(); // the grouping
    stroke(400, 400);
    stroke(440, 410);
    page->undoStack()->undo();
    page->autogroupStrokes();
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_TRUE(page->autoGrouper()->collected().isEmpty());
}

// A stroke whose undone step a new step drops is freed; the run must not
// keep it, neither when the next stroke starts nor when the run closes.
TEST_F(AutoGroup, StrokeFreedWithADroppedStepLeavesTheRun)
{
    stroke(100, 100);
    stroke(140, 110);
    page->undoStack()->undo();
    stroke(180, 100); // its step drops the undone one
    EXPECT_EQ(page->autoGrouper()->collected().size(), 2);
    page->autogroupStrokes();
    ASSERT_EQ(groups().size(), 1);
    EXPECT_EQ(groups().first()->memberList().size(), 2);
    EXPECT_EQ(strokes().size(), 2);
}

// The distance rule on its own, with strokes made by hand.
TEST(StrokeAutoGrouperTest, GapsAreTruncatedPerAxisAndThePathDecides)
{
    FakeScreenFacts screen; // 1024 wide: v = 153
    seams::ScopedInstall<ScreenFacts> screenGuard(&screen);
    ManualClock clock;
    seams::ScopedInstall<Clock> clockGuard(&clock);
    Vellumo window;
    window.options.autoGroup = true;
    PageScene *page = window.m_currentPage;
    page->setMode(ShapeMode::Pen);

    auto make = [page](QVector<QPointF> points) {
        auto *s = new ShapePenItem(ShapeMode::Pen, nullptr, page, nullptr);
        QPen pen(Qt::black);
        pen.setWidth(2);
        s->setPen(pen);
        for (const QPointF &p : points)
            s->addPoint(p);
        s->refresh(nullptr, page, true);
        page->addItem(s);
        return s;
    };
    StrokeAutoGrouper grouper(page);
    // An L-shaped stroke: its bounding box is 400 by 400, its path the top
    // and left edges.
    ShapePenItem *l = make({{100, 500}, {100, 100}, {500, 100}});
    grouper.addStroke(l);
    const QRectF r = l->boundingRect();
    // Just right of the box, level with the top edge: dx truncates to 0.
    ShapePenItem *near = make({{r.right() + 0.9, 100}, {r.right() + 30, 120}});
    grouper.onStrokeStart(near);
    EXPECT_EQ(grouper.collected().size(), 1);
    grouper.addStroke(near);
    // Inside the box, far from the path: closes the run.
    ShapePenItem *inside = make({{400, 400}, {420, 420}});
    grouper.onStrokeStart(inside);
    EXPECT_TRUE(grouper.collected().isEmpty());
}

} // namespace
