// The onboard toggle against a stand-in onboard on a private session bus.
#include <onscreenkeyboard.h>

#include <fakeseams.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QProcess>

namespace {

// Answers as onboard's keyboard object does: a Visible property and Hide.
class FakeOnboard : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.onboard.Onboard.Keyboard")
    Q_PROPERTY(bool Visible READ visible)
public:
    bool visible() const { return shown; }
    // Read over the bus as the Visible property; the test sets it directly to play a keyboard the
    // user has opened.
    bool shown = false;
    int hides = 0;

public slots:
    // Exported under its own name, so the capital H is part of what callers on the bus use.
    void Hide()
    {
        ++hides;
        shown = false;
    }
};

} // namespace

TEST(OnboardKeyboard, HidesAVisibleKeyboardAndStartsOneOtherwise)
{
    QProcess bus;
    // With --nofork the daemon stays the direct child of this QProcess, so the kill at the end
    // reaches it.
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (!bus.waitForStarted(10000))
        GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QByteArray address = bus.readLine().trimmed();
    // The daemon prints its address when it can be reached. It must be in the environment before
    // the first sessionBus() call, which opens the connection and keeps it for later callers.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    {
        // The inner block ends the fake, the guard and the keyboard while the bus is still
        // running; the daemon is stopped only afterwards.
        QDBusConnection connection = QDBusConnection::sessionBus();
        ASSERT_TRUE(connection.isConnected());
        FakeOnboard onboard;
        ASSERT_TRUE(connection.registerService("org.onboard.Onboard"));
        ASSERT_TRUE(connection.registerObject("/org/onboard/Onboard/Keyboard", &onboard,
                                              QDBusConnection::ExportAllSlots
                                                  | QDBusConnection::ExportAllProperties));
        RecordingProcessLauncher launcher;
        seams::ScopedInstall<ProcessLauncher> guard(&launcher);
        OnboardKeyboard keyboard;

        keyboard.toggle(); // running but hidden: started again, which shows it
        EXPECT_EQ(launcher.started.size(), 1);
        EXPECT_EQ(onboard.hides, 0);
        onboard.shown = true;
        // Hide is called once and the launcher's count stays at 1 from the first toggle, so a
        // visible keyboard is never started again.
        keyboard.toggle(); // visible: hidden, nothing started
        EXPECT_EQ(onboard.hides, 1);
        EXPECT_EQ(launcher.started.size(), 1);
        connection.unregisterObject("/org/onboard/Onboard/Keyboard");
        connection.unregisterService("org.onboard.Onboard");
    }
    bus.kill();
    bus.waitForFinished(5000);
}

#include "keyboard_test.moc"
