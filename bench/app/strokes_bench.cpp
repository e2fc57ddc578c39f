// The cost of a page of ink: adding strokes point by point as the pointer
// input does, and painting the whole page into an image.
#include "items/shapepenitem.h"
#include "scene/pagescene.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QtMath>

#include <memory>

namespace {

constexpr int kPageWidth = 1280;
constexpr int kPageHeight = 800;

// A wavy stroke of n points starting at row r.
QVector<QPointF> strokePoints(int index, int n)
{
    QVector<QPointF> points;
    points.reserve(n);
    // The remainders scatter the strokes: index 30 starts at x 20 + 1110 % 1040 = 90 and y 20 +
    // 1590 % 720 = 170. With 200 points the furthest x is 1059 + 199 = 1258, and the wave of 20 up
    // or down stays between 0 and 759, so the strokes lie within the page.
    const double x0 = 20 + (index * 37) % (kPageWidth - 240);
    const double y0 = 20 + (index * 53) % (kPageHeight - 80);
    for (int i = 0; i < n; ++i)
        points.append(QPointF(x0 + i, y0 + 20 * std::sin(i * 0.15)));
    return points;
}

// The page is handed out in a unique_ptr while owner is passed to it as well, so owner has to
// outlive it.
std::unique_ptr<PageScene> newPage(QObject &owner)
{
    auto page = std::make_unique<PageScene>(nullptr, 1, ShapeMode::Pen, &owner);
    page->setSceneRect(0, 0, kPageWidth, kPageHeight);
    return page;
}

// Draws a stroke as the page does for a press, moves and the release.
void drawStroke(PageScene *page, const QVector<QPointF> &points)
{
    // The first point goes in with the press, which is why the loop starts at 1; points must not
    // be empty.
    page->addPenItem(points.first());
    ShapePenItem *stroke = page->currentStroke();
    for (int i = 1; i < points.size(); ++i) {
        stroke->addPoint(points[i]);
        // Refreshed after each added point, as in live drawing, with the last argument true just
        // once at the end.
        stroke->refresh(nullptr, page, false);
    }
    stroke->checkPoints();
    stroke->refresh(nullptr, page, true);
    page->clearItems();
}

void BM_AddStrokes(benchmark::State &state)
{
    const int strokes = int(state.range(0));
    const int points = int(state.range(1));
    QVector<QVector<QPointF>> input;
    // The points are computed beforehand, so the sine calls are not timed.
    for (int i = 0; i < strokes; ++i)
        input.append(strokePoints(i, points));
    QObject owner;
    for (auto _ : state) {
        state.PauseTiming();
        // A new page per iteration, made and destroyed untimed, keeps the stroke count at the
        // argument's value.
        auto page = newPage(owner);
        state.ResumeTiming();
        for (const auto &p : input)
            drawStroke(page.get(), p);
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    // Items are strokes, so the rates for 1 and 500 strokes show whether a fuller page makes a
    // stroke dearer.
    state.SetItemsProcessed(state.iterations() * strokes);
    state.counters["points"] = double(strokes) * points;
}
BENCHMARK(BM_AddStrokes)->Args({1, 200})->Args({500, 200})->Unit(benchmark::kMillisecond);

void BM_PaintPage(benchmark::State &state)
{
    const int strokes = int(state.range(0));
    const int points = int(state.range(1));
    QObject owner;
    auto page = newPage(owner);
    // The page is drawn once; the loop times clearing the image and rendering.
    for (int i = 0; i < strokes; ++i)
        drawStroke(page.get(), strokePoints(i, points));
    QImage image(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        page->render(&painter);
        // Drawing is finished before the pixels are handed on.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * strokes);
}
BENCHMARK(BM_PaintPage)->Args({1, 200})->Args({500, 200})->Unit(benchmark::kMillisecond);

} // namespace
