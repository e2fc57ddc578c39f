/*
 * Writes the data log of a run as one XML document. Starting opens and truncates the file and
 * writes the head of the Log element; page items and writeText then add to it through the
 * inherited writer, and end closes element, document and file in that order. m_started guards end
 * and writeText, so both do nothing while no log is open.
 */
#include "logfile.h"

#include "base/helpers.h"
#include "interchangenamespaces.h"

#include <clock.h>

#include <QDateTime>

LogFile::LogFile()
{
    m_kind = 2;
    setAutoFormatting(true);
}

LogFile::~LogFile()
{
    end();
}

bool LogFile::start()
{
    QString folder;
    workFolder(folder);
    QString path;
    rotatingLogFileName(folder, QStringLiteral("Vellumo"), QStringLiteral("log"), path);
    return start(path);
}

bool LogFile::start(const QString &path)
{
    // A log still open is finished first, so a start that then fails leaves none running.
    end();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Before anything is written: also a file an earlier version left open.
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_file = std::move(file);
    m_started = true;
    setDevice(m_file.get());
    writeStartDocument();
    writeStartElement(QStringLiteral("Log"));
    writeNamespace(InterchangeNamespace::log(), QStringLiteral("log"));
    writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::instance().currentMSecsSinceEpoch());
    writeComment(now.toLocalTime().toString(Qt::TextDate));
    return true;
}

void LogFile::end()
{
    if (!m_started)
        return;
    writeEndElement();
    writeEndDocument();
    // The writer lets go of the file before it is destroyed; otherwise it would keep a dangling
    // device pointer.
    setDevice(nullptr);
    m_file->close();
    m_file.reset();
    m_started = false;
}

void LogFile::writeText(const QString &text)
{
    if (!m_started)
        return;
    QString line = QStringLiteral("\n") + text;
    if (!text.endsWith(QLatin1Char('\n')))
        line += QLatin1Char('\n');
    writeCharacters(line);
    // Status texts are few; flushing them keeps the log on disk current
    // should the program end abruptly.
    m_file->flush();
}
