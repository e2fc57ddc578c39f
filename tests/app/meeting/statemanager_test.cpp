// The meeting synchronisation against the loopback meeting server: sign-in
// outcomes, what goes out for pages and items, deletions waiting for their
// uuid, the other participants' changes applied to the pages, and the end.
#include "meetingfixture.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "meeting/listenerthread.h"
#include "meeting/meetingwindow.h"
#include "meeting/statemanager.h"
#include "scene/backgroundimage.h"
#include "scene/pagescene.h"
#include "scene/undocommands.h"

#include "fakeseams.h"
#include "hostileinput.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUndoStack>

#include <memory>
#include <vector>

using namespace meetingtest;
using Script = LoopbackMeetingServer::Script;

namespace {

// The window as the meeting code sees it, over plain pages.
class FakeWindow : public MeetingWindow
{
public:
    // pageCount must be at least 1, because front() needs a page to make current.
    explicit FakeWindow(int pageCount = 1)
    {
        for (int i = 0; i < pageCount; ++i)
            addPage();
        current = pages.front().get();
    }
    PageScene *addPage(const QString &remoteId = QString())
    {
        // The number is worked out before the page is added, so pages count from 1: with two pages
        // present the new one becomes number 3. An empty remote id stands for a page the server
        // has not named yet.
        pages.push_back(
            std::make_unique<PageScene>(nullptr, int(pages.size()) + 1, ShapeMode::Pointer, &owner));
        pages.back()->setSceneRect(0, 0, 800, 600);
        pages.back()->setPageIdText(remoteId);
        return pages.back().get();
    }
    PageScene *page(int i) const { return pages.at(size_t(i)).get(); }

    QObject *meetingWindowObject() override { return &owner; }
    QString meetingDocumentName() const override { return QStringLiteral("Lesson 1"); }
    QVector<PageScene *> meetingPages() const override
    {
        QVector<PageScene *> list;
        for (const auto &p : pages)
            list << p.get();
        return list;
    }
    PageScene *meetingCurrentPage() const override { return current; }
    // Positions count from 1 and 0 means that no page has the id: a match at pages[1] returns 2.
    // meetingSetPage takes the same count and subtracts 1, so passing it a 0 would make at()
    // throw.
    int meetingPageIndex(const QString &id) const override
    {
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->pageIdText() == id)
                return int(i) + 1;
        return 0;
    }
    void meetingSetPage(int index) override
    {
        pagesSet << index;
        current = pages.at(size_t(index - 1)).get();
    }
    // The request is only noted and the page stays, so a test can still use its pages afterwards.
    void meetingDeleteCurrentPage(bool notify) override { deletions << notify; }
    // The new page takes the given id as its own and goes to the end of the list.
    void meetingAddPageAfter(const QString &id) override { addPage(id); }
    void meetingMessage(const QString &text) override { messages << text; }
    void meetingLoginFailed() override { ++loginFailures; }
    void meetingIdChanged(const QString &tuple) override { meetingIds << tuple; }

    // The pages are given a pointer to this object. It stands above them so that it is destroyed
    // after them.
    QObject owner;
    std::vector<std::unique_ptr<PageScene>> pages;
    PageScene *current = nullptr;
    QList<int> pagesSet;
    QList<bool> deletions;
    QStringList messages;
    int loginFailures = 0;
    QStringList meetingIds;
};

// Puts a stroke on the page without sending anything; a test sends it through the manager, or has
// it on the page before sign-in. The scene owns the item from addItem on, so a test that deletes
// one takes it off the page first.
ShapePenItem *addStroke(PageScene *page, const QVector<QPointF> &points)
{
    auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, page);
    stroke->setPen(QPen(Qt::red, 3));
    for (const QPointF &p : points)
        stroke->addPoint(p);
    stroke->refresh(nullptr, page, true);
    page->addItem(stroke);
    return stroke;
}

// A type below 0 takes every canvas message. The result holds copies and does not grow as more
// requests come in, which is why the waiting tests call this afresh inside waitUntil.
QList<rpc::CanvasObjectMessage> canvasMessages(const LoopbackMeetingServer &server, int type = -1)
{
    QList<rpc::CanvasObjectMessage> list;
    for (const auto &r : server.requestsOfType(rpc::MessageWrapper::kCanvasObjectMessage)) {
        const auto &c = r.message->canvas_object_message();
        if (type < 0 || int(c.canvas_object_message_type()) == type)
            list << c;
    }
    return list;
}

const QString couldNotConnect = QStringLiteral("Error: Could not connect to server");

class StateManagerTest : public ::testing::Test
{
protected:
    // The server has to be listening before a test asks for its port. A failed assertion here
    // keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // The constructor of StateManager signs in before it returns, so the connection can be checked
    // on the next line. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<StateManager> signIn()
    {
        storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pa55"));
        auto manager = std::make_unique<StateManager>(&window, nullptr);
        EXPECT_TRUE(manager->isConnected());
        return manager;
    }
    // A manager that is not signed in: the remote-change slots work alone.
    std::unique_ptr<StateManager> offline()
    {
        storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pa55"));
        // The host "none" makes the constructor give up without signing in, as the last case of
        // SignInOutcomes shows. It also leaves an error message and a failed login in the window,
        // so tests built on this should not expect those lists to be empty.
        HttpConfiguration::postConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("none"),
                                             QString::number(server.port()), QStringLiteral("http"),
                                             QStringLiteral("/pb"));
        return std::make_unique<StateManager>(&window, nullptr);
    }

    MemorySecretStore store;
    // Each guard stands below the object it installs, so that it is undone first. The server and
    // window are fixture members too and outlive the managers that the tests hold as locals, whose
    // end may still send requests.
    seams::ScopedInstall<SecretStore> storeGuard{&store};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    LoopbackMeetingServer server;
    FakeWindow window{2};
};

} // namespace

TEST_F(StateManagerTest, SignInOutcomes)
{
    // Each case prepares settings, answers and server replies in setUp; the loop then builds a
    // manager and compares what the window and the question dialog have recorded.
    struct Case
    {
        const char *name;
        std::function<void()> setUp;
        bool signedIn;
        bool askedPlainHttp;
    };
    const quint16 port = server.port();
    // The plain-HTTP cases first: a stored Yes holds for the server and port.
    const Case cases[] = {
        {"plain http declined",
         [&] {
             storeSettings(port, "http", "ann", "pa55", false);
             // The answer has to be queued before the manager is built, because the question is
             // asked inside the constructor.
             questions.buttons.enqueue(QMessageBox::No);
         },
         false, true},
        {"plain http allowed",
         [&] {
             storeSettings(port, "http", "ann", "pa55", false);
             questions.buttons.enqueue(QMessageBox::Yes);
         },
         true, true},
        {"ok", [&] { storeSettings(port, "http", "ann", "pa55"); }, true, false},
        {"unable to login",
         [&] {
             storeSettings(port, "http", "ann", "pa55");
             rpc::LoginMessageResult m;
             // The reply carries a session id although the login is refused, so the result type
             // has to decide and not the presence of an id.
             m.set_session_id("s");
             m.set_result_type(rpc::LoginMessageResult::UnableToLogin);
             Script s;
             s.body = LoopbackMeetingServer::encode(m);
             server.script(rpc::MessageWrapper::kLoginMessage, s);
         },
         false, false},
        {"unreachable", [&] { storeSettings(1, "http", "ann", "pa55"); }, false, false},
        {"server none",
         [&] {
             storeSettings(port, "http", "ann", "pa55");
             HttpConfiguration::postConfiguration("ServerSettings", "none", QString::number(port), "http",
                                                  "/pb");
         },
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One window and one question script serve all cases, so the records of the case before
        // are emptied first.
        window.messages.clear();
        window.loginFailures = 0;
        window.meetingIds.clear();
        questions.asked.clear();
        c.setUp();
        auto manager = std::make_unique<StateManager>(&window, nullptr);
        EXPECT_EQ(manager->isConnected(), c.signedIn);
        // The poller exists only after a successful sign-in; code that uses it has to expect null
        // otherwise.
        EXPECT_EQ(manager->poller() != nullptr, c.signedIn);
        EXPECT_EQ(questions.asked.size(), c.askedPlainHttp ? 1 : 0);
        if (c.signedIn) {
            EXPECT_TRUE(window.messages.isEmpty());
            EXPECT_EQ(window.loginFailures, 0);
            // The window hears of the meeting id once, and it is the same one that the manager
            // then reports.
            ASSERT_EQ(window.meetingIds.size(), 1);
            EXPECT_TRUE(window.meetingIds.first().startsWith("tuple-"));
            EXPECT_EQ(manager->meetingTuple(), window.meetingIds.first());
            EXPECT_FALSE(window.page(0)->pageIdText().isEmpty());
        } else {
            EXPECT_EQ(window.messages, QStringList{couldNotConnect});
            EXPECT_EQ(window.loginFailures, 1);
            EXPECT_TRUE(window.meetingIds.isEmpty());
        }
    }

    // The stored Yes holds for this server and port: not asked again.
    questions.asked.clear();
    storeSettings(port, "http", "ann", "pa55", false);
    auto again = std::make_unique<StateManager>(&window, nullptr);
    EXPECT_TRUE(again->isConnected());
    EXPECT_TRUE(questions.asked.isEmpty());
}

TEST_F(StateManagerTest, DeclinedPlainHttpSendsNothing)
{
    storeSettings(server.port(), "http", "ann", "pa55", false);
    questions.buttons.enqueue(QMessageBox::No);
    {
        // The inner block destroys the manager before the requests are looked at, so anything sent
        // at its end would be counted as well.
        StateManager manager(&window, nullptr);
        EXPECT_FALSE(manager.isConnected());
    }
    EXPECT_TRUE(server.requests().isEmpty()) << "neither the password nor the end of the session went out";
}

TEST_F(StateManagerTest, EndingStopsThePollerThenUnsharesDeletesAndSignsOut)
{
    auto manager = signIn();
    // Waiting for a poll makes sure that the poller is really at work when the manager ends.
    ASSERT_TRUE(server.waitForRequests(1, rpc::MessageWrapper::kPullChangesMessage));
    manager.reset();
    const auto all = server.requests();
    ASSERT_GE(all.size(), 3);
    // The requests are taken from the back, since the number of polls before them varies: of nine
    // requests these are numbers 6, 7 and 8 counted from 0. A poll slipping in between or after
    // them would break the match.
    const auto &unshare = *all.at(all.size() - 3).message;
    const auto &remove = *all.at(all.size() - 2).message;
    const auto &logout = *all.at(all.size() - 1).message;
    EXPECT_EQ(unshare.type(), rpc::MessageWrapper::kDocumentMessage);
    EXPECT_EQ(unshare.document_message().document_message_type(), rpc::DocumentMessage::kUnshare);
    EXPECT_EQ(remove.type(), rpc::MessageWrapper::kDocumentMessage);
    EXPECT_EQ(remove.document_message().document_message_type(), rpc::DocumentMessage::kDelete);
    EXPECT_EQ(logout.type(), rpc::MessageWrapper::kLogoutMessage);
    const int polls = server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size();
    // A poll still queued in the event loop gets its chance to go out before the count is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size(), polls);
}

TEST_F(StateManagerTest, SharingSendsEveryPageOnceMoreWithoutANewDocument)
{
    auto manager = signIn();
    // Counts only the messages that add a document; each comparison contributes 1 or 0.
    const auto documents = [&] {
        int adds = 0;
        for (const auto &r : server.requestsOfType(rpc::MessageWrapper::kDocumentMessage))
            adds += r.message->document_message().document_message_type() == rpc::DocumentMessage::kAdd;
        return adds;
    };
    // Sign-in alone has already sent one document and both pages. sendDocument then sends the two
    // pages again, which makes four, while the document count stays at 1.
    EXPECT_EQ(documents(), 1);
    EXPECT_EQ(server.requestsOfType(rpc::MessageWrapper::kPageMessage).size(), 2);
    manager->sendDocument();
    EXPECT_EQ(documents(), 1);
    EXPECT_EQ(server.requestsOfType(rpc::MessageWrapper::kPageMessage).size(), 4);
}

TEST_F(StateManagerTest, FailedPageAddGivesThePageItsNumber)
{
    Script failing;
    failing.status = 500;
    storeSettings(server.port(), "http", "ann", "pa55");
    // The stroke sits on the page whose add will fail, to show that its content is still sent,
    // under the replacement id.
    addStroke(window.page(1), {{1, 1}, {5, 5}});
    // The first page goes through, the second fails.
    server.script(rpc::MessageWrapper::kPageMessage, Script{}, 1);
    server.script(rpc::MessageWrapper::kPageMessage, failing, 1);
    auto manager = std::make_unique<StateManager>(&window, nullptr);
    EXPECT_TRUE(window.page(0)->pageIdText().startsWith("page-"));
    // The second page gets its position, counted from 1, in place of an id from the server. The
    // stroke must name the same "2", or it would belong to no page.
    EXPECT_EQ(window.page(1)->pageIdText(), "2");
    ASSERT_TRUE(waitUntil([&] { return canvasMessages(server).size() == 1; }));
    EXPECT_EQ(canvasMessages(server).first().page_id(), "2");
}

TEST_F(StateManagerTest, BackgroundGoesWithItsPictureSizeWhateverItsScaleMode)
{
    auto manager = signIn();
    PageScene *page = window.page(0);
    const auto images = [&] {
        QList<rpc::CanvasObjectMessage> list;
        for (const auto &m : canvasMessages(server))
            if (m.canvas_object_type() == rpc::CanvasObjectMessage::kImage)
                list << m;
        return list;
    };
    // Do not scale, scale proportionally, scale to fit, tile.
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        QImage picture(120, 80, QImage::Format_ARGB32);
        picture.fill(Qt::yellow);
        page->setBackgroundImageItem(&picture, mode, 0, 1.0);
        ASSERT_NE(page->backgroundItem(), nullptr);
        // The picture as the page shows it (scaled to the page or not).
        const QSize size = page->backgroundItem()->m_pixmap.size();
        ASSERT_FALSE(size.isEmpty());
        // Modes 0 and 3 leave the picture at 120 x 80. The other two may scale it to the page, so
        // for them only the size of the page's own pixmap is compared.
        if (mode == 0 || mode == 3) {
            EXPECT_EQ(size, QSize(120, 80));
        }
        // The server keeps the pictures of earlier modes: mode 2 starts with two of them and waits
        // for the third.
        const int before = images().size();
        manager->sendPage(page);
        ASSERT_TRUE(waitUntil([&] { return images().size() == before + 1; }));
        const auto sent = images().last();
        ASSERT_EQ(sent.size_size(), 2);
        EXPECT_EQ(sent.size(0), size.width());
        EXPECT_EQ(sent.size(1), size.height());
        // The length is passed along because PNG data contains zero bytes, at which a plain C
        // string would end.
        const QByteArray bytes(sent.byte_array().data(), int(sent.byte_array().size()));
        EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), size) << "the picture itself travels";
        EXPECT_EQ(sent.page_id(), page->pageIdText().toStdString());
    }
}

TEST_F(StateManagerTest, StrokesNeedTwoPointsAndGroupedOnesGoThroughTheGroup)
{
    auto manager = signIn();
    PageScene *page = window.page(0);
    struct Case
    {
        QVector<QPointF> points;
        bool sent;
    };
    // One point is not sent and two points are, so the loop raises the expected count by 1 in all.
    const Case cases[] = {{{{3, 4}}, false}, {{{3, 4}, {10, 12}}, true}};
    int expected = 0;
    for (const Case &c : cases) {
        manager->addItem(addStroke(page, c.points), true);
        expected += c.sent;
    }
    // A grouped stroke, moved, scaled and turned with its group.
    ShapePenItem *grouped = addStroke(page, {{10, 10}, {60, 40}});
    ShapePenItem *other = addStroke(page, {{100, 100}, {160, 140}});
    auto *group = new SelectionGroup(page);
    page->addGroupItem(group);
    group->setItems({grouped, other});
    group->addItems();
    // Position, scale and rotation stay on the group, so the points stored in its strokes do not
    // show where they appear on the page.
    group->setPos(100, 50);
    group->setTransformOriginPoint(50, 50);
    group->setScale(1.5);
    group->setRotation(30);
    // The group itself is no message: an update of it sends its two strokes singly, hence the 2
    // added below.
    manager->updateItem(0, static_cast<QGraphicsItem *>(group));
    expected += 2;

    ASSERT_TRUE(waitUntil([&] { return canvasMessages(server).size() >= expected; }));
    // The wait ends as soon as enough messages are there. This turn of the event loop lets a
    // surplus one arrive, which the exact comparison then catches.
    QCoreApplication::processEvents();
    const auto sent = canvasMessages(server);
    ASSERT_EQ(sent.size(), expected) << "the 1-point stroke did not go out";
    // Two points travel as four separate numbers, x and y in turn.
    EXPECT_EQ(sent.at(0).pts_size(), 4);
    const rpc::CanvasObjectMessage *groupedSent = nullptr;
    // The stroke is found by its local id, which travels as pre_uuid, so the order in which the
    // group sends its children does not matter.
    for (const auto &m : sent)
        if (m.pre_uuid() == grouped->m_id)
            groupedSent = &m;
    ASSERT_NE(groupedSent, nullptr);
    const QPointF shown = grouped->mapToScene(grouped->m_points.first());
    // Rounding to a whole number moves a coordinate by at most 0.5: 127.7 goes out as 128, which
    // is 0.3 off.
    EXPECT_NEAR(QString::fromStdString(groupedSent->pts(0)).toDouble(), shown.x(), 0.5)
        << "coordinates travel as whole numbers";
    EXPECT_NEAR(QString::fromStdString(groupedSent->pts(1)).toDouble(), shown.y(), 0.5);
}

TEST_F(StateManagerTest, DeletionBeforeTheUuidGoesOutOnceItArrives)
{
    auto manager = signIn();
    PageScene *page = window.page(0);
    Script slow;
    // The delayed reply leaves a gap in which the stroke is sent but has no uuid yet, and the
    // deletion has to fall into that gap.
    slow.delayMs = 300;
    server.script(rpc::MessageWrapper::kCanvasObjectMessage, slow);
    ShapePenItem *stroke = addStroke(page, {{1, 1}, {9, 9}});
    manager->addItem(stroke, true);
    manager->deleteItem(stroke);
    // Without a uuid the server could not tell which object is meant, so the deletion is put aside
    // and the retry timer started.
    EXPECT_EQ(manager->pendingDeletions(), 1);
    EXPECT_TRUE(manager->isRetryTimerActive());
    // The item goes before its uuid comes: the deletion goes out all the same.
    page->removeItem(stroke);
    delete stroke;
    // The server has received the stroke but is still holding back its answer, so no deletion may
    // be out yet.
    ASSERT_TRUE(waitUntil([&] { return canvasMessages(server).size() == 1; }));
    EXPECT_TRUE(canvasMessages(server, rpc::CanvasObjectMessage::kDelete).isEmpty());
    // The uuid comes after 300 ms, the retry within 500 ms after it; the
    // bound leaves room for a loaded machine.
    ASSERT_TRUE(waitUntil(
        [&] { return !canvasMessages(server, rpc::CanvasObjectMessage::kDelete).isEmpty(); }, 2500));
    const auto deleted = canvasMessages(server, rpc::CanvasObjectMessage::kDelete);
    ASSERT_EQ(deleted.size(), 1);
    // The uuid comes from the delayed answer, so the manager must have matched it to the waiting
    // deletion without touching the stroke, which is already freed.
    EXPECT_TRUE(QString::fromStdString(deleted.first().uuid()).startsWith("object-"));
    EXPECT_EQ(manager->pendingDeletions(), 0);
    EXPECT_TRUE(waitUntil([&] { return !manager->isRetryTimerActive(); }));
}

TEST_F(StateManagerTest, GroupDeletionSendsOnlyChildrenWithAUuid)
{
    auto manager = signIn();
    PageScene *page = window.page(0);
    ShapePenItem *known = addStroke(page, {{1, 1}, {9, 9}});
    ShapePenItem *unknown = addStroke(page, {{2, 2}, {8, 8}});
    // The uuid is set by hand, since neither stroke is sent in this test. The other one keeps an
    // empty uuid.
    known->m_remoteId = QStringLiteral("object-known");
    auto *group = new SelectionGroup(page);
    page->addGroupItem(group);
    group->setItems({known, unknown});
    group->addItems();
    manager->deleteItem(group);
    ASSERT_TRUE(waitUntil([&] { return canvasMessages(server).size() == 1; }));
    EXPECT_EQ(canvasMessages(server).first().uuid(), "object-known");
    // Unlike a single item deleted while its add is under way, a group's child without a uuid is
    // passed over and does not wait for one.
    EXPECT_EQ(manager->pendingDeletions(), 0);
    EXPECT_FALSE(manager->isRetryTimerActive());
}

TEST_F(StateManagerTest, RemoteStrokesAndImages)
{
    auto manager = offline();
    PageScene *first = window.page(0);
    PageScene *last = window.page(1);
    // Nothing is signed in, so no server names the pages; the ids that the changes refer to are
    // set here.
    first->setPageIdText("P1");
    last->setPageIdText("P2");
    const auto count = [](PageScene *p, int type) {
        int n = 0;
        for (QGraphicsItem *i : p->items())
            n += i->type() == type;
        return n;
    };

    // The numbers are read in pairs: (1,2) and (3,4) become points and the 5 is dropped.
    manager->putPen("u1", 0, "1,2,3,4,5", "#ff0000", 1, 2, "P1");
    ASSERT_EQ(count(first, ItemType::Stroke), 1);
    auto *stroke = static_cast<ShapePenItem *>(first->findShapeItem("u1"));
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->m_points.size(), 2) << "the fifth number has no partner";
    // The same uuid with other points must change nothing, so a change that arrives twice does not
    // draw a second stroke.
    manager->putPen("u1", 0, "7,7,8,8", "#ff0000", 1, 2, "P1");
    manager->putPen("u2", 0, "7,7,8,8", "#ff0000", 1, 2, "nowhere");
    EXPECT_EQ(count(first, ItemType::Stroke), 1) << "known uuid and unknown page are ignored";
    EXPECT_EQ(count(last, ItemType::Stroke), 0);

    const auto png = [](int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    manager->putImage("nowhere", "img", png(20, 10), 5, 6, 20, 10, 1, 0);
    EXPECT_NE(last->findShapeItem("img"), nullptr) << "an image for no page goes to the last page";
    // One pixel over the limit in width and only one pixel high, so it is the length of the side
    // that rules the picture out, not its area.
    manager->putImage("P1", "big", png(8193, 1), 0, 0, 8193, 1, 1, 0);
    manager->putImage("P1", "junk", QByteArray("not a picture"), 0, 0, 1, 1, 1, 0);
    EXPECT_EQ(first->findShapeItem("big"), nullptr) << "over 8192 pixels on a side";
    EXPECT_EQ(first->findShapeItem("junk"), nullptr);
    // What the picture really decodes to counts: an icon that announces
    // 16 x 16 and holds a 16-bit PNG of 8192 x 8193, and a progressive JPEG
    // of 8192 x 8192 whose coefficients take 384 MiB beside its 256 MiB.
    const long before = hostile::peakMiB();
    manager->putImage("P1", "icon", hostile::iconHolding(hostile::hugePng(8192, 8193, 16, 6)), 0, 0, 16, 16,
                      1, 0);
    manager->putImage("P1", "progressive", hostile::progressiveJpeg(8192, 8192, true), 0, 0, 8192, 8192, 1,
                      0);
    EXPECT_EQ(first->findShapeItem("icon"), nullptr);
    EXPECT_EQ(first->findShapeItem("progressive"), nullptr);
    // At four bytes a pixel, 8192 x 8192 takes 256 MiB. A rise below 128 MiB means that neither
    // picture was decoded in full before it was turned down.
    EXPECT_LT(hostile::peakMiB() - before, 128);
}

TEST_F(StateManagerTest, RemoteObjectsDeletedHereReachTheServer)
{
    auto manager = signIn();
    PageScene *page = window.page(0);
    const QString id = page->pageIdText();
    ASSERT_FALSE(id.isEmpty());
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    // These five come in as another participant's objects and bring their uuid along, so each
    // deletion can go out at once and none has to wait.
    manager->putPen("pen", 0, "1,1,9,9", "#000000", 1, 2, id);
    manager->putRect("rect", ShapeMode::Rectangle, 10, 20, 40, 30, "#0000ff", 1, 0, 2, id);
    manager->putLine("line", ShapeMode::Line, 1, 2, 30, 40, "#00ff00", 1, 2, id);
    manager->putImage(id, "image", png, 5, 6, 20, 10, 1, 0);
    manager->putText(id, "text", "<b>hi</b>", 10, 10, 100, 40, 1, 0);
    const QStringList uuids = {"pen", "rect", "line", "image", "text"};
    for (const QString &uuid : uuids) {
        SCOPED_TRACE(uuid.toStdString());
        auto *item = dynamic_cast<ShapeBaseItem *>(page->findShapeItem(uuid));
        ASSERT_NE(item, nullptr);
        // The deletion message names the page, and the item's own page pointer is checked as its
        // source; the page id of each message is compared further down.
        EXPECT_EQ(item->m_page, page) << "knows its page";
        manager->deleteItem(item);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return canvasMessages(server, rpc::CanvasObjectMessage::kDelete).size() >= uuids.size(); },
        3000));
    QStringList deleted;
    for (const auto &m : canvasMessages(server, rpc::CanvasObjectMessage::kDelete)) {
        deleted << QString::fromStdString(m.uuid());
        EXPECT_EQ(m.page_id(), id.toStdString());
    }
    // Both lists are sorted because the order of the deletions is not part of what is checked.
    deleted.sort();
    QStringList expected = uuids;
    expected.sort();
    EXPECT_EQ(deleted, expected);
    EXPECT_EQ(manager->pendingDeletions(), 0);
}

TEST_F(StateManagerTest, RemoteChangeMarkersOfARectangle)
{
    auto manager = offline();
    PageScene *page = window.page(0);
    page->setPageIdText("P1");
    manager->putRect("r", ShapeMode::Rectangle, 10, 20, 40, 30, "#0000ff", 1, 0, 2, "P1");
    auto *rect = static_cast<ShapeItem *>(page->findShapeItem("r"));
    ASSERT_NE(rect, nullptr);
    // Taken before the first change, because the first case has to end at exactly this size.
    const QSizeF inner = rect->getItemRect(rect->m_mode).size();
    // This value marks a coordinate that the change does not carry. It is different from -1, which
    // is a marker of its own for the width.
    const double absent = ListenerThread::absentCoordinate;
    struct Case
    {
        const char *name;
        double width;
        double height;
        QSizeF expected;
    };
    // The cases build on each other, all on one rectangle: the last one expects the 50 x 60 that
    // the third has set.
    const Case cases[] = {
        {"width -1, height absent: the inner size", -1, absent, inner},
        {"both absent: unchanged", absent, absent, inner},
        {"given", 50, 60, QSizeF(50, 60)},
        {"both absent after a change: unchanged", absent, absent, QSizeF(50, 60)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        manager->putChange("P1", "r", ShapeMode::Rectangle, QString(), absent, absent, c.width, c.height,
                           QString(), absent, 1, 2, QString());
        EXPECT_EQ(rect->m_rect.size(), c.expected);
    }
    // Only x is given, so the rectangle moves to 70 without needing a y or a size.
    manager->putChange("P1", "r", ShapeMode::Rectangle, QString(), 70, absent, absent, absent, QString(),
                       absent, 1, 2, QString());
    EXPECT_DOUBLE_EQ(rect->pos().x(), 70);
    // A change for an unknown uuid has nothing to act on; the call just has to return.
    manager->putChange("P1", "nothing", ShapeMode::Rectangle, QString(), 1, 1, 1, 1, QString(), 0, 1, 2,
                       QString());
}

// Another participant's deletion is not a step of this page's history:
// neither Undo nor Redo brings the item back here alone, and the steps that
// refer to it stay safe to run until the page goes.
TEST_F(StateManagerTest, RemoteRemovalTakesTheItemOffWithoutTheHistory)
{
    auto manager = offline();
    PageScene *current = window.page(0);
    PageScene *other = window.page(1);
    current->setPageIdText("P1");
    other->setPageIdText("P2");
    manager->putText("P2", "t", "<b>hi</b>", 10, 10, 100, 40, 1, 0); // not through the history
    manager->putPen("s", 0, "1,1,9,9", "#000000", 1, 2, "P2"); // through it
    auto *stroke = dynamic_cast<ShapePenItem *>(other->findShapeItem("s"));
    ASSERT_NE(stroke, nullptr);
    QPointF by(5, 5);
    // The step keeps a pointer to the stroke, and push() runs it at once. The item therefore has
    // to stay alive for as long as this history does, even when it is off the page.
    other->undoStack()->push(new MoveCommand(stroke, by, 0)); // moved here afterwards
    const int steps = other->undoStack()->count();

    // The uuid exists, but on P2: a removal that names P1 must leave it there.
    manager->removeItem("s", "P1");
    EXPECT_NE(other->findShapeItem("s"), nullptr) << "the page id is consulted";
    manager->removeItem("t", "P2");
    manager->removeItem("s", "P2");
    EXPECT_EQ(other->findShapeItem("t"), nullptr);
    EXPECT_EQ(other->findShapeItem("s"), nullptr);
    EXPECT_EQ(other->undoStack()->count(), steps) << "no step of its own";

    // The history is run to its start, to its end and back again, so both directions pass every
    // step that refers to the removed stroke.
    for (const char *way : {"undo", "redo", "undo"}) {
        SCOPED_TRACE(way);
        while (std::string(way) == "undo" ? other->undoStack()->canUndo() : other->undoStack()->canRedo()) {
            if (std::string(way) == "undo")
                other->undoStack()->undo();
            else
                other->undoStack()->redo();
        }
        EXPECT_EQ(other->findShapeItem("s"), nullptr);
        // Asking the stroke itself relies on its being off the scene but not freed.
        EXPECT_EQ(stroke->scene(), nullptr);
    }
}

TEST_F(StateManagerTest, RemotePageDeletionMakesThePageCurrentAndDeletesItQuietly)
{
    auto manager = offline();
    window.page(1)->setPageIdText("P2");
    manager->postDeletePageMessage("P2");
    // The page found by its id is the second one, so the window is told 2. It becomes current
    // first because the window can only delete the current page; false stands for the quiet
    // deletion.
    EXPECT_EQ(window.pagesSet, QList<int>{2});
    EXPECT_EQ(window.deletions, QList<bool>{false});
    // An unknown id has no position, so no further deletion may be asked for, or the wrong page
    // would go.
    manager->postDeletePageMessage("none");
    EXPECT_EQ(window.deletions.size(), 1);
}

// A large reply goes onto the page a slice at a time, other events running
// in between, and the poller asks again once all of it is applied.
TEST_F(StateManagerTest, ALargeReplyIsAppliedInSlices)
{
    auto manager = signIn();
    PageScene *page = window.page(0);
    const std::string id = page->pageIdText().toStdString();
    rpc::PullChangesMessageResult reply;
    reply.set_last_sync_time(1);
    // Three full slices leave at least two moments in which only part of the strokes is on the
    // page.
    const int total = 3 * StateManager::remoteSliceChanges;
    for (int i = 0; i < total; ++i) {
        rpc::CanvasObjectMessage *o = reply.add_canvas_object_message();
        // Every stroke needs its own uuid, because a known one is ignored and the total would
        // never be reached.
        o->set_uuid("r" + std::to_string(i));
        o->set_page_id(id);
        for (const char *t : {"1", "1", "5", "5"})
            o->add_pts(t);
    }
    const auto strokes = [&] {
        int n = 0;
        for (QGraphicsItem *item : page->items())
            n += item->type() == ItemType::Stroke;
        return n;
    };
    QList<int> seenBetween;
    // A timer of 0 ms fires whenever the event loop gets a turn, so it can look at the page
    // between two slices. Counts of 0 and of the full total are left out, since they prove no gap.
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        const int n = strokes();
        if (n > 0 && n < total)
            seenBetween << n;
    });
    other.start(0);
    const int polls = server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size();
    server.injectChanges(reply);
    ASSERT_TRUE(waitUntil([&] { return strokes() == total; }, 30000));
    other.stop();
    ASSERT_FALSE(seenBetween.isEmpty()) << "other events ran while the reply was applied";
    // The first partial count may not exceed one slice, or the first step would have applied more
    // than it should before giving way.
    EXPECT_LE(seenBetween.first(), StateManager::remoteSliceChanges);
    EXPECT_TRUE(waitUntil([&] { return manager->poller()->unappliedChanges() == 0; }));
    // Two more polls than before: one that can bring the reply and one that follows it.
    EXPECT_TRUE(server.waitForRequests(polls + 2, rpc::MessageWrapper::kPullChangesMessage));
}

namespace {

// Reads the memory in use from Linux's status file: of "VmRSS:  12345 kB" it cuts the
// six-character name, trims the blanks and keeps 12345. It returns 0 where the file or the line is
// missing.
long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

// What a hostile reply costs on its way through the poller and the queue:
// two megabytes holding a million tiny object messages, and the largest
// reply that is taken whole (as many strokes as one reply may bring, for a
// page this document does not have, so that only the way is measured).
TEST_F(StateManagerTest, TheMemoryOfOneReplyIsBounded)
{
    auto manager = signIn();
    PageScene *page = window.page(0);
    std::string tiny = std::string("\x08\x07", 2);
    // The length 2 is needed for the zero byte, at which a string built from the literal alone
    // would stop. A million rounds make about 2 MB, or some 2.7 million characters in Base64.
    for (int i = 0; i < 1000000; ++i)
        tiny += std::string("\x22\x00", 2);
    rpc::PullChangesMessageResult largest;
    largest.set_last_sync_time(8);
    for (int i = 0; i < ListenerThread::maxChangesPerReply; ++i) {
        rpc::CanvasObjectMessage *o = largest.add_canvas_object_message();
        o->set_uuid("s" + std::to_string(i));
        o->set_page_id("elsewhere");
        o->set_color("#102030");
        // Twenty numbers make ten points a stroke, with values from 10 to 709.
        for (int k = 0; k < 20; ++k)
            o->add_pts(std::to_string(10 + (i + k) % 700));
    }
    struct Case
    {
        const char *name;
        QByteArray body;
        int strokes;
    } cases[] = {
        {"a million tiny messages",
         QByteArray::fromStdString(
             encodeBase64(reinterpret_cast<const unsigned char *>(tiny.data()), tiny.size())),
         0},
        {"the largest reply taken", LoopbackMeetingServer::encode(largest), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto strokes = [&] {
            int n = 0;
            for (QGraphicsItem *item : page->items())
                n += item->type() == ItemType::Stroke;
            return n;
        };
        const int before = strokes();
        // Measured anew for each case, so memory that the first one leaves in use does not count
        // against the second.
        const long baseline = residentKb();
        long peak = baseline;
        Script reply;
        reply.body = c.body;
        const int polls = server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size();
        server.script(rpc::MessageWrapper::kPullChangesMessage, reply);
        QElapsedTimer clock;
        clock.start();
        // The memory is sampled each time the condition is checked. Both queues are also empty
        // before the reply arrives, so the two further polls are needed to show that it has come
        // in and been dealt with.
        ASSERT_TRUE(waitUntil(
            [&] {
                peak = std::max(peak, residentKb());
                return server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size() >= polls + 2
                    && manager->queuedRemoteChanges() == 0 && manager->poller()->unappliedChanges() == 0;
            },
            120000));
        EXPECT_EQ(strokes() - before, c.strokes);
        std::printf("%s: %d bytes of reply text, applied in %lld ms, resident memory up by %ld MB\n", c.name,
                    int(c.body.size()), static_cast<long long>(clock.elapsed()), (peak - baseline) / 1024);
        // Below what a queued signal per message took (450 MB and more);
        // most of it is the sanitizer's quarantine of freed blocks.
        EXPECT_LT(peak - baseline, 300 * 1024);
    }
}
