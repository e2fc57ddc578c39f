#include "passwordcookie.h"

#include "base/helpers.h"

#include <secretstore.h>

#include <QSettings>

#include <memory>

namespace {
const char kGroup[] = "Server";
const char kLegacyPasswordKey[] = "pw";
} // namespace

PasswordCookie::PasswordCookie() = default;

bool PasswordCookie::parseConfiguration(const QString &fileName)
{
    std::unique_ptr<QSettings> settings(Helpers::findSettings(fileName));
    if (settings->status() != QSettings::NoError)
        return false;
    settings->beginGroup(QLatin1String(kGroup));
    user = settings->value(QStringLiteral("user")).toString();
    // Without a sign-in there is no password to look up: the secret store
    // (a session-bus round trip and Qt's bus thread) is left alone, as when
    // the window is built on a fresh profile.
    if (user.isEmpty() && !settings->contains(QLatin1String(kLegacyPasswordKey))) {
        password.clear();
        settings->endGroup();
        return true;
    }

    SecretStore &store = SecretStore::instance();
    QString stored;
    if (store.read(fileName, &stored) == SecretStore::Status::Found) {
        password = stored;
        // A clear-text copy beside the protected one is only a risk.
        if (settings->contains(QLatin1String(kLegacyPasswordKey))) {
            settings->remove(QLatin1String(kLegacyPasswordKey));
            settings->sync();
        }
    } else if (settings->contains(QLatin1String(kLegacyPasswordKey))) {
        password = settings->value(QLatin1String(kLegacyPasswordKey)).toString();
        store.write(fileName, password);
        settings->remove(QLatin1String(kLegacyPasswordKey));
        settings->sync();
    } else {
        password.clear();
    }
    settings->endGroup();
    return true;
}

void PasswordCookie::postCredentials(const QString &fileName, const QString &newUser,
                                     const QString &newPassword)
{
    std::unique_ptr<QSettings> settings(Helpers::findSettings(fileName));
    if (settings->status() != QSettings::NoError)
        return;
    user = newUser;
    password = newPassword;
    settings->beginGroup(QLatin1String(kGroup));
    settings->setValue(QStringLiteral("user"), newUser);
    SecretStore::instance().write(fileName, newPassword);
    settings->remove(QLatin1String(kLegacyPasswordKey));
    settings->endGroup();
    settings->sync();
}
