#pragma once
// Who is at the other end of a loopback TCP connection: the owner of the
// client's socket, asked of the kernel for that one connection.
#include <QtGlobal>

#include <cstddef>
#include <functional>

#include <sys/types.h>

// The uid owning the IPv4 socket bound to 127.0.0.1:clientPort and connected
// to 127.0.0.1:serverPort; false when there is no such socket, or when it is
// no longer an established connection owned by a process (closing or
// orphaned). One socket-diagnostics query, whatever else the machine holds.
bool loopbackPeerUid(quint16 clientPort, quint16 serverPort, uid_t *uid);

// Reads the kernel's answer to that query: the same rules, for tests.
bool peerUidFromDiagReply(const void *reply, std::size_t length, quint16 clientPort, quint16 serverPort,
                          uid_t *uid);

// Which users may talk to the driver.
using PeerRule = std::function<bool(uid_t)>;

// root, the driver's own user, and the users of active local sessions.
bool defaultPeerAllowed(uid_t uid);
