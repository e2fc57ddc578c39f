// The menus on a real main window: the menu bar and its entries, shortcuts,
// the tool bar, tool actions and cursors, zoom levels, recent files, page
// navigation enabling and the Edit menu's undo routing.
#include "viewfixture.h"

#include "items/shapeitem.h"
#include "items/shapetextitem.h"
#include "menus/actionmanager.h"
#include "menus/vlmenu.h"
#include "scene/undocommands.h"

#include <testenvironment.h>

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidgetAction>

namespace {

// Visible entries of a menu or tool bar: texts, "-" for separators,
// "[label]", "[Zoom]" (a tool button's text) or "[ ]" for other widgets.
std::string entries(QWidget *owner, const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions) {
        // Hidden actions are passed over before anything else, so a hidden separator leaves no "-"
        // in the result and the expected strings show what a user would see. Whether an entry is
        // enabled does not show in the string and has to be checked apart.
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            out << "-";
        } else if (auto *wa = qobject_cast<QWidgetAction *>(a)) {
            // Stays null when the owner is not a tool bar, because the widget is looked up through
            // the bar that holds it. The casts below accept null and fail, so a widget action in a
            // menu comes out as "[ ]".
            QWidget *w = nullptr;
            if (auto *bar = qobject_cast<QToolBar *>(owner))
                w = bar->widgetForAction(wa);
            if (qobject_cast<QLabel *>(w))
                out << "[label]";
            else if (auto *button = qobject_cast<QToolButton *>(w))
                out << "[" + button->text() + "]";
            else
                out << "[ ]";
        } else {
            // The raw text keeps its ampersand for the keyboard mnemonic, which is why the
            // expected strings hold "&File" but plain "Edit".
            out << a->text();
        }
    }
    return out.join('|').toStdString();
}

std::string menuEntries(QMenu *menu)
{
    return entries(menu, menu->actions());
}

// Adds readers for the menu state to the fixture that supplies the window, the current page and
// the queue of answers to message boxes. The menus are fetched through the window on each call, so
// the helpers still work after a test has replaced the window.
class Menus : public ViewFixture
{
protected:
    VLMenu *menus() const { return window->m_menus.get(); }
    // Unused slots among the recent file actions are hidden, not absent, so they have to be
    // filtered out here. The size of the list is then the number of entries shown.
    QStringList recentLabelList() const
    {
        QStringList out;
        for (QAction *a : menus()->mruActions())
            if (a->isVisible())
                out << a->text();
        return out;
    }
    std::string recentLabels() const { return recentLabelList().join('|').toStdString(); }
    // Builds a path and creates no file. The missing file test depends on that.
    static QString doc(const QString &name) { return testenv::workFolder() + "/" + name; }
};

TEST_F(Menus, MenuBarAndItsMenus)
{
    // Each menu is compared as one string, so a changed order, a lost separator or a moved
    // ampersand fails just as a missing entry does.
    EXPECT_EQ(entries(window->menuBar(), window->menuBar()->actions()), "&File|Edit|Insert|View|Page|&Help");
    EXPECT_EQ(menuEntries(window->m_fileMenu),
              "&New|&Open|-|&Save|Save &As...|-|Start Sharing|Stop Sharing|"
              "Send Invite|-|&Print|-|Exit Vellumo");
    EXPECT_EQ(
        menuEntries(window->m_viewMenu),
        "Full Screen|-|Gallery|Tool Palette|-|Coversheet|Spotlight|Zoom To|Zoom In|Zoom Out|Fit to Page");
    EXPECT_EQ(menuEntries(window->m_pageMainMenu),
              "New Page|Duplicate Page|Clear Page|Delete Page|Delete All|-|"
              "Previous Page|Next Page|Go to Page...|-|Background Settings...");
    EXPECT_EQ(menuEntries(window->m_helpMenu), "Contents|About Orvix Vellumo...|Software Updates");
    EXPECT_EQ(menuEntries(window->m_pageMenu), "New Page|Duplicate Page|Clear Page|Delete Page");
    EXPECT_EQ(menuEntries(window->m_zoomMenu), "Zoom To|Zoom In|Zoom Out");
    EXPECT_EQ(menuEntries(window->m_editMenu),
              "Undo|Redo|-|Cut|&Copy|Paste|Duplicate|Select All|&Delete|-|"
              "Order|Orientation|-|Group|Ungroup|-|Options...");
    // The shapes popup lists the tools and the Import Image entry.
    EXPECT_EQ(
        menuEntries(window->m_shapesMenu),
        "Pen|Highlighter|Pointer|Line|Text...|ArrowBoth|ArrowTo|Square|Shaded Square|Filled Square|Ellipse|"
        "Filled Ellipse|Eraser|Import Image");
    // Both sharing entries are visible in the File menu above although they cannot be used yet, so
    // their state is checked separately.
    EXPECT_FALSE(menus()->stopSharingAction()->isEnabled());
    EXPECT_FALSE(menus()->sendInviteAction()->isEnabled());
}

TEST_F(Menus, RunMacroFileOnlyWithTheRecordVariable)
{
    // With the variable already set in the environment the first window would have the entry too,
    // so the test stops here rather than fail for a misleading reason.
    ASSERT_FALSE(qEnvironmentVariableIsSet("ORVIX_RECORD"));
    EXPECT_FALSE(window->m_fileMenu->actions().contains(window->m_playbackAction));
    // The action exists even when the menu leaves it out. Without this check a null pointer would
    // also pass the line above, since the menu does not contain that either.
    ASSERT_NE(window->m_playbackAction, nullptr);
    // The old window is destroyed first. Assigning the new one directly would have both alive
    // while the second is being built.
    window.reset();
    // The variable has to be set before the window is constructed, as the menu is compared right
    // after that with no further step. It is removed again at once so that windows of later tests
    // in this process are built without it.
    qputenv("ORVIX_RECORD", "");
    window = std::make_unique<Vellumo>();
    qunsetenv("ORVIX_RECORD");
    EXPECT_EQ(menuEntries(window->m_fileMenu),
              "&New|&Open|-|&Save|Save &As...|-|Start Sharing|Stop Sharing|"
              "Send Invite|-|Run Macro File|&Print|-|Exit Vellumo");
    EXPECT_FALSE(window->m_playbackAction->data().isValid());
}

TEST_F(Menus, Shortcuts)
{
    const struct
    {
        QAction *action;
        // The lists are compared with their order, and the first key is the action's primary
        // shortcut. An empty list demands that the action has no shortcut at all. Undo takes its
        // keys from Qt's own bindings, which differ between platforms.
        QList<QKeySequence> keys;
    } cases[] = {
        {window->m_newAction, {QKeySequence("Ctrl+N")}},
        {window->m_saveAsAction, {QKeySequence("Ctrl+Shift+S")}},
        {window->m_printAction, {QKeySequence("Ctrl+P")}},
        {window->m_exitAction, {QKeySequence("Alt+Q")}},
        {window->m_fullScreenAction, {QKeySequence("Ctrl+Shift+F")}},
        {window->m_fitToPageAction, {QKeySequence("Ctrl+0")}},
        {window->m_gotoPageAction, {QKeySequence("Ctrl+G")}},
        {window->m_previousPageAction, {QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Left)}},
        {window->m_nextPageAction, {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right)}},
        {window->m_zoomInAction,
         {QKeySequence(Qt::CTRL + Qt::Key_Plus), QKeySequence(Qt::CTRL + Qt::Key_Equal)}},
        {window->m_zoomOutAction, {QKeySequence(Qt::CTRL + Qt::Key_Minus)}},
        {window->m_undoAction, QKeySequence::keyBindings(QKeySequence::Undo)},
        // The Edit menu's Delete takes the plain key, not Ctrl with it.
        {window->m_deleteAction, {QKeySequence(Qt::Key_Delete)}},
        {window->m_galleryAction, {}},
        {window->m_newPageAction, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action->text().toStdString());
        EXPECT_EQ(c.action->shortcuts(), c.keys);
        // The context matters just for actions that have keys. Application context lets a key work
        // whichever window of the program has the focus.
        if (!c.keys.isEmpty()) {
            EXPECT_EQ(c.action->shortcutContext(), Qt::ApplicationShortcut);
        }
    }
    // The Page menu's own New Page shares code 9 with the page action, and
    // both add a page.
    QAction *menuNewPage = window->m_pageMainMenu->actions().first();
    // These are two separate actions that carry the same code in their data, so a change to the
    // text, shortcut or state of one does not reach the other.
    EXPECT_NE(menuNewPage, window->m_newPageAction);
    EXPECT_EQ(menuNewPage->data().toInt(), 9);
    EXPECT_EQ(menuNewPage->shortcut(), QKeySequence("Ctrl+Shift+N"));
    EXPECT_EQ(window->m_newPageAction->data().toInt(), 9);
    menuNewPage->trigger();
    window->m_newPageAction->trigger();
    // The window starts with one page and each of the two triggers adds one: 1 + 2 = 3.
    EXPECT_EQ(window->pageCount, 3);
}

TEST_F(Menus, ToolBarOrder)
{
    QToolBar *bar = window->m_mainToolBar;
    EXPECT_EQ(bar->windowTitle(), "MainToolbar");
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    // The page label stands between Previous Page and Next Page, and the zoom button shows its own
    // text in brackets. The two "[ ]" are widgets that are neither a label nor a tool button.
    EXPECT_EQ(
        entries(bar, bar->actions()),
        "&Open...|&Save...|-|Undo|Redo|-|Delete Object|-|Previous Page|[label]|Next Page|-|Text...|Image...|"
        "Snapshot...|Flash File...|-|Gallery|-|Connect|-|[Zoom]|-|Spotlight|Cover Sheet|-|Full Screen|[ ]|"
        "Top|[ ]");
    EXPECT_EQ(menuEntries(menus()->zoomButtonMenu()), "Zoom To|Zoom In|Zoom Out|Fit to Page");
    // Page bar actions are made but not put on the tool bar.
    for (QAction *a :
         {window->m_newPageTBAction, window->m_duplicatePageTBAction, window->m_deletePageTBAction})
        EXPECT_FALSE(bar->actions().contains(a)) << a->text().toStdString();
    // With a single page there is nowhere to go in either direction.
    EXPECT_FALSE(window->m_previousPageTBAction->isEnabled());
    EXPECT_FALSE(window->m_nextPageTBAction->isEnabled());
}

TEST_F(Menus, ToolActionsAreOneExclusiveGroup)
{
    EXPECT_TRUE(window->m_penAction->isChecked());
    QActionGroup *group = window->m_penAction->actionGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(window->m_addTextAction->actionGroup(), group);
    // Thirteen is the shapes popup's fourteen entries without Import Image, which does not take
    // part in the choice of a tool.
    EXPECT_EQ(group->actions().size(), 13);
    const struct
    {
        QAction *action;
        ShapeMode::Mode mode;
    } steps[] = {
        {window->m_highlighterAction, ShapeMode::Highlighter},
        {window->m_lineAction, ShapeMode::Line},
        {window->m_pointerAction, ShapeMode::Pointer},
        {window->m_penAction, ShapeMode::Pen},
    };
    // Pen is checked at the start, so the steps begin with another tool and come back to Pen last.
    // That makes every step a real change and leaves Pen checked for the text action below to
    // uncheck.
    for (const auto &s : steps) {
        s.action->trigger();
        EXPECT_EQ(group->checkedAction(), s.action) << s.action->text().toStdString();
        EXPECT_EQ(window->getMode(), s.mode) << s.action->text().toStdString();
    }
    window->m_addTextAction->trigger();
    EXPECT_EQ(group->checkedAction(), window->m_addTextAction);
    EXPECT_FALSE(window->m_penAction->isChecked());
    // Importing an image is a one-off command: it must neither become checked itself nor take the
    // check mark from the tool in use.
    menus()->importImageAction()->trigger();
    EXPECT_FALSE(menus()->importImageAction()->isChecked());
    EXPECT_EQ(group->checkedAction(), window->m_addTextAction);
}

TEST_F(Menus, CursorHotSpots)
{
    // In a 25 by 25 image the pixels run from 0 to 24. Entries 0 and 1 point with the bottom left
    // corner, (0, 24), entry 3 with the top left, and the others listed with the middle, (12, 12).
    const struct
    {
        int index;
        QPoint spot;
    } odd[] = {{0, {0, 24}},  {1, {0, 24}},  {2, {12, 12}}, {3, {0, 0}},
               {4, {12, 12}}, {9, {12, 12}}, {11, {12, 12}}};
    for (const auto &c : odd)
        EXPECT_EQ(VLMenu::cursorHotSpot(c.index, QSize(25, 25)), c.spot) << c.index;
    // The window's table, made from the shipped images (pen 32 by 32); the
    // view draws the pen tool with entry 0.
    const QSize pen = QPixmap(":/images/penCursor.png").size();
    // An image that fails to load has an empty size, and the comparisons below would then prove
    // nothing.
    ASSERT_FALSE(pen.isEmpty());
    // All twelve entries are checked against the pen's size, so a cursor image of different
    // dimensions can fail here.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(window->m_toolCursors[size_t(i)].hotSpot(), VLMenu::cursorHotSpot(i, pen)) << i;
    // The last row is the height less one: a pen 32 high gives (0, 31).
    EXPECT_EQ(window->m_toolCursors[0].hotSpot(), QPoint(0, pen.height() - 1));
    EXPECT_FALSE(window->m_toolCursors[11].pixmap().isNull());
}

TEST_F(Menus, ZoomLevelsAreSharedByBothZoomToMenus)
{
    // The create functions hand back the action the window already holds, so the places that show
    // it share one enabled state.
    EXPECT_EQ(menus()->createZoomInAction(), window->m_zoomInAction);
    EXPECT_EQ(menus()->createZoomOutAction(), window->m_zoomOutAction);
    // Found by its text, since its place in the View menu is not fixed here. It stays null if
    // there is no such entry, which the assertion below catches.
    QMenu *viewZoomTo = nullptr;
    for (QAction *a : window->m_viewMenu->actions())
        if (a->text() == "Zoom To")
            viewZoomTo = a->menu();
    QMenu *buttonZoomTo = menus()->zoomButtonMenu()->actions().first()->menu();
    ASSERT_NE(viewZoomTo, nullptr);
    ASSERT_NE(buttonZoomTo, nullptr);
    // Two menu objects hold the same five actions, so a level chosen in one is also checked in the
    // other.
    EXPECT_NE(viewZoomTo, buttonZoomTo);
    EXPECT_EQ(menuEntries(viewZoomTo), "500%|400%|300%|200%|100%");
    EXPECT_EQ(viewZoomTo->actions(), buttonZoomTo->actions());
    EXPECT_TRUE(window->m_zoomMenu->actions().contains(viewZoomTo->menuAction()));
    // Index 4 is the fifth level, 100% in the order the menu lists them. It is the lowest one, so
    // Zoom Out starts disabled.
    EXPECT_TRUE(window->m_zoomActions[4]->isChecked());
    EXPECT_FALSE(window->m_zoomOutAction->isEnabled());
    EXPECT_TRUE(window->m_zoomGroup->isExclusive());
}

TEST_F(Menus, RecentFiles)
{
    EXPECT_FALSE(menus()->mruSeparator()->isVisible());
    EXPECT_TRUE(recentLabelList().isEmpty());
    // Each file goes to the front, so after a to e the last one added is number 1 and the first
    // one number 5.
    for (const char *name : {"a.ovl", "b.ovl", "c.ovl", "d.ovl", "e.ovl"})
        menus()->setCurrentMRU(doc(name));
    EXPECT_EQ(recentLabels(), "&1 e.ovl|&2 d.ovl|&3 c.ovl|&4 b.ovl|&5 a.ovl");
    EXPECT_TRUE(menus()->mruSeparator()->isVisible());
    // Reopened goes first; a sixth drops the oldest.
    menus()->setCurrentMRU(doc("c.ovl"));
    EXPECT_EQ(recentLabels(), "&1 c.ovl|&2 e.ovl|&3 d.ovl|&4 b.ovl|&5 a.ovl");
    menus()->setCurrentMRU(doc("f.ovl"));
    EXPECT_EQ(recentLabels(), "&1 f.ovl|&2 c.ovl|&3 e.ovl|&4 d.ovl|&5 b.ovl");
    // Autosave copies never enter, also when already listed.
    menus()->setCurrentMRU(doc("Autosave_1.ovl"));
    // The file name equals that of a listed document and just the folder marks it as an autosave
    // copy, so looking at the name alone would not be enough to keep it out.
    menus()->setCurrentMRU(testenv::workFolder() + "/Autosave_x/c.ovl");
    EXPECT_EQ(recentLabels(), "&1 f.ovl|&2 c.ovl|&3 e.ovl|&4 d.ovl|&5 b.ovl");
    // The five visible labels would not reveal a longer stored list, so the saved setting is
    // counted as well.
    EXPECT_EQ(QSettings().value("RecentFileList").toStringList().size(), 5);
    // The label shows the bare file name, while the action's data keeps the full path needed to
    // open the file.
    EXPECT_EQ(menus()->mruActions()[1]->data().toString(), doc("c.ovl"));
}

TEST_F(Menus, RecentFileThatIsMissing)
{
    for (const char *name : {"a.ovl", "b.ovl", "c.ovl"})
        menus()->setCurrentMRU(doc(name));
    // No keeps the entry; Yes removes it and renumbers the others.
    const struct
    {
        QMessageBox::StandardButton answer;
        const char *after;
    } answers[] = {{QMessageBox::No, "&1 c.ovl|&2 b.ovl|&3 a.ovl"}, {QMessageBox::Yes, "&1 c.ovl|&2 a.ovl"}};
    // Both answers act on the same entry in turn, so No has to come first: the entry must still be
    // there for Yes to remove.
    for (const auto &a : answers) {
        // The answer is queued before the trigger because the question is put and answered while
        // the trigger is still running.
        questions.buttons.enqueue(a.answer);
        const int asked = questions.asked.size();
        // The last file added is first, so slot 1 of c, b, a is b.ovl.
        menus()->mruActions()[1]->trigger();
        ASSERT_EQ(questions.asked.size(), asked + 1);
        EXPECT_EQ(questions.asked.last().title, "File is missing");
        EXPECT_EQ(questions.asked.last().text,
                  "The file " + doc("b.ovl") + " does not exist.\nDo you want to remove this item?");
        EXPECT_EQ(recentLabels(), a.after);
    }
    // Cancelling the save question of a modified document asks nothing more
    // and leaves the list.
    window->modified = true;
    // Slot 0 is c.ovl, which does not exist either. If Cancel did not stop the opening, the
    // missing file question would follow and the count would rise by two instead of one.
    questions.buttons.enqueue(QMessageBox::Cancel);
    const int asked = questions.asked.size();
    menus()->mruActions()[0]->trigger();
    EXPECT_EQ(questions.asked.size(), asked + 1);
    EXPECT_EQ(recentLabels(), "&1 c.ovl|&2 a.ovl");
}

TEST_F(Menus, OddRecentFileListValues)
{
    const QString longPath = testenv::workFolder() + "/" + QString(5000, 'x') + ".ovl";
    const struct
    {
        const char *what;
        QVariant value;
        // How many entries must be visible. Seven stored paths still show five, as there are no
        // more slots.
        int shown;
    } cases[] = {
        {"empty text", QString(), 1},
        {"one text, not a list", QString("/nowhere/one.ovl"), 1},
        {"empty entries", QStringList{"", ""}, 2},
        {"a very long path", QStringList{longPath}, 1},
        {"more than five", QStringList{"1", "2", "3", "4", "5", "6", "7"}, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Written straight to the settings, past the checks that adding a file goes through, and
        // then read back by the update. This stands for a list that was damaged or edited
        // elsewhere.
        QSettings().setValue("RecentFileList", c.value);
        menus()->updateMRUActions();
        EXPECT_EQ(recentLabelList().size(), c.shown);
        EXPECT_EQ(menus()->mruSeparator()->isVisible(), c.shown > 0);
        if (c.shown > 0) {
            // A missing file asks; answering No keeps the list as it was.
            questions.buttons.enqueue(QMessageBox::No);
            menus()->mruActions()[0]->trigger();
            EXPECT_EQ(recentLabelList().size(), c.shown);
        }
    }
}

TEST_F(Menus, PageNavigationEnabling)
{
    // Page numbers start at 1. Go to Page needs more than one page, Previous a current page above
    // 1, and Next a current page below the page count; 2 of 3 therefore enables all three.
    const struct
    {
        int pages, current;
        bool gotoPage, previous, next;
    } cases[] = {
        {1, 1, false, false, false},
        {3, 1, true, false, true},
        {3, 2, true, true, true},
        {3, 3, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " of " + std::to_string(c.pages));
        // Brings the document back to one page, so that no case depends on the one before it. The
        // loop then adds pages up to the wanted count.
        window->pageDeleteAll(true);
        while (window->pageCount < c.pages)
            window->addPageAfter();
        window->setPage(c.current);
        ASSERT_EQ(window->pageIndex(), c.current);
        EXPECT_EQ(window->m_gotoPageAction->isEnabled(), c.gotoPage);
        EXPECT_EQ(window->m_previousPageAction->isEnabled(), c.previous);
        EXPECT_EQ(window->m_previousPageTBAction->isEnabled(), c.previous);
        EXPECT_EQ(window->m_nextPageAction->isEnabled(), c.next);
        EXPECT_EQ(window->m_nextPageTBAction->isEnabled(), c.next);
    }
}

TEST_F(Menus, PageKeysActOnlyWhileEnabled)
{
    window->addPageAfter();
    window->addPageAfter();
    window->activateWindow();
    // Shortcuts reach an action just while the window is active, so without this wait the keys
    // could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The steps form one chain, each starting where the last one ended. Adding two pages leaves
    // the window on page 3, then the path runs 3, 3, 3, 2, 1, 1, 1, 2, 3. The steps with equal
    // ends press a key whose action is disabled there.
    const struct
    {
        Qt::Key key;
        int from, to;
    } steps[] = {
        {Qt::Key_PageDown, 3, 3}, {Qt::Key_Right, 3, 3},  {Qt::Key_PageUp, 3, 2}, {Qt::Key_Left, 2, 1},
        {Qt::Key_Left, 1, 1},     {Qt::Key_PageUp, 1, 1}, {Qt::Key_Right, 1, 2},  {Qt::Key_PageDown, 2, 3},
    };
    for (const auto &s : steps) {
        ASSERT_EQ(window->pageIndex(), s.from);
        QTest::keyClick(window.get(), s.key);
        EXPECT_EQ(window->pageIndex(), s.to)
            << QKeySequence(s.key).toString().toStdString() << " from " << s.from;
    }
}

TEST_F(Menus, EditMenuDeleteRemovesTheSelection)
{
    window->setPointerMode();
    auto *shape = new ShapeItem(ShapeMode::FilledRectangle, window->m_itemMenu);
    shape->m_page = page;
    shape->setRect({10, 10, 40, 40});
    shape->setCenterPoint();
    page->addItem(shape);
    shape->setSelected(true);
    QAction *del = nullptr;
    for (QAction *a : window->m_editMenu->actions())
        if (a->text() == "&Delete")
            del = a;
    ASSERT_EQ(del, window->m_deleteAction);
    EXPECT_EQ(del->shortcut(), QKeySequence(Qt::Key_Delete));
    // The menu is not really opened, so the signal is sent by hand. It makes the entries match the
    // selection, and the delete entry must be enabled before the trigger, which does nothing on a
    // disabled action.
    emit window->m_editMenu->aboutToShow();
    ASSERT_TRUE(del->isEnabled());
    del->trigger();
    // The item is read after its removal, so deleting must take it off the scene without
    // destroying it.
    EXPECT_EQ(shape->scene(), nullptr);
    EXPECT_TRUE(page->selectedItems().isEmpty());
}

TEST_F(Menus, EditMenuRebuildsKeepOneOfEach)
{
    // Rebuilding repeatedly brings out anything a build adds without clearing what the previous
    // one left.
    for (int i = 0; i < 10; ++i)
        menus()->updateEditMenu();
    QMenu *edit = window->m_editMenu;
    int order = 0, orientation = 0, options = 0;
    for (QAction *a : edit->actions()) {
        // A comparison counts as 0 or 1, so each sum is the number of entries with that text.
        order += a->text() == "Order";
        orientation += a->text() == "Orientation";
        options += a->text() == "Options...";
    }
    EXPECT_EQ(order, 1);
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(options, 1);
    // What earlier builds made is gone, not just hidden.
    EXPECT_EQ(edit->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    EXPECT_EQ(menuEntries(menus()->orientationMenu()),
              "Rotate Right|Rotate Left|-|Flip Vertical|Flip Horizontal");
    EXPECT_EQ(menuEntries(menus()->orderMenu()), "Bring to Front|Send to Back");
    // aboutToShow reaches the item enabling once, not once per build.
    page->clearSelection();
    // Switched on by hand with nothing selected, so that the signal has something to change and
    // the false result must come from it.
    window->m_copyAction->setEnabled(true);
    emit edit->aboutToShow();
    EXPECT_FALSE(window->m_copyAction->isEnabled());
}

// A page change that can be undone and redone.
class Mark : public QUndoCommand
{
public:
    // The counter is borrowed, not owned, and must outlive any undo or redo of the command.
    explicit Mark(int *value) : m_value(value) {}
    void undo() override { --*m_value; }
    // Pushing a command onto a QUndoStack runs its redo at once, so a counter at 0 stands at 1
    // right after the push.
    void redo() override { ++*m_value; }

private:
    int *m_value;
};

TEST_F(Menus, UndoAndRedoFollowThePageAndMarkTheDocumentChanged)
{
    EXPECT_FALSE(window->m_undoAction->isEnabled());
    EXPECT_FALSE(window->m_redoAction->isEnabled());
    int value = 0;
    // The stack takes ownership of the command.
    page->undoStack()->push(new Mark(&value));
    // Marks the present position as clean. The redo below returns to exactly this position, and
    // the document must count as changed even then.
    page->undoStack()->setClean();
    EXPECT_TRUE(window->m_undoAction->isEnabled());

    // Undo has to run first, as there is nothing to redo before it. The counter goes from 1 to 0
    // and back to 1.
    for (QAction *action : {window->m_undoAction, window->m_redoAction}) {
        SCOPED_TRACE(action->text().toStdString());
        // Both flags are cleared in each round so that every action has to set them itself.
        window->modified = false;
        window->modifiedSinceAutosave = false;
        action->trigger();
        EXPECT_TRUE(window->modified);
        EXPECT_TRUE(window->modifiedSinceAutosave);
    }
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(window->m_undoAction->isEnabled());
    EXPECT_FALSE(window->m_redoAction->isEnabled());

    // A new page's stack has nothing to undo.
    window->addPageAfter();
    EXPECT_FALSE(window->m_undoAction->isEnabled());
    EXPECT_FALSE(window->m_redoAction->isEnabled());
}

TEST_F(Menus, UndoActsOnTheSelectedTextBoxElseThePage)
{
    // The text mode is static and shared by all text items, so its value is kept and put back at
    // the end for later tests.
    const int textMode = ShapeTextItem::s_TextMode;
    ShapeTextItem::s_TextMode = 0;
    window->setPointerMode();
    int value = 0;

    // Text typed in two steps: "ab", then "c" in front of it.
    const struct
    {
        const char *what;
        bool typed;
        bool pageUndone;
        const char *afterUndo;
    } cases[] = {
        {"a box with text", true, false, "ab"},
        {"an empty box", false, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShapeTextItem *box = page->addTextItem(QPointF(100, 100));
        box->setParentItem(nullptr);
        page->addItem(box);
        if (c.typed) {
            // A new cursor on a document starts at position 0, so "c" lands before "ab" and gives
            // "cab". Not being a continuation of the first insertion, it is an undo step of its
            // own, and one undo leaves "ab".
            QTextCursor(box->document()).insertText("ab");
            QTextCursor(box->document()).insertText("c");
        }
        page->undoStack()->push(new Mark(&value));
        // Taken after the push, so both values include the new command and any difference later is
        // due to the undo alone.
        const int index = page->undoStack()->index();
        const int before = value;
        page->clearSelection();
        box->setSelected(true);
        ShapeTextItem::s_TextMode = 0;
        ASSERT_EQ(page->selectedItems().size(), 1);
        ASSERT_EQ(page->getSelectedTextItem(), box);
        // Enabled by hand because triggering a disabled action does nothing, and this test is
        // about where the undo goes, not when it is offered.
        window->m_undoAction->setEnabled(true);
        window->m_undoAction->trigger();
        EXPECT_EQ(page->undoStack()->index(), c.pageUndone ? index - 1 : index);
        // In the first case the push raises the counter to 1 and the undo stays inside the box, so
        // it remains 1. In the second the push makes it 2 and, the box having nothing to undo, the
        // page's undo takes it back to 1.
        EXPECT_EQ(value, c.pageUndone ? before - 1 : before);
        EXPECT_EQ(box->toPlainText().toStdString(), c.afterUndo);
        if (c.typed) {
            EXPECT_TRUE(window->m_redoAction->isEnabled());
            // Redo brings the typing back, still leaving the page alone.
            window->m_redoAction->trigger();
            EXPECT_EQ(box->toPlainText().toStdString(), "cab");
            EXPECT_EQ(page->undoStack()->index(), index);
        }
        page->clearSelection();
    }
    ShapeTextItem::s_TextMode = textMode;
}

} // namespace
