#pragma once
// The factory both the menus and the item commands make their window actions
// with.
#include <QKeySequence>
#include <QString>

class MenuWindow;
class QAction;

// A window action, child of the window: text, status tip, a key that gets
// Ctrl added (empty for none) and an action code (0: not in the action
// table, not recorded), under which it joins the window's action table.
QAction *createMenuAction(MenuWindow *window, const QString &text, const QString &statusTip,
                          const QKeySequence &key, int code);
