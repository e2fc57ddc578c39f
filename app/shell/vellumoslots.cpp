// Window slots that the menus and the tool bar trigger. Most are least forms
// until their own commands arrive; the menus are wired to them by name.
#include "vellumo.h"

#include "base/helpers.h"
#include "menus/cwhmenuinterface.h"
#include "menus/orvixmonitor.h"
#include "menus/vlmenu.h"
#include "panels/systray.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"

#include <QAction>
#include <QActionGroup>
#include <QUndoGroup>

#include <utility>

// Once m_wheelMenu exists, a call only passes the flag on, so the connections below are not made a
// second time and one click does not reach the wheel twice.
void Vellumo::ToggleWheelVisibility(bool visible)
{
    if (m_wheelMenu) {
        m_wheelMenu->ToggleVisibility(visible);
        return;
    }
    initWheel();
    if (m_sysTray) {
        connect(m_sysTray->toolPaletteAction(), &QAction::toggled, m_wheelMenu.get(),
                &CWhMenuInterface::Show);
        connect(m_sysTray->calibrateAction(), &QAction::triggered, m_wheelMenu.get(),
                &CWhMenuInterface::calibrate);
        connect(m_orvixMonitor.get(), &vellumo::OrvixMonitor::receiverConnected,
                m_sysTray->toolPaletteAction(), &QAction::setEnabled);
    }
    // Pages made before the wheel have to be connected now.
    for (PageScene *page : getPageScenes())
        connectPageToWheelMenuSlots(page);
}

void Vellumo::wheelMenuExit()
{
    if (!m_wheelMenu)
        return;
    m_orvixMonitor.reset();
    if (m_toolPaletteAction)
        m_toolPaletteAction->setChecked(false);
    // If the tray's action was checked, this emits toggled, which reaches the wheel's Show()
    // through the connection made in ToggleWheelVisibility().
    if (m_sysTray && m_sysTray->toolPaletteAction())
        m_sysTray->toolPaletteAction()->setChecked(false);
}

void Vellumo::undoActionCB()
{
    // The undo work itself is done by the menus object; before it exists the command does nothing.
    if (m_menus)
        m_menus->undoActionCB();
}

void Vellumo::redoActionCB()
{
    if (m_menus)
        m_menus->redoActionCB();
}

void Vellumo::initPageSidebar()
{
    initPGThumbnail();
    addPageAfterImpl(QString());
}
