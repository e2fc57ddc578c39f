#pragma once
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <unordered_map>
#include <vector>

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
    // The strokes still to test, in the order they are tested.
    QList<ShapePenItem *> erasableStrokes() const;
    double width() const { return m_width; }

private:
    PageScene *m_ParentPage;
    double m_width;
    QVector<QPointF> m_points;
    QList<ShapePenItem *> m_newPieces;
    QList<ShapePenItem *> m_removed;
    QVector<Cut> m_cuts;
    // The strokes to test, in the order they are tested; a stroke the
    // eraser has cut leaves a null in its place, so that the places of the
    // others stay as the grid below holds them.
    QList<ShapePenItem *> m_erasable;
    // The box of each erasable stroke's points, in the same order: a stroke
    // whose box the eraser segment misses is not looked at further. Kept
    // as the edges QRectF::intersects compares, with the stroke's pen width.
    struct Box
    {
        double left, right, top, bottom;
        int penWidth;
    };
    QVector<Box> m_erasableBounds;
    // Where the boxes lie: for each cell of a grid over the page the places
    // of the boxes that reach into it, so that a segment looks only at the
    // boxes near it, not at every stroke of the page. A box over too many
    // cells is kept apart and looked at by every segment.
    static constexpr double kCellSize = 32;
    static constexpr int kMostCellsPerBox = 64;
    std::unordered_map<quint64, std::vector<int>> m_cells;
    std::vector<int> m_wideBoxes;
    int m_widestPen = 0;

    bool erasable(const ShapePenItem *stroke) const;
    void clearCuts();
    void clearErasable();
    static int cellOf(double v);
    static quint64 cellKey(int x, int y);
    // The places of the boxes that may meet rect, ascending.
    std::vector<int> boxesNear(const QRectF &rect) const;
};
