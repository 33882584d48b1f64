// Tracker shelves, statuses, queues, stamps and account credentials.

#include "storage/stores/library_store_sections.h"

namespace zelv {

using library_store_detail::sections;

// Each load here returns the task of loadSection as it is, and the matching save names the same
// section. A pair must keep to one section and one value type, or a load would read something its
// save never wrote.
QCoro::Task<QList<MediaItem>> LibraryStore::loadTraktWatchlist() {
    return loadSection(sections().traktWatchlist);
}
// The list is taken by value because the work may finish after this call returns: the caller can
// change or drop its own copy meanwhile. It is moved on whole, and nothing here merges it with
// what is stored.
QCoro::Task<> LibraryStore::saveTraktWatchlist(QList<MediaItem> items) {
    return saveSection(sections().traktWatchlist, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadSimklPlanToWatch() {
    return loadSection(sections().simklPlan);
}
QCoro::Task<> LibraryStore::saveSimklPlanToWatch(QList<MediaItem> items) {
    return saveSection(sections().simklPlan, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadSimklWatching() {
    return loadSection(sections().simklWatching);
}
// Separate from the plan-to-watch section. Moving a title from planned to watching takes two
// saves, one list without it and one with it; saving only this one leaves it in both.
QCoro::Task<> LibraryStore::saveSimklWatching(QList<MediaItem> items) {
    return saveSection(sections().simklWatching, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadSerializdWatchlist() {
    return loadSection(sections().serializdWatchlist);
}
QCoro::Task<> LibraryStore::saveSerializdWatchlist(QList<MediaItem> items) {
    return saveSection(sections().serializdWatchlist, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadSerializdWatching() {
    return loadSection(sections().serializdWatching);
}
QCoro::Task<> LibraryStore::saveSerializdWatching(QList<MediaItem> items) {
    return saveSection(sections().serializdWatching, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadBetaseriesPlan() {
    return loadSection(sections().betaseriesPlan);
}
// The plan and watching lists are two sections here too, so each save covers one of them and no
// order between the two is kept here.
QCoro::Task<> LibraryStore::saveBetaseriesPlan(QList<MediaItem> items) {
    return saveSection(sections().betaseriesPlan, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadBetaseriesWatching() {
    return loadSection(sections().betaseriesWatching);
}
QCoro::Task<> LibraryStore::saveBetaseriesWatching(QList<MediaItem> items) {
    return saveSection(sections().betaseriesWatching, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadLetterboxdWatchlist() {
    return loadSection(sections().letterboxdWatchlist);
}
QCoro::Task<> LibraryStore::saveLetterboxdWatchlist(QList<MediaItem> items) {
    return saveSection(sections().letterboxdWatchlist, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadPlexWatchlist() {
    return loadSection(sections().plexWatchlist);
}
QCoro::Task<> LibraryStore::savePlexWatchlist(QList<MediaItem> items) {
    return saveSection(sections().plexWatchlist, std::move(items));
}

QCoro::Task<QList<TrackerStatusEntry>> LibraryStore::loadTrackerStatuses() {
    return loadSection(sections().trackerStatuses);
}
// The call names no tracker and there is one section for the entries. To change one entry of five,
// pass all five with that one changed, not the one alone.
QCoro::Task<> LibraryStore::saveTrackerStatuses(QList<TrackerStatusEntry> entries) {
    return saveSection(sections().trackerStatuses, std::move(entries));
}

QCoro::Task<QList<PendingSerializdScrobble>> LibraryStore::loadPendingSerializdScrobbles() {
    return loadSection(sections().serializdQueue);
}
// The queue is handed over whole, with no append or remove of single entries. To take the first of
// three out, pass the other two; an empty list stands for an empty queue.
QCoro::Task<> LibraryStore::savePendingSerializdScrobbles(QList<PendingSerializdScrobble> queue) {
    return saveSection(sections().serializdQueue, std::move(queue));
}

// Entries are plain JSON maps, unlike the typed Serializd queue, so no field is checked here and
// the reader must allow for missing ones.
QCoro::Task<QList<JsonMap>> LibraryStore::loadPendingSimklScrobbles() {
    return loadSection(sections().simklQueue);
}
QCoro::Task<> LibraryStore::savePendingSimklScrobbles(QList<JsonMap> queue) {
    return saveSection(sections().simklQueue, std::move(queue));
}

// The result is optional: a caller must handle having no stamp before using the time.
QCoro::Task<std::optional<DateTime>> LibraryStore::loadTraktLastSyncAt() {
    return loadSection(sections().traktLastSync);
}
// The section holds an optional, so the plain time is wrapped to match its type. This save can
// therefore set a stamp but never clear it.
QCoro::Task<> LibraryStore::saveTraktLastSyncAt(DateTime at) {
    return saveSection(sections().traktLastSync, std::optional<DateTime>(at));
}
QCoro::Task<std::optional<DateTime>> LibraryStore::loadSimklLastSyncAt() {
    return loadSection(sections().simklLastSync);
}
QCoro::Task<> LibraryStore::saveSimklLastSyncAt(DateTime at) {
    return saveSection(sections().simklLastSync, std::optional<DateTime>(at));
}
QCoro::Task<std::optional<DateTime>> LibraryStore::loadSerializdLastSyncAt() {
    return loadSection(sections().serializdLastSync);
}
QCoro::Task<> LibraryStore::saveSerializdLastSyncAt(DateTime at) {
    return saveSection(sections().serializdLastSync, std::optional<DateTime>(at));
}
QCoro::Task<std::optional<DateTime>> LibraryStore::loadBetaseriesLastSyncAt() {
    return loadSection(sections().betaseriesLastSync);
}
QCoro::Task<> LibraryStore::saveBetaseriesLastSyncAt(DateTime at) {
    return saveSection(sections().betaseriesLastSync, std::optional<DateTime>(at));
}
QCoro::Task<std::optional<DateTime>> LibraryStore::loadLetterboxdLastImportAt() {
    return loadSection(sections().letterboxdLastImport);
}
QCoro::Task<> LibraryStore::saveLetterboxdLastImportAt(DateTime at) {
    return saveSection(sections().letterboxdLastImport, std::optional<DateTime>(at));
}
// Writes an empty optional to the section that saveLetterboxdLastImportAt fills. It is a method of
// its own because that save takes a plain DateTime and can't express "none".
QCoro::Task<> LibraryStore::clearLetterboxdLastImportAt() {
    return saveSection(sections().letterboxdLastImport, std::optional<DateTime>());
}

QCoro::Task<std::optional<TraktLastActivities>> LibraryStore::loadTraktLastActivities() {
    return loadSection(sections().traktActivities);
}
// Wrapped like the stamps: the parameter is not optional, so a caller can replace the activities
// here but not clear them.
QCoro::Task<> LibraryStore::saveTraktLastActivities(TraktLastActivities activities) {
    return saveSection(sections().traktActivities, std::optional<TraktLastActivities>(std::move(activities)));
}

QCoro::Task<std::optional<JsonMap>> LibraryStore::loadSimklActivities() {
    return loadSection(sections().simklActivities);
}
// An empty map is still a value: it is saved as an optional holding an empty map, not as an empty
// optional.
QCoro::Task<> LibraryStore::saveSimklActivities(JsonMap activities) {
    return saveSection(sections().simklActivities, std::optional<JsonMap>(std::move(activities)));
}

QCoro::Task<std::optional<QString>> LibraryStore::loadSimklSyncDateFrom() {
    return loadSection(sections().simklDateFrom);
}
// The date stays text and is not parsed or checked here. The parameter is itself optional, so
// passing nullopt hands over "no value", which is distinct from an empty string.
QCoro::Task<> LibraryStore::saveSimklSyncDateFrom(std::optional<QString> value) {
    return saveSection(sections().simklDateFrom, std::move(value));
}

// Credentials come back as a plain value, not an optional, so a caller must look at their fields
// to tell whether an account is set.
QCoro::Task<TraktCredentials> LibraryStore::loadTrakt() {
    return loadSection(sections().trakt);
}
// Takes the full set. To change one field, load the credentials, change it and save the result; a
// fresh object with only that field filled would carry the others at their defaults.
QCoro::Task<> LibraryStore::saveTrakt(TraktCredentials credentials) {
    return saveSection(sections().trakt, std::move(credentials));
}
QCoro::Task<SimklCredentials> LibraryStore::loadSimkl() {
    return loadSection(sections().simkl);
}
QCoro::Task<> LibraryStore::saveSimkl(SimklCredentials credentials) {
    return saveSection(sections().simkl, std::move(credentials));
}
QCoro::Task<SerializdCredentials> LibraryStore::loadSerializd() {
    return loadSection(sections().serializd);
}
QCoro::Task<> LibraryStore::saveSerializd(SerializdCredentials credentials) {
    return saveSection(sections().serializd, std::move(credentials));
}
QCoro::Task<BetaseriesCredentials> LibraryStore::loadBetaseries() {
    return loadSection(sections().betaseries);
}
QCoro::Task<> LibraryStore::saveBetaseries(BetaseriesCredentials credentials) {
    return saveSection(sections().betaseries, std::move(credentials));
}
QCoro::Task<TmdbCredentials> LibraryStore::loadTmdb() {
    return loadSection(sections().tmdb);
}
// Saved through its own section like the other accounts, so storing one service's credentials
// passes nothing of another's.
QCoro::Task<> LibraryStore::saveTmdb(TmdbCredentials credentials) {
    return saveSection(sections().tmdb, std::move(credentials));
}

} // namespace zelv
