/*
 * Wayland is answered from the Qt platform name alone, while X11 is asked through a short-lived
 * connection of its own, apart from the one Qt holds.
 */
#include "compositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <X11/Xlib.h>

bool x11HasCompositingManager(const char *displayName, int screen)
{
    Display *display = XOpenDisplay(displayName);
    if (!display)
        return false;
    if (screen < 0)
        screen = DefaultScreen(display);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const Atom selection = XInternAtom(display, name.constData(), False);
    // XGetSelectionOwner gives None, which is 0, when nobody owns the selection.
    const bool owned = XGetSelectionOwner(display, selection) != 0;
    XCloseDisplay(display);
    return owned;
}

bool displayHasCompositingManager()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return x11HasCompositingManager(nullptr, -1);
    return platform.startsWith(QLatin1String("wayland"));
}
