#pragma once
#include "scene/pagewindow.h"

#include <QGraphicsView>

#include <QStyle>
#include <QTransform>
#include <QVector>

#include <memory>

class QDropEvent;
class PageScene;
class ShapePenItem;
class ViewPaintCache;
class VLViewport;

// The widget that shows the current page: fits the page into the main
// window's page area, shows the current tool's cursor, routes mouse input
// to the cover sheet before the page, and accepts dropped files.
class VLView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit VLView(PageWindow *window, QWidget *parent = nullptr);
    ~VLView() override;

    void updateVLView(bool = false);
    double viewScale() const;
    void updateCursor();
    QString getUrlFileName(QDropEvent *event) const;

    void setSecondaryView(bool secondary) { m_secondaryView = secondary; }
    bool isSecondaryView() const { return m_secondaryView; }
    void setCoverSheet(PageCoverSheet *sheet) { m_coverSheet = sheet; }
    PageCoverSheet *coverSheet() const { return m_coverSheet; }
    int eraserSize() const { return m_eraserSize; }
    bool cursorRefreshPending() const { return m_cursorRefresh; }
    int dragTimerId() const { return m_dragTimerId; }

    // The length of the drag timer; tests shorten it.
    void setDragTimeoutMs(int ms) { m_dragTimeoutMs = ms; }

    // The page is painted from what this view painted before (see
    // ViewPaintCache); off, every paint draws every item.
    void setPaintCacheEnabled(bool on);
    bool isPaintCacheEnabled() const { return m_paintCacheEnabled; }
    const ViewPaintCache &paintCache() const { return *m_paintCache; }
    // For a change to what the view paints that the page does not report.
    void invalidatePaintCache();
    // How many of this view's paints of a large part of a full page were
    // shared between threads (for tests and diagnostics).
    int bandedRenders() const { return m_bandedRenders; }
    // How many partial paints found their strokes through the page's
    // lookup (for tests and diagnostics).
    int lookupRenders() const { return m_lookupRenders; }

signals:
    void displayMessage(QString text);
    void setToolBarGeometry(int x, int y, int w, int h);

public slots:
    void setEraserSizeIndex(int size) { m_eraserSize = size; }
    void resetCursor() { m_cursorRefresh = true; }
    void killDragTimer();
    void checkDropAction();

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Paints the event's region from the cache, rendering its stale part
    // first; false when this paint cannot use the cache.
    bool paintFromCache(QPaintEvent *event);
    // Paints part of the shown page into image as QGraphicsView paints it;
    // skipped, when given, draws nothing of itself.
    void renderPart(QImage &image, const QRegion &part, int pixelRatio, ShapePenItem *skipped = nullptr);
    // The stroke being drawn on the shown page, if this view can follow it
    // live (see ViewPaintCache): it is above every other item, and no other
    // item of the page changes on its own while it is drawn.
    ShapePenItem *liveStroke() const;
    // Whether this view paints stroke exactly as QGraphicsView paints a
    // plain item (no parent, child shown, effect, cache, clip or own
    // opacity).
    bool paintsAsPlainItem(const ShapePenItem *stroke) const;
    static bool showsAChild(const QGraphicsItem *item);
    bool canFollowLive(ShapePenItem *stroke) const;
    // The same asked of each item of the page.
    bool noItemStopsFollowing(const ShapePenItem *stroke) const;
    // How far (page units) from its bounds a stroke reports changes while it
    // is drawn in this view, and that area in viewport pixels.
    double liveReach(const ShapePenItem *stroke) const;
    QRegion liveArea(const ShapePenItem *stroke) const;
    // Strokes begun after followed (the stroke being drawn aside) that can be
    // painted over the cached picture: finished, plain and each above the
    // one before. Empty with ok false when one of them cannot.
    QVector<ShapePenItem *> strokesWrittenSince(const ShapePenItem *followed, const ShapePenItem *drawing,
                                                bool *ok) const;
    // Paints part as the picture below the stroke with the stroke over it,
    // with the same painter state as QGraphicsView gives the stroke.
    void paintLive(QImage &image, const QRegion &part, ShapePenItem *stroke, const QImage &under);
    // Paints the strokes, in order, over what image holds in part.
    void paintOver(QImage &image, const QRegion &part, const QVector<ShapePenItem *> &strokes);
    void paintStroke(QPainter &painter, const QRect &exposed, ShapePenItem *stroke);
    // A plain stroke as QGraphicsView paints it, worked out on this thread
    // so that it can be painted on another.
    struct PlainStroke
    {
        ShapePenItem *stroke = nullptr;
        QTransform transform; // item to viewport
        QRectF bounds;
        QRect viewBounds;
        QStyle::State state;
    };
    PlainStroke plainStroke(ShapePenItem *stroke) const;
    static void paintPlainStroke(QPainter &painter, const QRect &exposed, const PlainStroke &plain,
                                 QWidget *widget);
    // Paints a large part of a page that holds only plain strokes on several
    // threads, each a band of rows; false (nothing painted) otherwise.
    static constexpr int kMostPaintThreads = 8;
    static constexpr int kLeastBandedPixels = 256 * 1024;
    static constexpr int kLeastBandedItems = 2000;
    bool renderStrokesInBands(QImage &image, const QRegion &part, ShapePenItem *skipped);
    // Paints part of a page that holds only plain strokes as QGraphicsView
    // paints it, finding the strokes there through the page's StrokeIndex
    // instead of visiting every item; false (nothing painted) otherwise.
    bool renderFoundStrokes(QImage &image, const QRegion &part, ShapePenItem *skipped);
    // The view's background in part, as QGraphicsView paints it (through
    // its background cache when that is on).
    // The viewport's fill, then hints and transform as QGraphicsView paints with.
    void beginPaintAsView(QPainter &painter, const QRegion &part);
    void paintBackgroundAsView(QPainter &painter, const QRegion &part);
    // Whether the background comes out the same painted in any part on its
    // own: plain colours and grid lines, not a picture or a gradient, whose
    // sampling depends on where a paint's rows begin.
    bool backgroundPaintsAlikeInParts(const PageScene *page) const;
    void rubberBandMoved(const QRect &band);
    void paintViewportBackground(QPainter *painter, const QRegion &region);

    std::unique_ptr<ViewPaintCache> m_paintCache;
    VLViewport *m_viewport = nullptr; // owned by the view, as its viewport
    bool m_paintCacheEnabled = true;
    // Set while the view paints into the cache: that paint goes straight to
    // QGraphicsView.
    bool m_fillingCache = false;
    int m_bandedRenders = 0;
    int m_lookupRenders = 0;
    QRect m_rubberBand;
    bool m_cursorRefresh = true;
    PageWindow *m_Vellumo;
    int m_eraserSize = 0;
    bool m_secondaryView = false;
    PageCoverSheet *m_coverSheet = nullptr;
    int m_dragTimerId = 0;
    int m_dragTimeoutMs = 2000;
};
