#pragma once
#include <QMap>
#include <QObject>

class QAction;
class QString;
class SelectionGroup;
class Vellumo;

// The table of the main window's actions by action code.
class ActionManager : public QObject
{
    Q_OBJECT
public:
    explicit ActionManager(Vellumo *window);
    ~ActionManager() override;

    // Registers the action under the code; the first registration of a code
    // also adds the action to the main window so that its shortcut works
    // window-wide.
    void addAction(int code, QAction *action);
    QAction *action(int code) const { return m_actions.value(code); }

    // Moves every page item of the source group into the target group and
    // appends their ids to ids; the emptied source stays where it is.
    static void regroupItems(SelectionGroup *source, SelectionGroup *target, QString &ids);

public slots:
    // Sets the enabled state of the item actions from the current page and
    // its selection, then refreshes Undo and Redo.
    void itemMenuAboutToShow();
    void itemMenuAboutToHide();
    // Sets the enabled state of the page actions from the current page, its
    // place and the page count, then refreshes Undo and Redo.
    void pageMenuAboutToShow();

private:
    Vellumo *m_window;
    QMap<int, QAction *> m_actions;
};
