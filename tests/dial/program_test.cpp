// The orvixdial program itself, as a child process of the test.
#include "dialfixture.h"

#include <childprogram.h>

#include <QElapsedTimer>
#include <QSettings>

TEST(DialProgram, ServesClosesWithQuitAndStoresItsPlace)
{
    FakeDriver driver;
    // Shared memory is machine-wide: a prefix of this process keeps runs
    // of the suite side by side apart.
    qputenv("ORVIX_WHEEL_SHM_PREFIX",
            "program-" + QByteArray::number(QCoreApplication::applicationPid()) + "-");
    ChildProgram wheel;
    ASSERT_TRUE(wheel.start("orvixdial"));
    WheelClient client;
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.connect(200); }, 20000)) << qPrintable(wheel.output());
    ASSERT_TRUE(driver.waitForClient(20000));
    ASSERT_TRUE(driver.waitForCodes(1, 20000));
    EXPECT_EQ(driver.codes().first(), ORVIX_COMMAND_SUBSCRIBE);

    // A second start ends at once with 0 and leaves the first one serving.
    ChildProgram second;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(second.start("orvixdial"));
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    client.command("active?");
    ASSERT_TRUE(client.waitForNotices(1, 20000));

    // The receiver connects: the wheel shows.
    driver.clearReceived();
    driver.sendStatus(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.codes().contains(ORVIX_COMMAND_SHOW_PALETTE); }, 20000));

    client.clear();
    client.command("close");
    ASSERT_TRUE(wheel.waitForFinished(20000));
    EXPECT_EQ(wheel.exitCode(), 0);
    EXPECT_TRUE(client.waitForNotices(1, 5000));
    EXPECT_EQ(client.messages(), QStringList{"MsgQuit"});
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, "Kelvra", "orvixdial");
    EXPECT_EQ(stored.value("MainWindow/pos").toPoint(), QPoint(100, 100));
}
