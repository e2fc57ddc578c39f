#include "vlview.h"
#include "scene/vlviewport.h"

#include "base/helpers.h"
#include "items/shapepenitem.h"
#include "scene/backgroundimage.h"
#include "scene/pagescene.h"
#include "scene/strokecontainers.h"
#include "scene/strokeindex.h"
#include "scene/viewpaintcache.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsEffect>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionGraphicsItem>

#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

// How the view paints the page: from its kept picture (ViewPaintCache), live
// over it while a stroke is drawn, and through the page's stroke lookup or in
// bands for large parts.

void VLView::setPaintCacheEnabled(bool on)
{
    // Off, the images stay and keep learning of changes, so that turning
    // the cache on again finds them as they were.
    m_paintCacheEnabled = on;
    viewport()->update();
}

void VLView::invalidatePaintCache()
{
    m_paintCache->clear();
    viewport()->update();
}

bool VLView::viewportEvent(QEvent *event)
{
    // A new style or palette may paint the viewport's background anew.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        m_paintCache->clear();
    return QGraphicsView::viewportEvent(event);
}

void VLView::rubberBandMoved(const QRect &band)
{
    // QGraphicsView paints its own rubber band with the page and repaints it
    // without the page knowing.
    if (scene()) {
        const int m = 4;
        QRegion moved;
        if (!m_rubberBand.isEmpty())
            moved += m_rubberBand.adjusted(-m, -m, m, m);
        if (!band.isEmpty())
            moved += band.adjusted(-m, -m, m, m);
        m_paintCache->invalidate(scene(), moved);
    }
    m_rubberBand = band;
}

void VLView::paintViewportBackground(QPainter *painter, const QRegion &region)
{
    // As Qt paints a widget's background before its paint event, rendered on
    // its own: the window colour, the widget's fill, the style's background.
    QWidget *port = viewport();
    const QBrush fill = port->palette().brush(port->backgroundRole());
    if (!(port->autoFillBackground() && fill.isOpaque())) {
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : region)
            painter->fillRect(r, port->palette().brush(QPalette::Window));
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (port->autoFillBackground()) {
        for (const QRect &r : region)
            painter->fillRect(r, fill);
    }
    if (port->testAttribute(Qt::WA_StyledBackground)) {
        QStyleOption option;
        option.initFrom(port);
        port->style()->drawPrimitive(QStyle::PE_Widget, &option, painter, port);
    }
}

bool VLView::paintFromCache(QPaintEvent *event)
{
    QGraphicsScene *page = scene();
    if (!m_paintCacheEnabled || !page)
        return false;
    QWidget *port = viewport();
    const QBrush under = port->palette().brush(port->backgroundRole());
    const qreal ratio = port->devicePixelRatioF();
    // The image stands for the viewport where the viewport paints an opaque
    // background of its own (a fill or the style's). Pixels are copied one
    // to one: at other device pixel ratios the view paints directly.
    const bool opaque =
        (port->autoFillBackground() && under.isOpaque()) || port->testAttribute(Qt::WA_StyledBackground);
    if (!opaque || port->testAttribute(Qt::WA_OpaquePaintEvent)
        || port->testAttribute(Qt::WA_NoSystemBackground) || ratio != 1.0)
        return false;

    // A render() or grab() paints the page as it is now, item by item: the
    // page reports its changes from the event loop, and a picture taken
    // before then must not show what the cache held.
    if (!m_viewport->paintsToScreen())
        return false;

    // A paint that comes before the page has reported its latest changes (a
    // synchronous repaint, an expose) hears them first: the page reports
    // from its next turn of the event loop (two queued steps of Qt's), and
    // what the cache holds must not be taken for what the page shows.
    QCoreApplication::sendPostedEvents(page, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(page, QEvent::MetaCall);

    ViewPaintCache::Look look;
    look.transform = viewportTransform();
    look.size = port->size();
    look.pixelRatio = int(ratio);
    look.hints = renderHints();
    look.under = under;
    look.background = backgroundBrush();
    look.foreground = foregroundBrush();
    QImage &image = m_paintCache->show(page, look);
    const QRect all(QPoint(), look.size);

    // Cut strokes leaving the page: their area stays stale and is painted
    // with the pieces that replace them, later in the same turn. What the
    // image holds is what was on screen.
    auto *erasing = qobject_cast<PageScene *>(page);
    if (erasing && erasing->applyingErase() && m_paintCache->stale(page) != QRegion(all)
        && !m_paintCache->liveItem(page)) {
        const QRegion shown = event->region() & port->rect();
        QPainter painter(port);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : shown)
            painter.drawImage(r, image, QRect(r.topLeft() * look.pixelRatio, r.size() * look.pixelRatio));
        // Whatever this paint left stale is painted in the next.
        port->update(shown & m_paintCache->stale(page));
        return true;
    }

    // A stroke being drawn is followed live where possible: its changes are
    // painted over the picture of what lies below it.
    ShapePenItem *drawing = liveStroke();
    QGraphicsObject *liveItem = m_paintCache->liveItem(page);
    auto *followed =
        liveItem && liveItem->type() == ItemType::Stroke ? static_cast<ShapePenItem *>(liveItem) : nullptr;
    // Unsorted: the count is all that is wanted.
    const int itemCount = page->items(Qt::SortOrder(-1)).size();
    // A finished stroke is still followed until the next one begins or
    // anything else changes: its last changes (the smoothed path, its final
    // bounds) reach the page after the release. Not once it has joined a
    // group, is selected or has an item above it.
    auto *pageScene = qobject_cast<PageScene *>(page);
    const bool finished = followed && !drawing && !StrokeContainers::pageParent(followed)
        && !followed->isDrawing() && !followed->isSelected() && pageScene
        && followed->zValue() >= pageScene->getMaxZValue();
    bool keep = followed && (followed == drawing || finished);
    // Following ends when anything beyond the stroke's reach changed or a
    // new stroke began. The stroke's own changes until then are still
    // painted over the picture, unless an item came or went meanwhile (the
    // new stroke aside: its place is painted anew below).
    const QRegion outside = m_paintCache->liveOutside(page);
    // Strokes written in quick succession since this view last painted (a
    // view that repaints at a bounded rate, such as the sidebar's, sees
    // several at once): painted over the picture, in the order written.
    bool betweenOk = true;
    const QVector<ShapePenItem *> between =
        followed ? strokesWrittenSince(followed, drawing, &betweenOk) : QVector<ShapePenItem *>();
    const int expected = m_paintCache->liveItemCount(page) + between.size()
        + (drawing && drawing != followed ? 1 : 0);
    bool onlyNewStroke = false;
    // Whether a new stroke can be followed, asked once per stroke (it looks
    // at every item of the page).
    const bool newStroke = drawing && drawing != followed;
    int newFollowable = -1;
    const auto canFollowNew = [&] {
        if (newFollowable < 0)
            newFollowable = !m_paintCache->liveRefused(page, drawing) && canFollowLive(drawing) ? 1 : 0;
        return newFollowable == 1;
    };
    if (followed && (!keep || !outside.isEmpty()) && itemCount == expected && betweenOk) {
        // Only where nothing but these strokes (and the new one) changed.
        QRegion written;
        for (const ShapePenItem *stroke : between)
            written += liveArea(stroke);
        const QRegion fresh = newStroke ? liveArea(drawing) : QRegion();
        const bool allPainted = between.isEmpty() || (outside - written - fresh).isEmpty();
        if (allPainted) {
            // Where a stroke written since may lie, within the followed
            // stroke's reach too, the picture below with the followed stroke
            // as it is now, and the strokes written since over it. Within a
            // new stroke's reach the same: the page without it, where it is
            // followed from (painted anew with it where it is not).
            const bool follow = newStroke && canFollowNew();
            const QRegion stale = m_paintCache->stale(page);
            QRegion own = stale - (outside - written - (follow ? fresh : QRegion()));
            if (newStroke && !follow)
                own -= fresh;
            paintLive(image, own, followed, *m_paintCache->liveUnder(page));
            paintOver(image, own & written, between);
            m_paintCache->markFresh(page, own);
            onlyNewStroke = follow;
        }
        keep = false;
    }
    if (keep && (!outside.isEmpty() || itemCount != m_paintCache->liveItemCount(page)))
        keep = false;
    ShapePenItem *live = keep ? followed : nullptr;
    if (!live && m_paintCache->liveUnder(page))
        m_paintCache->endLive(page);
    if (!live && drawing && !m_paintCache->liveRefused(page, drawing)) {
        const bool follow = canFollowNew();
        m_paintCache->refuseLive(page, drawing); // one try per stroke
        if (follow)
            live = drawing;
    }
    if (live && live == drawing && !m_paintCache->liveUnder(page)) {
        const QRegion place =
            viewportTransform().mapRect(drawing->sceneBoundingRect()).toAlignedRect().adjusted(-2, -2, 2, 2)
            & all;
        const double reach = liveReach(drawing);
        // Everything stale and the stroke's place, painted without it. A new
        // stroke, the one item added since the last stroke was followed, is
        // not in the image: while a stroke is followed nothing else is
        // painted into it, so within the new stroke's reach (where all it
        // reported so far lies) the image is the page without it.
        const bool unseen = onlyNewStroke;
        if (!unseen)
            m_paintCache->invalidate(page, place);
        const QRegion stale = m_paintCache->stale(page) - (unseen ? liveArea(drawing) : QRegion());
        renderPart(image, stale, look.pixelRatio, drawing);
        m_paintCache->markFresh(page, stale);
        m_paintCache->beginLive(page, drawing, image, reach, itemCount);
        paintLive(image, place, drawing, *m_paintCache->liveUnder(page));
        m_paintCache->markFresh(page, place);
    }

    const QRegion shown = event->region() & port->rect();
    QRegion missing = m_paintCache->stale(page) & shown;
    if (!missing.isEmpty() && !live) {
        // The page's change goes stale with a wider margin than this view
        // repaints around it (one pixel without the adjustment for
        // antialiasing): that frame is painted now, with the rest, and not
        // left for a later paint to do on its own.
        const int wider =
            ViewPaintCache::Margin - (optimizationFlags() & QGraphicsView::DontAdjustForAntialiasing ? 1 : 2);
        if (wider > 0) {
            QRegion around;
            for (const QRect &r : shown)
                around += r.adjusted(-wider, -wider, wider, wider);
            missing = m_paintCache->stale(page) & around & port->rect();
        }
    }
    if (!missing.isEmpty()) {
        if (live)
            paintLive(image, missing, live, *m_paintCache->liveUnder(page));
        else
            renderPart(image, missing, look.pixelRatio);
        m_paintCache->markFresh(page, missing);
    }

    QPainter painter(port);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : shown)
        painter.drawImage(r, image, QRect(r.topLeft() * look.pixelRatio, r.size() * look.pixelRatio));
    return true;
}

void VLView::renderPart(QImage &image, const QRegion &part, int pixelRatio, ShapePenItem *skipped)
{
    if (part.isEmpty())
        return;
    if (pixelRatio == 1
        && (renderStrokesInBands(image, part, skipped) || renderFoundStrokes(image, part, skipped)))
        return;
    // A system clip, as Qt sets for a paint event: items may replace the
    // painter's clip with their own, and must not paint over the fresh part
    // of the image.
    QPaintEngine *engine = image.paintEngine();
    engine->setSystemClip(QTransform::fromScale(pixelRatio, pixelRatio).map(part));
    QPainter into(&image);
    paintViewportBackground(&into, part);
    // QGraphicsView paints the part as for a paint event of its own.
    m_viewport->redirect(&into);
    m_fillingCache = true;
    if (skipped)
        skipped->setPaintSkipped(true);
    // The region itself, not its bounding rectangle: items outside every
    // rectangle of it are not visited (a thin frame around the page would
    // otherwise paint the whole page). Pixels outside it are clipped anyway.
    QPaintEvent event(part);
    QGraphicsView::paintEvent(&event);
    if (skipped)
        skipped->setPaintSkipped(false);
    m_fillingCache = false;
    m_viewport->redirect(nullptr);
    into.end();
    engine->setSystemClip(QRegion());
}

ShapePenItem *VLView::liveStroke() const
{
    auto *page = qobject_cast<PageScene *>(scene());
    ShapePenItem *stroke = page ? page->currentStroke() : nullptr;
    if (!stroke || !stroke->isDrawing() || stroke->scene() != page || !m_rubberBand.isEmpty())
        return nullptr;
    return paintsAsPlainItem(stroke) ? stroke : nullptr;
}

bool VLView::showsAChild(const QGraphicsItem *item)
{
    // Qt paints no hidden child and, unless the item clips its children,
    // paints the item as if it had none: a deselected stroke keeps its
    // hidden selection handle.
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [](const QGraphicsItem *child) { return child->isVisible(); });
}

bool VLView::paintsAsPlainItem(const ShapePenItem *stroke) const
{
    const QGraphicsScene *page = scene();
    return page && stroke->scene() == page && !StrokeContainers::pageParent(stroke) && !showsAChild(stroke)
        && !stroke->graphicsEffect() && stroke->cacheMode() == QGraphicsItem::NoCache
        && stroke->opacity() == 1.0 && stroke->isVisible()
        && !(stroke->flags()
             & (QGraphicsItem::ItemClipsToShape | QGraphicsItem::ItemClipsChildrenToShape
                | QGraphicsItem::ItemIgnoresTransformations))
        && foregroundBrush().style() == Qt::NoBrush && page->foregroundBrush().style() == Qt::NoBrush
        && !(optimizationFlags() & (QGraphicsView::IndirectPainting | QGraphicsView::DontSavePainterState));
}

double VLView::liveReach(const ShapePenItem *stroke) const
{
    // Its bounding rectangle and the repaint margin around new ink, as the
    // stroke works it out for the view it is drawn in.
    const int w = stroke->m_pen.width();
    const double x = mapToScene(QPoint(w, w)).x();
    return qMax(8.0, (x + 0.5) * 0.5 + 2) + w + 8;
}

QRegion VLView::liveArea(const ShapePenItem *stroke) const
{
    const double reach = liveReach(stroke);
    const int m = ViewPaintCache::Margin;
    return viewportTransform()
               .mapRect(stroke->sceneBoundingRect().adjusted(-reach, -reach, reach, reach))
               .toAlignedRect()
               .adjusted(-m, -m, m, m)
        & QRect(QPoint(), viewport()->size());
}

QVector<ShapePenItem *> VLView::strokesWrittenSince(const ShapePenItem *followed, const ShapePenItem *drawing,
                                                    bool *ok) const
{
    *ok = true;
    auto *page = qobject_cast<PageScene *>(scene());
    if (!page)
        return {};
    QVector<ShapePenItem *> since = page->strokesBegunAfter(followed);
    since.removeAll(const_cast<ShapePenItem *>(drawing));
    double z = followed->zValue();
    for (const ShapePenItem *stroke : qAsConst(since)) {
        if (stroke->isDrawing() || stroke->isSelected() || !paintsAsPlainItem(stroke) || stroke->zValue() <= z) {
            *ok = false;
            return {};
        }
        z = stroke->zValue();
    }
    // Nothing above them but the stroke being drawn.
    if (!since.isEmpty()) {
        if (drawing)
            *ok = drawing->zValue() > z && drawing->zValue() >= page->getMaxZValue();
        else
            *ok = z >= page->getMaxZValue();
    }
    return *ok ? since : QVector<ShapePenItem *>();
}

bool VLView::canFollowLive(ShapePenItem *stroke) const
{
    // Above every other item, and nothing else that repaints on its own (a
    // web page, a text being edited) or that this view does not know. The
    // page's count of its items answers without a walk over them where it
    // holds only kinds it counts.
    auto *page = qobject_cast<PageScene *>(scene());
    if (!page || page->webItemCount() > 0)
        return false;
    const QGraphicsItem *focus = page->focusItem();
    if (focus && focus->type() == ItemType::TextBox && focus->hasFocus())
        return false;
    if (!page->isAloneOnTop(stroke) || stroke->zValue() <= page->topAsideZ())
        return false;
    if (page->otherItemCount() == 0)
        return true;
    // Items of other kinds, or items the count missed (which it takes in
    // again): each one looked at.
    page->recountItems();
    return noItemStopsFollowing(stroke);
}

bool VLView::noItemStopsFollowing(const ShapePenItem *stroke) const
{
    const QList<QGraphicsItem *> items = scene()->items(Qt::SortOrder(-1));
    const double z = stroke->zValue();
    for (const QGraphicsItem *item : items) {
        if (item == stroke)
            continue;
        if (!item->parentItem() && item->zValue() >= z)
            return false;
        switch (item->type()) {
        case ItemType::Stroke:
        case ItemType::Shape:
        case ItemType::Group:
        case ItemType::GroupMarker:
        case ItemType::Handle:
        case ItemType::Container:
        case QGraphicsPixmapItem::Type:
            break;
        case ItemType::TextBox:
            if (item->hasFocus())
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

void VLView::paintLive(QImage &image, const QRegion &part, ShapePenItem *stroke, const QImage &under)
{
    if (part.isEmpty())
        return;
    QPaintEngine *engine = image.paintEngine();
    engine->setSystemClip(part);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : part)
        painter.drawImage(r, under, r);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintStroke(painter, part.boundingRect(), stroke);
    painter.end();
    engine->setSystemClip(QRegion());
}

void VLView::paintOver(QImage &image, const QRegion &part, const QVector<ShapePenItem *> &strokes)
{
    if (part.isEmpty())
        return;
    QPaintEngine *engine = image.paintEngine();
    engine->setSystemClip(part);
    QPainter painter(&image);
    for (ShapePenItem *stroke : strokes)
        paintStroke(painter, part.boundingRect(), stroke);
    painter.end();
    engine->setSystemClip(QRegion());
}

VLView::PlainStroke VLView::plainStroke(ShapePenItem *stroke) const
{
    // As QGraphicsView::paintEvent works out one item's transform, bounds
    // and state.
    PlainStroke plain;
    plain.stroke = stroke;
    plain.transform = stroke->sceneTransform();
    if (isTransformed())
        plain.transform *= viewportTransform();
    plain.bounds = stroke->boundingRect();
    QRectF adjusted = plain.bounds;
    if (!adjusted.width())
        adjusted.adjust(-0.00001, 0, 0.00001, 0);
    if (!adjusted.height())
        adjusted.adjust(0, -0.00001, 0, 0.00001);
    plain.viewBounds = plain.transform.mapRect(adjusted).toAlignedRect().adjusted(-2, -2, 2, 2);
    plain.state = QStyle::State_None;
    if (stroke->isSelected())
        plain.state |= QStyle::State_Selected;
    if (stroke->isEnabled())
        plain.state |= QStyle::State_Enabled;
    if (stroke->hasFocus())
        plain.state |= QStyle::State_HasFocus;
    if (stroke == scene()->mouseGrabberItem())
        plain.state |= QStyle::State_Sunken;
    return plain;
}

void VLView::paintStroke(QPainter &painter, const QRect &exposed, ShapePenItem *stroke)
{
    // As QGraphicsView::paintEvent sets up its painter for a paint event of
    // the part.
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(renderHints(), true);
    painter.setWorldTransform(isTransformed() ? viewportTransform() : QTransform());
    paintPlainStroke(painter, exposed, plainStroke(stroke), viewport());
}

void VLView::paintPlainStroke(QPainter &painter, const QRect &exposed, const PlainStroke &plain, QWidget *widget)
{
    if (!QRegion(exposed).intersects(plain.viewBounds))
        return;
    QStyleOptionGraphicsItem option;
    option.state = plain.state;
    option.rect = plain.bounds.toRect();
    option.levelOfDetail = 1;
    option.exposedRect = plain.transform.inverted().mapRect(QRectF(exposed)) & plain.bounds;
    painter.save();
    painter.setWorldTransform(plain.transform);
    painter.setOpacity(1.0);
    plain.stroke->paint(&painter, &option, widget);
    painter.restore();
}

bool VLView::renderStrokesInBands(QImage &image, const QRegion &part, ShapePenItem *skipped)
{
    qint64 pixels = 0;
    for (const QRect &r : part)
        pixels += qint64(r.width()) * r.height();
    if (pixels < kLeastBandedPixels || !m_rubberBand.isEmpty())
        return false;
    // Asked only for a large part: the count is read from the system.
    const int threads = qMin(QThread::idealThreadCount(), kMostPaintThreads);
    if (threads < 2)
        return false;
    const QRect bounds = part.boundingRect();
    QGraphicsScene *page = scene();
    const QRectF exposed = mapToScene(bounds).boundingRect();
    const QList<QGraphicsItem *> items =
        page->items(exposed, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder, viewportTransform());
    if (items.size() < kLeastBandedItems)
        return false;
    std::vector<PlainStroke> strokes;
    strokes.reserve(size_t(items.size()));
    for (QGraphicsItem *item : items) {
        if (item->type() != ItemType::Stroke)
            return false;
        auto *stroke = static_cast<ShapePenItem *>(item);
        if (!paintsAsPlainItem(stroke))
            return false;
        if (stroke != skipped)
            strokes.push_back(plainStroke(stroke));
    }

    // The background, as QGraphicsView paints it, on this thread.
    QPaintEngine *engine = image.paintEngine();
    engine->setSystemClip(part);
    QPainter painter(&image);
    beginPaintAsView(painter, part);
    painter.save();
    drawBackground(&painter, exposed);
    painter.restore();
    painter.end();
    engine->setSystemClip(QRegion());

    // The strokes, every one in each band in stacking order. Each band is
    // painted through an image of its own over the same pixels, with the
    // same transform as a whole paint, so each pixel comes out as there.
    // The strokes are only read meanwhile: this thread waits.
    const QPainter::RenderHints hints = renderHints();
    uchar *bits = image.bits();
    QWidget *widget = viewport();
    std::vector<std::thread> workers;
    for (int b = 0; b < threads; ++b) {
        const int top = bounds.top() + bounds.height() * b / threads;
        const int bottom = bounds.top() + bounds.height() * (b + 1) / threads;
        const QRegion band = part & QRect(bounds.left(), top, bounds.width(), bottom - top);
        if (band.isEmpty())
            continue;
        workers.emplace_back([&, band] {
            QImage rows(bits, image.width(), image.height(), image.bytesPerLine(), image.format());
            rows.paintEngine()->setSystemClip(band);
            QPainter into(&rows);
            into.setRenderHints(into.renderHints(), false);
            into.setRenderHints(hints, true);
            const QRect bandBounds = band.boundingRect();
            for (const PlainStroke &plain : strokes) {
                if (band.intersects(plain.viewBounds))
                    paintPlainStroke(into, bandBounds, plain, widget);
            }
            into.end();
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    ++m_bandedRenders;
    return true;
}

void VLView::beginPaintAsView(QPainter &painter, const QRegion &part)
{
    paintViewportBackground(&painter, part);
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(renderHints(), true);
    if (isTransformed())
        painter.setWorldTransform(viewportTransform());
}

void VLView::paintBackgroundAsView(QPainter &painter, const QRegion &part)
{
    const QRect bounds = part.boundingRect();
    if (!(cacheMode() & QGraphicsView::CacheBackground)) {
        painter.save();
        drawBackground(&painter, mapToScene(bounds).boundingRect());
        painter.restore();
        return;
    }
    // QGraphicsView keeps a viewport-sized pixmap, filled with the viewport's
    // brush with the page's background drawn over it unsmoothed, and copies
    // it under the items. The same, for the part's rectangle only: drawn at
    // a shift by whole pixels, it comes out the same.
    QWidget *port = viewport();
    const QBrush fill = port->palette().brush(port->backgroundRole());
    QPixmap below(bounds.size());
    if (!fill.isOpaque())
        below.fill(Qt::transparent);
    QPainter into(&below);
    into.setBrushOrigin(-bounds.topLeft());
    into.fillRect(0, 0, below.width(), below.height(), fill);
    into.end();
    into.begin(&below);
    into.setClipRegion(part.translated(-bounds.topLeft()), Qt::ReplaceClip);
    into.setTransform(viewportTransform() * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
    drawBackground(&into, mapToScene(port->rect()).boundingRect());
    into.end();
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(QTransform());
    painter.drawPixmap(bounds.topLeft(), below);
    painter.setWorldTransform(world);
}

bool VLView::backgroundPaintsAlikeInParts(const PageScene *page) const
{
    const auto plain = [](const QBrush &brush) {
        return brush.style() == Qt::NoBrush || brush.style() == Qt::SolidPattern;
    };
    const BackgroundImage *picture = page->backgroundItem();
    return plain(backgroundBrush()) && plain(viewport()->palette().brush(viewport()->backgroundRole()))
        && !page->m_backdrop && !(page->hasBackgroundColor() && !page->m_solidBackground)
        && (!picture || picture->m_pixmap.isNull());
}

bool VLView::renderFoundStrokes(QImage &image, const QRegion &part, ShapePenItem *skipped)
{
    auto *page = qobject_cast<PageScene *>(scene());
    if (!page || !m_rubberBand.isEmpty() || !backgroundPaintsAlikeInParts(page))
        return false;
    // Only where every item of the page is a stroke it keeps in its lookup,
    // a container or a hidden selection handle (or marker) of a stroke (a
    // list of the page's items is shared, not copied). A handle that shows
    // may reach beyond its stroke: Qt paints the page then.
    StrokeIndex &index = page->strokeIndex();
    if (page->shownHandlePartCount() != 0
        || page->items(Qt::SortOrder(-1)).size() - page->strokeContainers()->containerCount()
                - page->handlePartCount()
            != index.count())
        return false;
    const QRect bounds = part.boundingRect();
    // QGraphicsView paints an item whose view bounds, widened by up to two
    // pixels, meet the part.
    QVector<StrokeIndex::Found> found;
    if (!index.strokesIn(mapToScene(bounds.adjusted(-3, -3, 3, 3)).boundingRect(), &found))
        return false;
    struct Stacked
    {
        double z;
        std::uint64_t order;
        ShapePenItem *stroke;
    };
    std::vector<Stacked> stacked;
    stacked.reserve(size_t(found.size()));
    for (const StrokeIndex::Found &f : qAsConst(found)) {
        ShapePenItem *stroke = f.stroke;
        if (stroke == skipped)
            continue;
        // Hidden, nothing of it shows, nor of its children.
        if (!stroke->isVisible() && !StrokeContainers::pageParent(stroke))
            continue;
        if (!paintsAsPlainItem(stroke))
            return false;
        stacked.push_back(Stacked{stroke->zValue(), f.order, stroke});
    }
    // As QGraphicsView stacks items of the page: by z, then in the order
    // they joined it.
    std::sort(stacked.begin(), stacked.end(), [](const Stacked &a, const Stacked &b) {
        return a.z < b.z || (a.z == b.z && a.order < b.order);
    });

    QPaintEngine *engine = image.paintEngine();
    engine->setSystemClip(part);
    QPainter painter(&image);
    beginPaintAsView(painter, part);
    paintBackgroundAsView(painter, part);
    QWidget *port = viewport();
    for (const Stacked &s : stacked) {
        const PlainStroke plain = plainStroke(s.stroke);
        if (part.intersects(plain.viewBounds))
            paintPlainStroke(painter, bounds, plain, port);
    }
    page->itemsPaintedBy(&painter, port);
    painter.end();
    engine->setSystemClip(QRegion());
    ++m_lookupRenders;
    return true;
}

void VLView::paintEvent(QPaintEvent *event)
{
    if (m_fillingCache || !paintFromCache(event)) {
        // The page is painted for the bounding rectangle of the region as a
        // whole.
        QPaintEvent whole(event->region().boundingRect());
        QGraphicsView::paintEvent(&whole);
        if (m_fillingCache)
            return;
    }
    if (m_coverSheet && m_coverSheet->isOn()) {
        QPainter painter(viewport());
        m_coverSheet->onPageDraw(&painter, viewport()->size());
    }
}
