#pragma once

// What the meeting benchmarks set up before a client is built: settings in a
// private folder, the stored server address and, for a signed-in client, a
// loopback server with the credentials it accepts.
#include "meeting/httpconfiguration.h"
#include "meeting/passwordcookie.h"
#include "meetingserver.h"

#include <secretstore.h>
#include <seam.h>

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

// The user's settings go to a private folder for the life of the object: the
// benchmarks never touch the real ones.
class PrivateSettings
{
public:
    PrivateSettings()
    {
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, m_home.path());
    }
    QString path() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
};

// Stores the meeting server's address the way the options dialog does: the
// defaults first, then the address itself.
inline void storeServerAddress(const QString &host, const QString &port)
{
    HttpConfiguration first;
    first.parseConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("80"), QStringLiteral("http"), QStringLiteral("index.html"));
    HttpConfiguration::postConfiguration(QStringLiteral("ServerSettings"), host, port, QStringLiteral("http"),
                                         QStringLiteral("/pb"));
}

// A loopback meeting server, stored as the one to use over plain HTTP, with
// credentials it accepts, a private HOME and an in-memory secret store; a
// client built while this lives signs in. Check started() first.
class SignedInSetup
{
public:
    SignedInSetup() : m_guard(&m_store)
    {
        qputenv("HOME", m_settings.path().toLocal8Bit());
        m_started = m_server.start();
        if (!m_started)
            return;
        storeServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_server.port()));
        HttpConfiguration::confirmPlainHttp(QStringLiteral("ServerSettings"));
        PasswordCookie().postCredentials(QStringLiteral("UserSettings"), QStringLiteral("bench"),
                                         QStringLiteral("pw"));
    }
    bool started() const { return m_started; }
    LoopbackMeetingServer &server() { return m_server; }

private:
    PrivateSettings m_settings;
    MemorySecretStore m_store;
    seams::ScopedInstall<SecretStore> m_guard;
    bool m_started = false;
    // Last, so that it stops before the settings and the store go.
    LoopbackMeetingServer m_server;
};
