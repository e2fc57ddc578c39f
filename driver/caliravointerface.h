#pragma once
// The driver's face toward its local clients and the board connection. The
// work is done by three parts of its own: the client server (TCP server on
// 127.0.0.1, port 7802 or ORVIX_DRIVER_PORT; clients, control records,
// status and broadcasts), the pen path (stylus buttons, mouse injection,
// position records) and the calibration store.
#include "boardconnection.h"
#include "calibrationstore.h"
#include "clientserver.h"
#include "driversettings.h"
#include "iravointerface.h"
#include "penpath.h"

#include <array>
#include <functional>
#include <memory>

// An ORVIX_COMMAND_UPDATE_SETTING record (network order).
struct cmdSetting
{
    qint32 code = 0;
    qint32 length = 0;
    qint32 key = 0;
    qint32 value = 0;
};

class CaliRavoInterface : public IRavoInterface
{
    Q_OBJECT
public:
    explicit CaliRavoInterface(BoardConnection *connection, QObject *parent = nullptr);
    ~CaliRavoInterface() override;

    bool startServer();
    quint16 serverPort() const { return m_server->serverPort(); }
    static quint16 configuredPort() { return ClientServer::configuredPort(); }

    void broadcastEvent(const OrvixEventRecord &record) { m_server->broadcastEvent(record); }
    void sendPenEvent(int x, int y, int code);
    void broadcastObject(const OrvixNetObject &object) { m_server->broadcastObject(object); }
    void broadcastBytes(const QByteArray &bytes) { m_server->broadcastBytes(bytes); }

    void setConnectionState(int state, const void *connectionType = nullptr) override;
    void penUp(const PointDouble &point, const kelvra::wbapi::Event &event) override;
    void penDown(const PointDouble &point, const kelvra::wbapi::Event &event) override;
    void penDrag(const PointDouble &point, const kelvra::wbapi::Event &event) override;
    void sendHardwareInfo(const kelvra::wbapi::HardwareInfo &) override {}

    int readUpdatedSetting(const cmdSetting &setting);
    bool loadCalibration() { return m_calibration->loadCalibration(); }
    void replaceCalibration(const OrvixControlRecord &record) { m_calibration->replaceCalibration(record); }
    void initVirozeSettings() { m_pen->initVirozeSettings(); }

    // Who may connect (root, the driver's user and active local session
    // users by default).
    void setPeerRule(PeerRule rule) { m_server->setPeerRule(std::move(rule)); }
    // How a started penaligner is found running; tests replace it.
    std::function<bool(qint64)> processRunningCheck;

    ClientServer &clientServer() { return *m_server; }
    PenPath &penPath() { return *m_pen; }
    CalibrationMap<double> &calibrationMap() { return m_calibration->map(); }
    DriverSettings &driverSettings() { return *m_settings; }
    int button1Setting() const { return m_pen->button1Setting(); }
    int button2Setting() const { return m_pen->button2Setting(); }
    std::array<qint32, 24> statusWords() const { return m_server->statusWords(); }
    int clientCount() const { return m_server->clientCount(); }

signals:
    void doneCalibrating();

public slots:
    void getSock() { m_server->getSock(); }
    void parseControl() { m_server->parseControl(); }
    void driverConnected();
    void driverDisconnected();
    void sendBatteryMsg(int isLow);
    void sendPaletteVisible(int isVisible);
    void sendOrvixPreferencesStatus();

private:
    void executeRecord(QTcpSocket *socket, const OrvixControlRecord &record);

    BoardConnection *m_connection;
    std::unique_ptr<DriverSettings> m_settings;
    std::unique_ptr<CalibrationStore> m_calibration;
    std::unique_ptr<ClientServer> m_server;
    std::unique_ptr<PenPath> m_pen;
    int m_connected = 0;
    int m_paletteVisible = 0;
    int m_preferencesRunning = 0;
    qint64 m_penalignerPid = 0;
};
