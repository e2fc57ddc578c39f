#pragma once
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QToolBar>

class FSToolBar;
class FullScreenManager;
class QAction;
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
    // The window's own actions, shown on the bar as they are; each is null
    // until the menus make it.
    virtual QAction *newPageAction() const = 0;
    virtual QAction *duplicatePageAction() const = 0;
    virtual QAction *previousPageAction() const = 0;
    virtual QAction *nextPageAction() const = 0;
    virtual QAction *galleryAction() const = 0;
    virtual QAction *fullScreenOffAction() const = 0;
    // What the insert menu's entries do.
    virtual void pageAddText() = 0;
    virtual void pageAddImage() = 0;
    virtual void pageAddSnapshot() = 0;
    virtual void pageAddFlashFile() = 0;
    // Switches the screen updates of the page sidebar's views.
    virtual void enableThumbnails(bool enable) = 0;

protected:
    ~FullScreenWindow() = default;
};

// "page n of m" on the full-screen bar, drawn white and centred.
class PageLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PageLabel(FSToolBar *toolBar);

    QSize sizeHint() const override;
    void updatePageIndex(int n, int count);
    QString pageText() const { return m_pageText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FSToolBar *m_toolBar;
    QString m_pageText;
};

// The small bar floating over the bottom of the page in full-screen mode.
class FSToolBar : public QToolBar
{
    Q_OBJECT
public:
    FSToolBar(FullScreenWindow *window, FullScreenManager *manager, VLView *view);
    ~FSToolBar() override;

    static constexpr int kWidth = 380;
    static constexpr int kHeight = 52;

    void updatePageInfo();
    PageLabel *pageLabel() const { return m_pageLabel; }
    QAction *insertMenuAction() const { return m_insertMenuAction; }

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PageLabel *m_pageLabel;
    FullScreenWindow *m_window;
    FullScreenManager *m_manager;
    QAction *m_insertMenuAction;
    // The arrow pushed on entering, so that a leave without an enter (or
    // a bar destroyed under the pointer) keeps the cursor stack balanced.
    bool m_cursorPushed = false;
};

// Runs full-screen mode for the main page view: the window's state and
// flags, and a small tool bar over the page with the page buttons, an insert
// menu, the page number and the way back to the normal window.
class FullScreenManager : public QObject
{
    Q_OBJECT
public:
    FullScreenManager(FullScreenWindow *window, VLView *view);
    ~FullScreenManager() override;

    static constexpr int kToolBarWidth = FSToolBar::kWidth;
    static constexpr int kToolBarHeight = FSToolBar::kHeight;

    FSToolBar *toolBar() const { return m_toolBar; }
    QString pageText() const;
    QAction *textAction() const { return m_textAction; }
    QAction *imageAction() const { return m_imageAction; }
    QAction *snapshotAction() const { return m_snapshotAction; }
    QAction *flashAction() const { return m_flashAction; }
    QSize areaSize() const { return {m_width, m_height}; }

public slots:
    void updateToolBarPageInfo();
    void showToolbar();
    void showInsertMenu();
    void setToolBarGeometry(int x, int y, int w, int h);
    void displayFullScreen(bool on);

private:
    void createFullScreenToolbar();
    void createInsertActions();

    FullScreenWindow *m_window;
    VLView *m_view;
    // A child of the page view, which may go first.
    QPointer<FSToolBar> m_toolBar;
    QAction *m_textAction = nullptr;
    QAction *m_imageAction = nullptr;
    QAction *m_snapshotAction = nullptr;
    QAction *m_flashAction = nullptr;
    int m_width = 0;
    int m_height = 0;
};
