/*
 * Keeps the link to the board up and turns the library's events into pen calls, signals and log
 * lines. The factory builds a BoardDevice whose callbacks enter boardCallback and
 * disconnectCallback on the reader thread, while retries and polling run from timers on the event
 * loop. boardCallback tracks the pen state and passes accepted strokes to the interface given to
 * setInterface. A lost link is queued to the event loop, where a one-shot timer repeats connect()
 * until it succeeds, and the poller stands aside meanwhile.
 */
#include "boardconnection.h"

#include "driverlog.h"
#include "programstarts.h"

#include <padlink2/board.h>
#include <usersessions.h>

std::atomic<qint64> calibrationProcessId{0};

namespace {

// Receives the library's callbacks and forwards them. A plain class, because
// the library calls member functions through its own CallbackClass type.
class PadlinkForwarder
{
public:
    explicit PadlinkForwarder(BoardConnection *connection) : m_connection(connection) {}
    // The casts in PadlinkBoard's constructor hide this signature from the compiler: a changed
    // parameter would still compile, yet it must match what the library passes.
    void onEvent(const kelvra::wbapi::Event &event) { m_connection->boardCallback(event); }
    void onDisconnect() { m_connection->disconnectCallback(); }

private:
    BoardConnection *m_connection;
};

class PadlinkBoard : public BoardDevice
{
public:
    PadlinkBoard(const kelvra::wbapi::Port &port, BoardConnection *connection)
        : m_forwarder(connection),
          m_board(port, reinterpret_cast<kelvra::CallbackClass *>(&m_forwarder),
                  reinterpret_cast<kelvra::MessageCallback>(&PadlinkForwarder::onEvent))
    {
        m_board.AddDisconnectCallback(
            reinterpret_cast<kelvra::CallbackClass *>(&m_forwarder),
            reinterpret_cast<kelvra::DisconnectCallback>(&PadlinkForwarder::onDisconnect));
    }
    int Connect() override { return m_board.Connect(); }
    void Disconnect() override { m_board.Disconnect(); }
    bool IsConnected() override { return m_board.IsConnected(); }
    int GetHardwareInfo(int index, kelvra::wbapi::HardwareInfo *info) override
    {
        return m_board.GetHardwareInfo(index, info);
    }
    void set_port(const kelvra::wbapi::Port &port) override { m_board.set_port(port); }
    void set_port_options(const kelvra::wbapi::PortOptions &options) override
    {
        m_board.set_port_options(options);
    }

private:
    // Declared before m_board so that it is built first and destroyed last: the board holds its
    // address and may still call it while shutting down.
    PadlinkForwarder m_forwarder;
    kelvra::Board m_board;
};

} // namespace

std::unique_ptr<BoardDevice> makePadlinkBoard(const kelvra::wbapi::Port &port, BoardConnection *connection)
{
    return std::make_unique<PadlinkBoard>(port, connection);
}

RavoViewDelegate *createMirelViewDelegate()
{
    return new MirelViewDelegate;
}

BoardConnection::BoardConnection(const kelvra::wbapi::Port &port, const BoardDeviceFactory &factory)
    : m_port(port)
{
    processRunningCheck = &processRunning;
    m_board = factory(m_port, this);
    m_device = m_board.get();
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(1000);
    QObject::connect(&m_retryTimer, &QTimer::timeout, this, &BoardConnection::retryReconnect);
    driverLog("BoardConnection::BoardConnection(const kelvra::wbapi::Port&)", " Logging working...");
}

BoardConnection::~BoardConnection()
{
    // Ends the reader thread before the rest of this object goes; nothing is
    // handed on meanwhile.
    m_interface = nullptr;
    m_device = nullptr;
    // Destroyed by hand because members go in reverse order of declaration: m_interface, m_device
    // and the retry timer would otherwise be gone before the board, while its last callbacks still
    // read them.
    m_board.reset();
}

bool BoardConnection::connect()
{
    if (m_board->IsConnected())
        return true;
    static const char signature[] = "bool BoardConnection::connect()";
    const int status = m_board->Connect();
    // Success is judged by IsConnected(), not by the status: a zero status on a board that is
    // still not connected returns false without telling the delegate.
    const bool connected = m_board->IsConnected();
    driverLog(signature, QStringLiteral(" connected: ") + (connected ? "YES" : "NO"));
    if (!connected) {
        if (status != 0 && m_delegate)
            m_delegate->connectFailed();
        return false;
    }
    if (m_board->GetHardwareInfo(0, &m_hardwareInfo) != 0) {
        driverLog(signature, " couldn't query hardware info, disconnecting");
        disconnect();
        return false;
    }
    emit orvixConnected();
    driverLog(signature, " show calibration");
    dumpRavoInformation();
    return m_board->IsConnected();
}

// Runs on the event loop, or on the reader thread through disconnectCallback. Each atomic pointer
// is copied once, so that the null test and the call use the same value.
bool BoardConnection::disconnect()
{
    // While the board is being destroyed its reader may still report a loss.
    if (BoardDevice *board = m_device)
        board->Disconnect();
    emit orvixDisconnected();
    if (IRavoInterface *iface = m_interface)
        iface->setConnectionState(0);
    return true;
}

void BoardConnection::disconnectCallback()
{
    driverLog("void BoardConnection::disconnectCallback()", QString());
    disconnect();
}

void BoardConnection::disconnectAndReconnect()
{
    static const char signature[] = "void BoardConnection::disconnectAndReconnect()";
    driverLog(signature, " disconnect and reconnect ENTER");
    disconnect();
    emit orvixDisconnected();
    // Makes BoardConnectionPoller leave the attempts to retryReconnect, which clears the flag only
    // after connect() succeeds.
    m_reconnecting = true;
    m_retryTimer.start();
}

// The timer is single-shot, so each failure arms it again. At 1000 ms, three failed attempts put
// the fourth about four seconds after the disconnection.
void BoardConnection::retryReconnect()
{
    if (!connect()) {
        m_retryTimer.start();
        return;
    }
    m_reconnecting = false;
    sendShowCalibration();
    driverLog("void BoardConnection::disconnectAndReconnect()", " disconnect and reconnect EXIT");
}

bool BoardConnection::isConnected()
{
    return m_board->IsConnected();
}

int BoardConnection::connectionStatus()
{
    return m_board->IsConnected() ? 0 : 6;
}

void BoardConnection::setPort(const kelvra::wbapi::Port &port)
{
    m_port.CopyFrom(port);
    m_board->set_port(m_port);
    emit orvixConnectionType(int(m_port.type()));
}

void BoardConnection::setPortOptions(const kelvra::wbapi::PortOptions &options)
{
    m_port.mutable_options()->CopyFrom(options);
    m_board->set_port_options(options);
}

// Hands the interface a made-up pen-down at (0, 0) carrying type SYSTEM_5_BUTTON_UP. It bypasses
// boardCallback, so m_boardState stays as it was.
void BoardConnection::sendShowCalibration()
{
    IRavoInterface *iface = m_interface;
    if (!iface)
        return;
    kelvra::wbapi::Event event;
    event.set_type(kelvra::wbapi::Event::SYSTEM_5_BUTTON_UP);
    iface->penDown(PointDouble(0, 0), event);
}

void BoardConnection::dumpRavoInformation()
{
    driverLog("void BoardConnection::dumpRavoInformation()", QString());
}

void BoardConnection::boardCallback(const kelvra::wbapi::Event &event)
{
    static const char signature[] = "void BoardConnection::boardCallback(const kelvra::wbapi::Event&)";
    const PointDouble point =
        event.has_point() ? PointDouble(event.point().x(), event.point().y()) : PointDouble(0, 0);
    IRavoInterface *const iface = m_interface;
    // m_boardState starts at 3, pen up. PEN_DOWN sets 1, PEN_MOVE is accepted only in 1 or 2 and
    // sets 2, PEN_UP returns to 3. Down, move, move, up thus gives 1, 2, 2, 3, and a further move
    // is dropped. BOARD_ERROR (0) and COMM_LOST (5) also stop moves until the next PEN_DOWN.
    switch (event.type()) {
    case kelvra::wbapi::Event::BOARD_ERROR:
        driverLog(signature, "BOARD ERROR");
        m_boardState = 0;
        break;
    case kelvra::wbapi::Event::PEN_DOWN:
        if (iface)
            iface->penDown(point, event);
        m_boardState = 1;
        break;
    case kelvra::wbapi::Event::PEN_MOVE:
        if (m_boardState == 1 || m_boardState == 2) {
            if (iface)
                iface->penDrag(point, event);
            m_boardState = 2;
        }
        break;
    case kelvra::wbapi::Event::PEN_UP:
        // A repeated PEN_UP is ignored, but one after BOARD_ERROR or COMM_LOST still gets through,
        // so an interrupted stroke can be ended.
        if (m_boardState != 3) {
            if (iface)
                iface->penUp(point, event);
            if (m_delegate)
                m_delegate->penLifted();
            m_boardState = 3;
        }
        break;
    case kelvra::wbapi::Event::BATTERY_LOW:
        emit orvixBatteryLow(1);
        break;
    case kelvra::wbapi::Event::COMM_LOST:
        driverLog(signature, "COMM_LOST");
        m_boardState = 5;
        calibrationProcessId = 0;
        // The reconnection closes the very connection whose reader thread
        // runs this callback: it runs on the event loop thread instead.
        QMetaObject::invokeMethod(this, &BoardConnection::disconnectAndReconnect, Qt::QueuedConnection);
        break;
    case kelvra::wbapi::Event::STATUS_FC:
        break;
    case kelvra::wbapi::Event::SYSTEM_5_BUTTON_UP:
        driverLog(signature, "SYSTEM_5_BUTTON_UP");
        calibrationProgramStep();
        break;
    case kelvra::wbapi::Event::STATUS_FE:
        if (event.sub_event().type() == 5)
            sendShowCalibration();
        break;
    default:
        break;
    }
}

// With id 0, a button event starts the program, stores its id and sends one notice. The next
// event, if that process still runs, sends two notices and sets the id back to 0, so a third
// starts it again. If the process has ended in between, the second event starts it too.
void BoardConnection::calibrationProgramStep()
{
    const qint64 running = calibrationProcessId;
    if (running != 0 && processRunningCheck && processRunningCheck(running)) {
        sendShowCalibration();
        sendShowCalibration();
        calibrationProcessId = 0;
        return;
    }
    calibrationProcessId = startProgramInSessions(siblingProgram(QStringLiteral("Orvix_Calibration")));
    sendShowCalibration();
}

BoardConnectionPoller::BoardConnectionPoller(BoardConnection &connection, int intervalMs)
    : m_connection(connection)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, &BoardConnectionPoller::tryToConnect);
}

void BoardConnectionPoller::startConnecting()
{
    m_timer.start();
}

void BoardConnectionPoller::tryToConnect()
{
    // A reconnection in progress makes its own attempts; the two never run
    // at the same time.
    if (!m_connection.isReconnecting() && !m_connection.isConnected())
        m_connection.connect();
    // Armed only after the attempt returns, so timer-driven attempts cannot overlap and the
    // interval counts from the end of one to the start of the next. It keeps ticking while
    // connected and so notices a later loss.
    m_timer.start();
}
