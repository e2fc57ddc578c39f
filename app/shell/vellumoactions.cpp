// The window's side of recording and playback, the Run Macro File command,
// the command line and the test plug-in.

#include "shell/vellumo.h"

#include "pgthumbnail.h"
#include "qtestruninterface.h"

#include "base/helpers.h"
#include "menus/actionmanager.h"
#include "scene/pagescene.h"
#include "storage/actionplayback.h"
#include "storage/vellumofilemanager.h"

#include <modalquestions.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <cstdio>
#include <cstdlib>

int Vellumo::actionCurrentPageNumber() const
{
    return getCurrentPageId();
}

// Returns null while there is no action manager, so callers must check the result before they use
// the action.
QAction *Vellumo::actionForCode(int code) const
{
    return m_actionManager ? m_actionManager->getAction(code) : nullptr;
}

void Vellumo::actionRefreshEnabled()
{
    if (m_actionManager)
        m_actionManager->itemMenuAboutToShow();
    pageMenuAboutToShow();
}

bool Vellumo::actionOpenFile(const QString &path)
{
    return openDataFile(path);
}

bool Vellumo::actionSaveFile(const QString &path)
{
    return saveDataFile(path, false);
}

// True tells the caller to stop: the user cancelled, or the work was not written to a native
// document. An unmodified document gives false without a question.
bool Vellumo::actionAskToSave()
{
    return modified && requestToSaveFile(false);
}

QString Vellumo::actionDocumentPath() const
{
    return VellumoFileManager::Instance()->m_FileName;
}

void Vellumo::actionGoToPage(int n)
{
    setPage(n);
    setTNCurrentPage(n);
}

void Vellumo::actionDeleteCurrentPage()
{
    deleteCurrentPage(true);
}

void Vellumo::actionDeleteAllPages()
{
    deleteAllPages();
}

void Vellumo::playbackAction()
{
    const QString path = ModalQuestions::instance().openFileName(this, tr("Play Action File"),
                                                                 QDir::currentPath(), tr("Action (*.proc)"));
    // A cancelled dialog gives an empty path. Returning here leaves the tool mode as it was,
    // because the switch to the pointer comes only after a file is chosen.
    if (path.isEmpty())
        return;
    setPointerMode();
    playRecording(path);
}

// readFile is not asked for a result here: a failure is known only by a non-empty refusal(), which
// is shown with the path behind it.
void Vellumo::playRecording(const QString &path)
{
    m_actionPlayback->readFile(path);
    if (!m_actionPlayback->refusal().isEmpty())
        showInformation(m_actionPlayback->refusal() + QLatin1Char(' ') + path);
}

// A negative code means that no -t option was met, so m_startExitCode keeps its value. Any other
// code is the result of a test run.
void Vellumo::checkArguments()
{
    const int code = checkArguments(QCoreApplication::arguments());
    if (code < 0)
        return;
    // With a null argument fflush writes out every open C output stream, so text buffered during
    // the test run is not lost if the process ends abruptly.
    std::fflush(nullptr);
    m_startExitCode = code;
}

// Options act in the order they are given: "-f a.OVL -m b.proc" opens the document first and then
// plays the recording over it. Only the character after the dash counts, so "-file" works like
// "-f". The result is -1 unless -t is met, which ends the walk at once.
int Vellumo::checkArguments(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return -1;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.size() < 2 || argument.at(0) != QLatin1Char('-'))
            continue;
        const QChar option = argument.at(1);
        const bool hasValue = i + 1 < arguments.size();
        if (option == QLatin1Char('f')) {
            // The increment consumes the path, so the loop does not look at it again as an option.
            // A file that fails to open does not stop the options behind it.
            if (hasValue)
                openDataFile(arguments.at(++i));
        } else if (option == QLatin1Char('m')) {
            if (hasValue) {
                // Playback starts from the same pointer mode as in playbackAction, and with the
                // window already shown.
                setPointerMode();
                show();
                playRecording(arguments.at(++i));
            }
        } else if (option == QLatin1Char('t')) {
            show();
            // A bare -t at the end of the line asks for the suite "all". The index need not move
            // on, since the next line leaves the loop.
            const QString suite = hasValue ? arguments.at(i + 1) : QStringLiteral("all");
            return runTestPlugin(suite);
        }
    }
    return -1;
}

int Vellumo::runTestPlugin(const QString &suite)
{
    QObject *root =
        loadPlugin(Runtime::isWindowsOS() ? QStringLiteral("QTestPlugin") : QStringLiteral("libQTestPlugin"));
    // The cast gives null both when no plug-in was loaded and when the loaded object lacks the
    // interface, so either case ends in the failure code 1.
    auto *runner = qobject_cast<QTestRunInterface *>(root);
    if (!runner) {
        qDebug() << "No test plug-in provides" << QTestRunInterface_iid;
        return 1;
    }
    const int result = runner->run(this, QString(suite));
    // An exit status carries 0 to 255 only: no other failure may read as a
    // pass (256 is 0) or as no suite run at all (negative).
    return result >= 0 && result <= 255 ? result : 1;
}

namespace {

// Tries each file whose name up to the first dot equals the given name, so "libQTestPlugin.so"
// matches "libQTestPlugin". A match that fails to load is logged and the search goes on; null
// means that none could be loaded.
QObject *loadPluginFrom(const QDir &folder, const QString &name)
{
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        if (file.baseName() != name)
            continue;
        // The loader may go out of scope here: destroying a QPluginLoader does not unload its
        // library, so the returned root object stays valid.
        QPluginLoader loader(file.absoluteFilePath());
        if (QObject *root = loader.instance()) {
            qDebug() << " loaded plugin " << file.fileName();
            return root;
        }
        qDebug() << " failed to load plugin " << file.fileName() << " : " << loader.errorString();
    }
    return nullptr;
}

} // namespace

QObject *Vellumo::loadPlugin(QString name)
{
    QDir folder(QCoreApplication::applicationDirPath());
    qDebug() << folder.absolutePath();
    if (Runtime::isWindowsOS()) {
        // A program started from a debug or release folder looks for "plugins" beside that folder,
        // not inside it.
        const QString last = folder.dirName().toLower();
        if (last == QLatin1String("debug") || last == QLatin1String("release"))
            folder.cdUp();
        // QDir::cd leaves the folder unchanged when the target does not exist, so the search then
        // runs in the folder reached so far.
        folder.cd(QStringLiteral("plugins"));
    } else if (Runtime::isMacOS() && folder.dirName() == QLatin1String("MacOS")) {
        folder.cd(QStringLiteral("../PlugIns"));
    }
    if (QObject *root = loadPluginFrom(folder, name))
        return root;
    if (Runtime::isMacOS()) {
        QDir bundle(QCoreApplication::applicationDirPath());
        // From Name.app/Contents/MacOS, three steps up lead to the folder that holds the bundle,
        // so this second search covers a PlugIns folder beside the application.
        bundle.cd(QStringLiteral("../../../PlugIns"));
        return loadPluginFrom(bundle, name);
    }
    return nullptr;
}
