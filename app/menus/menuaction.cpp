/*
 * Sets up a window action in one pass; without an action table the code still stays in its data.
 */
#include "menuaction.h"

#include "menus/actionmanager.h"
#include "menus/menuwindow.h"

#include <QAction>

QAction *createMenuAction(MenuWindow *window, const QString &text, const QString &statusTip,
                          const QKeySequence &key, int code)
{
    auto *action = new QAction(text, window->menuMainWindow());
    if (code != 0) {
        action->setData(code);
        if (ActionManager *table = window->menuActionManager())
            table->addAction(code, action);
    }
    action->setStatusTip(statusTip);
    if (!key.isEmpty()) {
        // Only the first chord counts: N, then P gives just Ctrl+N.
        action->setShortcut(QKeySequence(key[0] | Qt::CTRL));
        // Lets the key work while another of the program's windows is active.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    return action;
}
