/*
 * Keeps the pages shown here and the server's copy of a meeting in step, in both directions. Local
 * edits go out through m_remoter, guarded by active(). Changes reported by the poller are queued
 * in m_remote and applied in short slices by applyRemoteChanges, which matches pages and items by
 * their server ids. An item sent to the server gets its m_remoteId later, through
 * remoteIdReceived; a deletion made before that waits in m_pending. The constructor sends the
 * document before it starts the poller, and the destructor ends the poller before it frees the
 * Remoter, which both sides use.
 */
#include "statemanager.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "base/imagefile.h"
#include "httpconfiguration.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "listenerthread.h"
#include "meetingwindow.h"
#include "remoter.h"
#include "requestwait.h"
#include "scene/backgroundimage.h"
#include "scene/itemhold.h"
#include "scene/pagescene.h"
#include <modalquestions.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QWidget>
#include <QDebug>
#include <QImageReader>
#include <QPixmap>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>

namespace {

// Action codes for Remoter::page: sendPage uses the first, deletePage the second and setPage the
// third.
constexpr int kAdd = 0;
constexpr int kDelete = 1;
constexpr int kSetCurrent = 3;
// Pause between two looks at the deletions in m_pending that still lack a server id.
constexpr int retryMs = 500;

// Returns an owning string, so a c_str() taken from the result inside a call's argument list stays
// valid until that call returns, but must not be kept in a pointer beyond the statement.
std::string latin1(const QString &text)
{
    return text.toLatin1().toStdString();
}

// A page message about a page the server already knows, by its page id.
void sendPageMessage(Remoter &remoter, int action, const PageScene &page)
{
    const QRectF rect = page.sceneRect();
    // A named, writable copy because Remoter::page can put an id into this argument, as sendPage
    // relies on. Here the id is already known and whatever comes back is dropped.
    std::string pageId = latin1(page.pageIdText());
    remoter.page(action, pageId, page.pageId(), 0, int(rect.width()), int(rect.height()));
}

// The poller passes -12345678 for a value the server left out.
bool isAbsent(double value)
{
    // With -12345678 as the marker, -12345678 - 1 is not greater than it, so the value is absent,
    // while 0 - 1 = -1 is greater, so 0 is a real coordinate. Negative positions near the page
    // therefore count as present. The negated comparison also makes NaN absent.
    return !(value - 1 > ListenerThread::absentCoordinate);
}

// Turns "x1,y1,x2,y2" into points. "1,2,3,4,5" gives (1,2) and (3,4): a last number without a
// partner is dropped. An empty text splits into one empty part and gives no points, and a part
// that is not a number reads as 0.
QVector<QPointF> readPoints(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    QVector<QPointF> points;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        points.append(QPointF(parts.at(i).toDouble(), parts.at(i + 1).toDouble()));
    return points;
}

// Flushes after each line so that the output appears at once even when stdout is a pipe or a file
// and therefore buffered in blocks.
void diagnostic(const char *function, const QString &rest)
{
    std::printf("%s%s\n", function, rest.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

// Makes no Remoter, so active() is false and the sending methods return at their first check.
StateManager::StateManager(QObject *parent) : QObject(parent) {}

// The steps build on one another: the question about plain HTTP comes before the Remoter is made,
// and the relay for server ids is connected before sendDocument, whose requests can already bring
// ids back. Without a connection no poller is made and the window is told that the login failed.
StateManager::StateManager(MeetingWindow *window, QObject *source)
    : QObject(window ? window->meetingWindowObject() : nullptr), m_window(window)
{
    const QByteArray info = platformVersionText().toLatin1();
    if (source) {
        // Connected by signature text because source is known here only as a QObject. The argument
        // types in the text pick between the two deleteItem overloads, and a misspelling shows up
        // at run time, not when compiling.
        connect(source, SIGNAL(deleteItem(ShapeBaseItem *)), this, SLOT(deleteItem(ShapeBaseItem *)));
        connect(source, SIGNAL(deleteItem(SelectionGroup *)), this, SLOT(deleteItem(SelectionGroup *)));
    }
    if (QObject *w = window ? window->meetingWindowObject() : nullptr) {
        // Asking the meta-object first avoids the run-time warning that connect would print for a
        // window class without this signal.
        if (w->metaObject()->indexOfSignal("deletePage(PageScene*)") >= 0)
            connect(w, SIGNAL(deletePage(PageScene *)), this, SLOT(deletePage(PageScene *)));
    }
    askForPlainHttp();
    // The pointer into info is good for the whole constructor, since info is a named local and not
    // a temporary.
    m_remoter = std::make_unique<Remoter>(info.constData());
    m_connected = m_remoter->isActive();
    m_remoter->setEventReceiver(this);
    connect(m_remoter->remoteIds(), &RemoteIdRelay::remoteIdReceived, this, &StateManager::remoteIdReceived);
    connect(&m_retryTimer, &QTimer::timeout, this, &StateManager::checkDeleteList);
    // Single-shot, so one firing means one slice; applyRemoteChanges and queueRemote start it
    // again while there is work.
    m_applyTimer.setSingleShot(true);
    connect(&m_applyTimer, &QTimer::timeout, this, &StateManager::applyRemoteChanges);

    if (m_connected) {
        // Comes before the poller starts: the pages then carry the ids by which pageById looks up
        // the page of an incoming change.
        sendDocument();
        m_poller = std::make_unique<ListenerThread>(m_remoter.get());
        // The counterpart of the changesApplied call in applyRemoteChanges, which reports how many
        // changes have been dealt with.
        m_poller->setPacedByReceiver(true);
        // Connected before the thread starts, so that nothing it emits early on is lost.
        connectSlots();
        m_poller->start(QThread::InheritPriority);
    } else if (m_window) {
        m_window->meetingMessage(tr("Error: Could not connect to server"));
        m_window->meetingLoginFailed();
    }
}

// Ends the session in the reverse order of its making. The poller holds a bare pointer to the
// Remoter, so its thread must have finished before the Remoter goes; the closing requests come in
// between, while the Remoter still exists.
StateManager::~StateManager()
{
    m_retryTimer.stop();
    // Deletions still waiting for an id are given up here; the whole document is deleted from the
    // server below.
    m_pending.clear();
    if (m_connected && m_remoter) {
        if (m_poller) {
            m_poller->stop();
            // The qualified name calls QThread's own wait, whatever ListenerThread declares under
            // that name. It blocks until run() has returned.
            m_poller->QThread::wait();
            m_poller.reset();
        }
        m_remoter->unshareDocument();
        m_remoter->deleteDocument();
        m_remoter->logout();
    }
    m_remoter.reset();
}

void StateManager::askForPlainHttp()
{
    // The password would travel unencrypted: asked once per server and
    // port; a stored Yes holds until either changes.
    const HttpConfiguration configuration = Remoter::serverConfiguration();
    if (configuration.server == QLatin1String("none") || configuration.usesTls()
        || configuration.plainHttpConfirmed)
        return;
    QWidget *parent = qobject_cast<QWidget *>(this->parent());
    // No is the default button, so pressing Enter without reading does not store a consent. The
    // parent is null when this object's parent is not a widget; the question then has no owner
    // window.
    const QMessageBox::StandardButton answer = ModalQuestions::instance().message(
        QMessageBox::Warning, parent, tr("Vellumo"),
        tr("The meeting server %1 (port %2) is reached over plain HTTP: your password would travel "
           "unencrypted.\n\nSign in anyway?")
            .arg(configuration.server)
            .arg(configuration.port),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        HttpConfiguration::confirmPlainHttp(serverSettingsFileName);
}

// m_connected holds the result of the sign-in, while isActive() is asked afresh each time, so a
// session that ends later also turns the sending methods off.
bool StateManager::active() const
{
    return m_connected && m_remoter && m_remoter->isActive();
}

// Signal and slot share one Args list, so a slot whose parameters differ from its signal's does
// not compile. The arguments are captured by value because the slot runs later, when the emitter's
// own values are gone.
template <typename... Args>
void StateManager::queueFromPoller(void (ListenerThread::*signal)(Args...),
                                   void (StateManager::*slot)(Args...))
{
    // Naming this as the context makes Qt run the lambda on this object's thread when the poller
    // emits from its own. m_remote and m_applyTimer are thus touched from one thread and need no
    // lock.
    connect(m_poller.get(), signal, this,
            [this, slot](Args... args) { queueRemote([this, slot, args...] { (this->*slot)(args...); }); });
}

// All kinds of change share one queue, which keeps them in the order they were emitted: a page is
// added before the strokes that belong on it, and an item exists before the change that moves it.
void StateManager::connectSlots()
{
    queueFromPoller(&ListenerThread::putPen, &StateManager::putPen);
    queueFromPoller(&ListenerThread::putRect, &StateManager::putRect);
    queueFromPoller(&ListenerThread::putLine, &StateManager::putLine);
    queueFromPoller(&ListenerThread::putImage, &StateManager::putImage);
    queueFromPoller(&ListenerThread::putText, &StateManager::putText);
    queueFromPoller(&ListenerThread::putChange, &StateManager::putChange);
    queueFromPoller(&ListenerThread::removeItem, &StateManager::removeItem);
    queueFromPoller(&ListenerThread::postAddPageMessage, &StateManager::postAddPageMessage);
    queueFromPoller(&ListenerThread::postDeletePageMessage, &StateManager::postDeletePageMessage);
    queueFromPoller(&ListenerThread::postParticipantsChange, &StateManager::postParticipantsChange);
}

// A zero timeout applies the change on the next turn of the event loop, not inside the delivery of
// the signal. A timer already running is left alone, so a burst of changes cannot keep pushing
// back a wait in progress.
void StateManager::queueRemote(std::function<void()> change)
{
    m_remote.push_back(std::move(change));
    if (!m_applyTimer.isActive())
        m_applyTimer.start(0);
}

bool StateManager::mayApplyRemote() const
{
    // A local operation is on the stack exactly when one of these nested
    // event loops runs: applying a remote change then could free a page or
    // item that the operation still holds.
    return !m_applying && !RequestWait::active() && !QApplication::activeModalWidget()
        && !QApplication::activePopupWidget() && !(m_window && m_window->meetingBusy());
}

// Returns null when the page has no item with this id. Callers use that both ways: the put methods
// for new items go on only without a match, putChange and removeItem only with one.
QGraphicsItem *StateManager::findItem(PageScene *page, const QString &uuid)
{
    // Outside a slice of remote changes the page is asked each time.
    if (!m_applying)
        return page->findShapeItem(uuid);
    // Within one, the changes of a reply mostly go to one page: its items
    // are looked at once, not once a change.
    if (m_indexPage != page) {
        // The index covers one page at a time. Changes that alternate between two pages rebuild it
        // at each switch, which costs time but gives the same results.
        m_index.clear();
        m_indexPage = page;
        const auto all = page->items();
        for (QGraphicsItem *item : all) {
            const int type = item->type();
            if (type != ItemType::Stroke && type != ItemType::Shape && type != ItemType::TextBox)
                continue;
            // The cast goes through the concrete class, which type() has just established, so that
            // the compiler can adjust the pointer from one base class to the other.
            ShapeBaseItem *base = type == ItemType::Stroke
                ? static_cast<ShapeBaseItem *>(static_cast<ShapePenItem *>(item))
                : type == ItemType::Shape ? static_cast<ShapeBaseItem *>(static_cast<ShapeItem *>(item))
                                          : static_cast<ShapeBaseItem *>(static_cast<ShapeTextItem *>(item));
            // The first item listed under an id is kept. Items that have no server id yet share
            // the empty key.
            if (!m_index.contains(base->m_remoteId))
                m_index.insert(base->m_remoteId, item);
        }
    }
    return m_index.value(uuid);
}

// Has to follow every item that a slice puts on or takes off the page. If putPen adds "u1" and a
// putChange for "u1" comes next in the same slice, the index built before the stroke would not
// find it; after a removal it would still lead to the item taken away. Outside a slice m_indexPage
// is null and nothing happens.
void StateManager::noteItem(PageScene *page, const QString &uuid, QGraphicsItem *item)
{
    if (page != m_indexPage)
        return;
    if (item)
        m_index.insert(uuid, item);
    else
        m_index.remove(uuid);
}

// The index may not outlive its slice: between slices the user adds and deletes items without
// noteItem being told.
void StateManager::forgetItems()
{
    m_indexPage = nullptr;
    m_index.clear();
}

// Runs one slice of the queue: at most remoteSliceChanges changes and about remoteSliceMs, checked
// between changes, so a single slow one is never cut short.
void StateManager::applyRemoteChanges()
{
    if (m_remote.empty())
        return;
    if (!mayApplyRemote()) {
        // Looked at again shortly; the poller waits meanwhile.
        m_applyTimer.start(20);
        return;
    }
    QElapsedTimer elapsed;
    int applied = 0;
    // Does two jobs. If a change waits in a nested event loop and the timer fires there, the inner
    // call fails mayApplyRemote and merely restarts the timer, so changes never run inside one
    // another. It also switches findItem to its index.
    m_applying = true;
    // A change may wait for a request of its own (a remote page deletion
    // tells the server the new current page): changes that come meanwhile
    // join the queue. The time is counted from the second change on: the
    // first may build the index of its page.
    while (!m_remote.empty() && applied < remoteSliceChanges) {
        // Taken out of the queue before it runs, because the call can let further changes be
        // appended; the entry is then neither run twice nor referred to while the queue changes.
        const std::function<void()> change = std::move(m_remote.front());
        m_remote.pop_front();
        change();
        if (++applied == 1)
            elapsed.start();
        else if (elapsed.elapsed() >= remoteSliceMs)
            break;
    }
    m_applying = false;
    forgetItems();
    // Counts the changes taken from the queue, not those with an effect: a stroke for an unknown
    // page counts as well, so the poller's tally comes out even.
    if (m_poller)
        m_poller->changesApplied(applied);
    // The rest waits for a new timer event, which gives painting and user input a turn between
    // slices.
    if (!m_remote.empty())
        m_applyTimer.start(0);
}

// Compares the server's text id, not the page's own number. Returns null for an unknown id or
// without a window.
PageScene *StateManager::pageById(const QString &remotePageId) const
{
    if (!m_window)
        return nullptr;
    const auto pages = m_window->meetingPages();
    for (PageScene *page : pages) {
        if (page->pageIdText() == remotePageId)
            return page;
    }
    return nullptr;
}

// Searches by the local number m_id, since this serves items whose server id is just arriving. The
// scene's list includes the children of groups, so grouped items are found too.
ShapeBaseItem *StateManager::itemById(int itemId) const
{
    if (!m_window)
        return nullptr;
    const auto pages = m_window->meetingPages();
    for (PageScene *page : pages) {
        // A copy of the list, made for each page in turn; with many items this is a full scan for
        // every id received.
        const auto items = page->items();
        for (QGraphicsItem *item : items) {
            const int type = item->type();
            if (type != ItemType::Stroke && type != ItemType::Shape && type != ItemType::TextBox)
                continue;
            auto *base = dynamic_cast<ShapeBaseItem *>(item);
            if (base && base->m_id == itemId)
                return base;
        }
    }
    return nullptr;
}

// Looks in m_pending first: an item deleted before its id came is no longer to be labelled, but
// its id is what the deletion needs. checkDeleteList sends that deletion at its next tick.
void StateManager::remoteIdReceived(int itemId, const QString &uuid)
{
    auto pending = m_pending.find(itemId);
    if (pending != m_pending.end()) {
        pending->uuid = uuid;
        return;
    }
    // An item gone meanwhile is dropped.
    if (ShapeBaseItem *item = itemById(itemId))
        item->m_remoteId = uuid;
}

// --- sending ----------------------------------------------------------------------

void StateManager::sendDocument()
{
    if (!active() || !m_window)
        return;
    // The tuple is empty until the document has been shared, so a later call leaves the document
    // as it is and sends its pages again.
    if (m_meetingTuple.isEmpty()) {
        m_remoter->createDocument(latin1(m_window->meetingDocumentName()).c_str());
        std::string tuple;
        std::string url;
        // Fills both strings; the tuple is also what the window is given as the meeting's id.
        m_remoter->shareDocument(tuple, url);
        m_meetingTuple = QString::fromLatin1(tuple.c_str());
        m_meetingUrl = QString::fromLatin1(url.c_str());
        m_window->meetingIdChanged(m_meetingTuple);
    }
    const auto pages = m_window->meetingPages();
    for (PageScene *page : pages)
        sendPage(page);
}

// Sends a page in three steps: the page itself, which yields its id, then the background picture,
// then the items from bottom to top. The later steps carry the id from the first, so the order
// cannot change.
void StateManager::sendPage(PageScene *page)
{
    if (!active() || !page)
        return;
    const QRectF rect = page->sceneRect();
    std::string pageId;
    // The user may draw on the page while its id is awaited: what is drawn
    // then goes out below with the rest, not before with no page id.
    m_pagesAwaitingId.insert(page);
    m_remoter->page(kAdd, pageId, page->pageId(), 0, int(rect.width()), int(rect.height()));
    m_pagesAwaitingId.remove(page);
    // With no id from the server, the page's own number stands in: page 3 becomes "3". Later
    // messages and pageById then still have a text to work with.
    page->setPageIdText(pageId.empty() ? QString::number(page->pageId())
                                       : QString::fromLatin1(pageId.c_str()));
    diagnostic("void StateManager::sendPage(PageScene*)", QStringLiteral(", page_id: ") + page->pageIdText());
    const std::string remotePage = latin1(page->pageIdText());

    if (BackgroundImage *background = page->backgroundItem()) {
        // The picture the page shows; the item paints it itself and keeps
        // its own pixmap empty.
        const QPixmap pixmap = background->m_pixmap;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixmap.save(&buffer, "PNG");
        // The picture's own size, whatever its scale mode.
        m_remoter->addImage(nullptr, std::string(), 0, 0, 0, pixmap.width(), pixmap.height(), 0, 0, 1.0, png,
                            "png", remotePage, true);
    }

    // Ascending order lists the lowest item first, and the stable sort keeps that order between
    // items that stacksBelow does not tell apart. The server thus receives them in the order they
    // are painted.
    QList<QGraphicsItem *> items = page->items(Qt::AscendingOrder);
    std::stable_sort(items.begin(), items.end(), &PageScene::stacksBelow);
    for (QGraphicsItem *item : items) {
        switch (item->type()) {
        case ItemType::Stroke:
            addItem(static_cast<ShapePenItem *>(item), true);
            break;
        case ItemType::Shape:
            addItem(static_cast<ShapeItem *>(item));
            break;
        case ItemType::TextBox:
            addTextItem(static_cast<ShapeTextItem *>(item), true);
            break;
        // Groups end up here on purpose of no loss: their children are in the list themselves and
        // are sent one by one.
        default:
            break;
        }
    }
}

void StateManager::setPage(PageScene *page)
{
    if (active() && page)
        sendPageMessage(*m_remoter, kSetCurrent, *page);
}

void StateManager::deletePage(PageScene *page)
{
    if (active() && page)
        sendPageMessage(*m_remoter, kDelete, *page);
}

// True only while sendPage waits for this page's id. The adding and updating methods then skip the
// item, because sendPage reads the page's items after the wait and sends them itself.
bool StateManager::awaitsPageId(const PageScene *page) const
{
    return page && m_pagesAwaitingId.contains(page);
}

// Sends a stroke as new or as changed. An empty uuid goes with a new one; m_id goes along either
// way, and it is the number by which remoteIdReceived finds the item when the id arrives.
void StateManager::addItem(ShapePenItem *stroke, bool asNew)
{
    if (!active() || !stroke || awaitsPageId(stroke->m_page))
        return;
    diagnostic("void StateManager::addItem(ShapePenItem*, bool)",
               QStringLiteral(", item: ") + QString::number(stroke->type()));
    // A single point has no segment to draw, so such a stroke is not sent.
    if (stroke->m_points.size() < 2)
        return;
    const QPen pen = stroke->m_pen;
    QVector<QPointF> points = stroke->m_points;
    QPointF position;
    QPointF origin;
    double scale = 1;
    double rotation = 0;
    // Within a group the stored points lack the group's own transform. It is applied to the copy
    // made above: scale and rotation about the origin first, then the shift. The stroke itself
    // keeps its points.
    if (itemGroupTransform(stroke, position, origin, scale, rotation)) {
        for (QPointF &p : points) {
            ShapeBaseItem::transformPoint(p, origin, scale, rotation);
            p += position;
        }
    }
    const std::string pageId = stroke->m_page ? latin1(stroke->m_page->pageIdText()) : std::string();
    m_remoter->addPen(stroke, asNew ? std::string() : latin1(stroke->m_remoteId), stroke->m_id, points,
                      pageId, stroke->m_mode == ShapeMode::Highlighter ? 1 : 0,
                      latin1(pen.color().name()).c_str(), stroke->zValue(), pen.width(), asNew);
}

void StateManager::addItem(ShapeItem *shape)
{
    updateItem(shape, 0, 0, true);
}

// Sends a shape by its mode. The offset dx, dy enters the rectangle and ellipse branch alone and
// is how the group overload passes on the group's share of the position; lines and images do not
// read it.
void StateManager::updateItem(ShapeItem *shape, double dx, double dy, bool asNew)
{
    if (!active() || !shape || !shape->m_page || awaitsPageId(shape->m_page))
        return;
    const QPointF pos = shape->pos();
    const QPen pen = shape->pen();
    const std::string uuid = asNew ? std::string() : latin1(shape->m_remoteId);
    const std::string pageId = latin1(shape->m_page->pageIdText());
    const int mode = shape->m_mode;
    switch (mode) {
    case ShapeMode::Rectangle:
    case ShapeMode::FilledRectangle:
    case ShapeMode::ShadedRectangle:
    case ShapeMode::Ellipse:
    case ShapeMode::FilledEllipse:
    case ShapeMode::ShadedEllipse: {
        const QRectF r = shape->m_rect;
        // Filled shapes take their colour from the brush. Shaded ones, like outlines, send the
        // pen's colour.
        const bool filled = mode == ShapeMode::FilledRectangle || mode == ShapeMode::FilledEllipse;
        const QColor color = filled ? shape->brush().color() : pen.color();
        // The corner is the item's position plus the corner of its inner rectangle: pos (10,20)
        // with a rectangle starting at (5,5) and no offset goes out as (15,25).
        m_remoter->sendRect(shape, uuid, shape->m_id, mode, pos.x() + r.x() + dx, pos.y() + r.y() + dy,
                            int(r.width()), int(r.height()), latin1(color.name()).c_str(), shape->zValue(),
                            shape->rotation(), pen.width(), pageId);
        break;
    }
    case ShapeMode::Line:
    case ShapeMode::ArrowTo:
    case ShapeMode::ArrowBoth: {
        const QPointF a = shape->getStartPoint();
        const QPointF b = shape->getEndPoint();
        m_remoter->sendLine(shape, uuid, shape->m_id, mode, a.x(), a.y(), b.x(), b.y(),
                            latin1(pen.color().name()).c_str(), shape->zValue(), pen.width(), pageId);
        break;
    }
    case ShapeMode::Image: {
        const double s = shape->scale();
        const QRectF box = shape->getBoundingRect(true);
        const double w = box.width();
        const double h = box.height();
        const QPointF offset = shape->getImagePos();
        QString path = shape->getImageFilePath();
        const QString format = ShapeItem::getImageType(path);
        QByteArray bytes;
        // Without an inner picture bytes stays empty. Otherwise the pixmap is encoded anew, in the
        // format that belongs to the image's file path.
        if (QGraphicsPixmapItem *inner = shape->innerPixmap()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            inner->pixmap().save(&buffer, format.toLatin1().constData());
        }
        // The image shrinks or grows about its centre, so the corner moves by half the difference.
        // With w = 200 and s = 0.5 the width sent is 100 and x moves right by (200 - 100) / 2 =
        // 50.
        m_remoter->addImage(shape, uuid, shape->m_id, pos.x() + offset.x() + (w - s * w) / 2,
                            pos.y() + offset.y() + (h - s * h) / 2, int(s * w), int(s * h), shape->zValue(),
                            shape->rotation(), s, bytes, latin1(format).c_str(), pageId, asNew);
        break;
    }
    default:
        break;
    }
}

// A new and a changed text box differ solely in the uuid, which is empty for a new one; the full
// content, size and colours travel both times.
void StateManager::addTextItem(ShapeTextItem *text, bool asNew)
{
    if (!active() || !text || !text->m_page || awaitsPageId(text->m_page))
        return;
    const QRectF box = text->getBoundingRect(true);
    m_remoter->addText(text, asNew ? std::string() : latin1(text->m_remoteId), text->m_id,
                       latin1(text->toHtml()).c_str(), text->pos().x(), text->pos().y(), int(box.width()),
                       int(box.height()), latin1(text->m_bgColor.name()).c_str(),
                       latin1(text->m_borderColor.name()).c_str(), text->zValue(),
                       latin1(text->m_page->pageIdText()));
}

// Sends the current state of an item that the server should already have, chosen by its type. A
// group is passed on to the overload that walks its children.
void StateManager::updateItem(int actionCode, QGraphicsItem *item)
{
    if (!active() || !item)
        return;
    switch (item->type()) {
    case ItemType::Stroke:
        addItem(static_cast<ShapePenItem *>(item), false);
        break;
    case ItemType::TextBox:
        addTextItem(static_cast<ShapeTextItem *>(item), false);
        break;
    case ItemType::Group:
        updateItem(actionCode, static_cast<SelectionGroup *>(item));
        break;
    case ItemType::Shape:
        updateItem(static_cast<ShapeItem *>(item), 0, 0, false);
        break;
    default:
        break;
    }
}

void StateManager::updateItem(int, SelectionGroup *group)
{
    if (!active() || !group)
        return;
    const auto children = group->childItems();
    for (QGraphicsItem *child : children) {
        if (child->type() == ItemType::Stroke) {
            addItem(static_cast<ShapePenItem *>(child), false);
        } else if (child->type() == ItemType::Shape) {
            // Rectangles and ellipses reach the server at their corner's
            // place on the page, as ungrouped ones do.
            auto *shape = static_cast<ShapeItem *>(child);
            // Both terms are in the group's coordinates. With pos (10,10) and a rectangle corner
            // at (5,5), local is (15,15); if the group maps that to (115,65), the offset is
            // (100,50). updateItem adds pos and corner again and arrives at (115,65).
            const QPointF local = shape->pos() + shape->m_rect.topLeft();
            const QPointF offset = shape->isRectType() ? group->mapToScene(local) - local : QPointF();
            updateItem(shape, offset.x(), offset.y(), false);
        }
    }
}

void StateManager::setParticipantPageSync(bool on)
{
    if (active())
        m_remoter->setParticipantPageSync(on);
}

void StateManager::setParticipantAnnotation(bool on)
{
    if (active())
        m_remoter->setParticipantAnnotation(on);
}

// --- deleting ----------------------------------------------------------------------

void StateManager::deleteItem(ShapeBaseItem *item)
{
    if (!active() || !item)
        return;
    // Without a server id the server cannot be told yet which object to delete. The entry stores
    // the item's number and page id as values, not a pointer, so the item may be gone when the
    // answer comes.
    if (item->m_remoteId.isEmpty()) {
        m_pending.insert(item->m_id,
                         PendingDeletion{QString(), item->m_page ? item->m_page->pageIdText() : QString()});
        if (!m_retryTimer.isActive())
            m_retryTimer.start(retryMs);
        return;
    }
    // An item without a page is not reported, as the request names the page too.
    if (item->m_page)
        m_remoter->deleteObject(latin1(item->m_remoteId).c_str(), latin1(item->m_page->pageIdText()));
}

// Sends the deletions whose id has arrived since the last tick and leaves the others for the next
// one.
void StateManager::checkDeleteList()
{
    if (m_pending.isEmpty()) {
        m_retryTimer.stop();
        return;
    }
    // The timer rests during the walk and starts again below if entries are left.
    m_retryTimer.stop();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->uuid.isEmpty()) {
            ++it;
            continue;
        }
        if (active())
            m_remoter->deleteObject(latin1(it->uuid).c_str(), latin1(it->pageId));
        // erase returns the following entry, so the loop advances without the ++it used above. The
        // entry goes even when the session is no longer active, since no request could be made for
        // it then.
        it = m_pending.erase(it);
    }
    if (!m_pending.isEmpty())
        m_retryTimer.start(retryMs);
}

// Groups exist on this side alone; the server knows their members, so one deletion goes out for
// each child that has a server id and a page.
void StateManager::deleteItem(SelectionGroup *group)
{
    if (!active() || !group)
        return;
    const auto children = group->childItems();
    for (QGraphicsItem *child : children) {
        const int type = child->type();
        if (type != ItemType::Stroke && type != ItemType::Shape && type != ItemType::TextBox)
            continue;
        auto *base = dynamic_cast<ShapeBaseItem *>(child);
        if (base && !base->m_remoteId.isEmpty() && base->m_page)
            m_remoter->deleteObject(latin1(base->m_remoteId).c_str(), latin1(base->m_page->pageIdText()));
    }
}

// --- applying remote changes ----------------------------------------------------------

void StateManager::putPen(const QString &uuid, int type, const QString &points, const QString &color,
                          double z, int thickness, const QString &pageId)
{
    PageScene *page = pageById(pageId);
    // A report about an id already on the page is ignored, so repeats do not make a second copy.
    // The other put methods for new items do the same.
    if (!page || findItem(page, uuid))
        return;
    QVector<QPointF> list = readPoints(points);
    auto *stroke = new ShapePenItem(static_cast<ShapeMode::Mode>(type), page->itemMenu(), page, list, color,
                                    z, thickness);
    // Set straight away, so that a later move or deletion made here names the object the server
    // knows.
    stroke->m_remoteId = uuid;
    stroke->setCenterPoint();
    stroke->refresh(nullptr, page, true);
    page->addShapeItem(stroke);
    noteItem(page, uuid, stroke);
}

void StateManager::putRect(const QString &uuid, int type, double x, double y, int width, int height,
                           const QString &color, double z, double rotation, int thickness,
                           const QString &pageId)
{
    PageScene *page = pageById(pageId);
    if (!page || findItem(page, uuid))
        return;
    // The constructor takes rotation before z, the reverse of this slot's order. Both are doubles,
    // so swapping them would compile without a complaint.
    auto *shape = new ShapeItem(static_cast<ShapeMode::Mode>(type), page->itemMenu(), page, x, y, width,
                                height, color, rotation, z, thickness);
    shape->m_remoteId = uuid;
    shape->setCenterPoint();
    shape->setScene(page);
    page->addShapeItem(shape);
    noteItem(page, uuid, shape);
}

void StateManager::putLine(const QString &uuid, int type, double x1, double y1, double x2, double y2,
                           const QString &color, double z, int thickness, const QString &pageId)
{
    PageScene *page = pageById(pageId);
    if (!page || findItem(page, uuid))
        return;
    auto *shape = new ShapeItem(static_cast<ShapeMode::Mode>(type), page->itemMenu(), page, x1, y1, x2, y2,
                                color, z, thickness);
    shape->m_remoteId = uuid;
    page->addShapeItem(shape);
    noteItem(page, uuid, shape);
}

void StateManager::putImage(const QString &pageId, const QString &uuid, const QByteArray &image, double x,
                            double y, int, int, double z, double)
{
    PageScene *page = pageById(pageId);
    // Unlike strokes and shapes, a picture for an unknown page is placed on the last page.
    if (!page && m_window) {
        const auto pages = m_window->meetingPages();
        if (!pages.isEmpty())
            page = pages.last();
    }
    if (!page || findItem(page, uuid))
        return;
    {
        // The size the decoder would make (an icon's inner picture, not what
        // the icon announces).
        QBuffer buffer;
        buffer.setData(image);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = pictureFootprint(reader).size;
        // Checked before decoding, because a few compressed bytes can unfold into a very large
        // bitmap. A side equal to the limit still passes.
        if (size.width() > maxRemoteImageSide || size.height() > maxRemoteImageSide) {
            qDebug() << "StateManager: remote picture refused, too large:" << size;
            return;
        }
    }
    QImage decoded;
    // Decoding comes before the item is made, so a picture that cannot be read leaves nothing
    // behind.
    if (!readImageData(image, &decoded, QByteArray(), QStringLiteral("remote picture")))
        return;
    QPixmap pixmap = QPixmap::fromImage(decoded);
    auto *shape = new ShapeItem(ShapeMode::Image, page->itemMenu());
    shape->m_remoteId = uuid;
    // As the page's own images know it: without it, moving or deleting the
    // picture here would never reach the server.
    shape->m_page = page;
    shape->setPixmap(&pixmap);
    // The place goes into the image offset while the item stays at (0,0). updateItem adds the two,
    // so an unscaled picture put at (40,30) is sent back as (40,30).
    shape->setImagePos(QPointF(x, y));
    shape->setCenterPoint();
    shape->setZValue(z);
    shape->selectItem(true);
    page->addShapeItem(shape);
    noteItem(page, uuid, shape);
}

void StateManager::putText(const QString &pageId, const QString &uuid, const QString &html, double x,
                           double y, int width, int height, double z, double)
{
    PageScene *page = pageById(pageId);
    if (!page || findItem(page, uuid))
        return;
    auto *text = new ShapeTextItem(nullptr, nullptr);
    text->m_remoteId = uuid;
    text->setScene(page);
    text->setHtml(html);
    text->setPos(x, y);
    text->setRect(QRectF(0, 0, width, height));
    text->setCenterPoint();
    text->setZValue(z);
    text->selectItem(true);
    // Follows setHtml because the fitting size depends on the content.
    text->adjustSize();
    page->addItem(text);
    noteItem(page, uuid, text);
}

// Moves an item when the server may have sent just one coordinate. For an ungrouped item at
// (10,20), x = 50 with y absent gives (50,20); with both absent nothing moves.
void StateManager::setObjectPosition(QGraphicsItem *item, ShapeItem *shape, double x, double y)
{
    if (isAbsent(x) && isAbsent(y))
        return;
    QPointF target = item->pos();
    if (!isAbsent(x))
        target.setX(x);
    if (!isAbsent(y))
        target.setY(y);
    if (QGraphicsItem *group = item->parentItem(); group && group->type() == ItemType::Group)
        target += group->pos();
    if (shape && shape->m_mode == ShapeMode::Image) {
        // Remote images are placed by their offset with the item at the
        // origin, as putImage places them.
        shape->setImagePos(target);
        return;
    }
    item->setPos(target);
}

// Updates an existing item and never creates one. The parameters without a name are there because
// queueFromPoller needs the signal's exact list; their values are not applied.
void StateManager::putChange(const QString &pageId, const QString &uuid, int type, const QString &points,
                             double x, double y, double width, double height, const QString &,
                             double rotation, double, int, const QString &html)
{
    PageScene *page = pageById(pageId);
    if (!page)
        return;
    QGraphicsItem *item = findItem(page, uuid);
    if (!item)
        return;
    QVector<QPointF> list;
    const bool lineKind = type == ShapeMode::Pen || type == ShapeMode::Highlighter || type == ShapeMode::Line
        || type == ShapeMode::ArrowTo || type == ShapeMode::ArrowBoth;
    if (lineKind)
        list = readPoints(points);
    if (type == ShapeMode::Pen || type == ShapeMode::Highlighter) {
        // The type comes from the server, the item from this page. When they disagree the change
        // is dropped, since the cast below would treat another class as a stroke.
        if (item->type() != ItemType::Stroke)
            return;
        auto *stroke = static_cast<ShapePenItem *>(item);
        stroke->moveTo(list);
        stroke->refresh(nullptr, page, true);
        page->update();
        return;
    }
    if (item->type() == ItemType::Shape) {
        auto *shape = static_cast<ShapeItem *>(item);
        // From here the item's own mode decides, not the type received. If that type was no line
        // kind, list is empty, and a line here keeps its points through the size check below.
        const int own = shape->m_mode;
        if (own == ShapeMode::Line || own == ShapeMode::ArrowTo || own == ShapeMode::ArrowBoth) {
            if (list.size() >= 2)
                shape->setLinePoints(list.at(0), list.at(1));
        } else if (own >= ShapeMode::Rectangle && own <= ShapeMode::Image) {
            // This branch covers a range of modes and so depends on the order of the ShapeMode
            // values: a mode inserted between Rectangle and Image would be handled here too.
            setObjectPosition(item, shape, x, y);
            if (!(isAbsent(width) && isAbsent(height))) {
                const QRectF inner = shape->getItemRect(shape->m_mode);
                // A side that is absent or -1 keeps its present length. For a 200 by 100 shape,
                // width 300 and height -1 give 300 by 100.
                const double w = isAbsent(width) || width == -1 ? inner.width() : width;
                const double h = isAbsent(height) || height == -1 ? inner.height() : height;
                shape->setRect(QRectF(0, 0, w, h));
            }
            if (!isAbsent(rotation))
                shape->setRotation(rotation);
            shape->resetCenterPoint();
        }
    } else if (item->type() == ItemType::TextBox) {
        auto *text = static_cast<ShapeTextItem *>(item);
        setObjectPosition(item, nullptr, x, y);
        // An empty html means that the text did not change, so a pure move leaves the content
        // alone.
        if (!html.isEmpty())
            text->setHtml(html);
    }
    page->update();
}

namespace {

// Keeps items that another participant deleted for as long as the page's
// history lives: steps in it may still refer to them. Such an item never
// comes back onto the page.
class RemovedItems : public QObject
{
public:
    using QObject::QObject;
    // Shared ownership: each hold keeps its item in existence until this object is destroyed.
    std::vector<std::shared_ptr<ItemHold>> holds;
};

} // namespace

// Takes an item off the page because another participant deleted it, without destroying it. The
// hold is made first, so the item has a keeper before it leaves the scene.
void StateManager::removeItem(const QString &uuid, const QString &pageId)
{
    // The page the server names, not only the current one.
    PageScene *page = pageById(pageId);
    if (!page)
        return;
    QGraphicsItem *item = findItem(page, uuid);
    if (!item)
        return;
    // Not through the history: Undo must not bring back here alone what the
    // others no longer have.
    std::shared_ptr<ItemHold> hold = ItemHold::hold(item);
    hold->retire();
    RemovedItems *kept = nullptr;
    // RemovedItems hangs on the undo stack as a child, so Qt destroys it together with the
    // history. One per page is enough: it is looked for here and made at the first removal.
    const auto children = page->undoStack()->children();
    for (QObject *child : children) {
        // dynamic_cast, because the class has no Q_OBJECT macro and qobject_cast could not tell it
        // apart.
        if ((kept = dynamic_cast<RemovedItems *>(child)))
            break;
    }
    if (!kept)
        kept = new RemovedItems(page->undoStack());
    kept->holds.push_back(std::move(hold));
    if (item->type() == ItemType::Stroke) {
        auto *stroke = static_cast<ShapePenItem *>(item);
        // A stroke leaves its group before it leaves the scene. The last condition makes sure that
        // the recorded group is still its parent.
        if (stroke->m_inGroup && stroke->m_group && item->parentItem() == stroke->m_group)
            stroke->m_group->removeFromGroup(item);
    }
    item->setSelected(false);
    takeFromScene(item);
    // Null removes the index entry, so a later change in the same slice does not reach the item
    // just taken away.
    noteItem(page, uuid, nullptr);
    page->update();
}

void StateManager::postAddPageMessage(const QString &pageId)
{
    // Its request's wait lets the user change pages meanwhile.
    forgetItems();
    // A page already here is not added twice.
    if (!active() || !m_window || pageById(pageId))
        return;
    m_window->meetingAddPageAfter(pageId);
}

// The index is dropped first, because it points to items and to a page that may be about to go; a
// new page at the same address would otherwise be taken for the indexed one. Unlike adding,
// deleting does not ask for an active session.
void StateManager::postDeletePageMessage(const QString &pageId)
{
    forgetItems();
    if (!m_window || !pageById(pageId))
        return;
    const int index = m_window->meetingPageIndex(pageId);
    // A result below 1 is taken as no page to switch to.
    if (index < 1)
        return;
    // The window deletes its current page, so the named one has to become current first.
    m_window->meetingSetPage(index);
    m_window->meetingDeleteCurrentPage(false);
}

// Does nothing but stays connected, so the change passes through the queue in its turn and is
// counted in changesApplied.
void StateManager::postParticipantsChange(int) {}
