// The View menu and the zoom actions and menus it shares with the tool bar.
#include "vlmenu.h"

#include "menus/cwhmenuinterface.h"
#include "menus/menuwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

// createZoomActions has to run before this method, because the Zoom To submenu is filled from the
// m_zoomActions array that it sets up.
void VLMenu::createViewMenu()
{
    MenuWindow *w = m_vellumo;
    QMenu *view = w->menuMainWindow()->menuBar()->addMenu(tr("View"));
    w->m_viewMenu = view;

    w->m_fullScreenAction =
        createAction(QStringLiteral(":/images/fullscreen.png"), tr("Full Screen"), tr("Full Screen View"),
                     QKeySequence(Qt::SHIFT + Qt::Key_F), true, 0);
    w->connectCommand(w->m_fullScreenAction, &MenuWindow::setFullScreenView);
    w->connectCommand(w->m_fullScreenAction, &MenuWindow::recordAction);
    view->addAction(w->m_fullScreenAction);
    view->addSeparator();

    // With the entry disabled, m_galleryViewAction is not assigned here, so code that uses it has
    // to allow for that. The cover sheet and spotlight entries below work the same way.
    if (isMenuEnabled(QStringLiteral("Gallery"))) {
        w->m_galleryViewAction = new QAction(tr("Gallery"), w->menuMainWindow());
        w->m_galleryViewAction->setCheckable(true);
        w->m_galleryViewAction->setStatusTip(tr("Open Gallery viewer"));
        w->connectCommand(w->m_galleryViewAction, &MenuWindow::showGallery);
        view->addAction(w->m_galleryViewAction);
    }
    if (w->m_edition == 0) {
        w->m_toolPaletteAction = new QAction(tr("Tool Palette"), w->menuMainWindow());
        w->m_toolPaletteAction->setCheckable(true);
        w->m_toolPaletteAction->setChecked(true);
        w->m_toolPaletteAction->setStatusTip(tr("Open/Close Tool Palette"));
        // triggered fires when the user picks the entry, not on setChecked, so ticking the action
        // from code does not call ToggleWheelVisibility. The connection ends with the main window,
        // but w is a bare pointer and must live as long.
        connect(w->m_toolPaletteAction, &QAction::triggered, w->menuMainWindow(),
                [w](bool checked) { w->ToggleWheelVisibility(checked); });
        view->addAction(w->m_toolPaletteAction);
        // Keeps the tick in step when the palette is opened or closed from the wheel itself. The
        // link is made only if the wheel already exists when this menu is built.
        if (w->menuWheel())
            connect(w->menuWheel(), &CWhMenuInterface::Btn2Pressed, w->m_toolPaletteAction,
                    &QAction::setChecked);
        view->addSeparator();
    }
    if (isMenuEnabled(QStringLiteral("CoverSheet"))) {
        w->m_coverSheetViewAction = createAction(QStringLiteral(":/images/coversheet.png"), tr("Coversheet"),
                                                 tr("Show a coversheet"), QKeySequence(), true, 0);
        w->connectCommand(w->m_coverSheetViewAction, &MenuWindow::showCoversheet);
        view->addAction(w->m_coverSheetViewAction);
    }
    if (isMenuEnabled(QStringLiteral("SpotLight"))) {
        w->m_spotlightViewAction = createAction(QStringLiteral(":/images/spotlight.png"), tr("Spotlight"),
                                                tr("Show the spotlight"), QKeySequence(), true, 0);
        w->connectCommand(w->m_spotlightViewAction, &MenuWindow::showSpotlight);
        view->addAction(w->m_spotlightViewAction);
    }

    w->m_zoomMenu = new QMenu(tr("Zoom"), w->menuMainWindow());
    // One submenu hangs in both the View menu and m_zoomMenu. It is a child of view, so it goes
    // when view goes.
    auto *zoomTo = new QMenu(tr("Zoom To"), view);
    zoomTo->setIcon(QIcon(QStringLiteral(":/images/zoom.png")));
    view->addMenu(zoomTo);
    w->m_zoomMenu->addMenu(zoomTo);
    createZoomMenu(zoomTo);
    // The helper returns the same action on each call, so both menus show one shared enabled
    // state.
    view->addAction(createZoomInAction());
    w->m_zoomMenu->addAction(createZoomInAction());
    view->addAction(createZoomOutAction());
    w->m_zoomMenu->addAction(createZoomOutAction());

    w->m_fitToPageAction = createAction(QString(), tr("Fit to Page"), tr("Set page to default zoom factor"),
                                        QKeySequence(Qt::Key_0), true, 0);
    w->connectCommand(w->m_fitToPageAction, &MenuWindow::fitToPage);
    view->addAction(w->m_fitToPageAction);
    connect(view, &QMenu::aboutToShow, this, &VLMenu::viewMenuAboutToShow);
}

void VLMenu::viewMenuAboutToShow() {}

// --- zoom --------------------------------------------------------------------

void VLMenu::createZoomActions()
{
    // Meant to run once: a second call would make a new group and overwrite the five stored
    // pointers.
    MenuWindow *w = m_vellumo;
    w->m_zoomGroup = new QActionGroup(w->menuMainWindow());
    // The texts are only marked for translation here; tr() looks them up in the loop. Their order
    // fixes the indexes of m_zoomActions: 0 is 500%, 4 is 100%.
    const char *const levels[5] = {QT_TR_NOOP("500%"), QT_TR_NOOP("400%"), QT_TR_NOOP("300%"),
                                   QT_TR_NOOP("200%"), QT_TR_NOOP("100%")};
    for (size_t i = 0; i < 5; ++i) {
        auto *action = new QAction(tr(levels[i]), w->menuMainWindow());
        action->setCheckable(true);
        w->connectCommand(action, &MenuWindow::zoomTo);
        // An action group is exclusive by default, so ticking one level unticks the one before.
        w->m_zoomGroup->addAction(action);
        w->m_zoomActions[i] = action;
    }
    // Index 4 is 100%, the starting level.
    w->m_zoomActions[4]->setChecked(true);
    createZoomInAction();
    createZoomOutAction();
}

// Creates the action on the first call and hands back the stored one afterwards, which relies on
// m_zoomInAction being null until then.
QAction *VLMenu::createZoomInAction()
{
    MenuWindow *w = m_vellumo;
    if (w->m_zoomInAction)
        return w->m_zoomInAction;
    w->m_zoomInAction =
        new QAction(QIcon(QStringLiteral(":/images/zoomin.png")), tr("Zoom In"), w->menuMainWindow());
    // On many keyboards plus is Shift and the equals key, so the second shortcut lets the user
    // zoom in without Shift.
    w->m_zoomInAction->setShortcuts(
        {QKeySequence(Qt::CTRL + Qt::Key_Plus), QKeySequence(Qt::CTRL + Qt::Key_Equal)});
    // The shortcut works whichever window of the application is active, not just the one that owns
    // the action.
    w->m_zoomInAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_zoomInAction->setStatusTip(tr("Zoom In"));
    w->connectCommand(w->m_zoomInAction, &MenuWindow::zoomIn);
    return w->m_zoomInAction;
}

QAction *VLMenu::createZoomOutAction()
{
    MenuWindow *w = m_vellumo;
    if (w->m_zoomOutAction)
        return w->m_zoomOutAction;
    w->m_zoomOutAction =
        new QAction(QIcon(QStringLiteral(":/images/zoomout.png")), tr("Zoom Out"), w->menuMainWindow());
    w->m_zoomOutAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Minus));
    w->m_zoomOutAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_zoomOutAction->setStatusTip(tr("Zoom Out"));
    // Starts disabled to match the 100% tick, the lowest of the five levels. Whatever raises the
    // zoom has to enable it.
    w->m_zoomOutAction->setEnabled(false);
    w->connectCommand(w->m_zoomOutAction, &MenuWindow::zoomOut);
    return w->m_zoomOutAction;
}

// Adding an action does not give the menu ownership, so the same five can sit in several menus and
// show the same tick in each.
void VLMenu::createZoomMenu(QMenu *menu)
{
    for (QAction *action : m_vellumo->m_zoomActions)
        menu->addAction(action);
}
