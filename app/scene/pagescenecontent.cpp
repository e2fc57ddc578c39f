// Content operations of the page: inserting images and Flash items, and
// copying a whole page with its items.
#include "pagescene.h"
#include "base/imagefile.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/webviewitem.h"
#include "scene/backgroundimage.h"
#include "scene/undocommands.h"

#include <modalquestions.h>

#include <QPixmap>
#include <QWidget>

namespace {

void showCannotRead(QWidget *parent)
{
    ModalQuestions::instance().message(QMessageBox::Critical, parent, QObject::tr("Add Image"),
                                       QObject::tr("Image file cannot be read."), QMessageBox::Ok,
                                       QMessageBox::Ok);
}

} // namespace

// Gives the top left corner that centres an item of this size, counted from the scene's origin. On
// a page of 1280 by 800, an item of 500 by 500 goes to 390, 150.
QPointF PageScene::calcItemPos(QSize size) const
{
    const QRectF r = sceneRect();
    return QPointF(r.width() * 0.5 - (size.width() / 2), r.height() * 0.5 - (size.height() / 2));
}

// Tells whether the picture reaches 82 percent of the page in either direction, and if so sets the
// scale that brings the tighter one to exactly that. A picture of 2000 by 800 on a page of 1000 by
// 800 gets 820 / 2000 = 0.41. When the result is false, scale is not written.
bool PageScene::checkImageSize(QPixmap *pixmap, double &scale) const
{
    const double W = sceneRect().width();
    const double H = sceneRect().height();
    const double w = pixmap->width();
    const double h = pixmap->height();
    if (w < 0.82 * W && h < 0.82 * H)
        return false;
    scale = (w / W > h / H) ? 0.82 * W / w : 0.82 * H / h;
    return true;
}

void PageScene::addImage(QString &path)
{
    QImage decoded;
    // A failed read ends here, before the selection or the undo stack has been touched.
    if (!readImageFile(path, &decoded)) {
        showCannotRead(ownerWidget());
        return;
    }
    // Centred by the full size of the picture; any shrinking is worked out afterwards.
    addImage(path, decoded, calcItemPos(decoded.size()));
}

void PageScene::addImage(QString &path, QPointF position)
{
    QImage decoded;
    if (!readImageFile(path, &decoded)) {
        showCannotRead(ownerWidget());
        return;
    }
    addImage(path, decoded, position);
}

void PageScene::addImage(QString path, const QImage &decoded, QPointF position)
{
    QPixmap pixmap = QPixmap::fromImage(decoded);
    // A picture without area is reported like an unreadable file and never becomes an item.
    if (pixmap.width() == 0 || pixmap.height() == 0) {
        showCannotRead(ownerWidget());
        return;
    }
    // Has to start at 1.0, because checkImageSize() leaves it alone for a picture that fits. Its
    // return value is therefore not needed.
    double scale = 1.0;
    checkImageSize(&pixmap, scale);
    addImageItem(&pixmap, position, path, scale);
}

void PageScene::addImageItem(QPixmap *pixmap, QPointF position, QString path, double scale)
{
    clearSelection();
    auto *image = new ShapeItem(ShapeMode::Image, m_itemMenu);
    // Also how addImageItem(QPixmap *) gets hold of the new item to return it.
    m_shapeItem = image;
    // A new step that drops its undone insertion frees the image; the page
    // must not reach it afterwards.
    connect(image, &QObject::destroyed, this, [this, image] {
        if (m_shapeItem == image)
            m_shapeItem = nullptr;
    });
    image->m_page = this;
    image->setImagePos(position);
    image->setPixmap(pixmap);
    image->setZValue(getZValue());
    image->setImageFilePath(path);
    // Pushed once the item has its page, position, pixmap, stacking value and path, so the command
    // receives an item that is already filled in.
    m_undoStack.push(new AddCommand(image, this));
    image->setScale(scale);
    image->setCenterPoint();
    // With this flag Qt reports moves, scaling and rotation to the item's itemChange().
    image->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    image->selectItem(true);
    emit itemShapeInserted(nullptr);
    // Comes last, so the image is handed on with its scale and centre already set.
    sendImageToMeeting(image);
}

// Inserts a pixmap that has no file: the path stays empty and the size is kept, however large it
// is. A null pointer gives null silently, an empty pixmap gives null with a message.
ShapeItem *PageScene::addImageItem(QPixmap *pixmap)
{
    if (!pixmap)
        return nullptr;
    if (pixmap->width() == 0 || pixmap->height() == 0) {
        showCannotRead(ownerWidget());
        return nullptr;
    }
    addImageItem(pixmap, calcItemPos(pixmap->size()), QString(), 1.0);
    return m_shapeItem;
}

void PageScene::addFlashItem(QString path, QPointF *position)
{
    clearSelection();
    auto *web = new WebViewItem();
    // This size has to match the one given to calcItemPos() below, or the item is off centre when
    // no position is passed.
    web->m_width = 500;
    web->m_height = 500;
    web->setZValue(getZValue());
    web->copyTempFlash(path);
    web->loadData(path);
    web->setPos(position ? *position : calcItemPos(QSize(500, 500)));
    m_undoStack.push(new AddCommand(web, this));
    emit itemShapeInserted(nullptr);
}

// --- page copies ----------------------------------------------------------------

PageScene::PageScene(const PageScene &other)
    : PageScene(other.m_itemMenu, other.m_pageId + 1, other.m_mode, other.parent())
{
    // The delegated constructor has already set up an ordinary page; from here its tools and
    // background are overwritten with those of the source. Items are not copied here,
    // setDuplicateItems() does that.
    m_itemMenu = other.m_itemMenu;
    m_mode = other.m_mode;
    m_shapeColor = other.m_shapeColor;
    m_textColor = other.m_textColor;
    m_penColor = other.m_penColor;
    m_textFont = other.m_textFont;
    m_highlighterColor = other.m_highlighterColor;

    m_penToolPen.setColor(other.m_penColor);
    m_penToolPen.setWidth(other.m_penWidth);
    m_penWidth = other.m_penWidth;
    m_highlighterPen.setColor(other.m_highlighterColor);
    m_highlighterPen.setWidth(other.m_highlighterPen.width());
    m_shapePen.setColor(m_shapeColor);
    m_shapePen.setWidth(other.m_shapePen.width());

    // The fill brushes keep the source's patterns but take the shape colour copied above, so that
    // has to be set first.
    m_noFillBrush = QBrush(m_shapeColor, other.m_noFillBrush.style());
    m_solidBrush = QBrush(m_shapeColor, other.m_solidBrush.style());
    m_shadedBrush = QBrush(other.m_shadedBrush.color(), Qt::SolidPattern);

    setSceneRect(other.sceneRect());
    copyPageBackgroundImage(other);
    // copyPageBackgroundImage() leaves this flag out, and without it a backdrop page would be
    // drawn as an ordinary one.
    m_backdrop = other.m_backdrop;
    if (m_BGImageItem && !m_BGImageItem->m_pixmap.isNull())
        setBackgroundBrush(other.m_BGImageItem->m_pixmap);
    m_pageId = other.m_pageId + 1;
}

PageScene *PageScene::getClone(const PageScene &other) const
{
    return new PageScene(other);
}

// Adds a copy of each stroke, shape, text box and group to this page and leaves the originals
// alone. Other kinds, web items and handles among them, are passed over.
void PageScene::setDuplicateItems(const QList<QGraphicsItem *> &items)
{
    for (QGraphicsItem *item : items) {
        auto *base = dynamic_cast<ShapeBaseItem *>(item);
        // Members of a group come with their group.
        if (base && base->m_inGroup && base->m_group)
            continue;
        switch (item->type()) {
        case ItemType::Stroke: {
            // The scene owns the copy once addItem() has run.
            auto *copy = new ShapePenItem(*static_cast<ShapePenItem *>(item), this);
            addItem(copy);
            copy->setScene(this);
            break;
        }
        case ItemType::Shape: {
            auto *copy = new ShapeItem(static_cast<ShapeItem *>(item));
            // The page is set before addItem(), so it is known to the copy when Qt tells it of its
            // new scene.
            copy->m_page = this;
            addItem(copy);
            copy->setScene(this);
            break;
        }
        case ItemType::TextBox: {
            auto *copy = new ShapeTextItem(*static_cast<ShapeTextItem *>(item), nullptr);
            copy->m_page = this;
            addItem(copy);
            copy->setScene(this);
            break;
        }
        case ItemType::Group: {
            auto *copy = new SelectionGroup(static_cast<SelectionGroup *>(item), this);
            addItem(copy);
            // The copied members join the page as the group's children.
            copy->addItems();
            // The group takes the stacking value of its original, so it keeps its place among the
            // other copies.
            copy->setZValue(item->zValue());
            break;
        }
        default:
            break;
        }
    }
}
