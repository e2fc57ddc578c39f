// The window's tool mode, the zoom of the main view and the three display
// modes: the normal window, full screen and desktop annotation.
#include "vellumo.h"

#include "pgthumbnail.h"

#include "base/helpers.h"
#include "items/shapetextitem.h"
#include "menus/actionmanager.h"
#include "panels/gallerypanel.h"
#include "menus/cwhmenuinterface.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"
#include "tools/annotateview.h"

#include <modalquestions.h>

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>

namespace {

// Limits for the doubling and halving in zoomIn() and zoomOut(): a step that would pass one is
// shortened to land on it exactly.
constexpr double kMaxZoom = 5.0;
constexpr double kMinZoom = 0.25;

// Pairs an action's text with its mode. shapeUpdate() compares the text exactly, so an action
// whose text is changed or translated no longer selects its tool.
struct ToolText
{
    const char *text;
    ShapeMode::Mode mode;
};

// The tool actions' texts are fixed: they name the tool.
constexpr ToolText kToolTexts[] = {
    {"Pen", ShapeMode::Pen},
    {"Highlighter", ShapeMode::Highlighter},
    {"Line", ShapeMode::Line},
    {"Text", ShapeMode::Text},
    {"Square", ShapeMode::Rectangle},
    {"Filled Square", ShapeMode::FilledRectangle},
    {"Shaded Square", ShapeMode::ShadedRectangle},
    {"Ellipse", ShapeMode::Ellipse},
    {"Filled Ellipse", ShapeMode::FilledEllipse},
    {"ArrowTo", ShapeMode::ArrowTo},
    {"ArrowBoth", ShapeMode::ArrowBoth},
    {"Pointer", ShapeMode::Pointer},
    {"Eraser", ShapeMode::Eraser},
};

// Actions may be missing, so the null check sits here instead of at each caller.
void setEnabledIf(QAction *action, bool on)
{
    if (action)
        action->setEnabled(on);
}

} // namespace

// Needs m_view, which the full-screen manager is given, and the menus' full-screen actions: an
// action that does not exist yet is not connected here.
void Vellumo::initOtherViews()
{
    m_annotateView = std::make_unique<AnnotateView>(this, this);
    m_annotateView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_annotateView->setSceneRect(m_pageRect);
    m_annotateView->fitInView(m_pageRect, Qt::KeepAspectRatio);
    m_annotateView->setSecondaryView(true);
    connect(this, &Vellumo::resetCursor, m_annotateView.get(), &VLView::resetCursor);

    m_fullScreenManager = std::make_unique<FullScreenManager>(this, m_view);
    connect(this, &Vellumo::updateFullViewPageInfo, m_fullScreenManager.get(),
            &FullScreenManager::updateToolBarPageInfo);
    // The menus make the two full-screen actions; a second connection made
    // by them is not doubled.
    if (m_fullScreenViewAction)
        connect(m_fullScreenViewAction, &QAction::triggered, this, &Vellumo::setFullScreenView,
                Qt::UniqueConnection);
    if (m_fullScreenOffAction)
        connect(m_fullScreenOffAction, &QAction::triggered, this, &Vellumo::setNormalView,
                Qt::UniqueConnection);
}

void Vellumo::enableThumbnails(bool enable)
{
    if (m_pgThumbnail)
        m_pgThumbnail->enableThumbnails(enable);
}

// --- tool mode --------------------------------------------------------------------

void Vellumo::setMode(ShapeMode::Mode mode)
{
    // The window keeps the mode as well as the page, so the choice is not lost while there is no
    // current page.
    m_mode = mode;
    if (m_currentPage)
        m_currentPage->setMode(mode);
    if (mode != ShapeMode::Text)
        hideTextTool();
    // Emitted last, when the page already has the new mode. The annotation view listens to this
    // signal through the connection made in initOtherViews().
    emit resetCursor();
}

void Vellumo::shapeUpdate()
{
    // Works only as a slot of an action: called directly, it has no sender and returns.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString text = action->text();
    for (const ToolText &tool : kToolTexts) {
        if (text != QLatin1String(tool.text))
            continue;
        m_mode = tool.mode;
        if (m_currentPage)
            m_currentPage->setMode(m_mode);
        if (m_mode == ShapeMode::Text)
            ShapeTextItem::s_TextMode = 0;
        break;
    }
    // Any other action ends text entry, even one whose text is not in the table and which
    // therefore leaves m_mode alone.
    if (text != QLatin1String("Text")) {
        if (m_addTextAction)
            m_addTextAction->setChecked(false);
        hideTextTool();
    }
    // Deleting needs a selection, and itemSelected(bool) turns these actions on again when there
    // is one.
    if (m_mode != ShapeMode::Pointer) {
        setEnabledIf(m_deleteAction, false);
        setEnabledIf(m_deleteObjectAction, false);
    }
}

// Handles only "Pointer" and "Text"; any other name changes nothing.
void Vellumo::setShapeAction(QString const &name)
{
    if (name == QLatin1String("Pointer")) {
        setMode(ShapeMode::Pointer);
        if (m_pointerAction)
            m_pointerAction->setChecked(true);
        if (m_wheelMenu)
            m_wheelMenu->ActivateItemByIds(L"ItemTools4");
    } else if (name == QLatin1String("Text")) {
        setMode(ShapeMode::Text);
        if (m_addTextAction)
            m_addTextAction->setChecked(true);
    }
}

// Like setShapeAction("Pointer"), but without checking the pointer action.
void Vellumo::setPointerMode()
{
    setMode(ShapeMode::Pointer);
    if (m_wheelMenu)
        m_wheelMenu->ActivateItemByIds(L"ItemTools4");
}

void Vellumo::itemSelected(QGraphicsItem *)
{
    if (m_currentPage)
        m_currentPage->setMode(ShapeMode::Pointer);
    setShapeAction(QStringLiteral("Pointer"));
}

void Vellumo::itemSelected(bool selected)
{
    setEnabledIf(m_deleteAction, selected);
    setEnabledIf(m_deleteObjectAction, selected);
    if (selected && m_actionManager)
        m_actionManager->itemMenuAboutToShow();
}

// --- zoom ---------------------------------------------------------------------------

double Vellumo::zoomLevelFactor(const QString &text)
{
    // Turns "150%" into 1.5. A text without the percent sign, without a valid number before it, or
    // with a number of zero or less gives 0, which callers must treat as no level. What follows
    // the sign is ignored.
    const int percent = text.indexOf(tr("%"));
    if (percent < 0)
        return 0;
    bool ok = false;
    const double p = text.left(percent).toDouble(&ok);
    return ok && p > 0 ? p / 100 : 0;
}

void Vellumo::updateZoomActions()
{
    if (!m_zoomGroup)
        return;
    // Unchecked all first: an exclusive group keeps its checked action
    // otherwise, and a factor between the levels checks none.
    m_zoomGroup->setExclusive(false);
    const auto actions = m_zoomGroup->actions();
    for (QAction *action : actions)
        action->setChecked(false);
    for (QAction *action : actions) {
        // An exact comparison works for levels such as "200%", where the text gives the same 2.0
        // that doubling 1.0 does.
        if (zoomLevelFactor(action->text()) == m_zoomFactor) {
            action->setChecked(true);
            break;
        }
    }
    // Exclusive again, so that checking one level by hand unchecks the previous one.
    m_zoomGroup->setExclusive(true);
}

// The view is scaled relative to its present state, so the step and the new total are worked out
// together. From 4.0 doubling would give 8.0, above the limit, so the step becomes 5.0 / 4.0 =
// 1.25 and the total 5.0.
void Vellumo::zoomIn()
{
    double factor = 2.0;
    if (m_zoomFactor * 2 > kMaxZoom) {
        factor = kMaxZoom / m_zoomFactor;
        m_zoomFactor = kMaxZoom;
    } else {
        m_zoomFactor *= 2;
    }
    zoomUpdate(factor);
}

// Mirrors zoomIn() at the lower limit: from 0.4 halving would give 0.2, so the step becomes 0.25 /
// 0.4 = 0.625 and the total 0.25.
void Vellumo::zoomOut()
{
    double factor = 0.5;
    if (m_zoomFactor * 0.5 < kMinZoom) {
        factor = kMinZoom / m_zoomFactor;
        m_zoomFactor = kMinZoom;
    } else {
        m_zoomFactor *= 0.5;
    }
    zoomUpdate(factor);
}

void Vellumo::zoomTo()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // A level text without a positive number would give the factor 0, and
    // from a view scaled by 0 no zoom comes back.
    const double level = zoomLevelFactor(action->text());
    if (level <= 0)
        return;
    // The step that leads from the present zoom to the chosen one: going from 200% to "50%" scales
    // by 0.5 / 2.0 = 0.25.
    const double factor = level / m_zoomFactor;
    m_zoomFactor = level;
    zoomUpdate(factor);
}

// Takes the relative step, not the level. Callers set m_zoomFactor to the new total first, because
// the checked level and the enabled actions below are derived from it.
void Vellumo::zoomUpdate(qreal factor)
{
    // Zooming leaves full screen first, so that the step is applied to the view after its change
    // back to the normal window.
    if (fullScreenMode) {
        setNormalView();
        if (m_view)
            m_view->updateVLView();
    }
    if (m_view)
        m_view->scale(factor, factor);
    updateZoomActions();
    setEnabledIf(m_zoomInAction, m_zoomFactor < kMaxZoom);
    setEnabledIf(m_zoomOutAction, m_zoomFactor > 1.0);
}

void Vellumo::fitToPage()
{
    // Scaling by the inverse cancels the zoom: at 2.0 the view is scaled by 0.5. This must come
    // before m_zoomFactor is reset, or the old zoom would be unknown.
    if (m_view)
        m_view->scale(1 / m_zoomFactor, 1 / m_zoomFactor);
    m_zoomFactor = 1.0;
    updateZoomActions();
    // At 1.0 the zoom can only grow: the same rule as every other zoom.
    setEnabledIf(m_zoomInAction, true);
    setEnabledIf(m_zoomOutAction, false);
}

void Vellumo::sceneScaleChanged(QString const &scale)
{
    const double level = zoomLevelFactor(scale);
    if (level <= 0 || !m_view)
        return;
    const QTransform old = m_view->transform();
    m_view->resetTransform();
    // Sets an absolute scale and keeps only the old offset. The offset goes in before the scale;
    // the other way round it would be multiplied by the level.
    m_view->translate(old.dx(), old.dy());
    m_view->scale(level, level);
}

void Vellumo::zoomToSelection()
{
    qDebug() << QStringLiteral("Not provided yet.");
}

void Vellumo::zoomView() {}

// --- full screen ------------------------------------------------------------------

void Vellumo::setViewStyleSheet(bool fullScreen)
{
    if (!m_view)
        return;
    m_view->setStyleSheet(fullScreen ? QStringLiteral("QGraphicsView {background-color: solid white;}")
                                     : QStringLiteral("QGraphicsView {background-color: solid gray;}"));
}

void Vellumo::setFullScreenView()
{
    // The window is hidden while its parts are rearranged and shown again at the end, so the steps
    // between are not seen one by one.
    hide();
    hideTextTool();
    menuBar()->hide();
    if (m_mainToolBar) {
        if (Runtime::isMacOS()) {
            m_mainToolBar->setGeometry(QRect());
            m_mainToolBar->setEnabled(false);
        }
        m_mainToolBar->hide();
    }
    if (m_thumbnailPanel)
        m_thumbnailPanel->hide();
    fullScreenMode = true;

    if (m_mainFrame) {
        m_mainFrame->hide();
        m_mainFrame->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
        m_mainFrame->setStyleSheet(QStringLiteral("QFrame {background: transparent;}"));
        m_mainFrame->show();
    }
    if (m_centralLayout)
        m_centralLayout->setContentsMargins(0, 0, 0, 0);
    setViewStyleSheet(true);
    // Without the tool bar and sidebar the gallery slides over the page
    // view itself, at the bottom, in its taller full-screen form.
    closeGallery();
    if (m_galleryPanel && m_view) {
        m_galleryPanel->resize(m_galleryPanel->width(), 330);
        m_galleryPanel->toggleGalleryPanel(1, true);
        // setParent also hides a widget, so the gallery stays out of sight after the move until it
        // is opened again.
        m_galleryPanel->setParent(m_view);
    }

    if (m_fullScreenManager)
        m_fullScreenManager->displayFullScreen(true);
    enableThumbnails(false);

    show();
    if (m_view) {
        m_view->updateVLView();
        // The fit shows the page un-zoomed, so the zoom starts over at 100%.
        m_zoomFactor = 1.0;
        updateZoomActions();
        setEnabledIf(m_zoomInAction, true);
        setEnabledIf(m_zoomOutAction, false);
    }
    activateWindow();
}

void Vellumo::setNormalView()
{
    // Ending annotation takes precedence and leaves fullScreenMode alone: if annotation was
    // started from full screen, the window returns to full screen and a second call is needed to
    // leave that.
    if (annotating && m_annotateView) {
        m_annotateView->hide();
        annotating = false;
        show();
        return;
    }
    // In the normal window the call does nothing, so callers need not check the mode first.
    if (!fullScreenMode)
        return;
    hide();
    hideTextTool();
    if (m_annotateView)
        m_annotateView->hide();
    annotating = false;
    if (m_fullScreenManager)
        m_fullScreenManager->displayFullScreen(false);
    // From here on the changes made by setFullScreenView() are undone one by one; a change added
    // there needs its counterpart here.
    menuBar()->show();
    if (m_mainToolBar) {
        m_mainToolBar->show();
        m_mainToolBar->setEnabled(true);
    }
    if (m_thumbnailPanel)
        m_thumbnailPanel->show();
    fullScreenMode = false;
    if (m_centralLayout)
        m_centralLayout->setContentsMargins(0, 12, 0, 12);
    if (m_mainFrame) {
        m_mainFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_mainFrame->setLineWidth(2);
        m_mainFrame->setStyleSheet(QStringLiteral("QFrame {background: transparent;}"));
        m_mainFrame->show();
    }
    setViewStyleSheet(false);
    closeGallery();
    if (m_galleryPanel && m_centralWidget) {
        m_galleryPanel->resize(m_galleryPanel->width(), 270);
        // The gallery goes back to the edge that the tool bar's position calls for, in its lower
        // form and as a child of the central widget again.
        m_galleryPanel->toggleGalleryPanel(toolbarAtBottom ? 1 : 0, false);
        m_galleryPanel->setParent(m_centralWidget);
    }
    enableThumbnails(true);
    show();
    if (m_view)
        m_view->updateVLView();
}

void Vellumo::toggleFullScreenMode()
{
    if (fullScreenMode)
        setNormalView();
    else
        setFullScreenView();
}

// --- desktop annotation -------------------------------------------------------------

void Vellumo::setAnnotateView()
{
    // A second start would leave the first annotation page behind unseen.
    if (!m_annotateView || annotating)
        return;
    // Annotations are drawn on a page of their own, added behind the current one. It is the
    // current page from here on, and confirmToSaveAnnotateView() relies on that when it drops it.
    addPageAfter(QString());
    if (!m_currentPage)
        return;

    AnnotateView *view = m_annotateView.get();
    // Prefers the screen the window is on, then the primary one; with neither, the page's size at
    // the origin is used.
    QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect geometry = shown ? shown->geometry() : QRect(QPoint(0, 0), m_pageRect.size().toSize());
    view->setGeometry(geometry);
    // One screen's width times the number of screens: two screens with 1920 here give 3840.
    view->drawingWidth = geometry.width() * QGuiApplication::screens().size();
    view->drawingHeight = geometry.height();

    view->setScene(m_currentPage);
    // A page pixel is a desktop pixel, so the desktop picture on the page
    // lies where the desktop itself was.
    view->resetTransform();
    m_currentPage->m_backdrop = true;
    emit currentPage(m_currentPage->pageId());
    annotationPage = m_currentPage->pageId();

    view->setWindowFlags(Qt::FramelessWindowHint);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->showFullScreen();
    if (Runtime::isLinuxOS()) {
        view->setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
        // Changing the window flags hides a widget that is already shown, so the show() further
        // down is needed to bring the view back.
        view->setWindowFlags(view->windowFlags() | Qt::WindowStaysOnTopHint);
    }
    view->show();
    view->raise();
    annotating = true;
    // Starts as not drawn: unless this is set before the user leaves, the page is dropped without
    // a question.
    annotationDrawn = false;
}

// Returns 0 when not annotating, 1 when the page is kept, 2 when it is dropped and 3 when the user
// goes on annotating.
int Vellumo::confirmToSaveAnnotateView()
{
    if (!annotating)
        return 0;
    // The order matters: setNormalView() hides the annotation view before the page it shows is
    // deleted. Deletion goes by the current page, so the annotation page must still be current.
    auto leaveAndDropPage = [this] {
        if (m_wheelMenu)
            m_wheelMenu->exitAnnView();
        setNormalView();
        deleteCurrentPage(true);
        raise();
    };
    if (!annotationDrawn) {
        leaveAndDropPage();
        return 2;
    }
    // The question belongs to the annotation view, not to the main window, because that view
    // covers the screen at this point.
    const QMessageBox::StandardButton answer = ModalQuestions::instance().message(
        QMessageBox::Information, m_annotateView.get(), m_programTitle,
        tr("Would you like to save your annotations as a new Vellumo page?") + QStringLiteral("\n\n")
            + tr("Hint: To save your annotations to Vellumo while annotating your desktop, use the Save "
                 "button."),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes) {
        if (m_wheelMenu)
            m_wheelMenu->exitAnnView();
        setNormalView();
        raise();
        annotationDrawn = false;
        return 1;
    }
    if (answer == QMessageBox::No) {
        leaveAndDropPage();
        annotationDrawn = false;
        return 2;
    }
    // Cancel, or any answer but Yes and No, ends up here: annotating stays true and the page and
    // its drawings are kept.
    if (m_annotateView)
        m_annotateView->show();
    return 3;
}

void Vellumo::setShowAll(bool show)
{
    setVisible(show);
    if (m_wheelMenu)
        m_wheelMenu->Show(show);
    if (!m_annotateView)
        return;
    if (!show) {
        // Remembered so that showing everything again does not bring up an annotation view that
        // was not in use. Calls should come in pairs: a second hide in a row would record the view
        // as hidden.
        m_annotateViewWasVisible = m_annotateView->isVisible();
        m_annotateView->hide();
    } else {
        m_annotateView->setVisible(m_annotateViewWasVisible);
    }
}

void Vellumo::updateAnnotateScreen()
{
    if (!m_annotateView)
        return;
    // The view does not follow page changes by itself, so it is given the current page again. With
    // no current page it is left without a scene.
    m_annotateView->setScene(m_currentPage);
    m_annotateView->viewport()->update();
}

void Vellumo::showSaveToVellumoImage()
{
    if (m_annotateView)
        m_annotateView->showSaveImage(true);
}
