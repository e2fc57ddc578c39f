// penaligner's driver client against a loopback fake driver: the bytes of
// every writer, the subscription, retries and reconnection, taps, and the
// framing of what the driver sends.
#include "orvixmonitor.h"

#include <fakepeers.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>
#include <random>

using penaligner::OrvixMonitor;

namespace {

// A control record from the hex of its leading bytes, zero-filled to 260.
QByteArray control(const char *hex)
{
    // Two hex digits make one byte, so "00000013" gives 4 bytes followed by 256 zeros. The text
    // must not describe more than 260 bytes.
    QByteArray bytes = QByteArray::fromHex(hex);
    bytes.append(QByteArray(260 - bytes.size(), '\0'));
    return bytes;
}

QByteArray position(int x, int y, int code)
{
    return OrvixEventRecord::position(x, y, code).toBytes();
}

// The arguments are not in word order: the battery goes into word 3 and the palette into word 4.
QByteArray status(int connected, int paletteVisible, int battery)
{
    OrvixEventRecord r;
    r.words[0] = ORVIX_EVENT_STATUS;
    r.words[1] = connected;
    r.words[3] = battery;
    r.words[4] = paletteVisible;
    r.words[15] = 1;
    return r.toBytes();
}

// The two codes differ in byte order. The subscription has its code 4 and its value 1 with the low
// byte first, while the preferences start has 0x12 with the high byte first. A writer that mixes
// the orders up fails the comparison.
const QByteArray kSubscribe = control("0400000001000000");
const QByteArray kPreferencesStart = control("00000012");

// A fake driver with one subscribed monitor.
struct Connected
{
    // The driver is declared first so that the monitor is destroyed before it and still has a peer
    // when it goes.
    FakeDriver driver;
    std::unique_ptr<OrvixMonitor> monitor;

    // Listening comes first because a monitor built with true connects by itself. A false result
    // means that the port could not be opened or that the two opening records did not arrive. The
    // caller has to assert it, as the other members rely on a live connection.
    bool start()
    {
        if (!driver.listen())
            return false;
        monitor = std::make_unique<OrvixMonitor>(true, quint8(ORVIX_FORMAT_DEVICE));
        return driver.waitForRecords(0, 2);
    }
    // Sends bytes to the newest connection and waits until they have
    // arrived (the monitor reads before the spy hears of them).
    void feed(const QByteArray &bytes)
    {
        // Slots run in the order in which they were connected, so the spy made here hears of the
        // data after the monitor. An empty array brings no readyRead and costs the full five
        // seconds.
        QSignalSpy read(monitor->socket(), &QTcpSocket::readyRead);
        driver.send(bytes);
        read.wait(5000);
        // Handles whatever is still queued after the first read, for example the rest of a long
        // stream.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(PenalignerMonitor, SubscribesThenEveryWriterSendsItsRecord)
{
    Connected c;
    ASSERT_TRUE(c.start());
    EXPECT_EQ(c.driver.records(0), (QList<QByteArray>{kSubscribe, kPreferencesStart}));
    EXPECT_TRUE(c.monitor->isSubscribed());

    // Words 1 to 20 get the values 1001 to 1020. All of them differ, so a shifted or swapped word
    // would show.
    QByteArray calibration = control("01000000");
    for (int i = 1; i <= 20; ++i)
        orvixrecord::writeHost(calibration.data() + 4 * i, 1000 + i);

    struct Case
    {
        const char *name;
        std::function<void(OrvixMonitor &)> write;
        QByteArray bytes;
    };
    // The cases share one connection and run in this order. Some codes go out low byte first
    // (0x14, 0x15, 0x09), others high byte first (0x0e, 0x13, 0x0d). In the records with values
    // the second word equals the number of bytes that follow it: 4 for the single value 7, 8 for
    // the pair 2 and 5.
    const QList<Case> cases = {
        {"calibration", [&](OrvixMonitor &m) { m.sendCalibration(calibration.constData()); }, calibration},
        {"toggle palette", [](OrvixMonitor &m) { m.togglePalette(); }, control("0000000e")},
        {"preferences quit", [](OrvixMonitor &m) { m.quitApp(); }, control("00000013")},
        {"reconnect", [](OrvixMonitor &m) { m.connectToOrvix(true); }, control("0000000a")},
        {"disconnect", [](OrvixMonitor &m) { m.connectToOrvix(false); }, control("0000000b")},
        {"record start", [](OrvixMonitor &m) { m.record("/d/x.raw"); }, control("140000002f642f782e726177")},
        // A path of 256 bytes fills the record to its end, without a zero byte.
        {"record start, a path filling its 256 bytes", [](OrvixMonitor &m) { m.record(QString(256, 'p')); },
         QByteArray::fromHex("14000000") + QByteArray(256, 'p')},
        {"record stop", [](OrvixMonitor &m) { m.stopRecord(); }, control("15000000")},
        {"connection type", [](OrvixMonitor &m) { m.writeOrvixConnectionType(4, "ab.raw"); },
         control("0900000004000000"
                 "61622e726177")},
        // The name field holds 32 bytes; a longer name is cut there.
        {"connection type, long name",
         [](OrvixMonitor &m) { m.writeOrvixConnectionType(1, QString(40, 'n')); },
         control("0900000001000000"
                 "6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e6e")},
        {"diagnostics", [](OrvixMonitor &m) { m.requestDiagnostics(); }, control("0000000d")},
        {"command with a value", [](OrvixMonitor &m) { m.writeCommand(16, 7); },
         control("000000100000000400000007")},
        {"setting", [](OrvixMonitor &m) { m.writeSetting(2, 5); },
         control("0000000c000000080000000200000005")},
    };
    // Subscription and preferences start are already there, so the first case is record 3, at
    // index 2.
    int expected = 2;
    for (const Case &k : cases) {
        k.write(*c.monitor);
        // Hands the bytes to the system at once instead of leaving them in the socket's buffer
        // until the event loop runs.
        c.monitor->socket()->flush();
        ++expected;
        ASSERT_TRUE(c.driver.waitForRecords(0, expected)) << k.name;
        EXPECT_EQ(c.driver.records(0).at(expected - 1).toHex(), k.bytes.toHex()) << k.name;
    }
    // The raw byte count catches surplus bytes, which a comparison of whole records could
    // overlook.
    EXPECT_EQ(c.driver.received.at(0).size(), expected * 260);
}

TEST(PenalignerMonitor, WritesNothingBeforeSubscribing)
{
    FakeDriver driver;
    ASSERT_TRUE(driver.listen());
    // With false the monitor does not connect by itself, so there is no socket yet and every
    // writer has to cope with that.
    OrvixMonitor monitor(false, quint8(ORVIX_FORMAT_DEVICE));
    const char record[260] = {1};
    monitor.sendCalibration(record);
    monitor.togglePalette();
    monitor.quitApp();
    monitor.connectToOrvix(true);
    monitor.record("x");
    monitor.stopRecord();
    monitor.writeOrvixConnectionType(4, "x");
    monitor.requestDiagnostics();
    // These writers report the number 0 when nothing was sent.
    EXPECT_EQ(monitor.writeCommand(16, 1), 0);
    EXPECT_EQ(monitor.writeSetting(2, 1), 0);
    EXPECT_EQ(monitor.writeCommand(ORVIX_COMMAND_SHOW_PALETTE), 0);
    EXPECT_EQ(monitor.socket(), nullptr);

    // Once connected, only the two opening records may arrive. Calls made earlier are dropped, not
    // queued for later.
    monitor.monitorConnect();
    ASSERT_TRUE(driver.waitForRecords(0, 2));
    // Gives any late bytes a chance to arrive before the total is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(driver.records(0), (QList<QByteArray>{kSubscribe, kPreferencesStart}));
    EXPECT_EQ(driver.received.at(0).size(), 2 * 260);
}

TEST(PenalignerMonitor, RetriesEvery400MsUntilTheDriverListens)
{
    // A port nobody listens on yet.
    FakeDriver driver;
    ASSERT_TRUE(driver.listen());
    // Listening once and closing again yields a port number that was free a moment ago, so the
    // monitor's first attempt is refused and the same port can be opened later.
    const quint16 port = driver.port();
    driver.server.close();

    OrvixMonitor monitor(true, quint8(ORVIX_FORMAT_DEVICE));
    EXPECT_EQ(monitor.retryDelayMs(), 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.retryPending(); }, 10000));
    QElapsedTimer sinceRefused;
    // The clock starts a little after the retry timer, since the test first has to notice that a
    // retry is pending. The check below therefore asks for 350 ms and not the full 400.
    sinceRefused.start();
    ASSERT_TRUE(driver.listen(port));
    ASSERT_TRUE(driver.waitForRecords(0, 2));
    // The next attempt waited for the retry delay.
    EXPECT_GE(sinceRefused.elapsed(), 350);
    EXPECT_TRUE(monitor.isSubscribed());
}

TEST(PenalignerMonitor, TapsAverageTheLastFourPositions)
{
    using Tap = QPair<int, int>;
    // Code 1 is the pen down at a position. The position that comes with the ending code is not
    // averaged.
    struct Step
    {
        int x, y, code;
    };
    struct Case
    {
        const char *name;
        QList<Step> steps;
        QList<Tap> taps;
    };
    // In the first case the last four x values add up to 403 and give 100.75, cut to 100; the y
    // values add up to -14 and give -3.5, cut to -3. Distance is measured in a straight line:
    // (1030, 1030) is about 42 from (1000, 1000), and (1030, 1040) is exactly 50, so both count as
    // repeats. Before the first tap the previous one is taken to be (-500, -500), which swallows
    // (-480, -490) at a distance of about 22.
    const QList<Case> cases = {
        {"six positions then pen up: mean of the last four, cut toward zero",
         {{90, 50, 1}, {95, 50, 1}, {101, -3, 1}, {100, -4, 1}, {101, -3, 1}, {101, -4, 1}, {0, 0, 0}},
         {{100, -3}}},
        {"negative mean cuts toward zero", {{-101, -7, 1}, {-100, -8, 1}, {0, 0, 0}}, {{-100, -7}}},
        {"first tap within 50 of (-500, -500) gives nothing; the tap goes on",
         {{-480, -490, 1}, {0, 0, 0}, {800, 900, 1}, {0, 0, 0}},
         {{800, 900}}},
        {"a second tap within 50 of the first counts once",
         {{1000, 1000, 1}, {0, 0, 0}, {1030, 1030, 1}, {0, 0, 0}, {1200, 1000, 1}, {0, 0, 0}},
         {{1000, 1000}, {1200, 1000}}},
        {"exactly 50 away is the same tap",
         {{1000, 1000, 1}, {0, 0, 0}, {1030, 1040, 1}, {0, 0, 0}},
         {{1000, 1000}}},
        {"a pen up without a tap gives nothing", {{0, 0, 0}, {700, 700, 0}}, {}},
        {"other codes end a tap like a pen up", {{300, 300, 1}, {300, 300, 2}}, {{300, 300}}},
        {"a hover with the second button (code 8 at a position) changes nothing",
         {{400, 400, 1}, {900, 900, 8}, {400, 400, 1}, {0, 0, 0}},
         {{400, 400}}},
    };
    for (const Case &k : cases) {
        // A new monitor for each case is needed because the last tap is remembered, and it would
        // decide whether the next case's first tap counts.
        Connected c;
        ASSERT_TRUE(c.start()) << k.name;
        QSignalSpy taps(c.monitor.get(), &OrvixMonitor::penUp);
        QByteArray stream;
        for (const Step &s : k.steps)
            stream += position(s.x, s.y, s.code);
        c.feed(stream);
        QList<Tap> got;
        for (const QList<QVariant> &t : taps)
            got.append({t.at(0).toInt(), t.at(1).toInt()});
        EXPECT_EQ(got, k.taps) << k.name;
        // Older positions are let go, so a long press cannot make the list grow.
        EXPECT_LE(c.monitor->heldPositions(), 4) << k.name;
    }
}

TEST(PenalignerMonitor, ShowCalibrationRecordQuitsEvenInTheMiddleOfATap)
{
    Connected c;
    ASSERT_TRUE(c.start());
    QSignalSpy taps(c.monitor.get(), &OrvixMonitor::penUp);
    // Code 8 quits only at (0, 0); at another position it is a hover. The bytes are sent from
    // inside exec(), because a quit before the loop runs would be lost.
    QTimer::singleShot(0, [&] { c.driver.send(position(500, 500, 1) + position(0, 0, 8), 0); });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    bound.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // The pen never went up, so the position at (500, 500) must not be reported as a tap.
    EXPECT_EQ(taps.count(), 0);
}

TEST(PenalignerMonitor, MixedRecordsStayInStepInOneReadAndSplitAtEveryByte)
{
    Connected c;
    ASSERT_TRUE(c.start());
    QSignalSpy taps(c.monitor.get(), &OrvixMonitor::penUp);
    QSignalSpy palette(c.monitor.get(), &OrvixMonitor::paletteVisible);
    QSignalSpy connected(c.monitor.get(), &OrvixMonitor::receiverConnected);
    QSignalSpy battery(c.monitor.get(), &OrvixMonitor::batteryLevel);
    QSignalSpy diagnostics(c.monitor.get(), &OrvixMonitor::hardwareDiagnosticsComplete);

    // The negative value checks that the sign survives the conversion from the wire.
    OrvixDiagnosticsRecord d;
    d.values[0] = 6;
    d.values[3] = -2;
    // Taps alternate between two far points so that each one counts.
    const auto stream = [&](int round) {
        const int x = round % 2 ? 3000 : 1000;
        // Every third round carries battery 1, the others 0, which is what the battery count at
        // the end relies on.
        return status(1, 1, round % 3 == 0 ? 1 : 0) + orvixCommandRecord(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE)
            + d.toBytes() + position(x, 2000, 1) + position(x, 2000, 0);
    };
    c.feed(stream(1));
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps.at(0).at(0).toInt(), 3000);
    EXPECT_EQ(palette.count(), 1);
    EXPECT_EQ(diagnostics.count(), 1);
    EXPECT_EQ(c.monitor->diagnostics()[0], 6);
    EXPECT_EQ(c.monitor->diagnostics()[3], -2);

    // Only values change between rounds, never the length, so one size serves for all of them.
    const int size = stream(0).size();
    // Each pass splits the stream one byte later, so the cut falls inside every field and on every
    // border between records. The first part must wait in the monitor until the second arrives.
    // Round cut + 1 keeps the x values alternating after round 1.
    for (int cut = 1; cut < size; ++cut) {
        const QByteArray bytes = stream(cut + 1);
        c.feed(bytes.left(cut));
        c.feed(bytes.mid(cut));
        ASSERT_EQ(taps.count(), cut + 1) << "cut at " << cut;
    }
    // The uncut stream and the size - 1 cut ones make size rounds, numbered 1 to size. Those
    // divisible by 3 number size / 3, and only they report the battery.
    EXPECT_EQ(palette.count(), size);
    EXPECT_EQ(diagnostics.count(), size);
    EXPECT_EQ(battery.count(), size / 3);
    EXPECT_TRUE(connected.last().at(0).toBool());
    EXPECT_EQ(c.monitor->socket()->bytesAvailable(), 0);
}

TEST(PenalignerMonitor, HardwareInformationRecordIsReadWhole)
{
    Connected c;
    ASSERT_TRUE(c.start());
    QSignalSpy info(c.monitor.get(), &OrvixMonitor::hardwareInfoUpdated);
    QByteArray record(256, '\0');
    // The code 2 in the first word makes this a hardware information record. Each replacement is
    // as long as the part it replaces; another length would shift the fields behind it and change
    // the 256 bytes of the record.
    orvixrecord::writeNetwork(record.data(), 2);
    record.replace(8, 4, "fw12");
    record.replace(40, 32, QByteArray(32, 'O')); // no zero byte: ends at 32
    orvixrecord::writeNetwork(record.data() + 108, 77);
    orvixrecord::writeNetwork(record.data() + 120, 3);
    c.feed(record + position(10, 10, 1) + position(10, 10, 0));
    EXPECT_EQ(info.count(), 1);
    EXPECT_EQ(c.monitor->firmware(), QByteArray("fw12"));
    EXPECT_EQ(c.monitor->oemName(), QByteArray(32, 'O'));
    EXPECT_EQ(c.monitor->hardwareId(), 77);
    EXPECT_EQ(c.monitor->deviceType(), 3);
}

TEST(PenalignerMonitor, DriverRestartGivesSubscriptionAndPreferencesStartAgain)
{
    Connected c;
    ASSERT_TRUE(c.start());
    // Replaces the usual 400 ms so that the test does not wait for them.
    c.monitor->setRetryDelayMs(50);
    QSignalSpy connected(c.monitor.get(), &OrvixMonitor::receiverConnected);
    // The port is noted before stopping, as the restarted driver has to be found at the same
    // place.
    const quint16 port = c.driver.port();
    c.driver.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.monitor->isSubscribed(); }, 10000));
    EXPECT_FALSE(connected.isEmpty());
    EXPECT_FALSE(connected.last().at(0).toBool());
    ASSERT_TRUE(c.driver.listen(port));
    // The fake keeps the old connection at index 0, so the new one is index 1.
    ASSERT_TRUE(c.driver.waitForRecords(1, 2));
    EXPECT_EQ(c.driver.records(1), (QList<QByteArray>{kSubscribe, kPreferencesStart}));
}

TEST(PenalignerMonitor, AStreamOutOfStepIsDroppedAndTheMonitorConnectsAgain)
{
    Connected c;
    ASSERT_TRUE(c.start());
    // 99 starts no record; the bytes after it could never be framed.
    c.driver.send(QByteArray::fromHex("00000063") + position(5, 5, 1) + position(5, 5, 0), 0);
    // A second connection can only appear if the monitor gave up the first one.
    ASSERT_TRUE(c.driver.waitForRecords(1, 2));
    EXPECT_EQ(c.driver.records(1), (QList<QByteArray>{kSubscribe, kPreferencesStart}));
    // The new connection reads normally.
    QSignalSpy taps(c.monitor.get(), &OrvixMonitor::penUp);
    c.driver.send(position(700, 700, 1) + position(700, 700, 0), 1);
    EXPECT_TRUE(taps.wait(5000));
}

TEST(PenalignerMonitor, SurvivesRandomTruncatedAndOutOfStepStreams)
{
    Connected c;
    ASSERT_TRUE(c.start());
    // Many rounds force a reconnection, and the default delay would add up over 150 of them.
    c.monitor->setRetryDelayMs(10);
    // The fixed seed gives the same streams in every run, so a round named in a failure can be
    // repeated.
    std::mt19937 random(20261217);
    const QList<QByteArray> pieces = {position(100, 100, 1), position(3000, 3000, 0), status(1, 0, 1),
                                      orvixCommandRecord(ORVIX_COMMAND_APP_QUIT),
                                      OrvixDiagnosticsRecord().toBytes()};
    for (int round = 0; round < 150; ++round) {
        QByteArray bytes;
        const int parts = 1 + int(random() % 6);
        for (int p = 0; p < parts; ++p) {
            // A quarter of the parts are random bytes, a quarter are cut records and half are
            // whole ones.
            switch (random() % 4) {
            case 0: { // random bytes
                QByteArray junk(int(random() % 300), '\0');
                for (char &ch : junk)
                    ch = char(random());
                bytes += junk;
                break;
            }
            case 1: // a record cut short
                bytes += pieces.at(int(random() % pieces.size())).left(int(random() % 255));
                break;
            default:
                bytes += pieces.at(int(random() % pieces.size()));
            }
        }
        const int client = c.driver.clients.size() - 1;
        // The connection may have been dropped in the meantime, and feeding it would only wait for
        // a read that never comes.
        if (c.driver.client(client)->state() == QAbstractSocket::ConnectedState)
            c.feed(bytes);
        // The monitor reconnects after a stream out of step; go on there.
        const bool again = QTest::qWaitFor(
            [&] {
                // Both ends are asked, since the fake can see a connection before the monitor has
                // subscribed on it.
                return c.driver.clients.last()->state() == QAbstractSocket::ConnectedState
                    && c.monitor->isSubscribed();
            },
            5000);
        ASSERT_TRUE(again) << "round " << round;
        // An incomplete record may stay buffered and become the start of the next round, but a
        // longer remainder would mean that the monitor had stopped reading.
        ASSERT_LT(c.monitor->socket()->bytesAvailable(), 260) << "round " << round;
        ASSERT_LE(c.monitor->heldPositions(), 4);
    }
}
