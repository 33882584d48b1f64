/*
 * Keeps the profile list as one JSON array in the preference store, beside two plain strings for
 * the active profile and the device. Changes to the list load it whole, alter the copy and write
 * it back through saveProfiles, which refuses unsafe ids. The active id is stored as given and
 * checked against the list when it is read, so a leftover id does no more than select the built-in
 * profile. The preference store is fetched on first use and then held.
 */
#include "storage/stores/profile_store.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "foundation/files/file_id.h"

#include <QUuid>

namespace zelv {

// Keeps a pointer to the clock, which must outlive this store.
ProfileStore::ProfileStore(const Clock& clock) : m_clock(&clock) {}

QCoro::Task<std::shared_ptr<PreferenceStore>> ProfileStore::prefs() {
    if (!m_prefs) {
        m_prefs = co_await PreferenceStore::instance();
    }
    // Returning m_prefs itself would leave the member null, and the next call would have to fetch
    // the store again.
    std::shared_ptr<PreferenceStore> store = m_prefs; // QCoro moves from a co_returned lvalue
    co_return store;
}

// Takes the clock's present time, so until a list holding this profile is saved, its time differs
// from load to load.
Profile ProfileStore::builtInProfile() const {
    return Profile(Profile::kDefaultId, QStringLiteral("Me"), m_clock->now());
}

QCoro::Task<QList<Profile>> ProfileStore::loadProfiles() {
    auto store = co_await prefs();
    QList<Profile> profiles;
    const QString text = store->getString(kProfilesKey).value_or(QString());
    // A missing text, one that does not parse and one that is not an array all leave the list
    // empty, and the built-in profile is then added below.
    if (!text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        auto doc = JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (doc && doc->root().isArray()) {
            const JsonArray a = doc->root().toArray();
            try {
                for (const JsonValue& v : a) {
                    if (!v.isObject()) continue;
                    std::optional<Profile> p = Profile::tryFromJson(v.toObject(), *m_clock);
                    if (!p) continue;
                    if (!isSafeFileId(p->id())) {
                        logW(u"profiles", QStringLiteral("A stored profile with an unusable id was skipped"));
                        continue;
                    }
                    profiles.append(*p);
                }
            } catch (const JsonFormatError& e) {
                // The profiles read so far stand.
                logW(u"profiles", QStringLiteral("Reading the profile list stopped: ") + e.message());
            }
        }
    }
    bool hasDefault = false;
    for (const Profile& p : profiles)
        hasDefault = hasDefault || p.isDefault();
    // A stored default profile keeps its place in the list; it goes to the front just when it had
    // to be added.
    if (!hasDefault) profiles.prepend(builtInProfile());
    co_return profiles;
}

// Checks the whole list before the first write, so one unsafe id leaves the stored list as it was.
QCoro::Task<> ProfileStore::saveProfiles(QList<Profile> profiles) {
    for (const Profile& p : profiles)
        requireSafeFileId(p.id());
    auto store = co_await prefs();
    JsonWriter w;
    w.beginArray();
    for (const Profile& p : profiles)
        p.writeJson(w);
    w.endArray();
    co_await store->setString(kProfilesKey, QString::fromStdString(w.take()));
}

QCoro::Task<Profile> ProfileStore::createProfile(QString name) {
    QList<Profile> profiles = co_await loadProfiles();
    QString trimmed = name.trimmed();
    // The count includes the built-in profile, so the first unnamed profile beside it becomes
    // "Profile 2".
    if (trimmed.isEmpty()) trimmed = QStringLiteral("Profile ") + QString::number(profiles.size() + 1);
    // A UUID without braces is 36 hex digits and hyphens, which fits the rule for safe ids.
    const Profile created(QUuid::createUuid().toString(QUuid::WithoutBraces), trimmed, m_clock->now());
    profiles.append(created);
    co_await saveProfiles(profiles);
    co_return created;
}

// An id that is not in the list removes nothing, but the list is still written back.
QCoro::Task<QList<Profile>> ProfileStore::deleteProfile(QString profileId) {
    QList<Profile> profiles = co_await loadProfiles();
    if (profileId == Profile::kDefaultId) co_return profiles;
    QList<Profile> kept;
    for (const Profile& p : profiles)
        if (p.id() != profileId) kept.append(p);
    co_await saveProfiles(kept);
    auto store = co_await prefs();
    // The list is saved before the active id is reset. If this second write fails, the stored id
    // names no profile and resolves to the default one anyway.
    if (store->getString(kActiveProfileKey).value_or(QString()).trimmed() == profileId) {
        co_await store->setString(kActiveProfileKey, Profile::kDefaultId);
    }
    co_return kept;
}

QCoro::Task<> ProfileStore::saveActiveProfileId(QString profileId) {
    auto store = co_await prefs();
    co_await store->setString(kActiveProfileKey, profileId);
}

// With "kids" in the list, a stored " kids " gives "kids". Without it, or with a blank or missing
// value, the answer is the default id.
QString ProfileStore::resolveActiveProfileId(const std::optional<QString>& stored,
                                             const QList<Profile>& profiles) {
    const QString id = stored.value_or(QString()).trimmed();
    if (!id.isEmpty())
        for (const Profile& p : profiles)
            if (p.id() == id) return id;
    return Profile::kDefaultId;
}

QCoro::Task<QString> ProfileStore::loadActiveProfileId() {
    auto store = co_await prefs();
    const std::optional<QString> stored = store->getString(kActiveProfileKey);
    const QList<Profile> profiles = co_await loadProfiles();
    co_return resolveActiveProfileId(stored, profiles);
}

// The id is made once and then reused. A stored value of nothing but spaces counts as missing and
// is replaced, and a new id is returned after its write has finished.
QCoro::Task<QString> ProfileStore::deviceId() {
    auto store = co_await prefs();
    const QString stored = store->getString(kDeviceIdKey).value_or(QString()).trimmed();
    if (!stored.isEmpty()) co_return stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    co_await store->setString(kDeviceIdKey, made);
    co_return made;
}

QCoro::Task<ProfileBootstrap> ProfileStore::loadBootstrap() {
    QList<Profile> profiles = co_await loadProfiles();
    auto store = co_await prefs();
    // Resolved against the list that is returned with it, so the active id names a profile in that
    // list, and the list is not loaded a second time.
    const QString active = resolveActiveProfileId(store->getString(kActiveProfileKey), profiles);
    const QString device = co_await deviceId();
    co_return ProfileBootstrap{active, device, profiles};
}

} // namespace zelv
