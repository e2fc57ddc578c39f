/*
 * Implements bounds-checked byte storage in which a bad index or an empty packet prints the failed
 * condition and aborts the process.
 */
#include "buffer.h"

#include <cstdio>
#include <cstdlib>

namespace kelvra {

namespace {
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "padlink2: assertion failed: %s\n", what);
    std::abort();
}
} // namespace

void Buffer::Append(const std::uint8_t *bytes, int n)
{
    if (n <= 0)
        return;
    data_.insert(data_.end(), bytes, bytes + n);
}

void Buffer::Assign(const std::uint8_t *bytes, int n)
{
    // Zero or negative n empties the buffer, whereas Append then leaves it unchanged.
    data_.assign(bytes, bytes + (n > 0 ? n : 0));
}

std::uint8_t &Buffer::operator[](int index)
{
    if (index < 0 || index >= Size())
        fail("index >= 0 && index < size_");
    return data_[static_cast<std::size_t>(index)];
}

std::uint8_t Buffer::operator[](int index) const
{
    if (index < 0 || index >= Size())
        fail("index >= 0 && index < size_");
    return data_[static_cast<std::size_t>(index)];
}

Packet::Packet(const Buffer &data) : Buffer(data)
{
    // Guarantees byte 0, the packet type; only a default-constructed Packet starts empty.
    if (data.IsEmpty())
        fail("!data_.IsEmpty()");
}

} // namespace kelvra
