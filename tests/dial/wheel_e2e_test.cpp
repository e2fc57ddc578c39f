// The stylus, the wheel and vellumo together, each the real program on an X
// server of the test's own: the real driver replays one packet file a step,
// the real orvixdial from the build's program folder shows under the pen and
// starts the real vellumo, and the test listens as one more wheel client and
// as a driver client watching the wheel's visibility (status word 4).
#include <childprogram.h>
#include <driverprogram.h>
#include <realinput.h>
#include <testenvironment.h>
#include <wheelclient.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The calibration the test sends: device = screen * 4 + 100.
QPoint toDevice(QPoint screen)
{
    return screen * 4 + QPoint(100, 100);
}

// The pen lifted with its barrel button held, then released, at a point.
QByteArray barrelClick(QPoint device)
{
    QByteArray bytes;
    for (int i = 0; i < 3; ++i)
        bytes += penPacket(device.x(), device.y(), 0x69, 20);
    return bytes + penPacket(device.x(), device.y(), 0x61, 20);
}

// Every packet file ends in a long pause: the receiver stays connected
// until the test plays the next one.
const QByteArray kKeepConnected = pauseRecord(600000);

// Ends a process this test adopted, when the test leaves it running.
struct AdoptedGuard
{
    qint64 pid = 0;
    ~AdoptedGuard()
    {
        if (pid > 0 && ::waitpid(pid_t(pid), nullptr, WNOHANG) == 0) {
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), nullptr, 0);
        }
    }
};

QStringList messagesOf(const QList<wheelprotocol::WheelNotice> &notices)
{
    QStringList out;
    for (const auto &n : notices)
        out << n.message;
    return out;
}

} // namespace

TEST(WheelEndToEnd, PenShowsTheWheelWhichStartsVellumoAndEndsWithIt)
{
    // vellumo, started detached by the wheel, becomes this test's child, so
    // that its exit status can be read and a failed run leaves none behind.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const quint16 port = prepareDriverEnvironment();
    qputenv("ORVIX_WHEEL_SHM_PREFIX", "e2e-" + QByteArray::number(QCoreApplication::applicationPid()) + "-");

    RealInput x;
    const QSize screen = x.screenSize();
    ASSERT_EQ(screen, QSize(1280, 1024));
    // vellumo's window opens at (100, 100), 940 by 680; the wheel (190
    // pixels) centred on P stays below it.
    const QPoint P(500, 925);
    const int half = 190 / 2;
    const QPoint placed = P - QPoint(half, half);
    // ItemVellumo, slot 0 of the 4 of "MenuMain", at (79, 137) in the wheel.
    const QPoint item = placed + QPoint(79 + 16, 137 + 16);

    ASSERT_TRUE(writeFile(dumpFolder() + "/idle.raw", kKeepConnected));
    ASSERT_TRUE(
        writeFile(dumpFolder() + "/barrel.raw",
                  barrelClick(toDevice(P)) + pauseRecord(300) + barrelClick(toDevice(P)) + kKeepConnected));
    ASSERT_TRUE(writeFile(dumpFolder() + "/tap.raw", tapAt(toDevice(item)) + kKeepConnected));

    ChildProgram driver;
    ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port), 60000));
    DriverClient watcher;
    ASSERT_TRUE(watcher.connectTo(port, ORVIX_FORMAT_DEVICE, "watcher"));
    watcher.send(affineCalibration(screen.width(), screen.height()));
    const auto play = [&](const char *file) {
        watcher.send(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, file));
    };

    ChildProgram wheel;
    ASSERT_TRUE(wheel.start("orvixdial"));
    WheelClient client;
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.connect(200); }, 60000)) << qPrintable(wheel.output());

    // The receiver connects: the wheel shows.
    play("idle.raw");
    ASSERT_TRUE(watcher.waitForWord(1, 1, 60000)) << qPrintable(driver.output());
    ASSERT_TRUE(watcher.waitForWord(4, 1, 60000)) << qPrintable(wheel.output());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.windowOf(wheel.pid()).isEmpty(); }, 30000));

    // Two barrel-button releases at P: the wheel hides, then comes back
    // centred on P.
    play("barrel.raw");
    ASSERT_TRUE(client.waitForNotices(2, 60000)) << qPrintable(wheel.output());
    {
        const auto notices = client.notices();
        ASSERT_EQ(
            messagesOf(notices),
            (QStringList{"MsgToggleWheelVisibilityFromButton2", "MsgToggleWheelVisibilityFromButton2"}));
        EXPECT_EQ(notices[0].number, 0u);
        EXPECT_EQ(notices[1].number, 1u);
    }
    ASSERT_TRUE(watcher.waitForWord(4, 1, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.windowOf(wheel.pid()).topLeft() == placed; }, 30000))
        << x.windowOf(wheel.pid()).x() << "," << x.windowOf(wheel.pid()).y();

    // A tap on ItemVellumo: the wheel starts vellumo from its own folder.
    client.clear();
    play("tap.raw");
    ASSERT_TRUE(client.waitForNotices(3, 60000)) << qPrintable(wheel.output() + driver.output());
    {
        const auto notices = client.notices();
        EXPECT_EQ(messagesOf(notices), (QStringList{"lock", "MsgVellumo", "unlock"}));
        EXPECT_EQ(notices[1].number, 0u);
        EXPECT_TRUE(notices[1].argument.isNull());
    }
    AdoptedGuard vellumo;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (vellumo.pid = adoptedChild("vellumo")) != 0; }, 30000));
    {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(vellumo.pid));
        ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
        const QList<QByteArray> argv = cmdline.readAll().split('\0');
        ASSERT_GE(argv.size(), 2);
        EXPECT_EQ(QFileInfo(QFile::decodeName(argv[0])).canonicalFilePath(),
                  QFileInfo(ChildProgram::programPath("vellumo")).canonicalFilePath());
        EXPECT_EQ(argv[1], "MsgVellumo");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.windowOf(vellumo.pid).isEmpty(); }, 120000))
        << qPrintable(wheel.output());
    // vellumo found the wheel answering and started none of its own.
    EXPECT_EQ(childProcesses("orvixdial").size(), 1);

    // vellumo's start-up commands put the window's menu on the wheel: the
    // same pixel is now its pointer tool, and every client hears of it.
    client.clear();
    play("tap.raw");
    const auto tapped = [&] {
        const QStringList m = client.messages();
        const int at = m.indexOf("MsgSelector");
        return at >= 0 && m.indexOf("unlock", at) > at;
    };
    ASSERT_TRUE(QTest::qWaitFor(tapped, 60000))
        << qPrintable(client.messages().join(',')) << qPrintable(wheel.output());
    EXPECT_EQ(client.messages(), (QStringList{"lock", "MsgSelector", "unlock"}));
    EXPECT_TRUE(wheel.waitForOutput("OnWhMenuMsg \"MsgSelector\"", 30000)) << qPrintable(wheel.output());
    EXPECT_EQ(childProcesses("orvixdial").size(), 1);
    EXPECT_EQ(childProcesses("vellumo").size(), 1);

    // "close": every client hears "MsgQuit"; the wheel keeps its place and
    // ends, and vellumo closes its untouched window and ends too.
    client.clear();
    client.command("close");
    ASSERT_TRUE(wheel.waitForFinished(60000));
    EXPECT_EQ(wheel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wheel.exitCode(), 0);
    ASSERT_TRUE(client.waitForNotices(1, 10000));
    EXPECT_EQ(client.messages(), QStringList{"MsgQuit"});
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, "Kelvra", "orvixdial");
    EXPECT_EQ(stored.value("MainWindow/pos").toPoint(), placed);

    int status = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ::waitpid(pid_t(vellumo.pid), &status, WNOHANG) == vellumo.pid; }, 60000));
    vellumo.pid = 0;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
