// Freeing what the page shows and what its history holds.
#include "pagescene.h"

#include "items/selectiongroup.h"
#include "items/shapepenitem.h"
#include "scene/scissoreraser.h"
#include "scene/strokeautogrouper.h"
#include "scene/undocommands.h"

#include <QGraphicsItemGroup>
#include <QSet>

namespace {

// Items that the add and delete commands below this command hold, and the
// groups that its group commands for the given page hold.
void collectCommandItems(const QUndoCommand *command, QSet<QGraphicsItem *> &items,
                         QSet<QGraphicsItem *> *groups = nullptr, const QGraphicsScene *page = nullptr)
{
    if (!command)
        return;
    if (auto *add = dynamic_cast<const AddCommand *>(command)) {
        if (add->item())
            items.insert(add->item());
    } else if (auto *remove = dynamic_cast<const DeleteCommand *>(command)) {
        if (remove->item())
            items.insert(remove->item());
    } else if (groups) {
        QGraphicsItem *group = nullptr;
        if (auto *create = dynamic_cast<const CreateGroup *>(command))
            group = create->page() == page ? create->group() : nullptr;
        else if (auto *ungroup = dynamic_cast<const RemoveGroup *>(command))
            group = ungroup->page() == page ? ungroup->group() : nullptr;
        if (group)
            groups->insert(group);
    }
    for (int i = 0; i < command->childCount(); ++i)
        collectCommandItems(command->child(i), items, groups, page);
}

} // namespace

void PageScene::rememberHistoryItems()
{
    // The step just pushed or redone (a macro with all its children).
    const int index = m_undoStack.index();
    if (index <= 0 || index > m_undoStack.count())
        return;
    QSet<QGraphicsItem *> items;
    collectCommandItems(m_undoStack.command(index - 1), items);
    for (QGraphicsItem *item : qAsConst(items)) {
        if (QGraphicsObject *object = item->toGraphicsObject())
            m_historyItems.insert(item, object);
    }
}

bool PageScene::isHeldByUndo(QGraphicsItem *item) const
{
    QSet<QGraphicsItem *> held;
    for (int i = 0; i < m_undoStack.count(); ++i)
        collectCommandItems(m_undoStack.command(i), held);
    return held.contains(item);
}

void PageScene::clearItems()
{
    m_textItem = nullptr;
    m_penItem = nullptr;
    m_shapeItem = nullptr;
}

void PageScene::removeShapes()
{
    const auto all = items();
    for (QGraphicsItem *item : all)
        item->hide();
    for (QGraphicsItem *item : all) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox
            || type == ItemType::Web) {
            if (item->scene() == this)
                removeItem(item);
            if (type == ItemType::Web)
                delete item;
        }
    }
}

void PageScene::removeGroups()
{
    const auto all = items();
    for (QGraphicsItem *item : all) {
        if (item->type() != ItemType::Group)
            continue;
        // Every group is a QGraphicsItemGroup.
        auto *group = static_cast<QGraphicsItemGroup *>(item);
        group->hide();
        const auto children = group->childItems();
        for (QGraphicsItem *child : children)
            group->removeFromGroup(child);
        removeItem(group);
    }
    m_groupList.clear();
}

void PageScene::clearScene()
{
    // Items and groups that the page shows or that its history keeps alive
    // (taken off by a delete or an undone add): once the history is cleared
    // nothing holds them any more, so they are freed here.
    QSet<QGraphicsItem *> held;
    QSet<QGraphicsItem *> groups;
    for (SelectionGroup *group : qAsConst(m_groupList))
        groups.insert(group);
    for (int i = 0; i < m_undoStack.count(); ++i)
        collectCommandItems(m_undoStack.command(i), held, &groups, this);
    for (auto it = m_historyItems.constBegin(); it != m_historyItems.constEnd(); ++it) {
        if (!it.value().isNull())
            held.insert(it.key());
    }
    m_historyItems.clear();
    const auto onPage = items();
    for (QGraphicsItem *item : onPage) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox)
            held.insert(item);
        else if (type == ItemType::Group)
            groups.insert(item);
        else if (type == ItemType::Web)
            held.remove(item); // removeShapes frees web items itself
    }

    removeGroups();
    removeShapes();
    m_undoStack.clear();

    // Nothing of the page's gesture, eraser or stroke run may point at them.
    if (m_eraser) {
        delete m_eraser;
        m_eraser = nullptr;
        m_eraseMacroOpen = false;
    }
    clearItems();
    if (m_autoGrouper) {
        delete m_autoGrouper;
        m_autoGrouper = new StrokeAutoGrouper(this);
    }

    for (QGraphicsItem *group : qAsConst(groups)) {
        if (group->scene())
            continue;
        // A group frees its children: its members are not its own.
        const auto children = group->childItems();
        for (QGraphicsItem *child : children) {
            if (dynamic_cast<ShapeBaseItem *>(child))
                static_cast<QGraphicsItemGroup *>(group)->removeFromGroup(child);
        }
        delete group;
    }
    for (QGraphicsItem *item : qAsConst(held)) {
        // A group that a delete command held went with the groups above.
        if (groups.contains(item))
            continue;
        // Web items are destroyed by removeShapes; grouped items belong to
        // their group.
        if (!item->scene() && !item->parentItem() && item->type() != ItemType::Web)
            delete item;
    }
}
