// End to end through the public header only: a packet file written here
// replays through a Board on a FILE port.
#include <padlink2/board.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Plays a hand-written packet file through a Board and checks the events, the disconnect at the
// end of the file and a second play, along with a refused port, message defaults and exported
// symbols. The callbacks fill a Caller while the test thread waits on its condition variable, so
// the mutex guards what they share. The board pointer has to be set before Connect, because
// onDisconnect goes through it.
struct Caller
{
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<kelvra::wbapi::Event> events;
    bool disconnected = false;
    bool eventsBeforeDisconnect = false;
    std::thread::id disconnectThread;
    kelvra::Board *board = nullptr;

    void onEvent(const kelvra::wbapi::Event &event)
    {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
    }
    void onDisconnect()
    {
        // Runs before the mutex is taken, so an onEvent on another thread can still get the lock
        // while the board shuts down.
        board->Disconnect(); // what the driver does
        std::lock_guard<std::mutex> guard(mutex);
        eventsBeforeDisconnect = events.size() == 5;
        disconnected = true;
        disconnectThread = std::this_thread::get_id();
        cv.notify_all();
    }
};

// Appends a 16-byte record: the delay lowest byte first, then the packet. A delay of 2 becomes 02
// and seven zero bytes. The packet must hold at least eight bytes, since its size is not checked.
void record(std::ofstream &out, std::int64_t delay, std::vector<std::uint8_t> packet)
{
    for (int i = 0; i < 8; ++i)
        out.put(static_cast<char>(static_cast<std::uint64_t>(delay) >> (8 * i)));
    out.write(reinterpret_cast<const char *>(packet.data()), 8);
}

} // namespace

TEST(PadlinkPublic, NonePortIsNotSupported)
{
    kelvra::wbapi::Port port;
    port.set_type(kelvra::wbapi::Port::NONE);
    Caller caller;
    kelvra::Board board(port, reinterpret_cast<kelvra::CallbackClass *>(&caller),
                        reinterpret_cast<kelvra::MessageCallback>(&Caller::onEvent));
    EXPECT_EQ(board.Connect(), kelvra::STATUS_NOT_SUPPORTED);
    EXPECT_FALSE(board.IsConnected());
}

TEST(PadlinkPublic, MessagesHaveFlagsAndDefaults)
{
    kelvra::wbapi::Event event;
    EXPECT_FALSE(event.has_point());
    EXPECT_EQ(event.point().x(), 0);
    EXPECT_FALSE(event.point().pen_info().tip());
    // Asking for the mutable point is what marks it as present; CopyFrom must carry both that mark
    // and the value.
    event.mutable_point()->set_x(3);
    kelvra::wbapi::Event copy;
    copy.CopyFrom(event);
    EXPECT_TRUE(copy.has_point());
    EXPECT_EQ(copy.point().x(), 3);
    copy.Clear();
    EXPECT_FALSE(copy.has_point());
    kelvra::wbapi::Port port;
    // A default value and a set field differ: the type reads as USB although has_type is false.
    EXPECT_EQ(port.type(), kelvra::wbapi::Port::USB);
    EXPECT_FALSE(port.has_type());
    EXPECT_FALSE(port.options().stroke_filter());
    EXPECT_TRUE(kelvra::wbapi::Event_Type_IsValid(8));
    EXPECT_FALSE(kelvra::wbapi::Event_Type_IsValid(9));
    // Type 1 is rejected though the larger 4 is accepted, so an upper bound alone cannot decide
    // validity.
    EXPECT_FALSE(kelvra::wbapi::Port_Type_IsValid(1));
    EXPECT_TRUE(kelvra::wbapi::Port_Type_IsValid(4));
}

TEST(PadlinkPublic, RecordedPacketsReplayThroughABoardOnAFilePort)
{
    {
        std::ofstream out("session.bin", std::ios::binary);
        // Bytes 1-2 give 0x0320 = 800 quarter units, so y = 200; bytes 3-4 give 0x4080 = 16512,
        // and 16512 / 4 - 4096 makes x = 32.
        record(out, 0, {3, 0x20, 0x03, 0x80, 0x40, 0, 0x60, 0}); // down at (32, 200)
        record(out, 2, {3, 0x28, 0x03, 0x90, 0x40, 0, 0x60, 0}); // move
        record(out, 2, {0xD0, 0, 0, 0, 0, 0, 0, 0}); // no subscriber
        record(out, 2, {3, 0x30, 0x03, 0xA0, 0x40, 0, 0x61, 0}); // up
        record(out, 2, {3, 0, 0, 0, 0, 0, 0xFD, 0}); // board button 5
        // The recording stops with the pen down, and the expected list ends in PEN_DOWN: no
        // closing PEN_UP is added.
        record(out, 2, {3, 0x30, 0x03, 0xA0, 0x40, 0, 0x60, 0}); // down again
    }
    kelvra::wbapi::Port port;
    port.set_type(kelvra::wbapi::Port::FILE);
    port.set_name("session.bin");
    Caller caller;
    kelvra::Board board(port, reinterpret_cast<kelvra::CallbackClass *>(&caller),
                        reinterpret_cast<kelvra::MessageCallback>(&Caller::onEvent));
    caller.board = &board;
    board.AddDisconnectCallback(reinterpret_cast<kelvra::CallbackClass *>(&caller),
                                reinterpret_cast<kelvra::DisconnectCallback>(&Caller::onDisconnect));
    ASSERT_EQ(board.Connect(), kelvra::STATUS_SUCCESS);
    {
        std::unique_lock<std::mutex> guard(caller.mutex);
        ASSERT_TRUE(caller.cv.wait_for(guard, std::chrono::seconds(30), [&] { return caller.disconnected; }));
    }
    // Holds as soon as the wait ends, because onDisconnect calls Disconnect before it sets the
    // flag.
    EXPECT_FALSE(board.IsConnected());
    EXPECT_TRUE(caller.eventsBeforeDisconnect);
    EXPECT_NE(caller.disconnectThread, std::this_thread::get_id());
    using E = kelvra::wbapi::Event;
    std::vector<kelvra::wbapi::Event_Type> types;
    for (const auto &e : caller.events)
        types.push_back(e.type());
    // Six records give five events, as the 0xD0 packet yields none.
    EXPECT_EQ(types,
              (std::vector<kelvra::wbapi::Event_Type>{E::PEN_DOWN, E::PEN_MOVE, E::PEN_UP,
                                                      E::SYSTEM_5_BUTTON_UP, E::PEN_DOWN}));
    EXPECT_DOUBLE_EQ(caller.events[0].point().x(), 32);
    EXPECT_DOUBLE_EQ(caller.events[0].point().y(), 200);
    EXPECT_TRUE(caller.events[0].point().pen_info().tip());
    EXPECT_DOUBLE_EQ(caller.events[2].point().x(), 40);
    EXPECT_FALSE(caller.events[3].has_point());

    // The file can be played again once the board has been disconnected.
    caller.disconnected = false;
    // Without resetting both, the wait below would pass at once on the old flag and the count
    // would include the first run's five events.
    caller.events.clear();
    ASSERT_EQ(board.Connect(), kelvra::STATUS_SUCCESS);
    std::unique_lock<std::mutex> guard(caller.mutex);
    ASSERT_TRUE(caller.cv.wait_for(guard, std::chrono::seconds(30), [&] { return caller.disconnected; }));
    EXPECT_EQ(caller.events.size(), 5u);
}

TEST(PublicHeader, TheLibraryExportsOnlyItsPublicApi)
{
    // The board's operations are there; an inner class's are not.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "_ZN6kelvra5Board7ConnectEv"), nullptr);
    for (const char *inner :
         {"_ZN6kelvra13DataProcessor13ProcessPacketEPNS_14RavoConnectionE",
          "_ZN6kelvra14RavoConnection7ConnectEv", "_ZN6kelvra18ConnectionRegistry8InstanceEv",
          "_ZN6kelvra17FileRavoInterface4OpenEv"})
        EXPECT_EQ(dlsym(RTLD_DEFAULT, inner), nullptr) << inner;
}
