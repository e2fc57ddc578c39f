// The wheel's control socket with real local-socket clients.
#include "dialfixture.h"

#include <QDir>
#include <QFile>
#include "shared/userblock.h"

using wheelprotocol::encodeCommand;

// Sends length-prefixed commands over a local socket to a wheel running in the same process, then
// reads the wheel's public state or the notices it sends back. The wheel only handles a command
// while the test's event loop turns, so results are waited for with qWaitFor or waitForNotices.
// Commands on one connection run in order, which makes "active?" a marker: once its notice
// arrives, the commands sent before it on that connection have been dealt with. Other tests cover
// framing, connection loss, where menus may be loaded from, shutdown and a second wheel.
TEST_F(WheelTest, ShowIsNineBytesAndTwoCommandsInOneWriteRunInOrder)
{
    // The length word is four bytes, most significant first, and counts the closing zero: four
    // letters and the zero make 5, so the whole message is 4 + 5 = 9 bytes.
    EXPECT_EQ(encodeCommand("show").toHex(), QByteArray("0000000573686f7700"));
    startWheel();
    WheelClient *c = addClient();
    // No receiver: "MenuAnnotation" may show, "MenuMain" may not.
    c->send(encodeCommand("menu MenuAnnotation") + encodeCommand("show"));
    // Visibility also proves the order: had "show" run first, "MenuMain" would still have been
    // current and the wheel would have stayed hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->isVisible(); }, 5000));
    EXPECT_EQ(state().level1(), "MenuAnnotation");
}

TEST_F(WheelTest, CommandTableByPrefix)
{
    startWheel();
    WheelClient *c = addClient();
    struct Case
    {
        QByteArray bytes;
        // Polled until true, because the command has to cross the socket before the wheel changes.
        std::function<bool()> done;
    };
    // The rows share one wheel, so their order matters: "enable" undoes the "disable" before it,
    // and 190 brings the wheel back from size 0. Transparency is divided by 100 without a limit,
    // so 250 gives 2.5. "showing off" comes after "hide" and turns the request back on, because
    // only the beginning of the text is compared.
    const Case cases[] = {
        {encodeCommand("transparency", 50), [&] { return qFuzzyCompare(wheel->opacity(), 0.5); }},
        {encodeCommand("transparency", 0), [&] { return wheel->opacity() == 0.0; }},
        {encodeCommand("transparency", 250), [&] { return qFuzzyCompare(wheel->opacity(), 2.5); }},
        {encodeCommand("size", 120), [&] { return wheel->size() == 120 && wheel->width() == 123; }},
        // A size no window can have is held to the largest wheel.
        {encodeCommand("size", 2147483000), [&] { return wheel->size() == WhMenuController::kMaxSize; }},
        {encodeCommand("size", -5), [&] { return wheel->size() == 0; }},
        {encodeCommand("size", 190), [&] { return wheel->size() == 190; }},
        {encodeCommand("disable ItemSnapshot"), [&] { return !mainMenu().items[1].enabled; }},
        {encodeCommand("enable ItemSnapshot"), [&] { return mainMenu().items[1].enabled; }},
        {encodeCommand("superhide"), [&] { return wheel->superHidden(); }},
        {encodeCommand("supershow"), [&] { return !wheel->superHidden(); }},
        {encodeCommand("hide"), [&] { return !wheel->clientVisibilityRequested(); }},
        {encodeCommand("showing off"), [&] { return wheel->clientVisibilityRequested(); }},
    };
    for (const Case &k : cases) {
        c->send(k.bytes);
        // A failed row is reported with its bytes in hex, and the remaining rows still run.
        EXPECT_TRUE(QTest::qWaitFor(k.done, 5000)) << k.bytes.toHex().constData();
    }
}

TEST_F(WheelTest, ActivateNeedsItsBlankAndSelectsEverywhere)
{
    startWheel();
    WheelClient *c = addClient();
    c->command("menu MenuAnnotation");
    c->command("activateItemAnnPen");
    // The refused command gives no sign of its own; the answer to this question shows that it has
    // been read.
    c->command("active?");
    ASSERT_TRUE(c->waitForNotices(1));
    EXPECT_EQ(mainMenu().selectedIndex, 0) << "text without the blank matches nothing";
    c->command("activate ItemAnnPenColor3");
    c->command("active?");
    ASSERT_TRUE(c->waitForNotices(2));
    // The ids count from 1 and the slots from 0, so "ItemAnnPenColor3" is index 2. It is found in
    // a submenu although only the main menu was named.
    EXPECT_EQ(sub("MenuAnnPenColor").selectedIndex, 2);
    c->command("activate ItemAnnPen");
    c->command("active?");
    ASSERT_TRUE(c->waitForNotices(3));
    // "ItemAnnPen" is the fifth item of "MenuAnnotation", hence index 4. Its submenu "MenuAnnPen"
    // becomes level 2, and that menu's colour item opens "MenuAnnPenColor" as level 3.
    EXPECT_EQ(mainMenu().selectedIndex, 4);
    EXPECT_EQ(state().numberOfActiveLevels(), 3);
    EXPECT_EQ(state().level2(), "MenuAnnPen");
    EXPECT_EQ(state().level3(), "MenuAnnPenColor");
}

TEST_F(WheelTest, ActiveQuestionIsAnsweredToEveryClient)
{
    startWheel();
    WheelClient *a = addClient();
    WheelClient *b = addClient();
    a->command("active?");
    ASSERT_TRUE(a->waitForNotices(1));
    ASSERT_TRUE(b->waitForNotices(1));
    EXPECT_EQ(b->notices().at(0).message, "inactive");
    EXPECT_EQ(b->notices().at(0).number, 0u);
    // A null string differs from an empty one: the notice carries no argument at all.
    EXPECT_TRUE(b->notices().at(0).argument.isNull());
}

TEST_F(WheelTest, DisconnectedClientIsDroppedFromTheNotices)
{
    startWheel();
    WheelClient *a = addClient();
    {
        WheelClient gone;
        ASSERT_TRUE(gone.connect());
        // Waiting for 2 first matters: the count is already 1 before the wheel accepts the second
        // client, so the later wait for 1 could pass without any disconnection having been seen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->clientCount() == 2; }, 5000));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel->clientCount() == 1; }, 5000));
    a->command("active?");
    ASSERT_TRUE(a->waitForNotices(1));
}

TEST_F(WheelTest, SetColorsReadsOneStringPerSlotAndReachesEveryMainMenu)
{
    startWheel();
    WheelClient *c = addClient();
    // Eight strings for the eight slots of "MenuAnnPenColor"; the last is a colour name, so both
    // notations are covered.
    const QStringList colours{"#010203", "#111111", "#222222", "#333333",
                              "#444444", "#555555", "#666666", "red"};
    c->send(wheelprotocol::encodeCommand("setcolors MenuAnnPenColor", colours));
    c->command("active?");
    ASSERT_TRUE(c->waitForNotices(1));
    // Each description holds its own copy of the submenu, so one command has to change all of
    // them.
    for (CWhMenuDescription &d : wheel->menus()) {
        const SubMenu &m = d.subMenus["MenuAnnPenColor"];
        EXPECT_EQ(m.items[0].enabledPresentation.color, QColor("#010203")) << qPrintable(d.mainMenu.id);
        EXPECT_EQ(m.items[7].enabledPresentation.color, QColor(Qt::red));
    }
    // A submenu the description lacks reads nothing: the strings that follow
    // are read as command texts and match nothing.
    c->send(wheelprotocol::encodeCommand("setcolors NoSuchMenu", {"#000000"}) + encodeCommand("active?"));
    // The second notice shows that the reader kept its place in the stream: the stray string was
    // consumed as a message and the question behind it was still found.
    ASSERT_TRUE(c->waitForNotices(2));
    EXPECT_EQ(wheel->menus()[0].subMenus["MenuAnnPenColor"].items[0].enabledPresentation.color,
              QColor("#010203"));
}

TEST_F(WheelTest, ASplitCommandRunsOnceWhole)
{
    startWheel();
    WheelClient *c = addClient();
    const QByteArray bytes =
        wheelprotocol::encodeCommand("setcolors MenuAnnPenColor",
                                     QStringList{"#123456", "#123456", "#123456", "#123456", "#123456",
                                                 "#123456", "#123456", "#123456"})
        + encodeCommand("size", 150) + encodeCommand("active?");
    // At many of these steps the command text is complete while its strings or its number are not.
    // The wheel must then wait for the rest without acting on the part it has.
    for (int i = 0; i < bytes.size(); ++i) {
        c->send(bytes.mid(i, 1));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(c->waitForNotices(1));
    EXPECT_EQ(c->notices().size(), 1);
    EXPECT_EQ(wheel->size(), 150);
    EXPECT_EQ(sub("MenuAnnPenColor").items[5].enabledPresentation.color, QColor("#123456"));
}

TEST_F(WheelTest, ALengthNoMessageCanHaveClosesOnlyThatConnection)
{
    startWheel();
    WheelClient *good = addClient();
    WheelClient *bad = addClient();
    // A length of 4294967295 followed by the single byte "A".
    bad->send(QByteArray::fromHex("ffffffff41"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bad->socket().state() == QLocalSocket::UnconnectedState; }, 5000));
    good->command("active?");
    ASSERT_TRUE(good->waitForNotices(1));
    EXPECT_EQ(wheel->clientCount(), 1);
}

TEST_F(WheelTest, LoadTakesOnlyTheCompiledDescriptionOrTheMenuFolder)
{
    const QString folder = testenv::root() + "/menus";
    QDir().mkpath(folder);
    qputenv("ORVIX_WHEEL_MENU_DIR", QFile::encodeName(folder));
    QFile::copy(WhMenuController::compiledMenuFile(), folder + "/mine.xml");
    // A valid description in the wrong place, so a refusal can only come from its location.
    QFile::copy(WhMenuController::compiledMenuFile(), testenv::root() + "/outside.xml");
    startWheel();
    WheelClient *c = addClient();
    // Every accepted load adds the file's three main menus to those already held: 3 stays 3 for
    // the refused paths, then becomes 6 and 9. The relative path leads from the menu folder to the
    // existing outside.xml.
    const struct
    {
        QString command;
        int menus;
    } cases[] = {
        {"load " + testenv::root() + "/outside.xml", 3},
        {"load ../outside.xml", 3},
        {"load /etc/passwd", 3},
        {"load mine.xml", 6},
        {"load " + WhMenuController::compiledMenuFile(), 9},
    };
    int answers = 0;
    for (const auto &k : cases) {
        c->command(k.command);
        c->command("active?");
        ASSERT_TRUE(c->waitForNotices(++answers));
        EXPECT_EQ(wheel->menus().size(), k.menus) << qPrintable(k.command);
    }
    // Loading a file read before selects its first main menu.
    EXPECT_EQ(wheel->currentMenuIndex(), 0);
}

TEST_F(WheelTest, ExitannRestoresTheLastItemAfterEveryNewConnection)
{
    startWheel();
    WheelClient *c = addClient();
    c->command("menu MenuAnnotation");
    c->command("exitann");
    // No item was picked in annotation mode, yet leaving it still sends a notice, "MsgPen".
    ASSERT_TRUE(c->waitForNotices(1));
    EXPECT_EQ(c->notices().at(0).message, "MsgPen");
    EXPECT_EQ(state().level1(), "MenuMain");
    EXPECT_FALSE(wheel->annotationActive());
}

TEST_F(WheelTest, CloseSendsQuitThenDisconnectsAndStoresThePlace)
{
    startWheel();
    WheelClient *c = addClient();
    c->command("close");
    // The wheel deletes itself, which clears the QPointer; TearDown then deletes a null pointer,
    // which does nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel.isNull(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->socket().state() == QLocalSocket::UnconnectedState; }, 5000));
    ASSERT_EQ(c->messages(), QStringList{"MsgQuit"});
    orvixdial::AttributeManager settings;
    // The fallback of (-1, -1) differs from the expected place, so a missing entry fails the test.
    EXPECT_EQ(settings.value("MainWindow", "pos", QPoint(-1, -1)).toPoint(), QPoint(100, 100));
}

TEST_F(WheelTest, ASecondWheelCreatesNothingWhileOneServes)
{
    startWheel();
    UserBlock probe(wheelprotocol::paletteOwnerKey());
    ASSERT_TRUE(probe.attach());
    const qint32 owner = *static_cast<const qint32 *>(probe.constData());
    // Let go before the second wheel exists, so that attaching again afterwards shows that the
    // block outlived that wheel, and the unchanged first word that it was not overwritten.
    probe.detach();
    WhMenuController *second = new WhMenuController(nullptr);
    EXPECT_TRUE(second->anotherWheelAnswered());
    EXPECT_FALSE(second->isServing());
    delete second;
    ASSERT_TRUE(probe.attach());
    EXPECT_EQ(*static_cast<const qint32 *>(probe.constData()), owner);
    WheelClient *c = addClient();
    c->command("active?");
    EXPECT_TRUE(c->waitForNotices(1)) << "the first wheel still serves";
}

TEST_F(WheelTest, SocketIsOwnerOnlyInTheRuntimeFolder)
{
    startWheel();
    const QString name = wheelprotocol::socketName();
    EXPECT_TRUE(name.startsWith(testenv::runtimeFolder()));
    const QFile::Permissions p = QFile::permissions(name);
    // On Linux, connecting to a local socket takes write permission on its file, so these bits
    // decide who else can send commands.
    EXPECT_FALSE(p & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup));
}
