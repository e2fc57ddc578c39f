// The stroke filter: short strokes, outliers, jumps, stroke splits and the
// stillness stage.
#include "strokefilter.h"

#include <padlink2/board.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

using namespace kelvra;

namespace {

BoardPoint pt(double x, double y, int status = 1, int aux = 0)
{
    BoardPoint p;
    p.x = x;
    p.y = y;
    p.status = status;
    p.aux = aux;
    return p;
}

std::vector<BoardPoint> drain(StrokeFilter &filter)
{
    std::vector<BoardPoint> out;
    while (filter.OutputCount() > 0)
        out.push_back(filter.TakeOutput());
    return out;
}

std::vector<BoardPoint> run(StrokeFilter &filter, const std::vector<BoardPoint> &points)
{
    std::vector<BoardPoint> out;
    for (const BoardPoint &p : points) {
        filter.Process(p);
        for (const BoardPoint &o : drain(filter))
            out.push_back(o);
    }
    return out;
}

// A straight stroke along x with the given spacing, then a pen-up.
std::vector<BoardPoint> straightStroke(int count, double spacing, double x0 = 0, double y = 100)
{
    std::vector<BoardPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back(pt(x0 + i * spacing, y));
    points.push_back(pt(x0 + (count - 1) * spacing, y, 2));
    return points;
}

} // namespace

TEST(StrokeFilterTest, OnePointStrokeComesOutUnchangedThenThePenUp)
{
    StrokeFilter filter;
    filter.Process(pt(10, 20, 1, 5));
    EXPECT_EQ(filter.OutputCount(), 0);
    filter.Process(pt(10, 20, 2));
    const auto out = drain(filter);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[0].y, 20);
    EXPECT_EQ(out[0].aux, 5);
    EXPECT_EQ(out[0].status, 1);
    EXPECT_EQ(out[1].status, 2);
}

TEST(StrokeFilterTest, TwoPointStrokeIsBlendedAtThePenUp)
{
    StrokeFilter filter;
    const auto out = run(filter, {pt(0, 0), pt(10, 20), pt(10, 20, 2)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[0].x, 2); // 0.8 * S0 + 0.2 * S1
    EXPECT_DOUBLE_EQ(out[0].y, 4);
    EXPECT_DOUBLE_EQ(out[1].x, 9); // 0.9 * S1 + 0.1 * S0
    EXPECT_DOUBLE_EQ(out[1].y, 18);
    EXPECT_EQ(out[2].status, 2);
}

TEST(StrokeFilterTest, StraightStrokeKeepsEveryPointAndStartsEmittingAtTheThirdInput)
{
    StrokeFilter filter;
    std::vector<int> outputsAfter;
    const auto points = straightStroke(12, 10);
    for (const BoardPoint &p : points) {
        filter.Process(p);
        outputsAfter.push_back(filter.OutputCount());
    }
    EXPECT_EQ(outputsAfter[0], 0);
    EXPECT_EQ(outputsAfter[1], 0);
    EXPECT_GT(outputsAfter[2], 0); // the first output comes with the third input at the earliest
    const auto out = drain(filter);
    ASSERT_EQ(out.size(), 13u); // 12 points and the pen-up
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        EXPECT_EQ(out[i].status, 1);
        EXPECT_NEAR(out[i].y, 100, 1e-9);
        EXPECT_GE(out[i].x, 0);
        EXPECT_LE(out[i].x, 110);
    }
    EXPECT_EQ(out.back().status, 2);
}

TEST(StrokeFilterTest, OutlierIsRemovedOrPulledToTheCentroid)
{
    // Chord 40: the outlier goes. Chord 20: it is moved to the centroid of
    // its neighbours, passes the test again and stays.
    struct Case
    {
        double spacing; // chord = 2 * spacing
        double offset; // twice the offset exceeds the chord
        std::size_t expected; // output points including the pen-up
    };
    for (const Case c : {Case{20, 25, 11}, Case{10, 12, 12}}) {
        SCOPED_TRACE(c.spacing);
        StrokeFilter filter;
        auto points = straightStroke(11, c.spacing);
        points[6].y += c.offset;
        const auto out = run(filter, points);
        EXPECT_EQ(out.size(), c.expected);
        // Smoothing looks ahead, so neighbours lean towards the outlier
        // before it is judged, but no output sits at its raw position.
        for (const BoardPoint &p : out)
            EXPECT_LT(std::fabs(p.y - 100), 0.75 * c.offset) << p.x;
    }
}

TEST(StrokeFilterTest, LoneFirstPointIsDroppedWhenThePenHasLeftIt)
{
    StrokeFilter filter;
    // B is 60 from A, C 120 and D 200: held, held, then the stroke restarts at D.
    const auto out = run(filter, {pt(0, 0), pt(60, 0), pt(120, 0), pt(200, 0), pt(205, 0), pt(205, 0, 2)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[0].x, 0.8 * 200 + 0.2 * 205);
    EXPECT_DOUBLE_EQ(out[1].x, 0.9 * 205 + 0.1 * 200);
    EXPECT_EQ(out[2].status, 2);
}

TEST(StrokeFilterTest, FivePointsFarAwayEndTheStrokeAndStartANewOne)
{
    StrokeFilter filter;
    std::vector<BoardPoint> points;
    for (int i = 0; i < 6; ++i)
        points.push_back(pt(i * 10, 100));
    for (int i = 0; i < 5; ++i)
        points.push_back(pt(1000 + i * 10, 100));
    const auto out = run(filter, points);
    // The first stroke is flushed and ends with a pen-up at the fifth far
    // point; the new stroke starts from the held points.
    std::size_t up = out.size();
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i].status == 2) {
            up = i;
            break;
        }
    ASSERT_LT(up, out.size());
    EXPECT_DOUBLE_EQ(out[up].x, 1040);
    for (std::size_t i = 0; i < up; ++i)
        EXPECT_LT(out[i].x, 60);
    ASSERT_GT(out.size(), up + 1);
    for (std::size_t i = up + 1; i < out.size(); ++i) {
        EXPECT_GE(out[i].x, 1000);
        EXPECT_EQ(out[i].status, 1);
    }
}

TEST(StrokeFilterTest, OutputQueueHoldsSixteenPoints)
{
    StrokeFilter filter;
    for (const BoardPoint &p : straightStroke(30, 10))
        filter.Process(p); // nobody takes the output
    EXPECT_EQ(filter.OutputCount(), 16);
}

TEST(StrokeFilterTest, DebugLogGoesToTheUsersCacheFolder)
{
    StrokeFilter filter;
    filter.SetLogToFile(true);
    run(filter, {pt(1.25, 2.5), pt(1.25, 2.5, 2)});
    const std::string path = StrokeFilter::LogFilePath();
    EXPECT_EQ(path, std::string(std::getenv("XDG_CACHE_HOME")) + "/log.txt");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "1.2,2.51.2,2.5"); // "%.1f,%.1f" per point, nothing between
}

// ---- stillness stage --------------------------------------------------------

namespace {
// A resting pen with one unit of jitter.
BoardPoint resting(int i)
{
    return pt(500 + (i % 2 ? 1 : -1), 300);
}
} // namespace

TEST(StillnessTest, RestingPenIsSmoothedFromTheThirtyNinthPoint)
{
    StillnessSmoother smoother;
    for (int i = 0; i < 38; ++i) {
        BoardPoint q = resting(i);
        EXPECT_EQ(smoother.Step(q), 0);
        EXPECT_EQ(q.x, resting(i).x) << "point " << i + 1;
    }
    EXPECT_EQ(smoother.phase(), 3);
    // The first smoothed output starts at the latest resting median (one
    // unit of jitter away at most) and settles on the mean position.
    for (int i = 38; i < 90; ++i) {
        BoardPoint q = resting(i);
        EXPECT_EQ(smoother.Step(q), 0);
        EXPECT_NE(q.x, resting(i).x);
        EXPECT_NEAR(q.x, 500, i < 80 ? 1.01 : 0.3) << "point " << i + 1;
        EXPECT_NEAR(q.y, 300, 1e-6);
    }
}

TEST(StillnessTest, MovingOffReplaysTheLatestTwelveRawPositions)
{
    StillnessSmoother smoother;
    std::vector<BoardPoint> inputs;
    for (int i = 0; i < 45; ++i) {
        BoardPoint q = resting(i);
        inputs.push_back(q);
        smoother.Step(q);
    }
    ASSERT_EQ(smoother.phase(), 3);
    // Move off steadily; the median needs a few points to follow.
    std::vector<BoardPoint> burst;
    for (int i = 0; i < 10 && burst.empty(); ++i) {
        BoardPoint q = pt(540 + 20 * i, 300);
        inputs.push_back(q);
        int left = smoother.Step(q);
        if (left > 0) {
            EXPECT_EQ(left, 11);
            burst.push_back(q);
            while (left > 0) {
                left = smoother.Step(q);
                burst.push_back(q);
            }
        }
    }
    ASSERT_EQ(burst.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        const BoardPoint &raw = inputs[inputs.size() - 12 + i];
        EXPECT_EQ(burst[i].x, raw.x) << i;
        EXPECT_EQ(burst[i].y, raw.y) << i;
    }
    EXPECT_EQ(smoother.phase(), 0); // and it watches from the start again
}

TEST(StillnessTest, PenUpResetsTheStageButAnInvalidPointDoesNot)
{
    StrokeFilter filter;
    for (int i = 0; i < 40; ++i)
        filter.Process(resting(i));
    EXPECT_EQ(filter.smoother().phase(), 3);
    filter.Process(pt(500, 300, 0)); // invalid status: ends the stroke only
    EXPECT_EQ(filter.smoother().phase(), 3);
    filter.Process(pt(500, 300, 2));
    EXPECT_EQ(filter.smoother().phase(), 0);
}

// ---- through the Board ------------------------------------------------------

namespace {
struct Collector
{
    std::vector<wbapi::Event> events;
    void onEvent(const wbapi::Event &e) { events.push_back(e); }
};
} // namespace

TEST(StrokeFilterTest, BoardFiltersOnlyWhenThePortAsks)
{
    for (bool filtered : {false, true}) {
        Collector collector;
        wbapi::Port port;
        Board board(port, reinterpret_cast<CallbackClass *>(&collector),
                    reinterpret_cast<MessageCallback>(&Collector::onEvent));
        wbapi::PortOptions options;
        options.set_stroke_filter(filtered);
        board.set_port_options(options);
        board.ProcessOutput(pt(0, 0));
        board.ProcessOutput(pt(10, 20));
        const std::size_t beforeUp = collector.events.size();
        board.ProcessOutput(pt(10, 20, 2));
        ASSERT_EQ(collector.events.size(), 3u);
        EXPECT_EQ(beforeUp, filtered ? 0u : 2u);
        EXPECT_EQ(collector.events[0].type(), wbapi::Event_Type_PEN_DOWN);
        EXPECT_EQ(collector.events[1].type(), wbapi::Event_Type_PEN_MOVE);
        EXPECT_EQ(collector.events[2].type(), wbapi::Event_Type_PEN_UP);
        EXPECT_DOUBLE_EQ(collector.events[0].point().x(), filtered ? 2.0 : 0.0);
    }
}
