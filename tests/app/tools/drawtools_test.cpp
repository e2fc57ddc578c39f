// Every shape tool drawn through the real view: press, move and release on
// the viewport reach the page, which makes the item, keeps it with one undo
// command or drops it when it is too small.
#include "viewfixture.h"

#include "items/shapeitem.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QUndoStack>

namespace {

// Adds one lookup to ViewFixture. A test sets the mode, plays a gesture in viewport coordinates,
// then compares the items in scene coordinates through scenePos().
class DrawTools : public ViewFixture
{
protected:
    QList<ShapeItem *> shapes() const { return itemsOf<ShapeItem>(ItemType::Shape); }
};

TEST_F(DrawTools, LinesAndArrowsFollowThePointer)
{
    for (ShapeMode::Mode mode : {ShapeMode::Line, ShapeMode::ArrowTo, ShapeMode::ArrowBoth}) {
        window->setMode(mode);
        // Read inside the loop because the stack grows with each mode. The check below wants one
        // command for the whole gesture, not one for each of its three points.
        const int before = page->undoStack()->count();
        gesture({{100, 100}, {150, 130}, {300, 200}});
        ASSERT_EQ(page->undoStack()->count(), before + 1) << mode;
        ShapeItem *line = nullptr;
        for (ShapeItem *s : shapes())
            if (s->m_mode == mode)
                line = s;
        ASSERT_NE(line, nullptr) << mode;
        EXPECT_EQ(line->getStartPoint(), scenePos({100, 100}));
        // The middle point (150, 130) leaves no trace: a line runs straight from the press to the
        // release.
        EXPECT_EQ(line->getEndPoint(), scenePos({300, 200}));
        EXPECT_EQ(line->pen().color(), page->shapePen().color());
        EXPECT_EQ(line->pen().width(), page->shapePen().width());
        EXPECT_EQ(line->transformOriginPoint(), line->boundingRect().center());
        EXPECT_EQ(line->m_page, page);
    }
    // The three lines lie on the same path, so this also shows that a press on an existing line in
    // a drawing mode starts a new item.
    EXPECT_EQ(shapes().size(), 3);
    page->undoStack()->undo();
    EXPECT_EQ(shapes().size(), 2);
}

TEST_F(DrawTools, RectanglesAndEllipsesFromPressToRelease)
{
    const ShapeMode::Mode modes[] = {ShapeMode::Rectangle,       ShapeMode::FilledRectangle,
                                     ShapeMode::ShadedRectangle, ShapeMode::Ellipse,
                                     ShapeMode::FilledEllipse,   ShapeMode::ShadedEllipse};
    int row = 0;
    for (ShapeMode::Mode mode : modes) {
        window->setMode(mode);
        // Six cells in three columns and two rows: x is 40, 220 or 400 and y is 40 or 160. Row 5,
        // the last, gives x 400 and y 160. Shapes of 150 by 60 therefore don't overlap.
        const int x = 40 + (row % 3) * 180;
        const int y = 40 + (row / 3) * 120;
        ++row;
        // Dragged right to left: the rectangle is normalised.
        gesture({{x + 150, y + 60}, {x + 100, y + 30}, {x, y}});
        ShapeItem *shape = nullptr;
        for (ShapeItem *s : shapes())
            if (s->m_mode == mode)
                shape = s;
        ASSERT_NE(shape, nullptr) << mode;
        const QRectF expected = QRectF(scenePos({x, y}), scenePos({x + 150, y + 60})).normalized();
        EXPECT_EQ(shape->pos(), expected.topLeft()) << mode;
        // The place is held in pos() and the size in m_rect, whose corner is at (0, 0). A
        // rectangle left in scene coordinates would count the offset twice.
        EXPECT_EQ(shape->m_rect, QRectF(QPointF(0, 0), expected.size())) << mode;
        EXPECT_EQ(shape->getItemRect(mode), shape->m_rect);
        EXPECT_EQ(shape->transformOriginPoint(), shape->m_rect.center());
        const bool filled = mode == ShapeMode::FilledRectangle || mode == ShapeMode::FilledEllipse;
        const bool shaded = mode == ShapeMode::ShadedRectangle || mode == ShapeMode::ShadedEllipse;
        EXPECT_EQ(shape->pen().style() == Qt::NoPen, filled);
        if (filled || shaded)
            EXPECT_EQ(shape->brush().color().alpha(), shaded ? 154 : 255);
        else
            EXPECT_EQ(shape->brush().style(), Qt::NoBrush);
    }
    EXPECT_EQ(shapes().size(), 6);
    EXPECT_EQ(page->undoStack()->count(), 6);
    EXPECT_TRUE(window->modified);
}

TEST_F(DrawTools, TooSmallShapesAreDropped)
{
    window->setMode(ShapeMode::Line);
    gesture({{100, 100}, {101, 101}});
    window->setMode(ShapeMode::Rectangle);
    gesture({{100, 100}, {200, 100}}); // no height
    window->setMode(ShapeMode::Ellipse);
    press({300, 300});
    release({300, 300}); // a click
    EXPECT_TRUE(shapes().isEmpty());
    // The shapes are dropped without a command, so there is no empty step for the user to undo.
    EXPECT_EQ(page->undoStack()->count(), 0);
}

TEST_F(DrawTools, DraggingOneShapeIsOneMoveCommand)
{
    window->setMode(ShapeMode::Rectangle);
    gesture({{200, 200}, {260, 240}, {300, 260}});
    ASSERT_EQ(shapes().size(), 1);
    ShapeItem *shape = shapes().first();
    const QPointF start = shape->pos();
    window->setMode(ShapeMode::Pointer);
    const int before = page->undoStack()->count();
    gesture({{250, 230}, {270, 240}, {300, 260}, {350, 280}});
    // Press and release are 100 right and 50 down apart in the viewport. The difference of two
    // mapped points cancels any scroll offset and keeps the scale.
    const QPointF moved = start + (scenePos({350, 280}) - scenePos({250, 230}));
    EXPECT_EQ(shape->pos(), moved);
    ASSERT_EQ(page->undoStack()->count(), before + 1);
    page->undoStack()->undo();
    EXPECT_EQ(shape->pos(), start);
    page->undoStack()->redo();
    EXPECT_EQ(shape->pos(), moved);
}

TEST_F(DrawTools, DragStoppedByThePageEdgeUndoesToWhereItStarted)
{
    window->setMode(ShapeMode::Rectangle);
    gesture({{100, 200}, {160, 240}});
    ASSERT_EQ(shapes().size(), 1);
    ShapeItem *shape = shapes().first();
    const QPointF start = shape->pos();
    window->setMode(ShapeMode::Pointer);
    // Far beyond the left edge: the shape stops with its centre on the edge.
    gesture({{130, 220}, {100, 220}, {0, 220}, {-400, 220}});
    // The centre is in item coordinates, so pos() is added to get its scene x, which must be that
    // of the left edge.
    EXPECT_NEAR(shape->pos().x() + shape->getBoundingRect(true).center().x(), 0.0, 1e-9);
    page->undoStack()->undo();
    // The pointer went 530 pixels left, the shape much less. Subtracting the pointer's travel from
    // the final place would miss the start, so undo has to go by the real one.
    EXPECT_EQ(shape->pos(), start);
}

TEST_F(DrawTools, TwoSelectedShapesMoveAsOneMacro)
{
    window->setMode(ShapeMode::Rectangle);
    gesture({{100, 100}, {160, 140}});
    gesture({{300, 100}, {360, 140}});
    ASSERT_EQ(shapes().size(), 2);
    window->setMode(ShapeMode::Pointer);
    for (ShapeItem *s : shapes())
        s->setSelected(true);
    QHash<ShapeItem *, QPointF> starts;
    for (ShapeItem *s : shapes())
        starts.insert(s, s->pos());
    const int before = page->undoStack()->count();
    // The press lands in the first rectangle, 100 to 160 by 100 to 140. The second follows because
    // it is selected.
    gesture({{130, 120}, {140, 130}, {160, 150}, {180, 170}});
    ASSERT_EQ(page->undoStack()->count(), before + 1);
    page->undoStack()->undo();
    for (ShapeItem *s : shapes())
        EXPECT_EQ(s->pos(), starts.value(s));
}

// Two selected shapes dragged far beyond the left edge: the page edge holds
// both back, and undo puts each where it started, not where the pointer's
// travel says it began.
TEST_F(DrawTools, SelectionHeldBackByThePageEdgeUndoesToWhereItStarted)
{
    window->setMode(ShapeMode::Rectangle);
    gesture({{100, 100}, {160, 140}});
    gesture({{300, 100}, {360, 140}});
    ASSERT_EQ(shapes().size(), 2);
    window->setMode(ShapeMode::Pointer);
    QHash<ShapeItem *, QPointF> starts;
    for (ShapeItem *s : shapes()) {
        s->setSelected(true);
        starts.insert(s, s->pos());
    }
    gesture({{130, 120}, {100, 120}, {0, 120}, {-600, 120}});
    // A loose bound: it checks that the shapes lag behind the pointer, which goes 730 pixels left,
    // not where they stop.
    for (ShapeItem *s : shapes())
        ASSERT_GT(s->pos().x(), starts.value(s).x() - 700); // held back
    page->undoStack()->undo();
    for (ShapeItem *s : shapes())
        EXPECT_EQ(s->pos(), starts.value(s));
    // A second round trip shows that redo doesn't spoil the starting places that undo goes back
    // to.
    page->undoStack()->redo();
    page->undoStack()->undo();
    for (ShapeItem *s : shapes())
        EXPECT_EQ(s->pos(), starts.value(s));
}

TEST_F(DrawTools, TextModeNeitherSelectsNorMovesShapes)
{
    window->setMode(ShapeMode::Rectangle);
    gesture({{100, 100}, {200, 180}});
    ASSERT_EQ(shapes().size(), 1);
    ShapeItem *shape = shapes().first();
    const QPointF start = shape->pos();
    page->setMode(ShapeMode::Text);
    const int before = page->undoStack()->count();
    // Press in the middle of the rectangle and move 50 right and 60 down. In Pointer mode this
    // would select and carry the shape.
    press({150, 140});
    drag({200, 200});
    release({200, 200});
    EXPECT_FALSE(shape->isSelected());
    EXPECT_EQ(shape->pos(), start);
    EXPECT_EQ(page->undoStack()->count(), before);
}

} // namespace
