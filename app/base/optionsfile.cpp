#include "optionsfile.h"

#include "constants.h"

#include "shared/outsidefile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// The folder QSettings keeps the user's ini files in on this platform.
QString userSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString refusal(const QString &path)
{
    QString reason;
    if (!QFileInfo::exists(path))
        return QString(); // none yet: made with the defaults when saved
    if (!isRegularOutsideFile(path, &reason))
        return reason;
    if (QFileInfo(path).size() > kLargestOptionsFile)
        return QCoreApplication::translate("OptionsFile", "\"%1\" is larger than %2 KiB and is not read.")
            .arg(path)
            .arg(kLargestOptionsFile >> 10);
    return QString();
}

} // namespace

QString guardOptionsFile()
{
    const QString folder = userSettingsFolder();
    if (folder.isEmpty())
        return QString();
    QString reason;
    for (const QString &path : {folder + QStringLiteral("/Kelvra/") + programName + QStringLiteral(".ini"),
                                folder + QStringLiteral("/Kelvra.ini")}) {
        reason = refusal(path);
        if (!reason.isEmpty())
            break;
    }
    if (reason.isEmpty())
        return QString();
    // Kept for the life of the process, removed as it ends.
    static std::unique_ptr<QTemporaryDir> instead;
    if (!instead)
        instead = std::make_unique<QTemporaryDir>();
    // Without a temporary folder, a path that cannot exist: nothing is read
    // and nothing is kept.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       instead->isValid() ? instead->path() : QStringLiteral("/dev/null/vellumo"));
    reason += QLatin1Char(' ')
        + QCoreApplication::translate("OptionsFile",
                                      "The options start from their defaults and are not saved this time.");
    qWarning().noquote() << reason;
    return reason;
}
