#pragma once
// The wheel menu's control socket: the names the programs meet under and the
// two message forms on it. Clients (vellumo, penaligner) write WheelCommands;
// the wheel (orvixdial) answers every client with WheelNotices. Both are
// QDataStream version 7 (Qt_4_0, big-endian) and carry no frame of their own,
// so readers use stream transactions and take a message only when it is whole.

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QStringList>

#include "wheelnames.h"

namespace wheelprotocol {

// "orvixdial" in the user's private runtime folder (the one the single-instance
// layer uses). ORVIX_WHEEL_SOCKET overrides the whole name (tests).
QString socketName();

// The names of the wheel's shared blocks (UserBlock, in the user's private
// runtime folder); they carry the user id too. ORVIX_WHEEL_SHM_PREFIX is put
// in front (tests).
QString sharedMemoryKey(const QString &base);
inline QString activeWheelKey()
{
    return sharedMemoryKey(QStringLiteral("ActiveWheel"));
}
inline QString paletteOwnerKey()
{
    return sharedMemoryKey(QStringLiteral("ToolPalettePID"));
}
inline QString palettePositionKey()
{
    return sharedMemoryKey(QStringLiteral("ToolPaletteXY"));
}

// The driver's TCP port on 127.0.0.1: 7802, or ORVIX_DRIVER_PORT when set.
quint16 driverPort();

// No message on this socket comes near this size; a longer announced length
// means the stream is out of step.
constexpr quint32 kMaxFieldBytes = 1u << 20;

// WheelCommand: the command text as a C string (length counting the closing
// zero byte), then the command's own parameters.
QByteArray encodeCommand(const QString &text);
QByteArray encodeCommand(const QString &text, const QStringList &strings); // "setcolors "
QByteArray encodeCommand(const QString &text, qint32 value); // "size", "transparency"

// Reads one command text. The stream's status tells the caller whether it was
// whole (Ok) or more bytes are needed (ReadPastEnd); Invalid when the length
// cannot be a command.
enum class ReadStatus { Ok, NeedMore, Invalid };
ReadStatus readCommandText(QDataStream &in, QString &text);
// A QString field as QDataStream version 7 writes it, with the length checked.
ReadStatus readString(QDataStream &in, QString &value);

struct WheelNotice
{
    QString message;
    quint32 number = 0;
    QString argument; // null when the notice has none
};

QByteArray encodeNotice(const WheelNotice &notice);
// Reads one whole notice inside a transaction: on NeedMore the stream is
// rolled back so the next arrival can complete it.
ReadStatus readNotice(QDataStream &in, WheelNotice &notice);

} // namespace wheelprotocol
