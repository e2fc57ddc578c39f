// The command line through the real program: "-t" with the test plug-in
// beside the program, with a stray file of the same base name, and without
// the plug-in; "-f" twice.
#include "programlog.h"
#include "windowfixture.h"

#include <childprogram.h>
#include <fakepeers.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QString output;
};

// Runs a program given by its path to its end.
ProgramRun runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    ProgramRun run;
    process.start(program, arguments);
    if (!process.waitForStarted(15000))
        return run;
    EXPECT_TRUE(process.waitForFinished(120000)) << qPrintable(program);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    run.exitCode = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

QString binFolder()
{
    return QFileInfo(ChildProgram::programPath(QStringLiteral("vellumo"))).absolutePath();
}

// A wheel answers, so that the programs start no real one that would
// outlive the test.
class CommandLineProgram : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(wheel.listen()); }
    FakeWheel wheel;
};

TEST_F(CommandLineProgram, TestSuitesDecideTheExitCode)
{
    // A wheel answers, so that the program starts no real one.
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    const QString vellumo = ChildProgram::programPath(QStringLiteral("vellumo"));
    ASSERT_TRUE(QFile::exists(binFolder() + QStringLiteral("/libQTestPlugin.so")));
    const struct
    {
        QStringList arguments;
        bool passes;
        QString suite;
    } cases[] = {
        {{"-t", "smoke"}, true, "suite smoke"},
        {{"-t"}, true, "suite all"},
        {{"-t", "fail"}, false, "suite fail"},
        {{"-t", "nosuch"}, false, "suite nosuch"},
        // Results an exit status cannot carry as they are still fail, and
        // still end the program.
        {{"-t", "failures 256"}, false, "suite failures 256"},
        {{"-t", "failures -1"}, false, "suite failures -1"},
    };
    for (const auto &c : cases) {
        const ProgramRun run = runProgram(vellumo, c.arguments);
        EXPECT_EQ(run.exitCode == 0, c.passes) << run.exitCode << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(c.suite)) << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(" loaded plugin ")) << qPrintable(run.output);
        if (c.passes) {
            EXPECT_FALSE(run.output.contains("FAIL")) << qPrintable(run.output);
        }
    }
}

// A copy of the program in a folder of its own: without the plug-in "-t"
// fails; with a text file of the plug-in's base name beside the library,
// the text file fails to load and the library still loads.
TEST_F(CommandLineProgram, PluginFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("vellumo"));
    ASSERT_TRUE(QFile::copy(ChildProgram::programPath(QStringLiteral("vellumo")), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner));

    const ProgramRun missing = runProgram(copy, {"-t", "smoke"});
    EXPECT_NE(missing.exitCode, 0) << qPrintable(missing.output);
    EXPECT_TRUE(missing.output.contains("No test plug-in provides")) << qPrintable(missing.output);

    ASSERT_TRUE(
        QFile::copy(binFolder() + QStringLiteral("/libQTestPlugin.so"), dir.filePath("libQTestPlugin.so")));
    QFile text(dir.filePath(QStringLiteral("libQTestPlugin.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    text.close();
    const ProgramRun found = runProgram(copy, {"-t", "smoke"});
    EXPECT_EQ(found.exitCode, 0) << qPrintable(found.output);
    EXPECT_TRUE(found.output.contains("failed to load plugin")) << qPrintable(found.output);
    EXPECT_TRUE(found.output.contains("libQTestPlugin.txt")) << qPrintable(found.output);
    EXPECT_TRUE(found.output.contains(" loaded plugin ")) << qPrintable(found.output);
}

// With another vellumo running, a start ends at once: "-t" then ran no
// suite and must not pass.
TEST_F(CommandLineProgram, TestSwitchFailsWhileAnotherVellumoRuns)
{
    ChildProgram first;
    ASSERT_TRUE(first.start(QStringLiteral("vellumo"), {}));
    ASSERT_TRUE(QTest::qWaitFor([] { return QFile::exists(programlog::path()); }, 60000))
        << qPrintable(first.output());
    const ProgramRun run = runProgram(ChildProgram::programPath(QStringLiteral("vellumo")), {"-t", "smoke"});
    EXPECT_NE(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_FALSE(run.output.contains("suite smoke")) << qPrintable(run.output);
    first.kill();
}

// Each run records into the oldest file of the ring in the work folder;
// "-m" with that very file must replay it, not a recording emptied first.
TEST_F(CommandLineProgram, ReplayingTheOldestRecordingOfTheRingKeepsIt)
{
    const QString folder = testenv::home() + QStringLiteral("/VellumoFiles");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString oldest = folder + QStringLiteral("/vellumo3.proc");
    const QByteArray lesson =
        "<?xml version=\"1.0\"?>\n<proc time=\"5\">\n  <NewPage/>\n  <NewPage/>\n</proc>\n";
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < 9; ++i) {
        QFile file(folder + QStringLiteral("/vellumo%1.proc").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(i == 3 ? lesson : QByteArray("<?xml version=\"1.0\"?>\n<proc time=\"5\"/>\n"));
        file.flush();
        ASSERT_TRUE(file.setFileTime(base.addSecs(i == 3 ? -100 : i), QFileDevice::FileModificationTime));
    }

    const ProgramRun run =
        runProgram(ChildProgram::programPath(QStringLiteral("vellumo")), {"-m", oldest, "-t", "smoke"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains("pages: 3")) << qPrintable(run.output);
    QFile kept(oldest);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(kept.readAll()), QString::fromUtf8(lesson));
}

class CommandLineDocuments : public WindowFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(wheel.listen()); }
    FakeWheel wheel;
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
};

TEST_F(CommandLineDocuments, TwoDocumentsOpenInTurn)
{
    build();
    const QString a = testenv::workFolder() + QStringLiteral("/a.OVL");
    const QString b = testenv::workFolder() + QStringLiteral("/b.OVL");
    putStroke(window->m_currentPage);
    ASSERT_TRUE(window->saveDataFile(a));
    pagesUpTo(3);
    ASSERT_TRUE(window->saveDataFile(b));
    window.reset();

    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    const ProgramRun run =
        runProgram(ChildProgram::programPath(QStringLiteral("vellumo")), {"-f", a, "-f", b, "-t", "smoke"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_EQ(run.output.count("OVL import is complete."), 2) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains("title: Orvix Vellumo: b.OVL")) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains("pages: 3")) << qPrintable(run.output);
}

} // namespace
