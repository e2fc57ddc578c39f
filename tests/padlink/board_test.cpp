// kelvra::Board over the scripted receiver: event sequence, callback order,
// status codes and the lost-receiver path.
#include "dataprocessor.h"
#include "scriptedreceiver.h"

#include <padlink2/board.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

using namespace kelvra;
using namespace padlinktest;

namespace {

// A caller of the Board, as the driver is: its member functions are handed
// over as CallbackClass members.
struct Listener
{
    // Guards the event and disconnect records below, which the reader thread writes while the test
    // thread waits on cv. The fields board and disconnectInCallback are read without it, so a test
    // must set them before Connect starts the reader.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<wbapi::Event> events;
    // Filled in step with events: entry i is the thread that delivered events[i].
    std::vector<std::thread::id> eventThreads;
    int disconnects = 0;
    std::thread::id disconnectThread;
    Board *board = nullptr;
    bool disconnectInCallback = false;
    // Shared by several listeners to record who was called first. Each listener locks only its own
    // mutex, so this works only while all callbacks come from one thread.
    std::vector<int> *order = nullptr;
    int id = 0;

    void onEvent(const wbapi::Event &event)
    {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
        eventThreads.push_back(std::this_thread::get_id());
        if (order)
            order->push_back(id);
        cv.notify_all();
    }
    void onDisconnect()
    {
        // Disconnect runs before the lock is taken and before the count goes up. A test that has
        // seen the new count therefore knows that the Board's Disconnect has already returned, and
        // no listener lock is held while the Board works.
        if (disconnectInCallback && board)
            board->Disconnect();
        std::lock_guard<std::mutex> guard(mutex);
        ++disconnects;
        disconnectThread = std::this_thread::get_id();
        cv.notify_all();
    }
    bool waitEvents(std::size_t n)
    {
        // The test is >= and not ==, because the reader may deliver further events before the
        // waiting thread wakes up.
        return waitUntil(mutex, cv, [&] { return events.size() >= n; });
    }
    bool waitDisconnects(int n)
    {
        return waitUntil(mutex, cv, [&] { return disconnects >= n; });
    }
    // Returns a copy made under the lock, so the caller can compare it while callbacks may still
    // be adding events.
    std::vector<wbapi::Event_Type> types()
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<wbapi::Event_Type> result;
        for (const auto &e : events)
            result.push_back(e.type());
        return result;
    }
};

CallbackClass *asCallbackObject(Listener *l)
{
    return reinterpret_cast<CallbackClass *>(l);
}
// Register it only together with a pointer from asCallbackObject, since the member it names works
// on a Listener's fields.
MessageCallback eventCallback()
{
    return reinterpret_cast<MessageCallback>(&Listener::onEvent);
}
DisconnectCallback disconnectCallback()
{
    return reinterpret_cast<DisconnectCallback>(&Listener::onDisconnect);
}

// Builds a decoded point without going through a packet. The tip is down for status 1 only, so a
// point with status 2 counts as a lifted pen and carries tip false.
BoardPoint point(double x, double y, int status)
{
    BoardPoint p;
    p.x = x;
    p.y = y;
    p.status = status;
    p.pen.set_tip(status == 1);
    return p;
}

} // namespace

// ProcessOutput is called directly, without Connect, so the callbacks run on this thread and have
// finished when it returns. The kind of event depends on the previous point: statuses 1, 1, 2, 1
// give down, move, up, down. The last point is a move only because the status event in between
// left the remembered status at 1.
TEST(BoardEvents, DownMoveUpSequenceFollowsTheLastPoint)
{
    Listener listener;
    Board board(wbapi::Port(), asCallbackObject(&listener), eventCallback());
    board.ProcessOutput(point(1, 2, 1));
    board.ProcessOutput(point(3, 4, 1));
    board.ProcessOutput(point(5, 6, 2));
    board.ProcessOutput(point(7, 8, 1));
    wbapi::Event status;
    status.set_type(wbapi::Event_Type_STATUS_FC);
    board.SendMessageToClient(status); // does not change the last point
    board.ProcessOutput(point(9, 9, 1));
    using E = wbapi::Event;
    EXPECT_EQ(listener.types(),
              (std::vector<wbapi::Event_Type>{E::PEN_DOWN, E::PEN_MOVE, E::PEN_UP, E::PEN_DOWN, E::STATUS_FC,
                                              E::PEN_MOVE}));
    // Index 1 is the second point, (3, 4), which shows that each event carries its own point and
    // not the one before it.
    EXPECT_EQ(listener.events[1].point().x(), 3);
    EXPECT_EQ(listener.events[1].point().y(), 4);
    EXPECT_TRUE(listener.events[1].point().pen_info().tip());
    EXPECT_FALSE(listener.events[2].point().pen_info().tip());
    EXPECT_FALSE(listener.events[4].has_point());
}

// Both listeners sit in one array, so pair[0] is certain to have the lower address; two separate
// locals would have no defined order. Registering pair[1] first then tells address order from
// registration order: the latter would give 1, 0.
TEST(BoardEvents, CallbacksRunInAscendingOrderOfTheirObjects)
{
    Listener pair[2];
    std::vector<int> order;
    pair[0].id = 0;
    pair[1].id = 1;
    pair[0].order = pair[1].order = &order;
    // Register the higher address first.
    Board board(wbapi::Port(), asCallbackObject(&pair[1]), eventCallback());
    board.AddCallback(asCallbackObject(&pair[0]), eventCallback());
    board.ProcessOutput(point(1, 1, 1));
    EXPECT_EQ(order, (std::vector<int>{0, 1}));

    testing::internal::CaptureStderr();
    // Four calls run under one capture: a repeated add, a null object, a valid removal and a
    // removal of an object already gone. Three of them must leave their own message, and the text
    // includes the full function signature, so changing a signature changes the expected output.
    board.AddCallback(asCallbackObject(&pair[0]), eventCallback()); // replaces, once
    board.AddCallback(nullptr, eventCallback());
    board.RemoveCallback(asCallbackObject(&pair[1]));
    board.RemoveCallback(asCallbackObject(&pair[1]));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        messages.find("void kelvra::Board::AddCallback(kelvra::CallbackClass*, kelvra::MessageCallback): "
                      "object already has callback in map, overwriting it\n"),
        std::string::npos);
    EXPECT_NE(messages.find(": passed in object was NULL!\n"), std::string::npos);
    EXPECT_NE(
        messages.find(
            "void kelvra::Board::RemoveCallback(kelvra::CallbackClass*): object was not in callback map\n"),
        std::string::npos);
    // Only pair[0] is left. A single 0 proves two things: the repeated add did not create a second
    // entry, which would give 0, 0, and the removed listener is no longer called.
    order.clear();
    board.ProcessOutput(point(1, 1, 2));
    EXPECT_EQ(order, (std::vector<int>{0}));
}

// With a port of type NONE the Board has no data processor, so calls that need one answer 3. The
// value 42 is a marker: it must survive, because a refused call may not write to its output
// argument.
TEST(BoardStatus, NonePortAndMiscellaneousAnswers)
{
    wbapi::Port none;
    none.set_type(wbapi::Port_Type_NONE);
    Listener listener;
    Board board(none, asCallbackObject(&listener), eventCallback());
    EXPECT_EQ(board.Connect(), 3);
    EXPECT_FALSE(board.IsConnected());
    EXPECT_EQ(board.get_data_processor(), nullptr);
    int features = 42;
    EXPECT_EQ(board.GetHardwareFeatures(0, &features), 3);
    EXPECT_EQ(features, 42);
    board.Disconnect(); // nothing to do
}

TEST(BoardStatus, ConnectAnswersTheProcessorsCodes)
{
    ScriptedRegistry registry(false);
    Listener listener;
    Board board(wbapi::Port(), asCallbackObject(&listener), eventCallback());
    EXPECT_EQ(board.Connect(), 5); // no receiver plugged in

    registry.setPresent(true);
    // The receiver is now found but cannot be opened, which has a code of its own: 5 means no
    // receiver could be had, 6 means that opening it failed.
    registry.script->openFails = true;
    EXPECT_EQ(board.Connect(), 6);
    EXPECT_FALSE(board.IsConnected());
    registry.script->openFails = false;
    EXPECT_EQ(board.Connect(), 0); // reuses the connection kept after the failed open
    EXPECT_TRUE(board.IsConnected());
    EXPECT_EQ(board.get_port().name(), ""); // the Board's own port
    EXPECT_EQ(board.get_data_processor()->port().name(), "/dev/scripted-receiver"); // the processor's

    wbapi::HardwareInfo info;
    EXPECT_EQ(board.GetHardwareInfo(0, &info), 0);
    EXPECT_EQ(info.version(), "6.00.0");
    // Index 1 is refused with 16, while index 0 is answered.
    EXPECT_EQ(board.GetHardwareInfo(1, &info), 16);
    // A bare DataProcessor reports 0 points until SetPodLocation is called. The test never calls
    // it here, so 9 shows that the connected Board has set up the grid itself.
    EXPECT_EQ(board.GetNumCalibrationPoints(), 9);

    // Another board finds the receiver in use.
    Listener other;
    Board second(wbapi::Port(), asCallbackObject(&other), eventCallback());
    // The only receiver is held by the first board, and the answer is the same 5 as with nothing
    // plugged in, so a caller cannot tell the two cases apart by the code.
    EXPECT_EQ(second.Connect(), 5);

    // Connecting again without Disconnect: 9, and the points keep coming.
    EXPECT_EQ(board.Connect(), 9);
    EXPECT_TRUE(board.IsConnected());
    // The packet is pushed after the refused Connect, so its event can only come from a reader
    // that is still running.
    registry.script->push(penAt(10, 10, 0x60));
    ASSERT_TRUE(listener.waitEvents(1));

    board.Disconnect();
    EXPECT_FALSE(board.IsConnected());
    EXPECT_EQ(second.Connect(), 0); // the registry entry was freed
    second.Disconnect();
}

TEST(BoardStatus, PacketsFromTheReceiverBecomeEventsOnTheReaderThread)
{
    ScriptedRegistry registry;
    Listener listener;
    Board board(wbapi::Port(), asCallbackObject(&listener), eventCallback());
    // The script is filled before Connect, so the reader finds the whole sequence waiting. Five
    // entries give four events: the entry without data yields none, 0x60 twice gives down and
    // move, 0x61 gives up, and 0xFD becomes a button event whatever its position.
    registry.script->push(penAt(100, 200, 0x60));
    registry.script->pushNoData();
    registry.script->push(penAt(101, 201, 0x60));
    registry.script->push(penAt(102, 202, 0x61));
    registry.script->push(positionPacket(3, 0, 0, 0xFD));
    ASSERT_EQ(board.Connect(), 0);
    ASSERT_TRUE(listener.waitEvents(4));
    board.Disconnect();
    using E = wbapi::Event;
    EXPECT_EQ(listener.types(),
              (std::vector<wbapi::Event_Type>{E::PEN_DOWN, E::PEN_MOVE, E::PEN_UP, E::SYSTEM_5_BUTTON_UP}));
    EXPECT_DOUBLE_EQ(listener.events[0].point().x(), 100);
    EXPECT_DOUBLE_EQ(listener.events[0].point().y(), 200);
    // Callbacks arrive on the reader thread, not on the thread that called Connect, so a real
    // listener has to do its own locking.
    EXPECT_NE(listener.eventThreads[0], std::this_thread::get_id());
}

TEST(BoardUnplug, DisconnectCallbacksRunOnceOnTheReaderThreadAndMayDisconnect)
{
    ScriptedRegistry registry;
    Listener listener;
    Listener watcher;
    Board board(wbapi::Port(), asCallbackObject(&listener), eventCallback());
    listener.board = &board;
    listener.disconnectInCallback = true;
    board.AddDisconnectCallback(asCallbackObject(&listener), disconnectCallback());
    // The watcher does nothing but count. It shows that a Disconnect made inside one callback does
    // not keep the other registered object from being told.
    board.AddDisconnectCallback(asCallbackObject(&watcher), disconnectCallback());
    registry.script->push(penAt(1, 1, 0x60));
    registry.script->pushFail(); // unplugged
    ASSERT_EQ(board.Connect(), 0);
    ASSERT_TRUE(listener.waitDisconnects(1));
    ASSERT_TRUE(watcher.waitDisconnects(1));
    EXPECT_NE(listener.disconnectThread, std::this_thread::get_id());
    EXPECT_FALSE(board.IsConnected());

    // The receiver is back: the Board connects again, and a second unplug
    // is reported once more.
    registry.script->pushFail();
    // No callback is registered again: the registrations outlast both the loss and the Disconnect.
    // This time the script fails at once, so a loss is reported even if no packet came first.
    ASSERT_EQ(board.Connect(), 0);
    ASSERT_TRUE(listener.waitDisconnects(2));
    std::lock_guard<std::mutex> guard(listener.mutex);
    // The wait above is also satisfied by more than two calls, so the exact number is checked
    // separately.
    EXPECT_EQ(listener.disconnects, 2);
}

TEST(BoardUnplug, DestroyingTheBoardWhileTheLostHandlerRunsIsSafe)
{
    // The controlling thread tears the Board down while the reader reports
    // the loss; whichever comes first, nothing is used after it is gone.
    for (int round = 0; round < 20; ++round) {
        ScriptedRegistry registry;
        Listener listener;
        auto board = std::make_unique<Board>(wbapi::Port(), asCallbackObject(&listener), eventCallback());
        listener.board = board.get();
        listener.disconnectInCallback = true;
        board->AddDisconnectCallback(asCallbackObject(&listener), disconnectCallback());
        registry.script->pushFail();
        ASSERT_EQ(board->Connect(), 0);
        // Follows Connect directly, with no wait for the callback, so the destructor may run
        // before, during or after the loss report.
        board.reset();
    }
}

TEST(BoardOptions, RawDumpStartsAndStopsWhileConnected)
{
    ScriptedRegistry registry;
    Listener listener;
    Board board(wbapi::Port(), asCallbackObject(&listener), eventCallback());

    testing::internal::CaptureStderr();
    wbapi::PortOptions noPath;
    noPath.set_packet_output_type(wbapi::PortOptions_PacketOutputType_RAW);
    // The complaint comes from DataProcessor although Connect has not been called, so the Board
    // already has a processor that receives the options.
    board.set_port_options(noPath);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        messages.find("void kelvra::DataProcessor::SetOptions(const kelvra::wbapi::PortOptions&) packet raw "
                      "output set, but no output path provided!\n"),
        std::string::npos);

    ASSERT_EQ(board.Connect(), 0);
    wbapi::PortOptions raw;
    raw.set_packet_output_type(wbapi::PortOptions_PacketOutputType_RAW);
    raw.set_output_path("dump.bin");
    board.set_port_options(raw);
    EXPECT_EQ(board.get_port().options().output_path(), "dump.bin");
    registry.script->push(penAt(1, 1, 0x60));
    registry.script->push(penAt(2, 2, 0x60));
    // Both packets must be through before the recording is switched off; otherwise the reader
    // could take one of them after the file is closed and the dump would come out short.
    ASSERT_TRUE(listener.waitEvents(2));

    wbapi::PortOptions none;
    none.set_packet_output_type(wbapi::PortOptions_PacketOutputType_NONE);
    board.set_port_options(none); // closes the file
    registry.script->push(penAt(3, 3, 0x60));
    // Waiting for the third event proves that its packet was read, so its absence from the file
    // means it was left out and not merely late.
    ASSERT_TRUE(listener.waitEvents(3));
    board.Disconnect();

    std::ifstream in("dump.bin", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each record takes 16 bytes: 8 bytes in front, then the 8-byte packet. Two records make 32,
    // with the packets at offsets 8 and 24. A recorded third packet would make it 48.
    ASSERT_EQ(file.size(), 32u);
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 16), penAt(1, 1, 0x60));
    EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 32), penAt(2, 2, 0x60));
}

TEST(BoardOptions, RawDumpSetBeforeConnectIsAppliedOnConnectAndSurvivesAnUnplug)
{
    ScriptedRegistry registry;
    Listener listener;
    wbapi::Port port;
    // The options travel inside the port given to the constructor, and set_port_options is never
    // called, so Connect has to put them into effect.
    port.mutable_options()->set_packet_output_type(wbapi::PortOptions_PacketOutputType_RAW);
    port.mutable_options()->set_output_path("early.bin");
    Board board(port, asCallbackObject(&listener), eventCallback());
    listener.board = &board;
    listener.disconnectInCallback = true;
    board.AddDisconnectCallback(asCallbackObject(&listener), disconnectCallback());
    registry.script->push(penAt(1, 1, 0x60));
    registry.script->pushFail(); // unplugged after one packet
    ASSERT_EQ(board.Connect(), 0);
    ASSERT_TRUE(listener.waitDisconnects(1));

    // Plugged in again: the recording goes on instead of starting over.
    registry.script->push(penAt(2, 2, 0x60));
    ASSERT_EQ(board.Connect(), 0);
    // The listener counts across both connections: the first event dates from before the unplug,
    // the second from after it.
    ASSERT_TRUE(listener.waitEvents(2));
    board.Disconnect();
    std::ifstream in("early.bin", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file started afresh on the second Connect would hold only 16 bytes and lose the first
    // packet.
    ASSERT_EQ(file.size(), 32u);
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 16), penAt(1, 1, 0x60));
    EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 32), penAt(2, 2, 0x60));
}

TEST(BoardUnplug, DestroyingAConnectedBoardStopsItsReader)
{
    ScriptedRegistry registry;
    Listener listener;
    auto board = std::make_unique<Board>(wbapi::Port(), asCallbackObject(&listener), eventCallback());
    // With repeat set, the single packet pushed below is delivered over and over, so the reader is
    // still busy when the board is destroyed.
    registry.script->repeat = true;
    registry.script->push(penAt(5, 5, 0x60));
    ASSERT_EQ(board->Connect(), 0);
    ASSERT_TRUE(listener.waitEvents(3));
    board.reset(); // waits for the reader: no event arrives afterwards
    const std::size_t seen = listener.events.size();
    const int reads = registry.script->reads;
    std::lock_guard<std::mutex> guard(registry.script->mutex);
    EXPECT_EQ(registry.script->reads, reads);
    EXPECT_EQ(listener.events.size(), seen);
    // No Disconnect was called: the destructor alone closes the back end and frees the registry
    // entry.
    EXPECT_FALSE(registry.script->isOpen);
    EXPECT_FALSE(ConnectionRegistry::Instance().IsInUse("/dev/scripted-receiver"));
}

TEST(BoardStatus, ANewPortWhileConnectedStillFreesTheReceiverAtDisconnect)
{
    // The driver switches the connection type (set_port with a port that
    // names no device, or a replay file) and then reconnects: the receiver
    // it held must be free again, or it can never be opened again.
    ScriptedRegistry registry;
    Listener listener;
    Board board(wbapi::Port(), asCallbackObject(&listener), eventCallback());
    ASSERT_EQ(board.Connect(), 0);

    wbapi::Port replay;
    replay.set_type(wbapi::Port_Type_FILE);
    replay.set_name("no-such-recording.bin");
    board.set_port(replay);
    // The Board's port now names the replay file, so the entry to free cannot be looked up from
    // it; it has to be that of the receiver actually held.
    board.Disconnect();
    EXPECT_FALSE(ConnectionRegistry::Instance().IsInUse("/dev/scripted-receiver"));

    board.set_port(wbapi::Port()); // back to the receiver
    board.Disconnect();
    EXPECT_EQ(board.Connect(), 0);
    // The other variant: the new port has no name at all. The Connect that follows shows that the
    // receiver can really be opened again, beyond no longer being listed as in use.
    board.set_port(wbapi::Port());
    board.Disconnect();
    EXPECT_FALSE(ConnectionRegistry::Instance().IsInUse("/dev/scripted-receiver"));
    EXPECT_EQ(board.Connect(), 0);
    board.Disconnect();
}
