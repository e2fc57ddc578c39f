/*
 * Plays a user at the X server: pointer events go through m_pointer in absolute coordinates, key
 * events through XTest, and another process's windows are found by their process id property. A
 * pointer call stores its target in m_at before sending, so press() and release() act where the
 * last move ended. Pointer sends and key chords end in settle(), which lets this process handle
 * the resulting Qt events. The display may be null when it cannot be opened; key(), pixelAt() and
 * the window searches then return early.
 */
#include "realinput.h"

#include <QApplication>
#include <QTest>
#include <QVector>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// XInput's name for absolute devices; ours is MouseInjector::Absolute.
#undef Absolute

#include <utility>

namespace {

// Keys whose Qt code is not their X keysym. Printable ASCII keys share the
// code, letters taken in lower case.
unsigned long keysymOf(int key)
{
    static const std::pair<int, unsigned long> special[] = {
        {Qt::Key_PageUp, XK_Prior},  {Qt::Key_PageDown, XK_Next},
        {Qt::Key_Left, XK_Left},     {Qt::Key_Right, XK_Right},
        {Qt::Key_Up, XK_Up},         {Qt::Key_Down, XK_Down},
        {Qt::Key_Delete, XK_Delete}, {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Escape, XK_Escape}, {Qt::Key_Return, XK_Return},
        {Qt::Key_Home, XK_Home},     {Qt::Key_End, XK_End},
        {Qt::Key_Tab, XK_Tab},
    };
    for (const auto &s : special)
        if (s.first == key)
            return s.second;
    // Qt::Key_C (0x43) becomes XK_c (0x63), the unshifted keysym, so a plain letter does not make
    // key() hold Shift.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= 0x20 && key < 0x7f)
        return static_cast<unsigned long>(key);
    return NoSymbol;
}

// The transient flag, set when the window names another one it belongs to, is what separates
// dialogs from main windows below.
struct TopLevel
{
    Window id;
    QRect geometry;
    bool transient;
};

// The mapped children of the root window that carry this process id.
QVector<TopLevel> topLevelsOf(Display *display, qint64 pid)
{
    QVector<TopLevel> found;
    if (!display)
        return found;
    // True asks for an existing atom only. If nobody has created it, no window can carry the
    // property and the search ends.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return found;
    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are listed, so a window that a window manager has put
    // inside a frame is not found.
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        const Window window = children[i];
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        // Xlib hands out 32-bit property items as longs, which take 8 bytes on 64-bit systems,
        // hence the read through unsigned long below. A window without a usable property gets
        // owner -1.
        const bool hasPid = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                               &format, &items, &after, &data)
                == Success
            && type == XA_CARDINAL && format == 32 && items == 1 && data;
        const qint64 owner = hasPid ? qint64(*reinterpret_cast<unsigned long *>(data)) : -1;
        if (data)
            XFree(data);
        if (owner != pid)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        Window transientFor = 0;
        const bool transient = XGetTransientForHint(display, window, &transientFor) && transientFor != 0;
        found.append({window, QRect(x, y, attributes.width, attributes.height), transient});
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

RealInput::RealInput() : m_display(XOpenDisplay(nullptr)) {}

// Takes the first transient window found, gives it the keyboard focus and puts the pointer on its
// centre. Returns false when the process shows no dialog.
bool RealInput::focusDialogOf(qint64 pid)
{
    for (const TopLevel &t : topLevelsOf(m_display, pid)) {
        if (!t.transient)
            continue;
        XRaiseWindow(m_display, t.id);
        XSetInputFocus(m_display, t.id, RevertToPointerRoot, CurrentTime);
        // Waits until the server has handled the raise and the focus change, so that the pointer
        // move comes after them.
        XSync(m_display, False);
        moveTo(t.geometry.center());
        return true;
    }
    return false;
}

// A failure gives 0, which differs from a black pixel: qRgb sets alpha to 255, so black is
// 0xff000000. The point must lie on the screen, or the server reports an error.
QRgb RealInput::pixelAt(QPoint global) const
{
    if (!m_display)
        return 0;
    XImage *image =
        XGetImage(m_display, DefaultRootWindow(m_display), global.x(), global.y(), 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // A TrueColor screen of 24 bits: red, green and blue bytes.
    return qRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

RealInput::~RealInput()
{
    if (m_display)
        XCloseDisplay(m_display);
}

void RealInput::settle(int ms)
{
    QApplication::processEvents();
    QTest::qWait(ms);
    QApplication::processEvents();
}

// Converts a pixel to the 0 to 65535 scale so that converting back gives the same pixel. The
// proportional value can be off by rounding, so the loops step it up, then down. Pixel 512 of 1024
// is exactly 32767.5; whichever way that is rounded, the result maps back to 512. The size must be
// positive.
int RealInput::absolute(int pixel, int size)
{
    int value = mulDiv(pixel, 65535, size);
    while (mulDiv(value, size, 65535) < pixel)
        ++value;
    while (value > 0 && mulDiv(value, size, 65535) > pixel)
        --value;
    return value;
}

// Each event carries the position in m_at along with its flags, scaled to the screen size read at
// that moment.
void RealInput::sendPointer(int flags)
{
    const QSize screen = m_pointer.screenSize();
    m_pointer.send(flags | MouseInjector::Absolute, absolute(m_at.x(), screen.width()),
                   absolute(m_at.y(), screen.height()));
    settle();
}

void RealInput::pointer(int flags, QPoint global)
{
    m_at = global;
    sendPointer(flags);
}

void RealInput::moveTo(QPoint global)
{
    m_at = global;
    sendPointer(MouseInjector::Move);
}

void RealInput::moveTo(QWidget *widget, QPoint local)
{
    moveTo(widget->mapToGlobal(local));
}

// Move goes along with the button flag, so the press happens at m_at even if the real pointer was
// elsewhere.
void RealInput::press()
{
    sendPointer(MouseInjector::Move | MouseInjector::LeftDown);
}

void RealInput::release()
{
    sendPointer(MouseInjector::Move | MouseInjector::LeftUp);
}

void RealInput::click(QWidget *widget, QPoint local)
{
    moveTo(widget, local);
    press();
    release();
}

void RealInput::click(QWidget *widget)
{
    click(widget, widget->rect().center());
}

void RealInput::drag(QWidget *widget, QPoint from, QPoint to, int steps)
{
    moveTo(widget, from);
    press();
    // Multiplying before dividing makes the last step land exactly on the end point. From 0 to 10
    // in 4 steps, dividing first would round 2.5 to 3 and end at 12.
    for (int i = 1; i <= steps; ++i)
        moveTo(widget, from + (to - from) * i / steps);
    release();
}

// A keysym that no key of the current layout produces is dropped silently.
void RealInput::sendKey(unsigned long keysym, bool down)
{
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code == 0)
        return;
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    XSync(m_display, False);
}

// Sends only the first chord of the sequence. A key that keysymOf() does not know sends nothing,
// not even its modifiers.
void RealInput::key(const QKeySequence &keys)
{
    if (!m_display || keys.isEmpty())
        return;
    const int chord = keys[0];
    // The chord holds key and modifiers in one number: Ctrl+C is 0x04000043, which leaves 0x43
    // here.
    const int key = chord & ~int(Qt::KeyboardModifierMask);
    const unsigned long keysym = keysymOf(key);
    if (keysym == NoSymbol)
        return;
    QVector<unsigned long> held;
    if (chord & Qt::ControlModifier)
        held << XK_Control_L;
    if (chord & Qt::AltModifier)
        held << XK_Alt_L;
    // Shift where asked for, or where the key stands on the shifted level.
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    // On a US layout "!" is the second level of the "1" key, so Shift is held for it without being
    // asked for.
    const bool shifted = code && XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym
        && XkbKeycodeToKeysym(m_display, code, 0, 1) == keysym;
    if ((chord & Qt::ShiftModifier) || shifted)
        held << XK_Shift_L;
    for (unsigned long modifier : held)
        sendKey(modifier, true);
    sendKey(keysym, true);
    sendKey(keysym, false);
    // Modifiers come up in reverse order, after the key itself, so none stays down for the next
    // chord.
    for (int i = held.size() - 1; i >= 0; --i)
        sendKey(held.at(i), false);
    settle(60);
}

// Each character is a chord of its own with its own settling time. One without a keysym here, such
// as a newline, is passed over.
void RealInput::type(const QString &text)
{
    for (const QChar c : text)
        key(QKeySequence(int(c.unicode())));
}

// The largest non-transient window counts as the main one; on equal areas the first found stays.
// The result is a null rectangle when there is none.
QRect RealInput::windowOf(qint64 pid) const
{
    QRect largest;
    for (const TopLevel &t : topLevelsOf(m_display, pid))
        if (!t.transient && t.geometry.width() * t.geometry.height() > largest.width() * largest.height())
            largest = t.geometry;
    return largest;
}

int RealInput::dialogsOf(qint64 pid) const
{
    int count = 0;
    for (const TopLevel &t : topLevelsOf(m_display, pid))
        count += t.transient;
    return count;
}

bool RealInput::focusWindowOf(qint64 pid)
{
    // Kept in a local because main points into it until the end of the method.
    const QVector<TopLevel> windows = topLevelsOf(m_display, pid);
    const TopLevel *main = nullptr;
    // Chooses by the same rule as windowOf(), but keeps the whole entry since the window id is
    // needed to raise and focus it.
    for (const TopLevel &t : windows)
        if (!t.transient
            && (!main
                || t.geometry.width() * t.geometry.height()
                    > main->geometry.width() * main->geometry.height()))
            main = &t;
    if (!main)
        return false;
    XRaiseWindow(m_display, main->id);
    XSetInputFocus(m_display, main->id, RevertToPointerRoot, CurrentTime);
    XSync(m_display, False);
    moveTo(main->geometry.center());
    return true;
}
