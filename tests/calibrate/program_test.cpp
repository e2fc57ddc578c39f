// The penaligner program as a child process (offscreen), with a fake driver
// and a fake wheel: nine taps end it with exit code 0 after the record; the
// driver's show-calibration record ends it too.
#include <childprogram.h>
#include <fakepeers.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace {

// Pen down and pen up at the same point, joined so that they go out in one write.
QByteArray tap(int x, int y)
{
    return OrvixEventRecord::position(x, y, 1).toBytes() + OrvixEventRecord::position(x, y, 0).toBytes();
}

} // namespace

TEST(PenalignerProgram, NineTapsSendTheRecordAndExitZero)
{
    FakeDriver driver;
    ASSERT_TRUE(driver.listen());
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    ChildProgram program;
    ASSERT_TRUE(program.start("penaligner"));
    // The wait is long because it includes starting the child process. Its output is attached to
    // explain a failure.
    ASSERT_TRUE(driver.waitForRecords(0, 2, 30000)) << qPrintable(program.output());
    ASSERT_TRUE(wheel.waitForCommand("superhide"));
    for (int k = 0; k < 9; ++k) {
        // The taps are sent without waiting for each other, since the connection keeps their
        // order. They lie about 360 apart, so none is taken for a repeat of the one before.
        driver.send(tap(200 + 300 * k, 4000 - 200 * k));
        // A hover with the second button (code 8 at the pen's position) ends
        // nothing: only the show-calibration record at (0, 0) would.
        if (k == 0)
            driver.send(OrvixEventRecord::position(900, 900, 8).toBytes());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.process().state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The targets of the (offscreen) screen are printed as they are made.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_TRUE(program.waitForOutput(QStringLiteral("MainWindow::MainWindow(QWidget*) x:y %1:%2")
                                          .arg(qRound(screen.width() * 0.1f))
                                          .arg(qRound(screen.height() * 0.15f))))
        << qPrintable(program.output());

    // The last record may still be on its way when the process has ended. The exact count is
    // checked afterwards, so that a surplus record fails too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.records(0).size() >= 4; }, 10000));
    const QList<QByteArray> records = driver.records(0);
    ASSERT_EQ(records.size(), 4);
    // Subscription and preferences start are at indexes 0 and 1, so the calibration is at 2 and
    // the preferences quit at 3.
    const OrvixControlRecord calibration = OrvixControlRecord::fromBytes(records.at(2).constData(), 260);
    EXPECT_EQ(calibration.code(), ORVIX_COMMAND_CALIBRATION_DATA);
    EXPECT_EQ(calibration.hostWord(1), 200);
    // Word 18 is the y of the ninth tap, 4000 - 1600 = 2400.
    EXPECT_EQ(calibration.hostWord(18), 4000 - 200 * 8);
    EXPECT_EQ(calibration.hostWord(19), screen.width());
    EXPECT_EQ(calibration.hostWord(20), screen.height());
    EXPECT_EQ(OrvixControlRecord::fromBytes(records.at(3).constData(), 260).code(),
              ORVIX_COMMAND_PREFERENCES_QUIT);
    EXPECT_TRUE(wheel.waitForCommand("supershow", 2));
    EXPECT_EQ(wheel.commands, (QStringList{"superhide", "supershow", "supershow"}));
}

TEST(PenalignerProgram, ShowCalibrationRecordEndsItWithoutARecord)
{
    FakeDriver driver;
    ASSERT_TRUE(driver.listen());
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    ChildProgram program;
    // The second argument is the locale, so this run also starts with a German translation.
    ASSERT_TRUE(program.start("penaligner", {"x", "de_DE"}));
    ASSERT_TRUE(driver.waitForRecords(0, 2, 30000)) << qPrintable(program.output());
    // A complete tap comes before the quit, yet one tap of nine must not produce a calibration
    // record.
    driver.send(tap(500, 500) + OrvixEventRecord::position(0, 0, 8).toBytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.process().state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.records(0).size() >= 3; }, 10000));
    const QList<QByteArray> records = driver.records(0);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(OrvixControlRecord::fromBytes(records.at(2).constData(), 260).code(),
              ORVIX_COMMAND_PREFERENCES_QUIT);
    EXPECT_TRUE(wheel.waitForCommand("supershow"));
    // Only leaving shows the wheel here; the additional supershow belongs to a finished
    // calibration.
    EXPECT_EQ(wheel.commands, (QStringList{"superhide", "supershow"}));
}
