// The web item: kinds, the embedding page, temporary movie files, resizing.
#include "items/webviewitem.h"
#include "viewfixture.h"

#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QWebSettings>

namespace {

// The file is closed when the QFile goes out of scope, so the bytes are written by the time the
// caller uses the path. The name is taken as it is, quotes included.
QString makeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testenv::workFolder() + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The ending alone decides, in upper or lower case: 1 for .swf, 2 for .flv and 3 for anything
// else. "movie.swf.txt" is therefore a 3.
TEST(WebItem, KindsByName)
{
    WebViewItem item;
    const struct
    {
        const char *name;
        int kind;
    } cases[] = {
        {"a.SWF", 1}, {"b.swf", 1}, {"c.Flv", 2}, {"http://127.0.0.1/x.html", 3}, {"movie.swf.txt", 3}};
    for (const auto &c : cases) {
        item.setFlashFileName(c.name);
        EXPECT_EQ(item.m_kind, c.kind) << c.name;
    }
    EXPECT_EQ(item.m_mode, ShapeMode::Flash);
    EXPECT_EQ(item.type(), ItemType::Web);
}

TEST(WebItem, EmbeddingPageIsEscaped)
{
    WebViewItem item;
    EXPECT_FALSE(item.settings()->testAttribute(QWebSettings::PluginsEnabled));

    // The quote in the file name would end the src attribute and let the rest become an attribute
    // of its own; it must come out as &#39;. The base address ends in a slash because a relative
    // src is resolved against the last folder in it.
    const QString movie = makeFile("x' onload='alert(1).swf", "FWS");
    item.loadData(movie);
    EXPECT_EQ(item.contentHtml(),
              "<html><body><embed src='x&#39; onload=&#39;alert(1).swf' wmode='opaque' "
              "width=480 height=480></embed></body></html>");
    EXPECT_EQ(item.contentBaseUrl(), QUrl::fromLocalFile(testenv::workFolder() + "/"));

    const QString video = makeFile("talk.flv", "FLV");
    item.loadData(video);
    // For a .flv the page embeds the player from the program's folder, and the movie is passed to
    // it by its full path in flashvars.
    EXPECT_EQ(item.contentHtml(),
              QStringLiteral("<html><body><embed src='%1' flashvars='file=%2&autoplay=false' wmode='opaque' "
                             "width=480 height=480></embed></body></html>")
                  .arg(QCoreApplication::applicationDirPath() + "/OrvixFLVplayer.swf", video));
}

TEST(WebItem, MoviesGoToUniquePrivateFiles)
{
    const QString movie = makeFile("clip.swf", "FWS-bytes");
    WebViewItem a, b;
    ASSERT_TRUE(a.copyTempFlash(movie));
    ASSERT_TRUE(b.copyTempFlash(movie));
    EXPECT_NE(a.m_tempFilePath, b.m_tempFilePath);
    EXPECT_TRUE(a.m_tempFilePath.endsWith("clip.swf"));
    EXPECT_EQ(QFileInfo(a.m_tempFilePath).absolutePath(), WebViewItem::tempFolder());
    // Neither the group nor others may read the folder, so both bits have to be clear.
    EXPECT_EQ(QFileInfo(WebViewItem::tempFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    QFile copy(a.m_tempFilePath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("FWS-bytes"));
    EXPECT_FALSE(a.copyTempFlash(QString()));
    EXPECT_FALSE(a.copyTempFlash(testenv::workFolder() + "/none.swf"));

    // Bytes from a document, written out twice under one name.
    WebViewItem c, d;
    // The length is set before the data, and createFlash() then writes the file from what the item
    // holds.
    for (WebViewItem *item : {&c, &d}) {
        item->setFlashFileName("flash_temp.flv");
        QByteArray bytes("FLV-movie");
        item->m_movieLength = bytes.size();
        item->setMoviedata(bytes.data(), bytes.size());
        ASSERT_TRUE(item->createFlash());
    }
    EXPECT_NE(c.m_tempFilePath, d.m_tempFilePath);
    // The item holds one byte more than the nine handed in.
    EXPECT_EQ(c.m_movieData.size(), 10);

    WebViewItem empty;
    empty.setFlashFileName("flash_temp.flv");
    EXPECT_FALSE(empty.createFlash());
    empty.setFlashFileName("");
    empty.m_kind = 1;
    EXPECT_FALSE(empty.createFlash());
    // A file that cannot be read leaves the length at 0; the real movie, "FWS-bytes", gives 9.
    EXPECT_FALSE(empty.createFlashMoviedata(testenv::workFolder() + "/none.swf"));
    EXPECT_EQ(empty.m_movieLength, 0);
    EXPECT_TRUE(empty.createFlashMoviedata(movie));
    EXPECT_EQ(empty.m_movieLength, 9);
}

TEST(WebItem, MarkerDragsMoveTheDraggedCorner)
{
    WebViewItem item;
    item.updateSize(QRectF(100, 100, 500, 500));
    // Marker 2 is the bottom right corner: 500 + 10.7 and 500 + 20.2 become the new size, and the
    // whole-number width and height drop the fraction. Marker 0 is the top left corner, so a drag
    // by (-5, -5) moves it from (100, 100) to (95, 95).
    item.resizeFlash(10.7, 20.2, 2);
    EXPECT_EQ(item.geometry(), QRectF(100, 100, 510.7, 520.2));
    EXPECT_EQ(item.m_width, 510);
    EXPECT_EQ(item.m_height, 520);
    item.resizeFlash(-5, -5, 0);
    EXPECT_EQ(item.geometry().topLeft(), QPointF(95, 95));
    EXPECT_EQ(item.m_rect, item.geometry());
}

// A page inserted by its address, as the window inserts it: its scripts
// run, so a script's title is the page's title.
class WebItemOnPage : public ViewFixture
{};

TEST_F(WebItemOnPage, APageInsertedByAddressRunsItsScripts)
{
    const QString html = makeFile("scripted.html",
                                  "<html><head><title>static</title></head><body>"
                                  "<script>document.title = 'set by ' + 'script';</script></body></html>");
    window->pageAddFlashFile(QUrl::fromLocalFile(html).toString());
    const QList<WebViewItem *> items = itemsOf<WebViewItem>(ItemType::Web);
    ASSERT_EQ(items.size(), 1);
    WebViewItem *item = items.first();
    EXPECT_TRUE(item->settings()->testAttribute(QWebSettings::JavascriptEnabled));
    EXPECT_FALSE(item->settings()->testAttribute(QWebSettings::PluginsEnabled));
    // A spy counts only signals sent after it was made. Nothing that runs the event loop may come
    // between the insertion and this line, or the end of the load could be missed.
    QSignalSpy loaded(item, &QGraphicsWebView::loadFinished);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(30000));
    EXPECT_EQ(item->title(), QStringLiteral("set by script"));
}

} // namespace
