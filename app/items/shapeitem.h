#pragma once
#include "shapebaseitem.h"

#include <memory>

#include <QBrush>
#include <QGraphicsObject>
#include <QPen>
#include <QString>

class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QMenu;
class QPixmap;
class QXmlStreamReader;
class VLObjectHandle;
class XMLStreamWriter;

// Every drawn geometric shape and raster image of a page: lines, arrows,
// rectangles and ellipses (outlined, filled or shaded) and images. The item
// does not draw by itself: one plain inner graphics object of the kind holds
// the geometry, pen and brush and is painted into the item's coordinates.
// The inner object never joins a scene.
class ShapeItem : public QGraphicsObject, public ShapeBaseItem
{
    Q_OBJECT
    Q_INTERFACES(ShapeBaseItem)
public:
    enum { Type = ItemType::Shape };

    // Alpha of the fill of shaded rectangles and ellipses.
    static constexpr int ShadedAlpha = 154;
    // Side of an arrow head stroke; also the margin of an arrow's bounds.
    static constexpr double ArrowSize = 30.0;

    ShapeItem(ShapeMode::Mode mode, QMenu *menu);
    // A line or arrow from its two end points (meeting).
    ShapeItem(ShapeMode::Mode mode, QMenu *menu, PageScene *page, double x1, double y1, double x2, double y2,
              const QString &colorName, double z, int penWidth);
    // A rectangle or ellipse from values (meeting).
    ShapeItem(ShapeMode::Mode mode, QMenu *menu, PageScene *page, double x, double y, int width, int height,
              const QString &colorName, double rotation, double z, int penWidth);
    // The copy used for duplicates, paste, cloned pages and undo.
    explicit ShapeItem(ShapeItem *other);
    // A shape read from its page XML element, the stream at its start tag.
    ShapeItem(QXmlStreamReader &xml, QMenu *menu, PageScene *page);
    ~ShapeItem() override;

    ShapeItem(const ShapeItem &) = delete;
    ShapeItem &operator=(const ShapeItem &) = delete;

    void init();
    void createShape();
    void setScene(PageScene *page);

    // Styling.
    void setPen(QPen pen);
    void setPenColor(QColor color);
    void setBrush(QBrush brush);
    void setBrushColor(QColor color);
    void adjustPenWidth();
    QPen pen() const { return itemPen; }
    QBrush brush() const { return itemBrush; }

    // Geometry.
    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QPainterPath shape() const override;
    QRectF getItemRect(ShapeMode::Mode mode) const;
    void setItemRect();
    double getRotation() const { return rotation(); }
    QPointF getImagePos() const;
    void setImagePos(QPointF pos);
    void updateZValue(double z);
    void setCenterPoint();
    void resetCenterPoint();

    // Images.
    void setPixmap(QPixmap *pixmap);
    bool writePng(QString path);

    // Page XML. write answers false when an image's picture file could not
    // be saved; with an empty path no picture file is written.
    bool write(XMLStreamWriter &xml, QString path);
    void writeLine(XMLStreamWriter &xml);
    void writeMarker(XMLStreamWriter &xml);
    void writeRect(XMLStreamWriter &xml);
    void writeEllipse(XMLStreamWriter &xml);
    bool writeImage(XMLStreamWriter &xml, QString path);
    bool line(QXmlStreamReader &xml);
    bool rect(QXmlStreamReader &xml);
    bool ellipse(QXmlStreamReader &xml);
    bool image(QXmlStreamReader &xml);
    static QString getImageType(QString &name);
    QString getImageFilePath() const { return imageFilePath; }
    void setImageFilePath(QString &path) { imageFilePath = path; }

    // Line kinds: end points in item coordinates, arrow heads.
    QPointF getStartPoint() const;
    QPointF getEndPoint() const;
    void setLinePoint(QPointF point);
    void setLinePoints(QPointF start, QPointF end);
    void moveLinePoints(QPointF offset);
    void rotateLine(double angle);
    void flipLineItem(int direction);
    QPainterPath pathFromLineItem() const;
    double arrowFactor() const;
    bool getArrows(QPointF &a1, QPointF &a2, QPointF &b1, QPointF &b2) const;
    void drawLineWithArrows(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget);
    // The inner line in item coordinates; a null line without one.
    QLineF line() const;

    // Flips, handles, moves.
    void flipItem(int direction) override;
    void flipRectItem(int direction);
    void flipImageItem(int direction);
    void showHandles(bool on) override;
    void moveItem(PageScene *page, QPointF offset) override;
    bool shapePositionChange(QGraphicsItem::GraphicsItemChange change, const QVariant &value,
                             QPointF &result);

    VLObjectHandle *handle() const { return itemHandle.get(); }
    QMenu *menu() const { return itemMenu; }
    QPointF pressPos() const { return pressScenePos; }
    bool isFirstMove() const { return firstMove; }
    // The inner objects, for painting tests and the XML writers.
    QGraphicsRectItem *innerRect() const { return rectItem.get(); }
    QGraphicsEllipseItem *innerEllipse() const { return ellipseItem.get(); }
    QGraphicsLineItem *innerLine() const { return lineItem.get(); }
    QGraphicsPixmapItem *innerPixmap() const { return pixmapItem.get(); }

public slots:
    void groupSizeChanged(qreal x, qreal y, qreal val, int index);
    void resizeRect(double x, double y, int id);

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void markModified();
    PageScene *currentPage() const;
    // Nothing while the item has no handle.
    void handleEnableItems(bool on);
    void handleUpdateSize(bool force);

    QMenu *itemMenu = nullptr;
    // The inner item that draws the kind: not a child of this item (it is
    // painted through it), so this item owns it.
    std::unique_ptr<QGraphicsEllipseItem> ellipseItem;
    std::unique_ptr<QGraphicsRectItem> rectItem;
    std::unique_ptr<QGraphicsLineItem> lineItem;
    std::unique_ptr<QGraphicsPixmapItem> pixmapItem;
    QPen itemPen;
    QBrush itemBrush;
    std::unique_ptr<VLObjectHandle> itemHandle;
    QPointF pressScenePos;
    bool firstMove = true;
    QString imageFilePath;
    // Where the item stood at the press: the page's edge may stop a drag,
    // so the pointer's offset is not always the item's.
    QPointF pressItemPos;
};
