// The real program on an X server of this test's own, driven by key presses
// from the keyboard (XTest): new pages by their keys, and Alt+Q, which asks
// about unsaved work and otherwise ends the program.
#include "programlog.h"

#include <childprogram.h>
#include <fakepeers.h>
#include <realinput.h>

#include <gtest/gtest.h>

#include <QSettings>

namespace {

class ProgramKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A wheel answers, so that the program starts no real one.
        ASSERT_TRUE(wheel.listen());
        ASSERT_TRUE(program.start(QStringLiteral("vellumo")));
        // The data log exists once the window is built; then the window
        // shows and takes the keyboard.
        ASSERT_TRUE(QTest::qWaitFor([] { return QFile::exists(programlog::path()); }, 60000))
            << qPrintable(program.output());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !input.windowOf(program.pid()).isEmpty(); }, 60000))
            << qPrintable(program.output());
        ASSERT_TRUE(input.focusWindowOf(program.pid()));
    }

    FakeWheel wheel;
    ChildProgram program;
    RealInput input;
};

TEST_F(ProgramKeys, NewPageKeysAddPagesAndExitAsksAboutThem)
{
    const QKeySequence newPage(QStringLiteral("Ctrl+Shift+N"));
    input.key(newPage);
    ASSERT_TRUE(programlog::waitFor(QStringLiteral("Added page 2"))) << qPrintable(programlog::text());
    input.key(newPage);
    ASSERT_TRUE(programlog::waitFor(QStringLiteral("Added page 3"))) << qPrintable(programlog::text());

    // Work not saved: Alt+Q raises the save question, and the program waits
    // for its answer.
    EXPECT_EQ(input.dialogsOf(program.pid()), 0);
    input.key(QKeySequence(QStringLiteral("Alt+Q")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.dialogsOf(program.pid()) == 1; }, 30000))
        << qPrintable(program.output());
    EXPECT_FALSE(program.waitForFinished(1000));
    EXPECT_EQ(program.process().state(), QProcess::Running);
    EXPECT_FALSE(input.windowOf(program.pid()).isEmpty());
}

TEST_F(ProgramKeys, AltQInAnUntouchedRunEndsItAndStoresTheWindowPlace)
{
    const QRect shown = input.windowOf(program.pid());
    input.key(QKeySequence(QStringLiteral("Alt+Q")));
    ASSERT_TRUE(program.waitForFinished(60000)) << qPrintable(program.output());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << qPrintable(program.output());

    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                       QStringLiteral("Vellumo"));
    settings.beginGroup(QStringLiteral("MainWindow"));
    ASSERT_TRUE(settings.contains(QStringLiteral("size")));
    ASSERT_TRUE(settings.contains(QStringLiteral("pos")));
    EXPECT_EQ(settings.value(QStringLiteral("size")).toSize(), shown.size());
    EXPECT_EQ(settings.value(QStringLiteral("pos")).toPoint(), shown.topLeft());
}

} // namespace
