#include "testenvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace testenv {
namespace {

struct State
{
    std::unique_ptr<QTemporaryDir> dir;
    QString previousCwd;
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

class IsolationListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        State &s = state();
        // The temporary root lives under the TMPDIR the suite started with.
        static const QString baseTmp = QDir::tempPath();
        s.dir = std::make_unique<QTemporaryDir>(baseTmp + QStringLiteral("/orvixtest-XXXXXX"));
        if (!s.dir->isValid())
            throw std::runtime_error("cannot create a temporary test folder");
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

        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, sub("config"));
            QSettings::setPath(format, QSettings::SystemScope, sub("system"));
        }

        s.previousCwd = QDir::currentPath();
        QDir::setCurrent(sub("work"));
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new IsolationListener);
}

} // namespace testenv
