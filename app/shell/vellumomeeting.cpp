#include "vellumo.h"

#include "meeting/requestwait.h"
#include "menus/vlmenu.h"
#include "panels/connectpanel.h"

#include <QFileInfo>

QString Vellumo::meetingDocumentName() const
{
    return QFileInfo(documentName).fileName();
}

void Vellumo::initConnectPanel()
{
    if (m_connectPanel || !m_centralWidget)
        return;
    auto *panel = new ConnectPanel(m_centralWidget, this);
    panel->setFixedSize(220, 325);
    panel->hide();
    m_connectPanel = panel;
    if (m_menus) {
        connect(panel, &ConnectPanel::startSession, m_menus, &VLMenu::signIn);
        connect(panel, &ConnectPanel::sendInvite, m_menus, &VLMenu::sendInvite);
        connect(panel, &ConnectPanel::endSession, m_menus, &VLMenu::endSession);
    }
}

bool Vellumo::refusedWhileWaiting()
{
    if (!RequestWait::active())
        return false;
    displayMessage(QStringLiteral("Waiting for the meeting server: command refused"));
    return true;
}
