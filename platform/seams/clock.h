#pragma once
#include <QtGlobal>

// Wall-clock and monotonic time.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 UTC.
    virtual qint64 currentMSecsSinceEpoch() const = 0;
    // Milliseconds on a monotonic clock with an arbitrary origin.
    virtual qint64 monotonicMs() const = 0;

    static Clock &instance();
};

class SystemClock : public Clock
{
public:
    qint64 currentMSecsSinceEpoch() const override;
    qint64 monotonicMs() const override;
};

// Blocking pauses, for code that really has to wait on its own thread.
class Sleeper
{
public:
    virtual ~Sleeper() = default;
    virtual void sleepMs(int ms) = 0;

    static Sleeper &instance();
};

class ThreadSleeper : public Sleeper
{
public:
    void sleepMs(int ms) override;
};
