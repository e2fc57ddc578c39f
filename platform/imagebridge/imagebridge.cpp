/*
 * Runs the converter as a child process and waits for it, so convertMetafile blocks its caller.
 * Success takes a normal exit, exit code 0 and a target file that is not empty.
 */
#include "imagebridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {
int s_timeout = 10000;

// The converter sits beside the running program; tests name their build's
// program folder.
QString converterProgram()
{
    const QString name = QStringLiteral("orvix_metafile2png");
    const QString env = qEnvironmentVariable("ORVIX_BIN_DIR");
    if (!env.isEmpty() && QFileInfo::exists(QDir(env).filePath(name)))
        return QDir(env).filePath(name);
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}
} // namespace

void setMetafileConversionTimeout(int msecs)
{
    s_timeout = msecs;
}

bool convertMetafile(const QString &source, const QString &target)
{
    const QString program = converterProgram();
    if (!QFileInfo(program).isExecutable())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, QStringList() << source << target);
    if (!process.waitForStarted(s_timeout))
        return false;
    // The limit applies to starting and to finishing separately, so a call may take about twice
    // s_timeout.
    if (!process.waitForFinished(s_timeout)) {
        process.kill();
        process.waitForFinished(1000);
        // A killed converter may leave half a PNG, so the target is removed once the process has
        // ended.
        QFile::remove(target);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QFile::remove(target);
        return false;
    }
    return QFileInfo(target).size() > 0;
}
