/*
 * Switches the main window in and out of full-screen mode and floats a small tool bar over the
 * page view meanwhile. The manager builds the bar and the insert actions once, in its constructor,
 * and later only shows, places or hides that same bar. The bar borrows its page buttons from the
 * window, while its insert button calls back into the manager, whose menu actions forward to the
 * window's pageAdd functions. The view's geometry signal keeps the bar at the bottom edge, and the
 * last size is remembered for the next switch to full screen.
 */
#include "fullscreenmanager.h"

#include "scene/vlview.h"

#include <modalquestions.h>
#include <screenfacts.h>

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

// --- PageLabel ------------------------------------------------------------------------

PageLabel::PageLabel(FSToolBar *toolBar) : QLabel(toolBar), m_toolBar(toolBar)
{
    // These minimums suit a label on its own; FSToolBar lowers both after creating it.
    setMinimumHeight(50);
    setMinimumWidth(100);
    setToolTip(tr("Page Index"));
}

QSize PageLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {140 * metrics.horizontalAdvance(QLatin1Char('x')), 8 * metrics.lineSpacing()};
}

// Page 3 of 12 gives "  3  of  12 ". The text is kept twice: m_pageText is what gets drawn, and
// setText() makes QLabel update itself when the text changes.
void PageLabel::updatePageIndex(int n, int count)
{
    const QString gap = QStringLiteral("  ");
    m_pageText = gap + QString::number(n) + gap + tr("of") + gap + QString::number(count) + QLatin1Char(' ');
    setText(m_pageText);
}

// QLabel's own painting is not called, so the font and colour set on the label have no effect on
// what is seen.
void PageLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font;
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_pageText);
}

// --- FSToolBar ------------------------------------------------------------------------

namespace {

// The bar is filled only once, so an action that is still null now stays off it for good. The
// menus have to exist before the manager is created.
void addIfMade(QToolBar *bar, QAction *action)
{
    if (action)
        bar->addAction(action);
}

} // namespace

FSToolBar::FSToolBar(FullScreenWindow *window, FullScreenManager *manager, VLView *view)
    : QToolBar(view), m_pageLabel(nullptr), m_window(window), m_manager(manager)
{
    setMovable(true);
    addIfMade(this, m_window->newPageAction());
    addIfMade(this, m_window->duplicatePageAction());

    m_insertMenuAction = new QAction(QIcon(QStringLiteral(":/images/insert_button.png")), QString(), this);
    m_insertMenuAction->setToolTip(tr("Insert Menu"));
    // The manager is still inside its own constructor at this point. That is enough for
    // connecting, but nothing here may call into it yet.
    connect(m_insertMenuAction, &QAction::triggered, m_manager, &FullScreenManager::showInsertMenu);
    addAction(m_insertMenuAction);

    addIfMade(this, m_window->previousPageAction());

    m_pageLabel = new PageLabel(this);
    m_pageLabel->updatePageIndex(m_window->pageIndex(), m_window->documentPageCount());
    m_pageLabel->setMinimumHeight(20);
#ifdef Q_OS_MACOS
    m_pageLabel->setMinimumWidth(80);
#else
    m_pageLabel->setMinimumWidth(50);
#endif
    addWidget(m_pageLabel);

    addIfMade(this, m_window->nextPageAction());
    addIfMade(this, m_window->galleryAction());

    // An empty, inactive button between the page buttons and the way out.
    auto *blank = new QAction(m_window->windowWidget());
    blank->setEnabled(false);
    addAction(blank);

    addIfMade(this, m_window->fullScreenOffAction());

    setStyleSheet(QStringLiteral("QWidget { background-color: transparent;}"));
    resize(kWidth, kHeight);
}

FSToolBar::~FSToolBar()
{
    if (m_cursorPushed)
        QApplication::restoreOverrideCursor();
}

void FSToolBar::updatePageInfo()
{
    m_pageLabel->updatePageIndex(m_window->pageIndex(), m_window->documentPageCount());
}

void FSToolBar::enterEvent(QEvent *event)
{
    // The arrow covers the page's tool cursor while the pointer is on the bar.
    if (!m_cursorPushed) {
        // The override cursors form one stack for the whole application, so a repeated enter must
        // not push a second arrow that a single leave would not remove.
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        m_cursorPushed = true;
    }
    QToolBar::enterEvent(event);
}

void FSToolBar::leaveEvent(QEvent *event)
{
    if (m_cursorPushed) {
        QApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
    QToolBar::leaveEvent(event);
}

void FSToolBar::paintEvent(QPaintEvent *)
{
    // Only the picture: the bar's frame and background stay undrawn.
    QPainter painter(this);
    const QPixmap background(QStringLiteral(":/images/fstoolbar_bg.png"));
    // The whole picture is scaled to the fixed size, whatever the bar measures, so the bar has to
    // be kept at kWidth by kHeight.
    painter.drawPixmap(QRectF(0.0, 0.0, kWidth, kHeight), background, QRectF(background.rect()));
}

// --- FullScreenManager ----------------------------------------------------------------

FullScreenManager::FullScreenManager(FullScreenWindow *window, VLView *view)
    : QObject(nullptr), m_window(window), m_view(view)
{
    // The manager has no QObject parent, so its owner has to delete it; the connection ends with
    // whichever side goes first.
    connect(m_view, &VLView::setToolBarGeometry, this, &FullScreenManager::setToolBarGeometry);
    // A starting size for displayFullScreen(), valid until the view reports its first geometry.
    const QSize screen = ScreenFacts::instance().primarySize();
    m_width = screen.width();
    m_height = screen.height();
    createFullScreenToolbar();
    createInsertActions();
}

FullScreenManager::~FullScreenManager() = default;

void FullScreenManager::createFullScreenToolbar()
{
    m_toolBar = new FSToolBar(m_window, this, m_view);
    // Replaces the sheet the bar set in its own constructor; the two do not add up.
    m_toolBar->setStyleSheet(QStringLiteral("QWidget {background: transparent;}"));
    m_toolBar->hide();
}

void FullScreenManager::createInsertActions()
{
    FullScreenWindow *w = m_window;
    // QT_TR_NOOP only marks the texts for the translation tools, and tr() looks them up here at
    // run time. The actions belong to the manager, so they outlive the bar and each menu that
    // shows them.
    auto make = [this](const char *icon, const char *text, const char *tip) {
        auto *action = new QAction(QIcon(QString::fromLatin1(icon)), tr(text), this);
        action->setStatusTip(tr(tip));
        return action;
    };
    m_textAction = make(":/images/insert_textbox.png", QT_TR_NOOP("Text"), QT_TR_NOOP("Insert Text"));
    connect(m_textAction, &QAction::triggered, this, [w] { w->pageAddText(); });
    m_imageAction = make(":/images/insert_image.png", QT_TR_NOOP("Image..."), QT_TR_NOOP("Insert an image"));
    connect(m_imageAction, &QAction::triggered, this, [w] { w->pageAddImage(); });
    m_snapshotAction =
        make(":/images/insert_snapshot.png", QT_TR_NOOP("Snapshot"), QT_TR_NOOP("Launch Snapshot"));
    connect(m_snapshotAction, &QAction::triggered, this, [w] { w->pageAddSnapshot(); });
    m_flashAction =
        make(":/images/insert_flash.png", QT_TR_NOOP("Flash..."), QT_TR_NOOP("Insert a Flash Object"));
    connect(m_flashAction, &QAction::triggered, this, [w] { w->pageAddFlashFile(); });
}

QString FullScreenManager::pageText() const
{
    return m_toolBar ? m_toolBar->pageLabel()->pageText() : QString();
}

void FullScreenManager::updateToolBarPageInfo()
{
    if (!m_toolBar)
        return;
    m_toolBar->updatePageInfo();
    // The fixed size is set again in case the new text has changed the layout.
    m_toolBar->resize(kToolBarWidth, kToolBarHeight);
}

void FullScreenManager::showToolbar()
{
    if (!m_toolBar)
        return;
    m_toolBar->setVisible(true);
    m_toolBar->raise();
}

void FullScreenManager::showInsertMenu()
{
    if (!m_toolBar)
        return;
    // The menu lives only for this call. It does not own the actions added to it, so they remain
    // for the next time.
    QMenu menu(m_view);
    QFont font(QStringLiteral("Helvetica"), 12, QFont::Bold, false);
    menu.setFont(font);
    menu.addAction(m_textAction);
    menu.addAction(m_imageAction);
    menu.addAction(m_snapshotAction);
    menu.addAction(m_flashAction);
    // The bar's position is relative to the view, while a menu needs screen coordinates. A bar at
    // (100, 700) on the screen, 380 by 52, opens the menu at x = 100 + 63 - 30 = 133 and y = 700 -
    // 51 - 51 = 598.
    const QPoint barTopLeft = m_view->mapToGlobal(m_toolBar->pos());
    const int barWidth = m_toolBar->width();
    const int barHeight = m_toolBar->height();
    // Opens upwards over the page, a little right of the bar's left end.
    const QPoint at(barTopLeft.x() + barWidth / 6 - 30, barTopLeft.y() - (barHeight - 1) - 51);
    // The chosen action works through its own triggered() connection.
    ModalQuestions::instance().execMenu(&menu, at);
}

void FullScreenManager::setToolBarGeometry(int, int, int w, int h)
{
    // The size is stored even when the bar is gone, because areaSize() reports it.
    m_width = w;
    m_height = h;
    if (!m_toolBar)
        return;
    // Centred over the bottom edge of the view. A letterboxed page (y not 0)
    // keeps the bar inside the view too, at the same height.
    const int left = (w - kToolBarWidth) / 2 - 5;
    // A view of 1920 by 1080 puts the bar at (765, 1028). In a view narrower than 370 pixels the
    // left edge turns negative and both ends are cut off.
    m_toolBar->setGeometry(left, h - kToolBarHeight, kToolBarWidth, kToolBarHeight);
}

void FullScreenManager::displayFullScreen(bool on)
{
    QWidget *window = m_window->windowWidget();
    if (on) {
        // Places the bar by the last known size before it is shown, so it does not appear at an
        // old position first.
        setToolBarGeometry(0, 0, m_width, m_height);
        showToolbar();
        window->setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
        window->setWindowFlags(Qt::FramelessWindowHint);
        // Lifts the view above its sibling widgets; the bar is its child and comes along.
        m_view->raise();
        m_window->enableThumbnails(false);
        return;
    }
    // Only the frame comes back: whatever else the flags hold now stays.
    const Qt::WindowFlags flags = window->windowFlags() & ~Qt::FramelessWindowHint;
    window->setWindowState(Qt::WindowActive);
    window->setWindowFlags(flags);
    if (m_toolBar)
        m_toolBar->hide();
    // Undoes the switch made on entering, so the sidebar's views update again.
    m_window->enableThumbnails(true);
}
