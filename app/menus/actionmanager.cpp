#include "actionmanager.h"

#include "items/selectiongroup.h"
#include "items/shapebaseitem.h"

#include "scene/pagescene.h"
#include "shell/vellumo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>

ActionManager::ActionManager(Vellumo *window) : QObject(window), m_window(window) {}

ActionManager::~ActionManager() = default;

void ActionManager::addAction(int code, QAction *action)
{
    const bool first = !m_actions.contains(code);
    m_actions.insert(code, action);
    if (first && action && m_window)
        m_window->addAction(action);
}

void ActionManager::itemMenuAboutToShow()
{
    if (!m_window)
        return;
    PageScene *page = m_window->m_currentPage;
    const bool selection = page && !page->selectedItems().isEmpty();
    auto enable = [](QAction *action, bool on) {
        if (action)
            action->setEnabled(on);
    };
    enable(m_window->m_copyAction, selection);
    enable(m_window->m_cutAction, selection);
    enable(m_window->m_deleteAction, selection);
    enable(m_window->m_pasteAction,
           !m_window->m_copyList.isEmpty() || !QApplication::clipboard()->text().isEmpty());
    enable(m_window->m_selectAllAction, page && !page->items().isEmpty());
    enable(m_window->m_duplicateAction, selection);
    enable(m_window->m_deleteObjectAction, selection);
    int selected = 0;
    bool group = false;
    if (page) {
        const auto items = page->selectedItems();
        for (QGraphicsItem *item : items) {
            if (!ItemType::isContentType(item->type()))
                continue;
            ++selected;
            group = group || item->type() == ItemType::Group;
        }
    }
    enable(m_window->m_groupAction, selected > 1);
    enable(m_window->m_ungroupAction, group);
    for (QAction *action : {m_window->m_rotateRightAction, m_window->m_rotateLeftAction, m_window->m_flipVerAction,
                            m_window->m_flipHorAction, m_window->m_bringToFrontAction, m_window->m_sendToBackAction,
                            m_window->m_bringForwardAction, m_window->m_sendBackwardAction})
        enable(action, selected > 0);
    for (QAction *action : {m_window->m_alignLeftAction, m_window->m_alignCenterAction, m_window->m_alignRightAction,
                            m_window->m_alignTopAction, m_window->m_alignMiddleAction, m_window->m_alignBottomAction})
        enable(action, selected > 1);
    m_window->updateUndoRedoActions();
}

void ActionManager::itemMenuAboutToHide() {}

void ActionManager::pageMenuAboutToShow()
{
    if (!m_window)
        return;
    PageScene *page = m_window->m_currentPage;
    const int n = m_window->pageCount;
    const int i = m_window->pageIndex();
    auto enable = [](QAction *action, bool on) {
        if (action)
            action->setEnabled(on);
    };
    const bool selection = page && !page->selectedItems().isEmpty();
    enable(action(18), selection);
    enable(m_window->m_deleteObjectTBAction, selection);
    enable(action(14), i < n);
    enable(action(15), i > 1);
    // Not empty: items, a background item or a set background colour.
    const bool hasContent = page && !page->isPageEmpty(true);
    enable(action(11), hasContent);
    enable(m_window->m_duplicatePageTBAction, hasContent);
    const bool deletable = n > 1 || hasContent;
    enable(action(12), deletable);
    enable(m_window->m_deletePageTBAction, deletable);
    enable(action(10), page && !page->items().isEmpty());
    enable(action(13), n > 1);
    m_window->updateUndoRedoActions();
}

void ActionManager::regroupItems(SelectionGroup *source, SelectionGroup *target, QString &ids)
{
    regroupMembers(source, target, ids);
}
