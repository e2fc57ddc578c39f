#pragma once
#include <QObject>

class PageScene;
class QGraphicsItem;
class SelectionGroup;
class ShapeBaseItem;
class ShapeItem;
class ShapePenItem;
class ShapeTextItem;

// The meeting synchronisation: sends page items to the meeting server while
// a meeting connection is active. The main window holds one only after the
// user signs in or shares the document. Without an active connection every
// send does nothing.
class StateManager : public QObject
{
    Q_OBJECT
public:
    explicit StateManager(QObject *parent = nullptr);
    ~StateManager() override;

    bool isConnected() const { return m_connected; }

    virtual void addItem(ShapePenItem *stroke, bool asNew);
    virtual void addItem(ShapeItem *shape);
    virtual void addTextItem(ShapeTextItem *text, bool asNew);
    virtual void updateItem(int actionCode, QGraphicsItem *item);
    // A page added here (number, size, background, items) and the page
    // made current; nothing without a connection.
    virtual void sendPage(PageScene *page);
    virtual void setPage(PageScene *page);

public slots:
    virtual void deleteItem(ShapeBaseItem *item);
    virtual void deleteItem(SelectionGroup *group);
    virtual void deletePage(PageScene *page);

protected:
    bool m_connected = false;
};
