// Injects through XTest into the test's X server and reads the pointer back.
#include <ownxserver.h>

#include <mouseinjector.h>

#include <gtest/gtest.h>

#include <QPoint>

#include <memory>

#include <X11/Xlib.h>

namespace {
QPoint pointer()
{
    // A connection separate from the injector's, so the position comes from the server and not
    // from anything the injector remembers.
    Display *display = XOpenDisplay(nullptr); // DISPLAY is the test's own server
    EXPECT_NE(display, nullptr);
    if (!display)
        return QPoint(-1, -1);
    Window root, child;
    int rootX = -1, rootY = -1, winX, winY;
    unsigned mask;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    XCloseDisplay(display);
    return QPoint(rootX, rootY);
}
} // namespace

TEST(XTestMouseInjector, AbsoluteMoveLandsOnThePixel)
{
    // Declared before the injector and so destroyed after it: the server outlives the injector
    // that talks to it.
    OwnXServer server;
    const QString display = server.start();
    ASSERT_FALSE(display.isEmpty());
    // Set before the injector is created; pointer() depends on it too, through
    // XOpenDisplay(nullptr).
    qputenv("DISPLAY", display.toLatin1());
    XTestMouseInjector injector;
    const QSize size = injector.screenSize();
    ASSERT_FALSE(size.isEmpty());
    // The far corner tests the upper end of the scaling: on a screen 1024 wide the last column is
    // sent as 65471, not 65535.
    for (const QPoint target :
         {QPoint(100, 200), QPoint(size.width() - 1, size.height() - 1), QPoint(0, 0), QPoint(617, 333)}) {
        injector.send(MouseInjector::Absolute | MouseInjector::Move, mulDiv(target.x(), 65535, size.width()),
                      mulDiv(target.y(), 65535, size.height()));
        EXPECT_EQ(pointer(), target);
    }
}

TEST(XTestMouseInjector, ButtonPressAndReleaseReachTheServer)
{
    OwnXServer server;
    const QString name = server.start();
    ASSERT_FALSE(name.isEmpty());
    qputenv("DISPLAY", name.toLatin1());
    XTestMouseInjector injector;
    // The 1000s are units of the 0 to 65535 range, not pixels; on a screen 1024 wide they mean
    // column 16.
    injector.send(MouseInjector::Absolute | MouseInjector::Move | MouseInjector::LeftDown, 1000, 1000);
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
    EXPECT_TRUE(mask & Button1Mask);
    // The release repeats the position of the press, so only the button state changes between the
    // two queries.
    injector.send(MouseInjector::Absolute | MouseInjector::Move | MouseInjector::LeftUp, 1000, 1000);
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
    EXPECT_FALSE(mask & Button1Mask);
    XCloseDisplay(display);
}

TEST(XTestMouseInjector, AServerThatGoesAwayEndsNoMoreThanTheInjection)
{
    // The session's X server ends (the user logs out): the driver runs on.
    auto server = std::make_unique<OwnXServer>();
    // Held by pointer so that the server can be ended while the injector is still alive.
    const QString name = server->start();
    ASSERT_FALSE(name.isEmpty());
    qputenv("DISPLAY", name.toLatin1());
    XTestMouseInjector injector;
    ASSERT_FALSE(injector.screenSize().isEmpty());
    // Sent while the server still runs, so that the later sends meet a broken connection rather
    // than a first use.
    injector.send(MouseInjector::Absolute | MouseInjector::Move, 1000, 1000);
    server.reset();
    // Xlib by default exits the process when its connection breaks, so merely getting past this
    // loop is part of the test. The repeats cover sends made after the loss has already been met.
    for (int i = 0; i < 3; ++i)
        injector.send(MouseInjector::Absolute | MouseInjector::Move | MouseInjector::LeftDown, 2000, 2000);
    EXPECT_TRUE(injector.screenSize().isEmpty());
}
