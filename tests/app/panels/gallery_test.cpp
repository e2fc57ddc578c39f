// The gallery list and panel on a small gallery tree of generated pictures.
#include "panels/gallerylistview.h"
#include "panels/gallerylistviewwidget.h"
#include "panels/gallerypanel.h"
#include "panels/panelwindow.h"

#include <gtest/gtest.h>
#include <hostileinput.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

class RecordingGalleryWindow : public GalleryWindow
{
public:
    void setImageDropped(bool dropped) override { calls << QStringLiteral("dropped %1").arg(dropped); }
    void showFlip(int which, bool show) override
    {
        calls << QStringLiteral("flip %1 %2").arg(which).arg(show);
    }
    void setDragDropBackgroundImage(const QString &path, bool fit) override
    {
        calls << QStringLiteral("background %1 %2").arg(path).arg(fit);
    }
    void setGalleryResizing(bool resizing) override { calls << QStringLiteral("resizing %1").arg(resizing); }
    void adjustGallerySize() override { calls << QStringLiteral("adjust"); }
    void closeGallery() override { calls << QStringLiteral("close"); }
    QStringList calls;
};

void picture(const QString &path, QColor colour = Qt::red)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}

void junk(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
}

// root/Art & Design: A with 3 pictures, B with a picture, a Flash file in
// capitals and a damaged picture; Geography: a picture of its own and the
// sub-folder "Maps (2010)". The root itself lies below a folder named A.
class GalleryTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path() + QStringLiteral("/A/root");
        const QString art = root + QStringLiteral("/Art & Design");
        picture(art + QStringLiteral("/A/a1.png"));
        picture(art + QStringLiteral("/A/a2.jpg"), Qt::green);
        picture(art + QStringLiteral("/A/my.photo.png"), Qt::blue);
        picture(art + QStringLiteral("/B/b1.bmp"));
        junk(art + QStringLiteral("/B/CLOCK.SWF"));
        junk(art + QStringLiteral("/B/broken.png"));
        junk(art + QStringLiteral("/B/notes.txt"));
        picture(root + QStringLiteral("/Geography/g.png"));
        picture(root + QStringLiteral("/Geography/Maps (2010)/m.png"));
        frame = std::make_unique<GalleryListViewWidget>(&window, nullptr, root);
        frame->resize(900, 240);
        list = frame->list();
    }
    QStringList entries() const
    {
        QStringList out;
        for (int i = 0; i < frame->subfolderBox()->count(); ++i)
            out << frame->subfolderBox()->itemText(i);
        return out;
    }
    QStandardItem *itemNamed(const QString &fileName) const
    {
        QStandardItemModel *model = list->itemModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->item(row)->data(Qt::UserRole).toString().endsWith(QLatin1Char('/') + fileName))
                return model->item(row);
        return nullptr;
    }
    int shownRows() const
    {
        int shown = 0;
        for (int row = 0; row < list->itemModel()->rowCount(); ++row)
            shown += list->isRowHidden(row) ? 0 : 1;
        return shown;
    }

    QTemporaryDir temp;
    QString root;
    RecordingGalleryWindow window;
    std::unique_ptr<GalleryListViewWidget> frame;
    GalleryListView *list = nullptr;
};

} // namespace

TEST_F(GalleryTree, ACategoryListsItsSubfoldersWithCounts)
{
    frame->loadGallery(QStringLiteral("Art & Design"));
    // The damaged picture and the text file count nowhere.
    EXPECT_EQ(entries(), (QStringList{"All (5)", "A (3)", "B (2)"}));
    EXPECT_EQ(list->itemModel()->rowCount(), 5);
    EXPECT_EQ(frame->subfolderBox()->currentIndex(), 0);
    EXPECT_EQ(frame->slider()->value(), 80);
    EXPECT_EQ(list->gridSize(), QSize(100, 110));

    const QStandardItem *photo = itemNamed(QStringLiteral("my.photo.png"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->text(), QStringLiteral("my"));
    EXPECT_EQ(photo->toolTip(), QStringLiteral("my"));
    EXPECT_EQ(photo->data(Qt::UserRole).toString(), root + QStringLiteral("/Art & Design/A/my.photo.png"));
    EXPECT_EQ(photo->data(Qt::TextAlignmentRole).toInt(), 68);
    EXPECT_FALSE(photo->isEditable());
    const QStandardItem *flash = itemNamed(QStringLiteral("CLOCK.SWF"));
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->text(), QStringLiteral("CLOCK.SWF"));
    EXPECT_FALSE(flash->icon().isNull()) << "the Flash picture";
    EXPECT_EQ(itemNamed(QStringLiteral("broken.png")), nullptr);
}

// The listing decodes every picture of the folder for its thumbnail: one
// that declares 20000 x 20000 pixels (1.1 MB on disk) is left out like a
// damaged one, without being decoded.
TEST_F(GalleryTree, APictureDeclaringAHugeSizeIsLeftOutUndecoded)
{
    ASSERT_TRUE(hostile::writeFile(root + QStringLiteral("/Geography/huge.png"), hostile::theHugePng()));
    const long before = hostile::peakMiB();
    frame->loadGallery(QStringLiteral("Geography"));
    EXPECT_LT(hostile::peakMiB() - before, 256);
    EXPECT_EQ(itemNamed(QStringLiteral("huge.png")), nullptr);
    EXPECT_NE(itemNamed(QStringLiteral("g.png")), nullptr);
}

TEST_F(GalleryTree, TheSubfolderFilterLooksBelowTheCategoryOnly)
{
    frame->loadGallery(QStringLiteral("Art & Design"));
    frame->comboBoxActivated(QStringLiteral("A (3)"));
    EXPECT_EQ(list->itemCount(), 3);
    EXPECT_EQ(shownRows(), 3) << "the root's own folder A matches nothing";
    frame->comboBoxActivated(QStringLiteral("All (5)"));
    EXPECT_EQ(shownRows(), 5);

    frame->loadGallery(QStringLiteral("Geography"));
    EXPECT_EQ(entries(), (QStringList{"All (2)", "Maps (2010) (1)"}));
    frame->comboBoxActivated(QStringLiteral("Maps (2010) (1)"));
    EXPECT_EQ(list->itemCount(), 1);
    EXPECT_EQ(shownRows(), 1);
}

TEST_F(GalleryTree, ACategoryShownAgainComesFromItsCache)
{
    frame->loadGallery(QStringLiteral("Art & Design"));
    frame->slider()->setValue(40);
    const int reads = list->folderReads();
    frame->loadGallery(QStringLiteral("Art & Design"));
    EXPECT_EQ(list->folderReads(), reads) << "the category shown does nothing";
    EXPECT_EQ(frame->slider()->value(), 40);

    frame->loadGallery(QStringLiteral("Geography"));
    EXPECT_EQ(frame->slider()->value(), 80);
    QDir(root + QStringLiteral("/Art & Design/A")).removeRecursively();
    frame->loadGallery(QStringLiteral("Art & Design"));
    EXPECT_EQ(list->folderReads(), reads + 1) << "only Geography was read";
    EXPECT_EQ(list->itemModel()->rowCount(), 5);
    EXPECT_EQ(entries(), (QStringList{"All (5)", "A (3)", "B (2)"}));
    EXPECT_EQ(frame->slider()->value(), 40);
    EXPECT_EQ(list->itemModel()->item(0)->sizeHint(), QSize(60, 60));
}

TEST_F(GalleryTree, AnEmptyCategoryOffersOneEntryEachTime)
{
    frame->loadGallery(QStringLiteral("Health"));
    EXPECT_EQ(entries(), QStringList{"All (0)"});
    frame->loadGallery(QStringLiteral("Geography"));
    frame->loadGallery(QStringLiteral("Health"));
    EXPECT_EQ(entries(), QStringList{"All (0)"});
}

TEST_F(GalleryTree, TheSliderSizesIconsAndGrid)
{
    frame->loadGallery(QStringLiteral("Art & Design"));
    frame->slider()->setValue(40);
    for (int row = 0; row < list->itemModel()->rowCount(); ++row)
        EXPECT_EQ(list->itemModel()->item(row)->sizeHint(), QSize(60, 60));
    EXPECT_EQ(list->gridSize(), QSize(60, 70));
}

// The size of the blue picture (40 by 20, so twice as wide as high) as the
// list draws it.
static QSize drawnBlue(GalleryListView *list)
{
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect found;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60)
                found |= QRect(x, y, 1, 1);
        }
    return found.size();
}

TEST_F(GalleryTree, TheIconsAreDrawnAtTheSlidersSize)
{
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->loadGallery(QStringLiteral("Art & Design"));
    const struct
    {
        const char *category;
        int slider; // 0: as the category comes
        QSize drawn;
    } steps[] = {
        {"Art & Design", 0, {80, 40}},
        {"Art & Design", 60, {60, 30}},
        {"Art & Design", 40, {40, 20}},
        // Another category and back: the size it was left with.
        {"Geography", 0, {0, 0}},
        {"Art & Design", 0, {40, 20}},
        {"Art & Design", 80, {80, 40}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.category) + " " + std::to_string(step.slider));
        frame->loadGallery(QString::fromUtf8(step.category));
        if (step.slider)
            frame->slider()->setValue(step.slider);
        QTest::qWaitFor([&] { return drawnBlue(list) == step.drawn; }, 5000);
        EXPECT_EQ(drawnBlue(list), step.drawn);
        EXPECT_EQ(list->iconSize(), QSize(frame->slider()->value(), frame->slider()->value()));
    }
}

TEST_F(GalleryTree, TheDragPayloadJoinsTheFullPaths)
{
    frame->loadGallery(QStringLiteral("Art & Design"));
    const QModelIndexList rows = {itemNamed(QStringLiteral("a1.png"))->index(),
                                  itemNamed(QStringLiteral("CLOCK.SWF"))->index()};
    std::unique_ptr<QMimeData> data(list->dragData(rows));
    EXPECT_EQ(data->formats(), QStringList{"text/plain"});
    EXPECT_EQ(data->text(),
              root + QStringLiteral("/Art & Design/A/a1.png;") + root
                  + QStringLiteral("/Art & Design/B/CLOCK.SWF"));
    EXPECT_EQ(list->dragPicture({rows.at(1)}).size(), QSize(80, 80)) << "the Flash picture";
    EXPECT_EQ(list->dragPicture({rows.at(0)}).size(), QSize(80, 40));
}

TEST_F(GalleryTree, ADragStartsAfterMoreThanThreePixels)
{
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->loadGallery(QStringLiteral("Art & Design"));
    QString payload;
    int drags = 0;
    list->setDragRunner([&](QDrag *drag) {
        ++drags;
        payload = drag->mimeData()->text();
    });
    const QModelIndex first = list->itemModel()->index(0, 0);
    const QPoint at = list->visualRect(first).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    const auto moveTo = [&](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, list->viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    };
    moveTo(at + QPoint(2, 1));
    EXPECT_EQ(drags, 0) << "3 pixels";
    moveTo(at + QPoint(2, 2));
    EXPECT_EQ(drags, 1) << "4 pixels";
    EXPECT_EQ(payload, first.data(Qt::UserRole).toString());
    EXPECT_TRUE(window.calls.contains(QStringLiteral("dropped 0")));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(GalleryTree, ArrowsFollowTheScrollBar)
{
    frame->loadGallery(QStringLiteral("Art & Design"));
    QScrollBar *bar = list->horizontalScrollBar();
    bar->setRange(0, 100);
    const struct
    {
        int value;
        bool previous, next;
    } cases[] = {{0, false, true}, {50, true, true}, {100, true, false}};
    for (const auto &c : cases) {
        list->scrollbarValueChanged(c.value);
        EXPECT_EQ(!frame->previousButton()->isHidden(), c.previous) << c.value;
        EXPECT_EQ(!frame->nextButton()->isHidden(), c.next) << c.value;
    }
    // Five items reach 500 pixels: enough for a page of 480, not of 600.
    bar->setValue(0);
    list->setFixedWidth(480);
    list->updateNavigatorButtons();
    EXPECT_FALSE(frame->nextButton()->isHidden());
    list->setFixedWidth(600);
    bar->setRange(0, 100);
    list->updateNavigatorButtons();
    EXPECT_TRUE(frame->nextButton()->isHidden());
}

// --- the panel ----------------------------------------------------------------------------

class GalleryPanelTest : public GalleryTree
{
protected:
    void SetUp() override
    {
        GalleryTree::SetUp();
        panel = std::make_unique<GalleryPanel>(nullptr, &window, root, 1);
    }
    std::unique_ptr<GalleryPanel> panel;
};

TEST_F(GalleryPanelTest, BottomLayoutSizesForNormalAndFullScreen)
{
    EXPECT_EQ(panel->mainLayout()->itemAt(0)->widget(), panel->tabRow());
    panel->toggleGalleryPanel(1, false);
    EXPECT_EQ(panel->mainLayout()->itemAt(0)->widget(), panel->tabRow());
    EXPECT_EQ(panel->body()->minimumHeight(), 250);
    EXPECT_EQ(panel->bodyLayout()->contentsMargins().bottom(), 10);
    panel->toggleGalleryPanel(1, true);
    EXPECT_EQ(panel->body()->minimumHeight(), 310);
    EXPECT_EQ(panel->bodyLayout()->contentsMargins().bottom(), 70);
    EXPECT_TRUE(panel->isFullScreenLayout());
}

TEST_F(GalleryPanelTest, TheTopPositionTurnsTheRowsRound)
{
    panel->toggleGalleryPanel(0, false);
    EXPECT_EQ(panel->position(), 0);
    EXPECT_EQ(panel->mainLayout()->itemAt(0)->widget(), panel->body());
    EXPECT_EQ(panel->mainLayout()->itemAt(1)->widget(), panel->tabRow());
    EXPECT_EQ(panel->bodyLayout()->itemAt(0)->widget(), panel->listArea());
    EXPECT_EQ(panel->bodyLayout()->itemAt(1)->widget(), panel->categoryRow());
    EXPECT_TRUE(panel->tab()->styleSheet().contains(QStringLiteral("GalleryTabTop")));
    EXPECT_EQ(panel->body()->level(), 0);
    const QString selected = panel->categoryBar()->selectedButton()->styleSheet();
    EXPECT_TRUE(selected.contains(QStringLiteral("border-bottom-left-radius: 6px")));
    EXPECT_TRUE(selected.contains(QStringLiteral("border-top-left-radius: 0px")));
    // And back.
    panel->toggleGalleryPanel(1, false);
    EXPECT_EQ(panel->mainLayout()->itemAt(0)->widget(), panel->tabRow());
    EXPECT_EQ(panel->bodyLayout()->itemAt(0)->widget(), panel->categoryRow());
}

TEST_F(GalleryPanelTest, TheFirstCategoryIsShownOnce)
{
    panel->loadGallery();
    GalleryListView *view = panel->listFrame()->list();
    EXPECT_EQ(view->currentCategory(), QStringLiteral("Art & Design"));
    panel->categoryBar()->button(1)->click();
    EXPECT_EQ(view->currentCategory(), QStringLiteral("Geography"));
    EXPECT_EQ(panel->categoryBar()->selectedButton(), panel->categoryBar()->button(1));
    panel->loadGallery();
    EXPECT_EQ(view->currentCategory(), QStringLiteral("Geography"));
    const int reads = view->folderReads();
    panel->categoryBar()->button(1)->click();
    EXPECT_EQ(view->folderReads(), reads);
}

TEST_F(GalleryPanelTest, TheTabMarksAResizeAndItsEnd)
{
    QTest::mousePress(panel->tab(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 7));
    EXPECT_EQ(panel->pressY(), 7);
    QTest::mouseRelease(panel->tab(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 7));
    EXPECT_EQ(window.calls, (QStringList{"resizing 1", "resizing 0", "adjust"}));
    panel->closeButton()->click();
    EXPECT_EQ(window.calls.last(), QStringLiteral("close"));
}
