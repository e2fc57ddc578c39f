// The main window's side panels and overlays: the gallery and sign-in panel
// slides, the corner flips, the cover sheet and spotlight toggles, the tray
// icon and the window's activation handling.
#include "vellumo.h"

#include "pgthumbnail.h"
#include "menus/cwhmenuinterface.h"

#include "base/attributemanager.h"
#include "base/constants.h"
#include "base/helpers.h"
#include "panels/ccoversheet.h"
#include "panels/cornerflip.h"
#include "panels/gallerypanel.h"
#include "panels/spotlight.h"
#include "panels/systray.h"
#include "panels/vlupdatecornerflipposevent.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"

#include <compositing.h>
#include <modalquestions.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolBar>

namespace {

const int kFlipWidth = 107;
const int kFlipHeight = 104;

void enableAction(QAction *action, bool enabled)
{
    if (action)
        action->setEnabled(enabled);
}

void checkAction(QAction *action, bool checked)
{
    if (action)
        action->setChecked(checked);
}

} // namespace

QString Vellumo::getGalleryPath()
{
    const QByteArray folder = qgetenv("VELLUMO_GALLERY_DIR");
    if (!folder.isEmpty())
        return QString::fromLocal8Bit(folder);
    return QStringLiteral("/opt/plexar/OrvixGallery");
}

void Vellumo::initGalleryWidget()
{
    if (m_galleryPanel || !m_centralWidget)
        return;
    m_galleryPanel = new GalleryPanel(m_centralWidget, this, getGalleryPath(), 1);
    m_galleryPanel->setMinimumHeight(270);
    m_galleryPanel->hide();
}

// --- gallery slides --------------------------------------------------------------------

void Vellumo::toggleGallery(bool show)
{
    m_galleryShown = show;
    if (!m_galleryPanel || !m_centralWidget || !m_mainFrame)
        return;
    // Both actions are locked during the slide and freed by animShowFinished or animHideFinished,
    // so a click on them cannot start a second slide halfway.
    enableAction(m_galleryAction, false);
    enableAction(m_galleryViewAction, false);
    updateFlipPosition();
    const int gH = m_galleryPanel->height();
    const int cW = m_centralWidget->width();
    const int cH = m_centralWidget->height();
    const int fW = m_mainFrame->width();
    const int m = centralMargin();
    // The panel covers the main frame and one margin, and ends at the right edge of the central
    // widget: with widths of 1000 and 800 and a margin of 4 it starts at 196 and is 804 wide.
    // Uneven margins count as -1, which gives 201 and 799.
    const int x = cW - fW - m;
    const int width = fW + m;
    const bool top = m_galleryPanel->position() == 0;

    if (m_gallerySlide)
        m_gallerySlide->stop();
    auto *slide = new QPropertyAnimation(m_galleryPanel, "geometry", this);
    slide->setDuration(m_slideDurationMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    if (show) {
        checkAction(m_galleryAction, true);
        checkAction(m_galleryViewAction, true);
        if (m_galleryPanel->isHidden())
            m_galleryPanel->show();
        // Position 0 is docked at the top and comes down from above; otherwise the panel rises
        // from the lower edge. With a height of 270 in 700 pixels, the first goes from -270 to 0
        // and the second from 700 to 430.
        slide->setStartValue(QRect(x, top ? -gH : cH, width, gH));
        slide->setEndValue(QRect(x, top ? 0 : cH - gH, width, gH));
        connect(slide, &QPropertyAnimation::finished, this, &Vellumo::animShowFinished);
    } else {
        checkAction(m_galleryAction, false);
        checkAction(m_galleryViewAction, false);
        slide->setStartValue(QRect(x, m_galleryPanel->y(), width, gH));
        slide->setEndValue(QRect(x, top ? -gH : cH, width, gH));
        connect(slide, &QPropertyAnimation::finished, this, &Vellumo::animHideFinished);
    }
    m_gallerySlide = slide;
    m_gallerySliding = true;
    m_galleryContentHeight = m_galleryPanel->body()->height();
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

int Vellumo::centralMargin() const
{
    const QMargins margins = m_centralLayout ? m_centralLayout->contentsMargins() : QMargins();
    const bool even = margins.left() == margins.top() && margins.top() == margins.right()
        && margins.right() == margins.bottom();
    return even ? margins.left() : -1;
}

void Vellumo::animShowFinished()
{
    m_gallerySliding = false;
    if (m_galleryPanel)
        m_galleryPanel->loadGallery();
    enableAction(m_galleryAction, true);
    enableAction(m_galleryViewAction, true);
}

void Vellumo::animHideFinished()
{
    m_gallerySliding = false;
    closeGallery();
    enableAction(m_galleryAction, true);
    enableAction(m_galleryViewAction, true);
}

void Vellumo::closeGallery()
{
    m_galleryShown = false;
    if (!m_galleryPanel)
        return;
    m_galleryPanel->hide();
    checkAction(m_galleryAction, false);
    checkAction(m_galleryViewAction, false);
}

void Vellumo::adjustGallerySize()
{
    if (m_galleryPanel)
        m_galleryContentHeight = m_galleryPanel->body()->height();
}

// Follows the pointer while the panel's free edge is dragged; y is the pointer's height in the
// window. Each move is reckoned from the press point and the recorded body height, not from the
// move before, so the steps do not add up. Drags are ignored during a slide, which sets the
// geometry itself.
void Vellumo::resizeGalleryWidget(int y)
{
    if (m_gallerySliding || !m_galleryPanel || m_galleryPanel->isHidden() || !m_centralWidget)
        return;
    const int mbH = Runtime::isMacOS() || !menuBar() ? 0 : menuBar()->height();
    const int tbH = Runtime::isMacOS() || !m_mainToolBar ? 0 : m_mainToolBar->height();
    const int limit = m_galleryPanel->isFullScreenLayout() ? 330 : 270;
    const int cH = m_centralWidget->height();
    const int grab = m_galleryPanel->pressY();
    const bool top = m_galleryPanel->position() == 0;
    const int content =
        top ? m_galleryContentHeight + (y - m_pressY) : m_galleryContentHeight + (m_pressY - y);
    const QRect now = m_galleryPanel->geometry();
    auto apply = [&](int newTop, int h) {
        m_galleryPanel->body()->setMinimumHeight(qMax(0, content));
        m_galleryPanel->setGeometry(now.x(), newTop, now.width(), h);
    };
    if (top) {
        // With y 400, grab 10 and bars of 30 and 20 this gives 360. A drag down grows the panel as
        // long as at least 100 pixels remain below it. A drag up shrinks it down to the limit;
        // then it stands still until the height reaches half the limit, 135 of 270, where it
        // closes.
        const int h = y - grab + 20 - tbH - mbH;
        if (y > m_pressY) {
            if (cH - h > 99)
                apply(now.y(), h);
        } else if (h > limit) {
            apply(now.y(), h);
        } else if (h <= limit / 2) {
            toggleGallery(false);
        }
    } else {
        // The lower edge stays on the central widget's bottom because newTop and h add up to cH:
        // with cH 600, grab 10, a menu bar of 20 and y 330 both are 300. A drag up stops when
        // fewer than 100 pixels would remain above the panel, and a drag down closes it below half
        // the limit.
        const int newTop = y - mbH - grab;
        const int h = cH + grab - y + mbH;
        if (y > m_pressY) {
            if (h > limit)
                apply(newTop, h);
            else if (h < limit / 2)
                toggleGallery(false);
        } else if (newTop > 99) {
            apply(newTop, h);
        }
    }
}

// setLeft moves only the left edge and keeps the right one: a change from 200 to 250 wide moves
// the left edge 50 to the right and makes the panel 50 narrower.
void Vellumo::resizeGalleryWidget(QSize oldSize, QSize newSize)
{
    if (!m_galleryPanel || m_galleryPanel->isHidden())
        return;
    const int dx = newSize.width() - oldSize.width();
    QRect g = m_galleryPanel->geometry();
    g.setLeft(g.left() + dx);
    m_galleryPanel->setGeometry(g);
}

void Vellumo::mousePressEvent(QMouseEvent *event)
{
    m_pressY = event->pos().y();
    QMainWindow::mousePressEvent(event);
}

void Vellumo::mouseMoveEvent(QMouseEvent *event)
{
    if (m_galleryResizing)
        resizeGalleryWidget(event->pos().y());
    QMainWindow::mouseMoveEvent(event);
}

// --- corner flips -----------------------------------------------------------------------

void Vellumo::addFlip()
{
    if (m_topFlip || m_bottomFlip || !m_view)
        return;
    const int w = m_view->width();
    const int h = m_view->height();
    m_topFlip = new CornerFlip(this, m_view);
    m_topFlip->setObjectName(QStringLiteral("topFlip"));
    // Offsets and size leave a gap of 3 pixels at the edges: in a view 1000 wide, x is 890 and 890
    // + 107 is 997; at the bottom, h - 107 + 104 is h - 3. updateFlipPosition repeats these
    // numbers and has to change with them.
    m_topFlip->setGeometry(w - 110, 3, kFlipWidth, kFlipHeight);
    m_topFlip->setPixmap(QPixmap(QStringLiteral(":/Gallery/images/cornerFlip.png")));
    m_topFlip->hide();
    m_bottomFlip = new CornerFlip(this, m_view);
    m_bottomFlip->setObjectName(QStringLiteral("bottomFlip"));
    m_bottomFlip->setGeometry(w - 110, h - 107, kFlipWidth, kFlipHeight);
    m_bottomFlip->setPixmap(QPixmap(QStringLiteral(":/Gallery/images/cornerFlipBtm.png")));
    m_bottomFlip->hide();
}

void Vellumo::updateFlipPosition()
{
    if (!m_topFlip || !m_bottomFlip || !m_view)
        return;
    const int w = m_view->width();
    const int h = m_view->height();
    m_topFlip->setGeometry(w - 110, 3, kFlipWidth, kFlipHeight);
    m_bottomFlip->setGeometry(w - 110, h - 107, kFlipWidth, kFlipHeight);
}

void Vellumo::showFlip(int which, bool show)
{
    CornerFlip *flip = which == 0 ? m_topFlip : which == 1 ? m_bottomFlip : nullptr;
    if (flip)
        flip->setVisible(show);
}

bool Vellumo::isFlipShown(int which) const
{
    const CornerFlip *flip = which == 0 ? m_topFlip : which == 1 ? m_bottomFlip : nullptr;
    return flip && !flip->isHidden();
}

void Vellumo::setImageDropped(bool dropped)
{
    m_imageDropped = dropped;
    if (dropped && m_galleryClosedByView) {
        toggleGallery(true);
        m_galleryClosedByView = false;
    }
    showFlip(0, false);
    showFlip(1, false);
}

void Vellumo::customEvent(QEvent *event)
{
    if (event->type() == VLUpdateCornerFlipPosEvent::eventType)
        updateFlipPosition();
}

// --- sign-in panel ------------------------------------------------------------------------

QPair<int, int> Vellumo::connectSlideX(int cW, bool show, bool connected)
{
    // Returns the start and end x for a panel 220 wide. With cW 1000, showing ends at 780. Hiding
    // ends at 1000, just outside, unless the panel is connected: then it stops at 980, a strip of
    // 20 pixels stays inside, and the next show starts from 981.
    if (show)
        return {connected ? cW - 19 : cW, cW - 220};
    return {cW - 220, connected ? cW - 20 : cW};
}

bool Vellumo::isConnectPanelInSession() const
{
    return m_connectPanel && m_connectPanel->property("connected").toBool();
}

// Slides the panel but leaves m_connectPanelOut to the caller; showConnect flips it first and
// animFinished passes it on. The panel is shown even for a slide out, and it is not hidden at the
// end, only moved to the edge or past it.
void Vellumo::toggleConnect(bool show)
{
    if (!m_connectPanel || !m_centralWidget)
        return;
    enableAction(m_connectAction, false);
    if (m_connectPanel->isHidden())
        m_connectPanel->show();
    const QPair<int, int> x = connectSlideX(m_centralWidget->width(), show, isConnectPanelInSession());
    if (m_connectSlide)
        m_connectSlide->stop();
    auto *slide = new QPropertyAnimation(m_connectPanel, "geometry", this);
    slide->setDuration(m_slideDurationMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(QRect(x.first, 80, 220, 325));
    slide->setEndValue(QRect(x.second, 80, 220, 325));
    connect(slide, &QPropertyAnimation::finished, this, &Vellumo::animFinished);
    m_connectSlide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void Vellumo::animFinished()
{
    // Called by name, so the compiler does not check it: a method renamed in the panel would only
    // show up as a failed call at run time. The same holds for updateLoginInfo, loginFailed and
    // updateMeetingId.
    if (m_connectPanel)
        QMetaObject::invokeMethod(m_connectPanel, "updateHandleImage", Q_ARG(bool, m_connectPanelOut));
    enableAction(m_connectAction, true);
}

void Vellumo::showConnect()
{
    if (!m_connectPanel)
        return;
    m_connectPanelOut = !m_connectPanelOut;
    checkAction(m_connectAction, m_connectPanelOut);
    toggleConnect(m_connectPanelOut);
}

void Vellumo::updateLoginInfo()
{
    if (m_connectPanel)
        QMetaObject::invokeMethod(m_connectPanel, "updateLoginInfo");
}

void Vellumo::loginFailed()
{
    if (m_connectPanel)
        QMetaObject::invokeMethod(m_connectPanel, "loginFailed");
}

void Vellumo::updateMeetingId(QString id)
{
    if (m_connectPanel)
        QMetaObject::invokeMethod(m_connectPanel, "updateMeetingId", Q_ARG(QString, id));
}

// --- toggles --------------------------------------------------------------------------------

void Vellumo::showGallery()
{
    if (m_galleryPanel && !m_galleryPanel->isHidden()) {
        toggleGallery(false);
        return;
    }
    // The sign-in panel is sent back before the gallery comes in. showConnect flips
    // m_connectPanelOut, so it may only be called here while the panel is out; otherwise it would
    // open it.
    if (m_connectPanel && m_connectPanelOut) {
        showConnect();
        checkAction(m_connectAction, false);
    }
    toggleGallery(true);
}

void Vellumo::showCoversheet()
{
    if (m_coverSheet)
        m_coverSheet->onViewUsecoversheet();
}

// Works as a toggle on m_spotLight: if it is set the spotlight is closed, otherwise a new one is
// made. spotLightClosed resets the pointer, without which no further spotlight could be opened.
void Vellumo::showSpotlight()
{
    if (m_spotLight) {
        m_spotLight->closeWindow();
        return;
    }
    if (Runtime::isLinuxOS()) {
        // Asked anew at each opening, so effects switched on after the message are noticed without
        // a restart. On other systems the stored flag is used, and if it is false nothing happens,
        // not even a message.
        desktopEffectsAvailable = displayHasCompositingManager();
        if (!desktopEffectsAvailable) {
            QString where =
                tr("System > Look and Feel > Desktop Effects, \n and select 'Enable desktop effects'.");
            QFile issue(QStringLiteral("/etc/issue"));
            if (issue.open(QIODevice::ReadOnly) && issue.readAll().contains("Ubuntu 10.04"))
                where = tr(
                    "System > Preferences > Appearance > Visual Effects \n and select 'Extra' or 'Normal'.");
            ModalQuestions::instance().message(
                QMessageBox::Warning, this, m_programTitle,
                tr(" To use this feature, please turn on Desktop Effects by \n going to ") + where,
                QMessageBox::Ok, QMessageBox::Ok);
            return;
        }
    } else if (!desktopEffectsAvailable) {
        return;
    }
    m_spotLight = new SpotLight(m_attributeManager.get(), nullptr);
    connect(m_spotLight, &SpotLight::closeSLWnd, this, &Vellumo::spotLightClosed);
    m_spotLight->raise();
    m_spotLight->show();
}

void Vellumo::spotLightClosed()
{
    m_spotLight = nullptr;
}

void Vellumo::about()
{
    QMessageBox::about(this, tr("About Orvix Vellumo"),
                       QStringLiteral("<b>") + m_programTitle + QStringLiteral("</b> ")
                           + QStringLiteral("0.8.0") + QStringLiteral(" (") + QStringLiteral("2502")
                           + QStringLiteral(")<p>") + tr("The whiteboard of the Orvix stylus kit."));
}

// --- tray icon ----------------------------------------------------------------------------

void Vellumo::initSystray()
{
    // The connections below are made for what exists now. Since a second call returns here, the
    // tool palette action and the wheel menu have to be in place before the call that creates the
    // icon.
    if (m_sysTray || Runtime::isMacOS() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_sysTray = new SysTray(this, true);
    connect(m_sysTray->showAction(), &QAction::triggered, this, &QWidget::showNormal);
    connect(m_sysTray->exitAction(), &QAction::triggered, this, &Vellumo::doExitFromSysTray);
    if (m_toolPaletteAction) {
        // The two actions keep each other in step. A user's click emits triggered but setChecked
        // does not, so this pair of connections cannot run in a circle.
        connect(m_sysTray->toolPaletteAction(), &QAction::triggered, m_toolPaletteAction,
                &QAction::setChecked);
        connect(m_toolPaletteAction, &QAction::triggered, m_sysTray->toolPaletteAction(),
                &QAction::setChecked);
    }
    if (m_wheelMenu) {
        connect(m_sysTray->toolPaletteAction(), &QAction::triggered, this,
                QOverload<bool>::of(&Vellumo::ToggleWheelVisibility));
        connect(m_wheelMenu.get(), &CWhMenuInterface::Btn2Pressed, m_sysTray->toolPaletteAction(),
                &QAction::setChecked);
        connect(m_sysTray->calibrateAction(), &QAction::triggered, m_wheelMenu.get(),
                &CWhMenuInterface::calibrate);
    }
}

// --- activation --------------------------------------------------------------------------------

void Vellumo::changeEvent(QEvent *event)
{
    // The event arrives after the change, so a window that is not active now was active before;
    // that is what the negation passes on.
    if (event->type() == QEvent::ActivationChange)
        windowActivationChange(!isActiveWindow());
    QMainWindow::changeEvent(event);
}

// Picks the wheel menu's first level by whether the focus has left the window. A loss to the wheel
// menu or the spotlight does not count as leaving: MenuMainScr is set then, and the palettes are
// left alone.
void Vellumo::windowActivationChange(bool wasActive)
{
    if (!m_wheelMenu)
        return;
    const bool spotlightActive = m_spotLight && m_spotLight->isActiveWindow();
    if (wasActive && !m_wheelMenu->IsActive() && !spotlightActive) {
        // With the focus in another program Qt reports no active window, so the pointer is null
        // and the menu changes, unless full screen mode is on.
        const QWidget *active = QApplication::activeWindow();
        // Full screen, or a dialog of our own over the window: the wheel
        // keeps vellumo's menu.
        if (fullScreenMode || (active && active->parentWidget() == this))
            return;
        m_wheelMenu->Set1stLevelMenuId(L"MenuAnnotation");
        m_wheelMenu->synchPalettes();
        m_wheelMenu->Set1stLevelMenuId(L"MenuMain");
        return;
    }
    m_wheelMenu->Set1stLevelMenuId(L"MenuMainScr");
    if (!wasActive)
        m_wheelMenu->synchPalettes();
}
