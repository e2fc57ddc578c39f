#pragma once
#include "base/shapemode.h"

#include <QCursor>
#include <QGraphicsEllipseItem>
#include <QGraphicsObject>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPen>

#include <memory>

class PageScene;
class QUndoCommand;
class VLObjectHandle;

// A square marker of a selection frame; dragging it resizes the item in the
// way its kind dictates, and the release leaves one undo command.
class VLResizeMarker : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    enum { Type = ItemType::Handle };

    VLResizeMarker(QGraphicsItem *item, VLObjectHandle *handle, int position);
    ~VLResizeMarker() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override { return rect(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void getStartPt();
    void resizeRect(double dx, double dy);
    void resizeLine(double dx, double dy);
    void resizePen(double dx, double dy);
    void resizeImage(QPoint screenPos);
    void resizeText(QPointF scenePos, QPoint screenPos);

    int position() const { return m_position; }
    QPointF startPt() const { return m_startPt; }

signals:
    void childSelected(bool);
    void addToUndoStack(QUndoCommand *command);
    void initializeResize();
    void finishResize();
    void scaleChanged(qreal scale);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // Text boxes take no cursor on their top and bottom markers, which do
    // nothing.
    void setFrameCursor(bool verticalEdges);
    // How much farther the pointer is from the far point than at the press.
    double distanceGained(QPoint screenPos) const;
    double dragScale(double gained, double width) const;

    QGraphicsItem *m_item;
    VLObjectHandle *m_handle;
    int m_position;
    QPointF m_lastScenePos;
    QPointF m_startPt;
    double m_pressScale = 1.0;
    QPoint m_pressScreenPos;
};

// The round marker on a stem above the frame; dragging it turns the item
// about its transform origin.
class VLRotateMarker : public QObject, public QGraphicsEllipseItem
{
    Q_OBJECT
public:
    enum { Type = ItemType::Handle };

    VLRotateMarker(QGraphicsItem *item, VLObjectHandle *handle);
    ~VLRotateMarker() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override { return rect(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The clockwise angle on the screen, 0 up to 360, from straight up from
    // the centre to the point.
    static double angleFrom(QPointF centre, QPointF point);

signals:
    void childSelected(bool);
    void addToUndoStack(QUndoCommand *command);
    void rotationChanged(qreal angle);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QGraphicsItem *m_item;
    VLObjectHandle *m_handle;
    QPointF m_lastScenePos;
};

// The selection frame of one item with its resize and rotate markers. Where
// the handle is a child of its item it lives in the item's coordinates; for
// text boxes, images and web items it is a top-level item of the page.
class VLObjectHandle : public QGraphicsObject
{
    Q_OBJECT
    friend class VLResizeMarker;
    friend class VLRotateMarker;

public:
    enum { Type = ItemType::Handle };

    VLObjectHandle(QGraphicsObject *item, ShapeMode::Mode mode);
    ~VLObjectHandle() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The page area the frame and the rotate stem were last drawn in.
    QRectF paintedArea() const { return m_paintedArea; }

    void setScene(PageScene *page);
    void updateSize(bool force);
    void enableItems(bool on);
    void updateObject(bool center);
    bool shouldPaint(QWidget *widget) const;

    void calcMarkersRect();
    void calcMarkersLine();
    void calcMarkersText();
    void calcMarkersImage();
    void calcMarkersFlash();

    VLResizeMarker *marker(int i) const { return (i >= 0 && i < 8) ? markers[i] : nullptr; }
    VLRotateMarker *rotator() const { return rotateMarker; }
    int getMarkerCount() const { return markerCount; }
    double getMarkerSize() const { return markerSize; }
    double getRotateOffset() const { return rotateOffset; }
    QRectF getRect() const { return rect; }
    bool isResizing() const { return resizing; }
    ShapeMode::Mode getMode() const { return mode; }
    QGraphicsItem *getItem() const { return item; }
    PageScene *getPage() const { return page; }
    QPen getPen() const { return pen; }

    // Kind groups that decide the handle's layout.
    static bool isInkKind(int mode);
    static bool isLineKind(int mode);
    static bool isRectKind(int mode);
    static bool isTopLevelKind(int mode);

signals:
    void setRect(QRectF rect);
    void setCenter();
    void scaleChanged(qreal scale);
    void rotationChanged(qreal angle);

public slots:
    void childSelected(bool selected) { resizing = selected; }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    // Pushes a marker's command on the page's undo stack; off a page it is
    // dropped.
    void pushUndo(std::unique_ptr<QUndoCommand> command);
    void connectToPage();
    QRectF framePaintRect() const;
    QRectF paintedSceneRect() const;
    void repaintPaintedArea();
    void scaledPageRect(double &left, double &top, double &right, double &bottom, double &mx, double &my);

    VLResizeMarker *markers[8] = {};
    VLRotateMarker *rotateMarker = nullptr;
    QRectF rect;
    QGraphicsItem *item;
    ShapeMode::Mode mode;
    QPen pen;
    double markerSize = 25;
    double rotateOffset = 56;
    bool resizing = false;
    PageScene *page = nullptr;
    int markerCount = 0;
    QPointF pressPos;
    double pressScale = 1.0;
    double pressRotation = 0;
    QRectF pressRect;
    double lastTextDiff = 0;
    QRectF m_paintedArea;
};

// What the selection frames of items and of groups share.

// A cursor from one of the program's images, its hot spot in the middle; the
// arrow when the image is missing.
QCursor markerCursor(const char *path);

// Corner markers count clockwise from the top left: 0 top left, 1 top right,
// 2 bottom right, 3 bottom left. The diagonal resize cursor of a corner, and
// the far point its drag measures the distance from.
QCursor cornerCursor(int corner);
QPointF cornerFarPoint(int corner);

// A free-standing handle (text boxes, images) follows its item onto the page
// it is about to enter, or off the page it leaves; value is that of the
// item's ItemSceneChange.
void handleFollowsScene(VLObjectHandle *handle, const QVariant &value);

// Takes a marker off its frame and its page and frees it once the event that
// may be running in it has ended: a marker's own event can free its frame.
template <class Marker> void releaseMarker(Marker *marker)
{
    if (!marker)
        return;
    marker->setParentItem(nullptr);
    if (marker->scene())
        marker->scene()->removeItem(marker);
    marker->deleteLater();
}
