// The page core: construction and teardown, the window's options, tool
// settings, undo entry points, menus, keys and focus.
#include "pagescene.h"

#include "base/attributemanager.h"
#include "base/helpers.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/xmlstreamwriter.h"
#include "scene/backgroundimage.h"
#include "scene/scissoreraser.h"
#include "scene/strokeautogrouper.h"
#include "scene/strokecontainers.h"
#include "scene/undocommands.h"
#include "scene/vlrubberband.h"

#include <modalquestions.h>
#include <screenfacts.h>

#include <QAction>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace {

// Qt's alpha scale runs from 0 to 255, so 154 is an opacity of about 0.6.
constexpr int kShadedAlpha = 154;

} // namespace

PageScene::PageScene(QMenu *itemMenu, int pageId, ShapeMode::Mode mode, QObject *window)
    : QGraphicsScene(window), m_Vellumo(window), m_itemMenu(nullptr), m_pageId(0)
{
    // With no index, adding or moving an item costs no index upkeep, but every lookup walks the
    // items. Code that needs stacking order has to sort for itself and not rely on the order of
    // items().
    setItemIndexMethod(QGraphicsScene::NoIndex);
    m_textFont = defaultTextFont();

    // These values are what a page without a window keeps. Where the window has an attribute
    // manager, the block further down replaces many of them, so the pens and brushes must exist
    // before it runs.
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

    // The colour is stored although a NoBrush pattern paints nothing, so the three brushes can be
    // recoloured in the same way.
    m_noFillBrush = QBrush(m_shapeColor, Qt::NoBrush);
    m_solidBrush = QBrush(m_shapeColor, Qt::SolidPattern);
    QColor shaded = m_shapeColor;
    shaded.setAlpha(kShadedAlpha);
    m_shadedBrush = QBrush(shaded, Qt::SolidPattern);

    // This works only because the initialiser list has already stored the window. The result is
    // null when the page has no window, and then both the attributes and the connections below are
    // skipped.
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
    // Assigned directly and not through setMode, which would stop m_autoGroupTimer before it has
    // been made.
    m_mode = mode;
    m_pageId = pageId;

    m_autoGrouper = std::make_unique<StrokeAutoGrouper>(this);
    m_containers = std::make_unique<StrokeContainers>(this);
    // The page is the timer's QObject parent and frees it. Nothing starts it here.
    m_autoGroupTimer = new QTimer(this);
    connect(m_autoGroupTimer, &QTimer::timeout, this, &PageScene::autogroupStrokes);

    if (main) {
        // itemSelected has two overloads, one with an item and one with a bool; only the bool one
        // goes to the window. Giving the window as context object makes Qt drop both connections
        // when it is destroyed.
        connect(this, QOverload<bool>::of(&PageScene::itemSelected), window,
                [main](bool selected) { main->itemSelected(selected); });
        connect(this, &PageScene::displayMessage, window,
                [main](QString text) { main->displayMessage(text); });
    }
}

void PageScene::itemsPaintedBy(QPainter *painter, QWidget *viewport)
{
    // Given no items, QGraphicsScene paints nothing and only takes note.
    QGraphicsScene::drawItems(painter, 0, nullptr, nullptr, viewport);
}

PageScene::~PageScene()
{
    // The order is deliberate in the body: eraser and background go first, then the items and the
    // undo stack, then the auto-grouper. All of this runs while the remaining members, such as the
    // stroke index and the containers, still exist, since members are destroyed only after the
    // body.
    m_eraser.reset();
    m_eraseMacroOpen = false;
    m_BGImageItem.reset();
    // Clears the undo stack too, which frees what its commands hold.
    clearScene();
    m_autoGrouper.reset();
    // The QPointer turns null if the rubber band was already deleted elsewhere, so it is not
    // deleted twice.
    if (m_rubberband)
        delete m_rubberband.data();
}

PageWindow *PageScene::vellumo() const
{
    // Resolved anew on each call. Callers must accept null, which is what a page without a window
    // gets.
    return PageWindow::of(m_Vellumo);
}

// --- options -----------------------------------------------------------------

bool PageScene::isSmoothDrawingOptionChosen() const
{
    PageWindow *w = vellumo();
    // Without a window the option readers answer fixed defaults: smoothing on, auto-grouping off,
    // a timeout of 2000, a distance of 150.0 and no data logging.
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
    // A screen that reports no width, such as 0, gives 800; a reported 1920 is returned as it is.
    return width > 0 ? width : 800;
}

QRect PageScene::getParentRect() const
{
    PageWindow *w = vellumo();
    // The assertion stops debug builds only. Where it is compiled out, the test after it returns
    // an empty rectangle.
    Q_ASSERT(w);
    if (!w)
        return QRect();
    const QRect geometry = w->windowWidget()->geometry();
    // The window's position is dropped: a window at (100, 50) of 1280 by 720 gives (0, 0, 1280,
    // 720).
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
    // Both branches flush, so any real change of tool flushes the auto-grouper, and does so while
    // m_mode still holds the old tool. Entering Text also resets s_TextMode, which is static and
    // so shared by all pages. Choosing the current mode again skips the flush but still stops the
    // timer and reapplies the item flags.
    if (mode == ShapeMode::Text && m_mode != ShapeMode::Text) {
        ShapeTextItem::s_TextMode = 0;
        flushAutoGrouper(true);
    } else if (mode != m_mode) {
        flushAutoGrouper(true);
    }
    m_mode = mode;
    m_autoGroupTimer->stop();
    // Must come after m_mode is set, because it reads the mode to choose the flags.
    setShapesMoveable();
}

void PageScene::setLineColor(QColor color)
{
    // The colour is held twice, on its own and inside the pen, and both must change together or
    // penColor() and penToolPen() would disagree.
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
    // Unlike the pen tool's width, this one has no member of its own; the pen is its only store on
    // the page.
    m_highlighterPen.setWidth(width);
}

void PageScene::setItemColor(QColor color)
{
    m_shapeColor = color;
    // setColor leaves a brush's pattern alone, so the no-fill brush still fills nothing after a
    // colour change.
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
    // The page keeps no eraser size. The window holds it, and getEraserPenSizeIndex asks the
    // window for it.
    if (PageWindow *w = vellumo())
        w->eraserSizeChosen(size);
}

void PageScene::setDefaultFont()
{
    // Starts from a fresh font, not from m_textFont, so nothing set earlier, such as italics,
    // carries over. Without a window the family is the application's default.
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

// --- kind tests ----------------------------------------------------------------

bool PageScene::movingStrokesInContainers() const
{
    return m_containers && m_containers->isBusy();
}

bool PageScene::isItem(QGraphicsItem *item)
{
    return item && ItemType::isContentType(item->type());
}

bool PageScene::isItemType(int type) const
{
    // Looks at the selection, not the whole page: one selected item of the type is enough, and an
    // empty selection gives false.
    const auto selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        if (item->type() == type)
            return true;
    }
    return false;
}

bool PageScene::isPageEmpty(bool checkBackground) const
{
    const auto all = items();
    for (QGraphicsItem *item : all) {
        // A container is only a parent for strokes and does not count as content. The strokes
        // inside it do, since items() lists children as well.
        if (!StrokeContainers::isContainer(item))
            return false;
    }
    if (!checkBackground)
        return true;
    // The background item stands for an image or grid lines, so either one makes the page
    // non-empty here, as does a fill colour.
    if (m_BGImageItem)
        return false;
    return !m_hasBackgroundColor;
}

// --- undo entry points ---------------------------------------------------------

void PageScene::addToUndoStack(QUndoCommand *command)
{
    // push takes ownership and runs the command's redo() at once, so the page has already changed
    // when the window updates its actions. Don't use the pointer afterwards: push may merge the
    // command into the previous one and delete it.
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

// --- tool mode -----------------------------------------------------------------

void PageScene::setShapesMoveable()
{
    const bool pointer = m_mode == ShapeMode::Pointer;
    // Includes the members of groups, because items() also lists children. The flags depend on the
    // mode, so this has to run again after each change of tool.
    const auto all = items();
    for (QGraphicsItem *item : all) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::Web
            || type == ItemType::Group) {
            item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
            item->setFlag(QGraphicsItem::ItemIsMovable, pointer);
            if (type == ItemType::Group) {
                // A group can be picked only with the pointer tool, while ungrouped strokes and
                // shapes stay selectable in every mode.
                item->setFlag(QGraphicsItem::ItemIsSelectable, pointer);
            } else {
                // Clears the cursor and hover mark that the previous tool may have left on the
                // item.
                item->unsetCursor();
                auto *base = dynamic_cast<ShapeBaseItem *>(item);
                if (base)
                    base->m_hover = false;
                // A member of a group cannot be selected by itself. An item that is not a
                // ShapeBaseItem counts as ungrouped.
                item->setFlag(QGraphicsItem::ItemIsSelectable, !(base && base->m_inGroup));
            }
        } else if (type == ItemType::TextBox) {
            item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, pointer);
            item->setFlag(QGraphicsItem::ItemIsMovable, pointer);
            auto *base = dynamic_cast<ShapeBaseItem *>(item);
            item->setFlag(QGraphicsItem::ItemIsSelectable, !(base && base->m_inGroup));
            // Only the Text tool lets the box take typing; with any other tool it ignores text
            // input, so a drag can move it.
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

// --- menus, keys, focus ----------------------------------------------------------

void PageScene::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // With the identity transform, items that ignore the view's transform are hit-tested as at
    // zoom 1.
    QGraphicsItem *item = itemAt(event->scenePos(), QTransform());
    if (item && item->type() == ItemType::TextBox && item->isSelected()) {
        // A text box being edited shows its own menu (text box class).
        QGraphicsScene::contextMenuEvent(event);
        return;
    }
    // Must be asked before the general selection test below, which a selected group would pass too
    // and so get the item menu.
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
    // The menu lives on the stack and is destroyed on return, so execMenu has to be finished with
    // it by then.
    QMenu menu(w->windowWidget());
    w->fillPageMenu(&menu);
    w->itemMenuAboutToShow();
    ModalQuestions::instance().execMenu(&menu, event->screenPos());
    event->accept();
}

void PageScene::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        PageWindow *w = vellumo();
        // A non-zero answer uses up the key: no signal is sent and no item sees it. With zero, or
        // without a window, setNormalView is emitted and Escape still goes on to the scene.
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
    // Losing focus forces the flush just as a change of tool or page does, so strokes don't wait
    // on a page the user has left.
    flushAutoGrouper(true);
}

void PageScene::pageAboutToChange()
{
    flushAutoGrouper(true);
}

// --- items made elsewhere, lookup ----------------------------------------------

void PageScene::addShapeItem(QGraphicsItem *item)
{
    // The push runs the command before the signal goes out. Receivers get a null item, so they
    // learn that something was inserted but not what.
    m_undoStack.push(new AddCommand(item, this));
    emit itemShapeInserted(nullptr);
}

QGraphicsItem *PageScene::findShapeItem(const QString &remoteId) const
{
    // Groups and web items are passed over. If two items carry the same id, the first in the order
    // of items() is returned; if none does, null.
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

// --- content operations ----------------------------------------------------------

QWidget *PageScene::ownerWidget() const
{
    PageWindow *w = vellumo();
    return w ? w->windowWidget() : nullptr;
}

QSize PageScene::ownerSize() const
{
    // Asks whether the window object is itself a widget, not for its windowWidget(). If it is not,
    // the result is an invalid size of -1 by -1, which callers must expect.
    auto *w = qobject_cast<QWidget *>(m_Vellumo);
    return w ? w->size() : QSize();
}

double PageScene::ownerZoomFactor() const
{
    PageWindow *w = vellumo();
    // A factor of 1.0 leaves sizes unscaled on a page without a window.
    return w ? w->zoomFactor() : 1.0;
}

void PageScene::sendImageToMeeting(ShapeItem *image)
{
    if (PageWindow *w = vellumo())
        w->itemFinished(image, true);
}
