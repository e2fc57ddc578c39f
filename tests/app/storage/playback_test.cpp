// The action player: what it refuses, how it paces a replay, which items a
// recorded list selects, what each element replays, and damaged recordings.
#include "viewfixture.h"

#include "base/constants.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/webviewitem.h"
#include "menus/actionmanager.h"
#include "shell/pgthumbnail.h"
#include "storage/actionplayback.h"
#include "storage/actionrecorder.h"
#include "storage/interchangenamespaces.h"
#include "storage/vellumofilemanager.h"

#include <testenvironment.h>

#include <QFile>
#include <QRandomGenerator>
#include <QUndoStack>

namespace {

constexpr qint64 kStart = 1000000;

class Playback : public ViewFixture
{
protected:
    // A recording with the header the recorder writes and the given body.
    QString proc(const QString &body, const QString &name = QStringLiteral("steps.proc"))
    {
        const QString path = testenv::workFolder() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<proc xmlns:proc=\"%1\" version=\"1.0\" time=\"%2\" date=\"x\">\n"
                           "  <svg:svg width=\"1024\" height=\"768\"/>\n%3</proc>\n")
                       .arg(InterchangeNamespace::proc())
                       .arg(kStart)
                       .arg(body)
                       .toUtf8());
        return path;
    }

    bool play(const QString &body) { return window->m_actionPlayback->readFile(proc(body)); }

    ShapePenItem *stroke(PageScene *on, QPointF from)
    {
        on->setMode(ShapeMode::Pen);
        on->addPenItem(from);
        ShapePenItem *s = on->currentStroke();
        s->addPoint(from + QPointF(50, 30));
        s->refresh(nullptr, on, true);
        on->clearItems();
        return s;
    }

    QString path(const QString &name) const { return testenv::workFolder() + QLatin1Char('/') + name; }

    ManualClock clock;
    seams::ScopedInstall<Clock> clockGuard{&clock};
    RecordingSleeper sleeper{&clock};
    seams::ScopedInstall<Sleeper> sleeperGuard{&sleeper};
};

TEST_F(Playback, RefusesWhatIsNoRecording)
{
    ActionPlayback *player = window->m_actionPlayback.get();
    EXPECT_FALSE(player->readFile(path("missing.proc")));

    QFile log(path("run.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("<?xml version=\"1.0\"?>\n<Log version=\"1.0\"><NewPage time=\"1\"/></Log>\n");
    log.close();
    const int pages = window->pageCount;
    EXPECT_FALSE(player->readFile(path("run.log")));
    EXPECT_EQ(player->errorString(), "The file is not a Vellumo Procedure file.");
    EXPECT_EQ(window->pageCount, pages);

    QFile empty(path("empty.proc"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(player->readFile(path("empty.proc")));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(questions.asked.isEmpty());
}

TEST_F(Playback, PacesByTheRecordedGaps)
{
    // Print replays nothing, so only the pacing shows.
    const struct
    {
        QString time; // empty: no attribute
        int pause; // -1: none
    } steps[] = {
        {QString::number(kStart + 3000), 2000}, // first element: from the header's time
        {QString::number(kStart + 13000), 4000}, // 10 s: at most 4 s
        {QString::number(kStart + 13500), -1}, // 0.5 s: none
        {QString(), -1}, // no time: as the one before
        {QString::number(kStart + 16000), 1500},
        {QString::number(kStart + 16999), -1},
        {QStringLiteral("abc"), -1}, // a bad stamp counts as 0 and keeps the last
        {QString::number(kStart + 20000), 2001},
    };
    QString body;
    QVector<int> expected;
    for (const auto &s : steps) {
        body += s.time.isEmpty() ? QStringLiteral("  <Print/>\n")
                                 : QString("  <Print time=\"%1\"/>\n").arg(s.time);
        if (s.pause > 0)
            expected << s.pause;
    }
    ASSERT_TRUE(play(body));
    EXPECT_EQ(sleeper.pauses, expected);
}

TEST_F(Playback, SelectionListsAddToTheSelection)
{
    ShapePenItem *a = stroke(page, {100, 100});
    ShapePenItem *b = stroke(page, {200, 100});
    ShapePenItem *c = stroke(page, {300, 100});
    auto *rect = new ShapeItem(ShapeMode::Rectangle, page->itemMenu());
    rect->setRect(QRectF(0, 0, 80, 40));
    rect->setScene(page);
    page->addItem(rect);
    auto *web = new WebViewItem();
    page->addItem(web);
    window->setPointerMode();
    const QString ida = QString::number(a->m_id), idb = QString::number(b->m_id);
    const struct
    {
        QString list;
        QList<QGraphicsItem *> selected;
    } cases[] = {
        {ida + ", " + idb, {a, b}},
        {" " + idb + " ,x, ,", {b}}, // spaces, empty and bad parts
        {ida + "," + QString::number(rect->m_id), {a, rect}},
        {QString::number(web->m_id), {web}},
        {"", {}},
        {"99999999999999", {}},
        {"-1, 0", {}},
    };
    for (const auto &k : cases) {
        page->clearSelection();
        c->setSelected(true); // already selected: stays
        window->m_actionPlayback->setSelectionList(k.list);
        QList<QGraphicsItem *> expected = k.selected;
        expected << c;
        for (QGraphicsItem *item : QList<QGraphicsItem *>{a, b, c, rect, web})
            EXPECT_EQ(item->isSelected(), expected.contains(item)) << qPrintable(k.list);
    }
}

TEST_F(Playback, ItemElementsComeBackAsUndoableItems)
{
    const int before = page->undoStack()->count();
    ASSERT_TRUE(
        play("  <svg:polyline id=\"40\" freehand=\"true\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"3\""
             " time=\"1000000\" points=\"10,10 60,60 90,20\"/>\n"
             "  <marker id=\"m\"><path d=\"M 0 0 L 10 5 L 0 10 z\"/></marker>\n"
             "  <svg:line id=\"41\" x1=\"100\" y1=\"100\" x2=\"200\" y2=\"150\" stroke=\"#000000\""
             " stroke-width=\"2\" stroke-lineshape-end=\"arrow\"/>\n"
             "  <svg:rect id=\"42\" x=\"300\" y=\"300\" width=\"100\" height=\"50\" stroke=\"#000000\"/>\n"
             "  <svg:ellipse id=\"43\" cx=\"500\" cy=\"300\" rx=\"40\" ry=\"20\" stroke=\"#000000\"/>\n"
             "  <svg:image x=\"0\" y=\"0\" width=\"10\" height=\"10\" href=\"images/image1.png\"/>\n"
             "  <svg:text x=\"0\" y=\"0\">words</svg:text>\n"
             "  <svg:svg width=\"10\" height=\"10\"/>\n"));
    const QList<ShapePenItem *> strokes = itemsOf<ShapePenItem>(ItemType::Stroke);
    const QList<ShapeItem *> shapes = itemsOf<ShapeItem>(ItemType::Shape);
    ASSERT_EQ(strokes.size(), 1);
    EXPECT_EQ(strokes.first()->m_id, 40);
    EXPECT_EQ(strokes.first()->m_points.size(), 3);
    ASSERT_EQ(shapes.size(), 3);
    EXPECT_EQ(page->undoStack()->count(), before + 4);
    page->undoStack()->undo();
    EXPECT_EQ(itemsOf<ShapeItem>(ItemType::Shape).size(), 2);
    EXPECT_FALSE(window->m_actionPlayback->isPlaying());
}

TEST_F(Playback, PageAndObjectActions)
{
    window->addPageAfter();
    window->addPageAfter();
    ASSERT_EQ(window->pageCount, 3);
    ASSERT_TRUE(play("  <SetPage id=\"2\" time=\"1000000\"/>\n"));
    EXPECT_EQ(window->getCurrentPageId(), 2);
    EXPECT_EQ(window->pgThumbnail()->currentIndex(), 1);

    // Clearing asks nothing while a file plays; the page emptied.
    PageScene *second = window->m_currentPage;
    stroke(second, {50, 50});
    ASSERT_TRUE(play("  <ClearPage id=\"2\"/>\n"));
    EXPECT_TRUE(second->isPageEmpty(false));
    EXPECT_TRUE(questions.asked.isEmpty());

    // RotateRight selects what it lists, then turns the selection.
    ShapePenItem *a = stroke(second, {100, 100});
    ShapePenItem *b = stroke(second, {300, 100});
    ShapePenItem *c = stroke(second, {500, 100});
    window->setPointerMode();
    page = second;
    c->setSelected(true);
    const QRectF boxA = a->sceneBoundingRect(), boxB = b->sceneBoundingRect(), boxC = c->sceneBoundingRect();
    ASSERT_TRUE(play(QString("  <RotateRight time=\"1\" items=\"%1, %2\"/>\n").arg(a->m_id).arg(b->m_id)));
    EXPECT_NE(a->sceneBoundingRect(), boxA);
    EXPECT_NE(b->sceneBoundingRect(), boxB);
    EXPECT_NE(c->sceneBoundingRect(), boxC);

    // Group and UnGroup: a replayed UnGroup finds its group by id.
    second->clearSelection();
    ASSERT_TRUE(play(QString("  <Group items=\"%1, %2\"/>\n").arg(a->m_id).arg(b->m_id)));
    QList<SelectionGroup *> groups = itemsOf<SelectionGroup>(ItemType::Group);
    ASSERT_EQ(groups.size(), 1);
    const int groupId = groups.first()->groupId;
    second->clearSelection();
    ASSERT_TRUE(play(QString("  <UnGroup items=\"%1\"/>\n").arg(groupId)));
    EXPECT_TRUE(itemsOf<SelectionGroup>(ItemType::Group).isEmpty());
    EXPECT_EQ(a->group(), nullptr);

    // DeleteObject, then DeletePage and NewPage; Exit, Next and an empty
    // OpenFile do nothing.
    second->clearSelection();
    ASSERT_TRUE(play(QString("  <DeleteObject items=\"%1\"/>\n  <Exit/>\n  <NextPage id=\"2\"/>\n"
                             "  <OpenFile filename=\"\"/>\n")
                         .arg(c->m_id)));
    EXPECT_EQ(c->scene(), nullptr);
    EXPECT_EQ(window->pageCount, 3);
    EXPECT_EQ(window->getCurrentPageId(), 2);
    ASSERT_TRUE(play("  <DeletePage id=\"3\"/>\n  <NewPage/>\n  <NewPage/>\n"));
    EXPECT_EQ(window->pageCount, 4);
    ASSERT_TRUE(play("  <DeleteAllPages/>\n"));
    EXPECT_EQ(window->pageCount, 1);
    EXPECT_TRUE(questions.asked.isEmpty());
}

// A recording makes no more pages than a document file may hold: the replay
// stops at the first page command past the limit, with the message a file
// gets, and what came before stays. A later replay starts with no refusal.
TEST_F(Playback, PageCommandsStopAtTheMostPagesADocumentHolds)
{
    const QString rect = QStringLiteral("  <svg:rect x=\"5\" y=\"5\" width=\"50\" height=\"40\"/>\n");
    const struct
    {
        const char *name;
        QString pageCommand;
    } cases[] = {{"NewPage", QStringLiteral("  <NewPage/>\n")},
                 {"DuplicatePage", QStringLiteral("  <DuplicatePage id=\"1\"/>\n")}};
    window->deleteAllPages();
    for (const auto &c : cases) {
        // One page short of the limit: one page command still plays.
        while (window->pageCount > mostDocumentPages - 1)
            window->actionDeleteCurrentPage();
        while (window->pageCount < mostDocumentPages - 1)
            window->addPageAfter();
        questions.asked.clear();
        window->playRecording(proc(c.pageCommand.repeated(3) + rect));
        EXPECT_EQ(window->pageCount, mostDocumentPages) << c.name;
        EXPECT_TRUE(window->m_currentPage->items().isEmpty()) << c.name;
        ASSERT_EQ(questions.asked.size(), 1) << c.name;
        EXPECT_TRUE(questions.asked.first().text.contains(QString::number(mostDocumentPages))) << c.name;
        EXPECT_FALSE(window->m_actionPlayback->isPlaying()) << c.name;
    }
    // Refusals belong to one replay: a file that cannot even be opened
    // afterwards is not reported with the last one's.
    questions.asked.clear();
    window->playRecording(path("missing.proc"));
    EXPECT_TRUE(window->m_actionPlayback->refusal().isEmpty());
    EXPECT_TRUE(questions.asked.isEmpty());
}

TEST_F(Playback, ReplayedSavesAskBeforeReplacingAnotherFile)
{
    stroke(page, {50, 50});
    const QString mine = path("mine.OVL");
    ASSERT_TRUE(window->saveDataFile(mine));
    const QString other = path("other.OVL");
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own file");
    file.close();

    // No: the other file stays as it was; Yes: it is written.
    questions.buttons.enqueue(QMessageBox::No);
    ASSERT_TRUE(play(QString("  <SaveAs filename=\"%1\"/>\n").arg(other)));
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().title, "Confirm Save As");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's own file"));
    file.close();
    questions.buttons.enqueue(QMessageBox::Yes);
    ASSERT_TRUE(play(QString("  <Save filename=\"%1\"/>\n").arg(other)));
    EXPECT_EQ(questions.asked.size(), 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_NE(file.readAll(), QByteArray("the user's own file"));
    file.close();

    // The open document's own file and a new file: no question.
    ASSERT_TRUE(play(
        QString("  <Save filename=\"%1\"/>\n  <SaveAs filename=\"%2\"/>\n").arg(other, path("new.OVL"))));
    EXPECT_EQ(questions.asked.size(), 2);
    EXPECT_TRUE(QFile::exists(path("new.OVL")));
}

TEST_F(Playback, ReplayedOpenAsksToSaveAModifiedDocument)
{
    stroke(page, {50, 50});
    const QString saved = path("saved.OVL");
    ASSERT_TRUE(window->saveDataFile(saved));
    window->addPageAfter();
    window->setDocumentModified();
    ASSERT_EQ(window->pageCount, 2);

    questions.buttons.enqueue(QMessageBox::Cancel);
    ASSERT_TRUE(play(QString("  <OpenFile filename=\"%1\"/>\n").arg(saved)));
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(window->pageCount, 2);

    questions.buttons.enqueue(QMessageBox::No);
    ASSERT_TRUE(play(QString("  <OpenFile filename=\"%1\"/>\n").arg(saved)));
    EXPECT_EQ(questions.asked.size(), 2);
    EXPECT_EQ(window->pageCount, 1);
}

TEST_F(Playback, MalformedXmlEndsTheReplayAndKeepsWhatWasDone)
{
    window->addPageAfter();
    ASSERT_TRUE(play("  <NewPage/>\n  <NewPage/>\n  <SetPage id=\"1\"></NewPage>\n  <NewPage/>\n"));
    EXPECT_EQ(window->pageCount, 4);
    EXPECT_FALSE(window->m_actionPlayback->isPlaying());
}

// Run Macro File on the recording this run is writing (the newest file of
// the work folder): what the replay records again must not feed the replay.
TEST_F(Playback, ReplayingTheRecordingBeingWrittenEnds)
{
    ActionRecorder *recorder = window->m_actionRecorder.get();
    recorder->stop();
    const QString own = path("own.proc");
    ASSERT_TRUE(recorder->startRecording(own));
    // More than a reader takes in at once, then steps that are recorded
    // again as they are replayed.
    recorder->recordElementList(QStringLiteral("Filler"), QString(40000, QLatin1Char('1')));
    constexpr int kSteps = 50;
    for (int i = 0; i < kSteps; ++i)
        recorder->setPage(1);

    // The player reads the clock twice per element. Should the replay run
    // on into what it records, recording stops at the limit, so that the
    // file and the test come to an end.
    struct CountingClock : ManualClock
    {
        qint64 monotonicMs() const override
        {
            if (++readings == limit)
                recorder->stop();
            return ManualClock::monotonicMs();
        }
        mutable int readings = 0;
        int limit = 0;
        ActionRecorder *recorder = nullptr;
    } counting;
    counting.limit = 8 * kSteps;
    counting.recorder = recorder;
    seams::ScopedInstall<Clock> countingGuard{&counting};
    EXPECT_TRUE(window->m_actionPlayback->readFile(own));
    EXPECT_LT(counting.readings, counting.limit);
    EXPECT_EQ(counting.readings, 2 * (kSteps + 2)); // with the header and the filler
    EXPECT_TRUE(recorder->isRecording());
}

// Recordings damaged in the ways a received file may be: cut short, tags
// cut, huge or non-numeric numbers, deep nesting, ids far out of range. Each
// plays without a crash, a sanitizer report or a question left open.
TEST_F(Playback, DamagedRecordingsPlaySafely)
{
    // The recorder's own output is the base: a lesson recorded here.
    ActionRecorder *recorder = window->m_actionRecorder.get();
    recorder->stop();
    const QString source = path("source.proc");
    ASSERT_TRUE(recorder->startRecording(source));
    window->setMode(ShapeMode::Pen);
    gesture({{200, 200}, {240, 230}, {280, 200}});
    gesture({{200, 300}, {240, 330}, {280, 300}});
    window->setMode(ShapeMode::Rectangle);
    gesture({{400, 200}, {520, 280}});
    window->setMode(ShapeMode::ArrowTo);
    gesture({{400, 400}, {520, 460}});
    window->setPointerMode();
    for (QGraphicsItem *item : page->items())
        item->setSelected(true);
    for (int code : {26, 24, 9}) {
        window->actionRefreshEnabled();
        window->m_actionManager->getAction(code)->trigger();
    }
    window->setPage(1);
    window->pageDuplicate();
    recorder->stop();
    QFile recorded(source);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    QString body = QString::fromUtf8(recorded.readAll());
    recorded.close();
    // The elements between the header and the end of "proc".
    body = body.mid(body.indexOf(QLatin1String("/>"), body.indexOf(QLatin1String("<svg:svg"))) + 2);
    body.truncate(body.lastIndexOf(QLatin1String("</proc>")));
    for (const char *element : {"<svg:polyline ", "<svg:rect ", "<svg:line ", "<RotateRight ", "<Group ",
                                "<NewPage ", "<SetPage ", "<DuplicatePage "})
        ASSERT_TRUE(body.contains(QLatin1String(element))) << element << qPrintable(body);
    // Saving is left out: the native writer has its own fuzz run.
    body += QStringLiteral("  <UnGroup items=\"7\"/>\n  <ClearPage id=\"2\"/>\n  <DeletePage id=\"2\"/>\n"
                           "  <AlignLeft items=\"3\"/>\n  <DeleteObject items=\"4\"/>\n");
    window->deleteAllPages();

    const QByteArray original = body.toUtf8();
    const QList<QByteArray> numbers = {
        "99999999999999999999", "-2147483648",         "2147483647", "1e308", "NaN", "-0", "0x10", "", "   ",
        "9223372036854775807",  "-9223372036854775808"};
    QRandomGenerator random(20261217);
    constexpr int kRounds = 120;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray text = original;
        const int kind = round % 5;
        if (kind == 0) {
            text.truncate(random.bounded(text.size()));
        } else if (kind == 1) {
            // Cut out a piece holding at least one tag mark.
            const int at = random.bounded(text.size());
            text.remove(at, 1 + random.bounded(20));
        } else if (kind == 2) {
            // Every quoted number replaced by an odd one.
            QByteArray out;
            bool inQuote = false;
            for (int i = 0; i < text.size(); ++i) {
                const char ch = text.at(i);
                if (ch == '"') {
                    inQuote = !inQuote;
                    out += ch;
                    if (inQuote && i + 1 < text.size()
                        && (std::isdigit(uchar(text.at(i + 1))) || text.at(i + 1) == '-')
                        && random.bounded(2)) {
                        out += numbers.at(random.bounded(numbers.size()));
                        while (i + 1 < text.size() && text.at(i + 1) != '"')
                            ++i;
                    }
                    continue;
                }
                out += ch;
            }
            text = out;
        } else if (kind == 3) {
            const int depth = 50 + random.bounded(2000);
            text = QByteArray("  ") + QByteArray("<NewPage>").repeated(depth)
                + QByteArray("</NewPage>").repeated(depth) + "\n" + text;
        } else {
            text.replace("id=\"1\"", "id=\"" + QByteArray::number(random.bounded(1, 1 << 30)) + "\"");
            text.replace("items=\"", "items=\"" + QByteArray::number(random.bounded(1 << 30)) + ", ,,-5, ");
        }
        QFile file(path("fuzz.proc"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<?xml version=\"1.0\"?>\n<proc time=\"1000000\">\n" + text + "</proc>\n");
        file.close();
        // Every question is answered: the default button, or a refusal.
        window->m_actionPlayback->readFile(path("fuzz.proc"));
        EXPECT_FALSE(window->m_actionPlayback->isPlaying());
        ASSERT_GE(window->pageCount, 1) << round;
        ASSERT_NE(window->m_currentPage, nullptr) << round;
        // Keep the document small between rounds.
        if (window->pageCount > 6)
            window->deleteAllPages();
    }
    for (int pause : sleeper.pauses)
        EXPECT_LE(pause, 4000);
}

} // namespace
