// When the wheel shows, what the driver hears about it, and where it stands.
#include "dialfixture.h"

#include "shared/userblock.h"

#include <plantedblocks.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int kShow = ORVIX_COMMAND_SHOW_PALETTE;
constexpr int kHide = ORVIX_COMMAND_HIDE_PALETTE;
} // namespace

class WheelVisibilityTest : public WheelTest
{
protected:
    void SetUp() override
    {
        WheelTest::SetUp();
        // The order matters: the wheel must be connected and subscribed, and a first code must
        // have reached the driver, before a test sends a status or counts codes. The second client
        // joins last.
        startWheel();
        ASSERT_TRUE(driver.waitForClient());
        ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->monitor().isSubscribed(); }, 10000));
        ASSERT_TRUE(driver.waitForCodes(1));
        client = addClient();
    }
    // The visibility commands the driver received after the subscription.
    QList<int> trace()
    {
        QList<int> c = driver.codes();
        // Subscriptions are dropped wherever they stand in the list, so the counts the tests wait
        // for cover only the other codes.
        c.removeAll(ORVIX_COMMAND_SUBSCRIBE);
        return c;
    }
    // expectedCount is the length of the whole trace since the start, not the number of codes this
    // command adds. If the trace is already that long the wait ends at once, which does not prove
    // that the command has been handled.
    void command(const QString &text, int expectedCount)
    {
        client->command(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return trace().size() >= expectedCount; }, 5000))
            << qPrintable(text);
    }
    void status(int s, int expectedCount)
    {
        driver.sendStatus(s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return trace().size() >= expectedCount; }, 5000));
    }
    WheelClient *client = nullptr;
};

TEST_F(WheelVisibilityTest, ReceiverDecidesForTheMainMenu)
{
    // Without a receiver the request leaves the wheel hidden, yet the driver is still sent a hide
    // code. That is why the first status below waits for two codes: this hide and the show that
    // follows.
    wheel->setVisible(true); // the program start's request
    EXPECT_FALSE(wheel->isVisible());
    status(1, 2);
    EXPECT_TRUE(wheel->isVisible());
    status(0, 3);
    EXPECT_FALSE(wheel->isVisible());
    EXPECT_EQ(trace(), (QList<int>{kHide, kShow, kHide}));
}

TEST_F(WheelVisibilityTest, OtherMainMenusShowWithoutAReceiver)
{
    // A menu change adds no code, so with 0 there is nothing to wait for. The "show" after it
    // gives the first code.
    command("menu MenuAnnotation", 0);
    command("show", 1);
    EXPECT_TRUE(wheel->isVisible());
    command("menu MenuMain", 1);
    // The trace already holds one code, so the menu command above returned without waiting. The
    // answer to this question serves as the sign that the wheel has got past that command, and
    // only then is its visibility checked.
    client->command("active?");
    ASSERT_TRUE(client->waitForNotices(1));
    EXPECT_TRUE(wheel->isVisible()) << "a menu change alone calls no visibility rule";
    // The same "show" that worked on MenuAnnotation now hides the wheel, because MenuMain is up
    // and no receiver is connected.
    command("show", 2);
    EXPECT_FALSE(wheel->isVisible());
    EXPECT_EQ(trace(), (QList<int>{kShow, kHide}));
}

TEST_F(WheelVisibilityTest, ClientRequestsAndSuperHide)
{
    status(1, 1);
    // Each command adds one code even if the visibility stays as it was, as the repeated "show" at
    // the end does. "supershow" does not undo a plain "hide", but after "superhide" a "show" still
    // gives kHide until "supershow" lifts it.
    const struct
    {
        const char *command;
        bool visible;
        int code;
    } steps[] = {
        {"hide", false, kHide},      {"supershow", false, kHide}, {"show", true, kShow},
        {"superhide", false, kHide}, {"show", false, kHide},      {"supershow", true, kShow},
        {"show", true, kShow},       {"show", true, kShow},
    };
    // The receiver's status has already put one kShow in the trace, so the first step waits for
    // two codes and the eighth for nine.
    int count = 1;
    for (const auto &s : steps) {
        command(s.command, ++count);
        EXPECT_EQ(wheel->isVisible(), s.visible) << s.command;
        EXPECT_EQ(trace().last(), s.code) << s.command;
    }
}

TEST_F(WheelVisibilityTest, PaletteToggleFromTheDriver)
{
    status(1, 1);
    driver.sendCommand(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().size() >= 2; }, 5000));
    EXPECT_FALSE(wheel->isVisible());
    driver.sendCommand(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().size() >= 3; }, 5000));
    EXPECT_TRUE(wheel->isVisible());
    EXPECT_EQ(trace(), (QList<int>{kShow, kHide, kShow}));
    // The driver's quit command only tells the clients.
    driver.sendCommand(ORVIX_COMMAND_APP_QUIT);
    ASSERT_TRUE(client->waitForNotices(1));
    EXPECT_EQ(client->messages(), QStringList{"MsgWheelMenuExit"});
    // The pointer turns null when the wheel is deleted, so this shows that the wheel outlived the
    // quit command.
    EXPECT_FALSE(wheel.isNull());
}

TEST_F(WheelVisibilityTest, MainMenusKeepTheirOpenRings)
{
    wheel->activateItemByIds("ItemAnnotation");
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnPen");
    // Three levels are open under MenuAnnotation here. Going to MenuMain brings the count to 1,
    // and coming back must restore all three with the same ring names, not just the first.
    ASSERT_EQ(state().numberOfActiveLevels(), 3);
    wheel->activateMenu("MenuMain");
    EXPECT_EQ(state().numberOfActiveLevels(), 1);
    wheel->activateMenu("MenuAnnotation");
    EXPECT_EQ(state().numberOfActiveLevels(), 3);
    EXPECT_EQ(state().level2(), "MenuAnnPen");
    EXPECT_EQ(state().level3(), "MenuAnnPenColor");
}

TEST_F(WheelVisibilityTest, AnotherWheelTakingTheScreenHidesThisOne)
{
    status(1, 1);
    ASSERT_TRUE(wheel->isVisible());
    UserBlock owner(wheelprotocol::paletteOwnerKey());
    ASSERT_TRUE(owner.attach());
    // The wheel reads this block while it runs, so the write is made under the block's lock. Its
    // own process id plus one is enough to name a different owner.
    owner.lock();
    *static_cast<qint32 *>(owner.data()) = wheel->pid() + 1;
    owner.unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wheel->isVisible(); }, 5000));
    // Whatever shows it again is undone within 200 ms.
    client->command("show");
    // The wheel is already hidden when "show" is sent, so waiting for that alone would end at
    // once. The four codes are the show from the status, the hide for the lost screen, the show
    // from this command and the hide that undoes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().size() >= 4 && !wheel->isVisible(); }, 5000));
    // Taking the screen back writes the wheel's own process id over the other one, so the regular
    // look at the owner no longer hides it.
    wheel->grabWheel();
    EXPECT_TRUE(wheel->isVisible());
    EXPECT_EQ(*static_cast<const qint32 *>(owner.constData()), qint32(wheel->pid()));
}

// The driver goes away while it reports a receiver and comes back without
// one: the main menu is not left on the screen.
TEST_F(WheelVisibilityTest, ADriverThatComesBackWithoutAReceiverHidesTheWheel)
{
    status(1, 1);
    ASSERT_TRUE(wheel->isVisible());
    driver.drop();
    ASSERT_TRUE(driver.waitForClient());
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.codes().contains(ORVIX_COMMAND_SUBSCRIBE); }, 10000));
    driver.sendStatus(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wheel->isVisible(); }, 5000));
    EXPECT_FALSE(wheel->receiverIsConnected());
    // A receiver reported over the new connection shows the wheel again, so it is still listening
    // after the hide.
    driver.sendStatus(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wheel->isVisible(); }, 5000));
}

// Where the wheel opens: the stored place, then where it was dragged.
class WheelPlacementTest : public WheelTest
{};

TEST_F(WheelPlacementTest, FirstStartAtTheDefaultThenWhereItWasDragged)
{
    startWheel();
    EXPECT_EQ(wheel->pos(), QPoint(100, 100));
    const QPoint p = slotPoint(wheel, 1, 0);
    const QPoint g = wheel->pos() + p;
    sendMouse(wheel, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, g);
    sendMouse(wheel, QEvent::MouseMove, p + QPoint(200, 100), Qt::NoButton, Qt::LeftButton,
              g + QPoint(200, 100));
    // The local point is p again because the wheel has moved along with the pointer. The global
    // point is p + (300, 200) and the wheel now stands at (300, 200), which leaves p.
    sendMouse(wheel, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, g + QPoint(200, 100));
    EXPECT_EQ(wheel->position(), QPoint(300, 200));
    UserBlock xy(wheelprotocol::palettePositionKey());
    ASSERT_TRUE(xy.attach());
    // The block holds two 32-bit integers, x and then y.
    const qint32 *v = static_cast<const qint32 *>(xy.constData());
    EXPECT_EQ(QPoint(v[0], v[1]), QPoint(300, 200));
    // The test gives up its own attachment first, so it is not holding the block when the first
    // wheel goes and the second one starts.
    xy.detach();
    delete wheel.data();
    startWheel();
    EXPECT_EQ(wheel->pos(), QPoint(300, 200));
}

TEST_F(WheelPlacementTest, BlocksLeftByAWheelThatIsGoneAreTakenAsNew)
{
    {
        // The braces end the settings object before the wheel starts and reads the stored place.
        orvixdial::AttributeManager settings;
        settings.setValue("MainWindow", "pos", QPoint(40, 50));
    }
    // A crashed wheel's blocks: its process id, a dragged place, "active".
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    // Reaping the child matters: until then it stays a zombie and its process id still counts as
    // taken.
    waitpid(dead, nullptr, 0);
    UserBlock pid(wheelprotocol::paletteOwnerKey()), xy(wheelprotocol::palettePositionKey()),
        active(wheelprotocol::activeWheelKey());
    ASSERT_TRUE(pid.create(4));
    ASSERT_TRUE(xy.create(8));
    ASSERT_TRUE(active.create(4));
    *static_cast<qint32 *>(pid.data()) = qint32(dead);
    // This place differs from the stored (40, 50), so the position checked below tells which of
    // the two the wheel used.
    static_cast<qint32 *>(xy.data())[0] = 700;
    static_cast<qint32 *>(xy.data())[1] = 800;
    *static_cast<qint32 *>(active.data()) = 1;
    startWheel();
    EXPECT_EQ(wheel->pos(), QPoint(40, 50));
    EXPECT_EQ(*static_cast<const qint32 *>(active.constData()), 0);
    EXPECT_EQ(*static_cast<const qint32 *>(pid.constData()), qint32(wheel->pid()));
    // The stale 700 is cleared to 0, and the opening place is not written here: the wheel stands
    // at x = 40 while the block says 0.
    EXPECT_EQ(static_cast<const qint32 *>(xy.constData())[0], 0);
}

// Another user planted Qt shared memory under the wheel's names before it
// started and keeps claiming the screen through it: the wheel's own blocks
// are elsewhere, so it neither hides nor blocks.
TEST_F(WheelPlacementTest, BlocksPlantedByAnotherUserAreNotTheWheels)
{
    SKIP_UNLESS_OTHER_USER();
    PlantedBlocks planted;
    ASSERT_TRUE(planted.start(false));
    startWheel();
    ASSERT_TRUE(driver.waitForClient());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->monitor().isSubscribed(); }, 10000));
    driver.sendStatus(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->isVisible(); }, 5000));
    // The wheel looks at its owner every 200 ms: five looks.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !wheel->isVisible(); }, 1000));
    // By now the other user has had a full second to claim the screen. The block the wheel really
    // uses must still carry the wheel's own process id.
    UserBlock owner(wheelprotocol::paletteOwnerKey());
    ASSERT_TRUE(owner.attach(UserBlock::ReadOnly)) << qPrintable(owner.errorString());
    EXPECT_EQ(*static_cast<const qint32 *>(owner.constData()), qint32(wheel->pid()));
}
