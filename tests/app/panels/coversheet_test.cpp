// The cover sheet: its painting into an image, and its edge and gripper
// drags through the main view.
#include "panels/ccoversheet.h"

#include "base/attributemanager.h"
#include "viewfixture.h"

#include <QAction>
#include <QImage>
#include <QPainter>

namespace {

int grey(const QImage &image, int x, int y)
{
    return qRed(image.pixel(x, y));
}

// The value of a white page seen through the sheet at alpha a.
int throughSheet(int alpha)
{
    return qRound(96 * alpha / 255.0 + 255 * (1 - alpha / 255.0));
}

QImage paintSheet(CCoverSheet &sheet, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    sheet.onPageDraw(&painter, size);
    return image;
}

} // namespace

TEST(CoverSheetPainting, EachLevelLetsItsShareOfThePageThrough)
{
    const struct
    {
        int level;
        int alpha;
    } cases[] = {{0, 255}, {1, 237}, {2, 204}, {3, 173}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(CCoverSheet::alphaOf(c.level), c.alpha);
        CCoverSheet sheet;
        sheet.onViewUsecoversheet();
        sheet.action(c.level)->trigger();
        const QImage image = paintSheet(sheet, QSize(400, 300));
        // Well inside the sheet, clear of band, buttons and grippers.
        EXPECT_NEAR(grey(image, 100, 200), throughSheet(c.alpha), 1);
    }
}

TEST(CoverSheetPainting, SwitchedOnItCoversTheViewWithTheBandAlongTheTop)
{
    CCoverSheet sheet;
    const QImage off = paintSheet(sheet, QSize(400, 300));
    EXPECT_EQ(grey(off, 100, 200), 255) << "an off sheet paints nothing";

    sheet.onViewUsecoversheet();
    const QImage image = paintSheet(sheet, QSize(400, 300));
    EXPECT_EQ(sheet.covered(), QRect(0, 0, 400, 300));
    EXPECT_EQ(sheet.band(), QRect(0, 0, 400, 17));
    // The band darkens from its inner side to the movable edge, row by row.
    EXPECT_NEAR(grey(image, 30, 0), 96, 4);
    EXPECT_NEAR(grey(image, 30, 16), 159, 6);
    for (int y = 1; y < 17; ++y)
        EXPECT_GE(grey(image, 30, y), grey(image, 30, y - 1)) << y;
    EXPECT_EQ(grey(image, 30, 17), 96) << "below the band the opaque sheet";
    // Buttons 20 pixels beyond the band, near its right end.
    EXPECT_EQ(sheet.buttonCentre(0), QPoint(399 - 52, 16 + 20));
    EXPECT_EQ(sheet.buttonCentre(1), QPoint(399 - 20, 16 + 20));
}

class CoverSheetOnView : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        sheet = window->m_coverSheet;
        window->showCoversheet();
        ASSERT_TRUE(window->isCoverSheetOn());
        size = view->viewport()->size();
        paint();
    }
    void paint() { image = paintSheet(*sheet, size); }
    int stored(const char *key)
    {
        return window->m_attributeManager->value(QStringLiteral("CoverSheet"), QString::fromLatin1(key), -100)
            .toInt();
    }
    void dragOnView(QPoint from, QPoint to)
    {
        press(from);
        drag(to);
        release(to);
        paint();
    }

    CCoverSheet *sheet = nullptr;
    QSize size;
    QImage image;
};

TEST_F(CoverSheetOnView, TheEdgeFollowsThePointerAndStaysInsideTheView)
{
    const int h = size.height();
    const QPoint start(size.width() / 4, h / 2);
    dragOnView(start, start + QPoint(0, 30));
    // The edge row is extent rows above the bottom: 29 rows uncovered.
    EXPECT_EQ(sheet->extent(), h - 30);
    EXPECT_EQ(sheet->covered().top(), 29);

    dragOnView(QPoint(start.x(), 40), QPoint(start.x(), h + 500));
    EXPECT_EQ(sheet->extent(), 0);
    EXPECT_EQ(sheet->covered().top(), h - 1);

    dragOnView(QPoint(start.x(), h - 2), QPoint(start.x(), -800));
    EXPECT_EQ(sheet->extent(), h);
    EXPECT_LE(sheet->covered().top(), 0);
}

TEST_F(CoverSheetOnView, EachSideCoversTheFarPart)
{
    const int w = size.width(), h = size.height();
    const QPoint start(w / 4, h / 2);
    const struct
    {
        int side;
        QPoint move;
        QRect covered;
    } cases[] = {
        {1, {25, 0}, QRect(QPoint(24, 0), QPoint(w - 1, h - 1))},
        {2, {-25, 0}, QRect(QPoint(0, 0), QPoint(w - 25, h - 1))},
        {3, {0, -25}, QRect(QPoint(0, 0), QPoint(w - 1, h - 25))},
    };
    for (const auto &c : cases) {
        sheet->setAllCovered();
        sheet->action(4 + c.side)->trigger();
        paint();
        QPoint from = sheet->covered().center() + QPoint(0, h / 6);
        dragOnView(from, from + c.move);
        EXPECT_EQ(sheet->covered(), c.covered) << sheet->orientation();
    }
}

TEST_F(CoverSheetOnView, ABottomGripperDragTurnsTheSheetAndIsSaved)
{
    const QPoint grip = sheet->gripper(3).center();
    press(grip);
    drag(grip + QPoint(0, -40));
    release(grip + QPoint(0, -40));
    paint();
    EXPECT_EQ(sheet->orientation(), 3);
    EXPECT_EQ(sheet->covered().bottom(), size.height() - 40);
    EXPECT_EQ(stored("Orientation"), 3);
}

TEST_F(CoverSheetOnView, AGripperPressWithoutAMoveChangesNothing)
{
    const QPoint grip = sheet->gripper(3).center();
    press(grip);
    release(grip);
    paint();
    EXPECT_EQ(sheet->orientation(), 0);
    const QRect viewRect(QPoint(0, 0), size);
    EXPECT_EQ(sheet->covered().intersected(viewRect), viewRect);
}

TEST_F(CoverSheetOnView, APressOnBothOppositeGrippersPicksNoSide)
{
    // In a narrow view the left and right grippers overlap.
    size = QSize(30, 300);
    paint();
    const QRect both = sheet->gripper(1).intersected(sheet->gripper(2));
    ASSERT_FALSE(both.isEmpty());
    EXPECT_TRUE(sheet->onMouseDown(both.center()));
    sheet->onMouseMove(both.center() + QPoint(0, 10));
    sheet->onMouseUp(both.center() + QPoint(0, 10));
    EXPECT_EQ(sheet->orientation(), 0);
}

TEST_F(CoverSheetOnView, ASideChangeKeepsTheCoveredFraction)
{
    const QPoint start(size.width() / 4, size.height() / 2);
    dragOnView(start, start + QPoint(0, size.height() / 2));
    const double fraction = double(sheet->extent()) / size.height();
    sheet->onOrientLeft();
    EXPECT_EQ(sheet->extent(), qRound(fraction * size.width()));
    EXPECT_EQ(stored("Orientation"), 1);

    sheet->setAllCovered();
    sheet->onOrientTop();
    EXPECT_EQ(sheet->extent(), -1) << "a whole cover stays whole";
}

TEST_F(CoverSheetOnView, PressesOffTheSheetReachThePage)
{
    const QPoint start(size.width() / 4, size.height() / 2);
    dragOnView(start, start + QPoint(0, 100));
    EXPECT_FALSE(sheet->onMouseDown(QPoint(start.x(), 50))) << "the uncovered part";
    window->showCoversheet();
    EXPECT_FALSE(window->isCoverSheetOn());
    EXPECT_FALSE(sheet->onMouseDown(start));
}

TEST_F(CoverSheetOnView, ButtonsOpenTheOptionsAndClose)
{
    EXPECT_TRUE(sheet->onMouseDown(sheet->buttonCentre(0)));
    ASSERT_EQ(questions.menusShown.size(), 1);
    EXPECT_EQ(questions.menusShown.first(), QStringLiteral("0%|10%|20%|30%||Top|Left|Right|Bottom"));
    EXPECT_TRUE(sheet->action(0)->isChecked());
    EXPECT_TRUE(sheet->action(4)->isChecked());

    EXPECT_TRUE(sheet->onMouseDown(sheet->buttonCentre(1)));
    EXPECT_FALSE(window->isCoverSheetOn());
}

TEST_F(CoverSheetOnView, ANewPageCoversTheWholeViewAgain)
{
    const QPoint start(size.width() / 4, size.height() / 2);
    dragOnView(start, start + QPoint(0, 100));
    sheet->onTransp3();
    window->addPageAfter();
    EXPECT_EQ(sheet->extent(), -1);
    EXPECT_EQ(sheet->transparency(), 2);
    EXPECT_EQ(stored("Transparency"), 2);
}

TEST_F(CoverSheetOnView, StoredValuesOutOfRangeReadAsZero)
{
    const struct
    {
        int orientation, transparency, wantOrientation, wantTransparency;
    } cases[] = {{7, -1, 0, 0}, {-2, 9, 0, 0}, {2, 3, 2, 3}};
    for (const auto &c : cases) {
        window->m_attributeManager->setValue(QStringLiteral("CoverSheet"), QStringLiteral("Orientation"),
                                             c.orientation);
        window->m_attributeManager->setValue(QStringLiteral("CoverSheet"), QStringLiteral("Transparency"),
                                             c.transparency);
        sheet->restoreSettings();
        EXPECT_EQ(sheet->orientation(), c.wantOrientation) << c.orientation;
        EXPECT_EQ(sheet->transparency(), c.wantTransparency) << c.transparency;
    }
}
