/*
 * Exercises free helper functions against controlled surroundings. Screen, sleep, clock, question
 * boxes and started programs are replaced by fakes through seams::ScopedInstall, which hold for
 * one scope, while files, folders and environment variables are real ones, mostly below the test
 * environment's root. A test sets up the surroundings first, calls the helper, then checks the
 * answer and, where it matters, what the fake recorded. Fakes are declared before their guard so
 * that they outlive it.
 */
#include "base/constants.h"
#include "base/helpers.h"

#include "items/shapebaseitem.h"
#include "items/shapepenitem.h"
#include "scene/pagescene.h"

#include "fakeseams.h"
#include "hostileinput.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QTransform>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates missing parent folders and replaces whatever the file held, so calling it again on one
// path rewrites the file. A failed ASSERT leaves only this function; the calling test goes on.
void touch(const QString &path, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// Has to follow the last write to the file, because writing sets the modification time again.
void setModified(const QString &path, qint64 secs)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
}

QSettings appSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                     QStringLiteral("Vellumo"));
}

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // The old state is read in the initialisers, before the body overwrites it. Only the pointer
    // to the name is kept, so the name has to outlive the object, as a string literal does.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // qgetenv() gives an empty array both for an unset and for an empty variable; the flag
        // keeps the two apart on the way back.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(HelperToolModes, PredicatesCoverEveryModeNumber)
{
    struct Row
    {
        int mode;
        bool ink, line, rectOrEllipse;
    };
    // No mode is in more than one class: 0 and 1 are ink, 2, 11 and 12 are lines, 4 to 9 are
    // rectangles or ellipses, and the rest of the rows, including the negative number, belong to
    // none.
    const Row rows[] = {
        {-1, false, false, false}, {0, true, false, false},   {1, true, false, false},
        {2, false, true, false},   {3, false, false, false},  {4, false, false, true},
        {5, false, false, true},   {6, false, false, true},   {7, false, false, true},
        {8, false, false, true},   {9, false, false, true},   {10, false, false, false},
        {11, false, true, false},  {12, false, true, false},  {13, false, false, false},
        {14, false, false, false}, {15, false, false, false}, {17, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(isInkMode(r.mode), r.ink);
        EXPECT_EQ(isLineMode(r.mode), r.line);
        EXPECT_EQ(isRectOrEllipseMode(r.mode), r.rectOrEllipse);
    }
}

TEST(HelperSharedValues, NamesThresholdAndEditionRules)
{
    setEdition(QStringLiteral("Vellumo"));
    setApplicationTitle(QStringLiteral("Orvix Vellumo"));
    EXPECT_EQ(editionName(), QStringLiteral("Vellumo"));
    EXPECT_EQ(applicationTitle(), QStringLiteral("Orvix Vellumo"));
    EXPECT_DOUBLE_EQ(smoothingThreshold(), 4.0);
    EXPECT_TRUE(usesFullScreenManager());
    // Matching is exact and case-sensitive, so the same word in lower case stays enabled.
    EXPECT_FALSE(isMenuItemEnabled(QStringLiteral("Alignment")));
    EXPECT_TRUE(isMenuItemEnabled(QStringLiteral("Background")));
    EXPECT_TRUE(isMenuItemEnabled(QStringLiteral("alignment")));
    EXPECT_TRUE(updateCheckUrl().endsWith(QStringLiteral("/cgi-bin/oem/marlet.xml")));
}

TEST(HelperPlatform, LinuxBuildAnswers)
{
    EXPECT_TRUE(Runtime::isLinuxOS());
    EXPECT_FALSE(Runtime::isWindowsOS());
    EXPECT_FALSE(Runtime::isMacOS());
    EXPECT_TRUE(Runtime::isUnixOS());
    EXPECT_EQ(platformVersionText(), QStringLiteral("Linux 0.8.0 (2502)"));
    EXPECT_EQ(galleryRootFolder(), QStringLiteral("/opt/plexar/OrvixGallery"));
    EXPECT_TRUE(onScreenKeyboardCommand().isEmpty());
}

TEST(HelperPlatform, SharingIsOffOnlyForTwoExactLocales)
{
    // Another spelling of the encoding, utf8 instead of UTF-8, is already a different locale here,
    // and an empty LANG leaves sharing on.
    const struct
    {
        const char *lang;
        bool available;
    } rows[] = {{"ca_ES.UTF-8", false},
                {"ru_RU.UTF-8", false},
                {"ru_RU.utf8", true},
                {"en_US.UTF-8", true},
                {"", true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.lang);
        ScopedEnv lang("LANG", r.lang);
        EXPECT_EQ(isSharingAvailable(), r.available);
    }
    ScopedEnv probe("VELLUMO_TEST_PROBE", "value one");
    EXPECT_EQ(environmentValue(QStringLiteral("VELLUMO_TEST_PROBE")), QStringLiteral("value one"));
    EXPECT_TRUE(environmentValue(QStringLiteral("VELLUMO_TEST_UNSET_VARIABLE")).isEmpty());
}

TEST(HelperGeometry, HandleSizesFollowPageOrScreenWidth)
{
    double small = -1, large = -1;
    PageScene page(nullptr, 1, ShapeMode::Pointer, nullptr);
    page.setSceneRect(0, 0, 1280, 960);
    handleSizesForScene(&page, small, large);
    // The sizes fit one fortieth and one eighteenth of the width, cut to whole numbers: 1280 / 40
    // = 32 and 1280 / 18 = 71.1, and for the screen below 1024 / 40 = 25.6 gives 25 and 1024 / 18
    // = 56.9 gives 56.
    EXPECT_EQ(small, 32.0);
    EXPECT_EQ(large, 71.0);

    FakeScreenFacts screen;
    // Taking the right edge instead of the width would give 1224 / 40, about 30, and fail.
    screen.geometry = QRect(200, 0, 1024, 768); // a screen not at the origin
    seams::ScopedInstall<ScreenFacts> guard(&screen);
    handleSizesForScene(nullptr, small, large);
    EXPECT_EQ(small, 25.0);
    EXPECT_EQ(large, 56.0);
}

TEST(HelperGeometry, TransformPointAboutScalesAndTurnsClockwise)
{
    // Scaling by 2 takes (10, 0) to (20, 0); a quarter turn clockwise, with y pointing down, then
    // lands on (0, 20).
    QPointF p(10, 0);
    transformPointAbout(p, QPointF(0, 0), 2.0, 90.0);
    EXPECT_NEAR(p.x(), 0.0, 1e-5);
    EXPECT_NEAR(p.y(), 20.0, 1e-5);

    // Agrees with the rotation a graphics item applies (clockwise with y down),
    // about a centre off the origin.
    const QPointF centre(100.5, -40.25);
    // Includes a negative angle and one above a full turn; 400 degrees has to act like 40.
    for (double angle : {0.0, 30.0, 45.0, 90.0, 135.0, 180.0, 270.0, -60.0, 400.0}) {
        for (double scale : {1.0, 0.5, 3.0}) {
            SCOPED_TRACE(angle);
            QPointF q(130.0, 12.0);
            transformPointAbout(q, centre, scale, angle);
            // QTransform applies the last call first: the point is moved so the centre is the
            // origin, scaled, turned and moved back.
            QTransform t;
            t.translate(centre.x(), centre.y())
                .rotate(angle)
                .scale(scale, scale)
                .translate(-centre.x(), -centre.y());
            const QPointF expected = t.map(QPointF(130.0, 12.0));
            EXPECT_NEAR(q.x(), expected.x(), 1e-3);
            EXPECT_NEAR(q.y(), expected.y(), 1e-3);
        }
    }

    // Single precision: a coordinate beyond float's exact range is rounded.
    QPointF big(16777217.0, 0.0);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. It becomes 16777216 even
    // though scale 1 and angle 0 ask for no change.
    transformPointAbout(big, QPointF(0, 0), 1.0, 0.0);
    EXPECT_EQ(big.x(), 16777216.0);
}

namespace {

// A page item of a chosen kind and graphics type: images and text boxes get
// their own rule in a group.
class KindItem : public QGraphicsRectItem, public ShapeBaseItem
{
public:
    // Mode and type are set separately. The tests give an Image item and a Rectangle item the same
    // type, and only the Image gets the shifted placement, so the mode matters and not the type
    // alone.
    KindItem(ShapeMode::Mode mode, int type)
        : QGraphicsRectItem(0, 0, 40, 20), ShapeBaseItem(mode), m_type(type)
    {
    }
    int type() const override { return m_type; }

private:
    int m_type;
};

void expectNoGroupTransform(QGraphicsItem *item)
{
    // The nines make sure a refusal also writes the outputs: zero offset, zero origin, scale 1 and
    // no rotation, which a caller can apply without effect.
    QPointF position(9, 9), origin(9, 9);
    double scale = 9, rotation = 9;
    EXPECT_FALSE(itemGroupTransform(item, position, origin, scale, rotation));
    EXPECT_EQ(position, QPointF(0, 0));
    EXPECT_EQ(origin, QPointF(0, 0));
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(rotation, 0.0);
}

void placeGroup(QGraphicsItemGroup &group)
{
    // Position, origin, scale and rotation all differ from their neutral values, so a factor left
    // out of the calculation shows.
    group.setPos(30, 40);
    group.setTransformOriginPoint(15, -5);
    group.setScale(2.0);
    group.setRotation(30.0);
}

} // namespace

TEST(HelperGeometry, GroupTransformOnlyForGroupedPageItems)
{
    expectNoGroupTransform(nullptr);
    QGraphicsRectItem plain(0, 0, 10, 10);
    expectNoGroupTransform(&plain);

    ShapePenItem stroke(ShapeMode::Pen, nullptr, nullptr);
    expectNoGroupTransform(&stroke);

    // A group pointer without the in-group mark does not count.
    QGraphicsItemGroup group;
    stroke.m_group = &group;
    expectNoGroupTransform(&stroke);
    stroke.m_group = nullptr;
    stroke.m_inGroup = true;
    expectNoGroupTransform(&stroke);
    // The group was declared after the stroke and is destroyed first, so the stroke must no longer
    // refer to it by the end of the test.
    stroke.m_inGroup = false;
}

TEST(HelperGeometry, GroupTransformOfAStrokeIsTheGroups)
{
    QGraphicsItemGroup group;
    placeGroup(group);
    ShapePenItem stroke(ShapeMode::Pen, nullptr, nullptr);
    // Sets the group pointer and the in-group mark together, the pair the helper asks for.
    stroke.setShapeGroup(&group);

    QPointF position, origin;
    double scale = 0, rotation = 0;
    ASSERT_TRUE(itemGroupTransform(&stroke, position, origin, scale, rotation));
    EXPECT_EQ(position, QPointF(30, 40));
    EXPECT_EQ(origin, QPointF(15, -5));
    EXPECT_EQ(scale, 2.0);
    EXPECT_EQ(rotation, 30.0);
    stroke.setShapeGroup(nullptr);
}

TEST(HelperGeometry, GroupTransformOfImagesAndTextBoxesLandsWhereTheGroupShowsThem)
{
    const struct
    {
        ShapeMode::Mode mode;
        int type;
    } kinds[] = {{ShapeMode::Image, QGraphicsItem::UserType + 2}, {ShapeMode::Text, ItemType::TextBox}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.mode);
        QGraphicsItemGroup group;
        placeGroup(group);
        KindItem item(kind.mode, kind.type);
        item.setPos(12, 7);
        item.setShapeGroup(&group);

        QPointF position, origin;
        double scale = 0, rotation = 0;
        ASSERT_TRUE(itemGroupTransform(&item, position, origin, scale, rotation));
        EXPECT_EQ(scale, 2.0);
        EXPECT_EQ(rotation, 30.0);
        // The shifted placement is where the group puts the item's corner.
        const QPointF shown = item.scenePos();
        EXPECT_NEAR(position.x() + item.pos().x(), shown.x(), 1e-9);
        EXPECT_NEAR(position.y() + item.pos().y(), shown.y(), 1e-9);

        // The item's own rotation about its own origin enters through Z.
        item.setTransformOriginPoint(20, 10);
        item.setRotation(350.0);
        ASSERT_TRUE(itemGroupTransform(&item, position, origin, scale, rotation));
        // Z starts at the item's corner and is moved about the item's own origin (20, 10) with the
        // group's scale and the sum of both rotations, 380 less a full turn. What comes out is
        // subtracted from the place found before.
        QPointF z(0, 0);
        ShapeBaseItem::transformPoint(z, QPointF(20, 10), 2.0, 20.0); // (30 + 350) mod 360
        EXPECT_NEAR(position.x() + item.pos().x(), shown.x() - z.x(), 1e-9);
        EXPECT_NEAR(position.y() + item.pos().y(), shown.y() - z.y(), 1e-9);
        item.setShapeGroup(nullptr);
    }

    // Any other kind of the shape class follows its group unchanged.
    QGraphicsItemGroup group;
    placeGroup(group);
    // Same position and type as the image above, so only the mode is different, and the position
    // that comes back is the group's own (30, 40).
    KindItem rect(ShapeMode::Rectangle, QGraphicsItem::UserType + 2);
    rect.setPos(12, 7);
    rect.setShapeGroup(&group);
    QPointF position, origin;
    double scale = 0, rotation = 0;
    ASSERT_TRUE(itemGroupTransform(&rect, position, origin, scale, rotation));
    EXPECT_EQ(position, QPointF(30, 40));
    rect.setShapeGroup(nullptr);
}

TEST(HelperGeometry, SleepSecondsUsesTheSleeper)
{
    RecordingSleeper sleeper;
    seams::ScopedInstall<Sleeper> guard(&sleeper);
    sleepSeconds(2);
    sleepSeconds(0);
    sleepSeconds(-3);
    // Two seconds arrive as one pause of 2000 milliseconds; zero and negative values never reach
    // the sleeper.
    EXPECT_EQ(sleeper.pauses, QVector<int>({2000}));
}

TEST(HelperFileFolders, LastFolderDefaultsToDocumentsAndRemembersAbsoluteFolders)
{
    // With nothing saved yet the documents folder is the answer, and reading it does not store it:
    // the key is still missing after the empty name below.
    EXPECT_EQ(lastFileFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    rememberFileFolder(QString());
    EXPECT_FALSE(appSettings().contains(QStringLiteral("FileDir")));

    rememberFileFolder(QStringLiteral("/srv/lessons/week1.OVL"));
    EXPECT_EQ(lastFileFolder(), QStringLiteral("/srv/lessons"));
    EXPECT_EQ(appSettings().value(QStringLiteral("FileDir")).toString(), QStringLiteral("/srv/lessons"));

    // A bare file name belongs to the current folder.
    rememberFileFolder(QStringLiteral("notes.OVL"));
    EXPECT_EQ(lastFileFolder(), QDir::currentPath());

    rememberFileFolder(QString());
    EXPECT_EQ(lastFileFolder(), QDir::currentPath());
}

TEST(HelperFileFolders, UntitledNameSkipsExistingDocumentsOnly)
{
    const QString folder = testenv::root() + QStringLiteral("/docs");
    QDir().mkpath(folder);
    // The helper looks in the remembered folder; x.OVL only names that folder and is never
    // created.
    rememberFileFolder(folder + QStringLiteral("/x.OVL"));

    QString name;
    untitledFileName(name);
    EXPECT_EQ(name, QStringLiteral("Untitled1"));

    touch(folder + QStringLiteral("/Untitled1.OVL"));
    touch(folder + QStringLiteral("/Untitled2.OVL"));
    touch(folder + QStringLiteral("/Untitled3")); // no extension: does not count
    touch(folder + QStringLiteral("/Untitled4.ovl")); // the check uses the upper-case extension
    untitledFileName(name);
    EXPECT_EQ(name, QStringLiteral("Untitled3"));
}

TEST(HelperFileFolders, UntitledNameStopsAt998)
{
    const QString folder = testenv::root() + QStringLiteral("/full");
    QDir().mkpath(folder);
    rememberFileFolder(folder + QStringLiteral("/x.OVL"));
    // Files from 1 to 998 leave no free number in the range, so the name that comes back belongs
    // to an existing document. A caller cannot take it as proof that the name is free.
    for (int n = 1; n <= 998; ++n)
        touch(folder + QStringLiteral("/Untitled%1.OVL").arg(n));
    QString name;
    untitledFileName(name);
    EXPECT_EQ(name, QStringLiteral("Untitled998"));
}

TEST(HelperWorkFolder, CreatedBelowHome)
{
    QString path;
    workFolder(path);
    EXPECT_EQ(path, testenv::home() + QStringLiteral("/VellumoFiles"));
    EXPECT_TRUE(QFileInfo(path).isDir());
    QString again;
    workFolder(again);
    EXPECT_EQ(again, path);
}

namespace {

// Makes the home folder unusable: its path runs through a regular file, so
// nothing can be created below it (even for root).
class HelperUnusableHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString blocker = testenv::root() + QStringLiteral("/blocker");
        // The file has to exist before HOME points below it, or the folders could simply be
        // created.
        touch(blocker);
        m_home = std::make_unique<ScopedEnv>("HOME", QFile::encodeName(blocker + QStringLiteral("/home")));
    }

    static mode_t modeOf(const QString &path)
    {
        // lstat() looks at the entry itself, so a link would not pass for its target. The mask
        // keeps the setuid, setgid and sticky bits besides the permissions, so a comparison with
        // 0700 also requires those to be clear.
        struct stat st;
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 07777;
    }

    std::unique_ptr<ScopedEnv> m_home;
};

} // namespace

TEST_F(HelperUnusableHome, WorkFolderFallsBackToAPrivateFolderInsideTemp)
{
    QString path;
    workFolder(path);
    const QString temp = QDir(QDir::tempPath()).absolutePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_NE(QDir(path).absolutePath(), temp);
    EXPECT_EQ(QFileInfo(path).absolutePath(), temp);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(modeOf(path), mode_t(0700));
    EXPECT_EQ(QFileInfo(path).ownerId(), ::geteuid());

    // The same folder on the next call.
    QString again;
    workFolder(again);
    EXPECT_EQ(again, path);
}

TEST_F(HelperUnusableHome, WorkFolderTightensItsOwnLooseFallback)
{
    // The fallback carries the effective user id, so user 1000 gets VellumoFiles-1000 and users do
    // not share one folder.
    const QString named = QDir::tempPath() + QStringLiteral("/VellumoFiles-") + QString::number(::geteuid());
    ASSERT_TRUE(QDir().mkpath(named));
    ::chmod(QFile::encodeName(named).constData(), 0777);
    QString path;
    workFolder(path);
    EXPECT_EQ(path, QFileInfo(named).absoluteFilePath());
    EXPECT_EQ(modeOf(path), mode_t(0700));
}

TEST_F(HelperUnusableHome, WorkFolderRefusesAPlantedLinkOrForeignFolder)
{
    const QString named = QDir::tempPath() + QStringLiteral("/VellumoFiles-") + QString::number(::geteuid());
    const QString elsewhere = testenv::root() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    // The link points to a real folder of the same user, so checking only for a directory or its
    // owner through the link would accept it.
    ASSERT_TRUE(QFile::link(elsewhere, named));

    QString path;
    workFolder(path);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_NE(path, QFileInfo(named).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(modeOf(path), mode_t(0700));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user can be planted only as root";
    // Removes the link, not the folder it points to, and frees the name for the next case.
    QFile::remove(named);
    ASSERT_TRUE(QDir().mkdir(named));
    // Giving the folder away makes its owner differ from the effective user, which is enough for
    // it to be passed over.
    ASSERT_EQ(::chown(QFile::encodeName(named).constData(), 65534, 65534), 0);
    workFolder(path);
    EXPECT_NE(path, QFileInfo(named).absoluteFilePath());
    EXPECT_EQ(QFileInfo(path).ownerId(), ::geteuid());
    EXPECT_EQ(modeOf(path), mode_t(0700));
}

TEST(HelperRotatingName, FirstMissingNumberWins)
{
    const QString folder = testenv::root() + QStringLiteral("/logs");
    QDir().mkpath(folder);
    QString path;
    rotatingLogFileName(folder, QStringLiteral("Vellumo"), QStringLiteral("log"), path);
    EXPECT_EQ(path, folder + QStringLiteral("/Vellumo0.log"));

    for (int i = 0; i <= 3; ++i)
        touch(folder + QStringLiteral("/Vellumo%1.log").arg(i));
    // Number 5 exists while 4 does not: the search stops at the first gap and does not continue
    // after the highest number.
    touch(folder + QStringLiteral("/Vellumo5.log"));
    rotatingLogFileName(folder, QStringLiteral("Vellumo"), QStringLiteral("log"), path);
    EXPECT_EQ(path, folder + QStringLiteral("/Vellumo4.log"));
}

TEST(HelperRotatingName, WhenAllNineExistTheLeastRecentlyModifiedWins)
{
    const QString folder = testenv::root() + QStringLiteral("/procs");
    QDir().mkpath(folder);
    ManualClock clock;
    // Same moment as now below, in milliseconds, so ages are measured against the clock the helper
    // sees.
    clock.setEpochMs(1700000000000LL);
    seams::ScopedInstall<Clock> guard(&clock);
    const qint64 now = 1700000000;
    auto file = [&](int i) { return folder + QStringLiteral("/vellumo%1.proc").arg(i); };

    struct Case
    {
        const char *what;
        QVector<qint64> ages; // seconds before now, per number 0..8
        int expected;
    };
    // The results fit a search that begins with the present time and number 8 and moves on only to
    // a strictly older file. With ages 5, 700, 6, 700 it moves to 0, then 1, and stays at 1 on the
    // equal age at 3; with no file in the past it never leaves 8.
    const Case cases[] = {
        {"oldest wins", {50, 40, 30, 900, 20, 10, 5, 4, 3}, 3},
        {"equal times: lowest number", {5, 700, 6, 700, 7, 700, 1, 1, 1}, 1},
        {"nothing older than now", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
        {"newer than now is never older", {-100, -50, 0, 0, 0, 0, 0, 0, 0}, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i <= 8; ++i) {
            touch(file(i));
            setModified(file(i), now - c.ages[i]);
        }
        QString path;
        rotatingLogFileName(folder, QStringLiteral("vellumo"), QStringLiteral("proc"), path);
        EXPECT_EQ(path, file(c.expected));
    }
}

TEST(HelperOverwriteQuestion, AsksOnlyForExistingFiles)
{
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> guard(&questions);
    const QString path = testenv::root() + QStringLiteral("/lesson.OVL");

    EXPECT_TRUE(confirmOverwrite(path));
    EXPECT_TRUE(questions.asked.isEmpty());

    touch(path);
    // Only two answers are queued for three questions, so the last call meets the case of a box
    // closed without one.
    questions.buttons << QMessageBox::Yes << QMessageBox::No;
    EXPECT_TRUE(confirmOverwrite(path));
    EXPECT_FALSE(confirmOverwrite(path));
    // Closing the box without an answer is not a yes.
    EXPECT_FALSE(confirmOverwrite(path));
    ASSERT_EQ(questions.asked.size(), 3);
    EXPECT_EQ(questions.asked[0].icon, QMessageBox::Warning);
    EXPECT_EQ(questions.asked[0].title, QStringLiteral("Confirm Save As"));
    EXPECT_EQ(questions.asked[0].text, path + QStringLiteral(" already exists.\nDo you want to replace it?"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(HelperOverwriteQuestion, ImageNamesAreNumberedFromTheChosenPath)
{
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> guard(&questions);
    const QString dir = testenv::root() + QStringLiteral("/export");
    QDir().mkpath(dir);

    QString folder, base, ext;
    // Splits the path into folder with a trailing slash, base and extension; the file asked about
    // is the one for page 1, base plus 001.
    EXPECT_TRUE(imageFileNameForPage(dir + QStringLiteral("/report.png"), folder, base, ext));
    EXPECT_EQ(folder, dir + QLatin1Char('/'));
    EXPECT_EQ(base, QStringLiteral("report"));
    EXPECT_EQ(ext, QStringLiteral("png"));
    EXPECT_TRUE(questions.asked.isEmpty());

    // The first numbered file exists: the question decides.
    touch(dir + QStringLiteral("/report001.png"));
    questions.buttons << QMessageBox::No;
    EXPECT_FALSE(imageFileNameForPage(dir + QStringLiteral("/report.png"), folder, base, ext));
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked[0].text.startsWith(dir + QStringLiteral("/report001.png")));

    // A chosen name that already ends in three digits loses them, no question.
    EXPECT_TRUE(imageFileNameForPage(dir + QStringLiteral("/report007.png"), folder, base, ext));
    EXPECT_EQ(base, QStringLiteral("report"));
    EXPECT_EQ(questions.asked.size(), 1);

    // The base ends at the first dot, the extension starts after the last.
    EXPECT_TRUE(imageFileNameForPage(dir + QStringLiteral("/term.one.jpg"), folder, base, ext));
    EXPECT_EQ(base, QStringLiteral("term"));
    EXPECT_EQ(ext, QStringLiteral("jpg"));
}

namespace {

// Answers each program by name; records what ran.
class ScriptedLauncher : public RecordingProcessLauncher
{
public:
    // The base class keeps the record in runs; the answer then comes from the tables. A program
    // without an entry prints nothing and exits with 1, so a command counts as failed until a test
    // sets it to 0.
    int run(const QString &program, const QStringList &arguments, int timeoutMs, QByteArray *output) override
    {
        RecordingProcessLauncher::run(program, arguments, timeoutMs, output);
        if (output)
            *output = outputs.value(program);
        return exitCodes.value(program, 1);
    }
    QHash<QString, int> exitCodes;
    QHash<QString, QByteArray> outputs;
};

} // namespace

TEST(HelperCompositing, DesktopFilesAndCommandsDecide)
{
    ScriptedLauncher launcher;
    seams::ScopedInstall<ProcessLauncher> guard(&launcher);
    const QString home = testenv::home();

    // Nothing found.
    EXPECT_FALSE(hasCompositingWindowManager());

    // Xfce on an IntelCE system.
    launcher.outputs[QStringLiteral("ps")] = "  PID TTY   TIME CMD\n 12 ? 00:00:01 xfce4-session\n";
    // The session in the process list is not enough: grep still exits with 1.
    EXPECT_FALSE(hasCompositingWindowManager());
    launcher.exitCodes[QStringLiteral("grep")] = 0;
    EXPECT_TRUE(hasCompositingWindowManager());
    launcher.outputs.clear();
    EXPECT_FALSE(hasCompositingWindowManager());

    // KDE: only an exact "Enabled=true" line.
    const QString kwinrc = home + QStringLiteral("/.kde/share/config/kwinrc");
    touch(kwinrc, "[Compositing]\nEnabled=true \nenabled=true\n");
    EXPECT_FALSE(hasCompositingWindowManager());
    touch(kwinrc, "[Compositing]\nBackend=OpenGL\nEnabled=true\n");
    EXPECT_TRUE(hasCompositingWindowManager());

    // Compiz switched on wins before KDE is looked at.
    touch(kwinrc, "[Compositing]\nEnabled=false\n");
    EXPECT_FALSE(hasCompositingWindowManager());
    // The file only has to exist; it is empty, and kwinrc still says false.
    touch(home + QStringLiteral("/.config/compiz/enable-compiz"));
    EXPECT_TRUE(hasCompositingWindowManager());

    // No shell: every command is a program with its own argument list.
    for (const auto &call : launcher.runs) {
        EXPECT_NE(call.program, QStringLiteral("sh"));
        EXPECT_NE(call.program, QStringLiteral("/bin/sh"));
    }
}

TEST(HelperCompositing, OldUbuntuAsksTheGnomeSetting)
{
    if (!QFileInfo::exists(QStringLiteral("/etc/issue")))
        GTEST_SKIP() << "no /etc/issue on this system";
    ScriptedLauncher launcher;
    seams::ScopedInstall<ProcessLauncher> guard(&launcher);
    // Exit code 0 from fgrep means the text was found, which makes this system count as Ubuntu
    // 10.04.
    launcher.exitCodes[QStringLiteral("fgrep")] = 0;
    launcher.exitCodes[QStringLiteral("gconftool")] = 0;
    // Files of other desktops do not count on that system.
    touch(testenv::home() + QStringLiteral("/.config/compiz/enable-compiz"));

    launcher.outputs[QStringLiteral("gconftool")] = "compiz\n";
    EXPECT_TRUE(hasCompositingWindowManager());
    launcher.outputs[QStringLiteral("gconftool")] = "gnome-wm\n";
    EXPECT_TRUE(hasCompositingWindowManager());
    launcher.outputs[QStringLiteral("gconftool")] = "metacity\n";
    EXPECT_FALSE(hasCompositingWindowManager());

    ASSERT_FALSE(launcher.runs.isEmpty());
    // The release is asked for first, and with -q the exit code alone carries the answer.
    EXPECT_EQ(launcher.runs[0].program, QStringLiteral("fgrep"));
    EXPECT_EQ(
        launcher.runs[0].arguments,
        QStringList({QStringLiteral("-q"), QStringLiteral("Ubuntu 10.04"), QStringLiteral("/etc/issue")}));
}

TEST_F(HelperUnusableHome, WorkFolderFallbackStaysInsideAnExistingTemporaryFolder)
{
    // TMPDIR naming a missing folder makes QDir::tempPath() answer nothing.
    ScopedEnv tmp("TMPDIR", QFile::encodeName(testenv::root() + QStringLiteral("/no/such/folder")));
    const QString named = tempFolderPath + QStringLiteral("/VellumoFiles-") + QString::number(::geteuid());
    // Recorded before the call, because this folder lies in the machine's real temporary folder
    // and may be in use; the clean-up at the end removes only one this test made.
    const bool existed = QFileInfo::exists(named);

    QString path;
    workFolder(path);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(tempFolderPath + QLatin1Char('/'))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(QFileInfo(path).ownerId(), ::geteuid());
    EXPECT_EQ(modeOf(path), mode_t(0700));
    if (!existed && path == QFileInfo(named).absoluteFilePath())
        QDir().rmdir(path);
}

// A FIFO where the KDE settings file is expected is passed over at once
// instead of holding the start until someone writes to it.
TEST(HelperCompositing, AFifoAsTheKdeSettingsIsNotWaitedOn)
{
    ScriptedLauncher launcher;
    seams::ScopedInstall<ProcessLauncher> guard(&launcher);
    const QString home = testenv::home();
    // The compiz switch is looked at before KDE and would give the answer without kwinrc being
    // opened.
    QFile::remove(home + QStringLiteral("/.config/compiz/enable-compiz"));
    const QString kwinrc = home + QStringLiteral("/.kde/share/config/kwinrc");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kwinrc).absolutePath()));
    QFile::remove(kwinrc);
    hostile::Fifo fifo(kwinrc);
    ASSERT_TRUE(fifo.made());
    EXPECT_FALSE(hasCompositingWindowManager());
    // The answer alone would not show it; this confirms that nothing waited on the pipe.
    EXPECT_FALSE(fifo.waitedOn());
}
