/*
 * Sits between the client and the receiver connection: commands go down to the DataProcessor,
 * while points, events and the loss notice come back up through ProcessOutput, SendMessageToClient
 * and OnDisconnect into the registered callbacks. Without a processor, the calls that return a
 * code answer a fixed one. boardLock_ orders connecting, disconnecting and port changes. The
 * upward path does not take it, so a disconnect callback can itself call Disconnect.
 */
#include <padlink2/board.h>

#include "dataprocessor.h"
#include "diag.h"
#include "strokefilter.h"

namespace kelvra {

namespace {

// Enters (object, callback) in one of the callback maps; a null object or a
// second registration is reported under the caller's signature.
template <typename Callback>
void registerCallback(std::map<CallbackClass *, Callback> &map, CallbackClass *object, Callback callback,
                      const char *signature)
{
    // Keeps null keys out of the maps; the dispatch loops dereference the keys without testing
    // them.
    if (!object) {
        DiagLine() << signature << ": passed in object was NULL!\n";
        return;
    }
    if (map.count(object))
        DiagLine() << signature << ": object already has callback in map, overwriting it\n";
    // One object has at most one callback per map, and the newest wins.
    map[object] = callback;
}

} // namespace

Board::Board(wbapi::Port port, CallbackClass *object, MessageCallback callback) : port_(std::move(port))
{
    // A null object is only logged, so the board still works without a listener.
    AddCallback(object, callback);
    if (port_.type() != wbapi::Port_Type_NONE) {
        processor_ = std::make_unique<DataProcessor>(port_, this);
        strokeFilter_ = std::make_unique<StrokeFilter>();
    }
    updateFilterSwitch();
}

// port_ stays at its defaults here and so reads as USB, which lets Connect pass its port check. No
// stroke filter is created, so points go out directly.
Board::Board(std::unique_ptr<DataProcessor> processor)
{
    set_data_processor(std::move(processor));
}

Board::~Board()
{
    // Also releases a connection whose reader ended by itself; the
    // processor's destructor then waits for a lost handler still running.
    Disconnect();
    processor_.reset();
}

void Board::AddCallback(CallbackClass *object, MessageCallback callback)
{
    registerCallback(messageCallbacks_, object, callback,
                     "void kelvra::Board::AddCallback(kelvra::CallbackClass*, kelvra::MessageCallback)");
}

void Board::RemoveCallback(CallbackClass *object)
{
    static const char signature[] = "void kelvra::Board::RemoveCallback(kelvra::CallbackClass*)";
    if (!object) {
        DiagLine() << signature << ": passed in object was NULL!\n";
        return;
    }
    if (!messageCallbacks_.count(object))
        DiagLine() << signature << ": object was not in callback map\n";
    messageCallbacks_.erase(object);
}

void Board::AddDisconnectCallback(CallbackClass *object, DisconnectCallback callback)
{
    registerCallback(
        disconnectCallbacks_, object, callback,
        "void kelvra::Board::AddDisconnectCallback(kelvra::CallbackClass*, kelvra::DisconnectCallback)");
}

// A reader that lost its receiver may still be on its way to our disconnect
// callbacks; connecting again before it arrives would let that stale notice
// disconnect the new connection. It needs the board lock (its callback calls
// Disconnect), so wait without holding it.
void Board::waitForLostHandler(std::unique_lock<std::mutex> &lock)
{
    // Starts over after each wait, because the processor or its last reader may have changed while
    // the lock was released. The shared_ptr keeps the run alive meanwhile. A call from the
    // reader's own thread returns at once, as it would otherwise wait for itself.
    while (processor_) {
        std::shared_ptr<ReaderRun> run = processor_->LastReader();
        if (!run || run->IsCurrentThread() || !run->InLostHandler())
            return;
        lock.unlock();
        run->WaitUntilFinished();
        lock.lock();
    }
}

int Board::Connect()
{
    std::unique_lock<std::mutex> lock(boardLock_);
    if (port_.type() == wbapi::Port_Type_NONE || !processor_)
        return STATUS_NOT_SUPPORTED;
    waitForLostHandler(lock);
    // Checked again because waitForLostHandler may have let go of the lock.
    if (!processor_)
        return STATUS_NOT_SUPPORTED;
    return processor_->Connect();
}

void Board::Disconnect()
{
    std::lock_guard<std::mutex> lock(boardLock_);
    if (processor_)
        processor_->Disconnect();
}

bool Board::IsConnected()
{
    std::lock_guard<std::mutex> lock(boardLock_);
    return processor_ && processor_->IsConnectionOpen();
}

int Board::GetHardwareInfo(int index, wbapi::HardwareInfo *info)
{
    std::lock_guard<std::mutex> lock(boardLock_);
    if (!processor_)
        return STATUS_NOT_SUPPORTED;
    return processor_->GetHardwareInfo(index, info);
}

int Board::GetHardwareFeatures(int, int *)
{
    return STATUS_NOT_SUPPORTED;
}

void Board::updateFilterSwitch()
{
    filterOn_ = port_.options().stroke_filter();
}

void Board::set_port(const wbapi::Port &port)
{
    std::lock_guard<std::mutex> lock(boardLock_);
    port_ = port;
    updateFilterSwitch();
    if (processor_)
        processor_->SetPort(port_);
}

void Board::set_port_options(const wbapi::PortOptions &options)
{
    std::lock_guard<std::mutex> lock(boardLock_);
    *port_.mutable_options() = options;
    updateFilterSwitch();
    if (processor_)
        processor_->SetPortOptions(options);
}

const wbapi::Port &Board::get_port() const
{
    // A reference to the live member, so later set_port calls show through it.
    return port_;
}

DataProcessor *Board::get_data_processor()
{
    return processor_.get();
}

void Board::set_data_processor(std::unique_ptr<DataProcessor> processor)
{
    // Destroys the previous processor before the new one learns its owner.
    processor_ = std::move(processor);
    if (processor_)
        processor_->SetOwner(this);
    else
        DiagLine() << "void kelvra::Board::set_data_processor(kelvra::DataProcessor*)"
                   << ": setting data processor to NULL!\n";
}

int Board::SetPodLocation(const wbapi::PodLocation &location)
{
    return processor_ ? processor_->SetPodLocation(location) : STATUS_NOT_SUPPORTED;
}

int Board::GetNumCalibrationPoints()
{
    // The result is a count and not a status, so no processor means 0 points.
    return processor_ ? processor_->GetNumCalibrationPoints() : 0;
}

int Board::SynchronizeCalibrationPoints()
{
    return processor_ ? processor_->SynchronizeCalibrationPoints() : STATUS_NOT_SUPPORTED;
}

int Board::GetCalibrationPointGuiPosition(int index, wbapi::CalibrationPoint *point)
{
    // With no points to offer, any index is out of range.
    return processor_ ? processor_->GetCalibrationPointGuiPosition(index, point) : STATUS_INDEX_OUT_OF_RANGE;
}

int Board::SetCalibrationMode(bool on)
{
    return processor_ ? processor_->SetCalibrationMode(on) : STATUS_NOT_SUPPORTED;
}

int Board::ComputeCalibration(bool apply)
{
    return processor_ ? processor_->ComputeCalibration(apply) : STATUS_NOT_SUPPORTED;
}

int Board::GetBoardDimension(double *width, double *height)
{
    return processor_ ? processor_->GetBoardDimension(width, height) : STATUS_NOT_SUPPORTED;
}

void Board::ProcessOutput(const BoardPoint &point)
{
    if (filterOn_ && strokeFilter_) {
        strokeFilter_->Process(point);
        // Drains whatever the filter has ready, be it nothing, one point or several, in the order
        // it hands them out.
        while (strokeFilter_->OutputCount() > 0)
            OutputPoint(strokeFilter_->TakeOutput());
        return;
    }
    OutputPoint(point);
}

void Board::OutputPoint(const BoardPoint &point)
{
    wbapi::Event event;
    if (point.status == 2)
        event.set_type(wbapi::Event_Type_PEN_UP);
    else if (point.status == 1)
        event.set_type(hasLast_ && lastPoint_.status == 1 ? wbapi::Event_Type_PEN_MOVE
                                                          : wbapi::Event_Type_PEN_DOWN);
    else
        return; // the decoder hands on only pen-down and pen-up points
    wbapi::Point *eventPoint = event.mutable_point();
    eventPoint->set_x(point.x);
    eventPoint->set_y(point.y);
    *eventPoint->mutable_pen_info() = point.pen;
    // Reached only for status 1 or 2, so an invalid point does not break a stroke: statuses 1, 7,
    // 1 give PEN_DOWN, no event, PEN_MOVE.
    hasLast_ = true;
    lastPoint_ = point;
    SendMessageToClient(event);
}

void Board::SendMessageToClient(const wbapi::Event &event)
{
    // Runs in the order of the object pointers, not of registration. A callback must not remove
    // its own object, since the loop still stands on that entry.
    for (const auto &entry : messageCallbacks_)
        (entry.first->*entry.second)(event);
}

void Board::OnDisconnect()
{
    for (const auto &entry : disconnectCallbacks_)
        (entry.first->*entry.second)();
}

} // namespace kelvra
