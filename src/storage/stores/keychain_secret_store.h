#pragma once

// The system keyring through qtkeychain (Secret Service over D-Bus on Linux), service "zelv".
// qtkeychain's insecure clear-text fallback stays off.

#include "storage/stores/secret_store.h"

namespace zelv {

class KeychainSecretStore final : public SecretStore {
public:
    QCoro::Task<SecretRead> readEntry(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};

} // namespace zelv
