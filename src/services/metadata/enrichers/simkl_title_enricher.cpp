/*
 * Resolves a media item to one SIMKL title and turns the JSON answers into details, episode art or
 * search hits. The anonymous helpers read single values out of a document, the static maps build
 * results without a network call, and the coroutines decide what to ask and in which order.
 * enrich() goes from the strongest evidence to the weakest, and each of its routes gets its
 * details through fetchBySimklId(), which hands the document to mapDetails(). Each public call
 * reads the credentials once and passes that copy on, so one look-up keeps the same set across its
 * suspensions.
 */
#include "services/metadata/enrichers/simkl_title_enricher.h"

#include "ingest/metadata/metadata_match.h"
#include "models/trackers/trakt_id_hit.h"
#include "services/metadata/enrichers/tracker_record_fields.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;

// An id in its text form, trimmed; none for an absent or empty one.
std::optional<QString> idText(const JsonValue& v) {
    return simkl::idString(v);
}

using tracker_fields::genresOf;
using tracker_fields::nonBlank;
using tracker_fields::objectField;
using tracker_fields::trimmedText;
// Presence decides, not content: an empty text counts as present and hides the values after it.
JsonValue firstPresent(std::initializer_list<JsonValue> values) {
    for (const JsonValue& v : values)
        if (!v.isMissing()) return v;
    return {};
}

// The nested "ids" object wins over the top level. Without one, an empty object stands in, so its
// look-ups come back missing and the top-level names are tried. {"ids":{"simkl_id":42},"simkl":7}
// gives 42.
std::optional<QString> simklIdFrom(const std::optional<JsonObject>& o) {
    if (!o) return std::nullopt;
    const JsonObject ids = objectField(*o, "ids").value_or(JsonObject());
    return idText(
        firstPresent({ids.value("simkl"), ids.value("simkl_id"), o->value("simkl_id"), o->value("simkl")}));
}

bool webAddress(const QString& text) {
    return text.startsWith(u"http://", Qt::CaseInsensitive) ||
           text.startsWith(u"https://", Qt::CaseInsensitive);
}

// The cast: the director, then people and crew, each name once.
class Cast {
public:
    void add(const QString& name, const std::optional<QString>& role, const std::optional<QString>& picture,
             int64_t order) {
        m_list.add(name, role, picture, order);
    }
    // Takes a list that may mix plain names and objects. The counter moves only for entries
    // without an order of their own: from 0, the entries "A", one with order 5, and "B" get 0, 5
    // and 1.
    void addPeople(const JsonValue& value, const std::optional<QString>& defaultRole, int64_t startOrder) {
        if (!value.isArray()) return;
        int64_t counter = startOrder;
        int taken = 0;
        for (const JsonValue& v : value.toArray()) {
            // The count goes up before an entry is looked at, so skipped entries use up the limit
            // of 20 too.
            if (taken++ >= 20) break;
            if (v.isString()) {
                add(v.toString(), defaultRole, std::nullopt, counter++);
                continue;
            }
            if (!v.isObject()) continue;
            const JsonObject element = v.toObject();
            // A person may be nested under "person" or be the entry itself. In the flat form both
            // variables hold the same object, so the fallbacks below work for either form.
            const JsonObject person = objectField(element, "person").value_or(element);
            std::optional<QString> name = person.optString("name");
            if (!name) name = element.optString("name");
            // The character comes before the job, and the default fills in last, so a crew entry
            // that names its job keeps it instead of the plain "Crew".
            std::optional<QString> role = element.optString("character");
            if (!role) role = element.optString("job");
            if (!role) role = defaultRole;
            std::optional<QString> path = person.optString("poster");
            if (!path) path = person.optString("img");
            if (!path) path = element.optString("poster");
            const std::optional<QString> picture = SimklClient::posterUrl(path, u"_c"_s);
            int64_t order = 0;
            if (const std::optional<int64_t> own = element.optInt("order"))
                order = *own;
            else
                order = counter++;
            add(name.value_or(QString()), role, picture, order);
        }
    }
    QList<CastMember> take() { return m_list.take(); }

private:
    tracker_fields::CastList m_list;
};

// The order numbers place the groups: the director at -20, crew from -10, people from 0. The first
// ten crew entries without an own order therefore stay below 0.
QList<CastMember> castOf(const JsonObject& doc) {
    Cast cast;
    if (const std::optional<QString> director = trimmedText(doc, "director");
        director && !director->isEmpty())
        cast.add(*director, u"Director"_s, std::nullopt, -20);
    // "cast" is read only when "people" is absent altogether. An empty "people" list does not
    // bring it in.
    cast.addPeople(doc.value("people").isMissing() ? doc.value("cast") : doc.value("people"), std::nullopt,
                   0);
    cast.addPeople(doc.value("crew"), u"Crew"_s, -10);
    return cast.take();
}

// SIMKL's rating wins as soon as its "rating" member is present. A "simkl" object without that
// member falls through to IMDb: {"simkl":{},"imdb":{"rating":7.9}} gives 7.9.
std::optional<double> ratingOf(const JsonObject& doc) {
    const std::optional<JsonObject> ratings = objectField(doc, "ratings");
    if (!ratings) return std::nullopt;
    if (const std::optional<JsonObject> own = objectField(*ratings, "simkl");
        own && !own->value("rating").isMissing())
        return own->optDouble("rating");
    if (const std::optional<JsonObject> imdb = objectField(*ratings, "imdb"))
        return imdb->optDouble("rating");
    return std::nullopt;
}

// The key may come straight from a "trailers" entry, which does not pass through youtubeKey().
// Encoding keeps a character such as "&" from starting another query parameter.
QString watchPage(const QString& key) {
    return u"https://www.youtube.com/watch?v="_s + QString::fromLatin1(QUrl::toPercentEncoding(key));
}

} // namespace

// The clock is held by reference, so it must outlive the enricher.
SimklTitleEnricher::SimklTitleEnricher(std::shared_ptr<SimklClient> simkl, Credentials credentials,
                                       const Clock& clock)
    : m_simkl(std::move(simkl)), m_credentials(std::move(credentials)), m_clock(clock) {}

// Calling an empty std::function throws, so default credentials stand in when no callback was
// given.
SimklCredentials SimklTitleEnricher::credentials() const {
    return m_credentials ? m_credentials() : SimklCredentials();
}

// The client is tested first, so the callback is not run when there is none.
bool SimklTitleEnricher::isAvailable() const {
    return m_simkl && credentials().isConfigured();
}

std::optional<QString> SimklTitleEnricher::youtubeKey(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    // A key is letters, digits, "-" and "_": anything else is no video of YouTube's.
    static const QRegularExpression keyChars(u"^[A-Za-z0-9_-]+$"_s);
    const auto key = [](const QString& k) -> std::optional<QString> {
        if (!keyChars.match(k).hasMatch()) return std::nullopt;
        return k;
    };
    // Only short text without "/" or "?" is taken as a bare key. A longer single word goes on to
    // the address parsing, where it has no query, host or "embed" segment and so gives none.
    if (!t.contains(u'/') && !t.contains(u'?') && t.size() <= 20) return key(t);
    const QUrl url(t, QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    const QString v = QUrlQuery(url).queryItemValue(u"v"_s, QUrl::FullyDecoded).trimmed();
    // A non-empty "v" settles the matter: if it fails the character test the result is none, and
    // the path is not tried.
    if (!v.isEmpty()) return key(v);
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    if (url.host().contains(u"youtu.be") && !segments.isEmpty()) return key(segments.last().trimmed());
    const qsizetype embed = segments.indexOf(u"embed"_s);
    if (embed >= 0 && embed + 1 < segments.size()) return key(segments[embed + 1].trimmed());
    return std::nullopt;
}

// Works only from its arguments, with the time passed in, so the same input gives the same
// details. The kind serves only to build the id.
MediaDetails SimklTitleEnricher::mapDetails(const JsonObject& doc, const QString& kind, const QString& itemId,
                                            DateTime now) {
    const JsonObject ids = objectField(doc, "ids").value_or(JsonObject());
    // The chosen text also feeds the year and the release date below. "first_aired" counts only
    // when "released" is absent.
    std::optional<QString> release =
        doc.value("released").isMissing() ? doc.optString("first_aired") : doc.optString("released");
    const QString releaseText = release.value_or(QString());
    MediaDetails::Data d;
    d.simklId = idText(firstPresent({ids.value("simkl"), ids.value("simkl_id"), doc.value("simkl_id")}));
    const std::optional<QString> slug = idText(ids.value("slug"));
    // The last part is the SIMKL id, else the slug, else the item's own id. Kind "tv" with id 42
    // gives "simkl-tv-42"; with neither id nor slug, item "m7" gives "simkl-tv-m7".
    d.id = u"simkl-"_s + kind + u'-' + d.simklId.value_or(slug.value_or(itemId));
    d.title = trimmedText(doc, "title").value_or(QString());
    d.mediaItemId = itemId.isEmpty() ? std::nullopt : std::optional<QString>(itemId);
    d.tmdbId = trackerIdInt(ids.value("tmdb"));
    d.anilistId = trackerIdInt(ids.value("anilist"));
    d.imdbId = idText(ids.value("imdb"));
    d.tvdbId = trackerIdInt(ids.value("tvdb"));
    d.plot = nonBlank(trimmedText(doc, "overview"));
    d.posterUrl = SimklClient::posterUrl(doc.optString("poster"));
    d.backdropUrl = SimklClient::fanartUrl(doc.optString("fanart"));
    d.genres = genresOf(doc);
    d.rating = ratingOf(doc);
    d.year = doc.optInt("year");
    // A document without a year takes it from the release text: "2019-04-17" gives 2019. Text
    // shorter than four characters, or whose first four are no number, leaves the year unset.
    if (!d.year && releaseText.size() >= 4) {
        bool ok = false;
        const int y = releaseText.left(4).toInt(&ok);
        if (ok) d.year = y;
    }
    if (const std::optional<int64_t> minutes = doc.optInt("runtime"))
        d.runtime = std::chrono::minutes(*minutes);
    d.cast = castOf(doc);

    // The trailer: a text (a key or an address), a map, then the first usable "trailers" entry.
    // Only web addresses are kept as addresses.
    const JsonValue trailer = doc.value("trailer");
    // Key and address are filled independently, so a trailer that gives only one of them leaves
    // the other open for the list below.
    std::optional<QString> key, address;
    if (trailer.isString() && !trailer.toString().isEmpty()) {
        key = youtubeKey(trailer.toString());
        if (webAddress(trailer.toString().trimmed())) address = trailer.toString();
    } else if (trailer.isObject()) {
        const JsonObject t = trailer.toObject();
        address = nonBlank(trimmedText(t, "url"));
        // An explicit id is preferred; the address is parsed for a key only when the map names
        // none.
        key = idText(t.value("youtube"));
        if (!key) key = idText(t.value("yt"));
        if (!key) key = youtubeKey(address);
    }
    // This must come after the key is derived. {"url":"abc123"} still yields the key "abc123",
    // while the text itself is dropped as an address.
    if (address && !webAddress(*address)) address.reset();
    // The list only fills what is still empty. The first entry with an id ends the loop, and
    // entries without one are passed over.
    if (const JsonValue list = doc.value("trailers"); list.isArray()) {
        for (const JsonValue& v : list.toArray()) {
            if (!v.isObject()) continue;
            std::optional<QString> id = idText(v.toObject().value("youtube"));
            if (!id) id = idText(v.toObject().value("yt"));
            if (!id) continue;
            if (!key) key = id;
            if (!address) address = watchPage(*id);
            break;
        }
    }
    d.trailerKey = key;
    d.trailerUrl = address;
    d.contentRating = nonBlank(trimmedText(doc, "certification"));
    // The choice goes by presence: a blank "network" leaves the studio unset and does not fall
    // back to "studio". The original title below follows the same rule.
    d.studio = doc.value("network").isMissing() ? nonBlank(trimmedText(doc, "studio"))
                                                : nonBlank(trimmedText(doc, "network"));
    d.originalTitle = doc.value("title_en").isMissing() ? nonBlank(trimmedText(doc, "title_romaji"))
                                                        : nonBlank(trimmedText(doc, "title_en"));
    if (!releaseText.isEmpty()) d.releaseDate = releaseText;
    d.updatedAt = now;
    return MediaDetails(std::move(d));
}

// Keeps regular episodes only. {"episode":3} becomes season 1, episode 3, while
// {"season":0,"episode":3} is left out, as is an entry without an episode number or with one below
// 1.
QList<SeasonEpisodeArt> SimklTitleEnricher::mapEpisodes(const QList<OwnedJsonObject>& episodes) {
    QList<SeasonEpisodeArt> out;
    for (const OwnedJsonObject& e : episodes) {
        const JsonObject& o = e.object;
        const JsonValue type = o.value("type");
        // The type need not be text, so other values are compared through their text form. A
        // missing or null type becomes an empty string, and the episode is kept.
        const QString kind =
            type.isMissingOrNull() ? QString() : (type.isString() ? type.toString() : type.textForm());
        if (kind.toLower() == u"special") continue;
        const std::optional<int64_t> number =
            o.value("episode").isMissing() ? o.optInt("episode_number") : o.optInt("episode");
        if (!number || *number < 1) continue;
        std::optional<int64_t> season =
            o.value("season").isMissing() ? o.optInt("season_number") : o.optInt("season");
        // Only an absent season becomes 1. A given season of 0 or less stays as it is and is
        // dropped by the next test.
        if (!season) season = 1;
        if (*season < 1) continue;
        SeasonEpisodeArt art;
        art.episodeNumber = *number;
        art.seasonNumber = *season;
        // A runtime of 0 is treated as unknown and left unset.
        if (const std::optional<int64_t> minutes = o.optInt("runtime"); minutes && *minutes >= 1)
            art.runtime = std::chrono::minutes(*minutes);
        art.title = trimmedText(o, "title");
        art.plot =
            o.value("description").isMissing() ? trimmedText(o, "overview") : trimmedText(o, "description");
        art.stillUrl = SimklClient::episodeStillUrl(o.optString("img"));
        out.append(std::move(art));
    }
    return out;
}

// Asks one endpoint after another until one returns a document. The enricher must outlive the
// call, since m_clock is read after the suspension.
QCoro::Task<std::optional<MediaDetails>> SimklTitleEnricher::fetchBySimklId(SimklCredentials creds,
                                                                            QString id, bool anime,
                                                                            QString language, QString itemId,
                                                                            bool showLike) {
    std::shared_ptr<SimklClient> simkl = m_simkl;
    struct Step {
        QString kind;
        bool ask;
    };
    // The flags reorder the attempts. A show that is no anime asks tv, movie, anime; a film asks
    // movie, tv, anime; an anime begins with the anime endpoint. The two tv rows exclude each
    // other, so tv is asked once at most.
    const Step steps[] = {{u"anime"_s, anime},
                          {u"tv"_s, showLike},
                          {u"movie"_s, true},
                          {u"tv"_s, !showLike},
                          {u"anime"_s, true}};
    for (const Step& step : steps) {
        if (!step.ask) continue;
        std::optional<OwnedJsonObject> doc;
        if (step.kind == u"anime")
            doc = co_await simkl->fetchAnime(creds, id, language);
        else if (step.kind == u"tv")
            doc = co_await simkl->fetchTv(creds, id, language);
        else
            doc = co_await simkl->fetchMovie(creds, id, language);
        // The kind is that of the endpoint that answered, not the one first expected, so the id
        // built in mapDetails() names the real source.
        if (doc) co_return mapDetails(doc->object, step.kind, itemId, m_clock.now());
    }
    co_return std::nullopt;
}

// The parameters are taken by value because the coroutine still needs them after its caller's own
// objects may be gone.
QCoro::Task<std::optional<MediaDetails>> SimklTitleEnricher::enrich(MediaItem item,
                                                                    std::optional<QString> forceExternalId,
                                                                    std::optional<QString> forceType) {
    const SimklCredentials creds = credentials();
    if (!m_simkl || !creds.isConfigured()) co_return std::nullopt;
    std::shared_ptr<SimklClient> simkl = m_simkl;
    const QString language = MetadataMatch::languageCode();
    const bool anime = forceType == u"anime"_s || MetadataMatch::looksLikeAnime(item);
    // An item with a season number counts as tv even when its kind is not series.
    const bool tv =
        forceType == u"tv"_s || item.kind() == MediaKind::series || item.seasonNumber().has_value();
    const bool showLike = tv || anime;
    const QString itemId = item.id();
    // A forced id is final: if nothing is found for it, the result is none, with no search by the
    // item's own ids or title. An empty forced id counts as not given.
    if (forceExternalId && !forceExternalId->isEmpty())
        co_return co_await fetchBySimklId(creds, *forceExternalId, anime, language, itemId, showLike);
    if (item.simklId() && !item.simklId()->isEmpty()) {
        std::optional<MediaDetails> found =
            co_await fetchBySimklId(creds, *item.simklId(), anime, language, itemId, showLike);
        // A stored id that leads nowhere is no dead end: the external ids and then the title are
        // still tried.
        if (found) co_return found;
    }
    if (item.tmdbId() || (item.imdbId() && !item.imdbId()->isEmpty()) || item.tvdbId()) {
        const QString type = anime ? u"anime"_s : tv ? u"tv"_s : u"movie"_s;
        std::optional<OwnedJsonObject> hit =
            co_await simkl->searchById(creds, item.imdbId(), item.tmdbId(), item.tvdbId(), type);
        // The hit is used only for its SIMKL id; the details come from a second request with that
        // id.
        const std::optional<QString> id = hit ? simklIdFrom(hit->object) : std::nullopt;
        if (id) {
            std::optional<MediaDetails> found =
                co_await fetchBySimklId(creds, *id, anime, language, itemId, showLike);
            if (found) co_return found;
        }
    }
    const QString query = MetadataMatch::cleanTitle(item.title());
    if (query.isEmpty()) co_return std::nullopt;
    const QStringList kinds = anime ? QStringList{u"anime"_s, u"tv"_s, u"movie"_s}
                              : tv  ? QStringList{u"tv"_s, u"movie"_s, u"anime"_s}
                                    : QStringList{u"movie"_s, u"tv"_s, u"anime"_s};
    const std::optional<int64_t> year = MetadataMatch::guessYear(item);
    // Each kind gets one candidate. When it has no id or its details cannot be fetched, the next
    // kind is searched, not the next result of the same list.
    for (const QString& kind : kinds) {
        const QList<OwnedJsonObject> results = co_await simkl->search(creds, query, kind);
        if (results.isEmpty()) continue;
        const OwnedJsonObject* pick = &results.first();
        // The first result stays the pick unless another has the guessed year. With a guess of
        // 2019 and results from 2018 and 2019 the second is taken; results without a year do not
        // match.
        if (year)
            for (const OwnedJsonObject& r : results)
                if (r.object.optInt("year") == year) {
                    pick = &r;
                    break;
                }
        const std::optional<QString> id = simklIdFrom(pick->object);
        if (!id) continue;
        // The flags follow the kind whose search gave the hit, not the item's own, so a hit from
        // the tv search is asked at the tv endpoint first even when the item was taken for a film.
        std::optional<MediaDetails> found = co_await fetchBySimklId(
            creds, *id, kind == u"anime", language, itemId, kind == u"tv" || kind == u"anime");
        if (found) co_return found;
    }
    co_return std::nullopt;
}

// The externalId of each hit is the SIMKL id that enrich() accepts as its forced id, so results
// without one are dropped, as are those without a title.
QCoro::Task<QList<MetadataSearchHit>> SimklTitleEnricher::search(QString query) {
    const SimklCredentials creds = credentials();
    if (!m_simkl || !creds.isConfigured() || query.trimmed().isEmpty()) co_return {};
    std::shared_ptr<SimklClient> simkl = m_simkl;
    const QList<OwnedJsonObject> results = co_await simkl->search(creds, query, u"movie"_s);
    QList<MetadataSearchHit> out;
    for (const OwnedJsonObject& r : results) {
        const QString title = trimmedText(r.object, "title").value_or(QString());
        if (title.isEmpty()) continue;
        const std::optional<QString> id = simklIdFrom(r.object);
        if (!id) continue;
        const QString endpoint = r.object.optString("endpoint_type").value_or(u"movie"_s);
        // The request asks for films, but a result's own endpoint type decides its label. Anime is
        // tested first, "shows" gives "tv", and an unknown or absent type counts as a film.
        const QString type = endpoint.contains(u"anime")                              ? u"anime"_s
                             : endpoint.contains(u"tv") || endpoint.contains(u"show") ? u"tv"_s
                                                                                      : u"movie"_s;
        out.append(MetadataSearchHit{.externalId = *id,
                                     .title = title,
                                     .type = type,
                                     .year = r.object.optInt("year"),
                                     .posterUrl = SimklClient::posterUrl(r.object.optString("poster"))});
    }
    co_return out;
}

// An empty list can mean no client, no credentials, a blank id, or no episode that mapEpisodes()
// keeps; the caller cannot tell these apart.
QCoro::Task<QList<SeasonEpisodeArt>> SimklTitleEnricher::fetchEpisodeArt(QString simklId, bool anime) {
    const SimklCredentials creds = credentials();
    if (!m_simkl || !creds.isConfigured() || simklId.trimmed().isEmpty()) co_return {};
    std::shared_ptr<SimklClient> simkl = m_simkl;
    const QList<OwnedJsonObject> episodes =
        co_await simkl->fetchEpisodes(creds, simklId, anime, MetadataMatch::languageCode());
    co_return mapEpisodes(episodes);
}

} // namespace zelv
