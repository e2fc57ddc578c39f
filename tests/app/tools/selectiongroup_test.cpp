// Groups: grouping and ungrouping through the group commands keep every
// member where it shows, undo gives the same group back, a merged inner
// group comes back whole, and the corner and rotate markers scale and turn
// the group with one undo command each.
#include "viewfixture.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/vlobjecthandle.h"
#include "scene/undocommands.h"
#include "storage/actionrecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cmath>

namespace {

// Draws a rectangle, a line and a stroke through the view and groups them the way the program
// does. The three pointers are null until drawThree() has run, and they only borrow items that the
// page holds.
class Groups : public ViewFixture
{
protected:
    ShapeItem *rect = nullptr;
    ShapeItem *line = nullptr;
    ShapePenItem *stroke = nullptr;

    void drawThree()
    {
        window->setMode(ShapeMode::Rectangle);
        gesture({{100, 100}, {150, 130}, {200, 160}});
        window->setMode(ShapeMode::Line);
        gesture({{250, 100}, {300, 130}, {350, 180}});
        window->setMode(ShapeMode::Pen);
        gesture({{100, 250}, {150, 260}, {200, 280}, {260, 300}});
        // Both shapes have the same item type, so the mode tells them apart. Whatever isn't a
        // rectangle is taken for the line.
        for (ShapeItem *s : itemsOf<ShapeItem>(ItemType::Shape))
            (s->m_mode == ShapeMode::Rectangle ? rect : line) = s;
        // value(0) gives null for an empty list where first() would be invalid, so a missing
        // stroke is caught by the next check.
        stroke = itemsOf<ShapePenItem>(ItemType::Stroke).value(0);
        ASSERT_TRUE(rect && line && stroke);
        // In pointer mode the gestures that follow select and drag. In pen mode they would draw
        // another stroke.
        window->setMode(ShapeMode::Pointer);
    }

    // The members go in first, then the command that records the grouping, then the entry in the
    // page's groups. The order of the given list matters to callers, as the recorder writes the
    // ids in that order.
    SelectionGroup *group(const QList<QGraphicsItem *> &members)
    {
        auto *g = new SelectionGroup(page);
        g->setItems(members);
        page->addToUndoStack(new CreateGroup(g, page));
        page->addGroupItem(g);
        return g;
    }

    // The corners in scene coordinates, clockwise from the item's own top left. They include every
    // parent's turn and scale, so they can be compared before and after the parent changes.
    static QVector<QPointF> sceneCorners(ShapeItem *shape)
    {
        const QRectF r = shape->getItemRect(shape->m_mode);
        return {shape->mapToScene(r.topLeft()), shape->mapToScene(r.topRight()),
                shape->mapToScene(r.bottomRight()), shape->mapToScene(r.bottomLeft())};
    }
    static QVector<QPointF> scenePoints(ShapePenItem *s)
    {
        QVector<QPointF> points;
        for (const QPointF &p : s->m_points)
            points.append(s->mapToScene(p));
        return points;
    }
    static void expectSame(const QVector<QPointF> &a, const QVector<QPointF> &b, double tolerance = 0.01)
    {
        // Stops before the loop if the sizes differ, because at() with an index past the end of b
        // would be invalid.
        ASSERT_EQ(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a.at(i).x(), b.at(i).x(), tolerance) << i;
            EXPECT_NEAR(a.at(i).y(), b.at(i).y(), tolerance) << i;
        }
    }
};

TEST_F(Groups, UngroupKeepsWhereEveryMemberShowsAndUndoRegroups)
{
    drawThree();
    SelectionGroup *g = group({rect, line, stroke});
    // Kept for the undo below, which must bring the group back under the number it had.
    const int id = g->groupId;
    EXPECT_EQ(rect->parentItem(), g);
    // A member can't be selected by itself while it is in a group. The flag comes back when the
    // group is dissolved.
    EXPECT_FALSE(rect->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_TRUE(g->isSelected());

    // Turn and scale the group, then dissolve it.
    g->setRotation(30);
    g->setScale(1.5);
    // Taken after the turn and the scale, since these are the places the members must keep when
    // the group goes away.
    const QVector<QPointF> rectBefore = sceneCorners(rect);
    const QVector<QPointF> strokeBefore = scenePoints(stroke);
    const QPointF lineStart = line->mapToScene(line->line().p1());
    const QPointF lineEnd = line->mapToScene(line->line().p2());
    const int penBefore = stroke->m_pen.width();

    page->addToUndoStack(new RemoveGroup(g, page));
    EXPECT_EQ(rect->parentItem(), nullptr);
    EXPECT_FALSE(rect->m_inGroup);
    EXPECT_TRUE(rect->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_FALSE(rect->isSelected());
    // A rectangle can hold a turn in its own rotation, so the group's 30 degrees go there and no
    // transform matrix stays behind.
    EXPECT_TRUE(rect->transform().isIdentity());
    EXPECT_NEAR(rect->rotation(), 30, 1e-9);
    expectSame(sceneCorners(rect), rectBefore);
    // A stroke takes the group's turn and scale into its points. With position zero and no
    // transform, its points are scene coordinates and can be compared directly.
    EXPECT_EQ(stroke->pos(), QPointF(0, 0));
    EXPECT_TRUE(stroke->transform().isIdentity());
    expectSame(stroke->m_points, strokeBefore);
    // The pen grows with the group's scale and the fraction is cut off: a width of 5 would become
    // 7, not 7.5.
    EXPECT_EQ(stroke->m_pen.width(), int(penBefore * 1.5));
    // The line takes the turn into its end points, so it has no rotation of its own afterwards.
    EXPECT_EQ(line->rotation(), 0);
    EXPECT_NEAR(line->getStartPoint().x(), lineStart.x(), 0.01);
    EXPECT_NEAR(line->getEndPoint().y(), lineEnd.y(), 0.01);
    // The group leaves the page but must stay alive, because undo puts this very object back.
    EXPECT_EQ(g->scene(), nullptr);

    page->undoStack()->undo();
    EXPECT_EQ(g->groupId, id);
    EXPECT_EQ(rect->parentItem(), g);
    EXPECT_EQ(stroke->parentItem(), g);
    EXPECT_EQ(line->parentItem(), g);
    EXPECT_EQ(g->scene(), page);
    // Undo also has to enter the group in the page's lookup by id again.
    EXPECT_EQ(page->findGroupItem(id), g);
}

TEST_F(Groups, UndoOfMergingGivesTheInnerGroupBackWhole)
{
    drawThree();
    SelectionGroup *inner = group({rect, line});
    const int innerId = inner->groupId;
    SelectionGroup *outer = group({inner, stroke});
    // The inner group's members moved into the new group; it stays, empty.
    EXPECT_EQ(rect->parentItem(), outer);
    EXPECT_EQ(line->parentItem(), outer);
    EXPECT_EQ(stroke->parentItem(), outer);
    EXPECT_TRUE(inner->childBoundingRect().isNull());

    page->undoStack()->undo();
    EXPECT_EQ(rect->parentItem(), inner);
    EXPECT_EQ(line->parentItem(), inner);
    // Both the Qt parent and the item's own group pointer must go back to the inner group.
    EXPECT_EQ(rect->m_group, inner);
    EXPECT_EQ(stroke->parentItem(), nullptr);
    EXPECT_EQ(inner->groupId, innerId);
    EXPECT_FALSE(rect->flags() & QGraphicsItem::ItemIsSelectable);

    // A second round shows that undo left the command in a state from which it can be redone and
    // undone again.
    page->undoStack()->redo();
    EXPECT_EQ(rect->parentItem(), outer);
    page->undoStack()->undo();
    EXPECT_EQ(line->parentItem(), inner);
}

TEST_F(Groups, RecorderGetsMemberIdsAndTheGroupId)
{
    drawThree();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("procedure.xml"));
    // Recording starts before the grouping, so that both the grouping and the ungrouping are
    // written.
    ASSERT_TRUE(window->m_actionRecorder->startRecording(path));
    // The stroke is named first although it was drawn last. The ids must appear in the order given
    // here and not in drawing order.
    SelectionGroup *g = group({stroke, rect});
    page->addToUndoStack(new RemoveGroup(g, page));
    // Recording is ended before the file is opened for reading.
    window->m_actionRecorder->stopRecording();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("%1, %2").arg(stroke->m_id).arg(rect->m_id))) << qPrintable(xml);
    // Dissolving a group is written with the group's own id in the items attribute.
    EXPECT_TRUE(xml.contains(QStringLiteral("items=\"%1\"").arg(g->groupId))) << qPrintable(xml);
}

TEST_F(Groups, CornerMarkerScalesAndRotateMarkerTurnsEachOneUndoStep)
{
    drawThree();
    SelectionGroup *g = group({rect, stroke});
    g->setSelected(true);
    const int before = page->undoStack()->count();

    // A drag straight away from the far point of marker 2 (which is (0, 0)).
    VLGroupMarker *corner = g->marker(2);
    // The marker's position is its top left, so half its size is added to press on its centre.
    const QPointF c = g->mapToScene(corner->pos() + QPointF(g->getMarkerSize() / 2, g->getMarkerSize() / 2));
    const double w = g->QGraphicsItemGroup::boundingRect().width();
    // A unit vector from (0, 0) through the marker. A drag along it changes the distance to the
    // far point by exactly the length of the drag.
    const QPointF direction = c / std::hypot(c.x(), c.y());
    const QPoint from = view->mapFromScene(c);
    // A drag of a tenth of the width has to scale by 1 + 1/10. With a width of 200 that is a drag
    // of 20. The ends are rounded to whole view pixels, which is why 0.02 is allowed.
    const QPoint to = view->mapFromScene(c + direction * (w / 10));
    gesture({from, to});
    EXPECT_NEAR(g->scale(), 1.1, 0.02);
    ASSERT_EQ(page->undoStack()->count(), before + 1);
    page->undoStack()->undo();
    EXPECT_EQ(g->scale(), 1.0);

    // Cleared so that the check below proves the turn itself marks the document as modified.
    window->modified = false;
    g->setSelected(true);
    // The transform origin stays in place under a turn or scale, so this is the scene point the
    // group turns about.
    const QPointF centre = g->pos() + g->transformOriginPoint();
    VLGroupRotateMarker *rotator = g->rotator();
    const QPoint r = view->mapFromScene(
        g->mapToScene(rotator->pos() + QPointF(g->getMarkerSize() / 2, g->getMarkerSize() / 2)));
    // The drag ends level with the centre and 200 to its right, which stands for a quarter turn
    // clockwise. An error of one unit there is about 0.29 degrees, within the allowed 0.5.
    gesture({r, r + QPoint(10, 5), view->mapFromScene(centre + QPointF(200, 0))});
    EXPECT_NEAR(g->rotation(), 90, 0.5);
    EXPECT_TRUE(window->modified);
    page->undoStack()->undo();
    EXPECT_EQ(g->rotation(), 0);
}

// A rubber band over a group selects the group; its members stay
// unselected and their own handles stay hidden, so that no invisible marker
// of a member takes the next press.
TEST_F(Groups, RubberBandOverAGroupLeavesTheMembersHandlesHidden)
{
    drawThree();
    // Selecting the stroke and the rectangle once gives them handles.
    stroke->setSelected(true);
    rect->setSelected(true);
    // Takes the selection away but leaves the handles in existence, which is the state the test
    // needs.
    page->clearSelection();
    ASSERT_NE(stroke->handle(), nullptr);
    ASSERT_NE(rect->handle(), nullptr);
    SelectionGroup *g = group({rect, stroke});
    ASSERT_EQ(stroke->parentItem(), g);
    // A new group is selected from the start. Clearing that makes the band the only thing that can
    // select it.
    page->clearSelection();

    // A band from an empty spot across the whole group.
    gesture({{60, 60}, {300, 200}, {400, 400}});
    EXPECT_TRUE(g->isSelected());
    EXPECT_FALSE(stroke->isSelected());
    EXPECT_FALSE(rect->isSelected());
    EXPECT_FALSE(stroke->handle()->isVisible());
    EXPECT_FALSE(rect->handle()->isVisible());
}

TEST_F(Groups, DraggingALoneGroupIsOneMoveCommand)
{
    drawThree();
    SelectionGroup *g = group({rect, line});
    const int before = page->undoStack()->count();
    // The press at (150, 130) lands on the rectangle, so the group is dragged by one of its
    // members.
    const QPointF start = g->pos();
    // A click moves nothing and records nothing.
    press({150, 130});
    release({150, 130});
    EXPECT_EQ(page->undoStack()->count(), before);
    gesture({{150, 130}, {170, 140}, {200, 170}});
    EXPECT_NE(g->pos(), start);
    // The drag has two moves, but the command is recorded for the whole gesture.
    ASSERT_EQ(page->undoStack()->count(), before + 1);
    page->undoStack()->undo();
    EXPECT_EQ(g->pos(), start);
}

TEST_F(Groups, CopyTakesShapesStrokesAndTextBoxes)
{
    drawThree();
    ShapeTextItem *box = page->addTextItem(QPointF(400, 300));
    page->addItem(box);
    box->setPlainText(QStringLiteral("in the group"));
    SelectionGroup *g = group({rect, stroke, box});
    g->setPos(10, 20);
    // The copy lives on the stack and is not added to the page. It owns its member copies as
    // children and takes them along at the end of the test.
    SelectionGroup copy(g, page);
    EXPECT_NE(copy.groupId, g->groupId);
    ASSERT_EQ(copy.memberList().size(), 3);
    EXPECT_EQ(copy.pos(), QPointF(10, 20));
    QList<int> types;
    for (QGraphicsItem *member : copy.memberList()) {
        EXPECT_EQ(member->parentItem(), &copy);
        auto *base = dynamic_cast<ShapeBaseItem *>(member);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->m_page, page);
        EXPECT_EQ(base->getGroupId(), copy.groupId);
        types.append(member->type());
    }
    // Makes sure the loop below really meets a text box; without one its checks would be skipped
    // unseen.
    ASSERT_TRUE(types.contains(ItemType::TextBox));
    for (QGraphicsItem *member : copy.memberList()) {
        if (member->type() == ItemType::TextBox) {
            EXPECT_NE(member, box);
            EXPECT_EQ(static_cast<ShapeTextItem *>(member)->toPlainText(), QStringLiteral("in the group"));
        }
    }
}

TEST_F(Groups, CornerPressesCountWithin18UnitsAndTheGroupStaysOnThePage)
{
    drawThree();
    SelectionGroup *g = group({rect, stroke});
    g->setSelected(true);
    const double half = g->getMarkerSize() / 2;
    const QPointF corner = g->mapToScene(g->marker(2)->pos() + QPointF(half, half));
    // Sends the event straight to the group. The point tested lies outside the marker, so the test
    // must not depend on which item the view would find there. A move names no changed button, and
    // buttons holds those still pressed.
    auto send = [&](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setScreenPos(pos.toPoint());
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(buttons);
        page->sendEvent(g, &event);
    };
    // 17 units beside the marker's centre, outside the marker itself.
    const QPointF near = corner + QPointF(17, 0);
    const int before = page->undoStack()->count();
    send(QEvent::GraphicsSceneMousePress, near, Qt::LeftButton);
    send(QEvent::GraphicsSceneMouseMove, near + QPointF(20, 20), Qt::LeftButton);
    send(QEvent::GraphicsSceneMouseRelease, near + QPointF(20, 20), Qt::NoButton);
    EXPECT_GT(g->scale(), 1.0);
    EXPECT_EQ(page->undoStack()->count(), before + 1);
    // The release must end the resizing, or later moves would go on scaling the group.
    EXPECT_FALSE(g->isResizing());

    // Far beyond the right edge: the position stops at left + width of the
    // allowed area.
    const QRectF P = page->sceneRect();
    const QRectF C = g->childBoundingRect();
    g->setPos(100000, 0);
    // The centre of the members may go a quarter of their width past the right edge. On a page
    // from 0 to 1000, members 200 wide starting at 0 stop at -100 + 1000 + 50 = 950.
    EXPECT_DOUBLE_EQ(g->pos().x(), P.x() - C.x() - C.width() / 2 + P.x() + P.width() + C.width() / 4);
    // On the left the centre stops at the edge itself; in the same example that is -100.
    g->setPos(-100000, 0);
    EXPECT_DOUBLE_EQ(g->pos().x(), P.x() - C.x() - C.width() / 2);
}

TEST(SelectionGroupTest, MarkerSizesFollowThePrimaryScreen)
{
    FakeScreenFacts screen;
    // The fake is in force until the guard goes. It is declared after the screen, so it is removed
    // before the screen is destroyed.
    seams::ScopedInstall<ScreenFacts> guard(&screen);
    for (const auto &row : {std::array<int, 3>{1024, 11, 56}, std::array<int, 3>{1920, 21, 106}}) {
        screen.geometry = QRect(0, 0, row[0], 800);
        // Page and group are made anew in each round, after the width was set, so that the sizes
        // come from the current screen.
        PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
        SelectionGroup group(&page);
        EXPECT_EQ(group.getMarkerSize(), row[1]);
        EXPECT_EQ(group.getRotateOffset(), row[2]);
    }
}

} // namespace
