/*
 * Checks mulDiv on the scaling between pixels and the 0 to 65535 range: rounding, a zero divisor,
 * results too large for an int, and the way back to the same pixel.
 */
#include <mouseinjector.h>

#include <gtest/gtest.h>

TEST(MulDiv, RoundsToNearestAwayFromZeroAndGivesMinusOneForZeroDivisor)
{
    struct Case
    {
        int a, b, c, result;
    } cases[] = {
        {512, 65535, 1024, 32768}, // 32767.5
        {0, 65535, 1024, 0},
        {1023, 65535, 1024, 65471},
        {-1, 65535, 2, -32768}, // -32767.5
        {5, 3, 0, -1},
        // A result outside the int range gives -1, as the kit's scaling did.
        {2147483647, 65535, 1024, -1},
        {-2147483647, 65535, 1024, -1},
        {2147483647, 2, 2, 2147483647},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(MulDiv, ScalingAndItsInverseGiveBackEveryPixel)
{
    // At width 640, pixel 1 becomes 102 (from 102.4), and 102 * 640 / 65535 = 0.996 rounds back to
    // 1.
    for (int width : {640, 1024, 1280, 1920, 3840}) {
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(mulDiv(mulDiv(x, 65535, width), width, 65535), x) << width;
    }
}
