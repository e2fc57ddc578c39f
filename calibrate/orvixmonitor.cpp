/*
 * Talks to the driver over a loopback TCP connection and turns its records into signals.
 * monitorConnect creates the socket; once connected, subscribe opens the session, receiverMsg cuts
 * the incoming stream into records, and the process methods read their fields. Pen positions are
 * gathered and averaged until a tap is complete, then reported through penUp. A failed connection
 * is tried again by timer and a lost one at once. Commands go out padded to a fixed size, and only
 * while m_subscribed is set.
 */
#include "orvixmonitor.h"

#include "shared/wheelprotocol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QTcpSocket>

#include <cmath>
#include <cstring>

namespace penaligner {

using namespace orvixrecord;

namespace {

// Taps whose averages lie this close to the previous tap are the same tap.
constexpr double kSameTapDistance = 50.0;
constexpr int kRetryDelayMs = 400;
// The hardware-information record, which the driver never sends, starts
// with a network-order 2.
constexpr qint32 kNetworkHwInfo = 2;

// Reads a fixed-width text field: up to the first zero byte, or the full width when the text fills
// it and has none.
QByteArray zeroEnded(const char *begin, int maxLength)
{
    const void *zero = std::memchr(begin, 0, size_t(maxLength));
    return QByteArray(begin, zero ? int(static_cast<const char *>(zero) - begin) : maxLength);
}

// Size of the record starting with this word, as this client frames them.
int recordSize(const char *firstWord)
{
    // The first word alone decides the length. A result of 0 tells receiverMsg that the stream
    // can't be framed from here.
    const int size = driverRecordSize(firstWord);
    if (size == 0 && readNetwork(firstWord) == kNetworkHwInfo)
        return kEventSize;
    return size;
}

} // namespace

OrvixMonitor::OrvixMonitor(bool connectNow, quint8 subscriptionFormat) : m_format(subscriptionFormat)
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kRetryDelayMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &OrvixMonitor::tryConnect);
    if (connectNow)
        monitorConnect();
}

OrvixMonitor::~OrvixMonitor()
{
    // Destroying a connected socket emits disconnected, which would call monitorDisconnect and
    // start a new connection from an object that is going away.
    if (m_socket && m_socket->isValid())
        m_socket->disconnect(this);
    clearPositions();
}

void OrvixMonitor::monitorConnect()
{
    // The socket and its connections are made once and kept for reconnects; connecting the signals
    // again would run each slot twice.
    if (!m_socket) {
        m_socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = m_socket.get();
        connect(s, &QTcpSocket::connected, this, &OrvixMonitor::subscribe);
        connect(s, &QTcpSocket::readyRead, this, &OrvixMonitor::receiverMsg);
        connect(s, &QAbstractSocket::errorOccurred, this, &OrvixMonitor::gotSocketError);
        connect(s, &QTcpSocket::disconnected, this, &OrvixMonitor::monitorDisconnect);
    }
    tryConnect();
}

void OrvixMonitor::tryConnect()
{
    // A socket that is still connecting (or connected) is left alone.
    if (m_subscribed || !m_socket || m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_socket->connectToHost(QHostAddress::LocalHost, wheelprotocol::driverPort(), QIODevice::ReadWrite);
}

// Before the subscription an error means the attempt failed, so another follows after 400 ms.
// Afterwards a loss comes through monitorDisconnect, which reconnects itself.
void OrvixMonitor::gotSocketError(QAbstractSocket::SocketError)
{
    if (!m_subscribed)
        m_retryTimer.start();
    qDebug() << "Socket Error: " << (m_socket ? m_socket->errorString() : QString());
}

void OrvixMonitor::monitorDisconnect()
{
    qDebug() << "monitorDisconnect: ";
    if (m_socket && m_socket->isValid())
        m_socket->close();
    // Must be cleared before tryConnect, which returns at once while it is set. If the immediate
    // attempt fails too, gotSocketError can then start the timer.
    m_subscribed = false;
    emit receiverConnected(false);
    tryConnect();
}

void OrvixMonitor::subscribe()
{
    // Set before the first command, as writeCommand sends nothing without it.
    m_subscribed = true;
    qDebug() << "OrvixMonitor::subscribing";
    // These two words are in host order, unlike the bare command word that writeInt32 sends.
    char record[8];
    writeHost(record, ORVIX_COMMAND_SUBSCRIBE);
    writeHost(record + 4, m_format);
    writeCommand(ORVIX_COMMAND_SUBSCRIBE, record, int(sizeof record));
    // Listeners start from "not connected" until a status record says otherwise.
    emit receiverConnected(false);
    emit monitorReady();
    writeCommand(ORVIX_COMMAND_PREFERENCES_START);
}

void OrvixMonitor::setIgnoreOrvix()
{
    m_ignore = true;
    emit receiverConnected(false);
}

// Returns the number of bytes the socket accepted; an error, a missing socket or an empty block
// all count as 0.
int OrvixMonitor::writeBytes(const char *data, int length)
{
    if (!m_socket || length <= 0)
        return 0;
    const qint64 n = m_socket->write(data, length);
    return n > 0 ? int(n) : 0;
}

int OrvixMonitor::writeInt32(qint32 value)
{
    char word[4];
    writeNetwork(word, value);
    return writeBytes(word, 4);
}

// Fills a command up to kControlSize with zeros, so that each one takes the same room in the
// stream: after a bare 4-byte word, kControlSize - 4 zeros follow.
int OrvixMonitor::writeRemainder(int written)
{
    const int missing = kControlSize - written;
    if (missing <= 0)
        return 0;
    const QByteArray zeros(missing, '\0');
    return writeBytes(zeros.constData(), missing);
}

// With data, the block must already begin with its command word, and the command argument is only
// logged; without data, that argument is sent in network order. Longer data is cut to
// kControlSize. Returns the bytes written, padding included, or 0 before the subscription.
int OrvixMonitor::writeCommand(qint32 command, const char *data, int length)
{
    if (!m_subscribed)
        return 0;
    qDebug() << "writeCommand cmd: " << command << " dataLen: " << length;
    length = qMin(length, kControlSize);
    int written = data && length > 0 ? writeBytes(data, length) : writeInt32(command);
    written += writeRemainder(written);
    return written;
}

int OrvixMonitor::writeCommand(qint32 command, qint32 value)
{
    if (!m_subscribed)
        return 0;
    qDebug() << "writeCommand cmd: " << command << " value: " << value;
    char record[12];
    // Three network-order words: the command, the count of bytes that follow, and the value.
    // writeSetting does the same with a count of 8, for key and value.
    writeNetwork(record, command);
    writeNetwork(record + 4, 4);
    writeNetwork(record + 8, value);
    return writeCommand(command, record, int(sizeof record));
}

int OrvixMonitor::writeSetting(qint32 key, qint32 value)
{
    if (!m_subscribed)
        return 0;
    qDebug() << "writeSetting key: " << key << " value: " << value;
    char record[16];
    writeNetwork(record, ORVIX_COMMAND_UPDATE_SETTING);
    writeNetwork(record + 4, 8);
    writeNetwork(record + 8, key);
    writeNetwork(record + 12, value);
    return writeCommand(ORVIX_COMMAND_UPDATE_SETTING, record, int(sizeof record));
}

// The record must hold kControlSize bytes and begin with its command word, since it is sent as it
// is. The flush matters because the caller quits the program right afterwards.
void OrvixMonitor::sendCalibration(const char record[kControlSize])
{
    if (!m_socket || !m_socket->isValid())
        return;
    writeCommand(ORVIX_COMMAND_CALIBRATION_DATA, record, kControlSize);
    m_socket->flush();
}

void OrvixMonitor::togglePalette()
{
    writeCommand(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE);
    if (m_socket)
        m_socket->flush();
}

void OrvixMonitor::quitApp()
{
    writeCommand(ORVIX_COMMAND_PREFERENCES_QUIT);
    if (m_socket)
        m_socket->flush();
}

void OrvixMonitor::connectToOrvix(bool reconnect)
{
    writeCommand(reconnect ? ORVIX_COMMAND_RECONNECT : ORVIX_COMMAND_DISCONNECT);
}

void OrvixMonitor::record(QString path)
{
    const OrvixControlRecord r = OrvixControlRecord::recordStart(path.toLocal8Bit());
    writeCommand(ORVIX_COMMAND_RECORD_START, r.data(), kControlSize);
}

void OrvixMonitor::stopRecord()
{
    char word[4];
    writeHost(word, ORVIX_COMMAND_RECORD_STOP);
    writeCommand(ORVIX_COMMAND_RECORD_STOP, word, 4);
}

void OrvixMonitor::writeOrvixConnectionType(qint32 type, QString name)
{
    // Two words and a name field of 32 bytes make 40. A shorter name leaves zeros behind it; a
    // longer one is cut to 32 bytes and has no ending zero within the field.
    char record[40] = {};
    writeHost(record, ORVIX_COMMAND_SET_CONNECTION_TYPE);
    writeHost(record + 4, type);
    const QByteArray bytes = name.toLocal8Bit().left(32);
    std::memcpy(record + 8, bytes.constData(), size_t(bytes.size()));
    writeCommand(ORVIX_COMMAND_SET_CONNECTION_TYPE, record, int(sizeof record));
}

void OrvixMonitor::requestDiagnostics()
{
    writeCommand(ORVIX_COMMAND_DIAGNOSTICS);
}

// One readyRead may bring part of a record or several, so this loops over the complete ones.
// Peeking leaves the first word in the socket; a partial record therefore stays there whole until
// more bytes arrive.
void OrvixMonitor::receiverMsg()
{
    if (!m_socket)
        return;
    char first[4];
    while (m_socket->bytesAvailable() >= 4 && m_socket->peek(first, 4) == 4) {
        const int size = recordSize(first);
        if (size == 0) {
            // No record starts so: the stream is out of step and would never
            // frame again. Start over on a new connection.
            qDebug() << "OrvixMonitor::receiverMsg unknown record, reconnecting";
            // Closing emits disconnected, so monitorDisconnect makes the new connection; the
            // buffered bytes are dropped with the old one.
            m_socket->abort();
            return;
        }
        if (m_socket->bytesAvailable() < size)
            return;
        const QByteArray record = m_socket->read(size);
        // Some record types start in host order and others in network order, so the word is read
        // both ways and each test picks the one it needs.
        const qint32 host = readHost(record.constData());
        const qint32 net = readNetwork(record.constData());
        if (host == ORVIX_EVENT_POSITION) {
            processPositionEvent(record.constData());
        } else if (host == ORVIX_EVENT_STATUS) {
            processStatusEvent(record.constData());
        } else if (net == kNetworkHwInfo) {
            processHwInfo(record.constData());
            emit hardwareInfoUpdated();
        } else if (net == ORVIX_EVENT_DIAGNOSTICS) {
            processDiagnostics(record.constData());
        }
        // Command records 14 and 15 and the other event types: nothing to do.
    }
}

// Keeps the four newest points, so a tap is judged by where the pen was just before it lifted.
void OrvixMonitor::addCalibrationPoint(const PointDouble &point)
{
    while (m_recent.size() >= 4)
        m_recent.removeFirst();
    m_recent.append(point);
}

void OrvixMonitor::clearPositions()
{
    m_recent.clear();
}

// Code 1 adds a point to the running tap; a later record with another code, except 8, completes
// it. Points (100, 200), (102, 200), (104, 202) and (106, 202) average to (103, 201). If the
// previous tap was at (140, 201), the distance of 37 is within 50 and nothing is reported; from
// (400, 201) it would be a new tap.
void OrvixMonitor::processPositionEvent(const char *record)
{
    const qint32 x = readHost(record + 12);
    const qint32 y = readHost(record + 16);
    const qint32 code = readHost(record + 28);
    if (code == 1) {
        m_penDown = true;
        addCalibrationPoint(PointDouble(x, y));
        return;
    }
    if (code == 8) {
        // Only the show-calibration record (x = y = 0) ends the program; the
        // stylus's second button also sends code 8, with the pen's position.
        if (x == 0 && y == 0)
            QCoreApplication::quit();
        return;
    }
    if (!m_penDown || m_recent.isEmpty())
        return;
    PointDouble mean;
    for (const PointDouble &p : qAsConst(m_recent)) {
        mean.x += p.x;
        mean.y += p.y;
    }
    mean.x /= m_recent.size();
    mean.y /= m_recent.size();
    // Cleared before the distance test, so that the points of a rejected tap don't mix into the
    // next average.
    clearPositions();
    if (std::hypot(mean.x - m_previousTap.x, mean.y - m_previousTap.y) <= kSameTapDistance)
        return; // the same target tapped again: the tap goes on
    m_previousTap = mean;
    m_penDown = false;
    // Fractions are cut, not rounded: 103.75 is reported as 103.
    emit penUp(int(mean.x), int(mean.y));
}

void OrvixMonitor::processStatusEvent(const char *record)
{
    // Word i is the host-order integer at byte 4 * i, so word 15 lies at byte 60.
    const auto word = [record](int i) { return readHost(record + 4 * i); };
    emit paletteVisible(word(4) != 0);
    emit receiverConnected(word(1) != 0);
    // A level of 0 is not passed on, so listeners keep the last one they had.
    if (word(3) != 0)
        emit batteryLevel(word(3));
    qDebug() << (word(1) != 0 ? "OrvixMonitor::processStatusEvent ** CONNECTED **"
                              : "OrvixMonitor::processStatusEvent ** DISCONNECTED **");
    emit receiverOrvixConnectionType(OrvixInterfaceType(word(15)));
}

void OrvixMonitor::processHwInfo(const char *record)
{
    // Two text fields of 32 bytes, at 8 and 40; the numbers from byte 108 on are in network order.
    m_firmware = zeroEnded(record + 8, 32);
    m_oemName = zeroEnded(record + 40, 32);
    m_hwId = readNetwork(record + 108);
    m_value1 = readNetwork(record + 112);
    m_value2 = readNetwork(record + 116);
    m_deviceType = readNetwork(record + 120);
    qDebug() << "processHwInfo OEMProductID: " << m_productId << " hwID: " << m_hwId << "fw: " << m_firmware
             << "OEMName: " << m_oemName << "deviceType: " << m_deviceType;
}

void OrvixMonitor::processDiagnostics(const char *record)
{
    // Reads the four words at bytes 8, 12, 16 and 20, all stored before the signal so that a
    // listener finds a complete set.
    for (int i = 0; i < 4; ++i)
        m_diagnostics[i] = readNetwork(record + 8 + 4 * i);
    emit hardwareDiagnosticsComplete();
}

} // namespace penaligner
