// The window's tool mode, the zoom of the main view, full-screen mode and
// desktop annotation, on the window the program builds.
#include "modesfixture.h"

#include "items/shapetextitem.h"
#include "tools/Fullscreen/fullscreenmanager.h"
#include "tools/annotateview.h"
#include "tools/vltexttool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>

namespace {

// A stroke drawn on a view by the left button, as a stylus draws it.
void drawOn(QGraphicsView *view, QPoint from, QPoint to)
{
    // A graphics view gets its mouse input through its viewport, so the events are sent there and
    // the points are in viewport coordinates. The press comes first, then eight moves, then the
    // release at the end point.
    QWidget *viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i) {
        // The last step, i = 8, lands exactly on the end point. From (40, 40) to (200, 120) the
        // first move is at (60, 50) and the steps are 20 by 10.
        const QPoint at = from + (to - from) * i / 8;
        // A move changes no button, hence NoButton, but it reports the left one as held. Without
        // that the view would see the pointer hovering, not dragging.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
}

// --- tool mode ----------------------------------------------------------------------

class ToolModes : public ModesFixture
{
protected:
    void SetUp() override { buildWithActions(); }

    // Triggers an action of this text as the menus' and the wheel's tool
    // actions do.
    void triggerTool(const QString &text)
    {
        // The action lives on the stack: trigger() runs the connected slot before it returns, so
        // the slot is done with its sender when the action is destroyed. As the action goes before
        // its parent window, it is not deleted twice.
        QAction action(text, window.get());
        QObject::connect(&action, &QAction::triggered, window.get(), &Vellumo::shapeUpdate);
        action.trigger();
    }
    void setSelectionActions(bool on)
    {
        // Both actions are set together, so that a test can start with them enabled and see
        // whether a tool change turns them off.
        window->m_deleteAction->setEnabled(on);
        window->m_deleteObjectAction->setEnabled(on);
    }
};

TEST_F(ToolModes, ShapeUpdateTakesTheModeFromTheActionText)
{
    struct Case
    {
        const char *text;
        ShapeMode::Mode mode;
    };
    // The text on the action is not always the name of the mode: "Square" and its filled and
    // shaded forms give the rectangle modes.
    const Case cases[] = {
        {"Pen", ShapeMode::Pen},
        {"Highlighter", ShapeMode::Highlighter},
        {"Line", ShapeMode::Line},
        {"Text", ShapeMode::Text},
        {"Square", ShapeMode::Rectangle},
        {"Filled Square", ShapeMode::FilledRectangle},
        {"Shaded Square", ShapeMode::ShadedRectangle},
        {"Ellipse", ShapeMode::Ellipse},
        {"Filled Ellipse", ShapeMode::FilledEllipse},
        {"ArrowTo", ShapeMode::ArrowTo},
        {"ArrowBoth", ShapeMode::ArrowBoth},
        {"Pointer", ShapeMode::Pointer},
        {"Eraser", ShapeMode::Eraser},
    };
    QSignalSpy cursorResets(window.get(), &Vellumo::resetCursor);
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const bool isText = c.mode == ShapeMode::Text;
        // The state each case starts from. The text action, the text tool and the selection
        // actions are all turned on, so that a change which should turn them off can be seen.
        window->setMode(ShapeMode::Pen);
        window->m_addTextAction->setChecked(true);
        window->getTextTool()->show();
        setSelectionActions(true);
        // A value other than 0, so that the check below can tell a reset by the Text tool from a
        // value left alone by the others.
        ShapeTextItem::s_TextMode = 2;
        // setMode() above emits resetCursor as well. Clearing here, after the preparation, leaves
        // the spy with what the triggered action causes.
        cursorResets.clear();

        triggerTool(text);

        // The window and its current page each hold a mode, and the two have to agree after a
        // change.
        EXPECT_EQ(window->getMode(), c.mode) << c.text;
        EXPECT_EQ(window->m_currentPage->getMode(), c.mode) << c.text;
        EXPECT_EQ(ShapeTextItem::s_TextMode, isText ? 0 : 2) << c.text;
        // Only Text keeps the text action and its tool.
        EXPECT_EQ(window->m_addTextAction->isChecked(), isText) << c.text;
        EXPECT_EQ(window->isTextToolVisible(), isText) << c.text;
        // The selection actions stay only for the pointer.
        const bool pointer = c.mode == ShapeMode::Pointer;
        EXPECT_EQ(window->m_deleteAction->isEnabled(), pointer) << c.text;
        EXPECT_EQ(window->m_deleteObjectAction->isEnabled(), pointer) << c.text;
        // Here the two ways to change the mode differ: setMode() emits resetCursor once, a change
        // through shapeUpdate() does not emit it.
        EXPECT_TRUE(cursorResets.isEmpty()) << c.text;
    }
}

TEST_F(ToolModes, ShapeUpdateIgnoresOtherTexts)
{
    // Near misses of the known texts: wrong case, a shade and a shape that are not paired, a
    // suffix, a trailing space and nothing at all. The match has to be exact, with no trimming.
    for (const char *text : {"pen", "Shaded Ellipse", "Text...", "Pointer ", ""}) {
        // None of the texts asks for the highlighter, so a wrongly accepted one would show as a
        // change of mode. Setting it again in each round keeps the rounds independent.
        window->setMode(ShapeMode::Highlighter);
        triggerTool(QString::fromLatin1(text));
        EXPECT_EQ(window->getMode(), ShapeMode::Highlighter) << text;
        EXPECT_EQ(window->m_currentPage->getMode(), ShapeMode::Highlighter) << text;
    }
    // Called other than by an action: nothing happens.
    window->setMode(ShapeMode::Line);
    // A direct call has no sending action to take a text from, so the mode has to stay as it was.
    window->shapeUpdate();
    EXPECT_EQ(window->getMode(), ShapeMode::Line);
}

TEST_F(ToolModes, SetModeReachesThePageTheViewCursorAndTheTextTool)
{
    struct Case
    {
        ShapeMode::Mode mode;
        Qt::CursorShape cursor;
    };
    // One mode for each kind of cursor: two standard shapes, and the pen, whose cursor is a
    // picture. Qt reports BitmapCursor as the shape of a cursor made from a bitmap or pixmap.
    const Case cases[] = {
        {ShapeMode::Pointer, Qt::ArrowCursor},
        {ShapeMode::Text, Qt::IBeamCursor},
        {ShapeMode::Pen, Qt::BitmapCursor},
    };
    QSignalSpy cursorResets(window.get(), &Vellumo::resetCursor);
    for (const Case &c : cases) {
        // The tool is shown before each change, so setMode() has to hide it for the pointer and
        // the pen and leave it up for Text.
        window->getTextTool()->show();
        cursorResets.clear();
        window->setMode(c.mode);
        EXPECT_EQ(window->getMode(), c.mode);
        EXPECT_EQ(window->m_currentPage->getMode(), c.mode);
        EXPECT_EQ(cursorResets.size(), 1);
        EXPECT_EQ(window->isTextToolVisible(), c.mode == ShapeMode::Text);
        // The view takes the new tool's cursor at its next refresh.
        EXPECT_TRUE(window->m_view->cursorRefreshPending());
        // setMode() only marks the cursor as out of date. The refresh is made here by hand so that
        // the check need not wait for the view to do it.
        window->m_view->updateCursor();
        EXPECT_EQ(window->m_view->cursor().shape(), c.cursor) << c.mode;
    }
}

TEST_F(ToolModes, ShapeActionsPointerAndSelection)
{
    struct Case
    {
        const char *name;
        ShapeMode::Mode mode;
        bool pointerChecked;
        bool textChecked;
    };
    // The loop starts each case in Eraser mode, so Eraser as the expected mode means that the name
    // was ignored. "pointer" shows that case matters here too.
    const Case cases[] = {
        {"Pointer", ShapeMode::Pointer, true, false},
        {"Text", ShapeMode::Text, false, true},
        {"Pen", ShapeMode::Eraser, false, false}, // other names do nothing
        {"pointer", ShapeMode::Eraser, false, false},
    };
    for (const Case &c : cases) {
        window->setMode(ShapeMode::Eraser);
        // Both actions are unchecked after setMode() and before the call, so a check mark found
        // later was set by setShapeAction().
        window->m_pointerAction->setChecked(false);
        window->m_addTextAction->setChecked(false);
        window->setShapeAction(QString::fromLatin1(c.name));
        EXPECT_EQ(window->getMode(), c.mode) << c.name;
        EXPECT_EQ(window->m_pointerAction->isChecked(), c.pointerChecked) << c.name;
        EXPECT_EQ(window->m_addTextAction->isChecked(), c.textChecked) << c.name;
    }

    // An item picked on the page: the pointer tool.
    window->setMode(ShapeMode::Pen);
    // The pen mode and the cleared check mark make sure that the pointer tool found below comes
    // from picking the item.
    window->m_pointerAction->setChecked(false);
    ShapePenItem *stroke = putStroke(window->m_currentPage);
    window->itemSelected(stroke);
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer);
    EXPECT_EQ(window->m_currentPage->getMode(), ShapeMode::Pointer);
    EXPECT_TRUE(window->m_pointerAction->isChecked());

    window->setMode(ShapeMode::Highlighter);
    window->setPointerMode();
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer);

    // The selection decides the two delete actions.
    for (bool selected : {true, false, true}) {
        // The selection on the page is changed before the window is told of it, so that the two
        // agree when the window updates its actions.
        stroke->setSelected(selected);
        window->itemSelected(selected);
        EXPECT_EQ(window->m_deleteAction->isEnabled(), selected);
        EXPECT_EQ(window->m_deleteObjectAction->isEnabled(), selected);
    }
}

// --- zoom ---------------------------------------------------------------------------

class Zoom : public ModesFixture
{
protected:
    void SetUp() override
    {
        buildWithActions();
        rememberFit();
    }
    // What the window should show after one zoom step: the factor, the checked level and whether
    // zooming can go further in either direction.
    struct Step
    {
        double zoom;
        const char *checked; // null: no level checked
        bool inEnabled;
        bool outEnabled;
    };
    void expectStep(const Step &s)
    {
        EXPECT_DOUBLE_EQ(window->zoomFactor(), s.zoom);
        // The factor is a number the window keeps, while this scale is read back from the view.
        // Checking both catches a zoom that was recorded but not applied, or the reverse.
        EXPECT_NEAR(viewScale(), s.zoom, 1e-9);
        // Whole lists are compared, so a second level left checked fails the test as well as a
        // wrong one. A null level stands for an empty list.
        EXPECT_EQ(checkedLevels(), s.checked ? QStringList{QString::fromLatin1(s.checked)} : QStringList{});
        EXPECT_EQ(window->m_zoomInAction->isEnabled(), s.inEnabled);
        EXPECT_EQ(window->m_zoomOutAction->isEnabled(), s.outEnabled);
    }
};

TEST_F(Zoom, ZoomInDoublesUpToFive)
{
    expectStep({1.0, "100%", true, false});
    // Doubling gives 2 and 4. Another doubling would give 8, past the top of 5, so the last step
    // is shorter: 4 times 1.25 is 5. There the action is disabled.
    const Step steps[] = {
        {2.0, "200%", true, true},
        {4.0, "400%", true, true},
        {5.0, "500%", false, true}, // the last step by 1.25
    };
    for (const Step &s : steps) {
        window->m_zoomInAction->trigger();
        expectStep(s);
    }
    // The slot itself stays at the top.
    window->zoomIn();
    expectStep({5.0, "500%", false, true});
}

TEST_F(Zoom, ZoomOutFromThreeHalvesAndStops)
{
    // Starting from 3 gives factors that match no fixed level: 3, 1.5, 0.75. Zoom Out stays
    // enabled at 1.5, which is above 1, and goes off at 0.75.
    levelAction(QStringLiteral("300%"))->trigger();
    expectStep({3.0, "300%", true, true});
    window->m_zoomOutAction->trigger();
    expectStep({1.5, nullptr, true, true});
    window->m_zoomOutAction->trigger();
    expectStep({0.75, nullptr, true, false});
    // The slot itself never goes below a quarter.
    window->zoomOut();
    EXPECT_DOUBLE_EQ(window->zoomFactor(), 0.375);
    // Half of 0.375 would be 0.1875, so this step is cut to the floor of 0.25, and the next call
    // stays there.
    window->zoomOut();
    EXPECT_DOUBLE_EQ(window->zoomFactor(), 0.25);
    window->zoomOut();
    EXPECT_DOUBLE_EQ(window->zoomFactor(), 0.25);
    EXPECT_NEAR(viewScale(), 0.25, 1e-9);
}

TEST_F(Zoom, LevelActionsAndFitToPage)
{
    // The order goes down, down and up again, so a level has to be set as such and not reached by
    // stepping from the one before.
    for (const char *level : {"500%", "200%", "100%", "400%"}) {
        levelAction(QString::fromLatin1(level))->trigger();
        // The expected factor is the text without its percent sign, over 100: "400%" gives 4.0.
        // Zooming in is then possible below 5 and zooming out above 1.
        const double zoom = QString::fromLatin1(level).chopped(1).toDouble() / 100;
        expectStep({zoom, level, zoom<5.0, zoom> 1.0});
    }
    window->fitToPage();
    expectStep({1.0, "100%", true, false});
    // From a factor between the levels too.
    levelAction(QStringLiteral("300%"))->trigger();
    // One step out from 300% gives 1.5, a factor for which no level is checked. Fit to Page has to
    // check 100% again from there.
    window->zoomOut();
    window->fitToPage();
    expectStep({1.0, "100%", true, false});
}

TEST_F(Zoom, ALevelTextWithoutAPositiveNumberIsIgnored)
{
    // A known level to hold on to: after each bad text the factor, the scale, the checked level
    // and the two zoom actions have to be as they are now.
    levelAction(QStringLiteral("200%"))->trigger();
    // "%" first (as a translation may put it), no number, zero, negative,
    // no percent sign at all.
    for (const char *text : {"%200", "%", "abc%", "0%", "-100%", "200", ""}) {
        QAction odd(QString::fromLatin1(text), window.get());
        QObject::connect(&odd, &QAction::triggered, window.get(), &Vellumo::zoomTo);
        odd.trigger();
        expectStep({2.0, "200%", true, true});
    }
    // The view still zooms afterwards.
    window->m_zoomInAction->trigger();
    expectStep({4.0, "400%", true, true});
    // A level between the fixed ones checks none.
    QAction between(QStringLiteral("250 %"), window.get());
    QObject::connect(&between, &QAction::triggered, window.get(), &Vellumo::zoomTo);
    between.trigger();
    expectStep({2.5, nullptr, true, true});
    // Called other than by an action: nothing happens.
    window->zoomTo();
    expectStep({2.5, nullptr, true, true});
}

TEST_F(Zoom, SceneScaleReplacesTheScaleOnly)
{
    // Gives the transform an offset, so that a scale set by building a new transform from nothing
    // would be caught by losing it. The copy is taken after this shift.
    window->m_view->translate(7, 3);
    const QTransform before = window->m_view->transform();
    window->sceneScaleChanged(QStringLiteral("150%"));
    EXPECT_DOUBLE_EQ(window->m_view->transform().m11(), 1.5);
    EXPECT_DOUBLE_EQ(window->m_view->transform().m22(), 1.5);
    EXPECT_DOUBLE_EQ(window->m_view->transform().dx(), before.dx());
    EXPECT_DOUBLE_EQ(window->m_view->transform().dy(), before.dy());
    // The scale of the view changed to 1.5 but the window's zoom factor did not: this slot works
    // on the transform alone.
    EXPECT_DOUBLE_EQ(window->zoomFactor(), 1.0);
    // A text with no number in front of the percent sign leaves the scale at 1.5.
    window->sceneScaleChanged(QStringLiteral("%"));
    EXPECT_DOUBLE_EQ(window->m_view->transform().m11(), 1.5);

    // Neither of the two placeholders changes anything.
    window->zoomToSelection();
    window->zoomView();
    EXPECT_DOUBLE_EQ(window->m_view->transform().m11(), 1.5);
}

// --- full screen --------------------------------------------------------------------

class FullScreen : public ModesFixture
{
protected:
    void SetUp() override { buildWithActions(); }

    bool thumbnailsUpdate() const
    {
        const auto views = sidebar()->views();
        // One view with its updates off is enough to give false. With no views at all the answer
        // would be true.
        for (auto *view : views)
            if (!view->updatesEnabled())
                return false;
        return true;
    }
    // Checks the whole look of the window in one of its two states, so that a part forgotten on
    // the way in or out is noticed whichever route was taken.
    void expectFullScreen(bool on)
    {
        // The program's own flag, Qt's window state and the frameless flag are three separate
        // records of the same mode, and they have to change together.
        EXPECT_EQ(window->fullScreenMode, on);
        EXPECT_EQ(window->isFullScreen(), on);
        EXPECT_EQ(bool(window->windowState() & Qt::WindowFullScreen), on);
        EXPECT_EQ(bool(window->windowFlags() & Qt::FramelessWindowHint), on);
        // Changing a widget's window flags hides it in Qt, so this fails if the window is not
        // shown again after the switch.
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->menuBar()->isVisible(), !on);
        EXPECT_EQ(window->m_mainToolBar->isVisible(), !on);
        EXPECT_EQ(window->m_thumbnailPanel->isVisible(), !on);
        EXPECT_EQ(window->m_fullScreenManager->toolBar()->isVisible(), on);
        EXPECT_EQ(thumbnailsUpdate(), !on);
        auto *frame = static_cast<QFrame *>(window->mainFrame());
        EXPECT_EQ(frame->frameStyle(),
                  on ? int(QFrame::NoFrame | QFrame::Plain) : int(QFrame::Panel | QFrame::Sunken));
        EXPECT_EQ(window->m_centralLayout->contentsMargins(),
                  on ? QMargins(0, 0, 0, 0) : QMargins(0, 12, 0, 12));
        EXPECT_EQ(window->m_view->styleSheet(),
                  on ? QStringLiteral("QGraphicsView {background-color: solid white;}")
                     : QStringLiteral("QGraphicsView {background-color: solid gray;}"));
    }
};

TEST_F(FullScreen, OnAndOffByTheirActions)
{
    expectFullScreen(false);
    window->m_fullScreenViewAction->trigger();
    expectFullScreen(true);
    window->m_fullScreenOffAction->trigger();
    expectFullScreen(false);
    // Off again changes nothing.
    window->setNormalView();
    expectFullScreen(false);

    // The toggle goes by the current mode: the first call enters full screen, the second leaves
    // it, with the same result as the two actions.
    window->toggleFullScreenMode();
    expectFullScreen(true);
    window->toggleFullScreenMode();
    expectFullScreen(false);
}

TEST_F(FullScreen, ToolBarShowsThePageAndTheWayBack)
{
    FullScreenManager *manager = window->m_fullScreenManager.get();
    EXPECT_EQ(manager->pageText(), QStringLiteral("  1  of  1 "));
    // Each new page becomes the current one, so after two additions the window is on page 3 of 3,
    // and one step back gives 2 of 3.
    window->addPageAfter();
    window->addPageAfter();
    window->pagePrevious();
    EXPECT_EQ(manager->pageText(), QStringLiteral("  2  of  3 "));
    EXPECT_TRUE(manager->toolBar()->actions().contains(window->m_fullScreenOffAction));
    EXPECT_EQ(manager->toolBar()->size(), QSize(380, 52));
    // Centred over the bottom of the page area the view reports.
    manager->setToolBarGeometry(0, 0, 1023, 700);
    EXPECT_EQ(manager->toolBar()->geometry(), QRect(316, 648, 380, 52));
    manager->setToolBarGeometry(0, 0, 300, 200);
    EXPECT_EQ(manager->toolBar()->geometry().left(), -45);
}

TEST_F(FullScreen, EscapeOnThePageLeavesIt)
{
    window->setFullScreenView();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the page, which is a scene and can be sent events like any object, so it is
    // the page's handling that has to lead the window out of full screen.
    QApplication::sendEvent(window->m_currentPage, &escape);
    expectFullScreen(false);
}

TEST_F(FullScreen, AZoomChangeReturnsToTheNormalWindow)
{
    window->setFullScreenView();
    window->m_zoomInAction->trigger();
    expectFullScreen(false);
    EXPECT_DOUBLE_EQ(window->zoomFactor(), 2.0);
    EXPECT_EQ(checkedLevels(), QStringList{QStringLiteral("200%")});
    // Twice the normal window's fit.
    const double zoomed = window->m_view->transform().m11();
    window->fitToPage();
    EXPECT_NEAR(zoomed / window->m_view->transform().m11(), 2.0, 1e-9);
}

TEST_F(FullScreen, EnteringShowsThePageUnzoomed)
{
    // Enters full screen from a zoomed view, so that a factor carried over from the normal window
    // would show as 2.0 below.
    levelAction(QStringLiteral("200%"))->trigger();
    window->setFullScreenView();
    // The full-screen fit shows the whole page, and the zoom says so, so
    // that the next zoom and Fit to Page start from there.
    EXPECT_DOUBLE_EQ(window->zoomFactor(), 1.0);
    EXPECT_EQ(checkedLevels(), QStringList{QStringLiteral("100%")});
    EXPECT_TRUE(window->m_zoomInAction->isEnabled());
    EXPECT_FALSE(window->m_zoomOutAction->isEnabled());
    // If the view is already fitted, Fit to Page has nothing to change, so the scale has to be the
    // same before and after.
    const double fitted = window->m_view->transform().m11();
    window->fitToPage();
    EXPECT_DOUBLE_EQ(window->m_view->transform().m11(), fitted);
}

TEST_F(FullScreen, BarCarriesTheWindowsOwnActionsAndKeepsItsSize)
{
    FSToolBar *bar = window->m_fullScreenManager->toolBar();
    const QList<QAction *> actions = bar->actions();
    // The checks below go by position, so the count is asserted first; a shorter list would make
    // at() fail.
    ASSERT_EQ(actions.size(), 9);
    // The window's actions themselves, so that their states are shared.
    EXPECT_EQ(actions.at(0), window->m_newPageAction);
    EXPECT_EQ(actions.at(1), window->m_duplicatePageAction);
    EXPECT_EQ(actions.at(2), bar->insertMenuAction());
    EXPECT_EQ(actions.at(2)->toolTip(), QStringLiteral("Insert Menu"));
    EXPECT_EQ(actions.at(3), window->m_previousPageAction);
    EXPECT_EQ(bar->widgetForAction(actions.at(4)), bar->pageLabel());
    EXPECT_EQ(actions.at(5), window->m_nextPageAction);
    EXPECT_EQ(actions.at(6), window->m_galleryAction);
    EXPECT_FALSE(actions.at(7)->isEnabled());
    EXPECT_TRUE(actions.at(7)->text().isEmpty());
    EXPECT_TRUE(actions.at(7)->icon().isNull());
    EXPECT_EQ(actions.at(8), window->m_fullScreenOffAction);

    // Every label update puts the bar back to its size.
    for (int i = 0; i < 4; ++i) {
        // Puts the bar at a wrong size first, so that the label update caused by the new page has
        // something to correct.
        bar->resize(500, 90);
        window->addPageAfter();
        EXPECT_EQ(bar->size(), QSize(380, 52));
    }
    // Four pages were added to the first one, and the last one added is the current page.
    EXPECT_EQ(bar->pageLabel()->pageText(), QStringLiteral("  5  of  5 "));
    EXPECT_EQ(bar->pageLabel()->text(), bar->pageLabel()->pageText());
}

TEST_F(FullScreen, BarPlacementFollowsTheReportedPageArea)
{
    struct Case
    {
        int y, w, h;
        QRect bar;
    };
    // The left edge is (w - 380) / 2 - 5 in whole numbers and the top is h - 52. For 1280 by 720
    // that is 450 - 5 = 445 and 668. A width of 381 leaves 1 to spare, which halves to 0 and gives
    // -5. The y of the area does not enter into it.
    const Case cases[] = {
        {0, 1024, 768, {317, 716, 380, 52}},
        {0, 1023, 700, {316, 648, 380, 52}}, // odd difference halved toward zero
        {0, 300, 200, {-45, 148, 380, 52}}, // narrower than the bar
        {0, 381, 100, {-5, 48, 380, 52}},
        {40, 1280, 720, {445, 668, 380, 52}}, // letterboxed: still inside the view
    };
    FullScreenManager *manager = window->m_fullScreenManager.get();
    for (const Case &c : cases) {
        manager->setToolBarGeometry(0, c.y, c.w, c.h);
        EXPECT_EQ(manager->toolBar()->geometry(), c.bar) << c.w << "x" << c.h << " y " << c.y;
        EXPECT_EQ(manager->areaSize(), QSize(c.w, c.h));
    }
}

TEST_F(FullScreen, EnteringTwiceAndLeavingTwice)
{
    // The manager is called directly here, without the window's own slots, to see what a repeated
    // call does to the flags, the state and the thumbnails.
    FullScreenManager *manager = window->m_fullScreenManager.get();
    QWidget *w = window.get();
    manager->displayFullScreen(true);
    manager->displayFullScreen(true);
    // The flag change hides the window; the callers show it again.
    EXPECT_FALSE(manager->toolBar()->isHidden());
    // With the window type bit masked out on both sides, the frameless flag has to be the only one
    // left: an equality, not just a test that it is there.
    EXPECT_EQ(w->windowFlags() & ~Qt::Window, Qt::FramelessWindowHint & ~Qt::Window);
    EXPECT_TRUE(w->windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(thumbnailsUpdate());

    // A flag added while full screen stays: only the frameless one goes.
    w->setWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint);
    manager->displayFullScreen(false);
    manager->displayFullScreen(false);
    EXPECT_TRUE(manager->toolBar()->isHidden());
    EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // Leaving ends in a plain window, neither maximized nor minimized.
    EXPECT_FALSE(w->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    EXPECT_TRUE(thumbnailsUpdate());
    // The flag changes above hid the window, and the manager leaves showing it to its caller,
    // which is this test.
    w->show();

    // The next entry places the bar from the last reported area.
    manager->setToolBarGeometry(0, 0, 800, 600);
    manager->displayFullScreen(true);
    EXPECT_EQ(manager->toolBar()->geometry(), QRect(205, 548, 380, 52));
}

TEST_F(FullScreen, PointerOverTheBarLeavesTheCursorStackAsItWas)
{
    FSToolBar *bar = window->m_fullScreenManager->toolBar();
    auto send = [bar](QEvent::Type type) {
        QEvent event(type);
        QApplication::sendEvent(bar, &event);
    };
    auto depth = [] {
        // Pops everything, counting, then pushes the same shapes back.
        QList<Qt::CursorShape> shapes;
        while (QApplication::overrideCursor()) {
            // The top of the stack comes off first, so putting each shape in front leaves the list
            // with the bottom one first, the order needed to push them back. Only the shape is
            // kept, which is enough for the standard cursors used here.
            shapes.prepend(QApplication::overrideCursor()->shape());
            QApplication::restoreOverrideCursor();
        }
        for (Qt::CursorShape shape : shapes)
            QApplication::setOverrideCursor(QCursor(shape));
        return shapes.size();
    };
    // Stands for an override cursor set by some other part of the program. The bar has to leave it
    // in place through its own pushes and pops.
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    ASSERT_EQ(depth(), 1);

    send(QEvent::Enter);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    send(QEvent::Leave);
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);

    // A leave without an enter takes nothing of anyone else's; a doubled
    // enter pushes once.
    send(QEvent::Leave);
    EXPECT_EQ(depth(), 1);
    send(QEvent::Enter);
    send(QEvent::Enter);
    // A single leave after two enters has to bring the depth back to 1; had the second enter
    // pushed as well, it would now be 2.
    send(QEvent::Leave);
    EXPECT_EQ(depth(), 1);
    // The override stack belongs to the whole application, so the test takes its own cursor off
    // again and checks that nothing stays behind for later tests.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(depth(), 0);
}

TEST_F(FullScreen, InsertMenuOpensAboveTheBarWithItsFourEntries)
{
    window->setFullScreenView();
    FullScreenManager *manager = window->m_fullScreenManager.get();
    FSToolBar *bar = manager->toolBar();
    // The menu position below is expected at fixed distances from the bar, so the bar's size is
    // made sure of first.
    ASSERT_EQ(bar->size(), QSize(380, 52));
    bar->insertMenuAction()->trigger();
    ASSERT_EQ(questions.menusShown.size(), 1);
    EXPECT_EQ(questions.menusShown.last(), QStringLiteral("Text|Image...|Snapshot|Flash..."));
    // The bar's position is relative to the view, so the view maps it to the screen, where menus
    // are placed. The negative vertical offset puts the menu above the bar.
    const QPoint barTopLeft = window->m_view->mapToGlobal(bar->pos());
    EXPECT_EQ(questions.menuPositions.last(), barTopLeft + QPoint(33, -102));

    EXPECT_EQ(manager->textAction()->statusTip(), QStringLiteral("Insert Text"));
    EXPECT_FALSE(manager->flashAction()->icon().isNull());
    // A mode other than Text, so that the change made by the menu entry can be seen.
    window->setMode(ShapeMode::Pen);
    manager->textAction()->trigger();
    EXPECT_EQ(window->getMode(), ShapeMode::Text);
}

// --- desktop annotation -------------------------------------------------------------

class Annotation : public ModesFixture
{
protected:
    void SetUp() override
    {
        // Every annotation test starts with two pages and the first one current; the page counts
        // expected below build on that.
        buildWithActions();
        pagesUpTo(2);
        window->pagePrevious();
    }
    AnnotateView *annotateView() const { return window->m_annotateView.get(); }
    void drawOnAnnotation() { drawOn(annotateView(), QPoint(40, 40), QPoint(200, 120)); }
    // The state to return to however the annotation ended. The number of pages is passed in
    // because it depends on whether the annotation was kept.
    void expectAnnotationOver(int pages)
    {
        EXPECT_FALSE(window->annotating);
        EXPECT_FALSE(annotateView()->isVisible());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->pageCount, pages);
        EXPECT_EQ(window->currentView(), window->m_view);
        expectSidebarConsistent();
    }
};

TEST_F(Annotation, StartShowsANewPageOverTheDesktop)
{
    // currentPage is overloaded, so the signal with the int has to be picked by type. The spy is
    // set up before the start, and only the last page reported counts.
    QSignalSpy current(window.get(), QOverload<int>::of(&Vellumo::currentPage));
    window->setAnnotateView();

    EXPECT_EQ(window->pageCount, 3);
    PageScene *page = window->m_currentPage;
    EXPECT_EQ(page->pageId(), 2);
    EXPECT_EQ(window->annotationPage, 2);
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 2);
    EXPECT_TRUE(page->m_backdrop);
    EXPECT_TRUE(window->annotating);
    EXPECT_FALSE(window->annotationDrawn);

    AnnotateView *view = annotateView();
    EXPECT_EQ(view->scene(), page);
    EXPECT_EQ(window->currentView(), view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isWindow());
    EXPECT_EQ(view->parentWidget(), nullptr);
    EXPECT_TRUE(view->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(view->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(view->isSecondaryView());
    const QRect screen = window->screen()->geometry();
    // The drawing spans the screens side by side, counting each as wide as the window's own: two
    // screens of 1024 give 2048. The height is that of one screen.
    EXPECT_EQ(view->drawingWidth, screen.width() * QGuiApplication::screens().size());
    EXPECT_EQ(view->drawingHeight, screen.height());
    // A page pixel is a screen pixel.
    EXPECT_TRUE(view->transform().isIdentity());

    // A second start while annotating adds nothing.
    window->setAnnotateView();
    EXPECT_EQ(window->pageCount, 3);
}

TEST_F(Annotation, EndedWithNothingDrawnDropsThePageWithoutAsking)
{
    window->setAnnotateView();
    // The start made a third page. With nothing drawn on it the answer is 2, the same as for a
    // refusal to save, and the count goes back to 2.
    EXPECT_EQ(window->confirmToSaveAnnotateView(), 2);
    EXPECT_TRUE(questions.asked.isEmpty());
    expectAnnotationOver(2);

    // Escape in the annotation does the same.
    window->setAnnotateView();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(annotateView(), &escape);
    EXPECT_TRUE(questions.asked.isEmpty());
    expectAnnotationOver(2);
}

TEST_F(Annotation, EndedWithADrawingAsks)
{
    // The result is 1 when the page is kept, 2 when it is dropped and 3 when the user goes on
    // annotating; 0, checked at the end, means that there was no annotation. The pages are given
    // as if the case had started with two.
    struct Case
    {
        QMessageBox::StandardButton answer;
        int result;
        bool stillAnnotating;
        int pages;
    };
    const Case cases[] = {
        {QMessageBox::Yes, 1, false, 3},
        {QMessageBox::No, 2, false, 2},
        {QMessageBox::Cancel, 3, true, 3},
        {QMessageBox::Escape, 3, true, 3}, // the box closed
    };
    for (const Case &c : cases) {
        const int before = window->pageCount;
        window->setAnnotateView();
        ASSERT_TRUE(window->annotating);
        drawOnAnnotation();
        EXPECT_TRUE(window->annotationDrawn);
        EXPECT_FALSE(window->m_currentPage->items().isEmpty());

        questions.asked.clear();
        // The answer has to be queued before the call, since the question is asked and answered
        // inside it.
        questions.buttons.enqueue(c.answer);
        EXPECT_EQ(window->confirmToSaveAnnotateView(), c.result) << c.answer;
        ASSERT_EQ(questions.asked.size(), 1);
        EXPECT_EQ(questions.asked.first().icon, QMessageBox::Information);
        EXPECT_EQ(questions.asked.first().title, QStringLiteral("Orvix Vellumo"));
        EXPECT_EQ(questions.asked.first().text,
                  QStringLiteral("Would you like to save your annotations as a new Vellumo page?\n\n"
                                 "Hint: To save your annotations to Vellumo while annotating your desktop, "
                                 "use the Save button."));
        EXPECT_EQ(window->annotating, c.stillAnnotating);
        EXPECT_EQ(annotateView()->isVisible(), c.stillAnnotating);
        // Pages kept by earlier cases add up, so the change is compared and not the total. Yes
        // expects 3 - 2 = 1 page more, No expects 2 - 2 = 0.
        EXPECT_EQ(window->pageCount - before, c.pages - 2) << c.answer;
        if (c.stillAnnotating) {
            // Leave it for the next case, keeping the page.
            questions.buttons.enqueue(QMessageBox::Yes);
            EXPECT_EQ(window->confirmToSaveAnnotateView(), 1);
        }
        EXPECT_FALSE(window->annotationDrawn);
        expectAnnotationOver(window->pageCount);
    }
    // Outside annotation: nothing asked, nothing changed.
    questions.asked.clear();
    const int pages = window->pageCount;
    EXPECT_EQ(window->confirmToSaveAnnotateView(), 0);
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_EQ(window->pageCount, pages);
}

TEST_F(Annotation, SavingDuplicatesIntoTheAnnotation)
{
    // A short display time, so that the wait for the picture to vanish ends quickly.
    annotateView()->setSaveImageFlashMs(50);
    window->setAnnotateView();
    drawOnAnnotation();
    // What the wheel's save does.
    window->showSaveToVellumoImage();
    // The annotation made page 3 and the duplicate makes page 4. Drawing goes on in the copy,
    // which counts as not drawn on yet, so ending the annotation later need not ask.
    window->pageDuplicate();
    EXPECT_TRUE(annotateView()->saveImageLabel().isVisible());
    EXPECT_EQ(window->pageCount, 4);
    EXPECT_EQ(annotateView()->scene(), window->m_currentPage);
    EXPECT_FALSE(window->annotationDrawn);
    QTRY_VERIFY(!annotateView()->saveImageLabel().isVisible());

    // Ending now drops the copy and keeps the saved page.
    EXPECT_EQ(window->confirmToSaveAnnotateView(), 2);
    expectAnnotationOver(3);
}

TEST_F(Annotation, ShowAllRestoresWhatWasShown)
{
    // Nothing remembered yet: the annotate view stays hidden.
    window->setShowAll(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(annotateView()->isVisible());

    window->setAnnotateView();
    // Hides both windows while the annotation is showing, which is what the next setShowAll(true)
    // has to bring back.
    window->setShowAll(false);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(annotateView()->isVisible());
    window->setShowAll(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(annotateView()->isVisible());

    window->confirmToSaveAnnotateView();
    // Hidden a second time, now without an annotation. The remembered state has to be replaced, or
    // the annotation view would come back with the window.
    window->setShowAll(false);
    window->setShowAll(true);
    EXPECT_FALSE(annotateView()->isVisible());
}

TEST_F(Annotation, SavedPictureIsCentredOnTheWholeDesktop)
{
    struct Case
    {
        QRect desktop;
        QPoint at;
    };
    // The picture is 128 by 128, so each coordinate is half of what the desktop has left over:
    // (1024 - 128) / 2 = 448. Odd remainders round down: 1919 - 128 = 1791 gives 895, and 1081 -
    // 128 = 953 gives 476.
    const Case cases[] = {
        {QRect(0, 0, 1024, 768), {448, 320}},
        {QRect(0, 0, 2048, 768), {960, 320}}, // two screens side by side
        {QRect(0, 0, 1919, 1081), {895, 476}},
    };
    for (const Case &c : cases) {
        // The desktop is changed before each showing, so the position has to be worked out anew
        // every time the picture is shown.
        screen.desktop = c.desktop;
        annotateView()->showSaveImage(true);
        EXPECT_EQ(annotateView()->saveImageLabel().geometry(), QRect(c.at, QSize(128, 128)));
        annotateView()->showSaveImage(false);
        EXPECT_TRUE(annotateView()->saveImageLabel().isHidden());
    }
}

TEST_F(Annotation, TheFirstSavesTimerHidesThePicture)
{
    // Long enough to tell the two timers apart. The first save is at 0 and the second at 300 ms or
    // a little later, so their timers end at about 600 and no earlier than 900.
    constexpr int flash = 600;
    annotateView()->setSaveImageFlashMs(flash);
    window->setAnnotateView();
    const QLabel &label = annotateView()->saveImageLabel();
    QElapsedTimer clock;
    clock.start();
    annotateView()->showSaveImage(true);
    // This wait keeps the event loop running, so the first timer goes on counting while the test
    // waits for half its time.
    QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() >= flash / 2, 5000);
    ASSERT_TRUE(label.isVisible());
    annotateView()->showSaveImage(true);
    QTRY_VERIFY_WITH_TIMEOUT(label.isHidden(), 5000);
    // Hidden by the first save's timer, not held on by the second.
    EXPECT_LT(clock.elapsed(), flash + flash / 2);
    // The second timer finds it hidden and it stays so.
    QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() >= 2 * flash, 5000);
    EXPECT_TRUE(label.isHidden());

    // Hiding at once while shown; the pending timer changes nothing later.
    annotateView()->showSaveImage(true);
    annotateView()->showSaveImage(false);
    EXPECT_TRUE(label.isHidden());
}

TEST_F(Annotation, UndoAndRedoKeysReachTheWindowAndStillThePage)
{
    window->setAnnotateView();
    PageScene *page = window->m_currentPage;
    drawOnAnnotation();
    // The number of items on the page serves as the measure of undo: one stroke gives the first
    // count, two strokes the second, and each key should move between them.
    const int one = page->items().size();
    drawOn(annotateView(), QPoint(60, 300), QPoint(300, 340));
    const int two = page->items().size();
    ASSERT_GT(two, one);

    // Counts the key presses that reach the page. Returning false lets the event go on, so
    // watching does not change what the page does with it.
    struct KeySpy : QObject
    {
        int keys = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++keys;
            return false;
        }
    } spy;
    page->installEventFilter(&spy);
    auto key = [this](QKeySequence::StandardKey standard) {
        // The first key of the sequence is one number holding both the key and its modifiers. The
        // mask splits it, so Ctrl+Z becomes the Z key with the Ctrl modifier, as a key event wants
        // them.
        const int combined = QKeySequence(standard)[0];
        QKeyEvent event(QEvent::KeyPress, combined & ~Qt::KeyboardModifierMask,
                        Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
        QApplication::sendEvent(annotateView(), &event);
    };

    // With the window's application-wide shortcuts in place a key undoes one
    // step, not two.
    key(QKeySequence::Undo);
    EXPECT_EQ(page->items().size(), one);
    key(QKeySequence::Redo);
    EXPECT_EQ(page->items().size(), two);

    // The view's own handling: undo and redo through the window, and the
    // page still sees the keys.
    window->m_undoAction->setShortcuts(QList<QKeySequence>());
    window->m_redoAction->setShortcuts(QList<QKeySequence>());
    // Starts the count again, because the keys sent above may have reached the page too.
    spy.keys = 0;
    key(QKeySequence::Undo);
    EXPECT_EQ(page->items().size(), one);
    // Exactly one: the view has to pass the key on to the page, but not twice.
    EXPECT_EQ(spy.keys, 1);
    key(QKeySequence::Redo);
    EXPECT_EQ(page->items().size(), two);
    EXPECT_EQ(spy.keys, 2);

    // Any other key goes to the page only.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(annotateView(), &other);
    EXPECT_EQ(page->items().size(), two);
    EXPECT_EQ(spy.keys, 3);
    page->removeEventFilter(&spy);
}

// A text box edited on the annotation page talks to the tool on screen
// there, the annotation view's, not to the main view's.
TEST_F(Annotation, TheTextBoxEditedThereTalksToTheToolOnScreen)
{
    // The main view's tool exists too, as after editing on a page.
    VLTextTool *mainTool = window->getTextTool();
    window->setAnnotateView();
    window->setPointerMode();
    PageScene *page = window->m_currentPage;
    ShapeTextItem *box = page->addTextItem(QPointF(200, 200));
    page->addItem(box);
    // Bold, italic and centred, so that three buttons of the tool should be checked. The main
    // view's tool has no reason to change, which the check on its bold button makes use of.
    box->setHtml(QStringLiteral("<p align=\"center\"><b><i>Bold</i></b></p>"));

    // A double click selects the word and shows the tool beside the box.
    const QPoint at = annotateView()->mapFromScene(box->mapToScene(box->boundingRect().center()));
    QTest::mouseDClick(annotateView()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    VLTextTool *tool = window->m_annotateTextTool;
    ASSERT_NE(tool, nullptr);
    // Compared by pointer: the annotation has a tool of its own, apart from the one the window
    // uses on its pages.
    ASSERT_NE(tool, mainTool);
    ASSERT_TRUE(box->textCursor().hasSelection());
    EXPECT_TRUE(tool->isVisible());
    EXPECT_TRUE(window->hasTextTool());
    EXPECT_TRUE(window->isTextToolVisible());
    EXPECT_TRUE(tool->m_ui->boldButton->isChecked());
    EXPECT_TRUE(tool->m_ui->italicButton->isChecked());
    EXPECT_TRUE(tool->m_ui->alignCenterButton->isChecked());
    EXPECT_FALSE(mainTool->m_ui->boldButton->isChecked());

    // The tool's colour dialog takes the focus: the box keeps its editing.
    tool->m_ui->fontColorButton->click();
    // The focus loss is sent by hand with the reason Qt gives when another window becomes active,
    // as a dialog does. A box that took this for the end of editing would drop its text
    // interaction.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    page->sendEvent(box, &out);
    EXPECT_NE(box->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_FALSE(tool->m_colorDialogShown);

    // Back in the window, the main view's tool is the one in use again.
    questions.buttons.enqueue(QMessageBox::Yes);
    window->confirmToSaveAnnotateView();
    EXPECT_FALSE(window->isTextToolVisible());
}

TEST_F(Annotation, NormalViewEndsAnnotationBeforeFullScreen)
{
    // Full screen is entered first and the annotation started on top of it. Each setNormalView()
    // takes off one layer, the annotation before full screen, so two calls are needed to get back.
    window->setFullScreenView();
    window->setAnnotateView();
    window->setNormalView();
    EXPECT_FALSE(window->annotating);
    EXPECT_FALSE(annotateView()->isVisible());
    // Still full screen: the next call leaves it.
    EXPECT_TRUE(window->fullScreenMode);
    window->setNormalView();
    EXPECT_FALSE(window->fullScreenMode);
}

} // namespace
