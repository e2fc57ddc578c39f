// The window's tool-window commands: the text tool, adding content, the
// screen snapshot and the page background.
#include "vellumo.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "items/shapeitem.h"
#include "items/shapetextitem.h"
#include "scene/backgroundimage.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"
#include "tools/backgroundsetting.h"
#include "tools/backgroundwindow.h"
#include "tools/pagepreview.h"
#include "base/imagefile.h"
#include "tools/snapshotdialog.h"
#include "tools/vldesktop.h"
#include "tools/vltexttool.h"

#include <clock.h>
#include <modalquestions.h>
#include <screenfacts.h>
#include <screengrabber.h>

#include <QAction>
#include <QColorDialog>
#include <QDebug>
#include <QLinearGradient>

namespace {

// The background dialog's view of the window.
class WindowBackground : public BackgroundWindow
{
public:
    // The window is borrowed, not owned, and each call goes through it unchecked, so it must not
    // be null and must outlive this object. initBackgroundSetting() passes the very window that
    // holds the object.
    explicit WindowBackground(Vellumo *window) : m_window(window) {}
    QRect getCurrentPageRect() const override { return m_window->getCurrentPageRect(); }
    void cleanCurrentBackground() override { m_window->cleanCurrentBackground(); }
    void setBackgroundSolidColor(const QColor &color, bool colorOn, bool solid, bool gridLines) override
    {
        m_window->setBackgroundSolidColor(color, colorOn, solid, gridLines);
    }
    void setBackgroundGradientColor(const QColor &top, const QColor &bottom, bool colorOn, bool solid,
                                    bool gridLines) override
    {
        m_window->setBackgroundGradientColor(top, bottom, colorOn, solid, gridLines);
    }
    void backgroundGridLinesSet(bool on) override { m_window->backgroundGridLinesSet(on); }
    // The pointer argument selects the window's QImage overload rather than the one that takes a
    // path. A null image is ignored there.
    void updateBackgroundImage(QImage *image, int mode, int spacing, double opacity) override
    {
        m_window->updateBackgroundImage(image, mode, spacing, opacity);
    }
    void pageMenuAboutToShow() override { m_window->pageMenuAboutToShow(); }
    void dataUpdated() override { m_window->dataUpdated(); }

private:
    Vellumo *m_window;
};

} // namespace

// --- text tool --------------------------------------------------------------

VLTextTool *Vellumo::getTextTool()
{
    QWidget *view = currentView();
    // The annotation tool is chosen only while annotating is set and the current view is a widget
    // other than m_view. With no current view the main tool is used.
    const bool annotate = annotating && view && view != m_view;
    // A reference to the chosen member, so that the assignment below stores the new tool in that
    // member and the next call finds it there.
    VLTextTool *&tool = annotate ? m_annotateTextTool : m_textTool;
    if (!tool) {
        tool = new VLTextTool(annotate ? view : static_cast<QWidget *>(m_view));
        tool->setStyleSheet(QStringLiteral("QWidget {background: transparent;}"));
        // The connections are made once, with the tool, so a change reaches its slot a single time
        // however often the tool is asked for. The slots pass it on to the page that is current at
        // that moment, not the one that was current when the tool was made.
        connect(tool, &VLTextTool::signalFontChanged, this, &Vellumo::currentFontChanged);
        connect(tool, &VLTextTool::signalBoldChanged, this, &Vellumo::setTextBold);
        connect(tool, &VLTextTool::signalItalicChanged, this, &Vellumo::setTextItalic);
        connect(tool, &VLTextTool::signalUnderlineChanged, this, &Vellumo::setTextUnderline);
        connect(tool, &VLTextTool::signalTextColorChanged, this, &Vellumo::setTextColor);
        connect(tool, &VLTextTool::signalBgColorChanged, this, &Vellumo::setTextBgColor);
        connect(tool, &VLTextTool::signalBorderColorChanged, this, &Vellumo::setTextBorderColor);
        connect(tool, &VLTextTool::signalDecreaseIndent, this, &Vellumo::decreaseIndent);
        connect(tool, &VLTextTool::signalIncreaseIndent, this, &Vellumo::increaseIndent);
        connect(tool, &VLTextTool::signalAlignmentChanged, this, &Vellumo::setTextAlignment);
        connect(tool, &VLTextTool::signalSubscriptChanged, this, &Vellumo::setTextSubscript);
        connect(tool, &VLTextTool::signalSuperscriptChanged, this, &Vellumo::setTextSuperscript);
        connect(tool, &VLTextTool::signalBulletChanged, this, &Vellumo::setTextBullets);
        connect(tool, &VLTextTool::signalKeyboardStarted, this, &Vellumo::slotKeyboardStarted);
        // It stays hidden until showTextTool() has worked out a place for it.
        tool->hide();
    }
    return tool;
}

// Chooses between the same two members as getTextTool() but creates nothing, so the result is null
// until a tool has been made for that view. Callers must check it.
VLTextTool *Vellumo::textToolInUse() const
{
    return annotating && currentView() != m_view ? m_annotateTextTool : m_textTool;
}

void Vellumo::hideTextTool()
{
    // Only the tool of the view in use; none is made just to be hidden.
    VLTextTool *tool = textToolInUse();
    if (tool)
        tool->hide();
    // In text mode the action stays checked, because there it shows the mode and not whether the
    // tool is on screen.
    if (m_addTextAction && m_mode != ShapeMode::Text)
        m_addTextAction->setChecked(false);
}

void Vellumo::showTextTool(ShapeTextItem *item)
{
    if (!item)
        return;
    // Editing a box in text mode: the text action shows the mode.
    if (m_addTextAction && m_mode == ShapeMode::Text)
        m_addTextAction->setChecked(true);
    auto *view = qobject_cast<QGraphicsView *>(currentView());
    if (!view)
        return;
    VLTextTool *tool = getTextTool();
    const QPoint v = view->mapFromScene(item->scenePos());
    // The overload called at the end takes only the height from this rectangle; the place comes
    // from v.
    const QRect r = view->mapFromScene(QRectF(item->boundingRect())).boundingRect();
    // The tool is shared by the text boxes of a view, so its dialogs and buttons are loaded from
    // this box before it is shown. Otherwise they would still hold the colours of the box edited
    // before.
    tool->m_bgColorDialog->setCurrentColor(item->m_bgColor);
    tool->setBgColorButton(item->m_bgColor);
    tool->m_borderColorDialog->setCurrentColor(item->m_borderColor);
    tool->setBorderColorButton(item->m_borderColor);
    showTextTool(item->scenePos(), v, r);
}

void Vellumo::showTextTool(QPointF scenePos, QPoint viewPos, QRect viewRect)
{
    VLTextTool *tool = getTextTool();
    auto *view = qobject_cast<QGraphicsView *>(currentView());
    if (!tool || !view)
        return;
    const QSize screen = ScreenFacts::instance().primarySize();
    const int W = tool->width();
    const int H = tool->height();
    // The scene height of the tool's lower edge if the tool sat at the very top of the view. A box
    // that starts above this line has no room over it. It goes through mapToScene(), so scrolling
    // and zoom are taken into account.
    const int T = int(view->mapToScene(QPoint(W, H)).y());
    // The scene point one screen size from the origin, in view coordinates. It serves as the limit
    // to the right and below, and moves with scrolling and zoom.
    const QPoint L = view->mapFromScene(QPointF(screen.width(), screen.height()));
    // No room above the box: the tool goes below it.
    const int offset = T > scenePos.y() ? viewRect.height() + 90 : -10;
    // A box that starts at or above the top edge of the view is treated as if it started at 50, so
    // that the tool is not placed from a point outside the view.
    if (viewPos.y() <= 0)
        viewPos.setY(50);
    // Keeps the right edge 10 short of the limit. With L.x() 1920, a tool 600 wide and a box at
    // 1700, the smaller of 1320 and 1700 is taken, x is 1310 and the tool ends at 1910.
    const int x = qMin(L.x() - W, viewPos.x()) - 10;
    // With room above, a box at 300 and a tool 80 high give 300 - 10 - 80 = 210, so the tool ends
    // 10 above the box. Without room, a box at 60 that is 40 high gives 60 + 130 - 80 = 110, just
    // under the box's lower edge at 100.
    int y = viewPos.y() + offset - H;
    if (y > L.y())
        y = L.y() - H;
    tool->setGeometry(x, y, W, H);
    tool->show();
}

void Vellumo::resetTextTool()
{
    VLTextTool *tool = textToolInUse();
    if (tool)
        tool->reset(true);
    // The page is reset even when no tool has been made yet, since new text takes its font from
    // the page and not from the tool.
    if (m_currentPage)
        m_currentPage->setDefaultFont();
}

// Like the setters that follow, this hands the change to the current page alone. With no page the
// change is dropped, not kept for the next one.
void Vellumo::currentFontChanged(QFont font)
{
    if (m_currentPage)
        m_currentPage->setTextFont(font);
}

void Vellumo::setTextBold(bool on)
{
    if (m_currentPage)
        m_currentPage->setTextBold(on);
}

void Vellumo::setTextItalic(bool on)
{
    if (m_currentPage)
        m_currentPage->setTextItalic(on);
}

void Vellumo::setTextUnderline(bool on)
{
    if (m_currentPage)
        m_currentPage->setTextUnderline(on);
}

void Vellumo::setTextColor(QColor color)
{
    if (m_currentPage)
        m_currentPage->setTextColor(color);
}

void Vellumo::setTextBgColor(QColor color)
{
    if (m_currentPage)
        m_currentPage->setTextBgColor(color);
}

void Vellumo::setTextBorderColor(QColor color)
{
    if (m_currentPage)
        m_currentPage->setTextBorderColor(color);
}

void Vellumo::increaseIndent()
{
    if (m_currentPage)
        m_currentPage->increaseIndent();
}

void Vellumo::decreaseIndent()
{
    if (m_currentPage)
        m_currentPage->decreaseIndent();
}

void Vellumo::setTextIndent(int direction)
{
    if (m_currentPage)
        m_currentPage->setTextIndent(direction);
}

void Vellumo::setTextAlignment(Qt::Alignment alignment)
{
    if (m_currentPage)
        m_currentPage->setTextAlignment(alignment);
}

void Vellumo::setTextSubscript(bool on)
{
    if (m_currentPage)
        m_currentPage->setTextSubscript(on);
}

void Vellumo::setTextSuperscript(bool on)
{
    if (m_currentPage)
        m_currentPage->setTextSuperscript(on);
}

void Vellumo::setTextBullets(bool on)
{
    if (m_currentPage)
        m_currentPage->setTextBullets(on);
}

void Vellumo::slotKeyboardStarted()
{
    if (m_currentPage)
        m_currentPage->slotKeyboardStarted();
}

void Vellumo::textButtonTriggered()
{
    // The Insert menu's text action carries the colour of new text in its
    // data, whoever calls.
    const QVariant data = m_addTextAction ? m_addTextAction->data() : QVariant();
    // Without the action, or with data that is no colour, this is an invalid QColor. The page is
    // still called with it, so setTextColor() has to cope with one.
    const QColor color = data.canConvert<QColor>() ? data.value<QColor>() : QColor();
    if (m_currentPage)
        m_currentPage->setTextColor(color);
}

// --- adding content ---------------------------------------------------------

void Vellumo::pageAddText()
{
    // Not the window's setMode: the text tool stays as it is.
    m_mode = ShapeMode::Text;
    // The page keeps a mode of its own, so setting m_mode alone would leave the page working in
    // its old mode.
    if (m_currentPage) {
        m_currentPage->setMode(ShapeMode::Text);
        m_currentPage->setTextFlag(false);
    }
    // This is a static member, so the value holds for the text items of all pages, not just the
    // current one.
    ShapeTextItem::s_TextMode = 0;
    if (m_view)
        m_view->setCursor(Qt::IBeamCursor);
}

void Vellumo::pageAddImage()
{
    const QString filter = tr("Images") + QLatin1Char(' ') + imageFileFilter;
    QString file =
        ModalQuestions::instance().openFileName(this, tr("Import Image"), lastFileFolder(), filter);
    // An empty name, as after a cancelled dialog, ends the command before the mode is touched.
    if (file.isEmpty() || !m_currentPage)
        return;
    setPointerMode();
    // Only the result counts here, hence the null target; the page is given the path and not the
    // pixels. Testing first keeps an unreadable file away from addImage().
    if (!readImageFile(file, nullptr)) {
        // The page's own message for a picture it cannot read.
        QPixmap none;
        m_currentPage->addImageItem(&none);
        return;
    }
    m_currentPage->addImage(file);
    // Reached only for a picture that could be read, so a failed choice leaves the remembered
    // folder as it was.
    rememberFileFolder(file);
}

void Vellumo::pageAddFlashFile()
{
    const QString file = ModalQuestions::instance().openFileName(this, tr("Import Flash"), lastFileFolder(),
                                                                 tr("Flash (*.swf *.flv)"));
    if (file.isEmpty() || !m_currentPage)
        return;
    m_currentPage->addFlashItem(file, nullptr);
    rememberFileFolder(file);
    setPointerMode();
}

// For a path that is already known: no dialog opens and the folder is not remembered. Pointer mode
// is set even when there is no page to add to.
void Vellumo::pageAddFlashFile(QString file)
{
    setPointerMode();
    if (m_currentPage)
        m_currentPage->addFlashItem(file, nullptr);
}

// The result is null when there is no current page, so callers must check it before they use the
// item. The mode has changed by then in either case.
ShapeItem *Vellumo::pageAddPixmap(QPixmap &pixmap)
{
    setPointerMode();
    return m_currentPage ? m_currentPage->addImageItem(&pixmap) : nullptr;
}

void Vellumo::pageAddSnapshot()
{
    // Saved before setPointerMode() changes the mode. The whole-screen path uses it to give the
    // user back the earlier tool.
    m_savedMode = m_mode;
    setPointerMode();
    {
        // The enclosing block ends the dialog's life before the region grab further down begins.
        SnapshotDialog dialog(annotating ? nullptr : this);
        if (ModalQuestions::instance().runDialog(&dialog) != QDialog::Accepted)
            return;
        const bool wholeScreen = dialog.captureScreen();
        const bool asObject = dialog.importAsObject();

        // Our own windows would be in the picture otherwise. From here on each way out has to
        // bring them back with setShowAll(true); for a region, snapshotCleanup() does that later.
        setShowAll(false);
        // Give the window system time to take our windows off the screen.
        Sleeper::instance().sleepMs(1000);

        if (wholeScreen) {
            QPixmap pixmap = ScreenGrabber::instance().grabPrimary();
            if (pixmap.isNull()) {
                // Nothing to add (a screen that cannot be grabbed): no new
                // page, the background stays, the page says why.
                setShowAll(true);
                if (m_currentPage)
                    m_currentPage->addImageItem(&pixmap);
                setMode(m_savedMode);
                return;
            }
            // A page that already holds something is left alone and the picture gets a page of its
            // own. The lines below use m_currentPage again, so they count on addPageAfter() making
            // the new page current.
            if (m_currentPage && !m_currentPage->isPageEmpty(true))
                addPageAfter(QString());
            if (asObject) {
                m_currentPage->addImageItem(&pixmap);
            } else {
                QImage image = pixmap.toImage();
                // The arguments after the image are mode 1, spacing 1 and full opacity, in the
                // order that updateBackgroundImage() passes them.
                m_currentPage->setBackgroundImageItem(&image, 1, 1, 1.0);
            }
            setShowAll(true);
            // NoIndex turns off the scene's search tree. Adding and moving items gets cheaper,
            // while finding items at a point means going through them all.
            m_currentPage->setItemIndexMethod(QGraphicsScene::NoIndex);
            // A picture added as an object can be picked and moved at once, so the pointer stays.
            // A background cannot, so the user's earlier mode returns.
            if (asObject)
                setPointerMode();
            else
                setMode(m_savedMode);
            return;
        }
    }
    // Only a region grab gets this far. snapshotCleanup() empties m_desktop after each grab, so
    // normally a new window is made here with fresh connections; one that is still open is reused
    // without connecting it twice.
    if (!m_desktop) {
        // A top-level window of its own: it goes with the main window.
        m_desktop = std::make_unique<VLDesktop>(this);
        connect(m_desktop.get(), &VLDesktop::regionGrabbed, this, &Vellumo::snapshotGrabbed);
        connect(m_desktop.get(), &VLDesktop::cancelSnapshot, this, &Vellumo::snapshotCleanup);
    }
    // Over a still picture of the screen: a nearly transparent window needs
    // a compositing window manager, which we do not require.
    m_desktop->startGrab(false);
    // The method returns while the grab is still open. The outcome comes later, as regionGrabbed
    // or cancelSnapshot, and until then the other windows stay hidden.
    m_desktop->setCursor(Qt::CrossCursor);
    m_desktop->show();
    m_desktop->raise();
    m_desktop->activateWindow();
}

void Vellumo::snapshotGrabbed(QPixmap &pixmap)
{
    if (m_currentPage)
        m_currentPage->addImageItem(&pixmap);
    // This comes after the picture is added, because the pixmap is a reference handed over by the
    // grabbing window, which the cleanup closes.
    snapshotCleanup();
}

// Both outcomes of a region grab end here: a cancelled one directly, a finished one through
// snapshotGrabbed().
void Vellumo::snapshotCleanup()
{
    if (m_desktop) {
        // Its own signal may have brought us here: it goes once that returns.
        VLDesktop *done = m_desktop.release();
        // m_desktop is already empty at this point, so if closing the window led back here, this
        // block would be skipped and the window would not be deleted twice.
        done->close();
        done->deleteLater();
    }
    setShowAll(true);
    // A region is added as an object, so the pointer is wanted afterwards and not m_savedMode.
    setPointerMode();
}

// --- page background ----------------------------------------------------------

void Vellumo::initBackgroundSetting()
{
    // The dialog is made on first use and then kept. The early return also keeps the connections
    // below from being made again, which would apply each change more than once.
    if (m_backgroundSetting)
        return;
    // Made before the dialog, which is given a bare pointer to it. The window keeps ownership, so
    // the object must stay in place for as long as the dialog may call it.
    m_backgroundWindow = std::make_unique<WindowBackground>(this);
    m_backgroundSetting = new BackgroundSetting(this, m_backgroundWindow.get());
    connect(m_backgroundSetting, &BackgroundSetting::solidColorChanged, this,
            &Vellumo::updateBackgroundSolidColor);
    connect(m_backgroundSetting, &BackgroundSetting::gradientColorChanged, this,
            &Vellumo::updateBackgroundGradientColor);
    connect(m_backgroundSetting, &BackgroundSetting::gridLinesChanged, this,
            &Vellumo::updateBackgroundGridLines);
    // updateBackgroundImage() is overloaded, so the version that takes a path has to be named. The
    // QImage version is reached through WindowBackground instead.
    connect(m_backgroundSetting, &BackgroundSetting::imageChanged, this,
            QOverload<const QString &, int, int, qreal>::of(&Vellumo::updateBackgroundImage));
    connect(m_backgroundSetting, &BackgroundSetting::backgroundGridLinesVariables, this,
            &Vellumo::setCurrentBackgroundGridLinesVariables);
    connect(m_backgroundSetting, &BackgroundSetting::backgroundImageVariables, this,
            &Vellumo::setCurrentBackgroundImageVariables);
}

void Vellumo::pageBackgroundSet()
{
    initBackgroundSetting();
    // One dialog serves all pages, so it is filled from the current page each time before it
    // opens.
    setPreviewerBackgroundVariables();
    ModalQuestions::instance().runDialog(m_backgroundSetting);
}

void Vellumo::setPreviewerBackgroundVariables()
{
    initBackgroundSetting();
    BackgroundSetting *dialog = m_backgroundSetting;
    // Raised while the controls are loaded from the page. Both ways out lower it again, and a new
    // return added in between must do so too.
    dialog->m_filling = true;
    // The reset has to come before the page's values go in, or it would wipe them out.
    dialog->reset();
    // Done before the test for a background item, because a page can have a background colour and
    // no such item.
    setBackgroundSolidGradientColor();
    PageScene *page = m_currentPage;
    BackgroundImage *item = page ? page->backgroundItem() : nullptr;
    if (!item) {
        dialog->m_filling = false;
        return;
    }
    // The picture is looked for in three places, in this order: the remembered file if it still
    // decodes, the image kept in the item, and last the pixmap the page is showing.
    const QString &path = page->m_backgroundImagePath;
    if (!path.isEmpty() && dialog->previewer()->decodeImageFile(path)) {
        dialog->setPreviewBackgroundImage(path, page->m_imageScaleMode, page->getBackgroundImageTransp(),
                                          page->m_resampled, true);
    } else if (!item->m_image.isNull()) {
        dialog->setPreviewBackgroundExistImage(item, page->m_imageScaleMode, page->getBackgroundImageTransp(),
                                               page->m_resampled, true);
    } else if (!path.isEmpty() && !item->m_pixmap.isNull()) {
        // The file has gone since it was chosen: the picture the page shows
        // stands in for it, so that OK does not drop the background.
        QPixmap shown = item->m_pixmap;
        // A local object that is gone after this block, so the dialog must take what it needs from
        // it during the call and not keep the pointer.
        BackgroundImage standIn(shown, 0, 0, 1.0, shown.size(), true, 0);
        dialog->setPreviewBackgroundExistImage(&standIn, page->m_imageScaleMode,
                                               page->getBackgroundImageTransp(), page->m_resampled, true);
    }
    // The grid settings are loaded whichever picture was found above, and also when none was.
    dialog->setPreviewBackgroundGridLines(
        page->getBackgroundGridLineStyle(), page->getBackgroundGridLineLineWidth(),
        page->getBackgroundGridLineColor(), page->getBackgroundGridLineTransp(), page->m_hasGrid);
    dialog->m_filling = false;
    // Called once all values are in and m_filling is down again, so the preview is built from the
    // complete set.
    dialog->updateImage();
}

// m_backgroundSetting is used without a check, so initBackgroundSetting() must have run. A page
// without a background colour leaves the dialog as reset() left it.
void Vellumo::setBackgroundSolidGradientColor()
{
    PageScene *page = m_currentPage;
    if (!page || !page->hasBackgroundColor())
        return;
    if (page->m_solidBackground)
        m_backgroundSetting->setPreviewBackgroundSolidColor(page->m_solidColor, true, true, page->m_hasGrid);
    else
        m_backgroundSetting->setPreviewBackgroundGradientColor(
            page->m_gradientTopColor, page->m_gradientBottomColor, true, false, page->m_hasGrid);
}

// The update methods for the two kinds of colour give the page a new brush and then record the
// choice. The set methods they call only write the page's settings and leave the brush alone.
void Vellumo::updateBackgroundSolidColor(const QColor &color, bool colorOn, bool solid, bool gridLines)
{
    PageScene *page = m_currentPage;
    if (!page)
        return;
    page->setBackgroundBrush(QBrush(color, Qt::SolidPattern));
    setBackgroundSolidColor(color, colorOn, solid, gridLines);
}

void Vellumo::updateBackgroundGradientColor(const QColor &top, const QColor &bottom, bool colorOn, bool solid,
                                            bool gridLines)
{
    PageScene *page = m_currentPage;
    if (!page)
        return;
    const int w = int(page->sceneRect().width());
    const int h = int(page->sceneRect().height());
    const int x = w / 2;
    // Runs straight down the middle of the page: a scene of 1280 by 800 gives a line from (640, 0)
    // to (640, 800). These are fixed scene coordinates, so the gradient does not stretch if the
    // scene changes size later.
    QLinearGradient gradient(QPointF(x, 0), QPointF(x, h));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1.0, bottom);
    page->setBackgroundBrush(QBrush(gradient));
    page->setFocus(Qt::OtherFocusReason);
    setBackgroundGradientColor(top, bottom, colorOn, solid, gridLines);
}

void Vellumo::setBackgroundSolidColor(const QColor &color, bool colorOn, bool solid, bool gridLines)
{
    if (!m_currentPage)
        return;
    m_currentPage->m_solidColor = color;
    backgroundColorSet(colorOn);
    backgroundSolidSet(solid);
    backgroundGridLinesSet(gridLines);
}

void Vellumo::setBackgroundGradientColor(const QColor &top, const QColor &bottom, bool colorOn, bool solid,
                                         bool gridLines)
{
    if (!m_currentPage)
        return;
    // The solid colour is left as it was, just as setBackgroundSolidColor() leaves these two. The
    // page thus remembers both choices, and m_solidBackground tells which one counts.
    m_currentPage->m_gradientTopColor = top;
    m_currentPage->m_gradientBottomColor = bottom;
    backgroundColorSet(colorOn);
    backgroundSolidSet(solid);
    backgroundGridLinesSet(gridLines);
}

void Vellumo::updateBackgroundGridLines(bool grid, const QColor &color, int width, int spacing, qreal opacity,
                                        const QSize &size, int style)
{
    if (m_currentPage)
        m_currentPage->setBackgroundGridLinesItem(grid, color, width, spacing, opacity, size, style);
}

void Vellumo::updateBackgroundImage(const QString &path, int mode, int spacing, qreal opacity)
{
    if (m_currentPage)
        m_currentPage->setBackgroundImageItem(path, mode, spacing, opacity);
}

void Vellumo::updateBackgroundImage(QImage *image, int mode, int spacing, double opacity)
{
    // A null image is ignored and does not clear the background; removeBackgroundImageItem() is
    // there for that.
    if (m_currentPage && image)
        m_currentPage->setBackgroundImageItem(image, mode, spacing, opacity);
}

void Vellumo::setCurrentBackgroundGridLinesVariables(int style, int widthIndex, const QColor &color,
                                                     int transparency)
{
    if (m_currentPage)
        m_currentPage->setBackgroundGridLinesVariables(style, widthIndex, color, transparency);
}

void Vellumo::setCurrentBackgroundImageVariables(const QString &path, int mode, int transparency)
{
    if (m_currentPage)
        m_currentPage->setBackgroundImageVariables(path, mode, transparency);
}

void Vellumo::setDragDropBackgroundImage(QString const &path, bool fit)
{
    QImage image;
    if (!m_currentPage)
        return;
    // Read before anything on the page changes, so a bad file leaves the old background in place
    // and only brings up the message.
    if (!readImageFile(path, &image)) {
        showInformation(tr("Image file cannot be read.") + QLatin1Char(' ') + path);
        return;
    }
    // With fit the mode is 2, otherwise 0; the spacing is 4 and the opacity full in both cases.
    m_currentPage->setBackgroundImageItem(&image, fit ? 2 : 0, 4, 1.0);
    // The page was given pixels, not a file, so the path has to be recorded separately.
    // setPreviewerBackgroundVariables() looks here first when the background dialog is next
    // filled.
    m_currentPage->m_backgroundImagePath = path;
    if (BackgroundImage *item = m_currentPage->backgroundItem())
        item->m_fileName = path;
    setupFirstView();
    setupMainView();
    // A null rectangle asks the scene to redraw all of its area.
    m_currentPage->update(QRectF());
}

void Vellumo::setDragDropBackgroundImage(QString path)
{
    setDragDropBackgroundImage(path, false);
}

void Vellumo::cleanCurrentBackground()
{
    if (m_currentPage)
        m_currentPage->resetBackgroundSettings();
}

void Vellumo::removeBackgroundImageItem()
{
    if (m_currentPage)
        m_currentPage->removeBackgroundImageItem();
}

void Vellumo::backgroundColorSet(bool on)
{
    if (m_currentPage)
        m_currentPage->setHasBackgroundColor(on);
}

void Vellumo::backgroundSolidSet(bool on)
{
    if (m_currentPage)
        m_currentPage->m_solidBackground = on;
}

void Vellumo::backgroundGridLinesSet(bool on)
{
    if (m_currentPage)
        m_currentPage->m_hasGrid = on;
}

void Vellumo::backgroundOptionsset(bool on)
{
    if (m_currentPage)
        m_currentPage->setBackgroundOptionsSet(on);
}

// With no page the result is an invalid QColor, which isValid() tells apart from a real colour.
// The two gradient getters below do the same.
QColor Vellumo::getCurrentBackgroundSolidColor() const
{
    return m_currentPage ? m_currentPage->m_solidColor : QColor();
}

// Color1 is the upper end of the gradient and Color2 the lower one, as
// updateBackgroundGradientColor() paints them.
QColor Vellumo::getCurrentBackgroundGradientColor1() const
{
    return m_currentPage ? m_currentPage->m_gradientTopColor : QColor();
}

QColor Vellumo::getCurrentBackgroundGradientColor2() const
{
    return m_currentPage ? m_currentPage->m_gradientBottomColor : QColor();
}
