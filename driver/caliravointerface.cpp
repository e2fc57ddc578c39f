/*
 * Ties the board connection, pen path, calibration and client server together. Pen calls go
 * straight on to PenPath, while client records enter through the server's handler in
 * executeRecord, which changes the port, recording, settings or calibration. Connection, battery,
 * palette and preferences states reach clients in one array of 24 numbers, changed slot by slot
 * through updateStatus. The settings object must exist before the calibration store and the pen
 * path, which are built on it.
 */
#include "caliravointerface.h"

#include "driverlog.h"
#include "dumpfolder.h"
#include "programstarts.h"

#include <usersessions.h>

#include <QDebug>
#include <QFile>

namespace {
const char kParseControl[] = "void CaliRavoInterface::parseControl()";
} // namespace

CaliRavoInterface::CaliRavoInterface(BoardConnection *connection, QObject *parent)
    : IRavoInterface(parent), m_connection(connection)
{
    calibrated = false;
    processRunningCheck = &processRunning;
    m_settings = std::make_unique<DriverSettings>();
    m_server = std::make_unique<ClientServer>();
    m_server->setRecordHandler(
        [this](QTcpSocket *socket, const OrvixControlRecord &record) { executeRecord(socket, record); });
    m_calibration = std::make_unique<CalibrationStore>(m_settings->settings());
    m_pen = std::make_unique<PenPath>(*m_settings, *m_calibration, *m_server);
    m_pen->initVirozeSettings();
    // BoardConnection emits some of these on its reader thread; the default connection type then
    // queues the slot to this object's thread, while an emit on that thread runs it directly.
    if (m_connection) {
        connect(m_connection, &BoardConnection::orvixConnected, this, &CaliRavoInterface::driverConnected);
        connect(m_connection, &BoardConnection::orvixDisconnected, this,
                &CaliRavoInterface::driverDisconnected);
        connect(m_connection, &BoardConnection::orvixBatteryLow, this, &CaliRavoInterface::sendBatteryMsg);
    }
    CalibrationStore *store = m_calibration.get();
    // The lambda holds a plain pointer, so the store must outlive the server's use of it. Until
    // calibrated is set it refuses, even if a partial load left pairs in the map.
    m_server->setScreenConverter([store](double x, double y, double &sx, double &sy) {
        return calibrated && store->evaluate(x, y, sx, sy);
    });
    startServer();
    if (loadCalibration())
        calibrated = true;
    // Slots 1, 3, 4 and 6 hold the connection, low battery, palette and preferences values that
    // later updates change; setConnectionState also rewrites 15 to 23 with the values given here.
    m_server->updateStatus([this](std::array<qint32, 24> &s) {
        s = {1,
             m_connected,
             0,
             0,
             m_paletteVisible,
             0,
             m_preferencesRunning,
             1,
             0,
             -1,
             3,
             1,
             -1,
             1,
             0,
             1,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0};
    });
}

CaliRavoInterface::~CaliRavoInterface() = default;

bool CaliRavoInterface::startServer()
{
    return m_server->startServer();
}

void CaliRavoInterface::sendPenEvent(int x, int y, int code)
{
    m_server->sendPenEvent(x, y, code);
}

void CaliRavoInterface::penUp(const PointDouble &point, const kelvra::wbapi::Event &event)
{
    m_pen->penUp(point, event);
}

void CaliRavoInterface::penDown(const PointDouble &point, const kelvra::wbapi::Event &event)
{
    m_pen->penDown(point, event);
}

void CaliRavoInterface::penDrag(const PointDouble &point, const kelvra::wbapi::Event &event)
{
    m_pen->penDrag(point, event);
}

void CaliRavoInterface::executeRecord(QTcpSocket *socket, const OrvixControlRecord &record)
{
    switch (record.code()) {
    case ORVIX_COMMAND_CALIBRATION_DATA:
        replaceCalibration(record);
        break;
    case ORVIX_COMMAND_SET_INTERFACE:
        qDebug("setting interface to %d", record.hostWord(1));
        break;
    case ORVIX_COMMAND_SET_CONNECTION_TYPE: {
        kelvra::wbapi::Port port;
        if (record.hostWord(1) == ORVIX_CONNECTION_FILE) {
            QString path, error;
            // A refused file leaves before setPort, so the present connection stays as it is. A
            // word 1 other than ORVIX_CONNECTION_FILE selects USB.
            if (!findReplayFile(m_settings->dumpFolder(), record.stringAt(8), &path, &error)) {
                driverLog(kParseControl,
                          QStringLiteral("\"ORVIX_COMMAND_SET_CONNECTION_TYPE refused: %1\"").arg(error));
                break;
            }
            port.set_type(kelvra::wbapi::Port::FILE);
            port.set_name(QFile::encodeName(path).toStdString());
        } else {
            port.set_type(kelvra::wbapi::Port::USB);
        }
        if (m_connection) {
            // The port is set first so that the retries started by disconnectAndReconnect use it.
            // That call returns before a new connection exists.
            m_connection->setPort(port);
            m_connection->disconnectAndReconnect();
        }
        break;
    }
    case ORVIX_COMMAND_RECORD_START: {
        QString path, error;
        // The file is created before the board hears of it, so a failure leaves the port options
        // as they were.
        if (!createDumpFile(m_settings->dumpFolder(), record.stringAt(4), &path, &error)) {
            driverLog(kParseControl, QStringLiteral("\"ORVIX_COMMAND_RECORD_START refused: %1\"").arg(error));
            break;
        }
        kelvra::wbapi::PortOptions options;
        options.set_packet_output_type(kelvra::wbapi::PortOptions::RAW);
        options.set_output_path(QFile::encodeName(path).toStdString());
        if (m_connection)
            m_connection->setPortOptions(options);
        break;
    }
    case ORVIX_COMMAND_RECORD_STOP: {
        kelvra::wbapi::PortOptions options;
        options.set_packet_output_type(kelvra::wbapi::PortOptions::NONE);
        if (m_connection)
            m_connection->setPortOptions(options);
        break;
    }
    case ORVIX_COMMAND_SHOW_PALETTE:
        driverLog(kParseControl, "\"ORVIX_COMMAND_SHOW_PALETTE\"");
        sendPaletteVisible(1);
        break;
    case ORVIX_COMMAND_HIDE_PALETTE:
        driverLog(kParseControl, "\"ORVIX_COMMAND_HIDE_PALETTE\"");
        sendPaletteVisible(0);
        break;
    case ORVIX_COMMAND_PREFERENCES_START:
        m_preferencesRunning = 1;
        sendOrvixPreferencesStatus();
        driverLog(kParseControl, "\"ORVIX_COMMAND_PREFERENCES_START\"");
        break;
    case ORVIX_COMMAND_PREFERENCES_QUIT:
        m_preferencesRunning = 0;
        sendOrvixPreferencesStatus();
        driverLog(kParseControl, "\"ORVIX_COMMAND_PREFERENCES_QUIT\"");
        break;
    case ORVIX_COMMAND_UPDATE_SETTING: {
        cmdSetting setting;
        // These indexes count from the record's start, so code and length take words 0 and 1, and
        // key and value follow in 2 and 3. They are read with networkWord, unlike the hostWord
        // fields of the commands above.
        setting.code = record.networkWord(0);
        setting.length = record.networkWord(1);
        setting.key = record.networkWord(2);
        setting.value = record.networkWord(3);
        readUpdatedSetting(setting);
        break;
    }
    case ORVIX_COMMAND_TOGGLE_TOOL_PALETTE:
        driverLog(kParseControl, "\"ORVIX_COMMAND_TOGGLE_TOOL_PALETTE\"");
        broadcastObject(OrvixCommand(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE));
        break;
    case ORVIX_COMMAND_APP_QUIT:
        broadcastObject(OrvixCommand(ORVIX_COMMAND_APP_QUIT));
        break;
    case ORVIX_COMMAND_RECONNECT:
        if (m_connection)
            m_connection->disconnectAndReconnect();
        break;
    case ORVIX_COMMAND_DISCONNECT:
        if (m_connection)
            m_connection->disconnect();
        break;
    case ORVIX_COMMAND_DIAGNOSTICS:
        // Answers the asking socket alone. Without a connection object it reports 6, the value
        // connectionStatus() gives for a board that is not connected.
        m_server->sendTo(socket,
                         OrvixDiagnostics(m_connection ? m_connection->connectionStatus() : 6, 0, 0, 0));
        break;
    default:
        break;
    }
}

// Key 1 is only stored. Keys 2 and 3 are stored first and the pen path, which shares this settings
// object, is then initialised again. Another key is logged and dropped; the result is 1 in each
// case.
int CaliRavoInterface::readUpdatedSetting(const cmdSetting &setting)
{
    const int key = setting.key;
    const int value = setting.value;
    driverLog("int CaliRavoInterface::readUpdatedSetting(cmdSetting*)",
              QStringLiteral(" key %1 : value %2").arg(key).arg(value));
    if (key == 1) {
        m_settings->setValue(1, value);
    } else if (key == 2 || key == 3) {
        m_settings->setValue(key, value);
        m_pen->initVirozeSettings();
    }
    return 1;
}

// A single disconnection can arrive here twice: directly from BoardConnection::disconnect(),
// perhaps on the reader thread, and through driverDisconnected. The repeat writes the same values.
void CaliRavoInterface::setConnectionState(int state, const void *)
{
    m_server->updateStatus([this, state](std::array<qint32, 24> &s) {
        m_connected = state;
        s[1] = state;
        s[15] = 1;
        for (int i = 16; i < 24; ++i)
            s[size_t(i)] = 0;
    });
}

void CaliRavoInterface::driverConnected()
{
    // While calibrated is false, the first connection starts penaligner and keeps its id. A
    // reconnection during that process's life starts nothing; one after it has ended starts it
    // again.
    setConnectionState(1);
    // A replayed file reconnects again and again: one penaligner at a time.
    if (!calibrated && !(processRunningCheck && processRunningCheck(m_penalignerPid)))
        m_penalignerPid = startProgramInSessions(siblingProgram(QStringLiteral("penaligner")));
}

void CaliRavoInterface::driverDisconnected()
{
    setConnectionState(0);
}

void CaliRavoInterface::sendBatteryMsg(int isLow)
{
    // This update carries the report in slot 3 and the second one clears it; otherwise a later
    // palette change would report a low battery again.
    m_server->updateStatus([isLow](std::array<qint32, 24> &s) {
        s[3] = isLow;
        driverLog("void CaliRavoInterface::sendBatteryMsg(int)", "sendBatteryMsg SENT");
    });
    // Only the one record carries the report.
    m_server->updateStatus([](std::array<qint32, 24> &s) { s[3] = 0; }, false);
}

void CaliRavoInterface::sendPaletteVisible(int isVisible)
{
    m_paletteVisible = isVisible;
    m_server->updateStatus([isVisible](std::array<qint32, 24> &s) {
        s[4] = isVisible;
        driverLog("void CaliRavoInterface::sendPaletteVisible(int)",
                  QStringLiteral("sendPaletteVisible SENT: %1").arg(isVisible));
    });
}

void CaliRavoInterface::sendOrvixPreferencesStatus()
{
    // Callers set m_preferencesRunning before calling; the value is copied here so that the
    // callback works on a fixed number.
    const int running = m_preferencesRunning;
    m_server->updateStatus([running](std::array<qint32, 24> &s) {
        s[6] = running;
        driverLog("void CaliRavoInterface::sendOrvixPreferencesStatus()",
                  QStringLiteral("sendOrvixPreferencesStatus SENT: %1").arg(running));
    });
}
