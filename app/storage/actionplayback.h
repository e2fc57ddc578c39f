#pragma once
#include <QObject>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

class ActionWindow;
class BoundedXmlFile;

// Replays a procedure file written by the action recorder into the window:
// the recorded commands through the action table, the file and page
// commands, the selection before an object command and the recorded strokes
// and shapes as undoable additions, paced by the recorded time stamps.
class ActionPlayback : public QObject
{
    Q_OBJECT
public:
    explicit ActionPlayback(ActionWindow *window, QObject *parent = nullptr);
    ~ActionPlayback() override;

    // Replays the whole file; false when it cannot be opened, is not a
    // procedure file or holds a single element larger than the reader
    // takes (errorString() tells which; nothing is replayed then), true
    // after a replay, also one that stopped where a page command would
    // have gone past the most pages a document holds (refusal() tells).
    bool readFile(const QString &fileName);
    QString errorString() const { return m_error; }
    // Set only when the file was refused for what it would cost to read
    // (a piece beyond the bound, declared entities): the user is told.
    // Other failures stay silent, as a file that is no recording does.
    QString refusal() const { return m_refusal; }
    bool isPlaying() const { return m_playing; }

    void readActions();
    // Waits for the recorded gap before the element, less a second and less
    // the time the pending events took; at most four seconds.
    void timeCheck(qint64 recorded, qint64 &last);
    void fileAction(int code);
    void pageAction(int code);
    // False, stopping the replay with a refusal, when the document already
    // holds the most pages it may.
    bool roomForAnotherPage();
    void objectAction(int code);
    void objectCreation(const QString &name);
    // Selects the current page's items whose ids the list names; nothing is
    // deselected.
    void setSelectionList(const QString &items);

private:
    ActionWindow *m_window;
    std::unique_ptr<BoundedXmlFile> m_file;
    QXmlStreamReader m_reader;
    bool m_playing = false;
    qint64 m_startTime = 0;
    QString m_error;
    QString m_refusal;
};
