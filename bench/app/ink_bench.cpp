// Ink at scale: what one action costs on a page of 50, 500 and 5,000
// strokes. Goals (Release):
// - adding one stroke (press, moves, release): the figure at 5,000 within
//   1.5 times the figure at 50;
// - an eraser gesture that touches nothing on 5,000 strokes under 10 ms, one
//   that cuts 50 strokes of 5,000 under 100 ms, one that cuts every stroke
//   of 500 under 60 ms;
// - repainting an unchanged page of 5,000 strokes into 1280 x 800 under
//   20 ms, its first paint within 1.2 times plain QPainter::drawPath of the
//   same strokes with the same pen (BM_DrawPathBaseline).
// In the window (BM_Window*, process CPU time, ratios in one run):
// - a stroke drawn through the view at 5,000 strokes within 1.3 times the
//   figure on an empty page, at 50,000 within 2 times;
// - an eraser gesture cutting 50 strokes of 5,000 within 1.5 times the same
//   gesture on 500;
// - opening a document with a page of 50,000 strokes and its first paint
//   under 1 s.
#include "items/shapepenitem.h"
#include "pageinput.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"
#include "shell/pgthumbnailitem.h"
#include "shell/vellumo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPageWidth = 1280;
constexpr int kPageHeight = 800;
// Strokes stand in columns of rows over the left of the page; the strip on
// the right stays empty for a gesture that touches nothing.
constexpr int kColumns = 10;
constexpr double kColumnWidth = 100;
constexpr double kLeft = 20;
constexpr double kTop = 20;
constexpr double kRowsHeight = 760;
constexpr int kStrokePoints = 24;
constexpr double kEmptyX = 1200;

int rowsFor(int strokes)
{
    return (strokes + kColumns - 1) / kColumns;
}

double rowY(int strokes, int row)
{
    return kTop + kRowsHeight * (row + 0.5) / rowsFor(strokes);
}

double columnX(int column)
{
    return kLeft + kColumnWidth * column;
}

// A short handwritten-like stroke: a gentle wave along one row of a column.
QVector<QPointF> strokePoints(int strokes, int index)
{
    const int column = index % kColumns;
    const int row = index / kColumns;
    const double x0 = columnX(column) + 4;
    const double y0 = rowY(strokes, row);
    QVector<QPointF> points;
    for (int i = 0; i < kStrokePoints; ++i)
        points.append(QPointF(x0 + i * 4, y0 + 2 * std::sin(i * 0.7)));
    return points;
}

void addStroke(PageScene *page, QVector<QPointF> points)
{
    auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, page, points, QStringLiteral("#000080"),
                                    page->getZValue(), 3);
    stroke->refresh(nullptr, page, true);
    page->addItem(stroke);
}

// A page of n finished strokes, built as the page reads them, not through
// the pointer (so that the set-up of a big page stays short).
void fillPage(PageScene *page, int n, int points = kStrokePoints)
{
    for (int s = 0; s < n; ++s) {
        QVector<QPointF> line = strokePoints(n, s);
        // Longer strokes go on along the row (the memory figures).
        while (line.size() < points)
            line.append(line.at(line.size() - kStrokePoints) + QPointF(kStrokePoints * 4, 0));
        addStroke(page, line);
    }
}

void fillPageEvenly(PageScene *page, int n)
{
    fillPage(page, n);
}

// The eraser's window page: the gesture down the first column and the
// column beside it (within a repaint's reach of the strokes it cuts) as on
// a page of 500 strokes, the other strokes in the other columns (as many
// rows in each), so that one gesture cuts the same 50 strokes among the
// same neighbours on every page. Strokes come row by row, as fillPage's.
constexpr int kErasePageBase = 500;
constexpr int kEraseNearColumns = 2;

void fillPageAroundFirstColumn(PageScene *page, int n)
{
    const int nearRows = rowsFor(kErasePageBase);
    const int near = qMin(n, nearRows * kEraseNearColumns);
    const int farColumns = kColumns - kEraseNearColumns;
    const int farRows = (n - near + farColumns - 1) / farColumns;
    int left = n;
    for (int row = 0; left > 0 && row < qMax(nearRows, farRows); ++row) {
        for (int column = 0; left > 0 && column < kColumns; ++column) {
            const int rows = column < kEraseNearColumns ? nearRows : farRows;
            if (row >= rows)
                continue;
            const double y0 = kTop + kRowsHeight * (row + 0.5) / rows;
            QVector<QPointF> line;
            for (int i = 0; i < kStrokePoints; ++i)
                line.append(QPointF(columnX(column) + 4 + i * 4, y0 + 2 * std::sin(i * 0.7)));
            addStroke(page, line);
            --left;
        }
    }
}

std::unique_ptr<PageScene> fullPage(QObject &owner, int n)
{
    auto page = std::make_unique<PageScene>(nullptr, 1, ShapeMode::Pen, &owner);
    page->setSceneRect(0, 0, kPageWidth, kPageHeight);
    fillPage(page.get(), n);
    return page;
}

void BM_AddOneStroke(benchmark::State &state)
{
    const int n = int(state.range(0));
    QObject owner;
    auto page = fullPage(owner, n);
    page->setMode(ShapeMode::Pen);
    // Over the ink already there, as a teacher writes over a full page.
    const QVector<QPointF> points = strokePoints(n, n / 2);
    for (auto _ : state) {
        sendPageMouse(page.get(), QEvent::GraphicsSceneMousePress, points.first() + QPointF(0, 1));
        for (int i = 1; i < points.size(); ++i)
            sendPageMouse(page.get(), QEvent::GraphicsSceneMouseMove, points.at(i) + QPointF(0, 1));
        sendPageMouse(page.get(), QEvent::GraphicsSceneMouseRelease, points.last() + QPointF(0, 1));
        state.PauseTiming();
        page->undoStack()->undo();
        // As between two strokes in the window, Qt's queued work for the
        // page runs before the next one.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddOneStroke)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// One eraser gesture along the given points; undo (not timed) restores the
// page for the next run.
void eraseBench(benchmark::State &state, int n, const QVector<QPointF> &gesture)
{
    QObject owner;
    auto page = fullPage(owner, n);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        page->setMode(ShapeMode::Eraser);
        sendPageMouse(page.get(), QEvent::GraphicsSceneMousePress, gesture.first());
        for (int i = 1; i + 1 < gesture.size(); ++i)
            sendPageMouse(page.get(), QEvent::GraphicsSceneMouseMove, gesture.at(i));
        sendPageMouse(page.get(), QEvent::GraphicsSceneMouseRelease, gesture.last());
        state.PauseTiming();
        const int after = page->items().size();
        QElapsedTimer undoTimer;
        undoTimer.start();
        page->undoStack()->undo();
        // The undo of the gesture, shown beside it (not part of its time).
        state.counters["undo_ms"] = undoTimer.nsecsElapsed() / 1e6;
        // The window's event loop runs between two gestures: Qt's queued
        // work for the items added and removed (polish, index, repaint) is
        // done there, not left to pile up for the next gesture.
        QCoreApplication::processEvents();
        state.counters["items_after"] = after;
        state.ResumeTiming();
    }
}

// A vertical line of 80 moves from y0 to y1 at x.
QVector<QPointF> vertical(double x, double y0, double y1)
{
    QVector<QPointF> points;
    for (int i = 0; i <= 80; ++i)
        points.append(QPointF(x + (i % 3), y0 + (y1 - y0) * i / 80));
    return points;
}

void BM_EraseNothing(benchmark::State &state)
{
    const int n = int(state.range(0));
    eraseBench(state, n, vertical(kEmptyX, 0, kPageHeight));
}
BENCHMARK(BM_EraseNothing)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Cuts about 50 strokes: down the first column over as many rows as hold 50
// strokes (with the eraser's reach), across the next columns when a column
// has fewer rows.
QVector<QPointF> cut50Gesture(int n)
{
    const int rows = rowsFor(n);
    QVector<QPointF> gesture;
    int left = 50;
    for (int column = 0; left > 0 && column < kColumns; ++column) {
        const int take = qMin(rows, left);
        const double spacing = kRowsHeight / rows;
        // The eraser reaches about 8 units beyond its path.
        const double reach = 8;
        const double y0 = rowY(n, 0);
        const double y1 = qMax(y0, rowY(n, take - 1) - (spacing < reach ? 2 * reach : 0));
        gesture += vertical(columnX(column) + kColumnWidth / 2, y0, y1);
        left -= take;
    }
    return gesture;
}

void BM_EraseCut50(benchmark::State &state)
{
    const int n = int(state.range(0));
    eraseBench(state, n, cut50Gesture(n));
}
BENCHMARK(BM_EraseCut50)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Cuts every stroke: down each column in turn.
void BM_EraseCutAll(benchmark::State &state)
{
    const int n = int(state.range(0));
    QVector<QPointF> gesture;
    for (int column = 0; column < kColumns; ++column) {
        const double x = columnX(column) + kColumnWidth / 2;
        gesture += column % 2 == 0 ? vertical(x, 0, kPageHeight) : vertical(x, kPageHeight, 0);
    }
    eraseBench(state, n, gesture);
}
BENCHMARK(BM_EraseCutAll)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The page shown in a view of 1280 x 800, painted as the window paints it:
// a repaint of the viewport into the window's backing store (an image of
// 1280 x 800). A render() would paint item by item, past the view's cache.
struct ShownPage
{
    QObject owner;
    std::unique_ptr<PageScene> page;
    std::unique_ptr<VLView> view;

    explicit ShownPage(int n) : page(fullPage(owner, n)), view(std::make_unique<VLView>(nullptr))
    {
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setScene(page.get());
        view->resize(kPageWidth, kPageHeight);
        view->setSceneRect(0, 0, kPageWidth, kPageHeight);
        // Shown with the cache off, so that the first paint timed is the
        // first the cache sees.
        view->setPaintCacheEnabled(false);
        view->show();
        QCoreApplication::processEvents();
        view->setPaintCacheEnabled(true);
    }
    void paint() { view->viewport()->repaint(); }
};

void BM_RepaintUnchanged(benchmark::State &state)
{
    ShownPage shown(int(state.range(0)));
    shown.paint();
    for (auto _ : state)
        shown.paint();
}
BENCHMARK(BM_RepaintUnchanged)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// A small area (26 x 23 pixels, about what a pen move repaints) painted
// afresh by the view, its cache off: every stroke that crosses the area is
// painted there. Counters: the strokes crossing it, and the time of the
// same repaint where no stroke lies (what finding the strokes costs).
void BM_RepaintSmallArea(benchmark::State &state)
{
    ShownPage shown(int(state.range(0)));
    shown.view->setPaintCacheEnabled(false);
    const QRect area(int(columnX(3)) + 30, 400, 26, 23);
    shown.view->viewport()->repaint(area);
    for (auto _ : state)
        shown.view->viewport()->repaint(area);
    state.counters["strokes_crossing"] = shown.page->items(shown.view->mapToScene(area)).size();
    const QRect empty(int(kEmptyX), 400, 26, 23);
    constexpr int repaints = 20;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repaints; ++i)
        shown.view->viewport()->repaint(empty);
    state.counters["no_stroke_ms"] = timer.nsecsElapsed() / 1e6 / repaints;
}
BENCHMARK(BM_RepaintSmallArea)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// What a pointer moving over the ink asks of the page at every move (hover,
// a press in the pointer mode): the strokes under it, by their shapes. The
// pointer goes to and fro along 40 pixels. Counter: the strokes under it.
void BM_PointerOverInk(benchmark::State &state)
{
    QObject owner;
    auto page = fullPage(owner, int(state.range(0)));
    const QPointF start(columnX(3) + 40, 400);
    int move = 0;
    int under = 0;
    for (auto _ : state) {
        const int step = move++ % 80;
        const QPointF at = start + QPointF(step < 40 ? step : 80 - step, 0);
        under = page->items(at).size();
        benchmark::DoNotOptimize(under);
    }
    state.counters["strokes_under"] = under;
}
BENCHMARK(BM_PointerOverInk)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_FirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<ShownPage>(int(state.range(0)));
        state.ResumeTiming();
        shown->paint();
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaint)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The floor for a first paint: every stroke's path drawn straight with the
// stroke's pen.
void BM_DrawPathBaseline(benchmark::State &state)
{
    const int n = int(state.range(0));
    QObject owner;
    auto page = fullPage(owner, n);
    // The paths made beforehand: a stroke makes its path from its points.
    QVector<QPair<QPen, QPainterPath>> strokes;
    for (QGraphicsItem *item : page->items(Qt::AscendingOrder)) {
        if (item->type() == ShapePenItem::Type) {
            const auto *stroke = static_cast<ShapePenItem *>(item);
            strokes.append({stroke->m_pen, stroke->path()});
        }
    }
    QImage image(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto &stroke : qAsConst(strokes)) {
            painter.setPen(stroke.first);
            painter.drawPath(stroke.second);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawPathBaseline)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// --- in the window ----------------------------------------------------------

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

std::size_t residentBytes()
{
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(f, "%ld %ld", &size, &pages) != 2)
            pages = 0;
        std::fclose(f);
    }
    return std::size_t(pages) * std::size_t(sysconf(_SC_PAGESIZE));
}

// The program's window (page view, sidebar with its live miniature) with a
// page of n strokes, shown and painted.
struct WindowPage
{
    std::unique_ptr<Vellumo> window;
    PageScene *page = nullptr;
    QWidget *port = nullptr;

    explicit WindowPage(int n, void (*fill)(PageScene *, int) = fillPageEvenly)
    {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        window = std::make_unique<Vellumo>();
        window->setPageRect(QRectF(0, 0, kPageWidth, kPageHeight));
        window->resize(1600, 1000);
        window->show();
        page = window->m_currentPage;
        fill(page, n);
        port = window->m_view->viewport();
        settle();
    }

    // The window finishes its start (its one-time fit of the page to the
    // view a second after start, deferred fitting of the sidebar's
    // miniature, layout) before anything is measured, as it has long done
    // when a user starts writing.
    void settle()
    {
        QElapsedTimer started;
        started.start();
        while (window->firstViewDue() && started.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Quiet for 300 ms: a full paint of a large page takes longer.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 300) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (turn.elapsed() > 50)
                quiet.restart();
        }
    }

    // One pointer event through the view, then the event loop runs, as
    // between two pen reports in use.
    void mouse(QEvent::Type type, QPointF scenePos)
    {
        const QPoint at = window->m_view->mapFromScene(scenePos);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, port->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
        QCoreApplication::processEvents();
    }

    void gesture(const QVector<QPointF> &points)
    {
        mouse(QEvent::MouseButtonPress, points.first());
        for (int i = 1; i + 1 < points.size(); ++i)
            mouse(QEvent::MouseMove, points.at(i));
        mouse(QEvent::MouseButtonRelease, points.last());
    }
};

constexpr int kWindowStrokes = 100;

// Strokes drawn by the pen through the view, over the ink already there:
// press, 20 moves, release, the event loop running after each. The strokes
// stay on the page, as written. Counters: heap and resident memory per
// drawn stroke.
void BM_WindowStroke(benchmark::State &state)
{
    const int n = int(state.range(0));
    WindowPage shown(n);
    // Choosing the pen repaints the page (every item's flags change): that
    // is the choice's cost, not the strokes'.
    shown.window->setMode(ShapeMode::Pen);
    shown.settle();
    const int rows = rowsFor(qMax(n, kWindowStrokes));
    const std::size_t heap0 = heapInUse();
    const std::size_t rss0 = residentBytes();
    int drawn = 0;
    for (auto _ : state) {
        const int row = (drawn * 7) % rows;
        const double y = rowY(qMax(n, kWindowStrokes), row) + 1;
        const double x = columnX(drawn % kColumns) + 6;
        QVector<QPointF> points;
        for (int i = 0; i < 22; ++i)
            points.append(QPointF(x + i * 4, y + 2 * std::sin(i * 0.7)));
        shown.gesture(points);
        ++drawn;
    }
    state.counters["heap_per_stroke_B"] = double(heapInUse() - heap0) / drawn;
    state.counters["rss_per_stroke_B"] = double(qint64(residentBytes()) - qint64(rss0)) / drawn;
    state.counters["items"] = shown.page->items().size();
}
BENCHMARK(BM_WindowStroke)
    ->Arg(0)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Iterations(kWindowStrokes)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// An eraser gesture through the view, run again and again; undo (not timed)
// restores the page for the next run.
void eraseInWindow(benchmark::State &state, WindowPage &shown, const QVector<QPointF> &gesture)
{
    shown.window->setMode(ShapeMode::Eraser);
    shown.settle();
    for (auto _ : state) {
        shown.window->setMode(ShapeMode::Eraser);
        shown.gesture(gesture);
        state.PauseTiming();
        state.counters["items_after"] = shown.page->items().size();
        shown.page->undoStack()->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The same gesture down the first column, cutting the same 50 strokes, on
// pages of 500 and 5,000 strokes.
void BM_WindowEraseCut50(benchmark::State &state)
{
    WindowPage shown(int(state.range(0)), fillPageAroundFirstColumn);
    eraseInWindow(state, shown, cut50Gesture(kErasePageBase));
}
BENCHMARK(BM_WindowEraseCut50)
    ->Arg(500)
    ->Arg(5000)
    ->Iterations(10)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// 50 cuts through ink ten times as dense: 5,000 strokes over the page as
// fillPage lays them out, each cut stroke among ten times the neighbours,
// so each cut repaints ten times the ink (no goal; beside the one above).
void BM_WindowEraseCut50Packed(benchmark::State &state)
{
    const int n = int(state.range(0));
    WindowPage shown(n);
    eraseInWindow(state, shown, cut50Gesture(n));
}
BENCHMARK(BM_WindowEraseCut50Packed)
    ->Arg(5000)
    ->Iterations(10)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The gesture of BM_WindowEraseCut50 on the same pages, where the user had
// selected a stroke (a click on it in the select mode) and then cleared the
// selection: the stroke keeps its hidden selection handle. Counter: the
// view's repaints served by the page's lookup per gesture (and its undo).
void BM_WindowEraseCut50AfterSelection(benchmark::State &state)
{
    WindowPage shown(int(state.range(0)), fillPageAroundFirstColumn);
    shown.window->setMode(ShapeMode::Pointer);
    shown.settle();
    // The stroke farthest right, away from the gesture.
    ShapePenItem *far = nullptr;
    for (QGraphicsItem *item : shown.page->items()) {
        if (item->type() == ItemType::Stroke
            && (!far || item->sceneBoundingRect().right() > far->sceneBoundingRect().right()))
            far = static_cast<ShapePenItem *>(item);
    }
    const QPointF on = far ? far->mapToScene(far->path().pointAtPercent(0.5)) : QPointF();
    shown.gesture({on, on});
    if (shown.page->selectedItems().isEmpty())
        state.SkipWithError("the click selected no stroke");
    shown.page->clearSelection();
    const int lookups0 = shown.window->m_view->lookupRenders();
    eraseInWindow(state, shown, cut50Gesture(kErasePageBase));
    state.counters["lookup_renders"] = benchmark::Counter(shown.window->m_view->lookupRenders() - lookups0,
                                                          benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowEraseCut50AfterSelection)
    ->Arg(500)
    ->Arg(5000)
    ->Iterations(10)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Times the paints of the widgets it watches: each paint event is passed
// on from inside the filter.
class PaintClock : public QObject
{
public:
    struct Paint
    {
        QObject *widget;
        double ms;
    };
    std::vector<Paint> paints;

    void watch(QWidget *widget) { widget->installEventFilter(this); }
    int count(QObject *widget, double atLeastMs) const
    {
        return int(std::count_if(paints.begin(), paints.end(),
                                 [&](const Paint &p) { return p.widget == widget && p.ms >= atLeastMs; }));
    }
    double total(QObject *widget) const
    {
        double ms = 0;
        for (const Paint &p : paints)
            ms += p.widget == widget ? p.ms : 0;
        return ms;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::sendEvent(watched, event);
        paints.push_back({watched, clock.nsecsElapsed() / 1e6});
        m_inside = false;
        return true;
    }

private:
    bool m_inside = false;
};

// Opening a saved document whose page holds 50,000 strokes in a window that
// has just started, up to the page view's first paint that shows them (wall
// time): the page tells its views of new items from the event loop, so the
// loop runs until then, as in use. Counters, from the 1.5 s after the open
// (past the window's first fit of the page, a second after it starts): the
// page view's paints of over 50 ms and the time of the first, the
// sidebar miniature's paint time, and whether the ink is on the screen.
void BM_WindowOpenAndPaint(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("full.ovl"));
    {
        WindowPage source(n);
        source.window->saveDataFile(path);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Vellumo>();
        window->setPageRect(QRectF(0, 0, kPageWidth, kPageHeight));
        window->resize(1600, 1000);
        window->show();
        QCoreApplication::processEvents();
        QWidget *port = window->m_view->viewport();
        PageScene *page = window->m_currentPage;
        QWidget *miniature = page->thumbnailItem()->view()->viewport();
        PaintClock clock;
        clock.watch(port);
        clock.watch(miniature);
        bool told = false;
        QObject::connect(page, &QGraphicsScene::changed, page, [&told] { told = true; });
        std::size_t before = 0;
        QElapsedTimer bound;
        bound.start();
        state.ResumeTiming();

        window->openDataFile(path);
        while (bound.elapsed() < 20000) {
            if (!told)
                before = clock.paints.size();
            else if (clock.count(port, 0) > 0 && clock.paints.back().widget == port
                     && clock.paints.size() > before)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }

        state.PauseTiming();
        const double firstPaint = clock.paints.empty() ? 0 : clock.paints.back().ms;
        QEventLoop settle;
        QTimer::singleShot(1500, &settle, &QEventLoop::quit);
        settle.exec();
        state.counters["items"] = page->items().size();
        state.counters["first_paint_ms"] = firstPaint;
        state.counters["view_paints"] = clock.count(port, 50);
        state.counters["miniature_ms"] = clock.total(miniature);
        const QPoint ink =
            port->mapTo(window.get(), window->m_view->mapFromScene(QPointF(columnX(0) + 40, 400)));
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
        state.counters["ink_shown"] = shown.pixelColor(ink) == QColor(0, 0, 0x80);
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowOpenAndPaint)->Arg(50000)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// What a finished stroke keeps: heap bytes per stroke of a page of 20,000
// strokes read as from a file, for 24 and 96 points (16 bytes of point data
// each); the difference gives the cost per point, the rest the fixed part.
void BM_StrokeMemory(benchmark::State &state)
{
    const int points = int(state.range(0));
    constexpr int n = 20000;
    for (auto _ : state) {
        QObject owner;
        auto page = std::make_unique<PageScene>(nullptr, 1, ShapeMode::Pen, &owner);
        page->setSceneRect(0, 0, kPageWidth, kPageHeight);
        QCoreApplication::processEvents();
        const std::size_t heap0 = heapInUse();
        fillPage(page.get(), n, points);
        QCoreApplication::processEvents();
        state.counters["heap_per_stroke_B"] = double(heapInUse() - heap0) / n;
        state.counters["point_data_B"] = points * double(sizeof(QPointF));
    }
}
BENCHMARK(BM_StrokeMemory)->Arg(24)->Arg(96)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
