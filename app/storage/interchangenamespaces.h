#pragma once
#include <QString>

// The namespaces of the interchange files. SVG's is the one SVG publishes;
// the "iwb" prefix gets a name of our own.
namespace InterchangeNamespace {
inline QString svg()
{
    return QStringLiteral("http://www.w3.org/2000/svg");
}
inline QString iwb()
{
    return QStringLiteral("urn:orvix:vellumo:iwb");
}
} // namespace InterchangeNamespace
