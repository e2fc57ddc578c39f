/*
 * Shows a dashed rectangle over a view while the mouse is dragged and turns it back into page
 * coordinates. The press point is kept in viewport pixels; the view is found anew from each
 * event's widget, so an event from no view leaves the band as it is or gives an empty polygon.
 */
#include "vlrubberband.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPaintEvent>
#include <QPainter>

QGraphicsView *VLRubberband::viewOf(QGraphicsSceneMouseEvent *event)
{
    QWidget *viewport = event ? event->widget() : nullptr;
    return viewport ? qobject_cast<QGraphicsView *>(viewport->parentWidget()) : nullptr;
}

VLRubberband *VLRubberband::create(QGraphicsSceneMouseEvent *event)
{
    return viewOf(event) ? new VLRubberband(event) : nullptr;
}

VLRubberband::VLRubberband(QGraphicsSceneMouseEvent *event)
    : QRubberBand(QRubberBand::Rectangle, viewOf(event) ? viewOf(event)->viewport() : nullptr)
{
    QGraphicsView *view = viewOf(event);
    if (view)
        m_origin = view->mapFromScene(event->scenePos());
    setGeometry(QRect(m_origin, QSize()));
    show();
}

VLRubberband::~VLRubberband() = default;

void VLRubberband::updateRect(QGraphicsSceneMouseEvent *event)
{
    QGraphicsView *view = viewOf(event);
    if (!view)
        return;
    // A drag up or left gives a negative size, such as width -29 from x 50 to x 20; normalized()
    // turns it positive.
    setGeometry(QRect(m_origin, view->mapFromScene(event->scenePos())).normalized());
}

QPolygonF VLRubberband::getRect(QGraphicsSceneMouseEvent *event) const
{
    QGraphicsView *view = viewOf(event);
    if (!view)
        return QPolygonF();
    // A polygon and not a rectangle, since the view's transform may rotate.
    return view->mapToScene(geometry());
}

void VLRubberband::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QPen pen(QColor(52, 103, 154));
    pen.setStyle(Qt::DashLine);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(event->rect());
}
