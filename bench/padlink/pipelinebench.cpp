// Cost of the receiver pipeline per packet on one core: decoding (with its
// diagnostic line, written to /dev/null here) and the stroke filter, to set
// against the receiver's report rate.
#include "dataprocessor.h"
#include "strokefilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kelvra;

namespace {

// What the Board does with each point, minus the callbacks.
struct FilteringOwner : DataSubscriber
{
    StrokeFilter filter;
    bool filtering = true;
    long outputs = 0;
    // Counts points directly when filtering is off, which leaves only the decoder's cost.
    // Otherwise one point may release none or several outputs, and all are taken at once so that
    // none pile up between packets.
    void ProcessOutput(const BoardPoint &p) override
    {
        if (!filtering) {
            ++outputs;
            return;
        }
        filter.Process(p);
        while (filter.OutputCount() > 0) {
            filter.TakeOutput();
            ++outputs;
        }
    }
    void SendMessageToClient(const wbapi::Event &) override {}
    void OnDisconnect() override {}
};

// A pen writing loops: strokes of 60 packets separated by a pen-up.
std::vector<Buffer> writingPackets(int count)
{
    std::vector<Buffer> packets;
    for (int i = 0; i < count; ++i) {
        const double t = i * 0.05;
        // The last term is (3 * i) % 400, a sawtooth that drifts the loops to the right and jumps
        // back: packet 133 adds 399, packet 134 adds 2.
        const double x = 2000 + 300 * std::cos(t) + 3 * i % 400;
        const double y = 1500 + 200 * std::sin(1.3 * t);
        // Coordinates travel in quarter units, low byte first. Packet 0 has y = 1500, which gives
        // 6000, or bytes 0x70 and 0x17.
        const auto first = static_cast<unsigned>(y * 4);
        // x is shifted by 4096 before scaling: 2300 in packet 0 gives 25584, or bytes 0xF0 and
        // 0x63. The largest x stays below 2700, so the value fits 15 bits and the 0x7F mask below
        // drops nothing.
        const auto second = static_cast<unsigned>((x + 4096) * 4);
        const std::uint8_t status = i % 60 == 59 ? 0x61 : 0x60;
        const std::uint8_t bytes[8] = {3,
                                       std::uint8_t(first & 0xFF),
                                       std::uint8_t(first >> 8),
                                       std::uint8_t(second & 0xFF),
                                       std::uint8_t((second >> 8) & 0x7F),
                                       0,
                                       status,
                                       0};
        packets.emplace_back(bytes, 8);
    }
    return packets;
}

// Each pair becomes two packets, 19 with t1 and then 20 with t2, as a float in bytes 1 to 4. t1
// climbs from 400 to 449 and t2 falls from 420 to 391, on cycles of different length so that the
// combinations vary.
std::vector<Buffer> timePairPackets(int pairs)
{
    std::vector<Buffer> packets;
    for (int i = 0; i < pairs; ++i) {
        const float t1 = 400.0f + (i % 50);
        const float t2 = 420.0f - (i % 30);
        for (int half = 0; half < 2; ++half) {
            std::uint8_t bytes[8] = {std::uint8_t(half ? 20 : 19), 0, 0, 0, 0, 0, 0x60, 0};
            std::memcpy(bytes + 1, half ? &t2 : &t1, 4); // little-endian host
            packets.emplace_back(bytes, 8);
        }
    }
    return packets;
}

// Feeds one packet per iteration and starts again at the end of the list, which must not be empty.
// The processor and the filter keep their state throughout, as in a continuous stream, and the
// item rate reads as packets per second.
void runPackets(benchmark::State &state, const std::vector<Buffer> &packets, bool filtering)
{
    FilteringOwner owner;
    owner.filtering = filtering;
    DataProcessor processor(wbapi::Port(), &owner);
    std::size_t next = 0;
    for (auto _ : state) {
        processor.FeedPacket(packets[next]);
        if (++next == packets.size())
            next = 0;
    }
    benchmark::DoNotOptimize(owner.outputs);
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodePosition(benchmark::State &state)
{
    // 6000 packets make 100 whole strokes, so the wrap to the first packet follows a pen-up.
    runPackets(state, writingPackets(6000), false);
}
void BM_DecodePositionAndFilter(benchmark::State &state)
{
    runPackets(state, writingPackets(6000), true);
}
void BM_DecodeTimePairAndFilter(benchmark::State &state)
{
    runPackets(state, timePairPackets(3000), true);
}

// Runs the path of writingPackets through the filter alone, as ready-made points; set against the
// decoding benchmarks it shows the filter's share.
void BM_StrokeFilterOnly(benchmark::State &state)
{
    std::vector<BoardPoint> points;
    for (int i = 0; i < 6000; ++i) {
        BoardPoint p;
        p.x = 2000 + 300 * std::cos(i * 0.05) + 3 * i % 400;
        p.y = 1500 + 200 * std::sin(1.3 * i * 0.05);
        // Every 60th point, such as 59 and 119, gets the other status, at the same places as the
        // pen-up packets.
        p.status = i % 60 == 59 ? 2 : 1;
        points.push_back(p);
    }
    StrokeFilter filter;
    std::size_t next = 0;
    long outputs = 0;
    for (auto _ : state) {
        filter.Process(points[next]);
        while (filter.OutputCount() > 0) {
            filter.TakeOutput();
            ++outputs;
        }
        if (++next == points.size())
            next = 0;
    }
    benchmark::DoNotOptimize(outputs);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DecodePosition);
BENCHMARK(BM_DecodePositionAndFilter);
BENCHMARK(BM_DecodeTimePairAndFilter);
BENCHMARK(BM_StrokeFilterOnly);

} // namespace

int main(int argc, char **argv)
{
    // Takes the library's own options out of argv; anything left is reported and ends the program
    // while standard error still reaches the user.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The decoder writes a diagnostic line per point to standard error;
    // keep its cost, drop its text.
    const int devnull = ::open("/dev/null", O_WRONLY);
    // Flushing first sends earlier text to the real standard error. If /dev/null can't be opened,
    // the benchmarks run with the output left as it was.
    if (devnull >= 0) {
        std::fflush(stderr);
        ::dup2(devnull, 2);
        ::close(devnull);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
