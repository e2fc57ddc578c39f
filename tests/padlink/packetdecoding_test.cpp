// Packet decoding: position, distance and time-pair packets, status bytes
// and the calibration collector.
#include "dataprocessor.h"
#include "scriptedreceiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace kelvra;
using padlinktest::Bytes;
using padlinktest::positionPacket;

namespace {

struct Recorder : DataSubscriber
{
    std::vector<BoardPoint> points;
    std::vector<wbapi::Event> events;
    int disconnects = 0;
    void ProcessOutput(const BoardPoint &p) override { points.push_back(p); }
    void SendMessageToClient(const wbapi::Event &e) override { events.push_back(e); }
    void OnDisconnect() override { ++disconnects; }
};

Buffer buffer(const Bytes &bytes)
{
    return Buffer(bytes.data(), static_cast<int>(bytes.size()));
}

Bytes floatPacket(std::uint8_t type, float value, std::uint8_t status = 0x60, std::uint8_t aux = 0)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {type,
            static_cast<std::uint8_t>(bits),
            static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 24),
            0,
            status,
            aux};
}

class Decoding : public ::testing::Test
{
protected:
    Recorder owner;
    DataProcessor processor{wbapi::Port(), &owner};
    void feed(const Bytes &bytes) { processor.FeedPacket(buffer(bytes)); }
};

} // namespace

TEST(PenStatus, DecodesEveryStatusByteOfTheRange)
{
    struct Case
    {
        std::uint8_t s;
        int status;
        bool tip, button1, button2;
    };
    const Case cases[] = {
        {0x60, 1, true, false, false},  {0x61, 2, false, false, false}, {0x62, 1, false, false, false},
        {0x65, 1, false, false, true},  {0x69, 1, false, true, false},  {0x64, 1, true, false, true},
        {0x6D, 1, false, true, true},   {0x63, 1, false, false, false}, {0x6E, 1, false, false, false},
        {0x5F, 3, false, false, false}, {0x70, 3, false, false, false}, {0xFD, 3, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "status byte 0x" << std::hex << int(c.s));
        wbapi::PenInfo pen;
        EXPECT_EQ(DataProcessor::DecodePenStatus(c.s, pen), c.status);
        EXPECT_EQ(pen.tip(), c.tip);
        EXPECT_EQ(pen.button1(), c.button1);
        EXPECT_EQ(pen.button2(), c.button2);
        EXPECT_FALSE(pen.has_id());
    }
}

TEST_F(Decoding, QuarterUnitPositionPackets)
{
    // Types 3 and 8 always, type 10 with status 0xFC/0xFD, are positions.
    feed({3, 0x10, 0x00, 0x00, 0x40, 0, 0x60, 7});
    ASSERT_EQ(owner.points.size(), 1u);
    EXPECT_DOUBLE_EQ(owner.points[0].y, 4);
    EXPECT_DOUBLE_EQ(owner.points[0].x, 0);
    EXPECT_EQ(owner.points[0].status, 1);
    EXPECT_EQ(owner.points[0].mark, 2);
    EXPECT_EQ(owner.points[0].aux, 7);
    EXPECT_TRUE(owner.points[0].pen.tip());

    // Bit 7 of byte 4 is masked away in a quarter-unit packet.
    feed({8, 0x10, 0x00, 0x00, 0xC0, 0, 0x61, 0});
    ASSERT_EQ(owner.points.size(), 2u);
    EXPECT_DOUBLE_EQ(owner.points[1].x, 0);
    EXPECT_EQ(owner.points[1].status, 2);
    EXPECT_TRUE(owner.events.empty());
}

TEST_F(Decoding, DistancePairTriangulates)
{
    feed(positionPacket(9, 0x0276, 0x0276, 0x60));
    ASSERT_EQ(owner.points.size(), 1u);
    EXPECT_NEAR(owner.points[0].x, 0.0, 1e-9);
    EXPECT_NEAR(owner.points[0].y, 231.3106, 5e-5);

    // Type 10 with an ordinary status is a distance pair as well.
    feed(positionPacket(10, 0x0276, 0x0276, 0x61));
    ASSERT_EQ(owner.points.size(), 2u);
    EXPECT_NEAR(owner.points[1].y, 231.3106, 5e-5);
    EXPECT_EQ(owner.points[1].status, 2);
}

TEST_F(Decoding, DistancePairCountsBit7AndDropsWhatFormsNoTriangle)
{
    // 0x8276 / 4 is far beyond the other distance: no triangle, dropped.
    feed(positionPacket(9, 0x0276, 0x8276, 0x60));
    // r1 + r2 = 314.75 is shorter than the baseline: dropped, and its status
    // byte makes no event either.
    feed(positionPacket(9, 0x0276, 0x0273, 0xFD));
    EXPECT_TRUE(owner.points.empty());
    EXPECT_TRUE(owner.events.empty());
}

TEST_F(Decoding, DistancePairJustInsideTheTriangleTestGivesNoPosition)
{
    // r1 = 325.5, r2 = 10.25: |v| is 10.6, which truncates to |r2|'s 10, yet
    // r2^2 - v^2 is negative. Dropped like a pair without triangle, also
    // with a status byte that would make an event.
    for (std::uint8_t status : {0x60, 0x61, 0xFD}) {
        feed(positionPacket(9, 0x0516, 0x0029, status));
        feed(positionPacket(10, 0x0516, 0x0029, status == 0xFD ? 0xFE : status));
    }
    EXPECT_TRUE(owner.points.empty());
    EXPECT_TRUE(owner.events.empty());
    // Its neighbour with a real triangle still decodes.
    feed(positionPacket(9, 0x0516, 0x002B, 0x60));
    ASSERT_EQ(owner.points.size(), 1u);
    EXPECT_TRUE(std::isfinite(owner.points[0].y));
}

TEST_F(Decoding, StatusBytesBecomeEventsInsteadOfPoints)
{
    const std::pair<std::uint8_t, wbapi::Event_Type> cases[] = {
        {0xFC, wbapi::Event_Type_STATUS_FC},
        {0xFD, wbapi::Event_Type_SYSTEM_5_BUTTON_UP},
        {0xFE, wbapi::Event_Type_STATUS_FE},
    };
    for (const auto &c : cases)
        feed(positionPacket(3, 100, 0x4000, c.first));
    // Type 10 with 0xFD whatever its position bytes hold.
    feed({10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0});
    EXPECT_TRUE(owner.points.empty());
    ASSERT_EQ(owner.events.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(owner.events[i].type(), cases[i].second);
        EXPECT_FALSE(owner.events[i].has_point());
    }
    EXPECT_EQ(owner.events[3].type(), wbapi::Event_Type_SYSTEM_5_BUTTON_UP);
}

TEST_F(Decoding, InvalidStatusAndOtherTypesAreDroppedSilently)
{
    feed(positionPacket(3, 100, 0x4000, 0x50)); // outside 0x60-0x6F
    feed(positionPacket(4, 100, 0x4000, 0x60)); // accepted and ignored
    feed(positionPacket(5, 100, 0x4000, 0x60));
    feed(positionPacket(0xD0, 100, 0x4000, 0x60)); // no handler
    feed({3, 1, 2}); // short packet
    EXPECT_TRUE(owner.points.empty());
    EXPECT_TRUE(owner.events.empty());
}

TEST(TimePair, ConvertsByTriangulation)
{
    // A point straight below the middle of the baseline: equal times.
    float a = -1, b = -1;
    const float t = 200.0f;
    ASSERT_TRUE(DataProcessor::ConvertT1T2ToAB(t, t, &a, &b));
    const double expectedA = std::sqrt(200.0 * 200.0 - 157.441 * 157.441);
    EXPECT_NEAR(a, expectedA, 1e-3);
    EXPECT_NEAR(b, 0.0, 1e-3);

    // Negative times fail and leave the outputs alone.
    a = b = 5;
    EXPECT_FALSE(DataProcessor::ConvertT1T2ToAB(-1.0f, 100.0f, &a, &b));
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 5);
    // Times with no defined angle fail instead of producing NaN.
    EXPECT_FALSE(DataProcessor::ConvertT1T2ToAB(0.0f, 100.0f, &a, &b));
    EXPECT_FALSE(DataProcessor::ConvertT1T2ToAB(10.0f, 1000.0f, &a, &b));
    EXPECT_FALSE(DataProcessor::ConvertT1T2ToAB(NAN, 100.0f, &a, &b));
    EXPECT_EQ(a, 5);
}

TEST_F(Decoding, TimePairMakesOnePointFromTwoPackets)
{
    feed(floatPacket(19, 200.0f));
    EXPECT_TRUE(owner.points.empty());
    feed(floatPacket(20, 200.0f, 0x61, 9));
    ASSERT_EQ(owner.points.size(), 1u);
    const BoardPoint &p = owner.points[0];
    EXPECT_NEAR(p.y, std::sqrt(200.0 * 200.0 - 157.441 * 157.441), 1e-3); // y = a
    EXPECT_NEAR(p.x, 0.0, 1e-3); // x = b
    EXPECT_EQ(p.status, 2); // status byte 14 is the type-20 packet's byte 6
    EXPECT_EQ(p.aux, 9);
}

TEST_F(Decoding, LostTimePairPacketsNeverPairUnrelatedHalves)
{
    // A lost type-20 packet: 19, 19, 20. The first 19 must not be paired
    // with the second one.
    feed(floatPacket(19, 150.0f));
    feed(floatPacket(19, 200.0f));
    feed(floatPacket(20, 200.0f));
    EXPECT_TRUE(owner.points.empty());

    // Lost type-19 packets: a 20 alone waits, a second 20 must not pair
    // with it.
    feed(floatPacket(20, 150.0f));
    feed(floatPacket(20, 200.0f));
    EXPECT_TRUE(owner.points.empty());

    // A 20 alone, then a proper pair: 20, 19, 20 fails the pair test too.
    feed(floatPacket(20, 150.0f));
    feed(floatPacket(19, 200.0f));
    feed(floatPacket(20, 200.0f));
    EXPECT_TRUE(owner.points.empty());

    // Every judged accumulator was emptied: the next pair decodes.
    feed(floatPacket(19, 200.0f));
    feed(floatPacket(20, 200.0f));
    EXPECT_EQ(owner.points.size(), 1u);
}

TEST_F(Decoding, TypeNineteenPacketsWithoutTheirPartnersKeepNoGrowingBacklog)
{
    // A receiver (or replay file) that sends only first halves: what is kept
    // for the pair stays bounded, and the outcome is the same as ever.
    for (int i = 0; i < 100000; ++i)
        feed(floatPacket(19, 150.0f + float(i % 7)));
    EXPECT_LE(processor.PendingTimePairBytes(), 16);
    testing::internal::CaptureStderr();
    feed(floatPacket(20, 200.0f));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("got invalid packets for 64-bit T1-T2"),
              std::string::npos);
    EXPECT_TRUE(owner.points.empty());
    EXPECT_EQ(processor.PendingTimePairBytes(), 0);
    feed(floatPacket(19, 200.0f));
    feed(floatPacket(20, 200.0f));
    EXPECT_EQ(owner.points.size(), 1u);
}

TEST_F(Decoding, TimePairFailures)
{
    // Negative time: delivered at (0, 0) with its status.
    feed(floatPacket(19, -5.0f));
    feed(floatPacket(20, 100.0f));
    ASSERT_EQ(owner.points.size(), 1u);
    EXPECT_EQ(owner.points[0].x, 0);
    EXPECT_EQ(owner.points[0].y, 0);

    // No triangle: no point at all rather than an undefined position.
    feed(floatPacket(19, 10.0f));
    feed(floatPacket(20, 1000.0f));
    // Status bytes make no events in a time pair; 0xFD is simply invalid.
    feed(floatPacket(19, 200.0f));
    feed(floatPacket(20, 200.0f, 0xFD));
    EXPECT_EQ(owner.points.size(), 1u);
    EXPECT_TRUE(owner.events.empty());
}

TEST_F(Decoding, CalibrationCollectorTakesTwentyFivePointsPerTarget)
{
    processor.SetPodLocation(wbapi::PodLocation());
    processor.SetCalibrationMode(true);
    auto down = [&](double x) { feed(padlinktest::penAt(x, 100, 0x60)); };
    auto up = [&](double x) { feed(padlinktest::penAt(x, 100, 0x61)); };

    up(100); // a pen-up before the first pen-down is dropped
    down(100);
    EXPECT_EQ(owner.points.size(), 1u); // the first pen-down is handed on
    for (int i = 0; i < 10; ++i)
        down(100 + i);
    up(100); // too few samples: dropped, collection goes on
    EXPECT_EQ(owner.points.size(), 1u);
    for (int i = 0; i < 15; ++i)
        down(100 + i);
    up(100); // 25 further pen-down points: completes target 1
    ASSERT_EQ(owner.points.size(), 2u);
    EXPECT_EQ(owner.points[1].status, 2);
    const BoardPoint *result = processor.GetCalibrationResult(0);
    ASSERT_NE(result, nullptr);
    EXPECT_NEAR(result->x, (10 * 104.5 + 15 * 107.0) / 25.0 - 0.0, 0.5);

    // The next target refuses a first point near the previous one.
    down(105);
    EXPECT_EQ(owner.points.size(), 2u);
    down(400);
    EXPECT_EQ(owner.points.size(), 3u);

    processor.SetCalibrationMode(false);
    down(100);
    EXPECT_EQ(owner.points.size(), 4u);
}

TEST_F(Decoding, CalibrationGridAndOperations)
{
    EXPECT_EQ(processor.GetNumCalibrationPoints(), 0);
    processor.SetPodLocation(wbapi::PodLocation());
    EXPECT_EQ(processor.GetNumCalibrationPoints(), 9);
    wbapi::CalibrationPoint point;
    EXPECT_EQ(processor.GetCalibrationPointGuiPosition(9, &point), 12);
    EXPECT_EQ(processor.GetCalibrationPointGuiPosition(-1, &point), 12);
    ASSERT_EQ(processor.GetCalibrationPointGuiPosition(0, &point), 0);
    EXPECT_EQ(point.x(), double(0.1f));
    EXPECT_EQ(point.y(), double(0.1f));
    ASSERT_EQ(processor.GetCalibrationPointGuiPosition(5, &point), 0);
    EXPECT_NEAR(point.x(), 0.9, 1e-6);
    EXPECT_NEAR(point.y(), 0.5, 1e-6);
    double w = 0, h = 0;
    EXPECT_EQ(processor.GetBoardDimension(&w, &h), 0);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(processor.SynchronizeCalibrationPoints(), 3);
}

TEST_F(Decoding, HardwareInformation)
{
    wbapi::HardwareInfo info;
    ASSERT_EQ(processor.GetHardwareInfo(0, &info), 0);
    EXPECT_EQ(info.version(), "6.00.0");
    EXPECT_EQ(info.info_code(), 1);
    EXPECT_TRUE(info.has_oem_info());
    wbapi::HardwareInfo untouched;
    untouched.set_version("unchanged");
    EXPECT_EQ(processor.GetHardwareInfo(1, &untouched), 16);
    EXPECT_EQ(untouched.version(), "unchanged");
}
