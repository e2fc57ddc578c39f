#pragma once
// A raw loopback client of the driver that subscribes for screen positions
// and keeps reading on its own thread, so that the driver never waits on it.

#include "shared/orvixrecords.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

struct DrainingClient
{
    using Clock = std::chrono::steady_clock;

    int fd = -1;
    std::atomic<long long> bytes{0};
    std::atomic<bool> stop{false};
    std::thread reader;
    // When armed: the arrival time of each of the next records, all of the
    // driver's records being 256 bytes long. Armed while nothing is on the
    // way, read once the records are in.
    std::vector<Clock::time_point> arrivals;
    long long firstStamped = 0;
    std::atomic<bool> armed{false};

    void stampNextRecords(size_t count)
    {
        arrivals.assign(count, Clock::time_point());
        firstStamped = bytes / 256;
        armed.store(true, std::memory_order_release);
    }

    bool open(quint16 port, const char *name = "bench")
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            return false;
        const QByteArray subscribe = OrvixControlRecord::subscribe(ORVIX_FORMAT_SCREEN, name).toBytes();
        if (::send(fd, subscribe.constData(), size_t(subscribe.size()), 0) != subscribe.size())
            return false;
        reader = std::thread([this] {
            char buffer[65536];
            while (!stop) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                const long long before = bytes.fetch_add(n);
                if (armed.load(std::memory_order_acquire)) {
                    const auto now = Clock::now();
                    // The records that this read completed.
                    for (long long k = before / 256; k < (before + n) / 256; ++k) {
                        const long long i = k - firstStamped;
                        if (i >= 0 && i < (long long)arrivals.size())
                            arrivals[size_t(i)] = now;
                    }
                }
            }
        });
        return true;
    }
    ~DrainingClient()
    {
        stop = true;
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        if (reader.joinable())
            reader.join();
        if (fd >= 0)
            ::close(fd);
    }
};
