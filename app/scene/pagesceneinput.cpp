// Pointer input of the page, per tool mode: ink strokes and their
// auto-grouping, lines and rectangles, the eraser's gesture, the pointer's
// rubber band and moving several selected items at once.
#include "pagescene.h"

#include "base/helpers.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/xmlstreamwriter.h"
#include "scene/scissoreraser.h"
#include "scene/strokeautogrouper.h"
#include "scene/strokecontainers.h"
#include "scene/undocommands.h"

#include <QGraphicsItemGroup>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QTimer>

namespace {

bool isInk(ShapeMode::Mode mode)
{
    return isInkMode(int(mode));
}

// A pen or eraser press takes the keyboard focus from the item being edited,
// as a press anywhere else on the page does.
void endPressFocus(QGraphicsScene *page, QGraphicsSceneMouseEvent *event)
{
    // The ink and eraser branches of mousePressEvent return before QGraphicsScene::mousePressEvent
    // runs, so the focus change that the base class would make has to be made here.
    if (page->focusItem())
        page->setFocusItem(nullptr, Qt::MouseFocusReason);
    event->accept();
}

} // namespace

// The grouper is optional, so these three forwarders do nothing while there is none.
// autogroupStrokes passes true here to force the flush.
void PageScene::flushAutoGrouper(bool force)
{
    if (m_autoGrouper)
        m_autoGrouper->flushStrokes(force);
}

void PageScene::autoGrouperStrokeStart(ShapePenItem *stroke)
{
    if (m_autoGrouper)
        m_autoGrouper->onStrokeStart(stroke);
}

void PageScene::autoGrouperAddStroke(ShapePenItem *stroke)
{
    if (m_autoGrouper)
        m_autoGrouper->addStroke(stroke);
}

// Starts a stroke at the press. m_penItem then points at it until mouseReleaseUpdates clears it,
// and mouseMoveEvent adds points to it in between. The stroke enters the undo history here, with a
// single point, and not at the release as lines and rectangles do.
void PageScene::addPenItem(QPointF point)
{
    auto *stroke = new ShapePenItem(m_mode, m_itemMenu, this, nullptr);
    m_penItem = stroke;
    m_recentStrokes.emplace_back(stroke);
    // One stroke is added per call, so dropping one from the front is enough to keep the list
    // within RecentStrokes. The list stays in drawing order, which strokesBegunAfter relies on.
    if (int(m_recentStrokes.size()) > RecentStrokes)
        m_recentStrokes.pop_front();
    stroke->m_page = this;
    stroke->setZValue(getZValue());
    stroke->setFlag(QGraphicsItem::ItemIsSelectable, false);
    stroke->m_smooth = isSmoothDrawingOptionChosen();
    // The shared pen is updated for highlighter strokes too, although they are drawn with
    // m_highlighterPen. mousePressEvent also reads the width of this pen for the eraser.
    m_penToolPen.setColor(m_penColor);
    m_penToolPen.setWidth(m_penWidth);
    stroke->setPen(m_mode == ShapeMode::Pen ? m_penToolPen : m_highlighterPen);
    stroke->addPoint(point);
    // QUndoStack::push runs the command's redo at once, so the stroke must have its pen, z value
    // and first point by now.
    m_undoStack.push(new AddCommand(stroke, this));
    emit itemShapeInserted(nullptr);
}

// Walks the remembered strokes from oldest to newest and collects those behind the given one. With
// A, B, C remembered and B asked for, the result is C. A stroke that has already dropped out of
// the list gives an empty result, and strokes deleted meanwhile are skipped because their QPointer
// is null.
QVector<ShapePenItem *> PageScene::strokesBegunAfter(const ShapePenItem *stroke) const
{
    QVector<ShapePenItem *> after;
    bool found = false;
    for (const QPointer<ShapePenItem> &recent : m_recentStrokes) {
        if (found && recent)
            after.append(recent);
        // The match is noted after the append test, which keeps the stroke itself out of the
        // result.
        found = found || recent == stroke;
    }
    return after;
}

// Puts a line of zero length on the page without an undo command. mouseMoveEvent drags its end,
// and checkShapeItem turns it into an undoable item or drops it at the release.
ShapeItem *PageScene::addLineItem(ShapeMode::Mode mode, QPointF point)
{
    auto *shape = new ShapeItem(mode, m_itemMenu);
    m_shapeItem = shape;
    shape->m_page = this;
    shape->setLinePoints(point, point);
    // The z value is taken before the shape joins the page, so it lies 0.1 above the page's
    // highest noted value.
    shape->setZValue(getZValue());
    shape->setPen(m_shapePen);
    addItem(shape);
    emit itemShapeInserted(nullptr);
    return shape;
}

// The counterpart of addLineItem for rectangles and ellipses: it begins with an empty rectangle at
// the press and leaves the undo command to checkShapeItem. The mode settles the brush, and the
// last branch serves the two shaded modes.
ShapeItem *PageScene::addRectItem(ShapeMode::Mode mode, QPointF point)
{
    m_dragRect = QRectF(point, QSizeF(0, 0));
    auto *shape = new ShapeItem(mode, m_itemMenu);
    m_shapeItem = shape;
    shape->m_page = this;
    shape->setRect(m_dragRect);
    shape->setZValue(getZValue());
    shape->setPen(m_shapePen);
    if (mode == ShapeMode::Rectangle || mode == ShapeMode::Ellipse)
        shape->setBrush(m_noFillBrush);
    else if (mode == ShapeMode::FilledRectangle || mode == ShapeMode::FilledEllipse)
        shape->setBrush(m_solidBrush);
    else
        shape->setBrush(m_shadedBrush);
    addItem(shape);
    emit itemShapeInserted(nullptr);
    return shape;
}

// Handles the press in a fixed order: ink, eraser, rubber band on an empty spot, text boxes, then
// new shapes. The early returns keep the press from QGraphicsScene or have already passed it on,
// so the call at the end must not be reached from them.
void PageScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Stored for any button, before the left button test. The rectangle drag, the rubber band
    // threshold and the start of a multiple move are all measured from this point.
    m_pressPos = event->scenePos();
    m_multiMove = false;
    if (event->button() != Qt::LeftButton)
        return;

    // Ink and the eraser start where the pen is, whatever lies under it: no
    // hit test of the page's items for them.
    if (isInk(m_mode)) {
        addPenItem(event->scenePos());
        // The grouping timeout must not fire in the middle of a stroke. mouseReleaseUpdates starts
        // the timer again.
        m_autoGroupTimer->stop();
        // addPenItem has just set m_penItem, so this call has to follow it.
        autoGrouperStrokeStart(m_penItem);
        endPressFocus(this, event);
        return;
    }
    if (m_mode == ShapeMode::Eraser) {
        // Destroys an eraser left from before ahead of building the next one. With the assignment
        // alone, both would exist for a moment.
        m_eraser.reset();
        m_eraser = std::make_unique<ScissorEraser>(this, m_penToolPen.widthF());
        m_eraser->onPenDown(event->scenePos());
        endPressFocus(this, event);
        return;
    }

    QGraphicsItem *item = itemAt(event->scenePos(), QTransform());
    // A pointer press on an empty spot closes the text tool and begins a rubber band. A press on
    // an item goes on to the base class, which handles selecting and dragging it.
    if (!item && m_mode == ShapeMode::Pointer) {
        if (PageWindow *w = vellumo())
            w->hideTextTool();
        clearTextSelection();
        m_rubberbandActive = true;
        initRubberband(event);
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    // True means that the press was used up, and already passed to QGraphicsScene, by the text
    // handling.
    if (checkTextMode(item, event))
        return;

    switch (m_mode) {
    case ShapeMode::Line:
    case ShapeMode::ArrowTo:
    case ShapeMode::ArrowBoth:
        addLineItem(m_mode, event->scenePos());
        break;
    case ShapeMode::Text:
        if (ShapeTextItem::s_TextMode != 0)
            break;
        // The flag makes presses on empty space alternate: one press opens a new box and sets the
        // flag, and the next one closes the text tool without opening another box.
        if (m_textFlag) {
            m_textFlag = false;
            if (PageWindow *w = vellumo())
                w->hideTextTool();
            QGraphicsScene::mousePressEvent(event);
            return;
        }
        m_textFlag = true;
        m_textItem = addTextItem(event->scenePos());
        // The box joins the page without an undo command. textEditorLostFocus pushes the command
        // once the box has text, so an abandoned empty box leaves no step in the history.
        addItem(m_textItem);
        if (PageWindow *w = vellumo()) {
            w->resetTextTool();
            w->showTextTool(m_textItem);
        }
        m_textItem->setFocus(Qt::OtherFocusReason);
        break;
    case ShapeMode::Rectangle:
    case ShapeMode::FilledRectangle:
    case ShapeMode::ShadedRectangle:
    case ShapeMode::Ellipse:
    case ShapeMode::FilledEllipse:
    case ShapeMode::ShadedEllipse:
        addRectItem(m_mode, event->scenePos());
        break;
    default:
        break;
    }
    QGraphicsScene::mousePressEvent(event);
}

// The first matching state takes the move, so the order of the tests matters: hovering, rubber
// band, ink, text, pointer, shape drag, eraser.
void PageScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pageIdText.isEmpty() && !(event->buttons() & Qt::LeftButton)) {
        QGraphicsScene::mouseMoveEvent(event);
        // mouseReleaseEvent sets the flag, so the whole page is repainted on the first such move
        // after a release and not on the later ones.
        if (m_repaintAfterHover)
            update();
        m_repaintAfterHover = false;
        return;
    }
    if (m_rubberbandActive) {
        if (m_rubberband)
            m_rubberband->updateRect(event);
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    if (m_penItem && isInk(m_mode)) {
        m_penItem->addPoint(event->scenePos());
        PageWindow *w = vellumo();
        // False marks a stroke that is still growing. The release calls refresh with true.
        m_penItem->refresh(w ? w->currentView() : nullptr, this, false);
        return;
    }
    if (m_mode == ShapeMode::Text) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    if (m_mode == ShapeMode::Pointer) {
        // Must come before the base class handles the move: it records where the selected items
        // stand, and QGraphicsScene then shifts them.
        checkSelectedItemHandles(event);
        QGraphicsScene::mouseMoveEvent(event);
        if (m_repaintAfterHover)
            update();
        m_repaintAfterHover = false;
        if (!selectedItems().isEmpty() && (event->buttons() & Qt::LeftButton))
            update();
        return;
    }
    if (m_shapeItem) {
        // The old bounds are kept so that the repaint covers both the old and the new outline.
        // Otherwise a shrinking shape would leave traces.
        const QRectF before = m_shapeItem->sceneBoundingRect();
        if (m_shapeItem->isLineType()) {
            m_shapeItem->setLinePoint(event->scenePos());
            update(before.united(m_shapeItem->sceneBoundingRect()));
        } else if (m_shapeItem->isRectType()) {
            // The press point stays one corner, and normalized() allows dragging in any direction.
            // Press at (100, 100) and move to (60, 130): the size is (-40, 30), and the result
            // starts at (60, 100) and is 40 wide and 30 high.
            m_dragRect =
                QRectF(m_pressPos,
                       QSizeF(event->scenePos().x() - m_pressPos.x(), event->scenePos().y() - m_pressPos.y()))
                    .normalized();
            m_shapeItem->setRect(m_dragRect);
            update(before.united(m_dragRect));
        }
        return;
    }
    if (m_mode == ShapeMode::Eraser && m_eraser)
        m_eraser->onPenMove(event->scenePos());
}

void PageScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // A short movement counts as a click. Moving by (2, 1) gives a length of 3 and selects nothing
    // here, while (2, 2) gives 4 and selects. This branch skips mouseReleaseUpdates, so
    // selectRubberbandItems passes the release to the base class itself.
    if (m_rubberbandActive && m_rubberband && (event->scenePos() - m_pressPos).manhattanLength() > 3.0) {
        selectRubberbandItems(event);
        checkSelection();
        return;
    }
    m_rubberbandActive = false;
    if (m_rubberband)
        m_rubberband->hide();
    // Comes before mouseReleaseUpdates because it may free the shape and clear m_shapeItem, which
    // the repaint, sharing and logging there test.
    if (m_shapeItem)
        checkShapeItem();
    if (m_penItem && isInk(m_mode)) {
        // The stroke gets its final form first. Only then do the grouper and the containers
        // receive it, and mouseReleaseUpdates drops m_penItem last.
        m_penItem->checkPoints();
        PageWindow *w = vellumo();
        m_penItem->refresh(w ? w->currentView() : nullptr, this, true);
        autoGrouperAddStroke(m_penItem);
        m_containers->strokeFinished(m_penItem);
    }
    m_repaintAfterHover = true;
    mouseReleaseUpdates(event);
}

// Turns the dragged shape into an undoable item. The shape was on the page only as a preview, so
// it is taken off and then handed to an AddCommand, or freed if it is too small.
void PageScene::checkShapeItem()
{
    ShapeItem *shape = m_shapeItem;
    if (!shape || !(shape->isLineType() || shape->isRectType()))
        return;
    // Off the page it is ours until its add command holds it.
    takeFromScene(shape);
    // While this pointer owns the shape, the early return below deletes it.
    std::unique_ptr<ShapeItem> owned(shape);
    // A rectangle needs some width and height, and a line must be longer than 2. A line from (10,
    // 10) to (12, 10) has length 2 and is dropped, while one to (13, 10) is kept.
    const bool empty = shape->isRectType() ? (shape->m_rect.width() <= 0 || shape->m_rect.height() <= 0)
                                           : shape->line().length() <= 2;
    if (empty) {
        // The shape is deleted on return, so the member must not keep pointing at it.
        m_shapeItem = nullptr;
        return;
    }
    // Ownership passes to the command here. The raw pointer stays usable for the call below
    // because the command keeps the shape.
    m_undoStack.push(new AddCommand(owned.release(), this));
    emit itemShapeInserted(nullptr);
    shape->setCenterPoint();
}

// Finishes a release for the tools: multiple move, repaint, base class, selection, eraser, then
// sharing and recording. The two item pointers are cleared at the very end because most of these
// steps read them.
void PageScene::mouseReleaseUpdates(QGraphicsSceneMouseEvent *event)
{
    if (m_multiMove) {
        showSelectedItemHandles(true);
        moveSelection(event->scenePos());
    }
    m_multiMove = false;

    if (m_penItem && isInk(m_mode)) {
        // The area of the stroke is enough here, so the full repaint that mouseReleaseEvent asked
        // for on the next hover is called off.
        update(m_penItem->sceneBoundingRect());
        m_repaintAfterHover = false;
    } else if (m_mode == ShapeMode::Eraser && m_eraser) {
        // Each cut repainted what it changed.
    } else if (m_shapeItem) {
        update(m_shapeItem->sceneBoundingRect());
        m_repaintAfterHover = false;
    } else {
        update();
    }

    QGraphicsScene::mouseReleaseEvent(event);

    // The drawing tools leave nothing selected. This precedes checkSelection so that the signal
    // reports the final state.
    if (m_mode != ShapeMode::Pointer && m_mode != ShapeMode::Text)
        clearSelection();
    checkSelection();

    if (m_mode == ShapeMode::Eraser && m_eraser) {
        // The eraser still has to handle the lift before notifyEraseDone closes the undo macro and
        // destroys it.
        m_eraser->onPenUp(event->scenePos());
        notifyEraseDone();
        emit itemShapeInserted(nullptr);
    } else if (isInk(m_mode)) {
        // The pause is counted from the end of the last stroke, since each ink press stops the
        // timer.
        m_autoGroupTimer->start(getSmartStrokeGroupTimeout());
    }

    // These three send or write the finished item through m_penItem and m_shapeItem, so they must
    // run before both are cleared.
    checkWebConnection();
    checkLogging();
    checkRecording();

    m_shapeItem = nullptr;
    m_penItem = nullptr;
}

// Reports true only in pointer mode, so a selection held under another tool counts as none.
void PageScene::checkSelection()
{
    emit itemSelected(m_mode == ShapeMode::Pointer && !selectedItems().isEmpty());
}

void PageScene::checkWebConnection()
{
    PageWindow *w = vellumo();
    if (!w || !w->isSharing())
        return;
    w->displayMessage(QStringLiteral("Sending data for object type: ") + QString::number(int(m_mode)));
    if (m_penItem && isInk(m_mode))
        w->itemFinished(m_penItem, true);
    else if (m_shapeItem && (m_shapeItem->isLineType() || m_shapeItem->isRectType()))
        w->itemFinished(m_shapeItem, true);
}

void PageScene::checkLogging()
{
    if (!isDataLoggingOptionChosen())
        return;
    if (XMLStreamWriter *xml = vellumo()->dataLogWriter())
        writeDrawnItem(*xml);
}

void PageScene::checkRecording()
{
    PageWindow *w = vellumo();
    if (!w || !w->isRecording())
        return;
    if (XMLStreamWriter *xml = w->recorderWriter())
        writeDrawnItem(*xml);
}

// Writes the stroke or shape of the current gesture. After an eraser gesture or a dropped shape
// both pointers are null and nothing is written.
void PageScene::writeDrawnItem(XMLStreamWriter &xml)
{
    if (m_penItem && isInk(m_mode))
        m_penItem->write(xml);
    else if (m_shapeItem)
        m_shapeItem->write(xml, QString());
}

void PageScene::showSelectedItemHandles(bool show)
{
    const auto selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox
            || type == ItemType::Web) {
            if (auto *base = dynamic_cast<ShapeBaseItem *>(item))
                base->showHandles(show);
        }
    }
}

// Starts a multiple move once per drag, at the first move with the left button down and at least
// two page items selected. A single item is left to the base class. The flag then blocks further
// calls until the release or the next press.
void PageScene::checkSelectedItemHandles(QGraphicsSceneMouseEvent *event)
{
    if (m_multiMove)
        return;
    int count = 0;
    const auto selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        if (isItem(item))
            ++count;
    }
    if (count < 2 || !(event->buttons() & Qt::LeftButton))
        return;
    m_multiMove = true;
    // The scene moves the items by the whole way from the press, so the
    // recorded offset is measured from there too.
    m_multiMoveStart = m_pressPos;
    m_multiMoveStartPos.clear();
    // The positions of all selected items are kept, groups included, so that moveSelection can
    // work out how far each one really went.
    for (QGraphicsItem *item : selected)
        m_multiMoveStartPos.insert(item, item->pos());
    showSelectedItemHandles(false);
}

// Records a finished multiple move as one undo step. QGraphicsScene has already shifted the items,
// so this makes the shift permanent and pushes the commands for it.
void PageScene::moveSelection(QPointF releasePos)
{
    m_undoStack.beginMacro(QString());
    const QPointF pointerTravel = releasePos - m_multiMoveStart;
    const auto selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        const int type = item->type();
        const auto start = m_multiMoveStartPos.constFind(item);
        // An item that stood at (10, 0) and is now at (40, 10) gets the offset (30, 10). An item
        // without a recorded start uses the pointer's travel instead.
        const QPointF offset = start != m_multiMoveStartPos.constEnd() ? item->pos() - *start : pointerTravel;
        if (type == ItemType::Stroke) {
            auto *stroke = static_cast<ShapePenItem *>(item);
            // A member moves with its group, so a command of its own would count the move twice.
            if (stroke->m_inGroup)
                continue;
            // The shift is copied first because setPos(0, 0) wipes it. moveStrokes takes it over,
            // the item's position returns to zero, and the command records the copy.
            QPointF q = stroke->pos();
            stroke->moveStrokes(q);
            stroke->setPos(0, 0);
            addToUndoStack(new MoveCommand(stroke, q, stroke->rotation()));
        } else if (type == ItemType::Shape || type == ItemType::TextBox) {
            auto *base = dynamic_cast<ShapeBaseItem *>(item);
            if (base && !base->m_inGroup)
                base->moveItem(this, offset);
        } else if (type == ItemType::Group) {
            static_cast<SelectionGroup *>(item)->moveItem(this, offset);
        }
    }
    m_undoStack.endMacro();
    // The keys are plain item pointers and must not outlast the move, as an item may be freed
    // later.
    m_multiMoveStartPos.clear();
    if (PageWindow *w = vellumo())
        w->updateUndoRedoActions();
}

void PageScene::initRubberband(QGraphicsSceneMouseEvent *event)
{
    if (m_rubberband)
        delete m_rubberband.data();
    m_rubberband = VLRubberband::create(event);
}

// Selects what the band touches and ends the band. The items are collected before QGraphicsScene
// handles the release and selected after it, so the selection made here is the last word.
void PageScene::selectRubberbandItems(QGraphicsSceneMouseEvent *event)
{
    const QPolygonF polygon = m_rubberband->getRect(event);
    const auto touched = items(polygon, Qt::IntersectsItemShape);
    QGraphicsScene::mouseReleaseEvent(event);
    for (QGraphicsItem *item : touched) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox
            || type == ItemType::Web) {
            // A group member is selected through its group; its own handle
            // must stay hidden.
            if (item->parentItem() && item->parentItem()->type() == ItemType::Group)
                continue;
            item->setSelected(true);
            if (auto *base = dynamic_cast<ShapeBaseItem *>(item))
                base->selectItem(true);
        } else if (type == ItemType::Group) {
            item->setSelected(true);
        }
    }
    m_rubberbandActive = false;
    update();
    m_rubberband->hide();
    m_repaintAfterHover = true;
}

// Groups the waiting strokes now. Stopping the timer keeps a pending timeout from following up on
// the same strokes.
void PageScene::autogroupStrokes()
{
    flushAutoGrouper(true);
    m_autoGroupTimer->stop();
}

void PageScene::mapFromScenePos(QGraphicsSceneMouseEvent *event, QPoint &point)
{
    // The event names the view's viewport, whose parent is the view. Without a view the caller's
    // point is left unchanged.
    QWidget *widget = event->widget();
    auto *view = widget ? qobject_cast<QGraphicsView *>(widget->parentWidget()) : nullptr;
    if (view)
        point = view->mapFromScene(event->scenePos());
}

// Applies the eraser's pending cuts to the page and its history, and returns whether it pushed a
// command. It may run many times in one gesture, and all runs share one undo step.
bool PageScene::updateAfterErase()
{
    if (!m_eraser)
        return false;
    const QVector<ScissorEraser::Cut> &cuts = m_eraser->pendingCuts();
    bool any = false;
    for (const ScissorEraser::Cut &cut : cuts)
        any = any || !cut.removed.isEmpty() || !cut.pieces.isEmpty();
    // Leaving before the macro opens means that a gesture which cuts nothing adds no empty undo
    // step.
    if (!any)
        return false;
    // Opened at the first real cut and left open across later calls. notifyEraseDone closes it.
    if (!m_eraseMacroOpen) {
        m_eraseMacroOpen = true;
        m_undoStack.beginMacro(QString());
    }
    PageWindow *w = vellumo();
    bool pushed = false;
    // Every stroke the segment cut leaves the page before the first piece
    // joins it: Qt re-sorts the page's item list on the first addition
    // after a removal, so this costs one sort per segment, not one per
    // stroke.
    QVector<QGraphicsItemGroup *> groups(cuts.size(), nullptr);
    QList<QGraphicsItem *> leaving;
    for (const ScissorEraser::Cut &cut : cuts) {
        for (ShapePenItem *stroke : cut.removed)
            leaving.append(stroke);
    }
    // Hiding makes Qt repaint the window at once, before the pieces join
    // the page; the views keep that area stale instead and paint it once
    // with the pieces.
    m_applyingErase = true;
    hideForRemoval(this, leaving);
    m_applyingErase = false;
    // What really left and what was made is kept per cut, so that the sharing loop below can pair
    // each stroke with its own pieces.
    QVector<QList<ShapePenItem *>> gone(cuts.size());
    QVector<QList<ShapePenItem *>> made(cuts.size());
    for (int i = 0; i < cuts.size(); ++i) {
        for (ShapePenItem *stroke : cuts.at(i).removed) {
            if (stroke->scene() != this)
                continue;
            // The group is read before the delete command runs, because the pieces of this cut are
            // to join the same group.
            groups[i] = stroke->m_inGroup ? stroke->m_group : nullptr;
            m_undoStack.push(new DeleteCommand(this, stroke));
            pushed = true;
            gone[i].append(stroke);
        }
    }
    for (int i = 0; i < cuts.size(); ++i) {
        for (ShapePenItem *piece : cuts.at(i).pieces) {
            // The eraser's piece serves as a pattern. The page gets a new stroke with the same
            // mode, pen, scale and points, and the kept z value leaves it at the height the piece
            // carries.
            auto *stroke = new ShapePenItem(piece->m_mode, m_itemMenu, this, nullptr);
            stroke->setPen(piece->m_pen);
            stroke->setScale(piece->scale());
            stroke->setZValue(piece->zValue());
            stroke->m_smooth = isSmoothDrawingOptionChosen();
            stroke->m_erasedPiece = true;
            for (const QPointF &point : qAsConst(piece->m_points))
                stroke->addPoint(point);
            // Finished before it joins its group or the page, so that it
            // joins with its final bounds: one repaint of its own area, one
            // index entry, and the group's box grows only by the piece.
            stroke->refresh(w ? w->currentView() : nullptr, this, true);
            stroke->setCenterPoint();
            if (groups.at(i))
                stroke->setShapeGroup(groups.at(i));
            m_undoStack.push(new AddCommand(stroke, this));
            pushed = true;
            // Makes the new piece available for cutting by later segments of the same gesture.
            m_eraser->addErasable(stroke);
            made[i].append(stroke);
        }
    }
    // A meeting replays the cut stroke by stroke: each cut stroke goes, then
    // its own pieces come.
    if (w) {
        for (int i = 0; i < cuts.size(); ++i) {
            for (ShapePenItem *stroke : qAsConst(gone.at(i)))
                w->itemRemoved(stroke);
            for (ShapePenItem *stroke : qAsConst(made.at(i)))
                w->itemFinished(stroke, true);
        }
    }
    return pushed;
}

// Ends the eraser's gesture. The macro is closed only if a cut opened it, because endMacro must
// match a beginMacro.
void PageScene::notifyEraseDone()
{
    if (m_eraseMacroOpen) {
        m_undoStack.endMacro();
        m_eraseMacroOpen = false;
    }
    m_eraser.reset();
}
