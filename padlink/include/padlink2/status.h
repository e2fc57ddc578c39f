#pragma once
// Status codes answered by kelvra::Board and the data processor.
namespace kelvra {

enum StatusCode {
    STATUS_SUCCESS = 0,
    STATUS_NOT_SUPPORTED = 3, // port type NONE, hardware features
    STATUS_NO_RECEIVER = 5, // no receiver found, or it is already in use
    STATUS_OPEN_FAILED = 6, // the receiver (or replay file) failed to open
    STATUS_ALREADY_SUBSCRIBED = 9, // packet types already subscribed on a reused connection
    STATUS_INDEX_OUT_OF_RANGE = 12,
    STATUS_BAD_HARDWARE_INDEX = 16,
};

} // namespace kelvra
