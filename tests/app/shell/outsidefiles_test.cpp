// Hostile outside files through the window's own ways in: a picture that
// declares 20000 x 20000 pixels in 1.1 MB, and FIFOs where documents,
// pictures and recordings are expected. Nothing may decode the picture,
// wait on a FIFO, or change the open document.
#include "hostileinput.h"
#include "nativedocumentstart.h"
#include "windowfixture.h"

#include "base/constants.h"
#include "base/imagefile.h"
#include "base/optionsfile.h"
#include "items/shapeitem.h"
#include "items/shapetextitem.h"
#include "menus/vloptions.h"
#include "panels/cornerflip.h"
#include "scene/backgroundimage.h"
#include "shell/vlobjectactions.h"
#include "storage/actionplayback.h"
#include "storage/cnativeformat.h"
#include "tools/backgroundsetting.h"
#include "tools/pagepreview.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <sstream>

#include <sys/stat.h>

namespace {

QStringList g_lines;

void keepLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_lines << text;
}

// A native document of one page holding one picture record: an image, or
// the page's background.
QByteArray nativeDocument(const QByteArray &picture, bool background)
{
    CNativeFormat nf(CNativeFormat::CurrentVersion);
    std::ostringstream out;
    writeOnePageStart(nf, out, CNativeFormat::CurrentVersion, 1);
    nf.m_header.setClassName(background ? "CWBBgrBitmap" : "CWBImageObject");
    nf.m_header.Write(out);
    nf.m_image->iLeft = 10;
    nf.m_image->iTop = 10;
    nf.m_image->iRight = 110;
    nf.m_image->iBottom = 110;
    nf.m_image->iImageWidth = 100;
    nf.m_image->iImageHeight = 100;
    nf.m_image->bufBitmapImage.assign(picture.constData(), size_t(picture.size()));
    nf.m_image->iBitmapImageSize = picture.size();
    nf.m_image->Write(out);
    nf.m_page->writePageTail(out);
    const std::string s = out.str();
    return QByteArray(s.data(), int(s.size()));
}

// A native document of one page holding one text record.
QByteArray nativeTextDocument(const QByteArray &html)
{
    CNativeFormat nf(CNativeFormat::CurrentVersion);
    std::ostringstream out;
    writeOnePageStart(nf, out, CNativeFormat::CurrentVersion, 1);
    nf.m_header.setClassName("CWBText");
    nf.m_header.Write(out);
    nf.m_text->strCharacters = html.toStdString();
    nf.m_text->Write(out);
    nf.m_page->writePageTail(out);
    const std::string s = out.str();
    return QByteArray(s.data(), int(s.size()));
}

// Does the page show a picture, as an item or as its background?
bool showsPicture(PageScene *page)
{
    for (QGraphicsItem *item : page->items()) {
        if (auto *pixmap = dynamic_cast<QGraphicsPixmapItem *>(item); pixmap && !pixmap->pixmap().isNull())
            return true;
        if (auto *shape = dynamic_cast<ShapeItem *>(item);
            shape && shape->innerPixmap() && !shape->innerPixmap()->pixmap().isNull())
            return true;
    }
    BackgroundImage *background = page->backgroundItem();
    return background && (!background->m_pixmap.isNull() || !background->m_image.isNull());
}

class OutsideFiles : public WindowFixture
{
protected:
    void SetUp() override
    {
        build();
        folder = testenv::workFolder() + QStringLiteral("/hostile");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    QString path(const QString &name) const { return folder + QLatin1Char('/') + name; }
    // Every way a picture reaches the window, with this picture.
    void refusedOnEveryPath(const QByteArray &png);

    void dropOn(QWidget *target, const QString &file, bool asUrl)
    {
        QMimeData data;
        if (asUrl)
            data.setUrls({QUrl::fromLocalFile(file)});
        else
            data.setText(file);
        const QPoint at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
    void openBackgroundDialog()
    {
        window->initBackgroundSetting();
        ASSERT_NE(window->backgroundSetting(), nullptr);
    }

    QString folder;
};

} // namespace

// Every way a picture reaches the window reads its size first: the huge
// picture is refused on each (with the diagnostic of the one check), and
// the process's peak memory does not grow by anything like its 1.6 GB; so
// is an icon named as a PNG that announces 16 x 16 and holds a 16-bit PNG
// of 537 MB.
TEST_F(OutsideFiles, AHugePictureIsRefusedOnEveryPath)
{
    const long before = hostile::peakMiB();
    for (const QByteArray &png :
         {hostile::theHugePng(), hostile::iconHolding(hostile::hugePng(8192, 8193, 16, 6))})
        refusedOnEveryPath(png);
    // The largest picture any one file may make us decode is 512 MiB; these
    // are refused before anything is allocated for them.
    EXPECT_LT(hostile::peakMiB() - before, 256);
}

void OutsideFiles::refusedOnEveryPath(const QByteArray &png)
{
    ASSERT_LT(png.size(), 2 * 1024 * 1024);
    const QString picture = path("huge.png");
    ASSERT_TRUE(hostile::writeFile(picture, png));
    ASSERT_TRUE(hostile::writeFile(path("image.OVL"), nativeDocument(png, false)));
    ASSERT_TRUE(hostile::writeFile(path("background.OVL"), nativeDocument(png, true)));
    ASSERT_TRUE(hostile::writeFile(
        path("inline.svg"),
        "<svg width=\"800\" height=\"600\"><image x=\"5\" y=\"6\" xlink:href=\"data:image/png;base64,"
            + png.toBase64() + "\"/></svg>"));
    ASSERT_TRUE(hostile::writeFile(path("beside.iwb"),
                                   "<iwb><svg:svg width=\"800\" height=\"600\"><svg:image x=\"5\" y=\"6\" "
                                   "xlink:href=\"huge.png\"/></svg:svg></iwb>"));

    const struct
    {
        const char *way;
        std::function<void()> act;
        bool document = false; // a document was opened: the user is told what it lost
    } ways[] = {
        {"-f native image",
         [&] {
             window->checkArguments({"vellumo", "-f", path("image.OVL")});
         },
         true},
        {"-f native background",
         [&] {
             window->checkArguments({"vellumo", "-f", path("background.OVL")});
         },
         true},
        {"inline data: picture", [&] { window->openDataFile(path("inline.svg")); }, true},
        {"picture file of an .iwb", [&] { window->openDataFile(path("beside.iwb")); }, true},
        {"Import Image",
         [&] {
             questions.fileNames.enqueue(picture);
             window->pageAddImage();
         }},
        {"dropped on the page", [&] { dropOn(window->m_view->viewport(), picture, true); }},
        {"dropped on a corner flip", [&] { dropOn(window->m_topFlip, picture, false); }},
        {"pasted",
         [&] {
             auto *data = new QMimeData;
             data->setData(QStringLiteral("image/png"), png);
             data->setText(QStringLiteral("picture"));
             QApplication::clipboard()->setMimeData(data);
             window->ObjectActions()->pasteFromClipboard();
         }},
        {"Load Background",
         [&] {
             openBackgroundDialog();
             questions.fileNames.enqueue(picture);
             window->backgroundSetting()->pushButton_LoadBackground->click();
         }},
        {"the previewer's file replaced after it was checked",
         [&] {
             openBackgroundDialog();
             BackgroundSetting *dialog = window->backgroundSetting();
             const QString chosen = path("chosen.png");
             QImage small(40, 30, QImage::Format_RGB32);
             small.fill(Qt::green);
             ASSERT_TRUE(small.save(chosen));
             questions.fileNames.enqueue(chosen);
             dialog->pushButton_LoadBackground->click();
             ASSERT_EQ(dialog->m_imagePath, chosen);
             QFile::remove(chosen);
             ASSERT_TRUE(QFile::copy(picture, chosen));
             dialog->previewer()->updatePreview();
             ASSERT_NE(dialog->previewer()->item(), nullptr);
             EXPECT_TRUE(dialog->previewer()->item()->m_pixmap.isNull());
             // OK hands the file to the page, which reads it again.
             dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
         }},
    };

    for (const auto &way : ways) {
        window->deleteAllPages();
        questions.asked.clear();
        g_lines.clear();
        qInstallMessageHandler(keepLine);
        way.act();
        qInstallMessageHandler(nullptr);
        EXPECT_FALSE(showsPicture(window->m_currentPage)) << way.way;
        EXPECT_TRUE(g_lines.filter(QStringLiteral("Image file too large")).size() >= 1)
            << way.way << ": " << g_lines.join(QLatin1Char('\n')).left(400).toStdString();
        if (way.document) {
            ASSERT_FALSE(questions.asked.isEmpty()) << way.way;
            EXPECT_TRUE(questions.asked.last().text.contains(QStringLiteral("were left out"))) << way.way;
        }
    }
}

// Pictures a text names (<img src> in the HTML of a native text record or
// of pasted rich text, and in a copy of such a box) go through the same
// check when the text is laid out and painted: the huge one and an inline
// one are refused, the FIFO is not waited on, and the text stays.
TEST_F(OutsideFiles, PicturesNamedInTextGoThroughTheSameCheck)
{
    const QByteArray &png = hostile::theHugePng();
    const QString picture = path("huge.png");
    ASSERT_TRUE(hostile::writeFile(picture, png));
    hostile::Fifo fifo(path("pipe.png"));
    ASSERT_TRUE(fifo.made());
    const QString pictures = QStringLiteral("<img src=\"%1\"/>b<img src=\"%2\"/>")
                                 .arg(picture, QUrl::fromLocalFile(fifo.path()).toString());
    ASSERT_TRUE(hostile::writeFile(path("text.OVL"),
                                   nativeTextDocument("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">"
                                                      "<html><body><p>a"
                                                      + pictures.toLatin1() + "c</p></body></html>")));
    const struct
    {
        const char *way;
        std::function<void()> act;
    } ways[] = {
        {"-f native text",
         [&] {
             window->checkArguments({"vellumo", "-f", path("text.OVL")});
         }},
        {"pasted rich text",
         [&] {
             ShapeTextItem *box = window->m_currentPage->addTextItem(QPointF(100, 100));
             window->m_currentPage->addItem(box);
             auto *data = new QMimeData;
             data->setHtml(QStringLiteral("<p>a") + pictures
                           + QStringLiteral("<img src=\"data:image/png;base64,")
                           + QString::fromLatin1(png.toBase64()) + QStringLiteral("\"/>c</p>"));
             QApplication::clipboard()->setMimeData(data);
             box->appPaste();
         }},
    };
    const long before = hostile::peakMiB();
    for (const auto &way : ways) {
        window->deleteAllPages();
        g_lines.clear();
        qInstallMessageHandler(keepLine);
        way.act();
        QList<ShapeTextItem *> boxes;
        for (QGraphicsItem *item : window->m_currentPage->items())
            if (auto *box = dynamic_cast<ShapeTextItem *>(item))
                boxes << box;
        ASSERT_EQ(boxes.size(), 1) << way.way;
        // Laid out, painted, and copied as Duplicate Page copies it.
        boxes.first()->document()->size();
        window->m_view->grab();
        const ShapeTextItem copy(*boxes.first(), window->m_currentPage);
        copy.document()->size();
        qInstallMessageHandler(nullptr);
        EXPECT_FALSE(fifo.waitedOn()) << way.way;
        EXPECT_EQ(boxes.first()->toPlainText().remove(QChar::ObjectReplacementCharacter),
                  QStringLiteral("abc"))
            << way.way;
        EXPECT_EQ(copy.toPlainText(), boxes.first()->toPlainText()) << way.way;
        EXPECT_GE(g_lines.filter(QStringLiteral("Image file too large")).size(), 1)
            << way.way << ": " << g_lines.join(QLatin1Char('\n')).left(400).toStdString();
        EXPECT_GE(g_lines.filter(QStringLiteral("not a regular file")).size(), 1) << way.way;
    }
    EXPECT_LT(hostile::peakMiB() - before, 256);
}

// A FIFO where a file is expected: refused at once, with a message where the
// user acted, and the open document is what it was.
TEST_F(OutsideFiles, AFifoNeverHoldsTheWindow)
{
    const struct
    {
        const char *way;
        const char *name;
        bool message; // the user acted and is told
        std::function<void(const QString &)> act;
    } ways[] = {
        {"a second start forwards it", "pipe.OVL", true, [&](const QString &p) { window->handleMessage(p); }},
        {"-f", "pipe.OVL", true,
         [&](const QString &p) {
             window->checkArguments({"vellumo", "-f", p});
         }},
        {"-f interchange", "pipe.iwb", true,
         [&](const QString &p) {
             window->checkArguments({"vellumo", "-f", p});
         }},
        {"File > Open", "pipe.OVL", true,
         [&](const QString &p) {
             questions.fileNames.enqueue(p);
             window->openFile();
         }},
        {"-m recording", "pipe.proc", true,
         [&](const QString &p) {
             window->checkArguments({"vellumo", "-m", p});
         }},
        {"a document dropped on the page", "pipe.OVL", true,
         [&](const QString &p) { dropOn(window->m_view->viewport(), p, true); }},
        {"a picture dropped on the page", "pipe.png", true,
         [&](const QString &p) { dropOn(window->m_view->viewport(), p, true); }},
        {"a picture dropped on a corner flip", "pipe.png", true,
         [&](const QString &p) { dropOn(window->m_topFlip, p, false); }},
        {"Import Image", "pipe.png", true,
         [&](const QString &p) {
             questions.fileNames.enqueue(p);
             window->pageAddImage();
         }},
        {"Load Background", "pipe.png", true,
         [&](const QString &p) {
             openBackgroundDialog();
             questions.fileNames.enqueue(p);
             window->backgroundSetting()->pushButton_LoadBackground->click();
         }},
        {"dropped on the background dialog", "pipe.png", true,
         [&](const QString &p) {
             openBackgroundDialog();
             dropOn(window->backgroundSetting(), p, false);
         }},
    };
    for (const auto &way : ways) {
        window->deleteAllPages();
        putStroke(window->m_currentPage);
        window->modified = false;
        const QString document = window->documentName;
        const int items = window->m_currentPage->items().size();
        questions.asked.clear();
        {
            hostile::Fifo fifo(path(QLatin1String(way.name)));
            ASSERT_TRUE(fifo.made());
            way.act(fifo.path());
            EXPECT_FALSE(fifo.waitedOn()) << way.way;
        }
        EXPECT_EQ(window->documentName, document) << way.way;
        EXPECT_EQ(window->m_currentPage->items().size(), items) << way.way;
        if (way.message) {
            EXPECT_FALSE(questions.asked.isEmpty()) << way.way;
        }
    }
}

// The options file is outside input too: an interval whose minutes overflow
// an int in milliseconds, or one of 0 (a timer that fires without pause),
// starts the window with an interval the Options dialog allows.
TEST_F(OutsideFiles, AutosaveIntervalsFromTheOptionsFileStayInTheDialogsRange)
{
    const struct
    {
        QVariant stored;
        int minutes;
    } cases[] = {{40000, 30},
                 {QStringLiteral("2147483647"), 30},
                 {QStringLiteral("1e300"), 30},
                 {QStringLiteral("nan"), 1},
                 {0, 1},
                 {-3, 1},
                 {QStringLiteral("soon"), 1},
                 {7, 7},
                 {QVariant(), 10}};
    for (const auto &c : cases) {
        {
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                               programName);
            if (c.stored.isValid())
                settings.setValue(QStringLiteral("Options/AutoSaveInterval"), c.stored);
            else
                settings.remove(QStringLiteral("Options/AutoSaveInterval"));
        }
        window.reset();
        build();
        EXPECT_EQ(window->options.autoSaveInterval, c.minutes) << c.stored.toString().toStdString();
        EXPECT_EQ(window->autosaveTimer->interval(), c.minutes * 60000) << c.stored.toString().toStdString();
    }
}

// An options file that is no regular file, or one far larger than options
// ever are, is not read: the window starts at once with the default
// options and says why, and what is at the path stays as it was, also
// after settings were changed and the window closed.
TEST_F(OutsideFiles, AnOptionsFileThatIsNoRegularFileIsNeitherReadNorReplaced)
{
    const QString options =
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName)
            .fileName();
    const QString config = QFileInfo(QFileInfo(options).absolutePath()).absolutePath();
    // Later tests read the options from their usual place again.
    struct Restore
    {
        QString config;
        ~Restore() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config); }
    } restore{config};
    auto changeSomethingAndClose = [&] {
        window->setCurrentMRU(path("kept.OVL"));
        QSettings().sync();
        window.reset();
    };
    const QByteArray someOptions = "[Options]\nAutoSaveInterval=7\n";

    // First read as a regular file, so that what QSettings remembers of it
    // differs from what is there next.
    window.reset();
    ASSERT_TRUE(hostile::writeFile(options, someOptions));
    build();
    ASSERT_EQ(window->options.autoSaveInterval, 7);
    window.reset();
    ASSERT_TRUE(QFile::remove(options));
    {
        hostile::Fifo fifo(options);
        ASSERT_TRUE(fifo.made());
        questions.asked.clear();
        build();
        EXPECT_FALSE(fifo.waitedOn());
        EXPECT_EQ(window->options.autoSaveInterval, kAutoSaveIntervalDefault);
        ASSERT_EQ(questions.asked.size(), 1);
        EXPECT_TRUE(questions.asked.first().text.contains(QStringLiteral("not a regular file")));
        changeSomethingAndClose();
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(options).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }

    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    const QByteArray huge = someOptions + QByteArray(int(kLargestOptionsFile), ';');
    ASSERT_TRUE(hostile::writeFile(options, huge));
    questions.asked.clear();
    build();
    EXPECT_EQ(window->options.autoSaveInterval, kAutoSaveIntervalDefault);
    EXPECT_EQ(questions.asked.size(), 1);
    changeSomethingAndClose();
    QFile kept(options);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), huge);
}

// The pictures of one document share a budget: those beyond it are left
// out and the user is told. Shown under a small budget around the open
// (budgets nest, as a replay opening documents would); without it, all are
// read.
TEST_F(OutsideFiles, PicturesBeyondWhatOneDocumentMayHoldAreLeftOut)
{
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && small.save(&buffer, "PNG"));
    QByteArray svg = "<svg width=\"800\" height=\"600\">";
    for (int i = 0; i < 5; ++i)
        svg += "<image x=\"" + QByteArray::number(10 + 50 * i)
            + "\" y=\"6\" xlink:href=\"data:image/png;base64," + png.toBase64() + "\"/>";
    ASSERT_TRUE(hostile::writeFile(path("five.svg"), svg + "</svg>"));
    auto pictures = [this] {
        int count = 0;
        for (QGraphicsItem *item : window->m_currentPage->items())
            if (auto *shape = dynamic_cast<ShapeItem *>(item);
                shape && shape->innerPixmap() && !shape->innerPixmap()->pixmap().isNull())
                ++count;
        return count;
    };

    window->deleteAllPages();
    questions.asked.clear();
    {
        const ImageBudget three(3 * 40 * 30);
        ASSERT_TRUE(window->openDataFile(path("five.svg")));
    }
    EXPECT_EQ(pictures(), 3);
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked.first().text.contains(QStringLiteral("were left out")));

    window->deleteAllPages();
    questions.asked.clear();
    ASSERT_TRUE(window->openDataFile(path("five.svg")));
    EXPECT_EQ(pictures(), 5);
    EXPECT_TRUE(questions.asked.isEmpty());
}
