#pragma once
// The local graphical sessions of logged-on users, and starting a program as
// a session's user with that session's display. The session source and the
// starter are seams so that tests can script sessions.
#include <QList>
#include <QString>

#include <sys/types.h>

struct UserSession
{
    QString id;
    uid_t uid = 0;
    QString display; // X display name such as ":0"; empty for Wayland-only sessions
    QString type; // "x11", "wayland", "tty", ...
    bool active = false;
    bool remote = false;

    // Where the driver's programs belong: an active local graphical session.
    bool isActiveGraphicalLocal() const
    {
        return active && !remote && (type == QLatin1String("x11") || type == QLatin1String("wayland"));
    }
};

class SessionSource
{
public:
    virtual ~SessionSource() = default;
    // All sessions of the machine, in the system's order.
    virtual QList<UserSession> sessions() = 0;

    static SessionSource &instance();
};

// systemd-logind through libsystemd.
class LogindSessionSource : public SessionSource
{
public:
    QList<UserSession> sessions() override;
};

class SessionProcessStarter
{
public:
    virtual ~SessionProcessStarter() = default;
    // Starts the program without arguments as the session's user, detached,
    // with the session's display environment. Returns its process id, 0 when
    // it did not start (missing program, unknown user, no rights).
    virtual qint64 start(const QString &program, const UserSession &session) = 0;

    static SessionProcessStarter &instance();
};

// fork, change to the user (when it is another one), exec.
class ForkingSessionProcessStarter : public SessionProcessStarter
{
public:
    qint64 start(const QString &program, const UserSession &session) override;
};

// The X authority file of a user's graphical session: the display manager's
// one under the runtime folder, else ~/.Xauthority; empty when neither exists.
QString xAuthorityFile(uid_t uid, const QString &home);

// True while the process exists and has not ended (a zombie counts as ended).
bool processRunning(qint64 pid);
