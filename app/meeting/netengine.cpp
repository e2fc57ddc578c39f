/*
 * Posts request texts to the configured server and returns reply texts, either on the calling
 * thread or through a queue that one consumer thread drains. Both ways end in httpSendDataImpl,
 * which lists its SyncHttp as in flight while it posts. That list is how cancel() and the
 * destructor reach a post running on another thread. Sends fail until setConfiguration() has been
 * called, and queued requests are dropped unsent while the engine is inactive.
 */
#include "netengine.h"

#include "synchttp.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>

#include <cstdio>

QMutex responseMutex;

namespace {

std::atomic<int> g_requestId{0};
// Read once in each engine's constructor, so a change reaches only engines created later.
std::atomic<int> g_defaultTimeoutMs{NetEngine::defaultTimeoutMs};

void printLine(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

// --- NetEngine ---------------------------------------------------------------

NetEngine::NetEngine() : m_timeoutMs(g_defaultTimeoutMs.load())
{
    // The counter is shared by all engines, and each new engine restarts it at the current second.
    g_requestId.store(int(QDateTime::currentSecsSinceEpoch()));
    qDebug().noquote() << "tempPath: " + getTempDirectory();
    m_consumer = std::make_unique<ConsumerThread>(this, &m_consumerToken);
    m_consumer->start(QThread::InheritPriority);
}

NetEngine::~NetEngine()
{
    // The order matters: the queue is emptied first so the consumer finds nothing more to send,
    // then its current send is ended, then m_closing refuses sends from other threads. Only after
    // that can the join below return promptly.
    m_consumer->shutdown();
    cancel(&m_consumerToken);
    {
        QMutexLocker lock(&m_flightMutex);
        m_closing = true;
        for (const InFlight &f : qAsConst(m_inFlight))
            QMetaObject::invokeMethod(f.http, "abort", Qt::QueuedConnection);
    }
    // Must come before the members go, since run() still uses the engine and its token.
    m_consumer->QThread::wait();
    m_consumer.reset();
}

QString NetEngine::getTempDirectory()
{
    const QString path =
        QDir(QDir::homePath() + QDir::separator() + QStringLiteral("Orvix-Marlet")).absolutePath();
    // The path is returned even when the folder could not be made.
    if (!QDir(path).exists() && !QDir().mkpath(path))
        qDebug() << Q_FUNC_INFO << "can't make temp";
    return path;
}

void NetEngine::setDefaultTimeoutMs(int ms)
{
    g_defaultTimeoutMs.store(ms);
}

void NetEngine::setConfiguration(const HttpConfiguration &configuration)
{
    QMutexLocker lock(&m_configMutex);
    m_configuration = configuration;
    m_configured = true;
}

void NetEngine::setDuuid(const QString &duuid)
{
    QMutexLocker lock(&m_configMutex);
    m_duuid = duuid;
}

QString NetEngine::duuid() const
{
    QMutexLocker lock(&m_configMutex);
    return m_duuid;
}

bool NetEngine::httpSendDataSync(const char *text, QString &reply, CancelToken *cancel)
{
    const Request request(QString::fromLatin1(text), g_requestId.fetch_add(1));
    return httpSendDataImpl(&request, reply, cancel);
}

void NetEngine::httpSendDataAsync(Request *request)
{
    // Once queued the request is the consumer's, which may drop it at once.
    const int id = request->id;
    m_consumer->enqueue(request);
    printLine(QStringLiteral("void NetEngine::httpSendDataAsync(Request*), queued data: ")
              + QString::number(id));
}

bool NetEngine::registerInFlight(SyncHttp *http, CancelToken *token)
{
    QMutexLocker lock(&m_flightMutex);
    // Tested under the lock that cancel() holds while setting the flag. Either the flag is seen
    // here, or the entry is already listed and cancel() posts its abort; no send slips between.
    if (m_closing || (token && token->isCancelled()))
        return false;
    m_inFlight.append({http, token});
    return true;
}

void NetEngine::unregisterInFlight(SyncHttp *http)
{
    QMutexLocker lock(&m_flightMutex);
    for (int i = 0; i < m_inFlight.size(); ++i) {
        if (m_inFlight.at(i).http == http) {
            m_inFlight.removeAt(i);
            break;
        }
    }
}

void NetEngine::cancel(CancelToken *token)
{
    QMutexLocker lock(&m_flightMutex);
    token->m_cancelled.store(true);
    // No early exit, as several sends may share one token. A send without a token is never matched
    // here; only the destructor aborts it.
    for (const InFlight &f : qAsConst(m_inFlight)) {
        // Posted under the lock: the object is not deleted before it is
        // unregistered, and its pending events go with it.
        if (f.token == token)
            QMetaObject::invokeMethod(f.http, "abort", Qt::QueuedConnection);
    }
}

bool NetEngine::httpSendDataImpl(const Request *request, QString &reply, CancelToken *cancel)
{
    HttpConfiguration configuration;
    bool configured;
    {
        // Copied so that the lock is not held during the post, which may last until the timeout.
        QMutexLocker lock(&m_configMutex);
        configuration = m_configuration;
        configured = m_configured;
    }

    bool ok = false;
    int status = 0;
    QByteArray answer;
    if (configured) {
        const QByteArray body = request->body.toUtf8();
        SyncHttp http(configuration.server, configuration.usesTls(), configuration.port, m_timeoutMs.load(),
                      m_maxReplyBytes.load());
        // The list holds a pointer to this local object, so it has to be unregistered before the
        // block ends.
        if (registerInFlight(&http, cancel)) {
            QBuffer destination(&answer);
            destination.open(QIODevice::WriteOnly);
            ok = http.syncPost(configuration.url, body, &destination);
            unregisterInFlight(&http);
            status = http.statusCode();
            if (!ok && !http.errorText().isEmpty())
                qDebug().noquote() << Q_FUNC_INFO << http.errorText();
        }
    }

    // A completed post with a status such as 404 fails too, as does a refused or unconfigured
    // send, whose status stays 0. The caller's reply is left untouched.
    if (!ok || status != 200) {
        printLine(QStringLiteral("bool NetEngine::httpSendDataImpl(const Request*, QString&), failure!: ")
                  + QString::number(request->id));
        return false;
    }
    // The text ends at the first zero byte: "ab\0cd" becomes "ab".
    const int zero = answer.indexOf('\0');
    if (zero >= 0)
        answer.truncate(zero);
    reply = QString::fromLatin1(answer);
    return true;
}

// --- ConsumerThread ------------------------------------------------------------

ConsumerThread::ConsumerThread(NetEngine *engine, CancelToken *token) : m_engine(engine), m_token(token) {}

ConsumerThread::~ConsumerThread() = default;

void ConsumerThread::wait()
{
    // The caller must hold m_mutex, which is released while waiting and held again on return. A
    // timeout returns just like a wake-up, so the caller has to test its condition again.
    m_condition.wait(&m_mutex, 1000);
    m_wakes.fetch_add(1);
}

void ConsumerThread::notify()
{
    m_condition.wakeAll();
}

void ConsumerThread::enqueue(Request *request)
{
    // Owned before the test, so a request arriving after shutdown is deleted on return and its
    // callback never runs.
    std::unique_ptr<Request> owned(request);
    {
        QMutexLocker lock(&m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(owned));
    }
    notify();
}

void ConsumerThread::shutdown()
{
    // Swapped out so that the requests are destroyed after the mutex is released.
    std::deque<std::unique_ptr<Request>> dropped;
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
    }
    notify();
    dropped.clear();
}

void ConsumerThread::run()
{
    for (;;) {
        std::unique_ptr<Request> request;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.empty() && !m_stopping)
                wait();
            // Stopping takes precedence over requests still queued.
            if (m_stopping)
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
        }

        if (!m_engine->isActive())
            continue;

        QElapsedTimer stopwatch;
        stopwatch.start();
        const bool hasCallback = request->callback != nullptr;
        // Held from before the send until the callback returns. The mutex is not recursive, so a
        // callback that locked it would deadlock.
        if (hasCallback)
            responseMutex.lock();

        QString reply;
        request->succeeded = m_engine->httpSendDataSync(request->body.toLatin1().constData(), reply, m_token);
        // After a failure the body still holds the request text, so a callback must check
        // succeeded before reading it as a reply.
        if (request->succeeded)
            request->body = reply;
        qDebug().noquote() << "virtual void ConsumerThread::run()"
                           << "ping: " << stopwatch.elapsed();

        if (hasCallback) {
            Request *handed = request.release(); // the callback owns it now
            handed->callback(handed);
            responseMutex.unlock();
        }
    }
}
