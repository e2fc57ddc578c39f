#pragma once
#include <QImage>
#include <QString>

// Reads an image file chosen or dropped by the user. The size the file
// announces is checked before anything is decoded, so a damaged or hostile
// header cannot make us allocate gigabytes. False (with a diagnostic line)
// when the file is missing, not an image, too large or damaged.
bool readImageFile(const QString &path, QImage *image);

// The largest picture we decode, in pixels (a 16k by 8k panorama fits).
constexpr qint64 kMaxImagePixels = 16384LL * 8192LL;
