#include "ovlobject.h"

#include "items/selectiongroup.h"
#include "items/shapebaseitem.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/webviewitem.h"
#include "scene/backgroundimage.h"
#include "scene/pagescene.h"
#include "storage/nativedocumentwindow.h"
#include "storage/ovlpage.h"

#include <imagebridge.h>

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Floating point to a stored integer: toward zero, and never outside the
// integer's range (damaged files carry any value).
int32_t trunc32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

ARGB rgbaBytes(const QColor &c)
{
    return ARGB{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.alpha())};
}

ShapeBaseItem *baseOf(QGraphicsItem *item)
{
    return dynamic_cast<ShapeBaseItem *>(item);
}

std::string latin1(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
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
        pos = group->pos() + p - q - item->pos();
    }
    return true;
}

void OVLObject::commonFromRecord(const CNativeFormat::DrawObject &r, OVLPage *owner)
{
    page = owner;
    static_cast<CNativeFormat::ObjectFields &>(*this) = r;
    rotation = trunc32(r.iAngle / 100.0);
    if (r.hyperlinkStrLen > 0) {
        hyperlinkStr = r.hyperlinkStr.substr(0, r.hyperlinkStr.find('\0'));
    } else {
        hyperlinkStrLen = 0;
        hyperlinkStr.clear();
    }
    sClientAppVersion = r.sClientAppVersion;
}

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

void OVLObject::setDefaultPlacement()
{
    layerID = groupID = 0;
    isLocked = isFlippedHorizontal = 0;
    croppingRect[0] = croppingRect[1] = 0;
    croppingRect[2] = croppingRect[3] = 10000;
    hyperlinkStrLen = 0;
    hyperlinkStr.clear();
}

PageScene *OVLObject::currentPage(NativeDocumentWindow *window) const
{
    Q_ASSERT(window);
    return window ? window->documentCurrentPage() : nullptr;
}

// ---------------------------------------------------------------- stroke

OVLStroke::OVLStroke(const CNativeFormat &nf, OVLPage *owner)
{
    const CNativeFormat::Stroke &r = *nf.m_stroke;
    commonFromRecord(r, owner);
    static_cast<CNativeFormat::StrokeFields &>(*this) = r;
    const double m = scale_Main / 1000.0;
    const double w = scale_Width > 0 ? scale_Width / 1000.0 : m;
    penWidth = trunc32(static_cast<uint32_t>(r.iPenWidth) * w);
    penColorBytes = r.iPenColor;
    const QPointF centre(iXPos, iYPos);
    points.reserve(static_cast<int>(r.points.size()));
    for (const CNativeFormat::Point32 &sp : r.points) {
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
    iObjectID = id;
    groupID = item->getGroupId();
    isLocked = item->m_locked ? 1 : 0;
    sClientAppVersion = CNativeFormat::CurrentVersion;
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
    if (item->m_mode == ShapeMode::Highlighter)
        penColorBytes.alpha = 153;
    sNumberOfPts = static_cast<uint16_t>(item->m_points.size());
    QPointF pos, origin;
    double gs, gr;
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
    if (PageScene *p = currentPage(window))
        p->drawOVLStrokeItem(this);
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
    r.sNumberOfPts = static_cast<uint16_t>(points.size());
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
    iObjectID = id;
    groupID = item->getGroupId();
    isLocked = item->m_locked ? 1 : 0;
    sClientAppVersion = CNativeFormat::CurrentVersion;
    const QPen pen = item->pen();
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
    fillSet = r.iFillColor.alpha == 0;
    borderColorBytes = r.iBorderColor;
    borderSet = r.iBorderColor.alpha == 0;
    bold = iFontWeight > 400;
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
    setDefault();
    iObjectID = id;
    groupID = item->getGroupId();
    isLocked = item->m_locked ? 1 : 0;
    QPointF P = item->pos();
    QPointF pos, origin;
    double gs, gr;
    if (getGroupData(item, pos, origin, gs, gr))
        P = item->mapToScene(QPointF(0, 0));
    iXPos = trunc32(P.x());
    iYPos = trunc32(P.y());
    const QRectF B = item->boundingRect();
    const double s = item->scale();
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
    const int size = iFontHeight == std::numeric_limits<int32_t>::min() ? 0 : std::abs(iFontHeight);
    if (size > 0)
        f.setPointSize(std::min(size, 4096));
    f.setWeight(qBound(1, iFontWeight / 10, 99));
    f.setItalic(cFontItalic != 0);
    f.setUnderline(cFontUnderline != 0);
    f.setStrikeOut(cFontStrikeout != 0);
    return f;
}

QRectF OVLText::getRect() const
{
    return QRectF(iLeft, iTop, std::abs(double(iRight) - iLeft), std::abs(double(iBottom) - iTop));
}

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

bool OVLText::isHTMLtextFormat(const QString &t)
{
    return t.startsWith(QLatin1String("<!DOCTYPE HTML PUBLIC")) && t.contains(QLatin1String("<html>"))
        && t.contains(QLatin1String("</html>"));
}

void OVLText::addOVLObject(NativeDocumentWindow *window)
{
    if (PageScene *p = currentPage(window))
        p->drawOVLTextItem(this);
}

bool OVLText::saveOVLObject(CNativeFormat &nf, std::ostream &out)
{
    CNativeFormat::Text &r = *nf.m_text;
    unScale();
    commonToRecord(r);
    static_cast<CNativeFormat::TextFields &>(r) = *this;
    r.color = textColorBytes;
    r.strCharacters = text;
    r.sNumOfChars = static_cast<uint16_t>(std::min<size_t>(text.size(), 65535));
    r.strFontFaceName = faceName;
    r.cSizeOfFontFaceName = static_cast<int8_t>(faceName.size() <= 127 ? faceName.size() : 0);
    r.iFillColor = fillColorBytes;
    if (fillSet)
        r.iFillColor.alpha = 0;
    r.iBorderColor = borderColorBytes;
    if (borderSet)
        r.iBorderColor.alpha = 0;
    r.m_scale = static_cast<uint16_t>(qBound(0, trunc32(scale * 1000), 65535));
    return writeRecord(nf, out, "CWBText", r);
}

// ----------------------------------------------------------------- image

void OVLImage::setDefault()
{
    rotation = 0;
    setDefaultPlacement();
    iImageWidth = iImageHeight = 48;
    iKeepAspectRatio = 1;
    bitmap.clear();
    metafile.clear();
    iMetafileImageSize = 0;
    sMetafileCompressionType = 0;
    iTimeStamp = 0;
    m_resampled = 0;
    m_imageTransparency = 100;
    m_scaleType = m_hasColor = m_hasGrid = m_colorType = m_gridType = 0;
    m_solidColor = ARGB{255, 255, 255, 0};
    m_colorGradient = ARGB{131, 172, 233, 0};
    m_colorGradient2 = ARGB{18, 61, 14, 0};
    m_gridColor = ARGB{144, 144, 144, 0};
    m_gridLinesWidth = 1;
    m_gridTransparency = 100;
    m_useTransparencyColor = 0;
    transparencyColors.clear();
    m_transparencyAll = 100;
}

void OVLImage::imageFromRecord(const CNativeFormat::Image &r)
{
    static_cast<CNativeFormat::ImageFields &>(*this) = r;
    bitmap = r.bufBitmapImage;
    metafile = r.bufMetafile;
    transparencyColors.clear();
    for (uint32_t c : r.transparencyColors)
        transparencyColors.append(c);
    background = false;
}

OVLImage::OVLImage(const CNativeFormat &nf, OVLPage *owner)
{
    const CNativeFormat::Image &r = *nf.m_image;
    commonFromRecord(r, owner);
    imageFromRecord(r);
    if (m_resampled == 0 && owner) {
        const int64_t bw = owner->boardWidth();
        const int64_t bh = owner->boardHeight();
        if (int64_t(iImageWidth) > 100 * bw || int64_t(iImageHeight) > 100 * bh)
            m_resampled = 1;
    }
    displayScale = 1.0;
    const double w = std::abs(double(iRight) - iLeft);
    const double h = std::abs(double(iBottom) - iTop);
    if (w != 0 && h != 0 && iImageWidth != 0 && iImageHeight != 0 && sClientAppVersion >= 784)
        displayScale = std::max(iImageHeight / h, iImageWidth / w);
}

OVLImage::OVLImage(const CNativeFormat::Image &r)
{
    iObjectID = r.iObjectID;
    sClientAppVersion = r.sClientAppVersion;
    imageFromRecord(r);
}

void OVLImage::setPictureFromPixmap(const QPixmap &pixmap, const char *noPixmap, const char *noImage,
                                    const char *noBytes)
{
    bitmap.clear();
    if (pixmap.isNull()) {
        qDebug() << noPixmap;
        return;
    }
    const QImage image = pixmap.toImage();
    if (image.isNull()) {
        qDebug() << noImage;
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        qDebug() << noBytes;
        return;
    }
    bitmap.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
}

OVLImage::OVLImage(ShapeItem *item, int id)
{
    Q_ASSERT(item);
    Q_ASSERT_X(item->m_mode == ShapeMode::Image, "OVLImage", "mode == ShapeMode::Image");
    const QRectF B0 = item->boundingRect();
    QRectF B = B0;
    QPointF P = item->pos() + item->getImagePos();
    QPointF pos, origin;
    double gs, gr;
    const bool grouped = getGroupData(item, pos, origin, gs, gr);
    const double a = item->rotation() + gr;
    const double s = item->scale();
    const double height = gs * (B.height() * s);
    const double width = gs * s * B.width();
    const QPointF Pt(trunc32(P.x()), trunc32(P.y()));
    if (!grouped) {
        P.setX(Pt.x() - (width - B.width()) / 2);
        P.setY(Pt.y() - (height - B.height()) / 2);
    } else {
        P = item->group() ? item->group()->mapToScene(Pt) : Pt;
        if (s != 1) {
            P.setX(P.x() - (s * B.width() - B.width()) / 2);
            P.setY(P.y() - (s * B.height() - B.height()) / 2);
        }
    }
    iXPos = trunc32(P.x());
    iYPos = trunc32(P.y());
    if (item->rotation() != 0) {
        QPointF q(0, 0);
        ShapeBaseItem::transformPoint(q, QPointF(width / 2, height / 2), 1.0, item->rotation());
        B.translate(q);
        iXPos = trunc32(q.x() + iXPos);
        iYPos = trunc32(iYPos + q.y());
    }
    iLeft = trunc32(B.x());
    iTop = trunc32(B.y());
    iRight = trunc32(B.x() + width);
    iBottom = trunc32(height + B.y());
    rotation = trunc32(a);
    qDebug() << " Image scale " << s * gs << ", group scale " << gs;
    iHorizontalSize = iVerticalSize = 0;
    iObjectID = id;
    groupID = item->getGroupId();
    isLocked = item->m_locked ? 1 : 0;
    iImageWidth = trunc32(width);
    iImageHeight = trunc32(height);
    iKeepAspectRatio = 1;
    sClientAppVersion = CNativeFormat::CurrentVersion;
    croppingRect[2] = croppingRect[3] = 10000;
    const QPixmap pixmap = item->innerPixmap() ? item->innerPixmap()->pixmap() : QPixmap();
    setPictureFromPixmap(pixmap, "There is no pixmap in current image object to save.",
                         "Cannot get valid image in OVLImage", "Cannot convert image to character array.");
    if (bitmap.empty()) {
        m_imageTransparency = m_transparencyAll = 0;
        m_gridLinesWidth = 0;
        m_gridTransparency = 0;
        m_solidColor = m_colorGradient = m_colorGradient2 = m_gridColor = ARGB();
        return;
    }
    iMetafileImageSize = 0;
    sMetafileCompressionType = 0;
    iTimeStamp = 0;
    m_resampled = 0;
    m_imageTransparency = 100;
    m_scaleType = m_hasColor = m_hasGrid = m_colorType = 0;
    m_solidColor = ARGB{255, 255, 255, 0};
    m_colorGradient = ARGB{131, 172, 233, 0};
    m_colorGradient2 = ARGB{18, 61, 14, 0};
    m_gridColor = ARGB{144, 144, 144, 0};
    m_gridType = 0;
    m_gridLinesWidth = 10;
    m_gridTransparency = 100;
    m_useTransparencyColor = 0;
    transparencyColors.clear();
    m_transparencyAll = static_cast<uint8_t>(qBound(0, trunc32(item->opacity() * 100), 255));
    background = false;
}

OVLImage::OVLImage(QGraphicsItem *backgroundItem, int id, PageScene *scenePage)
{
    setDefault();
    iObjectID = id;
    iKeepAspectRatio = 1;
    sClientAppVersion = CNativeFormat::CurrentVersion;
    auto *item = dynamic_cast<BackgroundImage *>(backgroundItem);
    if (!item) {
        const QRect R = scenePage ? scenePage->getParentRect() : QRect();
        iXPos = iLeft = R.left();
        iYPos = iTop = R.top();
        iRight = R.right() + 1;
        iBottom = R.bottom() + 1;
        iHorizontalSize = R.right() + 1 - R.left();
        iVerticalSize = R.bottom() + 1 - R.top();
    } else {
        iXPos = iLeft = trunc32(item->pos().x());
        iYPos = iTop = trunc32(item->pos().y());
        iRight = iXPos + item->m_pageSize.width();
        iBottom = iYPos + item->m_pageSize.height();
        rotation = trunc32(item->rotation());
        qDebug().noquote() << QString::asprintf("Image scale value is :%f", item->scale());
        iHorizontalSize = item->m_pageSize.width();
        iVerticalSize = item->m_pageSize.height();
        // The picture as it was given, not as it was fitted to the page.
        const QPixmap pixmap = item->m_image.isNull() ? item->m_pixmap : QPixmap::fromImage(item->m_image);
        setPictureFromPixmap(pixmap, "There is no pixmap in background setting to save.",
                             "Cannot get valid image in background settings.",
                             "Cannot convert background image to character string.");
        iImageWidth = pixmap.width();
        iImageHeight = pixmap.height();
    }
    if (scenePage)
        m_resampled = scenePage->m_resampled ? 1 : 0;
    if (item) {
        qDebug().noquote() << QString::asprintf("Opacity=%d", trunc32(item->m_transparency));
        m_imageTransparency = static_cast<uint8_t>(qBound(0, trunc32(item->m_transparency * 100), 100));
        m_scaleType = static_cast<uint8_t>(item->m_scaleMode);
    }
    if (scenePage) {
        m_hasColor = scenePage->hasBackgroundColor() ? 1 : 0;
        m_hasGrid = scenePage->m_hasGrid ? 1 : 0;
        m_colorType = 1;
        if (scenePage->m_solidBackground && scenePage->m_solidColor.isValid()) {
            m_colorType = 0;
            m_solidColor = toARGB(convertQColorToARGB(scenePage->m_solidColor));
        }
        if (m_hasColor && m_colorType == 1) {
            if (scenePage->m_gradientTopColor.isValid())
                m_colorGradient = toARGB(convertQColorToARGB(scenePage->m_gradientTopColor));
            if (scenePage->m_gradientBottomColor.isValid())
                m_colorGradient2 = toARGB(convertQColorToARGB(scenePage->m_gradientBottomColor));
        }
    }
    if (item)
        m_gridType = static_cast<uint8_t>(item->m_gridStyle);
    if (scenePage && scenePage->m_hasGrid) {
        const QColor grid = item ? item->m_gridColor : scenePage->m_gridColor;
        if (grid.isValid())
            m_gridColor = toARGB(convertQColorToARGB(grid));
    }
    if (item) {
        m_gridLinesWidth = static_cast<int16_t>(qBound(0, item->m_lineWidth * 10, 32767));
        m_gridTransparency = static_cast<uint8_t>(qBound(0, trunc32(item->m_gridTransparency * 100), 100));
    }
    background = true;
}

void OVLImage::addOVLObject(NativeDocumentWindow *window)
{
    if (PageScene *p = currentPage(window))
        p->drawOVLImageItem(this);
}

void OVLImage::fillImageRecord(CNativeFormat::Image &r) const
{
    static_cast<CNativeFormat::ImageFields &>(r) = *this;
    r.bufBitmapImage = bitmap;
    r.iBitmapImageSize = static_cast<int32_t>(bitmap.size());
    r.bufMetafile = metafile;
    r.iMetafileImageSize = metafile.empty() ? 0 : static_cast<int32_t>(metafile.size() + 2);
    r.transparencyColors.assign(transparencyColors.begin(), transparencyColors.end());
    r.m_transparencyColor_Size = static_cast<int16_t>(transparencyColors.size());
}

bool OVLImage::saveOVLObject(CNativeFormat &nf, std::ostream &out)
{
    CNativeFormat::Image &r = *nf.m_image;
    commonToRecord(r);
    fillImageRecord(r);
    if (!writeRecord(nf, out, background ? "CWBBgrBitmap" : "CWBImageObject", r)) {
        qDebug() << "Write OVL image failed.";
        return false;
    }
    return true;
}

QByteArray OVLImage::inflateImageData() const
{
    if (sMetafileCompressionType != 2202)
        return QByteArray(metafile.data(), static_cast<int>(metafile.size()));
    if (metafile.size() < 4)
        return QByteArray();
    const auto *b = reinterpret_cast<const unsigned char *>(metafile.data());
    const uint32_t n = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    if (n == 0 || n > MaxInflatedSize)
        return QByteArray();
    QByteArray out(static_cast<int>(n), Qt::Uninitialized);
    uLongf outLen = n;
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &outLen, b + 4,
                   static_cast<uLong>(metafile.size() - 4))
        != Z_OK)
        return QByteArray();
    out.resize(static_cast<int>(outLen));
    return out;
}

bool OVLImage::convertMetafileImage(QByteArray data)
{
    if (data.isEmpty())
        return false;
    // A private folder per conversion: no fixed names in the shared
    // temporary folder, and no stale picture from an earlier conversion.
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString source = dir.filePath(QStringLiteral("metafile.bin"));
    const QString target = dir.filePath(QStringLiteral("metafile.png"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return false;
    }
    data.clear();
    if (!convertMetafile(source, target))
        return false;
    QFile png(target);
    if (!png.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = png.readAll();
    if (bytes.isEmpty())
        return false;
    metafile.clear();
    iMetafileImageSize = 0;
    bitmap.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

// ----------------------------------------------------------------- flash

OVLFlash::OVLFlash(const CNativeFormat &nf, OVLPage *owner)
{
    const CNativeFormat::Flash &r = *nf.m_flash;
    commonFromRecord(r, owner);
    static_cast<CNativeFormat::FlashFields &>(*this) = r;
    isEmbedded = r.isEmbedded;
    if (r.fileNameLen > 0)
        fileName = QString::fromLatin1(r.fileNameStr.c_str());
    if (r.iFlashEndSigNum > 0)
        flashEndSig = r.flashEndSig;
    if (r.hasImage && r.image)
        image = std::make_unique<OVLImage>(*r.image);
}

OVLFlash::OVLFlash(WebViewItem *item, int id)
{
    setDefault();
    iObjectID = id;
    if (!item)
        return;
    groupID = item->getGroupId();
    isLocked = item->m_locked ? 1 : 0;
    double x = item->pos().x(), y = item->pos().y();
    QPointF groupPos, origin;
    double groupScale = 1.0, groupRotation = 0.0;
    if (getGroupData(item, groupPos, origin, groupScale, groupRotation)) {
        x += groupPos.x();
        y += groupPos.y();
    }
    iXPos = trunc32(x);
    iYPos = trunc32(y);
    const QRectF g = item->boundingRect();
    iLeft = trunc32(g.x());
    iHorizontalSize = trunc32(g.width());
    iRight = trunc32(g.x() + g.width());
    iTop = trunc32(g.y());
    iVerticalSize = trunc32(g.height());
    iBottom = trunc32(g.y() + g.height());
    fileName = item->m_fileName;
    type = static_cast<uint8_t>(item->m_kind);
    if (item->m_movieData.isEmpty() && item->m_kind > 0 && !item->m_fileName.isEmpty())
        item->createFlashMoviedata(item->m_fileName);
    const int length = qMin(item->m_movieLength, item->m_movieData.size());
    if (length > 0)
        movieData.assign(item->m_movieData.constData(), static_cast<size_t>(length));
}

void OVLFlash::setDefault()
{
    sClientAppVersion = CNativeFormat::CurrentVersion;
    iXPos = 0;
    iYPos = 79;
    iLeft = 0;
    iTop = 79;
    iRight = 640;
    iBottom = 559;
    rotation = 0;
    iHorizontalSize = 640;
    iVerticalSize = 480;
    setDefaultPlacement();
    iTimeStamp = 0;
    isEmbedded = 1;
    isDummyFlash = 0;
    hasImage = 0;
    flashEndSig.clear();
    image.reset();
}

QString OVLFlash::movieFileName(const QString &name)
{
    for (const char *ext : {".swf", ".flv"}) {
        const QString e = QString::fromLatin1(ext);
        if (name.endsWith(e, Qt::CaseInsensitive) && !name.endsWith(e) && !name.endsWith(e.toUpper()))
            return name.left(name.size() - e.size()) + e;
    }
    return name;
}

void OVLFlash::makeNativeFormatImage(CNativeFormat::Image *r) const
{
    if (!r || !image)
        return;
    commonToRecord(*r);
    r->sClientAppVersion = sClientAppVersion;
    image->fillImageRecord(*r);
}

void OVLFlash::addOVLObject(NativeDocumentWindow *window)
{
    if (PageScene *p = currentPage(window))
        p->drawOVLFlashItem(this);
}

bool OVLFlash::saveOVLObject(CNativeFormat &nf, std::ostream &out)
{
    CNativeFormat::Flash &r = *nf.m_flash;
    commonToRecord(r);
    static_cast<CNativeFormat::FlashFields &>(r) = *this;
    r.isEmbedded = isEmbedded;
    r.fileNameStr = latin1(movieFileName(fileName));
    r.fileNameLen = static_cast<int16_t>(r.fileNameStr.size());
    r.iDataLength = static_cast<int32_t>(movieData.size());
    r.hasImage = hasImage && image ? 1 : 0;
    r.iFlashEndSigNum = 7;
    r.flashEndSig = std::string("\x06"
                                "FlashE",
                                7);
    if (r.hasImage) {
        r.image = std::make_unique<CNativeFormat::Image>();
        r.image->sClientAppVersion = r.sClientAppVersion;
        makeNativeFormatImage(r.image.get());
        r.image->sClientAppVersion = r.sClientAppVersion;
    }
    return writeRecord(nf, out, "CWBFlashObject", r);
}
