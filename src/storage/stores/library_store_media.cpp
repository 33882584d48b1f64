// Media-item lists and the metadata caches.

#include "storage/stores/app_documents.h"
#include "storage/stores/library_store_sections.h"

namespace zelv {

using library_store_detail::Sections;
using library_store_detail::sections;

// No coroutine itself: it hands on the task of loadSection, so a damaged or missing list is dealt
// with by that task under the rules of the history section in the table.
QCoro::Task<QList<MediaItem>> LibraryStore::loadHistory() {
    return loadSection(sections().history);
}
// The list is moved into the task, so the caller may drop its own at once. The history codec
// passes the item count on, which lets a long list be encoded off the loop.
QCoro::Task<> LibraryStore::saveHistory(QList<MediaItem> items) {
    return saveSection(sections().history, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadWatchlist() {
    return loadSection(sections().watchlist);
}
QCoro::Task<> LibraryStore::saveWatchlist(QList<MediaItem> items) {
    return saveSection(sections().watchlist, std::move(items));
}
QCoro::Task<QList<MediaItem>> LibraryStore::loadLocalMedia() {
    return loadSection(sections().localMedia);
}
QCoro::Task<> LibraryStore::saveLocalMedia(QList<MediaItem> items) {
    return saveSection(sections().localMedia, std::move(items));
}

QCoro::Task<std::optional<PreferenceValue>> LibraryStore::storedForm(StoredList list) {
    const Sections& all = sections();
    // A reference may be held across the wait below because the section table is a static that
    // lives until the program ends. A list value matched by none of the first three tests falls
    // through to the favorite channels.
    const QString& key = list == StoredList::history          ? all.history.key
                         : list == StoredList::historyDeleted ? all.historyDeleted.key
                         : list == StoredList::watchlist      ? all.watchlist.key
                                                              : all.favoriteChannels.key;
    const ScopedPrefs prefs = co_await ensurePrefs();
    // The value goes out as it is stored, without the section's codec, so damage that would fail a
    // load is not noticed here.
    co_return prefs.store().value(prefs.k(key));
}

QCoro::Task<QMap<QString, DateTime>> LibraryStore::loadHistoryDeleted() {
    return loadSection(sections().historyDeleted);
}
QCoro::Task<> LibraryStore::saveHistoryDeleted(QMap<QString, DateTime> marks) {
    return saveSection(sections().historyDeleted, std::move(marks));
}

QCoro::Task<QList<MediaItem>> LibraryStore::loadDownloads() {
    // One frame serves both the load and the save below, even if m_frame should point elsewhere
    // after one of the waits.
    std::shared_ptr<Frame> frame = m_frame;
    QList<MediaItem> items = co_await loadSectionIn(frame, sections().downloads);
    bool relocated = false;
    for (qsizetype index = 0; index < items.size(); ++index) {
        const MediaItem& item = items.at(index);
        if (item.origin() != MediaOrigin::download) continue;
        const QString path = co_await AppDocuments::relocateIfMoved(item.playUrl());
        // The item is looked up again by index after the wait. Only an entry whose path came back
        // different is replaced, and the copy changes nothing but its playUrl.
        if (path != items.at(index).playUrl()) {
            items[index] = items.at(index).copyWith({.playUrl = path});
            relocated = true;
        }
    }
    if (relocated) {
        // Written only when a path changed, so an ordinary load writes nothing from here. The list
        // is passed by copy since it is still returned below.
        co_await saveSectionIn(frame, sections().downloads, items);
    }
    co_return items;
}
QCoro::Task<> LibraryStore::saveDownloads(QList<MediaItem> items) {
    return saveSection(sections().downloads, std::move(items));
}

QCoro::Task<QMap<QString, MediaSegmentBundle>> LibraryStore::loadSegmentCache() {
    return loadSection(sections().segmentCache);
}
QCoro::Task<> LibraryStore::saveSegmentCache(QMap<QString, MediaSegmentBundle> cache) {
    return saveSection(sections().segmentCache, std::move(cache));
}

QCoro::Task<QMap<QString, MediaDetails>> LibraryStore::loadDetailsCache() {
    return loadSection(sections().detailsCache);
}
QCoro::Task<> LibraryStore::saveDetailsCache(QMap<QString, MediaDetails> cache) {
    return saveSection(sections().detailsCache, std::move(cache));
}

QCoro::Task<QMap<QString, QStringList>> LibraryStore::loadKnownEpisodeIds() {
    return loadSection(sections().knownEpisodes);
}
QCoro::Task<> LibraryStore::saveKnownEpisodeIds(QMap<QString, QStringList> ids) {
    return saveSection(sections().knownEpisodes, std::move(ids));
}

// Read strictly: one element that is no item fails the whole list. Saving an empty list removes
// the section.
QCoro::Task<QList<MediaItem>> LibraryStore::loadPendingRemoveAfterWatch() {
    return loadSection(sections().pendingRemove);
}
QCoro::Task<> LibraryStore::savePendingRemoveAfterWatch(QList<MediaItem> items) {
    return saveSection(sections().pendingRemove, std::move(items));
}

} // namespace zelv
