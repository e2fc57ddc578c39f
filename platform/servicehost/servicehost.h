#pragma once
// Runs a program as a service on Linux terms: a foreground process that
// systemd starts (no argument), or a console program ("-e", "-exec").
// "-install"/"-uninstall" write or remove a systemd unit; "-terminate",
// "-pause", "-resume" and "-command <code>" go to the running instance over a
// per-user local socket; "-version" and "-help" print. An option it does not
// know prints the help and gives exit code 2; a control request that fails
// gives 1.
#include <QString>
#include <QStringList>

#include <memory>

class QCoreApplication;
class QLocalServer;

class ServiceHost
{
public:
    enum ServiceFlag { Default = 0, CanBeSuspended = 1 };
    enum StartupType { AutoStartup, ManualStartup };

    ServiceHost(int argc, char **argv, const QString &name);
    virtual ~ServiceHost();

    void setServiceDescription(const QString &description) { m_description = description; }
    void setServiceFlags(int flags) { m_flags = flags; }
    void setStartupType(StartupType type) { m_startup = type; }

    // Reads the command line and does what it asks; returns the exit code.
    int exec();

    QString serviceName() const { return m_name; }
    // "Orvix Mirel" -> "orvix-mirel.service".
    QString unitName() const;
    // The folder for unit files: ORVIX_SYSTEMD_UNIT_DIR or /etc/systemd/system.
    static QString unitFolder();
    // The control socket of the running instance.
    QString controlSocketPath() const;
    // The unit file text for this service and program.
    QString unitText(const QString &programPath) const;
    // Why root must not run the program at this absolute path from a unit:
    // a user other than root could replace it, or a folder on its way (one
    // such a user owns or that its group or others may write; a sticky
    // folder such as /tmp excepted, where only an entry's owner may move
    // it). Empty when only root can change what would run.
    static QString unsafeProgramReason(const QString &programPath);

protected:
    virtual QCoreApplication *createApplication(int &argc, char **argv) = 0;
    virtual void start() = 0;
    virtual void pause() {}
    virtual void resume() {}
    virtual void processCommand(int) {}
    // Whether the program may run with these arguments (all but the program
    // path); false with the reason otherwise. Only "-e" and "-exec" here.
    virtual bool checkRunArguments(const QStringList &arguments, QString *error) const;
    // Lines the help adds for the program's own run options.
    virtual QString runOptionsHelp() const { return QString(); }
    QCoreApplication *application() const { return m_app.get(); }
    // Whether another process is the running instance: it holds the
    // instance lock (taken with flock when run() starts, kept by the kernel
    // until the process ends). Such a process leaves the control socket alone.
    bool anotherInstanceRuns() const { return m_anotherInstance; }
    // The lock file beside the control socket.
    QString instanceLockPath() const;

private:
    int run();
    int install();
    int uninstall();
    int sendControl(const QString &message);
    void printHelp() const;
    bool takeInstanceLock();
    void listenForControl();
    void handleControl(const QString &message);

    int m_argc;
    char **m_argv;
    QString m_name;
    QString m_description;
    int m_flags = Default;
    StartupType m_startup = ManualStartup;
    std::unique_ptr<QCoreApplication> m_app;
    QLocalServer *m_control = nullptr;
    int m_instanceLock = -1;
    bool m_anotherInstance = false;
};
