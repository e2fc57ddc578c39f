#pragma once
// penaligner's client of the stylus driver: keeps a subscribed connection,
// turns the raw position stream into one averaged position per tap, quits the
// program on the driver's show-calibration record and writes the calibration
// record. It also carries the writers and readers of the driver's other
// records, which the calibration window does not use.
#include "shared/orvixrecords.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QTcpSocket;

namespace penaligner {

// A pen position in raw device units.
struct PointDouble
{
    double x = 0;
    double y = 0;
    PointDouble() = default;
    PointDouble(double x_, double y_) : x(x_), y(y_) {}
};

// The connection type word of the driver's status record.
enum OrvixInterfaceType { ORVIX_INTERFACE_RECEIVER = 1, ORVIX_INTERFACE_FILE = 4 };

class OrvixMonitor : public QObject
{
    Q_OBJECT
public:
    explicit OrvixMonitor(bool connectNow = true, quint8 subscriptionFormat = ORVIX_FORMAT_DEVICE);
    ~OrvixMonitor() override;

    int writeInt32(qint32 value);
    int writeRemainder(int written);
    // Writes one control record: the data unchanged when given, otherwise the
    // command as one network-order word; then zeros up to 260 bytes.
    int writeCommand(qint32 command, const char *data = nullptr, int length = 0);
    int writeCommand(qint32 command, qint32 value);
    int writeSetting(qint32 key, qint32 value);
    void sendCalibration(const char record[orvixrecord::kControlSize]);
    void requestDiagnostics();

    void processPositionEvent(const char *record);
    void processStatusEvent(const char *record);
    void processHwInfo(const char *record);
    void processDiagnostics(const char *record);

    bool isSubscribed() const { return m_subscribed; }
    bool isIgnoring() const { return m_ignore; }
    // The pause after a failed attempt before the next one.
    int retryDelayMs() const { return m_retryTimer.interval(); }
    void setRetryDelayMs(int ms) { m_retryTimer.setInterval(ms); }
    bool retryPending() const { return m_retryTimer.isActive(); }
    int heldPositions() const { return m_recent.size(); }
    QTcpSocket *socket() const { return m_socket.get(); }

    QByteArray firmware() const { return m_firmware; }
    QByteArray oemName() const { return m_oemName; }
    int hardwareId() const { return m_hwId; }
    int deviceType() const { return m_deviceType; }
    const int *diagnostics() const { return m_diagnostics; }

signals:
    void receiverConnected(bool connected);
    void paletteVisible(bool visible);
    void batteryLevel(int level);
    void monitorReady();
    void penUp(int x, int y);
    void receiverPressed();
    void receiverOrvixConnectionType(penaligner::OrvixInterfaceType type);
    void hardwareInfoUpdated();
    void hardwareDiagnosticsComplete();

public slots:
    void subscribe();
    void receiverMsg();
    void addCalibrationPoint(const penaligner::PointDouble &point);
    void setIgnoreOrvix();
    void monitorConnect();
    void connectToOrvix(bool reconnect);
    void writeOrvixConnectionType(qint32 type, QString name);
    void gotSocketError(QAbstractSocket::SocketError error);
    void monitorDisconnect();
    void tryConnect();
    void togglePalette();
    void quitApp();
    void record(QString path);
    void stopRecord();

private:
    int writeBytes(const char *data, int length);
    void clearPositions();

    std::unique_ptr<QTcpSocket> m_socket;
    QTimer m_retryTimer;
    bool m_subscribed = false;
    bool m_ignore = false;
    bool m_penDown = false;
    PointDouble m_previousTap{-500, -500};
    quint8 m_format;
    QList<PointDouble> m_recent;

    QByteArray m_firmware;
    QByteArray m_oemName;
    int m_productId = 0;
    int m_hwId = 0;
    int m_value1 = 0;
    int m_value2 = 0;
    int m_deviceType = 0;
    int m_diagnostics[4] = {0, 0, 0, 0};
};

} // namespace penaligner

Q_DECLARE_METATYPE(penaligner::OrvixInterfaceType)
