/*
 * Carries out and takes back page edits for Qt's undo stack: adding, deleting, moving, resizing,
 * turning, flipping, restacking and grouping items. Adding, deleting and grouping do their work on
 * the first redo too, except for a text box that is already on the page. Moves, resizes, turns and
 * flips are pushed once the item has its new state, so their first redo only reports. Commands
 * that change an item in place send both directions through one apply(), then notify the window
 * that owns the page. Taking items off and putting them back goes through takeOff() and putBack(),
 * which keep group membership and visibility in step.
 */
#include "undocommands.h"

#include <limits>

#include "base/helpers.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "scene/pagescene.h"
#include "items/webviewitem.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

namespace {

// Null for a null item, for an item on no scene and for a scene that is not a PageScene, so
// notifications about an item that is off its page are silently dropped.
PageWindow *windowOf(QGraphicsItem *item)
{
    if (!item)
        return nullptr;
    auto *page = qobject_cast<PageScene *>(item->scene());
    return page ? page->vellumo() : nullptr;
}

// The static_cast rests on type() alone: no class other than ShapePenItem may report
// ItemType::Stroke.
ShapePenItem *asStroke(QGraphicsItem *item)
{
    return item && item->type() == ItemType::Stroke ? static_cast<ShapePenItem *>(item) : nullptr;
}

// Decided by class, not by type(), so it serves different item kinds; a null item gives null.
ShapeBaseItem *asBase(QGraphicsItem *item)
{
    return dynamic_cast<ShapeBaseItem *>(item);
}

// A page passed in wins over the item's own scene, which is needed once the item is gone or has
// left its scene.
void repaintWholePage(QGraphicsItem *item, QGraphicsScene *page = nullptr)
{
    QGraphicsScene *scene = page ? page : (item ? item->scene() : nullptr);
    if (scene)
        scene->update();
}

// Repaints only where the item is: adding or removing one stroke must not
// repaint a page of thousands.
void repaintItemArea(QGraphicsScene *page, const QRectF &area)
{
    if (page)
        page->update(area);
}

// Puts an item back on its page: a grouped stroke rejoins its group.
void putBack(QGraphicsItem *item, QGraphicsScene *page)
{
    ShapePenItem *stroke = asStroke(item);
    // Joining the group also brings the stroke onto the group's scene, so addItem() is left out
    // here. It is also skipped for an item already on the page, because Qt warns when an item is
    // added twice.
    if (stroke && stroke->m_inGroup)
        item->setGroup(stroke->m_group);
    else if (page && item->scene() != page)
        page->addItem(item);
    // takeOff() hides the item explicitly, and Qt keeps that state when the item joins a scene
    // again; without this line it would come back invisible.
    item->setVisible(true);
}

// Counterpart of putBack(). Callers must read sceneBoundingRect() before calling this, since
// leaving the group or the page can change what it returns.
void takeOff(QGraphicsItem *item)
{
    ShapePenItem *stroke = asStroke(item);
    // QGraphicsItem::setGroup(nullptr) does not know the page's own group
    // class and would leave the stroke to lose the group's move, scale and
    // turn: leave the group through the group itself.
    if (stroke && stroke->m_inGroup && stroke->m_group && item->parentItem() == stroke->m_group)
        stroke->m_group->removeFromGroup(item);
    takeFromScene(item);
    item->setVisible(false);
}

} // namespace

void notifyItemChanged(int actionCode, QGraphicsItem *item)
{
    if (PageWindow *window = windowOf(item))
        window->itemChanged(actionCode, item);
}

void resendTextItem(QGraphicsItem *item)
{
    // Only text boxes on a page whose window is currently sharing are sent; anything else returns
    // without effect.
    if (!item || item->type() != ItemType::TextBox)
        return;
    PageWindow *window = windowOf(item);
    if (!window || !window->isSharing())
        return;
    window->itemFinished(item, true);
}

// --- AddCommand --------------------------------------------------------------

AddCommand::AddCommand(QGraphicsItem *item, QGraphicsScene *page, QUndoCommand *parent)
    : QUndoCommand(parent), m_item(item), m_hold(ItemHold::hold(item)), m_page(page)
{
}

void AddCommand::redo()
{
    const bool first = !m_firstRedo;
    if (first) {
        // Set before the early return for text boxes, so that a redo following an undo takes the
        // normal path and really puts the box back.
        m_firstRedo = true;
        if (m_item && m_item->type() == ItemType::TextBox) {
            // A new text box is already on the page.
            resendTextItem(m_item);
            return;
        }
    }
    // A retired item is not put back. The hold is read only after m_item is known to be set.
    if (!m_item || m_hold->isRetired())
        return;
    putBack(m_item, m_page);
    if (!m_page)
        return;
    // The rectangle is read after putBack(), when a grouped stroke has its group's transform again
    // and the bounds match where it is painted.
    m_page->update(m_item->sceneBoundingRect());
}

void AddCommand::undo()
{
    // Without an item there are no bounds to narrow the repaint to, so the whole page is updated.
    if (!m_item) {
        repaintWholePage(nullptr, m_page);
        return;
    }
    // Taken while the item is still in place: this is the area where its old picture has to be
    // erased.
    const QRectF area = m_item->sceneBoundingRect();
    takeOff(m_item);
    repaintItemArea(m_page, area);
}

// Copies the item of other, not of this command, and wraps the copy in a new command for the given
// page. The caller owns the result, and nothing has been redone on it yet. Item kinds other than
// stroke, shape and text box give null, so the result must be checked.
AddCommand *AddCommand::getClone(const AddCommand &other, QGraphicsScene *page) const
{
    if (ShapePenItem *stroke = asStroke(other.m_item)) {
        auto *copy = new ShapePenItem(*stroke, qobject_cast<PageScene *>(page));
        return new AddCommand(copy, page);
    }
    auto *target = qobject_cast<PageScene *>(page);
    if (other.m_item && other.m_item->type() == ItemType::Shape) {
        auto *copy = new ShapeItem(static_cast<ShapeItem *>(other.m_item));
        copy->m_page = target;
        if (target)
            copy->setScene(target);
        return new AddCommand(copy, page);
    }
    if (other.m_item && other.m_item->type() == ItemType::TextBox) {
        auto *copy = new ShapeTextItem(*static_cast<ShapeTextItem *>(other.m_item), target);
        return new AddCommand(copy, page);
    }
    return nullptr;
}

// --- DeleteCommand -----------------------------------------------------------

DeleteCommand::DeleteCommand(QGraphicsScene *page, QGraphicsItem *item)
    : m_item(item), m_hold(ItemHold::hold(item)), m_page(page)
{
}

// The first redo already removes the item, so pushing the command is what deletes it. The item
// stays allocated through m_hold, ready for undo().
void DeleteCommand::redo()
{
    if (!m_item) {
        repaintWholePage(nullptr, m_page);
        return;
    }
    const QRectF area = m_item->sceneBoundingRect();
    takeOff(m_item);
    repaintItemArea(m_page, area);
}

void DeleteCommand::undo()
{
    if (!m_item) {
        repaintWholePage(nullptr, m_page);
        return;
    }
    // Same rule as in AddCommand::redo(): a retired item stays off the page.
    if (m_hold->isRetired())
        return;
    putBack(m_item, m_page);
    repaintItemArea(m_page, m_item->sceneBoundingRect());
}

// --- MoveCommand -------------------------------------------------------------

MoveCommand::MoveCommand(QGraphicsItem *item, QPointF &point, double oldRotation)
    : m_item(item), m_newRotation(item ? item->rotation() : 0), m_oldRotation(oldRotation)
{
    // A stroke moves by an offset, so undo is the opposite offset: a move by (5, -3) is undone by
    // (-5, 3). Other items store absolute positions: the current one for redo, and the one passed
    // in for undo. The command must therefore be built after the drag.
    if (asStroke(item)) {
        m_redoPoint = point;
        m_undoPoint = -point;
    } else {
        m_redoPoint = item ? item->pos() : QPointF();
        m_undoPoint = point;
    }
}

void MoveCommand::apply(QPointF point, double rotation)
{
    if (!m_item)
        return;
    QGraphicsScene *page = m_item->scene();
    if (ShapePenItem *stroke = asStroke(m_item)) {
        // The offset is relative, so applying it twice would move the stroke twice; the skipped
        // first redo prevents that. Rotation is not used for strokes.
        stroke->moveStrokes(point);
    } else if (m_item->type() == ItemType::Group) {
        m_item->setPos(point);
        m_item->setRotation(rotation);
    } else {
        m_item->setPos(point);
        m_item->setRotation(rotation);
        if (ShapeBaseItem *base = asBase(m_item)) {
            base->setHandleRotation(rotation);
            // The item is selected anew only if it was selected already, so undo and redo do not
            // change what the user has selected.
            if (m_item->isSelected())
                base->selectItem(true);
        }
    }
    repaintWholePage(nullptr, page);
}

void MoveCommand::redo()
{
    // The drag has already moved the item. The flag is never reset, so later redos do apply the
    // move.
    if (!m_firstRedo)
        m_firstRedo = true;
    else
        apply(m_redoPoint, m_newRotation);
    notifyItemChanged(ActionCode::MoveItem, m_item);
}

void MoveCommand::undo()
{
    apply(m_undoPoint, m_oldRotation);
    notifyItemChanged(ActionCode::MoveItem, m_item);
}

// --- ResizeCommand -----------------------------------------------------------

ResizeCommand::ResizeCommand(QGraphicsItem *item, QPointF &oldPoint, QPointF &newPoint, int markerIndex)
    : m_item(item), m_newPoint(newPoint), m_oldPoint(oldPoint), m_markerIndex(markerIndex)
{
}

ResizeCommand::ResizeCommand(QGraphicsItem *item, QRectF &oldRect) : m_item(item), m_oldRect(oldRect)
{
    // The new rectangle is read from the item, so the resize must be finished before the command
    // is built. A web item gives its position with its bounding size, other items their m_rect; an
    // item that is neither leaves the new rectangle empty.
    if (item && item->type() == ItemType::Web)
        m_newRect = QRectF(item->pos(), item->boundingRect().size());
    else if (ShapeBaseItem *base = asBase(item))
        m_newRect = base->m_rect;
}

// The current scale becomes the redo value; only the old one has to be passed in.
ResizeCommand::ResizeCommand(QGraphicsItem *item, double oldScale)
    : m_item(item), m_newValue(item ? item->scale() : 1.0), m_oldValue(oldScale)
{
}

ResizeCommand::ResizeCommand(QGraphicsItem *item, QVector<QPointF> &oldPoints, QVector<QPointF> &newPoints,
                             double oldPenWidth)
    : m_item(item), m_oldValue(oldPenWidth), m_oldPoints(oldPoints), m_newPoints(newPoints)
{
    // The pen already has its new width here; the old width comes from the caller because the
    // stroke no longer has it.
    if (ShapePenItem *stroke = asStroke(item))
        m_newValue = stroke->m_pen.width();
}

void ResizeCommand::setTextGeometry(const QPointF &oldPos, double oldWidth)
{
    auto *box = dynamic_cast<ShapeTextItem *>(m_item);
    // When this returns early both rectangles stay empty, and apply() then changes only the scale
    // of a text box.
    if (!box || oldWidth <= 0)
        return;
    // Text boxes keep their position and width in the rectangles, which only
    // rectangle kinds use otherwise.
    m_oldRect = QRectF(oldPos, QSizeF(oldWidth, 1));
    // Call this after the drag, as the new geometry is read from the box. The height of 1 is a
    // filler, since apply() uses only the corner and the width: a box that was at (10, 20) and 200
    // wide is stored as (10, 20, 200 x 1), and undo restores exactly those three numbers.
    m_newRect = QRectF(box->pos(), QSizeF(box->boundingRect().width(), 1));
}

// The item's type decides which arguments count: strokes use the points and the value as pen
// width, lines the point, rectangles and web items the rectangle, text boxes the rectangle and the
// scale, images and groups the scale. The rest are passed along unused.
void ResizeCommand::apply(const QRectF &rect, const QPointF &point, double value, QVector<QPointF> &points)
{
    if (!m_item)
        return;
    switch (m_item->type()) {
    case ItemType::Stroke: {
        ShapePenItem *stroke = asStroke(m_item);
        stroke->m_pen.setWidth(int(value));
        stroke->setPen(stroke->m_pen);
        stroke->moveTo(points);
        break;
    }
    case ItemType::Shape: {
        auto *shape = dynamic_cast<ShapeItem *>(m_item);
        if (!shape)
            break;
        if (shape->isLineType()) {
            // NaN stands for the end that was not dragged. With marker 1 and an old point of (40,
            // 40), undo passes this value for the start and (40, 40) for the end.
            const QPointF unchanged(std::numeric_limits<double>::quiet_NaN(), 0);
            if (m_markerIndex == 0)
                shape->setLinePoints(point, unchanged);
            else
                shape->setLinePoints(unchanged, point);
        } else if (shape->isRectType()) {
            shape->setRect(rect);
            shape->resetCenterPoint();
        } else if (shape->m_mode == ShapeMode::Image) {
            shape->setScale(value);
            shape->resetCenterPoint();
        }
        break;
    }
    case ItemType::TextBox: {
        auto *box = dynamic_cast<ShapeTextItem *>(m_item);
        // An empty rectangle means setTextGeometry() stored nothing, so the box was only scaled
        // and keeps its width and position.
        if (box && rect.width() > 0) {
            box->setTextWidth(rect.width());
            box->setPos(rect.topLeft());
        }
        m_item->setScale(value);
        if (box)
            box->setCenterPoint();
        break;
    }
    case ItemType::Group:
        m_item->setScale(value);
        if (auto *group = dynamic_cast<SelectionGroup *>(m_item))
            group->updateSize(false);
        break;
    case ItemType::Web:
        if (auto *web = dynamic_cast<WebViewItem *>(m_item))
            web->updateSize(rect);
        break;
    default:
        m_item->setScale(value);
        break;
    }
}

void ResizeCommand::redo()
{
    // The item already has its new size, so the first redo only reports it.
    if (!m_firstRedo) {
        m_firstRedo = true;
        notifyItemChanged(ActionCode::MoveItem, m_item);
        return;
    }
    apply(m_newRect, m_newPoint, m_newValue, m_newPoints);
    notifyItemChanged(ActionCode::MoveItem, m_item);
    repaintWholePage(m_item);
}

void ResizeCommand::undo()
{
    apply(m_oldRect, m_oldPoint, m_oldValue, m_oldPoints);
    notifyItemChanged(ActionCode::MoveItem, m_item);
    repaintWholePage(m_item);
}

// --- RotateCommand -----------------------------------------------------------

RotateCommand::RotateCommand(QGraphicsItem *item, double newAngle, double oldAngle)
    : m_item(item), m_newAngle(newAngle), m_oldAngle(oldAngle)
{
    // A line keeps its rotation at 0 and turns its end points by each angle
    // it is given: undo turns it back by the same amount.
    ShapeBaseItem *base = asBase(item);
    // The angle passed in as old is ignored for lines. A line turned by 30 gets -30 on undo,
    // whereas a rectangle turned from 10 to 30 gets 10.
    if (base && base->isLineType())
        m_oldAngle = -newAngle;
}

RotateCommand::RotateCommand(QGraphicsItem *item, QVector<QPointF> &before, QVector<QPointF> &after)
    : m_item(item)
{
    // Both lists get the length of after. Where before is shorter, the new point fills the gap:
    // with 2 points before and 3 after, the third is the same in both lists and stays put on undo.
    // Surplus points in before are dropped.
    const int n = after.size();
    m_oldPoints.reserve(n);
    m_newPoints.reserve(n);
    for (int i = 0; i < n; ++i) {
        m_oldPoints.append(i < before.size() ? before.at(i) : after.at(i));
        m_newPoints.append(after.at(i));
    }
}

void RotateCommand::apply(double angle, QVector<QPointF> &points)
{
    if (!m_item)
        return;
    // A stroke is turned by replacing its points, which already include the rotation; other items
    // take the angle and ignore the points.
    if (ShapePenItem *stroke = asStroke(m_item))
        stroke->moveTo(points);
    else
        m_item->setRotation(angle);
    if (ShapeBaseItem *base = asBase(m_item)) {
        base->setHandleRotation(angle);
        if (m_item->isSelected())
            base->selectItem(true);
    }
    notifyItemChanged(ActionCode::MoveItem, m_item);
    repaintWholePage(m_item);
}

void RotateCommand::redo()
{
    if (!m_firstRedo) {
        m_firstRedo = true;
        notifyItemChanged(ActionCode::MoveItem, m_item);
        return;
    }
    apply(m_newAngle, m_newPoints);
}

void RotateCommand::undo()
{
    apply(m_oldAngle, m_oldPoints);
}

// --- FlipCommand -------------------------------------------------------------

FlipCommand::FlipCommand(QGraphicsItem *item, int direction) : m_item(item), m_direction(direction) {}

// Flipping twice in the same direction gives the starting state, so undo and redo share this and
// no old state is stored. That also makes the skipped first redo essential: applying it would
// cancel the user's flip.
void FlipCommand::apply()
{
    if (!m_item)
        return;
    if (ShapeBaseItem *base = asBase(m_item)) {
        base->flipItem(m_direction);
        if (m_item->isSelected())
            base->selectItem(true);
    }
    notifyItemChanged(ActionCode::MoveItem, m_item);
    repaintWholePage(m_item);
}

void FlipCommand::redo()
{
    if (!m_firstRedo) {
        m_firstRedo = true;
        notifyItemChanged(ActionCode::MoveItem, m_item);
        return;
    }
    apply();
}

void FlipCommand::undo()
{
    apply();
}

// --- ZValueCommand -----------------------------------------------------------

ZValueCommand::ZValueCommand(QGraphicsItem *item, double oldZ)
    : m_item(item), m_oldZ(oldZ), m_newZ(item ? item->zValue() : 0)
{
}

// No first-redo flag is needed: m_newZ was read from the item, so setting it again on push changes
// nothing, while the report still goes out.
void ZValueCommand::apply(double z)
{
    if (!m_item)
        return;
    m_item->setZValue(z);
    repaintWholePage(m_item);
    notifyItemChanged(ActionCode::ZChanged, m_item);
}

void ZValueCommand::redo()
{
    apply(m_newZ);
}

void ZValueCommand::undo()
{
    apply(m_oldZ);
}

// --- groups ------------------------------------------------------------------

void groupTakeMembers(QGraphicsItem *group, QGraphicsScene *page)
{
    if (!group)
        return;
    // The members are gathered before the group joins the page and is shown, so it does not appear
    // there without them.
    if (auto *selection = dynamic_cast<SelectionGroup *>(group))
        selection->addItems();
    if (page && group->scene() != page)
        page->addItem(group);
    group->setVisible(true);
    // Must follow setVisible(true), because Qt refuses to select a hidden item.
    group->setSelected(true);
}

void groupReleaseMembers(QGraphicsItem *group)
{
    if (!group)
        return;
    // The members leave first. A child follows its parent off the scene, so removing the group
    // while it still held them would take them off the page too.
    if (auto *selection = dynamic_cast<SelectionGroup *>(group))
        selection->removeItems();
    takeFromScene(group);
    group->setVisible(false);
}

// The hold keeps the group object alive while it is off the page, so that redo can bring the same
// object back.
CreateGroup::CreateGroup(QGraphicsItem *group, QGraphicsScene *page)
    : m_group(group), m_hold(ItemHold::hold(group)), m_page(page)
{
}

// Runs fully on the first redo as well: pushing the command is what forms the group.
void CreateGroup::redo()
{
    groupTakeMembers(m_group, m_page);
    repaintWholePage(nullptr, m_page);
}

void CreateGroup::undo()
{
    groupReleaseMembers(m_group);
    repaintWholePage(nullptr, m_page);
}

RemoveGroup::RemoveGroup(QGraphicsItem *group, QGraphicsScene *page)
    : m_group(group), m_hold(ItemHold::hold(group)), m_page(page)
{
}

// The mirror image of CreateGroup: redo releases the members and undo gathers them again, through
// the same two helpers.
void RemoveGroup::redo()
{
    groupReleaseMembers(m_group);
    repaintWholePage(nullptr, m_page);
}

void RemoveGroup::undo()
{
    groupTakeMembers(m_group, m_page);
    repaintWholePage(nullptr, m_page);
}
