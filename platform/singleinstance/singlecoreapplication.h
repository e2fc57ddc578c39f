#pragma once
#include <QCoreApplication>

class LocalPeer;

// A console application that knows whether another instance of itself runs
// for this user and can send that instance a text message.
class SingleCoreApplication : public QCoreApplication
{
    Q_OBJECT
public:
    SingleCoreApplication(int &argc, char **argv, const QString &appId);

    bool isRunning();
    bool sendMessage(const QString &message, int timeoutMs = 5000);
    QString id() const;

signals:
    void messageReceived(const QString &message);

private:
    LocalPeer *m_peer;
};
