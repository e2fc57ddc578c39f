// The real driver and the real wheel: the receiver connects, the wheel shows
// and the driver's status says so; "close" ends the wheel.
#include "dialfixture.h"

#include <childprogram.h>

#include <QDir>
#include <QFile>

#include <cstring>

namespace {

// One raw packet record: a 64-bit little-endian pause, then a hovering pen
// position packet.
QByteArray packet(qint64 delayMs)
{
    QByteArray record(16, '\0');
    for (int i = 0; i < 8; ++i)
        record[i] = char((delayMs >> (8 * i)) & 0xff);
    const int xr = (1000 + 4096) * 4, yr = 800 * 4;
    const unsigned char bytes[8] = {3,
                                    (unsigned char)(yr & 0xff),
                                    (unsigned char)(yr >> 8),
                                    (unsigned char)(xr & 0xff),
                                    (unsigned char)((xr >> 8) & 0x7f),
                                    0,
                                    0x60,
                                    0};
    std::memcpy(record.data() + 8, bytes, 8);
    return record;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A format-1 client of the driver that keeps the last status record.
struct StatusWatcher
{
    QTcpSocket socket;
    OrvixRecordReader reader;
    OrvixEventRecord last;
    bool seen = false;
    void pump()
    {
        reader.append(socket.readAll());
        QByteArray r;
        while (reader.next(&r)) {
            if (r.size() == orvixrecord::kEventSize
                && orvixrecord::readHost(r.constData()) == ORVIX_EVENT_STATUS) {
                last = OrvixEventRecord::fromBytes(r.constData());
                seen = true;
            }
        }
    }
    bool waitForWord(int word, int value, int timeoutMs = 30000)
    {
        return QTest::qWaitFor(
            [&] {
                pump();
                return seen && last.words[word] == value;
            },
            timeoutMs);
    }
};

} // namespace

TEST(DialWithDriver, ReceiverConnectsTheWheelShowsAndCloseEndsIt)
{
    const quint16 port = freePort();
    qputenv("ORVIX_DRIVER_PORT", QByteArray::number(port));
    qputenv("ORVIX_DRIVER_SETTINGS_DIR", QFile::encodeName(testenv::systemConfigFolder()));
    const QString dumps = testenv::root() + "/dumps";
    QDir().mkpath(dumps);
    qputenv("ORVIX_DRIVER_DUMP_DIR", QFile::encodeName(dumps));
    qputenv("ORVIX_SYSTEMD_UNIT_DIR", QFile::encodeName(testenv::root() + "/units"));
    // Shared memory is machine-wide: a prefix of this process keeps runs
    // of the suite side by side apart.
    qputenv("ORVIX_WHEEL_SHM_PREFIX",
            "driverlink-" + QByteArray::number(QCoreApplication::applicationPid()) + "-");
    {
        // A hovering pen, then a long pause that keeps the receiver connected.
        QFile file(dumps + "/hover.raw");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(packet(15) + packet(600000));
    }
    ChildProgram driver;
    ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port), 30000));

    StatusWatcher watcher;
    watcher.socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(watcher.socket.waitForConnected(10000));
    watcher.socket.write(OrvixControlRecord::subscribe(ORVIX_FORMAT_DEVICE, "watcher").toBytes());

    ChildProgram wheel;
    ASSERT_TRUE(wheel.start("orvixdial"));
    WheelClient client;
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.connect(200); }, 30000)) << qPrintable(wheel.output());

    // The receiver (a replayed file) connects: the wheel shows, word 4 turns 1.
    watcher.socket.write(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, "hover.raw").toBytes());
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
