#pragma once
// The driver's persistent settings: one system-wide store (QSettings, system
// scope) for the stylus settings, the first-run marker and the calibration
// pairs. Tests and the end-to-end runs redirect the system scope with
// QSettings::setPath (the program takes ORVIX_DRIVER_SETTINGS_DIR).
#include <QString>

#include <memory>

class QSettings;

enum DriverSetupMode {
    kSETUP_STANDALONE = 0,
    kSETUP_VELLUMO = 1,
};

class DriverSettings
{
public:
    DriverSettings();
    explicit DriverSettings(int mode);
    ~DriverSettings();

    // The integer under "mirelsetting<key>", -1 when absent or not set up.
    int value(int key) const;
    void setValue(int key, int value);
    void defaultSettings(int mode);

    QSettings *settings() const { return m_settings.get(); }

    // The only folder where raw packet dumps are written and replay files
    // are read. ORVIX_DRIVER_DUMP_DIR overrides the "dumpFolder" setting; the
    // default is a folder of the driver's own.
    QString dumpFolder() const;

    static QString settingKey(int key);

private:
    void open();

    std::unique_ptr<QSettings> m_settings;
    bool m_setUp = false;
};
