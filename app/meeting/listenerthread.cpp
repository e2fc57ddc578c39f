/*
 * Polls the meeting server in a blocking loop and turns each reply into signals. run asks the
 * Remoter for data, applyReply scans the base64 protobuf reply and emits page, object and
 * participant changes, and emitObject chooses the signal for one object. lastSyncTime runs through
 * the loop: it is sent with each poll, and 0 asks for every change again. m_unapplied counts
 * emitted changes until the receiver reports them through changesApplied; while pacing is on, the
 * next poll waits for that. stop can be called from another thread and also wakes the waits.
 */
#include "listenerthread.h"

#include "remoter.h"
#include "rpc/base64.h"
#include "rpc/rpc.pb.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <QVector>

#include <charconv>
#include <climits>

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
    // from_chars does not accept a leading plus sign, so "+3.5" is read from the 3. Text after a
    // valid number is ignored: "12abc" gives 12.
    if (begin != end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0.0;
}

// The pts texts joined by commas; an unpaired last text is left out.
QString pointsText(const rpc::CanvasObjectMessage &msg)
{
    // Five texts leave four, that is two whole points.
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
    // Returns on a notify or after 500 ms, without saying which, so a caller has to test its own
    // condition again.
    m_condition.wait(&m_mutex, 500);
}

void ListenerThread::notify()
{
    // The waiting methods test their conditions with this mutex held. Taking it here keeps a
    // wake-up from falling between such a test and the wait that follows, where it would be lost.
    QMutexLocker lock(&m_mutex);
    m_condition.wakeAll();
}

void ListenerThread::stop()
{
    // m_stopped has to be set before m_running is cleared. If run sets m_running to true just
    // after the clearing, its second test finds m_stopped already set and it still ends.
    m_stopped.store(true);
    m_running.store(false);
    notify();
    // m_cancel is the object run passes to isDataPending, so this is aimed at the poll in
    // progress.
    if (m_remoter)
        m_remoter->cancel(&m_cancel);
}

void ListenerThread::pause(int ms)
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(ms);
    // changesApplied wakes this wait too, so the loop goes back to waiting until the time is up or
    // the listener is stopped.
    while (m_running.load() && !deadline.hasExpired())
        m_condition.wait(&m_mutex, deadline);
}

// The receiver calls this with the number of signals it has dealt with. The participant signal
// counts as one as well.
void ListenerThread::changesApplied(int count)
{
    m_unapplied.fetch_sub(count);
    notify();
}

void ListenerThread::waitUntilApplied()
{
    QMutexLocker lock(&m_mutex);
    // Without pacing there is no wait at all. The 500 ms limit makes the loop look at its
    // conditions again even if no notify comes.
    while (m_paced.load() && m_running.load() && m_unapplied.load() > 0)
        m_condition.wait(&m_mutex, 500);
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
    // No count of participants equals -1, so the first reply is reported even when it lists none.
    int participantCount = -1;
    int failures = 0;

    while (m_running.load() && failures < maxFailures) {
        waitUntilApplied();
        if (!m_running.load())
            break;
        QString reply;
        // The call gets a copy, so lastSyncTime changes only in applyReply.
        long long syncTime = lastSyncTime;
        m_polls.fetch_add(1);
        if (m_remoter->isDataPending(syncTime, reply, &m_cancel)) {
            // Whatever the reply holds is applied, read whole or not; an
            // unreadable one sets the sync time to 0 and the next poll
            // follows at once like after any other answer.
            bool expired = false;
            {
                // Held over all signals of a reply, so code that takes this mutex elsewhere finds
                // a reply emitted either entirely or not at all.
                QMutexLocker lock(&responseMutex);
                applyReply(reply, lastSyncTime, participantCount, expired);
            }
            if (expired)
                m_running.store(false);
            // Only failures in a row count; maxFailures of them end the loop.
            failures = 0;
        } else if (m_running.load()) {
            pause(m_failurePauseMs);
            ++failures;
        }
    }
    m_running.store(false);
}

namespace {

// Where one length-delimited field of the reply lies in its bytes.
struct Span
{
    int offset;
    int length;
};

} // namespace

// Works in two passes: the first walks the fields and notes where the changes lie, the second
// parses and emits them one by one. lastSyncTime and participantCount carry over from reply to
// reply. Returns whether the reply was read whole, but what could be read is emitted either way.
bool ListenerThread::applyReply(const QString &replyText, long long &lastSyncTime, int &participantCount,
                                bool &expired)
{
    namespace wire = google::protobuf::internal;
    using Lite = wire::WireFormatLite;
    // Read field by field, not into one message: an object message costs
    // hundreds of bytes parsed, so a reply of a million tiny ones would
    // take far more memory than its own size. Only the places of the
    // changes are kept, each is parsed when it is emitted.
    const std::string bytes = decodeBase64(replyText.toStdString());
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const uint8_t *>(bytes.data()),
                                              int(bytes.size()));
    in.SetTotalBytesLimit(INT_MAX);
    QVector<Span> pages;
    QVector<Span> objects;
    qint64 keptBytes = 0;
    int refused = 0;
    bool haveSyncTime = false;
    long long syncTime = 0;
    int participants = 0;
    int resultType = -1;
    bool complete = true;
    for (;;) {
        const uint32_t tag = in.ReadTag();
        if (tag == 0) {
            // ReadTag returns 0 both at the end of the input and at a broken tag; only the former
            // counts as a complete reply.
            complete = in.ConsumedEntireMessage();
            break;
        }
        const int field = Lite::GetTagFieldNumber(tag);
        const auto type = Lite::GetTagWireType(tag);
        // Field 1 is the sync time and field 5 the result type. If one is repeated, the last value
        // stands.
        if (type == Lite::WIRETYPE_VARINT && (field == 1 || field == 5)) {
            uint64_t value = 0;
            if (!in.ReadVarint64(&value)) {
                complete = false;
                break;
            }
            if (field == 1) {
                syncTime = static_cast<long long>(value);
                haveSyncTime = true;
            } else {
                resultType = int(value);
            }
            continue;
        }
        if (type == Lite::WIRETYPE_LENGTH_DELIMITED && field >= 2 && field <= 4) {
            uint32_t length = 0;
            // The length is compared with the reply's size before it is cast to int, and Skip
            // fails if the field runs past the end.
            if (!in.ReadVarint32(&length) || length > uint32_t(bytes.size()) || !in.Skip(int(length))) {
                complete = false;
                break;
            }
            // After the skip the position is the end of the field: position 40 and length 12 give
            // offset 28.
            const Span span{in.CurrentPosition() - int(length), int(length)};
            if (field == 2) {
                // Participants are only counted; their contents are not parsed.
                ++participants;
            } else if (pages.size() + objects.size() >= maxChangesPerReply
                       || keptBytes + length > maxChangeBytesPerReply) {
                ++refused;
            } else {
                keptBytes += length;
                (field == 3 ? pages : objects).append(span);
            }
            continue;
        }
        // Unknown fields, and known numbers with another wire type, are passed over, so additions
        // to the message do not break the scan.
        if (!Lite::SkipField(&in, tag)) {
            complete = false;
            break;
        }
    }
    // A reply without its sync time is no whole reply either.
    complete = complete && haveSyncTime;

    m_refused.store(refused);
    if (refused > 0)
        qWarning().noquote() << "ListenerThread: a poll reply brought" << refused
                             << "changes beyond the bound of" << maxChangesPerReply << "changes or"
                             << maxChangeBytesPerReply / (1024 * 1024) << "MB per reply; they are refused";
    if (!complete)
        qDebug().noquote() << "ListenerThread: poll reply read only in part; asking for every change again";

    expired = resultType == rpc::SessionExpired || resultType == rpc::MeetingExpired;
    // After a partial read the next poll asks for everything, though the changes read so far are
    // emitted below. The receiver can therefore get the same change twice.
    lastSyncTime = complete ? syncTime : 0;

    const auto page = [&](const Span &span, rpc::PageMessage &message) {
        // The partial parse accepts a message that lacks required fields and fails only on
        // malformed bytes.
        return message.ParsePartialFromArray(bytes.data() + span.offset, span.length);
    };
    // New pages first: a reply may carry a page and the objects drawn on it,
    // and an object for a page not there yet would be dropped. Deletions go
    // last, after any change to the page they remove. A part that does not
    // read is left out.
    for (const Span &span : qAsConst(pages)) {
        rpc::PageMessage message;
        if (page(span, message) && message.page_message_type() == rpc::PageMessage::kAdd) {
            m_unapplied.fetch_add(1);
            emit postAddPageMessage(text(message.page_id()));
        }
    }
    for (const Span &span : qAsConst(objects)) {
        rpc::CanvasObjectMessage message;
        // Counted before it is emitted: the receiver may apply it at once.
        m_unapplied.fetch_add(1);
        // If either step fails, no signal went out and no one will report it as applied, so the
        // count is taken back. Otherwise m_unapplied would stay above 0 and hold up a paced
        // listener.
        if (!message.ParsePartialFromArray(bytes.data() + span.offset, span.length) || !emitObject(message))
            m_unapplied.fetch_sub(1);
    }
    for (const Span &span : qAsConst(pages)) {
        rpc::PageMessage message;
        if (page(span, message) && message.page_message_type() == rpc::PageMessage::kDelete) {
            m_unapplied.fetch_add(1);
            emit postDeletePageMessage(text(message.page_id()));
        }
    }
    if (participants != participantCount) {
        participantCount = participants;
        m_unapplied.fetch_add(1);
        emit postParticipantsChange(participantCount);
    }
    return complete;
}

// Returns true exactly when a signal was emitted; applyReply relies on this to keep m_unapplied
// right.
bool ListenerThread::emitObject(const rpc::CanvasObjectMessage &msg)
{
    const QString uuid = text(msg.uuid());
    const QString pageId = text(msg.page_id());
    const int type = msg.canvas_object_type();
    const bool twoLocations = msg.location_size() >= 2;
    const bool twoSizes = msg.size_size() >= 2;

    switch (msg.canvas_object_message_type()) {
    case rpc::CanvasObjectMessage::kDelete:
        emit removeItem(uuid, pageId);
        return true;
    case rpc::CanvasObjectMessage::kChange:
        // A change may carry only some properties. The absent values let the receiver tell a
        // property that was not sent from one set to 0: a rotation of 0 goes through as 0, a
        // missing one as absentCoordinate.
        emit putChange(pageId, uuid, type, pointsText(msg), twoLocations ? msg.location(0) : absentCoordinate,
                       twoLocations ? msg.location(1) : absentCoordinate,
                       twoSizes ? double(msg.size(0)) : double(absentSize),
                       twoSizes ? double(msg.size(1)) : double(absentSize), text(msg.color()),
                       msg.has_rotation() ? msg.rotation() : absentCoordinate,
                       msg.has_z() ? msg.z() : absentCoordinate,
                       msg.has_thickness() ? msg.thickness() : absentThickness, text(msg.html()));
        return true;
    case rpc::CanvasObjectMessage::kAdd:
        break;
    default:
        return false;
    }

    switch (type) {
    case rpc::CanvasObjectMessage::kStroke:
    case rpc::CanvasObjectMessage::kHighlighter:
        emit putPen(uuid, type, pointsText(msg), text(msg.color()), msg.z(), msg.thickness(), pageId);
        return true;
    case rpc::CanvasObjectMessage::kRect:
    case rpc::CanvasObjectMessage::kFillRect:
    case rpc::CanvasObjectMessage::kShadedRect:
    case rpc::CanvasObjectMessage::kEllipse:
    case rpc::CanvasObjectMessage::kFillEllipse:
    case rpc::CanvasObjectMessage::kShadedEllipse:
        // A shape without both coordinates or both sizes is dropped.
        if (!twoLocations || !twoSizes)
            return false;
        emit putRect(uuid, type, msg.location(0), msg.location(1), msg.size(0), msg.size(1),
                     text(msg.color()), msg.z(), msg.rotation(), msg.thickness(), pageId);
        return true;
    case rpc::CanvasObjectMessage::kLine:
    case rpc::CanvasObjectMessage::kArrowTo:
    case rpc::CanvasObjectMessage::kArrowBoth:
        // A line needs two end points, that is four numbers; further ones are ignored.
        if (msg.pts_size() < 4)
            return false;
        emit putLine(uuid, type, number(msg.pts(0)), number(msg.pts(1)), number(msg.pts(2)),
                     number(msg.pts(3)), text(msg.color()), msg.z(), msg.thickness(), pageId);
        return true;
    case rpc::CanvasObjectMessage::kImage:
        if (twoLocations && twoSizes) {
            qDebug().noquote() << Q_FUNC_INFO << "image on page" << pageId;
            // The bytes are copied with their length, since the message is gone once applyReply
            // moves on and image data may contain zero bytes.
            emit putImage(pageId, uuid, QByteArray(msg.byte_array().data(), int(msg.byte_array().size())),
                          msg.location(0), msg.location(1), msg.size(0), msg.size(1), msg.z(),
                          msg.rotation());
            return true;
        }
        return false;
    case rpc::CanvasObjectMessage::kText:
        if (!twoLocations)
            return false;
        // Only the place is required here. Unless exactly two sizes came, the size is passed as 0
        // by 0; a missing z becomes 1 and a missing rotation 0.
        emit putText(pageId, uuid, text(msg.html()), msg.location(0), msg.location(1),
                     msg.size_size() == 2 ? msg.size(0) : 0, msg.size_size() == 2 ? msg.size(1) : 0,
                     msg.has_z() ? msg.z() : 1.0, msg.has_rotation() ? msg.rotation() : 0.0);
        return true;
    default:
        return false;
    }
}
