#pragma once
#include <QObject>
#include <QPointer>
#include <QToolBar>

class QAction;
class QLabel;
class QWidget;
class VLView;

// What full-screen mode needs of the main window.
class FullScreenWindow
{
public:
    virtual QWidget *windowWidget() = 0;
    // 1-based number of the current page, 0 when there is none.
    virtual int pageIndex() const = 0;
    virtual int documentPageCount() const = 0;
    // The action that leaves full-screen mode; null until the menus make it.
    virtual QAction *fullScreenOffAction() const = 0;
    // Switches the screen updates of the page sidebar's views.
    virtual void enableThumbnails(bool enable) = 0;

protected:
    ~FullScreenWindow() = default;
};

// Runs full-screen mode for the main page view: the window's state and
// flags, and a small tool bar over the page with the page number and the way
// back to the normal window.
class FullScreenManager : public QObject
{
    Q_OBJECT
public:
    FullScreenManager(FullScreenWindow *window, VLView *view);
    ~FullScreenManager() override;

    static constexpr int kToolBarWidth = 380;
    static constexpr int kToolBarHeight = 52;

    QToolBar *toolBar() const { return m_toolBar; }
    QString pageText() const;

public slots:
    void updateToolBarPageInfo();
    void showToolbar();
    void setToolBarGeometry(int x, int y, int w, int h);
    void displayFullScreen(bool on);

private:
    FullScreenWindow *m_window;
    VLView *m_view;
    // A child of the page view, which may go first.
    QPointer<QToolBar> m_toolBar;
    QLabel *m_pageLabel = nullptr;
    int m_width = 0;
    int m_height = 0;
};
