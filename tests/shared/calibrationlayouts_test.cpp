/*
 * Checks where calibration targets land for a given layout, target index and screen size.
 * calibrationLayoutCount bounds the indexes, and calibrationTarget scales stored fractions of the
 * width and height to whole pixels, handing them back through two references. Its return value
 * tells whether the layout and index exist, so callers must look at it before using the position.
 */
#include "shared/calibrationlayouts.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QVector>

namespace {
QVector<QPoint> layoutZero(int w, int h)
{
    QVector<QPoint> out;
    for (int i = 0; i < calibrationLayoutCount(0); ++i) {
        int x = 0, y = 0;
        EXPECT_TRUE(calibrationTarget(0, i, w, h, x, y));
        out.append(QPoint(x, y));
    }
    return out;
}
} // namespace

TEST(CalibrationLayouts, Counts)
{
    // Layout -1 counts like layout 0, and its first target is the same too; 4 and -2 are layouts
    // without targets.
    EXPECT_EQ(calibrationLayoutCount(-1), 9);
    EXPECT_EQ(calibrationLayoutCount(0), 9);
    EXPECT_EQ(calibrationLayoutCount(1), 4);
    EXPECT_EQ(calibrationLayoutCount(3), 12);
    EXPECT_EQ(calibrationLayoutCount(4), 0);
    EXPECT_EQ(calibrationLayoutCount(-2), 0);
}

// Targets run down a column before moving right, so index 1 changes y and index 3 changes x. At
// 1024 by 768 the first target is 10% and 15% in: 102.4 and 115.2, rounded to 102 and 115.
TEST(CalibrationLayouts, WorkedExamplesOfLayoutZero)
{
    EXPECT_EQ(layoutZero(1024, 768),
              (QVector<QPoint>{{102, 115},
                               {102, 384},
                               {102, 653},
                               {512, 115},
                               {512, 384},
                               {512, 653},
                               {922, 115},
                               {922, 384},
                               {922, 653}}));
    EXPECT_EQ(layoutZero(1920, 1080),
              (QVector<QPoint>{{192, 162},
                               {192, 540},
                               {192, 918},
                               {960, 162},
                               {960, 540},
                               {960, 918},
                               {1728, 162},
                               {1728, 540},
                               {1728, 918}}));
}

TEST(CalibrationLayouts, RoundingUsesTheStoredFloatFractionAndHalfAwayFromZero)
{
    struct Case
    {
        int layout, index, width, height, x, y;
    } cases[] = {
        {2, 6, 1010, 100, 353, 42}, // 0.35f lies below 0.35: 353.49999...
        {0, 3, 1025, 0, 513, 0}, // 512.5 rounds up
        {0, 3, -5, 0, -3, 0}, // -2.5 rounds away from zero
        {0, 0, 0, 0, 0, 0},         {-1, 0, 1024, 768, 102, 115}, {3, 11, 100, 1000, 90, 850},
    };
    for (const Case &c : cases) {
        // No case expects 77, so an output that was never written fails the check.
        int x = 77, y = 77;
        ASSERT_TRUE(calibrationTarget(c.layout, c.index, c.width, c.height, x, y));
        EXPECT_EQ(x, c.x) << c.layout << "/" << c.index;
        EXPECT_EQ(y, c.y) << c.layout << "/" << c.index;
    }
}

TEST(CalibrationLayouts, OutOfRangeLeavesOutputsUntouched)
{
    // {0, 9} and {1, 4} are one past the last index of their layouts.
    const int bad[][2] = {{0, 9}, {0, -1}, {4, 0}, {-2, 0}, {1, 4}};
    for (const auto &b : bad) {
        int x = 77, y = 88;
        EXPECT_FALSE(calibrationTarget(b[0], b[1], 1024, 768, x, y));
        EXPECT_EQ(x, 77);
        EXPECT_EQ(y, 88);
    }
}
