/*
 * Asks QGuiApplication afresh at each call, so a changed monitor setup shows at once. Without a
 * primary screen the answers are an empty rectangle and 96 dpi.
 */
#include "screenfacts.h"
#include "seam.h"

#include <QGuiApplication>
#include <QScreen>

QRect GuiScreenFacts::primaryGeometry() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QRect GuiScreenFacts::desktopGeometry() const
{
    QRect whole;
    const auto screens = QGuiApplication::screens();
    // A null rectangle adds nothing to united(): two 1920x1080 screens side by side give
    // 3840x1080.
    for (const QScreen *screen : screens)
        whole = whole.united(screen->geometry());
    return whole;
}

qreal GuiScreenFacts::logicalDpiX() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

qreal GuiScreenFacts::logicalDpiY() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

ScreenFacts &ScreenFacts::instance()
{
    return seams::current<ScreenFacts, GuiScreenFacts>();
}
