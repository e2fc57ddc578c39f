/*
 * Sends a POST through Qt's asynchronous network classes and holds the caller in a private event
 * loop until the reply ends, time runs out or the reply exceeds its size limit. syncPost starts
 * the request and connects the reply's signals, readInto hands arriving bytes to the caller's
 * device, and finished or abort quits the loop, after which syncPost collects status and error
 * text. m_aborted, m_received and m_errorText are not reset, so an object serves one request.
 */
#include "synchttp.h"

#include "requestwait.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace {
int g_nextHttpId = 1;
}

SyncHttp::SyncHttp(const QString &host, bool tls, int port, int timeoutMs, qint64 maxReplyBytes)
    : m_host(host), m_tls(tls), m_port(port), m_timeoutMs(timeoutMs), m_maxReplyBytes(maxReplyBytes),
      m_manager(new QNetworkAccessManager(this))
{
}

SyncHttp::~SyncHttp()
{
    // A reply still running is stopped here; the manager, its parent,
    // deletes it with the other children of this object.
    if (m_reply) {
        // Disconnected first because abort() emits finished at once, which would run the handlers
        // on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool SyncHttp::syncPost(const QString &path, const QByteArray &body, QIODevice *to)
{
    // The buffer may live on the stack since the call below returns only when the request has
    // ended; a device passed as from must stay open as long.
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    return syncPost(path, &buffer, to);
}

bool SyncHttp::syncPost(const QString &path, QIODevice *from, QIODevice *to)
{
    QUrl url;
    url.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_host);
    url.setPort(m_port);
    url.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    if (!url.isValid()) {
        m_errorText = QStringLiteral("invalid server address");
        return false;
    }

    QNetworkRequest request(url);
    // The content type Qt would add to a POST anyway, set here only to spare
    // its warning; no other header of our own.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // A 3xx answer is not followed and is no error to Qt: syncPost returns true, so the caller
    // must look at statusCode().
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (m_tls) {
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        ssl.setProtocol(QSsl::TlsV1_2OrLater);
        request.setSslConfiguration(ssl);
    }

    m_to = to;
    m_success = false;
    m_requestId = g_nextHttpId++;
    m_reply = m_manager->post(request, from);
    const int id = m_requestId;
    connect(m_reply, &QNetworkReply::sslErrors, this, &SyncHttp::sslErrorsSlot);
    // Refuses an oversized reply by its declared length before the body is read; a reply without a
    // length is caught by the count in readInto.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        bool ok = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > m_maxReplyBytes) {
            m_errorText = QStringLiteral("reply too large");
            abort();
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &SyncHttp::readInto);
    connect(m_reply, &QNetworkReply::finished, this,
            [this, id] { finished(id, m_aborted || m_reply->error() != QNetworkReply::NoError); });

    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] {
        m_errorText = QStringLiteral("no answer in time");
        abort();
    });
    // Started once and not restarted by arriving data, so it bounds the whole exchange; zero or
    // less means no limit.
    if (m_timeoutMs > 0)
        timer.start(m_timeoutMs);

    if (!m_reply->isFinished()) {
        // Input, painting and timers go on meanwhile; RequestWait keeps
        // remote changes and page commands out until the answer.
        RequestWait waiting;
        m_loop.exec(QEventLoop::AllEvents);
    } else {
        finished(id, m_aborted || m_reply->error() != QNetworkReply::NoError);
    }
    timer.stop();

    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A text set by the timeout, the size limit or a TLS error is kept, since the reply itself
    // would report only a cancelled operation.
    if (m_errorText.isEmpty() && m_reply->error() != QNetworkReply::NoError)
        m_errorText = m_reply->errorString();
    // No late signal may reach the lambdas, which use m_reply without a test.
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
    return m_success;
}

void SyncHttp::readInto()
{
    if (!m_reply || m_aborted)
        return;
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    // With a limit of 100, 90 bytes received and a chunk of 20, the sum 110 aborts: the chunk is
    // dropped, but the first 90 bytes are already in the device.
    if (m_received > m_maxReplyBytes) {
        m_errorText = QStringLiteral("reply too large");
        abort();
        return;
    }
    if (m_to)
        m_to->write(chunk);
}

void SyncHttp::finished(int id, bool error)
{
    if (id != m_requestId)
        return;
    // Fetches the last bytes first; this can still exceed the limit, so m_aborted is read
    // afterwards.
    if (!error)
        readInto();
    m_success = !error && !m_aborted;
    m_loop.quit();
}

void SyncHttp::sslErrorsSlot(const QList<QSslError> &errors)
{
    // No error is ignored: the handshake stops and the request fails.
    QStringList texts;
    for (const QSslError &e : errors)
        texts << e.errorString();
    m_errorText = texts.join(QStringLiteral("; "));
}

void SyncHttp::abort()
{
    // Set before the reply is aborted, because its finished handler runs inside that call and
    // reads the flag.
    m_aborted = true;
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
    m_loop.quit();
}
