/*
 * Shows the page view used for annotation, with a picture that flashes in the middle of the
 * desktop and hides itself by a timer. Undo and redo keys go to the annotation window before the
 * page sees them.
 */
#include "annotateview.h"

#include <screenfacts.h>

#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>

namespace {

constexpr int kSaveImageSize = 128;

} // namespace

// The label is a member as well as a child widget. It is destroyed first and leaves the child
// list, so it is not deleted twice.
AnnotateView::AnnotateView(PageWindow *window, AnnotateWindow *mainWindow)
    : VLView(window), m_mainWindow(mainWindow), m_saveImageLabel(this)
{
    m_saveImageLabel.setPixmap(QPixmap(QStringLiteral(":/images/save_to_vellumo.png")));
    m_saveImageLabel.resize(kSaveImageSize, kSaveImageSize);
    placeSaveImage();
    m_saveImageLabel.hide();
}

AnnotateView::~AnnotateView() = default;

void AnnotateView::placeSaveImage()
{
    const QRect desktop = ScreenFacts::instance().desktopGeometry();
    // On a desktop of 1920 by 1080 the corner is (896, 476).
    m_saveImageLabel.move(desktop.width() / 2 - kSaveImageSize / 2,
                          desktop.height() / 2 - kSaveImageSize / 2);
}

void AnnotateView::showSaveImage(bool show)
{
    if (!show) {
        m_saveImageLabel.hide();
        return;
    }
    // Placed anew each time, since the desktop may have changed size.
    placeSaveImage();
    m_saveImageLabel.show();
    m_saveImageLabel.raise();
    // Precise: a coarse timer of 2000 ms may fire up to 5 % early.
    QTimer::singleShot(m_flashMs, Qt::PreciseTimer, this, &AnnotateView::hideSaveImage);
}

void AnnotateView::hideSaveImage()
{
    m_saveImageLabel.hide();
}

void AnnotateView::keyPressEvent(QKeyEvent *event)
{
    if (m_mainWindow) {
        if (event->matches(QKeySequence::Undo))
            m_mainWindow->undoActionCB();
        else if (event->matches(QKeySequence::Redo))
            m_mainWindow->redoActionCB();
    }
    // The page still sees every key: it ends annotation on Escape.
    VLView::keyPressEvent(event);
}
