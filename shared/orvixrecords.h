#pragma once
// The records of the driver's local TCP connection (127.0.0.1, port 7802),
// shared by the driver and its clients. Fixed-size binary records back to
// back; no handshake, no length prefix.
//
// Byte orders: "host" words are little-endian (the order of the machines the
// kit was made for), "network" words big-endian. Both are written explicitly
// here so the wire stays the same on any machine.
#include <QByteArray>
#include <QIODevice>
#include <QVector>
#include <QtGlobal>

#include <array>

// Control records, client to driver: word 0. 1, 4, 8, 9, 20 and 21 are host
// order; 10 to 19 are network order.
enum OrvixCommandCode {
    ORVIX_COMMAND_NONE = -1, // not a known control record
    ORVIX_COMMAND_CALIBRATION_DATA = 1,
    ORVIX_COMMAND_SUBSCRIBE = 4,
    ORVIX_COMMAND_SET_INTERFACE = 8,
    ORVIX_COMMAND_SET_CONNECTION_TYPE = 9,
    ORVIX_COMMAND_RECONNECT = 10,
    ORVIX_COMMAND_DISCONNECT = 11,
    ORVIX_COMMAND_UPDATE_SETTING = 12,
    ORVIX_COMMAND_DIAGNOSTICS = 13,
    ORVIX_COMMAND_TOGGLE_TOOL_PALETTE = 14,
    ORVIX_COMMAND_APP_QUIT = 15,
    ORVIX_COMMAND_SHOW_PALETTE = 16,
    ORVIX_COMMAND_HIDE_PALETTE = 17,
    ORVIX_COMMAND_PREFERENCES_START = 18,
    ORVIX_COMMAND_PREFERENCES_QUIT = 19,
    ORVIX_COMMAND_RECORD_START = 20,
    ORVIX_COMMAND_RECORD_STOP = 21,
};

// Event types, word 0 of an OrvixEventRecord (host order).
enum OrvixEventType {
    ORVIX_EVENT_POSITION = 0,
    ORVIX_EVENT_STATUS = 1,
    ORVIX_EVENT_HW_INFO = 2,
    ORVIX_EVENT_DATA = 3,
    ORVIX_EVENT_SET_VALUE = 4,
    ORVIX_EVENT_DIAGNOSTICS = 5, // network order, 24-byte record
};

// Subscription formats; any value other than 0 and 3 means device units.
enum OrvixFormat {
    ORVIX_FORMAT_NO_POSITION = 0,
    ORVIX_FORMAT_DEVICE = 1,
    ORVIX_FORMAT_SCREEN = 3,
};

// Stylus button settings (setting keys 2 and 3).
enum OrvixVirozeButtonSetting {
    ORVIX_VIROZE_RIGHT_CLICK = 0,
    ORVIX_VIROZE_MOVE_CURSOR = 1,
    ORVIX_VIROZE_LEFT_CLICK = 2,
    ORVIX_VIROZE_MIDDLE_CLICK = 3,
    ORVIX_VIROZE_OFF = 4,
    ORVIX_VIROZE_HOVER_OR_PALETTE = 5,
};

// Connection types of ORVIX_COMMAND_SET_CONNECTION_TYPE.
enum OrvixConnectionType {
    ORVIX_CONNECTION_RECEIVER = 1,
    ORVIX_CONNECTION_FILE = 4,
};

namespace orvixrecord {
constexpr int kControlSize = 260;
constexpr int kEventSize = 256;
constexpr int kEventWords = 64;
constexpr int kCommandSize = 260;
constexpr int kDiagnosticsSize = 24;

qint32 readHost(const char *p);
qint32 readNetwork(const char *p);
void writeHost(char *p, qint32 v);
void writeNetwork(char *p, qint32 v);

// A position cut toward zero to a whole number, held to the range of a
// record word; a value that is not finite gives 0.
qint32 cutToWord(double value);

// Size of the driver-to-client record that starts with these four bytes, or
// 0 when no record starts so.
int driverRecordSize(const char *firstWord);
} // namespace orvixrecord

// Client to driver: exactly 260 bytes, zero-filled behind the fields.
class OrvixControlRecord
{
public:
    OrvixControlRecord() { m_bytes.fill(0); }
    // Takes up to 260 bytes; missing bytes stay zero.
    static OrvixControlRecord fromBytes(const char *data, int length);

    // The record's kind, reading word 0 in the order its family uses;
    // ORVIX_COMMAND_NONE for anything else.
    int code() const;
    qint32 hostWord(int index) const;
    qint32 networkWord(int index) const;
    // The zero-ended string from a byte offset; one that reaches the end of
    // the record ends there.
    QByteArray stringAt(int offset) const;

    QByteArray toBytes() const;
    const char *data() const { return m_bytes.data(); }

    // What clients send.
    static OrvixControlRecord subscribe(int format, const QByteArray &programName);
    static OrvixControlRecord calibrationData(const int devicePoints[18], int screenWidth, int screenHeight);
    static OrvixControlRecord setInterface(int number);
    static OrvixControlRecord setConnectionType(int type, const QByteArray &fileName = {});
    static OrvixControlRecord recordStart(const QByteArray &path);
    static OrvixControlRecord recordStop();
    // A network-order command; payload words follow the length word.
    static OrvixControlRecord command(int code, const QVector<qint32> &payload = {});
    static OrvixControlRecord updateSetting(int key, int value);

private:
    void setHost(int index, qint32 v);
    void setNetwork(int index, qint32 v);
    // Copies text from offset, keeping the record's last byte for a closing
    // zero unless the field may run to the end of the record.
    void setString(int offset, const QByteArray &text, bool toRecordEnd = false);
    std::array<char, orvixrecord::kControlSize> m_bytes;
};

// Driver to client: 256 bytes, 64 host-order words, word 0 the event type.
struct OrvixEventRecord
{
    std::array<qint32, orvixrecord::kEventWords> words{};

    static OrvixEventRecord position(int x, int y, int code);
    static OrvixEventRecord fromBytes(const char *data); // 256 bytes
    QByteArray toBytes() const;
    void writeTo(char *out) const; // 256 bytes
};

// Driver to client: 260 bytes, command code and payload length 0 in network
// order, then zeros.
QByteArray orvixCommandRecord(int code);

// Driver to client: 24 bytes, all network order.
struct OrvixDiagnosticsRecord
{
    qint32 values[4] = {0, 0, 0, 0};
    QByteArray toBytes() const;
    static bool fromBytes(const char *data, int length, OrvixDiagnosticsRecord *out);
};

// Splits a client's incoming byte stream into whole driver records by their
// first word. A record that has not arrived whole waits for the rest.
class OrvixRecordReader
{
public:
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // Takes the next whole record. Returns false when none is complete; sets
    // *bad when the stream carries a first word that starts no record.
    bool next(QByteArray *record, bool *bad = nullptr);
    int pending() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

namespace orvixrecord {
enum class TakeStatus { Whole, Partial, OutOfStep };
// Takes the next whole driver record waiting on a device (a client's socket).
// A record that has not arrived whole stays in the device; OutOfStep when the
// waiting bytes start with a word that starts no record.
TakeStatus takeDriverRecord(QIODevice *device, QByteArray *record);
} // namespace orvixrecord
