#include "cwhmenumanager.h"

#include "iwhmenucallbackinterface.h"

#include "shared/userblock.h"
#include "shared/wheelprotocol.h"

#include <clock.h>

#include <QDataStream>
#include <QDebug>
#include <QLocalSocket>
#include <QPointer>

#include <cstring>

CWhMenuManager::CWhMenuManager(int tries)
{
    connectToServer(tries);
}

CWhMenuManager::~CWhMenuManager()
{
    if (m_socket)
        m_socket->disconnect(this);
}

void CWhMenuManager::forwardMessage(const QString &message, unsigned long number, const QString &argument)
{
    if (m_callback)
        m_callback->OnWhMenuMsg(message, number, argument);
}

bool CWhMenuManager::connectToServer(int tries)
{
    if (m_socket) {
        m_socket->disconnect(this);
        // A socket whose notices are being read goes once that reading is done.
        if (m_parsing)
            m_socket.release()->deleteLater();
        else
            m_socket.reset();
    }
    m_socket = std::make_unique<QLocalSocket>();
    m_serverName = wheelprotocol::socketName();
    m_connected = false;
    for (int i = 0; i < tries; ++i) {
        if (tries > 1)
            Sleeper::instance().sleepMs(kTryPauseMs);
        m_socket->connectToServer(m_serverName, QIODevice::ReadWrite);
        m_connected = m_socket->waitForConnected(kConnectWaitMs);
        if (m_connected) {
            qDebug("Connected!");
            break;
        }
        qDebug() << "Not Connected" << int(m_socket->error());
    }
    connect(m_socket.get(), &QLocalSocket::readyRead, this, &CWhMenuManager::parseControl);
    connect(m_socket.get(), &QLocalSocket::disconnected, this, &CWhMenuManager::setDisconnected);
    return m_connected;
}

void CWhMenuManager::setCallback(IWhMenuCallbackInterface *callback)
{
    if (callback)
        m_callback = callback;
}

void CWhMenuManager::write(const QByteArray &bytes)
{
    // Commands written while the wheel is away are lost, as the wheel
    // could not act on them later anyway.
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return;
    m_socket->write(bytes);
    m_socket->flush();
}

void CWhMenuManager::sendCommand(const QString &command)
{
    write(wheelprotocol::encodeCommand(command));
}

void CWhMenuManager::sendCommandList(const QString &command, const QStringList &strings)
{
    write(wheelprotocol::encodeCommand(command, strings));
}

void CWhMenuManager::sendCommandValue(const QString &command, int value)
{
    write(wheelprotocol::encodeCommand(command, qint32(value)));
}

void CWhMenuManager::activateItem(const wchar_t *itemId)
{
    sendCommand(QLatin1String(wheelprotocol::cmd::kActivate) + QString::fromWCharArray(itemId));
}

void CWhMenuManager::showMenu(const wchar_t *menuId)
{
    m_shownMenu = QString::fromWCharArray(menuId);
    sendCommand(QLatin1String(wheelprotocol::cmd::kMenu) + m_shownMenu);
}

void CWhMenuManager::exitAnnotation()
{
    m_shownMenu = QStringLiteral("MenuMain");
    sendCommand(QLatin1String(wheelprotocol::cmd::kExitAnnotation));
}

bool CWhMenuManager::isWheelActive()
{
    Sleeper::instance().sleepMs(kActivePauseMs);
    // The wheel's block in the user's private runtime folder: nothing of
    // another user's can stand in for it or hold it locked.
    UserBlock memory(wheelprotocol::activeWheelKey());
    if (memory.attach(UserBlock::ReadOnly)) {
        if (memory.size() >= int(sizeof(qint32))) {
            qint32 value = 0;
            std::memcpy(&value, memory.constData(), sizeof value);
            m_active = value != 0;
        }
        memory.detach();
    }
    return m_active;
}

void CWhMenuManager::parseControl()
{
    // A notice that runs a nested event loop (a question to the user) must
    // not have the notices behind it read underneath it: the outer reading
    // goes on once it returns.
    if (m_parsing || !m_socket)
        return;
    QPointer<CWhMenuManager> self(this);
    QPointer<QLocalSocket> socket(m_socket.get());
    m_parsing = true;
    QDataStream in(socket.data());
    in.setVersion(QDataStream::Qt_4_0);
    while (socket && socket->bytesAvailable() > 0) {
        wheelprotocol::WheelNotice notice;
        const wheelprotocol::ReadStatus status = wheelprotocol::readNotice(in, notice);
        if (status == wheelprotocol::ReadStatus::NeedMore)
            break; // the rest of the notice is still on its way
        if (status == wheelprotocol::ReadStatus::Invalid) {
            qDebug("CWhMenuManager: the wheel sent a notice no message can be; closing the connection");
            socket->abort();
            break;
        }
        qDebug() << "parseControl msgStr: " << notice.message;
        if (notice.message == QLatin1String(wheelprotocol::msg::kActive)) {
            m_active = true;
        } else if (notice.message == QLatin1String(wheelprotocol::msg::kInactive)) {
            m_active = false;
        } else {
            forwardMessage(notice.message, notice.number, notice.argument);
            if (!self)
                return;
            if (m_socket.get() != socket)
                break; // connected anew while the notice ran
        }
    }
    m_parsing = false;
}

void CWhMenuManager::setDisconnected()
{
    m_connected = false;
}
