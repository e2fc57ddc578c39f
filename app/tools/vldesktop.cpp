/*
 * Lets the user drag a rectangle and emits the pixels beneath it. startGrab comes first and picks
 * the source: a still picture shown as the window's background, or the live screen. A press places
 * the band, moves stretch it, and the release cuts or grabs the region and emits regionGrabbed.
 * The right button or Escape emits cancelSnapshot; closing the window is left to the receiver.
 */
#include "vldesktop.h"

#include <screenfacts.h>
#include <screengrabber.h>

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

SnapRubberBand::SnapRubberBand(Shape shape, QWidget *parent)
    : QRubberBand(shape, parent), m_pen(QColor(52, 103, 154), 6, Qt::DashLine)
{
}

void SnapRubberBand::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(m_pen);
    painter.setBrush(Qt::NoBrush);
    painter.setOpacity(0.9);
    painter.drawRect(event->rect());
}

void SnapRubberBand::resizeEvent(QResizeEvent *event)
{
    QRubberBand::resizeEvent(event);
    update(QRect(m_origin, size()));
}

VLDesktop::VLDesktop(QWidget *parent) : QWidget(parent)
{
    setGeometry(ScreenFacts::instance().primaryGeometry());
    // Becoming a top-level window ends the parent's ownership, so whoever created it must delete
    // it. setParent also leaves it hidden until shown.
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    setCursor(Qt::CrossCursor);
}

VLDesktop::~VLDesktop()
{
    qDebug() << "~VLDesktop() is called";
}

void VLDesktop::startGrab(bool live)
{
    m_live = live;
    if (live) {
        // Nearly transparent, the window lets the screen show through while it still receives the
        // mouse.
        setWindowOpacity(0.1);
        return;
    }
    // The same picture serves as the window's background and as the source the release cuts from.
    m_pixmap = ScreenGrabber::instance().grabPrimary();
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(m_pixmap));
    setPalette(pal);
    setAutoFillBackground(true);
}

void VLDesktop::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPoint = event->pos();
        // The band is created at the first press, then reused.
        if (!m_rubberBand)
            m_rubberBand = new SnapRubberBand(QRubberBand::Rectangle, this);
        m_rubberBand->m_origin = m_pressPoint;
        m_rubberBand->setGeometry(QRect(m_pressPoint, QSize()));
        m_rubberBand->show();
        if (!m_selection.contains(m_pressPoint)) {
            m_selection = QRectF();
            setCursor(Qt::CrossCursor);
        }
    } else if (event->button() == Qt::RightButton) {
        m_selection = QRectF();
        setCursor(Qt::ArrowCursor);
        emit cancelSnapshot();
    }
    QWidget::mousePressEvent(event);
}

void VLDesktop::mouseMoveEvent(QMouseEvent *event)
{
    // normalized allows dragging up or left, where the end point lies before the press point.
    if (m_rubberBand)
        m_rubberBand->setGeometry(QRect(m_pressPoint, event->pos()).normalized());
    QWidget::mouseMoveEvent(event);
}

void VLDesktop::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_rubberBand && m_rubberBand->isVisible()) {
        m_selection = QRectF(m_rubberBand->geometry());
        m_rubberBand->hide();
        if (m_selection.width() != 0 || m_selection.height() != 0) {
            if (m_live) {
                m_pixmap = ScreenGrabber::instance().grabRect(
                    QRect(int(m_selection.x()), int(m_selection.y()), int(m_selection.width()),
                          int(m_selection.height())));
            } else {
                // From here m_pixmap holds the cut region instead of the whole screen.
                m_pixmap = m_pixmap.copy(m_selection.toRect());
            }
            setCursor(Qt::ArrowCursor);
            QWidget::mouseReleaseEvent(event);
            // The signal passes a reference to the member itself, so a receiver must copy what it
            // wants to keep.
            emit regionGrabbed(m_pixmap);
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void VLDesktop::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        emit cancelSnapshot();
    QWidget::keyPressEvent(event);
}
