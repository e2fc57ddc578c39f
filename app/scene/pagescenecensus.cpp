// The page's count of its items by kind.
#include "pagescene.h"

int PageScene::otherItemCount() const
{
    // Unsorted, the page's list is shared, not copied.
    return items(Qt::SortOrder(-1)).size() - m_knownItems - m_webItems;
}

void PageScene::recountItems()
{
    m_knownItems = 0;
    m_webItems = 0;
    m_handleParts = 0;
    m_shownHandles.clear();
    const auto all = items(Qt::SortOrder(-1));
    for (QGraphicsItem *item : all) {
        switch (item->type()) {
        case ItemType::Web:
            ++m_webItems;
            break;
        case ItemType::Handle:
            // Markers stand free only on their way off the page.
            if (!item->parentItem())
                m_topAsideZ = qMax(m_topAsideZ, item->zValue());
            ++m_knownItems;
            ++m_handleParts;
            if (item->isVisible())
                m_shownHandles.insert(item);
            break;
        case ItemType::Stroke:
        case ItemType::Shape:
        case ItemType::TextBox:
        case ItemType::Group:
        case ItemType::GroupMarker:
        case ItemType::Container:
            ++m_knownItems;
            break;
        default:
            break;
        }
    }
}

void PageScene::countItem(QGraphicsItem *item, Counted kind, int step)
{
    if (kind == Counted::Web)
        m_webItems += step;
    else
        m_knownItems += step;
    if (item->type() == ItemType::Handle) {
        m_handleParts += step;
        noteHandleShown(item, step > 0 && item->isVisible());
    }
    if (step > 0)
        noteAsideZ(item, kind);
}

void PageScene::noteHandleShown(const QGraphicsItem *item, bool shown)
{
    // Kept by item: a notice that repeats what the page knows changes
    // nothing.
    if (shown)
        m_shownHandles.insert(item);
    else
        m_shownHandles.remove(item);
}

void PageScene::noteAsideZ(QGraphicsItem *item, Counted kind)
{
    // The handle of a text box, a picture or a web item stands at the top
    // level beside it; that of a stroke or a shape is its child.
    if (kind == Counted::Aside && !item->parentItem())
        m_topAsideZ = qMax(m_topAsideZ, item->zValue());
}

void PageScene::countItemChange(QGraphicsItem *item, Counted kind, QGraphicsItem::GraphicsItemChange change)
{
    // Qt takes an item off its old scene (ItemSceneChange while still on
    // it) before it puts it on the new one (ItemSceneHasChanged once there).
    auto *page = qobject_cast<PageScene *>(item->scene());
    if (!page)
        return;
    switch (change) {
    case QGraphicsItem::ItemSceneChange:
        page->countItem(item, kind, -1);
        break;
    case QGraphicsItem::ItemSceneHasChanged:
        page->countItem(item, kind, 1);
        break;
    case QGraphicsItem::ItemParentHasChanged:
    case QGraphicsItem::ItemZValueHasChanged:
        page->noteAsideZ(item, kind);
        break;
    case QGraphicsItem::ItemVisibleHasChanged:
        // Told of changes its parent made too.
        if (item->type() == ItemType::Handle)
            page->noteHandleShown(item, item->isVisible());
        break;
    default:
        break;
    }
}

void PageScene::countItemMadeOnPage(QGraphicsItem *item, Counted kind)
{
    // Made as the child of an item on the page, it joined the page before
    // its own class could hear of it.
    if (auto *page = qobject_cast<PageScene *>(item->scene()))
        page->countItem(item, kind, 1);
}

void PageScene::countItemDestroyed(QGraphicsItem *item, Counted kind)
{
    // Qt tells a deleted item nothing as it leaves its scene. A page being
    // destroyed is a page no longer when its items go.
    if (auto *page = qobject_cast<PageScene *>(item->scene()))
        page->countItem(item, kind, -1);
}
