#pragma once
#include "storage/xmlstreamwriter.h"

#include <QFile>
#include <QString>

#include <memory>

// The data log of one run: the status texts the window shows and what the
// page items write of themselves (kind 2), as one XML file in the work
// folder. The log is the writer the items write into.
class LogFile : public XMLStreamWriter
{
public:
    LogFile();
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Opens the next of Vellumo0.log to Vellumo8.log in the work folder and
    // writes the head of the log; false when it cannot be opened.
    bool start();
    // The same with the file named.
    bool start(const QString &path);
    // Closes the log element and the file.
    void end();
    void stop() { end(); }
    bool isStarted() const { return m_started; }

    XMLStreamWriter *getXML() { return this; }
    // One status text on lines of its own; nothing while not started.
    void writeText(const QString &text);

private:
    std::unique_ptr<QFile> m_file;
    bool m_started = false;
};
