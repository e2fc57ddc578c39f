#pragma once
// Raw packet dumps and replay files come from client records: they are
// confined to one folder of the driver's (owned by the driver's user and not
// writable by others) that sits on a path only root and the driver's user can
// change, by plain file name, never through a symbolic link, and dumps are
// created new. padlink2 opens them again later by name without following
// links; the trusted path keeps that name what was checked here.
#include <QByteArray>
#include <QString>

// A plain file name: not empty, no '/', not "." or "..".
bool isPlainFileName(const QByteArray &name);

// Creates a new, empty dump file in the folder (made private when missing).
// False, with the reason, when the name is not plain, the folder or a folder
// above it is a link or may be changed by another user, or the file exists.
bool createDumpFile(const QString &folder, const QByteArray &name, QString *path, QString *error);

// The path of an existing regular file (not a link) in the folder, on the
// same terms.
bool findReplayFile(const QString &folder, const QByteArray &name, QString *path, QString *error);
