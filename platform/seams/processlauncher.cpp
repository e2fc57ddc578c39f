/*
 * Starts programs through QProcess, either detached or waited for, with the arguments passed as a
 * list that no shell splits or expands.
 */
#include "processlauncher.h"
#include "seam.h"

#include <QProcess>

bool QProcessLauncher::startDetached(const QString &program, const QStringList &arguments,
                                     const QString &workingDirectory, qint64 *pid)
{
    return QProcess::startDetached(program, arguments, workingDirectory, pid);
}

int QProcessLauncher::run(const QString &program, const QStringList &arguments, int timeoutMs,
                          QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs))
        return -1;
    // The limit counts afresh here: starting and finishing may each take up to timeoutMs.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    // A crash leaves no usable exit code, but the output read so far has already been handed over.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

ProcessLauncher &ProcessLauncher::instance()
{
    return seams::current<ProcessLauncher, QProcessLauncher>();
}
