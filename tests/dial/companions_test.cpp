// The settings store, the no-device dialog, the tray menu's placement and
// the on-screen keyboard.
#include "dialfixture.h"

#include <appmenu.h>
#include <no_orvixdlg.h>

#include <fakeseams.h>

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

TEST(DialSettings, GroupsKeysAndWritingAtOnce)
{
    {
        // The inner block ends the first store before the second is built, so the values have to
        // outlive the object that set them.
        orvixdial::AttributeManager store;
        EXPECT_TRUE(store.isWritable());
        store.setValue("", "top", 1);
        store.setValue("MainWindow", "pos", QPoint(3, 4));
    }
    orvixdial::AttributeManager again;
    // An empty group name stands for the top level of the file.
    EXPECT_EQ(again.value("", "top", 0).toInt(), 1);
    EXPECT_EQ(again.value("MainWindow", "pos", QPoint()).toPoint(), QPoint(3, 4));
    EXPECT_EQ(again.value("Other", "pos", QPoint(9, 9)).toPoint(), QPoint(9, 9));
    // The key exists in the MainWindow group but not at the top level, so the default 7 comes
    // back. Groups do not fall back on each other.
    EXPECT_EQ(again.value("", "pos", 7).toInt(), 7);
    QSettings file(QSettings::IniFormat, QSettings::UserScope, "Kelvra", "orvixdial");
    // Makes sure that the test writes below its own folder and not into the user's real settings.
    EXPECT_TRUE(file.fileName().startsWith(testenv::root()));
    EXPECT_EQ(file.value("MainWindow/pos").toPoint(), QPoint(3, 4));
}

TEST(DialSettings, UnwritableFileKeepsItsValues)
{
    QSettings file(QSettings::IniFormat, QSettings::UserScope, "Kelvra", "orvixdial");
    file.setValue("MainWindow/pos", QPoint(5, 6));
    // The value must be in the file before its permissions are taken away.
    file.sync();
    QFile::setPermissions(file.fileName(), QFile::ReadOwner);
    if (QFileInfo(file.fileName()).isWritable())
        GTEST_SKIP() << "running with rights that ignore file modes";
    orvixdial::AttributeManager store;
    EXPECT_FALSE(store.isWritable());
    // The write has to be dropped quietly, so that the next store still finds (5, 6).
    store.setValue("MainWindow", "pos", QPoint(1, 1));
    orvixdial::AttributeManager again;
    EXPECT_EQ(again.value("MainWindow", "pos", QPoint()).toPoint(), QPoint(5, 6));
}

TEST(NoDeviceDialog, FormAndIgnoring)
{
    // Takes the place of the real launcher, so that a click in this test starts no program.
    RecordingProcessLauncher launcher;
    seams::ScopedInstall<ProcessLauncher> guard(&launcher);
    No_OrvixDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Orvix Device disconnected");
    EXPECT_EQ(dialog.size(), QSize(419, 309));
    EXPECT_EQ(dialog.form().label->text(), "Your Orvix device is disconnected");
    EXPECT_EQ(dialog.form().pushButton_2->geometry(), QRect(240, 130, 125, 100));
    EXPECT_EQ(dialog.form().searchDeviceButton->text(), "Search for devices");

    QSignalSpy ignored(&dialog, &No_OrvixDlg::ignoreOrvix);
    dialog.orvixConnected(false);
    EXPECT_TRUE(dialog.isVisible());
    // Ignoring hides the dialog, tells the listeners once and is remembered for later
    // disconnections.
    dialog.form().pushButton_2->click();
    EXPECT_EQ(ignored.size(), 1);
    EXPECT_FALSE(dialog.isVisible());
    dialog.orvixConnected(false);
    EXPECT_FALSE(dialog.isVisible()) << "ignored: a disconnection no longer shows it";
    // Shown by hand, since the ignored dialog no longer opens by itself. This lets the next line
    // prove that a connection hides it.
    dialog.show();
    dialog.orvixConnected(true);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.form().pushButton_4->click();
    EXPECT_FALSE(dialog.isVisible());
    // The search program only from this program's folder, and only when there.
    dialog.form().searchDeviceButton->click();
    EXPECT_TRUE(launcher.started.isEmpty());
}

TEST(TrayMenu, PlainClickKeepsTheMenuOnTheScreen)
{
    // The menu sits directly above the icon, at 740 - 120 = 620, and moves left only when it would
    // leave the screen. From 1000 it would reach 1150, so it starts at 1024 - 150 = 874. From 874
    // it ends exactly at 1024 and stays.
    const struct
    {
        QRect icon;
        QSize menu;
        int screen;
        QPoint expected;
    } cases[] = {
        {{100, 740, 22, 22}, {150, 120}, 1024, {100, 620}},
        {{1000, 740, 22, 22}, {150, 120}, 1024, {874, 620}},
        {{874, 740, 22, 22}, {150, 120}, 1024, {874, 620}},
    };
    for (const auto &k : cases)
        EXPECT_EQ(AppMenu::menuPosition(k.icon, k.menu, k.screen), k.expected);
    AppMenu tray; // no tray in a headless session: no icon, no menu, no crash
    tray.showMenu(QSystemTrayIcon::Trigger);
}

TEST(OnScreenKeyboard, StartsOnboardWhenItDoesNotAnswer)
{
    // The address names a socket that nothing here creates, so the keyboard cannot be reached over
    // the bus. It is set before the keyboard object exists.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(testenv::root()) + "/no-bus");
    RecordingProcessLauncher launcher;
    seams::ScopedInstall<ProcessLauncher> guard(&launcher);
    OnboardKeyboard keyboard;
    keyboard.toggle();
    keyboard.toggle();
    // The size is asserted first because the lines below index into the list.
    ASSERT_EQ(launcher.started.size(), 2) << "a second start shows a running onboard";
    EXPECT_EQ(launcher.started[0].program, "onboard");
    EXPECT_TRUE(launcher.started[0].arguments.isEmpty());
}
