#pragma once
#include <QPixmap>
#include <QRect>

// Pictures of the primary screen. A screen that cannot be grabbed (as under
// Wayland) gives a null pixmap.
class ScreenGrabber
{
public:
    virtual ~ScreenGrabber() = default;
    // The whole primary screen.
    virtual QPixmap grabPrimary() = 0;
    // A rectangle of the primary screen, in its own coordinates.
    virtual QPixmap grabRect(const QRect &rect) = 0;

    static ScreenGrabber &instance();
};

class QScreenGrabber : public ScreenGrabber
{
public:
    QPixmap grabPrimary() override;
    QPixmap grabRect(const QRect &rect) override;
};
