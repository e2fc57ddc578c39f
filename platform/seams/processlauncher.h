#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Starts other programs. Always an argument list, never a shell command line
// built from input.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;

    // Starts a program that outlives the caller. Returns false when it could
    // not be started; *pid receives its process id on success.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QString &workingDirectory = QString(), qint64 *pid = nullptr) = 0;

    // Runs a command to its end. Returns its exit code, or -1 when it could
    // not be started, crashed or did not finish within timeoutMs. Standard
    // output is stored in *output when given.
    virtual int run(const QString &program, const QStringList &arguments, int timeoutMs,
                    QByteArray *output = nullptr) = 0;

    static ProcessLauncher &instance();
};

class QProcessLauncher : public ProcessLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                       qint64 *pid) override;
    int run(const QString &program, const QStringList &arguments, int timeoutMs, QByteArray *output) override;
};
