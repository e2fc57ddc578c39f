#pragma once
// vellumo's link to the wheel menu (orvixdial): starts the wheel when none
// answers, keeps its menus and palettes in step with the window, tells it
// when to show and turns its item notices into window operations.
#include "iwhmenucallbackinterface.h"

#include "base/shapemode.h"

#include <QColor>
#include <QString>

#include <array>
#include <memory>
#include <string>

class CWhMenuManager;
class QAction;
class QWidget;

class CWhMenuInterface : public IWhMenuCallbackInterface
{
    Q_OBJECT
public:
    enum EMenuMode { MenuModeNone = 0, MenuModeMain = 1 };

    // Given the main window (a MenuWindow); starts and connects the wheel.
    explicit CWhMenuInterface(QWidget *mainWindow);
    ~CWhMenuInterface() override;

    void InitializeMenu();
    void OnWhMenuMsg(QString message, unsigned long number, QString argument) override;
    void OnWhMenuUserParamChanged() override;
    virtual void OnWhMenuUpdateBoundVariables() {}

    void synchPalettes();
    // "ItemAnnPenColor" and 3 give ItemAnnPenColor3.
    static std::wstring getItemId(const QString &prefix, int number);
    // "ItemAnnShape" and 0 give ItemAnnShapeLine.
    static std::wstring getShapeId(const QString &prefix, int shapeIndex);
    // The wheel's names of the eight shape kinds, by the settings' index.
    static QString shapeName(int shapeIndex);

    void ActivateItemByIds(const wchar_t *itemId);
    void Set1stLevelMenuId(const wchar_t *menuId);
    void SetMenuMode(EMenuMode mode);
    void UpdateVisibility(bool unused = false);
    bool IsActive();
    bool IsVisible() const { return false; }
    void StartAnnotation();
    void exitAnnView();
    // Starts the wheel program beside vellumo unless a wheel answers.
    // True when a wheel answers or one was started.
    bool FindAndStartWheel();
    void ToggleOnScreenKeyboard();

    // The wheel program vellumo starts: orvixdial in vellumo's own folder.
    static QString wheelProgramPath();
    // An orvixdial in an absolute folder of the search path; empty when none.
    static QString wheelOnSearchPath();

    CWhMenuManager *manager() const { return m_manager.get(); }
    EMenuMode menuMode() const { return m_menuMode; }
    QString firstLevelMenuId() const { return m_firstLevelMenuId; }
    bool isShowable() const { return m_showable; }
    bool isWanted() const { return m_visible; }
    bool isLocked() const { return m_locked; }
    bool isAnnotating() const { return m_annotation; }
    // The tool actions "Highlighter", "Pen", "Ellipse" and "Eraser".
    const std::array<QAction *, 4> &toolActions() const { return m_toolActions; }
    // How long StartAnnotation waits for the desktop to clear before the
    // grab; tests shorten it.
    int annotationGrabDelayMs = 500;

signals:
    void HLIndexUpdated(const QColor &color);
    void HLWidthIndexUpdated(int width);
    void PenIndexUpdated(const QColor &color);
    void PenWidthIndexUpdated(int width);
    void ShapeIndexUpdated(const QColor &color);
    void ShapeWidthIndexUpdated(int width);
    void ShapeShapeIndexUpdated(ShapeMode::Mode mode);
    void EraserWidthIndexUpdated(int size);
    void Btn2Pressed(bool visible);

public slots:
    void initFullscreen();
    void setShowable(bool showable);
    void Show(bool visible);
    void calibrate() {}
    void ToggleVisibility(bool visible);
    void ToggleVisibility() { ToggleVisibility(false); }

private:
    bool handleWithArgument(const QString &message, unsigned long number, const QString &argument);
    void handleWithoutArgument(const QString &message, unsigned long number);
    void trigger(QAction *action);

    QWidget *m_mainWindow;
    std::unique_ptr<CWhMenuManager> m_manager;
    EMenuMode m_menuMode = MenuModeNone;
    QString m_firstLevelMenuId;
    bool m_showable = false;
    bool m_visible = false;
    bool m_locked = false;
    bool m_annotation = false;
    std::array<QAction *, 4> m_toolActions{}; // children of the link
};
