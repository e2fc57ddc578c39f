#pragma once
// Runs the real driver program as a child in the test's isolated folders and
// feeds it recorded packet files; a status watcher among its clients.
#include <childprogram.h>
#include <testenvironment.h>

#include "shared/calibrationlayouts.h"
#include "shared/orvixrecords.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstring>

// A loopback port that was free a moment ago. Chosen below the range the
// system hands out to outgoing connections: a port from that range can be
// taken by any connection made on the machine (parallel tests make many)
// before the program the test starts binds it.
inline quint16 freePort()
{
    int handedOutFrom = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int low = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
        if (ok)
            handedOutFrom = low;
    }
    const int first = 10000;
    for (int attempt = 0; handedOutFrom - first > 1000 && attempt < 200; ++attempt) {
        const auto port = quint16(first + QRandomGenerator::global()->bounded(handedOutFrom - first));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline QString dumpFolder()
{
    return testenv::root() + "/dumps";
}

// The driver's settings, dump folder and port, all inside the test's folders.
inline quint16 prepareDriverEnvironment()
{
    const quint16 port = freePort();
    qputenv("ORVIX_DRIVER_PORT", QByteArray::number(port));
    qputenv("ORVIX_DRIVER_SETTINGS_DIR", QFile::encodeName(testenv::systemConfigFolder()));
    qputenv("ORVIX_DRIVER_DUMP_DIR", QFile::encodeName(dumpFolder()));
    qputenv("ORVIX_SYSTEMD_UNIT_DIR", QFile::encodeName(testenv::root() + "/units"));
    QDir().mkpath(dumpFolder());
    return port;
}

// One raw packet record: a 64-bit little-endian delay, then the 8 packet bytes.
inline QByteArray packetRecord(const unsigned char (&packet)[8], qint64 delayMs = 15)
{
    QByteArray record(16, '\0');
    for (int i = 0; i < 8; ++i)
        record[i] = char((delayMs >> (8 * i)) & 0xff);
    std::memcpy(record.data() + 8, packet, 8);
    return record;
}

// A position packet (type 3) for the device position with the pen status
// byte: 0x60 tip down, 0x61 lifted, 0x69 lifted with the barrel button.
inline QByteArray penPacket(int deviceX, int deviceY, unsigned char status, qint64 delayMs = 15)
{
    const int xr = (deviceX + 4096) * 4;
    const int yr = deviceY * 4;
    const unsigned char packet[8] = {3,
                                     (unsigned char)(yr & 0xff),
                                     (unsigned char)(yr >> 8),
                                     (unsigned char)(xr & 0xff),
                                     (unsigned char)((xr >> 8) & 0x7f),
                                     0,
                                     status,
                                     0};
    return packetRecord(packet, delayMs);
}

// A replay record that only waits: a packet type the decoder ignores.
inline QByteArray pauseRecord(qint64 ms)
{
    QByteArray record(16, '\0');
    for (int i = 0; i < 8; ++i)
        record[i] = char((ms >> (8 * i)) & 0xff);
    return record;
}

// A tap: the tip down a few times at one device point, then lifted there.
inline QByteArray tapAt(const QPoint &device)
{
    QByteArray bytes;
    for (int i = 0; i < 6; ++i)
        bytes += penPacket(device.x(), device.y(), 0x60, 20);
    return bytes + penPacket(device.x(), device.y(), 0x61, 20) + penPacket(device.x(), device.y(), 0x61, 60);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A calibration record whose device points are screen * 4 + 100: the map is
// then affine and exact everywhere.
inline OrvixControlRecord affineCalibration(int width = 1024, int height = 768)
{
    int device[18];
    for (int i = 0; i < 9; ++i) {
        int sx = 0, sy = 0;
        calibrationTarget(0, i, width, height, sx, sy);
        device[2 * i] = sx * 4 + 100;
        device[2 * i + 1] = sy * 4 + 100;
    }
    return OrvixControlRecord::calibrationData(device, width, height);
}

// A client of the driver: subscribes with a format, sends control records
// and keeps every event record it receives.
struct DriverClient
{
    bool connectTo(quint16 port, int format, const QByteArray &name)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(10000))
            return false;
        send(OrvixControlRecord::subscribe(format, name));
        return true;
    }
    void send(const OrvixControlRecord &record)
    {
        socket.write(record.toBytes());
        socket.flush();
    }
    // Takes in what has arrived.
    void pump()
    {
        reader.append(socket.readAll());
        QByteArray r;
        while (reader.next(&r)) {
            if (r.size() != orvixrecord::kEventSize)
                continue;
            received.append(OrvixEventRecord::fromBytes(r.constData()));
            if (received.last().words[0] == ORVIX_EVENT_STATUS)
                lastStatus = received.size() - 1;
        }
    }
    // The events of one type (word 0) received so far.
    QList<OrvixEventRecord> events(int type)
    {
        pump();
        QList<OrvixEventRecord> out;
        for (const OrvixEventRecord &e : qAsConst(received)) {
            if (e.words[0] == type)
                out.append(e);
        }
        return out;
    }
    // Waits until the latest status record has the value in the word.
    bool waitForWord(int word, int value, int timeoutMs = 30000)
    {
        return QTest::qWaitFor(
            [&] {
                pump();
                return lastStatus >= 0 && received.at(lastStatus).words[word] == value;
            },
            timeoutMs);
    }

    QTcpSocket socket;
    OrvixRecordReader reader;
    QList<OrvixEventRecord> received;
    int lastStatus = -1; // index in received
};
