// The action table: its names (the recorded-file vocabulary), registration,
// and which page and item actions its enabling slots allow.
#include "viewfixture.h"

#include "base/actionnames.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "menus/actionmanager.h"
#include "scene/undocommands.h"
#include "storage/actionrecorder.h"

#include <testenvironment.h>

#include <QAction>
#include <QClipboard>
#include <QFile>

namespace {

// Walks every code to its name and back, without a window: the names are there even when no action
// is registered.
TEST(ActionNames, CodesAndNamesRoundTripAndMatchExactly)
{
    ActionManager table(nullptr);
    int named = 0;
    for (int code = 1; code <= ActionNames::actionCodeCount; ++code) {
        const QString name = table.getActionName(code);
        ASSERT_FALSE(name.isEmpty()) << code;
        EXPECT_EQ(table.getActionCode(name), code) << name.toStdString();
        ++named;
    }
    // Pins the number of codes, so adding or removing one has to be a deliberate change here too.
    EXPECT_EQ(named, 56);
    // Lookup is case-sensitive and trims nothing: "newfile" and "NewFile " both give 0, the answer
    // for an unknown name. Only zChanged starts with a small letter.
    const struct
    {
        const char *name;
        int code;
    } lookups[] = {
        {"NewFile", 1},  {"newfile", 0}, {"UnGroup", 25}, {"Ungroup", 0},  {"zChanged", 54},
        {"ZChanged", 0}, {"Redo", 56},   {"", 0},         {"NewFile ", 0},
    };
    for (const auto &l : lookups)
        EXPECT_EQ(table.getActionCode(QString::fromLatin1(l.name)), l.code) << l.name;
    // Just below, just above and negative: codes outside 1 to 56 give an empty name.
    for (int outside : {0, 57, -1})
        EXPECT_EQ(table.getActionName(outside), QString("")) << outside;
    // Loading again changes nothing.
    table.LoadActions();
    EXPECT_EQ(table.getActionName(13), "DeleteAllPages");
    // Code 13 has a name but no action, because this table was made without a window. A name
    // therefore does not promise a usable pointer.
    EXPECT_EQ(table.getAction(13), nullptr);
}

// Records a few steps and reads the file back as text, so that the element names are compared with
// the table's spelling.
TEST(ActionNames, RecorderWritesTheTablesNames)
{
    const QString path = testenv::workFolder() + "/names.proc";
    ActionRecorder recorder;
    ASSERT_TRUE(recorder.startRecording(path));
    QString ids = "3, 4";
    recorder.ungroupRecord(ids);
    // Never added to a scene, so the test owns it and deletes it after the last record that uses
    // it.
    auto *item = new ShapeItem(ShapeMode::Rectangle, nullptr);
    recorder.updateItem(54, item);
    recorder.updateItem(0, item); // no name: nothing written
    recorder.setPage(2);
    recorder.stopRecording();
    delete item;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The blank after the name makes the whole element name count, so a longer name with the same
    // beginning would not match.
    EXPECT_TRUE(text.contains("<UnGroup ")) << text.toStdString();
    EXPECT_TRUE(text.contains("<zChanged ")) << text.toStdString();
    EXPECT_TRUE(text.contains("<SetPage ")) << text.toStdString();
    EXPECT_FALSE(text.contains("Action0")) << text.toStdString();
    // The three elements and the file head carry a time.
    EXPECT_EQ(text.count("time="), 4) << text.toStdString();
}

class ActionTable : public ViewFixture
{
protected:
    // The base class goes first because it provides the window used here. The clipboard is shared
    // by the whole process and decides whether paste is enabled, so text left by an earlier test
    // has to go.
    void SetUp() override
    {
        ViewFixture::SetUp();
        window->setPointerMode();
        table = window->m_actionManager;
        QApplication::clipboard()->clear();
    }
    // Puts the shape straight on the page with a z value chosen by the caller, since the order
    // tests depend on exact values. It is not selected.
    ShapeItem *addShape(QRectF r, double z)
    {
        auto *shape = new ShapeItem(ShapeMode::FilledRectangle, window->m_itemMenu);
        shape->m_page = page;
        shape->setRect(r);
        shape->setCenterPoint();
        shape->setZValue(z);
        page->addItem(shape);
        return shape;
    }
    // Two points make a real line, and refresh runs before the stroke joins the page.
    ShapePenItem *addStroke(double z)
    {
        auto *s = new ShapePenItem(ShapeMode::Pen, window->m_itemMenu, page);
        s->addPoint({10, 10});
        s->addPoint({60, 60});
        s->refresh(nullptr, page, true);
        s->setZValue(z);
        page->addItem(s);
        return s;
    }
    ShapeTextItem *addText(QPointF at)
    {
        ShapeTextItem *box = page->addTextItem(at);
        box->setPlainText("T");
        // Detaches the box from any parent and then adds it to the page, so it stands as a
        // top-level item of its own.
        box->setParentItem(nullptr);
        page->addItem(box);
        return box;
    }
    // Groups through a CreateGroup command on the page's undo stack instead of adding the group to
    // the page directly.
    SelectionGroup *groupOf(const QList<QGraphicsItem *> &members)
    {
        auto *group = new SelectionGroup(page);
        group->setItems(members);
        page->addToUndoStack(new CreateGroup(group, page));
        return group;
    }
    // Clears first, so the selection is exactly the given list; an empty list leaves nothing
    // selected.
    void select(const QList<QGraphicsItem *> &items)
    {
        page->clearSelection();
        for (QGraphicsItem *item : items)
            item->setSelected(true);
    }
    // A code without an action fails the test but returns false instead of following a null
    // pointer, so the remaining checks still run.
    bool on(int code) const
    {
        QAction *a = table->getAction(code);
        EXPECT_NE(a, nullptr) << code;
        return a && a->isEnabled();
    }
    // Points at the window's own table; the fixture does not delete it.
    ActionManager *table = nullptr;
};

// The table and the window keep separate lists. Registering code 19 again changes what the table
// returns, while the window goes on holding the first action and does not gain the second.
TEST_F(ActionTable, SecondRegistrationReplacesTheEntryButNotTheWindowsAction)
{
    QAction *first = table->getAction(19);
    ASSERT_NE(first, nullptr);
    // The window is the parent and so deletes this action, whatever the table does with it.
    auto *second = new QAction("Cut again", window.get());
    table->addAction(19, second);
    EXPECT_EQ(table->getAction(19), second);
    EXPECT_TRUE(window->actions().contains(first));
    EXPECT_FALSE(window->actions().contains(second));
    // A lookup of an unused code never creates an entry.
    EXPECT_EQ(table->getAction(57), nullptr);
    EXPECT_EQ(table->getAction(57), nullptr);
}

TEST_F(ActionTable, EveryCodedWindowActionCarriesItsCode)
{
    // Undo and Redo are registered without the code as data.
    for (int code = 1; code <= 56; ++code) {
        QAction *a = table->getAction(code);
        // A code can have a name without an action, so a null entry is passed over and not counted
        // as a failure.
        if (!a)
            continue;
        if (code == 55 || code == 56)
            EXPECT_FALSE(a->data().isValid()) << code;
        else
            EXPECT_EQ(a->data().toInt(), code) << code;
    }
    // These actions have no code, so anything that reads an action's data must cope with an
    // invalid value.
    for (QAction *plain : {window->m_playbackAction, window->m_fullScreenAction, window->m_fitToPageAction,
                           window->m_newPageTBAction, window->m_openTBAction, window->m_coverSheetViewAction})
        EXPECT_FALSE(plain->data().isValid()) << plain->text().toStdString();
}

TEST_F(ActionTable, PageEnabling)
{
    struct Case
    {
        const char *what;
        int pages;
        int current; // 1-based
        bool stroke, background;
        bool deletePage, duplicatePage, clearPage, deleteAll, next, previous;
    };
    // Read together: deleting a page needs a second page or some content, duplicating needs
    // content, and a background counts for both. Clearing needs an item and ignores the
    // background. Deleting all needs several pages.
    const Case cases[] = {
        {"single empty page", 1, 1, false, false, false, false, false, false, false, false},
        {"single page, background only", 1, 1, false, true, true, true, false, false, false, false},
        {"single page, a stroke", 1, 1, true, false, true, true, true, false, false, false},
        {"page 1 of 3", 3, 1, false, false, true, false, false, true, true, false},
        {"page 3 of 3", 3, 3, false, false, true, false, false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Brings the page count down before each case, since the loop below can only add pages.
        window->pageDeleteAll(true);
        while (window->pageCount < c.pages)
            window->addPageAfter();
        window->setPage(c.current);
        // The fixture's page pointer has to follow, because the pages of the previous case are
        // gone and the helpers draw on this one.
        page = window->m_currentPage;
        ASSERT_EQ(window->pageIndex(), c.current);
        if (c.stroke)
            addStroke(1);
        if (c.background) {
            QPixmap image(40, 30);
            image.fill(Qt::red);
            page->addBackground(image);
        }
        // The enabled states are worked out when the menu is about to open, so this has to come
        // after the page is filled.
        table->pageMenuAboutToShow();
        EXPECT_EQ(on(12), c.deletePage);
        // The toolbar has its own delete and duplicate actions, which must agree with those in the
        // menu.
        EXPECT_EQ(window->m_deletePageTBAction->isEnabled(), c.deletePage);
        EXPECT_EQ(on(11), c.duplicatePage);
        EXPECT_EQ(window->m_duplicatePageTBAction->isEnabled(), c.duplicatePage);
        EXPECT_EQ(on(10), c.clearPage);
        EXPECT_EQ(on(13), c.deleteAll);
        EXPECT_EQ(on(14), c.next);
        EXPECT_EQ(on(15), c.previous);
    }
}

// All items stay on one page and only the selection changes from case to case, so each difference
// in the actions comes from the selection.
TEST_F(ActionTable, ItemEnablingBySelection)
{
    ShapeTextItem *t1 = addText({100, 100});
    ShapeTextItem *t2 = addText({300, 100});
    ShapePenItem *stroke = addStroke(5);
    ShapeItem *m1 = addShape({500, 500, 20, 20}, 6);
    ShapeItem *m2 = addShape({600, 500, 20, 20}, 7);
    SelectionGroup *group = groupOf({m1, m2});

    struct Case
    {
        const char *what;
        QList<QGraphicsItem *> selection;
        bool group, ungroup, flips, align, rotate;
    };
    // A lone group can be ungrouped and rotated but not flipped or aligned. Two text boxes can be
    // aligned but not flipped; with a stroke among the selected items flipping is allowed.
    // Grouping and aligning need two objects.
    const Case cases[] = {
        {"nothing", {}, false, false, false, false, false},
        {"one group", {group}, false, true, false, false, true},
        {"two text boxes", {t1, t2}, true, false, false, true, true},
        {"a text box and a stroke", {t1, stroke}, true, false, true, true, true},
        {"one stroke", {stroke}, false, false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        select(c.selection);
        table->itemMenuAboutToShow();
        EXPECT_EQ(on(24), c.group);
        EXPECT_EQ(on(25), c.ungroup);
        EXPECT_EQ(on(28), c.flips);
        EXPECT_EQ(on(29), c.flips);
        for (int code : {30, 31, 32, 33, 34, 35})
            EXPECT_EQ(on(code), c.align) << code;
        EXPECT_EQ(on(26), c.rotate);
        EXPECT_EQ(on(19), !c.selection.isEmpty());
        EXPECT_EQ(window->m_deleteObjectAction->isEnabled(), !c.selection.isEmpty());
        // Code 23 stays enabled for every selection, the empty one included.
        EXPECT_TRUE(on(23));
    }

    // Closing the menu with nothing selected gives the shortcuts back.
    select({});
    table->itemMenuAboutToShow();
    EXPECT_FALSE(on(20));
    // Qt does not fire the shortcut of a disabled action, so states set for the open menu must not
    // outlast it. The next opening works them out again.
    table->itemMenuAboutToHide();
    for (int code : {20, 19, 22, 21, 24, 25, 30, 31, 32, 33, 34, 35, 23})
        EXPECT_TRUE(on(code)) << code;
    // Code 18 is not among those given back when the menu closes.
    EXPECT_FALSE(on(18));
}

TEST_F(ActionTable, OrderActionsNeedAnUnselectedItemStrictlyBeyond)
{
    struct Case
    {
        const char *what;
        QVector<double> selectedZ, otherZ;
        bool front, back;
    };
    // With 2 selected, another item at 3 allows the move to the front and one at 1 the move to the
    // back. Another 2 allows neither, because the comparison is strict.
    const Case cases[] = {
        {"two selected, one above", {1, 2}, {3}, true, false},
        {"one selected between", {2}, {1, 3}, true, true},
        {"equal z values", {2}, {2}, false, false},
        {"one selected under", {2}, {1}, false, true},
        {"everything selected", {1, 2}, {}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new page for each case, so that shapes from earlier cases are not compared.
        window->addPageAfter();
        page = window->m_currentPage;
        QList<QGraphicsItem *> chosen;
        // Steps of 60 place the 20 wide shapes at 70, 130, 190 and so on without touching, so the
        // order actions are shown not to depend on overlap.
        double x = 10;
        for (double z : c.selectedZ)
            chosen << addShape({x += 60, 10, 20, 20}, z);
        for (double z : c.otherZ)
            addShape({x += 60, 10, 20, 20}, z);
        select(chosen);
        // True asks about moving to the front, false about moving to the back; the menu's codes 36
        // and 37 must give the same answers.
        EXPECT_EQ(table->enableOrderAction(true), c.front);
        EXPECT_EQ(table->enableOrderAction(false), c.back);
        table->itemMenuAboutToShow();
        EXPECT_EQ(on(36), c.front);
        EXPECT_EQ(on(37), c.back);
    }
}

// The members lie at z 1 and 2 but are not items the group could be moved past, and they do not
// make the selection a multiple one. The count agrees: 1 for the group, 0 for a member.
TEST_F(ActionTable, ALoneGroupIsOneObject)
{
    ShapeItem *m1 = addShape({10, 10, 20, 20}, 1);
    ShapeItem *m2 = addShape({60, 10, 20, 20}, 2);
    SelectionGroup *group = groupOf({m1, m2});
    select({group});
    EXPECT_FALSE(table->isMultiSelectedItems());
    EXPECT_FALSE(table->enableOrderAction(true));
    EXPECT_FALSE(table->enableOrderAction(false));
    EXPECT_EQ(ActionManager::independentCount(group), 1);
    EXPECT_EQ(ActionManager::independentCount(m1), 0);
}

TEST_F(ActionTable, PasteFollowsTheCopyListOrTheClipboard)
{
    // Both sources are empty here. The menu hook is called again after each change because it is
    // what updates the paste action.
    table->itemMenuAboutToShow();
    EXPECT_FALSE(on(21));
    QApplication::clipboard()->setText("words");
    table->itemMenuAboutToShow();
    EXPECT_TRUE(on(21));
    QApplication::clipboard()->clear();
    addStroke(1)->setSelected(true);
    window->m_copyAction->trigger();
    ASSERT_FALSE(window->m_copyList.isEmpty());
    // Empties the clipboard once more after copying, so the copy list is the only thing left that
    // can enable paste.
    QApplication::clipboard()->clear();
    table->itemMenuAboutToShow();
    EXPECT_TRUE(on(21));
}

} // namespace
