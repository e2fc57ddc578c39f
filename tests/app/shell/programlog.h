#pragma once
// The data log of a vellumo started by a test, read while it runs.
#include <testenvironment.h>

#include <QFile>
#include <QString>
#include <QTest>

namespace programlog {

inline QString path()
{
    return testenv::home() + QStringLiteral("/VellumoFiles/Vellumo0.log");
}

inline QString text()
{
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline bool waitFor(const QString &line)
{
    return QTest::qWaitFor([&] { return text().contains(line); }, 60000);
}

} // namespace programlog
