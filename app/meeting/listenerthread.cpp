#include "listenerthread.h"

#include "remoter.h"
#include "rpc/base64.h"
#include "rpc/rpc.pb.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>

#include <charconv>

namespace rpc = com::kelvra::server::core::rpc;

namespace {

QString text(const std::string &s)
{
    return QString::fromLatin1(s.c_str()); // up to the first zero byte
}

// A coordinate text as a number, whatever the locale; not a number reads as 0.
double number(const std::string &s)
{
    double value = 0.0;
    const char *begin = s.c_str();
    const char *end = begin + std::char_traits<char>::length(begin);
    if (begin != end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0.0;
}

// The pts texts joined by commas; an unpaired last text is left out.
QString pointsText(const rpc::CanvasObjectMessage &msg)
{
    const int count = msg.pts_size() - msg.pts_size() % 2;
    QString joined;
    for (int i = 0; i < count; ++i) {
        if (i)
            joined += QLatin1Char(',');
        joined += text(msg.pts(i));
    }
    return joined;
}

} // namespace

ListenerThread::ListenerThread(Remoter *remoter) : m_remoter(remoter) {}

ListenerThread::~ListenerThread() = default;

void ListenerThread::wait()
{
    QMutexLocker lock(&m_mutex);
    m_condition.wait(&m_mutex, 500);
}

void ListenerThread::notify()
{
    QMutexLocker lock(&m_mutex);
    m_condition.wakeAll();
}

void ListenerThread::stop()
{
    m_stopped.store(true);
    m_running.store(false);
    notify();
    if (m_remoter)
        m_remoter->cancel(&m_cancel);
}

void ListenerThread::pause(int ms)
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(ms);
    while (m_running.load() && !deadline.hasExpired())
        m_condition.wait(&m_mutex, deadline);
}

void ListenerThread::run()
{
    if (!m_remoter || !m_remoter->isActive() || m_stopped.load())
        return;
    m_running.store(true);
    if (m_stopped.load()) { // a stop between the two checks
        m_running.store(false);
        return;
    }
    long long lastSyncTime = 0;
    int participantCount = -1;
    int failures = 0;

    while (m_running.load() && failures < maxFailures) {
        QString reply;
        long long syncTime = lastSyncTime;
        m_polls.fetch_add(1);
        bool ok = m_remoter->isDataPending(syncTime, reply, &m_cancel);
        if (ok) {
            bool expired = false;
            QMutexLocker lock(&responseMutex);
            ok = applyReply(reply, lastSyncTime, participantCount, expired);
            if (expired)
                m_running.store(false);
        }
        if (ok) {
            failures = 0;
        } else if (m_running.load()) {
            pause(m_failurePauseMs);
            ++failures;
        }
    }
    m_running.store(false);
}

bool ListenerThread::applyReply(const QString &replyText, long long &lastSyncTime, int &participantCount,
                                bool &expired)
{
    rpc::PullChangesMessageResult result;
    // A reply that does not parse (an error page sent with status 200, say)
    // counts as a failed poll: nothing is applied, the sync time stays.
    if (!result.ParseFromString(decodeBase64(replyText.toStdString())))
        return false;

    expired = result.result_type() == rpc::SessionExpired || result.result_type() == rpc::MeetingExpired;
    lastSyncTime = result.last_sync_time();
    // New pages first: a reply may carry a page and the objects drawn on it,
    // and an object for a page not there yet would be dropped. Deletions go
    // last, after any change to the page they remove.
    for (const rpc::PageMessage &page : result.page_message()) {
        if (page.page_message_type() == rpc::PageMessage::kAdd)
            emit postAddPageMessage(text(page.page_id()));
    }
    for (const rpc::CanvasObjectMessage &msg : result.canvas_object_message())
        emitObject(msg);
    for (const rpc::PageMessage &page : result.page_message()) {
        if (page.page_message_type() == rpc::PageMessage::kDelete)
            emit postDeletePageMessage(text(page.page_id()));
    }
    if (result.participant_list_size() != participantCount) {
        participantCount = result.participant_list_size();
        emit postParticipantsChange(participantCount);
    }
    return true;
}

void ListenerThread::emitObject(const rpc::CanvasObjectMessage &msg)
{
    const QString uuid = text(msg.uuid());
    const QString pageId = text(msg.page_id());
    const int type = msg.canvas_object_type();
    const bool twoLocations = msg.location_size() >= 2;
    const bool twoSizes = msg.size_size() >= 2;

    switch (msg.canvas_object_message_type()) {
    case rpc::CanvasObjectMessage::kDelete:
        emit removeItem(uuid, pageId);
        return;
    case rpc::CanvasObjectMessage::kChange:
        emit putChange(pageId, uuid, type, pointsText(msg), twoLocations ? msg.location(0) : absentCoordinate,
                       twoLocations ? msg.location(1) : absentCoordinate,
                       twoSizes ? double(msg.size(0)) : double(absentSize),
                       twoSizes ? double(msg.size(1)) : double(absentSize), text(msg.color()),
                       msg.has_rotation() ? msg.rotation() : absentCoordinate,
                       msg.has_z() ? msg.z() : absentCoordinate,
                       msg.has_thickness() ? msg.thickness() : absentThickness, text(msg.html()));
        return;
    case rpc::CanvasObjectMessage::kAdd:
        break;
    default:
        return;
    }

    switch (type) {
    case rpc::CanvasObjectMessage::kStroke:
    case rpc::CanvasObjectMessage::kHighlighter:
        emit putPen(uuid, type, pointsText(msg), text(msg.color()), msg.z(), msg.thickness(), pageId);
        break;
    case rpc::CanvasObjectMessage::kRect:
    case rpc::CanvasObjectMessage::kFillRect:
    case rpc::CanvasObjectMessage::kShadedRect:
    case rpc::CanvasObjectMessage::kEllipse:
    case rpc::CanvasObjectMessage::kFillEllipse:
    case rpc::CanvasObjectMessage::kShadedEllipse:
        if (twoLocations && twoSizes)
            emit putRect(uuid, type, msg.location(0), msg.location(1), msg.size(0), msg.size(1),
                         text(msg.color()), msg.z(), msg.rotation(), msg.thickness(), pageId);
        break;
    case rpc::CanvasObjectMessage::kLine:
    case rpc::CanvasObjectMessage::kArrowTo:
    case rpc::CanvasObjectMessage::kArrowBoth:
        if (msg.pts_size() >= 4)
            emit putLine(uuid, type, number(msg.pts(0)), number(msg.pts(1)), number(msg.pts(2)),
                         number(msg.pts(3)), text(msg.color()), msg.z(), msg.thickness(), pageId);
        break;
    case rpc::CanvasObjectMessage::kImage:
        if (twoLocations && twoSizes) {
            qDebug().noquote() << Q_FUNC_INFO << "image on page" << pageId;
            emit putImage(pageId, uuid, QByteArray(msg.byte_array().data(), int(msg.byte_array().size())),
                          msg.location(0), msg.location(1), msg.size(0), msg.size(1), msg.z(),
                          msg.rotation());
        }
        break;
    case rpc::CanvasObjectMessage::kText:
        if (twoLocations)
            emit putText(pageId, uuid, text(msg.html()), msg.location(0), msg.location(1),
                         msg.size_size() == 2 ? msg.size(0) : 0, msg.size_size() == 2 ? msg.size(1) : 0,
                         msg.has_z() ? msg.z() : 1.0, msg.has_rotation() ? msg.rotation() : 0.0);
        break;
    default:
        break;
    }
}
