#pragma once

#include <cstdint>
#include <vector>

namespace kelvra {

// An owned byte array. Index access outside 0..Size()-1 is a programming
// error and aborts with a message.
class Buffer
{
public:
    Buffer() = default;
    Buffer(const std::uint8_t *bytes, int n) { Assign(bytes, n); }

    void Append(const std::uint8_t *bytes, int n);
    void Assign(const std::uint8_t *bytes, int n);
    void Clear() { data_.clear(); }

    std::uint8_t &operator[](int index);
    std::uint8_t operator[](int index) const;

    int Size() const { return static_cast<int>(data_.size()); }
    bool IsEmpty() const { return data_.empty(); }
    const std::uint8_t *Data() const { return data_.data(); }

private:
    std::vector<std::uint8_t> data_;
};

// A receiver packet: byte 0 is the packet type, bytes 1-7 the payload.
// 0xFF in byte 0 marks a read that found no report.
class Packet : public Buffer
{
public:
    Packet() = default;
    explicit Packet(const Buffer &data);

    bool IsValid() const { return Size() >= 1 && (*this)[0] != 0xFF; }
};

} // namespace kelvra
