/*
 * Opens files for reading only when they are regular files, so that a pipe or device is not read
 * by mistake. openOutsideFile() gets its descriptor from openOutsideFileDescriptor(), which tests
 * the path with isRegularOutsideFile() first. Qt resources have no descriptor and take a separate
 * branch. Failure texts go to the optional reason.
 */
#include "outsidefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPathProperty[] = "outsideFilePath";

bool isResource(const QString &path)
{
    return path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"));
}

QString tr(const char *text)
{
    return QCoreApplication::translate("OutsideFile", text);
}

void say(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

bool checkMode(const QString &path, mode_t mode, QString *reason)
{
    if (S_ISREG(mode))
        return true;
    say(reason, tr("\"%1\" is not a regular file and is not read.").arg(path));
    return false;
}

} // namespace

bool isRegularOutsideFile(const QString &path, QString *reason)
{
    if (path.isEmpty()) {
        say(reason, tr("No file name."));
        return false;
    }
    if (isResource(path))
        return QFile::exists(path);
    struct stat st;
    // stat() follows symbolic links, so a link to a regular file is accepted.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        say(reason, tr("\"%1\" cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return checkMode(path, st.st_mode, reason);
}

int openOutsideFileDescriptor(const QString &path, QString *reason)
{
    // Checked before opening, so that opening has no side effect on a device;
    // checked again on what was opened, in case the path changed in between.
    if (isResource(path)) {
        // Refused even though isRegularOutsideFile() accepts an existing resource, because open()
        // cannot reach it.
        say(reason, tr("\"%1\" is not a regular file and is not read.").arg(path));
        return -1;
    }
    if (!isRegularOutsideFile(path, reason))
        return -1;
    // O_NONBLOCK keeps the open from waiting for a writer if the path has become a pipe since the
    // check. O_NOCTTY prevents a terminal from becoming the controlling one, and O_CLOEXEC keeps
    // the descriptor out of programs started later.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        say(reason, tr("\"%1\" cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !checkMode(path, st.st_mode, reason)) {
        ::close(fd);
        return -1;
    }
    // Non-blocking mode was needed for the open alone; callers get ordinary blocking reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool openOutsideFile(QFile &file, QString *reason, QIODevice::OpenMode mode)
{
    const QString path = file.fileName();
    // ReadWrite contains the WriteOnly bit, so it is reduced to ReadOnly, while flags such as Text
    // survive.
    mode &= ~QIODevice::WriteOnly;
    mode |= QIODevice::ReadOnly;
    if (isResource(path)) {
        // QFile's own open: a subclass may open through this function.
        if (file.QFile::open(mode))
            return true;
        say(reason, tr("\"%1\" cannot be read: %2").arg(path, file.errorString()));
        return false;
    }
    const int fd = openOutsideFileDescriptor(path, reason);
    if (fd < 0)
        return false;
    // On success the file owns the descriptor and closes it; on failure it must be closed here.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        say(reason, tr("\"%1\" cannot be read: %2").arg(path, file.errorString()));
        return false;
    }
    // The file was opened by descriptor, not by name, so the path is kept for outsideFilePath().
    file.setProperty(kPathProperty, path);
    return true;
}

QString outsideFilePath(const QFile &file)
{
    const QVariant kept = file.property(kPathProperty);
    // Resources never get the property and fall back to the file's own name.
    return kept.isValid() ? kept.toString() : file.fileName();
}
