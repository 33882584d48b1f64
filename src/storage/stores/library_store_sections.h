#pragma once

// The library store's sections, each declared once in the table of library_store_sections.cpp:
// its key, its codec (how the value becomes the stored text, flag or text list, and back) and
// where it is kept. One generic load and one generic save serve every section.

#include "storage/stores/library_store_internal.h"

#include <exception>
#include <optional>
#include <type_traits>

namespace zelv {

namespace library_store_detail {

enum class SectionStorage { preferences, secrets };

// What a load answers when the stored value can't be decoded; the value was kept aside (a
// secret: reported) before.
enum class OnDamage {
    useDefault, // the section's default
    passError,  // the decode error itself
    fail,       // UnreadableSectionError: the section must not be taken for its default
};

// A decoded value; `damage` says why part of the stored value was dropped (the rest is used).
template <typename T> struct Decoded {
    T value;
    QString damage;
};

// `Stored` is the preference kind: QString (always, for a secret), bool or QStringList.
// decode throws JsonFormatError with the reason when nothing usable is stored; encode gives
// nullopt to remove the section.
template <typename T, typename Stored> struct SectionCodec {
    QCoro::Task<Decoded<T>> (*decode)(Stored stored);
    QCoro::Task<std::optional<Stored>> (*encode)(T value);
};

template <typename T, typename Stored> struct Section {
    QString key;
    SectionCodec<T, Stored> codec;
    T fallback{};
    SectionStorage storage = SectionStorage::preferences;
    OnDamage onDamage = OnDamage::useDefault;
    // An empty stored text gives the default without being decoded.
    bool emptyIsAbsent = true;
    // Registers the secrets of a loaded value with the log redactor.
    void (*mask)(const T&) = nullptr;

    // The section of one item ("plex_active_url." + source id).
    Section forItem(const QString& itemId) const {
        Section itemSection = *this;
        itemSection.key += itemId;
        return itemSection;
    }
};

template <typename T> using TextSection = Section<T, QString>;

// The sources as their section holds them: without secrets; elements of unknown types dropped.
struct StoredSources {
    QList<IptvSource> sources;
    bool droppedUnknown = false;
    // Sources of kinds that can carry a password or token whose record says secure storage
    // holds neither for them: a load asks the keyring nothing about those. Absent from older
    // records, which are asked as before.
    QSet<QString> withoutSecureSecrets;
};

struct Sections {
    // ---- sources ----
    TextSection<StoredSources> sources;
    TextSection<std::optional<DateTime>> sourcesUpdatedAt;
    // ---- settings ----
    TextSection<ProxySettings> proxy;
    TextSection<DisplaySettings> display;
    TextSection<MetadataSettings> metadata;
    TextSection<DownloadSettings> download;
    TextSection<TrackLanguageSettings> trackLanguage;
    TextSection<SkipSegmentSettings> skip;
    TextSection<CaptionStyleSettings> captionStyle;
    TextSection<QList<CustomCaptionFont>> captionFonts;
    // ---- small sections ----
    TextSection<QList<IptvCategory>> categories;
    Section<QStringList, QStringList> favoriteChannels;
    Section<QStringList, QStringList> favoriteCategories;
    Section<QStringList, QStringList> recentChannels;
    Section<QStringList, QStringList> deepSynced;
    // Removed sources whose secrets the keyring refused to delete; retried at the next start.
    Section<QStringList, QStringList> pendingSecretDeletes;
    TextSection<QMap<QString, QString>> preferredVod;
    TextSection<QMap<QString, QString>> preferredLive;
    TextSection<MediaServerStreamQuality> streamQuality;
    TextSection<LiveQualityMode> liveQuality;
    // The mode's name: its default is the caller's.
    TextSection<QString> liveScrub;
    Section<QList<double>, QStringList> playbackSpeeds;
    TextSection<QList<LibraryPlaylist>> playlists;
    TextSection<QList<LibraryCollection>> collections;
    TextSection<QList<EpgReminder>> reminders;
    TextSection<CatalogBrowsePrefs> browsePrefs;
    TextSection<MyListUiPrefs> myListPrefs;
    TextSection<JsonMap> sportsFollows;
    // The device-wide object the default profile falls back to (read only, no prefix).
    TextSection<JsonMap> legacySportsPrefs;
    TextSection<std::optional<QString>> syncState;
    TextSection<std::optional<QString>> plexClientId;
    // A key prefix: forItem(source id).
    TextSection<std::optional<QString>> plexActiveUrl;
    Section<bool, bool> onboarding;
    Section<bool, bool> softTrackerSetup;
    Section<bool, bool> trackerLinkPrompt;
    Section<bool, bool> browsePanel;
    Section<bool, bool> torrentVpnTip;
    Section<bool, bool> castTranscode;
    Section<bool, bool> softwareDecoder;
    // ---- media-item lists and caches ----
    TextSection<QList<MediaItem>> history;
    TextSection<QMap<QString, DateTime>> historyDeleted;
    TextSection<QList<MediaItem>> watchlist;
    TextSection<QList<MediaItem>> localMedia;
    TextSection<QList<MediaItem>> downloads;
    TextSection<QMap<QString, MediaSegmentBundle>> segmentCache;
    TextSection<QMap<QString, MediaDetails>> detailsCache;
    TextSection<QMap<QString, QStringList>> knownEpisodes;
    TextSection<QList<MediaItem>> pendingRemove;
    // ---- trackers ----
    TextSection<QList<MediaItem>> traktWatchlist;
    TextSection<QList<MediaItem>> simklPlan;
    TextSection<QList<MediaItem>> simklWatching;
    TextSection<QList<MediaItem>> serializdWatchlist;
    TextSection<QList<MediaItem>> serializdWatching;
    TextSection<QList<MediaItem>> betaseriesPlan;
    TextSection<QList<MediaItem>> betaseriesWatching;
    TextSection<QList<MediaItem>> letterboxdWatchlist;
    TextSection<QList<MediaItem>> plexWatchlist;
    TextSection<QList<TrackerStatusEntry>> trackerStatuses;
    TextSection<QList<PendingSerializdScrobble>> serializdQueue;
    TextSection<QList<JsonMap>> simklQueue;
    TextSection<std::optional<DateTime>> traktLastSync;
    TextSection<std::optional<DateTime>> simklLastSync;
    TextSection<std::optional<DateTime>> serializdLastSync;
    TextSection<std::optional<DateTime>> betaseriesLastSync;
    TextSection<std::optional<DateTime>> letterboxdLastImport;
    TextSection<std::optional<TraktLastActivities>> traktActivities;
    TextSection<std::optional<JsonMap>> simklActivities;
    TextSection<std::optional<QString>> simklDateFrom;
    TextSection<TraktCredentials> trakt;
    TextSection<SimklCredentials> simkl;
    TextSection<SerializdCredentials> serializd;
    TextSection<BetaseriesCredentials> betaseries;
    TextSection<TmdbCredentials> tmdb;

    // The names of the sections kept in secure storage (profile deletion removes them).
    QStringList secretSectionKeys() const;
};

// The table, built once.
const Sections& sections();

template <typename Stored>
std::optional<Stored> readPreference(const LibraryStore::ScopedPrefs& prefs, const QString& key) {
    if constexpr (std::is_same_v<Stored, bool>)
        return prefs.getBool(key);
    else if constexpr (std::is_same_v<Stored, QStringList>)
        return prefs.getStringList(key);
    else
        return prefs.getString(key);
}

template <typename Stored>
QCoro::Task<> writePreference(const LibraryStore::ScopedPrefs& prefs, const QString& key, Stored value) {
    if constexpr (std::is_same_v<Stored, bool>)
        return prefs.setBool(key, value);
    else if constexpr (std::is_same_v<Stored, QStringList>)
        return prefs.setStringList(key, std::move(value));
    else
        return prefs.setString(key, std::move(value));
}

} // namespace library_store_detail

template <typename T, typename Stored>
QCoro::Task<T> LibraryStore::loadSection(library_store_detail::Section<T, Stored> section) {
    return loadSectionIn(m_frame, std::move(section));
}

template <typename T, typename Stored>
QCoro::Task<> LibraryStore::saveSection(library_store_detail::Section<T, Stored> section, T value) {
    return saveSectionIn(m_frame, std::move(section), std::move(value));
}

template <typename T, typename Stored>
QCoro::Task<T> LibraryStore::loadSectionIn(std::shared_ptr<Frame> frame,
                                           library_store_detail::Section<T, Stored> section) {
    using namespace library_store_detail;
    constexpr bool isText = std::is_same_v<Stored, QString>;
    static_assert(isText || std::is_same_v<Stored, bool> || std::is_same_v<Stored, QStringList>);
    std::optional<ScopedPrefs> prefs;
    std::optional<Stored> stored;
    if (section.storage == SectionStorage::secrets) {
        if constexpr (isText) stored = co_await frame->secrets->read(frame->secureKey(section.key));
    } else {
        prefs = co_await ensurePrefsIn(frame);
        stored = readPreference<Stored>(*prefs, section.key);
        // A value of another kind is no absent value for a section that must not read as empty.
        if (!stored && section.onDamage == OnDamage::fail && prefs->containsKey(section.key))
            throw UnreadableSectionError(QStringLiteral("Stored ") + section.key +
                                         QStringLiteral(" can't be read (not a value of its kind); it was "
                                                        "kept unchanged."));
    }
    if (!stored) co_return T(section.fallback);
    if constexpr (isText) {
        if (section.emptyIsAbsent && stored->isEmpty()) co_return T(section.fallback);
    }

    std::optional<Decoded<T>> decoded;
    std::exception_ptr decodeError;
    QString damage;
    try {
        decoded = co_await section.codec.decode(*stored);
    } catch (const JsonFormatError& e) {
        decodeError = std::current_exception();
        damage = e.message();
    }
    if (decoded) {
        if (section.mask) section.mask(decoded->value);
        if (decoded->damage.isEmpty()) co_return std::move(decoded->value);
        damage = decoded->damage;
    }
    if constexpr (isText) {
        if (prefs)
            co_await keepDamaged(frame, *prefs, section.key, *stored, damage);
        else
            reportDamagedSecret(*frame, section.key, damage);
    }
    if (frame->strictReads)
        throw UnreadableSectionError(QStringLiteral("Stored ") + section.key +
                                     QStringLiteral(" can't be read (") + damage +
                                     QStringLiteral("); it was kept unchanged."));
    // Partly damaged: the part that could be read.
    if (decoded) co_return std::move(decoded->value);
    switch (section.onDamage) {
    case OnDamage::useDefault:
        break;
    case OnDamage::passError:
        std::rethrow_exception(decodeError);
    case OnDamage::fail:
        throw UnreadableSectionError(QStringLiteral("Stored ") + section.key +
                                     QStringLiteral(" can't be read (") + damage +
                                     QStringLiteral("); it was kept unchanged."));
    }
    co_return T(section.fallback);
}

template <typename T, typename Stored>
QCoro::Task<> LibraryStore::saveSectionIn(std::shared_ptr<Frame> frame,
                                          library_store_detail::Section<T, Stored> section, T value) {
    using namespace library_store_detail;
    if (section.storage == SectionStorage::secrets) {
        if constexpr (std::is_same_v<Stored, QString>) {
            const std::optional<QString> text = co_await section.codec.encode(std::move(value));
            if (text)
                co_await frame->secrets->write(frame->secureKey(section.key), *text);
            else
                co_await frame->secrets->remove(frame->secureKey(section.key));
        }
        co_return;
    }
    ScopedPrefs prefs = co_await ensurePrefsIn(frame);
    std::optional<Stored> stored = co_await section.codec.encode(std::move(value));
    if (!stored) {
        co_await prefs.remove(section.key);
        co_return;
    }
    co_await writePreference(prefs, section.key, std::move(*stored));
}

} // namespace zelv
