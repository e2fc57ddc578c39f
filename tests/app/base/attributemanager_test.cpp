/*
 * Checks a store of drawing-tool choices from both sides: through its setters and getters, and
 * through the INI file behind it. Choices are set by index into fixed tables and read back as
 * colours, widths or shape kinds, so the expected tables here also pin what a saved index means.
 * Persistence is shown by ending one store and building another, or by opening a separate
 * QSettings on the same file. The expected defaults hold only if a test starts without saved
 * choices.
 */
#include "base/attributemanager.h"

#include "testenvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QSettings>

namespace {

// QSettings in INI format places organisation and application below the user path as
// Kelvra/Vellumo.ini, so this path has to change together with the names in appSettings().
QString settingsFile()
{
    return testenv::configFolder() + QStringLiteral("/Kelvra/Vellumo.ini");
}

// An unreadable or missing file gives the same empty array as an empty one, so a caller comparing
// contents has to rule that out first.
QByteArray fileBytes()
{
    QFile f(settingsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QSettings appSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                     QStringLiteral("Vellumo"));
}

// Points the per-user settings below a regular file, where no settings file
// can be created (for root too), and back again at the end.
class UnwritableSettings
{
public:
    UnwritableSettings()
    {
        const QString blocker = testenv::root() + QStringLiteral("/blocker");
        QFile f(blocker);
        f.open(QIODevice::WriteOnly);
        // setPath() is static and reaches only QSettings objects created afterwards, so this guard
        // has to exist before the store under test.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker + QStringLiteral("/config"));
    }
    ~UnwritableSettings()
    {
        // Without this the path would stay changed for later tests in the same process.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, testenv::configFolder());
    }
};

} // namespace

TEST(AttributeManager, FreshUserGetsTheDefaults)
{
    AttributeManager store;
    // The defaults are table entries too: highlighter colour 1, pen colour 3, shape colour 0,
    // index 1 for the widths and index 2 for the shape kind.
    EXPECT_EQ(store.currentHLColor(), QColor(255, 255, 0));
    EXPECT_EQ(store.currentHLWidth(), 9);
    EXPECT_EQ(store.currentPenColor(), QColor(0, 88, 255));
    EXPECT_EQ(store.currentPenWidth(), 6);
    EXPECT_EQ(store.currentShapeColor(), QColor(241, 126, 0));
    EXPECT_EQ(store.currentShapeWidth(), 6);
    EXPECT_EQ(store.currentEraserWidth(), 2);
    EXPECT_EQ(store.currentShapeShape(), ShapeMode::ArrowTo);

    const QColor hl[] = {{255, 177, 0},   {255, 255, 0}, {0, 255, 0},   {0, 255, 255},
                         {100, 100, 255}, {177, 0, 255}, {255, 0, 255}, {255, 0, 50}};
    // Pens and shapes start from the same eight colours; the highlighter has its own table.
    const QColor tool[] = {{241, 126, 0}, {255, 178, 0}, {0, 170, 0},     {0, 88, 255},
                           {112, 0, 255}, {32, 32, 32},  {255, 255, 255}, {226, 0, 26}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store.HLColor(i), hl[i]);
        EXPECT_EQ(store.penColor(i), tool[i]);
        EXPECT_EQ(store.shapeColor(i), tool[i]);
    }

    // Each table through its setter, in the order the wheel menu offers them.
    const int hlWidths[] = {4, 9, 15, 25}, toolWidths[] = {3, 6, 10, 20};
    for (int i = 0; i < 4; ++i) {
        store.setCurrentHLWidthIndex(i);
        store.setCurrentPenWidthIndex(i);
        store.setCurrentShapeWidthIndex(i);
        store.setCurrentEraserWidthIndex(i);
        EXPECT_EQ(store.currentHLWidth(), hlWidths[i]);
        EXPECT_EQ(store.currentPenWidth(), toolWidths[i]);
        EXPECT_EQ(store.currentShapeWidth(), toolWidths[i]);
        EXPECT_EQ(store.currentEraserWidth(), i + 1);
    }
    // Position in this array is the index that gets saved, so a changed order would give existing
    // settings files another shape.
    const ShapeMode::Mode kinds[] = {
        ShapeMode::Line,      ShapeMode::ArrowBoth,       ShapeMode::ArrowTo, ShapeMode::FilledRectangle,
        ShapeMode::Rectangle, ShapeMode::ShadedRectangle, ShapeMode::Ellipse, ShapeMode::FilledEllipse};
    for (int i = 0; i < 8; ++i) {
        store.setCurrentShapeShapeIndex(i);
        EXPECT_EQ(store.currentShapeShape(), kinds[i]);
    }
}

TEST(AttributeManager, ChoicesSurviveARestart)
{
    {
        AttributeManager store;
        store.setCurrentHLIndex(6);
        store.setCurrentPenIndex(7);
        store.setCurrentShapeIndex(5);
        store.setCurrentHLWidthIndex(3);
        store.setCurrentPenWidthIndex(0);
        store.setCurrentShapeWidthIndex(2);
        store.setCurrentEraserWidthIndex(3);
        store.setCurrentShapeShapeIndex(7);
        // Slot 2 is not selected for any tool here, so these edits show that a palette entry is
        // saved without being the current one.
        store.setHLColor(2, Qt::red);
        store.setPenColor(2, Qt::red);
        store.setShapeColor(2, QColor(1, 2, 3));
        // Slot 7 is the selected pen, so this edit has to show up in currentPenColor() as well,
        // with its alpha of 40 intact.
        store.setPenColor(7, QColor(10, 20, 30, 40));
    }
    AttributeManager store;
    EXPECT_EQ(store.currentHLColor(), QColor(255, 0, 255));
    EXPECT_EQ(store.currentPenColor(), QColor(10, 20, 30, 40));
    EXPECT_EQ(store.currentShapeColor(), QColor(32, 32, 32));
    EXPECT_EQ(store.currentHLWidth(), 25);
    EXPECT_EQ(store.currentPenWidth(), 3);
    EXPECT_EQ(store.currentShapeWidth(), 10);
    EXPECT_EQ(store.currentEraserWidth(), 4);
    EXPECT_EQ(store.currentShapeShape(), ShapeMode::FilledEllipse);
    EXPECT_EQ(store.HLColor(2), QColor(Qt::red));
    EXPECT_EQ(store.penColor(2), QColor(Qt::red));
    EXPECT_EQ(store.shapeColor(2), QColor(1, 2, 3));
    EXPECT_EQ(store.shapeColor(3), QColor(0, 88, 255));

    // The stored form is checked too: the pen choice is a plain index, and a palette colour has
    // its slot number at the end of the key.
    QSettings s = appSettings();
    EXPECT_EQ(s.value(QStringLiteral("PenIndex")).toInt(), 7);
    EXPECT_EQ(s.value(QStringLiteral("HLColorVal2")).value<QColor>(), QColor(Qt::red));
}

TEST(AttributeManager, OutOfRangeIndicesChangeNothing)
{
    {
        AttributeManager store;
        store.setCurrentPenIndex(5);
    }
    const QByteArray before = fileBytes();
    ASSERT_FALSE(before.isEmpty());
    {
        AttributeManager store;
        // Palettes and shape kinds have eight entries, so 8 is the first index past the end; for
        // the four widths below it is 4.
        for (int bad : {8, -1, 100}) {
            store.setCurrentPenIndex(bad);
            store.setCurrentHLIndex(bad);
            store.setCurrentShapeIndex(bad);
            store.setCurrentShapeShapeIndex(bad);
            store.setPenColor(bad, Qt::green);
            store.setHLColor(bad, Qt::green);
            store.setShapeColor(bad, Qt::green);
        }
        for (int bad : {4, -1}) {
            store.setCurrentPenWidthIndex(bad);
            store.setCurrentHLWidthIndex(bad);
            store.setCurrentShapeWidthIndex(bad);
            store.setCurrentEraserWidthIndex(bad);
        }
        EXPECT_EQ(store.currentPenColor(), QColor(32, 32, 32));
        EXPECT_EQ(store.currentHLColor(), QColor(255, 255, 0));
        EXPECT_EQ(store.currentPenWidth(), 6);
        EXPECT_EQ(store.currentEraserWidth(), 2);
        EXPECT_EQ(store.currentShapeShape(), ShapeMode::ArrowTo);
        // Reading outside a palette gives no colour instead of a crash.
        EXPECT_FALSE(store.penColor(8).isValid());
        EXPECT_FALSE(store.HLColor(-1).isValid());
    }
    // Compared after the store is gone, so that a write from its destructor would be noticed as
    // well.
    EXPECT_EQ(fileBytes(), before);
}

TEST(AttributeManager, EditedFileValuesAreCheckedOnStart)
{
    {
        // The inner scope ends this QSettings, which writes its pending values, before the store
        // reads them.
        QSettings s = appSettings();
        s.setValue(QStringLiteral("PenIndex"), 12); // outside the palette
        s.setValue(QStringLiteral("EraserWidthIndex"), -2); // outside the table
        s.setValue(QStringLiteral("ShapeShapeIndex"), 0);
        s.setValue(QStringLiteral("HLColorVal0"), QStringLiteral("#123456")); // colour as text
        s.setValue(QStringLiteral("HLColorVal1"), QStringLiteral("not a colour"));
        s.setValue(QStringLiteral("PenColorVal4"), 42);
    }
    AttributeManager store;
    EXPECT_EQ(store.currentPenColor(), QColor(0, 88, 255)); // back to the default choice
    EXPECT_EQ(store.currentEraserWidth(), 2);
    EXPECT_EQ(store.currentShapeShape(), ShapeMode::Line);
    EXPECT_EQ(store.HLColor(0), QColor(0x12, 0x34, 0x56));
    // A bad index falls back to the default choice, but a bad colour does not fall back to the
    // default colour: the slot reads as invalid.
    EXPECT_FALSE(store.HLColor(1).isValid());
    EXPECT_FALSE(store.penColor(4).isValid());
    EXPECT_EQ(store.penColor(2), QColor(0, 170, 0));
}

TEST(AttributeManager, GroupStoreReadsAndWritesAtOnce)
{
    AttributeManager store;
    EXPECT_EQ(store.value(QStringLiteral("SpotLight"), QStringLiteral("Size"), 1).toInt(), 1);
    EXPECT_EQ(store.value(QStringLiteral("MainWindow"), QStringLiteral("size"), QSize(940, 680)).toSize(),
              QSize(940, 680));

    store.setCurrentHLIndex(4);
    // An empty group name means the top level, where the tool choices live.
    EXPECT_EQ(store.value(QString(), QStringLiteral("HLIndex"), 0).toInt(), 4);
    EXPECT_EQ(store.ReadParamsContainer(QStringLiteral("HLIndex"), 0).toInt(), 4);

    store.setValue(QStringLiteral("MainWindow"), QStringLiteral("size"), QSize(1200, 800));
    store.setValue(QStringLiteral("MainWindow"), QStringLiteral("pos"), QPoint(7, 9));
    store.setValue(QString(), QStringLiteral("TopLevel"), QStringLiteral("yes"));
    // Already on disk while the store is alive.
    QSettings s = appSettings();
    EXPECT_EQ(s.value(QStringLiteral("MainWindow/size")).toSize(), QSize(1200, 800));
    EXPECT_EQ(s.value(QStringLiteral("MainWindow/pos")).toPoint(), QPoint(7, 9));
    EXPECT_EQ(s.value(QStringLiteral("TopLevel")).toString(), QStringLiteral("yes"));
    EXPECT_FALSE(s.contains(QStringLiteral("size")));
    EXPECT_EQ(store.value(QStringLiteral("MainWindow"), QStringLiteral("pos"), QPoint()).toPoint(),
              QPoint(7, 9));
}

TEST(AttributeManager, UnwritableFileKeepsChoicesInMemoryOnly)
{
    // Declared first and so destroyed last: the normal path returns only after both stores are
    // gone.
    UnwritableSettings unwritable;
    {
        AttributeManager store;
        store.setCurrentPenIndex(0);
        store.setPenColor(0, Qt::black);
        store.setCurrentEraserWidthIndex(3);
        store.setValue(QStringLiteral("CoverSheet"), QStringLiteral("Orientation"), 2);
        EXPECT_EQ(store.currentPenColor(), QColor(Qt::black));
        EXPECT_EQ(store.currentEraserWidth(), 4);
        // Tool choices are held by the store itself, but a grouped value that cannot be written is
        // lost and the caller's default comes back.
        EXPECT_EQ(store.value(QStringLiteral("CoverSheet"), QStringLiteral("Orientation"), 0).toInt(), 0);
    }
    AttributeManager again;
    EXPECT_EQ(again.currentPenColor(), QColor(0, 88, 255));
    EXPECT_EQ(again.currentEraserWidth(), 2);
}
