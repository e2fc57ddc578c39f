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
    return server + QLatin1Char(':') + port;
}

} // namespace

HttpConfiguration::HttpConfiguration() = default;

void HttpConfiguration::parseConfiguration(const QString &fileName, const QString &defaultServer,
                                           const QString &defaultPort, const QString &defaultProtocol,
                                           const QString &defaultOpenUrl)
{
    std::unique_ptr<QSettings> settings(Helpers::findSettings(fileName));
    settings->beginGroup(QLatin1String(kGroup));
    version = settings->value(QStringLiteral("version"), 0).toInt();
    if (version < 1) {
        settings->setValue(QStringLiteral("version"), QStringLiteral("1"));
        settings->setValue(QStringLiteral("server"), defaultServer);
        settings->setValue(QStringLiteral("port"), defaultPort);
        settings->setValue(QStringLiteral("protocol"), defaultProtocol);
        settings->setValue(QStringLiteral("heartbeat"), QStringLiteral("60000"));
        settings->setValue(QStringLiteral("url"), QStringLiteral("/pb"));
        settings->setValue(QStringLiteral("openurl"), defaultOpenUrl);
        // "{xxxxxxxx-...}": characters 2 to 33 of the braced form.
        const QString uuid = QUuid::createUuid().toString();
        settings->setValue(QStringLiteral("duuid"), QStringLiteral("asn:") + uuid.mid(1, 32));
        settings->sync();
    }
    server = settings->value(QStringLiteral("server")).toString();
    port = settings->value(QStringLiteral("port"), 0).toInt();
    protocol = settings->value(QStringLiteral("protocol")).toString();
    heartbeat = settings->value(QStringLiteral("heartbeat"), 0).toInt();
    url = settings->value(QStringLiteral("url")).toString();
    openurl = settings->value(QStringLiteral("openurl")).toString();
    duuid = settings->value(QStringLiteral("duuid")).toString();
    plainHttpConfirmed = settings->value(QLatin1String(kPlainHttpKey)).toString()
        == plainHttpMark(server, settings->value(QStringLiteral("port")).toString());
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
    return protocol.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 || port == 443 || port == 8443;
}
