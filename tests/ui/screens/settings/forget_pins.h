#pragma once

// The memory secrets of the screen tests outlive a session within the process: a PIN one test
// sets would gate the next test's sources. Declared after the session, this removes the default
// profile's parental and profile PINs when the test ends, pass or fail.

#include "storage/stores/parental_controls_store.h"
#include "storage/stores/profile_lock_store.h"
#include "storage/stores/secret_store.h"
#include "support/coro_test.h"

namespace zelv::test {

struct ForgetPins {
    ForgetPins() = default;
    ForgetPins(const ForgetPins&) = delete;
    ForgetPins& operator=(const ForgetPins&) = delete;
    ~ForgetPins() {
        std::shared_ptr<SecretStore> secrets = SecretStore::instance();
        for (const QString& key : {ParentalControlsStore::pinKey(QStringLiteral("default")),
                                   ProfileLockStore::pinKey(QStringLiteral("default"))})
            runTask(secrets->remove(key));
    }
};

} // namespace zelv::test
