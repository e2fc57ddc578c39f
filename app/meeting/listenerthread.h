#pragma once
#include "netengine.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class Remoter;

namespace com::kelvra::server::core::rpc {
class CanvasObjectMessage;
}

// Polls the meeting server for the other participants' changes on a thread of
// its own and emits one signal per change (queued to the receiver's thread).
class ListenerThread : public QThread
{
    Q_OBJECT
public:
    explicit ListenerThread(Remoter *remoter);
    ~ListenerThread() override;

    // Waits until notify() or 500 ms. Hides QThread::wait: join the thread
    // with QThread::wait().
    virtual void wait();
    virtual void notify();

    // Ends the loop: wakes a failure pause and ends a poll in flight. A stop
    // before the thread starts is kept, and nothing is polled.
    void stop();
    bool isRunning() const { return m_running.load(); }

    // Pause after a failed poll.
    static constexpr int defaultFailurePauseMs = 10000;
    void setFailurePauseMs(int ms) { m_failurePauseMs = ms; }
    // Failed polls in a row after which the loop ends.
    static constexpr int maxFailures = 10;
    // Polls sent so far (for the tests).
    int pollCount() const { return m_polls.load(); }

    // Reads one poll reply (its base64 text) and emits its changes: all of
    // them, or those read before the first unreadable part. Returns whether
    // the whole reply was read; then lastSyncTime is the reply's, otherwise
    // 0 (the next poll asks for everything again). participantCount is
    // updated; expired tells whether the session or meeting ended.
    bool applyReply(const QString &replyText, long long &lastSyncTime, int &participantCount, bool &expired);

    // What one reply may hand on: page and object changes beyond either
    // bound are refused with a log line.
    static constexpr int maxChangesPerReply = 20000;
    static constexpr qint64 maxChangeBytesPerReply = 16LL * 1024 * 1024;
    // Changes of the last reply refused by the bounds (for the tests).
    int refusedChanges() const { return m_refused.load(); }

    // Paced by the receiver: the next poll waits until the receiver has
    // reported every emitted change applied (changesApplied), so at most one
    // reply's changes are queued at any time. Off: polls follow at once.
    void setPacedByReceiver(bool on) { m_paced.store(on); }
    // Any thread: the receiver has applied count of the emitted changes.
    void changesApplied(int count);
    // Emitted changes not yet reported applied.
    int unappliedChanges() const { return m_unapplied.load(); }

    // Markers of values a change does not carry.
    static constexpr double absentCoordinate = -12345678.0;
    static constexpr int absentSize = -12345678;
    static constexpr int absentThickness = -1;

signals:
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

protected:
    void run() override;

private:
    // Emits the signal of one object message; false when it emits none.
    bool emitObject(const com::kelvra::server::core::rpc::CanvasObjectMessage &msg);
    void pause(int ms);
    // Until the receiver has applied the changes emitted so far, or stop.
    void waitUntilApplied();

    QWaitCondition m_condition;
    QMutex m_mutex;
    Remoter *m_remoter;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_polls{0};
    std::atomic<bool> m_paced{false};
    std::atomic<int> m_unapplied{0};
    std::atomic<int> m_refused{0};
    int m_failurePauseMs = defaultFailurePauseMs;
    CancelToken m_cancel;
};
