/*
 * Reads and writes grouped values through one QSettings object, whose writability is sampled once,
 * at construction.
 */
#include "attributemanager.h"

#include <QSettings>

namespace orvix {

// m_writable is initialised from m_settings, so the member declaration order matters.
AttributeManager::AttributeManager(const QString &application)
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Kelvra"), application)),
      m_writable(m_settings->isWritable())
{
}

// Defined here because unique_ptr needs the complete QSettings type to delete it.
AttributeManager::~AttributeManager() = default;

QVariant AttributeManager::value(const QString &group, const QString &key, const QVariant &defaultValue) const
{
    if (group.isEmpty())
        return m_settings->value(key, defaultValue);
    m_settings->beginGroup(group);
    const QVariant v = m_settings->value(key, defaultValue);
    // An open group would prefix the keys of later calls.
    m_settings->endGroup();
    return v;
}

void AttributeManager::setValue(const QString &group, const QString &key, const QVariant &value)
{
    if (!m_writable)
        return;
    if (!group.isEmpty())
        m_settings->beginGroup(group);
    m_settings->setValue(key, value);
    if (!group.isEmpty())
        m_settings->endGroup();
    m_settings->sync();
}

} // namespace orvix
