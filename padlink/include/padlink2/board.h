#pragma once
// padlink2's public face: one stylus board on one port.
//
// Threads: message and disconnect callbacks run on the library's reader
// thread. A message callback must not call Connect, Disconnect, set_port or
// set_port_options of the same Board. A disconnect callback runs with no
// library lock held and may call Disconnect (the usual reaction to a lost
// receiver). Register callbacks before Connect. Do not call Connect,
// Disconnect or destroy the Board while holding a lock that your own
// callbacks take: these wait for the reader thread (or for a disconnect
// callback still running) to finish. Do not destroy the Board from inside
// one of its own callbacks.
#include <padlink2/boardpoint.h>
#include <padlink2/export.h>
#include <padlink2/status.h>
#include <padlink2/wbapi.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace kelvra {

// Callers cast a pointer to their own object to CallbackClass* and pass a
// member function pointer cast to the types below.
class CallbackClass;
typedef void (CallbackClass::*MessageCallback)(const wbapi::Event &);
typedef void (CallbackClass::*DisconnectCallback)();

class DataProcessor;
class StrokeFilter;

class PADLINK2_EXPORT Board : public DataSubscriber
{
public:
    Board(wbapi::Port port, CallbackClass *object, MessageCallback callback);
    explicit Board(std::unique_ptr<DataProcessor> processor);
    ~Board() override;

    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    void AddCallback(CallbackClass *object, MessageCallback callback);
    void RemoveCallback(CallbackClass *object);
    void AddDisconnectCallback(CallbackClass *object, DisconnectCallback callback);

    // 0 on success; 3 for a port of type NONE; 5 no receiver or in use;
    // 6 open failed; 9 already subscribed (the reader runs all the same).
    int Connect();
    void Disconnect();
    bool IsConnected();
    // 16 for an index other than 0; else 0 and *info filled.
    int GetHardwareInfo(int index, wbapi::HardwareInfo *info);
    int GetHardwareFeatures(int index, int *features);

    void set_port(const wbapi::Port &port);
    void set_port_options(const wbapi::PortOptions &options);
    const wbapi::Port &get_port() const;
    DataProcessor *get_data_processor();
    void set_data_processor(std::unique_ptr<DataProcessor> processor);

    int SetPodLocation(const wbapi::PodLocation &location);
    int GetNumCalibrationPoints();
    int SynchronizeCalibrationPoints();
    int GetCalibrationPointGuiPosition(int index, wbapi::CalibrationPoint *point);
    int SetCalibrationMode(bool on);
    int ComputeCalibration(bool apply);
    int GetBoardDimension(double *width, double *height);

    // DataSubscriber: called by the processor on the reader thread.
    void ProcessOutput(const BoardPoint &point) override;
    void SendMessageToClient(const wbapi::Event &event) override;
    void OnDisconnect() override;

    void OutputPoint(const BoardPoint &point);

private:
    void waitForLostHandler(std::unique_lock<std::mutex> &lock);
    void updateFilterSwitch();

    wbapi::Port port_;
    std::map<CallbackClass *, MessageCallback> messageCallbacks_;
    std::map<CallbackClass *, DisconnectCallback> disconnectCallbacks_;
    std::unique_ptr<DataProcessor> processor_;
    std::unique_ptr<StrokeFilter> strokeFilter_;
    bool hasLast_ = false;
    BoardPoint lastPoint_;
    std::mutex boardLock_;
    // stroke_filter of the port's options, read on the reader thread.
    std::atomic<bool> filterOn_{false};
};

} // namespace kelvra
