/*
 * Draws a page's background: a picture, a grid of lines, or both with the grid on top. The picture
 * comes in as a pixmap, an image or a file path; updatePixmap() turns it into m_pixmap, scaled by
 * scaledForPage(), and paint() draws from that. Grid values are only stored, and paintLineGrid()
 * works out the lines at each paint. m_pageSize serves both parts.
 */
#include "backgroundimage.h"

#include "base/imagefile.h"
#include "base/shapemode.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QVector>

#include <algorithm>

namespace {

// Run by each constructor, so a copy gets an id of its own instead of the one it was copied from.
void initCommon(BackgroundImage *item)
{
    item->m_id = nextItemId();
    item->setFlag(QGraphicsItem::ItemIsMovable, false);
    item->setFlag(QGraphicsItem::ItemIsSelectable, false);
}

} // namespace

BackgroundImage::BackgroundImage(QPixmap &pixmap, int mode, int spare, double transparency,
                                 const QSize &pageSize, bool placed, int ratio, QGraphicsItem *parent,
                                 QGraphicsScene *scene)
    : QGraphicsPixmapItem(parent), m_scaleMode(mode), m_spare(spare), m_transparency(transparency),
      m_pageSize(pageSize), m_placed(placed), m_ratio(ratio)
{
    initCommon(this);
    // The unscaled original stays in m_image, so updatePixmap() can start from it and not from a
    // picture already scaled.
    m_image = pixmap.toImage();
    m_pixmap = pixmap;
    updatePixmap();
    attach(scene);
}

BackgroundImage::BackgroundImage(QImage *image, int mode, int spare, double transparency,
                                 const QSize &pageSize, bool placed, int ratio, QGraphicsItem *parent,
                                 QGraphicsScene *scene)
    : QGraphicsPixmapItem(parent), m_scaleMode(mode), m_spare(spare), m_transparency(transparency),
      m_pageSize(pageSize), m_placed(placed), m_ratio(ratio)
{
    initCommon(this);
    // The picture is shared, not copied (it detaches only when changed):
    // every page given the same picture, as a document's master page is,
    // holds it once.
    if (image && !image->isNull()) {
        m_image = *image;
        m_pixmap = QPixmap::fromImage(m_image);
    }
    updatePixmap();
    attach(scene);
}

BackgroundImage::BackgroundImage(const QString &path, int mode, int spare, double transparency,
                                 const QSize &pageSize, bool placed, int ratio, QGraphicsItem *parent,
                                 QGraphicsScene *scene)
    : QGraphicsPixmapItem(parent), m_fileName(path), m_scaleMode(mode), m_spare(spare),
      m_transparency(transparency), m_pageSize(pageSize), m_placed(placed), m_ratio(ratio)
{
    initCommon(this);
    updatePixmap();
    attach(scene);
}

// Takes the pixmap as it is: nothing is read or scaled, so it must already suit the page, as
// scaledForPage() would return it. The item joins no scene here.
BackgroundImage::BackgroundImage(const QString &path, const QPixmap &prepared, int mode, int spare,
                                 double transparency, const QSize &pageSize, bool placed, int ratio)
    : QGraphicsPixmapItem(nullptr), m_fileName(path), m_scaleMode(mode), m_spare(spare),
      m_transparency(transparency), m_pageSize(pageSize), m_placed(placed), m_ratio(ratio), m_pixmap(prepared)
{
    initCommon(this);
}

BackgroundImage::BackgroundImage(bool kind, const QColor &color, int lineWidth, int spacing,
                                 double transparency, const QSize &pageSize, int style, bool mark,
                                 QGraphicsItem *parent, QGraphicsScene *scene)
    : QGraphicsPixmapItem(parent), m_pageSize(pageSize), m_gridDrawn(true), m_gridKind(kind),
      m_gridColor(color), m_lineWidth(lineWidth), m_spacing(spacing), m_gridTransparency(transparency),
      m_gridStyle(style), m_gridMark(mark)
{
    initCommon(this);
    attach(scene);
}

// Makes deep copies, so neither item's picture depends on the other. m_pixmap is copied as it
// stands and needs no updatePixmap(). The grid values are not taken over.
BackgroundImage::BackgroundImage(const BackgroundImage &other, QGraphicsItem *parent, QGraphicsScene *scene)
    : QObject(nullptr), QGraphicsPixmapItem(parent), m_fileName(other.m_fileName),
      m_scaleMode(other.m_scaleMode), m_spare(other.m_spare), m_transparency(other.m_transparency),
      m_pageSize(other.m_pageSize), m_placed(other.m_placed), m_ratio(other.m_ratio),
      m_image(other.m_image.copy()), m_pixmap(other.m_pixmap.copy())
{
    initCommon(this);
    attach(scene);
}

// Takes over the grid values and, if m_image holds one, the picture, unscaled; the file name,
// scale mode and placement are left out. The flag says whether the grid is painted.
BackgroundImage::BackgroundImage(const BackgroundImage &other, bool drawn)
    : QObject(nullptr), QGraphicsPixmapItem(nullptr), m_pageSize(other.m_pageSize), m_gridDrawn(drawn),
      m_gridKind(other.m_gridKind), m_gridColor(other.m_gridColor), m_lineWidth(other.m_lineWidth),
      m_spacing(other.m_spacing), m_gridTransparency(other.m_gridTransparency),
      m_gridStyle(other.m_gridStyle), m_gridMark(other.m_gridMark)
{
    initCommon(this);
    if (!other.m_image.isNull()) {
        m_image = other.m_image.copy();
        m_pixmap = QPixmap::fromImage(m_image);
    }
}

BackgroundImage::~BackgroundImage()
{
    m_fileName.clear();
    m_pixmap = QPixmap();
    m_image = QImage();
}

void BackgroundImage::attach(QGraphicsScene *scene)
{
    // An item with a parent belongs to its parent's scene and is not added by itself.
    if (scene && !parentItem())
        scene->addItem(this);
}

// Replaces the whole grid and turns it on. The page size changes for the picture as well, since
// paintImage() places it by the same m_pageSize. No repaint is requested here.
void BackgroundImage::setLineGridInfo(bool kind, const QColor &color, int lineWidth, int spacing,
                                      double transparency, const QSize &pageSize, int style, bool mark)
{
    m_gridKind = kind;
    m_gridColor = color;
    m_lineWidth = lineWidth;
    m_spacing = spacing;
    m_spare = spacing;
    m_gridTransparency = transparency;
    m_pageSize = pageSize;
    m_gridStyle = style;
    m_gridMark = mark;
    m_gridDrawn = true;
}

// Changes the look only: spacing, page size and whether the grid is drawn stay as they were.
void BackgroundImage::setGridLineVariables(int style, int lineWidth, const QColor &color, double transparency)
{
    m_gridStyle = style;
    m_lineWidth = lineWidth;
    m_gridColor = color;
    m_gridTransparency = transparency;
}

void BackgroundImage::updatePixmap()
{
    if (!m_fileName.isEmpty() && m_pixmap.isNull()) {
        QImage decoded;
        if (readImageFile(m_fileName, &decoded))
            m_pixmap = QPixmap::fromImage(decoded);
    } else if (!m_image.isNull())
        m_pixmap = QPixmap::fromImage(m_image);
    if (!m_pixmap.isNull())
        m_pixmap = scaledForPage(m_pixmap, m_scaleMode, m_pageSize, m_ratio);
}

// For a picture of 3000 x 2000 and a page of 1200 x 900, mode 1 gives 1200 x 800, mode 2 gives
// 1200 x 900, and modes 0 and 3 with ratio 2 give 1500 x 1000. Ratios below 1 leave the picture as
// it is in those two modes, which also rules out a division by zero.
QPixmap BackgroundImage::scaledForPage(const QPixmap &picture, int mode, const QSize &pageSize, int ratio)
{
    if (picture.isNull())
        return picture;
    switch (mode) {
    case 1:
        return picture.scaled(pageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    case 2:
        return picture.scaled(pageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case 0:
    case 3:
        if (ratio >= 1) {
            const QSize reduced(qRound(double(picture.width()) / ratio),
                                qRound(double(picture.height()) / ratio));
            return picture.scaled(reduced, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return picture;
    default:
        return picture;
    }
}

void BackgroundImage::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // Grid lines run well past the page, so this clip is what cuts them off.
    if (option && option->exposedRect.width() > 0 && option->exposedRect.height() > 0)
        painter->setClipRect(option->exposedRect);
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (!m_pixmap.isNull())
        paintImage(painter);
    if (m_gridDrawn)
        paintLineGrid(painter);
}

void BackgroundImage::paintImage(QPainter *painter)
{
    // The value is used as an opacity, 1 being solid; the floor keeps the picture faintly visible
    // and is written back to the member.
    if (m_transparency < 0.1)
        m_transparency = 0.1;
    painter->setOpacity(m_transparency);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int W = m_pageSize.width();
    const int H = m_pageSize.height();
    const int w = m_pixmap.width();
    const int h = m_pixmap.height();
    if (!m_placed) {
        painter->drawPixmap(0, 0, m_pixmap);
        return;
    }
    switch (m_scaleMode) {
    case 0:
    case 1:
        // A picture larger than the page gets a negative offset and loses the same on both sides:
        // page width 1200 and picture width 1500 give -150.
        painter->drawPixmap((W - w) / 2, (H - h) / 2, m_pixmap);
        break;
    case 2:
        if (m_ratio >= 1)
            painter->drawPixmap(QRect(0, 0, W, H), m_pixmap);
        else
            painter->drawPixmap(QRect(0, 0, W + 40, H + 40), m_pixmap);
        break;
    case 3:
        if (m_ratio >= 1)
            painter->drawTiledPixmap(QRect(0, 0, W, H), m_pixmap, QPoint(0, 0));
        else
            painter->drawTiledPixmap(QRect(0, 0, 2 * W, 2 * H), m_pixmap, QPoint(0, 0));
        break;
    default:
        break;
    }
}

QPen BackgroundImage::gridPen(const QColor &color) const
{
    QPen pen(color);
    pen.setWidth(m_lineWidth);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    // The width counts in device pixels, so zooming does not thicken the lines.
    pen.setCosmetic(true);
    return pen;
}

void BackgroundImage::paintLineGrid(QPainter *painter)
{
    if (m_gridTransparency < 0.1)
        m_gridTransparency = 0.1;
    QColor color = m_gridColor;
    color.setAlphaF(color.alphaF() * m_gridTransparency);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(gridPen(color));
    painter->setBrush(Qt::NoBrush);

    // In 64 bits and with a bounded count: the spacing and the page size
    // may come from a damaged document.
    const qint64 s = m_spacing;
    const qint64 W = m_pageSize.width();
    const qint64 H = m_pageSize.height();
    int step = 1;
    qint64 margin = 3;
    // In a viewport this narrow only every second or fourth line is drawn, the wider step for the
    // closer spacing, so that the lines do not run together.
    if (painter->viewport().width() <= 120) {
        margin = 6;
        step = s > 49 ? 2 : 4;
    }
    // A zoom below 1 multiplies the number of lines by 1 / m_zoom, whole part only and at most 64,
    // so the grid reaches further out: 0.25 gives 4.
    const qint64 m = m_zoom > 0 && m_zoom < 1 ? qint64(std::min(1 / m_zoom, 64.0)) : 1;
    if (s <= 2 || W < 0 || H < 0)
        return;
    constexpr qint64 mostLines = 20000;
    // At m = 1, a page 1200 wide with spacing 50 gives 24 + 3 = 27, so with step 1 the vertical
    // lines run from -27 to 27, 55 in all.
    const qint64 nx = std::min(m * (W / s) + margin, mostLines);
    const qint64 ny = std::min(m * (H / s) + margin, mostLines);
    const double sd = double(s);
    QVector<QLineF> lines;
    for (qint64 k = -ny; k <= ny; k += step)
        lines.append(QLineF(-nx * sd, k * sd, nx * sd, k * sd));
    // Other styles have horizontal lines only.
    if (m_gridStyle == 0 || m_gridStyle == 1)
        for (qint64 k = -nx; k <= nx; k += step)
            lines.append(QLineF(k * sd, -ny * sd, k * sd, ny * sd));
    painter->drawLines(lines);
}

// Makes one grid cell as a transparent tile with its outline. The caller owns the pixmap and must
// delete it; m_spacing has to be positive, or there is nothing to paint on.
QPixmap *BackgroundImage::getTilePixmap()
{
    const int s = m_spacing;
    auto *tile = new QPixmap(s, s);
    tile->fill(Qt::transparent);
    QPainter painter(tile);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_gridTransparency < 0.1)
        m_gridTransparency = 0.1;
    painter.setOpacity(m_gridTransparency);
    painter.setPen(gridPen(m_gridColor));
    painter.setBrush(Qt::NoBrush);
    const QPoint corners[4] = {QPoint(0, 0), QPoint(s, 0), QPoint(s, s), QPoint(0, s)};
    painter.drawPolygon(corners, 4);
    return tile;
}
