#include "caliravointerface.h"

#include "driverlog.h"
#include "dumpfolder.h"
#include "programstarts.h"

#include "shared/calibrationlayouts.h"

#include <mouseinjector.h>
#include <usersessions.h>

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::atomic<bool> calibrated{false};

namespace {

const char kParseControl[] = "void CaliRavoInterface::parseControl()";
// How long a send may wait for a slow client before the client is given up.
const int kSendWaitMs = 200;

// Cuts a position toward zero to a whole number, held to the range of a
// record word (a damaged time pair can decode far beyond it); no position
// (NaN) gives 0.
qint32 cutToWord(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(std::trunc(value));
}

void printLine(const char *format, double x, double y, int code)
{
    std::printf(format, x, y, code);
    std::fflush(stdout);
}

} // namespace

int sendRecord(int fd, const char *data, int size)
{
    int sent = 0;
    int waitedMs = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size_t(size - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitedMs < kSendWaitMs) {
            struct pollfd p = {fd, POLLOUT, 0};
            const int step = 20;
            ::poll(&p, 1, step);
            waitedMs += step;
            continue;
        }
        break;
    }
    return sent;
}

int OrvixCommand::write(int fd)
{
    const QByteArray bytes = orvixCommandRecord(m_code);
    // One send for the whole record, so that a second thread's record never
    // lands between its parts.
    const int total = sendRecord(fd, bytes.constData(), bytes.size());
    driverLog("virtual int OrvixCommand::write(int)",
              QStringLiteral(" written: %1").arg(qMin(total, 8)));
    return total;
}

int OrvixDiagnostics::write(int fd)
{
    OrvixDiagnosticsRecord record;
    for (int i = 0; i < 4; ++i)
        record.values[i] = m_values[i];
    const QByteArray bytes = record.toBytes();
    const int total = sendRecord(fd, bytes.constData(), bytes.size());
    driverLog("virtual int OrvixDiagnostics::write(int)",
              QStringLiteral(" written: %1 len: %2").arg(total).arg(length()));
    return total;
}

CaliRavoInterface::CaliRavoInterface(BoardConnection *connection, QObject *parent)
    : IRavoInterface(parent), m_connection(connection)
{
    calibrated = false;
    processRunningCheck = &processRunning;
    m_peerRule = &defaultPeerAllowed;
    m_settings = std::make_unique<DriverSettings>();
    initVirozeSettings();
    if (m_connection) {
        connect(m_connection, &BoardConnection::orvixConnected, this,
                &CaliRavoInterface::driverConnected);
        connect(m_connection, &BoardConnection::orvixDisconnected, this,
                &CaliRavoInterface::driverDisconnected);
        connect(m_connection, &BoardConnection::orvixBatteryLow, this,
                &CaliRavoInterface::sendBatteryMsg);
    }
    m_map = std::make_unique<CalibrationMap<double>>(m_settings->settings());
    m_map->clear();
    startServer();
    if (loadCalibration())
        calibrated = true;
    QMutexLocker lock(&m_lock);
    m_status = {1, m_connected, 0, 0, m_paletteVisible, 0, m_preferencesRunning, 1, 0, -1, 3, 1,
                -1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
}

CaliRavoInterface::~CaliRavoInterface()
{
    QMutexLocker lock(&m_lock);
    for (ClientRecord &c : m_clients) {
        if (c.fd >= 0)
            ::close(c.fd);
        c.fd = -1;
    }
}

quint16 CaliRavoInterface::configuredPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("ORVIX_DRIVER_PORT", &ok);
    // 0 picks a free port (tests).
    return ok && port >= 0 && port < 65536 ? quint16(port) : quint16(7802);
}

quint16 CaliRavoInterface::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

bool CaliRavoInterface::startServer()
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &CaliRavoInterface::getSock);
    const quint16 port = configuredPort();
    const bool ok = m_server->listen(QHostAddress(QHostAddress::LocalHost), port);
    driverLog("bool CaliRavoInterface::startServer()",
              (ok ? QStringLiteral("listening on 127.0.0.1:") : QStringLiteral("FAILED listening on 127.0.0.1:"))
                  + QString::number(ok ? m_server->serverPort() : port));
    return ok;
}

void CaliRavoInterface::getSock()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        uid_t uid = 0;
        const bool known = loopbackPeerUid(socket->peerPort(), m_server->serverPort(), &uid);
        if (!known || !m_peerRule || !m_peerRule(uid)) {
            driverLog("void CaliRavoInterface::getSock()",
                      known ? QStringLiteral(" refused a client of user %1").arg(uid)
                            : QStringLiteral(" refused a client whose owner is unknown"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const int fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            // Without its own descriptor the client could never be sent a record.
            driverLog("void CaliRavoInterface::getSock()",
                      QStringLiteral(" refused a client: no descriptor for it"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        {
            QMutexLocker lock(&m_lock);
            ClientRecord record;
            record.socket = socket;
            record.fd = fd;
            record.index = m_clients.size();
            m_clients.append(record);
        }
        connect(socket, &QTcpSocket::readyRead, this, &CaliRavoInterface::parseControl);
        connect(socket, &QTcpSocket::disconnected, this, &CaliRavoInterface::clientGone);
    }
}

ClientRecord *CaliRavoInterface::findClientLocked(QTcpSocket *socket)
{
    for (ClientRecord &c : m_clients) {
        if (c.socket == socket)
            return &c;
    }
    return nullptr;
}

void CaliRavoInterface::clientGone()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    {
        QMutexLocker lock(&m_lock);
        for (int i = 0; i < m_clients.size(); ++i) {
            if (m_clients[i].socket == socket) {
                if (m_clients[i].fd >= 0)
                    ::close(m_clients[i].fd);
                m_clients.removeAt(i);
                break;
            }
        }
    }
    socket->deleteLater();
}

int CaliRavoInterface::clientCount() const
{
    QMutexLocker lock(&m_lock);
    return m_clients.size();
}

void CaliRavoInterface::dropClientLocked(ClientRecord &client)
{
    if (client.fd < 0)
        return;
    // Both directions end, so the event loop sees the close and removes the
    // record; no later record goes out behind a broken one.
    ::shutdown(client.fd, SHUT_RDWR);
    ::close(client.fd);
    client.fd = -1;
}

void CaliRavoInterface::sendEventLocked(ClientRecord &client, const char *bytes)
{
    if (sendRecord(client.fd, bytes, orvixrecord::kEventSize) != orvixrecord::kEventSize) {
        driverErrorLine(QStringLiteral("*** SOCKET DISCONNECTED DURING SUBSCRIBE! ***"));
        dropClientLocked(client);
    }
}

void CaliRavoInterface::parseControl()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    while (socket->bytesAvailable() > 0) {
        char buffer[orvixrecord::kControlSize] = {};
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        executeRecord(socket, OrvixControlRecord::fromBytes(buffer, int(n)));
    }
}

void CaliRavoInterface::executeRecord(QTcpSocket *socket, const OrvixControlRecord &record)
{
    switch (record.code()) {
    case ORVIX_COMMAND_SUBSCRIBE: {
        const QByteArray name = record.stringAt(8);
        const int format = record.hostWord(1);
        qDebug().noquote() << "client" << ('"' + QString::fromLocal8Bit(name) + '"')
                           << "with subscription format =" << format;
        QMutexLocker lock(&m_lock);
        if (ClientRecord *c = findClientLocked(socket)) {
            c->format = format;
            c->name = name;
        }
        broadcastStatusLocked();
        break;
    }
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
            if (!findReplayFile(m_settings->dumpFolder(), record.stringAt(8), &path, &error)) {
                driverLog(kParseControl, QStringLiteral("\"ORVIX_COMMAND_SET_CONNECTION_TYPE refused: %1\"")
                                             .arg(error));
                break;
            }
            port.set_type(kelvra::wbapi::Port::FILE);
            port.set_name(QFile::encodeName(path).toStdString());
        } else {
            port.set_type(kelvra::wbapi::Port::USB);
        }
        if (m_connection) {
            m_connection->setPort(port);
            m_connection->disconnectAndReconnect();
        }
        break;
    }
    case ORVIX_COMMAND_RECORD_START: {
        QString path, error;
        if (!createDumpFile(m_settings->dumpFolder(), record.stringAt(4), &path, &error)) {
            driverLog(kParseControl,
                      QStringLiteral("\"ORVIX_COMMAND_RECORD_START refused: %1\"").arg(error));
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
        setting.code = record.networkWord(0);
        setting.length = record.networkWord(1);
        setting.key = record.networkWord(2);
        setting.value = record.networkWord(3);
        readUpdatedSetting(setting);
        break;
    }
    case ORVIX_COMMAND_TOGGLE_TOOL_PALETTE: {
        driverLog(kParseControl, "\"ORVIX_COMMAND_TOGGLE_TOOL_PALETTE\"");
        OrvixCommand command(ORVIX_COMMAND_TOGGLE_TOOL_PALETTE);
        broadcastObject(command);
        break;
    }
    case ORVIX_COMMAND_APP_QUIT: {
        OrvixCommand command(ORVIX_COMMAND_APP_QUIT);
        broadcastObject(command);
        break;
    }
    case ORVIX_COMMAND_RECONNECT:
        if (m_connection)
            m_connection->disconnectAndReconnect();
        break;
    case ORVIX_COMMAND_DISCONNECT:
        if (m_connection)
            m_connection->disconnect();
        break;
    case ORVIX_COMMAND_DIAGNOSTICS: {
        OrvixDiagnostics diagnostics(m_connection ? m_connection->connectionStatus() : 6, 0, 0, 0);
        QMutexLocker lock(&m_lock);
        ClientRecord *c = findClientLocked(socket);
        if (c && c->fd >= 0 && diagnostics.write(c->fd) != orvixrecord::kDiagnosticsSize)
            dropClientLocked(*c);
        break;
    }
    default:
        break;
    }
}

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
        initVirozeSettings();
    }
    return 1;
}

void CaliRavoInterface::broadcastEvent(const OrvixEventRecord &record)
{
    const bool isPosition = record.words[0] == ORVIX_EVENT_POSITION;
    char plain[orvixrecord::kEventSize];
    record.writeTo(plain);
    QMutexLocker lock(&m_lock);
    for (ClientRecord &c : m_clients) {
        if (c.fd < 0)
            continue;
        if (isPosition && c.format == ORVIX_FORMAT_NO_POSITION)
            continue;
        const char *bytes = plain;
        char converted[orvixrecord::kEventSize];
        if (isPosition && c.format == ORVIX_FORMAT_SCREEN && calibrated) {
            double sx = 0, sy = 0;
            // Without a usable map the client gets device units rather than
            // an undefined position.
            if (m_map->evaluate(record.words[3], record.words[4], sx, sy)) {
                OrvixEventRecord copy = record;
                copy.words[3] = cutToWord(sx);
                copy.words[4] = cutToWord(sy);
                copy.writeTo(converted);
                bytes = converted;
            }
        }
        sendEventLocked(c, bytes);
    }
}

void CaliRavoInterface::sendPenEvent(int x, int y, int code)
{
    broadcastEvent(OrvixEventRecord::position(x, y, code));
}

void CaliRavoInterface::broadcastObject(OrvixNetObject &object)
{
    QMutexLocker lock(&m_lock);
    for (ClientRecord &c : m_clients) {
        if (c.fd < 0)
            continue;
        const int expected = dynamic_cast<OrvixCommand *>(&object) ? orvixrecord::kCommandSize
                                                                   : orvixrecord::kDiagnosticsSize;
        if (object.write(c.fd) != expected)
            dropClientLocked(c);
    }
}

void CaliRavoInterface::broadcastBytes(const QByteArray &bytes)
{
    QMutexLocker lock(&m_lock);
    for (ClientRecord &c : m_clients) {
        if (c.fd >= 0 && sendRecord(c.fd, bytes.constData(), bytes.size()) != bytes.size())
            dropClientLocked(c);
    }
}

void CaliRavoInterface::broadcastStatusLocked()
{
    OrvixEventRecord status;
    for (int i = 0; i < 24; ++i)
        status.words[size_t(i)] = m_status[size_t(i)];
    char bytes[orvixrecord::kEventSize];
    status.writeTo(bytes);
    for (ClientRecord &c : m_clients) {
        if (c.fd >= 0)
            sendEventLocked(c, bytes);
    }
}

std::array<qint32, 24> CaliRavoInterface::statusWords() const
{
    QMutexLocker lock(&m_lock);
    return m_status;
}

void CaliRavoInterface::setConnectionState(int state, const void *)
{
    QMutexLocker lock(&m_lock);
    m_connected = state;
    m_status[1] = state;
    m_status[15] = 1;
    for (int i = 16; i < 24; ++i)
        m_status[size_t(i)] = 0;
    broadcastStatusLocked();
}

void CaliRavoInterface::driverConnected()
{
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
    QMutexLocker lock(&m_lock);
    m_status[3] = isLow;
    driverLog("void CaliRavoInterface::sendBatteryMsg(int)", "sendBatteryMsg SENT");
    broadcastStatusLocked();
    m_status[3] = 0;
}

void CaliRavoInterface::sendPaletteVisible(int isVisible)
{
    QMutexLocker lock(&m_lock);
    m_paletteVisible = isVisible;
    m_status[4] = isVisible;
    driverLog("void CaliRavoInterface::sendPaletteVisible(int)",
              QStringLiteral("sendPaletteVisible SENT: %1").arg(isVisible));
    broadcastStatusLocked();
}

void CaliRavoInterface::sendOrvixPreferencesStatus()
{
    QMutexLocker lock(&m_lock);
    m_status[6] = m_preferencesRunning;
    driverLog("void CaliRavoInterface::sendOrvixPreferencesStatus()",
              QStringLiteral("sendOrvixPreferencesStatus SENT: %1").arg(m_preferencesRunning));
    broadcastStatusLocked();
}

// ---- calibration --------------------------------------------------------------

bool CaliRavoInterface::loadCalibration()
{
    QSettings *settings = m_settings->settings();
    const int count = calibrationLayoutCount(0);
    for (int i = 1; i <= count; ++i) {
        const QString text = settings->value(QStringLiteral("point%1").arg(i)).toString();
        if (text.isEmpty())
            return false;
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() < 4)
            return false;
        double v[4];
        QString line = QStringLiteral("Calibrate %1:").arg(i);
        for (int k = 0; k < 4; ++k) {
            v[k] = QLocale::c().toDouble(parts[k].trimmed());
            line += QString::number(v[k], 'g', 6) + QStringLiteral(", ");
        }
        driverLog("", line);
        m_map->addPoint(v[0], v[1], v[2], v[3]);
    }
    return true;
}

void CaliRavoInterface::replaceCalibration(const OrvixControlRecord &record)
{
    const int width = record.hostWord(19);
    const int height = record.hostWord(20);
    qDebug("width: %d height: %d", width, height);
    m_map->clear();
    const int count = calibrationLayoutCount(0);
    for (int i = 0; i < count; ++i) {
        int sx = 0, sy = 0;
        if (!calibrationTarget(0, i, width, height, sx, sy))
            continue;
        const int dx = record.hostWord(1 + 2 * i);
        const int dy = record.hostWord(2 + 2 * i);
        qDebug("DEVICE: x: %d y: %d", dx, dy);
        qDebug("SCREEN: x: %d y: %d", sx, sy);
        m_map->addPoint(dx, dy, sx, sy);
        calibrated = true;
    }
    // Keys above the pairs now held would come back at the next start as
    // part of this calibration: remove them.
    QSettings *settings = m_settings->settings();
    const int kept = m_map->pointCount();
    for (const QString &key : settings->childKeys()) {
        if (!key.startsWith(QLatin1String("point")))
            continue;
        bool ok = false;
        const int number = key.midRef(5).toInt(&ok);
        if (ok && number > kept)
            settings->remove(key);
    }
    settings->sync();
}

// ---- pen path -------------------------------------------------------------------

void CaliRavoInterface::initVirozeSettings()
{
    int b1 = m_settings->value(2);
    int b2 = m_settings->value(3);
    if (b1 < 0)
        b1 = 0;
    if (b2 < 0)
        b2 = 1;
    m_button1Setting = b1;
    m_button2Setting = b2;
    driverLog("void CaliRavoInterface::initVirozeSettings()",
              QStringLiteral(" button1Setting: %1 button2Setting: %2").arg(b1).arg(b2));
}

namespace {

// Adds the code bit of one pressed stylus button by its setting; answers
// whether the button counts as off. A setting outside 0 to 5 adds nothing.
// texts: the log line of each setting (none for the middle click).
bool mapOneButton(int setting, const char *const texts[6], int &code)
{
    static const char signature[] =
        "bool CaliRavoInterface::mapVirozeButton(const kelvra::wbapi::Event&, int&)";
    static const int bits[6] = {2, 1, 1, 4, 0, 8};
    if (setting < ORVIX_VIROZE_RIGHT_CLICK || setting > ORVIX_VIROZE_HOVER_OR_PALETTE)
        return false;
    if (texts[setting])
        driverLog(signature, texts[setting]);
    code |= bits[setting];
    return setting == ORVIX_VIROZE_OFF;
}

} // namespace

bool CaliRavoInterface::mapVirozeButton(const kelvra::wbapi::Event &event, int &code)
{
    static const char *const button1Texts[6] = {
        "mapVirozeButton button1Setting : ORVIX_VIROZE_RIGHT_CLICK",
        "mapVirozeButton button1Setting: ORVIX_VIROZE_MOVE_CURSOR",
        "mapVirozeButton button1Setting : ORVIX_VIROZE_LEFT_CLICK",
        nullptr,
        "mapVirozeButton button1Setting : ORVIX_VIROZE_OFF",
        "mapVirozeButton button1Setting: ORVIX_VIROZE_HOVER_OR_PALETTE",
    };
    static const char *const button2Texts[6] = {
        "mapVirozeButton: button2Setting ORVIX_VIROZE_RIGHT_CLICK",
        "mapVirozeButton: button2Setting ORVIX_VIROZE_MOVE_CURSOR",
        "mapVirozeButton: button2Setting ORVIX_VIROZE_LEFT_CLICK",
        nullptr,
        "mapVirozeButton: button2Setting ORVIX_VIROZE_OFF",
        "mapVirozeButton: button2Setting ORVIX_VIROZE_HOVER_OR_PALETTE",
    };
    const kelvra::wbapi::PenInfo &pen = event.point().pen_info();
    const bool button1 = event.has_point() && pen.button1();
    const bool button2 = event.has_point() && pen.button2();
    const bool tip = event.has_point() && pen.tip();

    code = 0;
    const bool button1Off = button1 && mapOneButton(m_button1Setting, button1Texts, code);
    const bool button2Off = button2 && mapOneButton(m_button2Setting, button2Texts, code);
    if (tip)
        code |= 1;
    const bool anyButton = button1 || button2;
    const bool allPressedOff = (!button1 || button1Off) && (!button2 || button2Off);
    if (!tip && anyButton && allPressedOff) {
        m_hovering = true;
        return true;
    }
    if (event.type() == kelvra::wbapi::Event::PEN_UP && m_hovering)
        return true;
    m_hovering = false;
    return false;
}

bool CaliRavoInterface::convertToScreen(PointDouble &point)
{
    double sx = 0, sy = 0;
    if (!m_map->evaluate(point.x, point.y, sx, sy))
        return false;
    point.x = sx;
    point.y = sy;
    return true;
}

void CaliRavoInterface::penDown(const PointDouble &point, const kelvra::wbapi::Event &event)
{
    if (event.type() == kelvra::wbapi::Event::SYSTEM_5_BUTTON_UP) {
        sendPenEvent(0, 0, 8);
        return;
    }
    int code = 0;
    if (mapVirozeButton(event, code))
        return;
    if (code == 0) {
        penDrag(point, event);
        return;
    }
    m_currentCode = code;
    if (code != 8 && calibrated) {
        PointDouble screen = point;
        // Without a usable map there is no screen position: no mouse input.
        if (convertToScreen(screen)) {
            mouseDown(screen.x, screen.y, code);
            m_lastScreenPoint = screen;
        }
    }
    sendPenEvent(cutToWord(point.x), cutToWord(point.y), code);
}

void CaliRavoInterface::penDrag(const PointDouble &point, const kelvra::wbapi::Event &event)
{
    int code = 0;
    if (mapVirozeButton(event, code))
        return;
    driverLog("virtual void CaliRavoInterface::penDrag(const PointDouble&, const kelvra::wbapi::Event&)",
              QStringLiteral("mapVirozeButton btns: %1 button2Setting: %2 button1Setting: %3")
                  .arg(code & 4)
                  .arg(int(m_button2Setting))
                  .arg(int(m_button1Setting)));
    if ((code & 4) && m_button1Setting == ORVIX_VIROZE_OFF)
        return;
    if ((code & 2) && m_button2Setting == ORVIX_VIROZE_OFF)
        return;
    if (code != 8 && calibrated) {
        PointDouble screen = point;
        if (convertToScreen(screen)) {
            if (code != m_currentCode) {
                for (int bit : {1, 2, 4}) {
                    if ((m_currentCode & bit) && !(code & bit))
                        mouseUp(screen.x, screen.y, bit);
                }
                m_currentCode = code;
            }
            mouseDrag(screen.x, screen.y, code);
            m_lastScreenPoint = screen;
        }
    }
    sendPenEvent(cutToWord(point.x), cutToWord(point.y), code);
}

void CaliRavoInterface::penUp(const PointDouble &point, const kelvra::wbapi::Event &event)
{
    static const char signature[] =
        "virtual void CaliRavoInterface::penUp(const PointDouble&, const kelvra::wbapi::Event&)";
    driverLog(signature, QStringLiteral(" point.x:point.y %1:%2").arg(point.x).arg(point.y));
    if (!calibrated) {
        m_lastScreenPoint = point;
        sendPenEvent(cutToWord(point.x), cutToWord(point.y), 0);
        m_currentCode = 0;
        return;
    }
    int code = 0;
    if (mapVirozeButton(event, code))
        return;
    PointDouble screen = point;
    const bool converted = convertToScreen(screen);
    driverLog(signature, QStringLiteral(" pt.x:pt.y %1:%2").arg(screen.x).arg(screen.y));
    if (code == 8) {
        if (converted)
            m_lastScreenPoint = screen;
    } else {
        // The buttons go up where the mouse last was.
        mouseUp(m_lastScreenPoint.x, m_lastScreenPoint.y, m_currentCode);
        if (converted)
            m_lastScreenPoint = screen;
    }
    sendPenEvent(cutToWord(point.x), cutToWord(point.y), 0);
    m_currentCode = 0;
}

void CaliRavoInterface::injectMouse(int x, int y, int code)
{
    MouseInjector &injector = MouseInjector::instance();
    const QSize size = injector.screenSize();
    const int ax = mulDiv(x, 65535, size.width());
    const int ay = mulDiv(y, 65535, size.height());
    int flags = MouseInjector::Absolute | MouseInjector::Move;
    if (code > 0) {
        if (code & 1)
            flags |= MouseInjector::LeftDown;
        if (code & 2)
            flags |= MouseInjector::RightDown;
        if (code & 4)
            flags |= MouseInjector::MiddleDown;
    } else if (code < 0) {
        const int released = -code;
        if (released & 1)
            flags |= MouseInjector::LeftUp;
        if (released & 2)
            flags |= MouseInjector::RightUp;
        if (released & 4)
            flags |= MouseInjector::MiddleUp;
    }
    injector.send(flags, ax, ay);
}

void CaliRavoInterface::mouseDown(double x, double y, int code)
{
    printLine("mouse down %f %f %d\n", x, y, code);
    injectMouse(cutToWord(x), cutToWord(y), code);
}

void CaliRavoInterface::mouseDrag(double x, double y, int code)
{
    printLine("mouse drag %f %f %d\n", x, y, code);
    injectMouse(cutToWord(x), cutToWord(y), 0);
}

void CaliRavoInterface::mouseUp(double x, double y, int code)
{
    printLine("mouse up %f %f %d\n", x, y, code);
    injectMouse(cutToWord(x), cutToWord(y), -code);
}
