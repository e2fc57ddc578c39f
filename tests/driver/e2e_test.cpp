// The real driver program under a real X server: a recorded packet file
// replays through padlink2, clients receive positions, a calibration makes
// screen clients receive pixels and the pointer move.
#include "driverfixtures.h"

#include <ownxserver.h>

#include <gtest/gtest.h>

#include <QFile>

#include <X11/Xlib.h>

namespace {
QPoint pointer(QSize *screen = nullptr)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QPoint(-1, -1);
    if (screen)
        *screen = QSize(DisplayWidth(display, DefaultScreen(display)),
                        DisplayHeight(display, DefaultScreen(display)));
    Window root, child;
    int rx = -1, ry = -1, wx, wy;
    unsigned mask;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
    XCloseDisplay(display);
    return QPoint(rx, ry);
}

bool hasPosition(TestClient &client, int x, int y, int code)
{
    client.pump();
    for (const OrvixEventRecord &e : client.events(ORVIX_EVENT_POSITION)) {
        if (e.words[3] == x && e.words[4] == y && e.words[7] == code)
            return true;
    }
    return false;
}
} // namespace

TEST(DriverEndToEnd, ReplayCalibrateAndMoveThePointer)
{
    const quint16 port = prepareDriverEnvironment();
    // The replayed pen clicks: on a server of its own, away from other tests.
    OwnXServer server;
    const QString display = server.start();
    ASSERT_FALSE(display.isEmpty());
    qputenv("DISPLAY", display.toLatin1());
    QSize screen;
    pointer(&screen);
    ASSERT_FALSE(screen.isEmpty());
    {
        // A stroke, ending at device (2102, 1702); the file replays again
        // every time the driver reconnects to it.
        QFile file(dumpFolder() + "/stroke.raw");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(penPacket(1000, 800, 0x60) + penPacket(1500, 1200, 0x60) + penPacket(2102, 1702, 0x60)
                   + penPacket(2102, 1702, 0x61));
    }
    ChildProgram driver;
    ASSERT_TRUE(driver.start("Orvix_Viroze_Driver", {"-e"}));
    ASSERT_TRUE(driver.waitForOutput(QStringLiteral("listening on 127.0.0.1:%1").arg(port)));

    TestClient device;
    ASSERT_TRUE(device.connectAndSubscribe(port, ORVIX_FORMAT_DEVICE, "device"));
    device.send(OrvixControlRecord::setConnectionType(ORVIX_CONNECTION_FILE, "stroke.raw"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasPosition(device, 2102, 1702, 1); }, 30000))
        << qPrintable(driver.output());
    EXPECT_TRUE(hasPosition(device, 1000, 800, 1));

    // Device = screen * 4 + 100 at the nine targets: (2102, 1702) is pixel (500, 400).
    device.send(affineCalibration(screen.width(), screen.height()));
    TestClient pixels;
    ASSERT_TRUE(pixels.connectAndSubscribe(port, ORVIX_FORMAT_SCREEN, "pixels"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasPosition(pixels, 500, 400, 1); }, 30000))
        << qPrintable(driver.output());
    EXPECT_TRUE(hasPosition(pixels, 225, 175, 1)
                || QTest::qWaitFor([&] { return hasPosition(pixels, 225, 175, 1); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return pointer() == QPoint(500, 400); }, 20000))
        << pointer().x() << "," << pointer().y();
}
