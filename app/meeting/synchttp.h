#pragma once
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// A blocking HTTP(S) client for one POST. Made on the sending thread, it waits
// in a private event loop; certificate and TLS errors are never ignored.
class SyncHttp : public QObject
{
    Q_OBJECT
public:
    SyncHttp(const QString &host, bool tls, int port, int timeoutMs, qint64 maxReplyBytes);
    ~SyncHttp() override;

    bool syncPost(const QString &path, const QByteArray &body, QIODevice *to);
    bool syncPost(const QString &path, QIODevice *from, QIODevice *to);

    int statusCode() const { return m_status; }
    QString errorText() const { return m_errorText; }

public slots:
    virtual void finished(int id, bool error);
    virtual void sslErrorsSlot(const QList<QSslError> &errors);
    // Ends the request as a failure; may be invoked (queued) from another thread.
    void abort();

private:
    void readInto();

    QString m_host;
    bool m_tls;
    int m_port;
    int m_timeoutMs;
    qint64 m_maxReplyBytes;

    int m_requestId = -1;
    bool m_success = false;
    bool m_aborted = false;
    int m_status = 0;
    qint64 m_received = 0;
    QString m_errorText;
    QEventLoop m_loop;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QIODevice *m_to = nullptr;
};
