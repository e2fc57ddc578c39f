// The page objects that carry a picture: images (also the page background)
// and Flash clips, which may hold an image of their own.
#include "ovlobject.h"

#include "items/shapebaseitem.h"
#include "items/shapeitem.h"
#include "items/webviewitem.h"
#include "scene/backgroundimage.h"
#include "scene/pagescene.h"
#include "storage/nativedocumentwindow.h"
#include "storage/ovlobjectvalues.h"
#include "storage/ovlpage.h"

#include <imagebridge.h>

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <zlib.h>

#include <cmath>
#include <limits>

using ovlvalues::latin1;
using ovlvalues::trunc32;

// ----------------------------------------------------------------- image

void OVLImage::setDefault()
{
    // The background constructor runs this first and then overwrites what the page and its item
    // supply, so whatever they lack keeps these values.
    rotation = 0;
    setDefaultPlacement();
    iImageWidth = iImageHeight = 48;
    iKeepAspectRatio = 1;
    bitmap.clear();
    metafile.clear();
    setDefaultLook();
}

// Shared by setDefault and the constructor from a shape item. It touches neither the bitmap nor
// the metafile bytes, so it can run after the picture has been encoded.
void OVLImage::setDefaultLook()
{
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
    // This one assignment copies the fields object and record have in common; the picture bytes
    // and the colour list are held separately by each side and follow by hand.
    static_cast<CNativeFormat::ImageFields &>(*this) = r;
    bitmap = r.bufBitmapImage;
    metafile = r.bufMetafile;
    transparencyColors.clear();
    for (uint32_t c : r.transparencyColors)
        transparencyColors.append(c);
    background = false;
}

// Needs nf.m_image to be set; owner may be null, in which case the check against the board size is
// skipped.
OVLImage::OVLImage(const CNativeFormat &nf, OVLPage *owner)
{
    const CNativeFormat::Image &r = *nf.m_image;
    commonFromRecord(r, owner);
    imageFromRecord(r);
    // A picture more than 100 times as wide or as high as the board is marked as resampled: on a
    // board 800 wide, 80000 passes and 80001 is marked. The products are taken in 64 bits so that
    // they cannot overflow.
    if (m_resampled == 0 && owner) {
        const int64_t bw = owner->boardWidth();
        const int64_t bh = owner->boardHeight();
        if (int64_t(iImageWidth) > 100 * bw || int64_t(iImageHeight) > 100 * bh)
            m_resampled = 1;
    }
    // The scale is the larger of the two ratios between picture and box: 300 by 200 in a box of
    // 100 by 100 gives max(2, 3) = 3. Edges may be stored in either order, hence the absolute
    // values. A zero size, or a record version below 784, leaves the scale at 1.
    displayScale = 1.0;
    const double w = std::abs(double(iRight) - iLeft);
    const double h = std::abs(double(iBottom) - iTop);
    if (w != 0 && h != 0 && iImageWidth != 0 && iImageHeight != 0 && sClientAppVersion >= 784)
        displayScale = std::max(iImageHeight / h, iImageWidth / w);
}

// Takes just the id, the version and the picture from the record. No page is attached and
// displayScale stays 1, as the clip that holds this image supplies the placement.
OVLImage::OVLImage(const CNativeFormat::Image &r)
{
    iObjectID = r.iObjectID;
    sClientAppVersion = r.sClientAppVersion;
    imageFromRecord(r);
}

// Encodes the pixmap as PNG into bitmap. The old bytes go first, so an empty bitmap afterwards
// means failure; the three texts tell in the log which stage failed.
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
    // gs and gr enter the size and the angle below for ungrouped items too, so getGroupData has to
    // fill them in even when it returns false.
    const bool grouped = getGroupData(item, pos, origin, gs, gr);
    const double a = item->rotation() + gr;
    const double s = item->scale();
    const double height = gs * (B.height() * s);
    const double width = gs * s * B.width();
    const QPointF Pt(trunc32(P.x()), trunc32(P.y()));
    // Half of the growth is taken off the position so that the scaled box keeps its centre: an
    // item 100 wide at x = 30 with scale 2 becomes 200 wide and starts at 30 - 50 = -20.
    if (!grouped) {
        P.setX(Pt.x() - (width - B.width()) / 2);
        P.setY(Pt.y() - (height - B.height()) / 2);
    } else {
        // Mapping through the group already accounts for the group's own transformation, so just
        // the item's scale s is corrected for here.
        P = item->group() ? item->group()->mapToScene(Pt) : Pt;
        if (s != 1) {
            P.setX(P.x() - (s * B.width() - B.width()) / 2);
            P.setY(P.y() - (s * B.height() - B.height()) / 2);
        }
    }
    iXPos = trunc32(P.x());
    iYPos = trunc32(P.y());
    // The offset that turning about the box centre gives the corner goes into both the box and the
    // position, so the two stay in step. Only the item's own angle counts here, while the stored
    // rotation also includes the group's.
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
    // The picture size is stored as the scaled size, which is also the size of the box, so reading
    // the record back gives a displayScale of about 1.
    iImageWidth = trunc32(width);
    iImageHeight = trunc32(height);
    iKeepAspectRatio = 1;
    sClientAppVersion = CNativeFormat::CurrentVersion;
    croppingRect[2] = croppingRect[3] = 10000;
    const QPixmap pixmap = item->innerPixmap() ? item->innerPixmap()->pixmap() : QPixmap();
    setPictureFromPixmap(pixmap, "There is no pixmap in current image object to save.",
                         "Cannot get valid image in OVLImage", "Cannot convert image to character array.");
    // Without picture bytes the object is still built, but its look fields are zeroed instead of
    // getting the defaults.
    if (bitmap.empty()) {
        m_imageTransparency = m_transparencyAll = 0;
        m_gridLinesWidth = 0;
        m_gridTransparency = 0;
        m_solidColor = m_colorGradient = m_colorGradient2 = m_gridColor = ARGB();
        return;
    }
    // Must come before the next two assignments, since it sets both of those fields itself. An
    // opacity of 0.5 is then stored as 50.
    setDefaultLook();
    m_gridLinesWidth = 10;
    m_transparencyAll = static_cast<uint8_t>(qBound(0, trunc32(item->opacity() * 100), 255));
    background = false;
}

// Either pointer may be null. An item that is not a BackgroundImage is treated like a missing one:
// the box comes from the page rectangle and no picture is stored.
OVLImage::OVLImage(QGraphicsItem *backgroundItem, int id, PageScene *scenePage)
{
    setDefault();
    iObjectID = id;
    iKeepAspectRatio = 1;
    sClientAppVersion = CNativeFormat::CurrentVersion;
    auto *item = dynamic_cast<BackgroundImage *>(backgroundItem);
    if (!item) {
        // QRect::right() is left + width - 1, hence the + 1: a page 800 wide from 0 has right()
        // 799 and gets iRight 800. Without a page the empty QRect has right() -1, so the edges and
        // sizes all become 0.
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
        // A null pixmap gives 0 by 0 here. The 48 by 48 from setDefault remains only when there is
        // no background item.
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
        // Type 1 is assumed, and a valid solid colour switches it to 0. The gradient colours are
        // stored only for type 1 with a background colour present; an invalid one leaves the
        // default in place.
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
        // The item's grid colour takes precedence over the page's. If it is invalid the default
        // stays; the page's colour is not tried instead.
        const QColor grid = item ? item->m_gridColor : scenePage->m_gridColor;
        if (grid.isValid())
            m_gridColor = toARGB(convertQColorToARGB(grid));
    }
    if (item) {
        // Line widths are stored tenfold, so 2 becomes 20, and are capped at the largest value the
        // 16-bit field holds.
        m_gridLinesWidth = static_cast<int16_t>(qBound(0, item->m_lineWidth * 10, 32767));
        m_gridTransparency = static_cast<uint8_t>(qBound(0, trunc32(item->m_gridTransparency * 100), 100));
    }
    // Makes saveOVLObject write the record under the class name for backgrounds.
    background = true;
}

void OVLImage::addOVLObject(NativeDocumentWindow *window)
{
    drawOnCurrentPage(window, &PageScene::drawOVLImageItem);
}

// The reverse of imageFromRecord, also used for the image inside a Flash clip. The sizes are set
// after the field copy because they must match the bytes written, not what was read earlier. A
// metafile of 100 bytes gets the size 102, an empty one 0.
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

// Returns the bytes unchanged unless the compression type is 2202. An empty result means there was
// no data or that it could not be inflated.
QByteArray OVLImage::inflateImageData() const
{
    if (sMetafileCompressionType != 2202)
        return QByteArray(metafile.data(), static_cast<int>(metafile.size()));
    if (metafile.size() < 4)
        return QByteArray();
    const auto *b = reinterpret_cast<const unsigned char *>(metafile.data());
    // The first four bytes give the inflated size, lowest byte first: 00 01 00 00 means 256. It is
    // checked against the limit before memory is allocated for it.
    const uint32_t n = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    if (n == 0 || n > MaxInflatedSize)
        return QByteArray();
    QByteArray out(static_cast<int>(n), Qt::Uninitialized);
    // outLen tells zlib how much room there is, so a stream longer than announced fails instead of
    // writing past the buffer. On return it holds the real length, to which the result is cut.
    uLongf outLen = n;
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &outLen, b + 4,
                   static_cast<uLong>(metafile.size() - 4))
        != Z_OK)
        return QByteArray();
    out.resize(static_cast<int>(outLen));
    return out;
}

// Bitmap and metafile change only once the PNG has been read in full; each earlier return leaves
// the object as it was.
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
        // The inner block closes the file, and so flushes it, before the converter opens it by
        // name.
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return false;
    }
    // Gives up this copy of the data, which may be large, before the conversion starts.
    data.clear();
    if (!convertMetafile(source, target))
        return false;
    // Declared after dir and therefore closed before dir removes the folder on return.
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
    // The stored length only decides whether there is a name; the text itself ends at the first
    // zero byte.
    if (r.fileNameLen > 0)
        fileName = QString::fromLatin1(r.fileNameStr.c_str());
    if (r.iFlashEndSigNum > 0)
        flashEndSig = r.flashEndSig;
    // A record can carry the flag without an image, so both are tested; saveOVLObject does the
    // same.
    if (r.hasImage && r.image)
        image = std::make_unique<OVLImage>(*r.image);
}

// A null item gives a clip with the default box and the given id.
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
    // The movie bytes are fetched only if the item has none yet, and this has to come before the
    // length is taken. qMin keeps the copy within the bytes really present.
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
    // Top, bottom and size must agree: 79 + 480 = 559.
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

// Only endings in mixed case are changed: "clip.SwF" becomes "clip.swf", while "clip.swf" and
// "clip.SWF" stay as they are.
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
    // The image record takes the clip's placement, not that of the image object, and then the
    // picture fields are filled in.
    commonToRecord(*r);
    r->sClientAppVersion = sClientAppVersion;
    image->fillImageRecord(*r);
}

void OVLFlash::addOVLObject(NativeDocumentWindow *window)
{
    drawOnCurrentPage(window, &PageScene::drawOVLFlashItem);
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
    // Worked out anew after the field copy, so the flag is never written as 1 without an image.
    r.hasImage = hasImage && image ? 1 : 0;
    r.iFlashEndSigNum = 7;
    // The literal is split because F is a hex digit and would otherwise be read as part of the
    // \x06 escape. The length 7 is that one byte plus six letters and must equal iFlashEndSigNum.
    r.flashEndSig = std::string("\x06"
                                "FlashE",
                                7);
    if (r.hasImage) {
        r.image = std::make_unique<CNativeFormat::Image>();
        r.image->sClientAppVersion = r.sClientAppVersion;
        makeNativeFormatImage(r.image.get());
        // makeNativeFormatImage has put in this object's own version, so the record's is set again
        // to keep clip and image alike.
        r.image->sClientAppVersion = r.sClientAppVersion;
    }
    return writeRecord(nf, out, "CWBFlashObject", r);
}
