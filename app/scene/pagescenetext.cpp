// The text-box slots of the page: creating, editing and ending text boxes,
// and carrying the text tool window's formats to the selected box.
#include "pagescene.h"

#include "items/shapetextitem.h"
#include "items/xmlstreamwriter.h"
#include "base/helpers.h"
#include "scene/undocommands.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsWidget>
#include <QTextDocument>

namespace {

// Returns null for a missing item or one of another type, so callers can test and cast in one
// step. The type check is what makes the static_cast valid.
ShapeTextItem *asText(QGraphicsItem *item)
{
    return item && item->type() == ItemType::TextBox ? static_cast<ShapeTextItem *>(item) : nullptr;
}

} // namespace

// Builds a box with the page's font and colour but does not put it on the page. The caller adds
// it.
ShapeTextItem *PageScene::addTextItem(QPointF point)
{
    PageWindow *w = vellumo();
    auto *box = new ShapeTextItem(w ? w->textBoxHolder() : nullptr, this);
    box->m_page = this;
    box->setFont(defaultTextFont());
    box->setDefaultTextColor(m_textColor);
    box->setFocus(Qt::OtherFocusReason);
    box->setZValue(getZValue());
    // The point (0, 0) means that no place was given, and the box keeps its default position.
    if (point != QPointF(0, 0)) {
        const double width = w ? w->pageRect().width() : sceneRect().width();
        // Keeps the left edge at least 20 inside the right border. On a page 800 wide, a press at
        // x 795 puts the box at 780. The height is not limited.
        box->setPos(qMin(point.x(), width - 20), point.y());
    }
    return box;
}

void PageScene::insertTextItem()
{
    if (PageWindow *w = vellumo())
        w->setMode(ShapeMode::Text);
}

// Decides whether a press in text mode belongs to an existing box or ends an edit. False lets
// mousePressEvent go on, which may open a new box.
bool PageScene::checkTextMode(QGraphicsItem *item, QGraphicsSceneMouseEvent *event)
{
    if (m_mode != ShapeMode::Text)
        return false;
    if (item && !isItem(item))
        return false;
    if (item && item->type() != ItemType::TextBox) {
        // A press on another kind of item resets the text state to 0, so the text case in
        // mousePressEvent is free to act on it.
        ShapeTextItem::s_TextMode = 0;
        return false;
    }
    if (item) {
        // The base class sees the press first. Selecting afterwards makes this box the single
        // selected item whatever the base class did.
        QGraphicsScene::mousePressEvent(event);
        clearSelection();
        item->setSelected(true);
        // Only 0 is raised to 1, so a box in state 2 stays in it.
        if (ShapeTextItem::s_TextMode == 0)
            ShapeTextItem::s_TextMode = 1;
        return true;
    }
    // A press on an empty spot during an edit ends the edit and is used up, so the same press does
    // not open a new box.
    if (ShapeTextItem::s_TextMode == 1) {
        QGraphicsScene::mousePressEvent(event);
        if (PageWindow *w = vellumo())
            w->hideTextTool();
        clearTextSelection();
        ShapeTextItem::s_TextMode = 0;
        m_textFlag = !m_textFlag;
        return true;
    }
    return false;
}

void PageScene::editTextItem(ShapeTextItem *item)
{
    if (!item)
        return;
    // Read before setMode runs, as that call is meant to change the mode being tested. It
    // remembers whether the edit began from the pointer tool, and the text tool is reset below
    // only in that case.
    m_textEditFlag = m_mode == ShapeMode::Pointer;
    PageWindow *w = vellumo();
    if (w)
        w->setMode(ShapeMode::Text);
    ShapeTextItem::s_TextMode = 1;
    if (w)
        w->updateUndoRedoActions();
    item->setFocus(Qt::OtherFocusReason);
    item->hideObjectHandle();
    item->setCursor(Qt::IBeamCursor);
    if (w) {
        if (m_textEditFlag)
            w->resetTextTool();
        w->showTextTool(item);
    }
}

// Ends an edit in one of three ways: an empty box leaves the page, a new box gets its add command,
// and a box already in the history is only reported to the window.
void PageScene::textEditorLostFocus(ShapeTextItem *item)
{
    if (!item)
        return;
    if (item->toPlainText().isEmpty()) {
        // The box is about to leave, so it must not remain as the new box that waits for its add
        // command.
        if (m_textItem == item)
            m_textItem = nullptr;
        ShapeTextItem::s_TextMode = 0;
        if (isHeldByUndo(item)) {
            // An undo command still refers to the box: take it off the page
            // with a command of its own, so that undo and redo find it alive,
            // and give it back the text it had so that undo shows it again.
            QTextDocument *document = item->document();
            // Steps back through the box's own text history until some text is there again, or
            // until no step is left if it never had any.
            while (document->isEmpty() && document->isUndoAvailable())
                document->undo();
            addToUndoStack(new DeleteCommand(this, item));
        } else {
            // The box is inside its own event handler: free it afterwards.
            if (item->scene() == this)
                removeItem(item);
            item->deleteLater();
        }
        return;
    }
    // m_textItem is set only for a box that mousePressEvent created and that has no command yet.
    // Pushing it here makes typing the first text and creating the box one undo step on the page.
    if (m_textItem && (ShapeTextItem::s_TextMode == 0 || ShapeTextItem::s_TextMode == 1)) {
        ShapeTextItem *box = m_textItem;
        box->setCenterPoint();
        m_undoStack.push(new AddCommand(box, this));
        emit itemShapeInserted(nullptr);
        if (isDataLoggingOptionChosen()) {
            if (XMLStreamWriter *xml = vellumo()->dataLogWriter())
                box->write(*xml);
        }
        // Cleared so that the next loss of focus does not push a second add command for the same
        // box.
        m_textItem = nullptr;
        ShapeTextItem::s_TextMode = 0;
        return;
    }
    PageWindow *w = vellumo();
    if (w)
        w->itemFinished(item, false);
}

// Returns the box only if it is the sole selected item, the text state is not 2 and the window is
// in text or pointer mode. Without a window the mode is not tested.
ShapeTextItem *PageScene::getSelectedTextItem() const
{
    const auto selected = selectedItems();
    if (selected.size() != 1)
        return nullptr;
    if (ShapeTextItem::s_TextMode == 2)
        return nullptr;
    PageWindow *w = vellumo();
    if (w && w->getMode() != ShapeMode::Text && w->getMode() != ShapeMode::Pointer)
        return nullptr;
    return asText(selected.first());
}

void PageScene::selectTextItems(bool select)
{
    const auto all = items();
    for (QGraphicsItem *item : all)
        if (ShapeTextItem *box = asText(item))
            box->setSelected(select);
    update();
}

// Calls each box's own clearSelection, not the scene's function of that name, which checkTextMode
// uses to deselect items.
void PageScene::clearTextSelection()
{
    const auto all = items();
    for (QGraphicsItem *item : all)
        if (ShapeTextItem *box = asText(item))
            box->clearSelection();
    update();
}

// Stops at the first text box found in the selection.
void PageScene::slotKeyboardStarted()
{
    const auto selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        if (ShapeTextItem *box = asText(item)) {
            box->setCursor(Qt::IBeamCursor);
            return;
        }
    }
}

// --- feedback from the box ----------------------------------------------------------

void PageScene::currentCharFormatChanged(const QTextCharFormat &format)
{
    PageWindow *w = vellumo();
    if (w)
        w->textCharFormatChanged(format);
}

void PageScene::currentBlockFormatChanged(const QTextBlockFormat &format)
{
    PageWindow *w = vellumo();
    if (w)
        w->textBlockFormatChanged(format);
}

void PageScene::currentListFormatChanged(const QTextList *list)
{
    PageWindow *w = vellumo();
    if (w)
        w->textListFormatChanged(list);
}

void PageScene::textLostSelection()
{
    if (PageWindow *w = vellumo())
        w->updateUndoRedoActions();
}

void PageScene::textContentsChanged()
{
    if (PageWindow *w = vellumo())
        w->setDocumentModified();
}

// --- formats from the text tool window -------------------------------------------------

template <class Apply> void PageScene::applyToSelectedText(Apply apply)
{
    // Takes the last entry of the selection and formats it if it is a text box. With several items
    // selected the others stay as they are. The setters below differ only in the call they pass
    // in, which runs before this returns.
    const auto selected = selectedItems();
    if (selected.isEmpty())
        return;
    if (ShapeTextItem *box = asText(selected.last()))
        apply(box);
    update();
}

void PageScene::setTextBold(bool on)
{
    applyToSelectedText([on](ShapeTextItem *box) { box->setTextBold(on); });
}

void PageScene::setTextItalic(bool on)
{
    applyToSelectedText([on](ShapeTextItem *box) { box->setTextItalic(on); });
}

void PageScene::setTextUnderline(bool on)
{
    applyToSelectedText([on](ShapeTextItem *box) { box->setTextUnderline(on); });
}

void PageScene::setTextColor(QColor color)
{
    applyToSelectedText([color](ShapeTextItem *box) { box->setTextColor(color); });
}

void PageScene::setTextBgColor(QColor color)
{
    applyToSelectedText([color](ShapeTextItem *box) { box->setBgColor(color); });
}

void PageScene::setTextBorderColor(QColor color)
{
    applyToSelectedText([color](ShapeTextItem *box) { box->setBorderColor(color); });
}

void PageScene::setTextFont(QFont font)
{
    // Tested here as well, because the font is remembered on the page before the box is looked up.
    // With nothing selected, m_textFont keeps its value.
    if (selectedItems().isEmpty())
        return;
    m_textFont = font;
    applyToSelectedText([font](ShapeTextItem *box) { box->setTextFont(font); });
}

void PageScene::increaseIndent()
{
    applyToSelectedText([](ShapeTextItem *box) { box->increaseIndent(); });
}

void PageScene::decreaseIndent()
{
    applyToSelectedText([](ShapeTextItem *box) { box->decreaseIndent(); });
}

void PageScene::setTextIndent(int direction)
{
    applyToSelectedText([direction](ShapeTextItem *box) { box->setIndent(direction); });
}

void PageScene::setTextAlignment(Qt::Alignment alignment)
{
    applyToSelectedText([alignment](ShapeTextItem *box) { box->setAlignment(alignment); });
}

void PageScene::setTextSubscript(bool on)
{
    applyToSelectedText([on](ShapeTextItem *box) { box->setSubscript(on); });
}

void PageScene::setTextSuperscript(bool on)
{
    applyToSelectedText([on](ShapeTextItem *box) { box->setSuperscript(on); });
}

void PageScene::setTextBullets(bool on)
{
    applyToSelectedText([on](ShapeTextItem *box) { box->setBullets(on); });
}
