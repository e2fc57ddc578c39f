#pragma once
#include <QLabel>

class GalleryWindow;
class VLView;

// A turned-up page corner on the page view that takes a picture dragged
// from the gallery and makes it the page background.
class CornerFlip : public QLabel
{
    Q_OBJECT
public:
    CornerFlip(GalleryWindow *window, VLView *view);

signals:
    // A drop landed here: the view stops its drag timer.
    void killDragTimer();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    GalleryWindow *m_window;
    VLView *m_view;
};
