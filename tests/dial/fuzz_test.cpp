// Malformed input on the wheel's two inputs: the control socket and the
// driver connection. Seeded and bounded: no crash, the wheel keeps serving a
// well-behaved client, and nothing grows past a bound.
#include "dialfixture.h"

#include <fuzzround.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace {

// Gives the four bytes of v in network order, so u32(3) is 00 00 00 03. The cast to qint32 keeps
// the bit pattern, so 0xFFFFFFFF goes out as four FF bytes. The messages below use it as a bare
// word that disagrees with the bytes after it.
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
    // bounded(10) yields 0 to 9, and 9 lands in default. Each case draws a different amount from
    // rng, so adding or reordering a draw changes every later message the fixed seed produces.
    switch (rng.bounded(10)) {
    case 0: {
        // The length is 0 to 63, so an empty message is possible; the byte-by-byte sender then
        // sends nothing at all.
        QByteArray b(int(rng.bounded(64)), '\0');
        for (char &c : b)
            c = char(rng.bounded(256));
        return b;
    }
    case 1:
        return u32(0xFFFFFFFFu) + "x";
    case 2:
        // Adds 0 to 31, so the word runs from 0x7FFFFFF0 to 0x8000000F and falls on both sides of
        // the largest signed 32-bit value.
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
        // The bound is size + 1, so the cut keeps anything from no byte to the complete command.
        return cmd.left(int(rng.bounded(quint32(cmd.size()) + 1)));
    }
    }
}

} // namespace

// One well-behaved client lives through all 40 rounds while a new bad one sends six messages in
// each. The good client's answer is the proof that the wheel still serves others, whatever the bad
// one left half sent.
TEST_F(WheelTest, ControlSocketFuzz)
{
    startWheel();
    WheelClient *good = addClient();
    QRandomGenerator rng(20261217);
    int answers = 0;
    for (int round = 0; round < 40; ++round) {
        // Declared inside the loop so that it is destroyed, with its unfinished messages, at the
        // end of the round. The client count checked after the loop depends on that.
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
        // The good client's notices are not cleared between rounds, so the number waited for is a
        // running total: 1 in the first round, 40 in the last.
        ASSERT_TRUE(good->waitForNotices(++answers, 30000)) << "round " << round;
        ASSERT_FALSE(wheel.isNull());
        // A bad client is closed or waits; what it left unread is bounded.
        EXPECT_LE(bad.socket().bytesToWrite(), 1 << 20);
        EXPECT_LE(wheel->menus().size(), 3);
        // A complete size message may have resized the wheel, so the next round starts again from
        // 190.
        wheel->setSize(190);
    }
    // The wheel learns of a closed connection only through the event loop, so the count is polled
    // until the good client alone is left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wheel->clientCount() == 1; }, 5000));
}

// Each round joins eight pieces into one buffer and sends it in one go, so whole records can
// follow a cut one or junk and be read out of step.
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
                // The upper bound is excluded, so the codes are 13, 14 and 15. The last two are
                // those MonitorTest sends to raise togglePalette and appQuit, and the wheel object
                // must outlive them here too.
                bytes += orvixCommandRecord(int(rng.bounded(13, 16)));
                break;
            case 3:
                // Keeps 0 to 254 bytes of a record; a cut inside it shifts the start of everything
                // appended afterwards.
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

// Menu descriptions: the shipped one mutated, with deep nesting, a DTD with
// entities and icon numbers at their limits among the seeds, read for a few
// seconds with a fixed seed as the wheel reads a description it loads.
TEST(MenuDescriptionFuzz, MutatedDescriptionsReadSafely)
{
    orvixdialInitResources();
    QFile shipped(WhMenuController::compiledMenuFile());
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray original = shipped.readAll();
    const QByteArray item = "<Item Id=\"A\"><Presentation><Bitmap Image=\"EnImage\" OffsetX=\"4294967295\" "
                            "OffsetY=\"1\" SizeX=\"4294967295\" SizeY=\"2147483647\"/></Presentation></Item>";
    // The first pass reads these as they are. In the third, b expands to four copies of a and the
    // menu names b twice, which makes eight submenus from a few bytes.
    const QList<QByteArray> seeds = {
        original,
        "<Menu><MainMenu Id=\"M\" NumSlots=\"1\">" + item + QByteArray("<SubMenu>").repeated(30000)
            + QByteArray("</SubMenu>").repeated(30000) + "</MainMenu></Menu>",
        "<!DOCTYPE Menu [<!ENTITY a \"<SubMenu Id='x'>" + item
            + "</SubMenu>\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
              "<Menu><MainMenu Id=\"M\" NumSlots=\"4294967295\">&b;&b;</MainMenu></Menu>",
        "<Menu><MainMenu Id=\"M\" NumSlots=\"-1\">" + item.repeated(20) + "</MainMenu></Menu>",
    };
    const QString path = testenv::root() + QStringLiteral("/fuzz-menu.xml");
    QRandomGenerator rng(20261217);
    QElapsedTimer clock;
    clock.start();
    int round = 0;
    // The clock is ignored until each seed has been read once unchanged. After that, 3 seconds or
    // 2000 rounds end the loop, so the number of rounds depends on the machine, but the input of a
    // given round does not.
    for (; round < 2000 && (round < seeds.size() || clock.elapsed() < 3000); ++round) {
        QByteArray input = seeds.at(round % seeds.size());
        if (round >= seeds.size()) {
            for (int step = 1 + rng.bounded(4); step > 0; --step) {
                // The + 1 lets the position be the very end, where an insert appends, and keeps
                // the bound at 1 when an earlier step has emptied the input.
                const int at = rng.bounded(input.size() + 1);
                switch (rng.bounded(5)) {
                case 0:
                    input.truncate(at);
                    break;
                case 1:
                    input.remove(at, 1 + rng.bounded(32));
                    break;
                case 2:
                    input.insert(at, input.mid(rng.bounded(input.size() + 1), 1 + rng.bounded(200)));
                    break;
                case 3:
                    // Up to ten digits; dropped next to a number already there, they make one too
                    // large for 32 bits.
                    input.insert(at, QByteArray::number(rng.generate()));
                    break;
                default:
                    // At the end position there is no byte to overwrite.
                    if (at < input.size())
                        input[at] = char(rng.bounded(256));
                    break;
                }
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        fuzzround::enter("menu descriptions", round);
        QFile file(path);
        // Truncating matters because the path is reused: a shorter input would otherwise keep the
        // tail of the previous round's. Closing before the parse flushes the bytes to the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(input);
        file.close();
        const int menus = CWhMenuDescription::countMainMenus(path);
        // Goes one index past the last main menu on purpose, so a file with none is still read at
        // index 0 and a file with one at 0 and 1. The cap limits this to four descriptions a
        // round.
        for (int i = 0; i <= qMin(menus, 3); ++i) {
            const CWhMenuDescription description(path, i);
            for (const Item &it : description.mainMenu.items)
                it.enabledPresentation.bitmap.cell();
            for (const SubMenu &sub : description.subMenus)
                for (const Item &it : sub.items)
                    it.disabledPresentation.bitmap.cell();
        }
    }
    std::printf("menu descriptions: %d rounds\n", round);
}
