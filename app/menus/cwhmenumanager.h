#pragma once
// vellumo's client of the wheel's control socket: writes the wheel commands
// the wheel link asks for, reads the wheel's notices, keeps the wheel's
// "active" state and hands every other notice to its callback.
#include "shared/wheelnames.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class IWhMenuCallbackInterface;
class QLocalSocket;

class CWhMenuManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kConnectTries = 60;
    static constexpr int kTryPauseMs = 50;
    static constexpr int kConnectWaitMs = 5000;
    static constexpr int kActivePauseMs = 100;

    // Connects at once (connectToServer with the given number of tries).
    explicit CWhMenuManager(int tries = kConnectTries);
    ~CWhMenuManager() override;

    // Hands one notice to the callback's OnWhMenuMsg.
    virtual void forwardMessage(const QString &message, unsigned long number, const QString &argument);

    // Replaces the socket and connects to the wheel, trying up to `tries`
    // times, each after a short pause so that a wheel just started has time
    // to listen; a single try does not pause. Returns whether it connected.
    bool connectToServer(int tries = kConnectTries);
    bool isConnected() const { return m_connected; }
    QString serverName() const { return m_serverName; }
    QLocalSocket *socket() const { return m_socket.get(); }

    // A null callback leaves the stored one in place.
    void setCallback(IWhMenuCallbackInterface *callback);
    IWhMenuCallbackInterface *callback() const { return m_callback; }

    // Commands; on a socket that is not connected they are dropped.
    void sendCommand(const QString &command);
    void sendCommandList(const QString &command, const QStringList &strings);
    void sendCommandValue(const QString &command, int value);
    void hideWheel() { sendCommand(QLatin1String(wheelprotocol::cmd::kHide)); }
    void showWheel() { sendCommand(QLatin1String(wheelprotocol::cmd::kShow)); }
    void exitAnnotation();
    void activateItem(const wchar_t *itemId);
    void showMenu(const wchar_t *menuId);
    // The main menu this client last put on the wheel: by "menu ", or
    // "MenuMain" after "exitann", which returns the wheel there. Empty
    // before the first.
    QString shownMenu() const { return m_shownMenu; }

    // Whether one of the wheel's windows is the active window: the wheel's
    // shared flag when it can be read (after a short pause that lets the
    // wheel publish a change of activation), else the last known state.
    bool isWheelActive();
    bool lastKnownActive() const { return m_active; }

public slots:
    void parseControl();
    void setDisconnected();

private:
    void write(const QByteArray &bytes);

    bool m_connected = false;
    IWhMenuCallbackInterface *m_callback = nullptr;
    bool m_active = false;
    std::unique_ptr<QLocalSocket> m_socket;
    QString m_serverName;
    QString m_shownMenu;
    bool m_parsing = false;
};
