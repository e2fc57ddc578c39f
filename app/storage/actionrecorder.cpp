/*
 * Writes user commands and drawn items as XML elements, each stamped with the time, into a
 * recording file. start() picks a file from a ring of nine and hands it to startRecording(), which
 * opens it, writes the head and points the shared stream writer at it. From then on recordAction()
 * sorts triggered actions by code range to the file, page and object handlers, while page changes,
 * grouping and item updates come in through methods of their own. These gather their attributes
 * and pass them to writeElement(), which does nothing for a code without a name. stop() must run
 * before the file goes away, since the writer holds only a plain pointer to it.
 */
#include "actionrecorder.h"

#include "actionwindow.h"
#include "base/actionnames.h"
#include "base/helpers.h"
#include "interchangenamespaces.h"
#include "items/shapebaseitem.h"
#include "scene/pagescene.h"

#include <clock.h>

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QGraphicsItem>

namespace {

const QString kTime = QStringLiteral("time");
const QString kItems = QStringLiteral("items");
const QString kItem = QStringLiteral("item");

QString timeText(qint64 ms)
{
    return QString::number(ms);
}

// The moment of an event, as its elements carry it.
QString nowText()
{
    return timeText(Clock::instance().currentMSecsSinceEpoch());
}

// Strokes, shapes, images and text boxes: the items a recorded list names.
bool isListedItem(const QGraphicsItem *item)
{
    // Relies on the item type numbers from Stroke to TextBox being contiguous; a type numbered
    // between them is listed too.
    const int type = item->type();
    return type >= ItemType::Stroke && type <= ItemType::TextBox;
}

bool sameFile(const QString &a, const QString &b)
{
    // Canonical paths see through symbolic links but are empty for a missing file, so two
    // different missing files would compare equal; absolute paths are compared unless both exist.
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

bool isKept(const QStringList &kept, const QString &path)
{
    for (const QString &file : kept)
        if (sameFile(file, path))
            return true;
    return false;
}

// The ring's rule over the files not kept: the first missing, else the
// least recently modified; empty when all nine are kept.
QString ringFileNotKept(const QString &folder, const QString &base, const QStringList &kept)
{
    QString oldest;
    QDateTime oldestTime;
    // Numbers 0 to 8 are the nine places of the ring. A missing file ends the search at once, so
    // with 0 and 1 present and 2 missing, 2 is taken however old 0 is.
    for (int i = 0; i <= 8; ++i) {
        const QString path = folder + QLatin1Char('/') + base + QString::number(i) + QStringLiteral(".proc");
        if (isKept(kept, path))
            continue;
        const QFileInfo info(path);
        if (!info.exists())
            return path;
        // The empty check lets the first candidate in, as oldestTime is not yet set. With equal
        // times the lower number stays.
        if (oldest.isEmpty() || info.lastModified() < oldestTime) {
            oldest = path;
            oldestTime = info.lastModified();
        }
    }
    return oldest;
}

} // namespace

ActionRecorder::ActionRecorder(ActionWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(2);
}

ActionRecorder::~ActionRecorder()
{
    // Writes the closing tag of a recording still running while its file is open.
    stop();
}

bool ActionRecorder::start(const QString &name)
{
    // A running recording is left alone here, whereas startRecording() would end it.
    if (m_recording)
        return false;
    QString folder;
    workFolder(folder);
    const QString base = name.isEmpty() ? QStringLiteral("vellumo") : name;
    QString path;
    rotatingLogFileName(folder, base, QStringLiteral("proc"), path);
    // The usual rotation knows nothing of the kept files, so its choice is checked and replaced
    // only when it is one of them.
    if (isKept(m_kept, path))
        path = ringFileNotKept(folder, base, m_kept);
    if (path.isEmpty())
        return false;
    return startRecording(path);
}

bool ActionRecorder::startRecording(const QString &path)
{
    // Named explicitly: the file in use is ended first.
    stop();
    // Held locally until it is open: on failure m_file stays null and m_recording false, though
    // the previous recording has already ended.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Before anything is written: also a file an earlier version left open.
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_file = std::move(file);
    m_recording = true;
    m_xml.setDevice(m_file.get());
    // Read once, so that the time and date attributes name the same moment.
    const qint64 now = Clock::instance().currentMSecsSinceEpoch();
    m_xml.writeStartDocument();
    m_xml.writeStartElement(QStringLiteral("proc"));
    m_xml.writeNamespace(InterchangeNamespace::proc(), QStringLiteral("proc"));
    m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    m_xml.writeAttribute(QStringLiteral("time"), timeText(now));
    m_xml.writeAttribute(QStringLiteral("date"),
                         QDateTime::fromMSecsSinceEpoch(now).toLocalTime().toString(Qt::TextDate));
    // The page size the recording was made on; the prefix stays undeclared,
    // as the player reads without namespace processing.
    const QSize view = m_window ? m_window->actionViewSize() : QSize();
    m_xml.writeEmptyElement(QStringLiteral("svg:svg"));
    // Six significant digits: a width of 1280 is written as "1280". Without a window the default
    // QSize gives -1 for both sides.
    m_xml.writeAttribute(QStringLiteral("width"), QString::number(double(view.width()), 'g', 6));
    m_xml.writeAttribute(QStringLiteral("height"), QString::number(double(view.height()), 'g', 6));
    m_file->flush();
    return true;
}

void ActionRecorder::stop()
{
    if (!m_recording)
        return;
    // The closing tags need the device, so they come first; the writer then lets go of the file
    // before it is closed and destroyed.
    m_xml.writeEndElement();
    m_xml.writeEndDocument();
    m_xml.setDevice(nullptr);
    m_file->close();
    m_file.reset();
    m_recording = false;
}

// The element goes inside the root, which stays open until stop(); a recording cut short therefore
// holds its events but no closing root tag.
void ActionRecorder::writeElement(const QString &name, Attributes attributes)
{
    if (name.isEmpty())
        return;
    m_xml.writeStartElement(name);
    for (const auto &attribute : attributes)
        m_xml.writeAttribute(attribute.first, attribute.second);
    m_xml.writeEndElement();
    m_file->flush();
}

void ActionRecorder::addToList(QGraphicsItem *item, QString &list)
{
    if (!item || !isListedItem(item))
        return;
    const auto *base = dynamic_cast<const ShapeBaseItem *>(item);
    if (!base)
        return;
    // The separator goes in only once an item is accepted, so skipped items leave no stray comma:
    // "4" and an item with id 7 give "4, 7".
    if (!list.isEmpty())
        list += QStringLiteral(", ");
    list += QString::number(base->m_id);
}

// Appends to the list without clearing it, so callers pass an empty one.
void ActionRecorder::getSelectionList(QString &list)
{
    PageScene *page = m_window ? m_window->actionCurrentPage() : nullptr;
    if (!page)
        return;
    const QList<QGraphicsItem *> selected = page->selectedItems();
    for (QGraphicsItem *item : selected)
        addToList(item, list);
}

void ActionRecorder::getItemList(QString &list)
{
    if (!m_window)
        return;
    const QList<QGraphicsItem *> copied = m_window->actionCopiedItems();
    for (QGraphicsItem *item : copied)
        addToList(item, list);
}

void ActionRecorder::recordAction(QAction *action)
{
    if (!action || !m_recording)
        return;
    // An action without a number in its data gives 0 and is not recorded. Codes 8 and 17 fall
    // between the ranges; 8 is written by setPage().
    const int code = action->data().toInt();
    if (code >= 1 && code <= 7)
        fileAction(action);
    else if (code >= 9 && code <= 16)
        pageAction(action);
    else if (code >= 18 && code <= 35)
        objectAction(action);
}

void ActionRecorder::fileAction(QAction *action)
{
    if (!action || !m_recording)
        return;
    const QString time = nowText();
    const int code = action->data().toInt();
    switch (code) {
    case 1: // NewFile
    case 7: // Exit
        writeElement(ActionNames::name(code), {{kTime, time}});
        break;
    case 2: // OpenFile
    case 3: // Save
    case 4: // SaveAs
        // The path is the one the window reports at this moment, empty when there is no window or
        // the document has none.
        writeElement(ActionNames::name(code),
                     {{QStringLiteral("filename"), m_window ? m_window->actionDocumentPath() : QString()},
                      {kTime, time}});
        break;
    default: // Print, PrintSetup
        break;
    }
}

void ActionRecorder::pageAction(QAction *action)
{
    if (!action || !m_recording)
        return;
    const QString time = nowText();
    const int code = action->data().toInt();
    switch (code) {
    case 9: // NewPage
    case 13: // DeleteAllPages
        writeElement(ActionNames::name(code), {{kTime, time}});
        break;
    case 10: // ClearPage
    case 11: // DuplicatePage
    case 12: // DeletePage
    case 14: // NextPage
    case 15: // PreviousPage
        // The id is the page current when this runs, so for a page change it tells the page left
        // only if the change has not happened yet.
        writeElement(
            ActionNames::name(code),
            {{QStringLiteral("id"), QString::number(m_window ? m_window->actionCurrentPageNumber() : 0)},
             {kTime, time}});
        break;
    default: // GotoPage: the page it reaches comes as "SetPage"
        break;
    }
}

void ActionRecorder::objectAction(QAction *action)
{
    if (!action || !m_recording)
        return;
    const QString time = nowText();
    const int code = action->data().toInt();
    if (code == 22 || code == 24 || code == 25) // Duplicate; Group and UnGroup come from the group
        return;
    // Leaves before a list is gathered in vain; writeElement() would drop the unnamed element
    // anyway.
    const QString name = ActionNames::name(code);
    if (name.isEmpty())
        return;
    QString list;
    // These three work with the items the window holds as copied, which need not be selected; the
    // other codes record the current selection.
    if (code == 19 || code == 20 || code == 21) // Cut, Copy, Paste
        getItemList(list);
    else
        getSelectionList(list);
    writeElement(name, {{kTime, time}, {kItems, list}});
}

void ActionRecorder::setPage(int number)
{
    if (m_recording)
        writeElement(ActionNames::name(8),
                     {{QStringLiteral("id"), QString::number(number)}, {kTime, nowText()}});
}

// The ids are written as the caller gives them, without the filter of addToList().
void ActionRecorder::groupRecord(QString &ids)
{
    if (m_recording)
        writeElement(ActionNames::name(24), {{kTime, nowText()}, {kItems, ids}});
}

void ActionRecorder::ungroupRecord(QString &ids)
{
    if (m_recording)
        writeElement(ActionNames::name(25), {{kTime, nowText()}, {kItems, ids}});
}

void ActionRecorder::updateItem(int actionCode, QGraphicsItem *item)
{
    if (!m_recording || !item)
        return;
    // Stays empty for an item addToList() does not accept; the element is still written, with its
    // type number and an empty id.
    QString id;
    addToList(item, id);
    writeElement(ActionNames::name(actionCode),
                 {{kTime, nowText()}, {QStringLiteral("type"), QString::number(item->type())}, {kItem, id}});
}

// The name comes from the caller and not from the action table; an empty one writes nothing.
void ActionRecorder::recordElementList(QString name, QString ids)
{
    if (m_recording)
        writeElement(name, {{kItems, ids}, {kTime, nowText()}});
}
