// The Page menu and the page actions of the sidebar's bar, the Insert menu
// and its actions, and the tools' popup menu.
#include "vlmenu.h"

#include "menus/menuwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <memory>

// Makes the page, insert and drawing tool actions and arranges them in menus. Most are stored on
// the window, so one action can appear in several menus and its enabled or checked state is the
// same in each. This sets the order: createPageActions() must run before createPageMenu(), and
// createInsertActions() before createInsertMenu() and createShapesMenu(), which add those actions
// without making them. A choice reaches the window through connectCommand(); the page commands
// that are also tied to recordAction() have a second connection for it.
void VLMenu::createPageActions()
{
    MenuWindow *w = m_vellumo;
    w->m_galleryAction =
        new QAction(QIcon(QStringLiteral(":/images/gallery_active.png")), tr("Gallery"), w->menuMainWindow());
    // Checkable, so the action can show whether the gallery is open.
    w->m_galleryAction->setCheckable(true);
    w->m_galleryAction->setIconText(tr("Gallery"));
    w->m_galleryAction->setStatusTip(tr("Open Gallery viewer"));
    w->connectCommand(w->m_galleryAction, &MenuWindow::showGallery);

    w->m_fullScreenPageAction =
        createAction(QStringLiteral(":/images/fullscreen_active.png"), tr("Full Screen"),
                     tr("Full Screen View"), QKeySequence(), true, 17);
    w->m_fullScreenPageAction->setIconText(tr("Full Screen"));
    w->connectCommand(w->m_fullScreenPageAction, &MenuWindow::setFullScreenView);

    w->m_duplicatePageAction =
        createAction(QStringLiteral(":/images/pageduplicate.png"), tr("Duplicate Page"), tr("Duplicate Page"),
                     QKeySequence(), true, 11);
    // Duplicate, Clear and Delete start disabled, and nothing in these builders turns them on; New
    // Page and Delete All are left enabled.
    w->m_duplicatePageAction->setEnabled(false);
    w->connectCommand(w->m_duplicatePageAction, &MenuWindow::pageDuplicate);

    // Has no shortcut on purpose: createPageMenu() makes a second New Page action that carries the
    // key. Qt treats one key on two enabled actions as ambiguous and triggers neither.
    w->m_newPageAction = createAction(QStringLiteral(":/images/pagenew.png"), tr("New Page"), tr("New Page"),
                                      QKeySequence(), true, 9);
    w->m_newPageAction->setIconText(tr("New"));
    w->connectCommand(w->m_newPageAction, &MenuWindow::addPageAfter);

    w->m_clearPageAction = createAction(QStringLiteral(":/images/pageclear.png"), tr("Clear Page"),
                                        tr("Clear Page"), QKeySequence(), true, 10);
    w->m_clearPageAction->setEnabled(false);
    w->connectCommand(w->m_clearPageAction, &MenuWindow::pageClear);

    w->m_deletePageAction = createAction(QStringLiteral(":/images/pagedelete.png"), tr("Delete Page"),
                                         tr("Delete Page"), QKeySequence(), true, 12);
    w->m_deletePageAction->setEnabled(false);
    w->connectCommand(w->m_deletePageAction, &MenuWindow::pageDelete);

    w->m_deleteAllAction = createAction(QStringLiteral(":/images/deleteall.png"), tr("Delete All"),
                                        tr("Delete All Pages"), QKeySequence(), true, 13);
    w->connectCommand(w->m_deleteAllAction, &MenuWindow::pageDeleteAll);
    w->connectCommand(w->m_deleteAllAction, &MenuWindow::recordAction);

    // A popup separate from the Page menu on the bar, with the shared page actions but without
    // Delete All.
    w->m_pageMenu = new QMenu(tr("Page"), w->menuMainWindow());
    w->m_pageMenu->addAction(w->m_newPageAction);
    w->m_pageMenu->addAction(w->m_duplicatePageAction);
    w->m_pageMenu->addAction(w->m_clearPageAction);
    w->m_pageMenu->addAction(w->m_deletePageAction);
}

// Adds the Page menu to the bar. It takes the duplicate, clear and delete actions from
// createPageActions(), so disabling one of them greys it here and in the popup alike.
void VLMenu::createPageMenu()
{
    MenuWindow *w = m_vellumo;
    QMenu *page = w->menuMainWindow()->menuBar()->addMenu(tr("Page"));
    w->m_pageMainMenu = page;

    // The menu's own New Page action, with the shortcut and a connection to recordAction() that
    // the popup's action does not have. Both run addPageAfter().
    QAction *newPage = createAction(QStringLiteral(":/images/pagenew.png"), tr("New Page"), tr("New Page"),
                                    QKeySequence(Qt::SHIFT + Qt::Key_N), true, 9);
    w->connectCommand(newPage, &MenuWindow::addPageAfter);
    w->connectCommand(newPage, &MenuWindow::recordAction);
    page->addAction(newPage);
    page->addAction(w->m_duplicatePageAction);
    page->addAction(w->m_clearPageAction);
    page->addAction(w->m_deletePageAction);
    page->addAction(w->m_deleteAllAction);
    page->addSeparator();

    w->m_previousPageAction = createAction(QStringLiteral(":/images/prevArrowSmall.png"), tr("Previous Page"),
                                           tr("Go to previous page"), QKeySequence(), true, 15);
    // setShortcuts() replaces the whole list of keys, so the two are given together; either one
    // goes back a page.
    w->m_previousPageAction->setShortcuts({QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Left)});
    w->m_previousPageAction->setShortcutContext(Qt::ApplicationShortcut);
    // Off until updateEditMenuPageItems() finds a page before the current one. Next Page below
    // starts the same way and waits for a page after it.
    w->m_previousPageAction->setEnabled(false);
    w->connectCommand(w->m_previousPageAction, &MenuWindow::pagePrevious);
    w->connectCommand(w->m_previousPageAction, &MenuWindow::recordAction);
    page->addAction(w->m_previousPageAction);

    w->m_nextPageAction = createAction(QStringLiteral(":/images/nextArrowSmall.png"), tr("Next Page"),
                                       tr("Go to next page"), QKeySequence(), true, 14);
    w->m_nextPageAction->setShortcuts({QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right)});
    w->m_nextPageAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_nextPageAction->setEnabled(false);
    w->connectCommand(w->m_nextPageAction, &MenuWindow::pageNext);
    w->connectCommand(w->m_nextPageAction, &MenuWindow::recordAction);
    page->addAction(w->m_nextPageAction);

    w->m_gotoPageAction =
        createAction(QString(), tr("Go to Page..."), tr("Go to a page"), QKeySequence(Qt::Key_G), true, 16);
    w->connectCommand(w->m_gotoPageAction, &MenuWindow::pageGoto);
    w->connectCommand(w->m_gotoPageAction, &MenuWindow::recordAction);
    page->addAction(w->m_gotoPageAction);

    // Set to null first, so that the pointer has a defined value when the Background entry is
    // switched off and no action is made.
    w->m_backgroundSettingsAction = nullptr;
    if (isMenuEnabled(QStringLiteral("Background"))) {
        page->addSeparator();
        w->m_backgroundSettingsAction = new QAction(tr("Background Settings..."), w->menuMainWindow());
        w->m_backgroundSettingsAction->setStatusTip(tr("Set background image and/or its view options"));
        w->connectCommand(w->m_backgroundSettingsAction, &MenuWindow::pageBackgroundSet);
        page->addAction(w->m_backgroundSettingsAction);
    }
    // Runs each time the menu is about to open, which lets the window bring the entries up to
    // date. The main window is the context object, so the connection ends with it.
    connect(page, &QMenu::aboutToShow, w->menuMainWindow(), [w] { w->pageMenuAboutToShow(); });
}

// --- insert actions and tools ------------------------------------------------

void VLMenu::createInsertActions()
{
    MenuWindow *w = m_vellumo;
    // One row holds all that differs between the actions; the loop below does what they share.
    struct Entry
    {
        // The address of the window's field, through which the loop stores the finished action.
        QAction **member;
        const char *icon;
        const char *text;
        const char *iconText;
        const char *tip;
        // The window's method that the action runs.
        void (MenuWindow::*slot)();
    };
    // QT_TR_NOOP only marks the texts for the translation tools. They are translated in the loop
    // by tr(), which must get the same text to find its entry.
    const Entry entries[] = {
        {&w->m_addTextAction, ":/images/text_active.png", QT_TR_NOOP("Text..."), QT_TR_NOOP("Text"),
         QT_TR_NOOP("Add text to the current page"), &MenuWindow::pageAddText},
        {&w->m_addImageAction, ":/images/image_active.png", QT_TR_NOOP("Image..."), QT_TR_NOOP("Image"),
         QT_TR_NOOP("Add image from a file to the current page"), &MenuWindow::pageAddImage},
        {&w->m_addFlashAction, ":/images/flash_active.png", QT_TR_NOOP("Flash File..."), QT_TR_NOOP("Flash"),
         QT_TR_NOOP("Add a flash file to the current page"), &MenuWindow::pageAddFlashFile},
        {&w->m_addSnapshotAction, ":/images/snapshot_active.png", QT_TR_NOOP("Snapshot..."),
         QT_TR_NOOP("Snapshot"), QT_TR_NOOP("Add a snapshot to the current page"),
         &MenuWindow::pageAddSnapshot},
    };
    for (const Entry &e : entries) {
        auto *action = new QAction(QIcon(QLatin1String(e.icon)), tr(e.text), w->menuMainWindow());
        // The shorter text is for tool buttons. Without it Qt would derive one from the menu text.
        action->setIconText(tr(e.iconText));
        action->setStatusTip(tr(e.tip));
        w->connectCommand(action, e.slot);
        *e.member = action;
    }
    // Text is also a drawing tool that stays selected, so it needs a checked state;
    // createShapesMenu() puts it in the tools' group. The other insert actions are plain commands.
    w->m_addTextAction->setCheckable(true);
}

// Adds only the entries that are switched on. An action left out here still exists and stays
// usable elsewhere, as Text does in the tools' popup.
void VLMenu::createInsertMenu()
{
    MenuWindow *w = m_vellumo;
    QMenu *insert = w->menuMainWindow()->menuBar()->addMenu(tr("Insert"));
    if (isMenuEnabled(QStringLiteral("AddText")))
        insert->addAction(w->m_addTextAction);
    if (isMenuEnabled(QStringLiteral("AddImage")))
        insert->addAction(w->m_addImageAction);
    if (isMenuEnabled(QStringLiteral("AddSnapshot")))
        insert->addAction(w->m_addSnapshotAction);
    if (isMenuEnabled(QStringLiteral("AddFlash")))
        insert->addAction(w->m_addFlashAction);
}

// Builds the tools' popup, in which one tool at a time is checked. The text tool comes from
// createInsertActions() and must exist already.
void VLMenu::createShapesMenu()
{
    MenuWindow *w = m_vellumo;
    // Exclusive by default: checking one tool unchecks the one before.
    auto *group = new QActionGroup(w->menuMainWindow());
    // Without a parent widget; this object holds it.
    m_ownShapesMenu = std::make_unique<QMenu>();
    // The window gets a plain pointer and does not own the menu, so it must not delete it or use
    // it after this object is gone. Building the popup again would destroy the earlier menu.
    w->m_shapesMenu = m_ownShapesMenu.get();
    struct Entry
    {
        const char *text;
        const char *icon;
        // Null for tools the window keeps no pointer to; those are reached through the menu and
        // the group.
        QAction **member;
    };
    // The texts are identifiers: shapeUpdate() tells the tools apart by them.
    const Entry entries[] = {
        {"Pen", ":/images/pencil.png", &w->m_penAction},
        {"Highlighter", ":/images/highlighter.png", &w->m_highlighterAction},
        {"Pointer", ":/images/pointer.png", &w->m_pointerAction},
        {"Line", ":/images/line.png", &w->m_lineAction},
        {"ArrowBoth", ":/images/arrowboth.png", nullptr},
        {"ArrowTo", ":/images/arrowto.png", nullptr},
        {"Square", ":/images/square.png", nullptr},
        {"Shaded Square", ":/images/squareshaded.png", nullptr},
        {"Filled Square", ":/images/squarefilled.png", nullptr},
        {"Ellipse", ":/images/ellipse.png", nullptr},
        {"Filled Ellipse", ":/images/ellipsefilled.png", nullptr},
        {"Eraser", ":/images/eraser.png", nullptr},
    };
    // Rows are added in table order, so moving one changes its place in the popup. Each tool runs
    // the same slot, shapeUpdate().
    for (const Entry &e : entries) {
        auto *action = new QAction(QIcon(QLatin1String(e.icon)), QLatin1String(e.text), w->menuMainWindow());
        action->setCheckable(true);
        w->m_shapesMenu->addAction(action);
        group->addAction(action);
        w->connectCommand(action, &MenuWindow::shapeUpdate);
        if (e.member)
            *e.member = action;
        // Puts Text right after Line, giving Pen, Highlighter, Pointer, Line, Text, ArrowBoth and
        // so on. The test compares field addresses, so it still holds if the label changes, and
        // rows with a null field never match.
        if (e.member == &w->m_lineAction) {
            w->m_shapesMenu->addAction(w->m_addTextAction);
            // Joins the group so that choosing Text unchecks the drawing tool, and the other way
            // round. It keeps the connection it was given when made and is not tied to
            // shapeUpdate().
            group->addAction(w->m_addTextAction);
        }
    }
    // Gives the group its first checked tool. setChecked() emits toggled() but not triggered(),
    // which is kept for a user's choice or an explicit trigger.
    w->m_penAction->setChecked(true);
    // Stays out of the group and is not checkable, so importing an image leaves the current tool
    // selected. It runs the same window method as Image in the Insert menu, yet is a separate
    // action with its own text and icon.
    m_importImageAction = new QAction(QIcon(QStringLiteral(":/images/insert_image.png")), tr("Import Image"),
                                      w->menuMainWindow());
    w->m_shapesMenu->addAction(m_importImageAction);
    w->connectCommand(m_importImageAction, &MenuWindow::pageAddImage);
}
