// Connect and disconnect in a loop while packets flow, with receiver losses
// mixed in: no deadlock, no use after free (the sanitizer build runs this).
#include "scriptedreceiver.h"

#include <padlink2/board.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace kelvra;
using namespace padlinktest;

namespace {

struct Driverish
{
    Board *board = nullptr;
    ReceiverScript *script = nullptr;
    std::atomic<int> events{0};
    std::atomic<int> disconnects{0};
    void onEvent(const wbapi::Event &) { ++events; }
    void onDisconnect()
    {
        board->Disconnect();
        {
            std::lock_guard<std::mutex> guard(script->mutex);
            ++disconnects;
        }
        script->changed.notify_all();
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
    driver.script = registry.script.get();
    board.AddDisconnectCallback(reinterpret_cast<CallbackClass *>(&driver),
                                reinterpret_cast<DisconnectCallback>(&Driverish::onDisconnect));
    registry.script->repeat = true;
    for (int i = 0; i < 6; ++i)
        registry.script->push(penAt(100 + i, 100 + i, 0x60));
    registry.script->push(penAt(110, 110, 0x61));

    int connected = 0;
    ReceiverScript &script = *registry.script;
    for (int round = 0; round < 300; ++round) {
        int readsBefore, lostBefore;
        {
            std::lock_guard<std::mutex> guard(script.mutex);
            readsBefore = script.reads;
            lostBefore = driver.disconnects;
        }
        const int status = board.Connect();
        ASSERT_TRUE(status == 0 || status == 5 || status == 9) << "round " << round << " status " << status;
        if (status == 0)
            ++connected;
        // Let a few packets through, unless a loss left over from the last
        // round ends this connection at once.
        std::unique_lock<std::mutex> guard(script.mutex);
        ASSERT_TRUE(script.changed.wait_for(
            guard, std::chrono::seconds(30),
            [&] { return script.reads >= readsBefore + 3 || driver.disconnects > lostBefore; }))
            << "round " << round << " status " << status << " reads " << script.reads - readsBefore
            << " open " << script.isOpen << " steps " << script.steps.size() << " front fail "
            << (!script.steps.empty() && script.steps.front().kind == ReceiverScript::Fail) << " lost "
            << driver.disconnects - lostBefore;
        guard.unlock();
        if (round % 7 == 3) {
            // Pull the receiver out while the controlling thread also
            // disconnects: either side may win.
            std::lock_guard<std::mutex> guard(registry.script->mutex);
            registry.script->steps.push_front({ReceiverScript::Fail, {}});
        }
        if (round % 2 == 0)
            (void)board.IsConnected();
        board.Disconnect();
    }
    EXPECT_GT(connected, 250);
    EXPECT_GT(driver.events.load(), 0);
}
