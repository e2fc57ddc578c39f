// The cost of one eraser gesture across a page of many strokes: every
// segment of the gesture is tested against every stroke, and each stroke it
// crosses is replaced by its pieces inside one undo macro.
#include "items/shapepenitem.h"
#include "pageinput.h"
#include "scene/pagescene.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <QUndoStack>

#include <memory>

namespace {

constexpr int kPageWidth = 1280;
constexpr int kPageHeight = 800;

// n horizontal wavy strokes of 100 points spread over the page.
void fillPage(PageScene *page, int n)
{
    page->setMode(ShapeMode::Pen);
    for (int s = 0; s < n; ++s) {
        const double y = 20 + (kPageHeight - 40) * double(s) / n;
        const double x0 = 100 + (s * 37) % 200;
        sendPageMouse(page, QEvent::GraphicsSceneMousePress, QPointF(x0, y));
        for (int i = 1; i < 100; ++i)
            sendPageMouse(page, QEvent::GraphicsSceneMouseMove, QPointF(x0 + i * 8, y + (i % 2)));
        sendPageMouse(page, QEvent::GraphicsSceneMouseRelease, QPointF(x0 + 99 * 8, y + 1));
    }
}

// One eraser gesture from the top of the page to its bottom, in 80 moves.
void eraseAcross(PageScene *page)
{
    page->setMode(ShapeMode::Eraser);
    sendPageMouse(page, QEvent::GraphicsSceneMousePress, QPointF(500, 0));
    for (int i = 1; i <= 80; ++i)
        sendPageMouse(page, QEvent::GraphicsSceneMouseMove,
                      QPointF(500 + (i % 3) * 4, i * kPageHeight / 80.0));
    sendPageMouse(page, QEvent::GraphicsSceneMouseRelease, QPointF(500, kPageHeight));
}

void BM_EraseAcrossStrokes(benchmark::State &state)
{
    const int strokes = int(state.range(0));
    QObject owner;
    PageScene page(nullptr, 1, ShapeMode::Pen, &owner);
    page.setSceneRect(0, 0, kPageWidth, kPageHeight);
    fillPage(&page, strokes);
    for (auto _ : state) {
        eraseAcross(&page);
        state.PauseTiming();
        // Undo brings the original strokes back for the next run.
        page.undoStack()->undo();
        state.ResumeTiming();
    }
    state.counters["strokes"] = strokes;
}

BENCHMARK(BM_EraseAcrossStrokes)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
