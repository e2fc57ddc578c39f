#pragma once
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVector>

class PageScene;
class QGraphicsItem;
class ShapePenItem;

// The eraser of one erase gesture on one page. It cuts ink and highlighter
// strokes along the path it sweeps: only the parts under the eraser go, the
// rest survives as new, shorter strokes. The page applies the cuts of each
// eraser segment at once (PageScene::updateAfterErase) inside the gesture's
// undo macro.
class ScissorEraser : public QObject
{
    Q_OBJECT
public:
    // At most this many working pieces while one stroke is being cut.
    static constexpr int MaxPieces = 500;

    ScissorEraser(PageScene *page, double width);
    ~ScissorEraser() override;

    void init();

    void onPenDown(const QPointF &point);
    void onPenMove(const QPointF &point);
    void onPenUp(const QPointF &point);
    void onNewPoint(const QPointF &point, bool final);

    bool processEraserSegment(const QPointF &a, const QPointF &b);
    bool processEraserSegmentForObject(const QPointF &a, const QPointF &b, const ShapePenItem *stroke,
                                       QList<ShapePenItem *> &pieces);
    static bool calculateSegmentsIntersection(const QPointF &a, const QPointF &b, const QPointF &c,
                                              const QPointF &d, float width, bool &hit1, QPointF &q1,
                                              bool &hit2, QPointF &q2);
    static QRectF pts2RectF(const QPointF &p1, const QPointF &p2, double width);
    static QRectF calculateBoundingRect(const QVector<QPointF> &points, double &width, double &height);

    int getEraserPenSize() const;
    void getErasablePageItems();
    // A stroke the page made from a cut joins the strokes still to test.
    void addErasable(ShapePenItem *stroke);
    QList<ShapePenItem *> erasableItems() const;
    static bool isShapePenItem(QGraphicsItem *item);

    // One stroke cut by the present segment: the page's stroke and the
    // working copies of the pieces that replace it.
    struct Cut
    {
        QList<ShapePenItem *> removed;
        QList<ShapePenItem *> pieces;
    };
    // The cuts of the present segment, all applied together by the page.
    const QVector<Cut> &pendingCuts() const { return m_cuts; }

    void addRemoveObject(ShapePenItem *stroke);
    void clearRemoveObjects();
    void clearNewObjects();

    const QVector<QPointF> &eraserPoints() const { return m_points; }
    const QList<ShapePenItem *> &erasableStrokes() const { return m_erasable; }
    double width() const { return m_width; }

private:
    PageScene *m_ParentPage;
    double m_width;
    QVector<QPointF> m_points;
    QList<ShapePenItem *> m_newPieces;
    QList<ShapePenItem *> m_removed;
    QVector<Cut> m_cuts;
    QList<ShapePenItem *> m_erasable;
    // The box of each erasable stroke's points, in the same order: a stroke
    // whose box the eraser segment misses is not looked at further. Kept
    // as the edges QRectF::intersects compares, with the stroke's pen width,
    // so that the test of a whole page per segment stays a tight loop.
    struct Box
    {
        double left, right, top, bottom;
        int penWidth;
    };
    QVector<Box> m_erasableBounds;

    bool erasable(const ShapePenItem *stroke) const;
    void clearCuts();
};
