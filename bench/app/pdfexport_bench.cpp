// PDF export of 50 pages of 100 strokes of 100 points. Goal: 20 pages per
// second or more. The baseline draws the same paths with a plain
// QPdfWriter and QPainter; the ratio tells what the pages add to it.
#include "strokedocument.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <memory>

namespace {

// Both benchmarks use these counts and strokePoint, so their page rates can be compared directly.
constexpr int kPages = 50;
constexpr int kStrokes = 100;
constexpr int kPoints = 100;

void BM_PdfExport50Pages(benchmark::State &state)
{
    auto window = strokeDocument(kPages, kStrokes, kPoints);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("export.pdf"));
    for (auto _ : state)
        benchmark::DoNotOptimize(window->saveAsPdf(path));
    // The library multiplies by the iterations and divides by the measured time: 50 pages in 2 s
    // an iteration give 25 pages/s.
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
    // The rate is in thousands of pages per second, and its inverse is milliseconds per page: 0.05
    // / 2 s = 0.025, inverted 40 ms.
    state.counters["ms/page"] = benchmark::Counter(
        double(kPages) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PdfExport50Pages)->Unit(benchmark::kMillisecond);

void BM_PdfBaseline50Pages(benchmark::State &state)
{
    QVector<QVector<QPainterPath>> paths(kPages);
    for (int p = 0; p < kPages; ++p)
        for (int s = 0; s < kStrokes; ++s) {
            // Point 0 opens the path, so the lines start at point 1. Paths are built before the
            // timing starts.
            QPainterPath path(strokePoint(p, s, 0));
            for (int i = 1; i < kPoints; ++i)
                path.lineTo(strokePoint(p, s, i));
            paths[p].append(path);
        }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("baseline.pdf"));
    for (auto _ : state) {
        QPdfWriter writer(file);
        writer.setResolution(96);
        // Resolution and orientation must be set before the painter begins, or the first page
        // would not have them.
        writer.setPageOrientation(QPageLayout::Landscape);
        QPainter painter(&writer);
        const QRect page = painter.viewport();
        // The smaller ratio keeps the whole 1024 by 768 page in view: a 1100 by 700 viewport gives
        // min(1.07, 0.91) = 0.91.
        const double scale = qMin(page.width() / 1024.0, page.height() / 768.0);
        QPen pen(QColor(20, 40, 200), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        for (int p = 0; p < kPages; ++p) {
            // The writer begins with a page already open; a call for page 0 would leave a blank
            // one in front.
            if (p > 0)
                writer.newPage();
            // Without the reset the scale would multiply from page to page.
            painter.resetTransform();
            painter.scale(scale, scale);
            painter.setPen(pen);
            for (const QPainterPath &path : paths.at(p))
                painter.drawPath(path);
        }
        painter.end();
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PdfBaseline50Pages)->Unit(benchmark::kMillisecond);

} // namespace
