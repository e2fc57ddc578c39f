// Printing the pages to a PDF file and reading the sheets back with
// poppler-utils: range, order, the range message and a printer that cannot
// be reached.
#include "viewfixture.h"

#include "menus/vlmenu.h"

#include <testenvironment.h>

#include <QDir>
#include <QFile>
#include <QGraphicsRectItem>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <climits>

namespace {

// One colour per page number (1 to 5), filling each page.
const QColor kPageColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};

// The values that a scripted dialog answer writes to the printer. Pages count from 1 here, which
// leaves 0 free as the mark for no range.
struct PrintChoice
{
    int from = 0; // 0: all pages
    int to = 0;
    QPrinter::PageOrder order = QPrinter::FirstPageFirst;
    QString output;
};

class Printing : public ViewFixture
{
protected:
    VLMenu *menus() const { return window->m_menus.get(); }
    void SetUp() override
    {
        ViewFixture::SetUp();
        // The sheets are read back through this tool, so without it the tests are skipped instead
        // of failing.
        if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
            GTEST_SKIP() << "poppler-utils are not installed";
    }

    // Adds pages until the document has count of them, then covers the first count pages with a
    // borderless rectangle in the colour of their number. count must not exceed 5, the length of
    // kPageColours. A document that already has more pages is not shortened.
    void makePages(int count)
    {
        while (window->getPageScenes().size() < count)
            window->addPageAfterImpl(QString());
        // Fetched after the loop, so that the pages just added are in the list.
        const QVector<PageScene *> pages = window->getPageScenes();
        for (int i = 0; i < count; ++i) {
            auto *fill = new QGraphicsRectItem(pages.at(i)->sceneRect());
            fill->setBrush(kPageColours[i]);
            fill->setPen(Qt::NoPen);
            pages.at(i)->addItem(fill);
        }
    }

    // The next print dialog is accepted with these choices; the range
    // option it offered is kept.
    void answerPrintDialog(const PrintChoice &choice)
    {
        // The answer runs later, when the dialog opens. choice is therefore captured by value: the
        // tests pass a temporary that is gone by then.
        questions.dialogAnswers.enqueue([this, choice](QDialog *d) {
            auto *dialog = qobject_cast<QPrintDialog *>(d);
            // EXPECT_NE does not leave the lambda, and ASSERT_NE cannot be used in a function that
            // returns a value, so the null check that follows protects the calls on dialog.
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(QDialog::Rejected);
            rangeOffered = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
            QPrinter *printer = dialog->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(choice.output);
            // With from at 0 the printer's range stays as the dialog had it, which is how all
            // pages are printed.
            if (choice.from > 0) {
                printer->setPrintRange(QPrinter::PageRange);
                printer->setFromTo(choice.from, choice.to);
            }
            printer->setPageOrder(choice.order);
            return int(QDialog::Accepted);
        });
    }

    // The page number (1 to 5) each sheet of the PDF shows, by its colour.
    static QList<int> sheets(const QString &pdf)
    {
        // pdftoppm adds a page number and .png to this prefix. The listing below takes in whatever
        // matches sheet*.png, so images of an earlier PDF must be removed before the call.
        const QString prefix = testenv::workFolder() + "/sheet";
        QProcess render;
        render.start("pdftoppm", {"-r", "12", "-png", pdf, prefix});
        EXPECT_TRUE(render.waitForFinished(60000));
        EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        QList<int> shown;
        QDir folder(testenv::workFolder());
        // With at most five sheets the page numbers have one digit, so sorting by name gives the
        // order of the sheets.
        for (const QString &name : folder.entryList({"sheet*.png"}, QDir::Files, QDir::Name)) {
            const QImage image(folder.filePath(name));
            // One pixel in the middle is enough, as a page is filled with a single colour. The
            // nearest of the five colours wins, measured by the summed channel differences: (250,
            // 5, 5) is 15 away from red and gives 1.
            const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
            int best = 0;
            int bestDistance = INT_MAX;
            for (int i = 0; i < 5; ++i) {
                const QColor &c = kPageColours[i];
                const int d = qAbs(c.red() - centre.red()) + qAbs(c.green() - centre.green())
                    + qAbs(c.blue() - centre.blue());
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i + 1;
                }
            }
            // A sheet that resembles none of the colours is listed as 0. A blank white one is 255
            // away from yellow and magenta and 510 from the others, so it fails the bound of 150.
            shown << (bestDistance < 150 ? best : 0);
        }
        return shown;
    }

    QString pdfPath() const { return testenv::workFolder() + "/pages.pdf"; }
    bool rangeOffered = true;
};

} // namespace

TEST_F(Printing, RangesAndOrders)
{
    struct Case
    {
        const char *name;
        int from, to;
        QPrinter::PageOrder order;
        QList<int> shown;
    };
    // The printer order applies to the chosen range: pages 2 to 4 with the last page first come
    // out as 4, 3, 2. With 0 and 0 no range is set and all five pages appear.
    const Case cases[] = {
        {"2 to 4, last page first", 2, 4, QPrinter::LastPageFirst, {4, 3, 2}},
        {"2 to 4, first page first", 2, 4, QPrinter::FirstPageFirst, {2, 3, 4}},
        {"all pages", 0, 0, QPrinter::FirstPageFirst, {1, 2, 3, 4, 5}},
        {"one page", 5, 5, QPrinter::LastPageFirst, {5}},
    };
    makePages(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share their file names. A print that failed would leave the previous PDF to be
        // read again, and the single sheet of the last case would be listed together with images
        // left from the five before it.
        QFile::remove(pdfPath());
        for (const QString &old : QDir(testenv::workFolder()).entryList({"sheet*.png"}))
            QFile::remove(testenv::workFolder() + "/" + old);
        answerPrintDialog({c.from, c.to, c.order, pdfPath()});
        menus()->printPages();
        EXPECT_TRUE(questions.asked.isEmpty());
        EXPECT_TRUE(rangeOffered);
        EXPECT_EQ(sheets(pdfPath()), c.shown);
    }
}

TEST_F(Printing, RangeOutsideTheDocumentPrintsNothing)
{
    makePages(5);
    // Page 6 is one past the end of a five-page document. The message quotes the numbers as they
    // were chosen, counted from 1.
    answerPrintDialog({6, 6, QPrinter::FirstPageFirst, pdfPath()});
    menus()->printPages();
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.at(0).icon, QMessageBox::Critical);
    EXPECT_EQ(questions.asked.at(0).title, "Print");
    EXPECT_EQ(questions.asked.at(0).text, "Selection 6 to 6 is out of print range.");

    struct Case
    {
        int first, last, count;
        bool passes;
    };
    // These are indexes from 0, so both ends must lie between 0 and count - 1. A range may run
    // backwards, as 4 to 1 does; index 5 of 5 is one too far, and an empty document has no valid
    // range.
    const Case checks[] = {{0, 4, 5, true},  {4, 1, 5, true},  {0, 0, 1, true}, {-1, 2, 5, false},
                           {0, 5, 5, false}, {5, 5, 5, false}, {0, 0, 0, false}};
    for (const Case &c : checks)
        EXPECT_EQ(menus()->printRangeCheck(c.first, c.last, c.count), c.passes)
            << c.first << ".." << c.last << " of " << c.count;
}

TEST_F(Printing, PrinterThatCannotStart)
{
    makePages(2);
    // The folder does not exist, so the PDF file cannot be created and printing fails at its
    // start.
    answerPrintDialog({0, 0, QPrinter::FirstPageFirst, testenv::workFolder() + "/missing/folder/pages.pdf"});
    menus()->printPages();
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.at(0).icon, QMessageBox::Critical);
    EXPECT_EQ(questions.asked.at(0).title, window->programTitle());
    EXPECT_EQ(questions.asked.at(0).text, "Error connecting to printer");
}

TEST_F(Printing, OnePageDocumentOffersNoRangeAndCancelPrintsNothing)
{
    makePages(1);
    answerPrintDialog({0, 0, QPrinter::FirstPageFirst, pdfPath()});
    menus()->printPages();
    // The flag starts as true, so false here shows that the dialog was opened and lacked the range
    // option.
    EXPECT_FALSE(rangeOffered);
    EXPECT_EQ(sheets(pdfPath()), QList<int>({1}));

    // With the first PDF gone, a file found afterwards could come only from the second print.
    QFile::remove(pdfPath());
    menus()->printPages(); // the empty answer queue cancels
    EXPECT_FALSE(QFile::exists(pdfPath()));
}
