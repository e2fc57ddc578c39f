#pragma once
// The program entry of vellumo: one instance per user, later starts hand a
// document path to it, translations from the program's folder.
#include <QString>

class QCoreApplication;
class UpdateCheck;
class Vellumo;

// The start message: the single argument after the program name (from the
// local 8-bit encoding); empty with no argument or with two or more.
QString startMessage(int argc, char **argv);

// Whether a later start hands its message to the running instance: a path
// ending in ".ovl" in any case.
bool isForwardedMessage(const QString &message);

// Installs the translators "vellumo_", "WheelMenu_", "Gallery_" and "qt_"
// for the system locale from the program's folder.
void installTranslators(QCoreApplication *app);
// The same for a given folder and locale name; returns how many loaded.
int installTranslators(QCoreApplication *app, const QString &folder, const QString &localeName);

// What the first start does once its window is shown: hands the start
// message to the window; without one, offers the tutorial (for that locale)
// unless the command line opened a document.
void startWindow(Vellumo *window, const QString &message, const QString &localeName);

// The start-up update check: a newer version than this one, offered by the
// descriptor at that address, is shown by the window. The check deletes
// itself once it has answered.
UpdateCheck *checkForUpdates(Vellumo *window, const QString &descriptorUrl);

// Runs the program; returns the process exit code.
int vellumoMain(int &argc, char **argv);
