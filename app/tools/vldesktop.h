#pragma once
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QRubberBand>
#include <QWidget>

// The dashed rectangle drawn while a snapshot region is dragged.
class SnapRubberBand : public QRubberBand
{
    Q_OBJECT
public:
    SnapRubberBand(Shape shape, QWidget *parent);

    QPoint m_origin;
    QPalette m_palette;
    QPen m_pen;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// The region grabber: a frameless window over the primary screen on which
// the user drags the rectangle to capture, over a still picture of the
// screen (or, live, over the screen seen through the window).
class VLDesktop : public QWidget
{
    Q_OBJECT
public:
    explicit VLDesktop(QWidget *parent = nullptr);
    ~VLDesktop() override;

    QRectF m_selection;
    QPoint m_pressPoint;
    QPixmap m_pixmap;
    bool m_live = false;
    SnapRubberBand *rubberBand() const { return m_rubberBand; }

signals:
    void regionGrabbed(QPixmap &pixmap);
    void cancelSnapshot();

public slots:
    void startGrab(bool live);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SnapRubberBand *m_rubberBand = nullptr;
};
