/*
 * Builds the edit, order, grouping, alignment and orientation actions with the item context menu,
 * and carries out their commands on the items selected on the current page. A command usually
 * fetches selection() and page(), returns quietly if there is nothing to work on, and pushes its
 * changes on the page's undo stack, often inside a macro so that one undo takes back the whole
 * command. Copying puts private copies in the window's copy list, and pasting copies those again,
 * so one copy can be pasted many times. m_lastPastePage and m_pasteCount are shared by copy, paste
 * and duplicate and decide how far each new copy is shifted.
 */
#include "vlobjectactions.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "menus/actionmanager.h"
#include "menus/menuaction.h"
#include "menus/menuwindow.h"
#include "scene/pagescene.h"
#include "scene/undocommands.h"
#include "base/helpers.h"
#include "base/imagefile.h"
#include "storage/actionrecorder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>

#include <algorithm>
#include <memory>

namespace {

// Groups and web items do not count here; callers that want them test for those types themselves,
// as selectAllItems does.
bool isPageItem(QGraphicsItem *item)
{
    const int type = item->type();
    return type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox;
}

// Gives null for a null item and for one that is not a ShapeBaseItem, so callers must test the
// result before using it.
ShapeBaseItem *baseOf(QGraphicsItem *item)
{
    return dynamic_cast<ShapeBaseItem *>(item);
}

} // namespace

// The context menu is made last because it collects the actions that the two calls before it store
// in the window. The main window is the parent and deletes this object with itself.
VLObjectActions::VLObjectActions(MenuWindow *window) : QObject(window->menuMainWindow()), m_window(window)
{
    // With no page remembered, a first paste counts as one on a new page and starts at 1.
    m_lastPastePage = nullptr;
    m_pasteCount = 0;
    connect(this, &VLObjectActions::displayMessage, window->menuMainWindow(),
            [window](QString text) { window->displayMessage(text); });
    createOrderActions();
    createObjectActions();
    createContextMenu();
}

QAction *VLObjectActions::createAction(QString iconPath, QString text, QString statusTip,
                                       const QKeySequence &key, int code)
{
    QAction *action = createMenuAction(m_window, text, statusTip, key, code);
    // On macOS the action gets no icon even when a path is given.
    if (!Runtime::isMacOS() && !iconPath.isEmpty())
        action->setIcon(QIcon(iconPath));
    return action;
}

void VLObjectActions::createOrderActions()
{
    MenuWindow *w = m_window;
    const QString front = tr("Bring selected object(s) to front");
    const QString back = tr("Send selected object(s) to back");
    w->m_bringToFrontAction = createAction(QStringLiteral(":/images/bringtofront.png"), tr("Bring to Front"),
                                           front, QKeySequence(), 36);
    w->m_sendToBackAction =
        createAction(QStringLiteral(":/images/sendtoback.png"), tr("Send to Back"), back, QKeySequence(), 37);
    w->m_bringForwardAction = createAction(QString(), tr("Bring Forward"), front, QKeySequence(), 38);
    w->m_sendBackwardAction = createAction(QString(), tr("Send Backward"), back, QKeySequence(), 39);
    connect(w->m_bringToFrontAction, &QAction::triggered, this, &VLObjectActions::bringToFront);
    connect(w->m_sendToBackAction, &QAction::triggered, this, &VLObjectActions::sendToBack);
    connect(w->m_bringForwardAction, &QAction::triggered, this, &VLObjectActions::bringForward);
    connect(w->m_sendBackwardAction, &QAction::triggered, this, &VLObjectActions::sendBackward);
    // Of the four order actions, these two are also connected to recordAction; the forward and
    // backward steps are not.
    w->connectCommand(w->m_bringToFrontAction, &MenuWindow::recordAction);
    w->connectCommand(w->m_sendToBackAction, &MenuWindow::recordAction);
}

// Works from a table: each row describes one action, and the loop below creates it, stores it in
// the window and connects it. A new command needs a row here and a slot without parameters.
void VLObjectActions::createObjectActions()
{
    MenuWindow *w = m_window;
    struct Entry
    {
        // The address of the window's member, so that the loop can store the new action there.
        QAction **member;
        const char *icon;
        const char *text;
        // 0 means no shortcut; the loop turns it into an empty key sequence.
        int key;
        int code;
        // The type without parameters picks the deleteItem that works on the selection, not the
        // signal of the same name that getObjectId emits.
        void (VLObjectActions::*slot)();
        // Whether recordAction is connected too. The two delete rows leave it false because
        // deleteItem reports the removed ids to the recorder itself.
        bool record;
    };
    const Entry entries[] = {
        {&w->m_cutAction, ":/images/editcut.png", "Cut", Qt::Key_X, 19, &VLObjectActions::cutItem, true},
        {&w->m_copyAction, ":/images/editcopy.png", "&Copy", Qt::Key_C, 20, &VLObjectActions::copyItem, true},
        {&w->m_pasteAction, ":/images/editpaste.png", "Paste", Qt::Key_V, 21, &VLObjectActions::pasteItem,
         true},
        {&w->m_selectAllAction, ":/images/selectall.png", "Select All", Qt::Key_A, 23,
         &VLObjectActions::selectAllItems, true},
        {&w->m_duplicateAction, ":/images/pageduplicate.png", "Duplicate", Qt::Key_D, 22,
         &VLObjectActions::duplicateItem, true},
        {&w->m_deleteAction, ":/images/delete.png", "&Delete", 0, 18, &VLObjectActions::deleteItem, false},
        {&w->m_deleteObjectAction, ":/images/delete_active.png", "Delete Object", 0, 0,
         &VLObjectActions::deleteItem, false},
        {&w->m_groupAction, "", "Group", 0, 24, &VLObjectActions::groupItem, true},
        {&w->m_ungroupAction, "", "Ungroup", 0, 25, &VLObjectActions::ungroupItem, true},
        {&w->m_alignLeftAction, "", "Align Left", Qt::Key_L, 30, &VLObjectActions::alignLeftItem, true},
        {&w->m_alignCenterAction, "", "Align Center", Qt::Key_E, 34, &VLObjectActions::alignCenterItem, true},
        {&w->m_alignRightAction, "", "Align Right", Qt::Key_R, 31, &VLObjectActions::alignRightItem, true},
        {&w->m_alignTopAction, "", "Align Top", Qt::Key_T, 32, &VLObjectActions::alignTopItem, true},
        {&w->m_alignMiddleAction, "", "Align Middle", Qt::Key_M, 35, &VLObjectActions::alignMiddleItem, true},
        {&w->m_alignBottomAction, "", "Align Bottom", Qt::Key_B, 33, &VLObjectActions::alignBottomItem, true},
        {&w->m_rotateRightAction, ":/images/rotate-right.png", "Rotate Right", 0, 26,
         &VLObjectActions::rotateRightItem, true},
        {&w->m_rotateLeftAction, ":/images/rotate-left.png", "Rotate Left", 0, 27,
         &VLObjectActions::rotateLeftItem, true},
        {&w->m_flipVerAction, ":/images/flip-vertical.png", "Flip Vertical", 0, 28,
         &VLObjectActions::flipVerItem, true},
        {&w->m_flipHorAction, ":/images/flip-horizontal.png", "Flip Horizontal", 0, 29,
         &VLObjectActions::flipHorItem, true},
        {&w->m_propertiesAction, "", "Properties...", 0, 0, &VLObjectActions::itemProperty, false},
    };
    for (const Entry &e : entries) {
        const QKeySequence key = e.key ? QKeySequence(e.key) : QKeySequence();
        QAction *action = createAction(QLatin1String(e.icon), tr(e.text), QString(), key, e.code);
        *e.member = action;
        connect(action, &QAction::triggered, this, e.slot);
        if (e.record)
            w->connectCommand(action, &MenuWindow::recordAction);
    }
    // Delete takes the plain key, not Ctrl plus it.
    w->m_deleteAction->setShortcut(Runtime::isMacOS() ? QKeySequence(Qt::Key_Backspace)
                                                      : QKeySequence(Qt::Key_Delete));
    // Lets the key work from any active window of the application.
    w->m_deleteAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_deleteObjectAction->setStatusTip(tr("Delete Object"));
    w->m_deleteObjectAction->setToolTip(tr("Delete Object"));
    w->m_deleteObjectAction->setIconText(tr("Delete"));
    // Both delete actions start disabled, and deleteItem disables them again once it has removed
    // the selection.
    w->m_deleteAction->setEnabled(false);
    w->m_deleteObjectAction->setEnabled(false);
}

void VLObjectActions::createContextMenu()
{
    MenuWindow *w = m_window;
    // An existing menu is kept and the entries are added to it, so running this twice would list
    // them twice.
    if (!w->m_itemMenu)
        w->m_itemMenu = new QMenu(w->menuMainWindow());
    QMenu *menu = w->m_itemMenu;
    menu->addAction(w->m_cutAction);
    menu->addAction(w->m_copyAction);
    menu->addAction(w->m_pasteAction);
    menu->addAction(w->m_duplicateAction);
    menu->addAction(w->m_selectAllAction);
    menu->addAction(w->m_deleteAction);
    menu->addSeparator();
    m_orderMenu = menu->addMenu(tr("Order"));
    m_orderMenu->addAction(w->m_bringToFrontAction);
    m_orderMenu->addAction(w->m_sendToBackAction);
    m_groupingMenu = menu->addMenu(tr("Grouping"));
    m_groupingMenu->addAction(w->m_groupAction);
    m_groupingMenu->addAction(w->m_ungroupAction);
    m_orientationMenu = menu->addMenu(tr("Orientation"));
    m_orientationMenu->addAction(w->m_rotateRightAction);
    m_orientationMenu->addAction(w->m_rotateLeftAction);
    m_orientationMenu->addSeparator();
    m_orientationMenu->addAction(w->m_flipVerAction);
    m_orientationMenu->addAction(w->m_flipHorAction);
    menu->addSeparator();
    w->m_propertiesAction->setEnabled(false);
    // The manager must exist by now: if it is set later, opening and closing the menu will not
    // reach it.
    if (w->menuActionManager()) {
        connect(menu, &QMenu::aboutToShow, w->menuActionManager(), &ActionManager::itemMenuAboutToShow);
        connect(menu, &QMenu::aboutToHide, w->menuActionManager(), &ActionManager::itemMenuAboutToHide);
    }
}

// --- helpers ----------------------------------------------------------------------

PageScene *VLObjectActions::page() const
{
    // Asked afresh on each call and may be null, so commands test it before use.
    return m_window->currentPage();
}

QList<QGraphicsItem *> VLObjectActions::selection() const
{
    // The list is empty without a page, so a caller's isEmpty() test covers that case too. Qt
    // returns selected items in no particular order, which is why commands that care about
    // stacking sort the list first.
    PageScene *p = page();
    return p ? p->selectedItems() : QList<QGraphicsItem *>();
}

bool VLObjectActions::zValueLessThan(QGraphicsItem *a, QGraphicsItem *b)
{
    // Strictly less, as std::stable_sort requires: items with equal z compare false both ways and
    // keep their order in the list.
    return a->zValue() < b->zValue();
}

bool VLObjectActions::zValueGreatThan(QGraphicsItem *a, QGraphicsItem *b)
{
    return a->zValue() > b->zValue();
}

// Must run before copies are made, since their shift is 20 units times m_pasteCount. Repeated
// pastes on one page count 1, 2, 3 and land 20, 40 and 60 units off; going to another page starts
// again at 1, and so does coming back.
void VLObjectActions::advancePasteCount(PageScene *p)
{
    if (p == m_lastPastePage) {
        ++m_pasteCount;
    } else {
        m_lastPastePage = p;
        m_pasteCount = 1;
    }
}

void VLObjectActions::setScene(QGraphicsItem *item, PageScene *p)
{
    // A null item is switched on as 0 instead of being read, because duplicateGroup may pass the
    // null that duplicateShape returned. Groups fall through to the default and are left alone.
    switch (item ? item->type() : 0) {
    case ItemType::Stroke:
        static_cast<ShapePenItem *>(item)->setScene(p);
        break;
    case ItemType::Shape:
        static_cast<ShapeItem *>(item)->setScene(p);
        break;
    case ItemType::TextBox:
        static_cast<ShapeTextItem *>(item)->setScene(p);
        break;
    default:
        break;
    }
}

void VLObjectActions::setHandleRotation(QGraphicsItem *item, double angle)
{
    if (!item || (item->type() != ItemType::Shape && item->type() != ItemType::TextBox))
        return;
    ShapeBaseItem *base = baseOf(item);
    // The handle is turned only for items in image or text mode; other modes are passed over in
    // silence.
    if (base && (base->m_mode == ShapeMode::Image || base->m_mode == ShapeMode::Text))
        base->setHandleRotation(angle);
}

// Adds to the current selection and clears nothing. Callers that want only the new items selected
// call clearSelection first.
void VLObjectActions::selectItems(const QList<QGraphicsItem *> &items, const QList<QGraphicsItem *> &groups)
{
    for (QGraphicsItem *item : items)
        if (ShapeBaseItem *base = baseOf(item))
            base->selectItem(true);
    for (QGraphicsItem *group : groups)
        group->setSelected(true);
}

// More than a getter: it also emits the deleteItem signal for the item, so call it only for
// something being deleted. The result is 0 for null and for items that are neither a group nor a
// ShapeBaseItem.
int VLObjectActions::getObjectId(QGraphicsItem *item)
{
    if (item && item->type() == ItemType::Group) {
        auto *group = static_cast<SelectionGroup *>(item);
        emit deleteItem(group);
        return group->groupId;
    }
    if (ShapeBaseItem *base = item ? baseOf(item) : nullptr) {
        emit deleteItem(base);
        return base->m_id;
    }
    return 0;
}

// --- clipboard ----------------------------------------------------------------------

void VLObjectActions::copyItem()
{
    QList<QGraphicsItem *> selected = selection();
    if (selected.isEmpty())
        return;
    PageScene *p = page();
    // An empty selection has already returned above, so copying nothing leaves the earlier copies
    // alone.
    m_window->clearItems();
    m_lastPastePage = p;
    // Starting from 0 on this page, the first paste here counts 1 and lands 20 units right of and
    // below the original instead of on top of it.
    m_pasteCount = 0;
    // Lowest item first: the paste walks the list in this order and takes a z value from the page
    // for each shape, so the list must follow the stacking.
    std::stable_sort(selected.begin(), selected.end(), zValueLessThan);
    for (QGraphicsItem *item : qAsConst(selected)) {
        QGraphicsItem *copy = nullptr;
        switch (item->type()) {
        case ItemType::Stroke:
            // The list holds a copy, not the selected item, so the original can be deleted before
            // the paste, as cutItem does.
            copy = new ShapePenItem(*static_cast<ShapePenItem *>(item), p);
            break;
        case ItemType::Shape: {
            auto *shape = new ShapeItem(static_cast<ShapeItem *>(item));
            // This constructor is given no page, so the page is set by hand; duplicateShape does
            // the same.
            shape->m_page = p;
            copy = shape;
            break;
        }
        case ItemType::TextBox:
            copy = new ShapeTextItem(*static_cast<ShapeTextItem *>(item), p);
            break;
        case ItemType::Group:
            // Bound to no page, the waiting copy puts none of its members'
            // handles on a page and keeps no pointer to a page that may close
            // before the paste; the paste copies it again for its own page.
            copy = new SelectionGroup(static_cast<SelectionGroup *>(item), nullptr);
            break;
        // Items of other types, web items among them, leave copy null and do not get into the
        // list.
        default:
            break;
        }
        if (copy)
            m_window->menuCopyList().append(copy);
    }
    // Runs the same step as opening the context menu does, so the manager hears of the new copies
    // without the menu being shown.
    if (m_window->menuActionManager())
        m_window->menuActionManager()->itemMenuAboutToShow();
}

void VLObjectActions::cutItem()
{
    // The copy has to come first, since deleteItem deselects and removes the very items it reads.
    copyItem();
    deleteItem();
}

// Makes one copy for page p, gives it a z value from the page and pushes an AddCommand for it. The
// result is null for a null argument or a type it does not copy. Callers follow up with setScene.
QGraphicsItem *VLObjectActions::duplicateShape(QGraphicsItem *item, PageScene *p, bool offset)
{
    if (!item || !p)
        return nullptr;
    // With m_pasteCount at 3 this is (60, 60). Pass offset as false when the copy should keep its
    // source's place.
    const QPointF shift(m_pasteCount * 20, m_pasteCount * 20);
    switch (item->type()) {
    case ItemType::Stroke: {
        auto *copy = new ShapePenItem(*static_cast<ShapePenItem *>(item), p);
        copy->setZValue(p->getZValue());
        p->addToUndoStack(new AddCommand(copy, p));
        // Strokes are shifted through moveStrokes, whereas shapes and text boxes get a new
        // position.
        if (offset)
            copy->moveStrokes(shift);
        return copy;
    }
    case ItemType::Shape: {
        auto *copy = new ShapeItem(static_cast<ShapeItem *>(item));
        copy->m_page = p;
        if (offset)
            copy->setPos(item->pos() + shift);
        copy->setZValue(p->getZValue());
        p->addToUndoStack(new AddCommand(copy, p));
        return copy;
    }
    case ItemType::TextBox: {
        auto *source = static_cast<ShapeTextItem *>(item);
        auto *copy = new ShapeTextItem(*source, p);
        if (offset)
            copy->setPos(source->pos() + shift);
        copy->setZValue(p->getZValue());
        p->addItem(copy);
        p->addToUndoStack(new AddCommand(copy, p));
        // The copy starts as an object to select and move, not as an open text editor.
        copy->setTextInteractionFlags(Qt::NoTextInteraction);
        source->setSelected(false);
        return copy;
    }
    default:
        return nullptr;
    }
}

// Each member's AddCommand goes on the stack by itself, so a caller that wants a single undo step
// has to open a macro around this call.
SelectionGroup *VLObjectActions::duplicateGroup(QGraphicsItem *group, PageScene *p)
{
    if (!group)
        return nullptr;
    auto *copy = new SelectionGroup(p);
    const auto children = group->childItems();
    for (QGraphicsItem *child : children) {
        // Skips children that are not strokes, shapes or text boxes, nested groups included.
        if (!isPageItem(child))
            continue;
        // No offset for members: they keep the places they had in the source group.
        QGraphicsItem *item = duplicateShape(child, p, false);
        if (ShapeBaseItem *base = baseOf(item))
            base->setShapeGroup(copy);
        setScene(item, p);
    }
    return copy;
}

// Adds copies of the sources to the page, each as an undo step, moved by the
// paste offset; copied groups come with copies of their members.
void VLObjectActions::addCopies(const QList<QGraphicsItem *> &sources, PageScene *p,
                                QList<QGraphicsItem *> &items, QList<QGraphicsItem *> &groups)
{
    // Same formula as in duplicateShape, so m_pasteCount must be set before the call for groups
    // and single items to move alike.
    const QPointF shift(m_pasteCount * 20, m_pasteCount * 20);
    for (QGraphicsItem *source : sources) {
        if (source->type() == ItemType::Group) {
            // The source is copied again and stays as it was, which lets one entry of the copy
            // list be pasted repeatedly.
            auto *group = new SelectionGroup(static_cast<SelectionGroup *>(source), p);
            // Child positions are relative to their parent, so moving the group moves its members
            // without shifting each one.
            group->setPos(group->pos() + shift);
            group->addItems();
            groups.append(group);
            p->addToUndoStack(new AddCommand(group, p));
        } else if (QGraphicsItem *copy = duplicateShape(source, p, true)) {
            setScene(copy, p);
            items.append(copy);
        }
    }
}

void VLObjectActions::pasteItem()
{
    PageScene *p = page();
    if (!p)
        return;
    // The application's own copies win: the system clipboard is read only while this list is
    // empty.
    if (m_window->menuCopyList().isEmpty()) {
        pasteFromClipboard();
        return;
    }
    QUndoStack *stack = p->undoStack();
    // Everything up to endMacro becomes one undo step. Do not return in between, or the macro
    // stays open and swallows later commands.
    stack->beginMacro(QString());
    p->clearSelection();
    advancePasteCount(p);
    QList<QGraphicsItem *> items;
    QList<QGraphicsItem *> groups;
    addCopies(m_window->menuCopyList(), p, items, groups);
    stack->endMacro();
    // Only the copies end up selected, because the old selection was cleared before they were
    // made.
    selectItems(items, groups);
    m_window->itemShapeInserted(nullptr);
}

void VLObjectActions::pasteFromClipboard()
{
    PageScene *p = page();
    QClipboard *clipboard = QApplication::clipboard();
    if (!p || clipboard->text().isEmpty())
        return;
    QUndoStack *stack = p->undoStack();
    stack->beginMacro(QString());
    p->clearSelection();
    advancePasteCount(p);
    // For n = 1 the text box below is asked for at (40, 40), for n = 2 at (80, 80); duplicateShape
    // then adds its own 20 per paste to the position the box has.
    const int n = m_pasteCount;
    m_window->setPointerMode();
    QGraphicsItem *item = nullptr;
    const QMimeData *mime = clipboard->mimeData();
    // Tested before the text, so a clipboard that offers both a picture and text gives a picture.
    if (mimeOffersImage(mime)) {
        // A refused picture leaves the pixmap empty: the page says it
        // cannot read it.
        QImage picture;
        readMimeImage(mime, &picture);
        QPixmap pixmap = QPixmap::fromImage(picture);
        item = p->addImageItem(&pixmap);
    } else {
        // The box only carries the text; the page holds its copy.
        std::unique_ptr<ShapeTextItem> box(p->addTextItem(QPointF(40 * n, 40 * n)));
        box->appPaste();
        // The copy must be made inside this block, since the box is destroyed when the block ends.
        item = duplicateShape(box.get(), p, true);
    }
    // Stays null when no item could be made; the macro still has to be closed below.
    if (item) {
        setScene(item, p);
        if (ShapeBaseItem *base = baseOf(item))
            base->selectItem(true);
    }
    stack->endMacro();
    m_window->itemShapeInserted(nullptr);
}

void VLObjectActions::duplicateItem()
{
    // Leaves the copy list alone, so what was copied earlier can still be pasted afterwards.
    QList<QGraphicsItem *> selected = selection();
    PageScene *p = page();
    if (selected.isEmpty() || !p)
        return;
    m_lastPastePage = p;
    // Fixed at 1, so a duplicate lands 20 units from its source every time. The duplicates become
    // the selection, so repeating the command goes on from them, and a paste on this page
    // afterwards counts 2 and is shifted by 40.
    m_pasteCount = 1;
    std::stable_sort(selected.begin(), selected.end(), zValueLessThan);
    QUndoStack *stack = p->undoStack();
    stack->beginMacro(QString());
    QList<QGraphicsItem *> items;
    QList<QGraphicsItem *> groups;
    addCopies(selected, p, items, groups);
    stack->endMacro();
    // Deselects the sources so that the next command acts on the duplicates alone.
    p->clearSelection();
    selectItems(items, groups);
    m_window->itemShapeInserted(nullptr);
}

// --- delete, select, group -----------------------------------------------------------

void VLObjectActions::deleteItem()
{
    // selection() returns its own list, so deselecting items inside the loop does not disturb the
    // walk.
    const QList<QGraphicsItem *> selected = selection();
    PageScene *p = page();
    if (selected.isEmpty() || !p)
        return;
    QUndoStack *stack = p->undoStack();
    stack->beginMacro(QString());
    QStringList ids;
    for (QGraphicsItem *item : selected) {
        if (!ItemType::isContentType(item->type()))
            continue;
        item->setSelected(false);
        // push runs the command at once, so the item has left its place on the page before the
        // next line.
        stack->push(new DeleteCommand(p, item));
        // The item is read after its deletion has run, so DeleteCommand must keep it alive. The
        // call is also what emits the deleteItem signal, so it is needed even where the id is not.
        ids.append(QString::number(getObjectId(item)));
    }
    // The ids go out as one text, for example "4, 7" for two items.
    if (m_window->menuRecorder())
        m_window->menuRecorder()->recordElementList(QStringLiteral("DeleteObject"),
                                                    ids.join(QStringLiteral(", ")));
    stack->endMacro();
    if (m_window->m_deleteAction)
        m_window->m_deleteAction->setEnabled(false);
    if (m_window->m_deleteObjectAction)
        m_window->m_deleteObjectAction->setEnabled(false);
    m_window->itemShapeInserted(nullptr);
}

void VLObjectActions::selectAllItems()
{
    PageScene *p = page();
    if (!p)
        return;
    m_window->setPointerMode();
    const auto all = p->items();
    for (QGraphicsItem *item : all) {
        const int type = item->type();
        if (isPageItem(item) || type == ItemType::Web) {
            if (ShapeBaseItem *base = baseOf(item))
                if (!base->m_inGroup)
                    base->selectItem(true);
        } else if (type == ItemType::Group) {
            item->setSelected(true);
        }
    }
    m_window->itemSelected(true);
    p->update();
}

void VLObjectActions::groupItem()
{
    const QList<QGraphicsItem *> selected = selection();
    PageScene *p = page();
    if (selected.isEmpty() || !p)
        return;
    // A single selected item is enough to make a group. One command covers the change, so no macro
    // is needed.
    auto *group = new SelectionGroup(p);
    group->setItems(selected);
    p->addToUndoStack(new CreateGroup(group, p));
    // The selection passes from the members to the group, so that the next command acts on the
    // group.
    p->clearSelection();
    group->setSelected(true);
}

void VLObjectActions::ungroupItem()
{
    const QList<QGraphicsItem *> selected = selection();
    PageScene *p = page();
    if (selected.isEmpty() || !p)
        return;
    QUndoStack *stack = p->undoStack();
    stack->beginMacro(QString());
    QList<QGraphicsItem *> members;
    for (QGraphicsItem *item : selected) {
        // Other selected items are passed over and stay selected next to the freed members.
        if (item->type() != ItemType::Group)
            continue;
        // The children are read while the group still holds them; after RemoveGroup there may be
        // none to find.
        const auto children = item->childItems();
        for (QGraphicsItem *child : children)
            if (baseOf(child))
                members.append(child);
        p->addToUndoStack(new RemoveGroup(item, p));
        item->setSelected(false);
    }
    stack->endMacro();
    // Leaves the former members selected, so they can be grouped again at once.
    selectItems(members, {});
}

// --- z order ----------------------------------------------------------------------------

void VLObjectActions::bringToFront()
{
    restack(true);
}

void VLObjectActions::sendToBack()
{
    restack(false);
}

// Lifts the selected items above (or sinks them below) every other item,
// keeping their order among themselves: the item nearest the far end goes
// furthest.
void VLObjectActions::restack(bool front)
{
    QList<QGraphicsItem *> selected = selection();
    PageScene *p = page();
    if (selected.isEmpty() || !p)
        return;
    // To the front the lowest goes first, to the back the highest. With a top of 2.0, items at 0.5
    // and 1.0 become 2.1 and 2.2; with a bottom of 0, the one at 1.0 becomes -0.1 and the one at
    // 0.5 becomes -0.2.
    std::stable_sort(selected.begin(), selected.end(), front ? zValueLessThan : zValueGreatThan);
    // Read once before the loop: the items moved inside it would themselves become the new
    // extreme.
    const double m = front ? p->getMaxZValue() : p->getMinZValue();
    const double step = front ? 0.1 : -0.1;
    QUndoStack *stack = p->undoStack();
    stack->beginMacro(QString());
    int i = 0;
    for (QGraphicsItem *item : qAsConst(selected)) {
        if (!ItemType::isContentType(item->type()))
            continue;
        const double old = item->zValue();
        // i counts only items that are really moved, so skipped ones leave no gap in the z values.
        item->setZValue(m + step * ++i);
        // The item already has its new z here, and the command is handed only the old one, so the
        // value must be set first.
        stack->push(new ZValueCommand(item, old));
    }
    stack->endMacro();
    p->update();
    m_window->itemShapeInserted(nullptr);
}

void VLObjectActions::zStep(bool forward)
{
    const QList<QGraphicsItem *> selected = selection();
    PageScene *p = page();
    if (selected.isEmpty() || !p)
        return;
    // Only the first item of the selection is moved.
    QGraphicsItem *item = selected.first();
    // z starts at 0 and stays there if nothing relevant overlaps. Going forward over items at 0.3
    // and 0.5, it becomes 0.4 and then 0.6, so the item ends above all it overlaps; going backward
    // past the same two, it stays at 0, below both.
    double z = 0;
    // Bounding rectangles decide, so items count as overlapping even where their outlines do not
    // touch. Qt leaves the item itself out of the result.
    const auto colliding = p->collidingItems(item, Qt::IntersectsItemBoundingRect);
    for (QGraphicsItem *other : colliding) {
        // Only other page items count: the item's own handle and markers
        // stand above everything.
        if (!ItemType::isContentType(other->type()))
            continue;
        if (forward && other->zValue() >= z)
            z = other->zValue() + 0.1;
        else if (!forward && other->zValue() <= z)
            z = other->zValue() - 0.1;
    }
    item->setZValue(z);
    m_window->setDocumentModified();
}

void VLObjectActions::bringForward()
{
    zStep(true);
}

void VLObjectActions::sendBackward()
{
    zStep(false);
}

// --- rotation and flips ------------------------------------------------------------------

void VLObjectActions::rotateItems(double angle)
{
    // Angles are in degrees and positive ones turn clockwise, as in Qt.
    const QList<QGraphicsItem *> selected = selection();
    PageScene *p = page();
    if (selected.isEmpty() || !p)
        return;
    QUndoStack *stack = p->undoStack();
    stack->beginMacro(QString());
    for (QGraphicsItem *item : selected) {
        if (!ItemType::isContentType(item->type()))
            continue;
        if (item->type() == ItemType::Stroke) {
            auto *stroke = static_cast<ShapePenItem *>(item);
            // A stroke is turned by changing its points, so undo needs the whole list as it was;
            // it has to be copied before rotateItem runs.
            QVector<QPointF> before = stroke->m_points;
            stroke->rotateItem(angle);
            QVector<QPointF> after = stroke->m_points;
            stack->push(new RotateCommand(item, before, after));
        } else {
            const double old = item->rotation();
            // The command takes absolute angles, new then old, so setting the rotation again below
            // does not turn the item twice. Nothing wraps the angle: four right turns from 0 store
            // 360.
            stack->push(new RotateCommand(item, old + angle, old));
            item->setRotation(old + angle);
            setHandleRotation(item, old + angle);
        }
    }
    stack->endMacro();
    p->update();
    m_window->setDocumentModified();
}

void VLObjectActions::rotateRightItem()
{
    rotateItems(90);
}

void VLObjectActions::rotateLeftItem()
{
    rotateItems(-90);
}

void VLObjectActions::flipItems(int direction)
{
    // A direction of 1 is horizontal and 0 is vertical; the command and the item are given the
    // same value.
    const QList<QGraphicsItem *> selected = selection();
    PageScene *p = page();
    if (selected.isEmpty() || !p)
        return;
    QUndoStack *stack = p->undoStack();
    stack->beginMacro(QString());
    for (QGraphicsItem *item : selected) {
        ShapeBaseItem *base = baseOf(item);
        if (!base)
            continue;
        // The flip itself is done on the next line, after push has already run the command's redo.
        // Bear both in mind when changing FlipCommand.
        stack->push(new FlipCommand(item, direction));
        base->flipItem(direction);
    }
    stack->endMacro();
    p->update();
    m_window->setDocumentModified();
}

void VLObjectActions::flipHorItem()
{
    flipItems(1);
}

void VLObjectActions::flipVerItem()
{
    flipItems(0);
}

void VLObjectActions::itemProperty() {}

void VLObjectActions::update()
{
    if (PageScene *p = page())
        p->update();
}

// --- alignment --------------------------------------------------------------------------------

QList<QPointF> VLObjectActions::alignmentPoints(Alignment::Type type) const
{
    QList<QPointF> points;
    const QList<QGraphicsItem *> selected = selection();
    for (QGraphicsItem *item : selected) {
        ShapeBaseItem *base = baseOf(item);
        QPointF point;
        // An item may report that it has no such point, so the list can be shorter than the
        // selection.
        if (base && base->getAlignment(point, type))
            points.append(point);
    }
    return points;
}

// asked says which point is collected from each item, kind how the items are then moved. smallest
// picks the lowest or highest value, and vertical compares y instead of x.
void VLObjectActions::alignByExtreme(Alignment::Type asked, Alignment::Type kind, bool smallest,
                                     bool vertical)
{
    // One item alone has nothing to line up with.
    if (selection().size() < 2)
        return;
    const QList<QPointF> points = alignmentPoints(asked);
    // Two items may be selected and still yield no point, and first() must not be called on an
    // empty list.
    if (points.isEmpty())
        return;
    // The selected items' own extreme: a tie keeps the point found first.
    QPointF target = points.first();
    for (const QPointF &point : points) {
        // One axis is compared but the whole point is kept. For Align Left with points at x = 40,
        // 10 and 25, the target is the point at 10.
        const double v = vertical ? point.y() : point.x();
        const double t = vertical ? target.y() : target.x();
        if (smallest ? v < t : v > t)
            target = point;
    }
    alignItems(target, kind);
}

void VLObjectActions::alignLeftItem()
{
    alignByExtreme(Alignment::Left, Alignment::Left, true, false);
}

void VLObjectActions::alignRightItem()
{
    alignByExtreme(Alignment::Right, Alignment::Right, false, false);
}

void VLObjectActions::alignTopItem()
{
    // y grows downwards in Qt, so the top edge is the smallest y and the bottom edge the largest.
    alignByExtreme(Alignment::Top, Alignment::Top, true, true);
}

void VLObjectActions::alignBottomItem()
{
    alignByExtreme(Alignment::Bottom, Alignment::Bottom, false, true);
}

void VLObjectActions::alignCenterItem()
{
    alignBetweenExtremes(Alignment::Center);
}

void VLObjectActions::alignMiddleItem()
{
    // The same target as Align Center: the vertical centres meet halfway
    // between the centres of the leftmost and the rightmost item.
    alignBetweenExtremes(Alignment::Middle);
}

// Lines the selected items up on the point halfway between the centres of
// the leftmost and the rightmost item; the kind picks the axis that moves.
void VLObjectActions::alignBetweenExtremes(Alignment::Type kind)
{
    if (selection().size() < 2)
        return;
    // Centres are collected whichever kind is asked for; kind matters only when the items are
    // moved.
    const QList<QPointF> points = alignmentPoints(Alignment::Center);
    if (points.isEmpty())
        return;
    // Both ends are chosen by x alone and bring their y along. Centres (10, 50), (30, 0) and (90,
    // 20) give low (10, 50) and high (90, 20), so the target is (50, 35); the middle item has no
    // say, even though it is the highest.
    QPointF low = points.first();
    QPointF high = points.first();
    for (const QPointF &point : points) {
        if (point.x() < low.x())
            low = point;
        if (point.x() > high.x())
            high = point;
    }
    alignItems(QPointF((low.x() + high.x()) / 2, (low.y() + high.y()) / 2), kind);
}

// Shared last step of the alignments: moves the selected items to the target and makes one undo
// step of it. The selection is read again, so it must not change between finding the target and
// this call.
void VLObjectActions::alignItems(QPointF target, Alignment::Type kind)
{
    const QList<QGraphicsItem *> selected = selection();
    PageScene *p = page();
    if (!p)
        return;
    QUndoStack *stack = p->undoStack();
    stack->beginMacro(QString());
    for (QGraphicsItem *item : selected) {
        ShapeBaseItem *base = baseOf(item);
        if (!base)
            continue;
        // Read before setAlignment, which moves the item.
        QPointF before = item->pos();
        QPointF moved = base->setAlignment(target, kind);
        // A stroke's command takes what setAlignment returned, while other items' commands take
        // the old position. MoveCommand gets a different kind of value by item type, so keep the
        // two branches apart.
        if (item->type() == ItemType::Stroke)
            p->addToUndoStack(new MoveCommand(item, moved, item->rotation()));
        else
            p->addToUndoStack(new MoveCommand(item, before, item->rotation()));
    }
    stack->endMacro();
    p->update();
    m_window->setDocumentModified();
}
