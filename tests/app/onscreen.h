#pragma once
// What a view shows on the screen, for pixel comparisons of its paints.
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// The viewport painted as the window paints it (a render() paints item by
// item), read back from the window's pixels.
inline QImage shownOnScreen(QGraphicsView &view)
{
    QWidget *port = view.viewport();
    port->repaint();
    const QPoint at = port->mapTo(port->window(), QPoint());
    return QGuiApplication::primaryScreen()
        ->grabWindow(port->window()->winId(), at.x(), at.y(), port->width(), port->height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
