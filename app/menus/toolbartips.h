#pragma once
#include <QObject>

class QToolBar;

// Shows the tool tips of a tool bar's buttons beside the bar, on the side
// that faces the window's middle. Under the pointer, as Qt places them, they
// would cover the labels of the neighbouring buttons.
class ToolBarTips : public QObject
{
public:
    // Watches every button the bar holds now; the bar owns this object.
    explicit ToolBarTips(QToolBar *bar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolBar *m_bar;
};
