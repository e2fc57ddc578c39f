// The Insert menu's image and Flash commands: the file dialog's question,
// where it starts, what a chosen file adds and what a cancel leaves.
#include "viewfixture.h"

#include "base/helpers.h"
#include "items/shapeitem.h"
#include "items/webviewitem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Tests feed the file dialog through questions: a name put in fileNames is the next answer, an
// empty queue counts as cancel, and openFilesAsked keeps what was asked.
class InsertContent : public ViewFixture
{
protected:
    QString writeImage(const QString &folder, const QString &name, QSize size)
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so can't stand in
        // a function that returns a string.
        EXPECT_TRUE(QDir(dir.path()).mkpath(folder));
        const QString path = dir.filePath(folder + "/" + name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QList<ShapeItem *> images() const
    {
        QList<ShapeItem *> result;
        // Imported pictures are ShapeItems too, told apart from drawn shapes by their Image mode.
        for (ShapeItem *item : itemsOf<ShapeItem>(ItemType::Shape))
            if (item->m_mode == ShapeMode::Image)
                result.append(item);
        return result;
    }

    QTemporaryDir dir;
};

TEST_F(InsertContent, ImageDialogStartsInTheFolderOfTheLastImport)
{
    // Read before the first import, which changes it. The test thus needs no fixed starting
    // folder.
    const QString startFolder = lastFileFolder();
    const QString first = writeImage("first", "one.png", QSize(120, 80));
    const QString second = writeImage("second", "two.png", QSize(60, 40));

    // A mode other than Pointer, so that the check after the import proves a real switch.
    window->setMode(ShapeMode::Pen);
    questions.fileNames.enqueue(first);
    window->pageAddImage();
    ASSERT_EQ(questions.openFilesAsked.size(), 1);
    EXPECT_EQ(questions.openFilesAsked[0].caption, "Import Image");
    EXPECT_EQ(questions.openFilesAsked[0].dir, startFolder);
    EXPECT_EQ(questions.openFilesAsked[0].filter,
              "Images (*.jpg *.jpeg *.png *.xpm *.bmp *.gif *.tif *.tiff *.ico)");
    ASSERT_EQ(images().size(), 1);
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer);

    questions.fileNames.enqueue(second);
    window->pageAddImage();
    ASSERT_EQ(questions.openFilesAsked.size(), 2);
    EXPECT_EQ(questions.openFilesAsked[1].dir, QFileInfo(first).absolutePath());
    EXPECT_EQ(images().size(), 2);

    // Cancelled: nothing added, the folder stays that of the last import.
    window->pageAddImage();
    ASSERT_EQ(questions.openFilesAsked.size(), 3);
    EXPECT_EQ(questions.openFilesAsked[2].dir, QFileInfo(second).absolutePath());
    EXPECT_EQ(images().size(), 2);
    EXPECT_EQ(lastFileFolder(), QFileInfo(second).absolutePath());
}

TEST_F(InsertContent, FlashFileGoesToTheMiddleOfThePage)
{
    const QString movie = dir.filePath("clip.swf");
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("FWS");
    // Closed before the import so that the bytes are written out when the path is used.
    file.close();

    // Nothing is queued yet, so this call is cancelled and must add no item.
    window->pageAddFlashFile();
    ASSERT_EQ(questions.openFilesAsked.size(), 1);
    EXPECT_EQ(questions.openFilesAsked[0].caption, "Import Flash");
    EXPECT_EQ(questions.openFilesAsked[0].filter, "Flash (*.swf *.flv)");
    EXPECT_TRUE(itemsOf<WebViewItem>(ItemType::Web).isEmpty());

    window->setMode(ShapeMode::Pen);
    questions.fileNames.enqueue(movie);
    window->pageAddFlashFile();
    const auto webs = itemsOf<WebViewItem>(ItemType::Web);
    ASSERT_EQ(webs.size(), 1);
    const QRectF r = page->sceneRect();
    // The middle less 250 each way, which centres an item 500 wide and high: a page of 1000 by 800
    // would give (250, 150).
    EXPECT_EQ(webs[0]->pos(), QPointF(r.width() / 2 - 250, r.height() / 2 - 250));
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer);
    EXPECT_EQ(lastFileFolder(), QFileInfo(movie).absolutePath());

    // A caller with a file name asks nothing.
    window->setMode(ShapeMode::Pen);
    window->pageAddFlashFile(movie);
    // Still two questions, the cancelled one and the answered one, while the second item shows
    // that the file was added.
    EXPECT_EQ(questions.openFilesAsked.size(), 2);
    EXPECT_EQ(itemsOf<WebViewItem>(ItemType::Web).size(), 2);
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer);
}

} // namespace
