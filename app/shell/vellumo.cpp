/*
 * Builds the main window around a set of pages and carries requests between its parts. The
 * constructor runs init(), initVellumo() and initCommon() in that order, because later steps use
 * objects that earlier ones made; the destructor takes the views down before the pages, and the
 * pages before the components they reach. Text commands and document paths enter through
 * handleMessage(). Pages and items report what was finished, changed or removed, and the window
 * passes this on to the action recorder and the state manager. Closing or replacing a document
 * goes through requestToSaveFile(), where true means that the operation must stop.
 */
#include "vellumo.h"

#include "storage/vellumofilemanager.h"

#include "pgthumbnail.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"

#include "meeting/statemanager.h"
#include "menus/actionmanager.h"
#include "menus/cwhmenuinterface.h"
#include "menus/orvixmonitor.h"
#include "menus/vlmenu.h"
#include "panels/ccoversheet.h"
#include "panels/gallerypanel.h"
#include "panels/spotlight.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"
#include "base/attributemanager.h"
#include "base/constants.h"
#include "base/helpers.h"
#include "base/optionsfile.h"

#include "shared/wheelnames.h"
#include "menus/vlobjectactions.h"
#include "storage/actionplayback.h"
#include "storage/actionrecorder.h"
#include "storage/logfile.h"
#include "tools/annotateview.h"
#include "tools/vldesktop.h"
#include "tools/vltexttool.h"

#include <modalquestions.h>
#include <screenfacts.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QShowEvent>
#include <QDebug>
#include <QFrame>
#include <QGraphicsWidget>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// A tool bar docked in a main window paints a gradient background black
// unless its rule also sets a border; "border: none" keeps the look. The
// button under the pointer is lit but stays dark enough for its white label
// (the style's own hover panel is near white), and the tool tips keep dark
// text on a light ground (they take the bar's rules, white text included).
const char *const kToolbarStyle =
    "QToolBar {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #6E777F, stop:1 #3C464F);"
    "border: none;}"
    "QWidget {\ncolor: #FFFFFF;\npadding-left: 8px;\npadding-right: 8px;\npadding-top: 2px;\n"
    "padding-bottom: 2px;\n}QToolButton:checked {background: #A8A8A8;color: #FFC313;}"
    "QToolButton::pressed {background: #A8A8A8;color: #FFC313;}"
    "QToolButton:hover:!checked {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #85909A, "
    "stop:1 #4C5863); border: none; border-radius: 4px;}"
    "QToolTip {color: #232629; background: #F7F7F2; border: 1px solid #3C464F; padding: 2px;}";
// Chosen at run time in place of kToolbarStyle when Runtime::isMacOS() holds. It fixes the bar's
// height at 63 pixels and also colours the bar's separators and handle.
const char *const kToolbarStyleMac =
    "QToolBar {margins: 1px;spacing: 0px;\nbackground: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 "
    "#6E777F, stop:1 #3C464F);\nheight: 63px;\n}QWidget {\nbackground: qlineargradient(x1:0 y1:0 "
    "x2:0 y2:1, stop:0 #6E777F, stop:1 #3C464F);\ncolor: #FFFFFF;\npadding-right: 20px;\n"
    "padding-top: 6px;\npadding-bottom: 6px;\n}QToolBar::separator {width: 1px;background: "
    "#292E33;}QToolBar::handle {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #6E777F, "
    "stop:1 #3C464F);}QToolButton:checked {background: #A8A8A8;color: #FFC313;}"
    "QToolButton::pressed {background: #A8A8A8;color: #FFC313;}";
const char *const kMenuBarStyle =
    "QMenuBar {\nbackground: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #E4E4E4, stop:1 "
    "#A8A8A8);}QMenuBar::item{background: transparent; color: black}";
const char *const kPageLabelStyle =
    "QLabel {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #6E777F, stop:1 #3C464F);}";

// The files "-m" will replay, walked as checkArguments() walks the list.
QStringList replayedFiles(const QStringList &arguments)
{
    QStringList files;
    // The bound i + 1 < size guarantees that an option has a value behind it, so at(++i) stays in
    // range and a trailing "-m" without a file is ignored. The "-f" value is skipped so that a
    // file name starting with "-m" is not taken for an option. For example "-f a.ovl -m r1 -m r2
    // -t s -m r3" gives r1 and r2, since the walk ends at "-t".
    for (int i = 0; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.size() < 2 || argument.at(0) != QLatin1Char('-'))
            continue;
        const QChar option = argument.at(1);
        if (option == QLatin1Char('m'))
            files << arguments.at(++i);
        else if (option == QLatin1Char('f'))
            ++i;
        else if (option == QLatin1Char('t'))
            break;
    }
    return files;
}

} // namespace

Vellumo::Vellumo() : QMainWindow(nullptr)
{
    // Before anything reads a setting: a FIFO as the options file would
    // hold the start.
    const QString optionsRefused = guardOptionsFile();
    // These three build on each other: init() makes the cover sheet and undo group, initVellumo()
    // sets the title prefix, and initCommon() creates the view, menus and layout.
    init();
    initVellumo();
    initCommon();
    // The refusal was found before there was a window to show it; it is reported only now that
    // initCommon() has built one.
    if (!optionsRefused.isEmpty())
        showInformation(optionsRefused);
    initGalleryWidget();
    initConnectPanel();
    setTBPosition();
    initBackgroundSetting();
    setProgramTitle(documentName);
    // The welcome dialog arrives with its own command.
    QTimer::singleShot(1000, this, &Vellumo::setupFirstView);
    // Goes last because the options given on the command line act on a complete window.
    checkArguments();
}

Vellumo::~Vellumo()
{
    // The wheel shows its own main menu once vellumo is gone.
    if (m_wheelMenu)
        m_wheelMenu->Set1stLevelMenuId(L"MenuMain");
    // Goes early, while the window's own parts still exist.
    VellumoFileManager::Destroy();
    // The spotlight is a window of its own; it must not outlive the window.
    delete m_spotLight;
    m_spotLight = nullptr;

    // Stopped before the teardown below starts changing pages. The object itself lives on until
    // the pages are gone, because itemChanged() and the group reports still test and use the
    // pointer.
    if (m_actionRecorder)
        m_actionRecorder->stop();
    if (m_currentPage)
        m_currentPage->clearSelection();
    clearItems();
    endMeeting();
    // Has to happen before the attribute manager is reset at the end. initCommon() reads the same
    // two keys at the next start.
    if (m_attributeManager) {
        m_attributeManager->setValue(QStringLiteral("MainWindow"), QStringLiteral("size"), size());
        m_attributeManager->setValue(QStringLiteral("MainWindow"), QStringLiteral("pos"), pos());
    }
    delete m_textTool;
    m_textTool = nullptr;
    m_menus.reset();
    if (m_view)
        m_view->setScene(nullptr);
    // The full-screen tool bar lives on the main view; the annotate view is
    // a window of its own that may still show a page.
    m_fullScreenManager.reset();
    m_annotateView.reset();

    // The sidebar's views show the pages: the sidebar goes first, then the
    // pages, before the components they reach.
    const QVector<PageScene *> pages = getPageScenes();
    delete m_thumbnailPanel;
    m_thumbnailPanel = nullptr;
    m_pgThumbnail = nullptr;
    // The undo group is a child of the window and outlives this loop, so each page's stack leaves
    // the group before the page is deleted.
    for (PageScene *page : pages) {
        m_undoGroup->removeStack(page->undoStack());
        delete page;
    }
    m_currentPage = nullptr;
    m_orvixMonitor.reset();
    m_wheelMenu.reset();
    // Reset only after the pages, which get this holder as a bare pointer from textBoxHolder().
    m_textBoxHolder.reset();
    m_actionRecorder.reset();
    m_actionPlayback.reset();
    m_logFile.reset();
    m_attributeManager.reset();
}

void Vellumo::setMenuMeeting(std::unique_ptr<StateManager> meeting)
{
    // A meeting that is already held is destroyed by this assignment, after the new one has taken
    // its place. Use endMeeting() when the old one must go without a successor.
    m_stateManager = std::move(meeting);
}

void Vellumo::endMeeting()
{
    // Moved into a local first, so m_stateManager is already null while the meeting is being
    // destroyed. Item reports that arrive during that time find no meeting and return instead of
    // reaching a half-destroyed object.
    std::unique_ptr<StateManager> meeting = std::move(m_stateManager);
    meeting.reset();
}

void Vellumo::init()
{
    // Item ids start afresh with the window, before the first page or item is made.
    resetItemIdCounter();
    ensureVellumoResources();
    m_savedCursor = cursor();
    m_defaultTextFont = VLTextTool::defaultFont();
    // Paste must not offer a text that was copied before this run.
    QApplication::clipboard()->clear();
    m_undoGroup = new QUndoGroup(this);
    // Has no parent and no scene at this point; the unique_ptr owns it, not Qt's object tree.
    m_textBoxHolder = std::make_unique<QGraphicsWidget>();
    // Made here rather than in initView(), which already uses it to set its window, settings and
    // view.
    m_coverSheet = new CCoverSheet(this);
    m_itemMenu = new QMenu(this);
    m_fullScreenViewAction = new QAction(tr("Full Screen View"), this);
}

void Vellumo::initVellumo()
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/vellumo512x512_final.png")));
    setEdition(programName);
    // The leading :: picks the global title; the member m_programTitle receives a copy, which
    // setProgramTitle() puts in front of the document name.
    setApplicationTitle(::programTitle);
    m_programTitle = ::programTitle;
    pageLabel.setStyleSheet(QString::fromLatin1(kPageLabelStyle));
}

void Vellumo::initCommon()
{
    // A QSettings object created without its own names or format takes them from these static
    // values, so they are set before the components below are built.
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvra"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kelvra.com"));
    QCoreApplication::setApplicationName(programName);
    QSettings::setDefaultFormat(QSettings::IniFormat);

    // Only created and connected here. It is started further down, once readOptions() has run.
    autosaveTimer = new QTimer(this);
    connect(autosaveTimer, &QTimer::timeout, this, &Vellumo::autoSaveFile);

    m_actionManager = new ActionManager(this);
    m_logFile = std::make_unique<LogFile>();
    m_actionPlayback = std::make_unique<ActionPlayback>(this);
    m_actionRecorder = std::make_unique<ActionRecorder>(this);
    setMenuBar(new QMenuBar(this));

    // Gives documentName its first value, which the constructor later shows in the window title.
    untitledFileName(documentName);
    m_mode = ShapeMode::Pen;
    m_attributeManager = std::make_unique<AttributeManager>();

    // Width and height fall back separately: a reported size of 0 x 900 gives a page of 1024 x
    // 900, and no usable size at all gives 1024 x 768. The page rectangle is thus never empty.
    const QSize screen = ScreenFacts::instance().primarySize();
    m_pageRect =
        QRectF(0, 0, screen.width() > 0 ? screen.width() : 1024, screen.height() > 0 ? screen.height() : 768);
    pageRectWorking = m_pageRect;

    // The order matters: initView() needs m_pageRect, and initLayoutVellumo() places both m_view
    // and the thumbnail panel in the splitter, so both must exist by then. The two connections
    // after it also need m_pgThumbnail.
    initView();
    initWheel();
    m_menus = std::make_unique<VLMenu>(this);
    initOtherViews();
    m_view->setScene(m_currentPage);
    initLayoutVellumo();

    connect(this, QOverload<int>::of(&Vellumo::deletePage), m_pgThumbnail, &PGThumbnail::deletePage);
    connect(this, QOverload<int>::of(&Vellumo::currentPage), m_pgThumbnail, &PGThumbnail::currentPage);

    m_savedCursor = cursor();
    m_defaultTextFont = VLTextTool::defaultFont();
    ShapeTextItem::s_TextMode = 2;
    setAttribute(Qt::WA_StaticContents);

    // Restores what the destructor stored; without a stored value the default size and position
    // apply.
    resize(m_attributeManager->value(QStringLiteral("MainWindow"), QStringLiteral("size"), defaultWindowSize)
               .toSize());
    move(m_attributeManager->value(QStringLiteral("MainWindow"), QStringLiteral("pos"), defaultWindowPos)
             .toPoint());

    initSystray();
    // The background dialog arrives with its own class.
    m_menus->readOptions();

    startAutosaveTimer();

    m_logFile->start();
    // This run records into the oldest file of the ring, which may be the
    // very recording the command line asks to replay.
    m_actionRecorder->keepFiles(replayedFiles(QCoreApplication::arguments()));
    m_actionRecorder->start(QString());

    if (options.autoSave)
        startAutosaveTimer();
    // The update check arrives with its own class.
    fullScreenMode = false;
}

void Vellumo::initView()
{
    m_view = new VLView(this);
    connect(m_view, &VLView::displayMessage, this, &Vellumo::displayMessage);
    // The path for eraserSizeChosen(): it emits setEraserIndex, and this connection carries the
    // size to the view.
    connect(this, &Vellumo::setEraserIndex, m_view, &VLView::setEraserSizeIndex);
    m_view->setSceneRect(m_pageRect);
    m_view->fitInView(m_pageRect, Qt::KeepAspectRatio);
    m_view->setAcceptDrops(true);
    m_coverSheet->setWindow(this);
    m_coverSheet->restoreSettings();
    m_coverSheet->setView(m_view);
    m_view->setCoverSheet(m_coverSheet);
    connect(this, &Vellumo::resetCursor, m_view, &VLView::resetCursor);
    setViewStyleSheet(false);
    m_view->setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    m_view->setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Qt then no longer widens repaints to cover antialiased edges. An item's boundingRect() must
    // include its soft edge, or moving the item leaves traces behind.
    m_view->setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    m_view->setAlignment(Qt::AlignCenter);
    // The background is painted once into a pixmap and reused. Code that changes what the
    // background draws has to invalidate that cache, or the old picture stays.
    m_view->setCacheMode(QGraphicsView::CacheBackground);
}

void Vellumo::initWheel()
{
    // The driver monitor subscribes to the stylus driver.
    m_orvixMonitor = std::make_unique<vellumo::OrvixMonitor>(this);
    // A wheel that already exists is kept, with its state; only a missing one is created.
    if (!m_wheelMenu)
        m_wheelMenu = std::make_unique<CWhMenuInterface>(this);
    m_wheelMenu->setShowable(true);
    // A tool picked on the wheel arrives in shapeUpdate() through its action, while a shape index
    // chosen there goes straight to setMode().
    for (QAction *tool : m_wheelMenu->toolActions())
        connect(tool, &QAction::triggered, this, &Vellumo::shapeUpdate);
    connect(m_wheelMenu.get(), &CWhMenuInterface::ShapeShapeIndexUpdated, this, &Vellumo::setMode);
}

PGThumbnail *Vellumo::initPGThumbnail()
{
    // Must run before initLayoutVellumo(), which inserts the panel in the splitter. The thumbnail
    // view belongs to the panel: the destructor deletes the panel and merely clears the pointer to
    // the view.
    m_thumbnailPanel = new PGThumbnailPanel(this, true, 0);
    m_thumbnailPanel->setStyleSheet(
        QStringLiteral("QWidget {\nborder-width: 2px;\nbackground: transparent;\n}"));
    m_pgThumbnail = m_thumbnailPanel->thumbnail();
    return m_pgThumbnail;
}

void Vellumo::initLayoutVellumo()
{
    m_centralWidget = new QWidget();
    m_centralLayout = new QHBoxLayout(m_centralWidget);
    m_centralLayout->setContentsMargins(0, 12, 0, 12);

    m_splitter = new QSplitter(Qt::Horizontal, m_centralWidget);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(10);
    // While the handle is dragged only a marker moves; the frame is resized on release, so the
    // page view is refitted once instead of at every step.
    m_splitter->setOpaqueResize(false);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle {\nbackground: transparent;\n}"));

    // Being created with the splitter as parent already adds the frame to it, at index 0.
    m_mainFrame = new QFrame(m_splitter);
    m_mainFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_mainFrame->setLineWidth(2);
    m_mainFrame->setStyleSheet(QStringLiteral("QFrame {\nbackground: transparent;\nborder-radius: 8px; \n}"));
    auto *frameLayout = new QVBoxLayout(m_mainFrame);
    frameLayout->addSpacing(30);
    frameLayout->addWidget(m_view);
    frameLayout->addSpacing(30);
    // The page view fits itself into the frame whenever the frame changes.
    m_mainFrame->installEventFilter(this);

    // Inserting the sidebar at 0 pushes the frame to index 1. The stretch factor set below for
    // index 1 therefore lets the page area, not the sidebar, take the extra width.
    m_splitter->insertWidget(0, m_thumbnailPanel);
    m_centralWidget->setStyleSheet(
        QStringLiteral("QWidget {\nbackground-image: url(:/images/woodgrain_background_vl.png);\n}"));
    setCentralWidget(m_centralWidget);
    m_centralLayout->addWidget(m_splitter);
    m_splitter->setStretchFactor(1, 1);

    addFlip();
    if (m_mainToolBar)
        m_mainToolBar->setStyleSheet(
            QString::fromLatin1(Runtime::isMacOS() ? kToolbarStyleMac : kToolbarStyle));
    menuBar()->setStyleSheet(QString::fromLatin1(kMenuBarStyle));
}

QWidget *Vellumo::mainFrame() const
{
    return m_mainFrame;
}

// Each call moves the tool bar to the other side, so the constructor's single call leaves it
// opposite to the initial value of toolbarAtBottom. The sidebar's button is adjusted even when
// there is no tool bar; the rest needs both the bar and its action.
void Vellumo::setTBPosition()
{
    if (m_thumbnailPanel)
        m_thumbnailPanel->changePageButtonPosition();
    // On macOS the menu bar is not part of the window and takes no height. Elsewhere, with a menu
    // bar of 22 and a tool bar of 60 pixels, the central widget goes to y 22 with the bar at the
    // bottom and to y 82 with it on top.
    const int h = Runtime::isMacOS() ? 0 : menuBar()->height();
    if (!m_mainToolBar || !m_toolbarPositionAction)
        return;
    if (!toolbarAtBottom) {
        toolbarAtBottom = true;
        if (m_centralWidget)
            m_centralWidget->move(0, h);
        m_mainToolBar->hide();
        // Icon and text name the place the next click leads to, not the present one: a bar at the
        // bottom offers "Top".
        m_toolbarPositionAction->setIcon(QIcon(QStringLiteral(":/images/toolbarup_active.png")));
        m_toolbarPositionAction->setText(tr("Top"));
        m_toolbarPositionAction->setToolTip(tr("Top"));
        addToolBar(Qt::BottomToolBarArea, m_mainToolBar);
        m_mainToolBar->show();
    } else {
        toolbarAtBottom = false;
        if (m_centralWidget)
            m_centralWidget->move(0, h + m_mainToolBar->height());
        m_mainToolBar->hide();
        m_toolbarPositionAction->setIcon(QIcon(QStringLiteral(":/images/toolbardown_active.png")));
        m_toolbarPositionAction->setText(tr("Bottom"));
        m_toolbarPositionAction->setToolTip(tr("Bottom"));
        addToolBar(Qt::TopToolBarArea, m_mainToolBar);
        m_mainToolBar->show();
    }
    // The gallery is closed before it changes sides, then given its height of 270 and told which
    // edge the tool bar now uses.
    closeGallery();
    if (m_galleryPanel) {
        m_galleryPanel->resize(m_galleryPanel->width(), 270);
        m_galleryPanel->toggleGalleryPanel(toolbarAtBottom ? 1 : 0, false);
    }
}

void Vellumo::setupFirstView()
{
    // Cleared before any early return, so a settleFirstView() that comes later does nothing and
    // cannot undo a view the user has since changed.
    m_firstViewDue = false;
    if (!m_currentPage || !m_view)
        return;
    // Skips the fit when settleFirstView() has already made it and nothing moved since. A viewport
    // that grew from 800 to 900 pixels, another page rectangle, or a zoom or scroll (both are in
    // viewportTransform()) makes the comparison fail, and the view is fitted again.
    if (m_firstFit.made && m_firstFit.port == m_view->viewport()->size()
        && m_firstFit.page == m_currentPage->sceneRect()
        && m_firstFit.transform == m_view->viewportTransform())
        return;
    fitFirstView();
}

void Vellumo::fitFirstView()
{
    m_view->fitInView(m_currentPage->sceneRect(), Qt::KeepAspectRatio);
    m_view->setSceneRect(m_currentPage->sceneRect());
}

// Makes the first fit ahead of the one-second timer, so the page does not visibly jump when the
// timer fires. After setupFirstView() has run it has no effect.
void Vellumo::settleFirstView()
{
    if (!m_firstViewDue || !m_currentPage || !m_view)
        return;
    // A hidden window's parts do not have their final sizes yet, so the fit is put off until
    // showEvent().
    if (!isVisible()) {
        m_firstViewOnShow = true;
        return;
    }
    fitFirstView();
    // Taken after the fit, so that setupFirstView() compares against the finished result.
    m_firstFit = {true, m_view->viewport()->size(), m_currentPage->sceneRect(), m_view->viewportTransform()};
}

void Vellumo::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window's parts have their sizes by now.
    if (m_firstViewOnShow) {
        m_firstViewOnShow = false;
        settleFirstView();
    }
}

void Vellumo::setProgramTitle(QString &name)
{
    setWindowTitle(m_programTitle + tr(": ") + name);
}

QString Vellumo::getProgramTitle()
{
    const QString title = windowTitle();
    return title.isEmpty() ? QString() : title;
}

void Vellumo::resizeEvent(QResizeEvent *event)
{
    // The gallery is no part of the layout: it keeps the page area's width
    // and, with the tool bar at the bottom, its bottom edge on the central
    // widget's.
    if (m_galleryPanel && m_centralWidget && m_mainFrame) {
        // With the bar at the bottom, a central widget 700 high and a gallery 270 high give y 430.
        // With the bar on top the gallery keeps its y and only its width follows the frame.
        const QRect g = m_galleryPanel->geometry();
        const int y = toolbarAtBottom ? m_centralWidget->height() - g.height() : g.y();
        m_galleryPanel->setGeometry(g.x(), y, m_mainFrame->width() + centralMargin(), g.height());
    }
    if (m_connectPanel && m_centralWidget) {
        // For a central widget 1000 wide the panel stands at x 780 when out, showing 220 pixels,
        // at x 980 during a session, leaving a strip of 20, and otherwise at x 1000, just past the
        // right edge.
        const int w = m_centralWidget->width();
        const int x = m_connectPanelOut ? w - 220 : (isConnectPanelInSession() ? w - 20 : w);
        m_connectPanel->move(x, 80);
    }
    QMainWindow::resizeEvent(event);
}

void Vellumo::closeEvent(QCloseEvent *event)
{
    // Tested before the save question, so no question is asked for a close that would be refused
    // anyway.
    if (refusedWhileWaiting()) {
        event->ignore();
        return;
    }
    if (requestToSaveFile(false)) {
        event->ignore();
        return;
    }
    // Recorded only once nothing can stop the close any more; a cancelled exit leaves no entry in
    // the recording.
    if (m_actionRecorder)
        m_actionRecorder->recordAction(m_exitAction);
    event->accept();
}

// Takes the start message from startWindow() and later ones from the running SingleApplication. A
// message that matches none of the cases is dropped without a report.
void Vellumo::handleMessage(const QString &message)
{
    if (message.isEmpty())
        return;
    // Tested first and with contains(), so a text with ".ovl" anywhere in it is opened as a path.
    // The save question comes up only for a modified document, and true from it keeps the present
    // one open.
    if (message.contains(QLatin1String(".ovl"), Qt::CaseInsensitive)) {
        if (modified && requestToSaveFile(false))
            return;
        openDataFile(message);
        return;
    }
    if (message == QLatin1String(wheelprotocol::msg::kSnapshot)) {
        pageAddSnapshot();
        return;
    }
    if (message == QLatin1String(wheelprotocol::msg::kAnnotation)) {
        qDebug() << QString::fromLatin1(wheelprotocol::msg::kAnnotation);
        if (m_wheelMenu)
            m_wheelMenu->StartAnnotation();
        return;
    }
}

void Vellumo::fileNew()
{
    if (refusedWhileWaiting())
        return;
    if (requestToSaveFile(false))
        return;
    // Reached only after both checks have let the operation pass, so a refusal leaves name, pages
    // and copied items untouched. An empty m_FileName marks a document without a file, which is
    // also what startWindow() looks for.
    untitledFileName(documentName);
    VellumoFileManager::Instance()->m_FileName.clear();
    deleteAllPages();
    if (m_view)
        m_view->setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    // Copied items do not carry over into the new document.
    clearItems();
}

void Vellumo::dataUpdated()
{
    setDocumentModified();
}

void Vellumo::setDocumentModified()
{
    // Two separate flags: handleMessage() looks at the first before it replaces the document,
    // while the second concerns autosaving alone.
    modified = true;
    modifiedSinceAutosave = true;
}

void Vellumo::showUpdateAvailable(QString version, QString address)
{
    ModalQuestions::instance().message(QMessageBox::Information, this, tr("Update"),
                                       tr("Update available: ") + version + QLatin1Char('\n') + address,
                                       QMessageBox::Ok, QMessageBox::Ok);
}

void Vellumo::doExitFromSysTray()
{
    // True from the save question keeps the program running.
    if (!requestToSaveFile(false))
        QCoreApplication::quit();
}

bool Vellumo::isCoverSheetOn()
{
    return m_coverSheet && m_coverSheet->isOn();
}

void Vellumo::updateFullScreen()
{
    if (m_coverSheet)
        m_coverSheet->setAllCovered();
}

QWidget *Vellumo::currentView() const
{
    // The annotation view takes over while the desktop is annotated.
    if (annotating && m_annotateView)
        return m_annotateView.get();
    return m_view;
}

int Vellumo::getEraserPenSizeIndex() const
{
    return m_view ? m_view->eraserSize() : 0;
}

QRect Vellumo::getMainRect() const
{
    return m_mainFrame ? m_mainFrame->frameRect() : QRect();
}

QRect Vellumo::getCurrentPageRect() const
{
    // This is the view widget's size placed at the origin, not the page's scene rectangle.
    return m_view ? QRect(QPoint(0, 0), m_view->size()) : QRect();
}

void Vellumo::updateUndoRedoActions()
{
    // Once the menus exist they do the whole update. The code below serves calls that arrive
    // before initCommon() has made them or after the destructor has reset them.
    if (m_menus) {
        m_menus->undoRedoActionUpdate();
        return;
    }
    if (m_undoAction)
        m_undoAction->setEnabled(m_undoGroup && m_undoGroup->canUndo());
    if (m_redoAction)
        m_redoAction->setEnabled(m_undoGroup && m_undoGroup->canRedo());
    updateUndoRedoImages();
}

namespace {

// Loading an icon reads its image file: each action loads one when its state
// changes, not on every page change and menu opening.
void setStateIcon(QAction *action, const QString &active, const QString &disabled)
{
    if (!action)
        return;
    const bool enabled = action->isEnabled();
    // The property remembers the state the icon was last loaded for. On the first call it is
    // invalid, so the icon is loaded whatever the state; a second call with the same state returns
    // without touching the file.
    const QVariant shown = action->property("vellumoIconEnabled");
    if (shown.isValid() && shown.toBool() == enabled)
        return;
    action->setIcon(QIcon(enabled ? active : disabled));
    action->setProperty("vellumoIconEnabled", enabled);
}

} // namespace

// Reads each action's enabled state, so setEnabled() has to come first, as in
// updateUndoRedoActions().
void Vellumo::updateUndoRedoImages()
{
    setStateIcon(m_undoAction, QStringLiteral(":/images/undo_active.png"),
                 QStringLiteral(":/images/undo_disabled.png"));
    setStateIcon(m_redoAction, QStringLiteral(":/images/redo_active.png"),
                 QStringLiteral(":/images/redo_disabled.png"));
}

void Vellumo::clearItems()
{
    // The copy list owns its items. qDeleteAll() leaves the dangling pointers in the list, so
    // clear() must follow; with that, a repeated call finds an empty list and does nothing.
    qDeleteAll(m_copyList);
    m_copyList.clear();
}

void Vellumo::clearTextSelection()
{
    if (m_currentPage)
        m_currentPage->clearTextSelection();
}

// --- what pages, items and the view ask of the window ------------------------------

PageWindow::DrawingOptions Vellumo::drawingOptions() const
{
    // Returned by value: a page that keeps the result does not see later option changes and has to
    // ask again.
    DrawingOptions drawing;
    drawing.smoothDrawing = options.smoothDrawing;
    drawing.autoGroup = options.autoGroup;
    drawing.autoGroupTimeout = options.autoGroupTimeout;
    drawing.autoGroupDistance = options.autoGroupDistance;
    return drawing;
}

QGraphicsItem *Vellumo::textBoxHolder() const
{
    // The window keeps ownership; callers must not delete the holder.
    return m_textBoxHolder.get();
}

QCursor Vellumo::toolCursor(ShapeMode::Mode mode) const
{
    if (mode == ShapeMode::Pen)
        return m_toolCursors[0];
    if (mode == ShapeMode::Highlighter)
        return m_toolCursors[1];
    // Index 0 is the pen and 1 the highlighter; every other mode shares the cursor at index 2.
    return m_toolCursors[2];
}

void Vellumo::eraserSizeChosen(int size)
{
    emit setEraserIndex(size);
}

void Vellumo::pageFocusIn(QFocusEvent *event)
{
    // Lets a page hand its focus event to the window's handler, which is not callable from
    // outside.
    focusInEvent(event);
}

void Vellumo::closeGalleryForDrag()
{
    // Only a gallery that is out is slid away, and so brought back after the
    // drop.
    if (!m_galleryPanel || m_galleryPanel->isHidden())
        return;
    toggleGallery(false);
    // Set only when this call really closed the gallery, so one that was hidden before the drag is
    // not opened by the drop.
    m_galleryClosedByView = true;
}

bool Vellumo::isDataLogging() const
{
    return m_logFile && m_logFile->isStarted();
}

bool Vellumo::isRecording() const
{
    return m_actionRecorder && m_actionRecorder->isRecording();
}

XMLStreamWriter *Vellumo::dataLogWriter()
{
    // Null while the log is not running, so callers have to test the result before writing. The
    // log file keeps ownership of the writer.
    return isDataLogging() ? m_logFile->getXML() : nullptr;
}

XMLStreamWriter *Vellumo::recorderWriter()
{
    // Follows the same rule as dataLogWriter(): null unless a recording is in progress.
    return isRecording() ? m_actionRecorder->getXML() : nullptr;
}

void Vellumo::itemFinished(QGraphicsItem *item, bool asNew)
{
    if (!m_stateManager || !item)
        return;
    // The casts are static and rely on type() alone, so a class that returns one of these codes
    // must really be the class cast to. Other types are not passed to the meeting. For shapes
    // asNew is not handed on.
    switch (item->type()) {
    case ItemType::Stroke:
        m_stateManager->addItem(static_cast<ShapePenItem *>(item), asNew);
        break;
    case ItemType::Shape:
        m_stateManager->addItem(static_cast<ShapeItem *>(item));
        break;
    case ItemType::TextBox:
        m_stateManager->addTextItem(static_cast<ShapeTextItem *>(item), asNew);
        break;
    default:
        break;
    }
}

void Vellumo::itemChanged(int actionCode, QGraphicsItem *item)
{
    // The local recording is served first, then the meeting; each works without the other.
    if (m_actionRecorder)
        m_actionRecorder->updateItem(actionCode, item);
    if (m_stateManager)
        m_stateManager->updateItem(actionCode, item);
}

void Vellumo::itemRemoved(QGraphicsItem *item)
{
    if (!m_stateManager || !item)
        return;
    // Groups are told apart by their type code, other items by a dynamic_cast. An item that is
    // neither a group nor a ShapeBaseItem is ignored.
    if (item->type() == ItemType::Group)
        m_stateManager->deleteItem(static_cast<SelectionGroup *>(item));
    else if (auto *base = dynamic_cast<ShapeBaseItem *>(item))
        m_stateManager->deleteItem(base);
}

void Vellumo::groupRecorded(QString &ids)
{
    if (m_actionRecorder)
        m_actionRecorder->groupRecord(ids);
}

void Vellumo::ungroupRecorded(QString &ids)
{
    if (m_actionRecorder)
        m_actionRecorder->ungroupRecord(ids);
}

// The pages' text reports go to the tool of the view in use, when it has
// one: the annotation view's while annotating, else the main view's.
bool Vellumo::hasTextTool() const
{
    return textToolInUse() != nullptr;
}

bool Vellumo::isTextToolVisible() const
{
    VLTextTool *tool = textToolInUse();
    return tool && tool->isVisible();
}

void Vellumo::refreshTextTool()
{
    if (VLTextTool *tool = textToolInUse())
        tool->reset(false);
}

bool Vellumo::takeTextToolColorDialogOpen()
{
    // Reads and clears the mark in one step: after the dialog was shown once, the first call
    // returns true and the next false.
    VLTextTool *tool = textToolInUse();
    if (!tool || !tool->m_colorDialogShown)
        return false;
    tool->m_colorDialogShown = false;
    return true;
}

void Vellumo::textCharFormatChanged(const QTextCharFormat &format)
{
    if (VLTextTool *tool = textToolInUse())
        tool->currentCharFormatChanged(format);
}

void Vellumo::textBlockFormatChanged(const QTextBlockFormat &format)
{
    if (VLTextTool *tool = textToolInUse())
        tool->currentBlockFormatChanged(format);
}

void Vellumo::textListFormatChanged(const QTextList *list)
{
    if (VLTextTool *tool = textToolInUse())
        tool->currentListFormatChanged(list);
}

void Vellumo::itemMenuAboutToShow()
{
    if (m_actionManager)
        m_actionManager->itemMenuAboutToShow();
}

void Vellumo::fillPageMenu(QMenu *menu)
{
    // Actions that were not created are left out. Separators that end up side by side are no
    // problem, since QMenu collapses them by default.
    auto addIf = [menu](QAction *action) {
        if (action)
            menu->addAction(action);
    };
    // Offers the way out in full screen and the way in otherwise; the zoom menu below is likewise
    // left out in full screen.
    addIf(fullScreenMode ? m_fullScreenOffAction : m_fullScreenViewAction);
    menu->addSeparator();
    addIf(m_undoAction);
    addIf(m_redoAction);
    menu->addSeparator();
    addIf(m_copyAction);
    addIf(m_pasteAction);
    addIf(m_selectAllAction);
    menu->addSeparator();
    if (m_pageMenu)
        menu->addMenu(m_pageMenu);
    if (m_zoomMenu && !fullScreenMode)
        menu->addMenu(m_zoomMenu);
    if (m_backgroundSettingsAction) {
        menu->addSeparator();
        menu->addAction(m_backgroundSettingsAction);
    }
}

void Vellumo::fillGroupMenu(QMenu *menu, bool severalSelected)
{
    auto addIf = [menu](QAction *action) {
        if (action)
            menu->addAction(action);
    };
    addIf(m_cutAction);
    addIf(m_copyAction);
    addIf(m_pasteAction);
    addIf(m_duplicateAction);
    addIf(m_deleteAction);
    addIf(m_selectAllAction);
    menu->addSeparator();
    // Created new on every call and owned by the menu passed in, unlike the actions, which are the
    // window's shared ones. It appears even if neither order action exists.
    QMenu *order = menu->addMenu(tr("Order"));
    if (m_bringToFrontAction)
        order->addAction(m_bringToFrontAction);
    if (m_sendToBackAction)
        order->addAction(m_sendToBackAction);
    menu->addSeparator();
    // Grouping needs several selected items, while ungrouping is offered for a single group as
    // well.
    if (severalSelected)
        addIf(m_groupAction);
    addIf(m_ungroupAction);
}

void Vellumo::focusInEvent(QFocusEvent *event)
{
    QMainWindow::focusInEvent(event);
}

bool Vellumo::eventFilter(QObject *watched, QEvent *event)
{
    // The view follows the frame only at a zoom factor of exactly 1.0; at 1.5, for instance, a
    // resize leaves the user's zoom alone. The event is only observed and still goes on to the
    // base class.
    if (watched == m_mainFrame && event->type() == QEvent::Resize && m_view && m_zoomFactor == 1.0)
        m_view->updateVLView();
    return QMainWindow::eventFilter(watched, event);
}

void Vellumo::itemShapeInserted(QGraphicsItem *)
{
    // The document is marked before the menus are refreshed, so their state is worked out with the
    // new item already counted as a change.
    setDocumentModified();
    annotationDrawn = true;
    if (m_actionManager) {
        m_actionManager->itemMenuAboutToShow();
        m_actionManager->pageMenuAboutToShow();
    }
}

void Vellumo::textInserted(ShapeTextItem *)
{
    if (m_currentPage)
        m_currentPage->setMode(ShapeMode::Text);
}

void Vellumo::displayMessage(QString text)
{
    // Despite the name nothing appears on screen: the text goes to the log file, and is dropped
    // while the log is not started.
    if (m_logFile && m_logFile->isStarted())
        m_logFile->writeText(text);
}

void Vellumo::recordAction()
{
    // Works only as a slot: sender() is null on a direct call, and the cast gives null for a
    // sender that is not a QAction, so the recorder then receives a null action.
    if (m_actionRecorder)
        m_actionRecorder->recordAction(qobject_cast<QAction *>(sender()));
}
