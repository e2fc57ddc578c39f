/*
 * Turns a page corner into a drop target that hands one dragged picture path to the gallery window
 * as background. Entering shows the window's flips 0 and 1 and leaving hides both, while a drop
 * hides this corner and stops the view's drag timer.
 */
#include "cornerflip.h"

#include "panelwindow.h"
#include "scene/vlview.h"

#include <QDragEnterEvent>
#include <QMimeData>

CornerFlip::CornerFlip(GalleryWindow *window, VLView *view) : QLabel(view), m_window(window), m_view(view)
{
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setStyleSheet(QStringLiteral("QLabel {background: transparent;}"));
    if (view)
        connect(this, &CornerFlip::killDragTimer, view, &VLView::killDragTimer);
}

void CornerFlip::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_window) {
        m_window->showFlip(0, true);
        m_window->showFlip(1, true);
    }
    const QMimeData *data = event->mimeData();
    if (data
        && (data->hasFormat(QStringLiteral("text/uri-list"))
            || data->hasFormat(QStringLiteral("text/plain"))))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CornerFlip::dragMoveEvent(QDragMoveEvent *event)
{
    // Needs no format check, as moves follow only after dragEnterEvent has accepted the drag.
    event->acceptProposedAction();
}

void CornerFlip::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (m_window) {
        m_window->showFlip(0, false);
        m_window->showFlip(1, false);
    }
    QLabel::dragLeaveEvent(event);
}

void CornerFlip::dropEvent(QDropEvent *event)
{
    emit killDragTimer();
    hide();
    if (m_window)
        m_window->setImageDropped(true);
    const QMimeData *data = event->mimeData();
    const QString text = data && data->hasFormat(QStringLiteral("text/plain")) ? data->text() : QString();
    if (text.isEmpty())
        return;
    // The gallery joins several dragged paths with semicolons: "a.png;b.png" gives two parts and
    // sets no background.
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 1)
        return;
    if (!parts.first().endsWith(QLatin1String(".swf"), Qt::CaseInsensitive) && m_window)
        m_window->setDragDropBackgroundImage(parts.first(), true);
    event->acceptProposedAction();
}
