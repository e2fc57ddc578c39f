#pragma once
// Who is at the other end of a loopback TCP connection: the owner of the
// client's socket, from the kernel's socket table.
#include <QString>

#include <functional>

#include <sys/types.h>

// The uid owning the IPv4 socket bound to 127.0.0.1:clientPort and connected
// to serverPort; false when not found, or when that socket is no longer an
// established connection owned by a process (closing or orphaned). The table path is a parameter for
// tests.
bool loopbackPeerUid(quint16 clientPort, quint16 serverPort, uid_t *uid,
                     const QString &table = QStringLiteral("/proc/net/tcp"));

// Which users may talk to the driver.
using PeerRule = std::function<bool(uid_t)>;

// root, the driver's own user, and the users of active local sessions.
bool defaultPeerAllowed(uid_t uid);
