#pragma once
// Loopback stand-ins for the driver's TCP server and the wheel's control
// socket, for testing the programs that talk to them. Each points its
// program's override variable (ORVIX_DRIVER_PORT, ORVIX_WHEEL_SOCKET) at
// itself.
#include "shared/orvixrecords.h"
#include "shared/wheelprotocol.h"

#include <testenvironment.h>

#include <QDataStream>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// A driver that records what each client writes and sends what the test
// gives it.
class FakeDriver
{
public:
    FakeDriver()
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                const int index = clients.size();
                clients.append(s);
                received.append(QByteArray());
                QObject::connect(s, &QTcpSocket::readyRead,
                                 [this, s, index] { received[index] += s->readAll(); });
            }
        });
    }

    // Listens on 127.0.0.1 (a free port, or the given one) and makes it the
    // programs' driver port.
    bool listen(quint16 port = 0)
    {
        if (!server.listen(QHostAddress::LocalHost, port))
            return false;
        qputenv("ORVIX_DRIVER_PORT", QByteArray::number(server.serverPort()));
        return true;
    }
    quint16 port() const { return server.serverPort(); }

    // Ends the run as a driver that exits would: the server and every
    // connection close.
    void stop()
    {
        server.close();
        for (QTcpSocket *s : qAsConst(clients))
            s->abort();
    }

    bool waitForClients(int n, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return clients.size() >= n; }, timeoutMs);
    }
    // The 260-byte control records client i has sent so far.
    QList<QByteArray> records(int i) const
    {
        QList<QByteArray> out;
        const QByteArray &bytes = received.value(i);
        for (int at = 0; at + orvixrecord::kControlSize <= bytes.size(); at += orvixrecord::kControlSize)
            out.append(bytes.mid(at, orvixrecord::kControlSize));
        return out;
    }
    bool waitForRecords(int client, int n, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return records(client).size() >= n; }, timeoutMs);
    }
    void send(const QByteArray &bytes, int client = -1)
    {
        QTcpSocket *s = client < 0 ? clients.last() : clients.at(client);
        s->write(bytes);
        s->flush();
    }
    QTcpSocket *client(int i) const { return clients.at(i); }

    QTcpServer server;
    QList<QTcpSocket *> clients;
    QList<QByteArray> received;
};

// A wheel that records the commands its clients send, with their
// parameters, and sends its clients the notices the test gives it.
class FakeWheel
{
public:
    struct Command
    {
        QString text;
        QStringList strings; // "setcolors "
        qint32 value = 0; // "size", "transparency"
        int connection = 0; // index of the connection it came on
    };

    FakeWheel()
    {
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *s = server.nextPendingConnection()) {
                buffers.append(QByteArray());
                sockets.append(s);
                const int index = buffers.size() - 1;
                QObject::connect(s, &QLocalSocket::readyRead, [this, s, index] {
                    buffers[index] += s->readAll();
                    decode(index);
                });
            }
        });
    }

    // Listens on a socket in the test's runtime folder and makes it the
    // programs' wheel socket.
    bool listen(const QString &name = QStringLiteral("fakewheel"))
    {
        const QString path = testenv::runtimeFolder() + QLatin1Char('/') + name;
        QLocalServer::removeServer(path);
        server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server.listen(path))
            return false;
        qputenv("ORVIX_WHEEL_SOCKET", QFile::encodeName(path));
        return true;
    }

    int count(const QString &command) const { return commands.count(command); }
    bool waitForCommand(const QString &command, int times = 1, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return count(command) >= times; }, timeoutMs);
    }
    bool waitForCommands(int n, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return commands.size() >= n; }, timeoutMs);
    }
    void clear()
    {
        commands.clear();
        received.clear();
    }
    // The first-level menus sent so far (before `upTo` when given), with
    // "sync" where a palette synchronisation began.
    QStringList menuCalls(const QString &upTo = QString()) const
    {
        QStringList out;
        for (const QString &c : commands) {
            if (!upTo.isEmpty() && c == upTo)
                break;
            if (c.startsWith(QLatin1String("menu ")))
                out << c.mid(5);
            else if (c.startsWith(QLatin1String("activate ItemAnnPenColor")))
                out << QStringLiteral("sync");
        }
        return out;
    }

    // Raw bytes to every client, or to one.
    void sendRaw(const QByteArray &bytes, int connection = -1)
    {
        for (int i = 0; i < sockets.size(); ++i) {
            if ((connection < 0 || connection == i) && sockets[i]
                && sockets[i]->state() == QLocalSocket::ConnectedState) {
                sockets[i]->write(bytes);
                sockets[i]->flush();
            }
        }
    }
    void notify(const QString &message, quint32 number = 0, const QString &argument = QString())
    {
        wheelprotocol::WheelNotice n;
        n.message = message;
        n.number = number;
        n.argument = argument;
        sendRaw(wheelprotocol::encodeNotice(n));
    }
    // Closes every client connection, as a wheel that ends does.
    void dropClients()
    {
        for (QLocalSocket *s : qAsConst(sockets))
            if (s)
                s->abort();
    }

    QLocalServer server;
    QStringList commands;
    QList<Command> received;
    QList<QPointer<QLocalSocket>> sockets;
    // How many strings follow "setcolors " (the palettes have eight slots).
    int setcolorsStrings = 8;

private:
    void decode(int index)
    {
        QByteArray &buf = buffers[index];
        while (true) {
            QDataStream in(buf);
            in.setVersion(QDataStream::Qt_4_0);
            Command c;
            c.connection = index;
            if (wheelprotocol::readCommandText(in, c.text) != wheelprotocol::ReadStatus::Ok)
                return;
            if (c.text.startsWith(QLatin1String("setcolors "))) {
                for (int i = 0; i < setcolorsStrings; ++i) {
                    QString s;
                    if (wheelprotocol::readString(in, s) != wheelprotocol::ReadStatus::Ok)
                        return;
                    c.strings << s;
                }
            } else if (c.text.startsWith(QLatin1String("size"))
                       || c.text.startsWith(QLatin1String("transparency"))) {
                in >> c.value;
                if (in.status() != QDataStream::Ok)
                    return;
            }
            commands.append(c.text);
            received.append(c);
            buf.remove(0, int(in.device()->pos()));
        }
    }

    QList<QByteArray> buffers;
};
