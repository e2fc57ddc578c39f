// The action table's enabling slots on a page of 2,000 items with 200 of
// them selected, and a page change with its Edit-menu rebuild.
// Goal (Release): each under 5 ms.
#include "items/shapeitem.h"
#include "menus/actionmanager.h"
#include "menus/vlmenu.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

// One crowded window serves every benchmark: building it costs far more
// than what is measured, above all in the sanitizer build's short run.
Vellumo *g_window = nullptr;

std::unique_ptr<Vellumo> crowdedWindow()
{
    auto window = std::make_unique<Vellumo>();
    window->show();
    window->setPointerMode();
    PageScene *page = window->m_currentPage;
    for (int i = 0; i < 2000; ++i) {
        auto *shape = new ShapeItem(ShapeMode::Rectangle, window->m_itemMenu);
        shape->m_page = page;
        shape->setRect(QRectF((i % 50) * 20, (i / 50) * 20, 15, 15));
        shape->setCenterPoint();
        shape->setZValue(i);
        page->addItem(shape);
        // Every tenth item, spread through the stacking order.
        shape->setSelected(i % 10 == 5);
    }
    window->addPageAfter();
    window->setPage(1);
    QApplication::processEvents();
    return window;
}

// The crowded page current with its 200 items selected, as each benchmark
// starts (a page change may clear the selection).
Vellumo *crowdedPage()
{
    g_window->setPage(1);
    const auto items = g_window->m_currentPage->items();
    for (QGraphicsItem *item : items)
        if (item->type() == ShapeItem::Type)
            item->setSelected(int(item->zValue()) % 10 == 5);
    QApplication::processEvents();
    return g_window;
}

void BM_ItemMenuAboutToShow(benchmark::State &state)
{
    Vellumo *window = crowdedPage();
    for (auto _ : state)
        window->m_actionManager->itemMenuAboutToShow();
}
BENCHMARK(BM_ItemMenuAboutToShow)->Unit(benchmark::kMillisecond);

void BM_PageMenuAboutToShow(benchmark::State &state)
{
    Vellumo *window = crowdedPage();
    for (auto _ : state)
        window->m_actionManager->pageMenuAboutToShow();
}
BENCHMARK(BM_PageMenuAboutToShow)->Unit(benchmark::kMillisecond);

void BM_ItemMenuAboutToHide(benchmark::State &state)
{
    Vellumo *window = crowdedPage();
    for (auto _ : state)
        window->m_actionManager->itemMenuAboutToHide();
}
BENCHMARK(BM_ItemMenuAboutToHide)->Unit(benchmark::kMillisecond);

// Going from the crowded page to a second page and back; every change
// rebuilds the Edit menu.
void BM_PageChangeWithEditMenu(benchmark::State &state)
{
    Vellumo *window = crowdedPage();
    int n = 1;
    for (auto _ : state) {
        window->setPage(n);
        n = 3 - n;
    }
}
BENCHMARK(BM_PageChangeWithEditMenu)->Unit(benchmark::kMillisecond);

// The same, with the frame that follows painted: what the user waits for.
// No goal; it shows what the painting of the sidebar and view costs.
void BM_PageChangePainted(benchmark::State &state)
{
    Vellumo *window = crowdedPage();
    int n = 1;
    for (auto _ : state) {
        window->setPage(n);
        QApplication::processEvents();
        n = 3 - n;
    }
}
BENCHMARK(BM_PageChangePainted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto window = crowdedWindow();
    g_window = window.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
