// Lines and arrows: end points, arrow heads and their drawing, hit shape,
// rotation and flips of the end points, the midpoint rule of moves.
#include "items/shapeitem.h"
#include "scene/pagescene.h"

#include <gtest/gtest.h>

#include <QGraphicsLineItem>
#include <QGraphicsSceneHoverEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <limits>

namespace {

// Builds a line with no scene behind it. The caller owns it; a test that adds it to a scene must
// release() the pointer, since the scene deletes its items.
std::unique_ptr<ShapeItem> makeLine(ShapeMode::Mode mode, QPointF p1, QPointF p2, int width)
{
    auto line = std::make_unique<ShapeItem>(mode, nullptr);
    QPen pen(Qt::black);
    pen.setWidth(width);
    line->setPen(pen);
    line->setLinePoints(p1, p2);
    return line;
}

// A paint device that records the lines drawn on it.
class LineRecorder : public QPaintDevice
{
public:
    // Notes geometry only: pen, brush and transform changes are dropped in updateState(), and
    // pixmaps, paths and polygons leave no entry, so the tests count lines alone.
    class Engine : public QPaintEngine
    {
    public:
        // QPainter refuses to start on an engine whose begin() returns false, and nothing would be
        // recorded.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawLines(const QLineF *lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                drawn.append(lines[i]);
        }
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        Type type() const override { return User; }
        QList<QLineF> drawn;
    };
    QPaintEngine *paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override
    {
        // Fixed answers for a device of 1000 by 1000 at 96 dots per inch, so the result doesn't
        // depend on the screen of the machine.
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric is a fixed-point number, the ratio times Qt's scale. A plain 1 would
            // read as a ratio close to zero.
            return 1 * int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
    mutable Engine engine;
};

QList<QLineF> drawnLines(ShapeItem &line)
{
    LineRecorder device;
    {
        // The inner block ends the painter before the record is read and before the device goes
        // away; a device must outlive its painter.
        QPainter painter(&device);
        QStyleOptionGraphicsItem option;
        option.exposedRect = line.boundingRect();
        line.paint(&painter, &option, nullptr);
    }
    return device.engine.drawn;
}

// The default tolerance suits expected values written to three decimals, such as 25.981 for
// 25.98076.
void expectNear(QPointF a, QPointF b, double tolerance = 1e-3)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

TEST(LineItemTest, ArrowHeadPoints)
{
    auto arrow = makeLine(ShapeMode::ArrowBoth, QPointF(0, 0), QPointF(100, 0), 6);
    QPointF a1, a2, b1, b2;
    ASSERT_TRUE(arrow->getArrows(a1, a2, b1, b2));
    // Head strokes are 30 long and open 30 degrees to each side of the line: 30 * cos 30 is 25.981
    // and 30 * sin 30 is 15. At the far end, 100 - 25.981 gives 74.019.
    expectNear(a1, QPointF(25.981, 15));
    expectNear(a2, QPointF(25.981, -15));
    expectNear(b1, QPointF(74.019, 15));
    expectNear(b2, QPointF(74.019, -15));

    ShapeItem rect(ShapeMode::Rectangle, nullptr);
    EXPECT_FALSE(rect.getArrows(a1, a2, b1, b2));
}

TEST(LineItemTest, ArrowsDrawTheirHeadStrokes)
{
    auto both = makeLine(ShapeMode::ArrowBoth, QPointF(0, 0), QPointF(100, 0), 6);
    QList<QLineF> lines = drawnLines(*both);
    // The line itself comes first, then two strokes at the start and two at the end, each running
    // from its outer end to the tip.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.at(0), QLineF(0, 0, 100, 0));
    expectNear(lines.at(1).p1(), QPointF(25.981, 15));
    expectNear(lines.at(1).p2(), QPointF(0, 0));
    expectNear(lines.at(2).p1(), QPointF(25.981, -15));
    expectNear(lines.at(3).p1(), QPointF(74.019, 15));
    expectNear(lines.at(3).p2(), QPointF(100, 0));
    expectNear(lines.at(4).p1(), QPointF(74.019, -15));

    auto to = makeLine(ShapeMode::ArrowTo, QPointF(0, 0), QPointF(100, 0), 6);
    lines = drawnLines(*to);
    ASSERT_EQ(lines.size(), 3);
    expectNear(lines.at(1).p2(), QPointF(100, 0));
    expectNear(lines.at(2).p2(), QPointF(100, 0));
}

TEST(LineItemTest, HeadStrokesShortenWithWidePens)
{
    struct Case
    {
        int width;
        double factor;
    };
    for (const Case c : {Case{6, 1.0}, Case{7, 0.94}, Case{10, 0.94}, Case{12, 0.9}, Case{16, 0.9},
                         Case{17, 0.85}, Case{20, 0.85}}) {
        auto arrow = makeLine(ShapeMode::ArrowTo, QPointF(0, 0), QPointF(100, 0), c.width);
        EXPECT_DOUBLE_EQ(arrow->arrowFactor(), c.factor) << c.width;
        const QList<QLineF> lines = drawnLines(*arrow);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_NEAR(lines.at(1).length(), 30 * c.factor, 1e-6) << c.width;
        // The stroke loses length at the tip, not at its outer end. With width 10 it is 30 * 0.94
        // = 28.2 long and stops 1.8 before the point (100, 0).
        EXPECT_NEAR(QLineF(lines.at(1).p2(), QPointF(100, 0)).length(), 30 * (1 - c.factor), 1e-6);
    }
}

TEST(LineItemTest, ShortArrowsHaveNoHeads)
{
    // The limit is 30, the length of a head stroke, and 30 itself is long enough: 29.9 draws the
    // line alone, 30 draws all five lines.
    auto shortArrow = makeLine(ShapeMode::ArrowBoth, QPointF(0, 0), QPointF(29.9, 0), 4);
    EXPECT_EQ(drawnLines(*shortArrow).size(), 1);
    auto arrow = makeLine(ShapeMode::ArrowBoth, QPointF(0, 0), QPointF(30, 0), 4);
    EXPECT_EQ(drawnLines(*arrow).size(), 5);
}

TEST(LineItemTest, ArrowBoundsAreSixtyLarger)
{
    auto line = makeLine(ShapeMode::Line, QPointF(10, 10), QPointF(110, 60), 4);
    auto arrow = makeLine(ShapeMode::ArrowTo, QPointF(10, 10), QPointF(110, 60), 4);
    // That is 30 more on each side, the length of a head stroke, since the strokes reach outside
    // the line's own bounds. The equal centres show that the margin is even.
    EXPECT_DOUBLE_EQ(arrow->boundingRect().width(), line->boundingRect().width() + 60);
    EXPECT_DOUBLE_EQ(arrow->boundingRect().height(), line->boundingRect().height() + 60);
    EXPECT_EQ(arrow->boundingRect().center(), line->boundingRect().center());
}

TEST(LineItemTest, ThinLinesArePickedWithinTwelveAndAHalf)
{
    auto line = makeLine(ShapeMode::Line, QPointF(0, 0), QPointF(200, 0), 2);
    EXPECT_TRUE(line->contains(QPointF(100, 12.4)));
    EXPECT_TRUE(line->contains(QPointF(100, -12.4)));
    EXPECT_FALSE(line->contains(QPointF(100, 12.6)));
    // A wide pen widens the hit shape.
    auto wide = makeLine(ShapeMode::Line, QPointF(0, 0), QPointF(200, 0), 40);
    EXPECT_TRUE(wide->contains(QPointF(100, 19.5)));
}

TEST(LineItemTest, EndPointOperations)
{
    auto line = makeLine(ShapeMode::Line, QPointF(1, 2), QPointF(3, 4), 2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A start that is not a number is ignored by itself: (1, 2) stays while the valid end is still
    // taken.
    line->setLinePoints(QPointF(nan, 0), QPointF(30, 40));
    EXPECT_EQ(line->line(), QLineF(1, 2, 30, 40));
    line->setLinePoint(QPointF(50, 60));
    EXPECT_EQ(line->line(), QLineF(1, 2, 50, 60));
    line->moveLinePoints(QPointF(10, 10));
    EXPECT_EQ(line->line(), QLineF(11, 12, 60, 70));
    line->setPos(100, 200);
    // line() is in item coordinates, while these two add pos(): 11 + 100 and 12 + 200 give (111,
    // 212).
    EXPECT_EQ(line->getStartPoint(), QPointF(111, 212));
    EXPECT_EQ(line->getEndPoint(), QPointF(160, 270));
}

TEST(LineItemTest, RotationTurnsTheEndPointsAboutTheMidpoint)
{
    PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
    page.setSceneRect(0, 0, 1000, 800);
    auto *line = makeLine(ShapeMode::Line, QPointF(100, 100), QPointF(200, 100), 2).release();
    page.addItem(line);
    line->setRotation(90);
    EXPECT_EQ(line->rotation(), 0);
    // The midpoint is (150, 100). The start lies 50 left of it, and a quarter turn clockwise, with
    // y pointing down, puts it 50 above.
    expectNear(line->line().p1(), QPointF(150, 50));
    expectNear(line->line().p2(), QPointF(150, 150));
    EXPECT_NEAR(line->line().length(), 100, 1e-9);
    // The full angle applies each time: the rotation property stays 0.
    line->setRotation(90);
    expectNear(line->line().p1(), QPointF(200, 100));
    expectNear(line->line().p2(), QPointF(100, 100));
}

TEST(LineItemTest, FlipsMirrorTheEndPointsAboutTheOrigin)
{
    auto line = makeLine(ShapeMode::Line, QPointF(0, 0), QPointF(100, 40), 2);
    line->setTransformOriginPoint(50, 20);
    line->flipItem(1);
    // Argument 1 mirrors x about the origin's 50, so 0 and 100 change places; argument 0 below
    // mirrors y about 20. The points keep their order, so an arrow still ends at its second point.
    EXPECT_EQ(line->line(), QLineF(100, 0, 0, 40));
    auto other = makeLine(ShapeMode::ArrowTo, QPointF(0, 0), QPointF(100, 40), 2);
    other->setTransformOriginPoint(50, 20);
    other->flipItem(0);
    EXPECT_EQ(other->line(), QLineF(0, 40, 100, 0));
}

TEST(LineItemTest, MidpointRuleStopsMovesNearTheEdges)
{
    PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
    page.setSceneRect(0, 0, 1000, 800);
    // Midpoint at (50, 50) in item coordinates.
    auto *line = makeLine(ShapeMode::Line, QPointF(0, 50), QPointF(100, 50), 2).release();
    page.addItem(line);
    line->setPos(100, 100);
    ASSERT_EQ(line->pos(), QPointF(100, 100));
    struct Case
    {
        QPointF target;
        bool accepted;
    };
    const Case cases[] = {
        {{-35, 100}, true}, // midpoint x 15: the guard square touches the left edge
        {{-36, 100}, false}, // 14
        {{100, -35}, true},  {{100, -36}, false},
        {{934, 100}, true}, // midpoint x 984: guard right edge at 1000
        {{935, 100}, false}, // 985
        {{100, 734}, true},  {{100, 735}, false},
    };
    for (const Case &c : cases) {
        // A refused move leaves the item where it was, so each case restarts from (100, 100).
        // Without this a refusal would show the place left by the case before.
        line->setPos(100, 100);
        line->setPos(c.target);
        EXPECT_EQ(line->pos(), c.accepted ? c.target : QPointF(100, 100))
            << c.target.x() << "," << c.target.y();
    }
}

} // namespace

namespace {

TEST(LineItemTest, HoverShowsTheMoveCursorOnlyNearTheLine)
{
    PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
    page.setSceneRect(0, 0, 1000, 800);
    auto *line = new ShapeItem(ShapeMode::Line, nullptr);
    QPen pen(Qt::black);
    pen.setWidth(4);
    line->setPen(pen);
    line->setLinePoints(QPointF(100, 100), QPointF(300, 100));
    page.addItem(line);
    line->setCursor(Qt::PointingHandCursor);
    // Sends hover events straight to the item, with no view. Scene and item coordinates can be the
    // same because the item stays at (0, 0).
    auto hover = [&](QEvent::Type type, QPointF pos) {
        QGraphicsSceneHoverEvent event(type);
        event.setScenePos(pos);
        event.setPos(pos);
        page.sendEvent(line, &event);
    };
    hover(QEvent::GraphicsSceneHoverEnter, QPointF(200, 105));
    EXPECT_TRUE(line->m_hover);
    // Half-side of the test square: pen width + 10 = 14.
    hover(QEvent::GraphicsSceneHoverMove, QPointF(200, 113));
    // The point is 13 below the line, within 14. The next one, 15 below, is outside and brings
    // back the item's own cursor.
    EXPECT_EQ(line->cursor().shape(), ShapeBaseItem::moveCursor().shape());
    hover(QEvent::GraphicsSceneHoverMove, QPointF(200, 115));
    EXPECT_EQ(line->cursor().shape(), Qt::PointingHandCursor);
    hover(QEvent::GraphicsSceneHoverLeave, QPointF(200, 130));
    EXPECT_FALSE(line->m_hover);
    EXPECT_EQ(line->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
