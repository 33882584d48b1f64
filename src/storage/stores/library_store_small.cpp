// Small per-profile sections: categories, ids, preferred variants, modes, lists and flags.

#include "storage/stores/library_store_sections.h"

namespace zelv {

using library_store_detail::sections;

// Hands small per-profile values to the generic section load and save, mostly with one table row
// per pair of functions. A few functions do more: sports follows can come from an older shared
// object, the live scrub mode is resolved against the caller's default, and the onboarding and
// tracker hint flags depend on each other's stored state. A save replaces its whole section, so
// changing one entry of a list or map means loading it, changing it and saving all of it.
QCoro::Task<QList<IptvCategory>> LibraryStore::loadCategories() {
    return loadSection(sections().categories);
}
QCoro::Task<> LibraryStore::saveCategories(QList<IptvCategory> categories) {
    return saveSection(sections().categories, std::move(categories));
}

// Id lists are stored as text lists, not as one text. The generic load therefore passes an empty
// stored list to the codec, where an empty text could be taken for an absent value.
QCoro::Task<QStringList> LibraryStore::loadFavoriteChannelIds() {
    return loadSection(sections().favoriteChannels);
}
QCoro::Task<> LibraryStore::saveFavoriteChannelIds(QStringList ids) {
    return saveSection(sections().favoriteChannels, std::move(ids));
}
QCoro::Task<QStringList> LibraryStore::loadFavoriteCategoryIds() {
    return loadSection(sections().favoriteCategories);
}
QCoro::Task<> LibraryStore::saveFavoriteCategoryIds(QStringList ids) {
    return saveSection(sections().favoriteCategories, std::move(ids));
}
QCoro::Task<QStringList> LibraryStore::loadRecentChannelIds() {
    return loadSection(sections().recentChannels);
}
QCoro::Task<> LibraryStore::saveRecentChannelIds(QStringList ids) {
    return saveSection(sections().recentChannels, std::move(ids));
}
QCoro::Task<QStringList> LibraryStore::loadDeepSyncedSourceIds() {
    return loadSection(sections().deepSynced);
}
QCoro::Task<> LibraryStore::saveDeepSyncedSourceIds(QStringList ids) {
    return saveSection(sections().deepSynced, std::move(ids));
}
QCoro::Task<QStringList> LibraryStore::loadPendingSecretDeletes() {
    return loadSection(sections().pendingSecretDeletes);
}
QCoro::Task<> LibraryStore::savePendingSecretDeletes(QStringList ids) {
    return saveSection(sections().pendingSecretDeletes, std::move(ids));
}

QCoro::Task<QMap<QString, QString>> LibraryStore::loadPreferredVodVariants() {
    return loadSection(sections().preferredVod);
}
QCoro::Task<> LibraryStore::savePreferredVodVariants(QMap<QString, QString> map) {
    return saveSection(sections().preferredVod, std::move(map));
}
QCoro::Task<QMap<QString, QString>> LibraryStore::loadPreferredLiveQualities() {
    return loadSection(sections().preferredLive);
}
QCoro::Task<> LibraryStore::savePreferredLiveQualities(QMap<QString, QString> map) {
    return saveSection(sections().preferredLive, std::move(map));
}

QCoro::Task<MediaServerStreamQuality> LibraryStore::loadMediaServerStreamQuality() {
    return loadSection(sections().streamQuality);
}
QCoro::Task<> LibraryStore::saveMediaServerStreamQuality(MediaServerStreamQuality quality) {
    return saveSection(sections().streamQuality, quality);
}

QCoro::Task<LiveQualityMode> LibraryStore::loadLiveQualityMode() {
    return loadSection(sections().liveQuality);
}
QCoro::Task<> LibraryStore::saveLiveQualityMode(LiveQualityMode mode) {
    return saveSection(sections().liveQuality, mode);
}

// A coroutine of its own because the loaded name still has to be turned into a mode. The caller's
// fallback is applied in that second step; the section's own fallback only supplies the text when
// nothing is stored.
QCoro::Task<LiveScrubMode> LibraryStore::loadLiveScrubMode(LiveScrubMode fallback) {
    co_return liveScrubModeFromStorage(co_await loadSection(sections().liveScrub), fallback);
}
QCoro::Task<> LibraryStore::saveLiveScrubMode(LiveScrubMode mode) {
    return saveSection(sections().liveScrub, toName(mode));
}

// The numbers are kept as a text list, so the codec converts between QList<double> and QStringList
// in both directions.
QCoro::Task<QList<double>> LibraryStore::loadCyclePlaybackSpeeds() {
    return loadSection(sections().playbackSpeeds);
}
QCoro::Task<> LibraryStore::saveCyclePlaybackSpeeds(QList<double> speeds) {
    return saveSection(sections().playbackSpeeds, std::move(speeds));
}

QCoro::Task<QList<LibraryPlaylist>> LibraryStore::loadPlaylists() {
    return loadSection(sections().playlists);
}
QCoro::Task<> LibraryStore::savePlaylists(QList<LibraryPlaylist> playlists) {
    return saveSection(sections().playlists, std::move(playlists));
}

QCoro::Task<QList<LibraryCollection>> LibraryStore::loadCollections() {
    return loadSection(sections().collections);
}
QCoro::Task<> LibraryStore::saveCollections(QList<LibraryCollection> collections) {
    return saveSection(sections().collections, std::move(collections));
}

QCoro::Task<QList<EpgReminder>> LibraryStore::loadEpgReminders() {
    return loadSection(sections().reminders);
}
QCoro::Task<> LibraryStore::saveEpgReminders(QList<EpgReminder> reminders) {
    return saveSection(sections().reminders, std::move(reminders));
}

QCoro::Task<CatalogBrowsePrefs> LibraryStore::loadCatalogBrowsePrefs() {
    return loadSection(sections().browsePrefs);
}
QCoro::Task<> LibraryStore::saveCatalogBrowsePrefs(CatalogBrowsePrefs prefs) {
    return saveSection(sections().browsePrefs, std::move(prefs));
}

QCoro::Task<MyListUiPrefs> LibraryStore::loadMyListUiPrefs() {
    return loadSection(sections().myListPrefs);
}
QCoro::Task<> LibraryStore::saveMyListUiPrefs(MyListUiPrefs prefs) {
    return saveSection(sections().myListPrefs, std::move(prefs));
}

// Follows saved under the profile's own key win. Without that key, a profile other than the
// default gets the section's fallback, while the default profile reads the legacy object. The test
// is for the key, not for its content, so a stored but damaged value takes the generic load's
// damage handling and does not bring the legacy object back.
QCoro::Task<JsonMap> LibraryStore::loadSportsFollows() {
    const auto& table = sections();
    // Frame and profile flag are taken together before the first co_await, so the rest works on
    // one matching pair even if the store's frame changes while this waits.
    std::shared_ptr<Frame> frame = m_frame;
    const bool defaultProfile = isDefaultProfile();
    ScopedPrefs prefs = co_await ensurePrefsIn(frame);
    if (prefs.containsKey(table.sportsFollows.key) || !defaultProfile)
        co_return co_await loadSectionIn(frame, table.sportsFollows);
    // The legacy object is not this profile's: an unreadable one is left to its own store.
    const QString legacy = prefs.store().getString(table.legacySportsPrefs.key).value_or(QString());
    // Covers both an absent legacy object and an empty one, as value_or above turned the first
    // into the second.
    if (legacy.isEmpty()) co_return JsonMap();
    std::optional<JsonMap> follows;
    try {
        // Calls the codec directly instead of the generic load, so nothing is kept aside and
        // strict reads do not apply. Of a partly readable object the usable part is taken.
        follows = (co_await table.legacySportsPrefs.codec.decode(legacy)).value;
    } catch (const JsonFormatError&) {
    }
    // After a decode error follows is still unset, which gives an empty map. Nothing is copied to
    // the profile's own key here; only a save does that.
    co_return follows.value_or(JsonMap());
}
QCoro::Task<> LibraryStore::saveSportsFollows(JsonMap follows) {
    return saveSection(sections().sportsFollows, std::move(follows));
}

QCoro::Task<std::optional<QString>> LibraryStore::loadSyncState() {
    return loadSection(sections().syncState);
}
QCoro::Task<> LibraryStore::saveSyncState(QString state) {
    // The explicit optional is needed for template deduction: section and value must agree on T,
    // here std::optional<QString>, and a plain QString would not match.
    return saveSection(sections().syncState, std::optional<QString>(std::move(state)));
}

QCoro::Task<std::optional<QString>> LibraryStore::loadPlexClientId() {
    return loadSection(sections().plexClientId);
}
QCoro::Task<> LibraryStore::savePlexClientId(QString id) {
    return saveSection(sections().plexClientId, std::optional<QString>(std::move(id)));
}

QCoro::Task<std::optional<QString>> LibraryStore::loadPlexActiveUrl(QString sourceId) {
    // forItem returns a copy with the id appended to the key, so source "abc" reads
    // "plex_active_url.abc" and the shared row stays unchanged. Save must be given the same id to
    // reach the same entry.
    return loadSection(sections().plexActiveUrl.forItem(sourceId));
}
QCoro::Task<> LibraryStore::savePlexActiveUrl(QString sourceId, QString url) {
    return saveSection(sections().plexActiveUrl.forItem(sourceId), std::optional<QString>(std::move(url)));
}

QCoro::Task<bool> LibraryStore::loadOnboardingCompleted() {
    return loadSection(sections().onboarding);
}
// Marks the tracker set-up as not dismissed only if it has no key and onboarding was not yet
// complete. For a profile already onboarded without that key, nothing is marked, so
// loadSoftTrackerSetupDismissed still treats it as an older one.
QCoro::Task<> LibraryStore::saveOnboardingCompleted() {
    const auto& table = sections();
    std::shared_ptr<Frame> frame = m_frame;
    ScopedPrefs prefs = co_await ensurePrefsIn(frame);
    // Onboarded from now on: the tracker set-up is offered once. Without this mark the read
    // below would take the profile for one onboarded before the offer existed.
    if (!prefs.containsKey(table.softTrackerSetup.key) && !(co_await loadSectionIn(frame, table.onboarding)))
        co_await saveSectionIn(frame, table.softTrackerSetup, false);
    // Written last on purpose: if the run ended between the two saves with the order reversed, the
    // next load would find onboarding complete without a mark and dismiss the offer unseen.
    co_await saveSectionIn(frame, table.onboarding, true);
}

// A load that may also write. A stored flag is returned as it is; without one, the onboarding flag
// decides the answer.
QCoro::Task<bool> LibraryStore::loadSoftTrackerSetupDismissed() {
    const auto& table = sections();
    std::shared_ptr<Frame> frame = m_frame;
    ScopedPrefs prefs = co_await ensurePrefsIn(frame);
    if (prefs.containsKey(table.softTrackerSetup.key))
        co_return co_await loadSectionIn(frame, table.softTrackerSetup);
    // Profiles that finished onboarding before this hint existed never see it.
    if (co_await loadSectionIn(frame, table.onboarding)) {
        // Storing the answer settles it: later calls find the key and no longer consult the
        // onboarding flag.
        co_await saveSectionIn(frame, table.softTrackerSetup, true);
        co_return true;
    }
    // Not onboarded yet, so no key is written and the question stays open until
    // saveOnboardingCompleted puts its mark.
    co_return false;
}
// Overwrites the false mark left by onboarding. Completing onboarding again does not undo this,
// because it leaves an existing key alone.
QCoro::Task<> LibraryStore::saveSoftTrackerSetupDismissed() {
    return saveSection(sections().softTrackerSetup, true);
}
QCoro::Task<bool> LibraryStore::loadTrackerLinkPromptDismissed() {
    return loadSection(sections().trackerLinkPrompt);
}
QCoro::Task<> LibraryStore::saveTrackerLinkPromptDismissed(bool value) {
    return saveSection(sections().trackerLinkPrompt, value);
}
QCoro::Task<bool> LibraryStore::loadBrowsePanelCollapsed() {
    return loadSection(sections().browsePanel);
}
QCoro::Task<> LibraryStore::saveBrowsePanelCollapsed(bool value) {
    return saveSection(sections().browsePanel, value);
}
QCoro::Task<bool> LibraryStore::loadTorrentVpnTipSeen() {
    return loadSection(sections().torrentVpnTip);
}
QCoro::Task<> LibraryStore::saveTorrentVpnTipSeen() {
    return saveSection(sections().torrentVpnTip, true);
}
// As with the other plain flags, the answer before the first save is the fallback in the table
// row, which need not be false.
QCoro::Task<bool> LibraryStore::loadCastServerTranscodeFallback() {
    return loadSection(sections().castTranscode);
}
QCoro::Task<> LibraryStore::saveCastServerTranscodeFallback(bool value) {
    return saveSection(sections().castTranscode, value);
}
QCoro::Task<bool> LibraryStore::loadSoftwareVideoDecoder() {
    return loadSection(sections().softwareDecoder);
}
QCoro::Task<> LibraryStore::saveSoftwareVideoDecoder(bool value) {
    return saveSection(sections().softwareDecoder, value);
}

} // namespace zelv
