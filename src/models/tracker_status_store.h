#pragma once

#include "models/tracker_status_entry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <string>

namespace zelv {

class JsonWriter;

// What a catalogue title offers to match tracker statuses against.
struct TrackerLookup {
    std::optional<int64_t> anilistId{};
    std::optional<int64_t> tmdbId{};
    std::optional<QString> imdbId{};
    std::optional<int64_t> tvdbId{};
    std::optional<QString> simklId{};
    QString title{};
    std::optional<int64_t> year{};
    // Known for a catalogue title: TMDB numbers films and series apart, so a TMDB id agrees only
    // with a status of the same kind (films-only services count as films; episode numbers or
    // counts make a show).
    std::optional<bool> isSeries{};
};

// Entries by identity key, in the order the keys were first added. Lives for one merge or one
// query pass; the profile keeps the list itself.
class TrackerStatusStore {
public:
    TrackerStatusStore() = default;
    explicit TrackerStatusStore(const QList<TrackerStatusEntry>& entries);

    // Merges into the entry of the same identity key (an older or a non-closing tie is ignored).
    void upsert(const TrackerStatusEntry& entry);
    void upsertAll(const QList<TrackerStatusEntry>& entries);

    // By exact identity key.
    std::optional<TrackerStatusEntry> operator[](const QString& identityKey) const;
    // By the title's ids, then its title and year; "key:" entries are not found this way.
    std::optional<TrackerStatusEntry> lookup(const TrackerLookup& q) const;
    // The title was finished, paused or dropped on a tracker: keep it off Continue Watching.
    bool excludesContinueWatching(const TrackerLookup& q) const;

    const QList<TrackerStatusEntry>& toList() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // {"entries": [...]}
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;

private:
    const TrackerStatusEntry* find(const QString& identityKey) const;

    QList<TrackerStatusEntry> m_entries;
    QHash<QString, qsizetype> m_index; // identity key -> position in m_entries
};

// Merges a service's new entries into the existing list; with replaceSource, the existing
// entries of that source are dropped first (an import replaces the service's earlier rows).
QList<TrackerStatusEntry> mergeTrackerStatuses(const QList<TrackerStatusEntry>& existing,
                                               const QList<TrackerStatusEntry>& incoming,
                                               const std::optional<QString>& replaceSource = std::nullopt);

} // namespace zelv
