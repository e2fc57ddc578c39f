// Connect and disconnect in a loop while packets flow, with receiver losses
// mixed in: no deadlock, no use after free (the sanitizer build runs this).
#include "scriptedreceiver.h"

#include <padlink2/board.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace kelvra;
using namespace padlinktest;

namespace {

// Runs 300 connect and disconnect rounds against an endless scripted packet stream, with a read
// failure queued in every seventh. Driverish receives the callbacks and, like a driver, calls
// Disconnect from inside the disconnect callback, so that call can meet the loop's own Disconnect.
// Its counters are atomic because callbacks and the test run on different threads.
struct Driverish {
    Board *board = nullptr;
    std::atomic<int> events{0};
    std::atomic<int> disconnects{0};
    void onEvent(const wbapi::Event &) { ++events; }
    void onDisconnect()
    {
        ++disconnects;
        board->Disconnect();
    }
};

} // namespace

TEST(PadlinkStress, ConnectAndDisconnectWhilePacketsFlow)
{
    ScriptedRegistry registry;
    Driverish driver;
    wbapi::Port port;
    port.mutable_options()->set_stroke_filter(true);
    Board board(port, reinterpret_cast<CallbackClass *>(&driver),
                reinterpret_cast<MessageCallback>(&Driverish::onEvent));
    driver.board = &board;
    board.AddDisconnectCallback(reinterpret_cast<CallbackClass *>(&driver),
                                reinterpret_cast<DisconnectCallback>(&Driverish::onDisconnect));
    // Set before the first Connect, so the seven packets below circulate for the whole test.
    registry.script->repeat = true;
    for (int i = 0; i < 6; ++i)
        registry.script->push(penAt(100 + i, 100 + i, 0x60));
    registry.script->push(penAt(110, 110, 0x61));

    int connected = 0;
    for (int round = 0; round < 300; ++round) {
        const int status = board.Connect();
        ASSERT_TRUE(status == 0 || status == 5 || status == 9) << "round " << round << " status " << status;
        if (status == 0)
            ++connected;
        const int readsBefore = [&] {
            std::lock_guard<std::mutex> guard(registry.script->mutex);
            return registry.script->reads;
        }();
        registry.script->waitReads(readsBefore + 3, std::chrono::seconds(5));
        if (round % 7 == 3) {
            // Pull the receiver out while the controlling thread also
            // disconnects: either side may win.
            std::lock_guard<std::mutex> guard(registry.script->mutex);
            // Placed in front so the very next read fails. If Disconnect wins, the step stays
            // queued and hits a later round.
            registry.script->steps.push_front({ReceiverScript::Fail, {}});
        }
        if (round % 2 == 0)
            (void)board.IsConnected();
        board.Disconnect();
    }
    // Failures are queued in rounds 3, 10, up to 297, 43 in all; if each cost one connection, 257
    // would remain.
    EXPECT_GT(connected, 250);
    EXPECT_GT(driver.events.load(), 0);
}
