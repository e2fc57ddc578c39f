#include "actionrecorder.h"

#include "base/actionnames.h"
#include "items/shapebaseitem.h"

#include <QAction>
#include <QDateTime>
#include <QGraphicsItem>
#include <QStringList>

ActionRecorder::ActionRecorder() = default;

ActionRecorder::~ActionRecorder()
{
    stopRecording();
}

bool ActionRecorder::startRecording(const QString &path)
{
    stopRecording();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Cannot open the procedure file" << path << m_file.errorString();
        return false;
    }
    m_xml.setDevice(&m_file);
    m_xml.setAutoFormatting(true);
    m_xml.writeStartDocument();
    m_xml.writeStartElement(QStringLiteral("procedure"));
    m_recording = true;
    return true;
}

void ActionRecorder::stopRecording()
{
    if (!m_recording)
        return;
    m_xml.writeEndElement();
    m_xml.writeEndDocument();
    m_file.close();
    m_xml.setDevice(nullptr);
    m_recording = false;
}

static QString idList(QGraphicsItem *item)
{
    if (auto *base = dynamic_cast<ShapeBaseItem *>(item))
        return QString::number(base->m_id);
    QStringList ids;
    const auto children = item->childItems();
    for (QGraphicsItem *child : children) {
        if (auto *base = dynamic_cast<ShapeBaseItem *>(child))
            ids << QString::number(base->m_id);
    }
    return ids.join(QStringLiteral(", "));
}

void ActionRecorder::updateItem(int actionCode, QGraphicsItem *item)
{
    const QString name = ActionNames::name(actionCode);
    if (!m_recording || !item || name.isEmpty())
        return;
    m_xml.writeStartElement(name);
    m_xml.writeAttribute(QStringLiteral("time"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    m_xml.writeAttribute(QStringLiteral("type"), QString::number(item->type()));
    m_xml.writeAttribute(QStringLiteral("item"), idList(item));
    m_xml.writeEndElement();
    m_file.flush();
}

void ActionRecorder::writeIdsElement(const QString &name, const QString &ids)
{
    m_xml.writeStartElement(name);
    m_xml.writeAttribute(QStringLiteral("time"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    m_xml.writeAttribute(QStringLiteral("items"), ids);
    m_xml.writeEndElement();
    m_file.flush();
}

void ActionRecorder::groupRecord(QString &ids)
{
    if (m_recording)
        writeIdsElement(ActionNames::name(24), ids);
}

void ActionRecorder::ungroupRecord(QString &ids)
{
    if (m_recording)
        writeIdsElement(ActionNames::name(25), ids);
}

void ActionRecorder::recordElementList(QString name, QString ids)
{
    if (m_recording && !name.isEmpty())
        writeIdsElement(name, ids);
}

void ActionRecorder::recordAction(QAction *action)
{
    if (!m_recording || !action)
        return;
    const int code = action->data().toInt();
    // New file, exit and the page actions are written by name with the time;
    // the other file and page codes write nothing.
    const bool fileOrPage = code == 1 || code == 7 || (code >= 9 && code <= 15);
    if (!fileOrPage && (code < 18 || code > 35))
        return;
    m_xml.writeStartElement(ActionNames::name(code));
    m_xml.writeAttribute(QStringLiteral("time"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    m_xml.writeEndElement();
    m_file.flush();
}

void ActionRecorder::setPage(int number)
{
    if (!m_recording)
        return;
    m_xml.writeStartElement(ActionNames::name(8));
    m_xml.writeAttribute(QStringLiteral("id"), QString::number(number));
    m_xml.writeAttribute(QStringLiteral("time"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    m_xml.writeEndElement();
    m_file.flush();
}
