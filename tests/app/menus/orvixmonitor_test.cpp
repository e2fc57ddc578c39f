// vellumo's driver monitor against a loopback fake driver: the subscription,
// the pseudo-button bands, which records count, framing across reads, the
// default bands stored when the Tovald file exists, and bad streams.
#include "menus/orvixmonitor.h"

#include "base/attributemanager.h"
#include "shell/vellumo.h"

#include <fakepeers.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

#include <memory>
#include <random>

using vellumo::OrvixMonitor;

namespace {

// A position record with 0 as its last argument, the only kind the monitor counts. The tests use 1
// and 2 there for positions that must be ignored.
QByteArray penUp(int x, int y)
{
    return OrvixEventRecord::position(x, y, 0).toBytes();
}

// Restores the Tovald path after a test points it elsewhere.
struct TovaldPath
{
    // The old path is saved in the initializer, before the body replaces it; the other way round
    // the destructor would restore the test's own path.
    explicit TovaldPath(const QString &path) : saved(OrvixMonitor::tovaldPath())
    {
        OrvixMonitor::setTovaldPath(path);
    }
    ~TovaldPath() { OrvixMonitor::setTovaldPath(saved); }
    QString saved;
};

class DriverMonitor : public ::testing::Test
{
protected:
    // The driver must listen before a monitor is made, because a monitor tries to connect only
    // once.
    void SetUp() override { ASSERT_TRUE(driver.listen()); }

    // Call this before creating the monitor that is to use the bands. A point in a band has x
    // below the edge and y between two neighbouring bounds.
    void storeBands(int edge, const QVariantList &bounds)
    {
        store.setValue("Pseudobuttons", "x", edge);
        store.setValue("Pseudobuttons", "bounds", bounds);
    }
    // A monitor that has subscribed to the fake driver.
    std::unique_ptr<OrvixMonitor> subscribed()
    {
        auto monitor = std::make_unique<OrvixMonitor>(nullptr, &store);
        // The new connection is accepted only once events are processed, which has not happened
        // yet, so the present size is the index the new client will get.
        const int client = driver.clients.size();
        EXPECT_TRUE(driver.waitForRecords(client, 1));
        return monitor;
    }
    // Sends bytes and waits until they have arrived at the monitor.
    void feed(OrvixMonitor &monitor, const QByteArray &bytes)
    {
        // The spy is made before the bytes are sent, so their arrival cannot be missed. After the
        // wait, processEvents() lets events that are still pending run before the caller checks.
        QSignalSpy read(monitor.socket(), &QTcpSocket::readyRead);
        driver.send(bytes);
        read.wait(5000);
        QCoreApplication::processEvents();
    }

    // Names a file that does not exist, so a monitor in these tests does not store the default
    // bands over those a test has set.
    TovaldPath tovald{testenv::root() + "/no-Tovald"};
    // Monitors are local to the tests and are given its address; as a fixture member it outlives
    // them.
    AttributeManager store;
    FakeDriver driver;
};

} // namespace

TEST(DriverMonitorSubscription, RecordCarriesFormatOneAndTheProgramName)
{
    struct Case
    {
        QString name;
        QByteArray nameBytes;
    };
    // Longer than the name field on purpose: a record of 260 bytes less 8 in front leaves 252,
    // which is 251 characters and the closing zero.
    const QString longName(300, QLatin1Char('v'));
    const QList<Case> cases = {
        {"vellumo", "vellumo"},
        {"", ""},
        // Cut so that the zero byte is the record's last byte.
        {longName, QByteArray(251, 'v')},
    };
    for (const Case &k : cases) {
        const QByteArray r = OrvixMonitor::subscriptionRecord(k.name);
        ASSERT_EQ(r.size(), 260);
        EXPECT_EQ(r.left(8).toHex(), "0400000001000000");
        QByteArray expected = k.nameBytes;
        // Fills the field with zeros: "vellumo" has 7 bytes and gets 245, the cut name has 251 and
        // gets 1.
        expected.append(QByteArray(252 - expected.size(), '\0'));
        EXPECT_EQ(r.mid(8), expected) << qPrintable(k.name.left(20));
    }
}

TEST_F(DriverMonitor, SubscribesOnceWithItsOwnFileName)
{
    auto monitor = subscribed();
    QCoreApplication::processEvents();
    // Here that is the name of the test program, so the expected record is built from it and not
    // from a fixed text.
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(driver.received.at(0), OrvixMonitor::subscriptionRecord(own));
    // Nothing is sent after the subscription, whatever arrives.
    feed(*monitor, penUp(10, 1200) + orvixCommandRecord(ORVIX_COMMAND_APP_QUIT));
    // Still one record's length, so nothing was added to it.
    EXPECT_EQ(driver.received.at(0).size(), 260);
}

TEST_F(DriverMonitor, BandTable)
{
    // Four limits make three bands, one between each pair of neighbours: 1170 to 1390, 1390 to
    // 1600 and 1600 to 1820.
    const QVariantList defaults{1170, 1390, 1600, 1820};
    struct Case
    {
        const char *name;
        int edge;
        QVariantList bounds;
        int px, py;
        int band; // -1: no pseudoBtn
    };
    // All comparisons are strict, so y 1390 lies in no band and x 430 is already outside. With
    // limits out of order the pairs are taken as listed: for y 1500, 1600 to 1170 can never hold,
    // 1170 to 1390 does not, and 1390 to 1820 does, which is band 2.
    const QList<Case> cases = {
        {"band 0", 430, defaults, 10, 1200, 0},
        {"band 1", 430, defaults, 429, 1500, 1},
        {"band 2", 430, defaults, -50, 1819, 2},
        {"y at a limit", 430, defaults, 10, 1390, -1},
        {"y at the first limit", 430, defaults, 10, 1170, -1},
        {"y above the last limit", 430, defaults, 10, 1900, -1},
        {"x at the edge", 430, defaults, 430, 1200, -1},
        {"x right of the edge", 430, defaults, 2000, 1200, -1},
        {"no limits", 430, {}, 10, 1200, -1},
        {"one limit", 430, {1170}, 10, 1200, -1},
        {"out of order: the first strict test in list order wins",
         430,
         {1600, 1170, 1390, 1820},
         10,
         1500,
         2},
        {"out of order, middle pair", 430, {1600, 1170, 1390, 1820}, 10, 1300, 1},
        {"out of order, descending pair never holds", 430, {1600, 1170}, 10, 1300, -1},
    };
    for (const Case &k : cases) {
        storeBands(k.edge, k.bounds);
        auto monitor = subscribed();
        QSignalSpy bands(monitor.get(), &OrvixMonitor::pseudoBtn);
        // Asks for the band directly first, so a failure here points to the arithmetic and one
        // further down to the handling of the stream.
        EXPECT_EQ(monitor->bandAt(k.px, k.py), k.band) << k.name;
        // The same through the socket, between records that never count.
        feed(*monitor,
             OrvixEventRecord::position(k.px, k.py, 1).toBytes() + penUp(k.px, k.py) + penUp(5000, 5000));
        QList<int> got;
        for (const QList<QVariant> &b : bands)
            got.append(b.at(0).toInt());
        // At most one signal: of the three records the first is not a pen-up and the last lies
        // right of the edge.
        EXPECT_EQ(got, k.band < 0 ? QList<int>{} : QList<int>{k.band}) << k.name;
    }
}

TEST_F(DriverMonitor, OnlyPenUpPositionsCountAndEachRecordOfAReadIsExamined)
{
    storeBands(430, {1170, 1390, 1600, 1820});
    auto monitor = subscribed();
    QSignalSpy bands(monitor.get(), &OrvixMonitor::pseudoBtn);
    OrvixEventRecord drag = OrvixEventRecord::position(10, 1200, 2); // word 6 = 0
    // Carries the same 10 and 1200 as a pen-up in band 0, so only its event type keeps it from
    // counting.
    OrvixEventRecord status;
    status.words[0] = ORVIX_EVENT_STATUS;
    status.words[3] = 10;
    status.words[4] = 1200;
    status.words[6] = 1;
    OrvixDiagnosticsRecord diagnostics;
    // Seven records go out in one send. The first four must be passed over by their full length,
    // otherwise the three pen-ups behind them would not be recognised.
    feed(*monitor,
         drag.toBytes() + status.toBytes() + orvixCommandRecord(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE)
             + diagnostics.toBytes() + penUp(10, 1200) + penUp(10, 1700) + penUp(10, 1500));
    QList<int> got;
    for (const QList<QVariant> &b : bands)
        got.append(b.at(0).toInt());
    // The order is that of arrival: y 1200 is band 0, 1700 is band 2 and 1500 is band 1.
    EXPECT_EQ(got, (QList<int>{0, 2, 1}));
    // No signal that says the receiver is connected, ever.
    QSignalSpy connected(monitor.get(), &OrvixMonitor::receiverConnected);
    feed(*monitor, status.toBytes());
    EXPECT_TRUE(connected.isEmpty());
}

TEST_F(DriverMonitor, ARecordSplitAcrossReadsIsExaminedOnceWhole)
{
    storeBands(430, {1170, 1390});
    auto monitor = subscribed();
    QSignalSpy bands(monitor.get(), &OrvixMonitor::pseudoBtn);
    const QByteArray record = penUp(10, 1200);
    // From a single byte to 255. One monitor takes all the cuts, so each finished record must also
    // leave the stream in step for the next.
    for (int cut : {1, 4, 100, 255}) {
        feed(*monitor, record.left(cut));
        // The first part alone must not signal; the monitor has to wait for the rest.
        EXPECT_EQ(bands.count(), 0) << cut;
        feed(*monitor, record.mid(cut));
        EXPECT_EQ(bands.count(), 1) << cut;
        bands.clear();
    }
    // Every byte of the four records has been consumed.
    EXPECT_EQ(monitor->socket()->bytesAvailable(), 0);
}

TEST_F(DriverMonitor, TovaldFileDecidesTheStoredDefaults)
{
    const QString tovaldFile = testenv::root() + "/Tovald";
    struct Case
    {
        const char *name;
        bool fileExists;
        QVariant existsBefore; // invalid: not stored
        bool writes;
    };
    const QList<Case> cases = {
        {"absent", false, QVariant(), false},
        {"present, not stored yet", true, QVariant(), true},
        {"present, stored false", true, false, true},
        {"present, exists already true", true, true, false},
    };
    for (const Case &k : cases) {
        // Earlier cases may have created the file, and the absent case depends on it being gone.
        QFile::remove(tovaldFile);
        if (k.fileExists) {
            QFile f(tovaldFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        TovaldPath path(tovaldFile);
        {
            QSettings file(QSettings::IniFormat, QSettings::UserScope, "Kelvra", "Vellumo");
            // Clears what earlier cases stored. It has to happen before the AttributeManager below
            // is made, and the inner scope makes sure the removal is written by then.
            file.remove("Pseudobuttons");
        }
        AttributeManager fresh;
        if (k.existsBefore.isValid())
            fresh.setValue("Pseudobuttons", "exists", k.existsBefore);
        // The decision falls in the constructor, so the results can be checked straight away
        // without a driver record.
        OrvixMonitor monitor(nullptr, &fresh);
        if (k.writes) {
            EXPECT_TRUE(fresh.value("Pseudobuttons", "exists", false).toBool()) << k.name;
            EXPECT_EQ(monitor.marginEdge(), 430) << k.name;
            EXPECT_EQ(monitor.bandLimits(), (QList<int>{1170, 1390, 1600, 1820})) << k.name;
            // Stored in the settings file, for the next start.
            AttributeManager reread;
            EXPECT_EQ(reread.value("Pseudobuttons", "x", 0).toInt(), 430) << k.name;
        } else {
            // Nothing written, even with "x" and "bounds" missing.
            EXPECT_EQ(fresh.value("Pseudobuttons", "exists", QVariant()), k.existsBefore) << k.name;
            EXPECT_FALSE(fresh.value("Pseudobuttons", "x", QVariant()).isValid()) << k.name;
            // With nothing stored the edge is 100 and there are no limits, so no point can fall in
            // a band.
            EXPECT_EQ(monitor.marginEdge(), 100) << k.name;
            EXPECT_TRUE(monitor.bandLimits().isEmpty()) << k.name;
        }
    }
}

TEST_F(DriverMonitor, OneAttemptOnlyAndIdleAfterAStreamOutOfStep)
{
    storeBands(430, {1170, 1390});
    auto monitor = subscribed();
    QSignalSpy bands(monitor.get(), &OrvixMonitor::pseudoBtn);
    // The four bytes in front do not begin a valid record. The pen-up behind them would be band 0
    // on its own, but must not count once the stream is out of step.
    feed(*monitor, QByteArray::fromHex("00000063") + penUp(10, 1200));
    EXPECT_EQ(bands.count(), 0);
    // The driver's side is watched as well, to show that the monitor really closes the connection.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return driver.client(0)->state() != QAbstractSocket::ConnectedState; }, 10000));
    EXPECT_EQ(monitor->socket()->state(), QAbstractSocket::UnconnectedState);

    // A driver that is not running is not tried again either.
    const quint16 port = driver.port();
    driver.stop();
    OrvixMonitor refused(nullptr, &store);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return refused.socket()->state() == QAbstractSocket::UnconnectedState; }, 10000));
    ASSERT_TRUE(driver.listen(port));
    // Another client shows that the server accepts; the monitors stay away.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(driver.waitForClients(2));
    QCoreApplication::processEvents();
    // The two are the first monitor's old connection and the probe; a third would be a monitor
    // trying again.
    EXPECT_EQ(driver.clients.size(), 2);
    EXPECT_EQ(refused.socket()->state(), QAbstractSocket::UnconnectedState);
}

TEST_F(DriverMonitor, SurvivesRandomTruncatedAndOutOfStepStreams)
{
    storeBands(430, {1170, 1390, 1600, 1820});
    // A fixed seed gives the same streams on every run, so a failing round can be repeated.
    std::mt19937 random(1712);
    const QList<QByteArray> pieces = {
        penUp(10, 1200), penUp(3000, 3000), OrvixEventRecord::position(10, 1500, 1).toBytes(),
        orvixCommandRecord(ORVIX_COMMAND_APP_QUIT), OrvixDiagnosticsRecord().toBytes()};
    auto monitor = subscribed();
    for (int round = 0; round < 150; ++round) {
        if (monitor->socket()->state() != QAbstractSocket::ConnectedState)
            monitor = subscribed(); // the old one fell idle on a bad stream
        QByteArray bytes;
        const int parts = 1 + int(random() % 6);
        for (int p = 0; p < parts; ++p) {
            // Case 0 adds up to 299 random bytes, case 1 the first 0 to 254 bytes of a record, and
            // the two remaining values a whole one, so about half the parts are complete.
            switch (random() % 4) {
            case 0: {
                QByteArray junk(int(random() % 300), '\0');
                for (char &ch : junk)
                    ch = char(random());
                bytes += junk;
                break;
            }
            case 1:
                bytes += pieces.at(int(random() % pieces.size())).left(int(random() % 255));
                break;
            default:
                bytes += pieces.at(int(random() % pieces.size()));
            }
        }
        feed(*monitor, bytes);
        // Whatever was sent, the unread rest stays below 260 bytes, so bytes do not pile up in the
        // socket over the rounds.
        ASSERT_LT(monitor->socket()->bytesAvailable(), 260) << "round " << round;
    }
}

TEST_F(DriverMonitor, TheMainWindowCreatesItsMonitorAtStartOnItsOwnStore)
{
    // Neither the stored defaults (430 and four limits) nor the 100 used without settings, so the
    // values below can only come from here.
    storeBands(250, {10, 20});
    {
        Vellumo window;
        ASSERT_NE(window.m_orvixMonitor, nullptr);
        EXPECT_EQ(window.m_orvixMonitor->marginEdge(), 250);
        EXPECT_EQ(window.m_orvixMonitor->bandLimits(), (QList<int>{10, 20}));
        // The window's monitor is the first to connect in this test, hence client 0.
        EXPECT_TRUE(driver.waitForRecords(0, 1));
    }
    // The window deletes it: the connection closes.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return driver.client(0)->state() != QAbstractSocket::ConnectedState; }, 10000));
}
