// The meeting client's hot paths: a long stroke request (goal under 2 ms),
// a poll reply of 1000 objects decoded and emitted (goal under 20 ms) and one
// queued canvas request's round trip over loopback.
#include "items/shapebaseitem.h"
#include "meeting/listenerthread.h"
#include "meeting/remoter.h"
#include "meetingsetup.h"
#include "rpc/pbformatter.h"
#include "rpc/rpc.pb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cmath>
#include <memory>

namespace rpc = com::kelvra::server::core::rpc;

namespace {

// The 4002 points are one pen down, 4000 drags and one pen up. Building the stroke, serialising it
// and clearing the formatter are all timed.
void BM_StrokeRequest4002Points(benchmark::State &state)
{
    PBFormatter f;
    f.setSessionId("session-1");
    f.setClientId("client-1");
    f.setDocumentId("document-1");
    for (auto _ : state) {
        f.penDown(100.25, 200.5, "#0000ff", 3, 4);
        for (int i = 1; i <= 4000; ++i)
            f.penDrag(100.25 + i * 0.3, 200.5 + 50 * std::sin(i * 0.01));
        f.penUp(1400.75, 230.5);
        benchmark::DoNotOptimize(f.penSerialize(0, "", 42, "page-1", true));
        f.clear();
    }
}
BENCHMARK(BM_StrokeRequest4002Points)->Unit(benchmark::kMillisecond);

// Receives the poller's signals on the GUI thread, as the meeting
// synchronisation does.
class Sink : public QObject
{
public:
    // Total of signals delivered over all iterations, not per reply.
    int count = 0;
};

void BM_PollReply1000Objects(benchmark::State &state)
{
    rpc::PullChangesMessageResult reply;
    reply.set_last_sync_time(1000);
    for (int i = 0; i < 1000; ++i) {
        auto *o = reply.add_canvas_object_message();
        o->set_uuid("object-" + std::to_string(i));
        o->set_page_id("page-1");
        // Every fourth object is a change, the rest are additions: 250 and 750 of the 1000. The
        // type below cycles through 0, 4 and 2 with i % 3, so both kinds of message occur with
        // each type.
        o->set_canvas_object_message_type(i % 4 == 3 ? rpc::CanvasObjectMessage::kChange
                                                     : rpc::CanvasObjectMessage::kAdd);
        o->set_canvas_object_type(
            rpc::CanvasObjectMessage::CanvasObjectType(i % 3 == 0 ? 0 : (i % 3 == 1 ? 4 : 2)));
        for (int p = 0; p < 20; ++p)
            o->add_pts(PBFormatter::coordinateText(p * 1.5 + i));
        o->add_location(i);
        o->add_location(i * 2);
        o->add_size(40);
        o->add_size(30);
        o->set_color("#ff0000");
        o->set_z(1);
        o->set_thickness(2);
    }
    // Encoded once outside the loop, so the iterations time the decoding of the same text and not
    // its making.
    const QString text = QString::fromLatin1(LoopbackMeetingServer::encode(reply));

    // Never started as a thread here; applyReply is called directly on the benchmark's own thread.
    ListenerThread poller(nullptr);
    Sink sink;
    auto count = [&sink] { ++sink.count; };
    // Poller and sink live on the same thread, so a direct call would be the default. Queued
    // connections make each emit post an event, and that cost is timed.
    QObject::connect(&poller, &ListenerThread::putPen, &sink, count, Qt::QueuedConnection);
    QObject::connect(&poller, &ListenerThread::putRect, &sink, count, Qt::QueuedConnection);
    QObject::connect(&poller, &ListenerThread::putLine, &sink, count, Qt::QueuedConnection);
    QObject::connect(&poller, &ListenerThread::putChange, &sink, count, Qt::QueuedConnection);
    for (auto _ : state) {
        long long sync = 0;
        int participants = -1;
        bool expired = false;
        poller.applyReply(text, sync, participants, expired);
        // The queued calls run with the clock stopped, which leaves their delivery out of the
        // result and empties the queue before the next reply.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["delivered"] = sink.count;
}
BENCHMARK(BM_PollReply1000Objects)->Unit(benchmark::kMillisecond);

void BM_QueuedCanvasRoundTrip(benchmark::State &state)
{
    SignedInSetup setup;
    if (!setup.started()) {
        state.SkipWithError("no loopback server");
        return;
    }
    // Made after the signed-in setup, since without a login it is not active and the benchmark is
    // skipped.
    Remoter remoter("bench");
    if (!remoter.isActive()) {
        state.SkipWithError("no login");
        return;
    }
    ShapeBaseItem item(static_cast<ShapeMode::Mode>(4));
    int received = 0;
    QObject::connect(remoter.remoteIds(), &RemoteIdRelay::remoteIdReceived, [&] { ++received; });
    for (auto _ : state) {
        // The wait ends when the count moves past this value, that is, when the relay reports
        // another remote id.
        const int before = received;
        remoter.sendRect(&item, "", item.m_id, 4, 10, 20, 30, 40, "#00ff00", 1, 0, 2, "page-1");
        // A reply that does not come ends the wait after 10 s instead of hanging the run. Events
        // are handled in short slices meanwhile, so the reply can be delivered on this thread.
        QDeadlineTimer deadline(10000);
        while (received == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
BENCHMARK(BM_QueuedCanvasRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
