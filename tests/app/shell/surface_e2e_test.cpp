// End to end through a real page view: draw, then select all, copy, paste
// twice, group, rotate, align, flip; undo every step back to the drawing,
// redo them, and duplicate the page.
#include "viewfixture.h"

#include "items/selectiongroup.h"
#include "menus/actionmanager.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"

#include <QAction>
#include <QKeyEvent>
#include <QMap>
#include <QUndoStack>

namespace {

class Surface : public ViewFixture
{
protected:
    // Every content item at the top of the page (groups with their
    // members inside), by id, with where it stands on the page.
    QMap<int, QRectF> snapshot(PageScene *p) const
    {
        QMap<int, QRectF> result;
        for (QGraphicsItem *item : p->items()) {
            if (item->type() == ItemType::Group && item->isVisible())
                result.insert(static_cast<SelectionGroup *>(item)->groupId, item->sceneBoundingRect());
            else if (auto *base = dynamic_cast<ShapeBaseItem *>(item))
                result.insert(base->m_id, item->sceneBoundingRect());
        }
        return result;
    }
    static void expectSame(const QMap<int, QRectF> &a, const QMap<int, QRectF> &b)
    {
        EXPECT_EQ(a.keys(), b.keys());
        for (int id : a.keys()) {
            const QRectF x = a.value(id), y = b.value(id);
            EXPECT_NEAR(x.left(), y.left(), 1.0) << id;
            EXPECT_NEAR(x.top(), y.top(), 1.0) << id;
            EXPECT_NEAR(x.width(), y.width(), 1.0) << id;
            EXPECT_NEAR(x.height(), y.height(), 1.0) << id;
        }
    }
    void run(QAction *action)
    {
        window->m_actionManager->itemMenuAboutToShow();
        ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
    }
};

TEST_F(Surface, EditStepsUndoRedoAndPageCopy)
{
    window->options.autoGroup = false;
    window->setMode(ShapeMode::Pen);
    gesture({{100, 100}, {140, 130}, {180, 160}, {220, 150}});
    gesture({{100, 250}, {150, 260}, {200, 300}});
    window->setMode(ShapeMode::Rectangle);
    gesture({{300, 100}, {350, 150}, {420, 180}});
    window->setMode(ShapeMode::ArrowTo);
    gesture({{300, 300}, {400, 330}, {500, 360}});
    window->setMode(ShapeMode::Text);
    press({600, 100});
    release({600, 100});
    ShapeTextItem *box = page->textItemBeingEdited();
    ASSERT_NE(box, nullptr);
    for (QChar c : QStringLiteral("Hi")) {
        QKeyEvent key(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
        page->sendEvent(box, &key);
    }
    press({700, 500});
    release({700, 500});
    box->clearFocus();
    window->setPointerMode();

    const QMap<int, QRectF> drawn = snapshot(page);
    ASSERT_EQ(drawn.size(), 5);
    const int drawnSteps = page->undoStack()->index();
    ASSERT_EQ(drawnSteps, 5);

    // Select all, copy, paste twice: two sets of new items, 20 and 40 along.
    run(window->m_selectAllAction);
    EXPECT_EQ(page->selectedItems().size(), 5);
    run(window->m_copyAction);
    run(window->m_pasteAction);
    run(window->m_pasteAction);
    QMap<int, QRectF> pasted = snapshot(page);
    ASSERT_EQ(pasted.size(), 15);
    int offset20 = 0, offset40 = 0;
    for (const QRectF &r : drawn) {
        for (auto it = pasted.cbegin(); it != pasted.cend(); ++it) {
            if (drawn.contains(it.key()))
                continue;
            offset20 +=
                qAbs(it.value().left() - r.left() - 20) < 1 && qAbs(it.value().top() - r.top() - 20) < 1;
            offset40 +=
                qAbs(it.value().left() - r.left() - 40) < 1 && qAbs(it.value().top() - r.top() - 40) < 1;
        }
    }
    EXPECT_EQ(offset20, 5);
    EXPECT_EQ(offset40, 5);
    // The second paste is selected.
    EXPECT_EQ(page->selectedItems().size(), 5);

    // Flip the second paste (a selection with a group cannot flip), group
    // it, turn the group, align all.
    run(window->m_flipHorAction);
    run(window->m_groupAction);
    ASSERT_EQ(page->selectedItems().size(), 1);
    auto *group = dynamic_cast<SelectionGroup *>(page->selectedItems().first());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->childItems().size() >= 5, true);
    run(window->m_rotateRightAction);
    EXPECT_DOUBLE_EQ(group->rotation(), 90);
    run(window->m_selectAllAction);
    run(window->m_alignLeftAction);
    double left = 1e9;
    for (QGraphicsItem *item : page->selectedItems())
        if (dynamic_cast<ShapeBaseItem *>(item))
            left = qMin(left, item->sceneBoundingRect().left());
    EXPECT_TRUE(window->modified);

    // Every step undoes back to the drawing.
    const int edited = page->undoStack()->index();
    EXPECT_EQ(edited, drawnSteps + 6);
    const QMap<int, QRectF> done = snapshot(page);
    while (page->undoStack()->index() > drawnSteps)
        page->undoStack()->undo();
    expectSame(snapshot(page), drawn);
    while (page->undoStack()->canRedo())
        page->undoStack()->redo();
    EXPECT_EQ(page->undoStack()->index(), edited);
    expectSame(snapshot(page), done);

    // The page copy: the next page id, new ids, the same places.
    window->pageDuplicate();
    PageScene *copy = window->m_currentPage;
    ASSERT_NE(copy, page);
    EXPECT_EQ(copy->pageId(), page->pageId() + 1);
    const QMap<int, QRectF> copied = snapshot(copy);
    // A group's copy carries all its members, text boxes included.
    EXPECT_EQ(copied.size(), done.size());
    for (int id : copied.keys())
        EXPECT_FALSE(done.contains(id)) << id;
    // Items outside groups keep their places exactly.
    QList<QRectF> loose;
    for (QGraphicsItem *item : copy->items()) {
        auto *base = dynamic_cast<ShapeBaseItem *>(item);
        if (base && !base->m_inGroup)
            loose << item->sceneBoundingRect();
    }
    EXPECT_EQ(loose.size(), 10);
    for (const QRectF &r : loose) {
        bool matched = false;
        for (const QRectF &o : done)
            matched = matched
                || (qAbs(r.left() - o.left()) < 1 && qAbs(r.top() - o.top()) < 1
                    && qAbs(r.width() - o.width()) < 1 && qAbs(r.height() - o.height()) < 1);
        EXPECT_TRUE(matched) << r.left() << "," << r.top();
    }
    // And so do the members of the turned group.
    QList<QRectF> members, copiedMembers;
    for (QGraphicsItem *item : page->items())
        if (auto *base = dynamic_cast<ShapeBaseItem *>(item); base && base->m_inGroup)
            members << item->sceneBoundingRect();
    for (QGraphicsItem *item : copy->items())
        if (auto *base = dynamic_cast<ShapeBaseItem *>(item); base && base->m_inGroup)
            copiedMembers << item->sceneBoundingRect();
    ASSERT_EQ(copiedMembers.size(), members.size());
    for (const QRectF &r : copiedMembers) {
        bool matched = false;
        for (const QRectF &o : members)
            matched = matched
                || (qAbs(r.left() - o.left()) < 1 && qAbs(r.top() - o.top()) < 1
                    && qAbs(r.width() - o.width()) < 1 && qAbs(r.height() - o.height()) < 1);
        EXPECT_TRUE(matched) << r.left() << "," << r.top();
    }
}

} // namespace

namespace {

// A shape lands where it is drawn, anywhere on the page: the page keeps a
// placed shape on it by the shape's own rectangle.
TEST_F(Surface, ShapesLandWhereDrawnAcrossThePage)
{
    const QRectF pageArea = page->sceneRect();
    for (ShapeMode::Mode mode : {ShapeMode::Rectangle, ShapeMode::FilledEllipse}) {
        for (double across : {0.05, 0.45, 0.6, 0.85}) {
            SCOPED_TRACE(std::to_string(mode) + " at " + std::to_string(across));
            window->setMode(mode);
            const QPoint from = view->mapFromScene(pageArea.left() + across * pageArea.width(),
                                                   pageArea.top() + 0.3 * pageArea.height());
            const QPoint to = from + QPoint(60, 40);
            gesture({from, from + QPoint(30, 20), to});
            const QList<ShapeItem *> shapes = itemsOf<ShapeItem>(ItemType::Shape);
            ASSERT_FALSE(shapes.isEmpty());
            ShapeItem *drawn = shapes.first();
            for (ShapeItem *s : shapes)
                if (s->m_id > drawn->m_id)
                    drawn = s;
            const QPointF start = view->mapToScene(from);
            EXPECT_NEAR(drawn->pos().x(), start.x(), 1.0);
            EXPECT_NEAR(drawn->pos().y(), start.y(), 1.0);
        }
    }
}

} // namespace
