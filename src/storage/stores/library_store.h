#pragma once

// The per-profile persistence facade of the library. Every small record of a profile (sources,
// settings, lists, flags, tracker state) is one section in the process-wide preference store
// under the profile's prefix ("profile.<id>." — none for "default"); every secret is one entry
// in secure storage under the same prefix; large caches are files in the profile's folder.
// Several store objects for one profile may exist at once: they all read and write through
// the one preference store and its cache, so a section saved through one is seen by the next
// load through any other. A save replaces the whole section.
//
// Stored data that can't be decoded is copied aside ("<section>.damaged-<time>") and reported
// before a load gives its default, so a later save never destroys the only copy. The source
// list is never "empty" because it was unreadable: its load fails instead.
//
// All operations run on the event loop; lists of 64 entries or more are encoded, and texts of
// 32768 characters or more decoded, on worker threads.

#include "base/date_time.h"
#include "foundation/async/shared_task.h"
#include "foundation/files/json_map.h"
#include "models/betaseries_credentials.h"
#include "models/caption_style_settings.h"
#include "models/catalog_browse_prefs.h"
#include "models/custom_caption_font.h"
#include "models/display_settings.h"
#include "models/epg_reminder.h"
#include "models/iptv_category.h"
#include "models/iptv_source.h"
#include "models/library_collection.h"
#include "models/library_playlist.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/media_segment_bundle.h"
#include "models/metadata_settings.h"
#include "models/my_list_ui_prefs.h"
#include "models/pending_serializd_scrobble.h"
#include "models/playback_preferences.h"
#include "models/proxy_settings.h"
#include "models/serializd_credentials.h"
#include "models/simkl_credentials.h"
#include "models/tmdb_credentials.h"
#include "models/track_language_settings.h"
#include "models/tracker_status_entry.h"
#include "models/trakt_credentials.h"
#include "models/trakt_last_activities.h"
#include "storage/stores/download_settings.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "storage/stores/skip_segment_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class JsonWriter;

namespace library_store_detail {
template <typename T, typename Stored> struct Section;
} // namespace library_store_detail

// A section that must not be taken for empty could not be read (damaged, or its secrets
// unavailable); its bytes were kept.
class UnreadableSectionError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

class LibraryStore {
public:
    static inline const QString kDefaultProfileId = QStringLiteral("default");
    // Lists and maps this large are encoded on a worker thread.
    static constexpr qsizetype kEncodeOffLoopEntries = 64;

    // A view of the preference store under one key prefix.
    class ScopedPrefs {
    public:
        ScopedPrefs(std::shared_ptr<PreferenceStore> store, QString prefix)
            : m_store(std::move(store)), m_prefix(std::move(prefix)) {}
        QString k(const QString& name) const { return m_prefix + name; }
        const QString& prefix() const { return m_prefix; }
        PreferenceStore& store() const { return *m_store; }
        const std::shared_ptr<PreferenceStore>& storeHandle() const { return m_store; }

        std::optional<QString> getString(const QString& name) const { return m_store->getString(k(name)); }
        std::optional<bool> getBool(const QString& name) const { return m_store->getBool(k(name)); }
        std::optional<QStringList> getStringList(const QString& name) const {
            return m_store->getStringList(k(name));
        }
        bool containsKey(const QString& name) const { return m_store->containsKey(k(name)); }
        QCoro::Task<> setString(const QString& name, QString value) const {
            return m_store->setString(k(name), std::move(value));
        }
        QCoro::Task<> setBool(const QString& name, bool value) const {
            return m_store->setBool(k(name), value);
        }
        QCoro::Task<> setStringList(const QString& name, QStringList value) const {
            return m_store->setStringList(k(name), std::move(value));
        }
        QCoro::Task<> remove(const QString& name) const { return m_store->remove(k(name)); }

    private:
        std::shared_ptr<PreferenceStore> m_store;
        QString m_prefix;
    };

    // An empty id is "default". Any other id must pass requireSafeFileId ([A-Za-z0-9_-]{1,64}),
    // else InvalidFileIdError: ids name folders, and a "." would let one profile's prefix
    // reach into another's keys. Nothing is opened yet.
    explicit LibraryStore(QString profileId, const Clock& clock = Clock::system());
    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    const QString& profileId() const;
    bool isDefaultProfile() const { return profileId() == kDefaultProfileId; }
    // "" for "default", else "profile.<id>.".
    QString keyPrefix() const;
    QString secureKey(const QString& name) const { return keyPrefix() + name; }
    static QString keyPrefixFor(const QString& profileId);

    // Damage no longer reads as a section's default: every damaged section fails its load with
    // UnreadableSectionError (for readers that would spread a default, as profile sync would).
    void setStrictReads(bool strict);
    bool strictReads() const;
    // Sources whose secrets a load of this object could not read (the keyring was away).
    bool hasUnreadableSourceSecrets() const;

    // The scoped view, opened once per store object; concurrent callers share the opening, and
    // a failed opening stays this object's answer.
    QCoro::Task<ScopedPrefs> ensurePrefs();
    // The large lists as they are stored: the same stored form decodes to the same value, so a
    // reader that made something of one can tell whether it still stands. None: nothing stored.
    enum class StoredList { history, historyDeleted, watchlist, favoriteChannels };
    QCoro::Task<std::optional<PreferenceValue>> storedForm(StoredList list);

    // JSON text of a value written by `write`; from kEncodeOffLoopEntries entries on a worker
    // thread (capture immutable data only).
    static QCoro::Task<QString> encodeJson(std::function<void(JsonWriter&)> write, qsizetype count);
    // The object elements of a JSON array text (see decodeJsonListMapsInIsolate): the empty
    // text gives none at once; short texts that don't decode fail.
    static QCoro::Task<QList<JsonMap>> decodeMapList(QString text);

    // ---- files ----
    QCoro::Task<QString> profileDirectory() const;
    QCoro::Task<QString> catalogFilePath() const;
    QCoro::Task<QString> vodCacheFilePath() const;
    QCoro::Task<QString> liveIndexFilePath() const;
    QCoro::Task<QString> homeShelfSnapshotFilePath() const;

    // ---- sources ----
    // Each source with its password (and Plex token) from secure storage, and its playlist and
    // guide addresses with their credentials put back. Passwords and clear credential-bearing
    // addresses that an older section still carried are moved into secure storage and the
    // section rewritten masked. A source without any secret is never asked about.
    // A section that can't be decoded fails with UnreadableSectionError (its text is kept).
    QCoro::Task<QList<IptvSource>> loadSources();
    // Secrets of the listed sources to secure storage, the list without them (addresses
    // masked) to the section. Secure storage is asked only about sources that have or had one.
    QCoro::Task<> saveSources(QList<IptvSource> sources);
    // One source's row: the stored row of its id is replaced and every other row stays as
    // stored, since another writer (a profile sync) may have changed the list since it was read
    // here. False, storing nothing, when the stored list no longer holds that id. The saves of
    // one profile's list, through any store object, run one at a time.
    QCoro::Task<bool> saveSourceRow(IptvSource row);
    QCoro::Task<> deleteSourcePassword(QString sourceId);
    static QString sourcePasswordKey(const QString& sourceId);
    static QString sourcePlexAccountKey(const QString& sourceId);
    // The full playlist and guide addresses of a source whose addresses carry credentials.
    static QString sourceAddressKey(const QString& sourceId);
    // A source id made just now: it has no secure entries, so none is deleted for it.
    void noteNewSource(const QString& sourceId);
    std::optional<DateTime> readSourcesUpdatedAt(const ScopedPrefs& prefs) const;

    // ---- settings ----
    QCoro::Task<ProxySettings> loadProxySettings();
    QCoro::Task<> saveProxySettings(ProxySettings settings);
    QCoro::Task<DisplaySettings> loadDisplaySettings();
    QCoro::Task<> saveDisplaySettings(DisplaySettings settings);
    QCoro::Task<MetadataSettings> loadMetadataSettings();
    QCoro::Task<> saveMetadataSettings(MetadataSettings settings);
    QCoro::Task<DownloadSettings> loadDownloadSettings();
    QCoro::Task<> saveDownloadSettings(DownloadSettings settings);
    QCoro::Task<TrackLanguageSettings> loadTrackLanguageSettings();
    QCoro::Task<> saveTrackLanguageSettings(TrackLanguageSettings settings);
    QCoro::Task<SkipSegmentSettings> loadSkipSettings();
    QCoro::Task<> saveSkipSettings(SkipSegmentSettings settings);
    // Unreadable stored text fails the load (after the text was kept).
    QCoro::Task<CaptionStyleSettings> loadCaptionStyle();
    QCoro::Task<> saveCaptionStyle(CaptionStyleSettings settings);
    QCoro::Task<QList<CustomCaptionFont>> loadCustomCaptionFonts();
    QCoro::Task<> saveCustomCaptionFonts(QList<CustomCaptionFont> fonts);
    // <support>/caption_fonts (default) or caption_fonts/<id>; created when missing.
    QString captionFontsDirectory() const;

    // ---- small sections ----
    QCoro::Task<QList<IptvCategory>> loadCategories();
    QCoro::Task<> saveCategories(QList<IptvCategory> categories);
    QCoro::Task<QStringList> loadFavoriteChannelIds();
    QCoro::Task<> saveFavoriteChannelIds(QStringList ids);
    QCoro::Task<QStringList> loadFavoriteCategoryIds();
    QCoro::Task<> saveFavoriteCategoryIds(QStringList ids);
    QCoro::Task<QStringList> loadRecentChannelIds();
    QCoro::Task<> saveRecentChannelIds(QStringList ids);
    QCoro::Task<QStringList> loadDeepSyncedSourceIds();
    QCoro::Task<> saveDeepSyncedSourceIds(QStringList ids);
    QCoro::Task<QStringList> loadPendingSecretDeletes();
    QCoro::Task<> savePendingSecretDeletes(QStringList ids);
    QCoro::Task<QMap<QString, QString>> loadPreferredVodVariants();
    QCoro::Task<> savePreferredVodVariants(QMap<QString, QString> map);
    QCoro::Task<QMap<QString, QString>> loadPreferredLiveQualities();
    QCoro::Task<> savePreferredLiveQualities(QMap<QString, QString> map);
    QCoro::Task<MediaServerStreamQuality> loadMediaServerStreamQuality();
    QCoro::Task<> saveMediaServerStreamQuality(MediaServerStreamQuality quality);
    QCoro::Task<LiveQualityMode> loadLiveQualityMode();
    QCoro::Task<> saveLiveQualityMode(LiveQualityMode mode);
    QCoro::Task<LiveScrubMode> loadLiveScrubMode(LiveScrubMode fallback = LiveScrubMode::timeline);
    QCoro::Task<> saveLiveScrubMode(LiveScrubMode mode);
    QCoro::Task<QList<double>> loadCyclePlaybackSpeeds();
    QCoro::Task<> saveCyclePlaybackSpeeds(QList<double> speeds);
    QCoro::Task<QList<LibraryPlaylist>> loadPlaylists();
    QCoro::Task<> savePlaylists(QList<LibraryPlaylist> playlists);
    QCoro::Task<QList<LibraryCollection>> loadCollections();
    QCoro::Task<> saveCollections(QList<LibraryCollection> collections);
    QCoro::Task<QList<EpgReminder>> loadEpgReminders();
    QCoro::Task<> saveEpgReminders(QList<EpgReminder> reminders);
    QCoro::Task<CatalogBrowsePrefs> loadCatalogBrowsePrefs();
    QCoro::Task<> saveCatalogBrowsePrefs(CatalogBrowsePrefs prefs);
    QCoro::Task<MyListUiPrefs> loadMyListUiPrefs();
    QCoro::Task<> saveMyListUiPrefs(MyListUiPrefs prefs);
    // The followed leagues and teams as their JSON object ("followedLeagueIds",
    // "followedTeams"); never an API key. The default profile falls back to the legacy
    // device-wide "sports_prefs_v1". The empty object when nothing readable is stored.
    QCoro::Task<JsonMap> loadSportsFollows();
    // Writes the object without any "apiKey" member.
    QCoro::Task<> saveSportsFollows(JsonMap follows);
    QCoro::Task<std::optional<QString>> loadSyncState();
    QCoro::Task<> saveSyncState(QString state);
    QCoro::Task<std::optional<QString>> loadPlexClientId();
    QCoro::Task<> savePlexClientId(QString id);
    QCoro::Task<std::optional<QString>> loadPlexActiveUrl(QString sourceId);
    QCoro::Task<> savePlexActiveUrl(QString sourceId, QString url);
    QCoro::Task<bool> loadOnboardingCompleted();
    QCoro::Task<> saveOnboardingCompleted();
    QCoro::Task<bool> loadSoftTrackerSetupDismissed();
    QCoro::Task<> saveSoftTrackerSetupDismissed();
    QCoro::Task<bool> loadTrackerLinkPromptDismissed();
    QCoro::Task<> saveTrackerLinkPromptDismissed(bool value);
    QCoro::Task<bool> loadBrowsePanelCollapsed();
    QCoro::Task<> saveBrowsePanelCollapsed(bool value);
    QCoro::Task<bool> loadTorrentVpnTipSeen();
    QCoro::Task<> saveTorrentVpnTipSeen();
    QCoro::Task<bool> loadCastServerTranscodeFallback();
    QCoro::Task<> saveCastServerTranscodeFallback(bool value);
    QCoro::Task<bool> loadSoftwareVideoDecoder();
    QCoro::Task<> saveSoftwareVideoDecoder(bool value);

    // ---- media-item lists and caches ----
    QCoro::Task<QList<MediaItem>> loadHistory();
    QCoro::Task<> saveHistory(QList<MediaItem> items);
    QCoro::Task<QMap<QString, DateTime>> loadHistoryDeleted();
    QCoro::Task<> saveHistoryDeleted(QMap<QString, DateTime> marks);
    QCoro::Task<QList<MediaItem>> loadWatchlist();
    QCoro::Task<> saveWatchlist(QList<MediaItem> items);
    QCoro::Task<QList<MediaItem>> loadLocalMedia();
    QCoro::Task<> saveLocalMedia(QList<MediaItem> items);
    // Download paths that moved into the app data folder are mapped (and the section saved).
    QCoro::Task<QList<MediaItem>> loadDownloads();
    QCoro::Task<> saveDownloads(QList<MediaItem> items);
    QCoro::Task<QMap<QString, MediaSegmentBundle>> loadSegmentCache();
    QCoro::Task<> saveSegmentCache(QMap<QString, MediaSegmentBundle> cache);
    QCoro::Task<QMap<QString, MediaDetails>> loadDetailsCache();
    QCoro::Task<> saveDetailsCache(QMap<QString, MediaDetails> cache);
    QCoro::Task<QMap<QString, QStringList>> loadKnownEpisodeIds();
    QCoro::Task<> saveKnownEpisodeIds(QMap<QString, QStringList> ids);
    QCoro::Task<QList<MediaItem>> loadPendingRemoveAfterWatch();
    QCoro::Task<> savePendingRemoveAfterWatch(QList<MediaItem> items);

    // ---- trackers ----
    QCoro::Task<QList<MediaItem>> loadTraktWatchlist();
    QCoro::Task<> saveTraktWatchlist(QList<MediaItem> items);
    QCoro::Task<QList<MediaItem>> loadSimklPlanToWatch();
    QCoro::Task<> saveSimklPlanToWatch(QList<MediaItem> items);
    QCoro::Task<QList<MediaItem>> loadSimklWatching();
    QCoro::Task<> saveSimklWatching(QList<MediaItem> items);
    QCoro::Task<QList<MediaItem>> loadSerializdWatchlist();
    QCoro::Task<> saveSerializdWatchlist(QList<MediaItem> items);
    QCoro::Task<QList<MediaItem>> loadSerializdWatching();
    QCoro::Task<> saveSerializdWatching(QList<MediaItem> items);
    QCoro::Task<QList<MediaItem>> loadBetaseriesPlan();
    QCoro::Task<> saveBetaseriesPlan(QList<MediaItem> items);
    QCoro::Task<QList<MediaItem>> loadBetaseriesWatching();
    QCoro::Task<> saveBetaseriesWatching(QList<MediaItem> items);
    QCoro::Task<QList<MediaItem>> loadLetterboxdWatchlist();
    QCoro::Task<> saveLetterboxdWatchlist(QList<MediaItem> items);
    QCoro::Task<QList<MediaItem>> loadPlexWatchlist();
    QCoro::Task<> savePlexWatchlist(QList<MediaItem> items);
    QCoro::Task<QList<TrackerStatusEntry>> loadTrackerStatuses();
    QCoro::Task<> saveTrackerStatuses(QList<TrackerStatusEntry> entries);
    QCoro::Task<QList<PendingSerializdScrobble>> loadPendingSerializdScrobbles();
    QCoro::Task<> savePendingSerializdScrobbles(QList<PendingSerializdScrobble> queue);
    // The queued Simkl scrobbles as their JSON objects; any element that is no object gives
    // the empty queue. Saving the empty queue removes the section.
    QCoro::Task<QList<JsonMap>> loadPendingSimklScrobbles();
    QCoro::Task<> savePendingSimklScrobbles(QList<JsonMap> queue);
    QCoro::Task<std::optional<DateTime>> loadTraktLastSyncAt();
    QCoro::Task<> saveTraktLastSyncAt(DateTime at);
    QCoro::Task<std::optional<DateTime>> loadSimklLastSyncAt();
    QCoro::Task<> saveSimklLastSyncAt(DateTime at);
    QCoro::Task<std::optional<DateTime>> loadSerializdLastSyncAt();
    QCoro::Task<> saveSerializdLastSyncAt(DateTime at);
    QCoro::Task<std::optional<DateTime>> loadBetaseriesLastSyncAt();
    QCoro::Task<> saveBetaseriesLastSyncAt(DateTime at);
    QCoro::Task<std::optional<DateTime>> loadLetterboxdLastImportAt();
    QCoro::Task<> saveLetterboxdLastImportAt(DateTime at);
    QCoro::Task<> clearLetterboxdLastImportAt();
    QCoro::Task<std::optional<TraktLastActivities>> loadTraktLastActivities();
    QCoro::Task<> saveTraktLastActivities(TraktLastActivities activities);
    // The Simkl activity stamps as their JSON object, or none.
    QCoro::Task<std::optional<JsonMap>> loadSimklActivities();
    QCoro::Task<> saveSimklActivities(JsonMap activities);
    QCoro::Task<std::optional<QString>> loadSimklSyncDateFrom();
    QCoro::Task<> saveSimklSyncDateFrom(std::optional<QString> value);
    QCoro::Task<TraktCredentials> loadTrakt();
    QCoro::Task<> saveTrakt(TraktCredentials credentials);
    // Only an absent value gives empty credentials; an unreadable one fails the load.
    QCoro::Task<SimklCredentials> loadSimkl();
    QCoro::Task<> saveSimkl(SimklCredentials credentials);
    QCoro::Task<SerializdCredentials> loadSerializd();
    QCoro::Task<> saveSerializd(SerializdCredentials credentials);
    QCoro::Task<BetaseriesCredentials> loadBetaseries();
    QCoro::Task<> saveBetaseries(BetaseriesCredentials credentials);
    QCoro::Task<TmdbCredentials> loadTmdb();
    QCoro::Task<> saveTmdb(TmdbCredentials credentials);

    // ---- deletion ----
    // Removes every preference under the profile's prefix, every secret of the profile (the
    // passwords and tokens of all its listed sources, account credentials, proxy, lock and
    // parental PINs, sync settings), its folder, its caption fonts folder and its picture.
    // The default profile is never deleted this way. Secret and file failures are logged and
    // skipped; a preference failure reaches the caller before any secret or file is touched.
    QCoro::Task<> deleteProfileData();

public:
    struct Frame; // shared state of the object (private header)

private:
    static QCoro::Task<ScopedPrefs> openScoped(std::shared_ptr<Frame> frame);
    static QCoro::Task<ScopedPrefs> ensurePrefsIn(std::shared_ptr<Frame> frame);

    // The one load and the one save of every section (library_store_sections.h). The ...In
    // forms hold the frame, never the store: a member that resumes after a wait uses them, since
    // the store may be gone by then (its library disposed) while the write it started still
    // lands.
    template <typename T, typename Stored>
    QCoro::Task<T> loadSection(library_store_detail::Section<T, Stored> section);
    template <typename T, typename Stored>
    QCoro::Task<> saveSection(library_store_detail::Section<T, Stored> section, T value);
    template <typename T, typename Stored>
    static QCoro::Task<T> loadSectionIn(std::shared_ptr<Frame> frame,
                                        library_store_detail::Section<T, Stored> section);
    template <typename T, typename Stored>
    static QCoro::Task<> saveSectionIn(std::shared_ptr<Frame> frame,
                                       library_store_detail::Section<T, Stored> section, T value);
    static QCoro::Task<> saveSourcesIn(std::shared_ptr<Frame> frame, QList<IptvSource> sources);

    // Copies the text aside under "<name>.damaged-<time>" unless an identical copy exists, and
    // reports it.
    static QCoro::Task<> keepDamaged(std::shared_ptr<Frame> frame, ScopedPrefs prefs, QString name,
                                     QString text, QString reason);
    // Secrets are reported only: a copy would be an entry that profile deletion can't find.
    static void reportDamagedSecret(const Frame& frame, const QString& name, const QString& reason);

    std::shared_ptr<Frame> m_frame;
};

} // namespace zelv
