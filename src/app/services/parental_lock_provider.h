#pragma once

// What the application shell uses of the parental lock of the active profile, until the
// settings subsystem provides it. The null lock has loaded at once, with no PIN: it hides
// nothing.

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
    virtual QCoro::Task<> load() = 0;
    virtual bool loaded() const = 0;
    virtual bool hasPin() const = 0;
    // The PIN was entered and the lock has not engaged again.
    virtual bool unlocked() const = 0;
    virtual bool isItemHidden(const MediaItem& item) const = 0;
    // Engages the lock again when lock-on-resume is on.
    virtual void onAppResumed() = 0;
    // Switches to another profile's lock: not loaded and locked until it has loaded again.
    virtual QCoro::Task<> bindProfile(QString profileId) = 0;
    virtual void dispose() = 0;

    // Whether the lock restricts what shows now: not loaded yet, or a PIN set and not entered.
    bool restricts() const { return !loaded() || (hasPin() && !unlocked()); }
    // Whether an item's detail, series or player page may show.
    bool allows(const MediaItem& item) const { return !restricts() || !isItemHidden(item); }
};

class NullParentalLockProvider final : public ParentalLockProvider {
    Q_OBJECT

public:
    QCoro::Task<> load() override { co_return; }
    bool loaded() const override { return true; }
    bool hasPin() const override { return false; }
    bool unlocked() const override { return false; }
    bool isItemHidden(const MediaItem&) const override { return false; }
    void onAppResumed() override {}
    QCoro::Task<> bindProfile(QString) override { co_return; }
    void dispose() override { disposeNotifier(); }
};

} // namespace zelv
