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
#include <thread>

struct DrainingClient
{
    int fd = -1;
    std::atomic<long long> bytes{0};
    std::atomic<bool> stop{false};
    std::thread reader;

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
                bytes += n;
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
