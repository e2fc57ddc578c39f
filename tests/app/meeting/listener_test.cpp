// The change poller: what a reply emits, and the poll loop against the
// loopback meeting server.
#include "meetingfixture.h"

#include "meeting/listenerthread.h"
#include "meeting/netengine.h"
#include "meeting/remoter.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>

using namespace meetingtest;
using Script = LoopbackMeetingServer::Script;

namespace {

using Object = rpc::CanvasObjectMessage;

// Emits one reply through a poller that never runs.
struct Emitted
{
    // The spies are connected in the initializer list, before the body applies the reply. The
    // thread is never started, so applyReply runs and emits in the caller's thread, and the spies
    // hold the result once the constructor returns.
    explicit Emitted(const rpc::PullChangesMessageResult &reply)
        : poller(nullptr), pen(&poller, &ListenerThread::putPen), rect(&poller, &ListenerThread::putRect),
          line(&poller, &ListenerThread::putLine), image(&poller, &ListenerThread::putImage),
          text(&poller, &ListenerThread::putText), change(&poller, &ListenerThread::putChange),
          removed(&poller, &ListenerThread::removeItem), added(&poller, &ListenerThread::postAddPageMessage),
          deleted(&poller, &ListenerThread::postDeletePageMessage),
          participants(&poller, &ListenerThread::postParticipantsChange)
    {
        parsed = poller.applyReply(QString::fromLatin1(LoopbackMeetingServer::encode(reply)), syncTime, count,
                                   expired);
    }
    // Participant signals are left out on purpose: count starts at -1, so each Emitted sees one
    // even when the reply changes nothing. A total of 0 therefore means no object and no page
    // change was emitted.
    int total() const
    {
        return pen.size() + rect.size() + line.size() + image.size() + text.size() + change.size()
            + removed.size() + added.size() + deleted.size();
    }
    // Must stay declared ahead of the spies. Members are initialized in declaration order and
    // destroyed in reverse, so the spies always refer to a living poller.
    ListenerThread poller;
    QSignalSpy pen, rect, line, image, text, change, removed, added, deleted, participants;
    long long syncTime = 0;
    // No real participant count equals -1, so the first reply always differs from it and reports
    // its count.
    int count = -1;
    bool expired = false;
    bool parsed = false;
};

// Wraps one object in a reply with sync time 77, a value the tests can tell from the 0 that stands
// for a failed read.
rpc::PullChangesMessageResult replyWith(const Object &object)
{
    rpc::PullChangesMessageResult r;
    r.set_last_sync_time(77);
    *r.add_canvas_object_message() = object;
    return r;
}

// A negative action or type leaves that field unset, which is not the same on the wire as setting
// it to 0. This lets a test check the defaults the poller assumes for absent fields.
Object object(int action, int type)
{
    Object o;
    o.set_uuid("U");
    o.set_page_id("P");
    if (action >= 0)
        o.set_canvas_object_message_type(Object::CanvasObjectMessageType(action));
    if (type >= 0)
        o.set_canvas_object_type(Object::CanvasObjectType(type));
    return o;
}

} // namespace

TEST(ChangePollerReply, AdditionsByTypeWithTheirDefaults)
{
    {
        Object o = object(-1, -1); // no action, no type: an added pen stroke
        o.add_pts("1.0");
        o.add_pts("2.0");
        o.add_pts("9.0"); // unpaired: left out
        o.set_color("#ff0000");
        Emitted e(replyWith(o));
        ASSERT_TRUE(e.parsed);
        EXPECT_EQ(e.syncTime, 77);
        ASSERT_EQ(e.pen.size(), 1);
        EXPECT_EQ(e.pen.first().at(0).toString(), "U");
        // The texts are taken in pairs and joined with commas: 1.0 and 2.0 make one point, while
        // 9.0 has no partner.
        EXPECT_EQ(e.pen.first().at(2).toString(), "1.0,2.0");
        EXPECT_EQ(e.pen.first().at(3).toString(), "#ff0000");
        EXPECT_EQ(e.pen.first().at(6).toString(), "P");
    }
    {
        // An arrow is emitted through putLine like a plain line. Its four texts land in arguments
        // 2 to 5, so the unreadable third one is argument 4.
        Object o = object(0, Object::kArrowTo);
        for (const char *t : {"1.5", "-2", "abc", "4"})
            o.add_pts(t);
        Emitted e(replyWith(o));
        ASSERT_EQ(e.line.size(), 1);
        EXPECT_DOUBLE_EQ(e.line.first().at(2).toDouble(), 1.5);
        EXPECT_DOUBLE_EQ(e.line.first().at(3).toDouble(), -2.0);
        EXPECT_DOUBLE_EQ(e.line.first().at(4).toDouble(), 0.0) << "not a number reads as 0";
    }
    {
        // Two texts give only one end of a line, so nothing is emitted, unlike a pen stroke, for
        // which one point is enough.
        Object o = object(0, Object::kLine);
        o.add_pts("1");
        o.add_pts("2");
        EXPECT_EQ(Emitted(replyWith(o)).total(), 0) << "a line needs four texts";
    }
    {
        // Only a location and the html are set. A text box needs no size to be accepted, and the
        // checks on arguments 5 to 8 pin the defaults used for what is absent.
        Object o = object(0, Object::kText);
        o.add_location(3);
        o.add_location(4);
        o.set_html("<p>x</p>");
        Emitted e(replyWith(o));
        ASSERT_EQ(e.text.size(), 1);
        EXPECT_EQ(e.text.first().at(0).toString(), "P") << "page id first";
        EXPECT_EQ(e.text.first().at(5).toInt(), 0);
        EXPECT_EQ(e.text.first().at(6).toInt(), 0);
        EXPECT_DOUBLE_EQ(e.text.first().at(7).toDouble(), 1.0);
        EXPECT_DOUBLE_EQ(e.text.first().at(8).toDouble(), 0.0);
    }
    {
        Object o = object(0, Object::kImage);
        o.add_location(1);
        o.add_location(2);
        o.add_size(30);
        o.add_size(40);
        // The length is given explicitly because a plain literal would end at the zero byte. The
        // check below fails if the poller ever passes the picture through a zero-terminated
        // string.
        o.set_byte_array(std::string("a\0b", 3));
        Emitted e(replyWith(o));
        ASSERT_EQ(e.image.size(), 1);
        EXPECT_EQ(e.image.first().at(2).toByteArray(), QByteArray("a\0b", 3)) << "bytes taken whole";
        EXPECT_EQ(e.image.first().at(6).toInt(), 40);
    }
    {
        // Ellipses share putRect with the rectangles, so argument 1 has to carry the object type
        // for the receiver to tell the shapes apart.
        Object o = object(0, Object::kEllipse);
        o.add_location(1);
        o.add_location(2);
        o.add_size(3);
        o.add_size(4);
        o.set_rotation(30);
        Emitted e(replyWith(o));
        ASSERT_EQ(e.rect.size(), 1);
        EXPECT_EQ(e.rect.first().at(1).toInt(), int(Object::kEllipse));
        EXPECT_DOUBLE_EQ(e.rect.first().at(8).toDouble(), 30);
    }
}

// An addition that lacks a needed value is dropped on its own: the reply still counts as parsed,
// and nothing is emitted in its place.
TEST(ChangePollerReply, IncompleteAdditionsAreSkipped)
{
    struct Case
    {
        const char *name;
        int type;
        int locations;
        int sizes;
    } cases[] = {
        {"rectangle with one location", Object::kRect, 1, 2},
        {"rectangle without size", Object::kFillRect, 2, 0},
        {"image with one size", Object::kImage, 2, 1},
        {"text box with one location", Object::kText, 1, 2},
        {"undeclared type", 13, 2, 2},
    };
    for (const Case &c : cases) {
        // 13 is not a declared enum value, so it is not put through the setter. The object is
        // built without a type, and the number is added below as a raw varint for field 7.
        Object o = object(0, c.type == 13 ? -1 : c.type);
        for (int i = 0; i < c.locations; ++i)
            o.add_location(i);
        for (int i = 0; i < c.sizes; ++i)
            o.add_size(i);
        rpc::PullChangesMessageResult reply = replyWith(o);
        if (c.type == 13) {
            // An added object of an unknown kind: the type field is kept as unknown.
            reply.mutable_canvas_object_message(0)->mutable_unknown_fields()->AddVarint(7, 13);
        }
        Emitted e(reply);
        EXPECT_TRUE(e.parsed) << c.name;
        // When protobuf reads the undeclared number it leaves the type field unset, so the object
        // falls back to the default kind. The stroke is emitted although this case carries no
        // points at all.
        if (c.type == 13)
            EXPECT_EQ(e.pen.size(), 1) << "an unset type reads as a pen stroke";
        else
            EXPECT_EQ(e.total(), 0) << c.name;
    }
}

// A putChange signal has a fixed list of arguments, so values the reply does not carry need
// markers: -12345678.0 for coordinates, sizes, rotation and z, -1 for the thickness, and an empty
// string for points, color and html.
TEST(ChangePollerReply, ChangesMarkWhatTheyDoNotCarry)
{
    {
        // Action 2 is a change; 0 is an addition and 1 a removal.
        Object o = object(2, Object::kStroke);
        for (const char *t : {"1.0", "2.0", "3.0", "4.0"})
            o.add_pts(t);
        o.add_location(5); // a single value counts as absent
        Emitted e(replyWith(o));
        ASSERT_EQ(e.change.size(), 1);
        // putChange passes the page id first and the object id second, the reverse of removeItem.
        const QList<QVariant> &a = e.change.first();
        EXPECT_EQ(a.at(0).toString(), "P");
        EXPECT_EQ(a.at(1).toString(), "U");
        EXPECT_EQ(a.at(3).toString(), "1.0,2.0,3.0,4.0");
        // The lone location value 5 must not leak through as half a position: both coordinates
        // carry the marker, just as both sizes do.
        EXPECT_DOUBLE_EQ(a.at(4).toDouble(), -12345678.0);
        EXPECT_DOUBLE_EQ(a.at(5).toDouble(), -12345678.0);
        EXPECT_DOUBLE_EQ(a.at(6).toDouble(), -12345678.0);
        EXPECT_DOUBLE_EQ(a.at(7).toDouble(), -12345678.0);
        EXPECT_EQ(a.at(8).toString(), "");
        EXPECT_DOUBLE_EQ(a.at(9).toDouble(), -12345678.0);
        EXPECT_DOUBLE_EQ(a.at(10).toDouble(), -12345678.0);
        EXPECT_EQ(a.at(11).toInt(), -1);
        EXPECT_EQ(a.at(12).toString(), "");
    }
    {
        Object o = object(2, Object::kRect);
        o.add_location(5);
        o.add_location(6);
        o.add_size(7);
        o.add_size(8);
        // Rotation is set to 0 explicitly. Presence of the field decides, not its value, so an
        // object can be turned back to 0 degrees.
        o.set_rotation(0);
        o.set_z(2);
        o.set_thickness(3);
        o.set_color("#00ff00");
        Emitted e(replyWith(o));
        ASSERT_EQ(e.change.size(), 1);
        const QList<QVariant> &a = e.change.first();
        // Without points the argument is an empty string, which means unchanged rather than a
        // shape with no points.
        EXPECT_EQ(a.at(3).toString(), "");
        EXPECT_DOUBLE_EQ(a.at(4).toDouble(), 5);
        EXPECT_DOUBLE_EQ(a.at(7).toDouble(), 8);
        EXPECT_EQ(a.at(8).toString(), "#00ff00");
        EXPECT_DOUBLE_EQ(a.at(9).toDouble(), 0) << "a present zero is no marker";
        EXPECT_EQ(a.at(11).toInt(), 3);
    }
    {
        // A removal needs nothing but the two ids; the type in the message plays no part in what
        // is emitted.
        Emitted e(replyWith(object(1, Object::kImage)));
        ASSERT_EQ(e.removed.size(), 1);
        EXPECT_EQ(e.removed.first().at(0).toString(), "U");
        EXPECT_EQ(e.removed.first().at(1).toString(), "P");
    }
}

// The expired flag does not stop the reply from being applied. Of the four page kinds, the
// addition and the deletion each reach their signal exactly once, so moving a page or making it
// current is not mistaken for either.
TEST(ChangePollerReply, PagesParticipantsExpiryAndUnreadableReplies)
{
    rpc::PullChangesMessageResult r;
    r.set_last_sync_time(5);
    r.set_result_type(rpc::MeetingExpired);
    for (auto type : {rpc::PageMessage::kAdd, rpc::PageMessage::kDelete, rpc::PageMessage::kMove,
                      rpc::PageMessage::kSetCurrent}) {
        auto *p = r.add_page_message();
        p->set_page_id("page" + std::to_string(int(type)));
        p->set_page_message_type(type);
    }
    Emitted e(r);
    EXPECT_TRUE(e.expired);
    ASSERT_EQ(e.added.size(), 1);
    // kAdd has the number 0, so the page built for it in the loop is called page0.
    EXPECT_EQ(e.added.first().at(0).toString(), "page0");
    ASSERT_EQ(e.deleted.size(), 1);
    ASSERT_EQ(e.participants.size(), 1) << "the first reply reports its count, even 0";
    EXPECT_EQ(e.participants.first().at(0).toInt(), 0);

    // Same state as after the first reply: 0 participants known. The second reply lists none
    // either, so 0 equals 0 and no signal is due.
    int count = 0;
    long long sync = 5;
    bool expired = false;
    // A fresh spy on the same poller sees only the signals of the second call; the one inside e
    // already holds an entry.
    QSignalSpy participants(&e.poller, &ListenerThread::postParticipantsChange);
    e.poller.applyReply(QString::fromLatin1(LoopbackMeetingServer::encode(r)), sync, count, expired);
    EXPECT_TRUE(participants.isEmpty()) << "same count, nothing";
}

namespace {

// Encodes raw bytes rather than a message, so that cut or damaged replies can be sent, which a
// message object could not produce.
QString base64Of(const std::string &bytes)
{
    return QString::fromStdString(
        encodeBase64(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()));
}

} // namespace

// What could be read is applied; the sync time becomes 0 so that the next
// poll asks for every change again.
TEST(ChangePollerReply, IncompleteRepliesApplyWhatCouldBeRead)
{
    Object first = object(-1, -1);
    first.add_pts("1");
    first.add_pts("2");
    // The two objects differ only in their id, which makes the letter V a landmark for the start
    // of the second one in the serialized bytes.
    Object second = first;
    second.set_uuid("V");
    rpc::PullChangesMessageResult two = replyWith(first);
    *two.add_canvas_object_message() = second;
    auto *page = two.add_page_message();
    page->set_page_id("new");
    page->set_page_message_type(rpc::PageMessage::kAdd);
    // Stepping back four bytes from V passes the length and tag of the id and then the length and
    // tag of the object around it. The cut thus falls exactly between two fields, and what remains
    // is a well-formed shorter reply.
    const std::string whole = two.SerializeAsString();
    // Field by field: sync time, the page, then the two objects.
    const std::string firstObjectOnly = whole.substr(0, whole.find('V') - 4);
    // The partial serialization used for this message in the table skips protobuf's check for
    // required fields, so the bytes can be made without the sync time.
    rpc::PullChangesMessageResult noSyncTime = replyWith(first);
    noSyncTime.clear_last_sync_time();

    struct Case
    {
        const char *name;
        QString text;
        // The expected return value of applyReply. It is false as soon as any part was unreadable
        // or the sync time is missing, even if changes were emitted.
        bool complete;
        int pens;
        int pages;
    } cases[] = {
        {"whole", base64Of(whole), true, 2, 1},
        {"cut inside the second object", base64Of(whole.substr(0, whole.size() - 12)), false, 1, 1},
        {"ends after the first object", base64Of(firstObjectOnly), true, 1, 1},
        {"without its sync time", base64Of(noSyncTime.SerializePartialAsString()), false, 1, 0},
        {"empty body", QString(), false, 0, 0},
        {"an error page", QStringLiteral("<html>Service Unavailable</html>"), false, 0, 0},
        {"garbage after a readable part", base64Of(whole.substr(0, 2) + std::string("\xff\xff\xff", 3)),
         false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListenerThread poller(nullptr);
        QSignalSpy pens(&poller, &ListenerThread::putPen);
        QSignalSpy pages(&poller, &ListenerThread::postAddPageMessage);
        QSignalSpy participants(&poller, &ListenerThread::postParticipantsChange);
        // 42 is neither 77 nor 0, so both possible outcomes show that applyReply wrote the value.
        long long sync = 42;
        int count = -1;
        bool expired = false;
        EXPECT_EQ(poller.applyReply(c.text, sync, count, expired), c.complete);
        // The last case starts with the two bytes that hold a readable 77, and yet expects 0: a
        // sync time is kept only from a reply that was read to its end.
        EXPECT_EQ(sync, c.complete ? 77 : 0);
        EXPECT_EQ(pens.size(), c.pens);
        EXPECT_EQ(pages.size(), c.pages);
        EXPECT_EQ(participants.size(), 1) << "no entries read: count 0";
        // Every emitted change counts as unapplied until the receiver reports it, the participant
        // count included. The whole reply gives 2 strokes + 1 page + 1 count = 4, the empty body
        // only 1.
        EXPECT_EQ(poller.unappliedChanges(), c.pens + c.pages + 1);
    }
}

// A reply may queue only so much: a million two-byte object messages (2 MB)
// or pictures beyond the byte bound are refused past the bound.
TEST(ChangePollerReply, WhatOneReplyMayQueueIsBounded)
{
    {
        // An unset message serializes to no bytes, so the reply consists of just what is appended
        // by hand below.
        std::string bytes = rpc::PullChangesMessageResult().SerializePartialAsString();
        bytes += std::string("\x08\x07", 2); // last_sync_time 7
        // 0x22 is the tag of field 4 with a length-delimited value, and 0x00 its length. Two bytes
        // on the wire thus cost the receiver a whole signal with its arguments, which is why
        // changes are counted and not only bytes.
        for (int i = 0; i < 1000000; ++i)
            bytes += std::string("\x22\x00", 2); // an empty object message: a pen stroke
        ListenerThread poller(nullptr);
        int pens = 0;
        // A plain counter instead of a signal spy, which would store the arguments of every
        // emission.
        QObject::connect(&poller, &ListenerThread::putPen, [&] { ++pens; });
        long long sync = 0;
        int count = -1;
        bool expired = false;
        // Reaching the bound is not a reading error: the reply still counts as complete and its
        // sync time 7 is taken over.
        EXPECT_TRUE(poller.applyReply(base64Of(bytes), sync, count, expired));
        EXPECT_EQ(sync, 7);
        EXPECT_EQ(pens, ListenerThread::maxChangesPerReply);
        EXPECT_EQ(poller.refusedChanges(), 1000000 - ListenerThread::maxChangesPerReply);
    }
    {
        rpc::PullChangesMessageResult r;
        r.set_last_sync_time(9);
        // Twenty pictures of 1 MiB make 20 MiB, more than the byte bound allows, while 20 changes
        // stay far below the bound on their number.
        const int picture = 1024 * 1024;
        for (int i = 0; i < 20; ++i) {
            Object *o = r.add_canvas_object_message();
            o->set_canvas_object_type(Object::kImage);
            o->set_uuid("image" + std::to_string(i));
            o->add_location(0);
            o->add_location(0);
            o->add_size(1);
            o->add_size(1);
            o->set_byte_array(std::string(size_t(picture), 'x'));
        }
        ListenerThread poller(nullptr);
        qint64 queued = 0;
        int images = 0;
        QObject::connect(&poller, &ListenerThread::putImage,
                         [&](const QString &, const QString &, const QByteArray &bytes) {
                             ++images;
                             queued += bytes.size();
                         });
        long long sync = 0;
        int count = -1;
        bool expired = false;
        EXPECT_TRUE(
            poller.applyReply(QString::fromLatin1(LoopbackMeetingServer::encode(r)), sync, count, expired));
        EXPECT_LE(queued, ListenerThread::maxChangeBytesPerReply);
        // The lower limit keeps the bound from becoming too tight: at least 15 MiB of pictures
        // must still get through in one reply.
        EXPECT_GE(images, 15);
        // Each picture is either emitted or counted as refused, so none may vanish unnoticed. With
        // 16 emitted, for instance, 4 must be refused.
        EXPECT_EQ(poller.refusedChanges(), 20 - images);
    }
}

// --- the poll loop ------------------------------------------------------------------------

class PollLoop : public ::testing::Test
{
protected:
    // The order matters: the port is known only after the server has started, and the settings
    // must name it before the Remoter is built, since isActive is expected right after.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pw"));
        remoter = std::make_unique<Remoter>("info");
        ASSERT_TRUE(remoter->isActive());
        // Holding each poll for 50 ms keeps a successful loop from flooding the server with
        // requests while a test is looking at it.
        server.setPullHoldMs(50);
    }
    // The thread has to be finished before the fixture's members go away, as Qt aborts when a
    // running QThread is destroyed. The wait is spelled QThread::wait because ListenerThread has a
    // wait of its own that hides it.
    void TearDown() override
    {
        if (poller) {
            poller->stop();
            EXPECT_TRUE(poller->QThread::wait(10000));
        }
    }
    // The pause after a failed poll is set before the thread starts, so even the first failure
    // uses it. The short default lets ten failures in a row pass quickly.
    ListenerThread &startPoller(int pauseMs = 20)
    {
        poller = std::make_unique<ListenerThread>(remoter.get());
        poller->setFailurePauseMs(pauseMs);
        poller->start();
        return *poller;
    }
    // The sync time sent with each poll so far, in order of arrival. It shows from the server's
    // side what the poller remembered of the previous reply.
    QList<long long> syncTimes() const
    {
        QList<long long> out;
        for (const auto &r : server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage))
            out << r.message->pull_changes_message().last_sync_time();
        return out;
    }

    // The order of these members is the order of set-up, and destruction runs backwards: the
    // poller goes before the Remoter it points to, and the installed store outlives everything
    // that may use it.
    MemorySecretStore store;
    seams::ScopedInstall<SecretStore> guard{&store};
    LoopbackMeetingServer server;
    std::unique_ptr<Remoter> remoter;
    std::unique_ptr<ListenerThread> poller;
};

TEST_F(PollLoop, TenFailuresInARowEndTheLoop)
{
    Script failing;
    failing.status = 500;
    // A count of -1 keeps the script in force for every poll of the test.
    server.script(rpc::MessageWrapper::kPullChangesMessage, failing, -1);
    ListenerThread &p = startPoller();
    ASSERT_TRUE(p.QThread::wait(10000));
    // The thread ends by itself, without a stop, and after exactly ten requests: an eleventh would
    // mean that the limit is off by one.
    EXPECT_EQ(server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size(), 10);
}

// Error statuses and dropped connections count alike, so 5 + 4 leaves the loop one failure short
// of its limit. If the success at poll 10 did not restart the count, poll 11 would be the tenth
// failure and end the loop.
TEST_F(PollLoop, ASuccessInBetweenStartsTheCountAgainAndFailuresKeepTheSyncTime)
{
    Script failing;
    failing.status = 500;
    Script dropped;
    dropped.dropConnection = true;
    server.script(rpc::MessageWrapper::kPullChangesMessage, failing, 5);
    server.script(rpc::MessageWrapper::kPullChangesMessage, dropped, 4);
    ListenerThread &p = startPoller();
    // The tenth poll finds no script left and succeeds. The next nine failures are scripted only
    // once it has arrived, so that the success lies between the two runs.
    ASSERT_TRUE(server.waitForRequests(10, rpc::MessageWrapper::kPullChangesMessage));
    server.script(rpc::MessageWrapper::kPullChangesMessage, failing, 9);
    ASSERT_TRUE(server.waitForRequests(22, rpc::MessageWrapper::kPullChangesMessage));
    EXPECT_TRUE(p.isRunning()) << "nine, a success, nine: still polling";
    // Index 9 is the successful poll itself, still sent with 0. Index 10 is the first to carry the
    // new time, and since that poll fails, index 11 repeats it.
    const QList<long long> times = syncTimes();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(times.at(i), 0) << "failed polls keep the sync time, poll " << i;
    EXPECT_GT(times.at(10), 0);
    EXPECT_EQ(times.at(11), times.at(10));
}

TEST_F(PollLoop, ExpiryAppliesTheReplyThenEndsTheLoop)
{
    ListenerThread &p = startPoller();
    QSignalSpy pens(&p, &ListenerThread::putPen);
    // The first poll must be waiting at the server before the changes are injected, so that they
    // arrive as its answer.
    ASSERT_TRUE(server.waitForRequests(1, rpc::MessageWrapper::kPullChangesMessage));
    rpc::PullChangesMessageResult r;
    r.set_last_sync_time(0);
    r.set_result_type(rpc::SessionExpired);
    for (const char *id : {"a", "b"}) {
        Object *o = r.add_canvas_object_message();
        o->set_uuid(id);
    }
    server.injectChanges(r);
    ASSERT_TRUE(p.QThread::wait(10000));
    // The thread has already ended here. Spinning the event loop delivers any signal still queued
    // for this thread, so changes from the last reply are not lost with the poller's end.
    ASSERT_TRUE(waitUntil([&] { return pens.size() == 2; }));
    EXPECT_EQ(pens.at(1).at(0).toString(), "b");
}

// A 200 answer is a success whatever its body: what could be read is
// applied, an unreadable one sets the sync time to 0, and the next poll
// follows without the failure pause.
TEST_F(PollLoop, UnreadableAndEmptyRepliesAreAppliedAndTheNextPollFollowsAtOnce)
{
    rpc::PullChangesMessageResult withPage;
    withPage.set_last_sync_time(500);
    auto *page = withPage.add_page_message();
    page->set_page_id("fresh");
    page->set_page_message_type(rpc::PageMessage::kAdd);
    Object *o = withPage.add_canvas_object_message();
    o->set_uuid("cut off");
    const QByteArray whole = LoopbackMeetingServer::encode(withPage);
    Script partial;
    // Eight base64 characters stand for at most six bytes at the end. The object comes last and
    // its id alone is seven letters long, so the cut falls inside the object and leaves the page
    // message before it whole.
    partial.body = whole.left(whole.size() - 8);
    Script empty;
    empty.body = QByteArray();
    Script errorPage;
    errorPage.body = QByteArray("<html>oops</html>");
    // An ordinary reply comes first so that the poller holds a sync time above 0. Without it, the
    // later zeros could not be told from the starting value.
    server.script(rpc::MessageWrapper::kPullChangesMessage, Script{}, 1); // held, then answered
    server.script(rpc::MessageWrapper::kPullChangesMessage, partial, 1);
    server.script(rpc::MessageWrapper::kPullChangesMessage, empty, 1);
    server.script(rpc::MessageWrapper::kPullChangesMessage, errorPage, 1);
    ListenerThread &p = startPoller(600000); // a failure pause would stop the test
    QSignalSpy added(&p, &ListenerThread::postAddPageMessage);
    // Four scripted answers and two more polls: the loop has to go on even after the last
    // unreadable reply. One failure pause of ten minutes would exceed the time allowed.
    ASSERT_TRUE(server.waitForRequests(6, rpc::MessageWrapper::kPullChangesMessage));
    EXPECT_TRUE(p.isRunning());
    const QList<long long> times = syncTimes();
    EXPECT_EQ(times.at(0), 0);
    EXPECT_GT(times.at(1), 0) << "after a whole reply, its sync time";
    EXPECT_EQ(times.at(2), 0) << "after the partial one";
    EXPECT_EQ(times.at(3), 0) << "after the empty one";
    EXPECT_EQ(times.at(4), 0) << "after the error page";
    ASSERT_TRUE(waitUntil([&] { return added.size() == 1; }));
    EXPECT_EQ(added.first().at(0).toString(), "fresh") << "the readable page message is applied";
}

// Paced by its receiver, the poller asks again only once the receiver has
// applied what the last reply brought: one reply's changes at most wait.
TEST_F(PollLoop, APacedPollerWaitsForTheReceiver)
{
    // Not built with startPoller, because the pacing has to be set before the thread starts.
    poller = std::make_unique<ListenerThread>(remoter.get());
    poller->setPacedByReceiver(true);
    poller->start();
    // The first reply always reports its participant count.
    ASSERT_TRUE(waitUntil([&] { return poller->unappliedChanges() == 1; }));
    // An unpaced poller would ask again soon after the 50 ms hold, so 400 ms without a second
    // request shows that it is really waiting.
    EXPECT_FALSE(server.waitForRequests(2, rpc::MessageWrapper::kPullChangesMessage, 400));
    // Reports the participant count as applied, which brings the unapplied changes from 1 to 0 and
    // lets the next poll go out.
    poller->changesApplied(1);
    EXPECT_TRUE(server.waitForRequests(2, rpc::MessageWrapper::kPullChangesMessage));
}

TEST_F(PollLoop, StopWakesTheFailurePause)
{
    Script failing;
    failing.status = 500;
    server.script(rpc::MessageWrapper::kPullChangesMessage, failing, -1);
    // With a pause of ten minutes, ending within five seconds is possible only if stop interrupts
    // the pause.
    ListenerThread &p = startPoller(600000);
    ASSERT_TRUE(server.waitForRequests(1, rpc::MessageWrapper::kPullChangesMessage));
    QElapsedTimer t;
    t.start();
    p.stop();
    ASSERT_TRUE(p.QThread::wait(10000));
    EXPECT_LT(t.elapsed(), 5000);
    // Waking up must lead out of the loop and not into another poll.
    EXPECT_EQ(server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size(), 1);
}

TEST_F(PollLoop, StopEndsAPollInFlight)
{
    // The server holds the answer for ten minutes, so stop has to break off the request itself;
    // setting a flag for the loop to check would not be enough.
    server.setPullHoldMs(600000);
    ListenerThread &p = startPoller();
    ASSERT_TRUE(server.waitForRequests(1, rpc::MessageWrapper::kPullChangesMessage));
    QElapsedTimer t;
    t.start();
    p.stop();
    ASSERT_TRUE(p.QThread::wait(10000));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).size(), 1);
}

// Starting the thread must not clear an earlier stop, or a poller stopped just before its start
// would run with nobody left to end it.
TEST_F(PollLoop, AStopBeforeTheStartIsKept)
{
    poller = std::make_unique<ListenerThread>(remoter.get());
    poller->stop();
    poller->start();
    ASSERT_TRUE(poller->QThread::wait(10000));
    EXPECT_TRUE(server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).isEmpty());
}

TEST_F(PollLoop, InactiveLayerIsNotPolled)
{
    // Logging out makes the layer inactive while the Remoter still exists. The loop has to notice
    // this before its first request and end without a stop.
    remoter->logout();
    ListenerThread &p = startPoller();
    ASSERT_TRUE(p.QThread::wait(10000));
    EXPECT_TRUE(server.requestsOfType(rpc::MessageWrapper::kPullChangesMessage).isEmpty());
}

TEST_F(PollLoop, WaitReturnsOnNotifyOrAfterHalfASecond)
{
    // Never started: wait is called directly from the test's thread. Nobody notifies it, so it
    // runs into its time limit, and the lower bound of 400 ms leaves room for an imprecise timer.
    ListenerThread idle(remoter.get());
    QElapsedTimer t;
    t.start();
    idle.wait();
    EXPECT_GE(t.elapsed(), 400);
    EXPECT_LT(t.elapsed(), 5000);
}

// A reply can bring a new page and the strokes already drawn on it: the page
// must exist before its strokes are applied, and a page deleted in the same
// reply goes only after the changes on it.
TEST(ChangePollerReply, NewPagesComeBeforeTheirObjectsAndDeletionsAfter)
{
    Object o = object(-1, -1);
    o.add_pts("1.0");
    o.add_pts("2.0");
    // The deletion is put in front of the addition, so the expected order cannot come from simply
    // following the reply.
    rpc::PullChangesMessageResult r = replyWith(o);
    rpc::PageMessage *gone = r.add_page_message();
    gone->set_page_id("Q");
    gone->set_page_message_type(rpc::PageMessage::kDelete);
    rpc::PageMessage *added = r.add_page_message();
    added->set_page_id("P");
    added->set_page_message_type(rpc::PageMessage::kAdd);

    ListenerThread poller(nullptr);
    // One list shared by all three signals, since separate spies could not tell which of them came
    // first.
    QStringList order;
    QObject::connect(&poller, &ListenerThread::postAddPageMessage,
                     [&](const QString &id) { order << "add " + id; });
    QObject::connect(&poller, &ListenerThread::postDeletePageMessage,
                     [&](const QString &id) { order << "delete " + id; });
    QObject::connect(&poller, &ListenerThread::putPen, [&] { order << QStringLiteral("pen"); });
    long long sync = 0;
    int count = -1;
    bool expired = false;
    ASSERT_TRUE(
        poller.applyReply(QString::fromLatin1(LoopbackMeetingServer::encode(r)), sync, count, expired));
    // Additions of pages, then objects, then deletions: P exists when its stroke arrives, and Q
    // goes last although it came first among the page messages.
    EXPECT_EQ(order, QStringList({"add P", "pen", "delete Q"}));
}
