/*
 * Builds the tray icon's menu once and places it by hand on a plain click. On a desktop without a
 * system tray the constructor stops early, so the menu and its actions stay null and showMenu()
 * does nothing.
 */
#include "appmenu.h"

#include <screenfacts.h>

#include <QAction>
#include <QMenu>

AppMenu::AppMenu(QObject *parent) : QSystemTrayIcon(parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_ToolPalette = new QAction(tr("Tool Palette"), this);
    m_ToolPalette->setCheckable(true);
    m_ToolPalette->setChecked(true);
    m_Vellumo = new QAction(tr("Vellumo"), this);
    m_Calibrate = new QAction(tr("Calibrate"), this);
    m_Exit = new QAction(tr("Exit"), this);
    m_Menu = std::make_unique<QMenu>();
    m_Menu->addAction(m_ToolPalette);
    m_Menu->addAction(m_Vellumo);
    m_Menu->addSeparator();
    m_Menu->addAction(m_Calibrate);
    m_Menu->addSeparator();
    m_Menu->addAction(m_Exit);
    setContextMenu(m_Menu.get());
    connect(this, &QSystemTrayIcon::activated, this, &AppMenu::showMenu);
    setIcon(QIcon(QStringLiteral(":resources/palette.png")));
    show();
}

AppMenu::~AppMenu() = default;

// An icon at left 1900 and top 1050 with a 200 by 150 menu on a 1920 wide screen gives min(1900,
// 1720) = 1720 and 1050 - 150 = 900.
QPoint AppMenu::menuPosition(const QRect &icon, const QSize &menuFrame, int screenWidth)
{
    return QPoint(qMin(icon.left(), screenWidth - menuFrame.width()), icon.top() - menuFrame.height());
}

void AppMenu::showMenu(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_Menu)
        return;
    if (reason == QSystemTrayIcon::Trigger) {
        // Showing the menu once has it laid out, so that frameGeometry() gives its real size for
        // the placement.
        m_Menu->show();
        m_Menu->hide();
        const int screenWidth = ScreenFacts::instance().primaryGeometry().width();
        m_Menu->move(menuPosition(geometry(), m_Menu->frameGeometry().size(), screenWidth));
        m_Menu->show();
    } else if (reason == QSystemTrayIcon::Context) {
        m_Menu->hide();
    }
}
