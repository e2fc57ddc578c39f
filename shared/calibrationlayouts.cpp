#include "calibrationlayouts.h"

#include <cmath>

namespace {

struct Target
{
    float fx;
    float fy;
};

struct Layout
{
    int count;
    Target targets[12];
};

// The fractions are single precision on purpose: the targets are computed
// from the stored float values (0.35f lies just below 0.35).
const Layout calibrationLayouts[4] = {
    {9,
     {{0.1f, 0.15f},
      {0.1f, 0.5f},
      {0.1f, 0.85f},
      {0.5f, 0.15f},
      {0.5f, 0.5f},
      {0.5f, 0.85f},
      {0.9f, 0.15f},
      {0.9f, 0.5f},
      {0.9f, 0.85f}}},
    {4, {{0.15f, 0.1f}, {0.15f, 0.9f}, {0.85f, 0.1f}, {0.85f, 0.9f}}},
    {12,
     {{0.05f, 0.05f},
      {0.25f, 0.05f},
      {0.5f, 0.05f},
      {0.75f, 0.05f},
      {0.95f, 0.05f},
      {0.1f, 0.42f},
      {0.35f, 0.42f},
      {0.65f, 0.42f},
      {0.9f, 0.42f},
      {0.15f, 0.9f},
      {0.5f, 0.9f},
      {0.85f, 0.9f}}},
    {12,
     {{0.05f, 0.05f},
      {0.05f, 0.25f},
      {0.05f, 0.5f},
      {0.05f, 0.75f},
      {0.05f, 0.95f},
      {0.42f, 0.1f},
      {0.42f, 0.35f},
      {0.42f, 0.65f},
      {0.42f, 0.9f},
      {0.9f, 0.15f},
      {0.9f, 0.5f},
      {0.9f, 0.85f}}},
};

// Half away from zero. The product is formed in long double so that the int
// and the float fraction multiply without an intermediate rounding.
int roundProduct(int size, float fraction)
{
    const long double v = static_cast<long double>(size) * static_cast<long double>(fraction);
    if (v > 0)
        return static_cast<int>(std::floor(v + 0.5L));
    return -static_cast<int>(std::floor(0.5L - v));
}

} // namespace

int calibrationLayoutCount(int layout)
{
    if (layout == -1)
        layout = 0;
    if (layout < 0 || layout > 3)
        return 0;
    return calibrationLayouts[layout].count;
}

bool calibrationTarget(int layout, int index, int width, int height, int &x, int &y)
{
    if (layout == -1)
        layout = 0;
    if (index < 0 || layout < 0 || layout > 3 || index >= calibrationLayouts[layout].count)
        return false;
    const Target &t = calibrationLayouts[layout].targets[index];
    x = roundProduct(width, t.fx);
    y = roundProduct(height, t.fy);
    return true;
}
