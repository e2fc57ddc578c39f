// Selection handles: sizes by page, markers by kind, painting only in the
// pointer mode, and marker drags through the view, each leaving one undo
// command that puts the item back.
#include "viewfixture.h"

#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/vlobjecthandle.h"

#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QUndoStack>

#include <cmath>

namespace {

// The handle reads its sizes from the width of the page it sits on, and the expected values are
// not one plain ratio. From 1024 to 1920 the width grows by 1.875, which would turn a marker of 25
// into 46.875, while 48 is expected.
TEST(VLObjectHandleTest, SizesFollowThePageWidth)
{
    for (const auto &row : {std::array<double, 3>{1024, 25, 56}, std::array<double, 3>{1920, 48, 106}}) {
        PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
        page.setSceneRect(0, 0, row[0], 600);
        // The page has its width before the shape exists, so whichever later step builds the
        // handle sees the width of this row. The page owns the shape once it is added, so the test
        // deletes nothing.
        auto *shape = new ShapeItem(ShapeMode::Rectangle, nullptr, &page, 0, 0, 100, 50,
                                    QStringLiteral("red"), 0, 1, 2);
        page.addItem(shape);
        shape->setScene(&page);
        ASSERT_NE(shape->handle(), nullptr);
        EXPECT_EQ(shape->handle()->getMarkerSize(), row[1]);
        EXPECT_EQ(shape->handle()->getRotateOffset(), row[2]);
        // The handle stacks a hair above its own item. The comparison is exact, so the handle has
        // to add this very constant to the item's value.
        EXPECT_EQ(shape->handle()->zValue(), shape->zValue() + 0.02);
        EXPECT_EQ(shape->handle()->getPen().color(), QColor(52, 103, 154));
        EXPECT_EQ(shape->handle()->getPen().width(), 3);
    }
}

// Angles run clockwise from straight up, since y grows downwards in a scene, and stay positive: a
// point to the left gives 270, not -90. The last case has dx = 100 and dy = -100, halfway between
// up and right, hence 45.
TEST(VLObjectHandleTest, RotationAngleFromTheCentre)
{
    const QPointF c(100, 100);
    EXPECT_DOUBLE_EQ(VLRotateMarker::angleFrom(c, {100, 0}), 0);
    EXPECT_DOUBLE_EQ(VLRotateMarker::angleFrom(c, {200, 100}), 90);
    EXPECT_DOUBLE_EQ(VLRotateMarker::angleFrom(c, {100, 200}), 180);
    EXPECT_DOUBLE_EQ(VLRotateMarker::angleFrom(c, {0, 100}), 270);
    EXPECT_DOUBLE_EQ(VLRotateMarker::angleFrom(c, {200, 0}), 45);
}

// Helpers for tests that follow one path: draw an item in its own mode, click it in the pointer
// mode so that its handle shows, find a marker's pixel with viewPos() and drag from there with
// gesture(). Everything goes through real mouse events on the viewport, so the page chooses the
// item or marker that gets the press.
class HandleDrag : public ViewFixture
{
protected:
    // Gives the viewport pixel at the centre of a marker. The result is rounded to whole pixels,
    // so tests work out expected motion from the difference of two pixels, not from the marker's
    // exact place. A marker moves with its item, so the position has to be asked for again after
    // each drag.
    QPoint viewPos(QGraphicsItem *marker) const
    {
        return view->mapFromScene(marker->mapToScene(marker->boundingRect().center()));
    }
    // Returns the topmost shape on the page, or null if the gesture made none. That is surely the
    // new one only while the page holds no other shape, so tests draw with this helper first. The
    // middle step is the midpoint: (100, 100) to (200, 160) passes (150, 130), where the tests
    // later click.
    ShapeItem *drawShape(ShapeMode::Mode mode, QPoint from, QPoint to)
    {
        window->setMode(mode);
        gesture({from, (from + to) / 2, to});
        const auto shapes = itemsOf<ShapeItem>(ItemType::Shape);
        return shapes.isEmpty() ? nullptr : shapes.first();
    }
    // A line from (300, 100) to (400, 150), found among the other shapes.
    ShapeItem *drawLine()
    {
        window->setMode(ShapeMode::Line);
        gesture({{300, 100}, {350, 120}, {400, 150}});
        ShapeItem *line = nullptr;
        for (ShapeItem *s : itemsOf<ShapeItem>(ItemType::Shape))
            if (s->m_mode == ShapeMode::Line)
                line = s;
        return line;
    }
    // Selects the item with a click in the pointer mode, which shows its handle.
    void clickSelect(QPoint pos)
    {
        window->setMode(ShapeMode::Pointer);
        // Press and release fall on the same pixel with no move between them, so the click selects
        // without dragging the item.
        press(pos);
        release(pos);
    }
    // Counts over all eight possible places whatever the kind of item. Kinds with fewer markers
    // give null for the places they lack, and those are skipped.
    int visibleMarkers(VLObjectHandle *handle) const
    {
        int n = 0;
        for (int i = 0; i < 8; ++i)
            if (handle->marker(i) && handle->marker(i)->isVisible())
                ++n;
        return n;
    }
};

// All three items are drawn before any is selected, because drawing changes the mode. Each later
// click then also has to take the selection away from the item before it.
TEST_F(HandleDrag, MarkersByKind)
{
    ShapeItem *rect = drawShape(ShapeMode::Rectangle, {100, 100}, {200, 160});
    ASSERT_NE(rect, nullptr);
    ShapeItem *line = drawLine();
    window->setMode(ShapeMode::Pen);
    gesture({{100, 300}, {150, 300}, {200, 300}, {250, 300}});
    ASSERT_NE(line, nullptr);
    ShapePenItem *stroke = itemsOf<ShapePenItem>(ItemType::Stroke).value(0);
    ASSERT_NE(stroke, nullptr);

    clickSelect({150, 130});
    ASSERT_TRUE(rect->isSelected());
    ASSERT_NE(rect->handle(), nullptr);
    EXPECT_TRUE(rect->handle()->isVisible());
    EXPECT_EQ(visibleMarkers(rect->handle()), 8);
    EXPECT_TRUE(rect->handle()->rotator()->isVisible());
    // This flag follows the selection: it is set here and has to be cleared again below, once the
    // click on the line has deselected the rectangle.
    EXPECT_TRUE(rect->m_handleClick);

    // The midpoint of the line: halfway from x = 300 to 400, y has gone from 100 to 125. The
    // middle drag point (350, 120) was only passed on the way and is not on the finished line.
    clickSelect({350, 125});
    ASSERT_TRUE(line->isSelected());
    EXPECT_FALSE(rect->isSelected());
    EXPECT_FALSE(rect->m_handleClick);
    EXPECT_EQ(line->handle()->getMarkerCount(), 2);
    EXPECT_EQ(visibleMarkers(line->handle()), 2);
    EXPECT_EQ(line->handle()->rotator(), nullptr);
    // Each end marker is centred on its end point.
    EXPECT_EQ(line->handle()->marker(0)->mapToScene(line->handle()->marker(0)->rect().center()),
              line->getStartPoint());

    clickSelect({150, 300});
    ASSERT_TRUE(stroke->isSelected());
    ASSERT_NE(stroke->handle(), nullptr);
    EXPECT_EQ(visibleMarkers(stroke->handle()), 4);
    // The even places are the corners. With four markers visible in total and these four among
    // them, none of the odd places, the middles of the edges, can be showing.
    for (int i : {0, 2, 4, 6})
        EXPECT_TRUE(stroke->handle()->marker(i)->isVisible()) << i;
    EXPECT_TRUE(stroke->handle()->rotator()->isVisible());
}

TEST_F(HandleDrag, NothingIsDrawnOutsideThePointerMode)
{
    ShapeItem *rect = drawShape(ShapeMode::Rectangle, {100, 100}, {200, 160});
    clickSelect({150, 130});
    VLObjectHandle *handle = rect->handle();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->shouldPaint(view->viewport()));
    // A paint call may come without a widget, and then the handle has no viewport to judge by and
    // declines.
    EXPECT_FALSE(handle->shouldPaint(nullptr));
    page->setMode(ShapeMode::Pen);
    // Selected again after the mode change, so that the mode alone can be the reason for the
    // refusal below.
    rect->setSelected(true);
    EXPECT_FALSE(handle->shouldPaint(view->viewport()));
    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // The copy shares its pixels with the image until something draws; painting would detach them
    // and leave this one white for the comparison.
    QImage before = image;
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the comparison. The marker gets the real viewport but a null style option, which it must
        // not touch on this path.
        QPainter painter(&image);
        handle->marker(0)->paint(&painter, nullptr, view->viewport());
    }
    EXPECT_EQ(image, before);
}

TEST_F(HandleDrag, RightMarkerMovesOnlyTheRightEdgeInOneUndoStep)
{
    ShapeItem *rect = drawShape(ShapeMode::Rectangle, {100, 100}, {200, 160});
    clickSelect({150, 130});
    const QRectF start = rect->m_rect;
    const QPointF startPos = rect->pos();
    QUndoStack *stack = page->undoStack();
    const int before = stack->count();
    // Places count clockwise from the top left corner, so 3 is the middle of the right edge.
    const QPoint m = viewPos(rect->handle()->marker(3));
    // Each step mostly sideways: only the horizontal motion counts.
    gesture({m, m + QPoint(20, 5), m + QPoint(40, 12)});
    // The rectangle is in scene units and the drag in pixels, so the expected growth is the
    // distance between the two pixels mapped to the scene. The 12 pixels of vertical motion must
    // leave no trace in the height.
    const double dx = scenePos(m + QPoint(40, 12)).x() - scenePos(m).x();
    EXPECT_NEAR(rect->m_rect.width(), start.width() + dx, 1e-6);
    EXPECT_EQ(rect->m_rect.height(), start.height());
    EXPECT_EQ(rect->m_rect.left(), start.left());
    // The growth goes into the rectangle itself, not into the item's position. The transform
    // origin has to follow to the new centre, or a later rotation would turn about the old one.
    EXPECT_EQ(rect->pos(), startPos);
    EXPECT_EQ(rect->transformOriginPoint(), rect->boundingRect().center());
    // Two moves were sent, but the command is made once for the whole drag.
    ASSERT_EQ(stack->count(), before + 1);
    EXPECT_FALSE(rect->handle()->isResizing());
    stack->undo();
    EXPECT_EQ(rect->m_rect, start);
    // The inner rectangle holds its own geometry, so undo has to put back both.
    EXPECT_EQ(rect->innerRect()->rect(), start);
    stack->redo();
    EXPECT_NEAR(rect->m_rect.width(), start.width() + dx, 1e-6);
}

TEST_F(HandleDrag, TopLeftMarkerSidewaysMovesBothEdgesUpwardsOnlyTheTop)
{
    ShapeItem *rect = drawShape(ShapeMode::Ellipse, {100, 100}, {250, 200});
    clickSelect({175, 150});
    const QRectF start = rect->m_rect;
    // Not const, because the first drag moves the marker and the second has to start from its new
    // place.
    QPoint m = viewPos(rect->handle()->marker(0));
    // Mostly sideways, in one step.
    gesture({m, m + QPoint(-20, -8)});
    const QRectF sideways = rect->m_rect;
    EXPECT_LT(sideways.left(), start.left());
    EXPECT_LT(sideways.top(), start.top());
    EXPECT_EQ(sideways.right(), start.right());
    // Mostly up.
    m = viewPos(rect->handle()->marker(0));
    gesture({m, m + QPoint(-3, -20)});
    // The 3 pixels to the left are ignored because the motion is mainly vertical, 20 against 3. In
    // the first drag, 20 sideways against 8 up, both edges moved.
    EXPECT_EQ(rect->m_rect.left(), sideways.left());
    EXPECT_LT(rect->m_rect.top(), sideways.top());
    // One command for drawing the ellipse and one for each of the two drags; selecting adds none.
    EXPECT_EQ(page->undoStack()->count(), 3);
}

TEST_F(HandleDrag, LineEndFollowsThePointerAndUndoPutsItBack)
{
    window->setMode(ShapeMode::ArrowTo);
    gesture({{100, 100}, {200, 150}, {300, 200}});
    ShapeItem *line = itemsOf<ShapeItem>(ItemType::Shape).value(0);
    ASSERT_NE(line, nullptr);
    // Halfway along the arrow from (100, 100) to (300, 200), so the click lands on its stroke.
    clickSelect({200, 150});
    ASSERT_TRUE(line->isSelected());
    const QPointF end = line->getEndPoint();
    const QPointF startPoint = line->getStartPoint();
    const QPoint m = viewPos(line->handle()->marker(1));
    gesture({m, m + QPoint(20, 10), m + QPoint(50, -30)});
    // The end point moves by the offset from press to release, so a press slightly off the
    // marker's centre causes no jump. The detour through (20, 10) must not show in the result.
    const QPointF moved = end + (scenePos(m + QPoint(50, -30)) - scenePos(m));
    EXPECT_NEAR(line->getEndPoint().x(), moved.x(), 1e-6);
    EXPECT_NEAR(line->getEndPoint().y(), moved.y(), 1e-6);
    EXPECT_EQ(line->getStartPoint(), startPoint);
    page->undoStack()->undo();
    EXPECT_EQ(line->getEndPoint(), end);
    EXPECT_EQ(line->getStartPoint(), startPoint);
}

TEST_F(HandleDrag, RotatingAShapeIsOneMoveCommand)
{
    ShapeItem *rect = drawShape(ShapeMode::ShadedRectangle, {200, 200}, {300, 260});
    clickSelect({250, 230});
    // Drawing may already have marked the document as changed, so the flag is cleared to show that
    // the rotation sets it by itself.
    window->modified = false;
    const QPointF centre = rect->mapToScene(rect->transformOriginPoint());
    const QPoint m = viewPos(rect->handle()->rotator());
    // A point straight to the right of the centre stands for 90 degrees. It is rounded to a whole
    // pixel, hence the tolerance of 0.5: half a unit off at a distance of 100 is about 0.3
    // degrees.
    const QPoint right = view->mapFromScene(centre + QPointF(100, 0));
    gesture({m, m + QPoint(30, 10), right});
    EXPECT_NEAR(rect->rotation(), 90, 0.5);
    EXPECT_TRUE(window->modified);
    // The first command is the drawing and the second the turn, however many moves it took.
    ASSERT_EQ(page->undoStack()->count(), 2);
    page->undoStack()->undo();
    EXPECT_EQ(rect->rotation(), 0);
    page->undoStack()->redo();
    EXPECT_NEAR(rect->rotation(), 90, 0.5);
}

TEST_F(HandleDrag, RotatingAStrokeFoldsTheTurnIntoItsPoints)
{
    window->setMode(ShapeMode::Pen);
    gesture({{200, 300}, {250, 300}, {300, 300}, {350, 300}});
    ShapePenItem *stroke = itemsOf<ShapePenItem>(ItemType::Stroke).value(0);
    ASSERT_NE(stroke, nullptr);
    clickSelect({250, 300});
    ASSERT_TRUE(stroke->isSelected());
    const QVector<QPointF> before = stroke->m_points;
    window->modified = false;
    const QPointF centre = stroke->mapToScene(stroke->transformOriginPoint());
    const QPoint m = viewPos(stroke->handle()->rotator());
    const QPoint below = view->mapFromScene(centre + QPointF(0, 100));
    const int count = page->undoStack()->count();
    gesture({m, m + QPoint(30, 10), below});
    // A stroke keeps no rotation of its own after the release: its points carry the turn, and the
    // item goes back to zero. A shape, in the test above, keeps the angle instead.
    EXPECT_EQ(stroke->rotation(), 0);
    EXPECT_TRUE(window->modified);
    // Turned by 180 degrees: the first point is where the last one was.
    EXPECT_NEAR(stroke->m_points.first().x(), before.last().x(), 1.0);
    ASSERT_EQ(page->undoStack()->count(), count + 1);
    page->undoStack()->undo();
    // The sizes are asserted first, since at() in the loop below needs an index within both lists.
    ASSERT_EQ(stroke->m_points.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(stroke->m_points.at(i).x(), before.at(i).x(), 1e-6);
        EXPECT_NEAR(stroke->m_points.at(i).y(), before.at(i).y(), 1e-6);
    }
}

TEST_F(HandleDrag, ResizingAStrokeLeavesOneCommandFromTheStroke)
{
    window->setMode(ShapeMode::Pen);
    gesture({{200, 300}, {250, 340}, {300, 320}, {350, 380}});
    ShapePenItem *stroke = itemsOf<ShapePenItem>(ItemType::Stroke).value(0);
    clickSelect({250, 340});
    ASSERT_TRUE(stroke->isSelected());
    const QVector<QPointF> before = stroke->m_points;
    const int count = page->undoStack()->count();
    // Place 4 is the bottom right corner, so dragging down and to the right stretches the stroke.
    const QPoint m = viewPos(stroke->handle()->marker(4));
    gesture({m, m + QPoint(20, 20), m + QPoint(40, 40)});
    EXPECT_NE(stroke->m_points, before);
    ASSERT_EQ(page->undoStack()->count(), count + 1);
    page->undoStack()->undo();
    EXPECT_EQ(stroke->m_points, before);
}

// Runs without a window or view: the page and image are put together by hand and the mouse events
// go straight to the marker. The undo stack therefore starts empty, and the only command at the
// end is the one from the drag.
TEST(VLResizeMarkerTest, ImageCornerScalesAboutItsCentre)
{
    PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
    page.setSceneRect(0, 0, 1024, 768);
    auto *image = new ShapeItem(ShapeMode::Image, nullptr);
    QPixmap pixmap(100, 60);
    pixmap.fill(Qt::red);
    image->setPixmap(&pixmap);
    page.addItem(image);
    image->setPos(300, 300);
    image->setCenterPoint();
    image->setScene(&page);
    VLObjectHandle *handle = image->handle();
    ASSERT_EQ(handle->getMarkerCount(), 4);
    EXPECT_EQ(handle->scene(), &page);
    // The handle is a top-level item on the page and not a child of the image. It would not leave
    // the page along with the image by itself, which is why its removal is checked at the end.
    EXPECT_EQ(handle->parentItem(), nullptr);
    image->setSelected(true);
    // No click or paint happens here to bring the markers up to date, so the test asks for it.
    handle->updateSize(true);
    VLResizeMarker *marker = handle->marker(0);
    ASSERT_TRUE(marker->isVisible());

    // Builds a scene mouse event by hand, with scene and screen positions equal as on an unscaled
    // view. A release reports no button held, as a real one does, while press and move report the
    // left button.
    auto send = [&](QEvent::Type type, QPoint screen) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(QPointF(screen));
        event.setScreenPos(screen);
        event.setButton(Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        page.sendEvent(marker, &event);
    };
    const QPoint pressAt(300, 300);
    send(QEvent::GraphicsSceneMousePress, pressAt);
    // 10 units outward along the diagonal.
    send(QEvent::GraphicsSceneMouseMove, pressAt - QPoint(7, 7));
    // The image grows about its centre, so an outward step counts twice. Here 7 * sqrt(2) is about
    // 9.9, and 1 + 2 * 9.9 / 100 gives a scale of about 1.2.
    EXPECT_NEAR(image->scale(), 1.0 + 2 * 7 * std::sqrt(2.0) / 100, 0.01);
    // Far inward: the scale would drop below 0.05; the last one stays.
    const double kept = image->scale();
    // By the same sum this would give 1 - 2 * 424 / 100, far below zero. The move is ignored as a
    // whole and not clamped to the limit.
    send(QEvent::GraphicsSceneMouseMove, pressAt + QPoint(300, 300));
    EXPECT_EQ(image->scale(), kept);
    send(QEvent::GraphicsSceneMouseRelease, pressAt + QPoint(300, 300));
    ASSERT_EQ(page.undoStack()->count(), 1);
    page.undoStack()->undo();
    EXPECT_EQ(image->scale(), 1.0);
    // The handle leaves the page with its image.
    page.removeItem(image);
    // Checked before the image is deleted. After removeItem() the image belongs to the test, which
    // is why it is deleted by hand.
    EXPECT_EQ(handle->scene(), nullptr);
    delete image;
}

TEST(VLResizeMarkerTest, SmallRectanglesTakeTheMarginRule)
{
    PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
    page.setSceneRect(0, 0, 1024, 768);
    auto *rect =
        new ShapeItem(ShapeMode::Rectangle, nullptr, &page, 0, 0, 20, 15, QStringLiteral("red"), 0, 1, 2);
    page.addItem(rect);
    rect->setScene(&page);
    rect->setSelected(true);
    rect->handle()->updateSize(true);
    VLResizeMarker *marker = rect->handle()->marker(4);
    // Diagonal 25: the moving edges also move by 25 - 29.5 = -4.5.
    marker->resizeRect(10, 10);
    // The bottom right marker leaves the top left corner at the origin. The width becomes 25.5 and
    // the height 20.5, and both are read from the handle.
    EXPECT_EQ(rect->handle()->getRect(), QRectF(0, 0, 20 + 10 - 4.5, 15 + 10 - 4.5));
}

} // namespace

namespace {

// Adds images and text boxes to the drawn kinds. They are put on the page directly, at scene
// positions, so a test that thinks in viewport pixels converts with scenePos() first.
class HandleOfEveryKind : public HandleDrag
{
protected:
    ShapeItem *addImage(QPointF pos)
    {
        auto *image = new ShapeItem(ShapeMode::Image, nullptr);
        QPixmap pixmap(80, 50);
        pixmap.fill(Qt::red);
        image->setPixmap(&pixmap);
        page->addItem(image);
        image->setPos(pos);
        image->setCenterPoint();
        // The image was made without a page, so it is tied to one here, after its picture,
        // position and centre are set. Tests ask for its handle only after this.
        image->setScene(page);
        return image;
    }
    ShapeTextItem *addText(QPointF pos)
    {
        ShapeTextItem *box = page->addTextItem(pos);
        page->addItem(box);
        box->setPlainText(QStringLiteral("words"));
        box->setCenterPoint();
        return box;
    }
};

} // namespace

TEST_F(HandleOfEveryKind, RubberBandShowsTheFrameOfEveryKindAndDeselectingHidesIt)
{
    ShapeItem *rect = drawShape(ShapeMode::Rectangle, {100, 100}, {200, 160});
    ShapeItem *line = drawLine();
    ShapeItem *image = addImage(scenePos({120, 300}));
    ShapeTextItem *box = addText(scenePos({300, 300}));
    ASSERT_TRUE(rect && line);

    window->setMode(ShapeMode::Pointer);
    // The band starts on an empty spot and ends beyond all four items, so one gesture selects
    // every kind together.
    gesture({{50, 50}, {300, 300}, {600, 500}});
    // The list holds plain pointers, so it is filled only after the gesture, when the handles are
    // expected to exist. A text box offers its handle under another name than the shapes do.
    const QList<QPair<ShapeBaseItem *, VLObjectHandle *>> kinds = {
        {rect, rect->handle()}, {line, line->handle()}, {image, image->handle()}, {box, box->getHandle()}};
    for (const auto &kind : kinds) {
        ASSERT_NE(kind.second, nullptr) << kind.first->m_mode;
        EXPECT_TRUE(kind.first->graphicsItem()->isSelected()) << kind.first->m_mode;
        EXPECT_TRUE(kind.second->isVisible()) << kind.first->m_mode;
        EXPECT_TRUE(kind.second->shouldPaint(view->viewport())) << kind.first->m_mode;
        EXPECT_GT(visibleMarkers(kind.second), 0) << kind.first->m_mode;
    }
    for (const auto &kind : kinds)
        kind.first->selectItem(false);
    // Forces the view to paint at once, so the deselected frames have been through a paint before
    // they are checked.
    view->viewport()->grab();
    for (const auto &kind : kinds) {
        EXPECT_FALSE(kind.first->graphicsItem()->isSelected()) << kind.first->m_mode;
        EXPECT_FALSE(kind.second->shouldPaint(view->viewport())) << kind.first->m_mode;
    }
}

TEST_F(HandleOfEveryKind, BoundingRectangleIsTheItemsOwnAndTheFrameTakesNoClicks)
{
    ShapeItem *rect = drawShape(ShapeMode::Rectangle, {100, 100}, {200, 160});
    clickSelect({150, 130});
    ASSERT_NE(rect->handle(), nullptr);
    EXPECT_EQ(rect->handle()->boundingRect(), rect->boundingRect());
    // Qt finds the item under the pointer by its shape, so an empty one lets clicks pass through
    // the frame to whatever lies below.
    EXPECT_TRUE(rect->handle()->shape().isEmpty());

    ShapeItem *image = addImage({400, 300});
    image->setScale(1.5);
    QRectF expected = image->boundingRect();
    expected.translate(image->getPos() - image->getImagePos());
    // Only the size takes the scale, after the move, so the top left corner stays where the
    // translation put it. An 80 by 50 image becomes 120 by 75.
    expected.setSize(expected.size() * 1.5);
    EXPECT_EQ(image->handle()->boundingRect(), expected);

    // Just above the selected rectangle, where its rotate stem stands, a
    // press on the page starts a rubber band.
    const QPoint above =
        view->mapFromScene(rect->mapToScene(rect->boundingRect().topLeft())) + QPoint(20, -12);
    press(above);
    // Asked while the button is still down, since the band lasts only as long as the press.
    EXPECT_TRUE(page->isRubberbandActive());
    release(above);
}

TEST_F(HandleOfEveryKind, AHiddenFrameRepaintsWhereItsStemWasDrawn)
{
    ShapeItem *rect = drawShape(ShapeMode::Rectangle, {100, 100}, {200, 160});
    clickSelect({150, 130});
    VLObjectHandle *handle = rect->handle();
    ASSERT_NE(handle, nullptr);
    view->viewport()->grab();
    // Read after a paint, because the area describes what was drawn. It is in scene coordinates
    // and reaches beyond boundingRect(), so hiding the item alone would not cover the stem.
    const QRectF painted = handle->paintedArea();
    ASSERT_FALSE(painted.isEmpty());
    // The stem stands above the item's own rectangle.
    EXPECT_LT(painted.top(), rect->sceneBoundingRect().top() - handle->getRotateOffset() + 1);

    // Set up before the selection is cleared, so that no change is missed. The scene reports
    // changes later from the event loop, which is why the test has to wait for the signal.
    QSignalSpy changed(page, &QGraphicsScene::changed);
    page->clearSelection();
    view->viewport()->grab(); // the frame hides itself when next painted
    EXPECT_FALSE(handle->isVisible());
    ASSERT_TRUE(changed.wait(5000));
    QRectF repainted;
    for (const QList<QVariant> &call : qAsConst(changed))
        for (const QRectF &r : call.first().value<QList<QRectF>>())
            repainted |= r;
    EXPECT_TRUE(repainted.contains(painted)) << "stem area not repainted";
}

// Each marker's cursor and the far point its drag measures from, by kind and
// position: eight markers go round the frame from the top left, an image's
// four go round its corners.
TEST_F(HandleOfEveryKind, MarkerCursorsAndFarPointsFollowTheirPlaceOnTheFrame)
{
    const char *angle1 = ":/images/scaleAngle1Cursor.png";
    const char *angle2 = ":/images/scaleAngle2Cursor.png";
    const char *vertical = ":/images/scaleVertCursor.png";
    const char *horizontal = ":/images/scaleHorzCursor.png";
    // The cursors are told apart by their images.
    ASSERT_NE(markerCursor(angle1).pixmap().toImage(), markerCursor(angle2).pixmap().toImage());
    ASSERT_NE(markerCursor(vertical).pixmap().toImage(), markerCursor(horizontal).pixmap().toImage());
    // At a corner, an axis gets 10000 where the corner lies on the left or top side. The top left
    // has it on both axes, the top right on y only, the bottom left on x only, and the bottom
    // right on neither.
    const QPointF none(0, 0), right(0, 10000), below(10000, 0), both(10000, 10000);
    struct Row
    {
        int position;
        const char *cursor; // nullptr: the marker sets none
        QPointF farPoint;
    };
    const QVector<Row> rectRows = {{0, angle1, both},     {1, vertical, none},  {2, angle2, right},
                                   {3, horizontal, none}, {4, angle1, none},    {5, vertical, none},
                                   {6, angle2, below},    {7, horizontal, none}};
    // Like the rectangle's rows, except that the middles of the top and bottom edges set no
    // cursor.
    const QVector<Row> textRows = {{0, angle1, both},     {1, nullptr, none},   {2, angle2, right},
                                   {3, horizontal, none}, {4, angle1, none},    {5, nullptr, none},
                                   {6, angle2, below},    {7, horizontal, none}};
    // With only four markers the numbers run over the corners alone, so the bottom left is 3 here
    // and 6 on the other frames.
    const QVector<Row> imageRows = {
        {0, angle1, both}, {1, angle2, right}, {2, angle1, none}, {3, angle2, below}};
    const QVector<Row> inkRows = {{0, angle1, none}, {2, angle2, none}, {4, angle1, none}, {6, angle2, none}};
    const QVector<Row> lineRows = {{0, ":/images/crossCursor.png", none},
                                   {1, ":/images/crossCursor.png", none}};

    ShapeItem *rect = drawShape(ShapeMode::Rectangle, {100, 100}, {200, 160});
    ShapeItem *line = drawLine();
    window->setMode(ShapeMode::Pen);
    gesture({{100, 300}, {150, 300}, {200, 300}, {250, 300}});
    ShapePenItem *stroke = itemsOf<ShapePenItem>(ItemType::Stroke).value(0);
    ShapeItem *image = addImage(scenePos({120, 400}));
    ShapeTextItem *box = addText(scenePos({300, 400}));
    ASSERT_TRUE(rect && line && stroke && box);
    clickSelect({150, 300}); // a stroke's handle comes with its first selection
    const QList<QPair<VLObjectHandle *, QVector<Row>>> kinds = {{rect->handle(), rectRows},
                                                                {box->getHandle(), textRows},
                                                                {image->handle(), imageRows},
                                                                {stroke->handle(), inkRows},
                                                                {line->handle(), lineRows}};
    for (const auto &kind : kinds) {
        VLObjectHandle *handle = kind.first;
        ASSERT_NE(handle, nullptr);
        for (const Row &row : kind.second) {
            VLResizeMarker *marker = handle->marker(row.position);
            ASSERT_NE(marker, nullptr) << handle->getMode() << " " << row.position;
            if (row.cursor) {
                ASSERT_TRUE(marker->hasCursor()) << handle->getMode() << " " << row.position;
                EXPECT_EQ(marker->cursor().pixmap().toImage(), markerCursor(row.cursor).pixmap().toImage())
                    << handle->getMode() << " " << row.position;
            } else {
                EXPECT_FALSE(marker->hasCursor()) << handle->getMode() << " " << row.position;
            }
            // Works out the far point and stores it in the marker; startPt() only reads it back,
            // so this call has to come first.
            marker->getStartPt();
            EXPECT_EQ(marker->startPt(), row.farPoint) << handle->getMode() << " " << row.position;
        }
    }
}
