// The menu bar in its order, the File menu with its recent files and the
// sharing commands of the File menu, and the Help menu.
#include "vlmenu.h"

#include "base/helpers.h"
#include "meeting/statemanager.h"
#include "menus/menuwindow.h"
#include "menus/vlobjectactions.h"

#include <modalquestions.h>

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace {

// Fills the menu bar, keeps the list of recent files, and starts and ends shared sessions.
// createMenus() calls the other builders in the order of the bar, so the actions they take from
// the window must exist by then. The recent paths live in QSettings; a change is written there
// first, and updateMRUActions() then copies the list into a fixed set of menu entries. The sharing
// commands use m_sharingBusy to turn away calls that come in through event loops while a
// StateManager is being built or torn down.
const QString kRecentFileList = QStringLiteral("RecentFileList");
// Also the bound for indexing m_mruActions, which must have at least this many elements.
constexpr int kMaxRecentFiles = 5;

} // namespace

void VLMenu::createMenus()
{
    MenuWindow *w = m_vellumo;
    QMenu *file = w->menuMainWindow()->menuBar()->addMenu(tr("&File"));
    // Stored before anything else is built because createMRUActions() reaches the menu through
    // this field.
    w->m_fileMenu = file;

    w->m_newAction = createAction(QStringLiteral(":/images/filenew.png"), tr("&New"), tr("New File"),
                                  QKeySequence(Qt::Key_N), true, 1);
    w->connectCommand(w->m_newAction, &MenuWindow::fileNew);
    w->connectCommand(w->m_newAction, &MenuWindow::recordAction);
    w->m_openAction = createAction(QStringLiteral(":/images/fileopen.png"), tr("&Open"), QString(),
                                   QKeySequence(Qt::Key_O), true, 2);
    w->connectCommand(w->m_openAction, &MenuWindow::openFile);
    w->connectCommand(w->m_openAction, &MenuWindow::recordAction);
    w->m_saveAction = createAction(QStringLiteral(":/images/filesave.png"), tr("&Save"), QString(),
                                   QKeySequence(Qt::Key_S), true, 3);
    w->connectCommand(w->m_saveAction, &MenuWindow::saveFile);
    w->connectCommand(w->m_saveAction, &MenuWindow::recordAction);
    w->m_saveAsAction = createAction(QStringLiteral(":/images/filesaveas.png"), tr("Save &As..."), QString(),
                                     QKeySequence(Qt::SHIFT + Qt::Key_S), true, 4);
    w->connectCommand(w->m_saveAsAction, &MenuWindow::saveAs);
    w->connectCommand(w->m_saveAsAction, &MenuWindow::recordAction);
    // Made on each run, but put in the menu only when the recording variable is set; setting it to
    // any value is enough.
    w->m_playbackAction = createAction(QString(), tr("Run Macro File"), QString(), QKeySequence(), true, 0);
    w->connectCommand(w->m_playbackAction, &MenuWindow::playbackAction);
    w->m_printAction = createAction(QString(), tr("&Print"), QString(), QKeySequence(Qt::Key_P), true, 5);
    connect(w->m_printAction, &QAction::triggered, this, &VLMenu::printPages);
    w->m_exitAction =
        createAction(QStringLiteral(":/images/fileexit.png"), tr("Exit") + QLatin1Char(' ') + editionName(),
                     QString(), QKeySequence(), true, 7);
    // Exit's key is Alt+Q itself, not Ctrl plus a key.
    w->m_exitAction->setShortcut(QKeySequence(Qt::ALT + Qt::Key_Q));
    w->m_exitAction->setShortcutContext(Qt::ApplicationShortcut);
    // The window records Exit itself once the close goes ahead, so a
    // cancelled exit is not recorded and an accepted one only once.
    connect(w->m_exitAction, &QAction::triggered, w->menuMainWindow(), &QWidget::close);
    // The three sharing actions are owned by this object. Start begins enabled and the other two
    // disabled; setSharingEntries() swaps them later.
    m_startSharingAction = createAction(QString(), tr("Start Sharing"), QString(), QKeySequence(), true, 0);
    m_startSharingAction->setParent(this);
    connect(m_startSharingAction, &QAction::triggered, this, &VLMenu::shareDocument);
    m_stopSharingAction = createAction(QString(), tr("Stop Sharing"), QString(), QKeySequence(), true, 0);
    m_stopSharingAction->setParent(this);
    m_stopSharingAction->setEnabled(false);
    connect(m_stopSharingAction, &QAction::triggered, this, &VLMenu::stopSharing);
    m_sendInviteAction = createAction(QString(), tr("Send Invite"), QString(), QKeySequence(), true, 0);
    m_sendInviteAction->setParent(this);
    m_sendInviteAction->setEnabled(false);
    connect(m_sendInviteAction, &QAction::triggered, this, &VLMenu::sendInvite);

    file->addAction(w->m_newAction);
    file->addAction(w->m_openAction);
    file->addSeparator();
    file->addAction(w->m_saveAction);
    file->addAction(w->m_saveAsAction);
    file->addSeparator();
    file->addAction(m_startSharingAction);
    file->addAction(m_stopSharingAction);
    file->addAction(m_sendInviteAction);
    file->addSeparator();
    // Running recorded macros is a developer's tool.
    if (qEnvironmentVariableIsSet("ORVIX_RECORD"))
        file->addAction(w->m_playbackAction);
    file->addAction(w->m_printAction);
    // Entries are appended where the menu stands now, so the recent files land between Print and
    // the separator above Exit. Moving this call moves them.
    createMRUActions();
    file->addSeparator();
    file->addAction(w->m_exitAction);
    // The entries were made hidden; this shows those that have a stored path.
    updateMRUActions();

    // The call order is the order on the menu bar, with Help added last. createShapesMenu() builds
    // a popup and adds nothing to the bar.
    createEditMenu();
    createInsertMenu();
    createViewMenu();
    createPageMenu();
    createShapesMenu();

    w->m_helpMenu = w->menuMainWindow()->menuBar()->addMenu(tr("&Help"));
    auto *contents = new QAction(tr("Contents"), this);
    contents->setShortcuts(QKeySequence::HelpContents);
    contents->setShortcutContext(Qt::ApplicationShortcut);
    connect(contents, &QAction::triggered, this, &VLMenu::launchHelp);
    w->m_helpMenu->addAction(contents);
    // The About action is made elsewhere and must exist before createMenus() runs.
    w->m_helpMenu->addAction(w->m_aboutAction);
    auto *updates = new QAction(tr("Software Updates"), this);
    connect(updates, &QAction::triggered, this, &VLMenu::retrieveUpdateUrl);
    w->m_helpMenu->addAction(updates);
}

// --- recent files ------------------------------------------------------------

void VLMenu::createMRUActions()
{
    // Taken by reference so that the new action is stored in the array. The entries are made once
    // and later only relabelled, shown or hidden, which keeps their place in the menu.
    for (QAction *&action : m_mruActions) {
        action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &VLMenu::openMRU);
    }
    // Kept so that it can be hidden with the entries; with no recent files the menu then shows no
    // gap.
    m_mruSeparator = m_vellumo->m_fileMenu->addSeparator();
    for (QAction *action : m_mruActions)
        m_vellumo->m_fileMenu->addAction(action);
}

// Reads the stored list again and shows one entry per path, up to the limit. With two stored
// paths, entries 0 and 1 are shown and 2 to 4 hidden.
void VLMenu::updateMRUActions()
{
    const QStringList files = QSettings().value(kRecentFileList).toStringList();
    const int n = std::min(int(files.size()), kMaxRecentFiles);
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        QAction *action = m_mruActions[size_t(i)];
        if (!action)
            continue;
        if (i < n) {
            // The first path, "/work/plan.ovl", becomes "&1 plan.ovl", with 1 as its access key.
            // The file name is filled in last, so a "%1" within it is left alone.
            action->setText(tr("&%1 %2").arg(i + 1).arg(QFileInfo(files.at(i)).fileName()));
            // The label has only the file name, so openMRU() takes the full path from here.
            action->setData(files.at(i));
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    if (m_mruSeparator)
        m_mruSeparator->setVisible(n > 0);
}

// Puts the path at the head of the list. With a, b, c, d, e stored, opening c gives c, a, b, d, e,
// while opening f gives f, a, b, c, d and drops e.
void VLMenu::setCurrentMRU(const QString &path)
{
    // Autosave copies never enter the list.
    if (path.contains(QLatin1String("Autosave_")))
        return;
    QSettings settings;
    QStringList files = settings.value(kRecentFileList).toStringList();
    // Removed before it is put in front, so a path appears once. Paths are compared as exact text,
    // and two spellings of one file count as two.
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMaxRecentFiles)
        files.removeLast();
    settings.setValue(kRecentFileList, files);
    updateMRUActions();
}

// Drops the path from the stored list and refreshes the entries; an unknown path leaves the list
// as it was.
void VLMenu::removeMRUAction(const QString &path)
{
    QSettings settings;
    QStringList files = settings.value(kRecentFileList).toStringList();
    files.removeAll(path);
    settings.setValue(kRecentFileList, files);
    updateMRUActions();
}

void VLMenu::openMRU()
{
    // A true result stops the command, and the current document stays open.
    if (m_vellumo->requestToSaveFile(false))
        return;
    // One slot serves all the recent entries, so the sender tells which was chosen. Called
    // directly rather than by a signal, it has no sender and does nothing more.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    if (QFileInfo::exists(path)) {
        m_vellumo->openDataFile(path);
        return;
    }
    // The file may have been moved or deleted since it was listed, so the user decides whether the
    // entry goes; on No it stays.
    const QMessageBox::StandardButton answer = ModalQuestions::instance().message(
        QMessageBox::Question, nullptr, tr("File is missing"),
        tr("The file ") + path + tr(" does not exist.\nDo you want to remove this item?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::No)
        removeMRUAction(path);
}

// --- sharing -----------------------------------------------------------------

void VLMenu::signIn()
{
    // At most one meeting exists at a time, and none is begun while another is being built or
    // ended.
    if (m_sharingBusy || m_vellumo->menuMeeting())
        return;
    m_sharingBusy = true;
    // The pointer is set only once the object is built: page hooks reached
    // from its requests' event loops find none meanwhile.
    auto meeting = std::make_unique<StateManager>(m_vellumo->menuMeetingWindow(), m_vellumo->ObjectActions());
    // The window takes ownership. The busy flag is cleared only after this, so no call can find
    // both the flag down and the pointer still unset.
    m_vellumo->setMenuMeeting(std::move(meeting));
    m_sharingBusy = false;
}

// With a meeting already running, signIn() returns at once and only the menu entries and the
// sharing display are set.
void VLMenu::shareDocument()
{
    if (m_sharingBusy)
        return;
    signIn();
    setSharingEntries(true);
    m_vellumo->toggleSharingUI(true);
}

// Ends the meeting if there is one and none of its requests is still waiting; otherwise it returns
// with the meeting untouched. Callers get no result to tell these cases apart.
void VLMenu::deleteMeeting()
{
    if (m_sharingBusy)
        return;
    if (!m_vellumo->menuMeeting())
        return;
    // One of its own requests may be waiting further down the stack.
    if (m_vellumo->refusedWhileWaiting())
        return;
    // The window clears its pointer before the teardown, whose requests run
    // event loops; no new synchronisation starts from inside them.
    m_sharingBusy = true;
    m_vellumo->endMenuMeeting();
    m_sharingBusy = false;
}

void VLMenu::stopSharing()
{
    // Tested here as well as in deleteMeeting(), which would return silently and let the entries
    // change in the middle of a sign-in or teardown.
    if (m_sharingBusy)
        return;
    deleteMeeting();
    setSharingEntries(false);
    m_vellumo->toggleSharingUI(false);
}

// Ends the meeting without touching the menu entries or the sharing display, unlike stopSharing().
void VLMenu::endSession()
{
    deleteMeeting();
}

// Start is the opposite of Stop and Send Invite. The actions are used without a null test, so
// createMenus() must have run.
void VLMenu::setSharingEntries(bool sharing)
{
    m_startSharingAction->setEnabled(!sharing);
    m_stopSharingAction->setEnabled(sharing);
    m_sendInviteAction->setEnabled(sharing);
    if (QMenu *file = qobject_cast<QMenu *>(m_startSharingAction->parentWidget()))
        file->update();
}

// Builds a mail link with a subject and a body made from the two values; empty values leave their
// places in the text blank.
QUrl VLMenu::invitationUrl(const QString &meetingId, const QString &url)
{
    QUrl mail(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Meeting Invite"));
    query.addQueryItem(QStringLiteral("body"),
                       QStringLiteral("You are invited to a web meeting!\n\n  Meeting ID: ") + meetingId
                           + QStringLiteral("\n  Url: ") + url);
    // Full encoding: "&", "#", "+" and "=" of the values stay data.
    QString encoded;
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        // Spaces become %20 and line breaks %0A, so the subject reads "subject=Meeting%20Invite".
        // An ID of "a&b" becomes "a%26b" and does not begin a new field.
        encoded += item.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    }
    // The text is already encoded; strict mode takes it as such and does not try to correct it.
    mail.setQuery(encoded, QUrl::StrictMode);
    return mail;
}

// Without a meeting the mail still opens, with the ID and address left blank.
void VLMenu::sendInvite()
{
    const StateManager *meeting = m_vellumo->menuMeeting();
    QDesktopServices::openUrl(invitationUrl(meeting ? meeting->meetingTuple() : QString(),
                                            meeting ? meeting->meetingUrl() : QString()));
}
