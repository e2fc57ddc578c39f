// vellumo's client of the wheel's control socket against real local sockets:
// connecting and giving up, the notices it keeps and the ones it forwards,
// notices that arrive in pieces or malformed, and the wheel's shared flag.
#include "menus/cwhmenumanager.h"
#include "menus/iwhmenucallbackinterface.h"

#include "shared/wheelprotocol.h"

#include <fakepeers.h>
#include <plantedblocks.h>
#include <fakeseams.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include "shared/userblock.h"
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <future>
#include <thread>

namespace {

class RecordingCallback : public IWhMenuCallbackInterface
{
public:
    void OnWhMenuMsg(QString message, unsigned long number, QString argument) override
    {
        notices.append({message, quint32(number), argument});
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &n : notices)
            out << n.message;
        return out;
    }
    QList<wheelprotocol::WheelNotice> notices;
};

class WheelManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("ORVIX_WHEEL_SHM_PREFIX",
                QByteArray::number(qint64(QCoreApplication::applicationPid())) + "-manager-");
    }
    void TearDown() override { qunsetenv("ORVIX_WHEEL_SOCKET"); }

    // A manager connected to the fake wheel, with a recording callback.
    std::unique_ptr<CWhMenuManager> connected()
    {
        const int before = wheel.sockets.size();
        auto m = std::make_unique<CWhMenuManager>();
        m->setCallback(&callback);
        EXPECT_TRUE(m->isConnected());
        EXPECT_TRUE(QTest::qWaitFor([&] { return wheel.sockets.size() > before; }, 10000));
        return m;
    }
    void send(const QByteArray &bytes) { wheel.sendRaw(bytes, wheel.sockets.size() - 1); }
    static QByteArray notice(const QString &message, quint32 number = 0, const QString &argument = QString())
    {
        return wheelprotocol::encodeNotice({message, number, argument});
    }

    FakeWheel wheel;
    RecordingSleeper sleeper;
    seams::ScopedInstall<Sleeper> sleeperGuard{&sleeper};
    RecordingCallback callback;
};

} // namespace

TEST_F(WheelManager, WithoutAWheelItGivesUpAfterSixtyTriesAndDropsCommands)
{
    qputenv("ORVIX_WHEEL_SOCKET", QFile::encodeName(testenv::runtimeFolder() + "/nobody"));
    CWhMenuManager manager;
    EXPECT_FALSE(manager.isConnected());
    EXPECT_EQ(sleeper.pauses, QVector<int>(60, CWhMenuManager::kTryPauseMs));
    EXPECT_EQ(manager.serverName(), testenv::runtimeFolder() + "/nobody");
    manager.showWheel(); // lost, without error
    EXPECT_EQ(manager.socket()->bytesToWrite(), 0);

    // One try (nothing was started that could come to listen): no pause.
    sleeper.pauses.clear();
    EXPECT_FALSE(manager.connectToServer(1));
    EXPECT_TRUE(sleeper.pauses.isEmpty());

    // The default name is the user's runtime folder.
    qunsetenv("ORVIX_WHEEL_SOCKET");
    EXPECT_EQ(wheelprotocol::socketName(), testenv::runtimeFolder() + "/orvixdial");
}

TEST_F(WheelManager, CommandsGoOutAsTheWheelReadsThem)
{
    ASSERT_TRUE(wheel.listen());
    auto m = connected();
    m->showWheel();
    m->hideWheel();
    m->exitAnnotation();
    m->activateItem(L"ItemTools4");
    m->showMenu(L"MenuMainScr");
    m->sendCommandList(
        QStringLiteral("setcolors MenuAnnPenColor"),
        {"#000001", "#000002", "#000003", "#000004", "#000005", "#000006", "#000007", "#000008"});
    m->sendCommandValue(QStringLiteral("size"), 120);
    ASSERT_TRUE(wheel.waitForCommands(7));
    EXPECT_EQ(wheel.commands,
              (QStringList{"show", "hide", "exitann", "activate ItemTools4", "menu MenuMainScr",
                           "setcolors MenuAnnPenColor", "size"}));
    EXPECT_EQ(wheel.received[5].strings.value(7), QStringLiteral("#000008"));
    EXPECT_EQ(wheel.received[6].value, 120);
    // "show" is the nine bytes the wheel expects.
    EXPECT_EQ(wheelprotocol::encodeCommand(QStringLiteral("show")),
              QByteArray::fromHex("0000000573686f7700"));
}

TEST_F(WheelManager, ActiveIsKeptOtherNoticesAreForwardedInOrder)
{
    ASSERT_TRUE(wheel.listen());
    auto m = connected();
    // Two notices in one write, then the flag's two notices and one that
    // differs from them in case.
    send(notice("MsgPen") + notice("MsgAnnPenColor", 0, "3"));
    send(notice("active"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->lastKnownActive(); }, 10000));
    send(notice("Active") + notice("inactive"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.notices.size() == 3; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->lastKnownActive(); }, 10000));
    EXPECT_EQ(callback.messages(), (QStringList{"MsgPen", "MsgAnnPenColor", "Active"}));
    EXPECT_TRUE(callback.notices[0].argument.isNull());
    EXPECT_EQ(callback.notices[1].argument, QStringLiteral("3"));

    // A null callback leaves the one in place.
    m->setCallback(nullptr);
    EXPECT_EQ(m->callback(), &callback);
}

TEST_F(WheelManager, ANoticeInPiecesRunsOnceWhole)
{
    ASSERT_TRUE(wheel.listen());
    auto m = connected();
    const QByteArray bytes = notice("MsgAnnPenChangeColor", 2, "#ff0000") + notice("MsgFwd");
    for (char byte : bytes) {
        send(QByteArray(1, byte));
        QTest::qWait(1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.notices.size() == 2; }, 10000));
    EXPECT_EQ(callback.notices[0].message, QStringLiteral("MsgAnnPenChangeColor"));
    EXPECT_EQ(callback.notices[0].number, 2u);
    EXPECT_EQ(callback.notices[0].argument, QStringLiteral("#ff0000"));
    EXPECT_EQ(callback.notices[1].message, QStringLiteral("MsgFwd"));
    EXPECT_TRUE(m->isConnected());
}

TEST_F(WheelManager, ALengthNoNoticeCanHaveClosesTheConnection)
{
    ASSERT_TRUE(wheel.listen());
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"huge message", QByteArray::fromHex("7ffffff0") + QByteArray(16, 'x')},
        {"odd length", QByteArray::fromHex("00000003") + QByteArray(8, 'x')},
        {"huge argument", notice("MsgPen").left(20) + QByteArray::fromHex("80000000")},
    };
    for (const auto &c : cases) {
        callback.notices.clear();
        auto m = connected();
        QSignalSpy gone(m->socket(), &QLocalSocket::disconnected);
        send(notice("MsgBack") + c.bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m->isConnected(); }, 10000)) << c.name;
        EXPECT_EQ(callback.messages(), QStringList{"MsgBack"}) << c.name;
        // The tool palette entry's reconnection finds the wheel again.
        const int connections = wheel.sockets.size();
        EXPECT_TRUE(m->connectToServer()) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return wheel.sockets.size() > connections; }, 10000));
    }
}

TEST_F(WheelManager, TheWheelsSharedFlagIsReadAfterAPause)
{
    ASSERT_TRUE(wheel.listen());
    auto m = connected();
    sleeper.pauses.clear();
    EXPECT_FALSE(m->isWheelActive()) << "no flag, nothing known";
    EXPECT_EQ(sleeper.pauses, QVector<int>{CWhMenuManager::kActivePauseMs});

    auto memory = std::make_unique<UserBlock>(wheelprotocol::activeWheelKey());
    ASSERT_TRUE(memory->create(4)) << memory->errorString().toStdString();
    const qint32 one = 1;
    std::memcpy(memory->data(), &one, 4);
    EXPECT_TRUE(m->isWheelActive());
    // The wheel is gone with its flag: the last value read stands.
    memory.reset();
    EXPECT_TRUE(m->isWheelActive());
    send(notice("inactive"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->lastKnownActive(); }, 10000));
    EXPECT_FALSE(m->isWheelActive());
}

// Another user planted Qt shared memory under the flag's name and holds it
// locked: the read neither waits for it nor takes its value.
TEST_F(WheelManager, AFlagPlantedByAnotherUserNeitherBlocksNorCounts)
{
    SKIP_UNLESS_OTHER_USER();
    PlantedBlocks planted;
    ASSERT_TRUE(planted.start(true));
    ASSERT_TRUE(wheel.listen());
    auto m = connected();
    UserBlock own(wheelprotocol::activeWheelKey());
    ASSERT_TRUE(own.create(4)) << qPrintable(own.errorString());
    const qint32 one = 1;
    std::memcpy(own.data(), &one, 4);
    std::promise<bool> read;
    std::future<bool> answer = read.get_future();
    std::thread reader([&] { read.set_value(m->isWheelActive()); });
    const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Ending the other user's process lets a blocked read go on.
    planted.stop();
    reader.join();
    ASSERT_TRUE(answered) << "the read waited for the other user's lock";
    EXPECT_TRUE(answer.get());
}

// Seeded, bounded: malformed notice streams never crash the reader, never
// reach the callback as anything but whole notices, and a well-formed one
// on a new connection is read as before.
TEST_F(WheelManager, MalformedNoticeStreamsAreSurvived)
{
    ASSERT_TRUE(wheel.listen());
    QRandomGenerator random(20261217);
    auto m = connected();
    int sentOnConnection = 0;
    for (int round = 0; round < 60; ++round) {
        QByteArray bytes;
        switch (round % 6) {
        case 0: // random bytes
            bytes.resize(int(random.bounded(1, 200)));
            for (char &b : bytes)
                b = char(random.bounded(256));
            break;
        case 1: // a notice cut short
            bytes = notice("MsgAnnPenColor", 7, "5");
            bytes.truncate(int(random.bounded(1, bytes.size())));
            break;
        case 2: // lengths at the edges
            bytes = QByteArray::fromHex(round % 12 == 2 ? "ffffffff" : "7fffffff") + QByteArray(8, '\0');
            break;
        case 3: // a null message and a null argument
            bytes = QByteArray::fromHex("ffffffff00000001ffffffff");
            break;
        case 4: // a length near 2^31 for the argument
            bytes = notice("MsgPen").left(20) + QByteArray::fromHex("7ffffffe");
            break;
        default: // a good notice, one byte at a time
            bytes = notice("MsgFwd");
            break;
        }
        sentOnConnection += bytes.size();
        if (round % 6 == 5) {
            for (char b : bytes) {
                send(QByteArray(1, b));
                QCoreApplication::processEvents();
            }
        } else {
            send(bytes);
        }
        QTest::qWait(2);
        // What waits for the rest of a notice is never more than was sent.
        if (m->socket()) {
            EXPECT_LE(m->socket()->bytesAvailable(), sentOnConnection) << round;
        }
        if (!m->isConnected() || round % 6 == 1) {
            sentOnConnection = 0;
            // Start the next round on a clean stream.
            const int connections = wheel.sockets.size();
            ASSERT_TRUE(m->connectToServer(1)) << round;
            ASSERT_TRUE(QTest::qWaitFor([&] { return wheel.sockets.size() > connections; }, 10000));
        }
    }
    callback.notices.clear();
    send(notice("MsgBack", 3, "x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !callback.notices.isEmpty(); }, 10000));
    EXPECT_EQ(callback.notices[0].message, QStringLiteral("MsgBack"));
    EXPECT_EQ(callback.notices[0].number, 3u);
}
