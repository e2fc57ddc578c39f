/*
 * Builds a tray icon with its menu, and on an ordinary click opens that menu at a place worked out
 * from the icon and the screen. The actions are connected to nothing here; they are handed out
 * through the accessors. With no tray available nothing is built, and showMenu() then returns at
 * once.
 */
#include "systray.h"

#include "base/helpers.h"

#include <screenfacts.h>

#include <QAction>
#include <QMenu>

SysTray::SysTray(QObject *parent, bool trayAvailable) : QSystemTrayIcon(parent)
{
    if (!trayAvailable)
        return;
    m_toolPalette = new QAction(tr("Tool Palette"), this);
    m_show = new QAction(tr("Vellumo"), this);
    m_calibrate = new QAction(tr("Calibrate"), this);
    m_exit = new QAction(tr("Exit"), this);
    m_toolPalette->setCheckable(true);
    m_toolPalette->setChecked(true);
    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(m_toolPalette);
    m_menu->addAction(m_show);
    m_menu->addSeparator();
    m_menu->addAction(m_calibrate);
    m_menu->addSeparator();
    m_menu->addAction(m_exit);
    // The icon does not take ownership of the menu, which is why m_menu holds it.
    setContextMenu(m_menu.get());
    connect(this, &QSystemTrayIcon::activated, this, &SysTray::showMenu);
    setIcon(QIcon(QStringLiteral(":images/palette.png")));
    setVisible(true);
}

SysTray::~SysTray()
{
    // Members are destroyed before the base class, so the icon lets go of the menu while it still
    // exists.
    setContextMenu(nullptr);
}

QPoint SysTray::menuPosition(const QRect &screen, const QRect &icon, const QSize &menu, bool linux)
{
    const int screenWidth = screen.right() - screen.left() + 1;
    const int screenHeight = screen.bottom() - screen.top() + 1;
    int x = icon.left();
    // On a screen 1920 wide, a 200-wide menu for an icon at 1850 opens at x = 1720.
    if (screenWidth - menu.width() < x)
        x = screenWidth - menu.width();
    int y;
    if (linux && menu.height() + icon.top() <= screenHeight)
        y = icon.top() + icon.height();
    else
        y = icon.top() - menu.height();
    return QPoint(x, y);
}

void SysTray::showMenu(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_menu)
        return;
    if (reason == QSystemTrayIcon::Context) {
        m_menu->hide();
        return;
    }
    // Double and middle clicks are ignored.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    // Shown and hidden once so that it has its final size.
    m_menu->show();
    m_menu->hide();
    const QPoint at = menuPosition(ScreenFacts::instance().primaryGeometry(), geometry(),
                                   m_menu->frameGeometry().size(), Runtime::isLinuxOS());
    m_menu->move(at);
    m_menu->show();
}
