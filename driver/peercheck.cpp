#include "peercheck.h"

#include <usersessions.h>

#include <QFile>
#include <QList>

#include <unistd.h>

bool loopbackPeerUid(quint16 clientPort, quint16 serverPort, uid_t *uid, const QString &table)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    file.readLine(); // header
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        if (fields.size() < 10)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        const QList<QByteArray> remote = fields[2].split(':');
        if (local.size() != 2 || remote.size() != 2)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const uint localPort = local[1].toUInt(&ok1, 16);
        const uint remotePort = remote[1].toUInt(&ok2, 16);
        const uint owner = fields[7].toUInt(&ok3, 10);
        // 127.0.0.1 as the kernel prints it.
        if (!ok1 || !ok2 || !ok3 || localPort != clientPort || remotePort != serverPort
            || local[0] != "0100007F")
            continue;
        // A client that closed before it was checked leaves a row the kernel
        // lists as uid 0 with no socket behind it: only an established
        // connection that a process still owns names its user.
        if (fields[3] != "01" || fields[9] == "0")
            return false;
        *uid = owner;
        return true;
    }
    return false;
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
