// End to end: a document drawn in the real window through the view's mouse
// events is saved; fresh processes open it (the vellumo program, and the
// dump program, whose listing matches the one taken before closing); from
// the second save on nothing changes.
#include "ovldumpformat.h"
#include "scene/undocommands.h"
#include "scene/vlview.h"
#include "storage/vellumofilemanager.h"
#include "viewfixture.h"

#include <childprogram.h>
#include <fakepeers.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Splits "... @x,y,w,h" into the text before and the four numbers.
QString withoutGeometry(const QString &line, QVector<int> *numbers)
{
    // The last " @" is taken because a text item's own words may contain one. A line ending in "
    // @10,20,30,40" gives the part before it and the numbers 10, 20, 30, 40.
    const int at = line.lastIndexOf(QLatin1String(" @"));
    // Lines without geometry leave the list untouched, so both sides then have zero numbers and
    // the comparison rests on the text.
    if (at < 0)
        return line;
    for (const QString &n : line.mid(at + 2).split(QLatin1Char(',')))
        numbers->append(n.toInt());
    return line.left(at);
}

void expectSameListing(const QStringList &expected, const QStringList &actual)
{
    // A failed ASSERT leaves this function but not the test that called it. It guards the indexing
    // below, as the later check of a.size() does for b.at(k).
    ASSERT_EQ(actual.size(), expected.size()) << actual.join('\n').toStdString();
    for (int i = 0; i < expected.size(); ++i) {
        QVector<int> a, b;
        EXPECT_EQ(withoutGeometry(actual.at(i), &a).toStdString(),
                  withoutGeometry(expected.at(i), &b).toStdString());
        ASSERT_EQ(a.size(), b.size());
        for (int k = 0; k < a.size(); ++k)
            EXPECT_LE(std::abs(a.at(k) - b.at(k)), 1)
                << expected.at(i).toStdString() << " / " << actual.at(i).toStdString();
    }
}

// The unnamed namespace keeps this apart from the function of the same name in the document tests.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class EndToEnd : public ViewFixture
{};

TEST_F(EndToEnd, ADrawnDocumentSurvivesSaveAndFreshProcesses)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("lesson.ovl");

    window->setMode(ShapeMode::Pen);
    gesture({{100, 100}, {140, 120}, {180, 110}, {220, 150}});
    window->setMode(ShapeMode::Highlighter);
    gesture({{100, 200}, {200, 205}, {300, 210}});
    window->setMode(ShapeMode::Line);
    gesture({{100, 300}, {200, 320}, {300, 350}});
    window->setMode(ShapeMode::ArrowTo);
    gesture({{350, 300}, {400, 320}, {450, 360}});
    window->setMode(ShapeMode::Rectangle);
    gesture({{500, 100}, {560, 140}, {600, 160}});
    window->setMode(ShapeMode::ShadedEllipse);
    gesture({{500, 300}, {560, 340}, {620, 380}});
    window->setMode(ShapeMode::Pointer);
    ShapeItem *rect = nullptr;
    for (QGraphicsItem *item : page->items())
        if (auto *s = dynamic_cast<ShapeItem *>(item); s && s->m_mode == ShapeMode::Rectangle)
            rect = s;
    ASSERT_NE(rect, nullptr);
    // The angle is set directly, so that the file also has to carry a rotated shape.
    rect->setRotation(30);

    ShapeTextItem *text = page->addTextItem(QPointF(150, 450));
    ASSERT_NE(text, nullptr);
    text->setPlainText(QStringLiteral("Hello board"));

    QPixmap picture(30, 20);
    picture.fill(Qt::darkGreen);
    auto *image = new ShapeItem(ShapeMode::Image, nullptr);
    image->m_page = page;
    // An item built by hand needs its own id from the common counter, or it could share one with a
    // drawn item.
    image->m_id = nextItemId();
    image->setImagePos(QPointF(700, 400));
    image->setPixmap(&picture);
    image->setZValue(page->getZValue());
    page->addItem(image);
    image->setCenterPoint();

    QList<QGraphicsItem *> strokes;
    for (QGraphicsItem *item : page->items())
        if (item->type() == ItemType::Stroke)
            strokes << item;
    // The pen and the highlighter stroke have the same item type, so both are found here and both
    // go into the group.
    ASSERT_EQ(strokes.size(), 2);
    auto *group = new SelectionGroup(page);
    group->setItems(strokes);
    page->addToUndoStack(new CreateGroup(group, page));
    page->addGroupItem(group);

    window->addPageAfter(QString());
    // The pointer must follow to the new page; otherwise the background set below would land on
    // page 1.
    page = window->m_currentPage;
    page->setHasBackgroundColor(true);
    page->m_solidBackground = true;
    page->m_solidColor = QColor(250, 240, 200);
    window->setMode(ShapeMode::Pen);
    gesture({{300, 300}, {350, 330}, {400, 300}});

    VellumoFileManager *files = VellumoFileManager::Instance();
    files->m_Vellumo = window.get();
    ASSERT_TRUE(files->Write(file, true));
    // The listing comes from the live window, before it is closed. The solid colour 250, 240, 200
    // is fa f0 c8 in hex, behind an alpha of ff.
    QStringList before = ovlDump(*window);
    EXPECT_TRUE(before.contains(QStringLiteral("page 2 solid #fffaf0c8"))) << before.join('\n').toStdString();
    // A highlighter is stored as a pen stroke with alpha 153.
    const QRegularExpression highlighter(QStringLiteral("^(  type 1 mode )1( .* pen #)..(\\S+)"));
    int highlighters = 0;
    // The listing shows the live highlighter, but the file will give back a pen stroke. Its line
    // is rewritten to what a reader will report: mode 1 becomes 0 and the two alpha digits become
    // 99, which is 153, while the six colour digits stay.
    for (QString &line : before) {
        const QRegularExpressionMatch m = highlighter.match(line);
        if (m.hasMatch()) {
            line = m.captured(1) + QLatin1Char('0') + m.captured(2) + QStringLiteral("99") + m.captured(3)
                + line.mid(m.capturedEnd(0));
            ++highlighters;
        }
    }
    EXPECT_EQ(highlighters, 1) << before.join('\n').toStdString();
    // Two lines with a group number other than 0 are the two strokes grouped above.
    EXPECT_TRUE(before.filter(QRegularExpression(QStringLiteral(" group [1-9]"))).size() == 2)
        << before.join('\n').toStdString();
    // From here on the document exists only in the file, so what the other processes show cannot
    // come from this window.
    window.reset();

    // A wheel answers, so that vellumo starts no real one.
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    ChildProgram vellumo;
    ASSERT_TRUE(vellumo.start(QStringLiteral("vellumo"), {file}));
    EXPECT_TRUE(vellumo.waitForOutput(QStringLiteral("OVL import is complete."), 60000))
        << vellumo.output().toStdString();
    EXPECT_FALSE(vellumo.output().contains(QStringLiteral("Cannot open")));
    // The program would keep its window open, so it is ended once the import has been reported.
    vellumo.kill();

    const QString second = dir.filePath("second.ovl"), third = dir.filePath("third.ovl");
    ChildProgram dump;
    // The dump program lists the first file and saves it again under the second name.
    ASSERT_TRUE(dump.start(QStringLiteral("ovldump"), {file, second}));
    ASSERT_TRUE(dump.waitForFinished(60000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.output().toStdString();
    QStringList after;
    // Other output of the process is dropped; the page lines and the indented item lines make up
    // the listing.
    for (const QString &line : dump.output().split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("page ")) || line.startsWith(QLatin1String("  type ")))
            after << line;
    expectSameListing(before, after);

    ChildProgram again;
    ASSERT_TRUE(again.start(QStringLiteral("ovldump"), {second, third}));
    ASSERT_TRUE(again.waitForFinished(60000));
    // Both files were saved by fresh processes, the third from the second. The window's own first
    // save is not part of the byte comparison.
    EXPECT_EQ(readAll(second), readAll(third));
}
