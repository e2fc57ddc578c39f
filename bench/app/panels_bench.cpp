// The side panels' hot paths: painting the cover sheet over a full-HD view
// (every drag move repaints it; goal under 4 ms a frame), reading a gallery
// category of 500 pictures (goal under 2 s) and showing it again from its
// cache (goal under 20 ms).
#include "panels/ccoversheet.h"
#include "panels/gallerylistview.h"
#include "panels/gallerylistviewwidget.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

void BM_CoverSheetPaint(benchmark::State &state)
{
    const QSize size(1920, 1080);
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    CCoverSheet sheet;
    sheet.onViewUsecoversheet();
    sheet.onTransp3();
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        sheet.onPageDraw(&painter, size);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_CoverSheetPaint)->Unit(benchmark::kMillisecond);

// One category folder of 500 small pictures in five sub-folders.
const QString &galleryRoot()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QImage image(120, 90, QImage::Format_RGB32);
        for (int i = 0; i < 500; ++i) {
            const QString folder = dir.path() + QStringLiteral("/Art & Design/sub%1").arg(i % 5);
            QDir().mkpath(folder);
            image.fill(QColor::fromHsv(i % 360, 200, 200));
            image.save(folder + QStringLiteral("/p%1.png").arg(i));
        }
        return true;
    }();
    (void)made;
    static const QString path = dir.path();
    return path;
}

void BM_GalleryReadCategory(benchmark::State &state)
{
    const QString root = galleryRoot();
    for (auto _ : state) {
        GalleryListViewWidget frame(nullptr, nullptr, root);
        frame.loadGallery(QStringLiteral("Art & Design"));
        benchmark::DoNotOptimize(frame.list()->itemCount());
    }
}
BENCHMARK(BM_GalleryReadCategory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GalleryShowFromCache(benchmark::State &state)
{
    GalleryListViewWidget frame(nullptr, nullptr, galleryRoot());
    frame.loadGallery(QStringLiteral("Art & Design"));
    for (auto _ : state) {
        frame.loadGallery(QStringLiteral("Geography"));
        frame.loadGallery(QStringLiteral("Art & Design"));
        benchmark::DoNotOptimize(frame.list()->itemCount());
    }
}
BENCHMARK(BM_GalleryShowFromCache)->Unit(benchmark::kMillisecond);

} // namespace
