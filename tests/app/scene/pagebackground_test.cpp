// Page backgrounds rendered into images: fills, grids, images and their
// transparencies, and the copy and native-document paths.
#include "scene/backgroundimage.h"
#include "scene/pagescene.h"

#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

namespace {

// No test paints with this colour, so a pixel that still has it after rendering shows that the
// page drew nothing there.
const QColor kNothing(1, 2, 3);

// Gives every test a fresh page of 400 x 200 whose owner widget has the same size. Tests set page
// fields or call the background setters, then call render() and compare single pixels, so the
// expected values depend on both sizes staying equal.
class Background : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.resize(400, 200);
        page = std::make_unique<PageScene>(nullptr, 1, ShapeMode::Pointer, &owner);
        page->setSceneRect(0, 0, 400, 200);
    }

    // The page rendered 1:1, over a colour that stands for "no fill".
    QImage render()
    {
        QImage image(400, 200, QImage::Format_ARGB32);
        image.fill(kNothing);
        QPainter painter(&image);
        // Target and source rectangles are the same, so a scene coordinate is also the pixel
        // coordinate that the tests read back.
        page->render(&painter, QRectF(0, 0, 400, 200), QRectF(0, 0, 400, 200));
        return image;
    }

    // The comparison adds 0 or 1 per pixel. In a row that lies between horizontal lines, a
    // vertical line one pixel wide counts once, so the result is the number of vertical lines. The
    // match is exact, so blended pixels do not count.
    static int countColumns(const QImage &image, int y, const QColor &color)
    {
        int n = 0;
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color;
        return n;
    }

    // Declared before the page because members are destroyed in reverse order: the page goes while
    // the owner it was given still exists.
    QWidget owner;
    std::unique_ptr<PageScene> page;
};

TEST_F(Background, NewPageDrawsNothing)
{
    const QImage image = render();
    EXPECT_EQ(image.pixelColor(10, 10), kNothing);
    EXPECT_EQ(image.pixelColor(390, 190), kNothing);
    EXPECT_EQ(page->backgroundItem(), nullptr);
}

TEST_F(Background, SolidGradientAndWhiteUnderAGrid)
{
    // This switch turns the colour fill on; m_solidBackground then chooses between the solid
    // colour and the gradient.
    page->setHasBackgroundColor(true);
    page->m_solidBackground = true;
    page->m_solidColor = QColor(10, 200, 30);
    EXPECT_EQ(render().pixelColor(200, 100), QColor(10, 200, 30));

    // Gradient over the owner's height, top colour at 0.
    page->m_solidBackground = false;
    page->m_gradientTopColor = QColor(0, 0, 0);
    page->m_gradientBottomColor = QColor(0, 0, 200);
    const QImage gradient = render();
    EXPECT_LE(gradient.pixelColor(10, 0).blue(), 2);
    // Halfway down, 100 of 200 rows, blue is 200 * 100 / 200 = 100. The tolerances allow for
    // rounding in the gradient.
    EXPECT_NEAR(gradient.pixelColor(10, 100).blue(), 100, 3);
    EXPECT_GE(gradient.pixelColor(10, 199).blue(), 196);

    // Both gradient colours invalid: no fill.
    page->m_gradientTopColor = QColor();
    page->m_gradientBottomColor = QColor();
    EXPECT_EQ(render().pixelColor(200, 100), kNothing);

    // With the colour fill off, the grid flag alone makes the page paint white, even though no
    // grid lines have been set yet.
    page->setHasBackgroundColor(false);
    page->m_solidBackground = false;
    page->m_hasGrid = true;
    EXPECT_EQ(render().pixelColor(1, 1), QColor(Qt::white));
}

TEST_F(Background, GridStylesAndSpacing)
{
    page->m_hasGrid = true;
    // Style 0: both directions, every 20 units.
    page->setBackgroundGridLinesItem(true, Qt::black, 1, 20, 1.0, QSize(400, 200), 0);
    QImage image = render();
    EXPECT_EQ(image.pixelColor(40, 7), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(7, 40), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(7, 7), QColor(Qt::white));
    // Lines at 0, 20, ... 380 make 20; the one at 400 would fall outside the image. Row 7 avoids
    // the horizontal lines, which would turn the whole row black.
    EXPECT_EQ(countColumns(image, 7, Qt::black), 20);

    // Style 2: horizontal lines only.
    page->setBackgroundGridLinesVariables(2, 0, Qt::black, 10);
    image = render();
    EXPECT_EQ(image.pixelColor(40, 7), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(7, 40), QColor(Qt::black));

    // Spacing 2 or less draws nothing.
    page->setBackgroundGridLinesItem(true, Qt::black, 1, 2, 1.0, QSize(400, 200), 0);
    image = render();
    // Row 40 carried a full horizontal line at spacing 20, so a count of 0 rules out lines in both
    // directions.
    EXPECT_EQ(countColumns(image, 40, Qt::black), 0);
}

TEST_F(Background, SpacingScalesByTheReferenceAndWidthsMapToIndexes)
{
    // The spacing is given relative to a reference size. The page is four times as wide as the 100
    // x 50 reference, so 4 becomes 4 * 4 = 16.
    page->setBackgroundGridLinesItem(true, Qt::black, 3, 4, 1.0, QSize(100, 50), 0);
    EXPECT_EQ(page->backgroundItem()->m_spacing, 16);
    EXPECT_EQ(page->getBackgroundGridLineLineWidth(), 2);
    // Widths that match no entry of the width choice report index 0 instead of failing.
    for (int width : {4, 7}) {
        page->backgroundItem()->m_lineWidth = width;
        EXPECT_EQ(page->getBackgroundGridLineLineWidth(), 0) << width;
    }
    page->setBackgroundGridLinesVariables(1, 4, Qt::red, 5);
    EXPECT_EQ(page->backgroundItem()->m_lineWidth, 10);
    EXPECT_DOUBLE_EQ(page->backgroundItem()->m_gridTransparency, 0.5);
    EXPECT_EQ(page->m_gridTransparency, 50);
    EXPECT_DOUBLE_EQ(page->getBackgroundGridLineTransp(), 5.0);
    // A reference without size leaves the spacing as given.
    page->setBackgroundGridLinesItem(true, Qt::black, 1, 4, 1.0, QSize(0, 0), 0);
    EXPECT_EQ(page->backgroundItem()->m_spacing, 4);
}

// Paints the item directly, without a page, because the number of lines depends on m_zoom and has
// to be counted on an image larger than the page.
TEST_F(Background, ZoomBelowOneDrawsMoreLines)
{
    BackgroundImage grid(true, Qt::black, 1, 50, 1.0, QSize(400, 200), 0, true);
    QImage image(1200, 600, QImage::Format_ARGB32);
    const auto linesFor = [&](double zoom) {
        image.fill(Qt::white);
        grid.m_zoom = zoom;
        QPainter painter(&image);
        // Puts the origin in the middle so that lines on both sides of it land in the image. The
        // horizontal lines then lie at 300 plus multiples of 50, which row 301 misses.
        painter.translate(600, 300);
        grid.paint(&painter, nullptr, nullptr);
        painter.end();
        return countColumns(image, 301, Qt::black);
    };
    // At zoom 1 the lines reach 8 + 3 spacings from the origin on each side.
    EXPECT_EQ(linesFor(1.0), 2 * 11 + 1 - 0 - 2 * 0);
    // At 0.5 twice as many page widths are covered, so the 1200 pixels are full.
    EXPECT_EQ(linesFor(0.5), 1200 / 50);
}

TEST_F(Background, TransparenciesBelowATenthAreRaised)
{
    page->m_hasGrid = true;
    // Asks for an opacity of 0.01; the item ends up with 0.1. Black at a tenth over white takes
    // about 26 off 255, which the pixel check below expects.
    page->setBackgroundGridLinesItem(true, Qt::black, 1, 20, 0.01, QSize(400, 200), 0);
    const QImage image = render();
    EXPECT_DOUBLE_EQ(page->backgroundItem()->m_gridTransparency, 0.1);
    EXPECT_NEAR(image.pixelColor(40, 7).red(), 255 - 26, 3);
}

TEST_F(Background, ImageOpacityAlsoDimsTheGrid)
{
    QImage red(400, 200, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QSignalSpy inserted(page.get(), &PageScene::itemShapeInserted);
    // The image opacity 0.5 is kept on the page as 50 percent, and setting the image announces
    // itself with a single signal.
    page->setBackgroundImageItem(&red, 2, 1, 0.5);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(page->m_imageTransparency, 50);
    page->setBackgroundGridLinesItem(true, Qt::black, 1, 40, 1.0, QSize(400, 200), 0);
    const QImage image = render();
    // Half-opaque red over the untouched background.
    const QColor between = image.pixelColor(20, 20);
    EXPECT_NEAR(between.red(), (255 + kNothing.red()) / 2, 3);
    // The grid line is drawn at half its opacity as well.
    const QColor line = image.pixelColor(80, 20);
    // The grid asked for full opacity, yet black only halves what lies below it: about 128 between
    // the lines becomes about 64 on the line at 80, which is two spacings of 40.
    EXPECT_NEAR(line.red(), between.red() / 2, 3);
}

TEST_F(Background, ScaleModesPlaceTheImage)
{
    QImage blue(100, 50, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    // Mode 0: centred at its own size.
    page->setBackgroundImageItem(&blue, 0, 1, 1.0);
    QImage image = render();
    // The centred image starts at (400 - 100) / 2 = 150 and (200 - 50) / 2 = 75, so column 151 is
    // inside it and column 149 is not.
    EXPECT_EQ(image.pixelColor(151, 76), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(149, 76), kNothing);
    // Mode 1: scaled to the page keeping the aspect ratio (400 x 200).
    page->setBackgroundImageItem(&blue, 1, 1, 1.0);
    // Both directions allow the factor 4, so this image fills the page without a border.
    EXPECT_EQ(page->backgroundItem()->m_pixmap.size(), QSize(400, 200));
    // Mode 2 on a page: 40 more than the page in each direction.
    page->setBackgroundImageItem(&blue, 2, 1, 1.0);
    EXPECT_EQ(render().pixelColor(399, 199), QColor(Qt::blue));
    // Mode 3: tiles from the origin.
    page->setBackgroundImageItem(&blue, 3, 1, 1.0);
    image = render();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
    // Four tiles of 100 by four tiles of 50 cover the page exactly; its last pixel belongs to the
    // last tile.
    EXPECT_EQ(image.pixelColor(399, 199), QColor(Qt::blue));
}

TEST_F(Background, BackdropShowsOnlyThePicture)
{
    QPixmap desktop(800, 400);
    desktop.fill(Qt::green);
    page->m_backdrop = true;
    // A red fill is switched on so that it would show if the backdrop flag did not suppress it.
    page->setHasBackgroundColor(true);
    page->m_solidBackground = true;
    page->m_solidColor = Qt::red;
    page->addBackground(desktop);
    // The picture of 800 x 400 is scaled down to the page size before it is kept.
    EXPECT_EQ(page->backgroundPixmap().size(), QSize(400, 200));
    EXPECT_EQ(render().pixelColor(200, 100), QColor(Qt::green));

    // A null pixmap is accepted as well, and the page still has a background item afterwards.
    QPixmap none;
    page->addBackground(none);
    EXPECT_NE(page->backgroundItem(), nullptr);
}

TEST_F(Background, ResetRestoresTheDefaults)
{
    page->setHasBackgroundColor(true);
    page->m_hasGrid = true;
    page->m_resampled = true;
    // The last argument counts in tenths here too: 4 is kept as 40 percent.
    page->setBackgroundImageVariables("x.png", 3, 4);
    EXPECT_EQ(page->m_imageTransparency, 40);
    page->setBackgroundGridLinesItem(true, Qt::black, 1, 20, 1.0, QSize(400, 200), 0);
    page->resetBackgroundSettings();
    EXPECT_FALSE(page->hasBackgroundColor());
    EXPECT_FALSE(page->m_hasGrid);
    EXPECT_EQ(page->backgroundItem(), nullptr);
    EXPECT_EQ(page->m_solidColor, QColor(Qt::white));
    EXPECT_EQ(page->m_gradientTopColor, QColor(85, 170, 255));
    EXPECT_EQ(page->m_gradientBottomColor, QColor(85, 0, 127));
    EXPECT_EQ(page->m_gridColor, QColor(Qt::gray));
    EXPECT_EQ(page->m_imageTransparency, 100);
    EXPECT_TRUE(page->m_backgroundImagePath.isEmpty());
    // The resampling flag is not part of the reset and keeps the value set above.
    EXPECT_TRUE(page->m_resampled);
}

TEST_F(Background, CopiesKeepTheBackground)
{
    page->setHasBackgroundColor(true);
    page->m_solidBackground = true;
    page->m_solidColor = Qt::yellow;
    page->m_hasGrid = true;
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    page->setBackgroundImageItem(&red, 0, 1, 1.0);
    page->setBackgroundGridLinesItem(true, Qt::black, 1, 20, 1.0, QSize(400, 200), 0);

    PageScene copy(nullptr, 2, ShapeMode::Pointer, &owner);
    copy.setSceneRect(0, 0, 400, 200);
    copy.copyPageBackgroundImage(*page);
    ASSERT_NE(copy.backgroundItem(), nullptr);
    // The copy needs an item of its own, since a graphics item can be in one scene at a time.
    EXPECT_NE(copy.backgroundItem(), page->backgroundItem());
    EXPECT_TRUE(copy.backgroundItem()->m_gridDrawn);
    EXPECT_EQ(copy.backgroundItem()->m_spacing, 20);
    EXPECT_EQ(copy.m_solidColor, QColor(Qt::yellow));

    // A grid flag without a background item gives no grid item.
    PageScene bare(nullptr, 3, ShapeMode::Pointer, &owner);
    bare.m_hasGrid = true;
    PageScene bareCopy(nullptr, 4, ShapeMode::Pointer, &owner);
    bareCopy.copyPageBackgroundImage(bare);
    EXPECT_TRUE(bareCopy.m_hasGrid);
    EXPECT_EQ(bareCopy.backgroundItem(), nullptr);
}

TEST_F(Background, StoredBackgrounds)
{
    // A null record is accepted and leaves the page without a background item.
    page->drawBackgroundImageItem(nullptr);
    EXPECT_EQ(page->backgroundItem(), nullptr);

    StoredBackground stored;
    stored.hasColor = true;
    // Type 0 selects the solid colour, which is why m_solidBackground is expected to be true
    // below.
    stored.colorType = 0;
    stored.solidColor = Qt::cyan;
    stored.resampled = true;
    stored.scaleType = 0;
    stored.bitmapSize = 10;
    stored.imageTransparency = 60;
    stored.image = QImage(20, 10, QImage::Format_ARGB32);
    stored.image.fill(Qt::red);
    stored.hasGrid = true;
    stored.gridType = 1;
    // The stored width has a scale of its own: 29 turns into 2 in the page's m_gridLineWidth. The
    // stored transparency is in percent, so 80 becomes 0.8 on the item.
    stored.gridLinesWidth = 29;
    stored.gridColor = Qt::blue;
    stored.gridTransparency = 80;
    page->drawBackgroundImageItem(&stored);
    EXPECT_TRUE(page->m_solidBackground);
    // Resampled with scale type 0: the item scales, the page keeps mode 0.
    EXPECT_EQ(page->m_imageScaleMode, 0);
    ASSERT_NE(page->backgroundItem(), nullptr);
    EXPECT_EQ(page->backgroundItem()->m_scaleMode, 1);
    EXPECT_EQ(page->m_gridLineWidth, 2);
    EXPECT_EQ(page->backgroundItem()->m_spacing, 16 * 1);
    EXPECT_DOUBLE_EQ(page->backgroundItem()->m_gridTransparency, 0.8);
    EXPECT_TRUE(page->m_hasGrid);

    // A grid style outside 0-3 is left off.
    StoredBackground odd;
    // The record asks for a grid, but the flag is not enough: the unknown style keeps m_hasGrid
    // false and no item is made.
    odd.hasGrid = true;
    odd.gridType = 7;
    PageScene other(nullptr, 2, ShapeMode::Pointer, &owner);
    other.drawBackgroundImageItem(&odd);
    EXPECT_FALSE(other.m_hasGrid);
    EXPECT_EQ(other.backgroundItem(), nullptr);
}

} // namespace
