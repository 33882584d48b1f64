/*
 * Merges status reports about the same title into one entry and finds the entry for a catalogue
 * title. upsert() looks up the identity key: a new key is appended, a known one is merged in place
 * unless the report is stale. The source is not part of the key, so reports from different
 * services meet in one entry, which then carries the latest accepted source and status. Entries
 * are not removed, so the positions held in the index stay valid.
 */
#include "models/tracker_status_store.h"

#include "base/json.h"
#include "base/text.h"

#include <cmath>

namespace zelv {

namespace {

template <typename T>
std::optional<T> newOr(const std::optional<T>& incoming, const std::optional<T>& stored) {
    return incoming ? incoming : stored;
}

template <typename T>
std::optional<T> larger(const std::optional<T>& stored, const std::optional<T>& incoming) {
    if (!stored) return incoming;
    if (!incoming) return stored;
    return *incoming > *stored ? incoming : stored;
}

std::optional<double> largerProgress(const std::optional<double>& stored,
                                     const std::optional<double>& incoming) {
    if (!stored) return incoming;
    if (!incoming) return stored;
    // Comparisons with NaN are false, so without this line a stored NaN could not be replaced by a
    // later number.
    if (std::isnan(*stored) || std::isnan(*incoming)) return incoming;
    return *incoming >= *stored ? incoming : stored;
}

// Either measure is enough, and an absent one counts as zero. Progress 0.1 with 6 episodes watched
// is ahead of 0.9 with 5, since the episode count has grown.
bool atLeastAsFarAlong(const TrackerStatusEntry& stored, const TrackerStatusEntry& incoming) {
    if (incoming.progress().value_or(0.0) >= stored.progress().value_or(0.0)) return true;
    return incoming.watchedEpisodes().value_or(0) >= stored.watchedEpisodes().value_or(0);
}

TrackerStatusEntry merged(const TrackerStatusEntry& stored, const TrackerStatusEntry& incoming) {
    const bool far = atLeastAsFarAlong(stored, incoming);
    // Picks which side leads for season and episode numbers; the other side only fills a gap. An
    // incoming report that is behind therefore does not move the position back.
    const auto progressive = [far](const std::optional<int64_t>& s, const std::optional<int64_t>& n) {
        return far ? newOr(n, s) : newOr(s, n);
    };
    // Starts from the incoming details, so the fields named here are taken from the new report
    // even when it leaves them empty. The lines below then restore or compare the others.
    TrackerStatusEntry::Details d = incoming.details(); // year, updatedAt, rating, moviesOnly, key
    d.progress = largerProgress(stored.progress(), incoming.progress());
    d.seasonNumber = progressive(stored.seasonNumber(), incoming.seasonNumber());
    d.episodeNumber = progressive(stored.episodeNumber(), incoming.episodeNumber());
    d.watchedEpisodes = larger(stored.watchedEpisodes(), incoming.watchedEpisodes());
    d.totalEpisodes = larger(stored.totalEpisodes(), incoming.totalEpisodes());
    d.tmdbId = newOr(incoming.tmdbId(), stored.tmdbId());
    d.imdbId = newOr(incoming.imdbId(), stored.imdbId());
    d.tvdbId = newOr(incoming.tvdbId(), stored.tvdbId());
    d.anilistId = newOr(incoming.anilistId(), stored.anilistId());
    d.simklId = newOr(incoming.simklId(), stored.simklId());
    return TrackerStatusEntry(incoming.source(), incoming.status(), incoming.title(), std::move(d));
}

// An older report, or a non-closing one at the same moment as a closing status, changes nothing.
bool isStale(const TrackerStatusEntry& stored, const TrackerStatusEntry& incoming) {
    // Without both times the order is unknown, and the incoming report is accepted.
    if (!stored.updatedAt() || !incoming.updatedAt()) return false;
    if (incoming.updatedAt()->isBefore(*stored.updatedAt())) return true;
    // At equal times a closing status still gives way to another closing one, such as completed to
    // dropped.
    return *incoming.updatedAt() == *stored.updatedAt() && isClosingStatus(stored.status()) &&
           !isClosingStatus(incoming.status());
}

} // namespace

TrackerStatusStore::TrackerStatusStore(const QList<TrackerStatusEntry>& entries) {
    upsertAll(entries);
}

void TrackerStatusStore::upsert(const TrackerStatusEntry& entry) {
    const QString& key = entry.identityKey();
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd()) {
        m_index.insert(key, m_entries.size());
        m_entries.append(entry);
        return;
    }
    TrackerStatusEntry& stored = m_entries[*it];
    if (isStale(stored, entry)) return;
    // Both entries have the same identity key and the merge preserves it, so the index needs no
    // update.
    stored = merged(stored, entry);
}

void TrackerStatusStore::upsertAll(const QList<TrackerStatusEntry>& entries) {
    // An upper bound, as entries that merge take no new place.
    m_entries.reserve(m_entries.size() + entries.size());
    for (const auto& e : entries)
        upsert(e);
}

// The pointer goes into m_entries and may dangle after the next upsert(), so the public look-ups
// return copies.
const TrackerStatusEntry* TrackerStatusStore::find(const QString& identityKey) const {
    const auto it = m_index.constFind(identityKey);
    return it == m_index.constEnd() ? nullptr : &m_entries.at(*it);
}

std::optional<TrackerStatusEntry> TrackerStatusStore::operator[](const QString& identityKey) const {
    if (const auto* e = find(identityKey)) return *e;
    return std::nullopt;
}

namespace {

// A films-only status is a film; one with episode numbers or counts is a show; others unknown.
bool kindConflicts(const TrackerStatusEntry& e, bool isSeries) {
    if (e.moviesOnly()) return isSeries;
    const bool show = e.seasonNumber() || e.episodeNumber() || e.watchedEpisodes() || e.totalEpisodes();
    return show && !isSeries;
}

} // namespace

std::optional<TrackerStatusEntry> TrackerStatusStore::lookup(const TrackerLookup& q) const {
    if (const auto key = tracker_key::anilist(q.anilistId))
        if (const auto* e = find(*key)) return *e;
    // With a known kind, a conflicting match is passed over and the search goes on. A film with
    // TMDB id 100 does not take a status "tmdb:100" that has a season number, but may still match
    // by another id or by title.
    if (const auto key = tracker_key::tmdb(q.tmdbId))
        if (const auto* e = find(*key); e && !(q.isSeries && kindConflicts(*e, *q.isSeries))) return *e;
    for (const auto& key :
         {tracker_key::imdb(q.imdbId), tracker_key::tvdb(q.tvdbId), tracker_key::simkl(q.simklId)}) {
        if (!key) continue;
        if (const auto* e = find(*key)) return *e;
    }
    // A blank title would normalise to nothing and match entries that have no title either.
    if (text::isBlank(q.title)) return std::nullopt;
    const QString title = TrackerStatusEntry::normalizeTitle(q.title);
    if (q.year && *q.year > 0) {
        if (const auto* e = find(tracker_key::title(title, q.year))) return *e;
    }
    // Falls back to a status saved without a year: for "Dune" and 2021 the keys tried are
    // "title:dune|2021", then "title:dune". A status saved under another year is not matched.
    if (const auto* e = find(tracker_key::title(title, std::nullopt))) return *e;
    return std::nullopt;
}

bool TrackerStatusStore::excludesContinueWatching(const TrackerLookup& q) const {
    // No match means no exclusion, so titles unknown to the trackers stay.
    const auto e = lookup(q);
    return e && isClosingStatus(e->status());
}

void TrackerStatusStore::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("entries");
    w.beginArray();
    for (const auto& e : m_entries)
        e.writeJson(w);
    w.endArray();
    w.endObject();
}

std::string TrackerStatusStore::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

QList<TrackerStatusEntry> mergeTrackerStatuses(const QList<TrackerStatusEntry>& existing,
                                               const QList<TrackerStatusEntry>& incoming,
                                               const std::optional<QString>& replaceSource) {
    TrackerStatusStore store;
    // Existing entries go in first, so that the incoming ones are judged as the newer reports.
    // Rows of replaceSource are left out before merging, so a title that the service no longer
    // reports disappears unless another source has it.
    for (const auto& e : existing)
        if (!replaceSource || e.source() != *replaceSource) store.upsert(e);
    store.upsertAll(incoming);
    return store.toList();
}

} // namespace zelv
