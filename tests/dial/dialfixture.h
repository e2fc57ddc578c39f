#pragma once
// What the wheel's tests share: a loopback stand-in for the driver, a client
// of the wheel's control socket, and a wheel built in the test's own folders.
#include <whmenucontroller.h>

#include <shared/orvixrecords.h>
#include <shared/wheelprotocol.h>

#include <testenvironment.h>
#include <wheelclient.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QHostAddress>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

// Takes the driver's place on a loopback port of its own and records the
// 260-byte control records the wheel writes.
class FakeDriver
{
public:
    FakeDriver()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        qputenv("ORVIX_DRIVER_PORT", QByteArray::number(m_server.serverPort()));
    }
    quint16 port() const { return m_server.serverPort(); }
    QTcpServer &server() { return m_server; }

    bool waitForClient(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return accept(); }, timeoutMs);
    }
    bool accept()
    {
        if (m_server.hasPendingConnections()) {
            m_client.reset(m_server.nextPendingConnection());
            m_received.clear();
        }
        return m_client != nullptr;
    }
    void pump()
    {
        accept();
        if (m_client)
            m_received += m_client->readAll();
    }
    // Word 0 of every whole control record received: host order for the
    // subscription, network order for the others.
    QList<int> codes()
    {
        pump();
        QList<int> out;
        for (int off = 0; off + orvixrecord::kControlSize <= m_received.size();
             off += orvixrecord::kControlSize) {
            const char *p = m_received.constData() + off;
            const int host = orvixrecord::readHost(p);
            out << (host == ORVIX_COMMAND_SUBSCRIBE ? host : orvixrecord::readNetwork(p));
        }
        return out;
    }
    QByteArray received()
    {
        pump();
        return m_received;
    }
    void clearReceived()
    {
        pump();
        m_received.clear();
    }
    bool waitForCodes(int count, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return codes().size() >= count; }, timeoutMs);
    }
    void send(const QByteArray &bytes)
    {
        m_client->write(bytes);
        m_client->flush();
    }
    void sendStatus(int status)
    {
        OrvixEventRecord r;
        r.words[0] = ORVIX_EVENT_STATUS;
        r.words[1] = status;
        send(r.toBytes());
    }
    void sendPosition(int x, int y, int code) { send(OrvixEventRecord::position(x, y, code).toBytes()); }
    void sendCommand(int code) { send(orvixCommandRecord(code)); }
    void drop()
    {
        if (m_client)
            m_client->abort();
        m_client.reset();
    }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_client;
    QByteArray m_received;
};

// Pointer events straight to the wheel, at window coordinates.
inline void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, QPoint global = QPoint(-1, -1))
{
    if (global == QPoint(-1, -1))
        global = w->mapToGlobal(pos);
    QMouseEvent e(type, QPointF(pos), QPointF(pos), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void click(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

// The window point at the centre of a slot's icon.
inline QPoint slotPoint(WhMenuController *w, int level, int slot)
{
    return w->slotRects(level).at(slot).normal.center();
}

// A wheel in the test's folders with the shipped menus and "MenuMain" on show.
class WheelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("ORVIX_WHEEL_SHM_PREFIX",
                QByteArray::number(qint64(QCoreApplication::applicationPid())) + "-");
        orvixdialInitResources();
    }
    void TearDown() override { delete wheel.data(); }
    void startWheel(bool withMenus = true)
    {
        wheel = new WhMenuController(nullptr);
        ASSERT_TRUE(wheel->isServing());
        if (withMenus) {
            ASSERT_TRUE(wheel->createMenu(WhMenuController::compiledMenuFile()));
            wheel->activateMenu(QStringLiteral("MenuMain"));
            wheel->activateMenu(1);
        }
    }
    WheelClient *addClient()
    {
        clients.emplace_back(new WheelClient);
        EXPECT_TRUE(clients.back()->connect());
        const int n = int(clients.size());
        EXPECT_TRUE(QTest::qWaitFor([&] { return wheel && wheel->clientCount() >= n; }, 5000));
        return clients.back().get();
    }
    SubMenu &sub(const QString &id) { return wheel->menus()[wheel->currentMenuIndex()].subMenus[id]; }
    SubMenu &mainMenu() { return wheel->menus()[wheel->currentMenuIndex()].mainMenu; }
    CWhMenuState &state() { return wheel->menuStates()[wheel->currentMenuIndex()]; }

    FakeDriver driver;
    QPointer<WhMenuController> wheel;
    std::vector<std::unique_ptr<WheelClient>> clients;
};
