// Page content operations through a real main window: images, page copies,
// and the page's XML read back to its end (and as SVG, rendered).
#include "viewfixture.h"

#include "items/selectiongroup.h"
#include "scene/undocommands.h"
#include "storage/logfile.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/webviewitem.h"
#include "items/vlobjecthandle.h"
#include "items/xmlstreamwriter.h"
#include "scene/backgroundimage.h"

#include <testenvironment.h>

#include <QAction>
#include <QBuffer>
#include <QGraphicsPixmapItem>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QUndoStack>
#include <QXmlStreamReader>

namespace {

class PageContent : public ViewFixture
{
protected:
    ShapePenItem *addStroke(const QVector<QPointF> &points, ShapeMode::Mode mode = ShapeMode::Pen)
    {
        auto *s = new ShapePenItem(mode, nullptr, page);
        QPen pen(Qt::darkBlue);
        pen.setWidth(5);
        s->setPen(pen);
        for (const QPointF &p : points)
            s->addPoint(p);
        s->refresh(nullptr, page, true);
        s->setZValue(page->getZValue());
        page->addItem(s);
        return s;
    }
    ShapeItem *addRect(ShapeMode::Mode mode, QRectF r)
    {
        auto *shape = new ShapeItem(mode, nullptr);
        shape->m_page = page;
        shape->setPen(QPen(Qt::red, 4));
        shape->setBrush(QBrush(Qt::green));
        shape->setRect(r);
        shape->setCenterPoint();
        shape->setZValue(page->getZValue());
        page->addItem(shape);
        return shape;
    }
};

TEST_F(PageContent, ImageScaleAndPlacement)
{
    page->setSceneRect(0, 0, 1000, 800);
    const struct
    {
        QSize size;
        bool scaled;
        double scale;
    } cases[] = {{{1000, 500}, true, 0.82},
                 {{800, 600}, false, 1.0},
                 {{820, 600}, true, 0.82 * 1000 / 820},
                 {{400, 790}, true, 0.82 * 800 / 790}};
    for (const auto &c : cases) {
        QPixmap pixmap(c.size);
        double scale = 1.0;
        EXPECT_EQ(page->checkImageSize(&pixmap, scale), c.scaled) << c.size.width();
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.size.width();
    }
    EXPECT_EQ(page->calcItemPos(QSize(101, 51)), QPointF(450, 375));
}

TEST_F(PageContent, AddingAnImageFileIsOneUndoStep)
{
    const QString path = testenv::workFolder() + "/photo.png";
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));
    QString name = path;
    page->addImage(name);
    const auto images = itemsOf<ShapeItem>(ItemType::Shape);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0]->m_mode, ShapeMode::Image);
    EXPECT_EQ(images[0]->getImageFilePath(), path);
    EXPECT_TRUE(images[0]->isSelected());
    EXPECT_EQ(page->undoStack()->count(), 1);
    EXPECT_TRUE(window->modified);
    page->undoStack()->undo();
    EXPECT_TRUE(itemsOf<ShapeItem>(ItemType::Shape).isEmpty());
}

TEST_F(PageContent, UnreadableImagesAreReported)
{
    QString missing = testenv::workFolder() + "/missing.png";
    page->addImage(missing, QPointF(0, 0));
    QPixmap empty;
    EXPECT_EQ(page->addImageItem(&empty), nullptr);
    EXPECT_EQ(page->addImageItem(nullptr), nullptr);
    ASSERT_EQ(questions.asked.size(), 2);
    EXPECT_EQ(questions.asked[0].title, "Add Image");
    EXPECT_EQ(questions.asked[0].text, "Image file cannot be read.");
    EXPECT_EQ(questions.asked[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(itemsOf<ShapeItem>(ItemType::Shape).isEmpty());
    EXPECT_EQ(page->undoStack()->count(), 0);
}

TEST_F(PageContent, FlashItemsGoOnThePage)
{
    const QString movie = testenv::workFolder() + "/clip.swf";
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("FWS");
    file.close();
    QPointF at(10, 20);
    page->addFlashItem(movie, &at);
    const auto webs = itemsOf<WebViewItem>(ItemType::Web);
    ASSERT_EQ(webs.size(), 1);
    EXPECT_EQ(webs[0]->pos(), at);
    EXPECT_EQ(webs[0]->m_kind, 1);
    EXPECT_FALSE(webs[0]->m_tempFilePath.isEmpty());
    EXPECT_EQ(page->undoStack()->count(), 1);
}

// Through the view: a click on a selected web item shows its handle and
// leaves the item immovable, so later drags go to the movie, until it is
// deselected; a drag of its corner marker resizes it as one undo step.
TEST_F(PageContent, WebItemClicksAndCornerDrags)
{
    window->setPointerMode();
    const QString movie = testenv::workFolder() + "/clip.swf";
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("FWS");
    file.close();
    QPointF at(100, 100);
    page->addFlashItem(movie, &at);
    const auto webs = itemsOf<WebViewItem>(ItemType::Web);
    ASSERT_EQ(webs.size(), 1);
    WebViewItem *web = webs[0];
    const QRectF placed = web->sceneBoundingRect();
    const QPoint inside = view->mapFromScene(placed.center());

    press(inside);
    release(inside);
    ASSERT_TRUE(web->isSelected());
    ASSERT_NE(web->handle(), nullptr);
    press(inside);
    release(inside);
    EXPECT_TRUE(web->m_handleShown);
    EXPECT_FALSE(web->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_EQ(web->sceneBoundingRect(), placed);
    page->clearSelection();
    EXPECT_FALSE(web->m_handleShown);
    EXPECT_TRUE(web->flags() & QGraphicsItem::ItemIsMovable);

    web->setSelected(true);
    VLResizeMarker *corner = web->handle()->marker(2);
    ASSERT_NE(corner, nullptr);
    ASSERT_TRUE(corner->isVisible());
    const double half = web->handle()->getMarkerSize() / 2;
    const QPointF grip = corner->mapToScene(corner->rect().topLeft() + QPointF(half, half));
    const int steps = page->undoStack()->count();
    gesture({view->mapFromScene(grip), view->mapFromScene(grip + QPointF(20, 10)),
             view->mapFromScene(grip + QPointF(40, 30))});
    const QRectF grown = web->geometry();
    EXPECT_NEAR(grown.width(), placed.width() + 40, 2);
    EXPECT_NEAR(grown.height(), placed.height() + 30, 2);
    EXPECT_NEAR(grown.left(), placed.left(), 1);
    EXPECT_EQ(page->undoStack()->count(), steps + 1);
    page->undoStack()->undo();
    EXPECT_NEAR(web->geometry().width(), placed.width(), 1);
    EXPECT_NEAR(web->geometry().height(), placed.height(), 1);
}

// One eraser gesture through two strokes of a group: one undo step, and the
// pieces stay in that group; undo gives the group its two strokes back.
TEST_F(PageContent, ErasedPiecesOfAGroupStayInIt)
{
    window->options.autoGroup = false;
    page->setEraserSize(3);
    window->setMode(ShapeMode::Pen);
    gesture({{100, 200}, {150, 200}, {200, 200}, {250, 200}, {300, 200}});
    gesture({{100, 300}, {150, 300}, {200, 300}, {250, 300}, {300, 300}});
    window->setPointerMode();
    const auto drawn = itemsOf<ShapePenItem>(ItemType::Stroke);
    ASSERT_EQ(drawn.size(), 2);
    window->m_selectAllAction->trigger();
    window->m_groupAction->setEnabled(true);
    window->m_groupAction->trigger();
    ASSERT_EQ(page->selectedItems().size(), 1);
    auto *group = dynamic_cast<SelectionGroup *>(page->selectedItems().first());
    ASSERT_NE(group, nullptr);
    page->clearSelection();
    const int steps = page->undoStack()->count();

    window->setMode(ShapeMode::Eraser);
    gesture({{200, 150}, {200, 250}, {200, 350}});
    const auto pieces = itemsOf<ShapePenItem>(ItemType::Stroke);
    EXPECT_EQ(pieces.size(), 4);
    for (ShapePenItem *piece : pieces) {
        EXPECT_TRUE(group->isAncestorOf(piece));
        EXPECT_TRUE(piece->m_inGroup);
    }
    EXPECT_EQ(page->undoStack()->count(), steps + 1);

    page->undoStack()->undo();
    const auto back = itemsOf<ShapePenItem>(ItemType::Stroke);
    ASSERT_EQ(back.size(), 2);
    for (ShapePenItem *stroke : back) {
        EXPECT_TRUE(drawn.contains(stroke));
        EXPECT_TRUE(group->isAncestorOf(stroke));
    }
}

TEST_F(PageContent, DuplicatedPageCopiesItemsAndSettings)
{
    page->setHLWidth(17);
    ShapePenItem *loose = addStroke({{10, 10}, {60, 60}});
    ShapePenItem *a = addStroke({{100, 100}, {160, 120}});
    ShapePenItem *b = addStroke({{100, 200}, {160, 220}});
    auto *group = new SelectionGroup(page);
    group->setItems({a, b});
    page->addToUndoStack(new CreateGroup(group, page));
    ShapeItem *rect = addRect(ShapeMode::FilledRectangle, {300, 300, 80, 40});
    auto *web = new WebViewItem();
    page->addItem(web);

    window->pageDuplicate();
    PageScene *copy = window->m_currentPage;
    ASSERT_NE(copy, page);
    EXPECT_EQ(copy->pageId(), page->pageId() + 1);
    EXPECT_EQ(window->getPageScenes().indexOf(copy), window->getPageScenes().indexOf(page) + 1);
    EXPECT_EQ(copy->highlighterPen().width(), page->highlighterPen().width());
    EXPECT_EQ(copy->undoStack()->count(), 0);

    int strokes = 0, groups = 0, shapes = 0, webs = 0;
    for (QGraphicsItem *item : copy->items()) {
        strokes += item->type() == ItemType::Stroke;
        groups += item->type() == ItemType::Group;
        shapes += item->type() == ItemType::Shape;
        webs += item->type() == ItemType::Web;
    }
    EXPECT_EQ(strokes, 3);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(shapes, 1);
    EXPECT_EQ(webs, 0);
    for (QGraphicsItem *item : copy->items()) {
        if (item->type() == ItemType::Shape) {
            EXPECT_EQ(item->sceneBoundingRect(), rect->sceneBoundingRect());
            EXPECT_EQ(item->zValue(), rect->zValue());
            EXPECT_NE(static_cast<ShapeItem *>(item)->m_id, rect->m_id);
        }
        if (item->type() == ItemType::Stroke && !static_cast<ShapePenItem *>(item)->m_inGroup) {
            EXPECT_EQ(static_cast<ShapePenItem *>(item)->m_points, loose->m_points);
        }
    }
}

// The page's XML, every item kind, read to its end and back into items.
TEST_F(PageContent, PageXmlRoundTrip)
{
    addStroke({{10.4, 20.6}, {80, 90}, {120, 40}}, ShapeMode::Highlighter);
    ShapeItem *rect = addRect(ShapeMode::ShadedRectangle, {200, 100, 120, 60});
    addRect(ShapeMode::FilledEllipse, {400, 100, 80, 40});
    auto *arrow = new ShapeItem(ShapeMode::ArrowBoth, nullptr);
    arrow->setPen(QPen(Qt::black, 3));
    arrow->setLinePoints({50, 300}, {250, 340});
    page->addItem(arrow);
    ShapeTextItem *box = page->addTextItem(QPointF(300, 400));
    box->setPlainText("Round\ntrip");
    box->setParentItem(nullptr);
    page->addItem(box);
    auto *group = new SelectionGroup(page);
    page->addItem(group);

    for (int kind : {0, 3}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        XMLStreamWriter xml(&buffer);
        xml.m_kind = kind;
        xml.writeStartDocument();
        xml.writeStartElement(kind == 3 ? "svg" : "iwb");
        if (kind == 3) {
            xml.writeDefaultNamespace("http://www.w3.org/2000/svg");
            xml.writeAttribute("width", "1024");
            xml.writeAttribute("height", "768");
        }
        xml.writeAttribute("xmlns:svg", "http://www.w3.org/2000/svg");
        page->write(xml, true);
        xml.writeEndElement();
        xml.writeEndDocument();

        QXmlStreamReader reader(buffer.data());
        QStringList names;
        QList<QGraphicsItem *> back;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringRef name = reader.name();
            names << name.toString();
            if (name == QLatin1String("polyline"))
                back << new ShapePenItem(reader, nullptr, page);
            else if (name == QLatin1String("rect") || name == QLatin1String("ellipse")
                     || name == QLatin1String("line"))
                back << new ShapeItem(reader, nullptr, page);
            else if (name == QLatin1String("text") || name == QLatin1String("textarea"))
                back << new ShapeTextItem(reader, nullptr, page);
        }
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        EXPECT_EQ(names.count("page"), 1);
        EXPECT_EQ(back.size(), 5) << names.join(',').toStdString();
        int found = 0;
        for (QGraphicsItem *item : back) {
            auto *base = dynamic_cast<ShapeBaseItem *>(item);
            if (base->m_id == rect->m_id) {
                EXPECT_EQ(base->m_mode, ShapeMode::ShadedRectangle);
                ++found;
            }
            if (base->m_id == arrow->m_id) {
                auto *line = static_cast<ShapeItem *>(item);
                EXPECT_EQ(line->m_mode, ShapeMode::ArrowBoth);
                EXPECT_EQ(line->getStartPoint(), QPointF(50, 300));
                ++found;
            }
            if (base->m_id == box->m_id) {
                EXPECT_EQ(static_cast<ShapeTextItem *>(item)->toPlainText(), "Round\ntrip");
                EXPECT_EQ(item->pos(), box->pos());
                ++found;
            }
        }
        EXPECT_EQ(found, 3) << kind;
        qDeleteAll(back);
        if (kind == 3) {
            // The SVG page form renders, text included.
            QSvgRenderer svg(buffer.data());
            EXPECT_TRUE(svg.isValid());
            QImage image(1024, 768, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            svg.render(&painter);
            painter.end();
            const QRect textArea = box->sceneBoundingRect().toAlignedRect();
            bool ink = false;
            for (int y = textArea.top(); y < textArea.bottom() && !ink; ++y)
                for (int x = textArea.left(); x < textArea.right() && !ink; ++x)
                    ink = image.pixelColor(x, y) != QColor(Qt::white);
            EXPECT_TRUE(ink);
        }
    }
}

TEST_F(PageContent, DataLogTakesDrawnItems)
{
    const QString path = testenv::workFolder() + "/data.log";
    ASSERT_TRUE(window->m_logFile->start(path));
    page->setMode(ShapeMode::Pen);
    gesture({{100, 100}, {140, 150}, {200, 180}});
    window->m_logFile->stop();
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("polyline: points =  "));
}

} // namespace
