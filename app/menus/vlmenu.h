#pragma once
#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>

#include <array>
#include <memory>

class QAction;
class QUrl;
class QMenu;
class QUndoStack;
class MenuWindow;
class VLObjectActions;

// Builds the main window's command surface: the menu bar (File, Edit, Insert,
// View, Page, Help), the window actions behind it, the main tool bar, the
// Page and Zoom popup menus, the tool actions and the twelve tool cursors.
// It also carries the recent-file list and the Edit menu's undo routing.
class VLMenu : public QObject
{
    Q_OBJECT
public:
    explicit VLMenu(MenuWindow *window);
    ~VLMenu() override;

    // One window action: icon, text, status tip, a key that gets Ctrl added
    // (empty for none) and an action code (0: not in the action table, not
    // recorded).
    QAction *createAction(const QString &icon, const QString &text, const QString &statusTip,
                          const QKeySequence &key, bool, int code);

    // The edition's answer for a menu item name.
    static bool isMenuEnabled(const QString &name);

    // Rebuilds the Edit menu for the current page.
    void updateEditMenu();
    void updateEditMenuPageItems();

    // The recent-file list ("RecentFileList" of the default settings).
    void updateMRUActions();
    void setCurrentMRU(const QString &path);
    void removeMRUAction(const QString &path);

    // The hot spot of tool cursor index (0 to 11) for a pen image of the
    // given size: the pen's lower left corner for pen and highlighter, the
    // top left for text, the centre (whole pixels) for the others.
    static QPoint cursorHotSpot(int index, QSize pen);

    // Offers the tutorial document unless the user turned the offer off,
    // the locale is not an English one or the tutorial is missing.
    void showWelcome();
    // The same for a given locale name (the system locale's by default).
    void showWelcomeFor(const QString &localeName);
    // Where the tutorial document is expected.
    static QString tutorialPath(const QString &galleryFolder);
    // The help page for a locale under the program folder, falling back to
    // the English help.
    static QUrl helpUrl(const QString &programFolder, const QString &localeName);

    // True when a selected item of the current page has the type number.
    bool isItemType(int type) const;

    QMenu *orderMenu() const { return m_orderMenu; }
    QMenu *orientationMenu() const { return m_orientationMenu; }
    QAction *optionsAction() const { return m_optionsAction; }
    QAction *mruSeparator() const { return m_mruSeparator; }
    const std::array<QAction *, 5> &mruActions() const { return m_mruActions; }
    QAction *startSharingAction() const { return m_startSharingAction; }
    QAction *stopSharingAction() const { return m_stopSharingAction; }
    QAction *sendInviteAction() const { return m_sendInviteAction; }
    QAction *importImageAction() const { return m_importImageAction; }
    QMenu *zoomButtonMenu() const { return m_zoomButtonMenu; }

public slots:
    void undoActionCB();
    void redoActionCB();
    void printPages();
    void setOptions();
    void undoRedoActionUpdate();
    void activeStackChanged(QUndoStack *stack);
    void openMRU();
    void shareDocument();
    void signIn();
    void stopSharing();
    void endSession();
    void sendInvite();
    void readOptions();
    void viewMenuAboutToShow();
    void launchHelp();
    QAction *createZoomInAction();
    QAction *createZoomOutAction();
    void retrieveUpdateUrl();
    void openUpdateUrl(QString url);
    bool printRangeCheck(int from, int to, int count);

private:
    void createInsertActions();
    void createPageActions();
    void createZoomActions();
    void createMenus();
    void createEditMenu();
    void createInsertMenu();
    void createViewMenu();
    void createPageMenu();
    void createShapesMenu();
    void createMRUActions();
    void createZoomMenu(QMenu *menu);
    void createToolbars();
    void setupToolbars();
    void createCursors();
    // Undo or redo on the text box being edited, else on the page.
    void undoRedo(bool redo);
    void followStack(QUndoStack *stack);

    MenuWindow *m_vellumo;
    QMenu *m_orderMenu = nullptr;
    QMenu *m_orientationMenu = nullptr;
    QAction *m_optionsAction = nullptr;
    VLObjectActions *m_objectActions = nullptr;
    QAction *m_mruSeparator = nullptr;
    std::array<QAction *, 5> m_mruActions{};
    QAction *m_startSharingAction = nullptr;
    QAction *m_stopSharingAction = nullptr;
    QAction *m_sendInviteAction = nullptr;
    QAction *m_importImageAction = nullptr;
    QMenu *m_zoomButtonMenu = nullptr;
    // The tools' popup menu that the window's m_shapesMenu names.
    std::unique_ptr<QMenu> m_ownShapesMenu;
    // Set while the meeting synchronisation is built or torn down: its
    // requests run event loops, and the sharing commands wait for neither.
    bool m_sharingBusy = false;

public:
    // The invitation mail for a meeting; each value stays inside its field.
    static QUrl invitationUrl(const QString &meetingId, const QString &url);
    void setSharingEntries(bool sharing);
    void deleteMeeting();
};
