#include "userblock.h"

#include "localpeer.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The blocks are a few words; anything larger is not one of them.
constexpr off_t kMaxBlockBytes = 1 << 16;

bool usersOwn(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// An empty block nobody holds: its creator ended before giving it a size.
bool unusedEmptyFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool unused = ::fstat(fd, &st) == 0 && st.st_size == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unused;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

UserBlock::UserBlock(const QString &key) : m_key(key) {}

UserBlock::~UserBlock()
{
    detach();
}

void UserBlock::setKey(const QString &key)
{
    detach();
    m_key = key;
}

QString UserBlock::path() const
{
    return LocalPeer::runtimeFolder() + QLatin1Char('/') + m_key;
}

bool UserBlock::fail(const QString &what)
{
    m_error = QStringLiteral("%1: %2").arg(path(), what);
    return false;
}

bool UserBlock::openFolder()
{
    // Where another user may add or rename files, nothing in it is ours.
    struct stat st;
    const QByteArray folder = QFile::encodeName(LocalPeer::runtimeFolder());
    if (::stat(folder.constData(), &st) != 0)
        return fail(systemError());
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fail(QStringLiteral("the runtime folder is not this user's private folder"));
    return true;
}

bool UserBlock::create(int size)
{
    detach();
    if (m_key.isEmpty() || size <= 0 || size > kMaxBlockBytes)
        return fail(QStringLiteral("no key or a size out of range"));
    if (!openFolder())
        return false;
    const QByteArray native = QFile::encodeName(path());
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Held shared while attached; taken before the size, so that the
            // file is never seen unused.
            if (::flock(fd, LOCK_SH) != 0 || ::ftruncate(fd, size) != 0) {
                ::close(fd);
                return fail(systemError());
            }
            return useOpened(fd, ReadWrite);
        }
        if (errno != EEXIST)
            return fail(systemError());
        struct stat st;
        if (::lstat(native.constData(), &st) != 0)
            continue; // gone meanwhile: try again
        if (usersOwn(st) && (st.st_size > 0 || !unusedEmptyFile(native)))
            return fail(QStringLiteral("exists"));
        // Not the user's own block (or an empty one left behind): never
        // used, made anew.
        ::unlink(native.constData());
    }
    return fail(QStringLiteral("cannot be created"));
}

bool UserBlock::attach(Access access)
{
    detach();
    if (m_key.isEmpty())
        return fail(QStringLiteral("no key"));
    if (!openFolder())
        return false;
    const QByteArray native = QFile::encodeName(path());
    const int fd =
        ::open(native.constData(), (access == ReadOnly ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError());
    struct stat st, named;
    if (::fstat(fd, &st) != 0 || !usersOwn(st)) {
        ::close(fd);
        return fail(QStringLiteral("not a block of this user"));
    }
    if (::flock(fd, LOCK_SH) != 0) {
        ::close(fd);
        return fail(systemError());
    }
    // The last user may have removed it between the open and the lock.
    if (::stat(native.constData(), &named) != 0 || named.st_ino != st.st_ino || named.st_dev != st.st_dev) {
        ::close(fd);
        return fail(QStringLiteral("removed meanwhile"));
    }
    return useOpened(fd, access);
}

bool UserBlock::useOpened(int fd, Access access)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > kMaxBlockBytes) {
        ::close(fd);
        return fail(QStringLiteral("no usable size"));
    }
    void *data = ::mmap(nullptr, size_t(st.st_size), access == ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE,
                        MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return fail(systemError());
    }
    m_fd = fd;
    m_data = data;
    m_size = int(st.st_size);
    m_access = access;
    m_error.clear();
    return true;
}

bool UserBlock::detach()
{
    if (m_fd < 0)
        return false;
    ::munmap(m_data, size_t(m_size));
    // The last one out (no other holder of the shared lock) removes the
    // file, if it is still the one it attached to.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat mine, named;
        const QByteArray native = QFile::encodeName(path());
        if (::fstat(m_fd, &mine) == 0 && ::lstat(native.constData(), &named) == 0
            && mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
            ::unlink(native.constData());
    }
    ::close(m_fd);
    m_fd = -1;
    m_data = nullptr;
    m_size = 0;
    return true;
}

bool UserBlock::lock()
{
    if (m_fd < 0)
        return false;
    // A record lock of the open file, apart from the shared presence lock.
    struct flock range = {};
    range.l_type = m_access == ReadOnly ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int result;
    do {
        result = ::fcntl(m_fd, F_OFD_SETLKW, &range);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool UserBlock::unlock()
{
    if (m_fd < 0)
        return false;
    struct flock range = {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return ::fcntl(m_fd, F_OFD_SETLK, &range) == 0;
}
