// penaligner's window on a 1920 x 1080 screen (screen-facts seam), with a
// fake driver and a fake wheel: targets, texts, the logo, the highlight
// moving on, the calibration record, Esc and the wheel commands.
#include "mainwindow.h"

#include <fakepeers.h>
#include <fakeseams.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>

#include <memory>

using penaligner::MainWindow;

namespace {

// The targets run column by column, each from top to bottom, and this is the order in which the
// highlight moves. On 1920 x 1080 the columns lie at 10, 50 and 90 percent of the width (192, 960,
// 1728) and the rows at 15, 50 and 85 percent of the height (162, 540, 918).
const QList<QPoint> kCentres = {{192, 162}, {192, 540},  {192, 918},  {960, 162}, {960, 540},
                                {960, 918}, {1728, 162}, {1728, 540}, {1728, 918}};

// Turns a centre into a label geometry by stepping back half the size. A 232 pixel square around
// (192, 162) starts at (76, 46), a 16 pixel one at (184, 154).
QRect centred(const QPoint &c, int size)
{
    return QRect(c.x() - size / 2, c.y() - size / 2, size, size);
}

// isVisibleTo asks whether the label itself was hidden, whatever the state of the window around
// it. The image size tells the two looks apart: 232 pixels here, 16 in plain().
bool highlighted(QLabel *label, const QPoint &centre)
{
    return label->isVisibleTo(label->parentWidget()) && !label->pixmap(Qt::ReturnByValue).isNull()
        && label->pixmap(Qt::ReturnByValue).size() == QSize(232, 232)
        && label->geometry() == centred(centre, 232);
}

bool plain(QLabel *label, const QPoint &centre)
{
    return label->isVisibleTo(label->parentWidget()) && !label->pixmap(Qt::ReturnByValue).isNull()
        && label->pixmap(Qt::ReturnByValue).size() == QSize(16, 16)
        && label->geometry() == centred(centre, 16);
}

// Each guard is declared after the fake it installs, so it is destroyed first and no seam is left
// pointing at a dead object. The geometry has to be set before a window is built, because the
// expected positions follow from it.
class PenalignerWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        penaligner::registerResources();
        screen.geometry = QRect(0, 0, 1920, 1080);
        ASSERT_TRUE(driver.listen());
        ASSERT_TRUE(wheel.listen());
    }
    // A window whose driver client has subscribed.
    std::unique_ptr<MainWindow> openWindow()
    {
        auto window = std::make_unique<MainWindow>();
        window->show();
        // The two records are the subscription and the preferences start, so every later count of
        // records begins at 2. EXPECT is used because ASSERT cannot return from a function that
        // has a result.
        EXPECT_TRUE(driver.waitForRecords(0, 2));
        return window;
    }
    // Looks only at the first connection. The code is compared as OrvixControlRecord reads it, so
    // a record whose code is stored in the other byte order is not matched by accident.
    QList<QByteArray> recordsWithCode(int hostCode) const
    {
        QList<QByteArray> out;
        for (const QByteArray &r : driver.records(0)) {
            if (OrvixControlRecord::fromBytes(r.constData(), r.size()).code() == hostCode)
                out.append(r);
        }
        return out;
    }

    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    RecordingSleeper sleeper;
    seams::ScopedInstall<Sleeper> sleeperGuard{&sleeper};
    FakeDriver driver;
    FakeWheel wheel;
};

} // namespace

TEST_F(PenalignerWindow, LaysOutTargetsTextsAndLogo)
{
    auto window = openWindow();
    EXPECT_EQ(window->objectName(), "MainWindow");
    EXPECT_EQ(window->centralWidget()->objectName(), "centralWidget");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    ASSERT_EQ(window->targetLabels().size(), 9);
    EXPECT_TRUE(highlighted(window->targetLabels().at(0), kCentres.at(0)));
    for (int i = 1; i < 9; ++i)
        EXPECT_TRUE(plain(window->targetLabels().at(i), kCentres.at(i))) << "target " << i;

    // The logo sits halfway between targets 5 and 8, at target 5's height.
    EXPECT_EQ(window->logoLabel()->geometry(), QRect(1344 - 100, 918 - 27, 200, 55));
    // Targets are counted from 0 here: 5 is (960, 918) and 8 is (1728, 918), which puts the middle
    // at (960 + 1728) / 2 = 1344. Half of the height 55 is cut to 27.
    EXPECT_EQ(window->logoLabel()->pixmap(Qt::ReturnByValue).size(), QSize(200, 55));

    QLabel *tap = window->instructionLabel(0);
    QLabel *esc = window->instructionLabel(1);
    // Text widths depend on the fonts of the machine, so the expected geometry is measured instead
    // of written down. The first line keeps its left edge at 960 - w1 / 2 but is a tenth wider: a
    // width of 200 gives x 860 and width 220. The second line starts 15 pixels lower.
    const QFontMetrics metrics(tap->font());
    const int w1 = metrics.horizontalAdvance(tap->text());
    const int w2 = metrics.horizontalAdvance(esc->text());
    EXPECT_EQ(tap->geometry(), QRect(960 - w1 / 2, 270, int(1.1 * w1), 15));
    EXPECT_EQ(esc->geometry(), QRect(960 - w2 / 2, 285, w2, 15));
    EXPECT_EQ(tap->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::black));

    EXPECT_TRUE(wheel.waitForCommand("superhide"));
    EXPECT_EQ(wheel.commands, QStringList{"superhide"});
}

TEST_F(PenalignerWindow, NineTapsMoveTheHighlightThenSendTheRecord)
{
    auto window = openWindow();
    QSignalSpy done(window.get(), &MainWindow::doneCalibrating);
    const auto &labels = window->targetLabels();
    for (int k = 0; k < 9; ++k) {
        // Taps arrive from the driver: a pen-down and a pen-up per target.
        const int x = 100 + 400 * k, y = -50 - 300 * k;
        // Successive taps lie 500 apart, far beyond the 50 within which the driver client takes
        // two taps for one. The negative y values also check that signs survive the way from the
        // driver into the record.
        driver.send(OrvixEventRecord::position(x, y, 1).toBytes()
                    + OrvixEventRecord::position(x, y, 0).toBytes());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->acceptedTaps().size() == k + 1; }, 10000));
        // An accepted tap hides its own target and highlights the next one, while the targets
        // after that stay plain. After the ninth tap the inner loop has nothing left to check.
        EXPECT_FALSE(labels.at(k)->isVisibleTo(window.get())) << "tap " << k;
        for (int i = k + 1; i < 9; ++i) {
            if (i == k + 1)
                EXPECT_TRUE(highlighted(labels.at(i), kCentres.at(i))) << "tap " << k;
            else
                EXPECT_TRUE(plain(labels.at(i), kCentres.at(i))) << "tap " << k;
        }
    }
    EXPECT_EQ(done.count(), 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return recordsWithCode(ORVIX_COMMAND_CALIBRATION_DATA).size() == 1; }, 10000));
    // The record holds 21 words: the code, nine x and y pairs, then the screen's width and height.
    // Tap k fills words 1 + 2k and 2 + 2k, so the ninth tap (3300, -2450) is in words 17 and 18.
    const OrvixControlRecord record =
        OrvixControlRecord::fromBytes(recordsWithCode(ORVIX_COMMAND_CALIBRATION_DATA).at(0).constData(), 260);
    EXPECT_EQ(record.hostWord(0), 1);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(record.hostWord(1 + 2 * k), 100 + 400 * k);
        EXPECT_EQ(record.hostWord(2 + 2 * k), -50 - 300 * k);
    }
    EXPECT_EQ(record.hostWord(19), 1920);
    EXPECT_EQ(record.hostWord(20), 1080);
    // The 21 words of 4 bytes end at byte 84, and the rest of the 260 bytes must be zero.
    EXPECT_EQ(record.toBytes().mid(84), QByteArray(260 - 84, '\0'));
    for (QLabel *label : labels)
        EXPECT_FALSE(label->isVisibleTo(window.get()));

    // A tenth tap changes nothing.
    QMetaObject::invokeMethod(window.get(), "logXY", Q_ARG(int, 9), Q_ARG(int, 9));
    // The call by name runs directly, as the window lives in this thread, so its effect can be
    // checked without waiting.
    EXPECT_EQ(window->acceptedTaps().size(), 9);
    EXPECT_EQ(done.count(), 1);

    ASSERT_TRUE(wheel.waitForCommand("supershow"));
    // Finishing the nine taps has already brought the wheel back, and destroying the window asks
    // for it once more. That is why two supershow commands are expected.
    window.reset();
    EXPECT_TRUE(wheel.waitForCommand("supershow", 2));
    EXPECT_EQ(wheel.commands, (QStringList{"superhide", "supershow", "supershow"}));
    // Leaving, the client tells the driver preferences have ended, once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.records(0).size() == 4; }, 10000));
    // The four records are subscription, preferences start, calibration and preferences quit, in
    // that order.
    EXPECT_EQ(driver.records(0).last().left(4).toHex(), "00000013");
}

TEST_F(PenalignerWindow, EscapeQuitsWithoutARecordAndShowsTheWheel)
{
    auto window = openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
    // One tap is accepted first, so this also shows that an unfinished calibration is not sent.
    QMetaObject::invokeMethod(window.get(), "logXY", Q_ARG(int, 5), Q_ARG(int, 5));
    // The key has to arrive while exec() is running, since quitting before the event loop starts
    // has no effect.
    QTimer::singleShot(0, [&] { QTest::keyClick(window.get(), Qt::Key_Escape); });
    QTimer bound;
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    // If Esc did not quit, the timer would end the loop with 99 after 20 seconds and the test
    // would fail rather than hang.
    bound.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    window.reset();
    EXPECT_TRUE(wheel.waitForCommand("supershow"));
    EXPECT_EQ(wheel.commands, (QStringList{"superhide", "supershow"}));
    ASSERT_TRUE(driver.waitForRecords(0, 3));
    EXPECT_TRUE(recordsWithCode(ORVIX_COMMAND_CALIBRATION_DATA).isEmpty());
    EXPECT_EQ(driver.records(0).size(), 3);
}

TEST_F(PenalignerWindow, WithoutAWheelTheConnectionLoopStopsAtOnce)
{
    wheel.server.close();
    qputenv("ORVIX_WHEEL_SOCKET", QFile::encodeName(testenv::runtimeFolder() + "/nowheel"));
    auto window = openWindow();
    // A single pause in the list shows that the window tried again no further.
    EXPECT_EQ(sleeper.pauses, QVector<int>{50});
    EXPECT_NE(window->wheelSocket().state(), QLocalSocket::ConnectedState);
}

TEST_F(PenalignerWindow, WithoutADriverNoRecordIsWritten)
{
    driver.server.close();
    MainWindow window;
    for (int k = 0; k < 9; ++k)
        QMetaObject::invokeMethod(&window, "logXY", Q_ARG(int, 1000 * k), Q_ARG(int, 0));
    // Taps are accepted even though no driver is there to take the result, and the wheel still
    // comes back.
    EXPECT_EQ(window.acceptedTaps().size(), 9);
    EXPECT_TRUE(wheel.waitForCommand("supershow"));
    EXPECT_TRUE(driver.received.isEmpty());
}

// Only a list of exactly three entries, the program name and two arguments, gives its last entry.
// Shorter and longer lists fall back to the system's locale.
TEST(PenalignerTranslation, SecondOfTwoArgumentsNamesTheLocale)
{
    EXPECT_EQ(penaligner::localeName({"penaligner", "x", "de_DE"}), "de_DE");
    EXPECT_EQ(penaligner::localeName({"penaligner", "de_DE"}), QLocale::system().name());
    EXPECT_EQ(penaligner::localeName({"penaligner", "a", "b", "de_DE"}), QLocale::system().name());

    QTranslator translator;
    const QString programFolder = qEnvironmentVariable("ORVIX_BIN_DIR");
    ASSERT_TRUE(penaligner::loadTranslator(translator, {"penaligner", "x", "de_DE"}, programFolder));
    // The context must be the class name with its namespace, otherwise the lookup finds nothing.
    EXPECT_EQ(translator.translate("penaligner::MainWindow", "Exit"), "Beenden");
    QTranslator missing;
    EXPECT_FALSE(penaligner::loadTranslator(missing, {"penaligner", "x", "xx_XX"}, programFolder));
}
