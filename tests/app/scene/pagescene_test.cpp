// The page object: construction settings, z order, emptiness, clearing and
// the undo entry point.
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "scene/itemhold.h"
#include "scene/pagescene.h"
#include "scene/strokeautogrouper.h"
#include "scene/undocommands.h"
#include "scene/vlview.h"
#include "base/attributemanager.h"
#include "meeting/statemanager.h"
#include "shell/vellumo.h"
#include "storage/logfile.h"

#include <fakeseams.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QFile>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoGroup>

namespace {

// Builds a whole window for each test and works on its first page. Tests either call the page
// directly, which skips the mouse handling, or go through send() and stroke(), which run the
// press, move and release code. The fakes stand in for the screen and for questions and menus, so
// no test waits for a user; menus that would open are recorded in questions.menusShown.
class PageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<Vellumo>();
        page = window->m_currentPage;
    }

    // Puts a finished stroke on the page without an undo command, so the undo stack stays as it
    // was. The page owns the stroke from addItem on.
    ShapePenItem *addStroke(const QVector<QPointF> &points, double z)
    {
        auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, page);
        for (const QPointF &p : points)
            stroke->addPoint(p);
        stroke->refresh(nullptr, page, true);
        stroke->setZValue(z);
        page->addItem(stroke);
        return stroke;
    }

    // Mouse events straight to the page, as a view without a viewport
    // would deliver them.
    void send(QEvent::Type type, QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setScreenPos(pos.toPoint());
        // As in Qt's own move events, no button caused the event; the buttons held down are passed
        // separately.
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(buttons);
        // sendEvent returns after the page has handled the event, so tests can check the result
        // right away.
        QApplication::sendEvent(page, &event);
    }
    // Draws one complete stroke with the left button. The list must not be empty; with a single
    // point it is a press and a release at the same place.
    void stroke(const QVector<QPointF> &points)
    {
        send(QEvent::GraphicsSceneMousePress, points.first());
        for (int i = 1; i < points.size(); ++i)
            send(QEvent::GraphicsSceneMouseMove, points[i]);
        send(QEvent::GraphicsSceneMouseRelease, points.last(), Qt::NoButton);
    }

    // The fakes and their guards are declared before the window. They are therefore installed
    // before SetUp builds it, and they are removed after it has been destroyed, so the window
    // never runs without them.
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    std::unique_ptr<Vellumo> window;
    // Not owned, and set once in SetUp. It stays on the first page when a test adds pages, so
    // those tests read window->m_currentPage again.
    PageScene *page = nullptr;
};

TEST_F(PageTest, ToolSettingsComeFromTheSettingsStore)
{
    AttributeManager *a = window->m_attributeManager.get();
    ASSERT_NE(a, nullptr);
    // The indexes are set before the new page is built, because the page takes its tool settings
    // over when it is constructed.
    a->setCurrentPenIndex(3);
    a->setCurrentPenWidthIndex(2);
    a->setCurrentHLIndex(1);
    a->setCurrentHLWidthIndex(3);
    a->setCurrentShapeIndex(4);
    a->setCurrentShapeWidthIndex(0);
    PageScene fresh(nullptr, 7, ShapeMode::Pointer, window.get());
    EXPECT_EQ(fresh.penColor(), a->currentPenColor());
    EXPECT_EQ(fresh.penWidth(), a->currentPenWidth());
    EXPECT_EQ(fresh.penToolPen().width(), a->currentPenWidth());
    EXPECT_EQ(fresh.highlighterPen().color(), a->currentHLColor());
    EXPECT_EQ(fresh.highlighterPen().width(), a->currentHLWidth());
    EXPECT_EQ(fresh.shapePen().color(), a->currentShapeColor());
    EXPECT_EQ(fresh.shapePen().width(), a->currentShapeWidth());
    EXPECT_EQ(fresh.solidBrush().color(), a->currentShapeColor());
    EXPECT_EQ(fresh.shadedBrush().color(), a->currentShapeColor()); // the shaded kinds apply the alpha
    EXPECT_EQ(fresh.textColor(), QColor(Qt::black));
    for (const QPen &pen : {fresh.penToolPen(), fresh.highlighterPen(), fresh.shapePen()}) {
        EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
        EXPECT_EQ(pen.joinStyle(), Qt::RoundJoin);
    }
    EXPECT_EQ(fresh.getMode(), ShapeMode::Pointer);
    EXPECT_EQ(fresh.pageId(), 7);
    EXPECT_EQ(fresh.itemIndexMethod(), QGraphicsScene::NoIndex);
}

TEST_F(PageTest, PageWithoutASettingsStoreKeepsTheBuiltInTools)
{
    // A plain QObject as owner offers no settings store, so the page falls back on its built-in
    // colours and widths.
    QObject owner;
    PageScene bare(nullptr, 1, ShapeMode::Pen, &owner);
    EXPECT_EQ(bare.penColor(), QColor(Qt::blue));
    EXPECT_EQ(bare.highlighterColor(), QColor(Qt::cyan));
    EXPECT_EQ(bare.shapeColor(), QColor(Qt::magenta));
    EXPECT_EQ(bare.penWidth(), 6);
    // Without a store the shaded brush already carries its reduced alpha.
    EXPECT_EQ(bare.shadedBrush().color().alpha(), 154);
    EXPECT_EQ(bare.noFillBrush().style(), Qt::NoBrush);
}

TEST_F(PageTest, ZOrderCountsOnlyContentItems)
{
    // On an empty page the highest z is 0 and the lowest is reported as 100. getZValue gives the
    // place for the next item, 0.1 above the highest.
    EXPECT_DOUBLE_EQ(page->getMaxZValue(), 0.0);
    EXPECT_DOUBLE_EQ(page->getZValue(), 0.1);
    EXPECT_DOUBLE_EQ(page->getMinZValue(), 100.0);

    // Neither the item far below nor the marker far above may influence the stacking. Otherwise
    // the next stroke would be placed at 1001.1, or the minimum would drop to -500.
    auto *background = new QGraphicsPixmapItem();
    background->setZValue(-500);
    page->addItem(background);
    auto *marker = new QGraphicsRectItem(0, 0, 5, 5);
    marker->setZValue(1001);
    page->addItem(marker);
    EXPECT_DOUBLE_EQ(page->getZValue(), 0.1);
    EXPECT_DOUBLE_EQ(page->getMinZValue(), 100.0);

    // The stroke takes 0.1, so the next free value is 0.2. The second stroke at 150 then raises
    // the maximum and leaves the minimum at 0.1.
    addStroke({{10, 10}, {50, 50}}, page->getZValue());
    EXPECT_DOUBLE_EQ(page->getZValue(), 0.2);
    addStroke({{10, 60}, {50, 90}}, 150);
    EXPECT_DOUBLE_EQ(page->getMaxZValue(), 150);
    EXPECT_DOUBLE_EQ(page->getMinZValue(), 0.1);
}

TEST_F(PageTest, MinZIsOneHundredWhenEverythingLiesAbove)
{
    // The search for the minimum starts at 100, so strokes at 120 and 130 cannot raise it.
    addStroke({{10, 10}, {50, 50}}, 120);
    addStroke({{10, 60}, {50, 90}}, 130);
    EXPECT_DOUBLE_EQ(page->getMinZValue(), 100.0);
}

TEST_F(PageTest, PageEmptiness)
{
    EXPECT_TRUE(page->isPageEmpty(false));
    EXPECT_TRUE(page->isPageEmpty(true));
    // A plain Qt item makes the page non-empty with either argument.
    auto *plain = new QGraphicsRectItem(0, 0, 5, 5);
    page->addItem(plain);
    EXPECT_FALSE(page->isPageEmpty(false));
    EXPECT_FALSE(page->isPageEmpty(true));
}

TEST_F(PageTest, ClearSceneEmptiesTheUndoStackAndRestartsZ)
{
    page->addPenItem(QPointF(10, 10));
    page->currentStroke()->addPoint(QPointF(60, 60));
    page->currentStroke()->refresh(nullptr, page, true);
    // Despite its name this keeps the stroke: it ends the drawing. The one undo step is the one
    // pushed at the press, and the next z is 0.2 because the stroke still counts.
    page->clearItems();
    ASSERT_EQ(page->undoStack()->count(), 1);
    EXPECT_DOUBLE_EQ(page->getZValue(), 0.2);
    page->clearScene();
    EXPECT_EQ(page->undoStack()->count(), 0);
    EXPECT_TRUE(page->items().isEmpty());
    EXPECT_DOUBLE_EQ(page->getZValue(), 0.1);
}

TEST_F(PageTest, AddToUndoStackRefreshesTheWindow)
{
    // Cleared first, so that the checks below show what addToUndoStack did and not what building
    // the window left behind.
    window->modified = false;
    window->modifiedSinceAutosave = false;
    EXPECT_FALSE(window->m_undoAction->isEnabled());
    ShapePenItem *stroke = addStroke({{10, 10}, {80, 80}}, 1);
    QPointF offset(5, 5);
    stroke->moveStrokes(offset);
    // One call has to update both the actions and the two modified flags. The redo action stays
    // disabled because nothing has been undone.
    page->addToUndoStack(new MoveCommand(stroke, offset, 0));
    EXPECT_TRUE(window->m_undoAction->isEnabled());
    EXPECT_FALSE(window->m_redoAction->isEnabled());
    EXPECT_TRUE(window->modified);
    EXPECT_TRUE(window->modifiedSinceAutosave);
}

TEST_F(PageTest, ToolSlotsChangeThePens)
{
    page->setLineColor(Qt::red);
    page->setLineWidth(12);
    page->setItemColor(Qt::green);
    page->setItemWidth(9);
    page->setHLWidth(25);
    EXPECT_EQ(page->penToolPen().color(), QColor(Qt::red));
    EXPECT_EQ(page->penToolPen().width(), 12);
    EXPECT_EQ(page->shapePen().color(), QColor(Qt::green));
    EXPECT_EQ(page->solidBrush().color(), QColor(Qt::green));
    // The brush that fills nothing follows the item colour as well, so all the shape brushes
    // agree.
    EXPECT_EQ(page->noFillBrush().color(), QColor(Qt::green));
    EXPECT_EQ(page->shapePen().width(), 9);
    EXPECT_EQ(page->highlighterPen().width(), 25);

    page->setDefaultFont();
    EXPECT_EQ(page->textFont().pointSize(), 18);
    EXPECT_EQ(page->textFont().family(), window->font().family());
}

TEST_F(PageTest, SetModeMakesItemsMovableOnlyForThePointer)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {80, 80}}, 1);
    page->setMode(ShapeMode::Pen);
    // Leaving the pointer mode takes away movability alone; items can still be selected while a
    // drawing tool is active.
    EXPECT_FALSE(stroke->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(stroke->flags() & QGraphicsItem::ItemIsSelectable);
    page->setMode(ShapeMode::Pointer);
    EXPECT_TRUE(stroke->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(stroke->flags() & QGraphicsItem::ItemSendsGeometryChanges);
    // Started by hand to stand for a stroke that has just ended. The mode change must stop it, or
    // the grouping would run while another tool is in use.
    page->autoGroupTimer()->start(2000);
    page->setMode(ShapeMode::Highlighter);
    EXPECT_FALSE(page->autoGroupTimer()->isActive());
}

// The add command is on the stack as soon as the press happens, not at the release. Until the
// stroke is finished it is on the page but cannot be selected.
TEST_F(PageTest, PenPressPushesItsAddCommandAtOnce)
{
    QSignalSpy inserted(page, &PageScene::itemShapeInserted);
    page->setMode(ShapeMode::Pen);
    page->addPenItem(QPointF(30, 40));
    ShapePenItem *stroke = page->currentStroke();
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->scene(), page);
    EXPECT_EQ(page->undoStack()->count(), 1);
    EXPECT_FALSE(stroke->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_DOUBLE_EQ(stroke->zValue(), 0.1);
}

TEST_F(PageTest, FindShapeItemByRemoteId)
{
    ShapePenItem *a = addStroke({{10, 10}, {80, 80}}, 1);
    ShapePenItem *b = addStroke({{10, 100}, {80, 180}}, 2);
    a->m_remoteId = "r-1";
    b->m_remoteId = "r-2";
    // The search compares m_remoteId and gives null for an id that no item has.
    EXPECT_EQ(page->findShapeItem("r-2"), b);
    EXPECT_EQ(page->findShapeItem("r-3"), nullptr);
}

TEST_F(PageTest, DeleteItemRemovesAndUndoRestores)
{
    ShapePenItem *stroke = addStroke({{10, 10}, {80, 80}}, 1);
    // The stroke is taken off the page and hidden but not freed, since the undo step keeps it.
    // That is why the pointer can still be used below and the undo brings back the same object.
    page->deleteItem(stroke);
    EXPECT_EQ(stroke->scene(), nullptr);
    EXPECT_FALSE(stroke->isVisible());
    page->undoStack()->undo();
    EXPECT_EQ(stroke->scene(), page);
    EXPECT_TRUE(stroke->isVisible());
}

TEST_F(PageTest, PenReleaseStartsTheAutoGroupTimer)
{
    page->setMode(ShapeMode::Pen);
    stroke({{10, 10}, {40, 40}, {80, 50}});
    // The release starts a wait of 2000 ms; strokes drawn before it runs out can still be
    // collected together.
    EXPECT_TRUE(page->autoGroupTimer()->isActive());
    EXPECT_EQ(page->autoGroupTimer()->interval(), 2000);
    // A new press stops it.
    send(QEvent::GraphicsSceneMousePress, {200, 200});
    EXPECT_FALSE(page->autoGroupTimer()->isActive());
    send(QEvent::GraphicsSceneMouseRelease, {200, 200}, Qt::NoButton);
    // A tap leaves a two-point dot.
    ShapePenItem *dot = nullptr;
    // The page holds two strokes by now, so the tap is found by its first point. The type is
    // checked before the cast because items() returns every kind of item.
    for (QGraphicsItem *item : page->items())
        if (item->type() == ItemType::Stroke
            && static_cast<ShapePenItem *>(item)->m_points.first() == QPointF(200, 200))
            dot = static_cast<ShapePenItem *>(item);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->m_points.size(), 2);
}

TEST_F(PageTest, OnlyTheLeftButtonDraws)
{
    page->setMode(ShapeMode::Pen);
    // Built by hand because send() uses the left button for a press.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos({10, 10});
    press.setButton(Qt::RightButton);
    QApplication::sendEvent(page, &press);
    EXPECT_EQ(page->currentStroke(), nullptr);
    EXPECT_EQ(page->undoStack()->count(), 0);
}

TEST_F(PageTest, ReleaseWithAMeetingReportsTheModeToTheLog)
{
    const QString logPath = testenv::workFolder() + "/data.log";
    ASSERT_TRUE(window->m_logFile->start(logPath));
    // The presence of a state manager is what the page takes as being in a meeting.
    window->m_stateManager = std::make_unique<StateManager>(window.get());
    page->setMode(ShapeMode::Pointer);
    send(QEvent::GraphicsSceneMousePress, {500, 500});
    send(QEvent::GraphicsSceneMouseRelease, {500, 500}, Qt::NoButton);
    page->setMode(ShapeMode::Pen);
    stroke({{10, 10}, {60, 60}});
    // The log is closed before it is read, so that the lines written so far are in the file.
    window->m_logFile->stop();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The number in the message depends on the mode at the release: 13 comes from the pointer
    // click and 0 from the pen stroke.
    EXPECT_TRUE(text.contains("Sending data for object type: 13")) << text.constData();
    EXPECT_TRUE(text.contains("Sending data for object type: 0")) << text.constData();
}

TEST_F(PageTest, NoMeetingNoMessage)
{
    const QString logPath = testenv::workFolder() + "/data.log";
    ASSERT_TRUE(window->m_logFile->start(logPath));
    // The same kind of stroke as in the test before, but with no state manager set, so the release
    // must not report anything.
    page->setMode(ShapeMode::Pen);
    stroke({{10, 10}, {60, 60}});
    window->m_logFile->stop();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("Sending data"));
}

// The item context menu as the edit actions build it.
const QString kItemMenu = "Cut|&Copy|Paste|Duplicate|Select All|&Delete||Order|Grouping|Orientation|";

TEST_F(PageTest, PageMenuWithoutSelection)
{
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos({300, 300});
    QApplication::sendEvent(page, &event);
    // The same event is sent again in full screen. The first entry changes its text and Zoom is no
    // longer offered.
    window->fullScreenMode = true;
    QApplication::sendEvent(page, &event);
    ASSERT_EQ(questions.menusShown.size(), 2);
    // Entries are joined with a bar, so two bars in a row mark a separator.
    EXPECT_EQ(questions.menusShown[0],
              "Full Screen View||Undo|Redo||&Copy|Paste|Select All||Page|Zoom||Background Settings...");
    EXPECT_EQ(questions.menusShown[1],
              "Full Screen Off||Undo|Redo||&Copy|Paste|Select All||Page||Background Settings...");
}

TEST_F(PageTest, SelectionShowsTheItemMenu)
{
    ShapePenItem *s = addStroke({{10, 10}, {80, 80}}, 1);
    page->setMode(ShapeMode::Pointer);
    s->setSelected(true);
    window->m_itemMenu->addAction("Item action");
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    // The position is far from the stroke, so it is the selection, not the item under the mouse,
    // that decides which menu appears.
    event.setScenePos({500, 500});
    QApplication::sendEvent(page, &event);
    ASSERT_EQ(questions.menusShown.size(), 1);
    // The edit actions' item menu, with the added action at its end.
    EXPECT_EQ(questions.menusShown[0], kItemMenu + "|Item action");
}

TEST_F(PageTest, StrokeDraggedOffThePageIsHeldBack)
{
    page->setSceneRect(0, 0, 1000, 800);
    ShapePenItem *s = addStroke({{100, 100}, {200, 150}}, 1);
    page->setMode(ShapeMode::Pointer);
    window->modified = false;
    const QRectF b = s->boundingRect();
    s->setPos(-5000, 10);
    // The stroke is stopped where half of its bounding box is still on the page. With a box
    // starting at 100 and 100 wide, x becomes -100 - 50 = -150, which puts the left edge at -50
    // and the right edge at 50. The y value was within range and is kept.
    EXPECT_DOUBLE_EQ(s->pos().x(), -b.x() - b.width() / 2);
    EXPECT_DOUBLE_EQ(s->pos().y(), 10);
    EXPECT_FALSE(window->modified); // a held-back move changes nothing else
    s->setPos(20, 30);
    EXPECT_EQ(s->pos(), QPointF(20, 30));
    EXPECT_TRUE(window->modified);
    s->setPos(0, 99999);
    // At the bottom the limit is tighter: the top of the box stops a quarter of its height above
    // the lower edge at 800, so a quarter of the stroke stays reachable.
    EXPECT_DOUBLE_EQ(s->pos().y(), -b.y() - b.height() / 2 + 800 + b.height() / 4);
}

// Records what the page sends to the meeting.
class RecordingStateManager : public StateManager
{
public:
    using StateManager::StateManager;
    // Both recording methods keep the flag that tells a new object from a change of a known one.
    void addItem(ShapePenItem *stroke, bool asNew) override { sent.append({stroke, asNew}); }
    void addItem(ShapeItem *) override {}
    void addTextItem(ShapeTextItem *text, bool asNew) override { texts.append({text, asNew}); }
    // The recorded pointers are not owned; they are valid as long as the page or its history keeps
    // the items.
    QList<QPair<ShapePenItem *, bool>> sent;
    QList<QPair<ShapeTextItem *, bool>> texts;
};

TEST_F(PageTest, NewTextBoxGoesToTheMeetingAsANewObjectOnItsFirstRedoOnly)
{
    auto *meeting = new RecordingStateManager(window.get());
    // The window now owns the recorder, and the raw pointer is kept for reading what was sent.
    window->m_stateManager.reset(meeting);
    ShapeTextItem *box = page->addTextItem(QPointF(50, 50));
    // addTextItem creates the box but does not put it on the page, so that is done here before the
    // command is made.
    page->addItem(box);
    box->setPlainText(QStringLiteral("hello"));
    // Pushing a command runs its redo once, and this first run is what sends the text. The undo
    // and redo below run it a second time, and the count must stay at 1.
    page->addToUndoStack(new AddCommand(box, page));
    ASSERT_EQ(meeting->texts.size(), 1);
    EXPECT_EQ(meeting->texts.first().first, box);
    EXPECT_TRUE(meeting->texts.first().second);
    page->undoStack()->undo();
    page->undoStack()->redo();
    EXPECT_EQ(meeting->texts.size(), 1);

    // Without a meeting nothing is sent.
    window->m_stateManager.release();
    ShapeTextItem *quiet = page->addTextItem(QPointF(80, 80));
    page->addItem(quiet);
    quiet->setPlainText(QStringLiteral("quiet"));
    page->addToUndoStack(new AddCommand(quiet, page));
    EXPECT_EQ(meeting->texts.size(), 1);
    delete meeting;
}

TEST_F(PageTest, FinishedStrokeIsSentToTheMeetingAsNew)
{
    auto *meeting = new RecordingStateManager(window.get());
    window->m_stateManager.reset(meeting);
    page->setMode(ShapeMode::Pen);
    stroke({{10, 10}, {60, 60}, {90, 20}});
    // Nothing is sent for the press or the moves: there is one message for the whole stroke, and
    // at that point it has its three points and is no longer being drawn.
    ASSERT_EQ(meeting->sent.size(), 1);
    EXPECT_TRUE(meeting->sent.first().second);
    EXPECT_EQ(meeting->sent.first().first->m_points.size(), 3);
    EXPECT_FALSE(meeting->sent.first().first->isDrawing());
    // A change of the stroke goes as a change of its existing object.
    meeting->sent.first().first->checkWebConnection();
    ASSERT_EQ(meeting->sent.size(), 2);
    EXPECT_FALSE(meeting->sent.last().second);
}

TEST_F(PageTest, BoardWidthComesFromTheScreenFacts)
{
    screen.geometry = QRect(0, 0, 1920, 1080);
    EXPECT_EQ(page->getBoardWidth(), 1920);
    // An empty rectangle has width 0, which would make a useless board, so the page falls back to
    // 800. The screen is asked on each call, so changing the fake in between takes effect.
    screen.geometry = QRect();
    EXPECT_EQ(page->getBoardWidth(), 800);
}

TEST_F(PageTest, StrokeHoverCursorInPointerMode)
{
    ShapePenItem *s = addStroke({{100, 100}, {300, 100}}, 1);
    page->setMode(ShapeMode::Pointer);
    s->setCursor(Qt::PointingHandCursor);
    auto hover = [&](QEvent::Type type, QPointF pos) {
        QGraphicsSceneHoverEvent event(type);
        event.setScenePos(pos);
        // The stroke has not been moved from the origin, so its own coordinates equal those of the
        // scene.
        event.setPos(pos);
        // Delivers the event straight to the stroke without looking for the item under the mouse.
        // This allows hover events beside the ink, such as at y = 110 when the line is at 100.
        page->sendEvent(s, &event);
    };
    hover(QEvent::GraphicsSceneHoverEnter, {200, 110});
    hover(QEvent::GraphicsSceneHoverMove, {200, 100.5}); // on the ink (pen width 1)
    // The move cursor is a pixmap cursor, so the picture is compared; its shape value would not
    // tell it from another pixmap cursor.
    EXPECT_EQ(s->cursor().pixmap().toImage(), ShapeBaseItem::moveCursor().pixmap().toImage());
    hover(QEvent::GraphicsSceneHoverMove, {200, 115}); // beside it: the saved cursor
    EXPECT_EQ(s->cursor().shape(), Qt::PointingHandCursor);
    hover(QEvent::GraphicsSceneHoverLeave, {200, 130});
    // Close to the line, but after the leave event a move must not bring the move cursor back.
    hover(QEvent::GraphicsSceneHoverMove, {200, 102}); // no longer hovering
    EXPECT_EQ(s->cursor().shape(), Qt::PointingHandCursor);

    // In text mode entering the stroke sets the text cursor.
    page->setMode(ShapeMode::Text);
    hover(QEvent::GraphicsSceneHoverEnter, {200, 101});
    EXPECT_EQ(s->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(PageTest, StrokeContextMenuRunsThroughTheQuestions)
{
    // Made by hand because addStroke passes no menu, and this stroke needs the window's item menu
    // to show it.
    auto *s = new ShapePenItem(ShapeMode::Pen, window->m_itemMenu, page);
    s->addPoint({10, 10});
    s->addPoint({90, 90});
    s->refresh(nullptr, page, true);
    page->addItem(s);
    window->m_itemMenu->addAction("Delete");
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos({50, 50});
    page->sendEvent(s, &event);
    ASSERT_EQ(questions.menusShown.size(), 1);
    EXPECT_EQ(questions.menusShown[0], kItemMenu + "|Delete");
}

TEST_F(PageTest, ZValueChangeMarksTheDocumentModified)
{
    ShapePenItem *s = addStroke({{10, 10}, {80, 80}}, 1);
    // Cleared after the stroke is in place, so only the z change below can set it again.
    window->modified = false;
    s->setZValue(42);
    EXPECT_TRUE(window->modified);
}

TEST_F(PageTest, GroupCommandsShowAndHideTheGroup)
{
    auto *group = new QGraphicsItemGroup();
    // Pushing runs the command, which puts the group on the page and shows it.
    page->undoStack()->push(new CreateGroup(group, page));
    EXPECT_EQ(group->scene(), page);
    EXPECT_TRUE(group->isVisible());
    page->undoStack()->undo();
    EXPECT_EQ(group->scene(), nullptr);
    EXPECT_FALSE(group->isVisible());
    // The push drops the undone CreateGroup step. The group survives this, because the undo that
    // follows puts the same object back on the page. Running RemoveGroup on a group that is
    // already off the page changes nothing.
    page->undoStack()->push(new RemoveGroup(group, page));
    EXPECT_EQ(group->scene(), nullptr);
    page->undoStack()->undo();
    EXPECT_EQ(group->scene(), page);
    // The history is emptied while the group is on the page, so the page keeps it alive.
    // removeItem then hands it to the test, which deletes it.
    page->undoStack()->clear();
    page->removeItem(group);
    delete group;
}

TEST_F(PageTest, WindowPagesAndTheIdCounter)
{
    PageScene *first = window->m_currentPage;
    EXPECT_EQ(first->pageId(), 1);
    QSignalSpy changing(window.get(), &Vellumo::pageAboutToChange);
    // Adding a page makes it current, and the view and the active undo stack have to follow, or
    // undo would act on the page that was left.
    window->addPageAfter();
    PageScene *second = window->m_currentPage;
    EXPECT_EQ(second->pageId(), 2);
    EXPECT_EQ(window->getPageScenes().indexOf(second), 1);
    EXPECT_EQ(changing.count(), 1);
    EXPECT_EQ(window->m_view->scene(), second);
    EXPECT_EQ(window->m_undoGroup->activeStack(), second->undoStack());
    window->addPageBefore();
    PageScene *before = window->m_currentPage;
    // The new page takes index 1, the place of the page that was current, which moves on to index
    // 2.
    EXPECT_EQ(window->getPageScenes().indexOf(before), 1);

    // Makes an item so that the id counter is above zero and its restart below can be seen.
    second->setMode(ShapeMode::Pen);
    second->addPenItem({10, 10});
    second->clearItems();
    EXPECT_GT(currentItemId(), 0);
    // The first page object stays in use and the others leave the list, so pointers to them must
    // not be used from here on.
    window->deleteAllPages();
    EXPECT_EQ(currentItemId(), 0);
    EXPECT_EQ(window->getPageScenes(), QVector<PageScene *>{first});
    EXPECT_EQ(window->m_currentPage, first);
}

// Counts the hover events the scene delivers to it.
class HoverProbe : public QGraphicsRectItem
{
public:
    // Qt delivers hover events only to items that ask for them; without this call the count would
    // stay at 0 in every case.
    HoverProbe() : QGraphicsRectItem(0, 0, 200, 200) { setAcceptHoverEvents(true); }
    int hovers = 0;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *) override { ++hovers; }
    void hoverMoveEvent(QGraphicsSceneHoverEvent *) override { ++hovers; }
};

TEST_F(PageTest, DrawingModesDeliverNoHoverOnPagesWithoutServerId)
{
    auto *probe = new HoverProbe();
    page->addItem(probe);
    page->setMode(ShapeMode::Pen);
    stroke({{10, 10}, {50, 50}, {90, 90}});
    probe->hovers = 0; // the scene's release handling itself may hover
    // Moves with no button held, at x from 20 to 160, all inside the probe. With the button down
    // they would count as drawing.
    for (int x = 20; x < 180; x += 20)
        send(QEvent::GraphicsSceneMouseMove, {double(x), 100}, Qt::NoButton);
    EXPECT_EQ(probe->hovers, 0);

    // A page known to the meeting server lets hover through in every mode.
    page->setPageIdText("server-page-1");
    for (int x = 20; x < 180; x += 20)
        send(QEvent::GraphicsSceneMouseMove, {double(x), 120}, Qt::NoButton);
    EXPECT_GT(probe->hovers, 0);
}

// Counts its destruction.
class CountingStroke : public ShapePenItem
{
public:
    // The counter belongs to the test and is written by the destructor, so it must outlive the
    // stroke. Tests therefore get their strokes freed, by clearing or closing the page or by
    // dropping the holds, before the counter goes out of scope.
    CountingStroke(PageScene *page, int *destroyed)
        : ShapePenItem(ShapeMode::Pen, nullptr, page), m_destroyed(destroyed)
    {
        addPoint({10, 10});
        addPoint({60, 60});
        refresh(nullptr, nullptr, true);
    }
    ~CountingStroke() override { ++*m_destroyed; }

private:
    int *m_destroyed;
};

TEST_F(PageTest, ClosingAPageFreesTheStrokesItsHistoryKept)
{
    int destroyed = 0;
    // The new page becomes the current one, which deleteCurrentPage below relies on.
    auto *page2 = window->addPageAfterImpl(QString());
    auto *kept = new CountingStroke(page2, &destroyed);
    auto *deleted = new CountingStroke(page2, &destroyed);
    auto *undone = new CountingStroke(page2, &destroyed);
    // The three strokes end in different hands: the first is on the page, the second is kept by
    // its deletion step and the third by its undone addition. Closing the page has to reach all of
    // them.
    page2->undoStack()->push(new AddCommand(kept, page2));
    page2->undoStack()->push(new AddCommand(deleted, page2));
    page2->deleteItem(deleted);
    page2->undoStack()->push(new AddCommand(undone, page2));
    page2->undoStack()->undo();
    EXPECT_EQ(deleted->scene(), nullptr);
    EXPECT_EQ(undone->scene(), nullptr);
    ASSERT_EQ(window->m_currentPage, page2);
    window->deleteCurrentPage(false);
    EXPECT_EQ(destroyed, 3);
}

TEST_F(PageTest, GroupFoundByItsIdJoinsThePage)
{
    // Creates the group and registers it in the page's list without putting it on the page.
    page->addGroupItem(4711, 0, QString());
    ASSERT_EQ(page->groupList().size(), 1);
    EXPECT_EQ(page->groupList().first()->scene(), nullptr);
    // The lookup has a side effect: a registered group that is not on the page yet is added to it.
    // A second lookup returns the same group, and an unknown id creates nothing.
    SelectionGroup *found = page->findGroupItem(4711);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->scene(), page);
    EXPECT_EQ(page->findGroupItem(4711), found); // still one group
    EXPECT_EQ(page->findGroupItem(4712), nullptr);
}

// Clearing a page (new, delete or empty page) empties its history too, so
// nothing holds its items any more: they must be freed, not left behind.
TEST_F(PageTest, ClearingAPageFreesItsItems)
{
    int destroyed = 0;
    auto *onPage = new CountingStroke(page, &destroyed);
    auto *deleted = new CountingStroke(page, &destroyed);
    auto *a = new CountingStroke(page, &destroyed);
    auto *b = new CountingStroke(page, &destroyed);
    for (ShapePenItem *s : {onPage, deleted, a, b})
        page->undoStack()->push(new AddCommand(s, page));
    page->deleteItem(deleted);
    // The order used for grouping in these tests: register the group, push the step that puts it
    // on the page, then name the members and add them.
    auto *g = new SelectionGroup(page);
    page->addGroupItem(g);
    page->undoStack()->push(new CreateGroup(g, page));
    g->setItems({a, b});
    g->addItems();
    // A QPointer turns null when its object is destroyed, so it can show that the group is gone
    // without touching freed memory.
    QPointer<SelectionGroup> group(g);
    page->clearScene();
    // One stroke lies on the page, one is kept by its deletion step and two are members of the
    // group; each is freed once.
    EXPECT_EQ(destroyed, 4);
    EXPECT_TRUE(group.isNull());
    // The page and the grouper keep pointers of their own to strokes. They must be emptied with
    // the page, or the next press or grouping would use freed items.
    EXPECT_EQ(page->currentStroke(), nullptr);
    EXPECT_TRUE(page->autoGrouper()->collected().isEmpty());

    // The page goes on working.
    page->addPenItem(QPointF(10, 10));
    ShapePenItem *next = page->currentStroke();
    next->addPoint(QPointF(60, 60));
    next->refresh(nullptr, page, true);
    page->clearItems();
    EXPECT_EQ(page->undoStack()->count(), 1);
    // Undo and redo on the new stroke show that the cleared history works again and refers to the
    // new item.
    page->undoStack()->undo();
    page->undoStack()->redo();
    EXPECT_EQ(next->scene(), page);
}

// Undo a stroke and draw again: the undone addition is dropped from the
// history and with it the last hold on the stroke, which must still go with
// the page.
TEST_F(PageTest, ClosingAPageFreesItemsOfDroppedRedoSteps)
{
    int destroyed = 0;
    auto *page2 = window->addPageAfterImpl(QString());
    auto *undone = new CountingStroke(page2, &destroyed);
    page2->undoStack()->push(new AddCommand(undone, page2));
    page2->undoStack()->undo();
    auto *next = new CountingStroke(page2, &destroyed);
    page2->undoStack()->push(new AddCommand(next, page2)); // drops the undone step
    ASSERT_EQ(page2->undoStack()->count(), 1);
    ASSERT_EQ(window->m_currentPage, page2);
    window->deleteCurrentPage(false);
    // One stroke was off the page and had lost its step; the other is on the page. Both must be
    // counted once.
    EXPECT_EQ(destroyed, 2);
}

// Groups are not freed by clearing a page (the undo history may hold them),
// so the page must free them when it goes: the one on the page, one that an
// undone grouping holds and one that an ungrouping took off.
TEST_F(PageTest, ClosingAPageFreesItsGroups)
{
    int destroyed = 0;
    auto *page2 = window->addPageAfterImpl(QString());
    // Builds a group of two strokes and leaves it in the wanted state: on the page, taken off by
    // an ungrouping step, or with its grouping undone.
    auto group = [&](bool ungroup, bool undo) {
        auto *a = new CountingStroke(page2, &destroyed);
        auto *b = new CountingStroke(page2, &destroyed);
        page2->undoStack()->push(new AddCommand(a, page2));
        page2->undoStack()->push(new AddCommand(b, page2));
        auto *g = new SelectionGroup(page2);
        page2->addGroupItem(g);
        page2->undoStack()->push(new CreateGroup(g, page2));
        g->setItems({a, b});
        g->addItems();
        if (ungroup)
            page2->undoStack()->push(new RemoveGroup(g, page2));
        // The last step is the grouping, so this undoes the group and leaves its two strokes on
        // the page.
        if (undo)
            page2->undoStack()->undo();
        return QPointer<SelectionGroup>(g);
    };
    QPointer<SelectionGroup> onPage = group(false, false);
    QPointer<SelectionGroup> ungrouped = group(true, false);
    // This has to be the last group built. A later push would drop its undone grouping step, and
    // the group would be freed before the page closes.
    QPointer<SelectionGroup> undone = group(false, true);
    EXPECT_EQ(onPage->scene(), page2);
    EXPECT_EQ(ungrouped->scene(), nullptr);
    EXPECT_EQ(undone->scene(), nullptr);
    ASSERT_EQ(window->m_currentPage, page2);
    window->deleteCurrentPage(false);
    EXPECT_TRUE(onPage.isNull());
    EXPECT_TRUE(ungrouped.isNull());
    EXPECT_TRUE(undone.isNull());
    // Three groups of two strokes. A higher number would mean that a stroke was freed both by its
    // group and by another holder.
    EXPECT_EQ(destroyed, 6);
}

// The commands own what they took off the page: an item goes the moment the
// last step that could bring it back goes, and never while the page or a
// step still has it.
TEST_F(PageTest, HistoryStepsFreeTheirItemsWhenTheLastOneGoes)
{
    // One history to play on a stroke that has just been added with an AddCommand. The steps get
    // the page, that stroke and a counter for the further strokes they create.
    struct Case
    {
        const char *name;
        std::function<void(PageScene *, ShapePenItem *, int *)> steps;
        int freedBeforeClose; // of the one stroke
        bool onPage;
    };
    auto *page2 = window->addPageAfterImpl(QString());
    const Case cases[] = {
        {"added and kept", [](PageScene *, ShapePenItem *, int *) {}, 0, true},
        {"deleted, undone, redo dropped",
         [](PageScene *p, ShapePenItem *s, int *d) {
             p->deleteItem(s);
             p->undoStack()->undo();
             // The undo put the stroke back on the page, and this push drops the deletion step.
             // The stroke must survive, as both the page and its AddCommand still have it.
             p->undoStack()->push(new AddCommand(new CountingStroke(p, d), p));
         },
         0, true},
        {"addition undone, then something else drawn",
         [](PageScene *p, ShapePenItem *, int *d) {
             p->undoStack()->undo();
             // The undone addition was the only step that had the stroke, and it is off the page,
             // so dropping that step frees it at once.
             p->undoStack()->push(new AddCommand(new CountingStroke(p, d), p));
         },
         1, false},
        {"deleted, undone twice, then something else drawn",
         [](PageScene *p, ShapePenItem *s, int *d) {
             p->deleteItem(s);
             p->undoStack()->undo();
             p->undoStack()->undo();
             // Two steps are dropped together here, the deletion and the addition. Both had the
             // stroke, and it must be freed once, with the second of them.
             p->undoStack()->push(new AddCommand(new CountingStroke(p, d), p));
         },
         1, false},
        {"deleted, then history cleared",
         [](PageScene *p, ShapePenItem *s, int *) {
             p->deleteItem(s);
             // The stroke is off the page and loses both its steps at the same time.
             p->undoStack()->clear();
         },
         1, false},
        {"deleted, undone, redone, history cleared",
         [](PageScene *p, ShapePenItem *s, int *) {
             p->deleteItem(s);
             p->undoStack()->undo();
             p->undoStack()->redo();
             // After the redo the stroke is off the page again, so the result is the same as for a
             // plain deletion.
             p->undoStack()->clear();
         },
         1, false},
        {"on the page, history cleared", [](PageScene *p, ShapePenItem *, int *) { p->undoStack()->clear(); },
         0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one page, so each starts by emptying what the previous one left.
        page2->clearScene();
        int destroyed = 0;
        // The stroke under test has its own counter, so strokes that the steps create or free
        // cannot disturb the result.
        int strokeGone = 0;
        auto *stroke = new CountingStroke(page2, &strokeGone);
        page2->undoStack()->push(new AddCommand(stroke, page2));
        c.steps(page2, stroke, &destroyed);
        EXPECT_EQ(strokeGone, c.freedBeforeClose);
        // The pointer may be used only while the stroke has not been destroyed.
        if (strokeGone == 0) {
            EXPECT_EQ(stroke->scene() == page2, c.onPage);
        }
        // Also needed for the counters: they live in this loop round, so every stroke that writes
        // to them has to be gone before it ends. Exactly 1 afterwards means that the stroke was
        // neither left behind nor freed twice.
        page2->clearScene();
        EXPECT_EQ(strokeGone, 1);
        EXPECT_TRUE(page2->items().isEmpty());
    }
    // Closing the page after steps that hold strokes frees them once.
    int destroyed = 0;
    auto *a = new CountingStroke(page2, &destroyed);
    page2->undoStack()->push(new AddCommand(a, page2));
    page2->deleteItem(a);
    page2->undoStack()->undo();
    // The stroke ends up deleted again, so at closing time the page does not have it and the two
    // steps do.
    page2->undoStack()->redo();
    ASSERT_EQ(window->m_currentPage, page2);
    window->deleteCurrentPage(false);
    EXPECT_EQ(destroyed, 1);
}

// The page's own pointer to the image it just inserted must not outlive the
// image when a new step drops the undone insertion.
TEST_F(PageTest, ImageFreedWithADroppedStepIsForgottenByThePage)
{
    QPixmap pixmap(40, 30);
    pixmap.fill(Qt::red);
    // addImageItem pushes its own undo step, which the undo two lines below takes back.
    QPointer<ShapeItem> image = page->addImageItem(&pixmap);
    ASSERT_FALSE(image.isNull());
    page->undoStack()->undo();
    page->setMode(ShapeMode::Pen);
    stroke({{100, 100}, {140, 120}, {180, 100}}); // its step drops the insertion
    EXPECT_TRUE(image.isNull());
    // The insertion step is gone and the stroke's step is the only one left.
    EXPECT_EQ(page->undoStack()->count(), 1);
}

// A group deleted whole keeps its members; the members' own steps are done
// with before the group's. Whatever order the holds go in, each item is freed
// once: a member still held leaves the group before the group is freed.
TEST_F(PageTest, GroupsAndTheirMembersAreFreedOnceWhicheverHoldGoesFirst)
{
    int destroyed = 0;
    auto *a = new CountingStroke(page, &destroyed);
    auto *b = new CountingStroke(page, &destroyed);
    page->undoStack()->push(new AddCommand(a, page));
    page->undoStack()->push(new AddCommand(b, page));
    auto *g = new SelectionGroup(page);
    page->addGroupItem(g);
    page->undoStack()->push(new CreateGroup(g, page));
    g->setItems({a, b});
    g->addItems();
    // Takes the whole group off the page with its members still inside, so from here on the
    // history alone keeps the three objects.
    page->deleteItem(g);
    ASSERT_EQ(g->scene(), nullptr);
    QPointer<SelectionGroup> group(g);
    page->undoStack()->clear();
    EXPECT_TRUE(group.isNull());
    // The members were held by their own add steps and also belong to the group. A count above 2
    // would mean that one was freed through both.
    EXPECT_EQ(destroyed, 2);
    // The page's list must forget the freed group as well, or a later search through it would meet
    // a dangling pointer.
    EXPECT_TRUE(page->groupList().isEmpty());

    // The group's hold goes while a member's is still there.
    auto *c = new CountingStroke(page, &destroyed);
    auto *d = new CountingStroke(page, &destroyed);
    auto *h = new SelectionGroup(page);
    // Added directly, without commands, so that no history step holds these items and the two
    // holds taken below are the only ones.
    page->addItem(c);
    page->addItem(d);
    page->addGroupItem(h);
    h->setItems({c, d});
    h->addItems();
    // The page gives up the group and, with it, both members; the holds have to take over from
    // here.
    page->removeItem(h);
    // Only c gets a hold of its own. The other member, d, depends entirely on the group.
    auto memberHold = ItemHold::hold(c);
    auto groupHold = ItemHold::hold(h);
    group = h;
    // Frees the group first. Member c has to be detached before that, because deleting a graphics
    // item deletes its children too.
    groupHold.reset();
    EXPECT_TRUE(group.isNull());
    EXPECT_EQ(destroyed, 3); // d went with its group, c is still held
    EXPECT_EQ(c->parentItem(), nullptr);
    // The last hold on c, which by now has no parent and no page, so the reset frees it and the
    // count goes from 3 to 4.
    memberHold.reset();
    EXPECT_EQ(destroyed, 4);
}

} // namespace
