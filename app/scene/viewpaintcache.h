#pragma once
#include <QBrush>
#include <QImage>
#include <QList>
#include <QGraphicsObject>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <list>

class QGraphicsScene;
class QObject;

// What a view has painted of the pages it showed last: for each page one
// image of the viewport (background and items, as the view paints them) and
// the part of it that is stale. A repaint copies pixels from the image and
// paints anew only its stale part, so ink already drawn is not stroked again
// on a repaint, a scroll by whole pixels or a return to a recent page.
//
// A page's image goes stale where the page reports a change (its `changed`
// signal, also while the page is not shown), and as a whole when what the
// view paints it with changes: transform other than a shift by whole device
// pixels, size, device pixel ratio, render hints, brushes.
//
// While a stroke is being drawn, the view may follow it "live": it keeps a
// picture of the page as painted without the stroke (taken when the stroke
// began) and paints a change of the stroke as that picture with the stroke
// painted over it, without looking at the page's other items. Live ends
// when the next stroke begins, at the next paint after the page reports a
// change beyond the stroke's reach (the stroke's own changes are still
// painted over the picture), and at once when the look changes: from there
// the view paints as usual.
//
// Memory bound, per view: the shown page plus at most KeptPages pages, each
// one viewport-sized ARGB image (4 bytes per device pixel; 1280 x 800 is
// 4 MB), and one more such image while a stroke is followed live. Per page:
// one image per view showing it. An entry goes with its page.
class ViewPaintCache
{
public:
    static constexpr int KeptPages = 2;
    // Device pixels around a changed rectangle that are painted again, for
    // antialiasing (as QGraphicsView adds by default).
    static constexpr int Margin = 2;

    // What, besides the page, decides the pixels of a view's paint.
    struct Look
    {
        QTransform transform;
        QSize size; // viewport, logical pixels
        int pixelRatio = 1; // device pixels per logical pixel
        QPainter::RenderHints hints;
        QBrush under; // the viewport's own background
        QBrush background; // the view's background and foreground brushes
        QBrush foreground;
    };

    ViewPaintCache() = default;
    ~ViewPaintCache();
    ViewPaintCache(const ViewPaintCache &) = delete;
    ViewPaintCache &operator=(const ViewPaintCache &) = delete;

    // The image of scene as seen with look, now the most recently shown,
    // brought in line with look (a shift by whole pixels moves the image,
    // any other change makes it stale as a whole).
    QImage &show(QGraphicsScene *scene, const Look &look);
    // The stale part of scene's image, in logical viewport pixels.
    QRegion stale(const QGraphicsScene *scene) const;
    void markFresh(const QGraphicsScene *scene, const QRegion &region);
    // Marks a part of the shown view (logical viewport pixels) or all of a
    // page's image stale.
    void invalidate(const QGraphicsScene *scene, const QRegion &region);
    void invalidateAll(const QGraphicsScene *scene);
    void clear();

    // Live following of item on the shown scene, with under the picture of
    // the page without it; changes within reach (scene units) of the item's
    // bounding rectangle are the item's own.
    // itemCount is the page's number of items then: an item added or removed
    // later ends live, wherever it is.
    void beginLive(const QGraphicsScene *scene, QGraphicsObject *item, const QImage &under, double reach,
                   int itemCount);
    void endLive(const QGraphicsScene *scene);
    // The item followed live, null when none or when live has ended.
    QGraphicsObject *liveItem(const QGraphicsScene *scene) const;
    int liveItemCount(const QGraphicsScene *scene) const;
    // The stale part changed by something beyond the followed item's reach
    // (logical viewport pixels): following ends at the next paint.
    QRegion liveOutside(const QGraphicsScene *scene) const;
    const QImage *liveUnder(const QGraphicsScene *scene) const;
    // Whether live following has been given up for item (it is not tried
    // again for the same stroke).
    bool liveRefused(const QGraphicsScene *scene, const QGraphicsObject *item) const;
    void refuseLive(const QGraphicsScene *scene, QGraphicsObject *item);

    int pageCount() const { return int(m_pages.size()); }
    bool holds(const QGraphicsScene *scene) const { return find(scene) != nullptr; }

private:
    struct Page
    {
        QGraphicsScene *scene = nullptr;
        QMetaObject::Connection changed;
        QMetaObject::Connection destroyed;
        Look look;
        QImage image;
        QRegion stale;
        QPointer<QGraphicsObject> live;
        QImage under;
        double reach = 0;
        int liveItemCount = 0;
        bool liveBroken = false;
        QRegion outside;
        QPointer<QGraphicsObject> refused;
    };

    Page *find(const QGraphicsScene *scene);
    const Page *find(const QGraphicsScene *scene) const;
    void sceneChanged(const QGraphicsScene *scene, const QList<QRectF> &rects);
    void forget(const QObject *scene);
    static void realign(Page &page, const Look &look);
    static void shift(QImage &image, int dx, int dy);

    // Most recently shown first.
    std::list<Page> m_pages;
};
