#include "itemhold.h"

#include <QGraphicsItem>
#include <QGraphicsItemGroup>
#include <QHash>

#include "items/shapebaseitem.h"

namespace {

// Items are made and freed on the GUI thread only.
QHash<const QGraphicsItem *, std::weak_ptr<ItemHold>> &holds()
{
    static QHash<const QGraphicsItem *, std::weak_ptr<ItemHold>> table;
    return table;
}

// Members that a command still holds outlive the item they sit in: they
// leave it before it is freed, and their own hold decides about them.
void releaseHeldChildren(QGraphicsItem *item)
{
    const auto children = item->childItems();
    for (QGraphicsItem *child : children) {
        if (!ItemHold::isHeld(child)) {
            releaseHeldChildren(child);
            continue;
        }
        if (auto *group = dynamic_cast<QGraphicsItemGroup *>(item))
            group->removeFromGroup(child);
        else
            child->setParentItem(nullptr);
        if (auto *member = dynamic_cast<ShapeBaseItem *>(child))
            member->setShapeGroup(nullptr);
    }
}

} // namespace

std::shared_ptr<ItemHold> ItemHold::hold(QGraphicsItem *item)
{
    if (!item)
        return nullptr;
    std::weak_ptr<ItemHold> &slot = holds()[item];
    std::shared_ptr<ItemHold> shared = slot.lock();
    if (!shared) {
        shared.reset(new ItemHold(item));
        slot = shared;
    }
    return shared;
}

bool ItemHold::isHeld(const QGraphicsItem *item)
{
    const auto it = holds().constFind(item);
    return it != holds().constEnd() && !it->expired();
}

ItemHold::~ItemHold()
{
    holds().remove(m_item.get());
    if (m_item->scene() || m_item->parentItem()) {
        (void)m_item.release(); // the page or the group owns it
        return;
    }
    releaseHeldChildren(m_item.get());
}
