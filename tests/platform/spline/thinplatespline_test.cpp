/*
 * Builds thin-plate splines from small point sets and checks that they pass through the given
 * values, follow a plane between the points, and report input that fixes no single surface as not
 * built.
 */
#include <thinplatespline.h>

#include <gtest/gtest.h>

#include <cmath>

TEST(ThinPlateSpline, InterpolatesItsPointsAndReproducesAffineFunctions)
{
    // Irregular points; values are an affine function, which a thin-plate
    // spline reproduces exactly everywhere.
    const double x[] = {100, 2000, 4000, 150, 2100, 3900, 50, 1900, 4100, 2500};
    const double y[] = {200, 250, 180, 1500, 1600, 1450, 3000, 3100, 2900, 700};
    double f[10];
    for (int i = 0; i < 10; ++i)
        f[i] = 3 + 0.25 * x[i] - 0.5 * y[i];
    ThinPlateSpline2 s(10, x, y, f, 0.0);
    ASSERT_TRUE(s.isBuilt());
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(s(x[i], y[i]), f[i], 1e-6);
    // None of the ten points, so this tests the surface between them: 3 + 308.5 - 493.5 = -182.
    EXPECT_NEAR(s(1234, 987), 3 + 0.25 * 1234 - 0.5 * 987, 1e-6);
}

TEST(ThinPlateSpline, InterpolatesCurvedValuesAtThePoints)
{
    // A 3 by 3 grid whose values lie on no plane, so the affine part alone cannot match them.
    const double x[] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    const double y[] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    double f[9];
    for (int i = 0; i < 9; ++i)
        f[i] = std::sin(x[i]) * std::cos(y[i]) * 100;
    ThinPlateSpline2 s(9, x, y, f, 0.0);
    ASSERT_TRUE(s.isBuilt());
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(s(x[i], y[i]), f[i], 1e-9);
}

TEST(ThinPlateSpline, KernelIsZeroAtZeroAndTSquaredLogTSquaredElsewhere)
{
    // The formula has no usable value at 0, where the logarithm is infinite, so this case needs
    // its own answer.
    EXPECT_EQ(ThinPlateSpline2::kernel(0), 0);
    EXPECT_EQ(ThinPlateSpline2::kernel(1), 0);
    EXPECT_NEAR(ThinPlateSpline2::kernel(0.5), 0.25 * std::log(0.25), 1e-15);
}

TEST(ThinPlateSpline, DegenerateInputIsNotBuilt)
{
    const double f[] = {1, 2, 3, 4};
    const double two[] = {0, 1};
    // Two points cannot fix the three coefficients of a plane.
    EXPECT_FALSE(ThinPlateSpline2(2, two, two, f, 0).isBuilt());
    const double sameX[] = {5, 5, 5, 5};
    const double ys[] = {0, 1, 2, 3};
    // With one shared x the slope along x is undetermined; the next line swaps the axes.
    EXPECT_FALSE(ThinPlateSpline2(4, sameX, ys, f, 0).isBuilt());
    EXPECT_FALSE(ThinPlateSpline2(4, ys, sameX, f, 0).isBuilt());
    // Collinear points: the affine part cannot be solved.
    const double lineX[] = {0, 1, 2, 3};
    const double lineY[] = {0, 1, 2, 3};
    ThinPlateSpline2 collinear(4, lineX, lineY, f, 0);
    EXPECT_FALSE(collinear.isBuilt());
    // A spline that was not built can still be evaluated and gives 0.
    EXPECT_EQ(collinear(1, 1), 0);
}
