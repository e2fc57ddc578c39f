#pragma once
#include "storage/xmlstreamwriter.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

class ActionWindow;
class QAction;
class QGraphicsItem;

// Records the user's commands and the items drawn into a procedure file that
// the action player can replay. Each event is one element named after its
// action code, with its time in milliseconds; the page writes finished
// strokes and shapes through getXML(). Every action element is flushed, so
// the file on disk holds everything recorded so far.
class ActionRecorder : public QObject
{
    Q_OBJECT
public:
    // A window is needed for the selection, the copied items, the page
    // number and the view size; without one those come out empty.
    explicit ActionRecorder(ActionWindow *window = nullptr, QObject *parent = nullptr);
    ~ActionRecorder() override;

    // Opens the next of name0.proc to name8.proc in the work folder (an
    // empty name is "vellumo") and writes the head; false when already
    // recording or when the file cannot be opened.
    bool start(const QString &name = QString());
    // Files start() must not take from its ring: recordings this run is
    // about to replay, which recording into would empty first.
    void keepFiles(const QStringList &paths) { m_kept = paths; }
    // Records into the named file, ending the file in use first.
    bool startRecording(const QString &path);
    void stop();
    void stopRecording() { stop(); }
    bool isRecording() const { return m_recording; }

    XMLStreamWriter *getXML() { return &m_xml; }

    void groupRecord(QString &ids);
    void ungroupRecord(QString &ids);
    // An element named after the code with the item's type number and id.
    void updateItem(int actionCode, QGraphicsItem *item);
    void recordElementList(QString name, QString ids);

    void fileAction(QAction *action);
    void pageAction(QAction *action);
    void objectAction(QAction *action);

    void getSelectionList(QString &list);
    void getItemList(QString &list);
    static void addToList(QGraphicsItem *item, QString &list);

public slots:
    // A triggered action, by the code in its data.
    void recordAction(QAction *action);
    // "SetPage" with the 1-based number of the page made current.
    void setPage(int number);

private:
    using Attributes = std::initializer_list<std::pair<QString, QString>>;
    // One whole element with its attributes in the order given, flushed to
    // the file; nothing for an empty name.
    void writeElement(const QString &name, Attributes attributes);

    ActionWindow *m_window;
    std::unique_ptr<QFile> m_file;
    XMLStreamWriter m_xml;
    bool m_recording = false;
    QStringList m_kept;
};
