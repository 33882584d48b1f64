#pragma once

// The parental lock over one profile's stored parental controls. Pending until its first load
// (it hides all it can meanwhile), then unlocked when no PIN is stored or the PIN was entered,
// else locked: hidden sources, live categories and groups go, and adult items and categories
// while adult hiding is on. PINs are derived on a worker thread and wrong ones are throttled.
// Loop only.

#include "foundation/async/task_scope.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/app_services/pin_attempt_throttle.h"
#include "storage/stores/parental_controls_store.h"

#include <QSet>

#include <memory>

namespace zelv {

class Clock;

// A change that needs the PIN was asked for while the lock is closed.
class ParentalLockClosedError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

class StoredParentalLockProvider final : public ParentalLockProvider {
    Q_OBJECT

public:
    // An empty id is the default profile; the clock times the waits after wrong PINs. Reads
    // nothing; an id unfit for a file name fails the first load (InvalidFileIdError).
    explicit StoredParentalLockProvider(QString profileId, const Clock& clock);

    // The preference key of the wrong-PIN count.
    static QString failuresKey(const QString& profileId);

    const QString& profileId() const { return m_profileId; }
    const PinAttemptThrottle& throttle() const { return m_throttle; }

    QCoro::Task<> load() override;
    QCoro::Task<> bindProfile(QString profileId) override;
    void dispose() override;

    bool loaded() const override { return m_loaded; }
    bool hasPin() const override { return m_hasPin; }
    bool unlocked() const override { return m_unlocked; }
    bool lockOnResume() const override { return m_lockOnResume; }
    bool hideSourceAdult() const override { return m_hideSourceAdult; }
    QStringList hiddenSourceIds() const override { return m_hiddenSourceIds; }
    QStringList hiddenLiveCategoryIds() const override { return m_hiddenLiveCategoryIds; }

    bool isItemHidden(const MediaItem& item) const override;
    bool isSourceIdHidden(const QString& sourceId) const override;
    bool isAdultItemHidden(const MediaItem& item) const override;
    bool isLiveChannelHidden(const MediaItem& item) const override;
    bool isGroupNameHidden(const std::optional<QString>& groupName) const override;
    QList<IptvCategory> filterCategories(const QList<IptvCategory>& categories) const override;
    QList<IptvCategory> filterLiveCategories(const QList<IptvCategory>& categories) const override;
    QStringList hiddenLiveGroupNames() const override;
    QString lockFilterStamp() const override;

    QCoro::Task<bool> unlock(QString pin) override;
    QCoro::Task<bool> verifyOnly(QString pin) override;
    QCoro::Task<> setPin(QString pin) override;
    QCoro::Task<bool> clearPin(QString currentPin) override;
    QCoro::Task<> setLockOnResume(bool value) override;
    QCoro::Task<> setHideSourceAdult(bool value) override;
    void lockSession() override;
    void onAppResumed() override;
    QCoro::Task<> toggleHiddenSourceId(QString sourceId) override;
    QCoro::Task<> setHiddenSourceIds(QStringList ids) override;
    QCoro::Task<> toggleHiddenLiveCategory(IptvCategory category) override;
    QCoro::Task<> setHiddenLiveCategoryIds(QStringList ids) override;
    void syncCategoryNames(const QList<IptvCategory>& categories) override;

private:
    enum class FilterState { pending, unlocked, locked };
    FilterState filterState() const;
    // The PIN test behind unlock, verifyOnly and clearPin: throttled, counted, never throwing
    // for an unreadable record.
    QCoro::Task<bool> verifyThrottled(QString pin);
    // Drops the names of ids no longer hidden.
    void pruneNames();
    void resetState();
    // InvalidFileIdError when the profile id is unfit.
    ParentalControlsStore& store();

    QString m_profileId;
    std::unique_ptr<ParentalControlsStore> m_store;
    PinAttemptThrottle m_throttle;
    // The name saves nobody awaits; disposed with the lock.
    TaskScope m_scope;
    // Bumped by each profile bind, so a load of the previous profile changes nothing.
    uint64_t m_generation = 0;

    bool m_loaded = false;
    bool m_hasPin = false;
    bool m_unlocked = false;
    bool m_lockOnResume = false;
    bool m_hideSourceAdult = true;
    QStringList m_hiddenLiveCategoryIds;
    QSet<QString> m_hiddenLiveCategoryIdSet;
    // Category id to trimmed name, in the order the names were learnt.
    QList<std::pair<QString, QString>> m_hiddenLiveCategoryNames;
    QStringList m_hiddenSourceIds;
    QSet<QString> m_hiddenSourceIdSet;
};

} // namespace zelv
