#pragma once
#include "items/shapemode.h"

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
class VLView;

// The main window of the whiteboard application. Pages, items, undo
// commands, the view and the edit actions reach their neighbours through it.
class Vellumo : public QMainWindow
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
    void setDocumentModified();

    void init();
    void initView();
    PageScene *addPageAfterImpl();
    PageScene *addPageBeforeImpl();
    // Copies the current page with its items directly after it.
    PageScene *pageDuplicate();
    void deleteAllPages();
    void setCurrentPage(PageScene *page);

    void setFullScreenView();
    void setPageRect(QRectF rect);
    void zoomUpdate(double factor);

    QWidget *currentView() const;
    ShapeMode::Mode getMode() const { return m_mode; }
    void setMode(ShapeMode::Mode mode);
    void setPointerMode();
    int getEraserPenSizeIndex() const;
    QRect getMainRect() const;
    void updateUndoRedoActions();
    void updateUndoRedoImages();
    void clearItems();
    VLTextTool *getTextTool();
    void hideTextTool();
    void showTextTool(ShapeTextItem *item);
    void resetTextTool();
    int confirmToSaveAnnotateView();
    bool requestToSaveFile(bool exitWheel);
    bool openDataFile(QString path);
    void setImageDropped(bool dropped);
    void showFlip(int which, bool show);
    void toggleGallery(bool show);
    bool isFlipShown(int which) const { return which == 0 ? m_topFlipShown : m_bottomFlipShown; }
    bool isGalleryShown() const { return m_galleryShown; }
    QWidget *mainFrame() const { return m_mainFrame; }

    // Pages hand their focus-in events to the window.
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void pageAboutToChange();
    void setEraserIndex(int size);
    void resetCursor();

public slots:
    void itemSelected(bool selected);
    void itemShapeInserted(QGraphicsItem *item);
    void itemSelected(QGraphicsItem *item);
    void textInserted(ShapeTextItem *item);
    void setNormalView();
    void displayMessage(QString text);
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
