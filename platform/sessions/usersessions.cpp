/*
 * Reads the login sessions from systemd-logind and starts a program detached under one session's
 * user. A UserSession from sessions() goes into start(), which builds the environment from its
 * uid, display and id, forks twice and learns over a pipe whether exec worked. The process id it
 * returns belongs to no child of the caller, so it cannot be waited for; processRunning() asks the
 * kernel instead. Nothing is kept between calls.
 */
#include "usersessions.h"

#include <seam.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QVector>

#include <systemd/sd-login.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

SessionSource &SessionSource::instance()
{
    return seams::current<SessionSource, LogindSessionSource>();
}

SessionProcessStarter &SessionProcessStarter::instance()
{
    return seams::current<SessionProcessStarter, ForkingSessionProcessStarter>();
}

// The library allocates the array and each id string in it, so both are freed here. A failed query
// and a machine without sessions both give an empty list.
QList<UserSession> LogindSessionSource::sessions()
{
    QList<UserSession> result;
    char **ids = nullptr;
    const int count = sd_get_sessions(&ids);
    if (count <= 0 || !ids)
        return result;
    for (int i = 0; i < count; ++i) {
        UserSession s;
        s.id = QString::fromLocal8Bit(ids[i]);
        uid_t uid = 0;
        if (sd_session_get_uid(ids[i], &uid) >= 0)
            s.uid = uid;
        // These calls return a negative error code on failure, so "> 0" makes an unreadable state
        // count as false.
        s.active = sd_session_is_active(ids[i]) > 0;
        s.remote = sd_session_is_remote(ids[i]) > 0;
        char *text = nullptr;
        if (sd_session_get_type(ids[i], &text) >= 0 && text) {
            s.type = QString::fromLocal8Bit(text);
            std::free(text);
        }
        text = nullptr;
        if (sd_session_get_display(ids[i], &text) >= 0 && text) {
            s.display = QString::fromLocal8Bit(text);
            std::free(text);
        }
        result.append(s);
        std::free(ids[i]);
    }
    std::free(ids);
    return result;
}

namespace {

// A write may take only part of the data or be interrupted by a signal; the loop carries on from
// where it stopped.
bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Reads up to size bytes; returns how many arrived before end of file.
size_t readUpTo(int fd, void *data, size_t size)
{
    char *p = static_cast<char *>(data);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got;
}

} // namespace

// The process in the middle reports the program's id and exits at once, which leaves the program
// to init, so the caller never has a zombie to collect.
qint64 ForkingSessionProcessStarter::start(const QString &program, const UserSession &session)
{
    const QByteArray path = QFile::encodeName(program);
    if (path.isEmpty() || ::access(path.constData(), X_OK) != 0)
        return 0;

    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are made.
    struct passwd pwd;
    struct passwd *found = nullptr;
    // The strings in pwd point into this buffer, so it must stay alive and unchanged while pwd is
    // used.
    QByteArray buffer(16384, '\0');
    if (getpwuid_r(session.uid, &pwd, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return 0;
    const bool switchUser = ::geteuid() != session.uid;
    QVector<gid_t> groups(64);
    int groupCount = groups.size();
    if (switchUser && getgrouplist(pwd.pw_name, pwd.pw_gid, groups.data(), &groupCount) < 0) {
        // When the list is too small, getgrouplist stores the needed count: with 80 groups the
        // first call fails and sets groupCount to 80, and the second fills the enlarged list.
        groups.resize(groupCount);
        if (getgrouplist(pwd.pw_name, pwd.pw_gid, groups.data(), &groupCount) < 0)
            return 0;
    }

    QList<QByteArray> env;
    env << QByteArray("HOME=").append(pwd.pw_dir) << QByteArray("USER=").append(pwd.pw_name)
        << QByteArray("LOGNAME=").append(pwd.pw_name) << QByteArray("PATH=/usr/local/bin:/usr/bin:/bin")
        << QByteArray("XDG_RUNTIME_DIR=/run/user/") + QByteArray::number(session.uid);
    if (!session.display.isEmpty())
        env << QByteArray("DISPLAY=") + session.display.toLocal8Bit();
    const QString authority = xAuthorityFile(session.uid, QFile::decodeName(pwd.pw_dir));
    if (!authority.isEmpty())
        env << QByteArray("XAUTHORITY=") + QFile::encodeName(authority);
    const QByteArray bus = "/run/user/" + QByteArray::number(session.uid) + "/bus";
    if (QFile::exists(QFile::decodeName(bus)))
        env << QByteArray("DBUS_SESSION_BUS_ADDRESS=unix:path=") + bus;
    if (!session.id.isEmpty())
        env << QByteArray("XDG_SESSION_ID=") + session.id.toLocal8Bit();
    // envp holds bare pointers into the byte arrays of env, so env must not change from here until
    // exec.
    QVector<char *> envp;
    for (QByteArray &e : env)
        envp.append(e.data());
    envp.append(nullptr);
    QByteArray argv0 = path;
    char *argv[] = {argv0.data(), nullptr};
    const QByteArray home(pwd.pw_dir);
    const uid_t uid = session.uid;
    const gid_t gid = pwd.pw_gid;

    int fds[2];
    // Close-on-exec is what signals success: a working execve closes the last write end, and the
    // parent reads end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return 0;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::setsid();
        // The middle process leads the new session, not the program, so the program cannot gain a
        // controlling terminal just by opening one.
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            const qint64 reported = grandchild > 0 ? qint64(grandchild) : 0;
            writeAll(fds[1], &reported, sizeof reported);
            ::_exit(0);
        }
        // The program: a child of init, in a session of its own.
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal(sig, SIG_DFL);
        // The mask of blocked signals survives exec; without this the program would inherit the
        // one of the calling thread.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int failure = 0;
        if (switchUser) {
            // The order matters: after setuid the process may no longer have the right to change
            // its groups.
            if (::setgroups(size_t(groupCount), groups.constData()) != 0 || ::setgid(gid) != 0
                || ::setuid(uid) != 0)
                failure = errno ? errno : EPERM;
        }
        if (!failure) {
            // A missing or unreadable home folder does not stop the start; the program then runs
            // in the root folder.
            if (::chdir(home.constData()) != 0 && ::chdir("/") != 0)
                failure = errno;
        }
        if (!failure) {
            ::execve(argv[0], argv, envp.data());
            failure = errno;
        }
        // Reached only on failure, as a successful execve does not return.
        writeAll(fds[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(fds[1]);
    qint64 pid = 0;
    // The middle process writes 8 bytes and a failing program process 4, in either order. Twelve
    // bytes always leave some for the second read, so a failure is noticed even when the two
    // arrive swapped. A failed second fork sends 0, which is then returned as the id.
    const bool gotPid = readUpTo(fds[0], &pid, sizeof pid) == sizeof pid;
    int failure = 0;
    // End of file without a failure code: the exec went through.
    const bool failed = readUpTo(fds[0], &failure, sizeof failure) > 0;
    ::close(fds[0]);
    int status = 0;
    // This waits for the short-lived middle process only, not for the program.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!gotPid || failed)
        return 0;
    return pid;
}

QString xAuthorityFile(uid_t uid, const QString &home)
{
    const QStringList candidates = {QStringLiteral("/run/user/%1/gdm/Xauthority").arg(uid),
                                    home + QStringLiteral("/.Xauthority")};
    for (const QString &path : candidates) {
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

bool processRunning(qint64 pid)
{
    // kill takes 0 and negative numbers as process groups, so they must not reach it.
    if (pid <= 0)
        return false;
    // EPERM means the process exists but belongs to someone else.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true; // no /proc: trust kill
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself contain ")" or spaces, so the last one
    // counts: in "42 (a) b) S 1" it is at index 8 and the state "S" at 10.
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}
