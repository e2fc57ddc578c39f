/*
 * Joins page items into one unit that moves, scales and turns together, framed by four corner
 * markers and a rotation marker that are child items of the group. The list set by setItems is
 * only a plan: addItems then reparents the items, and removeItems takes them out again, using the
 * map addItems filled to hand members back to the inner groups they came from. Qt's item group
 * takes the mouse events of its children, so the group decides by hit test at the press which
 * marker is meant and passes the whole drag on to it. Markers change scale or rotation live, keep
 * the values from the press in the group, and push an undo command with them at release. The
 * bounds of the members drive the frame, the marker places and the transform origin, so these must
 * be worked out again after members change.
 */
#include "selectiongroup.h"

#include "shapebaseitem.h"
#include "shapeitem.h"
#include "shapepenitem.h"
#include "shapetextitem.h"
#include "vlobjecthandle.h"
#include "scene/pagescene.h"
#include "scene/undocommands.h"
#include "base/helpers.h"

#include <screenfacts.h>

#include <QCursor>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

#include <cmath>

namespace {

// childItems() also returns the markers. Letting them count as content would make the frame grow
// around its own markers, so only these four types add to the bounds.
bool isContentChild(const QGraphicsItem *item)
{
    const int type = item->type();
    return type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox
        || type == ItemType::Web;
}

// Frames and markers of a group are drawn only where the group allows it,
// and never in the page sidebar's previews.
bool paintsOn(const SelectionGroup *group, QWidget *widget)
{
    // Rendering a scene into an image or a printer passes no widget, so the frame and markers stay
    // out of such output.
    if (!widget || !group->shouldPaint(widget))
        return false;
    // Qt hands paint the viewport, whose parent is the view itself. inherits() compares the class
    // name as text, so renaming that view class would bring the markers into the previews without
    // a compile error.
    QObject *parent = widget->parent();
    return !(parent && parent->inherits("PGThumbnailView"));
}

// A marker keeps its size on the screen whatever the group's scale, and Qt
// draws no selection outline around it.
QStyleOptionGraphicsItem markerOption(const SelectionGroup *group, QPainter *painter,
                                      const QStyleOptionGraphicsItem *option)
{
    // The group's scale is already in the painter and is cancelled here: at scale 2 the painter
    // shrinks by 0.5. This happens about the marker's top left corner, which is why calcMarkers
    // also divides its half-size offset by the scale. A scale of zero or less counts as 1 to avoid
    // a division by zero.
    const double sc = group->scale() > 0 ? group->scale() : 1.0;
    painter->scale(1 / sc, 1 / sc);
    QStyleOptionGraphicsItem plain(*option);
    plain.state = QStyle::State_None;
    return plain;
}

} // namespace

// --- group -------------------------------------------------------------------------

SelectionGroup::SelectionGroup(PageScene *scenePage)
    : QObject(nullptr), QGraphicsItemGroup(nullptr), page(scenePage)
{
    setVisible(true);
    items.clear();
    init();
}

// With a null other, init is not run and no markers are made. Otherwise the copy is in no scene
// yet, so itemChange does not clamp the position taken from other. rect and the origin are copied
// last, as calcCenter would leave its own values in them.
SelectionGroup::SelectionGroup(SelectionGroup *other, PageScene *scenePage)
    : QObject(nullptr), QGraphicsItemGroup(nullptr)
{
    if (!other)
        return;
    page = scenePage;
    setVisible(true);
    init();
    copyGroupItems(other);
    setTransform(other->transform());
    setPos(other->pos());
    setScale(other->scale());
    setRotation(other->rotation());
    setTransform(other->transform());
    calcCenter();
    rect = other->rect;
    setTransformOriginPoint(other->transformOriginPoint());
}

// Qt deletes the remaining children of an item with it, so members that are to survive the group
// must be taken out by removeItems first.
SelectionGroup::~SelectionGroup()
{
    PageScene::countItemDestroyed(this, PageScene::Counted::Plain);
    for (VLGroupMarker *marker : markers)
        releaseMarker(marker);
    releaseMarker(rotateMarker);
}

void SelectionGroup::init()
{
    resizing = false;
    window = page ? page->vellumo() : nullptr;
    groupId = nextItemId();
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemIsMovable, true);
    // Without this flag Qt does not report position, scale and rotation changes to itemChange, and
    // both the clamping to the page and the modified mark would stop working.
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setParentItem(nullptr);
    const QRect screen = ScreenFacts::instance().primaryGeometry();
    // QRect::right() is left + width - 1, hence the + 1. Both sizes below use integer division: a
    // screen 1920 wide gives a marker size of 21 and a rotation offset of 106.
    const int width = screen.right() - screen.left() + 1;
    markerSize = int(width / 90);
    rotateOffset = int(width / 18);
    setZValue(page ? page->getZValue() : 1.0);
    pen = QPen(QColor(52, 103, 154, 255), 3, Qt::SolidLine);
    markerCount = 4;
    const QRectF square(0, 0, markerSize, markerSize);
    for (int i = 0; i < 4; ++i) {
        // The index fixes the corner: 0 is top left, then clockwise, in the same order as the
        // positions table in calcMarkers.
        auto *marker = new VLGroupMarker(this, i);
        marker->setRect(square);
        marker->setZValue(1001);
        marker->setPen(pen);
        marker->setBrush(QBrush(Qt::white, Qt::SolidPattern));
        marker->hide();
        markers[i] = marker;
    }
    rotateMarker = new VLGroupRotateMarker(this);
    rotateMarker->setRect(square);
    rotateMarker->setZValue(1001);
    rotateMarker->setPen(pen);
    rotateMarker->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    rotateMarker->hide();
    // 0 means no marker is dragged, 1 to 4 a corner (its index plus one), and 5 the rotation
    // marker.
    activeMarker = 0;
    calcMarkers();
}

// Takes only groups and shape items and skips null or other entries. Nothing is reparented yet;
// addItems does that. An empty list leaves the former items in place. The ids are reported as one
// text, so items 4 and 7 give "4, 7".
void SelectionGroup::setItems(QList<QGraphicsItem *> list)
{
    if (list.isEmpty())
        return;
    items.clear();
    QString ids;
    auto appendId = [&ids](int id) {
        if (!ids.isEmpty())
            ids += QStringLiteral(", ");
        ids += QString::number(id);
    };
    for (QGraphicsItem *item : list) {
        if (!item)
            continue;
        if (item->type() == ItemType::Group) {
            items.append(item);
            appendId(static_cast<SelectionGroup *>(item)->groupId);
        } else if (auto *base = dynamic_cast<ShapeBaseItem *>(item)) {
            items.append(item);
            appendId(base->m_id);
        }
    }
    if (window)
        window->groupRecorded(ids);
}

// Moves everything in items under this group. An inner group is dissolved into its members, so the
// result is one flat level; the emptied inner group is not deleted here, because removeItems may
// fill it again.
void SelectionGroup::addItems()
{
    mergedFrom.clear();
    const QList<QGraphicsItem *> members = items;
    for (QGraphicsItem *item : members) {
        if (item->type() == ItemType::Group) {
            auto *inner = static_cast<SelectionGroup *>(item);
            if (inner == this)
                continue;
            // The origin of each member is noted before regroupMembers runs, since afterwards the
            // member's parent no longer tells which group it came from.
            const auto children = inner->childItems();
            for (QGraphicsItem *child : children) {
                if (dynamic_cast<ShapeBaseItem *>(child))
                    mergedFrom.insert(child, inner);
            }
            // regroupMembers needs a text to append ids to; it is not used here, as setItems has
            // already reported the grouping.
            QString ids;
            regroupMembers(inner, this, ids);
            continue;
        }
        auto *base = dynamic_cast<ShapeBaseItem *>(item);
        if (!base)
            continue;
        addToGroup(item);
        base->setShapeGroup(this);
        base->showHandles(false);
        // A click must select the group and not the single member; removeItems sets the flag
        // again.
        item->setFlag(QGraphicsItem::ItemIsSelectable, false);
        // The unique connection keeps a second addItems for the same stroke from delivering each
        // signal twice.
        if (item->type() == ItemType::Stroke)
            connect(this, &SelectionGroup::groupSizeChanged, static_cast<ShapePenItem *>(item),
                    &ShapePenItem::groupSizeChanged, Qt::UniqueConnection);
    }
    calcMarkers();
}

// Dissolves the group and rebuilds items as the list addItems can take again. Example: shape A was
// grouped with an inner group G holding B and C. The children are then A, B and C, and items ends
// up as A and G, with G entered once thanks to the contains check.
void SelectionGroup::removeItems()
{
    items.clear();
    // childItems() returns a list by value, so taking children out during the loop does not
    // disturb it.
    const auto children = childItems();
    for (QGraphicsItem *child : children) {
        auto *base = dynamic_cast<ShapeBaseItem *>(child);
        if (!base)
            continue;
        removeFromGroup(child);
        base->repositionShape(transformOriginPoint(), scale(), rotation());
        base->setShapeGroup(nullptr);
        child->setGroup(nullptr);
        child->setFlag(QGraphicsItem::ItemIsSelectable, true);
        child->setSelected(false);
        // A member that came from a merged group goes back to that group, so
        // that undoing the grouping gives the inner group back whole.
        SelectionGroup *inner = mergedFrom.value(child, nullptr);
        if (inner) {
            inner->addToGroup(child);
            base->setShapeGroup(inner);
            base->showHandles(false);
            child->setFlag(QGraphicsItem::ItemIsSelectable, false);
            if (!items.contains(inner))
                items.append(inner);
        } else {
            items.append(child);
        }
    }
    mergedFrom.clear();
    // Deselecting goes through itemChange, which hides the markers.
    setSelected(false);
    if (window) {
        QString id = QString::number(groupId);
        window->ungroupRecorded(id);
    }
}

// Makes a copy of each shape, stroke and text box, bound to this group and its page. The copies
// are entered in items, and addItems is what passes such entries to addToGroup.
void SelectionGroup::copyGroupItems(SelectionGroup *other)
{
    if (!other)
        return;
    const auto children = other->childItems();
    for (QGraphicsItem *child : children) {
        QGraphicsItem *copy = nullptr;
        if (child->type() == ItemType::Shape) {
            auto *shape = new ShapeItem(static_cast<ShapeItem *>(child));
            shape->m_page = page;
            shape->setShapeGroup(this);
            items.append(shape);
            shape->setScene(page);
            copy = shape;
        } else if (child->type() == ItemType::Stroke) {
            auto *stroke = new ShapePenItem(*static_cast<ShapePenItem *>(child), page);
            stroke->setShapeGroup(this);
            items.append(stroke);
            stroke->setScene(page);
            copy = stroke;
        } else if (child->type() == ItemType::TextBox) {
            auto *box = new ShapeTextItem(*static_cast<ShapeTextItem *>(child), nullptr);
            box->m_page = page;
            box->setShapeGroup(this);
            items.append(box);
            box->setScene(page);
            copy = box;
        }
        // Web items and markers are not copied.
        Q_UNUSED(copy)
    }
}

// Unites the member bounds in the group's own coordinates, each with the member's own position and
// transform applied, but without the group's scale or rotation. A group without content gives a
// null rectangle, which boundingRect tests for.
QRectF SelectionGroup::childBoundingRect() const
{
    QRectF result;
    const auto children = childItems();
    for (QGraphicsItem *child : children) {
        if (!isContentChild(child))
            continue;
        const QRectF mapped = child->mapRectToParent(child->boundingRect());
        result = result.isNull() ? mapped : result.united(mapped);
    }
    return result;
}

// Reuses rect while it has an area, so a caller that has changed the members must run calcMarkers
// first. Scaling and rotation both turn around the point set here.
void SelectionGroup::calcCenter()
{
    if (rect.width() <= 0 || rect.height() <= 0)
        rect = childBoundingRect();
    setTransformOriginPoint(rect.center());
}

void SelectionGroup::calcMarkers()
{
    // boundingRect includes the marker places while the group is selected, so the scene has to be
    // told before they move, or its index would hold stale bounds.
    prepareGeometryChange();
    rect = childBoundingRect();
    const double sc = scale() > 0 ? scale() : 1.0;
    // Half a marker in group units, so that the marker's middle sits on the corner. With a marker
    // size of 20, k is 10 at scale 1 and 5 at scale 2, where the group's scale turns it back into
    // 10.
    const double k = markerSize / 2 / sc;
    const QPointF positions[4] = {{rect.left() - k, rect.top() - k},
                                  {rect.right() - k, rect.top() - k},
                                  {rect.right() - k, rect.bottom() - k},
                                  {rect.left() - k, rect.bottom() - k}};
    for (int i = 0; i < 4; ++i)
        if (markers[i])
            markers[i]->setPos(positions[i]);
    if (rotateMarker)
        rotateMarker->setPos(rect.center().x() - k, rect.top() - rotateOffset / sc - k);
    if (isSelected())
        calcCenter();
}

// A marker drag passes force so that the markers follow at once. A visible group that is neither
// selected nor being resized has its markers hidden instead.
void SelectionGroup::updateSize(bool force)
{
    if (isSelected() || resizing || force) {
        calcMarkers();
    } else if (isVisible()) {
        enableMarkers(false);
    }
}

void SelectionGroup::enableMarkers(bool on)
{
    if (rotateMarker)
        rotateMarker->setVisible(on);
    for (VLGroupMarker *marker : markers)
        if (marker)
            marker->setVisible(on);
}

bool SelectionGroup::shouldPaint(QWidget *) const
{
    return page && page->getMode() == ShapeMode::Pointer && isSelected();
}

// The result depends on the selection, and each non-empty one is remembered. An unselected group
// that loses its members after covering 100 by 50 at (0, 0) reports a 1 by 1 box at (50, 25).
QRectF SelectionGroup::boundingRect() const
{
    QRectF r = childBoundingRect();
    if (isSelected()) {
        if (rotateMarker)
            r = r.united(rotateMarker->rect().translated(rotateMarker->pos()));
        for (VLGroupMarker *marker : markers)
            if (marker)
                r = r.united(marker->rect().translated(marker->pos()));
    }
    // An empty group keeps a point-sized box where its members were: Qt
    // reads a repaint of a zero-sized rectangle as one of the whole page.
    if (!r.isNull())
        m_lastArea = r;
    else
        r = QRectF(m_lastArea.center(), QSizeF(1, 1));
    return r;
}

void SelectionGroup::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    if (!paintsOn(this, widget))
        return;
    rect = childBoundingRect();
    const double sc = scale() > 0 ? scale() : 1.0;
    painter->setRenderHint(QPainter::Antialiasing, true);
    pen.setWidthF(3 / sc);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Half the pen width plus a gap of 0.5: at scale 1 the line's middle runs 2 outside the
    // members and its ink covers 0.5 to 3.5, so it does not touch them.
    const double m = pen.widthF() / 2 + 0.5;
    painter->drawRect(QRectF(rect.left() - m, rect.top() - m, rect.width() + 2 * m, rect.height() + 2 * m));
    const double cx = rect.center().x();
    // The stem ends where calcMarkers puts the middle of the rotation marker; the two expressions
    // must stay alike.
    painter->drawLine(QPointF(cx, rect.top()), QPointF(cx, rect.top() - rotateOffset / sc));
}

void SelectionGroup::transformPoint(QPointF &point, QPointF centre, double scale, double angle)
{
    transformPointAbout(point, centre, scale, angle);
}

// Expects the group to stand at its new place already, with offset as the shift that led there: at
// x = 50 with an offset of 20, the command gets 30 as the old position.
void SelectionGroup::moveItem(PageScene *target, QPointF offset)
{
    if (!target)
        return;
    QPointF old = pos() - offset;
    target->addToUndoStack(new MoveCommand(this, old, rotation()));
}

// Pushes a move only for a real drag in pointer mode; a press and release on the same spot leaves
// no undo step. The command covers this group alone, so nothing is pushed while several items are
// selected.
void SelectionGroup::checkMoveUndo(QGraphicsSceneMouseEvent *event)
{
    if (!scene() || !page || page->selectedItems().size() > 1 || page->getMode() != ShapeMode::Pointer)
        return;
    const QPointF p = event->scenePos();
    if (std::fabs(p.x() - pressScenePos.x()) <= 1e-12 && std::fabs(p.y() - pressScenePos.y()) <= 1e-12)
        return;
    page->addToUndoStack(new MoveCommand(this, moveStartPos, rotation()));
}

bool SelectionGroup::markerHit(QGraphicsItem *marker, QPointF scenePos) const
{
    if (!marker)
        return false;
    // Either test is enough: the cursor over the marker's shape, or the event within 18 scene
    // units of its middle, which makes a small marker easier to grab.
    if (marker->isUnderMouse())
        return true;
    const double half = markerSize / 2;
    const QPointF centre = mapToScene(marker->pos() + QPointF(half, half));
    return QLineF(centre, scenePos).length() < 18;
}

void SelectionGroup::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->buttons() & Qt::RightButton)
        return;
    // Both values are the start of a possible move; checkMoveUndo compares and records them at
    // release.
    pressScenePos = event->scenePos();
    moveStartPos = pos();
    calcCenter();
    // The rotation marker is tested first and so wins where it overlaps a corner. On a hit the
    // base class is not called, so the press does not start moving the group.
    if (markerHit(rotateMarker, event->scenePos())) {
        activeMarker = 5;
        rotateMarker->mousePressEvent(event);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (markerHit(markers[i], event->scenePos())) {
            activeMarker = i + 1;
            markers[i]->mousePressEvent(event);
            return;
        }
    }
    QGraphicsItemGroup::mousePressEvent(event);
}

void SelectionGroup::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->buttons() & Qt::RightButton)
        return;
    if (activeMarker >= 1 && activeMarker <= 4)
        markers[activeMarker - 1]->mouseMoveEvent(event);
    else if (activeMarker == 5)
        rotateMarker->mouseMoveEvent(event);
    else
        QGraphicsItemGroup::mouseMoveEvent(event);
}

void SelectionGroup::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->buttons() & Qt::RightButton) {
        QGraphicsItemGroup::mouseReleaseEvent(event);
        return;
    }
    if (activeMarker >= 1 && activeMarker <= 4)
        markers[activeMarker - 1]->mouseReleaseEvent(event);
    else if (activeMarker == 5)
        rotateMarker->mouseReleaseEvent(event);
    else
        checkMoveUndo(event);
    // Cleared only after the branches above have read it, so that the next drag without a marker
    // moves the group again.
    activeMarker = 0;
    QGraphicsItemGroup::mouseReleaseEvent(event);
}

void SelectionGroup::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (page)
        page->showGroupMenu(event->screenPos());
}

QVariant SelectionGroup::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Plain, change);
    if (change == ItemSceneHasChanged || change == ItemZValueHasChanged || change == ItemParentHasChanged)
        PageScene::noteItemChange(this, change);
    switch (change) {
    case ItemSelectedChange:
        // Qt asks before the change takes effect, so isSelected() still gives the old state.
        // calcMarkers therefore skips its own calcCenter here, and it has to be called separately.
        if (value.toBool()) {
            enableMarkers(true);
            calcMarkers();
            calcCenter();
        } else {
            enableMarkers(false);
        }
        break;
    case ItemPositionChange:
        if (scene()) {
            // Keeps part of the group on the page, for any setPos while in a scene and not just
            // for drags. Example: a page from 0 to 1000 and members at x = 100, 200 wide. The
            // lowest x is -200, which puts the members' middle on the left edge; the highest is
            // -200 + 1050 = 850, where they start at 950 and a quarter of them still shows.
            const QRectF P = scene()->sceneRect();
            const QRectF C = childBoundingRect();
            const double left = P.x() - C.x() - C.width() / 2;
            const double top = P.y() - C.y() - C.height() / 2;
            const double width = P.x() + P.width() + C.width() / 4;
            const double height = P.y() + P.height() + C.height() / 4;
            const QPointF q = value.toPointF();
            if (!(q.x() >= left && q.x() <= left + width && q.y() >= top && q.y() <= top + height))
                return QPointF(qBound(left, q.x(), left + width), qBound(top, q.y(), top + height));
        }
        break;
    case ItemRotationChange:
    case ItemScaleChange:
        // A turned or scaled group is a change of the document like any
        // other: closing must offer to save it.
        if (window)
            window->setDocumentModified();
        break;
    default:
        break;
    }
    return QGraphicsItemGroup::itemChange(change, value);
}

// --- corner marker ----------------------------------------------------------------

VLGroupMarker::VLGroupMarker(SelectionGroup *owner, int index)
    : QObject(nullptr), QGraphicsRectItem(owner), group(owner), position(index)
{
    PageScene::countItemMadeOnPage(this, PageScene::Counted::Plain);
    setCursor(cornerCursor(position));
    if (auto *scenePage = qobject_cast<PageScene *>(owner->scene()))
        connect(this, &VLGroupMarker::addToUndoStack, scenePage, &PageScene::addToUndoStack);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

VLGroupMarker::~VLGroupMarker()
{
    PageScene::countItemDestroyed(this, PageScene::Counted::Plain);
}

QVariant VLGroupMarker::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Plain, change);
    return QGraphicsRectItem::itemChange(change, value);
}

void VLGroupMarker::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (!paintsOn(group, widget))
        return;
    const QStyleOptionGraphicsItem plain = markerOption(group, painter, option);
    QGraphicsRectItem::paint(painter, &plain, widget);
}

void VLGroupMarker::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    pressScenePos = event->scenePos();
    // The fixed point of the drag: resizeGroupMarker measures both of its distances from it. It is
    // adjusted by the group's rotation about the origin's place in the scene, to match the scene
    // coordinates of the mouse.
    startPt = cornerFarPoint(position);
    SelectionGroup::transformPoint(startPt, group->mapToScene(group->transformOriginPoint()), 1.0,
                                   group->rotation());
    pressScale = group->scale();
    // Kept in the group because the release builds its undo command from there; the marker's own
    // pressScale feeds the scale formula.
    group->pressRotation = group->rotation();
    group->pressScale = group->scale();
    group->pressPos = group->pos();
}

void VLGroupMarker::resizeGroupMarker(QPointF p)
{
    // Qt's own bounds are asked for by name, since SelectionGroup::boundingRect adds the markers
    // while selected. The width is in unscaled group units and so does not change as the scale
    // does.
    const double w = group->QGraphicsItemGroup::boundingRect().width();
    if (std::fabs(p.x() - pressScenePos.x()) <= 1e-12 && std::fabs(p.y() - pressScenePos.y()) <= 1e-12)
        return;
    if (w <= 0)
        return;
    const double dist = QLineF(startPt, p).length();
    const double dist0 = QLineF(startPt, pressScenePos).length();
    // Computed from the press each time, so errors do not add up over a drag. With w = 200, a
    // press scale of 1, and the distance growing from 250 to 300, s is (300 - 250 + 200) * 1 / 200
    // = 1.25.
    const double s = (dist - dist0 + w) * pressScale / w;
    // Dragging close to the fixed point can make s tiny or negative: a distance of 0 in the
    // example gives -0.25. Such values are ignored and the last scale stays.
    if (s >= 0.05)
        group->setScale(s);
}

void VLGroupMarker::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The scale is set first, because calcMarkers, reached through updateSize, divides by it to
    // place the markers.
    resizeGroupMarker(event->scenePos());
    group->updateSize(true);
    group->resizing = true;
}

void VLGroupMarker::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    // The group already has its new scale; the command is given the one from the press as the old
    // value.
    if (group->page)
        group->page->addToUndoStack(new ResizeCommand(group, group->pressScale));
    group->resizing = false;
}

// --- rotate marker ------------------------------------------------------------------

VLGroupRotateMarker::VLGroupRotateMarker(SelectionGroup *owner)
    : QObject(nullptr), QGraphicsEllipseItem(owner), group(owner)
{
    PageScene::countItemMadeOnPage(this, PageScene::Counted::Plain);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setCursor(markerCursor(":/images/rotateCursor.png"));
}

VLGroupRotateMarker::~VLGroupRotateMarker()
{
    PageScene::countItemDestroyed(this, PageScene::Counted::Plain);
}

QVariant VLGroupRotateMarker::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Plain, change);
    return QGraphicsEllipseItem::itemChange(change, value);
}

void VLGroupRotateMarker::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (!paintsOn(group, widget))
        return;
    const QStyleOptionGraphicsItem plain = markerOption(group, painter, option);
    QGraphicsEllipseItem::paint(painter, &plain, widget);
}

// The event's position is not needed, because the move handler sets an absolute angle and no
// difference from the press.
void VLGroupRotateMarker::mousePressEvent(QGraphicsSceneMouseEvent *)
{
    group->pressRotation = group->rotation();
    group->pressPos = group->pos();
    group->resizing = true;
}

void VLGroupRotateMarker::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The origin is the one point that scale and rotation leave in place, so its scene position is
    // simply this sum while the group has no parent and no further transform: pos (10, 20) and
    // origin (50, 50) give (60, 70).
    const QPointF centre = group->pos() + group->transformOriginPoint();
    group->setRotation(VLRotateMarker::angleFrom(centre, event->scenePos()));
    group->resizing = true;
}

void VLGroupRotateMarker::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    // A move command carries position and rotation together, so it also serves for a turn.
    if (group->page)
        group->page->addToUndoStack(new MoveCommand(group, group->pressPos, group->pressRotation));
    group->resizing = false;
    // Frame and markers are painted only for a selected group, so it is selected again to keep
    // them in view after the turn.
    group->setSelected(true);
}

// Moves the shape items of source into target; markers fail the cast and stay with source, which
// is left alive. Qt keeps each item's place in the scene through both steps. Ids are appended to
// what the caller passes: "3" and members 5 and 6 give "3, 5, 6".
void regroupMembers(SelectionGroup *source, SelectionGroup *target, QString &ids)
{
    if (!source || !target)
        return;
    const auto children = source->childItems();
    for (QGraphicsItem *child : children) {
        auto *base = dynamic_cast<ShapeBaseItem *>(child);
        if (!base)
            continue;
        source->removeFromGroup(child);
        base->setShapeGroup(nullptr);
        target->addToGroup(child);
        base->setShapeGroup(target);
        if (!ids.isEmpty())
            ids += QStringLiteral(", ");
        ids += QString::number(base->m_id);
    }
}
