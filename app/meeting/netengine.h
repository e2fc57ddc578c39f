#pragma once
#include "httpconfiguration.h"
#include "request.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>

class ConsumerThread;
class SyncHttp;

// Held by a consumer thread around a queued request with a callback and its
// completion, and by the change poller while it applies a poll reply, so that
// the two reach the GUI thread in a clear order.
extern QMutex responseMutex;

// Lets one thread's synchronous sends be ended from another thread: a send
// begun after cancel() fails at once, one in flight is aborted.
class CancelToken
{
public:
    bool isCancelled() const { return m_cancelled.load(); }

private:
    friend class NetEngine;
    std::atomic<bool> m_cancelled{false};
};

// The transport of the meeting client: posts request texts to the meeting
// server and returns the reply texts, synchronously on the calling thread or
// queued to its own consumer thread. Owned by one request layer; deleting it
// drops unsent requests, ends the one in flight and joins its thread.
class NetEngine : public QObject
{
    Q_OBJECT
public:
    NetEngine();
    ~NetEngine() override;

    bool isActive() const { return m_active.load(); }
    void setActive(bool active) { m_active.store(active); }
    void setConfiguration(const HttpConfiguration &configuration);
    void setDuuid(const QString &duuid);
    QString duuid() const;

    bool httpSendDataSync(const char *text, QString &reply, CancelToken *cancel = nullptr);
    void httpSendDataAsync(Request *request);
    bool httpSendDataImpl(const Request *request, QString &reply, CancelToken *cancel = nullptr);

    // Fails the token's sends from now on and aborts the one in flight.
    void cancel(CancelToken *token);

    // Every request ends after this long without an answer.
    static constexpr int defaultTimeoutMs = 30000;
    static void setDefaultTimeoutMs(int ms);
    void setTimeoutMs(int ms) { m_timeoutMs.store(ms); }
    // A reply body over this size fails the request before more is read.
    // The largest replies are polls, of which the poller takes at most
    // 16 MB of changes: their base64 text with room for the rest.
    static constexpr qint64 defaultMaxReplyBytes = 24LL * 1024 * 1024;
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes.store(bytes); }

    ConsumerThread *consumerThread() const { return m_consumer.get(); }

    // The folder "Orvix-Marlet" in the user's home folder, made when missing.
    static QString getTempDirectory();

private:
    struct InFlight
    {
        SyncHttp *http;
        CancelToken *token;
    };
    bool registerInFlight(SyncHttp *http, CancelToken *token);
    void unregisterInFlight(SyncHttp *http);

    std::atomic<bool> m_active{false};
    std::unique_ptr<ConsumerThread> m_consumer;
    mutable QMutex m_configMutex;
    QString m_duuid;
    HttpConfiguration m_configuration;
    bool m_configured = false;
    std::atomic<int> m_timeoutMs;
    std::atomic<qint64> m_maxReplyBytes{defaultMaxReplyBytes};

    QMutex m_flightMutex;
    QList<InFlight> m_inFlight;
    bool m_closing = false;
    CancelToken m_consumerToken;
};

// The sending thread of an engine: takes queued requests one at a time, in
// the order queued, sends each and runs its callback.
class ConsumerThread : public QThread
{
    Q_OBJECT
public:
    explicit ConsumerThread(NetEngine *engine, CancelToken *token);
    ~ConsumerThread() override;

    // Waits, with the queue mutex held, for a notification or 1000 ms.
    // Hides QThread::wait: join the thread with QThread::wait().
    virtual void wait();
    virtual void notify();

    // Takes the request over.
    void enqueue(Request *request);
    // Drops every unsent request and makes run() end after the current one.
    void shutdown();
    // Times the idle loop woke up (for the tests).
    int wakeCount() const { return m_wakes.load(); }

protected:
    void run() override;

private:
    NetEngine *m_engine;
    CancelToken *m_token;
    std::deque<std::unique_ptr<Request>> m_queue;
    QWaitCondition m_condition;
    QMutex m_mutex;
    bool m_stopping = false;
    std::atomic<int> m_wakes{0};
};
