/*
 * Feeds pointer motion and buttons into an X server and survives the loss of that server. Both
 * send and screenSize take m_lock and go through ensureOpen, which opens the display late and
 * spaces out its attempts. When the connection breaks, Xlib calls the handlers registered here:
 * they only return or set m_lost, and send closes the display after its last Xlib call. A later
 * call may then open a new one.
 */
#include "mouseinjector.h"

#include <seam.h>
#include <usersessions.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <pwd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const long long absProduct = std::llabs(product);
    const long long absC = std::llabs(static_cast<long long>(c));
    // Adding half the divisor before dividing rounds the absolute value, and the sign is put back
    // afterwards: -5 * 1 / 2 becomes (5 + 1) / 2 = 3, so -3. The 64-bit product of two ints cannot
    // overflow.
    const long long q = (absProduct + absC / 2) / absC;
    const long long result = negative ? -q : q;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

MouseInjector &MouseInjector::instance()
{
    return seams::current<MouseInjector, XTestMouseInjector>();
}

namespace {

// Xlib's own handler for a broken connection ends the process. Displays of
// the injectors are taken out of that: their error returns, and their exit
// handler drops them instead.
QMutex g_displaysLock;
QSet<Display *> g_injectorDisplays;
XIOErrorHandler g_previousIOErrorHandler = nullptr;

// The lock is released before the previous handler runs, since that one may end the process and
// not return.
int onIOError(Display *display)
{
    {
        QMutexLocker lock(&g_displaysLock);
        if (g_injectorDisplays.contains(display))
            return 0;
    }
    return g_previousIOErrorHandler ? g_previousIOErrorHandler(display) : 0;
}

// The handler is process-wide, so it is installed once, under the lock, and the earlier one is
// kept for displays that are not ours.
void watchDisplay(Display *display)
{
    QMutexLocker lock(&g_displaysLock);
    static const bool installed = [] {
        g_previousIOErrorHandler = XSetIOErrorHandler(&onIOError);
        return true;
    }();
    Q_UNUSED(installed);
    g_injectorDisplays.insert(display);
}

void forgetDisplay(Display *display)
{
    QMutexLocker lock(&g_displaysLock);
    g_injectorDisplays.remove(display);
}

// Counts from the first call, so results are never negative and -1 in m_lastTryMs can mean that no
// attempt was made yet.
qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// A set DISPLAY decides alone: if it cannot be opened, the sessions are not tried.
Display *openSessionDisplay()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return XOpenDisplay(nullptr);
    for (const UserSession &session : SessionSource::instance().sessions()) {
        if (!session.isActiveGraphicalLocal() || session.display.isEmpty())
            continue;
        struct passwd *pw = ::getpwuid(session.uid);
        if (pw) {
            // Xlib reads XAUTHORITY while opening a display, so it must be in the environment
            // before XOpenDisplay.
            const QString authority = xAuthorityFile(session.uid, QFile::decodeName(pw->pw_dir));
            if (!authority.isEmpty())
                qputenv("XAUTHORITY", QFile::encodeName(authority));
        }
        if (Display *display = XOpenDisplay(session.display.toLocal8Bit().constData()))
            return display;
    }
    return nullptr;
}

} // namespace

XTestMouseInjector::~XTestMouseInjector()
{
    if (m_display) {
        // The display stays in the watched set while it closes, because XCloseDisplay still talks
        // to the server and may itself hit a broken connection.
        XCloseDisplay(static_cast<Display *>(m_display));
        forgetDisplay(static_cast<Display *>(m_display));
    }
}

// Call with m_lock held. After an attempt at 1000 ms, calls before 6000 ms fail at once, so a
// stream of pen events does not retry for every event.
bool XTestMouseInjector::ensureOpen()
{
    if (m_display)
        return true;
    const qint64 now = monotonicMs();
    if (m_lastTryMs >= 0 && now - m_lastTryMs < 5000)
        return false;
    const bool firstTry = m_lastTryMs < 0;
    m_lastTryMs = now;
    Display *display = openSessionDisplay();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (display && !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        display = nullptr;
    }
    if (!display) {
        // Reported for the first attempt only, or each retry would repeat the line.
        if (firstTry) {
            std::fprintf(stdout, "XTestMouseInjector: no X display with XTest, mouse input is dropped\n");
            std::fflush(stdout);
        }
        return false;
    }
    // Xlib ends the whole process when the server goes away (the user logs
    // out); only the injection ends here.
    watchDisplay(display);
    XSetIOErrorExitHandler(display, &XTestMouseInjector::onConnectionLost, this);
    m_lost = false;
    m_display = display;
    return true;
}

// Only sets the flag, because the Xlib call that led here is still using the display.
void XTestMouseInjector::onConnectionLost(Display *, void *injector)
{
    // Called inside an Xlib call made under m_lock.
    static_cast<XTestMouseInjector *>(injector)->m_lost = true;
}

void XTestMouseInjector::dropLostDisplay()
{
    if (!m_lost || !m_display)
        return;
    XCloseDisplay(static_cast<Display *>(m_display));
    forgetDisplay(static_cast<Display *>(m_display));
    m_display = nullptr;
    m_lost = false;
    std::fprintf(stdout, "XTestMouseInjector: the X display went away, mouse input is dropped\n");
    std::fflush(stdout);
}

QSize XTestMouseInjector::screenSize()
{
    QMutexLocker lock(&m_lock);
    if (!ensureOpen())
        return QSize();
    Display *display = static_cast<Display *>(m_display);
    const int screen = DefaultScreen(display);
    return QSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
}

void XTestMouseInjector::send(int flags, int ax, int ay)
{
    QMutexLocker lock(&m_lock);
    if (!ensureOpen())
        return;
    Display *display = static_cast<Display *>(m_display);
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    if (flags & Move) {
        // The inverse of the pen path's scaling, so the pointer lands on the
        // pixel the calibration gave.
        int px = (flags & Absolute) ? mulDiv(ax, width, 65535) : ax;
        int py = (flags & Absolute) ? mulDiv(ay, height, 65535) : ay;
        // The top of the range lands one past the last pixel: 65535 on a width of 1920 gives 1920,
        // which is clamped to 1919.
        px = qBound(0, px, width - 1);
        py = qBound(0, py, height - 1);
        XTestFakeMotionEvent(display, screen, px, py, CurrentTime);
    }
    struct
    {
        int flag;
        unsigned button;
        bool press;
    } const buttons[] = {
        {LeftDown, 1, true}, {RightDown, 3, true}, {MiddleDown, 2, true},
        {LeftUp, 1, false},  {RightUp, 3, false},  {MiddleUp, 2, false},
    };
    // Buttons follow the motion so that they act at the new position, and presses stand before
    // releases so that LeftDown with LeftUp in one call makes a click.
    for (const auto &b : buttons) {
        if (flags & b.flag)
            XTestFakeButtonEvent(display, b.button, b.press ? True : False, CurrentTime);
    }
    // Xlib buffers requests, so without the flush the input would wait for a later call; a lost
    // connection may show here, hence the check after it.
    XFlush(display);
    dropLostDisplay();
}
