// Small per-profile sections: categories, ids, preferred variants, modes, lists and flags.

#include "foundation/async/ui_yield.h"
#include "models/playback_speed_cycle.h"
#include "storage/stores/library_store_internal.h"

namespace zelv {

using namespace library_store_detail;

namespace {
const QString kCategories = QStringLiteral("iptv_categories");
const QString kFavoriteChannels = QStringLiteral("favorite_channel_ids");
const QString kFavoriteCategories = QStringLiteral("favorite_category_ids");
const QString kRecentChannels = QStringLiteral("recent_channel_ids");
const QString kDeepSynced = QStringLiteral("deep_synced_sources");
const QString kPreferredVod = QStringLiteral("preferred_vod_variants");
const QString kPreferredLive = QStringLiteral("preferred_live_qualities");
const QString kStreamQuality = QStringLiteral("media_server_stream_quality");
const QString kLiveQuality = QStringLiteral("live_quality_mode");
const QString kLiveScrub = QStringLiteral("live_scrub_mode");
const QString kSpeeds = QStringLiteral("cycle_playback_speeds");
const QString kPlaylists = QStringLiteral("library_playlists");
const QString kCollections = QStringLiteral("library_collections");
const QString kReminders = QStringLiteral("epg_reminders");
const QString kBrowsePrefs = QStringLiteral("catalog_browse_prefs");
const QString kMyListPrefs = QStringLiteral("my_list_ui_prefs");
const QString kSportsFollows = QStringLiteral("sports_follows");
const QString kLegacySportsPrefs = QStringLiteral("sports_prefs_v1");
const QString kSyncStamps = QStringLiteral("sync_section_stamps");
const QString kPlexClientId = QStringLiteral("plex_client_identifier");
const QString kPlexActiveUrl = QStringLiteral("plex_active_url.");
const QString kOnboarding = QStringLiteral("onboarding_completed");
const QString kSoftTracker = QStringLiteral("soft_tracker_setup_dismissed");
const QString kTrackerPrompt = QStringLiteral("tracker_link_prompt_dismissed");
const QString kBrowsePanel = QStringLiteral("browse_panel_collapsed");
const QString kTorrentVpnTip = QStringLiteral("torrent_vpn_tip_seen");
const QString kCastTranscode = QStringLiteral("cast_server_transcode_fallback");
const QString kSoftwareDecoder = QStringLiteral("software_video_decoder");

// The object without its "apiKey" member, as a JsonMap.
JsonMap withoutApiKey(const JsonObject& obj) {
    JsonWriter w;
    w.beginObject();
    for (const auto& m : obj.members()) {
        if (m.key == "apiKey") continue;
        w.key(m.key);
        w.raw(m.value.toJsonText());
    }
    w.endObject();
    return JsonMap::parse(w.text());
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

} // namespace

QCoro::Task<QList<IptvCategory>> LibraryStore::loadCategories() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kCategories);
    if (!text) co_return QList<IptvCategory>{};
    QList<JsonMap> maps = co_await decodeStoredList(p, kCategories, *text, true);
    co_return co_await mapYielding(
        std::move(maps), [](const JsonMap& m) { return IptvCategory::fromJson(m.object()); },
        QStringLiteral("catalog-categories-map"));
}

QCoro::Task<> LibraryStore::saveCategories(QList<IptvCategory> categories) {
    return saveText(kCategories, encodeRecordList(categories));
}

QCoro::Task<QStringList> LibraryStore::loadFavoriteChannelIds() {
    return loadIdList(kFavoriteChannels);
}
QCoro::Task<> LibraryStore::saveFavoriteChannelIds(QStringList ids) {
    return saveIdList(kFavoriteChannels, std::move(ids));
}
QCoro::Task<QStringList> LibraryStore::loadFavoriteCategoryIds() {
    return loadIdList(kFavoriteCategories);
}
QCoro::Task<> LibraryStore::saveFavoriteCategoryIds(QStringList ids) {
    return saveIdList(kFavoriteCategories, std::move(ids));
}
QCoro::Task<QStringList> LibraryStore::loadRecentChannelIds() {
    return loadIdList(kRecentChannels);
}
QCoro::Task<> LibraryStore::saveRecentChannelIds(QStringList ids) {
    return saveIdList(kRecentChannels, std::move(ids));
}
QCoro::Task<QStringList> LibraryStore::loadDeepSyncedSourceIds() {
    return loadIdList(kDeepSynced);
}
QCoro::Task<> LibraryStore::saveDeepSyncedSourceIds(QStringList ids) {
    return saveIdList(kDeepSynced, std::move(ids));
}

QCoro::Task<QMap<QString, QString>> LibraryStore::loadPreferredVodVariants() {
    return loadTextMap(kPreferredVod);
}
QCoro::Task<> LibraryStore::savePreferredVodVariants(QMap<QString, QString> map) {
    return saveTextMap(kPreferredVod, std::move(map));
}
QCoro::Task<QMap<QString, QString>> LibraryStore::loadPreferredLiveQualities() {
    return loadTextMap(kPreferredLive);
}
QCoro::Task<> LibraryStore::savePreferredLiveQualities(QMap<QString, QString> map) {
    return saveTextMap(kPreferredLive, std::move(map));
}

QCoro::Task<MediaServerStreamQuality> LibraryStore::loadMediaServerStreamQuality() {
    ScopedPrefs p = co_await ensurePrefs();
    co_return mediaServerStreamQualityFromStorage(p.getString(kStreamQuality).value_or(QString()));
}
QCoro::Task<> LibraryStore::saveMediaServerStreamQuality(MediaServerStreamQuality quality) {
    ScopedPrefs p = co_await ensurePrefs();
    co_await p.setString(kStreamQuality, toName(quality));
}

QCoro::Task<LiveQualityMode> LibraryStore::loadLiveQualityMode() {
    ScopedPrefs p = co_await ensurePrefs();
    co_return liveQualityModeFromStorage(p.getString(kLiveQuality).value_or(QString()));
}
QCoro::Task<> LibraryStore::saveLiveQualityMode(LiveQualityMode mode) {
    ScopedPrefs p = co_await ensurePrefs();
    co_await p.setString(kLiveQuality, toName(mode));
}

QCoro::Task<LiveScrubMode> LibraryStore::loadLiveScrubMode(LiveScrubMode fallback) {
    ScopedPrefs p = co_await ensurePrefs();
    co_return liveScrubModeFromStorage(p.getString(kLiveScrub).value_or(QString()), fallback);
}
QCoro::Task<> LibraryStore::saveLiveScrubMode(LiveScrubMode mode) {
    ScopedPrefs p = co_await ensurePrefs();
    co_await p.setString(kLiveScrub, toName(mode));
}

QCoro::Task<QList<double>> LibraryStore::loadCyclePlaybackSpeeds() {
    ScopedPrefs p = co_await ensurePrefs();
    co_return cyclePlaybackSpeedsFromStorage(p.getStringList(kSpeeds));
}
QCoro::Task<> LibraryStore::saveCyclePlaybackSpeeds(QList<double> speeds) {
    return saveIdList(kSpeeds, cyclePlaybackSpeedsToStorage(speeds));
}

QCoro::Task<QList<LibraryPlaylist>> LibraryStore::loadPlaylists() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kPlaylists);
    if (!text) co_return QList<LibraryPlaylist>{};
    const QList<JsonMap> maps = co_await decodeStoredList(p, kPlaylists, *text, true);
    QList<LibraryPlaylist> out;
    out.reserve(maps.size());
    std::exception_ptr error;
    QString reason;
    try {
        for (const JsonMap& m : maps)
            out.append(LibraryPlaylist::fromJson(m.object()));
    } catch (const JsonFormatError& e) {
        error = std::current_exception();
        reason = e.message();
    }
    if (error) {
        co_await keepDamaged(p, kPlaylists, *text, reason);
        std::rethrow_exception(error);
    }
    co_return out;
}

QCoro::Task<> LibraryStore::savePlaylists(QList<LibraryPlaylist> playlists) {
    return saveText(kPlaylists, encodeRecordList(playlists));
}

QCoro::Task<QList<LibraryCollection>> LibraryStore::loadCollections() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kCollections);
    if (!text) co_return QList<LibraryCollection>{};
    const QList<JsonMap> maps = co_await decodeStoredList(p, kCollections, *text, true);
    QList<LibraryCollection> out;
    out.reserve(maps.size());
    std::exception_ptr error;
    QString reason;
    try {
        for (const JsonMap& m : maps)
            out.append(LibraryCollection::fromJson(m.object()));
    } catch (const JsonFormatError& e) {
        error = std::current_exception();
        reason = e.message();
    }
    if (error) {
        co_await keepDamaged(p, kCollections, *text, reason);
        std::rethrow_exception(error);
    }
    co_return out;
}

QCoro::Task<> LibraryStore::saveCollections(QList<LibraryCollection> collections) {
    return saveText(kCollections, encodeRecordList(collections));
}

QCoro::Task<QList<EpgReminder>> LibraryStore::loadEpgReminders() {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(kReminders);
    if (!text || text->isEmpty()) co_return QList<EpgReminder>{};
    QString reason;
    if (auto doc = parseText(*text, &reason)) {
        if (doc->root().isArray()) co_return EpgReminder::listFromJson(doc->root());
        reason = QStringLiteral("not a JSON array");
    }
    co_await keepDamaged(p, kReminders, *text, reason);
    co_return QList<EpgReminder>{};
}

QCoro::Task<> LibraryStore::saveEpgReminders(QList<EpgReminder> reminders) {
    return saveText(kReminders, encodeRecordList(reminders));
}

QCoro::Task<CatalogBrowsePrefs> LibraryStore::loadCatalogBrowsePrefs() {
    return loadRecordOr(kBrowsePrefs, CatalogBrowsePrefs::defaults());
}
QCoro::Task<> LibraryStore::saveCatalogBrowsePrefs(CatalogBrowsePrefs prefs) {
    return saveText(kBrowsePrefs, encodeRecord(prefs));
}

QCoro::Task<MyListUiPrefs> LibraryStore::loadMyListUiPrefs() {
    return loadRecordOr(kMyListPrefs, MyListUiPrefs::defaults());
}
QCoro::Task<> LibraryStore::saveMyListUiPrefs(MyListUiPrefs prefs) {
    return saveText(kMyListPrefs, encodeRecord(prefs));
}

QCoro::Task<JsonMap> LibraryStore::loadSportsFollows() {
    ScopedPrefs p = co_await ensurePrefs();
    std::optional<QString> text;
    const bool own = p.containsKey(kSportsFollows);
    if (own)
        text = p.getString(kSportsFollows);
    else if (isDefaultProfile())
        text = p.store().getString(kLegacySportsPrefs);
    if (!text || text->isEmpty()) co_return JsonMap();
    QString reason;
    if (auto doc = parseText(*text, &reason)) {
        if (doc->root().isObject()) co_return withoutApiKey(doc->root().toObject());
        reason = QStringLiteral("not a JSON object");
    }
    if (own) co_await keepDamaged(p, kSportsFollows, *text, reason);
    co_return JsonMap();
}

QCoro::Task<> LibraryStore::saveSportsFollows(JsonMap follows) {
    const JsonMap decoded = follows.decoded();
    const JsonObject obj = decoded.object();
    return saveText(kSportsFollows, withoutApiKey(obj).toJsonText());
}

QCoro::Task<std::optional<QString>> LibraryStore::loadSyncState() {
    ScopedPrefs p = co_await ensurePrefs();
    co_return p.getString(kSyncStamps);
}
QCoro::Task<> LibraryStore::saveSyncState(QString state) {
    ScopedPrefs p = co_await ensurePrefs();
    co_await p.setString(kSyncStamps, std::move(state));
}

QCoro::Task<std::optional<QString>> LibraryStore::loadPlexClientId() {
    ScopedPrefs p = co_await ensurePrefs();
    co_return trimmedOrNone(p.getString(kPlexClientId));
}
QCoro::Task<> LibraryStore::savePlexClientId(QString id) {
    ScopedPrefs p = co_await ensurePrefs();
    co_await p.setString(kPlexClientId, id.trimmed());
}

QCoro::Task<std::optional<QString>> LibraryStore::loadPlexActiveUrl(QString sourceId) {
    ScopedPrefs p = co_await ensurePrefs();
    co_return trimmedOrNone(p.getString(kPlexActiveUrl + sourceId));
}
QCoro::Task<> LibraryStore::savePlexActiveUrl(QString sourceId, QString url) {
    ScopedPrefs p = co_await ensurePrefs();
    const QString normalized = normalizeMediaServerBase(url);
    if (normalized.isEmpty()) {
        co_await p.remove(kPlexActiveUrl + sourceId);
    } else {
        co_await p.setString(kPlexActiveUrl + sourceId, normalized);
    }
}

QCoro::Task<bool> LibraryStore::loadOnboardingCompleted() {
    return loadFlag(kOnboarding);
}
QCoro::Task<> LibraryStore::saveOnboardingCompleted() {
    return saveFlag(kOnboarding, true);
}

QCoro::Task<bool> LibraryStore::loadSoftTrackerSetupDismissed() {
    ScopedPrefs p = co_await ensurePrefs();
    if (p.containsKey(kSoftTracker)) co_return p.getBool(kSoftTracker).value_or(false);
    // Profiles that finished onboarding before this hint existed never see it.
    if (p.getBool(kOnboarding).value_or(false)) {
        co_await p.setBool(kSoftTracker, true);
        co_return true;
    }
    co_return false;
}
QCoro::Task<> LibraryStore::saveSoftTrackerSetupDismissed() {
    return saveFlag(kSoftTracker, true);
}
QCoro::Task<bool> LibraryStore::loadTrackerLinkPromptDismissed() {
    return loadFlag(kTrackerPrompt);
}
QCoro::Task<> LibraryStore::saveTrackerLinkPromptDismissed(bool value) {
    return saveFlag(kTrackerPrompt, value);
}
QCoro::Task<bool> LibraryStore::loadBrowsePanelCollapsed() {
    return loadFlag(kBrowsePanel);
}
QCoro::Task<> LibraryStore::saveBrowsePanelCollapsed(bool value) {
    return saveFlag(kBrowsePanel, value);
}
QCoro::Task<bool> LibraryStore::loadTorrentVpnTipSeen() {
    return loadFlag(kTorrentVpnTip);
}
QCoro::Task<> LibraryStore::saveTorrentVpnTipSeen() {
    return saveFlag(kTorrentVpnTip, true);
}
QCoro::Task<bool> LibraryStore::loadCastServerTranscodeFallback() {
    return loadFlag(kCastTranscode);
}
QCoro::Task<> LibraryStore::saveCastServerTranscodeFallback(bool value) {
    return saveFlag(kCastTranscode, value);
}
QCoro::Task<bool> LibraryStore::loadSoftwareVideoDecoder() {
    return loadFlag(kSoftwareDecoder);
}
QCoro::Task<> LibraryStore::saveSoftwareVideoDecoder(bool value) {
    return saveFlag(kSoftwareDecoder, value);
}

} // namespace zelv
