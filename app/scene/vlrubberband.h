#pragma once
#include <QPoint>
#include <QPolygonF>
#include <QRubberBand>

class QGraphicsSceneMouseEvent;
class QGraphicsView;

// The dashed selection rectangle of a rubber-band gesture, a child of the
// viewport of the view that delivered the press. It lives in view
// coordinates, so it keeps its thickness at any zoom.
class VLRubberband : public QRubberBand
{
    Q_OBJECT
public:
    // The event must come from a view (its widget is the view's viewport).
    explicit VLRubberband(QGraphicsSceneMouseEvent *event);
    ~VLRubberband() override;

    // A band for the event, or null when the event came from no view.
    static VLRubberband *create(QGraphicsSceneMouseEvent *event);
    static QGraphicsView *viewOf(QGraphicsSceneMouseEvent *event);

    void updateRect(QGraphicsSceneMouseEvent *event);
    QPolygonF getRect(QGraphicsSceneMouseEvent *event) const;
    QPoint origin() const { return m_origin; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint m_origin;
};
