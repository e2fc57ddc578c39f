#include "ccoversheet.h"

#include "scene/vlview.h"

CCoverSheet::CCoverSheet(QObject *parent) : QObject(parent) {}

CCoverSheet::~CCoverSheet() = default;

// The sheet's own geometry, grippers and painting come with the side panels;
// until then it never takes an event.
bool CCoverSheet::onMouseDown(QPoint)
{
    return false;
}

bool CCoverSheet::onMouseMove(QPoint)
{
    return false;
}

bool CCoverSheet::onMouseUp(QPoint)
{
    return false;
}

bool CCoverSheet::processSetCursor(QPoint)
{
    return false;
}

void CCoverSheet::onPageDraw(QPainter *, QSize) {}

void CCoverSheet::setAllCovered()
{
    // The sheet has no geometry of its own yet, so the whole page is what it
    // covers; only the repaint remains.
    if (m_on && m_view && m_view->viewport())
        m_view->viewport()->update();
}
