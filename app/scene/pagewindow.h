#pragma once
#include "base/shapemode.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

class AttributeManager;
class PageScene;
class QFocusEvent;
class QGraphicsItem;
class QMenu;
class QPainter;
class QTextBlockFormat;
class QTextCharFormat;
class QTextList;
class QWidget;
class ShapeTextItem;
class XMLStreamWriter;

// What the page view hands to the sheet that can cover part of the page.
// Positions are in viewport coordinates; true means the sheet used the event.
class PageCoverSheet
{
public:
    virtual bool isOn() const = 0;
    virtual bool onMouseDown(QPoint pos) = 0;
    virtual bool onMouseMove(QPoint pos) = 0;
    virtual bool onMouseUp(QPoint pos) = 0;
    virtual bool processSetCursor(QPoint pos) = 0;
    virtual void onPageDraw(QPainter *painter, QSize size) = 0;

protected:
    ~PageCoverSheet() = default;
};

// What a page, its items and its view need of the window that shows them.
// Pages and items live below the window and reach it only through this, so
// the drawing code builds and tests without the window's own subsystems.
class PageWindow
{
public:
    // --- drawing options and document state ---------------------------------
    struct DrawingOptions
    {
        bool smoothDrawing = true;
        bool autoGroup = false;
        int autoGroupTimeout = 2000;
        double autoGroupDistance = 150.0;
    };
    virtual DrawingOptions drawingOptions() const = 0;
    virtual AttributeManager *toolAttributes() const = 0;
    virtual void setDocumentModified() = 0;
    virtual void updateUndoRedoActions() = 0;
    virtual void displayMessage(QString text) = 0;
    virtual void itemSelected(bool selected) = 0;

    // --- the window and its view --------------------------------------------
    // The window as a widget: parent of page menus, source of its geometry
    // and font.
    virtual QWidget *windowWidget() = 0;
    virtual QWidget *currentView() const = 0;
    virtual PageScene *currentPage() const = 0;
    virtual ShapeMode::Mode getMode() const = 0;
    virtual void setMode(ShapeMode::Mode mode) = 0;
    virtual QRectF pageRect() const = 0;
    // The holder that new text boxes are made under.
    virtual QGraphicsItem *textBoxHolder() const = 0;
    virtual void setPointerMode() = 0;
    virtual QRect getMainRect() const = 0;
    virtual double zoomFactor() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual QString programTitle() const = 0;
    virtual QCursor toolCursor(ShapeMode::Mode mode) const = 0;
    virtual int getEraserPenSizeIndex() const = 0;
    virtual void eraserSizeChosen(int size) = 0;
    virtual int confirmToSaveAnnotateView() = 0;
    virtual void pageFocusIn(QFocusEvent *event) = 0;

    // Dropping files on the view.
    virtual bool isImageDropped() const = 0;
    virtual void setImageDropped(bool dropped) = 0;
    virtual void showFlip(int which, bool show) = 0;
    // The view closes the gallery during a drag; remembered so that a drop
    // opens it again.
    virtual void closeGalleryForDrag() = 0;
    virtual bool requestToSaveFile(bool exitWheel) = 0;
    virtual bool openDataFile(QString path) = 0;

    // --- items: data log, recorder, meeting synchronisation -----------------
    virtual bool isDataLogging() const = 0;
    virtual bool isRecording() const = 0;
    // True while the document is shared in a meeting.
    virtual bool isSharing() const = 0;
    // A stroke, shape or text box drawn or brought back (asNew: as a new
    // object for the meeting).
    virtual void itemFinished(QGraphicsItem *item, bool asNew) = 0;
    // An item moved, scaled, turned, recoloured... (the action code).
    virtual void itemChanged(int actionCode, QGraphicsItem *item) = 0;
    virtual void itemRemoved(QGraphicsItem *item) = 0;
    virtual void groupRecorded(QString &ids) = 0;
    virtual void ungroupRecorded(QString &ids) = 0;
    // The page XML streams of the data log and of the recorder; null while
    // they do not run.
    virtual XMLStreamWriter *dataLogWriter() = 0;
    virtual XMLStreamWriter *recorderWriter() = 0;

    // --- the text tool ------------------------------------------------------
    virtual bool hasTextTool() const = 0;
    virtual bool isTextToolVisible() const = 0;
    virtual void showTextTool(ShapeTextItem *item) = 0;
    virtual void hideTextTool() = 0;
    // Back to the default font and colour, for a new text box.
    virtual void resetTextTool() = 0;
    // Shows the box's formats again, keeping the tool's choices.
    virtual void refreshTextTool() = 0;
    // True once when a colour dialog of the tool was just opened.
    virtual bool takeTextToolColorDialogOpen() = 0;
    virtual void textCharFormatChanged(const QTextCharFormat &format) = 0;
    virtual void textBlockFormatChanged(const QTextBlockFormat &format) = 0;
    virtual void textListFormatChanged(const QTextList *list) = 0;

    // --- menus ----------------------------------------------------------------
    virtual void itemMenuAboutToShow() = 0;
    // Fills the menu of a right click on the empty page or on a group.
    virtual void fillPageMenu(QMenu *menu) = 0;
    virtual void fillGroupMenu(QMenu *menu, bool severalSelected) = 0;

    // The window of a page's parent object, if it is one.
    static PageWindow *of(QObject *object);

protected:
    ~PageWindow() = default;
};

inline PageWindow *PageWindow::of(QObject *object)
{
    return dynamic_cast<PageWindow *>(object);
}
