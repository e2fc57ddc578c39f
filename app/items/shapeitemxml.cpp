// Page XML of shapes: the "line", "rect", "ellipse" and "image" elements,
// the arrow marker of SVG pages, picture files, and the reader.
#include "shapeitem.h"

#include "pagexml.h"
#include "vlobjecthandle.h"
#include "base/imagefile.h"
#include "shared/outsidefile.h"
#include "xmlstreamwriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QPixmap>
#include <QXmlStreamReader>

namespace {

// The reader and the writers below share these names, so an attribute cannot be written under one
// spelling and looked up under another.
const QString kId = QStringLiteral("id");
const QString kStroke = QStringLiteral("stroke");
const QString kStrokeWidth = QStringLiteral("stroke-width");
const QString kFill = QStringLiteral("fill");
const QString kFillOpacity = QStringLiteral("fill-opacity");

} // namespace

// Works in a fixed order: kind from the element name and attributes, then pen and brush, then the
// inner item with its geometry, last bounds and rotation. Each step uses the one before: the
// styles depend on m_mode, and rect() and ellipse() need the pen width. Only attributes are read,
// so the stream still stands at the start tag afterwards and the caller has to move it on.
ShapeItem::ShapeItem(QXmlStreamReader &xml, QMenu *menu, PageScene *page)
    : QGraphicsObject(nullptr), ShapeBaseItem(static_cast<ShapeBaseItem *>(nullptr), nullptr)
{
    using namespace PageXml;
    init();
    m_page = page;
    // A fresh number comes first, so an element without an id, or with id 0, still gets one. Any
    // other id in the file replaces it below.
    m_id = nextItemId();
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringRef name = xml.name();
    // A gradient reference such as "url(#g)" also counts as filled: it selects the filled kind,
    // although no colour can be taken from it further down.
    const bool filled = has(attributes, kFill) && text(attributes, kFill) != QLatin1String("none");
    if (name == QLatin1String("line")) {
        m_mode = ShapeMode::Line;
        // The later test wins. writeLine() puts the start attribute on both arrow kinds and the
        // end attribute on ArrowBoth only, so start alone gives ArrowTo, and start with end gives
        // ArrowBoth.
        if (has(attributes, QStringLiteral("stroke-lineshape-start")))
            m_mode = ShapeMode::ArrowTo;
        if (has(attributes, QStringLiteral("stroke-lineshape-end")))
            m_mode = ShapeMode::ArrowBoth;
    } else if (name == QLatin1String("rect") || name == QLatin1String("ellipse")) {
        const bool rect = name == QLatin1String("rect");
        m_mode = rect ? ShapeMode::Rectangle : ShapeMode::Ellipse;
        // Goes from the weakest sign to the strongest: no fill is an outline, a fill makes it
        // filled, and a fill-opacity makes it shaded, whatever the fill says. Only the presence of
        // the opacity counts here; its value is not read.
        if (filled)
            m_mode = rect ? ShapeMode::FilledRectangle : ShapeMode::FilledEllipse;
        // Shaded ellipses are written with their opacity like rectangles.
        if (has(attributes, kFillOpacity))
            m_mode = rect ? ShapeMode::ShadedRectangle : ShapeMode::ShadedEllipse;
    } else if (name == QLatin1String("image")) {
        m_mode = ShapeMode::Image;
    }

    if (m_mode == ShapeMode::Rectangle || m_mode == ShapeMode::Ellipse)
        itemBrush = QBrush(Qt::NoBrush);
    // This has to come before the stroke is read: a filled shape has no outline unless its element
    // names a stroke, which switches the line style back to solid below.
    if (m_mode == ShapeMode::FilledRectangle || m_mode == ShapeMode::FilledEllipse)
        itemPen = QPen(Qt::NoPen);
    itemMenu = menu;

    if (has(attributes, kId)) {
        const int id = integer(attributes, kId);
        if (id != 0) {
            m_id = id;
            takeReadId(id);
        }
    }
    if (has(attributes, kStroke)) {
        itemPen.setColor(parseColor(text(attributes, kStroke)));
        // Setting a colour does not change the style, so a pen set to NoPen above would stay
        // invisible without this.
        itemPen.setStyle(Qt::SolidLine);
    }
    if (has(attributes, kStrokeWidth))
        itemPen.setWidth(integer(attributes, kStrokeWidth));
    // A "url" fill is no colour, so the brush keeps what it had. Outlined rectangles and ellipses
    // never get here, since filled would have changed their kind, and they keep NoBrush.
    if (filled && !text(attributes, kFill).startsWith(QLatin1String("url"))) {
        itemBrush.setColor(parseColor(text(attributes, kFill)));
        itemBrush.setStyle(Qt::SolidPattern);
    }

    // Stays false when the element lacks usable geometry. The item is still built and gets its
    // flags, but a written rotation is not applied to it.
    bool geometry = false;
    switch (m_mode) {
    case ShapeMode::Line:
    case ShapeMode::ArrowTo:
    case ShapeMode::ArrowBoth:
        // The inner item is created before its reader runs, because the reader puts points, pen
        // and brush into it. The same order holds for rectangles and ellipses.
        lineItem.reset(new QGraphicsLineItem());
        lineItem->setZValue(1.0);
        geometry = line(xml);
        break;
    case ShapeMode::Rectangle:
    case ShapeMode::FilledRectangle:
    case ShapeMode::ShadedRectangle:
        rectItem.reset(new QGraphicsRectItem());
        rectItem->setZValue(1.0);
        geometry = rect(xml);
        break;
    case ShapeMode::Ellipse:
    case ShapeMode::FilledEllipse:
    case ShapeMode::ShadedEllipse:
        ellipseItem.reset(new QGraphicsEllipseItem());
        ellipseItem->setZValue(1.0);
        geometry = ellipse(xml);
        break;
    case ShapeMode::Image:
        // A refused image leaves at once, so the flags, m_rect and the rotation below are not set
        // by this constructor.
        if (!image(xml))
            return;
        geometry = true;
        break;
    default:
        break;
    }

    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setAcceptHoverEvents(true);
    // Replaces the inset rectangle that rect() or ellipse() left in m_rect by the outer bounds.
    // The writers save m_rect, so loading and saving again gives the numbers of the file instead
    // of a shape shrunk by its pen.
    m_rect = boundingRect();

    // Rotations written in "transform" come back about the item's centre,
    // where every shape keeps its transform origin.
    double angle = 0;
    QPointF origin;
    // Lines are left out: their direction is already in the two end points.
    if (geometry && !isLineType()
        && parseRotation(text(attributes, QStringLiteral("transform")), angle, origin)) {
        setTransformOriginPoint(boundingRect().center());
        setRotation(angle);
    }
}

// Needs all four coordinates. If one is absent it answers false before any point is set, rather
// than drawing a line to a coordinate nobody wrote.
bool ShapeItem::line(QXmlStreamReader &xml)
{
    using namespace PageXml;
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const char *name : {"x1", "y1", "x2", "y2"})
        if (!has(attributes, QLatin1String(name)))
            return false;
    // Decimal coordinates are common in SVG files; toInt would give 0.
    const QPointF start(decimal(attributes, QStringLiteral("x1")), decimal(attributes, QStringLiteral("y1")));
    const QPointF end(decimal(attributes, QStringLiteral("x2")), decimal(attributes, QStringLiteral("y2")));
    setLinePoints(start, end);
    // The constructor filled only the field, before the inner line existed; the setter brings the
    // pen to the inner line.
    setPen(itemPen);
    return true;
}

bool ShapeItem::rect(QXmlStreamReader &xml)
{
    using namespace PageXml;
    // The item stays at the origin and the written coordinates go into the rectangle. Later moves
    // change pos(), and writeRect() adds the two, so nothing is counted twice.
    setPos(0, 0);
    const QXmlStreamAttributes attributes = xml.attributes();
    double x = decimal(attributes, QStringLiteral("x"));
    double y = decimal(attributes, QStringLiteral("y"));
    double width = decimal(attributes, QStringLiteral("width"));
    double height = decimal(attributes, QStringLiteral("height"));
    if (width == 0 || height == 0)
        return false;
    // The outline is centred on the written edge, as SVG draws it. The inner
    // rectangle lies half a pen inside on every side, like the ellipse's, so
    // that the shape's rectangle taken from its outer bounds below is the
    // written one.
    if (m_mode == ShapeMode::Rectangle || m_mode == ShapeMode::ShadedRectangle) {
        // With x 10, width 100 and a pen of 4, the inner rectangle gets x 12 and width 96; half a
        // pen outside it on each side is again 10 to 110. Filled rectangles are excluded by kind,
        // not by pen width, because a NoPen pen still reports a width of 1.
        const double w = itemPen.widthF();
        x += w / 2;
        y += w / 2;
        width -= w;
        height -= w;
    }
    // setItemRect() takes no argument and works from m_rect, so the field must be set first.
    m_rect = QRectF(x, y, width, height);
    setItemRect();
    setPen(itemPen);
    setBrush(itemBrush);
    return true;
}

// Turns centre and radii into the enclosing rectangle, which is how m_rect holds an ellipse too. A
// zero radius answers false and leaves the geometry unset.
bool ShapeItem::ellipse(QXmlStreamReader &xml)
{
    using namespace PageXml;
    setPos(0, 0);
    const QXmlStreamAttributes attributes = xml.attributes();
    const double cx = decimal(attributes, QStringLiteral("cx"));
    const double cy = decimal(attributes, QStringLiteral("cy"));
    double rx = decimal(attributes, QStringLiteral("rx"));
    double ry = decimal(attributes, QStringLiteral("ry"));
    if (rx == 0 || ry == 0)
        return false;
    double x = cx - rx;
    double y = cy - ry;
    if (m_mode == ShapeMode::Ellipse || m_mode == ShapeMode::ShadedEllipse) {
        const double w = itemPen.widthF();
        x += w / 2;
        y += w / 2;
        // A radius reaches one edge only, so it loses half the pen where a rectangle's width loses
        // all of it. With cx 50, rx 20 and a pen of 4, x becomes 32 and the width 36; the outer
        // edge runs from 30 to 70.
        rx -= w / 2;
        ry -= w / 2;
    }
    m_rect = QRectF(x, y, 2 * rx, 2 * ry);
    setItemRect();
    setPen(itemPen);
    setBrush(itemBrush);
    return true;
}

// Takes the picture from inline data or from a file beside the document, and answers false for a
// reference it cannot use.
bool ShapeItem::image(QXmlStreamReader &xml)
{
    using namespace PageXml;
    // An empty pixmap item is made before the first return, so even a refused image has an inner
    // item.
    pixmapItem.reset(new QGraphicsPixmapItem());
    pixmapItem->setZValue(1.0);
    // References are resolved against the folder of the document, so the stream must read from a
    // QFile. A stream over a string or another device is refused, inline pictures included.
    auto *file = qobject_cast<QFile *>(xml.device());
    if (!file)
        return false;
    const QXmlStreamAttributes attributes = xml.attributes();
    const double x = decimal(attributes, QStringLiteral("x"));
    const double y = decimal(attributes, QStringLiteral("y"));
    setPos(0, 0);
    // The system's own files write "href"; other programs "xlink:href".
    QString reference;
    // When an element carries both attributes, "xlink:href" wins.
    if (has(attributes, QStringLiteral("xlink:href")))
        reference = text(attributes, QStringLiteral("xlink:href"));
    else if (has(attributes, QStringLiteral("href")))
        reference = text(attributes, QStringLiteral("href"));
    else
        return false;
    if (reference.isEmpty())
        return false;
    if (reference.startsWith(QLatin1String("data:"))) {
        // An inline picture: "data:<type>;base64,<content>".
        const int comma = reference.indexOf(QLatin1Char(','));
        // For "data:image/png;base64,AAAA" the comma is at 21 and the part before it ends in
        // ";base64". Data in another encoding is refused. The declared type is not passed on to
        // the decoder.
        if (comma < 0 || !reference.leftRef(comma).endsWith(QLatin1String(";base64")))
            return false;
        QImage picture;
        if (!readImageData(QByteArray::fromBase64(reference.midRef(comma + 1).toLatin1()), &picture,
                           QByteArray(), QStringLiteral("inline picture")))
            return false;
        // This replaces the empty item made at the start, so the z value has to be set again.
        // imageFilePath is left alone, since an inline picture has no file.
        pixmapItem.reset(new QGraphicsPixmapItem(QPixmap::fromImage(picture)));
        pixmapItem->setZValue(1.0);
        pixmapItem->setOffset(x, y);
        pixmapItem->setTransformationMode(Qt::SmoothTransformation);
        setCenterPoint();
        return true;
    }
    // The base is the document's folder, not the process's current one. An empty result means the
    // reference leads out of that folder.
    const QString path = resolveInside(QFileInfo(outsideFilePath(*file)).absolutePath(), reference);
    if (path.isEmpty()) {
        qDebug() << "Image reference outside the document's folder ignored:" << reference;
        return false;
    }
    QImage picture;
    // The result is not tested: if the picture stays null, the item gets an empty pixmap but is
    // still accepted, with its position and path.
    readImageFile(path, &picture);
    pixmapItem.reset(new QGraphicsPixmapItem(QPixmap::fromImage(picture)));
    pixmapItem->setZValue(1.0);
    pixmapItem->setOffset(x, y);
    pixmapItem->setTransformationMode(Qt::SmoothTransformation);
    imageFilePath = path;
    setCenterPoint();
    return true;
}

// Only an image can answer false. When m_kind is 2, lines, rectangles and ellipses write nothing
// and still answer true, while images are written for every kind.
bool ShapeItem::write(XMLStreamWriter &xml, QString path)
{
    switch (m_mode) {
    case ShapeMode::Line:
    case ShapeMode::ArrowTo:
    case ShapeMode::ArrowBoth:
        if (xml.m_kind != 2)
            writeLine(xml);
        return true;
    case ShapeMode::Rectangle:
    case ShapeMode::FilledRectangle:
    case ShapeMode::ShadedRectangle:
        if (xml.m_kind != 2)
            writeRect(xml);
        return true;
    case ShapeMode::Ellipse:
    case ShapeMode::FilledEllipse:
    case ShapeMode::ShadedEllipse:
        if (xml.m_kind != 2)
            writeEllipse(xml);
        return true;
    case ShapeMode::Image:
        return writeImage(xml, path);
    default:
        return true;
    }
}

void ShapeItem::writeLine(XMLStreamWriter &xml)
{
    const bool arrow = m_mode == ShapeMode::ArrowTo || m_mode == ShapeMode::ArrowBoth;
    // The marker is a separate element and must be complete before the line is opened, or it would
    // end up nested in it.
    if (arrow && xml.m_kind == 3)
        writeMarker(xml);
    xml.writeStartElement(QStringLiteral("svg:line"));
    xml.writeAttribute(kId, QString::number(m_id));
    if (arrow)
        xml.writeAttribute(QStringLiteral("stroke-lineshape-start"), QStringLiteral("arrow"));
    if (m_mode == ShapeMode::ArrowBoth)
        xml.writeAttribute(QStringLiteral("stroke-lineshape-end"), QStringLiteral("arrow"));
    // The name must match the id from writeMarker(): item 7 refers to "url(#Triangle7)". With the
    // item's number in it, each arrow has a marker in its own colour.
    if (arrow && xml.m_kind == 3)
        xml.writeAttribute(QStringLiteral("marker-end"), QStringLiteral("url(#Triangle%1)").arg(m_id));
    xml.writeAttribute(kStroke, PageXml::color(itemPen.color()));
    xml.writeAttribute(kStrokeWidth, QString::number(itemPen.width()));
    const QPointF start = getStartPoint();
    const QPointF end = getEndPoint();
    xml.writeAttribute(QStringLiteral("x1"), PageXml::number(start.x()));
    xml.writeAttribute(QStringLiteral("y1"), PageXml::number(start.y()));
    xml.writeAttribute(QStringLiteral("x2"), PageXml::number(end.x()));
    xml.writeAttribute(QStringLiteral("y2"), PageXml::number(end.y()));
    writeTransform(this, xml);
    xml.writeEndElement();
}

void ShapeItem::writeMarker(XMLStreamWriter &xml)
{
    xml.writeStartElement(QStringLiteral("marker"));
    xml.writeAttribute(kId, QStringLiteral("Triangle%1").arg(m_id));
    xml.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 10 10"));
    // The reference point (0, 5) is the middle of the triangle's base, so the base sits on the
    // line's end and the tip at (10, 5) points beyond it.
    xml.writeAttribute(QStringLiteral("refX"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("refY"), QStringLiteral("5"));
    // The head is measured in stroke widths, so it grows with the pen; "auto" below turns it along
    // the line.
    xml.writeAttribute(QStringLiteral("markerUnits"), QStringLiteral("strokeWidth"));
    xml.writeAttribute(QStringLiteral("markerHeight"), QStringLiteral("5"));
    xml.writeAttribute(kFill, PageXml::color(itemPen.color()));
    xml.writeAttribute(QStringLiteral("orient"), QStringLiteral("auto"));
    xml.writeStartElement(QStringLiteral("path"));
    xml.writeAttribute(QStringLiteral("d"), QStringLiteral("M 0 0 L 10 5 L 0 10 z"));
    xml.writeEndElement();
    xml.writeEndElement();
}

void ShapeItem::writeRect(XMLStreamWriter &xml)
{
    const QRectF r = m_rect;
    const QPointF p = pos();
    xml.writeStartElement(QStringLiteral("svg:rect"));
    xml.writeAttribute(kId, QString::number(m_id));
    // A filled rectangle gets no stroke, which is what lets the constructor bring it back without
    // an outline.
    if (m_mode == ShapeMode::Rectangle || m_mode == ShapeMode::ShadedRectangle) {
        xml.writeAttribute(kStroke, PageXml::color(itemPen.color()));
        xml.writeAttribute(kStrokeWidth, QString::number(itemPen.width()));
    }
    // The text "none" is what the constructor tests to tell an outlined shape from a filled one.
    xml.writeAttribute(
        kFill, m_mode == ShapeMode::Rectangle ? QStringLiteral("none") : PageXml::color(itemBrush.color()));
    // This attribute marks the shape as shaded for the reader. The value agrees with ShadedAlpha:
    // 154 / 255 is about 0.6.
    if (m_mode == ShapeMode::ShadedRectangle)
        xml.writeAttribute(kFillOpacity, QStringLiteral(".6"));
    // The rectangle is in item coordinates, so the position is added: a left edge of 10 moved by
    // 25 is written as 35.
    xml.writeAttribute(QStringLiteral("x"), PageXml::number(r.x() + p.x()));
    xml.writeAttribute(QStringLiteral("y"), PageXml::number(r.y() + p.y()));
    xml.writeAttribute(QStringLiteral("width"), PageXml::number(r.width()));
    xml.writeAttribute(QStringLiteral("height"), PageXml::number(r.height()));
    writeTransform(this, xml);
    xml.writeEndElement();
}

void ShapeItem::writeEllipse(XMLStreamWriter &xml)
{
    const QRectF r = m_rect;
    const QPointF p = pos();
    xml.writeStartElement(QStringLiteral("svg:ellipse"));
    xml.writeAttribute(kId, QString::number(m_id));
    if (m_mode == ShapeMode::Ellipse) {
        xml.writeAttribute(kStroke, PageXml::color(itemPen.color()));
        xml.writeAttribute(kStrokeWidth, QString::number(itemPen.width()));
    }
    xml.writeAttribute(
        kFill, m_mode == ShapeMode::Ellipse ? QStringLiteral("none") : PageXml::color(itemBrush.color()));
    if (m_mode == ShapeMode::ShadedEllipse)
        xml.writeAttribute(kFillOpacity, QStringLiteral(".6"));
    // The reverse of ellipse(): a rectangle from 30 with width 40, at position 0, gives cx 50 and
    // rx 20.
    xml.writeAttribute(QStringLiteral("cx"), PageXml::number(r.x() + p.x() + r.width() / 2));
    xml.writeAttribute(QStringLiteral("cy"), PageXml::number(r.y() + p.y() + r.height() / 2));
    xml.writeAttribute(QStringLiteral("rx"), PageXml::number(r.width() / 2));
    xml.writeAttribute(QStringLiteral("ry"), PageXml::number(r.height() / 2));
    writeTransform(this, xml);
    xml.writeEndElement();
}

// The picture is saved as PNG under a name made from the id, whatever file it came from: item 12
// gives "images/image12.png". The relative name is resolved against the document's folder on
// reading, so both can be moved together.
bool ShapeItem::writeImage(XMLStreamWriter &xml, QString path)
{
    const QString relative = QStringLiteral("images/image") + QString::number(m_id) + QStringLiteral(".png");
    xml.writeStartElement(QStringLiteral("svg:image"));
    xml.writeAttribute(kId, QString::number(m_id));
    xml.writeAttribute(QStringLiteral("href"), relative);
    bool saved = true;
    // Without a document there is no folder for pictures: the current
    // folder of the process is no place for them.
    if (!path.isEmpty()) {
        const QString folder = QFileInfo(path).absolutePath();
        const QString picture = folder + QLatin1Char('/') + relative;
        // mkpath also succeeds when the folder exists. If it fails, writePng() is not tried.
        saved = QDir(folder).mkpath(QStringLiteral("images")) && writePng(picture);
        if (!saved)
            qDebug() << "Cannot save the picture" << picture;
    }
    const QPointF offset = getImagePos();
    const QRectF bounds = boundingRect();
    // A picture's place is its offset inside the item plus the item's own position; image() reads
    // the sum back into the offset alone.
    xml.writeAttribute(QStringLiteral("x"), PageXml::number(pos().x() + offset.x()));
    xml.writeAttribute(QStringLiteral("y"), PageXml::number(pos().y() + offset.y()));
    xml.writeAttribute(QStringLiteral("width"), PageXml::number(bounds.width()));
    xml.writeAttribute(QStringLiteral("height"), PageXml::number(bounds.height()));
    writeTransform(this, xml);
    xml.writeEndElement();
    // A failed save is reported only here, after the element is closed, so the XML stays well
    // formed.
    return saved;
}

// Gives the text after the last dot with its case kept: "photo.JPG" gives "JPG". The name itself
// is not changed, and an empty one gives "png".
QString ShapeItem::getImageType(QString &name)
{
    QString result = QStringLiteral("png");
    if (name.isEmpty())
        return result;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Without a dot the whole name is taken as the extension, so a bare "jpg" works as well.
    const QString extension = dot < 0 ? name : name.mid(dot + 1);
    result = extension;
    const QString lower = extension.toLower();
    // Compared in lower case, so "A.GIF" also becomes "png".
    if (lower == QLatin1String("gif") || lower == QLatin1String("pbm") || lower == QLatin1String("pgm"))
        result = QStringLiteral("png");
    return result;
}
