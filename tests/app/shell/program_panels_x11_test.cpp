// The real program on an X server of this test's own, with a gallery tree of
// the test's own, driven by the keyboard and pointer (XTest): the gallery
// slides in with its first category, its pictures are dragged onto the page
// and onto the bottom corner flip, and the cover sheet hides the page until
// its edge is dragged. Every step is checked on the screen as the X server
// shows it.
#include "programlog.h"

#include <childprogram.h>
#include <fakepeers.h>
#include <realinput.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

namespace {

// Pure colours no part of the window uses.
const QRgb kFirst = qRgb(250, 0, 200); // first category, dropped on the page
const QRgb kBackdrop = qRgb(0, 90, 250); // first category, dropped on the flip
const QRgb kOther = qRgb(0, 250, 60); // second category: never listed

QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Where a colour shows inside an area of the screen: the bounding box of its
// pixels, and how many there are.
struct Found
{
    QRect box;
    int count = 0;
};

Found find(const QImage &image, QRgb colour, const QRect &area)
{
    Found found;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if ((line[x] & 0xffffff) != (colour & 0xffffff))
                continue;
            found.box |= QRect(x, y, 1, 1);
            ++found.count;
        }
    }
    return found;
}

bool near(QRgb a, QRgb b, int tolerance = 8)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The colour with the cover sheet's grey laid over it.
bool isDarker(QRgb seen, QRgb colour)
{
    return !near(seen, colour) && qGray(seen) < qGray(colour) + 40 && qBlue(seen) < qBlue(colour);
}

void picture(const QString &path, QRgb colour)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}

class ProgramPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A wheel answers, so that vellumo starts no real one.
        ASSERT_TRUE(wheel.listen());
        const QString root = testenv::root() + QStringLiteral("/gallery");
        picture(root + QStringLiteral("/Art & Design/Birds/first.png"), kFirst);
        picture(root + QStringLiteral("/Art & Design/backdrop.png"), kBackdrop);
        picture(root + QStringLiteral("/Geography/other.png"), kOther);
        qputenv("VELLUMO_GALLERY_DIR", QFile::encodeName(root));

        ASSERT_TRUE(program.start(QStringLiteral("vellumo")));
        ASSERT_TRUE(QTest::qWaitFor([] { return QFile::exists(programlog::path()); }, 60000))
            << qPrintable(program.output());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !input.windowOf(program.pid()).isEmpty(); }, 60000))
            << qPrintable(program.output());
        ASSERT_TRUE(input.focusWindowOf(program.pid()));
        window = input.windowOf(program.pid());
    }

    void TearDown() override { qunsetenv("VELLUMO_GALLERY_DIR"); }

    // A key press, and the wait until the screen shows its effect: the next
    // key of a walk through the menus must reach the menu it opened.
    void keyAndWait(const QKeySequence &keys)
    {
        const QImage before = screen();
        input.key(keys);
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen() != before; }, 20000))
            << qPrintable(keys.toString());
    }

    // The View menu's entry so many places below its first, chosen with the
    // keyboard: Help opens by its mnemonic, the left arrow walks to View
    // (it never opens a sub-menu on the way, as the right arrow would).
    void viewMenuEntry(int below)
    {
        // The gallery disables its own entry while it slides; an entry that
        // is disabled is passed over by the arrow keys, so the walk starts
        // only once the window has come to rest.
        QImage still = screen();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QTest::qWait(400);
                const QImage now = screen();
                const bool rest = now == still;
                still = now;
                return rest;
            },
            30000));
        keyAndWait(QKeySequence(QStringLiteral("Alt+H")));
        for (int i = 0; i < 2; ++i)
            keyAndWait(QKeySequence(Qt::Key_Left));
        // The menu may open on the entry the pointer or an earlier choice
        // left active: start from its first entry.
        const QImage opened = screen();
        input.key(QKeySequence(Qt::Key_Home));
        static_cast<void>(QTest::qWaitFor([&] { return screen() != opened; }, 2000));
        for (int i = 0; i < below; ++i)
            keyAndWait(QKeySequence(Qt::Key_Down));
        keyAndWait(QKeySequence(Qt::Key_Return));
    }

    // Waits until a colour shows inside the window (or stops showing).
    Found waitFor(QRgb colour, bool shown = true, const QRect &area = QRect())
    {
        Found found;
        const bool reached = QTest::qWaitFor(
            [&] {
                found = find(screen(), colour, area.isNull() ? window : area);
                return (found.count > 0) == shown;
            },
            30000);
        EXPECT_TRUE(reached) << qPrintable(QColor(colour).name()) << (shown ? " shown" : " gone");
        return found;
    }

    // The page view: the longest run of white across the middle of the
    // window, and down the middle of that run.
    QRect whiteArea(const QImage &image) const
    {
        auto longest = [&](QPoint from, QPoint step, int count) {
            int bestStart = 0, bestLength = 0, start = 0, length = 0;
            for (int i = 0; i < count; ++i) {
                const QPoint at = from + step * i;
                if (image.valid(at) && (image.pixel(at) & 0xffffff) == 0xffffff) {
                    if (length++ == 0)
                        start = i;
                    if (length > bestLength) {
                        bestLength = length;
                        bestStart = start;
                    }
                } else {
                    length = 0;
                }
            }
            return qMakePair(bestStart, bestLength);
        };
        const auto across = longest(QPoint(window.left(), window.center().y()), QPoint(1, 0), window.width());
        const int x = window.left() + across.first + across.second / 2;
        const auto down = longest(QPoint(x, window.top()), QPoint(0, 1), window.height());
        return QRect(window.left() + across.first, window.top() + down.first, across.second, down.second);
    }

    // A press on one point and a pointer drag to another in small steps, as a
    // hand would drag; the button stays down.
    void dragTo(QPoint from, QPoint to, int steps = 12)
    {
        input.moveTo(from);
        input.press();
        for (int i = 1; i <= steps; ++i)
            input.moveTo(from + (to - from) * i / steps);
    }

    FakeWheel wheel;
    ChildProgram program;
    RealInput input;
    QRect window;
};

TEST_F(ProgramPanels, GalleryDragsAndCoverSheetOnTheScreen)
{
    // The page view, once the window shows; nothing of the gallery yet.
    QImage before;
    QRect view;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            before = screen();
            view = whiteArea(before);
            return view.width() > 300 && view.height() > 300;
        },
        60000))
        << view.width() << "x" << view.height();
    EXPECT_EQ(find(before, kFirst, window).count, 0);

    // View > Gallery: it slides in and lists the first category, pictures
    // of its sub-folders included, and nothing of the second.
    viewMenuEntry(1);
    const Found listed = waitFor(kFirst);
    ASSERT_GT(listed.count, 0) << qPrintable(program.output());
    const Found backdropListed = waitFor(kBackdrop);
    ASSERT_GT(backdropListed.count, 0);
    EXPECT_EQ(find(screen(), kOther, window).count, 0);
    const QRect gallery = listed.box | backdropListed.box;
    ASSERT_GT(gallery.top(), view.top() + view.height() / 2) << "the gallery slides in at the bottom";

    // The first picture dragged from the list onto the upper page becomes an
    // image item there.
    const QPoint onPage(view.center().x(), view.top() + view.height() / 4);
    const QRect aroundDrop(onPage - QPoint(200, 150), QSize(400, 300));
    EXPECT_EQ(find(screen(), kFirst, aroundDrop).count, 0);
    dragTo(listed.box.center(), onPage);
    input.release();
    const Found dropped = waitFor(kFirst, true, aroundDrop);
    EXPECT_GT(dropped.count, 2000) << qPrintable(program.output());

    // The second dragged onto the page: the gallery makes way after a
    // moment, the corner flips show, and a drop on the bottom one makes the
    // picture the page background.
    const Found again = waitFor(kBackdrop, true, gallery);
    ASSERT_GT(again.count, 0);
    const QPoint corner(view.right() - 110 + 107 / 2, view.bottom() - 107 + 104 / 2);
    dragTo(again.box.center(), view.center());
    // The gallery makes way: the list's first picture no longer shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return find(screen(), kFirst, listed.box).count == 0; }, 30000));
    for (int i = 1; i <= 6; ++i)
        input.moveTo(view.center() + (corner - view.center()) * i / 6);
    input.release();
    const QPoint pageCorner = view.topLeft() + QPoint(40, 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(screen().pixel(pageCorner), kBackdrop); }, 30000))
        << qPrintable(QColor(screen().pixel(pageCorner)).name()) << qPrintable(program.output());

    // View > Cover Sheet covers the whole page: the page shows darker.
    const QPoint upper(view.center().x() + 120, view.top() + 60);
    const QPoint lower(view.center().x() + 120, view.top() + 260);
    ASSERT_TRUE(near(screen().pixel(upper), kBackdrop));
    viewMenuEntry(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isDarker(screen().pixel(upper), kBackdrop); }, 30000))
        << qPrintable(QColor(screen().pixel(upper)).name());
    EXPECT_TRUE(isDarker(screen().pixel(lower), kBackdrop));

    // Its top edge dragged 150 pixels down uncovers the top of the page and
    // leaves the rest covered.
    dragTo(QPoint(view.center().x(), view.top() + 8), QPoint(view.center().x(), view.top() + 158));
    input.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(screen().pixel(upper), kBackdrop); }, 30000))
        << qPrintable(QColor(screen().pixel(upper)).name());
    EXPECT_TRUE(isDarker(screen().pixel(lower), kBackdrop))
        << qPrintable(QColor(screen().pixel(lower)).name());
}

} // namespace
