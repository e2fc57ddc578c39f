#pragma once
// A real meeting server for the tests: HTTP or HTTPS on 127.0.0.1, one POST
// per request with a base64 MessageWrapper body, answered by request type with
// ids of its own. It records every request, holds pull requests until a
// change is injected or the hold time passes, and can be scripted per request
// type. It runs on a thread of its own, so blocking clients can talk to it.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSslCertificate>
#include <QString>
#include <QWaitCondition>

#include <memory>
#include <optional>

namespace google::protobuf {
class Message;
}
namespace com::kelvra::server::core::rpc {
class MessageWrapper;
class PullChangesMessageResult;
} // namespace com::kelvra::server::core::rpc

class QThread;
class MeetingServerWorker;

// Certificates made with openssl at test time: a test CA, a server
// certificate for 127.0.0.1 and localhost signed by it, a self-signed one
// with the same names (untrusted) and one signed by the CA for another host.
class TestCertificates
{
public:
    bool create(const QString &folder, QString *error = nullptr);
    // Adds the test CA to the default TLS configuration of this process.
    void trustCa() const;

    QString caCert, serverCert, serverKey, untrustedCert, untrustedKey, otherHostCert, otherHostKey;
};

class LoopbackMeetingServer
{
public:
    enum class Tls { None, Trusted, Untrusted, OtherHost };

    // How to answer the next request(s) of one type.
    struct Script
    {
        int status = 200;
        int delayMs = 0;
        bool noAnswer = false; // keep the connection open, never answer
        bool dropConnection = false; // close the connection without an answer
        std::optional<QByteArray> body; // this reply body instead of the normal one
        std::optional<QByteArray> rawResponse; // these bytes instead of a whole HTTP response
    };

    struct Recorded
    {
        QByteArray head; // request line and headers
        QByteArray path;
        QByteArray body;
        bool parsed = false;
        std::shared_ptr<const com::kelvra::server::core::rpc::MessageWrapper> message;
        int type() const;
    };

    explicit LoopbackMeetingServer(Tls tls = Tls::None, const TestCertificates *certificates = nullptr);
    ~LoopbackMeetingServer();

    bool start(quint16 port = 0);
    quint16 port() const { return m_port; }

    // Scripts the next `times` requests of a MessageWrapper type (-1: all).
    void script(int messageType, const Script &script, int times = 1);
    void clearScripts();
    // Answers every request of a type this much later than it would, as it
    // would otherwise (relayed, held); 0 ends the delay.
    void setAnswerDelayMs(int messageType, int ms);
    // Changes for the next pull reply; a held pull is answered at once.
    void injectChanges(const com::kelvra::server::core::rpc::PullChangesMessageResult &changes);
    void setPullHoldMs(int ms);
    // One meeting for every client signed in: pages are named by their
    // index, and each client's page and object changes go to the other
    // clients' pulls (pull-held by session). Set before start().
    void setRelay(bool on) { m_relay = on; }

    QList<Recorded> requests() const;
    QList<Recorded> requestsOfType(int messageType) const;
    // Waits until at least count requests (of a type, or any with -1) arrived.
    bool waitForRequests(int count, int messageType = -1, int timeoutMs = 10000) const;

    // The base64 text of a message, as a reply body.
    static QByteArray encode(const google::protobuf::Message &message);

private:
    friend class MeetingServerWorker;
    struct ScriptEntry
    {
        int type;
        Script script;
        int times;
    };
    std::optional<Script> takeScript(int type);
    int answerDelayMs(int type) const;
    void record(const Recorded &r);

    Tls m_tls;
    bool m_relay = false;
    const TestCertificates *m_certificates;
    quint16 m_port = 0;
    QThread *m_thread = nullptr;
    MeetingServerWorker *m_worker = nullptr;

    mutable QMutex m_mutex;
    mutable QWaitCondition m_arrived;
    QList<Recorded> m_requests;
    QList<ScriptEntry> m_scripts;
    QHash<int, int> m_delays;
};
