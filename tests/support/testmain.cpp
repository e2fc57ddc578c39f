// The one test main. Offscreen tests force the offscreen platform; tests
// built with ORVIX_TEST_X11 need a real X server (xvfb-run) and use it.
#include "testenvironment.h"
#ifdef ORVIX_TEST_OWN_X
#include "ownxserver.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

// Running a test program by hand behaves as under `make test`: leaks are
// reported, less what the one suppression file lists.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1";
}

extern "C" const char *__lsan_default_options()
{
    return "suppressions=" ORVIX_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    testenv::install();
#ifdef ORVIX_TEST_OWN_X
    // Tests that move or press the real pointer get an X server of their
    // own, so that tests running beside them neither disturb them nor are
    // disturbed.
    OwnXServer ownServer;
    const QString ownDisplay = ownServer.start();
    if (ownDisplay.isEmpty()) {
        std::fprintf(stderr, "Cannot start a private Xvfb server.\n");
        return 1;
    }
    qputenv("DISPLAY", ownDisplay.toLatin1());
#endif
#ifdef ORVIX_TEST_X11
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "This test needs an X server: run it under xvfb-run -a.\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No test draws with OpenGL. Where Mesa is installed, the GLX
    // integration loads its driver, which is unloaded at exit with
    // allocations LeakSanitizer can then no longer attribute to it.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Programs these tests start never reach the desktop the suite was
    // started from (a driver would move its pointer).
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
#endif
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
