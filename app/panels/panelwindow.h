#pragma once
#include <QString>

class QWidget;

// What the gallery, its list and the corner flips need of the main window.
// They live below the window and reach it only through this.
class GalleryWindow
{
public:
    // The drag of the moment ended in a drop (true) or has just started.
    virtual void setImageDropped(bool dropped) = 0;
    // Shows or hides the top (0) or bottom (1) corner flip.
    virtual void showFlip(int which, bool show) = 0;
    // Makes the picture file the current page's background (scaled to fit
    // with fit true); a file that is no picture changes nothing.
    virtual void setDragDropBackgroundImage(const QString &path, bool fit) = 0;
    // Set while the gallery's tab is pressed: the window's mouse moves then
    // resize the gallery.
    virtual void setGalleryResizing(bool resizing) = 0;
    // Remembers the gallery body's height once a resize by the tab ends.
    virtual void adjustGallerySize() = 0;
    virtual void closeGallery() = 0;

protected:
    ~GalleryWindow() = default;
};

class QObject;
class StateManager;

// What the connect panel needs of the main window.
class ConnectWindow
{
public:
    // Emits nothing the panel needs; has the slot showConnect().
    virtual QObject *connectWindowObject() = 0;
    virtual QWidget *connectWindowWidget() = 0;
    virtual QString connectWindowTitle() const = 0;
    // The meeting synchronisation of the moment; null without one.
    virtual StateManager *connectMeeting() const = 0;

protected:
    ~ConnectWindow() = default;
};
