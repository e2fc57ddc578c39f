// The meeting request layer against the loopback meeting server, and the
// whole client end to end over HTTP and HTTPS.
#include "meetingfixture.h"

#include "items/shapebaseitem.h"
#include "meeting/listenerthread.h"
#include "meeting/netengine.h"
#include "meeting/remoter.h"

#include "childprogram.h"

#include <QSignalSpy>

#include <memory>

using namespace meetingtest;
using Script = LoopbackMeetingServer::Script;

namespace {

// Returns an owning raw pointer, which each caller puts in a unique_ptr. The tests pass the item's
// address to Remoter and read its m_id, so the shape mode it is built with plays no part in the
// checks.
ShapeBaseItem *newItem()
{
    return new ShapeBaseItem(static_cast<ShapeMode::Mode>(0));
}

// Collects the debug output of a scope.
class DebugCapture
{
public:
    // A Qt message handler is a plain function without a context pointer, so the lines have to be
    // static. Only one capture may therefore be alive at a time: a second one would empty the
    // lines of the first.
    DebugCapture()
    {
        // Emptied before the handler goes in; in the other order a line logged between the two
        // steps would be lost.
        s_lines.clear();
        m_previous = qInstallMessageHandler(&DebugCapture::handler);
    }
    // Puts the earlier handler back, so captures have to end in the reverse order of their start.
    ~DebugCapture() { qInstallMessageHandler(m_previous); }
    QString text() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines.join('\n');
    }

private:
    // Runs on whichever thread logs, hence the lock. Messages are stored and not passed on to the
    // previous handler, so they do not show in the test output while a capture is alive.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&s_mutex);
        s_lines << message;
    }
    // Being static, it can be locked from the const text() without being mutable.
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

class RemoterTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // The settings are written first because the Remoter constructor reads them and signs in by
    // itself; there is no separate login call. The object is returned whether or not the login
    // worked, so callers check isActive().
    std::unique_ptr<Remoter> signIn(const QString &user = QStringLiteral("ann"))
    {
        storeSettings(server.port(), QStringLiteral("http"), user, QStringLiteral("pa55"));
        return std::make_unique<Remoter>("Linux 0.8.0 (2502)");
    }

    // The order of these members matters. The guard takes the address of the store, so the store
    // comes first; on destruction the server goes first, then the guard, then the store it points
    // to.
    MemorySecretStore store;
    seams::ScopedInstall<SecretStore> storeGuard{&store};
    LoopbackMeetingServer server;
};

} // namespace

TEST_F(RemoterTest, ServerNoneMeansNoTransportAndNoRequest)
{
    storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pa55"));
    // Replaces only the server settings stored just above. User and password stay valid, so the
    // name "none" is the one thing that can keep the client from signing in.
    HttpConfiguration::postConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("none"),
                                         QString::number(server.port()), QStringLiteral("http"),
                                         QStringLiteral("/pb"));
    Remoter r("info");
    EXPECT_EQ(r.engine(), nullptr);
    EXPECT_FALSE(r.isActive());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RemoterTest, NoStoredUserMeansNoLogin)
{
    auto r = signIn(QString());
    // Unlike with the server "none", the engine exists here and merely has no login. Code that
    // uses engine() has to expect both a null pointer and an inactive engine.
    EXPECT_NE(r->engine(), nullptr);
    EXPECT_FALSE(r->engine()->isActive());
    EXPECT_FALSE(r->isActive());
    // Must return without sending anything, which the empty request list below proves.
    r->createDocument("doc");
    EXPECT_TRUE(server.requests().isEmpty()) << "no document before a login";
}

TEST_F(RemoterTest, PlainHttpNeedsTheUsersConfirmation)
{
    storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pa55"),
                  false);
    // The last argument above withholds the confirmation. The other settings are those signIn()
    // uses with success, so the missing confirmation alone stops the login.
    Remoter r("info");
    EXPECT_FALSE(r.isActive());
    EXPECT_TRUE(server.requests().isEmpty()) << "the password never went out in clear";
}

TEST_F(RemoterTest, LoginSendsTheStoredSignInAndKeepsTheIds)
{
    // Starts before signIn(), because the login and its log lines happen inside the Remoter
    // constructor.
    DebugCapture log;
    auto r = signIn();
    ASSERT_TRUE(r->isActive());
    const auto logins = server.requestsOfType(rpc::MessageWrapper::kLoginMessage);
    ASSERT_EQ(logins.size(), 1);
    const rpc::MessageWrapper &w = *logins.first().message;
    EXPECT_FALSE(w.has_session_id());
    EXPECT_EQ(w.login_message().user(), "ann");
    EXPECT_EQ(w.login_message().password(), "pa55");
    // The field is sent although it is empty. The value alone could not show this, since an unset
    // string also reads as "".
    EXPECT_TRUE(w.login_message().has_pwh());
    EXPECT_EQ(w.login_message().pwh(), "");
    EXPECT_EQ(w.login_message().api(), "1");
    // signIn() passes the text without the " [4]"; the request builder appends it.
    EXPECT_EQ(w.login_message().info(), "Linux 0.8.0 (2502) [4]");
    HttpConfiguration c;
    // Reads the stored settings back with empty arguments, so the expected duuid is the one in the
    // configuration and not a literal in the test.
    c.parseConfiguration(QStringLiteral("ServerSettings"), {}, {}, {}, {});
    EXPECT_EQ(QString::fromStdString(w.login_message().duuid()), c.duuid);
    EXPECT_EQ(r->sessionId(), "session-1");
    EXPECT_EQ(r->clientId(), "client-1");
    // Also shows that the capture works. With an empty log the two negative checks that follow
    // would pass without proving anything.
    EXPECT_TRUE(log.text().contains("client_id: client-1"));
    EXPECT_FALSE(log.text().contains("session-1"));
    EXPECT_FALSE(log.text().contains("pa55"));
}

TEST_F(RemoterTest, OnlyAReadableOkLoginWithASessionSignsIn)
{
    struct Case
    {
        const char *name;
        // A function and not a finished Script, so each reply is built only when its turn comes in
        // the loop.
        std::function<Script()> reply;
    };
    auto body = [](const rpc::LoginMessageResult &m) {
        Script s;
        s.body = LoopbackMeetingServer::encode(m);
        return s;
    };
    const Case cases[] = {
        {"unable to login",
         [&] {
             rpc::LoginMessageResult m;
             m.set_session_id("s");
             m.set_result_type(rpc::LoginMessageResult::UnableToLogin);
             return body(m);
         }},
        {"empty session",
         [&] {
             rpc::LoginMessageResult m;
             // The session is set to "" and not left out, because session_id is a required field.
             // The result type stays unset and reads as Ok, so the empty session alone has to
             // refuse the login.
             m.set_session_id("");
             return body(m);
         }},
        {"error page with status 200",
         [] {
             Script s;
             // Arrives with the default status, so a client that looked only at the HTTP status
             // would take this page for a successful login.
             s.body = QByteArray("<html>busy</html>");
             return s;
         }},
        {"status 503",
         [] {
             Script s;
             s.status = 503;
             return s;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Queued before signIn(), since the constructor sends the login at once. A scripted reply
        // serves one request, so each round needs its own.
        server.script(rpc::MessageWrapper::kLoginMessage, c.reply());
        auto r = signIn();
        EXPECT_FALSE(r->isActive());
        EXPECT_TRUE(r->sessionId().empty());
        // Tried after each refused login; the check after the loop covers all four attempts
        // together.
        r->createDocument("doc");
    }
    EXPECT_TRUE(server.requestsOfType(rpc::MessageWrapper::kDocumentMessage).isEmpty());
}

TEST_F(RemoterTest, SynchronousOperationsUseOnlyWhatTheReplyHolds)
{
    auto r = signIn();
    ASSERT_TRUE(r->isActive());
    r->createDocument("Lesson");
    // The numbers in this test run on through document-2, tuple-3 and page-4. The share that fails
    // in between takes no number.
    EXPECT_EQ(r->documentId(), "document-2");

    // Filled beforehand so that a failed call that cleared or overwrote its output arguments would
    // be noticed.
    std::string tuple = "old", url = "old";
    Script failing;
    failing.status = 500;
    server.script(rpc::MessageWrapper::kDocumentMessage, failing);
    r->shareDocument(tuple, url);
    EXPECT_EQ(tuple, "old");
    EXPECT_EQ(url, "old");
    DebugCapture log;
    // The failing reply was used up by the first attempt, so this one gets the server's normal
    // answer and both strings are replaced.
    r->shareDocument(tuple, url);
    EXPECT_EQ(tuple, "tuple-3");
    EXPECT_FALSE(url.empty());
    EXPECT_FALSE(log.text().contains("tuple-3")) << "the joining ID stays out of the log";

    std::string pageId = "mine";
    // Action 0 adds a page, and the ID in the reply replaces the "mine" passed in.
    r->page(0, pageId, 1, 0, 800, 600);
    EXPECT_EQ(pageId, "page-4");
    rpc::MessageResult other;
    other.set_page_id("theirs");
    Script answer;
    answer.body = LoopbackMeetingServer::encode(other);
    server.script(rpc::MessageWrapper::kPageMessage, answer);
    // Action 1 deletes. The scripted reply carries the ID "theirs", so a client that copied the ID
    // from every page reply would end up with it instead of page-4.
    r->page(1, pageId, 0, 0, 0, 0);
    EXPECT_EQ(pageId, "page-4") << "a deletion's reply is not used";

    Script failingLogout;
    failingLogout.status = 500;
    server.script(rpc::MessageWrapper::kLogoutMessage, failingLogout);
    // The server answers this with status 500, yet the client has to count as signed out
    // afterwards: the local state does not depend on the reply.
    r->logout();
    EXPECT_FALSE(r->isActive());
    EXPECT_EQ(r->sessionId(), "session-1") << "ids stay after logout";
}

TEST_F(RemoterTest, CanvasRequestsAddOrChangeByTheUuid)
{
    auto r = signIn();
    ASSERT_TRUE(r->isActive());
    std::unique_ptr<ShapeBaseItem> item(newItem());
    // An empty remote uuid means the server does not know the object yet and gives kAdd; the next
    // call passes "U" and gives kChange. The line and rectangle pairs follow the same rule.
    r->addText(item.get(), "", item->m_id, "<b>x</b>", 1, 2, 3, 4, "#000000", nullptr, 1, "P");
    r->addText(item.get(), "U", item->m_id, "<b>x</b>", 1, 2, 3, 4, nullptr, nullptr, 1, "P");
    r->sendLine(item.get(), "", item->m_id, 2, 0, 0, 5, 5, nullptr, 1, 1, "P");
    r->sendLine(item.get(), "U", item->m_id, 2, 0, 0, 5, 5, nullptr, 1, 1, "P");
    r->sendRect(item.get(), "", item->m_id, 4, 0, 0, 5, 5, nullptr, 1, 0, 1, "P");
    r->sendRect(item.get(), "U", item->m_id, 4, 0, 0, 5, 5, nullptr, 1, 0, 1, "P");
    r->addPen(item.get(), "", item->m_id, {{1, 1}, {2, 2}, {3, 3}}, "P", 0, "#ff0000", 1, 2, true);
    r->deleteObject("U", "P");
    // The calls above do not wait for the server, so the list may be read only after all eight
    // requests have arrived.
    ASSERT_TRUE(server.waitForRequests(8, rpc::MessageWrapper::kCanvasObjectMessage));
    const auto canvas = server.requestsOfType(rpc::MessageWrapper::kCanvasObjectMessage);
    const rpc::CanvasObjectMessage::CanvasObjectMessageType expected[] = {
        rpc::CanvasObjectMessage::kAdd, rpc::CanvasObjectMessage::kChange,
        rpc::CanvasObjectMessage::kAdd, rpc::CanvasObjectMessage::kChange,
        rpc::CanvasObjectMessage::kAdd, rpc::CanvasObjectMessage::kChange,
        rpc::CanvasObjectMessage::kAdd, rpc::CanvasObjectMessage::kDelete};
    // Compares by position, which works only because the requests reach the server in the order of
    // the calls.
    for (int i = 0; i < 8; ++i) {
        const auto &m = canvas.at(i).message->canvas_object_message();
        EXPECT_EQ(m.canvas_object_message_type(), expected[i]) << i;
        // Leaves out the last request, the deletion, which carries no pre_uuid. In the others the
        // uuid field is present even where it is empty.
        if (i < 7) {
            EXPECT_TRUE(m.has_uuid()) << i;
            EXPECT_EQ(m.pre_uuid(), item->m_id);
        }
    }
    // Three points with an x and a y each make six entries.
    EXPECT_EQ(canvas.at(6).message->canvas_object_message().pts_size(), 6) << "down, one drag, up";
    EXPECT_EQ(canvas.at(7).message->session_id(), "session-1");
}

TEST_F(RemoterTest, StrokesNeedASessionTextBoxesGoAnyway)
{
    rpc::LoginMessageResult refused;
    // An empty session makes the login fail, so the Remoter below exists without being signed in.
    refused.set_session_id("");
    Script s;
    s.body = LoopbackMeetingServer::encode(refused);
    server.script(rpc::MessageWrapper::kLoginMessage, s);
    auto r = signIn();
    ASSERT_FALSE(r->isActive());
    std::unique_ptr<ShapeBaseItem> item(newItem());
    // Called before addText() on purpose. Requests arrive in call order, so a stroke that did go
    // out would be first in the list and break the size or the type check below.
    r->addPen(item.get(), "", 1, {{1, 1}, {2, 2}}, "P", 0, nullptr, 1, 1, true);
    r->addText(item.get(), "", 1, "t", 0, 0, 1, 1, nullptr, nullptr, 1, "P");
    ASSERT_TRUE(server.waitForRequests(1, rpc::MessageWrapper::kCanvasObjectMessage));
    const auto canvas = server.requestsOfType(rpc::MessageWrapper::kCanvasObjectMessage);
    ASSERT_EQ(canvas.size(), 1);
    EXPECT_EQ(canvas.first().message->canvas_object_message().canvas_object_type(),
              rpc::CanvasObjectMessage::kText);
}

TEST_F(RemoterTest, UuidsReachTheGuiThreadInReplyOrderAndFailuresChangeNothing)
{
    auto r = signIn();
    ASSERT_TRUE(r->isActive());
    QSignalSpy ids(r->remoteIds(), &RemoteIdRelay::remoteIdReceived);
    std::unique_ptr<ShapeBaseItem> a(newItem()), b(newItem()), c(newItem()), d(newItem());
    Script slow;
    // Holds back the first answer, so that uuids handed on out of order would have time to show.
    slow.delayMs = 200;
    server.script(rpc::MessageWrapper::kCanvasObjectMessage, slow);
    Script failing;
    failing.status = 500;
    server.script(rpc::MessageWrapper::kCanvasObjectMessage, failing);
    Script noUuid;
    // A well-formed reply with status 200 but no uuid in it, as opposed to the failed request
    // before it.
    noUuid.body = LoopbackMeetingServer::encode(rpc::CanvasObjectMessageResult());
    server.script(rpc::MessageWrapper::kCanvasObjectMessage, noUuid);
    // The scripts are used up in order: a gets the slow answer, b the failure, c the reply without
    // uuid, and d the server's normal one.
    for (ShapeBaseItem *item : {a.get(), b.get(), c.get(), d.get()})
        r->sendRect(item, "", item->m_id, 4, 0, 0, 5, 5, nullptr, 1, 0, 1, "P");
    ASSERT_TRUE(waitUntil([&] { return ids.size() >= 2; }));
    ASSERT_TRUE(server.waitForRequests(4, rpc::MessageWrapper::kCanvasObjectMessage));
    // Handles events that are already queued, so that an unwanted third signal would be counted by
    // the check below.
    QCoreApplication::processEvents();
    ASSERT_EQ(ids.size(), 2) << "the failed one and the one without uuid keep their remote id";
    // Argument 0 is the local m_id and argument 1 the uuid from the server. That d comes second
    // shows that the failures of b and c do not stop the requests behind them.
    EXPECT_EQ(ids.at(0).at(0).toInt(), a->m_id);
    EXPECT_TRUE(ids.at(0).at(1).toString().startsWith("object-"));
    EXPECT_EQ(ids.at(1).at(0).toInt(), d->m_id);
}

// --- end to end -------------------------------------------------------------------------

class EndToEnd : public ::testing::TestWithParam<bool>
{};

TEST_P(EndToEnd, SignInShareSendPollAndSignOut)
{
    const bool tls = GetParam();
    MemorySecretStore store;
    seams::ScopedInstall<SecretStore> guard(&store);
    // The certificates are needed only for the TLS run; the plain server gets a null pointer.
    LoopbackMeetingServer server(tls ? LoopbackMeetingServer::Tls::Trusted : LoopbackMeetingServer::Tls::None,
                                 tls ? &certificates() : nullptr);
    ASSERT_TRUE(server.start());
    // The final !tls confirms plain HTTP for the HTTP run alone. The HTTPS run goes without the
    // confirmation and still has to sign in.
    storeSettings(server.port(), tls ? QStringLiteral("https") : QStringLiteral("http"),
                  QStringLiteral("ann"), QStringLiteral("pa55"), !tls);

    auto remoter = std::make_unique<Remoter>("Linux 0.8.0 (2502)");
    ASSERT_TRUE(remoter->isActive());
    remoter->createDocument("Lesson 1");
    std::string tuple, url;
    remoter->shareDocument(tuple, url);
    EXPECT_FALSE(tuple.empty());
    std::string page1, page2;
    // Each call fills its empty string with the ID from the reply. The objects below are spread
    // over both pages, so the IDs have to be there first.
    remoter->page(0, page1, 1, 0, 1024, 768);
    remoter->page(0, page2, 2, 0, 1024, 768);
    ASSERT_FALSE(page1.empty());
    ASSERT_NE(page1, page2);

    // Connected before the first object is sent, otherwise an early uuid would be missed.
    QSignalSpy ids(remoter->remoteIds(), &RemoteIdRelay::remoteIdReceived);
    std::unique_ptr<ShapeBaseItem> stroke(newItem()), rect(newItem()), line(newItem()), text(newItem()),
        image(newItem());
    remoter->addPen(stroke.get(), "", stroke->m_id, {{10, 10}, {20, 25}, {30, 40}}, page1, 0, "#0000ff", 3, 4,
                    true);
    remoter->sendRect(rect.get(), "", rect->m_id, 6, 5, 6, 70, 80, "#00ff00", 4, 15, 2, page1);
    remoter->sendLine(line.get(), "", line->m_id, 11, 1, 2, 3, 4, "#123456", 5, 3, page2);
    remoter->addText(text.get(), "", text->m_id, "<p>hello</p>", 50, 60, 200, 40, "#000000", "#ff00ff", 6,
                     page2);
    // The byte count is given explicitly, and the closing true marks the picture as new so that
    // its bytes are sent.
    remoter->addImage(image.get(), "", image->m_id, 7, 8, 64, 32, 7, 0, 1, QByteArray("\x89PNG\r\n", 6),
                      "png", page2, true);
    // Five uuids mean five answered requests, so the server's list can be read below without
    // another wait.
    ASSERT_TRUE(waitUntil([&] { return ids.size() == 5; }));
    const int order[] = {stroke->m_id, rect->m_id, line->m_id, text->m_id, image->m_id};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ids.at(i).at(0).toInt(), order[i]) << "reply order";

    // Every field as the builder makes it, as the server received it.
    const auto canvas = server.requestsOfType(rpc::MessageWrapper::kCanvasObjectMessage);
    ASSERT_EQ(canvas.size(), 5);
    const auto &pen = canvas.at(0).message->canvas_object_message();
    EXPECT_EQ(canvas.at(0).message->session_id(), remoter->sessionId());
    EXPECT_EQ(pen.client_id(), remoter->clientId());
    EXPECT_EQ(pen.document_id(), remoter->documentId());
    EXPECT_EQ(pen.page_id(), page1);
    EXPECT_EQ(pen.pre_uuid(), stroke->m_id);
    EXPECT_EQ(pen.color(), "#0000ff");
    EXPECT_EQ(pen.thickness(), 4);
    EXPECT_DOUBLE_EQ(pen.z(), 3);
    ASSERT_EQ(pen.pts_size(), 6);
    // Points are flattened to x, y, x, y. Index 3 is the y of the second point (20, 25), written
    // as text with one decimal.
    EXPECT_EQ(pen.pts(3), "25.0");
    const auto &r = canvas.at(1).message->canvas_object_message();
    EXPECT_EQ(r.canvas_object_type(), rpc::CanvasObjectMessage::kShadedRect);
    EXPECT_DOUBLE_EQ(r.rotation(), 15);
    ASSERT_EQ(r.size_size(), 2);
    EXPECT_EQ(r.size(1), 80);
    const auto &t = canvas.at(3).message->canvas_object_message();
    EXPECT_EQ(t.html(), "<p>hello</p>");
    EXPECT_EQ(t.border_color(), "#ff00ff");
    const auto &im = canvas.at(4).message->canvas_object_message();
    EXPECT_EQ(im.byte_array(), std::string("\x89PNG\r\n", 6));
    EXPECT_EQ(im.image_type(), "png");

    // The poller brings the other participants' changes.
    ListenerThread poller(remoter.get());
    // The spies are connected before start(), so no signal of the thread can be emitted
    // unobserved.
    QSignalSpy pens(&poller, &ListenerThread::putPen);
    QSignalSpy pages(&poller, &ListenerThread::postAddPageMessage);
    QSignalSpy participants(&poller, &ListenerThread::postParticipantsChange);
    poller.start();
    // Makes sure that polling has begun before changes are injected.
    ASSERT_TRUE(server.waitForRequests(1, rpc::MessageWrapper::kPullChangesMessage));
    rpc::PullChangesMessageResult changes;
    changes.set_last_sync_time(0);
    auto *added = changes.add_canvas_object_message();
    added->set_uuid("remote-1");
    added->set_page_id(page1);
    // The coordinates travel as separate texts; putPen hands them on joined by a comma, here
    // "1.0,2.0".
    added->add_pts("1.0");
    added->add_pts("2.0");
    changes.add_page_message()->set_page_id("remote-page");
    auto *who = changes.add_participant_list();
    who->set_type(rpc::ParticipantListMessage::kAdd);
    who->add_participant("bob");
    server.injectChanges(changes);
    // wait() notices only signals emitted after it begins. If the pen came earlier it would run
    // into its timeout, and the size check then saves the result.
    ASSERT_TRUE(pens.wait(10000) || pens.size() > 0);
    EXPECT_EQ(pens.first().at(0).toString(), "remote-1");
    EXPECT_EQ(pens.first().at(2).toString(), "1.0,2.0");
    // The page and the participant come as signals of their own, so having seen the pen does not
    // mean they have arrived.
    ASSERT_TRUE(waitUntil([&] { return pages.size() == 1 && !participants.isEmpty(); }));
    EXPECT_EQ(participants.last().at(0).toInt(), 1);
    const auto pulls = server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage);
    EXPECT_EQ(pulls.first().message->pull_changes_message().last_sync_time(), 0);
    EXPECT_EQ(pulls.first().message->pull_changes_message().document_id(), remoter->documentId());

    // Ending: stop, join, then unshare, delete and logout.
    poller.stop();
    // Joined before the requests are counted, since a poll still under way could add one. The
    // qualified name selects the wait() of QThread itself.
    ASSERT_TRUE(poller.QThread::wait(5000));
    const int requestsAtStop = server.requests().size();
    remoter->unshareDocument();
    remoter->deleteDocument();
    remoter->logout();
    EXPECT_FALSE(remoter->isActive());
    const auto all = server.requests();
    // Exactly three more requests, at the indexes requestsAtStop to requestsAtStop + 2. The logout
    // comes last because the other two need the session.
    ASSERT_EQ(all.size(), requestsAtStop + 3);
    EXPECT_EQ(all.at(requestsAtStop).message->document_message().document_message_type(),
              rpc::DocumentMessage::kUnshare);
    EXPECT_EQ(all.at(requestsAtStop + 1).message->document_message().document_message_type(),
              rpc::DocumentMessage::kDelete);
    EXPECT_EQ(all.at(requestsAtStop + 2).type(), rpc::MessageWrapper::kLogoutMessage);
    // The poller was given this raw pointer and is still in scope, so the Remoter may go only
    // because the thread has been joined.
    remoter.reset();
}

INSTANTIATE_TEST_SUITE_P(OverHttpAndHttps, EndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // GoogleTest wants unique parameter names made of letters, digits and
                             // underscores; without this function the runs would be numbered 0 and
                             // 1.
                             return info.param ? std::string("Https") : std::string("Http");
                         });

// The server also runs as a program of its own, for tests with child processes.
TEST(MeetingTestServerProgram, ServesASignInFromAChildProcess)
{
    MemorySecretStore store;
    seams::ScopedInstall<SecretStore> guard(&store);
    ChildProgram child;
    ASSERT_TRUE(
        child.start(QStringLiteral("meeting_test_server"), {QStringLiteral("--hold"), QStringLiteral("50")}));
    ASSERT_TRUE(child.waitForOutput(QStringLiteral("port ")));
    // Takes what follows the first "port ", so "port 40123" and a line break give 40123. Text that
    // is not a number gives 0, which the next check catches.
    const quint16 port = quint16(child.output().section(QStringLiteral("port "), 1).trimmed().toUInt());
    ASSERT_NE(port, 0);
    storeSettings(port, QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pw"));
    Remoter remoter("info");
    EXPECT_TRUE(remoter.isActive());
    // Closes the child's standard input, after which it is expected to end by itself.
    child.process().closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished());
}
