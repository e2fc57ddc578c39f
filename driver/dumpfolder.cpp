#include "dumpfolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isPlainFileName(const QByteArray &name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

namespace {

bool usableFolder(const QString &folder, bool create, QString *error)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        *error = QStringLiteral("no absolute dump folder");
        return false;
    }
    const QByteArray native = QFile::encodeName(folder);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (!create) {
            *error = QStringLiteral("dump folder missing");
            return false;
        }
        if (!QDir().mkpath(folder) || ::chmod(native.constData(), 0700) != 0
            || ::lstat(native.constData(), &st) != 0) {
            *error = QStringLiteral("cannot create dump folder");
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("dump folder is not a plain folder");
        return false;
    }
    // The files are opened again later (at every reconnection): only a
    // folder nobody else can change keeps them what was checked here.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *error = QStringLiteral("dump folder is not owned by the driver's user or is writable by others");
        return false;
    }
    return true;
}

} // namespace

bool createDumpFile(const QString &folder, const QByteArray &name, QString *path, QString *error)
{
    if (!isPlainFileName(name)) {
        *error = QStringLiteral("not a plain file name");
        return false;
    }
    if (!usableFolder(folder, true, error))
        return false;
    const QString full = folder + QLatin1Char('/') + QFile::decodeName(name);
    const int fd = ::open(QFile::encodeName(full).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::close(fd);
    *path = full;
    return true;
}

bool findReplayFile(const QString &folder, const QByteArray &name, QString *path, QString *error)
{
    if (!isPlainFileName(name)) {
        *error = QStringLiteral("not a plain file name");
        return false;
    }
    if (!usableFolder(folder, false, error))
        return false;
    const QString full = folder + QLatin1Char('/') + QFile::decodeName(name);
    struct stat st;
    if (::lstat(QFile::encodeName(full).constData(), &st) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    *path = full;
    return true;
}
