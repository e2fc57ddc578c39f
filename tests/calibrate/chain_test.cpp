// The whole stylus chain on an X server of the test's own: a recorded packet
// file replayed by the real driver, the real penaligner started by it on an
// uncalibrated connection and calibrated by replayed taps, the real vellumo
// subscribed, and afterwards the pointer on the pixel the board points at.
#include <ownxserver.h>

#include "menus/orvixmonitor.h"
#include "base/attributemanager.h"

#include "shared/calibrationlayouts.h"

#include <childprogram.h>
#include <driverprogram.h>
#include <fakepeers.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using vellumo::OrvixMonitor;

namespace {

class XDisplay
{
public:
    XDisplay() : m_display(XOpenDisplay(nullptr)) {}
    ~XDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display; }
    QSize size() const
    {
        return QSize(DisplayWidth(m_display, DefaultScreen(m_display)),
                     DisplayHeight(m_display, DefaultScreen(m_display)));
    }
    QColor pixel(int x, int y) const
    {
        XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return QColor();
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return QColor(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff));
    }
    QPoint pointer() const
    {
        Window root, child;
        int rx = -1, ry = -1, wx, wy;
        unsigned mask;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return QPoint(rx, ry);
    }

private:
    Display *m_display;
};

// Whether the client has had a position event near the point with the code.
bool hasPosition(DriverClient &client, const QPoint &at, int code, int tolerance)
{
    for (const OrvixEventRecord &e : client.events(ORVIX_EVENT_POSITION)) {
        if (e.words[7] == code && qAbs(e.words[3] - at.x()) <= tolerance
            && qAbs(e.words[4] - at.y()) <= tolerance)
            return true;
    }
    return false;
}

// Device = M * screen + b, M a rotation by atan(3/4) scaled by 2.5: integer
// device points for even screen points, and the calibration is affine.
QPoint toDevice(const QPoint &s)
{
    return QPoint(2 * s.x() - 3 * s.y() / 2 - 500, 3 * s.x() / 2 + 2 * s.y() + 200);
}

} // namespace

TEST(StylusChain, UncalibratedBoardIsCalibratedByPenalignerThenDrivesThePointer)
{
    // Orphaned grandchildren (penaligner, started detached by the driver)
    // become ours, so that its exit status can be read.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const quint16 port = prepareDriverEnvironment();
    OwnXServer server;
    const QString display = server.start();
    ASSERT_FALSE(display.isEmpty());
    qputenv("DISPLAY", display.toLatin1());
    XDisplay x;
    ASSERT_TRUE(x.isOpen());
    const QSize screen = x.size();

    // The wheel first, so that no real one would start.
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());

    QList<QPoint> targets;
    for (int i = 0; i < 9; ++i) {
        int sx = 0, sy = 0;
        ASSERT_TRUE(calibrationTarget(0, i, screen.width(), screen.height(), sx, sy));
        ASSERT_EQ(sx % 2 + sy % 2, 0) << "the map needs even target coordinates";
        targets.append(QPoint(sx, sy));
    }
    const QList<QPoint> offTarget = {{300, 700}, {1000, 250}, {778, 334}};
    const QString boardFile = dumpFolder() + "/board.raw";
    ASSERT_TRUE(writeFile(boardFile, pauseRecord(300)));
    QByteArray taps;
    for (const QPoint &t : qAsConst(targets))
        taps += tapAt(toDevice(t));
    for (const QPoint &p : offTarget)
        taps += tapAt(toDevice(p));
    ASSERT_TRUE(writeFile(dumpFolder() + "/taps.raw", taps + pauseRecord(500)));

    ChildProgram driver;
    ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)));
    DriverClient device;
    ASSERT_TRUE(device.connectTo(port, ORVIX_FORMAT_DEVICE, "chain"));

    qputenv("QT_QPA_PLATFORM", "offscreen");
    ChildProgram vellumo;
    ASSERT_TRUE(vellumo.start("vellumo"));
    qputenv("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(driver.waitForOutput("client \"vellumo\" with subscription format = 1", 60000))
        << qPrintable(driver.output());

    // The board connects without a calibration: the driver starts penaligner.
    device.send(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, "board.raw"));
    const QPoint probe0 = targets.at(0) + QPoint(20, 20); // on a yellow ring
    const auto targetsShown = [&] {
        if (x.pixel(probe0.x(), probe0.y()) != QColor(255, 220, 0))
            return false;
        for (int i = 1; i < 9; ++i) {
            if (x.pixel(targets.at(i).x(), targets.at(i).y()) != QColor(150, 150, 150))
                return false;
        }
        return x.pixel(targets.at(0).x() + 200, targets.at(0).y()) == QColor(Qt::black);
    };
    ASSERT_TRUE(QTest::qWaitFor(targetsShown, 60000)) << qPrintable(driver.output());
    ASSERT_TRUE(device.waitForWord(6, 1));
    ASSERT_TRUE(wheel.waitForCommand("superhide", 1, 30000));
    pid_t penaligner = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (penaligner = adoptedChild("penaligner")) != 0; }, 30000));

    // The next round replays the taps. (A set-connection-type command would
    // make the driver send the show-calibration record, which ends penaligner.)
    ASSERT_EQ(std::rename(QFile::encodeName(dumpFolder() + "/taps.raw").constData(),
                          QFile::encodeName(boardFile).constData()),
              0);
    int status = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(penaligner, &status, WNOHANG) == penaligner; }, 60000))
        << qPrintable(driver.output());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(device.waitForWord(6, 0));
    EXPECT_TRUE(wheel.waitForCommand("supershow", 2, 30000));
    EXPECT_EQ(wheel.count("superhide"), 1);
    EXPECT_EQ(wheel.count("supershow"), 2);

    // The driver keeps the nine pairs.
    {
        QSettings stored(testenv::systemConfigFolder() + "/Kelvra/orvixstylusdriver.conf",
                         QSettings::IniFormat);
        for (int i = 0; i < 9; ++i) {
            const QPoint d = toDevice(targets.at(i));
            EXPECT_EQ(stored.value(QStringLiteral("point%1").arg(i + 1)).toString(),
                      QString::asprintf("%g, %g, %g, %g", double(d.x()), double(d.y()),
                                        double(targets.at(i).x()), double(targets.at(i).y())))
                << "point" << i + 1;
        }
    }

    // Round again, calibrated: pixels for a screen client and the pointer.
    DriverClient pixels;
    ASSERT_TRUE(pixels.connectTo(port, ORVIX_FORMAT_SCREEN, "pixels"));
    for (const QPoint &p : targets + offTarget)
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasPosition(pixels, p, 1, 1); }, 60000))
            << p.x() << "," << p.y();
    const QPoint last = offTarget.last();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QPoint d = x.pointer() - last;
            return qAbs(d.x()) <= 1 && qAbs(d.y()) <= 1;
        },
        30000))
        << x.pointer().x() << "," << x.pointer().y();

    // Without the driver vellumo runs on; its monitor does not come back to
    // a new driver.
    driver.process().terminate();
    ASSERT_TRUE(driver.waitForFinished(15000));
    ChildProgram again;
    ASSERT_TRUE(again.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(again.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)))
        << qPrintable(again.output());
    EXPECT_EQ(vellumo.process().state(), QProcess::Running);

    // The margin of the board: vellumo's monitor class against the real
    // driver, the pen lifted at device (200, 1500).
    ASSERT_TRUE(writeFile(dumpFolder() + "/margin.raw", tapAt(QPoint(200, 1500)) + pauseRecord(300)));
    AttributeManager store;
    store.setValue("Pseudobuttons", "x", 430);
    store.setValue("Pseudobuttons", "bounds", QVariantList{1170, 1390, 1600, 1820});
    OrvixMonitor monitor(nullptr, &store);
    QSignalSpy bands(&monitor, &OrvixMonitor::pseudoBtn);
    const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Our own event loop has to run for the monitor to subscribe.
    const QString subscribed = QStringLiteral("client \"%1\" with subscription format = 1").arg(ownName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.waitForOutput(subscribed, 20); }, 30000));
    DriverClient control;
    ASSERT_TRUE(control.connectTo(port, ORVIX_FORMAT_NO_POSITION, "control"));
    control.send(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, "margin.raw"));
    ASSERT_TRUE(bands.wait(30000)) << qPrintable(again.output());
    EXPECT_EQ(bands.first().at(0).toInt(), 1);
    EXPECT_FALSE(again.output().contains("\"vellumo\""));
    vellumo.kill();
}
