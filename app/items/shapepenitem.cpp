#include "shapepenitem.h"

#include "vlobjecthandle.h"

#include "scene/pagescene.h"
#include "scene/strokeindex.h"
#include "scene/undocommands.h"
#include "base/helpers.h"

#include <modalquestions.h>

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHash>
#include <QMatrix4x4>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>
#include <QVector3D>

#include <algorithm>
#include <cmath>

namespace {

// Rounds as the point filter does: add one half, truncate toward zero.
inline int roundHalf(qreal v)
{
    return int(v + 0.5);
}

} // namespace

ShapePenItem::ShapePenItem(ShapeMode::Mode mode, QMenu *menu, PageScene *page, QGraphicsObject *parent)
    : QGraphicsObject(parent), ShapeBaseItem(mode)
{
    init();
    m_mode = mode;
    m_page = page;
    if (page)
        m_smooth = page->isSmoothDrawingOptionChosen();
    m_contextMenu = menu;
    m_drawing = true;
    m_pathRect = QRectF(0, 0, 0, 0);
    m_dirtyRect = QRectF(0, 0, 0, 0);
}

ShapePenItem::ShapePenItem(const ShapePenItem &other)
    : QGraphicsObject(nullptr), ShapeBaseItem(other, nullptr)
{
    init();
    m_mode = other.m_mode;
    m_contextMenu = other.m_contextMenu;
    m_shown.count = other.m_shown.count;
    m_shown.smoothed = other.m_shown.smoothed;
    m_smoothed = other.m_smoothed;
    m_points = other.m_points;
    m_page = other.m_page;
    m_pressPos = other.m_pressPos;
    m_offset = other.m_offset;
    m_scaleFactor = other.m_scaleFactor;
    setPen(other.m_pen);
    m_brush = QBrush();
    m_handle = nullptr;
    setScale(other.scale());
    setRotation(other.rotation());
    setZValue(other.zValue());
    m_smooth = other.m_smooth;
    m_drawing = false;
    setPathRect(outlineRect());
}

ShapePenItem::ShapePenItem(const ShapePenItem &other, PageScene *page)
    : QGraphicsObject(nullptr), ShapeBaseItem(other, page)
{
    init();
    m_mode = other.m_mode;
    m_erasedPiece = other.m_erasedPiece;
    m_contextMenu = other.m_contextMenu;
    setFlags(other.flags());
    m_page = page;
    m_handle = nullptr;
    setPen(other.m_pen);
    m_brush = QBrush();
    m_shown.count = other.m_shown.count;
    m_shown.smoothed = other.m_shown.smoothed;
    m_smoothed = other.m_smoothed;
    m_points = other.m_points;
    setAcceptHoverEvents(true);
    m_strokeHover = false;
    // A loose stroke sits at (0, 0) untransformed, but a member of a group
    // may carry the placement of a group it was merged from: its copy
    // must stand where it stands.
    setPos(other.pos());
    setTransform(other.transform());
    setTransformOriginPoint(other.transformOriginPoint());
    setRotation(other.rotation());
    setZValue(other.zValue());
    m_smooth = other.m_smooth;
    setPathRect(outlineRect());
    m_drawing = false;
}

ShapePenItem::ShapePenItem(ShapeMode::Mode mode, QMenu *menu, PageScene *page, QVector<QPointF> &points,
                           const QString &colorName, double z, int width)
    : QGraphicsObject(nullptr), ShapeBaseItem(mode)
{
    init();
    m_mode = mode;
    m_page = page;
    if (page)
        m_smooth = page->isSmoothDrawingOptionChosen();
    m_contextMenu = menu;
    QColor color;
    color.setNamedColor(colorName);
    QPen pen(color);
    pen.setWidth(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    setPen(pen);
    setZValue(z);
    for (const QPointF &p : points)
        addPoint(p);
}

ShapePenItem::~ShapePenItem()
{
    PageScene::countItemDestroyed(this, PageScene::Counted::Plain);
    // The page's lookup hears no scene change from a stroke deleted on it.
    if (m_strokeIndex)
        m_strokeIndex->remove(this);
    m_handle.reset();
    forgetOutline();
}

ShapePenItem *ShapePenItem::getClone(const ShapePenItem &other) const
{
    return new ShapePenItem(other);
}

ShapePenItem *ShapePenItem::getDuplicate(const ShapePenItem &other, PageScene *page) const
{
    return new ShapePenItem(other, page);
}

void ShapePenItem::init()
{
    m_erasedPiece = false;
    m_contextMenu = nullptr;
    m_smoothed = 0;
    pathChanged();
    m_pen = QPen();
    m_brush = QBrush();
    m_startPenWidth = 0;
    m_points.clear();
    setPathRect(QRectF(0, 0, 0, 0));
    m_drawing = false;
    m_dirtyRect = QRectF(0, 0, 0, 0);
    m_handle = nullptr;
    m_pressPos = QPointF(0, 0);
    m_offset = QPointF(0, 0);
    m_resizeRect = QRectF(0, 0, 1, 1);
    m_startPoints.clear();
    m_scaleFactor = 1.0;
    m_strokeHover = false;
    setFlags(ItemUsesExtendedStyleOption | ItemIsMovable | ItemIsSelectable);
    setAcceptHoverEvents(true);
    setScale(1.0);
    m_page = nullptr;
    m_shown.count = 0;
    m_shown.smoothed = 0;
}

// --- points and appearance -------------------------------------------------

void ShapePenItem::addPoint(QPointF p)
{
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return;
    p = QPointF(std::clamp(p.x(), -kFarthestCoordinate, kFarthestCoordinate),
                std::clamp(p.y(), -kFarthestCoordinate, kFarthestCoordinate));
    if (m_points.isEmpty()) {
        pathChanged();
        m_points.append(p);
        // The stroke starts where its first point is: bounds left at the
        // page's origin would repaint there when the stroke joins the page.
        setPathRect(QRectF(p, QSizeF(0, 0)));
        return;
    }
    const QPointF &last = m_points.last();
    if (roundHalf(p.x()) == roundHalf(last.x()) && roundHalf(p.y()) == roundHalf(last.y())) {
        if (m_points.size() != 1)
            return;
        // A tap leaves a tiny segment so that it is painted as a dot.
        p -= QPointF(0.5, 0.5);
    } else if (m_points.size() >= 2) {
        const QPointF &first = m_points.first();
        if (std::abs(roundHalf(p.x()) - roundHalf(first.x())) < 2
            && std::abs(roundHalf(p.y()) - roundHalf(first.y())) < 2)
            return;
    }
    pathChanged();
    m_points.append(p);
}

void ShapePenItem::checkPoints()
{
    if (m_points.isEmpty())
        return;
    const QPointF first = m_points.first();
    for (const QPointF &p : qAsConst(m_points)) {
        if (std::abs(p.x() - first.x()) > 1e-12 || std::abs(p.y() - first.y()) > 1e-12)
            return;
    }
    addPoint(QPointF(first.x() + 0.001, first.y() + 0.001));
}

void ShapePenItem::setPoints(const QVector<QPointF> &points)
{
    m_points = points;
}

void ShapePenItem::setPen(QPen pen)
{
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Strokes written with the same pen share its data (a pen changed later
    // gets data of its own): a page holds thousands of strokes, most of them
    // of one or two pens. Never destroyed: strokes may outlive static
    // objects.
    static auto *lastPen = new QPen;
    if (pen == *lastPen)
        pen = *lastPen;
    else
        *lastPen = pen;
    m_pen = pen;
    m_shown.pen = m_pen;
    pathChanged();
    // Its bounds follow the pen's width.
    placeChanged();
    if (m_startPenWidth == 0)
        m_startPenWidth = pen.width();
}

void ShapePenItem::setPenColor(QColor &color)
{
    m_pen.setColor(color);
    m_shown.pen = m_pen;
}

void ShapePenItem::scalePenWidth(double factor)
{
    m_startPenWidth = int(m_startPenWidth * factor);
    m_pen.setWidth(m_startPenWidth);
    m_shown.pen = m_pen;
    pathChanged();
    placeChanged();
}

void ShapePenItem::updateZValue(double)
{
    // The stroke paints its path itself: its own z value is all there is.
}

// --- drawing (the path itself: shapepenpath.cpp) -------------------------

void ShapePenItem::setPathRect(const QRectF &rect)
{
    // Only a changed rectangle needs the scene told; while drawing most
    // points stay inside the rectangle already grown.
    if (rect == m_pathRect)
        return;
    prepareGeometryChange();
    m_pathRect = rect;
    placeChanged();
}

void ShapePenItem::placeChanged()
{
    if (m_strokeIndex)
        m_strokeIndex->moved(this);
}

void ShapePenItem::setDrawing(bool drawing)
{
    if (drawing != m_drawing) {
        prepareGeometryChange();
        m_drawing = drawing;
        placeChanged();
    }
}

void ShapePenItem::redraw(QGraphicsScene *scene)
{
    showPath();
    setPathRect(outlineRect());
    if (scene)
        scene->update(m_pathRect);
}

int ShapePenItem::repaintMargin(QGraphicsView *view) const
{
    const int w = m_pen.width();
    const qreal x = view->mapToScene(QPoint(w, w)).x();
    return qMax(8, int((x + 0.5) * 0.5 + 2));
}

void ShapePenItem::repaintDrawn(QGraphicsView *view, QGraphicsScene *scene, const QRectF &dirty)
{
    // Through the page, so that every view showing it, and what a view keeps
    // of its painting, learns of the new ink.
    if (scene)
        scene->update(dirty);
    else
        view->viewport()->update(view->mapFromScene(dirty).boundingRect());
}

void ShapePenItem::refresh(QWidget *view, QGraphicsScene *scene, bool finished)
{
    auto *graphicsView = qobject_cast<QGraphicsView *>(view);
    if (!finished) {
        if (m_points.isEmpty())
            return;
        const QPointF b = m_points.last();
        const QPointF a = m_points.size() > 1 ? m_points.at(m_points.size() - 2) : b;
        const QRectF segment(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());
        // On the page, the bounds grow without the page being told at each
        // point: that would make Qt visit every item of the page on the next
        // turn of the event loop. The new ink is reported here instead, with
        // the margin the bounds keep around the path; the grown bounds are
        // told once the stroke is finished.
        if (scene && this->scene() == scene) {
            m_pathRect = m_pathRect | segment;
            placeChanged(); // the page's own lookup is told: it costs no walk
        } else
            setPathRect(m_pathRect | segment);
        m_dirtyRect = m_dirtyRect | segment;
        showPath();
        const int m = m_pen.width() / 2 + 2;
        if (graphicsView) {
            const int g = qMax(repaintMargin(graphicsView), m);
            const QRectF dirty = m_dirtyRect.normalized().adjusted(-g, -g, g, g);
            repaintDrawn(graphicsView, scene, dirty);
        } else if (!view && scene) {
            scene->update(segment.normalized().adjusted(-m, -m, m, m));
        }
        m_dirtyRect = QRectF(0, 0, 0, 0);
        return;
    }

    // A smoothed stroke is measured from the smoothed path below.
    if (!m_smooth) {
        showPath();
        setPathRect(outlineRect());
    }
    if (graphicsView && m_dirtyRect.width() > 0 && m_dirtyRect.height() > 0) {
        const int g = repaintMargin(graphicsView);
        const QRectF dirty = m_dirtyRect.normalized().adjusted(-g, -g, g, g);
        repaintDrawn(graphicsView, scene, dirty);
    }
    m_dirtyRect = QRectF(0, 0, 0, 0);
    if (m_smooth) {
        regenPath();
        redraw(scene);
    }
    // Points come one by one, into room to spare: a finished stroke keeps
    // just its points (not a copy of points it shares).
    if (m_points.capacity() > m_points.size() && m_points.isDetached())
        m_points.squeeze();
    // The drawing flag goes first so that the origin is the centre of the
    // finished bounding rectangle, with its minimum size; the page learns
    // here of the bounds grown while drawing.
    setDrawing(false);
    setCenterPoint();
    setTime();
}

void ShapePenItem::setCenterPoint()
{
    setTransformOriginPoint(boundingRect().center());
}

void ShapePenItem::setScene(PageScene *)
{
    setCenterPoint();
}

// --- geometry changes ------------------------------------------------------

void ShapePenItem::moveStrokes(QPointF offset)
{
    for (QPointF &p : m_points)
        p += offset;
    regenPath();
    if (scene())
        redraw(scene());
    else
        showPath();
    if (m_handle && handleEnabled())
        updateHandleSize(false);
}

void ShapePenItem::moveTo(QVector<QPointF> &points)
{
    const int n = qMin(m_points.size(), points.size());
    for (int i = 0; i < n; ++i)
        m_points[i] = points.at(i);
    regenPath();
    redraw(scene());
    setCenterPoint();
    if (m_handle)
        updateHandleSize(false);
}

void ShapePenItem::transformStrokes(QTransform transform, QPointF offset)
{
    for (QPointF &p : m_points)
        p = transform.map(p);
    moveStrokes(offset);
}

void ShapePenItem::rotatePoints(QVector<QPointF> &points, double angle, QPointF centre)
{
    if (angle == 0)
        return;
    QMatrix4x4 turn;
    turn.rotate(float(angle), 0, 0, 1);
    const float cx = float(centre.x());
    const float cy = float(centre.y());
    for (QPointF &p : points) {
        const QVector3D d(float(p.x()) - cx, float(p.y()) - cy, 0);
        const QVector3D r = turn.map(d);
        p = QPointF(r.x() + cx, r.y() + cy);
    }
}

void ShapePenItem::rotateItem(double angle)
{
    initializeResize();
    rotatePoints(m_points, angle, transformOriginPoint());
    regenPath();
    redraw(scene());
    setCenterPoint();
    if (m_handle)
        updateHandleSize(true);
}

void ShapePenItem::rotateItem()
{
    if (rotation() == 0)
        return;
    rotatePoints(m_points, rotation(), transformOriginPoint());
    regenPath();
    if (scene())
        redraw(scene());
    setRotation(0);
}

void ShapePenItem::flipItem(int horizontal)
{
    const QPointF o = transformOriginPoint();
    for (QPointF &p : m_points) {
        if (horizontal != 0)
            p.setX(2 * o.x() - p.x());
        else
            p.setY(2 * o.y() - p.y());
    }
    regenPath();
    redraw(scene());
    if (m_handle && handleEnabled())
        updateHandleSize(false);
}

void ShapePenItem::initializeResize()
{
    // The same measure as the handle shows, so that a drag scales by what the user sees.
    m_resizeRect = outlineRect();
    m_startPoints = m_points;
    m_offset = QPointF(0, 0);
}

void ShapePenItem::resizePen(double dx, double dy, int corner)
{
    const double w0 = m_resizeRect.width();
    const QRectF b = boundingRect();
    const bool normal = b.width() >= 30 && b.height() >= 30;
    double s;
    if (normal) {
        m_offset += QPointF(dx, dy);
        if (corner == 0 || corner == 6)
            s = (w0 - m_offset.x()) / w0;
        else if (corner == 2 || corner == 4)
            s = (w0 + m_offset.x()) / w0;
        else
            return;
    } else {
        if (corner != 0 && corner != 2 && corner != 4 && corner != 6)
            return;
        s = 30.3 / qMin(b.width(), b.height()) * m_scaleFactor;
    }
    m_scaleFactor = s;
    scaleOrigPoints(s);

    const double m = (1 - s) * m_startPenWidth;
    const QRectF r = m_resizeRect;
    const QRectF p = path().boundingRect();
    QPointF shift;
    switch (corner) {
    case 0:
        shift = QPointF(r.right() - p.right() + m, r.bottom() - p.bottom() + m);
        break;
    case 2:
        shift = QPointF(r.left() - p.left() - m, r.bottom() - p.bottom() + m);
        break;
    case 4:
        shift = QPointF(r.left() - p.left() - m, r.top() - p.top() - m);
        break;
    default: // 6
        shift = QPointF(r.right() - p.right() + m, r.top() - p.top() - m);
        break;
    }
    moveStrokes(shift);
    if (normal) {
        m_pen.setWidth(int(m_startPenWidth * s));
        m_shown.pen = m_pen;
        pathChanged();
        placeChanged();
    }
    setPos(0, 0);
}

void ShapePenItem::scaleOrigPoints(double factor)
{
    const QPointF o = pos();
    const int n = qMin(m_points.size(), m_startPoints.size());
    for (int i = 0; i < n; ++i)
        m_points[i] = o + (m_startPoints.at(i) - o) * factor;
    regenPath();
}

void ShapePenItem::finalizeResize()
{
    m_offset = pos();
    moveStrokes(m_offset);
    setPos(0, 0);
    if (m_handle)
        updateHandleSize(true);
    setCenterPoint();
    auto command = std::make_unique<ResizeCommand>(this, m_startPoints, m_points, double(m_startPenWidth));
    m_startPenWidth = m_pen.width();
    if (m_page)
        m_page->addToUndoStack(command.release());
}

void ShapePenItem::undoResize(qreal, QPointF)
{
    const int n = qMin(m_points.size(), m_startPoints.size());
    for (int i = 0; i < n; ++i)
        m_points[i] = m_startPoints.at(i);
    regenPath();
    redraw(scene());
    setCenterPoint();
    if (m_handle)
        updateHandleSize(false);
}

void ShapePenItem::groupSizeChanged(qreal dx, qreal dy, qreal, int corner)
{
    if (corner >= 0 && corner <= 3)
        resizePen(dx, dy, corner * 2);
}

// --- selection handle ------------------------------------------------------
// Nothing while the stroke has no handle.

void ShapePenItem::updateHandleSize(bool select)
{
    if (m_handle)
        m_handle->updateSize(select);
}

bool ShapePenItem::handleEnabled() const
{
    return m_handle && m_handle->isEnabled();
}

bool ShapePenItem::handleResizing() const
{
    return m_handle && m_handle->isResizing();
}

void ShapePenItem::handleEnableItems(bool on)
{
    if (m_handle)
        m_handle->enableItems(on);
}

void ShapePenItem::showHandles(bool on)
{
    if (!m_handle)
        return;
    handleEnableItems(on);
    if (on)
        updateHandleSize(false);
}

// --- meeting ---------------------------------------------------------------

void ShapePenItem::checkWebConnection()
{
    if (!m_page)
        return;
    if (PageWindow *window = m_page->vellumo())
        window->itemFinished(this, false);
}

// --- events ----------------------------------------------------------------

void ShapePenItem::markModified()
{
    if (m_page && m_page->vellumo())
        m_page->vellumo()->setDocumentModified();
}

void ShapePenItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (m_contextMenu)
        ModalQuestions::instance().execMenu(m_contextMenu, event->screenPos());
}

void ShapePenItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_page && m_page->getMode() == ShapeMode::Text) {
        event->ignore();
        return;
    }
    m_pressPos = m_offset = event->scenePos();
    m_pressPoint = event->screenPos();
    QGraphicsObject::mousePressEvent(event);
}

void ShapePenItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_page && m_page->getMode() == ShapeMode::Pointer && checkDragTol(event->screenPos())) {
        if (m_handle)
            handleEnableItems(false);
        QGraphicsObject::mouseMoveEvent(event);
    }
}

void ShapePenItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const bool dragged = checkDragTol(event->screenPos());
    if (m_handleClick && m_handle) {
        handleEnableItems(true);
        updateHandleSize(false);
    }
    if (!dragged && m_handle && event->button() == Qt::LeftButton) {
        m_handleClick = true;
        updateHandleSize(true);
    }
    if (dragged && m_page && m_page->getMode() == ShapeMode::Pointer && m_page->selectedItems().size() <= 1) {
        // The displacement the user saw: the position, which the move rule
        // may have held back at the page edge, rather than the pointer's
        // travel.
        m_offset = pos();
        moveStrokes(m_offset);
        setPos(0, 0);
        m_page->addToUndoStack(new MoveCommand(this, m_offset, 1.0));
        if (m_handle && handleEnabled())
            updateHandleSize(false);
        setPathRect(outlineRect());
        if (!m_handleClick)
            setSelected(false);
    }
    setCenterPoint();
    QGraphicsObject::mouseReleaseEvent(event);
}

void ShapePenItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    if (auto *page = qobject_cast<PageScene *>(scene())) {
        if (page->getMode() == ShapeMode::Pointer) {
            m_strokeHover = true;
            m_savedCursor = cursor();
        } else if (page->getMode() == ShapeMode::Text) {
            setCursor(Qt::IBeamCursor);
        }
    }
    QGraphicsObject::hoverEnterEvent(event);
}

void ShapePenItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (auto *page = qobject_cast<PageScene *>(scene())) {
        if (page->getMode() == ShapeMode::Pointer && m_strokeHover) {
            const int w = m_pen.width();
            const QPointF s = event->scenePos();
            if (path().intersects(QRectF(s.x() - w, s.y() - w, 2 * w, 2 * w)))
                setCursor(m_moveCursor);
            else
                setCursor(m_savedCursor);
        }
    }
    QGraphicsObject::hoverMoveEvent(event);
}

void ShapePenItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    if (qobject_cast<PageScene *>(scene()))
        m_strokeHover = false;
    QGraphicsObject::hoverLeaveEvent(event);
}

QVariant ShapePenItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Plain, change);
    if (change == ItemSceneHasChanged || change == ItemZValueHasChanged || change == ItemParentHasChanged)
        PageScene::noteItemChange(this, change);
    switch (change) {
    case ItemSceneHasChanged:
        if (m_strokeIndex)
            m_strokeIndex->remove(this);
        if (auto *page = qobject_cast<PageScene *>(scene()))
            page->strokeIndex().add(this);
        break;
    case ItemParentHasChanged:
        // Into and out of the page's containers it keeps its place among
        // strokes of equal z.
        if (m_strokeIndex) {
            auto *page = qobject_cast<PageScene *>(scene());
            if (page && page->movingStrokesInContainers())
                m_strokeIndex->moved(this);
            else
                m_strokeIndex->restacked(this);
        }
        break;
    case ItemFlagsHaveChanged:
    case ItemPositionHasChanged:
    case ItemTransformHasChanged:
    case ItemRotationHasChanged:
    case ItemScaleHasChanged:
    case ItemTransformOriginPointHasChanged:
        placeChanged();
        break;
    case ItemPositionChange:
        if (scene()) {
            const QRectF page = scene()->sceneRect();
            const QRectF b = boundingRect();
            const QRectF allowed(-b.x() - b.width() / 2, -b.y() - b.height() / 2,
                                 page.width() + b.width() / 4, page.height() + b.height() / 4);
            const QPointF p = value.toPointF();
            if (!(p.x() >= allowed.left() && p.x() <= allowed.right() && p.y() >= allowed.top()
                  && p.y() <= allowed.bottom())) {
                return QPointF(qBound(allowed.left(), p.x(), allowed.right()),
                               qBound(allowed.top(), p.y(), allowed.bottom()));
            }
        }
        markModified();
        break;
    case ItemZValueChange:
        markModified();
        break;
    case ItemRotationChange:
        markModified();
        break;
    case ItemSelectedChange:
        if (value.toBool()) {
            if (!m_handle)
                m_handle = std::make_unique<VLObjectHandle>(this, m_mode);
        } else if (m_handle && !handleResizing()) {
            rotateItem();
            if (!handleResizing()) {
                m_handleClick = false;
                if (scene())
                    scene()->update();
            }
        }
        break;
    case ItemSelectedHasChanged:
        // Deselected, the handle paints nothing and would hide at its next
        // paint: hidden now, the page's views paint the stroke as a plain
        // one without waiting for a paint of the whole page.
        if (!value.toBool() && m_handle && !handleResizing() && m_handle->isVisible())
            handleEnableItems(false);
        break;
    default:
        break;
    }
    return QGraphicsObject::itemChange(change, value);
}
