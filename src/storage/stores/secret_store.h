#pragma once

// Secure storage for passwords, tokens and records that hold them. Two backends: the system
// keyring (Secret Service, through qtkeychain) in normal runs, and an in-memory one chosen only
// by ZELV_SECRET_BACKEND=memory (tests, CI). There is never a fallback to clear text: when the
// keyring can't be used, reads give "absent" for that secret and the outage is reported once,
// in the log and to the user ("Secure storage is unavailable …"); writes and deletions fail
// with that error. Loop thread only.

#include "base/zelv_error.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class SecretStoreError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// The keyring is missing, locked or refused access.
class SecureStorageUnavailableError : public SecretStoreError {
public:
    using SecretStoreError::SecretStoreError;
};

struct SecretRead {
    std::optional<QString> value{};
    // The keyring could not be asked: the secret may exist, so nothing may be concluded from
    // its absence (nothing is pruned or rewritten on the strength of it).
    bool unavailable = false;
};

class SecretStore {
public:
    // The keyring service of every entry; the entry's key is its account name.
    static inline const QString kService = QStringLiteral("zelv");

    virtual ~SecretStore() = default;

    virtual QCoro::Task<SecretRead> readEntry(QString key) = 0;
    // The text, or none (also when the keyring is unavailable).
    QCoro::Task<std::optional<QString>> read(QString key);
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting an entry that does not exist is no error.
    virtual QCoro::Task<> remove(QString key) = 0;

    // The process-wide backend: the installed one, else the one ZELV_SECRET_BACKEND chooses
    // ("memory"; anything else is the keyring).
    static std::shared_ptr<SecretStore> instance();
    static void setInstance(std::shared_ptr<SecretStore> store);

    // "Secure storage is unavailable: <reason>. …"
    static QString unavailableMessage(const QString& reason);
    // Receives the message once per outage (a success ends the outage). Start-up connects it
    // to the user-visible notice.
    static void setUnavailableListener(std::function<void(const QString& message)> listener);

protected:
    // Logs and announces the outage unless it is already announced; returns the message.
    static QString reportUnavailable(const QString& reason);
    static void reportAvailable();
};

// Entries in process memory. The keys can be listed, and a test can simulate an outage.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<SecretRead> readEntry(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QStringList keys() const;
    std::optional<QString> peek(const QString& key) const;
    void clear() { m_entries.clear(); }
    // nullopt ends the simulated outage.
    void setUnavailableForTesting(std::optional<QString> reason) { m_unavailable = std::move(reason); }

private:
    QHash<QString, QString> m_entries;
    std::optional<QString> m_unavailable;
};

} // namespace zelv
