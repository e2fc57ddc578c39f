/*
 * Supplies the default time source and the blocking pause, both reached through seams::current, so
 * an installed replacement takes their place.
 */
#include "clock.h"
#include "seam.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

qint64 SystemClock::currentMSecsSinceEpoch() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::monotonicMs() const
{
    // Started once, on first use: the first reading is about 0 and later ones count up from there.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

Clock &Clock::instance()
{
    return seams::current<Clock, SystemClock>();
}

void ThreadSleeper::sleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

Sleeper &Sleeper::instance()
{
    return seams::current<Sleeper, ThreadSleeper>();
}
