#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the update server's XML descriptor either whether a newer version
// than the running one exists, or where the current version is downloaded.
// One object serves one request and answers at most once, through a signal;
// it shows nothing itself.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    // What a descriptor offers to one system: the last matching entry wins.
    struct Offer
    {
        QString version;
        QString downloadAt;
    };

    // How much of a reply is read and how long a request may take, start to
    // end: a reply over the size or a request over the time gives nothing,
    // and the check is over (finished()).
    struct Limits
    {
        qint64 maxReplyBytes = 256 * 1024;
        int timeoutMs = 30000;
    };

    // Parentless on purpose: its users let it live until it has answered.
    explicit UpdateCheck(QObject *unused = nullptr);
    ~UpdateCheck() override;

    // Emits passUpdateAvailable when the descriptor names a newer version.
    void checkVersion(const QString &url, const QString &currentVersion);
    // Emits passRetrieveUpdateUrl with the descriptor's download address.
    void retrieveUpdateUrl(const QString &url);

    void setLimits(const Limits &limits) { m_limits = limits; }

    // "w32", "osx" or "linux": the entries of the descriptor meant for us.
    QString systemKey() const { return m_systemKey; }

    static Offer parseDescriptor(const QByteArray &bytes, const QString &systemKey);
    // Three dotted decimal numbers each; anything else is never newer.
    static bool isNewerVersion(const QString &current, const QString &found);
    // A download address is opened (retrieveUpdateUrl) only over http or
    // https on one of the allowed hosts (setting "UpdateDownloadHosts", by
    // default the host that served the descriptor); the news of a newer
    // version shows any address as text.
    static bool isAllowedDownload(const QString &address, const QStringList &allowedHosts);
    static QStringList allowedDownloadHosts(const QString &descriptorUrl);

signals:
    void passUpdateAvailable(QString updateVersion, QString downloadAt);
    void passRetrieveUpdateUrl(QString downloadAt);
    // The request is over, answered or not; the object may go.
    void finished();

private slots:
    void handleCheckForUpdates();
    void handleRetrieveUpdateUrl();

private:
    struct Finish;
    enum class Ask { Version, DownloadAddress };
    void requestDescriptor(const QString &url, Ask ask);
    // False when the reply failed; otherwise reads the offer.
    bool readReply();
    // Takes what arrived, within the size limit.
    void takeReplyBytes();

    QString m_currentVersion;
    QString m_systemKey;
    QString m_descriptorUrl;
    QNetworkAccessManager *m_http = nullptr;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_body;
    bool m_tooLarge = false;
    Limits m_limits;
    Offer m_found;
};
