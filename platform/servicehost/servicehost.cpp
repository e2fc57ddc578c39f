/*
 * Runs a program as a systemd service and doubles as the command-line tool that controls it.
 * exec() goes by the first argument: it writes or removes the unit file, sends a one-line request
 * over a local socket to the running instance, prints information, or calls run(). run() creates
 * the application, routes signals into its event loop, takes the instance lock, opens the control
 * socket and calls start() before entering the loop. Lock and socket paths both come from the
 * runtime folder and the unit name, so the tool and the service must resolve the same folder to
 * meet.
 */
#include "servicehost.h"

#include <localpeer.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes to [0] and the event loop reads from [1]; both are -1 until run()
// creates the pair.
int g_signalFds[2] = {-1, -1};

void onTermSignal(int)
{
    // A signal handler may only make async-signal-safe calls such as write(), so it sends one byte
    // and leaves the quitting to the notifier in run().
    const char byte = 1;
    if (g_signalFds[0] >= 0)
        (void)!::write(g_signalFds[0], &byte, 1);
}

void print(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed at once, so messages also appear promptly when stdout is a pipe or a log.
    std::fflush(stdout);
}

QString runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if ((xdg.isEmpty() || !QFileInfo(xdg).isDir()) && ::geteuid() == 0)
        return QStringLiteral("/run");
    // XDG_RUNTIME_DIR, else a private per-user folder: never a fixed name in
    // the shared temporary folder.
    return LocalPeer::runtimeFolder();
}

// The program path as systemd reads ExecStart: "%" starts a specifier, and
// a path with spaces, quotes or backslashes goes in double quotes, escaped.
QString execPath(const QString &path)
{
    QString text = path;
    // Needed with or without quotes: /opt/a b/50% ends up as "/opt/a b/50%%", quotes included.
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    const bool quote = text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t'))
        || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\\'))
        || text.contains(QLatin1Char('\''));
    if (!quote)
        return text;
    // Backslashes come first; the other way round, those added in front of the quotes would be
    // doubled too.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

ServiceHost::ServiceHost(int argc, char **argv, const QString &name)
    : m_argc(argc), m_argv(argv), m_name(name)
{
}

ServiceHost::~ServiceHost()
{
    // The application goes before the instance lock is let go.
    m_app.reset();
    // Closing the descriptor releases the lock; the lock file itself stays in the folder.
    if (m_instanceLock >= 0)
        ::close(m_instanceLock);
}

QString ServiceHost::unitName() const
{
    // A name "Print Helper" gives print-helper.service. Unit file, lock and socket are all found
    // by this name, so after a change of m_name an installed unit is no longer recognised.
    return m_name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".service");
}

QString ServiceHost::unitFolder()
{
    // The variable redirects install, uninstall and the installed check of -version alike.
    const QString dir = qEnvironmentVariable("ORVIX_SYSTEMD_UNIT_DIR");
    return dir.isEmpty() ? QStringLiteral("/etc/systemd/system") : dir;
}

QString ServiceHost::controlSocketPath() const
{
    return runtimeFolder() + QLatin1Char('/') + unitName() + QStringLiteral(".control");
}

QString ServiceHost::instanceLockPath() const
{
    return runtimeFolder() + QLatin1Char('/') + unitName() + QStringLiteral(".lock");
}

QString ServiceHost::unitText(const QString &programPath) const
{
    QString text;
    // Each part is filled in by its own arg() before it is joined, so a %1 inside the description
    // cannot swallow the program path.
    text +=
        QStringLiteral("[Unit]\nDescription=%1\n\n").arg(m_description.isEmpty() ? m_name : m_description);
    text += QStringLiteral("[Service]\nType=simple\nExecStart=%1\nRestart=on-failure\n")
                .arg(execPath(programPath));
    // systemctl enable needs an [Install] section to hook the unit into a target, so only
    // AutoStartup units can be enabled to come up with graphical.target.
    if (m_startup == AutoStartup)
        text += QStringLiteral("\n[Install]\nWantedBy=graphical.target\n");
    return text;
}

int ServiceHost::exec()
{
    const QString option = m_argc > 1 ? QString::fromLocal8Bit(m_argv[1]) : QString();
    if (option == QLatin1String("-i") || option == QLatin1String("-install"))
        return install();
    if (option == QLatin1String("-u") || option == QLatin1String("-uninstall"))
        return uninstall();
    if (option == QLatin1String("-t") || option == QLatin1String("-terminate"))
        return sendControl(QStringLiteral("terminate"));
    if (option == QLatin1String("-p") || option == QLatin1String("-pause"))
        return sendControl(QStringLiteral("pause"));
    if (option == QLatin1String("-r") || option == QLatin1String("-resume"))
        return sendControl(QStringLiteral("resume"));
    if (option == QLatin1String("-c") || option == QLatin1String("-command")) {
        bool ok = false;
        // ok also stays false when the number is missing, so "-c" and "-c abc" both end with 2,
        // while 0 is an accepted code.
        const int code = m_argc > 2 ? QString::fromLocal8Bit(m_argv[2]).toInt(&ok) : 0;
        if (!ok) {
            print(QStringLiteral("-command needs a number"));
            return 2;
        }
        return sendControl(QStringLiteral("command %1").arg(code));
    }
    if (option == QLatin1String("-v") || option == QLatin1String("-version")) {
        // Neither state is asked from systemd: installed means that the unit file exists, running
        // that the control socket accepts a connection within a second.
        const bool installed = QFile::exists(unitFolder() + QLatin1Char('/') + unitName());
        QLocalSocket probe;
        probe.connectToServer(controlSocketPath());
        const bool running = probe.waitForConnected(1000);
        print(QStringLiteral("The service %1 (%2) version %3 is %4 and %5.")
                  .arg(m_name, unitName(), QStringLiteral(ORVIX_SERVICE_VERSION),
                       installed ? QStringLiteral("installed") : QStringLiteral("not installed"),
                       running ? QStringLiteral("running") : QStringLiteral("not running")));
        return 0;
    }
    if (option == QLatin1String("-h") || option == QLatin1String("-help")) {
        printHelp();
        return 0;
    }
    QStringList arguments;
    for (int i = 1; i < m_argc; ++i)
        arguments << QString::fromLocal8Bit(m_argv[i]);
    QString error;
    if (!checkRunArguments(arguments, &error)) {
        // A mistyped option must not start a second driver by accident.
        print(error);
        printHelp();
        return 2;
    }
    return run();
}

bool ServiceHost::checkRunArguments(const QStringList &arguments, QString *error) const
{
    // Each argument has to pass, so "-e" followed by a misspelt word is refused as well; an empty
    // list passes.
    for (const QString &argument : arguments) {
        if (argument != QLatin1String("-e") && argument != QLatin1String("-exec")) {
            *error = QStringLiteral("Unknown option: %1").arg(argument);
            return false;
        }
    }
    return true;
}

void ServiceHost::printHelp() const
{
    // The text of runOptionsHelp() is added after arg(), so percent signs in it are left as they
    // are.
    print(QStringLiteral("%1 (%2)\n"
                         "  (no option)     run as the service (systemd starts it this way)\n"
                         "  -e | -exec      run as a console program\n"
                         "  -i | -install   write the systemd unit %3 to %4\n"
                         "  -u | -uninstall remove that unit\n"
                         "  -t | -terminate stop the running instance\n"
                         "  -p | -pause     pause the running instance\n"
                         "  -r | -resume    resume the running instance\n"
                         "  -c | -command N send a command code to the running instance\n"
                         "  -v | -version   print version and state\n"
                         "  -h | -help      print this help")
              .arg(m_name, m_description, unitName(), unitFolder())
          + runOptionsHelp());
}

// Returns why root should not run this program, or an empty string when no check objects. Whoever
// can write to a folder on the way can swap what lies below it, so the whole path is checked: for
// /opt/x/prog that is /, /opt, /opt/x and the file itself. An empty path is refused as not
// absolute.
QString ServiceHost::unsafeProgramReason(const QString &programPath)
{
    const QString clean = QDir::cleanPath(programPath);
    if (!QDir::isAbsolutePath(clean))
        return QStringLiteral("%1 is no absolute path").arg(programPath);
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked;
    for (int i = -1; i < parts.size(); ++i) {
        // Step -1 is the root folder. Step 0 adds no slash because "/" already ends in one: "/"
        // becomes "/opt", then "/opt/x".
        walked = i < 0 ? QStringLiteral("/") : walked + (i ? QStringLiteral("/") : QString()) + parts.at(i);
        const bool program = i == parts.size() - 1;
        struct stat st;
        // lstat() describes a link itself; stat() would follow it, and the link check below could
        // never match.
        if (::lstat(QFile::encodeName(walked).constData(), &st) != 0)
            return QStringLiteral("%1: %2").arg(walked, QString::fromLocal8Bit(std::strerror(errno)));
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("%1 is a symbolic link").arg(walked);
        if (program ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
            return QStringLiteral("%1 is not a %2").arg(walked, program ? QStringLiteral("regular file")
                                                                        : QStringLiteral("folder"));
        if (st.st_uid != 0)
            return QStringLiteral("%1 belongs to user %2, not to root").arg(walked).arg(st.st_uid);
        const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // A folder with the sticky bit, such as one with mode 1777, passes although others may
        // write there: they cannot rename or delete entries that root owns, and the next step
        // demands that owner. The program file gets no such exception.
        if (othersMayWrite && (program || !(st.st_mode & S_ISVTX)))
            return QStringLiteral("%1 may be written by its group or by others").arg(walked);
    }
    return QString();
}

int ServiceHost::install()
{
    // The file that runs, whatever name or link started it: that is what
    // systemd will run as root.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString unsafe = unsafeProgramReason(program);
    if (!unsafe.isEmpty()) {
        print(QStringLiteral("The service %1 is not installed: it would run %2 as root, and %3, so another "
                             "user could change what root runs. Install the programs where only root may "
                             "change them (for example: sudo cmake --install build-run) and run -install "
                             "from there.")
                  .arg(m_name, program, unsafe));
        return 1;
    }
    const QString path = unitFolder() + QLatin1Char('/') + unitName();
    // The result is not needed: if the folder cannot be made, opening the file below fails and is
    // reported.
    QDir().mkpath(unitFolder());
    // QSaveFile writes to a temporary file and commit() renames it, so a failed write leaves an
    // existing unit whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(unitText(program).toUtf8()) < 0 || !file.commit()) {
        print(QStringLiteral("The service %1 could not be installed: cannot write %2").arg(m_name, path));
        return 1;
    }
    print(QStringLiteral("The service %1 has been installed as %2. Start it with: systemctl daemon-reload && "
                         "systemctl enable --now %3")
              .arg(m_name, path, unitName()));
    return 0;
}

int ServiceHost::uninstall()
{
    const QString path = unitFolder() + QLatin1Char('/') + unitName();
    if (!QFile::exists(path)) {
        print(QStringLiteral("The service %1 is not installed.").arg(m_name));
        return 1;
    }
    // Only the file goes: a running instance is not stopped and systemd is not told.
    if (!QFile::remove(path)) {
        print(QStringLiteral("The service %1 could not be uninstalled: cannot remove %2").arg(m_name, path));
        return 1;
    }
    print(QStringLiteral("The service %1 has been uninstalled.").arg(m_name));
    return 0;
}

int ServiceHost::sendControl(const QString &message)
{
    // The socket needs an application object; the one that createApplication() makes is for run()
    // only.
    QCoreApplication app(m_argc, m_argv);
    QLocalSocket socket;
    socket.connectToServer(controlSocketPath());
    if (!socket.waitForConnected(3000)) {
        print(QStringLiteral("The service %1 is not running.").arg(m_name));
        return 1;
    }
    // The newline ends the request; the receiver does nothing until it has a complete line.
    socket.write(message.toUtf8() + '\n');
    // Only the instance's "ok" says the request arrived.
    bool written = socket.waitForBytesWritten(3000);
    // The reply may come in pieces, and each wait gets a fresh three seconds. A timeout or a
    // closed connection clears written, which ends the loop and reports failure.
    while (written && !socket.canReadLine()) {
        if (!socket.waitForReadyRead(3000))
            written = false;
    }
    if (!written || socket.readLine().trimmed() != "ok") {
        print(QStringLiteral("The service %1 did not take the request.").arg(m_name));
        return 1;
    }
    return 0;
}

// True means that run() may go on, which includes the case where another instance holds the lock;
// m_anotherInstance tells the two apart. False has already printed its reason and ends the program
// with 1.
bool ServiceHost::takeInstanceLock()
{
    const QByteArray path = QFile::encodeName(instanceLockPath());
    // Where another user may add files, a lock file there may be theirs:
    // held, it would keep this service idle. Only a folder of this user (or
    // root) that nobody else may write holds the lock.
    const QByteArray folder = QFile::encodeName(runtimeFolder());
    struct stat st;
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)
        || (st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        print(QStringLiteral("The service %1 does not start: its runtime folder %2 is missing or may be "
                             "changed by another user")
                  .arg(m_name, QFile::decodeName(folder)));
        return false;
    }
    // Kept open (and locked) until the process ends, by whatever way; not
    // passed on to the programs it starts.
    m_instanceLock = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (m_instanceLock < 0) {
        print(QStringLiteral("The service %1 cannot open its lock file %2: %3")
                  .arg(m_name, QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // Checked on the open descriptor and not by path, so the file examined is the very one that
    // gets locked.
    if (::fstat(m_instanceLock, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        print(QStringLiteral("The service %1 does not start: its lock file %2 is not a file of its own user")
                  .arg(m_name, QFile::decodeName(path)));
        return false;
    }
    int taken;
    do {
        // LOCK_NB makes a held lock fail at once instead of waiting; a call interrupted by a
        // signal is simply repeated.
        taken = ::flock(m_instanceLock, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken == 0)
        return true;
    // A lock held elsewhere is no error: the program still starts, but listenForControl() then
    // leaves the control socket to the other instance.
    if (errno == EWOULDBLOCK) {
        m_anotherInstance = true;
        return true;
    }
    print(QStringLiteral("The service %1 cannot lock %2: %3")
              .arg(m_name, QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

void ServiceHost::listenForControl()
{
    // The running instance answers control requests, however busy it is.
    if (m_anotherInstance)
        return;
    m_control = new QLocalServer(m_app.get());
    // Restricts the socket to the user the service runs as, so a service run by root takes
    // requests from root only.
    m_control->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = controlSocketPath();
    // Nobody else holds the instance lock: a socket file there was left by
    // a run that has ended.
    QLocalServer::removeServer(path);
    // Without the socket the service still runs, but it cannot be controlled from the command
    // line.
    if (!m_control->listen(path))
        return;
    QObject::connect(m_control, &QLocalServer::newConnection, m_app.get(), [this] {
        // One signal may stand for several waiting clients, so the queue is emptied.
        while (QLocalSocket *socket = m_control->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, m_app.get(), [this, socket] {
                // Half a request stays buffered until a later readyRead completes the line.
                if (!socket->canReadLine())
                    return;
                const QString message = QString::fromUtf8(socket->readLine()).trimmed();
                // Answered before acting: terminate ends the event loop, and a slow pause() could
                // outlast the three seconds the sender waits. So "ok" means received, not carried
                // out.
                socket->write("ok\n");
                socket->flush();
                handleControl(message);
            });
        }
    });
}

void ServiceHost::handleControl(const QString &message)
{
    if (message == QLatin1String("terminate")) {
        m_app->quit();
    } else if (message == QLatin1String("pause")) {
        // Without CanBeSuspended, pause and resume are acknowledged to the sender but have no
        // effect.
        if (m_flags & CanBeSuspended)
            pause();
    } else if (message == QLatin1String("resume")) {
        if (m_flags & CanBeSuspended)
            resume();
    } else if (message.startsWith(QLatin1String("command "))) {
        // "command " is eight characters with its space, so "command 12" yields 12; text that is
        // no number yields 0.
        processCommand(message.mid(8).toInt());
    }
}

int ServiceHost::run()
{
    // Comes first because the signal notifier and the control server become children of the
    // application.
    m_app.reset(createApplication(m_argc, m_argv));
    // systemd stops a service with SIGTERM: end the event loop cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) == 0) {
        auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, m_app.get());
        QObject::connect(notifier, &QSocketNotifier::activated, m_app.get(), [this] {
            char byte;
            (void)!::read(g_signalFds[1], &byte, 1);
            // Runs in the event loop, not in the signal handler, so Qt calls are allowed here.
            m_app->quit();
        });
        struct sigaction sa = {};
        sa.sa_handler = onTermSignal;
        sigemptyset(&sa.sa_mask);
        // System calls that a signal interrupts are resumed where the system supports it, instead
        // of failing with EINTR.
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
    }
    // Must come before listenForControl(), which deletes the existing socket file: without knowing
    // who holds the lock, that would cut off a running instance.
    if (!takeInstanceLock())
        return 1;
    listenForControl();
    // Runs before the event loop, so control requests and stop signals that arrive meanwhile wait
    // until exec().
    start();
    const int code = m_app->exec();
    if (m_control)
        m_control->close();
    return code;
}
