#pragma once
#include "base/shapemode.h"

#include <QGraphicsItem>
#include <QHash>
#include <QMultiHash>
#include <QPointer>
#include <QTimer>

#include <map>

class PageScene;
class ShapePenItem;
class StrokeContainers;

// A parent for a run of finished strokes of a large page. It draws nothing,
// stands at the origin untransformed and takes the z of its lowest stroke.
// Qt's per-turn processing of changed items and its sorting of the page's
// top level then see a few of these instead of every stroke.
class StrokeContainer : public QGraphicsItem
{
public:
    StrokeContainer(StrokeContainers *owner, double lowest);
    ~StrokeContainer() override;
    int type() const override { return ItemType::Container; }
    // Empty and far from the page, so that no area query of the page finds it.
    QRectF boundingRect() const override;
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

    // The z range the strokes it holds (or held) span; no other item at the
    // page's top level has a z in it.
    double lo;
    double hi;
    int held = 0;
    StrokeContainers *owner;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
};

// Keeps the plain finished strokes of a large page in containers while the
// page stacks, paints, saves and sends exactly as it would without them: a
// container's z range holds no z of any other top-level item (nor comes
// within kMargin of one, the room a selection handle takes above its item),
// and strokes of equal z in a container (the pieces of a cut stroke) joined
// it in the order they came to the page. Whatever would break that makes a
// container split, or its strokes go back to the top level.
class StrokeContainers
{
public:
    explicit StrokeContainers(PageScene *page);
    ~StrokeContainers();
    StrokeContainers(const StrokeContainers &) = delete;
    StrokeContainers &operator=(const StrokeContainers &) = delete;

    // Pages with fewer strokes than this keep every stroke at top level;
    // 0 switches containers off (a test seam, process-wide).
    static int threshold();
    static void setThreshold(int strokes);
    static constexpr int kDefaultThreshold = 1000;
    static constexpr int kPerContainer = 256;
    static constexpr double kMargin = 0.05;
    static constexpr int kGatherDelayMs = 0;

    static bool isContainer(const QGraphicsItem *item) { return item && item->type() == ItemType::Container; }
    // The item's parent as the page means it: a container is none.
    static QGraphicsItem *pageParent(const QGraphicsItem *item)
    {
        QGraphicsItem *parent = item->parentItem();
        return isContainer(parent) ? nullptr : parent;
    }

    int containerCount() const { return int(m_byLo.size()); }
    // True while strokes move into or out of containers.
    bool isBusy() const { return m_busy; }
    // A stroke the pen has just finished: joins the topmost container when
    // that is exact; the first one on a large page gathers the page.
    void strokeFinished(ShapePenItem *stroke);
    // A content item joined the page, changed z or changed parent;
    // `arrived` when it has just come to the page's top level.
    void itemChanged(QGraphicsItem *item, bool arrived);
    // Every stroke back to the top level, no container left.
    void releaseAll();
    // Puts the page's plain strokes into containers: once a large page has
    // been read or has grown large (O(n log n)), and again after many
    // strokes have left them.
    void gather();
    void containerEmptied();

private:
    bool containable(const QGraphicsItem *item) const;
    StrokeContainer *newContainer(double lowest);
    void dropContainer(StrokeContainer *container);
    // Its strokes back to the top level, then the container goes.
    static void deleteContainer(StrokeContainer *container);
    // Keeps every container's range clear of [a, b]; a stroke of z equal to
    // that of the item (which has just come to the top level) goes below it.
    void clear(double a, double b, QGraphicsItem *item);
    void split(StrokeContainer *container, double a, double b, QGraphicsItem *item);
    // A stroke that has just come with a z inside a container's range joins
    // that container, where Qt stacks it as at the top level: above the
    // strokes of its z that came before it.
    bool joinAtItsZ(QGraphicsItem *item);
    void noteLoose(double z);
    void dropEmpty();
    // A stroke back at the top level stands, among items of its z, where
    // Qt puts a newcomer; the page stacks it where it came. These keep it
    // there against items that take its z later.
    void noteEjected(QGraphicsItem *child);
    void forgetEjected(const QGraphicsItem *item);
    void orderTies(QGraphicsItem *item);

    PageScene *m_page;
    std::map<double, StrokeContainer *> m_byLo;
    // The highest z of an item at the top level that is not the stroke the
    // pen is drawing: a finished stroke joins the topmost container only
    // when nothing stands between.
    double m_looseMax = 0;
    bool m_looseSeen = false;
    // The stroke the pen is drawing, not counted in m_looseMax until it is
    // finished (or another begins without it being finished).
    QPointer<ShapePenItem> m_drawn;
    int m_loose = 0;
    // Bounds of every z a content item of the page has had.
    double m_zLowest = 0;
    double m_zHighest = 0;
    bool m_zSeen = false;
    int m_gatherFailedAt = -1;
    bool m_busy = false;
    bool m_emptied = false;
    struct Ejected
    {
        QPointer<ShapePenItem> stroke;
        const QGraphicsItem *item;
        quint64 arrival;
    };
    QMultiHash<double, Ejected> m_ejected;
    QHash<const QGraphicsItem *, double> m_ejectedAt;
    // Items that came while the page had no container: enough of them, and
    // the page gathers once the event loop runs (after a document is read,
    // whichever way its items came).
    int m_cameFlat = 0;
    QTimer m_gatherSoon;
};
