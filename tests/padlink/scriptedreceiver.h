/*
 * Lets tests drive a connection from a queue of scripted reads. ScriptedRegistry installs a back
 * end whose receivers all share one ReceiverScript; the connection's reads take steps from it
 * while the test adds steps and waits on its counters. Because the script outlives each receiver,
 * unread steps and counts carry over from one connection to the next. Create the registry before
 * the Board or connection that uses it, so that it is destroyed after them.
 */
#pragma once
// A scripted receiver for the connection registry's test seam: tests queue
// packets, "no data" reads and a read failure (the receiver unplugged), and
// read back what was written towards the receiver. No hardware is touched.
#include "ravoconnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace padlinktest {

using Bytes = std::vector<std::uint8_t>;

// State shared by the test and the reading thread, all guarded by mutex. The push and wait helpers
// lock it themselves, so calling them with it held would deadlock; code that already holds it
// edits steps directly.
struct ReceiverScript
{
    enum Kind { Data, NoData, Fail };
    struct Step
    {
        Kind kind;
        Bytes bytes;
    };

    std::mutex mutex;
    // Signalled by every Read, not by the push helpers: Read does not block on an empty queue, so
    // nobody waits for new steps.
    std::condition_variable changed;
    std::deque<Step> steps;
    bool openFails = false;
    bool repeat = false; // endless stream: re-queue every data step once read
    bool isOpen = false;
    // Counts attempts, including those refused through openFails.
    int opens = 0;
    // Counts every Read call, even one that finds the queue empty or the receiver closed.
    int reads = 0;
    std::vector<Bytes> writes;
    std::thread::id readerThread;

    void push(const Bytes &bytes)
    {
        std::lock_guard<std::mutex> guard(mutex);
        steps.push_back({Data, bytes});
    }
    void pushNoData()
    {
        std::lock_guard<std::mutex> guard(mutex);
        steps.push_back({NoData, {}});
    }
    void pushFail()
    {
        std::lock_guard<std::mutex> guard(mutex);
        steps.push_back({Fail, {}});
    }
    // Waits (bounded) until every queued step has been read.
    bool waitDrained(std::chrono::milliseconds bound = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> guard(mutex);
        // Read signals before it removes the step but keeps the mutex until it returns, so this
        // check sees the queue after the removal. With repeat on, a queued data step keeps the
        // queue from emptying and the wait times out with false.
        return changed.wait_for(guard, bound, [this] { return steps.empty(); });
    }
    // The count is a total since the script was made: with 40 reads done, pass 43 to wait for
    // three more.
    bool waitReads(int count, std::chrono::milliseconds bound = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, bound, [&] { return reads >= count; });
    }
};

class ScriptedReceiver : public kelvra::RavoInterface
{
public:
    ScriptedReceiver(std::string path, std::shared_ptr<ReceiverScript> script)
        : path_(std::move(path)), script_(std::move(script))
    {
    }

    bool Open() override
    {
        std::lock_guard<std::mutex> guard(script_->mutex);
        ++script_->opens;
        if (script_->openFails)
            return false;
        // Steps left from an earlier connection stay queued and are read next.
        script_->isOpen = true;
        return true;
    }
    void Close() override
    {
        std::lock_guard<std::mutex> guard(script_->mutex);
        script_->isOpen = false;
    }
    bool IsOpen() const override
    {
        std::lock_guard<std::mutex> guard(script_->mutex);
        return script_->isOpen;
    }
    std::string Path() const override { return path_; }

    bool Read(kelvra::Buffer &packet) override
    {
        std::lock_guard<std::mutex> guard(script_->mutex);
        script_->readerThread = std::this_thread::get_id();
        ++script_->reads;
        script_->changed.notify_all();
        // Checked before the queue, so a read after Close uses up no step.
        if (!script_->isOpen)
            return false;
        // An empty queue answers at once with a packet starting 0xFF, the same as a NoData step.
        if (script_->steps.empty()) {
            const std::uint8_t none[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
            packet.Assign(none, 8);
            return true;
        }
        ReceiverScript::Step step = script_->steps.front();
        script_->steps.pop_front();
        // Data goes to the back, so A, B, C becomes B, C, A. NoData and Fail steps are used once
        // even in repeat mode.
        if (script_->repeat && step.kind == ReceiverScript::Data)
            script_->steps.push_back(step);
        switch (step.kind) {
        case ReceiverScript::Data:
            packet.Assign(step.bytes.data(), static_cast<int>(step.bytes.size()));
            return true;
        case ReceiverScript::NoData: {
            const std::uint8_t none[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
            packet.Assign(none, 8);
            return true;
        }
        case ReceiverScript::Fail:
            return false;
        }
        return false;
    }

    int Write(const kelvra::Buffer &bytes) override
    {
        std::lock_guard<std::mutex> guard(script_->mutex);
        // Recorded whether or not the receiver is open, and reported as fully written.
        script_->writes.emplace_back(bytes.Data(), bytes.Data() + bytes.Size());
        return bytes.Size();
    }

private:
    std::string path_;
    std::shared_ptr<ReceiverScript> script_;
};

// Installs the scripted receiver in the registry for one test.
class ScriptedRegistry
{
public:
    explicit ScriptedRegistry(bool present = true)
        : script(std::make_shared<ReceiverScript>()), present_(std::make_shared<std::atomic<bool>>(present))
    {
        // The lambdas hold shared pointers of their own instead of this object, so the script and
        // flag live as long as the back end does.
        auto shared = script;
        auto present_flag = present_;
        kelvra::RavoConnection::SetIdleWait(1);
        kelvra::ConnectionRegistry::Instance().SetBackEnd(
            [present_flag] {
                return *present_flag ? std::vector<std::string>{"/dev/scripted-receiver"}
                                     : std::vector<std::string>{};
            },
            [shared](const std::string &path) {
                return std::unique_ptr<kelvra::RavoInterface>(
                    std::make_unique<ScriptedReceiver>(path, shared));
            });
    }
    ~ScriptedRegistry()
    {
        // The registry and idle wait are process-wide; restoring them keeps the script out of
        // later tests. For the same reason, two of these must not overlap.
        kelvra::ConnectionRegistry::Instance().ResetBackEnd();
        kelvra::RavoConnection::SetIdleWait(10);
    }
    // Changes what the next listing returns; a receiver already open stays open.
    void setPresent(bool present) { *present_ = present; }

    std::shared_ptr<ReceiverScript> script;

private:
    std::shared_ptr<std::atomic<bool>> present_;
};

// Builds an 8-byte position packet.
inline Bytes positionPacket(std::uint8_t type, std::uint16_t first, std::uint16_t second, std::uint8_t status,
                            std::uint8_t aux = 0)
{
    // Both values go lowest byte first: 800 (0x0320) becomes 0x20, 0x03.
    return {type,
            static_cast<std::uint8_t>(first & 0xFF),
            static_cast<std::uint8_t>(first >> 8),
            static_cast<std::uint8_t>(second & 0xFF),
            static_cast<std::uint8_t>(second >> 8),
            0,
            status,
            aux};
}

// A quarter-unit packet (type 3) placing the pen at board position (x, y).
inline Bytes penAt(double x, double y, std::uint8_t status)
{
    // The first field carries y, the second x shifted by 4096. penAt(100, 100) gives 400 and
    // 16784. To fit 16 bits, y must lie in 0 to 16383.75 and x in -4096 to 12287.75; finer
    // fractions than a quarter are cut off.
    const auto first = static_cast<std::uint16_t>(y * 4);
    const auto second = static_cast<std::uint16_t>((x + 4096) * 4);
    return positionPacket(3, first, second, status);
}

// Waits on a condition with a generous bound instead of sleeping.
template <typename Predicate>
bool waitUntil(std::mutex &mutex, std::condition_variable &cv, Predicate predicate,
               std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    std::unique_lock<std::mutex> guard(mutex);
    // The predicate runs with the mutex held, so it must not lock it, and whoever changes its data
    // must. Returns false on timeout.
    return cv.wait_for(guard, bound, predicate);
}

} // namespace padlinktest
