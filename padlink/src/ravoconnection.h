#pragma once
// One open receiver (or replay file) and its reader thread, plus the
// process-wide registry that finds receivers and records which are in use.
#include "buffer.h"

#include <padlink2/wbapi.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct hid_device_;
struct hid_device_info;

namespace boost {
class thread;
}

namespace kelvra {

class RavoConnection;

// Back end of one connection.
class RavoInterface
{
public:
    virtual ~RavoInterface();
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual std::string Path() const = 0;
    // False when the device can no longer be read (unplugged, end of file).
    // A read that found no report leaves 0xFF in byte 0.
    virtual bool Read(Buffer &packet) = 0;
    virtual int Write(const Buffer &bytes) = 0;
};

// The USB HID receiver through hidapi, read without blocking.
class PhysicalRavoInterface : public RavoInterface
{
public:
    explicit PhysicalRavoInterface(std::string path);
    ~PhysicalRavoInterface() override; // does not close: the connection does

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    std::string Path() const override;
    bool Read(Buffer &packet) override;
    int Write(const Buffer &bytes) override;

private:
    std::string path_;
    hid_device_ *device_ = nullptr;
};

// Sink of raw packets (the raw dump).
class PacketOutputStream
{
public:
    virtual bool Open() = 0;
    virtual void Write(const Buffer &packet) = 0;
    virtual ~PacketOutputStream();
};

typedef std::function<void(RavoConnection *)> PacketHandler;

// A subscription for one or more packet types. Records that Subscribe makes
// are owned by the connection; a caller-made record (AddSubscriber) stays the
// caller's. A record without a handler collects `remaining` packets into its
// context and then leaves the map.
struct Subscriber
{
    Buffer *context = nullptr;
    PacketHandler handler;
    std::vector<std::uint8_t> types;
    int remaining = 0;
    bool owned = false;
};

// Shared between a connection and one run of its reader thread; it outlives
// the connection, so an owner can wait for a reader that is still running
// the lost handler after the connection has gone.
class ReaderRun
{
public:
    bool IsCurrentThread() const;
    // True from the moment the reader decided the device is lost until it
    // has returned from the lost handler.
    bool InLostHandler() const;
    void WaitUntilFinished();

private:
    friend class RavoConnection;
    void start();
    void markLost();
    void finish();

    mutable std::mutex mutex_;
    std::condition_variable finished_;
    bool lost_ = false;
    bool done_ = false;
    std::thread::id threadId_{};
    std::atomic<bool> stop_{false}; // set by Disconnect before it waits
};

class RavoConnection
{
public:
    explicit RavoConnection(std::unique_ptr<RavoInterface> backEnd);
    explicit RavoConnection(const std::string &devicePath);
    virtual ~RavoConnection();

    RavoConnection(const RavoConnection &) = delete;
    RavoConnection &operator=(const RavoConnection &) = delete;

    bool Connect();
    void Disconnect();
    bool IsOpen() const;
    std::string DevicePath() const;

    // Replaces the raw dump (null removes it); answers the new dump's Open.
    bool SetPacketOutput(std::unique_ptr<PacketOutputStream> dump);

    virtual bool Unsubscribe(std::uint8_t type);
    virtual bool Unsubscribe(const std::vector<std::uint8_t> &types);
    virtual bool Subscribe(std::uint8_t type, PacketHandler handler, Buffer *context);
    virtual bool Subscribe(const std::vector<std::uint8_t> &types, PacketHandler handler, Buffer *context);
    virtual bool SetLostHandler(PacketHandler handler);

    bool AddSubscriber(const std::vector<std::uint8_t> &types, Subscriber *record);
    bool HasSubscriber(std::uint8_t type);

    // Writes the bytes in zero-padded chunks of 8.
    bool Send(const Buffer &bytes);

    // The current (or last) run of the reader thread; null before Connect.
    std::shared_ptr<ReaderRun> CurrentReader();

    // Wait after a read that found no report (10 ms). Tests shorten it.
    static void SetIdleWait(int milliseconds);

private:
    void readLoop(std::shared_ptr<ReaderRun> run);
    void unsubscribeLocked(const std::vector<std::uint8_t> &types);
    void stopReaderLocked();
    void closeBackEndLocked();

    std::unique_ptr<RavoInterface> backEnd_;
    std::unique_ptr<PacketOutputStream> dump_;
    std::mutex stopLock_;
    std::unique_ptr<boost::thread> reader_;
    std::shared_ptr<ReaderRun> run_;
    bool endedBySelf_ = false;
    std::atomic<bool> open_{false};
    std::map<std::uint8_t, Subscriber *> subscribers_;
    // The records Subscribe made; a record leaves this map when its last
    // type leaves subscribers_.
    std::map<const Subscriber *, std::unique_ptr<Subscriber>> ownedSubscribers_;
    PacketHandler lostHandler_;
    std::mutex subscriberLock_;
};

// One per process: enumerates receivers (vendor 0x2650, product 0x1311) and
// records which device paths have a connection.
class ConnectionRegistry
{
public:
    static ConnectionRegistry &Instance();

    // Null when no receiver is present or the named device is in use.
    std::unique_ptr<RavoConnection> GetConnection(const wbapi::Port &port);
    void Remove(const wbapi::Port &port);
    void Refresh();

    // Test seam: replaces the hidapi enumeration and the physical back end.
    typedef std::function<std::vector<std::string>()> Enumerator;
    typedef std::function<std::unique_ptr<RavoInterface>(const std::string &path)> BackEndFactory;
    void SetBackEnd(Enumerator enumerate, BackEndFactory make);
    void ResetBackEnd();
    bool IsInUse(const std::string &path);

private:
    ConnectionRegistry() = default;
    void refreshLocked();

    std::mutex lock_;
    hid_device_info *devices_ = nullptr;
    std::vector<std::string> paths_;
    std::map<std::string, RavoConnection *> inUse_;
    Enumerator enumerate_;
    BackEndFactory make_;
};

} // namespace kelvra
