/*
 * Fetches an XML descriptor over HTTP, picks the entries meant for this system and reports either
 * a newer version or a download address. Both public requests go through requestDescriptor, which
 * starts a size-limited and time-limited download and chooses the handler for its end. Bytes
 * gather in m_body as they arrive; the handler then has readReply parse them into m_found and
 * decides whether to emit a result. An offer without the wanted field, a refused address or a
 * failed reply produces no result signal, but finished() is still emitted.
 */
#include "updatecheck.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "shared/xmlbounds.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <QXmlStreamReader>

namespace {

const QString kAllowedHostsKey = QStringLiteral("UpdateDownloadHosts");

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The text of the token after the current start element; empty when the
// element has no text.
QString nextText(QXmlStreamReader &reader)
{
    // This moves the reader on, so for an empty element it is the end tag that gets consumed.
    // Callers must not expect to see that token again.
    reader.readNext();
    return reader.isCharacters() ? reader.text().toString() : QString();
}

} // namespace

// Emits finished() when a reply handler leaves, whichever way.
struct UpdateCheck::Finish
{
    // Handlers hold this as their first local, so its destructor runs after any result signal:
    // finished() comes last, and a receiver may let the object go then.
    explicit Finish(UpdateCheck *check) : check(check) {}
    ~Finish() { emit check->finished(); }
    UpdateCheck *check;
};

UpdateCheck::UpdateCheck(QObject *) : QObject(nullptr), m_http(new QNetworkAccessManager(this))
{
    if (Runtime::isWindowsOS())
        m_systemKey = QStringLiteral("w32");
    else if (Runtime::isMacOS())
        m_systemKey = QStringLiteral("osx");
    else
        m_systemKey = QStringLiteral("linux");
}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::checkVersion(const QString &url, const QString &currentVersion)
{
    m_currentVersion = currentVersion;
    qDebug() << "url:" << url;
    requestDescriptor(url, Ask::Version);
}

void UpdateCheck::retrieveUpdateUrl(const QString &url)
{
    requestDescriptor(url, Ask::DownloadAddress);
}

void UpdateCheck::requestDescriptor(const QString &url, Ask ask)
{
    const QUrl address(url);
    // m_reply is never reset, so besides guarding a running request it marks the object as used.
    if (m_reply || !address.isValid() || !isWebScheme(address) || address.host().isEmpty()) {
        qDebug() << "update check: not asking" << url;
        // The zero timer delivers finished() from the event loop, never from inside the call, so a
        // caller can still connect to it after asking.
        QTimer::singleShot(0, this, &UpdateCheck::finished);
        return;
    }
    m_descriptorUrl = url;
    // The request keeps the address's own scheme and port; HTTPS replies
    // pass the certificate checks of the default TLS configuration.
    QNetworkRequest request(address);
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_http->get(request);
    // A server that never answers, or answers without end, does not keep
    // the check going.
    auto *deadline = new QTimer(m_reply);
    deadline->setSingleShot(true);
    // The timer is a child of the reply and dies with it. Arriving bytes do not restart it.
    // abort() makes the reply emit finished(), so a timeout ends in the same handler as any other
    // failure.
    connect(deadline, &QTimer::timeout, m_reply, [this] {
        qDebug() << "update check: no whole reply within" << m_limits.timeoutMs << "ms";
        m_reply->abort();
    });
    deadline->start(m_limits.timeoutMs);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::takeReplyBytes);
    if (ask == Ask::Version)
        connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::handleCheckForUpdates);
    else
        connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::handleRetrieveUpdateUrl);
}

void UpdateCheck::takeReplyBytes()
{
    if (!m_reply || m_tooLarge)
        return;
    // With the default limit of 262144 bytes and 262000 already held, room is 144: 144 waiting
    // bytes are still taken, 145 end the request.
    const qint64 room = m_limits.maxReplyBytes - m_body.size();
    if (m_reply->bytesAvailable() > room) {
        qDebug() << "update check: reply larger than" << m_limits.maxReplyBytes << "bytes";
        // The flag must be set before abort(), which emits finished() at once: the handler then
        // re-enters takeReplyBytes through readReply, and the flag makes that call return.
        m_tooLarge = true;
        m_body.clear();
        m_reply->abort();
        return;
    }
    m_body += m_reply->readAll();
}

bool UpdateCheck::readReply()
{
    QNetworkReply *reply = m_reply;
    // The reply is still emitting finished() here, so it may only be deleted later.
    reply->deleteLater();
    // Collects bytes that came after the last readyRead. It has to precede the check below because
    // it can set m_tooLarge itself.
    takeReplyBytes();
    if (reply->error() != QNetworkReply::NoError || m_tooLarge) {
        qDebug() << "update check:" << reply->errorString();
        return false;
    }
    m_found = parseDescriptor(m_body, m_systemKey);
    return true;
}

void UpdateCheck::handleCheckForUpdates()
{
    const Finish finish(this);
    if (!readReply())
        return;
    // The news is only shown as text, so the listed address goes with it
    // whatever its host, and also when there is none.
    if (!m_found.version.isEmpty() && isNewerVersion(m_currentVersion, m_found.version))
        emit passUpdateAvailable(m_found.version, m_found.downloadAt);
}

void UpdateCheck::handleRetrieveUpdateUrl()
{
    const Finish finish(this);
    if (!readReply())
        return;
    // This address is opened in the browser without a further question.
    if (m_found.downloadAt.isEmpty())
        return;
    if (!isAllowedDownload(m_found.downloadAt, allowedDownloadHosts(m_descriptorUrl))) {
        qDebug() << "update check: download address dropped:" << m_found.downloadAt;
        return;
    }
    emit passRetrieveUpdateUrl(m_found.downloadAt);
}

UpdateCheck::Offer UpdateCheck::parseDescriptor(const QByteArray &bytes, const QString &systemKey)
{
    Offer offer;
    // The reader's check of an element's attributes costs the square of
    // their number: they are counted before it meets them.
    const XmlBounds::Fault fault = XmlBounds::measure(bytes, bytes.size());
    if (fault != XmlBounds::Fault::None) {
        qDebug().noquote() << "update check: descriptor with" << XmlBounds::describe(fault, bytes.size())
                           << "ignored";
        return offer;
    }
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("os"))
            continue;
        QString type;
        while (!reader.atEnd() && !reader.hasError()) {
            reader.readNext();
            if (reader.isEndElement() && reader.name() == QLatin1String("os"))
                break;
            if (!reader.isStartElement())
                continue;
            // Judged from the type read so far, so an entry's type element must come before its
            // base and downloads elements. Type "all" or the system's own key matches; with key
            // "linux" an entry of type "w32" is passed over.
            const bool ours = type == QLatin1String("all") || type == systemKey;
            if (reader.name() == QLatin1String("type")) {
                type = nextText(reader);
            } else if (reader.name() == QLatin1String("base")) {
                if (ours)
                    offer.version = nextText(reader);
            } else if (reader.name() == QLatin1String("downloads")) {
                if (ours)
                    offer.downloadAt = nextText(reader);
            } else if (reader.name() == QLatin1String("var")) {
                // Read through; nothing inside counts.
                int depth = 1;
                // Depth starts at 1 for the var element itself. A base element nested in it takes
                // the count to 2 and back to 1, and var's own end tag to 0. Without this, nested
                // elements would be read as the entry's own.
                while (depth > 0 && !reader.atEnd() && !reader.hasError()) {
                    reader.readNext();
                    if (reader.isStartElement())
                        ++depth;
                    else if (reader.isEndElement())
                        --depth;
                }
            }
        }
    }
    return offer;
}

bool UpdateCheck::isNewerVersion(const QString &current, const QString &found)
{
    const QStringList have = current.split(QLatin1Char('.'));
    const QStringList offered = found.split(QLatin1Char('.'));
    if (have.size() != 3 || offered.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        const int a = have.at(i).toInt();
        const int b = offered.at(i).toInt();
        // The first differing part decides, compared as numbers: 2.10.0 is newer than 2.9.5
        // because 10 > 9, and the last parts are not looked at.
        if (a != b)
            return b > a;
    }
    return false;
}

bool UpdateCheck::isAllowedDownload(const QString &address, const QStringList &allowedHosts)
{
    // Strict mode rejects a malformed address instead of repairing it; trimming first tolerates
    // white space around the element's text.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty())
        return false;
    // Hosts must match whole, apart from case: a subdomain does not match its parent domain. The
    // port is not compared.
    const QString host = url.host().toLower();
    for (const QString &allowed : allowedHosts)
        if (host == allowed.trimmed().toLower())
            return true;
    return false;
}

QStringList UpdateCheck::allowedDownloadHosts(const QString &descriptorUrl)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName);
    const QStringList stored = settings.value(kAllowedHostsKey).toStringList();
    // A stored list replaces the default instead of adding to it, so the descriptor's own host
    // must then be listed too.
    if (!stored.isEmpty())
        return stored;
    return {QUrl(descriptorUrl).host()};
}
