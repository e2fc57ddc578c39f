/*
 * Runs a scriptable HTTP server on the loopback address in a thread of its own, and makes the
 * certificates its TLS modes need. A connection carries one request: the worker gathers the bytes,
 * decodes the base64 protobuf body, takes a matching script, records the request for the test and
 * then answers, delays or holds it. Pulls wait for changes, which come from the test or, in relay
 * mode, from other sessions. Sockets, sessions and pending changes belong to the worker thread,
 * while scripts, delays and recorded requests are shared with the test under a mutex. Starting the
 * server creates the worker, so calls that reach it must come afterwards.
 */
#include "meetingserver.h"

#include "rpc/base64.h"
#include "rpc/rpc.pb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace rpc = com::kelvra::server::core::rpc;

// --- certificates ----------------------------------------------------------------

namespace {

// Runs openssl to its end in the folder, so the arguments can use bare file names. A program that
// cannot start, takes over 30 seconds, crashes or exits with a code other than 0 counts as
// failure. The error pointer may be null.
bool runOpenssl(const QString &folder, const QStringList &arguments, QString *error)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // openssl explains its failures on stderr; merging the channels lets readAll below pick that
    // text up for the message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl %1: %2")
                         .arg(arguments.join(' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

// A short write counts as failure too, since the number of bytes written must equal the size of
// the text.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Makes openssl create a P-256 key along with the request or certificate. With -nodes the key file
// is not encrypted, so the server can load it without a passphrase. The worker loads keys as
// QSsl::Ec, so a change of key type here needs one there.
QStringList newKeyArgs()
{
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
}

} // namespace

// Fills the path members first, then writes the extension files and runs openssl step by step. The
// steps are joined by &&, so the first failure ends the chain and leaves its message in error;
// files made up to then stay in the folder.
bool TestCertificates::create(const QString &folder, QString *error)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    caCert = dir.filePath(QStringLiteral("ca.crt"));
    serverCert = dir.filePath(QStringLiteral("server.crt"));
    serverKey = dir.filePath(QStringLiteral("server.key"));
    untrustedCert = dir.filePath(QStringLiteral("untrusted.crt"));
    untrustedKey = dir.filePath(QStringLiteral("untrusted.key"));
    otherHostCert = dir.filePath(QStringLiteral("other.crt"));
    otherHostKey = dir.filePath(QStringLiteral("other.key"));
    // The address is listed both as a DNS name and as an IP, for clients that compare it either
    // way. The newline at the end separates this line from the leaf lines in server.ext; it is
    // trimmed off where the text becomes an -addext argument.
    const QByteArray names = "subjectAltName=DNS:localhost,DNS:127.0.0.1,IP:127.0.0.1\n";
    const QByteArray leaf = "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                            "extendedKeyUsage=serverAuth\n";
    if (!writeText(dir.filePath(QStringLiteral("server.ext")), names + leaf)
        || !writeText(dir.filePath(QStringLiteral("other.ext")),
                      "subjectAltName=DNS:other.example\n" + leaf)) {
        if (error)
            *error = QStringLiteral("cannot write into ") + folder;
        return false;
    }
    // Certificates expire two days after they are made, so a folder kept for longer has to be
    // created again.
    const QString days = QStringLiteral("2");
    // The order matters: the CA comes first because server.crt and other.crt are signed with its
    // key, and each request must exist before it is signed. untrusted.crt has the right names but
    // signs itself, so the chain check fails; other.crt has a good chain but names other.example,
    // so the host check fails. Explicit serials keep the two certificates of the CA distinct.
    return runOpenssl(folder,
                      QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKeyArgs()
                          + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", days, "-subj",
                                        "/CN=Orvix Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                      error)
        && runOpenssl(
               folder,
               QStringList{QStringLiteral("req")} + newKeyArgs()
                   + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
               error)
        && runOpenssl(folder,
                      {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                       "-set_serial", "1001", "-out", "server.crt", "-days", days, "-extfile", "server.ext"},
                      error)
        && runOpenssl(folder,
                      QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKeyArgs()
                          + QStringList{"-keyout", "untrusted.key", "-out", "untrusted.crt", "-days", days,
                                        "-subj", "/CN=127.0.0.1", "-addext",
                                        QString::fromLatin1(names.trimmed())},
                      error)
        && runOpenssl(
               folder,
               QStringList{QStringLiteral("req")} + newKeyArgs()
                   + QStringList{"-keyout", "other.key", "-out", "other.csr", "-subj", "/CN=other.example"},
               error)
        && runOpenssl(folder,
                      {"x509", "-req", "-in", "other.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-set_serial",
                       "1002", "-out", "other.crt", "-days", days, "-extfile", "other.ext"},
                      error);
}

// Needs the files from create. The change is to the default configuration of the process: it
// reaches connections configured afterwards and stays in force for later tests in the same
// program.
void TestCertificates::trustCa() const
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(caCert, QSsl::Pem);
    QSslConfiguration::setDefaultConfiguration(conf);
}

// --- worker ----------------------------------------------------------------------

class MeetingServerWorker : public QTcpServer
{
    Q_OBJECT
public:
    // Takes no QObject parent, because an object with a parent cannot be moved to another thread,
    // as start does with this one.
    MeetingServerWorker(LoopbackMeetingServer *owner) : m_owner(owner) {}

    // How long a pull may wait for changes. Atomic because the test's thread stores it while the
    // worker reads it; a pull already held keeps the timer it was given.
    std::atomic<int> holdMs{300};

public slots:
    // Adds changes to those not yet delivered and answers the held pulls. The first live pull
    // takes the whole batch, since answerPull empties it; further held pulls get a reply without
    // changes. If none is waiting, the batch stays for the next pull.
    void inject(const QByteArray &serialized)
    {
        rpc::PullChangesMessageResult changes;
        changes.ParseFromString(serialized.toStdString());
        m_pending.MergeFrom(changes);
        m_hasPending = true;
        // Copied and cleared before answering, so that the timers of these pulls no longer find
        // their sockets in the list and do not answer a second time.
        const auto held = m_heldPulls;
        m_heldPulls.clear();
        for (const QPointer<QTcpSocket> &s : held)
            if (s)
                answerPull(s);
    }

    // Must run in the worker's thread, to which the sockets belong; the destructor invokes it
    // there. The sockets are found as children of this object, which is why incomingConnection
    // gives them this parent.
    void closeAll()
    {
        close();
        for (QTcpSocket *s : findChildren<QTcpSocket *>())
            s->abort();
    }

protected:
    // Builds the socket itself instead of leaving it to QTcpServer, so that the TLS mode can
    // decide its class and certificate. Runs in the worker's thread.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket;
        if (m_owner->m_tls == LoopbackMeetingServer::Tls::None) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto *ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            const TestCertificates *c = m_owner->m_certificates;
            QString cert = c->serverCert, key = c->serverKey;
            if (m_owner->m_tls == LoopbackMeetingServer::Tls::Untrusted) {
                cert = c->untrustedCert;
                key = c->untrustedKey;
            } else if (m_owner->m_tls == LoopbackMeetingServer::Tls::OtherHost) {
                cert = c->otherHostCert;
                key = c->otherHostKey;
            }
            ssl->setLocalCertificate(cert);
            ssl->setPrivateKey(key, QSsl::Ec);
            // The server asks the client for no certificate; what the tests exercise is the
            // client's check of the server.
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            connect(ssl, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), ssl,
                    [ssl](const QList<QSslError> &) { ssl->ignoreSslErrors(); });
            ssl->startServerEncryption();
            socket = ssl;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Once the socket is deleted, the QPointers held by timers and pull lists turn null, which
        // is how late answers notice that the client has gone.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Called for each arrival of bytes, and returns without effect until the head and the whole
    // body are there. With a head of 100 bytes and a Content-Length of 20, it goes on once the
    // buffer holds 124 bytes: 100, the 4 of the blank line, and 20.
    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // Not HTTP (a TLS hello on the plain port, say): close at once.
        if (!buffer.isEmpty() && !(buffer.at(0) >= 'A' && buffer.at(0) <= 'Z')) {
            m_buffers.remove(socket);
            socket->abort();
            return;
        }
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer.left(headEnd);
        // Without a Content-Length the body counts as empty and the request is complete at the end
        // of its head.
        qint64 length = 0;
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() - headEnd - 4 < length)
            return;
        LoopbackMeetingServer::Recorded r;
        r.head = head;
        // The second word of the request line: "POST /rpc HTTP/1.1" gives "/rpc". A line without a
        // second word gives an empty path.
        r.path = head.left(head.indexOf('\r')).split(' ').value(1);
        r.body = buffer.mid(headEnd + 4, int(length));
        // Ends the life of the entry that buffer refers to, so buffer must not be used below; head
        // and body are copies.
        m_buffers.remove(socket);
        // One request per connection: bytes that arrive later must not start a second request
        // while this one is delayed or held.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

        auto msg = std::make_shared<rpc::MessageWrapper>();
        // A body that cannot be decoded is still recorded, with parsed false and type 0, and gets
        // status 400 unless a script for type 0 applies.
        r.parsed = msg->ParseFromString(decodeBase64(r.body.toStdString()));
        r.message = msg;
        // The script is taken before the request counts as arrived, so a test
        // that waits for a request and then scripts affects only later ones.
        const std::optional<LoopbackMeetingServer::Script> script = m_owner->takeScript(r.type());
        const int delayMs = m_owner->answerDelayMs(r.type());
        // Recorded before it is answered, so a test can see a request whose answer is still being
        // held. That a request has arrived does not mean the client has its reply.
        m_owner->record(r);
        // A script overrides the standing delay for the type, as it brings a delay of its own.
        if (delayMs <= 0 || script) {
            handle(socket, r, script);
            return;
        }
        QPointer<QTcpSocket> guarded(socket);
        // The lambda keeps its own copy of the request, whose message is shared by pointer, and a
        // guarded socket, as the client may hang up before the delay ends.
        QTimer::singleShot(delayMs, this, [this, guarded, r] {
            if (guarded)
                handle(guarded, r, std::nullopt);
        });
    }

    // Answers one request, by its script if there is one. The fields of a script are tried in a
    // fixed order and the first that applies wins: no answer, dropped connection, raw bytes, body,
    // status. A script with none of these set and status 200 just delays the usual answer.
    void handle(QTcpSocket *socket, const LoopbackMeetingServer::Recorded &r,
                const std::optional<LoopbackMeetingServer::Script> &script)
    {
        const int type = r.type();
        QPointer<QTcpSocket> guarded(socket);
        if (script) {
            // The socket stays open and silent, so the client runs into its own timeout.
            if (script->noAnswer)
                return;
            auto act = [this, guarded, script, r, type] {
                if (!guarded)
                    return;
                if (script->dropConnection) {
                    guarded->abort();
                } else if (script->rawResponse) {
                    send(guarded, *script->rawResponse);
                } else if (script->body) {
                    respond(guarded, script->status, *script->body);
                } else if (script->status != 200) {
                    respond(guarded, script->status, QByteArray("error"));
                } else if (type == rpc::MessageWrapper::kPullChangesMessage) {
                    holdPull(guarded);
                } else {
                    respond(guarded, 200, answer(*r.message));
                }
            };
            if (script->delayMs > 0)
                QTimer::singleShot(script->delayMs, this, act);
            else
                act();
            return;
        }
        if (!r.parsed) {
            respond(guarded, 400, QByteArray("bad request"));
            return;
        }
        if (type == rpc::MessageWrapper::kPullChangesMessage) {
            if (m_owner->m_relay)
                holdSessionPull(guarded, QByteArray::fromStdString(r.message->session_id()));
            else
                holdPull(guarded);
            return;
        }
        // The answer is made first because relay needs the ids in it. Relaying before responding
        // means the changes are already queued for the other sessions when the sender learns of
        // its success.
        const QByteArray body = answer(*r.message);
        if (m_owner->m_relay)
            relay(*r.message, body);
        respond(guarded, 200, body);
    }

    // --- one meeting for all clients -----------------------------------------------

    struct Session
    {
        // Changes relayed to this session since its last answered pull, and the sockets of pulls
        // still waiting for some.
        rpc::PullChangesMessageResult pending;
        bool hasPending = false;
        QList<QPointer<QTcpSocket>> held;
    };

    // Long poll for relay mode: answers at once if changes are pending, otherwise keeps the socket
    // until relay has some or the hold time runs out, when the reply is empty.
    void holdSessionPull(const QPointer<QTcpSocket> &socket, const QByteArray &sessionId)
    {
        Session &session = m_sessions[sessionId];
        if (session.hasPending) {
            answerSessionPull(socket, sessionId);
            return;
        }
        session.held.append(socket);
        QTimer::singleShot(holdMs.load(), this, [this, socket, sessionId] {
            // removeAll returning 0 means relay has already answered this pull, so the timer does
            // nothing.
            if (m_sessions[sessionId].held.removeAll(socket) > 0 && socket)
                answerSessionPull(socket, sessionId);
        });
    }

    // Hands over what is pending and empties it, so a change is delivered to a session once. The
    // sync time comes from a counter shared by all sessions and rises with each reply.
    void answerSessionPull(const QPointer<QTcpSocket> &socket, const QByteArray &sessionId)
    {
        Session &session = m_sessions[sessionId];
        rpc::PullChangesMessageResult reply;
        reply.CopyFrom(session.pending);
        session.pending.Clear();
        session.hasPending = false;
        reply.set_last_sync_time(++m_syncTime);
        respond(socket, 200, LoopbackMeetingServer::encode(reply));
    }

    // Hands a page or object change, with the ids just answered, to every
    // other signed-in client.
    void relay(const rpc::MessageWrapper &request, const QByteArray &answerBody)
    {
        // The session that sent the request; it is skipped below, so a client does not get its own
        // change back.
        const QByteArray from = QByteArray::fromStdString(request.session_id());
        const std::string answered = decodeBase64(answerBody.toStdString());
        if (request.type() == rpc::MessageWrapper::kLoginMessage) {
            // The new session's id is in the answer, not in the request. Looking it up creates the
            // entry, so changes made before the client's first pull are already kept for it.
            rpc::LoginMessageResult result;
            if (result.ParseFromString(answered))
                m_sessions[QByteArray::fromStdString(result.session_id())];
            return;
        }
        if (request.type() == rpc::MessageWrapper::kLogoutMessage) {
            m_sessions.remove(from);
            return;
        }
        rpc::PullChangesMessageResult change;
        if (request.type() == rpc::MessageWrapper::kPageMessage) {
            // Adding and deleting pages is passed on; other page messages stay between the client
            // and the server.
            const auto kind = request.page_message().page_message_type();
            if (kind != rpc::PageMessage::kAdd && kind != rpc::PageMessage::kDelete)
                return;
            rpc::MessageResult result;
            result.ParseFromString(answered);
            rpc::PageMessage *page = change.add_page_message();
            page->CopyFrom(request.page_message());
            // An added page gets its id from the server, so the id must come from the answer for
            // the other clients to know the page by the same one.
            page->set_page_id(result.page_id());
        } else if (request.type() == rpc::MessageWrapper::kCanvasObjectMessage) {
            rpc::CanvasObjectMessageResult result;
            result.ParseFromString(answered);
            rpc::CanvasObjectMessage *object = change.add_canvas_object_message();
            object->CopyFrom(request.canvas_object_message());
            // Likewise for an object sent without a uuid; one that came with a uuid gets the same
            // back.
            object->set_uuid(result.uuid());
        } else {
            return;
        }
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if (it.key() == from)
                continue;
            // MergeFrom appends to the repeated fields, so changes gathered between two pulls keep
            // the order in which they were relayed.
            it->pending.MergeFrom(change);
            it->hasPending = true;
            // Emptied before answering, for the sake of the timers in holdSessionPull. With
            // several pulls held for one session, the first live one takes the changes.
            const auto held = it->held;
            it->held.clear();
            for (const QPointer<QTcpSocket> &s : held)
                if (s)
                    answerSessionPull(s, it.key());
        }
    }

    // The same long poll without relay mode, with one list of pulls and one batch of changes
    // whatever the session. Here the changes come from inject.
    void holdPull(const QPointer<QTcpSocket> &socket)
    {
        if (m_hasPending) {
            answerPull(socket);
            return;
        }
        m_heldPulls.append(socket);
        QTimer::singleShot(holdMs.load(), this, [this, socket] {
            if (m_heldPulls.removeAll(socket) > 0 && socket)
                answerPull(socket);
        });
    }

    // Moves the batch into the reply; whichever pull is answered first gets it, and the next
    // starts from nothing.
    void answerPull(const QPointer<QTcpSocket> &socket)
    {
        rpc::PullChangesMessageResult reply;
        reply.CopyFrom(m_pending);
        m_pending.Clear();
        m_hasPending = false;
        reply.set_last_sync_time(++m_syncTime);
        respond(socket, 200, LoopbackMeetingServer::encode(reply));
    }

    // Makes the successful result for a request as base64. One counter serves all kinds of id and
    // rises with each call, so a login answered first gives session-1 and client-1, and a document
    // added next gives document-2.
    QByteArray answer(const rpc::MessageWrapper &request)
    {
        const QByteArray n = QByteArray::number(++m_nextId);
        switch (request.type()) {
        case rpc::MessageWrapper::kLoginMessage: {
            rpc::LoginMessageResult r;
            r.set_session_id(("session-" + n).toStdString());
            r.set_client_id(("client-" + n).toStdString());
            r.set_result_type(rpc::LoginMessageResult::Ok);
            return LoopbackMeetingServer::encode(r);
        }
        case rpc::MessageWrapper::kDocumentMessage: {
            rpc::MessageResult r;
            const auto &d = request.document_message();
            // Just an added document gets a new id; other document messages get back the id they
            // came with.
            if (d.document_message_type() == rpc::DocumentMessage::kAdd)
                r.set_document_id(("document-" + n).toStdString());
            else
                r.set_document_id(d.document_id());
            if (d.document_message_type() == rpc::DocumentMessage::kShare) {
                r.set_meeting_tuple(("tuple-" + n).toStdString());
                r.set_url(("http://127.0.0.1/meeting/" + n).toStdString());
            }
            r.set_result_type(rpc::Ok);
            return LoopbackMeetingServer::encode(r);
        }
        case rpc::MessageWrapper::kPageMessage: {
            rpc::MessageResult r;
            const auto &p = request.page_message();
            // In relay mode the id follows from the page's index, so clients that each add the
            // page at index 3 all get page-3 and mean the same page. Otherwise each added page
            // gets a fresh id.
            if (p.page_message_type() == rpc::PageMessage::kAdd && m_owner->m_relay)
                r.set_page_id("page-" + std::to_string(p.page_idx()));
            else if (p.page_message_type() == rpc::PageMessage::kAdd)
                r.set_page_id(("page-" + n).toStdString());
            else
                r.set_page_id(p.page_id());
            r.set_result_type(rpc::Ok);
            return LoopbackMeetingServer::encode(r);
        }
        case rpc::MessageWrapper::kCanvasObjectMessage: {
            rpc::CanvasObjectMessageResult r;
            const auto &c = request.canvas_object_message();
            r.set_uuid(c.uuid().empty() ? ("object-" + n).toStdString() : c.uuid());
            r.set_result_type(rpc::Ok);
            return LoopbackMeetingServer::encode(r);
        }
        case rpc::MessageWrapper::kStartSendFileMessage: {
            rpc::StartSendFileMessageResult r;
            r.set_send_file_id(("file-" + n).toStdString());
            return LoopbackMeetingServer::encode(r);
        }
        case rpc::MessageWrapper::kSendFileDataMessage: {
            rpc::SendFileDataMessageResult r;
            // The size of this piece alone, not a running total, sent as decimal text.
            r.set_data_size_received(std::to_string(request.send_file_data_message().bin_data().size()));
            return LoopbackMeetingServer::encode(r);
        }
        case rpc::MessageWrapper::kFinishSendFileMessage: {
            rpc::FinishSendFileMessageResult r;
            r.set_file_uri(("file:" + n).toStdString());
            return LoopbackMeetingServer::encode(r);
        }
        case rpc::MessageWrapper::kJoinMeetingMessage: {
            rpc::JoinMeetingMessageResult r;
            r.set_session_id(("session-" + n).toStdString());
            r.set_client_id(("client-" + n).toStdString());
            r.set_result_type(rpc::Ok);
            return LoopbackMeetingServer::encode(r);
        }
        default:
            return QByteArray(); // logout, tool: nothing to say
        }
    }

    // The length is stated and the connection announced as closing, in keeping with one request
    // per connection.
    void respond(const QPointer<QTcpSocket> &socket, int status, const QByteArray &body)
    {
        const QByteArray reason = status == 200 ? "OK" : "Error";
        send(socket,
             "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                 + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\nConnection: close\r\n\r\n" + body);
    }

    // disconnectFromHost closes after the written bytes have gone out, where abort would discard
    // them. A null socket means the client left first.
    void send(const QPointer<QTcpSocket> &socket, const QByteArray &bytes)
    {
        if (!socket)
            return;
        socket->write(bytes);
        socket->disconnectFromHost();
    }

    LoopbackMeetingServer *m_owner;
    // Bytes of requests not yet complete, by socket.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_heldPulls;
    rpc::PullChangesMessageResult m_pending;
    bool m_hasPending = false;
    QHash<QByteArray, Session> m_sessions;
    // Raised before use, so the first pull answered reports 1001.
    long long m_syncTime = 1000;
    int m_nextId = 0;
};

// --- server --------------------------------------------------------------------------

int LoopbackMeetingServer::Recorded::type() const
{
    // 0 stands for a request that could not be parsed; scripts, delays and filters see it as that
    // type.
    return parsed ? int(message->type()) : 0;
}

// The certificates are kept by pointer and read again for each TLS connection, so they must
// outlive the server.
LoopbackMeetingServer::LoopbackMeetingServer(Tls tls, const TestCertificates *certificates)
    : m_tls(tls), m_certificates(certificates)
{
}

// The order matters: the sockets are closed in their own thread, then the event loop is ended and
// waited for. After that no code runs in the worker's thread, and the worker can be deleted from
// here.
LoopbackMeetingServer::~LoopbackMeetingServer()
{
    if (m_thread) {
        QMetaObject::invokeMethod(m_worker, "closeAll", Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
        delete m_thread;
    }
}

// Call once per object. Port 0 lets the system choose a free port, which is kept in m_port. A TLS
// mode without certificates is refused before the thread is made; if listening fails, the thread
// runs on until the destructor ends it.
bool LoopbackMeetingServer::start(quint16 port)
{
    if (m_tls != Tls::None && !m_certificates)
        return false;
    m_thread = new QThread;
    m_worker = new MeetingServerWorker(this);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    bool ok = false;
    // Listening must happen in the worker's thread, where connections are then handled. The
    // blocking call lets the lambda use ok and port by reference.
    QMetaObject::invokeMethod(
        m_worker, [&] { ok = m_worker->listen(QHostAddress::LocalHost, port); },
        Qt::BlockingQueuedConnection);
    m_port = ok ? m_worker->serverPort() : 0;
    return ok;
}

// Scripts for one type are used in the order they were added. A times of 0 or less keeps the
// script until clearScripts, so later ones for that type are not reached.
void LoopbackMeetingServer::script(int messageType, const Script &script, int times)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.append({messageType, script, times});
}

std::optional<LoopbackMeetingServer::Script> LoopbackMeetingServer::takeScript(int type)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_scripts.size(); ++i) {
        ScriptEntry &e = m_scripts[i];
        if (e.type != type)
            continue;
        // Copied first, as removeAt ends the life of the entry e refers to. With times 2, the
        // first use leaves 1 and the second reaches 0 and removes the entry.
        Script s = e.script;
        if (e.times > 0 && --e.times == 0)
            m_scripts.removeAt(i);
        return s;
    }
    return std::nullopt;
}

void LoopbackMeetingServer::clearScripts()
{
    QMutexLocker lock(&m_mutex);
    m_scripts.clear();
}

void LoopbackMeetingServer::setAnswerDelayMs(int messageType, int ms)
{
    QMutexLocker lock(&m_mutex);
    m_delays[messageType] = ms;
}

int LoopbackMeetingServer::answerDelayMs(int messageType) const
{
    QMutexLocker lock(&m_mutex);
    // A type without a set delay gives 0, which means answer at once.
    return m_delays.value(messageType);
}

// Returns before the worker has taken the changes. They cross threads as bytes, since a queued
// call can copy a QByteArray without a registered type.
void LoopbackMeetingServer::injectChanges(const rpc::PullChangesMessageResult &changes)
{
    const std::string bytes = changes.SerializePartialAsString();
    QMetaObject::invokeMethod(m_worker, "inject", Qt::QueuedConnection,
                              Q_ARG(QByteArray, QByteArray::fromStdString(bytes)));
}

void LoopbackMeetingServer::setPullHoldMs(int ms)
{
    m_worker->holdMs.store(ms);
}

// Called in the worker's thread; wakes the tests blocked in waitForRequests so that they count
// again.
void LoopbackMeetingServer::record(const Recorded &r)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(r);
    m_arrived.wakeAll();
}

// A snapshot: requests that arrive later do not appear in the returned list.
QList<LoopbackMeetingServer::Recorded> LoopbackMeetingServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<LoopbackMeetingServer::Recorded> LoopbackMeetingServer::requestsOfType(int messageType) const
{
    QList<Recorded> out;
    for (const Recorded &r : requests())
        if (r.type() == messageType)
            out.append(r);
    return out;
}

// Counts from the start of the server, so requests recorded before the call are included; a
// negative type counts requests of any type. The deadline is fixed once, so wakeups for other
// types do not lengthen the wait, and the mutex is released while waiting so that record can add
// to the list.
bool LoopbackMeetingServer::waitForRequests(int count, int messageType, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    for (;;) {
        int n = 0;
        for (const Recorded &r : m_requests)
            if (messageType < 0 || r.type() == messageType)
                ++n;
        if (n >= count)
            return true;
        if (!m_arrived.wait(&m_mutex, deadline))
            return false;
    }
}

// Serializes without insisting on required fields, so a test can send an incomplete message, and
// wraps the bytes in base64 as the requests are.
QByteArray LoopbackMeetingServer::encode(const google::protobuf::Message &message)
{
    const std::string bytes = message.SerializePartialAsString();
    return QByteArray::fromStdString(
        encodeBase64(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()));
}

#include "meetingserver.moc"
