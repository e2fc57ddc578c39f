#pragma once
// Runs the real driver program as a child in the test's isolated folders.
#include <childprogram.h>
#include <testenvironment.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <cstring>

// A loopback port that was free a moment ago.
inline quint16 freePort()
{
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

// A position packet (type 3) for the device position with the pen status byte.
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
