#pragma once
// The wheel's client of the stylus driver: subscribes for screen positions,
// turns the driver's records into signals and reports the wheel's
// visibility. Reconnects for as long as the wheel runs.
#include <shared/orvixrecords.h>

#include <QAbstractSocket>
#include <QObject>

class QTcpSocket;

namespace orvixdial {

class OrvixMonitor : public QObject
{
    Q_OBJECT
public:
    // retryMs: the pause before a refused connection is tried again.
    explicit OrvixMonitor(int retryMs = 1000);
    ~OrvixMonitor() override;

    void notifyPaletteVisible(bool visible);

    bool isSubscribed() const { return m_subscribed; }
    bool isReceiverConnected() const { return m_orvixConnected; }
    QTcpSocket *socket() const { return m_socket; }

signals:
    void receiverConnected(bool connected);
    void togglePalette();
    void button2(bool flag, int x, int y);
    void button2();
    void receiverPressed();
    void appQuit();

public slots:
    void subscribe();
    void receiverMsg();
    void setIgnoreOrvix();
    int writeInt32(qint32 value);
    int writeRemainder(qint32 written);
    void writeCommand(qint32 cmd);
    void notifyOnQuit();
    void gotSocketError(QAbstractSocket::SocketError socketError);
    void disconnectFromDriver();
    void connectToDriver();
    void tryConnect();

private:
    void handleRecord(const QByteArray &record);

    QTcpSocket *m_socket = nullptr;
    OrvixRecordReader m_reader;
    bool m_orvixConnected = false;
    bool m_subscribed = false;
    bool m_ignore = false;
    bool m_rightPending = false;
    int m_retryMs;
};

} // namespace orvixdial
