// The QtKeychain layer against a real gnome-keyring-daemon on a private
// D-Bus session bus that the test starts (never the user's own).
#include "meeting/passwordcookie.h"

#include <secretstore.h>
#include <seam.h>

#include "testenvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

// Starts the bus first and the keyring daemon on it second; each test gets a fresh pair.
// googletest runs TearDown even after a skip or a failed assertion in SetUp, so it must cope with
// processes that never started.
class PrivateKeyring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon missing (scripts/install-deps.sh)";

        bus.setProgram(QStringLiteral("dbus-daemon"));
        // Without forking, the daemon remains the child that QProcess can stop. It prints its
        // address on standard output, where the loop below waits for a whole line.
        bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1"),
                          QStringLiteral("--address=unix:dir=") + testenv::runtimeFolder()});
        bus.start();
        ASSERT_TRUE(bus.waitForStarted(10000));
        QDeadlineTimer deadline(15000);
        while (!bus.canReadLine() && !deadline.hasExpired())
            bus.waitForReadyRead(200);
        const QByteArray address = bus.readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        // Must be set before the keyring starts: child processes inherit it, and the daemon and
        // dbus-send find the private bus through it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        keyring.setProgram(QStringLiteral("gnome-keyring-daemon"));
        keyring.setArguments({QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                              QStringLiteral("--unlock")});
        keyring.start();
        ASSERT_TRUE(keyring.waitForStarted(10000));
        keyring.write("test-keyring-password");
        // With --unlock the daemon reads the password from standard input up to its end, so the
        // channel has to be closed.
        keyring.closeWriteChannel();
        // Ready once it owns the Secret Service name on our bus.
        QDeadlineTimer ready(20000);
        bool available = false;
        // The probe process is started only once the store itself reports the service as
        // available.
        while (!(available = KeychainSecretStore::secretServiceAvailable() && registered())
               && !ready.hasExpired())
            keyring.waitForReadyRead(100);
        ASSERT_TRUE(available) << keyring.readAll().constData();
    }

    // Asks the bus whether the name has an owner, which does not start a service. A failed or late
    // probe yields no matching text and counts as not registered, so the caller tries again.
    static bool registered()
    {
        QProcess probe;
        probe.start(QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                     QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                     QStringLiteral("string:org.freedesktop.secrets")});
        probe.waitForFinished(5000);
        return probe.readAll().contains("boolean true");
    }

    void TearDown() override
    {
        // The keyring goes first because it depends on the bus. The last wait collects a process
        // that had to be killed.
        for (QProcess *p : {&keyring, &bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcess bus;
    QProcess keyring;
};

TEST_F(PrivateKeyring, PasswordGoesToTheSecretServiceAndComesBack)
{
    KeychainSecretStore store;
    // Declared after the store, so the guard is destroyed before the store it points to. The
    // cookie is given no store and reaches this one through the guard.
    seams::ScopedInstall<SecretStore> guard(&store);

    PasswordCookie cookie;
    cookie.postCredentials(QStringLiteral("UserSettings"), QStringLiteral("ann"), QStringLiteral("kr-pass"));

    // A new store object has no memory of it: the value comes from the daemon.
    KeychainSecretStore fresh;
    QString read;
    ASSERT_EQ(fresh.read(QStringLiteral("UserSettings"), &read), SecretStore::Status::Found);
    EXPECT_EQ(read, "kr-pass");
    // A key that was never written must answer NotFound, the same status a removed key gives
    // below.
    EXPECT_EQ(fresh.read(QStringLiteral("ServerSettings"), &read), SecretStore::Status::NotFound);

    EXPECT_TRUE(fresh.remove(QStringLiteral("UserSettings")));
    KeychainSecretStore afterRemove;
    EXPECT_EQ(afterRemove.read(QStringLiteral("UserSettings"), &read), SecretStore::Status::NotFound);
}
