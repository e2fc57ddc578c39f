// The page's side of native documents: its items become native objects for a
// save, and native objects become items when a document is opened. These are
// members of PageScene; they live with the storage code, which the page does
// not include.

#include "base/imagefile.h"
#include "scene/pagescene.h"
#include "scene/backgroundimage.h"

#include "items/selectiongroup.h"
#include "items/shapebaseitem.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/webviewitem.h"
#include "storage/nativedocumentwindow.h"
#include "storage/ovlobject.h"

#include <rtfbridge.h>

#include <QBitmap>
#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <memory>
#include <cmath>

namespace {

// Gives null when the window is null or of another kind, so callers test the result before they
// send messages or ask for fonts and page sizes.
NativeDocumentWindow *nativeWindow(QObject *window)
{
    return dynamic_cast<NativeDocumentWindow *>(window);
}

// Where an item rotated about its centre must stand so that its corner
// shows where the document put it.
QPointF rotationOffset(double w, double h, double angle)
{
    // Follows the corner (0, 0) through the rotation about the box's centre; callers subtract the
    // result from the stored position. A half turn of a 100 by 40 box takes the corner to (100,
    // 40), so a stored corner of (300, 200) puts the item at (200, 160), and its turned corner
    // shows at (300, 200) again.
    QPointF p(0, 0);
    ShapeBaseItem::transformPoint(p, QPointF(w / 2, h / 2), 1.0, angle);
    return p;
}

} // namespace

// A strict comparison, as the standard sorts require. Items of equal z count as equivalent, so
// their order survives only in a stable sort.
bool PageScene::zValueLessThan(QGraphicsItem *a, QGraphicsItem *b)
{
    return a->zValue() < b->zValue();
}

// Builds the list that a save writes, with the background first and then the items from bottom to
// top. The objects are allocated here and belong to the caller.
QList<OVLObject *> PageScene::updateOVLObjects()
{
    QList<OVLObject *> objects;
    // A background colour without a picture also needs a record; the item pointer is then null and
    // the id is 10000.
    if (m_BGImageItem || m_hasBackgroundColor)
        objects.append(new OVLImage(m_BGImageItem.get(), m_BGImageItem ? m_BGImageItem->m_id : 10000, this));
    // The scene lists children as well as top-level items, so the members of a group are visited
    // one by one and get records of their own.
    QList<QGraphicsItem *> list = items(Qt::AscendingOrder);
    // Items of equal z keep their stacking order.
    std::stable_sort(list.begin(), list.end(), stacksBelow);
    for (QGraphicsItem *item : qAsConst(list)) {
        switch (item->type()) {
        case ItemType::Stroke: {
            auto *stroke = static_cast<ShapePenItem *>(item);
            objects.append(new OVLStroke(stroke, stroke->m_id));
            break;
        }
        case ItemType::Shape: {
            auto *shape = static_cast<ShapeItem *>(item);
            // Pictures are shape items too, told apart by their mode. One without a pixmap has
            // nothing to store and is left out, while the other modes become shape records.
            if (shape->m_mode == ShapeMode::Image) {
                if (shape->innerPixmap())
                    objects.append(new OVLImage(shape, shape->m_id));
            } else {
                objects.append(new OVLShape(shape, shape->m_id));
            }
            break;
        }
        case ItemType::TextBox: {
            auto *text = static_cast<ShapeTextItem *>(item);
            objects.append(new OVLText(text, text->m_id));
            break;
        }
        case ItemType::Web: {
            auto *web = static_cast<WebViewItem *>(item);
            if (web->m_kind == 1 || web->m_kind == 2) {
                objects.append(new OVLFlash(web, web->m_id));
            } else {
                // A web page's record would carry a name that readers refuse,
                // and the rest of the document after it would be lost.
                const QString text =
                    QStringLiteral("A web page is not stored in the document: ") + web->m_fileName;
                qDebug().noquote() << text;
                if (NativeDocumentWindow *window = nativeWindow(m_Vellumo))
                    window->documentMessage(text);
            }
            break;
        }
        // Other item types give no object. Groups are among them: OVLPage::updatePage collects
        // their ids separately.
        default:
            break;
        }
    }
    return objects;
}

// Rebuilds a pen item from a stored stroke. Id, lock, pen, points and rotation come from the
// object, while the z value is asked of the page. An object of another class is logged and
// skipped.
void PageScene::drawOVLStrokeItem(OVLObject *object)
{
    auto *stroke = dynamic_cast<OVLStroke *>(object);
    if (!stroke) {
        qDebug() << "Failed to draw OVL stroke.";
        return;
    }
    auto *item = new ShapePenItem(ShapeMode::Pen, m_itemMenu, this);
    item->m_id = stroke->iObjectID;
    raiseItemIdCounter(stroke->iObjectID);
    // Group id 0 means no group. An id that no group on the page answers to gives null as well,
    // and the stroke is then added to the page by itself instead of being lost.
    SelectionGroup *group = stroke->groupID != 0 ? findGroupItem(stroke->groupID) : nullptr;
    item->setZValue(getZValue());
    item->m_locked = stroke->isLocked != 0;
    QPen pen(stroke->penColor());
    pen.setWidth(stroke->penWidth);
    item->setPen(pen);
    for (const QPoint &p : qAsConst(stroke->points))
        item->addPoint(QPointF(p));
    item->checkPoints();
    item->refresh(nullptr, this, true);
    item->setRotation(stroke->rotation);
    if (group)
        item->setShapeGroup(group);
    else
        addItem(item);
    item->setCenterPoint();
}

// Rebuilds a shape item. The stored mode decides how the geometry is given (two end points or a
// box) and how pen and brush share the one stored colour. A mode that is not recognised draws
// nothing.
void PageScene::drawOVLShapeItem(OVLObject *object)
{
    auto *shape = dynamic_cast<OVLShape *>(object);
    if (!shape) {
        qDebug() << "Failed to draw OVL shape.";
        return;
    }
    const ShapeMode::Mode mode = shape->getOVLShapeMode();
    if (mode == ShapeMode::UnKnown) {
        qDebug() << "Failed to draw OVL shape.";
        return;
    }
    auto *item = new ShapeItem(mode, m_itemMenu);
    item->m_page = this;
    item->m_id = shape->iObjectID;
    raiseItemIdCounter(shape->iObjectID);
    item->setZValue(getZValue());
    item->m_locked = shape->isLocked != 0;
    SelectionGroup *group = shape->groupID != 0 ? findGroupItem(shape->groupID) : nullptr;

    // A stored alpha of 0 is taken as opaque, or the shape would be invisible: 0 becomes 255,
    // while 128 stays 128.
    QColor color(shape->color.red, shape->color.green, shape->color.blue,
                 shape->color.alpha == 0 ? 255 : shape->color.alpha);
    const QPointF start(shape->iStartX, shape->iStartY);
    const QPointF end(shape->iEndX, shape->iEndY);
    const double a = shape->rotation;
    // The end may lie left of or above the start, hence the absolute value. Subtracting as doubles
    // keeps far-apart coordinates from overflowing an integer.
    const double w = std::abs(double(shape->iEndX) - shape->iStartX);
    const double h = std::abs(double(shape->iEndY) - shape->iStartY);
    // For a rotated rectangular shape the stored left and top describe the corner as it shows, so
    // the offset is taken off to get the unrotated position that setRect needs.
    QPointF corner(shape->iLeft, shape->iTop);
    if (item->isRectType() && a != 0)
        corner -= rotationOffset(w, h, a);

    QPen pen(color);
    pen.setWidth(shape->sLineWidth);
    // Filled shapes are drawn by their brush alone; an outline would make them larger by the line
    // width.
    pen.setStyle(mode == ShapeMode::FilledRectangle || mode == ShapeMode::FilledEllipse ? Qt::NoPen
                                                                                        : Qt::SolidLine);
    item->setPen(pen);
    // Starts as a solid fill and is changed for the modes that differ: lines, arrows and plain
    // outlines get no fill, and shaded shapes get the same colour at alpha 128 of 255, about half
    // transparent, whatever alpha was stored.
    QBrush brush(color, Qt::SolidPattern);
    switch (mode) {
    case ShapeMode::Line:
    case ShapeMode::Rectangle:
    case ShapeMode::Ellipse:
    case ShapeMode::ArrowTo:
    case ShapeMode::ArrowBoth:
        brush = QBrush(color, Qt::NoBrush);
        break;
    case ShapeMode::ShadedRectangle:
    case ShapeMode::ShadedEllipse: {
        QColor shaded = color;
        shaded.setAlpha(128);
        brush = QBrush(shaded, Qt::SolidPattern);
        break;
    }
    default:
        break;
    }
    item->setBrush(brush);
    // Lines and arrows need their direction, which a box with positive width and height would
    // lose, so they take the two end points.
    if (mode == ShapeMode::Line || mode == ShapeMode::ArrowTo || mode == ShapeMode::ArrowBoth)
        item->setLinePoints(start, end);
    else
        item->setRect(QRectF(corner.x(), corner.y(), w, h));
    // Placed before it joins the page: the page keeps items inside its edges,
    // and the item's corner is only right once it is centred.
    item->setCenterPoint();
    item->setRotation(a);
    item->setScale(shape->getScale());
    if (group)
        item->setShapeGroup(group);
    else
        addItem(item);
}

// Rebuilds a text item in three steps: the content in its stored format, then a pass over the
// document that adjusts fonts, then position, colours and group. Empty text leaves no item on the
// page.
void PageScene::drawOVLTextItem(OVLObject *object)
{
    auto *text = dynamic_cast<OVLText *>(object);
    if (!text) {
        qDebug() << "Failed to draw OVL text.";
        return;
    }
    if (text->text.empty() || text->sNumOfChars == 0) {
        qDebug() << "Not found OVL text, draw text failed.";
        return;
    }
    auto *item = new ShapeTextItem(nullptr, nullptr);
    // The announced count may exceed the bytes present, so the smaller one wins: a count of 10
    // with 4 bytes gives 4. The conversion below goes through a C string and therefore also ends
    // at the first zero byte.
    const std::string bytes = text->text.substr(0, std::min<size_t>(text->sNumOfChars, text->text.size()));
    const QString content = QString::fromLatin1(bytes.c_str());
    // Rich text and HTML bring their own fonts and colours, so the font and colour of the record
    // are applied to plain text alone. Rich text is converted to HTML first.
    if (OVLText::isRTFtextFormat(content)) {
        item->setHtml(RtfToHtml(content));
    } else if (OVLText::isHTMLtextFormat(content)) {
        item->setHtml(content);
    } else {
        item->setFont(text->textFont());
        item->setDefaultTextColor(text->textColor());
        item->setPlainText(content);
    }

    // Families this system does not have are replaced, and sizes from a Mac
    // shrink to three quarters.
    NativeDocumentWindow *window = nativeWindow(m_Vellumo);
    QTextDocument *doc = item->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            // Selects exactly this fragment, so that the merge below changes one run of equal
            // formatting and leaves its neighbours alone.
            QTextCursor cursor(doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat format = fragment.charFormat();
            // An empty substitute, also the result when there is no native window, keeps the
            // family as it is.
            const QString substitute =
                window ? window->documentFontSubstitute(format.fontFamily()) : QString();
            if (!substitute.isEmpty())
                format.setProperty(QTextFormat::FontFamily, substitute);
            // A 12 point fragment becomes 9 points. Fragments that carry no point size of their
            // own are left alone.
            if (text->writtenOnMac && format.hasProperty(QTextFormat::FontPointSize))
                format.setProperty(QTextFormat::FontPointSize,
                                   format.doubleProperty(QTextFormat::FontPointSize) * 0.75);
            cursor.mergeCharFormat(format);
        }
    }

    item->m_id = text->iObjectID;
    raiseItemIdCounter(text->iObjectID);
    item->m_page = this;
    SelectionGroup *group = text->groupID != 0 ? findGroupItem(text->groupID) : nullptr;
    item->setZValue(getZValue());
    QPointF pos(text->iXPos, text->iYPos);
    item->m_bgColor = text->fillColor();
    item->m_bgSet = text->fillSet;
    item->m_borderColor = text->borderColor();
    if (text->borderSet)
        item->m_borderSet = true;
    const double a = text->rotation;
    const QRectF r = text->getRect();
    // Up to version 784 the stored position is the corner as it shows after rotation, so it is
    // moved back to the unrotated one; later versions are used as stored.
    if (a != 0 && text->sClientAppVersion <= 784)
        pos -= rotationOffset(r.width(), r.height(), a);
    item->setPos(pos);
    item->setRotation(a);
    item->setTextWidth(r.width());
    if (group)
        item->setShapeGroup(group);
    else
        addItem(item);
    item->setScene(this);
    item->setCenterPoint();
    item->setScale(text->getScale());
    item->m_locked = text->isLocked != 0;
}

// Splits stored pictures in two: a background is copied into a StoredBackground and handed to the
// page's background code, and any other picture becomes an item through drawNormalImageItem.
void PageScene::drawOVLImageItem(OVLObject *object)
{
    auto *image = dynamic_cast<OVLImage *>(object);
    if (!image) {
        qDebug() << "Failed to draw OVL image.";
        return;
    }
    if (image->background) {
        StoredBackground stored;
        stored.resampled = image->m_resampled != 0;
        stored.imageTransparency = image->m_imageTransparency;
        stored.scaleType = image->m_scaleType;
        stored.hasColor = image->m_hasColor != 0;
        stored.hasGrid = image->m_hasGrid != 0;
        stored.colorType = image->m_colorType;
        stored.solidColor = OVLObject::convertARGBToQColor(image->m_solidColor);
        stored.colorGradient = OVLObject::convertARGBToQColor(image->m_colorGradient);
        stored.colorGradient2 = OVLObject::convertARGBToQColor(image->m_colorGradient2);
        stored.gridColor = OVLObject::convertARGBToQColor(image->m_gridColor);
        stored.gridType = image->m_gridType;
        stored.gridLinesWidth = image->m_gridLinesWidth;
        stored.gridTransparency = static_cast<qint8>(image->m_gridTransparency);
        stored.bitmapSize = static_cast<quint32>(image->bitmap.size());
        stored.metafileSize = static_cast<quint32>(image->iMetafileImageSize);
        // A background may be just a colour or a grid, so decoding is tried only when there are
        // image bytes. If it fails, stored.image stays null and the remaining settings are still
        // applied.
        if (stored.bitmapSize != 0 || stored.metafileSize != 0) {
            if (const std::unique_ptr<QImage> decoded{getOVLImage(object)})
                stored.image = *decoded;
        }
        drawBackgroundImageItem(&stored);
        return;
    }
    drawNormalImageItem(object);
}

// Returns a new image that the caller must delete, or null when the object is no image or its data
// cannot be decoded. Both callers hold the result in a unique_ptr.
QImage *PageScene::getOVLImage(OVLObject *object)
{
    auto *image = dynamic_cast<OVLImage *>(object);
    if (!image)
        return nullptr;
    // A metafile is inflated and converted first; after that both kinds are decoded from
    // image->bitmap by the same code.
    if (image->iMetafileImageSize != 0) {
        if (!image->convertMetafileImage(image->inflateImageData()))
            return nullptr;
    }
    // The size is narrowed to int below, so a larger buffer has to be refused before the cast.
    if (image->bitmap.size() > size_t(std::numeric_limits<int>::max()))
        return nullptr;
    QImage decoded;
    // fromRawData does not copy: the byte array points into image->bitmap, which has to stay
    // unchanged until decoding is done.
    if (!readImageData(QByteArray::fromRawData(image->bitmap.data(), static_cast<int>(image->bitmap.size())),
                       &decoded, QByteArray(), QStringLiteral("document picture")))
        return nullptr;
    return new QImage(decoded);
}

// Decodes the picture, applies the transparent colour of older versions, fits it to the stored box
// and passes it on to addAdjustedImageItem. When no picture results, the window is told and
// nothing is added.
void PageScene::drawNormalImageItem(OVLObject *object)
{
    auto *image = dynamic_cast<OVLImage *>(object);
    if (!image) {
        qDebug() << "Invalid OVLImage object.";
        return;
    }
    NativeDocumentWindow *window = nativeWindow(m_Vellumo);
    QPixmap pixmap;
    if (const std::unique_ptr<QImage> decoded{getOVLImage(object)}) {
        pixmap = QPixmap::fromImage(*decoded);
    } else {
        if (window)
            window->documentMessage(tr("Cannot read OVL image data"));
        qDebug() << "Cannot get OVL image, 'drawNormalImageItem' failed.";
        return;
    }
    if (image->sClientAppVersion <= 784 && image->m_useTransparencyColor
        && !image->transparencyColors.isEmpty()) {
        // The entry was reversed on reading: its bytes in memory order are
        // alpha, red, green, blue.
        const uint32_t c = image->transparencyColors.first();
        // For example 0x804020FF gives red 0x20, green 0x40, blue 0x80 and alpha 0xFF. The mask
        // makes pixels of that colour transparent, and it is made before the scaling below,
        // because smooth scaling blends colours and the edges would no longer match the key.
        const QColor key(int((c >> 8) & 0xff), int((c >> 16) & 0xff), int(c >> 24), int(c & 0xff));
        pixmap.setMask(pixmap.createMaskFromColor(key, Qt::MaskInColor));
    }
    if (pixmap.isNull()) {
        if (window)
            window->documentMessage(tr("Cannot get a pixmap from the OVL image"));
        qDebug() << "Cannot get a pixmap from the OVL image, 'drawNormalImageItem' failed.";
        return;
    }
    double s = image->getScale();
    const qint64 boxW = std::abs(image->boxWidth());
    const qint64 boxH = std::abs(image->boxHeight());
    // Fits the picture into the box without distortion: 400 by 200 in a box of 100 by 100 becomes
    // 100 by 50. An empty box or a side above 20000 leaves the size alone, which keeps a damaged
    // record from asking for a huge pixmap.
    if (pixmap.width() != boxW && boxW > 0 && boxH > 0 && boxW <= 20000 && boxH <= 20000)
        pixmap = pixmap.scaled(int(boxW), int(boxH), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (s > 1000)
        s = 1;
    addAdjustedImageItem(&pixmap, object, s);
}

// Places the decoded picture as an image item, cropped first when the version is 783 or lower. It
// works on its own copy, so the caller's pixmap is not changed.
void PageScene::addAdjustedImageItem(QPixmap *pixmap, OVLObject *object, double scale)
{
    auto *image = dynamic_cast<OVLImage *>(object);
    if (!image || !pixmap)
        return;
    auto *item = new ShapeItem(ShapeMode::Image, m_itemMenu);
    item->m_page = this;
    QPointF pos(image->iXPos, image->iYPos);
    const double a = image->rotation;
    if (a != 0)
        pos -= rotationOffset(pixmap->width(), pixmap->height(), a);
    QPixmap picture = *pixmap;
    if (image->sClientAppVersion <= 783) {
        const double W = picture.width(), H = picture.height();
        // The four values are left, top, right and bottom in ten-thousandths of the picture. With
        // a picture of 200 by 100 and 2500, 0, 7500, 10000, the part kept starts at (50, 0) and
        // measures 100 by 100. It is then stretched to the box without regard to its proportions.
        // An empty crop or box skips the step and keeps the whole picture.
        const auto &c = image->croppingRect;
        const int L = int(W * c[0] / 10000), T = int(H * c[1] / 10000);
        const int cw = int(W * c[2] / 10000 - W * c[0] / 10000),
                  ch = int(H * c[3] / 10000 - H * c[1] / 10000);
        const qint64 tw = image->boxWidth(), th = image->boxHeight();
        if (cw > 0 && ch > 0 && tw > 0 && th > 0 && tw <= 20000 && th <= 20000)
            picture = picture.copy(L, T, cw, ch)
                          .scaled(int(tw), int(th), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    item->setImagePos(pos);
    item->setPixmap(&picture);
    item->setRotation(a);
    item->setScale(scale);
    item->setZValue(getZValue());
    item->m_id = image->iObjectID;
    // Image ids count like every other id, so later items never repeat one.
    raiseItemIdCounter(image->iObjectID);
    item->m_locked = image->isLocked != 0;
    // The stored value is a percentage of opacity: 100 is opaque and 50 gives 0.5.
    item->setOpacity(image->m_transparencyAll / 100.0);
    SelectionGroup *group = image->groupID != 0 ? findGroupItem(image->groupID) : nullptr;
    if (group)
        item->setShapeGroup(group);
    else
        addItem(item);
    item->setCenterPoint();
    item->selectItem(false);
}

// Rebuilds a clip item from the stored movie data. The item stays in a unique_ptr until it is
// ready to be placed, so the early returns free it.
void PageScene::drawOVLFlashItem(OVLObject *object)
{
    auto *flash = dynamic_cast<OVLFlash *>(object);
    if (!flash)
        return;
    // A clip without a name gets a default whose extension follows the stored type: .flv for type
    // 2 and .swf for the others.
    QString name = flash->fileName;
    if (name.isEmpty())
        name = flash->type == 2 ? QStringLiteral("flash_temp.flv") : QStringLiteral("flash_temp.swf");
    auto item = std::make_unique<WebViewItem>();
    item->setFlashFileName(name);
    item->m_movieLength = static_cast<int>(flash->movieData.size());
    item->setMoviedata(const_cast<char *>(flash->movieData.data()), item->m_movieLength);
    if (!item->createFlash()) {
        if (NativeDocumentWindow *window = nativeWindow(m_Vellumo))
            window->documentMessage(tr("Error: Cannot display the flash item") + QLatin1Char(' ') + name);
        qDebug() << "Error: Cannot display the flash item...";
        return;
    }
    if (item->m_tempFilePath.isEmpty()) {
        qDebug() << "Cannot get flash file to display, operation failed.";
        return;
    }
    item->m_id = flash->iObjectID;
    raiseItemIdCounter(flash->iObjectID);
    item->m_page = this;
    item->setStoredSize(flash->boxWidth(), flash->boxHeight());
    item->setZValue(getZValue());
    item->m_locked = flash->isLocked != 0;
    double x = flash->iXPos, y = flash->iYPos;
    NativeDocumentWindow *window = nativeWindow(m_Vellumo);
    const QRectF page = window ? window->documentPageRect() : sceneRect();
    // A clip that starts beyond the right or bottom edge is pulled back until it ends there: at x
    // 1200 on a page 1000 wide, a clip 200 wide moves to 800. One that starts on the page and
    // reaches over the edge is not moved.
    if (x > page.width())
        x = page.width() - item->m_width;
    if (y > page.height())
        y = page.height() - item->m_height;
    item->setPos(x, y);
    item->loadData(item->m_tempFilePath);
    // The clip keeps the document's name, not the private copy it shows, so
    // that a save writes what was read.
    item->setFlashFileName(name);
    SelectionGroup *group = flash->groupID != 0 ? findGroupItem(flash->groupID) : nullptr;
    // Ownership leaves the unique_ptr here; from now on the group or the scene holds the item.
    WebViewItem *placed = item.release();
    if (group)
        placed->setShapeGroup(group);
    else
        addItem(placed);
    placed->setCenterPoint();
}

// Does nothing for a null master or when the page already has a background picture or colour, so a
// page's own background wins.
void PageScene::applyMasterBackground(const QPixmap &master)
{
    if (master.isNull() || m_BGImageItem || m_hasBackgroundColor)
        return;
    // The master page becomes the page's own background picture, so that a
    // later save keeps it (a saved document has no master page).
    QImage image = master.toImage();
    replaceBackgroundItem(new BackgroundImage(&image, 0, 8, 1.0, pageSize(), true, 0));
    // The background layer may be cached by the view, so it is marked for redrawing over the whole
    // scene.
    invalidate(sceneRect(), QGraphicsScene::BackgroundLayer);
}
