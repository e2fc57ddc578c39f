// The drawing road driven through the real view: mouse events on the
// viewport reach the page, which makes strokes, undoes them and selects with
// the rubber band.
#include "items/shapepenitem.h"
#include "panels/ccoversheet.h"
#include "scene/pagescene.h"
#include "scene/vlrubberband.h"
#include "scene/vlview.h"
#include "base/attributemanager.h"
#include "shell/vellumo.h"
#include "storage/logfile.h"
#include "undosteps.h"
#include "viewfixture.h"

#include <fakeseams.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

namespace {

// Waits for a condition with a generous bound, handling events meanwhile.
template <class Condition> bool waitFor(Condition condition, int timeoutMs = 10000)
{
    // The wait ends as soon as the condition holds, so the long bound costs time only on failure.
    // It then returns false, which is why callers wrap it in ASSERT_TRUE.
    return QTest::qWaitFor(condition, timeoutMs);
}

// Mouse positions in these tests are viewport pixels, while stroke points are in scene units, so
// comparisons between the two go through mapToScene or mapFromScene.
class ViewRoad : public ViewFixture
{
protected:
    void drawStroke(const QVector<QPoint> &path) { gesture(path); }
    // Only strokes now on the page are found: an undone stroke has left the scene and is missing
    // here even though it still exists.
    QList<ShapePenItem *> strokes() const { return itemsOf<ShapePenItem>(ItemType::Stroke); }
};

TEST_F(ViewRoad, ViewFitsTheWindowsPageArea)
{
    const QRect area = window->getMainRect();
    ASSERT_GT(area.width(), 100);
    const QRect g = view->geometry();
    EXPECT_GE(g.left(), 5);
    EXPECT_GE(g.top(), 10);
    // The margins are 5 at the sides and 10 above and below. QRect::right() is left + width - 1,
    // so in an area 1000 wide starting at 0, the widest view spans 5 to 994 against a right edge
    // of 999. The bounds here leave one pixel to spare.
    EXPECT_LE(g.right(), area.right() - 4);
    EXPECT_LE(g.bottom(), area.bottom() - 9);
    // The page keeps its proportions, so the view need fill only one direction up to the margins
    // and may be smaller in the other.
    EXPECT_TRUE(g.width() == area.width() - 10 || g.height() == area.height() - 20);
    window->resize(800, 600);
    // The new window size may reach the view only through events, so the test waits for the
    // geometry to change instead of reading it at once.
    ASSERT_TRUE(waitFor([&] { return view->geometry() != g; }));
    EXPECT_LE(view->geometry().right(), window->getMainRect().right() - 4);
}

TEST_F(ViewRoad, PenStrokeFromMouseEventsIsUndoneAndRedone)
{
    window->setMode(ShapeMode::Pen);
    const QVector<QPoint> path = {{100, 100}, {110, 105}, {120, 115}, {140, 130}};
    drawStroke(path);

    const auto drawn = strokes();
    ASSERT_EQ(drawn.size(), 1);
    ShapePenItem *stroke = drawn.first();
    ASSERT_EQ(stroke->m_points.size(), path.size());
    for (int i = 0; i < path.size(); ++i) {
        // Each mouse position must become one stroke point, in order and without smoothing. The
        // small tolerance covers rounding in the view's transform.
        const QPointF expected = view->mapToScene(path.at(i));
        EXPECT_NEAR(stroke->m_points.at(i).x(), expected.x(), 1e-6) << i;
        EXPECT_NEAR(stroke->m_points.at(i).y(), expected.y(), 1e-6) << i;
    }
    EXPECT_FALSE(stroke->isDrawing());
    // The points hold scene coordinates directly, so the item itself stays at the origin; the move
    // tests below depend on the same rule.
    EXPECT_EQ(stroke->pos(), QPointF(0, 0));
    EXPECT_EQ(stroke->m_pen.color(), page->penColor());
    EXPECT_EQ(stroke->m_pen.width(), page->penWidth());
    EXPECT_EQ(page->currentStroke(), nullptr);
    EXPECT_TRUE(window->modified);

    QUndoStack *stack = page->undoStack();
    ASSERT_EQ(stack->count(), 1);
    stack->undo();
    EXPECT_TRUE(strokes().isEmpty());
    EXPECT_EQ(stroke->scene(), nullptr); // kept alive for redo
    stack->redo();
    ASSERT_EQ(strokes().size(), 1);
    // Redo brings back the same object and not a copy, so pointers to the stroke held elsewhere
    // stay valid across undo and redo.
    EXPECT_EQ(strokes().first(), stroke);
    EXPECT_TRUE(stroke->isVisible());
}

TEST_F(ViewRoad, UndoActionFollowsTheActivePage)
{
    window->setMode(ShapeMode::Pen);
    // Nothing has been drawn yet, so there is nothing to undo. The action must become enabled
    // through the stroke alone.
    EXPECT_FALSE(window->m_undoAction->isEnabled());
    drawStroke({{50, 50}, {80, 90}});
    EXPECT_TRUE(window->m_undoAction->isEnabled());
    window->m_undoAction->trigger();
    EXPECT_TRUE(strokes().isEmpty());
}

TEST_F(ViewRoad, HighlighterStrokeTakesTheHighlighterPen)
{
    // The highlighter has its own colour and width on the page. Both are set before drawing so
    // that the new stroke can take them over.
    page->setHighlighterColor(QColor(Qt::yellow));
    page->setHLWidth(15);
    window->setMode(ShapeMode::Highlighter);
    drawStroke({{50, 50}, {90, 60}, {130, 80}});
    ASSERT_EQ(strokes().size(), 1);
    ShapePenItem *stroke = strokes().first();
    EXPECT_EQ(stroke->m_mode, ShapeMode::Highlighter);
    EXPECT_EQ(stroke->m_pen.color(), QColor(Qt::yellow));
    EXPECT_EQ(stroke->m_pen.width(), 15);
}

TEST_F(ViewRoad, RubberBandSelectsByShapeNotByBoundingBox)
{
    window->setMode(ShapeMode::Pen);
    // A long diagonal stroke from top-left to bottom-right, and a short one
    // far away.
    drawStroke({{100, 100}, {200, 200}, {300, 300}, {400, 400}});
    drawStroke({{600, 100}, {650, 120}});
    ASSERT_EQ(strokes().size(), 2);
    window->setMode(ShapeMode::Pointer);

    ShapePenItem *diagonal = nullptr;
    // The stroke is found by its four points because the order in which the page lists its items
    // is not relied on.
    for (ShapePenItem *s : strokes())
        if (s->m_points.size() == 4)
            diagonal = s;
    ASSERT_NE(diagonal, nullptr);

    // A band in the top-right corner of the diagonal's bounding box: inside
    // the box, well away from the line itself.
    press({330, 110});
    drag({360, 140});
    drag({380, 160});
    release({380, 160});
    // The stroke runs along x = y, and its box spans 100 to 400 both ways. The band covers x 330
    // to 380 and y 110 to 160; its nearest corner, (330, 160), is still about 120 pixels from the
    // line. Selecting by bounding box would pick the stroke here.
    EXPECT_FALSE(diagonal->isSelected());
    EXPECT_TRUE(page->selectedItems().isEmpty());

    // A band that crosses the line selects it, dragged right to left.
    QSignalSpy selectedSpy(page, QOverload<bool>::of(&PageScene::itemSelected));
    press({260, 220});
    drag({240, 240});
    drag({220, 260});
    release({220, 260});
    // The band covers 220 to 260 on both axes, between the drawn points at 200 and 300. None of
    // the stroke's points lies inside, so the hit must come from the line joining them.
    EXPECT_TRUE(diagonal->isSelected());
    EXPECT_EQ(page->selectedItems().size(), 1);
    ASSERT_FALSE(selectedSpy.isEmpty());
    EXPECT_TRUE(selectedSpy.last().at(0).toBool());
    ASSERT_NE(page->rubberband(), nullptr);
    // The band is only hidden after the release; the object stays with the page.
    EXPECT_FALSE(page->rubberband()->isVisible());
}

TEST_F(ViewRoad, RubberBandReleaseWithinThreeUnitsSelectsNothing)
{
    window->setMode(ShapeMode::Pen);
    drawStroke({{100, 100}, {200, 200}});
    window->setMode(ShapeMode::Pointer);
    // A press beside the stroke and a release one pixel away: a click.
    press({400, 400});
    // The band is one pixel wide and has no height, which is below the limit of three units, so
    // the release ends it without selecting.
    release({401, 400});
    EXPECT_TRUE(page->selectedItems().isEmpty());
    EXPECT_FALSE(page->isRubberbandActive());
}

TEST_F(ViewRoad, DrawingModeReleaseClearsSelectionAndReportsFalse)
{
    window->setMode(ShapeMode::Pen);
    drawStroke({{100, 100}, {200, 200}});
    // The spy is created after the first stroke so that it sees only the signals of the second.
    // The cast to the bool overload is needed because itemSelected is overloaded.
    QSignalSpy selectedSpy(page, QOverload<bool>::of(&PageScene::itemSelected));
    drawStroke({{120, 300}, {220, 320}});
    EXPECT_TRUE(page->selectedItems().isEmpty());
    ASSERT_FALSE(selectedSpy.isEmpty());
    EXPECT_FALSE(selectedSpy.last().at(0).toBool());
}

TEST_F(ViewRoad, DraggingTwoSelectedStrokesRecordsOneMacro)
{
    window->setMode(ShapeMode::Pen);
    drawStroke({{100, 100}, {200, 120}});
    drawStroke({{100, 300}, {200, 320}});
    window->setMode(ShapeMode::Pointer);
    const auto both = strokes();
    ASSERT_EQ(both.size(), 2);
    QMap<ShapePenItem *, QVector<QPointF>> before;
    for (ShapePenItem *s : both) {
        // Selecting in code avoids a band. The press below then lands on a stroke that is already
        // selected and must keep the other one selected as well, or only one would move.
        s->setSelected(true);
        before[s] = s->m_points;
    }
    const int commandsBefore = page->undoStack()->count();

    const QPoint start = view->mapFromScene(both.first()->m_points.first());
    press(start);
    drag(start + QPoint(10, 5));
    drag(start + QPoint(40, 20));
    release(start + QPoint(40, 20));

    // However many strokes take part, the drag counts as one command on the stack, so a single
    // undo brings them all back.
    EXPECT_EQ(page->undoStack()->count(), commandsBefore + 1); // one macro
    for (ShapePenItem *s : both) {
        // The offset ends up in the points and pos() goes back to the origin. The first and last
        // points must shift by the same amount, which shows a pure move without any distortion.
        EXPECT_EQ(s->pos(), QPointF(0, 0));
        const QPointF moved = s->m_points.first() - before[s].first();
        EXPECT_GT(moved.manhattanLength(), 1.0);
        EXPECT_EQ(moved, s->m_points.last() - before[s].last());
    }
    page->undoStack()->undo();
    for (ShapePenItem *s : both)
        EXPECT_EQ(s->m_points, before[s]);
}

TEST_F(ViewRoad, DraggingOneStrokeFoldsTheMoveIntoItsPoints)
{
    window->setMode(ShapeMode::Pen);
    drawStroke({{100, 100}, {200, 150}});
    window->setMode(ShapeMode::Pointer);
    ShapePenItem *stroke = strokes().first();
    const QVector<QPointF> before = stroke->m_points;
    const int commandsBefore = page->undoStack()->count();

    const QPoint start = view->mapFromScene(before.first());
    press(start);
    drag(start + QPoint(15, 20));
    drag(start + QPoint(30, 40));
    release(start + QPoint(30, 40));

    // The expected offset is worked out from the pixel positions actually sent. mapFromScene
    // rounds to whole pixels, so starting from the stroke's own first point could be off by a
    // fraction.
    const QPointF offset = view->mapToScene(start + QPoint(30, 40)) - view->mapToScene(start);
    EXPECT_EQ(stroke->pos(), QPointF(0, 0));
    expectPointsNear(stroke->m_points, before, offset);
    EXPECT_EQ(page->undoStack()->count(), commandsBefore + 1);
    page->undoStack()->undo();
    expectPointsNear(stroke->m_points, before);
}

TEST_F(ViewRoad, StrokeDraggedOffThePageLandsWhereItWasHeldBack)
{
    window->setMode(ShapeMode::Pen);
    drawStroke({{100, 100}, {200, 150}});
    window->setMode(ShapeMode::Pointer);
    ShapePenItem *stroke = strokes().first();
    const QVector<QPointF> before = stroke->m_points;
    const QRectF b = stroke->boundingRect();
    const QPoint start = view->mapFromScene(before.first());
    press(start);
    drag(start + QPoint(-20, 0));
    // The pointer goes far beyond the left edge at an unchanged height, so only the horizontal
    // limit comes into play.
    drag(QPoint(-3000, start.y()));
    release(QPoint(-3000, start.y()));
    // The stroke stops when the middle of its bounding box reaches the page's left edge, so half
    // of it stays on the page. A box at x = 100 with a width of 100 may move by -100 - 50 = -150
    // and then spans -50 to 50.
    const double heldBack = -b.x() - b.width() / 2;
    EXPECT_EQ(stroke->pos(), QPointF(0, 0));
    EXPECT_NEAR(stroke->m_points.first().x(), before.first().x() + heldBack, 1e-6);
    EXPECT_NEAR(stroke->m_points.first().y(), before.first().y(), 1e-6);
}

// A cover sheet that takes every press.
class GreedySheet : public CCoverSheet
{
public:
    bool onMouseDown(QPoint pos) override
    {
        // Returning true claims the press. The recorded position lets the test check that the
        // sheet gets the same viewport coordinates as the mouse event.
        downs.append(pos);
        return true;
    }
    QList<QPoint> downs;
};

TEST_F(ViewRoad, CoverSheetTakesEventsBeforeThePage)
{
    GreedySheet sheet;
    view->setCoverSheet(&sheet);
    window->setMode(ShapeMode::Pen);
    press({100, 100});
    drag({150, 150});
    release({150, 150});
    // With the press taken by the sheet, the drag and release that follow must not start a stroke
    // either.
    EXPECT_TRUE(strokes().isEmpty());
    ASSERT_EQ(sheet.downs.size(), 1);
    EXPECT_EQ(sheet.downs.first(), QPoint(100, 100));
    // The sheet lives on this function's stack while the view outlives it, so the view gets the
    // window's own sheet back before the test ends.
    view->setCoverSheet(window->m_coverSheet);
}

// A sheet that is on and records what it is asked to paint.
class PaintingSheet : public CCoverSheet
{
public:
    // A sheet is asked to paint only while it is on, as the second half of the test shows, so it
    // is switched on from the start.
    PaintingSheet() { m_on = true; }
    void onPageDraw(QPainter *painter, QSize size) override
    {
        sizes.append(size);
        // Only the upper half is filled. One picture can then show both the sheet's paint and the
        // page still visible below it.
        painter->fillRect(QRect(QPoint(0, 0), QSize(size.width(), size.height() / 2)), Qt::darkGray);
    }
    QList<QSize> sizes;
};

TEST_F(ViewRoad, CoverSheetIsPaintedOverThePage)
{
    PaintingSheet sheet;
    view->setCoverSheet(&sheet);
    // Grabbing the viewport makes it paint into an image, which calls onPageDraw without a window
    // having to be on screen.
    const QImage shot = view->viewport()->grab().toImage();
    ASSERT_FALSE(sheet.sizes.isEmpty());
    EXPECT_EQ(sheet.sizes.last(), view->viewport()->size());
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::darkGray));
    EXPECT_NE(shot.pixelColor(5, shot.height() - 5), QColor(Qt::darkGray));
    sheet.setOn(false);
    // The earlier calls are cleared so that an empty list after the next grab proves that a sheet
    // switched off is not asked to paint.
    sheet.sizes.clear();
    view->viewport()->grab();
    EXPECT_TRUE(sheet.sizes.isEmpty());
    view->setCoverSheet(window->m_coverSheet);
}

TEST_F(ViewRoad, RubberBandCoversTheDragInAnyDirectionAndIsDrawnDashed)
{
    window->setMode(ShapeMode::Pointer);
    press({300, 300});
    drag({250, 280});
    VLRubberband *band = page->rubberband();
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->parentWidget(), view->viewport());
    // A QRect made from two points includes both corners, so the band is 51 by 21 pixels. The drag
    // ran up and to the left, so the band has to put the corners in order itself.
    EXPECT_EQ(band->geometry(), QRect(QPoint(250, 280), QPoint(300, 300)));
    const QImage look = band->grab().toImage();
    // The top left pixel belongs to a dash of the frame, so it has the frame's colour and not a
    // gap.
    EXPECT_EQ(look.pixelColor(0, 0), QColor(52, 103, 154));
    release({250, 280});
    press({250, 280});
    drag({300, 300});
    // The same two corners in the opposite order must give the same rectangle.
    EXPECT_EQ(page->rubberband()->geometry(), QRect(QPoint(250, 280), QPoint(300, 300)));
    release({300, 300});
}

TEST_F(ViewRoad, EscapeAsksForNormalViewUnlessAnnotating)
{
    QSignalSpy normal(page, &PageScene::setNormalView);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page, &escape);
    // At least one signal is enough here. The exact count is kept afterwards, because while
    // annotating the number must not grow at all.
    EXPECT_GE(normal.count(), 1);
    const int before = normal.count();
    window->annotating = true;
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page, &again);
    EXPECT_EQ(normal.count(), before);
    window->annotating = false;
}

// --- fitting ---------------------------------------------------------------------

struct FitCase
{
    QSizeF page;
    bool fullScreen;
    // The geometry expected in a frame of 1000 by 700, rounded down to whole pixels.
    QRect expected;
};

class ViewFit : public ::testing::TestWithParam<FitCase>
{};

TEST_P(ViewFit, PlacesThePageInTheArea)
{
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> guard(&screen);
    Vellumo window;
    window.mainFrame()->resize(1000, 700);
    VLView *view = window.m_view;
    // The scene rectangle gives the page's proportions, so it is set, together with the full
    // screen flag, before updateVLView works out the fit.
    view->setSceneRect(QRectF(QPointF(0, 0), GetParam().page));
    window.fullScreenMode = GetParam().fullScreen;
    QSignalSpy toolbar(view, &VLView::setToolBarGeometry);
    view->updateVLView();
    EXPECT_EQ(view->geometry(), GetParam().expected);
    if (GetParam().fullScreen) {
        // The toolbar is told the new geometry only in full screen, once per update; in a normal
        // window the signal stays silent.
        ASSERT_EQ(toolbar.count(), 1);
        const QRect e = GetParam().expected;
        EXPECT_EQ(toolbar.first(), (QList<QVariant>{e.x(), e.y(), e.width(), e.height()}));
    } else {
        EXPECT_EQ(toolbar.count(), 0);
    }
}

// In a window the margins leave 990 by 680. For 1024 by 768 the height decides: 680 * 1024 / 768 =
// 906, centred at (1000 - 906) / 2 = 47. For 1600 by 900 the width decides: 990 * 900 / 1600 =
// 556, centred at y = 72. Full screen has no margins, so the same sum over 1000 by 700 gives 933
// by 700 at x = 33 and 1000 by 562 at y = 69.
INSTANTIATE_TEST_SUITE_P(Geometry, ViewFit,
                         ::testing::Values(FitCase{{1024, 768}, false, QRect(47, 10, 906, 680)},
                                           FitCase{{1600, 900}, false, QRect(5, 72, 990, 556)},
                                           FitCase{{1024, 768}, true, QRect(33, 0, 933, 700)},
                                           FitCase{{1600, 900}, true, QRect(0, 69, 1000, 562)}));

TEST(ViewFitting, SecondaryViewsAndZoomedViewsKeepTheirGeometry)
{
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> guard(&screen);
    Vellumo window;
    window.mainFrame()->resize(1000, 700);
    VLView *view = window.m_view;
    view->setSceneRect(0, 0, 1024, 768);
    view->updateVLView();
    const QRect fitted = view->geometry();

    // A fit to this smaller frame would give a height of 480, where the first fit gave 680, so an
    // unchanged geometry shows that nothing was refitted.
    window.mainFrame()->resize(800, 500);
    view->setSecondaryView(true);
    view->updateVLView();
    EXPECT_EQ(view->geometry(), fitted);
    view->setSecondaryView(false);

    // With the view no longer secondary, the zoom factor alone must keep a resize event from
    // refitting it. The event is sent directly to the view, without changing its size.
    window.m_zoomFactor = 2.0;
    QResizeEvent resize(QSize(10, 10), view->size());
    QApplication::sendEvent(view, &resize);
    EXPECT_EQ(view->geometry(), fitted);
}

// --- cursors ---------------------------------------------------------------------

TEST(ViewCursor, FollowsTheToolTable)
{
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> guard(&screen);
    Vellumo window;
    VLView *view = window.m_view;
    struct Case
    {
        ShapeMode::Mode mode;
        Qt::CursorShape shape;
        // Set only where a tool has its own picture; with a null pointer just the shape is
        // checked. The line and the rectangle share one cursor, while the shaded ellipse keeps the
        // arrow.
        const QCursor *expectedPixmapCursor;
    };
    const Case cases[] = {
        {ShapeMode::Pen, Qt::BitmapCursor, &window.m_toolCursors[0]},
        {ShapeMode::Highlighter, Qt::BitmapCursor, &window.m_toolCursors[1]},
        {ShapeMode::Text, Qt::IBeamCursor, nullptr},
        {ShapeMode::Rectangle, Qt::BitmapCursor, &window.m_toolCursors[2]},
        {ShapeMode::Line, Qt::BitmapCursor, &window.m_toolCursors[2]},
        {ShapeMode::ShadedEllipse, Qt::ArrowCursor, nullptr},
        {ShapeMode::Image, Qt::ArrowCursor, nullptr},
        {ShapeMode::Pointer, Qt::ArrowCursor, nullptr},
        {ShapeMode::Flash, Qt::ArrowCursor, nullptr},
        {ShapeMode::UnKnown, Qt::ArrowCursor, nullptr},
    };
    for (const Case &c : cases) {
        window.setMode(c.mode);
        // Changing the mode only marks the cursor as due for a refresh. updateCursor then applies
        // it and clears the mark, so a test has to call it before looking at the cursor.
        EXPECT_TRUE(view->cursorRefreshPending()) << c.mode;
        view->updateCursor();
        EXPECT_FALSE(view->cursorRefreshPending()) << c.mode;
        EXPECT_EQ(view->cursor().shape(), c.shape) << c.mode;
        if (c.expectedPixmapCursor) {
            // Two bitmap cursors have the same shape value, so the pictures are compared to tell
            // one tool from another.
            EXPECT_EQ(view->cursor().pixmap().toImage(), c.expectedPixmapCursor->pixmap().toImage())
                << c.mode;
        }
        EXPECT_EQ(view->viewport()->cursor().shape(), c.shape) << "viewport takes it at once, " << c.mode;
    }
}

TEST(ViewCursor, EraserCursorBySize)
{
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> guard(&screen);
    Vellumo window;
    VLView *view = window.m_view;
    // The index is the eraser size, while the numbers in the file names run the other way: size 1
    // uses ov_cur_eraser4 and size 4 uses ov_cur_eraser1.
    const QString images[] = {":/images/eraser.png", ":/images/ov_cur_eraser4.png",
                              ":/images/ov_cur_eraser3.png", ":/images/ov_cur_eraser2.png",
                              ":/images/ov_cur_eraser1.png"};
    window.setMode(ShapeMode::Eraser);
    for (int size = 1; size <= 4; ++size) {
        window.m_currentPage->setEraserSize(size); // reaches the view through the window
        EXPECT_EQ(view->eraserSize(), size);
        // The mode stays the same through the loop, so the cursor is reset by hand before each
        // update.
        view->resetCursor();
        view->updateCursor();
        const QImage expected = QPixmap(images[size]).toImage();
        // If the picture failed to load, two null images could compare as equal, so the expected
        // one is checked first.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(view->cursor().pixmap().toImage(), expected) << size;
        EXPECT_EQ(view->cursor().hotSpot(), QPoint(expected.width() / 2, expected.height() / 2));
    }
}

TEST(ViewCursor, UnknownEraserSizeIsReadFromTheSettingsOnce)
{
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> guard(&screen);
    Vellumo window;
    VLView *view = window.m_view;
    window.m_attributeManager->setCurrentEraserWidthIndex(1); // width 2
    // Size 0 stands for not yet known. The next cursor update then takes the width from the
    // settings: index 1 gives size 2.
    view->setEraserSizeIndex(0);
    window.setMode(ShapeMode::Eraser);
    view->updateCursor();
    EXPECT_EQ(view->eraserSize(), 2);
    EXPECT_EQ(view->cursor().pixmap().toImage(), QPixmap(":/images/ov_cur_eraser3.png").toImage());
    window.m_attributeManager->setCurrentEraserWidthIndex(3);
    view->resetCursor();
    view->updateCursor();
    // The size is known by now, so the later change in the settings has no effect on the view,
    // even after a reset.
    EXPECT_EQ(view->eraserSize(), 2); // kept
}

// --- drag and drop ------------------------------------------------------------------

// Drops outside a real drag session are refused by the application, so the
// drop handler is called directly.
class DropView : public VLView
{
public:
    using VLView::dropEvent;
    using VLView::VLView;
};

TEST_F(ViewRoad, DropOfAServerPathAsksNothingElse)
{
    DropView dropView(window.get());
    dropView.setScene(page);
    QMimeData data;
    data.setText(QStringLiteral("smb://server/share/a.png;/tmp/b.png"));
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    dropView.dropEvent(&drop);
    // The text holds two paths split by a semicolon. The server path ends the whole drop, so there
    // is one message, naming only the first path.
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().icon, QMessageBox::Critical);
    EXPECT_EQ(questions.asked.first().title, window->programTitle());
    EXPECT_EQ(
        questions.asked.first().text,
        QStringLiteral("Drag and drop files from server is not yet supported.\nsmb://server/share/a.png"));
    // Dropping images switches to the pointer; a refused drop must leave the mode alone.
    EXPECT_EQ(window->getMode(), ShapeMode::Pen);
}

TEST_F(ViewRoad, DropOfAnUnreadableImageIsLoggedAndEndsTheDrop)
{
    const QString logPath = testenv::workFolder() + "/data.log";
    // The log has to be running before the drop and stopped before it is read below.
    ASSERT_TRUE(window->m_logFile->start(logPath));
    const QString text = testenv::workFolder() + "/notes.txt";
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    QMimeData data;
    data.setText(text);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    DropView dropView(window.get());
    dropView.setScene(page);
    dropView.dropEvent(&drop);
    EXPECT_FALSE(drop.isAccepted());
    window->m_logFile->stop();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(("Invalid image file: " + text).toUtf8()));
    // The flag marks the drag as over, not as successful. It is set for a bad file too, since it
    // is also what brings back a gallery closed during a drag.
    EXPECT_TRUE(window->m_imageDropped);
}

TEST_F(ViewRoad, DropOfImagesSwitchesToThePointerAndStopsAtAFileThatIsNoImage)
{
    const QString logPath = testenv::workFolder() + "/data.log";
    ASSERT_TRUE(window->m_logFile->start(logPath));
    const QString one = testenv::workFolder() + "/one.png";
    const QString two = testenv::workFolder() + "/two.png";
    const QString notes = testenv::workFolder() + "/notes.txt";
    // Real pictures are written because the handler tells images from other files by trying to
    // load them, as the text file shows.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(one));
    ASSERT_TRUE(picture.save(two));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();

    DropView dropView(window.get());
    dropView.setScene(page);
    window->setMode(ShapeMode::Pen);
    QMimeData images;
    images.setText(one + ";" + two);
    QDropEvent first(QPointF(100, 100), Qt::CopyAction, &images, Qt::LeftButton, Qt::NoModifier);
    dropView.dropEvent(&first);
    EXPECT_TRUE(first.isAccepted());
    // The mode was set to the pen just before, so the switch can only come from the drop.
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer);

    QMimeData mixed;
    mixed.setText(one + ";" + notes + ";" + two);
    QDropEvent second(QPointF(100, 100), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    // The event starts out as not accepted, so the check below shows that the valid first image
    // did not accept it before the text file ended the drop.
    second.setAccepted(false);
    dropView.dropEvent(&second);
    EXPECT_FALSE(second.isAccepted());

    QMimeData flash;
    // The ending is in capitals, so the log entry checked below also shows that flash files are
    // recognised whatever the case of their ending.
    flash.setText(testenv::workFolder() + "/clip.SWF");
    QDropEvent third(QPointF(10, 10), Qt::CopyAction, &flash, Qt::LeftButton, Qt::NoModifier);
    dropView.dropEvent(&third);

    window->m_logFile->stop();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The log ran through all three drops, so a single entry means that the good images and the
    // flash file were not reported as invalid.
    EXPECT_EQ(text.count("Invalid image file: "), 1);
    EXPECT_TRUE(text.contains(("Invalid image file: " + notes).toUtf8()));
    EXPECT_TRUE(text.contains(("Drag/drop flash file " + testenv::workFolder() + "/clip.SWF").toUtf8()));
}

TEST_F(ViewRoad, DropOfADocumentOnAModifiedDocumentAsksFirst)
{
    window->setDocumentModified();
    DropView dropView(window.get());
    dropView.setScene(page);
    QMimeData data;
    data.setText(testenv::workFolder() + "/lesson.ovl");
    // The answer is queued before the drop because the handler asks its question while dropEvent
    // is still running.
    questions.buttons.enqueue(QMessageBox::Cancel);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    dropView.dropEvent(&drop);
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().icon, QMessageBox::Question);
    // Cancel keeps the current document with its unsaved changes, and the drop is not accepted.
    EXPECT_TRUE(window->modified);
    EXPECT_FALSE(drop.isAccepted());
}

TEST_F(ViewRoad, DragThatLingersClosesTheGalleryUntilAnImageIsDropped)
{
    // A short timeout lets the drag count as lingering almost at once. The timer needs the event
    // loop, which next runs in waitFor, so the checks in between still see the state just after
    // the drag entered.
    view->setDragTimeoutMs(20);
    // The gallery is out when the drag starts from it.
    window->toggleGallery(true);
    ASSERT_TRUE(window->isGalleryShown());
    QMimeData data;
    data.setText(QStringLiteral("/gallery/tree.png"));
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(window->isFlipShown(0));
    EXPECT_TRUE(window->isFlipShown(1));
    EXPECT_FALSE(window->m_imageDropped);
    // An id of 0 means that no timer is running, so it shows that the timeout has been handled.
    ASSERT_TRUE(waitFor([&] { return view->dragTimerId() == 0; }));
    EXPECT_FALSE(window->isGalleryShown());
    // The view notes that it closed the gallery itself. The end of the drop uses this to open it
    // again and then clears the note.
    EXPECT_TRUE(window->m_galleryClosedByView);
    window->setImageDropped(true);
    EXPECT_TRUE(window->isGalleryShown());
    EXPECT_FALSE(window->m_galleryClosedByView);
    EXPECT_FALSE(window->isFlipShown(0));
}

TEST_F(ViewRoad, DragOfOtherDataIsRefused)
{
    QMimeData data;
    // This data has no text, and the drop handler works from text paths. The drag is refused on
    // entry, and no timer is started that could close the gallery.
    data.setData(QStringLiteral("application/octet-stream"), QByteArray("x"));
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(view->dragTimerId(), 0);
}

} // namespace
