#pragma once
// The driver's face toward its local clients and the board connection: the
// TCP server on 127.0.0.1 (port 7802, ORVIX_DRIVER_PORT overrides it), the
// client list, the control records, the status and pen broadcasts, the
// calibration map and the stylus buttons.
#include "boardconnection.h"
#include "calibrationmap.h"
#include "driversettings.h"
#include "iravointerface.h"
#include "peercheck.h"

#include "shared/orvixrecords.h"

#include <QList>
#include <QMutex>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// Set once a calibration has been loaded or received; read on both threads.
extern std::atomic<bool> calibrated;

// Sends a whole record on a socket descriptor from any thread: without
// SIGPIPE, finishing a partial send (waiting a bounded time for room). Returns
// the bytes sent, which is size unless the client had to be given up.
int sendRecord(int fd, const char *data, int size);

class OrvixNetObject
{
public:
    virtual ~OrvixNetObject() = default;
    virtual int length() const = 0;
    // Writes the record to the descriptor; returns the bytes written.
    virtual int write(int fd) = 0;
};

class OrvixCommand : public OrvixNetObject
{
public:
    explicit OrvixCommand(int code) : m_code(code) {}
    int length() const override { return 8; }
    int write(int fd) override;

private:
    int m_code;
};

class OrvixDiagnostics : public OrvixNetObject
{
public:
    OrvixDiagnostics(int a, int b, int c, int d) : m_values{a, b, c, d} {}
    int length() const override { return 16; }
    int write(int fd) override;

private:
    int m_values[4];
};

// An ORVIX_COMMAND_UPDATE_SETTING record (network order).
struct cmdSetting {
    qint32 code = 0;
    qint32 length = 0;
    qint32 key = 0;
    qint32 value = 0;
};

struct ClientRecord {
    QTcpSocket *socket = nullptr;
    // Our own duplicate of the socket's descriptor: sends from the reader
    // thread use it, and it is closed only under the client lock, so its
    // number is never reused while a send may still name it.
    int fd = -1;
    int format = ORVIX_FORMAT_NO_POSITION;
    int index = 0;
    QByteArray name;
};

class CaliRavoInterface : public IRavoInterface
{
    Q_OBJECT
public:
    explicit CaliRavoInterface(BoardConnection *connection, QObject *parent = nullptr);
    ~CaliRavoInterface() override;

    bool startServer();
    quint16 serverPort() const;
    static quint16 configuredPort();

    void broadcastEvent(const OrvixEventRecord &record);
    void sendPenEvent(int x, int y, int code);
    void broadcastObject(OrvixNetObject &object);
    void broadcastBytes(const QByteArray &bytes);

    void setConnectionState(int state, const void *connectionType = nullptr) override;
    void penUp(const PointDouble &point, const kelvra::wbapi::Event &event) override;
    void penDown(const PointDouble &point, const kelvra::wbapi::Event &event) override;
    void penDrag(const PointDouble &point, const kelvra::wbapi::Event &event) override;
    void sendHardwareInfo(const kelvra::wbapi::HardwareInfo &) override {}

    int readUpdatedSetting(const cmdSetting &setting);
    bool loadCalibration();
    void replaceCalibration(const OrvixControlRecord &record);

    void initVirozeSettings();
    bool mapVirozeButton(const kelvra::wbapi::Event &event, int &code);
    bool convertToScreen(PointDouble &point);
    void injectMouse(int x, int y, int code);
    void mouseDown(double x, double y, int code);
    void mouseDrag(double x, double y, int code);
    void mouseUp(double x, double y, int code);

    // Who may connect (root, the driver's user and active local session
    // users by default).
    void setPeerRule(PeerRule rule) { m_peerRule = std::move(rule); }
    // How a started penaligner is found running; tests replace it.
    std::function<bool(qint64)> processRunningCheck;

    CalibrationMap<double> &calibrationMap() { return *m_map; }
    DriverSettings &driverSettings() { return *m_settings; }
    int button1Setting() const { return m_button1Setting; }
    int button2Setting() const { return m_button2Setting; }
    std::array<qint32, 24> statusWords() const;
    int clientCount() const;

signals:
    void doneCalibrating();

public slots:
    void getSock();
    void parseControl();
    void driverConnected();
    void driverDisconnected();
    void sendBatteryMsg(int isLow);
    void sendPaletteVisible(int isVisible);
    void sendOrvixPreferencesStatus();

private:
    void clientGone();
    void executeRecord(QTcpSocket *socket, const OrvixControlRecord &record);
    void broadcastStatusLocked();
    void sendStatus();
    // Sends one 256-byte event record; a client that cannot take it whole
    // is given up.
    void sendEventLocked(ClientRecord &client, const char *bytes);
    // Gives up a client whose stream can no longer be kept whole.
    void dropClientLocked(ClientRecord &client);
    ClientRecord *findClientLocked(QTcpSocket *socket);

    BoardConnection *m_connection;
    std::unique_ptr<DriverSettings> m_settings;
    std::unique_ptr<CalibrationMap<double>> m_map;
    QTcpServer *m_server = nullptr;
    QList<ClientRecord> m_clients;
    mutable QMutex m_lock;
    int m_connected = 0;
    int m_paletteVisible = 0;
    int m_preferencesRunning = 0;
    std::array<qint32, 24> m_status{};
    PeerRule m_peerRule;
    qint64 m_penalignerPid = 0;

    // Pen path state, touched on the board's reader thread only.
    std::atomic<int> m_button1Setting{0};
    std::atomic<int> m_button2Setting{1};
    int m_currentCode = 0;
    PointDouble m_lastScreenPoint;
    bool m_hovering = false;
};
