#pragma once
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <string>

class CancelToken;
class HttpConfiguration;
class NetEngine;
class PBFormatter;
class ShapeBaseItem;
class StateManager;
struct Request;

// Hands the server's uuid of a page item to the GUI thread, by the item's
// local id, in the order of the replies. Whoever keeps the items connects to
// remoteIdReceived and looks the item up (it may be gone by then).
class RemoteIdRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void remoteIdReceived(int itemId, const QString &uuid);

public slots:
    void deliver(int itemId, const QString &uuid) { emit remoteIdReceived(itemId, uuid); }
};

// The meeting client's entry point to the server: builds each request,
// sends it synchronously and reads the reply, or queues it to the transport.
// Logs in at construction when a user name is stored.
class Remoter
{
public:
    // info: the platform and version text of the application.
    explicit Remoter(const char *info);
    ~Remoter();
    Remoter(const Remoter &) = delete;
    Remoter &operator=(const Remoter &) = delete;

    // The meeting server's host until the user names another.
    static constexpr char defaultServer[] = "meeting.kelvra.com";
    // The stored server settings (defaults written at the first run).
    static HttpConfiguration serverConfiguration();

    bool isActive() const { return m_active.load(); }
    void setEventReceiver(StateManager *receiver) { m_eventReceiver = receiver; }
    StateManager *eventReceiver() const { return m_eventReceiver; }

    void login(const char *api, const char *info, const char *user, const char *password, const char *pwh,
               const char *duuid);

    // Synchronous operations (the calling thread waits).
    void createDocument(const char *name);
    void shareDocument(std::string &meetingTuple, std::string &url);
    void page(int action, std::string &pageId, int pageIndex, int unused, int width, int height);
    void unshareDocument();
    void deleteDocument();
    void setParticipantAnnotation(bool on);
    void setParticipantPageSync(bool on);
    void logout();
    bool isDataPending(long long &lastSyncTime, QString &reply, CancelToken *cancel = nullptr);

    // Queued operations (return at once; the reply's uuid reaches the GUI
    // thread through remoteIds()).
    void addPen(ShapeBaseItem *item, const std::string &uuid, int preUuid, const QVector<QPointF> &points,
                const std::string &pageId, int mode, const char *color, double z, int thickness, bool isNew);
    void addText(ShapeBaseItem *item, const std::string &uuid, int preUuid, const char *html, double x,
                 double y, int width, int height, const char *color, const char *borderColor, double z,
                 const std::string &pageId);
    void sendLine(ShapeBaseItem *item, const std::string &uuid, int preUuid, int type, double x1, double y1,
                  double x2, double y2, const char *color, double z, int thickness,
                  const std::string &pageId);
    void sendRect(ShapeBaseItem *item, const std::string &uuid, int preUuid, int type, double x, double y,
                  int width, int height, const char *color, double z, double rotation, int thickness,
                  const std::string &pageId);
    void addImage(ShapeBaseItem *item, const std::string &uuid, int preUuid, double x, double y, int width,
                  int height, double z, double rotation, double scale, const QByteArray &imageBytes,
                  const char *imageType, const std::string &pageId, bool isNew);
    void deleteObject(const char *uuid, const std::string &pageId);

    // Ends the token's sends (the poller's, when it stops).
    void cancel(CancelToken *token);

    RemoteIdRelay *remoteIds() const { return m_relay.get(); }
    NetEngine *engine() const { return m_transport.get(); }
    std::string sessionId() const;
    std::string clientId() const;
    std::string documentId() const;

private:
    // Copies the request text and clears the formatter; the caller holds m_lock.
    std::string takeRequest();
    // Builds one request under m_lock and returns its text.
    template <typename Build> std::string formatRequest(Build &&build)
    {
        QMutexLocker lock(&m_lock);
        build(*m_formatter);
        return takeRequest();
    }
    bool sendSync(const std::string &text, std::string *replyBytes);
    void queue(const std::string &text, ShapeBaseItem *item);

    std::atomic<bool> m_active{false};
    std::unique_ptr<PBFormatter> m_formatter;
    std::unique_ptr<RemoteIdRelay> m_relay;
    std::unique_ptr<NetEngine> m_transport;
    std::string m_sessionId;
    std::string m_clientId;
    std::string m_documentId;
    StateManager *m_eventReceiver = nullptr;
    mutable QMutex m_lock;
};

// The completion of a queued canvas request (consumer thread, responseMutex
// held): hands the reply's uuid to the GUI thread; a failed request or a
// reply without uuid leaves the item's remote id as it was.
void canvasObjectReplyCallback(Request *request);
