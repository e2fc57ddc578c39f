// Screen snapshots: the dialog's choices, the whole-screen grab as object or
// background (and the new-page rule), a screen that cannot be grabbed, and
// the region grabber's drags, clicks and cancels.
#include "viewfixture.h"

#include "items/shapeitem.h"
#include "menus/cwhmenumanager.h"
#include "scene/backgroundimage.h"
#include "tools/snapshotdialog.h"
#include "tools/vldesktop.h"

#include <QCheckBox>
#include <QLabel>
#include <QGraphicsPixmapItem>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace {

// A screen of four coloured quadrants with a marked pixel grid, so a region
// is recognisable by its pixels.
QImage screenPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Red and green repeat every 256 pixels, and blue numbers the tile. Pixel (300, 250) gets red
    // 44, green 250 and blue (1 + 0) * 16 = 16; at (300, 300) green is 44 and blue (1 + 4) * 16 =
    // 80. No two pixels share a colour within 1024 by 1024.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 + 4 * (y / 256)) * 16));
    return image;
}

// Makes the reply for a dialog that is run later, so both choices are captured by value. It works
// the real controls and returns the result the dialog itself reached after the click, not a fixed
// code.
std::function<int(QDialog *)> answer(bool screen, bool asObject)
{
    return [screen, asObject](QDialog *d) {
        auto *dialog = qobject_cast<SnapshotDialog *>(d);
        (screen ? dialog->ui()->screenButton : dialog->ui()->selectionButton)->setChecked(true);
        // A check box can be set from code even while it is disabled, so this also works after the
        // region choice has switched it off.
        dialog->ui()->importCheckBox->setChecked(asObject);
        dialog->ui()->goButton->click();
        return dialog->result();
    };
}

// Puts a fake screen grabber and a recording sleeper in place of the real ones, so a test decides
// what the screen shows and can look at the pauses asked for.
class Snapshot : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // The picture is as large as the fake screen, so a point on the screen is the same point
        // in the picture and regions can be compared without scaling.
        grabber.screen = screenPicture(screen.geometry.size());
    }
    // The image items of the current page.
    QList<ShapeItem *> images() const
    {
        QList<ShapeItem *> result;
        // Reads the window's current page rather than the one the test began with, because a
        // snapshot may add a page and switch to it.
        for (QGraphicsItem *item : window->m_currentPage->items())
            if (item->type() == ItemType::Shape && static_cast<ShapeItem *>(item)->m_mode == ShapeMode::Image)
                result.append(static_cast<ShapeItem *>(item));
        return result;
    }
    // Two images are equal only if their formats are too, and a pixmap may come back in another
    // one, so the format is brought to that of the fake screen.
    static QImage pixels(ShapeItem *item)
    {
        return item->innerPixmap()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Each guard is declared after the fake it points to. Members are destroyed in reverse order,
    // so a guard goes before its fake does.
    FakeScreenGrabber grabber;
    seams::ScopedInstall<ScreenGrabber> grabberGuard{&grabber};
    RecordingSleeper sleeper;
    seams::ScopedInstall<Sleeper> sleeperGuard{&sleeper};
};

// The object choice belongs to the whole screen and the hint to the region, so switching the radio
// button must swap which of the two is enabled.
TEST(SnapshotDialogForm, ChoicesEnableTheirOwnControls)
{
    SnapshotDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Take Snapshot");
    EXPECT_TRUE(dialog.captureScreen());
    EXPECT_FALSE(dialog.importAsObject());
    EXPECT_TRUE(dialog.ui()->importCheckBox->isEnabled());
    EXPECT_FALSE(dialog.ui()->hintLabel->isEnabled());
    dialog.ui()->selectionButton->setChecked(true);
    EXPECT_FALSE(dialog.captureScreen());
    EXPECT_FALSE(dialog.ui()->importCheckBox->isEnabled());
    EXPECT_TRUE(dialog.ui()->hintLabel->isEnabled());
    EXPECT_TRUE(dialog.ui()->goButton->isDefault());
}

// An empty page takes the snapshot itself, so the count stays at 1. Importing as an object also
// moves from the pen to the pointer tool.
TEST_F(Snapshot, WholeScreenAsObjectLandsOnAnEmptyPage)
{
    window->setMode(ShapeMode::Pen);
    questions.dialogAnswers.enqueue(answer(true, true));
    window->pageAddSnapshot();
    EXPECT_EQ(window->pageCount, 1);
    EXPECT_EQ(window->m_currentPage, page);
    ASSERT_EQ(images().size(), 1);
    EXPECT_EQ(pixels(images().first()), grabber.screen);
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer);
    // The window's activation change asks whether the wheel took the focus,
    // which pauses on its own.
    QVector<int> pauses = sleeper.pauses;
    pauses.removeAll(CWhMenuManager::kActivePauseMs);
    // However many activation pauses were taken out above, exactly one other pause must remain.
    EXPECT_EQ(pauses, QVector<int>({1000}));
    EXPECT_TRUE(window->isVisible());
}

// A background colour alone makes a page count as filled, just as an item does. The second case
// runs on the page the first one added, so the pages go from 1 to 2 and then from 2 to 3, and the
// checks compare with the count before.
TEST_F(Snapshot, NonEmptyPageGetsANewPageFirst)
{
    const struct
    {
        const char *name;
        std::function<void(Vellumo *, PageScene *)> fill;
    } cases[] = {
        {"background colour only",
         [](Vellumo *w, PageScene *) { w->updateBackgroundSolidColor(Qt::red, true, true, false); }},
        {"an item",
         [](Vellumo *w, PageScene *) {
             QPixmap p(10, 10);
             p.fill(Qt::red);
             w->pageAddPixmap(p);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageScene *before = window->m_currentPage;
        c.fill(window.get(), before);
        // Read after the page was filled and possibly null. The old page must still have the same
        // background item once the snapshot has gone to the new one.
        BackgroundImage *beforeItem = before->backgroundItem();
        const int pages = window->pageCount;
        window->setMode(ShapeMode::Highlighter);
        questions.dialogAnswers.enqueue(answer(true, false));
        window->pageAddSnapshot();
        EXPECT_EQ(window->pageCount, pages + 1);
        PageScene *now = window->m_currentPage;
        ASSERT_NE(now, before);
        // The new page follows directly after the one that was shown.
        EXPECT_EQ(now->pageId(), before->pageId() + 1);
        ASSERT_NE(now->backgroundItem(), nullptr);
        EXPECT_EQ(now->backgroundItem()->m_scaleMode, 1);
        EXPECT_EQ(now->backgroundItem()->m_image.size(), screen.geometry.size());
        EXPECT_EQ(before->backgroundItem(), beforeItem);
        // As background, the earlier tool comes back.
        EXPECT_EQ(window->getMode(), ShapeMode::Highlighter);
        // Qt gives a scene a tree index by default, so this shows that the added page had its
        // scene settings applied.
        EXPECT_EQ(now->itemIndexMethod(), QGraphicsScene::NoIndex);
    }
}

// The page already has a colour, so a good snapshot would have needed a new page. A failed grab
// must be noticed before that page is added, or an empty one would stay behind.
TEST_F(Snapshot, ScreenThatCannotBeGrabbedAddsNothing)
{
    window->updateBackgroundSolidColor(Qt::red, true, true, false);
    // A null image stands for a grab that failed.
    grabber.screen = QImage();
    questions.dialogAnswers.enqueue(answer(true, false));
    window->pageAddSnapshot();
    EXPECT_EQ(window->pageCount, 1);
    // The colour is kept apart from the background item: the page still has its colour although no
    // item was made.
    EXPECT_EQ(page->backgroundItem(), nullptr);
    EXPECT_TRUE(page->hasBackgroundColor());
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().text, "Image file cannot be read.");
    EXPECT_TRUE(window->isVisible());
}

// No answer is queued, so the dialog counts as cancelled. The tool has changed to the pointer all
// the same, but nothing was grabbed and no pause was asked for.
TEST_F(Snapshot, CancelledDialogLeavesThePointerAndNothingElse)
{
    window->setMode(ShapeMode::Pen);
    window->pageAddSnapshot();
    EXPECT_EQ(questions.dialogsRun, QStringList({"SnapshotDialog"}));
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer);
    EXPECT_EQ(grabber.grabs, 0);
    EXPECT_TRUE(sleeper.pauses.isEmpty());
    EXPECT_EQ(window->pageCount, 1);
}

class RegionGrab : public Snapshot
{
protected:
    // pageAddSnapshot returns while the region grabber is still open, so its window can be handed
    // to the test. A fatal check needs a function that returns nothing, so the helper uses a plain
    // one and callers that need the pointer assert it themselves.
    VLDesktop *start()
    {
        questions.dialogAnswers.enqueue(answer(false, true));
        window->pageAddSnapshot();
        VLDesktop *desktop = window->regionGrabber();
        EXPECT_NE(desktop, nullptr);
        return desktop;
    }
    void mouse(VLDesktop *d, QEvent::Type type, Qt::MouseButton button, QPoint pos)
    {
        // A release reports no button as still held, while presses and moves report the given one.
        // That is how Qt describes a real drag.
        QMouseEvent event(type, pos, d->mapToGlobal(pos), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        QApplication::sendEvent(d, &event);
    }
    // Moves through the midpoint first: from (300, 250) to (100, 50) that is (200, 150). The
    // events are delivered at once, so the result can be checked as soon as this returns.
    void dragOn(VLDesktop *d, QPoint from, QPoint to)
    {
        mouse(d, QEvent::MouseButtonPress, Qt::LeftButton, from);
        mouse(d, QEvent::MouseMove, Qt::LeftButton, (from + to) / 2);
        mouse(d, QEvent::MouseMove, Qt::LeftButton, to);
        mouse(d, QEvent::MouseButtonRelease, Qt::LeftButton, to);
    }
};

TEST_F(RegionGrab, DraggedRegionBecomesAnImageItemWithItsPixels)
{
    // A busy page: a region still goes to it, never to a new page.
    window->updateBackgroundSolidColor(Qt::red, true, true, false);
    // A QRect made from two points includes both corners, so 100 to 300 is 201 pixels, not 200.
    // The two diagonal drags must give the same region whatever their direction, and a level drag
    // from 400 to 600 gives a region 201 wide and 1 high.
    const struct
    {
        const char *name;
        QPoint from;
        QPoint to;
        QRect region;
    } cases[] = {
        {"bottom right to top left", {300, 250}, {100, 50}, QRect(QPoint(100, 50), QPoint(300, 250))},
        {"top left to bottom right", {100, 50}, {300, 250}, QRect(QPoint(100, 50), QPoint(300, 250))},
        {"horizontal only", {400, 300}, {600, 300}, QRect(400, 300, 201, 1)},
    };
    // The cases share one page, so the image items add up from pass to pass.
    int expected = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VLDesktop *desktop = start();
        ASSERT_NE(desktop, nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(desktop->geometry(), screen.geometry);
        EXPECT_TRUE(desktop->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(desktop->cursor().shape(), Qt::CrossCursor);
        dragOn(desktop, c.from, c.to);
        ++expected;
        ASSERT_EQ(images().size(), expected);
        // The new item carries exactly the region's pixels.
        QImage newest;
        // The item is found by its size. The first two cases cut the same 201 by 201 region, so
        // either of their items fits; the third is alone with 201 by 1.
        for (ShapeItem *item : images())
            if (item->innerPixmap()->pixmap().size() == c.region.size())
                newest = pixels(item);
        EXPECT_EQ(newest, grabber.screen.copy(c.region));
        EXPECT_EQ(window->regionGrabber(), nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->getMode(), ShapeMode::Pointer);
        EXPECT_EQ(window->pageCount, 1);
    }
}

// A press and release on one point is no selection. The grabber must stay open and still accept a
// proper drag afterwards.
TEST_F(RegionGrab, ClickWithoutDragKeepsTheGrabberOpen)
{
    VLDesktop *desktop = start();
    ASSERT_NE(desktop, nullptr);
    mouse(desktop, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(50, 50));
    mouse(desktop, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(50, 50));
    EXPECT_EQ(window->regionGrabber(), desktop);
    EXPECT_TRUE(images().isEmpty());
    dragOn(desktop, QPoint(10, 10), QPoint(20, 30));
    EXPECT_EQ(images().size(), 1);
}

TEST_F(RegionGrab, EscapeAndRightButtonAddNothing)
{
    const struct
    {
        const char *name;
        std::function<void(VLDesktop *)> cancel;
    } cases[] = {
        {"escape", [](VLDesktop *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"right button",
         [this](VLDesktop *d) { mouse(d, QEvent::MouseButtonPress, Qt::RightButton, QPoint(40, 40)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each pass, because the cancel before it left the pointer tool active.
        window->setMode(ShapeMode::Pen);
        // The window forgets the grabber at once, but the object itself is deleted later. A
        // QPointer turns null at that moment, where a plain pointer would dangle.
        QPointer<VLDesktop> desktop = start();
        ASSERT_TRUE(desktop);
        c.cancel(desktop);
        EXPECT_EQ(window->regionGrabber(), nullptr);
        EXPECT_TRUE(images().isEmpty());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->getMode(), ShapeMode::Pointer);
        // Runs the event loop until the deferred deletion has happened, and fails if the grabber
        // is never destroyed.
        QTRY_VERIFY(desktop.isNull());
    }
}

} // namespace
