/*
 * Maps fixed action codes to names and registered QActions, and works out which of them are
 * enabled. Actions are registered by code; when a menu is about to open, its slot reads the
 * current page, the selection and the window's state and switches the actions, and closing the
 * item menu turns a set of them back on for their shortcuts. The multiple-selection and order
 * rules count independent objects, so a group with its members amounts to one. A code without a
 * registered action is passed over.
 */
#include "actionmanager.h"

#include "base/actionnames.h"
#include "base/shapemode.h"
#include "items/selectiongroup.h"
#include "items/shapebaseitem.h"
#include "menus/menuwindow.h"
#include "scene/pagescene.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>

#include <limits>

namespace {

// The null test lets callers pass an unregistered code's action or a window's action pointer
// unchecked.
void setEnabled(QAction *action, bool on)
{
    if (action)
        action->setEnabled(on);
}

} // namespace

// The main window owns this object as its parent; with a null window there is no parent, and the
// menu slots return without doing anything.
ActionManager::ActionManager(MenuWindow *window)
    : QObject(window ? window->menuMainWindow() : nullptr), m_window(window)
{
    LoadActions();
}

ActionManager::~ActionManager() = default;

void ActionManager::LoadActions()
{
    // Codes start at 1, which leaves 0 free as the "not found" answer of getActionCode.
    for (int code = 1; code <= ActionNames::actionCodeCount; ++code)
        m_names.insert(code, ActionNames::name(code));
}

void ActionManager::addAction(int code, QAction *action)
{
    // Asked before the insert below, after which every code would look registered.
    const bool first = !m_actions.contains(code);
    if (first && action && m_window)
        m_window->menuMainWindow()->addAction(action);
    m_actions.insert(code, action);
}

int ActionManager::getActionCode(const QString &name) const
{
    // Searches the values in ascending code order, so the lowest code would win if two shared a
    // name.
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return 0;
}

QString ActionManager::getActionName(int code) const
{
    return m_names.value(code, QString(QLatin1String("")));
}

void ActionManager::enable(int code, bool on) const
{
    setEnabled(getAction(code), on);
}

int ActionManager::independentCount(const QGraphicsItem *item)
{
    if (!item || !ItemType::isContentType(item->type()))
        return 0;
    // A content item that is no ShapeBaseItem carries no group mark and counts as one.
    if (const auto *base = dynamic_cast<const ShapeBaseItem *>(item))
        return base->m_inGroup ? 0 : 1;
    return 1;
}

bool ActionManager::isMultiSelectedItems() const
{
    PageScene *page = m_window ? m_window->currentPage() : nullptr;
    if (!page)
        return false;
    const QList<QGraphicsItem *> selected = page->selectedItems();
    if (selected.size() < 2)
        return false;
    // A selected group with three selected members gives 1 + 0 + 0 + 0 = 1, so false; the group
    // and a free stroke give 2, so true.
    int sum = 0;
    for (const QGraphicsItem *item : selected) {
        sum += independentCount(item);
        if (sum > 1)
            return true;
    }
    return false;
}

bool ActionManager::enableOrderAction(bool front) const
{
    PageScene *page = m_window ? m_window->currentPage() : nullptr;
    if (!page)
        return false;
    const QList<QGraphicsItem *> selected = page->selectedItems();
    if (selected.isEmpty())
        return false;
    const QList<QGraphicsItem *> items = page->items(Qt::AscendingOrder);
    if (items.isEmpty())
        return false;
    // An unselected item lies above some selected one exactly when it lies
    // above the lowest of them (below: under the highest), so one pass over
    // the page does, whatever the size of the selection.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    for (const QGraphicsItem *s : selected) {
        lowest = std::min(lowest, s->zValue());
        highest = std::max(highest, s->zValue());
    }
    // Two conditions are gathered in the same pass: sum counts selected and unselected objects
    // alike, pair notes an unselected item on the right side. The answer is true as soon as both
    // hold.
    int sum = 0;
    bool pair = false;
    for (const QGraphicsItem *a : items) {
        if (!ItemType::isContentType(a->type()))
            continue;
        sum += independentCount(a);
        // With selected items at z 2 and 5 and an unselected one at 3, both directions are
        // possible: 3 > 2 and 3 < 5. An item at the same z as the lowest or highest does not count
        // by itself.
        if (!pair && !a->isSelected())
            pair = front ? a->zValue() > lowest : a->zValue() < highest;
        if (pair && sum > 1)
            return true;
    }
    return false;
}

void ActionManager::itemMenuAboutToShow()
{
    if (!m_window)
        return;
    PageScene *page = m_window->currentPage();
    const QList<QGraphicsItem *> selected = page ? page->selectedItems() : QList<QGraphicsItem *>();
    const bool selection = !selected.isEmpty();
    for (int code : {20, 19, 18, 22})
        enable(code, selection);
    setEnabled(m_window->m_deleteObjectAction, selection);
    enable(23, page && !page->isPageEmpty(false));
    // Either source is enough: items copied within the program or text on the system clipboard.
    enable(21, !m_window->menuCopyList().isEmpty() || !QApplication::clipboard()->text().isEmpty());
    const bool multiple = isMultiSelectedItems();
    enable(24, multiple);
    bool group = false;
    // Stays true for an empty selection, which is why flips also asks for selection.
    bool allText = true;
    for (const QGraphicsItem *item : selected) {
        group = group || item->type() == ItemType::Group;
        allText = allText && item->type() == ItemType::TextBox;
    }
    enable(25, group);
    enable(26, selection);
    enable(27, selection);
    // One selected group rules flipping out, while a text box does so only when nothing but text
    // boxes is selected: a text box with a shape still allows it.
    const bool flips = selection && !group && !allText;
    enable(28, flips);
    enable(29, flips);
    enable(36, enableOrderAction(true));
    enable(37, enableOrderAction(false));
    for (int code : {30, 34, 31, 32, 35, 33})
        enable(code, multiple);
    m_window->updateUndoRedoActions();
    m_window->updateUndoRedoImages();
}

void ActionManager::itemMenuAboutToHide()
{
    // Shortcuts of these actions must work while no menu is open.
    for (int code : {20, 19, 22, 21, 24, 25, 30, 34, 31, 32, 35, 33, 23})
        enable(code, true);
}

void ActionManager::pageMenuAboutToShow()
{
    if (!m_window)
        return;
    PageScene *page = m_window->currentPage();
    const int n = m_window->documentPageCount();
    const int i = m_window->pageIndex();
    const bool selection = page && !page->selectedItems().isEmpty();
    enable(18, selection);
    setEnabled(m_window->m_deleteObjectAction, selection);
    // The page index counts from 1: on page 1 of 3 the first of these is on and the second off, on
    // page 3 the reverse.
    enable(14, i < n);
    enable(15, i > 1);
    // Not empty: items, a background item or a set background colour.
    const bool hasContent = page && !page->isPageEmpty(true);
    enable(11, hasContent);
    setEnabled(m_window->m_duplicatePageTBAction, hasContent);
    // The only page can be deleted while it has content; with n = 1 and an empty page both actions
    // are off.
    const bool deletable = n > 1 || hasContent;
    enable(12, deletable);
    setEnabled(m_window->m_deletePageTBAction, deletable);
    enable(10, page && !page->isPageEmpty(false));
    enable(13, n > 1);
    m_window->updateUndoRedoActions();
    m_window->updateUndoRedoImages();
}

void ActionManager::regroupItems(SelectionGroup *source, SelectionGroup *target, QString &ids)
{
    regroupMembers(source, target, ids);
}
