/*
 * Plays back a recorded procedure file by turning each XML element into a window command or a
 * drawn item. readFile() checks the whole file, finds the root element and hands over to
 * readActions(), which sends each child to a handler chosen by its numeric code and then waits in
 * timeCheck(). The handlers share m_reader, which must stand on the element's start tag when they
 * are called. They act through the ActionWindow and do nothing without one. m_error holds the last
 * failure, and m_refusal the ones the user should be told about.
 */
#include "actionplayback.h"

#include "actionwindow.h"
#include "boundedxmlfile.h"
#include "base/actionnames.h"
#include "base/constants.h"
#include "base/helpers.h"
#include "interchangenamespaces.h"
#include "items/selectiongroup.h"
#include "items/shapebaseitem.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "scene/pagescene.h"
#include "scene/undocommands.h"

#include <clock.h>

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QUndoStack>

#include <algorithm>

namespace {

// A missing or malformed number reads as 0, which timeCheck() treats as no stamp at all.
qint64 attributeNumber(const QXmlStreamAttributes &attributes, const QString &name)
{
    bool ok = false;
    const qint64 value = attributes.value(name).toString().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

int attributeInt(const QXmlStreamAttributes &attributes, const QString &name)
{
    bool ok = false;
    const int value = attributes.value(name).toString().trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool sameFile(const QString &a, const QString &b)
{
    // A document that was never saved has an empty path and so matches nothing, which makes the
    // caller ask before it writes.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    // canonicalFilePath() is empty for a file that does not exist, so a save to a new name is
    // compared by absolute path, without resolving links.
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

ActionPlayback::ActionPlayback(ActionWindow *window, QObject *parent) : QObject(parent), m_window(window) {}

ActionPlayback::~ActionPlayback() = default;

bool ActionPlayback::readFile(const QString &fileName)
{
    if (m_playing)
        return false; // a recording that plays itself would never end
    // The file as it is now: replaying the recording this run is writing
    // must not read on into what the replay records again. It is read as a
    // stream, checked whole before anything is replayed.
    m_error.clear();
    m_refusal.clear();
    auto file = std::make_unique<BoundedXmlFile>(fileName);
    if (!file->open()) {
        m_error = file->errorString();
        // Something is there but is no regular file (a FIFO, a device):
        // the user named it, so is told why nothing plays.
        if (QFileInfo::exists(fileName))
            m_refusal = m_error;
        return false;
    }
    if (!file->check()) {
        if (file->refused())
            m_error = m_refusal = file->refusalMessage();
        return false;
    }
    m_file = std::move(file);
    m_reader.clear();
    m_reader.setDevice(m_file.get());
    // Recordings use the "svg" prefix without declaring it.
    m_reader.setNamespaceProcessing(false);
    m_reader.addExtraNamespaceDeclaration(
        QXmlStreamNamespaceDeclaration(QStringLiteral("iwb"), InterchangeNamespace::iwb()));
    m_reader.addExtraNamespaceDeclaration(
        QXmlStreamNamespaceDeclaration(QStringLiteral("svg"), InterchangeNamespace::svg()));

    while (!m_reader.atEnd() && !m_reader.isStartElement()) {
        m_reader.readNext();
        m_error = m_refusal = BoundedXmlFile::entityRefusal(m_reader);
        if (!m_refusal.isEmpty())
            break;
    }
    if (!m_reader.isStartElement()) {
        // The reader holds only a bare pointer to m_file, so it must let go before the file is
        // destroyed. The other exits keep the same order.
        m_reader.setDevice(nullptr);
        m_file.reset();
        return false;
    }
    if (m_reader.name() != QLatin1String("proc")) {
        m_reader.raiseError(tr("The file is not a Vellumo Procedure file."));
        m_error = m_reader.errorString();
        m_reader.setDevice(nullptr);
        m_file.reset();
        return false;
    }
    // Set before the replay, because timeCheck() runs the event loop, and a command from there
    // could call readFile() again while m_reader is in use.
    m_playing = true;
    m_startTime = attributeNumber(m_reader.attributes(), QStringLiteral("time"));
    readActions();
    m_playing = false;
    // True means that the replay was started, not that it reached the end. An error on the way is
    // left in m_error.
    return true;
}

void ActionPlayback::readActions()
{
    qint64 time = m_startTime;
    qint64 last = m_startTime;
    while (m_reader.readNextStartElement()) {
        const QString name = m_reader.name().toString();
        const int code = ActionNames::code(name);
        const QStringRef stamp = m_reader.attributes().value(QStringLiteral("time"));
        // An element without a stamp keeps the time of the one before it.
        if (!stamp.isEmpty()) {
            bool ok = false;
            const qint64 value = stamp.toString().trimmed().toLongLong(&ok);
            time = ok ? value : 0;
        }
        // Drawn items such as line or rect come with code 0. Code 17 and codes above 35 match no
        // branch; their elements are skipped but still timed.
        if (code == 0)
            objectCreation(name);
        else if (code >= 1 && code <= 7)
            fileAction(code);
        else if (code >= 8 && code <= 16)
            pageAction(code);
        else if (code >= 18 && code <= 35)
            objectAction(code);
        // Moves to the element's end tag, whatever the handler left unread. A handler must not
        // read past that tag itself, or this would skip the rest of the recording.
        m_reader.skipCurrentElement();
        timeCheck(time, last);
    }
    if (m_reader.hasError())
        m_error = m_reader.errorString();
    m_reader.setDevice(nullptr);
    if (m_file)
        m_file->close();
    m_file.reset();
}

void ActionPlayback::timeCheck(qint64 recorded, qint64 &last)
{
    Clock &clock = Clock::instance();
    const qint64 before = clock.monotonicMs();
    // Lets the window show the result of the command. The time this takes is measured and comes
    // off the pause.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const qint64 after = clock.monotonicMs();
    // In long double, so that absurd stamps of a damaged file cannot
    // overflow; the result is clamped anyway.
    const long double gap = static_cast<long double>(recorded) - 1000.0L - static_cast<long double>(last)
        - static_cast<long double>(after - before);
    // For stamps 5000 and 8000 with 200 ms spent on events, the gap is 8000 - 1000 - 5000 - 200 =
    // 1800 ms. Negative gaps become 0 and long ones stop at 4 seconds.
    const int pause = static_cast<int>(std::clamp(gap, 0.0L, 4000.0L));
    // A stamp of 0 is not stored, so the next good one is measured from the last good one.
    if (recorded != 0)
        last = recorded;
    if (pause > 0)
        Sleeper::instance().sleepMs(pause);
}

void ActionPlayback::fileAction(int code)
{
    if (!m_window)
        return;
    const QString fileName = m_reader.attributes().value(QStringLiteral("filename")).toString();
    QAction *action = m_window->actionForCode(code);
    if (!action)
        return;
    switch (code) {
    case 1: // NewFile
        action->trigger();
        break;
    case 2: // OpenFile
        if (fileName.isEmpty())
            break;
        // As the user's Open: unsaved work is offered for saving first.
        if (m_window->actionAskToSave())
            break;
        m_window->actionOpenFile(fileName);
        break;
    case 3: // Save
    case 4: // SaveAs
        if (fileName.isEmpty())
            break;
        // A recording must not replace the user's files unasked.
        if (!sameFile(fileName, m_window->actionDocumentPath()) && !confirmOverwrite(fileName))
            break;
        m_window->actionSaveFile(fileName);
        break;
    default: // Print, PrintSetup, Exit
        break;
    }
}

void ActionPlayback::pageAction(int code)
{
    if (!m_window)
        return;
    const int id = attributeInt(m_reader.attributes(), QStringLiteral("id"));
    QAction *action = m_window->actionForCode(code);
    switch (code) {
    case 8: // SetPage
    case 16: // GotoPage
        m_window->actionGoToPage(id);
        break;
    case 9: // NewPage
        if (action && roomForAnotherPage()) {
            // trigger() does nothing on a disabled action, so the enabled states are brought up to
            // date first.
            m_window->actionRefreshEnabled();
            action->trigger();
        }
        break;
    case 10: // ClearPage
    case 11: // DuplicatePage
        // Clearing adds no page, so only duplicating has to ask for room.
        if (action && (code == 10 || roomForAnotherPage())) {
            m_window->actionGoToPage(id);
            // The page change is allowed to finish before the states are refreshed, so that the
            // command acts on the page named in the recording.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            m_window->actionRefreshEnabled();
            action->trigger();
        }
        break;
    case 12: // DeletePage
        m_window->actionGoToPage(id);
        m_window->actionDeleteCurrentPage();
        break;
    case 13: // DeleteAllPages
        m_window->actionDeleteAllPages();
        break;
    default: // NextPage, PreviousPage: the "SetPage" that follows moves
        break;
    }
}

bool ActionPlayback::roomForAnotherPage()
{
    // As a document file may: a recording of a million New Page commands
    // would otherwise make a million pages.
    if (m_window->actionPageCount() < mostDocumentPages)
        return true;
    // The error also ends the replay: readNextStartElement() in readActions() returns false once
    // the reader has one.
    m_reader.raiseError(tr("The document holds %1 pages, the most it may: the rest of the file was left out.")
                            .arg(mostDocumentPages));
    m_refusal = m_reader.errorString();
    return false;
}

void ActionPlayback::objectAction(int code)
{
    if (!m_window)
        return;
    QAction *action = m_window->actionForCode(code);
    if (!action)
        return;
    // These commands work on a selection, so the recorded one is restored before the states are
    // refreshed. Code 23 needs none, and codes 19 to 22 do nothing here.
    if (code == 18 || (code >= 24 && code <= 35)) {
        setSelectionList(m_reader.attributes().value(QStringLiteral("items")).toString());
        m_window->actionRefreshEnabled();
        action->trigger();
    } else if (code == 23) {
        m_window->actionRefreshEnabled();
        action->trigger();
    }
}

void ActionPlayback::setSelectionList(const QString &items)
{
    PageScene *page = m_window ? m_window->actionCurrentPage() : nullptr;
    if (!page)
        return;
    QSet<int> ids;
    const QStringList parts = items.split(QLatin1Char(','));
    // For example, "3, 7,x" gives the ids 3, 7 and 0.
    for (const QString &part : parts)
        ids.insert(part.trimmed().toInt()); // an empty or bad part counts as 0
    const QList<QGraphicsItem *> pageItems = page->items();
    for (QGraphicsItem *item : pageItems) {
        const int type = item->type();
        if (type == ItemType::Group) {
            // Groups too, so that a replayed UnGroup or delete finds its group.
            auto *group = static_cast<SelectionGroup *>(item);
            if (ids.contains(group->groupId))
                group->setSelected(true);
        } else if ((type >= ItemType::Stroke && type <= ItemType::TextBox) || type == ItemType::Web) {
            auto *base = dynamic_cast<ShapeBaseItem *>(item);
            if (!base || !ids.contains(base->m_id) || !(item->flags() & QGraphicsItem::ItemIsSelectable))
                continue;
            if (type == ItemType::Web)
                item->setSelected(true);
            else
                base->selectItem(true);
        }
    }
}

void ActionPlayback::objectCreation(const QString &name)
{
    PageScene *page = m_window ? m_window->actionCurrentPage() : nullptr;
    if (!page)
        return;
    if (name == QLatin1String("line") || name == QLatin1String("rect") || name == QLatin1String("ellipse")) {
        // The constructor takes the item's data from m_reader, which stands on its element.
        auto *item = new ShapeItem(m_reader, page->itemMenu(), page);
        item->setZValue(page->getZValue());
        item->setScene(page);
        item->setCenterPoint();
        // push() runs the command at once, so the item must be fully set up by now. Going through
        // the stack lets the user undo replayed drawing.
        page->undoStack()->push(new AddCommand(item, page));
    } else if (name == QLatin1String("polyline")) {
        auto *item = new ShapePenItem(m_reader, page->itemMenu(), page);
        item->setZValue(page->getZValue());
        page->undoStack()->push(new AddCommand(item, page));
    }
}
