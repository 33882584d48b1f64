/*
 * Decides what the parental lock hides for the bound profile and keeps the answers in memory, so
 * the filters need no storage reads. A load or a profile bind fills the fields, filterState()
 * turns them into pending, unlocked or locked, and the hiding tests and category filters branch on
 * that. PIN calls go through verifyThrottled(), and settings calls change the fields, write them
 * to the store and then notify listeners. Work that awaits takes a liveness token, and the PIN and
 * load paths also compare m_generation, because the provider can be disposed or bound to another
 * profile while they are suspended.
 */
#include "services/app_services/stored_parental_lock_provider.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/files/file_id.h"
#include "foundation/network/network_errors.h"

#include <QMap>

#include <algorithm>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("parental");
const QString kDefaultProfileId = QStringLiteral("default");

QString profileOrDefault(const QString& id) {
    return id.isEmpty() ? kDefaultProfileId : id;
}

// Takes the list by value, so the caller's own order is kept. Both the stamp and the saved id
// lists use it, so the same set of ids gives the same text in whatever order the ids were hidden.
QStringList sortedCopy(QStringList ids) {
    std::sort(ids.begin(), ids.end()); // by code units, as the stamp reads them
    return ids;
}

QString trimmedOrEmpty(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// Drops the order of the pairs, so two lists can be compared by content alone. When an id occurs
// twice, the later name wins.
QMap<QString, QString> namesMap(const QList<std::pair<QString, QString>>& names) {
    QMap<QString, QString> out;
    for (const auto& [id, name] : names)
        out.insert(id, name);
    return out;
}

// Not awaited by its caller; runs on a copy of the store so it outlives nothing.
QCoro::Task<> saveNamesQuietly(ParentalControlsStore store, QMap<QString, QString> names) {
    try {
        co_await store.saveHiddenLiveCategoryNames(std::move(names));
    } catch (...) {
        // The names are only labels; the next change saves them again.
    }
}

} // namespace

// The throttle's key is built from m_profileId, not from the parameter, so m_profileId must stay
// declared before m_throttle in the class. It then already holds "default" when an empty id was
// given.
StoredParentalLockProvider::StoredParentalLockProvider(QString profileId, const Clock& clock)
    : m_profileId(profileOrDefault(profileId)), m_throttle(failuresKey(m_profileId), clock) {
    try {
        m_store = std::make_unique<ParentalControlsStore>(m_profileId);
    } catch (const InvalidFileIdError&) {
        // Raised again by the first load, which leaves the lock pending: it hides all it can.
    }
}

// Makes the store on first need when the constructor could not. An unfit id therefore throws
// inside the task that asked for the store, where the awaiting caller receives it.
ParentalControlsStore& StoredParentalLockProvider::store() {
    if (!m_store) m_store = std::make_unique<ParentalControlsStore>(m_profileId);
    return *m_store;
}

// An empty id and "default" share one key: both give "profile.default.parental_pin_failures".
QString StoredParentalLockProvider::failuresKey(const QString& profileId) {
    return QStringLiteral("profile.") + profileOrDefault(profileId) +
           QStringLiteral(".parental_pin_failures");
}

void StoredParentalLockProvider::dispose() {
    m_scope.dispose();
    ParentalLockProvider::dispose();
}

// ---- loading and profiles ----

QCoro::Task<> StoredParentalLockProvider::load() {
    const LivenessToken alive = m_scope.token();
    const uint64_t generation = m_generation;
    // Captures by reference, which holds across the awaits because the token and the number live
    // in the coroutine frame. It is asked after each await, so a load overtaken by bindProfile()
    // or dispose() ends before it writes a field.
    const auto current = [&] { return alive && generation == m_generation; };
    // Read into locals: a failing read leaves the lock pending, hiding everything.
    const bool hasPin = co_await store().hasPin();
    if (!current()) co_return;
    const bool lockOnResume = co_await store().loadLockOnResume();
    if (!current()) co_return;
    const bool hideSourceAdult = co_await store().loadHideSourceAdult();
    if (!current()) co_return;
    const QStringList categoryIds = co_await store().loadHiddenLiveCategoryIds();
    if (!current()) co_return;
    const QStringList sourceIds = co_await store().loadHiddenSourceIds();
    if (!current()) co_return;
    const QMap<QString, QString> names = co_await store().loadHiddenLiveCategoryNames();
    if (!current()) co_return;
    co_await m_throttle.load();
    if (!current()) co_return;

    // From here to the notification nothing is awaited, so no caller on the loop can see a mix of
    // old and new fields.
    m_hasPin = hasPin;
    m_unlocked = false; // a freshly loaded lock with a PIN is never open
    m_lockOnResume = lockOnResume;
    m_hideSourceAdult = hideSourceAdult;
    m_hiddenLiveCategoryIds.clear();
    m_hiddenLiveCategoryIdSet.clear();
    // The list keeps the stored order and the set answers lookups. Both must hold the same ids, so
    // a repeated id is skipped: "7", "9", "7" loads as "7", "9".
    for (const QString& id : categoryIds) {
        if (m_hiddenLiveCategoryIdSet.contains(id)) continue;
        m_hiddenLiveCategoryIdSet.insert(id);
        m_hiddenLiveCategoryIds.append(id);
    }
    m_hiddenSourceIds = sourceIds;
    m_hiddenSourceIdSet = QSet<QString>(sourceIds.cbegin(), sourceIds.cend());
    m_hiddenLiveCategoryNames.clear();
    // A name is kept only for an id that is still hidden, which is why the id set has to be filled
    // first. A name left over from an id no longer hidden would otherwise go on hiding groups
    // called that.
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QString name = it.value().trimmed();
        if (!name.isEmpty() && m_hiddenLiveCategoryIdSet.contains(it.key()))
            m_hiddenLiveCategoryNames.append({it.key(), name});
    }
    m_loaded = true;
    notifyListeners();
}

// Clearing m_loaded is what closes the lock: filterState() is pending until the next load
// finishes, whatever the other fields say. Adult hiding goes back to on, its default.
void StoredParentalLockProvider::resetState() {
    m_loaded = false;
    m_hasPin = false;
    m_unlocked = false;
    m_lockOnResume = false;
    m_hideSourceAdult = true;
    m_hiddenLiveCategoryIds.clear();
    m_hiddenLiveCategoryIdSet.clear();
    m_hiddenLiveCategoryNames.clear();
    m_hiddenSourceIds.clear();
    m_hiddenSourceIdSet.clear();
}

QCoro::Task<> StoredParentalLockProvider::bindProfile(QString profileId) {
    const QString id = profileOrDefault(profileId);
    // A bad id fails here, before the current profile's state is touched.
    auto store = std::make_unique<ParentalControlsStore>(id);
    // The bump comes before the new state, so a load or PIN test still suspended for the previous
    // profile finds a different number and gives up.
    ++m_generation;
    m_profileId = id;
    m_store = std::move(store);
    m_throttle.reset(failuresKey(id));
    resetState();
    // Tells listeners about the pending state before the load is awaited, so they can drop what
    // the previous profile was allowed to show. A second notification follows when the load
    // completes.
    notifyListeners();
    co_await load();
}

// ---- what the lock hides ----

StoredParentalLockProvider::FilterState StoredParentalLockProvider::filterState() const {
    // This test must come first. After resetState() m_hasPin is false, and the next line alone
    // would take a profile that is not loaded yet for one without a PIN and open it.
    if (!m_loaded) return FilterState::pending;
    if (!m_hasPin || m_unlocked) return FilterState::unlocked;
    return FilterState::locked;
}

bool StoredParentalLockProvider::isSourceIdHidden(const QString& sourceId) const {
    const FilterState state = filterState();
    if (state == FilterState::unlocked) return false;
    const QString id = sourceId.trimmed();
    // An item without a source id can't be matched to a hidden source, so it is not hidden here
    // even while pending. The adult and group tests cover the pending state for such items.
    if (id.isEmpty()) return false;
    return state == FilterState::pending || m_hiddenSourceIdSet.contains(id);
}

bool StoredParentalLockProvider::isAdultItemHidden(const MediaItem& item) const {
    switch (filterState()) {
    case FilterState::unlocked:
        return false;
    case FilterState::pending:
        return true;
    case FilterState::locked:
        break;
    }
    return m_hideSourceAdult && item.isAdult();
}

// Matches a group in two ways: by the learnt name of a hidden category, ignoring case, and by the
// id itself, with exact case. With the hidden pair "12" and "News", the groups "news", " NEWS "
// and "12" are hidden, while "News 2" is not.
bool StoredParentalLockProvider::isGroupNameHidden(const std::optional<QString>& groupName) const {
    switch (filterState()) {
    case FilterState::unlocked:
        return false;
    case FilterState::pending:
        return true;
    case FilterState::locked:
        break;
    }
    const QString name = trimmedOrEmpty(groupName);
    if (name.isEmpty()) return false;
    const QString folded = name.toLower();
    for (const auto& entry : m_hiddenLiveCategoryNames)
        if (entry.second.toLower() == folded) return true;
    return m_hiddenLiveCategoryIdSet.contains(name);
}

// While pending the adult test answers true for any item, so a channel with neither source nor
// group is hidden as well.
bool StoredParentalLockProvider::isLiveChannelHidden(const MediaItem& item) const {
    return isSourceIdHidden(item.sourceId().value_or(QString())) || isGroupNameHidden(item.group()) ||
           isAdultItemHidden(item);
}

bool StoredParentalLockProvider::isItemHidden(const MediaItem& item) const {
    if (isSourceIdHidden(item.sourceId().value_or(QString()))) return true;
    // Hidden live categories and groups never hide on-demand items.
    return item.kind() == MediaKind::live ? isLiveChannelHidden(item) : isAdultItemHidden(item);
}

// Leaves the hidden live category ids out of account, unlike filterLiveCategories(): only the
// source and the adult flag can remove a category here. While pending the result is empty.
QList<IptvCategory>
StoredParentalLockProvider::filterCategories(const QList<IptvCategory>& categories) const {
    switch (filterState()) {
    case FilterState::pending:
        return {};
    case FilterState::unlocked:
        return categories;
    case FilterState::locked:
        break;
    }
    QList<IptvCategory> out;
    for (const IptvCategory& c : categories) {
        if (isSourceIdHidden(c.sourceId().value_or(QString()))) continue;
        if (m_hideSourceAdult && c.isAdult()) continue;
        out.append(c);
    }
    return out;
}

QList<IptvCategory>
StoredParentalLockProvider::filterLiveCategories(const QList<IptvCategory>& categories) const {
    switch (filterState()) {
    case FilterState::pending:
        return {};
    case FilterState::unlocked:
        return categories;
    case FilterState::locked:
        break;
    }
    QList<IptvCategory> out;
    for (const IptvCategory& c : categories) {
        if (isSourceIdHidden(c.sourceId().value_or(QString()))) continue;
        // The id is tested apart from the name, since a category can be hidden before a name for
        // it is known. The name test then also removes a category with another id that carries a
        // hidden name.
        if (m_hiddenLiveCategoryIdSet.contains(c.id())) continue;
        if (isGroupNameHidden(c.name())) continue;
        if (m_hiddenLiveCategoryIdSet.contains(c.name().trimmed())) continue;
        if (m_hideSourceAdult && c.isAdult()) continue;
        out.append(c);
    }
    return out;
}

// Does not look at the filter state: the names come back while unlocked too. Ids without a learnt
// name are missing from the result.
QStringList StoredParentalLockProvider::hiddenLiveGroupNames() const {
    QStringList out;
    for (const auto& entry : m_hiddenLiveCategoryNames) {
        const QString name = entry.second.trimmed();
        if (!name.isEmpty()) out.append(name);
    }
    return out;
}

// A text that changes when the filter state, adult hiding or a hidden id changes, so results
// filtered under one stamp can be told from those under another. With categories "b" and "a" and
// source "s1" hidden and adult hiding on, it is "locked|adult|a,b|src:s1". The id lists count only
// while locked, because they have no effect on an open lock.
QString StoredParentalLockProvider::lockFilterStamp() const {
    switch (filterState()) {
    case FilterState::pending:
        return QStringLiteral("pending");
    case FilterState::unlocked:
        return QStringLiteral("unlocked");
    case FilterState::locked:
        break;
    }
    return u"locked|" + (m_hideSourceAdult ? QStringLiteral("adult") : QStringLiteral("noadult")) + u'|' +
           sortedCopy(m_hiddenLiveCategoryIds).join(u',') + u"|src:" +
           sortedCopy(m_hiddenSourceIds).join(u',');
}

// ---- PINs ----

QCoro::Task<bool> StoredParentalLockProvider::verifyThrottled(QString pin) {
    // Stands outside both try blocks, so an exception from the throttle reaches the caller and is
    // not turned into a plain mismatch.
    m_throttle.check();
    const LivenessToken alive = m_scope.token();
    const uint64_t generation = m_generation;
    bool matches = false;
    try {
        matches = co_await store().verifyPin(pin);
    } catch (...) {
        matches = false; // an unreadable record counts as a mismatch
    }
    // The throttle may by now hold the count of another profile, so the outcome of this test must
    // not be noted in it.
    if (!alive || generation != m_generation) co_return false;
    try {
        // A mismatch is counted only when a PIN is known to exist.
        if (matches)
            co_await m_throttle.noteSuccess();
        else if (m_hasPin)
            co_await m_throttle.noteFailure();
    } catch (...) {
        // The count in memory holds for this run even when it could not be saved.
        ZelvLog::w(kTag, QStringLiteral("could not save the wrong-PIN count"),
                   errorText(std::current_exception()));
    }
    // Checked again because saving the count suspends too. A PIN that was right for the previous
    // profile must not open the one bound meanwhile.
    co_return matches&& alive&& generation == m_generation;
}

// Opens the session in memory only; nothing is stored, and the next load closes it again when a
// PIN exists. No check is needed before the write, as verifyThrottled() answers true only for a
// live provider and an unchanged profile.
QCoro::Task<bool> StoredParentalLockProvider::unlock(QString pin) {
    const bool matches = co_await verifyThrottled(std::move(pin));
    if (!matches) co_return false;
    m_unlocked = true;
    notifyListeners();
    co_return true;
}

QCoro::Task<bool> StoredParentalLockProvider::verifyOnly(QString pin) {
    co_return co_await verifyThrottled(std::move(pin));
}

QCoro::Task<> StoredParentalLockProvider::setPin(QString pin) {
    // Replacing a PIN needs it entered first; while loading nobody knows whether one exists.
    if (!m_loaded || (m_hasPin && !m_unlocked))
        throw ParentalLockClosedError(QStringLiteral("Enter the parental PIN before changing it"));
    const LivenessToken alive = m_scope.token();
    const uint64_t generation = m_generation;
    co_await store().setPin(std::move(pin));
    // The fields may describe another profile by now, and setting m_hasPin there would lock a
    // profile that has no PIN.
    if (!alive || generation != m_generation) co_return;
    m_hasPin = true;
    // Whoever has just chosen the PIN stays in an open session until lockSession() or a load
    // closes it.
    m_unlocked = true;
    notifyListeners();
}

// Asks for the current PIN even in an open session, and a wrong one counts against the throttle
// just as in unlock().
QCoro::Task<bool> StoredParentalLockProvider::clearPin(QString currentPin) {
    const bool matches = co_await verifyThrottled(std::move(currentPin));
    if (!matches) co_return false;
    const LivenessToken alive = m_scope.token();
    co_await store().clearPin();
    if (!alive) co_return true;
    // Without a PIN filterState() is unlocked whatever m_unlocked says, so resetting that flag
    // hides nothing. It matters later, when a new PIN is set.
    m_hasPin = false;
    m_unlocked = false;
    m_lockOnResume = false;
    co_await store().saveLockOnResume(false);
    if (!alive) co_return true;
    notifyListeners();
    co_return true;
}

// Does nothing unless a PIN had opened the session, so repeated calls cause no extra
// notifications.
void StoredParentalLockProvider::lockSession() {
    if (!m_unlocked) return;
    m_unlocked = false;
    notifyListeners();
}

void StoredParentalLockProvider::onAppResumed() {
    if (m_loaded && m_hasPin && m_lockOnResume) lockSession();
}

// ---- settings ----

QCoro::Task<> StoredParentalLockProvider::setLockOnResume(bool value) {
    const LivenessToken alive = m_scope.token();
    // The field changes before the save is awaited, so onAppResumed() follows the new choice even
    // while the write is running.
    m_lockOnResume = value;
    co_await store().saveLockOnResume(value);
    if (alive) notifyListeners();
}

QCoro::Task<> StoredParentalLockProvider::setHideSourceAdult(bool value) {
    const LivenessToken alive = m_scope.token();
    m_hideSourceAdult = value;
    co_await store().saveHideSourceAdult(value);
    if (alive) notifyListeners();
}

QCoro::Task<> StoredParentalLockProvider::toggleHiddenSourceId(QString sourceId) {
    const QString id = sourceId.trimmed();
    if (id.isEmpty()) co_return;
    QStringList next = m_hiddenSourceIds;
    if (m_hiddenSourceIdSet.contains(id))
        next.removeAll(id);
    else
        next.append(id);
    co_await setHiddenSourceIds(std::move(next));
}

// Replaces the whole list. Ids are trimmed, and blanks and repeats dropped: " a", "a" and ""
// become just "a". Memory keeps the given order but the store gets a sorted copy, so the order may
// differ after a reload.
QCoro::Task<> StoredParentalLockProvider::setHiddenSourceIds(QStringList ids) {
    const LivenessToken alive = m_scope.token();
    QStringList next;
    QSet<QString> seen;
    for (const QString& raw : std::as_const(ids)) {
        const QString id = raw.trimmed();
        if (id.isEmpty() || seen.contains(id)) continue;
        seen.insert(id);
        next.append(id);
    }
    m_hiddenSourceIds = next;
    m_hiddenSourceIdSet = seen;
    co_await store().saveHiddenSourceIds(sortedCopy(next));
    if (alive) notifyListeners();
}

QCoro::Task<> StoredParentalLockProvider::toggleHiddenLiveCategory(IptvCategory category) {
    QStringList next = m_hiddenLiveCategoryIds;
    const QString id = category.id();
    if (m_hiddenLiveCategoryIdSet.contains(id)) {
        next.removeAll(id);
        m_hiddenLiveCategoryNames.removeIf([&](const auto& entry) { return entry.first == id; });
    } else {
        next.append(id);
        const QString name = category.name().trimmed();
        if (!name.isEmpty()) {
            // Removes any earlier name of this id first, so the list holds one pair for it.
            m_hiddenLiveCategoryNames.removeIf([&](const auto& entry) { return entry.first == id; });
            m_hiddenLiveCategoryNames.append({id, name});
        }
    }
    // The name must be in the list before this call, which prunes the names against the new ids
    // and saves both. Added afterwards, it would not be part of that save.
    co_await setHiddenLiveCategoryIds(std::move(next));
}

void StoredParentalLockProvider::pruneNames() {
    m_hiddenLiveCategoryNames.removeIf(
        [this](const auto& entry) { return !m_hiddenLiveCategoryIdSet.contains(entry.first); });
}

QCoro::Task<> StoredParentalLockProvider::setHiddenLiveCategoryIds(QStringList ids) {
    const LivenessToken alive = m_scope.token();
    QStringList next;
    QSet<QString> seen;
    for (const QString& id : std::as_const(ids)) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        next.append(id);
    }
    // List and set are replaced together before the first await, so the filters never see one
    // without the other. Pruning has to follow, because it reads the new set. Ids are compared as
    // they are, without the trimming that source ids get.
    m_hiddenLiveCategoryIds = next;
    m_hiddenLiveCategoryIdSet = seen;
    pruneNames();
    // Taken before the awaits, so the names written belong to the ids written just before them,
    // even if another toggle runs in between.
    const QMap<QString, QString> names = namesMap(m_hiddenLiveCategoryNames);
    co_await store().saveHiddenLiveCategoryIds(sortedCopy(next));
    if (!alive) co_return;
    co_await store().saveHiddenLiveCategoryNames(names);
    if (alive) notifyListeners();
}

// Refreshes the stored names from a fresh category list, so that hiding by group name follows a
// renamed category. If "7" is stored as "News" and arrives as "News HD", its name is replaced in
// place; a hidden id without a name gains one. Hidden ids absent from the list keep the name they
// had.
void StoredParentalLockProvider::syncCategoryNames(const QList<IptvCategory>& categories) {
    QList<std::pair<QString, QString>> next;
    for (const auto& entry : std::as_const(m_hiddenLiveCategoryNames))
        if (m_hiddenLiveCategoryIdSet.contains(entry.first)) next.append(entry);
    for (const IptvCategory& c : categories) {
        if (!m_hiddenLiveCategoryIdSet.contains(c.id())) continue;
        const QString name = c.name().trimmed();
        if (name.isEmpty()) continue;
        auto it = std::find_if(next.begin(), next.end(), [&](const auto& e) { return e.first == c.id(); });
        if (it != next.end())
            it->second = name;
        else
            next.append({c.id(), name});
    }
    // Compared as maps, so a mere difference in order starts no write.
    if (namesMap(next) == namesMap(m_hiddenLiveCategoryNames)) return;
    m_hiddenLiveCategoryNames = next;
    if (m_store) m_scope.start(saveNamesQuietly(*m_store, namesMap(next)));
}

} // namespace zelv
