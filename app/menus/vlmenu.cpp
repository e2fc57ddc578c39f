#include "vlmenu.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "items/shapetextitem.h"
#include "menus/actionmanager.h"
#include "menus/cwhmenuinterface.h"
#include "menus/vloptions.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"
#include "shell/vlobjectactions.h"
#include "meeting/statemanager.h"

#include <modalquestions.h>

#include <QAction>
#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>
#include <QActionGroup>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSettings>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QUndoGroup>
#include <QUndoStack>

namespace {

const QString kRecentFileList = QStringLiteral("RecentFileList");
constexpr int kMaxRecentFiles = 5;

const char *const kZoomButtonStyle =
    "QMenu {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #6E777F, stop:1 #3C464F);}"
    "QToolButton::menu-indicator{width: 0px;}QToolButton::menu-indicator{height: 0px;}"
    "QToolButton::menu-indicator{background-color: transparent;}";
const char *const kZoomSubmenuStyle =
    "QMenu {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #6E777F, stop:1 #3C464F);color: white;}";

} // namespace

VLMenu::VLMenu(Vellumo *window) : QObject(window), m_vellumo(window)
{
    window->m_aboutAction =
        new QAction(tr("About") + QLatin1Char(' ') + applicationTitle() + tr("..."), window);
    connect(window->m_aboutAction, &QAction::triggered, window, &Vellumo::about);

    // The object edit actions register their codes with the action table
    // and fill the item context menu.
    m_objectActions = new VLObjectActions(window);
    window->m_objectActions = m_objectActions;

    createInsertActions();
    createPageActions();
    createZoomActions();
    createMenus();
    createToolbars();

    setupToolbars();
    window->initPGThumbnail();
    window->addPageAfterImpl(QString());

    updateEditMenu();
    createCursors();
}

VLMenu::~VLMenu()
{
    delete m_vellumo->m_shapesMenu;
    m_vellumo->m_shapesMenu = nullptr;
    // Undo and Redo are this object's children and go with it.
    m_vellumo->m_undoAction = nullptr;
    m_vellumo->m_redoAction = nullptr;
}

QAction *VLMenu::createAction(const QString &icon, const QString &text, const QString &statusTip,
                              const QKeySequence &key, bool, int code)
{
    auto *action = new QAction(text, m_vellumo);
    action->setIcon(icon.isEmpty() ? QIcon() : QIcon(icon));
    if (code != 0) {
        action->setData(code);
        if (m_vellumo->m_actionManager)
            m_vellumo->m_actionManager->addAction(code, action);
    }
    action->setStatusTip(statusTip);
    if (!key.isEmpty()) {
        action->setShortcut(QKeySequence(key[0] | Qt::CTRL));
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    return action;
}

bool VLMenu::isMenuEnabled(const QString &name)
{
    return isMenuItemEnabled(name);
}

// --- menu bar -------------------------------------------------------------------

void VLMenu::createMenus()
{
    Vellumo *w = m_vellumo;
    QMenu *file = w->menuBar()->addMenu(tr("&File"));
    w->m_fileMenu = file;

    w->m_newAction = createAction(QStringLiteral(":/images/filenew.png"), tr("&New"), tr("New File"),
                                  QKeySequence(Qt::Key_N), true, 1);
    connect(w->m_newAction, &QAction::triggered, w, &Vellumo::fileNew);
    connect(w->m_newAction, &QAction::triggered, w, &Vellumo::recordAction);
    w->m_openAction = createAction(QStringLiteral(":/images/fileopen.png"), tr("&Open"), QString(),
                                   QKeySequence(Qt::Key_O), true, 2);
    connect(w->m_openAction, &QAction::triggered, w, &Vellumo::openFile);
    connect(w->m_openAction, &QAction::triggered, w, &Vellumo::recordAction);
    w->m_saveAction = createAction(QStringLiteral(":/images/filesave.png"), tr("&Save"), QString(),
                                   QKeySequence(Qt::Key_S), true, 3);
    connect(w->m_saveAction, &QAction::triggered, w, &Vellumo::saveFile);
    connect(w->m_saveAction, &QAction::triggered, w, &Vellumo::recordAction);
    w->m_saveAsAction = createAction(QStringLiteral(":/images/filesaveas.png"), tr("Save &As..."), QString(),
                                     QKeySequence(Qt::SHIFT + Qt::Key_S), true, 4);
    connect(w->m_saveAsAction, &QAction::triggered, w, &Vellumo::saveAs);
    connect(w->m_saveAsAction, &QAction::triggered, w, &Vellumo::recordAction);
    w->m_playbackAction = createAction(QString(), tr("Run Macro File"), QString(), QKeySequence(), true, 0);
    connect(w->m_playbackAction, &QAction::triggered, w, &Vellumo::playbackAction);
    w->m_printAction = createAction(QString(), tr("&Print"), QString(), QKeySequence(Qt::Key_P), true, 5);
    connect(w->m_printAction, &QAction::triggered, this, &VLMenu::printPages);
    w->m_exitAction =
        createAction(QStringLiteral(":/images/fileexit.png"), tr("Exit") + QLatin1Char(' ') + editionName(),
                     QString(), QKeySequence(), true, 7);
    // Exit's key is Alt+Q itself, not Ctrl plus a key.
    w->m_exitAction->setShortcut(QKeySequence(Qt::ALT + Qt::Key_Q));
    w->m_exitAction->setShortcutContext(Qt::ApplicationShortcut);
    // The window records Exit itself once the close goes ahead, so a
    // cancelled exit is not recorded and an accepted one only once.
    connect(w->m_exitAction, &QAction::triggered, w, &Vellumo::close);
    m_startSharingAction = createAction(QString(), tr("Start Sharing"), QString(), QKeySequence(), true, 0);
    m_startSharingAction->setParent(this);
    connect(m_startSharingAction, &QAction::triggered, this, &VLMenu::shareDocument);
    m_stopSharingAction = createAction(QString(), tr("Stop Sharing"), QString(), QKeySequence(), true, 0);
    m_stopSharingAction->setParent(this);
    m_stopSharingAction->setEnabled(false);
    connect(m_stopSharingAction, &QAction::triggered, this, &VLMenu::stopSharing);
    m_sendInviteAction = createAction(QString(), tr("Send Invite"), QString(), QKeySequence(), true, 0);
    m_sendInviteAction->setParent(this);
    m_sendInviteAction->setEnabled(false);
    connect(m_sendInviteAction, &QAction::triggered, this, &VLMenu::sendInvite);

    file->addAction(w->m_newAction);
    file->addAction(w->m_openAction);
    file->addSeparator();
    file->addAction(w->m_saveAction);
    file->addAction(w->m_saveAsAction);
    file->addSeparator();
    file->addAction(m_startSharingAction);
    file->addAction(m_stopSharingAction);
    file->addAction(m_sendInviteAction);
    file->addSeparator();
    // Running recorded macros is a developer's tool.
    if (qEnvironmentVariableIsSet("ORVIX_RECORD"))
        file->addAction(w->m_playbackAction);
    file->addAction(w->m_printAction);
    createMRUActions();
    file->addSeparator();
    file->addAction(w->m_exitAction);
    updateMRUActions();

    createEditMenu();
    createInsertMenu();
    createViewMenu();
    createPageMenu();
    createShapesMenu();

    w->m_helpMenu = w->menuBar()->addMenu(tr("&Help"));
    auto *contents = new QAction(tr("Contents"), this);
    contents->setShortcuts(QKeySequence::HelpContents);
    contents->setShortcutContext(Qt::ApplicationShortcut);
    connect(contents, &QAction::triggered, this, &VLMenu::launchHelp);
    w->m_helpMenu->addAction(contents);
    w->m_helpMenu->addAction(w->m_aboutAction);
    auto *updates = new QAction(tr("Software Updates"), this);
    connect(updates, &QAction::triggered, this, &VLMenu::retrieveUpdateUrl);
    w->m_helpMenu->addAction(updates);
}

void VLMenu::createInsertMenu()
{
    Vellumo *w = m_vellumo;
    QMenu *insert = w->menuBar()->addMenu(tr("Insert"));
    if (isMenuEnabled(QStringLiteral("AddText")))
        insert->addAction(w->m_addTextAction);
    if (isMenuEnabled(QStringLiteral("AddImage")))
        insert->addAction(w->m_addImageAction);
    if (isMenuEnabled(QStringLiteral("AddSnapshot")))
        insert->addAction(w->m_addSnapshotAction);
    if (isMenuEnabled(QStringLiteral("AddFlash")))
        insert->addAction(w->m_addFlashAction);
}

void VLMenu::createViewMenu()
{
    Vellumo *w = m_vellumo;
    QMenu *view = w->menuBar()->addMenu(tr("View"));
    w->m_viewMenu = view;

    w->m_fullScreenAction =
        createAction(QStringLiteral(":/images/fullscreen.png"), tr("Full Screen"), tr("Full Screen View"),
                     QKeySequence(Qt::SHIFT + Qt::Key_F), true, 0);
    connect(w->m_fullScreenAction, &QAction::triggered, w, &Vellumo::setFullScreenView);
    connect(w->m_fullScreenAction, &QAction::triggered, w, &Vellumo::recordAction);
    view->addAction(w->m_fullScreenAction);
    view->addSeparator();

    if (isMenuEnabled(QStringLiteral("Gallery"))) {
        w->m_galleryViewAction = new QAction(tr("Gallery"), w);
        w->m_galleryViewAction->setCheckable(true);
        w->m_galleryViewAction->setStatusTip(tr("Open Gallery viewer"));
        connect(w->m_galleryViewAction, &QAction::triggered, w, &Vellumo::showGallery);
        view->addAction(w->m_galleryViewAction);
    }
    if (w->m_edition == 0) {
        w->m_toolPaletteAction = new QAction(tr("Tool Palette"), w);
        w->m_toolPaletteAction->setCheckable(true);
        w->m_toolPaletteAction->setChecked(true);
        w->m_toolPaletteAction->setStatusTip(tr("Open/Close Tool Palette"));
        connect(w->m_toolPaletteAction, &QAction::triggered, w,
                QOverload<bool>::of(&Vellumo::ToggleWheelVisibility));
        view->addAction(w->m_toolPaletteAction);
        if (w->m_wheelMenu)
            connect(w->m_wheelMenu.get(), &CWhMenuInterface::Btn2Pressed, w->m_toolPaletteAction,
                    &QAction::setChecked);
        view->addSeparator();
    }
    if (isMenuEnabled(QStringLiteral("CoverSheet"))) {
        w->m_coverSheetViewAction = createAction(QStringLiteral(":/images/coversheet.png"), tr("Coversheet"),
                                                 tr("Show a coversheet"), QKeySequence(), true, 0);
        connect(w->m_coverSheetViewAction, &QAction::triggered, w, &Vellumo::showCoversheet);
        view->addAction(w->m_coverSheetViewAction);
    }
    if (isMenuEnabled(QStringLiteral("SpotLight"))) {
        w->m_spotlightViewAction = createAction(QStringLiteral(":/images/spotlight.png"), tr("Spotlight"),
                                                tr("Show the spotlight"), QKeySequence(), true, 0);
        connect(w->m_spotlightViewAction, &QAction::triggered, w, &Vellumo::showSpotlight);
        view->addAction(w->m_spotlightViewAction);
    }

    w->m_zoomMenu = new QMenu(tr("Zoom"), w);
    auto *zoomTo = new QMenu(tr("Zoom To"), view);
    zoomTo->setIcon(QIcon(QStringLiteral(":/images/zoom.png")));
    view->addMenu(zoomTo);
    w->m_zoomMenu->addMenu(zoomTo);
    createZoomMenu(zoomTo);
    view->addAction(createZoomInAction());
    w->m_zoomMenu->addAction(createZoomInAction());
    view->addAction(createZoomOutAction());
    w->m_zoomMenu->addAction(createZoomOutAction());

    w->m_fitToPageAction = createAction(QString(), tr("Fit to Page"), tr("Set page to default zoom factor"),
                                        QKeySequence(Qt::Key_0), true, 0);
    connect(w->m_fitToPageAction, &QAction::triggered, w, &Vellumo::fitToPage);
    view->addAction(w->m_fitToPageAction);
    connect(view, &QMenu::aboutToShow, this, &VLMenu::viewMenuAboutToShow);
}

void VLMenu::viewMenuAboutToShow() {}

void VLMenu::createPageActions()
{
    Vellumo *w = m_vellumo;
    w->m_galleryAction = new QAction(QIcon(QStringLiteral(":/images/gallery_active.png")), tr("Gallery"), w);
    w->m_galleryAction->setCheckable(true);
    w->m_galleryAction->setIconText(tr("Gallery"));
    w->m_galleryAction->setStatusTip(tr("Open Gallery viewer"));
    connect(w->m_galleryAction, &QAction::triggered, w, &Vellumo::showGallery);

    w->m_fullScreenPageAction =
        createAction(QStringLiteral(":/images/fullscreen_active.png"), tr("Full Screen"),
                     tr("Full Screen View"), QKeySequence(), true, 17);
    w->m_fullScreenPageAction->setIconText(tr("Full Screen"));
    connect(w->m_fullScreenPageAction, &QAction::triggered, w, &Vellumo::setFullScreenView);

    w->m_duplicatePageAction =
        createAction(QStringLiteral(":/images/pageduplicate.png"), tr("Duplicate Page"), tr("Duplicate Page"),
                     QKeySequence(), true, 11);
    w->m_duplicatePageAction->setEnabled(false);
    connect(w->m_duplicatePageAction, &QAction::triggered, w, &Vellumo::pageDuplicate);

    w->m_newPageAction = createAction(QStringLiteral(":/images/pagenew.png"), tr("New Page"), tr("New Page"),
                                      QKeySequence(), true, 9);
    w->m_newPageAction->setIconText(tr("New"));
    connect(w->m_newPageAction, &QAction::triggered, w, QOverload<>::of(&Vellumo::addPageAfter));

    w->m_clearPageAction = createAction(QStringLiteral(":/images/pageclear.png"), tr("Clear Page"),
                                        tr("Clear Page"), QKeySequence(), true, 10);
    w->m_clearPageAction->setEnabled(false);
    connect(w->m_clearPageAction, &QAction::triggered, w, &Vellumo::pageClear);

    w->m_deletePageAction = createAction(QStringLiteral(":/images/pagedelete.png"), tr("Delete Page"),
                                         tr("Delete Page"), QKeySequence(), true, 12);
    w->m_deletePageAction->setEnabled(false);
    connect(w->m_deletePageAction, &QAction::triggered, w, &Vellumo::pageDelete);

    w->m_deleteAllAction = createAction(QStringLiteral(":/images/deleteall.png"), tr("Delete All"),
                                        tr("Delete All Pages"), QKeySequence(), true, 13);
    connect(w->m_deleteAllAction, &QAction::triggered, w, QOverload<>::of(&Vellumo::pageDeleteAll));
    connect(w->m_deleteAllAction, &QAction::triggered, w, &Vellumo::recordAction);

    w->m_pageMenu = new QMenu(tr("Page"), w);
    w->m_pageMenu->addAction(w->m_newPageAction);
    w->m_pageMenu->addAction(w->m_duplicatePageAction);
    w->m_pageMenu->addAction(w->m_clearPageAction);
    w->m_pageMenu->addAction(w->m_deletePageAction);
}

void VLMenu::createPageMenu()
{
    Vellumo *w = m_vellumo;
    QMenu *page = w->menuBar()->addMenu(tr("Page"));
    w->m_pageMainMenu = page;

    QAction *newPage = createAction(QStringLiteral(":/images/pagenew.png"), tr("New Page"), tr("New Page"),
                                    QKeySequence(Qt::SHIFT + Qt::Key_N), true, 9);
    connect(newPage, &QAction::triggered, w, QOverload<>::of(&Vellumo::addPageAfter));
    connect(newPage, &QAction::triggered, w, &Vellumo::recordAction);
    page->addAction(newPage);
    page->addAction(w->m_duplicatePageAction);
    page->addAction(w->m_clearPageAction);
    page->addAction(w->m_deletePageAction);
    page->addAction(w->m_deleteAllAction);
    page->addSeparator();

    w->m_previousPageAction = createAction(QStringLiteral(":/images/prevArrowSmall.png"), tr("Previous Page"),
                                           tr("Go to previous page"), QKeySequence(), true, 15);
    w->m_previousPageAction->setShortcuts({QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Left)});
    w->m_previousPageAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_previousPageAction->setEnabled(false);
    connect(w->m_previousPageAction, &QAction::triggered, w, &Vellumo::pagePrevious);
    connect(w->m_previousPageAction, &QAction::triggered, w, &Vellumo::recordAction);
    page->addAction(w->m_previousPageAction);

    w->m_nextPageAction = createAction(QStringLiteral(":/images/nextArrowSmall.png"), tr("Next Page"),
                                       tr("Go to next page"), QKeySequence(), true, 14);
    w->m_nextPageAction->setShortcuts({QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right)});
    w->m_nextPageAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_nextPageAction->setEnabled(false);
    connect(w->m_nextPageAction, &QAction::triggered, w, &Vellumo::pageNext);
    connect(w->m_nextPageAction, &QAction::triggered, w, &Vellumo::recordAction);
    page->addAction(w->m_nextPageAction);

    w->m_gotoPageAction =
        createAction(QString(), tr("Go to Page..."), tr("Go to a page"), QKeySequence(Qt::Key_G), true, 16);
    connect(w->m_gotoPageAction, &QAction::triggered, w, &Vellumo::pageGoto);
    connect(w->m_gotoPageAction, &QAction::triggered, w, &Vellumo::recordAction);
    page->addAction(w->m_gotoPageAction);

    w->m_backgroundSettingsAction = nullptr;
    if (isMenuEnabled(QStringLiteral("Background"))) {
        page->addSeparator();
        w->m_backgroundSettingsAction = new QAction(tr("Background Settings..."), w);
        w->m_backgroundSettingsAction->setStatusTip(tr("Set background image and/or its view options"));
        connect(w->m_backgroundSettingsAction, &QAction::triggered, w, &Vellumo::pageBackgroundSet);
        page->addAction(w->m_backgroundSettingsAction);
    }
    connect(page, &QMenu::aboutToShow, w, &Vellumo::pageMenuAboutToShow);
}

// --- insert and tool actions, tool bar, cursors ------------------------------------

void VLMenu::createInsertActions()
{
    Vellumo *w = m_vellumo;
    struct Entry
    {
        QAction **member;
        const char *icon;
        const char *text;
        const char *iconText;
        const char *tip;
        void (Vellumo::*slot)();
    };
    const Entry entries[] = {
        {&w->m_addTextAction, ":/images/text_active.png", QT_TR_NOOP("Text..."), QT_TR_NOOP("Text"),
         QT_TR_NOOP("Add text to the current page"), &Vellumo::pageAddText},
        {&w->m_addImageAction, ":/images/image_active.png", QT_TR_NOOP("Image..."), QT_TR_NOOP("Image"),
         QT_TR_NOOP("Add image from a file to the current page"), &Vellumo::pageAddImage},
        {&w->m_addFlashAction, ":/images/flash_active.png", QT_TR_NOOP("Flash File..."), QT_TR_NOOP("Flash"),
         QT_TR_NOOP("Add a flash file to the current page"), &Vellumo::pageAddFlashFile},
        {&w->m_addSnapshotAction, ":/images/snapshot_active.png", QT_TR_NOOP("Snapshot..."),
         QT_TR_NOOP("Snapshot"), QT_TR_NOOP("Add a snapshot to the current page"), &Vellumo::pageAddSnapshot},
    };
    for (const Entry &e : entries) {
        auto *action = new QAction(QIcon(QLatin1String(e.icon)), tr(e.text), w);
        action->setIconText(tr(e.iconText));
        action->setStatusTip(tr(e.tip));
        connect(action, &QAction::triggered, w, e.slot);
        *e.member = action;
    }
    w->m_addTextAction->setCheckable(true);
}

void VLMenu::createShapesMenu()
{
    Vellumo *w = m_vellumo;
    auto *group = new QActionGroup(w);
    // Without a parent widget; the destructor frees it.
    w->m_shapesMenu = new QMenu();
    struct Entry
    {
        const char *text;
        const char *icon;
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
    for (const Entry &e : entries) {
        auto *action = new QAction(QIcon(QLatin1String(e.icon)), QLatin1String(e.text), w);
        action->setCheckable(true);
        w->m_shapesMenu->addAction(action);
        group->addAction(action);
        connect(action, &QAction::triggered, w, &Vellumo::shapeUpdate);
        if (e.member)
            *e.member = action;
        if (e.member == &w->m_lineAction) {
            w->m_shapesMenu->addAction(w->m_addTextAction);
            group->addAction(w->m_addTextAction);
        }
    }
    w->m_penAction->setChecked(true);
    m_importImageAction =
        new QAction(QIcon(QStringLiteral(":/images/insert_image.png")), tr("Import Image"), w);
    w->m_shapesMenu->addAction(m_importImageAction);
    connect(m_importImageAction, &QAction::triggered, w, &Vellumo::pageAddImage);
}

void VLMenu::createToolbars()
{
    QToolBar *bar = m_vellumo->addToolBar(tr("MainToolbar"));
    bar->setObjectName(QStringLiteral("MainToolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    bar->setFont(QFont(toolbarFontFamily, 8));
    m_vellumo->m_mainToolBar = bar;
}

void VLMenu::setupToolbars()
{
    Vellumo *w = m_vellumo;
    QToolBar *bar = w->m_mainToolBar;

    // The page bar actions: the page sidebar's button bar shows them.
    w->m_newPageTBAction = createAction(QStringLiteral(":/images/newpage_active.png"), tr("New Page"),
                                        tr("New Page"), QKeySequence(), true, 0);
    w->m_newPageTBAction->setIconText(tr("New"));
    connect(w->m_newPageTBAction, &QAction::triggered, w, QOverload<>::of(&Vellumo::addPageAfter));
    w->m_duplicatePageTBAction =
        createAction(QStringLiteral(":/images/duplicatepage_active.png"), tr("Duplicate Page"),
                     tr("Duplicate Page"), QKeySequence(), true, 0);
    w->m_duplicatePageTBAction->setIconText(tr("Duplicate"));
    w->m_duplicatePageTBAction->setEnabled(false);
    connect(w->m_duplicatePageTBAction, &QAction::triggered, w, &Vellumo::pageDuplicate);
    w->m_deletePageTBAction = createAction(QStringLiteral(":/images/deletepage_active.png"),
                                           tr("Delete Page"), tr("Delete Page"), QKeySequence(), true, 0);
    w->m_deletePageTBAction->setIconText(tr("Delete"));
    w->m_deletePageTBAction->setEnabled(false);
    connect(w->m_deletePageTBAction, &QAction::triggered, w, &Vellumo::pageDelete);

    w->m_openTBAction = createAction(QStringLiteral(":/images/open_active.png"), tr("&Open..."), QString(),
                                     QKeySequence(), true, 0);
    connect(w->m_openTBAction, &QAction::triggered, w, &Vellumo::openFile);
    bar->addAction(w->m_openTBAction);
    w->m_saveTBAction = createAction(QStringLiteral(":/images/save_active.png"), tr("&Save..."), QString(),
                                     QKeySequence(), true, 0);
    connect(w->m_saveTBAction, &QAction::triggered, w, &Vellumo::saveFile);
    bar->addAction(w->m_saveTBAction);
    bar->addSeparator();

    bar->addAction(w->m_undoAction);
    bar->addAction(w->m_redoAction);
    connect(w->m_undoGroup, &QUndoGroup::canUndoChanged, w->m_undoAction, &QAction::setEnabled);
    connect(w->m_undoGroup, &QUndoGroup::canRedoChanged, w->m_redoAction, &QAction::setEnabled);
    bar->addSeparator();
    bar->addAction(w->m_deleteObjectAction);
    bar->addSeparator();

    w->m_previousPageTBAction =
        new QAction(QIcon(QStringLiteral(":/images/prevPage.png")), tr("Previous Page"), w);
    w->m_previousPageTBAction->setIconText(QStringLiteral(" "));
    w->m_previousPageTBAction->setStatusTip(tr("Previous Page"));
    w->m_previousPageTBAction->setEnabled(false);
    connect(w->m_previousPageTBAction, &QAction::triggered, w, &Vellumo::pagePrevious);
    bar->addAction(w->m_previousPageTBAction);
    w->updatePageLabel();
    w->pageLabel.setGeometry(0, 0, 50, 10);
    bar->addWidget(&w->pageLabel);
    w->m_nextPageTBAction = new QAction(QIcon(QStringLiteral(":/images/nextPage.png")), tr("Next Page"), w);
    w->m_nextPageTBAction->setIconText(QStringLiteral(" "));
    w->m_nextPageTBAction->setStatusTip(tr("Next Page"));
    w->m_nextPageTBAction->setEnabled(false);
    connect(w->m_nextPageTBAction, &QAction::triggered, w, &Vellumo::pageNext);
    bar->addAction(w->m_nextPageTBAction);
    bar->addSeparator();

    bar->addAction(w->m_addTextAction);
    bar->addAction(w->m_addImageAction);
    bar->addAction(w->m_addSnapshotAction);
    bar->addAction(w->m_addFlashAction);
    bar->addSeparator();
    bar->addAction(w->m_galleryAction);
    bar->addSeparator();

    w->m_connectAction = new QAction(QIcon(QStringLiteral(":/images/connect_active.png")), tr("Connect"), w);
    w->m_connectAction->setStatusTip(tr("Connect"));
    w->m_connectAction->setIconText(QStringLiteral("Connect"));
    w->m_connectAction->setCheckable(true);
    connect(w->m_connectAction, &QAction::triggered, w, &Vellumo::showConnect);
    bar->addAction(w->m_connectAction);
    bar->addSeparator();

    auto *zoomButton = new QToolButton(bar);
    zoomButton->setObjectName(QStringLiteral("ZoomButton"));
    zoomButton->setFont(QFont(toolbarFontFamily, 8));
    zoomButton->setText(tr("Zoom"));
    zoomButton->setIcon(QIcon(QStringLiteral(":/images/zoom_active.png")));
    zoomButton->setToolTip(tr("Zoom Menu"));
    zoomButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_zoomButtonMenu = new QMenu(zoomButton);
    zoomButton->setMenu(m_zoomButtonMenu);
    zoomButton->setPopupMode(QToolButton::InstantPopup);
    zoomButton->setStyleSheet(QString::fromLatin1(kZoomButtonStyle));
    bar->addWidget(zoomButton);
    auto *zoomTo = new QMenu(tr("Zoom To"), w->m_viewMenu);
    zoomTo->setStyleSheet(QString::fromLatin1(kZoomSubmenuStyle));
    createZoomMenu(zoomTo);
    m_zoomButtonMenu->addMenu(zoomTo);
    m_zoomButtonMenu->addAction(createZoomInAction());
    m_zoomButtonMenu->addAction(createZoomOutAction());
    m_zoomButtonMenu->addAction(w->m_fitToPageAction);

    w->m_spotlightAction =
        new QAction(QIcon(QStringLiteral(":/images/spotlight_active.png")), tr("Spotlight"), w);
    w->m_spotlightAction->setToolTip(tr("Spotlight"));
    w->m_spotlightAction->setIconText(tr("Spotlight"));
    connect(w->m_spotlightAction, &QAction::triggered, w, &Vellumo::showSpotlight);
    w->m_coverSheetAction =
        new QAction(QIcon(QStringLiteral(":/images/coversheet_active.png")), tr("Cover Sheet"), w);
    w->m_coverSheetAction->setToolTip(tr("Cover Sheet"));
    w->m_coverSheetAction->setIconText(tr("Cover Sheet"));
    connect(w->m_coverSheetAction, &QAction::triggered, w, &Vellumo::showCoversheet);
    bar->addSeparator();
    bar->addAction(w->m_spotlightAction);
    bar->addAction(w->m_coverSheetAction);
    bar->addSeparator();
    bar->addAction(w->m_fullScreenPageAction);

    w->m_zoomControlsAction = new QAction(QIcon(QStringLiteral(":/images/zoom.png")), tr("Zoom Controls"), w);
    w->m_zoomControlsAction->setStatusTip(tr("Zoom Controls"));
    w->m_fullScreenOffAction =
        new QAction(QIcon(QStringLiteral(":/images/fullscreen_exit.png")), tr("Full Screen Off"), w);
    w->m_fullScreenOffAction->setStatusTip(tr("Full Screen Off"));
    connect(w->m_fullScreenOffAction, &QAction::triggered, w, &Vellumo::setNormalView);
    connect(w->m_fullScreenOffAction, &QAction::triggered, w, &Vellumo::recordAction);

    // Top moves the tool bar; it sits at the far end, 5 pixels from the edge.
    w->m_toolbarPositionAction = new QAction(QIcon(QStringLiteral(":/images/tlbarTop.png")), tr("Top"), w);
    w->m_toolbarPositionAction->setToolTip(tr("Top"));
    connect(w->m_toolbarPositionAction, &QAction::triggered, w, &Vellumo::setTBPosition);
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    bar->addWidget(spacer);
    bar->addAction(w->m_toolbarPositionAction);
    auto *gap = new QWidget(bar);
    gap->setFixedWidth(5);
    gap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    bar->addWidget(gap);
}

void VLMenu::createCursors()
{
    const QString images[12] = {penCursorImage,         highlighterCursorImage, shapeCursorImage,
                                textCursorImage,        rotateCursorImage,      crossCursorImage,
                                scaleAngle1CursorImage, scaleAngle2CursorImage, scaleHorzCursorImage,
                                scaleVertCursorImage,   zoomInCursorImage,      zoomOutCursorImage};
    // Every hot spot is placed by the pen image's size.
    const QSize pen = QPixmap(images[0]).size();
    for (int i = 0; i < 12; ++i) {
        const QPoint hotSpot = cursorHotSpot(i, pen);
        m_vellumo->m_toolCursors[size_t(i)] = QCursor(QPixmap(images[i]), hotSpot.x(), hotSpot.y());
    }
}

QPoint VLMenu::cursorHotSpot(int index, QSize pen)
{
    if (index == 0 || index == 1)
        return QPoint(0, pen.height() - 1);
    if (index == 3)
        return QPoint(0, 0);
    return QPoint(pen.width() / 2, pen.height() / 2);
}

// --- zoom -----------------------------------------------------------------------

void VLMenu::createZoomActions()
{
    Vellumo *w = m_vellumo;
    w->m_zoomGroup = new QActionGroup(w);
    const char *const levels[5] = {QT_TR_NOOP("500%"), QT_TR_NOOP("400%"), QT_TR_NOOP("300%"),
                                   QT_TR_NOOP("200%"), QT_TR_NOOP("100%")};
    for (size_t i = 0; i < 5; ++i) {
        auto *action = new QAction(tr(levels[i]), w);
        action->setCheckable(true);
        connect(action, &QAction::triggered, w, &Vellumo::zoomTo);
        w->m_zoomGroup->addAction(action);
        w->m_zoomActions[i] = action;
    }
    w->m_zoomActions[4]->setChecked(true);
    createZoomInAction();
    createZoomOutAction();
}

QAction *VLMenu::createZoomInAction()
{
    Vellumo *w = m_vellumo;
    if (w->m_zoomInAction)
        return w->m_zoomInAction;
    w->m_zoomInAction = new QAction(QIcon(QStringLiteral(":/images/zoomin.png")), tr("Zoom In"), w);
    w->m_zoomInAction->setShortcuts(
        {QKeySequence(Qt::CTRL + Qt::Key_Plus), QKeySequence(Qt::CTRL + Qt::Key_Equal)});
    w->m_zoomInAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_zoomInAction->setStatusTip(tr("Zoom In"));
    connect(w->m_zoomInAction, &QAction::triggered, w, &Vellumo::zoomIn);
    return w->m_zoomInAction;
}

QAction *VLMenu::createZoomOutAction()
{
    Vellumo *w = m_vellumo;
    if (w->m_zoomOutAction)
        return w->m_zoomOutAction;
    w->m_zoomOutAction = new QAction(QIcon(QStringLiteral(":/images/zoomout.png")), tr("Zoom Out"), w);
    w->m_zoomOutAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Minus));
    w->m_zoomOutAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_zoomOutAction->setStatusTip(tr("Zoom Out"));
    w->m_zoomOutAction->setEnabled(false);
    connect(w->m_zoomOutAction, &QAction::triggered, w, &Vellumo::zoomOut);
    return w->m_zoomOutAction;
}

void VLMenu::createZoomMenu(QMenu *menu)
{
    for (QAction *action : m_vellumo->m_zoomActions)
        menu->addAction(action);
}

// --- recent files ---------------------------------------------------------------

void VLMenu::createMRUActions()
{
    for (QAction *&action : m_mruActions) {
        action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &VLMenu::openMRU);
    }
    m_mruSeparator = m_vellumo->m_fileMenu->addSeparator();
    for (QAction *action : m_mruActions)
        m_vellumo->m_fileMenu->addAction(action);
}

void VLMenu::updateMRUActions()
{
    const QStringList files = QSettings().value(kRecentFileList).toStringList();
    const int n = std::min(int(files.size()), kMaxRecentFiles);
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        QAction *action = m_mruActions[size_t(i)];
        if (!action)
            continue;
        if (i < n) {
            action->setText(tr("&%1 %2").arg(i + 1).arg(QFileInfo(files.at(i)).fileName()));
            action->setData(files.at(i));
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    if (m_mruSeparator)
        m_mruSeparator->setVisible(n > 0);
}

void VLMenu::setCurrentMRU(const QString &path)
{
    // Autosave copies never enter the list.
    if (path.contains(QLatin1String("Autosave_")))
        return;
    QSettings settings;
    QStringList files = settings.value(kRecentFileList).toStringList();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMaxRecentFiles)
        files.removeLast();
    settings.setValue(kRecentFileList, files);
    updateMRUActions();
}

void VLMenu::removeMRUAction(const QString &path)
{
    QSettings settings;
    QStringList files = settings.value(kRecentFileList).toStringList();
    files.removeAll(path);
    settings.setValue(kRecentFileList, files);
    updateMRUActions();
}

void VLMenu::openMRU()
{
    if (m_vellumo->requestToSaveFile(false))
        return;
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    if (QFileInfo::exists(path)) {
        m_vellumo->openDataFile(path);
        return;
    }
    const QMessageBox::StandardButton answer = ModalQuestions::instance().message(
        QMessageBox::Question, nullptr, tr("File is missing"),
        tr("The file ") + path + tr(" does not exist.\nDo you want to remove this item?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::No)
        removeMRUAction(path);
}

// --- Edit menu, undo and redo -----------------------------------------------------

void VLMenu::createEditMenu()
{
    Vellumo *w = m_vellumo;
    w->m_editMenu = w->menuBar()->addMenu(tr("Edit"));
    connect(w->m_undoGroup, &QUndoGroup::activeStackChanged, this, &VLMenu::activeStackChanged);

    w->m_undoAction = new QAction(QIcon(QStringLiteral(":/images/undo_disabled.png")), tr("Undo"), this);
    w->m_undoAction->setShortcuts(QKeySequence::Undo);
    w->m_undoAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_undoAction->setStatusTip(tr("Undo"));
    w->m_undoAction->setEnabled(false);
    connect(w->m_undoAction, &QAction::triggered, this, &VLMenu::undoActionCB);
    w->m_editMenu->addAction(w->m_undoAction);
    if (w->m_actionManager)
        w->m_actionManager->addAction(55, w->m_undoAction);

    w->m_redoAction = new QAction(QIcon(QStringLiteral(":/images/redo_disabled.png")), tr("Redo"), this);
    w->m_redoAction->setShortcuts(QKeySequence::Redo);
    w->m_redoAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_redoAction->setStatusTip(tr("Redo"));
    w->m_redoAction->setEnabled(false);
    connect(w->m_redoAction, &QAction::triggered, this, &VLMenu::redoActionCB);
    w->m_editMenu->addAction(w->m_redoAction);
    if (w->m_actionManager)
        w->m_actionManager->addAction(56, w->m_redoAction);

    // Connected once: every rebuild keeps the same menu object.
    if (w->m_actionManager) {
        connect(w->m_editMenu, &QMenu::aboutToShow, w->m_actionManager, &ActionManager::itemMenuAboutToShow);
        connect(w->m_editMenu, &QMenu::aboutToHide, w->m_actionManager, &ActionManager::itemMenuAboutToHide);
    }
}

void VLMenu::updateEditMenu()
{
    Vellumo *w = m_vellumo;
    QMenu *edit = w->m_editMenu;
    if (!edit)
        return;
    edit->clear();
    // What the earlier build made is no longer shown.
    delete m_orderMenu;
    delete m_orientationMenu;
    delete m_optionsAction;

    edit->addAction(w->m_undoAction);
    edit->addAction(w->m_redoAction);
    edit->addSeparator();
    for (QAction *action : {w->m_cutAction, w->m_copyAction, w->m_pasteAction, w->m_duplicateAction,
                            w->m_selectAllAction, w->m_deleteAction})
        edit->addAction(action);
    edit->addSeparator();

    m_orderMenu = new QMenu(tr("Order"), edit);
    edit->addMenu(m_orderMenu);
    m_orderMenu->addAction(w->m_bringToFrontAction);
    m_orderMenu->addAction(w->m_sendToBackAction);

    m_orientationMenu = new QMenu(tr("Orientation"), edit);
    edit->addMenu(m_orientationMenu);
    m_orientationMenu->addAction(w->m_rotateRightAction);
    m_orientationMenu->addAction(w->m_rotateLeftAction);
    m_orientationMenu->addSeparator();
    m_orientationMenu->addAction(w->m_flipVerAction);
    m_orientationMenu->addAction(w->m_flipHorAction);

    edit->addSeparator();
    edit->addAction(w->m_groupAction);
    edit->addAction(w->m_ungroupAction);
    edit->addSeparator();

    m_optionsAction = new QAction(tr("Options..."), w);
    connect(m_optionsAction, &QAction::triggered, this, &VLMenu::setOptions);
    edit->addAction(m_optionsAction);

    updateEditMenuPageItems();
}

void VLMenu::updateEditMenuPageItems()
{
    Vellumo *w = m_vellumo;
    if (!w->m_currentPage)
        return;
    const int n = w->pageIndex();
    const int c = w->getPageScenes().size();
    auto enable = [](QAction *action, bool on) {
        if (action)
            action->setEnabled(on);
    };
    enable(w->m_gotoPageAction, c > 1);
    enable(w->m_previousPageAction, n > 1 && c > 1);
    enable(w->m_previousPageTBAction, n > 1 && c > 1);
    enable(w->m_nextPageAction, n < c);
    enable(w->m_nextPageTBAction, n < c);
}

void VLMenu::followStack(QUndoStack *stack)
{
    Vellumo *w = m_vellumo;
    w->m_undoAction->setEnabled(stack && stack->canUndo());
    w->m_redoAction->setEnabled(stack && stack->canRedo());
}

void VLMenu::undoRedoActionUpdate()
{
    Vellumo *w = m_vellumo;
    ShapeTextItem *text = w->m_currentPage ? w->m_currentPage->getSelectedTextItem() : nullptr;
    if (text) {
        QTextDocument *doc = text->document();
        if (!doc->isEmpty()) {
            w->m_undoAction->setEnabled(doc->isUndoAvailable());
            w->m_redoAction->setEnabled(doc->isRedoAvailable());
        }
    } else {
        followStack(w->m_undoGroup->activeStack());
    }
    w->updateUndoRedoImages();
}

void VLMenu::undoRedo(bool redo)
{
    Vellumo *w = m_vellumo;
    ShapeTextItem *text = w->m_currentPage ? w->m_currentPage->getSelectedTextItem() : nullptr;
    QTextDocument *doc = text ? text->document() : nullptr;
    if (!doc || doc->isEmpty()) {
        if (redo)
            w->m_undoGroup->redo();
        else
            w->m_undoGroup->undo();
        followStack(w->m_undoGroup->activeStack());
    } else {
        if (redo && doc->isRedoAvailable())
            doc->redo();
        else if (!redo && doc->isUndoAvailable())
            doc->undo();
        w->m_undoAction->setEnabled(doc->isUndoAvailable());
        w->m_redoAction->setEnabled(doc->isRedoAvailable());
    }
    w->updateUndoRedoImages();
    w->modified = true;
    w->modifiedSinceAutosave = true;
    if (w->m_actionManager) {
        w->m_actionManager->itemMenuAboutToShow();
        w->m_actionManager->pageMenuAboutToShow();
    }
}

void VLMenu::undoActionCB()
{
    undoRedo(false);
}

void VLMenu::redoActionCB()
{
    undoRedo(true);
}

void VLMenu::activeStackChanged(QUndoStack *stack)
{
    followStack(stack);
    m_vellumo->updateUndoRedoImages();
}

bool VLMenu::isItemType(int type) const
{
    PageScene *page = m_vellumo->m_currentPage;
    if (!page)
        return false;
    const QList<QGraphicsItem *> selected = page->selectedItems();
    for (const QGraphicsItem *item : selected) {
        if (item->type() == type)
            return true;
    }
    return false;
}

// --- commands of later issues (least forms) ------------------------------------------

void VLMenu::signIn()
{
    if (m_sharingBusy || m_vellumo->m_stateManager)
        return;
    m_sharingBusy = true;
    // The pointer is set only once the object is built: page hooks reached
    // from its requests' event loops find none meanwhile.
    auto *meeting = new StateManager(m_vellumo, m_vellumo->ObjectActions());
    m_vellumo->m_stateManager = meeting;
    m_sharingBusy = false;
}

void VLMenu::shareDocument()
{
    if (m_sharingBusy)
        return;
    signIn();
    setSharingEntries(true);
    m_vellumo->toggleSharingUI(true);
}

void VLMenu::deleteMeeting()
{
    if (m_sharingBusy)
        return;
    StateManager *meeting = m_vellumo->m_stateManager;
    if (!meeting)
        return;
    // One of its own requests may be waiting further down the stack.
    if (m_vellumo->refusedWhileWaiting())
        return;
    // Cleared first: the teardown's requests run event loops, and a second
    // end command or a page hook must not reach the dying object.
    m_vellumo->m_stateManager = nullptr;
    m_sharingBusy = true;
    delete meeting;
    m_sharingBusy = false;
}

void VLMenu::stopSharing()
{
    if (m_sharingBusy)
        return;
    deleteMeeting();
    setSharingEntries(false);
    m_vellumo->toggleSharingUI(false);
}

void VLMenu::endSession()
{
    deleteMeeting();
}

void VLMenu::setSharingEntries(bool sharing)
{
    m_startSharingAction->setEnabled(!sharing);
    m_stopSharingAction->setEnabled(sharing);
    m_sendInviteAction->setEnabled(sharing);
    if (QMenu *file = qobject_cast<QMenu *>(m_startSharingAction->parentWidget()))
        file->update();
}

QUrl VLMenu::invitationUrl(const QString &meetingId, const QString &url)
{
    QUrl mail(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Meeting Invite"));
    query.addQueryItem(QStringLiteral("body"),
                       QStringLiteral("You are invited to a web meeting!\n\n  Meeting ID: ") + meetingId
                           + QStringLiteral("\n  Url: ") + url);
    // Full encoding: "&", "#", "+" and "=" of the values stay data.
    QString encoded;
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        encoded += item.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    }
    mail.setQuery(encoded, QUrl::StrictMode);
    return mail;
}

void VLMenu::sendInvite()
{
    const StateManager *meeting = m_vellumo->m_stateManager;
    QDesktopServices::openUrl(invitationUrl(meeting ? meeting->meetingTuple() : QString(),
                                            meeting ? meeting->meetingUrl() : QString()));
}

void VLMenu::readOptions()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName);
    settings.beginGroup(QStringLiteral("Options"));
    WindowOptions &o = m_vellumo->options;
    o.autoSave = settings.value(QStringLiteral("AutoSave"), false).toBool();
    o.autoSaveInterval = autoSaveIntervalFrom(settings.value(QStringLiteral("AutoSaveInterval")));
    o.autoGroup = settings.value(QStringLiteral("AutoGroup"), false).toBool();
    o.smoothDrawing = settings.value(QStringLiteral("SmoothDrawing"), true).toBool();
    o.useMonitorPageSize = settings.value(QStringLiteral("UseMonitorPageSize"), false).toBool();
    o.checkForUpdates = settings.value(QStringLiteral("CheckForUpdates"), false).toBool();
    settings.endGroup();
    o.autoGroupTimeout = 2000;
    o.autoGroupDistance = 150.0;
}
