// Painting the wheel: every drag move repaints it, so one frame with all
// three rings open must stay well under 2 ms.
#include <whmenucontroller.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// A wheel of its own: private socket, shared-memory keys and driver port.
struct BenchWheel
{
    QTemporaryDir dir;
    QTcpServer driver;
    WhMenuController *wheel = nullptr;

    BenchWheel()
    {
        qputenv("ORVIX_WHEEL_SOCKET", QFile::encodeName(dir.path() + "/wheel"));
        qputenv("ORVIX_WHEEL_SHM_PREFIX", QByteArray::number(QCoreApplication::applicationPid()) + "-bench-");
        driver.listen(QHostAddress::LocalHost, 0);
        qputenv("ORVIX_DRIVER_PORT", QByteArray::number(driver.serverPort()));
        orvixdialInitResources();
        wheel = new WhMenuController(nullptr);
        wheel->createMenu(WhMenuController::compiledMenuFile());
        wheel->activateMenu(QStringLiteral("MenuAnnotation"));
    }
    ~BenchWheel() { delete wheel; }
};

void paintFrames(benchmark::State &state, const char *item)
{
    BenchWheel b;
    b.wheel->activateItemByIds(QString::fromLatin1(item));
    b.wheel->setTransparency(80);
    QImage image(b.wheel->size() + 3, b.wheel->size() + 3, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        b.wheel->paintWheel(painter);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rings"] = b.wheel->getNumberOfActiveLevels();
}

// Pen: colour pie and width picture in the centre, eight colour arcs outside.
void BM_PaintThreeRingsPen(benchmark::State &state)
{
    paintFrames(state, "ItemAnnPen");
}
// Shapes: three centre slices, eight colour arcs.
void BM_PaintThreeRingsShapes(benchmark::State &state)
{
    paintFrames(state, "ItemAnnShapes");
}
// Eraser: a centre picture, four drawn circles outside.
void BM_PaintThreeRingsEraser(benchmark::State &state)
{
    paintFrames(state, "ItemAnnEraser");
}

} // namespace

BENCHMARK(BM_PaintThreeRingsPen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintThreeRingsShapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintThreeRingsEraser)->Unit(benchmark::kMicrosecond);
