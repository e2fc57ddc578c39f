#include "vlmenu.h"

#include "menus/actionmanager.h"
#include "base/constants.h"
#include "shell/vellumo.h"

#include <QAction>
#include <QSettings>
#include <QToolBar>
#include <QUndoGroup>

VLMenu::VLMenu(Vellumo *window) : QObject(window), m_vellumo(window)
{
    // Undo and Redo work on the current page's stack; Exit closes the window.
    window->m_undoAction = createAction(QString(), tr("Undo"), tr("Undo"), QKeySequence(), true, 55);
    window->m_redoAction = createAction(QString(), tr("Redo"), tr("Redo"), QKeySequence(), true, 56);
    connect(window->m_undoAction, &QAction::triggered, window->m_undoGroup, &QUndoGroup::undo);
    connect(window->m_redoAction, &QAction::triggered, window->m_undoGroup, &QUndoGroup::redo);
    window->m_exitAction = createAction(QString(), tr("E&xit"), tr("Exit"), QKeySequence(), true, 7);
    connect(window->m_exitAction, &QAction::triggered, window, &Vellumo::close);

    createToolbars();
    setupToolbars();
    window->initPGThumbnail();
    window->addPageAfterImpl(QString());
    updateEditMenu();
}

VLMenu::~VLMenu() = default;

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

    QToolBar *bar = w->m_mainToolBar;
    bar->addAction(w->m_undoAction);
    bar->addAction(w->m_redoAction);
    connect(w->m_undoGroup, &QUndoGroup::canUndoChanged, w->m_undoAction, &QAction::setEnabled);
    connect(w->m_undoGroup, &QUndoGroup::canRedoChanged, w->m_redoAction, &QAction::setEnabled);
    bar->addSeparator();
    // The page label: "page of count".
    w->updatePageLabel();
    w->pageLabel.setGeometry(0, 0, 50, 10);
    bar->addWidget(&w->pageLabel);
    bar->addSeparator();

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

void VLMenu::readOptions()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                       programName);
    settings.beginGroup(QStringLiteral("Options"));
    WindowOptions &o = m_vellumo->options;
    o.autoSave = settings.value(QStringLiteral("AutoSave"), false).toBool();
    o.autoSaveInterval = settings.value(QStringLiteral("AutoSaveInterval"), 10).toInt();
    o.autoGroup = settings.value(QStringLiteral("AutoGroup"), false).toBool();
    o.smoothDrawing = settings.value(QStringLiteral("SmoothDrawing"), true).toBool();
    o.useMonitorPageSize = settings.value(QStringLiteral("UseMonitorPageSize"), false).toBool();
    o.checkForUpdates = settings.value(QStringLiteral("CheckForUpdates"), false).toBool();
    settings.endGroup();
    o.autoGroupTimeout = 2000;
    o.autoGroupDistance = 150.0;
}
