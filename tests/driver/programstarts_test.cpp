/*
 * Checks how a program is started for logged-on users and how the driver reads its port from the
 * command line, all without real sessions or processes. Fakes stand in for the session list, the
 * starter that works per session and the detached launcher. A test fills the list, sets the run
 * mode, calls startProgramInSessions and then looks at what the fakes recorded. The port test
 * needs none of them.
 */
#include "driverstart.h"
#include "programstarts.h"

#include <fakeseams.h>
#include <usersessions.h>

#include <gtest/gtest.h>

namespace {

class ScriptedSessions : public SessionSource
{
public:
    QList<UserSession> sessions() override { return list; }
    QList<UserSession> list;
};

class RecordingStarter : public SessionProcessStarter
{
public:
    // Records the attempt even when it is set to fail. Zero means failure; otherwise the process
    // id is derived from the session, so session "5" gives 1005 and a result shows which session
    // it came from.
    qint64 start(const QString &program, const UserSession &session) override
    {
        started.append(qMakePair(program, session.id));
        return failing.contains(session.id) ? 0 : 1000 + session.id.toInt();
    }
    QList<QPair<QString, QString>> started;
    QStringList failing;
};

UserSession session(const char *id, bool active, const char *type = "x11")
{
    UserSession s;
    s.id = id;
    s.active = active;
    s.type = type;
    s.uid = 1000;
    return s;
}

// Members are destroyed in reverse order, so the three guards go before the fakes they point to.
// The fakes must stay declared first.
struct Fixture
{
    ScriptedSessions sessions;
    RecordingStarter starter;
    RecordingProcessLauncher launcher;
    seams::ScopedInstall<SessionSource> g1{&sessions};
    seams::ScopedInstall<SessionProcessStarter> g2{&starter};
    seams::ScopedInstall<ProcessLauncher> g3{&launcher};
};

} // namespace

TEST(ProgramStarts, ServiceModeStartsInEveryActiveSessionAndReportsTheLast)
{
    Fixture f;
    setRunMode(RunMode::Service);
    EXPECT_EQ(startProgramInSessions("/opt/x/prog"), 0); // nobody logged on
    // Only "3" and "5" qualify: "4" is not active and "6" is a text terminal.
    f.sessions.list = {session("3", true), session("4", false), session("5", true, "wayland"),
                       session("6", true, "tty")};
    EXPECT_EQ(startProgramInSessions("/opt/x/prog"), 1005);
    ASSERT_EQ(f.starter.started.size(), 2);
    EXPECT_EQ(f.starter.started[0].second, "3");
    EXPECT_EQ(f.starter.started[1].second, "5");
    // A failed start in the later session leaves the earlier one's id.
    f.starter.failing << "5";
    // Session "5" now returns 0, and the 1003 from session "3" must not be overwritten by it.
    EXPECT_EQ(startProgramInSessions("/opt/x/prog"), 1003);
    EXPECT_TRUE(f.launcher.started.isEmpty());
}

TEST(ProgramStarts, ConsoleModeStartsOneDetachedProcess)
{
    Fixture f;
    f.sessions.list = {session("3", true), session("5", true)};
    setRunMode(RunMode::Console);
    // The id comes from the launcher: the session starter would have given 1003 or 1005. Two
    // active sessions still lead to a single process.
    EXPECT_EQ(startProgramInSessions("/opt/x/prog"), 4242);
    ASSERT_EQ(f.launcher.started.size(), 1);
    EXPECT_EQ(f.launcher.started[0].program, "/opt/x/prog");
    EXPECT_TRUE(f.launcher.started[0].arguments.isEmpty());
    EXPECT_TRUE(f.starter.started.isEmpty());
    f.launcher.startSucceeds = false;
    EXPECT_EQ(startProgramInSessions("/opt/x/missing"), 0);
}

TEST(DriverStart, PortFromTheCommandLine)
{
    struct Case
    {
        QStringList arguments;
        kelvra::wbapi::Port::Type type;
        const char *name;
    } cases[] = {
        {{"drv"}, kelvra::wbapi::Port::USB, ""},
        {{"drv", "-e", "-serial", "COM3"}, kelvra::wbapi::Port::SERIAL, "COM3"},
        {{"drv", "-serial"}, kelvra::wbapi::Port::SERIAL, ""},
        {{"-serial", "x"}, kelvra::wbapi::Port::USB, ""}, // position 0 is the program
    };
    // A "-serial" with no name after it still selects the serial type, with an empty name.
    for (const Case &c : cases) {
        const kelvra::wbapi::Port port = portFromArguments(c.arguments);
        EXPECT_EQ(port.type(), c.type) << qPrintable(c.arguments.join(' '));
        EXPECT_EQ(port.name(), c.name) << qPrintable(c.arguments.join(' '));
    }
}
