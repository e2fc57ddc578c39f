/*
 * Decides through a lock file which process is the running instance for an application id, and
 * carries text from the other processes to it over a local socket. Both sides derive the same
 * socket path from the id, and the lock is that path plus ".lock". isClient() settles the role
 * once, and sendMessage() calls it first. In the running instance the event loop drives
 * receiveConnection(), which reads a length-prefixed message, answers with one byte and emits
 * messageReceived.
 */
#include "localpeer.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest message accepted from a peer.
constexpr quint32 kMaxMessageBytes = 1024 * 1024;
const char kAck = 'A';

// Keeps at most 24 ASCII letters and digits for people to read, so the socket path stays short.
// The digest of the exact id tells apart ids that look alike: "My App" and "my-app" both shorten
// to "myapp".
QString socketBaseName(const QString &appId)
{
    QString readable;
    for (QChar c : appId.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            readable += c;
        if (readable.size() >= 24)
            break;
    }
    const QByteArray digest =
        QCryptographicHash::hash(appId.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("%1-%2-%3").arg(readable, QString::fromLatin1(digest)).arg(::getuid());
}

} // namespace

QString LocalPeer::runtimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(QString::fromLocal8Bit(xdg)).isDir())
        return QString::fromLocal8Bit(xdg);

    // A private folder of our own; never the shared temporary folder itself.
    const QString path = QDir::tempPath() + QStringLiteral("/orvix-%1").arg(::getuid());
    QDir().mkpath(path);
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow links, so a symbolic link under this name fails the folder test, and
    // the mode is changed only on a folder this user owns.
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
        ::chmod(native.constData(), 0700);
        return path;
    }
    // Someone else owns that name: fall back to the home folder.
    const QString home = QDir::homePath() + QStringLiteral("/.orvix-runtime");
    QDir().mkpath(home);
    ::chmod(QFile::encodeName(home).constData(), 0700);
    return home;
}

LocalPeer::LocalPeer(const QString &appId, QObject *parent) : QObject(parent), m_appId(appId)
{
    m_socketPath = runtimeFolder() + QLatin1Char('/') + socketBaseName(appId);
}

LocalPeer::~LocalPeer() = default;

// The answer stays fixed for the object's life: a client remains one even after the running
// instance ends.
bool LocalPeer::isClient()
{
    if (m_decided)
        return m_isClient;

    m_lock = std::make_unique<QLockFile>(m_socketPath + QStringLiteral(".lock"));
    // Only a dead owner makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_decided = true;
        m_isClient = true;
        return true;
    }

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Safe to remove only because the lock is already held; before that it could be the socket of
    // a live instance.
    QLocalServer::removeServer(m_socketPath); // a socket file left by a crash
    if (!m_server->listen(m_socketPath))
        qWarning("LocalPeer: cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &LocalPeer::receiveConnection);
    m_decided = true;
    m_isClient = false;
    return false;
}

bool LocalPeer::sendMessage(const QString &message, int timeoutMs)
{
    if (!isClient())
        return false;

    // Negative timeouts become 0, since Qt takes -1 as waiting forever.
    QDeadlineTimer deadline(qMax(0, timeoutMs));
    QLocalSocket socket;
    // The running instance may still be starting: retry until the deadline.
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(qMin<qint64>(deadline.remainingTime(), 1000))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(25);
    }

    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out << message.toUtf8();
    }
    socket.write(payload);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    // The answer is sent before the message is handled, so true means it arrived, not that it was
    // acted on.
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char ack = 0;
    return socket.getChar(&ack) && ack == kAck;
}

void LocalPeer::receiveConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A QByteArray in a QDataStream: a 32-bit length, then the bytes.
            if (socket->bytesAvailable() < 4)
                return;
            // peek leaves the length in the buffer, so an incomplete message is examined afresh on
            // the next readyRead. "Hi" needs 4 + 2 = 6 bytes before anything is consumed.
            QByteArray head = socket->peek(4);
            QDataStream lenStream(head);
            quint32 length = 0;
            lenStream >> length;
            // QDataStream writes this length for a null byte array; it is handled as an empty
            // message.
            if (length == 0xFFFFFFFFu)
                length = 0;
            if (length > kMaxMessageBytes) {
                qWarning("LocalPeer: refused a message of %u bytes", length);
                socket->abort();
                return;
            }
            // The limit checked above also keeps 4 + length from overflowing 32 bits.
            if (socket->bytesAvailable() < qint64(4 + length))
                return;
            socket->read(4);
            const QString message = QString::fromUtf8(socket->read(length));
            socket->write(&kAck, 1);
            socket->flush();
            // A receiver may run an event loop in which the sender disconnects and the socket is
            // deleted, so it is checked before further use.
            QPointer<QLocalSocket> guard(socket);
            emit messageReceived(message);
            if (guard)
                guard->disconnectFromServer();
        });
    }
}
