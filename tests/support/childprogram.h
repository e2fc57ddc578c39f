#pragma once
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs one of our own programs as a child process and waits for what it
// prints. The child inherits the test's isolated environment. It is killed
// when the object goes away.
class ChildProgram
{
public:
    ChildProgram();
    ~ChildProgram();

    // Path of a program built by this project (from ORVIX_BIN_DIR), or of a
    // test helper program beside the test binary.
    static QString programPath(const QString &name);

    bool start(const QString &program, const QStringList &arguments = {});
    // Waits until the combined output contains text. Returns false on timeout
    // or when the child ends without printing it.
    bool waitForOutput(const QString &text, int timeoutMs = 60000);
    bool waitForFinished(int timeoutMs = 60000);
    // Kills the child with SIGKILL, as a crash would end it.
    void kill();

    QString output() const { return m_output; }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    void collect();

    QProcess m_process;
    QString m_output;
};

// Live or ended but unreaped processes of that program name (as the kernel
// keeps it, at most 15 characters) whose parent is this test: the ones it
// started and, once it is a subreaper (PR_SET_CHILD_SUBREAPER), the ones its
// children started detached.
QList<qint64> childProcesses(const QString &name);
// The first of them; 0 when there is none.
qint64 adoptedChild(const QString &name);
