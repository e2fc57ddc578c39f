/*
 * Keeps a rich-text box on a page: it formats and edits the text, drags, turns and scales the box,
 * and paints a background and border behind it. Text changes go through a copy of the item's
 * cursor, which has to be set back on the item to take effect there. A press records where the box
 * and caret stood, and the release compares against that to choose between a click and a move that
 * can be undone. What a click does depends on a text mode shared by all boxes. Signals tell the
 * page about formats, lost focus and changed contents, so the connections must be made again
 * whenever the page or the document is replaced.
 */
#include "shapetextitem.h"

#include "pagetextdocument.h"
#include "vlobjecthandle.h"

#include "base/imagefile.h"
#include "base/helpers.h"
#include "scene/pagescene.h"
#include "scene/undocommands.h"

#include <modalquestions.h>
#include <screenfacts.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>

// What a left click without a drag does, for all boxes at once: 0 opens the tool window, 1 edits
// the text at the caret, 2 shows the object handle. A double click and ordinary typing set it to
// 1.
int ShapeTextItem::s_TextMode = 0;
// Filled by cut and copy and inserted by paste. Being shared, it carries formatted text from one
// box to another without the system clipboard.
QTextDocumentFragment ShapeTextItem::s_TextClipboard;

// With a null page the box has no window and no connections until setScene gives it a page.
ShapeTextItem::ShapeTextItem(QGraphicsItem *parent, PageScene *page)
    : QGraphicsTextItem(parent), ShapeBaseItem(ShapeMode::Text)
{
    init(page);
    m_page = page;
}

// Copies the look, text and geometry of the other box, onto its page when none is given. init runs
// first to set the defaults, which the values of the other box then replace.
ShapeTextItem::ShapeTextItem(const ShapeTextItem &other, PageScene *page)
    : QGraphicsTextItem(nullptr), ShapeBaseItem(static_cast<const ShapeBaseItem &>(other), page)
{
    PageScene *target = page ? page : other.m_page;
    init(target);
    m_mode = ShapeMode::Text;
    m_page = target;
    // If the other box has no window, the one init took from the target page stays.
    m_window = other.m_window ? other.m_window : m_window;
    m_textColor = other.m_textColor;
    m_bgColor = other.m_bgColor;
    m_borderColor = other.m_borderColor;
    m_font = other.m_font;
    m_fontSize = other.m_fontSize;
    setDefaultTextColor(m_textColor);
    setPos(other.pos());
    // Inside a group a box may carry a transform of its own.
    setTransform(other.transform());
    setTransformOriginPoint(other.transformOriginPoint());
    setTextWidth(other.boundingRect().width());
    // This replaces the document init made, and with it that document's connection to the page.
    // setConnections at the end connects the new one.
    setDocument(PageTextDocument::copyOf(*other.document(), this));
    document()->setUndoRedoEnabled(true);
    QGraphicsTextItem::setRotation(other.rotation());
    QGraphicsTextItem::setScale(other.scale());
    setZValue(other.zValue());
    setBgColor(other.m_bgColor);
    setBorderColor(other.m_borderColor);
    // setBgColor and setBorderColor turn these flags on, so the flags are copied after those
    // calls. In the other order a copy of a box without a background would paint one.
    m_bgSet = other.m_bgSet;
    m_borderSet = other.m_borderSet;
    // A copy starts out not editable; editingOn makes it so on a double click, or on a click in
    // text mode 1.
    setTextInteractionFlags(Qt::NoTextInteraction);
    if (target)
        setConnections();
}

ShapeTextItem::~ShapeTextItem()
{
    PageScene::countItemDestroyed(this, PageScene::Counted::Plain);
    // The handle is a top-level item of the page; it goes with the box.
    m_handle.reset();
    m_contextMenu.reset();
}

// Sets the state every new box starts from. The document is installed first, because the text
// width, undo setting, indent and tab stops below are stored in it and would be lost with a later
// replacement.
void ShapeTextItem::init(PageScene *page)
{
    // Pictures its text names are read only through the checked decode.
    setDocument(new PageTextDocument(this));
    m_page = page;
    m_pressPos = QPointF(0, 0);
    m_dragOffset = QPointF(0, 0);
    m_contextMenuOpen = false;
    m_borderSet = false;
    m_bgSet = false;
    m_window = nullptr;
    setCursor(Qt::IBeamCursor);
    m_textColor = Qt::black;
    m_borderColor = Qt::white;
    m_bgColor = Qt::white;
    m_font = defaultTextFont();
    m_fontSize = 18.0;
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setTextWidth(600);
    setDefaultTextColor(m_textColor);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setZValue(1.0);
    setObjectName(QStringLiteral("ShapeTextItem"));
    document()->setUndoRedoEnabled(true);
    if (page) {
        m_window = page->vellumo();
        setConnections();
    }
    // One indent level is 4/9 inch at the screen's logical resolution.
    const double indent = ScreenFacts::instance().logicalDpiX() * 4 / 9;
    // At 96 dots per inch this is roughly 42 pixels. Tab stops get the same distance, so a tab and
    // an indent level line up.
    document()->setIndentWidth(indent);
    // The option is a copy, so it has to be set on the document again after the change.
    QTextOption option = document()->defaultTextOption();
    option.setTabStopDistance(indent);
    document()->setDefaultTextOption(option);
}

double ShapeTextItem::indentWidth() const
{
    return document()->indentWidth();
}

// Puts the box in the service of another page. A null page is ignored and the old one stays. The
// handle is created here if the box had none yet.
void ShapeTextItem::setScene(PageScene *page)
{
    if (!page)
        return;
    m_page = page;
    m_window = page->vellumo();
    getHandle()->setScene(page);
    setConnections();
}

// Called from init, the copy constructor and setScene. Unique connections make a repeated call for
// the same page and document add nothing, where plain ones would deliver each signal twice.
void ShapeTextItem::setConnections()
{
    if (!m_page)
        return;
    connect(this, &ShapeTextItem::lostFocus, m_page, &PageScene::textEditorLostFocus, Qt::UniqueConnection);
    connect(this, &ShapeTextItem::textLostSelection, m_page, &PageScene::textLostSelection,
            Qt::UniqueConnection);
    connect(this, &ShapeTextItem::doubleClicked, m_page, &PageScene::editTextItem, Qt::UniqueConnection);
    connect(this, &ShapeTextItem::currentCharFormatChanged, m_page, &PageScene::currentCharFormatChanged,
            Qt::UniqueConnection);
    connect(this, &ShapeTextItem::currentBlockFormatChanged, m_page, &PageScene::currentBlockFormatChanged,
            Qt::UniqueConnection);
    connect(this, &ShapeTextItem::currentListFormatChanged, m_page, &PageScene::currentListFormatChanged,
            Qt::UniqueConnection);
    connect(document(), &QTextDocument::contentsChanged, m_page, &PageScene::textContentsChanged,
            Qt::UniqueConnection);
}

// --- formats -----------------------------------------------------------------------

void ShapeTextItem::mergeFormat(const QTextCharFormat &format)
{
    // With a selection the merge changes the selected text. Without one it changes only the format
    // this cursor copy carries for text still to be typed, which is lost unless the cursor is set
    // back.
    QTextCursor cursor = textCursor();
    cursor.mergeCharFormat(format);
    setTextCursor(cursor);
    // keyPressEvent puts m_charFormat on the cursor before a typed key, so the change has to be
    // recorded here too; otherwise the next character would lose it.
    m_charFormat.merge(format);
}

void ShapeTextItem::takeFocus()
{
    setFocus(Qt::OtherFocusReason);
    // Once more after the tool window's button or colour dialog took it.
    QTimer::singleShot(10, this, &ShapeTextItem::setFocusToItem);
}

void ShapeTextItem::setTextBold(bool on)
{
    // The format holds the weight alone, so merging it leaves font, colour and slant of the
    // selected text as they are. The other setters that start from an empty format work the same
    // way.
    QTextCharFormat format;
    format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeFormat(format);
}

void ShapeTextItem::setTextItalic(bool on)
{
    QTextCharFormat format;
    format.setFontItalic(on);
    mergeFormat(format);
}

void ShapeTextItem::setTextUnderline(bool on)
{
    QTextCharFormat format;
    format.setUnderlineStyle(on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    mergeFormat(format);
}

void ShapeTextItem::setTextColor(QColor color)
{
    // Remembered for copies of the box, which use it as their default text colour. The text here
    // is coloured by the merged format.
    m_textColor = color;
    QTextCharFormat format;
    format.setForeground(QBrush(color, Qt::SolidPattern));
    mergeFormat(format);
    takeFocus();
}

void ShapeTextItem::setTextFont(QFont font)
{
    // Only family and point size reach the text; the font's weight and slant are not applied. The
    // font must be sized in points, since pointSizeF is -1 for one sized in pixels.
    m_font = font;
    m_fontSize = font.pointSizeF();
    QTextCharFormat format;
    format.setFontFamily(font.family());
    format.setFontPointSize(font.pointSizeF());
    mergeFormat(format);
}

void ShapeTextItem::setSuperscript(bool on)
{
    // Superscript and subscript are two values of one property: turning one on replaces the other,
    // and turning either off returns the text to the normal line.
    QTextCharFormat format = textCursor().charFormat();
    format.setVerticalAlignment(on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal);
    mergeFormat(format);
}

void ShapeTextItem::setSubscript(bool on)
{
    QTextCharFormat format = textCursor().charFormat();
    format.setVerticalAlignment(on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
    mergeFormat(format);
}

void ShapeTextItem::setAlignment(Qt::Alignment alignment)
{
    QTextBlockFormat format;
    format.setAlignment(alignment);
    // Alignment belongs to whole paragraphs: all those the selection touches change, or the
    // caret's own if nothing is selected.
    QTextCursor cursor = textCursor();
    cursor.mergeBlockFormat(format);
    setTextCursor(cursor);
}

void ShapeTextItem::setBullets(bool on)
{
    QTextCursor cursor = textCursor();
    // Bullets are taken away only with a selection; turning them on needs just the caret.
    if (!cursor.hasSelection() && !on)
        return;
    // Large text is indented further. The division is in whole numbers: 18 points give a step of
    // 1, 45 points give 2 and 90 points give 3.
    const int step = int(cursor.charFormat().font().pointSize()) / 45 + 1;
    QTextList *list = cursor.currentList();
    if (on) {
        // Groups the block change and the new list, so that one undo takes back both.
        cursor.beginEditBlock();
        QTextBlockFormat block = cursor.blockFormat();
        QTextListFormat listFormat;
        if (list) {
            listFormat = list->format();
        } else {
            // The paragraph's own indent moves into the list, because the two add up when laid
            // out. A paragraph at indent 2 with a step of 1 gets a list indent of 3 and an own
            // indent of 0.
            listFormat.setIndent(block.indent() + step);
            block.setIndent(0);
            cursor.setBlockFormat(block);
        }
        listFormat.setStyle(QTextListFormat::ListDisc);
        cursor.createList(listFormat);
        cursor.endEditBlock();
    } else if (list) {
        QTextListFormat listFormat = list->format();
        // Lowered before the items are removed, because Qt adds the list's indent to each
        // paragraph it releases. A list at indent 1 thus leaves its paragraphs at the margin, and
        // one at 3 leaves them at 2.
        listFormat.setIndent(qMax(0, listFormat.indent() - 1));
        listFormat.setStyle(QTextListFormat::ListStyleUndefined);
        list->setFormat(listFormat);
        // Takes out the whole list, not just the selected items. Going from the end keeps the
        // remaining indexes valid, as removing an item shifts those after it.
        for (int i = list->count() - 1; i >= 0; --i)
            list->removeItem(i);
    }
    setTextCursor(cursor);
}

void ShapeTextItem::setIndent(int direction)
{
    QTextCursor cursor = textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    // A direction of 1 or more goes one level deeper, and any other value one level back, whatever
    // its size; decreaseIndent passes 0.
    format.setIndent(direction >= 1 ? format.indent() + 1 : format.indent() - 1);
    cursor.mergeBlockFormat(format);
    setTextCursor(cursor);
    // Lets the page, connected in setConnections, follow the new indent.
    emit currentBlockFormatChanged(format);
}

void ShapeTextItem::increaseIndent()
{
    setIndent(1);
}

void ShapeTextItem::decreaseIndent()
{
    setIndent(0);
}

void ShapeTextItem::setBgColor(QColor color)
{
    m_bgColor = color;
    // The flag is needed beside the colour: m_bgColor starts as white, so the colour alone cannot
    // tell a chosen white from no background. The border works the same way.
    m_bgSet = true;
    takeFocus();
    update();
}

void ShapeTextItem::setBorderColor(QColor color)
{
    m_borderColor = color;
    m_borderSet = true;
    takeFocus();
    update();
}

// --- clipboard and editing -------------------------------------------------------

void ShapeTextItem::cut()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    // Goes only to the fragment shared by the boxes; the system clipboard keeps what it had.
    s_TextClipboard = cursor.selection();
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void ShapeTextItem::copy()
{
    const QTextCursor cursor = textCursor();
    // With nothing selected the shared fragment becomes empty, and paste then does nothing.
    s_TextClipboard = cursor.selection();
    auto *mime = new QMimeData;
    mime->setText(s_TextClipboard.toPlainText());
    // The formatted version goes along with the plain text, as appPaste looks for HTML first.
    mime->setData(QStringLiteral("text/html"), s_TextClipboard.toHtml().toLocal8Bit());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

void ShapeTextItem::paste()
{
    // Inserts only what cut or copy took from a box. appPaste is the one that reads the system
    // clipboard.
    if (s_TextClipboard.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertFragment(s_TextClipboard);
    setTextCursor(cursor);
}

void ShapeTextItem::appPaste()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return;
    QTextCursor cursor = textCursor();
    // The richest form of text wins: HTML, then plain text, and a picture only when neither is
    // offered.
    if (mime->hasHtml())
        cursor.insertHtml(mime->html());
    else if (mime->hasText())
        cursor.insertText(mime->text());
    else if (mimeOffersImage(mime)) {
        QImage picture;
        // A picture that cannot be read leaves the text and cursor as they were.
        if (!readMimeImage(mime, &picture))
            return;
        cursor.insertImage(picture, QString());
    } else
        return;
    setTextCursor(cursor);
}

void ShapeTextItem::del()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void ShapeTextItem::undo()
{
    // Steps through the text document's own history, which is separate from the page's undo stack
    // that holds the moves of the box.
    if (document()->isUndoAvailable())
        document()->undo();
}

void ShapeTextItem::redo()
{
    if (document()->isRedoAvailable())
        document()->redo();
}

void ShapeTextItem::clearSelection()
{
    // The caret stays where it is; only the selected range is dropped.
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}

void ShapeTextItem::checkSelectedContents()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    emit currentCharFormatChanged(cursor.charFormat());
    emit currentBlockFormatChanged(cursor.blockFormat());
}

// --- handle, tool window, geometry -------------------------------------------------

VLObjectHandle *ShapeTextItem::getHandle()
{
    // The handle is made on first use, so boxes that never need one do not carry it. Its scale and
    // rotation signals drive the box. It joins the scene only if the box is on one already. The
    // box keeps ownership, and deleting a graphics item also takes it off its scene.
    if (!m_handle) {
        m_handle = std::make_unique<VLObjectHandle>(this, ShapeMode::Text);
        connect(m_handle.get(), &VLObjectHandle::scaleChanged, this, &ShapeTextItem::slotScaleChanged);
        connect(m_handle.get(), &VLObjectHandle::rotationChanged, this, &ShapeTextItem::slotRotationChanged);
        if (scene() && !m_handle->scene())
            scene()->addItem(m_handle.get());
    }
    return m_handle.get();
}

void ShapeTextItem::showHandles(bool on)
{
    // Unlike getHandle, this never creates a handle.
    if (!m_handle)
        return;
    m_handle->enableItems(on);
    if (on)
        m_handle->updateSize(false);
}

void ShapeTextItem::hideObjectHandle()
{
    if (!m_handle)
        return;
    m_handle->enableItems(false);
}

void ShapeTextItem::setCenterPoint()
{
    // The size of the box follows its text, so the centre is taken afresh. Rotation and scaling
    // then work about the middle of the box instead of a former one.
    setTransformOriginPoint(boundingRect().center());
    getHandle()->updateSize(false);
}

void ShapeTextItem::setRotation(qreal angle)
{
    QGraphicsTextItem::setRotation(angle);
}

void ShapeTextItem::setScale(qreal value)
{
    QGraphicsTextItem::setScale(value);
}

void ShapeTextItem::slotRotationChanged(qreal angle)
{
    setRotation(angle);
}

void ShapeTextItem::slotScaleChanged(qreal value)
{
    setScale(value);
}

void ShapeTextItem::showToolBox(bool show)
{
    if (!m_window) {
        // Without a window there is no tool to open, but the handle is hidden just as it would be
        // with one.
        if (show)
            hideObjectHandle();
        return;
    }
    if (show) {
        // The tool window and the handle stand in for each other: opening one for this box hides
        // the other. Closing the tool window does not bring the handle back.
        m_window->showTextTool(this);
        hideObjectHandle();
    } else {
        m_window->hideTextTool();
    }
}

void ShapeTextItem::setFocusToItem()
{
    setFocus(Qt::OtherFocusReason);
}

QRectF ShapeTextItem::getLocation() const
{
    // boundingRect does not include the item's scale, so it is applied here: a box of 600 by 40 at
    // scale 1.5 gives 900 by 60. Rotation is left out.
    return QRectF(pos(), boundingRect().size() * scale());
}

void ShapeTextItem::moveItem(PageScene *page, QPointF offset)
{
    if (!page)
        return;
    // The box already stands at its new place, and offset is how far it came. At (130, 80) after
    // an offset of (30, -20) the old position is (100, 100), which the undo command receives.
    QPointF old = pos() - offset;
    page->addToUndoStack(new MoveCommand(this, old, rotation()));
}

void ShapeTextItem::contextMenuClosed()
{
    m_contextMenuOpen = false;
}

// --- painting ---------------------------------------------------------------------------

void ShapeTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (!painter->isActive())
        return;
    QStyleOptionGraphicsItem plain(*option);
    // With the state cleared, the base class draws no dashed selection or focus frame. The border
    // or the visible handle already marks the box; in text mode 1 a visible handle alone does not
    // suppress the frame.
    if (m_borderSet || (m_handle && s_TextMode != 1 && m_handle->isVisible()))
        plain.state = QStyle::State_None;
    const QRectF r = boundingRect();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    if (m_bgSet && m_bgColor.isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(m_bgColor, Qt::SolidPattern));
        // The fill stays one unit inside the box. The border's pen, 4 wide and centred one unit
        // outside, covers from 3 units outside to 1 inside, so the two meet without a gap.
        painter->drawRect(QRectF(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2));
    }
    if (m_borderSet && m_borderColor.isValid()) {
        painter->setPen(QPen(m_borderColor, 4));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(r.x() - 1, r.y() - 1, r.width() + 2, r.height() + 2));
    }
    // The text comes last, so that it lies over the fill.
    QGraphicsTextItem::paint(painter, &plain, widget);
}

// --- changes and events ---------------------------------------------------------------

QVariant ShapeTextItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Plain, change);
    if (change == ItemSceneHasChanged || change == ItemZValueHasChanged || change == ItemParentHasChanged)
        PageScene::noteItemChange(this, change);
    switch (change) {
    case ItemPositionChange:
        if (scene()) {
            const QRectF page = scene()->sceneRect();
            const QRectF b = getBoundingRect(true);
            // The box may hang over the page edge but not leave the page. For a page of 1000 by
            // 800 at the origin and a box of 600 by 40, left is -300 and width 1150, so x runs
            // from -300 to 850; y runs from -20 to 790.
            const double left = page.left() - b.width() / 2;
            const double top = page.top() - b.height() / 2;
            const double width = page.left() + page.width() + b.width() / 4;
            const double height = page.top() + page.height() + b.height() / 4;
            const QPointF q = value.toPointF();
            // The point returned here takes the place of the requested position. Each axis is
            // limited by itself, so a drag along an edge keeps following the pointer.
            if (!(q.x() >= left && q.x() <= left + width && q.y() >= top && q.y() <= top + height))
                return QPointF(qMin(qMax(q.x(), left), left + width), qMin(qMax(q.y(), top), top + height));
        }
        break;
    case ItemSelectedChange:
        // Losing the selection ends the handle mode of this box and drops its selected text, so no
        // highlighted text remains in a box that is no longer active.
        if (!value.toBool()) {
            m_handleClick = false;
            clearSelection();
            emit textLostSelection();
        }
        break;
    case ItemRotationChange:
        // A turned box is a change of the document like any other.
        if (m_window)
            m_window->setDocumentModified();
        break;
    // Arrives before the box changes scene, with the new scene in value, or null when the box is
    // taken off. The handle is not a child of the box, so it does not move along by itself.
    case ItemSceneChange:
        handleFollowsScene(m_handle.get(), value);
        break;
    default:
        break;
    }
    return QGraphicsTextItem::itemChange(change, value);
}

void ShapeTextItem::editingOn()
{
    // Turns editing on only from the fully inactive state, leaving other interaction flags alone.
    if (textInteractionFlags() == Qt::NoTextInteraction)
        setTextInteractionFlags(Qt::TextEditorInteraction);
}

void ShapeTextItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Read before the base class handles the press, because that moves the caret. The release
    // compares the two to see whether the click placed it somewhere new.
    m_pressCaret = textCursor().position();
    m_pressPos = event->scenePos();
    m_pressItemPos = pos();
    m_pressPoint = event->screenPos();
    QGraphicsTextItem::mousePressEvent(event);
}

void ShapeTextItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const bool dragged = checkDragTol(event->screenPos());
    if (m_handle && m_handle->isEnabled() && dragged)
        m_handle->updateSize(false);
    // Small movements are swallowed, so a slightly shaky click neither moves the box nor starts
    // selecting text, and the release still treats it as a click.
    if (!dragged)
        return;
    hideObjectHandle();
    setSelected(true);
    QGraphicsTextItem::mouseMoveEvent(event);
}

void ShapeTextItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // A drag hid the handle; a box whose handle was opened by a click gets it back at its new
    // place.
    if (m_handleClick && m_handle) {
        m_handle->enableItems(true);
        m_handle->updateSize(false);
    }
    const bool dragged = checkDragTol(event->screenPos());
    if (!dragged && event->button() == Qt::LeftButton) {
        if (s_TextMode == 0) {
            showToolBox(true);
        } else if (s_TextMode == 1) {
            editingOn();
            const QTextCursor cursor = textCursor();
            // Formats are reported only when the click moved the caret, and not for a caret at the
            // very start of the text.
            if (cursor.position() != 0 && cursor.position() != m_pressCaret) {
                // Text typed next continues in the format found at the new caret, through
                // keyPressEvent.
                m_charFormat = cursor.charFormat();
                emit currentCharFormatChanged(cursor.charFormat());
                emit currentBlockFormatChanged(cursor.blockFormat());
                emit currentListFormatChanged(cursor.currentList());
            }
            if (cursor.hasSelection())
                showToolBox(true);
        } else if (s_TextMode == 2) {
            clearSelection();
            // The origin is set to the centre before the handle is sized, since the handle is to
            // turn and scale the box about it.
            setCenterPoint();
            getHandle()->updateSize(true);
            // Keeps the handle across later drags, until the box loses its selection.
            m_handleClick = true;
            if (m_window)
                m_window->refreshTextTool();
        }
    } else if (dragged) {
        auto *page = qobject_cast<PageScene *>(scene());
        // Records a move only in pointer mode and with at most one item selected; a drag of
        // several items gets no command from here.
        if (page && page->getMode() == ShapeMode::Pointer && page->selectedItems().size() <= 1) {
            m_dragOffset = pos() - m_pressItemPos;
            QPointF old = m_pressItemPos;
            page->addToUndoStack(new MoveCommand(this, old, rotation()));
            // Without an open handle a dragged box is left unselected. Deselecting would reset
            // m_handleClick, so a box with its handle open stays selected.
            if (!m_handleClick)
                setSelected(false);
        }
    }
    if (textCursor().hasSelection())
        checkSelectedContents();
    QGraphicsTextItem::mouseReleaseEvent(event);
}

void ShapeTextItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Comes before the base class call, since a text item without interaction flags ignores the
    // double click as far as its text goes.
    editingOn();
    emit doubleClicked(this);
    s_TextMode = 1;
    setCursor(Qt::IBeamCursor);
    hideObjectHandle();
    showToolBox(true);
    QGraphicsTextItem::mouseDoubleClickEvent(event);
    // Only after the base class has selected the word under the pointer is there a selection to
    // report formats for.
    checkSelectedContents();
}

void ShapeTextItem::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        setSelected(false);
        // Asked before the signal goes out, because the page may remove an empty box in response.
        const bool empty = toPlainText().isEmpty();
        emit lostFocus(this);
        if (empty)
            return; // the page has taken the box off
        QGraphicsTextItem::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        if (m_window)
            m_window->updateUndoRedoActions();
        QGraphicsTextItem::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_I && event->modifiers() == Qt::ControlModifier)
        return;
    if (event->modifiers() != Qt::ControlModifier) {
        QTextCursor cursor = textCursor();
        // The kept format, from the last click or format setter, is put on the cursor so that the
        // typed text takes it. Any modifiers other than Ctrl alone come through here, Shift
        // included.
        cursor.setCharFormat(m_charFormat);
        setTextCursor(cursor);
        s_TextMode = 1;
    }
    QGraphicsTextItem::keyPressEvent(event);
}

void ShapeTextItem::focusOutEvent(QFocusEvent *event)
{
    // Focus lost to a popup, or by a call that names no particular reason, is taken straight back,
    // so the caret stays in the box while its tools are used.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::OtherFocusReason) {
        event->ignore();
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_window && m_window->hasTextTool()) {
        if (m_window->takeTextToolColorDialogOpen()) {
            event->ignore();
            setFocus(Qt::OtherFocusReason);
            return;
        }
        // An open context menu does not count as leaving the box. Otherwise the page could remove
        // an empty box while its menu is still in use.
        if (!m_contextMenuOpen) {
            const bool empty = toPlainText().isEmpty();
            emit lostFocus(this);
            if (empty)
                return; // the page has taken the box off
        }
    }
    QGraphicsTextItem::focusOutEvent(event);
}

void ShapeTextItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // The menu is built on the first request and kept for the life of the box. Its actions belong
    // to it, and their enabled states are set again at each opening.
    if (!m_contextMenu) {
        m_contextMenu = std::make_unique<QMenu>();
        m_showToolBoxAction =
            m_contextMenu->addAction(QIcon(QStringLiteral(":/images/toolbox.png")), tr("Show ToolBox"));
        connect(m_showToolBoxAction, &QAction::triggered, this, [this] { showToolBox(true); });
        m_contextMenu->addSeparator();
        m_cutAction = m_contextMenu->addAction(QIcon(QStringLiteral(":/images/editcut.png")), tr("Cut Text"));
        connect(m_cutAction, &QAction::triggered, this, &ShapeTextItem::cut);
        m_copyAction =
            m_contextMenu->addAction(QIcon(QStringLiteral(":/images/editcopy.png")), tr("Copy Text"));
        connect(m_copyAction, &QAction::triggered, this, &ShapeTextItem::copy);
        // This entry inserts the fragment shared by the boxes, while the later "Paste" reads the
        // system clipboard.
        m_pasteTextAction =
            m_contextMenu->addAction(QIcon(QStringLiteral(":/images/editpaste.png")), tr("Paste Text"));
        connect(m_pasteTextAction, &QAction::triggered, this, &ShapeTextItem::paste);
        m_deleteAction =
            m_contextMenu->addAction(QIcon(QStringLiteral(":/images/delete.png")), tr("Delete Text"));
        connect(m_deleteAction, &QAction::triggered, this, &ShapeTextItem::del);
        m_contextMenu->addSeparator();
        m_pasteAction =
            m_contextMenu->addAction(QIcon(QStringLiteral(":/images/editpaste.png")), tr("Paste"));
        m_pasteAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
        connect(m_pasteAction, &QAction::triggered, this, &ShapeTextItem::appPaste);
        connect(m_contextMenu.get(), &QMenu::aboutToHide, this, &ShapeTextItem::contextMenuClosed);
    }
    // Set before the menu opens, because opening it takes the focus and focusOutEvent checks this
    // flag.
    m_contextMenuOpen = true;
    if (m_window)
        m_window->itemMenuAboutToShow();
    const bool selection = textCursor().hasSelection();
    m_showToolBoxAction->setEnabled(!(m_window && m_window->isTextToolVisible()));
    m_cutAction->setEnabled(selection);
    m_copyAction->setEnabled(selection);
    m_deleteAction->setEnabled(selection);
    m_pasteTextAction->setEnabled(!s_TextClipboard.isEmpty());
    m_pasteAction->setEnabled(!QApplication::clipboard()->text().isEmpty());
    ModalQuestions::instance().execMenu(m_contextMenu.get(), event->screenPos());
    // A scripted menu never hides; the open flag ends with the run.
    m_contextMenuOpen = false;
    QGraphicsTextItem::contextMenuEvent(event);
}

void ShapeTextItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    auto *page = qobject_cast<PageScene *>(scene());
    if (page && page->getMode() == ShapeMode::Pointer) {
        // Remembers that the cursor was changed for moving, so that hoverLeaveEvent restores the
        // text cursor only in that case.
        m_hover = true;
        setCursor(m_moveCursor);
    } else if (page && page->getMode() == ShapeMode::Text) {
        setCursor(Qt::IBeamCursor);
    }
    QGraphicsTextItem::hoverEnterEvent(event);
}

void ShapeTextItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    if (m_hover) {
        setCursor(Qt::IBeamCursor);
        m_hover = false;
    }
    QGraphicsTextItem::hoverLeaveEvent(event);
}
