// The page background: fill, image and grid lines, and the operations that
// set, copy and restore them.
#include "pagescene.h"

#include "scene/backgroundimage.h"

#include <QDebug>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <limits>

namespace {

// Grid line widths in pixels by the background dialog's width index.
int gridWidthForIndex(int index)
{
    static const int widths[] = {1, 2, 3, 5, 10};
    // An index outside 0 to 4 gives the thinnest line, 1 pixel, so no value reads past the table.
    return index >= 0 && index < 5 ? widths[index] : 1;
}

// The inverse of gridWidthForIndex() for its five widths: 5 pixels gives index 3. A width that is
// not in the table, such as 4, gives index 0.
int gridIndexForWidth(int width)
{
    switch (width) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 5:
        return 3;
    case 10:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// Fractions are cut off, not rounded: a scene 1279.8 wide gives 1279.
QSize PageScene::pageSize() const
{
    const QRectF r = sceneRect();
    return QSize(int(r.width()), int(r.height()));
}

void PageScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    // A backdrop picture stands in for everything else: it is drawn at the scene's origin, one
    // pixel to a scene unit, and neither the fills nor the item's own paint() follow. With
    // m_backdrop set but no item, drawing goes on below.
    if (m_backdrop && m_BGImageItem) {
        const QPixmap &pixmap = m_BGImageItem->m_pixmap;
        painter->drawPixmap(pixmap.rect(), pixmap, pixmap.rect());
        return;
    }
    if (m_hasBackgroundColor && m_solidBackground) {
        if (m_solidColor.isValid())
            painter->fillRect(rect, m_solidColor);
    } else if (m_hasBackgroundColor) {
        // One valid colour of the two is enough; with both invalid the fill is left out.
        if (m_gradientTopColor.isValid() || m_gradientBottomColor.isValid()) {
            const QSize owner = ownerSize();
            // The gradient spans the owner's height, not that of rect, so repainting a small strip
            // gives the same colours there as repainting the whole page.
            QLinearGradient gradient(owner.width() / 2, 0, owner.width() / 2, owner.height());
            gradient.setColorAt(0, m_gradientTopColor);
            gradient.setColorAt(1, m_gradientBottomColor);
            painter->fillRect(rect, gradient);
        }
    } else if (!m_solidBackground && !m_backdrop && m_hasGrid) {
        // A grid on a page without a background colour gets white beneath it; a page with neither
        // gets no fill.
        painter->fillRect(rect, Qt::white);
    }
    if (m_BGImageItem) {
        // Handed over before every paint(), so the item draws with the zoom of the moment.
        m_BGImageItem->m_zoom = ownerZoomFactor();
        // What the item sets (opacity, clip, pen) stays out of the items'
        // painting.
        painter->save();
        // Called directly and not by the scene, so there is no style option and no widget: paint()
        // has to do without both.
        m_BGImageItem->paint(painter, nullptr, nullptr);
        painter->restore();
    }
}

// m_BGImageItem owns its item: the new one is taken over and the old one deleted, which also ends
// any reference got from backgroundPixmap(). Null leaves the page without an item.
void PageScene::replaceBackgroundItem(BackgroundImage *item)
{
    m_BGImageItem.reset(item);
}

void PageScene::setBackgroundImageItem(QImage *image, int mode, int spare, double transparency)
{
    m_imageScaleMode = mode;
    // From a fraction to hundredths: 0.5 is kept as 50, the unit getBackgroundImageTransp()
    // expects in this field.
    m_imageTransparency = int(transparency * 100);
    replaceBackgroundItem(new BackgroundImage(image, mode, spare, transparency, pageSize(), true, 0));
    emit itemShapeInserted(nullptr);
}

// Unlike the overload for a decoded image, this one changes the item alone;
// setBackgroundImageVariables() records the path, scale mode and transparency.
void PageScene::setBackgroundImageItem(const QString &path, int mode, int spare, double transparency)
{
    replaceBackgroundItem(new BackgroundImage(path, mode, spare, transparency, pageSize(), true, 0));
    emit itemShapeInserted(nullptr);
}

// Both divisions are whole-number ones, and the larger quotient is the factor. A page of 1600 by
// 800 against a reference of 241 by 151 gives 6 across and 5 down, so a spacing of 4 becomes 24.
int PageScene::scaledGridSpacing(int spacing, const QSize &reference) const
{
    if (reference.width() <= 0 || reference.height() <= 0)
        return spacing;
    const QSize page = pageSize();
    // In 64 bits: a page size read from a damaged document may be any size.
    const qint64 scaled =
        qint64(spacing) * qMax(page.height() / reference.height(), page.width() / reference.width());
    // Clamped before the cast, so a product too large for an int ends at the limit instead of
    // wrapping round.
    return int(qBound<qint64>(std::numeric_limits<int>::min(), scaled, std::numeric_limits<int>::max()));
}

// An item that is already there takes the grid in place, so a picture set earlier is not thrown
// away with its item. Otherwise a new item is made from the grid values alone.
void PageScene::setBackgroundGridLinesItem(bool kind, const QColor &color, int lineWidth, int spacing,
                                           double transparency, const QSize &reference, int style)
{
    // A reference without size cannot scale the spacing; it stays as given.
    const int scaled = scaledGridSpacing(spacing, reference);
    if (m_BGImageItem)
        m_BGImageItem->setLineGridInfo(kind, color, lineWidth, scaled, transparency, pageSize(), style, true);
    else
        m_BGImageItem = std::make_unique<BackgroundImage>(kind, color, lineWidth, scaled, transparency,
                                                          pageSize(), style, true);
}

// The transparency comes in tenths and is kept in hundredths: 7 becomes 70. The item on the page
// is not touched.
void PageScene::setBackgroundImageVariables(const QString &path, int mode, int transparency)
{
    m_backgroundImagePath = path;
    m_imageScaleMode = mode;
    m_imageTransparency = transparency * 10;
}

// Here lineWidth is an index, not a width in pixels. Index 3 with transparency 7 is kept in the
// fields as 3 and 70, while the item is given 5 pixels and 0.7.
void PageScene::setBackgroundGridLinesVariables(int style, int lineWidth, const QColor &color,
                                                int transparency)
{
    m_GridLinesStyle = style;
    m_gridLineWidth = lineWidth;
    m_gridColor = color;
    m_gridTransparency = transparency * 10;
    if (m_BGImageItem)
        m_BGImageItem->setGridLineVariables(style, gridWidthForIndex(lineWidth), color, transparency / 10.0);
}

// The item's style counts while its grid is drawn; otherwise the page's setting answers.
int PageScene::getBackgroundGridLineStyle() const
{
    if (m_BGImageItem && m_BGImageItem->m_gridDrawn)
        return m_BGImageItem->m_gridStyle;
    return m_GridLinesStyle;
}

// The item holds pixels, so its width is turned back into an index: 10 gives 4.
int PageScene::getBackgroundGridLineLineWidth() const
{
    if (m_BGImageItem)
        return gridIndexForWidth(m_BGImageItem->m_lineWidth);
    return m_gridLineWidth;
}

QColor PageScene::getBackgroundGridLineColor() const
{
    return m_gridColor;
}

// Both sources are brought to tenths: 0.7 in the item and 70 in the field each give 7.
qreal PageScene::getBackgroundGridLineTransp() const
{
    if (m_BGImageItem && m_BGImageItem->m_gridDrawn)
        return 10 * m_BGImageItem->m_gridTransparency;
    return m_gridTransparency / 10.0;
}

qreal PageScene::getBackgroundImageTransp() const
{
    if (m_BGImageItem)
        return 10 * m_BGImageItem->m_transparency;
    return m_imageTransparency / 10.0;
}

// Call this only while the page has a background item, because the pointer is followed without a
// check. The reference lasts until that item is replaced or removed.
QPixmap &PageScene::backgroundPixmap()
{
    return m_BGImageItem->m_pixmap;
}

void PageScene::removeBackgroundImageItem()
{
    replaceBackgroundItem(nullptr);
}

void PageScene::addBackground(QPixmap &pixmap)
{
    // A null pixmap leaves the present background as it is.
    if (pixmap.isNull())
        return;
    replaceBackgroundItem(new BackgroundImage(pixmap, 1, 1, 1.0, pageSize(), true, 0));
    setBackgroundBrush(pixmap);
}

void PageScene::resetBackgroundSettings()
{
    // The colours are starting values for later use: with m_hasBackgroundColor false,
    // drawBackground() paints none of them.
    m_solidColor = Qt::white;
    m_gradientTopColor = QColor(85, 170, 255);
    m_gradientBottomColor = QColor(85, 0, 127);
    m_hasBackgroundColor = false;
    m_solidBackground = false;
    m_hasGrid = false;
    m_GridLinesStyle = 0;
    m_gridLineWidth = 0;
    m_gridColor = Qt::gray;
    m_gridTransparency = 100;
    m_backgroundImagePath.clear();
    m_imageScaleMode = 0;
    m_imageTransparency = 100;
    m_backdrop = false;
    m_backgroundOptionsSet = false;
    replaceBackgroundItem(nullptr);
    setBackgroundBrush(m_solidColor);
}

void PageScene::refreshBackgroundBrush()
{
    // The brush is never painted; setting it repaints every view's cached
    // background.
    if (m_hasBackgroundColor && !m_solidBackground) {
        QLinearGradient gradient(0, 0, 0, 1);
        gradient.setColorAt(0, m_gradientTopColor);
        gradient.setColorAt(1, m_gradientBottomColor);
        setBackgroundBrush(gradient);
    } else {
        setBackgroundBrush(m_solidColor);
    }
}

// Copies the settings first and then builds an item of its own, so the two pages never share one.
// m_backdrop is not copied here; the page's copy constructor does that.
void PageScene::copyPageBackgroundImage(const PageScene &source)
{
    m_hasBackgroundColor = source.m_hasBackgroundColor;
    m_backgroundOptionsSet = source.m_backgroundOptionsSet;
    m_solidBackground = source.m_solidBackground;
    m_hasGrid = source.m_hasGrid;
    m_solidColor = source.m_solidColor;
    m_gradientTopColor = source.m_gradientTopColor;
    m_gradientBottomColor = source.m_gradientBottomColor;
    m_backgroundImagePath = source.m_backgroundImagePath;
    m_imageScaleMode = source.m_imageScaleMode;
    m_imageTransparency = source.m_imageTransparency;
    m_GridLinesStyle = source.m_GridLinesStyle;
    m_gridLineWidth = source.m_gridLineWidth;
    m_gridColor = source.m_gridColor;
    m_gridTransparency = source.m_gridTransparency;
    m_resampled = source.m_resampled;
    refreshBackgroundBrush();

    const BackgroundImage *from = source.m_BGImageItem.get();
    if (!from) {
        replaceBackgroundItem(nullptr);
        return;
    }
    // A picture with a file name is loaded from its file again. The test further down asks for an
    // empty name first, so it looks into m_BGImageItem only when this branch has just filled it.
    if (!from->m_fileName.isEmpty())
        replaceBackgroundItem(new BackgroundImage(from->m_fileName, from->m_scaleMode, from->m_spare,
                                                  from->m_transparency, from->m_pageSize, from->m_placed,
                                                  from->m_ratio));
    // A file that has gone since gives nothing: the copy takes the picture
    // the source shows instead.
    if (from->m_fileName.isEmpty() || (m_BGImageItem->m_pixmap.isNull() && !from->m_pixmap.isNull()))
        replaceBackgroundItem(new BackgroundImage(*from, nullptr, nullptr));
    // An item made from the file name knows nothing of the source's grid, so the grid is set
    // again. By now an item exists on either path.
    if (m_hasGrid)
        m_BGImageItem->setLineGridInfo(from->m_gridKind, from->m_gridColor, from->m_lineWidth,
                                       from->m_spacing, from->m_gridTransparency, from->m_pageSize,
                                       from->m_gridStyle, true);
}

// The caller owns the result, and the page's own item stays in place. The page's path decides
// whether a picture is copied, though the file name comes from the item; without a path or a grid
// the result is null.
BackgroundImage *PageScene::cloneBackgroundImage(const BackgroundImage &item)
{
    if (!m_backgroundImagePath.isEmpty()) {
        auto *copy = new BackgroundImage(item.m_fileName, item.m_scaleMode, item.m_spare, item.m_transparency,
                                         item.m_pageSize, item.m_placed, 0);
        if (m_hasGrid)
            copy->setLineGridInfo(item.m_gridKind, item.m_gridColor, item.m_lineWidth, item.m_spacing,
                                  item.m_gridTransparency, item.m_pageSize, item.m_gridStyle,
                                  item.m_gridMark);
        return copy;
    }
    if (m_hasGrid)
        return new BackgroundImage(item, true);
    return nullptr;
}

// Takes over a stored background in three steps: colour, picture, grid. The grid comes last
// because it is added to the picture's item if there is one.
void PageScene::drawBackgroundImageItem(const StoredBackground *stored)
{
    if (!stored) {
        qDebug() << "Failed to draw OVL backgroound image.";
        return;
    }
    if (stored->hasColor) {
        m_hasBackgroundColor = true;
        if (stored->colorType != 0) {
            m_gradientTopColor = stored->colorGradient;
            m_gradientBottomColor = stored->colorGradient2;
            // Two invalid colours set no brush and leave m_solidBackground as it was.
            if (m_gradientTopColor.isValid() || m_gradientBottomColor.isValid()) {
                QLinearGradient gradient(0, 0, 0, 1);
                gradient.setColorAt(0, m_gradientTopColor);
                gradient.setColorAt(1, m_gradientBottomColor);
                setBackgroundBrush(gradient);
                m_solidBackground = false;
            }
        } else {
            m_solidColor = stored->solidColor;
            if (m_solidColor.isValid()) {
                setBackgroundBrush(m_solidColor);
                m_solidBackground = true;
            }
        }
    } else {
        // Setting the same brush again alters no colour but makes the views repaint.
        setBackgroundBrush(backgroundBrush());
    }

    // Has to be set before the item's mode is chosen, since scale type 0 depends on it.
    m_resampled = stored->resampled;
    m_imageScaleMode = stored->scaleType;
    // Types 2 and 3 pass through and any other type but 0 becomes 1. Type 0 becomes 1 for a
    // resampled picture and stays 0 otherwise.
    int itemMode = 0;
    if (stored->scaleType == 2 || stored->scaleType == 3)
        itemMode = stored->scaleType;
    else if (stored->scaleType != 0)
        itemMode = 1;
    else
        itemMode = m_resampled ? 1 : 0;

    if (stored->bitmapSize != 0 || stored->metafileSize != 0) {
        m_imageTransparency = stored->imageTransparency;
        if (!stored->image.isNull()) {
            // The constructor takes a pointer to a non-const image and stored is const, so a copy
            // is passed; QImage shares the pixels until one side writes.
            QImage image = stored->image;
            replaceBackgroundItem(new BackgroundImage(&image, itemMode, 8, stored->imageTransparency / 100.0,
                                                      pageSize(), true, 0));
        }
    }

    if (stored->hasGrid && stored->gridType >= 0 && stored->gridType <= 3) {
        m_GridLinesStyle = stored->gridType;
        m_gridLineWidth = int(stored->gridLinesWidth / 10.0);
        m_gridColor = stored->gridColor;
        m_gridTransparency = stored->gridTransparency;
        m_hasGrid = true;
        // Styles 0 and 2 start from 4, styles 1 and 3 from 16. On a page of 1600 by 800 the factor
        // is 6, which gives a spacing of 24 or 96.
        const int factor = (m_GridLinesStyle == 0 || m_GridLinesStyle == 2) ? 4 : 16;
        const int spacing = scaledGridSpacing(factor, QSize(241, 151));
        const double transparency = m_gridTransparency / 100.0;
        if (m_BGImageItem)
            m_BGImageItem->setLineGridInfo(m_GridLinesStyle <= 1, m_gridColor, m_gridLineWidth, spacing,
                                           transparency, pageSize(), m_GridLinesStyle, true);
        else
            m_BGImageItem =
                std::make_unique<BackgroundImage>(true, m_gridColor, m_gridLineWidth, spacing, transparency,
                                                  pageSize(), m_GridLinesStyle, true);
    } else {
        // A stored grid style outside 0-3 names no grid: the grid is left off.
        m_hasGrid = false;
    }
}
