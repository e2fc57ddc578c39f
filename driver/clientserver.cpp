/*
 * Accepts local connections, checks the peer's user before Qt makes a socket of one, and carries
 * records both ways on two threads. The event loop takes clients in, reads their control records
 * and removes them on disconnect; the writer thread does the sending. A broadcast copies whole
 * records into the clients' pending queues under m_lock and then wakes the writer, which swaps
 * pending into sending and sends with the lock released. A client that fails or overfills its
 * queue is shut down and marked dead at once, but its list entry stays until the event loop sees
 * the disconnect.
 */
#include "clientserver.h"

#include "driverlog.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kDropSignature[] = "void ClientServer::queueLocked()";

// Decides on each connection as it is taken from the kernel's queue, before
// Qt makes a socket object of it: a refused one costs one kernel query and a
// close, so a flood of them drains fast and allowed clients behind it are
// reached soon.
class CheckingTcpServer : public QTcpServer
{
public:
    CheckingTcpServer(std::function<bool(int)> admit, QObject *parent)
        : QTcpServer(parent), m_admit(std::move(admit))
    {
    }

protected:
    // The descriptor belongs to this method until setSocketDescriptor succeeds, so both early
    // returns close it. After that the socket owns it, and a close here would pull it from under
    // Qt.
    void incomingConnection(qintptr descriptor) override
    {
        if (!m_admit(int(descriptor))) {
            ::close(int(descriptor));
            return;
        }
        auto socket = std::make_unique<QTcpSocket>();
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            return;
        }
        socket->setParent(this);
        addPendingConnection(socket.release());
    }

private:
    std::function<bool(int)> m_admit;
};

} // namespace

ClientChannel::~ClientChannel()
{
    if (fd >= 0)
        ::close(fd);
}

QByteArray OrvixCommand::toBytes() const
{
    return orvixCommandRecord(m_code);
}

void OrvixCommand::logWritten() const
{
    driverLog("virtual int OrvixCommand::write(int)", QStringLiteral(" written: %1").arg(length()));
}

void OrvixDiagnostics::logWritten() const
{
    driverLog("virtual int OrvixDiagnostics::write(int)",
              QStringLiteral(" written: %1 len: %2").arg(wireSize()).arg(length()));
}

QByteArray OrvixDiagnostics::toBytes() const
{
    OrvixDiagnosticsRecord record;
    for (int i = 0; i < 4; ++i)
        record.values[i] = m_values[i];
    return record.toBytes();
}

ClientServer::ClientServer(QObject *parent) : QObject(parent)
{
    m_peerRule = &defaultPeerAllowed;
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread starts last because writerLoop uses m_wakeFd and the lock from its first round.
    m_writer = std::thread(&ClientServer::writerLoop, this);
}

ClientServer::~ClientServer()
{
    // The flag is set before the wake-up, so a writer asleep in poll finds it set when it returns.
    // The join comes before the close because the loop still polls and reads m_wakeFd.
    m_stopWriter = true;
    wakeWriter();
    if (m_writer.joinable())
        m_writer.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

quint16 ClientServer::configuredPort()
{
    // An unset or non-numeric variable leaves ok false and gives 7802, as do values outside the
    // range: 65535 is taken, 65536 and -1 are not. 0 passes, and the kernel then picks the port.
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("ORVIX_DRIVER_PORT", &ok);
    return ok && port >= 0 && port < 65536 ? quint16(port) : quint16(7802);
}

quint16 ClientServer::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

bool ClientServer::startServer()
{
    m_server = new CheckingTcpServer([this](int fd) { return admit(fd); }, this);
    connect(m_server, &QTcpServer::newConnection, this, &ClientServer::getSock);
    const quint16 port = configuredPort();
    const bool ok = m_server->listen(QHostAddress(QHostAddress::LocalHost), port);
    // Qt listens with a queue of 50: a burst of connections from anyone
    // would make an allowed client's connection wait for a retry of its
    // handshake. The kernel takes a new length for a listening socket.
    if (ok)
        ::listen(int(m_server->socketDescriptor()), SOMAXCONN);
    driverLog(
        "bool CaliRavoInterface::startServer()",
        (ok ? QStringLiteral("listening on 127.0.0.1:") : QStringLiteral("FAILED listening on 127.0.0.1:"))
            + QString::number(ok ? m_server->serverPort() : port));
    return ok;
}

bool ClientServer::admit(int fd)
{
    // Checked before anything it sent is read: only a live connection of an
    // allowed user gets a client record.
    sockaddr_in peer = {};
    socklen_t length = sizeof peer;
    uid_t uid = 0;
    // The tests run in this order because the port is readable only once getpeername has filled in
    // an IPv4 address. uid means something only when known is true, so the rule below is not asked
    // otherwise.
    const bool known = ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0
        && peer.sin_family == AF_INET && loopbackPeerUid(ntohs(peer.sin_port), m_server->serverPort(), &uid);
    if (known && m_peerRule && m_peerRule(uid))
        return true;
    // A flood is said in one line a second, not one per connection.
    if (!m_refusalLog.isValid() || m_refusalLog.hasExpired(1000)) {
        // Five refusals within a second give one line and a count of 4; the next refusal after
        // that second reports "and 4 more" and restarts both the clock and the count.
        const QString more = m_refusedUnlogged > 0
            ? QStringLiteral(" (and %1 more since the last line)").arg(m_refusedUnlogged)
            : QString();
        driverLog("void CaliRavoInterface::getSock()",
                  (known ? QStringLiteral(" refused a client of user %1").arg(uid)
                         : QStringLiteral(" refused a client that is not a live local connection"))
                      + more);
        m_refusalLog.start();
        m_refusedUnlogged = 0;
    } else {
        ++m_refusedUnlogged;
    }
    return false;
}

void ClientServer::getSock()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied
    // here.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Turns off the kernel's gathering of small writes, which would delay pen records. It is
        // an option of the connection, so it also holds for sends through the duplicate below.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The writer sends through this duplicate and so never touches the QTcpSocket, which
        // belongs to the event loop's thread. Both descriptors name the same connection.
        const int fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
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
            record.channel = std::make_shared<ClientChannel>(fd);
            // The index is the client's place when it joined. It is not renumbered when others
            // leave and serves only the log line of a drop.
            record.index = m_clients.size();
            m_clients.append(record);
        }
        // Connected after the record is listed, so a subscription always finds its client.
        connect(socket, &QTcpSocket::readyRead, this, &ClientServer::parseControl);
        connect(socket, &QTcpSocket::disconnected, this, &ClientServer::clientGone);
        // Bytes that arrived before the connect above have already had their readyRead, so they
        // are read now rather than left until the client sends more.
        if (socket->bytesAvailable() > 0)
            parseFrom(socket);
    }
}

ClientRecord *ClientServer::findClientLocked(QTcpSocket *socket)
{
    for (ClientRecord &c : m_clients) {
        if (c.socket == socket)
            return &c;
    }
    return nullptr;
}

void ClientServer::clientGone()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    {
        QMutexLocker lock(&m_lock);
        for (int i = 0; i < m_clients.size(); ++i) {
            if (m_clients[i].socket == socket) {
                // The writer may still hold this channel from its current round. The mark keeps it
                // out of the next one, and the descriptor closes when the last shared_ptr goes.
                m_clients[i].channel->dead = true;
                m_clients.removeAt(i);
                break;
            }
        }
    }
    socket->deleteLater();
}

int ClientServer::clientCount() const
{
    QMutexLocker lock(&m_lock);
    return m_clients.size();
}

void ClientServer::parseControl()
{
    if (auto *socket = qobject_cast<QTcpSocket *>(sender()))
        parseFrom(socket);
}

// Reads at most one control record's size per turn, so several records that arrived together are
// run in order. The buffer is zeroed each turn, so a short read carries nothing over from the
// record before. m_lock is not held while the handler runs, which lets it call sendTo or
// updateStatus; the mutex is not recursive.
void ClientServer::parseFrom(QTcpSocket *socket)
{
    while (socket->bytesAvailable() > 0) {
        char buffer[orvixrecord::kControlSize] = {};
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        const OrvixControlRecord record = OrvixControlRecord::fromBytes(buffer, int(n));
        if (record.code() == ORVIX_COMMAND_SUBSCRIBE)
            subscribe(socket, record);
        else if (m_handler)
            m_handler(socket, record);
    }
}

void ClientServer::subscribe(QTcpSocket *socket, const OrvixControlRecord &record)
{
    const QByteArray name = record.stringAt(8);
    const int format = record.hostWord(1);
    qDebug("%s",
           qPrintable(QStringLiteral("client \"%1\" with subscription format = %2")
                          .arg(QString::fromLocal8Bit(name))
                          .arg(format)));
    // The new format and the status record go in under one lock, so no other broadcast falls
    // between them. The status goes to every listed client, not just the one subscribing.
    QMutexLocker lock(&m_lock);
    if (ClientRecord *c = findClientLocked(socket)) {
        c->format = format;
        c->name = name;
    }
    broadcastStatusLocked();
}

void ClientServer::dropLocked(ClientRecord &client)
{
    if (client.channel->dead)
        return;
    client.channel->dead = true;
    // Only pending is cleared: sending belongs to the writer, which may be in the middle of a send
    // from it.
    client.channel->pending.clear();
    // Both directions end, so the event loop sees the close and removes the
    // record; no later record goes out behind a lost one.
    ::shutdown(client.channel->fd, SHUT_RDWR);
}

bool ClientServer::queueLocked(ClientRecord &client, const char *bytes, int size, QList<QByteArray> *dropped)
{
    ClientChannel &channel = *client.channel;
    if (channel.dead) {
        // Said once: the record stays listed until the event loop sees the close.
        if (!channel.reported)
            driverErrorLine(QStringLiteral("*** SOCKET DISCONNECTED DURING SUBSCRIBE! ***"));
        channel.reported = true;
        return false;
    }
    // The limit covers both queued bytes and those the writer has taken but not sent. With 262144
    // as the limit and 262000 bytes waiting, a record of 144 bytes still fits and one of 145 drops
    // the client. A record is never cut to fit.
    if (channel.pending.size() + channel.unsent.load() + size > m_queueLimit) {
        dropped->append(QByteArray::number(client.index) + " \"" + client.name + '"');
        dropLocked(client);
        return false;
    }
    // Only the first record in an empty queue needs a wake-up. Later ones join a queue the writer
    // already has to visit, after the current wake-up or once its unfinished send completes.
    if (channel.pending.isEmpty())
        m_wakeNeeded = true;
    channel.pending.append(bytes, size);
    return true;
}

void ClientServer::logDropped(const QList<QByteArray> &dropped)
{
    // Called after each round of queueing: one wake-up for the whole round.
    if (m_wakeNeeded.exchange(false))
        wakeWriter();
    for (const QByteArray &who : dropped) {
        driverLog(kDropSignature,
                  QStringLiteral(" dropped client %1: it does not read its records")
                      .arg(QString::fromLocal8Bit(who)));
    }
}

void ClientServer::broadcastEvent(const OrvixEventRecord &record)
{
    // Only position records are filtered or converted; other events reach clients of any format. A
    // client that has not subscribed yet has the no-position format.
    const bool isPosition = record.words[0] == ORVIX_EVENT_POSITION;
    char plain[orvixrecord::kEventSize];
    record.writeTo(plain);
    QList<QByteArray> dropped;
    {
        QMutexLocker lock(&m_lock);
        bool haveScreen = false;
        char converted[orvixrecord::kEventSize];
        for (ClientRecord &c : m_clients) {
            if (isPosition && c.format == ORVIX_FORMAT_NO_POSITION)
                continue;
            const char *bytes = plain;
            if (isPosition && c.format == ORVIX_FORMAT_SCREEN && m_toScreen) {
                // One conversion serves every screen client of this record.
                if (!haveScreen) {
                    double sx = 0, sy = 0;
                    OrvixEventRecord copy = record;
                    // Without a usable map the client gets device units
                    // rather than an undefined position.
                    if (m_toScreen(record.words[3], record.words[4], sx, sy)) {
                        // The converter runs with m_lock held, so it must not call back into this
                        // server.
                        copy.words[3] = orvixrecord::cutToWord(sx);
                        copy.words[4] = orvixrecord::cutToWord(sy);
                    }
                    copy.writeTo(converted);
                    // Set even when the converter returned false, so a missing map is asked for
                    // once per record and not once per client.
                    haveScreen = true;
                }
                bytes = converted;
            }
            queueLocked(c, bytes, orvixrecord::kEventSize, &dropped);
        }
    }
    logDropped(dropped);
}

void ClientServer::broadcastObject(const OrvixNetObject &object)
{
    const QByteArray bytes = object.toBytes();
    QList<QByteArray> dropped;
    {
        QMutexLocker lock(&m_lock);
        for (ClientRecord &c : m_clients) {
            // The record is serialized once, before the lock, and copied per client. wireSize()
            // must not exceed the length of toBytes(), since that many bytes are read from it. The
            // log line means queued, not yet sent.
            if (queueLocked(c, bytes.constData(), object.wireSize(), &dropped))
                object.logWritten();
        }
    }
    logDropped(dropped);
}

void ClientServer::broadcastBytes(const QByteArray &bytes)
{
    QList<QByteArray> dropped;
    {
        QMutexLocker lock(&m_lock);
        for (ClientRecord &c : m_clients)
            queueLocked(c, bytes.constData(), bytes.size(), &dropped);
    }
    logDropped(dropped);
}

void ClientServer::sendTo(QTcpSocket *socket, const OrvixNetObject &object)
{
    const QByteArray bytes = object.toBytes();
    QList<QByteArray> dropped;
    {
        QMutexLocker lock(&m_lock);
        // The client may have left since its request was read; then nothing is queued.
        ClientRecord *c = findClientLocked(socket);
        if (c && queueLocked(*c, bytes.constData(), object.wireSize(), &dropped))
            object.logWritten();
    }
    logDropped(dropped);
}

// The caller holds m_lock. The writer woken by logDropped simply waits for the lock until the
// caller lets go.
void ClientServer::broadcastStatusLocked()
{
    OrvixEventRecord status;
    for (int i = 0; i < 24; ++i)
        status.words[size_t(i)] = m_status[size_t(i)];
    char bytes[orvixrecord::kEventSize];
    status.writeTo(bytes);
    QList<QByteArray> dropped;
    for (ClientRecord &c : m_clients)
        queueLocked(c, bytes, orvixrecord::kEventSize, &dropped);
    // Written under the lock: status changes come from the event loop only.
    logDropped(dropped);
}

void ClientServer::updateStatus(const std::function<void(std::array<qint32, 24> &)> &change, bool broadcast)
{
    QMutexLocker lock(&m_lock);
    // Runs under m_lock, so the change must only edit the words and not call this server.
    change(m_status);
    if (broadcast)
        broadcastStatusLocked();
}

std::array<qint32, 24> ClientServer::statusWords() const
{
    QMutexLocker lock(&m_lock);
    return m_status;
}

void ClientServer::wakeWriter()
{
    // The eventfd adds up wake-ups, so several before the writer looks cost it one pass. A wake-up
    // sent while it is busy stays counted and ends its next poll at once.
    const quint64 one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
}

// Runs on the writer thread without m_lock. True means all sent or the socket is full for now; in
// the second case sent keeps the place for the next round, so a record cut by a partial send
// continues where it stopped. MSG_NOSIGNAL turns a closed peer into an error return instead of a
// SIGPIPE that would end the process.
bool ClientServer::sendSome(ClientChannel &channel)
{
    while (channel.sent < channel.sending.size()) {
        const ssize_t n = ::send(channel.fd, channel.sending.constData() + channel.sent,
                                 size_t(channel.sending.size() - channel.sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            channel.sent += int(n);
            channel.unsent = channel.sending.size() - channel.sent;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    channel.sending.clear();
    channel.sent = 0;
    channel.unsent = 0;
    return true;
}

void ClientServer::writerLoop()
{
    std::vector<std::shared_ptr<ClientChannel>> channels;
    std::vector<pollfd> waits;
    while (!m_stopWriter) {
        // Take what the clients have waiting; the sends happen without the lock.
        channels.clear();
        {
            QMutexLocker lock(&m_lock);
            for (ClientRecord &c : m_clients) {
                ClientChannel &ch = *c.channel;
                if (ch.dead)
                    continue;
                // New bytes are taken only when the last batch is fully sent, which keeps the
                // order. unsent is set under the same lock as the swap, so queueLocked never
                // misses the moved bytes in its sum.
                if (ch.sending.isEmpty() && !ch.pending.isEmpty()) {
                    ch.sending.swap(ch.pending);
                    ch.sent = 0;
                    ch.unsent = ch.sending.size();
                }
                // Holding the shared_ptr keeps the descriptor open through the send and the poll,
                // even if clientGone removes the record meanwhile.
                if (!ch.sending.isEmpty())
                    channels.push_back(c.channel);
            }
        }
        waits.clear();
        waits.push_back({m_wakeFd, POLLIN, 0});
        for (const auto &ch : channels) {
            if (!sendSome(*ch)) {
                QMutexLocker lock(&m_lock);
                // The record is looked up again because the list may have changed while the lock
                // was free; a client already removed is simply not found.
                for (ClientRecord &c : m_clients) {
                    if (c.channel == ch)
                        dropLocked(c);
                }
                continue;
            }
            // Bytes left over mean a full socket buffer, so poll waits for room. Emptied channels
            // are left out, since a writable socket would end the poll at once.
            if (!ch->sending.isEmpty())
                waits.push_back({ch->fd, POLLOUT, 0});
        }
        // A channel that has just been emptied may have more waiting: look
        // again at once rather than sleep.
        bool more = false;
        {
            QMutexLocker lock(&m_lock);
            for (const auto &ch : channels)
                more = more || (ch->sending.isEmpty() && !ch->pending.isEmpty() && !ch->dead);
        }
        if (more)
            continue;
        ::poll(waits.data(), nfds_t(waits.size()), -1);
        // One read resets the whole count; without it poll would return at once forever.
        if (waits[0].revents & POLLIN) {
            quint64 count = 0;
            (void)!::read(m_wakeFd, &count, sizeof count);
        }
    }
}
