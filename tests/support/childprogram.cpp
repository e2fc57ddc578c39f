/*
 * Starts a program, gathers its merged stdout and stderr as one text, and finds this test's child
 * processes through /proc. Starting empties the text; the waits and kill() then move into it
 * whatever the process has written, so output() is only as fresh as the last of those calls. The
 * process lookup works from the kernel's records alone and needs no ChildProgram object.
 */
#include "childprogram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

ChildProgram::ChildProgram()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ChildProgram::~ChildProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ChildProgram::programPath(const QString &name)
{
    const QString binDir = qEnvironmentVariable("ORVIX_BIN_DIR");
    if (!binDir.isEmpty() && QFileInfo::exists(binDir + QLatin1Char('/') + name))
        return binDir + QLatin1Char('/') + name;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

bool ChildProgram::start(const QString &program, const QStringList &arguments)
{
    m_output.clear();
    // Children of a test run by hand keep the test build's sanitizer setting.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only a missing variable is filled in, so a value already exported reaches the child
    // unchanged.
    if (!env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    if (!env.contains(QStringLiteral("LSAN_OPTIONS")))
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=" ORVIX_LSAN_SUPPRESSIONS ":print_suppressions=0"));
    m_process.setProcessEnvironment(env);
    m_process.start(programPath(program), arguments);
    return m_process.waitForStarted(15000);
}

void ChildProgram::collect()
{
    m_output += QString::fromLocal8Bit(m_process.readAll());
}

bool ChildProgram::waitForOutput(const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    collect();
    while (!m_output.contains(text)) {
        if (deadline.hasExpired())
            return false;
        // The child may have written between the last collect() and its exit, so one more read
        // comes before the answer.
        if (m_process.state() == QProcess::NotRunning) {
            collect();
            return m_output.contains(text);
        }
        // Waiting in slices of at most 200 ms gets the process state and deadline checked again;
        // with 50 ms left the slice is 50 ms.
        m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        collect();
    }
    return true;
}

bool ChildProgram::waitForFinished(int timeoutMs)
{
    // QProcess::waitForFinished() returns false for a process that has already ended, so the state
    // is tested first.
    const bool finished = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    collect();
    return finished;
}

void ChildProgram::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
    collect();
}

QList<qint64> childProcesses(const QString &name)
{
    QList<qint64> found;
    // The cut is made in bytes after encoding: "orvix-driver-helper" is compared as
    // "orvix-driver-he".
    const QByteArray wanted = name.toLocal8Bit().left(15);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // A process can end between the listing and this open; it is then skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        if (open < 0 || close < open || text.mid(open + 1, close - open - 1) != wanted)
            continue;
        // Skips the bracket and the space after it: "12 (a b) S 7" leaves "S" as field 0 and the
        // parent pid 7 as field 1.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == qint64(::getpid()))
            found.append(pid);
    }
    return found;
}

qint64 adoptedChild(const QString &name)
{
    const QList<qint64> found = childProcesses(name);
    return found.isEmpty() ? 0 : found.first();
}
