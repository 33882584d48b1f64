// Settings operations: the field changes at once, listeners hear of it, and the store is
// written after the next drawn frame (at most 64 ms later); the operation completes with the
// write. Records that take part in profile sync then ask for an automatic sync.

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/ui_yield.h"
#include "library/core/library_provider.h"
#include "models/playback_speed_cycle.h"
#include "storage/stores/library_store.h"

namespace zelv {

namespace {

// Both functions are taken by value so they live in the coroutine's frame until the write ends. If
// the write throws, the note is not called.
QCoro::Task<> writeThenNote(std::function<QCoro::Task<>()> write, std::function<void()> note) {
    co_await write();
    if (note) note();
}

} // namespace

// Hands the write to persistAfterFrame() and, for a syncable record, attaches a note that follows
// the finished write. A sync asked for earlier could start before the new value is stored.
QCoro::Task<> LibraryCore::persistSetting(std::function<QCoro::Task<>()> write, bool syncable) {
    LivenessToken alive = m_liveness.token();
    std::function<void()> note;
    if (syncable)
        note = [this, alive] {
            if (alive) noteSyncableChange();
        };
    co_await persistAfterFrame([write, note] { return writeThenNote(write, note); });
}

// The model for the setters below: the field is set before the first await, so readers see the new
// value at once. The write holds its own copy of the value and a shared pointer to the store, and
// so needs nothing from this object. Equal values are not filtered out here, so each call writes.
QCoro::Task<> LibraryCore::saveDisplaySettings(DisplaySettings settings) {
    m_displaySettings = settings;
    notifyListenersAfterIdle();
    std::shared_ptr<LibraryStore> store = m_store;
    co_await persistSetting([store, settings] { return store->saveDisplaySettings(settings); }, true);
}

QCoro::Task<> LibraryCore::saveMetadataSettings(MetadataSettings settings) {
    m_metadataSettings = settings;
    notifyListenersAfterIdle();
    std::shared_ptr<LibraryStore> store = m_store;
    co_await persistSetting([store, settings] { return store->saveMetadataSettings(settings); }, true);
}

QCoro::Task<> LibraryCore::saveTrackLanguageSettings(TrackLanguageSettings settings) {
    m_trackLanguageSettings = settings;
    notifyListenersAfterIdle();
    std::shared_ptr<LibraryStore> store = m_store;
    co_await persistSetting([store, settings] { return store->saveTrackLanguageSettings(settings); }, true);
}

QCoro::Task<> LibraryCore::saveSkipSettings(SkipSegmentSettings settings) {
    m_skipSettings = settings;
    notifyListenersAfterIdle();
    std::shared_ptr<LibraryStore> store = m_store;
    co_await persistSetting([store, settings] { return store->saveSkipSettings(settings); }, true);
}

QCoro::Task<> LibraryCore::saveMediaServerStreamQuality(MediaServerStreamQuality quality) {
    // An unchanged value ends the call with no notification, no write and no sync request.
    if (quality == m_mediaServerStreamQuality) co_return;
    m_mediaServerStreamQuality = quality;
    // Listeners are told directly here, while the other settings wait for idle time.
    notifyListeners();
    std::shared_ptr<LibraryStore> store = m_store;
    co_await persistSetting([store, quality] { return store->saveMediaServerStreamQuality(quality); }, true);
}

QCoro::Task<> LibraryCore::setCyclePlaybackSpeeds(QList<double> speeds) {
    const QList<double> normalized = normalizeCyclePlaybackSpeeds(speeds);
    // The comparison uses the normalized list, so an input that differs only in what normalizing
    // removes counts as unchanged. Rates are matched with playbackRatesEqual() instead of ==, and
    // lists of different length are always a change.
    if (normalized.size() == m_cyclePlaybackSpeeds.size()) {
        bool same = true;
        for (qsizetype i = 0; i < normalized.size() && same; ++i)
            same = playbackRatesEqual(normalized.at(i), m_cyclePlaybackSpeeds.at(i));
        if (same) co_return;
    }
    m_cyclePlaybackSpeeds = normalized;
    notifyListenersAfterIdle();
    std::shared_ptr<LibraryStore> store = m_store;
    co_await persistSetting([store, normalized] { return store->saveCyclePlaybackSpeeds(normalized); }, true);
}

QCoro::Task<> LibraryCore::saveCastServerTranscodeFallback(bool value) {
    if (value == m_castServerTranscodeFallback) co_return;
    m_castServerTranscodeFallback = value;
    notifyListenersAfterIdle();
    std::shared_ptr<LibraryStore> store = m_store;
    // Passing false leaves out noteSyncableChange(): this value and the software decoder choice
    // are stored without asking for a profile sync.
    co_await persistSetting([store, value] { return store->saveCastServerTranscodeFallback(value); }, false);
}

QCoro::Task<> LibraryCore::saveSoftwareVideoDecoder(bool value) {
    if (value == m_softwareVideoDecoder) co_return;
    m_softwareVideoDecoder = value;
    notifyListenersAfterIdle();
    std::shared_ptr<LibraryStore> store = m_store;
    co_await persistSetting([store, value] { return store->saveSoftwareVideoDecoder(value); }, false);
}

// Fills the shelves and records the API key in use at this moment, but leaves the discovery stamp
// as it is. Empty lists still count as an attempt.
void LibraryCore::setTmdbDiscoveryShelves(QList<MediaItem> popular, QList<MediaItem> trending) {
    m_tmdbPopularShelf = std::move(popular);
    m_tmdbTrendingShelf = std::move(trending);
    m_tmdbDiscoveryAttempted = true;
    m_tmdbDiscoveryFingerprint = m_tmdbCredentials.apiKey();
}

void LibraryCore::storeTmdbDiscoveryShelves(QList<MediaItem> popular, QList<MediaItem> trending,
                                            bool changed) {
    m_tmdbPopularShelf = std::move(popular);
    m_tmdbTrendingShelf = std::move(trending);
    m_tmdbDiscoveryAttempted = true;
    m_tmdbDiscoveryFingerprint = m_tmdbCredentials.apiKey();
    // The stamp moves only when the caller reports a difference, so a reload with equal content
    // does not look like a change to those who compare stamps.
    if (changed) ++m_tmdbDiscoveryStamp;
}

void LibraryCore::clearTmdbDiscoveryShelves() {
    m_tmdbPopularShelf.clear();
    m_tmdbTrendingShelf.clear();
    m_tmdbDiscoveryFingerprint.reset();
    m_tmdbDiscoveryAttempted = false;
    // Clearing always moves the stamp, even if the shelves were empty already.
    ++m_tmdbDiscoveryStamp;
}

QCoro::Task<> LibraryCore::saveTmdbCredentials(TmdbCredentials credentials) {
    LivenessToken alive = m_liveness.token();
    m_tmdbCredentials = credentials;
    std::shared_ptr<LibraryStore> store = m_store;
    // Written directly instead of through persistSetting(), so there is no wait for a frame and no
    // profile sync request. The shelves loaded with the old key stay until this write has ended.
    co_await store->saveTmdb(credentials);
    // The object may have been disposed or destroyed during the write, so no member is touched
    // before this check.
    if (!alive || isDisposed()) co_return;
    // The next shelf request loads the discovery shelves again with the new key.
    if (m_clients.discovery) m_clients.discovery->clearCache();
    m_tmdbPopularShelf.clear();
    m_tmdbTrendingShelf.clear();
    m_tmdbDiscoveryFingerprint.reset();
    m_tmdbDiscoveryAttempted = false;
    ++m_tmdbDiscoveryStamp;
    notifyListeners();
}

QCoro::Task<bool> LibraryCore::testTmdb() {
    // Client and credentials are copied before the await: the client stays alive, and a key saved
    // meanwhile does not alter the running test.
    const std::shared_ptr<TmdbClient> tmdb = m_clients.tmdb;
    const TmdbCredentials credentials = m_tmdbCredentials;
    try {
        // Thrown inside the try block so that a missing client ends like a failed validation, with
        // a log line and false.
        if (!tmdb) throw ZelvError(QStringLiteral("The TMDB client has not been created yet."));
        co_return co_await tmdb->validate(credentials);
    } catch (const std::exception& e) {
        logE(u"tmdb", u"validate failed: " + QString::fromUtf8(e.what()));
        co_return false;
    }
}

} // namespace zelv
