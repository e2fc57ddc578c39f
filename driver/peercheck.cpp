#include "peercheck.h"

#include <usersessions.h>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct DiagRequest
{
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// One socket-diagnostics socket per thread that asks, kept open.
struct DiagSocket
{
    ~DiagSocket() { reset(); }
    int get()
    {
        if (fd < 0)
            fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        return fd;
    }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd = -1;
    quint32 sequence = 0;
};

thread_local DiagSocket t_diag;

} // namespace

bool peerUidFromDiagReply(const void *reply, std::size_t length, quint16 clientPort, quint16 serverPort,
                          uid_t *uid)
{
    // One request without NLM_F_DUMP: the kernel answers with one message,
    // the socket or an error.
    const auto *header = static_cast<const nlmsghdr *>(reply);
    if (length < sizeof(nlmsghdr) || header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > length)
        return false;
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return false;
    inet_diag_msg msg;
    std::memcpy(&msg, NLMSG_DATA(header), sizeof msg);
    const quint32 loopback = htonl(INADDR_LOOPBACK);
    if (msg.idiag_family != AF_INET || ntohs(msg.id.idiag_sport) != clientPort
        || ntohs(msg.id.idiag_dport) != serverPort || msg.id.idiag_src[0] != loopback
        || msg.id.idiag_dst[0] != loopback)
        return false;
    // A client that closed before it was checked leaves a socket that no
    // process owns (inode 0) or one that is closing: only an established
    // connection that a process still holds names its user.
    if (msg.idiag_state != TCP_ESTABLISHED || msg.idiag_inode == 0)
        return false;
    *uid = msg.idiag_uid;
    return true;
}

bool loopbackPeerUid(quint16 clientPort, quint16 serverPort, uid_t *uid)
{
    const int fd = t_diag.get();
    if (fd < 0)
        return false;
    DiagRequest request;
    std::memset(&request, 0, sizeof request);
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = ++t_diag.sequence;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    // Every state, so that a closing socket is seen and refused rather than
    // confused with a listener on the same port.
    request.body.idiag_states = ~0u;
    // The client's own socket: its local end is the connection's source.
    request.body.id.idiag_sport = htons(clientPort);
    request.body.id.idiag_dport = htons(serverPort);
    request.body.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    request.body.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        != ssize_t(sizeof request)) {
        t_diag.reset();
        return false;
    }
    // The kernel queues the answer before sendto returns: never wait. An
    // answer to an earlier question (none is expected) is passed over.
    for (;;) {
        alignas(nlmsghdr) char reply[1024];
        const ssize_t n = ::recv(fd, reply, sizeof reply, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < ssize_t(sizeof(nlmsghdr))) {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                t_diag.reset();
            return false;
        }
        if (reinterpret_cast<const nlmsghdr *>(reply)->nlmsg_seq != request.header.nlmsg_seq)
            continue;
        return peerUidFromDiagReply(reply, std::size_t(n), clientPort, serverPort, uid);
    }
}

bool defaultPeerAllowed(uid_t uid)
{
    if (uid == 0 || uid == ::geteuid())
        return true;
    for (const UserSession &s : SessionSource::instance().sessions()) {
        if (s.uid == uid && s.active && !s.remote)
            return true;
    }
    return false;
}
