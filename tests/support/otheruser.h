#pragma once
// Plays another local user: a child process dropped to uid and gid 65534.
// Only a test that runs as root can do that; others skip with the reason.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <string>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace otheruser {

constexpr uid_t kUid = 65534;

// Empty when a child can be dropped to the other user; else why not.
inline std::string whyNot()
{
    if (::geteuid() != 0)
        return "playing another local user needs a test run as root (it drops a child to uid 65534)";
    return std::string();
}

// A child running fn as the other user; its return value is the exit status.
class Child
{
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { stop(); }

    bool start(const std::function<int()> &fn)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUid) != 0 || ::setuid(kUid) != 0)
                ::_exit(120);
            ::_exit(fn());
        }
        return m_pid > 0;
    }
    // The exit status, or -1 when it did not end normally.
    int wait()
    {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        const pid_t pid = m_pid;
        m_pid = -1;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }
    pid_t pid() const { return m_pid; }
    // The caller reaped it.
    void forget() { m_pid = -1; }

private:
    pid_t m_pid = -1;
};

// Runs fn as the other user and gives its exit status.
inline int run(const std::function<int()> &fn)
{
    Child child;
    return child.start(fn) ? child.wait() : -1;
}

// Lets the other user reach into the test's own folders (the test root and
// those below it are private otherwise): search permission on the path.
inline void letThrough(const QString &folder)
{
    ::chmod(QFile::encodeName(folder).constData(), 0711);
}

} // namespace otheruser

#define SKIP_UNLESS_OTHER_USER()                                                                             \
    do {                                                                                                     \
        const std::string reason = otheruser::whyNot();                                                      \
        if (!reason.empty())                                                                                 \
            GTEST_SKIP() << reason;                                                                          \
    } while (0)
