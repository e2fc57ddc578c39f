// The sharing commands on a real main window against the loopback meeting
// server, and the invitation mail.
#include "viewfixture.h"

#include "meeting/meetingfixture.h"
#include "meeting/statemanager.h"
#include "menus/vlmenu.h"
#include "panels/connectpanel.h"

#include "base/helpers.h"

#include <QAction>
#include <QSettings>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <memory>

using namespace meetingtest;

namespace {

class SharingTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        // The port is known only once the server listens, and the settings that carry it must be
        // stored before the base class sets up the window. If the start fails, the test body does
        // not run.
        ASSERT_TRUE(server.start());
        storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pa55"));
        ViewFixture::SetUp();
    }
    VLMenu *menu() const { return window->m_menus.get(); }
    // Counts the logout requests received since the server started, so repeated calls give a
    // running total.
    int logouts() const { return server.requestsOfType(rpc::MessageWrapper::kLogoutMessage).size(); }

    MemorySecretStore store;
    // The guard keeps the address of store, so store is declared first: it is built before the
    // guard and destroyed after it.
    seams::ScopedInstall<SecretStore> storeGuard{&store};
    LoopbackMeetingServer server;
};

// Answers Yes to every message box after running a command: the plain-HTTP
// question comes while the synchronisation is being built.
class QuestionsThatAct : public ScriptedModalQuestions
{
public:
    QMessageBox::StandardButton message(QMessageBox::Icon, QWidget *, const QString &, const QString &,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // Counted before during runs, so a question raised from inside the command would show up
        // in the count as well.
        ++count;
        // during may be left unset, and calling an empty std::function would throw.
        if (during)
            during();
        return QMessageBox::Yes;
    }
    std::function<void()> during;
    int count = 0;
};

} // namespace

TEST(Invitation, MailTextExactlyAndServerValuesStayInTheBody)
{
    struct Case
    {
        QString id;
        QString url;
    };
    // The second case is made of characters that divide an address: left unescaped, the & would
    // start a further mail field named cc and the # would cut off the rest as a fragment. The
    // third keeps the labels although both values are empty.
    const Case cases[] = {
        {"tuple-1", "http://127.0.0.1/meeting/1"},
        {"&cc=x@y#", "http://h/?a=1&b=2#frag"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const QUrl mail = VLMenu::invitationUrl(c.id, c.url);
        EXPECT_EQ(mail.scheme(), "mailto");
        // The path of a mailto address holds the recipient, which is left for the user to fill in.
        EXPECT_TRUE(mail.path().isEmpty());
        EXPECT_FALSE(mail.hasFragment());
        const QUrlQuery query(mail);
        // Full decoding gives back the plain characters, line breaks included, so the fields can
        // be compared with the text as it is meant to be read.
        const auto items = query.queryItems(QUrl::FullyDecoded);
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items.at(0).first, "subject");
        EXPECT_EQ(items.at(0).second, "Meeting Invite");
        EXPECT_EQ(items.at(1).first, "body");
        EXPECT_EQ(items.at(1).second,
                  "You are invited to a web meeting!\n\n  Meeting ID: " + c.id + "\n  Url: " + c.url);
    }
}

TEST_F(SharingTest, StartAndStopSharingSwitchTheEntriesAndEndTheSessionOnce)
{
    EXPECT_TRUE(menu()->startSharingAction()->isEnabled());
    menu()->signIn();
    // A bare pointer, kept to show that shareDocument goes on with the same object. It is not used
    // after stopSharing, which empties m_stateManager.
    StateManager *first = window->m_stateManager.get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isConnected());
    EXPECT_TRUE(menu()->startSharingAction()->isEnabled()) << "signing in alone keeps the entries";

    menu()->shareDocument();
    EXPECT_EQ(window->m_stateManager.get(), first) << "no second synchronisation";
    EXPECT_FALSE(menu()->startSharingAction()->isEnabled());
    EXPECT_TRUE(menu()->stopSharingAction()->isEnabled());
    EXPECT_TRUE(menu()->sendInviteAction()->isEnabled());
    auto *panel = qobject_cast<ConnectPanel *>(window->m_connectPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->sessionIdLabel()->text(), first->meetingTuple());

    menu()->stopSharing();
    EXPECT_EQ(window->m_stateManager.get(), nullptr);
    EXPECT_EQ(logouts(), 1);
    // There is no session left by now, so neither command may send a second logout.
    menu()->stopSharing();
    menu()->endSession();
    EXPECT_EQ(logouts(), 1);
    EXPECT_TRUE(menu()->startSharingAction()->isEnabled());
    EXPECT_FALSE(menu()->stopSharingAction()->isEnabled());
    EXPECT_FALSE(menu()->sendInviteAction()->isEnabled());
}

TEST_F(SharingTest, FailedSignInFromThePanelEndsItsSession)
{
    // The scripted reply refuses the login although it carries a session id, so the outcome must
    // be taken from the result type.
    rpc::LoginMessageResult m;
    m.set_session_id("s");
    m.set_result_type(rpc::LoginMessageResult::UnableToLogin);
    LoopbackMeetingServer::Script s;
    s.body = LoopbackMeetingServer::encode(m);
    server.script(rpc::MessageWrapper::kLoginMessage, s);
    auto *panel = qobject_cast<ConnectPanel *>(window->m_connectPanel);
    ASSERT_NE(panel, nullptr);
    QSignalSpy ends(panel, &ConnectPanel::endSession);
    panel->startMeetingSession();
    // startMeetingSession returns with the synchronisation still in place. The wait below needs a
    // signal emitted after it begins, so the session ends from the event loop and not inside this
    // call.
    EXPECT_NE(window->m_stateManager.get(), nullptr);
    ASSERT_TRUE(ends.wait(3000));
    EXPECT_EQ(window->m_stateManager.get(), nullptr);
    // A failure started from the panel brings up no message box.
    EXPECT_TRUE(questions.asked.isEmpty());
}

TEST_F(SharingTest, RemoteDeletionOfTheSolePageClearsItAndAnnouncesIt)
{
    menu()->shareDocument();
    StateManager *meeting = window->m_stateManager.get();
    ASSERT_NE(meeting, nullptr);
    const QString id = page->pageIdText();
    ASSERT_FALSE(id.isEmpty());
    // Puts a shape on the page, so that the clearing can be seen by its absence.
    meeting->putPen("u", 0, "1,1,50,50", "#000000", 1, 2, id);
    ASSERT_NE(page->findShapeItem("u"), nullptr);
    // Sharing may have sent page messages of its own. Starting from this count leaves those that
    // follow the deletion.
    const int before = server.requestsOfType(rpc::MessageWrapper::kPageMessage).size();
    meeting->postDeletePageMessage(id);
    // The deletion names the sole page, yet the document keeps one page: it is emptied instead of
    // removed.
    EXPECT_EQ(window->getPageScenes().size(), 1);
    EXPECT_EQ(page->findShapeItem("u"), nullptr) << "cleared";
    // Made current (told to the server), then cleared and announced.
    const auto pages = server.requestsOfType(rpc::MessageWrapper::kPageMessage);
    QList<int> sent;
    for (int i = before; i < pages.size(); ++i)
        sent << pages.at(i).message->page_message().page_message_type();
    EXPECT_EQ(sent, (QList<int>{rpc::PageMessage::kSetCurrent, rpc::PageMessage::kDelete}));
    menu()->stopSharing();
}

TEST_F(SharingTest, SharingCommandsWhileTheSynchronisationIsBuiltOrEndedDoNothing)
{
    // While it is built: the question about plain HTTP runs the commands.
    {
        // Without the remembered answer the question is asked again. The braces end the life of
        // the QSettings object here, which writes the removal out before the menu is used.
        std::unique_ptr<QSettings> settings(Helpers::findSettings(QStringLiteral("ServerSettings")));
        settings->remove(QStringLiteral("Server/plainhttpconfirmed"));
    }
    QuestionsThatAct acting;
    // Neither null nor a real object, so a null value later proves that the lambda ran and found
    // nothing. The pointer is compared and not followed.
    StateManager *seenDuringBuild = reinterpret_cast<StateManager *>(1);
    acting.during = [&] {
        menu()->shareDocument();
        menu()->signIn();
        menu()->endSession();
        menu()->stopSharing();
        seenDuringBuild = window->m_stateManager.get();
    };
    {
        // The acting questions are installed for this one call; the inner commands therefore run
        // while shareDocument is still building.
        const seams::ScopedInstall<ModalQuestions> guard(&acting);
        menu()->shareDocument();
    }
    ASSERT_EQ(acting.count, 1) << "the plain-HTTP question came during the build";
    EXPECT_EQ(seenDuringBuild, nullptr) << "page hooks find no half-built synchronisation";
    StateManager *meeting = window->m_stateManager.get();
    ASSERT_NE(meeting, nullptr);
    EXPECT_TRUE(meeting->isConnected());
    // The inner shareDocument and signIn would each have needed a login. One request shows that
    // only the outer command signed in.
    EXPECT_EQ(server.requestsOfType(rpc::MessageWrapper::kLoginMessage).size(), 1);
    EXPECT_FALSE(menu()->startSharingAction()->isEnabled()) << "the inner Stop Sharing did nothing";

    // While it is ended: the unshare request waits, and its event loop runs
    // the commands and a page hook.
    LoopbackMeetingServer::Script slow;
    // The reply is held for 300 ms and the timer below fires after 50 ms, so its commands land
    // inside the wait of stopSharing. The script is set only now, so that the sharing above was
    // not slowed by it.
    slow.delayMs = 300;
    server.script(rpc::MessageWrapper::kDocumentMessage, slow);
    bool ranDuringTeardown = false;
    QTimer::singleShot(50, window.get(), [&] {
        ranDuringTeardown = true;
        EXPECT_EQ(window->m_stateManager.get(), nullptr) << "cleared before the teardown's requests";
        menu()->stopSharing();
        menu()->endSession();
        menu()->shareDocument();
        menu()->signIn();
        window->addPageAfter();
    });
    menu()->stopSharing();
    // Without this the expectations in the timer's lambda could be skipped unnoticed.
    EXPECT_TRUE(ranDuringTeardown);
    EXPECT_EQ(window->m_stateManager.get(), nullptr) << "no new synchronisation from inside the teardown";
    // The inner stopSharing and endSession add no logout to the one that the outer command sends.
    EXPECT_EQ(logouts(), 1);
    EXPECT_EQ(server.requestsOfType(rpc::MessageWrapper::kLoginMessage).size(), 1);
    EXPECT_TRUE(menu()->startSharingAction()->isEnabled());
}
