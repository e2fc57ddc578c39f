/*
 * Keeps a painted image per scene for a view, along with the region of it that is out of date, so
 * that a repaint can be limited to that region. The caller first calls show() to bring a page to
 * the front and fit its image to the current look, then reads stale(), paints there and reports it
 * with markFresh(). Scene changes arrive through a signal and add to the stale region. While one
 * item is followed live, the page also holds a picture of what lies under it, and changes of look,
 * invalidations or full updates break that state until beginLive() is called again.
 */
#include "viewpaintcache.h"

#include <QGraphicsScene>

#include <cmath>
#include <cstring>

namespace {

// True when the transforms differ in translation at most. Shear and perspective are refused
// outright. The comparison is exact, so even a tiny change of zoom leads to a full repaint.
bool sameLinearPart(const QTransform &a, const QTransform &b)
{
    return a.type() <= QTransform::TxRotate && b.type() <= QTransform::TxRotate && a.m11() == b.m11()
        && a.m12() == b.m12() && a.m21() == b.m21() && a.m22() == b.m22();
}

bool isWhole(double v)
{
    // The tolerance absorbs rounding left by subtracting two translations: 2.9999999999 counts as
    // 3, 2.99 does not.
    return std::abs(v - std::round(v)) < 1e-9;
}

} // namespace

ViewPaintCache::~ViewPaintCache()
{
    // The connected lambdas hold a pointer to this cache, so they must be disconnected before it
    // goes away.
    clear();
}

void ViewPaintCache::clear()
{
    for (Page &page : m_pages) {
        QObject::disconnect(page.changed);
        QObject::disconnect(page.destroyed);
    }
    m_pages.clear();
}

ViewPaintCache::Page *ViewPaintCache::find(const QGraphicsScene *scene)
{
    for (Page &page : m_pages) {
        if (page.scene == scene)
            return &page;
    }
    return nullptr;
}

const ViewPaintCache::Page *ViewPaintCache::find(const QGraphicsScene *scene) const
{
    for (const Page &page : m_pages) {
        if (page.scene == scene)
            return &page;
    }
    return nullptr;
}

// Called from destroyed(), when only the QObject part of the scene is left; the pointer is
// therefore compared and not used.
void ViewPaintCache::forget(const QObject *scene)
{
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it->scene == scene) {
            QObject::disconnect(it->changed);
            QObject::disconnect(it->destroyed);
            m_pages.erase(it);
            // The erased iterator is invalid, so the loop must not go on.
            return;
        }
    }
}

QImage &ViewPaintCache::show(QGraphicsScene *scene, const Look &look)
{
    auto it = m_pages.begin();
    while (it != m_pages.end() && it->scene != scene)
        ++it;
    if (it != m_pages.end()) {
        // The list is ordered by last use, with the shown page in front. Splicing moves the entry
        // without copying its image.
        m_pages.splice(m_pages.begin(), m_pages, it);
    } else {
        m_pages.emplace_front();
        Page &page = m_pages.front();
        page.scene = scene;
        // Once anything listens to `changed`, the scene reports every item
        // update through it, also while no view shows it.
        page.changed =
            QObject::connect(scene, &QGraphicsScene::changed, scene,
                             [this, scene](const QList<QRectF> &rects) { sceneChanged(scene, rects); });
        page.destroyed = QObject::connect(scene, &QObject::destroyed, [this, scene] { forget(scene); });
        // The front page does not count towards KeptPages. The pages shown longest ago are dropped
        // from the back, with their connections, or their scenes would go on reporting to a page
        // no longer kept.
        while (int(m_pages.size()) > 1 + KeptPages) {
            QObject::disconnect(m_pages.back().changed);
            QObject::disconnect(m_pages.back().destroyed);
            m_pages.pop_back();
        }
    }
    Page &page = m_pages.front();
    realign(page, look);
    return page.image;
}

void ViewPaintCache::realign(Page &page, const Look &look)
{
    // The image is measured in device pixels, while the stale region and the look's size are in
    // view pixels: an 800 x 600 view at ratio 2 has a 1600 x 1200 image.
    const QSize device = look.size * look.pixelRatio;
    const QRect all(QPoint(), look.size);
    if (page.image.size() != device || page.look.pixelRatio != look.pixelRatio
        || page.look.hints != look.hints || page.look.under != look.under
        || page.look.background != look.background || page.look.foreground != look.foreground
        || !sameLinearPart(page.look.transform, look.transform)) {
        if (page.image.size() != device) {
            page.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
            page.image.setDevicePixelRatio(look.pixelRatio);
        }
        // Nothing painted under another size, zoom or background can be reused, so everything is
        // stale. An image of the right size is kept and painted over, which saves an allocation.
        page.stale = all;
        page.look = look;
        page.liveBroken = true;
        return;
    }
    const double dx = look.transform.dx() - page.look.transform.dx();
    const double dy = look.transform.dy() - page.look.transform.dy();
    page.look = look;
    // The same look again: the image, the stale region and live following all stay valid.
    if (dx == 0 && dy == 0)
        return;
    // Only the page image is shifted below; the picture under the live item stays where it was and
    // no longer fits.
    page.liveBroken = true;
    // A shift by whole pixels (a scroll) paints the same pixels shifted;
    // only the strip it uncovers is new.
    if (!isWhole(dx) || !isWhole(dy) || std::abs(dx) >= look.size.width()
        || std::abs(dy) >= look.size.height()) {
        page.stale = all;
        return;
    }
    const int sx = int(std::lround(dx));
    const int sy = int(std::lround(dy));
    shift(page.image, sx * look.pixelRatio, sy * look.pixelRatio);
    const QRect kept = all.translated(sx, sy) & all;
    // The old stale region moves along with the pixels, and the uncovered strip joins it.
    // Scrolling an 800 x 600 view by dy = -10 keeps rows 0 to 589 and makes rows 590 to 599 stale.
    page.stale = (page.stale.translated(sx, sy) & kept) + (QRegion(all) - kept);
}

// Moves the pixels in place by device pixels. The caller must ensure that |dx| is less than the
// width, or span would not be positive. The uncovered strip keeps its old pixels, so it has to be
// marked stale.
void ViewPaintCache::shift(QImage &image, int dx, int dy)
{
    const int w = image.width();
    const int h = image.height();
    // Matches the 32-bit format in which realign() creates the image.
    const int bpp = 4;
    const int span = (w - std::abs(dx)) * bpp;
    const int from = dx < 0 ? -dx : 0;
    const int to = dx > 0 ? dx : 0;
    auto move = [&](int y) {
        const int source = y - dy;
        if (source < 0 || source >= h)
            return;
        // memmove, because with dy = 0 the source and the target overlap within one row.
        std::memmove(image.scanLine(y) + to * bpp, image.constScanLine(source) + from * bpp, size_t(span));
    };
    // Rows are copied in the order that reads each row before it is written.
    if (dy > 0) {
        // With dy = 2 and 5 rows, row 4 is read from 2, row 3 from 1 and row 2 from 0. Going down
        // from the top would overwrite row 2 before row 4 had read it.
        for (int y = h - 1; y >= 0; --y)
            move(y);
    } else {
        for (int y = 0; y < h; ++y)
            move(y);
    }
}

// An empty region also comes back for a scene that is not cached, so it does not prove that an
// image exists.
QRegion ViewPaintCache::stale(const QGraphicsScene *scene) const
{
    const Page *page = find(scene);
    return page ? page->stale : QRegion();
}

void ViewPaintCache::markFresh(const QGraphicsScene *scene, const QRegion &region)
{
    if (Page *page = find(scene))
        page->stale -= region;
}

void ViewPaintCache::invalidate(const QGraphicsScene *scene, const QRegion &region)
{
    if (Page *page = find(scene)) {
        // Cut to the view, so the stale region never asks for pixels outside the image.
        page->stale += region & QRect(QPoint(), page->look.size);
        page->liveBroken = true;
    }
}

void ViewPaintCache::invalidateAll(const QGraphicsScene *scene)
{
    if (Page *page = find(scene)) {
        page->stale = QRect(QPoint(), page->look.size);
        page->liveBroken = true;
    }
}

// Call this after show(): a scene without a page is ignored, and a later change of look would
// break the state set up here. It clears earlier breaks and the noted outside region.
void ViewPaintCache::beginLive(const QGraphicsScene *scene, QGraphicsObject *item, const QImage &under,
                               double reach, int itemCount)
{
    if (Page *page = find(scene)) {
        page->live = item;
        page->under = under;
        page->reach = reach;
        page->liveItemCount = itemCount;
        page->liveBroken = false;
        page->outside = QRegion();
    }
}

void ViewPaintCache::endLive(const QGraphicsScene *scene)
{
    if (Page *page = find(scene)) {
        page->live = nullptr;
        page->under = QImage();
        // Nothing is followed any more, so there is nothing left to be broken. The refused item is
        // kept.
        page->liveBroken = false;
        page->outside = QRegion();
    }
}

QGraphicsObject *ViewPaintCache::liveItem(const QGraphicsScene *scene) const
{
    const Page *page = find(scene);
    // A broken state or an item that has left the scene counts as not following, though the stored
    // fields stay until endLive() or the next beginLive().
    if (!page || page->liveBroken || !page->live || page->live->scene() != scene)
        return nullptr;
    return page->live;
}

QRegion ViewPaintCache::liveOutside(const QGraphicsScene *scene) const
{
    const Page *page = find(scene);
    return page ? page->outside : QRegion();
}

int ViewPaintCache::liveItemCount(const QGraphicsScene *scene) const
{
    const Page *page = find(scene);
    return page ? page->liveItemCount : 0;
}

const QImage *ViewPaintCache::liveUnder(const QGraphicsScene *scene) const
{
    const Page *page = find(scene);
    return page && !page->under.isNull() ? &page->under : nullptr;
}

bool ViewPaintCache::liveRefused(const QGraphicsScene *scene, const QGraphicsObject *item) const
{
    const Page *page = find(scene);
    return page && page->refused == item;
}

// One refused item is remembered per page; a new one replaces it.
void ViewPaintCache::refuseLive(const QGraphicsScene *scene, QGraphicsObject *item)
{
    if (Page *page = find(scene))
        page->refused = item;
}

void ViewPaintCache::sceneChanged(const QGraphicsScene *scene, const QList<QRectF> &rects)
{
    Page *page = find(scene);
    if (!page)
        return;
    const QRect all(QPoint(), page->look.size);
    const QRectF whole = scene->sceneRect();
    // Fixed before the loop, so all rectangles of this signal are judged against the same reach.
    const bool following = page->live && !page->liveBroken;
    if (following && page->live->scene() != scene)
        page->liveBroken = true;
    // Only the followed stroke may change while it is followed live: the
    // picture below it holds the rest of the page as it was. A change beyond
    // its reach is noted; the next paint ends following there.
    const QRectF reach = following
        ? page->live->sceneBoundingRect().adjusted(-page->reach, -page->reach, page->reach, page->reach)
        : QRectF();
    for (const QRectF &r : rects) {
        // An update of the whole page comes as the scene rectangle; items may
        // reach beyond it.
        if (r.contains(whole)) {
            // With everything stale, the remaining rectangles cannot add anything.
            page->stale = all;
            page->liveBroken = true;
            return;
        }
        // Cut to the view in floating point: a far item's rectangle does not
        // fit in int.
        const QRectF mapped =
            page->look.transform.mapRect(r).adjusted(-Margin, -Margin, Margin, Margin) & QRectF(all);
        if (mapped.width() > 0 && mapped.height() > 0) { // false for NaN too
            // Rounded outwards so that partly covered pixels are repainted too, then cut to the
            // view again.
            const QRect pixels = mapped.toAlignedRect() & all;
            page->stale += pixels;
            // Compared in scene units, before the margin is added, so the margin alone does not
            // make a change count as outside.
            if (following && !reach.contains(r))
                page->outside += pixels;
        }
    }
}
