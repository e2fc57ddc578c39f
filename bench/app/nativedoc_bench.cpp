// Native documents: save and load of 200 pages of 100 strokes of 100 points
// (goal: under 1 s each), in memory, without file access or page building.
#include "storage/cnativeformat.h"
#include "storage/ovlpage.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <sstream>

namespace {

// Builds a whole document as bytes in the order the load benchmark reads it back: version, board
// info, then per page a header, its strokes and a tail. One CNativeFormat serves as scratch space,
// so its stroke and page are filled, written and reset in turn.
std::string document()
{
    CNativeFormat nf(785);
    std::ostringstream out;
    nf.prepareVersionType2("Original Creator: bench\r\n");
    nf.m_versionType2->sVersion = 785;
    nf.writeVersionType2(out);
    nf.m_boardInfo->iBoardWidth = 1024;
    nf.m_boardInfo->iBoardHeight = 768;
    nf.m_boardInfo->sNumPages = 200;
    nf.writeBoardInfo(out);
    for (int p = 0; p < 200; ++p) {
        // The count goes into the header, ahead of the strokes, so it must match the 100 turns of
        // the loop below.
        nf.m_page->sNumElements = 100;
        nf.m_page->writePageHeader(out);
        for (int s = 0; s < 100; ++s) {
            nf.m_header.setClassName("CWBMouseStroke");
            nf.m_header.Write(out);
            // Ids run on across pages without repeats: page 0 has 1 to 100, and stroke 0 of page 1
            // gets 101.
            nf.m_stroke->iObjectID = p * 100 + s + 1;
            nf.m_stroke->iPenWidth = 4;
            for (int i = 0; i < 100; ++i)
                nf.m_stroke->points.push_back({10 + i * 5, 10 + s * 7});
            nf.m_stroke->Write(out);
            // Points are appended to the same stroke object, so it is reset before the next stroke
            // is filled.
            nf.m_stroke->reset();
        }
        nf.m_page->writePageTail(out);
        nf.m_page->reset();
    }
    return out.str();
}

void quiet()
{
    // The handler is process-wide and stays in place afterwards; it keeps message output out of
    // the timings.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

} // namespace

static void BM_NativeLoad200Pages(benchmark::State &state)
{
    quiet();
    const std::string bytes = document();
    for (auto _ : state) {
        std::istringstream in(bytes, std::ios::binary);
        CNativeFormat nf(785);
        nf.readVersionType2(in);
        // Set from the version just read, before the board info and pages are read with it.
        nf.SetVersion(nf.m_versionType2->sVersion);
        nf.readBoardInfo(in);
        int objects = 0;
        for (int p = 0; p < nf.m_boardInfo->sNumPages; ++p) {
            // Built and destroyed inside the timed loop, so freeing the page's objects counts as
            // load time.
            OVLPage page;
            page.Load(nf, in);
            objects += page.objects().size();
        }
        benchmark::DoNotOptimize(objects);
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_NativeLoad200Pages)->Unit(benchmark::kMillisecond);

static void BM_NativeSave200Pages(benchmark::State &state)
{
    quiet();
    const std::string bytes = document();
    std::istringstream in(bytes, std::ios::binary);
    CNativeFormat reader(785);
    reader.readVersionType2(in);
    reader.readBoardInfo(in);
    std::vector<std::unique_ptr<OVLPage>> pages;
    // The pages are loaded once, ahead of the timed loop, which then measures saving alone.
    for (int p = 0; p < 200; ++p) {
        pages.emplace_back(new OVLPage);
        pages.back()->Load(reader, in);
    }
    for (auto _ : state) {
        CNativeFormat nf(785);
        std::ostringstream out(std::ios::binary);
        nf.prepareVersionType2("Original Creator: bench\r\n");
        nf.writeVersionType2(out);
        nf.m_boardInfo->sNumPages = 200;
        nf.writeBoardInfo(out);
        for (auto &page : pages)
            page->Save(nf, out);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_NativeSave200Pages)->Unit(benchmark::kMillisecond);
