// The right button on the real orvixdial, pressed and released through the X
// server (XTest) as the stylus driver presses it: the window system's own
// context-menu handling is part of the path, which events sent straight to
// the widget skip.
#include "dialfixture.h"

#include <childprogram.h>
#include <realinput.h>

#include <QtMath>

namespace {

// A point of the wheel's middle ring (radius 58 of the 190-pixel wheel)
// inside a slot, in wheel coordinates: the middle of the slot's angles.
QPoint middleRingPoint(int slot, int count)
{
    const int c = 95;
    QList<QPoint> inSlot;
    for (int degree = 0; degree < 360; ++degree) {
        const double a = qDegreesToRadians(double(degree));
        const QPoint p(c + qRound(58 * std::cos(a)), c - qRound(58 * std::sin(a)));
        if (WhMenuController::slotAtPoint(p.x(), p.y(), count, c) == slot)
            inSlot << p;
    }
    // Slots do not wrap past 0 degrees for the ones used here.
    return inSlot.isEmpty() ? QPoint() : inSlot.at(inSlot.size() / 2);
}

// Where a context menu opened at a point has its first entry.
const QPoint kEntry(12, 8);

class RightButtonOnTheRealWheel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("ORVIX_WHEEL_SHM_PREFIX",
                "right-" + QByteArray::number(QCoreApplication::applicationPid()) + "-");
        ASSERT_TRUE(wheel.start(QStringLiteral("orvixdial")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.connect(200); }, 60000))
            << qPrintable(wheel.output());
        // A menu other than the main one shows without a receiver; its
        // undo item sends a message and starts nothing.
        client.command(QStringLiteral("menu MenuAnnotation"));
        client.command(QStringLiteral("show"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !x.windowOf(wheel.pid()).isEmpty(); }, 30000))
            << qPrintable(wheel.output());
        frame = x.windowOf(wheel.pid());
        ASSERT_GE(frame.width(), 190);
        undo = frame.topLeft() + middleRingPoint(2, 8);
        centre = frame.topLeft() + QPoint(frame.width() / 2, frame.height() / 2);
        client.clear();
    }
    void TearDown() override
    {
        if (wheel.process().state() != QProcess::NotRunning) {
            client.command(QStringLiteral("close"));
            if (!wheel.waitForFinished(30000))
                wheel.kill();
        }
    }

    // Right button down at one point, moved to another, up there.
    void rightDrag(QPoint from, QPoint to)
    {
        x.pointer(MouseInjector::Move, from);
        x.pointer(MouseInjector::Move | MouseInjector::RightDown, from);
        for (int i = 1; i <= 4; ++i)
            x.pointer(MouseInjector::Move, from + (to - from) * i / 4);
        x.pointer(MouseInjector::Move | MouseInjector::RightUp, to);
    }
    void leftClick(QPoint at)
    {
        x.pointer(MouseInjector::Move, at);
        x.pointer(MouseInjector::Move | MouseInjector::LeftDown, at);
        x.pointer(MouseInjector::Move | MouseInjector::LeftUp, at);
    }
    QStringList waitMessages(int count)
    {
        EXPECT_TRUE(client.waitForNotices(count, 20000))
            << qPrintable(client.messages().join(',')) << qPrintable(wheel.output());
        return client.messages();
    }

    FakeDriver driver; // the wheel's driver connection stays on loopback
    RealInput x;
    ChildProgram wheel;
    WheelClient client;
    QRect frame;
    QPoint undo;
    QPoint centre;
};

TEST_F(RightButtonOnTheRealWheel, PressMoveOntoAnItemAndReleaseActivatesItEveryTime)
{
    ASSERT_FALSE(undo.isNull());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        client.clear();
        rightDrag(centre, undo);
        EXPECT_EQ(waitMessages(3), (QStringList{"lock", "MsgAnnUndo", "unlock"}));
    }
    // No menu opened: a left click where its entry would stand reaches the
    // wheel.
    client.clear();
    leftClick(undo + kEntry);
    const QStringList after = waitMessages(2);
    EXPECT_EQ(after.first(), QStringLiteral("lock"));
    EXPECT_EQ(after.last(), QStringLiteral("unlock"));
    EXPECT_FALSE(after.contains(QStringLiteral("MsgWheelMenuExit")));
    EXPECT_EQ(wheel.process().state(), QProcess::Running);
}

TEST_F(RightButtonOnTheRealWheel, ARightClickOnNothingUnlocksThenOffersExit)
{
    rightDrag(centre, centre);
    EXPECT_EQ(waitMessages(2), (QStringList{"lock", "unlock"}));

    // The menu opened at the release point; its one entry ends the wheel.
    client.clear();
    leftClick(centre + kEntry);
    ASSERT_TRUE(wheel.waitForFinished(30000)) << qPrintable(client.messages().join(','));
    // Not the exit code: under the leak checker a system library the menu
    // loads leaves one allocation behind after Qt has unloaded it.
    EXPECT_EQ(wheel.exitStatus(), QProcess::NormalExit) << qPrintable(wheel.output());
    EXPECT_EQ(waitMessages(2), (QStringList{"MsgWheelMenuExit", "MsgQuit"}));
}

} // namespace
