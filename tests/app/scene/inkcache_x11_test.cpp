// The page on a real X server: what the view shows on the screen, painted
// from its cache, equals a paint of every item.
#include "viewfixture.h"

#include "scene/viewpaintcache.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QUndoStack>

namespace {

class InkOnScreen : public ViewFixture
{
protected:
    // The viewport's pixels as the X server holds them.
    QImage onScreen() const
    {
        QWidget *port = view->viewport();
        const QPoint at = port->mapToGlobal(QPoint());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), port->width(), port->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The viewport painted item by item, without the cache.
    QImage paintedAfresh() const
    {
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        view->setPaintCacheEnabled(false);
        QPainter painter(&image);
        view->viewport()->render(&painter);
        painter.end();
        view->setPaintCacheEnabled(true);
        return image;
    }
    static int differing(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
            const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                n += (p[x] & 0xffffff) != (q[x] & 0xffffff) ? 1 : 0;
        }
        return n;
    }
    // Waits for the screen to show expected; the number of differing pixels
    // at the end.
    int screenSettlesOn(const QImage &expected) const
    {
        int left = -1;
        for (int i = 0; i < 250; ++i) {
            QTest::qWait(20);
            left = differing(expected, onScreen());
            if (left == 0)
                break;
        }
        return left;
    }
};

TEST_F(InkOnScreen, AStrokeDrawnAndUndoneLeavesTheScreenAsAFreshPaint)
{
    const QImage blank = paintedAfresh();
    ASSERT_EQ(screenSettlesOn(blank), 0) << "the empty page is on the screen";

    window->setMode(ShapeMode::Pen);
    QVector<QPoint> path;
    for (int i = 0; i <= 30; ++i)
        path.append(QPoint(120 + i * 12, 200 + (i % 4) * 9));
    gesture(path);
    const QImage inked = paintedAfresh();
    ASSERT_GT(differing(blank, inked), 100);
    EXPECT_EQ(screenSettlesOn(inked), 0) << "the stroke on the screen";
    EXPECT_TRUE(view->paintCache().holds(page)) << "the screen is painted from the cache";

    page->undoStack()->undo();
    EXPECT_EQ(screenSettlesOn(blank), 0) << "after the undo";
}

} // namespace
