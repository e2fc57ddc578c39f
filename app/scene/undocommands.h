#pragma once
#include <QPointF>
#include <QRectF>
#include <QUndoCommand>
#include <QVector>

#include <memory>

#include "scene/itemhold.h"

class QGraphicsItem;
class QGraphicsScene;

// Action codes with which undo and redo of item changes are reported to the
// action recorder and the meeting client.
namespace ActionCode {
enum : int { MoveItem = 40, ZChanged = 54 };
}

// Reports an undone or redone change of an item to the action recorder and
// the meeting client of the item's page, when these exist.
void notifyItemChanged(int actionCode, QGraphicsItem *item);
// Sends a text box to the meeting server as a new object.
void resendTextItem(QGraphicsItem *item);

// The commands that take an item off its page (add, delete, group and
// ungroup) own it through a hold shared by every command that refers to the
// same item: an item taken off stays allocated and hidden while a command can
// put it back, and is freed with the last such command. The other commands
// change an item that is on the page and refer to it by plain pointer.
//
// Edits that the user already carried out on the screen (moves, resizes,
// rotations, flips) are pushed afterwards: their first redo applies nothing
// and only reports the change.

class AddCommand : public QUndoCommand
{
public:
    AddCommand(QGraphicsItem *item, QGraphicsScene *page, QUndoCommand *parent = nullptr);
    void undo() override;
    void redo() override;
    AddCommand *getClone(const AddCommand &other, QGraphicsScene *page) const;
    QGraphicsItem *item() const { return m_item; }

private:
    QGraphicsItem *m_item;
    std::shared_ptr<ItemHold> m_hold;
    QGraphicsScene *m_page;
    bool m_firstRedo = false;
};

class DeleteCommand : public QUndoCommand
{
public:
    DeleteCommand(QGraphicsScene *page, QGraphicsItem *item);
    void undo() override;
    void redo() override;
    QGraphicsItem *item() const { return m_item; }

private:
    QGraphicsItem *m_item;
    std::shared_ptr<ItemHold> m_hold;
    QGraphicsScene *m_page;
};

class MoveCommand : public QUndoCommand
{
public:
    // For a stroke the point is the displacement of its points; for any other
    // item its position before the move.
    MoveCommand(QGraphicsItem *item, QPointF &point, double oldRotation);
    void undo() override;
    void redo() override;
    int id() const override { return 1234; }

private:
    void apply(QPointF point, double rotation);

    QGraphicsItem *m_item;
    QPointF m_redoPoint;
    QPointF m_undoPoint;
    double m_newRotation;
    double m_oldRotation;
    bool m_firstRedo = false;
};

class ResizeCommand : public QUndoCommand
{
public:
    // A line end dragged by its marker (0 start, 1 end).
    ResizeCommand(QGraphicsItem *item, QPointF &oldPoint, QPointF &newPoint, int markerIndex);
    // Rectangles and ellipses; web items.
    ResizeCommand(QGraphicsItem *item, QRectF &oldRect);
    // Text boxes, images and groups scaled by their markers.
    ResizeCommand(QGraphicsItem *item, double oldScale);
    // A stroke resized by its handle.
    ResizeCommand(QGraphicsItem *item, QVector<QPointF> &oldPoints, QVector<QPointF> &newPoints,
                  double oldPenWidth);
    void undo() override;
    void redo() override;
    int id() const override { return 1235; }
    // A text box widened or narrowed by a side marker: its width and position
    // before the drag (the item gives those after it), so that undo takes the
    // change back and not only the scale.
    void setTextGeometry(const QPointF &oldPos, double oldWidth);

private:
    void apply(const QRectF &rect, const QPointF &point, double value, QVector<QPointF> &points);

    QGraphicsItem *m_item;
    QRectF m_newRect;
    QRectF m_oldRect;
    QPointF m_newPoint;
    QPointF m_oldPoint;
    double m_newValue = 1.0;
    double m_oldValue = 1.0;
    QVector<QPointF> m_oldPoints;
    QVector<QPointF> m_newPoints;
    int m_markerIndex = 0;
    bool m_firstRedo = false;
};

class RotateCommand : public QUndoCommand
{
public:
    RotateCommand(QGraphicsItem *item, double newAngle, double oldAngle);
    RotateCommand(QGraphicsItem *item, QVector<QPointF> &before, QVector<QPointF> &after);
    void undo() override;
    void redo() override;
    int id() const override { return 1236; }

private:
    void apply(double angle, QVector<QPointF> &points);

    QGraphicsItem *m_item;
    double m_newAngle = 0;
    double m_oldAngle = 0;
    QVector<QPointF> m_newPoints;
    QVector<QPointF> m_oldPoints;
    bool m_firstRedo = false;
};

class FlipCommand : public QUndoCommand
{
public:
    // direction 1 horizontal, 0 vertical
    FlipCommand(QGraphicsItem *item, int direction);
    void undo() override;
    void redo() override;
    int id() const override { return 1237; }

private:
    void apply();

    QGraphicsItem *m_item;
    int m_direction;
    bool m_firstRedo = false;
};

class ZValueCommand : public QUndoCommand
{
public:
    ZValueCommand(QGraphicsItem *item, double oldZ);
    void undo() override;
    void redo() override;

private:
    void apply(double z);

    QGraphicsItem *m_item;
    double m_oldZ;
    double m_newZ;
};

class CreateGroup : public QUndoCommand
{
public:
    CreateGroup(QGraphicsItem *group, QGraphicsScene *page);
    void undo() override;
    void redo() override;
    QGraphicsItem *group() const { return m_group; }
    QGraphicsScene *page() const { return m_page; }

private:
    QGraphicsItem *m_group;
    std::shared_ptr<ItemHold> m_hold;
    QGraphicsScene *m_page;
};

class RemoveGroup : public QUndoCommand
{
public:
    RemoveGroup(QGraphicsItem *group, QGraphicsScene *page);
    void undo() override;
    void redo() override;
    QGraphicsItem *group() const { return m_group; }
    QGraphicsScene *page() const { return m_page; }

private:
    QGraphicsItem *m_group;
    std::shared_ptr<ItemHold> m_hold;
    QGraphicsScene *m_page;
};

// The group steps shared by CreateGroup and RemoveGroup.
void groupTakeMembers(QGraphicsItem *group, QGraphicsScene *page);
void groupReleaseMembers(QGraphicsItem *group);
