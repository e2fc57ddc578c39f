/*
 * Builds each line whole, writes it with one fwrite and flushes at once, so it appears promptly
 * even when the stream is a pipe.
 */
#include "driverlog.h"

#include <cstdio>

void driverLog(const char *signature, const QString &text)
{
    const QByteArray line = QByteArray(signature) + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void driverErrorLine(const QString &text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
