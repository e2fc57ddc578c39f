/*
 * Gives the rest of the program its settings files, folders and file names, the removal of items
 * from a scene, some geometry and facts about the platform. State kept between calls is small: the
 * edition, its menu filter and the title in file-level variables, and a removal count stored on
 * the scene itself. setEdition must run before isMenuItemEnabled can respect an edition's menu
 * file. lastFileFolder and rememberFileFolder share the FileDir setting, from which
 * untitledFileName also takes its folder.
 */
#include "helpers.h"

#include "constants.h"
#include "vlmenuxml.h"

#include "shared/outsidefile.h"

#include <clock.h>
#include <modalquestions.h>
#include <processlauncher.h>
#include <screenfacts.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QTimer>
#include <QGuiApplication>
#include <QMatrix4x4>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <memory>
#include <cmath>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kOrganisation[] = "Kelvra";
const char kOrganisationDomain[] = "kelvra.com";
const char kApplication[] = "Vellumo";
const char kUpdateHost[] = "www.kelvra.com";
const char kVersion[] = "0.8.0";
const char kBuild[] = "2502";

QString g_edition;
QString g_applicationTitle;
// Null means no filter: isMenuItemEnabled then allows each entry except the one it refuses by
// name.
std::unique_ptr<VLMenuXML> g_menuFilter;
const double g_smoothingThreshold = 4.0;

// The application's own per-user settings file.
QSettings *defaultSettings()
{
    // The caller owns the object; the users below hold it in a scoped pointer, so a changed value
    // is written out when that goes.
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QLatin1String(kOrganisation),
                         QLatin1String(kApplication));
}

QString tr(const char *text)
{
    return QCoreApplication::translate("Helpers", text);
}

// A folder that only this user can enter: an existing real directory owned
// by us (tightened to 0700), or a new one made with 0700.
bool usablePrivateFolder(const QString &path)
{
    // lstat does not follow links, so a symbolic link at this name fails the directory test below
    // even if it leads to a folder of ours.
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        // Only a missing name leads to mkdir. If another process takes the name in between, mkdir
        // fails and the folder is refused. The second lstat fills st for the checks that follow,
        // which a new folder passes through as well.
        if (errno != ENOENT || ::mkdir(native.constData(), 0700) != 0)
            return false;
        if (::lstat(native.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The mask 07777 includes the set-id and sticky bits, so a mode of 01700 is also reset to
    // 0700.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// Private per-user fallback for the work folder inside the system's
// temporary folder, never the shared temporary folder itself.
QString privateTemporaryWorkFolder()
{
    // QDir::tempPath() answers with TMPDIR as given, even a missing folder
    // (or nothing): then the platform's own temporary folder serves, so the
    // fallback never lands in the root or in the current folder.
    QString temp = QDir::tempPath();
    const QFileInfo tempInfo(temp);
    if (temp.isEmpty() || !tempInfo.isAbsolute() || !tempInfo.isDir())
        temp = tempFolderPath;
    if (!QFileInfo(temp).isDir())
        return QString();
    const QString named = temp + QStringLiteral("/VellumoFiles-") + QString::number(::geteuid());
    if (usablePrivateFolder(named))
        return QFileInfo(named).absoluteFilePath();
    // Someone else holds that name: make a fresh one of our own.
    QByteArray pattern = QFile::encodeName(named + QStringLiteral("-XXXXXX"));
    // mkdtemp writes the chosen letters over the X's in pattern, which is why the buffer is not
    // const and is decoded only afterwards. It creates the folder with mode 0700.
    if (::mkdtemp(pattern.data()))
        return QFileInfo(QFile::decodeName(pattern)).absoluteFilePath();
    return QString();
}

QString homeFromEnvironment()
{
    const QStringList entries = QProcessEnvironment::systemEnvironment().toStringList();
    for (const QString &entry : entries) {
        if (entry.startsWith(QLatin1String("HOME=")))
            return entry.mid(5);
    }
    return QString();
}

} // namespace

// --- named settings files ---------------------------------------------------

QSettings *Helpers::findSettings(QString name)
{
    // These calls act on the whole process: a QSettings built later without explicit names or
    // format takes them up. The returned object is never null and belongs to the caller.
    QCoreApplication::setOrganizationName(QLatin1String(kOrganisation));
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganisationDomain));
    QSettings::setDefaultFormat(QSettings::IniFormat);

    // Fallbacks are looked for beside the program, never in the folder the
    // program was started from: a planted file there must not choose, for
    // example, the server that receives the stored sign-in.
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QStringList fallbacks = {
        programDir.absoluteFilePath(QStringLiteral("./") + name + QStringLiteral(".ini")),
        programDir.absoluteFilePath(QStringLiteral("../../../com.kelvra.") + name + QStringLiteral(".plist")),
        programDir.absoluteFilePath(QStringLiteral("./com.kelvra.") + name + QStringLiteral(".plist")),
    };

    // Constructing a QSettings creates no file, so the test below tells whether the user already
    // has one. That file wins over the fallbacks.
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                QLatin1String(kOrganisation), name);
    if (QFileInfo::exists(settings->fileName()))
        return settings.release();

    for (const QString &candidate : fallbacks) {
        if (QFileInfo(candidate).isFile())
            return new QSettings(QDir::cleanPath(candidate), QSettings::IniFormat);
    }
    // No file was found anywhere, so the user's own settings are returned empty; their file comes
    // into being once a value is written.
    return settings.release();
}

// --- tool modes -------------------------------------------------------------

bool isInkMode(int mode)
{
    return mode == 0 || mode == 1;
}

bool isLineMode(int mode)
{
    // The three mode tests do not overlap: 3, 10 and numbers outside 0 to 12 pass none of them.
    return mode == 2 || mode == 11 || mode == 12;
}

bool isRectOrEllipseMode(int mode)
{
    return mode >= 4 && mode <= 9;
}

// --- process-wide names -----------------------------------------------------

void setEdition(const QString &edition)
{
    g_edition = edition;
    // The second edition offers only the entries its menu file names.
    if (edition == QLatin1String("Tarnwell"))
        g_menuFilter = std::make_unique<VLMenuXML>(QCoreApplication::applicationDirPath()
                                                   + QStringLiteral("/tarnwellmenu.xml"));
    else
        g_menuFilter.reset();
}

QString editionName()
{
    return g_edition;
}

void setApplicationTitle(const QString &title)
{
    g_applicationTitle = title;
}

QString applicationTitle()
{
    return g_applicationTitle;
}

double smoothingThreshold()
{
    return g_smoothingThreshold;
}

bool usesFullScreenManager()
{
    return true;
}

// --- geometry ---------------------------------------------------------------

namespace {

// Hiding before a removal costs the scene a pass over its items. Past a few
// such removals in one turn of the event loop (an undo of a long eraser
// gesture), one repaint of the whole scene costs less than a pass per item.
constexpr int kHiddenRemovalsPerTurn = 8;
const char *const kHiddenRemovals = "hiddenRemovalsThisTurn";

bool mayHideForRemoval(QGraphicsScene *scene)
{
    // A property that is not set reads as 0, so the first call in a turn arms the timer that
    // clears the count. The scene is the timer's context, so the callback is dropped if the scene
    // is destroyed first.
    const int done = scene->property(kHiddenRemovals).toInt();
    if (done == 0)
        QTimer::singleShot(0, scene, [scene] { scene->setProperty(kHiddenRemovals, QVariant()); });
    scene->setProperty(kHiddenRemovals, done + 1);
    // done is the count before this call: calls one to eight see 0 to 7 and may hide, the ninth
    // sees 8 and may not. A call counts once however many items it brings.
    return done < kHiddenRemovalsPerTurn;
}

} // namespace

// The items stay hidden afterwards, so a caller that wants to use them again has to show them, as
// takeFromScene does. Once the allowance of the turn is spent, they are left visible.
void hideForRemoval(QGraphicsScene *scene, const QList<QGraphicsItem *> &items)
{
    if (!scene || !mayHideForRemoval(scene))
        return;
    bool hid = false;
    for (QGraphicsItem *item : items) {
        // Null entries, items of another scene and items already hidden are passed over; hid stays
        // false if nothing changed, which saves the pass below.
        if (item && item->scene() == scene && item->isVisible()) {
            item->hide();
            hid = true;
        }
    }
    // The scene repaints a hidden item's area on its next pass over its
    // items; that pass runs now, so a removal sees the items hidden.
    if (hid)
        QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
}

void takeFromScene(QGraphicsItem *item)
{
    QGraphicsScene *scene = item ? item->scene() : nullptr;
    if (!scene)
        return;
    // Visibility has to be read before hideForRemoval changes it.
    const bool shown = item->isVisible();
    hideForRemoval(scene, {item});
    // The scene gives up ownership here, so the item lives on and the caller is responsible for
    // it.
    scene->removeItem(item);
    // Only the hiding done for the removal is undone. An item that was hidden before stays so, and
    // one put back later, for instance by an undo, appears again.
    if (shown && !item->isVisible())
        item->show();
}

void handleSizesForScene(QGraphicsScene *page, double &smallSize, double &largeSize)
{
    double width;
    if (page) {
        width = page->sceneRect().width();
    } else {
        const QRect screen = ScreenFacts::instance().primaryGeometry();
        // QRect::right() is left + width - 1, hence the added 1.
        width = screen.right() - screen.left() + 1;
    }
    // Both sizes are cut to whole numbers: a page 940 wide gives 23 (from 23.5) and 52 (from
    // 52.2).
    smallSize = std::trunc(width / 40.0);
    largeSize = std::trunc(width / 18.0);
}

void transformPointAbout(QPointF &point, QPointF centre, double scale, double angle)
{
    const float px = float(point.x()), py = float(point.y());
    const float cx = float(centre.x()), cy = float(centre.y());
    // The offset from the centre is what gets turned and scaled; the centre is added back at the
    // end. Point (3, 2) about (1, 2) with scale 2 and angle 90 gives the offset (2, 0), mapped to
    // (0, 4), and so the result (1, 6).
    const QPointF d(float(px - cx), float(py - cy));

    QMatrix4x4 m;
    m.scale(float(scale));
    m.rotate(float(angle), 0.0f, 0.0f, 1.0f);
    const QPointF mapped = m.map(d);
    point = QPointF(cx + float(mapped.x()), cy + float(mapped.y()));
}

void sleepSeconds(int n)
{
    if (n > 0)
        Sleeper::instance().sleepMs(n * 1000);
}

// --- environment ------------------------------------------------------------

QString updateCheckUrl()
{
    return QStringLiteral("https://") + QLatin1String(kUpdateHost)
        + QStringLiteral("/cgi-bin/oem/marlet.xml");
}

QString environmentValue(const QString &name)
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

bool isSharingAvailable()
{
    if (!Runtime::isLinuxOS())
        return true;
    const QString lang = environmentValue(QStringLiteral("LANG"));
    // The match is exact, so "ru_RU" without the suffix counts as available, and so does an unset
    // LANG.
    return lang != QLatin1String("ca_ES.UTF-8") && lang != QLatin1String("ru_RU.UTF-8");
}

// --- files and folders ------------------------------------------------------

QString lastFileFolder()
{
    QScopedPointer<QSettings> settings(defaultSettings());
    // The stored folder is returned without a check that it still exists; only an empty value
    // leads to the documents folder.
    const QString folder = settings->value(QStringLiteral("FileDir"), QString()).toString();
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void rememberFileFolder(const QString &path)
{
    if (path.isEmpty())
        return;
    // Drops the last part of the path, so "/a/b/c.OVL" stores "/a/b". A relative path is resolved
    // against the current folder first.
    const QString folder = QFileInfo(path).absolutePath();
    if (folder.isEmpty())
        return;
    QScopedPointer<QSettings> settings(defaultSettings());
    settings->setValue(QStringLiteral("FileDir"), folder);
}

void untitledFileName(QString &name)
{
    const QString folder = lastFileFolder();
    const QString stem = tr("Untitled");
    // The name comes back without folder or extension, though only the .OVL file in the last used
    // folder is tested. If all 998 names are taken, the last one tried remains in name.
    for (int n = 1; n <= 998; ++n) {
        name = stem + QString::number(n);
        if (!QFileInfo::exists(folder + QDir::separator() + name + QStringLiteral(".OVL")))
            return;
    }
}

void workFolder(QString &path)
{
    const QString home = QDir(QDir::homePath()).absolutePath();
    const QString wanted = home + QDir::separator() + QStringLiteral("VellumoFiles");
    // Everything drawn and typed lands here: the folder is the user's alone,
    // also when an earlier version created it open to others. A link the
    // user made there is followed.
    const QByteArray native = QFile::encodeName(wanted);
    struct stat st;
    // stat follows a link, unlike the check in usablePrivateFolder. A link to a missing target
    // also reports ENOENT; mkdir then fails on the existing name, the next stat fails too, and the
    // fallback is used.
    if (::stat(native.constData(), &st) != 0 && errno == ENOENT) {
        QDir().mkpath(home);
        ::mkdir(native.constData(), 0700);
    }
    // This second stat decides, so the results of mkpath and mkdir need no check of their own. The
    // folder must be ours and have mode 0700, or accept it now.
    if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && ((st.st_mode & 07777) == 0700 || ::chmod(native.constData(), 0700) == 0)) {
        path = QFileInfo(wanted).absoluteFilePath();
        return;
    }
    // The path is empty when the fallback found no folder either, so callers must be ready for
    // that.
    path = privateTemporaryWorkFolder();
}

void rotatingLogFileName(const QString &folder, const QString &base, const QString &extension, QString &path)
{
    auto candidate = [&](int i) {
        return folder + QLatin1Char('/') + base + QString::number(i) + QLatin1Char('.') + extension;
    };
    // The nine names 0 to 8 are used up in order before one is reused. The file itself is neither
    // created nor emptied here.
    for (int i = 0; i <= 8; ++i) {
        if (!QFileInfo::exists(candidate(i))) {
            path = candidate(i);
            return;
        }
    }
    // Starting from the present with slot 8 preset means that slot 8 is chosen if no file is older
    // than now. The strict comparison below keeps the lower number on a tie: times 500, 300, 300
    // pick slot 1.
    qint64 oldest = Clock::instance().currentMSecsSinceEpoch() / 1000;
    path = candidate(8);
    for (int i = 0; i <= 8; ++i) {
        const qint64 modified = QFileInfo(candidate(i)).lastModified().toSecsSinceEpoch();
        if (modified < oldest) {
            oldest = modified;
            path = candidate(i);
        }
    }
}

bool confirmOverwrite(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    // Override cursors form a stack, so this must be paired with the restore below; it shows an
    // arrow over the question even if a busy cursor was set.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    const QMessageBox::StandardButton answer =
        ModalQuestions::instance().message(QMessageBox::Warning, nullptr, tr("Confirm Save As"),
                                           path + tr(" already exists.\nDo you want to replace it?"),
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    QGuiApplication::restoreOverrideCursor();
    return answer == QMessageBox::Yes;
}

bool imageFileNameForPage(const QString &chosenPath, QString &folder, QString &base, QString &extension)
{
    const QFileInfo info(chosenPath);
    folder = info.absolutePath() + QLatin1Char('/');
    base = info.baseName();
    extension = info.suffix();
    static const QRegularExpression threeDigits(QStringLiteral("[0-9]{3}$"));
    // A name ending in three digits counts as already numbered: "plan012.png" gives the base
    // "plan" and returns true with no question. For "plan.png" the user is asked about
    // "plan001.png" if that exists. Folder, base and extension are filled in even when the answer
    // is no.
    const QRegularExpressionMatch match = threeDigits.match(base);
    if (match.hasMatch()) {
        base.chop(3);
        return true;
    }
    return confirmOverwrite(folder + base + QStringLiteral("001.") + extension);
}

// --- platform ---------------------------------------------------------------

QString galleryRootFolder()
{
    if (Runtime::isLinuxOS())
        return QStringLiteral("/opt/plexar/OrvixGallery");
    if (Runtime::isWindowsOS()) {
        QSettings registry(
            QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvra\\OrvixBrevanta\\GalleriesDirectory"),
            QSettings::NativeFormat);
        const QString folder = registry.value(QStringLiteral("p1")).toString();
        if (!folder.isEmpty())
            return folder;
        return QStringLiteral("C:/Program Files/Kelvra/Orvix Plexar/Sample Gallery.");
    }
    if (Runtime::isMacOS()) {
        QDir dir(QCoreApplication::applicationDirPath());
        dir.cdUp();
        return dir.path() + QStringLiteral("/Resources/OrvixGallery");
    }
    return QString();
}

bool isMenuItemEnabled(const QString &name)
{
    // Refused in every edition, before any menu file is asked.
    if (name == QLatin1String("Alignment"))
        return false;
    return !g_menuFilter || g_menuFilter->isMenuEnabled(name);
}

QString platformVersionText()
{
    // The preset also serves a platform that none of the tests recognises. The result has the form
    // "Linux 0.8.0 (2502)".
    QString platform = QStringLiteral("Linux ");
    if (Runtime::isLinuxOS())
        platform = QStringLiteral("Linux ");
    else if (Runtime::isWindowsOS())
        platform = QStringLiteral("Microsoft Windows ");
    else if (Runtime::isMacOS())
        platform = QStringLiteral("Mac ");
    return platform + QLatin1String(kVersion) + QStringLiteral(" (") + QLatin1String(kBuild)
        + QLatin1Char(')');
}

QString onScreenKeyboardCommand()
{
    if (!Runtime::isWindowsOS())
        return QString();
    // Windows sets this variable only for a 32-bit process on a 64-bit system. In that case the
    // keyboard beside the program is started, its path quoted because the folder may contain
    // spaces.
    if (environmentValue(QStringLiteral("PROCESSOR_ARCHITEW6432")) == QLatin1String("AMD64"))
        return QStringLiteral("cmd /c \"") + QCoreApplication::applicationDirPath()
            + QStringLiteral("/FreeVK.exe\"");
    return QStringLiteral("cmd /c osk.exe");
}

bool hasCompositingWindowManager()
{
    if (!Runtime::isLinuxOS())
        return false;
    // The probes run in order and the first that applies decides. Each started program may hold
    // the caller for up to ten seconds, and an exit code of 0 from fgrep or grep means the text
    // was found.
    ProcessLauncher &launcher = ProcessLauncher::instance();
    const int timeoutMs = 10000;
    const QString home = homeFromEnvironment();
    const QString issue = QStringLiteral("/etc/issue");

    if (QFileInfo::exists(issue)
        && launcher.run(QStringLiteral("fgrep"),
                        {QStringLiteral("-q"), QStringLiteral("Ubuntu 10.04"), issue}, timeoutMs)
            == 0) {
        // The window manager setting of that desktop, read without a shell.
        QByteArray output;
        launcher.run(QStringLiteral("gconftool"),
                     {QStringLiteral("--get"),
                      QStringLiteral("/desktop/gnome/session/required_components/windowmanager")},
                     timeoutMs, &output);
        return output.contains("compiz") || output.contains("gnome-wm");
    }

    if (QFileInfo::exists(home + QStringLiteral("/.config/compiz/enable-compiz")))
        return true;
    const QString kwinrc = home + QStringLiteral("/.kde/share/config/kwinrc");
    // Once this file exists it settles the answer, and the process list is not consulted. Only a
    // line that is exactly "Enabled=true" counts, in whatever section it stands.
    if (QFileInfo::exists(kwinrc)) {
        QFile file(kwinrc);
        // Only a regular file: a FIFO there would hold the start.
        if (!openOutsideFile(file, nullptr, QIODevice::ReadOnly | QIODevice::Text))
            return false;
        QTextStream in(&file);
        while (!in.atEnd()) {
            if (in.readLine() == QLatin1String("Enabled=true"))
                return true;
        }
        return false;
    }
    QByteArray processes;
    launcher.run(QStringLiteral("ps"), {}, timeoutMs, &processes);
    return processes.contains("xfce4-session")
        && launcher.run(QStringLiteral("grep"), {QStringLiteral("-q"), QStringLiteral("IntelCE"), issue},
                        timeoutMs)
        == 0;
}

QFont defaultTextFont()
{
    // Worked out on the first call and kept, so the font database is searched once; the
    // application object must exist by then. The first installed candidate wins, in the order
    // listed.
    static const QFont font = [] {
        const QStringList candidates = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                        QStringLiteral("DejaVu Sans"), QStringLiteral("Helvetica")};
        const QStringList families = QFontDatabase().families();
        for (const QString &family : candidates) {
            if (families.contains(family, Qt::CaseInsensitive))
                return QFont(family, 18);
        }
        // None of the candidates is installed, so the application's default font is used, brought
        // to the same 18 points.
        QFont fallback;
        fallback.setPointSize(18);
        return fallback;
    }();
    return font;
}
