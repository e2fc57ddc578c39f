#pragma once
#include <QColor>
#include <QRect>

class QImage;

// What the background dialog needs of the main window: the page view's
// size and the direct calls of its OK button on the current page.
class BackgroundWindow
{
public:
    virtual ~BackgroundWindow() = default;
    virtual QRect getCurrentPageRect() const = 0;
    virtual void cleanCurrentBackground() = 0;
    virtual void setBackgroundSolidColor(const QColor &color, bool colorOn, bool solid, bool gridLines) = 0;
    virtual void setBackgroundGradientColor(const QColor &top, const QColor &bottom, bool colorOn, bool solid,
                                            bool gridLines) = 0;
    virtual void backgroundGridLinesSet(bool on) = 0;
    virtual void updateBackgroundImage(QImage *image, int mode, int spacing, double opacity) = 0;
    virtual void pageMenuAboutToShow() = 0;
    virtual void dataUpdated() = 0;
};
