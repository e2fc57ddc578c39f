#pragma once
// The wheel program's settings store: group and key values in the user's
// INI file of organisation "Kelvra", application "orvixdial".
#include <QString>
#include <QVariant>

class QSettings;

namespace orvixdial {

class AttributeManager
{
public:
    AttributeManager();
    virtual ~AttributeManager();

    // An empty group means the top level.
    QVariant value(const QString &group, const QString &key, const QVariant &defaultValue) const;
    // Stored and written at once, only when the file was writable at start.
    void setValue(const QString &group, const QString &key, const QVariant &value);

    bool isWritable() const { return m_writable; }

private:
    QSettings *m_settings;
    bool m_writable;
};

} // namespace orvixdial
