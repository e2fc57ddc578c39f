#pragma once
// What the action recorder and the action player need of the main window.
// The main window implements it; the storage layer sits below the window and
// reaches it only through this interface.

#include <QList>
#include <QSize>
#include <QString>

class PageScene;
class QAction;
class QGraphicsItem;

class ActionWindow
{
public:
    virtual ~ActionWindow() = default;

    // The current page and its 1-based number.
    virtual PageScene *actionCurrentPage() const = 0;
    virtual int actionCurrentPageNumber() const = 0;
    // The items the window holds from the last Copy or Cut.
    virtual QList<QGraphicsItem *> actionCopiedItems() const = 0;
    // The size in pixels of the main page view.
    virtual QSize actionViewSize() const = 0;
    // The action registered for the code in the action table, or null.
    virtual QAction *actionForCode(int code) const = 0;
    // Brings the enabled state of the page and item actions up to date, as
    // opening their menus does; a replay triggers them without a menu.
    virtual void actionRefreshEnabled() = 0;

    // The window's own file commands.
    virtual bool actionOpenFile(const QString &path) = 0;
    virtual bool actionSaveFile(const QString &path) = 0;
    // The save question of the window's Open: true when the caller must stop
    // (the user cancelled or the save failed).
    virtual bool actionAskToSave() = 0;
    // The path of the open document, empty when it has none.
    virtual QString actionDocumentPath() const = 0;

    // Page commands: make page n current (view and sidebar), delete the
    // current page, delete every page.
    virtual void actionGoToPage(int n) = 0;
    // How many pages the document holds.
    virtual int actionPageCount() const = 0;
    virtual void actionDeleteCurrentPage() = 0;
    virtual void actionDeleteAllPages() = 0;
};
