/*
 * Decodes receiver packets into board points and status events, and manages the link they come
 * over. Connect takes a connection from the registry, registers one handler for position packets
 * and one for time pairs, and then starts the reader. Both handlers read the shared packetBuffer_,
 * which the dispatcher fills before the call and clears after it. A decoded point goes to
 * DeliverPoint, where a running calibration may consume it before the owner sees it. Packets
 * arrive on the reader thread, so calibration state and pod location are guarded by
 * calibrationLock_.
 */
#include "dataprocessor.h"

#include "diag.h"
#include "filepacket.h"

#include <padlink2/status.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvra {

namespace {

constexpr double kBaseline = 314.882; // receiver baseline
constexpr double kHalfBaseline = 157.441;
constexpr double kDoubleBaseline = 629.764;
constexpr double kBaselineSquared = 99150.673924;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kHalfPi = 1.57079632679489661923;

const std::vector<std::uint8_t> kPositionTypes = {3, 9, 8, 10, 5, 4};
const std::vector<std::uint8_t> kTimePairTypes = {19, 20};
constexpr int kTimePairBytes = 16; // a type-19 packet, then a type-20 packet

// Builds the bits with shifts, so the result does not depend on the host's byte order: 00 00 80 3F
// gives 0x3F800000, which is 1.0. The caller must make sure that offset + 3 lies inside the
// buffer.
float littleEndianFloat(const Buffer &buffer, int offset)
{
    std::uint8_t bytes[4] = {buffer[offset], buffer[offset + 1], buffer[offset + 2], buffer[offset + 3]};
    std::uint32_t bits = std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8)
        | (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void addTypes(std::vector<std::uint8_t> &list, const std::vector<std::uint8_t> &types)
{
    for (std::uint8_t type : types)
        if (std::find(list.begin(), list.end(), type) == list.end())
            list.push_back(type);
}

const char kT1T2Signature[] = "void kelvra::DataProcessor::ProcessPacketPenT1T2(kelvra::RavoConnection*)";

} // namespace

double Distance(const BoardPoint &a, const BoardPoint &b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

DataSubscriber::~DataSubscriber() = default;

// ---- CommandSender ---------------------------------------------------------

bool CommandSender::SendCommand(const Buffer &command, int mode, const Buffer &second, int extra)
{
    std::lock_guard<std::mutex> guard(mutex_);
    Buffer collected;
    Subscriber collector;
    collector.context = &collected;
    // A collector has no handler, so the connection counts this down per answer packet and drops
    // the collector at zero. A nonzero mode expects one packet; mode 0 with extra = 2 expects
    // three.
    collector.remaining = mode != 0 ? 1 : extra + 1;
    const std::vector<std::uint8_t> answerTypes = {16, 17};
    // Registered before the first write, so that an answer arriving at once finds its collector.
    // If either type is taken, nothing is sent.
    if (!connection_->AddSubscriber(answerTypes, &collector))
        return false;
    bool sent = connection_->Send(command);
    if (sent && mode == 1)
        sent = connection_->Send(second);
    // Out of the map before the record (on this stack) goes away.
    connection_->Unsubscribe(answerTypes);
    return sent;
}

bool CommandSender::SendInfoRequest()
{
    const std::uint8_t request[8] = {0x01, 0x11, 0, 0, 0, 0, 0, 0};
    return SendCommand(Buffer(request, 8), 2, Buffer(), 0);
}

// ---- construction, connection, options -------------------------------------

DataProcessor::DataProcessor(wbapi::Port port, DataSubscriber *owner) : port_(std::move(port)), owner_(owner)
{
    *hardwareInfo_.mutable_port() = port_;
    hardwareInfo_.mutable_pod_location()->set_location(wbapi::PodLocation_Location_TOP);
    hardwareInfo_.mutable_oem_info()->set_oem_name(wbapi::OemInfo_OemName_KELVRA);
    hardwareInfo_.set_info_code(1);
    hardwareInfo_.set_version("6.00.0");
}

// A processor destroyed from inside the lost handler runs this on the reader thread, which would
// then wait for itself; hence the IsCurrentThread check.
DataProcessor::~DataProcessor()
{
    Disconnect();
    // A reader that lost its device may still be in the lost handler, which
    // calls back into this processor: wait until it has returned.
    if (lastReader_ && !lastReader_->IsCurrentThread())
        lastReader_->WaitUntilFinished();
}

int DataProcessor::Connect()
{
    // A connection that failed to open or lost its receiver is kept and opened again; the registry
    // is asked only when there is none.
    if (!connection_) {
        connection_ = ConnectionRegistry::Instance().GetConnection(port_);
        if (!connection_)
            return STATUS_NO_RECEIVER;
    }
    // From here the port carries the path the connection really uses, which is the key Disconnect
    // frees in the registry.
    port_.set_name(connection_->DevicePath());
    if (port_.has_options())
        applyOptions(port_.options(), true);
    // Handlers and the lost handler go in before the reader starts: a
    // receiver that fails on its first read must still be reported.
    addTypes(subscribedTypes_, kPositionTypes);
    connection_->Subscribe(
        kPositionTypes, [this](RavoConnection *c) { ProcessPacket(c); }, &packetBuffer_);
    addTypes(subscribedTypes_, kTimePairTypes);
    const bool subscribed = connection_->Subscribe(
        kTimePairTypes, [this](RavoConnection *c) { ProcessPacketPenT1T2(c); }, &packetBuffer_);
    const bool lostHandlerSet =
        connection_->SetLostHandler([this](RavoConnection *c) { OnConnectionLost(c); });
    if (!connection_->Connect()) {
        // Leave the kept connection as a later Connect expects to find it.
        if (subscribed)
            connection_->Unsubscribe(subscribedTypes_);
        return STATUS_OPEN_FAILED;
    }
    lastReader_ = connection_->CurrentReader();
    commandSender_ = std::make_unique<CommandSender>(connection_.get());
    // The link is open even when this code is returned, for example when Connect runs again on a
    // kept connection whose handlers are still registered. The pod location then stays as it was.
    if (!subscribed || !lostHandlerSet)
        return STATUS_ALREADY_SUBSCRIBED;
    SetPodLocation(wbapi::PodLocation());
    return STATUS_SUCCESS;
}

void DataProcessor::Disconnect()
{
    // The port may have been replaced since the connection was made (a new
    // connection type): the device it holds is freed under its own path.
    wbapi::Port held;
    if (connection_) {
        held.set_name(connection_->DevicePath());
        connection_->Unsubscribe(subscribedTypes_);
        connection_->Disconnect();
        // The sender keeps a raw pointer to the connection and therefore goes first.
        commandSender_.reset();
        connection_.reset();
    }
    ConnectionRegistry::Instance().Remove(port_);
    if (held.has_name() && held.name() != port_.name())
        ConnectionRegistry::Instance().Remove(held);
}

// Runs on the reader thread with the back end already closed. Nothing here is touched after the
// owner's call, so the owner may disconnect from inside it.
void DataProcessor::OnConnectionLost(RavoConnection *)
{
    if (owner_)
        owner_->OnDisconnect();
}

void DataProcessor::SetOptions(const wbapi::PortOptions &options)
{
    applyOptions(options, false);
}

// Options without an output type, or raw output without a path, leave the present output alone.
// Only Connect passes reconnecting as true, so SetOptions with the same path starts the recording
// over.
void DataProcessor::applyOptions(const wbapi::PortOptions &options, bool reconnecting)
{
    if (!options.has_packet_output_type())
        return;
    if (options.packet_output_type() == wbapi::PortOptions_PacketOutputType_RAW
        && (!options.has_output_path() || options.output_path().empty())) {
        WriteDiag("void kelvra::DataProcessor::SetOptions(const kelvra::wbapi::PortOptions&) packet raw "
                  "output set, "
                  "but no output path provided!\n");
        return;
    }
    if (!connection_)
        return; // kept in the port; Connect applies it
    if (options.packet_output_type() == wbapi::PortOptions_PacketOutputType_RAW) {
        // Connecting again (after a lost receiver, say) continues the
        // recording this processor started rather than truncating it.
        const bool append = reconnecting && options.output_path() == dumpPath_;
        connection_->SetPacketOutput(std::make_unique<FilePacketDump>(options.output_path(), append));
        dumpPath_ = options.output_path();
    } else {
        connection_->SetPacketOutput(nullptr);
        dumpPath_.clear();
    }
}

void DataProcessor::SetPort(const wbapi::Port &port)
{
    port_ = port;
}

void DataProcessor::SetPortOptions(const wbapi::PortOptions &options)
{
    *port_.mutable_options() = options;
    SetOptions(options);
}

void DataProcessor::SetOwner(DataSubscriber *owner)
{
    owner_ = owner;
}

int DataProcessor::GetHardwareInfo(int index, wbapi::HardwareInfo *info)
{
    if (index != 0)
        return STATUS_BAD_HARDWARE_INDEX;
    if (info)
        info->CopyFrom(hardwareInfo_);
    return STATUS_SUCCESS;
}

int DataProcessor::GetHardwareFeatures(int index, int *features)
{
    if (index != 0)
        return STATUS_BAD_HARDWARE_INDEX;
    if (features)
        *features = 0;
    return STATUS_SUCCESS;
}

// ---- decoding --------------------------------------------------------------

int DataProcessor::DecodePenStatus(std::uint8_t s, wbapi::PenInfo &pen)
{
    // Returns 3 for a byte outside 0x60 to 0x6F, 2 for a lifted pen with no button, and 1
    // otherwise. A button bit overrides the lift: 0x61 gives 2, but 0x65 gives 1 with button2 set.
    if (s < 0x60 || s > 0x6F)
        return 3;
    // Bit 1 ends decoding early: 0x62 gives 1 and leaves tip and buttons in pen untouched.
    if (s & 0x02)
        return 1;
    int result;
    if (s & 0x01) {
        result = 2;
    } else {
        pen.set_tip(true);
        result = 1;
    }
    if (s & 0x04) {
        pen.set_button2(true);
        result = 1;
    }
    if (s & 0x08) {
        pen.set_button1(true);
        result = 1;
    }
    return result;
}

// The handlers never clear packetBuffer_ themselves, so this appends the packet, runs the handler
// and clears the buffer, in that order. Types 4 and 5 are accepted but yield no point.
void DataProcessor::FeedPacket(const Buffer &packet)
{
    if (packet.IsEmpty())
        return;
    const std::uint8_t type = packet[0];
    const bool position =
        std::find(kPositionTypes.begin(), kPositionTypes.end(), type) != kPositionTypes.end();
    const bool timePair = type == 19 || type == 20;
    if (!position && !timePair)
        return;
    packetBuffer_.Append(packet.Data(), packet.Size());
    if (position)
        ProcessPacket(nullptr);
    else
        ProcessPacketPenT1T2(nullptr);
    packetBuffer_.Clear();
}

void DataProcessor::ProcessPacket(RavoConnection *)
{
    const Buffer &p = packetBuffer_;
    if (p.Size() < 8)
        return;
    const std::uint8_t type = p[0];
    const std::uint8_t s = p[6];
    if (type == 4 || type == 5)
        return;

    double x = 0.0;
    double y = 0.0;
    wbapi::PenInfo pen;
    int decoded;
    const bool statusByte = s == 0xFC || s == 0xFD || s == 0xFE;
    // These packets carry coordinates directly, in quarter units; x drops the top bit of its high
    // byte and is shifted to be signed. Bytes p[3] = 0 and p[4] = 0x40 give 16384 / 4 - 4096 = 0.
    // Type 10 joins them for 0xFC and 0xFD, so the triangle tests below cannot drop those two
    // events.
    if (type == 3 || type == 8 || (type == 10 && (s == 0xFC || s == 0xFD))) {
        y = (p[2] * 256 + p[1]) / 4.0;
        x = ((p[4] & 0x7F) * 256 + p[3]) / 4.0 - 4096;
        decoded = DecodePenStatus(s, pen);
    } else if (type == 9 || type == 10) {
        // Two distances to the ends of the baseline. Subtracting the circle equations gives x from
        // the baseline's middle, and Pythagoras gives the height. With r1 = r2 = 200, u is 0, v is
        // -157.441 and the root is about 123.34, so y is about 350.34.
        const double r1 = (p[2] * 256 + p[1]) / 4.0;
        const double r2 = (p[4] * 256 + p[3]) / 4.0;
        if (r1 + r2 < kBaseline)
            return;
        const double u = (r1 * r1 - r2 * r2) / kDoubleBaseline;
        const double v = u - kHalfBaseline;
        if (std::trunc(std::fabs(r2)) < std::trunc(std::fabs(v)))
            return;
        x = u;
        y = std::sqrt(r2 * r2 - v * v) + 227;
        decoded = DecodePenStatus(s, pen);
    } else {
        return;
    }
    // The no-triangle test compares truncated values, so a pair just inside
    // it can still take the root of a negative number: such a position does
    // not exist and goes the way of a pair that forms no triangle.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;

    // Tested before decoded, because these three bytes lie outside the pen range and decode to 3,
    // which would drop them.
    if (statusByte) {
        wbapi::Event event;
        event.set_type(s == 0xFC       ? wbapi::Event_Type_STATUS_FC
                           : s == 0xFD ? wbapi::Event_Type_SYSTEM_5_BUTTON_UP
                                       : wbapi::Event_Type_STATUS_FE);
        if (owner_)
            owner_->SendMessageToClient(event);
        return;
    }
    if (decoded == 3)
        return;

    BoardPoint point;
    point.x = x;
    point.y = y;
    point.status = decoded == 2 ? 2 : 1;
    point.mark = 2;
    point.aux = p[7];
    point.location = GetPodLocation();
    point.pen = pen;
    DeliverPoint(point);
    DiagLine() << "X: " << point.x << " Y: " << point.y << "\n";
}

void DataProcessor::ProcessPacketPenT1T2(RavoConnection *)
{
    if (packetBuffer_.IsEmpty())
        return;
    // A pair is judged on its first 16 bytes alone, so nothing beyond them
    // is kept: halves whose partners never come cannot pile up.
    const int room = kTimePairBytes - accumulator_.Size();
    // After a lost second half, two type-19 packets fill the 16 bytes. The next type-20 packet
    // then finds no room, the check below rejects the pair, and collecting starts afresh.
    if (room > 0)
        accumulator_.Append(packetBuffer_.Data(), std::min(room, packetBuffer_.Size()));
    if (packetBuffer_[0] != 20 || accumulator_.Size() <= 15)
        return;
    // Both halves must be where a pair puts them: with a lost packet the
    // accumulator would otherwise pair two unrelated halves.
    if (!(accumulator_[0] == 19 && accumulator_[8] == 20)) {
        DiagLine() << kT1T2Signature << "got invalid packets for 64-bit T1-T2\n";
        accumulator_.Clear();
        return;
    }
    const float t1 = littleEndianFloat(accumulator_, 1);
    const float t2 = littleEndianFloat(accumulator_, 9);
    DiagLine() << "t1: " << t1 << " t2: " << t2 << "\n";

    const std::uint8_t s = accumulator_[14];
    float a = 0.0f;
    float b = 0.0f;
    const bool converted = ConvertT1T2ToAB(t1, t2, &a, &b);
    wbapi::PenInfo pen;
    const int decoded = DecodePenStatus(s, pen);
    accumulator_.Clear();
    if (!converted) {
        DiagLine() << kT1T2Signature << "couldn't convert t1t2 to ab, t1 and t2"
                   << "values were invalid\n";
        // A negative time is delivered at (0, 0); a pair with no defined
        // angle (zero or non-finite times, no triangle) gives no point at all.
        if (!(t1 < 0 || t2 < 0))
            return;
        a = b = 0.0f;
    }

    BoardPoint point;
    point.x = b;
    point.y = a;
    point.status = decoded == 2 ? 2 : 1;
    point.mark = 2;
    point.aux = packetBuffer_.Size() > 7 ? packetBuffer_[7] : 0;
    point.location = GetPodLocation();
    point.pen = pen;
    if (decoded == 3)
        return;
    DeliverPoint(point);
    DiagLine() << (decoded == 2 ? "PENUP" : "PENDOWN") << " X: " << point.x << " Y: " << point.y << "\n";
}

bool DataProcessor::ConvertT1T2ToAB(float t1, float t2, float *a, float *b)
{
    if (t1 < 0 || t2 < 0)
        return false;
    const double d1 = t1;
    const double d2 = t2;
    if (!std::isfinite(d1) || !std::isfinite(d2) || d1 == 0.0 || d2 == 0.0)
        return false;
    // Law of cosines: these are the cosines of the triangle's angles at the two ends of the
    // baseline. The squares are taken in double, where no finite float can overflow them.
    const double c1 = (d2 * d2 + kBaselineSquared - d1 * d1) / (kDoubleBaseline * d2);
    const double c2 = (kBaselineSquared + d1 * d1 - d2 * d2) / (kDoubleBaseline * d1);
    // Outside this range the sides form no triangle and acos has no result. Two times of 100 give
    // 314.882 / 200, about 1.57, and fail here.
    if (!(c1 >= -1.0 && c1 <= 1.0 && c2 >= -1.0 && c2 <= 1.0))
        return false;
    // Measures the angles from the perpendicular instead of the baseline. With both times 200 the
    // cosines are about 0.787 and the angles about 51.9 degrees, so a is about 123.34 and b is 0.
    const double p1 = kHalfPi - std::acos(c1);
    const double p2 = kHalfPi - std::acos(c2);
    DiagLine() << "angle p1 == " << p1 * kDegreesPerRadian << "\n";
    DiagLine() << "angle p2 == " << p2 * kDegreesPerRadian << "\n";
    *a = static_cast<float>(0.5 * (d1 * std::cos(p1) + d2 * std::cos(p2)));
    *b = static_cast<float>(0.5 * (d1 * std::sin(p1) - d2 * std::sin(p2)));
    return true;
}

// ---- calibration -----------------------------------------------------------

void DataProcessor::DeliverPoint(const BoardPoint &point)
{
    {
        // Released before the owner is called, so the owner may use methods that take the same
        // lock. A false result from AddCalibrationSample withholds the point.
        std::lock_guard<std::mutex> guard(calibrationLock_);
        if (calibrationIndex_ != 0 && !AddCalibrationSample(point))
            return;
    }
    if (owner_)
        owner_->ProcessOutput(point);
}

// Collects pen-down samples for the current calibration point and averages them when the pen
// lifts; the caller holds calibrationLock_. It returns true only for the contact that opens a
// point and the lift that completes it, so the owner sees just those two.
bool DataProcessor::AddCalibrationSample(const BoardPoint &point)
{
    // With nine grid points the index reaches 10 after the last one, and everything is withheld
    // until the mode is switched off or reset.
    if (calibrationIndex_ > gridCount_)
        return false;
    if (collected_ == 0) {
        if (point.status != 1)
            return false;
        // Slot 0 still holds a sample of the previous point; a contact closer than 100 to it does
        // not open a new point.
        if (calibrationIndex_ > 1 && Distance(point, samples_[0]) < 100)
            return false;
        ringIndex_ = 0;
        collected_ = 1;
        return true;
    }
    if (point.status == 1) {
        samples_[ringIndex_] = point;
        samples_[ringIndex_].status = 1;
        ringIndex_ = (ringIndex_ + 1) % 25;
        ++collected_;
        return false;
    }
    // The opening contact was counted but not stored, so a count of 26 means that all 25 slots are
    // filled. A lift before that keeps the count, and the next contact continues it.
    if (collected_ <= 25)
        return false;
    double sumX = 0.0;
    double sumY = 0.0;
    for (const BoardPoint &sample : samples_) {
        sumX += sample.x;
        sumY += sample.y;
    }
    if (calibrationIndex_ >= 1 && calibrationIndex_ <= 9) {
        BoardPoint result;
        result.x = sumX / 25;
        result.y = sumY / 25;
        results_[calibrationIndex_ - 1] = result;
    }
    ++calibrationIndex_;
    ringIndex_ = 0;
    collected_ = 0;
    return true;
}

void DataProcessor::GenerateCalibrationGrid(int rows, int cols, float marginX, float marginY, int start)
{
    gridCount_ = rows * cols + start;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int index = start + r * cols + c;
            if (index < 0 || index >= 9)
                continue;
            grid_[index] = BoardPoint();
            grid_[index].x = marginX + c * (1 - 2 * double(marginX)) / (cols - 1);
            grid_[index].y = marginY + r * (1 - 2 * double(marginY)) / (rows - 1);
        }
    }
}

int DataProcessor::SetPodLocation(const wbapi::PodLocation &location)
{
    std::lock_guard<std::mutex> guard(calibrationLock_);
    location_ = location;
    GenerateCalibrationGrid(3, 3, 0.1f, 0.1f, 0);
    return STATUS_SUCCESS;
}

wbapi::PodLocation DataProcessor::GetPodLocation()
{
    std::lock_guard<std::mutex> guard(calibrationLock_);
    return location_;
}

int DataProcessor::GetNumCalibrationPoints()
{
    std::lock_guard<std::mutex> guard(calibrationLock_);
    return gridCount_;
}

int DataProcessor::GetCalibrationPointGuiPosition(int index, wbapi::CalibrationPoint *point)
{
    std::lock_guard<std::mutex> guard(calibrationLock_);
    if (index < 0 || index >= gridCount_)
        return STATUS_INDEX_OUT_OF_RANGE;
    if (point) {
        point->set_x(grid_[index].x);
        point->set_y(grid_[index].y);
    }
    return STATUS_SUCCESS;
}

int DataProcessor::SetCalibrationMode(bool on)
{
    if (!on) {
        std::lock_guard<std::mutex> guard(calibrationLock_);
        calibrationIndex_ = 0;
        return STATUS_SUCCESS;
    }
    // Called before taking the lock, because ResetCalibration locks the same non-recursive mutex.
    // It also clears collected_, which switching the mode off leaves standing.
    ResetCalibration();
    std::lock_guard<std::mutex> guard(calibrationLock_);
    calibrationIndex_ = 1;
    return STATUS_SUCCESS;
}

int DataProcessor::ResetCalibration()
{
    std::lock_guard<std::mutex> guard(calibrationLock_);
    for (BoardPoint &result : results_) {
        result.x = 0.0;
        result.y = 0.0;
    }
    // Index 0 means that no calibration runs, so points pass straight to the owner.
    calibrationIndex_ = 0;
    collected_ = 0;
    boardWidth_ = 0.0;
    boardHeight_ = 0.0;
    return STATUS_SUCCESS;
}

int DataProcessor::ComputeCalibration(bool)
{
    return STATUS_SUCCESS;
}

int DataProcessor::SynchronizeCalibrationPoints()
{
    return STATUS_NOT_SUPPORTED;
}

int DataProcessor::GetBoardDimension(double *width, double *height)
{
    std::lock_guard<std::mutex> guard(calibrationLock_);
    if (width)
        *width = boardWidth_ + 100;
    if (height)
        *height = boardHeight_ + 100;
    return STATUS_SUCCESS;
}

const BoardPoint *DataProcessor::GetCalibrationResult(int index)
{
    std::lock_guard<std::mutex> guard(calibrationLock_);
    // Nine is tested apart from gridCount_, since a larger grid or a start offset can raise the
    // count beyond the array.
    if (index < 0 || index >= gridCount_ || index >= 9)
        return nullptr;
    return &results_[index];
}

} // namespace kelvra
