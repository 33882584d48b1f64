/*
 * Chooses the process-wide secret backend, tracks whether an outage has been announced, and
 * implements the in-memory backend. The backend, the listener and the outage flag live in one
 * mutex-guarded object. A failing backend calls reportUnavailable, which always returns the
 * message but logs it and calls the listener just for the first failure, until reportAvailable or
 * a new backend resets the flag.
 */
#include "storage/stores/secret_store.h"

#include "base/log_hook.h"
#include "storage/stores/keychain_secret_store.h"

#include <QtGlobal>

#include <mutex>

namespace zelv {

namespace {

struct Shared {
    std::mutex mutex;
    std::shared_ptr<SecretStore> store;
    std::function<void(const QString&)> listener;
    bool outageAnnounced = false;
};

// Built on first use, so it is ready even for a call made while other static objects are being set
// up.
Shared& shared() {
    static Shared s;
    return s;
}

} // namespace

// Drops the unavailable flag. A caller that acts on a secret being absent needs readEntry, which
// tells absence from an outage.
QCoro::Task<std::optional<QString>> SecretStore::read(QString key) {
    SecretRead r = co_await readEntry(std::move(key));
    co_return r.value;
}

std::shared_ptr<SecretStore> SecretStore::instance() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.store) {
        // Read when no backend is installed yet, so a later change of the variable has no effect
        // on a running process. " Memory " selects the in-memory store; an unknown name is logged
        // and gets the keyring.
        const QString backend = qEnvironmentVariable("ZELV_SECRET_BACKEND").trimmed().toLower();
        if (backend == u"memory") {
            s.store = std::make_shared<MemorySecretStore>();
        } else {
            if (!backend.isEmpty() && backend != u"keychain" && backend != u"keyring")
                logW(u"secrets", QStringLiteral("Unknown ZELV_SECRET_BACKEND \"") + backend +
                                     QStringLiteral("\"; using the system keyring"));
            s.store = std::make_shared<KeychainSecretStore>();
        }
    }
    return s.store;
}

// Passing null makes the next instance() choose from the environment again. The flag is cleared so
// that the new backend's first outage is announced.
void SecretStore::setInstance(std::shared_ptr<SecretStore> store) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.store = std::move(store);
    s.outageAnnounced = false;
}

QString SecretStore::unavailableMessage(const QString& reason) {
    QString m = QStringLiteral("Secure storage is unavailable");
    // A blank reason leaves out the colon, so the sentence still ends properly.
    if (!reason.trimmed().isEmpty()) m += QStringLiteral(": ") + reason.trimmed();
    return m + QStringLiteral(". Saved passwords and tokens can't be read or stored until the system keyring "
                              "is available and unlocked.");
}

void SecretStore::setUnavailableListener(std::function<void(const QString&)> listener) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.listener = std::move(listener);
}

QString SecretStore::reportUnavailable(const QString& reason) {
    const QString message = unavailableMessage(reason);
    auto& s = shared();
    std::function<void(const QString&)> listener;
    {
        std::lock_guard lock(s.mutex);
        if (s.outageAnnounced) return message;
        s.outageAnnounced = true;
        // Copied under the lock and called after it is released: the mutex is not recursive, and a
        // listener that called back into these functions would deadlock.
        listener = s.listener;
    }
    logE(u"secrets", message);
    if (listener) listener(message);
    return message;
}

void SecretStore::reportAvailable() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.outageAnnounced = false;
}

QCoro::Task<SecretRead> MemorySecretStore::readEntry(QString key) {
    if (m_unavailable) {
        reportUnavailable(*m_unavailable);
        // An outage gives no value with the flag set; a missing key gives no value with the flag
        // clear.
        co_return SecretRead{std::nullopt, true};
    }
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend()) co_return SecretRead{};
    co_return SecretRead{it.value(), false};
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value) {
    // Thrown before the map is touched, so a simulated outage leaves the entries as they were.
    if (m_unavailable) throw SecureStorageUnavailableError(reportUnavailable(*m_unavailable));
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key) {
    if (m_unavailable) throw SecureStorageUnavailableError(reportUnavailable(*m_unavailable));
    m_entries.remove(key);
    co_return;
}

QStringList MemorySecretStore::keys() const {
    QStringList k = m_entries.keys();
    // The hash has no stable order; sorting makes the result repeatable.
    k.sort();
    return k;
}

// Looks at the entries even during a simulated outage, and reports nothing.
std::optional<QString> MemorySecretStore::peek(const QString& key) const {
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend()) return std::nullopt;
    return it.value();
}

} // namespace zelv
