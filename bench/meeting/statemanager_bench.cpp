// The meeting synchronisation's hot paths: sending a page of 500 strokes
// (build and queue; goal under 100 ms) and applying a poll reply of 500
// remote strokes to a page (goal under 500 ms).
#include "items/shapepenitem.h"
#include "meeting/listenerthread.h"
#include "meeting/meetingwindow.h"
#include "meeting/statemanager.h"
#include "meetingsetup.h"
#include "rpc/pbformatter.h"
#include "rpc/rpc.pb.h"
#include "scene/pagescene.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cmath>
#include <memory>

namespace rpc = com::kelvra::server::core::rpc;

namespace {

// Stands in for the meeting window with one page whose number is 1. The requests to change pages
// and the notices do nothing, so the timings hold only the work of the StateManager and the scene.
class OnePageWindow : public MeetingWindow
{
public:
    OnePageWindow() : page(std::make_unique<PageScene>(nullptr, 1, ShapeMode::Pointer, &owner))
    {
        page->setSceneRect(0, 0, 1024, 768);
    }
    QObject *meetingWindowObject() override { return &owner; }
    QString meetingDocumentName() const override { return QStringLiteral("bench"); }
    QVector<PageScene *> meetingPages() const override { return {page.get()}; }
    PageScene *meetingCurrentPage() const override { return page.get(); }
    // Page numbers start at 1 here; 0 means that no page has this id.
    int meetingPageIndex(const QString &id) const override { return page->pageIdText() == id ? 1 : 0; }
    void meetingSetPage(int) override {}
    void meetingDeleteCurrentPage(bool) override {}
    void meetingAddPageAfter(const QString &) override {}
    void meetingMessage(const QString &) override {}
    void meetingLoginFailed() override {}
    void meetingIdChanged(const QString &) override {}
    // Declared before page, which is built with a pointer to it: members are destroyed in reverse
    // order, so the page goes while its owner still exists.
    QObject owner;
    std::unique_ptr<PageScene> page;
};

// Each stroke has 40 points along a sine curve and starts one unit right of the one before: stroke
// 0 runs from x = 10 to 88, stroke 499 from 509 to 587, so all fit the page's width.
void fillStrokes(PageScene *page, int count)
{
    for (int s = 0; s < count; ++s) {
        auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, page);
        stroke->setPen(QPen(Qt::blue, 3));
        for (int i = 0; i < 40; ++i)
            stroke->addPoint(QPointF(10 + s + i * 2.0, 20 + 30 * std::sin(i * 0.2)));
        stroke->refresh(nullptr, page, true);
        page->addItem(stroke);
    }
}

void BM_SendPageOf500Strokes(benchmark::State &state)
{
    // Must come before the window and the manager: a manager signs in while it is built, and the
    // server has to outlive it.
    SignedInSetup setup;
    if (!setup.started()) {
        state.SkipWithError("no loopback server");
        return;
    }
    OnePageWindow window;
    StateManager manager(&window, nullptr);
    if (!manager.isConnected()) {
        state.SkipWithError("no login");
        return;
    }
    fillStrokes(window.page.get(), 500);
    for (auto _ : state)
        manager.sendPage(window.page.get());
    // Read after the loop, so it covers all five passes and not a single one.
    state.counters["canvas requests"] =
        setup.server().requestsOfType(rpc::MessageWrapper::kCanvasObjectMessage).size();
}
BENCHMARK(BM_SendPageOf500Strokes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ApplyPollReplyOf500Strokes(benchmark::State &state)
{
    // Built and encoded once, ahead of the loop, so that the timing covers reading and applying
    // the reply but not making it.
    rpc::PullChangesMessageResult reply;
    reply.set_last_sync_time(1000);
    for (int i = 0; i < 500; ++i) {
        auto *o = reply.add_canvas_object_message();
        o->set_uuid("object-" + std::to_string(i));
        o->set_page_id("page-1");
        o->set_canvas_object_message_type(rpc::CanvasObjectMessage::kAdd);
        o->set_canvas_object_type(rpc::CanvasObjectMessage::kStroke);
        for (int p = 0; p < 40; ++p) {
            // Points are a flat list of x and y in turn, 80 texts for 40 points; object 0 begins
            // with 10 and 20.
            o->add_pts(PBFormatter::coordinateText(10 + i + p * 2.0));
            o->add_pts(PBFormatter::coordinateText(20 + 30 * std::sin(p * 0.2)));
        }
        o->set_color("#ff0000");
        o->set_z(1);
        o->set_thickness(2);
    }
    const QString text = QString::fromLatin1(LoopbackMeetingServer::encode(reply));
    // Not signed in (server "none"): the slots apply changes all the same.
    PrivateSettings settings;
    storeServerAddress(QStringLiteral("none"), QStringLiteral("80"));
    ListenerThread poller(nullptr);
    int applied = 0;
    for (auto _ : state) {
        // Every pass gets an empty page and a new manager, made off the clock; a reused page would
        // already hold these 500 ids.
        state.PauseTiming();
        OnePageWindow window;
        // Must equal the page id the strokes carry, since meetingPageIndex answers 0 for any
        // other.
        window.page->setPageIdText(QStringLiteral("page-1"));
        StateManager manager(&window, nullptr);
        const auto connection =
            QObject::connect(&poller, &ListenerThread::putPen, &manager, &StateManager::putPen);
        state.ResumeTiming();
        long long sync = 0;
        int participants = -1;
        bool expired = false;
        poller.applyReply(text, sync, participants, expired);
        // Handles events posted while the reply was applied, so their cost counts too.
        QCoreApplication::processEvents();
        state.PauseTiming();
        applied = window.page->items().size();
        QObject::disconnect(connection);
        state.ResumeTiming();
    }
    state.counters["items"] = applied;
}
BENCHMARK(BM_ApplyPollReplyOf500Strokes)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
