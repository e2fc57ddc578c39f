/*
 * Keeps named secrets in the desktop keychain, with a store in memory behind it. A keychain
 * operation first checks that a Secret Service can be reached, then runs one job in a nested event
 * loop, so the caller sees a plain blocking call. An unreachable service or a failed read or write
 * sets m_fellBack, and from then on this object uses m_memory only.
 */
#include "secretstore.h"

#include <seam.h>

#include <qt5keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>

#include <memory>

namespace {

const char kSecretServiceName[] = "org.freedesktop.secrets";

// Runs a keychain job to its end (or the time limit) in a private event loop.
bool runJob(QKeychain::Job *job, int timeoutMs)
{
    // The loop is the context of both the signal and the timer, so once it is gone a late finish
    // or timeout cannot touch these locals.
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A quit() before exec() has no effect, so a job that finishes inside start() must skip the
    // loop. User input is held back while waiting, but other events still run.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}

} // namespace

SecretStore &SecretStore::instance()
{
    return seams::current<SecretStore, KeychainSecretStore>();
}

// --- memory ------------------------------------------------------------------

SecretStore::Status MemorySecretStore::read(const QString &entry, QString *secret)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_secrets.constFind(entry);
    if (it == m_secrets.constEnd())
        return Status::NotFound;
    // With a null pointer the call only tells whether the entry exists.
    if (secret)
        *secret = it.value();
    return Status::Found;
}

bool MemorySecretStore::write(const QString &entry, const QString &secret)
{
    QMutexLocker lock(&m_mutex);
    m_secrets.insert(entry, secret);
    return true;
}

bool MemorySecretStore::remove(const QString &entry)
{
    QMutexLocker lock(&m_mutex);
    m_secrets.remove(entry);
    return true;
}

// --- keychain ----------------------------------------------------------------

KeychainSecretStore::KeychainSecretStore(const QString &service) : m_service(service) {}

bool KeychainSecretStore::secretServiceAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QDBusConnectionInterface *iface = bus.interface();
    if (iface->isServiceRegistered(QLatin1String(kSecretServiceName)))
        return true;
    // A service that is not running yet still counts when D-Bus can start it on demand.
    const QDBusReply<QStringList> activatable = iface->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(QLatin1String(kSecretServiceName));
}

void KeychainSecretStore::fallBack(const QString &why)
{
    // The switch is one-way and only the first reason is logged.
    if (m_fellBack)
        return;
    m_fellBack = true;
    qDebug().noquote() << "Secret store: no Secret Service answers (" + why
            + "); the meeting password is kept in memory for this run only";
}

bool KeychainSecretStore::useKeychain()
{
    if (m_fellBack)
        return false;
    if (!secretServiceAvailable()) {
        fallBack(QStringLiteral("none on the session bus"));
        return false;
    }
    return true;
}

SecretStore::Status KeychainSecretStore::read(const QString &entry, QString *secret)
{
    if (!useKeychain())
        return m_memory.read(entry, secret);
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    // The unique_ptr owns the job, so it must not delete itself as well. With the insecure
    // fallback off, QtKeychain reports an error instead of storing secrets in plain settings.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(entry);
    if (!runJob(job.get(), m_timeoutMs)) {
        fallBack(QStringLiteral("no answer"));
        return m_memory.read(entry, secret);
    }
    // A missing entry is a normal answer and does not cause a fallback.
    if (job->error() == QKeychain::EntryNotFound)
        return m_memory.read(entry, secret);
    if (job->error() != QKeychain::NoError) {
        fallBack(job->errorString());
        return m_memory.read(entry, secret);
    }
    if (secret)
        *secret = job->textData();
    return Status::Found;
}

bool KeychainSecretStore::write(const QString &entry, const QString &secret)
{
    if (!useKeychain())
        return m_memory.write(entry, secret);
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(entry);
    job->setTextData(secret);
    if (!runJob(job.get(), m_timeoutMs) || job->error() != QKeychain::NoError) {
        // A job that ran out of time normally has no error set, hence the separate text. The
        // secret then goes to memory and the result is still true, so true does not prove that the
        // keychain has it.
        fallBack(job->error() != QKeychain::NoError ? job->errorString() : QStringLiteral("no answer"));
        return m_memory.write(entry, secret);
    }
    return true;
}

bool KeychainSecretStore::remove(const QString &entry)
{
    m_memory.remove(entry);
    if (!useKeychain())
        return true;
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(entry);
    if (!runJob(job.get(), m_timeoutMs))
        return false;
    // Deleting an entry that does not exist counts as done. Unlike read and write, a failure here
    // is reported and does not switch to memory.
    return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}
