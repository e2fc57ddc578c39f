#pragma once
// A tray icon with the wheel program's menu: Tool Palette, Vellumo,
// Calibrate, Exit. Nothing connects its actions yet.
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;

class AppMenu : public QSystemTrayIcon
{
    Q_OBJECT
public:
    explicit AppMenu(QObject *parent = nullptr);
    ~AppMenu() override;

    QMenu *menu() const { return m_Menu.get(); }
    QAction *toolPaletteAction() const { return m_ToolPalette; }

    // Where a plain click opens the menu: at the icon's left edge, shifted
    // left so it stays on a screen screenWidth wide, and above the icon.
    static QPoint menuPosition(const QRect &icon, const QSize &menuFrame, int screenWidth);

public slots:
    void showMenu(QSystemTrayIcon::ActivationReason reason);

private:
    QAction *m_ToolPalette = nullptr;
    QAction *m_Vellumo = nullptr;
    QAction *m_Calibrate = nullptr;
    QAction *m_Exit = nullptr;
    std::unique_ptr<QMenu> m_Menu; // a widget: no tray icon can be its parent
};
