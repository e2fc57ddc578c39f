// The client check under load: the cost of asking who is at the other end of
// one connection with many other loopback sockets open, and how long an
// allowed client waits for the answer to its subscription while another
// user floods the driver with connections it refuses.
#include "boardlessdriver.h"
#include "driverbenchmain.h"
#include "peercheck.h"

#include "shared/orvixrecords.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Takes port and address in host byte order. Port 0 asks the system for a free one, which
// localPort then reads back.
sockaddr_in loopback(quint16 port, quint32 address = INADDR_LOOPBACK)
{
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(address);
    return addr;
}

// Returns a connected socket that the caller must close, or -1. A non-zero from sets the source
// address, with the source port left to the system: 0x7F000002 connects from 127.0.0.2.
int connectTo(quint16 port, quint32 from = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (from != 0) {
        const sockaddr_in source = loopback(0, from);
        ::bind(fd, reinterpret_cast<const sockaddr *>(&source), sizeof source);
    }
    const sockaddr_in addr = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 localPort(int fd)
{
    // Starts zeroed, so a failed getsockname gives port 0.
    sockaddr_in addr = {};
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length);
    return ntohs(addr.sin_port);
}

// Other programs' loopback connections: count sockets in all (both ends).
class OtherSockets
{
public:
    explicit OtherSockets(int count)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in any = loopback(0);
        ::bind(m_listener, reinterpret_cast<const sockaddr *>(&any), sizeof any);
        ::listen(m_listener, SOMAXCONN);
        const quint16 port = localPort(m_listener);
        // Each round adds both ends of one connection: 10000 makes 5000 connections, and an odd 5
        // makes 4 sockets. The kernel completes a connect from the listener's backlog, so one
        // thread can connect first and accept afterwards.
        for (int i = 0; i + 1 < count; i += 2) {
            const int fd = connectTo(port);
            const int peer = fd >= 0 ? ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
            if (fd < 0 || peer < 0)
                break;
            m_fds.push_back(fd);
            m_fds.push_back(peer);
        }
    }
    ~OtherSockets()
    {
        for (int fd : m_fds)
            ::close(fd);
        ::close(m_listener);
    }
    // The sockets really opened, which can be fewer than asked for, as the constructor stops at
    // the first failure. The benchmarks report this number.
    int count() const { return int(m_fds.size()); }

private:
    int m_listener = -1;
    std::vector<int> m_fds;
};

// Another user connecting to the driver and letting go, as fast as it can,
// from a child process: dropped to uid 65534 when the bench runs as root,
// else from 127.0.0.2, which the check refuses the same way.
class Flood
{
public:
    explicit Flood(quint16 port)
    {
        // Ordinary memory becomes separate copies at the fork, so the counter lives in a shared
        // mapping where the parent can see the child's additions. It is constructed before the
        // fork for the same reason.
        void *shared = ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        m_connects = new (shared) std::atomic<long>(0);
        m_pid = ::fork();
        // The child never leaves this block: it exits or loops until it is killed. It therefore
        // never goes on into the parent's benchmark code or destructors.
        if (m_pid == 0) {
            quint32 from = 0;
            if (::geteuid() == 0) {
                // Groups and gid go before the uid, because without root the process could no
                // longer change them. _exit ends the child without running exit handlers or
                // flushing buffers copied from the parent.
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(1);
            } else {
                from = 0x7F000002;
            }
            for (;;) {
                const int fd = connectTo(port, from);
                if (fd >= 0) {
                    ::send(fd, "x", 1, MSG_NOSIGNAL);
                    ::close(fd);
                    // Only connections that succeeded are counted. Relaxed order is enough, since
                    // no other data depends on the count.
                    m_connects->fetch_add(1, std::memory_order_relaxed);
                }
            }
        }
    }
    ~Flood()
    {
        // After a failed fork m_pid is -1, and kill(-1) would signal every process this user may
        // signal. The child is killed and reaped before the mapping it writes to is released here.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::munmap(m_connects, sizeof(std::atomic<long>));
    }
    // Connections the flood made so far.
    long connects() const { return m_connects->load(); }

private:
    pid_t m_pid = -1;
    std::atomic<long> *m_connects = nullptr;
};

// Lets in the clients of this user only.
struct Driver : BoardlessDriver
{
    // The uid is read once, when the driver is built. For a bench run as root it is 0, so the
    // flood's uid 65534 does not match.
    Driver() : BoardlessDriver([own = ::geteuid()](uid_t uid) { return uid == own; }) {}
};

// Runs the driver's event loop until the work on another thread is done.
void serveUntil(const std::atomic<bool> &done)
{
    // The driver needs this thread's event loop to answer, so simply joining the client thread
    // would leave both waiting. The flag is looked at every 2 ms; that delay is not measured, as
    // the client takes its own times.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done.load())
            loop.quit();
    });
    poll.start(2);
    loop.exec();
}

void BM_PeerCheck(benchmark::State &state)
{
    OtherSockets others(int(state.range(0)));
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in any = loopback(0);
    ::bind(listener, reinterpret_cast<const sockaddr *>(&any), sizeof any);
    ::listen(listener, 8);
    const quint16 serverPort = localPort(listener);
    // Nothing accepts this connection; the listener's backlog is enough to establish it, so both
    // ports can be looked up.
    const int client = connectTo(serverPort);
    const quint16 clientPort = localPort(client);
    uid_t uid = 0;
    bool found = true;
    for (auto _ : state)
        found = found && loopbackPeerUid(clientPort, serverPort, &uid);
    if (!found)
        state.SkipWithError("the check did not find the client");
    state.counters["other_sockets"] = others.count();
    ::close(client);
    ::close(listener);
}
BENCHMARK(BM_PeerCheck)->ArgName("other_sockets")->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One iteration: an allowed client connects, subscribes and waits for the
// status record the subscription brings.
void BM_SubscribeUnderFlood(benchmark::State &state)
{
    OtherSockets others(int(state.range(0)));
    Driver driver;
    const quint16 port = driver.iface->serverPort();
    std::unique_ptr<Flood> flood;
    if (state.range(1))
        flood = std::make_unique<Flood>(port);
    const QByteArray subscribe = OrvixControlRecord::subscribe(ORVIX_FORMAT_SCREEN, "bench").toBytes();
    std::vector<double> waits;
    // Count and start time are taken together, so the rate below leaves out what the flood did
    // before the measurement.
    const long floodBefore = flood ? flood->connects() : 0;
    const auto began = Clock::now();
    for (auto _ : state) {
        std::atomic<bool> done{false};
        // Stays negative unless a whole record arrives, so a failed connect, send or read all end
        // as the same error.
        double ms = -1;
        std::thread client([&] {
            const auto start = Clock::now();
            const int fd = connectTo(port);
            if (fd >= 0 && ::send(fd, subscribe.constData(), size_t(subscribe.size()), MSG_NOSIGNAL) > 0) {
                char record[orvixrecord::kEventSize];
                size_t got = 0;
                pollfd p = {fd, POLLIN, 0};
                // TCP may deliver the record in parts, so reading goes on until it is full. The 10
                // s limit applies to each wait for data, not to their sum.
                while (got < sizeof(record) && ::poll(&p, 1, 10000) > 0) {
                    const ssize_t n = ::recv(fd, record + got, sizeof record - got, 0);
                    if (n <= 0)
                        break;
                    got += size_t(n);
                }
                if (got == sizeof record)
                    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
            if (fd >= 0)
                ::close(fd);
            // Set last, on success and failure alike, or serveUntil would never return. ms needs
            // no atomic, because it is read only after the join.
            done = true;
        });
        serveUntil(done);
        client.join();
        if (ms < 0) {
            state.SkipWithError("a subscription was not answered within 10 s");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        waits.push_back(ms);
    }
    if (flood) {
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.counters["refused_per_s"] = double(flood->connects() - floodBefore) / seconds;
    }
    // Comes after the last use of connects(), since the destructor unmaps the counter.
    flood.reset();
    if (!waits.empty()) {
        std::sort(waits.begin(), waits.end());
        // With all 200 waits sorted, p50 is index 100, p99 is index 200 * 99 / 100 = 198 and the
        // maximum is index 199.
        state.counters["p50_ms"] = waits[waits.size() / 2];
        state.counters["p99_ms"] = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
        state.counters["max_ms"] = waits.back();
    }
    state.counters["other_sockets"] = others.count();
}
BENCHMARK(BM_SubscribeUnderFlood)
    ->ArgNames({"other_sockets", "flood"})
    ->Args({0, 0})
    ->Args({10000, 1})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Ten thousand other sockets, the driver's own and the client's.
    rlimit files = {};
    // Both ends of the other connections are open in this one process, which can exceed the soft
    // limit on files. Raising it up to the hard limit needs no privilege; if that is still too
    // low, other_sockets shows the smaller number.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    return runDriverBenchmarks(argc, argv);
}
