// The real driver program, without a display.
#include "driverfixtures.h"
#include "driverstart.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>

#include "otheruser.h"

#include <QDir>
#include <QProcess>

#include <functional>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// One "connected: NO" would only show that the first attempt failed. Three of them within 20
// seconds show that the driver goes on trying by itself, with nothing asking it to.
TEST(DriverProgram, WithoutReceiverReportsNotConnectedAndKeepsTrying)
{
    // The port travels to the driver in the ORVIX_DRIVER_PORT environment variable, so this call
    // has to come before any child is started. The "listening on" line is then matched with that
    // same number.
    const quint16 port = prepareDriverEnvironment();
    ChildProgram driver;
    ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The result is ignored on purpose: the call gives new output up to 100 ms to come in,
            // and the count on the next line decides.
            driver.waitForOutput("connected: NO", 100);
            return driver.output().count("connected: NO") >= 3;
        },
        20000));
    // The client server answers meanwhile: the board is not connected.
    TestClient client;
    ASSERT_TRUE(client.connectTo(port));
    client.send(OrvixControlRecord::command(ORVIX_COMMAND_DIAGNOSTICS));
    ASSERT_TRUE(client.waitForRecords(1));
    OrvixDiagnosticsRecord d;
    ASSERT_TRUE(OrvixDiagnosticsRecord::fromBytes(client.records[0].constData(), 24, &d));
    EXPECT_EQ(d.values[0], 6);
}

TEST(DriverProgram, SecondStartWakesTheFirstAndCreatesNothing)
{
    const quint16 port = prepareDriverEnvironment();
    ChildProgram first;
    ASSERT_TRUE(first.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)));
    ChildProgram second;
    ASSERT_TRUE(second.start("Orvix_Viroze_Driver", {"-e"}));
    // Waiting for this message first gives the two absence checks below their meaning, since an
    // output that is still empty would pass them both.
    ASSERT_TRUE(second.waitForOutput("another instance runs"));
    EXPECT_FALSE(second.output().contains("startServer"));
    EXPECT_FALSE(second.output().contains("BoardConnection"));
    // The first one still serves.
    TestClient client;
    ASSERT_TRUE(client.connectTo(port));
    client.send(OrvixControlRecord::command(ORVIX_COMMAND_DIAGNOSTICS));
    EXPECT_TRUE(client.waitForRecords(1));
}

// The first instance cannot answer at all (stopped, as an event loop busy
// with a burst of records): the lock still says it runs, and its control
// socket stays its own.
TEST(DriverProgram, ASecondStartStaysIdleWhileTheFirstIsTooBusyToAnswer)
{
    const quint16 port = prepareDriverEnvironment();
    const QString control = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/orvix-mirel.service.control";
    ChildProgram first;
    ASSERT_TRUE(first.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)));
    // The socket has to exist before the first instance is stopped, because the -terminate at the
    // end relies on this same path still leading to that instance.
    ASSERT_TRUE(QFile::exists(control));
    // SIGSTOP cannot be caught or ignored. The process stays alive with its files and sockets
    // open, but it runs no code and so answers nobody.
    ASSERT_EQ(::kill(pid_t(first.pid()), SIGSTOP), 0);
    ChildProgram second;
    // The outcome is kept in plain variables until SIGCONT has been sent. An ASSERT here would
    // leave the test at once and the first instance would stay stopped.
    const bool started = second.start("Orvix_Viroze_Driver", {"-e"});
    // Well within the 5 s the wake-up message may wait for an answer.
    const bool idle = started && second.waitForOutput("another instance runs", 4000);
    ::kill(pid_t(first.pid()), SIGCONT);
    EXPECT_TRUE(idle) << qPrintable(second.output());
    EXPECT_FALSE(second.output().contains("startServer")) << qPrintable(second.output());
    EXPECT_FALSE(second.output().contains("BoardConnection")) << qPrintable(second.output());
    // The control socket still leads to the first: -terminate ends it.
    ChildProgram terminate;
    ASSERT_TRUE(terminate.start("Orvix_Viroze_Driver", {"-terminate"}));
    ASSERT_TRUE(terminate.waitForFinished());
    EXPECT_EQ(terminate.exitCode(), 0);
    EXPECT_TRUE(first.waitForFinished(20000));
    // The second start waits idle rather than exiting, and the request to terminate must have
    // reached the first instance only. If the second had taken over the control socket, it would
    // be the one to end here.
    EXPECT_TRUE(second.process().state() == QProcess::Running);
}

// A lock file and a control socket left by a run that has ended are taken
// over; one held by a live process is not.
TEST(DriverProgram, LeftoversOfAnEndedRunDoNotStopTheNextStart)
{
    const quint16 port = prepareDriverEnvironment();
    ChildProgram crashed;
    ASSERT_TRUE(crashed.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(crashed.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)));
    // The driver gets no request to terminate, so it has no chance to tidy up through the usual
    // way out.
    crashed.kill();
    // The next start must come after the process is really gone; otherwise it would meet a live
    // holder and not mere leftovers.
    ASSERT_TRUE(crashed.waitForFinished());
    ChildProgram next;
    ASSERT_TRUE(next.start("Orvix_Viroze_Driver", {"-e"}));
    // The environment is unchanged, so the next run has to listen on the very port the ended run
    // was using.
    EXPECT_TRUE(next.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)))
        << qPrintable(next.output());
    EXPECT_FALSE(next.output().contains("another instance runs"));
    ChildProgram terminate;
    // That -terminate reaches the new run shows that it took over the control socket as well as
    // the lock.
    ASSERT_TRUE(terminate.start("Orvix_Viroze_Driver", {"-terminate"}));
    ASSERT_TRUE(terminate.waitForFinished());
    EXPECT_EQ(terminate.exitCode(), 0);
    EXPECT_TRUE(next.waitForFinished(20000));
}

// The runtime folder the driver is given may be one another user can write
// (a shared folder, or a user's own folder under sudo). What that user puts
// at the lock's name, held or a link, must neither make the driver idle nor
// be opened: the driver refuses such a folder, saying why.
TEST(DriverProgram, ALockPlantedByAnotherUserIsNeverTaken)
{
    SKIP_UNLESS_OTHER_USER();
    struct Plant
    {
        const char *what;
        // True plants a symbolic link at the lock's name, false a regular file on which the other
        // user holds an flock.
        bool link;
    };
    const Plant plants[] = {{"a held lock file", false}, {"a link to a root file", true}};
    for (const Plant &plant : plants) {
        SCOPED_TRACE(plant.what);
        const quint16 port = prepareDriverEnvironment();
        const QString shared = QDir(testenv::root()).filePath(QStringLiteral("sharedrun-%1").arg(port));
        ASSERT_TRUE(QDir().mkpath(shared));
        // Mode 01777 lets every user create entries, while the sticky bit keeps them from removing
        // each other's. It is set by a separate chmod because the mode of a newly made folder is
        // cut down by the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        otheruser::letThrough(testenv::root());
        // The real runtime folder is put back as soon as the driver has ended, before the
        // expectations, so that the next round and later tests do not inherit the shared one.
        const QString kept = qEnvironmentVariable("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared));
        const QByteArray lock = QFile::encodeName(shared + "/orvix-mirel.service.lock");
        // Nothing in the test creates this file. If the driver opened the planted link in a way
        // that creates files, the target would appear here, which the last check of the round
        // looks for.
        const QByteArray target = QFile::encodeName(testenv::root() + QStringLiteral("/rootonly-%1").arg(port));
        int pipeFds[2];
        // The pipe orders the two processes: the driver is started only after the other user has
        // reported that the plant is in place.
        ASSERT_EQ(::pipe(pipeFds), 0);
        otheruser::Child other;
        ASSERT_TRUE(other.start([&] {
            if (plant.link) {
                if (::symlink(target.constData(), lock.constData()) != 0)
                    return 1;
            } else {
                // O_EXCL makes the open fail if the name already exists, so the lock file is
                // certain to be one this user has just created. The flock lasts as long as the
                // descriptor stays open, which is why the child then pauses instead of returning.
                const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                    return 1;
            }
            char ready = 1;
            if (::write(pipeFds[1], &ready, 1) != 1)
                return 1;
            ::pause();
            return 0;
        }));
        ::close(pipeFds[1]);
        char ready = 0;
        // The parent has closed its own write end by now. If the child gave up early, no writer is
        // left, so read returns 0 and the assertion fails instead of blocking for good.
        ASSERT_EQ(::read(pipeFds[0], &ready, 1), 1);
        ::close(pipeFds[0]);

        ChildProgram driver;
        ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e"})) << qPrintable(driver.process().errorString());
        // The driver must give up by itself. One that went idle behind the planted lock would
        // still be running after 20 seconds; it is killed so that the round can end, and the
        // failure is reported below.
        const bool ended = driver.waitForFinished(20000);
        if (!ended)
            driver.kill();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(kept));
        EXPECT_TRUE(ended) << qPrintable(driver.output());
        EXPECT_NE(driver.exitCode(), 0);
        EXPECT_TRUE(driver.output().contains("another user")) << qPrintable(driver.output());
        EXPECT_FALSE(driver.output().contains("another instance runs")) << qPrintable(driver.output());
        EXPECT_FALSE(QFile::exists(QFile::decodeName(target)));
    }
}

namespace {

// The line a run of the driver begins with, and only a run.
bool printsStartLine(const QString &output)
{
    // A whole line has to equal " start", with its leading space. Text such as "startServer", or a
    // help line that merely mentions starting, does not count.
    return output.split(QLatin1Char('\n')).contains(QStringLiteral(" start"));
}

} // namespace

// The blocks build on each other and must keep their order: -install writes the unit, -version
// reports it as installed, and -uninstall removes it. Each child is awaited before the next one
// starts, and the missing start line shows that an option was handled without running the driver.
TEST(DriverProgram, ServiceOptionsOnLinuxTerms)
{
    prepareDriverEnvironment();
    const QString program = "Orvix_Viroze_Driver";
    {
        ChildProgram help;
        ASSERT_TRUE(help.start(program, {"-help"}));
        ASSERT_TRUE(help.waitForFinished());
        EXPECT_FALSE(printsStartLine(help.output())) << qPrintable(help.output());
        EXPECT_TRUE(help.output().contains("Orvix Mirel (Orvix Viroze Driver)"));
        EXPECT_TRUE(help.output().contains("-install"));
    }
    {
        ChildProgram install;
        ASSERT_TRUE(install.start(program, {"-install"}));
        ASSERT_TRUE(install.waitForFinished());
        EXPECT_EQ(install.exitCode(), 0);
        // The unit lands below the test's root because prepareDriverEnvironment points
        // ORVIX_SYSTEMD_UNIT_DIR there, so the system's own units are not touched.
        QFile unit(testenv::root() + "/units/orvix-mirel.service");
        ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
        const QByteArray text = unit.readAll();
        EXPECT_TRUE(text.contains("Description=Orvix Viroze Driver"));
        // The newline is part of the match, so it also proves that no argument follows the program
        // path.
        EXPECT_TRUE(
            text.contains("ExecStart=" + QFile::encodeName(ChildProgram::programPath(program)) + "\n"))
            << text.constData();
        EXPECT_TRUE(text.contains("WantedBy="));
    }
    {
        ChildProgram version;
        ASSERT_TRUE(version.start(program, {"-version"}));
        ASSERT_TRUE(version.waitForFinished());
        EXPECT_FALSE(printsStartLine(version.output())) << qPrintable(version.output());
        // "Installed" comes from the unit written in the block before; "not running" holds because
        // no block of this test leaves a driver behind.
        EXPECT_TRUE(version.output().contains("is installed and not running"));
    }
    {
        ChildProgram terminate;
        ASSERT_TRUE(terminate.start(program, {"-terminate"}));
        ASSERT_TRUE(terminate.waitForFinished());
        EXPECT_FALSE(printsStartLine(terminate.output())) << qPrintable(terminate.output());
        EXPECT_TRUE(terminate.output().contains("is not running"));
    }
    {
        ChildProgram uninstall;
        ASSERT_TRUE(uninstall.start(program, {"-uninstall"}));
        ASSERT_TRUE(uninstall.waitForFinished());
        EXPECT_EQ(uninstall.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(testenv::root() + "/units/orvix-mirel.service"));
    }
}

// Each case starts from a fresh folder and a fresh copy with sound modes, then spoils exactly one
// thing, so a refusal can be traced to that one change.
TEST(DriverProgram, InstallRefusesAProgramAnotherUserCouldChange)
{
    // The unit makes root run the program: a copy of the driver is placed
    // where someone else could swap it, folder by folder, and -install must
    // refuse with the place and the reason, writing no unit.
    if (!otheruser::whyNot().empty())
        GTEST_SKIP() << otheruser::whyNot();
    prepareDriverEnvironment();
    const QString built = ChildProgram::programPath("Orvix_Viroze_Driver");
    const QString unit = testenv::root() + "/units/orvix-mirel.service";
    const auto chmod = [](const QString &path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    // The same number serves as user and group. Giving a file away to another user needs root's
    // rights, one reason the test has to be able to skip.
    const auto chown = [](const QString &path, uid_t uid) {
        return ::chown(QFile::encodeName(path).constData(), uid, uid) == 0;
    };
    struct Case
    {
        const char *name;
        // Makes the one change of the case and returns whether it worked, so a chmod or chown that
        // failed stops the test instead of passing as a wrong verdict.
        std::function<bool(const QString &folder, const QString &program)> spoil;
        const char *reason; // empty: installs
    };
    // The first five cases must be refused. The last one opens the parent of the bin folder with
    // 01777 and must still install, whereas 0777 on the bin folder itself is refused.
    const Case cases[] = {
        {"folder-of-another-user", [&](const QString &f, const QString &) { return chown(f, otheruser::kUid); },
         "belongs to user 65534"},
        {"folder-anyone-writes", [&](const QString &f, const QString &) { return chmod(f, 0777); },
         "may be written by its group or by others"},
        {"folder-group-writes", [&](const QString &f, const QString &) { return chmod(f, 0775); },
         "may be written by its group or by others"},
        {"program-of-another-user",
         [&](const QString &, const QString &p) { return chown(p, otheruser::kUid) && chmod(p, 0755); },
         "belongs to user 65534"},
        {"program-anyone-writes", [&](const QString &, const QString &p) { return chmod(p, 0777); },
         "may be written by its group or by others"},
        // A sticky folder (as /tmp) lets nobody but an entry's owner move it.
        {"below-a-sticky-folder", [&](const QString &f, const QString &) { return chmod(f + "/..", 01777); },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testenv::root() + "/" + c.name + "/bin";
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString program = folder + "/Orvix_Viroze_Driver";
        ASSERT_TRUE(QFile::copy(built, program));
        // Both modes are set explicitly, since the umask or the built file's own mode could leave
        // group write permission and trigger a refusal the case did not intend.
        ASSERT_TRUE(chmod(program, 0755));
        ASSERT_TRUE(chmod(folder, 0755));
        ASSERT_TRUE(c.spoil(folder, program));
        // Removed before every run, so a unit found afterwards can only have been written by this
        // case.
        QFile::remove(unit);

        // A plain QProcess is used because the copy has to be run by its full path, not the
        // program in the build folder.
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(program, {"-install"});
        ASSERT_TRUE(install.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(install.readAll());
        // An empty reason marks a case that must install; any other text must appear in the
        // refusal.
        if (*c.reason) {
            EXPECT_EQ(install.exitCode(), 1) << qPrintable(said);
            EXPECT_TRUE(said.contains("is not installed")) << qPrintable(said);
            EXPECT_TRUE(said.contains(c.reason)) << qPrintable(said);
            // The message has to name the program even when its folder is what is wrong.
            EXPECT_TRUE(said.contains(program)) << qPrintable(said);
            EXPECT_FALSE(QFile::exists(unit));
        } else {
            EXPECT_EQ(install.exitCode(), 0) << qPrintable(said);
            QFile written(unit);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(written.readAll().contains("ExecStart=" + QFile::encodeName(program) + "\n"));
        }
    }
}

TEST(DriverProgram, TerminateStopsTheRunningInstance)
{
    const quint16 port = prepareDriverEnvironment();
    const QString program = "Orvix_Viroze_Driver";
    ChildProgram driver;
    ASSERT_TRUE(driver.start(program, {"-e"}));
    ASSERT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)));
    ChildProgram terminate;
    ASSERT_TRUE(terminate.start(program, {"-terminate"}));
    ASSERT_TRUE(terminate.waitForFinished());
    EXPECT_EQ(terminate.exitCode(), 0);
    ASSERT_TRUE(driver.waitForFinished(20000));
    // A normal exit tells a driver that shut down on request from one that was ended by a signal
    // or crashed.
    EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
}

TEST(DriverProgram, AControlRequestTheInstanceDoesNotAcknowledgeIsReportedAsFailed)
{
    prepareDriverEnvironment();
    // Something holds the control socket but never answers (a hung instance).
    const QString path = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/orvix-mirel.service.control";
    // A socket file already lying at this path would make listen fail with the address in use, so
    // it is removed first.
    QLocalServer::removeServer(path);
    QLocalServer silent;
    // A client can connect to this server, but nothing here ever reads the request or replies, so
    // -terminate has to give up on its own within the 20 seconds below.
    ASSERT_TRUE(silent.listen(path));
    ChildProgram terminate;
    ASSERT_TRUE(terminate.start("Orvix_Viroze_Driver", {"-terminate"}));
    ASSERT_TRUE(terminate.waitForFinished(20000));
    // This differs from "is not running", the answer when no instance is there: here something did
    // hold the socket.
    EXPECT_TRUE(terminate.output().contains("did not take the request")) << qPrintable(terminate.output());
    EXPECT_NE(terminate.exitCode(), 0);
}

TEST(DriverProgram, TheUnitStartsTheProgramWhereverItLies)
{
    // systemd splits ExecStart at spaces and expands % specifiers: the
    // program path goes in quoted and escaped.
    char name[] = "Orvix_Viroze_Driver";
    char *argv[] = {name, nullptr};
    // The service object is built inside the test process just to call unitText; no driver is
    // started and no unit is written. The argument list has one entry and ends with a null
    // pointer, as main would receive it.
    PenDriverService service(1, argv, QStringLiteral("Orvix Mirel"));
    struct Case
    {
        QString path;
        // The newline ends the match, so nothing may follow the path. Spaces bring the surrounding
        // quotes: "/opt/My Apps" is quoted, while "/opt/100%" only has its percent sign doubled.
        // In the last row each inner quote gains a backslash and the backslash itself is doubled.
        QString line;
    } cases[] = {
        {"/usr/lib/orvix/Orvix_Viroze_Driver", "ExecStart=/usr/lib/orvix/Orvix_Viroze_Driver\n"},
        {"/opt/My Apps/Orvix_Viroze_Driver", "ExecStart=\"/opt/My Apps/Orvix_Viroze_Driver\"\n"},
        {"/opt/100%/Orvix_Viroze_Driver", "ExecStart=/opt/100%%/Orvix_Viroze_Driver\n"},
        {"/opt/a \"b\"\\c/Orvix_Viroze_Driver", "ExecStart=\"/opt/a \\\"b\\\"\\\\c/Orvix_Viroze_Driver\"\n"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(service.unitText(c.path).contains(c.line)) << qPrintable(service.unitText(c.path));
}

TEST(DriverProgram, ADistancePairWithoutPositionNeitherClicksNorReachesClients)
{
    const quint16 port = prepareDriverEnvironment();
    {
        // r1 = 325.5, r2 = 10.25 passes the truncated triangle test yet has
        // no real position; it lies inside a stroke of a calibrated driver.
        const unsigned char noPosition[8] = {9, 0x16, 0x05, 0x29, 0x00, 0, 0x60, 0};
        // The file object lives in its own block, so its buffer is written out and the file closed
        // before the driver is asked to play it.
        QFile file(dumpFolder() + "/nan.raw");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The second record carries the pair without a position. Its bytes 0x16 0x05 and 0x29 0x00
        // are little-endian quarters: 0x0516 is 1302, giving 325.5, and 0x0029 is 41, giving
        // 10.25. The last two records share one position and differ only in the status byte.
        file.write(penPacket(1000, 800, 0x60) + packetRecord(noPosition) + penPacket(1500, 1200, 0x60)
                   + penPacket(1500, 1200, 0x61));
    }
    ChildProgram driver;
    ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)));
    TestClient client;
    // The client subscribes before it asks for the file, so that no event of the stroke can pass
    // before it is listening.
    ASSERT_TRUE(client.connectAndSubscribe(port, ORVIX_FORMAT_DEVICE, "device"));
    // The calibration goes out before the replay starts, because the mouse coordinates expected
    // further down depend on it.
    client.send(affineCalibration());
    client.send(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, "nan.raw"));
    // The stroke counts as ended once an event at (1500, 1200) has a zero in its eighth word. The
    // events that came before it have then been received too, so the list can be checked as a
    // whole.
    const auto strokeEnded = [&] {
        client.pump();
        for (const OrvixEventRecord &e : client.events(ORVIX_EVENT_POSITION)) {
            if (e.words[3] == 1500 && e.words[4] == 1200 && e.words[7] == 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(strokeEnded, 30000)) << qPrintable(driver.output());
    QList<QPair<int, int>> seen;
    for (const OrvixEventRecord &e : client.events(ORVIX_EVENT_POSITION))
        seen.append({e.words[3], e.words[4]});
    EXPECT_TRUE(seen.contains({1000, 800}));
    // Besides the two real positions only (0, 0) is accepted. Anything else would be a position
    // made up from the impossible pair.
    for (const QPair<int, int> &p : seen)
        EXPECT_TRUE(p == qMakePair(1000, 800) || p == qMakePair(1500, 1200) || p == qMakePair(0, 0))
            << p.first << "," << p.second;
    // The mouse went down and up where the pen really was.
    ASSERT_TRUE(driver.waitForOutput("mouse up"));
    EXPECT_TRUE(driver.output().contains("mouse down 225.000000 175.000000 1"))
        << qPrintable(driver.output());
    // A coordinate that is not a number prints as "nan", so this would catch one that got as far
    // as the driver's log.
    EXPECT_FALSE(driver.output().contains("nan")) << qPrintable(driver.output());
    EXPECT_FALSE(driver.output().contains("mouse down 0.000000 0.000000"));
}

TEST(DriverProgram, MistakesOnTheCommandLineStartNothingAndExitNonZero)
{
    const quint16 port = prepareDriverEnvironment();
    struct Case
    {
        QStringList arguments;
        QString says;
        // True for mistakes in the driver's own options, which print the help and exit with 2.
        // False for the control commands, which give just their message and any non-zero code.
        bool help;
    } cases[] = {
        {{"-bogus"}, "Unknown option: -bogus", true},
        {{"-E"}, "Unknown option: -E", true},
        {{"-e", "-x"}, "Unknown option: -x", true},
        {{"-e", "-setup", "other"}, "-setup takes vellumo or tamberlo", true},
        {{"-e", "-setup"}, "-setup takes vellumo or tamberlo", true},
        {{"-e", "-serial"}, "-serial takes a port name", true},
        {{"-serial"}, "-serial takes a port name", true},
        {{"-serial", "-e"}, "-serial takes a port name", true},
        {{"-e", "-serial", ""}, "-serial takes a port name", true},
        {{"-command"}, "-command needs a number", false},
        {{"-command", "x"}, "-command needs a number", false},
        {{"-resume"}, "is not running", false},
        {{"-pause"}, "is not running", false},
    };
    // Among the rows, "-E" shows that options are case-sensitive, and "-serial -e" that a
    // following option is not taken for the port name.
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        ChildProgram driver;
        ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", c.arguments));
        ASSERT_TRUE(driver.waitForFinished(20000));
        EXPECT_NE(driver.exitCode(), 0);
        // The options the driver does not take exit with 2, after the help.
        if (c.help) {
            EXPECT_EQ(driver.exitCode(), 2);
        }
        EXPECT_TRUE(driver.output().contains(c.says)) << qPrintable(driver.output());
        // Comparing with the flag checks both ways: the help must appear where it is expected and
        // must be absent elsewhere.
        EXPECT_EQ(driver.output().contains("-help      print this help"), c.help);
        EXPECT_FALSE(driver.output().contains("listening on"));
        EXPECT_FALSE(printsStartLine(driver.output())) << qPrintable(driver.output());
    }
    // "-setup" with one of its two words runs the driver as usual.
    ChildProgram driver;
    // The counterpart to the refused "-setup other": a check that turned down every word would
    // pass the table above but fail here.
    ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e", "-setup", "tamberlo"}));
    EXPECT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)));
    EXPECT_TRUE(printsStartLine(driver.output())) << qPrintable(driver.output());
}
