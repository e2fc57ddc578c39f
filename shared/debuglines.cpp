#include "debuglines.h"

#include <QLoggingCategory>
#include <QString>

namespace debuglines {

void applyBuildDefault()
{
    applyDefault(ORVIX_DEBUG_LINES != 0);
}

void applyDefault(bool developerBuild)
{
    // Rules from the environment outrank these, but a developer who sets any
    // asks for what Qt shows without them.
    if (developerBuild || qEnvironmentVariableIsSet("QT_LOGGING_RULES")
        || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

} // namespace debuglines
