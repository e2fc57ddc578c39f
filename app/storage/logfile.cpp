#include "logfile.h"

#include <QDateTime>

LogFile::LogFile()
{
    m_xml.m_kind = 2;
}

LogFile::~LogFile()
{
    stop();
}

bool LogFile::start(const QString &path)
{
    stop();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Cannot open the data log" << path << m_file.errorString();
        return false;
    }
    m_xml.setDevice(&m_file);
    m_xml.setAutoFormatting(true);
    m_xml.writeStartDocument();
    m_xml.writeStartElement(QStringLiteral("datalog"));
    m_started = true;
    return true;
}

void LogFile::stop()
{
    if (!m_started)
        return;
    m_xml.writeEndElement();
    m_xml.writeEndDocument();
    m_file.close();
    m_xml.setDevice(nullptr);
    m_started = false;
}

void LogFile::writeLine(const QString &text)
{
    if (!m_started)
        return;
    m_xml.writeStartElement(QStringLiteral("message"));
    m_xml.writeAttribute(QStringLiteral("time"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    m_xml.writeCharacters(text);
    m_xml.writeEndElement();
    m_file.flush();
}
