#include "statemanager.h"

#include "items/shapepenitem.h"

StateManager::StateManager(QObject *parent) : QObject(parent) {}

StateManager::~StateManager() = default;

void StateManager::addItem(ShapePenItem *stroke, bool)
{
    if (!m_connected || !stroke || stroke->m_points.size() < 2)
        return;
    // The meeting connection sends the stroke once it exists.
}

void StateManager::addItem(ShapeItem *) {}

void StateManager::addTextItem(ShapeTextItem *, bool) {}

void StateManager::updateItem(int, QGraphicsItem *item)
{
    if (!m_connected || !item)
        return;
    if (item->type() == ItemType::Stroke)
        addItem(static_cast<ShapePenItem *>(item), false);
}

void StateManager::deleteItem(ShapeBaseItem *) {}

void StateManager::deleteItem(SelectionGroup *) {}

void StateManager::sendPage(PageScene *)
{
    // The meeting connection sends the page once it exists.
}

void StateManager::setPage(PageScene *) {}

void StateManager::deletePage(PageScene *) {}
