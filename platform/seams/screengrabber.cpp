#include "screengrabber.h"
#include "seam.h"

#include <QGuiApplication>
#include <QScreen>

QPixmap QScreenGrabber::grabPrimary()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QPixmap();
    const QRect g = screen->geometry();
    return grabRect(QRect(0, 0, g.width(), g.height()));
}

QPixmap QScreenGrabber::grabRect(const QRect &rect)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || rect.isEmpty())
        return QPixmap();
    // The desktop window (id 0) over the rectangle, so the picture shows
    // whatever is on the screen and not one window.
    const QRect g = screen->geometry();
    return screen->grabWindow(0, g.x() + rect.x(), g.y() + rect.y(), rect.width(), rect.height());
}

ScreenGrabber &ScreenGrabber::instance()
{
    return seams::current<ScreenGrabber, QScreenGrabber>();
}
