/*
 * Builds, parses and splits the fixed-size records exchanged by the driver and its clients.
 * Control records are filled by word and string setters over a zeroed array, and event and
 * diagnostics records convert between values and bytes. On the receiving side driverRecordSize()
 * judges the first word, and both OrvixRecordReader::next() and takeDriverRecord() wait for that
 * many bytes before they take a record.
 */
#include "orvixrecords.h"

#include <cmath>
#include <limits>

#include <QVector>
#include <QtEndian>

#include <cstring>

namespace orvixrecord {

qint32 readHost(const char *p)
{
    return qFromLittleEndian<qint32>(p);
}

qint32 readNetwork(const char *p)
{
    return qFromBigEndian<qint32>(p);
}

void writeHost(char *p, qint32 v)
{
    qToLittleEndian<qint32>(v, p);
}

void writeNetwork(char *p, qint32 v)
{
    qToBigEndian<qint32>(v, p);
}

qint32 cutToWord(double value)
{
    // Infinities give 0 as well, not the nearest limit.
    if (!std::isfinite(value))
        return 0;
    // The limits are handled before the cast, because converting an out-of-range double to an
    // integer is undefined. Inside them -2.7 becomes -2.
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(std::trunc(value));
}

int driverRecordSize(const char *firstWord)
{
    // The two byte orders cannot be confused here: a diagnostics word 5 in network order reads as
    // 83886080 in host order, far outside the event range 0 to 4.
    const qint32 host = readHost(firstWord);
    if (host >= ORVIX_EVENT_POSITION && host <= ORVIX_EVENT_SET_VALUE)
        return kEventSize;
    const qint32 net = readNetwork(firstWord);
    if (net == ORVIX_EVENT_DIAGNOSTICS)
        return kDiagnosticsSize;
    if (net == ORVIX_COMMAND_TOGGLE_TOOL_PALETTE || net == ORVIX_COMMAND_APP_QUIT)
        return kCommandSize;
    return 0;
}

} // namespace orvixrecord

using namespace orvixrecord;

OrvixControlRecord OrvixControlRecord::fromBytes(const char *data, int length)
{
    OrvixControlRecord r;
    // Longer input is cut to the record size. Null or empty input leaves all zeros, which code()
    // reports as ORVIX_COMMAND_NONE.
    if (data && length > 0)
        std::memcpy(r.m_bytes.data(), data, size_t(qMin(length, kControlSize)));
    return r;
}

int OrvixControlRecord::code() const
{
    // Each code counts only in its own family's order. A 10 written in host order matches no case
    // here and reads as 167772160 in network order, so it is rejected below.
    const qint32 host = hostWord(0);
    switch (host) {
    case ORVIX_COMMAND_CALIBRATION_DATA:
    case ORVIX_COMMAND_SUBSCRIBE:
    case ORVIX_COMMAND_SET_INTERFACE:
    case ORVIX_COMMAND_SET_CONNECTION_TYPE:
    case ORVIX_COMMAND_RECORD_START:
    case ORVIX_COMMAND_RECORD_STOP:
        return host;
    default:
        break;
    }
    const qint32 net = networkWord(0);
    if (net >= ORVIX_COMMAND_RECONNECT && net <= ORVIX_COMMAND_PREFERENCES_QUIT)
        return net;
    return ORVIX_COMMAND_NONE;
}

qint32 OrvixControlRecord::hostWord(int index) const
{
    if (index < 0 || index >= kControlSize / 4)
        return 0;
    return readHost(m_bytes.data() + 4 * index);
}

qint32 OrvixControlRecord::networkWord(int index) const
{
    if (index < 0 || index >= kControlSize / 4)
        return 0;
    return readNetwork(m_bytes.data() + 4 * index);
}

QByteArray OrvixControlRecord::stringAt(int offset) const
{
    if (offset < 0 || offset >= kControlSize)
        return {};
    const char *begin = m_bytes.data() + offset;
    // The search is bounded by the record's end, since a field that fills the record has no zero
    // byte.
    const void *zero = std::memchr(begin, 0, size_t(kControlSize - offset));
    const int length = zero ? int(static_cast<const char *>(zero) - begin) : kControlSize - offset;
    return QByteArray(begin, length);
}

QByteArray OrvixControlRecord::toBytes() const
{
    return QByteArray(m_bytes.data(), kControlSize);
}

// The index is not checked, unlike in hostWord(): it must lie between 0 and 64.
void OrvixControlRecord::setHost(int index, qint32 v)
{
    writeHost(m_bytes.data() + 4 * index, v);
}

void OrvixControlRecord::setNetwork(int index, qint32 v)
{
    writeNetwork(m_bytes.data() + 4 * index, v);
}

void OrvixControlRecord::setString(int offset, const QByteArray &text, bool toRecordEnd)
{
    // Text that does not fit is cut silently. From offset 8 there is room for 251 bytes, and from
    // offset 4 to the record's end for 256. No closing zero is written; it comes from the zeroed
    // array, so a field should be set only once per record.
    const int room = kControlSize - offset - (toRecordEnd ? 0 : 1);
    std::memcpy(m_bytes.data() + offset, text.constData(), size_t(qMin(text.size(), room)));
}

OrvixControlRecord OrvixControlRecord::subscribe(int format, const QByteArray &programName)
{
    OrvixControlRecord r;
    r.setHost(0, ORVIX_COMMAND_SUBSCRIBE);
    r.setHost(1, format);
    r.setString(8, programName);
    return r;
}

// Words 1 to 18 carry the device points in the order given, words 19 and 20 the screen size; the
// rest stay zero.
OrvixControlRecord OrvixControlRecord::calibrationData(const int devicePoints[18], int screenWidth,
                                                       int screenHeight)
{
    OrvixControlRecord r;
    r.setHost(0, ORVIX_COMMAND_CALIBRATION_DATA);
    for (int i = 0; i < 18; ++i)
        r.setHost(1 + i, devicePoints[i]);
    r.setHost(19, screenWidth);
    r.setHost(20, screenHeight);
    return r;
}

OrvixControlRecord OrvixControlRecord::setInterface(int number)
{
    OrvixControlRecord r;
    r.setHost(0, ORVIX_COMMAND_SET_INTERFACE);
    r.setHost(1, number);
    return r;
}

OrvixControlRecord OrvixControlRecord::setConnectionType(int type, const QByteArray &fileName)
{
    OrvixControlRecord r;
    r.setHost(0, ORVIX_COMMAND_SET_CONNECTION_TYPE);
    r.setHost(1, type);
    // A file name given with another connection type is not sent.
    if (type == ORVIX_CONNECTION_FILE)
        r.setString(8, fileName);
    return r;
}

OrvixControlRecord OrvixControlRecord::recordStart(const QByteArray &path)
{
    OrvixControlRecord r;
    r.setHost(0, ORVIX_COMMAND_RECORD_START);
    // The path field is 256 bytes, up to the record's end: a path that fills
    // it ends there without a zero byte.
    r.setString(4, path, true);
    return r;
}

OrvixControlRecord OrvixControlRecord::recordStop()
{
    OrvixControlRecord r;
    r.setHost(0, ORVIX_COMMAND_RECORD_STOP);
    return r;
}

OrvixControlRecord OrvixControlRecord::command(int code, const QVector<qint32> &payload)
{
    OrvixControlRecord r;
    r.setNetwork(0, code);
    // Two of the 65 words hold the code and the length, so at most 63 payload words fit and
    // further ones are dropped.
    const int n = qMin(payload.size(), kControlSize / 4 - 2);
    // The length counts bytes, not words: the key and value of updateSetting() give 8.
    r.setNetwork(1, 4 * n);
    for (int i = 0; i < n; ++i)
        r.setNetwork(2 + i, payload[i]);
    return r;
}

OrvixControlRecord OrvixControlRecord::updateSetting(int key, int value)
{
    return command(ORVIX_COMMAND_UPDATE_SETTING, {key, value});
}

OrvixEventRecord OrvixEventRecord::position(int x, int y, int code)
{
    OrvixEventRecord r;
    r.words[0] = ORVIX_EVENT_POSITION;
    r.words[3] = x;
    r.words[4] = y;
    r.words[5] = 6;
    // Word 6 is 1 only for code 0, so words 6 and 7 hold 1, 0 for code 0 and 0, 3 for code 3.
    // Words 1 and 2 stay zero.
    r.words[6] = code == 0 ? 1 : 0;
    r.words[7] = code;
    return r;
}

OrvixEventRecord OrvixEventRecord::fromBytes(const char *data)
{
    OrvixEventRecord r;
    for (int i = 0; i < kEventWords; ++i)
        r.words[size_t(i)] = readHost(data + 4 * i);
    return r;
}

void OrvixEventRecord::writeTo(char *out) const
{
    for (int i = 0; i < kEventWords; ++i)
        writeHost(out + 4 * i, words[size_t(i)]);
}

QByteArray OrvixEventRecord::toBytes() const
{
    QByteArray bytes(kEventSize, '\0');
    writeTo(bytes.data());
    return bytes;
}

QByteArray orvixCommandRecord(int code)
{
    QByteArray bytes(kCommandSize, '\0');
    writeNetwork(bytes.data(), code);
    writeNetwork(bytes.data() + 4, 0);
    return bytes;
}

QByteArray OrvixDiagnosticsRecord::toBytes() const
{
    QByteArray bytes(kDiagnosticsSize, '\0');
    writeNetwork(bytes.data(), ORVIX_EVENT_DIAGNOSTICS);
    // Payload length in bytes: four values of 4 bytes, which with the 8 bytes in front make 24.
    writeNetwork(bytes.data() + 4, 16);
    for (int i = 0; i < 4; ++i)
        writeNetwork(bytes.data() + 8 + 4 * i, values[i]);
    return bytes;
}

bool OrvixDiagnosticsRecord::fromBytes(const char *data, int length, OrvixDiagnosticsRecord *out)
{
    // The length is tested first, so that a short buffer is never read. On failure *out is left as
    // it was; the length word is not compared.
    if (length < kDiagnosticsSize || readNetwork(data) != ORVIX_EVENT_DIAGNOSTICS)
        return false;
    for (int i = 0; i < 4; ++i)
        out->values[i] = readNetwork(data + 8 + 4 * i);
    return true;
}

bool OrvixRecordReader::next(QByteArray *record, bool *bad)
{
    // Cleared on each call, so that false with *bad unset means only that more bytes are needed.
    if (bad)
        *bad = false;
    if (m_buffer.size() < 4)
        return false;
    const int size = driverRecordSize(m_buffer.constData());
    if (size == 0) {
        // The unknown bytes stay in the buffer, so later calls report the same until the reader is
        // replaced; there is no search for the next record start.
        if (bad)
            *bad = true;
        return false;
    }
    if (m_buffer.size() < size)
        return false;
    *record = m_buffer.left(size);
    // Bytes of the following record remain: with 300 bytes buffered and an event in front, 256 are
    // taken and 44 wait.
    m_buffer.remove(0, size);
    return true;
}

orvixrecord::TakeStatus orvixrecord::takeDriverRecord(QIODevice *device, QByteArray *record)
{
    char first[4];
    // Peeking leaves the word in the device, so an incomplete record can be judged again from its
    // start when more bytes arrive.
    if (device->bytesAvailable() < 4 || device->peek(first, 4) != 4)
        return TakeStatus::Partial;
    const int size = driverRecordSize(first);
    if (size == 0)
        return TakeStatus::OutOfStep;
    if (device->bytesAvailable() < size)
        return TakeStatus::Partial;
    *record = device->read(size);
    return record->size() == size ? TakeStatus::Whole : TakeStatus::Partial;
}
