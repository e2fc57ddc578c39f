/*
 * Builds each server request as base64 text under one mutex, then sends it with that mutex
 * released. Synchronous calls wait for the reply, decode it and parse the protobuf result; drawing
 * calls queue a heap-allocated Request, and the reply's uuid travels through
 * canvasObjectReplyCallback and the relay to the GUI thread. A successful login stores the session
 * and client ids, and createDocument the document id, both here and in the formatter, which writes
 * them into later requests. So login comes first, then createDocument, then page and drawing
 * calls.
 */
#include "remoter.h"

#include "httpconfiguration.h"
#include "netengine.h"
#include "passwordcookie.h"
#include "rpc/base64.h"
#include "rpc/pbformatter.h"
#include "rpc/rpc.pb.h"

#include "items/shapebaseitem.h"
#include "base/constants.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>

namespace rpc = com::kelvra::server::core::rpc;

namespace {

// QString::toLatin1 cannot represent characters outside Latin-1, so they do not survive this
// conversion.
std::string latin1(const QString &text)
{
    return text.toLatin1().toStdString();
}

// Reads up to the first NUL, because the text is passed as a C string.
QString fromStd(const std::string &text)
{
    return QString::fromLatin1(text.c_str());
}

} // namespace

HttpConfiguration Remoter::serverConfiguration()
{
    HttpConfiguration configuration;
    configuration.parseConfiguration(serverSettingsFileName, QLatin1String(defaultServer),
                                     QStringLiteral("80"), QStringLiteral("http"),
                                     QStringLiteral("index.html"));
    return configuration;
}

// The relay is made before any early return, so remoteIds() is usable in every case. With the
// server "none", transport and formatter stay null; with no stored user, or with plain HTTP that
// is not confirmed, both exist but no login is sent.
Remoter::Remoter(const char *info) : m_relay(std::make_unique<RemoteIdRelay>())
{
    const HttpConfiguration configuration = serverConfiguration();
    if (configuration.server == QLatin1String("none"))
        return;

    m_transport = std::make_unique<NetEngine>();
    m_formatter = std::make_unique<PBFormatter>();
    PasswordCookie cookie;
    cookie.parseConfiguration(userSettingsFileName);
    if (cookie.user.isEmpty())
        return;

    // The password would travel in clear: only to a server the user allowed.
    if (!configuration.usesTls() && !configuration.plainHttpConfirmed) {
        qDebug().noquote() << "Remoter::Remoter(const char*) plain HTTP to" << configuration.server << "port"
                           << configuration.port << "is not confirmed by the user: not signing in";
        return;
    }

    // The settings must be in place before login(), which sends at once and waits on this
    // transport.
    m_transport->setConfiguration(configuration);
    m_transport->setDuuid(configuration.duuid);
    m_transport->setActive(true);
    // The temporary strings behind the c_str() pointers live until the call returns, long enough
    // because login() builds the message and sends it before returning. A null info becomes "",
    // since the formatter constructs a std::string from it.
    login("1", info ? info : "", latin1(cookie.user).c_str(), latin1(cookie.password).c_str(), "",
          latin1(configuration.duuid).c_str());
}

Remoter::~Remoter()
{
    // The engine goes first: it joins its thread, whose callbacks post to the relay.
    m_transport.reset();
}

// Returns a copy made under the lock, so the caller's text stays intact when a later login
// replaces the member.
std::string Remoter::sessionId() const
{
    QMutexLocker lock(&m_lock);
    return m_sessionId;
}

std::string Remoter::clientId() const
{
    QMutexLocker lock(&m_lock);
    return m_clientId;
}

std::string Remoter::documentId() const
{
    QMutexLocker lock(&m_lock);
    return m_documentId;
}

// The text is copied out before clear() wipes it. The formatter keeps its session, client and
// document ids, so the next request can use them.
std::string Remoter::takeRequest()
{
    std::string text = m_formatter->getBuffer();
    m_formatter->clear();
    return text;
}

// Callers have released m_lock by now, so other threads can build requests during the wait. True
// means that the transport delivered a reply, not that the server agreed: the content is for the
// caller to check. On failure replyBytes is left untouched.
bool Remoter::sendSync(const std::string &text, std::string *replyBytes)
{
    QString reply;
    if (!m_transport->httpSendDataSync(text.c_str(), reply))
        return false;
    if (replyBytes)
        *replyBytes = decodeBase64(reply.toStdString());
    return true;
}

void Remoter::login(const char *api, const char *info, const char *user, const char *password,
                    const char *pwh, const char *duuid)
{
    const std::string text =
        formatRequest([&](PBFormatter &f) { f.login(api, info, user, password, pwh, duuid); });
    std::string bytes;
    if (!sendSync(text, &bytes))
        return;
    rpc::LoginMessageResult result;
    // Parsing alone proves little, as a message without a session id can parse too; hence the
    // three conditions together.
    const bool parsed = result.ParseFromString(bytes);
    // Only a reply that says yes, with a session, signs in.
    if (!parsed || result.result_type() != rpc::LoginMessageResult::Ok || result.session_id().empty()) {
        qDebug() << Q_FUNC_INFO << "login refused or unreadable";
        return;
    }
    {
        // Members and formatter change under one lock, so no request can be built with the new
        // session id and the old client id.
        QMutexLocker lock(&m_lock);
        m_sessionId = result.session_id();
        m_clientId = result.client_id();
        m_formatter->setSessionId(m_sessionId);
        m_formatter->setClientId(m_clientId);
    }
    // Set after the ids are stored, so a thread that sees this login's flag also finds its
    // session.
    m_active.store(true);
    qDebug().noquote() << Q_FUNC_INFO << "client_id:" << fromStd(result.client_id());
}

void Remoter::createDocument(const char *name)
{
    std::string text;
    {
        // The session check and the building share one lock. formatRequest() cannot be used inside
        // it, because QMutex is not recursive and a second lock on this thread would deadlock.
        // isActive() is tested as well, since logout() clears that flag but keeps the session id.
        QMutexLocker lock(&m_lock);
        if (m_sessionId.empty() || !isActive())
            return;
        m_formatter->createDocument(name);
        text = takeRequest();
    }
    std::string bytes;
    if (!sendSync(text, &bytes))
        return;
    rpc::MessageResult result;
    result.ParseFromString(bytes);
    {
        // Reached only after a successful send; a failed one keeps the previous document id. From
        // here on the formatter puts the new id into page and drawing requests.
        QMutexLocker lock(&m_lock);
        m_documentId = result.document_id();
        m_formatter->setDocumentId(m_documentId);
    }
    qDebug().noquote() << Q_FUNC_INFO << "document_id:" << fromStd(result.document_id());
}

// When the send fails, both arguments keep the values the caller passed in.
void Remoter::shareDocument(std::string &meetingTuple, std::string &url)
{
    const std::string text = formatRequest([&](PBFormatter &f) { f.shareDocument(); });
    std::string bytes;
    if (!sendSync(text, &bytes))
        return;
    rpc::MessageResult result;
    result.ParseFromString(bytes);
    meetingTuple = result.meeting_tuple();
    url = result.url();
    // The tuple is what others join with: its value stays out of the log.
    qDebug().noquote() << Q_FUNC_INFO << "meeting_tuple:" << (meetingTuple.empty() ? "(none)" : "(received)");
}

// pageId is input for the actions that name an existing page, and output for 0 (add) and 3 (set
// current). The unused argument is passed on, and the formatter ignores it.
void Remoter::page(int action, std::string &pageId, int pageIndex, int unused, int width, int height)
{
    const std::string text =
        formatRequest([&](PBFormatter &f) { f.page(action, pageId, pageIndex, unused, width, height); });
    std::string bytes;
    if (!sendSync(text, &bytes))
        return;
    // Only these two actions take a page id from the reply; after a delete (1) or move (2) the
    // caller's id stays as it was.
    if (action == 0 || action == 3) {
        rpc::MessageResult result;
        result.ParseFromString(bytes);
        pageId = result.page_id();
    }
}

void Remoter::unshareDocument()
{
    // A null replyBytes skips the decoding, as nothing in this reply is used; the same holds for
    // the other one-line requests below.
    sendSync(formatRequest([](PBFormatter &f) { f.unshareDocument(); }), nullptr);
}

void Remoter::deleteDocument()
{
    sendSync(formatRequest([](PBFormatter &f) { f.deleteDocument(); }), nullptr);
}

void Remoter::setParticipantAnnotation(bool on)
{
    sendSync(formatRequest([&](PBFormatter &f) { f.setParticipantAnnotation(on); }), nullptr);
}

void Remoter::setParticipantPageSync(bool on)
{
    sendSync(formatRequest([&](PBFormatter &f) { f.setParticipantPageSync(on); }), nullptr);
}

void Remoter::logout()
{
    sendSync(formatRequest([](PBFormatter &f) { f.logout(); }), nullptr);
    // Cleared whether or not the server could be reached, so createDocument() refuses to run until
    // the next login.
    m_active.store(false);
}

// Hands the reply on as the transport gave it, without the base64 decoding of sendSync().
// lastSyncTime is only read here. On failure reply is emptied, so old data from an earlier poll
// cannot be taken for new.
bool Remoter::isDataPending(long long &lastSyncTime, QString &reply, CancelToken *cancel)
{
    const std::string text = formatRequest([&](PBFormatter &f) { f.isDataPending(lastSyncTime); });
    QString answer;
    const bool ok = m_transport->httpSendDataSync(text.c_str(), answer, cancel);
    reply = ok ? answer : QString();
    return ok;
}

void Remoter::cancel(CancelToken *token)
{
    if (m_transport && token)
        m_transport->cancel(token);
}

// Reads the item's local id now, on the calling thread, and keeps no pointer to it. Without an
// item the context is empty, and the callback then delivers no uuid.
void Remoter::queue(const std::string &text, ShapeBaseItem *item)
{
    std::optional<int> context;
    if (item)
        context = item->m_id;
    // Ownership of the Request passes to the transport and later to the callback, so it must not
    // be touched after this call.
    m_transport->httpSendDataAsync(new Request(QString::fromLatin1(text.c_str()), 0, context,
                                               &canvasObjectReplyCallback, m_relay.get()));
}

void Remoter::addPen(ShapeBaseItem *item, const std::string &uuid, int preUuid,
                     const QVector<QPointF> &points, const std::string &pageId, int mode, const char *color,
                     double z, int thickness, bool isNew)
{
    if (points.isEmpty())
        return;
    std::string text;
    {
        // One lock covers the whole stroke: the formatter gathers it over several calls, and
        // another request built in between would clear the points.
        QMutexLocker lock(&m_lock);
        if (m_sessionId.empty())
            return;
        m_formatter->penDown(points.first().x(), points.first().y(), color, z, thickness);
        // Only the inner points are drags. Four points give down 0, drags 1 and 2, up 3; a single
        // point skips the loop and is sent twice, as down and as up.
        for (int i = 1; i + 1 < points.size(); ++i)
            m_formatter->penDrag(points.at(i).x(), points.at(i).y());
        m_formatter->penUp(points.last().x(), points.last().y());
        m_formatter->penSerialize(mode, uuid.c_str(), preUuid, pageId.c_str(), isNew);
        text = takeRequest();
    }
    queue(text, item);
}

void Remoter::addText(ShapeBaseItem *item, const std::string &uuid, int preUuid, const char *html, double x,
                      double y, int width, int height, const char *color, const char *borderColor, double z,
                      const std::string &pageId)
{
    const std::string text = formatRequest([&](PBFormatter &f) {
        // An empty uuid means the server has not named the item yet, so action 0 adds it; with a
        // uuid, action 2 changes the existing object. Lines and rectangles choose the same way.
        f.text(uuid.empty() ? 0 : 2, html, x, y, width, height, color, borderColor, z);
        f.shapeSerialize(uuid.c_str(), preUuid, pageId.c_str());
    });
    queue(text, item);
}

void Remoter::sendLine(ShapeBaseItem *item, const std::string &uuid, int preUuid, int type, double x1,
                       double y1, double x2, double y2, const char *color, double z, int thickness,
                       const std::string &pageId)
{
    const std::string text = formatRequest([&](PBFormatter &f) {
        // This call starts the message and shapeSerialize() completes it with the ids, so the two
        // must stay in this order within one lambda, under one lock.
        f.line(uuid.empty() ? 0 : 2, type, x1, y1, x2, y2, color, z, thickness);
        f.shapeSerialize(uuid.c_str(), preUuid, pageId.c_str());
    });
    queue(text, item);
}

void Remoter::sendRect(ShapeBaseItem *item, const std::string &uuid, int preUuid, int type, double x,
                       double y, int width, int height, const char *color, double z, double rotation,
                       int thickness, const std::string &pageId)
{
    const std::string text = formatRequest([&](PBFormatter &f) {
        f.rect(uuid.empty() ? 0 : 2, type, x, y, width, height, color, z, rotation, thickness);
        f.shapeSerialize(uuid.c_str(), preUuid, pageId.c_str());
    });
    queue(text, item);
}

void Remoter::addImage(ShapeBaseItem *item, const std::string &uuid, int preUuid, double x, double y,
                       int width, int height, double z, double rotation, double scale,
                       const QByteArray &imageBytes, const char *imageType, const std::string &pageId,
                       bool isNew)
{
    const std::string text = formatRequest([&](PBFormatter &f) {
        // Here isNew, not the uuid, decides between add and change. The image bytes enter the
        // message only when it is true.
        f.image(x, y, width, height, z, rotation, scale, imageBytes.toStdString(), imageType, isNew);
        f.shapeSerialize(uuid.c_str(), preUuid, pageId.c_str());
    });
    queue(text, item);
}

void Remoter::deleteObject(const char *uuid, const std::string &pageId)
{
    const std::string text = formatRequest([&](PBFormatter &f) { f.deleteObject(uuid, pageId.c_str()); });
    // No context and no callback: a deleted object has no uuid to bring back.
    m_transport->httpSendDataAsync(new Request(QString::fromLatin1(text.c_str()), 0));
}

void canvasObjectReplyCallback(Request *request)
{
    // Takes ownership first, so every return below frees the request.
    std::unique_ptr<Request> owned(request);
    if (!request->succeeded) {
        qDebug() << "httpRequest() - failed, the remote id stays";
        return;
    }
    rpc::CanvasObjectMessageResult result;
    // The body is the reply text only because succeeded was checked above; before a successful
    // send it still holds the request.
    result.ParseFromString(decodeBase64(request->body.toStdString()));
    const QString uuid = QString::fromLatin1(result.uuid().c_str());
    qDebug().noquote() << "httpRequest() - uuid:" << uuid;
    // All three are needed: an item to name, a relay to tell, and a uuid, since an empty one would
    // overwrite the id the item already has.
    if (request->context && request->receiver && !uuid.isEmpty()) {
        // Queued while responseMutex is held: the GUI thread sees the uuids in
        // reply order and before the changes of any later poll reply.
        QMetaObject::invokeMethod(request->receiver, "deliver", Qt::QueuedConnection,
                                  Q_ARG(int, *request->context), Q_ARG(QString, uuid));
    }
}
