#pragma once
#include "base/shapemode.h"

#include <QCursor>
#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

class PageScene;
class QGraphicsItem;
class QGraphicsItemGroup;
class QXmlStreamWriter;

// The second base of every content item class (strokes, shapes, text boxes,
// web items). It ties an item to its page and group and carries what every
// kind shares, plus the geometry that pages, undo commands and edit actions
// apply to an item without knowing its class. The destructor is virtual:
// commands and pages reach items through this class and may free them
// through it.
class ShapeBaseItem
{
public:
    explicit ShapeBaseItem(ShapeMode::Mode mode);
    ShapeBaseItem(const ShapeBaseItem &other, PageScene *page);
    ShapeBaseItem(ShapeBaseItem *other, PageScene *page);
    ShapeBaseItem &operator=(const ShapeBaseItem &other);
    virtual ~ShapeBaseItem();

    void init();

    // Kind tests on the item's own mode.
    bool isLineType() const;
    bool isRectType() const;

    int getGroupId() const;
    QPointF getPos() const;
    QRectF getBoundingRect(bool wholeItem) const;
    QRectF getBoundingRectEx() const;
    bool checkDragTol(QPoint screenPos) const;
    bool getAlignment(QPointF &point, Alignment::Type type) const;
    double getHandleScale() const;
    double getHandleRotation() const;

    void setRect(QRectF rect);
    void setTime();
    void setShapeGroup(QGraphicsItemGroup *group);
    void setCenter();
    void setHandleScale(double scale);
    void setHandleRotation(double angle);
    void selectItem(bool select);
    void moveShape(QPointF offset);
    QPointF setAlignment(QPointF &target, Alignment::Type type);
    void repositionShape(QPointF origin, double scale, double angle);

    // Writes the "transform" attribute of a rotated item into the open
    // start tag.
    static void writeTransform(QGraphicsItem *item, QXmlStreamWriter &xml);

    static void transformPoint(QPointF &point, QTransform &transform, QPointF offset);
    static void transformPoint(QPointF &point, QPointF centre, double scale, double angle);

    // Overridden by the item classes; the base's bodies are empty.
    virtual void flipItem(int horizontal);
    virtual void initializeResize();
    virtual void finalizeResize();
    virtual void moveItem(PageScene *page, QPointF offset);
    virtual void showHandles(bool on);

    // The graphics item this base belongs to.
    QGraphicsItem *graphicsItem() const;

    QCursor m_savedCursor;
    QPoint m_pressPoint;
    ShapeMode::Mode m_mode = ShapeMode::UnKnown;
    int m_id = 0;
    QString m_remoteId;
    PageScene *m_page = nullptr;
    QRectF m_rect;
    QDateTime m_time;
    bool m_handleClick = false;
    bool m_inGroup = false;
    // Locked against editing; kept from a native document and written back.
    bool m_locked = false;
    QCursor m_moveCursor;
    bool m_smooth = true;
    bool m_hover = false;
    QGraphicsItemGroup *m_group = nullptr;
    // When the item last came to its page's top level (a process-wide
    // count): of two items of equal z the later one stacks above.
    quint64 m_arrival = 0;

    // The cursor shapes and text boxes show while hovered in pointer mode.
    static QCursor moveCursor();

private:
    void copyFrom(const ShapeBaseItem &other);
    bool referencePoint(Alignment::Type column, QPointF &point) const;
};

Q_DECLARE_INTERFACE(ShapeBaseItem, "ShapeBaseItem")

// The transform an item inherits from its group. False, with position and
// origin (0, 0), scale 1 and rotation 0, when the item is not a grouped page
// item.
bool itemGroupTransform(QGraphicsItem *item, QPointF &position, QPointF &origin, double &scale,
                        double &rotation);
