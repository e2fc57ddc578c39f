/*
 * Loads the meeting server's settings from a settings file into the fields of the object, and
 * writes changes back to the file. parseConfiguration first fills in missing keys if the file has
 * no version yet, then reads them all. The two writing methods are static and touch only the file,
 * so an object sees their changes after the next parse. confirmPlainHttp marks the server and port
 * it finds in the file, so new ones have to be stored by postConfiguration before it runs.
 */
#include "httpconfiguration.h"

#include "base/helpers.h"

#include <QDebug>
#include <QSettings>
#include <QUuid>

#include <memory>

namespace {

const char kGroup[] = "Server";
const char kPlainHttpKey[] = "plainhttpconfirmed";
const int kHeartbeatMin = 10000;
const int kHeartbeatMax = 3600000;

QString plainHttpMark(const QString &server, const QString &port)
{
    // Server "meet" with port "8080" gives "meet:8080"; a change of either makes a stored mark
    // stop matching.
    return server + QLatin1Char(':') + port;
}

} // namespace

HttpConfiguration::HttpConfiguration() = default;

void HttpConfiguration::parseConfiguration(const QString &fileName, const QString &defaultServer,
                                           const QString &defaultPort, const QString &defaultProtocol,
                                           const QString &defaultOpenUrl)
{
    // The settings object is owned here; its destructor writes out whatever is still pending.
    std::unique_ptr<QSettings> settings(Helpers::findSettings(fileName));
    settings->beginGroup(QLatin1String(kGroup));
    // A missing version reads as 0, which is what marks the first run; storing "1" below keeps
    // later runs from filling in defaults again.
    version = settings->value(QStringLiteral("version"), 0).toInt();
    if (version < 1) {
        // The first run fills in what is missing; a value the user wrote by
        // hand before it is kept.
        const auto setDefault = [&settings](const QString &key, const QString &value) {
            if (!settings->contains(key))
                settings->setValue(key, value);
        };
        settings->setValue(QStringLiteral("version"), QStringLiteral("1"));
        setDefault(QStringLiteral("server"), defaultServer);
        setDefault(QStringLiteral("port"), defaultPort);
        setDefault(QStringLiteral("protocol"), defaultProtocol);
        setDefault(QStringLiteral("heartbeat"), QStringLiteral("60000"));
        setDefault(QStringLiteral("url"), QStringLiteral("/pb"));
        setDefault(QStringLiteral("openurl"), defaultOpenUrl);
        // "{xxxxxxxx-...}": characters 2 to 33 of the braced form.
        const QString uuid = QUuid::createUuid().toString();
        setDefault(QStringLiteral("duuid"), QStringLiteral("asn:") + uuid.mid(1, 32));
        settings->sync();
    }
    server = settings->value(QStringLiteral("server")).toString();
    port = settings->value(QStringLiteral("port"), 0).toInt();
    protocol = settings->value(QStringLiteral("protocol")).toString();
    heartbeat = settings->value(QStringLiteral("heartbeat"), 0).toInt();
    url = settings->value(QStringLiteral("url")).toString();
    openurl = settings->value(QStringLiteral("openurl")).toString();
    duuid = settings->value(QStringLiteral("duuid")).toString();
    // A missing mark reads as an empty string and cannot match, since the mark built here contains
    // at least the colon. The port is compared as the stored text, not as the parsed number.
    plainHttpConfirmed = settings->value(QLatin1String(kPlainHttpKey)).toString()
        == plainHttpMark(server, settings->value(QStringLiteral("port")).toString());
    // A missing or unreadable value was read as 0 and so ends at the minimum: 0 and 5000 both
    // become 10000. The file keeps what it had.
    if (heartbeat < kHeartbeatMin)
        heartbeat = kHeartbeatMin;
    else if (heartbeat > kHeartbeatMax)
        heartbeat = kHeartbeatMax;

    qDebug().noquote() << Q_FUNC_INFO << "setting file:" << settings->fileName();
    qDebug().noquote() << Q_FUNC_INFO << "server:" << server;
    qDebug().noquote() << Q_FUNC_INFO << "port:" << port;
    qDebug().noquote() << Q_FUNC_INFO << "url:" << url;
    settings->endGroup();
}

void HttpConfiguration::postConfiguration(const QString &fileName, const QString &server, const QString &port,
                                          const QString &protocol, const QString &url)
{
    std::unique_ptr<QSettings> settings(Helpers::findSettings(fileName));
    settings->beginGroup(QLatin1String(kGroup));
    settings->setValue(QStringLiteral("server"), server);
    settings->setValue(QStringLiteral("port"), port);
    settings->setValue(QStringLiteral("protocol"), protocol);
    settings->setValue(QStringLiteral("url"), url);
    settings->endGroup();
    settings->sync();
}

void HttpConfiguration::confirmPlainHttp(const QString &fileName)
{
    std::unique_ptr<QSettings> settings(Helpers::findSettings(fileName));
    settings->beginGroup(QLatin1String(kGroup));
    settings->setValue(QLatin1String(kPlainHttpKey),
                       plainHttpMark(settings->value(QStringLiteral("server")).toString(),
                                     settings->value(QStringLiteral("port")).toString()));
    settings->endGroup();
    settings->sync();
}

bool HttpConfiguration::usesTls() const
{
    // Either sign is enough: "HTTPS" on port 9000 counts as TLS, and so does "http" on port 443.
    return protocol.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 || port == 443 || port == 8443;
}
