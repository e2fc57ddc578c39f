#pragma once
// A real TCP client of the driver for the driver's tests: connect, subscribe,
// send control records and wait for whole records.
#include "shared/orvixrecords.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

// Driven by the test's event loop (an in-process server runs on the same
// thread).
class TestClient
{
public:
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000);
    }
    // Subscribes with a format; true once the status record that answers
    // the subscription is in.
    bool subscribe(int format, const QByteArray &name = "test")
    {
        const int before = records.size();
        send(OrvixControlRecord::subscribe(format, name));
        return waitForRecords(before + 1);
    }
    bool connectAndSubscribe(quint16 port, int format, const QByteArray &name = "test")
    {
        return connectTo(port) && subscribe(format, name);
    }
    void send(const OrvixControlRecord &record) { sendBytes(record.toBytes()); }
    void sendBytes(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    void pump()
    {
        reader.append(socket.readAll());
        QByteArray record;
        while (reader.next(&record))
            records.append(record);
    }
    // Waits until n records have arrived in all.
    bool waitForRecords(int n, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [this, n] {
                pump();
                return records.size() >= n;
            },
            timeoutMs);
    }
    QList<OrvixEventRecord> events(int type) const
    {
        QList<OrvixEventRecord> out;
        for (const QByteArray &r : records) {
            if (r.size() == orvixrecord::kEventSize) {
                const OrvixEventRecord e = OrvixEventRecord::fromBytes(r.constData());
                if (e.words[0] == type)
                    out.append(e);
            }
        }
        return out;
    }

    QTcpSocket socket;
    OrvixRecordReader reader;
    QList<QByteArray> records;
};
