/*
 * Converts strokes, shapes and texts between three forms: page items, objects of a native page,
 * and the records of CNativeFormat. One constructor of each class takes its values from a record,
 * the other measures a page item; addOVLObject hands the object to the current page for drawing,
 * and saveOVLObject fills the record and writes it behind its header. CNativeFormat has a single
 * record per kind, shared by all objects of that kind, so an object must be built from it before
 * the record is filled again.
 */
#include "ovlobject.h"

#include "items/selectiongroup.h"
#include "items/shapebaseitem.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "scene/pagescene.h"
#include "storage/nativedocumentwindow.h"
#include "storage/ovlobjectvalues.h"
#include "storage/ovlpage.h"

#include <QDebug>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPixmap>

#include <cmath>
#include <cstring>
#include <limits>

using ovlvalues::latin1;
using ovlvalues::trunc32;

namespace {

ARGB rgbaBytes(const QColor &c)
{
    return ARGB{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.alpha())};
}

// Null for a null item and for items that are not derived from ShapeBaseItem, which getGroupData
// then treats as ungrouped.
ShapeBaseItem *baseOf(QGraphicsItem *item)
{
    return dynamic_cast<ShapeBaseItem *>(item);
}

} // namespace

// ------------------------------------------------------------ header copy

OVLMFCHeader::OVLMFCHeader(const CNativeFormat &nf)
    : classId(static_cast<int16_t>(nf.m_header.sNewClassId)),
      classSchema(static_cast<int16_t>(nf.m_header.sClassSchema)),
      classNameLength(nf.m_header.sSizeOfClassName), className(nf.m_header.strClassName)
{
}

OVLMFCHeader::OVLMFCHeader(const char *name)
    : classId(-1), classSchema(0), classNameLength(static_cast<uint16_t>(std::strlen(name))), className(name)
{
}

// ------------------------------------------------------------------ base

void OVLObject::addOVLObject(NativeDocumentWindow *) {}

bool OVLObject::saveOVLObject(CNativeFormat &, std::ostream &)
{
    return true;
}

QColor OVLObject::convertARGBToQColor(const ARGB &c)
{
    return QColor(c.red, c.green, c.blue, c.alpha == 0 ? 255 : c.alpha);
}

// Red goes into the lowest byte and alpha into the highest, with opaque stored as 0. Opaque red
// becomes 0x000000FF, and red with alpha 128 becomes 0x800000FF. toARGB splits such a value into
// bytes again and leaves the alpha as stored.
uint32_t OVLObject::convertQColorToARGB(const QColor &c)
{
    const uint32_t alpha = c.alpha() == 255 ? 0 : static_cast<uint32_t>(c.alpha());
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8
        | static_cast<uint32_t>(c.blue()) << 16 | alpha << 24;
}

ARGB OVLObject::toARGB(uint32_t v)
{
    return ARGB{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
}

// Gives the placement of the item's group. Without a group it returns false, but position 0, scale
// 1 and rotation 0 are set all the same, so callers can add and multiply the results without
// asking first.
bool OVLObject::getGroupData(QGraphicsItem *item, QPointF &pos, QPointF &origin, double &scale,
                             double &rotation)
{
    pos = QPointF(0, 0);
    origin = QPointF(0, 0);
    scale = 1.0;
    rotation = 0.0;
    ShapeBaseItem *base = baseOf(item);
    if (!base || !base->m_inGroup || !base->m_group)
        return false;
    QGraphicsItemGroup *group = base->m_group;
    pos = group->pos();
    origin = group->transformOriginPoint();
    scale = group->scale();
    rotation = group->rotation();
    if (item->type() == ItemType::TextBox) {
        QPointF p = item->pos();
        ShapeBaseItem::transformPoint(p, origin, scale, rotation);
        const double total = std::fmod(item->rotation() + rotation, 360.0);
        QPointF q(0, 0);
        ShapeBaseItem::transformPoint(q, item->transformOriginPoint(), scale, total);
        // For a text box pos is an offset from the item's own position: adding item->pos() gives
        // the group's position plus p minus q. Here p is the item's position after the group's
        // scale and rotation, and q is where the item's origin lands under the combined rotation.
        pos = group->pos() + p - q - item->pos();
    }
    return true;
}

void OVLObject::commonFromRecord(const CNativeFormat::DrawObject &r, OVLPage *owner)
{
    page = owner;
    static_cast<CNativeFormat::ObjectFields &>(*this) = r;
    // Records hold the angle in hundredths of a degree, objects in degrees: 4500 becomes 45.
    // commonToRecord multiplies by 100 again.
    rotation = trunc32(r.iAngle / 100.0);
    if (r.hyperlinkStrLen > 0) {
        // The link ends at its first NUL, or is taken whole when it has none. hyperlinkStrLen
        // still holds the stored length and may be larger than the string; commonToRecord counts
        // afresh.
        hyperlinkStr = r.hyperlinkStr.substr(0, r.hyperlinkStr.find('\0'));
    } else {
        hyperlinkStrLen = 0;
        hyperlinkStr.clear();
    }
    sClientAppVersion = r.sClientAppVersion;
}

// Copies the shared fields in one assignment, then corrects angle and link. The link text is
// copied even when its length says there is none, so the other branch has to clear it. The record
// keeps its own sClientAppVersion.
void OVLObject::commonToRecord(CNativeFormat::DrawObject &r) const
{
    static_cast<CNativeFormat::ObjectFields &>(r) = *this;
    r.iAngle = trunc32(rotation * 100.0);
    if (hyperlinkStrLen > 0 && !hyperlinkStr.empty()) {
        r.hyperlinkStrLen = static_cast<int16_t>(hyperlinkStr.size());
    } else {
        r.hyperlinkStr.clear();
        r.hyperlinkStrLen = 0;
    }
}

// Writes the header first, as it stands in front of the record. The shared record is reset after a
// successful write, so the next object does not inherit its values; after a failure it stays
// filled.
bool OVLObject::writeRecord(CNativeFormat &nf, std::ostream &out, const char *className,
                            CNativeFormat::DrawObject &record)
{
    nf.m_header.setClassName(className);
    if (!nf.m_header.Write(out))
        return false;
    if (!record.Write(out))
        return false;
    record.reset();
    return true;
}

// Must run before identify, because it zeroes groupID and isLocked, which identify takes from the
// item.
void OVLObject::setDefaultPlacement()
{
    layerID = groupID = 0;
    isLocked = isFlippedHorizontal = 0;
    croppingRect[0] = croppingRect[1] = 0;
    croppingRect[2] = croppingRect[3] = 10000;
    hyperlinkStrLen = 0;
    hyperlinkStr.clear();
}

void OVLObject::identify(const ShapeBaseItem *item, int id)
{
    iObjectID = id;
    groupID = item->getGroupId();
    isLocked = item->m_locked ? 1 : 0;
    sClientAppVersion = CNativeFormat::CurrentVersion;
}

// Takes the drawing method as a member pointer, so that strokes and texts share the checks. With
// no window (in release builds) or no current page, nothing is drawn.
void OVLObject::drawOnCurrentPage(NativeDocumentWindow *window, void (PageScene::*draw)(OVLObject *))
{
    Q_ASSERT(window);
    if (PageScene *p = window ? window->documentCurrentPage() : nullptr)
        (p->*draw)(this);
}

// ---------------------------------------------------------------- stroke

OVLStroke::OVLStroke(const CNativeFormat &nf, OVLPage *owner)
{
    const CNativeFormat::Stroke &r = *nf.m_stroke;
    commonFromRecord(r, owner);
    static_cast<CNativeFormat::StrokeFields &>(*this) = r;
    const double m = scale_Main / 1000.0;
    // Scales are stored in thousandths. A width scale that is not positive, such as the default
    // -1000, means the pen follows the main scale: with scale_Main 2000 a pen width of 3 becomes
    // 6.
    const double w = scale_Width > 0 ? scale_Width / 1000.0 : m;
    penWidth = trunc32(static_cast<uint32_t>(r.iPenWidth) * w);
    penColorBytes = r.iPenColor;
    const QPointF centre(iXPos, iYPos);
    points.reserve(static_cast<int>(r.points.size()));
    for (const CNativeFormat::Point32 &sp : r.points) {
        // Offsets are stored in tenths, so 25 shifts a point by 2.5. They are added before the
        // transformation and are therefore scaled and rotated about the stroke's position together
        // with the point.
        QPointF p(offset_Horizontal / 10.0 + sp.x, offset_Vertical / 10.0 + sp.y);
        ShapeBaseItem::transformPoint(p, centre, m, rotation);
        points.append(QPoint(trunc32(p.x()), trunc32(p.y())));
    }
    // The rotation and the main scale now live in the points.
    rotation = 0;
}

void OVLStroke::setDefault()
{
    iHorizontalSize = iVerticalSize = 0;
    setDefaultPlacement();
    offset_Horizontal = offset_Vertical = 0;
    scale_Main = 1000;
    scale_Y = -1000;
    scale_Width = -1000;
    iPenNumber = 7680;
    iReserved1 = 0;
    iTimeStamp = 0;
}

OVLStroke::OVLStroke(ShapePenItem *item, int id)
{
    Q_ASSERT(item);
    setDefault();
    identify(item, id);
    iXPos = trunc32(item->pos().x());
    iYPos = trunc32(item->pos().y());
    const QRectF b = item->boundingRect();
    iLeft = trunc32(b.left());
    iTop = trunc32(b.top());
    iRight = trunc32(b.left() + b.width());
    iBottom = trunc32(b.top() + b.height());
    rotation = trunc32(item->rotation());
    penWidth = item->m_pen.width();
    penColorBytes = toARGB(convertQColorToARGB(item->m_pen.color()));
    // Highlighter strokes are stored with alpha 153 of 255, that is 60 percent, whatever alpha the
    // pen's colour has.
    if (item->m_mode == ShapeMode::Highlighter)
        penColorBytes.alpha = 153;
    sNumberOfPts = static_cast<uint16_t>(item->m_points.size());
    QPointF pos, origin;
    double gs, gr;
    // The width below is multiplied by gs and the points are moved by pos even when this returns
    // false, which works because the results are then 1 and 0. In a group each point is first
    // scaled and rotated about the group's origin and then moved by its position.
    const bool grouped = getGroupData(item, pos, origin, gs, gr);
    penWidth = trunc32(penWidth * gs);
    points.reserve(item->m_points.size());
    for (QPointF p : item->m_points) {
        if (grouped)
            ShapeBaseItem::transformPoint(p, origin, gs, gr);
        points.append(QPoint(trunc32(p.x() + pos.x()), trunc32(p.y() + pos.y())));
    }
}

QColor OVLStroke::penColor() const
{
    return convertARGBToQColor(penColorBytes);
}

void OVLStroke::addOVLObject(NativeDocumentWindow *window)
{
    drawOnCurrentPage(window, &PageScene::drawOVLStrokeItem);
}

bool OVLStroke::saveOVLObject(CNativeFormat &nf, std::ostream &out)
{
    CNativeFormat::Stroke &r = *nf.m_stroke;
    commonToRecord(r);
    static_cast<CNativeFormat::StrokeFields &>(r) = *this;
    r.iPenWidth = penWidth;
    r.iPenColor = penColorBytes;
    r.iXPos2 = iXPos;
    r.iYPos2 = iYPos;
    // Counted from the points, and placed after the assignment of the stroke fields, which would
    // otherwise put the older count back.
    r.sNumberOfPts = static_cast<uint16_t>(points.size());
    // A failed write leaves the record unreset, so points of an earlier stroke could still be in
    // it.
    r.points.clear();
    r.points.reserve(static_cast<size_t>(points.size()));
    for (const QPoint &p : points)
        r.points.push_back(CNativeFormat::Point32{p.x(), p.y()});
    return writeRecord(nf, out, "CWBMouseStroke", r);
}

// ----------------------------------------------------------------- shape

namespace {
struct ShapeKind
{
    ShapeMode::Mode mode;
    uint8_t type, subType, semi;
};
// One row per mode that can be stored; setOVLShapeMode searches it. ShadedEllipse, for example, is
// type 2, sub-type 5, semi-transparent 1. getOVLShapeMode decodes the same values with its own
// switch, so a new row needs a matching case there.
const ShapeKind shapeKinds[] = {
    {ShapeMode::Line, 0, 3, 0},
    {ShapeMode::ArrowTo, 0, 0, 0},
    {ShapeMode::ArrowBoth, 0, 2, 0},
    {ShapeMode::Rectangle, 1, 4, 0},
    {ShapeMode::FilledRectangle, 1, 5, 0},
    {ShapeMode::ShadedRectangle, 1, 5, 1},
    {ShapeMode::Ellipse, 2, 4, 0},
    {ShapeMode::FilledEllipse, 2, 5, 0},
    {ShapeMode::ShadedEllipse, 2, 5, 1},
};
bool isLineMode(ShapeMode::Mode m)
{
    return m == ShapeMode::Line || m == ShapeMode::ArrowTo || m == ShapeMode::ArrowBoth;
}
} // namespace

OVLShape::OVLShape(const CNativeFormat &nf, OVLPage *owner)
{
    const CNativeFormat::Shape &r = *nf.m_shape;
    commonFromRecord(r, owner);
    static_cast<CNativeFormat::ShapeFields &>(*this) = r;
    color = r.iObjColor;
}

// A mode without a row in the table leaves type and sub-type as they were and clears just the
// transparency.
void OVLShape::setOVLShapeMode(ShapeMode::Mode mode)
{
    Q_ASSERT_X(mode != ShapeMode::UnKnown, "OVLShape::setOVLShapeMode", "mode != ShapeMode::UnKnown");
    isSemiTransparent = 0;
    for (const ShapeKind &k : shapeKinds) {
        if (k.mode == mode) {
            bShapeType = k.type;
            bShapeSubType = k.subType;
            isSemiTransparent = k.semi;
            return;
        }
    }
}

// Accepts more than the table writes: sub-type 1 of a line also reads as ArrowTo, sub-types from 3
// up as Line, and a rectangle or ellipse with a sub-type other than 5 as its outline. An unknown
// type gives UnKnown, which setOVLShapeMode asserts against.
ShapeMode::Mode OVLShape::getOVLShapeMode() const
{
    switch (bShapeType) {
    case 0:
        if (bShapeSubType == 0 || bShapeSubType == 1)
            return ShapeMode::ArrowTo;
        return bShapeSubType == 2 ? ShapeMode::ArrowBoth : ShapeMode::Line;
    case 1:
        if (bShapeSubType == 5)
            return isSemiTransparent ? ShapeMode::ShadedRectangle : ShapeMode::FilledRectangle;
        return ShapeMode::Rectangle;
    case 2:
        if (bShapeSubType == 5)
            return isSemiTransparent ? ShapeMode::ShadedEllipse : ShapeMode::FilledEllipse;
        return ShapeMode::Ellipse;
    default:
        return ShapeMode::UnKnown;
    }
}

OVLShape::OVLShape(ShapeItem *item, int id)
{
    Q_ASSERT(item);
    const ShapeMode::Mode mode = item->m_mode;
    setOVLShapeMode(mode);
    setDefaultPlacement();
    identify(item, id);
    const QPen pen = item->pen();
    // A shape has a single stored colour: the pen's, or the brush's when the shape is drawn
    // without an outline.
    color = rgbaBytes(pen.style() != Qt::NoPen ? pen.color() : item->brush().color());
    sLineWidth = static_cast<int16_t>(pen.width());
    isSmooth = 1;

    QPointF P = item->pos();
    QPointF pos, origin;
    double gs, gr;
    const bool grouped = getGroupData(item, pos, origin, gs, gr);
    if (grouped)
        P += pos;
    QRectF R = item->getItemRect(mode);
    rotation = trunc32(item->rotation() + gr);
    // An all-zero rectangle counts as not set, and the bounding rectangle stands in for it,
    // reduced by a margin: 10 on each side for arrows, 3 for other shapes. An arrow's inner line
    // with bounds 0, 0, 100, 60 gives 10, 10, 80, 40.
    if (R.x() == 0 && R.y() == 0 && R.width() == 0 && R.height() == 0) {
        if (mode == ShapeMode::ArrowTo || mode == ShapeMode::ArrowBoth) {
            const QRectF l = item->innerLine() ? item->innerLine()->boundingRect() : QRectF();
            R = QRectF(l.x() + 10, l.y() + 10, l.width() - 20, l.height() - 20);
        } else {
            R = item->boundingRect().adjusted(3, 3, -3, -3);
        }
    } else if (!grouped) {
        R.translate(P);
    }
    // Rectangle and position move together by the distance the rectangle's corner travels when
    // turned about its centre. For 100 by 50 turned by 180 degrees that is 100 to the right and 50
    // down.
    if (item->isRectType() && !grouped && item->rotation() != 0) {
        QPointF q(0, 0);
        ShapeBaseItem::transformPoint(q, QPointF(R.width() / 2, R.height() / 2), 1.0, item->rotation());
        R.translate(q);
        P += q;
    }
    iStartX = iLeft = trunc32(R.x());
    iStartY = iTop = trunc32(R.y());
    iEndX = iRight = trunc32(R.x() + R.width());
    iEndY = iBottom = trunc32(R.y() + R.height());
    iXPos = trunc32(P.x());
    iYPos = trunc32(P.y());
    // Edges clamped to opposite ends of the range lie further apart than
    // the field holds: the difference is taken wide, as the reader takes it,
    // and clamped like the edges.
    iHorizontalSize = trunc32(std::abs(double(iRight) - iLeft));
    iVerticalSize = trunc32(std::abs(double(iBottom) - iTop));
    // A rectangle cannot tell which way a line points, so start and end come from the item. The
    // group's transformation goes into these points, and rotation is set to 0 so that it is not
    // applied twice.
    if (isLineMode(mode)) {
        rotation = 0;
        QPointF S = item->getStartPoint();
        QPointF E = item->getEndPoint();
        if (grouped) {
            ShapeBaseItem::transformPoint(S, origin, gs, gr);
            ShapeBaseItem::transformPoint(E, origin, gs, gr);
            S += pos;
            E += pos;
        }
        iStartX = trunc32(S.x());
        iStartY = trunc32(S.y());
        iEndX = trunc32(E.x());
        iEndY = trunc32(E.y());
        // Coordinates are clamped to the 32-bit range; the next pixel of
        // the largest one stays on it.
        iXPos = iLeft < std::numeric_limits<int>::max() ? iLeft + 1 : iLeft;
        iYPos = iTop < std::numeric_limits<int>::max() ? iTop + 1 : iTop;
        iHorizontalSize = iVerticalSize = 0;
    } else if (grouped) {
        R.setWidth(R.width() * gs);
        R.setHeight(R.height() * gs);
        const QPointF T = item->group() ? item->group()->mapToScene(item->pos()) : item->pos();
        iLeft = iStartX = trunc32(T.x());
        iTop = iStartY = trunc32(T.y());
        iRight = iEndX = trunc32(R.width() + R.x() + T.x());
        iBottom = iEndY = trunc32(R.height() + R.y() + T.y());
        rotation = trunc32(item->rotation() + gr);
    }
}

// Unlike drawOnCurrentPage, this accepts a missing window without an assertion.
void OVLShape::addOVLObject(NativeDocumentWindow *window)
{
    if (!window)
        return;
    if (PageScene *p = window->documentCurrentPage())
        p->drawOVLShapeItem(this);
}

bool OVLShape::saveOVLObject(CNativeFormat &nf, std::ostream &out)
{
    CNativeFormat::Shape &r = *nf.m_shape;
    commonToRecord(r);
    static_cast<CNativeFormat::ShapeFields &>(r) = *this;
    r.iObjColor = color;
    return writeRecord(nf, out, "CWBShape", r);
}

// ------------------------------------------------------------------ text

OVLText::OVLText(const CNativeFormat &nf, OVLPage *owner)
{
    const CNativeFormat::Text &r = *nf.m_text;
    commonFromRecord(r, owner);
    // Records up to version 784 take their position from the upper left corner, unless that is 0,
    // 0. This has to follow commonFromRecord, which sets iXPos and iYPos from the record.
    if (!(r.sClientAppVersion > 784 || (r.iLeft == 0 && r.iTop == 0))) {
        iXPos = r.iLeft;
        iYPos = r.iTop;
    }
    static_cast<CNativeFormat::TextFields &>(*this) = r;
    textColorBytes = r.color;
    text = r.strCharacters;
    if (cSizeOfFontFaceName > 0)
        faceName = r.strFontFaceName;
    fillColorBytes = r.iFillColor;
    // The alpha byte doubles as a flag here: 0 means the colour is set, and convertARGBToQColor
    // reads the same 0 as opaque. The record's default fill and border have alpha 1 and so count
    // as not set.
    fillSet = r.iFillColor.alpha == 0;
    borderColorBytes = r.iBorderColor;
    borderSet = r.iBorderColor.alpha == 0;
    bold = iFontWeight > 400;
    // The scale is stored in thousandths, 1500 for 1.5, and is used from version 785 on; older
    // records get 1.0.
    scale = r.sClientAppVersion > 784 ? r.m_scale / 1000.0 : 1.0;
    writtenOnMac = nf.m_versionType2->lastModifierWasMac;
}

void OVLText::setDefault()
{
    sClientAppVersion = CNativeFormat::CurrentVersion;
    iObjectID = 1;
    iXPos = iLeft = 447;
    iYPos = iTop = 323;
    iRight = 785;
    iBottom = 379;
    rotation = 0;
    iHorizontalSize = 32;
    iVerticalSize = 97;
    setDefaultPlacement();
    text.clear();
    sNumOfChars = 0;
    iFontHeight = -16;
    iFontWidth = iFontEscapement = iFontOrientation = iFontWeight = 0;
    cFontItalic = cFontUnderline = cFontStrikeout = cFontCharset = 0;
    cFontOutPrecision = 3;
    cFontClipPrecision = 2;
    cFontQuality = 1;
    cFontPitchAndFamily = 0;
    faceName = "Arial";
    cSizeOfFontFaceName = 5;
    iTimeStamp = 40436;
    iTextBoxSize = 32;
}

// Keeps characters below 256 as single bytes and writes the rest as numeric HTML references, so
// the euro sign becomes &#8364;. Going through UCS-4 turns a surrogate pair into one reference
// instead of two invalid ones.
std::string OVLText::toLatin1Html(const QString &html)
{
    std::string out;
    out.reserve(static_cast<size_t>(html.size()));
    for (uint c : html.toUcs4()) {
        if (c < 256)
            out.push_back(static_cast<char>(c));
        else
            out += "&#" + std::to_string(c) + ";";
    }
    return out;
}

OVLText::OVLText(ShapeTextItem *item, int id)
{
    if (!item)
        return;
    writtenOnMac = false;
    // The defaults come first; what the item supplies overwrites them below. A null item has
    // already returned, without even these.
    setDefault();
    iObjectID = id;
    groupID = item->getGroupId();
    isLocked = item->m_locked ? 1 : 0;
    QPointF P = item->pos();
    QPointF pos, origin;
    double gs, gr;
    // Mapping the item's origin to the scene already takes in the whole group, so pos and origin
    // go unused here; gs and gr are still needed for size and rotation.
    if (getGroupData(item, pos, origin, gs, gr))
        P = item->mapToScene(QPointF(0, 0));
    iXPos = trunc32(P.x());
    iYPos = trunc32(P.y());
    const QRectF B = item->boundingRect();
    const double s = item->scale();
    // The stored edges include both scales: a bounding width of 200 with item scale 1.5 and group
    // scale 2 gives 600. unScale works on these edges when the text is saved.
    const double height = gs * (B.height() * s);
    const double width = gs * s * B.width();
    rotation = trunc32(std::fmod(item->rotation() + gr, 360.0));
    iLeft = iXPos;
    iTop = iYPos;
    iRight = trunc32(width + iXPos);
    iBottom = trunc32(height + iYPos);
    textColorBytes = rgbaBytes(item->defaultTextColor());
    text = toLatin1Html(item->toHtml());
    sNumOfChars = static_cast<uint16_t>(std::min<size_t>(text.size(), 65535));
    const QFont font = item->font();
    iFontWeight = font.weight() * 10;
    bold = iFontWeight > 400;
    cFontItalic = font.style() != QFont::StyleNormal ? 1 : 0;
    cFontUnderline = font.underline() ? 1 : 0;
    cFontStrikeout = font.strikeOut() ? 1 : 0;
    iFontHeight = font.pointSize();
    const std::string family = latin1(font.family());
    // The length field is a signed byte, so a name over 127 bytes is stored as no name at all.
    if (family.empty() || family.size() > 127) {
        faceName.clear();
        cSizeOfFontFaceName = 0;
    } else {
        faceName = family;
        cSizeOfFontFaceName = static_cast<int8_t>(family.size());
    }
    fillColorBytes = rgbaBytes(item->m_bgColor);
    fillSet = item->m_bgSet;
    borderColorBytes = rgbaBytes(item->m_borderColor);
    borderSet = item->m_borderSet;
    scale = item->scale();
}

QColor OVLText::textColor() const
{
    return convertARGBToQColor(textColorBytes);
}
QColor OVLText::fillColor() const
{
    return convertARGBToQColor(fillColorBytes);
}
QColor OVLText::borderColor() const
{
    return convertARGBToQColor(borderColorBytes);
}

QFont OVLText::textFont() const
{
    QFont f;
    f.setWeight(bold ? 75 : 50);
    f.setFamily(QString::fromLatin1(faceName.c_str()));
    // Negative heights count by their amount, so the default -16 gives 16 points. The smallest
    // 32-bit value has no positive counterpart and is treated as 0, which leaves QFont's own size
    // in place.
    const int size = iFontHeight == std::numeric_limits<int32_t>::min() ? 0 : std::abs(iFontHeight);
    if (size > 0)
        f.setPointSize(std::min(size, 4096));
    // Bounded because a record may hold any number: 0 gives weight 1 and 2000 gives 99.
    f.setWeight(qBound(1, iFontWeight / 10, 99));
    f.setItalic(cFontItalic != 0);
    f.setUnderline(cFontUnderline != 0);
    f.setStrikeOut(cFontStrikeout != 0);
    return f;
}

// The differences are taken as doubles, since edges far apart would overflow 32 bits. Swapped
// edges still give a positive size, measured from iLeft and iTop: left 100 and right 40 give x 100
// and width 60.
QRectF OVLText::getRect() const
{
    return QRectF(iLeft, iTop, std::abs(double(iRight) - iLeft), std::abs(double(iBottom) - iTop));
}

// Shrinks the rectangle about its centre. At scale 2, the edges 100 and 700 have centre 400 and
// half width 300, which becomes 150, so they end at 250 and 550. It changes the object itself, so
// calling it again shrinks the rectangle again.
void OVLText::unScale()
{
    const double s = getScale();
    auto shrink = [s](int32_t &lo, int32_t &hi) {
        const int64_t h = (int64_t(hi) - lo) / 2;
        const int64_t c = lo + h;
        const int64_t d = trunc32(h / s);
        lo = static_cast<int32_t>(qBound<int64_t>(INT32_MIN, c - d, INT32_MAX));
        hi = static_cast<int32_t>(qBound<int64_t>(INT32_MIN, c + d, INT32_MAX));
    };
    shrink(iLeft, iRight);
    shrink(iTop, iBottom);
}

bool OVLText::isRTFtextFormat(const QString &t)
{
    return t.contains(QLatin1String("{\\rtf1\\")) && t.contains(QLatin1String("{\\fonttbl"));
}

// The document type must stand at the very start, as in the output of Qt's toHtml, whereas the RTF
// marks may appear anywhere in the text.
bool OVLText::isHTMLtextFormat(const QString &t)
{
    return t.startsWith(QLatin1String("<!DOCTYPE HTML PUBLIC")) && t.contains(QLatin1String("<html>"))
        && t.contains(QLatin1String("</html>"));
}

void OVLText::addOVLObject(NativeDocumentWindow *window)
{
    drawOnCurrentPage(window, &PageScene::drawOVLTextItem);
}

bool OVLText::saveOVLObject(CNativeFormat &nf, std::ostream &out)
{
    CNativeFormat::Text &r = *nf.m_text;
    // Must come before commonToRecord, which copies the edges into the record.
    unScale();
    commonToRecord(r);
    static_cast<CNativeFormat::TextFields &>(r) = *this;
    r.color = textColorBytes;
    r.strCharacters = text;
    r.sNumOfChars = static_cast<uint16_t>(std::min<size_t>(text.size(), 65535));
    r.strFontFaceName = faceName;
    r.cSizeOfFontFaceName = static_cast<int8_t>(faceName.size() <= 127 ? faceName.size() : 0);
    r.iFillColor = fillColorBytes;
    // Writes the flag the record constructor reads back: alpha 0 for a colour that is set.
    if (fillSet)
        r.iFillColor.alpha = 0;
    r.iBorderColor = borderColorBytes;
    if (borderSet)
        r.iBorderColor.alpha = 0;
    // Thousandths in an unsigned 16-bit field: 1.5 is stored as 1500, and a scale of 70 is held at
    // 65535.
    r.m_scale = static_cast<uint16_t>(qBound(0, trunc32(scale * 1000), 65535));
    return writeRecord(nf, out, "CWBText", r);
}
