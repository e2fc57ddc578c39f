// The menus built on a main window of the test's own through MenuWindow,
// without vellumo's window: the menu bar and item menu exist, the actions
// reach the window's commands (which see the action as their sender), and
// the page menu's enabling reads the window's page count.
#include "menus/actionmanager.h"
#include "menus/menuwindow.h"
#include "menus/vlmenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QUndoGroup>

#include <memory>

namespace {

// Records each command by name, with the text of the action that sent it.
class RecordingWindow : public QMainWindow, public MenuWindow
{
public:
    // Created here so that menuActionManager() has something to return by the time SetUp() builds
    // VLMenu on this window.
    RecordingWindow() { m_actionManager = new ActionManager(this); }

    // The log the tests compare. Entries made by note() have the form "command:action text", while
    // initPageSidebar() adds its bare name, so both kinds can stand in the list.
    QStringList calls;
    // Handed out by documentPageCount(), and pageNumber by pageIndex(). Tests set both to put the
    // window at a chosen place; the numbering starts at 1, so 3 of 3 is the last page.
    int pageCount = 1;
    int pageNumber = 1;

    QMainWindow *menuMainWindow() override { return this; }
    ActionManager *menuActionManager() const override { return m_actionManager; }
    ActionRecorder *menuRecorder() const override { return nullptr; }
    AttributeManager *toolAttributes() const override { return nullptr; }
    QUndoGroup *menuUndoGroup() const override { return m_undoGroup.get(); }
    CWhMenuInterface *menuWheel() const override { return nullptr; }
    QString programTitle() const override { return QStringLiteral("test"); }
    QString menuGalleryPath() const override { return QString(); }
    QLabel *menuPageLabel() override { return &m_pageLabel; }
    void updatePageLabel() override {}
    // Logged without note(), because the test counts entries equal to "initPageSidebar"; the colon
    // that note() adds would make that count 0.
    void initPageSidebar() override { calls << QStringLiteral("initPageSidebar"); }
    PageScene *currentPage() const override { return nullptr; }
    QVector<PageScene *> getPageScenes() const override { return {}; }
    int pageIndex() const override { return pageNumber; }
    int documentPageCount() const override { return pageCount; }
    QList<QGraphicsItem *> &menuCopyList() override { return m_copyList; }
    void setDocumentModified() override {}
    bool requestToSaveFile(bool) override { return false; }
    bool openDataFile(QString) override { return false; }
    void startAutosaveTimer() override {}
    void updateUndoRedoActions() override {}
    void updateUndoRedoImages() override {}
    void clearItems() override {}
    void itemShapeInserted(QGraphicsItem *) override {}
    void itemSelected(bool) override {}
    void setPointerMode() override {}
    void displayMessage(QString) override {}
    StateManager *menuMeeting() const override { return nullptr; }
    void setMenuMeeting(std::unique_ptr<StateManager>) override {}
    void endMenuMeeting() override {}
    MeetingWindow *menuMeetingWindow() override { return nullptr; }
    bool refusedWhileWaiting() override { return false; }
    void toggleSharingUI(bool) override {}
    void updateLoginInfo() override {}
    ShapeMode::Mode getMode() const override { return ShapeMode::Pen; }
    void setMode(ShapeMode::Mode) override {}
    void setShowAll(bool) override {}
    void setAnnotateView() override {}
    void showSaveToVellumoImage() override {}
    int confirmToSaveAnnotateView() override { return 0; }
    void wheelMenuExit() override {}

    void about() override { note("about"); }
    void fileNew() override { note("fileNew"); }
    void openFile() override { note("openFile"); }
    bool saveFile() override { return note("saveFile"); }
    bool saveAs() override { return note("saveAs"); }
    void playbackAction() override { note("playbackAction"); }
    void recordAction() override { note("recordAction"); }
    void undoActionCB() override { note("undoActionCB"); }
    void redoActionCB() override { note("redoActionCB"); }
    void setFullScreenView() override { note("setFullScreenView"); }
    void setNormalView() override { note("setNormalView"); }
    void showGallery() override { note("showGallery"); }
    void showConnect() override { note("showConnect"); }
    void showCoversheet() override { note("showCoversheet"); }
    void showSpotlight() override { note("showSpotlight"); }
    // The argument becomes part of the name, so the log shows which state the toggled action
    // passed on, for instance "wheel off:Tool Palette".
    void ToggleWheelVisibility(bool visible) override { note(visible ? "wheel on" : "wheel off"); }
    void setTBPosition() override { note("setTBPosition"); }
    void shapeUpdate() override { note("shapeUpdate"); }
    void zoomIn() override { note("zoomIn"); }
    void zoomOut() override { note("zoomOut"); }
    void zoomTo() override { note("zoomTo"); }
    void fitToPage() override { note("fitToPage"); }
    void addPageAfter() override { note("addPageAfter"); }
    void pageDuplicate() override { note("pageDuplicate"); }
    void pageClear() override { note("pageClear"); }
    void pageDelete() override { note("pageDelete"); }
    void pageDeleteAll() override { note("pageDeleteAll"); }
    void pagePrevious() override { note("pagePrevious"); }
    void pageNext() override { note("pageNext"); }
    void pageGoto() override { note("pageGoto"); }
    void pageBackgroundSet() override { note("pageBackgroundSet"); }
    void pageMenuAboutToShow() override
    {
        // Logged before the forwarding. The sender here is the menu and not an action, so the
        // entry is "pageMenuAboutToShow:" with nothing after the colon.
        note("pageMenuAboutToShow");
        // The action manager does the enabling of the page actions. Without this call the menu's
        // signal would be logged but the actions would stay as they were.
        m_actionManager->pageMenuAboutToShow();
    }
    void pageAddText() override { note("pageAddText"); }
    void pageAddImage() override { note("pageAddImage"); }
    void pageAddFlashFile() override { note("pageAddFlashFile"); }
    void pageAddSnapshot() override { note("pageAddSnapshot"); }

private:
    // Adds "command:text" to the log. The result is always true, which lets saveFile() and
    // saveAs() return it directly.
    bool note(const char *command)
    {
        // sender() names the emitting object only while a slot of this window runs through a
        // signal. A direct call gives null and a menu fails the cast; both leave the text empty.
        auto *action = qobject_cast<QAction *>(sender());
        calls << QLatin1String(command) + QLatin1Char(':') + (action ? action->text() : QString());
        return true;
    }

    ActionManager *m_actionManager = nullptr;
    // Made by its initializer, so the group already exists when the constructor body creates the
    // ActionManager.
    std::unique_ptr<QUndoGroup> m_undoGroup = std::make_unique<QUndoGroup>();
    QLabel m_pageLabel;
    QList<QGraphicsItem *> m_copyList;
};

// Returns the titles in bar order with their ampersands kept, so the expected lists must spell
// "&File" and not "File".
QStringList menuTitles(QMenuBar *bar)
{
    QStringList titles;
    for (QAction *a : bar->actions())
        titles << a->text();
    return titles;
}

class MenusOnTheirInterface : public ::testing::Test
{
protected:
    // Building the VLMenu is what fills the window's menus, toolbar and action fields; every test
    // starts with that done.
    void SetUp() override { menus = std::make_unique<VLMenu>(&window); }
    // The menus were built on a pointer to the window, so they go first, while the window still
    // exists.
    void TearDown() override { menus.reset(); }

    RecordingWindow window;
    std::unique_ptr<VLMenu> menus;
};

TEST_F(MenusOnTheirInterface, BuildTheMenuBarTheItemMenuAndTheSidebarOnce)
{
    // The whole list is compared, so a title that is added, missing, moved or given another
    // shortcut letter fails the test.
    EXPECT_EQ(menuTitles(window.menuBar()),
              QStringList({"&File", "Edit", "Insert", "View", "Page", "&Help"}));
    ASSERT_NE(window.m_itemMenu, nullptr);
    EXPECT_FALSE(window.m_itemMenu->actions().isEmpty());
    ASSERT_NE(window.m_mainToolBar, nullptr);
    // Exactly one call during construction: 0 would leave the window without its sidebar, 2 would
    // build it twice.
    EXPECT_EQ(window.calls.count("initPageSidebar"), 1);
    // Number 1 must lead to the same object as the window's own field, not to a second action that
    // merely looks alike.
    EXPECT_EQ(window.menuActionManager()->getAction(1), window.m_newAction);
}

TEST_F(MenusOnTheirInterface, ActionsReachTheWindowsCommandsWithTheirSender)
{
    struct Case
    {
        QAction *action;
        QStringList expected;
    };
    // Each list is in calling order. The first three actions reach their command first and
    // recordAction() second, both with the same sender; the other five must not reach
    // recordAction() at all.
    const Case cases[] = {
        {window.m_newAction, {"fileNew:&New", "recordAction:&New"}},
        {window.m_saveAsAction, {"saveAs:Save &As...", "recordAction:Save &As..."}},
        {window.m_nextPageAction, {"pageNext:Next Page", "recordAction:Next Page"}},
        {window.m_addTextAction, {"pageAddText:Text..."}},
        {window.m_zoomActions[2], {"zoomTo:300%"}},
        {window.m_toolbarPositionAction, {"setTBPosition:Top"}},
        {window.m_pointerAction, {"shapeUpdate:Pointer"}},
        {window.m_toolPaletteAction, {"wheel off:Tool Palette"}},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.action, nullptr);
        // Drops the entries of the menu construction and of the case before, so that the list
        // holds this trigger's calls only.
        window.calls.clear();
        // QAction::trigger() does nothing on a disabled action, and the window has a single page
        // here, so the state is forced instead of relying on the page menu's rules.
        c.action->setEnabled(true);
        c.action->trigger();
        EXPECT_EQ(window.calls, c.expected) << c.action->text().toStdString();
    }
}

TEST_F(MenusOnTheirInterface, PageMenuEnablingReadsThePlaceAndCountOfTheWindow)
{
    QMenu *page = window.m_pageMainMenu;
    ASSERT_NE(page, nullptr);
    // Set before the signal, since the enabling is worked out when the menu is about to show. Page
    // 2 of 3 has a neighbour on both sides, so both page steps must be possible.
    window.pageCount = 3;
    window.pageNumber = 2;
    // Emitting the signal by hand runs the connected slot without opening a popup, which would
    // need a user to close it.
    emit page->aboutToShow();
    EXPECT_TRUE(window.calls.contains("pageMenuAboutToShow:"));
    EXPECT_TRUE(window.m_nextPageAction->isEnabled());
    EXPECT_TRUE(window.m_previousPageAction->isEnabled());
    EXPECT_TRUE(window.m_deleteAllAction->isEnabled());
    // Page 3 of 3 has no next page. The change alone does not touch the action; the second signal
    // brings the new state.
    window.pageNumber = 3;
    emit page->aboutToShow();
    EXPECT_FALSE(window.m_nextPageAction->isEnabled());
}

} // namespace
