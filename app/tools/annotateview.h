#pragma once
#include "scene/vlview.h"

#include <QLabel>

class QKeyEvent;

// What the annotation view asks of the main window besides the page view's
// needs: undo and redo from the keyboard.
class AnnotateWindow
{
public:
    virtual void undoActionCB() = 0;
    virtual void redoActionCB() = 0;

protected:
    ~AnnotateWindow() = default;
};

// The page view of desktop annotation: a second view of the main window that
// shows the annotation page as a frameless full-screen window over the
// desktop. The window drives it (shows, hides, hands it the page); the view
// adds the saved-to-page picture that flashes in its centre, and undo and
// redo from the keyboard.
class AnnotateView : public VLView
{
    Q_OBJECT
public:
    AnnotateView(PageWindow *window, AnnotateWindow *mainWindow);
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

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeSaveImage();

    AnnotateWindow *m_mainWindow;
    QLabel m_saveImageLabel;
    int m_flashMs = 2000;
};
