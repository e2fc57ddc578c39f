#include "translation.h"

#include <QLocale>
#include <QTranslator>

namespace orvixdial {

QString localeName(const QStringList &arguments)
{
    // Only the count says whether a locale was given; the first argument's
    // value is not looked at.
    if (arguments.size() == 3)
        return arguments.at(2);
    return QLocale::system().name();
}

bool loadTranslator(QTranslator &translator, const QStringList &arguments, const QString &folder)
{
    return translator.load(folder + QStringLiteral("/WheelMenu_") + localeName(arguments));
}

} // namespace orvixdial
