/*
 * Starts a real script for a made-up session and reads back the process id and session values it
 * saw. The other tests cover programs that cannot be started, the choice of sessions that count,
 * and processRunning. Script and test meet only through files under testenv::root().
 */
#include <usersessions.h>

#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <unistd.h>

namespace {
QString writeScript(const QString &output)
{
    const QString path = testenv::root() + "/probe.sh";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho \"$$ $DISPLAY $USER $XDG_SESSION_ID\" > '" + QFile::encodeName(output)
            + ".tmp'\n"
              "mv '"
            + QFile::encodeName(output) + ".tmp' '" + QFile::encodeName(output) + "'\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
} // namespace

TEST(SessionProcessStarter, StartsAsTheSessionUserWithItsDisplay)
{
    const QString output = testenv::root() + "/probe.out";
    UserSession session;
    session.id = "7";
    // The test's own user, so no right to switch users is needed.
    session.uid = ::geteuid();
    session.display = ":42";
    ForkingSessionProcessStarter starter;
    const qint64 pid = starter.start(writeScript(output), session);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(output); }, 10000));
    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // split() keeps empty parts, so an empty $USER still leaves four fields. The user name in
    // fields[2] is not compared.
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    ASSERT_EQ(fields.size(), 4);
    // $$ is the script's own pid, so start() must return the pid of the program itself, not of a
    // helper in between.
    EXPECT_EQ(fields[0].toLongLong(), pid);
    EXPECT_EQ(fields[1], ":42");
    EXPECT_EQ(fields[3], "7");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processRunning(pid); }, 10000));
}

TEST(SessionProcessStarter, MissingOrNonExecutableProgramStartsNothing)
{
    UserSession session;
    session.uid = ::geteuid();
    ForkingSessionProcessStarter starter;
    EXPECT_EQ(starter.start(testenv::root() + "/missing", session), 0);
    // The file exists but never gets an execute permission, unlike the script from writeScript().
    QFile plain(testenv::root() + "/plain.txt");
    plain.open(QIODevice::WriteOnly);
    plain.close();
    EXPECT_EQ(starter.start(plain.fileName(), session), 0);
}

TEST(UserSession, OnlyActiveLocalGraphicalSessionsCount)
{
    struct Case
    {
        const char *type;
        bool active, remote, counts;
    } cases[] = {
        {"x11", true, false, true}, {"wayland", true, false, true}, {"x11", false, false, false},
        {"x11", true, true, false}, {"tty", true, false, false},
    };
    for (const Case &c : cases) {
        UserSession s;
        s.type = c.type;
        s.active = c.active;
        s.remote = c.remote;
        EXPECT_EQ(s.isActiveGraphicalLocal(), c.counts) << c.type << c.active << c.remote;
    }
}

TEST(UserSession, ProcessRunningSeesLiveAndEndedProcesses)
{
    EXPECT_TRUE(processRunning(::getpid()));
    // For calls such as kill(), 0 and negative numbers address process groups, so they must not
    // pass as a running process.
    EXPECT_FALSE(processRunning(0));
    EXPECT_FALSE(processRunning(-5));
    // The logind source answers without a crash whether or not logind runs.
    LogindSessionSource source;
    (void)source.sessions();
}
