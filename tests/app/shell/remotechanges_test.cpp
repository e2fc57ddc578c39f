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
#include "shell/pgthumbnailitem.h"

#include <QTimer>
#include <QLabel>
#include <QUndoStack>

#include <algorithm>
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
        if (!server.port()) {
            ASSERT_TRUE(server.start());
        }
        server.clearScripts();
        storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pa55"));
        ViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        server.setPullHoldMs(50);
        while (window->pageCount < 3)
            window->addPageAfter();
        window->m_menus->signIn();
        manager = window->m_stateManager.get();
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

    // Page requests are answered only after pageAnswerMs, long enough for a
    // test to act while one waits.
    void slowPageAnswers()
    {
        Script slow;
        slow.delayMs = pageAnswerMs;
        server.script(rpc::MessageWrapper::kPageMessage, slow, -1);
    }

    // Runs the operation and tells whether the changes of othersChanged
    // arrived while its request waited, and were held back then.
    bool othersMetWhileWaiting(const std::function<void()> &operation)
    {
        bool met = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (RequestWait::active() && manager->queuedRemoteChanges() >= othersChangeCount)
                met = true;
        });
        watch.start(10);
        operation();
        watch.stop();
        return met;
    }

    // Runs the operation and, every few milliseconds while a request waits,
    // what the user does meanwhile.
    static void whileARequestWaits(const std::function<void()> &operation,
                                   const std::function<void()> &meanwhile)
    {
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (RequestWait::active())
                meanwhile();
        });
        during.start(5);
        operation();
        during.stop();
    }

    // Runs the operation and, the first time a request waits and the moment
    // is ready, what the user does meanwhile; tells whether that ran.
    static bool onceWhileARequestWaits(
        const std::function<void()> &operation, const std::function<void()> &action,
        const std::function<bool()> &ready = [] { return true; })
    {
        bool done = false;
        whileARequestWaits(operation, [&] {
            if (done || !ready())
                return;
            done = true;
            action();
        });
        return done;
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

            slowPageAnswers();
            server.injectChanges(othersChanged(target));
            const bool metWhileWaiting = othersMetWhileWaiting([&] { op.run(*window); });
            if (op.waitsForTheServer) {
                EXPECT_TRUE(metWhileWaiting);
            }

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
    slowPageAnswers();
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
        [&] {
            QWidget *first = window->pgThumbnail()->getThumbnailItem(1);
            QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
            EXPECT_NE(window->pgThumbnail()->currentIndex(), 0) << "the sidebar shows page 1 as current";
        },
    };
    int given = 0;
    int told = 0;
    whileARequestWaits([&] { window->addPageAfter(); },
                       [&] {
                           if (given == int(std::size(commands)))
                               return;
                           if (QLabel *note = window->meetingWaitNote())
                               note->hide();
                           commands[given++]();
                           // The user sees why nothing happened.
                           const QLabel *note = window->meetingWaitNote();
                           if (note && note->isVisible()
                               && note->text().contains(QLatin1String("meeting server")))
                               ++told;
                       });
    EXPECT_EQ(given, int(std::size(commands)));
    EXPECT_EQ(told, given);
    EXPECT_EQ(window->getPageScenes().size(), 4) << "only the page the user asked for first";
    EXPECT_EQ(window->m_stateManager.get(), manager) << "the session did not end under its own request";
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
    EXPECT_TRUE(othersMetWhileWaiting([&] { window->addPageAfter(); }));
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
    slowPageAnswers();
    PageScene *doomed = window->m_currentPage;
    const QPoint from = view->viewport()->rect().center();
    const bool begun = onceWhileARequestWaits([&] { window->pageDelete(); },
                                              [&] {
                                                  ASSERT_EQ(view->scene(), doomed);
                                                  press(from);
                                                  drag(from + QPoint(30, 10));
                                                  drag(from + QPoint(60, 20));
                                              });
    ASSERT_TRUE(begun);
    drag(from + QPoint(90, 30));
    release(from + QPoint(90, 30));
    expectConsistent();
    EXPECT_EQ(window->getPageScenes().size(), 2);
    EXPECT_FALSE(window->getPageScenes().contains(doomed));
}

namespace {

// A pointer gesture on the current page, cut in two: what happens before
// the others' changes arrive and what happens after.
struct Gesture
{
    const char *name;
    ShapeMode::Mode mode;
    // Where it starts and where it goes, in page coordinates.
    QPointF from;
    QPointF to;
};

struct RemoteChange
{
    const char *name;
    // The others' change, given the page the gesture is on.
    std::function<rpc::PullChangesMessageResult(const std::string &pageId)> reply;
    // The change is in.
    std::function<bool(Vellumo &, PageScene *gesturePage)> applied;
    // The item it removes, which no step of the history may bring back.
    const char *removed;
};

rpc::PullChangesMessageResult objectMessage(const std::string &pageId, const char *uuid,
                                            rpc::CanvasObjectMessage::CanvasObjectMessageType action,
                                            rpc::CanvasObjectMessage::CanvasObjectType type)
{
    rpc::PullChangesMessageResult reply;
    reply.set_last_sync_time(6000);
    auto *object = reply.add_canvas_object_message();
    object->set_uuid(uuid);
    object->set_page_id(pageId);
    object->set_canvas_object_message_type(action);
    object->set_canvas_object_type(type);
    return reply;
}

} // namespace

// The others' changes are applied between the user's events, so also while
// the pointer is down on the page: a stroke, an eraser cut, a shape being
// drawn, an item being moved or a rubber band may meet the removal or the
// change of the item under it or the deletion of its page. The gesture ends
// on whatever page is then shown, and the history stays usable.
TEST_F(RemoteChangesTest, AGestureOnThePageMeetsRemoteChangesOfItsItemsAndPage)
{
    const Gesture gestures[] = {
        {"pen stroke", ShapeMode::Pen, {150, 200}, {300, 260}},
        {"eraser through the stroke and the rectangle", ShapeMode::Eraser, {0, 20}, {340, 150}},
        {"rectangle drawn", ShapeMode::Rectangle, {400, 400}, {500, 480}},
        {"line drawn", ShapeMode::Line, {400, 400}, {500, 480}},
        {"rectangle moved", ShapeMode::Pointer, {150, 150}, {250, 220}},
        {"rubber band", ShapeMode::Pointer, {600, 600}, {20, 20}},
    };
    const RemoteChange changes[] = {
        {"its rectangle removed",
         [](const std::string &id) {
             return objectMessage(id, "rect", rpc::CanvasObjectMessage::kDelete,
                                  rpc::CanvasObjectMessage::kFillRect);
         },
         [](Vellumo &, PageScene *p) { return !p->findShapeItem(QStringLiteral("rect")); }, "rect"},
        {"its stroke removed",
         [](const std::string &id) {
             return objectMessage(id, "stroke2", rpc::CanvasObjectMessage::kDelete,
                                  rpc::CanvasObjectMessage::kStroke);
         },
         [](Vellumo &, PageScene *p) { return !p->findShapeItem(QStringLiteral("stroke2")); }, "stroke2"},
        {"its rectangle changed",
         [](const std::string &id) {
             rpc::PullChangesMessageResult reply = objectMessage(
                 id, "rect", rpc::CanvasObjectMessage::kChange, rpc::CanvasObjectMessage::kFillRect);
             auto *object = reply.mutable_canvas_object_message(0);
             object->add_location(30);
             object->add_location(40);
             object->add_size(60);
             object->add_size(50);
             return reply;
         },
         [](Vellumo &, PageScene *p) {
             QGraphicsItem *rect = p->findShapeItem(QStringLiteral("rect"));
             return rect && rect->pos() == QPointF(30, 40);
         },
         nullptr},
        {"its page deleted",
         [](const std::string &id) {
             rpc::PullChangesMessageResult reply;
             reply.set_last_sync_time(6000);
             auto *deleted = reply.add_page_message();
             deleted->set_page_id(id);
             deleted->set_page_message_type(rpc::PageMessage::kDelete);
             return reply;
         },
         [](Vellumo &w, PageScene *p) { return !w.getPageScenes().contains(p); }, nullptr},
    };
    for (const Gesture &gesture : gestures) {
        for (const RemoteChange &change : changes) {
            SCOPED_TRACE(std::string(gesture.name) + " meets " + change.name);
            TearDown();
            window.reset();
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
            PageScene *onPage = window->m_currentPage;
            const QString pageId = onPage->pageIdText();
            manager->putRect(QStringLiteral("rect"), int(ShapeMode::FilledRectangle), 100, 100, 120, 100,
                             QStringLiteral("#3060c0"), 2, 0, 2, pageId);
            window->setMode(gesture.mode);
            const QPoint from = view->mapFromScene(gesture.from);
            const QPoint to = view->mapFromScene(gesture.to);
            const QPoint middle = (from + to) / 2;
            if (gesture.mode == ShapeMode::Pointer)
                click(from); // selects what lies there
            press(from);
            drag(from + (middle - from) / 2);
            drag(middle);

            server.injectChanges(change.reply(pageId.toStdString()));
            ASSERT_TRUE(waitUntil([&] {
                return manager->queuedRemoteChanges() == 0 && manager->poller()->unappliedChanges() == 0
                    && change.applied(*window, onPage);
            }));

            drag(middle + (to - middle) / 2);
            drag(to);
            release(to);
            expectConsistent();

            // The whole history of every page, back and forth.
            for (PageScene *p : window->getPageScenes()) {
                while (p->undoStack()->canUndo())
                    p->undoStack()->undo();
                while (p->undoStack()->canRedo())
                    p->undoStack()->redo();
                p->update();
            }
            QCoreApplication::processEvents();
            expectConsistent();
            if (change.removed && window->getPageScenes().contains(onPage)) {
                EXPECT_FALSE(onPage->findShapeItem(QString::fromLatin1(change.removed))) << "came back";
            }
            window->pageDeleteAll(true);
            expectConsistent();
        }
    }
}

// A page dragged in the sidebar while a request waits stays where it is: the
// moves are refused, and the drag's release afterwards moves no other page.
TEST_F(RemoteChangesTest, ASidebarDragWhileARequestWaitsMovesNoOtherPage)
{
    slowPageAnswers();
    PGThumbnail *sidebar = window->pgThumbnail();
    PGThumbnailWidget *content = sidebar->contentWidget();
    const PageScene *dragged = window->getPageScenes().first();
    const auto placeY = [&](int n) { return (n - 1) * (sidebar->thumbnailHeight() + 4) + 5; };
    const bool dragging = onceWhileARequestWaits(
        [&] { window->addPageAfter(); },
        [&] {
            QTest::mousePress(content, Qt::LeftButton, Qt::NoModifier, QPoint(20, placeY(1)));
            QMouseEvent move(QEvent::MouseMove, QPoint(20, placeY(3)),
                             content->mapToGlobal(QPoint(20, placeY(3))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(content, &move);
        });
    ASSERT_TRUE(dragging);
    QVector<PageScene *> others = window->getPageScenes();
    const int draggedAt = others.indexOf(const_cast<PageScene *>(dragged));
    EXPECT_EQ(draggedAt, 0) << "moved while the request waited";
    others.removeAll(const_cast<PageScene *>(dragged));

    QTest::mouseRelease(content, Qt::LeftButton, Qt::NoModifier, QPoint(20, placeY(2)));
    QVector<PageScene *> after = window->getPageScenes();
    after.removeAll(const_cast<PageScene *>(dragged));
    EXPECT_EQ(after, others) << "a page the user did not drag moved";
    expectConsistent();
}

// Sharing stopped between two slices of a large reply: the rest of the
// reply is dropped with the session, the part applied stays, and nothing
// arrives afterwards.
TEST_F(RemoteChangesTest, SharingStoppedWhileAReplyIsHalfApplied)
{
    PageScene *target = window->m_currentPage;
    const std::string id = target->pageIdText().toStdString();
    rpc::PullChangesMessageResult reply;
    reply.set_last_sync_time(7000);
    constexpr int strokes = 20 * StateManager::remoteSliceChanges;
    for (int i = 0; i < strokes; ++i) {
        auto *object = reply.add_canvas_object_message();
        object->set_uuid("many" + std::to_string(i));
        object->set_page_id(id);
        for (const char *coordinate : {"10", "10", "60", "60"})
            object->add_pts(coordinate);
    }
    const int before = target->items().size();
    server.injectChanges(reply);
    ASSERT_TRUE(waitUntil([&] {
        const int queued = manager->queuedRemoteChanges();
        return queued > 0 && queued < strokes;
    }));
    window->m_menus->endSession();
    ASSERT_EQ(window->m_stateManager.get(), nullptr);
    const int applied = target->items().size() - before;
    EXPECT_GT(applied, 0);
    EXPECT_LT(applied, strokes);
    QCoreApplication::processEvents();
    EXPECT_EQ(target->items().size() - before, applied);
    expectConsistent();
    window->pageDeleteAll(true);
    expectConsistent();
}

// A duplicated page is shown while its request waits for the page's id, and
// the user may draw on it meanwhile: the stroke goes to the server once,
// with the page's id, together with the page's other items.
TEST_F(RemoteChangesTest, AStrokeDrawnOnAPageWhoseIdIsAwaitedGoesOutWithThePage)
{
    slowPageAnswers();
    const int canvasBefore = server.requestsOfType(rpc::MessageWrapper::kCanvasObjectMessage).size();
    PageScene *source = window->m_currentPage;
    const QPoint from = view->viewport()->rect().center();
    const bool drawn =
        onceWhileARequestWaits([&] { window->pageDuplicate(); },
                               [&] {
                                   gesture({from, from + QPoint(40, 20), from + QPoint(80, 30)});
                               },
                               [&] { return view->scene() != source; });
    ASSERT_TRUE(drawn);
    PageScene *copy = window->m_currentPage;
    ASSERT_NE(copy, source);
    const std::string copyId = copy->pageIdText().toStdString();
    ASSERT_FALSE(copyId.empty());
    const QList<QGraphicsItem *> onCopy = copy->items();
    const int strokesOnCopy = int(std::count_if(
        onCopy.cbegin(), onCopy.cend(), [](QGraphicsItem *i) { return i->type() == ItemType::Stroke; }));
    ASSERT_EQ(strokesOnCopy, 2) << "the copied stroke and the new one";

    const auto sentFor = [&](const std::string &pageId) {
        int count = 0;
        const auto requests = server.requestsOfType(rpc::MessageWrapper::kCanvasObjectMessage);
        for (int i = canvasBefore; i < requests.size(); ++i) {
            const auto &canvas = requests.at(i).message->canvas_object_message();
            if (canvas.page_id() == pageId
                && canvas.canvas_object_type() == rpc::CanvasObjectMessage::kStroke)
                ++count;
        }
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return sentFor(copyId) >= strokesOnCopy; }));
    EXPECT_EQ(sentFor(std::string()), 0) << "a stroke went out before its page had an id";
    EXPECT_EQ(sentFor(copyId), strokesOnCopy);
}
