#pragma once
// A read-only stream buffer over an open file for the record layer. Reads go
// forward through one large buffer, and the position and the bytes left in
// the file are known without asking the system: the record layer checks
// every count and size against what is left of the file, once or more per
// record, and a seek to the end and back for each check costs more than
// reading the record.

#include <cstdint>
#include <streambuf>
#include <vector>

class RecordFileBuffer : public std::streambuf
{
public:
    static constexpr std::size_t DefaultCapacity = 64 * 1024;

    // Takes over fd (closed by the destructor). The size of the file is
    // taken once, here.
    explicit RecordFileBuffer(int fd, std::size_t capacity = DefaultCapacity);
    ~RecordFileBuffer() override;
    RecordFileBuffer(const RecordFileBuffer &) = delete;
    RecordFileBuffer &operator=(const RecordFileBuffer &) = delete;

    int64_t size() const { return m_size; }
    int64_t position() const { return m_start + (gptr() - eback()); }
    // What is left of the file after the read position; 0 past its end.
    int64_t remaining() const { return position() < m_size ? m_size - position() : 0; }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char *to, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    std::streamsize showmanyc() override;

private:
    // Bytes from the file at offset into to; fewer at the end or on an error.
    std::streamsize readAt(int64_t offset, char *to, std::streamsize n);

    int m_fd = -1;
    int64_t m_size = 0;
    // File offset of the first byte of the buffer.
    int64_t m_start = 0;
    std::vector<char> m_buffer;
};
