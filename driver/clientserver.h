#pragma once
// The driver's TCP server for its local clients: accepting and checking
// peers, the client list, reading control records, the status words and the
// broadcasts. Records are never sent from the broadcasting thread: each
// client has a bounded queue of whole records, and one writer thread sends
// them as each socket can take them, so a client that stops reading holds up
// nobody but itself.
#include "peercheck.h"

#include "shared/orvixrecords.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QTcpServer;
class QTcpSocket;

// Bytes waiting for one client. The server's lock guards `pending`; the
// writer thread alone touches `sending`.
struct ClientChannel
{
    explicit ClientChannel(int descriptor) : fd(descriptor) {}
    ~ClientChannel();
    ClientChannel(const ClientChannel &) = delete;
    ClientChannel &operator=(const ClientChannel &) = delete;

    // Our own duplicate of the socket's descriptor, closed when the last
    // user lets go, so its number is never reused while a send may name it.
    const int fd;
    QByteArray pending;
    bool dead = false;
    bool reported = false;
    // Bytes taken by the writer and not yet sent.
    QByteArray sending;
    int sent = 0;
    std::atomic<int> unsent{0};
};

// A record that can put itself into a client's queue.
class OrvixNetObject
{
public:
    virtual ~OrvixNetObject() = default;
    // The payload length in bytes.
    virtual int length() const = 0;
    // The whole record on the wire.
    virtual int wireSize() const = 0;
    virtual QByteArray toBytes() const = 0;
    // The log line of a record queued for one client.
    virtual void logWritten() const = 0;
};

class OrvixCommand : public OrvixNetObject
{
public:
    explicit OrvixCommand(int code) : m_code(code) {}
    int length() const override { return 8; }
    int wireSize() const override { return orvixrecord::kCommandSize; }
    QByteArray toBytes() const override;
    void logWritten() const override;

private:
    int m_code;
};

class OrvixDiagnostics : public OrvixNetObject
{
public:
    OrvixDiagnostics(int a, int b, int c, int d) : m_values{a, b, c, d} {}
    int length() const override { return 16; }
    int wireSize() const override { return orvixrecord::kDiagnosticsSize; }
    QByteArray toBytes() const override;
    void logWritten() const override;

private:
    int m_values[4];
};

struct ClientRecord
{
    QTcpSocket *socket = nullptr;
    std::shared_ptr<ClientChannel> channel;
    int format = ORVIX_FORMAT_NO_POSITION;
    int index = 0;
    QByteArray name;
};

class ClientServer : public QObject
{
    Q_OBJECT
public:
    // Runs one control record of a client (subscriptions are handled here).
    using RecordHandler = std::function<void(QTcpSocket *, const OrvixControlRecord &)>;
    // Turns a device position into screen pixels for screen-format clients;
    // false when there is none.
    using ScreenConverter = std::function<bool(double, double, double &, double &)>;

    explicit ClientServer(QObject *parent = nullptr);
    ~ClientServer() override;

    bool startServer();
    quint16 serverPort() const;
    // 7802, or ORVIX_DRIVER_PORT (0 picks a free port).
    static quint16 configuredPort();

    void setRecordHandler(RecordHandler handler) { m_handler = std::move(handler); }
    void setScreenConverter(ScreenConverter converter) { m_toScreen = std::move(converter); }
    void setPeerRule(PeerRule rule) { m_peerRule = std::move(rule); }
    // Bytes a client may have waiting before it is dropped.
    void setQueueLimit(int bytes) { m_queueLimit = bytes; }
    // 1024 event records, some 5 seconds of pen data beside what the socket
    // buffers hold. A larger queue costs the pen path page faults while a
    // stalled client's queue grows.
    static constexpr int kDefaultQueueLimit = 256 * 1024;

    void broadcastEvent(const OrvixEventRecord &record);
    void broadcastObject(const OrvixNetObject &object);
    void broadcastBytes(const QByteArray &bytes);
    // To one client alone (the diagnostics reply).
    void sendTo(QTcpSocket *socket, const OrvixNetObject &object);

    // Status words 0 to 23; a change and its broadcast happen under one lock.
    void updateStatus(const std::function<void(std::array<qint32, 24> &)> &change, bool broadcast = true);
    void sendPenEvent(int x, int y, int code) { broadcastEvent(OrvixEventRecord::position(x, y, code)); }
    std::array<qint32, 24> statusWords() const;
    int clientCount() const;

public slots:
    // Whether a connection just accepted may become a client.
    bool admit(int fd);
    void getSock();
    void parseControl();

private:
    void parseFrom(QTcpSocket *socket);
    void clientGone();
    void subscribe(QTcpSocket *socket, const OrvixControlRecord &record);
    ClientRecord *findClientLocked(QTcpSocket *socket);
    void broadcastStatusLocked();
    // Queues one whole record for a client; a client whose queue is full is
    // dropped (named in *dropped for the log line written after the lock).
    // logDropped then writes those lines and wakes the writer.
    // True when the record was queued.
    bool queueLocked(ClientRecord &client, const char *bytes, int size, QList<QByteArray> *dropped);
    void dropLocked(ClientRecord &client);
    void logDropped(const QList<QByteArray> &dropped);
    void wakeWriter();
    void writerLoop();
    // Sends what a channel has taken; false when the client is gone.
    static bool sendSome(ClientChannel &channel);

    QTcpServer *m_server = nullptr;
    RecordHandler m_handler;
    ScreenConverter m_toScreen;
    PeerRule m_peerRule;
    QElapsedTimer m_refusalLog;
    int m_refusedUnlogged = 0;
    int m_queueLimit = kDefaultQueueLimit;

    mutable QMutex m_lock;
    QList<ClientRecord> m_clients;
    std::array<qint32, 24> m_status{};

    std::atomic<bool> m_wakeNeeded{false};
    int m_wakeFd = -1;
    std::atomic<bool> m_stopWriter{false};
    std::thread m_writer;
};
