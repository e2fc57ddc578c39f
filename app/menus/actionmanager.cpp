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
