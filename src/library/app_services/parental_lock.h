#pragma once

// The parental lock of the active profile, as the library and the shell read it: whether it has
// loaded, whether a PIN is set, whether this session is unlocked, and what it hides. The real lock
// comes with the settings; until then the null lock has loaded at once, with no PIN, and hides
// nothing. Tests give fakes.

#include "library/core/change_notifier.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zelv {

class ParentalLockProvider : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    // Reads the stored lock settings, marks itself loaded and notifies.
    virtual QCoro::Task<> load() { co_return; }
    virtual bool loaded() const = 0;
    virtual bool hasPin() const = 0;
    // The PIN was entered and the lock has not engaged again.
    virtual bool unlocked() const = 0;
    virtual bool isItemHidden(const MediaItem& item) const = 0;
    // False without a PIN or when unlocked; true for every non-empty id while still loading;
    // else whether the id is among the hidden ones.
    virtual bool isSourceIdHidden(const QString& sourceId) const = 0;
    // Engages the lock again when lock-on-resume is on.
    virtual void onAppResumed() {}
    // Switches to another profile's lock: not loaded and locked until it has loaded again.
    virtual QCoro::Task<> bindProfile(QString profileId) {
        (void)profileId;
        co_return;
    }
    virtual void dispose() { disposeNotifier(); }

    // Whether the lock restricts what shows now: not loaded yet, or a PIN set and not entered.
    bool restricts() const { return !loaded() || (hasPin() && !unlocked()); }
    // Whether an item's detail, series or player page may show.
    bool allows(const MediaItem& item) const { return !restricts() || !isItemHidden(item); }
};

class NullParentalLockProvider final : public ParentalLockProvider {
    Q_OBJECT

public:
    bool loaded() const override { return true; }
    bool hasPin() const override { return false; }
    bool unlocked() const override { return false; }
    bool isItemHidden(const MediaItem&) const override { return false; }
    bool isSourceIdHidden(const QString&) const override { return false; }
};

} // namespace zelv
