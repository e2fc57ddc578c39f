// The update check: reading the descriptor, comparing versions, which
// download addresses may be followed, and whole requests against a loopback
// HTTP server.
#include "viewfixture.h"

#include "base/constants.h"
#include "menus/updatecheck.h"
#include "shell/programstart.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <meetingserver.h>
#include <testenvironment.h>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Puts the type before the base and the downloads, the order in which an entry counts. The texts
// go in unescaped, so a caller who wants markup characters inside a value must pass them as
// entities.
QByteArray entry(const char *type, const char *base, const char *downloads)
{
    return QByteArray("<os><type>") + type + "</type><base>" + base + "</base><downloads>" + downloads
        + "</downloads></os>";
}

// count attributes a0='' a1='' ... for one tag.
QByteArray attributeList(int count)
{
    // The names are numbered because XML forbids the same attribute twice in a tag. A count of 2
    // gives " a0='' a1=''", with a leading blank so that the list can follow the tag name
    // directly.
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += " a" + QByteArray::number(i) + "=''";
    return list;
}

QByteArray descriptor(const QByteArray &entries)
{
    return "<?xml version=\"1.0\"?><updates>" + entries + "</updates>";
}

// Hands out plain sockets, or TLS sockets with the given certificate.
class Listener : public QTcpServer
{
public:
    // Read anew for every connection; an empty cert selects plain sockets.
    QString cert, key;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (cert.isEmpty()) {
            auto *socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
            // The override replaces the queueing of the base class, so the socket has to be queued
            // here. Otherwise nextPendingConnection would not find it.
            addPendingConnection(socket);
            return;
        }
        auto *ssl = new QSslSocket(this);
        ssl->setSocketDescriptor(descriptor);
        ssl->setLocalCertificate(cert);
        // The key is read as an elliptic-curve key; a key of another kind would not load.
        ssl->setPrivateKey(key, QSsl::Ec);
        // The client is not asked for a certificate, since the tests are about the client's check
        // of the server.
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Queued before the handshake is done. An encrypted socket signals readyRead for decrypted
        // data, so DescriptorServer can handle both kinds of socket alike.
        addPendingConnection(ssl);
        ssl->startServerEncryption();
    }
};

// Answers every GET with one fixed reply and keeps the request lines.
class DescriptorServer
{
public:
    explicit DescriptorServer(const QString &cert = QString(), const QString &key = QString())
    {
        m_server.cert = cert;
        m_server.key = key;
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Several connections may be waiting when the signal arrives, so the queue is emptied
            // each time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    // A request may come in pieces. The bytes are gathered per socket until the
                    // blank line that ends the request header.
                    m_pending[socket] += socket->readAll();
                    const QByteArray &got = m_pending[socket];
                    // Not plain HTTP (a TLS hello): refuse the connection.
                    if (!got.isEmpty() && got.at(0) != 'G') {
                        // A TLS handshake starts with a binary record byte, while a GET request
                        // starts with G. Counting these attempts lets a test tell an encrypted
                        // request from none at all.
                        ++otherHellos;
                        socket->abort();
                        return;
                    }
                    if (!got.contains("\r\n\r\n"))
                        return;
                    requestLines << QString::fromLatin1(got.left(got.indexOf("\r\n")));
                    // status and body are read at this moment, so a test can change them between
                    // requests. The length is taken from the body, which tells the client where
                    // the reply ends.
                    socket->write("HTTP/1.1 " + QByteArray::number(status)
                                  + " X\r\nContent-Type: text/xml\r\n"
                                    "Connection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes once the written data has gone out; abort would drop what is still
                    // waiting.
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one, which url() reads back. ASSERT_TRUE
        // cannot be used in a constructor, hence EXPECT_TRUE.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    // The scheme is independent of what the server speaks: asking for https without a certificate
    // set sends a TLS hello to a plain server.
    QString url(const QString &scheme = QStringLiteral("http")) const
    {
        return scheme + "://127.0.0.1:" + QString::number(m_server.serverPort()) + "/cgi-bin/oem/marlet.xml";
    }

    QByteArray body;
    int status = 200;
    QStringList requestLines;
    int otherHellos = 0;

private:
    Listener m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// An empty list removes the key instead of storing an empty value. The cases further down show
// what then holds: downloads from the host that served the descriptor are allowed and foreign ones
// are not. The change is written out at the latest when settings goes out of scope.
void setAllowedHosts(const QStringList &hosts)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName);
    if (hosts.isEmpty())
        settings.remove(QStringLiteral("UpdateDownloadHosts"));
    else
        settings.setValue(QStringLiteral("UpdateDownloadHosts"), hosts);
}

} // namespace

TEST(UpdateDescriptor, WhichEntryCounts)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        const char *version;
        const char *download;
    };
    // Asked for linux, an entry counts if its type is all or linux, and a later match overwrites
    // an earlier one: 1.1.0 replaces 1.0.0, while 9.0.0 for w32 is passed over. The type must be
    // known before the base is read. An empty base still leaves the download address in place, and
    // a document that breaks off keeps 1.3.0 but drops the unfinished 9.
    const Case cases[] = {
        {"all systems", descriptor(entry("all", "1.2.0", "http://d/all")), "1.2.0", "http://d/all"},
        {"our system", descriptor(entry("linux", "2.0.0", "http://d/l")), "2.0.0", "http://d/l"},
        {"another system only",
         descriptor(entry("w32", "2.0.0", "http://d/w") + entry("osx", "3.0.0", "http://d/o")), "", ""},
        {"last matching entry wins",
         descriptor(entry("all", "1.0.0", "http://d/1") + entry("linux", "1.1.0", "http://d/2")
                    + entry("w32", "9.0.0", "http://d/9")),
         "1.1.0", "http://d/2"},
        {"type after base does not count",
         descriptor("<os><base>4.0.0</base><downloads>http://d/x</downloads><type>linux</type></os>"), "",
         ""},
        {"var content is skipped",
         descriptor("<os><type>linux</type><var><type>w32</type><base>7.7.7</base></var><base>1.5.0</base>"
                    "<downloads>http://d/v</downloads></os>"),
         "1.5.0", "http://d/v"},
        {"os outside updates", "<os><type>all</type><base>1.0.1</base></os>", "1.0.1", ""},
        {"empty base", descriptor("<os><type>all</type><base/><downloads>http://d/e</downloads></os>"), "",
         "http://d/e"},
        {"broken document keeps what came before",
         descriptor(entry("all", "1.3.0", "http://d/b")) + "<os><type>all</type><base>9", "1.3.0",
         "http://d/b"},
        {"not XML at all", "<html>Not found", "", ""},
        // The reader's check of an element's attributes costs the square of
        // their number: beyond a bound the descriptor is not read.
        {"an element with more attributes than any descriptor has",
         descriptor("<os" + attributeList(257) + "><type>all</type><base>1.4.0</base></os>"), "", ""},
        {"an element at the bound",
         descriptor("<os" + attributeList(256) + "><type>all</type><base>1.4.0</base></os>"), "1.4.0", ""},
        {"empty reply", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The system name is passed in, so the results are the same on whatever platform the test
        // runs.
        const UpdateCheck::Offer offer = UpdateCheck::parseDescriptor(c.xml, QStringLiteral("linux"));
        EXPECT_EQ(offer.version.toStdString(), c.version);
        EXPECT_EQ(offer.downloadAt.toStdString(), c.download);
    }
}

// 200,000 attributes in one element kept the reader busy for over a minute.
TEST(UpdateDescriptor, ManyAttributesAreRefusedBeforeTheReaderMeetsThem)
{
    QElapsedTimer clock;
    clock.start();
    const UpdateCheck::Offer offer = UpdateCheck::parseDescriptor(
        descriptor("<os" + attributeList(200000) + "><type>all</type><base>1.4.0</base></os>"),
        QStringLiteral("linux"));
    EXPECT_TRUE(offer.version.isEmpty());
    // The bound is loose enough for a slow machine, yet well below the time that reading all the
    // attributes would take.
    EXPECT_LT(clock.elapsed(), 30000);
}

TEST(UpdateDescriptor, VersionComparison)
{
    struct Case
    {
        const char *current;
        const char *found;
        bool newer;
    };
    // Both versions need exactly three parts, compared as numbers from the left: 0.8.10 is newer
    // than 0.8.9 because 10 is more than 9, and 01 reads as 1. The first part that differs
    // decides, so 1.x.0 is newer than 0.8.0 without the x being looked at, whereas 0.x.1 gets as
    // far as the x and is refused. Missing, empty or extra parts mean not newer.
    const Case cases[] = {
        {"0.8.0", "0.8.1", true},  {"0.8.0", "0.9.0", true},  {"0.8.0", "1.0.0", true},
        {"0.8.0", "0.8.0", false}, {"0.8.0", "0.7.9", false}, {"1.0.0", "0.9.9", false},
        {"0.8.9", "0.8.10", true}, {"0.8.0", "0.8", false},   {"0.8.0", "0.8.0.1", false},
        {"0.8", "0.9.0", false},   {"0.8.0", "0.x.1", false}, {"0.8.0", "1.x.0", true},
        {"0.8.0", "0..1", false},  {"0.8.0", "", false},      {"0.8.0", "0.8.01", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateCheck::isNewerVersion(c.current, c.found), c.newer) << c.current << " -> " << c.found;
}

TEST(UpdateDescriptor, DownloadAddressesThatMayBeFollowed)
{
    const QStringList hosts{QStringLiteral("www.kelvra.com")};
    struct Case
    {
        const char *address;
        bool allowed;
    };
    // The scheme must be http or https, and the whole host must equal a listed one, whatever its
    // letter case or port. A listed name followed by more labels is a different host, and a listed
    // name before an @ is a user name, with the real host behind it. A relative address has no
    // host and is refused.
    const Case cases[] = {
        {"https://www.kelvra.com/download/vellumo.deb", true},
        {"http://www.kelvra.com/download", true},
        {"HTTPS://WWW.Kelvra.com/x", true},
        {"https://www.kelvra.com:8443/x", true},
        {"https://evil.example/x", false},
        {"https://www.kelvra.com.evil.example/x", false},
        {"https://www.kelvra.com@evil.example/x", false},
        {"file:///etc/passwd", false},
        {"ftp://www.kelvra.com/x", false},
        {"javascript:alert(1)", false},
        {"/download/relative", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateCheck::isAllowedDownload(c.address, hosts), c.allowed) << c.address;
}

class UpdateRequest : public ::testing::Test
{
protected:
    // The host list lives in stored settings that outlast a test, so it is cleared before and
    // after each one. A list left behind would change which downloads the next test may follow.
    void SetUp() override { setAllowedHosts({}); }
    void TearDown() override { setAllowedHosts({}); }
    DescriptorServer server;
};

TEST_F(UpdateRequest, NewerVersionIsReportedWithItsAddress)
{
    server.body = descriptor(entry("all", "0.9.0", "http://127.0.0.1/get/vellumo"));
    auto check = std::make_unique<UpdateCheck>();
    // The spy is set up before the request starts, so the signal cannot be missed.
    QSignalSpy available(check.get(), &UpdateCheck::passUpdateAvailable);
    check->checkVersion(server.url(), QStringLiteral("0.8.0"));
    ASSERT_TRUE(available.wait(10000));
    EXPECT_EQ(available.at(0).at(0).toString(), "0.9.0");
    EXPECT_EQ(available.at(0).at(1).toString(), "http://127.0.0.1/get/vellumo");
    // The request went to the address's own port, for its path.
    ASSERT_EQ(server.requestLines.size(), 1);
    // The request line holds the path alone; that it arrived at all shows that the port was taken
    // from the address.
    EXPECT_EQ(server.requestLines.at(0), "GET /cgi-bin/oem/marlet.xml HTTP/1.1");
}

TEST_F(UpdateRequest, DownloadAddressIsPassedOn)
{
    // The version equals the one the other tests pass as current. retrieveUpdateUrl is given no
    // version to compare, so the address is passed on all the same.
    server.body = descriptor(entry("linux", "0.8.0", "https://127.0.0.1/current"));
    auto check = std::make_unique<UpdateCheck>();
    QSignalSpy address(check.get(), &UpdateCheck::passRetrieveUpdateUrl);
    check->retrieveUpdateUrl(server.url());
    ASSERT_TRUE(address.wait(10000));
    EXPECT_EQ(address.at(0).at(0).toString(), "https://127.0.0.1/current");
}

// What each reply gives: the news of a newer version shows any listed
// address (it is only text), while the download command, which opens its
// address, gets only an allowed one.
TEST_F(UpdateRequest, WhatEachReplyReports)
{
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        QStringList allowedHosts;
        const char *scheme;
        const char *noticeAddress; // null: no news of a newer version
        bool addressPassedOn; // the download command gets its address
    };
    const Case cases[] = {
        {"same version",
         200,
         descriptor(entry("all", "0.8.0", "http://127.0.0.1/x")),
         {},
         "http",
         nullptr,
         true},
        {"older version",
         200,
         descriptor(entry("all", "0.7.5", "http://127.0.0.1/x")),
         {},
         "http",
         nullptr,
         true},
        {"server error",
         500,
         descriptor(entry("all", "9.0.0", "http://127.0.0.1/x")),
         {},
         "http",
         nullptr,
         false},
        {"newer, on the serving host",
         200,
         descriptor(entry("all", "9.0.0", "http://127.0.0.1/x")),
         {},
         "http",
         "http://127.0.0.1/x",
         true},
        {"newer, download on a foreign host",
         200,
         descriptor(entry("all", "9.0.0", "http://evil.example/x")),
         {},
         "http",
         "http://evil.example/x",
         false},
        {"newer, download not on the allow list",
         200,
         descriptor(entry("all", "9.0.0", "http://127.0.0.1/x")),
         {"www.kelvra.com"},
         "http",
         "http://127.0.0.1/x",
         false},
        {"newer, download as a file address",
         200,
         descriptor(entry("all", "9.0.0", "file:///tmp/x")),
         {},
         "http",
         "file:///tmp/x",
         false},
        {"newer, no download address",
         200,
         descriptor("<os><type>linux</type><base>9.0.0</base></os>"),
         {},
         "http",
         "",
         false},
        {"https to a plain server",
         200,
         descriptor(entry("all", "9.0.0", "http://127.0.0.1/x")),
         {},
         "https",
         nullptr,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setAllowedHosts(c.allowedHosts);
        server.status = c.status;
        server.body = c.body;
        // Two objects, so that each request has its own signals and its own end.
        auto version = std::make_unique<UpdateCheck>();
        auto download = std::make_unique<UpdateCheck>();
        QSignalSpy available(version.get(), &UpdateCheck::passUpdateAvailable);
        QSignalSpy address(download.get(), &UpdateCheck::passRetrieveUpdateUrl);
        // A missing signal proves something only when the check is over, so both ends are watched
        // as well.
        QSignalSpy versionDone(version.get(), &UpdateCheck::finished);
        QSignalSpy downloadDone(download.get(), &UpdateCheck::finished);
        version->checkVersion(server.url(c.scheme), QStringLiteral("0.8.0"));
        download->retrieveUpdateUrl(server.url(c.scheme));
        ASSERT_TRUE(versionDone.wait(10000));
        // wait() looks for a signal emitted after it begins. If the download check ended during
        // the first wait, a second one would run into its timeout, so it is skipped.
        if (downloadDone.isEmpty()) {
            ASSERT_TRUE(downloadDone.wait(10000));
        }
        // Null and an empty text differ here: an entry without a download address still brings
        // news of the version, with an empty address.
        if (c.noticeAddress) {
            ASSERT_EQ(available.size(), 1);
            EXPECT_EQ(available.at(0).at(0).toString(), "9.0.0");
            EXPECT_EQ(available.at(0).at(1).toString(), QString::fromLatin1(c.noticeAddress));
        } else {
            EXPECT_TRUE(available.isEmpty());
        }
        EXPECT_EQ(address.size(), c.addressPassedOn ? 1 : 0);
    }
    // The https address was asked over TLS, not downgraded.
    EXPECT_EQ(server.otherHellos, 2);
    setAllowedHosts({});
}

TEST_F(UpdateRequest, AddressesThatAreNotWebAddressesAreNotAsked)
{
    for (const char *url : {"ftp://127.0.0.1/x.xml", "file:///tmp/x.xml", "not a url", ""}) {
        UpdateCheck check;
        QSignalSpy done(&check, &UpdateCheck::finished);
        QSignalSpy address(&check, &UpdateCheck::passRetrieveUpdateUrl);
        // The wait below needs a signal emitted after it begins, so even an address refused at
        // once reports its end later, through the event loop. A caller can therefore connect to
        // finished after this call.
        check.retrieveUpdateUrl(QString::fromLatin1(url));
        // The search covers children at any depth, so a request started below the check would be
        // found.
        EXPECT_TRUE(check.findChildren<QNetworkReply *>().isEmpty()) << url;
        // Its users still learn that it is over.
        EXPECT_TRUE(done.wait(5000)) << url;
        EXPECT_TRUE(address.isEmpty());
    }
    EXPECT_TRUE(server.requestLines.isEmpty());
}

// A reply is read up to a size: a longer one gives nothing, whatever it
// offers; one within the size is read.
TEST_F(UpdateRequest, RepliesAreReadOnlyUpToTheirLimit)
{
    // The blanks go inside the updates element. The document stays well formed, and size is all
    // that changes.
    QByteArray padding(200 * 1024, ' ');
    server.body = descriptor(entry("all", "0.9.0", "http://127.0.0.1/get/vellumo") + padding);
    struct Case
    {
        const char *name;
        qint64 limit;
        bool answered;
    };
    // The limit is inclusive: a reply of exactly maxReplyBytes is read, and one byte less already
    // refuses it. The sizes are taken from server.body, which must be filled before this table is
    // built.
    const Case cases[] = {
        {"default limit", UpdateCheck::Limits().maxReplyBytes, true},
        {"exactly the reply", server.body.size(), true},
        {"one byte short", server.body.size() - 1, false},
        {"far too small", 1024, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto check = std::make_unique<UpdateCheck>();
        UpdateCheck::Limits limits;
        limits.maxReplyBytes = c.limit;
        check->setLimits(limits);
        QSignalSpy available(check.get(), &UpdateCheck::passUpdateAvailable);
        QSignalSpy done(check.get(), &UpdateCheck::finished);
        check->checkVersion(server.url(), QStringLiteral("0.8.0"));
        // Waits for the end and not for the news, since a refused reply gives no news to wait for.
        ASSERT_TRUE(done.wait(10000));
        EXPECT_EQ(available.size(), c.answered ? 1 : 0);
    }
    // A reply of many megabytes with the default limit.
    server.body =
        descriptor(entry("all", "0.9.0", "http://127.0.0.1/get/vellumo") + QByteArray(8 << 20, ' '));
    // The reply now carries 8 << 20, or 8,388,608, blanks. As about 200 KB passed with the default
    // limit and this gives nothing, the default lies between the two.
    auto check = std::make_unique<UpdateCheck>();
    QSignalSpy available(check.get(), &UpdateCheck::passUpdateAvailable);
    QSignalSpy done(check.get(), &UpdateCheck::finished);
    check->checkVersion(server.url(), QStringLiteral("0.8.0"));
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(available.isEmpty());
}

// A server that takes the request and never answers, or answers a trickle
// without end: the check is over within its time, and a new one asks again.
TEST(UpdateTimeout, ARequestThatNeverEndsIsOverInTime)
{
    for (bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "trickle" : "silent");
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
        // Keeps the accepted sockets for the drip and for the count at the end. They are not
        // closed here, so the client sees a connection that stays open.
        QList<QTcpSocket *> held;
        QTimer drip;
        QObject::connect(&silent, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *socket = silent.nextPendingConnection()) {
                held << socket;
                // The header gives no length, so the client cannot tell that the reply is complete
                // while the connection is open.
                if (trickle)
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<?xml version=\"1.0\"?>");
            }
        });
        // A blank every 50 ms keeps the connection from falling idle. A time limit that started
        // anew with each byte would not run out at 600 ms; one for the whole request does.
        QObject::connect(&drip, &QTimer::timeout, [&] {
            for (QTcpSocket *socket : qAsConst(held))
                socket->write(" ");
        });
        if (trickle)
            drip.start(50);
        const QString url = "http://127.0.0.1:" + QString::number(silent.serverPort()) + "/u.xml";
        // The second round shows that a check which ran out of time does not keep a later one from
        // asking. Each round opens one connection, hence the 2 expected below.
        for (int round = 0; round < 2; ++round) {
            auto check = std::make_unique<UpdateCheck>();
            UpdateCheck::Limits limits;
            limits.timeoutMs = 600;
            check->setLimits(limits);
            QSignalSpy done(check.get(), &UpdateCheck::finished);
            check->checkVersion(url, QStringLiteral("0.8.0"));
            // The wait is far longer than the 600 ms allowed, so a slow machine does not fail the
            // test, while a check without a time limit does.
            EXPECT_TRUE(done.wait(10000)) << round;
        }
        EXPECT_EQ(held.size(), 2) << "each check asked";
    }
}

// The descriptor over HTTPS: a certificate from a trusted CA is read, a
// self-signed one gives nothing.
TEST(UpdateOverTls, CertificatesAreChecked)
{
    static TestCertificates certs;
    QString error;
    ASSERT_TRUE(certs.create(testenv::root() + QStringLiteral("/certs"), &error)) << error.toStdString();
    // Trusting the CA must come before the requests. The first certificate then passes through its
    // issuer, while the self-signed one has no issuer to vouch for it.
    certs.trustCa();
    setAllowedHosts({});
    struct Case
    {
        const char *name;
        QString cert, key;
        bool answered;
    };
    const Case cases[] = {{"trusted", certs.serverCert, certs.serverKey, true},
                          {"self-signed", certs.untrustedCert, certs.untrustedKey, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorServer server(c.cert, c.key);
        server.body = descriptor(entry("all", "0.8.0", "https://127.0.0.1/tls"));
        UpdateCheck check;
        QSignalSpy done(&check, &UpdateCheck::finished);
        QSignalSpy address(&check, &UpdateCheck::passRetrieveUpdateUrl);
        check.retrieveUpdateUrl(server.url(QStringLiteral("https")));
        // A failed handshake must end the check too, so both cases wait for the same signal.
        ASSERT_TRUE(done.wait(20000));
        EXPECT_EQ(address.size(), c.answered ? 1 : 0);
        // With the self-signed certificate the client gives up during the handshake, so no request
        // line reaches the server.
        EXPECT_EQ(server.requestLines.size(), c.answered ? 1 : 0);
    }
}

// The start-up check on the window: the notice shows the version and the
// listed address, wherever that address points.
class UpdateNotice : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        setAllowedHosts({});
    }
    // Runs the window's check to its end.
    void check()
    {
        // The request has been started when this returns, but its reply needs the event loop. The
        // spy is in place before the loop runs, so finished is not missed.
        UpdateCheck *check = checkForUpdates(window.get(), server.url());
        QSignalSpy done(check, &UpdateCheck::finished);
        // A failed ASSERT_TRUE leaves this helper only; the calling test goes on to its own
        // expectations.
        ASSERT_TRUE(done.wait(10000));
    }
    DescriptorServer server;
};

TEST_F(UpdateNotice, ANewerVersionIsAlwaysShownWithItsListedAddress)
{
    // The last case sets the offered version to the program's own, 0.8.0, so there is no notice.
    // Without a download address the text keeps its line break and ends in an empty second line.
    const struct
    {
        const char *name;
        QByteArray body;
        const char *text; // null: no notice
    } cases[] = {
        {"download on the serving host", descriptor(entry("all", "0.9.0", "http://127.0.0.1/get")),
         "Update available: 0.9.0\nhttp://127.0.0.1/get"},
        {"download on another host", descriptor(entry("linux", "1.0.0", "https://mirror.example/v.deb")),
         "Update available: 1.0.0\nhttps://mirror.example/v.deb"},
        {"no download address", descriptor("<os><type>all</type><base>0.8.1</base></os>"),
         "Update available: 0.8.1\n"},
        {"this version", descriptor(entry("all", "0.8.0", "http://127.0.0.1/get")), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.body = c.body;
        // The list grows with each message box, so it is emptied to let the count of 1 stand for
        // this case alone.
        questions.asked.clear();
        check();
        if (!c.text) {
            EXPECT_TRUE(questions.asked.isEmpty());
            continue;
        }
        ASSERT_EQ(questions.asked.size(), 1);
        EXPECT_EQ(questions.asked[0].icon, QMessageBox::Information);
        EXPECT_EQ(questions.asked[0].title, QStringLiteral("Update"));
        EXPECT_EQ(questions.asked[0].text, QString::fromLatin1(c.text));
    }
}

TEST_F(UpdateNotice, TheRealNoticeShowsMarkupAsText)
{
    // Replaces the scripted answers with real message boxes, as the text format can be read only
    // from a real label.
    WidgetModalQuestions real;
    seams::ScopedInstall<ModalQuestions> realGuard(&real);
    // Three dotted parts, the first one newer: markup in the first line
    // would make the whole text rich, and the address a link.
    server.body = descriptor(
        entry("all", "9.&lt;b&gt;0&lt;/b&gt;.0", "&lt;a href='http://evil.example/'&gt;get it&lt;/a&gt;"));
    QString shown;
    // Starts as AutoText, so that PlainText at the end must have come from the label.
    Qt::TextFormat format = Qt::AutoText;
    QTimer poll;
    // The box runs its own event loop inside check(), which does not return while the box is open.
    // The timer keeps firing in that loop, reads the label and closes the box.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Qt gives the label with the main text of a message box this object name.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            shown = label->text();
            format = label->textFormat();
        }
        // Called whether or not the label was found: a box left open would hang the test, while a
        // missing label just leaves shown empty and fails the comparison.
        box->accept();
    });
    // Started before check(), because nothing after that call runs until the box is closed.
    poll.start(20);
    check();
    // The XML reader turns the entities into real angle brackets, so the notice receives markup.
    // The version still counts as newer, since its first part, 9, decides before the middle one is
    // looked at. The label must show the tags as typed.
    EXPECT_EQ(shown,
              QStringLiteral("Update available: 9.<b>0</b>.0\n<a href='http://evil.example/'>get it</a>"));
    EXPECT_EQ(format, Qt::PlainText);
}
