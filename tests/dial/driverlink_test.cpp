// The real driver and the real wheel: the receiver connects, the wheel shows
// and the driver's status says so; "close" ends the wheel.
#include "dialfixture.h"

#include <childprogram.h>
#include <driverprogram.h>

TEST(DialWithDriver, ReceiverConnectsTheWheelShowsAndCloseEndsIt)
{
    const quint16 port = prepareDriverEnvironment();
    // Shared memory is machine-wide: a prefix of this process keeps runs
    // of the suite side by side apart.
    qputenv("ORVIX_WHEEL_SHM_PREFIX",
            "driverlink-" + QByteArray::number(QCoreApplication::applicationPid()) + "-");
    {
        // A hovering pen, then a long pause that keeps the receiver connected.
        QFile file(dumpFolder() + "/hover.raw");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(penPacket(1000, 800, 0x60) + penPacket(1000, 800, 0x60, 600000));
    }
    ChildProgram driver;
    ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port), 30000));

    DriverClient watcher;
    ASSERT_TRUE(watcher.connectTo(port, ORVIX_FORMAT_DEVICE, "watcher"));
    // Calibrated, so that the driver starts no penaligner for the board.
    watcher.send(affineCalibration());

    ChildProgram wheel;
    ASSERT_TRUE(wheel.start("orvixdial"));
    WheelClient client;
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.connect(200); }, 30000)) << qPrintable(wheel.output());

    // The receiver (a replayed file) connects: the wheel shows, word 4 turns 1.
    watcher.send(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, "hover.raw"));
    ASSERT_TRUE(watcher.waitForWord(1, 1)) << qPrintable(driver.output());
    ASSERT_TRUE(watcher.waitForWord(4, 1)) << qPrintable(wheel.output());

    // The client hides it: word 4 turns 0; shows it again: 1.
    client.command("hide");
    ASSERT_TRUE(watcher.waitForWord(4, 0));
    client.command("show");
    ASSERT_TRUE(watcher.waitForWord(4, 1));

    client.command("close");
    ASSERT_TRUE(wheel.waitForFinished(30000));
    EXPECT_EQ(wheel.exitCode(), 0);
    EXPECT_EQ(wheel.exitStatus(), QProcess::NormalExit);
    ASSERT_TRUE(client.waitForNotices(1, 10000));
    EXPECT_EQ(client.messages(), QStringList{"MsgQuit"});
}
