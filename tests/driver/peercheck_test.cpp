#include "peercheck.h"

#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

TEST(PeerCheck, FindsTheOwnerOfARealLoopbackClient)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    uid_t uid = 12345;
    ASSERT_TRUE(loopbackPeerUid(client.localPort(), server.serverPort(), &uid));
    EXPECT_EQ(uid, ::geteuid());
    EXPECT_FALSE(loopbackPeerUid(client.localPort(), quint16(server.serverPort() + 1), &uid));
}

TEST(PeerCheck, ReadsTheTableFormat)
{
    const QString table = testenv::root() + "/tcp";
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1E7A 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:D431 0100007F:1E7A 01 00000000:00000000 00:00000000 00000000  1001        0 2 1\n"
        "   2: 0200007F:D432 0100007F:1E7A 01 00000000:00000000 00:00000000 00000000  1002        0 3 1\n"
        // Closed by the client before the check: orphaned, listed as root.
        "   3: 0100007F:D433 0100007F:1E7A 05 00000000:00000000 00:00000000 00000000     0        0 0 1\n"
        // Closing but still owned, and established but orphaned.
        "   4: 0100007F:D434 0100007F:1E7A 08 00000000:00000000 00:00000000 00000000  1001        0 5 1\n"
        "   5: 0100007F:D435 0100007F:1E7A 01 00000000:00000000 00:00000000 00000000     0        0 0 1\n");
    f.close();
    uid_t uid = 0;
    ASSERT_TRUE(loopbackPeerUid(0xD431, 7802, &uid, table));
    EXPECT_EQ(uid, 1001u);
    // Only 127.0.0.1 counts.
    EXPECT_FALSE(loopbackPeerUid(0xD432, 7802, &uid, table));
    // Only an established connection with an owning socket names a user.
    for (quint16 port : {0xD433, 0xD434, 0xD435}) {
        uid = 4242;
        EXPECT_FALSE(loopbackPeerUid(port, 7802, &uid, table)) << std::hex << port;
        EXPECT_EQ(uid, 4242u);
    }
}

TEST(PeerCheck, DefaultRuleTakesRootAndTheDriversOwnUser)
{
    EXPECT_TRUE(defaultPeerAllowed(0));
    EXPECT_TRUE(defaultPeerAllowed(::geteuid()));
}
