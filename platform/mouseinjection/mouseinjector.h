#pragma once
// Absolute mouse input, in the form the driver's pen path produces it: a set
// of flags and a position scaled to 0..65535 over the primary screen. The X11
// implementation (XTest) scales back to pixels; tests record instead.
#include <QList>
#include <QMutex>
#include <QSize>

#include <atomic>

class MouseInjector
{
public:
    enum Flag {
        Move = 0x0001,
        LeftDown = 0x0002,
        LeftUp = 0x0004,
        RightDown = 0x0008,
        RightUp = 0x0010,
        MiddleDown = 0x0020,
        MiddleUp = 0x0040,
        Absolute = 0x8000,
    };

    virtual ~MouseInjector() = default;
    // Size of the primary screen in pixels; empty when there is no screen.
    virtual QSize screenSize() = 0;
    // ax, ay in 0..65535 across the primary screen.
    virtual void send(int flags, int ax, int ay) = 0;

    static MouseInjector &instance();
};

// a * b / c rounded to the nearest integer (halves away from zero); -1 when c
// is 0 or the result does not fit an int, as the kit's scaling did.
int mulDiv(int a, int b, int c);

// Injects through the XTest extension on the display named by DISPLAY, or,
// when that is not set (a service), on the display of the first active local
// X11 session with that user's X authority file. The display is opened on
// first use; without one, events are dropped and another try follows a few
// seconds later (a user may log in meanwhile).
class XTestMouseInjector : public MouseInjector
{
public:
    ~XTestMouseInjector() override;
    QSize screenSize() override;
    void send(int flags, int ax, int ay) override;

private:
    bool ensureOpen();
    // Closes a display whose server went away; another try follows later.
    void dropLostDisplay();
    static void onConnectionLost(struct _XDisplay *display, void *injector);

    QMutex m_lock;
    void *m_display = nullptr;
    qint64 m_lastTryMs = -1;
    bool m_lost = false;
};

// Keeps every event; for tests.
class RecordingMouseInjector : public MouseInjector
{
public:
    struct Event
    {
        int flags;
        int ax;
        int ay;
        bool operator==(const Event &o) const { return flags == o.flags && ax == o.ax && ay == o.ay; }
    };

    QSize screenSize() override { return size; }
    void send(int flags, int ax, int ay) override
    {
        QMutexLocker lock(&m_lock);
        m_events.append(Event{flags, ax, ay});
    }
    QList<Event> events() const
    {
        QMutexLocker lock(&m_lock);
        return m_events;
    }
    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_events.clear();
    }

    QSize size{1024, 768};

private:
    mutable QMutex m_lock;
    QList<Event> m_events;
};
