// Per-event cost of the pen path's hot part: the calibration mapping and the
// broadcast of the position record to a few screen-format clients.
#include "boardlessdriver.h"
#include "driverbenchmain.h"
#include "drainingclient.h"

#include "shared/calibrationlayouts.h"

#include <mouseinjector.h>
#include <seam.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Reports a fixed screen size and swallows the mouse events, so a run neither depends on the real
// screen nor moves its pointer.
class NullInjector : public MouseInjector
{
public:
    QSize screenSize() override { return QSize(1920, 1080); }
    void send(int, int, int) override {}
};

// Calibrated for a 1920 x 1080 screen; every client is let in.
struct Driver : BoardlessDriver
{
    // The peer rule accepts any user id, then a made-up calibration is loaded so that positions
    // can be mapped.
    Driver() : BoardlessDriver([](uid_t) { return true; })
    {
        // Nine targets, stored as x and y pairs.
        int device[18];
        for (int i = 0; i < 9; ++i) {
            int sx = 0, sy = 0;
            calibrationTarget(0, i, 1920, 1080, sx, sy);
            // Mostly a scale and an offset, with small shifts by i so that the map is not quite
            // regular. A target at (960, 540) with i = 4 gives 300 + 2880 + 7 = 3187 and 400 +
            // 2160 - 5 = 2555.
            device[2 * i] = 300 + sx * 3 + (i % 3) * 7;
            device[2 * i + 1] = 400 + sy * 4 - (i / 3) * 5;
        }
        iface->replaceCalibration(OrvixControlRecord::calibrationData(device, 1920, 1080));
    }
};

void BM_CalibrationEvaluate(benchmark::State &state)
{
    Driver driver;
    double x = 0, y = 0;
    double d = 0;
    for (auto _ : state) {
        driver.iface->calibrationMap().evaluate(1000 + d, 1500 + d, x, y);
        benchmark::DoNotOptimize(x);
        // The input walks in steps of 1.25 and starts again after 3001.25, so x runs from 1000 to
        // 4001.25 and successive calls get different points.
        d = d > 3000 ? 0 : d + 1.25;
    }
}
BENCHMARK(BM_CalibrationEvaluate);

void BM_PenDragMapAndBroadcast(benchmark::State &state)
{
    NullInjector injector;
    // Installed before the driver is built and, by reverse destruction, removed after it is gone.
    seams::ScopedInstall<MouseInjector> guard(&injector);
    Driver driver;
    std::vector<std::unique_ptr<DrainingClient>> clients;
    for (int i = 0; i < state.range(0); ++i) {
        clients.push_back(std::make_unique<DrainingClient>());
        // Connecting and subscribing succeed before the driver has accepted, since the kernel
        // completes the connection and buffers the bytes. That lets one thread do both sides.
        if (!clients.back()->open(driver.iface->serverPort())) {
            state.SkipWithError("cannot connect");
            return;
        }
    }
    // Accept and subscribe them: each gets its status record.
    while (true) {
        // The driver runs on this thread's event loop, so nothing is accepted unless events are
        // processed here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        bool all = true;
        // Each client waits for one 256-byte record per client in the run: with three clients, 768
        // bytes. With none, the loop ends after one pass.
        for (auto &c : clients)
            all = all && c->bytes >= 256 * long(clients.size());
        if (all)
            break;
    }
    kelvra::wbapi::Event event;
    event.set_type(kelvra::wbapi::Event::PEN_MOVE);
    event.mutable_point()->mutable_pen_info()->set_tip(true);
    // Silence the per-event log lines while measuring.
    std::fflush(stdout);
    // Descriptor 1 itself is swapped, after a flush, so that text already buffered still reaches
    // the real output.
    const int savedOut = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    double d = 0;
    for (auto _ : state) {
        driver.iface->penDrag(PointDouble(1000 + d, 1500 + d), event);
        d = d > 3000 ? 0 : d + 1.25;
    }
    // The buffered log lines must go to /dev/null before descriptor 1 is restored, or they would
    // appear in the report.
    std::fflush(stdout);
    ::dup2(savedOut, 1);
    ::close(savedOut);
    ::close(null);
    state.counters["clients"] = double(state.range(0));
}
// Wall time is used so that time spent waiting in the kernel counts as well.
BENCHMARK(BM_PenDragMapAndBroadcast)->Arg(0)->Arg(1)->Arg(3)->Arg(5)->UseRealTime();

// A client that subscribes and then never reads: its socket buffers fill.
struct StalledClient
{
    int fd = -1;
    bool open(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before connecting, so the small receive buffer applies from the start and fills
        // after few records.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            return false;
        const QByteArray subscribe = OrvixControlRecord::subscribe(ORVIX_FORMAT_DEVICE, "stalled").toBytes();
        // A partly sent subscription counts as failure.
        return ::send(fd, subscribe.constData(), size_t(subscribe.size()), 0) == subscribe.size();
    }
    ~StalledClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// One pen move at a time, five clients reading and, with the argument 1, one
// more that never reads, at 4000 events a second. The figures are per
// event: p50, p99 and the longest.
void BM_PenMoveWithStalledClient(benchmark::State &state)
{
    NullInjector injector;
    seams::ScopedInstall<MouseInjector> guard(&injector);
    Driver driver;
    std::vector<std::unique_ptr<DrainingClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<DrainingClient>());
        if (!clients.back()->open(driver.iface->serverPort())) {
            state.SkipWithError("cannot connect");
            return;
        }
    }
    StalledClient stalled;
    // With argument 0 the stalled client is never opened and its descriptor stays at -1.
    if (state.range(0) && !stalled.open(driver.iface->serverPort())) {
        state.SkipWithError("cannot connect");
        return;
    }
    const int total = 5 + int(state.range(0));
    // Waits first until the driver counts all clients, the stalled one included, then until each
    // reader has one record per client: 6 * 256 = 1536 bytes with the stalled one.
    while (driver.iface->clientCount() < total)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        bool all = true;
        for (auto &c : clients)
            all = all && c->bytes >= 256 * long(total);
        if (all)
            break;
    }
    kelvra::wbapi::Event event;
    event.set_type(kelvra::wbapi::Event::PEN_MOVE);
    event.mutable_point()->mutable_pen_info()->set_tip(true);
    std::fflush(stdout);
    const int savedOut = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    std::vector<double> times;
    // Reserved up front so that no reallocation falls into the measured loop.
    times.reserve(size_t(state.max_iterations));
    std::vector<DrainingClient::Clock::time_point> sent;
    sent.reserve(size_t(state.max_iterations));
    // Arming has to wait until the status records are in: the next record is then taken as number
    // 0, which pairs arrival i with sent[i].
    for (auto &c : clients)
        c->stampNextRecords(size_t(state.max_iterations));
    double d = 0;
    // Twenty times a pen's rate: the clients can keep up, as with a real pen.
    const auto period = std::chrono::microseconds(250);
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Deadlines are absolute, so a slow event does not shift the later ones; after a delay the
        // loop catches up without sleeping. 20000 events take about 5 s.
        next += period;
        std::this_thread::sleep_until(next);
        const auto start = std::chrono::steady_clock::now();
        sent.push_back(start);
        driver.iface->penDrag(PointDouble(1000 + d, 1500 + d), event);
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        d = d > 3000 ? 0 : d + 1.25;
    }
    std::fflush(stdout);
    ::dup2(savedOut, 1);
    ::close(savedOut);
    ::close(null);
    // The quantiles below index into sorted times, and the last entry is the maximum.
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        // For 20000 times, q = 0.99 picks index 19800; the min keeps q = 1 within the array. The
        // list must not be empty.
        return times[std::min(times.size() - 1, size_t(q * double(times.size())))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = times.back();
    // Every reading client gets every record, whatever the stalled one does.
    const long long expected = 256LL * (total + (long long)times.size());
    // With the stalled client each reader should reach 256 * (6 + 20000) = 5121856 bytes. The time
    // limit turns a missing record into a lower readers_complete instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int complete = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        complete = 0;
        for (auto &c : clients)
            complete += c->bytes >= expected ? 1 : 0;
        if (complete == int(clients.size()))
            break;
    }
    state.counters["readers_complete"] = complete;
    // From the start of each pen event to its record's arrival at each
    // reading client.
    std::vector<double> delivery;
    delivery.reserve(sent.size() * clients.size());
    for (auto &c : clients) {
        for (size_t i = 0; i < sent.size() && i < c->arrivals.size(); ++i) {
            // A default time point marks a record that was not stamped; it is left out rather than
            // counted as a huge negative delay.
            if (c->arrivals[i] != DrainingClient::Clock::time_point())
                delivery.push_back(
                    std::chrono::duration<double, std::micro>(c->arrivals[i] - sent[i]).count());
        }
    }
    // An empty list would make size() - 1 wrap around, so the client figures are then left out.
    if (!delivery.empty()) {
        std::sort(delivery.begin(), delivery.end());
        const auto deliveredAt = [&](double q) {
            return delivery[std::min(delivery.size() - 1, size_t(q * double(delivery.size())))];
        };
        state.counters["client_p50_us"] = deliveredAt(0.50);
        state.counters["client_p99_us"] = deliveredAt(0.99);
    }
}
// The fixed count also sets max_iterations, which sizes the buffers and the arrival stamps above.
BENCHMARK(BM_PenMoveWithStalledClient)->ArgName("stalled")->Arg(0)->Arg(1)->Iterations(20000)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runDriverBenchmarks(argc, argv);
}
