#pragma once
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;

// vellumo's icon in the desktop's notification area, with the menu that
// shows or hides the wheel menu, brings the window back, calibrates and
// quits. Without a notification area it has no menu and stays hidden.
class SysTray : public QSystemTrayIcon
{
    Q_OBJECT
public:
    explicit SysTray(QObject *parent, bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable());
    ~SysTray() override;

    QMenu *menu() const { return m_menu.get(); }
    QAction *toolPaletteAction() const { return m_toolPalette; }
    QAction *showAction() const { return m_show; }
    QAction *calibrateAction() const { return m_calibrate; }
    QAction *exitAction() const { return m_exit; }

    // Where the menu opens for an ordinary click: at the icon's left edge
    // kept on the screen, below the icon on Linux when it fits, else above.
    static QPoint menuPosition(const QRect &screen, const QRect &icon, const QSize &menu, bool linux);

public slots:
    void showMenu(QSystemTrayIcon::ActivationReason reason);

private:
    std::unique_ptr<QMenu> m_menu;
    QAction *m_toolPalette = nullptr;
    QAction *m_show = nullptr;
    QAction *m_calibrate = nullptr;
    QAction *m_exit = nullptr;
};
