#include "toolbartips.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {

// The label Qt shows a tip in: a top-level widget of its own.
QWidget *shownTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    return nullptr;
}

} // namespace

ToolBarTips::ToolBarTips(QToolBar *bar) : QObject(bar), m_bar(bar)
{
    for (QToolButton *button : bar->findChildren<QToolButton *>())
        button->installEventFilter(this);
}

bool ToolBarTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto *button = static_cast<QWidget *>(watched);
    const QString text = button->toolTip();
    if (text.isEmpty())
        return false;
    const QPoint pointer = static_cast<QHelpEvent *>(event)->globalPos();
    QToolTip::showText(pointer, text, button, button->rect());
    QWidget *tip = shownTip();
    QWidget *window = m_bar->window();
    if (!tip || !window)
        return true;
    const QRect bar(m_bar->mapToGlobal(QPoint(0, 0)), m_bar->size());
    const QRect screen = (button->screen() ? button->screen() : QGuiApplication::primaryScreen())->geometry();
    // Away from the labels: above a bar in the window's lower half, below
    // one in its upper half, or the other way when the screen ends there.
    const bool barBelowMiddle = m_bar->mapTo(window, QPoint(0, 0)).y() > window->height() / 2;
    const int above = bar.top() - 2 - tip->height();
    const int below = bar.bottom() + 3;
    int y = barBelowMiddle ? above : below;
    if (y < screen.top() || y + tip->height() > screen.bottom() + 1)
        y = barBelowMiddle ? below : above;
    const int x = qBound(screen.left(), pointer.x() - tip->width() / 2, screen.right() + 1 - tip->width());
    tip->move(x, y);
    return true;
}
