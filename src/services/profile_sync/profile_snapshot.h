#pragma once

// A profile's sync document in memory: named sections of library data and preferences, each
// with the time its content last changed, plus the profile's name and photo. Values are
// nlohmann::ordered_json trees, which keep key order and tell integers from reals, so a
// document read and written again keeps its bytes. Everything here is pure and immutable in
// use: the merges build new snapshots and never touch a store.

#include "base/date_time.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelv {

using SyncJson = nlohmann::ordered_json;

// Compact JSON text of a value (no whitespace, reals with a decimal point or exponent).
std::string encodeSyncJson(const SyncJson& value);
QString encodeSyncJsonText(const SyncJson& value);
// The section hash: FNV-1a over the UTF-16 units of the compact text.
QString syncJsonHash(const SyncJson& value);
// UTC ISO-8601 with milliseconds, three more digits when there are microseconds, and "Z".
QString syncTimeText(const DateTime& t);
// An ISO-8601 date-time in UTC (a text without a zone is local time); none otherwise.
std::optional<DateTime> parseSyncTime(const SyncJson& value);

struct SnapshotSection {
    DateTime updatedAt{};
    SyncJson data{};
};

// The history section: items (compact sync objects) and tombstones (key → deletion time).
struct HistorySyncValue {
    std::vector<SyncJson> items{};
    std::vector<std::pair<QString, DateTime>> deleted{}; // in first-seen order, keys unique

    static HistorySyncValue parse(const SyncJson& value);
    // The bare list without tombstones, else {"items", "deleted"}.
    SyncJson toWire() const;
    // Every item slimmed to the keys that travel.
    HistorySyncValue slimmed() const;
    static bool isItemsEmpty(const SyncJson& value);
    const DateTime* tombstone(const QString& key) const;
};

class ProfileSnapshot {
public:
    using Sections = std::vector<std::pair<QString, SnapshotSection>>;

    int schema = 1;
    QString profileId{};
    QString profileName{};
    QString deviceId{};
    DateTime updatedAt = DateTime::fromMicros(0, true);
    Sections sections{};
    std::optional<QString> avatarPhoto{};
    std::optional<DateTime> avatarUpdatedAt{};

    const SnapshotSection* section(const QString& name) const;
    ProfileSnapshot copyWith(Sections next) const;

    SyncJson toJson() const;
    // None for a document this system must not read (no profile id, schema 2 or more, a field
    // of the wrong type).
    static std::optional<ProfileSnapshot> tryFromJson(const SyncJson& document);
    // The copy as uploaded: no categories, slimmed history, only the synced tracker statuses.
    ProfileSnapshot forWire() const;
    static SyncJson slimHistoryItem(const SyncJson& item);
    static SyncJson slimTrackerStatusesData(const SyncJson& value);

    // ---- merges (local is *this, the argument is the remote snapshot) ----
    // Every sync after the first on this device. `baseSourceIds`: the source ids of the last
    // committed sync, so that a source added on either side stays and one removed goes.
    ProfileSnapshot mergedWith(const ProfileSnapshot& remote,
                               const std::optional<QStringList>& baseSourceIds = std::nullopt) const;
    // The first sync on this device of a profile that already holds content here.
    ProfileSnapshot seededWith(const ProfileSnapshot& remote) const;
    // The first sync on this device of a profile that holds no content here.
    ProfileSnapshot adopt(const ProfileSnapshot& remote) const;

    struct Avatar {
        std::optional<QString> photo{};
        std::optional<DateTime> updatedAt{};
    };
    static Avatar mergeAvatar(const Avatar& local, const Avatar& remote);
    static HistorySyncValue mergeHistoryData(const SyncJson& local, const SyncJson& remote);
    static std::vector<SyncJson> mergeHistory(const SyncJson& local, const SyncJson& remote);
    static SyncJson coalesceHistoryItem(const SyncJson& primary, const SyncJson& secondary);
    // Sources merged by id against the last committed ids.
    static SyncJson mergeSourcesById(const SyncJson& local, const SyncJson& remote, bool localNewer,
                                     const QStringList& baseIds);

    static bool isBlankHistoryValue(const SyncJson& value);
    static bool isEmptySection(const SyncJson& value);
};

// The ids ("id" as text) of a list of source objects, in order.
QStringList sourceIdsOf(const SyncJson& sources);

} // namespace zelv
