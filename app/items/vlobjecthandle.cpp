/*
 * Draws the frame around a selected page item and the small markers by which the user resizes and
 * turns it. A press on a marker stores the item's starting state in the handle, moves change the
 * item or the handle's rectangle, and the release builds an undo command from the stored state.
 * After a resize step the rectangle goes to the item through updateObject, then updateSize reads
 * the geometry back and places the markers again. Text, image and flash handles have no parent
 * item and work in page coordinates; the other kinds are children of the item and follow it. The
 * resizing flag keeps the handle showing while a drag disturbs the selection.
 */
#include "vlobjecthandle.h"

#include "shapebaseitem.h"
#include "shapeitem.h"
#include "shapepenitem.h"
#include "shapetextitem.h"
#include "scene/pagescene.h"
#include "webviewitem.h"
#include "scene/undocommands.h"
#include "base/helpers.h"

#include <QCursor>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

#include <cmath>

// The resources are made ready before the image is loaded from them. The hot spot is the middle of
// the image, and an image that cannot be loaded gives the plain arrow.
QCursor markerCursor(const char *path)
{
    ensureVellumoResources();
    QPixmap image(QString::fromLatin1(path));
    if (image.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(image, image.width() / 2, image.height() / 2);
}

// Corners count clockwise from the top left, 0 to 3. Opposite corners lie on the same diagonal and
// share a cursor: 0 and 2 use the first image, 1 and 3 the second.
QCursor cornerCursor(int corner)
{
    return markerCursor(corner % 2 == 0 ? ":/images/scaleAngle1Cursor.png"
                                        : ":/images/scaleAngle2Cursor.png");
}

// Gives a reference point far away on the side opposite the corner, so that pulling the corner
// outward increases the distance to it. The top left corner, 0, measures from (10000, 10000); the
// bottom right, 2, from (0, 0).
QPointF cornerFarPoint(int corner)
{
    switch (corner) {
    case 0:
        return QPointF(10000, 10000);
    case 1:
        return QPointF(0, 10000);
    case 2:
        return QPointF(0, 0);
    default:
        return QPointF(10000, 0);
    }
}

// Keeps a handle in the same scene as its item when the item changes scene. A null scene, or one
// that is not a PageScene, makes the cast give null, and the handle is then taken out of the scene
// it is in.
void handleFollowsScene(VLObjectHandle *handle, const QVariant &value)
{
    if (!handle)
        return;
    auto *next = qobject_cast<PageScene *>(value.value<QGraphicsScene *>());
    if (next && handle->scene() != next)
        next->addItem(handle);
    else if (!next && handle->scene())
        takeFromScene(handle);
}

namespace {

ShapeBaseItem *baseOf(QGraphicsItem *item)
{
    return dynamic_cast<ShapeBaseItem *>(item);
}

// The cast is unchecked and relies on the type value, so a class that is not a ShapeItem must not
// report ItemType::Shape. A null item gives null.
ShapeItem *shapeOf(QGraphicsItem *item)
{
    return item && item->type() == ItemType::Shape ? static_cast<ShapeItem *>(item) : nullptr;
}

ShapePenItem *strokeOf(QGraphicsItem *item)
{
    return item && item->type() == ItemType::Stroke ? static_cast<ShapePenItem *>(item) : nullptr;
}

} // namespace

// --- kind groups ---------------------------------------------------------------

bool VLObjectHandle::isInkKind(int mode)
{
    return mode == ShapeMode::Pen || mode == ShapeMode::Highlighter;
}

bool VLObjectHandle::isLineKind(int mode)
{
    return mode == ShapeMode::Line || mode == ShapeMode::ArrowTo || mode == ShapeMode::ArrowBoth;
}

// This is a range test on the enum, so the order of ShapeMode matters: a value inserted between
// Rectangle and ShadedEllipse becomes a rectangle kind here.
bool VLObjectHandle::isRectKind(int mode)
{
    return mode >= ShapeMode::Rectangle && mode <= ShapeMode::ShadedEllipse;
}

// These kinds get a handle without a parent item. Position, scale and rotation of the item are
// therefore not inherited and have to be added by the calculations below.
bool VLObjectHandle::isTopLevelKind(int mode)
{
    return mode == ShapeMode::Text || mode == ShapeMode::Image || mode == ShapeMode::Flash;
}

// --- handle ----------------------------------------------------------------------

VLObjectHandle::VLObjectHandle(QGraphicsObject *object, ShapeMode::Mode kind)
    : QGraphicsObject(object), item(object), mode(kind)
{
    PageScene::countItemMadeOnPage(this, PageScene::Counted::Aside);
    hide();
    resizing = false;
    // An item that is not yet on a page leaves this null; setScene supplies the page later.
    page = item ? qobject_cast<PageScene *>(item->scene()) : nullptr;
    if (isTopLevelKind(mode))
        setParentItem(nullptr);
    // Ink and rectangle handles are children of the item and turn with it, so copying the angle
    // would turn them twice.
    if (item && !isInkKind(mode) && !isRectKind(mode))
        setRotation(item->rotation());
    // The sizes must be settled before rect, which is built from markerSize and then given to the
    // markers.
    handleSizesForScene(page, markerSize, rotateOffset);
    rect = QRectF(0, 0, markerSize, markerSize);
    setZValue((item ? item->zValue() : 0) + 0.02);
    pen = QPen(QColor(52, 103, 154, 255), 3, Qt::SolidLine);

    // Eight markers are four corners and four edge middles, two are the ends of a line, and four
    // are corners alone.
    if (isInkKind(mode) || isRectKind(mode) || mode == ShapeMode::Text)
        markerCount = 8;
    else if (isLineKind(mode))
        markerCount = 2;
    else if (mode == ShapeMode::Image || mode == ShapeMode::Flash)
        markerCount = 4;
    else if (mode == ShapeMode::Eraser)
        markerCount = 0;
    else
        markerCount = 8;
    // The marker constructor reads the handle's mode to choose its parent and cursor, so mode must
    // already be set. The index becomes the marker's position number, which decides what dragging
    // it does.
    for (int i = 0; i < markerCount; ++i) {
        auto *marker = new VLResizeMarker(item, this, i);
        marker->setRect(rect);
        marker->setZValue(1001);
        marker->setPen(pen);
        marker->setBrush(QBrush(Qt::white, Qt::SolidPattern));
        marker->hide();
        markers[i] = marker;
    }
    if (isInkKind(mode) || mode == ShapeMode::Text || isRectKind(mode) || mode == ShapeMode::Image) {
        rotateMarker = new VLRotateMarker(item, this);
        rotateMarker->setRect(rect.adjusted(-1, -1, 1, 1));
        rotateMarker->setZValue(1001);
        rotateMarker->setPen(pen);
        rotateMarker->setBrush(QBrush(Qt::white, Qt::SolidPattern));
        rotateMarker->hide();
    }
    // The handle starts hidden and disabled; updateSize switches it on once the item is selected.
    setEnabled(false);
    hide();
}

VLObjectHandle::~VLObjectHandle()
{
    PageScene::countItemDestroyed(this, PageScene::Counted::Aside);
    // This has to happen here, while the handle still belongs to its scene; the base class
    // destructor takes it out.
    repaintPaintedArea();
    // Markers are children of the item (or of this handle); released later
    // so that a marker whose own event deleted the item is not freed under
    // its feet.
    for (VLResizeMarker *marker : markers)
        releaseMarker(marker);
    releaseMarker(rotateMarker);
}

QVariant VLObjectHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Aside, change);
    return QGraphicsObject::itemChange(change, value);
}

// Null is ignored, so a page once set is not cleared by this method. A handle without a parent
// item must be added to the new scene by hand, since it does not travel with the item. The test
// compares with the old page, so it has to come before page is replaced.
void VLObjectHandle::setScene(PageScene *newPage)
{
    if (!newPage)
        return;
    if (isTopLevelKind(mode) && newPage != page && scene() != newPage)
        newPage->addItem(this);
    page = newPage;
    handleSizesForScene(page, markerSize, rotateOffset);
    connectToPage();
}

// Ownership passes to the page through release(). Without a page the unique_ptr deletes the
// command here and the step is not recorded.
void VLObjectHandle::pushUndo(std::unique_ptr<QUndoCommand> command)
{
    if (page)
        page->addToUndoStack(command.release());
}

// Needs a page that is not null. The marker constructors make the same connections when the item
// is already on a page, and Qt::UniqueConnection prevents a command from being delivered twice.
void VLObjectHandle::connectToPage()
{
    for (VLResizeMarker *marker : markers) {
        if (marker)
            connect(marker, &VLResizeMarker::addToUndoStack, page, &PageScene::addToUndoStack,
                    Qt::UniqueConnection);
    }
    if (rotateMarker)
        connect(rotateMarker, &VLRotateMarker::addToUndoStack, page, &PageScene::addToUndoStack,
                Qt::UniqueConnection);
}

void VLObjectHandle::enableItems(bool on)
{
    // The painted area is cleared before the handle is hidden, because the frame extends beyond
    // what Qt repaints for its bounding rectangle.
    if (!on)
        repaintPaintedArea();
    setVisible(on);
    setEnabled(on);
    for (VLResizeMarker *marker : markers) {
        if (marker)
            marker->setVisible(on);
    }
    if (rotateMarker)
        rotateMarker->setVisible(on);
    // Every marker was switched on above, so the unused ones are hidden again afterwards: ink
    // keeps its four corners, text its corners and the two side markers 3 and 7.
    if (isInkKind(mode)) {
        for (int i : {1, 3, 5, 7})
            if (markers[i])
                markers[i]->hide();
    } else if (mode == ShapeMode::Text) {
        for (int i : {1, 5})
            if (markers[i])
                markers[i]->hide();
    }
}

// Brings the handle in line with the item: takes the rectangle from it by kind and places the
// markers. When the item is neither selected nor being resized, the handle is hidden instead,
// unless force is set, as it is during a drag.
void VLObjectHandle::updateSize(bool force)
{
    if (!item)
        return;
    if (!item->isSelected() && !resizing && !force) {
        if (isVisible())
            enableItems(false);
        return;
    }
    if (!isVisible())
        enableItems(true);
    prepareGeometryChange();
    if (isInkKind(mode)) {
        rect = item->boundingRect();
        calcMarkersRect();
    } else if (isRectKind(mode)) {
        if (ShapeBaseItem *base = baseOf(item))
            rect = base->m_rect;
        calcMarkersRect();
    } else if (isLineKind(mode)) {
        calcMarkersLine();
    } else if (mode == ShapeMode::Text) {
        rect = item->boundingRect();
        calcMarkersText();
    } else if (mode == ShapeMode::Image) {
        // An image without an inner pixmap keeps the rectangle it had before.
        ShapeItem *shape = shapeOf(item);
        if (shape && shape->innerPixmap())
            rect = shape->innerPixmap()->boundingRect();
        calcMarkersImage();
    } else if (mode == ShapeMode::Flash) {
        // Only the size is kept here; calcMarkersFlash adds the item's position, so storing it in
        // rect as well would count it twice.
        const QRectF g = item->boundingRect();
        rect = QRectF(0, 0, g.width(), g.height());
        calcMarkersFlash();
    }
}

// Writes the handle's rectangle back to the item, the opposite direction to updateSize. Drag steps
// pass false and the release passes true, so the centre is set anew once the drag is over. Items
// that are not a ShapeBaseItem are left alone.
void VLObjectHandle::updateObject(bool center)
{
    ShapeBaseItem *base = baseOf(item);
    if (!base)
        return;
    base->setRect(rect);
    if (center)
        base->setCenter();
}

// Decides for the frame and the markers alike. Painting without a widget, as
// QGraphicsScene::render does, leaves them out of the result. A viewport's parent is its view,
// which is how thumbnails are recognised.
bool VLObjectHandle::shouldPaint(QWidget *widget) const
{
    if (!widget || !page || page->getMode() != ShapeMode::Pointer)
        return false;
    if (!item || !(item->isSelected() || resizing) || !isVisible())
        return false;
    QObject *parent = widget->parent();
    return !(parent && parent->inherits("PGThumbnailView"));
}

// Places the markers clockwise from the top left, with the corners at even positions. setPos sets
// a marker's top left, so half its size is subtracted to centre it, and p moves it out by half the
// pen width, truncated. With a left edge at 100, a marker of 20 and a pen of 5, x is 100 - 10 - 2
// = 88.
void VLObjectHandle::calcMarkersRect()
{
    const double half = markerSize / 2;
    double p = 0;
    if (ShapeItem *shape = shapeOf(item))
        p = std::trunc(shape->pen().widthF() / 2);
    const double L = rect.left(), T = rect.top(), R = rect.right(), B = rect.bottom();
    const double mx = rect.center().x(), my = rect.center().y();
    const QPointF positions[8] = {
        {L - half - p, T - half - p}, {mx - half, T - half - p},    {R - half + p, T - half - p},
        {R - half + p, my - half},    {R - half + p, B - half + p}, {mx - half, B - half + p},
        {L - half - p, B - half + p}, {L - half - p, my - half},
    };
    for (int i = 0; i < 8; ++i)
        if (markers[i])
            markers[i]->setPos(positions[i]);
    if (rotateMarker)
        rotateMarker->setPos(mx - half, T - rotateOffset - half);
}

// The markers are children of the item here, so the line's own coordinates serve directly. Marker
// 0 belongs to the first end and marker 1 to the second; the drag and the undo command rely on
// that numbering.
void VLObjectHandle::calcMarkersLine()
{
    ShapeItem *shape = shapeOf(item);
    if (!shape || !shape->innerLine())
        return;
    const double half = markerSize / 2;
    const QLineF line = shape->innerLine()->line();
    if (markers[0])
        markers[0]->setPos(line.p1() - QPointF(half, half));
    if (markers[1])
        markers[1]->setPos(line.p2() - QPointF(half, half));
}

// Works out in page coordinates where a scaled item's edges lie, taking it to grow equally on both
// sides of its centre. A 102 by 52 rectangle at (0, 0), scaled by 2 at position (10, 20), gives dw
// = 51 and dh = 26, so L = 1 - 51 + 10 = -40, R = 1 + 100 + 51 + 10 = 162 and the centre is (61,
// 46).
void VLObjectHandle::scaledPageRect(double &L, double &T, double &R, double &B, double &mx, double &my)
{
    const double sc = item->scale();
    const QPointF p = item->pos();
    const double dw = (sc - 1) * rect.width() / 2;
    const double dh = (sc - 1) * rect.height() / 2;
    const double x = rect.x() + 1, y = rect.y() + 1, w = rect.width() - 2, h = rect.height() - 2;
    L = x - dw + p.x();
    R = x + w + dw + p.x();
    T = y - dh + p.y();
    B = y + h + dh + p.y();
    mx = x + w / 2 + p.x();
    my = y + h / 2 + p.y();
    // The handle carries the item's angle itself, so its origin must be the item's centre or the
    // frame would swing away from the item when turned.
    setTransformOriginPoint(mx, my);
}

// Uses the same numbering as the eight markers of a rectangle. Positions 1 and 5, the top and
// bottom middles, stay empty in the table and are hidden, as text can be widened but not stretched
// in height.
void VLObjectHandle::calcMarkersText()
{
    const double half = markerSize / 2;
    double L, T, R, B, mx, my;
    scaledPageRect(L, T, R, B, mx, my);
    const QPointF positions[8] = {
        {L - half, T - half}, {}, {R - half + 1, T - half}, {R - half + 1, my - half},
        {R - half, B - half}, {}, {L - half, B - half},     {L - half - 1, my - half},
    };
    for (int i : {0, 2, 3, 4, 6, 7})
        if (markers[i])
            markers[i]->setPos(positions[i]);
    if (rotateMarker)
        rotateMarker->setPos(mx - half, T - rotateOffset - half);
    for (int i : {1, 5})
        if (markers[i])
            markers[i]->hide();
}

// With four markers the position is itself the corner number, clockwise from the top left.
// getStartPt therefore uses it without halving, unlike text.
void VLObjectHandle::calcMarkersImage()
{
    const double half = markerSize / 2;
    double L, T, R, B, mx, my;
    scaledPageRect(L, T, R, B, mx, my);
    const QPointF positions[4] = {
        {L - half, T - half}, {R - half + 1, T - half}, {R - half, B - half}, {L - half, B - half}};
    for (int i = 0; i < 4; ++i)
        if (markers[i])
            markers[i]->setPos(positions[i]);
    if (rotateMarker)
        rotateMarker->setPos(mx - half, T - rotateOffset - half);
}

void VLObjectHandle::calcMarkersFlash()
{
    const double half = markerSize / 2;
    const QPointF p = item->pos();
    const double w = rect.width(), h = rect.height();
    const QPointF positions[4] = {{p.x() - half, p.y() - half},
                                  {w + p.x() - half, p.y() - half},
                                  {w + p.x() - half, h + p.y() - half},
                                  {p.x() - half, h + p.y() - half}};
    for (int i = 0; i < 4; ++i)
        if (markers[i])
            markers[i]->setPos(positions[i]);
}

QRectF VLObjectHandle::boundingRect() const
{
    if (!item)
        return QRectF();
    QRectF r = item->boundingRect();
    if (mode == ShapeMode::Image) {
        ShapeBaseItem *base = baseOf(item);
        ShapeItem *shape = shapeOf(item);
        if (base)
            r.translate(base->getPos() - (shape ? shape->getImagePos() : QPointF()));
        // setWidth and setHeight keep the top left corner, so the scaled rectangle grows to the
        // right and downward: a width of 200 at scale 1.5 becomes 300.
        r.setWidth(r.width() * item->scale());
        r.setHeight(r.height() * item->scale());
    }
    return r;
}

QPainterPath VLObjectHandle::shape() const
{
    // The frame takes no clicks: a press on or near a selected item reaches
    // the item or the page, and the markers are items of their own.
    return QPainterPath();
}

// The frame in the handle's own coordinates. The item must not be null; the callers check that
// first. Text and image handles add position and scale here: an item 102 wide at x = 10 and scale
// 2 is inset to 100, dw is 50, and the left edge is 1 + 10 - 50 = -39.
QRectF VLObjectHandle::framePaintRect() const
{
    QRectF r = item->boundingRect().adjusted(1, 1, -1, -1);
    if (mode == ShapeMode::Flash)
        r = QRectF(item->pos(), item->boundingRect().size());
    if (mode == ShapeMode::Text || mode == ShapeMode::Image) {
        const double sc = item->scale();
        const QPointF p = item->pos();
        const double dw = (sc - 1) * r.width() / 2;
        const double dh = (sc - 1) * r.height() / 2;
        r = QRectF(r.x() + p.x() - dw, r.y() + p.y() - dh, r.width() + 2 * dw, r.height() + 2 * dh);
    }
    return r;
}

// Covers everything paint draws: the frame, the stem above it and a margin of one pen width. It is
// empty for lines, which have no frame. Mapping to the scene gives the upright box around a turned
// frame.
QRectF VLObjectHandle::paintedSceneRect() const
{
    if (!item || isLineKind(mode))
        return QRectF();
    QRectF r = framePaintRect();
    if (rotateMarker && mode != ShapeMode::Flash)
        r.setTop(r.top() - rotateOffset);
    const double margin = pen.widthF();
    return mapRectToScene(r.adjusted(-margin, -margin, margin, margin));
}

void VLObjectHandle::repaintPaintedArea()
{
    // The frame and the rotate stem reach beyond the bounding rectangle, so
    // the area they were last drawn in is repainted when they move or hide.
    if (!scene() || m_paintedArea.isEmpty())
        return;
    scene()->update(m_paintedArea);
    // Forgetting the area makes the next paint count as a first drawing, so the whole of it is
    // requested again.
    m_paintedArea = QRectF();
}

void VLObjectHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    if (!shouldPaint(widget)) {
        // A deselected item is noticed here and its handle switched off. The test leaves out the
        // other reasons for not painting, since drawing a thumbnail must not hide the handle in
        // the main view.
        if (item && (!(item->isSelected() || resizing) || !isVisible()))
            enableItems(false);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    if (isLineKind(mode))
        return;
    const QRectF r = framePaintRect();
    const QRectF painted = paintedSceneRect();
    // The update is requested just when the area has changed. Asking on every paint would make
    // each repaint cause the next.
    if (painted != m_paintedArea && scene()) {
        // Moved, or drawn for the first time: clear where it stood and make
        // sure all of it shows, stem included.
        scene()->update(m_paintedArea.united(painted));
        m_paintedArea = painted;
    }
    painter->drawRect(r);
    if (mode == ShapeMode::Flash)
        return;
    const double half = markerSize / 2;
    const double cx = r.center().x();
    if (rotateMarker) {
        // The marker's top goes rotateOffset above the frame, and the stem ends at its lower edge.
        // With the frame top at 100, an offset of 40 and markers of 20, the marker spans 60 to 80
        // and the stem runs from 100 to 80.
        rotateMarker->setPos(cx - half, r.top() - rotateOffset);
        QPen stem = pen;
        stem.setWidth(2);
        painter->setPen(stem);
        painter->drawLine(QPointF(cx, r.top()), QPointF(cx, r.top() - rotateOffset + markerSize));
    }
}

// --- resize marker ------------------------------------------------------------------

VLResizeMarker::VLResizeMarker(QGraphicsItem *item, VLObjectHandle *handle, int position)
    : QObject(nullptr), QGraphicsRectItem(VLObjectHandle::isTopLevelKind(handle->getMode()) ? handle : item),
      m_item(item), m_handle(handle), m_position(position)
{
    // The parent chosen above sets the coordinates for setPos: the page's through the handle for
    // top-level kinds, the item's own for the rest.
    PageScene::countItemMadeOnPage(this, PageScene::Counted::Plain);
    const int mode = handle->getMode();
    if (VLObjectHandle::isLineKind(mode))
        setCursor(markerCursor(":/images/crossCursor.png"));
    else if (mode == ShapeMode::Image || mode == ShapeMode::Flash)
        setCursor(cornerCursor(m_position));
    else
        setFrameCursor(mode != ShapeMode::Text);
    if (auto *page = item ? qobject_cast<PageScene *>(item->scene()) : nullptr)
        connect(this, &VLResizeMarker::addToUndoStack, page, &PageScene::addToUndoStack,
                Qt::UniqueConnection);
    connect(this, &VLResizeMarker::scaleChanged, handle, &VLObjectHandle::scaleChanged);
    // Being selectable makes the base press handler accept the event, so the following moves reach
    // the marker. It also selects the marker in place of the item, which is why the handlers
    // select the item again.
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

VLResizeMarker::~VLResizeMarker()
{
    PageScene::countItemDestroyed(this, PageScene::Counted::Plain);
}

QVariant VLResizeMarker::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Plain, change);
    return QGraphicsRectItem::itemChange(change, value);
}

void VLResizeMarker::setFrameCursor(bool verticalEdges)
{
    // Eight markers round the frame: the corners at the even positions, the
    // edges between them.
    if (m_position % 2 == 0)
        setCursor(cornerCursor(m_position / 2));
    else if (m_position == 3 || m_position == 7)
        setCursor(markerCursor(":/images/scaleHorzCursor.png"));
    else if (verticalEdges)
        setCursor(markerCursor(":/images/scaleVertCursor.png"));
}

// Only the middle third is drawn, while the full rectangle takes the mouse: a marker of 30 shows a
// square of 10 but is easy to grab.
void VLResizeMarker::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    if (!m_handle->shouldPaint(widget))
        return;
    painter->setPen(pen());
    painter->setBrush(brush());
    const double s = rect().width();
    painter->drawRect(QRectF(s / 3, s / 3, s / 3, s / 3));
}

// Sets the point from which image and text drags measure distance. Halving the even positions 0,
// 2, 4 and 6 gives the corner numbers 0 to 3. The side markers of text keep (0, 0), so their
// distance grows as the pointer goes right, for both sides.
void VLResizeMarker::getStartPt()
{
    const int mode = m_handle->getMode();
    m_startPt = QPointF(0, 0);
    if ((mode == ShapeMode::Text || VLObjectHandle::isRectKind(mode)) && m_position % 2 == 0)
        m_startPt = cornerFarPoint(m_position / 2);
    else if (mode == ShapeMode::Image)
        m_startPt = cornerFarPoint(m_position);
}

void VLResizeMarker::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_lastScenePos = event->scenePos();
    m_pressScale = m_item->scale();
    m_pressScreenPos = event->screenPos();
    getStartPt();
    const QPointF origin = m_item->mapToScene(m_item->transformOriginPoint());
    transformPointAbout(m_startPt, origin, 1.0, m_item->rotation());
    grabMouse();
    // The state before the drag is kept in the handle; the release handler builds the undo command
    // from it.
    m_handle->pressRotation = m_item->rotation();
    m_handle->pressScale = m_item->scale();
    m_handle->pressPos = m_item->pos();
    m_handle->pressRect = m_handle->rect;
    m_handle->lastTextDiff = 0;
    // For a line, pressPos holds the grabbed end instead of the item's position, and the release
    // reads it that way.
    if (VLObjectHandle::isLineKind(m_handle->getMode())) {
        if (ShapeItem *shape = shapeOf(m_item))
            m_handle->pressPos = m_position == 0 ? shape->line().p1() : shape->line().p2();
    }
    if (ShapeBaseItem *base = baseOf(m_item))
        base->initializeResize();
    // Must be set before the base handler, which moves the selection to the marker; otherwise an
    // update in between would find the item unselected and hide the handle.
    m_handle->resizing = true;
    QGraphicsRectItem::mousePressEvent(event);
    m_item->setSelected(true);
}

// dx and dy are steps since the last event, not since the press. Ink, lines, rectangles and flash
// add up such steps, while image and text scaling measures from the press.
void VLResizeMarker::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const double dx = event->scenePos().x() - m_lastScenePos.x();
    const double dy = event->scenePos().y() - m_lastScenePos.y();
    const double r = m_item->rotation() * M_PI / 180;
    const int mode = m_handle->getMode();
    // Reduces the movement to one main value. Unturned, b is 0 and the horizontal step counts.
    // Turned by 90 degrees with dx = 5 and dy = 8, a is about 0 and b is 8, so b takes its place
    // and resizePen gets (8, 8).
    if (VLObjectHandle::isInkKind(mode)) {
        double a = dx * std::cos(r);
        const double b = dy * std::sin(r);
        if (std::abs(std::trunc(m_item->rotation())) > 10
            && std::abs(std::trunc(b)) > std::abs(std::trunc(a)))
            a = b;
        resizePen(a, b);
    } else if (VLObjectHandle::isLineKind(mode)) {
        resizeLine(dx, dy);
    } else if (VLObjectHandle::isRectKind(mode)) {
        // The larger movement decides the horizontal part. On an unturned item a step of (3, 7)
        // becomes (0, 7), so a mostly vertical drag leaves the width unchanged.
        if (std::abs(std::trunc(dx)) > std::abs(std::trunc(dy)))
            resizeRect(dx * std::cos(r), dy);
        else
            resizeRect(dy * std::sin(r), dy);
    } else if (mode == ShapeMode::Image) {
        resizeImage(event->screenPos());
    } else if (mode == ShapeMode::Text) {
        resizeText(event->scenePos(), event->screenPos());
    } else if (mode == ShapeMode::Flash) {
        if (auto *web = dynamic_cast<WebViewItem *>(m_item))
            web->resizeFlash(dx, dy, m_position);
    }
    // Comes after the resize calls because resizeText still needs the previous position to measure
    // its step.
    m_lastScenePos = event->scenePos();
    // The order matters for rectangles: updateSize reads the rectangle from the item and would
    // overwrite the new one if it had not been written there first.
    m_handle->updateObject(false);
    m_handle->updateSize(true);
    m_handle->resizing = true;
    QGraphicsRectItem::mouseMoveEvent(event);
}

// Moves the edges next to the grabbed marker directly in the handle's rectangle; updateObject
// passes it to the item afterwards. The vertical step is reversed for angles between 90 and 270,
// where the item's top points downward. Marker 4 on an unturned 100 by 50 rectangle with a step of
// (6, 2) gives 106 by 52.
void VLResizeMarker::resizeRect(double dx, double dy)
{
    QRectF &rect = m_handle->rect;
    const double angle = m_item->rotation();
    const double v = (angle > 90 && angle < 270) ? -dy : dy;
    const double d = QLineF(rect.topLeft(), rect.bottomRight()).length();
    // A small rectangle: the moving edges are pushed by the margin d - 29.5
    // as well, as web items do.
    const double e = d > 30 ? 0.0 : d - 30 + 0.5;
    double left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    const bool moveLeft = m_position == 0 || m_position == 6 || m_position == 7;
    const bool moveRight = m_position == 2 || m_position == 3 || m_position == 4;
    const bool moveTop = m_position == 0 || m_position == 1 || m_position == 2;
    const bool moveBottom = m_position == 4 || m_position == 5 || m_position == 6;
    if (moveLeft)
        left += dx - e;
    if (moveRight)
        right += dx + e;
    if (moveTop)
        top += v - e;
    if (moveBottom)
        bottom += v + e;
    rect = QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Just the grabbed end moves and the other is passed back unchanged. updateSize then sets the
// markers on the new ends.
void VLResizeMarker::resizeLine(double dx, double dy)
{
    ShapeItem *shape = shapeOf(m_item);
    if (!shape)
        return;
    QLineF line = shape->line();
    if (m_position == 0)
        line.setP1(line.p1() + QPointF(dx, dy));
    else
        line.setP2(line.p2() + QPointF(dx, dy));
    shape->setLinePoints(line.p1(), line.p2());
}

void VLResizeMarker::resizePen(double dx, double dy)
{
    if (ShapePenItem *stroke = strokeOf(m_item))
        stroke->resizePen(dx, dy, m_position);
}

// Positive when the pointer has moved away from the reference point since the press. Measured from
// (0, 0), going from (300, 400) to (330, 440) gains 550 - 500 = 50.
double VLResizeMarker::distanceGained(QPoint screenPos) const
{
    return QLineF(m_startPt, QPointF(screenPos)).length()
        - QLineF(m_startPt, QPointF(m_pressScreenPos)).length();
}

// The result starts from the scale at the press, so repeated moves do not pile up rounding. A
// width of 200 with a gain of 50 at scale 1 gives (100 + 200) / 200 = 1.5. The width must not be
// zero; the callers check it.
double VLResizeMarker::dragScale(double gained, double width) const
{
    // The item grows on both sides of its centre: twice what the pointer gained.
    return (2 * gained + width) * m_pressScale / width;
}

void VLResizeMarker::resizeImage(QPoint screenPos)
{
    const double w = m_item->boundingRect().width();
    if (screenPos == m_pressScreenPos || w <= 0)
        return;
    const double s = dragScale(distanceGained(screenPos), w);
    // Below either limit the last accepted scale stays. The width limit decides for images
    // narrower than 300, the factor 0.05 for wider ones.
    if (s >= 0.05 && w * s > 15)
        m_item->setScale(s);
}

// The corners scale the box and the side markers change its text width. The side markers combine
// the length of the latest step with a direction, found by comparing the total gain with the one
// stored at the previous change. Steps shorter than one unit are skipped.
void VLResizeMarker::resizeText(QPointF scenePos, QPoint screenPos)
{
    auto *box =
        m_item && m_item->type() == ItemType::TextBox ? static_cast<ShapeTextItem *>(m_item) : nullptr;
    if (!box)
        return;
    const double w = box->boundingRect().width();
    if (screenPos == m_pressScreenPos || w <= 0)
        return;
    const double step = QLineF(m_lastScenePos, scenePos).length();
    if (std::trunc(step) == 0)
        return;
    const double diff = distanceGained(screenPos);
    const double s = dragScale(diff, w);
    if (s < 0.05)
        return;
    const double direction = diff >= m_handle->lastTextDiff ? 1.0 : -1.0;
    // The left side must move the box as well as narrow it, so that the right edge stays. At scale
    // 1 and unturned, a step of 5 to the right moves x by 5 and takes a width of 200 to 195.
    if (m_position == 7) {
        box->setPos(box->pos().x() + direction * step, box->pos().y());
        box->setTextWidth(w - direction * step);
        box->setCenterPoint();
        m_handle->lastTextDiff = diff;
    } else if (m_position == 3) {
        box->setTextWidth(w + direction * step);
        box->setCenterPoint();
        m_handle->lastTextDiff = diff;
    } else if (m_position % 2 == 0) {
        if (w * s > 15) {
            box->setScale(s);
            emit scaleChanged(s);
        }
    }
}

// Builds the command from the state saved at the press and pushes it after updateObject(true) and
// finalizeResize have completed the resize. Kinds without a branch, such as ink, leave the command
// empty and nothing is pushed from here.
void VLResizeMarker::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    ungrabMouse();
    m_handle->resizing = false;
    const int mode = m_handle->getMode();
    std::unique_ptr<QUndoCommand> command;
    if (VLObjectHandle::isLineKind(mode)) {
        if (ShapeItem *shape = shapeOf(m_item)) {
            QPointF now = m_position == 0 ? shape->line().p1() : shape->line().p2();
            command = std::make_unique<ResizeCommand>(m_item, m_handle->pressPos, now, m_position);
        }
    } else if (mode == ShapeMode::Text || mode == ShapeMode::Image) {
        auto resize = std::make_unique<ResizeCommand>(m_item, m_handle->pressScale);
        // The side markers changed width and possibly position rather than scale, so the command
        // needs those old values too.
        if (mode == ShapeMode::Text && (m_position == 3 || m_position == 7))
            resize->setTextGeometry(m_handle->pressPos, m_handle->pressRect.width());
        command = std::move(resize);
    } else if (VLObjectHandle::isRectKind(mode)) {
        command = std::make_unique<ResizeCommand>(m_item, m_handle->pressRect);
    } else if (mode == ShapeMode::Flash) {
        // The flash rectangle starts at (0, 0), so its old place comes from pressPos.
        QRectF old(m_handle->pressPos, m_handle->pressRect.size());
        command = std::make_unique<ResizeCommand>(m_item, old);
    }
    m_handle->updateObject(true);
    if (ShapeBaseItem *base = baseOf(m_item))
        base->finalizeResize();
    if (command)
        m_handle->pushUndo(std::move(command));
    m_item->setSelected(true);
    QGraphicsRectItem::mouseReleaseEvent(event);
}

// --- rotate marker ----------------------------------------------------------------

VLRotateMarker::VLRotateMarker(QGraphicsItem *item, VLObjectHandle *handle)
    : QObject(nullptr),
      QGraphicsEllipseItem(
          handle->getMode() == ShapeMode::Text || handle->getMode() == ShapeMode::Image ? handle : item),
      m_item(item), m_handle(handle)
{
    PageScene::countItemMadeOnPage(this, PageScene::Counted::Plain);
    if (auto *page = item ? qobject_cast<PageScene *>(item->scene()) : nullptr)
        connect(this, &VLRotateMarker::addToUndoStack, page, &PageScene::addToUndoStack,
                Qt::UniqueConnection);
    connect(this, &VLRotateMarker::rotationChanged, handle, &VLObjectHandle::rotationChanged);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setCursor(markerCursor(":/images/rotateCursor.png"));
}

VLRotateMarker::~VLRotateMarker()
{
    PageScene::countItemDestroyed(this, PageScene::Counted::Plain);
}

QVariant VLRotateMarker::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Plain, change);
    return QGraphicsEllipseItem::itemChange(change, value);
}

// Gives the clockwise angle from straight up, in the range 0 to below 360, matching Qt's rotation
// with y pointing down. A point to the right gives 90, one below 180, and one to the left -90,
// which becomes 270. The last test catches a tiny negative angle that rounds to 360 when 360 is
// added.
double VLRotateMarker::angleFrom(QPointF centre, QPointF point)
{
    const QPointF v = point - centre;
    double angle = qRadiansToDegrees(std::atan2(v.x(), -v.y()));
    if (angle < 0)
        angle += 360;
    if (angle >= 360)
        angle -= 360;
    return angle;
}

void VLRotateMarker::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    if (!m_handle->shouldPaint(widget))
        return;
    const double W = rect().width(), H = rect().height();
    QPen stem = m_handle->getPen();
    stem.setWidth(2);
    painter->setPen(stem);
    painter->setBrush(brush());
    painter->drawLine(QPointF(W / 2 - 1, H / 2 - 1), QPointF(W / 2 - 1, H - 1));
    painter->setPen(m_handle->getPen());
    // Drawn after the stem, so that the filled circle covers the part of the line inside it.
    painter->drawEllipse(QRectF(W / 3, H / 3, W / 3, H / 3));
}

void VLRotateMarker::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_lastScenePos = event->scenePos();
    m_handle->pressRotation = m_item->rotation();
    m_handle->pressPos = m_item->pos();
    // Prepares the stroke before it turns; the release takes its m_startPoints as the points
    // before the turn.
    if (ShapePenItem *stroke = strokeOf(m_item))
        stroke->initializeResize();
    m_handle->resizing = true;
    QGraphicsEllipseItem::mousePressEvent(event);
}

void VLRotateMarker::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The transform origin does not move when the item turns or scales, so position plus origin is
    // the centre at any angle. That sum is in the parent's coordinates and needs mapping when
    // there is a parent.
    QPointF centre = m_item->pos() + m_item->transformOriginPoint();
    if (m_item->parentItem())
        centre = m_item->parentItem()->mapToScene(centre);
    const double angle = angleFrom(centre, event->scenePos());
    // The angle follows the pointer's direction from the centre directly, so it does not build up
    // from step to step.
    m_item->setRotation(angle);
    emit rotationChanged(angle);
    m_lastScenePos = event->scenePos();
    m_handle->updateObject(false);
    // Text and image handles are not children of the item and must be turned separately; the
    // others turn with it.
    const int mode = m_handle->getMode();
    if (mode == ShapeMode::Text || mode == ShapeMode::Image)
        m_handle->setRotation(angle);
    m_handle->resizing = true;
    QGraphicsEllipseItem::mouseMoveEvent(event);
}

// For a stroke the turn is moved into its points: the rotation goes back to 0 and rotateItem
// applies the difference since the press. The difference must be read before the reset, and the
// new points after rotateItem. From 0 to 30 degrees, turn is 30. Other items keep their rotation,
// and the command stores the old position and angle.
void VLRotateMarker::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (ShapePenItem *stroke = strokeOf(m_item)) {
        const double turn = stroke->rotation() - m_handle->pressRotation;
        QVector<QPointF> before = stroke->m_startPoints;
        stroke->setRotation(0);
        stroke->rotateItem(turn);
        QVector<QPointF> after = stroke->m_points;
        m_handle->pushUndo(std::make_unique<RotateCommand>(m_item, before, after));
    } else {
        m_handle->pushUndo(
            std::make_unique<MoveCommand>(m_item, m_handle->pressPos, m_handle->pressRotation));
    }
    m_handle->resizing = false;
    m_item->setSelected(true);
    QGraphicsEllipseItem::mouseReleaseEvent(event);
}
