// A repaint of a small part of a view shows, inside that part, exactly the
// pixels a paint of the whole view shows: a stroke may draw only the stretch
// of its path that reaches the part, never different pixels there.
#include "items/shapepenitem.h"
#include "strokewave.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QXmlStreamReader>

#include <cmath>

namespace {

struct StrokeCase
{
    const char *name;
    ShapeMode::Mode mode;
    QVector<QPointF> points;
    int width;
    bool smooth;
    // A path as a file gives it, read in place of the points.
    const char *d = nullptr;
};

struct ViewCase
{
    const char *name;
    QTransform transform;
};

// Loops that cross themselves as they move on, as a hand writes "eee".
QVector<QPointF> loops(QPointF start, int n, double radius)
{
    QVector<QPointF> points;
    for (int i = 0; i < n; ++i) {
        const double t = i * 0.45;
        points.append(start + QPointF(radius * (t * 0.35 - std::sin(t)), radius * (1 - std::cos(t))));
    }
    return points;
}

std::unique_ptr<ShapePenItem> finishedStroke(const StrokeCase &c)
{
    if (c.d) {
        QXmlStreamReader xml(QStringLiteral("<path stroke='#402010' fill='none' stroke-width='%1' d='%2'/>")
                                 .arg(c.width)
                                 .arg(QLatin1String(c.d)));
        xml.readNextStartElement();
        return std::make_unique<ShapePenItem>(xml, nullptr, nullptr);
    }
    auto s = std::make_unique<ShapePenItem>(c.mode, nullptr, nullptr);
    QPen pen(c.mode == ShapeMode::Highlighter ? QColor(0xe0, 0xc0, 0x10) : QColor(0x40, 0x20, 0x10));
    pen.setWidth(c.width);
    s->setPen(pen);
    s->m_smooth = c.smooth;
    for (const QPointF &p : c.points)
        s->addPoint(p);
    s->checkPoints();
    s->refresh(nullptr, nullptr, true);
    return s;
}

// Rectangles over the whole viewport, with gaps between them, so that their
// edges fall at many places along and across the ink.
QVector<QRect> parts(QSize size, QSize part, QSize step, QPoint offset)
{
    QVector<QRect> rects;
    for (int y = offset.y(); y < size.height(); y += step.height()) {
        for (int x = offset.x(); x < size.width(); x += step.width())
            rects.append(QRect(QPoint(x, y), part) & QRect(QPoint(), size));
    }
    return rects;
}

TEST(StrokeRepaint, SmallPartsPaintThePixelsOfAWholePaint)
{
    const StrokeCase strokes[] = {
        {"straight line", ShapeMode::Pen, {{120.3, 150.7}, {260.1, 151.4}, {400.6, 149.2}}, 3, false},
        {"thin smoothed wave", ShapeMode::Pen, wave({105.3, 140.6}, 40, 7.1, 12), 1, true},
        {"smoothed wave", ShapeMode::Pen, wave({110.7, 150.2}, 36, 8.3, 15), 3, true},
        {"wide polyline", ShapeMode::Pen, wave({120.4, 130.9}, 20, 14.2, 30), 12, false},
        {"tap", ShapeMode::Pen, {{250.4, 150.6}, {250.4, 150.6}}, 12, false},
        {"highlighter", ShapeMode::Highlighter, wave({100.5, 160.5}, 24, 12.7, 9), 12, false},
        {"self-crossing loops", ShapeMode::Pen, loops({130.2, 120.6}, 60, 22), 3, true},
        {"wide self-crossing loops", ShapeMode::Highlighter, loops({140.8, 110.1}, 50, 25), 12, false},
        // Its end meets its start: a join there, not two caps.
        {"closed outline",
         ShapeMode::Pen,
         {},
         3,
         false,
         "M 100.3 100.6 L 240.2 90.4 L 260.7 190.1 L 120.5 210.8 z"},
        {"thin closed outline",
         ShapeMode::Pen,
         {},
         1,
         false,
         "M 100.3 100.6 L 240.2 90.4 L 260.7 190.1 L 120.5 210.8 z"},
    };
    const ViewCase views[] = {
        {"scale 1", QTransform()},
        {"scale 0.73", QTransform::fromScale(0.73, 0.73)},
        {"scale 1.6", QTransform::fromScale(1.6, 1.6)},
        {"turned by 30 degrees", QTransform().rotate(30).scale(1.15, 1.15)},
    };
    const QSize size(320, 240);
    QVector<QRect> rects = parts(size, {26, 23}, {31, 29}, {3, 2});
    rects += parts(size, {9, 7}, {13, 11}, {6, 4});

    for (const StrokeCase &c : strokes) {
        for (const ViewCase &v : views) {
            SCOPED_TRACE(std::string(c.name) + ", " + v.name);
            QGraphicsScene scene(0, 0, 600, 400);
            std::unique_ptr<ShapePenItem> made = finishedStroke(c);
            ShapePenItem *stroke = made.get();
            scene.addItem(made.release());
            QGraphicsView view(&scene);
            view.setFrameShape(QFrame::NoFrame);
            view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view.setRenderHints(QPainter::Antialiasing);
            view.resize(size);
            view.setTransform(v.transform);
            QImage whole(size, QImage::Format_ARGB32_Premultiplied);
            whole.fill(Qt::red);
            view.viewport()->render(&whole); // lays the view out first
            view.centerOn(stroke->sceneBoundingRect().center());
            view.viewport()->render(&whole);

            // Each part is a paint event of its own, for that part only.
            QImage inParts(size, QImage::Format_ARGB32_Premultiplied);
            inParts.fill(Qt::red);
            for (const QRect &r : qAsConst(rects))
                view.viewport()->render(&inParts, r.topLeft(), QRegion(r));

            int inked = 0;
            int differing = 0;
            QPoint first;
            for (const QRect &r : qAsConst(rects)) {
                for (int y = r.top(); y <= r.bottom(); ++y) {
                    for (int x = r.left(); x <= r.right(); ++x) {
                        if (whole.pixel(x, y) != qRgb(255, 255, 255))
                            ++inked;
                        if (whole.pixel(x, y) != inParts.pixel(x, y) && differing++ == 0)
                            first = QPoint(x, y);
                    }
                }
            }
            EXPECT_GT(inked, 0) << "the stroke shows in the parts";
            EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
        }
    }
}

} // namespace
