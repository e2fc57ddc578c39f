// The menus' shared part: their construction, the action factory, the main
// tool bar, the tool cursors and the user's options. Each menu's own part is
// in vlmenufile.cpp, vlmenuedit.cpp, vlmenuview.cpp and vlmenupage.cpp; the
// commands that run dialogs in vlmenuoptions.cpp.
#include "vlmenu.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "menus/menuaction.h"
#include "menus/menuwindow.h"
#include "menus/toolbartips.h"
#include "menus/vlobjectactions.h"
#include "menus/vloptions.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

namespace {

// The indicator rules shrink the menu arrow to nothing, so the Zoom button looks like its
// neighbours. The QMenu rule reaches the button's popup because that menu is the button's child
// and inherits its style sheet.
const char *const kZoomButtonStyle =
    "QMenu {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #6E777F, stop:1 #3C464F);}"
    "QToolButton::menu-indicator{width: 0px;}QToolButton::menu-indicator{height: 0px;}"
    "QToolButton::menu-indicator{background-color: transparent;}";
// Needed separately because the Zoom To submenu is a child of the View menu and so does not
// inherit the button's style sheet.
const char *const kZoomSubmenuStyle =
    "QMenu {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #6E777F, stop:1 #3C464F);color: white;}";

} // namespace

// The order of the steps matters: later ones use window members that earlier ones fill. This
// object is a child of the main window and is deleted with it at the latest.
VLMenu::VLMenu(MenuWindow *window) : QObject(window->menuMainWindow()), m_vellumo(window)
{
    window->m_aboutAction = new QAction(tr("About") + QLatin1Char(' ') + applicationTitle() + tr("..."),
                                        window->menuMainWindow());
    window->connectCommand(window->m_aboutAction, &MenuWindow::about);

    // The object edit actions register their codes with the action table
    // and fill the item context menu.
    m_objectActions = new VLObjectActions(window);
    window->m_objectActions = m_objectActions;

    // These steps and createMenus have to run before setupToolbars, which puts existing actions
    // such as Undo, Delete, Add Text and Fit To Page on the bar and uses the View menu as a parent
    // without creating any of them.
    createInsertActions();
    createPageActions();
    createZoomActions();
    createMenus();
    createToolbars();

    // Fills the bar that createToolbars stored in the window's m_mainToolBar, so it cannot run
    // before it.
    setupToolbars();
    // The sidebar's button bar shows the New, Duplicate and Delete page actions, which exist only
    // once setupToolbars has run.
    window->initPageSidebar();

    updateEditMenu();
    createCursors();
}

// This body runs before m_ownShapesMenu is released and before QObject deletes the children, so
// the window's pointers are already null when the objects behind them go.
VLMenu::~VLMenu()
{
    // The shapes menu itself goes with m_ownShapesMenu.
    m_vellumo->m_shapesMenu = nullptr;
    // Undo and Redo are this object's children and go with it.
    m_vellumo->m_undoAction = nullptr;
    m_vellumo->m_redoAction = nullptr;
}

// The unnamed bool has no effect; callers may pass either value. Text, status tip, key and code go
// on to createMenuAction, and only the icon is set here.
QAction *VLMenu::createAction(const QString &icon, const QString &text, const QString &statusTip,
                              const QKeySequence &key, bool, int code)
{
    QAction *action = createMenuAction(m_vellumo, text, statusTip, key, code);
    // An empty path gives a null icon, so the action shows as text alone.
    action->setIcon(icon.isEmpty() ? QIcon() : QIcon(icon));
    return action;
}

bool VLMenu::isMenuEnabled(const QString &name)
{
    return isMenuItemEnabled(name);
}

// --- main tool bar and tool cursors ----------------------------------------------

void VLMenu::createToolbars()
{
    QToolBar *bar = m_vellumo->menuMainWindow()->addToolBar(tr("MainToolbar"));
    // The object name stays untranslated while the title is translated: QMainWindow identifies
    // tool bars by object name when it saves and restores their state, so it must not vary with
    // the language.
    bar->setObjectName(QStringLiteral("MainToolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    bar->setFont(QFont(toolbarFontFamily, 8));
    m_vellumo->m_mainToolBar = bar;
}

void VLMenu::setupToolbars()
{
    // The order of the add calls is the order on the bar. Actions that are only created here, such
    // as the page bar's three, Zoom Controls and Full Screen Off, are stored in the window for use
    // elsewhere.
    MenuWindow *w = m_vellumo;
    QToolBar *bar = w->m_mainToolBar;

    // The page bar actions: the page sidebar's button bar shows them.
    w->m_newPageTBAction = createAction(QStringLiteral(":/images/newpage_active.png"), tr("New Page"),
                                        tr("New Page"), QKeySequence(), true, 0);
    // The icon text is what a button shows under its icon; the longer action text still supplies
    // the tool tip.
    w->m_newPageTBAction->setIconText(tr("New"));
    w->connectCommand(w->m_newPageTBAction, &MenuWindow::addPageAfter);
    w->m_duplicatePageTBAction =
        createAction(QStringLiteral(":/images/duplicatepage_active.png"), tr("Duplicate Page"),
                     tr("Duplicate Page"), QKeySequence(), true, 0);
    w->m_duplicatePageTBAction->setIconText(tr("Duplicate"));
    // Duplicate and Delete start disabled while New Page starts enabled. Nothing in this function
    // enables them later.
    w->m_duplicatePageTBAction->setEnabled(false);
    w->connectCommand(w->m_duplicatePageTBAction, &MenuWindow::pageDuplicate);
    w->m_deletePageTBAction = createAction(QStringLiteral(":/images/deletepage_active.png"),
                                           tr("Delete Page"), tr("Delete Page"), QKeySequence(), true, 0);
    w->m_deletePageTBAction->setIconText(tr("Delete"));
    w->m_deletePageTBAction->setEnabled(false);
    w->connectCommand(w->m_deletePageTBAction, &MenuWindow::pageDelete);

    // No icon text is set, so Qt derives it from the text by dropping the ampersand and the dots:
    // the button reads "Open", and Save works likewise.
    w->m_openTBAction = createAction(QStringLiteral(":/images/open_active.png"), tr("&Open..."), QString(),
                                     QKeySequence(), true, 0);
    w->connectCommand(w->m_openTBAction, &MenuWindow::openFile);
    bar->addAction(w->m_openTBAction);
    w->m_saveTBAction = createAction(QStringLiteral(":/images/save_active.png"), tr("&Save..."), QString(),
                                     QKeySequence(), true, 0);
    w->connectCommand(w->m_saveTBAction, &MenuWindow::saveFile);
    bar->addAction(w->m_saveTBAction);
    bar->addSeparator();

    // These are the window's shared action objects, not copies, so enabling or disabling them
    // shows wherever else they appear.
    bar->addAction(w->m_undoAction);
    bar->addAction(w->m_redoAction);
    // The group reports for whichever undo stack is active. It signals changes only, so until the
    // first one both actions keep the state they were created with.
    connect(w->menuUndoGroup(), &QUndoGroup::canUndoChanged, w->m_undoAction, &QAction::setEnabled);
    connect(w->menuUndoGroup(), &QUndoGroup::canRedoChanged, w->m_redoAction, &QAction::setEnabled);
    bar->addSeparator();
    bar->addAction(w->m_deleteObjectAction);
    bar->addSeparator();

    w->m_previousPageTBAction =
        new QAction(QIcon(QStringLiteral(":/images/prevPage.png")), tr("Previous Page"), w->menuMainWindow());
    // A single space, not an empty string: with an empty icon text Qt falls back to the action's
    // text and would print "Previous Page" under the arrow. The Next Page button does the same.
    w->m_previousPageTBAction->setIconText(QStringLiteral(" "));
    w->m_previousPageTBAction->setStatusTip(tr("Previous Page"));
    w->m_previousPageTBAction->setEnabled(false);
    w->connectCommand(w->m_previousPageTBAction, &MenuWindow::pagePrevious);
    bar->addAction(w->m_previousPageTBAction);
    // Gives the page label its text before it goes on the bar.
    w->updatePageLabel();
    w->menuPageLabel()->setGeometry(0, 0, 50, 10);
    // The bar takes ownership of the label here, so the label is deleted with the bar unless it is
    // moved to another parent first.
    bar->addWidget(w->menuPageLabel());
    w->m_nextPageTBAction =
        new QAction(QIcon(QStringLiteral(":/images/nextPage.png")), tr("Next Page"), w->menuMainWindow());
    w->m_nextPageTBAction->setIconText(QStringLiteral(" "));
    w->m_nextPageTBAction->setStatusTip(tr("Next Page"));
    w->m_nextPageTBAction->setEnabled(false);
    w->connectCommand(w->m_nextPageTBAction, &MenuWindow::pageNext);
    bar->addAction(w->m_nextPageTBAction);
    bar->addSeparator();

    bar->addAction(w->m_addTextAction);
    bar->addAction(w->m_addImageAction);
    bar->addAction(w->m_addSnapshotAction);
    bar->addAction(w->m_addFlashAction);
    bar->addSeparator();
    bar->addAction(w->m_galleryAction);
    bar->addSeparator();

    w->m_connectAction =
        new QAction(QIcon(QStringLiteral(":/images/connect_active.png")), tr("Connect"), w->menuMainWindow());
    w->m_connectAction->setStatusTip(tr("Connect"));
    w->m_connectAction->setIconText(QStringLiteral("Connect"));
    // Checkable, so the button can stay pressed; Qt flips the state itself on each click.
    w->m_connectAction->setCheckable(true);
    w->connectCommand(w->m_connectAction, &MenuWindow::showConnect);
    bar->addAction(w->m_connectAction);
    bar->addSeparator();

    // A hand-made button instead of a plain action, because it needs its own popup menu, popup
    // mode and style sheet. None of the bar's settings are relied on here, so font and button
    // style are set again.
    auto *zoomButton = new QToolButton(bar);
    zoomButton->setObjectName(QStringLiteral("ZoomButton"));
    zoomButton->setFont(QFont(toolbarFontFamily, 8));
    zoomButton->setText(tr("Zoom"));
    zoomButton->setIcon(QIcon(QStringLiteral(":/images/zoom_active.png")));
    zoomButton->setToolTip(tr("Zoom Menu"));
    zoomButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // setMenu does not take ownership; the button as parent is what deletes the menu.
    m_zoomButtonMenu = new QMenu(zoomButton);
    zoomButton->setMenu(m_zoomButtonMenu);
    // A press opens the menu at once; the button has no command of its own.
    zoomButton->setPopupMode(QToolButton::InstantPopup);
    zoomButton->setStyleSheet(QString::fromLatin1(kZoomButtonStyle));
    bar->addWidget(zoomButton);
    // addMenu does not take ownership either, so this submenu lives as long as the View menu, not
    // the Zoom button.
    auto *zoomTo = new QMenu(tr("Zoom To"), w->m_viewMenu);
    zoomTo->setStyleSheet(QString::fromLatin1(kZoomSubmenuStyle));
    createZoomMenu(zoomTo);
    m_zoomButtonMenu->addMenu(zoomTo);
    m_zoomButtonMenu->addAction(createZoomInAction());
    m_zoomButtonMenu->addAction(createZoomOutAction());
    // Reuses the window's existing Fit To Page action, so its state is the same here as in other
    // places that show it.
    m_zoomButtonMenu->addAction(w->m_fitToPageAction);

    w->m_spotlightAction = new QAction(QIcon(QStringLiteral(":/images/spotlight_active.png")),
                                       tr("Spotlight"), w->menuMainWindow());
    w->m_spotlightAction->setToolTip(tr("Spotlight"));
    w->m_spotlightAction->setIconText(tr("Spotlight"));
    w->connectCommand(w->m_spotlightAction, &MenuWindow::showSpotlight);
    w->m_coverSheetAction = new QAction(QIcon(QStringLiteral(":/images/coversheet_active.png")),
                                        tr("Cover Sheet"), w->menuMainWindow());
    w->m_coverSheetAction->setToolTip(tr("Cover Sheet"));
    w->m_coverSheetAction->setIconText(tr("Cover Sheet"));
    w->connectCommand(w->m_coverSheetAction, &MenuWindow::showCoversheet);
    bar->addSeparator();
    bar->addAction(w->m_spotlightAction);
    bar->addAction(w->m_coverSheetAction);
    bar->addSeparator();
    bar->addAction(w->m_fullScreenPageAction);

    // Gets no command here and is not put on the bar; it is only created and stored in the window.
    w->m_zoomControlsAction =
        new QAction(QIcon(QStringLiteral(":/images/zoom.png")), tr("Zoom Controls"), w->menuMainWindow());
    w->m_zoomControlsAction->setStatusTip(tr("Zoom Controls"));
    w->m_fullScreenOffAction = new QAction(QIcon(QStringLiteral(":/images/fullscreen_exit.png")),
                                           tr("Full Screen Off"), w->menuMainWindow());
    w->m_fullScreenOffAction->setStatusTip(tr("Full Screen Off"));
    // Two commands hang on this one action: setNormalView is connected first and recordAction
    // second.
    w->connectCommand(w->m_fullScreenOffAction, &MenuWindow::setNormalView);
    w->connectCommand(w->m_fullScreenOffAction, &MenuWindow::recordAction);

    // Top moves the tool bar; it sits at the far end, 5 pixels from the edge.
    w->m_toolbarPositionAction =
        new QAction(QIcon(QStringLiteral(":/images/tlbarTop.png")), tr("Top"), w->menuMainWindow());
    w->m_toolbarPositionAction->setToolTip(tr("Top"));
    w->connectCommand(w->m_toolbarPositionAction, &MenuWindow::setTBPosition);
    // The empty widget expands into all spare length of the bar, which pushes the Top action to
    // the end. It expands in both directions, so this does not depend on the bar being horizontal.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    bar->addWidget(spacer);
    bar->addAction(w->m_toolbarPositionAction);
    auto *gap = new QWidget(bar);
    gap->setFixedWidth(5);
    gap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    bar->addWidget(gap);
    // Must stay last: ToolBarTips watches only the buttons the bar holds when it is constructed,
    // so a button added afterwards would get Qt's own tip placement. The bar owns the object, so
    // no pointer is kept.
    new ToolBarTips(bar);
}

void VLMenu::createCursors()
{
    // The position in this list is the cursor's index, both in the window's m_toolCursors and in
    // cursorHotSpot. Reordering the images means changing the index tests there and every user of
    // m_toolCursors.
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

// For a 32 by 32 pen image, indexes 0 and 1 give (0, 31), index 3 gives (0, 0) and the others (16,
// 16). The index is not checked: a value outside 0 to 11 gets the centre.
QPoint VLMenu::cursorHotSpot(int index, QSize pen)
{
    // Pixel rows count from 0, so the bottom row is height - 1.
    if (index == 0 || index == 1)
        return QPoint(0, pen.height() - 1);
    if (index == 3)
        return QPoint(0, 0);
    return QPoint(pen.width() / 2, pen.height() / 2);
}

// --- options ------------------------------------------------------------------------

void VLMenu::readOptions()
{
    // Format and scope are given explicitly, so the options sit in a per-user INI file on every
    // platform; on Windows the default format would be the registry.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName);
    settings.beginGroup(QStringLiteral("Options"));
    // A reference, so each assignment changes the window's live options directly. A missing file
    // or key gives the default named in the call; of the on/off options only SmoothDrawing is on
    // by default.
    WindowOptions &o = m_vellumo->options;
    o.autoSave = settings.value(QStringLiteral("AutoSave"), false).toBool();
    // Passed on without a default: a missing key arrives as an invalid QVariant, and
    // autoSaveIntervalFrom decides what interval results.
    o.autoSaveInterval = autoSaveIntervalFrom(settings.value(QStringLiteral("AutoSaveInterval")));
    o.autoGroup = settings.value(QStringLiteral("AutoGroup"), false).toBool();
    o.smoothDrawing = settings.value(QStringLiteral("SmoothDrawing"), true).toBool();
    o.useMonitorPageSize = settings.value(QStringLiteral("UseMonitorPageSize"), false).toBool();
    o.checkForUpdates = settings.value(QStringLiteral("CheckForUpdates"), false).toBool();
    settings.endGroup();
    // These two are fixed values, not stored settings, so each call of readOptions puts them back
    // to 2000 and 150.
    o.autoGroupTimeout = 2000;
    o.autoGroupDistance = 150.0;
}
