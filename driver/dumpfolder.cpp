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

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Holds a folder open: the files are opened relative to it.
class FolderHandle
{
public:
    FolderHandle() = default;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    ~FolderHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void reset(int next)
    {
        if (fd >= 0)
            ::close(fd);
        fd = next;
    }
    int fd = -1;
};

bool trustedOwner(uid_t uid)
{
    return uid == 0 || uid == ::geteuid();
}

// Walks the folder's path from the root, one folder at a time and never
// through a link. Every folder on the way belongs to root or the driver's
// user, and no other user may rename what it holds: not writable by group
// or others, unless sticky (as /tmp), where only an entry's owner may move
// it and the next folder's owner is checked in turn. The folder itself
// belongs to the driver's user and is writable by nobody else.
bool openFolder(const QString &folder, bool create, FolderHandle *handle, QString *cleanPath, QString *error)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        *error = QStringLiteral("no absolute dump folder");
        return false;
    }
    *cleanPath = QDir::cleanPath(folder);
    const QStringList parts = cleanPath->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    handle->reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (handle->fd < 0) {
        *error = systemError();
        return false;
    }
    QString walked = QStringLiteral("/");
    for (int i = 0;; ++i) {
        struct stat st;
        if (::fstat(handle->fd, &st) != 0) {
            *error = systemError();
            return false;
        }
        const bool last = i == parts.size();
        const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (last ? (st.st_uid != ::geteuid() || othersMayWrite)
                 : (!trustedOwner(st.st_uid) || (othersMayWrite && !(st.st_mode & S_ISVTX)))) {
            *error = last
                ? QStringLiteral("dump folder is not owned by the driver's user or is writable by others")
                : QStringLiteral("%1 above the dump folder may be changed by another user").arg(walked);
            return false;
        }
        if (last)
            return true;
        const QByteArray name = QFile::encodeName(parts.at(i));
        int next = ::openat(handle->fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(handle->fd, name.constData(), 0700) != 0 && errno != EEXIST) {
                *error = QStringLiteral("cannot create dump folder: %1").arg(systemError());
                return false;
            }
            next = ::openat(handle->fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            *error = errno == ENOENT ? QStringLiteral("dump folder missing")
                : errno == ENOTDIR || errno == ELOOP
                ? QStringLiteral("%1 in the dump folder's path is a link or not a folder").arg(parts.at(i))
                : systemError();
            return false;
        }
        handle->reset(next);
        walked = walked + (i ? QStringLiteral("/") : QString()) + parts.at(i);
    }
}

} // namespace

bool createDumpFile(const QString &folder, const QByteArray &name, QString *path, QString *error)
{
    if (!isPlainFileName(name)) {
        *error = QStringLiteral("not a plain file name");
        return false;
    }
    FolderHandle handle;
    QString clean;
    if (!openFolder(folder, true, &handle, &clean, error))
        return false;
    const int fd =
        ::openat(handle.fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    ::close(fd);
    *path = clean + QLatin1Char('/') + QFile::decodeName(name);
    return true;
}

bool findReplayFile(const QString &folder, const QByteArray &name, QString *path, QString *error)
{
    if (!isPlainFileName(name)) {
        *error = QStringLiteral("not a plain file name");
        return false;
    }
    FolderHandle handle;
    QString clean;
    if (!openFolder(folder, false, &handle, &clean, error))
        return false;
    struct stat st;
    if (::fstatat(handle.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = systemError();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    *path = clean + QLatin1Char('/') + QFile::decodeName(name);
    return true;
}
