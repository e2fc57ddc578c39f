// A stroke's bounding rectangle holds every pixel of its ink, while it is
// being drawn and once finished, whatever the view's scale and the turn and
// scale of a group it sits in: ink painted outside it would stay on screen
// as trails after the next repaint of the stroke.
#include "items/shapepenitem.h"
#include "strokewave.h"
#include "scene/pagescene.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

struct Case
{
    const char *name;
    ShapeMode::Mode mode;
    QVector<QPointF> points;
    int width;
    bool smooth;
    bool finished;
};

// Paints the stroke with no clip of its own, under the given device
// transform, and answers the painted pixels that lie outside its bounding
// rectangle mapped to the device.
int pixelsOutsideBounds(ShapePenItem &stroke, const QTransform &device, QPoint *first)
{
    QImage image(700, 700, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setTransform(device);
    QStyleOptionGraphicsItem option;
    // Far beyond the item, so that paint's own clip hides nothing.
    option.exposedRect = stroke.boundingRect().adjusted(-500, -500, 500, 500);
    stroke.paint(&painter, &option, nullptr);
    painter.end();

    const QRect allowed = device.mapRect(stroke.boundingRect()).toAlignedRect();
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0 && !allowed.contains(x, y)) {
                if (outside++ == 0)
                    *first = QPoint(x, y);
            }
        }
    }
    return outside;
}

} // namespace

TEST(StrokeBounds, HoldEveryPaintedPixel)
{
    const Case cases[] = {
        {"thin line", ShapeMode::Pen, {{100, 100}, {160, 100}, {220, 101}}, 1, false, true},
        {"odd width zigzag", ShapeMode::Pen, {{100, 100}, {130, 150}, {160, 95}, {190, 160}}, 7, false, true},
        {"wide pen", ShapeMode::Pen, {{120, 120}, {150, 180}, {200, 130}}, 40, false, true},
        {"smoothed wave", ShapeMode::Pen, wave({100, 150}, 30, 4, 15), 5, true, true},
        {"highlighter", ShapeMode::Highlighter, {{100, 150}, {180, 150}, {260, 170}}, 30, false, true},
        {"tap", ShapeMode::Pen, {{150, 150}, {150, 150}}, 9, false, true},
        {"two close points", ShapeMode::Pen, {{150, 150}, {151.5, 150.4}}, 15, false, true},
        {"being drawn, odd width",
         ShapeMode::Pen,
         {{100, 100}, {130, 140}, {170, 90}, {210, 150}},
         7,
         false,
         false},
        {"being drawn, wide highlighter",
         ShapeMode::Highlighter,
         {{100, 200}, {160, 150}, {220, 210}},
         31,
         false,
         false},
        {"being drawn, a tap", ShapeMode::Pen, {{150, 150}, {150, 150}}, 11, false, false},
    };
    struct View
    {
        const char *name;
        QTransform device;
    };
    const View views[] = {
        {"plain", QTransform()},
        {"zoomed in", QTransform::fromScale(2.5, 2.5).translate(-60, -60)},
        {"zoomed out", QTransform::fromScale(0.37, 0.37).translate(300, 300)},
        // A member of a group that is turned and scaled: its points stay in
        // the group's frame.
        {"in a turned, scaled group",
         QTransform().translate(350, 350).rotate(33).scale(1.7, 1.7).translate(-160, -150)},
    };
    PageScene page(nullptr, 1, ShapeMode::Pen, nullptr);
    for (const Case &c : cases) {
        ShapePenItem stroke(c.mode, nullptr, &page);
        QPen pen(QColor(20, 40, 120));
        pen.setWidth(c.width);
        stroke.setPen(pen);
        stroke.m_smooth = c.smooth;
        for (const QPointF &p : c.points) {
            stroke.addPoint(p);
            stroke.refresh(nullptr, nullptr, false);
        }
        if (c.finished) {
            stroke.checkPoints();
            stroke.refresh(nullptr, nullptr, true);
        }
        ASSERT_EQ(stroke.isDrawing(), !c.finished) << c.name;
        for (const View &v : views) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << v.name);
            QPoint first;
            EXPECT_EQ(pixelsOutsideBounds(stroke, v.device, &first), 0)
                << "first at " << first.x() << "," << first.y();
        }
    }
}
