/*
 * Weak pointers to strokes collect here while the page's autogroup option is on. Each new stroke
 * is measured against the last one collected, and a gap too wide or a pause too long closes the
 * run through groupCollected(). onStrokeStart() therefore has to run before addStroke() gets the
 * same stroke, or the stroke would be compared with itself.
 */
#include "strokeautogrouper.h"

#include "items/selectiongroup.h"
#include "items/shapepenitem.h"
#include "scene/pagescene.h"

#include <clock.h>

#include <algorithm>
#include <cmath>

StrokeAutoGrouper::StrokeAutoGrouper(PageScene *page) : m_page(page) {}

void StrokeAutoGrouper::addStroke(ShapePenItem *stroke)
{
    if (stroke && m_page && m_page->isAutogroupOptionChosen())
        m_strokes.append(stroke);
}

QList<ShapePenItem *> StrokeAutoGrouper::collected() const
{
    QList<ShapePenItem *> strokes;
    for (ShapePenItem *stroke : m_strokes) {
        if (stroke)
            strokes.append(stroke);
    }
    return strokes;
}

void StrokeAutoGrouper::dropFreed()
{
    m_strokes.erase(std::remove_if(m_strokes.begin(), m_strokes.end(),
                                   [](const QPointer<ShapePenItem> &stroke) { return stroke.isNull(); }),
                    m_strokes.end());
}

void StrokeAutoGrouper::onStrokeStart(ShapePenItem *stroke)
{
    // Must come first: last() is dereferenced below and would be null if that stroke had been
    // freed.
    dropFreed();
    if (m_strokes.isEmpty())
        return;
    if (!m_page || !m_page->isAutogroupOptionChosen()) {
        m_strokes.clear();
        return;
    }
    ShapePenItem *last = m_strokes.last();
    const int timeout = m_page->getSmartStrokeGroupTimeout();
    const QRectF r = last->boundingRect();
    const int screenWidth = m_page->getBoardWidth();
    const double distance = m_page->getSmartStrokeGroupDistance();
    const qint64 now = Clock::instance().currentMSecsSinceEpoch();

    if (stroke && !stroke->m_points.isEmpty()) {
        const QPointF p = stroke->m_points.first();
        // Distance outside the span, in whole units, 0 inside it: for a span from 0 to 100, 105.7
        // gives 5.
        auto gap = [](double value, double low, double extent) {
            if (value > low + extent)
                return std::abs(std::trunc(value - (low + extent)));
            if (value < low)
                return std::abs(std::trunc(low - value));
            return 0.0;
        };
        const double dx = gap(p.x(), r.x(), r.width());
        const double dy = gap(p.y(), r.y(), r.height());
        // The allowed gap scales with the board width: distance 20 on a width of 1920 gives
        // trunc(38.4) = 38. The horizontal and vertical gaps are added, so 20 across and 19 down
        // is already too far.
        const double v = std::trunc(distance * screenWidth / 1000);
        const bool far = v < dx + dy || !last->IsPointInObject(p, v);
        if (far) {
            groupCollected();
            return;
        }
    }
    const qint64 since = now - last->m_time.toMSecsSinceEpoch();
    // A pause of exactly the timeout still continues the run.
    if (since > timeout)
        groupCollected();
}

void StrokeAutoGrouper::flushStrokes(bool force)
{
    if (m_strokes.isEmpty())
        return;
    if (force)
        groupCollected();
    else
        onStrokeStart(nullptr);
}

void StrokeAutoGrouper::groupCollected()
{
    if (m_strokes.isEmpty() || !m_page || !m_page->isAutogroupOptionChosen())
        return;
    // A stroke undone or erased since it was written is off the page (or
    // freed); grouping it would bring it back hidden inside the group.
    m_strokes.erase(std::remove_if(m_strokes.begin(), m_strokes.end(),
                                   [this](const QPointer<ShapePenItem> &stroke) {
                                       return stroke.isNull() || stroke->scene() != m_page;
                                   }),
                    m_strokes.end());
    // A single stroke makes no group, but it is still forgotten so that the next run starts empty.
    if (m_strokes.size() <= 1) {
        m_strokes.clear();
        return;
    }
    auto *group = static_cast<SelectionGroup *>(m_page->createGroupItem());
    group->setSelected(false);
    QList<QGraphicsItem *> items;
    for (ShapePenItem *stroke : qAsConst(m_strokes))
        items.append(stroke);
    group->setItems(items);
    group->addItems();
    // The group takes the z of the stroke written last.
    group->setZValue(m_strokes.last()->zValue());
    m_strokes.clear();
}
