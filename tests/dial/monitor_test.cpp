// The wheel's client of the driver against a loopback stand-in.
#include "dialfixture.h"

#include <QFileInfo>
#include <QSignalSpy>

using orvixdial::OrvixMonitor;

class MonitorTest : public ::testing::Test
{
protected:
    // Returns only after the driver has received the first command, so a test can read the
    // subscription at once or send events knowing that the monitor is listening.
    void connectMonitor()
    {
        monitor = std::make_unique<OrvixMonitor>(50);
        ASSERT_TRUE(driver.waitForClient());
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->isSubscribed(); }, 10000));
        ASSERT_TRUE(driver.waitForCodes(1));
    }
    // Declared before the monitor, so it is destroyed after it and the monitor never outlives its
    // driver.
    FakeDriver driver;
    std::unique_ptr<OrvixMonitor> monitor;
};

TEST_F(MonitorTest, SubscribesForScreenPixelsWithItsName)
{
    connectMonitor();
    // The record has two words in host order at offsets 0 and 4, then the program's name from
    // offset 8, read up to its terminating zero.
    const QByteArray r = driver.received();
    ASSERT_EQ(r.size(), 260);
    EXPECT_EQ(orvixrecord::readHost(r.constData()), ORVIX_COMMAND_SUBSCRIBE);
    EXPECT_EQ(orvixrecord::readHost(r.constData() + 4), ORVIX_FORMAT_SCREEN);
    EXPECT_EQ(QByteArray(r.constData() + 8),
              QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit());
}

TEST_F(MonitorTest, RightButtonReleaseIsReportedOnce)
{
    connectMonitor();
    QSignalSpy button(monitor.get(), QOverload<bool, int, int>::of(&OrvixMonitor::button2));
    // The buttons of this sequence are 0, 2, 3, 0, 0. The 2 starts a press, 3 still contains it,
    // and the next 0 ends it. The signal carries the point of that release, (500, 400), not of the
    // press; the last 0 finds nothing pending.
    driver.sendPosition(1, 1, 0); // nothing pending: nothing
    driver.sendPosition(10, 20, 2);
    driver.sendPosition(11, 21, 3);
    driver.sendPosition(500, 400, 0);
    driver.sendPosition(600, 700, 0);
    ASSERT_TRUE(button.wait(5000));
    // Leaves time for a second, unwanted signal to arrive before the count is checked.
    QTest::qWait(50);
    ASSERT_EQ(button.size(), 1);
    EXPECT_EQ(button[0], (QList<QVariant>{true, 500, 400}));
}

TEST_F(MonitorTest, StatusChangesAndRecordsInOneRead)
{
    connectMonitor();
    QSignalSpy receiver(monitor.get(), &OrvixMonitor::receiverConnected);
    QSignalSpy toggle(monitor.get(), &OrvixMonitor::togglePalette);
    QSignalSpy quit(monitor.get(), &OrvixMonitor::appQuit);
    OrvixEventRecord status;
    status.words[0] = ORVIX_EVENT_STATUS;
    status.words[1] = 1;
    // All records go out in a single write, so the monitor has to split them itself. The three
    // equal statuses give one signal, since only a change is reported. Command 15 comes after
    // them, so once quit is seen the other counts are final.
    driver.send(status.toBytes() + status.toBytes() + orvixCommandRecord(14) + status.toBytes()
                + orvixCommandRecord(15) + OrvixDiagnosticsRecord().toBytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit.size() == 1; }, 5000));
    EXPECT_EQ(receiver.size(), 1);
    EXPECT_EQ(receiver[0][0].toBool(), true);
    EXPECT_EQ(toggle.size(), 1);
    driver.sendStatus(0);
    ASSERT_TRUE(receiver.wait(5000));
    EXPECT_EQ(receiver[1][0].toBool(), false);
}

TEST_F(MonitorTest, CommandsOnlyAfterSubscribingEachA260ByteRecord)
{
    // Holds the connection back so that the first notifyPaletteVisible comes before subscribing.
    // That call is dropped and not queued.
    driver.server().pauseAccepting();
    monitor = std::make_unique<OrvixMonitor>(50);
    monitor->notifyPaletteVisible(true);
    EXPECT_FALSE(monitor->isSubscribed());
    driver.server().resumeAccepting();
    ASSERT_TRUE(driver.waitForClient());
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->isSubscribed(); }, 10000));
    monitor->notifyPaletteVisible(true);
    monitor->notifyPaletteVisible(false);
    monitor->notifyPaletteVisible(false);
    ASSERT_TRUE(driver.waitForCodes(4));
    // 4 is the subscription, 16 visible and 17 hidden. A single 16 shows that the early call was
    // lost, and the second 17 that repeats are sent as they come.
    EXPECT_EQ(driver.codes(), (QList<int>{4, 16, 17, 17}));
    EXPECT_EQ(driver.received().size(), 4 * 260);
}

TEST_F(MonitorTest, RetriesUntilTheDriverListensAndReconnectsWhenDropped)
{
    // Saved before closing, because the monitor keeps trying this port and the server has to come
    // back on the same one.
    const quint16 port = driver.port();
    driver.server().close();
    monitor = std::make_unique<OrvixMonitor>(50);
    QTest::qWait(200);
    EXPECT_FALSE(monitor->isSubscribed());
    ASSERT_TRUE(driver.server().listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(driver.waitForClient());
    ASSERT_TRUE(driver.waitForCodes(1));
    driver.drop();
    ASSERT_TRUE(driver.waitForClient());
    ASSERT_TRUE(driver.waitForCodes(1)) << "subscribes again on the new connection";
}

TEST_F(MonitorTest, AFirstWordThatStartsNoRecordClosesTheConnection)
{
    connectMonitor();
    QTcpSocket *first = monitor->socket();
    QByteArray junk(260, '\0');
    orvixrecord::writeNetwork(junk.data(), 0x7777);
    driver.send(junk);
    // The monitor replaces its socket when it gives up a connection, so a changed pointer shows
    // that the junk was rejected. The driver then lets go of its old end to take the new
    // connection and its fresh subscription.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->socket() != first; }, 5000));
    driver.drop();
    ASSERT_TRUE(driver.waitForClient());
    ASSERT_TRUE(driver.waitForCodes(1));
}
