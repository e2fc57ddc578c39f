// Interchange files: the ".iwb" document and the SVG pages the writer makes,
// and the reader that brings such drawings into the open document.
#include "documentfixture.h"
#include "base/shapemode.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/webviewitem.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"
#include "storage/interchangenamespaces.h"
#include "storage/xmlreader.h"
#include "storage/xmlwriter.h"

#include <fakeseams.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QTemporaryDir>

#include <iterator>
#include <memory>

namespace {

// A file that cannot be opened gives an empty array, which parse() then reports as a parse error.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The file is closed when f goes out of scope, so the content is on disk for the reader once this
// returns. An older file of the same name is replaced.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Namespace processing is off, so tag names keep their prefix, as in "svg:rect", and the xmlns
// declarations can be read as plain attributes; the tests compare both. After a parse error the
// elements taken from the document are null, which makes later comparisons fail without a crash.
QDomDocument parse(const QString &path)
{
    QDomDocument doc;
    QString error;
    int line = 0;
    EXPECT_TRUE(doc.setContent(readAll(path), false, &error, &line))
        << path.toStdString() << ": " << error.toStdString() << " at " << line;
    return doc;
}

// The tag names of an element's child elements, in order.
QStringList childTags(const QDomElement &element)
{
    // Only elements are visited; text and comments between them do not show up in the list.
    QStringList tags;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        tags << e.tagName();
    return tags;
}

// How many items of each kind a page holds, as "stroke:2 shape:1".
QString census(PageScene *page)
{
    // Each comparison adds 0 or 1. Items of other types, such as groups, are not counted, and an
    // imported picture counts as a shape.
    int strokes = 0, shapes = 0, texts = 0;
    for (QGraphicsItem *item : page->items()) {
        strokes += item->type() == ItemType::Stroke;
        shapes += item->type() == ItemType::Shape;
        texts += item->type() == ItemType::TextBox;
    }
    return QStringLiteral("stroke:%1 shape:%2 text:%3").arg(strokes).arg(shapes).arg(texts);
}

// The static helpers put finished items straight on a page, without going through the editor's
// tools. Each gives its item an id, because the tests find items again in the written files by
// that id.
class Interchange : public DocumentFixture
{
protected:
    // The three points lie on one line: from (10, 10) to (90, 40) the middle one is (50, 25). The
    // points are in place before refresh(), and the item goes to the page last.
    static ShapePenItem *stroke(PageScene *page, QPointF from, QPointF to)
    {
        auto *item = new ShapePenItem(ShapeMode::Pen, nullptr, page);
        item->m_id = nextItemId();
        item->setPen(QPen(Qt::black, 3));
        item->addPoint(from);
        item->addPoint((from + to) / 2);
        item->addPoint(to);
        item->refresh(nullptr, page, true);
        item->setZValue(page->getZValue());
        page->addItem(item);
        return item;
    }
    // The rectangle is set before setCenterPoint() is called, and a rotation is applied only once
    // the item is on its page. With rotation 0, setRotation() is not called at all.
    static ShapeItem *shape(PageScene *page, ShapeMode::Mode mode, QRectF r, double rotation = 0)
    {
        auto *item = new ShapeItem(mode, nullptr);
        item->m_id = nextItemId();
        item->m_page = page;
        item->setPen(QPen(Qt::red, 4));
        item->setBrush(QBrush(Qt::green));
        item->setRect(r);
        item->setCenterPoint();
        item->setZValue(page->getZValue());
        page->addItem(item);
        if (rotation != 0)
            item->setRotation(rotation);
        return item;
    }
    static ShapeItem *line(PageScene *page, ShapeMode::Mode mode, QLineF l)
    {
        auto *item = new ShapeItem(mode, nullptr, page, l.x1(), l.y1(), l.x2(), l.y2(),
                                   QStringLiteral("#0000ff"), page->getZValue(), 3);
        // The constructor may have given an id already; only a 0 is replaced.
        if (item->m_id == 0)
            item->m_id = nextItemId();
        page->addItem(item);
        return item;
    }
    static ShapeTextItem *text(PageScene *page, const QString &content, QPointF at)
    {
        auto *item = new ShapeTextItem(nullptr, page);
        item->m_id = nextItemId();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(18);
        item->setFont(font);
        item->setPlainText(content);
        item->setPos(at);
        item->setZValue(page->getZValue());
        page->addItem(item);
        return item;
    }
    // The group is registered with the page before it gets its members. It is returned so that a
    // test can rotate it or put another group inside it.
    static SelectionGroup *group(PageScene *page, const QList<QGraphicsItem *> &members)
    {
        auto *g = new SelectionGroup(page);
        page->addGroupItem(g);
        g->setItems(members);
        g->addItems();
        return g;
    }
    // Imports a file into the window the way Open does.
    static void import(Vellumo &w, const QString &file)
    {
        XMLReader reader(&w, &w);
        reader.read(file);
    }
};

} // namespace

// --- the .iwb document -------------------------------------------------------------------

TEST_F(Interchange, OnePageDocumentKeepsItsItemsDirectlyInsideSvg)
{
    auto w = newWindow(1);
    PageScene *page = w->getPageScenes().at(0);
    ShapePenItem *s = stroke(page, {10, 10}, {90, 40});
    ShapeItem *r = shape(page, ShapeMode::Rectangle, {100, 100, 80, 40});

    XMLWriter writer(w.get());
    ASSERT_TRUE(writer.save(path("one.iwb")));
    const QDomElement root = parse(path("one.iwb")).documentElement();
    EXPECT_EQ(root.tagName(), "iwb");
    EXPECT_EQ(root.attribute("version"), "1.0");
    EXPECT_EQ(root.attribute("xmlns:iwb"), InterchangeNamespace::iwb());
    EXPECT_EQ(root.attribute("xmlns:svg"), "http://www.w3.org/2000/svg");
    EXPECT_EQ(childTags(root), QStringList{"svg:svg"});
    const QDomElement svg = root.firstChildElement();
    EXPECT_EQ(svg.attribute("width"), "1024");
    EXPECT_EQ(svg.attribute("height"), "768");
    const QStringList tags = childTags(svg);
    // A single page needs no wrapper, so neither the pageset nor a page element may appear; the
    // two items are direct children of svg:svg.
    EXPECT_FALSE(tags.contains("svg:pageset"));
    EXPECT_FALSE(tags.contains("svg:page"));
    ASSERT_EQ(tags.size(), 2);
    // The children stand in stacking order, so the stroke, made first, comes first and the
    // rectangle last.
    EXPECT_EQ(svg.firstChildElement().attribute("id").toInt(), s->m_id);
    EXPECT_EQ(svg.lastChildElement().tagName(), "svg:rect");
    EXPECT_EQ(svg.lastChildElement().attribute("id").toInt(), r->m_id);
}

TEST_F(Interchange, ItemsAreWrittenInTheirStackingOrderAfterAChangeOfZ)
{
    // A reader stacks items in file order: an item raised or lowered after
    // it was made must be written where it now stacks.
    auto w = newWindow(1);
    PageScene *page = w->getPageScenes().at(0);
    ShapePenItem *first = stroke(page, {10, 10}, {90, 40});
    ShapeItem *second = shape(page, ShapeMode::Rectangle, {100, 100, 80, 40});
    ShapePenItem *third = stroke(page, {20, 60}, {120, 90});
    // getZValue() gives a value above the items made so far, so the first stroke moves to the top,
    // while -1 puts the third item at the bottom. The rectangle stays between them, which gives
    // the order third, second, first.
    first->setZValue(page->getZValue());
    third->setZValue(-1);

    XMLWriter writer(w.get());
    ASSERT_TRUE(writer.save(path("stacked.iwb")));
    const QDomElement svg = parse(path("stacked.iwb")).documentElement().firstChildElement();
    QList<int> ids;
    for (QDomElement e = svg.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // Only elements with an id take part, so the check does not depend on elements that stand
        // for no item.
        if (e.hasAttribute("id"))
            ids.append(e.attribute("id").toInt());
    }
    EXPECT_EQ(ids, QList<int>({third->m_id, second->m_id, first->m_id}));
}

TEST_F(Interchange, ThreePagesGoIntoOnePagesetWithNumberedPages)
{
    auto w = newWindow(3);
    const QVector<PageScene *> pages = w->getPageScenes();
    ASSERT_EQ(pages.size(), 3);
    stroke(pages[0], {10, 10}, {50, 50});
    shape(pages[1], ShapeMode::Ellipse, {10, 10, 60, 30});
    shape(pages[1], ShapeMode::FilledRectangle, {100, 10, 60, 30});
    // The sizes show how numbers are written: 1024.5 stays as it is, while 1234567 is cut to six
    // significant digits and becomes 1.23457e+06.
    w->setPageRect(QRectF(0, 0, 1024.5, 1234567));

    XMLWriter writer(w.get());
    ASSERT_TRUE(writer.save(path("three.iwb")));
    const QDomElement svg = parse(path("three.iwb")).documentElement().firstChildElement("svg:svg");
    EXPECT_EQ(svg.attribute("width"), "1024.5");
    EXPECT_EQ(svg.attribute("height"), "1.23457e+06");
    ASSERT_EQ(childTags(svg), QStringList{"svg:pageset"});
    const QDomElement pageset = svg.firstChildElement();
    ASSERT_EQ(childTags(pageset), QStringList({"svg:page", "svg:page", "svg:page"}));
    // The third page holds nothing and must still be written, or the page count would shrink on
    // the way back.
    const int expected[] = {1, 2, 0};
    int i = 0;
    for (QDomElement p = pageset.firstChildElement(); !p.isNull(); p = p.nextSiblingElement(), ++i) {
        // Page numbers start at 1, while i counts from 0.
        EXPECT_EQ(p.attribute("id"), QString::number(i + 1));
        EXPECT_EQ(childTags(p).size(), expected[i]) << i;
    }
}

TEST_F(Interchange, GroupSectionListsMembersAndRoundsTheRotation)
{
    // The expected numbers come from adding one half and cutting off the fraction, not from
    // rounding to the nearest: 10.6 gives 11.1 and so 11, but -3.7 gives -3.2 and so -3. In the
    // same way -45.5 becomes -45 and 20.5 becomes 21.
    const struct
    {
        double angle;
        QPointF origin;
        const char *transform; // empty: no attribute
    } cases[] = {{30.4, {10.6, -3.7}, "rotate(30,11,-3)"},
                 {-0.7, {-0.7, 0.4}, "rotate(0,0,0)"},
                 {-45.5, {-10.5, 20.5}, "rotate(-45,-10,21)"},
                 {0, {5, 5}, ""}};
    for (const auto &c : cases) {
        // Each case gets a fresh window, so only one group is written to the file.
        auto w = newWindow(1);
        PageScene *page = w->getPageScenes().at(0);
        ShapePenItem *a = stroke(page, {10, 10}, {50, 50});
        ShapeItem *b = shape(page, ShapeMode::Rectangle, {100, 100, 50, 50});
        SelectionGroup *g = group(page, {a, b});
        g->setTransformOriginPoint(c.origin);
        g->setRotation(c.angle);

        XMLWriter writer(w.get());
        ASSERT_TRUE(writer.save(path("group.iwb")));
        const QDomElement root = parse(path("group.iwb")).documentElement();
        // The group sections stand before the drawing, directly under the root.
        ASSERT_EQ(childTags(root), QStringList({"iwb:group", "svg:svg"})) << c.transform;
        const QDomElement section = root.firstChildElement();
        // attribute() returns an empty string for a missing attribute as well as for an empty one,
        // so presence is checked separately. An unrotated group must have no transform at all,
        // even though its origin is set.
        EXPECT_EQ(section.hasAttribute("transform"), *c.transform != 0);
        EXPECT_EQ(section.attribute("transform"), QString(c.transform));
        QList<int> refs;
        for (QDomElement e = section.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            EXPECT_EQ(e.tagName(), "iwb:element");
            refs << e.attribute("ref").toInt();
        }
        // The order of the members in a section is left open, so the ids are sorted. The expected
        // list is in rising order because a drew its id before b.
        std::sort(refs.begin(), refs.end());
        EXPECT_EQ(refs, QList<int>({a->m_id, b->m_id}));
        // The members are written on the page too, by the same ids.
        const QDomElement svg = root.firstChildElement("svg:svg");
        EXPECT_EQ(childTags(svg).size(), 2);
    }
}

TEST_F(Interchange, NestedGroupsAreNotMembersButWebItemsAre)
{
    auto w = newWindow(1);
    PageScene *page = w->getPageScenes().at(0);
    ShapePenItem *a = stroke(page, {10, 10}, {50, 50});
    ShapePenItem *b = stroke(page, {60, 10}, {90, 50});
    SelectionGroup *inner = group(page, {a, b});
    auto *web = new WebViewItem();
    web->m_id = nextItemId();
    page->addItem(web);
    ShapeItem *r = shape(page, ShapeMode::Rectangle, {100, 100, 50, 50});
    // The editor merges a grouped group into the new one; a file may still
    // hold one inside another.
    group(page, {web, r})->addToGroup(inner);

    XMLWriter writer(w.get());
    ASSERT_TRUE(writer.save(path("nested.iwb")));
    const QDomElement root = parse(path("nested.iwb")).documentElement();
    // Each group section becomes one sorted list of its references, so neither the order of the
    // members nor that of the sections matters.
    QList<QStringList> groups;
    for (QDomElement g = root.firstChildElement("iwb:group"); !g.isNull();
         g = g.nextSiblingElement("iwb:group")) {
        QStringList refs;
        for (QDomElement e = g.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            refs << e.attribute("ref");
        refs.sort();
        groups << refs;
    }
    QStringList innerRefs{QString::number(a->m_id), QString::number(b->m_id)};
    QStringList outerRefs{QString::number(web->m_id), QString::number(r->m_id)};
    // The ids are sorted as text on both sides, where "10" comes before "9"; sorting one side as
    // numbers could make equal lists differ.
    innerRefs.sort();
    outerRefs.sort();
    ASSERT_EQ(groups.size(), 2);
    const QString listing = QString::fromUtf8(readAll(path("nested.iwb")));
    // Comparing whole lists also shows that the outer group names only its web item and rectangle,
    // and neither the inner group nor its strokes.
    EXPECT_TRUE(groups.contains(innerRefs)) << listing.toStdString();
    EXPECT_TRUE(groups.contains(outerRefs));
    // No page element stands for the web item.
    EXPECT_EQ(childTags(root.firstChildElement("svg:svg")).size(), 3);
}

TEST_F(Interchange, UnwritableTargetFailsAndTheWindowSaysWhichFile)
{
    auto w = newWindow(1);
    stroke(w->getPageScenes().at(0), {10, 10}, {50, 50});
    const QString target = path("missing/folder/doc.iwb");
    XMLWriter writer(w.get());
    // The writer on its own only returns false. The message that names the file comes from the
    // window, which is why one question is expected only after saveDataFile() below.
    EXPECT_FALSE(writer.save(target));
    EXPECT_FALSE(QFile::exists(target));

    EXPECT_FALSE(w->saveDataFile(target));
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked[0].text.contains(target));

    // An existing file survives a failed page write untouched.
    questions.asked.clear();
    const QString page = path("keep.svg");
    writeFile(page, "old");
    // Both the file and its folder lose write permission, so the page can be neither overwritten
    // in place nor replaced by a new file of the same name.
    QFile::setPermissions(page, QFile::ReadOwner);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool written = w->saveDataFile(page);
    // The permission comes back before the checks, so the folder can be cleaned up whatever they
    // find.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!written) { // root writes anyway
        EXPECT_EQ(readAll(page), "old");
        EXPECT_EQ(questions.asked.size(), 1);
    }
}

// --- SVG pages ---------------------------------------------------------------------------

TEST_F(Interchange, SvgPageFilesAreNumberedAndAskedForOnce)
{
    // With several pages, digits at the end of the name are dropped ("page7" gives "page001"), and
    // so is all that follows the first dot ("a.b" gives "a001"). A single page keeps the typed
    // name, upper case included. Of the three cases with an existing file that is not refused,
    // only "drawing001.svg" brings a question; "page001.svg" and the single "drawing.svg" are
    // replaced without one.
    const struct
    {
        const char *name;
        int pages;
        const char *existing; // created before the save
        // This answer is queued in every case, even when no question is expected; an unexpected
        // question then shows up in the count of asked.
        QMessageBox::StandardButton answer;
        int asked;
        bool result;
        QStringList written;
    } cases[] = {
        {"drawing.svg",
         3,
         "drawing001.svg",
         QMessageBox::Yes,
         1,
         true,
         {"drawing001.svg", "drawing002.svg", "drawing003.svg"}},
        {"drawing.svg", 3, "drawing001.svg", QMessageBox::No, 1, false, {}},
        {"drawing.svg",
         3,
         "",
         QMessageBox::No,
         0,
         true,
         {"drawing001.svg", "drawing002.svg", "drawing003.svg"}},
        {"page7.svg",
         3,
         "page001.svg",
         QMessageBox::No,
         0,
         true,
         {"page001.svg", "page002.svg", "page003.svg"}},
        {"drawing.svg", 1, "drawing.svg", QMessageBox::No, 0, true, {"drawing.svg"}},
        {"Report.SVG", 1, "", QMessageBox::No, 0, true, {"Report.SVG"}},
        {"a.b.svg", 2, "", QMessageBox::No, 0, true, {"a001.svg", "a002.svg"}},
    };
    for (const auto &c : cases) {
        // A folder of its own for each case makes the file listing exact: it holds the existing
        // file and what the writer made, nothing from earlier cases.
        QTemporaryDir folder;
        if (*c.existing)
            writeFile(folder.filePath(c.existing), "old");
        auto w = newWindow(c.pages);
        for (PageScene *page : w->getPageScenes())
            stroke(page, {10, 10}, {50, 50});
        questions.asked.clear();
        // Cases without a question leave their answer in the queue, so it is emptied before the
        // next one goes in.
        questions.buttons.clear();
        questions.buttons.enqueue(c.answer);

        XMLWriter writer(w.get());
        EXPECT_EQ(writer.save(folder.filePath(c.name)), c.result) << c.name;
        EXPECT_EQ(questions.asked.size(), c.asked) << c.name;
        QStringList files = QDir(folder.path()).entryList(QDir::Files);
        // After a No the old file must be the only one in the folder, with its old content: the
        // refusal has to come before any page is written.
        if (!c.result) {
            EXPECT_EQ(files, QStringList{c.existing}) << c.name;
            EXPECT_EQ(readAll(folder.filePath(c.existing)), "old");
            continue;
        }
        files.sort();
        QStringList expected = c.written;
        expected.sort();
        EXPECT_EQ(files, expected) << c.name;
        for (const QString &file : c.written) {
            const QDomElement root = parse(folder.filePath(file)).documentElement();
            // On its own an SVG page has an unprefixed root with a default namespace, unlike the
            // "svg:svg" element inside an .iwb file.
            EXPECT_EQ(root.tagName(), "svg") << file.toStdString();
            EXPECT_EQ(root.attribute("xmlns"), "http://www.w3.org/2000/svg");
            EXPECT_EQ(root.attribute("version"), "1.0");
            EXPECT_EQ(root.attribute("width"), "1024");
            // Each page got one stroke, so a second child would mean that items of another page
            // leaked into this file.
            EXPECT_EQ(childTags(root).size(), 1) << file.toStdString();
        }
    }
}

TEST_F(Interchange, SvgPageNamesPastNineHundredNinetyNineGrow)
{
    // Three digits are the least, not the most: page 1 of 1000 is still 001, and page 1000 simply
    // takes four. The 12 at the end of the base is dropped only when there are several pages, as
    // the last case shows.
    const struct
    {
        int number;
        int pages;
        const char *name;
    } cases[] = {{1, 1000, "/d/base001.svg"},
                 {999, 1000, "/d/base999.svg"},
                 {1000, 1000, "/d/base1000.svg"},
                 {2, 3, "/d/base002.svg"},
                 {1, 1, "/d/base12.svg"}};
    for (const auto &c : cases)
        EXPECT_EQ(XMLWriter::svgPageFileName("/d/base12.svg", c.number, c.pages), c.name);
}

// --- the reader --------------------------------------------------------------------------

TEST_F(Interchange, ReaderContexts)
{
    // This name hides the fixture's stroke() helper inside this test. Both fragments come without
    // an id and without a prefix.
    const QByteArray stroke =
        "<polyline points=\"10,10 50,50 90,20\" stroke=\"#000000\" stroke-width=\"3\"/>";
    const QByteArray rect =
        "<rect x=\"10\" y=\"10\" width=\"50\" height=\"30\" stroke=\"#ff0000\" fill=\"none\"/>";
    // The reader starts with one empty page. Page ids 0 and 1, a missing id and one that is no
    // number stay on the current page; other ids, here 2, 3 and -2, add one. A census list
    // therefore checks the number of pages as well as their items.
    const struct
    {
        const char *name;
        // Most cases use the svg: and iwb: prefixes without declaring them, so the reader has to
        // accept names with unknown prefixes.
        QByteArray xml;
        QStringList pages; // census of each page after the import
        // 1024 by 768 is the size a new window starts with, so it means that the file's size was
        // not taken. Width and height count only together: "800px" or 99999 as the width also
        // discards a good height of 600. A first svg with an unfit size still uses up the chance,
        // so a later svg does not set it.
        QSizeF pageSize;
    } cases[] = {
        {"one svg page",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\">" + stroke + rect + "</svg>",
         {"stroke:1 shape:1 text:0"},
         {640, 480}},
        {"iwb with groups and three pages",
         "<iwb><iwb:group><iwb:element ref=\"1\"/></iwb:group><svg:svg width=\"800\" "
         "height=\"600\"><svg:pageset>"
         "<svg:page id=\"1\">"
             + stroke + "</svg:page><svg:page id=\"2\">" + rect + rect
             + "</svg:page><svg:page id=\"3\"><svg:g>" + stroke + "<svg:g>" + stroke
             + "</svg:g></svg:g></svg:page></svg:pageset></svg:svg></iwb>",
         {"stroke:1 shape:0 text:0", "stroke:0 shape:2 text:0", "stroke:2 shape:0 text:0"},
         {800, 600}},
        {"page ids 0 and 1 and none add no page",
         "<svg><page id=\"0\">" + stroke + "</page><page id=\"1\">" + rect + "</page><page>" + stroke
             + "</page><page id=\"x\">" + rect + "</page></svg>",
         {"stroke:2 shape:2 text:0"},
         {1024, 768}},
        {"a negative page id adds a page",
         "<svg><page id=\"-2\">" + stroke + "</page></svg>",
         {"stroke:0 shape:0 text:0", "stroke:1 shape:0 text:0"},
         {1024, 768}},
        {"unprefixed svg inside svg is a new page, svg:svg is entered",
         "<svg>" + rect + "<svg>" + stroke + "</svg><svg:svg>" + rect + "</svg:svg></svg>",
         {"stroke:0 shape:1 text:0", "stroke:1 shape:1 text:0"},
         {1024, 768}},
        {"defs in svg context give items, in a page nothing",
         "<svg><defs>" + rect + "</defs><clipPath>" + stroke + "</clipPath><page><defs>" + rect
             + "</defs></page></svg>",
         {"stroke:1 shape:1 text:0"},
         {1024, 768}},
        {"markers are skipped in every context",
         "<svg><marker><path d=\"M 0 0 L 10 5 L 0 10 z\"/></marker><page><marker>" + stroke
             + "</marker></page><svg:g><svg:marker>" + stroke + "</svg:marker></svg:g></svg>",
         {"stroke:0 shape:0 text:0"},
         {1024, 768}},
        {"Rect is no item",
         "<svg><Rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/></svg>",
         {"stroke:0 shape:0 text:0"},
         {1024, 768}},
        {"800px keeps the page size",
         "<svg width=\"800px\" height=\"600\">" + rect + "</svg>",
         {"stroke:0 shape:1 text:0"},
         {1024, 768}},
        {"800.5 keeps the page size",
         "<svg width=\"800.5\" height=\"600\"/>",
         {"stroke:0 shape:0 text:0"},
         {1024, 768}},
        {"negative sizes keep the page size",
         "<svg width=\"-800\" height=\"-600\"/>",
         {"stroke:0 shape:0 text:0"},
         {1024, 768}},
        {"sizes no window could show keep the page size",
         "<svg width=\"99999\" height=\"600\"/>",
         {"stroke:0 shape:0 text:0"},
         {1024, 768}},
        {"a large size is taken",
         "<svg width=\"4000\" height=\"3000\"/>",
         {"stroke:0 shape:0 text:0"},
         {4000, 3000}},
        {"only the first svg sets the size",
         "<x><svg width=\"0\" height=\"600\"/><svg width=\"640\" height=\"480\"/></x>",
         {"stroke:0 shape:0 text:0"},
         {1024, 768}},
        {"FileSource is skipped",
         "<xbk><FileSource><svg width=\"640\" height=\"480\">" + stroke + "</svg></FileSource><svg>" + rect
             + "</svg></xbk>",
         {"stroke:0 shape:1 text:0"},
         {1024, 768}},
        {"text, textarea and textbox are text boxes; one without text is none",
         "<svg><text x=\"10\" y=\"40\"><tspan>Hello</tspan></text><svg:textarea x=\"10\" y=\"90\" "
         "width=\"200\">"
         "Area</svg:textarea><textbox x=\"5\" y=\"5\" width=\"100\"/></svg>",
         {"stroke:0 shape:0 text:2"},
         {1024, 768}},
        {"malformed: what came before the error stays",
         "<svg><page id=\"1\">" + stroke + "</page><page id=\"2\">" + rect + "<rect x=\"1\" </page></svg>",
         {"stroke:1 shape:0 text:0", "stroke:0 shape:1 text:0"},
         {1024, 768}},
    };
    for (const auto &c : cases) {
        // A fresh window for each case keeps the pages and the size of one import out of the next.
        auto w = newWindow(1);
        writeFile(path("case.svg"), c.xml);
        import(*w, path("case.svg"));
        QStringList pages;
        for (PageScene *page : w->getPageScenes())
            pages << census(page);
        EXPECT_EQ(pages, c.pages) << c.name;
        EXPECT_EQ(w->documentPageRect().size(), c.pageSize) << c.name;
    }
}

// The writer puts the outline on the shape's edge, as SVG draws it; the
// reader must take the same edge, or each save and import shrinks or grows
// outlined shapes.
TEST_F(Interchange, ShapesComeBackWhereAndAsLargeAsTheyWere)
{
    // Outlined and filled kinds appear with pens from 1 to 8 wide. SVG centres the outline on the
    // edge, so a pen of 6 reaches 3 units out on each side: a reader that took the outer border
    // for the edge would turn 200 by 120 into 206 by 126.
    const struct
    {
        ShapeMode::Mode mode;
        QRectF rect;
        int penWidth;
    } shapes[] = {
        {ShapeMode::Rectangle, {100, 80, 200, 120}, 6},
        {ShapeMode::Rectangle, {400, 80, 90, 40}, 1},
        {ShapeMode::ShadedRectangle, {100, 300, 150, 90}, 8},
        {ShapeMode::FilledRectangle, {400, 300, 60, 60}, 4},
        {ShapeMode::Ellipse, {100, 500, 120, 80}, 6},
        {ShapeMode::FilledEllipse, {400, 500, 70, 50}, 4},
    };
    for (const char *format : {"shapes.svg", "shapes.iwb"}) {
        SCOPED_TRACE(format);
        auto source = newWindow(1);
        PageScene *page = source->getPageScenes().at(0);
        QMap<int, int> modeOf;
        // The maps are keyed by item id, which has to survive the export and import for the
        // comparison to find its partner.
        QMap<int, QRectF> sceneRectOf, boundsOf;
        for (const auto &s : shapes) {
            ShapeItem *item = shape(page, s.mode, s.rect);
            QPen pen = item->pen();
            // The helper sets a pen of width 4; the case's own width goes in before the bounds are
            // recorded, since they may depend on it.
            pen.setWidth(s.penWidth);
            item->setPen(pen);
            modeOf[item->m_id] = s.mode;
            sceneRectOf[item->m_id] = item->mapRectToScene(item->getItemRect(item->m_mode));
            // This makes sure the starting point is right: before any export the shape must
            // already lie where the table says.
            ASSERT_EQ(sceneRectOf[item->m_id], s.rect);
            boundsOf[item->m_id] = item->sceneBoundingRect();
        }
        XMLWriter writer(source.get());
        ASSERT_TRUE(writer.save(path(format)));

        auto target = newWindow(1);
        import(*target, path(format));
        int found = 0;
        for (QGraphicsItem *item : target->getPageScenes().at(0)->items()) {
            auto *back = dynamic_cast<ShapeItem *>(item);
            // Items that are no shapes, or whose id was not exported, are passed over. The count
            // after the loop makes sure that a lost shape or a changed id is not passed over in
            // silence.
            if (!back || !modeOf.contains(back->m_id))
                continue;
            ++found;
            SCOPED_TRACE(back->m_id);
            EXPECT_EQ(back->m_mode, modeOf[back->m_id]);
            EXPECT_EQ(back->mapRectToScene(back->getItemRect(back->m_mode)), sceneRectOf[back->m_id]);
            // The edge can match while the outline differs, so the outer bounds are compared too;
            // they would show a lost pen width.
            EXPECT_EQ(back->sceneBoundingRect(), boundsOf[back->m_id]);
        }
        EXPECT_EQ(found, int(std::size(shapes)));
    }
}

TEST_F(Interchange, MissingFileChangesNothing)
{
    auto w = newWindow(1);
    stroke(w->getPageScenes().at(0), {10, 10}, {50, 50});
    import(*w, path("absent.iwb"));
    const QString title = w->windowTitle();
    // The same missing file is tried twice, first through the reader and here through the window's
    // open call, which must return false and leave the title alone.
    EXPECT_FALSE(w->openDataFile(path("absent.iwb")));
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(w->getPageScenes().size(), 1);
    EXPECT_EQ(census(w->getPageScenes().at(0)), "stroke:1 shape:0 text:0");
    EXPECT_TRUE(questions.asked.isEmpty());
}

TEST_F(Interchange, ImportedIdsRaiseTheCounterAndNeverCollide)
{
    auto w = newWindow(1);
    PageScene *page = w->getPageScenes().at(0);
    ShapePenItem *own = stroke(page, {10, 10}, {50, 50});
    // The file below uses id 40 for itself, so the stroke already on the page must not have
    // reached it, or the expected ids would no longer hold.
    ASSERT_LT(own->m_id, 40);
    // The five items bring one id that is already taken, the id 40 twice, the largest 32-bit int
    // and a negative number. Only the first 40 can be kept as it stands; the other four need
    // attention from the reader.
    writeFile(path("ids.svg"),
              QStringLiteral("<svg>"
                             "<polyline id=\"%1\" points=\"1,1 5,5\"/>"
                             "<rect id=\"40\" x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>"
                             "<rect id=\"40\" x=\"9\" y=\"9\" width=\"5\" height=\"5\"/>"
                             "<polyline id=\"2147483647\" points=\"1,1 5,5\"/>"
                             "<polyline id=\"-5\" points=\"1,1 5,5\"/>"
                             "</svg>")
                  .arg(own->m_id)
                  .toUtf8());
    import(*w, path("ids.svg"));
    QList<int> ids;
    for (QGraphicsItem *item : page->items())
        if (auto *content = dynamic_cast<ShapeBaseItem *>(item))
            ids << content->m_id;
    // One stroke of the window plus five imported items: none may be dropped because of its id.
    ASSERT_EQ(ids.size(), 6);
    EXPECT_EQ(QSet<int>(ids.begin(), ids.end()).size(), 6);
    EXPECT_TRUE(ids.contains(40));
    for (int id : ids)
        EXPECT_GT(id, 0);
    // Later items come after every imported id, and far away from overflow.
    const int next = nextItemId();
    // The counter has to pass 40, which was accepted, but must not follow 2147483647; the limit 1
    // << 30 is 1073741824, half of the int range.
    EXPECT_GT(next, 40);
    EXPECT_LT(next, 1 << 30);
    for (int id : ids)
        EXPECT_NE(id, next);
}

TEST_F(Interchange, PicturesMustStayInsideTheFilesFolder)
{
    // The drawing lies in "doc", so that is the folder its pictures must stay in; "outside.png"
    // lies one level above it.
    QDir(dir.path()).mkpath("doc/images");
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path("doc/images/in.png")));
    ASSERT_TRUE(picture.save(path("outside.png")));
    // The two links are judged by what they point to: link.png lies inside the folder but leads
    // out and is refused, while inlink.png leads to a picture inside and is accepted.
    QFile::link(path("outside.png"), path("doc/images/link.png"));
    QFile::link(path("doc/images/in.png"), path("doc/images/inlink.png"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    // A path may go up as long as it ends inside the folder, as "./images/../images/in.png" does.
    // An absolute path to the outer picture is refused like the relative one. Embedded data needs
    // no file, but it must decode to a picture.
    const struct
    {
        QString reference;
        bool picture;
    } cases[] = {{"images/in.png", true},
                 {"./images/../images/in.png", true},
                 {"images/inlink.png", true},
                 {"../outside.png", false},
                 {path("outside.png"), false},
                 {"images/link.png", false},
                 {"images/none.png", false},
                 {"data:image/png;base64," + QString::fromLatin1(png.toBase64()), true},
                 {"data:image/png;base64,!!!!", false}};
    for (const auto &c : cases) {
        auto w = newWindow(1);
        writeFile(path("doc/pic.svg"),
                  QStringLiteral("<svg><image x=\"5\" y=\"6\" xlink:href=\"%1\"/></svg>")
                      .arg(c.reference)
                      .toUtf8());
        import(*w, path("doc/pic.svg"));
        const QString found = census(w->getPageScenes().at(0));
        // A refused or missing picture leaves no item behind, not even an empty one.
        EXPECT_EQ(found, c.picture ? "stroke:0 shape:1 text:0" : "stroke:0 shape:0 text:0")
            << c.reference.left(60).toStdString();
    }
}

TEST_F(Interchange, OpenCommandImportsIntoTheDocument)
{
    auto w = newWindow(1);
    writeFile(path("drawing.svg"),
              "<svg width=\"640\" height=\"480\"><rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/></svg>");
    // The rectangle lands on the page that was already there, and the document takes over the size
    // of the drawing.
    EXPECT_TRUE(w->openDataFile(path("drawing.svg")));
    EXPECT_EQ(census(w->getPageScenes().at(0)), "stroke:0 shape:1 text:0");
    // An import writes no line of its own to the data log.
    QFile log(testenv::home() + "/VellumoFiles/Vellumo0.log");
    // The log has to exist and open, so the missing line below cannot simply be due to a missing
    // log.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("import is complete"));
    EXPECT_EQ(w->documentPageRect().size(), QSizeF(640, 480));
    EXPECT_TRUE(questions.asked.isEmpty());
    // The imported drawing lives in no file yet: closing must still ask.
    EXPECT_TRUE(w->modified);
}

TEST_F(Interchange, SaveAsWritesTheFormatOfTheTypedEnding)
{
    // The dialog offers no interchange entry: the typed ending decides,
    // whichever entry is picked.
    const struct
    {
        // The last case has upper case letters: the ending is recognised in either case, and the
        // file keeps the name as typed.
        const char *typed;
        const char *filter;
        const char *written;
        const char *root;
    } cases[] = {{"lesson.iwb", "Vellumo File (*.OVL)", "lesson.iwb", "iwb"},
                 {"lesson.svg", "Vellumo File (*.OVL)", "lesson.svg", "svg"},
                 {"other.IWB", "PNG (*.png)", "other.IWB", "iwb"}};
    for (const auto &c : cases) {
        auto w = newWindow(1);
        stroke(w->getPageScenes().at(0), {10, 10}, {50, 50});
        // The name and the picked entry are queued before saveAs(), which takes them as the answer
        // of its file dialog.
        questions.fileNames.enqueue(path(c.typed));
        questions.selectedFilters.enqueue(c.filter);
        EXPECT_TRUE(w->saveAs()) << c.typed;
        // The root tag tells which format was really written, whatever the file is called. With
        // one page the SVG file keeps its name without a number.
        EXPECT_EQ(parse(path(c.written)).documentElement().tagName(), c.root) << c.written;
        QFile::remove(path(c.written));
    }
}
