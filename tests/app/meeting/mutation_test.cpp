// A seeded mutation run over server replies through every reader of the
// request layer and the change poller: bit flips, truncation, huge lengths,
// unknown fields and undeclared enum values must give no crash, no sanitizer
// report and no unbounded memory. ORVIX_MUTATION_ITERATIONS makes it longer
// (the default keeps `make test` short); ORVIX_MUTATION_SEED picks the seed.
#include "meetingfixture.h"

#include "items/shapebaseitem.h"
#include "meeting/listenerthread.h"
#include "meeting/netengine.h"
#include "meeting/remoter.h"

#include <QFile>

#include <memory>
#include <random>

using namespace meetingtest;
using Script = LoopbackMeetingServer::Script;

namespace {

// An unset or unreadable variable reads as 0, so zero and negative values fall back to the default
// and a run is never empty.
int iterations(int fallback)
{
    const int n = qEnvironmentVariableIntValue("ORVIX_MUTATION_ITERATIONS");
    return n > 0 ? n : fallback;
}

// The ok flag separates a given seed of 0 from a missing or unreadable one. The fixed default
// makes ordinary runs start from the same point each time.
unsigned seed()
{
    bool ok = false;
    const unsigned s = qEnvironmentVariable("ORVIX_MUTATION_SEED").toUInt(&ok);
    return ok ? s : 20261217u;
}

// Peak resident memory of this process in kB.
long peakKb()
{
    // The kernel reports the peak on a line such as "VmHWM: 12345 kB"; the label is cut off and
    // the first word of the rest is the number.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    // Where the file or the line does not exist both measurements are 0, so the memory check
    // compares nothing and passes.
    return 0;
}

// Protobuf's variable-length integer: seven bits per byte, lowest first, with the high bit set
// while more follow. 300 becomes 0xAC 0x02: the low bits 0x2C with 0x80 added, then 300 >> 7 = 2.
std::string varint(unsigned long long v)
{
    std::string s;
    while (v >= 0x80) {
        s += char((v & 0x7f) | 0x80);
        v >>= 7;
    }
    s += char(v);
    return s;
}

// All choices come from one generator, so each depends on the ones drawn before it. Adding or
// moving a single pick changes every later input for the same seed.
class Mutator
{
public:
    explicit Mutator(unsigned seed) : m_rng(seed) {}

    // Gives 0 to n - 1 and needs n of at least 1, because the distribution is undefined for an
    // empty range. This is why callers check for empty bytes first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    // Applies one of six kinds of damage, each equally likely, to its own copy of the bytes. Empty
    // input is allowed, and the result can be shorter or longer than what came in.
    std::string mutate(std::string bytes)
    {
        switch (pick(6)) {
        case 0: // bit flips
            for (int i = 0, n = 1 + pick(8); i < n && !bytes.empty(); ++i)
                bytes[size_t(pick(int(bytes.size())))] ^= char(1 << pick(8));
            break;
        case 1: // truncation
            // The new size is at most one less than the old one, so at least one byte is always
            // lost.
            bytes.resize(bytes.empty() ? 0 : size_t(pick(int(bytes.size()))));
            break;
        case 2: { // a length-delimited field claiming a huge length
            // The lengths sit at the edges where a reader's arithmetic may overflow, such as the
            // largest signed and unsigned 32-bit values and the largest 64-bit value. Only three
            // bytes follow, so believing the claim means allocating for data that never comes.
            const unsigned long long lengths[] = {0x7fffffffULL, 0xffffffffULL, 0xffffffffffffffffULL,
                                                  1ULL << 40, 64ULL * 1024 * 1024};
            const int field = 1 + pick(25);
            // A tag is the field number shifted left by three, plus the wire type; 2 means
            // length-delimited. Field 4 gives 4 * 8 + 2 = 34, and numbers from 16 up need a second
            // byte, hence the varint.
            const std::string record = varint((unsigned(field) << 3) | 2) + varint(lengths[pick(5)]) + "xyz";
            // The position may be the very end or the middle of another field, in which case the
            // bytes after it are read out of step as well.
            bytes.insert(bytes.empty() ? 0 : size_t(pick(int(bytes.size()) + 1)), record);
            break;
        }
        case 3: // unknown fields of every wire type
            for (int i = 0, n = 1 + pick(5); i < n; ++i) {
                const int field = 30 + pick(2000);
                switch (pick(4)) {
                case 0:
                    bytes += varint(unsigned(field) << 3) + varint(m_rng());
                    break;
                case 1:
                    // Wire type 1 is always followed by eight bytes and type 5 by four. The
                    // amounts are right here, so a reader can skip these fields and go on.
                    bytes += varint((unsigned(field) << 3) | 1) + std::string(8, char(pick(256)));
                    break;
                case 2:
                    bytes += varint((unsigned(field) << 3) | 2) + varint(3) + "abc";
                    break;
                default:
                    bytes += varint((unsigned(field) << 3) | 5) + std::string(4, char(pick(256)));
                    break;
                }
            }
            break;
        case 4: { // undeclared enum values (and a wrong wire type) for low field numbers
            const unsigned long long values[] = {13, 99, 0xffffffffffffffffULL, 0x7fffffff, 1ULL << 35};
            const int field = 1 + pick(8);
            // Three times in four the value is a varint, as an enum should be; otherwise the same
            // field arrives as four fixed bytes.
            bytes += pick(4) ? varint(unsigned(field) << 3) + varint(values[pick(5)])
                             : varint((unsigned(field) << 3) | 5) + "\x01\x02\x03\x04";
            break;
        }
        default: { // nested damage: a sub-message of damaged bytes
            // Each level works on half of its input and recurses again only with a chance of one
            // in six, so the nesting stays shallow.
            std::string inner = mutate(bytes.substr(0, bytes.size() / 2));
            // The length written is the true one, so the outer message stays readable and the
            // reader really descends into the damaged part.
            bytes += varint((unsigned(2 + pick(3)) << 3) | 2) + varint(inner.size()) + inner;
            break;
        }
        }
        return bytes;
    }

    // The reply text: base64 of the bytes, now and then with damage of its own.
    QByteArray text(const std::string &bytes)
    {
        QByteArray t = QByteArray::fromStdString(
            encodeBase64(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()));
        // One reply in ten also gets a stray character inside the base64 text, which exercises the
        // decoder before any protobuf byte is read.
        if (pick(10) == 0 && !t.isEmpty())
            t.insert(pick(t.size()), "=\n ~"[pick(4)]);
        return t;
    }

private:
    std::mt19937 m_rng;
};

rpc::PullChangesMessageResult richPollReply()
{
    rpc::PullChangesMessageResult r;
    r.set_last_sync_time(123456789);
    r.set_result_type(rpc::Ok);
    // 13 kinds times 3 actions make 39 objects. Each carries every field whether its kind needs it
    // or not, so light damage still leaves work for every branch of the poller.
    for (int kind = 0; kind <= 12; ++kind) {
        for (int action = 0; action <= 2; ++action) {
            auto *o = r.add_canvas_object_message();
            o->set_uuid("uuid");
            o->set_page_id("page");
            o->set_canvas_object_message_type(rpc::CanvasObjectMessage::CanvasObjectMessageType(action));
            o->set_canvas_object_type(rpc::CanvasObjectMessage::CanvasObjectType(kind));
            o->add_location(1.5);
            o->add_location(2.5);
            o->add_size(10);
            o->add_size(20);
            for (const char *t : {"1.0", "2.0", "3.0", "4.0"})
                o->add_pts(t);
            o->set_color("#ff0000");
            o->set_html("<p>x</p>");
            o->set_byte_array(std::string("\x89PNG", 4));
            o->set_z(2);
            o->set_rotation(10);
            o->set_thickness(3);
        }
    }
    auto *p = r.add_page_message();
    p->set_page_id("p2");
    auto *who = r.add_participant_list();
    who->set_type(rpc::ParticipantListMessage::kAdd);
    who->add_participant("bob");
    return r;
}

} // namespace

TEST(MeetingMutation, PollRepliesThroughThePoller)
{
    Mutator m(seed());
    const std::string base = richPollReply().SerializeAsString();
    // One poller takes all replies, and sync, count and expired carry over, so state left behind
    // by a damaged reply meets the next one.
    ListenerThread poller(nullptr);
    int emitted = 0;
    QObject::connect(&poller, &ListenerThread::putChange, [&] { ++emitted; });
    // The peak can only rise, so the difference at the end covers the largest moment of the whole
    // run, not just what is still held. The limit of 1024 * 1024 kB is 1 GiB.
    const long before = peakKb();
    long long sync = 0;
    int count = -1;
    bool expired = false;
    const int n = iterations(1500);
    for (int i = 0; i < n; ++i) {
        // Every round starts from the undamaged reply. Damage that piled up over the rounds would
        // soon leave nothing readable.
        std::string bytes = base;
        for (int k = 0, rounds = 1 + m.pick(3); k < rounds; ++k)
            bytes = m.mutate(bytes);
        // The return value is ignored because either answer is acceptable for a damaged reply.
        poller.applyReply(QString::fromLatin1(m.text(bytes)), sync, count, expired);
    }
    EXPECT_GT(emitted, 0) << "some mutated replies still carried changes";
    // AddressSanitizer keeps up to 256 MB of freed memory in quarantine; a
    // reply that made the reader allocate what a huge length claims would
    // go far beyond.
    EXPECT_LT(peakKb() - before, 1024 * 1024) << "memory stays bounded";
}

TEST(MeetingMutation, CanvasRepliesThroughTheCompletion)
{
    // A different offset to the seed in each test gives each its own sequence of damage.
    Mutator m(seed() + 1);
    rpc::CanvasObjectMessageResult base;
    base.set_uuid("object-1");
    base.set_result_type(rpc::Ok);
    RemoteIdRelay relay;
    int delivered = 0;
    QObject::connect(&relay, &RemoteIdRelay::remoteIdReceived, [&] { ++delivered; });
    const int n = iterations(3000);
    for (int i = 0; i < n; ++i) {
        auto *r = new Request(QString::fromLatin1(m.text(m.mutate(base.SerializeAsString()))), 0, 7,
                              &canvasObjectReplyCallback, &relay);
        // Marked as a finished transfer, so that the callback goes on to read the reply text
        // instead of treating the request as failed.
        r->succeeded = true;
        canvasObjectReplyCallback(r);
    }
    QCoreApplication::processEvents();
    // Guards against an empty test: if every reply were rejected, the code behind the reading
    // would never run.
    EXPECT_GT(delivered, 0);
}

// The synchronous readers over the real transport: login, document, share
// and page replies.
TEST(MeetingMutation, SynchronousRepliesThroughTheRequestLayer)
{
    MemorySecretStore store;
    seams::ScopedInstall<SecretStore> guard(&store);
    LoopbackMeetingServer server;
    ASSERT_TRUE(server.start());
    storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pw"));
    Remoter remoter("info");
    ASSERT_TRUE(remoter.isActive());

    Mutator m(seed() + 2);
    rpc::LoginMessageResult login;
    login.set_session_id("session");
    login.set_client_id("client");
    rpc::MessageResult result;
    result.set_document_id("document");
    result.set_page_id("page");
    result.set_meeting_tuple("tuple");
    result.set_url("http://127.0.0.1/");
    const int n = iterations(60);
    for (int i = 0; i < n; ++i) {
        // The login is repeated in each round with a damaged reply, so the calls after it run with
        // whatever session that reply left behind.
        Script s;
        s.body = m.text(m.mutate(login.SerializeAsString()));
        server.script(rpc::MessageWrapper::kLoginMessage, s);
        remoter.login("1", "info", "ann", "pw", "", "duuid");

        // The scripts follow the order of the calls below: two document replies for creating and
        // sharing, then one for the page.
        for (int op = 0; op < 3; ++op) {
            Script r;
            r.body = m.text(m.mutate(result.SerializeAsString()));
            server.script(op == 2 ? rpc::MessageWrapper::kPageMessage : rpc::MessageWrapper::kDocumentMessage,
                          r);
        }
        remoter.createDocument("doc");
        std::string tuple, url, page;
        remoter.shareDocument(tuple, url);
        remoter.page(0, page, 1, 0, 10, 10);
    }
    // Each round makes four calls, and an average of three requests is demanded, so the test fails
    // if the damaged replies keep the layer from sending.
    EXPECT_GE(server.requests().size(), n * 3);
}
