#pragma once
// Turns the receiver's packets into board points and status events and
// owns the link to one receiver (or replay file).
#include "buffer.h"
#include "ravoconnection.h"

#include <padlink2/boardpoint.h>
#include <padlink2/wbapi.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kelvra {

// Writes commands to the receiver and collects the answer packets (types
// 16 and 17). Nothing calls it yet; kept for the receiver's command set.
class CommandSender
{
public:
    explicit CommandSender(RavoConnection *connection) : connection_(connection) {}
    bool SendCommand(const Buffer &command, int mode, const Buffer &second, int extra);
    bool SendInfoRequest();

private:
    RavoConnection *connection_;
    std::mutex mutex_;
};

class DataProcessor
{
public:
    DataProcessor(wbapi::Port port, DataSubscriber *owner);
    virtual ~DataProcessor();

    DataProcessor(const DataProcessor &) = delete;
    DataProcessor &operator=(const DataProcessor &) = delete;

    virtual int Connect();
    virtual int GetNumCalibrationPoints();
    virtual int SynchronizeCalibrationPoints();
    virtual int SetPodLocation(const wbapi::PodLocation &location);
    virtual wbapi::PodLocation GetPodLocation();
    virtual int GetCalibrationPointGuiPosition(int index, wbapi::CalibrationPoint *point);
    virtual int SetCalibrationMode(bool on);
    virtual int ResetCalibration();
    virtual int ComputeCalibration(bool apply);
    virtual int GetHardwareInfo(int index, wbapi::HardwareInfo *info);
    virtual int GetHardwareFeatures(int index, int *features);
    virtual int GetBoardDimension(double *width, double *height);

    void Disconnect();
    bool HasConnection() const { return connection_ != nullptr; }
    bool IsConnectionOpen() const { return connection_ && connection_->IsOpen(); }
    // The reader run of the connection made by the last Connect.
    std::shared_ptr<ReaderRun> LastReader() const { return lastReader_; }

    void SetOptions(const wbapi::PortOptions &options);
    void SetPort(const wbapi::Port &port);
    void SetPortOptions(const wbapi::PortOptions &options);
    void SetOwner(DataSubscriber *owner);
    const wbapi::Port &port() const { return port_; }

    // Packet handlers (reader thread); they read the packet buffer.
    void ProcessPacket(RavoConnection *connection);
    void ProcessPacketPenT1T2(RavoConnection *connection);
    // Hands one packet to its handler as the connection's dispatch would;
    // types without a handler are dropped.
    void FeedPacket(const Buffer &packet);

    // Bytes kept toward the next time pair (at most the 16 a pair uses).
    int PendingTimePairBytes() const { return accumulator_.Size(); }
    static bool ConvertT1T2ToAB(float t1, float t2, float *a, float *b);
    static int DecodePenStatus(std::uint8_t status, wbapi::PenInfo &pen);
    void DeliverPoint(const BoardPoint &point);
    const BoardPoint *GetCalibrationResult(int index);

    void OnConnectionLost(RavoConnection *connection);

private:
    void applyOptions(const wbapi::PortOptions &options, bool reconnecting);
    bool AddCalibrationSample(const BoardPoint &point);
    void GenerateCalibrationGrid(int rows, int cols, float marginX, float marginY, int start);

    std::unique_ptr<RavoConnection> connection_;
    std::unique_ptr<CommandSender> commandSender_;
    wbapi::Port port_;
    DataSubscriber *owner_ = nullptr;
    std::mutex calibrationLock_;
    Buffer packetBuffer_;
    Buffer accumulator_;
    int calibrationIndex_ = 0;
    int gridCount_ = 0;
    BoardPoint grid_[9];
    BoardPoint samples_[25];
    int ringIndex_ = 0;
    BoardPoint results_[9];
    int collected_ = 0;
    wbapi::PodLocation location_;
    double boardWidth_ = 0.0;
    double boardHeight_ = 0.0;
    wbapi::HardwareInfo hardwareInfo_;
    std::vector<std::uint8_t> subscribedTypes_;
    std::shared_ptr<ReaderRun> lastReader_;
    std::string dumpPath_; // the recording this processor started last
};

} // namespace kelvra
