// Placeholder implementation so that callers can link while the library grows.
#include <padlink2/board.h>

#include <cmath>

namespace kelvra {

// Points (0, 0) and (3, 4) give 5. hypot avoids the overflow that squaring large differences could
// cause.
double Distance(const BoardPoint &a, const BoardPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
// Being defined outside the class, it gives the vtable one home in the library.
DataSubscriber::~DataSubscriber() = default;

Board::Board(wbapi::Port port, CallbackClass *object, MessageCallback callback) : port_(std::move(port)) { AddCallback(object, callback); }
Board::Board(DataProcessor *processor) { processor_ = processor; }
Board::~Board() = default;
// A null object is ignored without a message, and a repeated object gets its callback replaced.
void Board::AddCallback(CallbackClass *object, MessageCallback callback) { if (object) messageCallbacks_[object] = callback; }
void Board::RemoveCallback(CallbackClass *object) { messageCallbacks_.erase(object); }
void Board::AddDisconnectCallback(CallbackClass *object, DisconnectCallback callback) { if (object) disconnectCallbacks_[object] = callback; }
// Answers 3 for a NONE port and 5 for the others, so a caller sees a board with no receiver.
int Board::Connect() { return port_.type() == wbapi::Port_Type_NONE ? STATUS_NOT_SUPPORTED : STATUS_NO_RECEIVER; }
void Board::Disconnect() {}
bool Board::IsConnected() { return false; }
// Index 0 succeeds but leaves the info object untouched; other indexes give 16.
int Board::GetHardwareInfo(int index, wbapi::HardwareInfo *) { return index == 0 ? 0 : STATUS_BAD_HARDWARE_INDEX; }
int Board::GetHardwareFeatures(int, int *) { return STATUS_NOT_SUPPORTED; }
void Board::set_port(const wbapi::Port &port) { port_ = port; }
// Leaves type and name alone, and marks the options as set.
void Board::set_port_options(const wbapi::PortOptions &options) { *port_.mutable_options() = options; }
const wbapi::Port &Board::get_port() const { return port_; }
DataProcessor *Board::get_data_processor() { return processor_; }
void Board::set_data_processor(DataProcessor *processor) { processor_ = processor; }
int Board::SetPodLocation(const wbapi::PodLocation &) { return 0; }
int Board::GetNumCalibrationPoints() { return 0; }
int Board::SynchronizeCalibrationPoints() { return STATUS_NOT_SUPPORTED; }
int Board::GetCalibrationPointGuiPosition(int, wbapi::CalibrationPoint *) { return STATUS_INDEX_OUT_OF_RANGE; }
int Board::SetCalibrationMode(bool) { return 0; }
int Board::ComputeCalibration(bool) { return 0; }
// Reports a fixed 100 by 100 and writes through both pointers untested, so neither may be null.
int Board::GetBoardDimension(double *w, double *h) { *w = 100; *h = 100; return 0; }
void Board::ProcessOutput(const BoardPoint &p) { OutputPoint(p); }
// Events given to this method do reach the callbacks, unlike points.
void Board::SendMessageToClient(const wbapi::Event &e) { for (auto &c : messageCallbacks_) (c.first->*c.second)(e); }
void Board::OnDisconnect() { for (auto &c : disconnectCallbacks_) (c.first->*c.second)(); }
// Points end here: ProcessOutput passes them on, and no event is made from them.
void Board::OutputPoint(const BoardPoint &) {}
void Board::disconnectLocked(std::unique_lock<std::mutex> &) {}

} // namespace kelvra
