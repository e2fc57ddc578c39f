// The window the program builds, used as a user uses it: tools picked as the
// wheel picks them and drawn with the real pointer, the Edit menu opened and
// clicked, and keys pressed on the keyboard (XTest), on an X server of this
// test's own.
#include "modesfixture.h"

#include "items/shapeitem.h"
#include "items/shapetextitem.h"
#include "menus/vlmenu.h"
#include "scene/strokecontainers.h"

#include <realinput.h>

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QWindow>

namespace {

class RealWindowMenus : public ModesFixture
{
protected:
    void SetUp() override
    {
        buildWithActions();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
        rememberFit();
    }

    QWidget *viewport() const { return window->m_view->viewport(); }
    PageScene *page() const { return window->m_currentPage; }

    // The tool as the wheel picks it: its entry of the tools' popup menu.
    QAction *tool(const char *text) const
    {
        for (QAction *action : window->m_shapesMenu->actions())
            if (action->text() == QLatin1String(text))
                return action;
        return nullptr;
    }
    // Content items of the current page, by type.
    QList<QGraphicsItem *> contentOf(int type) const
    {
        QList<QGraphicsItem *> found;
        for (QGraphicsItem *item : page()->items())
            if (item->type() == type && item->parentItem() == nullptr)
                found << item;
        return found;
    }
    int contentCount() const
    {
        int count = 0;
        for (QGraphicsItem *item : page()->items())
            count += ItemType::isContentType(item->type()) && item->parentItem() == nullptr;
        return count;
    }

    // Opens a menu of the menu bar and clicks one of its entries.
    void clickMenuEntry(QMenu *menu, QAction *entry)
    {
        QMenuBar *bar = window->menuBar();
        input.click(bar, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 10000));
        ASSERT_TRUE(entry->isEnabled()) << entry->text().toStdString();
        input.click(menu, menu->actionGeometry(entry).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 10000));
    }

    // The level checked in the View menu's Zoom To and in the tool bar
    // zoom button's Zoom To, each read from its own menu.
    QStringList checkedInBothZoomToMenus() const
    {
        QMenu *viewZoomTo = nullptr;
        for (QAction *a : window->m_viewMenu->actions())
            if (a->text() == QLatin1String("Zoom To"))
                viewZoomTo = a->menu();
        QMenu *buttonZoomTo = window->m_menus->zoomButtonMenu()->actions().first()->menu();
        QStringList checked;
        for (QMenu *menu : {viewZoomTo, buttonZoomTo}) {
            QString level = QStringLiteral("none");
            if (menu)
                for (QAction *a : menu->actions())
                    if (a->isChecked())
                        level = a->text();
            checked << level;
        }
        return checked;
    }

    RealInput input;
};

TEST_F(RealWindowMenus, EachDrawingToolPickedAsTheWheelPicksItDrawsItsItem)
{
    const struct
    {
        const char *tool;
        int type;
        ShapeMode::Mode mode;
    } tools[] = {
        {"Pen", ItemType::Stroke, ShapeMode::Pen},
        {"Highlighter", ItemType::Stroke, ShapeMode::Highlighter},
        {"Line", ItemType::Shape, ShapeMode::Line},
        {"ArrowTo", ItemType::Shape, ShapeMode::ArrowTo},
        {"ArrowBoth", ItemType::Shape, ShapeMode::ArrowBoth},
        {"Square", ItemType::Shape, ShapeMode::Rectangle},
        {"Shaded Square", ItemType::Shape, ShapeMode::ShadedRectangle},
        {"Filled Square", ItemType::Shape, ShapeMode::FilledRectangle},
        {"Ellipse", ItemType::Shape, ShapeMode::Ellipse},
        {"Filled Ellipse", ItemType::Shape, ShapeMode::FilledEllipse},
    };
    // Five cells a row across the page view, two rows.
    const QSize cellSize((viewport()->width() - 20) / 5, qMin(120, (viewport()->height() - 20) / 3));
    const QPoint span(cellSize.width() * 3 / 5, cellSize.height() / 2);
    QGraphicsItem *firstStroke = nullptr;
    int cell = 0;
    for (const auto &t : tools) {
        SCOPED_TRACE(t.tool);
        QAction *action = tool(t.tool);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_TRUE(action->isChecked());
        EXPECT_EQ(window->getMode(), t.mode);

        const QList<QGraphicsItem *> before = contentOf(t.type);
        const QPoint from(20 + (cell % 5) * cellSize.width(), 20 + (cell / 5) * cellSize.height());
        ++cell;
        input.drag(viewport(), from, from + span);
        ASSERT_TRUE(QTest::qWaitFor([&] { return contentOf(t.type).size() == before.size() + 1; }, 10000));
        QGraphicsItem *drawn = nullptr;
        for (QGraphicsItem *item : contentOf(t.type))
            if (!before.contains(item))
                drawn = item;
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(dynamic_cast<ShapeBaseItem *>(drawn)->m_mode, t.mode);
        // Drawn where the pointer went, not somewhere else on the page.
        const QRectF onPage = drawn->sceneBoundingRect();
        const QPointF middle = window->m_view->mapToScene(from + span / 2);
        EXPECT_TRUE(onPage.contains(middle))
            << onPage.x() << "," << onPage.y() << " " << onPage.width() << "x" << onPage.height()
            << " against " << middle.x() << "," << middle.y();
        if (!firstStroke)
            firstStroke = drawn;
    }
    EXPECT_EQ(contentCount(), 10);

    // The eraser cuts the first stroke where it crosses it: the stroke goes,
    // its two ends stay as shorter strokes.
    tool("Eraser")->trigger();
    EXPECT_EQ(window->getMode(), ShapeMode::Eraser);
    input.drag(viewport(), QPoint(20, 20 + span.y()), QPoint(20 + span.x(), 20), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page()->items().contains(firstStroke); }, 10000));

    // The pointer's rubber band around everything selects every item.
    tool("Pointer")->trigger();
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer);
    const int drawnNow = contentCount();
    input.drag(viewport(), QPoint(5, 5), QPoint(viewport()->width() - 5, 30 + 2 * cellSize.height()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page()->selectedItems().isEmpty(); }, 10000));
    int selected = 0;
    for (QGraphicsItem *item : page()->selectedItems())
        selected += ItemType::isContentType(item->type());
    EXPECT_EQ(selected, drawnNow);
}

TEST_F(RealWindowMenus, UndoAndRedoFromTheEditMenuAndTheKeys)
{
    tool("Pen")->trigger();
    input.drag(viewport(), QPoint(40, 40), QPoint(140, 100));
    input.drag(viewport(), QPoint(40, 140), QPoint(140, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return contentCount() == 2; }, 10000));

    const QKeySequence undoKey = QKeySequence::keyBindings(QKeySequence::Undo).first();
    const QKeySequence redoKey = QKeySequence::keyBindings(QKeySequence::Redo).first();
    const struct
    {
        const char *how;
        QAction *menuEntry; // null: the key
        QKeySequence key;
        int items;
    } steps[] = {
        {"Edit > Undo", window->m_undoAction, {}, 1},
        {"undo key", nullptr, undoKey, 0},
        {"Edit > Redo", window->m_redoAction, {}, 1},
        {"redo key", nullptr, redoKey, 2},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.how);
        window->modified = false;
        if (s.menuEntry)
            clickMenuEntry(window->m_editMenu, s.menuEntry);
        else
            input.key(s.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return contentCount() == s.items; }, 10000)) << contentCount();
        EXPECT_TRUE(window->modified);
    }
    EXPECT_TRUE(window->m_undoAction->isEnabled());
    EXPECT_FALSE(window->m_redoAction->isEnabled());
}

TEST_F(RealWindowMenus, KeysInATextBoxBeingEditedActOnItsText)
{
    // Two pages, on the second, with a stroke the page can undo.
    pagesUpTo(2);
    ASSERT_EQ(window->pageIndex(), 2);
    tool("Pen")->trigger();
    input.drag(viewport(), QPoint(300, 200), QPoint(380, 260));
    ASSERT_TRUE(QTest::qWaitFor([&] { return contentCount() == 1; }, 10000));
    QUndoStack *stack = page()->undoStack();
    const int pageIndex = stack->index();

    // The text tool as the wheel picks it; a click opens a box.
    window->m_addTextAction->trigger();
    input.click(viewport(), QPoint(60, 60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return contentOf(ItemType::TextBox).size() == 1; }, 10000));
    auto *box = static_cast<ShapeTextItem *>(contentOf(ItemType::TextBox).first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 10000));
    input.type(QStringLiteral("abcd"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->toPlainText() == QLatin1String("abcd"); }, 10000))
        << box->toPlainText().toStdString();

    // Left moves the text cursor, not to page 1; Delete takes the "d", not
    // the box.
    input.key(QKeySequence(Qt::Key_Left));
    input.key(QKeySequence(Qt::Key_Delete));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->toPlainText() == QLatin1String("abc"); }, 10000))
        << box->toPlainText().toStdString();
    EXPECT_EQ(window->pageIndex(), 2);
    EXPECT_EQ(box->scene(), page());

    // The undo key undoes the editing and leaves the page's stack alone.
    input.key(QKeySequence::keyBindings(QKeySequence::Undo).first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->toPlainText() == QLatin1String("abcd"); }, 10000))
        << box->toPlainText().toStdString();
    EXPECT_EQ(stack->index(), pageIndex);
    EXPECT_EQ(contentOf(ItemType::Stroke).size(), 1);
    EXPECT_EQ(box->scene(), page());
    input.key(QKeySequence::keyBindings(QKeySequence::Redo).first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->toPlainText() == QLatin1String("abc"); }, 10000))
        << box->toPlainText().toStdString();
    EXPECT_EQ(stack->index(), pageIndex);
}

TEST_F(RealWindowMenus, ZoomKeysStepTheLevelCheckedInBothZoomToMenus)
{
    ASSERT_EQ(checkedInBothZoomToMenus(), QStringList({"100%", "100%"}));
    const struct
    {
        QKeySequence key;
        const char *level;
        double scale;
        bool zoomOut;
    } steps[] = {
        {QKeySequence(Qt::CTRL + Qt::Key_Plus), "200%", 2.0, true},
        {QKeySequence(Qt::CTRL + Qt::Key_Equal), "400%", 4.0, true},
        {QKeySequence(Qt::CTRL + Qt::Key_Minus), "200%", 2.0, true},
        {QKeySequence(Qt::CTRL + Qt::Key_Minus), "100%", 1.0, false},
        // Zoom Out is off at 100%: its key does nothing.
        {QKeySequence(Qt::CTRL + Qt::Key_Minus), "100%", 1.0, false},
        {QKeySequence(Qt::CTRL + Qt::Key_Equal), "200%", 2.0, true},
        // Fit to Page.
        {QKeySequence(Qt::CTRL + Qt::Key_0), "100%", 1.0, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.key.toString().toStdString());
        input.key(s.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qAbs(viewScale() - s.scale) < 0.01; }, 10000))
            << viewScale();
        EXPECT_EQ(checkedInBothZoomToMenus(), QStringList({s.level, s.level}));
        EXPECT_EQ(window->m_zoomOutAction->isEnabled(), s.zoomOut);
    }
}

TEST_F(RealWindowMenus, FullScreenFromTheViewMenuAndBackByFullScreenOff)
{
    clickMenuEntry(window->m_viewMenu, window->m_fullScreenAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->fullScreenMode; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowHandle()->windowStates() & Qt::WindowFullScreen; },
                                10000));
    EXPECT_FALSE(window->menuBar()->isVisible());

    window->m_fullScreenOffAction->trigger();
    // What the window asks for. The state the X server reports back is not
    // checked: with no window manager (as here) nobody clears the hidden
    // window's full-screen property, which Qt only adds to, so the echo
    // depends on whether Qt had seen the window unmapped yet.
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(window->windowHandle()->windowStates() & Qt::WindowFullScreen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->fullScreenMode; }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_TRUE(window->m_mainToolBar->isVisible());
}

TEST_F(RealWindowMenus, PageKeysActOnlyWhileEnabled)
{
    pagesUpTo(3);
    const struct
    {
        Qt::Key key;
        int from, to;
    } steps[] = {
        {Qt::Key_PageDown, 3, 3}, {Qt::Key_Right, 3, 3},  {Qt::Key_PageUp, 3, 2}, {Qt::Key_Left, 2, 1},
        {Qt::Key_Left, 1, 1},     {Qt::Key_PageUp, 1, 1}, {Qt::Key_Right, 1, 2},  {Qt::Key_PageDown, 2, 3},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(QKeySequence(s.key).toString().toStdString() + " from " + std::to_string(s.from));
        ASSERT_EQ(window->pageIndex(), s.from);
        input.key(QKeySequence(s.key));
        if (s.to != s.from) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->pageIndex() == s.to; }, 10000));
        }
        // Give a wrongly enabled key its time to act.
        RealInput::settle(200);
        EXPECT_EQ(window->pageIndex(), s.to);
        EXPECT_EQ(window->pageLabel.text(), QStringLiteral("  %1  of  3 ").arg(s.to));
    }
}

} // namespace

// A stroke held with the finished strokes of a large page is picked and
// dragged by the pointer like any other, at the first press.
TEST_F(RealWindowMenus, AStrokeOfALargePageIsPickedAndDragged)
{
    StrokeContainers::setThreshold(20);
    struct Restore
    {
        ~Restore() { StrokeContainers::setThreshold(StrokeContainers::kDefaultThreshold); }
    } restore;
    // Strokes written in quick succession would join a group instead.
    window->options.autoGroup = false;
    tool("Pen")->trigger();
    QList<QPoint> starts;
    for (int i = 0; i < 24; ++i) {
        const QPoint from(30 + (i % 4) * 150, 30 + (i / 4) * 50);
        starts.append(from);
        input.drag(viewport(), from, from + QPoint(100, 12));
    }
    const auto strokes = [&] {
        int n = 0;
        for (QGraphicsItem *item : page()->items())
            n += item->type() == ItemType::Stroke;
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return strokes() == 24; }, 10000)) << strokes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->strokeContainers()->containerCount() > 0; }, 10000));

    tool("Pointer")->trigger();
    // The second stroke, held since the page was gathered.
    const QPoint on = starts.at(1) + QPoint(50, 6);
    QGraphicsItem *picked = nullptr;
    for (QGraphicsItem *item : page()->items(window->m_view->mapToScene(on)))
        if (item->type() == ItemType::Stroke && !picked)
            picked = item;
    ASSERT_NE(picked, nullptr);
    ASSERT_TRUE(StrokeContainers::isContainer(picked->parentItem()));
    // A moved stroke may keep its position and move its points instead.
    const QPointF before = picked->sceneBoundingRect().center();
    input.drag(viewport(), on, on + QPoint(40, 60));
    const QPointF moved = window->m_view->mapToScene(on + QPoint(40, 60)) - window->m_view->mapToScene(on);
    const auto at = [&] { return picked->sceneBoundingRect().center(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return (at() - before - moved).manhattanLength() < 2; }, 10000))
        << at().x() - before.x() << "," << at().y() - before.y();
}

TEST_F(RealWindowMenus, TheHelpPageNamesTheKeysTheMenusShow)
{
    // On X the platform's keys are the Linux ones (Redo is Ctrl+Shift+Z):
    // each row of the page's key table names the key its menu entry shows,
    // and only keys of that entry.
    QFile page(VLMenu::helpUrl(qEnvironmentVariable("ORVIX_BIN_DIR"), QStringLiteral("en_US")).toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << qPrintable(page.fileName());
    const QString html = QString::fromUtf8(page.readAll());
    const auto entry = [](QMenu *menu, const char *text) -> QAction * {
        for (QAction *action : menu->actions())
            if (action->text() == QLatin1String(text))
                return action;
        return nullptr;
    };
    const QMap<QString, QAction *> entries{
        {"New", window->m_newAction},
        {"Open", window->m_openAction},
        {"Save", window->m_saveAction},
        {"Undo", window->m_undoAction},
        {"Redo", window->m_redoAction},
        {"Previous page", window->m_previousPageAction},
        {"Next page", window->m_nextPageAction},
        {"New page", entry(window->m_pageMainMenu, "New Page")},
        {"Full screen", window->m_fullScreenAction},
        {"Zoom in", window->m_zoomInAction},
        {"Zoom out", window->m_zoomOutAction},
        {"Fit to page", window->m_fitToPageAction},
        {"This help", entry(window->m_helpMenu, "Contents")},
    };
    // Keys of the page itself, not of a menu entry.
    const QStringList notInMenus{"Leave full screen"};

    const QRegularExpression row(QStringLiteral("<tr><td>(.*?)</td><td>(.*?)</td></tr>"));
    const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QStringList covered;
    auto rows = row.globalMatch(html);
    while (rows.hasNext()) {
        const QRegularExpressionMatch match = rows.next();
        const QString command = match.captured(2).remove(tag);
        if (notInMenus.contains(command))
            continue;
        SCOPED_TRACE(command.toStdString());
        ASSERT_TRUE(entries.contains(command)) << "a key table row that names no menu entry";
        QAction *entry = entries.value(command);
        ASSERT_NE(entry, nullptr);
        const QList<QKeySequence> keys = entry->shortcuts();
        ASSERT_FALSE(keys.isEmpty());
        const QStringList named = match.captured(1).remove(tag).split(QStringLiteral(" or "));
        EXPECT_TRUE(named.contains(keys.first().toString(QKeySequence::NativeText)))
            << "the menu shows " << qPrintable(keys.first().toString(QKeySequence::NativeText)) << ", the page "
            << qPrintable(named.join(", "));
        for (const QString &key : named)
            EXPECT_TRUE(keys.contains(QKeySequence::fromString(key, QKeySequence::NativeText))) << qPrintable(key);
        covered << command;
    }
    EXPECT_EQ(covered.size(), entries.size()) << qPrintable(covered.join(", "));
}

