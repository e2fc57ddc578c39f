// Raw packet dump and replay.
#include "filepacket.h"
#include "scriptedreceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <unistd.h>

using namespace kelvra;
using namespace padlinktest;

namespace {

// Checks the replay and dump back ends on files in the working directory, first alone and then
// joined by a RavoConnection. Both use 16-byte records: a signed delay in milliseconds, lowest
// byte first, then eight packet bytes. The helpers here write and decode that layout independently
// of the classes under test. In the connection tests, packets reach a handler through a context
// buffer, and the handlers share a mutex with the waiting test thread.
void writeRecord(std::ofstream &out, std::int64_t delay, const Bytes &packet)
{
    for (int i = 0; i < 8; ++i)
        out.put(static_cast<char>(static_cast<std::uint64_t>(delay) >> (8 * i)));
    out.write(reinterpret_cast<const char *>(packet.data()), 8);
}

// Returns the whole file, or an empty vector if it cannot be opened, so callers check the size
// before indexing.
Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rebuilds the delay from its highest byte down: for record 1 it starts at byte 23 and ends at
// byte 16. The index is unchecked, so the file must reach that far.
std::int64_t delayAt(const Bytes &file, std::size_t record)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | file[record * 16 + i];
    return static_cast<std::int64_t>(bits);
}

} // namespace

TEST(Replay, ReadsRecordsUnchangedAndEndsAtAnIncompleteRecord)
{
    {
        std::ofstream out("packets.bin", std::ios::binary);
        writeRecord(out, 0, {3, 0x1A, 0x0A, 0x0D, 0x00, 0xFF, 0x60, 0x1A});
        // As unsigned, -500 is 0xFFFFFFFFFFFFFE0C and is stored as 0C FE and six FF bytes; a
        // reader that took it for a positive delay would wait practically forever.
        writeRecord(out, -500, {9, 1, 2, 3, 4, 5, 6, 7}); // negative: no wait
        out.write("\x01\x02\x03", 3); // trailing partial record
    }
    FileRavoInterface replay("packets.bin");
    EXPECT_EQ(replay.Path(), "packets.bin");
    ASSERT_TRUE(replay.Open());
    EXPECT_TRUE(replay.IsOpen());
    Buffer packet;
    ASSERT_TRUE(replay.Read(packet));
    // The buffer holds just the packet; the delay in front of it is not handed on.
    EXPECT_EQ(Bytes(packet.Data(), packet.Data() + packet.Size()),
              (Bytes{3, 0x1A, 0x0A, 0x0D, 0x00, 0xFF, 0x60, 0x1A}));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(replay.Read(packet));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(packet[0], 9);
    EXPECT_FALSE(replay.Read(packet));
    EXPECT_EQ(packet[0], 9); // unchanged by the failed read
    // The end is lasting: another read after the first failure fails as well.
    EXPECT_FALSE(replay.Read(packet));
    // Anything sent towards the receiver is accepted and dropped.
    EXPECT_EQ(replay.Write(Buffer(packet)), 8);
    replay.Close();
    EXPECT_FALSE(replay.IsOpen());

    FileRavoInterface missing("no-such-file.bin");
    EXPECT_FALSE(missing.Open());
}

TEST(Replay, DumpOpensOnlyWithAUsablePath)
{
    FilePacketDump empty("");
    EXPECT_FALSE(empty.Open());
    empty.Write(Buffer()); // nothing, no crash
    FilePacketDump unwritable("no-such-folder/dump.bin");
    EXPECT_FALSE(unwritable.Open());
    FilePacketDump first("dump.bin");
    ASSERT_TRUE(first.Open());
    const std::uint8_t bytes[8] = {0x0A, 0x1A, 0, 0, 0, 0, 0, 0};
    first.Write(Buffer(bytes, 8));
    // Read while the dump is still open, so the bytes must have left its buffer already.
    const Bytes file = readFile("dump.bin"); // flushed at once
    ASSERT_EQ(file.size(), 16u);
    // The first packet has no predecessor to measure from, so its delay is 0.
    EXPECT_EQ(delayAt(file, 0), 0);
    EXPECT_EQ(file[8], 0x0A);
    EXPECT_EQ(file[9], 0x1A);
}

TEST(Replay, FilesSwappedForLinksAreNeverFollowedOnReopening)
{
    // Both back ends open their file again at every reconnection; a link
    // put in its place after the first open is refused, its target untouched.
    {
        std::ofstream("target.bin", std::ios::binary) << "keep this";
        // Sixteen zero bytes form one complete record, which makes this a well-formed replay file.
        std::ofstream("replay.bin", std::ios::binary) << std::string(16, '\0');
    }
    FileRavoInterface replay("replay.bin");
    ASSERT_TRUE(replay.Open());
    FilePacketDump dump("dump.bin");
    ASSERT_TRUE(dump.Open());
    // Both objects have opened these files; removing the names frees them for the links, so the
    // next Open meets a different file under the same path.
    ASSERT_EQ(std::remove("replay.bin"), 0);
    ASSERT_EQ(std::remove("dump.bin"), 0);
    ASSERT_EQ(::symlink("target.bin", "replay.bin"), 0);
    ASSERT_EQ(::symlink("target.bin", "dump.bin"), 0);
    EXPECT_FALSE(replay.Open());
    EXPECT_FALSE(dump.Open());
    // A new object with no earlier open behind it has to refuse the link too.
    FilePacketDump appending("dump.bin", true);
    EXPECT_FALSE(appending.Open());
    const Bytes target = readFile("target.bin");
    EXPECT_EQ(std::string(target.begin(), target.end()), "keep this");
    // A folder is no packet file either.
    FileRavoInterface folder(".");
    EXPECT_FALSE(folder.Open());
}

TEST(Replay, ReplayAtTheRecordedPaceWhileDumpingWritesFreshDelays)
{
    const Bytes packets[3] = {
        {3, 1, 0, 0, 0x40, 0, 0x60, 0}, {3, 2, 0, 0, 0x40, 0, 0x60, 0}, {3, 3, 0, 0, 0x40, 0, 0x61, 0}};
    {
        std::ofstream out("recorded.bin", std::ios::binary);
        writeRecord(out, 0, packets[0]);
        writeRecord(out, 10, packets[1]);
        writeRecord(out, 10, packets[2]);
    }
    // The setting is static and outlasts this connection, so the last line of the test puts 10
    // back.
    RavoConnection::SetIdleWait(1);
    RavoConnection connection(std::make_unique<FileRavoInterface>("recorded.bin"));
    std::mutex mutex;
    std::condition_variable cv;
    bool lost = false;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    std::vector<int> sizes;
    Buffer context;
    // Packets whose first byte is 3 are copied into context before the handler runs, which is why
    // it can read the size there.
    connection.Subscribe(
        3,
        [&](RavoConnection *) {
            std::lock_guard<std::mutex> guard(mutex);
            arrivals.push_back(std::chrono::steady_clock::now());
            sizes.push_back(context.Size());
        },
        &context);
    connection.SetLostHandler([&](RavoConnection *) {
        std::lock_guard<std::mutex> guard(mutex);
        lost = true;
        cv.notify_all();
    });
    // Attached before Connect so that the very first packet is dumped too.
    ASSERT_TRUE(connection.SetPacketOutput(std::make_unique<FilePacketDump>("redump.bin")));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(connection.Connect());
    ASSERT_TRUE(waitUntil(mutex, cv, [&] { return lost; }));
    EXPECT_FALSE(connection.IsOpen()); // the end of the file ends the connection
    // Read without the lock: the lost handler comes after the last packet, and the wait that saw
    // its flag used the same mutex.
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(sizes, (std::vector<int>{8, 8, 8}));
    EXPECT_LT(arrivals[0] - start, std::chrono::milliseconds(500)); // the first at once
    // The file asks for 10 ms; the bound allows one less.
    EXPECT_GE(arrivals[1] - arrivals[0], std::chrono::milliseconds(9));
    EXPECT_GE(arrivals[2] - arrivals[1], std::chrono::milliseconds(9));
    connection.SetPacketOutput(nullptr); // closes the dump

    const Bytes file = readFile("redump.bin");
    ASSERT_EQ(file.size(), 48u);
    EXPECT_EQ(delayAt(file, 0), 0);
    // The dump measures its own delays instead of copying the recorded ones, so they are checked
    // against a range. Record 0 was checked above.
    for (std::size_t record = 1; record < 3; ++record) {
        EXPECT_GE(delayAt(file, record), 9);
        EXPECT_LT(delayAt(file, record), 5000);
    }
    // Packet bytes follow the eight delay bytes: record 1 occupies 16 to 31, its packet 24 to 31.
    for (std::size_t record = 0; record < 3; ++record)
        EXPECT_EQ(Bytes(file.begin() + record * 16 + 8, file.begin() + record * 16 + 16), packets[record]);
    RavoConnection::SetIdleWait(10);
}

TEST(Replay, DisconnectDoesNotWaitOutALongGap)
{
    {
        std::ofstream out("slow.bin", std::ios::binary);
        writeRecord(out, 0, {3, 1, 0, 0, 0x40, 0, 0x60, 0});
        writeRecord(out, 600000, {3, 1, 0, 0, 0x40, 0, 0x60, 0}); // ten minutes
    }
    RavoConnection connection(std::make_unique<FileRavoInterface>("slow.bin"));
    std::mutex mutex;
    std::condition_variable cv;
    int seen = 0;
    Buffer context;
    connection.Subscribe(
        3,
        [&](RavoConnection *) {
            std::lock_guard<std::mutex> guard(mutex);
            ++seen;
            cv.notify_all();
        },
        &context);
    ASSERT_TRUE(connection.Connect());
    // Once the first packet has been seen, what remains for the reader is the ten-minute gap.
    ASSERT_TRUE(waitUntil(mutex, cv, [&] { return seen == 1; }));
    const auto before = std::chrono::steady_clock::now();
    connection.Disconnect();
    // Sixty seconds is a tenth of the gap, so this passes only if Disconnect cuts the wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
}

TEST(Replay, ParseLineAndSleepRejectsBadMarkers)
{
    FileRavoInterface replay("x");
    // In turn: no number, no digits, an incomplete prefix, zero, and a number too large for 64
    // bits. The replay is never opened, as parsing a marker needs no file.
    for (const char *line : {"SLEEP", "SLEEPabc", "S-5", "SLEEP0", "SLEEP99999999999999999999"}) {
        testing::internal::CaptureStderr();
        replay.ParseLineAndSleep(line);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "void kelvra::FileRavoInterface::ParseLineAndSleep(std::string): sleep marker had invalid "
                  "formatting")
            << line;
    }
    testing::internal::CaptureStderr();
    // One is the smallest count accepted, and a valid marker prints nothing.
    replay.ParseLineAndSleep("SLEEP1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
