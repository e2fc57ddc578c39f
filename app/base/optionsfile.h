#pragma once
#include <QString>

// The user's options file (group "Options" and the rest of the window's
// settings in ~/.config/Kelvra/Vellumo.ini, and the organisation-wide
// ~/.config/Kelvra.ini beside it) is opened by QSettings as it is: a FIFO
// there would hold the start until someone writes to it, a huge file would
// be read whole.
//
// Checked before anything reads them. When one of them is no regular file
// or is larger than kLargestOptionsFile, the user settings of this run are
// kept in a private temporary folder instead: the options start from their
// defaults and what is at the path is neither read nor replaced. Returns
// the reason then (also logged), else an empty string.
QString guardOptionsFile();

// Far more than any options file holds (a few kilobytes).
constexpr qint64 kLargestOptionsFile = qint64(1) << 20;
