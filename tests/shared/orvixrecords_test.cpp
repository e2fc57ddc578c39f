/*
 * Pins the byte layouts of the records exchanged with the driver and how a byte stream is cut back
 * into them. Control and command records take 260 bytes, event records 256 and diagnostics records
 * 24, and the first word tells which kind follows. Control records come in two families, one with
 * words in host order and one in network order, so the same number means different things
 * depending on its byte order. The readers take whole records and leave a partial one until the
 * rest arrives.
 */
#include "shared/orvixrecords.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QList>

namespace {

QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

} // namespace

// The expected host-order bytes here and below are those of a little-endian machine. The code
// fills bytes 0 to 3, the number 3 bytes 4 to 7, and the name with its terminator bytes 8 to 15,
// which leaves 244 zeros.
TEST(ControlRecord, SubscribeIsHostOrderWithNameAtByteEight)
{
    const QByteArray bytes = OrvixControlRecord::subscribe(3, "vellumo").toBytes();
    ASSERT_EQ(bytes.size(), 260);
    EXPECT_EQ(bytes.left(16),
              hexBytes("04000000"
                       "03000000"
                       "76656c6c756d6f00"));
    EXPECT_EQ(bytes.mid(16), zeros(244));
}

TEST(ControlRecord, NetworkCommandsCarryLengthAndPayloadBigEndian)
{
    // The second word counts payload bytes: two words of 4 bytes give 8, and a command without
    // payload, such as reconnect below, gives 0.
    const QByteArray setting = OrvixControlRecord::updateSetting(3, 5).toBytes();
    EXPECT_EQ(setting.left(16),
              hexBytes("0000000c"
                       "00000008"
                       "00000003"
                       "00000005"));
    EXPECT_EQ(setting.mid(16), zeros(244));

    const QByteArray reconnect = OrvixControlRecord::command(ORVIX_COMMAND_RECONNECT).toBytes();
    EXPECT_EQ(reconnect.left(8),
              hexBytes("0000000a"
                       "00000000"));
    EXPECT_EQ(reconnect.mid(8), zeros(252));
}

// The code is word 0 and the 18 coordinates are words 1 to 18, so the width sits in word 19, at
// byte 76. 1000 is 0x3e8 and appears as e8030000.
TEST(ControlRecord, CalibrationDataWordsInHostOrder)
{
    int points[18];
    for (int i = 0; i < 18; ++i)
        points[i] = 1000 + i;
    const OrvixControlRecord r = OrvixControlRecord::calibrationData(points, 1920, 1080);
    const QByteArray bytes = r.toBytes();
    EXPECT_EQ(bytes.left(12),
              hexBytes("01000000"
                       "e8030000"
                       "e9030000"));
    EXPECT_EQ(bytes.mid(76, 8),
              hexBytes("80070000"
                       "38040000"));
    EXPECT_EQ(r.code(), ORVIX_COMMAND_CALIBRATION_DATA);
    // The index counts the code as word 0, so word 18 is the last coordinate, 1000 + 17.
    EXPECT_EQ(r.hostWord(18), 1017);
}

// The two strings start at different offsets because the connection type takes a word of its own
// before the file name, while the recording path follows the code directly.
TEST(ControlRecord, RecordStartPathFromByteFourAndConnectionTypeFileFromByteEight)
{
    const QByteArray start = OrvixControlRecord::recordStart("a.raw").toBytes();
    EXPECT_EQ(start.left(10),
              hexBytes("14000000"
                       "612e72617700"));
    const QByteArray replay = OrvixControlRecord::setConnectionType(4, "b").toBytes();
    EXPECT_EQ(replay.left(10),
              hexBytes("09000000"
                       "04000000"
                       "6200"));
    EXPECT_EQ(OrvixControlRecord::fromBytes(replay.constData(), replay.size()).stringAt(8), "b");
}

// A code is accepted in the byte order of its own family and refused in the other. 04000000 is
// subscribe, but 00000004 is no command; 0000000a is reconnect, but 0a000000 is not.
TEST(ControlRecord, CodeReadsEachFamilyInItsOwnOrder)
{
    struct Case
    {
        const char *word0;
        int code;
    } cases[] = {
        {"01000000", ORVIX_COMMAND_CALIBRATION_DATA},
        {"04000000", ORVIX_COMMAND_SUBSCRIBE},
        {"08000000", ORVIX_COMMAND_SET_INTERFACE},
        {"09000000", ORVIX_COMMAND_SET_CONNECTION_TYPE},
        {"14000000", ORVIX_COMMAND_RECORD_START},
        {"15000000", ORVIX_COMMAND_RECORD_STOP},
        {"0000000a", ORVIX_COMMAND_RECONNECT},
        {"00000013", ORVIX_COMMAND_PREFERENCES_QUIT},
        // The other family's order, and unknown values, are no command.
        {"00000004", ORVIX_COMMAND_NONE},
        {"0a000000", ORVIX_COMMAND_NONE},
        {"00000014", ORVIX_COMMAND_NONE},
        {"00000000", ORVIX_COMMAND_NONE},
        {"0000000e", ORVIX_COMMAND_TOGGLE_TOOL_PALETTE},
    };
    for (const Case &c : cases) {
        const QByteArray w = hexBytes(c.word0);
        EXPECT_EQ(OrvixControlRecord::fromBytes(w.constData(), w.size()).code(), c.code) << c.word0;
    }
}

// Nine bytes arrive, so the other 251 of the 260 must read as zeros, which also end the string
// "A".
TEST(ControlRecord, ShortReadIsZeroFilledAndUnterminatedStringEndsAtRecordEnd)
{
    const QByteArray head = hexBytes("04000000"
                                     "01000000"
                                     "41");
    const OrvixControlRecord shortRecord = OrvixControlRecord::fromBytes(head.constData(), head.size());
    EXPECT_EQ(shortRecord.code(), ORVIX_COMMAND_SUBSCRIBE);
    EXPECT_EQ(shortRecord.stringAt(8), "A");
    EXPECT_EQ(shortRecord.toBytes().mid(9), zeros(251));

    QByteArray full = hexBytes("04000000"
                               "01000000");
    // 8 bytes of header and 252 of text fill the record, leaving no room for a terminator.
    // stringAt must stop at byte 260 by itself: offset 259 still gives one character, offset 260
    // an empty string.
    full.append(QByteArray(252, 'x'));
    const OrvixControlRecord r = OrvixControlRecord::fromBytes(full.constData(), full.size());
    EXPECT_EQ(r.stringAt(8), QByteArray(252, 'x'));
    EXPECT_EQ(r.stringAt(259), "x");
    EXPECT_EQ(r.stringAt(260), "");
}

// The first two arguments go to words 3 and 4 and the third to word 7; 12345 is 0x3039, stored as
// 39300000. Word 6 is 0 when the third argument is 3 and 1 when it is 0.
TEST(EventRecord, PositionLayout)
{
    QByteArray expected = hexBytes("00000000"
                                   "00000000"
                                   "00000000"
                                   "39300000"
                                   "ffffffff"
                                   "06000000"
                                   "00000000"
                                   "03000000");
    expected.append(zeros(256 - 32));
    EXPECT_EQ(OrvixEventRecord::position(12345, -1, 3).toBytes(), expected);

    const OrvixEventRecord up = OrvixEventRecord::position(1, 2, 0);
    EXPECT_EQ(up.words[6], 1);
    EXPECT_EQ(up.words[7], 0);
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid while fromBytes reads it.
    EXPECT_EQ(OrvixEventRecord::fromBytes(up.toBytes().constData()).words, up.words);
}

TEST(CommandAndDiagnosticsRecords, NetworkOrderLayouts)
{
    QByteArray command = hexBytes("0000000e"
                                  "00000000");
    command.append(zeros(252));
    EXPECT_EQ(orvixCommandRecord(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE), command);

    // The header holds 5 and the payload length, 0x10 for four values of 4 bytes, making 24 bytes
    // in all. The value -2 travels as fffffffe and must come back with its sign.
    OrvixDiagnosticsRecord d;
    d.values[0] = 6;
    d.values[3] = -2;
    const QByteArray bytes = d.toBytes();
    EXPECT_EQ(bytes,
              hexBytes("00000005"
                       "00000010"
                       "00000006"
                       "00000000"
                       "00000000"
                       "fffffffe"));
    OrvixDiagnosticsRecord back;
    ASSERT_TRUE(OrvixDiagnosticsRecord::fromBytes(bytes.constData(), bytes.size(), &back));
    EXPECT_EQ(back.values[3], -2);
}

// A record's length follows from its first word, so four different records in one stream must come
// out whole and in order.
TEST(RecordReader, FramesMixedRecordsByFirstWordAndWaitsForPartialOnes)
{
    QByteArray stream = OrvixEventRecord::position(1, 2, 0).toBytes();
    stream += orvixCommandRecord(ORVIX_COMMAND_APP_QUIT);
    OrvixDiagnosticsRecord d;
    stream += d.toBytes();
    OrvixEventRecord status;
    status.words[0] = ORVIX_EVENT_STATUS;
    stream += status.toBytes();

    OrvixRecordReader reader;
    QList<int> sizes;
    // Feed in odd-sized pieces so records split across reads.
    for (int at = 0; at < stream.size(); at += 7) {
        reader.append(stream.mid(at, 7));
        QByteArray record;
        while (reader.next(&record))
            sizes.append(record.size());
    }
    EXPECT_EQ(sizes, (QList<int>{256, 260, 24, 256}));
    EXPECT_EQ(reader.pending(), 0);

    OrvixRecordReader bad;
    // Four bytes are enough for the verdict: no record starts with 0x63, so the reader reports a
    // bad stream instead of waiting for more.
    bad.append(hexBytes("00000063"));
    QByteArray record;
    bool isBad = false;
    EXPECT_FALSE(bad.next(&record, &isBad));
    EXPECT_TRUE(isBad);
}

TEST(OrvixRecords, TakeDriverRecordLeavesPartsInTheDevice)
{
    QByteArray stream = orvixCommandRecord(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE);
    stream += OrvixEventRecord::position(5, 6, 1).toBytes();
    QBuffer device;
    device.open(QIODevice::ReadWrite);
    QList<int> sizes;
    // Bytes arrive a few at a time; a part of a record is never consumed.
    for (int at = 0; at < stream.size(); at += 9) {
        // QBuffer has one position for reading and writing. It is saved, moved to the end for the
        // new bytes and put back, or the next read would start behind them.
        const qint64 readPos = device.pos();
        device.seek(device.size());
        device.write(stream.mid(at, 9));
        device.seek(readPos);
        QByteArray record;
        while (orvixrecord::takeDriverRecord(&device, &record) == orvixrecord::TakeStatus::Whole)
            sizes.append(record.size());
        // Had a whole record been left behind, up to 260 bytes would still be waiting.
        EXPECT_LT(device.bytesAvailable(), 260);
    }
    EXPECT_EQ(sizes, (QList<int>{260, 256}));
    EXPECT_EQ(device.bytesAvailable(), 0);

    QBuffer bad;
    // With 304 bytes there is enough for any record, so the refusal comes from the unknown first
    // word and not from missing bytes.
    bad.setData(hexBytes("00000063") + QByteArray(300, '\0'));
    bad.open(QIODevice::ReadOnly);
    QByteArray record;
    EXPECT_EQ(orvixrecord::takeDriverRecord(&bad, &record), orvixrecord::TakeStatus::OutOfStep);
    EXPECT_EQ(bad.bytesAvailable(), 304); // nothing taken
}
