// The background dialog's preview rebuild with a 12-megapixel picture file
// (every control change rebuilds it; goal under 100 ms), the same picture
// dropped on the dialog (checked and decoded once), and a 1920 x 1080
// whole-screen snapshot made the page background, without the wait (goal
// under 150 ms).
#include "scene/pagescene.h"
#include "shell/vellumo.h"
#include "tools/backgroundsetting.h"
#include "tools/backgroundwindow.h"
#include "tools/pagepreview.h"
#include "tools/snapshotdialog.h"

#include <clock.h>
#include <modalquestions.h>
#include <screengrabber.h>
#include <seam.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

namespace {

class PageViewOnly : public BackgroundWindow
{
public:
    QRect getCurrentPageRect() const override { return QRect(0, 0, 1600, 900); }
    void cleanCurrentBackground() override {}
    void setBackgroundSolidColor(const QColor &, bool, bool, bool) override {}
    void setBackgroundGradientColor(const QColor &, const QColor &, bool, bool, bool) override {}
    void backgroundGridLinesSet(bool) override {}
    void updateBackgroundImage(QImage *, int, int, double) override {}
    void pageMenuAboutToShow() override {}
    void dataUpdated() override {}
};

QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    return image;
}

void BM_PreviewRebuild12MP(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.png");
    photo(4000, 3000).save(path);
    PageViewOnly window;
    BackgroundSetting dialog(nullptr, &window);
    dialog.reset();
    dialog.setPreviewBackgroundImage(path, int(state.range(0)), 10, false, true);
    PagePreviewer *previewer = dialog.previewer();
    for (auto _ : state) {
        previewer->updatePreview();
        benchmark::DoNotOptimize(previewer->item());
    }
}
BENCHMARK(BM_PreviewRebuild12MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A chosen file, as a drop on the dialog brings it: checked, decoded and
// shown. Two files take turns, so that each drop reads its file.
void BM_PreviewDropFile12MP(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString paths[] = {dir.filePath("a.png"), dir.filePath("b.png")};
    for (const QString &path : paths)
        photo(4000, 3000).save(path);
    PageViewOnly window;
    BackgroundSetting dialog(nullptr, &window);
    dialog.reset();
    int turn = 0;
    for (auto _ : state) {
        const bool dropped = dialog.performDrag(paths[turn++ % 2]);
        benchmark::DoNotOptimize(dropped);
    }
}
BENCHMARK(BM_PreviewDropFile12MP)->Unit(benchmark::kMillisecond);

class StillScreen : public ScreenGrabber
{
public:
    QPixmap grabPrimary() override { return screen; }
    QPixmap grabRect(const QRect &r) override { return screen.copy(r); }
    QPixmap screen = QPixmap::fromImage(photo(1920, 1080));
};

class NoWait : public Sleeper
{
public:
    void sleepMs(int) override {}
};

class GoAsBackground : public WidgetModalQuestions
{
public:
    int runDialog(QDialog *dialog) override
    {
        if (auto *snapshot = qobject_cast<SnapshotDialog *>(dialog))
            snapshot->ui()->screenButton->setChecked(true);
        return QDialog::Accepted;
    }
};

void BM_WholeScreenSnapshotAsBackground(benchmark::State &state)
{
    StillScreen grabber;
    seams::ScopedInstall<ScreenGrabber> grabberGuard(&grabber);
    NoWait noWait;
    seams::ScopedInstall<Sleeper> sleeperGuard(&noWait);
    GoAsBackground go;
    seams::ScopedInstall<ModalQuestions> questionsGuard(&go);
    auto window = std::make_unique<Vellumo>();
    window->show();
    QApplication::processEvents();
    for (auto _ : state) {
        // An empty page each time: the picture replaces its background.
        state.PauseTiming();
        window->cleanCurrentBackground();
        state.ResumeTiming();
        window->pageAddSnapshot();
    }
}
BENCHMARK(BM_WholeScreenSnapshotAsBackground)->Unit(benchmark::kMillisecond);

} // namespace
