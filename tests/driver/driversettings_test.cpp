/*
 * Checks DriverSettings through the persistent store that outlives its objects: one object changes
 * the store and is destroyed, then a new one shows what its constructor kept or rewrote. The
 * settings_initialized marker steers this, because a constructor that finds no marker writes the
 * defaults. The last test also compares the debug texts, gathered through a Qt message handler.
 */
#include "driversettings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

namespace {
// Global because a Qt message handler is a plain function with no place for a context argument.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}
} // namespace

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
        // The marker stays, so the next constructor does not put the default 5 back and the
        // missing key reads -1.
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

TEST(DriverSettings, DebugTextsAreWrittenAsGiven)
{
    {
        DriverSettings earlier;
        earlier.settings()->remove("settings_initialized");
    }
    // The messages of the object above came before the handler was installed, and clearing drops
    // anything older.
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        DriverSettings first(kSETUP_STANDALONE);
        // Removed again, or the second object would skip its FIRST TIME message.
        first.settings()->remove("settings_initialized");
    }
    DriverSettings second(kSETUP_VELLUMO);
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_messages,
              QStringList({"DriverSettings setMode kSETUP_STANDALONE: 0",
                           "defaultsettings FIRST TIME setMode kSETUP_STANDALONE: 0",
                           "DriverSettings setMode kSETUP_VELLUMO: 1",
                           "defaultsettings FIRST TIME setMode kSETUP_VELLUMO: 1"}));
}
