// The README's trial without a board, followed as written on an X server of
// the test's own: the shipped packet file goes into the driver's default dump
// folder, the driver (its settings in a scratch folder) and the wheel start
// from the build, the replay script calibrates and plays the file; the wheel
// appears and the pen moves the pointer to the end of the recorded stroke.
#include <childprogram.h>
#include <realinput.h>
#include <testenvironment.h>

#include <driverprogram.h>

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

TEST(ReplayTrial, TheShippedFileShowsTheWheelAndMovesThePointer)
{
    // The driver's port is the test's own, given as the README gives another
    // port to the driver, the wheel and the script: ORVIX_DRIVER_PORT. The
    // dump folder is the one the README names, in the (private) home.
    const quint16 port = freePort();
    qputenv("ORVIX_DRIVER_PORT", QByteArray::number(port));

    RealInput x;
    const QSize screen = x.screenSize();
    ASSERT_FALSE(screen.isEmpty());
    x.moveTo(QPoint(5, 5));

    // dumps=~/.local/share/orvixstylusdriver/dumps; mkdir -p -m 700 "$dumps";
    // the file copied in; the driver started with ORVIX_DRIVER_DUMP_DIR="$dumps".
    const QString dumps = QDir::homePath() + "/.local/share/orvixstylusdriver/dumps";
    ASSERT_TRUE(QDir().mkpath(dumps));
    ASSERT_TRUE(QFile::setPermissions(
        dumps, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(QFile::copy(ORVIX_SOURCE_DIR "/resources/replay/pen-trial.raw", dumps + "/pen-trial.raw"));
    qputenv("ORVIX_DRIVER_DUMP_DIR", QFile::encodeName(dumps));
    // settings=$(mktemp -d); the driver started with ORVIX_DRIVER_SETTINGS_DIR="$settings".
    QTemporaryDir settings(testenv::root() + QStringLiteral("/settings-XXXXXX"));
    ASSERT_TRUE(settings.isValid());
    qputenv("ORVIX_DRIVER_SETTINGS_DIR", QFile::encodeName(settings.path()));

    ChildProgram driver;
    ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)))
        << qPrintable(driver.output());
    ChildProgram wheel;
    ASSERT_TRUE(wheel.start("orvixdial"));

    // penaligner started before the replay connects ends at once: setting the
    // connection type reconnects, and the reconnection reports code 8.
    ChildProgram early;
    ASSERT_TRUE(early.start("penaligner"));
    ASSERT_TRUE(early.waitForOutput(QStringLiteral("subscribing"))) << qPrintable(early.output());

    QProcess replay;
    replay.setProcessChannelMode(QProcess::MergedChannels);
    replay.start(QStringLiteral("python3"),
                 {ORVIX_SOURCE_DIR "/scripts/driver-replay.py", "--screen",
                  QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), "pen-trial.raw"});
    ASSERT_TRUE(replay.waitForFinished(60000));
    const QString replayed = QString::fromLocal8Bit(replay.readAll());
    ASSERT_EQ(replay.exitCode(), 0) << qPrintable(replayed + driver.output());
    EXPECT_TRUE(replayed.contains("replaying pen-trial.raw")) << qPrintable(replayed);
    EXPECT_TRUE(early.waitForFinished(30000)) << qPrintable(early.output());
    // The calibration the script sent is kept in the scratch folder (written
    // out once the driver's event loop gets to it).
    const QString conf = settings.path() + QStringLiteral("/Kelvra/orvixstylusdriver.conf");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QSettings(conf, QSettings::NativeFormat).contains(QStringLiteral("point9")); }, 30000))
        << qPrintable(driver.output().right(4000));

    // The receiver counts as connected: the wheel shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !x.windowOf(wheel.pid()).isEmpty(); }, 60000))
        << qPrintable(wheel.output());

    // The stroke ends at board (3000, 2000), three quarters across and two
    // thirds down the screen; the pointer rests there for a while.
    const QPoint strokeEnd(screen.width() * 3 / 4, screen.height() * 2 / 3);
    QPoint seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            seen = QCursor::pos();
            return (seen - strokeEnd).manhattanLength() <= 4;
        },
        60000))
        << "pointer at " << seen.x() << "," << seen.y() << "\n"
        << qPrintable(driver.output());

    // Started once the script has returned, penaligner shows its targets on:
    // the file starting over is a lost receiver coming back, which reports
    // no code 8. The stroke of the next round is the proof it started over.
    ChildProgram late;
    ASSERT_TRUE(late.start("penaligner"));
    ASSERT_TRUE(late.waitForOutput(QStringLiteral("subscribing"))) << qPrintable(late.output());
    const int restarts = driver.output().count(QStringLiteral("disconnectCallback()"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            driver.waitForOutput(QStringLiteral("\x01"), 0);
            const QString after =
                driver.output().section(QStringLiteral("disconnectCallback()"), restarts + 1);
            return after.contains(QStringLiteral("mouse down"));
        },
        60000))
        << qPrintable(driver.output().right(4000));
    EXPECT_EQ(late.process().state(), QProcess::Running) << qPrintable(late.output());
    late.kill();

    // "--receiver" lets the replay go: the driver reconnects to the (absent)
    // receiver and the file plays no more.
    QProcess back;
    back.setProcessChannelMode(QProcess::MergedChannels);
    back.start(QStringLiteral("python3"),
               {ORVIX_SOURCE_DIR "/scripts/driver-replay.py", "--receiver"});
    ASSERT_TRUE(back.waitForFinished(60000));
    const QString answer = QString::fromLocal8Bit(back.readAll());
    EXPECT_EQ(back.exitCode(), 0) << qPrintable(answer + driver.output().right(4000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            driver.waitForOutput(QStringLiteral("\x01"), 0);
            return driver.output().count(QStringLiteral("disconnect and reconnect ENTER")) == 2;
        },
        30000))
        << qPrintable(driver.output().right(4000));
    EXPECT_FALSE(driver.output().contains(QStringLiteral("refused a client")))
        << qPrintable(driver.output().right(4000));
}
