// The spotlight, the tray icon and the window's activation on a real X
// server of this test's own, with Debian's xcompmgr as compositing manager
// and trayer as notification area where a test needs them.
#include "base/attributemanager.h"
#include "panels/spotlight.h"
#include "panels/systray.h"
#include "menus/cwhmenuinterface.h"
#include "menus/cwhmenumanager.h"
#include "viewfixture.h"

#include <compositing.h>
#include <fakepeers.h>
#include <fakeseams.h>

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

// One helper program on the test's display, ended with the test.
class Helper
{
public:
    ~Helper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
    bool start(const QString &program, const QStringList &arguments)
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        return process.waitForStarted(10000);
    }
    QProcess process;
};

// The window is built by each test, after the helper programs it needs run.
class RealDisplayPanels : public ViewFixture
{
protected:
    void SetUp() override {}
    void build()
    {
        ViewFixture::SetUp();
        // The spotlight covers the real screen.
        screen.geometry = QGuiApplication::primaryScreen()->geometry();
    }
    void TearDown() override
    {
        if (window && window->m_spotLight)
            delete window->m_spotLight;
    }
    static QRgb screenPixel(QPoint at)
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
    }
    static std::string name(QRgb rgb) { return QColor(rgb).name().toStdString(); }
};

} // namespace

TEST_F(RealDisplayPanels, WithoutACompositingManagerTheSpotlightIsRefused)
{
    build();
    ASSERT_FALSE(displayHasCompositingManager());
    window->showSpotlight();
    EXPECT_EQ(window->m_spotLight, nullptr);
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().icon, QMessageBox::Warning);
    EXPECT_EQ(
        questions.asked.first().text,
        QStringLiteral(" To use this feature, please turn on Desktop Effects by \n going to "
                       "System > Look and Feel > Desktop Effects, \n and select 'Enable desktop effects'."));
}

TEST_F(RealDisplayPanels, UnderXcompmgrTheSpotlightOpensWithItsHoleCutOut)
{
    // A flat backdrop over the whole screen, so that what the hole shows is
    // known.
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(0, 200, 0));
    backdrop.setPalette(palette);
    backdrop.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    Helper compositor;
    ASSERT_TRUE(compositor.start(QStringLiteral("xcompmgr"), {})) << "xcompmgr is missing";
    ASSERT_TRUE(QTest::qWaitFor([] { return displayHasCompositingManager(); }, 10000));

    build();
    window->hide();
    window->m_attributeManager->setValue(QStringLiteral("SpotLight"), QStringLiteral("Transparency"), 0);
    window->showSpotlight();
    EXPECT_TRUE(questions.asked.isEmpty());
    SpotLight *spot = window->m_spotLight;
    ASSERT_NE(spot, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(spot));
    EXPECT_EQ(spot->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(spot->mask(), spot->dimmed());

    // Read back from the X server: the hole shows the backdrop, the rest of
    // the screen is the opaque grey.
    const QPoint centre = spot->hole().boundingRect().center();
    const QPoint far(10, spot->height() - 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenPixel(centre) == qRgb(0, 200, 0); }, 10000))
        << name(screenPixel(centre));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenPixel(far) == qRgb(96, 96, 96); }, 10000))
        << name(screenPixel(far));

    // A second request closes it.
    window->showSpotlight();
    EXPECT_EQ(window->m_spotLight, nullptr);
}

TEST_F(RealDisplayPanels, UnderTrayerTheIconOffersItsFourEntries)
{
    Helper tray;
    ASSERT_TRUE(tray.start(QStringLiteral("trayer"),
                           {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                            QStringLiteral("--height"), QStringLiteral("24")}))
        << "trayer is missing";
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));

    build();
    SysTray *icon = window->m_sysTray;
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_FALSE(icon->icon().isNull());
    ASSERT_NE(icon->menu(), nullptr);
    QStringList texts;
    for (QAction *action : icon->menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"Tool Palette", "Vellumo", "-", "Calibrate", "-", "Exit"}));

    // Embedded in the top panel: an ordinary click opens the menu below the
    // icon, kept on the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !icon->geometry().isEmpty(); }, 10000));
    icon->showMenu(QSystemTrayIcon::Trigger);
    QMenu *menu = icon->menu();
    EXPECT_TRUE(menu->isVisible());
    const QRect screenRect = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(menu->pos(),
              SysTray::menuPosition(screenRect, icon->geometry(), menu->frameGeometry().size(), true));
    EXPECT_GE(menu->y(), icon->geometry().bottom());
    EXPECT_LE(menu->frameGeometry().right(), screenRect.right());
    icon->showMenu(QSystemTrayIcon::Context);
    EXPECT_FALSE(menu->isVisible());

    // "Vellumo" brings the window back.
    window->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 5000));
    icon->showAction()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized() && window->isVisible(); }, 5000));
}

TEST_F(RealDisplayPanels, ActivationByAnotherWindowAndBackPicksTheWheelsMenu)
{
    build();
    RecordingSleeper sleeper;
    seams::ScopedInstall<Sleeper> sleeperGuard(&sleeper);
    qputenv("ORVIX_WHEEL_SHM_PREFIX",
            QByteArray::number(qint64(QCoreApplication::applicationPid())) + "-x11-");
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    CWhMenuInterface *link = window->m_wheelMenu.get();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->manager()->connectToServer(1));
    int marks = 0;
    // What the link sent since the last look, once it has all arrived.
    auto sent = [&] {
        const QString mark = QStringLiteral("mark%1").arg(++marks);
        link->manager()->sendCommand(mark);
        EXPECT_TRUE(wheel.waitForCommand(mark));
        const QStringList calls = wheel.menuCalls(mark);
        wheel.clear();
        return calls;
    };
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));

    // Another program's window takes the focus: the wheel passes through the
    // annotation menu to synchronise its palettes and ends on its own menu.
    sent();
    QWidget other;
    other.setGeometry(50, 50, 200, 150);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 10000));
    EXPECT_EQ(sent(), (QStringList{"MenuAnnotation", "sync", "MenuMain"}));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
    EXPECT_EQ(sent(), (QStringList{"MenuMainScr", "sync"}));

    // A dialog of vellumo's own over the window leaves the wheel's menu.
    QDialog dialog(window.get());
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 10000));
    const QStringList calls = sent();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(',')).toStdString();
    dialog.hide();
    qunsetenv("ORVIX_WHEEL_SOCKET");
}
