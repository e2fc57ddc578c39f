/*
 * Fits the page into the main window's page area, picks the cursor for the current tool and turns
 * dropped files into page items or an opened document. Presses, moves and releases go to the cover
 * sheet first and on to QGraphicsView only if the sheet does not take them. The cursor is set
 * lazily: a flag marks it as out of date, and updateCursor(), run on entering and on moves,
 * applies it and clears the flag. An accepted drag starts a timer that may close the gallery; a
 * drop stops it.
 */
#include "vlview.h"
#include "scene/vlviewport.h"

#include "base/attributemanager.h"
#include "base/constants.h"
#include "base/helpers.h"
#include "base/imagefile.h"
#include "scene/pagescene.h"
#include "scene/viewpaintcache.h"

#include <modalquestions.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDragEnterEvent>
#include <QGraphicsPixmapItem>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

VLView::VLView(PageWindow *window, QWidget *parent)
    : QGraphicsView(parent), m_paintCache(std::make_unique<ViewPaintCache>()), m_Vellumo(window)
{
    m_viewport = new VLViewport;
    setViewport(m_viewport);
    connect(this, &QGraphicsView::rubberBandChanged, this, &VLView::rubberBandMoved);
    // paintBackgroundAsView() reads this mode too and imitates the background pixmap it brings, so
    // the two must agree.
    setCacheMode(QGraphicsView::CacheBackground);
    setAcceptDrops(true);
    horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    if (Runtime::isWindowsOS()) {
        horizontalScrollBar()->setStyleSheet(horizontalScrollBarStyle);
        verticalScrollBar()->setStyleSheet(verticalScrollBarStyle);
    }
}

// Defined here, where ViewPaintCache is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
VLView::~VLView() = default;

double VLView::viewScale() const
{
    return m_Vellumo ? m_Vellumo->zoomFactor() : 1.0;
}

// Tries the full width first and takes the full height instead when the page would come out too
// tall. With an area of 1000 x 700 outside full screen and a page of 1600 x 1200, f is 0.75 and
// the room 990 x 680; a height of 742 does not fit, so the view becomes 906 x 680 at (47, 10). A
// secondary view is never placed here.
void VLView::updateVLView(bool)
{
    if (m_secondaryView || !m_Vellumo)
        return;
    const QRect area = m_Vellumo->getMainRect();
    const int mw = area.width();
    const int mh = area.height();
    const bool full = m_Vellumo->isFullScreen();
    const QRectF s = sceneRect();
    // An empty page has no ratio, and the division below needs a width.
    if (s.width() <= 0)
        return;
    const double f = s.height() / s.width();
    const int aw = full ? mw : mw - 10;
    const int ah = full ? mh : mh - 20;
    int w, h, x, y;
    h = int(float(f * aw));
    if (h < ah) {
        w = aw;
        x = (mw - w) / 2;
        y = (mh - h) / 2;
    } else {
        w = f > 0 ? int(float(ah / f)) : aw;
        h = ah;
        x = (mw - w) / 2;
        y = (mh - ah) / 2;
    }
    if (full)
        emit setToolBarGeometry(x, y, w, h);
    setGeometry(x, y, w, h);
    // Outside full screen the axes are scaled separately, so the page follows the rounded width
    // and height instead of leaving strips at the sides.
    fitInView(s, full ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
}

void VLView::resizeEvent(QResizeEvent *event)
{
    // At any other zoom the transform is left alone. The setGeometry() inside can bring a nested
    // resize event; that ends once the view already has the geometry asked for.
    if (m_Vellumo && m_Vellumo->zoomFactor() == 1.0)
        updateVLView();
    QGraphicsView::resizeEvent(event);
}

void VLView::updateCursor()
{
    if (m_coverSheet && m_coverSheet->processSetCursor(mapFromGlobal(QCursor::pos()))) {
        // Kept set while the sheet decides the cursor, so that the tool's cursor comes back on the
        // first move the sheet does not claim.
        m_cursorRefresh = true;
        return;
    }
    if (!m_cursorRefresh || !m_Vellumo)
        return;
    const ShapeMode::Mode mode = m_Vellumo->getMode();
    QCursor cursor;
    switch (mode) {
    case ShapeMode::Pen:
        cursor = m_Vellumo->toolCursor(ShapeMode::Pen);
        break;
    case ShapeMode::Highlighter:
        cursor = m_Vellumo->toolCursor(ShapeMode::Highlighter);
        break;
    case ShapeMode::Text:
        cursor = QCursor(Qt::IBeamCursor);
        break;
    case ShapeMode::ShadedEllipse:
    case ShapeMode::Image:
    case ShapeMode::Pointer:
        cursor = QCursor(Qt::ArrowCursor);
        break;
    case ShapeMode::Eraser: {
        // 0 stands for not yet known: the width is then read from the tool attributes and kept
        // until setEraserSizeIndex() replaces it.
        if (m_eraserSize == 0 && m_Vellumo->toolAttributes())
            m_eraserSize = m_Vellumo->toolAttributes()->currentEraserWidth();
        QString image;
        switch (m_eraserSize) {
        case 1:
            image = eraserCursorImage4;
            break;
        case 2:
            image = eraserCursorImage3;
            break;
        case 3:
            image = eraserCursorImage2;
            break;
        case 4:
            image = eraserCursorImage1;
            break;
        default:
            image = eraserCursorImage;
            break;
        }
        QPixmap pixmap(image);
        if (pixmap.isNull()) {
            qDebug() << "Cannot set eraser cursor!";
            // The refresh flag stays set, so the next call tries again.
            return;
        }
        cursor = QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
        break;
    }
    default:
        // Depends on the order of the enum: a mode without a case of its own gets the arrow if it
        // comes after Eraser, and its tool cursor if it comes before.
        if (mode > ShapeMode::Eraser)
            cursor = QCursor(Qt::ArrowCursor);
        else
            cursor = m_Vellumo->toolCursor(mode);
        break;
    }
    setCursor(cursor);
    // Switching the drag mode makes the viewport take the new cursor at once.
    const DragMode previous = dragMode();
    setDragMode(QGraphicsView::ScrollHandDrag);
    setDragMode(previous);
    m_cursorRefresh = false;
}

void VLView::mousePressEvent(QMouseEvent *event)
{
    if (m_coverSheet && m_coverSheet->onMouseDown(event->pos()))
        return;
    QGraphicsView::mousePressEvent(event);
}

void VLView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_coverSheet && m_coverSheet->onMouseUp(event->pos()))
        return;
    QGraphicsView::mouseReleaseEvent(event);
}

void VLView::mouseMoveEvent(QMouseEvent *event)
{
    // A move taken by the sheet skips updateCursor() as well.
    if (m_coverSheet && m_coverSheet->onMouseMove(event->pos()))
        return;
    QGraphicsView::mouseMoveEvent(event);
    updateCursor();
}

void VLView::enterEvent(QEvent *event)
{
    m_cursorRefresh = true;
    updateCursor();
    QGraphicsView::enterEvent(event);
}

void VLView::leaveEvent(QEvent *event)
{
    QGraphicsView::leaveEvent(event);
}

// --- drag and drop -------------------------------------------------------------

void VLView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data
        || (!data->hasFormat(QStringLiteral("text/uri-list"))
            && !data->hasFormat(QStringLiteral("text/plain")))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QString text = data->text();
    // Only a single file counts here, since a semicolon separates several, as in dropEvent().
    if (!text.isEmpty() && !text.contains(QLatin1Char(';')) && text.endsWith(QLatin1String(".png"))) {
        // An image dragged from the gallery.
        if (m_Vellumo) {
            // checkDropAction() reads this to tell whether the drop came before the timer ran out.
            m_Vellumo->setImageDropped(false);
            m_Vellumo->showFlip(0, true);
            m_Vellumo->showFlip(1, true);
        }
    }
    // Entering again restarts the wait, and the old timer must go first or its id would be lost
    // and it would keep firing.
    if (m_dragTimerId)
        killTimer(m_dragTimerId);
    m_dragTimerId = startTimer(m_dragTimeoutMs);
}

void VLView::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void VLView::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (m_Vellumo) {
        m_Vellumo->showFlip(0, false);
        m_Vellumo->showFlip(1, false);
    }
    // The drag timer is not stopped here, so checkDropAction() can still run after the drag has
    // left.
    QGraphicsView::dragLeaveEvent(event);
}

void VLView::timerEvent(QTimerEvent *event)
{
    // An id of 0 means no drag timer; timers of the base classes are passed on.
    if (event->timerId() == m_dragTimerId && m_dragTimerId != 0) {
        checkDropAction();
        return;
    }
    QGraphicsView::timerEvent(event);
}

void VLView::checkDropAction()
{
    if (m_Vellumo && !m_Vellumo->isImageDropped())
        m_Vellumo->closeGalleryForDrag();
    // Qt timers repeat until killed; this makes the drag timer fire once.
    killDragTimer();
}

void VLView::killDragTimer()
{
    if (m_dragTimerId)
        killTimer(m_dragTimerId);
    m_dragTimerId = 0;
}

QString VLView::getUrlFileName(QDropEvent *event) const
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return QString();
    // Only the first URL is used, and one that is not a local file gives an empty string.
    return urls.first().toLocalFile();
}

void VLView::dropEvent(QDropEvent *event)
{
    // Stopped before anything else, so that the timer cannot fire during a message box opened
    // below.
    killDragTimer();
    if (!m_Vellumo)
        return;
    m_Vellumo->setImageDropped(true);
    const QMimeData *data = event->mimeData();
    QString text;
    if (data && data->hasFormat(QStringLiteral("text/plain")))
        text = data->text();
    else if (data && data->hasFormat(QStringLiteral("text/uri-list")))
        text = getUrlFileName(event);
    if (text.isEmpty())
        return;

    // data is not null here, as text could only be filled from it.
    const bool hasUrls = data->hasFormat(QStringLiteral("text/uri-list"));
    const QStringList parts = text.split(QLatin1Char(';'));
    int placed = 0;
    for (QString part : parts) {
        if (Runtime::isLinuxOS()) {
            if (part.startsWith(QLatin1String("smb://"))) {
                ModalQuestions::instance().message(
                    QMessageBox::Critical, this, m_Vellumo->programTitle(),
                    tr("Drag and drop files from server is not yet supported.\n") + part, QMessageBox::Ok,
                    QMessageBox::Ok);
                // Ends the whole drop; images placed from earlier parts stay on the page.
                return;
            }
            const QStringList pieces = part.split(QStringLiteral("://"));
            if (hasUrls && (part.contains(QLatin1Char('%')) || part.contains(QStringLiteral("://")))) {
                const QString local = getUrlFileName(event);
                if (!local.isEmpty())
                    part = local;
            } else if (!hasUrls && part.contains(QStringLiteral("://"))) {
                part = pieces.value(1);
            }
            qDebug() << " drop file " << part;
            if (part.isEmpty()) {
                qDebug() << "Invalid file: " << part;
                return;
            }
            part = part.trimmed();
        }

        const QString lower = part.toLower();
        PageScene *page = m_Vellumo->currentPage();
        if (lower.endsWith(QLatin1String(".swf")) || lower.endsWith(QLatin1String(".flv"))) {
            if (page)
                page->addFlashItem(part, nullptr);
            m_Vellumo->displayMessage(QStringLiteral("Drag/drop flash file ") + part);
            // Does not count towards placed, so it does not shift the images that follow.
            continue;
        }
        if (lower.endsWith(QLatin1String(".ovl"))) {
            // The file is opened only when requestToSaveFile() returns false; either way the
            // remaining parts are dropped.
            if (!m_Vellumo->requestToSaveFile(false)) {
                m_Vellumo->openDataFile(part);
                m_Vellumo->displayMessage(QStringLiteral("Drag/drop OVL file ") + part);
            }
            return;
        }
        QImage image;
        if (!readImageFile(part, &image)) {
            m_Vellumo->displayMessage(QStringLiteral("Invalid image file: ") + part);
            // The user is told, as Import Image tells.
            if (page) {
                QPixmap none;
                page->addImageItem(&none);
            }
            return;
        }
        const QPointF p = mapToScene(event->pos());
        m_Vellumo->setPointerMode();
        if (page) {
            // Centres the image on the drop point and moves each further one 20 units right and
            // down, so that they do not hide each other. Dropped at (300, 200), two images of 100
            // x 60 get their corners at (250, 170) and (270, 190).
            const QPointF topLeft(p.x() + 20 * placed - image.width() / 2,
                                  p.y() + 20 * placed - image.height() / 2);
            page->addImage(part, image, topLeft);
        }
        ++placed;
    }
    event->accept();
}
