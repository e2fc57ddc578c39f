#pragma once
#include "shapebaseitem.h"

#include <QBrush>
#include <QGraphicsObject>
#include <QGraphicsPathItem>
#include <QPainterPath>
#include <QPen>
#include <QVector>

#include <memory>

class QGraphicsView;
class QMenu;
class QUndoCommand;
class QXmlStreamReader;
class StrokeIndex;
class VLObjectHandle;
class XMLStreamWriter;

// One freehand stroke: ink (ShapeMode::Pen) or highlighter
// (ShapeMode::Highlighter). The stroke keeps its whole geometry in its point
// list, in page coordinates: moves, resizes, rotations and flips are folded
// into the points, after which its position is (0, 0) and its rotation 0.
class ShapePenItem : public QGraphicsObject, public ShapeBaseItem
{
    Q_OBJECT
    Q_INTERFACES(ShapeBaseItem)
public:
    enum { Type = ItemType::Stroke };

    // A new stroke being drawn.
    ShapePenItem(ShapeMode::Mode mode, QMenu *menu, PageScene *page, QGraphicsObject *parent = nullptr);
    // A working copy (the eraser's).
    ShapePenItem(const ShapePenItem &other);
    // A duplicate for a page.
    ShapePenItem(const ShapePenItem &other, PageScene *page);
    // A stroke read from its page XML element, the stream at its start tag.
    ShapePenItem(QXmlStreamReader &xml, QMenu *menu, PageScene *page);
    // A stroke received from the meeting server; the caller finishes it.
    ShapePenItem(ShapeMode::Mode mode, QMenu *menu, PageScene *page, QVector<QPointF> &points,
                 const QString &colorName, double z, int width);
    ~ShapePenItem() override;

    ShapePenItem &operator=(const ShapePenItem &) = delete;

    ShapePenItem *getClone(const ShapePenItem &other) const;
    ShapePenItem *getDuplicate(const ShapePenItem &other, PageScene *page) const;

    void init();

    // Points and appearance. A point that is not a number is dropped, and
    // coordinates farther out than this are brought back to it: points come
    // from files too, and the stroke computes in whole pixels.
    static constexpr qreal kFarthestCoordinate = 1e6;
    void addPoint(QPointF point);
    void checkPoints();
    void setPoints(const QVector<QPointF> &points);
    void setPen(QPen pen);
    void setPenColor(QColor &color);
    void scalePenWidth(double factor);
    void updateZValue(double z);

    // Drawing and shape.
    void regenPath();
    void redraw(QGraphicsScene *scene);
    void refresh(QWidget *view, QGraphicsScene *scene, bool finished);
    QPainterPath createSelectionPath();
    void setCenterPoint();
    void setScene(PageScene *page);
    bool IsPointInObject(const QPointF &point, double tolerance) const;

    // Geometry changes, all folded into the points.
    void moveStrokes(QPointF offset);
    void transformStrokes(QTransform transform, QPointF offset);
    static void rotatePoints(QVector<QPointF> &points, double angle, QPointF centre);
    void rotateItem(double angle);
    void rotateItem();
    void flipItem(int horizontal) override;
    void initializeResize() override;
    void resizePen(double dx, double dy, int corner);
    void finalizeResize() override;
    void scaleOrigPoints(double factor);

    void showHandles(bool on) override;
    void checkWebConnection();

    // Page XML.
    void write(XMLStreamWriter &xml);
    void read(QXmlStreamReader &xml);
    QBrush pathBrush() const { return m_shown.brush; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QPainterPath shape() const override;

    // What the rest of the system reads and writes directly.
    bool m_erasedPiece = false;
    QPen m_pen;
    QVector<QPointF> m_points;
    QVector<QPointF> m_startPoints;

    // The path as it stands, made from the points on each call: a page
    // holds thousands of strokes, and a path kept for each would cost more
    // than its points.
    QPainterPath path() const;
    QRectF pathRect() const { return m_pathRect; }
    bool isDrawing() const { return m_drawing; }
    double scaleFactor() const { return m_scaleFactor; }
    QRectF resizeRect() const { return m_resizeRect; }
    int startPenWidth() const { return m_startPenWidth; }
    QMenu *contextMenu() const { return m_contextMenu; }
    VLObjectHandle *handle() const { return m_handle.get(); }

    // While set, paint() draws nothing: a view paints the page below the
    // stroke being drawn, to paint the stroke over that itself.
    void setPaintSkipped(bool skipped) { m_paintSkipped = skipped; }

    // Selection-handle updates; nothing while the stroke has no handle.
    void updateHandleSize(bool select);

signals:
    void addToUndoStack(QUndoCommand *command);

public slots:
    void undoResize(qreal, QPointF);
    void moveTo(QVector<QPointF> &points);
    void groupSizeChanged(qreal dx, qreal dy, qreal, int corner);

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void setPathRect(const QRectF &rect);
    // The rectangle the stroke's ink can cover: its path widened by half the
    // pen.
    QRectF outlineRect() const;
    void setDrawing(bool drawing);
    void markModified();
    int repaintMargin(QGraphicsView *view) const;
    static void repaintDrawn(QGraphicsView *view, QGraphicsScene *scene, const QRectF &dirty);
    bool handleEnabled() const;
    bool handleResizing() const;
    void handleEnableItems(bool on);

    QMenu *m_contextMenu = nullptr;
    // The path of the first `count` points, the first `smoothed` of them
    // smoothed as regenPath smooths them, the rest joined by lines.
    QPainterPath makePath(int count, int smoothed) const;
    // The path is about to change: a selection outline made before no
    // longer stands.
    void pathChanged();
    // Drops the selection outline kept for this stroke, if any.
    void forgetOutline() const;
    // What paint() draws: the path (as a number of points of m_points),
    // pen and brush last handed over for painting (a plain value, not an
    // item of its own: a stroke is kept for each line on a page).
    struct ShownPath
    {
        int count = 0;
        int smoothed = 0;
        QPen pen;
        QBrush brush;
    };
    void showPath();
    QPainterPath shownPath() const { return makePath(m_shown.count, m_shown.smoothed); }
    ShownPath m_shown;
    // How many of the first points the path smooths: those there were at
    // the last regenPath, or none. Points added since are joined by lines.
    int m_smoothed = 0;
    // Tells one state of the path from every other, of any stroke: the key
    // of its selection outline, kept only for the strokes hit-tested last.
    quint64 m_pathVersion = 0;
    QBrush m_brush;
    int m_startPenWidth = 0;
    QRectF m_pathRect;
    bool m_drawing = false;
    QRectF m_dirtyRect;
    std::unique_ptr<VLObjectHandle> m_handle;
    QPointF m_pressPos;
    QPointF m_offset;
    QRectF m_resizeRect;
    double m_scaleFactor = 1.0;
    bool m_strokeHover = false;
    bool m_paintSkipped = false;
    // The lookup of the page the stroke is on, told of every change of its
    // place on the page; it sets and clears this itself.
    friend class StrokeIndex;
    StrokeIndex *m_strokeIndex = nullptr;
    void placeChanged();
};
