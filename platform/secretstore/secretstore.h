#pragma once
#include <QHash>
#include <QMutex>
#include <QString>

// The per-user protected store of secrets, one entry per name. Production
// uses the desktop's Secret Service; tests install a MemorySecretStore with
// seams::ScopedInstall<SecretStore>.
class SecretStore
{
public:
    enum class Status { Found, NotFound };

    virtual ~SecretStore() = default;
    virtual Status read(const QString &entry, QString *secret) = 0;
    virtual bool write(const QString &entry, const QString &secret) = 0;
    virtual bool remove(const QString &entry) = 0;

    static SecretStore &instance();
};

// Secrets kept in this process only; gone when it ends.
class MemorySecretStore : public SecretStore
{
public:
    Status read(const QString &entry, QString *secret) override;
    bool write(const QString &entry, const QString &secret) override;
    bool remove(const QString &entry) override;

private:
    QMutex m_mutex;
    QHash<QString, QString> m_secrets;
};

// The desktop's Secret Service (libsecret through QtKeychain). When no Secret
// Service answers on the session bus, secrets live in memory for the run
// only, and one log line says so; they never go to a file.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(const QString &service = QStringLiteral("Orvix Vellumo"));

    Status read(const QString &entry, QString *secret) override;
    bool write(const QString &entry, const QString &secret) override;
    bool remove(const QString &entry) override;

    // Whether a Secret Service is registered or can be started on the
    // session bus.
    static bool secretServiceAvailable();
    // Upper bound on one keychain operation.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    bool useKeychain();
    void fallBack(const QString &why);

    QString m_service;
    int m_timeoutMs = 10000;
    bool m_fellBack = false;
    MemorySecretStore m_memory;
};
