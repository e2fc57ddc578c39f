/*
 * Puts a fake clock and fake screen facts behind the instance() accessors and checks that the
 * clock goes away with its guard, then runs real programs through the process launcher.
 */
#include "fakeseams.h"

#include <gtest/gtest.h>

#include <QDateTime>

TEST(Seams, ScopedInstallReplacesAndRestores)
{
    Clock &production = Clock::instance();
    {
        // The fake is declared before its guard, so the guard is destroyed first and restores the
        // old instance while the fake still exists.
        ManualClock manual;
        seams::ScopedInstall<Clock> guard(&manual);
        EXPECT_EQ(&Clock::instance(), &manual);
        manual.advance(2001);
        EXPECT_EQ(Clock::instance().monotonicMs(), 2001);
        {
            FakeScreenFacts screen;
            screen.geometry = QRect(0, 0, 1920, 1080);
            screen.dpiX = 120;
            seams::ScopedInstall<ScreenFacts> screenGuard(&screen);
            EXPECT_EQ(ScreenFacts::instance().primarySize(), QSize(1920, 1080));
            EXPECT_EQ(ScreenFacts::instance().logicalDpiX(), 120);
        }
    }
    EXPECT_EQ(&Clock::instance(), &production);
    // The two clocks are read one after the other, hence a tolerance of five seconds.
    EXPECT_NEAR(double(Clock::instance().currentMSecsSinceEpoch()),
                double(QDateTime::currentMSecsSinceEpoch()), 5000.0);
}

TEST(Seams, ProductionCommandRunnerReportsExitCodesAndOutput)
{
    QByteArray out;
    EXPECT_EQ(
        ProcessLauncher::instance().run(QStringLiteral("/bin/echo"), {QStringLiteral("a b")}, 10000, &out),
        0);
    EXPECT_EQ(out, QByteArray("a b\n"));
    EXPECT_EQ(ProcessLauncher::instance().run(QStringLiteral("/bin/false"), {}, 10000), 1);
    // A program that cannot be started gives -1, distinct from the 1 that /bin/false returns.
    EXPECT_EQ(ProcessLauncher::instance().run(QStringLiteral("/nonexistent/program"), {}, 10000), -1);
}
