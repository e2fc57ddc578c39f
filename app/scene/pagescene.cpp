#include "pagescene.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/xmlstreamwriter.h"
#include "scene/backgroundimage.h"
#include "scene/scissoreraser.h"
#include "scene/strokeautogrouper.h"
#include "scene/undocommands.h"
#include "scene/vlrubberband.h"
#include "base/attributemanager.h"
#include "base/helpers.h"

#include <modalquestions.h>
#include <screenfacts.h>

#include <QAction>
#include <QGraphicsItemGroup>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <QUndoGroup>

namespace {

constexpr int kShadedAlpha = 154;

bool isInk(ShapeMode::Mode mode)
{
    return isInkMode(int(mode));
}

} // namespace

PageScene::PageScene(QMenu *itemMenu, int pageId, ShapeMode::Mode mode, QObject *window)
    : QGraphicsScene(window), m_Vellumo(window), m_itemMenu(nullptr), m_pageId(0)
{
    setItemIndexMethod(QGraphicsScene::NoIndex);
    m_textFont = defaultTextFont();

    m_shapeColor = Qt::magenta;
    m_textColor = Qt::black;
    m_penColor = Qt::blue;
    m_highlighterColor = Qt::cyan;
    m_penWidth = 6;

    auto roundPen = [](const QColor &color, int width) {
        QPen pen(color);
        pen.setWidth(width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    };
    m_penToolPen = roundPen(m_penColor, 6);
    m_highlighterPen = roundPen(m_highlighterColor, 6);
    m_shapePen = roundPen(m_shapeColor, 6);

    m_noFillBrush = QBrush(m_shapeColor, Qt::NoBrush);
    m_solidBrush = QBrush(m_shapeColor, Qt::SolidPattern);
    QColor shaded = m_shapeColor;
    shaded.setAlpha(kShadedAlpha);
    m_shadedBrush = QBrush(shaded, Qt::SolidPattern);

    PageWindow *main = vellumo();
    if (AttributeManager *attributes = main ? main->toolAttributes() : nullptr) {
        m_shapeColor = attributes->currentShapeColor();
        m_penColor = attributes->currentPenColor();
        m_penWidth = attributes->currentPenWidth();
        m_penToolPen.setWidth(m_penWidth);
        m_highlighterColor = attributes->currentHLColor();
        m_highlighterPen.setColor(m_highlighterColor);
        m_highlighterPen.setWidth(attributes->currentHLWidth());
        m_shapePen.setColor(attributes->currentShapeColor());
        m_shapePen.setWidth(attributes->currentShapeWidth());
        m_solidBrush.setColor(attributes->currentShapeColor());
        m_shadedBrush.setColor(attributes->currentShapeColor());
    }

    m_itemMenu = itemMenu;
    m_mode = mode;
    m_pageId = pageId;

    m_autoGrouper = new StrokeAutoGrouper(this);
    connect(&m_undoStack, &QUndoStack::indexChanged, this, &PageScene::rememberHistoryItems);
    m_autoGroupTimer = new QTimer(this);
    connect(m_autoGroupTimer, &QTimer::timeout, this, &PageScene::autogroupStrokes);

    if (main) {
        connect(this, QOverload<bool>::of(&PageScene::itemSelected), window,
                [main](bool selected) { main->itemSelected(selected); });
        connect(this, &PageScene::displayMessage, window, [main](QString text) { main->displayMessage(text); });
    }
}

namespace {

// Items that the add and delete commands below this command hold, and the
// groups that its group commands for the given page hold.
void collectCommandItems(const QUndoCommand *command, QSet<QGraphicsItem *> &items,
                         QSet<QGraphicsItem *> *groups = nullptr, const QGraphicsScene *page = nullptr)
{
    if (!command)
        return;
    if (auto *add = dynamic_cast<const AddCommand *>(command)) {
        if (add->item())
            items.insert(add->item());
    } else if (auto *remove = dynamic_cast<const DeleteCommand *>(command)) {
        if (remove->item())
            items.insert(remove->item());
    } else if (groups) {
        QGraphicsItem *group = nullptr;
        if (auto *create = dynamic_cast<const CreateGroup *>(command))
            group = create->page() == page ? create->group() : nullptr;
        else if (auto *ungroup = dynamic_cast<const RemoveGroup *>(command))
            group = ungroup->page() == page ? ungroup->group() : nullptr;
        if (group)
            groups->insert(group);
    }
    for (int i = 0; i < command->childCount(); ++i)
        collectCommandItems(command->child(i), items, groups, page);
}

} // namespace

void PageScene::rememberHistoryItems()
{
    // The step just pushed or redone (a macro with all its children).
    const int index = m_undoStack.index();
    if (index <= 0 || index > m_undoStack.count())
        return;
    QSet<QGraphicsItem *> items;
    collectCommandItems(m_undoStack.command(index - 1), items);
    for (QGraphicsItem *item : qAsConst(items)) {
        if (QGraphicsObject *object = item->toGraphicsObject())
            m_historyItems.insert(item, object);
    }
}

bool PageScene::isHeldByUndo(QGraphicsItem *item) const
{
    QSet<QGraphicsItem *> held;
    for (int i = 0; i < m_undoStack.count(); ++i)
        collectCommandItems(m_undoStack.command(i), held);
    return held.contains(item);
}

PageScene::~PageScene()
{
    delete m_eraser;
    m_eraser = nullptr;
    m_eraseMacroOpen = false;
    delete m_BGImageItem;
    m_BGImageItem = nullptr;
    // Clears the undo stack too, after noting what its commands hold.
    clearScene();
    delete m_autoGrouper;
    m_autoGrouper = nullptr;
    if (m_rubberband)
        delete m_rubberband.data();
}

PageWindow *PageScene::vellumo() const
{
    return PageWindow::of(m_Vellumo);
}

// --- options -----------------------------------------------------------------

bool PageScene::isSmoothDrawingOptionChosen() const
{
    PageWindow *w = vellumo();
    return w ? w->drawingOptions().smoothDrawing : true;
}

bool PageScene::isAutogroupOptionChosen() const
{
    PageWindow *w = vellumo();
    return w ? w->drawingOptions().autoGroup : false;
}

int PageScene::getSmartStrokeGroupTimeout() const
{
    PageWindow *w = vellumo();
    return w ? w->drawingOptions().autoGroupTimeout : 2000;
}

double PageScene::getSmartStrokeGroupDistance() const
{
    PageWindow *w = vellumo();
    return w ? w->drawingOptions().autoGroupDistance : 150.0;
}

bool PageScene::isDataLoggingOptionChosen() const
{
    PageWindow *w = vellumo();
    return w && w->isDataLogging();
}

int PageScene::getBoardWidth() const
{
    // The screen facts seam answers for the screen that shows the window.
    const int width = ScreenFacts::instance().primaryGeometry().width();
    return width > 0 ? width : 800;
}

QRect PageScene::getParentRect() const
{
    PageWindow *w = vellumo();
    Q_ASSERT(w);
    if (!w)
        return QRect();
    const QRect geometry = w->windowWidget()->geometry();
    return QRect(0, 0, geometry.width(), geometry.height());
}

int PageScene::getEraserPenSizeIndex() const
{
    // A page without a window (a benchmark's) answers "not known", which
    // the eraser takes as its default size.
    PageWindow *w = vellumo();
    return w ? w->getEraserPenSizeIndex() : 0;
}

// --- tool settings -----------------------------------------------------------

void PageScene::setMode(ShapeMode::Mode mode)
{
    if (mode == ShapeMode::Text && m_mode != ShapeMode::Text) {
        ShapeTextItem::s_TextMode = 0;
        flushAutoGrouper(true);
    } else if (mode != m_mode) {
        flushAutoGrouper(true);
    }
    m_mode = mode;
    m_autoGroupTimer->stop();
    setShapesMoveable();
}

void PageScene::setLineColor(QColor color)
{
    m_penColor = color;
    m_penToolPen.setColor(color);
    update();
}

void PageScene::setLineWidth(int width)
{
    m_penWidth = width;
    m_penToolPen.setWidth(width);
}

void PageScene::setHighlighterColor(QColor color)
{
    m_highlighterColor = color;
    m_highlighterPen.setColor(color);
    update();
}

void PageScene::setHLWidth(int width)
{
    m_highlighterPen.setWidth(width);
}

void PageScene::setItemColor(QColor color)
{
    m_shapeColor = color;
    m_noFillBrush.setColor(color);
    m_solidBrush.setColor(color);
    m_shadedBrush.setColor(color);
    m_shapePen.setColor(color);
    update();
}

void PageScene::setItemWidth(int width)
{
    m_shapePen.setWidth(width);
}

void PageScene::setEraserSize(int size)
{
    if (PageWindow *w = vellumo())
        w->eraserSizeChosen(size);
}

void PageScene::setDefaultFont()
{
    QFont font;
    if (PageWindow *w = vellumo())
        font.setFamily(w->windowWidget()->font().family());
    font.setPointSize(18);
    font.setWeight(50);
    font.setStyle(QFont::StyleNormal);
    font.setUnderline(false);
    m_textFont = font;
    m_textColor = Qt::black;
}

// --- kind tests, z order, lookup ---------------------------------------------

bool PageScene::isItem(QGraphicsItem *item)
{
    return item && ItemType::isContentType(item->type());
}

bool PageScene::isItemType(int type) const
{
    const auto selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        if (item->type() == type)
            return true;
    }
    return false;
}

bool PageScene::isPageEmpty(bool checkBackground) const
{
    if (!items().isEmpty())
        return false;
    if (!checkBackground)
        return true;
    if (m_BGImageItem)
        return false;
    return !m_hasBackgroundColor;
}

double PageScene::getMaxZValue() const
{
    double z = 0;
    const auto all = items();
    for (QGraphicsItem *item : all) {
        if (isItem(item) && item->zValue() >= z)
            z = item->zValue();
    }
    return z;
}

double PageScene::getMinZValue() const
{
    double z = 100;
    const auto all = items();
    for (QGraphicsItem *item : all) {
        if (isItem(item) && item->zValue() <= z)
            z = item->zValue();
    }
    return z;
}

double PageScene::getZValue() const
{
    return getMaxZValue() + 0.1;
}

SelectionGroup *PageScene::findGroupItem(int groupId)
{
    for (SelectionGroup *group : qAsConst(m_groupList)) {
        if (group && group->groupId == groupId) {
            // A group announced by a reader before its members (addGroupItem
            // with an id) joins the page when it is first looked up.
            if (!group->scene())
                addItem(group);
            return group;
        }
    }
    return nullptr;
}

// --- undo entry points ---------------------------------------------------------

void PageScene::addToUndoStack(QUndoCommand *command)
{
    m_undoStack.push(command);
    PageWindow *w = vellumo();
    if (!w)
        return;
    w->updateUndoRedoActions();
    w->setDocumentModified();
}

void PageScene::deleteItem(QGraphicsItem *item)
{
    m_undoStack.push(new DeleteCommand(this, item));
}

// --- clearing ------------------------------------------------------------------

void PageScene::clearItems()
{
    m_textItem = nullptr;
    m_penItem = nullptr;
    m_shapeItem = nullptr;
}

void PageScene::removeShapes()
{
    const auto all = items();
    for (QGraphicsItem *item : all)
        item->hide();
    for (QGraphicsItem *item : all) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox
            || type == ItemType::Web) {
            if (item->scene() == this)
                removeItem(item);
            if (type == ItemType::Web)
                delete item;
        }
    }
}

void PageScene::removeGroups()
{
    const auto all = items();
    for (QGraphicsItem *item : all) {
        if (item->type() != ItemType::Group)
            continue;
        // Every group is a QGraphicsItemGroup.
        auto *group = static_cast<QGraphicsItemGroup *>(item);
        group->hide();
        const auto children = group->childItems();
        for (QGraphicsItem *child : children)
            group->removeFromGroup(child);
        removeItem(group);
    }
    m_groupList.clear();
}

void PageScene::clearScene()
{
    // Items and groups that the page shows or that its history keeps alive
    // (taken off by a delete or an undone add): once the history is cleared
    // nothing holds them any more, so they are freed here.
    QSet<QGraphicsItem *> held;
    QSet<QGraphicsItem *> groups;
    for (SelectionGroup *group : qAsConst(m_groupList))
        groups.insert(group);
    for (int i = 0; i < m_undoStack.count(); ++i)
        collectCommandItems(m_undoStack.command(i), held, &groups, this);
    for (auto it = m_historyItems.constBegin(); it != m_historyItems.constEnd(); ++it) {
        if (!it.value().isNull())
            held.insert(it.key());
    }
    m_historyItems.clear();
    const auto onPage = items();
    for (QGraphicsItem *item : onPage) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox)
            held.insert(item);
        else if (type == ItemType::Group)
            groups.insert(item);
        else if (type == ItemType::Web)
            held.remove(item); // removeShapes frees web items itself
    }

    removeGroups();
    removeShapes();
    m_undoStack.clear();

    // Nothing of the page's gesture, eraser or stroke run may point at them.
    if (m_eraser) {
        delete m_eraser;
        m_eraser = nullptr;
        m_eraseMacroOpen = false;
    }
    clearItems();
    if (m_autoGrouper) {
        delete m_autoGrouper;
        m_autoGrouper = new StrokeAutoGrouper(this);
    }

    for (QGraphicsItem *group : qAsConst(groups)) {
        if (group->scene())
            continue;
        // A group frees its children: its members are not its own.
        const auto children = group->childItems();
        for (QGraphicsItem *child : children) {
            if (dynamic_cast<ShapeBaseItem *>(child))
                static_cast<QGraphicsItemGroup *>(group)->removeFromGroup(child);
        }
        delete group;
    }
    for (QGraphicsItem *item : qAsConst(held)) {
        // A group that a delete command held went with the groups above.
        if (groups.contains(item))
            continue;
        // Web items are destroyed by removeShapes; grouped items belong to
        // their group.
        if (!item->scene() && !item->parentItem() && item->type() != ItemType::Web)
            delete item;
    }
}

// --- hooks to classes that arrive later ------------------------------------------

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

// --- pointer input -------------------------------------------------------------

void PageScene::addPenItem(QPointF point)
{
    auto *stroke = new ShapePenItem(m_mode, m_itemMenu, this, nullptr);
    m_penItem = stroke;
    stroke->m_page = this;
    stroke->setZValue(getZValue());
    stroke->setFlag(QGraphicsItem::ItemIsSelectable, false);
    stroke->m_smooth = isSmoothDrawingOptionChosen();
    m_penToolPen.setColor(m_penColor);
    m_penToolPen.setWidth(m_penWidth);
    stroke->setPen(m_mode == ShapeMode::Pen ? m_penToolPen : m_highlighterPen);
    stroke->addPoint(point);
    m_undoStack.push(new AddCommand(stroke, this));
    emit itemShapeInserted(nullptr);
}

ShapeItem *PageScene::addLineItem(ShapeMode::Mode mode, QPointF point)
{
    auto *shape = new ShapeItem(mode, m_itemMenu);
    m_shapeItem = shape;
    shape->m_page = this;
    shape->setLinePoints(point, point);
    shape->setZValue(getZValue());
    shape->setPen(m_shapePen);
    addItem(shape);
    emit itemShapeInserted(nullptr);
    return shape;
}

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

void PageScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_pressPos = event->scenePos();
    m_multiMove = false;
    if (event->button() != Qt::LeftButton)
        return;

    QGraphicsItem *item = itemAt(event->scenePos(), QTransform());
    if (!item && m_mode == ShapeMode::Pointer) {
        if (PageWindow *w = vellumo())
            w->hideTextTool();
        clearTextSelection();
        m_rubberbandActive = true;
        initRubberband(event);
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    if (checkTextMode(item, event))
        return;

    switch (m_mode) {
    case ShapeMode::Pen:
    case ShapeMode::Highlighter:
        addPenItem(event->scenePos());
        m_autoGroupTimer->stop();
        autoGrouperStrokeStart(m_penItem);
        break;
    case ShapeMode::Line:
    case ShapeMode::ArrowTo:
    case ShapeMode::ArrowBoth:
        addLineItem(m_mode, event->scenePos());
        break;
    case ShapeMode::Text:
        if (ShapeTextItem::s_TextMode != 0)
            break;
        if (m_textFlag) {
            m_textFlag = false;
            if (PageWindow *w = vellumo())
                w->hideTextTool();
            QGraphicsScene::mousePressEvent(event);
            return;
        }
        m_textFlag = true;
        m_textItem = addTextItem(event->scenePos());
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
    case ShapeMode::Eraser:
        delete m_eraser;
        m_eraser = new ScissorEraser(this, m_penToolPen.widthF());
        m_eraser->onPenDown(event->scenePos());
        break;
    default:
        break;
    }
    QGraphicsScene::mousePressEvent(event);
}

void PageScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pageIdText.isEmpty() && !(event->buttons() & Qt::LeftButton)) {
        QGraphicsScene::mouseMoveEvent(event);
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
        m_penItem->refresh(w ? w->currentView() : nullptr, this, false);
        return;
    }
    if (m_mode == ShapeMode::Text) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    if (m_mode == ShapeMode::Pointer) {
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
        const QRectF before = m_shapeItem->sceneBoundingRect();
        if (m_shapeItem->isLineType()) {
            m_shapeItem->setLinePoint(event->scenePos());
            update(before.united(m_shapeItem->sceneBoundingRect()));
        } else if (m_shapeItem->isRectType()) {
            m_dragRect = QRectF(m_pressPos, QSizeF(event->scenePos().x() - m_pressPos.x(),
                                                   event->scenePos().y() - m_pressPos.y()))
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
    if (m_rubberbandActive && m_rubberband
        && (event->scenePos() - m_pressPos).manhattanLength() > 3.0) {
        selectRubberbandItems(event);
        checkSelection();
        return;
    }
    m_rubberbandActive = false;
    if (m_rubberband)
        m_rubberband->hide();
    if (m_shapeItem)
        checkShapeItem();
    if (m_penItem && isInk(m_mode)) {
        m_penItem->checkPoints();
        PageWindow *w = vellumo();
        m_penItem->refresh(w ? w->currentView() : nullptr, this, true);
        autoGrouperAddStroke(m_penItem);
    }
    m_repaintAfterHover = true;
    mouseReleaseUpdates(event);
}

void PageScene::checkShapeItem()
{
    ShapeItem *shape = m_shapeItem;
    if (!shape || !(shape->isLineType() || shape->isRectType()))
        return;
    removeItem(shape);
    const bool empty = shape->isRectType()
                           ? (shape->m_rect.width() <= 0 || shape->m_rect.height() <= 0)
                           : shape->line().length() <= 2;
    if (empty) {
        delete shape;
        m_shapeItem = nullptr;
        return;
    }
    m_undoStack.push(new AddCommand(shape, this));
    emit itemShapeInserted(nullptr);
    shape->setCenterPoint();
}

void PageScene::mouseReleaseUpdates(QGraphicsSceneMouseEvent *event)
{
    if (m_multiMove) {
        showSelectedItemHandles(true);
        moveSelection(event->scenePos());
    }
    m_multiMove = false;

    if (m_penItem && isInk(m_mode)) {
        update(m_penItem->sceneBoundingRect());
        m_repaintAfterHover = false;
    } else if (m_shapeItem) {
        update(m_shapeItem->sceneBoundingRect());
        m_repaintAfterHover = false;
    } else {
        update();
    }

    QGraphicsScene::mouseReleaseEvent(event);

    if (m_mode != ShapeMode::Pointer && m_mode != ShapeMode::Text)
        clearSelection();
    checkSelection();

    if (m_mode == ShapeMode::Eraser && m_eraser) {
        m_eraser->onPenUp(event->scenePos());
        notifyEraseDone();
        emit itemShapeInserted(nullptr);
    } else if (isInk(m_mode)) {
        m_autoGroupTimer->start(getSmartStrokeGroupTimeout());
    }

    checkWebConnection();
    checkLogging();
    checkRecording();

    m_shapeItem = nullptr;
    m_penItem = nullptr;
}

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
    for (QGraphicsItem *item : selected)
        m_multiMoveStartPos.insert(item, item->pos());
    showSelectedItemHandles(false);
}

void PageScene::moveSelection(QPointF releasePos)
{
    m_undoStack.beginMacro(QString());
    const QPointF pointerTravel = releasePos - m_multiMoveStart;
    const auto selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        const int type = item->type();
        const auto start = m_multiMoveStartPos.constFind(item);
        const QPointF offset = start != m_multiMoveStartPos.constEnd() ? item->pos() - *start : pointerTravel;
        if (type == ItemType::Stroke) {
            auto *stroke = static_cast<ShapePenItem *>(item);
            if (stroke->m_inGroup)
                continue;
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
    m_multiMoveStartPos.clear();
    if (PageWindow *w = vellumo())
        w->updateUndoRedoActions();
}

void PageScene::setShapesMoveable()
{
    const bool pointer = m_mode == ShapeMode::Pointer;
    const auto all = items();
    for (QGraphicsItem *item : all) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::Web
            || type == ItemType::Group) {
            item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
            item->setFlag(QGraphicsItem::ItemIsMovable, pointer);
            if (type == ItemType::Group) {
                item->setFlag(QGraphicsItem::ItemIsSelectable, pointer);
            } else {
                item->unsetCursor();
                auto *base = dynamic_cast<ShapeBaseItem *>(item);
                if (base)
                    base->m_hover = false;
                item->setFlag(QGraphicsItem::ItemIsSelectable, !(base && base->m_inGroup));
            }
        } else if (type == ItemType::TextBox) {
            item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, pointer);
            item->setFlag(QGraphicsItem::ItemIsMovable, pointer);
            auto *base = dynamic_cast<ShapeBaseItem *>(item);
            item->setFlag(QGraphicsItem::ItemIsSelectable, !(base && base->m_inGroup));
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item))
                text->setTextInteractionFlags(m_mode == ShapeMode::Text ? Qt::TextEditorInteraction
                                                                        : Qt::NoTextInteraction);
        }
    }
    if (pointer) {
        ShapeTextItem::s_TextMode = 2;
        if (PageWindow *w = vellumo())
            w->hideTextTool();
    }
}

bool PageScene::isGroupItemSelected() const
{
    const auto selected = selectedItems();
    return selected.size() == 1 && selected.first()->type() == ItemType::Group;
}

// --- rubber band -----------------------------------------------------------------

void PageScene::initRubberband(QGraphicsSceneMouseEvent *event)
{
    if (m_rubberband)
        delete m_rubberband.data();
    m_rubberband = VLRubberband::create(event);
}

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

// --- menus, keys, focus ----------------------------------------------------------

void PageScene::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    QGraphicsItem *item = itemAt(event->scenePos(), QTransform());
    if (item && item->type() == ItemType::TextBox && item->isSelected()) {
        // A text box being edited shows its own menu (text box class).
        QGraphicsScene::contextMenuEvent(event);
        return;
    }
    if (isGroupItemSelected()) {
        showGroupMenu(event->screenPos());
        return;
    }
    PageWindow *w = vellumo();
    if (!selectedItems().isEmpty()) {
        if (w)
            w->itemMenuAboutToShow();
        if (m_itemMenu)
            ModalQuestions::instance().execMenu(m_itemMenu, event->screenPos());
        return;
    }
    if (!w)
        return;
    QMenu menu(w->windowWidget());
    w->fillPageMenu(&menu);
    w->itemMenuAboutToShow();
    ModalQuestions::instance().execMenu(&menu, event->screenPos());
    event->accept();
}

void PageScene::showGroupMenu(QPoint screenPos)
{
    PageWindow *w = vellumo();
    if (!w)
        return;
    w->itemMenuAboutToShow();
    QMenu menu(w->windowWidget());
    w->fillGroupMenu(&menu, selectedItems().size() > 1);
    ModalQuestions::instance().execMenu(&menu, screenPos);
}

void PageScene::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        PageWindow *w = vellumo();
        if (w && w->confirmToSaveAnnotateView() != 0) {
            event->accept();
            return;
        }
        emit setNormalView();
    }
    QGraphicsScene::keyPressEvent(event);
}

void PageScene::focusInEvent(QFocusEvent *event)
{
    if (PageWindow *w = vellumo())
        w->pageFocusIn(event);
}

void PageScene::focusOutEvent(QFocusEvent *event)
{
    QGraphicsScene::focusOutEvent(event);
    flushAutoGrouper(true);
}

void PageScene::pageAboutToChange()
{
    flushAutoGrouper(true);
}

void PageScene::autogroupStrokes()
{
    flushAutoGrouper(true);
    m_autoGroupTimer->stop();
}

// --- group list, items made elsewhere, lookup -------------------------------------

QGraphicsItem *PageScene::createGroupItem()
{
    auto *group = new SelectionGroup(this);
    PageWindow *w = vellumo();
    PageScene *current = (w && w->currentPage()) ? w->currentPage() : this;
    current->addToUndoStack(new CreateGroup(group, current));
    m_groupList.append(group);
    return group;
}

void PageScene::addGroupItem(int groupId, int, QString)
{
    auto *group = new SelectionGroup(this);
    group->groupId = groupId;
    m_groupList.append(group);
}

void PageScene::addGroupItem(SelectionGroup *group)
{
    if (!group)
        return;
    m_groupList.append(group);
    if (group->scene() != this)
        addItem(group);
    emit itemShapeInserted(nullptr);
}

void PageScene::removeGroupItem(SelectionGroup *group)
{
    if (group)
        group->hide();
    m_groupList.removeOne(group);
    emit itemShapeInserted(nullptr);
}

void PageScene::addShapeItem(QGraphicsItem *item)
{
    m_undoStack.push(new AddCommand(item, this));
    emit itemShapeInserted(nullptr);
}

QGraphicsItem *PageScene::findShapeItem(const QString &remoteId) const
{
    const auto all = items();
    for (QGraphicsItem *item : all) {
        const int type = item->type();
        if (type != ItemType::Stroke && type != ItemType::Shape && type != ItemType::TextBox)
            continue;
        auto *base = dynamic_cast<ShapeBaseItem *>(item);
        if (base && base->m_remoteId == remoteId)
            return item;
    }
    return nullptr;
}

void PageScene::mapFromScenePos(QGraphicsSceneMouseEvent *event, QPoint &point)
{
    QWidget *widget = event->widget();
    auto *view = widget ? qobject_cast<QGraphicsView *>(widget->parentWidget()) : nullptr;
    if (view)
        point = view->mapFromScene(event->scenePos());
}

// --- content operations ----------------------------------------------------------

QWidget *PageScene::ownerWidget() const
{
    PageWindow *w = vellumo();
    return w ? w->windowWidget() : nullptr;
}

QSize PageScene::ownerSize() const
{
    auto *w = qobject_cast<QWidget *>(m_Vellumo);
    return w ? w->size() : QSize();
}

double PageScene::ownerZoomFactor() const
{
    PageWindow *w = vellumo();
    return w ? w->zoomFactor() : 1.0;
}

void PageScene::sendImageToMeeting(ShapeItem *image)
{
    if (PageWindow *w = vellumo())
        w->itemFinished(image, true);
}

bool PageScene::updateAfterErase()
{
    if (!m_eraser)
        return false;
    const QList<ShapePenItem *> removed = m_eraser->removeObjectsAfterErase();
    const QList<ShapePenItem *> pieces = m_eraser->newObjectsAfterErase();
    if (removed.isEmpty() && pieces.isEmpty())
        return false;
    if (!m_eraseMacroOpen) {
        m_eraseMacroOpen = true;
        m_undoStack.beginMacro(QString());
    }
    PageWindow *w = vellumo();
    bool pushed = false;
    QGraphicsItemGroup *group = nullptr;
    const auto all = items();
    for (ShapePenItem *stroke : removed) {
        if (!all.contains(stroke))
            continue;
        group = stroke->m_inGroup ? stroke->m_group : nullptr;
        m_undoStack.push(new DeleteCommand(this, stroke));
        pushed = true;
        if (w)
            w->itemRemoved(stroke);
    }
    for (ShapePenItem *piece : pieces) {
        auto *stroke = new ShapePenItem(piece->m_mode, m_itemMenu, this, nullptr);
        stroke->setPen(piece->m_pen);
        stroke->setScale(piece->scale());
        stroke->setZValue(piece->zValue());
        stroke->m_smooth = isSmoothDrawingOptionChosen();
        stroke->m_erasedPiece = true;
        if (group)
            stroke->setShapeGroup(group);
        for (const QPointF &point : qAsConst(piece->m_points))
            stroke->addPoint(point);
        m_undoStack.push(new AddCommand(stroke, this));
        pushed = true;
        stroke->refresh(w ? w->currentView() : nullptr, this, true);
        stroke->setCenterPoint();
        if (w)
            w->itemFinished(stroke, true);
    }
    return pushed;
}

void PageScene::notifyEraseDone()
{
    if (m_eraseMacroOpen) {
        m_undoStack.endMacro();
        m_eraseMacroOpen = false;
    }
    delete m_eraser;
    m_eraser = nullptr;
}
