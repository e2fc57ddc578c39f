// Full screen and desktop annotation on the window the program builds, on an
// X server of this test's own, drawn on with the real pointer (XTest).
#include "modesfixture.h"

#include "tools/Fullscreen/fullscreenmanager.h"
#include "tools/annotateview.h"
#include "items/shapetextitem.h"
#include "tools/vltexttool.h"

#include <realinput.h>
#include <screenfacts.h>

#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

namespace {

// Every test starts from a window that is already active. From there, changes go through the X
// server and come back as events, so the tests poll with qWaitFor or wait for exposure before they
// check a result.
class RealDisplayModes : public ModesFixture
{
protected:
    void SetUp() override
    {
        buildWithActions();
        window->activateWindow();
        // A fatal failure here makes GoogleTest skip the test body, so no pointer or key input is
        // sent to a window that never became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
    }

    RealInput input;
};

TEST_F(RealDisplayModes, FullScreenOnByItsActionAndOffByTheFullScreenToolBar)
{
    window->m_fullScreenViewAction->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    // State and flags are read from the QWindow rather than the widget, so the check covers what
    // was passed on to the native window.
    EXPECT_TRUE(window->windowHandle()->windowStates() & Qt::WindowFullScreen);
    EXPECT_TRUE(window->windowHandle()->flags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_FALSE(window->m_thumbnailPanel->isVisible());

    // The page still takes the pen in full screen.
    PageScene *page = window->m_currentPage;
    QWidget *viewport = window->m_view->viewport();
    // The drag below ends at x = 180, so the viewport must be wider than 200 for the stroke to
    // stay inside it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->isVisible() && viewport->width() > 200; }, 10000));
    input.drag(viewport, QPoint(60, 60), QPoint(180, 120));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->items().isEmpty(); }, 10000));

    // Full Screen Off on the full-screen tool bar brings the window back.
    QToolBar *bar = window->m_fullScreenManager->toolBar();
    ASSERT_TRUE(bar->isVisible());
    // A real click needs a widget to aim at. widgetForAction gives the button the bar made for
    // this action, or null when the action is not on the bar.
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
    // The arrow the bar showed under the pointer went with the bar.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RealDisplayModes, AnnotationKeepsADrawingAndDropsAnEmptyPage)
{
    // As the wheel starts it: the window hidden, then the annotation.
    window->setShowAll(false);
    // Starting annotation adds a page and makes it current, which is why the count is 2 below and
    // m_currentPage is read only afterwards.
    window->setAnnotateView();
    // This plain pointer is used again after the second setAnnotateView, so the test relies on the
    // same view object serving both rounds.
    AnnotateView *view = window->m_annotateView.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 10000));
    EXPECT_EQ(view->geometry(), window->screen()->geometry());
    EXPECT_TRUE(view->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->pageCount, 2);
    PageScene *annotationPage = window->m_currentPage;

    input.drag(view->viewport(), QPoint(100, 100), QPoint(300, 220));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->annotationDrawn; }, 10000));
    EXPECT_FALSE(annotationPage->items().isEmpty());

    // The answer has to be queued before the call, because the question is asked and answered
    // inside confirmToSaveAnnotateView.
    questions.buttons.enqueue(QMessageBox::Yes);
    EXPECT_EQ(window->confirmToSaveAnnotateView(), 1);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(window->pageCount, 2);
    EXPECT_TRUE(pages().contains(annotationPage));

    // Again, ended by Escape with nothing drawn: the page goes.
    window->setAnnotateView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 10000));
    // The two pages kept so far plus a fresh one for this round; Escape on the empty page must
    // bring the count back to 2.
    EXPECT_EQ(window->pageCount, 3);
    view->activateWindow();
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->annotating; }, 10000));
    EXPECT_EQ(window->pageCount, 2);
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(window->isVisible());
    expectSidebarConsistent();
}

TEST_F(RealDisplayModes, FullScreenBarPlacementLabelFlagsAndCursor)
{
    pagesUpTo(7);
    // Page numbers count from 1 here, matching the label's 3 of 7. The assertion after the loop
    // also catches a start below 3, where the loop would not run at all.
    while (window->pageIndex() > 3)
        window->pagePrevious();
    ASSERT_EQ(window->pageIndex(), 3);
    // Taken before full screen so that the flags can be compared bit by bit after leaving it.
    const Qt::WindowFlags before = window->windowHandle()->flags();
    window->m_fullScreenViewAction->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    FSToolBar *bar = window->m_fullScreenManager->toolBar();
    VLView *view = window->m_view;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && view->width() > 400; }, 10000));
    // Let the window settle to the screen; the checks below hold either way.
    (void)QTest::qWaitFor([&] { return view->window()->geometry() == window->screen()->geometry(); }, 3000);
    // Delivers move and resize events still pending, so that the bar's position and the view's
    // size are read from the same layout.
    QApplication::processEvents();

    EXPECT_EQ(bar->size(), QSize(380, 52));
    // Centred, then 5 pixels to the left, and flush with the bottom edge. In a view of 1024 by 768
    // that is x = 644 / 2 - 5 = 317 and y = 768 - 52 = 716.
    EXPECT_EQ(bar->pos(), QPoint((view->width() - 380) / 2 - 5, view->height() - 52));
    EXPECT_EQ(bar->pageLabel()->pageText(), QStringLiteral("  3  of  7 "));

    // The pointer over the bar shows the arrow; off it, the stack is as it was.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The pointer is parked off the bar first, so the next move really crosses into it. The target
    // (190, 26) is the middle of the 380 by 52 bar.
    input.moveTo(view->viewport()->mapToGlobal(QPoint(40, 40)));
    input.moveTo(bar->mapToGlobal(QPoint(190, 26)));
    // Must be fatal on failure, since the next line dereferences the override cursor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::overrideCursor() != nullptr; }, 5000));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    input.moveTo(view->viewport()->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::overrideCursor() == nullptr; }, 5000));

    // Leaving clears only the frameless flag.
    window->setNormalView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    EXPECT_FALSE(window->windowHandle()->flags() & Qt::FramelessWindowHint);
    // Masking out the frameless bit leaves the value unchanged only if the bit was already clear,
    // so this checks the widget's own flags as the line above checks the native window's.
    EXPECT_EQ(window->windowFlags() & ~Qt::FramelessWindowHint, window->windowFlags());
    // The frameless bit is masked on both sides, so a change in any other flag fails here.
    EXPECT_EQ(window->windowHandle()->flags() & ~Qt::FramelessWindowHint, before & ~Qt::FramelessWindowHint);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RealDisplayModes, AnnotationSavedPictureAndUndoRedoKeys)
{
    window->setShowAll(false);
    window->setAnnotateView();
    AnnotateView *view = window->m_annotateView.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 10000));
    PageScene *page = window->m_currentPage;
    input.drag(view->viewport(), QPoint(100, 100), QPoint(300, 220));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->annotationDrawn; }, 10000));
    // The item count after the stroke is the baseline: undo must go below it and redo must return
    // to exactly this number.
    const int drawn = page->items().size();

    view->activateWindow();
    // Shortcuts are matched against the active window, so the key sequences have to wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view, 10000));
    QTest::keySequence(view, QKeySequence(QKeySequence::Undo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->items().size() < drawn; }, 5000));
    QTest::keySequence(view, QKeySequence(QKeySequence::Redo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->items().size() == drawn; }, 5000));

    // The saved-to-page picture, in the middle of the desktop for 2000 ms.
    const QLabel &label = view->saveImageLabel();
    QElapsedTimer clock;
    // Started before the picture is shown, so the measured time includes the whole time it is
    // visible.
    clock.start();
    view->showSaveImage(true);
    const QRect desktop = ScreenFacts::instance().desktopGeometry();
    // A 128 pixel square is centred by stepping back 64 from the middle. On a 1280 by 800 desktop
    // its corner is at (576, 336).
    EXPECT_EQ(label.geometry(), QRect(desktop.width() / 2 - 64, desktop.height() / 2 - 64, 128, 128));
    EXPECT_TRUE(label.isVisible());
    EXPECT_FALSE(label.pixmap(Qt::ReturnByValue).isNull());
    // Waiting through qWaitFor keeps the event loop running, so a hide that came too early would
    // take effect and be caught by the next check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 1500; }, 5000));
    EXPECT_TRUE(label.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.isHidden(); }, 10000));
    EXPECT_GE(clock.elapsed(), 2000);

    questions.buttons.enqueue(QMessageBox::No);
    window->confirmToSaveAnnotateView();
    // Waits for annotation to end, so the fixture is not torn down in the middle of that mode.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->annotating; }, 10000));
}

TEST_F(RealDisplayModes, TextToolAboveOrBelowABoxWithItsColours)
{
    PageScene *page = window->m_currentPage;
    VLView *view = window->m_view;
    VLTextTool *tool = window->getTextTool();
    const int H = tool->height();
    struct Case
    {
        const char *name;
        QPointF at;
        bool below;
        QColor background, border;
    };
    // With the box at scene y = 0 a tool placed above would fall outside the view, so it must go
    // below; at y = 600 there is room above.
    const Case cases[] = {
        {"at the top: no room above", {120, 0}, true, Qt::yellow, Qt::red},
        {"lower down", {120, 600}, false, Qt::cyan, Qt::darkGreen},
    };
    for (const Case &c : cases) {
        ShapeTextItem *box = page->addTextItem(c.at);
        page->addItem(box);
        box->setPlainText(QStringLiteral("placed"));
        // The colours are set before the tool is shown, because its dialogs are expected to take
        // them from the box at that point.
        box->m_bgColor = c.background;
        box->m_borderColor = c.border;
        window->showTextTool(box);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tool, 10000)) << c.name;
        const QPoint boxAt = view->mapFromScene(box->scenePos());
        // The rectangle is in item coordinates, but only its height is used, so its position does
        // not matter; the mapping applies the view's scale.
        const int boxHeight = view->mapFromScene(QRectF(box->boundingRect())).boundingRect().height();
        EXPECT_EQ(tool->x(), boxAt.x() - 10) << c.name;
        // Both branches work from the tool's bottom edge, y + H. Below, it lies 90 pixels under
        // the box's bottom: with H = 50 and a box 30 high at y = 0, the tool sits at y = 70.
        // Above, it ends 10 pixels over the box: for a box at y = 600, y = 540.
        if (c.below)
            EXPECT_EQ(tool->y() + H, boxAt.y() + boxHeight + 90) << c.name;
        else
            EXPECT_EQ(tool->y() + H + 10, boxAt.y()) << c.name;
        EXPECT_EQ(tool->m_bgColorDialog->currentColor(), c.background) << c.name;
        EXPECT_EQ(tool->m_borderColorDialog->currentColor(), c.border) << c.name;
        // Hidden again so that the next case's wait is for a new showing and not for this one.
        window->hideTextTool();
    }
}

} // namespace
