#pragma once
#include <QIODevice>
#include <QString>

class QFile;

// Files that come from outside (documents, pictures, recordings, menu
// descriptions, paths forwarded by another process or dropped on a window)
// are read only when they are regular files, and opened without waiting: a
// FIFO, a device or a socket at such a path would otherwise hold the calling
// thread for as long as nobody writes to it. Qt resource paths are ours and
// open as usual.

// Opens file (its fileName()) for reading. False with a reason fit for the
// user when the path names no regular file or cannot be opened.
bool openOutsideFile(QFile &file, QString *reason = nullptr, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The path an outside file was opened from: a file opened by descriptor
// keeps no name of its own.
QString outsideFilePath(const QFile &file);

// As openOutsideFile, for readers that take a file descriptor: the open
// descriptor (close-on-exec, blocking reads), or -1 with a reason.
int openOutsideFileDescriptor(const QString &path, QString *reason = nullptr);

// The same check without opening: true when path names a regular file.
bool isRegularOutsideFile(const QString &path, QString *reason = nullptr);
