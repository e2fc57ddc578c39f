// Pointer input on the wheel: what each press, move, release and double
// click selects, opens, starts and tells the clients.
#include "dialfixture.h"

#include <fakeseams.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>
#include <QMenu>
#include <QDir>
#include <QPainter>

#include <limits>

namespace {

struct Notice
{
    QString message;
    quint32 number;
    QString argument;
    // Kept apart because QString compares a null string equal to an empty one, so argument alone
    // could not show the difference.
    bool nullArgument;
};

QList<Notice> flatten(const QList<wheelprotocol::WheelNotice> &in)
{
    QList<Notice> out;
    for (const auto &n : in)
        out.append({n.message, n.number, n.argument, n.argument.isNull()});
    return out;
}

} // namespace

class WheelInputTest : public WheelTest
{
protected:
    // The wheel has to be up before the client can connect to it. The recorders below are members,
    // so they are already installed when this runs and the wheel starts with them in place.
    void SetUp() override
    {
        WheelTest::SetUp();
        startWheel();
        client = addClient();
    }
    // The count is the total since the client's last clear(), not the number of new messages, so
    // two clicks without a clear need 6. A timeout records a failure but still returns what has
    // arrived, which the caller's comparison then shows.
    QStringList waitMessages(int count)
    {
        EXPECT_TRUE(client->waitForNotices(count)) << qPrintable(client->messages().join(','));
        return client->messages();
    }
    // Switches the menu without a click. No lock or unlock notice comes from it, so tests can
    // count from their first click.
    void openMenu(const QString &id) { wheel->activateMenu(id); }

    RecordingProcessLauncher launcher;
    // Members are destroyed in reverse order, so each guard goes before the recorder it points to.
    // Keep every recorder declared ahead of its guard.
    seams::ScopedInstall<ProcessLauncher> launcherGuard{&launcher};
    RecordingKeyboard keyboard;
    seams::ScopedInstall<OnScreenKeyboard> keyboardGuard{&keyboard};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    WheelClient *client = nullptr;
};

// The item's own message sits between the lock and unlock of the click, with number 0 and a null
// argument. The same message name is handed to the started program as its only argument.
TEST_F(WheelInputTest, VellumoItemStartsTheProgramBesideTheWheel)
{
    click(wheel, slotPoint(wheel, 1, 0));
    EXPECT_EQ(waitMessages(3), (QStringList{"lock", "MsgVellumo", "unlock"}));
    const auto n = flatten(client->notices());
    EXPECT_EQ(n[1].number, 0u);
    EXPECT_TRUE(n[1].nullArgument);
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].program,
              QDir(QCoreApplication::applicationDirPath()).absolutePath() + "/vellumo");
    EXPECT_EQ(launcher.started[0].arguments, QStringList{"MsgVellumo"});
}

// The recorder only counts toggles, so an empty launcher shows that the item goes through the
// keyboard interface and starts nothing itself.
TEST_F(WheelInputTest, KeyboardItemTogglesTheKeyboard)
{
    click(wheel, slotPoint(wheel, 1, 3));
    EXPECT_EQ(waitMessages(3), (QStringList{"lock", "MsgOSK", "unlock"}));
    EXPECT_EQ(keyboard.toggles, 1);
    EXPECT_TRUE(launcher.started.isEmpty());
}

// One click gives two messages between lock and unlock: the pen's comes first, then the one of the
// item clicked. Only the latter reaches the started program.
TEST_F(WheelInputTest, AnnotationItemSwitchesMenusAndSelectsThePen)
{
    click(wheel, slotPoint(wheel, 1, 2));
    EXPECT_EQ(waitMessages(4), (QStringList{"lock", "MsgPen", "MsgAnnotation", "unlock"}));
    EXPECT_EQ(state().level1(), "MenuAnnotation");
    EXPECT_TRUE(wheel->annotationActive());
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].arguments, QStringList{"MsgAnnotation"});
    // Annotation freezes the last item: exitann brings back the pen.
    client->clear();
    client->command("exitann");
    EXPECT_EQ(waitMessages(1), QStringList{"MsgPen"});
}

// The first number given to slotPoint is the ring: 1 the main ring, 2 the centre, 3 the outer
// ring. Slots count from 0. One click on the pen opens both further rings, since the centre's
// selected item brings its own outer ring along.
TEST_F(WheelInputTest, AnnotationRingsOpenAndPaletteChoicesAreSent)
{
    openMenu("MenuAnnotation");
    click(wheel, slotPoint(wheel, 1, 4)); // ItemAnnPen
    EXPECT_EQ(waitMessages(3), (QStringList{"lock", "MsgAnnPen", "unlock"}));
    EXPECT_EQ(mainMenu().selectedIndex, 4);
    EXPECT_EQ(state().numberOfActiveLevels(), 3);
    EXPECT_EQ(state().level2(), "MenuAnnPen");
    EXPECT_EQ(state().level3(), "MenuAnnPenColor");
    EXPECT_EQ(wheel->slotRects(3).size(), 8);

    client->clear();
    click(wheel, slotPoint(wheel, 3, 3)); // the fourth pen colour
    ASSERT_EQ(waitMessages(3), (QStringList{"lock", "MsgAnnPenColor", "unlock"}));
    // Colours are numbered from 1 for the clients, so slot 3 is sent as 4 while selectedIndex
    // stays 3.
    EXPECT_EQ(client->notices()[1].argument, "4");
    EXPECT_EQ(sub("MenuAnnPenColor").selectedIndex, 3);
    // The choice is also copied to the centre: its second item takes the colour just picked in the
    // outer ring.
    EXPECT_EQ(sub("MenuAnnPen").items[1].enabledPresentation.color, QColor("#0058ff"));

    // The width item of the centre opens the width ring outside.
    client->clear();
    click(wheel, slotPoint(wheel, 2, 1));
    // The width item has no message of its own, yet a notice with an empty one is still sent
    // between lock and unlock.
    ASSERT_EQ(waitMessages(3), (QStringList{"lock", "", "unlock"}));
    EXPECT_EQ(state().level3(), "MenuAnnPenWidth");
    client->clear();
    // The width ring's slots hold 4, 1, 2 and 3 in that order, so slot 2 gives width 2; the slot +
    // 1 rule of the colours does not apply here.
    click(wheel, slotPoint(wheel, 3, 2)); // width 2
    ASSERT_EQ(waitMessages(3), (QStringList{"lock", "MsgAnnPenWidth", "unlock"}));
    EXPECT_EQ(sub("MenuAnnPen").items[1].enabledPresentation.customBitmap, "2");
}

TEST_F(WheelInputTest, DoubleClickChangesAPaletteColourInEveryMenu)
{
    openMenu("MenuAnnotation");
    click(wheel, slotPoint(wheel, 1, 4));
    click(wheel, slotPoint(wheel, 3, 5)); // sixth colour: selected
    // Two clicks of three notices each; waiting for all six keeps late ones from arriving after
    // the clear.
    waitMessages(6);
    client->clear();
    // The queue holds the scripted answers to the colour question. This single entry serves the
    // first double click; the second finds the queue empty, which counts as cancelling.
    questions.colors.enqueue(QColor(Qt::red));
    sendMouse(wheel, QEvent::MouseButtonDblClick, slotPoint(wheel, 3, 5), Qt::LeftButton, Qt::LeftButton);
    // Unlike a click's message, the colour change follows unlock. Its number counts from 1, so
    // slot 5 is reported as 6, and the new colour travels as the argument.
    ASSERT_EQ(waitMessages(3), (QStringList{"lock", "unlock", "MsgAnnPenChangeColor"}));
    EXPECT_EQ(client->notices()[2].number, 6u);
    EXPECT_EQ(client->notices()[2].argument, "#ff0000");
    // The change goes into every loaded menu, not just the open one. The centre's second item
    // turns red as well because the sixth colour was the selected one.
    for (CWhMenuDescription &d : wheel->menus()) {
        EXPECT_EQ(d.subMenus["MenuAnnPenColor"].items[5].enabledPresentation.color, QColor(Qt::red));
        EXPECT_EQ(d.subMenus["MenuAnnPen"].items[1].enabledPresentation.color, QColor(Qt::red));
    }
    // Cancelled: no colour notice.
    client->clear();
    sendMouse(wheel, QEvent::MouseButtonDblClick, slotPoint(wheel, 3, 5), Qt::LeftButton, Qt::LeftButton);
    // A notice that never comes cannot be waited for, so a question with a known answer is sent
    // after the double click. A colour notice would have shown up ahead of "inactive".
    client->command("active?");
    EXPECT_EQ(waitMessages(3), (QStringList{"lock", "unlock", "inactive"}));
}

TEST_F(WheelInputTest, RightButtonPicksOnlyByMoving)
{
    // The window system's request for a context menu (at the press on X11)
    // opens nothing: the release does.
    QTimer closer; // a menu run at the request would wait here for ever
    // Closing the popup from a timer ends a menu's own event loop, so a wrong behaviour shows as a
    // failed check instead of a hang.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    closer.start(2000);
    QContextMenuEvent request(QContextMenuEvent::Mouse, slotPoint(wheel, 1, 0));
    QCoreApplication::sendEvent(wheel, &request);
    closer.stop();
    // No menu object exists until the first right release makes one. It then stays, which is why
    // the later check asks for visibility and not for null.
    EXPECT_EQ(wheel->contextMenu(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    sendMouse(wheel, QEvent::MouseButtonPress, slotPoint(wheel, 1, 0), Qt::RightButton, Qt::RightButton);
    sendMouse(wheel, QEvent::MouseButtonRelease, slotPoint(wheel, 1, 0), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(waitMessages(2), (QStringList{"lock", "unlock"}));
    // A right click that picked nothing offers Exit once it is over.
    ASSERT_NE(wheel->contextMenu(), nullptr);
    EXPECT_TRUE(wheel->contextMenu()->isVisible());
    EXPECT_EQ(wheel->contextMenu()->actions(), QList<QAction *>{wheel->exitAction()});
    wheel->contextMenu()->hide();

    client->clear();
    // The same release point as before now activates the item, because the pointer came there from
    // the centre with the button held.
    sendMouse(wheel, QEvent::MouseButtonPress, QPoint(96, 96), Qt::RightButton, Qt::RightButton);
    sendMouse(wheel, QEvent::MouseMove, slotPoint(wheel, 1, 0), Qt::NoButton, Qt::RightButton);
    sendMouse(wheel, QEvent::MouseButtonRelease, slotPoint(wheel, 1, 0), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(waitMessages(3), (QStringList{"lock", "MsgVellumo", "unlock"}));
    EXPECT_FALSE(wheel->contextMenu()->isVisible()) << "an activation offers no menu";
    // Other buttons act on nothing.
    client->clear();
    // The release is of a button that was not the one pressed, so the item under it is left alone;
    // lock and unlock are still sent as a pair.
    sendMouse(wheel, QEvent::MouseButtonPress, slotPoint(wheel, 1, 0), Qt::LeftButton, Qt::LeftButton);
    sendMouse(wheel, QEvent::MouseButtonRelease, slotPoint(wheel, 1, 0), Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(waitMessages(2), (QStringList{"lock", "unlock"}));
}

// Whether the item still acts depends on how far a single move goes from the press point, not on
// the whole distance: two moves of (3, 2) keep the activation, one of (5, 4) cancels it.
TEST_F(WheelInputTest, SlowDragMovesAndActivatesQuickDragCancels)
{
    wheel->move(100, 100);
    const QPoint start = wheel->pos();
    const QPoint p = slotPoint(wheel, 1, 0);
    const QPoint g0 = start + p;
    sendMouse(wheel, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, g0);
    // The window follows the pointer, so each move is measured from the press point.
    sendMouse(wheel, QEvent::MouseMove, p + QPoint(3, 2), Qt::NoButton, Qt::LeftButton, g0 + QPoint(3, 2));
    // The window has already moved by (3, 2), so a pointer at g0 + (6, 4) is again at p + (3, 2)
    // inside it. Adding that offset to the window's place gives start + (6, 4).
    sendMouse(wheel, QEvent::MouseMove, p + QPoint(3, 2), Qt::NoButton, Qt::LeftButton, g0 + QPoint(6, 4));
    EXPECT_EQ(wheel->position(), start + QPoint(6, 4));
    sendMouse(wheel, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, g0 + QPoint(6, 4));
    EXPECT_EQ(waitMessages(3), (QStringList{"lock", "MsgVellumo", "unlock"}));

    client->clear();
    sendMouse(wheel, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, g0);
    sendMouse(wheel, QEvent::MouseMove, p + QPoint(5, 4), Qt::NoButton, Qt::LeftButton, g0 + QPoint(5, 4));
    sendMouse(wheel, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, g0 + QPoint(5, 4));
    EXPECT_EQ(waitMessages(2), (QStringList{"lock", "unlock"}));
}

TEST_F(WheelInputTest, DisabledItemStillActsButIsNotSelected)
{
    openMenu("MenuAnnotation");
    client->command("disable ItemAnnUndo");
    // Commands of one client are handled in order, so the answer to this question shows that the
    // disable before it has taken effect.
    client->command("active?");
    waitMessages(1);
    client->clear();
    click(wheel, slotPoint(wheel, 1, 2));
    EXPECT_EQ(waitMessages(3), (QStringList{"lock", "MsgAnnUndo", "unlock"}));
    // The disabled item's message was sent, but the selection stays on slot 0 and does not move to
    // the clicked slot 2.
    EXPECT_EQ(mainMenu().selectedIndex, 0);
}

TEST_F(WheelInputTest, EmptySlotsAndTheClosedCentrePickNothing)
{
    click(wheel, QPoint(96, 96)); // centre, no submenu open
    EXPECT_EQ(waitMessages(2), (QStringList{"lock", "unlock"}));
    EXPECT_TRUE(launcher.started.isEmpty());
}

// Releasing a main-ring item that opens nothing once wrote its slot into the
// centre's menu, which a later release read past its two items.
TEST_F(WheelInputTest, MainRingItemWithoutSubmenuLeavesTheCentreSelection)
{
    openMenu("MenuMainScr");
    click(wheel, slotPoint(wheel, 1, 4)); // ItemPen: pen rings
    ASSERT_EQ(state().level2(), "MenuAnnPen");
    click(wheel, slotPoint(wheel, 1, 2)); // ItemBack
    // The click was on main slot 2, an index the centre's menu with its two items does not have,
    // so the centre must keep its 0.
    EXPECT_EQ(sub("MenuAnnPen").selectedIndex, 0);
    click(wheel, slotPoint(wheel, 1, 4)); // ItemPen again
    // Three clicks make nine notices; mid(6) leaves those of the last one.
    EXPECT_EQ(waitMessages(9).mid(6), (QStringList{"lock", "MsgPen", "unlock"}));
    EXPECT_EQ(state().numberOfActiveLevels(), 3);
    EXPECT_EQ(state().level3(), "MenuAnnPenColor");
}

// Sets selections no click could produce: 7 in a centre of two items and 99 in the main ring.
// Activating and painting must both treat them as no selection.
TEST_F(WheelInputTest, OutOfRangeSelectionReadsAsNone)
{
    openMenu("MenuAnnotation");
    sub("MenuAnnPen").selectedIndex = 7;
    mainMenu().selectedIndex = 99;
    wheel->activateMenu(1);
    EXPECT_EQ(state().numberOfActiveLevels(), 1);
    wheel->activateItemByIds("ItemAnnPen");
    // A click on the pen normally opens three rings. Here the centre has no valid selected item to
    // name an outer ring, so opening stops at two.
    EXPECT_EQ(state().numberOfActiveLevels(), 2);
    // The window is three pixels larger than the wheel's size each way, and the image matches it.
    // Its pixels are not examined; the painting only has to get through.
    QImage image(wheel->size() + 3, wheel->size() + 3, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    wheel->paintWheel(painter);
}

// The item fills the centre with the Selector menu and leaves the main ring as it was; with no
// outer ring, two levels are open.
TEST_F(WheelInputTest, ToolsItemOpensTheScreenMenu)
{
    openMenu("MenuMainScr");
    click(wheel, slotPoint(wheel, 1, 0));
    EXPECT_EQ(waitMessages(3), (QStringList{"lock", "MsgSelector", "unlock"}));
    EXPECT_EQ(state().level1(), "MenuMainScr");
    EXPECT_EQ(state().level2(), "Selector");
    EXPECT_EQ(state().numberOfActiveLevels(), 2);
}

TEST_F(WheelInputTest, ExitActionTellsTheClients)
{
    ASSERT_TRUE(wheel->exitAction());
    EXPECT_EQ(wheel->exitAction()->text(), "Exit");
    EXPECT_EQ(wheel->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Triggered directly, without showing a menu. The clients get the notice and decide what to do
    // with it.
    wheel->exitAction()->trigger();
    EXPECT_EQ(waitMessages(1), QStringList{"MsgWheelMenuExit"});
}

TEST_F(WheelInputTest, SecondButtonHidesThenBringsTheWheelUnderTheStylus)
{
    ASSERT_TRUE(driver.waitForClient());
    // The wheel appears only once the driver reports its receiver, and the button test needs it
    // visible to begin with.
    driver.sendStatus(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->isVisible(); }, 5000));
    // A button value of 2 followed by 0 is one press and release; the wheel acts on the release.
    // The first pair hides it, the second shows it again.
    driver.sendPosition(500, 400, 2);
    driver.sendPosition(500, 400, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wheel->isVisible(); }, 5000));
    driver.sendPosition(500, 400, 2);
    driver.sendPosition(500, 400, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->isVisible(); }, 5000));
    // Half of the size 190 is 95, so the point (500, 400) gives (405, 305) and the wheel is
    // centred under the stylus.
    EXPECT_EQ(wheel->position(), QPoint(405, 305));
    EXPECT_EQ(wheel->pos(), QPoint(405, 305));
    ASSERT_TRUE(client->waitForNotices(2));
    const auto n = client->notices();
    ASSERT_EQ(n.size(), 2);
    EXPECT_EQ(n[0].message, "MsgToggleWheelVisibilityFromButton2");
    EXPECT_EQ(n[0].number, 0u);
    EXPECT_EQ(n[1].number, 1u);

    // Superhidden: the button only flips the request.
    client->clear();
    client->command("superhide");
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->superHidden(); }, 5000));
    // Called by name with the values the monitor's signal would carry. Both calls send their
    // notice, but the wheel stays hidden while it is superhidden.
    QMetaObject::invokeMethod(wheel, "handleBtn2", Q_ARG(bool, true), Q_ARG(int, 10), Q_ARG(int, 10));
    QMetaObject::invokeMethod(wheel, "handleBtn2", Q_ARG(bool, true), Q_ARG(int, 10), Q_ARG(int, 10));
    ASSERT_TRUE(client->waitForNotices(2));
    EXPECT_FALSE(wheel->isVisible());
    EXPECT_EQ(client->notices()[1].number, 0u);
}

// The driver's points are taken as they come: one at the very edge of the
// integer range still places the wheel half its size up and left, as far as
// the range allows.
TEST_F(WheelInputTest, StylusPointsAtTheEdgesOfTheRangeStillPlaceTheWheel)
{
    ASSERT_TRUE(driver.waitForClient());
    driver.sendStatus(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->isVisible(); }, 5000));
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // Half the wheel is 95. From lo there is no room to subtract it, so the result stays at lo; hi
    // - 95 fits, and lo + 95 is the smallest value that loses the full 95 and still lands on lo.
    const struct
    {
        QPoint stylus;
        QPoint topLeft;
    } cases[] = {
        {{lo, lo}, {lo, lo}},
        {{hi, lo + 95}, {hi - 95, lo}},
        {{500, 400}, {405, 305}},
    };
    for (const auto &c : cases) {
        // Each case begins and ends with a visible wheel, so the two presses always mean hide,
        // then show.
        for (int press = 0; press < 2; ++press) // hides, then shows under the point
            QMetaObject::invokeMethod(wheel, "handleBtn2", Q_ARG(bool, true), Q_ARG(int, c.stylus.x()),
                                      Q_ARG(int, c.stylus.y()));
        EXPECT_TRUE(wheel->isVisible());
        EXPECT_EQ(wheel->position(), c.topLeft) << c.stylus.x() << ',' << c.stylus.y();
    }
}
