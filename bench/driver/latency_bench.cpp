// Packet-to-injection latency through the driver's own classes, wired as its
// start-up wires them (board connection, client interface, poller): a
// recorded stroke of 5,000 packets 2 ms apart, replayed at that pace by a
// back end on padlink2's receiver seam that stamps each packet as it hands
// it to the reader thread; the XTest injector on an X server of our own,
// stamped when each injection returns; two screen-format clients reading.
#include "drainingclient.h"
#include "boardconnection.h"
#include "caliravointerface.h"

#include "shared/calibrationlayouts.h"

#include "ravoconnection.h"

#include <mouseinjector.h>
#include <seam.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Sizes the stroke, the stamp vectors and the final check alike. At 2 ms a packet, 5000 packets
// take about 10 s, well inside the 60 s the benchmark allows for them.
constexpr int kPackets = 5000;
// Both the X server's screen and the calibration targets use this size. The two must agree, or the
// calibration would describe another screen than the one injected into.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Set by main before the benchmarks run, because a registered benchmark function receives only its
// state.
QString g_strokeFile;

// Device = screen * 2 + 100: the calibration and the stroke agree on it.
QPoint toDevice(double sx, double sy)
{
    // The casts cut off fractions: screen (100, 500) becomes (300, 1100), and an x of 1099.8
    // becomes 2299.
    return QPoint(int(sx * 2 + 100), int(sy * 2 + 100));
}

// One raw dump record: a 64-bit little-endian delay, then a position packet.
QByteArray dumpRecord(qint64 delayMs, const QPoint &device, unsigned char status)
{
    // Bytes 0 to 7 hold the delay and bytes 8 to 15 the packet, so PacedReplay::Read can step
    // through the dump 16 bytes at a time.
    QByteArray record(16, '\0');
    for (int i = 0; i < 8; ++i)
        record[i] = char((delayMs >> (8 * i)) & 0xff);
    // x is shifted by 4096 before scaling and y is not, so y must not be negative. Device (300,
    // 1100) gives xr = 4396 * 4 = 0x44B0, sent as B0 then 44, and yr = 4400 = 0x1130, sent as 30
    // then 11. The mask leaves 15 bits for xr; the stroke's largest, 6395 * 4 = 25580, fits.
    const int xr = (device.x() + 4096) * 4;
    const int yr = device.y() * 4;
    const unsigned char packet[8] = {3,
                                     (unsigned char)(yr & 0xff),
                                     (unsigned char)(yr >> 8),
                                     (unsigned char)(xr & 0xff),
                                     (unsigned char)((xr >> 8) & 0x7f),
                                     0,
                                     status,
                                     0};
    std::memcpy(record.data() + 8, packet, 8);
    return record;
}

// A stroke across the screen: the tip down for every packet but the last.
QByteArray recordStroke()
{
    QByteArray bytes;
    for (int i = 0; i < kPackets; ++i) {
        // t runs from 0 to 4999/5000, so x goes from 100 to 1099.8 while y swings between 200 and
        // 800. The whole stroke stays inside the 1280 by 1024 screen.
        const double t = double(i) / kPackets;
        const double sx = 100 + 1000 * t;
        const double sy = 500 + 300 * std::sin(12 * t);
        bytes += dumpRecord(2, toDevice(sx, sy), i + 1 < kPackets ? 0x60 : 0x61);
    }
    return bytes;
}

// Slot i of handed and slot i of injected are paired by order alone. That holds only while each
// packet causes exactly one injection, which the benchmark checks before it uses the times.
struct Stamps
{
    std::vector<Clock::time_point> handed = std::vector<Clock::time_point>(kPackets);
    std::vector<Clock::time_point> injected = std::vector<Clock::time_point>(kPackets);
    // Each counter is stored after its time slot is written, so a thread that sees a count of n
    // also sees the first n stamps.
    std::atomic<int> handedCount{0};
    std::atomic<int> injectedCount{0};
};
// Points at the running iteration's Stamps. PacedReplay::Read and StampedInjector::send use it
// without a null check, so it has to be set before the poller starts the packets.
Stamps *g_stamps = nullptr;

// The receiver: replays the recorded stroke at its own pace.
class PacedReplay : public kelvra::RavoInterface
{
public:
    explicit PacedReplay(QByteArray records) : m_records(std::move(records)) {}
    bool Open() override { return m_open = true; }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    std::string Path() const override { return "/dev/paced-replay"; }
    int Write(const kelvra::Buffer &bytes) override { return bytes.Size(); }
    bool Read(kelvra::Buffer &packet) override
    {
        // The flag is atomic, so Close may be called from another thread while Read sleeps. That
        // Read still delivers its packet, and the next one returns false.
        if (!m_open)
            return false;
        const int index = m_next;
        // The dump is 80,000 bytes: index 4999 ends exactly there and is served, index 5000 would
        // need 80,016. From then on Read returns a filler packet and leaves the stamps alone, so
        // handedCount stays at 5000.
        if (index * 16 + 16 > m_records.size()) {
            const std::uint8_t none[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
            packet.Assign(none, 8);
            return true;
        }
        const char *record = m_records.constData() + 16 * index;
        qint64 delay = 0;
        // Puts the little-endian delay together from its highest byte down. The quint8 cast keeps
        // a byte of 0x80 or more from being sign-extended over the others.
        for (int i = 7; i >= 0; --i)
            delay = (delay << 8) | quint8(record[i]);
        // The schedule starts at the first Read, not at construction, so time spent on connecting
        // does not make the first packets overdue.
        if (index == 0)
            m_due = Clock::now();
        // Due times add up from the start instead of from the last wake-up: packet i is due 2 * (i
        // + 1) ms after the first Read. One late wake-up therefore does not delay the rest of the
        // stroke.
        m_due += std::chrono::milliseconds(delay);
        std::this_thread::sleep_until(m_due);
        ++m_next;
        // Taken after the sleep, so the pacing is not part of the latency, and before the copy
        // into the packet, which is.
        g_stamps->handed[size_t(index)] = Clock::now();
        g_stamps->handedCount = index + 1;
        packet.Assign(reinterpret_cast<const std::uint8_t *>(record + 8), 8);
        return true;
    }

private:
    QByteArray m_records;
    std::atomic<bool> m_open{false};
    int m_next = 0;
    Clock::time_point m_due;
};

// The real XTest injector, stamped as each injection returns.
class StampedInjector : public MouseInjector
{
public:
    QSize screenSize() override { return m_xtest.screenSize(); }
    void send(int flags, int ax, int ay) override
    {
        m_xtest.send(flags, ax, ay);
        // An injection beyond the last slot is not stamped but still counted, so a surplus shows
        // up in the check for exactly kPackets.
        const int index = g_stamps->injectedCount;
        if (index < kPackets)
            g_stamps->injected[size_t(index)] = Clock::now();
        g_stamps->injectedCount = index + 1;
    }

private:
    XTestMouseInjector m_xtest;
};

// Tests the condition before it handles events, so one that already holds returns at once. Without
// WaitForMoreEvents, processEvents returns when nothing is pending, so the loop spins instead of
// sleeping and adds no wait of its own to the latency.
bool processEventsUntil(const std::function<bool()> &done, int boundMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void BM_PacketToInjectionLatency(benchmark::State &state)
{
    StampedInjector injector;
    // Declared after the injector, so the guard is destroyed first and the seam does not keep a
    // pointer to a dead object.
    seams::ScopedInstall<MouseInjector> injectorGuard(&injector);
    if (injector.screenSize().isEmpty()) {
        state.SkipWithError("no X server for the injector");
        return;
    }
    QFile file(g_strokeFile);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no recorded stroke");
        return;
    }
    const QByteArray stroke = file.readAll();
    // The first function lists a single device path, the second makes its receiver. Each receiver
    // holds the stroke itself and starts at the first packet.
    kelvra::ConnectionRegistry::Instance().SetBackEnd(
        [] { return std::vector<std::string>{"/dev/paced-replay"}; },
        [stroke](const std::string &) {
            return std::unique_ptr<kelvra::RavoInterface>(new PacedReplay(stroke));
        });

    for (auto _ : state) {
        Stamps stamps;
        g_stamps = &stamps;
        {
            // As the driver's start-up wires them.
            kelvra::wbapi::Port port;
            port.set_type(kelvra::wbapi::Port::USB);
            BoardConnection connection(port);
            // The interface takes the connection's address and the connection is then given the
            // interface. As locals they are destroyed in reverse order, the interface first, which
            // is why it is detached again below.
            CaliRavoInterface iface(&connection);
            iface.setPeerRule([](uid_t) { return true; });
            connection.setInterface(&iface);
            // Nine calibration targets as x, y pairs. Each screen target goes through toDevice,
            // the mapping the stroke was recorded with, so calibrated packets land on the stroke's
            // screen points.
            int device[18];
            for (int i = 0; i < 9; ++i) {
                int sx = 0, sy = 0;
                calibrationTarget(0, i, kScreenWidth, kScreenHeight, sx, sy);
                const QPoint d = toDevice(sx, sy);
                device[2 * i] = d.x();
                device[2 * i + 1] = d.y();
            }
            iface.replaceCalibration(
                OrvixControlRecord::calibrationData(device, kScreenWidth, kScreenHeight));

            DrainingClient clients[2];
            for (DrainingClient &c : clients) {
                if (!c.open(iface.serverPort(), "latency")) {
                    state.SkipWithError("cannot connect a client");
                    return;
                }
            }
            // Both accepted and subscribed: each has its status records.
            if (!processEventsUntil([&] { return clients[0].bytes >= 512 && clients[1].bytes >= 512; },
                                    20000)) {
                state.SkipWithError("clients not served");
                return;
            }

            // The per-event log lines (the driver's on standard output,
            // padlink2's on standard error) go nowhere while measuring, as a
            // service's go to the journal rather than a terminal.
            std::fflush(stdout);
            // Text buffered so far has to leave before the descriptors are switched, or it would
            // end up in /dev/null.
            std::fflush(stderr);
            const int savedOut = ::dup(1);
            const int savedErr = ::dup(2);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // Created only now, with the clients served and the output redirected, because
            // connecting the board starts the packets.
            BoardConnectionPoller poller(connection);
            poller.startConnecting();
            const bool finished = processEventsUntil([&] { return stamps.injectedCount >= kPackets; }, 60000);
            // Flushed while both descriptors still lead to /dev/null. Otherwise log text left in
            // the buffers would appear once they are restored.
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(savedOut, 1);
            ::dup2(savedErr, 2);
            ::close(savedOut);
            ::close(savedErr);
            ::close(null);
            connection.setInterface(nullptr);
            connection.disconnect();
            // One missing or doubled injection would shift every later pair by one slot and give
            // wrong latencies without any other sign, so the run is dropped unless both counts are
            // exact.
            if (!finished || stamps.injectedCount != kPackets || stamps.handedCount != kPackets) {
                state.SkipWithError("not one injection per packet");
                return;
            }
        }
        std::vector<double> latencyUs;
        latencyUs.reserve(kPackets);
        for (int i = 0; i < kPackets; ++i)
            latencyUs.push_back(std::chrono::duration<double, std::micro>(stamps.injected[size_t(i)]
                                                                          - stamps.handed[size_t(i)])
                                    .count());
        std::sort(latencyUs.begin(), latencyUs.end());
        // Takes the lower rank without interpolating: with 5000 values, 0.50 gives index 2499 and
        // 0.99 gives index 4949.
        const auto at = [&](double q) { return latencyUs[size_t(q * (latencyUs.size() - 1))]; };
        // The reported time is the whole stroke, about 10 s set by the pacing. The latency itself
        // is in the counters.
        state.SetIterationTime(
            std::chrono::duration<double>(stamps.injected.back() - stamps.handed.front()).count());
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = latencyUs.back();
        state.counters["packets"] = kPackets;
        g_stamps = nullptr;
    }
    kelvra::ConnectionRegistry::Instance().ResetBackEnd();
}
BENCHMARK(BM_PacketToInjectionLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// An X server of our own for the injector.
class OwnXServer
{
public:
    ~OwnXServer()
    {
        // Asks Xvfb to end, kills it after 5 s, and waits once more so that the process is gone
        // before its QProcess is destroyed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString start()
    {
        // With -displayfd 1, Xvfb picks a free display number itself and writes it with a newline
        // to standard output.
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_process.waitForStarted(10000))
            return QString();
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // The number may arrive in pieces, so reading goes on until the newline, the server's exit
        // or 20 s. An output of "99" and a newline becomes ":99"; without a newline the result is
        // empty.
        while (!out.contains('\n') && timer.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        return out.contains('\n') ? QStringLiteral(":") + QString::fromLatin1(out.trimmed()) : QString();
    }

private:
    QProcess m_process;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder.path());
    qputenv("ORVIX_DRIVER_PORT", "0");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    // A local object, so its destructor stops Xvfb on every return from main.
    OwnXServer server;
    const QString display = server.start();
    if (display.isEmpty()) {
        std::fprintf(stderr, "latency bench: Xvfb did not start\n");
        return 1;
    }
    // Has to be set before the benchmark constructs the injector, which connects to this display.
    qputenv("DISPLAY", display.toLatin1());
    g_strokeFile = folder.path() + QStringLiteral("/stroke.raw");
    {
        // The inner block closes the file, and so writes out its buffer, before the benchmark
        // opens it by name.
        QFile stroke(g_strokeFile);
        if (!stroke.open(QIODevice::WriteOnly) || stroke.write(recordStroke()) <= 0)
            return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
