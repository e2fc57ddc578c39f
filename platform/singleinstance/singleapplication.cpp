/*
 * A QApplication that leaves the single-instance work to a LocalPeer and can bring a chosen window
 * forward when another process sends a message.
 */
#include "singleapplication.h"
#include "localpeer.h"

#include <QWidget>

SingleApplication::SingleApplication(int &argc, char **argv, const QString &appId)
    : QApplication(argc, argv), m_peer(new LocalPeer(appId, this))
{
    connect(m_peer, &LocalPeer::messageReceived, this, &SingleApplication::deliver);
}

// The first call also claims the role: without another instance, this process starts listening
// then, and no message can arrive earlier.
bool SingleApplication::isRunning()
{
    return m_peer->isClient();
}

bool SingleApplication::sendMessage(const QString &message, int timeoutMs)
{
    return m_peer->sendMessage(message, timeoutMs);
}

QString SingleApplication::id() const
{
    return m_peer->applicationId();
}

void SingleApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    m_activationWindow = window;
    m_activateOnMessage = activateOnMessage;
}

void SingleApplication::activateWindow()
{
    if (!m_activationWindow)
        return;
    // Clears only the minimized flag, so a maximized window comes back maximized.
    m_activationWindow->setWindowState(m_activationWindow->windowState() & ~Qt::WindowMinimized);
    m_activationWindow->show();
    m_activationWindow->raise();
    m_activationWindow->activateWindow();
}

// The window is brought up first, so receivers of the signal can open dialogs over it.
void SingleApplication::deliver(const QString &message)
{
    if (m_activateOnMessage)
        activateWindow();
    emit messageReceived(message);
}
