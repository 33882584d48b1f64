#pragma once

// What the library reads of the parental lock: whether it has loaded, whether a PIN is set,
// whether this session is unlocked, and which source ids it hides. The lock itself belongs to
// the app services; tests give a fake.

#include <QString>

namespace zelv {

class ParentalLockProvider {
public:
    virtual ~ParentalLockProvider() = default;
    virtual bool isLoaded() const = 0;
    virtual bool hasPin() const = 0;
    virtual bool isUnlocked() const = 0;
    // False without a PIN or when unlocked; true for every non-empty id while still loading;
    // else whether the id is among the hidden ones.
    virtual bool isSourceIdHidden(const QString& sourceId) const = 0;
};

} // namespace zelv
