// Snapshots on a real X server with the real grabber, over a pattern that
// the X server paints itself (the root window's background): vellumo's own
// windows are absent from the picture; a region dragged with real pointer
// input becomes an image item with exactly that region's pixels.
#include "items/shapeitem.h"
#include "scene/backgroundimage.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"
#include "tools/snapshotdialog.h"
#include "tools/vldesktop.h"

#include <fakeseams.h>
#include <realinput.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsPixmapItem>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <X11/Xlib.h>

#include <memory>

namespace {

// Paints a four-colour tile pattern on the root window, takes snapshots through the main window
// and counts the pixels that differ from the pattern, so a count of 0 shows that no other window
// is in the picture. Each test queues its answer to the snapshot dialog before it calls
// pageAddSnapshot(). A whole-screen snapshot is checked as soon as that call returns. A region
// snapshot leaves a grabber open, which the test drives with pointer or key input and then waits
// for.
constexpr int kTile = 64;

// The colour of the root pattern at a screen pixel: four quadrants of a
// 64-pixel tile, each with its own colour.
QRgb patternAt(int x, int y)
{
    static const QRgb colours[4] = {qRgb(200, 40, 40), qRgb(40, 200, 40), qRgb(40, 40, 200),
                                    qRgb(220, 220, 40)};
    // Each comparison counts as 0 or 1, so the sum picks one of four: (40, 10) gives 1, green, and
    // (40, 40) gives 1 + 2 = 3, yellow. Coordinates must not be negative, because -1 % 64 is -1
    // and would fall in the wrong half.
    return colours[((x % kTile) >= kTile / 2) + 2 * ((y % kTile) >= kTile / 2)];
}

// Gives the root window a tiled background pixmap; the X server repaints it
// wherever a window goes away.
class RootPattern
{
public:
    RootPattern() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        const Window root = RootWindow(m_display, screen);
        const Pixmap tile = XCreatePixmap(m_display, root, kTile, kTile, DefaultDepth(m_display, screen));
        GC gc = XCreateGC(m_display, tile, 0, nullptr);
        for (int q = 0; q < 4; ++q) {
            // q % 2 is the column and q / 2 the row: q = 3 gives the corner (32, 32), for which
            // patternAt() returns colour 3. Asking patternAt() keeps the painted tile and the
            // expected pixels the same.
            const QRgb c = patternAt((q % 2) * kTile / 2, (q / 2) * kTile / 2);
            // Packs the colour as 0xRRGGBB, so (200, 40, 40) becomes 0xc82828. This needs a screen
            // whose pixel values have that layout.
            XSetForeground(m_display, gc, (qRed(c) << 16) | (qGreen(c) << 8) | qBlue(c));
            XFillRectangle(m_display, tile, gc, (q % 2) * kTile / 2, (q / 2) * kTile / 2, kTile / 2,
                           kTile / 2);
        }
        XFreeGC(m_display, gc);
        XSetWindowBackgroundPixmap(m_display, root, tile);
        // The server keeps what it needs for the background, so the client can give up its own
        // handle at once.
        XFreePixmap(m_display, tile);
        // Setting a background repaints nothing by itself; clearing the window brings the tiles
        // up.
        XClearWindow(m_display, root);
        // Qt talks to the server over a connection of its own, so the pattern must be finished
        // here before any window is shown there.
        XSync(m_display, False);
    }
    ~RootPattern()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }

private:
    Display *m_display;
};

// Pixels of a picture that differ from the root pattern at its place.
int foreignPixels(const QImage &picture, QPoint origin)
{
    // One known 32-bit format for all sources; the mask below then drops the unused top byte. A
    // null image has no pixels and counts 0, which is why the image item checks compare the size
    // too.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int foreign = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != (patternAt(origin.x() + x, origin.y() + y) & 0xffffff))
                ++foreign;
    return foreign;
}

// Builds the reply that operates the snapshot dialog. The flags are captured by value because the
// reply runs after this function has returned.
std::function<int(QDialog *)> answer(bool screen, bool asObject)
{
    return [screen, asObject](QDialog *d) {
        auto *dialog = qobject_cast<SnapshotDialog *>(d);
        (screen ? dialog->ui()->screenButton : dialog->ui()->selectionButton)->setChecked(true);
        dialog->ui()->importCheckBox->setChecked(asObject);
        // click() runs the connected slots before it returns, so the result read next is already
        // set.
        dialog->ui()->goButton->click();
        return dialog->result();
    };
}

class RealSnapshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pattern.ok());
        window = std::make_unique<Vellumo>();
        window->resize(800, 600);
        window->show();
        // The window must really be on the screen, or its absence from the picture would prove
        // nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QList<ShapeItem *> images() const
    {
        QList<ShapeItem *> result;
        // Looks at the current page only. The type test has to come first, since the cast is valid
        // for shape items alone.
        for (QGraphicsItem *item : window->m_currentPage->items())
            if (item->type() == ItemType::Shape && static_cast<ShapeItem *>(item)->m_mode == ShapeMode::Image)
                result.append(static_cast<ShapeItem *>(item));
        return result;
    }
    // Declared before the window, so the pattern is painted before the window exists and outlives
    // it.
    RootPattern pattern;
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    RealInput input;
    std::unique_ptr<Vellumo> window;
};

TEST_F(RealSnapshot, WholeScreenShowsTheDesktopWithoutOurWindows)
{
    const QSize screen = input.screenSize();
    PageScene *first = window->m_currentPage;

    // As an object, on the empty first page.
    questions.dialogAnswers.enqueue(answer(true, true));
    window->pageAddSnapshot();
    ASSERT_EQ(window->m_currentPage, first);
    ASSERT_EQ(images().size(), 1);
    const QImage object = images().first()->innerPixmap()->pixmap().toImage();
    EXPECT_EQ(object.size(), screen);
    EXPECT_EQ(foreignPixels(object, QPoint(0, 0)), 0);
    EXPECT_TRUE(window->isVisible());

    // As the background: the page is not empty any more, so a new page.
    window->setMode(ShapeMode::Highlighter);
    questions.dialogAnswers.enqueue(answer(true, false));
    window->pageAddSnapshot();
    PageScene *second = window->m_currentPage;
    ASSERT_NE(second, first);
    EXPECT_EQ(window->pageCount, 2);
    ASSERT_NE(second->backgroundItem(), nullptr);
    EXPECT_EQ(second->backgroundItem()->m_scaleMode, 1);
    EXPECT_EQ(foreignPixels(second->backgroundItem()->m_image, QPoint(0, 0)), 0);
    EXPECT_EQ(window->getMode(), ShapeMode::Highlighter);
}

TEST_F(RealSnapshot, DraggedRegionWithRealPointer)
{
    const struct
    {
        const char *name;
        QPoint from;
        QPoint to;
        // A QRect made from two points includes both: 310 - 101 + 1 = 210 wide and 250 - 43 + 1 =
        // 208 high. Likewise 150 to 420 is 271 wide, and a level drag is still 1 pixel high.
        QRect region;
    } cases[] = {
        {"bottom right to top left", {310, 250}, {101, 43}, QRect(QPoint(101, 43), QPoint(310, 250))},
        {"horizontal only", {150, 200}, {420, 200}, QRect(150, 200, 271, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = images().size();
        questions.dialogAnswers.enqueue(answer(false, false));
        window->pageAddSnapshot();
        VLDesktop *desktop = window->regionGrabber();
        ASSERT_NE(desktop, nullptr);
        // Real pointer events go to whatever window lies under them, so the grabber has to be up
        // before the first one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(desktop));
        input.pointer(MouseInjector::Move, c.from);
        input.pointer(MouseInjector::Move | MouseInjector::LeftDown, c.from);
        input.pointer(MouseInjector::Move, (c.from + c.to) / 2);
        input.pointer(MouseInjector::Move, c.to);
        input.pointer(MouseInjector::Move | MouseInjector::LeftUp, c.to);
        // The events arrive through the X server, so the image appears only after the event loop
        // has run. Both cases share a page, hence the count relative to before.
        QTRY_COMPARE_WITH_TIMEOUT(images().size(), before + 1, 5000);
        QImage grabbed;
        // In the second case the first image is still on the page; the sizes 210 by 208 and 271 by
        // 1 tell them apart.
        for (ShapeItem *item : images())
            if (item->innerPixmap()->pixmap().size() == c.region.size())
                grabbed = item->innerPixmap()->pixmap().toImage();
        ASSERT_EQ(grabbed.size(), c.region.size());
        EXPECT_EQ(foreignPixels(grabbed, c.region.topLeft()), 0);
        EXPECT_EQ(window->regionGrabber(), nullptr);
        QTRY_VERIFY(window->isVisible());
    }
}

TEST_F(RealSnapshot, EscapeAndRightButtonAddNothing)
{
    for (int round = 0; round < 2; ++round) {
        questions.dialogAnswers.enqueue(answer(false, false));
        window->pageAddSnapshot();
        VLDesktop *desktop = window->regionGrabber();
        ASSERT_NE(desktop, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(desktop));
        if (round == 0) {
            // Sent straight to the grabber, so this round does not depend on which window has the
            // keyboard focus.
            QTest::keyClick(desktop, Qt::Key_Escape);
        } else {
            input.pointer(MouseInjector::Move, QPoint(200, 200));
            input.pointer(MouseInjector::Move | MouseInjector::RightDown, QPoint(200, 200));
            input.pointer(MouseInjector::Move | MouseInjector::RightUp, QPoint(200, 200));
        }
        // Only once the grabber is gone is it final that no image was added.
        QTRY_COMPARE(window->regionGrabber(), nullptr);
        EXPECT_TRUE(images().isEmpty());
        QTRY_VERIFY(window->isVisible());
    }
}

} // namespace
