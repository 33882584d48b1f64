/*
 * Turns Trakt answers into title details, search hits and episode art. The lookup steps end in
 * detailsFromSearchHits or fetchByTraktId, which settle the Trakt id and kind and fetch the full
 * document; mapFetched then adds the people and mapDetails builds the result. One credentials
 * value is read at the start of a public call and handed down, so a lookup does not change
 * accounts halfway. The coroutines take their arguments by value and hold their own pointer to the
 * client, because both are used after a suspension. An empty answer moves the lookup on to its
 * next step, while an exception ends it, except in the people request.
 */
#include "services/metadata/enrichers/trakt_title_enricher.h"

#include "ingest/metadata/metadata_match.h"
#include "models/trackers/simkl_records.h"
#include "models/trackers/trakt_id_hit.h"
#include "services/metadata/enrichers/tracker_record_fields.h"

#include <QUrlQuery>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;

std::optional<QString> idText(const JsonValue& v) {
    return simkl::idString(v);
}

using tracker_fields::genresOf;
using tracker_fields::nonBlank;
using tracker_fields::objectField;
using tracker_fields::trimmedText;

// The "trakt" member is preferred and "slug" is read only when that one is missing. A media object
// without "ids" goes through as an empty object and is handled like one whose ids are absent.
std::optional<QString> traktIdOf(const JsonObject& media) {
    const JsonObject ids = objectField(media, "ids").value_or(JsonObject());
    return idText(ids.value("trakt").isMissing() ? ids.value("slug") : ids.value("trakt"));
}

// "show" is tried before "episode", so an episode hit that carries both yields the show, which is
// what detailsFromSearchHits then fetches. A result with no such wrapper is taken as the media
// object itself, but only if it has both "title" and "ids".
std::optional<JsonObject> mediaObject(const JsonObject& result) {
    for (std::string_view k : {"movie", "show", "episode"})
        if (std::optional<JsonObject> m = objectField(result, k)) return m;
    if (result.contains("title") && result.contains("ids")) return result;
    return std::nullopt;
}

QString textOf(const JsonValue& v) {
    return v.isString() ? v.toString() : v.textForm();
}

// Accepts both a cast element that wraps its person and one that is the person. The headshot wins
// over the avatar.
std::optional<QString> personPhoto(const JsonObject& element) {
    const JsonObject person = objectField(element, "person").value_or(element);
    const std::optional<JsonObject> images = objectField(person, "images");
    std::optional<QString> p = TraktTitleEnricher::imageUrl(images, "headshot");
    if (!p) p = TraktTitleEnricher::imageUrl(images, "avatar");
    return p;
}

// Builds the credits in two passes, crew and then cast. Since CastList keeps the first entry for a
// name, someone who both created and acts in a title stays listed as its creator.
QList<CastMember> peopleOf(const std::optional<JsonObject>& people) {
    if (!people) return {};
    tracker_fields::CastList out;
    const auto add = [&](const QString& name, const std::optional<QString>& role,
                         const std::optional<QString>& picture,
                         int64_t order) { out.add(name, role, picture, order); };
    const JsonObject crew = objectField(*people, "crew").value_or(JsonObject());
    // Crew orders count up from -20. Two departments of at most four entries reach -13 at the
    // furthest, so crew sorts before the cast, which starts at 0. Raising the limits past 20 crew
    // entries in total would make the ranges meet.
    int64_t crewOrder = -20;
    for (const auto& [department, fallback] :
         {std::pair{"created by", u"Creator"_s}, std::pair{"directing", u"Director"_s}}) {
        const JsonValue list = crew.value(department);
        if (!list.isArray()) continue;
        int n = 0;
        for (const JsonValue& v : list.toArray()) {
            // The limit counts the elements looked at, not those added: a malformed or nameless
            // entry among the first four uses up a place.
            if (n++ >= 4) break;
            if (!v.isObject()) continue;
            const JsonObject element = v.toObject();
            const JsonObject person = objectField(element, "person").value_or(element);
            const std::optional<QString> name = trimmedText(person, "name");
            if (!name) continue;
            QString role = fallback;
            // The first listed job replaces the department's fallback, so a directing entry with
            // the job "Co-Director" shows that instead of "Director".
            if (const JsonValue jobs = element.value("jobs"); jobs.isArray() && !jobs.toArray().isEmpty())
                role = textOf(jobs.toArray().at(0));
            // The order advances even when CastList drops the name as a repeat, so orders may have
            // gaps but still rise.
            add(*name, role, personPhoto(element), crewOrder++);
        }
    }
    if (const JsonValue cast = people->value("cast"); cast.isArray()) {
        int64_t order = 0;
        int n = 0;
        for (const JsonValue& v : cast.toArray()) {
            if (n++ >= 20) break;
            if (!v.isObject()) continue;
            const JsonObject element = v.toObject();
            const JsonObject person = objectField(element, "person").value_or(element);
            const std::optional<QString> name = trimmedText(person, "name");
            if (!name) continue;
            // The first of "characters" is the role; the single "character" text is read only when
            // that list is absent, empty or not an array.
            std::optional<QString> role;
            if (const JsonValue chars = element.value("characters");
                chars.isArray() && !chars.toArray().isEmpty())
                role = textOf(chars.toArray().at(0));
            else
                role = element.optString("character");
            add(*name, role, personPhoto(element), order++);
        }
    }
    return out.take();
}

} // namespace

// The clock is kept by reference, so it has to outlive the enricher.
TraktTitleEnricher::TraktTitleEnricher(std::shared_ptr<TraktClient> trakt, Credentials credentials,
                                       const Clock& clock)
    : m_trakt(std::move(trakt)), m_credentials(std::move(credentials)), m_clock(clock) {}

// Calling an empty std::function would throw, so without a provider the default credentials are
// returned.
TraktCredentials TraktTitleEnricher::credentials() const {
    return m_credentials ? m_credentials() : TraktCredentials();
}

bool TraktTitleEnricher::isAvailable() const {
    return m_trakt && credentials().isConfigured();
}

// Only the first element of the list is considered; when it gives no usable address, later ones
// are not tried.
std::optional<QString> TraktTitleEnricher::imageUrl(const std::optional<JsonObject>& images,
                                                    std::string_view key) {
    if (!images) return std::nullopt;
    const JsonValue list = images->value(key);
    if (!list.isArray() || list.toArray().isEmpty()) return std::nullopt;
    JsonValue first = list.toArray().at(0);
    if (first.isObject()) {
        const JsonObject o = first.toObject();
        // The choice goes by presence, not content: an element with an empty "url" and a filled
        // "full" gives no picture, because the check below sees only the empty "url".
        first = !o.value("url").isMissing()    ? o.value("url")
                : !o.value("full").isMissing() ? o.value("full")
                                               : o.value("thumb");
    }
    if (!first.isString() || first.toString().isEmpty()) return std::nullopt;
    const QString t = first.toString();
    if (t.startsWith(u"http://", Qt::CaseInsensitive) || t.startsWith(u"https://", Qt::CaseInsensitive))
        return t;
    // Another scheme is never fetched; a bare host and path is Trakt's https image host form.
    if (t.contains(u"://") || t.startsWith(u"http", Qt::CaseInsensitive) || t.contains(u':'))
        return std::nullopt;
    // For example "host/a.webp" becomes an https address, while "host:8080/a.webp" was already
    // refused above for its colon.
    return u"https://"_s + t;
}

// Looks for the "v" query value first, so "watch?v=abc" gives "abc", and then for the last path
// segment on the short host, so "youtu.be/abc" gives "abc" too. Any other address, or a bare "abc"
// with no host, gives none.
std::optional<QString> TraktTitleEnricher::youtubeKey(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QUrl url(t, QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    const QString v = QUrlQuery(url).queryItemValue(u"v"_s, QUrl::FullyDecoded).trimmed();
    if (!v.isEmpty()) return v;
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    if (url.host().contains(u"youtu.be") && !segments.isEmpty()) return segments.last().trimmed();
    return std::nullopt;
}

// Reads only its arguments, with the time passed in, so equal input gives equal details. Optional
// texts go through nonBlank and end as none when blank, while the title becomes an empty string
// when missing.
MediaDetails TraktTitleEnricher::mapDetails(const JsonObject& doc, const QString& kind, const QString& itemId,
                                            const std::optional<JsonObject>& people, DateTime now) {
    const JsonObject ids = objectField(doc, "ids").value_or(JsonObject());
    const std::optional<JsonObject> images = objectField(doc, "images");
    MediaDetails::Data d;
    d.traktId = idText(ids.value("trakt").isMissing() ? ids.value("slug") : ids.value("trakt"));
    // Show 42 gets the id "trakt-show-42". The kind is part of it because a film and a show may
    // bear the same number. Without a Trakt id or slug the local item id takes its place.
    d.id = u"trakt-"_s + kind + u'-' + d.traktId.value_or(itemId);
    d.title = trimmedText(doc, "title").value_or(QString());
    d.mediaItemId = itemId.isEmpty() ? std::nullopt : std::optional<QString>(itemId);
    d.tmdbId = trackerIdInt(ids.value("tmdb"));
    d.imdbId = idText(ids.value("imdb"));
    d.tvdbId = trackerIdInt(ids.value("tvdb"));
    d.plot = nonBlank(trimmedText(doc, "overview"));
    d.posterUrl = imageUrl(images, "poster");
    d.backdropUrl = imageUrl(images, "fanart");
    // The thumb stands in only when there is no fanart.
    if (!d.backdropUrl) d.backdropUrl = imageUrl(images, "thumb");
    d.genres = genresOf(doc);
    d.rating = doc.optDouble("rating");
    d.year = doc.optInt("year");
    if (const std::optional<int64_t> minutes = doc.optInt("runtime"))
        d.runtime = std::chrono::minutes(*minutes);
    d.cast = peopleOf(people);
    const std::optional<QString> trailer = nonBlank(trimmedText(doc, "trailer"));
    // Key and address are derived separately from the same text: a trailer hosted elsewhere has no
    // key but still keeps its web address.
    d.trailerKey = youtubeKey(trailer);
    // Only web addresses are kept as the trailer's address.
    if (trailer && (trailer->startsWith(u"http://") || trailer->startsWith(u"https://")))
        d.trailerUrl = trailer;
    d.contentRating = nonBlank(trimmedText(doc, "certification"));
    d.studio = nonBlank(trimmedText(doc, "network"));
    d.originalTitle = nonBlank(trimmedText(doc, "original_title"));
    // Films carry "released" and shows "first_aired"; the date is kept as the text Trakt sent,
    // without parsing.
    const std::optional<QString> release =
        doc.value("released").isMissing() ? doc.optString("first_aired") : doc.optString("released");
    if (release && !release->isEmpty()) d.releaseDate = release;
    d.updatedAt = now;
    return MediaDetails(std::move(d));
}

// An episode is kept only with a number and a season of at least 1, so specials, which Trakt files
// under season 0, are left out. The season argument is used for entries that do not name their
// own.
QList<SeasonEpisodeArt> TraktTitleEnricher::mapEpisodes(const QList<OwnedJsonObject>& episodes,
                                                        int64_t season) {
    QList<SeasonEpisodeArt> out;
    for (const OwnedJsonObject& e : episodes) {
        const JsonObject& o = e.object;
        // The "episode" member is consulted only when "number" is missing.
        const std::optional<int64_t> number =
            o.value("number").isMissing() ? o.optInt("episode") : o.optInt("number");
        if (!number || *number < 1) continue;
        const int64_t s = o.optInt("season").value_or(season);
        if (s < 1) continue;
        const std::optional<JsonObject> images = objectField(o, "images");
        SeasonEpisodeArt art;
        art.episodeNumber = *number;
        art.seasonNumber = s;
        art.stillUrl = imageUrl(images, "screenshot");
        if (!art.stillUrl) art.stillUrl = imageUrl(images, "thumb");
        // A runtime of 0 is treated as unknown and left unset.
        if (const std::optional<int64_t> minutes = o.optInt("runtime"); minutes && *minutes >= 1)
            art.runtime = std::chrono::minutes(*minutes);
        art.title = trimmedText(o, "title");
        art.plot = trimmedText(o, "overview");
        out.append(std::move(art));
    }
    return out;
}

QCoro::Task<std::optional<MediaDetails>> TraktTitleEnricher::mapFetched(TraktCredentials creds,
                                                                        OwnedJsonObject document, QString id,
                                                                        QString kind, QString itemId) {
    // This copy keeps the client alive in the coroutine frame while the request is suspended.
    std::shared_ptr<TraktClient> trakt = m_trakt;
    std::optional<OwnedJsonObject> people;
    // The people request is an extra: whatever it throws is dropped, and people stays empty so the
    // title is still mapped. The mapping itself stands outside the try, so a JSON error in the
    // document does reach the caller.
    try {
        people = co_await trakt->fetchPeople(creds, id, kind == u"show");
    } catch (...) {
        // The details come without cast.
    }
    // The clock is a member read after the suspension, so the enricher has to live until the task
    // is done.
    co_return mapDetails(document.object, kind, itemId,
                         people ? std::optional<JsonObject>(people->object) : std::nullopt, m_clock.now());
}

// A forced id does not say whether it is a film or a show, so both endpoints are tried, with the
// flag choosing which comes first: show then film when set, film then show otherwise. The kind
// that answered is the one mapped, whatever the flag said.
QCoro::Task<std::optional<MediaDetails>>
TraktTitleEnricher::fetchByTraktId(TraktCredentials creds, QString id, QString itemId, bool show) {
    std::shared_ptr<TraktClient> trakt = m_trakt;
    if (show) {
        if (std::optional<OwnedJsonObject> doc = co_await trakt->fetchShow(creds, id))
            co_return co_await mapFetched(creds, *doc, id, u"show"_s, itemId);
    }
    if (std::optional<OwnedJsonObject> doc = co_await trakt->fetchMovie(creds, id))
        co_return co_await mapFetched(creds, *doc, id, u"movie"_s, itemId);
    if (!show) {
        if (std::optional<OwnedJsonObject> doc = co_await trakt->fetchShow(creds, id))
            co_return co_await mapFetched(creds, *doc, id, u"show"_s, itemId);
    }
    co_return std::nullopt;
}

// Settles on the first hit that has both a media object and an id; hits after it are not tried,
// even when its document cannot be found. The flag matters only for hits that name no type of
// their own.
QCoro::Task<std::optional<MediaDetails>>
TraktTitleEnricher::detailsFromSearchHits(TraktCredentials creds, QList<OwnedJsonObject> results,
                                          QString itemId, bool show) {
    std::shared_ptr<TraktClient> trakt = m_trakt;
    for (const OwnedJsonObject& r : results) {
        const QString kind = r.object.optString("type").value_or(show ? u"show"_s : u"movie"_s);
        const std::optional<JsonObject> media = mediaObject(r.object);
        if (!media) continue;
        const std::optional<QString> id = traktIdOf(*media);
        if (!id) continue;
        // An episode hit counts as its show, since the details describe whole titles.
        const bool showLike = kind == u"show" || kind == u"episode";
        const QString mapped = showLike ? u"show"_s : u"movie"_s;
        std::optional<OwnedJsonObject> doc;
        if (showLike)
            doc = co_await trakt->fetchShow(creds, *id);
        else
            doc = co_await trakt->fetchMovie(creds, *id);
        // When Trakt has no full document, the shorter media object from the hit is mapped
        // instead, without asking for people.
        if (!doc) co_return mapDetails(*media, mapped, itemId, std::nullopt, m_clock.now());
        co_return co_await mapFetched(creds, *doc, *id, mapped, itemId);
    }
    co_return std::nullopt;
}

// Goes from the surest clue to the weakest: forced id, TMDB id, IMDb id, then title and year. Each
// of the item's own clues falls through to the next when it yields nothing.
QCoro::Task<std::optional<MediaDetails>> TraktTitleEnricher::enrich(MediaItem item,
                                                                    std::optional<QString> forceExternalId,
                                                                    std::optional<QString> forceType) {
    const TraktCredentials creds = credentials();
    if (!m_trakt || !creds.isConfigured()) co_return std::nullopt;
    std::shared_ptr<TraktClient> trakt = m_trakt;
    // Either clue is enough: a series item is looked up as a show even if the forced type says
    // otherwise.
    const bool show = forceType == u"tv"_s || forceType == u"show"_s || item.kind() == MediaKind::series;
    const QString itemId = item.id();
    // A forced id is final. If it finds nothing the result is none, with no fallback to the item's
    // own ids or title, which could bring back the match the caller meant to replace.
    if (forceExternalId && !forceExternalId->isEmpty())
        co_return co_await fetchByTraktId(creds, *forceExternalId, itemId, show);
    // TMDB numbers films and shows separately, so the same number can mean two titles and the
    // search has to name the kind. IMDb ids are unique across both, so the search below names
    // none.
    if (item.tmdbId()) {
        QList<OwnedJsonObject> hits = co_await trakt->searchById(creds, QString::number(*item.tmdbId()),
                                                                 u"tmdb"_s, show ? u"show"_s : u"movie"_s);
        std::optional<MediaDetails> found = co_await detailsFromSearchHits(creds, hits, itemId, show);
        if (found) co_return found;
    }
    if (item.imdbId() && !item.imdbId()->isEmpty()) {
        QList<OwnedJsonObject> hits = co_await trakt->searchById(creds, *item.imdbId(), u"imdb"_s);
        std::optional<MediaDetails> found = co_await detailsFromSearchHits(creds, hits, itemId, show);
        if (found) co_return found;
    }
    const QString query = MetadataMatch::cleanTitle(item.title());
    if (query.isEmpty()) co_return std::nullopt;
    const std::optional<int64_t> year = MetadataMatch::guessYear(item);
    // The likelier kind is searched first, and the other is reached only if it gives no details.
    const QStringList kinds = show ? QStringList{u"show"_s, u"movie"_s} : QStringList{u"movie"_s, u"show"_s};
    for (const QString& kind : kinds) {
        const QList<OwnedJsonObject> results = co_await trakt->search(creds, query, kind);
        if (results.isEmpty()) continue;
        // Points into results, which is const and stays in the coroutine frame, so it remains
        // valid after the loop.
        const OwnedJsonObject* pick = nullptr;
        for (const OwnedJsonObject& r : results) {
            const std::optional<JsonObject> media = mediaObject(r.object);
            if (!media) continue;
            // Takes the first hit that does not contradict the guessed year. With 1999 guessed and
            // hits from 2021 and 1999, the second is picked; a hit with no year, or any hit when
            // no year was guessed, is accepted at once.
            if (!year || !media->contains("year") || media->optInt("year") == year) {
                pick = &r;
                break;
            }
        }
        // No year fitted, so Trakt's own first result is used rather than none.
        if (!pick) pick = &results.first();
        std::optional<MediaDetails> found =
            co_await detailsFromSearchHits(creds, {*pick}, itemId, kind == u"show");
        if (found) co_return found;
    }
    co_return std::nullopt;
}

// Hits without a title or an id are dropped: the id goes out as externalId, the form in which
// enrich takes a forced one.
QCoro::Task<QList<MetadataSearchHit>> TraktTitleEnricher::search(QString query) {
    const TraktCredentials creds = credentials();
    if (!m_trakt || !creds.isConfigured() || query.trimmed().isEmpty()) co_return {};
    std::shared_ptr<TraktClient> trakt = m_trakt;
    const QList<OwnedJsonObject> results = co_await trakt->search(creds, query, u"movie"_s);
    QList<MetadataSearchHit> out;
    for (const OwnedJsonObject& r : results) {
        const std::optional<QString> kind = r.object.optString("type");
        const std::optional<JsonObject> media = mediaObject(r.object);
        if (!media) continue;
        const QString title = trimmedText(*media, "title").value_or(QString());
        if (title.isEmpty()) continue;
        const std::optional<QString> id = traktIdOf(*media);
        if (!id) continue;
        // Shows are labelled "tv", one of the two words enrich accepts as a forced type for a
        // show.
        out.append(MetadataSearchHit{.externalId = *id,
                                     .title = title,
                                     .type = kind == u"show"_s ? u"tv"_s : u"movie"_s,
                                     .year = media->optInt("year"),
                                     .posterUrl = imageUrl(objectField(*media, "images"), "poster")});
    }
    co_return out;
}

// The requested season is also passed to the mapping, where it fills in for episodes that do not
// state theirs.
QCoro::Task<QList<SeasonEpisodeArt>> TraktTitleEnricher::fetchEpisodeArt(QString traktId, int64_t season) {
    const TraktCredentials creds = credentials();
    if (!m_trakt || !creds.isConfigured() || traktId.trimmed().isEmpty()) co_return {};
    std::shared_ptr<TraktClient> trakt = m_trakt;
    const QList<OwnedJsonObject> episodes = co_await trakt->fetchSeasonEpisodes(creds, traktId, season);
    co_return mapEpisodes(episodes, season);
}

} // namespace zelv
