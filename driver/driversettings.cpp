/*
 * Keeps the driver's integer settings in one system-wide QSettings store, fills in first-run
 * values once, and picks the dump folder. Both constructors open the store before writing
 * defaults, and the methods that use it check m_setUp first.
 */
#include "driversettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

DriverSettings::DriverSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvra"));
    QCoreApplication::setApplicationName(QStringLiteral("orvixstylusdriver"));
    open();
    defaultSettings(kSETUP_VELLUMO);
}

DriverSettings::DriverSettings(int mode)
{
    // The application name differs from the other constructor's, but open() names its store
    // explicitly, so both use the same one.
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvra"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvix Viroze Driver"));
    open();
    if (mode == kSETUP_VELLUMO)
        qDebug("DriverSettings setMode kSETUP_VELLUMO: %d", mode);
    else
        qDebug("DriverSettings setMode kSETUP_STANDALONE: %d", mode);
    defaultSettings(mode);
}

DriverSettings::~DriverSettings()
{
    if (m_settings)
        m_settings->sync();
}

void DriverSettings::open()
{
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::SystemScope,
                                             QStringLiteral("Kelvra"), QStringLiteral("orvixstylusdriver"));
    m_setUp = true;
}

QString DriverSettings::settingKey(int key)
{
    return QStringLiteral("mirelsetting%1").arg(key);
}

int DriverSettings::value(int key) const
{
    if (!m_setUp)
        return -1;
    const QString name = settingKey(key);
    // -1 also stands for an absent key, so a stored -1 looks the same to the caller.
    if (!m_settings->contains(name))
        return -1;
    return m_settings->value(name).toInt();
}

void DriverSettings::setValue(int key, int value)
{
    if (!m_setUp)
        return;
    m_settings->setValue(settingKey(key), value);
}

void DriverSettings::defaultSettings(int mode)
{
    // The marker makes this run once per store: a later start with another mode keeps the values
    // already there.
    if (!m_setUp || m_settings->contains(QStringLiteral("settings_initialized")))
        return;
    if (mode == kSETUP_VELLUMO) {
        qDebug("defaultsettings FIRST TIME setMode kSETUP_VELLUMO: %d", mode);
        setValue(1, 0);
        setValue(2, 0);
        // Key 3 is the only difference between the modes: 5 here, 1 in the other branch, which
        // takes any other mode value.
        setValue(3, 5);
    } else {
        qDebug("defaultsettings FIRST TIME setMode kSETUP_STANDALONE: %d", mode);
        setValue(1, 0);
        setValue(2, 0);
        setValue(3, 1);
    }
    m_settings->setValue(QStringLiteral("settings_initialized"), true);
}

QString DriverSettings::dumpFolder() const
{
    // The first non-empty source wins: environment, stored setting, then a default that depends on
    // whether the process runs as root.
    const QString fromEnv = qEnvironmentVariable("ORVIX_DRIVER_DUMP_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (m_setUp) {
        const QString stored = m_settings->value(QStringLiteral("dumpFolder")).toString();
        if (!stored.isEmpty())
            return stored;
    }
    if (::geteuid() == 0)
        return QStringLiteral("/var/lib/orvixstylusdriver/dumps");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/orvixstylusdriver/dumps");
}
