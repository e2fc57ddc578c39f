// Interchange files end to end: a document of every kind of item exported
// as ".iwb" and as SVG pages, checked by other readers of SVG and XML, then
// imported by a fresh process; and damaged copies of those files fed to the
// reader.
#include "documentfixture.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"
#include "storage/xmlreader.h"
#include "storage/xmlwriter.h"

#include <childprogram.h>
#include <fakeseams.h>
#include <ovldumpformat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>

namespace {

// A file that cannot be opened gives an empty array, so the caller has to make sure of the save
// first.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A pixel counts as drawn when it is not fully transparent and at least one colour channel is
// below 200. White and faint grey do not count, while yellow does because its blue is 0. A null
// image has no rows, so a picture that failed to load counts as blank.
bool notBlank(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            if (qAlpha(p) > 0 && (qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200))
                return true;
        }
    return false;
}

// "type T mode M id I" for each item of each page, and "text" for text
// boxes, from a dump listing; pages as "page N".
QStringList kinds(const QStringList &listing, bool withIds, bool withText)
{
    // The line "  type 1 mode 2 id 7" becomes "type 1 mode 2 id 7", or "type 1 mode 2" when
    // withIds is false. Lines that match neither this nor "page " are dropped.
    static const QRegularExpression item(QStringLiteral("^  type (\\d+) mode (\\d+) id (\\d+)"));
    QStringList out;
    for (const QString &line : listing) {
        if (line.startsWith(QLatin1String("page "))) {
            out << line.section(QLatin1Char(' '), 0, 1);
            continue;
        }
        const QRegularExpressionMatch m = item.match(line);
        if (!m.hasMatch())
            continue;
        // Type 3 marks the text boxes. Leaving them out of both lists lets a format without text
        // be compared with the full source.
        if (!withText && m.captured(1) == QLatin1String("3"))
            continue;
        QString entry = QStringLiteral("type %1 mode %2").arg(m.captured(1), m.captured(2));
        if (withIds)
            entry += QStringLiteral(" id ") + m.captured(3);
        // The quoted content, up to the first " @", joins the entry, so a changed text makes two
        // lists differ even when type, mode and id agree.
        const int text = line.indexOf(QLatin1String(" text \""));
        if (text >= 0)
            entry += line.mid(text, line.indexOf(QLatin1String(" @")) - text);
        out << entry;
    }
    return out;
}

class InterchangeEndToEnd : public DocumentFixture
{
protected:
    // A failed assertion here keeps the test body from running, so fill() may index pages[0] to
    // pages[2] without a check.
    void SetUp() override
    {
        window = newWindow(3);
        pages = window->getPageScenes();
        ASSERT_EQ(pages.size(), 3);
    }

    // The middle point is pushed off the straight line: from (50, 50) to (300, 200) it is (175,
    // 125) plus (10, -10), which is (185, 115). All points are added before refresh() is called.
    ShapePenItem *stroke(PageScene *page, QPointF from, QPointF to, QColor color = Qt::black)
    {
        auto *item = new ShapePenItem(ShapeMode::Pen, nullptr, page);
        item->m_id = nextItemId();
        item->setPen(QPen(color, 4));
        item->addPoint(from);
        item->addPoint((from + to) / 2 + QPointF(10, -10));
        item->addPoint(to);
        item->refresh(nullptr, page, true);
        item->setZValue(page->getZValue());
        page->addItem(item);
        return item;
    }
    ShapeItem *shape(PageScene *page, ShapeMode::Mode mode, QRectF r, double rotation = 0)
    {
        auto *item = new ShapeItem(mode, nullptr);
        item->m_id = nextItemId();
        item->m_page = page;
        item->setPen(QPen(Qt::red, 4));
        item->setBrush(QBrush(Qt::darkGreen));
        item->setRect(r);
        item->setCenterPoint();
        item->setZValue(page->getZValue());
        page->addItem(item);
        item->setRotation(rotation);
        return item;
    }
    ShapeItem *line(PageScene *page, ShapeMode::Mode mode, QLineF l)
    {
        auto *item = new ShapeItem(mode, nullptr, page, l.x1(), l.y1(), l.x2(), l.y2(),
                                   QStringLiteral("#0000ff"), page->getZValue(), 4);
        // An id the constructor has already given is kept; only an item still at 0 draws a new one
        // from the counter.
        if (item->m_id == 0)
            item->m_id = nextItemId();
        page->addItem(item);
        return item;
    }

    // The document of the exchange: every kind of item over three pages.
    void fill()
    {
        stroke(pages[0], {50, 50}, {300, 200});
        line(pages[0], ShapeMode::Line, {400, 100, 600, 300});
        line(pages[0], ShapeMode::ArrowTo, {100, 400, 400, 450});
        shape(pages[0], ShapeMode::Rectangle, {600, 400, 200, 120});
        shape(pages[0], ShapeMode::Ellipse, {100, 550, 180, 100});

        // This is the only rotated item of the document.
        shape(pages[1], ShapeMode::FilledRectangle, {300, 300, 200, 100}, 30);
        auto *text = new ShapeTextItem(nullptr, pages[1]);
        text->m_id = nextItemId();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(18);
        text->setFont(font);
        text->setPlainText(QStringLiteral("Hello"));
        text->setPos(100, 100);
        text->setZValue(pages[1]->getZValue());
        pages[1]->addItem(text);
        QImage picture(60, 40, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        // The temporary painter is destroyed at the end of this statement, so painting on the
        // picture is over before the next line converts it. The yellow part covers the top left
        // quarter of the blue 60 by 40 image.
        QPainter(&picture).fillRect(0, 0, 30, 20, Qt::yellow);
        QPixmap pixmap = QPixmap::fromImage(picture);
        ASSERT_NE(pages[1]->addImageItem(&pixmap), nullptr);

        ShapePenItem *a = stroke(pages[2], {100, 100}, {300, 150}, Qt::darkRed);
        ShapePenItem *b = stroke(pages[2], {100, 300}, {300, 350}, Qt::darkRed);
        auto *g = new SelectionGroup(pages[2]);
        pages[2]->addGroupItem(g);
        g->setItems({a, b});
        g->addItems();
        shape(pages[2], ShapeMode::FilledEllipse, {500, 500, 150, 90});
    }

    // The listing comes from a separate process, so it can depend only on the files named in the
    // arguments, not on what the window holds in memory. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    static QStringList dump(const QStringList &arguments)
    {
        ChildProgram program;
        EXPECT_TRUE(program.start(QStringLiteral("ovldump"), arguments));
        EXPECT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitCode(), 0) << program.output().toStdString();
        return program.output().split(QLatin1Char('\n'));
    }

    std::unique_ptr<Vellumo> window;
    // Plain pointers fetched from window in SetUp(); they are not to be used after window.reset().
    QVector<PageScene *> pages;
};

} // namespace

TEST_F(InterchangeEndToEnd, ExportedFilesRenderParseAndComeBack)
{
    fill();
    const QString iwb = dir.filePath("lesson.iwb");
    const QString svg = dir.filePath("lesson.svg");
    ASSERT_TRUE(window->saveDataFile(iwb));
    ASSERT_TRUE(window->saveDataFile(svg));
    EXPECT_TRUE(questions.asked.isEmpty());
    // With three pages the name "lesson.svg" only supplies the base, and each page gets a file
    // with a three-digit number.
    const QStringList svgPages = {dir.filePath("lesson001.svg"), dir.filePath("lesson002.svg"),
                                  dir.filePath("lesson003.svg")};

    for (const QString &file : QStringList{iwb} + svgPages) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        QXmlStreamReader xml(&f);
        // atEnd() also becomes true on a parse error, so the loop stops on a broken file and
        // hasError() tells the two endings apart.
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << file.toStdString() << ": " << xml.errorString().toStdString();

        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        // A missing tool fails the test instead of skipping it, so the machine that runs it needs
        // xmllint, and rsvg-convert further down.
        ASSERT_FALSE(xmllint.isEmpty()) << "xmllint (libxml2-utils) is missing";
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--noout"), file});
        ASSERT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << file.toStdString() << lint.readAllStandardError().toStdString();
    }

    for (const QString &file : svgPages) {
        QSvgRenderer renderer(file);
        ASSERT_TRUE(renderer.isValid()) << file.toStdString();
        QImage image(1024, 768, QImage::Format_ARGB32);
        // A new QImage has undefined pixels. Filling it with white means that whatever notBlank()
        // finds was painted by the renderer.
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        EXPECT_TRUE(notBlank(image)) << file.toStdString();

        const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
        ASSERT_FALSE(rsvg.isEmpty()) << "rsvg-convert (librsvg2-bin) is missing";
        const QString png = file + QStringLiteral(".png");
        QProcess convert;
        convert.start(rsvg, {QStringLiteral("-b"), QStringLiteral("white"), QStringLiteral("-o"), png, file});
        ASSERT_TRUE(convert.waitForFinished(60000));
        EXPECT_EQ(convert.exitCode(), 0)
            << file.toStdString() << convert.readAllStandardError().toStdString();
        EXPECT_TRUE(notBlank(QImage(png))) << png.toStdString();
    }

    // The source, with groups undone as the reader undoes them.
    const QStringList source = ovlDump(*window);
    const QStringList fromIwb = dump({iwb});
    EXPECT_EQ(kinds(fromIwb, true, true), kinds(source, true, true)) << fromIwb.join('\n').toStdString();
    // The pattern matches a group number that starts with 1 to 9, so " group 0" may appear but no
    // imported item may still belong to a group.
    EXPECT_TRUE(fromIwb.filter(QRegularExpression(QStringLiteral(" group [1-9]"))).isEmpty());

    // SVG pages carry no text; ids stay too.
    const QStringList fromSvg = dump(QStringList{QStringLiteral("--pages")} + svgPages);
    EXPECT_EQ(kinds(fromSvg, true, false), kinds(source, true, false)) << fromSvg.join('\n').toStdString();
}

// Damaged copies of the exported files: cut short, tags broken, numbers made
// huge or meaningless, nesting made deep, ids out of range. The reader keeps
// what it read before the damage and never crashes or asks anything.
TEST_F(InterchangeEndToEnd, DamagedFilesAreReadWithoutHarm)
{
    fill();
    ASSERT_TRUE(window->saveDataFile(dir.filePath("seed.iwb")));
    ASSERT_TRUE(window->saveDataFile(dir.filePath("seed.svg")));
    // The seeds are held in memory, so the window that wrote them can go before the rounds start.
    const QList<QByteArray> seeds = {readAll(dir.filePath("seed.iwb")), readAll(dir.filePath("seed001.svg")),
                                     readAll(dir.filePath("seed002.svg")),
                                     readAll(dir.filePath("seed003.svg"))};
    window.reset();

    const QList<QByteArray> values = {"99999999999", "-2147483648", "2147483647", "1e308", "-1e308", "nan",
                                      "inf",         "abc",         "",           "0",     "-1",     "0x10"};
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    // Adding or moving a draw changes all the rounds after it.
    QRandomGenerator random(14);
    const int rounds = 240;
    // One window takes the imports of all rounds, so each file meets the pages and ids left by the
    // ones before.
    Vellumo target;
    target.setPageRect(QRectF(0, 0, 1024, 768));
    for (int round = 0; round < rounds; ++round) {
        QByteArray data = seeds.at(random.bounded(seeds.size()));
        // One to four mutations pile up on the same copy, so a later one may work on data that is
        // already cut or even empty.
        const int mutations = 1 + random.bounded(4);
        for (int m = 0; m < mutations; ++m) {
            switch (random.bounded(6)) {
            case 0: // cut short
                // The bound is one more than the size: the whole file may survive, and for empty
                // data the bound is still 1 and not 0.
                data.truncate(random.bounded(data.size() + 1));
                break;
            case 1: { // a tag broken
                const int at = data.indexOf('>', random.bounded(data.size() + 1));
                if (at >= 0)
                    data.remove(at, 1);
                break;
            }
            case 2: { // an attribute value replaced
                static const QRegularExpression attribute(QStringLiteral("=\"[^\"]*\""));
                QString text = QString::fromUtf8(data);
                QList<QRegularExpressionMatch> found;
                for (auto it = attribute.globalMatch(text); it.hasNext();)
                    found << it.next();
                if (!found.isEmpty()) {
                    const QRegularExpressionMatch hit = found.at(random.bounded(found.size()));
                    // The match includes the equals sign and both quotes, so they are put back
                    // around the new value: width="1024" may become width="nan".
                    text.replace(hit.capturedStart(), hit.capturedLength(),
                                 QStringLiteral("=\"")
                                     + QString::fromLatin1(values.at(random.bounded(values.size())))
                                     + QLatin1Char('"'));
                }
                data = text.toUtf8();
                break;
            }
            case 3: { // deep nesting of groups inside the first page
                // Between 50 and 2049 groups are opened in front of the first polyline and never
                // closed, so the file is deep and malformed at once.
                const int depth = 50 + random.bounded(2000);
                const int at = data.indexOf("<svg:polyline");
                if (at >= 0)
                    data.insert(at, QByteArray("<svg:g>").repeated(depth));
                break;
            }
            case 4: { // ids far out of range
                // Each id that starts with 1 is changed, and its other digits stay: "1" becomes
                // 2147483647, the largest 32-bit int, and "12" becomes 21474836472, which no
                // longer fits.
                data.replace("id=\"1", "id=\"2147483647");
                break;
            }
            default: { // pages nested inside pages
                // The search text also matches "<svg:pageset", so in the three-page document the 1
                // to 20 extra pages open around the whole pageset.
                const int at = data.indexOf("<svg:page");
                if (at >= 0)
                    data.insert(at, QByteArray("<page id=\"7\">").repeated(1 + random.bounded(20)));
                break;
            }
            }
        }
        QFile file(dir.filePath("damaged.iwb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        // Closing flushes the data, so the reader sees the complete damaged file.
        file.close();

        XMLReader reader(&target, &target);
        reader.read(file.fileName());
        // Clearing at more than 60 pages, and in every twentieth round, keeps the document from
        // growing without end. Round 239 clears too, so the check for at least one page below runs
        // right after documentDeleteAllPages().
        if (target.getPageScenes().size() > 60 || round % 20 == 19)
            target.documentDeleteAllPages();
    }
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_GE(target.getPageScenes().size(), 1);
    // The ids near the 32-bit limit must not have pulled the counter up with them.
    EXPECT_LT(nextItemId(), 1 << 30);
}
