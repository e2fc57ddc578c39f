// Whole native documents through the real main window: byte-exact writing,
// opening hand-built files of every version, round trips, failures.
#include "documentfixture.h"
#include "bytebuilder.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "scene/pagescene.h"
#include "base/helpers.h"
#include "shell/vellumo.h"
#include "storage/vellumofilemanager.h"

#include <fakeseams.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

// A file that cannot be opened gives an empty array rather than a failure. The tests that compare
// two saved files therefore assert that both saves succeeded first, or two empty arrays would
// compare equal.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The function returns void because ASSERT_TRUE needs that. A failed open ends this helper but not
// the calling test. The size is passed along with the data so that zero bytes inside a document
// are written too, and WriteOnly empties an existing file, which lets a loop reuse one name.
void writeAll(const QString &path, const std::string &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The line is put together from the program's own edition and platform texts, so the byte
// comparison holds on whichever machine runs the test. The space before the line break is part of
// the expected bytes.
std::string creatorLine()
{
    return ("Original Creator: " + editionName() + " - " + platformVersionText() + " \r\n").toStdString();
}

const std::string modifierLine = "Last Modified By: vellumo.exe (Windows) \r\n";

// The picture is encoded in memory through QBuffer. The string is built with an explicit length
// because PNG data contains zero bytes, at which a plain C string would end.
std::string pngBytes(const QColor &color, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Every item of every page, one line each, in z order.
// Geometry goes to rects: it is compared within one pixel.
QStringList dump(Vellumo &w, QVector<QRectF> *rects = nullptr)
{
    QStringList lines;
    for (int p = 0; p < w.getPageScenes().size(); ++p) {
        QList<QGraphicsItem *> items = w.getPageScenes().at(p)->items(Qt::AscendingOrder);
        // A stable sort keeps items of equal z in the scene's own stacking order. Without that,
        // two dumps of the same page could list them differently and the line by line comparison
        // would fail.
        std::stable_sort(items.begin(), items.end(), PageScene::zValueLessThan);
        for (QGraphicsItem *item : items) {
            auto *base = dynamic_cast<ShapeBaseItem *>(item);
            // Scene items that are not ShapeBaseItem get neither a line nor a rectangle, so the
            // counts that tests expect cover document items alone.
            if (!base)
                continue;
            QString line = QStringLiteral("page %1 type %2 id %3 group %4")
                               .arg(p + 1)
                               .arg(item->type())
                               .arg(base->m_id)
                               .arg(base->getGroupId());
            // The rectangle is appended in the same pass as the line, so entry i of rects belongs
            // to line i of the result as long as the caller passes an empty vector. The round trip
            // test relies on this pairing.
            if (rects)
                rects->append(item->sceneBoundingRect());
            // The line holds the number of points, not their places; a moved stroke shows in its
            // rectangle instead. QPen::width() is an integer, so a change in the fraction of a
            // width does not show here.
            if (auto *stroke = dynamic_cast<ShapePenItem *>(item))
                line += QStringLiteral(" pen %1 %2 width %3 points %4")
                            .arg(stroke->m_pen.color().name(QColor::HexArgb))
                            .arg(stroke->m_mode)
                            .arg(stroke->m_pen.width())
                            .arg(stroke->m_points.size());
            if (auto *shape = dynamic_cast<ShapeItem *>(item))
                line += QStringLiteral(" shape %1 %2 rot %3")
                            .arg(shape->m_mode)
                            .arg(shape->pen().color().name(QColor::HexArgb))
                            .arg(shape->rotation());
            if (auto *text = dynamic_cast<ShapeTextItem *>(item))
                line += QStringLiteral(" text %1").arg(text->toPlainText());
            lines << line;
        }
    }
    return lines;
}

class Documents : public DocumentFixture
{
protected:
    // The tests save several windows through the manager that Instance() returns, so the window
    // and the file name are set anew before each Write. A save without this would work on the
    // window of an earlier call.
    bool save(Vellumo &w, const QString &path)
    {
        VellumoFileManager *files = VellumoFileManager::Instance();
        files->m_Vellumo = &w;
        files->m_FileName = path;
        return files->Write(path, true);
    }
};

} // namespace

TEST_F(Documents, AnEmptyOnePageDocumentByteForByte)
{
    auto w = newWindow();
    ASSERT_EQ(w->getPageScenes().size(), 1);
    ASSERT_TRUE(save(*w, path("empty.ovl")));
    Bytes b;
    b.fileHeader(785, creatorLine(), modifierLine)
        .board(1024, 768, 1)
        .header("CPage")
        .u16(0)
        .tail(0, 1024, 768);
    EXPECT_EQ(readAll(path("empty.ovl")), QByteArray(b.s.data(), int(b.s.size())));
    // 785 is 3 * 256 + 17, that is 0x0311, and the file starts with the low byte: 11 03. The check
    // is spelled out in literal bytes, so a wrong byte order in the Bytes builder cannot hide
    // behind the comparison above.
    EXPECT_EQ(readAll(path("empty.ovl")).left(2), QByteArray("\x11\x03", 2));
}

TEST_F(Documents, ReadAcceptsNamesAndVersions)
{
    Bytes doc;
    doc.fileHeader(785, "Original Creator: x\r\n", modifierLine)
        .board(1024, 768, 1)
        .header("CPage")
        .u16(0)
        .tail(0, 1024, 768);
    struct Case
    {
        const char *name;
        bool read;
    };
    // The same bytes are stored under each name, so the name alone decides the result. Upper case
    // is accepted, and the last suffix counts: d.ovl.bak is refused although .ovl occurs in it.
    for (Case c :
         {Case{"a.ovl", true}, Case{"b.OVL", true}, Case{"c.povl", true}, Case{"d.ovl.bak", false}}) {
        writeAll(path(c.name), doc.s);
        // Each round gets a new window that is gone at its end, so the manager must be pointed to
        // the new one before Read.
        auto w = newWindow();
        VellumoFileManager::Instance()->m_Vellumo = w.get();
        EXPECT_EQ(VellumoFileManager::Instance()->Read(path(c.name), true), c.read) << c.name;
    }
    EXPECT_FALSE(VellumoFileManager::Instance()->Read(path("missing.ovl"), true));

    Bytes tooNew;
    // 786 is one above the version the program writes. Having no pages is not what makes the file
    // fail: the next test opens a 785 file with zero pages successfully.
    tooNew.fileHeader(786, "a\r\n", "b\r\n").board(1024, 768, 0);
    writeAll(path("new.ovl"), tooNew.s);
    EXPECT_FALSE(VellumoFileManager::Instance()->Read(path("new.ovl"), true));
}

TEST_F(Documents, OpeningBuildsOnePagePerRecordAndLeavesPageOneCurrent)
{
    Bytes doc;
    // The board announces three pages, and the loop below must write exactly that many page
    // records.
    doc.fileHeader(785, "a\r\n", "b\r\n").board(800, 600, 3);
    for (int i = 0; i < 3; ++i) {
        doc.header("CPage")
            .u16(1)
            .header("CWBMouseStroke")
            .common785(20 + i, 0, 0, 0, 0, 0, 0)
            .stroke785(4, {0, 0, 255, 0}, 0, {10, 10, 50 + i, 60});
        // The tails give 0 by 0 as the page size, so the 800 by 600 expected below has to come
        // from the board.
        doc.tail(i, 0, 0);
    }
    writeAll(path("three.ovl"), doc.s);
    auto w = newWindow();
    ASSERT_TRUE(w->openDataFile(path("three.ovl")));
    // The page that newWindow made is replaced, not added to: the count is 3, not 4.
    ASSERT_EQ(w->getPageScenes().size(), 3);
    EXPECT_EQ(w->m_currentPage, w->getPageScenes().first());
    EXPECT_EQ(w->m_pageRect, QRectF(0, 0, 800, 600));
    // A new item's id lies above every stored id.
    EXPECT_GT(nextItemId(), 22);

    // A file without pages leaves the open pages as they are.
    Bytes none;
    // Opening such a file still counts as a success, so the return value alone does not tell that
    // the pages were replaced.
    none.fileHeader(785, "a\r\n", "b\r\n").board(800, 600, 0);
    writeAll(path("none.ovl"), none.s);
    EXPECT_TRUE(w->openDataFile(path("none.ovl")));
    EXPECT_EQ(w->getPageScenes().size(), 3);
}

namespace {

// A hand-built document of 785 with one of each kind the editor makes.
std::string richDocument()
{
    Bytes d;
    d.fileHeader(785, creatorLine(), modifierLine).board(1024, 768, 2);
    // The number after the page header is the count of objects that follow, here ids 1 to 9.
    // Whoever adds an object must raise it, and also the total of 10 lines that the round trip
    // test expects for both pages.
    d.header("CPage").u16(9);
    // Pen stroke, id 1.
    d.header("CWBMouseStroke")
        .common785(1, 0, 0, 0, 0, 100, 100)
        .stroke785(6, {0, 0, 255, 0}, 7680, {10, 10, 40, 30, 90, 20});
    // Highlighter stroke: a pen stroke with alpha 153, id 2.
    d.header("CWBMouseStroke")
        .common785(2, 0, 0, 0, 0, 100, 100)
        .stroke785(20, {0, 255, 255, 153}, 7680, {100, 200, 300, 200});
    // Line, id 3; arrow, id 4.
    d.header("CWBShape")
        .common785(3, 101, 301, 100, 300, 300, 400)
        .shape(0, 3, 0, 1, {255, 0, 0, 255}, 4, 100, 300, 300, 400)
        .shortStr("");
    d.header("CWBShape")
        .common785(4, 401, 301, 400, 300, 600, 350)
        .shape(0, 0, 0, 1, {0, 128, 0, 255}, 3, 400, 300, 600, 350)
        .shortStr("");
    // Rotated rectangle 30 degrees, id 5; shaded ellipse, id 6.
    d.header("CWBShape")
        .common785(5, 500, 500, 500, 500, 600, 550, 3000, 100, 50)
        .shape(1, 4, 0, 1, {0, 0, 0, 255}, 2, 500, 500, 600, 550)
        .shortStr("");
    // The corner 700, 500 and the id 6 are used again by the round trip test, which finds this
    // ellipse by its id and checks its position. Change them together.
    d.header("CWBShape")
        .common785(6, 700, 500, 700, 500, 800, 600)
        .shape(2, 5, 1, 1, {255, 0, 255, 255}, 2, 700, 500, 800, 600)
        .shortStr("");
    // Text box, id 7.
    d.header("CWBText")
        .common785(7, 200, 600, 200, 600, 400, 650)
        .argb(0, 0, 0, 255)
        .shortStr("Hello world")
        .i32(18)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(500)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(3)
        .u8(2)
        .u8(1)
        .u8(0)
        .u8(5)
        .raw("Arial")
        .i32(0)
        .argb(255, 255, 255, 255)
        .argb(0, 0, 0, 255)
        .i32(32)
        .u8(0)
        .u16(1000);
    // Image, id 8: 20 by 10 pixels of red.
    const std::string png = pngBytes(Qt::red, 20, 10);
    // The 20 by 10 given here must agree with the size the PNG was encoded with above.
    d.header("CWBImageObject")
        .common785(8, 850, 100, 0, 0, 20, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10000, 10000)
        .plainImage785(20, 10, png);
    // A stroke in group 50, id 9.
    d.header("CWBMouseStroke")
        .common785(9, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 50)
        .stroke785(3, {10, 20, 30, 0}, 7680, {600, 100, 650, 150});
    // This tail is written field by field because it has to list a group: a count of 1, then 50,
    // the same number that the last stroke carries in its record.
    d.i32(0).i32(0).i32(0).i32(1024).i32(768).i32(0).i32(0).i16(0).i16(1).i32(50).i32(0).u8(0);
    // Page 2: one stroke.
    d.header("CPage")
        .u16(1)
        .header("CWBMouseStroke")
        .common785(10, 0, 0, 0, 0, 0, 0)
        .stroke785(2, {1, 2, 3, 0}, 0, {5, 5, 6, 6});
    // The index in a tail counts from 0, so the second page has 1.
    d.tail(1, 1024, 768);
    return d.s;
}

} // namespace

TEST_F(Documents, RoundTripKeepsEveryItemAndTheSecondSaveChangesNoByte)
{
    writeAll(path("rich.ovl"), richDocument());
    auto first = newWindow();
    ASSERT_TRUE(first->openDataFile(path("rich.ovl")));
    ASSERT_EQ(first->getPageScenes().size(), 2);
    QVector<QRectF> beforeRects, afterRects;
    const QStringList before = dump(*first, &beforeRects);
    // Nine objects on the first page and one on the second give ten lines. The group is not an
    // item line of its own; it shows as the group number of its member.
    EXPECT_EQ(before.size(), 10) << before.join('\n').toStdString();
    // The spaces around the number keep a group such as 500 from matching.
    EXPECT_TRUE(before.filter(QStringLiteral(" group 50 ")).size() == 1) << before.join('\n').toStdString();
    // The stored 0, 255, 255, 153 is red, green, blue, alpha. Qt prints alpha first, and 153 is
    // 0x99, hence #9900ffff.
    EXPECT_TRUE(before.filter(QStringLiteral("pen #9900ffff")).size() == 1)
        << before.join('\n').toStdString();
    EXPECT_TRUE(before.filter(QStringLiteral("text Hello world")).size() == 1);
    // Shapes stand where the document put them (the ellipse's box starts at
    // 700, 500; its outline adds half the pen).
    for (QGraphicsItem *item : first->getPageScenes().first()->items()) {
        auto *shape = dynamic_cast<ShapeItem *>(item);
        if (shape && shape->m_id == 6) {
            EXPECT_NEAR(item->pos().x(), 700, 0.5);
            EXPECT_NEAR(item->pos().y(), 500, 0.5);
        }
    }
    ASSERT_TRUE(save(*first, path("one.ovl")));

    auto second = newWindow();
    ASSERT_TRUE(second->openDataFile(path("one.ovl")));
    const QStringList after = dump(*second, &afterRects);
    // This must stop the test on a mismatch, because the loop below uses one index for both lists
    // and both sets of rectangles.
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after.at(i).toStdString(), before.at(i).toStdString());
        // Texts must match exactly, but rectangles may differ by a pixel per value: scene geometry
        // has fractions, while stroke points are stored as 16-bit whole numbers.
        const QRectF a = afterRects.at(i), b = beforeRects.at(i);
        EXPECT_LE(std::abs(a.x() - b.x()), 1.0) << before.at(i).toStdString();
        EXPECT_LE(std::abs(a.y() - b.y()), 1.0) << before.at(i).toStdString();
        EXPECT_LE(std::abs(a.width() - b.width()), 1.0) << before.at(i).toStdString();
        EXPECT_LE(std::abs(a.height() - b.height()), 1.0) << before.at(i).toStdString();
    }
    // The image came back with its pixels.
    ShapeItem *image = nullptr;
    for (QGraphicsItem *item : second->getPageScenes().first()->items())
        if (auto *s = dynamic_cast<ShapeItem *>(item); s && s->m_mode == ShapeMode::Image)
            image = s;
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->innerPixmap(), nullptr);
    // PNG loses nothing, so the colour can be compared exactly. The point 5, 5 lies well inside
    // the 20 by 10 picture.
    EXPECT_EQ(image->innerPixmap()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));

    // The byte comparison is between the second and the third save. The first is left out, since a
    // hand-built file may hold values that the program writes in another form; after one pass
    // through the program the bytes must stay put.
    ASSERT_TRUE(save(*second, path("two.ovl")));
    auto third = newWindow();
    ASSERT_TRUE(third->openDataFile(path("two.ovl")));
    ASSERT_TRUE(save(*third, path("three.ovl")));
    EXPECT_EQ(readAll(path("two.ovl")), readAll(path("three.ovl")));
}

TEST_F(Documents, AFailedSaveKeepsTheOldFileAndNamesThePage)
{
    writeAll(path("keep.ovl"), "old content");
    auto w = newWindow();
    auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, w->m_currentPage);
    stroke->setPen(QPen(Qt::black));
    stroke->addPoint(QPointF(10, 10));
    stroke->addPoint(QPointF(40000, 10)); // beyond the 16-bit coordinates
    stroke->refresh(nullptr, w->m_currentPage, true);
    // The scene owns the stroke from here on, so the test does not delete it.
    w->m_currentPage->addItem(stroke);
    EXPECT_FALSE(save(*w, path("keep.ovl")));
    // The stroke fails while the document is being written, 40000 being above 32767. The file
    // already at that path must still be whole then, so nothing may be cut or overwritten before
    // the new content is known to be good.
    EXPECT_EQ(readAll(path("keep.ovl")), QByteArray("old content"));
    // The message counts pages from 1, unlike the stored index.
    EXPECT_TRUE(VellumoFileManager::Instance()->lastWriteError().contains(QStringLiteral("Page 1")));

    EXPECT_FALSE(save(*w, path("no-such-folder/x.ovl")));
}

TEST_F(Documents, OlderVersionsAreDrawnAnd784LikeLayerZero)
{
    struct Case
    {
        int version;
        int layer;
        bool drawn;
    };
    // Versions 514 and 770 have no layer field, so their strokes are drawn whatever the case says.
    // From 771 on the layer is stored, and a stroke on layer 2 or 3, which the page does not list,
    // is not drawn.
    for (Case c : {Case{514, 0, true}, Case{770, 0, true}, Case{784, 0, true}, Case{784, 3, false},
                   Case{785, 3, false}, Case{780, 2, false}}) {
        Bytes d;
        d.fileHeader(c.version, "a\r\n", "b\r\n").board(640, 480, 1, 0, c.version).header("CPage").u16(1);
        // These seven numbers are in every version; the conditions below add the fields of later
        // ones. The record takes 28 bytes at 514, 40 at 770 and 79 from 780 on, where every
        // condition holds.
        d.header("CWBMouseStroke").i32(5).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
        if (c.version >= 770)
            d.i32(0).i32(0).i32(0);
        if (c.version >= 771)
            d.i32(c.layer);
        if (c.version >= 773)
            d.i32(0);
        // The conditions follow the order of the fields in the file, not that of the versions:
        // this block of 780 stands between two of 773. Sorting them by version would shift all the
        // fields after it.
        if (c.version >= 780)
            d.u8(0).u8(0).i16(0).i16(0).i16(0).i16(0);
        if (c.version >= 773)
            d.i32(0).i32(0).i32(1000);
        if (c.version >= 775)
            d.i32(-1000).i32(-1000);
        if (c.version >= 774)
            d.u8(0);
        // The stroke and the tail get the version too, since their layout depends on it.
        d.strokePen(2, {}, 0, {1, 2, 30, 40}, c.version);
        d.tail(0, 640, 480, c.version);
        writeAll(path("v.ovl"), d.s);
        auto w = newWindow();
        // A stroke that is not drawn is no error: the document must open in each of the cases.
        ASSERT_TRUE(w->openDataFile(path("v.ovl"))) << c.version;
        bool found = false;
        for (QGraphicsItem *item : w->m_currentPage->items())
            found = found || item->type() == ItemType::Stroke;
        // A stroke on a hidden layer leaves no item on the page at all, so looking for the type is
        // enough.
        EXPECT_EQ(found, c.drawn) << c.version << " layer " << c.layer;
    }
}

TEST_F(Documents, AnOlderImagesTransparencyColourIsMaskedOut)
{
    // A picture of a red and a blue pixel; the one transparency colour is
    // stored as blue, green, red, alpha and read back reversed: alpha, red,
    // green, blue.
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixelColor(0, 0, QColor(255, 0, 0));
    picture.setPixelColor(1, 0, QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    Bytes d;
    d.fileHeader(780, "a\r\n", "b\r\n").board(640, 480, 1, 0, 780).header("CPage").u16(1);
    // The common record has had the layout of 785 since version 780, so the builder for 785 serves
    // here as well.
    d.header("CWBImageObject").common785(7, 100, 100, 0, 0, 2, 1, 0, 2, 1, 0, 0, 0, 0, 0, 0, 10000, 10000);
    d.imagePicture(2, 1, std::string(png.constData(), static_cast<size_t>(png.size()))).imageDisplay();
    d.shortStr(""); // no hyperlink
    // The stored bytes 0, 0, 255, 255 are blue, green, red, alpha. Reversed they read alpha 255,
    // red 255, green 0, blue 0, which equals the left pixel.
    d.imageKeying(1, {{0, 0, 255, 255}}); // use the colour: opaque red
    // The page lists layer 0, so that its object is drawn at this version.
    d.i32(0).i32(0).i32(0).i32(640).i32(480).i32(0).i32(0).i16(1).i32(0).u8(0).u8(0).u8(0).u8(1).i16(0);
    writeAll(path("keyed.ovl"), d.s);

    auto w = newWindow();
    ASSERT_TRUE(w->openDataFile(path("keyed.ovl")));
    const QGraphicsPixmapItem *shown = nullptr;
    for (QGraphicsItem *item : w->m_currentPage->items())
        if (auto *shape = dynamic_cast<ShapeItem *>(item))
            if (shape->m_mode == ShapeMode::Image)
                shown = shape->innerPixmap();
    ASSERT_NE(shown, nullptr);
    // The pixmap may use another pixel format inside; ARGB32 makes the alpha readable in a known
    // form.
    const QImage pixels = shown->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(pixels.size(), QSize(2, 1));
    // Only the alpha is checked, as a fully transparent pixel need not keep its colour. The blue
    // pixel must come through unchanged, which shows that the mask covers the matching colour and
    // not the whole picture.
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0);
    EXPECT_EQ(pixels.pixelColor(1, 0), QColor(0, 0, 255));
}

TEST_F(Documents, AnEmptyClassNameEndsTheReadableDocument)
{
    Bytes d;
    d.fileHeader(785, "a\r\n", "b\r\n").board(640, 480, 2);
    d.header("CPage").u16(0).tail(0, 640, 480);
    // The object header is written by hand: the name has a length of 5, but its bytes are all
    // zero, so it reads as empty. Nothing follows it, not even a page tail. Reading has to stop
    // there, report success and keep the one complete page, although the board announced two.
    d.header("CPage").u16(1).u16(0xffff).u16(0).u16(5).raw(std::string(5, '\0'));
    writeAll(path("stop.ovl"), d.s);
    auto w = newWindow();
    ASSERT_TRUE(w->openDataFile(path("stop.ovl")));
    EXPECT_EQ(w->getPageScenes().size(), 1);

    // An unknown class fails the document.
    Bytes u;
    // The name differs from CWBText in case alone, so class names are matched with case. Unlike
    // the empty name, this must make the opening fail.
    u.fileHeader(785, "a\r\n", "b\r\n").board(640, 480, 1).header("CPage").u16(1).header("cwbtext");
    writeAll(path("unknown.ovl"), u.s);
    EXPECT_FALSE(w->openDataFile(path("unknown.ovl")));
}
