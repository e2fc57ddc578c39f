/*
 * These tests drive a BoardConnection without hardware: a scripted board answers its connection
 * attempts, and pen, button and loss events are fed straight into boardCallback(). What comes out
 * is read from a recording interface, from Qt signals and from the board's own call counts.
 * Connecting, stroke filtering and the calibration button are checked right after the call,
 * whereas reconnection and polling need the event loop, so those tests wait with
 * QTest::qWaitFor(). Results for the board are queued before the call that will use them.
 */
#include "driverfixtures.h"
#include "programstarts.h"

#include <fakeseams.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

using kelvra::wbapi::Event;

namespace {

// Each recorded call becomes a short text, so a test can compare the whole sequence, order
// included, with one list.
class RecordingInterface : public IRavoInterface
{
public:
    void setConnectionState(int state, const void *) override
    {
        calls << QStringLiteral("state %1").arg(state);
    }
    void penUp(const PointDouble &p, const Event &) override { calls << QStringLiteral("up %1").arg(p.x); }
    void penDown(const PointDouble &p, const Event &e) override
    {
        // A request to show calibration arrives as a pen-down whose event type is
        // SYSTEM_5_BUTTON_UP. Recording it under its own word keeps it apart from real strokes.
        calls << (e.type() == Event::SYSTEM_5_BUTTON_UP ? QStringLiteral("showcal")
                                                        : QStringLiteral("down %1").arg(p.x));
    }
    void penDrag(const PointDouble &p, const Event &) override
    {
        calls << QStringLiteral("drag %1").arg(p.x);
    }
    // Left out of the list on purpose of the comparisons: the expected sequences hold only state
    // and pen calls.
    void sendHardwareInfo(const kelvra::wbapi::HardwareInfo &) override {}
    QStringList calls;
};

struct Fixture
{
    Fixture() : connection(kelvra::wbapi::Port(), scriptedFactory(&board))
    {
        connection.setInterface(&iface);
        connection.setRetryIntervalMs(5);
    }
    // Declared ahead of the connection, whose factory writes to it. In the other order this
    // initializer would run later and could set the pointer back to null.
    ScriptedBoard *board = nullptr;
    BoardConnection connection;
    RecordingInterface iface;
};

} // namespace

TEST(BoardConnection, ConnectReportsAndQueriesHardware)
{
    Fixture f;
    QSignalSpy connected(&f.connection, &BoardConnection::orvixConnected);
    // The first attempt takes the 5 and fails, and connectionStatus() then gives 6, not 5. The
    // second takes the 0 and succeeds. The third call must not reach the board, so the count stays
    // at 2.
    f.board->connectResults << 5 << 0;
    EXPECT_FALSE(f.connection.connect());
    EXPECT_EQ(f.connection.connectionStatus(), 6);
    EXPECT_TRUE(f.connection.connect());
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(f.connection.connectionStatus(), 0);
    // Already connected: no new attempt.
    EXPECT_TRUE(f.connection.connect());
    EXPECT_EQ(f.board->connectCalls, 2);
}

TEST(BoardConnection, UnreadableHardwareInfoDisconnects)
{
    Fixture f;
    QSignalSpy disconnected(&f.connection, &BoardConnection::orvixDisconnected);
    f.board->connectResults << 0;
    // The board itself connects, but a result other than 0 for the hardware information makes
    // connect() drop the link again and return false.
    f.board->hardwareInfoResult = 16;
    EXPECT_FALSE(f.connection.connect());
    EXPECT_FALSE(f.board->connected);
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(f.iface.calls, QStringList{"state 0"});
}

TEST(BoardConnection, PenEventsFollowTheStrokeStateMachine)
{
    struct Step
    {
        Event::Type type;
        double x;
    };
    // In the second case the error after "down 1" drops the move at 2, the up at 3 still ends the
    // stroke, and the down at 4 starts one whose moves count again.
    struct Case
    {
        const char *name;
        QVector<Step> steps;
        QStringList expected;
    } cases[] = {
        {"move before down and second up are dropped",
         {{Event::PEN_MOVE, 1},
          {Event::PEN_DOWN, 2},
          {Event::PEN_MOVE, 3},
          {Event::PEN_UP, 4},
          {Event::PEN_UP, 5},
          {Event::PEN_MOVE, 6}},
         {"down 2", "drag 3", "up 4"}},
        {"board error mid-stroke drops moves but not the up",
         {{Event::PEN_DOWN, 1},
          {Event::BOARD_ERROR, 0},
          {Event::PEN_MOVE, 2},
          {Event::PEN_UP, 3},
          {Event::PEN_DOWN, 4},
          {Event::PEN_MOVE, 5}},
         {"down 1", "up 3", "down 4", "drag 5"}},
        {"status events do nothing", {{Event::STATUS_FC, 0}, {Event::STATUS_FE, 0}}, {}},
    };
    for (const Case &c : cases) {
        // A fresh connection for each case, so a stroke left open by one, as in the second, cannot
        // carry over into the next.
        Fixture f;
        for (const Step &s : c.steps)
            f.connection.boardCallback(penEvent(s.type, s.x, 0, true));
        EXPECT_EQ(f.iface.calls, c.expected) << c.name;
    }
}

TEST(BoardConnection, StatusFeWithSubEventFiveShowsCalibrationAndBatteryLowIsSignalled)
{
    Fixture f;
    QSignalSpy battery(&f.connection, &BoardConnection::orvixBatteryLow);
    Event fe = penEvent(Event::STATUS_FE);
    // The sub-event is what counts: a bare STATUS_FE leaves no call, as the table of strokes above
    // shows.
    fe.mutable_sub_event()->set_type(5);
    f.connection.boardCallback(fe);
    f.connection.boardCallback(penEvent(Event::BATTERY_LOW));
    EXPECT_EQ(f.iface.calls, QStringList{"showcal"});
    ASSERT_EQ(battery.count(), 1);
    EXPECT_EQ(battery.at(0).at(0).toInt(), 1);
}

TEST(BoardConnection, ButtonFiveStartsClosesAndRestartsTheCalibrationProgram)
{
    RecordingProcessLauncher launcher;
    seams::ScopedInstall<ProcessLauncher> guard(&launcher);
    setRunMode(RunMode::Console);
    Fixture f;
    QSet<qint64> running;
    // The check is replaced so that the test decides through this set which process ids count as
    // running.
    f.connection.processRunningCheck = [&running](qint64 pid) { return running.contains(pid); };
    // The id is a global shared with other tests, so it has to start from 0 here.
    calibrationProcessId = 0;

    f.connection.boardCallback(penEvent(Event::SYSTEM_5_BUTTON_UP));
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_TRUE(launcher.started[0].program.endsWith("/Orvix_Calibration"));
    EXPECT_EQ(calibrationProcessId.load(), 4242);
    EXPECT_EQ(f.iface.calls, QStringList{"showcal"});

    // With the program running, a press starts nothing: it adds two calls to the list and sets the
    // id back to 0. The next press therefore starts a program again, although 4242 is still in the
    // set.
    running.insert(4242);
    f.connection.boardCallback(penEvent(Event::SYSTEM_5_BUTTON_UP));
    EXPECT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(f.iface.calls, (QStringList{"showcal", "showcal", "showcal"}));
    EXPECT_EQ(calibrationProcessId.load(), 0);

    f.connection.boardCallback(penEvent(Event::SYSTEM_5_BUTTON_UP));
    EXPECT_EQ(launcher.started.size(), 2);

    // A lost connection forgets the program, so the next press starts one.
    f.connection.boardCallback(penEvent(Event::COMM_LOST));
    EXPECT_EQ(calibrationProcessId.load(), 0);
    f.connection.boardCallback(penEvent(Event::SYSTEM_5_BUTTON_UP));
    EXPECT_EQ(launcher.started.size(), 3);
}

TEST(BoardConnection, CommLostReconnectsOnTheEventLoopUntilTheBoardAnswers)
{
    Fixture f;
    f.board->connectResults << 0;
    ASSERT_TRUE(f.connection.connect());
    f.iface.calls.clear();
    // Two failures and then a success: with the first connection that makes the four attempts
    // counted below.
    f.board->connectResults << 5 << 6 << 0;
    f.connection.boardCallback(penEvent(Event::COMM_LOST));
    // Nothing happens on the reader thread itself.
    EXPECT_TRUE(f.board->connected);
    // The wait runs the event loop, where the reconnection does its work. "showcal" is the last
    // call it makes, after "state 0", so its arrival marks the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.iface.calls.contains("showcal"); }, 10000));
    EXPECT_TRUE(f.board->connected);
    EXPECT_FALSE(f.connection.isReconnecting());
    EXPECT_EQ(f.board->connectCalls, 4);
    EXPECT_EQ(f.iface.calls, (QStringList{"state 0", "showcal"}));
}

TEST(BoardConnection, PollerTriesAgainAndAgainButNotDuringAReconnection)
{
    Fixture f;
    BoardConnectionPoller poller(f.connection, 5);
    poller.startConnecting();
    // Nothing is queued, so the board answers 5 each time and the poller has to keep trying.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.board->connectCalls >= 3; }, 10000));
    f.board->connectResults << 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.board->connected.load(); }, 10000));
    const int calls = f.board->connectCalls;
    poller.tryToConnect();
    EXPECT_EQ(f.board->connectCalls, calls); // connected: no attempt

    // During a reconnection the poller leaves the attempts to it.
    f.connection.setRetryIntervalMs(1000000);
    f.connection.disconnectAndReconnect();
    // Counted after the call above, so that an attempt made inside it would not be blamed on the
    // poller.
    const int before = f.board->connectCalls;
    poller.tryToConnect();
    EXPECT_EQ(f.board->connectCalls, before);
}
