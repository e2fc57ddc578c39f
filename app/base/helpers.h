#pragma once
// Shared helper functions of vellumo, the named settings files and the build
// platform. The helpers run on the calling thread (the GUI thread for every
// caller); their three process-wide values are set once during start-up.
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

class QGraphicsItem;
class QGraphicsScene;
class QSettings;

// Opens the named settings files of the meeting client.
class Helpers
{
public:
    Helpers() = delete;

    // A new settings object that the caller owns and deletes: the per-user
    // INI file of organisation "Kelvra" with that application name when it
    // exists, else the first of the fallback files beside the program, else
    // the (still missing) per-user file.
    static QSettings *findSettings(QString name);
};

// The operating system the program was built for. The answers are fixed at
// build time; code that chains them asks Linux first, then Windows, then macOS.
class Runtime
{
public:
    Runtime() {}

    static constexpr bool isWindowsOS()
    {
#if defined(Q_OS_WIN)
        return true;
#else
        return false;
#endif
    }
    static constexpr bool isMacOS()
    {
#if defined(Q_OS_MACOS)
        return true;
#else
        return false;
#endif
    }
    static constexpr bool isLinuxOS()
    {
#if defined(Q_OS_LINUX)
        return true;
#else
        return false;
#endif
    }
    // True for Linux and macOS builds; nothing in the program asks it.
    static constexpr bool isUnixOS()
    {
#if defined(Q_OS_UNIX)
        return true;
#else
        return false;
#endif
    }
};

// Tool-mode predicates (modes are ShapeMode::Mode values).
bool isInkMode(int mode); // pen and highlighter
bool isLineMode(int mode); // line and the two arrows
bool isRectOrEllipseMode(int mode); // rectangles and ellipses, 4 to 9

// Process-wide names, set by the main window while it starts.
void setEdition(const QString &edition);
QString editionName();
void setApplicationTitle(const QString &title);
QString applicationTitle();

// Segment length below which ink smoothing draws a straight line: 4.0.
double smoothingThreshold();

// Full-screen mode is always run by the full-screen manager.
bool usesFullScreenManager();

// Handle sizes for items on a page: the page's scene width (or, without a
// page, the primary screen's width) divided by 40 and by 18, truncated.
// The default text font: the first available family of a fixed list, 18 pt.
QFont defaultTextFont();

void handleSizesForScene(QGraphicsScene *page, double &smallSize, double &largeSize);

// Takes item off its scene, keeping its visibility. A shown item is hidden
// first: while anything listens to a scene's changes (a page view's paint
// cache does), Qt repaints the whole scene for a shown item removed from it,
// and only where it was for a hidden one.
void takeFromScene(QGraphicsItem *item);
// Hides the shown items of scene that are about to leave it, with one pass
// of the scene over its items for all of them; takeFromScene then removes
// each without another.
void hideForRemoval(QGraphicsScene *scene, const QList<QGraphicsItem *> &items);

// Scales the point by scale and turns it by angle degrees (clockwise on the
// screen) about centre, in single precision.
void transformPointAbout(QPointF &point, QPointF centre, double scale, double angle);

// Blocks the calling thread for n seconds (through the Sleeper seam).
void sleepSeconds(int n);

// Address of the update descriptor.
QString updateCheckUrl();

// The variable's value in the process environment; empty when unset.
QString environmentValue(const QString &name);

// Whether meeting sharing is offered in this locale.
bool isSharingAvailable();

// Last folder used by the file choosers ("FileDir"), else Documents.
QString lastFileFolder();
void rememberFileFolder(const QString &path);

// First "UntitledN" (N = 1 ... 998) without an .OVL file in lastFileFolder().
void untitledFileName(QString &name);

// The per-user work folder "VellumoFiles" below home, created when missing;
// when that cannot be created, a private folder of this user inside the
// system's temporary folder.
void workFolder(QString &path);

// One of folder/base0.ext ... folder/base8.ext: the first missing one, else
// the least recently modified.
void rotatingLogFileName(const QString &folder, const QString &base, const QString &extension, QString &path);

// True when the file does not exist or the user agrees to replace it.
bool confirmOverwrite(const QString &path);

// Splits a chosen image-export path into folder (with a trailing "/"), base
// name (without three trailing digits) and extension, and asks before the
// first numbered file is replaced. False: do not export.
bool imageFileNameForPage(const QString &chosenPath, QString &folder, QString &base, QString &extension);

// Root folder of the clip-art gallery.
QString galleryRootFolder();

// Whether the edition shows a menu item: never "Alignment"; in the main
// edition every other item, in "Tarnwell" those its menu file names.
bool isMenuItemEnabled(const QString &name);

// Platform and version text, for example "Linux 0.8.0 (2502)".
QString platformVersionText();

// Command line that starts an on-screen keyboard; empty where none is started.
QString onScreenKeyboardCommand();

// Whether the Linux desktop composites windows.
bool hasCompositingWindowManager();
