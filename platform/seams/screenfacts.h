#pragma once
#include <QRect>
#include <QSize>

// Facts about the primary screen that layout and geometry rules depend on.
class ScreenFacts
{
public:
    virtual ~ScreenFacts() = default;
    virtual QRect primaryGeometry() const = 0;
    virtual qreal logicalDpiX() const = 0;
    virtual qreal logicalDpiY() const = 0;

    // All screens together, as a picture of the whole desktop covers them.
    virtual QRect desktopGeometry() const { return primaryGeometry(); }

    QSize primarySize() const { return primaryGeometry().size(); }

    static ScreenFacts &instance();
};

class GuiScreenFacts : public ScreenFacts
{
public:
    QRect primaryGeometry() const override;
    QRect desktopGeometry() const override;
    qreal logicalDpiX() const override;
    qreal logicalDpiY() const override;
};
