#include "calibrationmap.h"

#include "shared/calibrationlayouts.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {
QSettings *freshSettings()
{
    auto *s = new QSettings(QSettings::NativeFormat, QSettings::SystemScope, "Kelvra", "maptest");
    s->clear();
    return s;
}
} // namespace

template <class Real> class CalibrationMapTest : public ::testing::Test
{
};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(CalibrationMapTest, RealTypes);

TYPED_TEST(CalibrationMapTest, NineTargetsMapOntoTheirScreenPositions)
{
    std::unique_ptr<QSettings> settings(freshSettings());
    CalibrationMap<TypeParam> map(settings.get());
    // A skewed, non-linear board: the splines must still hit every target.
    const int w = 1920, h = 1080;
    int sx[9], sy[9];
    double dx[9], dy[9];
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(calibrationTarget(0, i, w, h, sx[i], sy[i]));
        dx[i] = 300 + sx[i] * 3.1 + sy[i] * 0.2 + std::sin(i) * 40;
        dy[i] = 500 + sy[i] * 3.7 - sx[i] * 0.1 + std::cos(i) * 30;
        ASSERT_TRUE(map.addPoint(TypeParam(dx[i]), TypeParam(dy[i]), TypeParam(sx[i]), TypeParam(sy[i])));
    }
    const double tolerance = std::is_same<TypeParam, double>::value ? 1e-6 : 0.05;
    for (int i = 0; i < 9; ++i) {
        TypeParam x = 0, y = 0;
        ASSERT_TRUE(map.evaluate(TypeParam(dx[i]), TypeParam(dy[i]), x, y));
        EXPECT_NEAR(x, sx[i], tolerance);
        EXPECT_NEAR(y, sy[i], tolerance);
    }
    EXPECT_EQ(map.pointCount(), 9);
}

TEST(CalibrationMap, SpacingRuleAndStoredKeys)
{
    std::unique_ptr<QSettings> settings(freshSettings());
    CalibrationMap<double> map(settings.get());
    EXPECT_TRUE(map.addPoint(1000, 1000, 10, 10));
    // 49.9 in x and 10 in y: too close in both axes; still written as point2.
    EXPECT_FALSE(map.addPoint(1049.9, 1010, 20, 20));
    EXPECT_EQ(settings->value("point2").toString(), "1049.9, 1010, 20, 20");
    // Exactly 50 in one axis is far enough, and overwrites point2.
    EXPECT_TRUE(map.addPoint(1050, 1000, 30, 30));
    EXPECT_EQ(settings->value("point1").toString(), "1000, 1000, 10, 10");
    EXPECT_EQ(settings->value("point2").toString(), "1050, 1000, 30, 30");
    EXPECT_EQ(map.pointCount(), 2);
    double a, b, c, d;
    EXPECT_FALSE(map.pointAt(2, a, b, c, d));
    EXPECT_TRUE(map.pointAt(1, a, b, c, d));
    EXPECT_EQ(c, 30);
}

TEST(CalibrationMap, SpacingRuleHoldsForPairsBeyondTheIntegerRange)
{
    // Stored pairs are read from a settings file: a far-off value must be
    // judged as far, not wrapped into a small whole number.
    std::unique_ptr<QSettings> settings(freshSettings());
    CalibrationMap<double> map(settings.get());
    EXPECT_TRUE(map.addPoint(0, 0, 0, 0));
    EXPECT_TRUE(map.addPoint(1e300, 0, 10, 0));
    EXPECT_TRUE(map.addPoint(0, -1e19, 0, 10));
    EXPECT_FALSE(map.addPoint(1e300, 20, 10, 10)); // 20 from the second in both axes
    EXPECT_EQ(map.pointCount(), 3);
}

TEST(CalibrationMap, StoredTextUsesSixSignificantDigits)
{
    EXPECT_EQ(CalibrationMap<double>::storedForm(512, 1234.5, 1234567, 0.5), "512, 1234.5, 1.23457e+06, 0.5");
}

TEST(CalibrationMap, TooFewOrDegeneratePointsGiveNoPositionAndLeaveOutputs)
{
    std::unique_ptr<QSettings> settings(freshSettings());
    CalibrationMap<double> map(settings.get());
    double x = 7, y = 8;
    EXPECT_FALSE(map.evaluate(1, 1, x, y));
    map.addPoint(0, 0, 0, 0);
    map.addPoint(100, 0, 10, 0);
    EXPECT_FALSE(map.evaluate(1, 1, x, y));
    map.addPoint(200, 0, 20, 0); // all on one line: no spread in y
    EXPECT_FALSE(map.evaluate(1, 1, x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    map.addPoint(0, 100, 0, 10);
    EXPECT_TRUE(map.evaluate(100, 100, x, y));
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, 10, 1e-9);
    map.clear();
    EXPECT_EQ(map.pointCount(), 0);
    EXPECT_FALSE(map.ensureBuilt());
}
