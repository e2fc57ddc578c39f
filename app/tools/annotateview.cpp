#include "annotateview.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kSaveImageSize = 128;

// All screens together, as the desktop picture covers them.
QRect desktopRect()
{
    QRect whole;
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        whole = whole.united(screen->geometry());
    return whole;
}

} // namespace

AnnotateView::AnnotateView(PageWindow *window) : VLView(window), m_saveImageLabel(this)
{
    m_saveImageLabel.setPixmap(QPixmap(QStringLiteral(":/images/save_to_vellumo.png")));
    m_saveImageLabel.resize(kSaveImageSize, kSaveImageSize);
    placeSaveImage();
    m_saveImageLabel.hide();
}

AnnotateView::~AnnotateView() = default;

void AnnotateView::placeSaveImage()
{
    const QRect desktop = desktopRect();
    m_saveImageLabel.move(desktop.width() / 2 - kSaveImageSize / 2,
                          desktop.height() / 2 - kSaveImageSize / 2);
}

void AnnotateView::showSaveImage(bool show)
{
    if (!show) {
        m_saveImageLabel.hide();
        return;
    }
    placeSaveImage();
    m_saveImageLabel.show();
    m_saveImageLabel.raise();
    QTimer::singleShot(m_flashMs, this, &AnnotateView::hideSaveImage);
}

void AnnotateView::hideSaveImage()
{
    m_saveImageLabel.hide();
}
