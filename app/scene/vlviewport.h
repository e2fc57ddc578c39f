#pragma once

#include <QBackingStore>
#include <QPainter>
#include <QWidget>

// The view's viewport. While the view fills its paint cache, every painter
// opened on the viewport (QGraphicsView's own) paints into the cache's image
// instead, with the viewport still the widget items are painted for.
class VLViewport : public QWidget
{
public:
    void redirect(QPainter *painter) { m_painter = painter; }
    // Whether this paint goes to the window's backing store, not to a
    // render() or grab().
    bool paintsToScreen() const
    {
        QPoint offset;
        QPaintDevice *device = QWidget::redirected(&offset);
        QBackingStore *store = window()->backingStore();
        return device && store && device == store->paintDevice() && !QWidget::sharedPainter();
    }

protected:
    QPainter *sharedPainter() const override { return m_painter ? m_painter : QWidget::sharedPainter(); }
    QPaintDevice *redirected(QPoint *offset) const override
    {
        if (!m_painter)
            return QWidget::redirected(offset);
        if (offset)
            *offset = QPoint();
        return m_painter->device();
    }

private:
    QPainter *m_painter = nullptr;
};
