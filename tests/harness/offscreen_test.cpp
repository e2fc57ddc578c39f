// Proves the harness: offscreen widgets, per-test folders, loopback TCP.
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>

TEST(Harness, OffscreenWidgetReceivesAClick)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QPushButton button(QStringLiteral("Press"));
    button.show();
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // The click is delivered synchronously, so the spy can be read on the next line without
    // running the event loop.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(Harness, EachTestHasPrivateFolders)
{
    EXPECT_EQ(QDir::homePath(), testenv::home());
    // The system reports the working directory with symbolic links resolved, so the expected path
    // is made canonical too; otherwise a temporary root behind a link would fail the comparison.
    EXPECT_EQ(QDir::currentPath(), QDir(testenv::workFolder()).canonicalPath());
    EXPECT_TRUE(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(testenv::root()));
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), testenv::runtimeFolder());
    EXPECT_TRUE(QDir::tempPath().startsWith(testenv::root()));
}

TEST(Harness, LoopbackTcpRoundTrip)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the client reads
    // it back through serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // No event loop runs in this test, so each blocking wait drives its own socket.
    ASSERT_TRUE(server.waitForNewConnection(5000));
    // The server owns this socket as its parent, so it is not deleted here.
    QTcpSocket *peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(client.waitForConnected(5000));

    client.write("ping");
    ASSERT_TRUE(client.waitForBytesWritten(5000));
    ASSERT_TRUE(peer->waitForReadyRead(5000));
    EXPECT_EQ(peer->readAll(), QByteArray("ping"));
}
