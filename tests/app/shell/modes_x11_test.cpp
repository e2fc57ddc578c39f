// Full screen and desktop annotation on the window the program builds, on an
// X server of this test's own, drawn on with the real pointer (XTest).
#include "modesfixture.h"

#include "tools/Fullscreen/fullscreenmanager.h"
#include "tools/annotateview.h"

#include <realinput.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

namespace {

class RealDisplayModes : public ModesFixture
{
protected:
    void SetUp() override
    {
        buildWithActions();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
    }

    RealInput input;
};

TEST_F(RealDisplayModes, FullScreenOnByItsActionAndOffByTheFullScreenToolBar)
{
    window->m_fullScreenViewAction->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    EXPECT_TRUE(window->windowHandle()->windowStates() & Qt::WindowFullScreen);
    EXPECT_TRUE(window->windowHandle()->flags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_FALSE(window->m_thumbnailPanel->isVisible());

    // The page still takes the pen in full screen.
    PageScene *page = window->m_currentPage;
    QWidget *viewport = window->m_view->viewport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->isVisible() && viewport->width() > 200; }, 10000));
    input.drag(viewport, QPoint(60, 60), QPoint(180, 120));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->items().isEmpty(); }, 10000));

    // Full Screen Off on the full-screen tool bar brings the window back.
    QToolBar *bar = window->m_fullScreenManager->toolBar();
    ASSERT_TRUE(bar->isVisible());
    QWidget *off = bar->widgetForAction(window->m_fullScreenOffAction);
    ASSERT_NE(off, nullptr);
    input.click(off);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->fullScreenMode; }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    EXPECT_FALSE(window->windowHandle()->windowStates() & Qt::WindowFullScreen);
    EXPECT_FALSE(window->windowHandle()->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_TRUE(window->m_thumbnailPanel->isVisible());
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(RealDisplayModes, AnnotationKeepsADrawingAndDropsAnEmptyPage)
{
    // As the wheel starts it: the window hidden, then the annotation.
    window->setShowAll(false);
    window->setAnnotateView();
    AnnotateView *view = window->m_annotateView.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 10000));
    EXPECT_EQ(view->geometry(), window->screen()->geometry());
    EXPECT_TRUE(view->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->pageCount, 2);
    PageScene *annotationPage = window->m_currentPage;

    input.drag(view->viewport(), QPoint(100, 100), QPoint(300, 220));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->annotationDrawn; }, 10000));
    EXPECT_FALSE(annotationPage->items().isEmpty());

    questions.buttons.enqueue(QMessageBox::Yes);
    EXPECT_EQ(window->confirmToSaveAnnotateView(), 1);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(window->pageCount, 2);
    EXPECT_TRUE(pages().contains(annotationPage));

    // Again, ended by Escape with nothing drawn: the page goes.
    window->setAnnotateView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 10000));
    EXPECT_EQ(window->pageCount, 3);
    view->activateWindow();
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->annotating; }, 10000));
    EXPECT_EQ(window->pageCount, 2);
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(window->isVisible());
    expectSidebarConsistent();
}

} // namespace
