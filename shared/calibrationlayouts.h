#pragma once
// The calibration target layouts, shared by the calibration program (where it
// draws the targets) and the driver (where it pairs raw positions with them).
// Layout 0, a 3 by 3 grid taken column by column, is the one in use.

// Number of targets of a layout; -1 means layout 0; 0 for an unknown layout.
int calibrationLayoutCount(int layout);

// Pixel position of a layout's target on a width by height screen. False, with
// x and y untouched, for an unknown layout or target.
bool calibrationTarget(int layout, int index, int width, int height, int &x, int &y);
