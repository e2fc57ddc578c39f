// The main window's side panels: gallery slides and resizing, corner flips
// and their custom event, the sign-in panel slide, the spotlight refusal,
// activation changes and the tray icon.
#include "panels/cornerflip.h"
#include "panels/gallerylistview.h"
#include "panels/gallerylistviewwidget.h"
#include "panels/gallerypanel.h"
#include "panels/systray.h"
#include "panels/vlupdatecornerflipposevent.h"
#include "scene/backgroundimage.h"
#include "menus/cwhmenuinterface.h"
#include "menus/cwhmenumanager.h"
#include "shared/userblock.h"
#include "viewfixture.h"

#include <fakepeers.h>

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstring>

namespace {

// Drives the main window's panels without waiting for animations: a test starts a slide, then sets
// the animation's time by hand and reads the geometry at that moment. Mouse, drag and drop events
// are sent straight to the widgets, and the window's own fields are read or preset to check the
// state between steps. The fixture prepares a gallery folder with one picture before the window is
// built, and the gallery tests rely on that content. The tray tests at the end need no window and
// pass the tray's availability and the platform in as arguments.
class WindowPanels : public ViewFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        QImage image(60, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The subfolder is the gallery's one category, and its name holds spaces and an ampersand.
        // Its single picture is why a loaded list has exactly one item.
        QDir().mkpath(temp.path() + QStringLiteral("/Art & Design"));
        picturePath = temp.path() + QStringLiteral("/Art & Design/sky.png");
        ASSERT_TRUE(image.save(picturePath));
        // Set before the base class builds the window, so that the gallery finds this folder and
        // not the machine's own.
        qputenv("VELLUMO_GALLERY_DIR", temp.path().toLocal8Bit());
        ViewFixture::SetUp();
        panel = window->m_galleryPanel;
        ASSERT_NE(panel, nullptr);
        // The menus made both Gallery entries: the tool bar's and the View
        // menu's.
        ASSERT_NE(window->m_galleryAction, nullptr);
        ASSERT_NE(window->m_galleryViewAction, nullptr);
    }
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests and name a removed folder.
    void TearDown() override { qunsetenv("VELLUMO_GALLERY_DIR"); }

    // Runs the last gallery slide to the given time, or to its end.
    void stepSlide(int ms)
    {
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_FALSE(window->m_gallerySlide.isNull());
        window->m_gallerySlide->setCurrentTime(ms);
    }
    // Setting the time to the full duration ends the animation within the call, so whatever the
    // window does at the end of a slide has happened on return. With no slide left it does
    // nothing, so tests may call it when a slide is only possible.
    void finishSlide()
    {
        if (!window->m_gallerySlide.isNull())
            window->m_gallerySlide->setCurrentTime(window->m_slideDurationMs);
    }
    void drop(CornerFlip *flip, QMimeData &data, bool *accepted = nullptr)
    {
        // The drop carries the same data object as the caller's, which must stay alive during the
        // call.
        QDropEvent event(QPointF(20, 20), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Straight to the flip: the application delivers drops only within
        // a drag of its own.
        static_cast<QObject *>(flip)->event(&event);
        if (accepted)
            *accepted = event.isAccepted();
    }

    // The folder is removed when the fixture is destroyed, which is after TearDown.
    QTemporaryDir temp;
    QString picturePath;
    GalleryPanel *panel = nullptr;
};

} // namespace

TEST_F(WindowPanels, TheGallerySlidesInAndListsTheFirstCategory)
{
    // Both heights are taken before the slide. The panel starts just below the central area, at y
    // = cH, and ends with its bottom edge on the area's, at cH - gH, with its height unchanged.
    const int cH = window->m_centralWidget->height();
    const int gH = panel->height();
    window->showGallery();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(window->m_galleryAction->isEnabled()) << "no second slide meanwhile";
    EXPECT_TRUE(window->m_galleryAction->isChecked());
    stepSlide(0);
    EXPECT_EQ(panel->y(), cH);
    finishSlide();
    EXPECT_EQ(panel->y(), cH - gH);
    EXPECT_EQ(panel->height(), gH);
    EXPECT_TRUE(window->m_galleryAction->isEnabled());
    EXPECT_TRUE(panel->isLoaded());
    EXPECT_EQ(panel->listFrame()->list()->itemCount(), 1);
    // Horizontally it covers the page area up to the central area's edge.
    EXPECT_EQ(panel->x() + panel->width(), window->m_centralWidget->width());

    // The same call toggles: with the gallery out, it slides it away. The panel is hidden only
    // once the slide has ended.
    window->showGallery();
    finishSlide();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(window->m_galleryAction->isChecked());
}

TEST_F(WindowPanels, AtTheTopTheGallerySlidesDownFromAbove)
{
    // Puts the gallery at the top. With a height of 300 it then has to start at -300, fully above
    // the area, and stop at 0.
    panel->toggleGalleryPanel(0, false);
    panel->resize(panel->width(), 300);
    window->toggleGallery(true);
    stepSlide(0);
    EXPECT_EQ(panel->geometry().top(), -300);
    finishSlide();
    EXPECT_EQ(panel->geometry().top(), 0);
    window->toggleGallery(false);
    finishSlide();
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(WindowPanels, TabDragsResizeWithinTheLimits)
{
    window->toggleGallery(true);
    finishSlide();
    const QRect start = panel->geometry();
    // The panel's geometry counts from the central area, while the drag positions count from the
    // window and so include the menu bar. The new top is the position less the menu bar's height
    // and the 5 pixels between the tab's edge and the press.
    const int mbH = window->menuBar()->height();
    panel->setPressY(5);
    // The press on the tab, in window coordinates.
    const int pressY = start.top() + mbH + 5;
    // These fields are preset because the test calls the resize directly, without the tab press
    // that otherwise begins a drag.
    window->m_pressY = pressY;
    window->m_galleryContentHeight = panel->body()->height();

    // The bottom edge stays where it is: a top 50 pixels higher makes the panel 50 pixels taller.
    window->resizeGalleryWidget(pressY - 50);
    EXPECT_EQ(panel->geometry().top(), start.top() - 50);
    EXPECT_EQ(panel->height(), start.height() + 50);

    // This would put the top at 99, one pixel short of the required 100, so the call is ignored
    // and the earlier geometry stays.
    window->resizeGalleryWidget(mbH + 5 + 99);
    EXPECT_EQ(panel->geometry().top(), start.top() - 50) << "100 pixels must stay above";

    // Dragged down to below half the limit: the gallery slides out.
    const int cH = window->m_centralWidget->height();
    // This asks for a top at cH - 100, which leaves the panel only 100 pixels high. Instead of
    // shrinking that far it starts the slide out.
    window->resizeGalleryWidget(cH + mbH + 5 - 100);
    ASSERT_FALSE(window->m_gallerySlide.isNull());
    finishSlide();
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(WindowPanels, TheTabsPressAndMovesReachTheWindow)
{
    window->toggleGallery(true);
    finishSlide();
    const QRect start = panel->geometry();
    ResizeTab *tab = panel->tab();
    const QPoint grip(45, 8);
    QTest::mousePress(tab, Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_TRUE(window->m_galleryResizing);
    // The panel keeps the press in the tab's coordinates, 8, while the window keeps the same point
    // in its own. The resize needs both, to hold the tab under the pointer.
    EXPECT_EQ(panel->pressY(), 8);
    EXPECT_EQ(window->m_pressY, tab->mapTo(window.get(), grip).y()) << "the tab lets the press through";

    const QPoint up = grip - QPoint(0, 60);
    // The global position is given explicitly, because the shorter constructor would take it from
    // the real mouse cursor.
    QMouseEvent move(QEvent::MouseMove, up, tab->mapToGlobal(up), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tab, &move);
    EXPECT_EQ(panel->geometry().top(), start.top() - 60);
    EXPECT_EQ(panel->geometry().bottom(), start.bottom());

    QTest::mouseRelease(tab, Qt::LeftButton, Qt::NoModifier, up);
    EXPECT_FALSE(window->m_galleryResizing);
    // The release ends the resizing and leaves the window with the content height that the panel
    // now has.
    EXPECT_EQ(window->m_galleryContentHeight, panel->body()->height());
}

TEST_F(WindowPanels, TheGalleryFollowsTheSidebar)
{
    window->toggleGallery(true);
    finishSlide();
    const QRect before = panel->geometry();
    // This overload takes the sidebar's old and new size. Growing from 200 to 240 moves the
    // gallery's left edge by 40 while the right edge stays, so the gallery gets 40 narrower.
    window->resizeGalleryWidget(QSize(200, 500), QSize(240, 500));
    EXPECT_EQ(panel->geometry().left(), before.left() + 40);
    EXPECT_EQ(panel->geometry().right(), before.right());
}

TEST_F(WindowPanels, CornerFlipsStandInTheViewsCornersAfterTheEvent)
{
    window->m_topFlip->move(0, 0);
    window->m_bottomFlip->move(0, 0);
    // The queue owns the posted events. Several are posted to show that repeated requests end in
    // the same place.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::postEvent(window.get(), new VLUpdateCornerFlipPosEvent);
    EXPECT_EQ(window->m_topFlip->pos(), QPoint(0, 0)) << "placed on a later pass only";
    QCoreApplication::sendPostedEvents(window.get(), VLUpdateCornerFlipPosEvent::eventType);
    const int w = view->width(), h = view->height();
    // A flip is 107 by 104 and keeps 3 pixels from the view's edges: w - 110 + 107 = w - 3, and
    // for the lower one h - 107 + 104 = h - 3.
    EXPECT_EQ(window->m_topFlip->geometry(), QRect(w - 110, 3, 107, 104));
    EXPECT_EQ(window->m_bottomFlip->geometry(), QRect(w - 110, h - 107, 107, 104));
    EXPECT_EQ(window->m_topFlip->objectName(), QStringLiteral("topFlip"));

    // Without flips the event changes nothing.
    delete window->m_topFlip;
    // Cleared after the deletion so that the window sees a missing flip and not a dangling pointer
    // when the next event arrives.
    window->m_topFlip = nullptr;
    QCoreApplication::postEvent(window.get(), new VLUpdateCornerFlipPosEvent);
    QCoreApplication::sendPostedEvents(window.get(), VLUpdateCornerFlipPosEvent::eventType);
    EXPECT_EQ(window->m_bottomFlip->geometry(), QRect(w - 110, h - 107, 107, 104));
}

TEST_F(WindowPanels, APictureDroppedOnAFlipBecomesTheBackground)
{
    CornerFlip *flip = window->m_bottomFlip;
    QMimeData enterData;
    enterData.setText(picturePath);
    QDragEnterEvent enter(QPoint(50, 50), Qt::MoveAction, &enterData, Qt::LeftButton, Qt::NoModifier);
    // The drag enters through the view's viewport, as it would on the page. That starts the timer
    // which later sends the gallery away, and shows both flips as drop targets.
    QApplication::sendEvent(view->viewport(), &enter);
    ASSERT_NE(view->dragTimerId(), 0);
    EXPECT_TRUE(window->isFlipShown(0));
    EXPECT_TRUE(window->isFlipShown(1));

    const int itemsBefore = page->items().size();
    bool accepted = false;
    drop(flip, enterData, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(view->dragTimerId(), 0) << "the gallery is not slid away after the drop";
    ASSERT_NE(page->backgroundItem(), nullptr);
    EXPECT_EQ(page->m_backgroundImagePath, picturePath);
    // The background is held apart from the page's items, so a drop that wrongly added an ordinary
    // image would raise this count.
    EXPECT_EQ(page->items().size(), itemsBefore) << "no image item on the page";
    EXPECT_FALSE(window->isFlipShown(0));
    EXPECT_FALSE(window->isFlipShown(1));
}

TEST_F(WindowPanels, OtherDropsOnAFlipChangeNothing)
{
    const QString damaged = temp.path() + QStringLiteral("/bad.png");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // In turn: an upper-case suffix of a kind not taken as a background, two paths joined by a
    // semicolon, a file that is no readable image, and a drop with a url list instead of text.
    const QStringList texts = {temp.path() + QStringLiteral("/clock.SWF"),
                               picturePath + QLatin1Char(';') + picturePath, damaged, QString()};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Shown again in each round, because even a drop that sets no background hides the flip.
        window->showFlip(0, true);
        QMimeData data;
        if (!text.isEmpty())
            data.setText(text);
        else
            data.setUrls({QUrl::fromLocalFile(picturePath)});
        if (text.isEmpty()) {
            QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            // Accepting the drag doesn't mean the drop is used: the url names a good picture, yet
            // the page still gets no background.
            static_cast<QObject *>(window->m_topFlip)->event(&enter);
            EXPECT_TRUE(enter.isAccepted()) << "uri lists are taken while dragged";
        }
        drop(window->m_topFlip, data);
        EXPECT_EQ(page->backgroundItem(), nullptr);
        EXPECT_FALSE(window->isFlipShown(0));
    }
}

TEST_F(WindowPanels, DroppingAfterTheViewClosedTheGalleryBringsItBack)
{
    window->toggleGallery(true);
    finishSlide();
    // Closing it this way also records that the view did it. The drop uses that record to bring
    // the gallery back and then clears it.
    window->closeGalleryForDrag();
    finishSlide();
    EXPECT_TRUE(panel->isHidden());
    window->setImageDropped(true);
    // Visible at once, since the panel is shown when the slide starts and not when it ends.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(window->m_galleryClosedByView);
}

TEST_F(WindowPanels, BothGalleryEntriesWaitForTheSlideAndShowItsState)
{
    QAction *const entries[] = {window->m_galleryAction, window->m_galleryViewAction};
    // One entry is triggered but both must change, so the state can't be left to the triggered
    // action's own toggling. The later trigger uses the other entry to close the gallery.
    window->m_galleryViewAction->trigger();
    // Disabled, so that a second press during the slide has no effect.
    for (QAction *entry : entries) {
        EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
        EXPECT_TRUE(entry->isChecked());
    }
    finishSlide();
    EXPECT_TRUE(panel->isVisible());
    for (QAction *entry : entries) {
        EXPECT_TRUE(entry->isEnabled());
        EXPECT_TRUE(entry->isChecked());
    }
    window->m_galleryAction->trigger();
    finishSlide();
    EXPECT_TRUE(panel->isHidden());
    for (QAction *entry : entries)
        EXPECT_FALSE(entry->isChecked());
}

TEST_F(WindowPanels, ADragRestingOnThePageSlidesOnlyAnOpenGalleryAwayAndBack)
{
    // A short timeout keeps the test quick. The 5000 in the wait below is only the longest time
    // allowed for the timer to fire.
    view->setDragTimeoutMs(10);
    // The closed gallery comes first, because the second round opens it and leaves it open.
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open);
        if (open) {
            window->toggleGallery(true);
            finishSlide();
        }
        QMimeData data;
        data.setText(picturePath);
        QDragEnterEvent enter(QPoint(50, 50), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        // The drag rests over the page until the timer runs out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->dragTimerId() == 0; }, 5000));
        // In the first round the gallery was never open, so there may be no slide to finish. In
        // the second this completes the slide that the timer started.
        finishSlide();
        EXPECT_TRUE(panel->isHidden());
        drop(window->m_bottomFlip, data);
        finishSlide();
        EXPECT_EQ(panel->isVisible(), open) << "only a gallery the drag sent away comes back";
        EXPECT_FALSE(window->m_galleryClosedByView);
    }
}

TEST_F(WindowPanels, TheSignInPanelSlidesAndKeepsItsHandleInAMeeting)
{
    const struct
    {
        bool show, connected;
        int from, to;
    } cases[] = {
        {true, false, 1000, 780}, {true, true, 981, 780}, {false, false, 780, 1000}, {false, true, 780, 980}};
    for (const auto &c : cases) {
        const QPair<int, int> x = Vellumo::connectSlideX(1000, c.show, c.connected);
        EXPECT_EQ(x.first, c.from);
        EXPECT_EQ(x.second, c.to);
    }

    // A plain widget with the panel's size stands in for the sign-in panel. The parents own it and
    // the action, so the test deletes neither.
    auto *signIn = new QWidget(window->m_centralWidget);
    signIn->setFixedSize(220, 325);
    signIn->hide();
    window->m_connectPanel = signIn;
    window->m_connectAction = new QAction(window.get());
    window->m_connectAction->setCheckable(true);
    window->showConnect();
    EXPECT_TRUE(window->m_connectAction->isChecked());
    EXPECT_FALSE(window->m_connectAction->isEnabled());
    window->m_connectSlide->setCurrentTime(window->m_slideDurationMs);
    EXPECT_TRUE(window->m_connectAction->isEnabled());
    // Not connected and at the end of the slide: flush with the right edge and 80 pixels from the
    // top.
    EXPECT_EQ(signIn->geometry(), QRect(window->m_centralWidget->width() - 220, 80, 220, 325));

    // The gallery sends the sign-in panel away first.
    window->showGallery();
    // The panel counts as gone as soon as the gallery is asked for, before either slide has been
    // run to its end.
    EXPECT_FALSE(window->m_connectPanelOut);
    EXPECT_FALSE(window->m_connectAction->isChecked());
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(WindowPanels, WithoutCompositingTheSpotlightIsRefusedWithAWarning)
{
    // This relies on a display without a compositing manager. The warning goes to the scripted
    // questions, so no dialog blocks the test.
    window->showSpotlight();
    EXPECT_EQ(window->m_spotLight, nullptr);
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().icon, QMessageBox::Warning);
    EXPECT_TRUE(questions.asked.first().text.startsWith(
        QStringLiteral(" To use this feature, please turn on Desktop Effects by \n going to ")));
}

TEST_F(WindowPanels, TheCoverSheetToggles)
{
    window->showCoversheet();
    EXPECT_TRUE(window->isCoverSheetOn());
    window->showCoversheet();
    EXPECT_FALSE(window->isCoverSheetOn());
}

TEST_F(WindowPanels, ActivationChangesPickTheWheelsMenu)
{
    RecordingSleeper sleeper;
    // The fake sleeper stays installed until the test ends, so it is declared first and outlives
    // this guard.
    seams::ScopedInstall<Sleeper> sleeperGuard(&sleeper);
    // The process id in the prefix keeps test runs at the same time apart.
    qputenv("ORVIX_WHEEL_SHM_PREFIX",
            QByteArray::number(qint64(QCoreApplication::applicationPid())) + "-panels-");
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    CWhMenuInterface *link = window->m_wheelMenu.get();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->manager()->connectToServer(1));
    int marks = 0;
    // The commands one activation change sends, once they have arrived.
    auto callsOf = [&](bool wasActive) {
        // The first mark flushes what was sent earlier, and clear() forgets it, so the second wait
        // can't be satisfied by the old one. What arrives before the second mark belongs to this
        // activation change.
        const QString mark = QStringLiteral("mark%1").arg(++marks);
        link->manager()->sendCommand(mark);
        EXPECT_TRUE(wheel.waitForCommand(mark));
        wheel.clear();
        window->windowActivationChange(wasActive);
        link->manager()->sendCommand(mark);
        EXPECT_TRUE(wheel.waitForCommand(mark));
        return wheel.menuCalls(mark);
    };
    // The argument is the state before the change: true means the window has just lost the focus,
    // false that it has just gained it.
    EXPECT_EQ(callsOf(true), (QStringList{"MenuAnnotation", "sync", "MenuMain"}));
    EXPECT_EQ(callsOf(false), (QStringList{"MenuMainScr", "sync"}));
    // The wheel took the focus: its shared flag says so.
    UserBlock flag(wheelprotocol::activeWheelKey());
    ASSERT_TRUE(flag.create(4));
    const qint32 one = 1;
    // The shared block is raw memory of 4 bytes, so the number is copied in as bytes. While it is
    // 1, losing the focus sends one menu command and no sync.
    std::memcpy(flag.data(), &one, 4);
    EXPECT_EQ(callsOf(true), QStringList{"MenuMainScr"}) << "the wheel took the focus";
    const qint32 zero = 0;
    // Back to zero first, so that the empty result below is due to full-screen mode and not to the
    // wheel's flag.
    std::memcpy(flag.data(), &zero, 4);
    window->fullScreenMode = true;
    EXPECT_TRUE(callsOf(true).isEmpty());
    window->fullScreenMode = false;
    qunsetenv("ORVIX_WHEEL_SOCKET");
}

TEST(SysTrayTest, WithoutATrayThereIsNoIconMenuOrEntry)
{
    SysTray tray(nullptr, false);
    EXPECT_EQ(tray.menu(), nullptr);
    EXPECT_EQ(tray.toolPaletteAction(), nullptr);
    EXPECT_FALSE(tray.isVisible());
    EXPECT_TRUE(tray.icon().isNull());
    // There is no menu to open here, and the call only has to return.
    tray.showMenu(QSystemTrayIcon::Trigger);
}

TEST(SysTrayTest, TheMenuOpensOnTheScreenBesideTheIcon)
{
    // Worked through: an icon at x 1250 with a menu 150 wide would reach 1400, so x becomes 1280 -
    // 150 = 1130. Above an icon at y 1000 means 1000 - 120 = 880. On Linux, below that icon would
    // end at 1000 + 24 + 120 = 1144, past 1024, so it goes above too. The last case gives -120:
    // the vertical position isn't pulled back onto the screen.
    const QRect screen(0, 0, 1280, 1024);
    const QSize menu(150, 120);
    const struct
    {
        QRect icon;
        bool linux;
        QPoint at;
    } cases[] = {
        {{1250, 1000, 24, 24}, false, {1130, 880}}, // bottom right, Windows: above, shifted left
        {{1250, 0, 24, 24}, true, {1130, 24}}, // top panel on Linux: below
        {{100, 1000, 24, 24}, true, {100, 880}}, // bottom panel on Linux: does not fit below
        {{100, 0, 24, 24}, false, {100, -120}}, // other systems always above
    };
    for (const auto &c : cases)
        EXPECT_EQ(SysTray::menuPosition(screen, c.icon, menu, c.linux), c.at) << c.icon.x() << c.linux;
}

TEST(SysTrayTest, WithATrayTheMenuHoldsItsFourEntries)
{
    // Availability is an argument, so the menu is built even where no notification area runs.
    SysTray tray(nullptr, true);
    ASSERT_NE(tray.menu(), nullptr);
    QStringList texts;
    for (QAction *a : tray.menu()->actions())
        texts << a->text();
    // A separator is an action with an empty text, which is why six strings stand for four
    // entries.
    EXPECT_EQ(texts, (QStringList{"Tool Palette", "Vellumo", "", "Calibrate", "", "Exit"}));
    EXPECT_TRUE(tray.toolPaletteAction()->isChecked());
}
