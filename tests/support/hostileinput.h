#pragma once
// Hostile input shared by the tests of the readers: complete pictures that
// declare a huge picture in little space (PNG of 8 or 16 bits a sample, a
// progressive JPEG, an icon holding a PNG, a GIF of a huge screen), a FIFO
// that reports whether anything waited on it, and the process's peak
// memory.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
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

// A complete, valid PNG of black pixels, RGB of 8 bits a sample unless
// told otherwise (colour type 6 is RGBA): 20000 x 20000 takes about 1.1 MB
// and would decode to 1.6 GB.
inline QByteArray hugePng(quint32 width = 20000, quint32 height = 20000, int bits = 8, int colourType = 2)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = char(bits); // bits per sample
    header[9] = char(colourType);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    const int samples = colourType == 6 ? 4 : colourType == 4 ? 2 : colourType == 2 ? 3 : 1;
    const int bytesPerPixel = samples * bits / 8;

    // Deflating 1.2 GB of zeros takes seconds; instead one band of rows is
    // deflated into a self-contained piece (a full flush resets the window)
    // and repeated, and the checksum of the whole is combined from the band's.
    const quint32 bandRows = height % 100 == 0 ? 100 : 1;
    const QByteArray band(int(bandRows * (1 + bytesPerPixel * width)), '\0'); // filter byte 0, black pixels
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

// A small picture encoded by Qt's own writer.
inline QByteArray encoded(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A progressive JPEG of 64 x 32 whose frame header then declares another
// size: the decoder keeps every coefficient of the declared picture. Its
// colour is sampled at a quarter, or in full (4:4:4) when asked.
inline QByteArray progressiveJpeg(quint16 width, quint16 height, bool fullColour = false)
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg = encoded(image, "jpeg", true);
    // Marker, length, precision, height, width, components, then each
    // component's id, sampling and table.
    const int frame = jpeg.indexOf("\xff\xc2");
    if (frame > 0) {
        qToBigEndian<quint16>(height, jpeg.data() + frame + 5);
        qToBigEndian<quint16>(width, jpeg.data() + frame + 7);
        if (fullColour)
            jpeg[frame + 11] = 0x11;
    }
    return jpeg;
}

// An icon file of one entry that announces 16 x 16 and holds a PNG.
inline QByteArray iconHolding(const QByteArray &png)
{
    QByteArray icon(22, '\0');
    qToLittleEndian<quint16>(1, icon.data() + 2); // an icon
    qToLittleEndian<quint16>(1, icon.data() + 4); // one entry
    icon[6] = 16;
    icon[7] = 16;
    qToLittleEndian<quint16>(1, icon.data() + 10); // planes
    qToLittleEndian<quint16>(32, icon.data() + 12); // bits
    qToLittleEndian<quint32>(quint32(png.size()), icon.data() + 14);
    qToLittleEndian<quint32>(22, icon.data() + 18); // where the PNG starts
    return icon + png;
}

// A GIF whose logical screen is width x height and whose one frame is 16 x
// 16: the decoder makes a picture of the screen.
inline QByteArray gifOfScreen(quint16 width, quint16 height)
{
    QByteArray gif("GIF89a");
    char size[4];
    qToLittleEndian<quint16>(width, size);
    qToLittleEndian<quint16>(height, size + 2);
    gif.append(size, 4);
    gif.append("\x80\x00\x00", 3); // a global table of two colours
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    gif.append("\x2c\x00\x00\x00\x00\x10\x00\x10\x00\x00", 10); // the frame
    gif.append("\x02\x02\x44\x01\x00", 5); // clear, a pixel, end
    gif.append('\x3b');
    return gif;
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
