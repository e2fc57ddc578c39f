/*
 * Connects the window to a meeting: it builds the connect panel, whose signals go to the menus,
 * and turns commands away while a request to the meeting server is pending. A command asks
 * refusedWhileWaiting() first and gives up on true; by then the user has been shown a short note
 * near the pointer. The note is made on first use and kept as a named child of the window, so
 * later refusals find and reuse it.
 */
#include "vellumo.h"

#include "meeting/requestwait.h"
#include "menus/vlmenu.h"
#include "panels/connectpanel.h"

#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

QString Vellumo::meetingDocumentName() const
{
    return QFileInfo(documentName).fileName();
}

void Vellumo::initConnectPanel()
{
    // Repeated calls do nothing once the panel exists. The menus must therefore exist by the call
    // that creates it, as a later call returns here and connects nothing.
    if (m_connectPanel || !m_centralWidget)
        return;
    auto *panel = new ConnectPanel(m_centralWidget, this);
    panel->setFixedSize(220, 325);
    // Hidden explicitly, so that showing the parent does not show the panel too.
    panel->hide();
    m_connectPanel = panel;
    if (m_menus) {
        connect(panel, &ConnectPanel::startSession, m_menus.get(), &VLMenu::signIn);
        connect(panel, &ConnectPanel::sendInvite, m_menus.get(), &VLMenu::sendInvite);
        connect(panel, &ConnectPanel::endSession, m_menus.get(), &VLMenu::endSession);
    }
}

bool Vellumo::refusedWhileWaiting()
{
    // Outside a wait nothing is shown and the caller carries on.
    if (!RequestWait::active())
        return false;
    displayMessage(QStringLiteral("Waiting for the meeting server: command refused"));
    showMeetingWaitNote();
    return true;
}

namespace {
// The note has no member of its own: this object name is how meetingWaitNote() finds it again.
const char waitNoteName[] = "meetingWaitNote";
constexpr int waitNoteMs = 3000;
} // namespace

QLabel *Vellumo::meetingWaitNote() const
{
    return findChild<QLabel *>(QLatin1String(waitNoteName), Qt::FindDirectChildrenOnly);
}

void Vellumo::showMeetingWaitNote()
{
    // Shown where the user looks: a command that silently does nothing gets
    // tried again and again. A child of the window, not a tool tip, which
    // the click that gave the command would close at once.
    QLabel *note = meetingWaitNote();
    if (!note) {
        note = new QLabel(tr("Waiting for the meeting server.\nTry again when it has answered."), this);
        note->setObjectName(QLatin1String(waitNoteName));
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        note->setStyleSheet(QStringLiteral(
            "QLabel { background: #ffffe1; color: black; border: 1px solid #767676; padding: 6px; }"));
        auto *timer = new QTimer(note);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, note, &QWidget::hide);
        // The position below is worked out from the note's size, which has to be settled before
        // the note is first shown.
        note->adjustSize();
    }
    const QPoint pointer = mapFromGlobal(QCursor::pos()) + QPoint(16, 16);
    // The furthest corner at which the whole note still fits. In a window 800 wide with a note 250
    // wide, x stops at 550 even if the pointer asks for 716. The floor of 0 keeps the bounds in
    // order when the window is smaller than the note.
    const QPoint far(qMax(0, width() - note->width()), qMax(0, height() - note->height()));
    note->move(qBound(0, pointer.x(), far.x()), qBound(0, pointer.y(), far.y()));
    note->raise();
    note->show();
    // The timer is a child of the note, so it is found without a member. Starting a running timer
    // restarts it, so a repeated refusal keeps the note up for the full time again.
    note->findChild<QTimer *>()->start(waitNoteMs);
}
