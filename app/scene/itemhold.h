#pragma once
#include <QGraphicsItem>

#include <memory>

// Shared ownership of an item that undo commands can take off its page and
// bring back. Every command holding the same item shares one ItemHold; when
// the last of them goes (redo steps dropped, history cleared, page closed)
// the item is freed, unless something else owns it by then: the page that
// shows it or the group it belongs to.
class ItemHold
{
public:
    // The hold on the item, shared with every other holder; null for null.
    static std::shared_ptr<ItemHold> hold(QGraphicsItem *item);
    // Whether some command still holds the item.
    static bool isHeld(const QGraphicsItem *item);

    ~ItemHold();
    ItemHold(const ItemHold &) = delete;
    ItemHold &operator=(const ItemHold &) = delete;

    QGraphicsItem *item() const { return m_item.get(); }
    // The item left the document for good (another participant deleted
    // it): the commands that hold it no longer put it back on its page.
    void retire() { m_retired = true; }
    bool isRetired() const { return m_retired; }

private:
    explicit ItemHold(QGraphicsItem *item) : m_item(item) {}

    // Owned while off the page; handed back to the page or group that shows
    // it when the last hold goes.
    std::unique_ptr<QGraphicsItem> m_item;
    bool m_retired = false;
};
