/*
 * Records packets to a file with the time between them, and plays such a file back as if it were
 * the receiver. The dump's Write stores the delay since the previous packet, and the replay's Read
 * sleeps for that delay before handing the packet on. Both sides work in whole 16-byte records,
 * which keeps delays and packets in step, and both open only regular files.
 */
#include "filepacket.h"

#include "diag.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra {

namespace {

constexpr std::int64_t kLongestDelayMs = 24LL * 60 * 60 * 1000;

boost::posix_time::ptime localNow()
{
    return boost::posix_time::microsec_clock::local_time();
}

void putLittleEndian64(std::uint8_t *out, std::int64_t value)
{
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int64_t getLittleEndian64(const std::uint8_t *in)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | in[i];
    return static_cast<std::int64_t>(bits);
}

} // namespace

// ---- FilePacketDump --------------------------------------------------------

FilePacketDump::FilePacketDump(std::string path, bool append) : path_(std::move(path)), append_(append) {}

FilePacketDump::~FilePacketDump()
{
    if (file_)
        std::fclose(file_);
}

bool FilePacketDump::Open()
{
    if (path_.empty())
        return false;
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    // The first record after each opening gets delay 0, so the time spent disconnected is not
    // replayed.
    first_ = true;
    // Opened again at every reconnection: a link put in its place meanwhile
    // is never followed.
    const int fd = ::open(path_.c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0)
        return false;
    struct stat st;
    // The descriptor belongs to file_ only once fdopen succeeds; until then it has to be closed
    // here. On each failure file_ stays null, which makes Write do nothing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(file_ = ::fdopen(fd, append_ ? "ab" : "wb"))) {
        ::close(fd);
        return false;
    }
    return true;
}

void FilePacketDump::Write(const Buffer &packet)
{
    if (!file_)
        return;
    const boost::posix_time::ptime now = localNow();
    if (first_) {
        previous_ = now;
        first_ = false;
    }
    // Whole milliseconds: 1999 microseconds give 1. The local clock can be set back, which makes
    // this negative; Read plays such a delay as no wait.
    const std::int64_t delay = (now - previous_).total_microseconds() / 1000;
    // Zeroed first, so a packet shorter than 8 bytes is padded; a longer one is cut to 8.
    std::uint8_t record[16] = {};
    putLittleEndian64(record, delay);
    std::memcpy(record + 8, packet.Data(), static_cast<size_t>(std::min(packet.Size(), 8)));
    std::fwrite(record, 1, sizeof record, file_);
    // Flushed per record, so packets already written survive if the process ends abruptly.
    std::fflush(file_);
    previous_ = now;
}

// ---- FileRavoInterface -----------------------------------------------------

FileRavoInterface::FileRavoInterface(std::string path) : path_(std::move(path)) {}

FileRavoInterface::~FileRavoInterface()
{
    Close();
}

bool FileRavoInterface::Open()
{
    Close();
    // Replays open the file again at every reconnection: never through a
    // link, and only a regular file.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(file_ = ::fdopen(fd, "rb"))) {
        ::close(fd);
        return false;
    }
    return true;
}

void FileRavoInterface::Close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool FileRavoInterface::IsOpen() const
{
    return file_ != nullptr;
}
std::string FileRavoInterface::Path() const
{
    return path_;
}

bool FileRavoInterface::Read(Buffer &packet)
{
    if (!file_ || std::feof(file_))
        return false;
    std::uint8_t delayBytes[8];
    std::uint8_t bytes[8];
    // A record cut off at the end of the file counts as the end. False makes the reader treat the
    // replay like a lost receiver.
    if (std::fread(delayBytes, 1, 8, file_) != 8 || std::fread(bytes, 1, 8, file_) != 8)
        return false;
    const std::int64_t delay = getLittleEndian64(delayBytes);
    // A damaged file must not overflow the time arithmetic; a day is beyond
    // any real pause between two packets.
    const std::int64_t wait = std::min<std::int64_t>(std::max<std::int64_t>(delay, 0), kLongestDelayMs);
    const boost::posix_time::ptime start = localNow();
    DiagLine() << "sleeping for " << delay << "ms\n";
    // An interruption point: Disconnect does not wait out a long gap.
    boost::this_thread::sleep(boost::posix_time::milliseconds(wait));
    DiagLine() << "actually slept for " << (localNow() - start).total_milliseconds() << " ms\n";
    packet.Assign(bytes, 8);
    return true;
}

int FileRavoInterface::Write(const Buffer &bytes)
{
    // Commands are discarded in a replay, but the full size is reported so that Send sees success.
    return bytes.Size();
}

void FileRavoInterface::ParseLineAndSleep(std::string line)
{
    // Skips leading letters S, L, E and P in any order: "SLEEP250" leaves "250". The rest must be
    // entirely a number from 1 to the day limit, so "SLEEP250ms" is refused.
    const std::size_t start = line.find_first_not_of("SLEP");
    const std::string number = start == std::string::npos ? std::string() : line.substr(start);
    char *end = nullptr;
    errno = 0;
    const long long value = number.empty() ? 0 : std::strtoll(number.c_str(), &end, 10);
    if (number.empty() || errno == ERANGE || (end && *end != '\0') || value <= 0 || value > kLongestDelayMs) {
        WriteDiag("void kelvra::FileRavoInterface::ParseLineAndSleep(std::string): sleep marker had invalid "
                  "formatting");
        return;
    }
    boost::this_thread::sleep(boost::posix_time::milliseconds(value));
}

} // namespace kelvra
