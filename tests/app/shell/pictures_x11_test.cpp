// The pictures of the tool bars and the connect panel as a real X server
// shows them: every control that is only a picture can be seen.
#include "modesfixture.h"

#include "base/constants.h"
#include "panels/connectpanel.h"
#include "panels/fakeconnectwindow.h"
#include "panels/panelwindow.h"
#include "tools/Fullscreen/fullscreenmanager.h"

#include <realinput.h>
#include <secretstore.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QWindow>

namespace {

QImage screenGrab(const QRect &r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

QImage screenGrab(const QWidget *widget)
{
    return screenGrab(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

int colourDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Pixels that clearly differ between two pictures of the same place.
int differing(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += colourDistance(a.pixel(x, y), b.pixel(x, y)) > 60 ? 1 : 0;
    return n;
}

// Lays out and paints what is pending, so that a screen grab shows it:
// repaint() flushes to the X server, and the grab's round trip follows.
void settle(QWidget *widget)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    widget->repaint();
}

// How many pixels of an action's button on the screen its picture paints:
// the button is grabbed with its picture and again with none.
int picturePixels(QToolBar *bar, QAction *action)
{
    QWidget *button = bar->widgetForAction(action);
    if (!button || !button->isVisible())
        return -1;
    settle(bar);
    // The place the button fills with its picture (without it, it may shrink).
    const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QImage with = screenGrab(place);
    const QIcon icon = action->icon();
    action->setIcon(QIcon());
    settle(bar);
    const QImage without = screenGrab(place);
    action->setIcon(icon);
    settle(bar);
    return differing(with, without);
}

// The same, asked again for a while until the picture shows: a bar just
// shown (a window just made full screen) may not be on the screen yet when
// first grabbed on a busy machine. A missing picture still fails.
int picturePixelsOnceShown(QToolBar *bar, QAction *action)
{
    int pixels = -1;
    const bool shown = QTest::qWaitFor(
        [&] {
            pixels = picturePixels(bar, action);
            return pixels > 40;
        },
        10000);
    return shown ? pixels : qMin(pixels, 40);
}

class RealDisplayPictures : public ModesFixture
{
protected:
    void SetUp() override
    {
        buildWithActions();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
    }
};

} // namespace

TEST_F(RealDisplayPictures, ToolBarPageArrowsShowTheirPictures)
{
    pagesUpTo(3);
    window->pagePrevious(); // both arrows enabled, on page 2 of 3
    QToolBar *bar = window->m_mainToolBar;
    ASSERT_NE(bar, nullptr);
    for (QAction *arrow : {window->m_previousPageTBAction, window->m_nextPageTBAction}) {
        SCOPED_TRACE(arrow->text().toStdString());
        EXPECT_GT(picturePixelsOnceShown(bar, arrow), 40);
    }
    // Disabled on the last page, the next arrow still shows (greyed).
    window->pageNext();
    ASSERT_FALSE(window->m_nextPageTBAction->isEnabled());
    EXPECT_GT(picturePixelsOnceShown(bar, window->m_nextPageTBAction), 40);
}

// The main tool bar of a first start's window: the grey gradient behind its
// controls. Its controls need more than the default width; those that do not
// fit wait behind the extension button in their order, and a window wide
// enough shows them all with Top at the far end, 5 pixels from the edge.
TEST_F(RealDisplayPictures, MainToolBarGradientAndControls)
{
    ASSERT_EQ(window->size(), defaultWindowSize);
    QToolBar *bar = window->m_mainToolBar;
    ASSERT_NE(bar, nullptr);
    settle(bar);

    // The rows next to the bar's top and bottom edges, where no control
    // paints, follow the gradient from #6E777F down to #3C464F.
    const QImage image = screenGrab(bar);
    const QColor top(0x6E, 0x77, 0x7F), bottom(0x3C, 0x46, 0x4F);
    for (int y : {1, image.height() - 2}) {
        SCOPED_TRACE(y);
        const double t = (y + 0.5) / image.height();
        const QRgb expected = qRgb(top.red() + (bottom.red() - top.red()) * t,
                                   top.green() + (bottom.green() - top.green()) * t,
                                   top.blue() + (bottom.blue() - top.blue()) * t);
        int near = 0;
        for (int x = 0; x < image.width(); ++x)
            near += colourDistance(image.pixel(x, y), expected) < 24 ? 1 : 0;
        EXPECT_GT(near, image.width() * 3 / 4) << std::hex << image.pixel(image.width() / 2, y);
    }

    QWidget *extension = bar->findChild<QWidget *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(extension, nullptr);
    const auto shown = [&](QAction *action) {
        QWidget *control = bar->widgetForAction(action);
        return control && control->isVisible() && bar->rect().contains(control->geometry());
    };
    QList<QAction *> controls;
    for (QAction *action : bar->actions())
        if (!action->isSeparator() && action->isVisible())
            controls.append(action);
    ASSERT_EQ(controls.size(), 21);
    int firstHidden = controls.size();
    for (int i = 0; i < controls.size(); ++i)
        if (!shown(controls.at(i))) {
            firstHidden = i;
            break;
        }
    EXPECT_EQ(extension->isVisible(), firstHidden < controls.size());
    for (int i = firstHidden; i < controls.size(); ++i)
        EXPECT_FALSE(shown(controls.at(i))) << i;

    // Room for every control whatever the fonts, and for the stretch before Top.
    const int wide = qMax(1400, bar->sizeHint().width() + 200);
    window->resize(wide, defaultWindowSize.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() >= wide; }, 10000));
    settle(bar);
    EXPECT_FALSE(extension->isVisible());
    for (QAction *action : controls) {
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_TRUE(shown(action));
    }
    // Top, then the 5-pixel gap, at the bar's end after a stretch of space.
    const QRect topButton = bar->widgetForAction(window->m_toolbarPositionAction)->geometry();
    const QRect gap = bar->widgetForAction(controls.last())->geometry();
    EXPECT_EQ(gap.width(), 5);
    EXPECT_NEAR(gap.left(), topButton.right() + 1, 2);
    EXPECT_LT(bar->width() - gap.right(), 12);
    const QRect fullScreen = bar->widgetForAction(window->m_fullScreenPageAction)->geometry();
    EXPECT_GT(topButton.left() - fullScreen.right(), 100);
}

// The button under the pointer stays dark enough for its white label, and
// its tool tip shows off the bar instead of over the neighbours' labels.
TEST_F(RealDisplayPictures, ToolBarButtonUnderThePointerKeepsItsLabelAndItsNeighbours)
{
    QToolBar *bar = window->m_mainToolBar;
    ASSERT_NE(bar, nullptr);
    QWidget *button = bar->widgetForAction(window->m_addImageAction);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    settle(bar);
    RealInput input;
    input.moveTo(button, button->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }, 10000));

    // The lit button's ground, at its corners where neither picture nor
    // label paints: no lighter than a mid grey.
    int darkest = 255, lightest = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle(bar);
            const QImage lit = screenGrab(button);
            darkest = 255;
            lightest = 0;
            for (const QPoint corner : {QPoint(4, 4), QPoint(lit.width() - 5, 4), QPoint(4, lit.height() - 5),
                                        QPoint(lit.width() - 5, lit.height() - 5)}) {
                darkest = qMin(darkest, qGray(lit.pixel(corner)));
                lightest = qMax(lightest, qGray(lit.pixel(corner)));
            }
            return lightest < 150;
        },
        10000))
        << "the hovered button's corners are as light as " << lightest;

    // The tip comes after a moment; it must leave the bar's labels free.
    QWidget *tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->inherits("QTipLabel") && widget->isVisible())
                    tip = widget;
            return tip != nullptr;
        },
        15000));
    const QRect barOnScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_FALSE(tip->geometry().intersects(barOnScreen))
        << "tip at " << tip->x() << "," << tip->y() << " " << tip->width() << "x" << tip->height() << ", bar at "
        << barOnScreen.y() << ".." << barOnScreen.bottom();
    // Dark text on a light ground, whatever the bar's white text says (asked
    // again until the tip is on the screen).
    int darkText = 0, lightGround = 0, area = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            settle(tip);
            const QImage shown = screenGrab(tip);
            area = shown.width() * shown.height();
            darkText = lightGround = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    darkText += qGray(shown.pixel(x, y)) < 100 ? 1 : 0;
                    lightGround += qGray(shown.pixel(x, y)) > 200 ? 1 : 0;
                }
            return darkText > 10 && lightGround > area / 2;
        },
        10000))
        << darkText << " dark and " << lightGround << " light pixels of " << area;
    input.moveTo(QPoint(0, 0));
}

TEST_F(RealDisplayPictures, FullScreenBarShowsEveryControl)
{
    pagesUpTo(2);
    window->m_fullScreenViewAction->trigger();
    FSToolBar *bar = window->m_fullScreenManager->toolBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->windowHandle() == nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowHandle()->windowStates() & Qt::WindowFullScreen; },
                                10000));

    const struct
    {
        const char *name;
        QAction *action;
    } controls[] = {
        {"New Page", window->newPageAction()},
        {"Duplicate Page", window->duplicatePageAction()},
        {"Insert Menu", bar->actions().value(2)},
        {"Previous Page", window->previousPageAction()},
        {"Next Page", window->nextPageAction()},
        {"Gallery", window->galleryAction()},
        {"Full Screen Off", window->fullScreenOffAction()},
    };
    for (const auto &control : controls) {
        SCOPED_TRACE(control.name);
        ASSERT_NE(control.action, nullptr);
        ASSERT_TRUE(bar->actions().contains(control.action));
        EXPECT_GT(picturePixelsOnceShown(bar, control.action), 40);
    }
    // The page label: light text on the dark bar.
    QLabel *label = bar->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    const QImage text = screenGrab(label);
    int light = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x)
            light += qGray(text.pixel(x, y)) > 200 ? 1 : 0;
    EXPECT_GT(light, 20);
    window->fullScreenOffAction()->trigger();
}

namespace {

int greenPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qGreen(p) > qRed(p) + 50 && qGreen(p) > qBlue(p) + 50 ? 1 : 0;
        }
    return n;
}

} // namespace

// The session page's two switches: green "on" and grey "off" pictures, and
// the handle tab's picture for each way the panel slides.
TEST(RealDisplayConnectPanel, TogglesShowOnAndOffAndTheTabItsWay)
{
    MemorySecretStore store;
    seams::ScopedInstall<SecretStore> storeGuard{&store};
    FakeConnectWindow owner;
    ConnectPanel panel(nullptr, &owner);
    QWidget *sessionPage = panel.stack()->findChild<QWidget *>(QStringLiteral("page2"));
    ASSERT_NE(sessionPage, nullptr);
    panel.stack()->setCurrentWidget(sessionPage);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 10000));

    QVector<QPushButton *> toggles;
    for (QPushButton *button : sessionPage->findChildren<QPushButton *>())
        if (button->iconSize() == QSize(46, 18))
            toggles.append(button);
    ASSERT_EQ(toggles.size(), 2);
    RealInput input;
    for (QPushButton *toggle : toggles) {
        const QImage on = screenGrab(toggle);
        EXPECT_GT(greenPixels(on), 100);
        input.click(toggle);
        QImage off;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                off = screenGrab(toggle);
                return differing(on, off) > 100;
            },
            10000));
        EXPECT_EQ(greenPixels(off), 0);
    }
    EXPECT_FALSE(panel.annotationOn());
    EXPECT_FALSE(panel.syncOn());

    // The tab shows which way a tap slides the panel.
    panel.updateHandleImage(false);
    const QImage in = panel.handleTab()->pixmap(Qt::ReturnByValue).toImage();
    panel.updateHandleImage(true);
    const QImage out = panel.handleTab()->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_EQ(in.size(), QSize(20, 85));
    EXPECT_GT(differing(in.convertToFormat(QImage::Format_RGB32), out.convertToFormat(QImage::Format_RGB32)),
              20);
}
