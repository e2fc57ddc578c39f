// Proves the X server harness: a real window is mapped and becomes active.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QtTest/QTest>

TEST(HarnessX11, RealWindowIsExposedAndActive)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
}
