// Page operations on a 100-page document, where every page has a live
// miniature in the sidebar: adding a page, going to a page, deleting all.
#include "scene/pagescene.h"
#include "shell/vellumo.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

std::unique_ptr<Vellumo> documentOf(int pages)
{
    auto window = std::make_unique<Vellumo>();
    window->show();
    while (window->pageCount < pages)
        window->addPageAfter();
    QApplication::processEvents();
    return window;
}

// New Page after page 50 of 100 (the pages behind it are renumbered and
// their entries slide); the added page is removed untimed.
void BM_AddPageTo100(benchmark::State &state)
{
    auto window = documentOf(100);
    for (auto _ : state) {
        state.PauseTiming();
        window->setPage(50);
        state.ResumeTiming();
        window->addPageAfter();
        state.PauseTiming();
        window->deleteCurrentPage(false);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddPageTo100)->Unit(benchmark::kMillisecond);

// Going to another page of 100.
void BM_GoToPageOf100(benchmark::State &state)
{
    auto window = documentOf(100);
    int n = 1;
    for (auto _ : state) {
        n = (n + 37) % 100 + 1;
        window->setPage(n);
    }
}
BENCHMARK(BM_GoToPageOf100)->Unit(benchmark::kMillisecond);

// Delete All on a 100-page document (building it is not timed).
void BM_DeleteAllOf100(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto window = documentOf(100);
        state.ResumeTiming();
        window->deleteAllPages();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteAllOf100)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
