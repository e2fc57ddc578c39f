#pragma once
// Another user who computes the wheel's block names and plants Qt System V
// shared memory under them before the wheel starts: the child claims the
// screen for a process of its own every 20 ms and may hold "ActiveWheel"
// locked, until stopped.
#include "otheruser.h"
#include "testenvironment.h"

#include "shared/wheelprotocol.h"

#include <QDir>
#include <QSharedMemory>

#include <cstring>

#include <poll.h>

class PlantedBlocks
{
public:
    ~PlantedBlocks() { stop(); }

    bool start(bool holdActive, qint32 claimedOwner = 999999)
    {
        // The other user reaches the shared temporary folder the keys' files
        // live in (the test's own TMPDIR).
        otheruser::letThrough(testenv::root());
        ::chmod(QFile::encodeName(QDir::tempPath()).constData(), 01777);
        if (::pipe(m_ready) != 0 || ::pipe(m_stop) != 0)
            return false;
        const QString owner = wheelprotocol::paletteOwnerKey();
        const QString position = wheelprotocol::palettePositionKey();
        const QString active = wheelprotocol::activeWheelKey();
        const bool started = m_child.start([=] {
            ::close(m_stop[1]); // the parent's end alone tells it to stop
            QSharedMemory pid(owner), xy(position), flag(active);
            for (QSharedMemory *m : {&pid, &flag})
                if (!m->create(4) && !m->attach())
                    return 3;
            if (!xy.create(8) && !xy.attach())
                return 3;
            if (holdActive && !flag.lock())
                return 4;
            (void)!::write(m_ready[1], "r", 1);
            pollfd stop = {m_stop[0], POLLIN, 0};
            while (::poll(&stop, 1, 20) == 0) {
                pid.lock();
                std::memcpy(pid.data(), &claimedOwner, 4);
                pid.unlock();
            }
            if (holdActive)
                flag.unlock();
            return 0;
        });
        ::close(m_ready[1]); // the child's end alone tells of its start
        m_ready[1] = -1;
        char byte = 0;
        return started && ::read(m_ready[0], &byte, 1) == 1;
    }
    void stop()
    {
        if (m_stop[1] >= 0) {
            ::close(m_stop[1]);
            m_stop[1] = -1;
            m_child.wait();
        }
        for (int *fd : {&m_ready[0], &m_ready[1], &m_stop[0]}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    otheruser::Child m_child;
    int m_ready[2] = {-1, -1};
    int m_stop[2] = {-1, -1};
};
