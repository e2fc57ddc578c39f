#pragma once
// Raw packet files: 16-byte records, a signed 64-bit little-endian delay in
// milliseconds since the previous record, then the 8 packet bytes.
#include "ravoconnection.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdio>
#include <string>

namespace kelvra {

// Records every packet a connection reads, with the time between packets.
class FilePacketDump : public PacketOutputStream
{
public:
    // append: continue an existing recording instead of starting anew.
    explicit FilePacketDump(std::string path, bool append = false);
    ~FilePacketDump() override;

    bool Open() override;
    void Write(const Buffer &packet) override;

private:
    std::string path_;
    bool append_ = false;
    std::FILE *file_ = nullptr;
    bool first_ = true;
    boost::posix_time::ptime previous_;
};

// Plays a packet file back in place of the receiver, at the recorded pace.
class FileRavoInterface : public RavoInterface
{
public:
    explicit FileRavoInterface(std::string path);
    ~FileRavoInterface() override;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    std::string Path() const override;
    bool Read(Buffer &packet) override;
    int Write(const Buffer &bytes) override;

    void ParseLineAndSleep(std::string line);

private:
    std::string path_;
    std::FILE *file_ = nullptr;
};

} // namespace kelvra
