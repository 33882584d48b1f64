/*
 * Exercises LibraryStore as a whole: what it saves must come back, secrets must stay out of the
 * preference file, and damaged input must never cost stored data. ProfileData holds one value for
 * nearly every section, saveAll() writes them and expectAll() reads them back, so a new section
 * belongs in all three. The other tests plant raw text in prefs or secrets, run a load or save
 * through runTask(), and then look at the raw entries again. Preferences and secrets are shared
 * between stores, so a second LibraryStore with the same profile id sees what the first one wrote.
 */
#include "library_store_test_data.h"
#include "store_test_env.h"

#include "foundation/async/promise.h"
#include "foundation/files/file_id.h"
#include "storage/stores/library_store.h"
#include "storage/stores/sports_prefs_store.h"

#include <QThread>

#include <cstddef>
#include <cstring>
#include <functional>
#include <set>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// Adds nothing to the environment. The tests build their own stores because the profile id is
// often part of what they check.
class LibraryStoreTest : public StoreTestEnv {};

// These are the secret values used in sampleSources() and ProfileData. The search of the
// preference file goes through this list only, so a secret added there has to be added here or it
// won't be looked for.
const char* const kSecrets[] = {"pw-secret-1",   "plex-token-secret-2", "proxy-secret-3", "trakt-secret-4",
                                "trakt-token-5", "trakt-refresh-6",     "simkl-token-7",  "serializd-token-8",
                                "bs-secret-9",   "bs-token-10",         "tmdb-key-11"};

// One source has a password and the other a Plex account token, which covers both kinds of secure
// entry kept per source. Tests rely on the order: element 0 is s1 with the password, element 1 is
// s2 with the token.
QList<IptvSource> sampleSources() {
    return {
        IptvSource::fromJson(
            JsonDocument::parse(
                R"({"id":"s1","name":"Xtream","type":"xtream","createdAt":"2024-01-01T00:00:00.000Z",)"
                R"("serverUrl":"http://x.example:8080","username":"user","password":"pw-secret-1"})")
                .root()
                .toObject()),
        IptvSource::fromJson(
            JsonDocument::parse(
                R"({"id":"s2","name":"Plex","type":"plex","createdAt":"2024-01-02T00:00:00.000Z",)"
                R"("serverUrl":"http://plex.lan:32400","plexAccountToken":"plex-token-secret-2"})")
                .root()
                .toObject()),
    };
}

// Everything a profile keeps, each section away from its default.
struct ProfileData {
    QList<IptvSource> sources = sampleSources();
    ProxySettings proxy{ProxySettings::Fields{.enabled = true,
                                              .type = ProxyType::socks5,
                                              .host = u"proxy.lan"_s,
                                              .port = 1080,
                                              .username = u"pu"_s,
                                              .password = u"proxy-secret-3"_s}};
    DisplaySettings display = fromJsonText<DisplaySettings>(
        R"({"moviesCoverOrientation":"horizontal","showMusicTab":true,"layoutMode":"tv"})");
    MetadataSettings metadata = fromJsonText<MetadataSettings>(
        R"({"enrichMediaServers":true,"wantTraktLink":true,"simklScrobbleEnabled":false})");
    DownloadSettings download = DownloadSettings().copyWith(
        {.downloadAheadCount = 4, .wifiOnly = false, .dvrPadBefore = std::chrono::minutes(2)});
    TrackLanguageSettings trackLanguage = fromJsonText<TrackLanguageSettings>(
        R"({"subtitleLanguage":"fr","audioMode":"preferred","audioLanguage":"de"})");
    SkipSegmentSettings skip{SkipSegmentSettings::Fields{true, false, true}};
    CaptionStyleSettings caption = CaptionStyleSettings::forPreset(CaptionPreset::boxed);
    QList<CustomCaptionFont> fonts{CustomCaptionFont(u"Inter"_s, u"inter.ttf"_s),
                                   CustomCaptionFont(u"Noto Sans"_s)};
    QList<IptvCategory> categories{fromJsonText<IptvCategory>(
        R"({"id":"c1","name":"News","kind":"live","parentId":null,"sourceId":"s1","isAdult":true})")};
    QStringList favoriteChannels{u"ch1"_s, u"ch2"_s};
    QStringList favoriteCategories{u"c1"_s};
    QStringList recentChannels{u"ch2"_s, u"ch1"_s};
    QStringList deepSynced{u"s1"_s};
    QMap<QString, QString> preferredVod{{u"fam1"_s, u"v2"_s}};
    QMap<QString, QString> preferredLive{{u"news"_s, u"ch2"_s}};
    QList<LibraryPlaylist> playlists{fromJsonText<LibraryPlaylist>(
        R"({"id":"pl1","name":"Mine","mediaItemIds":["a","b"],"createdAt":"2024-01-01T00:00:00.000Z",)"
        R"("updatedAt":"2024-01-02T00:00:00.000Z"})")};
    QList<LibraryCollection> collections{fromJsonText<LibraryCollection>(
        R"({"id":"col1","name":"Set","overview":"o","tmdbCollectionId":10,"mediaItemIds":["a"],)"
        R"("createdAt":"2024-01-01T00:00:00.000Z"})")};
    QList<EpgReminder> reminders{fromJsonText<EpgReminder>(
        R"({"id":"r1","mediaItemId":"m1","channelTitle":"C","programTitle":"P","start":"2024-02-01T20:00:00.000Z",)"
        R"("epgChannelId":"c.e","description":"d"})")};
    CatalogBrowsePrefs browse = fromJsonText<CatalogBrowsePrefs>(
        R"({"sort":"titleAsc","hideWatched":false,"includeGenres":["Drama"],"excludeGenres":["Horror"]})");
    MyListUiPrefs myList =
        fromJsonText<MyListUiPrefs>(R"({"kind":"movies","source":"all","sort":"titleAsc"})");
    JsonMap sports = JsonMap::parse(
        R"({"followedLeagueIds":["4328"],"followedTeams":[{"id":"133604","name":"Arsenal"}]})");
    // 70 items here and 65 local ones lie above the 64 at which encodeJson() leaves the calling
    // thread, while the watchlist with 3 lies below, so lists of both sizes go through the round
    // trip.
    QList<MediaItem> history = sampleItems(70);
    // The milliseconds matter: expectAll() compares this mark with identical(), so a format that
    // cut them off would be noticed.
    QMap<QString, DateTime> historyDeleted{{u"gone"_s, DateTime::utc(2024, 5, 1, 10, 20, 30, 123)}};
    QList<MediaItem> watchlist = sampleItems(3, 100);
    QList<MediaItem> localMedia = sampleItems(65, 200);
    QList<MediaItem> downloads{sampleItem(300, MediaOrigin::download)};
    QMap<QString, MediaSegmentBundle> segments{
        {u"k1"_s, MediaSegmentBundle(u"k1"_s, DateTime::utc(2024, 1, 1), {})}};
    QMap<QString, MediaDetails> details{
        {u"d1"_s,
         fromJsonText<MediaDetails>(R"({"id":"d1","title":"Film","year":2001,"genres":["Drama"]})")}};
    QMap<QString, QStringList> knownEpisodes{{u"series-1"_s, {u"e1"_s, u"e2"_s}}};
    QList<MediaItem> pendingRemove{sampleItem(400, MediaOrigin::download)};
    QList<TrackerStatusEntry> statuses{fromJsonText<TrackerStatusEntry>(
        R"({"source":"trakt","status":"planToWatch","title":"The Matrix","tmdbId":603,"year":1999,)"
        R"("updatedAt":"2024-05-01T10:20:30.123Z","moviesOnly":true})")};
    QList<PendingSerializdScrobble> serializdQueue{fromJsonText<PendingSerializdScrobble>(
        R"({"showId":1,"seasonNumber":2,"episodeNumber":3,"title":"T","seasonId":5,"queuedAt":"2024-01-01T00:00:00.000Z"})")};
    // This queue is kept as raw JSON objects, not as a typed record. The nested event shows that
    // inner objects survive as well.
    QList<JsonMap> simklQueue{
        JsonMap::parse(R"({"mediaId":"m","event":{"a":1},"queuedAt":"2024-01-01T00:00:00.000"})")};
    TraktLastActivities traktActivities =
        fromJsonText<TraktLastActivities>(R"({"moviesWatchlistedAt":"2024-01-01T00:00:00.000Z"})");
    JsonMap simklActivities = JsonMap::parse(R"({"tvWatching":"2024-01-01T00:00:00Z","raw":{"x":1}})");
    TraktCredentials trakt = fromJsonText<TraktCredentials>(
        R"({"clientId":"cid","clientSecret":"trakt-secret-4","accessToken":"trakt-token-5",)"
        R"("refreshToken":"trakt-refresh-6","expiresAt":"2025-01-01T00:00:00.000Z"})");
    SimklCredentials simkl =
        fromJsonText<SimklCredentials>(R"({"clientId":"","accessToken":"simkl-token-7"})");
    SerializdCredentials serializd =
        fromJsonText<SerializdCredentials>(R"({"accessToken":"serializd-token-8","username":"me"})");
    BetaseriesCredentials betaseries = fromJsonText<BetaseriesCredentials>(
        R"({"apiKey":"k","apiSecret":"bs-secret-9","accessToken":"bs-token-10","login":"me"})");
    TmdbCredentials tmdb{u"tmdb-key-11"_s};
    // The base for five sync times. saveAll() adds 0 to 4 seconds to it, so the five values differ
    // and a time stored under another service's key would be noticed.
    DateTime stamp = DateTime::utc(2024, 6, 1, 8, 0, 0, 5);
};

// Takes pointers, so the store and the profile must outlive the task; callers ensure it by
// finishing the task with runTask() in the same statement. Values written as literals here, such
// as the modes and speeds, are repeated in expectAll(), and the two must be changed together.
QCoro::Task<> saveAll(LibraryStore* s, const ProfileData* p) {
    co_await s->saveSources(p->sources);
    co_await s->saveProxySettings(p->proxy);
    co_await s->saveDisplaySettings(p->display);
    co_await s->saveMetadataSettings(p->metadata);
    co_await s->saveDownloadSettings(p->download);
    co_await s->saveTrackLanguageSettings(p->trackLanguage);
    co_await s->saveSkipSettings(p->skip);
    co_await s->saveCaptionStyle(p->caption);
    co_await s->saveCustomCaptionFonts(p->fonts);
    co_await s->saveCategories(p->categories);
    co_await s->saveFavoriteChannelIds(p->favoriteChannels);
    co_await s->saveFavoriteCategoryIds(p->favoriteCategories);
    co_await s->saveRecentChannelIds(p->recentChannels);
    co_await s->saveDeepSyncedSourceIds(p->deepSynced);
    co_await s->savePreferredVodVariants(p->preferredVod);
    co_await s->savePreferredLiveQualities(p->preferredLive);
    co_await s->saveMediaServerStreamQuality(MediaServerStreamQuality::low);
    co_await s->saveLiveQualityMode(LiveQualityMode::ask);
    co_await s->saveLiveScrubMode(LiveScrubMode::program);
    const QList<double> speeds{1.0, 2.0};
    co_await s->saveCyclePlaybackSpeeds(speeds);
    co_await s->savePlaylists(p->playlists);
    co_await s->saveCollections(p->collections);
    co_await s->saveEpgReminders(p->reminders);
    co_await s->saveCatalogBrowsePrefs(p->browse);
    co_await s->saveMyListUiPrefs(p->myList);
    co_await s->saveSportsFollows(p->sports);
    co_await s->saveSyncState(u"{\"h\":1}"_s);
    // The blanks are deliberate: expectAll() wants "client-1", so the id must have been trimmed on
    // the way.
    co_await s->savePlexClientId(u" client-1 "_s);
    // Likewise the final slash, which must be gone when the address is read back.
    co_await s->savePlexActiveUrl(u"s2"_s, u"http://plex.lan:32400/"_s);
    co_await s->saveOnboardingCompleted();
    co_await s->saveSoftTrackerSetupDismissed();
    co_await s->saveTrackerLinkPromptDismissed(true);
    co_await s->saveBrowsePanelCollapsed(true);
    co_await s->saveTorrentVpnTipSeen();
    co_await s->saveCastServerTranscodeFallback(true);
    co_await s->saveSoftwareVideoDecoder(true);
    co_await s->saveHistory(p->history);
    co_await s->saveHistoryDeleted(p->historyDeleted);
    co_await s->saveWatchlist(p->watchlist);
    co_await s->saveLocalMedia(p->localMedia);
    co_await s->saveDownloads(p->downloads);
    co_await s->saveSegmentCache(p->segments);
    co_await s->saveDetailsCache(p->details);
    co_await s->saveKnownEpisodeIds(p->knownEpisodes);
    co_await s->savePendingRemoveAfterWatch(p->pendingRemove);
    // The numbers passed for these nine lists differ from one another, and expectAll() builds its
    // expected items from the same numbers.
    co_await s->saveTraktWatchlist(sampleItems(2, 500));
    co_await s->saveSimklPlanToWatch(sampleItems(2, 510));
    co_await s->saveSimklWatching(sampleItems(2, 520));
    co_await s->saveSerializdWatchlist(sampleItems(2, 530));
    co_await s->saveSerializdWatching(sampleItems(2, 540));
    co_await s->saveBetaseriesPlan(sampleItems(2, 550));
    co_await s->saveBetaseriesWatching(sampleItems(2, 560));
    co_await s->saveLetterboxdWatchlist(sampleItems(2, 570));
    co_await s->savePlexWatchlist(sampleItems(2, 580));
    co_await s->saveTrackerStatuses(p->statuses);
    co_await s->savePendingSerializdScrobbles(p->serializdQueue);
    co_await s->savePendingSimklScrobbles(p->simklQueue);
    co_await s->saveTraktLastSyncAt(p->stamp);
    co_await s->saveSimklLastSyncAt(p->stamp.addSeconds(1));
    co_await s->saveSerializdLastSyncAt(p->stamp.addSeconds(2));
    co_await s->saveBetaseriesLastSyncAt(p->stamp.addSeconds(3));
    co_await s->saveLetterboxdLastImportAt(p->stamp.addSeconds(4));
    co_await s->saveTraktLastActivities(p->traktActivities);
    co_await s->saveSimklActivities(p->simklActivities);
    co_await s->saveSimklSyncDateFrom(u"2024-06-01"_s);
    co_await s->saveTrakt(p->trakt);
    co_await s->saveSimkl(p->simkl);
    co_await s->saveSerializd(p->serializd);
    co_await s->saveBetaseries(p->betaseries);
    co_await s->saveTmdb(p->tmdb);
}

// Turns the values into their JSON text, so that maps of records can be compared with plain
// equality. Keys are compared too, which means that an entry too many or too few shows up as a
// difference.
template <typename K, typename V> std::map<QString, std::string> jsonMapOf(const QMap<K, V>& m) {
    std::map<QString, std::string> out;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out[it.key()] = it.value().toJson();
    return out;
}

// Uses only EXPECT checks, because the ASSERT macros contain a plain return, which a coroutine
// can't have. Where a later line depends on an earlier check, the condition has to be tested by
// hand.
QCoro::Task<> expectAll(LibraryStore* s, const ProfileData* p) {
    EXPECT_EQ(jsonOf(co_await s->loadSources()), jsonOf(p->sources));
    EXPECT_EQ(jsonOf(co_await s->loadProxySettings()), jsonOf(p->proxy));
    EXPECT_EQ(jsonOf(co_await s->loadDisplaySettings()), jsonOf(p->display));
    EXPECT_EQ(jsonOf(co_await s->loadMetadataSettings()), jsonOf(p->metadata));
    EXPECT_EQ(jsonOf(co_await s->loadDownloadSettings()), jsonOf(p->download));
    EXPECT_EQ(jsonOf(co_await s->loadTrackLanguageSettings()), jsonOf(p->trackLanguage));
    EXPECT_EQ(jsonOf(co_await s->loadSkipSettings()), jsonOf(p->skip));
    EXPECT_EQ(jsonOf(co_await s->loadCaptionStyle()), jsonOf(p->caption));
    EXPECT_EQ(jsonOf(co_await s->loadCustomCaptionFonts()), jsonOf(p->fonts));
    EXPECT_EQ(jsonOf(co_await s->loadCategories()), jsonOf(p->categories));
    EXPECT_EQ(co_await s->loadFavoriteChannelIds(), p->favoriteChannels);
    EXPECT_EQ(co_await s->loadFavoriteCategoryIds(), p->favoriteCategories);
    EXPECT_EQ(co_await s->loadRecentChannelIds(), p->recentChannels);
    EXPECT_EQ(co_await s->loadDeepSyncedSourceIds(), p->deepSynced);
    EXPECT_EQ(co_await s->loadPreferredVodVariants(), p->preferredVod);
    EXPECT_EQ(co_await s->loadPreferredLiveQualities(), p->preferredLive);
    EXPECT_EQ(co_await s->loadMediaServerStreamQuality(), MediaServerStreamQuality::low);
    EXPECT_EQ(co_await s->loadLiveQualityMode(), LiveQualityMode::ask);
    EXPECT_EQ(co_await s->loadLiveScrubMode(), LiveScrubMode::program);
    const QList<double> speeds{1.0, 2.0};
    EXPECT_EQ(co_await s->loadCyclePlaybackSpeeds(), speeds);
    EXPECT_EQ(jsonOf(co_await s->loadPlaylists()), jsonOf(p->playlists));
    EXPECT_EQ(jsonOf(co_await s->loadCollections()), jsonOf(p->collections));
    EXPECT_EQ(jsonOf(co_await s->loadEpgReminders()), jsonOf(p->reminders));
    EXPECT_EQ(jsonOf(co_await s->loadCatalogBrowsePrefs()), jsonOf(p->browse));
    EXPECT_EQ(jsonOf(co_await s->loadMyListUiPrefs()), jsonOf(p->myList));
    EXPECT_EQ((co_await s->loadSportsFollows()).toJsonText(), p->sports.toJsonText());
    EXPECT_EQ(co_await s->loadSyncState(), u"{\"h\":1}"_s);
    EXPECT_EQ(co_await s->loadPlexClientId(), u"client-1"_s);
    EXPECT_EQ(co_await s->loadPlexActiveUrl(u"s2"_s), u"http://plex.lan:32400"_s);
    EXPECT_TRUE(co_await s->loadOnboardingCompleted());
    EXPECT_TRUE(co_await s->loadSoftTrackerSetupDismissed());
    EXPECT_TRUE(co_await s->loadTrackerLinkPromptDismissed());
    EXPECT_TRUE(co_await s->loadBrowsePanelCollapsed());
    EXPECT_TRUE(co_await s->loadTorrentVpnTipSeen());
    EXPECT_TRUE(co_await s->loadCastServerTranscodeFallback());
    EXPECT_TRUE(co_await s->loadSoftwareVideoDecoder());
    EXPECT_EQ(jsonOf(co_await s->loadHistory()), jsonOf(p->history));
    const auto deleted = co_await s->loadHistoryDeleted();
    EXPECT_EQ(deleted.keys(), p->historyDeleted.keys());
    // Keys are compared first and the date separately with identical(), the stricter comparison.
    EXPECT_TRUE(deleted.value(u"gone"_s).identical(p->historyDeleted.value(u"gone"_s)));
    EXPECT_EQ(jsonOf(co_await s->loadWatchlist()), jsonOf(p->watchlist));
    EXPECT_EQ(jsonOf(co_await s->loadLocalMedia()), jsonOf(p->localMedia));
    EXPECT_EQ(jsonOf(co_await s->loadDownloads()), jsonOf(p->downloads));
    EXPECT_EQ(jsonMapOf(co_await s->loadSegmentCache()), jsonMapOf(p->segments));
    EXPECT_EQ(jsonMapOf(co_await s->loadDetailsCache()), jsonMapOf(p->details));
    EXPECT_EQ(co_await s->loadKnownEpisodeIds(), p->knownEpisodes);
    EXPECT_EQ(jsonOf(co_await s->loadPendingRemoveAfterWatch()), jsonOf(p->pendingRemove));
    EXPECT_EQ(jsonOf(co_await s->loadTraktWatchlist()), jsonOf(sampleItems(2, 500)));
    EXPECT_EQ(jsonOf(co_await s->loadSimklPlanToWatch()), jsonOf(sampleItems(2, 510)));
    EXPECT_EQ(jsonOf(co_await s->loadSimklWatching()), jsonOf(sampleItems(2, 520)));
    EXPECT_EQ(jsonOf(co_await s->loadSerializdWatchlist()), jsonOf(sampleItems(2, 530)));
    EXPECT_EQ(jsonOf(co_await s->loadSerializdWatching()), jsonOf(sampleItems(2, 540)));
    EXPECT_EQ(jsonOf(co_await s->loadBetaseriesPlan()), jsonOf(sampleItems(2, 550)));
    EXPECT_EQ(jsonOf(co_await s->loadBetaseriesWatching()), jsonOf(sampleItems(2, 560)));
    EXPECT_EQ(jsonOf(co_await s->loadLetterboxdWatchlist()), jsonOf(sampleItems(2, 570)));
    EXPECT_EQ(jsonOf(co_await s->loadPlexWatchlist()), jsonOf(sampleItems(2, 580)));
    EXPECT_EQ(jsonOf(co_await s->loadTrackerStatuses()), jsonOf(p->statuses));
    EXPECT_EQ(jsonOf(co_await s->loadPendingSerializdScrobbles()), jsonOf(p->serializdQueue));
    const QList<JsonMap> simklQueue = co_await s->loadPendingSimklScrobbles();
    EXPECT_EQ(simklQueue.size(), 1);
    // The size check above doesn't stop the function, so the index needs its own guard.
    if (!simklQueue.isEmpty()) {
        EXPECT_EQ(simklQueue[0].toJsonText(), p->simklQueue[0].toJsonText());
    }
    EXPECT_EQ(co_await s->loadTraktLastSyncAt(), p->stamp);
    EXPECT_EQ(co_await s->loadSimklLastSyncAt(), p->stamp.addSeconds(1));
    EXPECT_EQ(co_await s->loadSerializdLastSyncAt(), p->stamp.addSeconds(2));
    EXPECT_EQ(co_await s->loadBetaseriesLastSyncAt(), p->stamp.addSeconds(3));
    EXPECT_EQ(co_await s->loadLetterboxdLastImportAt(), p->stamp.addSeconds(4));
    const auto trakt = co_await s->loadTraktLastActivities();
    // The optional is tested before it is used, so a section that wasn't stored fails the check
    // instead of being dereferenced.
    EXPECT_TRUE(trakt && trakt->toJson() == p->traktActivities.toJson());
    const auto simkl = co_await s->loadSimklActivities();
    EXPECT_TRUE(simkl && simkl->toJsonText() == p->simklActivities.toJsonText());
    EXPECT_EQ(co_await s->loadSimklSyncDateFrom(), u"2024-06-01"_s);
    EXPECT_EQ(jsonOf(co_await s->loadTrakt()), jsonOf(p->trakt));
    EXPECT_EQ(jsonOf(co_await s->loadSimkl()), jsonOf(p->simkl));
    EXPECT_EQ(jsonOf(co_await s->loadSerializd()), jsonOf(p->serializd));
    EXPECT_EQ(jsonOf(co_await s->loadBetaseries()), jsonOf(p->betaseries));
    EXPECT_EQ(jsonOf(co_await s->loadTmdb()), jsonOf(p->tmdb));
}

// Memory secrets whose write of one key waits until the test opens the gate.
class GatedSecretStore final : public SecretStore {
public:
    // Shares the inner store with the test, which can peek there at what has really been written
    // while the gate is still closed.
    explicit GatedSecretStore(std::shared_ptr<MemorySecretStore> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<SecretRead> readEntry(QString key) override { return m_inner->readEntry(std::move(key)); }
    // Both texts are taken by value, so they live in the coroutine's frame and are still there
    // when it resumes after the wait. The value reaches the inner store only after the gate has
    // opened; until then it isn't visible to anyone.
    QCoro::Task<> write(QString key, QString value) override {
        if (key == gateKey) {
            ++heldWrites;
            // Announced before waiting, not after. The test opens the gate only once it has seen
            // this, so the other order would leave both sides waiting for each other.
            reached.complete();
            co_await gate;
        }
        co_await m_inner->write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(std::move(key)); }
    // Compared with the full key, profile prefix included. Writes of other keys, and all reads and
    // removals, pass straight through.
    QString gateKey;
    Promise<> reached;
    Promise<> gate;
    // Lets the test check that exactly one write is being held when it destroys the store.
    int heldWrites = 0;

private:
    std::shared_ptr<MemorySecretStore> m_inner;
};

// Wraps a promise in a task, the form that runTask() waits for.
QCoro::Task<> arrival(Promise<> promise) {
    co_await promise;
}

// Drops the result, so that a load fits where a Task without a value is expected. The task is
// taken by value and so stays alive in this frame until it has finished.
template <typename T> QCoro::Task<> withoutValue(QCoro::Task<T> task) {
    co_await std::move(task);
}

} // namespace

TEST_F(LibraryStoreTest, EverySectionSurvivesReopeningTheStoreFromDisk) {
    // The default profile stores under bare keys and p7 under prefixed ones, so both forms of
    // every key go through the file.
    for (const QString& id : {u"default"_s, u"p7"_s}) {
        SCOPED_TRACE(id.toStdString());
        openDiskPrefs();
        const ProfileData profile;
        {
            // The first store ends with its scope, so nothing it remembers can help the reopened
            // one.
            LibraryStore store(id);
            runTask(saveAll(&store, &profile));
        }
        // Closing and opening again forces the preferences to come from the file. Without it the
        // values could be answered from memory and the test would prove little.
        closeDiskPrefs();
        openDiskPrefs();
        LibraryStore reopened(id);
        runTask(expectAll(&reopened, &profile));
        closeDiskPrefs();
        // The next profile must start with no preferences; otherwise the entries of this one would
        // still be in its file.
        QFile::remove(prefsPath());
    }
}

TEST_F(LibraryStoreTest, SecretsNeverReachThePreferenceFile) {
    openDiskPrefs();
    const ProfileData profile;
    {
        LibraryStore store(u"p7"_s);
        runTask(saveAll(&store, &profile));
    }
    // Closed before the bytes are read, so that the file holds what was saved.
    closeDiskPrefs();
    const QByteArray bytes = prefsFileBytes();
    // An empty file would contain no secrets either, and the checks below would pass for the wrong
    // reason.
    ASSERT_GT(bytes.size(), 0);
    // The sections are there (so the file was read), the secrets are not, in any encoding.
    EXPECT_FALSE(bytes.contains("proxy.lan")); // the proxy record lives in secure storage whole
    EXPECT_TRUE(bytes.contains("x.example"));
    for (const char* secret : kSecrets) {
        const QString s = QString::fromLatin1(secret);
        EXPECT_FALSE(bytes.contains(s.toUtf8())) << secret;
        // Looks at the same text as UTF-16 in memory order, two bytes per unit: "pw-secret-1" has
        // 11 characters and so gives 22 bytes. A search for UTF-8 alone would overlook a file that
        // stores QString data directly.
        const QByteArray utf16(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        EXPECT_FALSE(bytes.contains(utf16)) << secret;
    }
    // The other half of the proof: the secrets weren't just lost. Their keys are made of the
    // profile prefix, the kind of secret and the source id.
    EXPECT_EQ(secrets->peek(u"profile.p7.iptv_source_password.s1"_s), u"pw-secret-1"_s);
    EXPECT_EQ(secrets->peek(u"profile.p7.iptv_source_plex_account.s2"_s), u"plex-token-secret-2"_s);
    EXPECT_TRUE(secrets->peek(u"profile.p7.network_proxy"_s)->contains(u"proxy-secret-3"_s));
}

TEST_F(LibraryStoreTest, LegacyClearTextPasswordMovesIntoSecureStorage) {
    // An older version kept the password inside the section.
    JsonWriter w;
    w.beginArray();
    // Secrets::include writes the password into the JSON itself, which gives the old form of the
    // section.
    sampleSources()[0].writeJson(w, IptvSource::Secrets::include);
    w.endArray();
    runTask(prefs->setString(u"iptv_sources"_s, QString::fromStdString(w.take())));
    // Confirms the starting point; without the clear text the later check for its absence would
    // mean nothing.
    ASSERT_TRUE(prefs->getString(u"iptv_sources"_s)->contains(u"pw-secret-1"_s));

    LibraryStore store(u""_s);
    // The load itself does the move: it returns the password, writes the secure entry and rewrites
    // the section without it. The updated_at key checked below shows that this rewrite counts as a
    // change of the section.
    const QList<IptvSource> loaded = runTask(store.loadSources());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].password(), u"pw-secret-1"_s);
    EXPECT_EQ(secrets->peek(u"iptv_source_password.s1"_s), u"pw-secret-1"_s);
    EXPECT_FALSE(prefs->getString(u"iptv_sources"_s)->contains(u"pw-secret-1"_s));
    EXPECT_TRUE(prefs->containsKey(u"iptv_sources_updated_at"_s));
    // The next load reads it from secure storage.
    EXPECT_EQ(runTask(LibraryStore(u"default"_s).loadSources())[0].password(), u"pw-secret-1"_s);
}

TEST_F(LibraryStoreTest, StoredSecretWinsOverAnOlderCopyInTheSection) {
    JsonWriter w;
    w.beginArray();
    // The section says "stale-copy" and secure storage says "pw-secret-1". Moving the section's
    // copy as in the test above would overwrite the newer password, so an existing secure entry
    // must win while the clear text is still removed.
    sampleSources()[0].copyWith({.password = u"stale-copy"_s}).writeJson(w, IptvSource::Secrets::include);
    w.endArray();
    runTask(prefs->setString(u"iptv_sources"_s, QString::fromStdString(w.take())));
    runTask(secrets->write(u"iptv_source_password.s1"_s, u"pw-secret-1"_s));
    LibraryStore store(u""_s);
    EXPECT_EQ(runTask(store.loadSources())[0].password(), u"pw-secret-1"_s);
    EXPECT_FALSE(prefs->getString(u"iptv_sources"_s)->contains(u"stale-copy"_s));
    EXPECT_EQ(secrets->peek(u"iptv_source_password.s1"_s), u"pw-secret-1"_s);
}

TEST_F(LibraryStoreTest, SourceListEdgeCases) {
    LibraryStore store(u"p1"_s);
    // Absent: empty, and no secure entry is read.
    int notices = 0;
    SecretStore::setUnavailableListener([&](const QString&) { ++notices; });
    // With secure storage unavailable, a read would reach the listener and raise the count, so
    // zero notices proves that no read was tried.
    secrets->setUnavailableForTesting(u"would be noticed"_s);
    EXPECT_TRUE(runTask(store.loadSources()).isEmpty());
    EXPECT_EQ(notices, 0);
    secrets->setUnavailableForTesting(std::nullopt);
    // The listener refers to a local variable of this test and must not outlive it.
    SecretStore::setUnavailableListener({});

    // An empty password deletes the entry; a non-Plex source's token entry is deleted.
    runTask(secrets->write(u"profile.p1.iptv_source_password.s1"_s, u"old"_s));
    runTask(secrets->write(u"profile.p1.iptv_source_plex_account.s1"_s, u"old-token"_s));
    runTask(
        store.saveSources({sampleSources()[0].copyWith({.password = u""_s, .plexAccountToken = u"t"_s})}));
    EXPECT_EQ(secrets->peek(u"profile.p1.iptv_source_password.s1"_s), std::nullopt);
    EXPECT_EQ(secrets->peek(u"profile.p1.iptv_source_plex_account.s1"_s), std::nullopt);

    // An element of an unknown type is dropped and the section rewritten without it.
    const QString text = prefs->getString(u"profile.p1.iptv_sources"_s).value();
    QString withUnknown = text;
    // Position 1 is just behind the opening bracket. The inserted object brings its own comma, so
    // the text stays well-formed and only the type is at fault.
    withUnknown.insert(1, u"{\"id\":\"z\",\"name\":\"Z\",\"type\":\"gopher\"},"_s);
    runTask(prefs->setString(u"profile.p1.iptv_sources"_s, withUnknown));
    EXPECT_EQ(runTask(store.loadSources()).size(), 1);
    EXPECT_FALSE(prefs->getString(u"profile.p1.iptv_sources"_s)->contains(u"gopher"_s));
    // ... but not before its text was kept aside.
    const QStringList copies = prefs->keys(u"profile.p1.iptv_sources.damaged-"_s);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(prefs->getString(copies[0]), withUnknown);

    // deleteSourcePassword removes both entries and the Plex address.
    runTask(store.saveSources(sampleSources()));
    runTask(store.savePlexActiveUrl(u"s2"_s, u"http://plex.lan:32400"_s));
    runTask(store.deleteSourcePassword(u"s2"_s));
    EXPECT_EQ(secrets->peek(u"profile.p1.iptv_source_plex_account.s2"_s), std::nullopt);
    EXPECT_EQ(runTask(store.loadPlexActiveUrl(u"s2"_s)), std::nullopt);
    // Deleting the entries of a source that was never stored is no error.
    runTask(store.deleteSourcePassword(u"never"_s));
}

TEST_F(LibraryStoreTest, UnreadableSecretsNeverCostTheStoredPasswords) {
    LibraryStore store(u""_s);
    runTask(store.saveSources(sampleSources()));
    // From here on reads of secrets fail, though the entries themselves are still in place.
    secrets->setUnavailableForTesting(u"locked"_s);
    // The list still loads, without its secrets.
    const QList<IptvSource> loaded = runTask(store.loadSources());
    ASSERT_EQ(loaded.size(), 2);
    // An unset password means "not known", which is different from an empty one. Saving an unset
    // one leaves the entry alone, while saving an empty one deletes it.
    EXPECT_EQ(loaded[0].password(), std::nullopt);
    // Saving those password-less sources (during the outage, and after it) keeps the entries.
    runTask(store.saveSources(loaded));
    secrets->setUnavailableForTesting(std::nullopt);
    // The second save matters by itself: secure storage works again, so a deletion would now
    // succeed if the absent password were taken for a removed one.
    runTask(store.saveSources(loaded));
    EXPECT_EQ(secrets->peek(u"iptv_source_password.s1"_s), u"pw-secret-1"_s);
    EXPECT_EQ(secrets->peek(u"iptv_source_plex_account.s2"_s), u"plex-token-secret-2"_s);
    EXPECT_EQ(runTask(store.loadSources())[0].password(), u"pw-secret-1"_s);
}

// A library's store goes when the library does, while a save it started may still be writing:
// the save finishes from what it holds and lands, and never reads the store again.
TEST_F(LibraryStoreTest, ASaveStillWritingWhenItsStoreGoesLandsWithoutTheStore) {
    // Gives the stored list with its secrets in clear text, so that the load among the cases below
    // has something to move and reaches the gated write.
    const auto clearTextList = [] {
        JsonWriter w;
        w.beginArray();
        for (const IptvSource& source : sampleSources())
            source.writeJson(w, IptvSource::Secrets::include);
        w.endArray();
        return QString::fromStdString(w.take());
    };
    struct Case {
        const char* name;
        // Starts the work and hands back the running task without waiting for it, so that the
        // store can be destroyed in between.
        std::function<QCoro::Task<>(LibraryStore&)> start;
    };
    const Case cases[] = {
        {"a save of the list", [](LibraryStore& store) { return store.saveSources(sampleSources()); }},
        {"a load that moves clear-text passwords",
         [](LibraryStore& store) { return withoutValue(store.loadSources()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with empty preferences and secrets; entries left by the first would
        // make the second pass by themselves.
        useMemoryPrefs();
        secrets = std::make_shared<MemorySecretStore>();
        auto gated = std::make_shared<GatedSecretStore>(secrets);
        gated->gateKey = u"profile.p1.iptv_source_password.s1"_s;
        SecretStore::setInstance(gated);
        runTask(prefs->setString(u"profile.p1.iptv_sources"_s, clearTextList()));

        // Raw, correctly aligned memory that the test owns. The store can be destroyed while its
        // bytes remain accessible, so they can be overwritten without touching freed memory.
        alignas(LibraryStore) std::byte place[sizeof(LibraryStore)];
        auto* store = new (place) LibraryStore(u"p1"_s);
        // A QCoro task starts running when it is called, so the work has already begun here,
        // before anything waits for it.
        QCoro::Task<> held = c.start(*store);
        // Returns once the password write stands at the gate, which places the destruction below
        // in the middle of the save.
        runTask(arrival(gated->reached));
        ASSERT_EQ(gated->heldWrites, 1);
        // An object made with placement new isn't destroyed by itself, so the destructor is called
        // by hand, while the task is still suspended.
        store->~LibraryStore();
        // A freed block is soon someone else's: what the store held is gone.
        std::memset(place, 0, sizeof place);
        // Only now does the save go on, after the store has gone. Whatever it still needs, such as
        // the key prefix, must be in its own frame; the checks below look for entries under the
        // full "profile.p1." names.
        gated->gate.complete();
        runTask(std::move(held));

        EXPECT_EQ(secrets->peek(u"profile.p1.iptv_source_password.s1"_s), u"pw-secret-1"_s);
        EXPECT_EQ(secrets->peek(u"profile.p1.iptv_source_plex_account.s2"_s), u"plex-token-secret-2"_s);
        EXPECT_FALSE(prefs->getString(u"profile.p1.iptv_sources"_s)->contains(u"pw-secret-1"_s));
        EXPECT_TRUE(prefs->containsKey(u"profile.p1.iptv_sources_updated_at"_s));
        // A new store for the same profile must find a complete list, not just single entries.
        const QList<IptvSource> loaded = runTask(LibraryStore(u"p1"_s).loadSources());
        ASSERT_EQ(loaded.size(), 2);
        EXPECT_EQ(loaded[0].password(), u"pw-secret-1"_s);
        // Takes the gated store out of use, so that what follows works on plain memory secrets
        // again.
        SecretStore::setInstance(secrets);
    }
}

TEST_F(LibraryStoreTest, DamagedSectionIsReportedKeptAndNotOverwritten) {
    LibraryStore store(u"p1"_s);
    // Three kinds of damage are used below: this text cut off early, a long one that never closes,
    // and "[1,2]", which is valid JSON but a list where the display settings need an object.
    const QString garbage = u"[{\"id\":\"x\", truncated"_s;
    const QString longGarbage = u"[{\"id\":\"y\",\"title\":\""_s + QString(40000, u'a'); // never closed
    struct Case {
        QString section;
        QString text;
    };
    for (const Case& c : {Case{u"watch_history"_s, garbage}, Case{u"watchlist"_s, longGarbage},
                          Case{u"display_settings"_s, u"[1,2]"_s}, Case{u"media_details_cache"_s, garbage}}) {
        runTask(prefs->setString(u"profile.p1."_s + c.section, c.text));
    }
    // For these sections damage isn't an error to the caller: lists and caches load as empty and
    // settings as their defaults. The source list in the next test behaves differently.
    EXPECT_TRUE(runTask(store.loadHistory()).isEmpty());
    EXPECT_TRUE(runTask(store.loadWatchlist()).isEmpty());
    EXPECT_EQ(runTask(store.loadDisplaySettings()).toJson(), DisplaySettings().toJson());
    EXPECT_TRUE(runTask(store.loadDetailsCache()).isEmpty());
    // One report for each of the four damaged sections.
    EXPECT_EQ(damageReports().size(), 4u);
    for (const Case& c : {Case{u"watch_history"_s, garbage}, Case{u"watchlist"_s, longGarbage},
                          Case{u"display_settings"_s, u"[1,2]"_s}, Case{u"media_details_cache"_s, garbage}}) {
        SCOPED_TRACE(c.section.toStdString());
        EXPECT_EQ(prefs->getString(u"profile.p1."_s + c.section), c.text); // the load changed nothing
        const QStringList copies = prefs->keys(u"profile.p1."_s + c.section + u".damaged-"_s);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(prefs->getString(copies[0]), c.text);
    }
    // Loading again makes no second copy; a save replaces the section but not the copy.
    runTask(store.loadHistory());
    EXPECT_EQ(prefs->keys(u"profile.p1.watch_history.damaged-"_s).size(), 1);
    runTask(store.saveHistory(sampleItems(2)));
    EXPECT_EQ(runTask(store.loadHistory()).size(), 2);
    // The copy still holds the first text after the section has been replaced, so the damaged data
    // can be recovered later.
    EXPECT_EQ(prefs->getString(prefs->keys(u"profile.p1.watch_history.damaged-"_s)[0]), garbage);
}

TEST_F(LibraryStoreTest, DamagedSourceListFailsInsteadOfLoadingEmpty) {
    // A text cut off, an object instead of a list, and a list without a single object in it. All
    // three must throw, because a caller that took them for "no sources" could save an empty list
    // over them.
    for (const QString& text : {u"[{\"id\":"_s, u"{\"not\":\"a list\"}"_s, u"[1, 2]"_s}) {
        SCOPED_TRACE(text.toStdString());
        runTask(prefs->setString(u"iptv_sources"_s, text));
        LibraryStore store(u""_s);
        EXPECT_THROW(runTask(store.loadSources()), UnreadableSectionError);
        EXPECT_EQ(prefs->getString(u"iptv_sources"_s), text);
        EXPECT_EQ(prefs->keys(u"iptv_sources.damaged-"_s).size(), 1);
        // The section is damaged anew in the next round, which again expects exactly one copy.
        for (const QString& k : prefs->keys(u"iptv_sources.damaged-"_s))
            runTask(prefs->remove(k));
    }
    // A well-formed empty list is a real answer and loads without an error.
    runTask(prefs->setString(u"iptv_sources"_s, u"[]"_s));
    EXPECT_TRUE(runTask(LibraryStore(u""_s).loadSources()).isEmpty());
}

// A pin list holding a value of another kind is unreadable, not empty, and stays as it was; an
// id list without that rule still reads as empty.
TEST_F(LibraryStoreTest, APinListOfTheWrongKindFailsInsteadOfLoadingEmpty) {
    LibraryStore store(u""_s);
    struct Case {
        QString key;
        std::function<QCoro::Task<QStringList>()> load;
        // True where the wrong kind must throw, false where it reads as an empty list.
        bool fails;
    };
    const Case cases[] = {
        {u"favorite_channel_ids"_s, [&] { return store.loadFavoriteChannelIds(); }, true},
        {u"recent_channel_ids"_s, [&] { return store.loadRecentChannelIds(); }, true},
        {u"favorite_category_ids"_s, [&] { return store.loadFavoriteCategoryIds(); }, true},
        {u"deep_synced_sources"_s, [&] { return store.loadDeepSyncedSourceIds(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // A plain text is stored under a key that should hold a list of texts. It looks like two
        // ids with a comma between them, but must not be split into them.
        runTask(prefs->setString(c.key, u"ch-1,ch-2"_s));
        if (c.fails)
            EXPECT_THROW(runTask(c.load()), UnreadableSectionError);
        else
            EXPECT_TRUE(runTask(c.load()).isEmpty());
        EXPECT_EQ(prefs->getString(c.key), u"ch-1,ch-2"_s);
        // After the key has been given a proper list the same store loads it, so an earlier
        // failure isn't remembered.
        runTask(prefs->setStringList(c.key, {u"ch-1"_s}));
        EXPECT_EQ(runTask(c.load()), QStringList{u"ch-1"_s});
    }
}

TEST_F(LibraryStoreTest, AnElementThatIsNoSourceIsKeptAsideAndReported) {
    LibraryStore store(u""_s);
    runTask(store.saveSources({sampleSources()[0]}));
    // The text of a well-formed section with one source, used as the base into which bad elements
    // are inserted.
    const QString one = prefs->getString(u"iptv_sources"_s).value();
    struct Case {
        const char* name;
        QString text;
        // How many sources must be left after the load.
        qsizetype loaded;
    } cases[] = {
        {"the only element", u"[{\"id\":5}]"_s, 0},
        {"beside a good source", QString(one).insert(1, u"{\"id\":5},"_s), 1},
        {"without a type", QString(one).insert(1, u"{\"id\":\"n\",\"name\":\"N\"},"_s), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& k : prefs->keys(u"iptv_sources.damaged-"_s))
            runTask(prefs->remove(k));
        // Reports add up over the whole test, so each case compares with the count taken just
        // before it.
        const size_t reportsBefore = damageReports().size();
        runTask(prefs->setString(u"iptv_sources"_s, c.text));
        EXPECT_EQ(runTask(store.loadSources()).size(), c.loaded);
        EXPECT_EQ(damageReports().size(), reportsBefore + 1);
        const QStringList copies = prefs->keys(u"iptv_sources.damaged-"_s);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(prefs->getString(copies[0]), c.text);
    }
}

TEST_F(LibraryStoreTest, OneBadItemCostsOnlyThatItem) {
    LibraryStore store(u""_s);
    runTask(store.saveWatchlist(sampleItems(3)));
    QString text = prefs->getString(u"watchlist"_s).value();
    // The title is a number where a text is expected. Of the four elements now in the list the
    // three saved ones must load, and the original text is kept aside once.
    text.insert(1, u"{\"id\":\"broken\",\"title\":7},"_s);
    runTask(prefs->setString(u"watchlist"_s, text));
    EXPECT_EQ(runTask(store.loadWatchlist()).size(), 3);
    EXPECT_EQ(prefs->keys(u"watchlist.damaged-"_s).size(), 1);
}

TEST_F(LibraryStoreTest, ProfileIdsThatCouldEscapeAreRefused) {
    // Ids become parts of preference keys and of folder names, so separators, dots and line breaks
    // are refused, and so is an id of 65 letters, by its length alone. The constructor throws, so
    // no store with such an id can exist.
    for (const QString& id : {u"../x"_s, u"a/b"_s, u"a.b"_s, u"x\ny"_s, QString(65, u'p')})
        EXPECT_THROW(LibraryStore{id}, InvalidFileIdError) << id.toStdString();
    // The refusal left no preference key behind.
    EXPECT_EQ(prefs->keys().size(), 0);
    EXPECT_FALSE(QFileInfo::exists(tmpPath() + u"/docs/x"_s));
}

TEST_F(LibraryStoreTest, KeySchemeSeparatesProfiles) {
    LibraryStore empty(u""_s), def(u"default"_s), upper(u"Default"_s), p7(u"p7"_s);
    EXPECT_EQ(empty.profileId(), u"default"_s);
    EXPECT_EQ(empty.keyPrefix(), QString());
    // Ids are case-sensitive: "Default" is an ordinary profile with its own prefix, not another
    // spelling of the default one.
    EXPECT_EQ(upper.keyPrefix(), u"profile.Default."_s);
    // Secure entries follow the same scheme as preferences: prefixed for p7 and bare for the
    // default profile.
    EXPECT_EQ(p7.secureKey(u"trakt_credentials"_s), u"profile.p7.trakt_credentials"_s);
    EXPECT_EQ(def.secureKey(u"trakt_credentials"_s), u"trakt_credentials"_s);
    runTask(empty.saveDisplaySettings(fromJsonText<DisplaySettings>(R"({"showMusicTab":true})")));
    EXPECT_TRUE(prefs->containsKey(u"display_settings"_s));
    // Another object of the same profile sees it; another profile doesn't.
    EXPECT_TRUE(runTask(def.loadDisplaySettings()).toJson() != DisplaySettings().toJson());
    EXPECT_EQ(runTask(upper.loadDisplaySettings()).toJson(), DisplaySettings().toJson());
    // The sports key is one device-wide entry.
    SportsPrefsStore sports;
    // Blanks around the key are trimmed on saving. The entry is read below under a name without a
    // profile prefix.
    runTask(sports.saveApiKey(u"  sports-key-123 "_s));
    EXPECT_EQ(secrets->peek(u"sports_thesportsdb_api_key"_s), u"sports-key-123"_s);
    EXPECT_EQ(runTask(sports.loadApiKey()), u"sports-key-123"_s);
}

TEST_F(LibraryStoreTest, LargeListsAreEncodedOffTheLoop) {
    // The two values on either side of the limit: 63 elements are still encoded on the calling
    // thread, and 64 go to another one.
    for (const qsizetype count : {qsizetype(63), qsizetype(64)}) {
        QThread* ranOn = nullptr;
        // The writer gives "[]" in both rounds. Only the count passed as second argument decides
        // where it runs, so the caller has to pass a truthful one.
        const QString text = runTask(LibraryStore::encodeJson(
            [&ranOn](JsonWriter& w) {
                ranOn = QThread::currentThread();
                w.beginArray().endArray();
            },
            count));
        EXPECT_EQ(text, u"[]"_s);
        // Both sides are booleans: for 63 the threads must be equal, and for 64 they must differ.
        EXPECT_EQ(ranOn == QThread::currentThread(), count == 63) << count;
    }
    EXPECT_TRUE(runTask(LibraryStore::decodeMapList(QString())).isEmpty());
    // Elements that aren't objects are skipped, so only the middle one of the three remains.
    const QList<JsonMap> maps = runTask(LibraryStore::decodeMapList(u"[1,{\"a\":1},\"x\"]"_s));
    ASSERT_EQ(maps.size(), 1);
    EXPECT_EQ(maps[0].toJsonText(), "{\"a\":1}");
}
