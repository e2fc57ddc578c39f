// The data log and the action recorder: the files they write, element by
// element, and the rule that puts each run into one of nine files.
#include "viewfixture.h"

#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/webviewitem.h"
#include "menus/actionmanager.h"
#include "shell/pgthumbnail.h"
#include "storage/actionrecorder.h"
#include "storage/interchangenamespaces.h"
#include "storage/logfile.h"
#include "storage/vellumofilemanager.h"

#include <testenvironment.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// Gives the file's text decoded as UTF-8, or a null string when it cannot be opened, so a file
// that was not written fails a comparison instead of stopping the test.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Builds the path of a run started by base name rather than by full path; such a run gets a
// number, so start("macro") ends up in macro0.proc here.
QString workFile(const QString &name)
{
    return testenv::home() + QStringLiteral("/VellumoFiles/") + name;
}

// Reads the file to its end; the error text, empty when it is well formed.
QString xmlError(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open");
    QXmlStreamReader reader(&file);
    // The recordings use the svg: prefix but their root declares just xmlns:proc. With namespace
    // processing on, the undeclared prefix would itself be an error and hide whether the tags are
    // balanced.
    reader.setNamespaceProcessing(false);
    // atEnd() also turns true on an error, so a malformed file ends the loop too; hasError() then
    // tells the two endings apart.
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

// Points the window's recorder at a file of known path and time. A test performs a step, then
// takes the new text with added() and compares it with an element whose time comes from T().
class Recording : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        recorder = window->m_actionRecorder.get();
        // Ends a run the window may already have begun, so that the recorder can begin again on
        // procPath.
        recorder->stop();
        ASSERT_TRUE(recorder->startRecording(procPath));
        // Close the header element so that each later step adds whole text.
        recorder->setPage(1);
    }

    // What the steps wrote since the last call; read from the disk while
    // recording, so only flushed text shows.
    QString added()
    {
        // The file is read whole and cut at seen, which counts characters of the decoded text, not
        // bytes. This works as long as the file just grows; calling it and dropping the result
        // skips what the setup wrote.
        const QString text = readAll(procPath);
        const QString result = text.mid(seen);
        seen = text.size();
        return result;
    }

    // Draws a two-point stroke directly on the page, without the window's mouse handling. The
    // pointer is taken before clearItems() and used by the tests afterwards, so that call must not
    // delete the item.
    ShapePenItem *stroke(PageScene *on)
    {
        on->setMode(ShapeMode::Pen);
        on->addPenItem({10, 10});
        ShapePenItem *s = on->currentStroke();
        s->addPoint({60, 60});
        s->refresh(nullptr, on, true);
        on->clearItems();
        return s;
    }

    // The manual clock stands still between advances, so a call made after a step gives the same
    // milliseconds the step wrote.
    QString T() const { return QString::number(clock.currentMSecsSinceEpoch()); }

    // Declared before its guard, which holds its address: members are destroyed in reverse order,
    // so the guard goes first. Both exist before SetUp() runs, so the recording started there can
    // use this clock.
    ManualClock clock;
    seams::ScopedInstall<Clock> clockGuard{&clock};
    const QString procPath = testenv::workFolder() + QStringLiteral("/steps.proc");
    ActionRecorder *recorder = nullptr;
    int seen = 0;
};

// Runs a table of action codes through recordAction(), which takes the code from the action's
// data. The setup gives the document name, page number, selection and copy list different values,
// so an element built from the wrong source shows.
TEST_F(Recording, EachActionCodeWritesItsElement)
{
    VellumoFileManager::Instance()->m_FileName = QStringLiteral("/docs/lesson.OVL");
    // With a second page current, the page elements (codes 10 to 12, 14 and 15) must carry id 2
    // and not a default of 1.
    window->addPageAfter();
    PageScene *second = window->m_currentPage;
    ShapePenItem *a = stroke(second);
    auto *web = new WebViewItem();
    second->addItem(web);
    window->setPointerMode();
    a->setSelected(true);
    // The web item is selected as well, yet the expected list %S holds just the stroke's id: a web
    // item adds nothing to it, not even a separator.
    web->setSelected(true);
    auto *c1 = new ShapeItem(ShapeMode::Rectangle, nullptr);
    auto *c2 = new ShapeItem(ShapeMode::Ellipse, nullptr);
    // Ids set by hand differ from the selection, so "7, 9" for Cut, Copy and Paste can come just
    // from the copy list.
    c1->m_id = 7;
    c2->m_id = 9;
    window->m_copyList = {c1, c2};
    added();

    const QString sel = QString::number(a->m_id);
    // %T stands for the clock's time and %S for the selected stroke's id; both are filled in when
    // the case runs.
    const struct
    {
        int code;
        QString element; // empty: nothing is written
    } cases[] = {
        {1, "<NewFile time=\"%T\"/>"},
        {2, "<OpenFile filename=\"/docs/lesson.OVL\" time=\"%T\"/>"},
        {3, "<Save filename=\"/docs/lesson.OVL\" time=\"%T\"/>"},
        {4, "<SaveAs filename=\"/docs/lesson.OVL\" time=\"%T\"/>"},
        {5, ""},
        {6, ""},
        {7, "<Exit time=\"%T\"/>"},
        {9, "<NewPage time=\"%T\"/>"},
        {10, "<ClearPage id=\"2\" time=\"%T\"/>"},
        {11, "<DuplicatePage id=\"2\" time=\"%T\"/>"},
        {12, "<DeletePage id=\"2\" time=\"%T\"/>"},
        {13, "<DeleteAllPages time=\"%T\"/>"},
        {14, "<NextPage id=\"2\" time=\"%T\"/>"},
        {15, "<PreviousPage id=\"2\" time=\"%T\"/>"},
        {16, ""},
        {17, ""},
        {18, "<DeleteObject time=\"%T\" items=\"%S\"/>"},
        {19, "<Cut time=\"%T\" items=\"7, 9\"/>"},
        {20, "<Copy time=\"%T\" items=\"7, 9\"/>"},
        {21, "<Paste time=\"%T\" items=\"7, 9\"/>"},
        {22, ""},
        {23, "<SelectAll time=\"%T\" items=\"%S\"/>"},
        {24, ""},
        {25, ""},
        {26, "<RotateRight time=\"%T\" items=\"%S\"/>"},
        {35, "<AlignMiddle time=\"%T\" items=\"%S\"/>"},
        {36, ""},
        {40, ""},
        {0, ""},
    };
    for (const auto &c : cases) {
        // Moves the time before each case, so an element that repeats an earlier time fails: the
        // first case expects the start plus 17, the second the start plus 34.
        clock.advance(17);
        QAction action;
        action.setData(c.code);
        recorder->recordAction(&action);
        const QString text = added();
        // Looks for a tag instead of empty text, so a line break written for a code without an
        // element is accepted.
        if (c.element.isEmpty()) {
            EXPECT_FALSE(text.contains('<')) << c.code << qPrintable(text);
        } else {
            QString expected = c.element;
            expected.replace("%T", T()).replace("%S", sel);
            EXPECT_EQ(text.trimmed().toStdString(), expected.toStdString()) << c.code;
        }
    }
    // A null action must leave the file untouched, white space included.
    recorder->recordAction(nullptr);
    EXPECT_EQ(added(), QString());
}

TEST_F(Recording, ListsAndItemElements)
{
    ShapePenItem *a = stroke(page);
    auto *web = new WebViewItem();
    page->addItem(web);
    added();

    // An empty selection gives an empty list.
    QAction rotate;
    rotate.setData(26);
    recorder->recordAction(&rotate);
    EXPECT_EQ(added().trimmed(), "<RotateRight time=\"" + T() + "\" items=\"\"/>");

    QString ids = "3, 4";
    QString group = "12";
    // The steps are stored as functions so that they run after the clock has moved. Code 40 writes
    // nothing through recordAction() but gives MoveItem through updateItem(), and a web item is
    // written with an empty id. Attribute order counts, since whole texts are compared:
    // recordElementList() puts items before time.
    const struct
    {
        std::function<void()> step;
        QString element;
    } cases[] = {
        {[&] { recorder->updateItem(40, a); },
         QString("<MoveItem time=\"%T\" type=\"%1\" item=\"%2\"/>").arg(ItemType::Stroke).arg(a->m_id)},
        {[&] { recorder->updateItem(54, web); },
         QString("<zChanged time=\"%T\" type=\"%1\" item=\"\"/>").arg(ItemType::Web)},
        {[&] { recorder->updateItem(0, a); }, ""},
        {[&] { recorder->groupRecord(ids); }, "<Group time=\"%T\" items=\"3, 4\"/>"},
        {[&] { recorder->ungroupRecord(group); }, "<UnGroup time=\"%T\" items=\"12\"/>"},
        {[&] { recorder->recordElementList("DeleteObject", "5, 6"); },
         "<DeleteObject items=\"5, 6\" time=\"%T\"/>"},
        {[&] { recorder->recordElementList("", "5"); }, ""},
    };
    for (const auto &c : cases) {
        clock.advance(5);
        c.step();
        const QString text = added();
        QString expected = c.element;
        expected.replace("%T", T());
        EXPECT_EQ(text.trimmed().toStdString(), expected.toStdString());
    }
}

TEST_F(Recording, FinishedItemsGoBetweenTheActionsAndTheFileStaysWellFormed)
{
    window->setMode(ShapeMode::Pen);
    gesture({{300, 300}, {340, 330}, {380, 300}});
    window->setMode(ShapeMode::Rectangle);
    gesture({{400, 400}, {500, 480}});
    window->addPageAfter();
    // Stopping writes the closing tag of the root; without it the check for well-formed text below
    // would fail.
    recorder->stop();
    const QString text = readAll(procPath);
    // A missing element gives -1, so the chain of comparisons below checks presence as well as
    // order.
    const int polyline = text.indexOf("<svg:polyline ");
    const int rect = text.indexOf("<svg:rect ");
    const int newPage = text.indexOf("<SetPage id=\"2\"");
    EXPECT_GT(polyline, 0) << qPrintable(text);
    EXPECT_GT(rect, polyline) << qPrintable(text);
    EXPECT_GT(newPage, rect) << qPrintable(text);
    EXPECT_EQ(xmlError(procPath), QString()) << qPrintable(text);
}

TEST_F(Recording, HeaderAndSecondStart)
{
    // A second recorder beside the window's own. Its refused second start must neither create a
    // file nor disturb the run in progress.
    ActionRecorder own(window.get());
    ASSERT_TRUE(own.start(QStringLiteral("macro")));
    EXPECT_FALSE(own.start(QStringLiteral("other")));
    EXPECT_FALSE(QFile::exists(workFile("other0.proc")));
    own.stop();
    const QString text = readAll(workFile("macro0.proc"));
    const QSize view = window->getCurrentPageRect().size();
    // The first arg() call fills %1 to %3 together, and the next two fill the lowest marks left,
    // %4 and %5.
    const QString head =
        QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<proc xmlns:proc=\"%1\" version=\"1.0\" time=\"%2\" date=\"%3\">\n"
                "  <svg:svg width=\"%4\" height=\"%5\"/>\n"
                "</proc>\n")
            .arg(InterchangeNamespace::proc(), T(),
                 QDateTime::fromMSecsSinceEpoch(clock.currentMSecsSinceEpoch()).toString(Qt::TextDate))
            .arg(view.width())
            .arg(view.height());
    // Compares the whole file, so an extra element or blank line in a run without steps also
    // fails.
    EXPECT_EQ(text, head);
    EXPECT_GT(view.width(), 0);
}

// Fills the nine names, sets the file times by hand and runs once more. The choice must follow the
// modification time, not the number, which is why a file in the middle is made the oldest.
TEST(RunFiles, TenRunsUseNineFilesAndTheTenthReplacesTheOldest)
{
    const QString folder = testenv::home() + QStringLiteral("/VellumoFiles");
    QDir().mkpath(folder);
    const struct
    {
        QString base;
        std::function<bool()> run;
    } kinds[] = {
        {"Vellumo%1.log",
         [] {
             // The log is local to the function, so it is destroyed before the next run starts.
             LogFile log;
             return log.start();
         }},
        {"vellumo%1.proc",
         [] {
             ActionRecorder r;
             return r.start();
         }},
    };
    for (const auto &k : kinds) {
        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE(k.run());
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
        // File 5 gets 100 seconds before the base and the others 0 to 8 seconds after it, so the
        // oldest is clear.
        for (int i = 0; i < 9; ++i) {
            QFile f(folder + "/" + k.base.arg(i));
            ASSERT_TRUE(f.exists()) << qPrintable(k.base.arg(i));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // File 5 is the oldest.
            f.setFileTime(base.addSecs(i == 5 ? -100 : i), QFileDevice::FileModificationTime);
        }
        EXPECT_FALSE(QFile::exists(folder + "/" + k.base.arg(9)));
        ASSERT_TRUE(k.run());
        // The base lies a day back, so a file written just now passes the 60-second limit, while
        // an untouched one, at most 8 seconds past the base, does not.
        EXPECT_GT(QFileInfo(folder + "/" + k.base.arg(5)).lastModified(), base.addSecs(60))
            << qPrintable(k.base);
        EXPECT_FALSE(QFile::exists(folder + "/" + k.base.arg(9)));
    }
}

TEST(DataLog, HeadTextsAndEnd)
{
    ManualClock clock;
    seams::ScopedInstall<Clock> clockGuard{&clock};
    const QString path = testenv::workFolder() + "/run.log";
    LogFile log;
    // Text given before the start is dropped, not kept for later; the check on the head below
    // relies on this.
    log.writeText("before the start");
    ASSERT_TRUE(log.start(path));
    log.writeText("first");
    const QString head = readAll(path);
    EXPECT_TRUE(head.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Log xmlns:log=\""
                                + InterchangeNamespace::log() + "\" version=\"1.0\">"))
        << qPrintable(head);
    const QString date =
        QDateTime::fromMSecsSinceEpoch(clock.currentMSecsSinceEpoch()).toString(Qt::TextDate);
    EXPECT_TRUE(head.contains("<!--" + date + "-->")) << qPrintable(head);
    EXPECT_FALSE(head.contains("before the start"));

    // A text starts on a new line and ends with one break: a break it already has is not doubled,
    // and an empty text leaves two. Markup characters are escaped, which keeps the file well
    // formed.
    const struct
    {
        QString text;
        QString written;
    } cases[] = {
        {"plain", "\nplain\n"},
        {"ends with a break\n", "\nends with a break\n"},
        {"", "\n\n"},
        {"a < b & c", "\na &lt; b &amp; c\n"},
    };
    for (const auto &c : cases) {
        const int before = readAll(path).size();
        log.writeText(c.text);
        EXPECT_EQ(readAll(path).mid(before), c.written) << qPrintable(c.text);
    }
    log.end();
    EXPECT_FALSE(log.isStarted());
    EXPECT_TRUE(readAll(path).endsWith("</Log>\n")) << qPrintable(readAll(path));
    EXPECT_EQ(xmlError(path), QString());
    log.writeText("after the end");
    EXPECT_FALSE(readAll(path).contains("after the end"));
}

class DataLogWindow : public ViewFixture
{};

TEST_F(DataLogWindow, StrokesWriteTheirPointCountAndShapesNothing)
{
    // Marks where the test's own part begins, so that whatever the window logged earlier is left
    // out of the counts.
    window->m_logFile->writeText("mark");
    window->setMode(ShapeMode::Rectangle);
    gesture({{400, 400}, {500, 480}});
    window->setMode(ShapeMode::Pen);
    gesture({{300, 300}, {340, 330}, {360, 340}, {380, 300}});
    const QList<ShapePenItem *> strokes = itemsOf<ShapePenItem>(ItemType::Stroke);
    ASSERT_EQ(strokes.size(), 1);
    window->m_logFile->end();
    const QString text = readAll(workFile("Vellumo0.log"));
    const QString after = text.mid(text.indexOf("mark"));
    EXPECT_EQ(after.count("polyline: points =  "), 1) << qPrintable(after);
    // The expected number is taken from the stroke itself, since it may hold a different number of
    // points than the gesture has.
    EXPECT_TRUE(after.contains("polyline: points =  " + QString::number(strokes.first()->m_points.size())));
    EXPECT_FALSE(after.contains("rect")) << qPrintable(after);
}

// Every one of the nine names is taken by a folder: the log cannot start and
// the window runs without it.
TEST(DataLogMissing, NothingIsWrittenAndNothingFails)
{
    const QString folder = testenv::home() + QStringLiteral("/VellumoFiles");
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(QDir().mkpath(folder + QString("/Vellumo%1.log").arg(i)));
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    Vellumo window;
    EXPECT_FALSE(window.isDataLogging());
    EXPECT_EQ(window.dataLogWriter(), nullptr);
    // With no log writer, a status message and a page change must still work; the page count shows
    // that the duplicate was made.
    window.displayMessage("a status text");
    window.pageDuplicate();
    EXPECT_EQ(window.pageCount, 2);
    // The names must still be folders: the rule that replaces the oldest run must not remove one
    // to make room.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(QFileInfo(folder + QString("/Vellumo%1.log").arg(i)).isDir());
}

} // namespace
