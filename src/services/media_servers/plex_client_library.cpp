// The Plex client's reading side: libraries, pages of a library, searches (the server's hubs
// and the cloud's discover service), Plex metadata as items, and a title's details with its
// cast and, for a show, its seasons and episodes.

#include "services/media_servers/plex_client.h"

#include "base/log_hook.h"
#include "ingest/parental/adult_content.h"
#include "ingest/rules/outside_text.h"
#include "services/media_servers/plex_client_p.h"
#include "services/media_servers/plex_cloud_playable.h"
#include "services/media_servers/plex_live_ids.h"
#include "services/media_servers/plex_service_settings.h"

#include <QSet>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;
using namespace plex_detail;

namespace {

// Types that mapMeta refuses. "episode" is not among them: an episode becomes an item of its own
// in a listing. The comparison is case-sensitive.
const QSet<QString>& notTitles() {
    static const QSet<QString> kinds{u"season"_s,   u"artist"_s,  u"album"_s, u"track"_s,
                                     u"clip"_s,     u"trailer"_s, u"extra"_s, u"collection"_s,
                                     u"playlist"_s, u"person"_s,  u"photo"_s, u"photoalbum"_s};
    return kinds;
}

// Collects the "tag" text of each object in the list, in order, leaving out null, missing and
// empty tags.
QStringList tagsOf(const JsonValue& list) {
    QStringList out;
    for (const JsonObject& o : objectsOf(list)) {
        const JsonValue tag = o.value("tag");
        if (tag.isMissingOrNull()) continue;
        const QString text = tag.textForm();
        if (!text.isEmpty()) out << text;
    }
    return out;
}

HeaderMap webWatchHeaders() {
    const QString origin = PlexServiceSettings::current().webWatchOrigin;
    return HeaderMap{{u"Origin"_s, origin}, {u"Referer"_s, origin + u'/'}};
}

// Throws JsonFormatError for text that cannot be decoded and for a root that is not an object.
// libraries and browseCloudSearch turn that into their default; browseIn, fetchShowSeasons and
// detailsIn let it go on to their caller.
JsonDocument parseAnswer(const QByteArray& body, const std::optional<QString>& contentType) {
    JsonDocument doc = JsonDocument::parse(PlexClient::jsonText(body, contentType));
    if (!doc.root().isObject()) throw JsonFormatError(u"The Plex answer is not a JSON object"_s);
    return doc;
}

// The raw entries of a listing, hub or search answer.
QList<JsonObject> extractMetadataList(const JsonObject& c) {
    // The first of the three shapes that is present as an array decides. An empty "Metadata" array
    // therefore gives an empty list, even if hubs stand beside it.
    const JsonValue metadata = c.value("Metadata");
    if (metadata.isArray()) return objectsOf(metadata);
    QList<JsonObject> out;
    const JsonValue hubs = c.value("Hub");
    if (hubs.isArray()) {
        for (const JsonObject& hub : objectsOf(hubs))
            if (hub.value("Metadata").isArray()) out.append(objectsOf(hub.value("Metadata")));
        return out;
    }
    const JsonValue results = c.value("SearchResults");
    if (results.isArray()) {
        for (const JsonObject& group : objectsOf(results)) {
            if (!group.value("SearchResult").isArray()) continue;
            for (const JsonObject& r : objectsOf(group.value("SearchResult"))) {
                const JsonValue inner = r.value("Metadata");
                // A search result either wraps its entry in "Metadata" or is the entry itself. A
                // "Metadata" that is present but not an object, null included, drops the result.
                if (inner.isMissing())
                    out.append(r);
                else if (inner.isObject())
                    out.append(inner.toObject());
            }
        }
    }
    return out;
}

} // namespace

// Works out once what is the same for every entry of a source, so that mapList does not look up
// the provider kind and the base again for each item.
PlexClient::MapBasis PlexClient::mapBasis(const IptvSource& source) {
    MapBasis basis;
    basis.fast = isFastProvider(source);
    try {
        basis.contentBase = contentBase(source);
    } catch (const ZelvError&) {
        // No address: an entry with artwork raises it as before.
    }
    return basis;
}

// Turns one raw entry into an item, or gives nothing when the key or title is missing or the type
// is in notTitles. An entry without a type is accepted and becomes a film. Pass a basis when
// mapping many entries of one source; without it the basis is worked out here.
std::optional<MediaItem> PlexClient::mapMeta(const JsonObject& entry, const IptvSource& source,
                                             const MapBasis* given) {
    const QString key =
        entry.value("ratingKey").isMissingOrNull() ? QString() : entry.value("ratingKey").textForm();
    const std::optional<QString> title = entry.optString("title");
    if (key.isEmpty() || !title) return std::nullopt;
    const std::optional<QString> type = entry.optString("type");
    if (type && notTitles().contains(*type)) return std::nullopt;
    const bool episode = type == u"episode"_s;

    const QStringList genres = tagsOf(entry.value("Genre"));
    const QStringList labels = tagsOf(entry.value("Label"));
    std::optional<QString> contentRating = entry.optString("contentRating");
    if (contentRating) contentRating = contentRating->trimmed();
    // The rating, labels and genres are gathered first because the adult decision weighs them
    // together with the entry's own flag.
    const bool adult = resolveIsAdult(entry.value("adult"), contentRating, labels, genres);

    std::optional<int64_t> tmdbId;
    std::optional<QString> imdbId;
    for (const JsonObject& g : objectsOf(entry.value("Guid"))) {
        const QString id = g.optString("id").value_or(QString());
        if (id.startsWith(u"tmdb://"_s)) {
            bool ok = false;
            const qlonglong n = id.mid(7).toLongLong(&ok);
            tmdbId = ok ? std::optional<int64_t>(n) : std::nullopt;
        } else if (id.startsWith(u"imdb://"_s)) {
            imdbId = id.mid(7);
        }
    }

    const std::optional<int64_t> duration = entry.optInt("duration");
    const std::optional<int64_t> offset = entry.optInt("viewOffset");
    double progress = 0;
    // Both values must be at least 1, which also rules out a division by zero. An offset of
    // 1800000 in a duration of 7200000 gives 0.25; an offset past the end is held at 1.
    if (duration.value_or(0) >= 1 && offset.value_or(0) >= 1)
        progress = std::clamp(double(*offset) / double(*duration), 0.0, 1.0);

    const std::optional<int64_t> year = entry.optInt("year");
    const std::optional<int64_t> season = entry.optInt("parentIndex");
    const std::optional<int64_t> number = entry.optInt("index");
    // Only the parts that exist are joined, so no stray separator appears. An episode of 2019,
    // season 2, number 5, with the genres Drama, Crime and Mystery reads "2019 · S2E5 · Drama,
    // Crime". A missing season or number shows as 0 here, while the item's own fields stay empty.
    QStringList parts;
    if (year) parts << QString::number(*year);
    if (episode)
        parts << u"S"_s + QString::number(season.value_or(0)) + u"E"_s + QString::number(number.value_or(0));
    if (!genres.isEmpty()) parts << genres.mid(0, 2).join(u", "_s);

    // The audience's rating stands in only when the entry has no rating of its own; a rating of 0
    // is kept.
    std::optional<double> rating = entry.optDouble("rating");
    if (!rating) rating = entry.optDouble("audienceRating");
    const std::optional<QString> show = entry.optString("grandparentRatingKey");
    const MapBasis basis = given ? *given : mapBasis(source);
    // Follows the rules of artworkUrl but uses the base already worked out. Without a base it
    // calls artworkUrl, which asks for the base again and so raises the error that mapBasis held
    // back. Entries with no artwork, or with absolute addresses, never get that far.
    const auto artwork = [&](const std::optional<QString>& path) -> std::optional<QString> {
        if (!path || path->isEmpty()) return std::nullopt;
        if (path->startsWith(u"http"_s)) return *path;
        if (basis.contentBase) return *basis.contentBase + *path;
        return artworkUrl(source, path);
    };
    const std::optional<QString> thumb = artwork(entry.optString("thumb"));

    MediaItem::Data d;
    // Source id 7 and key 42 give "plex-7-42". showShellFromEpisode and the seriesId below use the
    // same pattern, and an episode finds its show by it, so the three must change together.
    d.id = u"plex-"_s + source.id() + u'-' + key;
    d.title = *title;
    // Only a show is a series; an episode is a playable title like a film and is told apart by its
    // season, number and seriesId.
    d.kind = type == u"show"_s ? MediaKind::series : MediaKind::vod;
    d.origin = MediaOrigin::plex;
    d.subtitle = parts.join(u" · "_s);
    d.thumbnailUrl = thumb;
    d.posterUrl = thumb;
    d.backdropUrl = artwork(entry.optString("art"));
    d.group = entry.optString("librarySectionTitle").value_or(type.value_or(QString()));
    if (duration) d.duration = Duration(std::chrono::milliseconds(*duration));
    d.progress = progress;
    d.sourceId = source.id();
    d.tmdbId = tmdbId;
    d.imdbId = imdbId;
    d.plot = entry.optString("summary");
    d.genres = genres;
    d.rating = rating;
    d.year = year;
    // Set for episodes only, so an "index" or "parentIndex" on another kind of entry is not taken
    // for an episode or season number.
    if (episode) {
        d.seasonNumber = season;
        d.episodeNumber = number;
        if (show && !show->isEmpty()) d.seriesId = u"plex-"_s + source.id() + u'-' + *show;
    }
    d.serverItemId = key;
    if (basis.fast) d.httpHeaders = webWatchHeaders();
    d.contentRating = contentRating;
    d.isAdult = adult;
    outside::boundServerItem(d, key);
    return MediaItem(std::move(d));
}

// Keeps the server's order but may return fewer items than entries: refused titles, cloud entries
// that are not listed and malformed entries drop out. Only JsonFormatError is caught per entry;
// another error ends the whole list.
QList<MediaItem> PlexClient::mapList(const QList<JsonObject>& entries, const IptvSource& source) {
    QList<MediaItem> out;
    out.reserve(entries.size());
    const MapBasis basis = mapBasis(source);
    for (const JsonObject& e : entries) {
        try {
            if (basis.fast && !plexCloudMetadataIsListed(e)) continue;
            if (std::optional<MediaItem> item = mapMeta(e, source, &basis)) out.append(std::move(*item));
        } catch (const JsonFormatError& error) {
            // One entry the server wrote wrongly; the others load.
            logW(u"plex", u"entry skipped: " + error.message());
        }
    }
    return out;
}

// Builds a show from what one of its episodes says about it, so a search that matched only
// episodes can still offer the show. The item takes the show's key, and with it the id that
// mapMeta would give the show itself. Without a show key or title there is nothing to build.
std::optional<MediaItem> PlexClient::showShellFromEpisode(const JsonObject& entry, const IptvSource& source) {
    if (isFastProvider(source) && !plexCloudMetadataIsListed(entry)) return std::nullopt;
    const QString key = entry.value("grandparentRatingKey").isMissingOrNull()
                            ? QString()
                            : entry.value("grandparentRatingKey").textForm();
    const std::optional<QString> title = entry.optString("grandparentTitle");
    if (key.isEmpty() || !title || title->isEmpty()) return std::nullopt;
    // The show's own picture comes first; that of the episode's parent is used when the show's is
    // missing.
    std::optional<QString> poster = entry.optString("grandparentThumb");
    if (!poster) poster = entry.optString("parentThumb");
    const std::optional<int64_t> year = entry.optInt("year");
    MediaItem::Data d;
    d.id = u"plex-"_s + source.id() + u'-' + key;
    d.title = *title;
    d.kind = MediaKind::series;
    d.origin = MediaOrigin::plex;
    d.subtitle = year ? QString::number(*year) + u" · Series"_s : u"Series"_s;
    d.thumbnailUrl = artworkUrl(source, poster);
    d.posterUrl = d.thumbnailUrl;
    d.backdropUrl = artworkUrl(source, entry.optString("art"));
    d.group = entry.optString("librarySectionTitle").value_or(u"show"_s);
    d.sourceId = source.id();
    d.year = year;
    d.serverItemId = key;
    if (isFastProvider(source)) d.httpHeaders = webWatchHeaders();
    outside::boundServerItem(d, key);
    return MediaItem(std::move(d));
}

// Reduces search hits to films and shows. Episodes are not returned; each show they belong to
// appears once. The order is films, listed shows, then shows built from episodes, each group in
// the order of the answer. Other types are passed over.
QList<MediaItem> PlexClient::collapseSearchResults(const QList<JsonObject>& entries, int limit,
                                                   const IptvSource& source) {
    const bool fast = isFastProvider(source);
    QList<MediaItem> films, shows;
    QList<QString> shellOrder;
    QHash<QString, MediaItem> shells;
    // covered holds shows already listed or built and stops a second shell; listedShows holds only
    // those the server returned itself and decides at the end which shells are superfluous.
    QSet<QString> covered, listedShows;
    for (const JsonObject& e : entries) {
        const QString type = e.optString("type").value_or(QString());
        if (type == u"movie"_s || type == u"show"_s) {
            if (fast && !plexCloudMetadataIsListed(e)) continue;
            std::optional<MediaItem> item = mapMeta(e, source);
            if (!item) continue;
            if (type == u"movie"_s) {
                films.append(*item);
            } else {
                const QString key = item->serverItemId().value_or(QString());
                if (!key.isEmpty()) {
                    covered.insert(key);
                    listedShows.insert(key);
                }
                shows.append(*item);
            }
        } else if (type == u"episode"_s) {
            const QString key = e.value("grandparentRatingKey").isMissingOrNull()
                                    ? QString()
                                    : e.value("grandparentRatingKey").textForm();
            // An episode that names no show is dropped, as is one whose show is already known.
            if (key.isEmpty() || covered.contains(key) || shells.contains(key)) continue;
            // The key is recorded only when a shell was built, so a later episode of the same show
            // gets another try if this one lacked the title.
            if (std::optional<MediaItem> shell = showShellFromEpisode(e, source)) {
                shells.insert(key, *shell);
                shellOrder.append(key);
                covered.insert(key);
            }
        }
    }
    QList<MediaItem> out = films + shows;
    // An episode may come before its show. For episode of 42, show 42, film 7, a shell is built
    // for 42 first, then the show is listed; here the shell is left out and the result is 7, 42.
    for (const QString& key : shellOrder)
        if (!listedShows.contains(key)) out.append(shells.value(key));
    // A negative limit means no cut. Since films come first, a small limit drops built shows
    // before anything else.
    if (limit >= 0 && out.size() > limit) out.resize(limit);
    return out;
}

// Does not throw for a failed request, an error status or unreadable JSON: each ends in the
// fallback. The caller thus cannot tell a failing server from one without libraries, as both give
// an empty list.
QCoro::Task<QList<MediaServerLibrary>> PlexClient::libraries(IptvSource source, MediaServerSession session) {
    QList<MediaServerLibrary> fallback;
    if (isFastProvider(source))
        fallback = {{u"movies"_s, u"Movies"_s, u"movie"_s}, {u"tv"_s, u"TV Shows"_s, u"show"_s}};
    try {
        const QString url = contentBase(source, session) + u"/library/sections"_s;
        const Answer answer = co_await get(url, headers(source));
        if (answer.status >= 400) co_return fallback;
        const JsonDocument doc = parseAnswer(answer.body, answer.contentType);
        QList<MediaServerLibrary> out;
        for (const JsonObject& d : objectsOf(container(doc).value("Directory"))) {
            MediaServerLibrary l;
            l.id = d.value("key").isMissingOrNull() ? QString() : d.value("key").textForm();
            l.title = d.optString("title").value_or(QString());
            l.collectionType = d.optString("type");
            out.append(l);
        }
        // An answer without directories also falls through to the default, so a fast provider
        // still shows its two libraries.
        if (!out.isEmpty()) co_return out;
    } catch (...) {
        // Any failure gives the default: none for a server, the two cloud libraries.
    }
    co_return fallback;
}

// Searches the discover service in place of the source's own address. An error status or an
// exception gives an empty page.
QCoro::Task<MediaServerPage> PlexClient::browseCloudSearch(IptvSource source, QString text,
                                                           RequestContext context) {
    MediaServerPage page;
    try {
        // The text is encoded by queryValue, and the comma between the types is written as %2C,
        // because get() takes the address as already encoded.
        const QString url = PlexServiceSettings::baseText(PlexServiceSettings::current().discoverBase) +
                            u"/library/search?query="_s + queryValue(text) +
                            u"&limit=40&searchTypes=movies%2Ctv&searchProviders=PLEXAVOD&includeMetadata=1"_s;
        const Answer answer = co_await get(url, headers(source), context);
        if (answer.status >= 400) co_return page;
        const JsonDocument doc = parseAnswer(answer.body, answer.contentType);
        page.items = collapseSearchResults(extractMetadataList(container(doc)), 40, source);
        // The total is what was kept after collapsing, not the number of hits, so the page
        // presents itself as complete.
        page.totalCount = page.items.size();
    } catch (...) {
        // The cloud never spoils a search over several sources.
        page = MediaServerPage{};
    }
    co_return page;
}

QCoro::Task<MediaServerPage> PlexClient::browse(IptvSource source, MediaServerSession session,
                                                QString libraryId, int limit, int64_t startIndex,
                                                std::optional<QString> searchText) {
    // The text is trimmed before anything is decided, so a search of spaces alone counts as no
    // search and opens the library page.
    const QString text = searchText ? searchText->trimmed() : QString();
    MediaServerPage empty;
    empty.startIndex = startIndex;
    // With neither text nor library there is nothing to ask for; no request is sent.
    if (text.isEmpty() && libraryId.isEmpty()) co_return empty;
    // A search is what the user waits for; a library page is background work.
    if (!text.isEmpty())
        co_return co_await interactive<MediaServerPage>([=, this](RequestContext c) {
            return browseIn(source, session, libraryId, limit, startIndex, text, c);
        });
    co_return co_await browseIn(source, session, libraryId, limit, startIndex, text, RequestContext{});
}

// Serves both searches and library pages; a text that is not empty makes it a search, and the
// library id is then unused. A fast provider's search leaves for the cloud service before any
// address is built.
QCoro::Task<MediaServerPage> PlexClient::browseIn(IptvSource source, MediaServerSession session,
                                                  QString libraryId, int limit, int64_t startIndex,
                                                  QString text, RequestContext context) {
    MediaServerPage empty;
    empty.startIndex = startIndex;
    if (isFastProvider(source) && !text.isEmpty())
        co_return co_await browseCloudSearch(source, text, context);
    // This call must come before the mapping. It stores the session's base for the source, and
    // mapList and collapseSearchResults, which get no session, find it there.
    const QString from = contentBase(source, session);
    QString url;
    if (!text.isEmpty()) {
        // The search request carries a limit but no start position; startIndex is only copied into
        // the page.
        url = from + u"/hubs/search?query="_s + queryValue(text) + u"&limit="_s + QString::number(limit);
    } else {
        url = from + u"/library/sections/"_s + pathPiece(libraryId) + u"/all?X-Plex-Container-Start="_s +
              QString::number(startIndex) + u"&X-Plex-Container-Size="_s + QString::number(limit);
        if (isFastProvider(source)) url += u"&availabilityType=free&includeGuids=1"_s;
    }
    const Answer answer = co_await get(url, headers(source), context);
    if (answer.status >= 400) {
        // A search that fails finds nothing; a library page that fails is no empty library.
        if (!text.isEmpty()) co_return empty;
        throw statusFailure(u"library page"_s, answer.status);
    }
    const JsonDocument doc = parseAnswer(answer.body, answer.contentType);
    const JsonObject c = container(doc);
    const QList<JsonObject> raw = extractMetadataList(c);
    MediaServerPage page;
    // A library page keeps its entries as they are, while search hits are collapsed into films and
    // shows.
    page.items = text.isEmpty() ? mapList(raw, source) : collapseSearchResults(raw, limit, source);
    // The server may send more than was asked for, so a library page is cut here. After a search
    // this changes nothing, as the same limit was already applied.
    if (limit >= 0 && page.items.size() > limit) page.items.resize(limit);
    std::optional<int64_t> total;
    // The total is a side matter: if it is written wrongly, the page still loads and the count is
    // estimated below.
    try {
        total = c.optInt("totalSize");
    } catch (const JsonFormatError&) {
        total.reset();
    }
    // Without a total, the count is what is known so far: a start of 50 and 20 raw entries give
    // 70. Raw entries are counted, not items, because skipped entries still take up positions on
    // the server.
    page.totalCount = total ? *total : startIndex + raw.size();
    page.startIndex = startIndex;
    // May be greater than the number of items, as it counts entries before any were refused,
    // collapsed or cut.
    page.rawItemCount = raw.size();
    co_return page;
}

// Reads the list of seasons, then the episodes of one season after another, so a show with 5
// seasons costs 6 requests. An error status for the list gives no seasons; for a single season it
// leaves that season in place without episodes. An exception ends the whole read.
QCoro::Task<QList<SeriesSeasonDetails>> PlexClient::fetchShowSeasons(IptvSource source, QString showKey,
                                                                     RequestContext context) {
    // Holds copies of what the second loop needs, as the parsed list goes out of scope before the
    // episode requests begin.
    struct Season {
        QString key;
        int64_t number = 0;
        QString name;
        std::optional<QString> poster;
    };
    const QString from = contentBase(source);
    QList<Season> listed;
    {
        const Answer answer = co_await get(
            from + u"/library/metadata/"_s + pathPiece(showKey) + u"/children"_s, headers(source), context);
        if (answer.status < 400) {
            const JsonDocument doc = parseAnswer(answer.body, answer.contentType);
            for (const JsonObject& s : objectsOf(container(doc).value("Metadata"))) {
                // Children that are not seasons are passed over, and so are seasons without a key,
                // since their episodes could not be requested.
                if (s.optString("type") != u"season"_s) continue;
                Season season;
                season.key =
                    s.value("ratingKey").isMissingOrNull() ? QString() : s.value("ratingKey").textForm();
                if (season.key.isEmpty()) continue;
                // A season without an index becomes number 0 and sorts to the front, ahead of
                // season 1.
                season.number = s.optInt("index").value_or(0);
                season.name = s.optString("title").value_or(u"Season "_s + QString::number(season.number));
                season.poster = artworkUrl(source, s.optString("thumb"));
                listed.append(season);
            }
        }
    }
    QList<SeriesSeasonDetails> seasons;
    for (const Season& season : listed) {
        QList<SeriesEpisodeDetails> episodes;
        const Answer answer =
            co_await get(from + u"/library/metadata/"_s + pathPiece(season.key) + u"/children"_s,
                         headers(source), context);
        if (answer.status < 400) {
            const JsonDocument doc = parseAnswer(answer.body, answer.contentType);
            for (const JsonObject& e : objectsOf(container(doc).value("Metadata"))) {
                if (e.optString("type") != u"episode"_s) continue;
                const QString key =
                    e.value("ratingKey").isMissingOrNull() ? QString() : e.value("ratingKey").textForm();
                if (key.isEmpty()) continue;
                SeriesEpisodeDetails::Data d;
                d.id = key;
                // An episode without a number takes its place among those kept so far: after three
                // episodes it becomes 4. The title below falls back on this number, so the number
                // must be set first.
                d.episodeNumber = e.optInt("index").value_or(episodes.size() + 1);
                // The number comes from the season being read, not from the episode's own entry,
                // so the episodes agree with the season that holds them.
                d.seasonNumber = season.number;
                d.title = e.optString("title").value_or(u"Episode "_s + QString::number(d.episodeNumber));
                d.plot = e.optString("summary");
                d.thumbnailUrl = artworkUrl(source, e.optString("thumb"));
                if (const std::optional<int64_t> ms = e.optInt("duration"))
                    d.duration = Duration(std::chrono::milliseconds(*ms));
                outside::boundName(d.title, key);
                outside::boundDescription(d.plot);
                episodes.append(SeriesEpisodeDetails(std::move(d)));
            }
        }
        // Stable, so episodes that share a number keep the server's order.
        std::stable_sort(episodes.begin(), episodes.end(),
                         [](const auto& a, const auto& b) { return a.episodeNumber() < b.episodeNumber(); });
        // The season is const in this loop, so its name is copied before it is bounded.
        QString name = season.name;
        outside::boundName(name, u"Season "_s + QString::number(season.number));
        seasons.append(SeriesSeasonDetails({season.number, name, season.poster, episodes}));
    }
    std::stable_sort(seasons.begin(), seasons.end(),
                     [](const auto& a, const auto& b) { return a.seasonNumber() < b.seasonNumber(); });
    co_return seasons;
}

// An id that either live parser accepts belongs to a channel, not a library title, so it gets no
// details and no request is sent. The lambda captures by value, so it holds its own copies of the
// arguments.
QCoro::Task<std::optional<MediaDetails>> PlexClient::details(IptvSource source, MediaServerSession session,
                                                             QString itemId) {
    if (PlexLiveIds::parseFastServerItemId(itemId) || PlexLiveIds::parseLiveServerItemId(itemId))
        co_return std::nullopt;
    co_return co_await interactive<std::optional<MediaDetails>>(
        [=, this](RequestContext c) { return detailsIn(source, session, itemId, c); });
}

// Gives nothing for an error status, an empty answer or an entry that mapMeta refuses. Malformed
// JSON throws instead.
QCoro::Task<std::optional<MediaDetails>> PlexClient::detailsIn(IptvSource source, MediaServerSession session,
                                                               QString itemId, RequestContext context) {
    // Asking with the session also stores its base, which mapMeta and fetchShowSeasons rely on
    // below, as they receive only the source.
    const QString url = contentBase(source, session) + u"/library/metadata/"_s + pathPiece(itemId);
    const Answer answer = co_await get(url, headers(source), context);
    if (answer.status >= 400) co_return std::nullopt;
    // Declared outside the block because they must outlast the parsed document, which is released
    // before the seasons are requested.
    std::optional<MediaItem> item;
    QList<CastMember> cast;
    bool show = false;
    {
        const JsonDocument doc = parseAnswer(answer.body, answer.contentType);
        const JsonValue list = container(doc).value("Metadata");
        // Only the first entry is used, and it must be an object; toArray().at(0) may be read only
        // once the list is known not to be empty.
        if (!list.isArray() || list.toArray().isEmpty() || !list.toArray().at(0).isObject())
            co_return std::nullopt;
        const JsonObject entry = list.toArray().at(0).toObject();
        item = mapMeta(entry, source);
        if (!item) co_return std::nullopt;
        show = entry.optString("type") == u"show"_s;
        for (const JsonObject& role : objectsOf(entry.value("Role"))) {
            // The limit is checked against the cast gathered, not the roles read, so a malformed
            // role does not use up a place.
            if (cast.size() >= kMaxCastMembers) break;
            try {
                QString name = role.optString("tag").value_or(QString());
                std::optional<QString> character = role.optString("role");
                appendServerCastMember(cast, std::move(name), std::move(character));
            } catch (const JsonFormatError&) {
                // One cast member written wrongly; the others stay.
            }
        }
    }
    QList<SeriesSeasonDetails> seasons;
    // A film or an episode needs no further request and keeps an empty season list. For a show the
    // seasons are awaited before the details are put together, so an exception there means no
    // details at all.
    if (show) seasons = co_await fetchShowSeasons(source, itemId, context);
    co_return serverTitleDetails(*item, std::move(cast), std::move(seasons), m_clock.now());
}

} // namespace zelv
