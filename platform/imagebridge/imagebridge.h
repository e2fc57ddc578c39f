#pragma once
#include <QString>

// Turns a Windows metafile (WMF, placeable or plain, or EMF) into a PNG file.
// The work is done by a converter program of ours, started with an argument
// list and a time limit, so that a damaged metafile cannot take the caller
// down. True when the target file was written.
bool convertMetafile(const QString &source, const QString &target);

// The converter program's time limit in milliseconds (tests shorten it).
void setMetafileConversionTimeout(int msecs);
