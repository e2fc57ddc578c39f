// The Edit menu and the undo and redo commands, which act on the text box
// being edited or else on the current page's undo stack.
#include "vlmenu.h"

#include "items/shapetextitem.h"
#include "menus/actionmanager.h"
#include "menus/menuwindow.h"
#include "scene/pagescene.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QUndoGroup>
#include <QUndoStack>

// Builds and refreshes the Edit menu and routes undo and redo. createEditMenu() has to run first,
// since it makes the menu and the two actions that the undo code uses without testing them for
// null. updateEditMenu() refills the menu from actions kept on the window. Both commands go
// through undoRedo(), which picks the text document or the active undo stack, carries out the step
// and sets the enabled states again; when another stack becomes active, followStack() sets them
// from that stack.
void VLMenu::createEditMenu()
{
    MenuWindow *w = m_vellumo;
    w->m_editMenu = w->menuMainWindow()->menuBar()->addMenu(tr("Edit"));
    // The slot uses both actions without a null test, so the active stack must not change before
    // this function has made them.
    connect(w->menuUndoGroup(), &QUndoGroup::activeStackChanged, this, &VLMenu::activeStackChanged);

    w->m_undoAction = new QAction(QIcon(QStringLiteral(":/images/undo_disabled.png")), tr("Undo"), this);
    w->m_undoAction->setShortcuts(QKeySequence::Undo);
    w->m_undoAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_undoAction->setStatusTip(tr("Undo"));
    // Off until a stack or a text document reports something to undo.
    w->m_undoAction->setEnabled(false);
    connect(w->m_undoAction, &QAction::triggered, this, &VLMenu::undoActionCB);
    w->m_editMenu->addAction(w->m_undoAction);
    if (w->menuActionManager())
        w->menuActionManager()->addAction(55, w->m_undoAction);

    w->m_redoAction = new QAction(QIcon(QStringLiteral(":/images/redo_disabled.png")), tr("Redo"), this);
    w->m_redoAction->setShortcuts(QKeySequence::Redo);
    w->m_redoAction->setShortcutContext(Qt::ApplicationShortcut);
    w->m_redoAction->setStatusTip(tr("Redo"));
    w->m_redoAction->setEnabled(false);
    connect(w->m_redoAction, &QAction::triggered, this, &VLMenu::redoActionCB);
    w->m_editMenu->addAction(w->m_redoAction);
    if (w->menuActionManager())
        w->menuActionManager()->addAction(56, w->m_redoAction);

    // Connected once: every rebuild keeps the same menu object.
    if (w->menuActionManager()) {
        connect(w->m_editMenu, &QMenu::aboutToShow, w->menuActionManager(),
                &ActionManager::itemMenuAboutToShow);
        connect(w->m_editMenu, &QMenu::aboutToHide, w->menuActionManager(),
                &ActionManager::itemMenuAboutToHide);
    }
}

// Empties the menu and fills it again in a fixed order. It does nothing before createEditMenu()
// has made the menu, and may be called any number of times after that.
void VLMenu::updateEditMenu()
{
    MenuWindow *w = m_vellumo;
    QMenu *edit = w->m_editMenu;
    if (!edit)
        return;
    // clear() deletes just the actions the menu itself owns, here the separators. The commands
    // belong to other objects and the submenus keep their own menu actions, so these survive and
    // can be added again.
    edit->clear();
    // The submenus and Options are made once, children of the menu, and
    // filled again on each build.
    if (!m_orderMenu) {
        m_orderMenu = new QMenu(tr("Order"), edit);
        m_orientationMenu = new QMenu(tr("Orientation"), edit);
        m_optionsAction = new QAction(tr("Options..."), w->menuMainWindow());
        connect(m_optionsAction, &QAction::triggered, this, &VLMenu::setOptions);
    }
    m_orderMenu->clear();
    m_orientationMenu->clear();

    edit->addAction(w->m_undoAction);
    edit->addAction(w->m_redoAction);
    edit->addSeparator();
    for (QAction *action : {w->m_cutAction, w->m_copyAction, w->m_pasteAction, w->m_duplicateAction,
                            w->m_selectAllAction, w->m_deleteAction})
        edit->addAction(action);
    edit->addSeparator();

    edit->addMenu(m_orderMenu);
    m_orderMenu->addAction(w->m_bringToFrontAction);
    m_orderMenu->addAction(w->m_sendToBackAction);

    edit->addMenu(m_orientationMenu);
    m_orientationMenu->addAction(w->m_rotateRightAction);
    m_orientationMenu->addAction(w->m_rotateLeftAction);
    m_orientationMenu->addSeparator();
    m_orientationMenu->addAction(w->m_flipVerAction);
    m_orientationMenu->addAction(w->m_flipHorAction);

    edit->addSeparator();
    edit->addAction(w->m_groupAction);
    edit->addAction(w->m_ungroupAction);
    edit->addSeparator();

    edit->addAction(m_optionsAction);

    updateEditMenuPageItems();
}

// Sets the page commands from the page number, which counts from 1, and the page count. On page 1
// of 3, Next and Go to Page are on and Previous is off; on page 3 of 3, Next is off and Previous
// is on; with a single page all are off.
void VLMenu::updateEditMenuPageItems()
{
    MenuWindow *w = m_vellumo;
    if (!w->currentPage())
        return;
    const int n = w->pageIndex();
    const int c = w->getPageScenes().size();
    // Tolerates null, so an action that has not been made is passed over.
    auto enable = [](QAction *action, bool on) {
        if (action)
            action->setEnabled(on);
    };
    enable(w->m_gotoPageAction, c > 1);
    enable(w->m_previousPageAction, n > 1 && c > 1);
    enable(w->m_previousPageTBAction, n > 1 && c > 1);
    enable(w->m_nextPageAction, n < c);
    enable(w->m_nextPageTBAction, n < c);
}

// A null stack, as the group gives when none is active, turns both actions off.
void VLMenu::followStack(QUndoStack *stack)
{
    MenuWindow *w = m_vellumo;
    w->m_undoAction->setEnabled(stack && stack->canUndo());
    w->m_redoAction->setEnabled(stack && stack->canRedo());
}

// A selected text item with a non-empty document decides the states through its own history; with
// no text item selected the active stack does. The images are redrawn last because they follow the
// states set here.
void VLMenu::undoRedoActionUpdate()
{
    MenuWindow *w = m_vellumo;
    ShapeTextItem *text = w->currentPage() ? w->currentPage()->getSelectedTextItem() : nullptr;
    if (text) {
        QTextDocument *doc = text->document();
        if (!doc->isEmpty()) {
            w->m_undoAction->setEnabled(doc->isUndoAvailable());
            w->m_redoAction->setEnabled(doc->isRedoAvailable());
        }
    } else {
        followStack(w->menuUndoGroup()->activeStack());
    }
    w->updateUndoRedoImages();
}

// A non-empty document of the selected text item takes the command. An empty one counts as having
// no text history, so the command goes to the active stack, as it does with no text item; the
// group ignores it when no stack is active.
void VLMenu::undoRedo(bool redo)
{
    MenuWindow *w = m_vellumo;
    ShapeTextItem *text = w->currentPage() ? w->currentPage()->getSelectedTextItem() : nullptr;
    QTextDocument *doc = text ? text->document() : nullptr;
    if (!doc || doc->isEmpty()) {
        if (redo)
            w->menuUndoGroup()->redo();
        else
            w->menuUndoGroup()->undo();
        followStack(w->menuUndoGroup()->activeStack());
    } else {
        if (redo && doc->isRedoAvailable())
            doc->redo();
        else if (!redo && doc->isUndoAvailable())
            doc->undo();
        // One step can change both directions: after an undo a redo is available, and the undo
        // history may be used up.
        w->m_undoAction->setEnabled(doc->isUndoAvailable());
        w->m_redoAction->setEnabled(doc->isRedoAvailable());
    }
    w->updateUndoRedoImages();
    w->setDocumentModified();
    if (w->menuActionManager()) {
        // The same hook that runs when the Edit menu opens, called here because a step can change
        // what the item and page commands apply to.
        w->menuActionManager()->itemMenuAboutToShow();
        w->menuActionManager()->pageMenuAboutToShow();
    }
}

void VLMenu::undoActionCB()
{
    undoRedo(false);
}

void VLMenu::redoActionCB()
{
    undoRedo(true);
}

void VLMenu::activeStackChanged(QUndoStack *stack)
{
    followStack(stack);
    m_vellumo->updateUndoRedoImages();
}

// True if at least one selected item on the current page has this type; false with no page or an
// empty selection.
bool VLMenu::isItemType(int type) const
{
    PageScene *page = m_vellumo->currentPage();
    if (!page)
        return false;
    const QList<QGraphicsItem *> selected = page->selectedItems();
    for (const QGraphicsItem *item : selected) {
        if (item->type() == type)
            return true;
    }
    return false;
}
