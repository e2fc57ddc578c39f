/*
 * Fixes the byte format spoken over the wheel's socket and the names and port used to find its
 * endpoints. Commands and notices are encoded to byte arrays and read back through a QDataStream,
 * where the read status separates a whole item from input that can never become one. The names and
 * the port come from environment variables when these are set.
 */
#include "shared/wheelprotocol.h"

#include <gtest/gtest.h>

#include <QBuffer>

using namespace wheelprotocol;

TEST(WheelProtocol, CommandBytes)
{
    // The length counts the terminator: "show" is 4 characters plus a zero, so 5.
    EXPECT_EQ(encodeCommand(QStringLiteral("show")).toHex(), QByteArray("0000000573686f7700"));
    EXPECT_EQ(encodeCommand(QStringLiteral("size"), 120).toHex(), QByteArray("0000000573697a650000000078"));
    // Strings of the list follow one another without a count. "#a" is 4 bytes of UTF-16, and a
    // null string is the length ffffffff with no data.
    EXPECT_EQ(
        encodeCommand(QStringLiteral("setcolors M"), QStringList{QStringLiteral("#a"), QString()}).toHex(),
        QByteArray("0000000c736574636f6c6f7273204d00"
                   "000000040023"
                   "0061"
                   "ffffffff"));
}

TEST(WheelProtocol, CommandTextReadBackAndBadLength)
{
    QByteArray bytes = encodeCommand(QStringLiteral("menu MenuMain"));
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_0);
    QString text;
    ASSERT_EQ(readCommandText(in, text), ReadStatus::Ok);
    EXPECT_EQ(text, QStringLiteral("menu MenuMain"));

    // The length claims almost 4 GiB while 3 bytes follow; it must be refused, not waited for.
    QByteArray huge = QByteArray::fromHex("fffffff0") + "abc";
    QDataStream bad(huge);
    EXPECT_EQ(readCommandText(bad, text), ReadStatus::Invalid);
}

// Cutting at 0 and at the full size covers an empty first or second part. A partial read must put
// the position back to the start of its notice and leave the stream usable.
TEST(WheelProtocol, NoticeSplitAtEveryByteIsReadOnceWhole)
{
    const QByteArray wire = encodeNotice({QStringLiteral("MsgPen"), 0, QString()})
        + encodeNotice({QStringLiteral("lock"), 7, QStringLiteral("x")});
    for (int cut = 0; cut <= wire.size(); ++cut) {
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        QDataStream in(&buf);
        in.setVersion(QDataStream::Qt_4_0);
        QList<WheelNotice> got;
        auto drain = [&] {
            WheelNotice n;
            while (readNotice(in, n) == ReadStatus::Ok)
                got.append(n);
        };
        buf.write(wire.left(cut));
        buf.seek(0);
        drain();
        const qint64 pos = buf.pos();
        buf.seek(buf.size());
        buf.write(wire.mid(cut));
        buf.seek(pos);
        drain();
        ASSERT_EQ(got.size(), 2) << "cut at " << cut;
        EXPECT_EQ(got[0].message, QStringLiteral("MsgPen"));
        // A null argument must come back as null, not merely empty.
        EXPECT_TRUE(got[0].argument.isNull());
        EXPECT_EQ(got[1].number, 7u);
        EXPECT_EQ(got[1].argument, QStringLiteral("x"));
    }
}

TEST(WheelProtocol, NamesHonourOverrides)
{
    qputenv("ORVIX_WHEEL_SOCKET", "/tmp/x/wheel");
    EXPECT_EQ(socketName(), QStringLiteral("/tmp/x/wheel"));
    qunsetenv("ORVIX_WHEEL_SOCKET");
    // The variable is looked up again on this call, so removing it brings the default back.
    EXPECT_TRUE(socketName().endsWith(QStringLiteral("/orvixdial")));
    EXPECT_FALSE(socketName().startsWith(QStringLiteral("/tmp/orvixdial")));

    qputenv("ORVIX_WHEEL_SHM_PREFIX", "t1-");
    EXPECT_TRUE(activeWheelKey().startsWith(QStringLiteral("t1-ActiveWheel-")));
    qunsetenv("ORVIX_WHEEL_SHM_PREFIX");

    qputenv("ORVIX_DRIVER_PORT", "4100");
    EXPECT_EQ(driverPort(), 4100);
    qunsetenv("ORVIX_DRIVER_PORT");
    EXPECT_EQ(driverPort(), 7802);
}
