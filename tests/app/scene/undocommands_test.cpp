// Undo commands: the first-redo rule, stroke moves, resizes, rotations,
// flips, z order, grouped strokes and what is reported to the recorder.
#include "items/selectiongroup.h"
#include "items/shapepenitem.h"
#include "scene/pagescene.h"
#include "scene/undocommands.h"
#include "shell/vellumo.h"
#include "storage/actionrecorder.h"

#include <fakeseams.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include "undosteps.h"

#include <QFile>
#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>

namespace {

// Builds a real window for each test and works on its current page and that page's undo stack. For
// changes to an item, such as moves, z order and rotation, a test usually alters the item first
// and then pushes the command. QUndoStack::push calls redo at once, so that first redo must leave
// the item as it is; only undo and later redos change it. Add and delete commands are tried with
// grouped, null and cloned items. The recording tests read back the file written while the stack
// was in use.
class UndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<Vellumo>();
        page = window->m_currentPage;
        stack = page->undoStack();
    }

    // The stroke goes straight onto the page without an AddCommand, so the undo stack stays empty
    // and tests can count their own commands from zero. The pen width of 4 is the base for the
    // widths expected in the resize test.
    ShapePenItem *addStroke(const QVector<QPointF> &points)
    {
        auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, page);
        QPen pen(Qt::blue);
        pen.setWidth(4);
        stroke->setPen(pen);
        for (const QPointF &p : points)
            stroke->addPoint(p);
        stroke->refresh(nullptr, page, true);
        page->addItem(stroke);
        return stroke;
    }

    QString recorded()
    {
        // Recording has to end before the file is read, so a test calls this once, after its last
        // command. A file that can't be opened gives an empty string, which then fails the count
        // checks.
        window->m_actionRecorder->stopRecording();
        QFile file(recordPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Members are destroyed in reverse order: the window goes first, then the guard, then the
    // fake. The fake is also installed before SetUp creates the window, so it is in place for the
    // window's whole life.
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    std::unique_ptr<Vellumo> window;
    PageScene *page = nullptr;
    QUndoStack *stack = nullptr;
    QString recordPath = testenv::workFolder() + "/procedure.xml";
};

TEST_F(UndoTest, MovedItemFirstRedoAppliesNothing)
{
    auto *box = new QGraphicsRectItem(0, 0, 20, 20);
    page->addItem(box);
    box->setPos(10, 10);
    QPointF old = box->pos();
    box->setPos(110, 60); // the user already dragged it
    // For a plain item the second argument is the old position, here (10, 10); the stroke tests
    // pass an offset instead. The new position (110, 60) is not passed at all, so the command has
    // to take it from the item.
    stack->push(new MoveCommand(box, old, 0));
    EXPECT_EQ(box->pos(), QPointF(110, 60));
    expectUndoRedo(
        stack, [&] { return box->pos(); }, QPointF(10, 10), QPointF(110, 60));
}

TEST_F(UndoTest, StrokeMoveIsUndoneOnItsPoints)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {60, 40}, {90, 90}});
    const QVector<QPointF> before = stroke->m_points;
    QPointF d(5, -3);
    stroke->moveStrokes(d);
    // The points have already moved by (5, -3). If the push moved them again, one undo would not
    // bring them back. A point at (10, 10) goes to (15, 7), back to (10, 10) and to (15, 7) again,
    // while pos() stays at the origin.
    stack->push(new MoveCommand(stroke, d, 1.0));
    stack->undo();
    EXPECT_EQ(stroke->m_points, before);
    EXPECT_EQ(stroke->pos(), QPointF(0, 0));
    stack->redo();
    EXPECT_EQ(stroke->m_points.first(), before.first() + QPointF(5, -3));
}

TEST_F(UndoTest, TwoMovesStayTwoSteps)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {60, 40}});
    QPointF d(1, 1);
    stack->push(new MoveCommand(stroke, d, 1.0));
    stack->push(new MoveCommand(stroke, d, 1.0));
    // Both commands carry the same id, which makes QUndoStack offer the second to the first for
    // merging. A count of 2 shows that the merge is declined, so each drag can be undone by
    // itself.
    EXPECT_EQ(stack->count(), 2);
}

TEST_F(UndoTest, ZValueCommandRestoresTheOldZ)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {60, 40}});
    stroke->setZValue(0.1);
    stroke->setZValue(5.0); // brought to front
    // Only the old z is handed over; the 5.0 that redo restores has to come from the stroke
    // itself, so the new z must be set before the push.
    stack->push(new ZValueCommand(stroke, 0.1));
    EXPECT_DOUBLE_EQ(stroke->zValue(), 5.0);
    expectUndoRedo(
        stack, [&] { return stroke->zValue(); }, 0.1, 5.0);
}

TEST_F(UndoTest, StrokeResizeRestoresPointsAndPenWidth)
{
    ShapePenItem *stroke = addStroke({{100, 100}, {150, 130}, {200, 200}});
    const QVector<QPointF> before = stroke->m_points;
    stroke->initializeResize();
    const double w0 = stroke->pathRect().width();
    // Widening by half the starting width gives a factor of 1.5, which the pen follows: 4 * 1.5 =
    // 6. The starting width is read before this call because the resize changes it.
    stroke->resizePen(w0 / 2, 0, 4);
    stroke->finalizeResize();
    const QVector<QPointF> after = stroke->m_points;
    EXPECT_EQ(stroke->m_pen.width(), 6); // 4 * 1.5
    // The test pushes nothing itself: finalizeResize puts the command on the stack.
    ASSERT_EQ(stack->count(), 1);
    stack->undo();
    EXPECT_EQ(stroke->m_points, before);
    EXPECT_EQ(stroke->m_pen.width(), 4);
    stack->redo();
    EXPECT_EQ(stroke->m_points, after);
    EXPECT_EQ(stroke->m_pen.width(), 6);
}

TEST_F(UndoTest, StrokeRotationByPointLists)
{
    ShapePenItem *stroke = addStroke({{100, 100}, {200, 100}});
    QVector<QPointF> before = stroke->m_points;
    stroke->rotateItem(90);
    QVector<QPointF> after = stroke->m_points;
    stack->push(new RotateCommand(stroke, before, after));
    EXPECT_EQ(stroke->m_points, after);
    expectUndoRedo(
        stack, [&] { return stroke->m_points; }, before, after);
}

TEST_F(UndoTest, FlipIsItsOwnInverse)
{
    ShapePenItem *stroke = addStroke({{100, 100}, {160, 120}, {200, 200}});
    const QVector<QPointF> before = stroke->m_points;
    stroke->flipItem(1);
    const QVector<QPointF> flipped = stroke->m_points;
    stack->push(new FlipCommand(stroke, 1));
    EXPECT_EQ(stroke->m_points, flipped);
    stack->undo();
    // The command is told only the flip direction, not the old points. Mirroring twice goes
    // through floating point arithmetic, hence a tolerance instead of an exact comparison.
    expectPointsNear(stroke->m_points, before, QPointF(), 1e-9);
}

TEST_F(UndoTest, DeletedGroupedStrokeReturnsToItsGroup)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {60, 40}});
    auto *group = new QGraphicsItemGroup();
    page->addItem(group);
    stroke->setShapeGroup(group);
    EXPECT_EQ(stroke->group(), group);
    EXPECT_FALSE(stroke->flags() & QGraphicsItem::ItemIsSelectable);
    // Unlike the commands for changes, a delete does its work on the first redo: the push itself
    // takes the stroke out of both its group and the scene.
    stack->push(new DeleteCommand(page, stroke));
    EXPECT_EQ(stroke->group(), nullptr);
    EXPECT_EQ(stroke->scene(), nullptr);
    stack->undo();
    EXPECT_EQ(stroke->group(), group);
    EXPECT_TRUE(stroke->isVisible());
    EXPECT_EQ(stroke->scene(), page);
}

// The same with the page's own group class, moved and scaled: the stroke
// leaves the group and comes back to the very place where it showed.
TEST_F(UndoTest, DeletedStrokeOfAMovedGroupComesBackWhereItShowed)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {60, 40}});
    ShapePenItem *other = addStroke({{100, 100}, {160, 140}});
    auto *group = new SelectionGroup(page);
    page->addGroupItem(group);
    group->setItems({stroke, other});
    group->addItems();
    ASSERT_EQ(stroke->parentItem(), group);
    group->setPos(100, 50);
    group->setTransformOriginPoint(50, 50);
    // Scaling works around the origin point (50, 50). A point at (10, 10) in the group's
    // coordinates goes to 50 + 1.5 * (10 - 50) = -10 on both axes, and with the group's position
    // added it shows at (90, 40).
    group->setScale(1.5);
    // Scene coordinates are compared because the stroke changes parents on the way, so its local
    // coordinates alone don't tell where it shows.
    const QPointF shown = stroke->mapToScene(stroke->m_points.first());

    stack->push(new DeleteCommand(page, stroke));
    EXPECT_EQ(stroke->parentItem(), nullptr);
    EXPECT_EQ(stroke->scene(), nullptr);
    stack->undo();
    EXPECT_EQ(stroke->parentItem(), group);
    EXPECT_EQ(stroke->scene(), page);
    const QPointF back = stroke->mapToScene(stroke->m_points.first());
    EXPECT_NEAR(back.x(), shown.x(), 1e-6);
    EXPECT_NEAR(back.y(), shown.y(), 1e-6);
    // A second round trip catches a group transform that is applied once too often, which a single
    // undo might not reveal.
    stack->redo();
    stack->undo();
    const QPointF again = stroke->mapToScene(stroke->m_points.first());
    EXPECT_NEAR(again.x(), shown.x(), 1e-6);
    EXPECT_NEAR(again.y(), shown.y(), 1e-6);
}

TEST_F(UndoTest, NullItemsLeaveThePageAlone)
{
    addStroke({{10, 10}, {60, 40}});
    const int before = page->items().size();
    stack->push(new AddCommand(nullptr, page));
    stack->push(new DeleteCommand(page, nullptr));
    stack->undo();
    stack->undo();
    EXPECT_EQ(page->items().size(), before);
}

TEST_F(UndoTest, CommandIds)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {60, 40}});
    QPointF p;
    QRectF r;
    QVector<QPointF> v;
    // The commands here are temporaries that are never pushed, so no redo runs. QUndoStack tries
    // to merge only commands with equal ids other than -1, so adds and z changes are never offered
    // for merging.
    EXPECT_EQ(MoveCommand(stroke, p, 0).id(), 1234);
    EXPECT_EQ(ResizeCommand(stroke, r).id(), 1235);
    EXPECT_EQ(RotateCommand(stroke, 1, 0).id(), 1236);
    EXPECT_EQ(FlipCommand(stroke, 0).id(), 1237);
    EXPECT_EQ(AddCommand(stroke, page).id(), -1);
    EXPECT_EQ(ZValueCommand(stroke, 0).id(), -1);
}

TEST_F(UndoTest, UndoAndRedoOfChangesAreRecorded)
{
    ASSERT_TRUE(window->m_actionRecorder->startRecording(recordPath));
    ShapePenItem *stroke = addStroke({{10, 10}, {60, 40}});
    QPointF d(3, 4);
    stack->push(new MoveCommand(stroke, d, 1.0)); // first redo reports too
    stack->undo();
    stack->redo();
    const double oldZ = stroke->zValue();
    stroke->setZValue(9);
    stack->push(new ZValueCommand(stroke, oldZ));
    stack->undo();
    stack->push(new AddCommand(addStroke({{100, 100}, {150, 150}}), page)); // adds are not reported
    const QString text = recorded();
    // Three moves are the push, the undo and the redo; two z changes are the push and the undo.
    // The space after the tag name keeps longer names from being counted.
    EXPECT_EQ(text.count("<MoveItem "), 3) << qPrintable(text);
    EXPECT_EQ(text.count("<zChanged "), 2) << qPrintable(text);
    EXPECT_TRUE(text.contains(QString("type=\"%1\"").arg(ItemType::Stroke)));
    EXPECT_TRUE(text.contains(QString("item=\"%1\"").arg(stroke->m_id)));
}

TEST_F(UndoTest, NothingIsRecordedWhileRecordingIsOff)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {60, 40}});
    QPointF d(3, 4);
    stack->push(new MoveCommand(stroke, d, 1.0));
    stack->undo();
    // This relies on the work folder holding no procedure.xml from an earlier test.
    EXPECT_FALSE(QFile::exists(recordPath));
}

TEST_F(UndoTest, CloneOfAnAddCommandCopiesTheStrokeWithANewId)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {60, 40}});
    AddCommand add(stroke, page);
    std::unique_ptr<AddCommand> clone(add.getClone(add, page));
    ASSERT_NE(clone, nullptr);
    auto *copy = static_cast<ShapePenItem *>(clone->item());
    EXPECT_NE(copy->m_id, stroke->m_id);
    EXPECT_EQ(copy->m_points, stroke->m_points);
    EXPECT_EQ(copy->m_page, page);
    // The clone owns its copy: it goes with the clone.
    EXPECT_EQ(add.getClone(AddCommand(nullptr, page), page), nullptr);
}

// A plain rectangle that carries an item kind.
class KindItem : public QGraphicsRectItem, public ShapeBaseItem
{
public:
    // The mode passed in decides which kind the commands see, so a rotation can be tested as a
    // line without a real line item.
    explicit KindItem(ShapeMode::Mode mode) : QGraphicsRectItem(0, 0, 40, 20), ShapeBaseItem(mode) {}
};

TEST_F(UndoTest, ScaleAndRotationOfOtherItems)
{
    auto *box = new QGraphicsRectItem(0, 0, 40, 20);
    page->addItem(box);
    box->setScale(2.5);
    stack->push(new ResizeCommand(box, 1.0));
    EXPECT_DOUBLE_EQ(box->scale(), 2.5);
    expectUndoRedo(
        stack, [&] { return box->scale(); }, 1.0, 2.5);

    box->setRotation(45);
    // The box was never at 10 degrees, so undo landing there shows that the old angle comes from
    // the argument and not from the item.
    stack->push(new RotateCommand(box, 45, 10));
    expectUndoRedo(
        stack, [&] { return box->rotation(); }, 10.0, 45.0);
}

TEST_F(UndoTest, LineRotationIsUndoneByTheNegatedAngle)
{
    auto *line = new KindItem(ShapeMode::Line);
    page->addItem(line);
    stack->push(new RotateCommand(line, 90, 30)); // the caller's old angle is ignored
    stack->undo();
    // The item itself was never turned, so it stands at 0 when the command is pushed. Undo turns
    // it by -90 from there; using the passed old angle would have given 30.
    EXPECT_DOUBLE_EQ(line->rotation(), -90);
}

} // namespace
