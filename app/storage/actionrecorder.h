#pragma once
#include "storage/xmlstreamwriter.h"

#include <QFile>
#include <QString>

class QAction;
class QGraphicsItem;

// Records user actions into a procedure file while recording is on.
class ActionRecorder
{
public:
    ActionRecorder();
    ~ActionRecorder();
    ActionRecorder(const ActionRecorder &) = delete;
    ActionRecorder &operator=(const ActionRecorder &) = delete;

    bool startRecording(const QString &path);
    void stopRecording();
    bool isRecording() const { return m_recording; }

    XMLStreamWriter *getXML() { return &m_xml; }

    // Writes one element named after the action code (the names of the
    // action table) with the time, the item's type number and its id list; a
    // code without a name writes nothing.
    void updateItem(int actionCode, QGraphicsItem *item);
    void groupRecord(QString &ids);
    void ungroupRecord(QString &ids);
    void recordElementList(QString name, QString ids);
    void recordAction(QAction *action);
    // "SetPage" with the 1-based number of the page made current.
    void setPage(int number);

private:
    void writeIdsElement(const QString &name, const QString &ids);

    QFile m_file;
    XMLStreamWriter m_xml;
    bool m_recording = false;
};
