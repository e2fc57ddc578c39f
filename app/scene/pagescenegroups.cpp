// Z order of the page's items and the page's group list.
#include "pagescene.h"

#include "items/selectiongroup.h"
#include "scene/undocommands.h"

#include <modalquestions.h>

#include <QMenu>

void PageScene::noteItemZValue(QGraphicsItem *item)
{
    if (auto *page = qobject_cast<PageScene *>(item->scene())) {
        if (isItem(item))
            page->noteZValue(item->zValue());
    }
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
