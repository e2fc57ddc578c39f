/*
 * Bytes from the socket gather in a buffer, and each look at the notices first decodes whatever
 * has arrived, so no signal handler is needed. Notices pile up in arrival order until clear().
 */
#pragma once
// A client of the wheel's control socket, as vellumo is one: sends commands
// and collects the notices.
#include <shared/wheelprotocol.h>

#include <QDataStream>
#include <QLocalSocket>
#include <QStringList>
#include <QTest>

// A client of the wheel's control socket that collects the notices.
class WheelClient
{
public:
    bool connect(int timeoutMs = 5000)
    {
        m_socket.connectToServer(wheelprotocol::socketName());
        return m_socket.waitForConnected(timeoutMs);
    }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    void command(const QString &text) { send(wheelprotocol::encodeCommand(text)); }
    void pump()
    {
        m_buffer += m_socket.readAll();
        QDataStream in(m_buffer);
        in.setVersion(QDataStream::Qt_4_0);
        int used = 0;
        for (;;) {
            wheelprotocol::WheelNotice n;
            if (wheelprotocol::readNotice(in, n) != wheelprotocol::ReadStatus::Ok)
                break;
            m_notices.append(n);
            // Moves only past a whole notice: when one and a half have arrived, the half stays
            // buffered and is decoded from its start next time.
            used = int(in.device()->pos());
        }
        m_buffer.remove(0, used);
    }
    QList<wheelprotocol::WheelNotice> notices()
    {
        pump();
        return m_notices;
    }
    QStringList messages()
    {
        QStringList out;
        for (const auto &n : notices())
            out << n.message;
        return out;
    }
    bool waitForNotices(int count, int timeoutMs = 10000)
    {
        // The count is a total since the last clear(): with two already collected, 3 waits for one
        // more.
        return QTest::qWaitFor([&] { return notices().size() >= count; }, timeoutMs);
    }
    void clear()
    {
        // Without this, notices already received but not yet decoded would turn up after the
        // clear.
        pump();
        m_notices.clear();
    }
    QLocalSocket &socket() { return m_socket; }

private:
    QLocalSocket m_socket;
    QByteArray m_buffer;
    QList<wheelprotocol::WheelNotice> m_notices;
};
