#pragma once
#include "base/shapemode.h"
#include "scene/pagewindow.h"

#include <QCursor>
#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QRectF>

class ActionManager;
class ActionRecorder;
class AttributeManager;
class CCoverSheet;
class LogFile;
class OrvixMonitor;
class PageScene;
class QAction;
class QGraphicsItem;
class QGraphicsWidget;
class QMenu;
class QUndoGroup;
class ShapeTextItem;
class StateManager;
class VLTextTool;
class VLObjectActions;
class XMLStreamWriter;
class VLView;

// The main window of the whiteboard application. It builds the pages, the
// view and the subsystems above them and wires them together; pages, items
// and the view reach it only as their PageWindow.
class Vellumo : public QMainWindow, public PageWindow
{
    Q_OBJECT
public:
    explicit Vellumo(QWidget *parent = nullptr);
    ~Vellumo() override;

    // Options read by pages.
    bool m_smoothDrawing = true;
    bool m_autoGroup = true;
    int m_autoGroupTimeout = 2000;
    double m_autoGroupDistance = 150.0;

    // Components.
    AttributeManager *m_attributeManager = nullptr;
    StateManager *m_stateManager = nullptr;
    LogFile *m_logFile = nullptr;
    ActionRecorder *m_actionRecorder = nullptr;
    ActionManager *m_actionManager = nullptr;
    OrvixMonitor *m_orvixMonitor = nullptr; // from initWheel until the window goes
    QUndoGroup *m_undoGroup = nullptr;
    PageScene *m_currentPage = nullptr;
    VLView *m_view = nullptr;
    QGraphicsWidget *m_textBoxHolder = nullptr;
    CCoverSheet *m_coverSheet = nullptr;
    VLTextTool *m_textTool = nullptr;
    QList<PageScene *> m_pages;

    // Document and view state.
    bool m_documentModified = false;
    bool m_documentModifiedSinceAutosave = false;
    bool m_fullScreen = false;
    double m_zoomFactor = 1.0;
    QRectF m_pageRect;
    QString m_programTitle;
    bool m_imageDropped = false;
    bool m_galleryClosedByView = false;
    bool m_annotating = false;
    QCursor m_penCursor;
    QCursor m_highlighterCursor;
    QCursor m_shapeCursor;
    QList<QGraphicsItem *> m_copyList;

    // Actions and menus. The object edit actions are created by the edit
    // actions and stay null until then.
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteAction = nullptr;
    QAction *m_selectAllAction = nullptr;
    QAction *m_duplicateAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_groupAction = nullptr;
    QAction *m_ungroupAction = nullptr;
    QAction *m_bringToFrontAction = nullptr;
    QAction *m_sendToBackAction = nullptr;
    QAction *m_bringForwardAction = nullptr;
    QAction *m_sendBackwardAction = nullptr;
    QAction *m_deleteObjectAction = nullptr;
    QAction *m_alignLeftAction = nullptr;
    QAction *m_alignCenterAction = nullptr;
    QAction *m_alignRightAction = nullptr;
    QAction *m_alignTopAction = nullptr;
    QAction *m_alignMiddleAction = nullptr;
    QAction *m_alignBottomAction = nullptr;
    QAction *m_rotateRightAction = nullptr;
    QAction *m_rotateLeftAction = nullptr;
    QAction *m_flipVerAction = nullptr;
    QAction *m_flipHorAction = nullptr;
    QAction *m_propertiesAction = nullptr;
    VLObjectActions *m_objectActions = nullptr;
    QMenu *m_itemMenu = nullptr;
    QAction *m_fullScreenViewAction = nullptr;
    QAction *m_fullScreenOffAction = nullptr;
    QMenu *m_pageMenu = nullptr;
    QMenu *m_zoomMenu = nullptr;
    QAction *m_backgroundSettingsAction = nullptr;

    // Sets both document-modified flags.
    void setDocumentModified() override;

    void init();
    void initView();
    void initWheel();
    PageScene *addPageAfterImpl();
    PageScene *addPageBeforeImpl();
    // Copies the current page with its items directly after it.
    PageScene *pageDuplicate();
    void deleteAllPages();
    void setCurrentPage(PageScene *page);

    void setFullScreenView();
    void setPageRect(QRectF rect);
    void zoomUpdate(double factor);

    QWidget *currentView() const override;
    ShapeMode::Mode getMode() const override { return m_mode; }
    void setMode(ShapeMode::Mode mode) override;
    void setPointerMode() override;
    int getEraserPenSizeIndex() const override;
    QRect getMainRect() const override;
    void updateUndoRedoActions() override;
    void updateUndoRedoImages();
    void clearItems();
    VLTextTool *getTextTool();
    void hideTextTool() override;
    void showTextTool(ShapeTextItem *item) override;
    void resetTextTool() override;
    int confirmToSaveAnnotateView() override;
    bool requestToSaveFile(bool exitWheel) override;
    bool openDataFile(QString path) override;
    void setImageDropped(bool dropped) override;
    void showFlip(int which, bool show) override;
    void toggleGallery(bool show);
    bool isFlipShown(int which) const { return which == 0 ? m_topFlipShown : m_bottomFlipShown; }
    bool isGalleryShown() const { return m_galleryShown; }
    QWidget *mainFrame() const { return m_mainFrame; }

    // What pages, items and the view ask of the window.
    DrawingOptions drawingOptions() const override;
    AttributeManager *toolAttributes() const override { return m_attributeManager; }
    QWidget *windowWidget() override { return this; }
    PageScene *currentPage() const override { return m_currentPage; }
    QRectF pageRect() const override { return m_pageRect; }
    QGraphicsItem *textBoxHolder() const override;
    double zoomFactor() const override { return m_zoomFactor; }
    bool isFullScreen() const override { return m_fullScreen; }
    QString programTitle() const override { return m_programTitle; }
    QCursor toolCursor(ShapeMode::Mode mode) const override;
    void eraserSizeChosen(int size) override;
    void pageFocusIn(QFocusEvent *event) override;
    bool isImageDropped() const override { return m_imageDropped; }
    void closeGalleryForDrag() override;
    bool isDataLogging() const override;
    bool isRecording() const override;
    bool isSharing() const override { return m_stateManager != nullptr; }
    void itemFinished(QGraphicsItem *item, bool asNew) override;
    void itemChanged(int actionCode, QGraphicsItem *item) override;
    void itemRemoved(QGraphicsItem *item) override;
    void groupRecorded(QString &ids) override;
    void ungroupRecorded(QString &ids) override;
    XMLStreamWriter *dataLogWriter() override;
    XMLStreamWriter *recorderWriter() override;
    bool hasTextTool() const override { return m_textTool != nullptr; }
    bool isTextToolVisible() const override;
    void refreshTextTool() override;
    bool takeTextToolColorDialogOpen() override;
    void textCharFormatChanged(const QTextCharFormat &format) override;
    void textBlockFormatChanged(const QTextBlockFormat &format) override;
    void textListFormatChanged(const QTextList *list) override;
    void itemMenuAboutToShow() override;
    void fillPageMenu(QMenu *menu) override;
    void fillGroupMenu(QMenu *menu, bool severalSelected) override;

    // Pages hand their focus-in events to the window.
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void pageAboutToChange();
    void setEraserIndex(int size);
    void resetCursor();

public slots:
    void itemSelected(bool selected) override;
    void itemShapeInserted(QGraphicsItem *item);
    void itemSelected(QGraphicsItem *item);
    void textInserted(ShapeTextItem *item);
    void setNormalView();
    void displayMessage(QString text) override;
    void recordAction();

private:
    void connectPage(PageScene *page);
    PageScene *createPage(int pageId);

    ShapeMode::Mode m_mode = ShapeMode::Pen;
    QWidget *m_mainFrame = nullptr;
    bool m_topFlipShown = false;
    bool m_bottomFlipShown = false;
    bool m_galleryShown = true;
};
