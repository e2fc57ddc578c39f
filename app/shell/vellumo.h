#pragma once
#include "base/shapemode.h"
#include "meeting/meetingwindow.h"
#include "menus/menuwindow.h"
#include "panels/panelwindow.h"
#include "scene/pagewindow.h"
#include "storage/actionwindow.h"
#include "storage/nativedocumentwindow.h"
#include "tools/Fullscreen/fullscreenmanager.h"
#include "tools/annotateview.h"
#include "tools/backgroundwindow.h"

#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <QVector>

#include <array>
#include <memory>

class ActionManager;
class ActionPlayback;
class AnnotateView;
class ActionRecorder;
class AttributeManager;
class CCoverSheet;
class CornerFlip;
class GalleryPanel;
class SpotLight;
class SysTray;
class CWhMenuInterface;
class LogFile;
class PageScene;
class PGThumbnail;
class PGThumbnailPanel;
class QAction;
class QActionGroup;
class QFrame;
class QGraphicsItem;
class QGraphicsWidget;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPainter;
class QSplitter;
class QTimer;
class QToolBar;
class QUndoGroup;
class ShapeTextItem;
class StateManager;
class VLMenu;
class VLTextTool;
class BackgroundSetting;
class ShapeItem;
class VLDesktop;
class VLObjectActions;
class XMLStreamWriter;
class VLView;
namespace vellumo {
class OrvixMonitor;
}

// The main window of the whiteboard application. It builds the pages, the
// view and the subsystems above them and wires them together; pages, items
// and the view reach it only as their PageWindow, the native-document code as
// its NativeDocumentWindow, the menus as their MenuWindow. It keeps the document state and carries out the
// page operations on the page list that the page sidebar keeps.
class Vellumo : public QMainWindow,
                public PageWindow,
                public NativeDocumentWindow,
                public ActionWindow,
                public FullScreenWindow,
                public AnnotateWindow,
                public GalleryWindow,
                public MeetingWindow,
                public ConnectWindow,
                public MenuWindow
{
    Q_OBJECT
public:
    Vellumo();
    ~Vellumo() override;

    // Components.
    std::unique_ptr<AttributeManager> m_attributeManager;
    // The meeting synchronisation of the moment; the sharing commands hand
    // a new one over and end it through endMeeting().
    std::unique_ptr<StateManager> m_stateManager;
    std::unique_ptr<LogFile> m_logFile;
    std::unique_ptr<ActionRecorder> m_actionRecorder;
    std::unique_ptr<ActionPlayback> m_actionPlayback;
    ActionManager *m_actionManager = nullptr;
    std::unique_ptr<VLMenu> m_menus;
    std::unique_ptr<vellumo::OrvixMonitor>
        m_orvixMonitor; // from initWheel until the wheel or the window goes
    QUndoGroup *m_undoGroup = nullptr;
    PageScene *m_currentPage = nullptr;
    VLView *m_view = nullptr;
    std::unique_ptr<QGraphicsWidget> m_textBoxHolder;
    CCoverSheet *m_coverSheet = nullptr;
    VLTextTool *m_textTool = nullptr;
    QTimer *autosaveTimer = nullptr;

    // Layout (built by initLayoutVellumo and initPGThumbnail).
    QWidget *m_centralWidget = nullptr;
    QHBoxLayout *m_centralLayout = nullptr;
    QSplitter *m_splitter = nullptr;
    QFrame *m_mainFrame = nullptr;
    PGThumbnailPanel *m_thumbnailPanel = nullptr;
    PGThumbnail *m_pgThumbnail = nullptr;
    QLabel pageLabel;

    // Document and view state.
    bool modified = false;
    bool modifiedSinceAutosave = false;
    bool fullScreenMode = false;
    bool annotating = false;
    bool annotationDrawn = false;
    bool toolbarAtBottom = false;
    bool documentBeingOpened = false;
    double m_zoomFactor = 1.0;
    int annotationPage = -1;
    int pageCount = 0;
    QRectF m_pageRect;
    QRectF pageRectWorking; // the working copy that new pages take
    QString m_programTitle;
    QString documentName;
    bool m_imageDropped = false;
    bool m_galleryClosedByView = false;
    QCursor m_savedCursor;
    QFont m_defaultTextFont;
    QList<QGraphicsItem *> m_copyList;

    // The actions and menus that the menus build are members of MenuWindow.
    // What the menus ask of the window (vellumoslots.cpp).
    QMainWindow *menuMainWindow() override { return this; }
    ActionManager *menuActionManager() const override { return m_actionManager; }
    ActionRecorder *menuRecorder() const override { return m_actionRecorder.get(); }
    QUndoGroup *menuUndoGroup() const override { return m_undoGroup; }
    CWhMenuInterface *menuWheel() const override { return m_wheelMenu.get(); }
    QString menuGalleryPath() const override { return getGalleryPath(); }
    QLabel *menuPageLabel() override { return &pageLabel; }
    void initPageSidebar() override;
    QList<QGraphicsItem *> &menuCopyList() override { return m_copyList; }
    StateManager *menuMeeting() const override { return m_stateManager.get(); }
    void setMenuMeeting(std::unique_ptr<StateManager> meeting) override;
    void endMenuMeeting() override { endMeeting(); }
    // Ends the meeting synchronisation, if any. The pointer is cleared
    // before the teardown, whose requests run event loops: a page hook or a
    // second end command finds no meeting meanwhile.
    void endMeeting();
    MeetingWindow *menuMeetingWindow() override { return this; }

    // Sets both document-modified flags.
    void setDocumentModified() override;

    // Construction steps, in the order the constructor runs them.
    void init();
    void initVellumo();
    void initCommon();
    void initView();
    void initLayoutVellumo();
    // The page sidebar; initPageSidebar() builds it while the menus are built.
    PGThumbnail *initPGThumbnail();
    void initWheel();

    // Page list and page operations.
    QVector<PageScene *> getPageScenes() const override;
    int getCurrentPageId() const;
    int pageIndex() const override;
    int findPageID(QString const &id) const;
    PageScene *findPage(QString const &id) const;
    void insertScene(PageScene *page);
    void addScene(PageScene *page);
    void storePageScene();
    void setTNCurrentPage(int n);
    PageScene *addPageAfterImpl(QString id);
    PageScene *addPageBeforeImpl();
    void connectPageToSlots();
    void connectPageToWheelMenuSlots();
    void connectPageToWheelMenuSlots(PageScene *page);
    void updatePageLabel() override;
    void setPageRect(QRectF rect);
    PGThumbnail *pgThumbnail() const { return m_pgThumbnail; }

    QWidget *currentView() const override;
    ShapeMode::Mode getMode() const override { return m_mode; }
    int getEraserPenSizeIndex() const override;
    QRect getMainRect() const override;
    QRect getCurrentPageRect() const;
    void updateUndoRedoActions() override;
    void updateUndoRedoImages() override;
    void clearItems() override;
    VLTextTool *getTextTool();
    // The tool of the view in use, when it has been made; none is made here.
    VLTextTool *textToolInUse() const;
    void hideTextTool() override;
    void showTextTool(ShapeTextItem *item) override;
    void resetTextTool() override;
    void clearTextSelection();
    QWidget *mainFrame() const;

    // What pages, items and the view ask of the window.
    DrawingOptions drawingOptions() const override;
    AttributeManager *toolAttributes() const override { return m_attributeManager.get(); }
    QWidget *windowWidget() override { return this; }
    PageScene *currentPage() const override { return m_currentPage; }
    QRectF pageRect() const override { return m_pageRect; }
    QGraphicsItem *textBoxHolder() const override;
    double zoomFactor() const override { return m_zoomFactor; }
    bool isFullScreen() const override { return fullScreenMode; }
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
    bool hasTextTool() const override;
    bool isTextToolVisible() const override;
    void refreshTextTool() override;
    bool takeTextToolColorDialogOpen() override;
    void textCharFormatChanged(const QTextCharFormat &format) override;
    void textBlockFormatChanged(const QTextBlockFormat &format) override;
    void textListFormatChanged(const QTextList *list) override;
    void itemMenuAboutToShow() override;
    void fillPageMenu(QMenu *menu) override;
    void fillGroupMenu(QMenu *menu, bool severalSelected) override;

    // What native documents need of the window (vellumodocument.cpp).
    QList<PageScene *> documentPages() const override;
    PageScene *documentCurrentPage() const override;
    QRectF documentPageRect() const override;
    void documentDeleteAllPages() override;
    void documentSetPageRect(const QRectF &rect) override;
    PageScene *documentAddPageAfter() override;
    void documentSetPage(int number) override;
    void documentMessage(const QString &text) override;
    QString documentFontSubstitute(const QString &family) const override;
    void documentPageLoaded(PageScene *page) override;

    // Pages hand their focus-in events to the window.
    void focusInEvent(QFocusEvent *event) override;

signals:
    void deletePage(int n);
    void deletePage(PageScene *page);
    void currentPage(int n);
    void updateFullViewPageInfo();
    void setEraserIndex(int size);
    void resetCursor();
    void pageAboutToChange();

public slots:
    // Messages of later starts of the program, and the first start's own.
    void handleMessage(const QString &message);

    void fileNew() override;
    void dataUpdated();
    void itemShapeInserted(QGraphicsItem *item) override;
    void recordAction() override;
    void displayMessage(QString text) override;
    void doExitFromSysTray();
    // The news of a newer version: its number and the address the update
    // server lists for it, as text.
    void showUpdateAvailable(QString version, QString address);
    AttributeManager *attributeManager() { return m_attributeManager.get(); }
    bool isCoverSheetOn();
    void updateFullScreen();
    void toggleSharingUI(bool) override {}
    void handleBoardFormat() {}
    void parseControl() {}
    void pageAddSnapshot() override;

    void setTBPosition() override;
    // The page view's first fit of the page, a second after the window
    // starts.
    void setupFirstView();
    // True until that fit is done.
    bool firstViewDue() const { return m_firstViewDue; }
    void setupMainView() {}
    void setProgramTitle(QString &name);
    QString getProgramTitle();

    void movePage(int from, int to);
    void currentPageChanging();
    void addPageBefore();
    void addPageAfter() override;
    void addPageAfter(QString id);
    void pageDuplicate() override;
    void pageClear() override;
    void deleteCurrentPage(bool notifyMeeting);
    void pageDelete() override;
    void pageDeleteAll(bool noQuestion);
    void pageDeleteAll() override;
    void pageNext() override;
    void pagePrevious() override;
    void pageGoto() override;
    void deleteAllPages();
    void pageUpdate();
    void setPage(int n);
    void pageMenuAboutToShow() override;
    bool confirmDeletePage(bool single);

    void textInserted(ShapeTextItem *item);

    // --- window slots the menus trigger (least forms in vellumoslots.cpp
    // until their own commands arrive) ---------------------------------------
    void playbackAction() override;
    void ToggleWheelVisibility(bool visible) override;
    void ToggleWheelVisibility() { ToggleWheelVisibility(false); }
    // The wheel program has ended: the driver monitor goes and the Tool
    // Palette entries are unchecked.
    void wheelMenuExit() override;
    void undoActionCB() override;
    void redoActionCB() override;
    // --- end of the menus' window slots ---------------------------------------

    // --- recording, playback and the command line (vellumoactions.cpp) ------
public:
    // What the recorder and the player need of the window.
    PageScene *actionCurrentPage() const override { return m_currentPage; }
    int actionCurrentPageNumber() const override;
    QList<QGraphicsItem *> actionCopiedItems() const override { return m_copyList; }
    QSize actionViewSize() const override { return getCurrentPageRect().size(); }
    QAction *actionForCode(int code) const override;
    void actionRefreshEnabled() override;
    bool actionOpenFile(const QString &path) override;
    bool actionSaveFile(const QString &path) override;
    bool actionAskToSave() override;
    QString actionDocumentPath() const override;
    void actionGoToPage(int n) override;
    int actionPageCount() const override { return pageCount; }
    void actionDeleteCurrentPage() override;
    void actionDeleteAllPages() override;

    // Reads "-f", "-m" and "-t" from the program's arguments; "-t" keeps the
    // suite's result as the program's exit code (startExitCode()).
    void checkArguments();
    // The exit code "-t" left when the window was built, else -1. The
    // program then ends without running its event loop, once the window,
    // and with it every thread it started, has gone.
    int startExitCode() const { return m_startExitCode; }
    // The same on a given list (index 0 the program). Returns the exit code
    // of "-t" when the list holds it, else -1 (then nothing ends).
    int checkArguments(const QStringList &arguments);
    // Runs the suite of the test plug-in on the window: its result, 0 when
    // the suite passed; 1 for a result no exit status can carry (negative or
    // above 255) and when no plug-in provides the interface.
    int runTestPlugin(const QString &suite);

public slots:
    // The first library in the plug-in folder whose base name is the name
    // and that loads; null when none.
    QObject *loadPlugin(QString name);
    // --- end of recording, playback and the command line ---------------------

    // --- file commands and page export (vellumofile.cpp) ---------------------
public:
    // True means the caller must stop: the document was not saved.
    bool requestToSaveFile(bool exitWheel) override;
    // True when the file counts as opened.
    bool openDataFile(QString path) override;
    // The recent-file list of the default settings: the path first, at most
    // five, autosave copies never listed.
    void setCurrentMRU(const QString &path);
public slots:
    void openFile();
    // Imports an interchange file; false when nothing was read. refusal
    // tells why the file, or its rest, was refused.
    bool openXmlFile(QString &path, QString &refusal);
    // Replays an action recording; a recording refused shows why.
    void playRecording(const QString &path);
    void openPdfFile(QString &path);
    void openPngFile(QString &path);
    bool saveFile() override;
    bool saveAs() override;
    bool saveDataFile(QString path, bool autoSave);
    bool saveDataFile(QString path);
    void autoSaveFile();
    void startAutosaveTimer() override;
    // Page export; false when a file could not be written or the user
    // declined to replace one.
    bool saveAsImage(QString &path);
    bool savePageAsImage(QString path, QPainter *painter, PageScene *page);
    bool saveAsPdf(QString &path);

private:
    void showInformation(const QString &text);
    // --- end of file commands ------------------------------------------------

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A document opened before the first fit gets it before its first
    // paint (or, opened before the window shows, once it shows): fitted a
    // moment later, a full page would be painted twice.
    void settleFirstView();
    void fitFirstView();
    bool m_firstViewDue = true;
    bool m_firstViewOnShow = false;
    // What the early fit was made for: while nothing of it has changed, the
    // fit due later gives the same view and is left out.
    struct FirstFit
    {
        bool made = false;
        QSize port;
        QRectF page;
        QTransform transform;
    } m_firstFit;

    void showMeetingWaitNote();
    int m_startExitCode = -1;
    // Asks a yes/no question titled with the program title; true for Yes.
    bool askYesNo(const QString &text);
    void showCurrentPage();

    ShapeMode::Mode m_mode = ShapeMode::Pen;

    // --- Tool, zoom and display modes (vellumomodes.cpp) ---------------------
public:
    // Made by initOtherViews; the annotate view is a window of its own.
    std::unique_ptr<AnnotateView> m_annotateView;
    std::unique_ptr<FullScreenManager> m_fullScreenManager;

    void initOtherViews();
    void setMode(ShapeMode::Mode mode) override;
    void setShapeAction(QString const &name);
    void setPointerMode() override;
    int confirmToSaveAnnotateView() override;
    void setViewStyleSheet(bool fullScreen);
    // Checks the zoom level action that matches the zoom; none for others.
    void updateZoomActions();
    // The zoom factor that a zoom level text gives, 0 when it has no
    // positive number before the percent sign.
    static double zoomLevelFactor(const QString &text);

    // What full-screen mode asks of the window.
    int documentPageCount() const override { return pageCount; }
    QAction *fullScreenOffAction() const override { return m_fullScreenOffAction; }
    QAction *newPageAction() const override { return m_newPageAction; }
    QAction *duplicatePageAction() const override { return m_duplicatePageAction; }
    QAction *previousPageAction() const override { return m_previousPageAction; }
    QAction *nextPageAction() const override { return m_nextPageAction; }
    QAction *galleryAction() const override { return m_galleryAction; }
    void enableThumbnails(bool enable) override;

public slots:
    void shapeUpdate() override;
    void itemSelected(bool selected) override;
    void itemSelected(QGraphicsItem *item);
    void zoomIn() override;
    void zoomOut() override;
    void zoomTo() override;
    void zoomUpdate(qreal factor);
    void fitToPage() override;
    void sceneScaleChanged(QString const &scale);
    void zoomToSelection();
    void zoomView();
    void setFullScreenView() override;
    void setNormalView() override;
    void toggleFullScreenMode();
    void setAnnotateView() override;
    void setShowAll(bool show) override;
    void updateAnnotateScreen();
    void showSaveToVellumoImage() override;

private:
    bool m_annotateViewWasVisible = false;
    // --- end of tool, zoom and display modes ---------------------------------

    // --- side panels and overlays (vellumopanels.cpp) -------------------------------
public:
    GalleryPanel *m_galleryPanel = nullptr;
    CornerFlip *m_topFlip = nullptr;
    CornerFlip *m_bottomFlip = nullptr;
    SpotLight *m_spotLight = nullptr;
    SysTray *m_sysTray = nullptr;
    // The sign-in panel, once it exists; it tells whether it is in a meeting
    // through its property "connected".
    QWidget *m_connectPanel = nullptr;
    bool m_connectPanelOut = false;
    // The link to the wheel menu, from initWheel on.
    std::unique_ptr<CWhMenuInterface> m_wheelMenu;
    bool desktopEffectsAvailable = true;
    int m_galleryContentHeight = 0;
    bool m_galleryResizing = false;
    int m_pressY = 0;
    // Length of the panel slides; tests shorten it or step the last one.
    int m_slideDurationMs = 1000;
    QPointer<QPropertyAnimation> m_gallerySlide;
    QPointer<QPropertyAnimation> m_connectSlide;

    // The gallery root: /opt/plexar/OrvixGallery unless VELLUMO_GALLERY_DIR
    // names another folder.
    static QString getGalleryPath();
    void initGalleryWidget();
    // The connect panel, made hidden and wired to the menu's sharing slots.
    void initConnectPanel();
    void addFlip();
    void initSystray();
    void setImageDropped(bool dropped) override;
    void showFlip(int which, bool show) override;
    void setDragDropBackgroundImage(const QString &path, bool fit) override;
    void setGalleryResizing(bool resizing) override { m_galleryResizing = resizing; }
    void adjustGallerySize() override;
    void toggleGallery(bool show);
    // The central layout's margin as the gallery measures it (-1 unless
    // all four sides are equal).
    int centralMargin() const;
    void toggleConnect(bool show);
    void resizeGalleryWidget(int y);
    void resizeGalleryWidget(QSize oldSize, QSize newSize);
    bool isFlipShown(int which) const;
    // The gallery is shown or sliding in.
    bool isGalleryShown() const { return m_galleryShown; }
    // The x range of a sign-in panel slide for a central area cW wide.
    static QPair<int, int> connectSlideX(int centralWidth, bool show, bool connected);

public slots:
    void closeGallery() override;
    void animShowFinished();
    void animHideFinished();
    void animFinished();
    void updateFlipPosition();
    void showGallery() override;
    void showConnect() override;
    void showCoversheet() override;
    void showSpotlight() override;
    void spotLightClosed();
    void about() override;
    void updateLoginInfo() override;
    void loginFailed();
    void updateMeetingId(QString id);

public:
    // --- meeting synchronisation (vellumomeeting.cpp) ---------------------------
    QObject *meetingWindowObject() override { return this; }
    QString meetingDocumentName() const override;
    QVector<PageScene *> meetingPages() const override { return getPageScenes(); }
    PageScene *meetingCurrentPage() const override { return m_currentPage; }
    int meetingPageIndex(const QString &remotePageId) const override { return findPageID(remotePageId) + 1; }
    void meetingSetPage(int index) override { setPage(index); }
    void meetingDeleteCurrentPage(bool notifyMeeting) override { deleteCurrentPage(notifyMeeting); }
    void meetingAddPageAfter(const QString &remotePageId) override { addPageAfter(remotePageId); }
    void meetingMessage(const QString &text) override { displayMessage(text); }
    void meetingLoginFailed() override { loginFailed(); }
    void meetingIdChanged(const QString &meetingTuple) override { updateMeetingId(meetingTuple); }
    bool meetingBusy() const override { return documentBeingOpened; }
    // While a meeting request waits, the operation that made it is still on
    // the stack: page and document commands are refused then, with a note
    // beside the pointer and a line in the data log; drawing and editing on
    // the page go on.
    bool refusedWhileWaiting() override;
    // The note of the last refusal, while it shows (for the tests).
    QLabel *meetingWaitNote() const;
    QObject *connectWindowObject() override { return this; }
    QWidget *connectWindowWidget() override { return this; }
    QString connectWindowTitle() const override { return m_programTitle; }
    StateManager *connectMeeting() const override { return m_stateManager.get(); }

protected:
    void customEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

public:
    // The activation change; wasActive is the state before it.
    void windowActivationChange(bool wasActive);

private:
    bool isConnectPanelInSession() const;
    bool m_galleryShown = false;
    bool m_gallerySliding = false;
    // --- end of side panels and overlays ------------------------------------------------

    // ---- Tool windows: text tool, content insertion, snapshot and page
    // background (vellumotools.cpp) ----
public:
    void initBackgroundSetting();
    // Places and shows the text tool: the box's scene position, its
    // position in the view and its rectangle in the view.
    void showTextTool(QPointF scenePos, QPoint viewPos, QRect viewRect);
    QColor getCurrentBackgroundSolidColor() const;
    QColor getCurrentBackgroundGradientColor1() const;
    QColor getCurrentBackgroundGradientColor2() const;
    BackgroundSetting *backgroundSetting() const { return m_backgroundSetting; }
    VLDesktop *regionGrabber() const { return m_desktop.get(); }
    VLTextTool *m_annotateTextTool = nullptr;

public slots:
    void pageAddText() override;
    void pageAddImage() override;
    void pageAddFlashFile() override;
    void pageAddFlashFile(QString file);
    ShapeItem *pageAddPixmap(QPixmap &pixmap);
    void snapshotGrabbed(QPixmap &pixmap);
    void snapshotCleanup();

    void pageBackgroundSet() override;
    void setPreviewerBackgroundVariables();
    void setBackgroundSolidGradientColor();
    void updateBackgroundSolidColor(const QColor &color, bool colorOn, bool solid, bool gridLines);
    void updateBackgroundGradientColor(const QColor &top, const QColor &bottom, bool colorOn, bool solid,
                                       bool gridLines);
    void setBackgroundSolidColor(const QColor &color, bool colorOn, bool solid, bool gridLines);
    void setBackgroundGradientColor(const QColor &top, const QColor &bottom, bool colorOn, bool solid,
                                    bool gridLines);
    void updateBackgroundGridLines(bool grid, const QColor &color, int width, int spacing, qreal opacity,
                                   const QSize &size, int style);
    void updateBackgroundImage(const QString &path, int mode, int spacing, qreal opacity);
    void updateBackgroundImage(QImage *image, int mode, int spacing, double opacity);
    void setCurrentBackgroundGridLinesVariables(int style, int widthIndex, const QColor &color,
                                                int transparency);
    void setCurrentBackgroundImageVariables(const QString &path, int mode, int transparency);
    void setDragDropBackgroundImage(QString path);
    void cleanCurrentBackground();
    void removeBackgroundImageItem();
    void backgroundColorSet(bool on);
    void backgroundSolidSet(bool on);
    void backgroundGridLinesSet(bool on);
    void backgroundOptionsset(bool on);

    void currentFontChanged(QFont font);
    void setTextBold(bool on);
    void setTextItalic(bool on);
    void setTextUnderline(bool on);
    void setTextColor(QColor color);
    void setTextBgColor(QColor color);
    void setTextBorderColor(QColor color);
    void increaseIndent();
    void decreaseIndent();
    void setTextIndent(int direction);
    void setTextAlignment(Qt::Alignment alignment);
    void setTextSubscript(bool on);
    void setTextSuperscript(bool on);
    void setTextBullets(bool on);
    void slotKeyboardStarted();
    void textButtonTriggered();

private:
    BackgroundSetting *m_backgroundSetting = nullptr; // child of the window
    std::unique_ptr<BackgroundWindow> m_backgroundWindow;
    std::unique_ptr<VLDesktop> m_desktop; // from a region grab's start to its end
    ShapeMode::Mode m_savedMode = ShapeMode::Pointer;
    // ---- end of the tool windows ----
};
