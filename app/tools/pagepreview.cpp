/*
 * Keeps the image and grid settings in members and turns them into one BackgroundImage on demand.
 * Most setters just store values; updatePreview then drops the old item, builds the image part,
 * adds the grid to it or makes a grid-only item, and hands the result to the scene. The scene
 * paints that item in its background pass, above the brush that the two colour methods set
 * directly. Pictures read from disk go through a one-file cache, so a rebuild after a slider move
 * does not decode again.
 */
#include "pagepreview.h"

#include "backgroundsetting.h"
#include "base/imagefile.h"
#include "scene/backgroundimage.h"

#include <QDebug>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPainter>

namespace {

// Pages paint their background item from drawBackground, over the brush;
// the preview does the same so it shows what the page will show.
class PreviewScene : public QGraphicsScene
{
public:
    using QGraphicsScene::QGraphicsScene;
    // Borrowed, not owned. updatePreview sets it and removeCurrentImage clears it before the item
    // is freed; otherwise the next repaint would follow a dangling pointer.
    BackgroundImage *item = nullptr;

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override
    {
        QGraphicsScene::drawBackground(painter, rect);
        if (!item)
            return;
        // Saving and restoring keeps pen, opacity or transform changes made by the item out of the
        // rest of the scene's drawing.
        painter->save();
        item->paint(painter, nullptr, nullptr);
        painter->restore();
    }
};

} // namespace

// The previewer itself stays hidden; m_view is what the user sees, laid over the area at its full
// size. Without an area it falls back to 241 by 151 inside this widget. m_Parent is null when the
// dialog is not a BackgroundSetting, which is why later uses test it.
PagePreviewer::PagePreviewer(QGraphicsView *area, QWidget *dialog)
    : QGraphicsView(dialog), m_Parent(qobject_cast<BackgroundSetting *>(dialog))
{
    const QSize size = area ? area->size() : QSize(kWidth, kHeight);
    m_Scene = new PreviewScene(0, 0, size.width(), size.height(), this);
    m_view = new QGraphicsView(area ? static_cast<QWidget *>(area) : this);
    m_view->setGeometry(0, 0, size.width(), size.height());
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_view->setAcceptDrops(false);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setScene(m_Scene);
    setAcceptDrops(false);
    QGraphicsView::hide();
}

// The scene is a child object that the base destructor deletes later, so it still exists here and
// the item can be taken out first.
PagePreviewer::~PagePreviewer()
{
    removeCurrentImage();
}

void PagePreviewer::setGridLineStyle(int style)
{
    // Styles 0 and 2 give spacing 4, styles 1 and 3 give 16; another value leaves the spacing as
    // it was.
    m_gridStyle = style;
    if (style == 0 || style == 2)
        m_gridSpacing = 4;
    else if (style == 1 || style == 3)
        m_gridSpacing = 16;
}

void PagePreviewer::setGridLineWidth(int index)
{
    static const int widths[] = {1, 2, 3, 5, 10};
    // Index 3 gives width 5; an index outside 0 to 4 gives width 1.
    m_gridLineWidth = index >= 0 && index <= 4 ? widths[index] : 1;
}

void PagePreviewer::setGridLineTranspValue(int value)
{
    // The value counts tenths, so 7 becomes 0.7.
    m_gridTransparency = value / 10.0;
}

void PagePreviewer::setImageTranspValue(int value)
{
    m_imageTransparency = value / 10.0;
}

void PagePreviewer::setBackgroundGridLinesValues(int style, int widthIndex, const QColor &color, double value)
{
    setGridLineStyle(style);
    setGridLineWidth(widthIndex);
    m_gridColor = color;
    m_gridTransparency = value / 10.0;
}

void PagePreviewer::setBackgroundGridLines(bool on)
{
    m_gridOn = on;
    updatePreview();
}

void PagePreviewer::setBackgroundImageValues(const QString &path, int mode, int value)
{
    m_imagePath = path;
    m_scaleMode = mode;
    m_imageTransparency = value / 10.0;
}

void PagePreviewer::setBackgroundImage()
{
    // A picture already held in m_image needs no file check. Otherwise the path must decode, and a
    // refused file leaves m_imageOn and the shown preview untouched.
    if (m_image.isNull()) {
        if (m_imagePath.isEmpty())
            return;
        if (decodedImageFile(m_imagePath).isNull()) {
            qDebug() << "Selected file is not an image, return.";
            return;
        }
    }
    m_imageOn = true;
    updatePreview();
}

void PagePreviewer::addExistImage(const QImage &image)
{
    m_image = image.copy();
    m_imageOn = true;
}

void PagePreviewer::removeBackgroundImage(bool clearPath)
{
    if (clearPath && !m_imagePath.isEmpty())
        m_imagePath.clear();
    // The decoded-file cache is left alone, so choosing the same unchanged file again costs no new
    // decode.
    m_image = QImage();
    m_imageOn = false;
    updatePreview();
}

void PagePreviewer::removeCurrentImage()
{
    if (!m_ImageItem)
        return;
    static_cast<PreviewScene *>(m_Scene)->item = nullptr;
    // addItem made the scene an owner too; removeItem gives ownership back, so the reset below is
    // the single delete.
    if (m_ImageItem->scene())
        m_Scene->removeItem(m_ImageItem.get());
    m_ImageItem.reset();
    m_Scene->update();
}

void PagePreviewer::setBackgroundSolidColor(const QColor &color)
{
    m_Scene->setBackgroundBrush(QBrush(color, Qt::SolidPattern));
}

void PagePreviewer::setBackgroundGradientColor(const QColor &top, const QColor &bottom)
{
    const int w = m_view->width();
    const int h = m_view->height();
    // A vertical run from top to bottom; both points share the same x, 120 for a width of 241.
    QLinearGradient gradient(QPointF(w / 2, 0), QPointF(w / 2, h));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    m_Scene->setBackgroundBrush(QBrush(gradient));
}

void PagePreviewer::updatePreview()
{
    // While the dialog has m_filling set, nothing is rebuilt; the stored settings take effect at
    // the next call after it is cleared.
    if (m_Parent && m_Parent->m_filling)
        return;
    removeCurrentImage();
    if (m_imageOn)
        updateImageChange();
    if (m_gridOn)
        updateLineGridChange();
    if (m_ImageItem) {
        m_Scene->addItem(m_ImageItem.get());
        static_cast<PreviewScene *>(m_Scene)->item = m_ImageItem.get();
        m_Scene->update();
    } else if (m_Parent) {
        m_Parent->updateRemoveImageButton(false);
    }
}

void PagePreviewer::updateImageChange()
{
    const QRect page = m_Parent ? m_Parent->getNormalScreenRect() : QRect();
    // The whole number of times the preview fits the page, at least 1. A 1920 by 1080 page gives
    // max(1080/151, 1920/241) = 7; with no parent the empty rectangle gives 0, raised to 1.
    int ratio = qMax(page.height() / kHeight, page.width() / kWidth);
    if (ratio < 1)
        ratio = 1;
    const QSize size(kWidth, kHeight);
    // The path wins over m_image when both are set.
    if (!m_imagePath.isEmpty())
        m_ImageItem = std::make_unique<BackgroundImage>(
            m_imagePath, preparedImageFile(m_scaleMode, size, ratio), m_scaleMode, m_gridSpacing,
            m_imageTransparency, size, true, ratio);
    else if (!m_image.isNull())
        m_ImageItem = std::make_unique<BackgroundImage>(&m_image, m_scaleMode, m_gridSpacing,
                                                        m_imageTransparency, size, true, ratio);
}

bool PagePreviewer::decodeImageFile(const QString &path)
{
    return !decodedImageFile(path).isNull();
}

const QPixmap &PagePreviewer::decodedImageFile(const QString &path)
{
    // Path, modification time and size together identify the cached file. A mismatch replaces the
    // whole record, so the scaled copy of the earlier file goes with it. The returned reference
    // points into that record and shows the new picture after such a change.
    const QFileInfo info(path);
    if (m_decoded.path != path || m_decoded.modified != info.lastModified()
        || m_decoded.size != info.size()) {
        // A refused file is remembered as well, so that it is not read
        // again at every rebuild.
        m_decoded = {path, info.lastModified(), info.size(), QPixmap(), QPixmap(), -1, QSize(), 0};
        QImage image;
        if (readImageFile(path, &image))
            m_decoded.pixmap = QPixmap::fromImage(image);
    }
    return m_decoded.pixmap;
}

QPixmap PagePreviewer::preparedImageFile(int mode, const QSize &size, int ratio)
{
    const QPixmap &picture = decodedImageFile(m_imagePath);
    if (picture.isNull())
        return QPixmap();
    // Scaling is repeated only when mode, size or ratio differ from the last request; moving the
    // transparency slider reuses the copy.
    if (m_decoded.prepared.isNull() || m_decoded.preparedMode != mode || m_decoded.preparedSize != size
        || m_decoded.preparedRatio != ratio) {
        m_decoded.prepared = BackgroundImage::scaledForPage(picture, mode, size, ratio);
        m_decoded.preparedMode = mode;
        m_decoded.preparedSize = size;
        m_decoded.preparedRatio = ratio;
    }
    return m_decoded.prepared;
}

void PagePreviewer::updateLineGridChange()
{
    const bool grid = m_gridStyle == 0 || m_gridStyle == 1;
    const QSize size(kWidth, kHeight);
    // Must run after updateImageChange: an existing image item receives the grid as an addition,
    // and a new item is made only when there is no image.
    if (m_ImageItem)
        m_ImageItem->setLineGridInfo(grid, m_gridColor, m_gridLineWidth, m_gridSpacing, m_gridTransparency,
                                     size, m_gridStyle, false);
    else
        m_ImageItem = std::make_unique<BackgroundImage>(grid, m_gridColor, m_gridLineWidth, m_gridSpacing,
                                                        m_gridTransparency, size, m_gridStyle, false);
}

void PagePreviewer::reset()
{
    m_gridSpacing = 8;
    m_gridOn = false;
    m_gridStyle = 0;
    m_gridLineWidth = 1;
    m_gridColor = QColor(0, 255, 0);
    m_gridTransparency = 1.0;
    m_imageOn = false;
    m_imagePath.clear();
    m_scaleMode = 1;
    m_imageTransparency = 1.0;
    m_image = QImage();
    // Dropping the record as well makes the next use of the same path read the file again.
    m_decoded = DecodedFile();
    removeCurrentImage();
}
