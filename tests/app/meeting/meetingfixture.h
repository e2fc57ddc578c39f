#pragma once
// Shared set-up of the meeting tests: a loopback meeting server and the
// stored settings that point vellumo at it.
#include "meeting/httpconfiguration.h"
#include "meeting/passwordcookie.h"
#include "meetingserver.h"
#include "rpc/base64.h"
#include "rpc/rpc.pb.h"
#include "testenvironment.h"

#include <secretstore.h>
#include <seam.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <functional>

namespace rpc = com::kelvra::server::core::rpc;

namespace meetingtest {

inline HttpConfiguration configurationFor(quint16 port, const QString &protocol = QStringLiteral("http"))
{
    HttpConfiguration c;
    c.server = QStringLiteral("127.0.0.1");
    c.port = port;
    c.protocol = protocol;
    c.url = QStringLiteral("/pb");
    return c;
}

// Writes "ServerSettings" and "UserSettings" for a server on 127.0.0.1.
inline void storeSettings(quint16 port, const QString &protocol, const QString &user, const QString &password,
                          bool confirmPlainHttp = true)
{
    HttpConfiguration first;
    first.parseConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("80"), QStringLiteral("http"), QStringLiteral("index.html"));
    HttpConfiguration::postConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("127.0.0.1"),
                                         QString::number(port), protocol, QStringLiteral("/pb"));
    if (confirmPlainHttp)
        HttpConfiguration::confirmPlainHttp(QStringLiteral("ServerSettings"));
    if (!user.isEmpty() || !password.isEmpty())
        PasswordCookie().postCredentials(QStringLiteral("UserSettings"), user, password);
}

inline std::string requestText(const google::protobuf::Message &m)
{
    const std::string bytes = m.SerializeAsString();
    return encodeBase64(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

// Spins the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Certificates for the HTTPS tests, made in the test's own folder; the test
// CA is trusted by this process.
inline const TestCertificates &certificates()
{
    static TestCertificates certs;
    static bool made = false;
    if (!made) {
        QString error;
        made = certs.create(testenv::root() + QStringLiteral("/certs"), &error);
        EXPECT_TRUE(made) << error.toStdString();
        certs.trustCa();
    }
    return certs;
}

} // namespace meetingtest
