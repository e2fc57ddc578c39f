/*
 * Draws and edits one line, arrow, rectangle, ellipse or image on a page. The visible part is a
 * single inner Qt item chosen by m_mode; it gets no parent and is not put in a scene here, and
 * this object forwards bounds, hit shape and painting to it. Rectangles and ellipses take their
 * geometry from m_rect, lines from their end points and images from the pixmap offset, so each
 * change has to go to the right store. itemChange holds shapes on the page and turns lines by
 * their points. A press, move and release sequence decides between a click, which brings up the
 * handle, and a drag, which is recorded for undo.
 */
#include "shapeitem.h"

#include "vlobjecthandle.h"

#include "scene/pagescene.h"
#include "scene/undocommands.h"

#include <modalquestions.h>

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

#include <cmath>

namespace {

bool isLineKind(int mode)
{
    return mode == ShapeMode::Line || mode == ShapeMode::ArrowTo || mode == ShapeMode::ArrowBoth;
}

// Narrower than ShapeBaseItem::isRectType(), which takes in the ellipses too.
bool isRectKind(int mode)
{
    return mode >= ShapeMode::Rectangle && mode <= ShapeMode::ShadedRectangle;
}

bool isEllipseKind(int mode)
{
    return mode >= ShapeMode::Ellipse && mode <= ShapeMode::ShadedEllipse;
}

// The remainder of a division by 360 with the sign of the dividend.
double mod360(double angle)
{
    return std::fmod(angle, 360.0);
}

} // namespace

// --- construction --------------------------------------------------------------

ShapeItem::ShapeItem(ShapeMode::Mode mode, QMenu *menu) : QGraphicsObject(nullptr), ShapeBaseItem(mode)
{
    // init() sets the mode to Pointer and clears menu and page, so both arguments are stored after
    // it. createShape() comes last because it picks the inner item by m_mode.
    init();
    m_mode = mode;
    itemMenu = menu;
    createShape();
}

namespace {

// The pen of a shape built from stored values: a colour name and a width.
QPen storedPen(const QColor &color, int penWidth)
{
    QPen pen(color);
    pen.setWidth(penWidth);
    return pen;
}

} // namespace

ShapeItem::ShapeItem(ShapeMode::Mode mode, QMenu *menu, PageScene *page, double x1, double y1, double x2,
                     double y2, const QString &colorName, double z, int penWidth)
    : ShapeItem(mode, menu)
{
    // The page is set here because the delegated constructor clears it.
    m_page = page;
    setPen(storedPen(QColor(colorName), penWidth));
    setZValue(z);
    setLinePoints(QPointF(x1, y1), QPointF(x2, y2));
    // Taken last, since the box depends on both the points and the pen width. The position stays
    // (0, 0), so the end points are page coordinates.
    m_rect = boundingRect();
}

// The rectangle keeps its page coordinates in m_rect while the item position stays (0, 0);
// setCenterPoint() is what moves the corner into the position.
ShapeItem::ShapeItem(ShapeMode::Mode mode, QMenu *menu, PageScene *page, double x, double y, int width,
                     int height, const QString &colorName, double rotation, double z, int penWidth)
    : ShapeItem(mode, menu)
{
    m_page = page;
    const QColor color(colorName);
    setPen(storedPen(color, penWidth));
    // Filled and shaded kinds keep this solid brush, and setBrush() thins it for the shaded ones.
    // The plain outlines then have it replaced by no brush.
    setBrush(QBrush(color, Qt::SolidPattern));
    if (mode == ShapeMode::Rectangle || mode == ShapeMode::Ellipse)
        setBrush(QBrush(Qt::NoBrush));
    setZValue(z);
    m_rect = QRectF(x, y, width, height);
    setItemRect();
    setRotation(rotation);
    resetCenterPoint();
}

// The copy gets its own id from the base class and has no page, because init() clears m_page
// again; setScene() gives it one. The handle is not copied either and is made when first needed.
ShapeItem::ShapeItem(ShapeItem *other)
    : QGraphicsObject(nullptr), ShapeBaseItem(static_cast<const ShapeBaseItem &>(*other), nullptr)
{
    init();
    m_mode = other->m_mode;
    itemMenu = other->itemMenu;
    firstMove = true;
    m_rect = other->m_rect;
    // The item is in no scene yet, so itemChange does not hold the position at a page edge.
    setRotation(other->rotation());
    setPos(other->pos());
    setTransformOriginPoint(other->transformOriginPoint());
    pressScenePos = other->pressScenePos;
    setTransform(other->transform());
    setScale(other->scale());
    createShape();
    if (lineItem && other->lineItem) {
        lineItem->setZValue(other->lineItem->zValue());
        lineItem->setLine(other->lineItem->line());
    } else if (rectItem && other->rectItem) {
        rectItem->setZValue(other->rectItem->zValue());
    } else if (ellipseItem && other->ellipseItem) {
        ellipseItem->setZValue(other->ellipseItem->zValue());
    } else if (pixmapItem && other->pixmapItem) {
        pixmapItem->setZValue(other->pixmapItem->zValue());
        pixmapItem->setPixmap(other->pixmapItem->pixmap());
        pixmapItem->setOffset(other->pixmapItem->offset());
        pixmapItem->setTransformationMode(Qt::SmoothTransformation);
    }
    setRect(m_rect);
    // The pen comes from itemPen and not from the inner item, whose pen adjustPenWidth() may have
    // thinned for a group.
    setPen(other->itemPen);
    setBrush(other->itemBrush);
    setZValue(other->zValue());
}

ShapeItem::~ShapeItem()
{
    // The handle was built on this item, so it is freed first, while the inner items still exist.
    PageScene::countItemDestroyed(this, PageScene::Counted::Plain);
    itemHandle.reset();
    ellipseItem.reset();
    rectItem.reset();
    lineItem.reset();
    pixmapItem.reset();
}

// Hides ShapeBaseItem::init() and leaves the id, time and group alone. All inner items are
// dropped, so createShape() has to follow once the mode is set.
void ShapeItem::init()
{
    m_mode = ShapeMode::Pointer;
    itemMenu = nullptr;
    ellipseItem.reset();
    rectItem.reset();
    lineItem.reset();
    pixmapItem.reset();
    itemHandle = nullptr;
    m_page = nullptr;
    firstMove = true;
    m_hover = false;
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    // The edge rule of moves and the turning of line end points live in
    // itemChange, which only hears of geometry changes with this flag.
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setAcceptHoverEvents(true);
}

// Makes at most one inner item, and the other methods tell the kind by which pointer is set. A
// mode outside these ranges leaves all of them null; the shape then has an empty box and paints
// nothing.
void ShapeItem::createShape()
{
    if (isLineKind(m_mode)) {
        lineItem = std::make_unique<QGraphicsLineItem>();
        lineItem->setZValue(1.0);
    } else if (isRectKind(m_mode)) {
        rectItem = std::make_unique<QGraphicsRectItem>();
        rectItem->setZValue(1.0);
    } else if (isEllipseKind(m_mode)) {
        ellipseItem = std::make_unique<QGraphicsEllipseItem>();
        ellipseItem->setZValue(1.0);
    } else if (m_mode == ShapeMode::Image) {
        pixmapItem = std::make_unique<QGraphicsPixmapItem>();
        pixmapItem->setTransformationMode(Qt::SmoothTransformation);
        pixmapItem->setZValue(1.0);
    }
}

// The handle is built with the current mode, so the mode has to be final by now.
void ShapeItem::setScene(PageScene *page)
{
    if (!itemHandle)
        itemHandle = std::make_unique<VLObjectHandle>(this, m_mode);
    itemHandle->setScene(page);
    m_page = page;
}

// --- styling ----------------------------------------------------------------------

void ShapeItem::setPen(QPen pen)
{
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Filled kinds have no outline: the whole pen is replaced, and its colour and width are not
    // kept.
    if (m_mode == ShapeMode::FilledRectangle || m_mode == ShapeMode::FilledEllipse)
        pen = QPen(Qt::NoPen);
    itemPen = pen;
    if (rectItem)
        rectItem->setPen(itemPen);
    else if (ellipseItem)
        ellipseItem->setPen(itemPen);
    else if (lineItem)
        lineItem->setPen(itemPen);
}

// Goes through setPen() so that filled kinds stay without an outline and the inner item gets the
// new pen.
void ShapeItem::setPenColor(QColor color)
{
    itemPen.setColor(color);
    setPen(itemPen);
}

void ShapeItem::setBrush(QBrush brush)
{
    // The alpha is set to a fixed value, not multiplied, so passing a stored brush in again does
    // not make it fainter.
    if (m_mode == ShapeMode::ShadedRectangle || m_mode == ShapeMode::ShadedEllipse) {
        QColor color = brush.color();
        color.setAlpha(ShadedAlpha);
        brush.setColor(color);
    }
    itemBrush = brush;
    if (rectItem)
        rectItem->setBrush(itemBrush);
    else if (ellipseItem)
        ellipseItem->setBrush(itemBrush);
}

void ShapeItem::setBrushColor(QColor color)
{
    itemBrush.setColor(color);
    setBrush(itemBrush);
}

// Keeps the outline equally thick on screen while a group is scaled. A pen of width 4 in a group
// of scale 2 becomes 2, which the group draws as 4. The division starts from itemPen each time and
// leaves it unchanged, so repeated paints do not add up.
void ShapeItem::adjustPenWidth()
{
    if (!m_inGroup || !m_group)
        return;
    if (m_mode == ShapeMode::FilledRectangle || m_mode == ShapeMode::FilledEllipse)
        return;
    const double scale = m_group->scale();
    if (scale <= 0)
        return;
    QPen pen = itemPen;
    pen.setWidthF(itemPen.widthF() / scale);
    if (lineItem)
        lineItem->setPen(pen);
    else if (rectItem)
        rectItem->setPen(pen);
    else if (ellipseItem)
        ellipseItem->setPen(pen);
}

// --- geometry ----------------------------------------------------------------------

QRectF ShapeItem::boundingRect() const
{
    if (rectItem)
        return rectItem->boundingRect();
    if (ellipseItem)
        return ellipseItem->boundingRect();
    if (lineItem) {
        QRectF r = lineItem->boundingRect();
        // The head strokes reach ArrowSize from the line's ends in whatever direction the line
        // runs, so the box grows by that much on every side. Without it the heads would leave
        // traces when the line moves.
        if (m_mode == ShapeMode::ArrowTo || m_mode == ShapeMode::ArrowBoth)
            r.adjust(-ArrowSize, -ArrowSize, ArrowSize, ArrowSize);
        return r;
    }
    if (pixmapItem)
        return pixmapItem->boundingRect();
    return QRectF(0, 0, 0, 0);
}

QPainterPath ShapeItem::shape() const
{
    if (rectItem)
        return rectItem->shape();
    if (ellipseItem)
        return ellipseItem->shape();
    if (lineItem)
        return pathFromLineItem();
    QPainterPath path;
    if (pixmapItem)
        path.addRect(pixmapItem->boundingRect());
    return path;
}

// The bare rectangle without the pen margin that boundingRect() includes. Lines and images give an
// empty one.
QRectF ShapeItem::getItemRect(ShapeMode::Mode) const
{
    if (rectItem)
        return rectItem->rect();
    if (ellipseItem)
        return ellipseItem->rect();
    return QRectF(0, 0, 0, 0);
}

void ShapeItem::setItemRect()
{
    if (rectItem)
        rectItem->setRect(m_rect);
    else if (ellipseItem)
        ellipseItem->setRect(m_rect);
}

// An image's place inside the item is the pixmap's offset; ShapeBaseItem::getPos() adds it to the
// item position.
QPointF ShapeItem::getImagePos() const
{
    return pixmapItem ? pixmapItem->offset() : QPointF(0, 0);
}

void ShapeItem::setImagePos(QPointF pos)
{
    if (pixmapItem)
        pixmapItem->setOffset(pos);
}

// Called from itemChange while this item's own z value changes, which keeps the inner item's value
// in step with it.
void ShapeItem::updateZValue(double z)
{
    if (m_mode >= ShapeMode::Pointer)
        return;
    if (rectItem)
        rectItem->setZValue(z);
    else if (ellipseItem)
        ellipseItem->setZValue(z);
    else if (lineItem)
        lineItem->setZValue(z);
    else if (pixmapItem)
        pixmapItem->setZValue(z);
}

// For a rectangle or ellipse, moves the corner from m_rect into the item position and puts the
// origin at the centre. (100, 50) with size 40 x 20 becomes position (100, 50), rectangle (0, 0,
// 40, 20) and origin (20, 10). m_rect must still hold page coordinates: a second call would read
// (0, 0) and send the shape to the page corner. Lines and images keep their position.
void ShapeItem::setCenterPoint()
{
    if (m_rect.width() <= 0 || m_rect.height() <= 0)
        m_rect = boundingRect();
    if (isRectKind(m_mode) || isEllipseKind(m_mode)) {
        const QRectF r = m_rect;
        // The rectangle first: the page keeps a moved shape on it by the
        // shape's own rectangle, which must not count the offset twice.
        setRect(QRectF(0, 0, r.width(), r.height()));
        setPos(r.topLeft());
        setTransformOriginPoint(r.width() / 2, r.height() / 2);
        pressScenePos = r.topLeft();
    } else {
        setTransformOriginPoint(boundingRect().center());
        pressScenePos = pos();
    }
    if (!itemHandle)
        itemHandle = std::make_unique<VLObjectHandle>(this, m_mode);
}

// Safe to repeat, unlike setCenterPoint(): position and m_rect stay as they are, and a missing
// handle is not created.
void ShapeItem::resetCenterPoint()
{
    setTransformOriginPoint(boundingRect().center());
    handleUpdateSize(false);
}

// --- images --------------------------------------------------------------------------

void ShapeItem::setPixmap(QPixmap *pixmap)
{
    if (!pixmapItem || !pixmap)
        return;
    // The pixmap is copied, so the caller keeps its own. A rectangle that is already set stays; an
    // empty one is filled from the image.
    pixmapItem->setPixmap(*pixmap);
    if (m_rect.width() <= 0 || m_rect.height() <= 0)
        m_rect = boundingRect();
}

// Writes PNG whatever the suffix of path is. The pixels are saved without the item's scale and
// rotation, but flips are in them because flipImageItem() changes the pixmap itself. False for
// other kinds and when saving fails.
bool ShapeItem::writePng(QString path)
{
    if (!pixmapItem)
        return false;
    return pixmapItem->pixmap().toImage().save(path, "PNG");
}

// --- painting ------------------------------------------------------------------------

void ShapeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setClipRect(option->exposedRect);
    // Has to run before the inner item paints, because the group's scale may have changed since
    // the last time.
    adjustPenWidth();
    QStyleOptionGraphicsItem plain(*option);
    // Clearing the state keeps the inner Qt item from drawing its own dashed selection frame.
    plain.state = QStyle::State_None;
    if (rectItem) {
        // resizeRect() changes m_rect alone, so the inner rectangle is brought up to date here
        // before it is drawn.
        rectItem->setRect(m_rect);
        rectItem->paint(painter, &plain, widget);
    } else if (ellipseItem) {
        ellipseItem->setRect(m_rect);
        ellipseItem->paint(painter, &plain, widget);
    } else if (lineItem) {
        if (m_mode == ShapeMode::Line)
            lineItem->paint(painter, &plain, widget);
        else
            drawLineWithArrows(painter, &plain, widget);
    } else if (pixmapItem) {
        painter->setOpacity(opacity());
        pixmapItem->paint(painter, &plain, widget);
    }
}

// --- line kinds ----------------------------------------------------------------------

QLineF ShapeItem::line() const
{
    return lineItem ? lineItem->line() : QLineF();
}

// Adding the position is enough because a line's own rotation stays 0; its turn is already in the
// points.
QPointF ShapeItem::getStartPoint() const
{
    return lineItem ? pos() + lineItem->line().p1() : QPointF();
}

QPointF ShapeItem::getEndPoint() const
{
    return lineItem ? pos() + lineItem->line().p2() : QPointF();
}

void ShapeItem::setLinePoint(QPointF point)
{
    if (!lineItem)
        return;
    // The inner line decides this item's bounding box, so the scene has to be told before the line
    // changes, or its index would go stale.
    prepareGeometryChange();
    QLineF l = lineItem->line();
    l.setP2(point);
    lineItem->setLine(l);
}

// An x of NaN leaves that end where it is, which lets a caller move one end alone. Only x is
// tested.
void ShapeItem::setLinePoints(QPointF start, QPointF end)
{
    if (!lineItem)
        return;
    prepareGeometryChange();
    QLineF l = lineItem->line();
    if (!std::isnan(start.x()))
        l.setP1(start);
    if (!std::isnan(end.x()))
        l.setP2(end);
    lineItem->setLine(l);
}

// Shifts the line within the item; the item position does not change.
void ShapeItem::moveLinePoints(QPointF offset)
{
    if (!lineItem)
        return;
    prepareGeometryChange();
    lineItem->setLine(lineItem->line().translated(offset));
}

// Turns both ends about the midpoint, so the length stays the same. The angle is added to the
// present direction: itemChange passes on the value given to setRotation() while the stored
// rotation remains 0, so setRotation(30) called twice turns the line by 60 degrees.
void ShapeItem::rotateLine(double angle)
{
    if (!lineItem || angle == 0)
        return;
    QPointF p1 = lineItem->line().p1();
    QPointF p2 = lineItem->line().p2();
    const QPointF c = p1 + (p2 - p1) / 2;
    transformPoint(p1, c, 1.0, angle);
    transformPoint(p2, c, 1.0, angle);
    setLinePoints(p1, p2);
    handleUpdateSize(false);
}

// Mirrors the points about the transform origin, left to right for a direction other than 0,
// otherwise top to bottom. With the origin at x = 50 an end at 20 goes to 80. The origin has to be
// the line's centre, or the line also changes its place.
void ShapeItem::flipLineItem(int direction)
{
    if (!lineItem)
        return;
    const QPointF o = transformOriginPoint();
    QPointF p1 = lineItem->line().p1();
    QPointF p2 = lineItem->line().p2();
    if (direction != 0) {
        p1.setX(2 * o.x() - p1.x());
        p2.setX(2 * o.x() - p2.x());
    } else {
        p1.setY(2 * o.y() - p1.y());
        p2.setY(2 * o.y() - p2.y());
    }
    setLinePoints(p1, p2);
    handleUpdateSize(false);
}

QPainterPath ShapeItem::pathFromLineItem() const
{
    QPainterPath path;
    if (!lineItem)
        return path;
    const QLineF l = lineItem->line();
    path.moveTo(l.p1());
    path.lineTo(l.p2());
    const QPen pen = lineItem->pen();
    QPainterPathStroker stroker;
    stroker.setCapStyle(pen.capStyle());
    stroker.setJoinStyle(pen.joinStyle());
    stroker.setMiterLimit(pen.miterLimit());
    // A thin line gets a strip 25 wide so that it can be hit with the pointer; a pen wider than
    // that sets the width itself.
    stroker.setWidth(qMax(25.0, pen.widthF()));
    QPainterPath result = stroker.createStroke(path);
    result.addPath(path);
    return result;
}

// The wider the pen, the more the head strokes are shortened: a width of 12 gives 0.9. The stored
// pen is used, so a group's scale does not change the step.
double ShapeItem::arrowFactor() const
{
    const int width = itemPen.width();
    if (width <= 6)
        return 1.0;
    if (width <= 10)
        return 0.94;
    if (width <= 16)
        return 0.9;
    return 0.85;
}

// a1 and a2 are the outer ends of the head at the start point, b1 and b2 those at the end point,
// each ArrowSize from its tip and 30 degrees off the line. False leaves them unset.
bool ShapeItem::getArrows(QPointF &a1, QPointF &a2, QPointF &b1, QPointF &b2) const
{
    if (!lineItem)
        return false;
    const QLineF l = lineItem->line();
    const QPointF p1 = l.p1();
    const QPointF p2 = l.p2();
    const double r = ArrowSize;
    const double phi = M_PI / 3;
    const double length = l.length();
    // acos covers only half a turn, so a line that does not rise on screen gets the mirrored
    // angle. A line to the right has theta = 2 pi, and b1 lies 0.87 r behind the tip and 0.5 r
    // below it, with b2 the same distance above. The length test avoids a division by zero.
    double theta = length > 0 ? std::acos((p2.x() - p1.x()) / length) : 0.0;
    if (p2.y() - p1.y() >= 0)
        theta = 2 * M_PI - theta;
    auto offset = [r](double angle) { return QPointF(r * std::sin(angle), r * std::cos(angle)); };
    a1 = p1 + offset(theta + phi);
    a2 = p1 + offset(theta + M_PI - phi);
    b1 = p2 + offset(theta - phi);
    b2 = p2 + offset(theta - M_PI + phi);
    return true;
}

void ShapeItem::drawLineWithArrows(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!lineItem)
        return;
    const QLineF l = lineItem->line();
    QPointF a1, a2, b1, b2;
    getArrows(a1, a2, b1, b2);
    QPen pen = lineItem->pen();
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->drawLine(l);
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    // A line shorter than a head stroke is drawn without heads.
    if (l.length() < ArrowSize)
        return;
    const double factor = arrowFactor();
    // Shortened head strokes keep a wide flat-capped pen from overshooting
    // the tip.
    auto head = [painter, factor](QPointF from, QPointF tip) {
        QLineF stroke(from, tip);
        if (stroke.length() > 0)
            stroke.setLength(stroke.length() * factor);
        painter->drawLine(stroke);
    };
    if (m_mode == ShapeMode::ArrowBoth) {
        head(a1, l.p1());
        head(a2, l.p1());
    }
    // Both arrow kinds have a head at the end point; the one at the start belongs to ArrowBoth.
    head(b1, l.p2());
    head(b2, l.p2());
}

// --- flips, handles, moves -------------------------------------------------------------

void ShapeItem::flipItem(int direction)
{
    // In all three flips 0 means top to bottom and any other direction left to right.
    if (lineItem)
        flipLineItem(direction);
    else if (m_mode == ShapeMode::Image)
        flipImageItem(direction);
    else if (rectItem || ellipseItem)
        flipRectItem(direction);
}

// A rectangle or ellipse looks the same after half a turn, so a mirror image is just another
// angle. 30 degrees becomes 330 when flipped left to right and 150 when flipped top to bottom.
void ShapeItem::flipRectItem(int direction)
{
    const double a = mod360(rotation());
    const double turned = direction != 0 ? mod360(360 - a) : mod360(180 - a);
    setRotation(turned);
    handleUpdateSize(false);
}

// Mirrors the pixels along the image's own axes and keeps offset and rotation, so a turned image
// keeps its angle.
void ShapeItem::flipImageItem(int direction)
{
    if (!pixmapItem)
        return;
    const QImage image = pixmapItem->pixmap().toImage();
    const QImage mirrored = image.mirrored(direction != 0, direction == 0);
    pixmapItem->setPixmap(QPixmap::fromImage(mirrored, Qt::AutoColor));
    if (scene())
        update();
}

void ShapeItem::showHandles(bool on)
{
    if (!itemHandle)
        return;
    // The handle is enabled first and then placed, so it appears at the shape's present size.
    handleEnableItems(on);
    if (on)
        handleUpdateSize(false);
}

void ShapeItem::handleEnableItems(bool on)
{
    if (itemHandle)
        itemHandle->enableItems(on);
}

void ShapeItem::handleUpdateSize(bool force)
{
    if (itemHandle)
        itemHandle->updateSize(force);
}

// Records a move that has already happened: offset is the distance covered, and the start is
// worked out from it. An item now at x = 120 with an offset of 20 goes back to 100 on undo.
void ShapeItem::moveItem(PageScene *page, QPointF offset)
{
    if (!page)
        return;
    const int mode = m_mode;
    if (!(isLineKind(mode) || isRectKind(mode) || isEllipseKind(mode) || mode == ShapeMode::Image))
        return;
    // The old position is always the real one: a copied image that starts
    // away from the corner must go back there on undo, not to (0, 0).
    QPointF old = pos() - offset;
    page->addToUndoStack(new MoveCommand(this, old, rotation()));
    if (mode == ShapeMode::Image) {
        setSelected(true);
        firstMove = false;
    }
}

void ShapeItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    pressScenePos = event->scenePos();
    if (itemMenu)
        ModalQuestions::instance().execMenu(itemMenu, event->screenPos());
}

void ShapeItem::groupSizeChanged(qreal, qreal, qreal, int) {}

// Handle ids run clockwise from the top left corner: even ids are corners and move two edges, odd
// ids are sides and move one. For a rectangle 100 x 50, id 4 with (10, 5) gives 110 x 55, while id
// 3 uses x and ignores y. A diagonal of 30 or less, or an unknown id, changes nothing. Only m_rect
// is written; paint() passes it on.
void ShapeItem::resizeRect(double x, double y, int id)
{
    const QRectF r = m_rect;
    const double diagonal = QLineF(r.topLeft(), r.bottomRight()).length();
    if (diagonal <= 30)
        return;
    double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    switch (id) {
    case 0:
        left += x;
        top += y;
        break;
    case 1:
        top += y;
        break;
    case 2:
        top += y;
        right += x;
        break;
    case 3:
        right += x;
        break;
    case 4:
        right += x;
        bottom += y;
        break;
    case 5:
        bottom += y;
        break;
    case 6:
        left += x;
        bottom += y;
        break;
    case 7:
        left += x;
        break;
    default:
        return;
    }
    m_rect = QRectF(QPointF(left, top), QPointF(right, bottom));
}

// --- changes --------------------------------------------------------------------------------

PageScene *ShapeItem::currentPage() const
{
    // The page the item is on now, null when it is in no scene. It can differ from m_page, which
    // is set by hand.
    return qobject_cast<PageScene *>(scene());
}

// Does nothing without a page, so a copy under construction does not mark the document as changed.
void ShapeItem::markModified()
{
    if (m_page && m_page->vellumo())
        m_page->vellumo()->setDocumentModified();
}

// True means that result has to replace the proposed position; false lets the move stand. The page
// is taken to start at (0, 0) with the size of the scene rectangle.
bool ShapeItem::shapePositionChange(QGraphicsItem::GraphicsItemChange, const QVariant &value, QPointF &result)
{
    const QPointF proposed = value.toPointF();
    result = proposed;
    QGraphicsScene *page = scene();
    if (!page)
        return false;
    const QRectF sceneRect = page->sceneRect();
    const double W = sceneRect.width();
    const double H = sceneRect.height();

    if (lineItem) {
        const QLineF l = lineItem->line();
        // A line is judged by a 31 x 31 box around its midpoint, so its ends may leave the page.
        // On a page 800 wide the midpoint has to lie between 15 and 784. A move beyond that is
        // refused as a whole and not cut to the edge.
        const QPointF m = proposed + (l.p1() + l.p2()) / 2;
        const QRectF guard(m - QPointF(15, 15), QSizeF(31, 31));
        const QRectF pageRect(0, 0, W, H);
        if (guard.left() >= pageRect.left() && guard.top() >= pageRect.top()
            && guard.right() <= pageRect.right() && guard.bottom() <= pageRect.bottom())
            return false;
        result = pos();
        return true;
    }

    QRectF b;
    if (isRectKind(m_mode) || isEllipseKind(m_mode)) {
        b = getBoundingRect(true);
    } else if (pixmapItem) {
        const QRectF br = pixmapItem->boundingRect();
        // The drawn box of an image: scaled about its centre, like the item itself, and moved by
        // the pixmap offset.
        const double s = scale();
        const QPointF o = pixmapItem->offset();
        const double bw = s * br.width();
        const double bh = s * br.height();
        b = QRectF(o.x() + (br.width() - bw) / 2, o.y() + (br.height() - bh) / 2, bw, bh);
    } else {
        const QRectF area(0, 0, W, H);
        result = QPointF(qBound(area.left(), proposed.x(), area.right()),
                         qBound(area.top(), proposed.y(), area.bottom()));
        return result != proposed;
    }
    // b.x and b.y are taken off so that the limit applies to the drawn box and not to the item
    // position. For a box (0, 0, 100, 50) on a page 800 wide, x may run from -50 to -50 + 825 =
    // 775: half of the shape can leave on the left, and a quarter stays visible on the right.
    const double left = -b.x() - b.width() / 2;
    const double top = -b.y() - b.height() / 2;
    const double width = W + b.width() / 4;
    const double height = H + b.height() / 4;
    if (proposed.x() >= left && proposed.x() <= left + width && proposed.y() >= top
        && proposed.y() <= top + height)
        return false;
    result = QPointF(qBound(left, proposed.x(), left + width), qBound(top, proposed.y(), top + height));
    return true;
}

QVariant ShapeItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Plain, change);
    if (change == ItemSceneHasChanged || change == ItemZValueHasChanged || change == ItemParentHasChanged)
        PageScene::noteItemChange(this, change);
    switch (change) {
    case ItemPositionChange:
        if (scene()) {
            QPointF result;
            // The value returned from here is the position Qt stores, which is how the edge rule
            // takes effect.
            if (shapePositionChange(change, value, result))
                return result;
        }
        markModified();
        break;
    case ItemZValueChange:
        markModified();
        updateZValue(value.toReal());
        break;
    case ItemRotationChange:
        markModified();
        // The turn goes into the end points and 0 is returned as the stored rotation; keeping the
        // value as well would turn the line twice.
        if (lineItem) {
            rotateLine(value.toReal());
            return QVariant(0.0);
        }
        break;
    case ItemSelectedChange:
        if (!value.toBool()) {
            // Deselecting ends the state in which a release brings the handle back.
            m_handleClick = false;
            if (scene())
                scene()->update();
        }
        break;
    case ItemSceneChange:
        // An image's handle is free-standing and follows the image.
        if (pixmapItem)
            handleFollowsScene(itemHandle.get(), value);
        break;
    default:
        break;
    }
    return QGraphicsObject::itemChange(change, value);
}

// --- hover ----------------------------------------------------------------------------------

void ShapeItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    PageScene *page = currentPage();
    if (!page)
        return;
    if (page->getMode() == ShapeMode::Pointer) {
        m_hover = true;
        // Saved before the cursor is changed, so that hoverMoveEvent and hoverLeaveEvent can
        // restore it. A line does not get the move cursor here, because hoverMoveEvent first
        // checks how near the pointer is.
        m_savedCursor = cursor();
        if (!lineItem)
            setCursor(m_moveCursor);
    } else if (page->getMode() == ShapeMode::Text) {
        setCursor(QCursor(Qt::IBeamCursor));
    }
    QGraphicsObject::hoverEnterEvent(event);
}

void ShapeItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    PageScene *page = currentPage();
    if (!page || !lineItem || page->getMode() != ShapeMode::Pointer || !m_hover)
        return;
    // The pointer counts as near when the line crosses one of the two diagonals of a square around
    // it. A pen of width 4 gives t = 14, a square of 28. This is tighter for thin lines than the
    // strip used for hits.
    const double t = itemPen.width() + 10;
    const QPointF p = event->scenePos();
    const QLineF l(pos() + lineItem->line().p1(), pos() + lineItem->line().p2());
    const QLineF d1(p.x() - t, p.y() - t, p.x() + t, p.y() + t);
    const QLineF d2(p.x() - t, p.y() + t, p.x() + t, p.y() - t);
    QPointF crossing;
    const bool near = l.intersects(d1, &crossing) == QLineF::BoundedIntersection
        || l.intersects(d2, &crossing) == QLineF::BoundedIntersection;
    setCursor(near ? m_moveCursor : m_savedCursor);
}

void ShapeItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    m_hover = false;
    PageScene *page = currentPage();
    // Pointer mode is the one in which hoverEnterEvent saved a cursor.
    if (page && page->getMode() == ShapeMode::Pointer)
        setCursor(m_savedCursor);
    QGraphicsObject::hoverLeaveEvent(event);
}

// --- mouse ----------------------------------------------------------------------------------

void ShapeItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    PageScene *page = m_page ? m_page : currentPage();
    if (page && page->getMode() == ShapeMode::Text)
        return;
    // The screen point serves the drag test and the item position the length of the move; both are
    // read on release. In text mode the press ends above, so it neither selects nor starts a drag
    // here.
    pressScenePos = event->scenePos();
    m_pressPoint = event->screenPos();
    pressItemPos = pos();
    QGraphicsObject::mousePressEvent(event);
}

void ShapeItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Small movements do not reach Qt's own dragging, so a slightly unsteady click leaves the
    // shape in place. Once a drag begins, the handle is switched off until release.
    if (!checkDragTol(event->screenPos()))
        return;
    handleEnableItems(false);
    QGraphicsObject::mouseMoveEvent(event);
}

void ShapeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const bool dragged = checkDragTol(event->screenPos());
    // The handle was up before this press, so it comes back, fitted to the shape's new place.
    if (m_handleClick && itemHandle) {
        handleEnableItems(true);
        handleUpdateSize(false);
    }
    // A left click without a drag brings up the handle and remembers that in m_handleClick until
    // the shape is deselected.
    if (!dragged && itemHandle && event->button() == Qt::LeftButton) {
        handleUpdateSize(true);
        m_handleClick = true;
    }
    PageScene *page = currentPage();
    // With several items selected, no move is recorded here. The distance comes from the real
    // position, so a drag stopped at the page edge is recorded with the length it really had.
    if (dragged && page && page->getMode() == ShapeMode::Pointer && page->selectedItems().size() <= 1) {
        moveItem(page, pos() - pressItemPos);
        // A shape dragged without its handle up loses its selection again, and so does an image
        // that moveItem() has just selected.
        if (!m_handleClick)
            setSelected(false);
    }
    QGraphicsObject::mouseReleaseEvent(event);
}
