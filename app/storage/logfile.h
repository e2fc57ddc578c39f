#pragma once
#include "storage/xmlstreamwriter.h"

#include <QFile>
#include <QString>

// The data log: drawn items and messages written as XML while it runs.
class LogFile
{
public:
    LogFile();
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Starts writing the log into the file; false when it cannot be opened.
    bool start(const QString &path);
    void stop();
    bool isStarted() const { return m_started; }

    XMLStreamWriter *getXML() { return &m_xml; }
    // One text line of the log.
    void writeLine(const QString &text);

private:
    QFile m_file;
    XMLStreamWriter m_xml;
    bool m_started = false;
};
