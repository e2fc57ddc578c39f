// Hostile and damaged files through the ways a user opens them (File > Open
// and "-f" both reach openDataFile, "-m" replays a recording): nesting
// without end, numbers no page can hold, boxes at the ends of the integer
// range, boards of absurd sizes and single elements larger than the readers
// take. Big and deep files are made here, in the test's own folder.
#include "documentfixture.h"
#include "bytebuilder.h"
#include "base/constants.h"
#include "base/helpers.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/webviewitem.h"
#include "scene/backgroundimage.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"
#include "storage/boundedxmlfile.h"
#include "shared/xmlbounds.h"
#include "storage/vellumofilemanager.h"

#include <fakeseams.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>

namespace {

std::string creatorLine()
{
    return ("Original Creator: " + editionName() + " - " + platformVersionText() + " \r\n").toStdString();
}

const std::string modifierLine = "Last Modified By: vellumo.exe (Windows) \r\n";

std::string pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A native document of the current version whose pages hold one stroke
// each, with a master page holding one stroke.
std::string masterDocument(int width, int height, int pages)
{
    Bytes d;
    d.fileHeader(785, creatorLine(), modifierLine).board(width, height, pages, 1);
    for (int page = 1; page <= pages + 1; ++page) {
        d.header("CPage")
            .u16(1)
            .header("CWBMouseStroke")
            .common785(page, 0, 0, 0, 0, 100, 100)
            .stroke785(3, {0, 0, 255, 0}, 7680, {10, 10, 40 + page, 30});
        d.tail(page, width, height);
    }
    return d.s;
}

// Text in UTF-16 or UTF-32, little- or big-endian, with or without a byte
// order mark.
QByteArray encoded(const QString &text, int unitBytes, bool bigEndian, bool mark)
{
    QByteArray bytes;
    const QVector<uint> points = ((mark ? QStringLiteral("\uFEFF") : QString()) + text).toUcs4();
    for (const uint point : points) {
        if (unitBytes == 4) {
            for (int i = 0; i < 4; ++i)
                bytes.append(char(point >> (8 * (bigEndian ? 3 - i : i))));
            continue;
        }
        const ushort unit = ushort(point); // the tests use the first plane only
        bytes.append(char(bigEndian ? unit >> 8 : unit & 0xff));
        bytes.append(char(bigEndian ? unit & 0xff : unit >> 8));
    }
    return bytes;
}

// Characters whose UTF-16 and UTF-32 code units hold the bytes of "<" and
// ">": a run of them is text to a reader and looks like tiny tags to one
// that goes by bytes.
QString lookalikeTags(int pairs)
{
    return QString(QChar(0x3C41)).append(QChar(0x3E41)).repeated(pairs);
}

// count attributes a0="" a1="" ... for one tag.
QByteArray attributes(int count)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += " a" + QByteArray::number(i) + "=\"\"";
    return list;
}

class HostileFiles : public DocumentFixture
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path(name);
    }
    QString write(const QString &name, const std::string &bytes)
    {
        return write(name, QByteArray(bytes.data(), int(bytes.size())));
    }
    // A file made of a head, a middle written in pieces and a tail: the
    // middle may be tens of MiB without being held whole.
    QString writeLong(const QString &name, const QByteArray &head, const QByteArray &piece, int count,
                      const QByteArray &tail)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head);
        for (int i = 0; i < count; ++i)
            f.write(piece);
        f.write(tail);
        return path(name);
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &a : questions.asked)
            texts << a.text;
        return texts;
    }
    // A one-page native document of the current version.
    static std::string document(int boardWidth, int boardHeight, const std::function<void(Bytes &)> &objects,
                                int count, int master = 0)
    {
        Bytes d;
        d.fileHeader(785, creatorLine(), modifierLine).board(boardWidth, boardHeight, 1, master);
        d.header("CPage").u16(count);
        objects(d);
        d.tail(1, boardWidth, boardHeight);
        return d.s;
    }
};

} // namespace

// Spans nested far deeper than any stack holds calls for: the innermost
// text still comes through, and the element after the text is read too.
TEST_F(HostileFiles, TextNestedAHundredThousandDeepIsRead)
{
    constexpr int depth = 100000;
    QByteArray body = "<svg><text x=\"10\" y=\"20\">";
    body += QByteArray("<tspan>").repeated(depth);
    body += "<a><tspan font-family=\"DejaVu Serif\">Deep</tspan></a>";
    body += QByteArray("</tspan>").repeated(depth);
    body += "</text><rect x=\"1\" y=\"1\" width=\"10\" height=\"10\"/></svg>";
    for (const char *name : {"deep.svg", "deep.iwb"}) {
        auto w = newWindow();
        EXPECT_TRUE(w->openDataFile(write(name, body))) << name;
        const QList<ShapeTextItem *> texts = itemsOf<ShapeTextItem>(w->m_currentPage);
        ASSERT_EQ(texts.size(), 1) << name;
        EXPECT_EQ(texts.first()->toPlainText(), "Deep") << name;
        EXPECT_EQ(texts.first()->font().family(), "DejaVu Serif") << name;
        EXPECT_EQ(itemsOf<ShapeItem>(w->m_currentPage).size(), 1) << name;
    }
}

// Numbers that are no numbers are dropped; numbers beyond any page are
// brought to the farthest coordinate a stroke keeps.
TEST_F(HostileFiles, StrokePointsOutOfEveryRange)
{
    constexpr qreal far = ShapePenItem::kFarthestCoordinate;
    const QByteArray points = "10,10 nan,nan 1e20,5 20,1e300 -inf,3 4,-1e300 30,30";
    const QVector<QPointF> expected = {{10, 10}, {far, 5}, {20, far}, {4, -far}, {30, 30}};
    const struct
    {
        const char *name;
        QByteArray content;
        QVector<QPointF> points;
    } cases[] = {
        {"polyline.iwb", "<svg><polyline stroke=\"#000000\" points=\"" + points + "\"/></svg>", expected},
        {"polyline.svg", "<svg><polyline stroke=\"#000000\" points=\"" + points + "\"/></svg>", expected},
        // Path data holds no exponents: huge numbers are written out.
        {"path.svg",
         "<svg><path d=\"M10 10 L" + QByteArray("1").append(QByteArray(20, '0')) + " 5 L-"
             + QByteArray(300, '9') + " 7 L 30 30\"/></svg>",
         {{10, 10}, {far, 5}, {-far, 7}, {30, 30}}},
        {"replay.proc",
         "<?xml version=\"1.0\"?>\n<proc time=\"5\"><polyline stroke=\"#000000\" points=\"" + points
             + "\"/></proc>\n",
         expected},
    };
    for (const auto &c : cases) {
        auto w = newWindow();
        const QString file = write(c.name, c.content);
        if (file.endsWith(".proc"))
            EXPECT_EQ(w->checkArguments({"vellumo", "-m", file}), -1);
        else
            EXPECT_TRUE(w->openDataFile(file)) << c.name;
        const QList<ShapePenItem *> strokes = itemsOf<ShapePenItem>(w->m_currentPage);
        ASSERT_EQ(strokes.size(), 1) << c.name;
        EXPECT_EQ(strokes.first()->m_points, c.points) << c.name;
        // The page still draws and is still written.
        QImage image(200, 150, QImage::Format_ARGB32);
        QPainter painter(&image);
        w->m_currentPage->render(&painter);
        painter.end();
        EXPECT_TRUE(w->saveDataFile(path("back.iwb"))) << c.name;
    }
}

// A stored box whose left edge is the smallest integer: width and height
// of a picture or a clip cannot be the difference of the edges in 32 bits.
TEST_F(HostileFiles, ImageAndClipBoxesAtTheEndOfTheIntegerRange)
{
    const std::string png = pngBytes(20, 10);
    const std::string image = document(
        1024, 768,
        [&](Bytes &d) {
            d.header("CWBImageObject")
                .common785(8, 100, 100, INT_MIN, 0, 20, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10000, 10000)
                .plainImage785(20, 10, png);
        },
        1);
    // Version 770 records take the older way, which fits the picture to
    // the stored box too: 40 common bytes, no display fields.
    Bytes older;
    older.fileHeader(770, "a\r\n", "b\r\n").board(1024, 768, 1, 0, 770).header("CPage").u16(1);
    older.header("CWBImageObject").i32(8).i32(100).i32(100).i32(INT_MIN).i32(0).i32(20).i32(10);
    older.i32(0).i32(0).i32(0).imagePicture(20, 10, png);
    older.tail(0, 1024, 768, 770);
    for (const std::string &bytes : {image, older.s}) {
        auto w = newWindow();
        ASSERT_TRUE(w->openDataFile(write("image.OVL", bytes)));
        const QList<ShapeItem *> images = itemsOf<ShapeItem>(w->m_currentPage);
        ASSERT_EQ(images.size(), 1);
        ASSERT_NE(images.first()->innerPixmap(), nullptr);
        EXPECT_EQ(images.first()->innerPixmap()->pixmap().size(), QSize(20, 10));
    }

    // The clip is saved by the window, then its stored left edge is
    // damaged: the position's x and y are followed by left and top (the
    // clip's own corner, 0, 0).
    auto source = newWindow();
    auto *clip = new WebViewItem();
    const QByteArray movie("FWS movie", 9);
    clip->setFlashFileName(QStringLiteral("clip.swf"));
    clip->m_movieLength = movie.size();
    clip->setMoviedata(const_cast<char *>(movie.constData()), movie.size());
    clip->setStoredSize(320, 200);
    clip->loadData(QStringLiteral("clip.swf"));
    clip->m_id = nextItemId();
    source->m_currentPage->addItem(clip);
    clip->setPos(111, 222);
    ASSERT_TRUE(source->saveDataFile(path("clip.OVL")));
    QFile saved(path("clip.OVL"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray bytes = saved.readAll();
    saved.close();
    const std::string box = Bytes().i32(111).i32(222).i32(0).i32(0).s;
    const int at = bytes.indexOf(QByteArray(box.data(), int(box.size())));
    ASSERT_GE(at, 0);
    const std::string smallest = Bytes().i32(INT_MIN).s;
    bytes.replace(at + 8, 4, QByteArray(smallest.data(), 4));
    auto again = newWindow();
    ASSERT_TRUE(again->openDataFile(write("damaged-clip.OVL", bytes)));
    const QList<WebViewItem *> clips = itemsOf<WebViewItem>(again->m_currentPage);
    ASSERT_EQ(clips.size(), 1);
    // No size a page could show: the clip gets the size of a new one.
    EXPECT_EQ(clips.first()->m_width, 500);
    EXPECT_EQ(clips.first()->m_height, 500);
    clips.first()->setContentData();
    EXPECT_TRUE(clips.first()->contentHtml().contains("width=480 height=480"));
}

// A grid background on a board stating the largest width there is: the
// grid's spacing grows with the page, so the page keeps its size, and the
// grid painter itself stays in range whatever spacing and page it is given.
TEST_F(HostileFiles, GridBackgroundOnABoardOfAbsurdSize)
{
    const std::string grid = document(
        INT_MAX, 768,
        [](Bytes &d) {
            d.header("CWBBgrBitmap").common785(20, 0, 0, 0, 0, 1024, 768).imagePicture(0, 0, "");
            // Not resampled, opaque, no colour, grid on, grid style 0.
            d.u8(0).u8(100).u8(0).u8(0).u8(1).u8(0);
            d.argb(255, 255, 255, 0).argb(0, 0, 0, 0).argb(0, 0, 0, 0).u8(0).argb(144, 144, 144, 0);
            d.i16(10).u8(100).shortStr("");
            d.imageKeying(0, {});
        },
        1);
    auto w = newWindow();
    ASSERT_TRUE(w->openDataFile(write("grid.OVL", grid)));
    EXPECT_EQ(w->documentPageRect(), QRectF(0, 0, 1024, 768));
    BackgroundImage *background = w->m_currentPage->backgroundItem();
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->m_gridDrawn);
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    w->m_currentPage->render(&painter, QRectF(), QRectF(0, 0, 3000, 2000));

    for (int spacing : {3, 1 << 20, INT_MAX}) {
        BackgroundImage lines(true, Qt::black, 1, spacing, 1.0, QSize(largestPageSide, largestPageSide), 0,
                              true);
        lines.m_zoom = 0.001;
        lines.paint(&painter, nullptr, nullptr);
    }
    painter.end();
}

// The master page is drawn into a picture of the page. A board no page can
// be keeps the window's page size, and the master page comes at that size;
// a page larger than real boards are gets no master page, and the user is
// told. The pages come as they are.
TEST_F(HostileFiles, MasterPageOfAHugeBoard)
{
    const struct
    {
        QSize board;
        QSizeF page;
        bool master;
    } cases[] = {
        {{1024, 768}, {1024, 768}, true},
        {{30000, 30000}, {1024, 768}, true},
        {{16000, 12000}, {16000, 12000}, false},
    };
    for (const auto &c : cases) {
        questions.asked.clear();
        auto w = newWindow();
        ASSERT_TRUE(
            w->openDataFile(write("master.OVL", masterDocument(c.board.width(), c.board.height(), 1))));
        EXPECT_EQ(w->documentPageRect().size(), c.page) << c.board.width();
        EXPECT_EQ(w->m_currentPage->backgroundItem() != nullptr, c.master) << c.board.width();
        EXPECT_EQ(itemsOf<ShapePenItem>(w->m_currentPage).size(), 1) << c.board.width();
        if (c.master) {
            EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
        } else {
            ASSERT_EQ(messages().size(), 1);
            EXPECT_TRUE(messages().first().contains("master page")) << messages().first().toStdString();
        }
    }
}

// One element larger than the readers take: the file is refused whole,
// with a message, and the open document keeps what it had.
TEST_F(HostileFiles, SingleElementsLargerThanTheReadersTake)
{
    const int megabytes = int(BoundedXmlFile::kLargestPiece >> 20) + 1;
    const QByteArray mebibyte(1 << 20, 'x');
    const struct
    {
        const char *name;
        QByteArray head;
        QByteArray tail;
    } cases[] = {
        {"comment.proc", "<?xml version=\"1.0\"?>\n<proc time=\"5\"><NewPage/><!--",
         "--><NewPage/></proc>\n"},
        {"text.iwb", "<svg><polyline points=\"1,1 5,5\"/><text><tspan>", "</tspan></text></svg>"},
        {"attribute.svg", "<svg><polyline points=\"1,1 5,5\"/><polyline points=\"", "\"/></svg>"},
        {"cdata.svg", "<svg><polyline points=\"1,1 5,5\"/><svg:textarea><![CDATA[",
         "]]></svg:textarea></svg>"},
    };
    for (const auto &c : cases) {
        questions.asked.clear();
        auto w = newWindow();
        const QString file = writeLong(c.name, c.head, mebibyte, megabytes, c.tail);
        if (file.endsWith(".proc"))
            EXPECT_EQ(w->checkArguments({"vellumo", "-m", file}), -1);
        else
            EXPECT_FALSE(w->openDataFile(file)) << c.name;
        EXPECT_EQ(w->getPageScenes().size(), 1) << c.name;
        EXPECT_TRUE(itemsOf<ShapePenItem>(w->m_currentPage).isEmpty()) << c.name;
        ASSERT_EQ(messages().size(), 1) << c.name;
        EXPECT_TRUE(messages().first().contains(QStringLiteral("larger than %1 MiB").arg(megabytes - 1)))
            << messages().first().toStdString();
    }
}

// The same in UTF-16, where a piece takes twice the bytes (a piece is what
// the reader holds: characters as decoded), made of characters whose bytes
// include "<" and ">"; and a file written in single bytes up to a
// declaration naming UTF-16, which the reader then follows.
TEST_F(HostileFiles, SingleUtf16PiecesLargerThanTheReadersTake)
{
    const int megabytes = int(BoundedXmlFile::kLargestPiece >> 20) + 1;
    const QByteArray wideMebibyte = encoded(lookalikeTags(1 << 18), 2, false, false);
    const QByteArray declaration = "<?xml version=\"1.0\"  encoding=\"UTF-16LE\"?>";
    const struct
    {
        const char *name;
        QByteArray head;
        QByteArray tail;
    } wideCases[] = {
        {"utf16.svg", encoded("<svg><polyline points=\"1,1 5,5\"/><text><tspan>", 2, false, true),
         encoded("</tspan></text></svg>", 2, false, false)},
        {"utf16.proc", encoded("<proc time=\"5\"><NewPage/><svg:textarea>", 2, true, false),
         encoded("</svg:textarea><NewPage/></proc>\n", 2, true, false)},
        // The reader goes on in the declared encoding from the character
        // after the declaration, counted as it was read: the bytes between
        // are passed over.
        {"declared.iwb",
         declaration + QByteArray(declaration.size(), ' ')
             + encoded("<svg><polyline points=\"1,1 5,5\"/><text><tspan>", 2, false, false),
         encoded("</tspan></text></svg>", 2, false, false)},
    };
    for (const auto &c : wideCases) {
        questions.asked.clear();
        auto w = newWindow();
        const QString file = writeLong(c.name, c.head, wideMebibyte, 2 * megabytes, c.tail);
        if (file.endsWith(".proc"))
            EXPECT_EQ(w->checkArguments({"vellumo", "-m", file}), -1);
        else
            EXPECT_FALSE(w->openDataFile(file)) << c.name;
        EXPECT_EQ(w->getPageScenes().size(), 1) << c.name;
        EXPECT_TRUE(itemsOf<ShapePenItem>(w->m_currentPage).isEmpty()) << c.name;
        EXPECT_TRUE(itemsOf<ShapeTextItem>(w->m_currentPage).isEmpty()) << c.name;
        ASSERT_EQ(messages().size(), 1) << c.name << " " << messages().join('\n').toStdString();
        EXPECT_TRUE(messages().first().contains(QStringLiteral("larger than %1 MiB").arg(megabytes - 1)))
            << messages().first().toStdString();
    }
}

// Text within the bound per piece but not per box: many spans that add up
// to more than a box takes. Reading stops there with a message; what came
// before stays.
TEST_F(HostileFiles, TextBoxLongerThanTheReaderTakes)
{
    const int spans = ShapeTextItem::kLongestReadText / 1000 + 2;
    auto w = newWindow();
    const QString file = writeLong("long.iwb", "<svg><polyline points=\"1,1 5,5\"/><text>",
                                   "<tspan>" + QByteArray(1000, 'y') + "</tspan>", spans,
                                   "</text><polyline points=\"9,9 20,20\"/></svg>");
    EXPECT_TRUE(w->openDataFile(file));
    EXPECT_EQ(itemsOf<ShapeTextItem>(w->m_currentPage).size(), 0);
    EXPECT_EQ(itemsOf<ShapePenItem>(w->m_currentPage).size(), 1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().contains(QString::number(ShapeTextItem::kLongestReadText)))
        << messages().first().toStdString();
}

// Every page shows the master page: they hold one picture between them, so
// a small file of many pages does not take a page-sized picture per page.
TEST_F(HostileFiles, MasterPageIsHeldOnceForAllPages)
{
    auto w = newWindow();
    ASSERT_TRUE(w->openDataFile(write("pages.OVL", masterDocument(1920, 1080, 3))));
    const QVector<PageScene *> pages = w->getPageScenes();
    ASSERT_EQ(pages.size(), 3);
    ASSERT_NE(pages.first()->backgroundItem(), nullptr);
    const QImage first = pages.first()->backgroundItem()->m_pixmap.toImage();
    for (PageScene *page : pages) {
        ASSERT_NE(page->backgroundItem(), nullptr);
        EXPECT_EQ(page->backgroundItem()->m_image.size(), QSize(1920, 1080));
        EXPECT_EQ(page->backgroundItem()->m_image.constBits(),
                  pages.first()->backgroundItem()->m_image.constBits());
        const QImage shown = page->backgroundItem()->m_pixmap.toImage();
        EXPECT_EQ(shown.constBits(), first.constBits());
    }
}

// The bound is on single pieces of markup or text, found without parsing:
// markup characters inside quotes, comments, CDATA sections and the
// document type must not end a piece early (a huge piece would slip
// through) nor late (a valid file would be refused).
TEST_F(HostileFiles, PiecesAreFoundWithoutParsing)
{
    const QByteArray many = "<r>" + QByteArray("<i>x</i>").repeated(50) + "</r>";
    const QString utf16 = QString::fromLatin1(many);
    const QByteArray wide = QByteArray("\xff\xfe", 2)
        + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    const struct
    {
        const char *name;
        QByteArray content;
        bool accepted;
    } cases[] = {
        {"many small elements", many, true},
        {"text of the bound", "<r>" + QByteArray(24, 't') + "</r>", true},
        {"a tag of the bound", "<r a='" + QByteArray(15, 'v') + "'/>", true},
        {"a tag beyond the bound", "<r a='" + QByteArray(16, 'v') + "'/>", false},
        {"text beyond the bound", "<r>" + QByteArray(25, 't') + "</r>", false},
        {"markup characters inside a comment", "<r><!--<><>-->" + many + "</r>", true},
        {"a long comment of markup characters", "<r><!--" + QByteArray("<>").repeated(20) + "--></r>", false},
        {"'>' inside a quoted attribute", "<r a='" + QByteArray(30, '>') + "'/>", false},
        {"'>' inside CDATA", "<r><![CDATA[a>b]]]>" + many + "</r>", true},
        {"a long CDATA section", "<r><![CDATA[" + QByteArray(30, '>') + "]]></r>", false},
        {"a long processing instruction", "<?pi " + QByteArray(30, '>') + "?><r/>", false},
        {"a document type with a comment holding a quote", "<!DOCTYPE r[<!--'-->]>" + many, true},
        {"UTF-16", wide, true},
    };
    for (const auto &c : cases) {
        BoundedXmlFile file(write("piece.xml", c.content), 24);
        ASSERT_TRUE(file.open()) << c.name;
        EXPECT_EQ(file.check(), c.accepted) << c.name;
        EXPECT_EQ(file.pieceTooLarge(), !c.accepted) << c.name;
        // Read again as a stream reader reads it: whole when accepted.
        QXmlStreamReader reader(&file);
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_EQ(reader.hasError(), !c.accepted) << c.name << " " << reader.errorString().toStdString();
    }
}

// A document type may declare entities whose text each reference repeats:
// a few kilobytes then stand for megabytes of text or attribute, far past
// the bound on single pieces. Such files are refused whole with a message;
// a document type that declares nothing is read as usual.
TEST_F(HostileFiles, DeclaredEntitiesAreRefused)
{
    const QByteArray entity = "<!ENTITY p \"" + QByteArray("1,1 ").repeated(1000) + "\">";
    const QByteArray points =
        "<polyline stroke=\"#000000\" points=\"" + QByteArray("&p;").repeated(2000) + "\"/>";
    const QByteArray publicType = "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                                  "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">";
    const struct
    {
        const char *name;
        QByteArray content;
        bool refused;
    } cases[] = {
        {"points.svg", "<!DOCTYPE svg [" + entity + "]><svg>" + points + "</svg>", true},
        {"points.iwb", "<!DOCTYPE svg [" + entity + "]><svg>" + points + "</svg>", true},
        {"text.svg",
         "<!DOCTYPE svg [<!ENTITY t \"" + QByteArray(4000, 't') + "\">]><svg><svg:textarea>"
             + QByteArray("&t;").repeated(100) + "</svg:textarea><polyline points=\"1,1 5,5\"/></svg>",
         true},
        {"replay.proc",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE proc [" + entity + "]><proc time=\"5\">" + points + "</proc>\n",
         true},
        {"public.svg", publicType + "<svg><polyline points=\"1,1 5,5\"/></svg>", false},
    };
    for (const auto &c : cases) {
        questions.asked.clear();
        auto w = newWindow();
        const QString file = write(c.name, c.content);
        if (file.endsWith(".proc"))
            EXPECT_EQ(w->checkArguments({"vellumo", "-m", file}), -1);
        else
            EXPECT_EQ(w->openDataFile(file), !c.refused) << c.name;
        EXPECT_EQ(itemsOf<ShapePenItem>(w->m_currentPage).size(), c.refused ? 0 : 1) << c.name;
        EXPECT_TRUE(itemsOf<ShapeTextItem>(w->m_currentPage).isEmpty()) << c.name;
        if (c.refused) {
            ASSERT_EQ(messages().size(), 1) << c.name;
            EXPECT_TRUE(messages().first().contains("entities")) << messages().first().toStdString();
        } else {
            EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
        }
    }
}

// Pages cost a scene and a miniature each: a file of a few kilobytes
// stating thousands of pages would take gigabytes. A document read from a
// file stops at the most pages it may have, keeps those and says so.
TEST_F(HostileFiles, PagesBeyondTheMostADocumentHolds)
{
    const int pages = mostDocumentPages + 3;
    const QByteArray page = "<svg><polyline points=\"1,1 5,5\"/></svg>";
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"pages.svg", "<svg>" + page.repeated(pages) + "</svg>"},
        {"pages.iwb", "<svg>" + QByteArray("<page id=\"2\"><polyline points=\"1,1 5,5\"/></page>").repeated(pages)
                          + "</svg>"},
        {"pages.OVL", QByteArray::fromStdString(masterDocument(1024, 768, pages))},
    };
    for (const auto &c : cases) {
        questions.asked.clear();
        auto w = newWindow();
        EXPECT_TRUE(w->openDataFile(write(c.name, c.content))) << c.name;
        const QVector<PageScene *> read = w->getPageScenes();
        ASSERT_EQ(read.size(), mostDocumentPages) << c.name;
        EXPECT_EQ(itemsOf<ShapePenItem>(read.last()).size(), 1) << c.name;
        ASSERT_EQ(messages().size(), 1) << c.name;
        EXPECT_TRUE(messages().first().contains(QString::number(mostDocumentPages)))
            << messages().first().toStdString();
    }
}

// Only refusals for what a file would cost are told: a file that is no
// recording is passed over silently, as it always was.
TEST_F(HostileFiles, ReplayOfAFileThatIsNoRecordingStaysSilent)
{
    auto w = newWindow();
    const QString file = write("log.proc", QByteArray("<?xml version=\"1.0\"?>\n<Log><NewPage/></Log>\n"));
    EXPECT_EQ(w->checkArguments({"vellumo", "-m", file}), -1);
    EXPECT_EQ(w->getPageScenes().size(), 1);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

// Pieces are counted in characters as the reader decodes them, whatever the
// encoding: told by a byte order mark, by how the first "<" is written, or
// by the declaration, which the reader follows from the character after it.
TEST_F(HostileFiles, PiecesAreCountedInCharactersAsTheReaderDecodes)
{
    const QByteArray declaration = "<?xml version=\"1.0\"  encoding=\"UTF-16LE\"?>";
    // The bytes the reader passes over after a declaration that changes the
    // width of a character: it goes on at the same character count.
    const QByteArray passedOver(declaration.size(), ' ');
    const struct
    {
        const char *name;
        QByteArray content;
        bool accepted;
    } cases[] = {
        {"UTF-16 text of lookalike tags", encoded("<r>" + lookalikeTags(33) + "</r>", 2, false, true), false},
        {"big-endian UTF-16 text of lookalike tags without a mark",
         encoded("<r>" + lookalikeTags(33) + "</r>", 2, true, false), false},
        {"UTF-32 text of lookalike tags", encoded("<r>" + lookalikeTags(33) + "</r>", 4, false, false),
         false},
        {"big-endian UTF-32 text of lookalike tags with a mark",
         encoded("<r>" + lookalikeTags(33) + "</r>", 4, true, true), false},
        {"UTF-16 text of the bound", encoded("<r>" + QString(64, QChar(0x4E2D)) + "</r>", 2, false, true),
         true},
        {"a UTF-16 tag of the bound", encoded("<r a='" + QString(55, QChar(0x4E2D)) + "'/>", 2, true, true),
         true},
        {"UTF-16 named by the declaration",
         declaration + passedOver + encoded("<r>" + lookalikeTags(33) + "</r>", 2, false, false), false},
        {"UTF-16 named by the declaration, within the bound",
         declaration + passedOver + encoded("<r>" + lookalikeTags(31) + "</r>", 2, false, false), true},
    };
    for (const auto &c : cases) {
        BoundedXmlFile file(write("piece.xml", c.content), 64);
        ASSERT_TRUE(file.open()) << c.name;
        EXPECT_EQ(file.check(), c.accepted) << c.name;
        EXPECT_EQ(file.pieceTooLarge(), !c.accepted) << c.name;
        QXmlStreamReader reader(&file);
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_EQ(reader.hasError(), !c.accepted) << c.name << " " << reader.errorString().toStdString();
    }

    // Where the reader takes up a declared encoding depends on how much it
    // has read when the declaration ends: one not ended at the start of the
    // file is refused, whatever its size.
    BoundedXmlFile longDeclaration(
        write("declaration.xml", "<?xml version=\"1.0\"" + QByteArray(5000, ' ') + "encoding=\"UTF-16\"?>"),
        BoundedXmlFile::kLargestPiece);
    ASSERT_TRUE(longDeclaration.open());
    EXPECT_FALSE(longDeclaration.check());
}

// Qt's reader checks each attribute of an element against those before it:
// time grows with the square of their number. Beyond the bound the file is
// refused whole with a message, before the reader meets the element; so are
// defaults a document type would add to an element. At the bound it reads.
TEST_F(HostileFiles, ElementsWithMoreAttributesThanTheReadersTake)
{
    constexpr int most = XmlBounds::kMostAttributes;
    QByteArray defaults;
    for (int i = 0; i <= most; ++i)
        defaults += " d" + QByteArray::number(i) + " CDATA \"1\"";
    const struct
    {
        const char *name;
        QByteArray content;
        bool refused;
    } cases[] = {
        {"beyond.svg",
         "<svg><polyline points=\"1,1 5,5\"/><polyline points=\"2,2 6,6\"" + attributes(most) + "/></svg>",
         true},
        {"bound.iwb", "<svg><polyline points=\"1,1 5,5\"" + attributes(most - 1) + "/></svg>", false},
        {"first.proc",
         "<?xml version=\"1.0\"?>\n<proc time=\"5\"" + attributes(most) + "><NewPage/></proc>\n", true},
        {"defaults.svg",
         "<!DOCTYPE svg [<!ATTLIST polyline" + defaults + ">]><svg><polyline points=\"1,1 5,5\"/></svg>",
         true},
        {"utf16.svg",
         encoded("<svg><polyline points=\"1,1 5,5\"" + QString::fromLatin1(attributes(most)) + "/></svg>", 2,
                 true, true),
         true},
    };
    for (const auto &c : cases) {
        questions.asked.clear();
        auto w = newWindow();
        const QString file = write(c.name, c.content);
        if (file.endsWith(".proc"))
            EXPECT_EQ(w->checkArguments({"vellumo", "-m", file}), -1);
        else
            EXPECT_EQ(w->openDataFile(file), !c.refused) << c.name;
        EXPECT_EQ(w->getPageScenes().size(), 1) << c.name;
        EXPECT_EQ(itemsOf<ShapePenItem>(w->m_currentPage).size(), c.refused ? 0 : 1) << c.name;
        if (!c.refused) {
            EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(messages().size(), 1) << c.name;
        EXPECT_TRUE(messages().first().contains(QStringLiteral("more than %1 attributes").arg(most)))
            << messages().first().toStdString();
    }

    // 200,000 attributes in 2.3 MB kept the reader busy for over a minute.
    QElapsedTimer clock;
    clock.start();
    auto w = newWindow();
    EXPECT_FALSE(w->openDataFile(
        write("many.svg", "<svg><polyline points=\"1,1 5,5\"" + attributes(200000) + "/></svg>")));
    EXPECT_TRUE(itemsOf<ShapePenItem>(w->m_currentPage).isEmpty());
    EXPECT_LT(clock.elapsed(), 30000);
}
