/*
 * Checks how the driver learns which user owns the other end of a loopback TCP connection. Some
 * tests open real sockets and ask loopbackPeerUid, which takes the client's port first and the
 * server's port second. Others build kernel socket-diagnosis answers with Reply and hand the bytes
 * to peerUidFromDiagReply, which reaches states that are hard to produce with live sockets. The
 * uid variables start with a marker value, so a test can tell a uid that was filled in from one
 * left untouched. The rule that accepts or rejects a uid, defaultPeerAllowed, is checked
 * separately.
 */
#include "peercheck.h"

#include <otheruser.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Returns a connected IPv4 socket that the caller must close, or -1. A socket whose connect failed
// is closed here, so failure leaks no descriptor.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Gives the port the kernel picked for this end, in host byte order. The descriptor must still be
// open.
quint16 localPort(int fd)
{
    sockaddr_in addr = {};
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length);
    return ntohs(addr.sin_port);
}

// One answer of the kernel as the check receives it.
struct Reply
{
    quint16 type = SOCK_DIAG_BY_FAMILY;
    quint8 family = AF_INET;
    quint8 state = TCP_ESTABLISHED;
    quint16 sport = 0xD431;
    quint16 dport = 7802;
    quint32 src = INADDR_LOOPBACK;
    quint32 dst = INADDR_LOOPBACK;
    quint32 uid = 1001;
    // Must not be zero for a live client; the orphaned case below sets it to zero.
    quint32 inode = 77;
    // An IPv6 socket: the addresses as ::ffff:a.b.c.d when mapped, else
    // src and dst in the last word of ::.
    bool mapped = false;

    // Lays out a netlink header followed by one inet_diag_msg, in a buffer that starts as zeros,
    // so fields not set here read as zero.
    std::vector<char> bytes() const
    {
        std::vector<char> out(NLMSG_SPACE(sizeof(inet_diag_msg)), 0);
        auto *header = reinterpret_cast<nlmsghdr *>(out.data());
        header->nlmsg_len = NLMSG_LENGTH(sizeof(inet_diag_msg));
        header->nlmsg_type = type;
        inet_diag_msg msg = {};
        msg.idiag_family = family;
        msg.idiag_state = state;
        // Ports and addresses travel in network byte order, while the uid and inode stay in host
        // order.
        msg.id.idiag_sport = htons(sport);
        msg.id.idiag_dport = htons(dport);
        // An IPv4 address sits in the first of four words, an IPv6 one uses all four with the low
        // part last. With 0xffff in word 2, word 3 completes ::ffff:127.0.0.1.
        const int word = family == AF_INET6 ? 3 : 0;
        msg.id.idiag_src[word] = htonl(src);
        msg.id.idiag_dst[word] = htonl(dst);
        if (mapped)
            msg.id.idiag_src[2] = msg.id.idiag_dst[2] = htonl(0xffff);
        msg.idiag_uid = uid;
        msg.idiag_inode = inode;
        std::memcpy(NLMSG_DATA(header), &msg, sizeof msg);
        return out;
    }
};

} // namespace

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
    // The client is real, but its connection goes to a different port, so the pair must not match.
    EXPECT_FALSE(loopbackPeerUid(client.localPort(), quint16(server.serverPort() + 1), &uid));
}

// A dual-stack client reaches 127.0.0.1 through an IPv6 socket; the kernel
// describes that socket with IPv4-mapped addresses.
TEST(PeerCheck, FindsTheOwnerOfAnIpv6SocketConnectedTo127001)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Made by hand to be sure that the socket is IPv6 although the address it reaches is IPv4.
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in6 addr = {};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(server.serverPort());
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &addr.sin6_addr), 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << std::strerror(errno);
    sockaddr_in6 local = {};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length), 0);
    uid_t uid = 12345;
    EXPECT_TRUE(loopbackPeerUid(ntohs(local.sin6_port), server.serverPort(), &uid));
    EXPECT_EQ(uid, ::geteuid());
    ::close(fd);
}

// A busy desktop or a load test holds thousands of other loopback
// connections: the check still finds its own client, every time.
TEST(PeerCheck, FindsItsClientAmongTenThousandOtherLoopbackSockets)
{
    constexpr int kPairs = 5000;
    rlimit files = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // Each pair takes two descriptors, a client and its accepted end: 2 * 5000 + 200 spare makes
    // 10200.
    const rlim_t needed = 2 * kPairs + 200;
    if (files.rlim_cur < needed) {
        // A process may raise its soft limit up to the hard one without privileges, but not beyond
        // it.
        if (files.rlim_max < needed)
            GTEST_SKIP() << "the hard limit of open files is below " << needed;
        rlimit raised = files;
        raised.rlim_cur = needed;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero here, so the kernel picks a free one; getsockname then writes it into
    // address for the clients.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 64), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    std::vector<int> others;
    others.reserve(2 * kPairs);
    for (int i = 0; i < kPairs; ++i) {
        const int client = connectTo(ntohs(address.sin_port));
        ASSERT_GE(client, 0) << i << ": " << std::strerror(errno);
        // Accepting right after each connect keeps the queue short, so the backlog of 64 does not
        // fill over 5000 connections.
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0) << i << ": " << std::strerror(errno);
        others.push_back(client);
        others.push_back(accepted);
    }

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // A new client each round gets its own lookup among the 10000 open sockets, so a result that
    // only sometimes succeeds is likely to show.
    for (int round = 0; round < 20; ++round) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(client.waitForConnected(5000));
        uid_t uid = 12345;
        EXPECT_TRUE(loopbackPeerUid(client.localPort(), server.serverPort(), &uid)) << round;
        EXPECT_EQ(uid, ::geteuid()) << round;
    }
    for (int fd : others)
        ::close(fd);
    ::close(listener);
    ::setrlimit(RLIMIT_NOFILE, &files);
}

TEST(PeerCheck, AClientThatClosedBeforeTheCheckNamesNobody)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const int fd = connectTo(server.serverPort());
    ASSERT_GE(fd, 0);
    // Asked before the close, because afterwards the descriptor no longer leads to a socket.
    const quint16 port = localPort(fd);
    ::close(fd);
    uid_t uid = 4242;
    EXPECT_FALSE(loopbackPeerUid(port, server.serverPort(), &uid));
    // A failed lookup must leave the caller's variable as it was.
    EXPECT_EQ(uid, 4242u);
}

TEST(PeerCheck, NamesAnotherUserAsThatUser)
{
    SKIP_UNLESS_OTHER_USER();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 serverPort = server.serverPort();
    // One pipe brings the client's port to the parent, the other tells the child when it may let
    // go of the connection.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    otheruser::Child child;
    ASSERT_TRUE(child.start([&] {
        const int fd = connectTo(serverPort);
        // Zero reports a failed connect, which the parent catches instead of waiting for a port
        // that does not come.
        const quint16 port = fd >= 0 ? localPort(fd) : 0;
        (void)!::write(toParent[1], &port, sizeof port);
        char byte;
        (void)!::read(toChild[0], &byte, 1); // holds the connection until told
        return 0;
    }));
    quint16 port = 0;
    ASSERT_EQ(::read(toParent[0], &port, sizeof port), ssize_t(sizeof port));
    ASSERT_NE(port, 0);
    uid_t uid = 0;
    EXPECT_TRUE(loopbackPeerUid(port, serverPort, &uid));
    EXPECT_EQ(uid, otheruser::kUid);
    // The other user is neither root nor the driver's own, so the default rule turns it away.
    EXPECT_FALSE(defaultPeerAllowed(uid));
    (void)!::write(toChild[1], "x", 1);
    // The child ends only after the byte sent above, so its connection was still open during the
    // lookup.
    EXPECT_EQ(child.wait(), 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

TEST(PeerCheck, OnlyAnEstablishedOwnedLoopbackClientOfThePortNamesItsUser)
{
    struct Case
    {
        const char *name;
        Reply reply;
        bool names;
    };
    // Starts from the accepted default and applies one change, so a refused row fails for the
    // reason its name gives.
    auto with = [](auto change) {
        Reply r;
        change(r);
        return r;
    };
    const Case cases[] = {
        {"live client", Reply(), true},
        {"no such socket", with([](Reply &r) { r.type = NLMSG_ERROR; }), false},
        {"closing", with([](Reply &r) { r.state = TCP_FIN_WAIT1; }), false},
        {"closed by the peer, still owned", with([](Reply &r) { r.state = TCP_CLOSE_WAIT; }), false},
        {"a listener on the client's port", with([](Reply &r) { r.state = TCP_LISTEN; }), false},
        {"established but orphaned", with([](Reply &r) { r.inode = 0; }), false},
        {"another client port", with([](Reply &r) { r.sport = 0xD432; }), false},
        {"another server port", with([](Reply &r) { r.dport = 7803; }), false},
        {"not 127.0.0.1", with([](Reply &r) { r.src = 0x7F000002; }), false},
        {"to another address", with([](Reply &r) { r.dst = 0x7F000002; }), false},
        {"IPv6 socket on ::ffff:127.0.0.1", with([](Reply &r) { r.family = AF_INET6, r.mapped = true; }),
         true},
        {"IPv6 socket on ::127.0.0.1", with([](Reply &r) { r.family = AF_INET6; }), false},
        {"IPv6 socket mapped, to another address",
         with([](Reply &r) { r.family = AF_INET6, r.mapped = true, r.dst = 0x7F000002; }), false},
        {"another family", with([](Reply &r) { r.family = AF_UNIX; }), false},
    };
    for (const Case &c : cases) {
        const std::vector<char> bytes = c.reply.bytes();
        uid_t uid = 4242;
        EXPECT_EQ(peerUidFromDiagReply(bytes.data(), bytes.size(), 0xD431, 7802, &uid), c.names) << c.name;
        // Also checks that refused answers leave the marker 4242 in place.
        EXPECT_EQ(uid, c.names ? 1001u : 4242u) << c.name;
    }
    // Short or inconsistent answers name nobody.
    const std::vector<char> whole = Reply().bytes();
    uid_t uid = 4242;
    // The cuts are an empty buffer, a header missing its last byte, a header with no message, and
    // a message missing its last byte.
    for (std::size_t cut : {std::size_t(0), sizeof(nlmsghdr) - 1, sizeof(nlmsghdr), whole.size() - 1})
        EXPECT_FALSE(peerUidFromDiagReply(whole.data(), cut, 0xD431, 7802, &uid)) << cut;
    EXPECT_EQ(uid, 4242u);
}

TEST(PeerCheck, DefaultRuleTakesRootAndTheDriversOwnUser)
{
    EXPECT_TRUE(defaultPeerAllowed(0));
    EXPECT_TRUE(defaultPeerAllowed(::geteuid()));
}
