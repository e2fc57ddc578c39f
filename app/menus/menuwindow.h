#pragma once
// What the menus need of the main window. The menus sit below the window and
// reach it only through this; the main window implements it. It holds the
// actions, menus and tool cursors that the menus build for the window (the
// window and its subsystems read them from here), and names the window's own
// commands that those actions trigger.

#include "base/shapemode.h"

#include <QAction>
#include <QCursor>
#include <QMainWindow>
#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <memory>

class ActionManager;
class ActionRecorder;
class AttributeManager;
class CWhMenuInterface;
class MeetingWindow;
class PageScene;
class QActionGroup;
class QGraphicsItem;
class QLabel;
class QMenu;
class QObject;
class QToolBar;
class QUndoGroup;
class StateManager;
class VLObjectActions;

// The user's options that the window and its pages read, filled from the
// settings group "Options" by the menus.
struct WindowOptions
{
    bool autoSave = false;
    int autoSaveInterval = 10; // minutes
    bool autoGroup = false;
    bool smoothDrawing = true;
    int autoGroupTimeout = 2000; // milliseconds
    double autoGroupDistance = 150.0; // per mille of the board width
    bool useMonitorPageSize = false;
    bool checkForUpdates = false;
};

class MenuWindow
{
public:
    WindowOptions options;

    // The tool cursors by index: 0 pen, 1 highlighter, 2 shape, 3 text,
    // 4 rotate, 5 cross, 6 and 7 diagonal scale, 8 horizontal scale,
    // 9 vertical scale, 10 zoom in, 11 zoom out. Filled by the menus.
    std::array<QCursor, 12> m_toolCursors;

    // Actions and menus, created by the menus and the item commands; null
    // until then. The window owns them as their Qt parent.
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_exitAction = nullptr;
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
    QAction *m_newPageTBAction = nullptr;
    QAction *m_duplicatePageTBAction = nullptr;
    QAction *m_deletePageTBAction = nullptr;
    QAction *m_previousPageAction = nullptr;
    QAction *m_nextPageAction = nullptr;
    QAction *m_toolbarPositionAction = nullptr;
    QToolBar *m_mainToolBar = nullptr;

    int m_edition = 0; // 0: the main edition
    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_pageMainMenu = nullptr; // the menu bar's Page menu
    QMenu *m_helpMenu = nullptr;
    QMenu *m_shapesMenu = nullptr; // the tools' popup menu; nothing shows it
    QAction *m_aboutAction = nullptr;
    QAction *m_newAction = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_saveAsAction = nullptr;
    QAction *m_playbackAction = nullptr;
    QAction *m_printAction = nullptr;
    QAction *m_fullScreenAction = nullptr; // the View menu's entry
    QAction *m_galleryViewAction = nullptr; // the View menu's entry
    QAction *m_toolPaletteAction = nullptr;
    QAction *m_coverSheetViewAction = nullptr;
    QAction *m_spotlightViewAction = nullptr;
    QAction *m_fitToPageAction = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    QActionGroup *m_zoomGroup = nullptr;
    std::array<QAction *, 5> m_zoomActions{}; // "500%" ... "100%"
    QAction *m_galleryAction = nullptr;
    QAction *m_fullScreenPageAction = nullptr; // code 17, on the tool bar
    QAction *m_newPageAction = nullptr;
    QAction *m_duplicatePageAction = nullptr;
    QAction *m_clearPageAction = nullptr;
    QAction *m_deletePageAction = nullptr;
    QAction *m_deleteAllAction = nullptr;
    QAction *m_gotoPageAction = nullptr;
    QAction *m_addTextAction = nullptr;
    QAction *m_addImageAction = nullptr;
    QAction *m_addFlashAction = nullptr;
    QAction *m_addSnapshotAction = nullptr;
    QAction *m_penAction = nullptr;
    QAction *m_highlighterAction = nullptr;
    QAction *m_pointerAction = nullptr;
    QAction *m_lineAction = nullptr;
    QAction *m_openTBAction = nullptr;
    QAction *m_saveTBAction = nullptr;
    QAction *m_previousPageTBAction = nullptr;
    QAction *m_nextPageTBAction = nullptr;
    QAction *m_connectAction = nullptr;
    QAction *m_spotlightAction = nullptr;
    QAction *m_coverSheetAction = nullptr;
    QAction *m_zoomControlsAction = nullptr;
    VLObjectActions *ObjectActions() const { return m_objectActions; }

    // --- the window and its parts -------------------------------------------
    // The window itself: the menu bar and tool bar, parent of the actions.
    virtual QMainWindow *menuMainWindow() = 0;
    virtual ActionManager *menuActionManager() const = 0;
    // The action recorder while it runs, else null.
    virtual ActionRecorder *menuRecorder() const = 0;
    virtual AttributeManager *toolAttributes() const = 0;
    virtual QUndoGroup *menuUndoGroup() const = 0;
    // The link to the wheel menu, once it exists.
    virtual CWhMenuInterface *menuWheel() const = 0;
    virtual QString programTitle() const = 0;
    // The gallery root folder.
    virtual QString menuGalleryPath() const = 0;
    // The label "page of count" on the tool bar.
    virtual QLabel *menuPageLabel() = 0;
    virtual void updatePageLabel() = 0;
    // Builds the page sidebar and the first page; the menus call it once
    // the actions they show exist.
    virtual void initPageSidebar() = 0;

    // --- pages and document -------------------------------------------------
    virtual PageScene *currentPage() const = 0;
    virtual QVector<PageScene *> getPageScenes() const = 0;
    // The current page's 1-based place and the page count.
    virtual int pageIndex() const = 0;
    virtual int documentPageCount() const = 0;
    // The items of the last Copy or Cut; the window frees them.
    virtual QList<QGraphicsItem *> &menuCopyList() = 0;
    virtual void setDocumentModified() = 0;
    // True means the caller must stop: the document was not saved.
    virtual bool requestToSaveFile(bool exitWheel) = 0;
    virtual bool openDataFile(QString path) = 0;
    // (Re)starts the autosave timer on the options' interval.
    virtual void startAutosaveTimer() = 0;
    virtual void updateUndoRedoActions() = 0;
    virtual void updateUndoRedoImages() = 0;

    // --- items ----------------------------------------------------------------
    virtual void clearItems() = 0;
    virtual void itemShapeInserted(QGraphicsItem *item) = 0;
    virtual void itemSelected(bool selected) = 0;
    virtual void setPointerMode() = 0;
    virtual void displayMessage(QString text) = 0;

    // --- the meeting ----------------------------------------------------------
    // The meeting synchronisation of the moment (null without one). The
    // window owns it; the Start Sharing command hands a new one over, the
    // Stop Sharing command ends it.
    virtual StateManager *menuMeeting() const = 0;
    virtual void setMenuMeeting(std::unique_ptr<StateManager> meeting) = 0;
    virtual void endMenuMeeting() = 0;
    // The window as the meeting synchronisation sees it.
    virtual MeetingWindow *menuMeetingWindow() = 0;
    // True (with a note to the user) while a meeting request waits.
    virtual bool refusedWhileWaiting() = 0;
    virtual void toggleSharingUI(bool sharing) = 0;
    virtual void updateLoginInfo() = 0;

    // --- what the wheel menu switches ----------------------------------------
    virtual ShapeMode::Mode getMode() const = 0;
    virtual void setMode(ShapeMode::Mode mode) = 0;
    virtual void setShowAll(bool show) = 0;
    virtual void setAnnotateView() = 0;
    virtual void showSaveToVellumoImage() = 0;
    virtual int confirmToSaveAnnotateView() = 0;
    virtual void wheelMenuExit() = 0;

    // --- the window's commands that the actions trigger -----------------------
    // Those that read the action from QObject::sender() are called in a
    // connection whose receiver is menuMainWindow().
    virtual void about() = 0;
    virtual void fileNew() = 0;
    virtual void openFile() = 0;
    virtual bool saveFile() = 0;
    virtual bool saveAs() = 0;
    virtual void playbackAction() = 0;
    virtual void recordAction() = 0;
    virtual void undoActionCB() = 0;
    virtual void redoActionCB() = 0;
    virtual void setFullScreenView() = 0;
    virtual void setNormalView() = 0;
    virtual void showGallery() = 0;
    virtual void showConnect() = 0;
    virtual void showCoversheet() = 0;
    virtual void showSpotlight() = 0;
    virtual void ToggleWheelVisibility(bool visible) = 0;
    virtual void setTBPosition() = 0;
    virtual void shapeUpdate() = 0;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual void zoomTo() = 0;
    virtual void fitToPage() = 0;
    virtual void addPageAfter() = 0;
    virtual void pageDuplicate() = 0;
    virtual void pageClear() = 0;
    virtual void pageDelete() = 0;
    virtual void pageDeleteAll() = 0;
    virtual void pagePrevious() = 0;
    virtual void pageNext() = 0;
    virtual void pageGoto() = 0;
    virtual void pageBackgroundSet() = 0;
    virtual void pageMenuAboutToShow() = 0;
    virtual void pageAddText() = 0;
    virtual void pageAddImage() = 0;
    virtual void pageAddFlashFile() = 0;
    virtual void pageAddSnapshot() = 0;

    // Runs the window's command when the action is triggered. The window
    // receives the signal, so the command sees the action as its sender().
    template <typename Result> void connectCommand(QAction *action, Result (MenuWindow::*command)())
    {
        QObject::connect(action, &QAction::triggered, menuMainWindow(),
                         [this, command] { (this->*command)(); });
    }

    // The window of a widget, if it is one.
    static MenuWindow *of(QObject *object);

protected:
    ~MenuWindow() = default;
};

inline MenuWindow *MenuWindow::of(QObject *object)
{
    return dynamic_cast<MenuWindow *>(object);
}
