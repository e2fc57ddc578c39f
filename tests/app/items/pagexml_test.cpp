// Page XML of strokes, shapes and text boxes: attribute orders and number
// forms of the writers, the readers' rules and the mended faults.
#include "items/pagexml.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/xmlstreamwriter.h"

#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QImage>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

namespace {

// Both prefixes are bound here so that test bodies can use svg: and xlink: names; the stream
// reader reports an error on a prefix that was not declared.
const char *kRoot =
    "<root xmlns:svg=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";

// What a writer wrote, inside a root element that binds the prefixes.
QString written(int kind, const std::function<void(XMLStreamWriter &)> &write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    XMLStreamWriter xml(&buffer);
    // The kind picks the form that the items write: the tests use 0 for the interchange document,
    // 2 for the data log and 3 for the SVG page. It must be set before write() runs.
    xml.m_kind = kind;
    xml.writeStartElement(QStringLiteral("root"));
    xml.writeAttribute(QStringLiteral("xmlns:svg"), QStringLiteral("http://www.w3.org/2000/svg"));
    write(xml);
    xml.writeEndElement();
    return QString::fromUtf8(buffer.data());
}

// One element as "name attr=value attr=value ..." in file order, with its
// text when it has any; the elements of a document in order.
QStringList elements(const QString &document)
{
    QStringList result;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        // Only start tags are looked at, so character data never reaches the list. Tests that care
        // about it, such as the one for the CDATA of a text box, search the raw string.
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.qualifiedName() == QLatin1String("root"))
            continue;
        QString line = reader.qualifiedName().toString();
        // The value of "time" is no fixed text to compare with, so just its presence and its place
        // in the order are kept, as in "stroke-width=4 time points=...".
        for (const QXmlStreamAttribute &a : reader.attributes())
            if (a.qualifiedName() != QLatin1String("time"))
                line +=
                    QLatin1Char(' ') + a.qualifiedName().toString() + QLatin1Char('=') + a.value().toString();
            else
                line += QStringLiteral(" time");
        result << line;
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << document.toStdString();
    return result;
}

// A reader standing at the first element inside the root.
struct Reader
{
    explicit Reader(const QString &body) : text(QString::fromLatin1(kRoot) + body + QStringLiteral("</root>"))
    {
        xml.addData(text);
        xml.readNextStartElement();
        xml.readNextStartElement();
    }
    QString text;
    QXmlStreamReader xml;
};

// A reader on a file in the work folder, for the image reader.
struct FileReader
{
    // The image reader needs a stream that is a real file, since it looks up references from the
    // folder of that file. Reader above has no device and so no folder.
    FileReader(const QString &folder, const QString &body) : file(folder + "/doc.iwb")
    {
        QDir().mkpath(folder);
        file.open(QIODevice::WriteOnly);
        file.write((QString::fromLatin1(kRoot) + body + "</root>").toUtf8());
        file.close();
        file.open(QIODevice::ReadOnly);
        xml.setDevice(&file);
        xml.readNextStartElement();
        xml.readNextStartElement();
    }
    // The file is declared before the reader, so it is destroyed after it and the device stays
    // valid for as long as the reader uses it.
    QFile file;
    QXmlStreamReader xml;
};

std::unique_ptr<ShapePenItem> strokeOf(ShapeMode::Mode mode, const QColor &color, double width,
                                       const QVector<QPointF> &points)
{
    auto s = std::make_unique<ShapePenItem>(mode, nullptr, nullptr);
    QPen pen(color);
    pen.setWidthF(width);
    s->setPen(pen);
    s->m_points = points;
    return s;
}

// The colours return in the expected attributes: the pen (10, 20, 30) is #0a141e and the brush
// (200, 100, 0) is #c86400. Rectangle and position are separate because the writer adds them up.
std::unique_ptr<ShapeItem> rectOf(ShapeMode::Mode mode, QRectF rect, QPointF pos, int penWidth = 6)
{
    auto shape = std::make_unique<ShapeItem>(mode, nullptr);
    QPen pen(QColor(10, 20, 30));
    pen.setWidth(penWidth);
    shape->setPen(pen);
    shape->setBrush(QBrush(QColor(200, 100, 0)));
    shape->setRect(rect);
    shape->setPos(pos);
    return shape;
}

} // namespace

// --- value forms -------------------------------------------------------------------

TEST(PageXmlValues, NumbersRoundToTheNearestIntegerOnBothSigns)
{
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3; adding 0.5 and cutting off would
    // give -2 for the latter. The last case shows that a large value is written in full, with no
    // exponent.
    const struct
    {
        double value;
        const char *text;
    } cases[] = {{2.5, "3"},
                 {2.49, "2"},
                 {-2.3, "-2"},
                 {-2.7, "-3"},
                 {-2.5, "-3"},
                 {0.4, "0"},
                 {1e9 + 0.6, "1000000001"}};
    for (const auto &c : cases)
        EXPECT_EQ(PageXml::number(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(PageXmlValues, TransformOnlyForRotatedItems)
{
    auto shape = rectOf(ShapeMode::Rectangle, {0, 0, 10, 10}, {0, 0});
    const auto transformOf = [&] {
        const QStringList e = elements(written(0, [&](XMLStreamWriter &x) { shape->write(x, QString()); }));
        const int at = e.value(0).indexOf("transform=");
        return at < 0 ? QString() : e.value(0).mid(at);
    };
    EXPECT_EQ(transformOf(), QString());
    shape->setTransformOriginPoint(50.5, 20);
    shape->setRotation(30.4);
    EXPECT_EQ(transformOf(), "transform=rotate(30,51,20)");
    // The choice is made on the unrounded angle: -0.2 is a rotation and is written, though it
    // rounds to 0. The origin 50.5 rounds to 51.
    shape->setRotation(-0.2);
    EXPECT_EQ(transformOf(), "transform=rotate(0,51,20)");
}

TEST(PageXmlValues, ReferencesMustStayInTheDocumentFolder)
{
    // Dots are resolved before the check. "./images/../b.png" ends up in the folder and is
    // accepted, while "images/../../x.png" climbs to "/x.png" and gives an empty string. The
    // absolute path and the empty reference give an empty string as well.
    EXPECT_EQ(PageXml::resolveInside("/docs", "images/a.png"), "/docs/images/a.png");
    EXPECT_EQ(PageXml::resolveInside("/docs", "./images/../b.png"), "/docs/b.png");
    EXPECT_EQ(PageXml::resolveInside("/docs", "../etc/passwd"), QString());
    EXPECT_EQ(PageXml::resolveInside("/docs", "images/../../x.png"), QString());
    EXPECT_EQ(PageXml::resolveInside("/docs", "/etc/passwd"), QString());
    EXPECT_EQ(PageXml::resolveInside("/docs", ""), QString());
}

// --- strokes ------------------------------------------------------------------------

TEST(StrokeXml, WritesItsAttributesInOrder)
{
    // Each coordinate is rounded by itself: 10.4, 20.5 becomes 10,21 and -3.6, 0.2 becomes -4,0. A
    // blank follows each pair, the last one too, which is why the expected line ends in one.
    auto s = strokeOf(ShapeMode::Pen, QColor(1, 2, 3), 4, {{10.4, 20.5}, {-3.6, 0.2}});
    s->m_id = 9;
    const QStringList e = elements(written(0, [&](XMLStreamWriter &x) { s->write(x); }));
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0],
              "svg:polyline id=9 freehand=true fill=none stroke=#010203 stroke-width=4 time "
              "points=10,21 -4,0 ");

    auto h = strokeOf(ShapeMode::Highlighter, QColor(0, 255, 255), 12.6, {{1, 1}, {5, 5}});
    h->m_id = 10;
    const QStringList eh = elements(written(3, [&](XMLStreamWriter &x) { h->write(x); }));
    EXPECT_EQ(eh.value(0),
              "svg:polyline id=10 freehand=true fill=none highlight=true stroke=#00ffff "
              "stroke-width=13 time points=1,1 5,5 ");
}

TEST(StrokeXml, DataLogGetsOnlyTheCount)
{
    auto s = strokeOf(ShapeMode::Pen, Qt::black, 2, {{1, 1}, {5, 5}, {9, 9}});
    // The data log gets a plain line of text instead of an element, so elements() would return an
    // empty list; the raw output is compared, with its two blanks and the line break.
    const QString text = written(2, [&](XMLStreamWriter &x) { s->write(x); });
    EXPECT_TRUE(
        text.contains("<root xmlns:svg=\"http://www.w3.org/2000/svg\">polyline: points =  3\n</root>"))
        << text.toStdString();
}

TEST(StrokeXml, ReadBackKeepsKindIdColourWidthAndIntegerPoints)
{
    auto s = strokeOf(ShapeMode::Highlighter, QColor(200, 0, 100), 7, {{10.4, 20.5}, {40, 40}, {80.6, 20}});
    s->m_id = 4321;
    const QString text = written(0, [&](XMLStreamWriter &x) { s->write(x); });
    Reader r(
        text.mid(text.indexOf("<svg:polyline"), text.indexOf("</root>") - text.indexOf("<svg:polyline")));
    ShapePenItem back(r.xml, nullptr, nullptr);
    EXPECT_EQ(back.m_mode, ShapeMode::Highlighter);
    EXPECT_EQ(back.m_id, 4321);
    EXPECT_EQ(back.m_pen.color(), QColor(200, 0, 100));
    EXPECT_EQ(back.m_pen.width(), 7);
    EXPECT_EQ(back.m_points, (QVector<QPointF>{{10, 21}, {40, 40}, {81, 20}}));
    EXPECT_EQ(back.pos(), QPointF(0, 0));
    // Later items never reuse a read id.
    EXPECT_GT(nextItemId(), 4321);
}

TEST(StrokeXml, AttributesAndTheirDefaults)
{
    Reader plain("<svg:polyline points=\"1,2 3,4 \"/>");
    ShapePenItem a(plain.xml, nullptr, nullptr);
    EXPECT_EQ(a.m_mode, ShapeMode::Pen);
    EXPECT_EQ(a.m_pen.color(), QColor(Qt::black));

    // The presence of "highlight" makes a highlighter, whatever its value: even "false" counts. A
    // colour that cannot be parsed stays invalid and does not fall back to the black of a missing
    // attribute.
    Reader highlight("<polyline highlight=\"false\" stroke=\"nonsense\" points=\"1,2 3,4\"/>");
    ShapePenItem b(highlight.xml, nullptr, nullptr);
    EXPECT_EQ(b.m_mode, ShapeMode::Highlighter);
    EXPECT_FALSE(b.m_pen.color().isValid());
}

TEST(StrokeXml, PointsValues)
{
    // A token without a comma is dropped, as the 5 in the first case, and from "1,2,9" the first
    // two numbers are taken. Text that is no number reads as 0, so "a,b" still yields a point.
    const struct
    {
        const char *value;
        QVector<QPointF> points;
    } cases[] = {{"1,2 3,4 5", {{1, 2}, {3, 4}}}, {"1,2,9", {{1, 2}}}, {"a,b", {{0, 0}}}, {"", {}}};
    for (const auto &c : cases) {
        Reader r(QStringLiteral("<polyline points=\"%1\"/>").arg(c.value));
        ShapePenItem s(r.xml, nullptr, nullptr);
        EXPECT_EQ(s.m_points, c.points) << c.value;
    }
}

TEST(StrokeXml, PathData)
{
    // A closing z adds the first point again, but with no points yet it adds none, and a blank
    // after it keeps the path open. A minus sign starts a new number, so "M-5-5" is one point. Of
    // the six numbers after C the first pair is kept, and H gives no point.
    const struct
    {
        const char *value;
        QVector<QPointF> points;
    } cases[] = {
        {"M10 10L20 20z", {{10, 10}, {20, 20}, {10, 10}}},
        {"M 10 10 L 20 20", {{10, 10}, {20, 20}}},
        {"M-5-5", {{-5, -5}}},
        {"C1 2 3 4 5 6", {{1, 2}}},
        {"H 30", {}},
        {"z", {}},
        {"M10 10L20 20z ", {{10, 10}, {20, 20}}},
    };
    for (const auto &c : cases) {
        Reader r(QStringLiteral("<path d=\"%1\"/>").arg(c.value));
        ShapePenItem s(r.xml, nullptr, nullptr);
        EXPECT_EQ(s.m_points, c.points) << c.value;
        EXPECT_FALSE(s.m_smooth);
    }
    // The path's points come before those of "points".
    Reader both("<path d=\"M1 1\" points=\"9,9 \"/>");
    ShapePenItem s(both.xml, nullptr, nullptr);
    EXPECT_EQ(s.m_points, (QVector<QPointF>{{1, 1}, {9, 9}}));
}

TEST(StrokeXml, OnlyPathsAreFilled)
{
    Reader red("<path d=\"M0 0L10 0L10 10z\" fill=\"#ff0000\"/>");
    EXPECT_EQ(ShapePenItem(red.xml, nullptr, nullptr).pathBrush(), QBrush(Qt::red, Qt::SolidPattern));
    Reader none("<path d=\"M0 0L10 0\" fill=\"none\"/>");
    EXPECT_EQ(ShapePenItem(none.xml, nullptr, nullptr).pathBrush().style(), Qt::NoBrush);
    // A polyline ignores the colour that would fill a path; the stroke writer puts fill=none on
    // its polylines in any case.
    Reader polyline("<polyline fill=\"#ff0000\" points=\"0,0 10,10 \"/>");
    EXPECT_EQ(ShapePenItem(polyline.xml, nullptr, nullptr).pathBrush().style(), Qt::NoBrush);
}

// --- shapes --------------------------------------------------------------------------

TEST(ShapeXml, RectangleAndEllipseWriters)
{
    // The written place is position plus rectangle: 5 + 10.2 gives 15 and 5 + 20.7 gives 26. The
    // width 100.5 becomes 101, and the pen width of 6 is not added to it.
    auto shaded = rectOf(ShapeMode::ShadedRectangle, {10.2, 20.7, 100.5, 50}, {5, 5});
    shaded->m_id = 3;
    EXPECT_EQ(elements(written(0, [&](XMLStreamWriter &x) { shaded->write(x, QString()); })).value(0),
              "svg:rect id=3 stroke=#0a141e stroke-width=6 fill=#c86400 fill-opacity=.6 x=15 y=26 width=101 "
              "height=50");

    // Centre and radii are rounded separately: 100 + 20.5 gives 121 and the radius 20.5 gives 21.
    // The brush set by rectOf does not show, because a plain ellipse is written with fill=none.
    auto ellipse = rectOf(ShapeMode::Ellipse, {0, 0, 41, 21}, {100, 100});
    ellipse->m_id = 5;
    EXPECT_EQ(elements(written(0, [&](XMLStreamWriter &x) { ellipse->write(x, QString()); })).value(0),
              "svg:ellipse id=5 stroke=#0a141e stroke-width=6 fill=none cx=121 cy=111 rx=21 ry=11");

    // A shaded ellipse is written without its stroke, although the pen is set; a shaded rectangle
    // keeps it.
    auto shadedEllipse = rectOf(ShapeMode::ShadedEllipse, {0, 0, 40, 20}, {0, 0});
    shadedEllipse->m_id = 6;
    EXPECT_EQ(elements(written(0, [&](XMLStreamWriter &x) { shadedEllipse->write(x, QString()); })).value(0),
              "svg:ellipse id=6 fill=#c86400 fill-opacity=.6 cx=20 cy=10 rx=20 ry=10");

    // The data log takes no shapes.
    EXPECT_TRUE(elements(written(2, [&](XMLStreamWriter &x) { shaded->write(x, QString()); })).isEmpty());
}

TEST(ShapeXml, ArrowsAndTheirMarkers)
{
    // The SVG page form puts a marker in front of the line. Its name ends in the item's id,
    // Triangle7 here, so that the marker-end of an arrow refers to the marker in its own colour.
    auto arrow = std::make_unique<ShapeItem>(ShapeMode::ArrowTo, nullptr);
    arrow->m_id = 7;
    arrow->setPen(QPen(Qt::red, 3));
    arrow->setLinePoints({10, 10}, {110.6, 50});
    const QStringList svg = elements(written(3, [&](XMLStreamWriter &x) { arrow->write(x, QString()); }));
    ASSERT_EQ(svg.size(), 3);
    EXPECT_EQ(svg[0],
              "marker id=Triangle7 viewBox=0 0 10 10 refX=0 refY=5 markerUnits=strokeWidth markerHeight=5 "
              "fill=#ff0000 orient=auto");
    EXPECT_EQ(svg[1], "path d=M 0 0 L 10 5 L 0 10 z");
    EXPECT_EQ(svg[2],
              "svg:line id=7 stroke-lineshape-start=arrow marker-end=url(#Triangle7) stroke=#ff0000 "
              "stroke-width=3 x1=10 y1=10 x2=111 y2=50");
    // An interchange document never gets a marker.
    EXPECT_EQ(elements(written(0, [&](XMLStreamWriter &x) { arrow->write(x, QString()); })).size(), 1);

    auto both = std::make_unique<ShapeItem>(ShapeMode::ArrowBoth, nullptr);
    both->setLinePoints({0, 0}, {50, 0});
    EXPECT_TRUE(elements(written(0, [&](XMLStreamWriter &x) { both->write(x, QString()); }))
                    .value(0)
                    .contains("stroke-lineshape-start=arrow stroke-lineshape-end=arrow"));
}

TEST(ShapeXml, LineKindsAndDecimalCoordinates)
{
    // The attributes count by being there, as the value "x" in the last case shows. The start
    // attribute alone gives ArrowTo, while the end attribute gives ArrowBoth even without the
    // start.
    const struct
    {
        const char *attributes;
        ShapeMode::Mode mode;
    } kinds[] = {{"", ShapeMode::Line},
                 {"stroke-lineshape-start=\"arrow\"", ShapeMode::ArrowTo},
                 {"stroke-lineshape-end=\"arrow\"", ShapeMode::ArrowBoth},
                 {"stroke-lineshape-start=\"x\" stroke-lineshape-end=\"x\"", ShapeMode::ArrowBoth}};
    for (const auto &k : kinds) {
        Reader r(
            QStringLiteral("<svg:line %1 x1=\"10.5\" y1=\"2\" x2=\"-30.25\" y2=\"40\" stroke=\"#00ff00\" "
                           "stroke-width=\"5\"/>")
                .arg(k.attributes));
        ShapeItem line(r.xml, nullptr, nullptr);
        EXPECT_EQ(line.m_mode, k.mode) << k.attributes;
        EXPECT_EQ(line.getStartPoint(), QPointF(10.5, 2));
        EXPECT_EQ(line.getEndPoint(), QPointF(-30.25, 40));
        EXPECT_EQ(line.pen().color(), QColor(Qt::green));
        EXPECT_EQ(line.pen().width(), 5);
    }
    // With y2 missing the line stays null as a whole; the three coordinates that are there are not
    // combined with a zero for the fourth.
    Reader missing("<line x1=\"1\" y1=\"2\" x2=\"3\"/>");
    ShapeItem partial(missing.xml, nullptr, nullptr);
    EXPECT_EQ(partial.line(), QLineF());
}

TEST(ShapeXml, RectangleKindsAndGeometry)
{
    Reader outline("<rect fill=\"none\" stroke-width=\"6\" x=\"10\" y=\"10\" width=\"100\" height=\"50\"/>");
    ShapeItem a(outline.xml, nullptr, nullptr);
    EXPECT_EQ(a.m_mode, ShapeMode::Rectangle);
    EXPECT_EQ(a.brush().style(), Qt::NoBrush);
    // Half the pen inside on every side: the outer bounds are the written
    // rectangle, as for the ellipse below.
    EXPECT_EQ(a.innerRect()->rect(), QRectF(13, 13, 94, 44));
    EXPECT_EQ(a.boundingRect(), QRectF(10, 10, 100, 50));

    // The presence of fill-opacity makes the rectangle shaded, even with full opacity and no fill
    // given.
    Reader shaded("<rect fill-opacity=\"1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>");
    EXPECT_EQ(ShapeItem(shaded.xml, nullptr, nullptr).m_mode, ShapeMode::ShadedRectangle);

    // A fill other than "none" without an opacity makes a filled rectangle. A gradient reference
    // is no colour, so the brush keeps the colour of a default one.
    Reader url("<rect fill=\"url(#g)\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>");
    ShapeItem b(url.xml, nullptr, nullptr);
    EXPECT_EQ(b.m_mode, ShapeMode::FilledRectangle);
    EXPECT_EQ(b.brush().color(), QBrush().color());

    // An empty rectangle is not taken over: the inner item keeps its null rectangle, x and y
    // included.
    Reader empty("<rect x=\"1\" y=\"1\" width=\"0\" height=\"10\"/>");
    ShapeItem c(empty.xml, nullptr, nullptr);
    EXPECT_EQ(c.innerRect()->rect(), QRectF());

    // The outer box starts at 50 - 20 = 30 and 50 - 10 = 40 and measures 40 by 20. Half the pen,
    // 2, goes off each side, which gives 32, 42, 36 and 16.
    Reader ellipse("<ellipse stroke-width=\"4\" cx=\"50\" cy=\"50\" rx=\"20\" ry=\"10\"/>");
    ShapeItem e(ellipse.xml, nullptr, nullptr);
    EXPECT_EQ(e.m_mode, ShapeMode::Ellipse);
    EXPECT_EQ(e.innerEllipse()->rect(), QRectF(32, 42, 36, 16));
    EXPECT_EQ(e.boundingRect(), QRectF(30, 40, 40, 20));

    // A shaded ellipse comes back shaded.
    Reader shadedEllipse(
        "<ellipse fill=\"#ff0000\" fill-opacity=\".6\" cx=\"5\" cy=\"5\" rx=\"2\" ry=\"2\"/>");
    EXPECT_EQ(ShapeItem(shadedEllipse.xml, nullptr, nullptr).m_mode, ShapeMode::ShadedEllipse);
}

TEST(ShapeXml, RotationIsReadBack)
{
    auto rect = rectOf(ShapeMode::FilledRectangle, {0, 0, 100, 40}, {200, 100});
    rect->setTransformOriginPoint(50, 20);
    rect->setRotation(30);
    const QString text = written(0, [&](XMLStreamWriter &x) { rect->write(x, QString()); });
    const int at = text.indexOf("<svg:rect");
    Reader r(text.mid(at, text.indexOf("/>", at) + 2 - at));
    ShapeItem back(r.xml, nullptr, nullptr);
    // The checks are made after setCenterPoint(), when the origin is the middle of the 100 by 40
    // box in the item's own coordinates, (50, 20), and the position is again the corner (200,
    // 100).
    back.setCenterPoint();
    EXPECT_DOUBLE_EQ(back.rotation(), 30);
    EXPECT_EQ(back.pos(), QPointF(200, 100));
    EXPECT_EQ(back.transformOriginPoint(), QPointF(50, 20));
}

TEST(ShapeXml, ImageTypes)
{
    // The type is what follows the last dot, in its own case, or the entire name when there is no
    // dot. GIF, PBM and PGM become png, GIF in capitals too, and so does an empty name.
    const struct
    {
        const char *name;
        const char *type;
    } cases[] = {{"photo.JPG", "JPG"}, {"anim.gif", "png"}, {"ANIM.GIF", "png"},        {"scan.pbm", "png"},
                 {"scan.pgm", "png"},  {"noext", "noext"},  {"archive.tar.bmp", "bmp"}, {"", "png"}};
    for (const auto &c : cases) {
        QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(ShapeItem::getImageType(name), QString::fromLatin1(c.type)) << c.name;
    }
}

class ImageXml : public ::testing::Test
{
protected:
    // The picture's place is the item position plus the image position, 100 + 5.4 and 50 + 6,
    // written as 105 and 56. The id 12 appears in the file name image12.png.
    void SetUp() override
    {
        folder = testenv::workFolder() + "/doc";
        QImage picture(30, 20, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        pixmap = QPixmap::fromImage(picture);
        image = std::make_unique<ShapeItem>(ShapeMode::Image, nullptr);
        image->setPixmap(&pixmap);
        image->setImagePos({5.4, 6});
        image->setPos(100, 50);
        image->m_id = 12;
    }
    QString folder;
    QPixmap pixmap;
    std::unique_ptr<ShapeItem> image;
};

TEST_F(ImageXml, WriterCreatesTheImagesFolderAndSavesThePicture)
{
    bool ok = false;
    const QString text =
        written(0, [&](XMLStreamWriter &x) { ok = image->write(x, folder + "/lesson.iwb"); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(elements(text).value(0),
              "svg:image id=12 href=images/image12.png x=105 y=56 width=30 height=20");
    EXPECT_EQ(QImage(folder + "/images/image12.png").size(), QSize(30, 20));
}

TEST_F(ImageXml, FailedPictureSaveIsReported)
{
    // A file where the folder of pictures should be.
    QDir().mkpath(folder);
    // A plain file takes the name of the folder, so neither creating the folder nor saving into it
    // can work.
    QFile blocker(folder + "/images");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool ok = true;
    const QString text =
        written(0, [&](XMLStreamWriter &x) { ok = image->write(x, folder + "/lesson.iwb"); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(text.contains("href=\"images/image12.png\""));
}

TEST_F(ImageXml, NoDocumentFolderWritesNoPicture)
{
    // With no document path, a relative "images" folder would end up in the current directory, so
    // that is where the test looks. Skipping the picture is no failure: write() still returns
    // true.
    const QString before = QDir::currentPath();
    bool ok = false;
    written(0, [&](XMLStreamWriter &x) { ok = image->write(x, QString()); });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(QFile::exists(before + "/images/image12.png"));
    EXPECT_FALSE(QDir(before + "/images").exists());
}

TEST_F(ImageXml, ReaderTakesHrefOrXlinkHrefInsideTheFolderOnly)
{
    written(0, [&](XMLStreamWriter &x) { image->write(x, folder + "/lesson.iwb"); });
    // "../doc/images/image12.png" leaves the folder and comes back; it is the resolved path that
    // counts, so it loads.
    const struct
    {
        const char *reference;
        bool loaded;
    } cases[] = {{"href=\"images/image12.png\"", true},
                 {"xlink:href=\"images/image12.png\"", true},
                 {"xlink:href=\"../doc/images/image12.png\"", true},
                 {"href=\"../outside.png\"", false},
                 {"xlink:href=\"data:image/png;base64,AAAA\"", false}};
    // A real picture lies at the refused place. A null pixmap thus comes from the folder rule and
    // not from a missing file.
    QImage outside(4, 4, QImage::Format_ARGB32);
    outside.fill(Qt::blue);
    outside.save(folder + "/../outside.png");
    QFile::copy(folder + "/images/image12.png", QDir::cleanPath(folder + "/../abs.png"));
    for (const auto &c : cases) {
        FileReader r(folder, QStringLiteral("<svg:image x=\"7\" y=\"8\" %1/>").arg(c.reference));
        ShapeItem back(r.xml, nullptr, nullptr);
        EXPECT_EQ(back.m_mode, ShapeMode::Image);
        ASSERT_NE(back.innerPixmap(), nullptr);
        EXPECT_EQ(!back.innerPixmap()->pixmap().isNull(), c.loaded) << c.reference;
        if (c.loaded) {
            EXPECT_EQ(back.getImagePos(), QPointF(7, 8));
            EXPECT_EQ(back.innerPixmap()->pixmap().size(), QSize(30, 20));
        }
    }
    FileReader absolute(folder, "<image href=\"" + QDir::cleanPath(folder + "/../abs.png") + "\"/>");
    EXPECT_TRUE(ShapeItem(absolute.xml, nullptr, nullptr).innerPixmap()->pixmap().isNull());

    // A stream that is not a file loads nothing.
    Reader memory("<image href=\"images/image12.png\"/>");
    // Reader feeds its text with addData(), so there is no device and thus no folder from which to
    // resolve the reference.
    EXPECT_TRUE(ShapeItem(memory.xml, nullptr, nullptr).innerPixmap()->pixmap().isNull());
}

// --- text boxes ------------------------------------------------------------------------

class TextXml : public ::testing::Test
{
protected:
    // The fractions of the position round in both directions: x goes down to 100 and y goes up to
    // 51 in the written forms.
    void SetUp() override
    {
        box = std::make_unique<ShapeTextItem>(nullptr, nullptr);
        box->m_id = 4;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(18);
        box->setFont(font);
        box->setPlainText(QStringLiteral("Hi"));
        box->setPos(100.4, 50.6);
    }
    // The size of the box depends on the fonts of the machine, so the expected numbers are taken
    // from the item itself and rounded as the writer does.
    QString bounds() const
    {
        const QRectF b = box->boundingRect();
        return QStringLiteral("width=%1 height=%2")
            .arg(PageXml::number(b.width()), PageXml::number(b.height()));
    }
    std::unique_ptr<ShapeTextItem> box;
};

TEST_F(TextXml, InterchangeFormHasFontAndText)
{
    const QString text = written(0, [&](XMLStreamWriter &x) { box->write(x); });
    EXPECT_EQ(elements(text).value(0),
              "svg:textarea id=4 x=100 y=51 " + bounds()
                  + " font-family=DejaVu Sans font-size=18 font-color=#000000");
    EXPECT_TRUE(text.contains("<![CDATA[Hi]]></svg:textarea>")) << text.toStdString();

    box->setTransformOriginPoint(100, 15);
    box->setRotation(45);
    EXPECT_TRUE(elements(written(0, [&](XMLStreamWriter &x) { box->write(x); }))
                    .value(0)
                    .endsWith("font-color=#000000 transform=rotate(45,100,15)"));
}

TEST_F(TextXml, DataLogFormHasGeometryAndTime)
{
    EXPECT_EQ(elements(written(2, [&](XMLStreamWriter &x) { box->write(x); })).value(0),
              "textbox id=4 x=100 y=51 " + bounds() + " time");
}

TEST_F(TextXml, SvgPageFormIsSvgText)
{
    // Each line of text becomes a tspan that steps down 1.2em, the first one too. The position
    // moves from x and y into a translate, 100.4, 50.6 becoming translate(100,51).
    box->setPlainText(QStringLiteral("Hi\nthere"));
    box->setDefaultTextColor(Qt::red);
    box->m_textColor = Qt::red;
    EXPECT_EQ(elements(written(3, [&](XMLStreamWriter &x) { box->write(x); })),
              (QStringList{"svg:text id=4 transform=translate(100,51) font-family=DejaVu Sans font-size=18 "
                           "fill=#ff0000 xml:space=preserve",
                           "svg:tspan x=0 dy=1.2em", "svg:tspan x=0 dy=1.2em"}));
}

TEST_F(TextXml, EveryFormIsReadBack)
{
    box->setPlainText(QStringLiteral("Hi\nthere"));
    for (int kind : {0, 2, 3}) {
        const QString text = written(kind, [&](XMLStreamWriter &x) { box->write(x); });
        // No XML declaration is written, so the first ">" ends the root's start tag and what
        // follows, up to the root's end tag, belongs to the box.
        const int at = text.indexOf('>') + 1;
        // The added line is the probe for reading too far: the last checks of the loop must still
        // find it.
        Reader r(text.mid(at, text.lastIndexOf("</root>") - at)
                 + "<svg:line x1=\"1\" y1=\"1\" x2=\"2\" y2=\"2\"/>");
        ShapeTextItem back(r.xml, nullptr, nullptr);
        EXPECT_EQ(back.m_id, 4) << kind;
        EXPECT_EQ(back.pos(), QPointF(100, 51)) << kind;
        EXPECT_EQ(back.toPlainText(), kind == 2 ? QString() : QStringLiteral("Hi\nthere")) << kind;
        if (kind != 2) {
            EXPECT_EQ(back.font().family(), "DejaVu Sans") << kind;
            EXPECT_EQ(back.font().pointSize(), 18) << kind;
        }
        // The reader stops at the box's own end tag: the next element stays.
        EXPECT_TRUE(r.xml.isEndElement()) << kind;
        EXPECT_TRUE(r.xml.readNextStartElement()) << kind;
        EXPECT_EQ(r.xml.name(), QLatin1String("line")) << kind;
    }
}

TEST(TextXmlReader, PositionAndTranslation)
{
    // A translation is added to x and y: 10 + 5 and 20 + 5. With a blank after the comma only x
    // moves, and a rotation leaves the position alone.
    const struct
    {
        const char *transform;
        QPointF pos;
    } cases[] = {{"translate(5,5)", {15, 25}}, {"translate(5, 5)", {15, 20}}, {"rotate(30)", {10, 20}}};
    for (const auto &c : cases) {
        Reader r(QStringLiteral("<text x=\"10\" y=\"20\" transform=\"%1\"/>").arg(c.transform));
        EXPECT_EQ(ShapeTextItem(r.xml, nullptr, nullptr).pos(), c.pos) << c.transform;
    }
    // The id "0" counts as none: the box draws a new number, which must be larger than the one
    // drawn just before.
    const int before = nextItemId();
    Reader zero("<text id=\"0\" editwidth=\"0\"/>");
    ShapeTextItem box(zero.xml, nullptr, nullptr);
    EXPECT_GT(box.m_id, before);
}

TEST(TextXmlReader, TspanForms)
{
    Reader usual("<text><tspan font-family=\"DejaVu Serif\" font-size=\"20\">Hello</tspan></text>");
    ShapeTextItem a(usual.xml, nullptr, nullptr);
    EXPECT_EQ(a.toPlainText(), "Hello");
    EXPECT_EQ(a.font().family(), "DejaVu Serif");
    EXPECT_EQ(a.font().pointSize(), 20);

    // The inner span continues the line of the outer one; a second line would have put a line
    // break into the text.
    Reader nested(
        "<text><tspan x=\"3\"><tspan font-family=\"DejaVu Serif\">Hello</tspan></tspan></text><line/>");
    ShapeTextItem b(nested.xml, nullptr, nullptr);
    EXPECT_EQ(b.toPlainText(), "Hello");
    EXPECT_EQ(b.font().family(), "DejaVu Serif");
    // The outer tspan's "x" moves the box once.
    EXPECT_EQ(b.pos(), QPointF(3, 0));
    EXPECT_TRUE(nested.xml.isEndElement());
    EXPECT_EQ(nested.xml.name(), QLatin1String("text"));

    // On a span, fill is the background and sets m_bgSet, while the text colour stays black.
    Reader fill("<text><tspan fill=\"#ffff00\">x</tspan></text>");
    ShapeTextItem c(fill.xml, nullptr, nullptr);
    EXPECT_EQ(c.m_bgColor, QColor(Qt::yellow));
    EXPECT_TRUE(c.m_bgSet);
    EXPECT_EQ(c.m_textColor, QColor(Qt::black));
}

// Elements that are not spans, a link for example, are read into: inside a
// span their text is the span's and the span rules apply at their start
// tags; in the text element the spans inside them are lines.
TEST(TextXmlReader, ElementsThatAreNotSpans)
{
    // The offsets add up through the levels: in the fourth case x = 3 of the span and x = 2, y = 1
    // of the link put the box at (5, 1), and the fill two levels down still sets the background.
    // In the third case the span in the link is the first line and the span after the link the
    // second, joined by a line break.
    const struct
    {
        const char *xml;
        const char *text;
        const char *family; // empty: the box's own default
        QPointF pos;
        bool yellow;
    } cases[] = {
        {"<text><tspan><a font-family=\"DejaVu Serif\">Hello</a></tspan></text>",
         "Hello",
         "DejaVu Serif",
         {},
         false},
        {"<text><tspan>Hel<a href=\"x\">lo</a></tspan></text>", "Hello", "", {}, false},
        {"<text><a><tspan font-family=\"DejaVu Serif\">Hello</tspan></a><tspan>you</tspan></text>",
         "Hello\nyou",
         "DejaVu Serif",
         {},
         false},
        {"<text><tspan x=\"3\"><a x=\"2\" y=\"1\"><b fill=\"#ffff00\">Hi</b></a></tspan></text>",
         "Hi",
         "",
         {5, 1},
         true},
        // Text outside any span is not the box's.
        {"<text><a>Hello</a><tspan>you</tspan></text>", "you", "", {}, false},
    };
    for (const auto &c : cases) {
        Reader r(QString::fromUtf8(c.xml) + "<line/>");
        ShapeTextItem box(r.xml, nullptr, nullptr);
        EXPECT_EQ(box.toPlainText(), c.text) << c.xml;
        // The default family depends on the platform, so it is taken from a new box instead of
        // being written into the table.
        if (*c.family)
            EXPECT_EQ(box.font().family(), c.family) << c.xml;
        else
            EXPECT_EQ(box.font().family(), ShapeTextItem(nullptr, nullptr).font().family()) << c.xml;
        EXPECT_EQ(box.pos(), c.pos) << c.xml;
        EXPECT_EQ(box.m_bgSet, c.yellow) << c.xml;
        // The reader ends at the text element's own end tag.
        EXPECT_TRUE(r.xml.isEndElement()) << c.xml;
        EXPECT_EQ(r.xml.name(), QLatin1String("text")) << c.xml;
    }
}
