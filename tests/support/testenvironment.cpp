#include "testenvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testenv {
namespace {

struct State
{
    std::unique_ptr<QTemporaryDir> dir;
    QString previousCwd;
    // Bound and never listening: a connection to it is refused at once.
    int refusedPortFd = -1;
    int testNumber = 0;
    // The TMPDIR the program started with: every test folder goes there.
    QString baseTmp;
};

State &state()
{
    static State s;
    return s;
}

QString sub(const char *name)
{
    return state().dir ? state().dir->path() + QLatin1Char('/') + QLatin1String(name) : QString();
}

void setEnv(const char *name, const QString &value)
{
    qputenv(name, QFile::encodeName(value));
}

// A loopback port that no program of the kit (a driver the user runs on the
// default port among them) answers on, reserved for as long as the test runs.
int reserveRefusedPort(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// HOME, the XDG folders, TMPDIR, the working folder, QSettings' paths and the
// names of the kit's sockets, shared memory and driver port, all inside
// `folder`, so that nothing a test or its children do reaches the user's own
// files or the kit the user runs meanwhile.
void isolateIn(const QString &folder)
{
    const auto sub = [&](const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    for (const char *name : {"home", "config", "cache", "data", "runtime", "tmp", "work", "system"})
        QDir().mkpath(sub(name));
    ::chmod(QFile::encodeName(sub("runtime")).constData(), 0700);

    setEnv("HOME", sub("home"));
    setEnv("XDG_CONFIG_HOME", sub("config"));
    setEnv("XDG_CACHE_HOME", sub("cache"));
    setEnv("XDG_DATA_HOME", sub("data"));
    setEnv("XDG_RUNTIME_DIR", sub("runtime"));
    setEnv("TMPDIR", sub("tmp"));
    // A stand-in wheel of an earlier test named its socket here; that
    // socket is gone, and a program started now would start a real wheel.
    qunsetenv("ORVIX_WHEEL_SOCKET");
    // Shared memory is machine-wide: a wheel the user runs must not be
    // taken for the test's, nor the test's for the user's.
    State &s = state();
    setEnv("ORVIX_WHEEL_SHM_PREFIX",
           QStringLiteral("test%1-%2-").arg(QCoreApplication::applicationPid()).arg(++s.testNumber));
    // The user's session bus (secret store, on-screen keyboard) is not the
    // test's: a test that needs a bus starts its own.
    setEnv("DBUS_SESSION_BUS_ADDRESS",
           QStringLiteral("unix:path=") + sub("runtime") + QStringLiteral("/no-bus"));
    // The driver's system settings and unit files stay in the folder too.
    setEnv("ORVIX_DRIVER_SETTINGS_DIR", sub("system"));
    setEnv("ORVIX_SYSTEMD_UNIT_DIR", sub("units"));
    // Programs that look for the driver find none unless the test starts
    // one (and names its port).
    if (s.refusedPortFd >= 0)
        ::close(s.refusedPortFd);
    quint16 port = 0;
    s.refusedPortFd = reserveRefusedPort(&port);
    if (s.refusedPortFd < 0)
        throw std::runtime_error("cannot reserve a loopback port");
    setEnv("ORVIX_DRIVER_PORT", QString::number(port));

    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, sub("config"));
        QSettings::setPath(format, QSettings::SystemScope, sub("system"));
    }
    QDir::setCurrent(sub("work"));
}

class IsolationListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        State &s = state();
        s.dir = std::make_unique<QTemporaryDir>(s.baseTmp + QStringLiteral("/orvixtest-XXXXXX"));
        if (!s.dir->isValid())
            throw std::runtime_error("cannot create a temporary test folder");
        s.previousCwd = QDir::currentPath();
        isolateIn(s.dir->path());
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        State &s = state();
        if (!s.previousCwd.isEmpty())
            QDir::setCurrent(s.previousCwd);
        s.dir.reset();
    }
};

} // namespace

QString root()
{
    return state().dir ? state().dir->path() : QString();
}
QString home()
{
    return sub("home");
}
QString workFolder()
{
    return sub("work");
}
QString configFolder()
{
    return sub("config");
}
QString runtimeFolder()
{
    return sub("runtime");
}
QString systemConfigFolder()
{
    return sub("system");
}

void install()
{
    // Programs the tests start, through any launcher, report leaks as the
    // test build does, less the one suppression file, also when the test
    // program was started without the Makefile's settings.
    if (qEnvironmentVariableIsEmpty("ASAN_OPTIONS"))
        qputenv("ASAN_OPTIONS", "detect_leaks=1");
    if (qEnvironmentVariableIsEmpty("LSAN_OPTIONS"))
        qputenv("LSAN_OPTIONS", "suppressions=" ORVIX_LSAN_SUPPRESSIONS ":print_suppressions=0");
    // What runs before the first test (the application object, the test
    // listing) is kept away from the user's files as well.
    state().baseTmp = QDir::tempPath();
    static QTemporaryDir processFolder(state().baseTmp + QStringLiteral("/orvixtest-XXXXXX"));
    if (!processFolder.isValid())
        throw std::runtime_error("cannot create a temporary test folder");
    isolateIn(processFolder.path());
    ::testing::UnitTest::GetInstance()->listeners().Append(new IsolationListener);
}

} // namespace testenv
