#pragma once
#include <padlink2/export.h>
#include <padlink2/wbapi.h>

#include <cstdint>

namespace kelvra {

// One decoded pen point.
struct BoardPoint
{
    double x = 0.0; // board units
    double y = 0.0;
    std::int32_t status = 0; // 1 pen down, 2 pen up, anything else invalid
    std::int32_t mark = 2; // working mark of the stroke filter
    std::int32_t aux = 0; // byte 7 of the packet, carried along
    wbapi::PodLocation location;
    wbapi::PenInfo pen;
};

// Euclidean distance of the two points' (x, y).
PADLINK2_EXPORT double Distance(const BoardPoint &a, const BoardPoint &b);

// Owner of a data processor: receives its points, status events and the
// notice that the receiver was lost. Called on the connection's reader thread.
class PADLINK2_EXPORT DataSubscriber
{
public:
    virtual void ProcessOutput(const BoardPoint &point) = 0;
    virtual void SendMessageToClient(const wbapi::Event &event) = 0;
    virtual void OnDisconnect() = 0;
    virtual ~DataSubscriber();
};

} // namespace kelvra
