#pragma once

// Drives a page with scene mouse events, as the view would: the one left
// button held from press to release.
#include "scene/pagescene.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>

inline void sendPageMouse(PageScene *page, QEvent::Type type, QPointF pos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(page, &event);
}
