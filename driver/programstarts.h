#pragma once
// Starting the driver's companion programs where the user sees them: in every
// active local graphical session as that session's user (service mode), or as
// an ordinary detached process (console mode, "-e").
#include <QString>

#include <atomic>

enum class RunMode { Service, Console };

void setRunMode(RunMode mode);
RunMode runMode();

// Starts the program, without arguments, once in every active user session
// (or once, detached, in console mode). Returns the process id of the last
// process started, 0 when none started.
qint64 startProgramInSessions(const QString &path);

// Path of a sibling program in the driver's own folder.
QString siblingProgram(const QString &name);
