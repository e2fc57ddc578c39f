// The spotlight on a screen given through the screen-facts seam.
#include "panels/spotlight.h"

#include "base/attributemanager.h"

#include <fakeseams.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds SpotLight objects directly on a faked 1920 by 1080 screen and drives them by menu
// actions, slots and synthetic mouse and key events, then compares the hole, mask, buttons and
// saved values with computed numbers. The fake screen and the scripted questions are installed
// before a test body runs, so no real display size counts and the options menu is recorded by the
// fake. Settings pass from one spotlight to the next through the shared store, which is empty at
// the start of each test. Spotlights from make() are tracked by guarded pointers, because closing
// one makes it delete itself.
class SpotLightTest : public ::testing::Test
{
protected:
    void SetUp() override { screen.geometry = QRect(0, 0, 1920, 1080); }
    // A spotlight of its own; the test deletes it unless it closed itself.
    SpotLight *make()
    {
        auto *spot = new SpotLight(&store, nullptr);
        spots << spot;
        return spot;
    }
    void TearDown() override
    {
        // The pointer of a spotlight that closed itself is already null here, and deleting null
        // does nothing. The rest go now, while the store they were given still exists.
        for (const QPointer<SpotLight> &spot : spots)
            delete spot.data();
    }
    int stored(const char *key)
    {
        // The fallback -100 is outside every stored range, so a value that was never saved can't
        // pass for a real 0.
        return store.value(QStringLiteral("SpotLight"), QString::fromLatin1(key), -100).toInt();
    }

    FakeScreenFacts screen;
    // Declared after the fake it points to, so it is destroyed first and never outlives it.
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    AttributeManager store;
    QList<QPointer<SpotLight>> spots;
};

} // namespace

TEST_F(SpotLightTest, HoleSizesFollowTheScreenHeightAndStartCentred)
{
    const struct
    {
        int size;
        // The sides are 15, 25 and 45 percent of the height: 1080 gives 162, 270 and 486.
        int across;
    } cases[] = {{0, 162}, {1, 270}, {2, 486}};
    SpotLight *spot = make();
    EXPECT_EQ(spot->geometry(), screen.geometry);
    // The square's corner is half the side up and left of the centre.
    const QRect first = spot->hole().boundingRect();
    EXPECT_NEAR(first.left(), 959 - 135, 1);
    EXPECT_NEAR(first.top(), 539 - 135, 1);
    spot->onShapeRect();
    for (const auto &c : cases) {
        // Actions are numbered without the separators: 0 to 3 set the transparency, 4 and 5 the
        // shape, 6 to 8 the size.
        spot->action(6 + c.size)->trigger();
        EXPECT_EQ(spot->hole().boundingRect(),
                  QRect(959 - c.across / 2, 539 - c.across / 2, c.across, c.across));
        EXPECT_EQ(spot->hole(), QRegion(spot->hole().boundingRect())) << "a square";
    }
    // Back to the circle: the same place and size, round.
    spot->onShapeCircle();
    EXPECT_NEAR(spot->hole().boundingRect().width(), 486, 1);
    // The point is one pixel inside the square's corner at (716, 296), so a square would contain
    // it and a circle of the same width doesn't.
    EXPECT_FALSE(spot->hole().contains(QPoint(959 - 242, 539 - 242)));
}

TEST_F(SpotLightTest, ButtonsGoWhereTheCloseButtonStaysOnTheScreen)
{
    SpotLight *spot = make();
    spot->onShapeRect();
    const int s = 23; // the close picture's width
    const struct
    {
        QPoint centre;
        const char *place;
    } cases[] = {{{959, 539}, "right, top"},
                 {{959, 60}, "right, bottom"},
                 {{1850, 539}, "left, top"},
                 {{1850, 60}, "left, bottom"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.place);
        // With the normal side of 270, a centre at x 1850 puts the box's right edge at 1984, so
        // the buttons change to the left. A centre at y 60 puts its top at -75, so they move to
        // the bottom edge.
        spot->createHole(c.centre);
        const QRect box = spot->hole().boundingRect();
        const bool right = box.right() + 2 * s + 18 < 1920;
        const bool top = box.top() >= 0;
        QPoint options, close;
        if (right && top) {
            // The options button stands next to the hole and the close button outside it, with
            // gaps of 9. For the first case the box ends at x 1093, which gives 1102 and 1134.
            options = {box.right() + 9, box.top()};
            close = {box.right() + s + 18, box.top()};
        } else if (right) {
            options = {box.right() + 9, box.bottom() - s};
            close = {box.right() + s + 18, box.bottom() - s};
        } else if (top) {
            options = {box.left() - 9 - s, box.top()};
            close = {box.left() - 2 * s - 18, box.top()};
        } else {
            options = {box.left() - 9 - s, box.bottom() - s};
            close = {box.left() - 2 * s - 18, box.bottom() - s};
        }
        EXPECT_EQ(spot->buttonPosition(0), options);
        EXPECT_EQ(spot->buttonPosition(1), close);
    }
}

TEST_F(SpotLightTest, AMoveTakingTheCentreOffTheScreenIsRefused)
{
    SpotLight *spot = make();
    const QRegion before = spot->hole();
    // The argument is an offset, not a position: 539 + 600 = 1139 lies below the last row, 1079.
    // The later move by 900 puts the centre at 1859, which is allowed although the hole then
    // reaches past the right edge.
    spot->moveHole(QPoint(0, 600));
    EXPECT_EQ(spot->hole(), before);
    spot->moveHole(QPoint(900, 0));
    EXPECT_EQ(spot->hole(), before.translated(900, 0));
    EXPECT_EQ(spot->dimmed(), QRegion(spot->rect()).subtracted(spot->hole()));
    EXPECT_EQ(spot->mask(), spot->dimmed()) << "the hole is cut out of the window";
}

TEST_F(SpotLightTest, DraggingMovesTheHoleAndHidesTheButtons)
{
    SpotLight *spot = make();
    const QRect before = spot->hole().boundingRect();
    QTest::mousePress(spot, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Built by hand so that the left button counts as held during the move. The hole follows the
    // distance from the press, (60, 20), even though the press was outside it.
    QMouseEvent move(QEvent::MouseMove, QPoint(160, 120), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(spot, &move);
    EXPECT_FALSE(spot->buttonsShown());
    EXPECT_EQ(spot->hole().boundingRect(), before.translated(60, 20));
    QTest::mouseRelease(spot, Qt::LeftButton, Qt::NoModifier, QPoint(160, 120));
    EXPECT_TRUE(spot->buttonsShown());
}

TEST_F(SpotLightTest, PaintingDarkensAllButTheHole)
{
    const struct
    {
        int level;
        int alpha;
    } cases[] = {{0, 255}, {1, 235}, {2, 204}, {3, 173}};
    SpotLight *spot = make();
    for (const auto &c : cases) {
        spot->action(c.level)->trigger();
        EXPECT_EQ(SpotLight::alphaOf(c.level), c.alpha);
        QImage image(spot->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Only DrawChildren is passed, which leaves out the window background. The transparent
        // fill therefore survives wherever the spotlight paints nothing.
        spot->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(qAlpha(image.pixel(10, 10)), c.alpha);
        EXPECT_EQ(qAlpha(image.pixel(959, 539)), 0) << "the hole shows the screen";
    }
}

TEST_F(SpotLightTest, EveryWayOfClosingSavesTheSettings)
{
    const struct
    {
        const char *how;
        std::function<void(SpotLight *)> close;
    } cases[] = {
        {"escape", [](SpotLight *s) { QTest::keyClick(s, Qt::Key_Escape); }},
        {"right press",
         [](SpotLight *s) { QTest::mousePress(s, Qt::RightButton, Qt::NoModifier, QPoint(5, 5)); }},
        {"close button",
         [](SpotLight *s) {
             QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, s->buttonPosition(1) + QPoint(3, 3));
         }},
    };
    int level = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        SpotLight *spot = make();
        spot->show();
        spot->onTransp2();
        spot->onShapeRect();
        spot->onSizeSmall();
        QSignalSpy closed(spot, &SpotLight::closeSLWnd);
        c.close(spot);
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(stored("Transparency"), level);
        EXPECT_EQ(stored("Shape"), 1);
        EXPECT_EQ(stored("Size"), 0);
        QPointer<SpotLight> gone(spot);
        // No event loop runs here, so the deferred deletion has to be delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(gone.isNull()) << "a closed spotlight deletes itself";
        // Reset so that the 1 expected in the next round can only come from that round's own
        // closing. Shape and size stay stored for the spotlight made after the loop.
        store.setValue(QStringLiteral("SpotLight"), QStringLiteral("Transparency"), 0);
    }
    // The next spotlight starts with them, centred.
    SpotLight *next = make();
    EXPECT_EQ(next->shape(), 1);
    EXPECT_EQ(next->holeSize(), 0);
    EXPECT_EQ(next->hole().boundingRect(), QRect(959 - 81, 539 - 81, 162, 162));
}

TEST_F(SpotLightTest, OptionsButtonShowsTheMenuWithTheCurrentChoices)
{
    SpotLight *spot = make();
    QTest::mousePress(spot, Qt::LeftButton, Qt::NoModifier, spot->buttonPosition(0) + QPoint(2, 2));
    ASSERT_EQ(questions.menusShown.size(), 1);
    EXPECT_EQ(questions.menusShown.first(),
              QStringLiteral("0%|10%|20%|30%||Circle|Rectangle||Small|Normal|Large"));
    EXPECT_TRUE(spot->action(0)->isChecked());
    EXPECT_TRUE(spot->action(4)->isChecked());
    EXPECT_TRUE(spot->action(7)->isChecked());
}

TEST_F(SpotLightTest, StoredValuesOutOfRangeAreReplaced)
{
    store.setValue(QStringLiteral("SpotLight"), QStringLiteral("Size"), 5);
    store.setValue(QStringLiteral("SpotLight"), QStringLiteral("Shape"), -1);
    store.setValue(QStringLiteral("SpotLight"), QStringLiteral("Transparency"), 9);
    SpotLight *spot = make();
    // A bad value falls back to the default and isn't clamped: size 5 becomes 1, not the largest
    // size 2.
    EXPECT_EQ(spot->holeSize(), 1);
    EXPECT_EQ(spot->shape(), 0);
    EXPECT_EQ(spot->transparency(), 0);
}

TEST_F(SpotLightTest, WithoutAStoreTheDefaultsApply)
{
    // This one lives on the stack and must not be closed, since closing makes a spotlight delete
    // itself. The final save only has to return without a store.
    SpotLight spot(nullptr, nullptr);
    EXPECT_EQ(spot.transparency(), 0);
    EXPECT_EQ(spot.shape(), 0);
    EXPECT_EQ(spot.holeSize(), 1);
    spot.saveSettings();
}
