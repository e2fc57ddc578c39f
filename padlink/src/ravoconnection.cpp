/*
 * Runs the link to a receiver: a reader thread per open connection takes packets from a back end
 * and hands each to the subscriber registered for its first byte. Packet handlers run on that
 * thread with subscriberLock_ held, so they must not subscribe or unsubscribe. Starting, stopping
 * and closing are serialised by stopLock_, which is taken before subscriberLock_ where both are
 * needed. A failed read closes the back end and calls the lost handler with neither lock held. The
 * registry creates connections and remembers which device paths are taken.
 */
#include "ravoconnection.h"

#include "diag.h"
#include "filepacket.h"

#include <hidapi/hidapi.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kelvra {

namespace {
constexpr unsigned short kVendorId = 0x2650;
constexpr unsigned short kProductId = 0x1311;
// Atomic because a caller may change it while readers are using it.
std::atomic<int> idleWaitMs{10};
} // namespace

void WriteDiag(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

RavoInterface::~RavoInterface() = default;
PacketOutputStream::~PacketOutputStream() = default;

// ---- PhysicalRavoInterface -------------------------------------------------

PhysicalRavoInterface::PhysicalRavoInterface(std::string path) : path_(std::move(path)) {}
PhysicalRavoInterface::~PhysicalRavoInterface() = default;

bool PhysicalRavoInterface::Open()
{
    if (path_.empty()) {
        WriteDiag("device path was empty, skipping open\n");
        return false;
    }
    device_ = hid_open_path(path_.c_str());
    if (!device_) {
        WriteDiag("Failed to open device!\n");
        return false;
    }
    WriteDiag("Opened device " + path_ + "\n");
    // With nothing pending, hid_read now returns 0 at once instead of blocking, so the reader can
    // notice a stop request between reads.
    hid_set_nonblocking(device_, 1);
    return true;
}

void PhysicalRavoInterface::Close()
{
    if (device_)
        hid_close(device_);
    device_ = nullptr;
}

bool PhysicalRavoInterface::IsOpen() const
{
    return device_ != nullptr;
}
std::string PhysicalRavoInterface::Path() const
{
    return path_;
}

bool PhysicalRavoInterface::Read(Buffer &packet)
{
    if (!device_)
        return false;
    unsigned char report[9] = {};
    const int result = hid_read(device_, report, sizeof report);
    if (result < 0)
        return false;
    // No data is not a failure: returning false would end the reader, so the packet is marked with
    // 0xFF in its type byte and the call succeeds.
    if (result == 0)
        report[0] = 0xFF;
    packet.Assign(report, 8);
    return true;
}

int PhysicalRavoInterface::Write(const Buffer &bytes)
{
    if (!device_)
        return -1;
    return hid_write(device_, bytes.Data(), static_cast<size_t>(bytes.Size()));
}

// ---- ReaderRun -------------------------------------------------------------

void ReaderRun::start()
{
    std::lock_guard<std::mutex> guard(mutex_);
    threadId_ = std::this_thread::get_id();
}

bool ReaderRun::IsCurrentThread() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return threadId_ == std::this_thread::get_id();
}

// True from markLost until finish, which is the span in which the reader may be inside the lost
// handler.
bool ReaderRun::InLostHandler() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return lost_ && !done_;
}

void ReaderRun::markLost()
{
    std::lock_guard<std::mutex> guard(mutex_);
    lost_ = true;
}

void ReaderRun::finish()
{
    std::lock_guard<std::mutex> guard(mutex_);
    done_ = true;
    finished_.notify_all();
}

void ReaderRun::WaitUntilFinished()
{
    std::unique_lock<std::mutex> guard(mutex_);
    // The condition is tested first, so a run that has already finished does not block. The reader
    // itself must not call this, since only it can set done_.
    finished_.wait(guard, [this] { return done_; });
}

// ---- RavoConnection --------------------------------------------------------

RavoConnection::RavoConnection(std::unique_ptr<RavoInterface> backEnd) : backEnd_(std::move(backEnd)) {}

RavoConnection::RavoConnection(const std::string &devicePath)
    : backEnd_(std::make_unique<PhysicalRavoInterface>(devicePath))
{
}

// The reader is stopped before the subscribers go, because it uses their records while
// dispatching.
RavoConnection::~RavoConnection()
{
    {
        std::lock_guard<std::mutex> guard(stopLock_);
        stopReaderLocked();
        closeBackEndLocked();
    }
    std::lock_guard<std::mutex> guard(subscriberLock_);
    subscribers_.clear();
    ownedSubscribers_.clear();
    dump_.reset();
}

void RavoConnection::SetIdleWait(int milliseconds)
{
    idleWaitMs = milliseconds;
}

bool RavoConnection::Connect()
{
    if (IsOpen())
        Disconnect();
    std::lock_guard<std::mutex> guard(stopLock_);
    if (!backEnd_->Open()) {
        WriteDiag("couldn't connect to device\n");
        return false;
    }
    open_ = true;
    // Reset before the new thread exists; otherwise a loss at its first read could be overwritten,
    // and a later stop would join a reader that ended by itself.
    endedBySelf_ = false;
    // A previous reader is either joined already or ending by itself; in
    // the second case it no longer touches this connection.
    if (reader_) {
        reader_->detach();
        reader_.reset();
    }
    // Each reader gets its own run record, so a previous one still in its lost handler neither
    // sees the new stop flag nor marks the new run finished.
    run_ = std::make_shared<ReaderRun>();
    reader_.reset(new boost::thread(&RavoConnection::readLoop, this, run_));
    return open_;
}

void RavoConnection::Disconnect()
{
    std::lock_guard<std::mutex> guard(stopLock_);
    stopReaderLocked();
    // Only after the join, so that a running reader never reads from a closed device.
    closeBackEndLocked();
}

void RavoConnection::stopReaderLocked()
{
    if (!reader_)
        return;
    if (!endedBySelf_ && !run_->IsCurrentThread()) {
        run_->stop_ = true;
        reader_->interrupt();
        reader_->join();
    } else {
        // Ending by itself (perhaps this very thread): it is not waited for,
        // and it touches nothing of this connection any more.
        run_->stop_ = true;
        reader_->detach();
    }
    reader_.reset();
}

void RavoConnection::closeBackEndLocked()
{
    backEnd_->Close();
    open_ = false;
}

bool RavoConnection::IsOpen() const
{
    return open_;
}

std::string RavoConnection::DevicePath() const
{
    return backEnd_->Path();
}

// Null before the first Connect. The shared record stays valid for the caller even after the
// connection is destroyed.
std::shared_ptr<ReaderRun> RavoConnection::CurrentReader()
{
    std::lock_guard<std::mutex> guard(stopLock_);
    return run_;
}

bool RavoConnection::SetPacketOutput(std::unique_ptr<PacketOutputStream> dump)
{
    std::lock_guard<std::mutex> guard(subscriberLock_);
    // The old output is destroyed here, before the new one opens, so a recording can be closed and
    // reopened under the same path.
    dump_ = std::move(dump);
    return dump_ ? dump_->Open() : true;
}

bool RavoConnection::Subscribe(std::uint8_t type, PacketHandler handler, Buffer *context)
{
    return Subscribe(std::vector<std::uint8_t>{type}, std::move(handler), context);
}

// All or nothing: each type is checked before any is entered, so a refusal leaves the map
// unchanged. One record serves all the types; the map holds plain pointers to it and
// ownedSubscribers_ keeps it alive.
bool RavoConnection::Subscribe(const std::vector<std::uint8_t> &types, PacketHandler handler, Buffer *context)
{
    std::lock_guard<std::mutex> guard(subscriberLock_);
    for (std::uint8_t type : types)
        if (subscribers_.count(type))
            return false;
    if (types.empty())
        return true;
    auto record = std::make_unique<Subscriber>();
    record->context = context;
    record->handler = std::move(handler);
    record->types = types;
    record->remaining = 0;
    record->owned = true;
    for (std::uint8_t type : types)
        subscribers_[type] = record.get();
    // Fetched before the move, which leaves record empty.
    const Subscriber *key = record.get();
    ownedSubscribers_[key] = std::move(record);
    return true;
}

// The record stays the caller's and must outlive its entries in the map. Its type list is
// overwritten here, but context, handler and remaining must be set beforehand.
bool RavoConnection::AddSubscriber(const std::vector<std::uint8_t> &types, Subscriber *record)
{
    std::lock_guard<std::mutex> guard(subscriberLock_);
    for (std::uint8_t type : types)
        if (subscribers_.count(type))
            return false;
    record->types = types;
    record->owned = false;
    for (std::uint8_t type : types)
        subscribers_[type] = record;
    return true;
}

bool RavoConnection::HasSubscriber(std::uint8_t type)
{
    std::lock_guard<std::mutex> guard(subscriberLock_);
    return subscribers_.count(type) != 0;
}

bool RavoConnection::Unsubscribe(std::uint8_t type)
{
    return Unsubscribe(std::vector<std::uint8_t>{type});
}

bool RavoConnection::Unsubscribe(const std::vector<std::uint8_t> &types)
{
    std::lock_guard<std::mutex> guard(subscriberLock_);
    unsubscribeLocked(types);
    return true;
}

void RavoConnection::unsubscribeLocked(const std::vector<std::uint8_t> &types)
{
    for (std::uint8_t type : types) {
        auto it = subscribers_.find(type);
        if (it == subscribers_.end())
            continue;
        Subscriber *record = it->second;
        // An owned record leaves as a whole: removing type 3 from a subscription to 3, 9 and 8
        // removes all three, and the other types are then skipped as not found. A caller's record
        // loses only the type named.
        if (record->owned) {
            for (std::uint8_t other : record->types) {
                auto found = subscribers_.find(other);
                if (found != subscribers_.end() && found->second == record)
                    subscribers_.erase(found);
            }
            ownedSubscribers_.erase(record);
        } else {
            subscribers_.erase(it);
        }
    }
}

bool RavoConnection::SetLostHandler(PacketHandler handler)
{
    std::lock_guard<std::mutex> guard(subscriberLock_);
    lostHandler_ = std::move(handler);
    return true;
}

// Writes in 8-byte pieces, the last one padded with zeros: 12 bytes become 8, then 4 and four
// zeros. A failure stops the rest, but earlier pieces have already gone out. An empty buffer
// succeeds without a write.
bool RavoConnection::Send(const Buffer &bytes)
{
    for (int offset = 0; offset < bytes.Size(); offset += 8) {
        const int length = std::min(8, bytes.Size() - offset);
        std::uint8_t chunk[8] = {};
        std::memcpy(chunk, bytes.Data() + offset, static_cast<size_t>(length));
        // Compared with the real length rather than 8, so only the padding may be cut short.
        if (backEnd_->Write(Buffer(chunk, 8)) < length)
            return false;
    }
    return true;
}

// The reader thread. Stop protocol: Disconnect (holding stopLock) sets the
// run's stop flag, interrupts the thread's waits and joins it; the reader
// checks the flag after every read and never blocks on stopLock, so the join
// always completes. A failed read ends the run by itself only when it wins
// stopLock; it then closes the back end, copies the lost handler and
// releases the lock before calling it. From that point the connection may
// be destroyed by anyone without waiting, because the reader uses only its
// local copies and the shared run record.
void RavoConnection::readLoop(std::shared_ptr<ReaderRun> run)
{
    run->start();
    try {
        Packet packet;
        for (;;) {
            if (!backEnd_->Read(packet))
                break;
            // A packet that arrives together with a stop request is dropped, not dispatched.
            if (run->stop_)
                return run->finish();
            if (!packet.IsValid()) {
                boost::this_thread::sleep(boost::posix_time::milliseconds(idleWaitMs.load()));
                continue;
            }
            // Keeps an interruption from breaking off a handler halfway, which would leave the
            // packet in its context buffer. The request takes effect at the next wait.
            boost::this_thread::disable_interruption keepRunning;
            std::lock_guard<std::mutex> guard(subscriberLock_);
            if (dump_)
                dump_->Write(packet);
            auto it = subscribers_.find(packet[0]);
            if (it == subscribers_.end())
                continue;
            Subscriber *record = it->second;
            // With a handler the context holds just this packet and is cleared after the call.
            // Without one, packets pile up in it until remaining runs out: a count of 1 ends after
            // the first.
            if (record->context)
                record->context->Append(packet.Data(), packet.Size());
            if (record->handler) {
                record->handler(this);
                if (record->context)
                    record->context->Clear();
            } else if (--record->remaining <= 0) {
                // The collector is complete: none of its types collects any
                // more (the record itself stays its maker's).
                for (std::uint8_t type : record->types) {
                    auto found = subscribers_.find(type);
                    if (found != subscribers_.end() && found->second == record)
                        subscribers_.erase(found);
                }
                // Erased last, because the loop above walks the record's own type list.
                if (record->owned)
                    ownedSubscribers_.erase(record);
            }
        }
    } catch (const boost::thread_interrupted &) {
        // Reached from the idle sleep or from a wait inside Read; this is a requested stop, so the
        // lost handler is not called.
        return run->finish();
    }

    // The read failed: the receiver is gone or the replay file has ended.
    for (;;) {
        if (run->stop_)
            return run->finish();
        if (stopLock_.try_lock())
            break;
        std::this_thread::yield();
    }
    // Checked again under the lock, since a stop may have been requested between the last check
    // and getting it.
    if (run->stop_) {
        stopLock_.unlock();
        return run->finish();
    }
    // Tells stopReaderLocked to detach this thread instead of joining it.
    endedBySelf_ = true;
    run->markLost();
    closeBackEndLocked();
    PacketHandler lost;
    {
        std::lock_guard<std::mutex> guard(subscriberLock_);
        lost = lostHandler_;
    }
    // The lost handler may call Disconnect or Connect, and both take this lock.
    stopLock_.unlock();
    // Not a member from here on: the lost handler may destroy the connection.
    {
        boost::this_thread::disable_interruption keepRunning;
        if (lost)
            lost(this);
    }
    run->finish();
}

// ---- ConnectionRegistry ----------------------------------------------------

ConnectionRegistry &ConnectionRegistry::Instance()
{
    static ConnectionRegistry *registry = new ConnectionRegistry; // never destroyed
    return *registry;
}

void ConnectionRegistry::Refresh()
{
    std::lock_guard<std::mutex> guard(lock_);
    refreshLocked();
}

void ConnectionRegistry::refreshLocked()
{
    // The previous list belongs to hidapi and is freed before a new one is fetched; paths_ holds
    // copies and does not depend on it.
    if (devices_) {
        hid_free_enumeration(devices_);
        devices_ = nullptr;
    }
    paths_.clear();
    // An installed enumerator replaces the hardware scan completely.
    if (enumerate_) {
        paths_ = enumerate_();
        return;
    }
    devices_ = hid_enumerate(kVendorId, kProductId);
    for (hid_device_info *device = devices_; device; device = device->next)
        if (device->path)
            paths_.emplace_back(device->path);
}

std::unique_ptr<RavoConnection> ConnectionRegistry::GetConnection(const wbapi::Port &port)
{
    std::lock_guard<std::mutex> guard(lock_);
    refreshLocked();
    if (port.has_name() && inUse_.count(port.name()))
        return nullptr;
    // File connections are not entered in inUse_, so replaying a file does not reserve its name.
    if (port.type() == wbapi::Port_Type_FILE)
        return std::make_unique<RavoConnection>(std::make_unique<FileRavoInterface>(port.name()));
    if (paths_.empty())
        return nullptr;
    const std::string path = paths_.front();
    // A port that names no device must not take a receiver another board
    // already reads.
    if (inUse_.count(path))
        return nullptr;
    auto connection =
        make_ ? std::make_unique<RavoConnection>(make_(path)) : std::make_unique<RavoConnection>(path);
    // The entry is not tied to the connection's lifetime: until Remove is called with this path,
    // the receiver counts as taken.
    inUse_[path] = connection.get();
    return connection;
}

void ConnectionRegistry::Remove(const wbapi::Port &port)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (port.has_name())
        inUse_.erase(port.name());
}

bool ConnectionRegistry::IsInUse(const std::string &path)
{
    std::lock_guard<std::mutex> guard(lock_);
    return inUse_.count(path) != 0;
}

void ConnectionRegistry::SetBackEnd(Enumerator enumerate, BackEndFactory make)
{
    std::lock_guard<std::mutex> guard(lock_);
    enumerate_ = std::move(enumerate);
    make_ = std::move(make);
}

// Besides restoring the hidapi back end, this forgets which devices are taken, even if connections
// to them still exist.
void ConnectionRegistry::ResetBackEnd()
{
    std::lock_guard<std::mutex> guard(lock_);
    enumerate_ = nullptr;
    make_ = nullptr;
    inUse_.clear();
}

} // namespace kelvra
