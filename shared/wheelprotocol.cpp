/*
 * Turns wheel commands and notices into bytes and back, and builds the socket, shared block and
 * port values both ends must agree on. The encoders fill a fresh buffer under one fixed stream
 * version, while the readers work on a stream the caller supplies. A reader checks each announced
 * length before reserving memory, then reports a short read separately from an impossible length,
 * so the caller knows whether to wait or give up.
 */
#include "wheelprotocol.h"

#include "localpeer.h"

#include <QIODevice>

#include <unistd.h>

namespace wheelprotocol {

namespace {

QDataStream &v7(QDataStream &s)
{
    s.setVersion(QDataStream::Qt_4_0);
    return s;
}

void writeCString(QDataStream &out, const QString &text)
{
    // For "close" this sends the length 6, then five letters and the zero byte.
    const QByteArray bytes = text.toLatin1();
    // writeBytes with the zero byte included, as QDataStream << const char* does.
    out.writeBytes(bytes.constData(), uint(bytes.size()) + 1);
}

} // namespace

QString socketName()
{
    const QByteArray over = qgetenv("ORVIX_WHEEL_SOCKET");
    if (!over.isEmpty())
        return QString::fromLocal8Bit(over);
    return LocalPeer::runtimeFolder() + QStringLiteral("/orvixdial");
}

QString sharedMemoryKey(const QString &base)
{
    // For user id 1000 and no prefix, "ActiveWheel" becomes "ActiveWheel-1000".
    return QString::fromLocal8Bit(qgetenv("ORVIX_WHEEL_SHM_PREFIX")) + base
        + QStringLiteral("-%1").arg(::getuid());
}

quint16 driverPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("ORVIX_DRIVER_PORT", &ok);
    // Zero is accepted; 70000 or text that is no number falls through to the default.
    if (ok && port >= 0 && port <= 65535)
        return quint16(port);
    return 7802;
}

QByteArray encodeCommand(const QString &text)
{
    QByteArray buf;
    QDataStream out(&buf, QIODevice::WriteOnly);
    v7(out);
    writeCString(out, text);
    return buf;
}

QByteArray encodeCommand(const QString &text, const QStringList &strings)
{
    QByteArray buf;
    QDataStream out(&buf, QIODevice::WriteOnly);
    v7(out);
    writeCString(out, text);
    for (const QString &s : strings)
        out << s;
    return buf;
}

QByteArray encodeCommand(const QString &text, qint32 value)
{
    QByteArray buf;
    QDataStream out(&buf, QIODevice::WriteOnly);
    v7(out);
    writeCString(out, text);
    out << value;
    return buf;
}

// Opens no transaction of its own: after NeedMore the bytes already read are gone unless the
// caller has one to roll back.
ReadStatus readCommandText(QDataStream &in, QString &text)
{
    quint32 len = 0;
    in >> len;
    if (in.status() != QDataStream::Ok)
        return ReadStatus::NeedMore;
    if (len > kMaxFieldBytes)
        return ReadStatus::Invalid;
    QByteArray bytes(int(len), Qt::Uninitialized);
    if (len > 0 && in.readRawData(bytes.data(), int(len)) != int(len)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return ReadStatus::NeedMore;
    }
    // A text without a zero byte is taken whole.
    const int zero = bytes.indexOf('\0');
    text = QString::fromLatin1(zero >= 0 ? bytes.left(zero) : bytes);
    return ReadStatus::Ok;
}

ReadStatus readString(QDataStream &in, QString &value)
{
    quint32 len = 0;
    in >> len;
    if (in.status() != QDataStream::Ok)
        return ReadStatus::NeedMore;
    // Tested before the bound, which this null marker would fail.
    if (len == 0xFFFFFFFFu) {
        value = QString();
        return ReadStatus::Ok;
    }
    // The length counts bytes, two for each UTF-16 unit, so an odd one cannot be a string.
    if (len > kMaxFieldBytes || (len & 1u))
        return ReadStatus::Invalid;
    QByteArray bytes(int(len), Qt::Uninitialized);
    if (len > 0 && in.readRawData(bytes.data(), int(len)) != int(len)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return ReadStatus::NeedMore;
    }
    QString s(int(len / 2), Qt::Uninitialized);
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    // High byte first: 0x20 0xAC becomes U+20AC.
    for (int i = 0; i < s.size(); ++i)
        s[i] = QChar(ushort((p[2 * i] << 8) | p[2 * i + 1]));
    // Keeps an empty string distinct from the null one above.
    value = len == 0 ? QString(QLatin1String("")) : s;
    return ReadStatus::Ok;
}

QByteArray encodeNotice(const WheelNotice &notice)
{
    QByteArray buf;
    QDataStream out(&buf, QIODevice::WriteOnly);
    v7(out);
    out << notice.message << quint32(notice.number) << notice.argument;
    return buf;
}

ReadStatus readNotice(QDataStream &in, WheelNotice &notice)
{
    in.startTransaction();
    // Filled apart, so the caller's notice changes only when a whole one has arrived.
    WheelNotice n;
    ReadStatus st = readString(in, n.message);
    if (st == ReadStatus::Ok) {
        in >> n.number;
        st = in.status() == QDataStream::Ok ? readString(in, n.argument) : ReadStatus::NeedMore;
    }
    if (st == ReadStatus::Invalid) {
        // Unlike the rollback below, this does not put the bytes back, as reading them again would
        // fail the same way.
        in.abortTransaction();
        return st;
    }
    if (st == ReadStatus::NeedMore) {
        in.rollbackTransaction();
        return st;
    }
    if (!in.commitTransaction())
        return ReadStatus::NeedMore;
    notice = n;
    return ReadStatus::Ok;
}

} // namespace wheelprotocol
