// Rectangles, ellipses and images: style by kind, geometry queries, flips,
// the edge rule of moves and the marker resize of the item rectangle.
#include "items/shapeitem.h"
#include "scene/pagescene.h"
#include "scene/undocommands.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>

namespace {

// One row of the style table: a kind of shape, whether it has an outline, and how opaque its fill
// is. The parameterised test builds a shape from plain values for each row and compares both the
// stored style and the inner Qt item with it.
struct StyleCase
{
    ShapeMode::Mode mode;
    bool outline; // the stored pen draws
    int fillAlpha; // -1: no fill
};

class ShapeStyle : public ::testing::TestWithParam<StyleCase>
{};

TEST_P(ShapeStyle, FromValuesFollowsTheKindTable)
{
    const StyleCase c = GetParam();
    // The values are x, y, width, height, colour, rotation, z value and pen width, as the checks
    // below read them back.
    ShapeItem shape(c.mode, nullptr, nullptr, 10, 20, 100, 50, QStringLiteral("#ff0000"), 0, 2, 9);
    // Compares the two conditions as a whole, so it fails both for a missing outline and for one
    // that should not be there.
    EXPECT_EQ(shape.pen().style() == Qt::NoPen, !c.outline);
    if (c.outline) {
        EXPECT_EQ(shape.pen().width(), 9);
        EXPECT_EQ(shape.pen().capStyle(), Qt::RoundCap);
        EXPECT_EQ(shape.pen().joinStyle(), Qt::RoundJoin);
    }
    if (c.fillAlpha < 0) {
        EXPECT_EQ(shape.brush().style(), Qt::NoBrush);
    } else {
        EXPECT_EQ(shape.brush().style(), Qt::SolidPattern);
        EXPECT_EQ(shape.brush().color().alpha(), c.fillAlpha);
        // The kind changes only the opacity; the colour stays the one that was given.
        EXPECT_EQ(shape.brush().color().red(), 255);
    }
    // The inner object carries the same style.
    QAbstractGraphicsShapeItem *inner = shape.innerRect()
        ? static_cast<QAbstractGraphicsShapeItem *>(shape.innerRect())
        : shape.innerEllipse();
    // Stops here for a kind without a rectangle or ellipse, since the pointer is used next.
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->pen(), shape.pen());
    EXPECT_EQ(inner->brush(), shape.brush());
    EXPECT_EQ(shape.m_rect, QRectF(10, 20, 100, 50));
    EXPECT_EQ(shape.zValue(), 2.0);
}

// Plain kinds have an outline only, filled kinds a fill only, and shaded kinds have both, with the
// fill at alpha 154 of 255.
INSTANTIATE_TEST_SUITE_P(Kinds, ShapeStyle,
                         ::testing::Values(StyleCase{ShapeMode::Rectangle, true, -1},
                                           StyleCase{ShapeMode::FilledRectangle, false, 255},
                                           StyleCase{ShapeMode::ShadedRectangle, true, 154},
                                           StyleCase{ShapeMode::Ellipse, true, -1},
                                           StyleCase{ShapeMode::FilledEllipse, false, 255},
                                           StyleCase{ShapeMode::ShadedEllipse, true, 154}));

TEST(ShapeItemTest, EachKindGetsExactlyItsInnerObject)
{
    // Runs through the modes by number, so the condition below has to follow when values in the
    // enumeration move.
    for (int m = 0; m <= int(ShapeMode::UnKnown); ++m) {
        ShapeItem shape(ShapeMode::Mode(m), nullptr);
        const int count = (shape.innerRect() ? 1 : 0) + (shape.innerEllipse() ? 1 : 0)
            + (shape.innerLine() ? 1 : 0) + (shape.innerPixmap() ? 1 : 0);
        const bool kind = m == 2 || (m >= 4 && m <= 12);
        EXPECT_EQ(count, kind ? 1 : 0) << m;
        // A mode that isn't a shape still makes a valid item, but an empty one: it covers no area
        // and no point can hit it.
        if (!kind) {
            EXPECT_EQ(shape.boundingRect(), QRectF(0, 0, 0, 0)) << m;
            EXPECT_TRUE(shape.shape().isEmpty()) << m;
        }
        EXPECT_EQ(shape.type(), QGraphicsItem::UserType + 2);
    }
}

TEST(ShapeItemTest, ShadedBrushKeepsAlphaAndLinesIgnoreBrushes)
{
    ShapeItem shaded(ShapeMode::ShadedEllipse, nullptr);
    // The brush is fully opaque, but a shaded shape takes only its colour and keeps alpha 154. The
    // same holds when just the colour is set.
    shaded.setBrush(QBrush(QColor(0, 0, 255), Qt::SolidPattern));
    EXPECT_EQ(shaded.innerEllipse()->brush().color().alpha(), 154);
    shaded.setBrushColor(QColor(0, 255, 0));
    EXPECT_EQ(shaded.innerEllipse()->brush().color(), QColor(0, 255, 0, 154));

    ShapeItem line(ShapeMode::Line, nullptr);
    line.setLinePoints(QPointF(0, 0), QPointF(50, 0));
    QImage before(80, 40, QImage::Format_ARGB32);
    QImage after(80, 40, QImage::Format_ARGB32);
    // Each picture is filled first, because a new QImage has undefined contents and the two could
    // differ without any drawing. The shift puts the line from x 10 to 60 at y 20, well inside the
    // 80 by 40 picture.
    auto render = [&line](QImage &image) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(10, 20);
        QStyleOptionGraphicsItem option;
        option.exposedRect = line.boundingRect();
        line.paint(&painter, &option, nullptr);
    };
    render(before);
    // Set between the two renderings, so any effect of the brush on a line would show as a
    // difference in the pictures.
    line.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    render(after);
    EXPECT_EQ(before, after);

    // A filled rectangle keeps no outline whatever pen it is given.
    ShapeItem filled(ShapeMode::FilledRectangle, nullptr);
    filled.setPen(QPen(Qt::black, 12));
    EXPECT_EQ(filled.innerRect()->pen().style(), Qt::NoPen);
}

TEST(ShapeItemTest, ShadedFillPaintsTranslucent)
{
    ShapeItem shape(ShapeMode::ShadedRectangle, nullptr, nullptr, 0, 0, 40, 40, QStringLiteral("#0000ff"), 0,
                    1, 1);
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter has its own block so that it has finished with the image before the pixel is
        // read.
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        option.exposedRect = shape.boundingRect();
        shape.paint(&painter, &option, nullptr);
    }
    // The middle is far from the outline, so only the fill and the white ground meet here.
    const QColor centre = image.pixelColor(20, 20);
    // 154/255 blue over white.
    EXPECT_NEAR(centre.red(), 255 - 154, 2);
    EXPECT_EQ(centre.blue(), 255);
}

struct FlipCase
{
    double rotation;
    int direction;
    double expected;
};

TEST(ShapeItemTest, FlipOfRectanglesTurnsThem)
{
    // Direction 1 turns r into -r and direction 0 into 180 - r, both brought into 0 to 360. So 30
    // gives 330 or 150, and 390 gives 180 - 390 = -210, which becomes 150.
    const FlipCase cases[] = {{30, 1, 330}, {30, 0, 150}, {0, 1, 0},
                              {0, 0, 180},  {-30, 1, 30}, {390, 0, 150}};
    for (const FlipCase &c : cases) {
        ShapeItem shape(ShapeMode::Ellipse, nullptr, nullptr, 0, 0, 100, 50, QStringLiteral("red"),
                        c.rotation, 1, 2);
        shape.flipItem(c.direction);
        EXPECT_DOUBLE_EQ(shape.rotation(), c.expected) << c.rotation << " " << c.direction;
        // The flip is done by the rotation alone; the rectangle is not touched.
        EXPECT_EQ(shape.m_rect, QRectF(0, 0, 100, 50));
    }
}

TEST(ShapeItemTest, FlipOfImagesMirrorsThePicture)
{
    ShapeItem image(ShapeMode::Image, nullptr);
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // A single red pixel in the top left corner makes it visible which way the picture was
    // mirrored.
    picture.setPixelColor(0, 0, Qt::red);
    QPixmap pixmap = QPixmap::fromImage(picture);
    image.setPixmap(&pixmap);
    EXPECT_EQ(image.m_rect, QRectF(0, 0, 4, 2));
    // The position is set before the flips, because each flip replaces the picture and must leave
    // it where it stood.
    image.setImagePos(QPointF(5, 6));
    // Direction 1 swaps left and right, which moves the red pixel from (0, 0) to (3, 0).
    image.flipItem(1);
    EXPECT_EQ(image.innerPixmap()->pixmap().toImage().pixelColor(3, 0), QColor(Qt::red));
    // Direction 0 swaps top and bottom and works on the result of the first flip, so the pixel
    // goes from (3, 0) to (3, 1).
    image.flipItem(0);
    EXPECT_EQ(image.innerPixmap()->pixmap().toImage().pixelColor(3, 1), QColor(Qt::red));
    EXPECT_EQ(image.getImagePos(), QPointF(5, 6));
    EXPECT_EQ(image.getPos(), QPointF(5, 6));
}

TEST(ShapeItemTest, ResizeRectMovesTheMarkersEdges)
{
    struct Case
    {
        int id;
        QRectF expected;
    };
    // The markers count clockwise from the top left corner: even ids up to 6 are corners and move
    // two edges, odd ids are sides and move one. The opposite edges stay, so id 0 moved by (10, 5)
    // gives 90 by 45 at (10, 5). Id 8 is no marker and changes nothing.
    const Case cases[] = {
        {0, QRectF(10, 5, 90, 45)}, {1, QRectF(0, 5, 100, 45)}, {2, QRectF(0, 5, 110, 45)},
        {3, QRectF(0, 0, 110, 50)}, {4, QRectF(0, 0, 110, 55)}, {5, QRectF(0, 0, 100, 55)},
        {6, QRectF(10, 0, 90, 55)}, {7, QRectF(10, 0, 90, 50)}, {8, QRectF(0, 0, 100, 50)},
    };
    for (const Case &c : cases) {
        // A new shape for each row, so that the moves don't add up.
        ShapeItem shape(ShapeMode::Rectangle, nullptr, nullptr, 0, 0, 100, 50, QStringLiteral("red"), 0, 1,
                        2);
        shape.resizeRect(10, 5, c.id);
        EXPECT_EQ(shape.m_rect, c.expected) << c.id;
    }
    // A rectangle with a diagonal of 30 or less is left alone.
    ShapeItem small(ShapeMode::Rectangle, nullptr, nullptr, 0, 0, 18, 24, QStringLiteral("red"), 0, 1, 2);
    // The diagonal of 18 by 24 is exactly 30, which is still within the limit. Otherwise marker 4
    // would have made it 28 by 29.
    small.resizeRect(10, 5, 4);
    EXPECT_EQ(small.m_rect, QRectF(0, 0, 18, 24));
}

TEST(ShapeItemTest, CopyKeepsGeometryAndStyleButNotPathOrPage)
{
    PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
    ShapeItem shape(ShapeMode::ShadedRectangle, nullptr, &page, 0, 0, 80, 40, QStringLiteral("#00ff00"), 30,
                    3, 5);
    shape.setPos(100, 50);
    QString path = QStringLiteral("/somewhere/picture.png");
    shape.setImageFilePath(path);
    ShapeItem copy(&shape);
    // A copy is an item of its own and needs its own id.
    EXPECT_NE(copy.m_id, shape.m_id);
    EXPECT_EQ(copy.m_mode, ShapeMode::ShadedRectangle);
    EXPECT_EQ(copy.pos(), QPointF(100, 50));
    EXPECT_EQ(copy.rotation(), 30);
    EXPECT_EQ(copy.transformOriginPoint(), shape.transformOriginPoint());
    EXPECT_EQ(copy.m_rect, shape.m_rect);
    // The inner Qt item has to be rebuilt with the copied rectangle, or the copy would have the
    // right size on record and draw another one.
    EXPECT_EQ(copy.innerRect()->rect(), QRectF(0, 0, 80, 40));
    EXPECT_EQ(copy.brush().color().alpha(), 154);
    EXPECT_EQ(copy.pen(), shape.pen());
    EXPECT_EQ(copy.zValue(), 3.0);
    EXPECT_TRUE(copy.getImageFilePath().isEmpty());
    // The copy belongs to no page until it is given one with setScene().
    EXPECT_EQ(copy.m_page, nullptr);
}

TEST(ShapeItemTest, WritePngWritesPngWhateverTheExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ShapeItem image(ShapeMode::Image, nullptr);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::green);
    image.setPixmap(&pixmap);
    ShapeItem copy(&image);
    // The name asks for another format on purpose. Qt picks the format from the extension when
    // none is named, so the writer has to name PNG itself.
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    copy.writePng(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks at the signature at the start of the file, which doesn't depend on the name. The
    // escape ends before the P, because P is no hexadecimal digit.
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG"));
    // PNG loses nothing, so the colour must come back exactly.
    EXPECT_EQ(QImage(path, "PNG").pixelColor(3, 3), QColor(Qt::green));
}

// The edge rule of moves, on a page of 1000 by 800.
class ShapeMoveRule : public ::testing::Test
{
protected:
    // The limits of a move come from the scene rectangle, so it is fixed here to give the tests
    // known edges.
    void SetUp() override { page.setSceneRect(0, 0, 1000, 800); }
    PageScene page{nullptr, 1, ShapeMode::Pointer, nullptr};
};

TEST_F(ShapeMoveRule, RectangleCentreStopsAtLeftEdgeAndQuarterBeyondRight)
{
    auto *shape =
        new ShapeItem(ShapeMode::Rectangle, nullptr, &page, 0, 0, 100, 40, QStringLiteral("red"), 0, 1, 2);
    page.addItem(shape);
    // The rule works with the bounding rectangle and not with m_rect, so the expected values are
    // computed from it.
    const QRectF b = shape->getBoundingRect(true);
    shape->setPos(-500, 100);
    // The position is held back so that the centre, and not the left side, ends up on the edge.
    EXPECT_DOUBLE_EQ(shape->pos().x() + b.center().x(), 0.0);
    shape->setPos(5000, 100);
    // To the right the centre may go a quarter of the width beyond 1000. A box 100 wide starting
    // at 0 would stop at -50 + 1000 + 25 = 975.
    EXPECT_DOUBLE_EQ(shape->pos().x(), -b.x() - b.width() / 2 + 1000 + b.width() / 4);
    shape->setPos(200, -300);
    EXPECT_DOUBLE_EQ(shape->pos().y() + b.center().y(), 0.0);
    // A position within the limits is taken over unchanged.
    shape->setPos(200, 300);
    EXPECT_EQ(shape->pos(), QPointF(200, 300));
}

TEST_F(ShapeMoveRule, ImageUsesItsScaledPicture)
{
    auto *image = new ShapeItem(ShapeMode::Image, nullptr);
    QPixmap pixmap(200, 100);
    pixmap.fill(Qt::blue);
    image->setPixmap(&pixmap);
    image->setScale(0.5);
    page.addItem(image);
    // Scaled box 100 x 50 about the picture's centre: x from 50, y from 25.
    image->setPos(-1000, -1000);
    // In each direction the first number is the offset of the scaled box and the second half its
    // size. Together they put the picture's centre on the page's top left corner.
    EXPECT_EQ(image->pos(), QPointF(-50 - 50, -25 - 25));
}

TEST(ShapeItemTest, MoveItemRecordsTheRealOldPositionOfImages)
{
    PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
    page.setSceneRect(0, 0, 1000, 800);
    auto *image = new ShapeItem(ShapeMode::Image, nullptr);
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::blue);
    image->setPixmap(&pixmap);
    page.addItem(image);
    image->setPos(300, 200);
    // A copy of it, pasted where the original stood, dragged by (50, 20).
    auto *copy = new ShapeItem(image);
    // Gives the copy its page, which copying leaves empty.
    copy->setScene(&page);
    page.addItem(copy);
    EXPECT_TRUE(copy->isFirstMove());
    // The item is already at its new place when moveItem() is called, as it is at the end of a
    // drag.
    copy->setPos(350, 220);
    // The old position is found by taking the offset from the present one: (350, 220) - (50, 20) =
    // (300, 200). That is where undo must put the copy.
    copy->moveItem(&page, QPointF(50, 20));
    EXPECT_FALSE(copy->isFirstMove());
    EXPECT_TRUE(copy->isSelected());
    // Neither adding the items nor setting positions records anything, so this is the move.
    ASSERT_EQ(page.undoStack()->count(), 1);
    page.undoStack()->undo();
    EXPECT_EQ(copy->pos(), QPointF(300, 200));
    page.undoStack()->redo();
    EXPECT_EQ(copy->pos(), QPointF(350, 220));
}

TEST(ShapeItemTest, CloneOfItsAddCommandIsACopyOnTheTargetPage)
{
    PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
    PageScene other(nullptr, 2, ShapeMode::Pointer, nullptr);
    auto *shape =
        new ShapeItem(ShapeMode::Ellipse, nullptr, &page, 5, 6, 70, 30, QStringLiteral("blue"), 10, 2, 3);
    // The command is made but not pushed on a stack, so it is not carried out and the shape stays
    // off the page.
    AddCommand add(shape, &page);
    // getClone() hands over a plain pointer that the caller has to free. The pages are declared
    // first, so they outlive both commands.
    std::unique_ptr<AddCommand> clone(add.getClone(add, &other));
    ASSERT_NE(clone, nullptr);
    auto *copy = static_cast<ShapeItem *>(clone->item());
    EXPECT_NE(copy->m_id, shape->m_id);
    EXPECT_EQ(copy->m_rect, shape->m_rect);
    EXPECT_EQ(copy->rotation(), 10);
    // The copy belongs to the page the clone was made for, not to the page of the original.
    EXPECT_EQ(copy->m_page, &other);
    EXPECT_NE(copy->handle(), nullptr);
    // Neither is on a page: each command frees its own.
}

} // namespace
