#pragma once
// The driver's link to the board: creates the device library's board for one
// port, connects and reconnects it, receives its events on the library's
// reader thread and hands them to the pen handling.
#include "iravointerface.h"

#include <padlink2/wbapi.h>

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class BoardConnection;

// The operations of the device library's board that the driver uses; the
// production one wraps kelvra::Board, tests script their own.
class BoardDevice
{
public:
    virtual ~BoardDevice() = default;
    virtual int Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() = 0;
    virtual int GetHardwareInfo(int index, kelvra::wbapi::HardwareInfo *info) = 0;
    virtual void set_port(const kelvra::wbapi::Port &port) = 0;
    virtual void set_port_options(const kelvra::wbapi::PortOptions &options) = 0;
};

// Makes the board for a port; the board delivers events to the connection's
// boardCallback and disconnectCallback.
using BoardDeviceFactory =
    std::function<std::unique_ptr<BoardDevice>(const kelvra::wbapi::Port &, BoardConnection *)>;

std::unique_ptr<BoardDevice> makePadlinkBoard(const kelvra::wbapi::Port &port, BoardConnection *connection);

class RavoViewDelegate
{
public:
    virtual ~RavoViewDelegate() = default;
    virtual void connectFailed() {}
    virtual void unused() {}
    virtual void penLifted() {}
};

class MirelViewDelegate : public RavoViewDelegate
{
public:
    void connectFailed() override {}
    void unused() override {}
    void penLifted() override {}
};

RavoViewDelegate *createMirelViewDelegate();

// The process id of the calibration program started last (0 when none).
extern std::atomic<qint64> calibrationProcessId;

class BoardConnection : public QObject
{
    Q_OBJECT
public:
    explicit BoardConnection(const kelvra::wbapi::Port &port,
                             const BoardDeviceFactory &factory = makePadlinkBoard);
    ~BoardConnection() override;

    bool connect();
    bool disconnect();
    void disconnectCallback();
    void boardCallback(const kelvra::wbapi::Event &event);
    bool isConnected();
    int connectionStatus();
    void setPort(const kelvra::wbapi::Port &port);
    void setPortOptions(const kelvra::wbapi::PortOptions &options);
    void setInterface(IRavoInterface *iface) { m_interface = iface; }
    void setDelegate(RavoViewDelegate *delegate) { m_delegate = delegate; }
    void sendShowCalibration();
    void dumpRavoInformation();

    const kelvra::wbapi::Port &port() const { return m_port; }
    int boardState() const { return m_boardState; }
    bool isReconnecting() const { return m_reconnecting; }

    // The pause between reconnection attempts (1000 ms); tests shorten it.
    void setRetryIntervalMs(int ms) { m_retryTimer.setInterval(ms); }
    // How a started calibration program is found running; tests replace it.
    std::function<bool(qint64)> processRunningCheck;

public slots:
    // Disconnects, then tries to connect once a second until it succeeds,
    // without holding up the event loop.
    void disconnectAndReconnect();

signals:
    void orvixConnected();
    void orvixDisconnected();
    void orvixBatteryLow(int isLow);
    void orvixButtonPressed(int button);
    void orvixDeviceError(int error);
    void orvixConnectionType(int type);

private:
    void retryReconnect();
    void calibrationProgramStep();

    kelvra::wbapi::Port m_port;
    kelvra::wbapi::HardwareInfo m_hardwareInfo;
    std::unique_ptr<BoardDevice> m_board;
    // Read on the reader thread, changed on the event loop thread (set up,
    // and cleared at exit).
    std::atomic<IRavoInterface *> m_interface{nullptr};
    // The board as a disconnection on the reader thread reaches it; cleared
    // before the board is destroyed, so a loss reported meanwhile skips it.
    std::atomic<BoardDevice *> m_device{nullptr};
    RavoViewDelegate *m_delegate = nullptr;
    int m_boardState = 3;
    bool m_reconnecting = false;
    QTimer m_retryTimer;
};

// Tries to connect every 500 ms for as long as the driver runs.
class BoardConnectionPoller : public QObject
{
    Q_OBJECT
public:
    explicit BoardConnectionPoller(BoardConnection &connection, int intervalMs = 500);

public slots:
    void tryToConnect();
    void startConnecting();

private:
    BoardConnection &m_connection;
    QTimer m_timer;
};
