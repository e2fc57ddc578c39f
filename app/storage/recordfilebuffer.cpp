/*
 * Serves stream reads from one get area filled by pread(), with the area's place in the file kept
 * in m_start. Small reads refill the area through underflow(), long ones bypass it in xsgetn(),
 * and seeks move the read pointer or drop the area. Whenever the area is replaced, m_start must be
 * set with it, because position() is worked out from both.
 */
#include "recordfilebuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

RecordFileBuffer::RecordFileBuffer(int fd, std::size_t capacity)
    : m_fd(fd), m_buffer(std::max<std::size_t>(capacity, 1))
{
    struct stat st;
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_size > 0)
        m_size = static_cast<int64_t>(st.st_size);
    // An empty get area sends the first read to underflow(); with m_start at 0 it begins at the
    // start of the file, wherever the descriptor stood.
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
}

RecordFileBuffer::~RecordFileBuffer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::streamsize RecordFileBuffer::readAt(int64_t offset, char *to, std::streamsize n)
{
    std::streamsize done = 0;
    while (done < n && m_fd >= 0) {
        const ssize_t got =
            ::pread(m_fd, to + done, static_cast<size_t>(n - done), static_cast<off_t>(offset + done));
        // A signal is no end of file: the same stretch is asked for again. End of file and real
        // errors both end in a short count.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

RecordFileBuffer::int_type RecordFileBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // Taken before m_start and the get area change, since position() depends on both. If nothing
    // is read, the area is empty and the position stays put.
    const int64_t at = position();
    char *const base = m_buffer.data();
    const std::streamsize got = readAt(at, base, static_cast<std::streamsize>(m_buffer.size()));
    m_start = at;
    setg(base, base, base + got);
    return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize RecordFileBuffer::xsgetn(char *to, std::streamsize n)
{
    std::streamsize done = 0;
    while (done < n) {
        const std::streamsize buffered = egptr() - gptr();
        if (buffered > 0) {
            const std::streamsize take = std::min(buffered, n - done);
            std::memcpy(to + done, gptr(), static_cast<size_t>(take));
            gbump(static_cast<int>(take));
            done += take;
            continue;
        }
        // A long run (a picture) goes straight to its target.
        if (n - done >= static_cast<std::streamsize>(m_buffer.size())) {
            // With a 65536-byte buffer holding 100 unread bytes, a request for 200000 copies those
            // 100 and reads 199900 here. readAt() has already retried, so a short count is final.
            const int64_t at = position();
            const std::streamsize got = readAt(at, to + done, n - done);
            done += got;
            m_start = at + got;
            setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
            break;
        }
        if (traits_type::eq_int_type(underflow(), traits_type::eof()))
            break;
    }
    return done;
}

RecordFileBuffer::pos_type RecordFileBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which)
{
    int64_t base = 0;
    if (dir == std::ios_base::cur)
        base = position();
    else if (dir == std::ios_base::end)
        base = m_size;
    return seekpos(pos_type(off_type(base + off)), which);
}

RecordFileBuffer::pos_type RecordFileBuffer::seekpos(pos_type pos, std::ios_base::openmode which)
{
    const int64_t to = static_cast<int64_t>(off_type(pos));
    if (!(which & std::ios_base::in) || to < 0)
        return pos_type(off_type(-1));
    const int64_t held = egptr() - eback();
    // With m_start 1000 and 500 bytes held, 1200 only moves the pointer, 1500 leaves it at the end
    // so the next read refills from there, and 1501 drops the buffer.
    if (to >= m_start && to <= m_start + held) {
        // Within the buffer (a header found by scanning is read again).
        setg(eback(), eback() + (to - m_start), egptr());
    } else {
        m_start = to;
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
    }
    return pos_type(off_type(to));
}

std::streamsize RecordFileBuffer::showmanyc()
{
    const int64_t left = remaining();
    return left > 0 ? static_cast<std::streamsize>(left) : 0;
}
