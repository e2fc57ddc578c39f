// Z order of the page's items and the page's group list.
#include "pagescene.h"

#include "items/selectiongroup.h"
#include "items/shapebaseitem.h"
#include "scene/strokecontainers.h"
#include "scene/undocommands.h"

#include <modalquestions.h>

#include <QMenu>

void PageScene::noteItemChange(QGraphicsItem *item, int change)
{
    auto *page = qobject_cast<PageScene *>(item->scene());
    if (!page || !isItem(item))
        return;
    if (change != QGraphicsItem::ItemParentHasChanged)
        page->noteZValue(item->zValue());
    // Moves into and out of containers are no arrival: Qt stacks held
    // strokes as if they had stayed.
    const bool arrived =
        (change == QGraphicsItem::ItemSceneHasChanged || change == QGraphicsItem::ItemParentHasChanged)
        && !item->parentItem() && !(page->m_containers && page->m_containers->isBusy());
    if (arrived) {
        static quint64 arrivals = 0;
        if (auto *base = dynamic_cast<ShapeBaseItem *>(item))
            base->m_arrival = ++arrivals;
    }
    if (page->m_containers)
        page->m_containers->itemChanged(item, arrived);
}

bool PageScene::stacksBelow(const QGraphicsItem *a, const QGraphicsItem *b)
{
    if (a->zValue() != b->zValue())
        return a->zValue() < b->zValue();
    const auto *x = dynamic_cast<const ShapeBaseItem *>(a);
    const auto *y = dynamic_cast<const ShapeBaseItem *>(b);
    return (x ? x->m_arrival : 0) < (y ? y->m_arrival : 0);
}

double PageScene::getMinZValue() const
{
    double z = 100;
    const auto all = items();
    for (QGraphicsItem *item : all) {
        if (isItem(item) && item->zValue() <= z)
            z = item->zValue();
    }
    return z;
}

double PageScene::getZValue() const
{
    return getMaxZValue() + 0.1;
}

SelectionGroup *PageScene::findGroupItem(int groupId)
{
    for (SelectionGroup *group : qAsConst(m_groupList)) {
        if (group && group->groupId == groupId) {
            // A group announced by a reader before its members (addGroupItem
            // with an id) joins the page when it is first looked up.
            if (!group->scene())
                addItem(group);
            return group;
        }
    }
    return nullptr;
}

bool PageScene::isGroupItemSelected() const
{
    const auto selected = selectedItems();
    return selected.size() == 1 && selected.first()->type() == ItemType::Group;
}

void PageScene::showGroupMenu(QPoint screenPos)
{
    PageWindow *w = vellumo();
    if (!w)
        return;
    w->itemMenuAboutToShow();
    QMenu menu(w->windowWidget());
    w->fillGroupMenu(&menu, selectedItems().size() > 1);
    ModalQuestions::instance().execMenu(&menu, screenPos);
}

QGraphicsItem *PageScene::createGroupItem()
{
    auto *group = new SelectionGroup(this);
    PageWindow *w = vellumo();
    PageScene *current = (w && w->currentPage()) ? w->currentPage() : this;
    current->addToUndoStack(new CreateGroup(group, current));
    listGroup(group);
    return group;
}

void PageScene::addGroupItem(int groupId, int, QString)
{
    auto *group = new SelectionGroup(this);
    group->groupId = groupId;
    listGroup(group);
}

void PageScene::addGroupItem(SelectionGroup *group)
{
    if (!group)
        return;
    listGroup(group);
    if (group->scene() != this)
        addItem(group);
    emit itemShapeInserted(nullptr);
}

void PageScene::listGroup(SelectionGroup *group)
{
    m_groupList.append(group);
    // The last command holding a group frees it with the history step it
    // belongs to; the list must not keep it then.
    connect(group, &QObject::destroyed, this, [this, group] { m_groupList.removeAll(group); });
}

void PageScene::removeGroupItem(SelectionGroup *group)
{
    if (group)
        group->hide();
    m_groupList.removeOne(group);
    emit itemShapeInserted(nullptr);
}
