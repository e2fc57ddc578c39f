#pragma once
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One running instance per user and application id. The first process that
// takes the lock file becomes the running instance and listens on a per-user
// local socket; later processes find the lock taken and can send it messages.
// A lock left behind by a crashed process is stale (its owner is gone) and is
// taken over.
class LocalPeer : public QObject
{
    Q_OBJECT
public:
    explicit LocalPeer(const QString &appId, QObject *parent = nullptr);
    ~LocalPeer() override;

    // True when another process is the running instance. The first call
    // decides; a process that is not a client starts listening then.
    bool isClient();

    // Sends text to the running instance. Returns true when it acknowledged
    // the message within timeoutMs.
    bool sendMessage(const QString &message, int timeoutMs);

    QString applicationId() const { return m_appId; }
    QString socketPath() const { return m_socketPath; }

    // Folder that holds sockets and lock files: XDG_RUNTIME_DIR, or a private
    // per-user folder in the temporary folder when that is not set.
    static QString runtimeFolder();

signals:
    void messageReceived(const QString &message);

private:
    void receiveConnection();

    QString m_appId;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_decided = false;
    bool m_isClient = false;
};
