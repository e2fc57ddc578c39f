/*
 * Stands in for dialogs, menus and process launches: answers come from what the test queued or set
 * beforehand, and calls are recorded for it to check. Answers leave their queue in the order the
 * questions arrive, so the test must queue them in that order. Open and save file questions draw
 * on the same queue of names.
 */
#include "fakeseams.h"

#include <QAction>
#include <QMenu>

QMessageBox::StandardButton ScriptedModalQuestions::message(QMessageBox::Icon icon, QWidget *,
                                                            const QString &title, const QString &text,
                                                            QMessageBox::StandardButtons,
                                                            QMessageBox::StandardButton defaultButton)
{
    asked.append({icon, title, text});
    return buttons.isEmpty() ? defaultButton : buttons.dequeue();
}

QString ScriptedModalQuestions::openFileName(QWidget *, const QString &caption, const QString &dir,
                                             const QString &filter)
{
    openFilesAsked.append({caption, dir, filter});
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString ScriptedModalQuestions::saveFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString ScriptedModalQuestions::saveFileNameWithFilter(QWidget *, const QString &, const QString &dir,
                                                       const QString &, QString *selectedFilter)
{
    savePathsProposed << dir;
    // A queued filter is used up only when the caller passes a place for it, and even if the file
    // name then comes back empty.
    if (selectedFilter && !selectedFilters.isEmpty())
        *selectedFilter = selectedFilters.dequeue();
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QColor ScriptedModalQuestions::color(const QColor &, QWidget *, const QString &)
{
    return colors.isEmpty() ? QColor() : colors.dequeue();
}

QAction *ScriptedModalQuestions::execMenu(QMenu *menu, const QPoint &globalPos)
{
    if (!menu)
        return nullptr;
    menuPositions << globalPos;
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    menusShown << texts.join(QLatin1Char('|'));
    if (menuChoices.isEmpty())
        return nullptr;
    // The choice is used up even when nothing matches. Only the menu's own actions are compared,
    // not those of submenus, and the text must be exact: "&Open" is not found by "Open".
    const QString choice = menuChoices.dequeue();
    for (QAction *a : menu->actions())
        if (a->text() == choice)
            return a;
    return nullptr;
}

bool ScriptedModalQuestions::integer(QWidget *, const QString &title, const QString &label, int value,
                                     int min, int max, int step, int *result)
{
    // Recorded before the answer is looked up, so cancelled questions are listed too.
    numbersAsked.append({title, label, value, min, max, step});
    if (numbers.isEmpty())
        return false;
    // The number is passed on as queued, without being held to min and max.
    const int answer = numbers.dequeue();
    if (result)
        *result = answer;
    return true;
}

bool RecordingProcessLauncher::startDetached(const QString &program, const QStringList &arguments,
                                             const QString &workingDirectory, qint64 *pid)
{
    started.append({program, arguments, workingDirectory});
    // Successive successful starts report 4242, 4243 and so on; a failed start, or one without a
    // pid pointer, does not advance the number.
    if (startSucceeds && pid)
        *pid = nextPid++;
    return startSucceeds;
}

int RecordingProcessLauncher::run(const QString &program, const QStringList &arguments, int,
                                  QByteArray *output)
{
    // Every run gets the same output and exit code until the test changes them.
    runs.append({program, arguments, QString()});
    if (output)
        *output = runOutput;
    return runExitCode;
}

int ScriptedModalQuestions::runDialog(QDialog *dialog)
{
    dialogsRun.append(dialog ? dialog->objectName() : QString());
    if (!dialog || dialogAnswers.isEmpty())
        return QDialog::Rejected;
    // The answer leaves the queue before it is called, so a dialog opened from within it takes the
    // next one.
    return dialogAnswers.dequeue()(dialog);
}
