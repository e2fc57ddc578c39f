// The object edit actions on a real main window: paste offsets, cut and its
// record, z order, alignment, rotation and flips.
#include "viewfixture.h"

#include "items/selectiongroup.h"
#include "menus/actionmanager.h"
#include "scene/undocommands.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "shell/vlobjectactions.h"
#include "storage/actionrecorder.h"

#include <testenvironment.h>

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QUndoStack>

namespace {

// The helpers put items straight onto the fixture's page, and the tests then drive the window's
// own actions. Since the helpers read page at each call, a test that moves to another page must
// assign page as well.
class EditActions : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        window->setPointerMode();
    }
    // The top left corner of r is what pos() is later compared with: a shape made from {100, 100,
    // 60, 40} has its first pasted copy looked up at (120, 120).
    ShapeItem *addShape(QRectF r, double z)
    {
        auto *shape = new ShapeItem(ShapeMode::FilledRectangle, window->m_itemMenu);
        shape->m_page = page;
        shape->setBrush(QBrush(Qt::green));
        shape->setRect(r);
        shape->setCenterPoint();
        shape->setZValue(z);
        page->addItem(shape);
        return shape;
    }
    // The points go in one at a time and refresh() runs after the last one, before the item joins
    // the page.
    ShapePenItem *addStroke(const QVector<QPointF> &points, double z)
    {
        auto *s = new ShapePenItem(ShapeMode::Pen, window->m_itemMenu, page);
        s->setPen(QPen(Qt::black, 4));
        for (const QPointF &p : points)
            s->addPoint(p);
        s->refresh(nullptr, page, true);
        s->setZValue(z);
        page->addItem(s);
        return s;
    }
    // Clearing first makes the selection exactly the given items. Their order here carries no
    // promise, because QGraphicsScene returns selected items in no particular order.
    void select(const QList<QGraphicsItem *> &items)
    {
        page->clearSelection();
        for (QGraphicsItem *item : items)
            item->setSelected(true);
    }
    // trigger() does nothing on a disabled action, so the action is enabled by force: these tests
    // cover what a command does, not when it is offered. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    void run(QAction *action)
    {
        ASSERT_NE(action, nullptr);
        action->setEnabled(true);
        action->trigger();
    }
    // Returns every shape at the place, so a test can tell one copy from two lying exactly on top
    // of each other.
    QList<ShapeItem *> shapesAt(QPointF topLeft)
    {
        QList<ShapeItem *> result;
        for (ShapeItem *s : itemsOf<ShapeItem>(ItemType::Shape))
            if (s->pos() == topLeft)
                result << s;
        return result;
    }
};

// Each row ties a code to its action in both directions: the table must find the action by the
// code, and the action must carry the same code in data(). An empty shortcut means that the action
// must have none.
TEST_F(EditActions, TableShortcutsAndMenu)
{
    ActionManager *table = window->m_actionManager;
    const struct
    {
        int code;
        QAction *action;
        const char *text;
        const char *shortcut;
    } rows[] = {{19, window->m_cutAction, "Cut", "Ctrl+X"},
                {20, window->m_copyAction, "&Copy", "Ctrl+C"},
                {21, window->m_pasteAction, "Paste", "Ctrl+V"},
                {22, window->m_duplicateAction, "Duplicate", "Ctrl+D"},
                {23, window->m_selectAllAction, "Select All", "Ctrl+A"},
                {18, window->m_deleteAction, "&Delete", "Del"},
                {30, window->m_alignLeftAction, "Align Left", "Ctrl+L"},
                {34, window->m_alignCenterAction, "Align Center", "Ctrl+E"},
                {35, window->m_alignMiddleAction, "Align Middle", "Ctrl+M"},
                {36, window->m_bringToFrontAction, "Bring to Front", ""},
                {38, window->m_bringForwardAction, "Bring Forward", ""},
                {29, window->m_flipHorAction, "Flip Horizontal", ""}};
    for (const auto &r : rows) {
        EXPECT_EQ(table->action(r.code), r.action) << r.text;
        EXPECT_EQ(r.action->text(), r.text);
        EXPECT_EQ(r.action->shortcut().toString(), r.shortcut) << r.text;
        EXPECT_EQ(r.action->data().toInt(), r.code);
    }
    EXPECT_EQ(window->m_bringForwardAction->statusTip(), "Bring selected object(s) to front");
    EXPECT_FALSE(window->m_propertiesAction->isEnabled());
    QStringList entries;
    // A separator has an empty text, so it shows up as two bars in a row, as between "&Delete" and
    // "Order". The bar at the end of the expected string likewise stands for a last entry without
    // text.
    for (QAction *a : window->m_itemMenu->actions())
        entries << (a->menu() ? a->menu()->title() : a->text());
    EXPECT_EQ(entries.join('|'), "Cut|&Copy|Paste|Duplicate|Select All|&Delete||Order|Grouping|Orientation|");
}

// The upper shape is named first in the selection, yet the copies must stack as the originals do.
// The third shape is never copied; its z value of 9 is the height every pasted item has to exceed.
TEST_F(EditActions, PasteOffsetsAndStackingOrder)
{
    ShapeItem *low = addShape({100, 100, 60, 40}, 2);
    ShapeItem *high = addShape({120, 110, 60, 40}, 3);
    addShape({500, 500, 10, 10}, 9);
    select({high, low});
    run(window->m_copyAction);
    run(window->m_pasteAction);
    run(window->m_pasteAction);
    // The n-th paste lies 20 * n to the right and down from the original: the low shape at (100,
    // 100) has copies at (120, 120) and (140, 140).
    for (int n : {1, 2}) {
        const auto lows = shapesAt(QPointF(100 + 20 * n, 100 + 20 * n));
        const auto highs = shapesAt(QPointF(120 + 20 * n, 110 + 20 * n));
        ASSERT_EQ(lows.size(), 1) << n;
        ASSERT_EQ(highs.size(), 1) << n;
        EXPECT_LT(lows[0]->zValue(), highs[0]->zValue());
        EXPECT_GT(lows[0]->zValue(), 9);
        // Pasted items are new items, never the copy list's own.
        EXPECT_FALSE(window->m_copyList.contains(lows[0]));
        EXPECT_NE(lows[0]->m_id, low->m_id);
    }
    // Each paste is one undo step.
    page->undoStack()->undo();
    // Undoing the second paste removes its copy at (140, 140), while that of the first paste at
    // (120, 120) stays.
    EXPECT_TRUE(shapesAt(QPointF(140, 140)).isEmpty());
    EXPECT_EQ(shapesAt(QPointF(120, 120)).size(), 1);
}

TEST_F(EditActions, PasteCountFollowsPagesAndDuplicates)
{
    ShapeItem *shape = addShape({100, 100, 60, 40}, 1);
    select({shape});
    run(window->m_copyAction);
    window->addPageAfter(QString());
    PageScene *second = window->m_currentPage;
    // shapesAt() and select() must look at the new page from here on, as the paste goes to the
    // window's current page.
    page = second;
    run(window->m_pasteAction);
    EXPECT_EQ(shapesAt(QPointF(120, 120)).size(), 1);

    select({shapesAt(QPointF(120, 120)).first()});
    // The duplicate lies 20 beyond the shape at (120, 120). The paste that follows must land on
    // the same spot, which is why two shapes are expected at (140, 140).
    run(window->m_duplicateAction);
    EXPECT_EQ(shapesAt(QPointF(140, 140)).size(), 1);
    run(window->m_pasteAction);
    EXPECT_EQ(shapesAt(QPointF(140, 140)).size(), 2);
}

TEST_F(EditActions, ClipboardTextBecomesATextBox)
{
    QApplication::clipboard()->setText("From elsewhere");
    run(window->m_pasteAction);
    const auto boxes = itemsOf<ShapeTextItem>(ItemType::TextBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->toPlainText(), "From elsewhere");
    EXPECT_EQ(boxes[0]->pos(), QPointF(60, 60));
    EXPECT_EQ(page->undoStack()->count(), 1);
    // The clipboard belongs to the application and outlives this window, so the text is taken out
    // again and cannot end up in another test's paste.
    QApplication::clipboard()->clear();
}

TEST_F(EditActions, CutIsOneStepAndRecordsBothIds)
{
    const QString path = testenv::workFolder() + "/actions.proc";
    ASSERT_TRUE(window->m_actionRecorder->startRecording(path));
    ShapePenItem *a = addStroke({{10, 10}, {50, 50}}, 1);
    ShapePenItem *b = addStroke({{10, 100}, {50, 150}}, 2);
    auto *group = new SelectionGroup(page);
    group->setItems({a});
    page->addToUndoStack(new CreateGroup(group, page));
    // Counted after the group is made, so that the difference below belongs to the cut alone.
    const int before = page->undoStack()->count();
    select({group, b});
    run(window->m_cutAction);
    // Recording ends before the file is read back, so the text examined below is the finished
    // record.
    window->m_actionRecorder->stopRecording();
    EXPECT_EQ(page->undoStack()->count(), before + 1);
    // Both pointers are still used after the cut: it has to take the items off the scene without
    // deleting them, and undo brings the same object back.
    EXPECT_EQ(group->scene(), nullptr);
    EXPECT_EQ(b->scene(), nullptr);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // A group is recorded by its groupId, not by the ids of its members. Both orders are accepted
    // because the order of the selected items is not fixed.
    const QString ids1 = QString::number(group->groupId) + ", " + QString::number(b->m_id);
    const QString ids2 = QString::number(b->m_id) + ", " + QString::number(group->groupId);
    EXPECT_TRUE(text.contains("items=\"" + ids1 + "\"") || text.contains("items=\"" + ids2 + "\""))
        << text.toStdString();
    page->undoStack()->undo();
    EXPECT_EQ(b->scene(), page);
}

TEST_F(EditActions, AlignUsesTheSelectionsOwnExtremes)
{
    // Items beyond the old fixed start value 5000, on a page wide enough.
    window->setPageRect(QRectF(0, 0, 8000, 1000));
    ShapeItem *a = addShape({6000, 100, 50, 50}, 1);
    ShapeItem *b = addShape({6200, 300, 50, 80}, 2);
    // The group's member starts at x 10, far left of the two shapes. It must neither move nor
    // become the target, or the shapes would go to 10 instead of 6000.
    auto *group = new SelectionGroup(page);
    ShapeItem *member = addShape({10, 10, 20, 20}, 3);
    group->setItems({member});
    page->addToUndoStack(new CreateGroup(group, page));
    select({a, b, group});
    run(window->m_alignLeftAction);
    // Frames reach half a unit beyond the shapes' edges.
    EXPECT_NEAR(a->sceneBoundingRect().left(), 6000, 0.6);
    EXPECT_NEAR(b->sceneBoundingRect().left(), 6000, 0.6);
    EXPECT_NEAR(member->sceneBoundingRect().left(), 10, 0.6);
    EXPECT_TRUE(window->modified);

    // The right edges are 300 + 50 = 350 and 200 + 20 = 220, so both shapes must end at 350.
    ShapeItem *c = addShape({300, 500, 50, 50}, 4);
    ShapeItem *d = addShape({200, 600, 20, 50}, 5);
    select({c, d});
    run(window->m_alignRightAction);
    EXPECT_NEAR(c->sceneBoundingRect().right(), 350, 0.6);
    EXPECT_NEAR(d->sceneBoundingRect().right(), 350, 0.6);

    // Middle and Center share one target: halfway between the centres of
    // the leftmost and the rightmost item, whatever lies above or below.
    ShapeItem *e = addShape({0, 100, 40, 40}, 6); // centre (20, 120), leftmost
    ShapeItem *f = addShape({100, 300, 40, 40}, 7); // centre (120, 320), bottommost
    ShapeItem *g = addShape({200, 200, 40, 40}, 8); // centre (220, 220), rightmost
    select({e, f, g});
    run(window->m_alignMiddleAction);
    for (ShapeItem *s : {e, f, g}) {
        EXPECT_NEAR(s->sceneBoundingRect().center().y(), 170, 0.6);
        EXPECT_NEAR(s->sceneBoundingRect().center().x(), s == e ? 20 : s == f ? 120 : 220, 0.6);
    }
    // Middle is undone before Center runs, so that both commands start from the same positions.
    page->undoStack()->undo();
    EXPECT_NEAR(e->sceneBoundingRect().center().y(), 120, 0.6);
    EXPECT_NEAR(f->sceneBoundingRect().center().y(), 320, 0.6);
    run(window->m_alignCenterAction);
    for (ShapeItem *s : {e, f, g})
        EXPECT_NEAR(s->sceneBoundingRect().center().x(), 120, 0.6);
    page->undoStack()->undo();

    // One item alone is not aligned.
    select({e});
    const int steps = page->undoStack()->count();
    run(window->m_alignTopAction);
    EXPECT_EQ(page->undoStack()->count(), steps);
}

TEST_F(EditActions, ZOrder)
{
    ShapeItem *a = addShape({0, 0, 100, 100}, 1);
    ShapeItem *b = addShape({10, 10, 100, 100}, 2);
    ShapeItem *c = addShape({20, 20, 100, 100}, 3);
    select({a, b, c});
    // The lowest z value is 1, and the items are placed below it in steps of 0.1 from the topmost
    // down: c gets 0.9, b 0.8 and a 0.7. Their order among themselves is kept.
    run(window->m_sendToBackAction);
    EXPECT_DOUBLE_EQ(c->zValue(), 1 - 0.1);
    EXPECT_DOUBLE_EQ(b->zValue(), 1 - 0.2);
    EXPECT_DOUBLE_EQ(a->zValue(), 1 - 0.3);
    page->undoStack()->undo();
    EXPECT_EQ(a->zValue(), 1);

    // Bring Forward passes the colliding items, not the item's own handle.
    window->modified = false;
    select({a});
    a->showHandles(true);
    // Undo has restored the values 1, 2 and 3. Shape a overlaps both others, so it goes 0.1 above
    // the higher one, to 3.1.
    run(window->m_bringForwardAction);
    EXPECT_DOUBLE_EQ(a->zValue(), 3.1);
    EXPECT_TRUE(window->modified);
}

TEST_F(EditActions, RotateAndFlip)
{
    ShapeTextItem *box = page->addTextItem(QPointF(100, 100));
    box->setPlainText("Turn");
    // Makes the box a top-level item, so no parent's transform takes part in the turn.
    box->setParentItem(nullptr);
    page->addItem(box);
    box->setCenterPoint();
    ShapePenItem *stroke = addStroke({{300, 300}, {400, 300}}, 2);
    window->modified = false;
    select({box, stroke});
    // One command, two ways of turning: the text box changes its rotation(), whereas the stroke
    // keeps rotation 0 and has its points moved. The level line from (300, 300) to (400, 300)
    // becomes upright, so its ends then share one x.
    run(window->m_rotateRightAction);
    EXPECT_DOUBLE_EQ(box->rotation(), 90);
    EXPECT_EQ(stroke->rotation(), 0);
    EXPECT_NEAR(stroke->m_points.first().x(), stroke->m_points.last().x(), 1e-6);
    EXPECT_TRUE(window->modified);
    page->undoStack()->undo();
    EXPECT_DOUBLE_EQ(box->rotation(), 0);
    EXPECT_NEAR(stroke->m_points.first().y(), stroke->m_points.last().y(), 1e-6);

    ShapeItem *shape = addShape({500, 100, 40, 20}, 3);
    window->modified = false;
    select({shape});
    const QRectF before = shape->sceneBoundingRect();
    // The flip has to leave the shape's bounds where they were, so the modified flag, cleared just
    // above, is the sign that the command did something.
    run(window->m_flipHorAction);
    EXPECT_TRUE(window->modified);
    EXPECT_EQ(shape->sceneBoundingRect(), before);
}

} // namespace
