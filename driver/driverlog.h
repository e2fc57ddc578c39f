#pragma once
// The driver's log lines: standard output, each the reporting function's
// signature directly followed by the text.
#include <QByteArray>
#include <QString>

void driverLog(const char *signature, const QString &text);
// Standard error, for the one line the client server writes there.
void driverErrorLine(const QString &text);
