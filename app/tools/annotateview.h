#pragma once
#include "scene/vlview.h"

#include <QLabel>

// The page view of desktop annotation: a second view of the main window that
// shows the annotation page as a frameless full-screen window over the
// desktop. The window drives it (shows, hides, hands it the page); the view
// adds the saved-to-page picture that flashes in its centre.
class AnnotateView : public VLView
{
    Q_OBJECT
public:
    explicit AnnotateView(PageWindow *window);
    ~AnnotateView() override;

    // The area the desktop picture covers: the window sets it when
    // annotation starts.
    int drawingWidth = 0;
    int drawingHeight = 0;

    // Shows the saved-to-page picture centred on the desktop for the flash
    // time, or hides it at once.
    void showSaveImage(bool show);
    const QLabel &saveImageLabel() const { return m_saveImageLabel; }
    // How long the picture stays; tests shorten it.
    void setSaveImageFlashMs(int ms) { m_flashMs = ms; }

public slots:
    void hideSaveImage();

private:
    void placeSaveImage();

    QLabel m_saveImageLabel;
    int m_flashMs = 2000;
};
