// The Jellyfin client's reading side: the user's views, pages of a view or a search, server
// items as titles, and a title's details with its cast and, for a series, its seasons and
// episodes.

#include "services/media_servers/jellyfin_client.h"

#include "base/log_hook.h"
#include "ingest/parental/adult_content.h"
#include "ingest/rules/outside_text.h"
#include "services/media_servers/jellyfin_client_p.h"

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;
using namespace jellyfin_detail;

namespace {

// A provider id given as text or as a number; none when it is no integer.
std::optional<int64_t> providerNumber(const JsonValue& v) {
    if (v.isMissingOrNull()) return std::nullopt;
    bool ok = false;
    // Surrounding spaces are dropped and the whole rest must be a number that fits 64 bits: " 603
    // " gives 603, while "tt603", "12.5" and an overflowing number give none.
    const qlonglong n = v.textForm().trimmed().toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

// What a library or search page asks for beyond the server's short form of an item. mapItem reads
// Overview, Genres, Tags and OfficialRating from it, so dropping one of these takes the plot, the
// genres or an input of the adult check away from listed titles.
const QString kItemFields =
    u"Overview,Genres,Tags,OfficialRating,PrimaryImageAspectRatio,BasicSyncInfo,Path,MediaSources"_s;

} // namespace

// The image tag is the proof that a picture exists: without one there is no address, rather than
// one that would lead nowhere. The tag also becomes part of the address, so a replaced picture
// with a new tag gets a new address and is not answered from a cache of the old one.
std::optional<QString> JellyfinClient::artworkUrl(const QString& from, const QString& itemId,
                                                  const JsonObject& item) const {
    const std::optional<JsonObject> tags = item.optObject("ImageTags");
    if (!tags) return std::nullopt;
    const JsonValue primary = tags->value("Primary");
    if (primary.isMissingOrNull()) return std::nullopt;
    // No token: the image cache sends it as a header to this source's own base.
    return from + u"/Items/"_s + itemId + u"/Images/Primary?tag="_s + primary.textForm();
}

std::optional<MediaItem> JellyfinClient::mapItem(const JsonObject& item, const IptvSource& source,
                                                 const std::optional<QString>& typeAs) const {
    const std::optional<QString> id = item.optString("Id");
    const std::optional<QString> name = item.optString("Name");
    // A missing id or name is an ordinary "not a title", told apart from a value of the wrong
    // type, which throws and is logged by browseIn.
    if (!id || !name) return std::nullopt;
    // An item without a type, and with no typeAs, compares unequal to each kind below and is
    // turned away. Past that test type therefore holds a value, which the group further down
    // relies on.
    const std::optional<QString> type = typeAs ? typeAs : item.optString("Type");
    MediaKind kind = MediaKind::vod;
    if (type == u"Series"_s)
        kind = MediaKind::series;
    else if (type != u"Episode"_s && type != u"Movie"_s && type != u"Video"_s && type != u"MusicVideo"_s)
        return std::nullopt;
    const bool episode = type == u"Episode"_s;
    const QString from = base(source);

    const QStringList genres = textsOf(item.value("Genres"));
    const QStringList tags = textsOf(item.value("Tags"));
    // Trimmed before use, because the adult check and the stored rating both take this value.
    std::optional<QString> contentRating = item.optString("OfficialRating");
    if (contentRating) contentRating = contentRating->trimmed();
    // The presence of the key decides, not its value: an IsAdult that is null is still taken, and
    // Adult is not looked at then.
    const JsonValue adultFlag = item.contains("IsAdult") ? item.value("IsAdult") : item.value("Adult");
    const bool adult = resolveIsAdult(adultFlag, contentRating, {}, genres, tags);

    const std::optional<int64_t> year = item.optInt("ProductionYear");
    std::optional<int64_t> season, number;
    if (episode) {
        season = item.optInt("ParentIndexNumber");
        number = item.optInt("IndexNumber");
    }
    // The subtitle joins the parts that exist. An episode of 2019 with season 1, number 3 and the
    // genres Drama, Crime and Mystery reads "2019 · S1E3 · Drama, Crime". Numbers are not padded,
    // and a missing season or episode number shows as 0 here while the fields below stay empty.
    QStringList parts;
    if (year) parts << QString::number(*year);
    if (episode)
        parts << u"S"_s + QString::number(season.value_or(0)) + u"E"_s + QString::number(number.value_or(0));
    if (!genres.isEmpty()) parts << genres.mid(0, 2).join(u", "_s);

    double progress = 0;
    // The server counts played progress from 0 to 100 and the title keeps a fraction, so 25
    // becomes 0.25. No user data means 0.
    if (const std::optional<JsonObject> userData = item.optObject("UserData"))
        progress = userData->optDouble("PlayedPercentage").value_or(0) / 100.0;

    std::optional<int64_t> tmdbId, tvdbId;
    std::optional<QString> imdbId;
    if (const std::optional<JsonObject> ids = item.optObject("ProviderIds")) {
        tmdbId = providerNumber(ids->value("Tmdb"));
        tvdbId = providerNumber(ids->value("Tvdb"));
        // IMDb ids stay text because they begin with letters; the other two are kept as numbers.
        imdbId = ids->optString("Imdb");
    }

    MediaItem::Data d;
    // The source id is part of the title's id, so the same server item reached through two sources
    // gives two titles. Source "s1" and item "42" give "jf-s1-42", or "emby-s1-42" for Emby.
    d.id = idPrefix() + u'-' + source.id() + u'-' + *id;
    d.title = *name;
    d.kind = kind;
    d.origin = origin();
    d.subtitle = parts.join(u" · "_s);
    d.thumbnailUrl = artworkUrl(from, *id, item);
    d.posterUrl = d.thumbnailUrl;
    // The tags stand in the order of the pictures, so the address for picture 0 has to carry the
    // first tag.
    if (const std::optional<JsonArray> backdrops = item.optArray("BackdropImageTags");
        backdrops && !backdrops->isEmpty())
        d.backdropUrl =
            from + u"/Items/"_s + *id + u"/Images/Backdrop/0?tag="_s + backdrops->at(0).textForm();
    // Episodes are grouped under their series' name; a title without one is grouped under its type
    // word, such as "Movie".
    d.group = item.optString("SeriesName").value_or(*type);
    // A tick is 100 nanoseconds, so 27000000000 ticks are 45 minutes. Without a run time the
    // duration stays unset.
    if (const std::optional<int64_t> ticks = item.optInt("RunTimeTicks")) d.duration = fromTicks(*ticks);
    d.progress = progress;
    d.sourceId = source.id();
    d.tmdbId = tmdbId;
    d.imdbId = imdbId;
    d.tvdbId = tvdbId;
    d.plot = item.optString("Overview");
    d.genres = genres;
    d.rating = item.optDouble("CommunityRating");
    d.year = year;
    if (episode) {
        d.seasonNumber = season;
        d.episodeNumber = number;
        // Built in the same shape as the id a series gets above, so an episode's seriesId equals
        // the id of its series from the same source.
        if (const std::optional<QString> series = item.optString("SeriesId"))
            d.seriesId = idPrefix() + u'-' + source.id() + u'-' + *series;
    }
    // The bare server id is kept beside the prefixed one, since requests to the server need it in
    // their paths.
    d.serverItemId = *id;
    d.contentRating = contentRating;
    d.isAdult = adult;
    d.tags = tags;
    // Runs once the fields are filled and before they are moved into the title, so a field set
    // after this line would escape the bounds.
    outside::boundServerItem(d, *id);
    return MediaItem(std::move(d));
}

QCoro::Task<QList<MediaServerLibrary>> JellyfinClient::libraries(IptvSource source,
                                                                 MediaServerSession session) {
    const QString url = base(source) + u"/Users/"_s + session.userId + u"/Views"_s;
    const Answer answer = co_await send(u"GET"_s, url, {}, headers(source, session));
    QList<MediaServerLibrary> out;
    // A refusal gives an empty list here, unlike a library page in browseIn, which throws. A
    // caller cannot tell it from a user without views.
    if (answer.status >= 400) co_return out;
    const JsonDocument doc = parseObject(answer.body, answer.contentType);
    for (const JsonObject& view : objectsOf(doc.root().toObject().value("Items"))) {
        (void)view.optDouble("ChildCount");
        MediaServerLibrary l;
        l.id = view.optString("Id").value_or(QString());
        l.title = view.optString("Name").value_or(QString());
        l.collectionType = view.optString("CollectionType");
        outside::boundName(l.title);
        // Without an id a view could not be browsed, so it is dropped; one without a name stays in
        // the list.
        if (!l.id.isEmpty()) out.append(l);
    }
    co_return out;
}

QCoro::Task<MediaServerPage> JellyfinClient::browse(IptvSource source, MediaServerSession session,
                                                    QString libraryId, int limit, int64_t startIndex,
                                                    std::optional<QString> searchText) {
    // A search of nothing but spaces becomes empty here and is then handled as a plain library
    // page, both for the gate and for the request.
    const QString text = searchText ? searchText->trimmed() : QString();
    // A search is what the user waits for; a library page is background work.
    if (!text.isEmpty())
        co_return co_await interactive<MediaServerPage>([=, this](RequestContext c) {
            return browseIn(source, session, libraryId, limit, startIndex, text, c);
        });
    co_return co_await browseIn(source, session, libraryId, limit, startIndex, text, RequestContext{});
}

QCoro::Task<MediaServerPage> JellyfinClient::browseIn(IptvSource source, MediaServerSession session,
                                                      QString libraryId, int limit, int64_t startIndex,
                                                      QString text, RequestContext context) {
    // Recursive reaches titles inside folders. A search leaves episodes out, while a library page
    // lists them beside films and series. The sort order is fixed, because pages cut by StartIndex
    // and Limit fit together only when the order stays the same between requests.
    QString url = base(source) + u"/Users/"_s + session.userId + u"/Items"_s +
                  query({{"IncludeItemTypes", text.isEmpty() ? u"Movie,Series,Episode"_s : u"Movie,Series"_s},
                         {"Recursive", u"true"_s},
                         {"Fields", kItemFields},
                         {"ImageTypeLimit", u"1"_s},
                         {"EnableImageTypes", u"Primary,Backdrop,Thumb"_s},
                         {"StartIndex", QString::number(startIndex)},
                         {"Limit", QString::number(limit)},
                         {"SortBy", u"SortName"_s},
                         {"SortOrder", u"Ascending"_s}});
    // These pairs are appended with "&", which works because query has already written the "?". An
    // empty library id leaves ParentId out, so the request covers all of the user's libraries.
    if (!libraryId.isEmpty()) url += u"&ParentId="_s + queryValue(libraryId);
    if (!text.isEmpty()) url += u"&SearchTerm="_s + queryValue(text);
    const Answer answer = co_await send(u"GET"_s, url, {}, headers(source, session), context);
    MediaServerPage page;
    page.startIndex = startIndex;
    if (answer.status >= 400) {
        // A search that fails finds nothing; a library page that fails is no empty library.
        if (!text.isEmpty()) co_return page;
        throw ZelvError(serviceWord() + u" library page failed ("_s + QString::number(answer.status) + u')');
    }
    const JsonDocument doc = parseObject(answer.body, answer.contentType);
    const JsonObject top = doc.root().toObject();
    const JsonValue items = top.value("Items");
    JsonValue element;
    int64_t raw = 0;
    for (auto walk = items.walkArray(); walk.next(element);) {
        // Counted before any test, so elements that are no objects, are no titles or fail to parse
        // are in the count too. With 50 elements of which 3 are skipped, raw is 50 and the page
        // holds 47 titles.
        ++raw;
        if (!element.isObject()) continue;
        try {
            if (std::optional<MediaItem> item = mapItem(element.toObject(), source))
                page.items.append(std::move(*item));
        } catch (const JsonFormatError& error) {
            // One item the server wrote wrongly; the others load.
            logW(u"jellyfin", u"item skipped: " + error.message());
        }
    }
    std::optional<int64_t> total;
    // The total has its own try block because a badly written count must not cost the titles
    // already read.
    try {
        total = top.optInt("TotalRecordCount");
    } catch (const JsonFormatError&) {
        total.reset();
    }
    // Without a usable total, the number of titles mapped from this page takes its place.
    page.totalCount = total ? *total : page.items.size();
    // Paging moves by what the server sent, so a page of skipped items ends no library early.
    page.rawItemCount = raw;
    co_return page;
}

// Lists one level only, hence Recursive false: given a series it yields the seasons, given a
// season the episodes. A refusal gives a default-constructed document instead of an exception.
QCoro::Task<JsonDocument> JellyfinClient::children(IptvSource source, MediaServerSession session,
                                                   QString parentId, RequestContext context) {
    const QString url = base(source) + u"/Users/"_s + session.userId + u"/Items"_s +
                        query({{"ParentId", parentId},
                               {"Recursive", u"false"_s},
                               {"Fields", u"Overview,RunTimeTicks,PrimaryImageAspectRatio"_s},
                               {"ImageTypeLimit", u"1"_s},
                               {"EnableImageTypes", u"Primary,Thumb"_s},
                               {"SortBy", u"IndexNumber,SortName"_s},
                               {"SortOrder", u"Ascending"_s}});
    const Answer answer = co_await send(u"GET"_s, url, {}, headers(source, session), context);
    if (answer.status >= 400) co_return JsonDocument();
    co_return parseObject(answer.body, answer.contentType);
}

// Walks the show in two levels: one request for the seasons, then one per season, each awaited
// before the next. A show with 8 seasons takes 9 requests, all under the context the caller passed
// in. An entry written wrongly is logged and skipped, so it costs neither its neighbours nor the
// show.
QCoro::Task<QList<SeriesSeasonDetails>> JellyfinClient::fetchShowSeasons(IptvSource source,
                                                                         MediaServerSession session,
                                                                         QString seriesId,
                                                                         RequestContext context) {
    // What is kept of a season while its episodes are fetched. The strings are copied out, so the
    // first answer can be released at the end of the block below before the other requests start.
    struct Season {
        QString id;
        int64_t number = 0;
        QString name;
        std::optional<QString> poster;
    };
    const QString from = base(source);
    QList<Season> listed;
    {
        const JsonDocument doc = co_await children(source, session, seriesId, context);
        for (const JsonObject& s : objectsOf(doc.root().toObject().value("Items"))) {
            try {
                if (s.optString("Type") != u"Season"_s) continue;
                Season season;
                season.id = s.optString("Id").value_or(QString());
                if (season.id.isEmpty()) continue;
                // A season without a number becomes 0, the number Jellyfin gives to specials, and
                // so sorts to the front.
                season.number = s.optInt("IndexNumber").value_or(0);
                season.name = s.optString("Name").value_or(u"Season "_s + QString::number(season.number));
                season.poster = artworkUrl(from, season.id, s);
                listed.append(season);
            } catch (const JsonFormatError& error) {
                logW(u"jellyfin", u"season skipped: " + error.message());
            }
        }
    }
    QList<SeriesSeasonDetails> seasons;
    for (const Season& season : listed) {
        QList<SeriesEpisodeDetails> episodes;
        const JsonDocument doc = co_await children(source, session, season.id, context);
        for (const JsonObject& e : objectsOf(doc.root().toObject().value("Items"))) {
            try {
                if (e.optString("Type") != u"Episode"_s) continue;
                const QString id = e.optString("Id").value_or(QString());
                if (id.isEmpty()) continue;
                SeriesEpisodeDetails::Data d;
                d.id = id;
                // An episode without a number takes the place after those kept so far: with two in
                // the list it becomes 3. Skipped entries do not count.
                d.episodeNumber = e.optInt("IndexNumber").value_or(episodes.size() + 1);
                // Taken from the season being read rather than from the episode, so an entry that
                // names another season still stays with the list it came in.
                d.seasonNumber = season.number;
                d.title = e.optString("Name").value_or(u"Episode "_s + QString::number(d.episodeNumber));
                d.plot = e.optString("Overview");
                d.thumbnailUrl = artworkUrl(from, id, e);
                if (const std::optional<int64_t> ticks = e.optInt("RunTimeTicks"))
                    d.duration = fromTicks(*ticks);
                outside::boundName(d.title, id);
                outside::boundDescription(d.plot);
                episodes.append(SeriesEpisodeDetails(std::move(d)));
            } catch (const JsonFormatError& error) {
                logW(u"jellyfin", u"episode skipped: " + error.message());
            }
        }
        // Sorted again although the server was asked for this order, because the numbers filled in
        // above are unknown to it. The sort is stable, so episodes sharing a number keep the order
        // in which the server sent them.
        std::stable_sort(episodes.begin(), episodes.end(),
                         [](const auto& a, const auto& b) { return a.episodeNumber() < b.episodeNumber(); });
        // listed is walked as const, so the name is copied before it is bounded.
        QString name = season.name;
        outside::boundName(name, u"Season "_s + QString::number(season.number));
        seasons.append(SeriesSeasonDetails({season.number, name, season.poster, episodes}));
    }
    std::stable_sort(seasons.begin(), seasons.end(),
                     [](const auto& a, const auto& b) { return a.seasonNumber() < b.seasonNumber(); });
    co_return seasons;
}

MediaDetails JellyfinClient::mapDetails(const JsonObject& entry, const QList<SeriesSeasonDetails>& seasons,
                                        const IptvSource& source) const {
    // The item is mapped like one in a list, but here nothing is left to skip to: an entry that is
    // no title throws, and so does a field of the wrong type.
    const std::optional<MediaItem> item = mapItem(entry, source);
    if (!item) throw ZelvError(serviceWord() + u" item is not a title"_s);
    QList<CastMember> cast;
    int seen = 0;
    JsonValue person;
    for (auto walk = entry.value("People").walkArray(); walk.next(person);) {
        // The limit counts the people looked at, not the actors kept. If 12 of the first 20 are
        // actors, at most 12 are offered to the cast, and later actors are not reached.
        if (seen++ >= kCastEntries) break;
        if (!person.isObject()) continue;
        try {
            const JsonObject p = person.toObject();
            if (p.optString("Type") != u"Actor"_s) continue;
            QString name = p.optString("Name").value_or(QString());
            std::optional<QString> character = p.optString("Role");
            appendServerCastMember(cast, std::move(name), std::move(character));
        } catch (const JsonFormatError& error) {
            // One cast member written wrongly; the others stay.
            logW(u"jellyfin", u"cast member skipped: " + error.message());
        }
    }
    return serverTitleDetails(*item, std::move(cast), seasons, m_clock.now());
}

QCoro::Task<std::optional<MediaDetails>> JellyfinClient::details(IptvSource source,
                                                                 MediaServerSession session, QString itemId) {
    // The result type is written out because it cannot be deduced from a lambda passed as a
    // std::function. The lambda holds copies of its arguments, while the client itself is captured
    // as a pointer and must stay alive until the work ends.
    co_return co_await interactive<std::optional<MediaDetails>>(
        [=, this](RequestContext c) { return detailsIn(source, session, itemId, c); });
}

QCoro::Task<std::optional<MediaDetails>> JellyfinClient::detailsIn(IptvSource source,
                                                                   MediaServerSession session, QString itemId,
                                                                   RequestContext context) {
    // The item id goes into the path as given, so it has to be the server's own id, as in
    // serverItemId, and not the prefixed id of a title.
    const QString url = base(source) + u"/Users/"_s + session.userId + u"/Items/"_s + itemId;
    const Answer answer = co_await send(u"GET"_s, url, {}, headers(source, session), context);
    // A refusal, such as 404 for a deleted item, means no details; a failed connection is not
    // caught here and reaches the caller.
    if (answer.status >= 400) co_return std::nullopt;
    const JsonDocument doc = parseObject(answer.body, answer.contentType);
    const JsonObject entry = doc.root().toObject();
    QList<SeriesSeasonDetails> seasons;
    // Films and episodes need no further request. The season requests reuse this context and go
    // through send directly, so they belong to the interactive work already running and do not
    // queue at the gate again.
    if (entry.optString("Type") == u"Series"_s)
        seasons = co_await fetchShowSeasons(source, session, itemId, context);
    co_return mapDetails(entry, seasons, source);
}

} // namespace zelv
