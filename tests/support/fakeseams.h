#pragma once
// Test implementations of the seams. Install one for a test's scope with
// seams::ScopedInstall<Interface> guard(&fake);
#include <clock.h>
#include <modalquestions.h>
#include <onscreenkeyboard.h>
#include <processlauncher.h>
#include <screenfacts.h>
#include <screengrabber.h>
#include <seam.h>

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPoint>
#include <functional>
#include <QQueue>
#include <QVector>

// A clock that only moves when told to.
class ManualClock : public Clock
{
public:
    qint64 currentMSecsSinceEpoch() const override { return m_epochMs + m_elapsed; }
    qint64 monotonicMs() const override { return m_elapsed; }
    void advance(qint64 ms) { m_elapsed += ms; }
    void setEpochMs(qint64 ms) { m_epochMs = ms; }

private:
    qint64 m_epochMs = 1700000000000LL;
    qint64 m_elapsed = 0;
};

// Records pauses instead of taking them; advances a ManualClock when given.
class RecordingSleeper : public Sleeper
{
public:
    explicit RecordingSleeper(ManualClock *clock = nullptr) : m_clock(clock) {}
    void sleepMs(int ms) override
    {
        pauses.append(ms);
        if (m_clock)
            m_clock->advance(ms);
    }
    QVector<int> pauses;

private:
    ManualClock *m_clock;
};

class FakeScreenFacts : public ScreenFacts
{
public:
    QRect primaryGeometry() const override { return geometry; }
    QRect desktopGeometry() const override { return desktop.isNull() ? geometry : desktop; }
    qreal logicalDpiX() const override { return dpiX; }
    qreal logicalDpiY() const override { return dpiY; }

    QRect geometry{0, 0, 1024, 768};
    // All screens together; null means the primary screen alone.
    QRect desktop;
    qreal dpiX = 96.0;
    qreal dpiY = 96.0;
};

// Answers questions from queues; records what was asked. An empty queue
// answers with the default button, an empty file name, an invalid colour or
// no menu action.
class ScriptedModalQuestions : public ModalQuestions
{
public:
    struct Asked
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override;
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override;
    QString saveFileNameWithFilter(QWidget *, const QString &, const QString &dir, const QString &,
                                   QString *selectedFilter) override;
    QColor color(const QColor &initial, QWidget *parent, const QString &title) override;
    QAction *execMenu(QMenu *menu, const QPoint &globalPos) override;
    bool integer(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                 int step, int *result) override;
    // Each dialog run takes the next answer, which may work the dialog's
    // controls and returns the result; an empty queue rejects.
    int runDialog(QDialog *dialog) override;
    QQueue<std::function<int(QDialog *)>> dialogAnswers;
    QStringList dialogsRun;

    struct AskedNumber
    {
        QString title;
        QString label;
        int value;
        int min;
        int max;
        int step;
    };

    QQueue<QMessageBox::StandardButton> buttons;
    // Answers of the number questions; an empty queue cancels.
    QQueue<int> numbers;
    QList<AskedNumber> numbersAsked;
    QQueue<QString> fileNames;
    // What each open-file dialog was asked with.
    struct AskedFile
    {
        QString caption;
        QString dir;
        QString filter;
    };
    QList<AskedFile> openFilesAsked;
    // The filter each save dialog reports as picked; an empty queue leaves
    // the caller's text alone.
    QQueue<QString> selectedFilters;
    // The paths the save dialogs proposed.
    QStringList savePathsProposed;
    QQueue<QColor> colors;
    // Menu answers by action text; an unknown text chooses nothing.
    QQueue<QString> menuChoices;

    QList<Asked> asked;
    QStringList menusShown;
    // Where each menu was asked to open, in global coordinates.
    QList<QPoint> menuPositions;
};

// Records starts and runs; answers runs from a table of exit codes.
class RecordingProcessLauncher : public ProcessLauncher
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                       qint64 *pid) override;
    int run(const QString &program, const QStringList &arguments, int timeoutMs, QByteArray *output) override;

    QList<Call> started;
    QList<Call> runs;
    bool startSucceeds = true;
    int runExitCode = 0;
    QByteArray runOutput;
    qint64 nextPid = 4242;
};

// Counts keyboard toggles instead of showing a keyboard.
class RecordingKeyboard : public OnScreenKeyboard
{
public:
    void toggle() override { ++toggles; }
    int toggles = 0;
};

// Grabs from a picture standing in for the primary screen; counts grabs. A
// null picture stands for a screen that cannot be grabbed.
class FakeScreenGrabber : public ScreenGrabber
{
public:
    QPixmap grabPrimary() override
    {
        ++grabs;
        return screen.isNull() ? QPixmap() : QPixmap::fromImage(screen);
    }
    QPixmap grabRect(const QRect &rect) override
    {
        ++grabs;
        return screen.isNull() ? QPixmap() : QPixmap::fromImage(screen.copy(rect));
    }
    QImage screen;
    int grabs = 0;
};
