#pragma once
// Real input through the X server (XTest), for tests on an X server of their
// own: the pointer goes through the product's own injector, as the pen's
// path does; key presses go in as a keyboard would send them. Also finds
// the windows another process shows, so that a test can type into them.
#include <mouseinjector.h>

#include <QKeySequence>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>

class QWidget;

class RealInput
{
public:
    RealInput();
    ~RealInput();
    RealInput(const RealInput &) = delete;
    RealInput &operator=(const RealInput &) = delete;

    // --- pointer, in screen pixels --------------------------------------------------
    QSize screenSize() { return m_pointer.screenSize(); }
    // The pointer to a place, with MouseInjector flags (buttons) there.
    void pointer(int flags, QPoint global);
    void moveTo(QPoint global);
    void moveTo(QWidget *widget, QPoint local);
    void press(); // left button down where the pointer is
    void release(); // left button up where the pointer is
    void click(QWidget *widget, QPoint local);
    void click(QWidget *widget); // its middle
    // A stroke across a widget, from one local point to another.
    void drag(QWidget *widget, QPoint from, QPoint to, int steps = 6);

    // --- keyboard --------------------------------------------------------------------
    // The first chord of keys: its modifiers held while its key goes down and
    // up. Shift is added where the keymap puts the key on the shifted level.
    void key(const QKeySequence &keys);
    // Printable ASCII, one key press a character.
    void type(const QString &text);

    // --- windows of other processes ----------------------------------------------------
    // The largest mapped top-level window that process shows, in root
    // coordinates; empty when it shows none.
    QRect windowOf(qint64 pid) const;
    // How many mapped top-level windows of that process are transient for
    // another (its dialogs and message boxes).
    int dialogsOf(qint64 pid) const;
    // Gives the keyboard to that process's main window, with the pointer on it.
    bool focusWindowOf(qint64 pid);
    // Gives the keyboard to that process's dialog (its first transient
    // window): without a window manager nothing else does.
    bool focusDialogOf(qint64 pid);
    // The colour this X server shows at a place of its screen (any process's
    // window); 0 when it cannot be read.
    QRgb pixelAt(QPoint global) const;

    // Lets the X server's events reach the widgets.
    static void settle(int ms = 60);
    // The 0..65535 value that the injector scales back to this pixel of a
    // screen side `size` pixels long.
    static int absolute(int pixel, int size);

private:
    void sendPointer(int flags);
    void sendKey(unsigned long keysym, bool down);

    XTestMouseInjector m_pointer;
    QPoint m_at;
    struct _XDisplay *m_display = nullptr;
};
