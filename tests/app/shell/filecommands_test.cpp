// The window's file commands, headless: the save question's answers, the
// names save-as builds, what each kind of save or open does to the title,
// the flags and the recent files, autosave names, and the page exports
// (numbered images, one landscape PDF).
#include "windowfixture.h"

#include "base/helpers.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "storage/actionrecorder.h"
#include "storage/logfile.h"
#include "storage/vellumofilemanager.h"

#include <otheruser.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTransform>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString kOvlFilter = QStringLiteral("Vellumo File (*.OVL)");
const QString kJpegFilter = QStringLiteral("JPEG (*.jpg *.jpeg)");

QStringList recentFiles()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                       QStringLiteral("Vellumo"));
    return settings.value(QStringLiteral("RecentFileList")).toStringList();
}

QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return names;
}

} // namespace

class FileCommands : public WindowFixture
{
protected:
    void SetUp() override
    {
        build();
        ASSERT_TRUE(dir.isValid());
        rememberFileFolder(dir.filePath(QStringLiteral("x")));
    }

    // A change to the document, as drawing makes it.
    void change()
    {
        putStroke(window->m_currentPage);
        window->setDocumentModified();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString fileName() const { return VellumoFileManager::Instance()->m_FileName; }
    QStringList questionTexts() const
    {
        QStringList texts;
        for (const auto &a : questions.asked)
            texts << a.text;
        return texts;
    }

    QTemporaryDir dir;
};

TEST_F(FileCommands, TheSaveQuestionStopsUnlessTheWorkIsKeptOrDiscarded)
{
    // Unchanged: nothing is asked.
    EXPECT_FALSE(window->requestToSaveFile(false));
    EXPECT_TRUE(questions.asked.isEmpty());

    struct Case
    {
        const char *name;
        QMessageBox::StandardButton answer;
        bool namedDocument; // saved once before, so Yes saves in place
        QString saveAsName; // the save dialog's answer, empty: cancelled
        QString saveAsFilter;
        bool stop; // the caller must stop
        bool stillModified;
    };
    const Case cases[] = {
        {"no", QMessageBox::No, false, {}, {}, false, false},
        {"cancel", QMessageBox::Cancel, false, {}, {}, true, true},
        {"box closed", QMessageBox::NoButton, false, {}, {}, true, true},
        {"yes, saved in place", QMessageBox::Yes, true, {}, {}, false, false},
        {"yes, never saved, save-as cancelled", QMessageBox::Yes, false, {}, {}, true, true},
        {"yes, never saved, saved as native", QMessageBox::Yes, false, QStringLiteral("kept"), kOvlFilter,
         false, false},
        // An export keeps nothing of the document: the close must stop.
        {"yes, exported instead", QMessageBox::Yes, false, QStringLiteral("shot.png"), {}, true, true},
        {"yes, native write fails", QMessageBox::Yes, false, QStringLiteral("missing/x.OVL"), {}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VellumoFileManager::Instance()->m_FileName.clear();
        if (c.namedDocument) {
            ASSERT_TRUE(window->saveDataFile(path(QStringLiteral("named.OVL"))));
        }
        change();
        questions.asked.clear();
        questions.buttons.enqueue(c.answer);
        if (!c.saveAsName.isEmpty())
            questions.fileNames.enqueue(path(c.saveAsName));
        if (!c.saveAsFilter.isEmpty())
            questions.selectedFilters.enqueue(c.saveAsFilter);

        const QString asked =
            QStringLiteral("Do you want to save changes to ") + window->documentName + QStringLiteral("?");
        EXPECT_EQ(window->requestToSaveFile(false), c.stop);
        EXPECT_EQ(window->modified, c.stillModified);
        EXPECT_EQ(window->modifiedSinceAutosave, c.stillModified);
        ASSERT_FALSE(questions.asked.isEmpty());
        EXPECT_EQ(questions.asked.first().text, asked);
        questions.fileNames.clear();
        questions.selectedFilters.clear();
        questions.buttons.clear();
    }
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("kept.OVL"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("shot001.png"))));
    // The failed write is shown with its reason.
    EXPECT_TRUE(questionTexts().last().contains(QStringLiteral("Writing OVL file failed: ")
                                                + path(QStringLiteral("missing/x.OVL"))))
        << questionTexts().join('\n').toStdString();
}

TEST_F(FileCommands, CloseAndNewKeepTheDocumentWhenTheQuestionIsCancelled)
{
    change();
    const int before = window->getPageScenes().first()->items().size();
    questions.buttons.enqueue(QMessageBox::Cancel);
    window->fileNew();
    EXPECT_TRUE(window->modified);
    EXPECT_EQ(window->getPageScenes().first()->items().size(), before);

    questions.buttons.enqueue(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());

    // Yes to a never-saved document: the save-as dialog, cancelled, cancels
    // the close too.
    questions.buttons.enqueue(QMessageBox::Yes);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(questions.savePathsProposed.size(), 1);
}

TEST_F(FileCommands, SaveAsBuildsTheNameFromThePickedFilter)
{
    struct Case
    {
        QString typed;
        QString filter;
        QStringList written;
    };
    const Case cases[] = {
        {QStringLiteral("report"), kJpegFilter, {QStringLiteral("report001.jpg")}},
        {QStringLiteral("report"), kOvlFilter, {QStringLiteral("report.OVL")}},
        {QStringLiteral("page.txt"), kOvlFilter, {QStringLiteral("page.txt.OVL")}},
        {QStringLiteral("sheet.bmp"), kOvlFilter, {QStringLiteral("sheet001.bmp")}},
        {QStringLiteral("doc.pdf"), kOvlFilter, {QStringLiteral("doc.pdf")}},
    };
    const QString untitled = window->documentName;
    const QString lastFileFolderAtStart = lastFileFolder();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / " + c.filter.toStdString());
        QTemporaryDir out;
        questions.fileNames.enqueue(out.filePath(c.typed));
        questions.selectedFilters.enqueue(c.filter);
        EXPECT_TRUE(window->saveAs());
        EXPECT_EQ(filesIn(out.path()), c.written);
    }
    // The proposal is the last folder and the document's name.
    EXPECT_EQ(questions.savePathsProposed.first(), lastFileFolderAtStart + QDir::separator() + untitled);
    // Once saved natively, the document's own name is proposed.
    EXPECT_EQ(QFileInfo(questions.savePathsProposed.at(2)).fileName(), QStringLiteral("report.OVL"));

    // A cancelled dialog writes nothing.
    EXPECT_FALSE(window->saveAs());
}

TEST_F(FileCommands, SaveAsAsksBeforeReplacingANameItCompleted)
{
    ASSERT_TRUE(window->saveDataFile(path(QStringLiteral("b.OVL"))));
    const QDateTime written = QFileInfo(path(QStringLiteral("b.OVL"))).lastModified();
    change();
    questions.fileNames.enqueue(path(QStringLiteral("b")));
    questions.selectedFilters.enqueue(kOvlFilter);
    questions.buttons.enqueue(QMessageBox::No);
    questions.asked.clear();
    EXPECT_FALSE(window->saveAs());
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().title, QStringLiteral("Confirm Save As"));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("b.OVL"))).lastModified(), written);
    EXPECT_TRUE(window->modified);
}

TEST_F(FileCommands, WriteByNameDecidesThePipelineAndTheDocumentState)
{
    change();
    const QString title = window->windowTitle();
    const QString untitled = window->documentName;

    // Unknown endings: a box with the full path, nothing written, no change.
    questions.asked.clear();
    EXPECT_FALSE(window->saveDataFile(path(QStringLiteral("page.txt"))));
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().text,
              QStringLiteral("Unsupported file format. ") + path(QStringLiteral("page.txt")));
    EXPECT_EQ(questions.asked.first().title, QStringLiteral("Orvix Vellumo"));
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
    EXPECT_TRUE(window->modified);

    // An export changes only the last folder.
    QTemporaryDir other;
    EXPECT_TRUE(window->saveDataFile(other.filePath(QStringLiteral("x.png"))));
    EXPECT_EQ(filesIn(other.path()), QStringList{QStringLiteral("x001.png")});
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(window->documentName, untitled);
    EXPECT_TRUE(window->modified);
    EXPECT_TRUE(recentFiles().isEmpty());
    EXPECT_TRUE(fileName().isEmpty());
    EXPECT_EQ(lastFileFolder(), other.path());

    // A native name needs no dot before "ovl" when written.
    EXPECT_TRUE(window->saveDataFile(path(QStringLiteral("noteovl"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("noteovl"))));
    EXPECT_EQ(window->documentName, QStringLiteral("noteovl"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvix Vellumo: noteovl"));
    EXPECT_FALSE(window->modified);
    EXPECT_FALSE(window->modifiedSinceAutosave);
    EXPECT_EQ(recentFiles(), QStringList{path(QStringLiteral("noteovl"))});
    // ... but is not opened under that name.
    EXPECT_FALSE(window->openDataFile(path(QStringLiteral("noteovl"))));

    // Save writes to the document's own path.
    change();
    EXPECT_TRUE(window->saveFile());
    EXPECT_FALSE(window->modified);
    EXPECT_EQ(fileName(), path(QStringLiteral("noteovl")));
}

TEST_F(FileCommands, AFailedNativeSaveKeepsTheOldFileAndTheFlags)
{
    QFile old(path(QStringLiteral("keep.OVL")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
    old.close();
    // A coordinate beyond what the format holds fails the save.
    auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, window->m_currentPage);
    stroke->setPen(QPen(Qt::black));
    stroke->addPoint(QPointF(10, 10));
    stroke->addPoint(QPointF(40000, 10));
    stroke->refresh(nullptr, window->m_currentPage, true);
    window->m_currentPage->addItem(stroke);
    window->setDocumentModified();
    const QString title = window->windowTitle();

    questions.asked.clear();
    EXPECT_FALSE(window->saveDataFile(path(QStringLiteral("keep.OVL"))));
    EXPECT_EQ(readFile(path(QStringLiteral("keep.OVL"))), QStringLiteral("old bytes"));
    EXPECT_TRUE(window->modified);
    EXPECT_TRUE(window->modifiedSinceAutosave);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(recentFiles().isEmpty());
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked.first().text.contains(QStringLiteral("Page 1")))
        << questions.asked.first().text.toStdString();
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Writing OVL file failed: ") + path(QStringLiteral("keep.OVL"))));
}

TEST_F(FileCommands, OpeningDecidesByNameAndAFailedReadChangesNothing)
{
    ASSERT_TRUE(window->saveDataFile(path(QStringLiteral("good.OVL"))));
    change();
    const QString title = window->windowTitle();
    const int items = window->m_currentPage->items().size();

    QFile bad(path(QStringLiteral("bad.OVL")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a document");
    bad.close();
    questions.asked.clear();
    EXPECT_FALSE(window->openDataFile(path(QStringLiteral("bad.OVL"))));
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().text,
              QStringLiteral("Unexpected file format. ") + path(QStringLiteral("bad.OVL")));
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Unexpected file format. ") + path(QStringLiteral("bad.OVL"))));
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->modified);
    EXPECT_EQ(window->m_currentPage->items().size(), items);
    // A later Save never writes into the file that failed to open.
    EXPECT_EQ(fileName(), path(QStringLiteral("good.OVL")));
    EXPECT_FALSE(window->documentBeingOpened);
    EXPECT_FALSE(window->pgThumbnail()->importInProgress());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Names that read nothing leave everything as it was, silently.
    for (const char *name : {"notes.txt", "a.svg.png", "scan.pdf", "picture.png"}) {
        SCOPED_TRACE(name);
        questions.asked.clear();
        EXPECT_FALSE(window->openDataFile(path(QString::fromLatin1(name))));
        EXPECT_TRUE(questions.asked.isEmpty());
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_TRUE(window->modified);
        EXPECT_EQ(fileName(), path(QStringLiteral("good.OVL")));
    }

    // A good file, also given as a file URL, becomes the document.
    EXPECT_TRUE(window->openDataFile(QUrl::fromLocalFile(path(QStringLiteral("good.OVL"))).toString()));
    EXPECT_EQ(window->documentName, QStringLiteral("good.OVL"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvix Vellumo: good.OVL"));
    EXPECT_FALSE(window->modified);
    EXPECT_EQ(recentFiles().first(), path(QStringLiteral("good.OVL")));
    EXPECT_TRUE(logText().contains(QStringLiteral("OVL import is complete. ========")
                                   + path(QStringLiteral("good.OVL"))));
}

namespace {

// Counts the paints a widget gets.
struct PaintCount : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

// The page view fits the page, its aspect kept, a second after the window
// starts. A document opened before then is fitted at once (or as the window
// shows), so that its first paint is its last: the fit that falls due later
// changes nothing and paints nothing, and the view ends as that fit leaves it.
TEST_F(FileCommands, ADocumentOpenedInTheFirstSecondIsFittedBeforeItsFirstPaint)
{
    putStroke(window->m_currentPage);
    const QString file = path(QStringLiteral("first.OVL"));
    ASSERT_TRUE(window->saveDataFile(file));
    for (const bool beforeShow : {false, true}) {
        SCOPED_TRACE(beforeShow ? "opened before the window shows" : "opened in the shown window");
        window.reset();
        window = std::make_unique<Vellumo>();
        window->resize(1000, 700);
        if (beforeShow) {
            ASSERT_TRUE(window->openDataFile(file));
            window->show();
        } else {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            ASSERT_TRUE(window->openDataFile(file));
        }
        ASSERT_TRUE(window->firstViewDue());
        const QTransform early = window->m_view->viewportTransform();
        EXPECT_DOUBLE_EQ(early.m11(), early.m22());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();

        PaintCount count;
        window->m_view->viewport()->installEventFilter(&count);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->firstViewDue(); }, 20000));
        QCoreApplication::processEvents();
        window->m_view->viewport()->removeEventFilter(&count);
        EXPECT_EQ(count.paints, 0);
        EXPECT_EQ(window->m_view->viewportTransform(), early);

        window->m_view->fitInView(window->m_currentPage->sceneRect(), Qt::KeepAspectRatio);
        const QTransform fitted = window->m_view->viewportTransform();
        EXPECT_NEAR(fitted.m11(), early.m11(), 1e-9);
        EXPECT_NEAR(fitted.m22(), early.m22(), 1e-9);
        EXPECT_NEAR(fitted.dx(), early.dx(), 1e-6);
        EXPECT_NEAR(fitted.dy(), early.dy(), 1e-6);
    }
}

TEST_F(FileCommands, OpenByDialogAsksFirstAndCancelOpensNothing)
{
    ASSERT_TRUE(window->saveDataFile(path(QStringLiteral("first.OVL"))));
    change();
    questions.buttons.enqueue(QMessageBox::Cancel);
    questions.fileNames.enqueue(path(QStringLiteral("first.OVL")));
    window->openFile();
    EXPECT_TRUE(window->modified);
    EXPECT_EQ(questions.fileNames.size(), 1); // the dialog never came

    questions.fileNames.clear();
    questions.buttons.enqueue(QMessageBox::No);
    window->openFile(); // the dialog is cancelled
    EXPECT_EQ(window->documentName, QStringLiteral("first.OVL"));

    questions.fileNames.enqueue(path(QStringLiteral("first.OVL")));
    window->openFile();
    EXPECT_EQ(window->m_currentPage->items().size(), 0);
}

TEST_F(FileCommands, RecentFilesHoldFiveWithoutRepeatsOrAutosaveCopies)
{
    for (const char *name : {"a", "b", "c", "d", "e", "f", "c"})
        window->setCurrentMRU(path(QString::fromLatin1(name) + QStringLiteral(".OVL")));
    window->setCurrentMRU(path(QStringLiteral("Autosave_g.OVL")));
    QStringList expected;
    for (const char *name : {"c", "f", "e", "d", "b"})
        expected << path(QString::fromLatin1(name) + QStringLiteral(".OVL"));
    EXPECT_EQ(recentFiles(), expected);
}

TEST_F(FileCommands, AutosaveWritesACopyOnlyAfterAChange)
{
    const QString untitled = window->documentName;
    window->options.autoSave = true;
    window->autoSaveFile();
    EXPECT_TRUE(filesIn(workFile(QString())).filter(QStringLiteral("Autosave_")).isEmpty());

    change();
    window->autoSaveFile();
    EXPECT_TRUE(QFileInfo::exists(workFile(QStringLiteral("Autosave_") + untitled + QStringLiteral(".OVL"))))
        << filesIn(workFile(QString())).join(' ').toStdString();
    EXPECT_TRUE(window->modified);
    EXPECT_FALSE(window->modifiedSinceAutosave);
    EXPECT_TRUE(fileName().isEmpty());
    EXPECT_EQ(window->documentName, untitled);
    EXPECT_TRUE(window->autosaveTimer->isActive());
    EXPECT_TRUE(recentFiles().isEmpty());

    // Saved once: the copy is named after the document, Save still writes
    // the document, and closing still asks.
    ASSERT_TRUE(window->saveDataFile(path(QStringLiteral("a.OVL"))));
    change();
    window->autoSaveFile();
    EXPECT_TRUE(QFileInfo::exists(workFile(QStringLiteral("Autosave_a.OVL"))));
    EXPECT_EQ(fileName(), path(QStringLiteral("a.OVL")));
    questions.asked.clear();
    EXPECT_TRUE(window->requestToSaveFile(false));
    EXPECT_EQ(questions.asked.size(), 1);

    // A document opened from its copy keeps writing that copy.
    ASSERT_TRUE(window->openDataFile(workFile(QStringLiteral("Autosave_a.OVL"))));
    change();
    window->autoSaveFile();
    EXPECT_FALSE(QFileInfo::exists(workFile(QStringLiteral("Autosave_Autosave_a.OVL"))));

    // Option off: nothing.
    window->options.autoSave = false;
    change();
    QFile::remove(workFile(QStringLiteral("Autosave_a.OVL")));
    window->autoSaveFile();
    EXPECT_TRUE(window->modifiedSinceAutosave);
    EXPECT_FALSE(QFileInfo::exists(workFile(QStringLiteral("Autosave_a.OVL"))));
}

// --- page export -------------------------------------------------------------------------

TEST_F(FileCommands, ImagesAreNumberedPerPageAndAskOnceBeforeReplacing)
{
    pagesUpTo(3);
    struct Case
    {
        QString chosen;
        QStringList written;
    };
    const Case cases[] = {
        {QStringLiteral("notes.png"), {"notes001.png", "notes002.png", "notes003.png"}},
        {QStringLiteral("scan123.png"), {"scan001.png", "scan002.png", "scan003.png"}},
        {QStringLiteral("a.b.jpg"), {"a001.jpg", "a002.jpg", "a003.jpg"}},
        {QStringLiteral("b.jpeg"), {"b001.jpeg", "b002.jpeg", "b003.jpeg"}},
        {QStringLiteral("c.BMP"), {"c001.BMP", "c002.BMP", "c003.BMP"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        QTemporaryDir out;
        QString chosen = out.filePath(c.chosen);
        questions.asked.clear();
        EXPECT_TRUE(window->saveAsImage(chosen));
        EXPECT_TRUE(questions.asked.isEmpty());
        EXPECT_EQ(filesIn(out.path()), c.written);
        // Each file is in the format its ending names.
        const QByteArray format = QFileInfo(c.chosen).suffix().toLower().toLatin1();
        EXPECT_EQ(QImageReader(out.filePath(c.written.first())).format(), format == "jpg" ? "jpeg" : format);
    }

    // An existing first file: one question; No writes nothing.
    QTemporaryDir out;
    QFile existing(out.filePath(QStringLiteral("notes001.png")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QString chosen = out.filePath(QStringLiteral("notes.png"));
    questions.buttons.enqueue(QMessageBox::No);
    questions.asked.clear();
    EXPECT_FALSE(window->saveAsImage(chosen));
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(filesIn(out.path()), QStringList{QStringLiteral("notes001.png")});
    questions.buttons.enqueue(QMessageBox::Yes);
    questions.asked.clear();
    EXPECT_TRUE(window->saveAsImage(chosen));
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(filesIn(out.path()).size(), 3);
    // Trailing digits never ask, even over existing files.
    QString numbered = out.filePath(QStringLiteral("notes007.png"));
    questions.asked.clear();
    EXPECT_TRUE(window->saveAsImage(numbered));
    EXPECT_TRUE(questions.asked.isEmpty());
}

TEST_F(FileCommands, APageImageIsThePageSizeWhiteAndSqueezesTheMargins)
{
    // A black bar along the page's right edge and one along its bottom.
    PageScene *page = window->m_currentPage;
    page->addRect(QRectF(1010, 0, 14, 768), QPen(Qt::NoPen), QBrush(Qt::black));
    page->addRect(QRectF(0, 758, 1024, 10), QPen(Qt::NoPen), QBrush(Qt::black));
    QTemporaryDir out;
    QPainter painter;
    ASSERT_TRUE(window->savePageAsImage(out.filePath(QStringLiteral("p.png")), &painter, page));
    const QImage image(out.filePath(QStringLiteral("p.png")));
    ASSERT_EQ(image.size(), QSize(1024, 768));
    EXPECT_EQ(image.pixelColor(500, 300), QColor(Qt::white));
    // 1046 units squeezed into 1024 pixels: the bar starts at 1010 * 1024 / 1046.
    EXPECT_EQ(image.pixelColor(995, 300), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(985, 300), QColor(Qt::white));
    // What lies beyond the page is white.
    EXPECT_EQ(image.pixelColor(1015, 300), QColor(Qt::white));
    // 778 units into 768 rows: the bottom bar starts at 758 * 768 / 778.
    EXPECT_EQ(image.pixelColor(500, 750), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(500, 765), QColor(Qt::white));
}

TEST_F(FileCommands, APdfHasOneLandscapePagePerDocumentPage)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    ASSERT_FALSE(pdfinfo.isEmpty()) << "pdfinfo (poppler-utils) is needed";
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        pagesUpTo(count);
        QString file = path(QStringLiteral("doc%1.pdf").arg(count));
        EXPECT_TRUE(window->saveAsPdf(file));
        QProcess info;
        info.start(pdfinfo, {file});
        ASSERT_TRUE(info.waitForFinished(60000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(count))))
            << out.toStdString();
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(out);
        ASSERT_TRUE(size.hasMatch()) << out.toStdString();
        EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());
    }
}

TEST_F(FileCommands, APdfDrawsInkAsLinesNotAsPictures)
{
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    ASSERT_FALSE(pdfimages.isEmpty() || pdftoppm.isEmpty()) << "poppler-utils is needed";
    PageScene *page = window->m_currentPage;
    // One stroke across the middle of the page.
    auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, page);
    stroke->setPen(QPen(Qt::black, 8));
    for (qreal x = 100; x <= 900; x += 50)
        stroke->addPoint(QPointF(x, 384));
    stroke->refresh(nullptr, page, true);
    page->addItem(stroke);
    // A paint of the page first, as the screen would paint it.
    QImage seen(1024, 768, QImage::Format_ARGB32);
    QPainter onScreen(&seen);
    page->render(&onScreen);
    onScreen.end();

    QString file = path(QStringLiteral("ink.pdf"));
    ASSERT_TRUE(window->saveAsPdf(file));
    // Ink keeps no picture of its own that a paint could reuse.
    EXPECT_EQ(stroke->cacheMode(), QGraphicsItem::NoCache);

    // No picture in the file: only the list's two heading lines.
    QProcess images;
    images.start(pdfimages, {QStringLiteral("-list"), file});
    ASSERT_TRUE(images.waitForFinished(60000));
    const QStringList lines =
        QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();

    // And the ink is there, across the middle of the sheet.
    QProcess raster;
    raster.start(pdftoppm,
                 {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), file, path(QStringLiteral("ink"))});
    ASSERT_TRUE(raster.waitForFinished(60000));
    const QImage shown(path(QStringLiteral("ink.png")));
    ASSERT_FALSE(shown.isNull());
    int inked = 0;
    for (int y = shown.height() / 2 - 6; y <= shown.height() / 2 + 6; ++y)
        inked += qGray(shown.pixel(shown.width() / 2, y)) < 128 ? 1 : 0;
    EXPECT_GT(inked, 0);
    EXPECT_GT(qGray(shown.pixel(shown.width() / 2, shown.height() / 4)), 200);
}

// Every export that cannot be written says so in a box naming the file; the
// data log keeps only the native document's lines.
TEST_F(FileCommands, AnExportThatCannotBeWrittenIsReported)
{
    putStroke(window->m_currentPage);
    const struct
    {
        const char *target;
        const char *named; // the file the box names
    } cases[] = {
        {"missing/x.png", "missing/x001.png"},
        {"missing/x.pdf", "missing/x.pdf"},
        {"missing/x.iwb", "missing/x.iwb"},
        {"missing/x.svg", "missing/x.svg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        QString target = path(QString::fromLatin1(c.target));
        const QString logBefore = logText();
        questions.asked.clear();
        const bool written = target.endsWith(QLatin1String(".png")) ? window->saveAsImage(target)
                                                                    : window->saveDataFile(target);
        EXPECT_FALSE(written);
        ASSERT_EQ(questions.asked.size(), 1);
        EXPECT_TRUE(questions.asked.first().text.contains(path(QString::fromLatin1(c.named))));
        const QString added = logText().mid(logBefore.size());
        EXPECT_TRUE(added.isEmpty()) << qPrintable(added);
    }
}

// Everything drawn and typed lands in the work folder: another user reads
// none of it, also where an earlier version left the folder and a file open.
TEST_F(FileCommands, TheWorkFolderAndItsFilesAreTheUsersAlone)
{
    const QString folder = workFile(QString());
    const QByteArray nativeFolder = QFile::encodeName(folder);
    ASSERT_EQ(::chmod(nativeFolder.constData(), 0755), 0);
    const QString old = workFile(QStringLiteral("Vellumo8.log"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    QString used;
    workFolder(used);
    EXPECT_EQ(used, folder.chopped(1));
    struct stat st;
    ASSERT_EQ(::stat(nativeFolder.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The data log (also one reused from an earlier run), a recording and
    // an autosave copy.
    LogFile log;
    ASSERT_TRUE(log.start(old));
    log.end();
    ActionRecorder recorder(window.get());
    ASSERT_TRUE(recorder.start(QStringLiteral("macro")));
    recorder.stop();
    window->options.autoSave = true;
    change();
    window->autoSaveFile();
    const QStringList files = filesIn(folder);
    ASSERT_GE(files.filter(QStringLiteral("Autosave_")).size(), 1) << files.join(' ').toStdString();
    ASSERT_GE(files.filter(QStringLiteral(".proc")).size(), 1) << files.join(' ').toStdString();
    ASSERT_GE(files.filter(QStringLiteral(".log")).size(), 2) << files.join(' ').toStdString();
    for (const QString &name : files) {
        ASSERT_EQ(::stat(QFile::encodeName(folder + name).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << qPrintable(name);
    }

    if (!otheruser::whyNot().empty())
        GTEST_SKIP() << otheruser::whyNot();
    otheruser::letThrough(testenv::root());
    otheruser::letThrough(testenv::home());
    QList<QByteArray> paths{nativeFolder};
    for (const QString &name : files)
        paths << QFile::encodeName(folder + name);
    // How many of them the other user could open.
    const int opened = otheruser::run([&] {
        int n = 0;
        for (const QByteArray &p : paths) {
            const int fd = ::open(p.constData(), O_RDONLY);
            if (fd >= 0) {
                ++n;
                ::close(fd);
            }
        }
        return n;
    });
    EXPECT_EQ(opened, 0);
}

// The real file dialogs, driven as a user drives them: the entries each one
// lists, and interchange names typed in although no entry lists them.
class RealFileDialogs : public FileCommands
{
protected:
    // Answers the next file dialog: keeps its entries, types the name and
    // accepts it.
    void answerNextDialog(const QString &typed)
    {
        auto *timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, typed] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer->deleteLater();
            filtersShown << dialog->nameFilters();
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(typed);
            // Return in the name field, as the user ends the typing.
            QTest::keyClick(name, Qt::Key_Return);
        });
        timer->start(20);
    }

    WidgetModalQuestions real;
    seams::ScopedInstall<ModalQuestions> realGuard{&real};
    QList<QStringList> filtersShown;
};

TEST_F(RealFileDialogs, SaveAsAndOpenListTheNativeEntriesAndTakeTypedInterchangeNames)
{
    putStroke(window->m_currentPage);
    rememberFileFolder(path(QStringLiteral("x")));

    answerNextDialog(QStringLiteral("drawing.svg"));
    window->m_saveAsAction->trigger();
    ASSERT_EQ(filtersShown.size(), 1);
    EXPECT_EQ(filtersShown[0],
              (QStringList{QStringLiteral("Vellumo File (*.OVL)"), QStringLiteral("PNG (*.png)"),
                           QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("Bitmap (*.bmp)"),
                           QStringLiteral("PDF (*.pdf)")}));
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("drawing.svg"))));

    // The drawing comes back through Open, typed in by name (the export kept
    // the document's changes; dropping them spares the save question).
    window->modified = false;
    const int before = window->m_currentPage->items().size();
    answerNextDialog(QStringLiteral("drawing.svg"));
    window->m_openAction->trigger();
    ASSERT_EQ(filtersShown.size(), 2);
    EXPECT_EQ(filtersShown[1], QStringList{QStringLiteral("Vellumo Files (*.OVL)")});
    EXPECT_GT(window->m_currentPage->items().size(), before);
}
