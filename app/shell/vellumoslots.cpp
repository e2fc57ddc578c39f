// Window slots that the menus and the tool bar trigger. Most are least forms
// until their own commands arrive; the menus are wired to them by name.
#include "vellumo.h"

#include "base/helpers.h"
#include "menus/vlmenu.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"

#include <QAction>
#include <QActionGroup>
#include <QUndoGroup>

#include <utility>

void Vellumo::ToggleWheelVisibility(bool) {}

void Vellumo::undoActionCB()
{
    if (m_menus)
        m_menus->undoActionCB();
}

void Vellumo::redoActionCB()
{
    if (m_menus)
        m_menus->redoActionCB();
}
