// Interchange files of a 50-page document of 100 strokes of 100 points per
// page: export to one ".iwb" file and to 50 SVG page files, and import of
// each into a fresh window. No goal is set for these; the figures compare
// with the native save and load (nativedoc_bench) and the PDF export.
#include "storage/xmlreader.h"
#include "storage/xmlwriter.h"
#include "strokedocument.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr int kPages = 50;
constexpr int kStrokes = 100;
constexpr int kPoints = 100;

int strokeCount(const Vellumo &window)
{
    int strokes = 0;
    for (PageScene *page : window.getPageScenes())
        for (QGraphicsItem *item : page->items())
            strokes += item->type() == ItemType::Stroke;
    return strokes;
}

qint64 folderSize(const QString &path)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(path).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

// Exports the document under the name; true when the writer succeeded.
bool exportTo(Vellumo &window, const QString &file)
{
    XMLWriter writer(&window);
    return writer.save(file);
}

void exportDocument(benchmark::State &state, const char *name)
{
    auto window = strokeDocument(kPages, kStrokes, kPoints);
    QTemporaryDir dir;
    const QString file = dir.filePath(QLatin1String(name));
    for (auto _ : state) {
        // Page files left by the round before would be asked about.
        state.PauseTiming();
        for (const QString &old : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(old));
        state.ResumeTiming();
        if (!exportTo(*window, file))
            state.SkipWithError("the export was not written");
    }
    state.counters["bytes"] = double(folderSize(dir.path()));
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

// Exports the document under the name, then imports what was written into
// a fresh window per round, one file after the other, each file after the
// first on a page of its own, as a user opens them. Making and closing the
// window is not timed.
void importDocument(benchmark::State &state, const char *name)
{
    QTemporaryDir dir;
    if (!exportTo(*strokeDocument(kPages, kStrokes, kPoints), dir.filePath(QLatin1String(name)))) {
        state.SkipWithError("the export was not written");
        return;
    }
    const QFileInfoList files = QDir(dir.path()).entryInfoList(QDir::Files, QDir::Name);
    for (auto _ : state) {
        state.PauseTiming();
        auto window = quietWindow();
        state.ResumeTiming();
        for (int i = 0; i < files.size(); ++i) {
            if (i > 0)
                window->addPageAfter();
            XMLReader reader(window.get());
            reader.read(files.at(i).filePath());
        }
        state.PauseTiming();
        if (window->pageCount != kPages || strokeCount(*window) != kPages * kStrokes)
            state.SkipWithError("the import lost pages or strokes");
        window.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = double(files.size());
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExportIwb50Pages(benchmark::State &state)
{
    exportDocument(state, "export.iwb");
}
BENCHMARK(BM_ExportIwb50Pages)->Unit(benchmark::kMillisecond);

void BM_ExportSvg50Pages(benchmark::State &state)
{
    exportDocument(state, "export.svg");
}
BENCHMARK(BM_ExportSvg50Pages)->Unit(benchmark::kMillisecond);

void BM_ImportIwb50Pages(benchmark::State &state)
{
    importDocument(state, "import.iwb");
}
BENCHMARK(BM_ImportIwb50Pages)->Unit(benchmark::kMillisecond);

void BM_ImportSvg50Pages(benchmark::State &state)
{
    importDocument(state, "import.svg");
}
BENCHMARK(BM_ImportSvg50Pages)->Unit(benchmark::kMillisecond);

} // namespace
