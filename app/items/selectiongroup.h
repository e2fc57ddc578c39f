#pragma once
#include "base/shapemode.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPen>

class PageScene;
class QUndoCommand;
class SelectionGroup;
class PageWindow;

// A corner marker of a group; dragging it scales the group about the centre
// of its members.
class VLGroupMarker : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
    friend class SelectionGroup;

public:
    enum { Type = ItemType::GroupMarker };

    VLGroupMarker(SelectionGroup *group, int position);
    ~VLGroupMarker() override;
    int type() const override { return Type; }
    QRectF boundingRect() const override { return rect(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void resizeGroupMarker(QPointF scenePos);

signals:
    void childSelected(bool);
    void addToUndoStack(QUndoCommand *command);
    void initializeResize();
    void finishResize();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    SelectionGroup *group;
    int position;
    QPointF pressScenePos;
    QPointF startPt;
    double pressScale = 1.0;
};

// The rotate marker of a group.
class VLGroupRotateMarker : public QObject, public QGraphicsEllipseItem
{
    Q_OBJECT
    friend class SelectionGroup;

public:
    enum { Type = ItemType::GroupMarker };

    explicit VLGroupRotateMarker(SelectionGroup *group);
    ~VLGroupRotateMarker() override;
    int type() const override { return Type; }
    QRectF boundingRect() const override { return rect(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void childSelected(bool);
    void addToUndoStack(QUndoCommand *command);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    SelectionGroup *group;
};

// Several page items selected, moved, scaled and rotated as one. Scaling
// and rotating act on the group item; members keep their own transforms
// inside it and take the group's placement over when the group dissolves.
class SelectionGroup : public QObject, public QGraphicsItemGroup
{
    Q_OBJECT
    friend class VLGroupMarker;
    friend class VLGroupRotateMarker;

public:
    enum { Type = ItemType::Group };

    explicit SelectionGroup(PageScene *page);
    SelectionGroup(SelectionGroup *other, PageScene *page);
    ~SelectionGroup() override;

    void init();
    void setItems(QList<QGraphicsItem *> items);
    void addItems();
    void removeItems();
    void copyGroupItems(SelectionGroup *other);
    QRectF childBoundingRect() const;
    void calcCenter();
    void calcMarkers();
    void updateSize(bool force);
    void enableMarkers(bool on);
    bool shouldPaint(QWidget *widget) const;
    void moveItem(PageScene *page, QPointF offset);
    void checkMoveUndo(QGraphicsSceneMouseEvent *event);
    static void transformPoint(QPointF &point, QPointF centre, double scale, double angle);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int groupId = 0;
    const QList<QGraphicsItem *> &memberList() const { return items; }
    PageScene *getPage() const { return page; }
    double getMarkerSize() const { return markerSize; }
    double getRotateOffset() const { return rotateOffset; }
    VLGroupMarker *marker(int i) const { return (i >= 0 && i < 4) ? markers[i] : nullptr; }
    VLGroupRotateMarker *rotator() const { return rotateMarker; }
    bool isResizing() const { return resizing; }

signals:
    void setRect(QRectF rect);
    void setCenter();
    void groupScaleChanged(qreal scale);
    void groupSizeChanged(qreal x, qreal y, qreal val, int index);

public slots:
    void childSelected(bool selected) { resizing = selected; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    bool markerHit(QGraphicsItem *marker, QPointF scenePos) const;

    VLGroupMarker *markers[4] = {};
    VLGroupRotateMarker *rotateMarker = nullptr;
    QRectF rect;
    // Where the members were last: an empty group's box stays there.
    mutable QRectF m_lastArea;
    int activeMarker = 0;
    QList<QGraphicsItem *> items;
    QPen pen;
    double markerSize = 11;
    double rotateOffset = 56;
    bool resizing = false;
    PageScene *page = nullptr;
    PageWindow *window = nullptr;
    int markerCount = 4;
    QPointF pressPos;
    double pressScale = 1.0;
    double pressRotation = 0;
    QPointF moveStartPos;
    QPointF pressScenePos;
    // Members merged from another group, by the group they came from: an
    // undone grouping gives them back to that group.
    QHash<QGraphicsItem *, SelectionGroup *> mergedFrom;
};

// Moves every page item of the source group into the target group and
// appends their ids to ids; the emptied source stays where it is.
void regroupMembers(SelectionGroup *source, SelectionGroup *target, QString &ids);
