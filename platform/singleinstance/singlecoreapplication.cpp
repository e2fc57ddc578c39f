/*
 * Console application whose instance check, message sending and id all come from one LocalPeer,
 * made in the constructor, whose received messages are passed on as the application's own signal.
 */
#include "singlecoreapplication.h"
#include "localpeer.h"

SingleCoreApplication::SingleCoreApplication(int &argc, char **argv, const QString &appId)
    : QCoreApplication(argc, argv), m_peer(new LocalPeer(appId, this))
{
    connect(m_peer, &LocalPeer::messageReceived, this, &SingleCoreApplication::messageReceived);
}

bool SingleCoreApplication::isRunning()
{
    return m_peer->isClient();
}

bool SingleCoreApplication::sendMessage(const QString &message, int timeoutMs)
{
    return m_peer->sendMessage(message, timeoutMs);
}

QString SingleCoreApplication::id() const
{
    return m_peer->applicationId();
}
