// A page of 500 strokes of 200 points: writing its page XML and reading it
// back, and copying the page with its items. Goals (Release): write plus
// read under 50 ms, the page copy under 20 ms.
#include "items/shapepenitem.h"
#include "items/xmlstreamwriter.h"
#include "scene/pagescene.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QXmlStreamReader>
#include <QtMath>

#include <memory>

namespace {

// Fills a page with strokes that stay inside its 1280 by 800 area. The caller must keep owner
// alive longer than the page, as both benchmarks do by declaring it first.
std::unique_ptr<PageScene> fullPage(QObject &owner)
{
    auto page = std::make_unique<PageScene>(nullptr, 1, ShapeMode::Pen, &owner);
    page->setSceneRect(0, 0, 1280, 800);
    for (int s = 0; s < 500; ++s) {
        auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, page.get());
        stroke->setPen(QPen(Qt::blue, 4));
        stroke->m_smooth = false;
        // Spreads the starts over the page: stroke 30 begins at x 20 + 1110 % 1000 = 130 and y 20
        // + 1590 % 700 = 210. The largest x0, 1019, plus 199 steps of 1.3 ends just short of 1280.
        const double x0 = 20 + (s * 37) % 1000, y0 = 20 + (s * 53) % 700;
        for (int i = 0; i < 200; ++i)
            stroke->addPoint(QPointF(x0 + i * 1.3, y0 + 20 * std::sin(i * 0.15)));
        stroke->refresh(nullptr, page.get(), true);
        page->addItem(stroke);
    }
    return page;
}

void BM_PageXmlWriteAndRead(benchmark::State &state)
{
    QObject owner;
    auto page = fullPage(owner);
    PageScene target(nullptr, 2, ShapeMode::Pen, &owner);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        XMLStreamWriter xml(&buffer);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("iwb"));
        // The reader resolves prefixes and stops with an error at an undeclared one, so svg is
        // bound on the root element.
        xml.writeAttribute(QStringLiteral("xmlns:svg"), QStringLiteral("http://www.w3.org/2000/svg"));
        page->write(xml, true);
        xml.writeEndElement();
        xml.writeEndDocument();

        QXmlStreamReader reader(buffer.data());
        int read = 0;
        while (!reader.atEnd()) {
            // name() is the local name without a prefix, so the test holds for a prefixed polyline
            // too.
            if (reader.readNext() == QXmlStreamReader::StartElement
                && reader.name() == QLatin1String("polyline")) {
                auto *stroke = new ShapePenItem(reader, nullptr, &target);
                target.addItem(stroke);
                ++read;
            }
        }
        // A read that drops strokes would look fast, so a wrong count fails the benchmark.
        if (read != 500)
            state.SkipWithError("strokes lost");
        state.PauseTiming();
        // Emptied untimed, or the strokes of earlier rounds would pile up in the target.
        target.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PageXmlWriteAndRead)->Unit(benchmark::kMillisecond);

void BM_PageClone(benchmark::State &state)
{
    QObject owner;
    auto page = fullPage(owner);
    // Listed once, from the bottom of the stack to the top, outside the timing.
    const QList<QGraphicsItem *> items = page->items(Qt::AscendingOrder);
    for (auto _ : state) {
        std::unique_ptr<PageScene> copy(page->getClone(*page));
        copy->setDuplicateItems(items);
        benchmark::DoNotOptimize(copy.get());
        state.PauseTiming();
        // Destroying the copy is kept out of the time.
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PageClone)->Unit(benchmark::kMillisecond);

} // namespace
