// The window's page operations while the meeting server is slow to answer
// their requests and another participant's page and object changes arrive
// meanwhile: the changes wait until the operation is over, then apply.
#include "viewfixture.h"

#include "items/shapepenitem.h"
#include "meeting/listenerthread.h"
#include "meeting/meetingfixture.h"
#include "meeting/netengine.h"
#include "meeting/requestwait.h"
#include "meeting/statemanager.h"
#include "menus/vlmenu.h"
#include "shell/pgthumbnail.h"

#include <QTimer>

#include <functional>

using namespace meetingtest;
using Script = LoopbackMeetingServer::Script;

namespace {

constexpr int pageAnswerMs = 400;

class RemoteChangesTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        if (!server.port())
            ASSERT_TRUE(server.start());
        server.clearScripts();
        storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pa55"));
        ViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        server.setPullHoldMs(50);
        while (window->pageCount < 3)
            window->addPageAfter();
        window->m_menus->signIn();
        manager = window->m_stateManager;
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->isConnected());
        // A stroke with a uuid on every page, as the server knows it.
        const QVector<PageScene *> pages = window->getPageScenes();
        for (int i = 0; i < pages.size(); ++i) {
            ASSERT_FALSE(pages.at(i)->pageIdText().isEmpty());
            manager->putPen(QStringLiteral("stroke%1").arg(i + 1), 0, QStringLiteral("1,1,40,40"),
                            QStringLiteral("#000000"), 1, 2, pages.at(i)->pageIdText());
        }
        window->setPage(2);
        // The poller is polling, not waiting for changes to be applied.
        ASSERT_TRUE(waitUntil([&] {
            return manager->queuedRemoteChanges() == 0 && manager->poller()->unappliedChanges() == 0;
        }));
        const int polls = server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size();
        ASSERT_TRUE(waitUntil(
            [&] { return server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size() > polls; }));
    }

    // The changes of othersChanged are all in: its new page exists.
    bool othersApplied() const
    {
        bool added = false;
        for (PageScene *p : window->getPageScenes())
            added = added || p->pageIdText() == QLatin1String("remote-new");
        return added && manager->queuedRemoteChanges() == 0 && manager->poller()->unappliedChanges() == 0
            && !RequestWait::active();
    }
    // Signals of othersChanged that reach the synchronisation (the move
    // emits none).
    static constexpr int othersChangeCount = 4;

    void TearDown() override
    {
        if (window)
            window->m_menus->endSession();
    }

    // What another participant did to a page: added one, added that page
    // again (known: ignored), moved it (not applied by this client), deleted
    // its stroke and deleted the page.
    rpc::PullChangesMessageResult othersChanged(int pageNumber) const
    {
        PageScene *target = window->getPageScenes().at(pageNumber - 1);
        const std::string id = target->pageIdText().toStdString();
        rpc::PullChangesMessageResult reply;
        reply.set_last_sync_time(5000);
        auto *added = reply.add_page_message();
        added->set_page_id("remote-new");
        added->set_page_message_type(rpc::PageMessage::kAdd);
        auto *again = reply.add_page_message();
        again->set_page_id(id);
        again->set_page_message_type(rpc::PageMessage::kAdd);
        auto *moved = reply.add_page_message();
        moved->set_page_id(id);
        moved->set_page_message_type(rpc::PageMessage::kMove);
        auto *deleted = reply.add_page_message();
        deleted->set_page_id(id);
        deleted->set_page_message_type(rpc::PageMessage::kDelete);
        auto *removed = reply.add_canvas_object_message();
        removed->set_uuid("stroke" + std::to_string(pageNumber));
        removed->set_page_id(id);
        removed->set_canvas_object_message_type(rpc::CanvasObjectMessage::kDelete);
        return reply;
    }

    // The window's own picture of its pages agrees with itself.
    void expectConsistent() const
    {
        const QVector<PageScene *> pages = window->getPageScenes();
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(window->pageCount, pages.size());
        EXPECT_TRUE(pages.contains(window->m_currentPage));
        EXPECT_EQ(window->m_view->scene(), window->m_currentPage);
        for (int i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages.at(i)->pageId(), i + 1);
            pages.at(i)->items(); // every page still readable
        }
    }

    bool strokeAnywhere(const QString &uuid) const
    {
        for (PageScene *p : window->getPageScenes())
            if (p->findShapeItem(uuid))
                return true;
        return false;
    }

    MemorySecretStore store;
    seams::ScopedInstall<SecretStore> storeGuard{&store};
    LoopbackMeetingServer server;
    StateManager *manager = nullptr;
};

struct Operation
{
    const char *name;
    std::function<void(Vellumo &)> run;
    bool waitsForTheServer;
    // Pages after the operation and the other's changes, when these hit the
    // operation's own page (2) or another one (3).
    int pagesIfSamePage;
    int pagesIfOtherPage;
};

} // namespace

TEST_F(RemoteChangesTest, EveryPageOperationMeetsRemotePageAndObjectChangesWhileItWaits)
{
    // Start: three pages, the second current. The others add a page and
    // delete page 2 or 3 with its stroke.
    const Operation operations[] = {
        {"delete page", [](Vellumo &w) { w.pageDelete(); }, true, 3, 2},
        {"delete all pages", [](Vellumo &w) { w.pageDeleteAll(true); }, true, 2, 2},
        {"duplicate page", [](Vellumo &w) { w.pageDuplicate(); }, true, 4, 4},
        {"new page after", [](Vellumo &w) { w.addPageAfter(); }, true, 4, 4},
        {"new page before", [](Vellumo &w) { w.addPageBefore(); }, true, 4, 4},
        {"clear page", [](Vellumo &w) { w.pageClear(); }, false, 3, 3},
        {"go to page", [](Vellumo &w) { w.setPage(3); }, true, 3, 3},
        {"move page", [](Vellumo &w) { w.pgThumbnail()->movePage(2, 3); }, false, 3, 3},
        // Sending the document again gives every page a new id: the
        // deletion names an id no page has any more.
        {"send the document", [](Vellumo &w) { w.m_stateManager->sendDocument(); }, true, 4, 4},
    };
    for (const Operation &op : operations) {
        for (const int target : {2, 3}) {
            SCOPED_TRACE(std::string(op.name) + (target == 2 ? ", its own page" : ", another page"));
            TearDown();
            window.reset();
            SetUp();
            ASSERT_FALSE(HasFatalFailure());

            Script slow;
            slow.delayMs = pageAnswerMs;
            server.script(rpc::MessageWrapper::kPageMessage, slow, -1);
            server.injectChanges(othersChanged(target));
            // Did the changes arrive while the operation waited, and were
            // they held back then?
            bool metWhileWaiting = false;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (RequestWait::active() && manager->queuedRemoteChanges() >= othersChangeCount)
                    metWhileWaiting = true;
            });
            watch.start(10);
            op.run(*window);
            watch.stop();
            if (op.waitsForTheServer)
                EXPECT_TRUE(metWhileWaiting);

            ASSERT_TRUE(waitUntil([&] { return othersApplied(); }, 30000));
            server.clearScripts();
            EXPECT_FALSE(strokeAnywhere(QStringLiteral("stroke%1").arg(target)));
            expectConsistent();
            EXPECT_EQ(window->getPageScenes().size(), target == 2 ? op.pagesIfSamePage : op.pagesIfOtherPage);
        }
    }
}

TEST_F(RemoteChangesTest, PageCommandsGivenWhileARequestWaitsAreRefused)
{
    Script slow;
    slow.delayMs = pageAnswerMs;
    server.script(rpc::MessageWrapper::kPageMessage, slow, -1);
    // Each command given while the new page waits for its id.
    const std::function<void()> commands[] = {
        [&] { window->pageDelete(); },
        [&] { window->pageDeleteAll(true); },
        [&] { window->pageDuplicate(); },
        [&] { window->addPageAfter(); },
        [&] { window->addPageBefore(); },
        [&] { window->setPage(1); },
        [&] { window->pgThumbnail()->movePage(1, 3); },
        [&] { window->fileNew(); },
        [&] { window->m_menus->endSession(); },
    };
    int given = 0;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!RequestWait::active() || given == int(std::size(commands)))
            return;
        commands[given++]();
    });
    during.start(5);
    window->addPageAfter();
    during.stop();
    EXPECT_EQ(given, int(std::size(commands)));
    EXPECT_EQ(window->getPageScenes().size(), 4) << "only the page the user asked for first";
    EXPECT_EQ(window->m_stateManager, manager) << "the session did not end under its own request";
    expectConsistent();
}

// A server that never answers: the page request ends at the time-out, the
// window stays usable meanwhile, and the others' changes follow.
TEST_F(RemoteChangesTest, APageRequestThatIsNeverAnsweredEndsAtTheTimeOut)
{
    TearDown();
    window.reset();
    NetEngine::setDefaultTimeoutMs(800);
    SetUp();
    NetEngine::setDefaultTimeoutMs(NetEngine::defaultTimeoutMs);
    ASSERT_FALSE(HasFatalFailure());
    Script never;
    never.noAnswer = true;
    server.script(rpc::MessageWrapper::kPageMessage, never, -1);
    server.injectChanges(othersChanged(3));
    bool metWhileWaiting = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (RequestWait::active() && manager->queuedRemoteChanges() >= othersChangeCount)
            metWhileWaiting = true;
    });
    watch.start(10);
    window->addPageAfter();
    watch.stop();
    EXPECT_TRUE(metWhileWaiting);
    EXPECT_EQ(window->m_currentPage->pageIdText(), QString::number(window->m_currentPage->pageId()))
        << "no answer: the page goes by its number";
    server.clearScripts();
    ASSERT_TRUE(waitUntil([&] { return othersApplied(); }, 30000));
    EXPECT_FALSE(strokeAnywhere(QStringLiteral("stroke3")));
    expectConsistent();
    EXPECT_EQ(window->getPageScenes().size(), 4);
}

// Drawing goes on while a request waits, also on the page that the request
// is about to delete: the stroke begun there ends after the page is gone.
TEST_F(RemoteChangesTest, AStrokeBegunOnAPageWhoseDeletionWaits)
{
    Script slow;
    slow.delayMs = pageAnswerMs;
    server.script(rpc::MessageWrapper::kPageMessage, slow, -1);
    PageScene *doomed = window->m_currentPage;
    const QPoint from = view->viewport()->rect().center();
    bool begun = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (begun || !RequestWait::active())
            return;
        begun = true;
        ASSERT_EQ(view->scene(), doomed);
        press(from);
        drag(from + QPoint(30, 10));
        drag(from + QPoint(60, 20));
    });
    during.start(5);
    window->pageDelete();
    during.stop();
    ASSERT_TRUE(begun);
    drag(from + QPoint(90, 30));
    release(from + QPoint(90, 30));
    expectConsistent();
    EXPECT_EQ(window->getPageScenes().size(), 2);
    EXPECT_FALSE(window->getPageScenes().contains(doomed));
}
