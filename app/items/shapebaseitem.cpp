/*
 * Gives every kind of content item one set of operations for placing, aligning, grouping,
 * selecting and copying, so callers need not know the concrete class. Each operation looks at
 * m_mode, then casts across to the stroke, shape or text box class that stores the geometry. That
 * geometry sits in different places: ink in its stroke points, an image partly in its pixmap
 * offset, other shapes in the item position. The getters and movers here hide that difference and
 * have to agree on it. Grouping is recorded in m_group and m_inGroup, which itemGroupTransform
 * reads; repositionShape later bakes a group's scale and turn into the item itself.
 */
#include "shapebaseitem.h"

#include "selectiongroup.h"

#include "shapeitem.h"
#include "shapepenitem.h"
#include "shapetextitem.h"
#include "selectiongroup.h"
#include "vlobjecthandle.h"

#include "base/helpers.h"

#include <clock.h>

#include <QGraphicsItem>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsTextItem>
#include <QPixmap>
#include <QtMath>

#include <cmath>

// The cursor is built on the first call and shared from then on. It needs a QPixmap, so the first
// call has to come after the application object exists. The hot spot is the middle of the image,
// and a missing image gives the arrow instead.
QCursor ShapeBaseItem::moveCursor()
{
    static const QCursor cursor = [] {
        ensureVellumoResources();
        QPixmap image(QStringLiteral(":/images/crossCursor.png"));
        if (image.isNull())
            return QCursor(Qt::ArrowCursor);
        return QCursor(image, image.width() / 2, image.height() / 2);
    }();
    return cursor;
}

ShapeBaseItem::ShapeBaseItem(ShapeMode::Mode mode)
{
    init();
    m_mode = mode;
}

// A null page keeps the page taken over from other; a given page replaces it.
ShapeBaseItem::ShapeBaseItem(const ShapeBaseItem &other, PageScene *page)
{
    copyFrom(other);
    if (page)
        m_page = page;
}

ShapeBaseItem::ShapeBaseItem(ShapeBaseItem *other, PageScene *page)
{
    if (other) {
        copyFrom(*other);
    } else {
        // A reader fills mode, id and page itself.
        m_moveCursor = QCursor(Qt::ArrowCursor);
    }
    if (page)
        m_page = page;
}

ShapeBaseItem &ShapeBaseItem::operator=(const ShapeBaseItem &other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

ShapeBaseItem::~ShapeBaseItem() = default;

// The copy is a new item: init() gives it a fresh id, an empty remote id and no group, and only
// the values read beforehand are put back. Reading them after init() would pick up the defaults if
// other were this object.
void ShapeBaseItem::copyFrom(const ShapeBaseItem &other)
{
    // Copy the values first: other may share members with this object's
    // fields only when it is this object, which the callers exclude.
    PageScene *page = other.m_page;
    ShapeMode::Mode mode = other.m_mode;
    QRectF rect = other.m_rect;
    QDateTime time = other.m_time;
    bool smooth = other.m_smooth;
    init();
    m_page = page;
    m_mode = mode;
    m_rect = rect;
    m_time = time;
    m_smooth = smooth;
}

// Every call draws a new id from nextItemId(), so calling this on an item in use changes its
// identity. ShapeItem::init() hides this method and does not call it, which is why the id given
// here survives the rest of a shape's construction.
void ShapeBaseItem::init()
{
    m_mode = ShapeMode::UnKnown;
    m_id = nextItemId();
    m_remoteId.clear();
    m_page = nullptr;
    m_rect = QRectF(0, 0, 0, 0);
    // Through the clock seam: the stroke auto-grouper compares it with the
    // same clock.
    m_time = QDateTime::fromMSecsSinceEpoch(Clock::instance().currentMSecsSinceEpoch(), Qt::UTC);
    m_handleClick = false;
    m_inGroup = false;
    m_moveCursor = moveCursor();
    m_smooth = true;
    m_hover = false;
    m_group = nullptr;
}

// A cross-cast to the sibling base class. It works through the object's dynamic type, so it gives
// null for an object that is no graphics item, and also while this class's own constructor or
// destructor runs.
QGraphicsItem *ShapeBaseItem::graphicsItem() const
{
    return dynamic_cast<QGraphicsItem *>(const_cast<ShapeBaseItem *>(this));
}

bool ShapeBaseItem::isLineType() const
{
    return m_mode == ShapeMode::Line || m_mode == ShapeMode::ArrowTo || m_mode == ShapeMode::ArrowBoth;
}

// Ellipses count as rectangle types here, because they too are defined by a rectangle. The test
// relies on the order of the modes in the enum.
bool ShapeBaseItem::isRectType() const
{
    return m_mode >= ShapeMode::Rectangle && m_mode <= ShapeMode::ShadedEllipse;
}

static bool isInk(ShapeMode::Mode mode)
{
    return mode == ShapeMode::Pen || mode == ShapeMode::Highlighter;
}

// 0 stands for no group, so a SelectionGroup whose groupId is still at its default of 0 looks the
// same as none.
int ShapeBaseItem::getGroupId() const
{
    if (!m_inGroup || !m_group)
        return 0;
    // Every group an item joins is a SelectionGroup.
    auto *group = dynamic_cast<SelectionGroup *>(m_group);
    return group ? group->groupId : 0;
}

// An image is placed by the item position plus the pixmap's offset inside the item. With the item
// at (10, 0) and an offset of (100, 50) the result is (110, 50).
QPointF ShapeBaseItem::getPos() const
{
    QGraphicsItem *item = graphicsItem();
    if (!item)
        return QPointF();
    if (m_mode == ShapeMode::Image) {
        if (auto *shape = dynamic_cast<const ShapeItem *>(this))
            return item->pos() + shape->getImagePos();
    }
    return item->pos();
}

// For a line, wholeItem false leaves out the margin that ShapeItem::boundingRect() adds around
// arrow heads, so alignment works on the line and not on its heads. The result is in the item's
// own coordinates.
QRectF ShapeBaseItem::getBoundingRect(bool wholeItem) const
{
    QGraphicsItem *item = graphicsItem();
    if (!item)
        return QRectF();
    if (!wholeItem && isLineType()) {
        if (auto *shape = dynamic_cast<const ShapeItem *>(this))
            if (shape->innerLine())
                return shape->innerLine()->boundingRect();
    }
    return item->boundingRect();
}

// Images and text boxes scale about their centre, so half of the growth goes to each side. A 100 x
// 50 box at (10, 20) with scale 2 has b = 0.5 and gives (-40, -5) with size 200 x 100. Rotation is
// not counted. Other kinds return their plain box in item coordinates.
QRectF ShapeBaseItem::getBoundingRectEx() const
{
    QGraphicsItem *item = graphicsItem();
    if (item && (m_mode == ShapeMode::Image || m_mode == ShapeMode::Text)) {
        QRectF r = item->boundingRect();
        qreal s = item->scale();
        qreal b = (s - 1) / 2;
        QPointF p = getPos();
        return QRectF(p.x() - b * r.width(), p.y() - b * r.height(), s * r.width(), s * r.height());
    }
    return getBoundingRect(true);
}

// Measured in screen pixels, so the zoom of the view has no influence. The Manhattan length has to
// exceed 6: a move of (3, 3) is still a click, (3, 4) is a drag.
bool ShapeBaseItem::checkDragTol(QPoint screenPos) const
{
    return (screenPos - m_pressPoint).manhattanLength() > 6;
}

// Column 0 is the top left corner of the item's box, 1 its centre and 2 the bottom right corner.
// Both coordinates are filled in and the caller uses the one it needs. False leaves point
// untouched.
bool ShapeBaseItem::referencePoint(Alignment::Type column, QPointF &point) const
{
    QGraphicsItem *item = graphicsItem();
    if (!item)
        return false;
    const int c = int(column);
    if (isInk(m_mode) || isLineType()) {
        // Ink counts from (0, 0) because its box already holds the place of the stroke points; a
        // line's box is relative to its position.
        QPointF p = isLineType() ? getPos() : QPointF(0, 0);
        QRectF r = getBoundingRect(false);
        qreal fx = c == 0 ? 0 : (c == 1 ? r.width() / 2 : r.width());
        qreal fy = c == 0 ? 0 : (c == 1 ? r.height() / 2 : r.height());
        point = QPointF(p.x() + r.left() + fx, p.y() + r.top() + fy);
        return true;
    }
    if (m_mode == ShapeMode::Text || m_mode == ShapeMode::Image) {
        QPointF q = getPos();
        QRectF w = getBoundingRect(true);
        // b is the share of the size that scaling adds on each side. At scale 2 a box 100 wide has
        // b = 0.5 and reaches from q.x - 50 to q.x + 150. The centre needs no b, since scaling
        // leaves it in place.
        qreal b = (item->scale() - 1) / 2;
        if (c == 0)
            point = QPointF(q.x() - b * w.width(), q.y() - b * w.height());
        else if (c == 1)
            point = QPointF(q.x() + w.width() / 2, q.y() + w.height() / 2);
        else
            point = QPointF(q.x() + (b + 1) * w.width(), q.y() + (b + 1) * w.height());
        return true;
    }
    if (isRectType()) {
        QPointF q = getPos();
        QRectF w = getBoundingRect(true);
        qreal fx = c == 0 ? 0 : (c == 1 ? w.width() / 2 : w.width());
        qreal fy = c == 0 ? 0 : (c == 1 ? w.height() / 2 : w.height());
        point = QPointF(q.x() + fx, q.y() + fy);
        return true;
    }
    return false;
}

// Types 0 to 2 align horizontally and 3 to 5 vertically, and the remainder by 3 picks the column.
// Type 5, for example, asks for column 2, the bottom right corner. On false, point keeps its old
// value.
bool ShapeBaseItem::getAlignment(QPointF &point, Alignment::Type type) const
{
    if (int(type) < 0 || int(type) > 5 || m_mode >= ShapeMode::Pointer)
        return false;
    QPointF p;
    if (!referencePoint(Alignment::Type(int(type) % 3), p))
        return false;
    point = p;
    return true;
}

// Moves the item along one axis so that its reference point meets target. Type 4 takes column 1,
// the centre, and changes y only. When the type or kind does not fit, the offset stays (0, 0). The
// returned offset is the one asked for; a shape held back at the page edge by its itemChange may
// have moved less.
QPointF ShapeBaseItem::setAlignment(QPointF &target, Alignment::Type type)
{
    QPointF offset(0, 0);
    const int t = int(type);
    QPointF ref;
    if (t >= 0 && t <= 5 && m_mode < ShapeMode::Pointer && referencePoint(Alignment::Type(t % 3), ref)) {
        if (t <= 2)
            offset.setX(target.x() - ref.x());
        else
            offset.setY(target.y() - ref.y());
    }
    moveShape(offset);
    return offset;
}

// The handle of an image (when it has one) or of a text box (made on first
// use); null for every other item.
static VLObjectHandle *scaledHandleOf(const ShapeBaseItem *base)
{
    auto *self = const_cast<ShapeBaseItem *>(base);
    if (base->m_mode == ShapeMode::Image) {
        auto *shape = dynamic_cast<ShapeItem *>(self);
        return shape ? shape->handle() : nullptr;
    }
    if (base->m_mode == ShapeMode::Text) {
        auto *box = dynamic_cast<ShapeTextItem *>(self);
        return box ? box->getHandle() : nullptr;
    }
    return nullptr;
}

// Without a handle the result is 0 and not 1, so callers must not use it as a factor unchecked.
double ShapeBaseItem::getHandleScale() const
{
    VLObjectHandle *handle = scaledHandleOf(this);
    return handle ? handle->scale() : 0;
}

double ShapeBaseItem::getHandleRotation() const
{
    VLObjectHandle *handle = scaledHandleOf(this);
    return handle ? handle->rotation() : 0;
}

// An empty or negative rectangle is ignored and the old one stays. m_rect has to be set before
// setItemRect(), which copies it into the inner item.
void ShapeBaseItem::setRect(QRectF rect)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    m_rect = rect;
    if (isRectType()) {
        if (auto *shape = dynamic_cast<ShapeItem *>(this))
            shape->setItemRect();
    }
}

void ShapeBaseItem::setTime()
{
    // Through the clock seam: the stroke auto-grouper compares it with the
    // same clock.
    m_time = QDateTime::fromMSecsSinceEpoch(Clock::instance().currentMSecsSinceEpoch(), Qt::UTC);
}

// A null group only clears this class's own record. It neither takes the item out of its Qt group
// nor makes it selectable again.
void ShapeBaseItem::setShapeGroup(QGraphicsItemGroup *group)
{
    QGraphicsItem *item = graphicsItem();
    m_group = group;
    if (item && group)
        item->setGroup(group);
    if (group) {
        m_inGroup = true;
        if (item) {
            // Inside a group, selection belongs to the group as a whole, so the member gives up
            // its own.
            item->setFlag(QGraphicsItem::ItemIsSelectable, false);
            if (item->type() == ItemType::TextBox) {
                if (auto *text = dynamic_cast<QGraphicsTextItem *>(item))
                    text->setTextInteractionFlags(Qt::NoTextInteraction);
            }
        }
    } else {
        m_inGroup = false;
        // A line or rectangle with a handle puts the handle back on its page
        // (shape item class).
    }
}

// Lines and rectangle types use resetCenterPoint(), which moves just the transform origin;
// ShapeItem::setCenterPoint() would also rewrite the position of a rectangle. Images are left as
// they are.
void ShapeBaseItem::setCenter()
{
    if (isInk(m_mode)) {
        if (auto *stroke = dynamic_cast<ShapePenItem *>(this))
            stroke->setCenterPoint();
    }
    if (isLineType() || isRectType()) {
        if (auto *shape = dynamic_cast<ShapeItem *>(this))
            shape->resetCenterPoint();
    }
    if (m_mode == ShapeMode::Text) {
        if (auto *box = dynamic_cast<ShapeTextItem *>(this))
            box->setCenterPoint();
    }
}

void ShapeBaseItem::setHandleScale(double scale)
{
    if (VLObjectHandle *handle = scaledHandleOf(this))
        handle->setScale(scale);
}

void ShapeBaseItem::setHandleRotation(double angle)
{
    if (m_mode == ShapeMode::Image) {
        auto *shape = dynamic_cast<ShapeItem *>(this);
        if (shape && shape->handle())
            shape->handle()->setRotation(angle);
    } else if (m_mode == ShapeMode::Text) {
        if (auto *box = dynamic_cast<ShapeTextItem *>(this)) {
            box->getHandle()->setRotation(angle);
            box->setCenterPoint();
        }
    }
}

// The concrete class decides, not the mode, apart from Flash items, which ignore selection.
// Strokes and shapes change their selected state before the handle is updated.
void ShapeBaseItem::selectItem(bool select)
{
    if (m_mode == ShapeMode::Flash)
        return;
    if (auto *stroke = dynamic_cast<ShapePenItem *>(this)) {
        stroke->setSelected(select);
        stroke->updateHandleSize(select);
        return;
    }
    if (auto *box = dynamic_cast<ShapeTextItem *>(this)) {
        // A text box's handle first, then its selected state.
        box->getHandle()->updateSize(select);
        box->setSelected(select);
        return;
    }
    if (auto *shape = dynamic_cast<ShapeItem *>(this)) {
        shape->setSelected(select);
        if (shape->handle())
            shape->handle()->updateSize(select);
        return;
    }
    if (QGraphicsItem *item = graphicsItem())
        item->setSelected(select);
}

// Ink is moved by shifting its points and leaves the item position alone. The other kinds go
// through setPos(), where ShapeItem::itemChange may keep them on the page. Afterwards the
// transform origin is brought up to date.
void ShapeBaseItem::moveShape(QPointF offset)
{
    if (isInk(m_mode)) {
        if (auto *stroke = dynamic_cast<ShapePenItem *>(this)) {
            stroke->moveStrokes(offset);
            stroke->setCenterPoint();
        }
        return;
    }
    QGraphicsItem *item = graphicsItem();
    if (!item || m_mode >= ShapeMode::Pointer)
        return;
    // An image adds the offset to its bare position. getPos() would count the pixmap offset as
    // well: with an offset of 100 a move by 10 would shift the image by 110.
    if (m_mode == ShapeMode::Image)
        item->setPos(item->pos() + offset);
    else if (isLineType() || isRectType() || m_mode == ShapeMode::Text)
        item->setPos(getPos() + offset);
    if (auto *shape = dynamic_cast<ShapeItem *>(this))
        shape->resetCenterPoint();
    if (m_mode == ShapeMode::Text) {
        if (auto *box = dynamic_cast<ShapeTextItem *>(this))
            box->setCenterPoint();
    }
}

// Turns the QTransform an item holds after leaving a group into plain geometry: points, rectangle,
// position, scale and rotation. Each kind reads the transform before clearing it, because the new
// place is worked out from the old transform. scale and angle are the group's own, which cannot be
// applied through the matrix once it is cleared.
void ShapeBaseItem::repositionShape(QPointF, double scale, double angle)
{
    QGraphicsItem *item = graphicsItem();
    if (!item)
        return;
    if (isInk(m_mode)) {
        auto *stroke = dynamic_cast<ShapePenItem *>(this);
        if (!stroke)
            return;
        QTransform t = item->transform();
        item->setTransform(QTransform());
        stroke->transformStrokes(t, item->pos());
        item->setPos(0, 0);
        stroke->scalePenWidth(scale);
        stroke->setCenterPoint();
    }
    if (m_mode == ShapeMode::Text) {
        auto *box = dynamic_cast<ShapeTextItem *>(this);
        if (!box)
            return;
        const QPointF p = item->pos();
        item->setTransform(QTransform());
        box->setCenterPoint();
        // The box's own turn and the group's add up. z is where the corner (0, 0) lands once
        // scaled by scale and turned by a2 about the origin, and taking it off p makes up for that
        // shift. The origin has to be current first, hence the setCenterPoint() above.
        const double a2 = std::fmod(item->rotation() + angle, 360.0);
        QPointF z(0, 0);
        transformPoint(z, item->transformOriginPoint(), scale, a2);
        item->setPos(p - z);
        box->setCenterPoint();
        box->setScale(item->scale() * scale);
        box->setRotation(a2);
        setHandleRotation(a2);
        return;
    }
    auto *shape = dynamic_cast<ShapeItem *>(this);
    if (!shape)
        return; // web items bake it through their own class
    QTransform t = item->transform();
    // A line's direction lies in its end points, so mapping both points carries over scale and
    // turn together, and angle is not applied again.
    if (isLineType()) {
        item->setTransform(QTransform());
        const QLineF line = shape->line();
        shape->setLinePoints(t.map(line.p1()), t.map(line.p2()));
        shape->resetCenterPoint();
    } else if (isRectType()) {
        item->setTransform(QTransform());
        // The new position comes from the mapped centre minus half of the scaled size. For a 100 x
        // 40 rectangle at (0, 0) and a transform that doubles everything, the centre (50, 20) maps
        // to (100, 40); half of 200 x 80 is also (100, 40), so the position stays.
        const QRectF r = shape->getItemRect(m_mode);
        setRect(QRectF(0, 0, scale * r.width(), scale * r.height()));
        item->setPos(item->pos() + t.map(r.center())
                     - QPointF(scale * r.width() / 2, scale * r.height() / 2));
        shape->resetCenterPoint();
        item->setRotation(item->rotation() + angle);
    } else if (m_mode == ShapeMode::Image) {
        item->setTransform(QTransform());
        // The image ends with position (0, 0) and its whole place in the pixmap offset. off2 is
        // where its corner belongs, and q - q2 makes up for scaling about the centre. A 100 x 50
        // image at offset (10, 10) that is doubled has off2 = (20, 20) and q - q2 = (50, 25), so
        // the offset becomes (70, 45) and the corner is drawn at (20, 20).
        shape->setCenterPoint();
        const QPointF off = shape->getImagePos();
        const QPointF off2 = t.map(off) + item->pos();
        const QPointF q = item->boundingRect().topLeft();
        QPointF q2 = q;
        transformPoint(q2, item->transformOriginPoint(), scale, angle);
        shape->setImagePos(off2 + q - q2);
        item->setPos(0, 0);
        item->setScale(item->scale() * scale);
        item->setRotation(item->rotation() + angle);
        setHandleRotation(item->rotation());
        shape->setCenterPoint();
    }
}

void ShapeBaseItem::transformPoint(QPointF &point, QTransform &transform, QPointF offset)
{
    point = transform.map(point) + offset;
}

void ShapeBaseItem::transformPoint(QPointF &point, QPointF centre, double scale, double angle)
{
    // The same single-precision rule as the shared helper, so that stored
    // coordinates truncate alike wherever a point is turned.
    transformPointAbout(point, centre, scale, angle);
}

void ShapeBaseItem::flipItem(int) {}
void ShapeBaseItem::initializeResize() {}
void ShapeBaseItem::finalizeResize() {}
void ShapeBaseItem::moveItem(PageScene *, QPointF) {}
void ShapeBaseItem::showHandles(bool) {}

// The results are set to the neutral transform first, so a caller may apply them even when this
// returns false.
bool itemGroupTransform(QGraphicsItem *item, QPointF &position, QPointF &origin, double &scale,
                        double &rotation)
{
    position = QPointF(0, 0);
    origin = QPointF(0, 0);
    scale = 1.0;
    rotation = 0.0;

    auto *base = dynamic_cast<ShapeBaseItem *>(item);
    if (!base || !base->m_inGroup || !base->m_group)
        return false;
    const QGraphicsItem *group = base->m_group;
    position = group->pos();
    origin = group->transformOriginPoint();
    scale = group->scale();
    rotation = group->rotation();

    if (item->type() != ItemType::TextBox && base->m_mode != ShapeMode::Image)
        return true;

    // Text boxes and images keep their own rotation: the group's transform
    // is expressed as a shift of the item's own placement.
    QPointF q = item->pos();
    ShapeBaseItem::transformPoint(q, origin, scale, rotation);
    const double angle = std::fmod(rotation + item->rotation(), 360.0);
    QPointF z(0, 0);
    ShapeBaseItem::transformPoint(z, item->transformOriginPoint(), scale, angle);
    position = QPointF(position.x() + q.x() - z.x() - item->pos().x(),
                       position.y() + q.y() - z.y() - item->pos().y());
    return true;
}
