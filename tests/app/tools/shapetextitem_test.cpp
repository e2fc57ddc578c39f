// Text boxes: defaults, formats, bullets and indents, typing, the context
// menu, and the text tool's editing cycle on the page through the view,
// including a finished box that is emptied afterwards.
#include "viewfixture.h"

#include "items/shapeitem.h"
#include "items/shapetextitem.h"
#include "items/vlobjecthandle.h"
#include "tools/vltexttool.h"

#include <testenvironment.h>

#include <QApplication>
#include <QClipboard>
#include <QGraphicsSceneContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUndoStack>

namespace {

// Drives text items on a page scene and checks what they leave in their document, on the page and
// on the undo stack. Tests get a box in two ways: newBox puts one on the page directly, while
// press and release in the text tool let a click in the view make it. Key, focus and menu events
// skip the view and go through the scene straight to the box. The text mode and the text clipboard
// are statics shared between boxes, so they are reset before a test begins. A box that ends empty
// may be deleted later, so deferred deletions are flushed before boxes are counted.
class TextBox : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Both statics outlive a single test. Without the reset, a mode left by an unfinished edit
        // or text copied by one test would change how the next one starts.
        ShapeTextItem::s_TextMode = 0;
        ShapeTextItem::s_TextClipboard = QTextDocumentFragment();
    }
    QList<ShapeTextItem *> boxes() const { return itemsOf<ShapeTextItem>(ItemType::TextBox); }
    // Without text the box stays as the page made it, which the typing and picture tests need.
    // Other text is set in one piece, with no key events.
    ShapeTextItem *newBox(const QString &text = QString())
    {
        auto *box = page->addTextItem(QPointF(100, 100));
        page->addItem(box);
        if (!text.isEmpty())
            box->setPlainText(text);
        return box;
    }
    // Sends a key press without a release, directly to the given box, so the box need not hold the
    // focus for the event to reach it.
    void key(ShapeTextItem *box, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString &text = QString())
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        page->sendEvent(box, &event);
    }
    // The key code is the character's own Unicode value, so "a" goes out as 0x61, not as
    // Qt::Key_A, which is 0x41. What gets inserted comes from the text carried by the event.
    void type(ShapeTextItem *box, const QString &text)
    {
        for (QChar c : text)
            key(box, c.unicode(), Qt::NoModifier, QString(c));
    }
    void selectAll(ShapeTextItem *box)
    {
        // textCursor() hands out a copy, so the selection takes effect in the box once the cursor
        // has been set back.
        QTextCursor cursor = box->textCursor();
        cursor.select(QTextCursor::Document);
        box->setTextCursor(cursor);
    }
};

// Runs at two resolutions so that a fixed pixel value cannot pass: 96 * 4 / 9 is about 42.67 and
// 144 * 4 / 9 is 64. Indent and tab stop must agree, which makes a tab as wide as one indent step.
TEST_F(TextBox, DefaultsAndIndentFromTheScreensResolution)
{
    for (qreal dpi : {96.0, 144.0}) {
        screen.dpiX = dpi;
        // Built after the resolution is set and destroyed at the end of the pass, so no box
        // carries a width over from the other resolution.
        ShapeTextItem box(nullptr, page);
        EXPECT_EQ(box.textWidth(), 600);
        EXPECT_EQ(box.defaultTextColor(), QColor(Qt::black));
        EXPECT_FALSE(box.m_bgSet);
        EXPECT_FALSE(box.m_borderSet);
        EXPECT_EQ(box.zValue(), 1.0);
        // 19 is 16 + 2 + 1: editable, selectable by keyboard and selectable by mouse. The link
        // flags 4 and 8 are off.
        EXPECT_EQ(int(box.textInteractionFlags()), 19);
        // Written as a number rather than through ItemType, so that renumbering the item types
        // shows up here.
        EXPECT_EQ(box.type(), QGraphicsItem::UserType + 3);
        EXPECT_EQ(box.m_mode, ShapeMode::Text);
        EXPECT_NEAR(box.indentWidth(), dpi * 4 / 9, 1e-9);
        EXPECT_NEAR(box.document()->defaultTextOption().tabStopDistance(), dpi * 4 / 9, 1e-9);
    }
}

// The font size at the caret decides how deep a new list is indented: 12 points give indent 1, 48
// points give 2. Taking the bullets off lowers these to 0 and 1.
TEST_F(TextBox, BulletsAndIndents)
{
    for (const auto &row : {std::pair<int, int>{12, 1}, std::pair<int, int>{48, 2}}) {
        ShapeTextItem *box = newBox(QStringLiteral("one"));
        QTextCursor cursor = box->textCursor();
        cursor.select(QTextCursor::Document);
        QTextCharFormat size;
        size.setFontPointSize(row.first);
        cursor.mergeCharFormat(size);
        // The caret moves to the end with nothing selected. A cursor reports the format of the
        // character before it, so the size just merged is also the one found at the caret.
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::End);
        box->setTextCursor(cursor);
        box->setBullets(true);
        QTextList *list = box->textCursor().currentList();
        ASSERT_NE(list, nullptr) << row.first;
        EXPECT_EQ(list->format().indent(), row.second) << row.first;
        EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
        // The depth of a bullet lives in the list format. The block's own indent stays 0,
        // otherwise the two would add up on screen.
        EXPECT_EQ(box->textCursor().blockFormat().indent(), 0);

        // Off with only a caret: nothing.
        box->setBullets(false);
        ASSERT_NE(box->textCursor().currentList(), nullptr);
        // Off with a selection: the bullets go, the indent drops by one.
        QTextList *before = box->textCursor().currentList();
        selectAll(box);
        box->setBullets(false);
        EXPECT_EQ(before->format().indent(), row.second - 1);
        EXPECT_EQ(box->textCursor().currentList(), nullptr);
    }

    ShapeTextItem *box = newBox(QStringLiteral("indented"));
    // The three calls take the block indent from 0 to 1, 2 and back to 1. Each must announce its
    // change once, hence three signals.
    QSignalSpy blockSpy(box, &ShapeTextItem::currentBlockFormatChanged);
    box->increaseIndent();
    box->increaseIndent();
    EXPECT_EQ(box->textCursor().blockFormat().indent(), 2);
    box->decreaseIndent();
    EXPECT_EQ(box->textCursor().blockFormat().indent(), 1);
    EXPECT_EQ(blockSpy.count(), 3);
}

// Bold and colour are set here with no text selected, so they must apply to what is typed next and
// leave the "ab" already there alone.
TEST_F(TextBox, TypingUsesTheLatestFormatAndCtrlIIsSwallowed)
{
    ShapeTextItem *box = newBox();
    box->setFocus();
    type(box, QStringLiteral("ab"));
    box->setTextBold(true);
    box->setTextColor(QColor(Qt::red));
    type(box, QStringLiteral("cd"));
    key(box, Qt::Key_I, Qt::ControlModifier, QStringLiteral("\t"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("abcd"));
    EXPECT_EQ(ShapeTextItem::s_TextMode, 1);
    QTextCursor cursor(box->document());
    // charFormat() describes the character before the position: 1 reads the "a" typed before the
    // change, 4 reads the "d" typed after it.
    cursor.setPosition(1);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(4);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(box->m_textColor, QColor(Qt::red));
}

TEST_F(TextBox, InternalClipboardAndContextMenuStates)
{
    ShapeTextItem *box = newBox(QStringLiteral("hello world"));
    // Opens the menu by an event sent to the box itself, then fetches the menu from the box, so
    // the entries can be looked at after it was shown.
    auto openMenu = [&] {
        QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
        event.setScenePos(box->scenePos());
        page->sendEvent(box, &event);
        return box->contextMenu();
    };
    // The text must match exactly, since "Paste Text" comes before "Paste" and a search by prefix
    // would find the wrong entry.
    auto entry = [](QMenu *menu, const QString &text) -> QAction * {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    // A picture offers no text to paste, and SetUp emptied the internal text clipboard, so both
    // paste entries have to start disabled.
    QApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // The entries are joined by bars, so a doubled bar stands for an entry without text between
    // two groups.
    EXPECT_EQ(questions.menusShown.last(),
              QStringLiteral("Show ToolBox||Cut Text|Copy Text|Paste Text|Delete Text||Paste"));
    EXPECT_FALSE(entry(menu, QStringLiteral("Copy Text"))->isEnabled());
    EXPECT_FALSE(entry(menu, QStringLiteral("Cut Text"))->isEnabled());
    EXPECT_FALSE(entry(menu, QStringLiteral("Paste Text"))->isEnabled());
    EXPECT_FALSE(entry(menu, QStringLiteral("Paste"))->isEnabled()); // an image only
    EXPECT_FALSE(box->isContextMenuOpen());

    QTextCursor cursor = box->textCursor();
    // Anchor at 0 and caret at 5 select "hello" and leave the space after it outside.
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    box->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasHtml());
    // The menu pointer from the first opening is used again below. The box therefore has to keep
    // the same menu object and refresh its entries at each opening.
    openMenu();
    EXPECT_TRUE(entry(menu, QStringLiteral("Copy Text"))->isEnabled());
    EXPECT_TRUE(entry(menu, QStringLiteral("Paste Text"))->isEnabled());
    EXPECT_TRUE(entry(menu, QStringLiteral("Paste"))->isEnabled());
    // The selection made for copying is still in place, so cutting removes the same "hello" and
    // leaves " world" with its leading space.
    box->cut();
    EXPECT_EQ(box->toPlainText(), QStringLiteral(" world"));
    cursor = box->textCursor();
    cursor.movePosition(QTextCursor::End);
    box->setTextCursor(cursor);
    box->paste();
    EXPECT_EQ(box->toPlainText(), QStringLiteral(" worldhello"));
    // The paste is one step for the box's own undo: the five characters go together.
    box->undo();
    EXPECT_EQ(box->toPlainText(), QStringLiteral(" world"));
}

TEST_F(TextBox, TextToolCycleThroughTheView)
{
    window->setMode(ShapeMode::Text);
    page->setMode(ShapeMode::Text);
    press({200, 200});
    release({200, 200});
    ASSERT_EQ(boxes().size(), 1);
    ShapeTextItem *first = boxes().first();
    EXPECT_EQ(page->textItemBeingEdited(), first);
    EXPECT_TRUE(page->textFlag());
    // The click point is given in view pixels while the box lies in scene coordinates, so the
    // expected place is mapped first.
    EXPECT_EQ(first->pos(), scenePos({200, 200}));
    EXPECT_TRUE(window->m_textTool && window->m_textTool->isVisible());

    // A click beside the still empty box ends it and makes no new one.
    press({400, 300});
    release({400, 300});
    // The pointer is used before the deferred deletions are delivered, because the empty box may
    // be gone afterwards.
    first->clearFocus();
    // A deleteLater() request waits for an event loop, which this test does not run, so it is
    // delivered by hand before the boxes are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(page->textFlag());
    // The box never held text, so neither its making nor its removal may leave a step behind.
    EXPECT_EQ(page->undoStack()->count(), 0);

    // The next click makes a new box; typing and clicking beside records it once.
    press({300, 250});
    release({300, 250});
    ASSERT_EQ(boxes().size(), 1);
    ShapeTextItem *box = boxes().first();
    type(box, QStringLiteral("note"));
    // Typing puts the shared mode at 1; finishing the box below has to bring it back to 0.
    EXPECT_EQ(ShapeTextItem::s_TextMode, 1);
    press({600, 500});
    release({600, 500});
    box->clearFocus();
    EXPECT_EQ(page->undoStack()->count(), 1);
    EXPECT_EQ(page->textItemBeingEdited(), nullptr);
    EXPECT_EQ(ShapeTextItem::s_TextMode, 0);
    EXPECT_EQ(boxes().size(), 1);
    // The one recorded step is the adding of the box, so undo takes the whole box off the page and
    // redo returns it, instead of stepping through the typed letters.
    page->undoStack()->undo();
    EXPECT_TRUE(boxes().isEmpty());
    page->undoStack()->redo();
    EXPECT_EQ(boxes().size(), 1);
}

// The step that added the box still refers to it, so emptying the box must take it off the page
// without destroying it. Emptying is a second step that also knows the old text. From there, undo
// brings back the box with "keep me", another undo removes it, two redos add and empty it again,
// and a last undo restores the text.
TEST_F(TextBox, EmptyingARecordedBoxKeepsItAliveForUndo)
{
    window->setMode(ShapeMode::Text);
    page->setMode(ShapeMode::Text);
    press({200, 200});
    release({200, 200});
    ASSERT_EQ(boxes().size(), 1);
    ShapeTextItem *box = boxes().first();
    type(box, QStringLiteral("keep me"));
    press({600, 500});
    release({600, 500});
    box->clearFocus();
    ASSERT_EQ(page->undoStack()->count(), 1);

    // Edit it again, empty it, and let it lose the focus.
    ShapeTextItem::s_TextMode = 1;
    box->setFocus();
    selectAll(box);
    key(box, Qt::Key_Delete);
    ASSERT_TRUE(box->toPlainText().isEmpty());
    // Losing the focus ends the edit and records the removal. The Escape that follows must not
    // record it a second time, so the count below is 2 and not 3.
    box->clearFocus();
    key(box, Qt::Key_Escape); // and an Escape for good measure
    // If the box had been scheduled for deletion it would be destroyed here, and the steps below
    // that still use the pointer could not work.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(boxes().isEmpty());
    ASSERT_EQ(page->undoStack()->count(), 2);

    page->undoStack()->undo();
    ASSERT_EQ(boxes().size(), 1);
    // The very same object must return, since the steps on the stack hold on to it.
    EXPECT_EQ(boxes().first(), box);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("keep me"));
    page->undoStack()->undo();
    EXPECT_TRUE(boxes().isEmpty());
    page->undoStack()->redo();
    page->undoStack()->redo();
    EXPECT_TRUE(boxes().isEmpty());
    page->undoStack()->undo();
    EXPECT_EQ(box->toPlainText(), QStringLiteral("keep me"));
}

// A new box is held 20 units inside the right edge: x = 5000 becomes the page width minus 20,
// while y = 40 is kept. Moving an existing box follows a different rule, tested further down.
TEST_F(TextBox, PlacementAndTheEdgeRule)
{
    ShapeTextItem *far = page->addTextItem(QPointF(5000, 40));
    EXPECT_EQ(far->pos(), QPointF(window->pageRect().width() - 20, 40));
    // Deleting an item also takes it out of its scene, so it cannot disturb the steps that follow.
    delete far;
    ShapeTextItem *origin = page->addTextItem(QPointF(0, 0));
    EXPECT_EQ(origin->pos(), QPointF(0, 0));
    delete origin;

    ShapeTextItem *box = newBox(QStringLiteral("edge"));
    window->setMode(ShapeMode::Pointer); // boxes report moves in the pointer tool
    // The limits depend on the box's own size. For a box 200 wide on a page from 0 to 1000, x
    // stops at 0 - 100 = -100 on the left, with half the box outside. On the right it stops at
    // -100 + 0 + 1000 + 50 = 950, with a quarter still on the page.
    const QRectF b = box->getBoundingRect(true);
    const QRectF pageRect = page->sceneRect();
    box->setPos(-5000, -5000);
    EXPECT_EQ(box->pos(), QPointF(pageRect.left() - b.width() / 2, pageRect.top() - b.height() / 2));
    box->setPos(50000, 50000);
    EXPECT_EQ(box->pos().x(),
              pageRect.left() - b.width() / 2 + pageRect.left() + pageRect.width() + b.width() / 4);
}

// A box dragged far beyond the left edge stops at the edge; undo puts it
// back where it started, not where the pointer's travel says it began.
TEST_F(TextBox, DragHeldBackByThePageEdgeUndoesToWhereItStarted)
{
    ShapeTextItem *box = newBox(QStringLiteral("drag me"));
    window->setMode(ShapeMode::Pointer);
    const QPointF start = box->pos();
    const QPoint grip = view->mapFromScene(box->sceneBoundingRect().center());
    // Compared as a difference, so the test does not depend on what making the box may have
    // recorded.
    const int before = page->undoStack()->count();
    // The pointer travels 900 pixels to the left in growing steps, far more than the box may
    // follow. Undo must therefore use the remembered start and not subtract the travel.
    gesture({grip, grip + QPoint(-30, 0), grip + QPoint(-300, 0), grip + QPoint(-900, 0)});
    ASSERT_EQ(page->undoStack()->count(), before + 1);
    ASSERT_GT(box->pos().x(), start.x() - 900 * view->transform().m11() + 1); // held back
    page->undoStack()->undo();
    EXPECT_EQ(box->pos(), start);
}

// Text selected inside a box is not enough for the page's format slots: the box itself must be
// selected as an item. The first call finds no selected item and leaves the text plain, the second
// makes it bold.
TEST_F(TextBox, FormatSlotsActOnTheSelectedBoxOnly)
{
    ShapeTextItem *box = newBox(QStringLiteral("bold me"));
    selectAll(box);
    // Nothing selected on the page: nothing happens.
    page->clearSelection();
    page->setTextBold(true);
    QTextCursor probe(box->document());
    // Position 3 reads the third letter, the "l" of "bold".
    probe.setPosition(3);
    EXPECT_NE(probe.charFormat().fontWeight(), QFont::Bold);
    box->setSelected(true);
    selectAll(box);
    page->setTextBold(true);
    probe.setPosition(3);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);

    // A font chosen with a shape selected changes the page's font only.
    box->setSelected(false);
    window->setMode(ShapeMode::Rectangle);
    gesture({{100, 300}, {200, 380}});
    // value(0) gives null for an empty list, so a drag that drew nothing fails at the check below
    // instead of crashing.
    ShapeItem *shape = itemsOf<ShapeItem>(ItemType::Shape).value(0);
    ASSERT_NE(shape, nullptr);
    shape->setSelected(true);
    QFont font(QStringLiteral("DejaVu Serif"), 30);
    page->setTextFont(font);
    EXPECT_EQ(page->textFont().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_NE(box->m_font.family(), QStringLiteral("DejaVu Serif"));
}

} // namespace

namespace {

TEST_F(TextBox, HandleOfABoxWidensScalesAndTurnsIt)
{
    ShapeTextItem *box = newBox(QStringLiteral("a box with a handle"));
    box->setScene(page);
    window->setMode(ShapeMode::Pointer);
    // Choosing the pointer tool moves the shared text mode to 2. The clicks below rely on it: they
    // select the box and bring up its handle rather than edit the text.
    ASSERT_EQ(ShapeTextItem::s_TextMode, 2);
    const QPoint at = view->mapFromScene(box->mapToScene(box->boundingRect().center()));
    press(at);
    release(at);
    VLObjectHandle *handle = box->handle();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->isVisible());
    // The handle is no child of the box, so Qt does not move, scale or turn it along with the box.
    EXPECT_EQ(handle->parentItem(), nullptr);
    // Of the eight markers, 1 and 5 are hidden for a text box, which leaves 8 - 2 = 6.
    int shown = 0;
    for (int i = 0; i < 8; ++i)
        shown += handle->marker(i)->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 6);
    EXPECT_FALSE(handle->marker(1)->isVisible());
    EXPECT_FALSE(handle->marker(5)->isVisible());
    EXPECT_TRUE(handle->rotator()->isVisible());

    // Gestures take view pixels, so a marker's centre goes from its own coordinates to the scene
    // and from there to the view.
    auto centre = [this](QGraphicsItem *marker) {
        return view->mapFromScene(marker->mapToScene(marker->boundingRect().center()));
    };
    // The left-middle marker: the box moves and narrows, its right edge stays.
    const double right = box->pos().x() + box->boundingRect().width();
    const double width = box->boundingRect().width();
    QPoint m = centre(handle->marker(7));
    gesture({m, m + QPoint(20, 0), m + QPoint(40, 0)});
    EXPECT_LT(box->boundingRect().width(), width);
    // The tolerance of 1.0 leaves room for the marker's centre being rounded to whole view pixels.
    EXPECT_NEAR(box->pos().x() + box->boundingRect().width(), right, 1.0);

    // A corner drag outward scales it, one undo step.
    const int count = page->undoStack()->count();
    box->setSelected(true);
    // The box has changed since the handle appeared. The handle is updated before a marker's
    // centre is read, so that the drag starts on the marker.
    handle->updateSize(true);
    m = centre(handle->marker(4));
    gesture({m, m + QPoint(10, 10), m + QPoint(30, 30)});
    EXPECT_GT(box->scale(), 1.0);
    ASSERT_EQ(page->undoStack()->count(), count + 1);
    page->undoStack()->undo();
    EXPECT_EQ(box->scale(), 1.0);

    // Turning it marks the document modified.
    window->modified = false;
    box->setRotation(45);
    EXPECT_TRUE(window->modified);
}

} // namespace

namespace {

// The reason carried by a focus-out event decides whether editing ends. Events are sent by hand so
// that each reason can be tried on the same box.
TEST_F(TextBox, FocusTakenByAPopupOrTheColourDialogComesBack)
{
    window->setMode(ShapeMode::Text);
    press({200, 200});
    release({200, 200});
    ASSERT_EQ(boxes().size(), 1);
    ShapeTextItem *box = boxes().first();
    type(box, QStringLiteral("still editing"));
    QSignalSpy lost(box, &ShapeTextItem::lostFocus);

    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    page->sendEvent(box, &popup);
    EXPECT_TRUE(lost.isEmpty());
    EXPECT_TRUE(box->hasFocus());

    ASSERT_NE(window->m_textTool, nullptr);
    // The flag excuses one loss of focus to another window. The box must clear it on use, or a
    // later switch to another window would be excused as well.
    window->m_textTool->m_colorDialogShown = true;
    QFocusEvent dialog(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    page->sendEvent(box, &dialog);
    EXPECT_TRUE(lost.isEmpty());
    EXPECT_FALSE(window->m_textTool->m_colorDialogShown);

    QFocusEvent away(QEvent::FocusOut, Qt::MouseFocusReason);
    page->sendEvent(box, &away);
    // The spy has counted since before the popup, so a total of 1 also confirms that the two
    // earlier events stayed silent.
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(boxes().size(), 1); // it has text: it stays
}

// Widening or narrowing a box by a side marker is one undo step that undo
// really takes back: the width and, for the left marker, the position.
TEST_F(TextBox, SideMarkerWidthIsUndoneAndRedone)
{
    ShapeTextItem *box = newBox(QStringLiteral("a box with a handle"));
    box->setScene(page);
    window->setMode(ShapeMode::Pointer);
    const QPoint at = view->mapFromScene(box->mapToScene(box->boundingRect().center()));
    press(at);
    release(at);
    VLObjectHandle *handle = box->handle();
    ASSERT_NE(handle, nullptr);
    auto centre = [this](QGraphicsItem *marker) {
        return view->mapFromScene(marker->mapToScene(marker->boundingRect().center()));
    };
    // Marker 7 is the left side and moves the box as well as its width; marker 3 is the right
    // side. The second pass starts from the width the first one left after redo, so the starting
    // values are read anew.
    for (int marker : {7, 3}) {
        box->setSelected(true);
        handle->updateSize(true);
        const QPointF pos = box->pos();
        const double width = box->boundingRect().width();
        const int count = page->undoStack()->count();
        const QPoint m = centre(handle->marker(marker));
        gesture({m, m + QPoint(20, 0), m + QPoint(40, 0)});
        ASSERT_EQ(page->undoStack()->count(), count + 1) << marker;
        const QPointF changedPos = box->pos();
        const double changedWidth = box->boundingRect().width();
        // Guards the checks below: had the drag changed nothing, undo would seem to work without
        // doing anything.
        ASSERT_GT(std::abs(changedWidth - width), 1.0) << marker;
        page->undoStack()->undo();
        // Much tighter than a pixel, because undo has to restore the stored width and not one
        // worked out again from pointer positions.
        EXPECT_NEAR(box->boundingRect().width(), width, 1e-6) << marker;
        EXPECT_EQ(box->pos(), pos) << marker;
        page->undoStack()->redo();
        EXPECT_NEAR(box->boundingRect().width(), changedWidth, 1e-6) << marker;
        EXPECT_EQ(box->pos(), changedPos) << marker;
    }
}

} // namespace

// A visible handle marks the box as selected before the tool changes. The click in its middle must
// still reach the box's text, so the count stays at one.
TEST_F(TextBox, TextToolClickIntoASelectedBoxEditsItInsteadOfMakingAnother)
{
    ShapeTextItem *box = newBox(QStringLiteral("already here"));
    box->setCenterPoint();
    const QPoint inside = view->mapFromScene(box->mapToScene(box->boundingRect().center()));
    window->setMode(ShapeMode::Pointer);
    box->selectItem(true);
    ASSERT_TRUE(box->getHandle()->isVisible());

    window->setMode(ShapeMode::Text);
    press(inside);
    release(inside);
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_TRUE(box->isSelected());
    EXPECT_NE(ShapeTextItem::s_TextMode, 0);
}

// Pictures in a box's text: one its HTML names is read (through the
// checked decode) at its own size, one pasted as a picture has no file,
// and a copy of the box, as Duplicate Page makes, shows both.
TEST_F(TextBox, PicturesInTheTextAreReadAndKeptInCopies)
{
    // The two pictures differ in size, 40 by 30 and 10 by 20, so the sizes alone tell which was
    // found and in what order.
    QImage named(40, 30, QImage::Format_RGB32);
    named.fill(Qt::blue);
    const QString file = testenv::workFolder() + QStringLiteral("/named.png");
    ASSERT_TRUE(named.save(file));
    ShapeTextItem *box = newBox();
    box->setHtml(QStringLiteral("<p>a<img src=\"%1\"/>b</p>").arg(file));
    QImage pasted(10, 20, QImage::Format_RGB32);
    pasted.fill(Qt::red);
    QTextCursor cursor(box->document());
    // The end of the document lies after the named picture, which fixes the order expected below.
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(pasted, QString());

    // A pasted picture is held as a resource of the document, with no file to read it from again.
    // A copy that took over the HTML alone would lose it.
    const ShapeTextItem copy(*box, page);
    for (const ShapeTextItem *shown : {static_cast<const ShapeTextItem *>(box), &copy}) {
        QList<QSize> sizes;
        // A picture is a text fragment whose format is an image format, so the walk goes through
        // blocks and then their fragments and looks up each picture by its name.
        for (QTextBlock block = shown->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    const QUrl name(it.fragment().charFormat().toImageFormat().name());
                    // A name without a picture gives a null image of size 0 by 0, so a failed
                    // lookup appears as a wrong size in the list.
                    sizes << qvariant_cast<QImage>(
                                 shown->document()->resource(QTextDocument::ImageResource, name))
                                 .size();
                }
        EXPECT_EQ(sizes, (QList<QSize>{QSize(40, 30), QSize(10, 20)})) << (shown == box ? "box" : "copy");
    }
}
