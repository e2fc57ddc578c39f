#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class ListenerThread;
class MeetingWindow;
class PageScene;
class QGraphicsItem;
class Remoter;
class SelectionGroup;
class ShapeBaseItem;
class ShapeItem;
class ShapePenItem;
class ShapeTextItem;

// Keeps the meeting server's copy of the open document in step with the
// pages: sends every page and item change while signed in and applies the
// other participants' changes that the poller reports. The main window holds
// one only while the presenter is signed in or shares the document.
class StateManager : public QObject
{
    Q_OBJECT
public:
    // Signs in with the stored settings; signed in, shares the document and
    // starts the poller. source emits deleteItem(ShapeBaseItem*) and
    // deleteItem(SelectionGroup*) for items the user deletes.
    StateManager(MeetingWindow *window, QObject *source);
    // Not signed in and without a window: sends nothing.
    explicit StateManager(QObject *parent = nullptr);
    ~StateManager() override;

    bool isConnected() const { return m_connected; }
    QString meetingTuple() const { return m_meetingTuple; }
    QString meetingUrl() const { return m_meetingUrl; }
    ListenerThread *poller() const { return m_poller.get(); }
    // Deletions waiting for the server's uuid of their item.
    int pendingDeletions() const { return m_pending.size(); }
    bool isRetryTimerActive() const { return m_retryTimer.isActive(); }

    void sendDocument();
    virtual void addItem(ShapePenItem *stroke, bool asNew);
    virtual void addItem(ShapeItem *shape);
    virtual void addTextItem(ShapeTextItem *text, bool asNew);
    virtual void updateItem(int actionCode, QGraphicsItem *item);
    virtual void sendPage(PageScene *page);
    virtual void setPage(PageScene *page);
    void setParticipantPageSync(bool on);
    void setParticipantAnnotation(bool on);

    // Remote pictures larger than this on a side are refused.
    static constexpr int maxRemoteImageSide = 8192;

    // The poller's changes wait here and are applied between the user's
    // operations: never while a request to the server waits, a modal dialog
    // or popup menu is open or the window is busy, and at most
    // remoteSliceChanges (or remoteSliceMs) in one turn of the event loop.
    static constexpr int remoteSliceChanges = 200;
    static constexpr int remoteSliceMs = 10;
    int queuedRemoteChanges() const { return int(m_remote.size()); }
    // Whether a remote change may be applied now.
    bool mayApplyRemote() const;

public slots:
    virtual void deleteItem(ShapeBaseItem *item);
    virtual void deleteItem(SelectionGroup *group);
    virtual void deletePage(PageScene *page);
    void putPen(const QString &uuid, int type, const QString &points, const QString &color, double z,
                int thickness, const QString &pageId);
    void putRect(const QString &uuid, int type, double x, double y, int width, int height,
                 const QString &color, double z, double rotation, int thickness, const QString &pageId);
    void putLine(const QString &uuid, int type, double x1, double y1, double x2, double y2,
                 const QString &color, double z, int thickness, const QString &pageId);
    void putImage(const QString &pageId, const QString &uuid, const QByteArray &image, double x, double y,
                  int width, int height, double z, double rotation);
    void putText(const QString &pageId, const QString &uuid, const QString &html, double x, double y,
                 int width, int height, double z, double rotation);
    void putChange(const QString &pageId, const QString &uuid, int type, const QString &points, double x,
                   double y, double width, double height, const QString &color, double rotation, double z,
                   int thickness, const QString &html);
    void removeItem(const QString &uuid, const QString &pageId);
    void postAddPageMessage(const QString &pageId);
    void postDeletePageMessage(const QString &pageId);
    void postParticipantsChange(int count);

private slots:
    void checkDeleteList();
    void applyRemoteChanges();
    void remoteIdReceived(int itemId, const QString &uuid);

protected:
    bool m_connected = false;

private:
    struct PendingDeletion
    {
        QString uuid;
        QString pageId;
    };
    void updateItem(ShapeItem *shape, double dx, double dy, bool asNew);
    void updateItem(int actionCode, SelectionGroup *group);
    void setObjectPosition(QGraphicsItem *item, ShapeItem *shape, double x, double y);
    void connectSlots();
    template <typename... Args>
    void queueFromPoller(void (ListenerThread::*signal)(Args...), void (StateManager::*slot)(Args...));
    void queueRemote(std::function<void()> change);
    // The item with that uuid on the page; within a slice of remote changes
    // through an index of the page built once.
    QGraphicsItem *findItem(PageScene *page, const QString &uuid);
    void noteItem(PageScene *page, const QString &uuid, QGraphicsItem *item);
    void forgetItems();
    void askForPlainHttp();
    PageScene *pageById(const QString &remotePageId) const;
    ShapeBaseItem *itemById(int itemId) const;
    bool active() const;

    MeetingWindow *m_window = nullptr;
    std::unique_ptr<Remoter> m_remoter;
    QString m_meetingTuple;
    QString m_meetingUrl;
    // By local item id: the uuid arrives later and is kept here, so no
    // entry points to an item that may be gone by then.
    QHash<int, PendingDeletion> m_pending;
    QTimer m_retryTimer;
    std::unique_ptr<ListenerThread> m_poller;
    std::deque<std::function<void()>> m_remote;
    QTimer m_applyTimer;
    bool m_applying = false;
    PageScene *m_indexPage = nullptr;
    QHash<QString, QGraphicsItem *> m_index;
};
