/*
 * Keeps a local TCP connection to the stylus driver and turns its records into signals.
 * connectToDriver() makes a socket with a fresh reader, tryConnect() opens it, and once it is
 * connected subscribe() sends the subscription. receiverMsg() cuts the incoming stream into
 * records, which handleRecord() sorts. A lost connection or a bad record leads to
 * disconnectFromDriver(), which replaces the socket and starts over, while a socket error
 * schedules another try.
 */
#include "orvixmonitor.h"

#include <shared/wheelprotocol.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace orvixdial {

using namespace orvixrecord;

OrvixMonitor::OrvixMonitor(int retryMs) : m_retryMs(retryMs)
{
    connectToDriver();
}

OrvixMonitor::~OrvixMonitor()
{
    // The sockets are children; a closing one must not call back into a
    // monitor that is being taken apart.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void OrvixMonitor::connectToDriver()
{
    m_socket = new QTcpSocket(this);
    // Bytes left over from an old connection must not be put in front of the new one's first
    // record.
    m_reader = OrvixRecordReader();
    connect(m_socket, &QTcpSocket::connected, this, &OrvixMonitor::subscribe);
    connect(m_socket, &QTcpSocket::readyRead, this, &OrvixMonitor::receiverMsg);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &OrvixMonitor::gotSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &OrvixMonitor::disconnectFromDriver);
    tryConnect();
}

void OrvixMonitor::tryConnect()
{
    // A retry timer may fire when an attempt is already running or has succeeded; this test turns
    // such a late call into nothing.
    if (m_orvixConnected || !m_socket || m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), wheelprotocol::driverPort(),
                            QIODevice::ReadWrite);
}

void OrvixMonitor::subscribe()
{
    m_orvixConnected = false;
    m_subscribed = true;
    qDebug("subscribing");
    const QByteArray name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
    const QByteArray record = OrvixControlRecord::subscribe(ORVIX_FORMAT_SCREEN, name).toBytes();
    m_socket->write(record);
}

void OrvixMonitor::receiverMsg()
{
    QTcpSocket *socket = m_socket;
    if (!socket)
        return;
    m_reader.append(socket->readAll());
    QByteArray record;
    bool bad = false;
    // A slot reached from handleRecord() may cause the socket and the reader to be replaced.
    // Comparing with the socket held at entry ends the loop in that case.
    while (socket == m_socket && m_reader.next(&record, &bad))
        handleRecord(record);
    if (bad && socket == m_socket) {
        // Out of step with the driver: start again on a fresh connection.
        qDebug("driver record out of step: reconnecting");
        disconnectFromDriver();
    }
}

void OrvixMonitor::handleRecord(const QByteArray &record)
{
    const char *p = record.constData();
    const qint32 first = readHost(p);
    if (first == ORVIX_EVENT_POSITION && record.size() == kEventSize) {
        const OrvixEventRecord e = OrvixEventRecord::fromBytes(p);
        // button2 is emitted on release, with the coordinates of the first record that has bit
        // value 2 clear again. Words of 2, 3 and 0 in a row give one signal, at the third record.
        if (e.words[7] & 2) {
            m_rightPending = true;
        } else if (m_rightPending) {
            m_rightPending = false;
            emit button2(true, e.words[3], e.words[4]);
        }
        return;
    }
    if (first == ORVIX_EVENT_STATUS && record.size() == kEventSize) {
        const qint32 status = readHost(p + 4);
        qDebug("status %d", status);
        if (status != (m_orvixConnected ? 1 : 0)) {
            qDebug("m_orvixConnected: %d NEW status %d", m_orvixConnected ? 1 : 0, status);
            m_orvixConnected = status != 0;
            emit receiverConnected(status == 1);
        }
        return;
    }
    // Event records carry their first word in host order and commands in network order, so the
    // same four bytes are read again.
    const qint32 code = readNetwork(p);
    qDebug("command %d", code);
    if (code == ORVIX_COMMAND_TOGGLE_TOOL_PALETTE) {
        emit togglePalette();
    } else if (code == ORVIX_COMMAND_APP_QUIT) {
        qDebug("appQuit");
        emit appQuit();
    }
}

void OrvixMonitor::setIgnoreOrvix()
{
    // Listeners are told that no receiver is there, while m_orvixConnected and the connection
    // itself stay unchanged.
    m_ignore = true;
    emit receiverConnected(false);
}

int OrvixMonitor::writeInt32(qint32 value)
{
    char bytes[4];
    writeNetwork(bytes, value);
    return int(m_socket ? m_socket->write(bytes, 4) : 0);
}

int OrvixMonitor::writeRemainder(qint32 written)
{
    if (!m_subscribed || !m_socket || written >= kControlSize)
        return 0;
    // After a 4-byte command this adds kControlSize - 4 zeros, so that the driver gets a record of
    // full length.
    const QByteArray zeros(kControlSize - qMax(0, written), '\0');
    return int(m_socket->write(zeros));
}

void OrvixMonitor::writeCommand(qint32 cmd)
{
    if (!m_subscribed)
        return;
    writeInt32(cmd);
    writeRemainder(4);
}

void OrvixMonitor::notifyPaletteVisible(bool visible)
{
    writeCommand(visible ? ORVIX_COMMAND_SHOW_PALETTE : ORVIX_COMMAND_HIDE_PALETTE);
}

void OrvixMonitor::notifyOnQuit()
{
    writeCommand(ORVIX_COMMAND_PREFERENCES_QUIT);
}

void OrvixMonitor::gotSocketError(QAbstractSocket::SocketError)
{
    if (!m_orvixConnected)
        QTimer::singleShot(m_retryMs, this, &OrvixMonitor::tryConnect);
    // sender() is null when the slot is called directly and not by a signal, hence the empty text.
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    qDebug() << "Socket Error: " << (socket ? socket->errorString() : QString());
}

void OrvixMonitor::disconnectFromDriver()
{
    if (m_socket) {
        // The old socket may be the one whose signal is being handled, so its deletion is left to
        // the event loop. Its signals are cut first, because close() could otherwise emit
        // disconnected and enter this method again.
        QTcpSocket *old = m_socket;
        m_socket = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    // Without the driver nothing reports a receiver; a driver that comes back
    // without one would otherwise leave the wheel believing in the old one.
    const bool wasConnected = m_orvixConnected;
    m_orvixConnected = false;
    if (wasConnected)
        emit receiverConnected(false);
    connectToDriver();
}

} // namespace orvixdial
