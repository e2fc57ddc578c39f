/*
 * Maps action codes to their names and back through one table. A code is the position of its name
 * plus one, so the two lookups undo each other for codes 1 to 56, and 0 and the empty string are
 * left to mean no match.
 */
#include "actionnames.h"

namespace {

// Position fixes the code: "NewFile" is 1 and "Redo" is 56. An entry put in the middle would
// renumber those after it, and a missing one would leave a null pointer at the end without a
// compile error.
const char *const kNames[ActionNames::actionCodeCount] = {
    "NewFile",        "OpenFile",     "Save",          "SaveAs",
    "Print",          "PrintSetup",   "Exit",          "SetPage",
    "NewPage",        "ClearPage",    "DuplicatePage", "DeletePage",
    "DeleteAllPages", "NextPage",     "PreviousPage",  "GotoPage",
    "FullScreen",     "DeleteObject", "Cut",           "Copy",
    "Paste",          "Duplicate",    "SelectAll",     "Group",
    "UnGroup",        "RotateRight",  "RotateLeft",    "FlipVertical",
    "FlipHorizontal", "AlignLeft",    "AlignRight",    "AlignTop",
    "AlignBottom",    "AlignCenter",  "AlignMiddle",   "ToFront",
    "SendBack",       "BringForward", "SendBackward",  "MoveItem",
    "RotateItem",     "ScaleItem",    "ZoomIn",        "ZoomOut",
    "FitToPage",      "AddText",      "AddImage",      "AddSnapshot",
    "AddFlash",       "Gallery",      "CoverSheet",    "SpotLight",
    "Background",     "zChanged",     "Undo",          "Redo",
};

} // namespace

namespace ActionNames {

QString name(int code)
{
    if (code < 1 || code > actionCodeCount)
        return QString(QLatin1String(""));
    return QString::fromLatin1(kNames[code - 1]);
}

int code(const QString &name)
{
    for (int i = 0; i < actionCodeCount; ++i) {
        if (name == QLatin1String(kNames[i]))
            return i + 1;
    }
    return 0;
}

} // namespace ActionNames
