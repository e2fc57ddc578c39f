#pragma once
// Hostile input shared by the tests of the readers: a complete PNG that
// declares a huge picture in little space, a FIFO that reports whether
// anything waited on it, and the process's peak memory.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace hostile {

inline void chunk(QByteArray &png, const char *type, const QByteArray &data)
{
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(length, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    char crc[4];
    qToBigEndian<quint32>(
        quint32(::crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc);
    png.append(crc, 4);
}

// A complete, valid RGB PNG of black pixels: 20000 x 20000 takes about
// 1.1 MB and would decode to 1.6 GB.
inline QByteArray hugePng(quint32 width = 20000, quint32 height = 20000)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);

    // Deflating 1.2 GB of zeros takes seconds; instead one band of rows is
    // deflated into a self-contained piece (a full flush resets the window)
    // and repeated, and the checksum of the whole is combined from the band's.
    const quint32 bandRows = height % 100 == 0 ? 100 : 1;
    const QByteArray band(int(bandRows * (1 + 3 * width)), '\0'); // filter byte 0, black pixels
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE);
    auto run = [&z, &band](int flush, bool input) {
        QByteArray produced;
        QByteArray out(1 << 20, '\0');
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(band.constData()));
        z.avail_in = input ? uInt(band.size()) : 0;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            produced.append(out.constData(), out.size() - int(z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
        return produced;
    };
    const QByteArray first = run(Z_FULL_FLUSH, true); // the stream header and one band
    const QByteArray piece = run(Z_FULL_FLUSH, true); // one band, no header
    QByteArray last = run(Z_FINISH, false); // the final block and a checksum
    deflateEnd(&z);
    const uLong bandSum =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(band.constData()), uInt(band.size()));
    uLong sum = bandSum;
    QByteArray data = first;
    for (quint32 done = bandRows; done < height; done += bandRows) {
        data.append(piece);
        sum = adler32_combine(sum, bandSum, z_off_t(band.size()));
    }
    qToBigEndian<quint32>(quint32(sum), last.data() + last.size() - 4);
    data.append(last);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", QByteArray());
    return png;
}

// The one huge picture of a test program, made once.
inline const QByteArray &theHugePng()
{
    static const QByteArray png = hugePng();
    return png;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Peak resident memory of this process so far, in MiB.
inline long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A FIFO at a path. Should a reader block on it, a writer appears after a
// generous delay and closes at once, so that the test ends and reports the
// wait instead of hanging.
class Fifo
{
public:
    explicit Fifo(const QString &path, int seconds = 20) : m_path(path)
    {
        m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        m_watch = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stop; }))
                return;
            while (!m_stop) {
                const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    m_waited = true;
                }
                m_done.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; });
            }
        });
    }
    ~Fifo()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_done.notify_all();
        m_watch.join();
        ::unlink(QFile::encodeName(m_path).constData());
    }
    bool made() const { return m_made; }
    // True when something opened the FIFO for reading and waited on it.
    bool waitedOn() const { return m_waited; }
    const QString &path() const { return m_path; }

private:
    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_waited{false};
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_watch;
};

} // namespace hostile
