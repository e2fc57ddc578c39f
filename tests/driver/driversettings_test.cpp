#include "driversettings.h"

#include <gtest/gtest.h>

#include <QSettings>

TEST(DriverSettings, FirstRunWritesDefaultsAndLaterRunsKeepValues)
{
    {
        DriverSettings settings;
        EXPECT_EQ(settings.value(1), 0);
        EXPECT_EQ(settings.value(2), 0);
        EXPECT_EQ(settings.value(3), 5);
        EXPECT_TRUE(settings.settings()->value("settings_initialized").toBool());
        settings.setValue(3, 2);
    }
    {
        DriverSettings settings;
        EXPECT_EQ(settings.value(3), 2);
        // Without the marker the next run writes the defaults over it.
        settings.settings()->remove("settings_initialized");
    }
    DriverSettings again;
    EXPECT_EQ(again.value(3), 5);
}

TEST(DriverSettings, AbsentKeyReadsMinusOneAndTextReadsZero)
{
    {
        DriverSettings settings;
        settings.settings()->remove("mirelsetting3");
        settings.settings()->setValue("mirelsetting2", "not a number");
    }
    DriverSettings settings;
    EXPECT_EQ(settings.value(3), -1);
    EXPECT_EQ(settings.value(2), 0);
    EXPECT_EQ(settings.value(7), -1);
}

TEST(DriverSettings, StandaloneModeDefaultsSecondButtonToMoveCursor)
{
    DriverSettings settings(kSETUP_STANDALONE);
    EXPECT_EQ(settings.value(3), 1);
}

TEST(DriverSettings, DumpFolderFromEnvironmentThenSetting)
{
    DriverSettings settings;
    settings.settings()->setValue("dumpFolder", "/some/where");
    qunsetenv("ORVIX_DRIVER_DUMP_DIR");
    EXPECT_EQ(settings.dumpFolder(), "/some/where");
    qputenv("ORVIX_DRIVER_DUMP_DIR", "/from/env");
    EXPECT_EQ(settings.dumpFolder(), "/from/env");
    qunsetenv("ORVIX_DRIVER_DUMP_DIR");
}
