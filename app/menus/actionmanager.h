#pragma once
#include <QMap>
#include <QObject>
#include <QString>

class QAction;
class QGraphicsItem;
class SelectionGroup;
class MenuWindow;

// The table of the user actions: each has a fixed code and name (the
// vocabulary of recorded action files) and the QAction the menus registered
// for it. It also decides which page and item actions are enabled.
class ActionManager : public QObject
{
    Q_OBJECT
public:
    explicit ActionManager(MenuWindow *window);
    ~ActionManager() override;

    // Fills the name table from the fixed code-name pairs; calling it again
    // changes nothing.
    void LoadActions();

    // Registers the action under the code, replacing an earlier one; only the
    // first registration of a code adds the action to the main window, so
    // that its shortcut works window-wide.
    void addAction(int code, QAction *action);
    // The action registered under the code, or null.
    QAction *getAction(int code) const { return m_actions.value(code, nullptr); }
    QAction *action(int code) const { return getAction(code); }
    // The code whose name equals the text exactly; 0 for none.
    int getActionCode(const QString &name) const;
    // The name of the code; "" outside the table.
    QString getActionName(int code) const;

    // True when the current page's selection holds more than one independent
    // object (a group counts once, its members not at all).
    bool isMultiSelectedItems() const;
    // Whether "ToFront" (front) or "SendBack" (not front) may act: some
    // unselected page item lies strictly above (below) a selected one and
    // the page holds more than one independent object.
    bool enableOrderAction(bool front) const;

    // Moves every page item of the source group into the target group and
    // appends their ids to ids; the emptied source stays where it is.
    static void regroupItems(SelectionGroup *source, SelectionGroup *target, QString &ids);

    // 1 for a stroke, shape, image, text box or web item outside a group and
    // for a group; 0 for a grouped member and for every other kind.
    static int independentCount(const QGraphicsItem *item);

public slots:
    void itemMenuAboutToHide();
    // Sets the enabled state of the item actions from the current page and
    // its selection, then refreshes Undo and Redo.
    void itemMenuAboutToShow();
    // Sets the enabled state of the page actions from the current page, its
    // place and the page count, then refreshes Undo and Redo.
    void pageMenuAboutToShow();

private:
    void enable(int code, bool on) const;

    MenuWindow *m_window;
    QMap<int, QString> m_names;
    QMap<int, QAction *> m_actions;
};
