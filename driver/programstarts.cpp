/*
 * Keeps the process-wide run mode and uses it to choose between one detached start and one start
 * per active local graphical session.
 */
#include "programstarts.h"

#include <processlauncher.h>
#include <usersessions.h>

#include <QCoreApplication>
#include <QDir>

namespace {
std::atomic<RunMode> g_runMode{RunMode::Service};
}

void setRunMode(RunMode mode)
{
    g_runMode = mode;
}

RunMode runMode()
{
    return g_runMode;
}

qint64 startProgramInSessions(const QString &path)
{
    if (runMode() == RunMode::Console) {
        qint64 pid = 0;
        if (!ProcessLauncher::instance().startDetached(path, {}, QString(), &pid))
            return 0;
        return pid;
    }
    qint64 last = 0;
    for (const UserSession &session : SessionSource::instance().sessions()) {
        if (!session.isActiveGraphicalLocal())
            continue;
        const qint64 pid = SessionProcessStarter::instance().start(path, session);
        // A session whose start fails yields 0 and must not hide an earlier success: results 410
        // then 0 still return 410.
        if (pid != 0)
            last = pid;
    }
    return last;
}

QString siblingProgram(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}
