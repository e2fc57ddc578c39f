// Malformed input on the wheel's two inputs: the control socket and the
// driver connection. Seeded and bounded: no crash, the wheel keeps serving a
// well-behaved client, and nothing grows past a bound.
#include "dialfixture.h"

#include <QRandomGenerator>

namespace {

QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    orvixrecord::writeNetwork(b.data(), qint32(v));
    return b;
}

// One malformed or odd message for the control socket.
QByteArray malformed(QRandomGenerator &rng)
{
    using wheelprotocol::encodeCommand;
    switch (rng.bounded(10)) {
    case 0: {
        QByteArray b(int(rng.bounded(64)), '\0');
        for (char &c : b)
            c = char(rng.bounded(256));
        return b;
    }
    case 1:
        return u32(0xFFFFFFFFu) + "x";
    case 2:
        return u32(0x7FFFFFF0u + rng.bounded(32u)) + "abc";
    case 3:
        return encodeCommand("size"); // no integer yet: waits, then eats what follows
    case 4:
        return encodeCommand("setcolors MenuAnnPenColor", {"#fff"}); // too few strings
    case 5:
        return encodeCommand("setcolors MenuAnnPenColor") + u32(0x7FFFFFFEu);
    case 6:
        return encodeCommand("setcolors MenuAnnPenColor") + u32(3) + "abc"; // odd length
    case 7:
        return encodeCommand("transparency", qint32(rng.generate()));
    case 8:
        return encodeCommand("size", qint32(rng.bounded(400)));
    default: {
        const QByteArray cmd = encodeCommand("activate Item" + QString::number(rng.bounded(100)));
        return cmd.left(int(rng.bounded(quint32(cmd.size()) + 1)));
    }
    }
}

} // namespace

TEST_F(WheelTest, ControlSocketFuzz)
{
    startWheel();
    WheelClient *good = addClient();
    QRandomGenerator rng(20261217);
    int answers = 0;
    for (int round = 0; round < 40; ++round) {
        WheelClient bad;
        ASSERT_TRUE(bad.connect());
        for (int i = 0; i < 6; ++i) {
            const QByteArray msg = malformed(rng);
            if (rng.bounded(3) == 0) {
                for (char c : msg) // one-byte writes
                    bad.send(QByteArray(1, c));
            } else {
                bad.send(msg);
            }
        }
        QCoreApplication::processEvents();
        good->command("active?");
        ASSERT_TRUE(good->waitForNotices(++answers, 30000)) << "round " << round;
        ASSERT_FALSE(wheel.isNull());
        // A bad client is closed or waits; what it left unread is bounded.
        EXPECT_LE(bad.socket().bytesToWrite(), 1 << 20);
        EXPECT_LE(wheel->menus().size(), 3);
        wheel->setSize(190);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return wheel->clientCount() == 1; }, 5000));
}

TEST_F(WheelTest, DriverRecordFuzz)
{
    startWheel();
    ASSERT_TRUE(driver.waitForClient());
    QRandomGenerator rng(7802);
    for (int round = 0; round < 30; ++round) {
        QByteArray bytes;
        for (int i = 0; i < 8; ++i) {
            switch (rng.bounded(5)) {
            case 0:
                bytes += OrvixEventRecord::position(int(rng.bounded(2000)), int(rng.bounded(2000)),
                                                    int(rng.bounded(4)))
                             .toBytes();
                break;
            case 1: {
                OrvixEventRecord s;
                s.words[0] = 1;
                s.words[1] = int(rng.bounded(3));
                bytes += s.toBytes();
                break;
            }
            case 2:
                bytes += orvixCommandRecord(int(rng.bounded(13, 16)));
                break;
            case 3:
                bytes += OrvixEventRecord::position(1, 1, 0).toBytes().left(int(rng.bounded(255)));
                break;
            default: {
                QByteArray junk(int(rng.bounded(300)), '\0');
                for (char &c : junk)
                    c = char(rng.bounded(256));
                bytes += junk;
            }
            }
        }
        if (!driver.accept()) {
            ASSERT_TRUE(driver.waitForClient());
        }
        driver.send(bytes);
        QTest::qWait(5);
        // An out-of-step stream is dropped and the wheel connects again.
        if (round % 5 == 4) {
            driver.drop();
            ASSERT_TRUE(driver.waitForClient());
        }
        ASSERT_FALSE(wheel.isNull());
    }
    WheelClient *c = addClient();
    c->command("active?");
    EXPECT_TRUE(c->waitForNotices(1));
}
