// The main window's link to the wheel menu, against a loopback wheel that
// records every command with its parameters: what the link sends at start,
// how it shows and hides the wheel, and what each notice does to the window.
#include "viewfixture.h"

#include "base/attributemanager.h"
#include "menus/cwhmenuinterface.h"
#include "menus/cwhmenumanager.h"
#include "menus/orvixmonitor.h"

#include <fakepeers.h>
#include <testenvironment.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QUndoStack>

#include <functional>

// Readable failures for the command lists.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// True when `expected` appears in `list` in this order, other entries
// between them allowed (the window's activation changes write too).
bool inOrder(const QStringList &list, const QStringList &expected)
{
    // Position in `list` from which the next search starts. An empty `expected` never enters the
    // loop and counts as found.
    int at = 0;
    for (const QString &e : expected) {
        at = list.indexOf(e, at);
        if (at < 0)
            return false;
        // Steps past the match so that one entry cannot serve twice. With `expected` holding
        // "hide" twice and `list` holding hide, menu, hide, the first is found at 0, the search
        // resumes at 1 and the second is found at 2. Without the step a single "hide" would
        // satisfy both.
        ++at;
    }
    return true;
}

// Starts only the programs it is told exist.
class PickyLauncher : public RecordingProcessLauncher
{
public:
    // Records through the base class but answers from `installed`, so a test decides which
    // programs count as started. The match is on the exact program string; arguments play no part.
    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                       qint64 *pid) override
    {
        // Called before the answer is worked out, so refused programs land in `started` too. The
        // tests rely on that to read the order in which candidates were tried.
        RecordingProcessLauncher::startDetached(program, arguments, workingDirectory, pid);
        return installed.contains(program);
    }
    // Empty by default, which makes every start fail until a test fills it.
    QStringList installed;
    // Flattens the recorded calls to one string each, such as "xvkbd -always-on-top", or the bare
    // program name when there were no arguments, so that a whole search order compares against one
    // list.
    QStringList programs() const
    {
        QStringList out;
        for (const Call &c : started)
            out << (c.arguments.isEmpty() ? c.program : c.program + QLatin1Char(' ') + c.arguments.join(' '));
        return out;
    }
};

// The wheel listens before the window is built, so the window's own link
// connects to it at start. Exact command streams are read from a second link
// on the same window, whose connection the window's activation changes do
// not write to.
class WheelLink : public ViewFixture
{
protected:
    void SetUp() override
    {
        // The process id gives each test process its own prefix. It is set ahead of the window and
        // of `own`, so both links are built with it in place.
        qputenv("ORVIX_WHEEL_SHM_PREFIX",
                QByteArray::number(qint64(QCoreApplication::applicationPid())) + "-link-");
        ASSERT_TRUE(wheel.listen());
        ViewFixture::SetUp();
        // Borrowed pointer: the window keeps ownership, so `link` is valid only while the window
        // lives.
        link = window->m_wheelMenu.get();
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->manager()->isConnected());
        // The probe of a running wheel comes first, then the link's own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wheel.sockets.size() >= 2; }, 10000));
        // Connections are numbered by their place in `wheel.sockets`: 0 is the probe, 1 the
        // window's link.
        windowConnection = 1;
        settle(link, windowConnection);
        // A copy, because `commandsOf` clears `wheel.received` and the start-up stream could not
        // be read afterwards.
        startupCommands = wheel.received;

        // Taken before the second link exists. Its probe gets index `before` and its lasting
        // connection `before + 1`; counting from here keeps that right however many sockets are
        // already open.
        const int before = wheel.sockets.size();
        own = std::make_unique<CWhMenuInterface>(window.get());
        // The probe of a running wheel comes first, then the link's own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wheel.sockets.size() >= before + 2; }, 10000));
        ownConnection = before + 1;
        settle(own.get(), ownConnection);
    }
    void TearDown() override
    {
        // The second link was built on the window, so it goes first. Resetting again is harmless
        // for the test that has already dropped it.
        own.reset();
        // Some tests point this variable at a socket name of their own; removing it keeps that
        // setting from reaching the next test.
        qunsetenv("ORVIX_WHEEL_SOCKET");
    }

    // Waits until what the link has sent so far has arrived.
    void settle(CWhMenuInterface *l, int connection)
    {
        // A fresh number per call, shared by both links, so a marker still lying in
        // `wheel.received` from an earlier call cannot end this wait too soon. The marker is sent
        // last and a local socket keeps order, so once it has arrived everything sent before it
        // has arrived as well.
        const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
        l->manager()->sendCommand(marker);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The connection is compared along with the text, so a wrong index shows up as a
                // timeout here instead of as an empty command list later.
                for (const auto &c : qAsConst(wheel.received))
                    if (c.text == marker && c.connection == connection)
                        return true;
                return false;
            },
            10000));
    }

    // The commands a call makes the link send on its connection.
    QStringList commandsOf(const std::function<void()> &call, CWhMenuInterface *l = nullptr)
    {
        if (!l)
            l = own.get();
        // Anything other than the window's link is taken to be `own`. A third link passed in would
        // be read from the wrong connection.
        const int connection = l == link ? windowConnection : ownConnection;
        // Flushes commands still on their way from earlier calls. Without this they could arrive
        // after the clear and be counted as sent by `call`.
        settle(l, connection);
        wheel.clear();
        call();
        // The second marker closes the interval: the list is read only after everything `call`
        // sent directly has reached the wheel. Commands sent later from a timer are not waited
        // for.
        settle(l, connection);
        QStringList out;
        // Drops the other link's traffic and the markers, leaving the commands in the order they
        // arrived.
        for (const auto &c : qAsConst(wheel.received))
            if (c.connection == connection && !c.text.startsWith(QLatin1String("marker-")))
                out << c.text;
        return out;
    }

    // Declaration order matters from here on. Members are built before `SetUp` runs, so the fakes
    // are in place before the window exists, and each guard follows the object it points to, so it
    // is destroyed first and never refers to a dead fake.
    FakeWheel wheel;
    RecordingSleeper sleeper;
    seams::ScopedInstall<Sleeper> sleeperGuard{&sleeper};
    PickyLauncher launcher;
    seams::ScopedInstall<ProcessLauncher> launcherGuard{&launcher};
    FakeScreenGrabber grabber;
    seams::ScopedInstall<ScreenGrabber> grabberGuard{&grabber};
    CWhMenuInterface *link = nullptr; // the window's
    std::unique_ptr<CWhMenuInterface> own;
    // Index into `wheel.sockets`, -1 until `SetUp` has seen the connection. A test that makes the
    // window's link reconnect must update it, since `commandsOf` filters by it.
    int windowConnection = -1;
    int ownConnection = -1;
    QList<FakeWheel::Command> startupCommands;
    int m_markers = 0;
};

// What a palette update sends for the store's defaults: eight palette items, then two for the pen
// tool. Item numbers count from 1 while the store's indexes count from 0, so `ItemAnnPenColor4`
// stands for pen index 3. The shape goes by name instead of by number.
const QStringList kDefaultPalettes = {"activate ItemAnnPenColor4",   "activate ItemAnnPenWidth2",
                                      "activate ItemAnnHLColor2",    "activate ItemAnnHLWidth2",
                                      "activate ItemAnnShapeColor1", "activate ItemAnnShapeWidth2",
                                      "activate ItemAnnShapeArrow",  "activate ItemAnnEraserWid2",
                                      "activate ItemAnnPen",         "activate ItemPen"};

} // namespace

// Compares the start-up stream entry by entry, then checks the flags, the colour lists and the
// tool actions that this start leaves behind.
TEST_F(WheelLink, StartUpBringsTheWheelInStepWithTheWindow)
{
    // What the window's link sent while the window was built, up to the
    // "show" of setShowable (activation changes follow later).
    QList<FakeWheel::Command> first;
    QStringList texts;
    for (const FakeWheel::Command &c : qAsConst(startupCommands)) {
        if (c.connection == windowConnection) {
            first << c;
            texts << c.text;
        }
    }
    // Finds the first "show". The comparison stops there, because what follows depends on when the
    // window is activated.
    const int show = texts.indexOf(QStringLiteral("show"));
    ASSERT_GE(show, 0) << texts.join('\n').toStdString();
    QStringList expected;
    // The palettes are expected twice, once after the annotation menu and once after the main
    // screen menu's own pen item. The order is part of the check.
    expected << "menu MenuMain"
             << "menu MenuAnnotation" << kDefaultPalettes << "menu MenuMainScr"
             << "activate ItemPen" << kDefaultPalettes << "setcolors MenuAnnPenColor"
             << "setcolors MenuAnnHLColor"
             << "setcolors MenuAnnShapeColor"
             << "show";
    EXPECT_EQ(texts.mid(0, show + 1), expected);
    EXPECT_EQ(own->firstLevelMenuId(), QString()) << "start-up menus leave the first-level menu alone";
    EXPECT_EQ(own->menuMode(), CWhMenuInterface::MenuModeMain);
    EXPECT_TRUE(own->isShowable());
    EXPECT_TRUE(own->isWanted());

    // The palettes go out in palette order as #rrggbb, from the user's store.
    const QStringList pen = {"#f17e00", "#ffb200", "#00aa00", "#0058ff",
                             "#7000ff", "#202020", "#ffffff", "#e2001a"};
    const QStringList hl = {"#ffb100", "#ffff00", "#00ff00", "#00ffff",
                            "#6464ff", "#b100ff", "#ff00ff", "#ff0032"};
    // `texts` and `first` are filled in the same loop, so an index found in one is valid in the
    // other. The highlighter and shape lists are the next two entries.
    const int colours = texts.indexOf(QStringLiteral("setcolors MenuAnnPenColor"));
    EXPECT_EQ(first[colours].strings, pen);
    EXPECT_EQ(first[colours + 1].strings, hl);
    // The shape palette starts out with the same eight colours as the pen palette.
    EXPECT_EQ(first[colours + 2].strings, pen);

    // The four tool actions select their tools on the window.
    QStringList actions;
    for (QAction *a : link->toolActions())
        actions << a->text();
    EXPECT_EQ(actions, (QStringList{"Highlighter", "Pen", "Ellipse", "Eraser"}));
    // Index 2 is the "Ellipse" entry of the list checked just above.
    link->toolActions()[2]->trigger();
    EXPECT_EQ(window->getMode(), ShapeMode::Ellipse);
    // The window's Tool Palette entry follows the second button.
    ASSERT_NE(window->m_toolPaletteAction, nullptr);
    link->OnWhMenuMsg(QStringLiteral("MsgToggleWheelVisibilityFromButton2"), 0, QString());
    EXPECT_FALSE(window->m_toolPaletteAction->isChecked());
    link->OnWhMenuMsg(QStringLiteral("MsgToggleWheelVisibilityFromButton2"), 1, QString());
    EXPECT_TRUE(window->m_toolPaletteAction->isChecked());
}

// The table pins one rule: the wheel is shown when it is visible and either showable or on
// `MenuMainScr`. So visible but not showable gives "hide" for `MenuMain` and "show" for
// `MenuMainScr`, while not visible gives "hide" even there.
TEST_F(WheelLink, FirstLevelMenuAndFlagsDecideShowOrHide)
{
    const struct
    {
        bool visible;
        bool showable;
        const wchar_t *menu;
        const char *sent;
    } cases[] = {
        {true, false, L"MenuMain", "hide"},       {true, false, L"MenuMainScr", "show"},
        {true, false, L"MenuAnnotation", "hide"}, {true, true, L"MenuMain", "show"},
        {true, true, L"MenuAnnotation", "show"},  {false, true, L"MenuMainScr", "hide"},
        {false, false, L"MenuMainScr", "hide"},
    };
    for (const auto &c : cases) {
        // These two send commands of their own. They run outside `commandsOf`, whose first marker
        // and clear remove them, so the comparison sees just what the new menu causes.
        own->Show(c.visible);
        own->setShowable(c.showable);
        const QString menu = QString::fromWCharArray(c.menu);
        EXPECT_EQ(commandsOf([&] { own->Set1stLevelMenuId(c.menu); }),
                  (QStringList{"menu " + menu, QLatin1String(c.sent)}))
            << c.visible << c.showable << menu.toStdString();
        EXPECT_EQ(own->firstLevelMenuId(), menu);
    }

    // Show acts at once, whatever the other flags say; setShowable decides
    // by the same rule as a new first-level menu.
    own->setShowable(false);
    // Sets up visible, not showable, `MenuMain`, for which the rule says "hide". `Show(true)`
    // still sends "show"; `setShowable(false)` then applies the rule and sends "hide", and
    // `setShowable(true)` turns it back to "show".
    own->Set1stLevelMenuId(L"MenuMain");
    EXPECT_EQ(commandsOf([&] { own->Show(true); }), QStringList{"show"});
    EXPECT_EQ(commandsOf([&] { own->setShowable(false); }), QStringList{"hide"});
    EXPECT_EQ(commandsOf([&] { own->setShowable(true); }), QStringList{"show"});
    // The main menu mode is asked for once only; other modes send nothing.
    EXPECT_TRUE(commandsOf([&] {
                    // The link is already in the main mode after start-up, so asking for it again
                    // is expected to stay silent.
                    own->SetMenuMode(CWhMenuInterface::MenuModeMain);
                    own->SetMenuMode(CWhMenuInterface::MenuModeNone);
                }).isEmpty());
    // The second button's notice records the wish and sends nothing.
    QSignalSpy btn2(own.get(), &CWhMenuInterface::Btn2Pressed);
    EXPECT_TRUE(commandsOf([&] {
                    own->OnWhMenuMsg(QStringLiteral("MsgToggleWheelVisibilityFromButton2"), 1, QString());
                }).isEmpty());
    ASSERT_EQ(btn2.size(), 1);
    EXPECT_TRUE(btn2.at(0).at(0).toBool());
    EXPECT_TRUE(own->isWanted());

    // The window's setShowAll hides and shows the wheel with itself.
    EXPECT_TRUE(commandsOf([&] { window->setShowAll(false); }, link).contains(QStringLiteral("hide")));
    // Checked with `contains` instead of an exact list, because this is the window's connection
    // and activation changes may add commands around the one looked for.
    EXPECT_TRUE(commandsOf([&] { window->setShowAll(true); }, link).contains(QStringLiteral("show")));
}

TEST_F(WheelLink, PalettesFollowTheStoreAndTheToolMode)
{
    AttributeManager *store = window->m_attributeManager.get();
    // Each index set here differs from its start-up default, so an item left over from the
    // defaults cannot pass. Pen index 0 must come out as `ItemAnnPenColor1` and width index 3 as
    // `ItemAnnPenWidth4`.
    store->setCurrentPenIndex(0);
    store->setCurrentPenWidthIndex(3);
    store->setCurrentHLIndex(7);
    store->setCurrentHLWidthIndex(0);
    store->setCurrentShapeIndex(5);
    store->setCurrentShapeWidthIndex(2);
    store->setCurrentShapeShapeIndex(0);
    store->setCurrentEraserWidthIndex(3);
    const QStringList items = {"activate ItemAnnPenColor1",   "activate ItemAnnPenWidth4",
                               "activate ItemAnnHLColor8",    "activate ItemAnnHLWidth1",
                               "activate ItemAnnShapeColor6", "activate ItemAnnShapeWidth3",
                               "activate ItemAnnShapeLine",   "activate ItemAnnEraserWid4"};
    // The eight palette items stay the same while the tail depends on the tool. Pointer and eraser
    // mark one item, the pen and highlighter mark two, and both a filled rectangle and text mark
    // the shapes pair.
    const struct
    {
        ShapeMode::Mode mode;
        QStringList tail;
    } cases[] = {
        {ShapeMode::Pen, {"activate ItemAnnPen", "activate ItemPen"}},
        {ShapeMode::Highlighter, {"activate ItemAnnHL", "activate ItemHL"}},
        {ShapeMode::Pointer, {"activate ItemTools4"}},
        {ShapeMode::Eraser, {"activate ItemEraser"}},
        {ShapeMode::FilledRectangle, {"activate ItemAnnShapes", "activate ItemShapes"}},
        {ShapeMode::Text, {"activate ItemAnnShapes", "activate ItemShapes"}},
    };
    for (const auto &c : cases) {
        window->setMode(c.mode);
        // Read from the second link, so whatever the window's own link writes on the mode change
        // does not disturb the exact comparison.
        EXPECT_EQ(commandsOf([&] { own->synchPalettes(); }), items + c.tail) << int(c.mode);
    }

    // Shape ids by the store's index, with no + 1.
    const char *const shapes[] = {"Line",   "Arrow2",       "Arrow",  "FilledSquare",
                                  "Square", "TranspSquare", "Circle", "FilledCircle"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CWhMenuInterface::getShapeId(QStringLiteral("ItemAnnShape"), i),
                  L"ItemAnnShape" + QString::fromLatin1(shapes[i]).toStdWString());
    // `getItemId` appends the number as given. The step from a 0-based index to a 1-based item
    // therefore has to be made before the call.
    EXPECT_EQ(CWhMenuInterface::getItemId(QStringLiteral("ItemAnnPenColor"), 3),
              std::wstring(L"ItemAnnPenColor3"));

    // The pointer tool chosen in the window is marked on the wheel.
    EXPECT_TRUE(
        commandsOf([&] { window->setPointerMode(); }, link).contains(QStringLiteral("activate ItemTools4")));
}

TEST_F(WheelLink, NoticesWithAnArgumentSetTheStoreAndTellThePages)
{
    AttributeManager *store = window->m_attributeManager.get();
    QStringList emitted;
    // Builds a slot that writes one line per signal, such as "pen #00aa00". The inner lambda
    // copies `name`, since the outer parameter is gone once the slot runs, and refers to
    // `emitted`, which outlives the loop below.
    auto colour = [&](const char *name) {
        return [&emitted, name](const QColor &c) { emitted << QString::fromLatin1(name) + ' ' + c.name(); };
    };
    auto number = [&](const char *name) {
        return [&emitted, name](int n) { emitted << QString::fromLatin1(name) + ' ' + QString::number(n); };
    };
    QObject::connect(link, &CWhMenuInterface::PenIndexUpdated, colour("pen"));
    QObject::connect(link, &CWhMenuInterface::HLIndexUpdated, colour("hl"));
    QObject::connect(link, &CWhMenuInterface::ShapeIndexUpdated, colour("shape"));
    QObject::connect(link, &CWhMenuInterface::PenWidthIndexUpdated, number("penwidth"));
    QObject::connect(link, &CWhMenuInterface::HLWidthIndexUpdated, number("hlwidth"));
    QObject::connect(link, &CWhMenuInterface::ShapeWidthIndexUpdated, number("shapewidth"));
    QObject::connect(link, &CWhMenuInterface::EraserWidthIndexUpdated, number("eraser"));
    QObject::connect(link, &CWhMenuInterface::ShapeShapeIndexUpdated,
                     [&](ShapeMode::Mode m) { emitted << "shapeshape " + QString::number(int(m)); });

    // The rows run in order on one store and build on each other: "3" sets pen index 2, and the
    // rows with "9" and "" pass only if that index is still there. Moving or removing a row can
    // change what later ones should expect.
    const struct
    {
        // For most rows the argument is a 1-based choice, so "8" selects index 7. One that is out
        // of range or not a number leaves the index alone, yet the signal still goes out with the
        // current value: "wide" reports width 6 with index 1 unchanged.
        const char *message;
        // Used by the change-colour notices as a 1-based palette slot: 2 changes `penColor(1)` and
        // 8 changes `HLColor(7)`. Slots 0 and 9 lie outside the eight and emit nothing. An unknown
        // colour name in a valid slot keeps the old colour and reports it.
        unsigned long number;
        const char *argument;
        QStringList signal;
        // Checked as well as the signal, because a refused value may emit the same text as an
        // accepted one. `ItemAnnEraser` with an argument must leave the ellipse tool chosen by an
        // earlier row.
        std::function<bool()> state;
    } cases[] = {
        {"MsgAnnPenColor", 0, "3", {"pen #00aa00"}, [&] { return store->currentPenIndex() == 2; }},
        {"MsgAnnPenColor", 0, "9", {"pen #00aa00"}, [&] { return store->currentPenIndex() == 2; }},
        {"MsgAnnPenColor", 0, "", {"pen #00aa00"}, [&] { return store->currentPenIndex() == 2; }},
        // The lowest number the argument can name has no index before it.
        {"MsgAnnPenColor", 0, "-2147483648", {"pen #00aa00"}, [&] { return store->currentPenIndex() == 2; }},
        {"MsgAnnHLColor", 0, "1", {"hl #ffb100"}, [&] { return store->currentHLIndex() == 0; }},
        {"MsgAnnShapeColor", 0, "8", {"shape #e2001a"}, [&] { return store->currentShapeIndex() == 7; }},
        {"MsgAnnPenWidth", 0, "4", {"penwidth 20"}, [&] { return store->currentPenWidthIndex() == 3; }},
        {"MsgAnnHLWidth", 0, "1", {"hlwidth 4"}, [&] { return store->currentHLWidthIndex() == 0; }},
        {"MsgAnnShapeWidth",
         0,
         "wide",
         {"shapewidth 6"},
         [&] { return store->currentShapeWidthIndex() == 1; }},
        {"MsgAnnEraserWidth", 0, "3", {"eraser 3"}, [&] { return store->currentEraserWidthIndex() == 2; }},
        {"MsgAnnShapeShape",
         0,
         "7",
         {"shapeshape 7"},
         [&] { return window->getMode() == ShapeMode::Ellipse; }},
        {"MsgAnnPenChangeColor",
         2,
         "#ff0000",
         {"pen #ff0000"},
         [&] { return store->penColor(1) == Qt::red; }},
        {"MsgAnnHLChangeColor", 8, "blue", {"hl #0000ff"}, [&] { return store->HLColor(7) == Qt::blue; }},
        {"MsgAnnShapeChangeColor",
         1,
         "no-such-colour",
         {"shape #f17e00"},
         [&] { return store->shapeColor(0) == QColor("#f17e00"); }},
        {"MsgAnnPenChangeColor", 0, "#00ff00", {}, [&] { return store->penColor(1) == Qt::red; }},
        {"MsgAnnPenChangeColor", 9, "#00ff00", {}, [&] { return store->penColor(7) == QColor("#e2001a"); }},
        {"ItemAnnEraser", 0, "1", {}, [&] { return window->getMode() == ShapeMode::Ellipse; }},
        {"MsgSomethingElse", 1, "1", {}, [] { return true; }},
    };
    for (const auto &c : cases) {
        // Without this, signals from the row before would count towards this one.
        emitted.clear();
        const QString argument = QString::fromLatin1(c.argument); // never null: present
        link->OnWhMenuMsg(QLatin1String(c.message), c.number, argument);
        EXPECT_EQ(emitted, c.signal) << c.message << ' ' << c.number << ' ' << c.argument;
        EXPECT_TRUE(c.state()) << c.message << ' ' << c.number << ' ' << c.argument;
    }

    // The pages take what the wheel picked, new pages included.
    window->addPageAfter();
    // Adding a page makes it the current one, so `page` is now in the background. The notice below
    // has to reach both.
    PageScene *second = window->m_currentPage;
    ASSERT_NE(second, page);
    link->OnWhMenuMsg(QStringLiteral("MsgAnnPenChangeColor"), 3, QStringLiteral("#123456"));
    EXPECT_EQ(second->penColor(), QColor("#123456"));
    EXPECT_EQ(page->penColor(), QColor("#123456"));
}

TEST_F(WheelLink, NoticesWithoutAnArgumentActOnTheWindow)
{
    // The second page gives "MsgBack" and "MsgFwd" somewhere to go. The window starts on it, which
    // is why the back row comes before the forward row.
    window->addPageAfter();
    PageScene *second = window->m_currentPage;
    int shapeShapes = 0;
    QObject::connect(link, &CWhMenuInterface::ShapeShapeIndexUpdated, [&] { ++shapeShapes; });
    // Another table whose order counts: "unlock" undoes "lock", the annotation exit row expects
    // two pages and the save row then three, and "MsgQuit" is last because it leaves the window
    // invisible.
    const struct
    {
        const char *message;
        unsigned long number;
        // Puts the window in a state that differs from the expected one, so a tool row cannot pass
        // on what the previous row left behind.
        std::function<void()> before;
        std::function<bool()> after;
    } cases[] = {
        {"MsgHL", 0, [&] { window->setMode(ShapeMode::Pointer); },
         [&] { return window->getMode() == ShapeMode::Highlighter; }},
        {"MsgAnnHLWidth", 0, [&] { window->setMode(ShapeMode::Pointer); },
         [&] { return window->getMode() == ShapeMode::Highlighter; }},
        {"MsgAnnPenColor", 0, [&] { window->setMode(ShapeMode::Pointer); },
         [&] { return window->getMode() == ShapeMode::Pen; }},
        {"MsgAnnShapeUp", 0, [&] { window->setMode(ShapeMode::Pointer); },
         [&] { return shapeShapes == 1 && window->getMode() == ShapeMode::ArrowTo; }},
        {"MsgEraser", 0, [&] { window->setMode(ShapeMode::Pointer); },
         [&] { return window->getMode() == ShapeMode::Eraser; }},
        {"ItemAnnEraser", 0, [&] { window->setMode(ShapeMode::Pointer); },
         [&] {
             // Both the window's mode and the current page's mode are checked, since the page
             // holds its own copy of the tool.
             return window->getMode() == ShapeMode::Eraser
                 && window->m_currentPage->getMode() == ShapeMode::Eraser;
         }},
        {"MsgSelector", 0, [&] { window->setMode(ShapeMode::Pen); },
         [&] { return window->getMode() == ShapeMode::Pointer; }},
        {"MsgBack", 0, [] {}, [&] { return window->m_currentPage == page; }},
        {"MsgFwd", 0, [] {}, [&] { return window->m_currentPage == second; }},
        {"lock", 0, [] {}, [&] { return link->isLocked(); }},
        {"unlock", 0, [] {}, [&] { return !link->isLocked(); }},
        {"MsgToggleWheelVisibilityFromButton2", 0, [] {}, [&] { return !link->isWanted(); }},
        {"MsgToggleWheelVisibilityFromButton2", 7, [] {}, [&] { return link->isWanted(); }},
        {"MsgAnnExit", 0, [] {}, [&] { return !window->annotating && window->pageCount == 2; }},
        {"MsgAnnSave", 0, [] {}, [&] { return window->pageCount == 3; }},
        {"MsgVellumo", 0, [&] { window->hide(); }, [&] { return window->isVisible(); }},
        {"MsgWheelMenuExit", 0, [] {},
         [&] { return window->m_orvixMonitor == nullptr && !window->m_toolPaletteAction->isChecked(); }},
        {"MsgQuit", 0, [&] { window->modified = false; }, [&] { return !window->isVisible(); }},
    };
    for (const auto &c : cases) {
        // Reset per row, so the shape row's `shapeShapes == 1` counts signals from that notice
        // alone.
        shapeShapes = 0;
        c.before();
        // A null string means the notice carries no argument, which changes its effect:
        // "MsgAnnPenColor" with "3" picks a colour, while without an argument it selects the pen
        // tool.
        link->OnWhMenuMsg(QLatin1String(c.message), c.number, QString());
        EXPECT_TRUE(c.after()) << c.message << ' ' << c.number;
    }
}

TEST_F(WheelLink, UndoAndRedoOfTheAnnotationMenuReachThePage)
{
    QUndoStack *stack = page->undoStack();
    // The stack takes ownership of the command and runs it on push, which moves the index from 0
    // to 1. A bare `QUndoCommand` changes nothing on the page, so the index alone shows what undo
    // and redo did.
    stack->push(new QUndoCommand(QStringLiteral("a step")));
    ASSERT_EQ(stack->index(), 1);
    link->OnWhMenuMsg(QStringLiteral("MsgAnnUndoAll"), 0, QString());
    EXPECT_EQ(stack->index(), 0);
    link->OnWhMenuMsg(QStringLiteral("MsgAnnRedo"), 0, QString());
    EXPECT_EQ(stack->index(), 1);
}

TEST_F(WheelLink, TheKeyboardItemStartsTheFirstKeyboardThatStarts)
{
    // Candidates are tried in a fixed order until one starts. With just "onboard" installed, the
    // failed "xvkbd" is recorded first and "onboard" second, and the search ends there. The
    // warning is due only when the whole list has failed.
    const struct
    {
        QStringList installed;
        QStringList tried;
        bool warned;
    } cases[] = {
        {{"xvkbd", "onboard"}, {"xvkbd -always-on-top"}, false},
        {{"onboard"}, {"xvkbd -always-on-top", "onboard"}, false},
        {{"osk"}, {"xvkbd -always-on-top", "onboard", "osk"}, false},
        {{}, {"xvkbd -always-on-top", "onboard", "osk"}, true},
    };
    for (const auto &c : cases) {
        launcher.started.clear();
        launcher.installed = c.installed;
        questions.asked.clear();
        own->OnWhMenuMsg(QStringLiteral("MsgOSK"), 0, QString());
        EXPECT_EQ(launcher.programs(), c.tried);
        // Fatal on a mismatch, so that `asked[0]` below is not read from an empty list.
        ASSERT_EQ(questions.asked.size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(questions.asked[0].icon, QMessageBox::Warning);
            EXPECT_EQ(questions.asked[0].title, QStringLiteral("Virtual Keyboard Not Found"));
            EXPECT_TRUE(questions.asked[0].text.startsWith("Please tell your system administrator"));
        }
    }
}

// The wheel's "MenuMain" keyboard item toggles the keyboard itself before it
// sends "MsgOSK"; the keyboard items of the other menus only send the notice.
// One tap, one toggle: the link acts on the notice only where the wheel did
// not.
TEST_F(WheelLink, TheKeyboardNoticeTogglesOnlyWhereTheWheelDidNot)
{
    // The rows replace one another's menu on the same link. The last one calls the manager's
    // `showMenu` directly, without `Set1stLevelMenuId`, and still turns 0 starts into 1, so the
    // decision has to follow the menu last shown on the wheel.
    const struct
    {
        const char *name;
        std::function<void()> menu;
        int starts;
    } cases[] = {
        {"main menu", [&] { own->Set1stLevelMenuId(L"MenuMain"); }, 0},
        {"window's menu", [&] { own->Set1stLevelMenuId(L"MenuMainScr"); }, 1},
        {"annotation", [&] { own->Set1stLevelMenuId(L"MenuAnnotation"); }, 1},
        {"annotation left", [&] { own->exitAnnView(); }, 0},
        {"reconnected", [&] { own->manager()->showMenu(L"MenuMainScr"); }, 1},
    };
    // The first candidate starts, so one toggle is exactly one recorded start and no warning
    // appears.
    launcher.installed = QStringList{"xvkbd"};
    for (const auto &c : cases) {
        c.menu();
        // Cleared after the menu change, so that the count covers the notice alone.
        launcher.started.clear();
        own->OnWhMenuMsg(QStringLiteral("MsgOSK"), 0, QString());
        EXPECT_EQ(launcher.started.size(), c.starts) << c.name;
        EXPECT_TRUE(questions.asked.isEmpty()) << c.name;
    }
}

TEST_F(WheelLink, AnnotationHidesTheWindowThenShowsTheGrabbedDesktop)
{
    grabber.screen = QImage(1024, 768, QImage::Format_RGB32);
    grabber.screen.fill(Qt::darkCyan);
    // Shortens the wait before the grab. It has to be set before the notice arrives.
    link->annotationGrabDelayMs = 10;
    // Collects what is sent straight away. The grab happens after the delay, so the final "show"
    // is waited for separately below.
    const QStringList sent =
        commandsOf([&] { link->OnWhMenuMsg(QStringLiteral("MsgAnnotation"), 0, QString()); }, link);
    EXPECT_TRUE(inOrder(sent, QStringList{"hide", "menu MenuAnnotation", "hide"} + kDefaultPalettes))
        << sent.join('\n').toStdString();
    EXPECT_TRUE(link->isAnnotating());
    // The link reports annotating at once, but the window does so only after the delayed grab,
    // hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->annotating; }, 10000));
    EXPECT_EQ(grabber.grabs, 1);
    EXPECT_TRUE(wheel.waitForCommand(QStringLiteral("show")));
    // A brush made from an image has the texture style, so this shows that the page is backed by a
    // picture and not by a plain colour.
    EXPECT_EQ(window->m_currentPage->backgroundBrush().style(), Qt::TexturePattern);

    // Leaving with nothing drawn ends annotation on the wheel too.
    EXPECT_TRUE(
        commandsOf([&] { window->confirmToSaveAnnotateView(); }, link).contains(QStringLiteral("exitann")));
    EXPECT_FALSE(link->isAnnotating());
}

TEST_F(WheelLink, NoticesOverTheSocketRunInOrderAndActiveStaysWithTheClient)
{
    // Created before the notices are written, so the signal cannot be missed.
    QSignalSpy btn2(own.get(), &CWhMenuInterface::Btn2Pressed);
    const wheelprotocol::WheelNotice lock{QStringLiteral("lock"), 0, QString()};
    const wheelprotocol::WheelNotice active{QStringLiteral("active"), 0, QString()};
    const wheelprotocol::WheelNotice toggle{QStringLiteral("MsgToggleWheelVisibilityFromButton2"), 0,
                                            QString()};
    // Three notices in one write, to this link's connection only.
    wheel.sendRaw(wheelprotocol::encodeNotice(lock) + wheelprotocol::encodeNotice(active)
                      + wheelprotocol::encodeNotice(toggle),
                  ownConnection);
    // The toggle is the last notice in the write. Once its signal has arrived, "lock" and "active"
    // must already have been handled if the notices run in order, so the checks below need no
    // waits of their own.
    ASSERT_TRUE(btn2.wait(10000));
    EXPECT_TRUE(own->isLocked());
    EXPECT_TRUE(own->manager()->lastKnownActive());
    EXPECT_TRUE(own->IsActive());

    // No wheel flag to read: the link answers from the last notice, then
    // from the lock.
    wheel.sendRaw(wheelprotocol::encodeNotice({QStringLiteral("inactive"), 0, QString()}), ownConnection);
    wheel.sendRaw(wheelprotocol::encodeNotice({QStringLiteral("unlock"), 0, QString()}), ownConnection);
    // "unlock" was sent after "inactive", so when the lock is gone the earlier notice has been
    // handled too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !own->isLocked(); }, 10000));
    EXPECT_FALSE(own->manager()->lastKnownActive());
    EXPECT_FALSE(own->IsActive());
    wheel.sendRaw(wheelprotocol::encodeNotice(lock), ownConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return own->isLocked(); }, 10000));
    // The last activity notice was "inactive", so the lock alone makes this true.
    EXPECT_TRUE(own->IsActive());
}

TEST_F(WheelLink, AWheelThatWentAwayIsFoundAgainByTheToolPaletteEntry)
{
    // Leaves the window's link as the only one, so the new sockets counted below belong to it.
    own.reset();
    wheel.dropClients();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->manager()->isConnected(); }, 10000));
    // Commands meanwhile are lost without complaint.
    link->Show(true);

    // The base for the new index: the probe of the reconnect gets `before`, the link itself
    // `before + 1`.
    const int before = wheel.sockets.size();
    launcher.started.clear();
    wheel.clear();
    window->ToggleWheelVisibility(true);
    // Checked without a wait: the link has to be connected again by the time the call returns.
    EXPECT_TRUE(link->manager()->isConnected());
    EXPECT_TRUE(launcher.started.isEmpty()) << "a wheel answers: nothing is started";
    ASSERT_TRUE(QTest::qWaitFor([&] { return wheel.sockets.size() >= before + 2; }, 10000));
    // The old index names the dropped connection. `settle` and the filter below need the new one.
    windowConnection = before + 1; // after the probe
    settle(link, windowConnection);
    QStringList sent;
    for (const auto &c : qAsConst(wheel.received))
        if (c.connection == windowConnection)
            sent << c.text;
    EXPECT_TRUE(inOrder(sent, {"menu MenuMainScr", "show"})) << sent.join('\n').toStdString();
}

// An executable "orvixdial" in a folder of its own; returns its path.
static QString installWheel(const QString &folder, const QByteArray &script = "#!/bin/sh\nexit 0\n")
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/orvixdial");
    QFile file(path);
    // A non-fatal check, because the fatal ones need a function that returns void and this one
    // returns the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    // Replaces the permissions as a whole. The execute bit is what lets a search for programs
    // accept the file.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST_F(WheelLink, WithoutAWheelTheOneBesideVellumoThenTheOneOnThePathIsStarted)
{
    // Names a socket on which nothing listens, so the links built below find no running wheel and
    // have to look for one to start.
    qputenv("ORVIX_WHEEL_SOCKET", QFile::encodeName(testenv::runtimeFolder() + "/nobody"));
    const QByteArray path = qgetenv("PATH");
    const QString work = QDir::currentPath();
    const QString onPath = installWheel(testenv::workFolder() + "/installed/bin");
    // Planted in the working folder and in a folder a relative entry names.
    installWheel(work);
    // The search path ":.:bin::" would lead to both planted files, through ".", "bin" and its
    // empty entries, which by custom mean the working folder. The matching row expects neither to
    // be tried.
    installWheel(work + "/bin");
    // No file is made here. The launcher answers by name, and the rows expect this path to be
    // tried first even when nothing starts.
    const QString beside = QCoreApplication::applicationDirPath() + "/orvixdial";
    const QByteArray installedFolder = QFile::encodeName(QFileInfo(onPath).path());
    // In the first row the search path also holds an installed wheel, yet just the one beside the
    // program is tried, which pins the precedence. The second row reaches the search path because
    // the first candidate fails to start.
    const struct
    {
        const char *name;
        QByteArray searchPath;
        QStringList installed; // what starts
        QStringList tried;
        // Connection attempts expected: one when no program starts, since waiting would be
        // pointless, and the full number once one has.
        int tries;
    } cases[] = {
        {"beside vellumo", installedFolder, {beside}, {beside}, CWhMenuManager::kConnectTries},
        {"on the search path",
         "/nonexistent:" + installedFolder,
         {onPath},
         {beside, onPath},
         CWhMenuManager::kConnectTries},
        {"only through relative entries", ":.:bin::", {}, {beside}, 1},
        {"nowhere", "/nonexistent", {}, {beside}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("PATH", c.searchPath);
        launcher.started.clear();
        launcher.installed = c.installed;
        sleeper.pauses.clear();
        // The constructor does the search, the start and the connection attempts, so a new link is
        // made for each row.
        CWhMenuInterface other(window.get());
        EXPECT_EQ(launcher.programs(), c.tried);
        for (const auto &call : launcher.started)
            EXPECT_TRUE(call.arguments.isEmpty());
        EXPECT_FALSE(other.manager()->isConnected());
        // One pause per attempt once a program has started, and none when nothing did. The
        // recording sleeper keeps the row from really waiting.
        EXPECT_EQ(sleeper.pauses.count(CWhMenuManager::kTryPauseMs), c.tries == 1 ? 0 : c.tries);
        // Commands to a wheel that is not there are dropped quietly.
        other.Show(true);
        other.synchPalettes();
    }
    // The loop uses non-fatal checks throughout, so a failing row still gets here and the rest of
    // the process keeps its search path.
    qputenv("PATH", path);
}

// The real start of a wheel installed on the search path only.
TEST_F(WheelLink, AWheelInstalledOnlyOnThePathIsStarted)
{
    qputenv("ORVIX_WHEEL_SOCKET", QFile::encodeName(testenv::runtimeFolder() + "/nobody"));
    // A wheel beside the test program would be preferred, and the one on the path would then never
    // write its marker.
    ASSERT_FALSE(QFileInfo::exists(CWhMenuInterface::wheelProgramPath()));
    const QString marker = testenv::workFolder() + "/wheel-started";
    // The script's one effect is to create the marker file. The path stands in single quotes so
    // that the shell takes blanks in it literally.
    const QString onPath = installWheel(testenv::workFolder() + "/installed/bin",
                                        "#!/bin/sh\necho started > '" + QFile::encodeName(marker) + "'\n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(QFileInfo(onPath).path()) + ":" + path);
    // Overrides the fixture's launcher for this test. It is declared before its guard, so it is
    // still alive when the guard is destroyed.
    QProcessLauncher real;
    seams::ScopedInstall<ProcessLauncher> realGuard(&real);
    CWhMenuInterface other(window.get());
    // The search has ended once the constructor returns, so the path is restored before a check
    // can fail.
    qputenv("PATH", path);
    // The program runs detached, so its file is the only sign of it and may appear some time after
    // the start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 30000));
}
