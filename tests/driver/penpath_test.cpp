/*
 * Feeds pen events into BoardConnection::boardCallback and checks both outcomes: the mouse events
 * caught by a recording injector and the position records that reach a TCP client. The PenHandling
 * fixture wires a connection on a scripted board to a CaliRavoInterface. Each test then sets
 * calibration and button settings before it plays a stroke, because these decide whether a pen
 * position becomes mouse input, a record, both or neither. Expected mouse positions are screen
 * pixels scaled to the absolute range, and dev() gives the device position that lands on a chosen
 * pixel.
 */
#include "driverfixtures.h"

#include <mouseinjector.h>
#include <seam.h>

#include <gtest/gtest.h>

#include <limits>

using kelvra::wbapi::Event;
using M = MouseInjector;

namespace {

// Every mouse event expected in these tests carries both flags; presses and releases are added to
// them.
const int kAbsMove = M::Absolute | M::Move;

// Members are destroyed in reverse order, so the interface goes before the connection whose
// pointer it was given, and the guard before the injector it installed. TearDown detaches the
// interface first, so the connection is not left pointing at a destroyed one.
class PenHandling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, which the tests read back through serverPort().
        // It must be set before the interface is made.
        qputenv("ORVIX_DRIVER_PORT", "0");
        connection = std::make_unique<BoardConnection>(kelvra::wbapi::Port(), scriptedFactory(&board));
        iface = std::make_unique<CaliRavoInterface>(connection.get());
        // Accepts any user, so these tests do not depend on who runs them.
        iface->setPeerRule([](uid_t) { return true; });
        connection->setInterface(iface.get());
    }
    void TearDown() override { connection->setInterface(nullptr); }

    // The map is device = pixel * 4 + 100. For pixel 10, dev() gives 10.5 * 4 + 100 = 142, which
    // maps back to 10.5 and is cut to 10.
    void calibrate() { iface->replaceCalibration(affineCalibration()); }
    void setButtons(int button1, int button2)
    {
        // Key 2 holds the setting of the first pen button and key 3 that of the second. They go in
        // the way a client's change would, through readUpdatedSetting.
        cmdSetting s;
        s.key = 2;
        s.value = button1;
        iface->readUpdatedSetting(s);
        s.key = 3;
        s.value = button2;
        iface->readUpdatedSetting(s);
    }
    // Device position of a screen pixel under affineCalibration().
    // Half a pixel in, so that cutting the mapped value toward zero is exact.
    static double dev(int pixel) { return (pixel + 0.5) * 4 + 100; }
    static RecordingMouseInjector::Event mouse(int flags, int x, int y)
    {
        // Scales pixels of a 1024 x 768 screen to the 0 to 65535 range; x = 100 gives 100 * 65535
        // / 1024, about 6400.
        return {flags, mulDiv(x, 65535, 1024), mulDiv(y, 65535, 768)};
    }
    // The codes of the position records a device-format client received.
    // Records on one connection keep their order: once a fresh status record
    // is in, every position record sent before it is too.
    QList<int> codes(TestClient &client)
    {
        QList<int> out;
        client.pump();
        // Counted first, so that a status record received earlier is not taken for the new one.
        const int statusBefore = client.events(ORVIX_EVENT_STATUS).size();
        iface->sendPaletteVisible(0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Waiting also runs the event loop, which the sockets at both ends need to pass
                // the records on.
                client.pump();
                return client.events(ORVIX_EVENT_STATUS).size() > statusBefore;
            },
            10000));
        for (const OrvixEventRecord &e : client.events(ORVIX_EVENT_POSITION))
            out.append(e.words[7]);
        return out;
    }
    void down(double x, double y, bool tip, bool b1 = false, bool b2 = false)
    {
        const Event e = penEvent(Event::PEN_DOWN, x, y, tip, b1, b2);
        connection->boardCallback(e);
    }
    void move(double x, double y, bool tip, bool b1 = false, bool b2 = false)
    {
        connection->boardCallback(penEvent(Event::PEN_MOVE, x, y, tip, b1, b2));
    }
    void up(double x, double y, bool b1 = false, bool b2 = false)
    {
        connection->boardCallback(penEvent(Event::PEN_UP, x, y, false, b1, b2));
    }

    RecordingMouseInjector injector;
    seams::ScopedInstall<MouseInjector> guard{&injector};
    ScriptedBoard *board = nullptr;
    std::unique_ptr<BoardConnection> connection;
    std::unique_ptr<CaliRavoInterface> iface;
};

} // namespace

TEST_F(PenHandling, TipWithFirstButtonAsRightClickPressesLeftAndRight)
{
    calibrate();
    setButtons(ORVIX_VIROZE_RIGHT_CLICK, ORVIX_VIROZE_HOVER_OR_PALETTE);
    down(dev(100), dev(200), true, true);
    ASSERT_EQ(injector.events().size(), 1);
    // Tip and button arrive in one pen event and must give one mouse event with both presses, not
    // two.
    EXPECT_EQ(injector.events()[0], mouse(kAbsMove | M::LeftDown | M::RightDown, 100, 200));
}

TEST_F(PenHandling, DownWithNothingPressedMovesLikeADrag)
{
    calibrate();
    down(dev(10), dev(20), false);
    ASSERT_EQ(injector.events().size(), 1);
    EXPECT_EQ(injector.events()[0], mouse(kAbsMove, 10, 20));
}

TEST_F(PenHandling, ButtonSetOffHoversWithoutMouseOrRecordsAlsoForItsPenUp)
{
    calibrate();
    setButtons(ORVIX_VIROZE_OFF, ORVIX_VIROZE_HOVER_OR_PALETTE);
    // Subscribed before the stroke, so that the empty list at the end means no records were sent,
    // not that nobody was listening.
    TestClient client;
    ASSERT_TRUE(client.connectAndSubscribe(iface->serverPort(), ORVIX_FORMAT_DEVICE));
    down(dev(10), dev(10), false, true);
    move(dev(20), dev(20), false, true);
    // The button is still held as the pen lifts, so this pen-up must stay silent too.
    up(dev(30), dev(30), true);
    EXPECT_TRUE(injector.events().isEmpty());
    EXPECT_TRUE(codes(client).isEmpty());
}

TEST_F(PenHandling, ButtonsLostDuringADragAreReleasedAtTheCurrentPosition)
{
    calibrate();
    struct Case
    {
        int button1Setting;
        int released;
    } cases[] = {{ORVIX_VIROZE_RIGHT_CLICK, M::RightUp}, {ORVIX_VIROZE_MIDDLE_CLICK, M::MiddleUp}};
    for (const Case &c : cases) {
        // Each case is compared with its own four events only.
        injector.clear();
        setButtons(c.button1Setting, ORVIX_VIROZE_HOVER_OR_PALETTE);
        down(dev(10), dev(10), true, true);
        // The first button is let go while the tip stays down. That gives a separate release at
        // the new position, followed by the ordinary move.
        move(dev(50), dev(60), true, false);
        up(dev(70), dev(80));
        const int pressed = c.button1Setting == ORVIX_VIROZE_RIGHT_CLICK ? M::RightDown : M::MiddleDown;
        EXPECT_EQ(injector.events(),
                  (QList<RecordingMouseInjector::Event>{
                      mouse(kAbsMove | M::LeftDown | pressed, 10, 10),
                      mouse(kAbsMove | c.released, 50, 60),
                      mouse(kAbsMove, 50, 60),
                      // The release happens where the mouse last was.
                      mouse(kAbsMove | M::LeftUp, 50, 60),
                  }));
    }
}

TEST_F(PenHandling, DragWithMiddleBitWhileFirstButtonIsOffIsDropped)
{
    calibrate();
    setButtons(ORVIX_VIROZE_OFF, ORVIX_VIROZE_MIDDLE_CLICK);
    TestClient client;
    ASSERT_TRUE(client.connectAndSubscribe(iface->serverPort(), ORVIX_FORMAT_DEVICE));
    down(dev(10), dev(10), true);
    // The second button is set to middle click while the first is off. The whole move is dropped,
    // for the mouse and for the clients, so only the code of the pen-down remains.
    move(dev(20), dev(20), true, false, true);
    EXPECT_EQ(injector.events().size(), 1); // only the down
    EXPECT_EQ(codes(client), QList<int>{1});
}

TEST_F(PenHandling, HoverOrPaletteGivesCodeEightWithoutMouseAndLeftWithTheTip)
{
    calibrate();
    setButtons(ORVIX_VIROZE_RIGHT_CLICK, ORVIX_VIROZE_HOVER_OR_PALETTE);
    TestClient client;
    ASSERT_TRUE(client.connectAndSubscribe(iface->serverPort(), ORVIX_FORMAT_DEVICE));
    down(dev(10), dev(10), false, false, true);
    move(dev(20), dev(20), false, false, true);
    EXPECT_TRUE(injector.events().isEmpty());
    up(dev(20), dev(20));
    down(dev(30), dev(30), true, false, true);
    ASSERT_FALSE(injector.events().isEmpty());
    EXPECT_EQ(injector.events().last(), mouse(kAbsMove | M::LeftDown, 30, 30));
    // Code 8 is the hover, 0 the pen-up, and 9 is 8 plus 1 for the tip.
    EXPECT_EQ(codes(client), (QList<int>{8, 8, 0, 9}));
}

TEST_F(PenHandling, UncalibratedPenSendsDeviceUnitsAndNoMouseInput)
{
    TestClient client;
    ASSERT_TRUE(client.connectAndSubscribe(iface->serverPort(), ORVIX_FORMAT_SCREEN));
    down(1234.9, 567.2, true);
    up(1300.5, 600.7);
    EXPECT_TRUE(injector.events().isEmpty());
    ASSERT_TRUE(client.waitForRecords(3));
    const QList<OrvixEventRecord> positions = client.events(ORVIX_EVENT_POSITION);
    ASSERT_EQ(positions.size(), 2);
    // Fractions are cut, not rounded: 1234.9 becomes 1234.
    EXPECT_EQ(positions[0].words[3], 1234);
    EXPECT_EQ(positions[0].words[4], 567);
    EXPECT_EQ(positions[0].words[7], 1);
    // The pen-up record carries the pen-up position.
    EXPECT_EQ(positions[1].words[3], 1300);
    EXPECT_EQ(positions[1].words[6], 1);
}

TEST_F(PenHandling, UnknownButtonSettingAddsNothingAndDoesNotHover)
{
    calibrate();
    setButtons(7, ORVIX_VIROZE_HOVER_OR_PALETTE);
    down(dev(10), dev(10), false, true);
    // Unlike the off setting, which hovers silently, an unknown value still lets the pen move the
    // mouse but presses nothing.
    ASSERT_EQ(injector.events().size(), 1);
    EXPECT_EQ(injector.events()[0], mouse(kAbsMove, 10, 10)); // handled as a drag
}

TEST_F(PenHandling, PositionsBeyondTheRecordRangeAreCutToItsLimits)
{
    // A damaged time pair can decode to a huge position: the records and
    // the mouse get the nearest whole number a record word can hold.
    TestClient client;
    ASSERT_TRUE(client.connectAndSubscribe(iface->serverPort(), ORVIX_FORMAT_DEVICE));
    // A record word holds a qint32, from -2147483648 to 2147483647. Both 1e30 and 3e9 lie outside
    // it, and each end is tried for both coordinates.
    down(1e30, -1e30, true);
    up(-3e9, 3e9);
    ASSERT_TRUE(client.waitForRecords(3));
    const QList<OrvixEventRecord> positions = client.events(ORVIX_EVENT_POSITION);
    ASSERT_EQ(positions.size(), 2);
    EXPECT_EQ(positions[0].words[3], std::numeric_limits<qint32>::max());
    EXPECT_EQ(positions[0].words[4], std::numeric_limits<qint32>::min());
    EXPECT_EQ(positions[1].words[3], std::numeric_limits<qint32>::min());
    EXPECT_EQ(positions[1].words[4], std::numeric_limits<qint32>::max());

    calibrate();
    // Drops earlier mouse events, so the one checked below comes from the calibrated path.
    injector.clear();
    down(1e30, -1e30, true);
    ASSERT_EQ(injector.events().size(), 1);
    // Beyond what the absolute range can scale: -1, as the kit's scaling
    // answers, not a wrapped-round position somewhere on the screen.
    EXPECT_EQ(injector.events()[0], (RecordingMouseInjector::Event{kAbsMove | M::LeftDown, -1, -1}));
}

TEST_F(PenHandling, PositionsThatAreNotFiniteReachNeitherMouseNorClients)
{
    calibrate();
    TestClient client;
    ASSERT_TRUE(client.connectAndSubscribe(iface->serverPort(), ORVIX_FORMAT_DEVICE));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Puts a NaN in each coordinate in turn, then an infinity of each sign; one bad coordinate is
    // enough to drop the event.
    for (const QPair<double, double> &p : {qMakePair(dev(10), nan), qMakePair(nan, dev(10)),
                                           qMakePair(inf, dev(5)), qMakePair(dev(5), -inf)}) {
        down(p.first, p.second, true);
        move(p.first, p.second, true);
        up(p.first, p.second);
    }
    EXPECT_TRUE(injector.events().isEmpty());
    EXPECT_TRUE(codes(client).isEmpty());
    // A real stroke afterwards goes through whole.
    down(dev(10), dev(10), true);
    up(dev(10), dev(10));
    // Exactly one down and one up: the dropped events left no half-open stroke behind.
    EXPECT_EQ(codes(client), (QList<int>{1, 0}));
    EXPECT_EQ(injector.events().size(), 2);
}

TEST_F(PenHandling, WithoutAScreenPositionNothingIsInjectedAlsoOnPenUp)
{
    // Calibrated, but all nine device points are one: the map gives no
    // screen position.
    int same[18];
    for (int &v : same)
        v = 500;
    iface->replaceCalibration(OrvixControlRecord::calibrationData(same, 1024, 768));
    // The calibrated flag is set even though the map is useless, so the code cannot rely on that
    // flag alone before it injects.
    ASSERT_TRUE(calibrated.load());
    TestClient client;
    ASSERT_TRUE(client.connectAndSubscribe(iface->serverPort(), ORVIX_FORMAT_DEVICE));
    down(dev(10), dev(10), true, true);
    move(dev(20), dev(20), true);
    up(dev(20), dev(20));
    EXPECT_TRUE(injector.events().isEmpty());
    // The clients still get the stroke in device units.
    EXPECT_EQ(codes(client), (QList<int>{3, 1, 0}));

    // A stroke whose button went down before the map became unusable still
    // gets that button released where the mouse last was.
    calibrate();
    // Pressed under a working map, so pixel (30, 30) becomes the last mouse position.
    down(dev(30), dev(30), true);
    iface->replaceCalibration(OrvixControlRecord::calibrationData(same, 1024, 768));
    up(dev(40), dev(40));
    ASSERT_EQ(injector.events().size(), 2);
    // The pen lifts at (40, 40), which the new map cannot place, so the release uses the
    // remembered (30, 30). Without it the left button would stay pressed.
    EXPECT_EQ(injector.events()[1], mouse(kAbsMove | M::LeftUp, 30, 30));
}
