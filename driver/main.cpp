#include "driverstart.h"

#include <QDebug>
#include <QSettings>

int main(int argc, char **argv)
{
    qInstallMessageHandler(timestampMessageHandler);
    // Lets tests and trial runs keep the system-wide settings elsewhere.
    const QString settingsDir = qEnvironmentVariable("ORVIX_DRIVER_SETTINGS_DIR");
    if (!settingsDir.isEmpty())
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, settingsDir);

    PenDriverService service(argc, argv, QStringLiteral("Orvix Mirel"));
    service.setServiceDescription(QStringLiteral("Orvix Viroze Driver"));
    service.setServiceFlags(ServiceHost::CanBeSuspended);
    service.setStartupType(ServiceHost::AutoStartup);
    // 2 for an option the driver does not know, 1 for a control request
    // (-terminate, -pause, -resume, -command) that did not reach a running
    // instance; 0 otherwise.
    return service.exec();
}
