// The connection, its reader thread and the registry, over a scripted
// receiver.
#include "dataprocessor.h"
#include "filepacket.h"
#include "ravoconnection.h"
#include "scriptedreceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kelvra;
using namespace padlinktest;

namespace {

// Collects dispatched packets and dump writes.
struct Sink
{
    // Guards handled, dumped and threads, which the reader thread fills through the handler and
    // the dump.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Bytes> handled;
    std::vector<Bytes> dumped;
    std::vector<std::thread::id> threads;
    int lost = 0;
    // The connection puts the packet here before it calls the handler, which receives only the
    // connection and must fetch the bytes from this buffer. They are copied out because the next
    // packet reuses it.
    Buffer context;

    // The handler keeps a pointer to this Sink, so the Sink must outlive the connection. The
    // fixture ensures this: the sink is a member, the connections are locals of each test.
    PacketHandler handler()
    {
        return [this](RavoConnection *) {
            std::lock_guard<std::mutex> guard(mutex);
            handled.emplace_back(context.Data(), context.Data() + context.Size());
            threads.push_back(std::this_thread::get_id());
            cv.notify_all();
        };
    }
    bool waitHandled(std::size_t n)
    {
        return waitUntil(mutex, cv, [&] { return handled.size() >= n; });
    }
};

// The connection owns the dump, but the dump only borrows the Sink. It takes the same mutex as the
// handler and releases it when Write returns, so the two can follow each other on one thread.
struct RecordingDump : PacketOutputStream
{
    explicit RecordingDump(Sink *sink) : sink(sink) {}
    bool Open() override { return true; }
    void Write(const Buffer &packet) override
    {
        std::lock_guard<std::mutex> guard(sink->mutex);
        sink->dumped.emplace_back(packet.Data(), packet.Data() + packet.Size());
    }
    Sink *sink;
};

struct ConnectionTest : ::testing::Test
{
    // Shared with the receiver inside the connection, so a test can still read counters and isOpen
    // after the connection has been destroyed.
    std::shared_ptr<ReceiverScript> script = std::make_shared<ReceiverScript>();
    Sink sink;
    // The idle wait is static and applies to all connections in the process, so TearDown sets it
    // to 10 again; otherwise later tests would run with 1.
    void SetUp() override { RavoConnection::SetIdleWait(1); }
    void TearDown() override { RavoConnection::SetIdleWait(10); }
    // Returns a connection that is not open yet, which lets a test subscribe and fill the script
    // before Connect starts the reader.
    std::unique_ptr<RavoConnection> make()
    {
        return std::make_unique<RavoConnection>(std::make_unique<ScriptedReceiver>("/dev/scripted", script));
    }
};

} // namespace

// Five script entries separate the two paths. The two without data reach neither, 0x50 reaches the
// dump only, and types 3 and 9 reach both, which makes three dumped and two handled packets.
TEST_F(ConnectionTest, DispatchesByTypeAndDumpsOnlyValidPackets)
{
    std::unique_ptr<RavoConnection> connection(make());
    ASSERT_TRUE(connection->Subscribe(std::vector<std::uint8_t>{3, 9}, sink.handler(), &sink.context));
    connection->SetPacketOutput(std::make_unique<RecordingDump>(&sink));
    script->pushNoData(); // no report: not dumped, not dispatched
    script->push({0xFF, 1, 2, 3, 4, 5, 6, 7}); // 0xFF is no data as well
    script->push({0x50, 1, 1, 1, 1, 1, 1, 1}); // no subscriber: dumped only
    script->push({3, 1, 2, 3, 4, 5, 6, 7});
    script->push({9, 7, 6, 5, 4, 3, 2, 1});
    ASSERT_TRUE(connection->Connect());
    EXPECT_TRUE(connection->IsOpen());
    ASSERT_TRUE(sink.waitHandled(2));
    // Ends the reader before the lists are examined, so the counts are final.
    connection->Disconnect();
    EXPECT_FALSE(connection->IsOpen());

    std::lock_guard<std::mutex> guard(sink.mutex);
    ASSERT_EQ(sink.handled.size(), 2u);
    EXPECT_EQ(sink.handled[0], (Bytes{3, 1, 2, 3, 4, 5, 6, 7})); // exactly the packet
    EXPECT_EQ(sink.handled[1], (Bytes{9, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_NE(sink.threads[0], std::this_thread::get_id());
    ASSERT_EQ(sink.dumped.size(), 3u);
    EXPECT_EQ(sink.dumped[0][0], 0x50);
    EXPECT_EQ(sink.lost, 0);
}

// Type 20 is already taken, so the second Subscribe must fail as a whole: 21 comes first in its
// list and would stay behind if types were entered one at a time. The last line shows that
// unsubscribing types nobody holds still succeeds.
TEST_F(ConnectionTest, SubscriptionsConflictAndUnsubscribeFreesTheWholeRecord)
{
    std::unique_ptr<RavoConnection> connection(make());
    ASSERT_TRUE(connection->Subscribe(std::vector<std::uint8_t>{19, 20}, sink.handler(), &sink.context));
    EXPECT_FALSE(connection->Subscribe(std::vector<std::uint8_t>{21, 20}, sink.handler(), &sink.context));
    EXPECT_FALSE(connection->HasSubscriber(21)); // a failed Subscribe changes nothing
    EXPECT_TRUE(connection->Unsubscribe(19));
    EXPECT_FALSE(connection->HasSubscriber(20)); // the record's other type went too
    EXPECT_TRUE(connection->Unsubscribe(std::vector<std::uint8_t>{1, 2}));
}

TEST_F(ConnectionTest, CollectorRecordLeavesAfterItsCount)
{
    std::unique_ptr<RavoConnection> connection(make());
    Buffer collected;
    Subscriber collector;
    collector.context = &collected;
    // Lets the record take two packets and then drop out, for both of its types. The packets are
    // appended, so 16 bytes are collected and byte 8 is the type of the second one, 17. The third
    // packet, type 16 again, finds no record and adds nothing.
    collector.remaining = 2;
    ASSERT_TRUE(connection->AddSubscriber({16, 17}, &collector));
    ASSERT_TRUE(connection->Subscribe(3, sink.handler(), &sink.context));
    script->push({16, 1, 0, 0, 0, 0, 0, 0});
    script->push({17, 2, 0, 0, 0, 0, 0, 0});
    script->push({16, 3, 0, 0, 0, 0, 0, 0});
    // Acts as an end marker: packets are handled in order, so once this one reaches the sink the
    // three before it have been dealt with.
    script->push({3, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(connection->Connect());
    ASSERT_TRUE(sink.waitHandled(1));
    connection->Disconnect();
    EXPECT_EQ(collected.Size(), 16);
    EXPECT_EQ(collected[8], 17);
    EXPECT_FALSE(connection->HasSubscriber(16));
    EXPECT_FALSE(connection->HasSubscriber(17));
}

// Ten bytes become two writes, 8 bytes and then 2 bytes with six zeros. An empty buffer counts as
// success but writes nothing, so the total stays at two. Sending does not need Connect first.
TEST_F(ConnectionTest, SendWritesZeroPaddedChunksOfEight)
{
    std::unique_ptr<RavoConnection> connection(make());
    const std::uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(connection->Send(Buffer(bytes, 10)));
    EXPECT_TRUE(connection->Send(Buffer()));
    std::lock_guard<std::mutex> guard(script->mutex);
    ASSERT_EQ(script->writes.size(), 2u);
    EXPECT_EQ(script->writes[0], (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(script->writes[1], (Bytes{9, 10, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ConnectionTest, DisconnectWhileReadingWaitsForTheReaderAndCallsNoLostHandler)
{
    std::unique_ptr<RavoConnection> connection(make());
    std::atomic<int> lost{0};
    connection->SetLostHandler([&](RavoConnection *) { ++lost; });
    ASSERT_TRUE(connection->Subscribe(3, sink.handler(), &sink.context));
    script->repeat = true;
    script->push({3, 0, 0, 0, 0, 0, 0x60, 0});
    ASSERT_TRUE(connection->Connect());
    ASSERT_TRUE(sink.waitHandled(5));
    connection->Disconnect();
    // The run can still be obtained after Disconnect, and holding it here keeps that object alive
    // beyond the connection.
    std::shared_ptr<ReaderRun> run = connection->CurrentReader();
    ASSERT_TRUE(run);
    // The reader has ended when Disconnect returns: nothing more arrives.
    std::size_t count;
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        count = sink.handled.size();
    }
    const int reads = [&] {
        std::lock_guard<std::mutex> g(script->mutex);
        return script->reads;
    }();
    // Both counters were noted before the connection is destroyed. If they stay the same, no
    // reader was left running after Disconnect.
    connection.reset();
    std::lock_guard<std::mutex> guard(sink.mutex);
    EXPECT_EQ(sink.handled.size(), count);
    EXPECT_EQ(script->reads, reads);
    // A requested disconnect is not a loss, so the handler stays silent.
    EXPECT_EQ(lost.load(), 0);
}

TEST_F(ConnectionTest, ReadFailureEndsTheReaderAndTheLostHandlerMayDestroyTheConnection)
{
    std::unique_ptr<RavoConnection> owned = make();
    RavoConnection *connection = owned.get();
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread::id handlerThread;
    // Starts as true so that the check for false below can pass only if the handler really ran and
    // found the back end closed.
    bool openInHandler = true;
    connection->SetLostHandler([&](RavoConnection *c) {
        openInHandler = c->IsOpen();
        c->Disconnect(); // on the reader thread: must not wait for itself
        owned.reset();
        std::lock_guard<std::mutex> guard(mutex);
        handlerThread = std::this_thread::get_id();
        done = true;
        cv.notify_all();
    });
    script->push({3, 0, 0, 0, 0, 0, 0x60, 0});
    script->pushFail();
    ASSERT_TRUE(connection->Connect());
    std::shared_ptr<ReaderRun> run = connection->CurrentReader();
    ASSERT_TRUE(waitUntil(mutex, cv, [&] { return done; }));
    // The flag done is set while the reader is still inside the handler. Waiting for the run makes
    // sure the thread has left it before the mutex, the condition variable and the other captured
    // locals go out of scope.
    run->WaitUntilFinished();
    EXPECT_FALSE(openInHandler); // the back end was closed before the handler
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_FALSE(script->isOpen);
}

TEST_F(ConnectionTest, ConnectFailsWhenTheBackEndDoesNotOpenAndCanBeRetried)
{
    std::unique_ptr<RavoConnection> connection(make());
    script->openFails = true;
    EXPECT_FALSE(connection->Connect());
    EXPECT_FALSE(connection->IsOpen());
    script->openFails = false;
    EXPECT_TRUE(connection->Connect());
    EXPECT_TRUE(connection->IsOpen());
    EXPECT_TRUE(connection->Connect()); // reconnects an open connection
    // Counts attempts, including the failed one: one failure, one success and one reopening by the
    // last Connect.
    EXPECT_EQ(script->opens, 3);
}

TEST(ConnectionRegistryTest, FindsTheFirstReceiverAndRefusesOneInUse)
{
    ScriptedRegistry registry(false);
    ConnectionRegistry &r = ConnectionRegistry::Instance();
    wbapi::Port usb;
    EXPECT_EQ(r.GetConnection(usb), nullptr); // no receiver present

    registry.setPresent(true);
    std::unique_ptr<RavoConnection> first = r.GetConnection(usb);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->DevicePath(), "/dev/scripted-receiver");
    EXPECT_TRUE(r.IsInUse("/dev/scripted-receiver"));

    wbapi::Port named;
    named.set_name("/dev/scripted-receiver");
    EXPECT_EQ(r.GetConnection(named), nullptr); // named and in use
    wbapi::Port serial;
    serial.set_type(wbapi::Port_Type_SERIAL);
    EXPECT_EQ(r.GetConnection(serial), nullptr); // unnamed, but the only receiver is taken

    // The first connection object still exists here, so it is the registry entry, not the object,
    // that blocks the receiver. Remove frees the entry and leaves the object alone.
    r.Remove(named);
    std::unique_ptr<RavoConnection> second = r.GetConnection(serial); // SERIAL opens a HID receiver too
    ASSERT_TRUE(second);
    EXPECT_EQ(second->DevicePath(), "/dev/scripted-receiver");
    // The registry is a single instance shared by all tests, so an entry left behind would make
    // the receiver look taken later on.
    r.Remove(named);
}

TEST(ConnectionRegistryTest, ProcessorDisconnectWithoutAConnectionFreesTheRegistryEntry)
{
    ScriptedRegistry registry;
    wbapi::Port usb;
    std::unique_ptr<RavoConnection> taken = ConnectionRegistry::Instance().GetConnection(usb);
    ASSERT_TRUE(taken);
    wbapi::Port named;
    named.set_name("/dev/scripted-receiver");
    // The processor is given only the name and no connection, while the entry was made for another
    // owner. Disconnect must therefore free the entry by the port's name.
    DataProcessor processor(named, nullptr);
    EXPECT_FALSE(processor.HasConnection());
    processor.Disconnect();
    EXPECT_FALSE(ConnectionRegistry::Instance().IsInUse("/dev/scripted-receiver"));
}

TEST(ConnectionRegistryTest, FilePortsGetAReplayConnectionOutsideTheMap)
{
    ScriptedRegistry registry(false);
    wbapi::Port file;
    file.set_type(wbapi::Port_Type_FILE);
    file.set_name("recording.bin");
    std::unique_ptr<RavoConnection> a = ConnectionRegistry::Instance().GetConnection(file);
    // A second connection for the same file is granted, unlike a second one for a receiver, and no
    // receiver needs to be present. A missing file goes unnoticed until Connect, which then fails.
    std::unique_ptr<RavoConnection> b = ConnectionRegistry::Instance().GetConnection(file);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->DevicePath(), "recording.bin");
    EXPECT_FALSE(a->Connect()); // no such file
}
