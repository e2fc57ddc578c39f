// Freeing what the page shows and what its history holds.
#include "pagescene.h"

#include "items/selectiongroup.h"
#include "items/shapepenitem.h"
#include "scene/scissoreraser.h"
#include "scene/strokeautogrouper.h"
#include "scene/strokecontainers.h"
#include "scene/itemhold.h"

#include <QGraphicsItemGroup>

bool PageScene::isHeldByUndo(QGraphicsItem *item) const
{
    return ItemHold::isHeld(item);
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
    // A web item frees its handle, which is in the list too: web items go
    // only after the walk.
    QList<QGraphicsItem *> webItems;
    for (QGraphicsItem *item : all) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox
            || type == ItemType::Web) {
            if (item->scene() == this)
                removeItem(item);
            if (type == ItemType::Web)
                webItems.append(item);
        }
    }
    qDeleteAll(webItems);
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
    // The history goes first: the commands own what they took off the page,
    // so what they alone held goes with them.
    m_undoStack.clear();
    // Strokes stand at the top level again before anything below walks them.
    if (m_containers)
        m_containers->releaseAll();

    // Then what the page shows, and groups announced by a reader that never
    // joined it. A command of another page may still hold one of them.
    QList<QGraphicsItem *> groups;
    QList<QGraphicsItem *> shown;
    for (SelectionGroup *group : qAsConst(m_groupList)) {
        if (!group->scene() && !ItemHold::isHeld(group))
            groups.append(group);
    }
    const auto onPage = items();
    for (QGraphicsItem *item : onPage) {
        const int type = item->type();
        if (type == ItemType::Stroke || type == ItemType::Shape || type == ItemType::TextBox)
            shown.append(item);
        else if (type == ItemType::Group)
            groups.append(item);
    }

    removeGroups();
    removeShapes(); // frees web items itself

    // Nothing of the page's gesture, eraser or stroke run may point at them.
    if (m_eraser) {
        m_eraser.reset();
        m_eraseMacroOpen = false;
    }
    clearItems();
    if (m_autoGrouper) {
        m_autoGrouper.reset();
        m_autoGrouper = std::make_unique<StrokeAutoGrouper>(this);
    }

    // removeGroups released the members of the groups it took off.
    for (QGraphicsItem *group : qAsConst(groups)) {
        if (!group->scene() && !ItemHold::isHeld(group))
            delete group;
    }
    for (QGraphicsItem *item : qAsConst(shown)) {
        if (!item->scene() && !item->parentItem() && !ItemHold::isHeld(item))
            delete item;
    }

    // An empty page starts its z order again.
    m_maxZValue = 0;
    m_notesAtMaxZ = 0;
    const auto left = items();
    for (QGraphicsItem *item : left) {
        if (isItem(item))
            noteZValue(item->zValue());
    }
}
