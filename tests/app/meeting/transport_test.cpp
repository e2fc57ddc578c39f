// The HTTP transport against the loopback meeting server.
#include "meetingfixture.h"

#include "meeting/netengine.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <memory>

using namespace meetingtest;
using Script = LoopbackMeetingServer::Script;

namespace {

// Wraps a session id in a logout message and turns it into request text. Every scripted answer
// below is registered for this message type, so a request of another type would miss its script.
// The session id comes back out of the server's recorded messages and tells the requests apart.
std::string logoutText(const char *session)
{
    rpc::MessageWrapper w;
    w.set_type(rpc::MessageWrapper::kLogoutMessage);
    w.set_session_id(session);
    return requestText(w);
}

// Receives completed queued requests (through Request::receiver).
class Completions : public QObject
{
public:
    // Copies of the fields a test looks at, because the request itself is deleted in the callback.
    // The id is -1 when a request carries no context.
    struct Done
    {
        int id;
        bool succeeded;
        QString body;
    };
    // Returns a copy taken under the lock, so a test can poll and index it while callbacks go on
    // appending to the list.
    QList<Done> done() const
    {
        QMutexLocker lock(&mutex);
        return list;
    }
    // Static so that it can be passed as a plain function; the Completions object is found again
    // through the request's receiver pointer, which must outlive every request still to be
    // delivered.
    static void callback(Request *request)
    {
        auto *self = static_cast<Completions *>(request->receiver);
        QMutexLocker lock(&self->mutex);
        self->list.append({request->context.value_or(-1), request->succeeded, request->body});
        // A delivered request is freed here and nowhere else in these tests, so its fields have to
        // be copied first.
        delete request;
    }
    // Mutable so that the const done() can lock it too.
    mutable QMutex mutex;
    QList<Done> list;
};

class TransportTest : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs against a server
    // that did not start.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Gives an engine that is ready for both direct and queued requests. Without setActive(true)
    // the queued ones would be dropped without a callback, as the inactive engine test shows.
    std::unique_ptr<NetEngine> engine(const HttpConfiguration &c)
    {
        auto e = std::make_unique<NetEngine>();
        e->setConfiguration(c);
        e->setActive(true);
        return e;
    }

    // Made anew for each test, so request counts start at zero. As a fixture member it outlives
    // the engine held in the test body.
    LoopbackMeetingServer server;
};

} // namespace

TEST_F(TransportTest, OnlyStatus200SucceedsAndTheReplyStopsAtTheFirstZeroByte)
{
    struct Case
    {
        const char *name;
        Script script;
        bool ok;
        // What the caller's string must hold afterwards: the answer on success, the text it held
        // before on failure.
        QString reply;
    };
    Script empty;
    empty.body = QByteArray();
    Script nul;
    // The length is given because the constructor would otherwise stop at the zero byte: 3
    // letters, the zero and 3 letters make 7, of which only "abc" may reach the caller.
    nul.body = QByteArray("abc\0def", 7);
    Script status500;
    status500.status = 500;
    Script dropped;
    dropped.dropConnection = true;
    Script delayed;
    delayed.delayMs = 150;
    delayed.body = QByteArray("late");
    const Case cases[] = {
        {"empty body", empty, true, QString()},
        {"zero byte", nul, true, QStringLiteral("abc")},
        {"status 500", status500, false, QStringLiteral("unchanged")},
        {"dropped connection", dropped, false, QStringLiteral("unchanged")},
        {"delayed answer", delayed, true, QStringLiteral("late")},
    };
    auto e = engine(configurationFor(server.port()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Qt sends a request again once when the connection closes without
        // an answer: a dropped connection has to drop the retry too.
        server.script(rpc::MessageWrapper::kLogoutMessage, c.script, c.script.dropConnection ? 3 : 1);
        // Set again for each case, so that an earlier answer cannot pass for this one and an
        // untouched string can be recognised.
        QString reply = QStringLiteral("unchanged");
        EXPECT_EQ(e->httpSendDataSync(logoutText("s").c_str(), reply), c.ok);
        EXPECT_EQ(reply, c.reply);
    }
    const auto recorded = server.requests();
    // Five cases send at least five requests; the repeated send after a dropped connection can add
    // more, so the exact number is left open.
    ASSERT_GE(recorded.size(), 5);
    EXPECT_EQ(recorded.first().path, "/pb");
    EXPECT_TRUE(recorded.first().head.startsWith("POST /pb HTTP/1.1"));
    // Header names are case-insensitive in HTTP, hence the lower-casing before the search.
    EXPECT_FALSE(recorded.first().head.toLower().contains("cookie"));
    EXPECT_FALSE(recorded.first().head.toLower().contains("authorization"));
    EXPECT_EQ(recorded.first().message->session_id(), "s");
}

TEST_F(TransportTest, FailureLineCarriesTheRequestId)
{
    auto e = engine(configurationFor(server.port()));
    Script status500;
    status500.status = 500;
    server.script(rpc::MessageWrapper::kLogoutMessage, status500);
    QString reply;
    // The capture encloses just the one call, so the text holds that call's output. The check in
    // between is non-fatal, which lets the capture be ended whatever the result.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(e->httpSendDataSync(logoutText("s").c_str(), reply));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("bool NetEngine::httpSendDataImpl(const Request*, QString&), failure!: "),
              std::string::npos)
        << out;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto at = out.find("failure!: ");
    // "failure!: " is 10 characters long, so the id starts at + 10. Trimming removes the line end;
    // if anything but a number were left, toLongLong would give 0 and the comparison with the
    // clock would fail.
    const qint64 id = QString::fromStdString(out.substr(at + 10)).trimmed().toLongLong();
    EXPECT_LE(std::llabs(id - now), 60) << "ids count up from the clock's seconds";
}

// Neither setConfiguration nor setActive is called. The call has to return false by itself, leave
// the caller's string alone and open no request to the running server.
TEST_F(TransportTest, UnconfiguredEngineFailsWithoutNetwork)
{
    NetEngine e;
    QString reply = QStringLiteral("x");
    EXPECT_FALSE(e.httpSendDataSync(logoutText("s").c_str(), reply));
    EXPECT_EQ(reply, "x");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TransportTest, RequestWithoutAnswerTimesOut)
{
    auto e = engine(configurationFor(server.port()));
    e->setTimeoutMs(300);
    Script silent;
    silent.noAnswer = true;
    server.script(rpc::MessageWrapper::kLogoutMessage, silent);
    QElapsedTimer t;
    t.start();
    QString reply;
    EXPECT_FALSE(e->httpSendDataSync(logoutText("s").c_str(), reply));
    // A loose bound for slow machines, yet far enough below 30 seconds to show that the 300 ms set
    // above ended the call.
    EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(TransportTest, OversizedReplyFailsBeforeItIsRead)
{
    auto e = engine(configurationFor(server.port()));
    Script huge;
    // The header announces 200000000 bytes while four follow, so the announced length alone has to
    // be enough to refuse the reply.
    huge.rawResponse = QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\n\r\nQUJD");
    server.script(rpc::MessageWrapper::kLogoutMessage, huge);
    QString reply;
    EXPECT_FALSE(e->httpSendDataSync(logoutText("s").c_str(), reply));

    // Without a length header the count of received bytes decides.
    e->setMaxReplyBytes(1000);
    Script streamed;
    // 5000 bytes against the limit of 1000. With no length header, closing the connection is what
    // marks the end of the body.
    streamed.rawResponse = QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + QByteArray(5000, 'A');
    server.script(rpc::MessageWrapper::kLogoutMessage, streamed);
    EXPECT_FALSE(e->httpSendDataSync(logoutText("s").c_str(), reply));
    Script small;
    // 900 bytes stay under the limit of 1000 and must arrive whole, which also shows that the two
    // refused replies left the engine usable.
    small.body = QByteArray(900, 'A');
    server.script(rpc::MessageWrapper::kLogoutMessage, small);
    EXPECT_TRUE(e->httpSendDataSync(logoutText("s").c_str(), reply));
    EXPECT_EQ(reply.size(), 900);
}

// The 200 ms delay gives a second request sent side by side the chance to finish first. Completion
// ids 1 and then 2, with the server's record in the same order, show that it waited.
TEST_F(TransportTest, QueuedRequestsGoOutInOrderEachAfterThePreviousCallback)
{
    auto e = engine(configurationFor(server.port()));
    Completions done;
    Script slow;
    slow.delayMs = 200;
    server.script(rpc::MessageWrapper::kLogoutMessage, slow);
    // The third argument is the context that Completions reports as id; the last one is the
    // receiver its callback casts back.
    e->httpSendDataAsync(
        new Request(QString::fromStdString(logoutText("first")), 0, 1, &Completions::callback, &done));
    e->httpSendDataAsync(
        new Request(QString::fromStdString(logoutText("second")), 0, 2, &Completions::callback, &done));
    // Also protects the receiver: it is declared after the engine and so destroyed before it, and
    // no callback may be outstanding by then.
    ASSERT_TRUE(waitUntil([&] { return done.done().size() == 2; }));
    EXPECT_EQ(done.done().at(0).id, 1);
    EXPECT_EQ(done.done().at(1).id, 2);
    EXPECT_TRUE(done.done().at(0).succeeded);
    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded.at(0).message->session_id(), "first");
    EXPECT_EQ(recorded.at(1).message->session_id(), "second");
}

// After a failure the body still holds the text that was sent, so a callback must look at
// succeeded before it treats the body as an answer.
TEST_F(TransportTest, FailedQueuedRequestKeepsItsTextAndSaysSo)
{
    auto e = engine(configurationFor(server.port()));
    Completions done;
    Script status500;
    status500.status = 500;
    server.script(rpc::MessageWrapper::kLogoutMessage, status500);
    const QString text = QString::fromStdString(logoutText("s"));
    e->httpSendDataAsync(new Request(text, 0, 7, &Completions::callback, &done));
    ASSERT_TRUE(waitUntil([&] { return done.done().size() == 1; }));
    EXPECT_FALSE(done.done().first().succeeded);
    EXPECT_EQ(done.done().first().body, text);
}

// The engine is built by hand because the fixture's helper would activate it. Activation must wait
// until the first request is gone, or that request could be sent after all.
TEST_F(TransportTest, InactiveEngineDropsQueuedRequestsWithoutCallback)
{
    NetEngine e;
    e.setConfiguration(configurationFor(server.port()));
    Completions done;
    e.httpSendDataAsync(
        new Request(QString::fromStdString(logoutText("dropped")), 0, 1, &Completions::callback, &done));
    // The consumer takes it at once and drops it; wait until its queue is idle again.
    const int wakes = e.consumerThread()->wakeCount();
    ASSERT_TRUE(waitUntil([&] { return e.consumerThread()->wakeCount() > wakes; }, 5000));
    e.setActive(true);
    e.httpSendDataAsync(
        new Request(QString::fromStdString(logoutText("sent")), 0, 2, &Completions::callback, &done));
    ASSERT_TRUE(waitUntil([&] { return done.done().size() == 1; }));
    // Id 2 as the sole completion and one recorded request show that the first was neither
    // reported nor sent.
    EXPECT_EQ(done.done().first().id, 2);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().message->session_id(), "sent");
}

// Once queued, a request belongs to the consumer thread, which may drop it at
// once: queueing must not read it afterwards (the sanitizer sees that).
TEST_F(TransportTest, QueueingDoesNotTouchARequestTheConsumerMayAlreadyHaveDropped)
{
    // Left inactive, so the consumer discards requests while the loop is still queueing more. The
    // many rounds give the two threads many chances to meet on the same request.
    NetEngine e;
    e.setConfiguration(configurationFor(server.port()));
    for (int i = 0; i < 20000; ++i)
        e.httpSendDataAsync(new Request(QStringLiteral("x"), i));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TransportTest, IdleConsumerSendsNothingAndWakesAboutOnceASecond)
{
    auto e = engine(configurationFor(server.port()));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(waitUntil([&] { return e->consumerThread()->wakeCount() >= 2; }, 5000));
    // The first wake may come early, but the second follows about a second later; 900 leaves some
    // slack for the timer. A consumer that spun would reach two wakes almost at once.
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TransportTest, DeletingTheEngineDropsQueuedRequestsAndEndsTheOneInFlight)
{
    auto e = engine(configurationFor(server.port()));
    Completions done;
    Script silent;
    silent.noAnswer = true;
    server.script(rpc::MessageWrapper::kLogoutMessage, silent);
    e->httpSendDataAsync(
        new Request(QString::fromStdString(logoutText("in flight")), 0, 1, &Completions::callback, &done));
    // Once the server has the first request it is surely in flight, and being unanswered it keeps
    // the next one waiting in the queue.
    ASSERT_TRUE(server.waitForRequests(1));
    e->httpSendDataAsync(
        new Request(QString::fromStdString(logoutText("queued")), 0, 2, &Completions::callback, &done));
    QThread *consumer = e->consumerThread();
    QElapsedTimer t;
    t.start();
    // The checks below do not wait, so the callback of the request in flight must have run by the
    // time the destructor returns.
    e.reset();
    EXPECT_LT(t.elapsed(), 5000) << "not the 30 s time-out";
    Q_UNUSED(consumer);
    ASSERT_EQ(done.done().size(), 1) << "the queued one is dropped";
    EXPECT_EQ(done.done().first().id, 1);
    EXPECT_FALSE(done.done().first().succeeded);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(TransportTest, CancelEndsAPollInFlightOnAnotherThread)
{
    auto e = engine(configurationFor(server.port()));
    Script silent;
    silent.noAnswer = true;
    server.script(rpc::MessageWrapper::kLogoutMessage, silent, -1);
    CancelToken token;
    // Starts at -1, which the sender never stores, so a call that did not return differs from both
    // failure (0) and success (1).
    std::atomic<int> result{-1};
    QThread *sender = QThread::create([&] {
        QString reply;
        result = e->httpSendDataSync(logoutText("s").c_str(), reply, &token) ? 1 : 0;
    });
    sender->start();
    // Cancelling before this point could hit the token before the request is sent, which is a
    // different case from ending one in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    e->cancel(&token);
    EXPECT_TRUE(sender->wait(5000));
    // A QThread must have finished before it is deleted, hence the wait first. The lambda also
    // refers to local variables of this test.
    delete sender;
    EXPECT_EQ(result.load(), 0);
    QString reply;
    EXPECT_FALSE(e->httpSendDataSync(logoutText("s").c_str(), reply, &token)) << "a cancelled token stays so";
    // Still one request: the second call with the cancelled token failed before it reached the
    // server.
    EXPECT_EQ(server.requests().size(), 1);
}

// --- HTTPS ------------------------------------------------------------------------------

class HttpsTransportTest : public ::testing::Test
{
protected:
    // Each call gets its own server and engine, so no connection or TLS state carries over between
    // the cases. The engine is not activated, since a synchronous request does not need it.
    bool send(LoopbackMeetingServer::Tls tls, const QString &protocol)
    {
        LoopbackMeetingServer server(tls, &certificates());
        // A fatal assertion cannot be used in a function that returns a value, so this one only
        // records the failure.
        EXPECT_TRUE(server.start());
        NetEngine e;
        e.setConfiguration(configurationFor(server.port(), protocol));
        QString reply;
        return e.httpSendDataSync(logoutText("s").c_str(), reply);
    }
};

TEST_F(HttpsTransportTest, OnlyAVerifiedServerIsSpokenTo)
{
    // The control case: it shows that the TLS set-up works at all, so the refusals below come from
    // the certificate or the missing TLS.
    EXPECT_TRUE(send(LoopbackMeetingServer::Tls::Trusted, QStringLiteral("https")));
    EXPECT_FALSE(send(LoopbackMeetingServer::Tls::Untrusted, QStringLiteral("https"))) << "unknown issuer";
    EXPECT_FALSE(send(LoopbackMeetingServer::Tls::OtherHost, QStringLiteral("https")))
        << "another host's name";
    EXPECT_FALSE(send(LoopbackMeetingServer::Tls::None, QStringLiteral("https")))
        << "no fallback to plain HTTP";
}
