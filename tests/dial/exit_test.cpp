// Leaving the wheel by its "Exit" item, run as the program runs it: the item
// ends the event loop and tells the clients, then the wheel is deleted and
// tells them it is gone.
#include "dialfixture.h"

#include <QAction>
#include <QTimer>

class WheelExitTest : public WheelTest
{};

TEST_F(WheelExitTest, ExitItemSendsWheelMenuExitThenMsgQuitToEveryClient)
{
    startWheel();
    WheelClient *first = addClient();
    WheelClient *second = addClient();

    QTimer::singleShot(0, wheel->exitAction(), &QAction::trigger);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    bound.stop();

    // The item alone leaves the wheel in place.
    ASSERT_TRUE(wheel);
    for (WheelClient *c : {first, second}) {
        ASSERT_TRUE(c->waitForNotices(1));
        EXPECT_EQ(c->messages(), QStringList{"MsgWheelMenuExit"});
    }

    delete wheel.data();
    for (WheelClient *c : {first, second}) {
        ASSERT_TRUE(c->waitForNotices(2));
        EXPECT_EQ(c->messages(), (QStringList{"MsgWheelMenuExit", "MsgQuit"}));
        for (const auto &n : c->notices()) {
            EXPECT_EQ(n.number, 0u) << qPrintable(n.message);
            EXPECT_TRUE(n.argument.isNull()) << qPrintable(n.message);
        }
    }
}
