// The background dialog and its page previewer: filling from a page, the
// preview's composition and pixels, what OK hands to the page and in which
// order, dropped and chosen files (good, bad and hostile); and the window's
// background commands on the current page.
#include "viewfixture.h"

#include "scene/backgroundimage.h"
#include "tools/backgroundsetting.h"
#include "tools/backgroundwindow.h"
#include "tools/pagepreview.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Records the dialog's direct calls on the window.
class RecordingWindow : public BackgroundWindow
{
public:
    // The size the previewer scales against; a test changes pageRect to get other ratios.
    QRect getCurrentPageRect() const override { return pageRect; }
    void cleanCurrentBackground() override { calls << "clean"; }
    void setBackgroundSolidColor(const QColor &c, bool on, bool solid, bool grid) override
    {
        calls << QString("storeSolid %1 %2 %3 %4").arg(c.name()).arg(on).arg(solid).arg(grid);
    }
    void setBackgroundGradientColor(const QColor &a, const QColor &b, bool on, bool solid, bool grid) override
    {
        calls << QString("storeGradient %1 %2 %3 %4 %5").arg(a.name(), b.name()).arg(on).arg(solid).arg(grid);
    }
    void backgroundGridLinesSet(bool on) override { calls << QString("gridSet %1").arg(on); }
    void updateBackgroundImage(QImage *image, int mode, int, double) override
    {
        calls << QString("imageFromMemory %1x%2 mode %3").arg(image->width()).arg(image->height()).arg(mode);
    }
    void pageMenuAboutToShow() override { calls << "pageMenu"; }
    void dataUpdated() override {}

    // Five times the 241 x 151 preview: 1205 / 5 = 241 and 755 / 5 = 151.
    QRect pageRect{0, 0, 1205, 755};
    QStringList calls;
};

// CRC-32 as PNG chunks carry it, worked out bit by bit with the lowest bit first. The
// damaged-image test needs it to give an altered header a matching checksum.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        // Without the cast, a byte above 127 would be negative where char is signed, and its sign
        // bits would spoil the upper part of crc.
        crc ^= quint8(byte);
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial goes in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QImage patternImage(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Runs the real dialog against a RecordingWindow. What the dialog emits goes to `log`, what it
// calls directly goes to `window.calls`; each list keeps its own order, but nothing records how
// the two interleave. `dialog` is declared after `window` and is therefore destroyed first, while
// the window it was given still exists.
class BackgroundDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dialog = std::make_unique<BackgroundSetting>(nullptr, &window);
        QObject::connect(
            dialog.get(), &BackgroundSetting::solidColorChanged,
            [this](const QColor &c, bool on, bool solid, bool grid) {
                log << QString("solidColorChanged %1 %2 %3 %4").arg(c.name()).arg(on).arg(solid).arg(grid);
            });
        QObject::connect(dialog.get(), &BackgroundSetting::gradientColorChanged,
                         [this](const QColor &a, const QColor &b, bool on, bool solid, bool grid) {
                             log << QString("gradientColorChanged %1 %2 %3 %4 %5")
                                        .arg(a.name(), b.name())
                                        .arg(on)
                                        .arg(solid)
                                        .arg(grid);
                         });
        QObject::connect(
            dialog.get(), &BackgroundSetting::gridLinesChanged,
            [this](bool grid, const QColor &c, int width, int spacing, qreal, const QSize &size, int style) {
                log << QString("gridLinesChanged %1 %2 w%3 s%4 %5x%6 style%7")
                           .arg(grid)
                           .arg(c.name())
                           .arg(width)
                           .arg(spacing)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(style);
            });
        // Only the file name is logged, because the temporary directory differs from run to run.
        QObject::connect(dialog.get(), &BackgroundSetting::imageChanged,
                         [this](const QString &path, int mode, int, qreal opacity) {
                             log << QString("imageChanged %1 mode %2 %3")
                                        .arg(QFileInfo(path).fileName())
                                        .arg(mode)
                                        .arg(opacity);
                         });
        QObject::connect(
            dialog.get(), &BackgroundSetting::backgroundGridLinesVariables,
            [this](int style, int width, const QColor &c, int t) {
                log << QString("gridVariables %1 %2 %3 %4").arg(style).arg(width).arg(c.name()).arg(t);
            });
        QObject::connect(
            dialog.get(), &BackgroundSetting::backgroundImageVariables,
            [this](const QString &path, int mode, int t) {
                log << QString("imageVariables '%1' %2 %3").arg(QFileInfo(path).fileName()).arg(mode).arg(t);
            });
        QObject::connect(dialog.get(), &BackgroundSetting::dataUpdated, [this] { log << "dataUpdated"; });
    }

    // Fills as the window does for a page without colour or background item.
    void fillEmpty()
    {
        // While m_filling is set, changes to the controls leave the preview unbuilt (see
        // FillingBuildsOnceAtTheEnd). An empty page has nothing to show afterwards, so
        // updateImage() is not called here.
        dialog->m_filling = true;
        dialog->reset();
        dialog->m_filling = false;
    }
    void press(QDialogButtonBox::StandardButton which) { dialog->buttonBox->button(which)->click(); }
    // The suffix of the name picks the file format. A failed save is reported with EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    QString writeImage(const QString &name, QColor color, int w = 60, int h = 40)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(patternImage(w, h, color).save(path));
        return path;
    }
    QString writeBytes(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Renders the scene at one scene unit per pixel: source and target are the same rectangle, so
    // tests can use preview coordinates as pixel coordinates. Black shows through wherever the
    // scene paints nothing.
    QImage previewPixels()
    {
        QGraphicsView *view = dialog->previewer()->previewView();
        QImage image(view->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        dialog->previewer()->scene()->render(&painter, QRectF(QPointF(0, 0), view->size()),
                                             QRectF(QPointF(0, 0), view->size()));
        return image;
    }
    // A drag of a text that enters the dialog and is dropped on it.
    void dropText(const QString &text)
    {
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &enter);
        // The dialog has to accept the text on entry, even one that the drop then refuses. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &drop);
    }

    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    QTemporaryDir dir;
    RecordingWindow window;
    std::unique_ptr<BackgroundSetting> dialog;
    QStringList log;
};

TEST_F(BackgroundDialog, EmptyPageFillsTheResetState)
{
    fillEmpty();
    EXPECT_FALSE(dialog->groupBox_Color->isChecked());
    EXPECT_FALSE(dialog->groupBox_GridLines->isChecked());
    EXPECT_TRUE(dialog->radioButton_DoNotScale->isChecked());
    // The slider counts tenths of opacity: 10 is opaque, 5 gives 0.5.
    EXPECT_EQ(dialog->horizontalSlider_Transparency->value(), 10);
    EXPECT_FALSE(dialog->pushButton_RemoveImage->isEnabled());
    EXPECT_EQ(dialog->previewer()->item(), nullptr);
    EXPECT_EQ(previewPixels().pixelColor(120, 75), QColor(Qt::white));
    EXPECT_EQ(dialog->size(), QSize(820, 407));
    EXPECT_EQ(dialog->windowTitle(), "Background Settings");
}

TEST_F(BackgroundDialog, SolidColourFillsAndShows)
{
    fillEmpty();
    dialog->setPreviewBackgroundSolidColor(Qt::red, true, true, false);
    EXPECT_TRUE(dialog->groupBox_Color->isChecked());
    EXPECT_TRUE(dialog->radioButton_Solid->isChecked());
    EXPECT_TRUE(dialog->pushButton_SolidEdit->isEnabled());
    EXPECT_FALSE(dialog->pushButton_GradientEdit_1->isEnabled());
    EXPECT_FALSE(dialog->graphicsView_Gradient2->isEnabled());
    EXPECT_EQ(previewPixels().pixelColor(120, 75), QColor(Qt::red));
}

TEST_F(BackgroundDialog, GradientWithAnInvalidColourFallsBackToTheDefaultPair)
{
    fillEmpty();
    // One invalid colour discards the pair: the valid green is not kept either.
    dialog->setPreviewBackgroundGradientColor(Qt::green, QColor(), true, false, false);
    EXPECT_EQ(dialog->m_gradientColor1, QColor(85, 170, 255));
    EXPECT_EQ(dialog->m_gradientColor2, QColor(85, 0, 127));
    const QImage pixels = previewPixels();
    const QColor top = pixels.pixelColor(120, 0);
    // Row 150 is the last of 151. Green falls from 170 to 0, little more than 1 per row, which the
    // tolerance of 3 covers.
    const QColor bottom = pixels.pixelColor(120, 150);
    EXPECT_NEAR(top.red(), 85, 3);
    EXPECT_NEAR(top.green(), 170, 3);
    EXPECT_NEAR(bottom.green(), 0, 3);
    EXPECT_NEAR(bottom.blue(), 127, 3);
    // Vertical: the same across a row.
    EXPECT_EQ(pixels.pixelColor(5, 75), pixels.pixelColor(235, 75));
    // From (w / 2, 0) to (w / 2, h).
    const QBrush brush = dialog->previewer()->scene()->backgroundBrush();
    ASSERT_EQ(brush.style(), Qt::LinearGradientPattern);
    // gradient() returns null for a brush of another style, so the check above has to end the test
    // first.
    const auto *gradient = static_cast<const QLinearGradient *>(brush.gradient());
    EXPECT_EQ(gradient->start(), QPointF(120, 0));
    // The preview is 241 wide, and 241 / 2 is 120 in whole numbers; the end lies at the full
    // height of 151.
    EXPECT_EQ(gradient->finalStop(), QPointF(120, 151));
}

TEST_F(BackgroundDialog, ScaledNativeBackgroundDisablesModesUntilTheNextReset)
{
    fillEmpty();
    QImage picture = patternImage(30, 20, Qt::blue);
    BackgroundImage item(&picture, 0, 1, 1.0, QSize(800, 600), true, 1);
    dialog->m_filling = true;
    // Mode 3 selects the tile button. Cutting 9.6 to a whole number would put the slider on 9; the
    // test expects 10.
    dialog->setPreviewBackgroundExistImage(&item, 3, 9.6, true, true);
    dialog->m_filling = false;
    dialog->updateImage();
    EXPECT_TRUE(dialog->radioButton_TileRepeat->isChecked());
    EXPECT_FALSE(dialog->radioButton_TileRepeat->isEnabled());
    EXPECT_FALSE(dialog->radioButton_DoNotScale->isEnabled());
    EXPECT_EQ(dialog->horizontalSlider_Transparency->value(), 10);
    ASSERT_NE(dialog->previewer()->item(), nullptr);
    EXPECT_FALSE(dialog->previewer()->item()->m_image.isNull());
    // The next page can use both modes again.
    fillEmpty();
    EXPECT_TRUE(dialog->radioButton_TileRepeat->isEnabled());
    EXPECT_TRUE(dialog->radioButton_DoNotScale->isEnabled());
}

// Each case starts from a reset dialog, applies its setup and presses OK. Both lists must then
// match completely, so an extra, missing or reordered step fails.
TEST_F(BackgroundDialog, OkSequences)
{
    const QString picture = writeImage("pic.png", Qt::blue);
    const struct
    {
        const char *name;
        std::function<void(BackgroundSetting *)> setup;
        // The underscore avoids Qt's `signals` macro.
        QStringList signals_;
        // The chosen kind of colour travels as a signal, while the other kind is stored by a
        // direct call: solid red emits solidColorChanged and calls storeGradient with the default
        // pair. With the colour group unchecked, neither kind is stored.
        QStringList calls;
    } cases[] = {
        {"colour unchecked, nothing else",
         [](BackgroundSetting *) {},
         {"solidColorChanged #ffffff 0 0 0", "imageVariables '' 0 10", "gridVariables 0 0 #a0a0a4 10"},
         {"clean", "gridSet 0", "pageMenu"}},
        {"solid",
         [](BackgroundSetting *d) { d->setPreviewBackgroundSolidColor(Qt::red, true, true, false); },
         {"solidColorChanged #ff0000 1 1 0", "dataUpdated", "imageVariables '' 0 10",
          "gridVariables 0 0 #a0a0a4 10"},
         {"clean", "storeGradient #55aaff #55007f 1 1 0", "gridSet 0", "pageMenu"}},
        {"gradient",
         [](BackgroundSetting *d) {
             // The mirror of the solid case: the gradient is emitted and the solid colour, white
             // again after the reset, is stored directly.
             d->setPreviewBackgroundGradientColor(Qt::blue, Qt::black, true, false, false);
         },
         {"gradientColorChanged #0000ff #000000 1 0 0", "dataUpdated", "imageVariables '' 0 10",
          "gridVariables 0 0 #a0a0a4 10"},
         {"clean", "storeSolid #ffffff 1 0 0", "gridSet 0", "pageMenu"}},
        {"grid lines, no image",
         [](BackgroundSetting *d) {
             // The same settings go out in two forms. gridVariables holds the combo box indexes 3
             // and 4; gridLinesChanged holds what they stand for: lines of 10 pixels, 16 apart, in
             // one direction (the 0), with the preview's size of 241 x 151.
             d->groupBox_GridLines->setChecked(true);
             d->comboBox_Style->setCurrentIndex(3);
             d->comboBox_LineWidth->setCurrentIndex(4);
         },
         {"solidColorChanged #ffffff 0 0 1", "imageVariables '' 0 10", "dataUpdated",
          "gridVariables 3 4 #a0a0a4 10", "dataUpdated", "gridLinesChanged 0 #a0a0a4 w10 s16 241x151 style3"},
         {"clean", "gridSet 1", "pageMenu"}},
        {"image file, scaled to fit, half transparent",
         [picture](BackgroundSetting *d) { d->setPreviewBackgroundImage(picture, 2, 5.0, false, true); },
         {"solidColorChanged #ffffff 0 0 0", "imageVariables 'pic.png' 2 5", "dataUpdated",
          "imageChanged pic.png mode 2 0.5", "gridVariables 0 0 #a0a0a4 10"},
         {"clean", "gridSet 0", "pageMenu"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fillEmpty();
        c.setup(dialog.get());
        // Cleared after the setup, so that the lists hold what OK causes and nothing left from the
        // case before.
        log.clear();
        window.calls.clear();
        press(QDialogButtonBox::Ok);
        EXPECT_EQ(log, c.signals_) << log.join(" | ").toStdString();
        EXPECT_EQ(window.calls, c.calls) << window.calls.join(" | ").toStdString();
    }
}

// A picture that came with the page as an image has no file to name. OK therefore hands the QImage
// to the window directly, in its full 30 x 20 and with its mode, and emits no imageChanged.
TEST_F(BackgroundDialog, OkWithAPageImageRebuildsItFromMemory)
{
    fillEmpty();
    QImage picture = patternImage(30, 20, Qt::blue);
    BackgroundImage item(&picture, 1, 1, 1.0, QSize(800, 600), true, 1);
    dialog->setPreviewBackgroundExistImage(&item, 1, 10, false, true);
    dialog->updateImage();
    press(QDialogButtonBox::Ok);
    EXPECT_FALSE(log.join(" ").contains("imageChanged"));
    EXPECT_TRUE(window.calls.contains("imageFromMemory 30x20 mode 1"))
        << window.calls.join(" | ").toStdString();
}

TEST_F(BackgroundDialog, CancelSendsNothing)
{
    fillEmpty();
    dialog->setPreviewBackgroundSolidColor(Qt::red, true, true, true);
    dialog->groupBox_GridLines->setChecked(true);
    press(QDialogButtonBox::Cancel);
    // The lists were not cleared before, so this also shows that filling and editing the dialog
    // emit none of the logged signals.
    EXPECT_TRUE(log.isEmpty());
    // pageMenuAboutToShow() is called on Cancel as it is on OK; nothing else may reach the window.
    EXPECT_EQ(window.calls, QStringList({"pageMenu"}));
}

// One item carries grid and picture alike: it appears with the first of them, holds both once the
// other joins, and goes when neither is left.
TEST_F(BackgroundDialog, PreviewerComposition)
{
    fillEmpty();
    PagePreviewer *p = dialog->previewer();
    EXPECT_EQ(p->sizeHint(), QSize(1, 1));
    p->setBackgroundGridLines(true);
    ASSERT_NE(p->item(), nullptr);
    EXPECT_TRUE(p->item()->m_gridDrawn);
    EXPECT_TRUE(p->item()->m_pixmap.isNull());

    p->addExistImage(patternImage(50, 50, Qt::red));
    p->updatePreview();
    ASSERT_NE(p->item(), nullptr);
    EXPECT_FALSE(p->item()->m_pixmap.isNull());
    EXPECT_TRUE(p->item()->m_gridDrawn);
    // A rebuild has to replace the old item; a second one left in the scene would be painted along
    // with it.
    EXPECT_EQ(p->scene()->items().size(), 1);

    // Turned off directly, so that removing the picture leaves nothing to draw.
    p->m_gridOn = false;
    p->removeBackgroundImage();
    EXPECT_EQ(p->item(), nullptr);
    EXPECT_FALSE(dialog->pushButton_RemoveImage->isEnabled());
}

TEST_F(BackgroundDialog, PreviewerGridValues)
{
    PagePreviewer *p = dialog->previewer();
    const struct
    {
        int style;
        int width;
        bool bothDirections;
        int spacing;
        int pixels;
    } cases[] = {
        {0, 0, true, 4, 1},  {1, 1, true, 16, 2}, {2, 2, false, 4, 3},   {3, 3, false, 16, 5},
        {0, 4, true, 4, 10}, {1, 5, true, 16, 1}, {7, -1, false, 16, 1}, // an unknown style keeps the spacing
    };
    for (const auto &c : cases) {
        p->setGridLineStyle(c.style);
        p->setGridLineWidth(c.width);
        p->setBackgroundGridLines(true);
        ASSERT_NE(p->item(), nullptr);
        EXPECT_EQ(p->item()->m_gridKind, c.bothDirections) << c.style;
        EXPECT_EQ(p->item()->m_spacing, c.spacing) << c.style;
        EXPECT_EQ(p->item()->m_lineWidth, c.pixels) << c.width;
    }
    p->reset();
    // Here the spacing that an unknown style keeps is the 8 left by reset().
    p->setGridLineStyle(9);
    EXPECT_EQ(p->m_gridSpacing, 8);
}

TEST_F(BackgroundDialog, PreviewerRatioFollowsThePageView)
{
    const QString picture = writeImage("big.png", Qt::blue, 1000, 500);
    PagePreviewer *p = dialog->previewer();
    // The ratio follows the larger of page width / 241 and page height / 151, and is at least 1:
    // 2410 x 302 gives 10 and 2, so 10, and the 1000 x 500 picture shrinks to 100 x 50. A page
    // smaller than the preview leaves the picture at its own size.
    const struct
    {
        QRect page;
        int ratio;
        QSize shown;
    } cases[] = {
        {{0, 0, 1205, 755}, 5, {200, 100}},
        {{0, 0, 2410, 302}, 10, {100, 50}},
        {{0, 0, 200, 100}, 1, {1000, 500}},
    };
    for (const auto &c : cases) {
        window.pageRect = c.page;
        p->setBackgroundImageValues(picture, 0, 10);
        p->setBackgroundImage();
        ASSERT_NE(p->item(), nullptr);
        EXPECT_EQ(p->item()->m_ratio, c.ratio);
        EXPECT_EQ(p->item()->m_pixmap.size(), c.shown);
    }
}

// The preview keeps the file's picture between rebuilds; it must not show a
// stale one when the file changes or goes.
TEST_F(BackgroundDialog, PreviewFollowsTheFileOnDisk)
{
    fillEmpty();
    const QString path = writeImage("photo.png", Qt::red);
    PagePreviewer *p = dialog->previewer();
    p->setBackgroundImageValues(path, 2, 10);
    p->setBackgroundImage();
    auto shown = [p] { return p->item()->m_pixmap.toImage().pixelColor(10, 10); };
    ASSERT_NE(p->item(), nullptr);
    EXPECT_EQ(p->item()->m_fileName, path);
    EXPECT_EQ(shown(), QColor(Qt::red));
    p->updatePreview();
    EXPECT_EQ(shown(), QColor(Qt::red));

    // Replaced, with the same size and a later time stamp.
    ASSERT_TRUE(patternImage(60, 40, Qt::green).save(path));
    {
        // Two saves in quick succession may get the same time stamp on a coarse file system, and
        // the dimensions are equal too, so the stamp is moved a minute ahead. QFile needs the file
        // open to set it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    p->updatePreview();
    EXPECT_EQ(shown(), QColor(Qt::green));

    // Gone: nothing to show.
    ASSERT_TRUE(QFile::remove(path));
    p->updatePreview();
    ASSERT_NE(p->item(), nullptr);
    EXPECT_TRUE(p->item()->m_pixmap.isNull());
}

TEST_F(BackgroundDialog, FillingBuildsOnceAtTheEnd)
{
    dialog->m_filling = true;
    dialog->reset();
    // Outside filling this call builds the item at once, as PreviewShowsGridPixels relies on; here
    // it must only store the values.
    dialog->setPreviewBackgroundGridLines(1, 2, Qt::red, 7.0, true);
    EXPECT_EQ(dialog->previewer()->item(), nullptr);
    dialog->m_filling = false;
    dialog->updateImage();
    ASSERT_NE(dialog->previewer()->item(), nullptr);
    // Width index 2 stands for 3 pixels; the 7.0 becomes slider position 7 and opacity 0.7.
    EXPECT_EQ(dialog->previewer()->item()->m_lineWidth, 3);
    EXPECT_DOUBLE_EQ(dialog->previewer()->item()->m_gridTransparency, 0.7);
    EXPECT_TRUE(dialog->groupBox_GridLines->isChecked());
    EXPECT_EQ(dialog->horizontalSlider_Transparency_GridLines->value(), 7);
}

TEST_F(BackgroundDialog, PreviewShowsGridPixels)
{
    fillEmpty();
    // Style 1 draws both directions, 16 apart, and width index 4 makes lines of 10 pixels, so gaps
    // remain between them.
    dialog->setPreviewBackgroundGridLines(1, 4, Qt::red, 10, true);
    const QImage pixels = previewPixels();
    int red = 0;
    // A row between two horizontal lines crosses only the vertical ones.
    for (int x = 0; x < pixels.width(); ++x)
        if (pixels.pixelColor(x, 72).red() > 200 && pixels.pixelColor(x, 72).green() < 60)
            ++red;
    // More than 20 red pixels means that more than two lines of 10 were crossed; fewer than the
    // full width means that row 72 does not itself run along a horizontal line.
    EXPECT_GT(red, 20);
    EXPECT_LT(red, pixels.width());
}

TEST_F(BackgroundDialog, LoadingResetsTheSliderDroppingKeepsIt)
{
    fillEmpty();
    dialog->horizontalSlider_Transparency->setValue(4);
    // The queued name answers the file dialog that the click opens.
    questions.fileNames.enqueue(writeImage("chosen.png", Qt::green));
    dialog->pushButton_LoadBackground->click();
    EXPECT_EQ(dialog->horizontalSlider_Transparency->value(), 10);
    EXPECT_TRUE(dialog->pushButton_RemoveImage->isEnabled());
    EXPECT_TRUE(dialog->m_imagePath.endsWith("chosen.png"));

    dialog->horizontalSlider_Transparency->setValue(3);
    const QString dropped = writeImage("with blank.png", Qt::yellow);
    // FullyEncoded turns the blank in "with blank.png" into %20; the path must come back decoded.
    dropText(QUrl::fromLocalFile(dropped).toString(QUrl::FullyEncoded));
    EXPECT_EQ(dialog->m_imagePath, dropped);
    EXPECT_EQ(dialog->horizontalSlider_Transparency->value(), 3);
    ASSERT_NE(dialog->previewer()->item(), nullptr);
    EXPECT_DOUBLE_EQ(dialog->previewer()->item()->m_transparency, 0.3);
    EXPECT_TRUE(dialog->windowTitle().endsWith(" -Drag File"));

    // A plain absolute path works too.
    const QString plain = writeImage("plain.png", Qt::cyan);
    dropText(plain);
    EXPECT_EQ(dialog->m_imagePath, plain);
}

// A good picture is set first so that a refusal can be seen: after each bad text, path and preview
// must still be those of good.png.
TEST_F(BackgroundDialog, BadDropsAndDamagedImagesChangeNothing)
{
    fillEmpty();
    const QString good = writeImage("good.png", Qt::blue);
    dropText(good);
    ASSERT_EQ(dialog->m_imagePath, good);

    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        patternImage(200, 200, Qt::red).save(&buffer, "PNG");
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        patternImage(200, 200, Qt::red).save(&buffer, "JPG");
    }
    // A PNG whose header (with a correct checksum) announces 100000 x 100000.
    QByteArray huge = png;
    // Writes the highest byte first, as PNG stores its numbers. Writing detaches `huge` from the
    // implicitly shared `png`, which stays unchanged for the truncated file below.
    const auto put32 = [&huge](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            huge[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    // After 8 bytes of signature and 4 of length, the IHDR type stands at 12, so the width is at
    // 16 and the height at 20.
    put32(16, 100000);
    put32(20, 100000);
    // The checksum covers 4 type bytes and 13 data bytes, 17 from offset 12, and sits right behind
    // them at 29. With it correct, the header cannot be turned down for a mismatch, and the
    // announced size itself is put to the test.
    put32(29, crc32(huge.mid(12, 17)));

    // The list goes from texts that name no absolute local path, over paths that do not or cannot
    // exist (5000 characters, an embedded null, plain or as %00), to files that exist but hold no
    // usable picture.
    const QStringList texts = {
        "",
        "   ",
        "://",
        "file://",
        "http://example.invalid/a.png",
        "smb://server/share/a.png",
        "relative/a.png",
        "a.png",
        "file:///no/such/file.png",
        "/no/such/file.png",
        QString("/tmp/") + QString(5000, 'x') + ".png",
        QString("/tmp/a") + QChar(0) + "b.png",
        "file:///tmp/%00.png",
        writeBytes("empty.png", QByteArray()),
        writeBytes("truncated.png", png.left(png.size() / 3)),
        writeBytes("truncated.jpg", jpeg.left(jpeg.size() / 4)),
        writeBytes("huge.png", huge),
        writeBytes("text.png", "this is not a picture"),
    };
    for (const QString &text : texts) {
        // Tried twice: performDrag() must return false, and the full drag and drop must not change
        // anything either.
        EXPECT_FALSE(dialog->performDrag(text)) << text.left(80).toStdString();
        dropText(text);
        EXPECT_EQ(dialog->m_imagePath, good) << text.left(80).toStdString();
        ASSERT_NE(dialog->previewer()->item(), nullptr);
        EXPECT_EQ(dialog->previewer()->item()->m_fileName, good);
    }
    // Chosen through "Load Background" the same files change nothing either.
    for (const char *name : {"empty.png", "truncated.png", "truncated.jpg", "huge.png"}) {
        questions.fileNames.enqueue(dir.filePath(name));
        dialog->pushButton_LoadBackground->click();
        EXPECT_EQ(dialog->m_imagePath, good) << name;
    }
}

TEST_F(BackgroundDialog, ScaleModeButtons)
{
    fillEmpty();
    // The stored mode: nothing at all.
    dialog->radioButton_DoNotScale->click();
    // A click that was passed on would have replaced the previewer's initial 1; the dialog's own
    // mode after a reset is the 0 that OK reports in OkSequences.
    EXPECT_EQ(dialog->previewer()->m_scaleMode, 1);
    // Another mode with no image: only the mode changes.
    dialog->radioButton_ScaleToFit->click();
    EXPECT_EQ(dialog->m_scaleMode, 2);
    EXPECT_EQ(dialog->previewer()->m_scaleMode, 2);
    EXPECT_EQ(dialog->previewer()->item(), nullptr);
}

// --- the window's background commands -----------------------------------------

class WindowBackground : public ViewFixture
{
protected:
    QTemporaryDir dir;
};

TEST_F(WindowBackground, GradientRunsTopToBottomOverThePage)
{
    window->updateBackgroundGradientColor(Qt::blue, Qt::black, true, false, false);
    const QBrush brush = page->backgroundBrush();
    ASSERT_EQ(brush.style(), Qt::LinearGradientPattern);
    const auto *gradient = static_cast<const QLinearGradient *>(brush.gradient());
    const QRectF r = page->sceneRect();
    // Both ends use whole numbers: the width is cut to an int before it is halved, so an odd width
    // loses its half pixel.
    EXPECT_EQ(gradient->start(), QPointF(int(r.width()) / 2, 0));
    EXPECT_EQ(gradient->finalStop(), QPointF(int(r.width()) / 2, int(r.height())));
    EXPECT_EQ(gradient->stops().first().second, QColor(Qt::blue));
    EXPECT_EQ(gradient->stops().last().second, QColor(Qt::black));
    EXPECT_TRUE(page->hasBackgroundColor());
    EXPECT_FALSE(page->m_solidBackground);
    EXPECT_EQ(window->getCurrentBackgroundGradientColor1(), QColor(Qt::blue));
}

TEST_F(WindowBackground, DroppedImageWithAndWithoutFit)
{
    const QString path = dir.filePath("drop.png");
    ASSERT_TRUE(patternImage(80, 60, Qt::green).save(path));
    window->setDragDropBackgroundImage(path);
    ASSERT_NE(page->backgroundItem(), nullptr);
    // Without the second argument the picture gets mode 0; with `true` it gets mode 2, and its 80
    // x 60 pixels are scaled to the size of the page.
    EXPECT_EQ(page->backgroundItem()->m_scaleMode, 0);
    EXPECT_EQ(page->m_backgroundImagePath, path);
    window->setDragDropBackgroundImage(path, true);
    EXPECT_EQ(page->backgroundItem()->m_scaleMode, 2);
    EXPECT_EQ(page->backgroundItem()->m_pixmap.size(), page->sceneRect().size().toSize());

    BackgroundImage *before = page->backgroundItem();
    window->setDragDropBackgroundImage(dir.filePath("missing.png"), true);
    // The pointer must be the same: a missing file may not cost the page its present background.
    EXPECT_EQ(page->backgroundItem(), before);
}

TEST_F(WindowBackground, DialogOpensFilledFromThePageAndOkWritesBack)
{
    window->updateBackgroundSolidColor(Qt::red, true, true, false);
    // The lambda stands in for the user: it gets the dialog that pageBackgroundSet() has filled,
    // works its controls and returns the code the dialog ends with. It runs inside that call, not
    // here.
    questions.dialogAnswers.enqueue([](QDialog *d) {
        auto *dialog = qobject_cast<BackgroundSetting *>(d);
        EXPECT_TRUE(dialog->groupBox_Color->isChecked());
        EXPECT_TRUE(dialog->radioButton_Solid->isChecked());
        EXPECT_EQ(dialog->m_solidColor, QColor(Qt::red));
        EXPECT_FALSE(dialog->groupBox_GridLines->isChecked());
        EXPECT_EQ(dialog->previewer()->item(), nullptr);
        dialog->groupBox_GridLines->setChecked(true);
        dialog->comboBox_Style->setCurrentIndex(1);
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
        return dialog->result();
    });
    window->pageBackgroundSet();
    EXPECT_EQ(questions.dialogsRun, QStringList({"BackgroundSetDlg"}));
    EXPECT_TRUE(page->m_hasGrid);
    EXPECT_TRUE(page->hasBackgroundColor());
    // OK cleans the background before it writes back, so the colour survives only because the
    // dialog sends it again along with the new grid.
    EXPECT_EQ(page->m_solidColor, QColor(Qt::red));
    ASSERT_NE(page->backgroundItem(), nullptr);
    EXPECT_TRUE(page->backgroundItem()->m_gridKind);
    EXPECT_EQ(page->m_GridLinesStyle, 1);
    EXPECT_TRUE(window->modified);

    // Opened again, the page's grid comes back into the dialog.
    questions.dialogAnswers.enqueue([](QDialog *d) {
        auto *dialog = qobject_cast<BackgroundSetting *>(d);
        EXPECT_TRUE(dialog->groupBox_GridLines->isChecked());
        EXPECT_EQ(dialog->comboBox_Style->currentIndex(), 1);
        EXPECT_NE(dialog->previewer()->item(), nullptr);
        return int(QDialog::Rejected);
    });
    window->pageBackgroundSet();
}

TEST_F(WindowBackground, OptionsSetFlagIsCopiedWithThePageAndClearedByAReset)
{
    EXPECT_FALSE(page->backgroundOptionsSet());
    window->backgroundOptionsset(true);
    EXPECT_TRUE(page->backgroundOptionsSet());

    window->pageDuplicate();
    // The duplicate becomes the current page, so the window's calls below act on the copy, and
    // `page` must keep its flag.
    PageScene *copy = window->m_currentPage;
    ASSERT_NE(copy, page);
    EXPECT_TRUE(copy->backgroundOptionsSet());

    window->cleanCurrentBackground();
    EXPECT_FALSE(copy->backgroundOptionsSet());
    EXPECT_TRUE(page->backgroundOptionsSet());
    // Set again first: the reset has already cleared the flag, and `false` alone would prove
    // nothing.
    window->backgroundOptionsset(true);
    window->backgroundOptionsset(false);
    EXPECT_FALSE(copy->backgroundOptionsSet());
}

// A background taken from a file that has since gone (deleted, or replaced
// by something that is no picture) keeps its picture: the page holds it.
TEST_F(WindowBackground, BackgroundWhoseFileHasGoneSurvivesOkAndDuplicate)
{
    struct Case
    {
        const char *name;
        bool replaceWithText;
    };
    const Case cases[] = {{"deleted", false}, {"no longer an image", true}};
    for (const Case &c : cases) {
        // The second round must not start with the picture of the first still on the page.
        window->cleanCurrentBackground();
        const QString path = dir.filePath(QStringLiteral("gone-%1.png").arg(int(c.replaceWithText)));
        ASSERT_TRUE(patternImage(80, 60, Qt::magenta).save(path));
        // As OK leaves a page whose image came from a chosen file.
        window->updateBackgroundImage(path, 0, 8, 1.0);
        // Stores the path on the page, so that the dialog later meets a path whose file cannot be
        // read as a picture. Mode 0 keeps the picture at its own 80 x 60.
        window->setCurrentBackgroundImageVariables(path, 0, 10);
        ASSERT_NE(page->backgroundItem(), nullptr);
        ASSERT_EQ(page->backgroundItem()->m_pixmap.size(), QSize(80, 60));
        ASSERT_TRUE(QFile::remove(path));
        if (c.replaceWithText) {
            // The file is closed at the end of this block, before the path is used again.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }

        auto expectPicture = [&c](PageScene *on) {
            ASSERT_NE(on->backgroundItem(), nullptr) << c.name;
            const QPixmap &pixmap = on->backgroundItem()->m_pixmap;
            ASSERT_EQ(pixmap.size(), QSize(80, 60)) << c.name;
            EXPECT_EQ(pixmap.toImage().pixelColor(40, 30), QColor(Qt::magenta)) << c.name;
        };

        // A copy of the page keeps it.
        PageScene *source = page;
        window->pageDuplicate();
        ASSERT_NE(window->m_currentPage, source);
        expectPicture(window->m_currentPage);
        // Duplicating has made the copy current; the dialog below has to open on the page whose
        // background was set from the file.
        window->setPage(source->pageId());
        ASSERT_EQ(window->m_currentPage, source);

        // So does OK in the dialog without touching anything.
        questions.dialogAnswers.enqueue([&c](QDialog *d) {
            auto *dialog = qobject_cast<BackgroundSetting *>(d);
            EXPECT_NE(dialog->previewer()->item(), nullptr) << c.name;
            dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
            return dialog->result();
        });
        // OK cleans the page's background before writing it back (see OkSequences). A picture that
        // was then looked for only under its path would be lost here.
        window->pageBackgroundSet();
        expectPicture(source);
    }
}

} // namespace
