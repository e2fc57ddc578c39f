// Server and login settings.
#include "meeting/httpconfiguration.h"
#include "meeting/passwordcookie.h"
#include "base/helpers.h"

#include <secretstore.h>
#include <seam.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include <memory>

namespace {

// The callers here put the result into a unique_ptr, so what comes back has to be an object of
// their own that they may delete.
QSettings *open(const QString &name)
{
    return Helpers::findSettings(name);
}

// The key goes under the "Server" group, so "port" becomes "Server/port". sync() puts the value on
// disk before the function returns, where fileBytes() and the next parse() look for it.
void writeServer(const QString &key, const QVariant &value)
{
    std::unique_ptr<QSettings> s(open(QStringLiteral("ServerSettings")));
    s->setValue(QStringLiteral("Server/") + key, value);
    s->sync();
}

HttpConfiguration parse()
{
    // These arguments are the defaults that the tests expect for a key nobody has written:
    // meet.example, 80, http and index.html. The path "/pb" is not among them, so a test that
    // expects it checks a default that parseConfiguration brings itself.
    HttpConfiguration c;
    c.parseConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("meet.example"),
                         QStringLiteral("80"), QStringLiteral("http"), QStringLiteral("index.html"));
    return c;
}

// QSettings is asked only for the path; the bytes are read past it, so the tests see what is
// really on disk. A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &name)
{
    std::unique_ptr<QSettings> s(open(name));
    QFile f(s->fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(HttpConfiguration, FirstRunWritesTheDefaultsAndALastingInstallationId)
{
    const HttpConfiguration first = parse();
    EXPECT_EQ(first.version, 0) << "the object keeps the version as read";
    EXPECT_EQ(first.server, "meet.example");
    EXPECT_EQ(first.port, 80);
    EXPECT_EQ(first.protocol, "http");
    EXPECT_EQ(first.url, "/pb");
    EXPECT_EQ(first.openurl, "index.html");
    EXPECT_EQ(first.heartbeat, 60000);
    EXPECT_TRUE(first.duuid.startsWith("asn:"));
    // The prefix "asn:" takes 4 characters and leaves 32, as many as the hex digits of a UUID
    // written without braces and hyphens.
    EXPECT_EQ(first.duuid.size(), 36);
    EXPECT_FALSE(first.duuid.contains('{'));

    // Comparing whole files also catches a key that was added or written anew with another value,
    // which the fields of the parsed object would not show.
    const QByteArray before = fileBytes(QStringLiteral("ServerSettings"));
    const HttpConfiguration second = parse();
    EXPECT_EQ(second.version, 1);
    EXPECT_EQ(second.duuid, first.duuid);
    EXPECT_EQ(fileBytes(QStringLiteral("ServerSettings")), before) << "a second parse only reads";
}

// Settings written by hand before the first start (no "version", or one
// below 1) are kept; the first run only fills in what they lack.
TEST(HttpConfiguration, FirstRunKeepsHandWrittenSettingsAndFillsInTheRest)
{
    // All three versions count as a first run: none, 0, and a negative number. The hand-written id
    // is tried with "0" only, so the other two cases show that a missing id is made up.
    const struct
    {
        const char *version; // nullptr: no version key at all
        bool withId;
    } cases[] = {{nullptr, false}, {"0", true}, {"-3", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version ? c.version : "none");
        {
            std::unique_ptr<QSettings> s(open(QStringLiteral("ServerSettings")));
            // The cases share one settings file. Without clear() the version that the case before
            // left there, 1 after its first run, would make this start an ordinary one.
            s->clear();
            s->sync();
        }
        if (c.version)
            writeServer(QStringLiteral("version"), QString::fromLatin1(c.version));
        // Host and port differ from the defaults in parse(), so a default written over them would
        // show. The protocol is the same in both.
        writeServer(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
        writeServer(QStringLiteral("port"), QStringLiteral("8080"));
        writeServer(QStringLiteral("protocol"), QStringLiteral("http"));
        if (c.withId)
            writeServer(QStringLiteral("duuid"), QStringLiteral("asn:mine"));

        const HttpConfiguration first = parse();
        EXPECT_EQ(first.server, "127.0.0.1");
        EXPECT_EQ(first.port, 8080);
        EXPECT_EQ(first.protocol, "http");
        EXPECT_EQ(first.url, "/pb");
        EXPECT_EQ(first.openurl, "index.html");
        EXPECT_EQ(first.heartbeat, 60000);
        if (c.withId)
            EXPECT_EQ(first.duuid, "asn:mine");
        else
            EXPECT_EQ(first.duuid.size(), 36);

        // The next start reads the same and writes nothing.
        const QByteArray before = fileBytes(QStringLiteral("ServerSettings"));
        const HttpConfiguration second = parse();
        EXPECT_EQ(second.version, 1);
        EXPECT_EQ(second.server, "127.0.0.1");
        EXPECT_EQ(second.duuid, first.duuid);
        EXPECT_EQ(fileBytes(QStringLiteral("ServerSettings")), before);
    }
}

TEST(HttpConfiguration, HeartbeatAndPortAreBounded)
{
    // The limits are 10000 and 3600000, both included: 9999 is raised to 10000 and 3600001 lowered
    // to 3600000. Text that is no number ends at the lower limit, not at the 60000 of a first run.
    const std::pair<QString, int> heartbeats[] = {{"5000", 10000},      {"9999", 10000},
                                                  {"10000", 10000},     {"3600000", 3600000},
                                                  {"3600001", 3600000}, {"soon", 10000}};
    // This parse gets the first run over, so the loop changes a file that is already complete.
    parse();
    for (const auto &[stored, expected] : heartbeats) {
        writeServer(QStringLiteral("heartbeat"), stored);
        EXPECT_EQ(parse().heartbeat, expected) << stored.toStdString();
    }
    // A port that is no number reads as 0 and does not fall back to the default 80.
    writeServer(QStringLiteral("port"), QStringLiteral("eighty"));
    EXPECT_EQ(parse().port, 0);
}

TEST(HttpConfiguration, PostWritesOnlyTheFourServerKeys)
{
    const HttpConfiguration before = parse();
    // 20000 lies within the limits and differs from the first-run value 60000, so a post that
    // reset the heartbeat would be noticed below.
    writeServer(QStringLiteral("heartbeat"), QStringLiteral("20000"));
    HttpConfiguration::postConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("secure.example"),
                                         QStringLiteral("443"), QStringLiteral("https"),
                                         QStringLiteral("/api"));
    const HttpConfiguration after = parse();
    EXPECT_EQ(after.server, "secure.example");
    EXPECT_EQ(after.port, 443);
    EXPECT_EQ(after.protocol, "https");
    EXPECT_EQ(after.url, "/api");
    EXPECT_EQ(after.version, 1);
    EXPECT_EQ(after.heartbeat, 20000);
    EXPECT_EQ(after.openurl, before.openurl);
    EXPECT_EQ(after.duuid, before.duuid);
}

TEST(HttpConfiguration, TlsByProtocolOrHttpsPort)
{
    // Either sign is enough: the protocol https in upper or lower case on whatever port, or one of
    // the ports 443 and 8443 even with http. An empty protocol on 8080 gives neither.
    struct Case
    {
        const char *protocol;
        int port;
        bool tls;
    } cases[] = {{"http", 80, false},  {"https", 8080, true}, {"http", 443, true},
                 {"http", 8443, true}, {"HTTPS", 80, true},   {"", 8080, false}};
    for (const Case &c : cases) {
        HttpConfiguration conf;
        conf.protocol = QString::fromLatin1(c.protocol);
        conf.port = c.port;
        EXPECT_EQ(conf.usesTls(), c.tls) << c.protocol << " " << c.port;
    }
}

TEST(HttpConfiguration, PlainHttpConfirmationHoldsForOneServerAndPort)
{
    // The first parse() writes the server and port that a confirmation refers to; the second shows
    // that a fresh file holds none.
    parse();
    EXPECT_FALSE(parse().plainHttpConfirmed);
    HttpConfiguration::confirmPlainHttp(QStringLiteral("ServerSettings"));
    EXPECT_TRUE(parse().plainHttpConfirmed);
    // Only the port changes here, from 80 to 8080, with the host kept.
    HttpConfiguration::postConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("meet.example"),
                                         QStringLiteral("8080"), QStringLiteral("http"),
                                         QStringLiteral("/pb"));
    EXPECT_FALSE(parse().plainHttpConfirmed) << "another port";
    // Confirmed again, now for meet.example on 8080, so that the next post can lose the
    // confirmation through the host alone.
    HttpConfiguration::confirmPlainHttp(QStringLiteral("ServerSettings"));
    HttpConfiguration::postConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("other.example"),
                                         QStringLiteral("8080"), QStringLiteral("http"),
                                         QStringLiteral("/pb"));
    EXPECT_FALSE(parse().plainHttpConfirmed) << "another host";
}

class PasswordCookieTest : public ::testing::Test
{
protected:
    MemorySecretStore store;
    // The guard must stay below the store: members go in reverse order, so the store is
    // uninstalled before it is destroyed.
    seams::ScopedInstall<SecretStore> guard{&store};
};

TEST_F(PasswordCookieTest, PostThenParseGivesTheSignInWithoutPasswordInTheFile)
{
    PasswordCookie cookie;
    cookie.postCredentials(QStringLiteral("UserSettings"), QStringLiteral("ann"), QStringLiteral("s3cret!"));
    // A second object does the reading, so the password cannot come from a field that
    // postCredentials filled.
    PasswordCookie read;
    ASSERT_TRUE(read.parseConfiguration(QStringLiteral("UserSettings")));
    EXPECT_EQ(read.user, "ann");
    EXPECT_EQ(read.password, "s3cret!");
    const QByteArray file = fileBytes(QStringLiteral("UserSettings"));
    // Finding the user first shows that the file was written and could be read; only then does the
    // missing password mean anything.
    EXPECT_TRUE(file.contains("user=ann"));
    EXPECT_FALSE(file.contains("s3cret"));
    QString kept;
    EXPECT_EQ(store.read(QStringLiteral("UserSettings"), &kept), SecretStore::Status::Found);
    EXPECT_EQ(kept, "s3cret!");
}

TEST_F(PasswordCookieTest, LegacyClearTextPasswordMovesIntoTheStoreOnce)
{
    {
        // The block ends the QSettings object, whose destructor writes the two keys, before
        // parseConfiguration opens the same file.
        std::unique_ptr<QSettings> s(open(QStringLiteral("UserSettings")));
        s->setValue(QStringLiteral("Server/user"), QStringLiteral("bob"));
        s->setValue(QStringLiteral("Server/pw"), QStringLiteral("old-pass"));
    }
    PasswordCookie first;
    ASSERT_TRUE(first.parseConfiguration(QStringLiteral("UserSettings")));
    EXPECT_EQ(first.password, "old-pass");
    EXPECT_FALSE(fileBytes(QStringLiteral("UserSettings")).contains("pw="));

    // The store now differs from the old file value, so the second parse tells its source:
    // "old-pass" would mean that it did not ask the store.
    store.write(QStringLiteral("UserSettings"), QStringLiteral("changed"));
    PasswordCookie second;
    ASSERT_TRUE(second.parseConfiguration(QStringLiteral("UserSettings")));
    EXPECT_EQ(second.password, "changed") << "from the store from now on";
}

// Without a sign-in the secret store is not asked: on the session bus that
// would start Qt's bus thread, which a short run then ends with at exit.
TEST(PasswordCookie, MissingSignInIsEmptyAndLeavesTheSecretStoreAlone)
{
    struct CountingStore : MemorySecretStore
    {
        Status read(const QString &entry, QString *secret) override
        {
            ++reads;
            return MemorySecretStore::read(entry, secret);
        }
        int reads = 0;
    } store;
    seams::ScopedInstall<SecretStore> guard{&store};
    // A password without a user in the settings file must not come back as a sign-in. The parse
    // still returns true, with both fields empty.
    store.write(QStringLiteral("UserSettings"), QStringLiteral("stale"));
    PasswordCookie cookie;
    ASSERT_TRUE(cookie.parseConfiguration(QStringLiteral("UserSettings")));
    EXPECT_TRUE(cookie.user.isEmpty());
    EXPECT_TRUE(cookie.password.isEmpty());
    EXPECT_EQ(store.reads, 0);
}

// Without any Secret Service on the session bus the password lives in memory
// for the run, and a legacy "pw" still leaves the file.
TEST(KeychainSecretStore, WithoutSecretServiceKeepsThePasswordInMemoryOnly)
{
    // No socket exists at this path, so connecting must fail. The variable has to be set before
    // the store first looks for the bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvix-test-bus");
    KeychainSecretStore keychain;
    seams::ScopedInstall<SecretStore> guard(&keychain);
    // The rest of the test rests on this: with a reachable service the password could be kept
    // outside the process.
    EXPECT_FALSE(KeychainSecretStore::secretServiceAvailable());
    {
        std::unique_ptr<QSettings> s(open(QStringLiteral("UserSettings")));
        s->setValue(QStringLiteral("Server/user"), QStringLiteral("bob"));
        s->setValue(QStringLiteral("Server/pw"), QStringLiteral("old-pass"));
    }
    PasswordCookie cookie;
    ASSERT_TRUE(cookie.parseConfiguration(QStringLiteral("UserSettings")));
    EXPECT_EQ(cookie.password, "old-pass");
    EXPECT_FALSE(fileBytes(QStringLiteral("UserSettings")).contains("old-pass"));
    // The file no longer holds the password at this point, so the new object can only get it from
    // the keychain object, which lives until the test ends.
    PasswordCookie again;
    again.parseConfiguration(QStringLiteral("UserSettings"));
    EXPECT_EQ(again.password, "old-pass") << "kept for the rest of the run";
}
