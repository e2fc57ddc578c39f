#pragma once
#include <QString>

// The namespaces of the system's XML files, one definition each. SVG's is
// the one SVG publishes; "iwb", "log" and "proc" get names of our own.
namespace InterchangeNamespace {
inline QString svg()
{
    return QStringLiteral("http://www.w3.org/2000/svg");
}
// Interchange documents.
inline QString iwb()
{
    return QStringLiteral("urn:orvix:vellumo:iwb");
}
// The data log.
inline QString log()
{
    return QStringLiteral("http://www.kelvra.com/vellumo/log");
}
// Procedure files of the action recorder.
inline QString proc()
{
    return QStringLiteral("http://www.kelvra.com/vellumo/proc");
}
} // namespace InterchangeNamespace
