#pragma once
// The per-user settings store of the kit's programs: group and key values in
// the user's INI file of organisation "Kelvra" and the program's application
// name. When the file cannot be written at start the store reads what it
// holds and writes nothing.
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace orvix {

class AttributeManager
{
public:
    explicit AttributeManager(const QString &application);
    virtual ~AttributeManager(); // writes what is still pending
    AttributeManager(const AttributeManager &) = delete;
    AttributeManager &operator=(const AttributeManager &) = delete;

    // An empty group means the top level.
    QVariant value(const QString &group, const QString &key, const QVariant &defaultValue) const;
    // Stored and written at once, only when the file was writable at start.
    void setValue(const QString &group, const QString &key, const QVariant &value);

    bool isWritable() const { return m_writable; }

protected:
    // For stores that keep top-level values and leave the writing to the
    // periodic sync or the destructor.
    QSettings &settings() const { return *m_settings; }

private:
    const std::unique_ptr<QSettings> m_settings;
    const bool m_writable;
};

} // namespace orvix
