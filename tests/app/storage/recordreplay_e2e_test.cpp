// Record and replay end to end: a lesson drawn in the real window is
// recorded; the real program replays the recording in a fresh process and
// writes the same document again.
#include "viewfixture.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "menus/actionmanager.h"
#include "shell/pgthumbnail.h"
#include "shell/pgthumbnailitem.h"
#include "storage/actionrecorder.h"

#include <childprogram.h>
#include <fakepeers.h>
#include <testenvironment.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The dump program's page and item lines of a document.
QStringList dump(const QString &file)
{
    ChildProgram dumper;
    EXPECT_TRUE(dumper.start(QStringLiteral("ovldump"), {file}));
    EXPECT_TRUE(dumper.waitForFinished(120000));
    EXPECT_EQ(dumper.exitCode(), 0) << qPrintable(dumper.output());
    QStringList lines;
    for (const QString &line : dumper.output().split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("page ")) || line.startsWith(QLatin1String("  type ")))
            lines << line;
    return lines;
}

// Equal but for one pixel of the geometry at the end of each line.
void expectSameListing(const QStringList &expected, const QStringList &actual)
{
    ASSERT_EQ(expected.size(), actual.size())
        << qPrintable(expected.join('\n') + "\n--\n" + actual.join('\n'));
    static const QRegularExpression geometry(QStringLiteral("^(.*) @(-?\\d+),(-?\\d+),(\\d+),(\\d+)$"));
    for (int i = 0; i < expected.size(); ++i) {
        const QRegularExpressionMatch e = geometry.match(expected.at(i));
        const QRegularExpressionMatch a = geometry.match(actual.at(i));
        if (!e.hasMatch() || !a.hasMatch()) {
            EXPECT_EQ(expected.at(i), actual.at(i));
            continue;
        }
        EXPECT_EQ(e.captured(1), a.captured(1));
        // A rectangle read back from its SVG element keeps its corner but
        // loses half its pen width on each side (4 px at the default pen).
        const int slack = e.captured(1).contains(QLatin1String("type 2 mode 4")) ? 4 : 1;
        for (int k = 2; k <= 5; ++k)
            EXPECT_LE(std::abs(e.captured(k).toInt() - a.captured(k).toInt()), slack)
                << qPrintable(expected.at(i) + " / " + actual.at(i));
    }
}

class RecordReplay : public ViewFixture
{
protected:
    void trigger(int code)
    {
        window->itemMenuAboutToShow();
        window->pageMenuAboutToShow();
        QAction *action = window->m_actionManager->getAction(code);
        ASSERT_NE(action, nullptr) << code;
        ASSERT_TRUE(action->isEnabled()) << code;
        action->trigger();
    }

    void only(const QList<QGraphicsItem *> &items)
    {
        window->m_currentPage->clearSelection();
        for (QGraphicsItem *item : items)
            item->setSelected(true);
    }

    // Every recorded step has the same time: the replay runs without pauses.
    ManualClock clock;
    seams::ScopedInstall<Clock> clockGuard{&clock};
};

TEST_F(RecordReplay, TheProgramReplaysALessonIntoTheSameDocument)
{
    window->setMode(ShapeMode::Pen);
    gesture({{200, 200}, {240, 230}, {280, 200}});
    gesture({{200, 300}, {240, 330}, {280, 300}});
    gesture({{200, 400}, {240, 430}, {280, 400}});
    window->setMode(ShapeMode::Rectangle);
    gesture({{400, 200}, {520, 280}});
    window->setMode(ShapeMode::Line);
    gesture({{400, 400}, {520, 460}});
    const QList<ShapePenItem *> strokes = itemsOf<ShapePenItem>(ItemType::Stroke);
    ASSERT_EQ(strokes.size(), 3);
    QList<ShapeItem *> shapes = itemsOf<ShapeItem>(ItemType::Shape);
    ASSERT_EQ(shapes.size(), 2);
    ShapeItem *rect = shapes.first()->isRectType() ? shapes.first() : shapes.last();
    window->setPointerMode();

    only({rect});
    trigger(26); // RotateRight
    trigger(9); // NewPage
    ASSERT_EQ(window->pageCount, 2);
    page = window->m_currentPage;
    window->setMode(ShapeMode::Pen);
    gesture({{300, 300}, {350, 330}, {400, 300}});
    window->setPointerMode();

    // Back to the first page through its sidebar entry.
    PGThumbnailItem *first = window->getPageScenes().first()->thumbnailItem();
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
    ASSERT_EQ(window->getCurrentPageId(), 1);
    page = window->m_currentPage;

    ShapePenItem *third = nullptr;
    for (ShapePenItem *s : strokes)
        if (s->sceneBoundingRect().top() > 350)
            third = s;
    ASSERT_NE(third, nullptr);
    only({third});
    trigger(18); // DeleteObject
    QList<QGraphicsItem *> two;
    for (ShapePenItem *s : strokes)
        if (s != third)
            two << s;
    only(two);
    trigger(24); // Group
    ASSERT_EQ(itemsOf<SelectionGroup>(ItemType::Group).size(), 1);

    const QString lesson = testenv::workFolder() + QStringLiteral("/lesson.OVL");
    questions.fileNames.enqueue(lesson);
    trigger(4); // SaveAs
    ASSERT_TRUE(QFile::exists(lesson));
    window.reset(); // the recording ends with the window

    const QString recording = testenv::home() + QStringLiteral("/VellumoFiles/vellumo0.proc");
    const QString kept = testenv::workFolder() + QStringLiteral("/kept.OVL");
    const QString macro = testenv::workFolder() + QStringLiteral("/lesson.proc");
    ASSERT_TRUE(QFile::copy(recording, macro));
    ASSERT_TRUE(QFile::rename(lesson, kept));
    QFile text(macro);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(text.readAll());
    // Text boxes and images are not recorded; the rest is.
    for (const char *element : {"<svg:polyline ", "<svg:rect ", "<svg:line ", "<RotateRight ", "<NewPage ",
                                "<SetPage id=\"1\"", "<DeleteObject ", "<Group ", "<SaveAs "})
        EXPECT_TRUE(recorded.contains(QLatin1String(element))) << element << qPrintable(recorded);

    // A wheel answers, so that the program starts no real one.
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    ChildProgram vellumo;
    ASSERT_TRUE(vellumo.start(QStringLiteral("vellumo"), {"-m", macro}));
    ASSERT_TRUE(vellumo.waitForOutput(QStringLiteral("writing is done"), 120000))
        << qPrintable(vellumo.output());
    vellumo.kill();
    ASSERT_TRUE(QFile::exists(lesson));
    expectSameListing(dump(kept), dump(lesson));
}

} // namespace
