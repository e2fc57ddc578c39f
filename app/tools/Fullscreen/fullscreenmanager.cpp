#include "fullscreenmanager.h"

#include "scene/vlview.h"

#include <screenfacts.h>

#include <QAction>
#include <QLabel>
#include <QToolBar>

FullScreenManager::FullScreenManager(FullScreenWindow *window, VLView *view)
    : QObject(nullptr), m_window(window), m_view(view)
{
    connect(m_view, &VLView::setToolBarGeometry, this, &FullScreenManager::setToolBarGeometry);
    const QSize screen = ScreenFacts::instance().primarySize();
    m_width = screen.width();
    m_height = screen.height();

    m_toolBar = new QToolBar(m_view);
    m_toolBar->setStyleSheet(QStringLiteral("QWidget {background: transparent;}"));
    m_pageLabel = new QLabel(m_toolBar);
    m_pageLabel->setMinimumSize(50, 20);
    m_pageLabel->setToolTip(tr("Page Index"));
    m_toolBar->addWidget(m_pageLabel);
    if (QAction *off = m_window->fullScreenOffAction())
        m_toolBar->addAction(off);
    m_toolBar->resize(kToolBarWidth, kToolBarHeight);
    m_toolBar->hide();
    updateToolBarPageInfo();
}

FullScreenManager::~FullScreenManager() = default;

QString FullScreenManager::pageText() const
{
    return m_pageLabel && m_toolBar ? m_pageLabel->text() : QString();
}

void FullScreenManager::updateToolBarPageInfo()
{
    if (!m_toolBar)
        return;
    m_pageLabel->setText(QStringLiteral("  ") + QString::number(m_window->pageIndex()) + QStringLiteral("  ")
                         + tr("of") + QStringLiteral("  ") + QString::number(m_window->documentPageCount())
                         + QStringLiteral(" "));
    m_toolBar->resize(kToolBarWidth, kToolBarHeight);
}

void FullScreenManager::showToolbar()
{
    if (!m_toolBar)
        return;
    m_toolBar->setVisible(true);
    m_toolBar->raise();
}

void FullScreenManager::setToolBarGeometry(int, int y, int w, int h)
{
    m_width = w;
    m_height = h;
    if (!m_toolBar)
        return;
    // Centred over the bottom edge of the page.
    const int left = (w - kToolBarWidth) / 2 - 5;
    const int top = y == 0 ? h - kToolBarHeight : m_toolBar->y();
    m_toolBar->setGeometry(left, top, kToolBarWidth, kToolBarHeight);
}

void FullScreenManager::displayFullScreen(bool on)
{
    QWidget *window = m_window->windowWidget();
    if (on) {
        setToolBarGeometry(0, 0, m_width, m_height);
        showToolbar();
        window->setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
        window->setWindowFlags(Qt::FramelessWindowHint);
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
    m_window->enableThumbnails(true);
}
