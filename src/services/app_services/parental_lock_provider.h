#pragma once

// The parental lock of the active profile, as the library, the shell and the settings read and
// drive it: whether it has loaded, whether a PIN is set, whether this session is unlocked, and
// what it hides. Until its first load it hides all it can. The program's lock is the stored one
// (stored_parental_lock_provider.h); tests give fakes.

#include "foundation/async/change_notifier.h"
#include "models/iptv_category.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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
    virtual bool lockOnResume() const = 0;
    virtual bool hideSourceAdult() const = 0;
    // In the order they were hidden.
    virtual QStringList hiddenSourceIds() const = 0;
    virtual QStringList hiddenLiveCategoryIds() const = 0;

    virtual bool isItemHidden(const MediaItem& item) const = 0;
    // False without a PIN or when unlocked; true for every non-empty id while still loading;
    // else whether the id is among the hidden ones.
    virtual bool isSourceIdHidden(const QString& sourceId) const = 0;
    virtual bool isAdultItemHidden(const MediaItem& item) const = 0;
    virtual bool isLiveChannelHidden(const MediaItem& item) const = 0;
    virtual bool isGroupNameHidden(const std::optional<QString>& groupName) const = 0;
    // On-demand (movie and series) categories.
    virtual QList<IptvCategory> filterCategories(const QList<IptvCategory>& categories) const = 0;
    virtual QList<IptvCategory> filterLiveCategories(const QList<IptvCategory>& categories) const = 0;
    // The stored names of the hidden live categories, whatever the lock's state.
    virtual QStringList hiddenLiveGroupNames() const = 0;
    // Changes exactly when what the lock hides can change; part of the keys of filtered lists.
    virtual QString lockFilterStamp() const = 0;

    // A wrong PIN, or none stored, gives false. Past five wrong tries the next one waits
    // (PinAttemptsThrottledError).
    virtual QCoro::Task<bool> unlock(QString pin) = 0;
    // The same test, opening nothing.
    virtual QCoro::Task<bool> verifyOnly(QString pin) = 0;
    // InvalidPinError for a wrong shape; ParentalLockClosedError while a stored PIN is not
    // entered. The lock is open afterwards.
    virtual QCoro::Task<> setPin(QString pin) = 0;
    // False, changing nothing, when the PIN is wrong.
    virtual QCoro::Task<bool> clearPin(QString currentPin) = 0;
    virtual QCoro::Task<> setLockOnResume(bool value) = 0;
    virtual QCoro::Task<> setHideSourceAdult(bool value) = 0;
    virtual void lockSession() = 0;
    virtual QCoro::Task<> toggleHiddenSourceId(QString sourceId) = 0;
    virtual QCoro::Task<> setHiddenSourceIds(QStringList ids) = 0;
    virtual QCoro::Task<> toggleHiddenLiveCategory(IptvCategory category) = 0;
    virtual QCoro::Task<> setHiddenLiveCategoryIds(QStringList ids) = 0;
    // Refreshes the stored names of the hidden categories from the current ones.
    virtual void syncCategoryNames(const QList<IptvCategory>& categories) = 0;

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

} // namespace zelv
