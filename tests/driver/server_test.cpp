#include "driverfixtures.h"
#include "programstarts.h"

#include <fakeseams.h>
#include <otheruser.h>
#include <mouseinjector.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>

using kelvra::wbapi::Event;

namespace {

// How long each pen event took on the reader thread. A wait for a client
// would slow every event once its socket is full; a busy machine may
// preempt the thread for a moment now and then, hence a few are allowed.
struct EventTimes
{
    static constexpr qint64 kSlowNs = 100 * 1000 * 1000LL;
    static constexpr int kAllowedSlow = 2;
    template <class F> void time(F f)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        const qint64 ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (ns > longestNs)
            longestNs = ns;
        if (ns > kSlowNs)
            ++slow;
    }
    std::atomic<int> slow{0};
    std::atomic<qint64> longestNs{0};
};

class Server : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("ORVIX_DRIVER_PORT", "0");
        qputenv("ORVIX_DRIVER_DUMP_DIR", QFile::encodeName(testenv::root() + "/dumps"));
        make();
    }
    void TearDown() override
    {
        if (connection)
            connection->setInterface(nullptr);
    }
    void make()
    {
        if (connection)
            connection->setInterface(nullptr);
        iface.reset();
        connection = std::make_unique<BoardConnection>(kelvra::wbapi::Port(), scriptedFactory(&board));
        iface = std::make_unique<CaliRavoInterface>(connection.get());
        iface->setPeerRule([](uid_t) { return true; });
        connection->setInterface(iface.get());
    }
    std::unique_ptr<TestClient> client(int format = -1)
    {
        auto c = std::make_unique<TestClient>();
        EXPECT_TRUE(c->connectTo(iface->serverPort()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return iface->clientCount() >= 1; }, 10000));
        if (format >= 0) {
            EXPECT_TRUE(c->subscribe(format));
        }
        return c;
    }

    RecordingMouseInjector injector;
    seams::ScopedInstall<MouseInjector> guard{&injector};
    ScriptedBoard *board = nullptr;
    std::unique_ptr<BoardConnection> connection;
    std::unique_ptr<CaliRavoInterface> iface;
};

} // namespace

TEST_F(Server, SubscriptionFormatsDecideThePositionRecords)
{
    iface->replaceCalibration(affineCalibration());
    auto none = client(ORVIX_FORMAT_NO_POSITION);
    auto device = client(ORVIX_FORMAT_DEVICE);
    auto other = client(5);
    auto screen = client(ORVIX_FORMAT_SCREEN);
    iface->sendPenEvent(4102, 3102, 1); // screen (1000.5, 750.5)
    iface->sendHardwareInfo({});
    for (TestClient *c : {device.get(), other.get(), screen.get()})
        ASSERT_TRUE(QTest::qWaitFor(
            [c] {
                c->pump();
                return !c->events(ORVIX_EVENT_POSITION).isEmpty();
            },
            10000));
    EXPECT_EQ(device->events(ORVIX_EVENT_POSITION)[0].words[3], 4102);
    EXPECT_EQ(other->events(ORVIX_EVENT_POSITION)[0].words[4], 3102);
    EXPECT_EQ(screen->events(ORVIX_EVENT_POSITION)[0].words[3], 1000);
    EXPECT_EQ(screen->events(ORVIX_EVENT_POSITION)[0].words[4], 750);
    // Status records reach every client; the no-position one got no position.
    iface->sendPaletteVisible(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            none->pump();
            return none->events(ORVIX_EVENT_STATUS).size() >= 5;
        },
        10000));
    EXPECT_TRUE(none->events(ORVIX_EVENT_POSITION).isEmpty());

    // The show-calibration record reaches a screen client converted from (0, 0).
    connection->sendShowCalibration();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            screen->pump();
            return screen->events(ORVIX_EVENT_POSITION).size() == 2;
        },
        10000));
    const OrvixEventRecord show = screen->events(ORVIX_EVENT_POSITION)[1];
    EXPECT_EQ(show.words[7], 8);
    EXPECT_EQ(show.words[3], -25);
    EXPECT_EQ(show.words[4], -25);
}

TEST_F(Server, TwoRecordsInOneWriteAreBothExecutedInOrder)
{
    auto c = client();
    c->sendBytes(OrvixControlRecord::subscribe(ORVIX_FORMAT_DEVICE, "two").toBytes()
                 + OrvixControlRecord::command(ORVIX_COMMAND_SHOW_PALETTE).toBytes());
    ASSERT_TRUE(c->waitForRecords(2));
    const QList<OrvixEventRecord> status = c->events(ORVIX_EVENT_STATUS);
    ASSERT_EQ(status.size(), 2);
    EXPECT_EQ(status[0].words[4], 0);
    EXPECT_EQ(status[1].words[4], 1);
    const std::array<qint32, 24> expected = {1,  0, 0, 0, 1, 0, 0, 1, 0, -1, 3, 1,
                                             -1, 1, 0, 1, 0, 0, 0, 0, 0, 0,  0, 0};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(status[1].words[size_t(i)], expected[size_t(i)]) << i;
    for (int i = 24; i < 64; ++i)
        EXPECT_EQ(status[1].words[size_t(i)], 0);
}

TEST_F(Server, DiagnosticsGoOnlyToTheSender)
{
    auto asker = client();
    auto other = client(ORVIX_FORMAT_DEVICE);
    asker->send(OrvixControlRecord::command(ORVIX_COMMAND_DIAGNOSTICS));
    // The other client's subscription sent the asker a status record first.
    ASSERT_TRUE(asker->waitForRecords(2));
    ASSERT_EQ(asker->records[1].size(), 24);
    OrvixDiagnosticsRecord d;
    ASSERT_TRUE(OrvixDiagnosticsRecord::fromBytes(asker->records[1].constData(), 24, &d));
    EXPECT_EQ(d.values[0], 6); // not connected
    // The next thing the other client receives is the palette status.
    asker->send(OrvixControlRecord::command(ORVIX_COMMAND_HIDE_PALETTE));
    ASSERT_TRUE(other->waitForRecords(2));
    EXPECT_EQ(other->records[1].size(), 256);
}

TEST_F(Server, CommandBroadcastsReachEveryClientInStep)
{
    auto quiet = client();
    auto subscribed = client(ORVIX_FORMAT_DEVICE);
    iface->sendPenEvent(1, 2, 0);
    subscribed->send(OrvixControlRecord::command(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE));
    ASSERT_TRUE(subscribed->waitForRecords(3));
    iface->sendPenEvent(3, 4, 0);
    quiet->send(OrvixControlRecord::command(ORVIX_COMMAND_APP_QUIT));
    ASSERT_TRUE(subscribed->waitForRecords(5));
    ASSERT_TRUE(quiet->waitForRecords(3));
    QList<int> sizes;
    for (const QByteArray &r : subscribed->records)
        sizes << r.size();
    EXPECT_EQ(sizes, (QList<int>{256, 256, 260, 256, 260}));
    EXPECT_EQ(orvixrecord::readNetwork(quiet->records[1].constData()), 14);
    EXPECT_EQ(orvixrecord::readNetwork(quiet->records[2].constData()), 15);
}

TEST_F(Server, BatteryLowIsFlaggedOnceAndSettingsAreStored)
{
    auto c = client(ORVIX_FORMAT_DEVICE);
    iface->sendBatteryMsg(1);
    iface->driverDisconnected();
    ASSERT_TRUE(c->waitForRecords(3));
    EXPECT_EQ(c->events(ORVIX_EVENT_STATUS)[1].words[3], 1);
    EXPECT_EQ(c->events(ORVIX_EVENT_STATUS)[2].words[3], 0);

    c->send(OrvixControlRecord::updateSetting(3, 2));
    c->send(OrvixControlRecord::updateSetting(9, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return iface->button2Setting() == 2; }, 10000));
    EXPECT_EQ(iface->driverSettings().value(3), 2);
    EXPECT_EQ(iface->driverSettings().value(9), -1);
}

TEST_F(Server, ClientThatVanishesDuringBroadcastsHarmsNoOne)
{
    auto keeper = client(ORVIX_FORMAT_DEVICE);
    auto leaver = client(ORVIX_FORMAT_DEVICE);
    const int count = 400;
    std::atomic<bool> done{false};
    // Pen events come from the reader thread while the event loop handles
    // the close.
    std::thread reader([&] {
        for (int i = 0; i < count; ++i)
            iface->sendPenEvent(i, i, 1);
        done = true;
    });
    leaver->socket.abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    reader.join();
    ASSERT_TRUE(keeper->waitForRecords(1 + count, 30000));
    const QList<OrvixEventRecord> positions = keeper->events(ORVIX_EVENT_POSITION);
    ASSERT_EQ(positions.size(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(positions[i].words[3], i);
    EXPECT_TRUE(QTest::qWaitFor([&] { return iface->clientCount() == 1; }, 10000));
}

TEST_F(Server, ClientThatStopsReadingIsDroppedWithoutStallingOthers)
{
    auto keeper = client(ORVIX_FORMAT_DEVICE);
    auto stuck = client(ORVIX_FORMAT_DEVICE);
    stuck->socket.setReadBufferSize(1);
    // Smaller than the default, so that the socket buffers plus the queue
    // fill well within the run.
    iface->clientServer().setQueueLimit(64 * 1024);
    std::atomic<bool> done{false};
    std::atomic<int> keeperHas{0};
    EventTimes times;
    const int count = 20000; // far more than the socket buffers and a queue hold
    // Pen events come from the reader thread at a pace the keeper follows,
    // as a pen's would.
    std::thread reader([&] {
        for (int i = 0; i < count; ++i) {
            if (i % 200 == 0) {
                while (keeperHas.load() < i && !done)
                    std::this_thread::yield();
            }
            times.time([&] { iface->sendPenEvent(i, 0, 1); });
        }
        done = true;
    });
    // The keeper reads all the while.
    const bool all = QTest::qWaitFor(
        [&] {
            keeper->pump();
            keeperHas = keeper->records.size() - 1; // after its status record
            return keeperHas.load() >= count;
        },
        120000);
    done = true;
    reader.join();
    ASSERT_TRUE(all) << keeperHas.load();
    // Whole records, in order, nothing lost for the reading client.
    const QList<OrvixEventRecord> positions = keeper->events(ORVIX_EVENT_POSITION);
    ASSERT_EQ(positions.size(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(positions[i].words[3], i);
    // The stalled one is dropped, and no pen event waited for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return iface->clientCount() == 1; }, 10000));
    EXPECT_LE(times.slow.load(), EventTimes::kAllowedSlow) << "longest " << times.longestNs.load() << " ns";
}

namespace {

// A client that subscribes and then never reads, with a small receive
// buffer, so that its socket fills within a few hundred records.
int stalledClient(quint16 port, const QByteArray &name)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    const QByteArray subscribe = OrvixControlRecord::subscribe(ORVIX_FORMAT_DEVICE, name).toBytes();
    if (::send(fd, subscribe.constData(), size_t(subscribe.size()), 0) != subscribe.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the process writes to its standard output while it lives.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = ::dup(1);
        ::dup2(m_file.handle(), 1);
    }
    ~StdoutCapture() { restore(); }
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, 1);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// The whole pen path on the board's reader thread: the stalled client costs
// neither the mouse input nor the reading client an event, is dropped with
// a log line, and may connect again afterwards.
TEST_F(Server, StalledClientIsDroppedWithALogLineAndThePenPathGoesOn)
{
    iface->replaceCalibration(affineCalibration());
    auto keeper = client(ORVIX_FORMAT_DEVICE);
    const int statusBefore = keeper->events(ORVIX_EVENT_STATUS).size();
    const int stalled = stalledClient(iface->serverPort(), "stalled");
    ASSERT_GE(stalled, 0);
    // Its subscription has been handled once the status it sends to all is in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            keeper->pump();
            return keeper->events(ORVIX_EVENT_STATUS).size() > statusBefore;
        },
        10000));
    ASSERT_EQ(iface->clientCount(), 2);
    iface->clientServer().setQueueLimit(16 * 1024);
    const int recordsBefore = keeper->records.size();

    // Five megabytes: more than the stalled connection's socket buffers and
    // its queue hold.
    const int moves = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> keeperHas{0};
    EventTimes times;
    StdoutCapture output;
    std::thread reader([&] {
        for (int i = 0; i <= moves; ++i) {
            // At a pace the keeper follows, as a pen's would: never more
            // ahead of it than its queue holds.
            if (i % 50 == 0) {
                while (keeperHas.load() < i && !done)
                    std::this_thread::yield();
            }
            const double x = 100 + 4 * (i % 1000) + 2;
            const Event event = penEvent(i == 0 ? Event::PEN_DOWN : Event::PEN_MOVE, x, 2102, true);
            times.time([&] { connection->boardCallback(event); });
        }
        done = true;
    });
    const bool all = QTest::qWaitFor(
        [&] {
            keeper->pump();
            keeperHas = keeper->records.size() - recordsBefore;
            return keeperHas.load() > moves;
        },
        120000);
    done = true;
    reader.join();
    const QByteArray log = output.text();
    ASSERT_TRUE(all) << keeperHas.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return iface->clientCount() == 1; }, 10000));

    // Every event moved the mouse, and the reader got each record, in order.
    EXPECT_EQ(injector.events().size(), moves + 1);
    const QList<OrvixEventRecord> positions = keeper->events(ORVIX_EVENT_POSITION);
    ASSERT_EQ(positions.size(), moves + 1);
    for (int i = 0; i <= moves; ++i)
        ASSERT_EQ(positions[i].words[3], 100 + 4 * (i % 1000) + 2) << i;
    EXPECT_LE(times.slow.load(), EventTimes::kAllowedSlow) << "longest " << times.longestNs.load() << " ns";
    EXPECT_TRUE(log.contains("dropped client 1 \"stalled\"")) << log.right(2000).constData();

    // The dropped connection ends; the same program connects again and is served.
    const timeval bound = {10, 0};
    ::setsockopt(stalled, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char sink[65536];
    ssize_t n = 0;
    while ((n = ::recv(stalled, sink, sizeof sink, 0)) > 0) {
    }
    EXPECT_TRUE(n == 0 || errno == ECONNRESET) << std::strerror(errno);
    ::close(stalled);
    TestClient again;
    ASSERT_TRUE(again.connectAndSubscribe(iface->serverPort(), ORVIX_FORMAT_DEVICE, "stalled"));
    connection->boardCallback(penEvent(Event::PEN_MOVE, 1002, 2102, true));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            again.pump();
            return !again.events(ORVIX_EVENT_POSITION).isEmpty();
        },
        10000));
    EXPECT_EQ(again.events(ORVIX_EVENT_POSITION).first().words[3], 1002);
}

TEST_F(Server, RefusedPeerIsClosed)
{
    iface->setPeerRule([](uid_t) { return false; });
    TestClient c;
    c.socket.connectToHost(QHostAddress::LocalHost, iface->serverPort());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(iface->clientCount(), 0);
}

TEST_F(Server, ClientThatClosesBeforeItIsCheckedRunsNothing)
{
    // Connect, send a setting and close before the event loop looks at the
    // connection: the kernel then lists the client's row as root's, with no
    // socket behind it.
    const int before = iface->driverSettings().value(3);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(iface->serverPort());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        const QByteArray record = OrvixControlRecord::updateSetting(3, before + 1).toBytes();
        ASSERT_EQ(::send(fd, record.constData(), size_t(record.size()), 0), record.size());
        ::close(fd);
    }
    // A live client afterwards is served, and its record runs after those.
    auto live = client();
    live->send(OrvixControlRecord::updateSetting(1, 77));
    ASSERT_TRUE(QTest::qWaitFor([&] { return iface->driverSettings().value(1) == 77; }, 10000));
    EXPECT_EQ(iface->driverSettings().value(3), before);
    EXPECT_EQ(iface->clientCount(), 1);
}

// A client of another user: closed before anything it sent runs, while a
// client of the driver's own user is served.
TEST_F(Server, AnotherUsersClientIsClosedAndRunsNothing)
{
    SKIP_UNLESS_OTHER_USER();
    iface->setPeerRule([](uid_t uid) { return uid == ::geteuid(); });
    const int before = iface->driverSettings().value(3);
    const quint16 port = iface->serverPort();
    const QByteArray record = OrvixControlRecord::updateSetting(3, before + 1).toBytes();
    otheruser::Child other;
    ASSERT_TRUE(other.start([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            return 2;
        if (::send(fd, record.constData(), size_t(record.size()), 0) != record.size())
            return 3;
        // The driver closes the connection without a word.
        timeval limit = {20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 4;
    }));
    // The event loop serves the driver while the other user waits.
    int status = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            int raw = 0;
            if (::waitpid(other.pid(), &raw, WNOHANG) != other.pid())
                return false;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            return true;
        },
        30000));
    other.forget();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(iface->clientCount(), 0);
    auto own = client();
    own->send(OrvixControlRecord::updateSetting(1, 77));
    ASSERT_TRUE(QTest::qWaitFor([&] { return iface->driverSettings().value(1) == 77; }, 10000));
    EXPECT_EQ(iface->driverSettings().value(3), before);
}

TEST_F(Server, CalibrationIsStoredReloadedAndOldKeysRemoved)
{
    auto c = client();
    c->send(affineCalibration());
    ASSERT_TRUE(QTest::qWaitFor([] { return calibrated.load(); }, 10000));
    QSettings *s = iface->driverSettings().settings();
    EXPECT_EQ(s->value("point1").toString(), "508, 560, 102, 115");
    EXPECT_EQ(s->value("point9").toString(), "3788, 2712, 922, 653");

    // A calibration whose device points are all equal keeps one pair.
    int same[18];
    for (int &v : same)
        v = 500;
    c->send(OrvixControlRecord::calibrationData(same, 1024, 768));
    ASSERT_TRUE(QTest::qWaitFor([&] { return iface->calibrationMap().pointCount() == 1; }, 10000));
    EXPECT_TRUE(s->contains("point1"));
    for (int i = 2; i <= 9; ++i)
        EXPECT_FALSE(s->contains(QString("point%1").arg(i))) << i;
    double x = 0, y = 0;
    EXPECT_FALSE(iface->calibrationMap().evaluate(500, 500, x, y));

    // The stored nine points come back at the next start.
    c->send(affineCalibration());
    ASSERT_TRUE(QTest::qWaitFor([&] { return iface->calibrationMap().pointCount() == 9; }, 10000));
    c.reset();
    make();
    EXPECT_TRUE(calibrated);
    EXPECT_EQ(iface->calibrationMap().pointCount(), 9);
    ASSERT_TRUE(iface->calibrationMap().evaluate(2102, 1602, x, y));
    EXPECT_NEAR(x, 500.5, 1e-6);

    // A stored value with three parts makes the loading fail.
    iface->driverSettings().settings()->setValue("point4", "1, 2, 3");
    make();
    EXPECT_FALSE(calibrated);
}

TEST_F(Server, DumpAndReplayPathsAreConfinedToTheDumpFolder)
{
    auto c = client();
    c->send(OrvixControlRecord::recordStart("/etc/evil"));
    c->send(OrvixControlRecord::recordStart("../evil.raw"));
    c->send(OrvixControlRecord::recordStart("good.raw"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board->options_.isEmpty(); }, 10000));
    ASSERT_EQ(board->options_.size(), 1);
    EXPECT_EQ(board->options_[0].packet_output_type(), kelvra::wbapi::PortOptions::RAW);
    EXPECT_EQ(QString::fromStdString(board->options_[0].output_path()), testenv::root() + "/dumps/good.raw");
    c->send(OrvixControlRecord::recordStop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->options_.size() == 2; }, 10000));
    EXPECT_EQ(board->options_[1].packet_output_type(), kelvra::wbapi::PortOptions::NONE);

    c->send(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, "/etc/passwd"));
    c->send(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, "missing.raw"));
    c->send(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, "good.raw"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board->ports.isEmpty(); }, 10000));
    ASSERT_EQ(board->ports.size(), 1);
    EXPECT_EQ(board->ports[0].type(), kelvra::wbapi::Port::FILE);
    EXPECT_EQ(QString::fromStdString(board->ports[0].name()), testenv::root() + "/dumps/good.raw");
    EXPECT_TRUE(connection->isReconnecting());
}

TEST_F(Server, PenalignerStartsOnlyWhenTheLastOneHasEnded)
{
    RecordingProcessLauncher launcher;
    seams::ScopedInstall<ProcessLauncher> launcherGuard(&launcher);
    setRunMode(RunMode::Console);
    bool running = false;
    iface->processRunningCheck = [&running](qint64) { return running; };
    iface->driverConnected();
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_TRUE(launcher.started[0].program.endsWith("/penaligner"));
    running = true;
    iface->driverConnected();
    EXPECT_EQ(launcher.started.size(), 1);
    running = false;
    iface->driverConnected();
    EXPECT_EQ(launcher.started.size(), 2);
    // Calibrated: no penaligner.
    iface->replaceCalibration(affineCalibration());
    iface->driverConnected();
    EXPECT_EQ(launcher.started.size(), 2);
}

TEST_F(Server, SecondSubscriptionReplacesFormatAndResendsStatusToAll)
{
    auto watcher = client(ORVIX_FORMAT_NO_POSITION);
    auto c = client(ORVIX_FORMAT_NO_POSITION);
    const int watcherBefore = watcher->records.size();
    c->send(OrvixControlRecord::subscribe(ORVIX_FORMAT_DEVICE, "again"));
    ASSERT_TRUE(watcher->waitForRecords(watcherBefore + 1));
    ASSERT_TRUE(c->waitForRecords(2));
    iface->sendPenEvent(7, 8, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            c->pump();
            return c->events(ORVIX_EVENT_POSITION).size() == 1;
        },
        10000));
}

TEST_F(Server, PairRejectedWhileLoadingMovesLaterPairsDown)
{
    QSettings *s = iface->driverSettings().settings();
    for (int i = 1; i <= 9; ++i) {
        // Pair 2 lies within 50 units of pair 1 in both axes.
        const int d = i == 2 ? 1010 : 1000 * i;
        s->setValue(QString("point%1").arg(i),
                    QString("%1, %2, %3, %4").arg(d).arg(d % 3000 + 7 * i).arg(i).arg(i));
    }
    const QString third = s->value("point3").toString();
    make();
    EXPECT_TRUE(calibrated);
    EXPECT_EQ(iface->calibrationMap().pointCount(), 8);
    EXPECT_EQ(iface->driverSettings().settings()->value("point2").toString(), third);
}

TEST_F(Server, TheExampleClientPrintsPositions)
{
    QProcess example;
    example.start("python3",
                  {QStringLiteral(ORVIX_SCRIPTS_DIR "/driver-positions.py"), "--port",
                   QString::number(iface->serverPort()), "--count", "2"});
    ASSERT_TRUE(example.waitForStarted(10000));
    // Once it has subscribed, its status line is out.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return iface->clientCount() == 1 && example.bytesAvailable() > 0; }, 20000))
        << example.readAllStandardError().constData();
    iface->sendPenEvent(120, 340, 1);
    iface->broadcastObject(OrvixCommand(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE));
    iface->sendPenEvent(-5, 7, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return example.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(example.exitCode(), 0) << example.readAllStandardError().constData();
    EXPECT_EQ(example.readAllStandardOutput(),
              "status connected=0 palette=0\n120 340 1\nrecord 14\n-5 7 0\n");
}

TEST_F(Server, TheReplayScriptTakesThePortFromTheDriversVariable)
{
    // No --port: the script must find the driver where ORVIX_DRIVER_PORT says.
    QProcess replay;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVIX_DRIVER_PORT", QString::number(iface->serverPort()));
    replay.setProcessEnvironment(env);
    replay.start("python3", {QStringLiteral(ORVIX_SCRIPTS_DIR "/driver-replay.py"), "--receiver"});
    ASSERT_TRUE(replay.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return iface->clientCount() == 1 || replay.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(iface->clientCount(), 1) << replay.readAllStandardError().constData();
    replay.kill();
    replay.waitForFinished(10000);
}

TEST_F(Server, TheReplayScriptSaysInOneLineThatNoDriverAnswers)
{
    // A socket bound but not listening holds the port and refuses connections.
    QTcpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QString port = QString::number(holder.localPort());
    QProcess replay;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVIX_DRIVER_PORT", port);
    replay.setProcessEnvironment(env);
    for (const QStringList &arguments :
         {QStringList{"--receiver"}, QStringList{"--screen", "1280x1024", "pen-trial.raw"}}) {
        replay.start("python3", QStringList{QStringLiteral(ORVIX_SCRIPTS_DIR "/driver-replay.py")} + arguments);
        ASSERT_TRUE(replay.waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(replay.readAllStandardError());
        EXPECT_NE(replay.exitCode(), 0) << qPrintable(said);
        EXPECT_EQ(said.count('\n'), 1) << qPrintable(said);
        EXPECT_TRUE(said.contains("port " + port)) << qPrintable(said);
        EXPECT_FALSE(said.contains("Traceback")) << qPrintable(said);
    }
}
