// The main window: start-up state, options, closing, forwarded messages,
// translators and the page operations.
#include "windowfixture.h"

#include "base/attributemanager.h"
#include "panels/cornerflip.h"
#include "panels/gallerypanel.h"
#include "menus/vlmenu.h"
#include "shell/programstart.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>

namespace {

using Questions = ScriptedModalQuestions;

// A QSettings cannot be copied; returning it by value works because C++17 builds it directly in
// the caller's variable. Each call opens the same user file, so a test can write before the window
// starts and read after it has closed.
QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                     QStringLiteral("Vellumo"));
}

// These tests call build() themselves, which lets them prepare settings, clipboard or environment
// before the window comes up.
class WindowStart : public WindowFixture
{};

TEST_F(WindowStart, FirstStartWithoutSettings)
{
    // The text has to be there before build(), since clearing it is part of what the start must
    // do.
    QApplication::clipboard()->setText(QStringLiteral("copied before the start"));
    build();
    EXPECT_EQ(window->size(), QSize(940, 680));
    EXPECT_EQ(window->pos(), QPoint(100, 100));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvix Vellumo: Untitled1"));
    EXPECT_EQ(window->getProgramTitle(), window->windowTitle());
    EXPECT_EQ(window->toolBarArea(window->m_mainToolBar), Qt::BottomToolBarArea);
    EXPECT_TRUE(window->toolbarAtBottom);
    EXPECT_EQ(window->m_toolbarPositionAction->text(), QStringLiteral("Top"));
    EXPECT_EQ(window->m_mainToolBar->windowTitle(), QStringLiteral("MainToolbar"));
    EXPECT_EQ(window->pageCount, 1);
    EXPECT_EQ(window->pageLabel.text(), QStringLiteral("  1  of  1 "));
    EXPECT_FALSE(window->modified);
    // Paste must not offer a stale text.
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    // Sidebar first, then the framed view in the splitter.
    EXPECT_EQ(window->m_splitter->widget(0), window->m_thumbnailPanel);
    EXPECT_EQ(window->m_splitter->widget(1), window->mainFrame());
    // The page bar sits below the list while the tool bar is at the bottom.
    EXPECT_EQ(window->m_thumbnailPanel->barPosition(), 1);

    // One click moves the tool bar to the top; the action then says Bottom.
    window->m_toolbarPositionAction->trigger();
    EXPECT_EQ(window->toolBarArea(window->m_mainToolBar), Qt::TopToolBarArea);
    EXPECT_EQ(window->m_toolbarPositionAction->text(), QStringLiteral("Bottom"));
    EXPECT_EQ(window->m_toolbarPositionAction->toolTip(), QStringLiteral("Bottom"));
    window->m_toolbarPositionAction->trigger();
    EXPECT_EQ(window->toolBarArea(window->m_mainToolBar), Qt::BottomToolBarArea);
}

// A window resize that leaves the sidebar as it is must still carry the
// corner flips and the gallery along with the page area.
TEST_F(WindowStart, ResizingKeepsTheFlipsAndTheGalleryAtTheirEdges)
{
    build();
    ASSERT_TRUE(window->toolbarAtBottom);
    GalleryPanel *gallery = window->m_galleryPanel;
    ASSERT_NE(gallery, nullptr);
    window->toggleGallery(true);
    ASSERT_FALSE(window->m_gallerySlide.isNull());
    // Jumps to the end of the slide, so the gallery is fully open without waiting for the
    // animation.
    window->m_gallerySlide->setCurrentTime(window->m_slideDurationMs);
    QCoreApplication::processEvents();

    // The first step changes only the width, the second only the height and the third both, so an
    // edge that follows just one direction is noticed.
    const QSize steps[] = {{1200, 680}, {1200, 820}, {1000, 640}};
    for (const QSize &size : steps) {
        window->resize(size);
        QCoreApplication::processEvents();
        VLView *view = window->m_view;
        QWidget *central = window->m_centralWidget;
        // The flips are placed from the view's right and bottom edges: in a view 1000 wide and 600
        // high both have x 890, and the lower one has y 493.
        EXPECT_EQ(window->m_topFlip->pos(), QPoint(view->width() - 110, 3)) << size.width();
        EXPECT_EQ(window->m_bottomFlip->pos(), QPoint(view->width() - 110, view->height() - 107))
            << size.width();
        // QRect::bottom() and right() name the last pixel inside the rectangle, hence the + 1 to
        // compare them with a height or a width.
        EXPECT_EQ(gallery->geometry().bottom() + 1, central->height()) << size.height();
        EXPECT_EQ(gallery->geometry().right() + 1, central->width()) << size.width();
    }
}

TEST_F(WindowStart, OptionsAndTheAutosaveTimer)
{
    {
        // The inner block ends the life of the QSettings, which writes its values out, before the
        // window is built and reads them.
        QSettings settings = userSettings();
        settings.setValue(QStringLiteral("Options/AutoSaveInterval"), 3);
        settings.setValue(QStringLiteral("Options/SmoothDrawing"), false);
    }
    build();
    // Only the interval and smooth drawing were stored; the other options checked here must come
    // up with their defaults.
    EXPECT_FALSE(window->options.autoSave);
    EXPECT_EQ(window->options.autoSaveInterval, 3);
    EXPECT_FALSE(window->options.smoothDrawing);
    EXPECT_FALSE(window->options.autoGroup);
    EXPECT_EQ(window->options.autoGroupTimeout, 2000);
    EXPECT_DOUBLE_EQ(window->options.autoGroupDistance, 150.0);
    // The timer runs whether or not AutoSave is on.
    EXPECT_TRUE(window->autosaveTimer->isActive());
    // The option is in minutes and the timer in milliseconds: 3 * 60 * 1000 = 180000.
    EXPECT_EQ(window->autosaveTimer->interval(), 180000);
}

TEST_F(WindowStart, StoredGeometryIsUsed)
{
    {
        // These are the same two keys that closing the window writes.
        QSettings settings = userSettings();
        settings.setValue(QStringLiteral("MainWindow/size"), QSize(800, 600));
        settings.setValue(QStringLiteral("MainWindow/pos"), QPoint(30, 40));
    }
    build();
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->pos(), QPoint(30, 40));
}

TEST_F(WindowStart, CloseWithoutChangesRecordsExitAndStoresTheGeometry)
{
    build();
    window->resize(910, 650);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(questions.asked.isEmpty());
    // The window is destroyed before the record and the settings are read, so everything it writes
    // on its way out is included.
    window.reset();
    EXPECT_TRUE(readFile(workFile(QStringLiteral("vellumo0.proc"))).contains(QStringLiteral("<Exit ")));
    QSettings settings = userSettings();
    EXPECT_EQ(settings.value(QStringLiteral("MainWindow/size")).toSize(), QSize(910, 650));
    // Only the size was changed, so the stored position is still the one a first start uses.
    EXPECT_EQ(settings.value(QStringLiteral("MainWindow/pos")).toPoint(), QPoint(100, 100));
}

TEST_F(WindowStart, CloseOfAModifiedDocumentAnsweredCancelKeepsEverything)
{
    build();
    window->setDocumentModified();
    // The question is asked inside close(), so its answer must be queued beforehand.
    questions.buttons.enqueue(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().text, QStringLiteral("Do you want to save changes to Untitled1?"));
    EXPECT_EQ(questions.asked.first().title, QStringLiteral("Orvix Vellumo"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->modified);
    // A refused close must leave no trace: neither the Exit record nor the geometry may be written
    // before the question is answered.
    EXPECT_FALSE(readFile(workFile(QStringLiteral("vellumo0.proc"))).contains(QStringLiteral("Exit")));
    EXPECT_FALSE(userSettings().contains(QStringLiteral("MainWindow/size")));
}

TEST_F(WindowStart, ForwardedDocumentOnAModifiedDocument)
{
    build();
    window->setDocumentModified();
    questions.buttons.enqueue(QMessageBox::Cancel);
    // After Cancel the open command must not run at all, which shows in the log: the file name
    // does not appear there.
    window->handleMessage(QStringLiteral("C:/docs/Lesson.OVL"));
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(window->modified);
    EXPECT_FALSE(logText().contains(QStringLiteral("Lesson.OVL")));

    // No: the changes are dropped and the open command runs.
    questions.buttons.enqueue(QMessageBox::No);
    window->handleMessage(QStringLiteral("C:/docs/Lesson.OVL"));
    EXPECT_FALSE(window->modified);
    // The log line is the proof that the open command was reached; this test needs no readable
    // document at that path.
    EXPECT_TRUE(logText().contains(QStringLiteral("Unexpected file format. C:/docs/Lesson.OVL")));
}

// For each message the table says whether the open command complains in the log and whether the
// snapshot dialog runs. "MsgSnapshot" must match in full, case included, so a trailing space is
// enough to make it nothing.
TEST_F(WindowStart, MessagesActOnlyOnTheirExactNames)
{
    build();
    struct Case
    {
        const char *message;
        bool opens;
        bool snapshot;
    };
    const Case cases[] = {
        // Contains ".ovl": the open command decides, and ignores a name it
        // cannot read.
        {"x.ovl.txt", false, false},   {"notes.oVl", true, false},     {"MsgSnapshot", false, true},
        {"msgsnapshot", false, false}, {"MsgSnapshot ", false, false}, {"", false, false},
        {"hello", false, false},
    };
    for (const Case &c : cases) {
        // The log keeps growing from case to case. Cutting it at its earlier length leaves only
        // what this message added.
        const QString before = logText();
        questions.dialogsRun.clear();
        window->handleMessage(QString::fromLatin1(c.message));
        const QString added = logText().mid(before.size());
        EXPECT_EQ(added.contains(QStringLiteral("Unexpected file format.")), c.opens) << c.message;
        EXPECT_EQ(questions.dialogsRun.contains(QStringLiteral("SnapshotDialog")), c.snapshot) << c.message;
        // The data log holds only the lines the commands are known by.
        EXPECT_FALSE(added.contains(QStringLiteral("Snapshot started"))) << c.message;
    }
}

// The tutorial offer at the first start: made over an empty document, never
// over the one "-f" opened.
TEST_F(WindowStart, TheTutorialIsOfferedOnlyWhenTheCommandLineOpenedNothing)
{
    const QString gallery = testenv::workFolder() + QStringLiteral("/gallery");
    ASSERT_TRUE(QDir().mkpath(gallery + QStringLiteral("/Tips & Tricks")));
    // Set before any window is built, so that each one finds this gallery folder instead of an
    // installed one.
    qputenv("VELLUMO_GALLERY_DIR", QFile::encodeName(gallery));
    const QString lesson = testenv::workFolder() + QStringLiteral("/Lesson.OVL");
    // A first window writes a real document, which then serves both as the lesson to open and,
    // copied, as the tutorial on offer. It is destroyed so that each case below starts with a
    // window of its own.
    build();
    ASSERT_TRUE(window->saveDataFile(lesson));
    ASSERT_TRUE(QFile::copy(lesson, VLMenu::tutorialPath(gallery)));
    window.reset();

    const struct
    {
        const char *name;
        QStringList arguments;
        QString message;
        int offers;
        const char *document;
    } cases[] = {
        {"no arguments", {QStringLiteral("vellumo")}, {}, 1, "Untitled1"},
        {"-f with a document",
         {QStringLiteral("vellumo"), QStringLiteral("-f"), lesson},
         {},
         0,
         "Lesson.OVL"},
        // A name that does not open leaves the document empty: offered.
        {"-f with a missing document",
         {QStringLiteral("vellumo"), QStringLiteral("-f"), lesson + QStringLiteral(".gone.OVL")},
         {},
         1,
         "Untitled1"},
        {"a forwarded document", {QStringLiteral("vellumo")}, lesson, 0, "Lesson.OVL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        // Dialogs run while the window was being built do not count; only those from here on are
        // compared with the offers.
        questions.dialogsRun.clear();
        // The window reads its command line while it is built.
        EXPECT_EQ(window->checkArguments(c.arguments), -1);
        // The offer answered Yes would open the tutorial over the document.
        questions.dialogAnswers.enqueue([](QDialog *) { return int(QDialog::Accepted); });
        startWindow(window.get(), c.message, QStringLiteral("en_US"));
        EXPECT_EQ(questions.dialogsRun.size(), c.offers);
        EXPECT_EQ(window->documentName,
                  c.offers ? QStringLiteral("Vellumo_Tutorial.OVL") : QString(c.document));
        // An unused answer would otherwise be given to a dialog of the next case.
        questions.dialogAnswers.clear();
        questions.asked.clear();
        window.reset();
    }
    // The environment is shared by the whole process, so later tests must not find this folder in
    // it.
    qunsetenv("VELLUMO_GALLERY_DIR");
}

// Debug lines of one call.
QStringList captured;
// Qt takes a plain function as message handler and passes it no data of the caller's, so the lines
// are gathered in a variable both can reach.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    captured << text;
}

TEST(ProgramStart, TranslatorsFromTheProgramFolder)
{
    const QString folder = testenv::workFolder() + QStringLiteral("/translations");
    QDir().mkpath(folder);
    // A translation file with no messages: the header alone.
    const QByteArray magic = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");
    QFile qt(folder + QStringLiteral("/qt_fr_FR.qm"));
    ASSERT_TRUE(qt.open(QIODevice::WriteOnly));
    qt.write(magic);
    // Closed here so that the bytes are in the file when the translators are loaded.
    qt.close();

    // The handler sees every message of the process, so it is in place for the three calls only
    // and is taken out before the first check. The list is copied and cleared after each call to
    // keep the languages apart.
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    captured.clear();
    const int english = installTranslators(QCoreApplication::instance(), folder, QStringLiteral("en_US"));
    const QStringList englishLines = captured;
    captured.clear();
    // "C" is the locale of a system where no language was chosen (LANG=C,
    // C.UTF-8 or unset): the untranslated English texts, nothing missing.
    const int posix = installTranslators(QCoreApplication::instance(), folder, QStringLiteral("C"));
    const QStringList posixLines = captured;
    captured.clear();
    const int french = installTranslators(QCoreApplication::instance(), folder, QStringLiteral("fr_FR"));
    const QStringList frenchLines = captured;
    qInstallMessageHandler(previous);

    EXPECT_EQ(english, 0);
    EXPECT_TRUE(englishLines.isEmpty());
    EXPECT_EQ(posix, 0);
    EXPECT_TRUE(posixLines.isEmpty()) << qPrintable(posixLines.join('\n'));
    // Only qt_fr_FR.qm exists in the folder, so one translator is installed and the other three
    // names are each reported missing, in a fixed order.
    EXPECT_EQ(french, 1);
    ASSERT_EQ(frenchLines.size(), 3);
    // The outer quotes are part of the expected text: qDebug() puts them round a QString that is
    // streamed to it.
    EXPECT_EQ(frenchLines.at(0),
              QStringLiteral("\"Couldn't load locale [fr_FR]: missing '") + folder
                  + QStringLiteral("/vellumo_fr_FR'\""));
    EXPECT_TRUE(frenchLines.at(1).contains(QStringLiteral("/WheelMenu_fr_FR'")));
    EXPECT_TRUE(frenchLines.at(2).contains(QStringLiteral("/Gallery_fr_FR'")));
}

// A message is made only from exactly one argument after the program name; none or two give an
// empty one. The closing nullptr of each array is not counted in the number passed, as with
// main().
TEST(ProgramStart, StartMessageAndForwardRule)
{
    char program[] = "vellumo";
    char a[] = "C:/docs/Lesson.OVL";
    char b[] = "x.ovl";
    char *one[] = {program, a, nullptr};
    char *two[] = {program, a, b, nullptr};
    char *none[] = {program, nullptr};
    EXPECT_EQ(startMessage(2, one), QStringLiteral("C:/docs/Lesson.OVL"));
    EXPECT_TRUE(startMessage(3, two).isEmpty());
    EXPECT_TRUE(startMessage(1, none).isEmpty());
    // Ends with ".ovl" in any case; "x.ovl.txt" only contains it.
    const struct
    {
        // "MsgSnapshot" is refused here although handleMessage() acts on it: this rule asks only
        // whether the text ends like a document name. A trailing space is enough to fail it.
        const char *message;
        bool forwarded;
    } rules[] = {{"C:/docs/Lesson.OVL", true}, {"a.ovl", true}, {"a.Ovl", true}, {"x.ovl.txt", false},
                 {"MsgSnapshot", false},       {"", false},     {".ovl ", false}};
    for (const auto &r : rules)
        EXPECT_EQ(isForwardedMessage(QString::fromLatin1(r.message)), r.forwarded) << r.message;
}

// ---------------------------------------------------------------- pages

class PageOps : public WindowFixture
{
protected:
    // Every page test begins with a fresh window that has one empty page, so anything that must be
    // set before the start belongs in WindowStart instead.
    void SetUp() override { build(); }
};

TEST_F(PageOps, NewPageOnPageTwoOfThree)
{
    pagesUpTo(3);
    window->setPage(2);
    // pages() counts from 0 while page ids count from 1, so this is page 3. The new page takes its
    // place and the old one must be renumbered to 4.
    PageScene *oldThird = pages().at(2);
    // Making the pages may already have marked the document as changed; clearing the flag ties the
    // check below to the new page.
    window->modified = false;
    window->m_newPageTBAction->trigger();
    ASSERT_EQ(pages().size(), 4);
    EXPECT_EQ(pages().at(2), window->m_currentPage);
    EXPECT_EQ(window->m_currentPage->pageId(), 3);
    EXPECT_EQ(oldThird->pageId(), 4);
    EXPECT_EQ(window->m_view->scene(), window->m_currentPage);
    EXPECT_EQ(window->pageLabel.text(), QStringLiteral("  3  of  4 "));
    EXPECT_TRUE(window->modified);
    EXPECT_TRUE(window->modifiedSinceAutosave);
    EXPECT_TRUE(logText().contains(QStringLiteral("Added page 3")));
    expectSidebarConsistent();
}

TEST_F(PageOps, NewPageBeforeTheCurrentOne)
{
    pagesUpTo(2);
    PageScene *second = pages().at(1);
    // The second page is current, so the new one takes index 1 and pushes it to number 3.
    window->addPageBefore();
    EXPECT_EQ(pages().at(1), window->m_currentPage);
    EXPECT_EQ(second->pageId(), 3);
    expectSidebarConsistent();
}

TEST_F(PageOps, DeletingPagesChoosesTheNextCurrentPage)
{
    pagesUpTo(5);
    // Kept from before the deletions: afterwards the numbers shift, and only the pointers still
    // tell which page is which.
    QVector<PageScene *> before = pages();
    window->setPage(2);
    putStroke(window->m_currentPage);
    // deletePage is two signals with one name, so QOverload has to pick each by its argument.
    QSignalSpy byNumber(window.get(), QOverload<int>::of(&Vellumo::deletePage));
    QSignalSpy byPage(window.get(), QOverload<PageScene *>::of(&Vellumo::deletePage));
    questions.buttons.enqueue(QMessageBox::Yes);
    window->m_deletePageTBAction->trigger();
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().text,
              QStringLiteral("Are you sure you want to delete this page?\nAll data will be lost."));
    ASSERT_EQ(pages().size(), 4);
    // Deleting page 2 makes the page that followed it current. That is old page 3, which now has
    // number 2, the same number the signal gives for the deleted page.
    EXPECT_EQ(window->m_currentPage, before.at(2));
    EXPECT_EQ(window->m_currentPage->pageId(), 2);
    EXPECT_EQ(byNumber.count(), 1);
    EXPECT_EQ(byNumber.first().first().toInt(), 2);
    EXPECT_EQ(byPage.count(), 1);
    expectSidebarConsistent();

    // An empty last page goes without a question; the new last page is current.
    window->setPage(4);
    window->pageDelete();
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(window->m_currentPage, before.at(3));
    EXPECT_EQ(window->pageLabel.text(), QStringLiteral("  3  of  3 "));
    expectSidebarConsistent();

    // No leaves everything as it was.
    putStroke(window->m_currentPage);
    questions.buttons.enqueue(QMessageBox::No);
    window->pageDelete();
    EXPECT_EQ(pages().size(), 3);
}

// The only page is never removed: the same PageScene stays and loses its items. The signal that
// carries the page is sent, but not the one that carries a number, as no page number has gone
// away.
TEST_F(PageOps, DeletingTheSolePageClearsIt)
{
    PageScene *page = window->m_currentPage;
    putStroke(page);
    // Called directly in place of opening the menu, to bring the actions up to date with the
    // stroke.
    window->pageMenuAboutToShow();
    EXPECT_TRUE(window->m_deletePageTBAction->isEnabled());
    QSignalSpy byNumber(window.get(), QOverload<int>::of(&Vellumo::deletePage));
    QList<PageScene *> byPage;
    QObject::connect(window.get(), QOverload<PageScene *>::of(&Vellumo::deletePage),
                     [&](PageScene *p) { byPage << p; });
    questions.buttons.enqueue(QMessageBox::Yes);
    window->pageDelete();
    EXPECT_EQ(window->m_currentPage, page);
    EXPECT_TRUE(page->items().isEmpty());
    EXPECT_EQ(byNumber.count(), 0);
    EXPECT_EQ(byPage, QList<PageScene *>{page});
    EXPECT_EQ(window->pageLabel.text(), QStringLiteral("  1  of  1 "));
    // A sole empty page can be neither deleted nor duplicated.
    EXPECT_FALSE(window->m_deletePageTBAction->isEnabled());
    EXPECT_FALSE(window->m_duplicatePageTBAction->isEnabled());
    expectSidebarConsistent();
}

TEST_F(PageOps, DeleteAllWithThreePages)
{
    pagesUpTo(3);
    PageScene *first = pages().first();
    putStroke(window->m_currentPage);
    questions.buttons.enqueue(QMessageBox::Yes);
    // One question covers all three pages. The first page survives, emptied, and the document
    // counts as unmodified again, like one just started.
    window->pageDeleteAll();
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().text,
              QStringLiteral("Are you sure you want to delete all pages?\nAll data will be lost."));
    EXPECT_EQ(pages(), QVector<PageScene *>{first});
    EXPECT_EQ(window->m_currentPage, first);
    EXPECT_EQ(first->pageId(), 1);
    EXPECT_TRUE(first->items().isEmpty());
    EXPECT_EQ(currentItemId(), 0);
    EXPECT_FALSE(window->modified);
    EXPECT_FALSE(window->modifiedSinceAutosave);
    EXPECT_EQ(window->pageLabel.text(), QStringLiteral("  1  of  1 "));
    EXPECT_EQ(window->m_view->scene(), first);
    expectSidebarConsistent();
}

TEST_F(PageOps, ClearPage)
{
    PageScene *page = window->m_currentPage;
    window->pageClear(); // no items: nothing is asked
    EXPECT_TRUE(questions.asked.isEmpty());
    putStroke(page);
    questions.buttons.enqueue(QMessageBox::No);
    window->pageClear();
    EXPECT_FALSE(page->items().isEmpty());
    questions.buttons.enqueue(QMessageBox::Yes);
    window->pageClear();
    EXPECT_EQ(questions.asked.last().text,
              QStringLiteral("Are you sure you want to clear this page?\nAll data will be lost."));
    EXPECT_TRUE(page->items().isEmpty());
    // No undo step is left on the page, so a clear cannot be taken back.
    EXPECT_EQ(page->undoStack()->count(), 0);
}

TEST_F(PageOps, NextPreviousAndGoTo)
{
    pagesUpTo(3);
    window->setPage(1);
    // Stepping past either end does nothing: the index stays at 1 here and at 3 below.
    window->pagePrevious();
    EXPECT_EQ(window->pageIndex(), 1);
    window->pageNext();
    EXPECT_EQ(window->pageIndex(), 2);
    window->setPage(3);
    window->pageNext();
    EXPECT_EQ(window->pageIndex(), 3);

    // The cases build on each other, each starting from the page the last one left. After the jump
    // to 2 the numbers 0 and 4 lie outside 1 to 3 and change nothing, and so does a question left
    // without an answer; the last case then moves to 1.
    const struct
    {
        bool answer;
        int value;
        int expected;
    } cases[] = {{true, 2, 2}, {true, 0, 2}, {true, 4, 2}, {false, 0, 2}, {true, 1, 1}};
    for (const auto &c : cases) {
        if (c.answer)
            questions.numbers.enqueue(c.value);
        window->pageGoto();
        EXPECT_EQ(window->pageIndex(), c.expected) << c.value;
        const auto asked = questions.numbersAsked.last();
        EXPECT_EQ(asked.title, QStringLiteral("Go to Page"));
        EXPECT_EQ(asked.label, QStringLiteral("Page:"));
        // The question offers the last page as its starting value, whichever page is current.
        EXPECT_EQ(asked.value, 3);
        EXPECT_EQ(asked.min, 1);
        EXPECT_EQ(asked.max, 3);
    }
}

TEST_F(PageOps, FindPageComparesIdsExactly)
{
    pagesUpTo(2);
    // Added after the second page, so it has index 2. findPageID() counts from 0, unlike pageId(),
    // and gives -1 when nothing matches; "Server-7" shows that case counts.
    window->addPageAfter(QStringLiteral("server-7"));
    EXPECT_EQ(window->findPageID(QStringLiteral("server-7")), 2);
    EXPECT_EQ(window->findPage(QStringLiteral("server-7")), pages().at(2));
    EXPECT_EQ(window->findPageID(QStringLiteral("Server-7")), -1);
    EXPECT_EQ(window->findPage(QStringLiteral("nothing")), nullptr);
    // An empty id matches the first page without a server id.
    EXPECT_EQ(window->findPageID(QString()), 0);
}

TEST_F(PageOps, PageMenuRules)
{
    pagesUpTo(3);
    window->setPage(1);
    EXPECT_TRUE(window->m_deletePageTBAction->isEnabled()); // several pages
    EXPECT_FALSE(window->m_duplicatePageTBAction->isEnabled()); // an empty page
    putStroke(window->m_currentPage);
    // The duplicate action is judged afresh when the menu is about to open, so the stroke is taken
    // into account here.
    window->pageMenuAboutToShow();
    EXPECT_TRUE(window->m_duplicatePageTBAction->isEnabled());
}

TEST_F(PageOps, SetPageRect)
{
    const QRectF start = window->pageRect();
    PageScene *page = window->m_currentPage;

    // Equal within 1e-12 of the smaller value: only the working copy and the
    // entry sizes follow.
    QRectF nearly(start.x(), start.y(), start.width() * (1 + 5e-13), start.height());
    window->setPageRect(nearly);
    EXPECT_EQ(window->pageRectWorking, nearly);
    EXPECT_EQ(window->pageRect(), start);
    EXPECT_EQ(page->sceneRect(), start);

    const QRectF other(0, 0, 800, 600);
    window->setPageRect(other);
    EXPECT_EQ(window->pageRect(), other);
    EXPECT_EQ(page->sceneRect(), other);
    EXPECT_EQ(window->m_view->sceneRect(), other);
    // The entry keeps the page's proportions and drops the fraction: a width of 150 would give
    // 112.5 and so a height of 112.
    EXPECT_EQ(sidebar()->thumbnailHeight(), int(sidebar()->thumbnailWidth() * 600.0 / 800.0));
    window->addPageAfter();
    EXPECT_EQ(window->m_currentPage->sceneRect(), other);

    // The monitor's page size wins over documents.
    window->options.useMonitorPageSize = true;
    window->setPageRect(QRectF(0, 0, 300, 200));
    EXPECT_EQ(window->pageRect(), other);
    EXPECT_EQ(window->pageRectWorking, other);
}

TEST_F(PageOps, DuplicateInsertsTheCopyAfterTheSource)
{
    pagesUpTo(5);
    window->setPage(3);
    putStroke(window->m_currentPage);
    window->pageMenuAboutToShow();
    ASSERT_TRUE(window->m_duplicatePageTBAction->isEnabled());
    // Taken before the copy is made, so that indexes 3 and 4 are old pages 4 and 5, which must
    // move on to 5 and 6.
    const QVector<PageScene *> before = pages();
    window->modified = false;
    window->m_duplicatePageTBAction->trigger();
    ASSERT_EQ(pages().size(), 6);
    EXPECT_EQ(window->m_currentPage->pageId(), 4);
    EXPECT_EQ(pages().at(3), window->m_currentPage);
    // The copy must not take over an id text, or a search by id could find two pages.
    EXPECT_TRUE(window->m_currentPage->pageIdText().isEmpty());
    EXPECT_EQ(before.at(3)->pageId(), 5);
    EXPECT_EQ(before.at(4)->pageId(), 6);
    EXPECT_TRUE(window->modified);
    EXPECT_EQ(window->pageLabel.text(), QStringLiteral("  4  of  6 "));
    expectSidebarConsistent();
}

} // namespace
