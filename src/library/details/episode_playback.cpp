/*
 * Turns a series and one of its episodes into an item the player can open, and picks which stream
 * variant to use. Lookups go from the resolved-episode cache to the cached series details and then
 * to the episode as given; a custom catalogue episode still without a stream is fetched, stored in
 * both caches and announced. Season loading, bulk resolve and prefetch fill the same caches ahead
 * of playback. Running fetches are shared by key, so simultaneous callers wait for one request.
 * Code that resumes after an await checks a liveness token before it touches the library again.
 */
#include "library/details/episode_playback.h"

#include "base/log_hook.h"
#include "ingest/rules/vod_grouping.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/catalog_answer_queue.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/catalog_locale.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "models/catalog/catalog_playback_headers.h"
#include "models/iptv/xtream_url.h"
#include "models/playback_preferences.h"
#include "storage/stores/library_store.h"

#include <algorithm>
#include <array>

#include <QScopeGuard>

namespace zelv {

namespace {

const QString kSep = QStringLiteral(" · ");

// None, an empty string and a string of spaces are alike here: none of them counts as a value.
bool counts(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}

bool hasStream(const SeriesEpisode& episode) {
    return !episode.needsPlaybackResolve();
}

// A details row has a stream when its own URL or the URL of at least one variant is not blank, so
// a row with variants but no direct URL still passes.
bool hasStream(const SeriesEpisodeDetails& row) {
    if (counts(row.playUrl())) return true;
    return std::any_of(row.playVariants().begin(), row.playVariants().end(),
                       [](const EpisodePlayVariant& v) { return !v.playUrl().trimmed().isEmpty(); });
}

// Tests presence, not content: an optional holding an empty string wins over a later one holding
// text.
template <typename T> std::optional<T> firstOf(const std::optional<T>& a, const std::optional<T>& b) {
    return a ? a : b;
}
template <typename T>
std::optional<T> firstOf(const std::optional<T>& a, const std::optional<T>& b, const std::optional<T>& c) {
    // Reads as a, else b, else c, and is none only when all three are none.
    return a ? a : b ? b : c;
}

// The texts are plain char16_t pointers so that the table can be constexpr; they become QString
// only when a label or a variant is built.
struct QualityRow {
    MediaServerStreamQuality quality;
    const char16_t* label;
    const char16_t* subtitle;
};

// The order matters: the variants are listed in it, and the first row is the fallback label for a
// quality that is not in the table.
constexpr std::array<QualityRow, 5> kQualities{{
    {MediaServerStreamQuality::original, u"Original",
     u"Direct play when possible — best quality, more bandwidth"},
    {MediaServerStreamQuality::high, u"High (1080p)", u"~20 Mbps"},
    {MediaServerStreamQuality::medium, u"Medium (720p)", u"~8 Mbps"},
    {MediaServerStreamQuality::low, u"Low (480p)", u"~3 Mbps"},
    {MediaServerStreamQuality::dataSaver, u"Data saver (360p)", u"~1.5 Mbps"},
}};

QString qualityLabel(MediaServerStreamQuality q) {
    for (const QualityRow& row : kQualities)
        if (row.quality == q) return QString::fromUtf16(row.label);
    return QString::fromUtf16(kQualities[0].label);
}

bool isMediaServerOrigin(MediaOrigin origin) {
    return origin == MediaOrigin::jellyfin || origin == MediaOrigin::emby || origin == MediaOrigin::plex;
}

// A stream id that is present wins over the item id. Preference keys, warm marks and the series
// link of built items all go through this, so changing it would orphan saved choices.
QString seriesKeyOf(const MediaItem& series) {
    return series.streamId().value_or(series.id());
}

// Series title · "SxxEyy" (· extra when not empty).
QString episodeSubtitle(const MediaItem& series, const SeriesEpisode& episode, const QString& extra = {}) {
    QStringList parts{series.title(), episode.shortLabel()};
    if (!extra.isEmpty()) parts.append(extra);
    return parts.join(kSep);
}

} // namespace

EpisodePlayback::EpisodePlayback(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

// ---- items and variants ----

QList<EpisodePlayVariant> EpisodePlayback::mediaServerQualityVariants() {
    // These variants carry a blank URL on purpose. Without a URL, episodeMediaItem takes its media
    // server branch, which cuts the "msq-" prefix off the id and passes the rest on as the
    // quality.
    QList<EpisodePlayVariant> out;
    for (const QualityRow& row : kQualities)
        out.append(EpisodePlayVariant({.id = QStringLiteral("msq-") + toName(row.quality),
                                       .label = QString::fromUtf16(row.label),
                                       .playUrl = QString(),
                                       .subtitle = QString::fromUtf16(row.subtitle)}));
    return out;
}

// Expects the full key from DetailsCache::customCatalogEpisodeCacheKey, not a bare episode id. The
// result is a copy, so it stays valid when the cache changes later.
std::optional<SeriesEpisode> EpisodePlayback::customCatalogEpisodeCached(const QString& key) const {
    if (auto it = m_episodeCache.constFind(key); it != m_episodeCache.constEnd()) return *it;
    return std::nullopt;
}

std::optional<SeriesEpisode> EpisodePlayback::resolvedEpisodeCached(const QString& episodeId) const {
    // Relies on cache keys ending in "|ep|" and the episode id; a change to the key format has to
    // be made here too.
    const QString suffix = QStringLiteral("|ep|") + episodeId;
    // The source is not part of the match. When two sources hold the same episode id, the one
    // stored first is returned, because the order list is walked from its start.
    for (const QString& key : m_episodeCacheOrder)
        if (key.endsWith(suffix)) return m_episodeCache.value(key);
    return std::nullopt;
}

// The order of the keys is their priority: the first one with an entry decides, even if a later
// key has fuller details. Callers may pass the same key twice, which costs only another lookup.
std::optional<MediaDetails> EpisodePlayback::cachedDetailsUnder(const QStringList& keys) const {
    const QMap<QString, MediaDetails>& cache = m_lib.details().cache().detailsCache();
    for (const QString& key : keys)
        if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    return std::nullopt;
}

std::optional<SeriesEpisodeDetails>
EpisodePlayback::episodeDetailsFromSeriesCache(const MediaItem& series, const QString& episodeId) const {
    // Details may have been stored under the details id, the item id or the stream id, so the
    // three are tried in that order. Only the first entry found is searched; an episode it lacks
    // is not looked for under the other keys.
    const std::optional<MediaDetails> details = cachedDetailsUnder(
        {series.detailsId().value_or(series.id()), series.id(), series.streamId().value_or(QString())});
    if (!details) return std::nullopt;
    for (const SeriesSeasonDetails& season : details->seasons())
        for (const SeriesEpisodeDetails& row : season.episodes())
            if (row.id() == episodeId) return row;
    return std::nullopt;
}

std::optional<SeriesEpisode>
EpisodePlayback::seriesEpisodeFromDetails(const MediaItem& series,
                                          const std::optional<SeriesEpisodeDetails>& row) const {
    // Lets the caller hand over the result of a lookup directly: no row in gives no episode out.
    if (!row) return std::nullopt;
    return m_lib.details().series().seriesEpisodeFromDetails(series, *row);
}

SeriesEpisode EpisodePlayback::resolvedEpisodeFor(const SeriesEpisode& episode,
                                                  const MediaItem& series) const {
    // The resolved cache comes first because a finished fetch is written there before the series
    // details are updated. The details are next, and the given episode is used only when neither
    // knows its id.
    if (std::optional<SeriesEpisode> hit = customCatalogEpisodeCached(
            DetailsCache::customCatalogEpisodeCacheKey(series.sourceId(), episode.id())))
        return *hit;
    if (std::optional<SeriesEpisode> fromDetails =
            seriesEpisodeFromDetails(series, episodeDetailsFromSeriesCache(series, episode.id())))
        return *fromDetails;
    return episode;
}

QList<EpisodePlayVariant> EpisodePlayback::episodePlayVariants(const SeriesEpisode& episode,
                                                               const MediaItem& series) const {
    // Goes through the caches first, so a caller can pass the bare episode of a season list and
    // still get the variants that a fetch found later.
    return variantsOfResolved(resolvedEpisodeFor(episode, series), series);
}

// Expects an episode that already went through resolvedEpisodeFor; it does no cache lookup of its
// own, which spares callers that hold the resolved episode a second one.
QList<EpisodePlayVariant> EpisodePlayback::variantsOfResolved(const SeriesEpisode& resolved,
                                                              const MediaItem& series) const {
    const QList<EpisodePlayVariant> variants = resolved.effectiveVariants();
    const bool anyUrl = std::any_of(variants.begin(), variants.end(), [](const EpisodePlayVariant& v) {
        return !v.playUrl().trimmed().isEmpty();
    });
    // One variant with a URL is enough to use the real streams. Quality choices are offered only
    // when no variant has a URL and the series comes from a media server; otherwise the variants
    // are returned as they are, possibly none.
    if (anyUrl) return VodGrouping::collapseEpisodeVariantsByStream(variants);
    if (isMediaServerOrigin(series.origin())) return mediaServerQualityVariants();
    return variants;
}

QString EpisodePlayback::episodeVariantPreferenceKey(const SeriesEpisode& episode, const MediaItem& series) {
    // Built from the series key and the numbers, not the episode id: series "abc", season 2,
    // episode 5 gives "ep:abc:s2:e5". A choice therefore survives a change of episode id, but the
    // format must stay stable because the keys are saved.
    return QStringLiteral("ep:") + seriesKeyOf(series) + QStringLiteral(":s") +
           QString::number(episode.seasonNumber()) + QStringLiteral(":e") +
           QString::number(episode.episodeNumber());
}

std::optional<EpisodePlayVariant> EpisodePlayback::preferredEpisodeVariant(const SeriesEpisode& episode,
                                                                           const MediaItem& series) const {
    return preferredOfResolved(resolvedEpisodeFor(episode, series), series);
}

// Choice goes by rank: the saved preference, then the configured server quality, then the best
// language match. The result is none only when there are no variants at all.
std::optional<EpisodePlayVariant> EpisodePlayback::preferredOfResolved(const SeriesEpisode& episode,
                                                                       const MediaItem& series) const {
    const QList<EpisodePlayVariant> variants = variantsOfResolved(episode, series);
    if (variants.isEmpty()) return std::nullopt;
    const QMap<QString, QString>& chosen = m_lib.startup().sectionState().preferredVodVariants;
    // A saved id that is no longer among the variants is ignored, and the choice falls through to
    // the rules below.
    if (auto it = chosen.constFind(episodeVariantPreferenceKey(episode, series)); it != chosen.constEnd())
        for (const EpisodePlayVariant& v : variants)
            if (v.id() == *it) return v;
    // Looking at the first id is enough, since quality variants come as a whole list and are not
    // mixed with real streams by variantsOfResolved.
    if (variants.first().id().startsWith(QStringLiteral("msq-"))) {
        const QString wanted = QStringLiteral("msq-") + toName(m_lib.mediaServerStreamQuality());
        for (const EpisodePlayVariant& v : variants)
            if (v.id() == wanted) return v;
    }
    VodGrouping::AffinityOptions options;
    options.preferredLangs = m_lib.vod().locale().preferredContentLangs();
    qsizetype best = 0;
    // The first variant sets the score whatever it is, so a negative one is handled too. With
    // scores 2, 5 and 5 the second variant wins: 5 beats 2, and the last 5 does not beat the 5
    // already held.
    int bestScore = 0;
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const EpisodePlayVariant& v = variants.at(i);
        const int score =
            VodGrouping::languagesAffinity(v.audioLanguages(), v.subtitleLanguages(), v.label(), options);
        // Only a strictly higher score replaces the earlier variant.
        if (i == 0 || score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return variants.at(best);
}

QCoro::Task<> EpisodePlayback::setPreferredEpisodeVariant(SeriesEpisode episode, MediaItem series,
                                                          EpisodePlayVariant variant) {
    // Works on a copy of the whole map, since the store is given the complete set of choices
    // rather than the one entry.
    QMap<QString, QString> next = m_lib.startup().sectionState().preferredVodVariants;
    next.insert(episodeVariantPreferenceKey(episode, series), variant.id());
    // The choice is put in memory before the save is awaited, so an item built meanwhile already
    // uses it. The assignment must also come before the move below, which empties the local map.
    m_lib.startup().sectionState().preferredVodVariants = next;
    const LivenessToken alive = m_lib.livenessToken();
    co_await m_ctx.store.savePreferredVodVariants(std::move(next));
    // The library may have gone while the save ran; the members are then not to be touched, so the
    // notification is left out.
    if (!alive) co_return;
    m_ctx.notifier.notifyListeners();
}

// Works in two stages. With a stream URL the item is built in full from episode, variant, series
// and catalogue entry; without one the source type decides what can be built from ids alone. None
// means that the source is missing or its type offers no way to address the episode.
std::optional<MediaItem>
EpisodePlayback::episodeMediaItem(const SeriesEpisode& given, const MediaItem& series,
                                  const std::optional<EpisodePlayVariant>& chosen) const {
    const SeriesEpisode episode = resolvedEpisodeFor(given, series);
    // A variant given by the caller is taken as it is, without a check that it is among the
    // episode's own; only without one does the preference logic run.
    const std::optional<EpisodePlayVariant> variant = chosen ? chosen : preferredOfResolved(episode, series);
    // A blank URL is not an error. It is the normal case for server quality variants and for
    // catalogue episodes not yet resolved, and leads to the source branches below.
    const QString playUrl = (variant ? variant->playUrl() : episode.playUrl().value_or(QString())).trimmed();
    const std::optional<QString> thumbnail = firstOf(episode.thumbnailUrl(), series.thumbnailUrl());
    const QString seriesId = seriesKeyOf(series);

    if (!playUrl.isEmpty()) {
        // Indexed under the catalogue's identity: a scan per episode would cost the whole list.
        const std::optional<MediaItem> found = m_lib.details().cache().firstCatalogItem(episode.id());
        // Points into the local optional above, so it is valid only within this block. Null means
        // that the catalogue does not list the episode; the item is then built without its extras.
        const MediaItem* match = found ? &*found : nullptr;
        MediaItem::Data d;
        d.id = episode.id();
        d.title = episode.title();
        d.playUrl = playUrl;
        d.kind = MediaKind::vod;
        d.origin = series.origin();
        d.subtitle = episodeSubtitle(series, episode, variant ? variant->displayLabel() : QString());
        d.thumbnailUrl = thumbnail;
        d.posterUrl = series.posterUrl();
        d.backdropUrl = series.backdropUrl();
        d.group = series.group();
        d.duration = episode.duration();
        d.streamId = episode.id();
        d.sourceId = series.sourceId();
        d.tmdbId = series.tmdbId();
        d.anilistId = series.anilistId();
        d.imdbId = series.imdbId();
        d.seasonNumber = episode.seasonNumber();
        d.episodeNumber = episode.episodeNumber();
        d.seriesId = seriesId;
        // The most specific source wins: the variant, then the episode, then the catalogue entry.
        // The variant has to come first, because two versions of an episode can sit in different
        // files.
        d.torrentFile = variant && variant->torrentFile() ? variant->torrentFile()
                        : episode.torrentFile()           ? episode.torrentFile()
                        : match                           ? match->torrentFile()
                                                          : std::nullopt;
        d.resolution = variant && variant->resolution() ? variant->resolution() : episode.resolution();
        // Codecs and HDR describe one particular stream, so they are set only when a variant is
        // known.
        if (variant) {
            d.videoCodec = variant->videoCodec();
            d.audioCodec = variant->audioCodec();
            d.hdr = variant->hdr();
        }
        // Picks a whole list rather than joining several: the variant's own, else the catalogue
        // entry's, else the series'. If the variant lists "fr" and the series lists "en" and "de",
        // the result is only "fr". The member pointer lets audio and subtitles share the rule.
        auto languages = [&](const QStringList& own, const QStringList& (MediaItem::*list)() const) {
            if (!own.isEmpty()) return own;
            if (match && !(match->*list)().isEmpty()) return (match->*list)();
            return (series.*list)();
        };
        d.audioLanguages =
            languages(variant ? variant->audioLanguages() : QStringList(), &MediaItem::audioLanguages);
        d.subtitleLanguages =
            languages(variant ? variant->subtitleLanguages() : QStringList(), &MediaItem::subtitleLanguages);
        // Subtitles, audio tracks and segments have no counterpart on the episode or variant here,
        // so they are filled only from the catalogue entry.
        if (match) {
            d.subtitles = match->subtitles();
            d.audioTracks = match->audioTracks();
            d.segments = match->segments();
        }
        // Headers are merged from the general to the specific: series, catalogue entry, episode,
        // variant. Keep this order when adding another layer, as the merges build on one another.
        HeaderMap headers = mergePlaybackHeaders({}, series.httpHeaders());
        headers = mergePlaybackHeaders(headers, match ? match->httpHeaders() : HeaderMap{});
        headers = mergePlaybackHeaders(headers, episode.httpHeaders());
        d.httpHeaders = mergePlaybackHeaders(headers, variant ? variant->httpHeaders() : HeaderMap{});
        return MediaItem(std::move(d));
    }

    // From here on the item has no ready stream, and the source's type is needed to address the
    // episode. A series without a source, or with one that is no longer known, gives no item.
    if (!series.sourceId()) return std::nullopt;
    const std::optional<IptvSource> source = m_lib.sources().sourceById(*series.sourceId());
    if (!source) return std::nullopt;

    MediaItem::Data d;
    d.title = episode.title();
    d.thumbnailUrl = thumbnail;
    d.group = series.group();
    d.sourceId = series.sourceId();
    d.tmdbId = series.tmdbId();
    d.anilistId = series.anilistId();
    d.duration = episode.duration();
    d.seasonNumber = episode.seasonNumber();
    d.episodeNumber = episode.episodeNumber();
    d.seriesId = seriesId;

    const IptvSourceType type = source->type();
    // The series origin is checked as well as the source type, so a catalogue series is caught
    // here whichever of the two says so. The item leaves without a play URL, and
    // episodeItemIsPlayable rejects it until the episode has been resolved.
    if (type == IptvSourceType::custom || series.origin() == MediaOrigin::customCatalog) {
        d.id = episode.id();
        d.streamId = episode.id();
        d.origin = MediaOrigin::customCatalog;
        d.subtitle = episodeSubtitle(series, episode);
        d.posterUrl = series.posterUrl();
        d.backdropUrl = series.backdropUrl();
        d.imdbId = series.imdbId();
        d.plot = episode.plot();
        d.torrentFile = episode.torrentFile();
        d.resolution = episode.resolution();
        d.httpHeaders =
            mergePlaybackHeaders(mergePlaybackHeaders({}, series.httpHeaders()), episode.httpHeaders());
        return MediaItem(std::move(d));
    }
    switch (type) {
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex: {
        const QString serverId = episode.id().trimmed();
        // The server is asked by this id at play time, so an episode whose id is blank cannot be
        // turned into an item.
        if (serverId.isEmpty()) return std::nullopt;
        QString quality;
        QString label;
        // An explicit quality choice beats the global setting. mid(4) drops the four characters of
        // "msq-", leaving the name that toName produced when the variant was made.
        if (variant && variant->id().startsWith(QStringLiteral("msq-"))) {
            quality = variant->id().mid(4);
            label = variant->label();
        } else {
            quality = toName(m_lib.mediaServerStreamQuality());
            label = qualityLabel(m_lib.mediaServerStreamQuality());
        }
        const QString prefix = type == IptvSourceType::jellyfin ? QStringLiteral("jf")
                               : type == IptvSourceType::emby   ? QStringLiteral("emby")
                                                                : QStringLiteral("plex");
        // The prefix and source id keep equal server ids apart: episode 42 of source "s1" becomes
        // "jf-s1-42" on Jellyfin and "plex-s1-42" on Plex. The plain server id is kept in streamId
        // and serverItemId.
        d.id = prefix + u'-' + series.sourceId().value_or(QString()) + u'-' + serverId;
        d.origin = series.origin();
        d.subtitle = episodeSubtitle(series, episode, label);
        d.posterUrl = series.posterUrl();
        d.backdropUrl = series.backdropUrl();
        d.imdbId = series.imdbId();
        d.plot = episode.plot();
        d.streamId = serverId;
        // Setting this is what makes the item count as playable, since it has no play URL.
        d.serverItemId = serverId;
        // The server's own id for the series is preferred to the local key, and replaces the value
        // set for all source types above.
        d.seriesId = series.serverItemId() ? *series.serverItemId() : seriesId;
        // The player reads the chosen transcoding quality from it.
        d.resolution = quality;
        return MediaItem(std::move(d));
    }
    case IptvSourceType::stalker: {
        // For Stalker the episode's play URL field holds a command, which is passed on as the
        // item's URL; without it there is nothing to start.
        const QString command = episode.playUrl().value_or(QString()).trimmed();
        if (command.isEmpty()) return std::nullopt;
        d.id = QStringLiteral("stalker-ep-") + *series.sourceId() + u'-' + episode.id();
        d.playUrl = command;
        d.origin = MediaOrigin::iptvStalker;
        d.subtitle = episodeSubtitle(series, episode);
        d.streamId = episode.id();
        return MediaItem(std::move(d));
    }
    case IptvSourceType::xtream:
        // The source id is part of the item id so that equal episode ids of two accounts do not
        // collide: episode 42 of source "s1" becomes "xtream-ep-s1-42".
        d.id = QStringLiteral("xtream-ep-") + *series.sourceId() + u'-' + episode.id();
        // Stored without the account; the sources theme puts it back at play time.
        d.playUrl =
            stripXtreamCredentials(seriesEpisodeUrl(episode.id(), episode.containerExtension(), *source));
        d.origin = MediaOrigin::iptvXtream;
        d.subtitle = episodeSubtitle(series, episode);
        d.streamId = episode.id();
        return MediaItem(std::move(d));
    // The remaining source types have no rule for building an episode address from ids, so the
    // result is none.
    default:
        return std::nullopt;
    }
}

QList<EpisodePlayVariant> EpisodePlayback::playVariantsForEpisodeItem(const MediaItem& item) const {
    // Only an episode item that names its series can be looked up, because variants are found
    // through the series' details.
    const QString seriesId = item.seriesId().value_or(QString()).trimmed();
    if (!item.isEpisode() || seriesId.isEmpty()) return {};
    std::optional<MediaDetails> details =
        cachedDetailsUnder({seriesId, item.detailsId().value_or(QString())});
    if (!details) {
        // With nothing cached under the ids, a minimal series item is made up so that the details
        // cache can do its own lookup. The id stands in for the title, which the episode item does
        // not give.
        MediaItem::Data shell;
        shell.id = seriesId;
        shell.title = seriesId;
        shell.kind = MediaKind::series;
        shell.origin = item.origin();
        shell.sourceId = item.sourceId();
        details = m_lib.details().cache().detailsFor(MediaItem(std::move(shell)));
    }
    if (!details) return {};
    for (const SeriesSeasonDetails& season : details->seasons())
        for (const SeriesEpisodeDetails& row : season.episodes()) {
            // The item may carry a prefixed id such as "xtream-ep-s1-42" while the row has the
            // plain "42", so the stream id is accepted as well.
            if (row.id() != item.id() && (!item.streamId() || row.id() != *item.streamId())) continue;
            if (!row.playVariants().isEmpty())
                return VodGrouping::collapseEpisodeVariantsByStream(row.playVariants());
            // The first matching row settles the answer. Without variants, its own URL is wrapped
            // as a single one, labelled with the resolution or "Default"; without a URL the list
            // is empty.
            const QString url = row.playUrl().value_or(QString()).trimmed();
            if (url.isEmpty()) return {};
            return {EpisodePlayVariant({.id = row.id(),
                                        .label = row.resolution().value_or(QStringLiteral("Default")),
                                        .playUrl = url,
                                        .resolution = row.resolution(),
                                        .torrentFile = row.torrentFile(),
                                        .httpHeaders = row.httpHeaders()})};
        }
    return {};
}

// ---- resolution and season loading ----

QString EpisodePlayback::customCatalogSeriesWarmKey(const std::optional<QString>& sourceId,
                                                    const QString& seriesId) {
    return sourceId.value_or(QString()) + QStringLiteral("|series|") + seriesId;
}

void EpisodePlayback::markCustomCatalogSeriesWarm(const MediaItem& series) {
    // Records that an episode of this series has resolved, which lets later prefetches run with
    // more than one worker. The set ignores a second insert of the same key.
    m_warmSeries.insert(customCatalogSeriesWarmKey(series.sourceId(), seriesKeyOf(series)));
}

bool EpisodePlayback::episodeItemIsPlayable(const std::optional<MediaItem>& item) {
    // Media server items have a server id in place of a URL, so either is enough. No item at all
    // counts as not playable.
    return item && (!item->playUrl().trimmed().isEmpty() || item->serverItemId());
}

void EpisodePlayback::storeResolved(const QString& key, SeriesEpisode episode) {
    // The order list holds each key once, at the place of its first store; storing again replaces
    // only the value. The lookups that scan by suffix or prefix depend on both containers having
    // the same keys.
    if (!m_episodeCache.contains(key)) m_episodeCacheOrder.append(key);
    m_episodeCache.insert(key, std::move(episode));
}

// Returns an episode in every case: resolved if a stream was found, otherwise the best one known.
// Callers learn whether it worked by looking for a stream, not from an error. The arguments are
// taken by value because the coroutine can outlive the caller's variables.
QCoro::Task<SeriesEpisode> EpisodePlayback::resolveEpisodePlayback(SeriesEpisode episode, MediaItem series) {
    const SeriesEpisode resolved = resolvedEpisodeFor(episode, series);
    if (hasStream(resolved)) {
        if (series.origin() == MediaOrigin::customCatalog) markCustomCatalogSeriesWarm(series);
        co_return resolved;
    }
    // Only custom catalogues need a fetch per episode. Others go back as they are, and
    // episodeMediaItem builds their address from the source.
    if (series.origin() != MediaOrigin::customCatalog) co_return resolved;
    const std::optional<IptvSource> source = m_lib.details().series().customCatalogSourceFor(series);
    if (!source) co_return resolved;

    const QString key = DetailsCache::customCatalogEpisodeCacheKey(series.sourceId(), episode.id());
    if (std::optional<SeriesEpisode> cached = customCatalogEpisodeCached(key); cached && hasStream(*cached)) {
        markCustomCatalogSeriesWarm(series);
        co_return *cached;
    }
    SharedTask<SeriesEpisode> task;
    // A second caller for the same episode joins the running fetch. The copy of the task is needed
    // because the map entry is removed when the fetch ends, while this caller may still be
    // waiting.
    if (auto it = m_inFlight.constFind(key); it != m_inFlight.constEnd()) {
        task = *it;
    } else {
        task = SharedTask<SeriesEpisode>(resolveCustomCatalogEpisode(key, resolved, series, *source));
        // A resolve that finished at once has already cleared its entry; keep none for it.
        if (!task.isCompleted()) m_inFlight.insert(key, task);
    }
    co_return co_await task;
}

QList<EpisodePlayVariant>
EpisodePlayback::variantsFromCatalogItemResult(const CustomCatalogItemResult& result,
                                               const SeriesEpisode& episode) {
    const QList<MediaItem>& items = result.items;
    if (items.isEmpty()) return {};
    auto trimmedOr = [](const std::optional<QString>& text) { return text ? text->trimmed() : QString(); };
    // Several items, or one with a different id, are read as versions of the episode, each keeping
    // its own id. A single item with the episode's id is the episode itself and gives just one
    // variant.
    if (items.size() > 1 || items.first().id() != episode.id()) {
        QList<EpisodePlayVariant> out;
        for (const MediaItem& item : items) {
            // An item without a stream cannot be offered as a version, so a result made up only of
            // such items gives an empty list.
            if (item.playUrl().trimmed().isEmpty()) continue;
            // The label is the first text that is not blank: subtitle, then resolution, then
            // "Version". A subtitle of spaces with resolution "1080p" gives "1080p".
            QString label = trimmedOr(item.subtitle());
            if (label.isEmpty()) label = trimmedOr(item.resolution());
            if (label.isEmpty()) label = QStringLiteral("Version");
            out.append(EpisodePlayVariant({.id = item.id(),
                                           .label = label,
                                           .playUrl = item.playUrl(),
                                           .resolution = item.resolution(),
                                           .videoCodec = item.videoCodec(),
                                           .audioCodec = item.audioCodec(),
                                           .hdr = item.hdr(),
                                           .torrentFile = item.torrentFile(),
                                           .audioLanguages = item.audioLanguages(),
                                           .subtitleLanguages = item.subtitleLanguages(),
                                           .httpHeaders = item.httpHeaders()}));
        }
        return VodGrouping::collapseEpisodeVariantsByStream(out);
    }
    const MediaItem& item = items.first();
    if (item.playUrl().trimmed().isEmpty()) return {};
    const QString resolution = trimmedOr(item.resolution());
    // Uses the episode's id, so the variant id stays the same from one fetch to the next and a
    // saved preference keeps matching.
    return {EpisodePlayVariant({.id = episode.id(),
                                .label = resolution.isEmpty() ? QStringLiteral("Default") : resolution,
                                .playUrl = item.playUrl(),
                                .resolution = item.resolution(),
                                .videoCodec = item.videoCodec(),
                                .audioCodec = item.audioCodec(),
                                .hdr = item.hdr(),
                                .torrentFile = item.torrentFile(),
                                .audioLanguages = item.audioLanguages(),
                                .subtitleLanguages = item.subtitleLanguages(),
                                .httpHeaders = item.httpHeaders()})};
}

QCoro::Task<SeriesEpisode> EpisodePlayback::resolveCustomCatalogEpisode(QString key, SeriesEpisode episode,
                                                                        MediaItem series, IptvSource source) {
    // Taken before the first await, while the library surely exists; afterwards the token is what
    // tells whether this object may still be used.
    const LivenessToken alive = m_lib.livenessToken();
    // The entry goes however the resolve ends.
    const auto clear = qScopeGuard([this, alive, key] {
        // The guard also runs when the coroutine ends after the library has gone, and then the map
        // must not be reached through this.
        if (alive) m_inFlight.remove(key);
    });
    try {
        m_lib.customCatalogClient().profile = m_lib.sync().catalogClientProfile();
        const std::optional<CustomCatalogItemResult> result = co_await m_lib.customCatalogClient().fetchItem(
            source.playlistUrl().value_or(QString()).trimmed(),
            m_lib.sync().customCatalogHeaders(source).value_or(HttpHeaders{}), episode.id(),
            m_lib.sync().catalogLocaleParam(), source.id());
        // No result is treated like a failure: the episode goes back unchanged and nothing is
        // cached, so a later call asks again.
        if (!alive || !result) co_return episode;
        const QList<EpisodePlayVariant> variants = variantsFromCatalogItemResult(*result, episode);
        QString url;
        if (!variants.isEmpty()) {
            url = variants.first().playUrl();
        } else {
            url = result->item.playUrl();
            if (url.trimmed().isEmpty())
                for (const MediaItem& item : result->items)
                    if (!item.playUrl().trimmed().isEmpty()) {
                        url = item.playUrl();
                        break;
                    }
        }
        url = url.trimmed();
        // An answer without any stream is logged but not stored. Caching it would put an episode
        // that cannot be played ahead of the series details.
        if (url.isEmpty() && variants.isEmpty()) {
            logW(u"catalog", QStringLiteral("episode resolve empty id=") + episode.id() +
                                 QStringLiteral(" source=") + source.id());
            co_return episode;
        }
        // The result's main item is the default source of title and texts, but a listed item with
        // exactly the episode's id describes it better and takes its place.
        const MediaItem* match = &result->item;
        for (const MediaItem& item : result->items)
            if (item.id() == episode.id()) {
                match = &item;
                break;
            }
        SeriesEpisode::CopyWith changes;
        changes.title = match->title().isEmpty() ? episode.title() : match->title();
        // Plot, image and duration only fill gaps, so what the episode already had is kept. Title,
        // stream, file and resolution are the other way round: the fresh answer comes first.
        if (!episode.plot()) changes.plot = match->plot();
        if (!episode.thumbnailUrl()) changes.thumbnailUrl = match->artUrl();
        if (!episode.duration()) changes.duration = match->duration();
        if (!url.isEmpty()) changes.playUrl = url;
        const std::optional<QString> firstTorrent =
            variants.isEmpty() ? std::nullopt : variants.first().torrentFile();
        const std::optional<QString> firstResolution =
            variants.isEmpty() ? std::nullopt : variants.first().resolution();
        // The matched item goes first, then the first variant, then the old value. The first
        // variant is the one whose URL was used above, so file and URL normally belong together.
        changes.torrentFile = firstOf(firstOf(match->torrentFile(), firstTorrent), episode.torrentFile());
        changes.resolution = firstOf(firstOf(match->resolution(), firstResolution), episode.resolution());
        if (!variants.isEmpty()) changes.playVariants = variants;
        const SeriesEpisode resolvedEpisode = episode.copyWith(changes);

        // Stored before the awaits below, so a call that arrives while the details are being saved
        // finds the stream and starts no second fetch.
        storeResolved(key, resolvedEpisode);
        co_await mergeEpisodeIntoSeriesDetails(series, resolvedEpisode);
        if (!alive) co_return resolvedEpisode;
        markCustomCatalogSeriesWarm(series);

        QList<MediaItem> playable;
        for (const MediaItem& item : result->items)
            if (!item.playUrl().trimmed().isEmpty()) playable.append(item);
        // The catalogue list is copied off the loop, then saved behind.
        const bool taken = co_await m_lib.details().catalogAnswers().put(source.id(), std::move(playable));
        // The revision and the notification come last, after both caches hold the episode, so
        // listeners that rebuild read the new state. If the queue did not take the items, neither
        // happens, but the caller still gets the resolved episode.
        if (!taken || !alive) co_return resolvedEpisode;
        ++m_episodeResolveRevision;
        m_ctx.notifier.notifyListeners();
        co_return resolvedEpisode;
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        logW(u"catalog",
             QStringLiteral("episode ") + episode.id() + QStringLiteral(" fill failed: ") + error);
        logD(u"catalog", QStringLiteral("Custom catalog episode ") + episode.id() +
                             QStringLiteral(" fill failed: ") + error);
    }
    co_return episode;
}

QCoro::Task<> EpisodePlayback::mergeEpisodeIntoSeriesDetails(MediaItem series, SeriesEpisode episode) {
    // The same ids that the readers try, so the merge changes the entry they will find.
    QStringList keys;
    keys.append(series.detailsId()  ? *series.detailsId()
                : series.streamId() ? *series.streamId()
                                    : series.id());
    keys.append(series.id());
    keys.append(series.streamId().value_or(QString()));
    const std::optional<MediaDetails> details = cachedDetailsUnder(keys);
    // Without cached seasons there is no row to update. The resolved-episode cache still has the
    // stream, so nothing is lost by leaving here.
    if (!details || details->seasons().isEmpty()) co_return;
    bool replaced = false;
    QList<SeriesSeasonDetails> seasons;
    for (const SeriesSeasonDetails& season : details->seasons()) {
        SeriesSeasonDetails::Data s{
            .seasonNumber = season.seasonNumber(), .name = season.name(), .posterUrl = season.posterUrl()};
        for (const SeriesEpisodeDetails& row : season.episodes()) {
            // The numbers are compared as well, because the catalogue may give the same episode
            // another id: a row "a" and an episode "b", both season 1 episode 4, are treated as
            // one.
            const bool same = row.id() == episode.id() || (row.seasonNumber() == episode.seasonNumber() &&
                                                           row.episodeNumber() == episode.episodeNumber());
            if (!same) {
                s.episodes.append(row);
                continue;
            }
            // Starts from the old row, so its id, its numbers and the fields not listed here stay.
            // Title, variants and headers are replaced outright; the others keep the old value
            // where the episode has none.
            SeriesEpisodeDetails::Data d = row.data();
            d.title = episode.title();
            d.playVariants = episode.playVariants();
            d.httpHeaders = episode.httpHeaders();
            d.plot = firstOf(episode.plot(), row.plot());
            d.thumbnailUrl = firstOf(episode.thumbnailUrl(), row.thumbnailUrl());
            d.duration = firstOf(episode.duration(), row.duration());
            d.playUrl = firstOf(episode.playUrl(), row.playUrl());
            d.torrentFile = firstOf(episode.torrentFile(), row.torrentFile());
            d.resolution = firstOf(episode.resolution(), row.resolution());
            s.episodes.append(SeriesEpisodeDetails(std::move(d)));
            replaced = true;
        }
        seasons.append(SeriesSeasonDetails(std::move(s)));
    }
    // Saves only when a row really changed; an episode the seasons do not list is not added.
    if (!replaced) co_return;
    MediaDetails::Data next = details->data();
    next.seasons = std::move(seasons);
    co_await m_lib.details().cache().cacheDetails(MediaDetails(std::move(next)));
}

QCoro::Task<std::optional<SeriesInfo>> EpisodePlayback::ensureSeasonEpisodes(int64_t season,
                                                                             MediaItem series) {
    // User-facing: the screen waits for it.
    co_return co_await ensureSeasonEpisodesBody(season, std::move(series));
}

QCoro::Task<std::optional<SeriesInfo>> EpisodePlayback::ensureSeasonEpisodesBody(int64_t season,
                                                                                 MediaItem series) {
    SeriesLoader& loader = m_lib.details().series();
    const std::optional<IptvSource> source =
        series.origin() == MediaOrigin::customCatalog ? loader.customCatalogSourceFor(series) : std::nullopt;
    // Other series are loaded as a whole by the series loader, which makes the season number
    // irrelevant for them.
    if (!source) co_return co_await loader.loadSeriesInfo(series);
    const QString remoteId = SeriesLoader::customCatalogRemoteId(series);
    const std::optional<MediaDetails> cached =
        cachedDetailsUnder({series.detailsId().value_or(series.id()), series.id(), remoteId});
    // A cached season counts only if it has episodes. An empty one is a placeholder as far as this
    // check goes, and leads to a request.
    if (cached)
        for (const SeriesSeasonDetails& s : cached->seasons())
            if (s.seasonNumber() == season && !s.episodes().isEmpty())
                co_return loader.seriesInfoFromDetails(series, *cached);

    const LivenessToken alive = m_lib.livenessToken();
    try {
        CatalogEpisodesQuery query;
        query.season = season;
        const QList<SeriesSeasonDetails> fetched = co_await m_lib.customCatalogClient().fetchEpisodes(
            source->playlistUrl().value_or(QString()).trimmed(),
            m_lib.sync().customCatalogHeaders(*source).value_or(HttpHeaders{}), remoteId,
            m_lib.sync().catalogLocaleParam(), query);
        // Fetching and saving both suspend, so the token is checked after each before the loader
        // is used again.
        if (!alive) co_return std::nullopt;
        // An empty answer does not wipe what is known: the cached details are returned if there
        // are any, and nothing is written.
        if (fetched.isEmpty()) {
            if (cached) co_return loader.seriesInfoFromDetails(series, *cached);
            co_return std::nullopt;
        }
        // Starts from the cached details so that the other seasons survive. Only when there are
        // none is a new record made from the fields of the series item, under the catalogue's id.
        MediaDetails::Data base;
        if (cached) {
            base = cached->data();
        } else {
            base.id = remoteId;
            base.title = series.title();
            base.tmdbId = series.tmdbId();
            base.anilistId = series.anilistId();
            base.imdbId = series.imdbId();
            base.tvdbId = series.tvdbId();
            base.plot = series.plot();
            base.posterUrl = series.posterUrl();
            base.backdropUrl = series.backdropUrl();
            base.genres = series.genres();
            base.rating = series.rating();
            base.year = series.year();
            base.tags = series.tags();
            base.contentRating = series.contentRating();
            base.studio = series.studio();
            base.originalTitle = series.originalTitle();
            base.releaseDate = series.releaseDate();
            base.mediaItemId = series.id();
            base.updatedAt = m_lib.clock().now();
        }
        // Merges by season number. With seasons 1 and 3 cached and 2 and 3 fetched, 3 is replaced
        // and 2 is appended, giving 1, 3, 2, which the sort below turns into 1, 2, 3.
        QList<SeriesSeasonDetails> merged = base.seasons;
        for (const SeriesSeasonDetails& s : fetched) {
            auto same = std::find_if(merged.begin(), merged.end(), [&](const SeriesSeasonDetails& m) {
                return m.seasonNumber() == s.seasonNumber();
            });
            if (same != merged.end())
                *same = s;
            else
                merged.append(s);
        }
        std::stable_sort(merged.begin(), merged.end(),
                         [](const SeriesSeasonDetails& a, const SeriesSeasonDetails& b) {
                             return a.seasonNumber() < b.seasonNumber();
                         });
        base.seasons = std::move(merged);
        const MediaDetails stored(std::move(base));
        co_await m_lib.details().cache().cacheDetails(stored);
        if (!alive) co_return std::nullopt;
        co_return loader.seriesInfoFromDetails(series, stored);
    } catch (const std::exception& e) {
        logD(u"catalog", QStringLiteral("Custom catalog /items/") + remoteId +
                             QStringLiteral("/episodes?season=") + QString::number(season) +
                             QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
    // Reached only after an exception. Stale details are better than none for the waiting screen,
    // so the cached ones are returned when they exist.
    if (!alive) co_return std::nullopt;
    if (cached) co_return loader.seriesInfoFromDetails(series, *cached);
    co_return std::nullopt;
}

QCoro::Task<std::optional<MediaItem>>
EpisodePlayback::ensureEpisodePlayable(SeriesEpisode episode, MediaItem series,
                                       std::optional<EpisodePlayVariant> variant) {
    // Tries the asked series first and then its sibling editions, stopping at the first that
    // plays. It returns none, or an item that is not playable, when everything fails, so callers
    // still need episodeItemIsPlayable.
    const LivenessToken alive = m_lib.livenessToken();
    const SeriesEpisode resolved = co_await resolveEpisodePlayback(episode, series);
    if (!alive) co_return std::nullopt;
    const std::optional<MediaItem> item = episodeMediaItem(resolved, series, variant);
    // An explicit variant ends the search even if its item cannot be played: moving to another
    // edition would silently replace what the user picked.
    if (episodeItemIsPlayable(item) || variant) co_return item;

    const QList<MediaItem> editions = VodGrouping::siblingSeriesShells(
        series, m_lib.vod().families().vodFamilyLayoutFor(series).editions());
    for (const MediaItem& edition : editions) {
        // The try block is inside the loop so that an edition that fails to load is skipped and
        // the next one still gets its turn.
        try {
            const SeriesInfo info = co_await m_lib.details().series().loadSeriesInfo(edition);
            if (!alive) co_return std::nullopt;
            // Editions have their own episode ids, so the counterpart is found by season and
            // episode number.
            std::optional<SeriesEpisode> same =
                info.episodeAt(episode.seasonNumber(), episode.episodeNumber());
            // A catalogue edition may have been loaded without this season's episodes. They are
            // then requested, and the lookup is repeated on the fuller result.
            if (!same && edition.origin() == MediaOrigin::customCatalog) {
                const std::optional<SeriesInfo> loaded =
                    co_await ensureSeasonEpisodesBody(episode.seasonNumber(), edition);
                if (!alive) co_return std::nullopt;
                same = (loaded ? *loaded : info).episodeAt(episode.seasonNumber(), episode.episodeNumber());
            }
            if (!same) continue;
            const SeriesEpisode other = co_await resolveEpisodePlayback(*same, edition);
            if (!alive) co_return std::nullopt;
            const std::optional<MediaItem> otherItem = episodeMediaItem(other, edition);
            if (!episodeItemIsPlayable(otherItem)) continue;
            // The edition is made the preferred one only after its episode proved playable, so a
            // failed attempt leaves the user's preference alone.
            co_await m_lib.vod().families().setPreferredVodVariant(edition);
            co_return otherItem;
        } catch (const std::exception& e) {
            logD(u"catalog", QStringLiteral("edition ") + edition.id() + QStringLiteral(" skipped: ") +
                                 QString::fromUtf8(e.what()));
        }
        // Needed after the catch: an exception can arrive when the library has already gone, and
        // the next round would use it.
        if (!alive) co_return std::nullopt;
    }
    // No edition could help, so the first item is returned as it was built, which may be none.
    co_return item;
}

// ---- bulk resolve and prefetch ----

QString EpisodePlayback::customCatalogBulkKey(const std::optional<QString>& sourceId, const QString& remoteId,
                                              int64_t season) {
    // The middle part keeps bulk keys distinct from the series and episode keys: source "s1",
    // series "tv9", season 2 gives "s1|bulk|tv9|2".
    return sourceId.value_or(QString()) + QStringLiteral("|bulk|") + remoteId + u'|' +
           QString::number(season);
}

QCoro::Task<int> EpisodePlayback::bulkResolveSeasonEpisodes(int pageSize, int64_t season, MediaItem series,
                                                            int offset) {
    // The result is the number of episodes stored, so 0 covers a series of another kind, a missing
    // source, an empty page and a failed request alike.
    if (series.origin() != MediaOrigin::customCatalog) co_return 0;
    const std::optional<IptvSource> source = m_lib.details().series().customCatalogSourceFor(series);
    if (!source) co_return 0;
    const QString remoteId = SeriesLoader::customCatalogRemoteId(series);
    const QString key = customCatalogBulkKey(series.sourceId(), remoteId, season);
    if (auto it = m_bulkInFlight.constFind(key); it != m_bulkInFlight.constEnd()) {
        // Copied out of the map before waiting, since the entry is removed when the run ends and a
        // reference to it would dangle.
        const SharedTask<int> running = *it;
        co_return co_await running;
    }
    SharedTask<int> task(runBulkResolve(key, pageSize, offset, remoteId, season, series, *source));
    // A run that finished without suspending has already executed its cleanup. Inserting it now
    // would leave an entry that nothing removes, and later calls would get the old count.
    if (!task.isCompleted()) m_bulkInFlight.insert(key, task);
    co_return co_await task;
}

QCoro::Task<int> EpisodePlayback::runBulkResolve(QString key, int pageSize, int offset, QString remoteId,
                                                 int64_t season, MediaItem series, IptvSource source) {
    const LivenessToken alive = m_lib.livenessToken();
    const auto clear = qScopeGuard([this, alive, key] {
        if (alive) m_bulkInFlight.remove(key);
    });
    int stored = 0;
    try {
        CatalogEpisodesQuery query;
        query.season = season;
        query.resolve = true;
        // The request stays in range whatever the caller passes: a page size of 0 becomes 1, a
        // larger one is cut to kBulkPageLimit, and an offset of -5 becomes 0.
        query.limit = std::clamp(pageSize, 1, kBulkPageLimit);
        query.offset = std::max(offset, 0);
        const QList<SeriesSeasonDetails> fetched = co_await m_lib.customCatalogClient().fetchEpisodes(
            source.playlistUrl().value_or(QString()).trimmed(),
            m_lib.sync().customCatalogHeaders(source).value_or(HttpHeaders{}), remoteId,
            m_lib.sync().catalogLocaleParam(), query);
        if (!alive || fetched.isEmpty()) co_return 0;
        {
            // The page's stores notify nothing; leaving the gate gives the one notification.
            LibraryCore::QuietScope quiet(m_lib);
            for (const SeriesSeasonDetails& s : fetched)
                for (const SeriesEpisodeDetails& row : s.episodes()) {
                    // Rows the catalogue could not resolve are left out, so they do not overwrite
                    // a cached episode that has a stream.
                    if (!hasStream(row)) continue;
                    const QString episodeKey =
                        DetailsCache::customCatalogEpisodeCacheKey(series.sourceId(), row.id());
                    // What is already known fills gaps in the row. The series details are searched
                    // only when the episode cache has nothing, as that search walks all seasons.
                    const std::optional<SeriesEpisode> cached = customCatalogEpisodeCached(episodeKey);
                    const std::optional<SeriesEpisodeDetails> fromDetails =
                        cached ? std::nullopt : episodeDetailsFromSeriesCache(series, row.id());
                    // The row's title goes first, then the cached one, then the one from the
                    // details. If all are blank the number is used, so episode 7 becomes "Episode
                    // 7".
                    QString title;
                    for (const QString& t : {row.title(), cached ? cached->title() : QString(),
                                             fromDetails ? fromDetails->title() : QString()})
                        if (!t.trimmed().isEmpty()) {
                            title = t;
                            break;
                        }
                    if (title.isEmpty())
                        title = QStringLiteral("Episode ") + QString::number(row.episodeNumber());
                    // Headers are taken as one set from the first source that has some. They are
                    // not mixed, since they have to fit the stream they came with.
                    HeaderMap headers = row.httpHeaders();
                    if (headers.isEmpty() && cached) headers = cached->httpHeaders();
                    if (headers.isEmpty() && fromDetails) headers = fromDetails->httpHeaders();
                    SeriesEpisode episode({
                        .id = row.id(),
                        .episodeNumber = row.episodeNumber(),
                        .seasonNumber = row.seasonNumber(),
                        .title = title,
                        .containerExtension = QStringLiteral("mp4"),
                        .plot = firstOf(row.plot(), cached ? cached->plot() : std::nullopt,
                                        fromDetails ? fromDetails->plot() : std::nullopt),
                        .thumbnailUrl =
                            firstOf(row.thumbnailUrl(), cached ? cached->thumbnailUrl() : std::nullopt,
                                    fromDetails ? fromDetails->thumbnailUrl() : std::nullopt),
                        .duration = firstOf(row.duration(), cached ? cached->duration() : std::nullopt,
                                            fromDetails ? fromDetails->duration() : std::nullopt),
                        .airDate = firstOf(row.airDate(), cached ? cached->airDate() : std::nullopt,
                                           fromDetails ? fromDetails->airDate() : std::nullopt),
                        .playUrl = row.playUrl(),
                        .torrentFile =
                            firstOf(row.torrentFile(), cached ? cached->torrentFile() : std::nullopt,
                                    fromDetails ? fromDetails->torrentFile() : std::nullopt),
                        .resolution = firstOf(row.resolution(), cached ? cached->resolution() : std::nullopt,
                                              fromDetails ? fromDetails->resolution() : std::nullopt),
                        .playVariants = row.playVariants(),
                        .httpHeaders = headers,
                    });
                    // Cached before the merge suspends, as in the single resolve, so other callers
                    // can use the episode at once.
                    storeResolved(episodeKey, episode);
                    co_await mergeEpisodeIntoSeriesDetails(series, episode);
                    if (!alive) co_return stored;
                    ++stored;
                }
            // The revision goes up once per page rather than once per episode, and not at all when
            // nothing was stored.
            if (stored > 0) {
                markCustomCatalogSeriesWarm(series);
                ++m_episodeResolveRevision;
            }
        }
    } catch (const std::exception& e) {
        logD(u"catalog", QStringLiteral("Custom catalog bulk resolve ") + remoteId +
                             QStringLiteral(" season ") + QString::number(season) +
                             QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        co_return 0;
    }
    co_return stored;
}

bool EpisodePlayback::seriesHasCachedPlayableEpisode(const MediaItem& series) const {
    // Looks from the specific to the general: each row's own stream, then the cached resolve of
    // that row, then the cache as a whole. It stops at the first hit.
    if (const std::optional<MediaDetails> details = cachedDetailsUnder(
            {series.detailsId().value_or(series.id()), series.id(), series.streamId().value_or(QString())}))
        for (const SeriesSeasonDetails& season : details->seasons())
            for (const SeriesEpisodeDetails& row : season.episodes()) {
                if (hasStream(row)) return true;
                const std::optional<SeriesEpisode> cached = customCatalogEpisodeCached(
                    DetailsCache::customCatalogEpisodeCacheKey(series.sourceId(), row.id()));
                if (cached && hasStream(*cached)) return true;
            }
    // Any playable cached episode of the same catalogue source counts.
    const QString prefix = series.sourceId().value_or(QString()) + QStringLiteral("|ep|");
    // The prefix relies on keys starting with the source id and "|ep|", the counterpart of the
    // suffix used in resolvedEpisodeCached.
    for (const QString& key : m_episodeCacheOrder)
        if (key.startsWith(prefix) && hasStream(m_episodeCache.value(key))) return true;
    return false;
}

bool EpisodePlayback::isCustomCatalogSeriesWarm(const MediaItem& series) {
    // Warmth only matters for catalogues that resolve one episode at a time; other series count as
    // warm without being recorded.
    if (series.origin() != MediaOrigin::customCatalog) return true;
    const QString key = customCatalogSeriesWarmKey(series.sourceId(), seriesKeyOf(series));
    if (m_warmSeries.contains(key)) return true;
    if (!seriesHasCachedPlayableEpisode(series)) return false;
    // Only a positive answer is remembered. A cold series is examined again on the next call,
    // since its episodes may have been resolved meanwhile.
    m_warmSeries.insert(key);
    return true;
}

QCoro::Task<>
EpisodePlayback::prefetchWorker(std::shared_ptr<std::pair<QList<SeriesEpisode>, qsizetype>> cursor,
                                MediaItem series) {
    const LivenessToken alive = m_lib.livenessToken();
    // The token is tested first in each round, because the previous await may have outlasted the
    // library.
    while (alive && cursor->second < cursor->first.size()) {
        // The shared index moves on before the await suspends, so no two workers take the same
        // episode, and a worker that finishes early simply takes the next one.
        const SeriesEpisode next = cursor->first.at(cursor->second++);
        co_await resolveEpisodePlayback(next, series);
    }
}

QCoro::Task<> EpisodePlayback::prefetchEpisodePlayback(QList<SeriesEpisode> episodes, MediaItem series,
                                                       std::optional<int> concurrency) {
    if (series.origin() != MediaOrigin::customCatalog) co_return;
    // Read once, before anything is queued, so the length of the list and the number of workers
    // follow the same answer.
    const bool warm = isCustomCatalogSeriesWarm(series);
    QList<SeriesEpisode> pending;
    QSet<QString> seen;
    for (const SeriesEpisode& episode : std::as_const(episodes)) {
        // Duplicate ids are dropped here; otherwise two workers could end up waiting for the same
        // fetch.
        if (seen.contains(episode.id())) continue;
        seen.insert(episode.id());
        if (hasStream(resolvedEpisodeFor(episode, series))) continue;
        // Someone is already fetching this episode, and its result will land in the same cache.
        if (m_inFlight.contains(DetailsCache::customCatalogEpisodeCacheKey(series.sourceId(), episode.id())))
            continue;
        pending.append(episode);
        // A cold series gets a single episode as a probe. The break comes after the append, so
        // episodes skipped above do not use up that one place.
        if (!warm) break;
    }
    if (pending.isEmpty()) co_return;
    int workers = concurrency.value_or(warm ? kWarmWorkers : 1);
    // A caller's wish is honoured only for a warm series and only up to kWarmWorkers; a cold one
    // gets a single worker. The next line avoids idle workers: with 2 episodes pending, at most 2
    // are started.
    workers = warm ? std::clamp(workers, 1, kWarmWorkers) : 1;
    workers = std::min<int>(workers, int(pending.size()));

    const LivenessToken alive = m_lib.livenessToken();
    {
        // The single resolves' notifications are dropped; leaving the gate gives the one
        // notification, so the screen rebuilds once for the whole prefetch.
        LibraryCore::QuietScope quiet(m_lib);
        // Shared ownership keeps the list and its index alive for as long as any worker still
        // runs, even if this coroutine is gone.
        auto cursor = std::make_shared<std::pair<QList<SeriesEpisode>, qsizetype>>(std::move(pending), 0);
        std::vector<SharedTask<>> running;
        for (int i = 0; i < workers; ++i)
            running.emplace_back(prefetchWorker(cursor, series));
        std::exception_ptr failure;
        // Waits for every worker even after one has failed, so none is still resolving when the
        // quiet scope ends. The first failure is kept and later ones are dropped.
        for (const SharedTask<>& task : running) {
            try {
                co_await task;
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        // Checked before the rethrow: once the library has gone, a failure no longer concerns
        // anyone and the prefetch ends quietly.
        if (!alive) co_return;
        if (failure) std::rethrow_exception(failure);
    }
}

} // namespace zelv
