// What a document carries besides strokes, shapes, texts and images: page
// backgrounds (colour, gradient, picture, grid), Flash clips, and the pages
// an opened document hands to a running meeting.
#include "documentfixture.h"
#include "items/shapepenitem.h"
#include "items/webviewitem.h"
#include "meeting/statemanager.h"
#include "scene/backgroundimage.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"
#include "storage/cnativeformat.h"
#include "storage/vellumofilemanager.h"

#include <fakeseams.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

namespace {

// Reads the file as raw bytes, so saved documents can be compared byte for byte, zero bytes
// included.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Plays the running meeting: sendPage only notes the page, so sent holds the pages in the order
// they were handed over. The pointers are not owned and are good only while the window keeps its
// pages.
class RecordingMeeting : public StateManager
{
public:
    using StateManager::StateManager;
    void sendPage(PageScene *page) override { sent << page; }
    QList<PageScene *> sent;
};

class DocumentContent : public DocumentFixture
{
protected:
    // Builds a finished stroke directly, without switching the page to pen mode. The item has its
    // id, pen and both points before it joins the page.
    void stroke(PageScene *page, QPointF from, QPointF to)
    {
        auto *item = new ShapePenItem(ShapeMode::Pen, nullptr, page);
        item->m_id = nextItemId();
        item->setPen(QPen(Qt::black));
        item->addPoint(from);
        item->addPoint(to);
        item->refresh(nullptr, page, true);
        page->addItem(item);
    }
};

} // namespace

// Each of the five pages carries another case: solid colour, gradient, picture with grid, grid
// alone, and no background but one stroke. They are saved, read into a second window and compared
// field by field; two further saves then compare the bytes.
TEST_F(DocumentContent, EveryKindOfBackgroundComesBackAndTheSecondSaveChangesNoByte)
{
    auto w = newWindow();
    // A new window starts with one page, so four more make five.
    for (int i = 1; i < 5; ++i)
        w->addPageAfter(QString());
    const QVector<PageScene *> pages = w->getPageScenes();
    ASSERT_EQ(pages.size(), 5);

    PageScene *solid = pages.at(0);
    solid->setHasBackgroundColor(true);
    // With the background colour turned on, m_solidBackground chooses between m_solidColor and the
    // two gradient colours.
    solid->m_solidBackground = true;
    solid->m_solidColor = QColor(200, 30, 30);

    PageScene *gradient = pages.at(1);
    gradient->setHasBackgroundColor(true);
    gradient->m_solidBackground = false;
    gradient->m_gradientTopColor = QColor(10, 20, 30);
    gradient->m_gradientBottomColor = QColor(40, 50, 60);

    PageScene *picture = pages.at(2);
    QImage green(64, 48, QImage::Format_ARGB32);
    green.fill(QColor(0, 160, 0));
    // The 1 is read back as m_scaleMode and the 0.6 as m_transparency.
    picture->setBackgroundImageItem(&green, 1, 8, 0.6);
    picture->m_hasGrid = true;
    picture->setBackgroundGridLinesItem(true, QColor(0, 0, 255), 2, 4, 0.5, QSize(241, 151), 2);

    PageScene *grid = pages.at(3);
    grid->m_hasGrid = true;
    // The third argument is read back as m_lineWidth and the last as m_gridStyle: 3 and 1 here,
    // while the picture page has 2 for both and could not tell them apart.
    grid->setBackgroundGridLinesItem(false, QColor(255, 0, 0), 3, 16, 1.0, QSize(241, 151), 1);
    stroke(pages.at(4), QPointF(10, 10), QPointF(50, 50));

    ASSERT_TRUE(w->saveDataFile(path("bg.OVL")));
    auto again = newWindow();
    ASSERT_TRUE(again->openDataFile(path("bg.OVL")));
    const QVector<PageScene *> read = again->getPageScenes();
    ASSERT_EQ(read.size(), 5);

    EXPECT_TRUE(read.at(0)->hasBackgroundColor());
    EXPECT_TRUE(read.at(0)->m_solidBackground);
    EXPECT_EQ(read.at(0)->m_solidColor, QColor(200, 30, 30));

    EXPECT_TRUE(read.at(1)->hasBackgroundColor());
    EXPECT_FALSE(read.at(1)->m_solidBackground);
    EXPECT_EQ(read.at(1)->m_gradientTopColor, QColor(10, 20, 30));
    EXPECT_EQ(read.at(1)->m_gradientBottomColor, QColor(40, 50, 60));

    BackgroundImage *item = read.at(2)->backgroundItem();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(read.at(2)->hasBackgroundColor());
    ASSERT_EQ(item->m_image.size(), QSize(64, 48));
    EXPECT_EQ(item->m_image.pixelColor(5, 5), QColor(0, 160, 0));
    // EXPECT_DOUBLE_EQ allows only 4 units in the last place, so a 0.6 that had passed through a
    // float, about 0.60000002, would fail.
    EXPECT_DOUBLE_EQ(item->m_transparency, 0.6);
    EXPECT_EQ(item->m_scaleMode, 1);
    EXPECT_TRUE(read.at(2)->m_hasGrid);
    EXPECT_EQ(item->m_gridStyle, 2);
    EXPECT_EQ(item->m_gridColor, QColor(0, 0, 255));
    EXPECT_EQ(item->m_lineWidth, 2);
    EXPECT_DOUBLE_EQ(item->m_gridTransparency, 0.5);

    BackgroundImage *lines = read.at(3)->backgroundItem();
    ASSERT_NE(lines, nullptr);
    // A grid without a picture still has a BackgroundImage to hold its lines; only the image in it
    // is null.
    EXPECT_TRUE(lines->m_image.isNull());
    EXPECT_TRUE(read.at(3)->m_hasGrid);
    EXPECT_EQ(lines->m_gridStyle, 1);
    EXPECT_EQ(lines->m_gridColor, QColor(255, 0, 0));
    EXPECT_EQ(lines->m_lineWidth, 3);

    EXPECT_EQ(read.at(4)->backgroundItem(), nullptr);
    EXPECT_FALSE(read.at(4)->hasBackgroundColor());
    EXPECT_EQ(itemsOf<ShapePenItem>(read.at(4)).size(), 1);

    // What the pages show: the colour and the picture are painted.
    QImage shown(1024, 768, QImage::Format_ARGB32);
    // White underneath, so red at the checked pixel can only come from the page.
    shown.fill(Qt::white);
    QPainter painter(&shown);
    read.at(0)->render(&painter);
    painter.end();
    EXPECT_EQ(shown.pixelColor(500, 400), QColor(200, 30, 30));

    // bg2 is saved from a document that was read, bg3 from bg2 read again, and these two must
    // match. The first file, saved from pages built in memory, is not part of the comparison.
    ASSERT_TRUE(again->saveDataFile(path("bg2.OVL")));
    auto third = newWindow();
    ASSERT_TRUE(third->openDataFile(path("bg2.OVL")));
    ASSERT_TRUE(third->saveDataFile(path("bg3.OVL")));
    EXPECT_EQ(readAll(path("bg2.OVL")), readAll(path("bg3.OVL")));
}

// A picture is stored under the id of its BackgroundImage, a colour alone under the fixed id
// 10000. Both ids are taken from the file itself, not from a reopened window.
TEST_F(DocumentContent, ABackgroundIsStoredUnderItsItemsIdOrTenThousandForAColour)
{
    // The id of the first object record of a saved one-page document.
    auto firstObjectId = [](const QString &file) {
        std::ifstream in(QFile::encodeName(file).toStdString(), std::ios::binary);
        CNativeFormat nf(CNativeFormat::CurrentVersion);
        // The reads must follow the file's order, as each starts where the last one stopped:
        // version, board information, page header, then the first record's header and body. The &&
        // stops at the first part that fails.
        EXPECT_TRUE(nf.readVersionType2(in) && nf.readBoardInfo(in) && nf.m_page->readPageHeader(in));
        EXPECT_TRUE(nf.m_header.Read(in, false));
        // This is checked for both documents, so a plain colour is expected in the same kind of
        // record as a picture.
        EXPECT_EQ(nf.m_header.strClassName, "CWBBgrBitmap");
        EXPECT_TRUE(nf.m_image->Read(in));
        return nf.m_image->iObjectID;
    };

    auto pictured = newWindow();
    QImage green(64, 48, QImage::Format_ARGB32);
    green.fill(QColor(0, 160, 0));
    pictured->m_currentPage->setBackgroundImageItem(&green, 1, 8, 1.0);
    BackgroundImage *item = pictured->m_currentPage->backgroundItem();
    ASSERT_NE(item, nullptr);
    // With an id of 0 on both sides the comparison below would prove little.
    ASSERT_GT(item->m_id, 0);
    ASSERT_TRUE(pictured->saveDataFile(path("picture.OVL")));
    EXPECT_EQ(firstObjectId(path("picture.OVL")), item->m_id);

    auto coloured = newWindow();
    coloured->m_currentPage->setHasBackgroundColor(true);
    coloured->m_currentPage->m_solidBackground = true;
    coloured->m_currentPage->m_solidColor = QColor(200, 30, 30);
    ASSERT_TRUE(coloured->saveDataFile(path("colour.OVL")));
    EXPECT_EQ(firstObjectId(path("colour.OVL")), 10000);
}

TEST_F(DocumentContent, FlashClipsComeBackWithTheirMovieAndWebPagesAreLeftOut)
{
    auto w = newWindow();
    PageScene *page = w->m_currentPage;
    // The explicit length of 38 is needed because the text holds a zero byte: measured as a C
    // string it would end after 18 bytes, and a loss behind the zero would go unnoticed.
    const QByteArray movie("FWS\x09 a small movie\x00 with a zero inside", 38);
    const QString moviePath = path("clip.swf");
    {
        QFile file(moviePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(movie);
    }
    // A failed ASSERT_TRUE in here leaves only the lambda, not the test; the count of clips after
    // reading then shows the missing one.
    auto addClip = [&](QPointF at) {
        auto *clip = new WebViewItem();
        ASSERT_TRUE(clip->createFlashMoviedata(moviePath));
        clip->m_width = 320;
        clip->m_height = 240;
        clip->loadData(moviePath);
        clip->m_id = nextItemId();
        clip->m_page = page;
        clip->setPos(at);
        clip->setZValue(page->getZValue());
        page->addItem(clip);
    };
    addClip(QPointF(100, 120));
    addClip(QPointF(600, 300));
    // The same item class as the clips, but named after a web page and given no movie. Saving must
    // leave it out and say so in the log.
    auto *web = new WebViewItem();
    web->setFlashFileName(QStringLiteral("notes.html"));
    web->m_id = nextItemId();
    web->setZValue(page->getZValue());
    page->addItem(web);
    stroke(page, QPointF(10, 10), QPointF(60, 60));

    ASSERT_TRUE(w->saveDataFile(path("clips.OVL")));
    EXPECT_TRUE(QString::fromUtf8(readAll(testenv::home() + QStringLiteral("/VellumoFiles/Vellumo0.log")))
                    .contains(QStringLiteral("A web page is not stored in the document: notes.html")));
    auto again = newWindow();
    ASSERT_TRUE(again->openDataFile(path("clips.OVL")));
    PageScene *read = again->m_currentPage;
    const QList<WebViewItem *> clips = itemsOf<WebViewItem>(read);
    // Three WebViewItems were on the page, and only the two clips return. The stroke was added
    // after the web page, so its return shows that leaving an item out does not cut off those
    // behind it.
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(itemsOf<ShapePenItem>(read).size(), 1);
    for (WebViewItem *clip : clips) {
        EXPECT_EQ(clip->m_fileName, moviePath);
        EXPECT_EQ(clip->m_kind, 1);
        EXPECT_EQ(clip->m_movieLength, movie.size());
        // Only the first m_movieLength bytes are compared, so m_movieData may hold more than the
        // movie.
        EXPECT_EQ(clip->m_movieData.left(movie.size()), movie);
        EXPECT_EQ(clip->m_width, 320);
        EXPECT_EQ(clip->m_height, 240);
        // What it shows is its private copy of the movie.
        EXPECT_EQ(readAll(clip->m_tempFilePath), movie);
    }
    // Checking by index also requires the clips to return in the order they were added.
    EXPECT_EQ(clips.at(0)->pos(), QPointF(100, 120));
    EXPECT_EQ(clips.at(1)->pos(), QPointF(600, 300));

    ASSERT_TRUE(again->saveDataFile(path("clips2.OVL")));
    auto third = newWindow();
    ASSERT_TRUE(third->openDataFile(path("clips2.OVL")));
    ASSERT_TRUE(third->saveDataFile(path("clips3.OVL")));
    EXPECT_EQ(readAll(path("clips2.OVL")), readAll(path("clips3.OVL")));
}

TEST_F(DocumentContent, AClipStoredBeyondThePageIsPlacedOnIt)
{
    auto w = newWindow();
    PageScene *page = w->m_currentPage;
    auto *clip = new WebViewItem();
    const QByteArray movie("FWS movie", 9);
    clip->setFlashFileName(QStringLiteral("far.swf"));
    clip->m_movieLength = movie.size();
    clip->setMoviedata(const_cast<char *>(movie.constData()), movie.size());
    clip->m_width = 320;
    clip->m_height = 200;
    clip->loadData(QStringLiteral("far.swf"));
    clip->m_id = nextItemId();
    page->addItem(clip);
    // Puts the clip wholly outside the 1024 by 768 page.
    clip->setPos(1500, 900);
    ASSERT_TRUE(w->saveDataFile(path("far.OVL")));

    auto again = newWindow();
    ASSERT_TRUE(again->openDataFile(path("far.OVL")));
    const QList<WebViewItem *> clips = itemsOf<WebViewItem>(again->m_currentPage);
    ASSERT_EQ(clips.size(), 1);
    // The clip is moved back just far enough to fit whole, into the lower right corner: 1024 - 320
    // = 704 across and 768 - 200 = 568 down.
    EXPECT_EQ(clips.first()->pos(), QPointF(1024 - 320, 768 - 200));
}

TEST_F(DocumentContent, AnOpenedDocumentReachesARunningMeetingPageByPage)
{
    auto w = newWindow();
    w->addPageAfter(QString());
    w->addPageAfter(QString());
    stroke(w->m_currentPage, QPointF(5, 5), QPointF(30, 30));
    ASSERT_TRUE(w->saveDataFile(path("three.OVL")));

    auto again = newWindow();
    auto *meeting = new RecordingMeeting(again.get());
    // The window's m_stateManager takes over the meeting, while the raw pointer stays for reading
    // sent. This must happen before the document is opened, or there would be no meeting to
    // receive its pages.
    again->m_stateManager.reset(meeting);
    ASSERT_TRUE(again->openDataFile(path("three.OVL")));
    const QVector<PageScene *> pages = again->getPageScenes();
    // Exactly one call for each page; the assertion also guards the indexing below. The pointers
    // must be the opened window's own pages, in page order.
    ASSERT_EQ(meeting->sent.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(meeting->sent.at(i), pages.at(i));
}
