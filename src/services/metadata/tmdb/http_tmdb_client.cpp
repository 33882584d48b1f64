/*
 * Asks the TMDB web API for searches, lists, details, seasons and collections and maps the JSON
 * answers to the program's records. A request method first checks the key and ids, builds its
 * address with apiUrl() and awaits getJson(), which puts status, document and error into one Reply
 * instead of throwing. The callers read that Reply differently: search gives no hits on a failed
 * request, the lists carry a failed flag, and the detail fetches throw when asking again may help.
 * The static parse and map methods need just a JSON object, and the prepared address parts are
 * cached per thread.
 */
#include "services/metadata/tmdb/http_tmdb_client.h"

#include "base/json.h"
#include "foundation/network/network_errors.h"
#include "ingest/rules/outside_text.h"
#include "ingest/xtream/xtream_client.h"
#include "models/series_episode.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"

#include <QSet>

#include <algorithm>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;
using Params = HttpTmdbClient::Params;

// One answer of the request layer: the decoded top-level object, or why there is none.
struct Reply {
    // Stays 0 when no answer was read, be it for a missing client, a network failure or an
    // oversized body.
    int status = 0;
    // Set only for a status from 1 to 399 whose body is a JSON object, so a reader may call
    // toObject() on its root.
    std::optional<JsonDocument> doc{};
    // No answer, a time-out, 429 or 5xx: asking again later may give another answer.
    bool transient = false;
    // Empty for a missing client and for an oversized answer too, so its absence does not mean
    // success; look at the status and the document as well.
    std::exception_ptr error{};
};

// Trimmed at each use, so a key made of spaces counts as no key in the checks and is not sent.
QString trimmedKey(const TmdbCredentials& credentials) {
    return credentials.apiKey().trimmed();
}

// Percent-encoded as QUrl::toPercentEncoding does (unreserved characters stay), `/` kept in a
// path; ASCII text, nearly every parameter, is written straight in.
void appendEncoded(QString& out, const QString& text, bool path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // From the first non-ASCII character on, the whole rest goes to QUrl in one piece, which
        // keeps the two halves of a surrogate pair together: "Amélie" writes "Am" here and
        // "%C3%A9lie" there.
        if (u >= 0x80) {
            for (const char b : QUrl::toPercentEncoding(text.sliced(i), path ? "/" : ""))
                out.append(QLatin1Char(b));
            return;
        }
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          u == u'-' || u == u'.' || u == u'_' || u == u'~' || (path && u == u'/');
        if (kept) {
            out.append(QChar(u));
        } else {
            // A unit below 0x80 fits two hex digits: a space is 0x20, so its high digit 2 and low
            // digit 0 give "%20".
            out.append(u'%');
            out.append(QLatin1Char(kHex[u >> 4]));
            out.append(QLatin1Char(kHex[u & 0xf]));
        }
    }
}

// The configured API address and its path up to the version, made again only when the setting
// changes: every request starts from them, and setting a path and a query on a parsed address
// costs a tenth of parsing a whole one.
struct ApiRoot {
    // The setting as it was when the other two fields were made; apiRoot() compares it with the
    // present one.
    QUrl configured{};
    // The address without query and fragment, which apiUrl() copies for each request.
    QUrl url{};
    // Null until the first fill. Afterwards it ends in "/3" and so cannot be null again, which
    // lets apiRoot() use it as the mark of a filled cache.
    QString path{};
};

// Each thread has its own copy, so the cache needs no lock. The reference points at that copy, and
// a later call on the same thread may rewrite it after a change of the setting.
const ApiRoot& apiRoot() {
    thread_local ApiRoot root;
    const QUrl& configured = TmdbServiceSettings::current().apiBase;
    // The null test matters on a new thread: an empty setting would equal the empty configured
    // address and leave the version path unset.
    if (root.path.isNull() || configured != root.configured) {
        root.configured = configured;
        root.url = configured.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
        root.path = root.url.path(QUrl::FullyEncoded);
        // A base path of "/proxy/" becomes "/proxy" and then "/proxy/3"; a bare host gives "/3".
        while (root.path.endsWith(u'/'))
            root.path.chop(1);
        root.path += u"/3"_s;
    }
    return root;
}

// Takes the path and the parameters unencoded and encodes them here, so callers must not do it
// beforehand, or a "%" would be encoded a second time.
QUrl apiUrl(const QString& path, const Params& params) {
    const ApiRoot& root = apiRoot();
    QString encodedPath;
    encodedPath.reserve(root.path.size() + path.size() + 1);
    encodedPath += root.path;
    // Callers pass both forms, "search/tv" and "/movie/5"; each ends up with one slash after the
    // version.
    if (!path.startsWith(u'/')) encodedPath += u'/';
    appendEncoded(encodedPath, path, true);
    QString query;
    query.reserve(160);
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (i > 0) query += u'&';
        appendEncoded(query, params[i].first, false);
        query += u'=';
        appendEncoded(query, params[i].second, false);
    }
    // Both are encoded already: taken as they are.
    QUrl url = root.url;
    url.setPath(encodedPath, QUrl::TolerantMode);
    // Without parameters no query is set, so the address gets no trailing "?".
    if (!params.isEmpty()) url.setQuery(query, QUrl::TolerantMode);
    return url;
}

// Works on its own copy of the list, so the caller's parameters stay free of the key.
Params withKey(const TmdbCredentials& credentials, Params params) {
    params.prepend({u"api_key"_s, trimmedKey(credentials)});
    return params;
}

void addLanguage(Params& params, const std::optional<QString>& language) {
    // An empty language is left out altogether and not sent as an empty parameter.
    if (language && !language->isEmpty()) params.append({u"language"_s, *language});
}

// UTF-8 first; bytes that are not UTF-8 by the declared charset, else Latin-1.
std::optional<JsonDocument> decodeObject(const QByteArray& body, const std::optional<QString>& contentType) {
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(body.constData(), size_t(body.size())));
    if (!doc) {
        const QByteArray text = XtreamClient::responseText(body, contentType).toUtf8();
        // When the conversion gives the same bytes, a second parse would fail the same way.
        if (text != body)
            doc = JsonDocument::tryParse(std::string_view(text.constData(), size_t(text.size())));
    }
    // A top-level array or plain value counts as no document, which is what allows the callers to
    // use root().toObject() without a test.
    if (!doc || !doc->root().isObject()) return std::nullopt;
    return doc;
}

// Client and address are taken by value, so they live in the coroutine's frame while the request
// is under way.
QCoro::Task<Reply> getJson(HttpClientPtr http, QUrl url) {
    Reply reply;
    // Without a client the Reply keeps its defaults: status 0, no document, not transient. The
    // detail fetches then give none and do not throw.
    if (!http) co_return reply;
    try {
        HttpFullResponse full =
            co_await sendAndRead(http, HttpRequest::get(url), HttpTmdbClient::kMaxBodyBytes);
        reply.status = full.head.statusCode;
        // Set from the status before the body is looked at, so 429 and 5xx count as passing
        // failures whatever they carry.
        reply.transient = reply.status == 429 || reply.status >= 500;
        // From 400 on the body is ignored, so an error object cannot be mapped as if it were a
        // film or a list.
        if (reply.status > 0 && reply.status < 400)
            reply.doc = decodeObject(full.body, full.head.headers.value(u"Content-Type"));
    } catch (const ResponseTooLargeException&) {
        // An oversized answer is no answer, and asking again will not help.
    } catch (const NetworkError&) {
        reply.transient = true;
        reply.error = std::current_exception();
    } catch (...) {
        // Kept but not marked transient, so a detail fetch turns it into none, while search tests
        // the error itself and gives no hits.
        reply.error = std::current_exception();
    }
    co_return reply;
}

// The detail fetches' rule: a passing failure throws so that it is asked again later; every
// other miss is none.
void throwIfTransient(const Reply& reply) {
    // The stored exception goes first: after a network failure the status is still 0, and the next
    // line would report a meaningless "HTTP 0". That line serves 429 and 5xx, which arrive as
    // ordinary answers without an exception.
    if (reply.error && reply.transient) std::rethrow_exception(reply.error);
    if (reply.transient) throw HttpException(u"TMDB HTTP "_s + QString::number(reply.status));
}

// An empty id means the details belong to no media item, which the record expresses as none.
std::optional<QString> itemIdOf(const QString& mediaItemId) {
    return mediaItemId.isEmpty() ? std::nullopt : std::optional<QString>(mediaItemId);
}

// A detail answer (key and language added to its parameters), by the rule above.
QCoro::Task<std::optional<JsonDocument>> detailDocument(HttpClientPtr http, TmdbCredentials credentials,
                                                        QString path, Params params, QString language) {
    // The final order is the key, the caller's parameters, then the language.
    params = withKey(credentials, std::move(params));
    addLanguage(params, language);
    Reply reply = co_await getJson(std::move(http), apiUrl(path, params));
    // Must come before the document is handed out, since a passing failure has no document either
    // and would look like a lasting miss.
    throwIfTransient(reply);
    co_return std::move(reply.doc);
}

std::optional<QString> text(const JsonObject& o, std::string_view key) {
    return o.optString(key);
}

std::optional<QString> trimmedText(const JsonObject& o, std::string_view key) {
    std::optional<QString> t = o.optString(key);
    if (t) *t = t->trimmed();
    return t;
}

// A string member's UTF-8 bytes for a comparison, without making its text (missing or null:
// empty); a member of another kind fails as optString does.
std::string_view textView(const JsonObject& o, std::string_view key) {
    // The returned view outlives the local value and refers to the document's own text, so use it
    // only while that document is alive.
    const JsonValue v = o.value(key);
    if (v.isString()) return v.stringView();
    if (!v.isMissingOrNull()) json::throwTypeError(key, "a string");
    return {};
}

bool isAscii(std::string_view bytes) {
    // The cast is needed where char is signed: there a byte from 0x80 up is negative and would
    // pass the comparison as it stands.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// As `QString(member).trimmed() == ascii`: blank ASCII bytes trimmed; other text as QString does.
bool trimmedEquals(const JsonObject& o, std::string_view key, std::string_view ascii) {
    std::string_view v = textView(o, key);
    if (!isAscii(v))
        return QString::fromUtf8(v.data(), qsizetype(v.size())).trimmed() == QLatin1StringView(ascii);
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!v.empty() && blank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && blank(v.back()))
        v.remove_suffix(1);
    return v == ascii;
}

// As `QString(member).toUpper() == upper` for an upper-case country code.
bool upperEquals(const JsonObject& o, std::string_view key, const QString& upper) {
    const std::string_view v = textView(o, key);
    // Upper-casing can change the length of non-ASCII text, as "ß" becomes "SS", so such text is
    // converted before its length is compared.
    if (!isAscii(v)) return QString::fromUtf8(v.data(), qsizetype(v.size())).toUpper() == upper;
    if (qsizetype(v.size()) != upper.size()) return false;
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const char c = v[size_t(i)];
        // In ASCII a lower-case letter lies 32 above its capital: "d" is 100 and "D" is 68. Only
        // the member is raised, so the other side must be upper-case already.
        if (char16_t(c >= 'a' && c <= 'z' ? c - 32 : c) != upper[i].unicode()) return false;
    }
    return true;
}

// Returns the trimmed text, so a caller that needs the member as given must read it again.
std::optional<QString> nonBlank(std::optional<QString> t) {
    if (t) *t = t->trimmed();
    if (t && t->isEmpty()) return std::nullopt;
    return t;
}

std::optional<int64_t> yearOf(const std::optional<QString>& date) {
    // A date shorter than four characters has no year; "1999-03-31" gives 1999 and "soon" gives
    // none, because its letters do not convert.
    if (!date || date->size() < 4) return std::nullopt;
    bool ok = false;
    const int64_t year = date->left(4).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return year;
}

// "title", else "name"; a present but empty title counts as none.
QString titleOf(const JsonObject& o) {
    // Films carry "title" and series "name", so one reader serves mixed lists.
    std::optional<QString> t = text(o, "title");
    if (!t || t->isEmpty()) t = text(o, "name");
    return t.value_or(QString());
}

std::optional<QString> dateOf(const JsonObject& o) {
    std::optional<QString> d = text(o, "release_date");
    // An empty release date, as well as a missing one, leads on to the series' first air date.
    if (!d || d->isEmpty()) d = text(o, "first_air_date");
    return d;
}

TmdbSearchHit hitOf(const JsonObject& o, int64_t id, QString title, const QString& type) {
    TmdbSearchHit hit;
    hit.id = id;
    outside::boundName(title);
    hit.title = std::move(title);
    // Any type other than "tv" is stored as a film, so a hit holds one of two values.
    hit.mediaType = type == u"tv" ? u"tv"_s : u"movie"_s;
    // The year comes from whichever date the entry has, so the same line serves films and series.
    hit.year = yearOf(dateOf(o));
    hit.posterUrl = HttpTmdbClient::posterUrl(text(o, "poster_path"));
    hit.overview = text(o, "overview");
    outside::boundDescription(hit.overview);
    return hit;
}

// The entries of "results"; `strictId` fails on an id that is missing or not a number (a search),
// otherwise such entries, and ids below 1, are skipped (the lists).
QList<TmdbSearchHit> readResults(const JsonObject& answer, const std::optional<QString>& mediaType,
                                 bool strictId) {
    QList<TmdbSearchHit> out;
    const std::optional<JsonArray> results = answer.optArray("results");
    if (!results) return out;
    for (const JsonValue& v : *results) {
        if (!v.isObject()) continue;
        const JsonObject o = v.toObject();
        // The entry's own type wins over the type asked for; with neither, it counts as a film.
        const QString type = text(o, "media_type").value_or(mediaType.value_or(u"movie"_s));
        // Mixed answers list people among the titles, and a person is neither a film nor a series.
        if (type == u"person") continue;
        QString title = titleOf(o);
        if (title.isEmpty()) continue;
        // Looked at after the type and the title, so a person or an untitled entry with a bad id
        // is passed over and does not fail a strict search.
        const JsonValue id = o.value("id");
        if (strictId && !id.isNumber()) json::throwTypeError("id", "a number");
        if (!id.isNumber() || id.toInt() < 1) {
            if (!strictId) continue;
        }
        out.append(hitOf(o, id.toInt(), std::move(title), type));
    }
    return out;
}

QStringList genresOf(const JsonObject& o) {
    QStringList out;
    const std::optional<JsonArray> genres = o.optArray("genres");
    if (!genres) return out;
    for (const JsonValue& g : *genres) {
        // An entry that is not an object is skipped, and the other genres are kept.
        if (!g.isObject()) continue;
        const JsonValue name = g.toObject().value("name");
        // A name that is not a string is taken in its text form instead of failing the whole
        // answer.
        QString n = name.isMissingOrNull() ? QString() : name.isString() ? name.toString() : name.textForm();
        outside::boundName(n);
        if (!n.isEmpty()) out.append(n);
    }
    return out;
}

// The order of the answer decides; entries without a name or with a blank one are passed over.
std::optional<QString> firstNamed(const std::optional<JsonArray>& list) {
    if (!list) return std::nullopt;
    for (const JsonValue& v : *list) {
        if (!v.isObject()) continue;
        std::optional<QString> name = nonBlank(text(v.toObject(), "name"));
        if (name) {
            outside::boundName(name);
            if (name) return name;
        }
    }
    return std::nullopt;
}

// The preferred country's first rating, else the United States', else the first of any.
std::optional<QString> ratingOf(const std::optional<JsonObject>& holder, const QString& language, bool film) {
    if (!holder) return std::nullopt;
    const std::optional<JsonArray> results = holder->optArray("results");
    if (!results) return std::nullopt;
    const QString preferred = HttpTmdbClient::preferredCountry(language);
    // The empty text at the end stands for any country, since the test below is skipped for it.
    // For "de-DE" the passes are DE, US, any.
    const QStringList candidates = {preferred, u"US"_s, QString()};
    for (const QString& country : candidates) {
        // The list is walked in full for each candidate, so a rating of the preferred country at
        // the end still beats a United States one at the start.
        for (const JsonValue& v : *results) {
            if (!v.isObject()) continue;
            const JsonObject entry = v.toObject();
            if (!country.isEmpty() && !upperEquals(entry, "iso_3166_1", country)) continue;
            // The two answers differ in shape: a series entry holds its rating directly, a film
            // entry holds a list of releases, each with its own certification.
            if (!film) {
                std::optional<QString> r = nonBlank(text(entry, "rating"));
                if (r) return r;
                continue;
            }
            const std::optional<JsonArray> dates = entry.optArray("release_dates");
            if (!dates) continue;
            for (const JsonValue& d : *dates) {
                if (!d.isObject()) continue;
                // Blank certifications are common among a film's releases. They do not end the
                // search: the next release, the next entry and then the next country are tried.
                std::optional<QString> c = nonBlank(text(d.toObject(), "certification"));
                if (c) {
                    outside::boundName(c);
                    return c;
                }
            }
        }
    }
    return std::nullopt;
}

// A YouTube video key as a watch address may carry it.
bool plainVideoKey(const QString& key) {
    // The key comes from outside and becomes part of an address, so its length is capped and
    // anything but plain letters, digits, "_" and "-" is refused.
    if (key.isEmpty() || key.size() > 64) return false;
    // The limit of 128 is needed because isLetterOrNumber() accepts the letters of every script,
    // "é" among them.
    for (QChar c : key)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-') return false;
    return true;
}

// The first official YouTube trailer; else the last other trailer, else the first teaser.
std::optional<QString> trailerKeyOf(const std::optional<JsonObject>& videos) {
    if (!videos) return std::nullopt;
    const std::optional<JsonArray> results = videos->optArray("results");
    if (!results) return std::nullopt;
    // The best video so far. With teaser A, trailer B, trailer C and teaser D, none of them
    // official, it goes A, B, C and stays C; an official trailer at any place would replace it and
    // end the loop.
    std::optional<JsonObject> fallback;
    for (const JsonValue& v : *results) {
        if (!v.isObject()) continue;
        const JsonObject o = v.toObject();
        if (textView(o, "site") != "YouTube") continue;
        const std::string_view type = textView(o, "type");
        if (type != "Trailer" && type != "Teaser") continue;
        const JsonValue official = o.value("official");
        // A missing "official", or one that is not a boolean, counts as not official.
        if (type == "Trailer" && official.isBool() && official.toBool()) {
            fallback = o;
            break;
        }
        // A teaser fills an empty place only, while a trailer replaces whatever was there.
        if (!fallback || type == "Trailer") fallback = o;
    }
    if (!fallback) return std::nullopt;
    const std::optional<QString> key = text(*fallback, "key");
    // When the chosen video's key is unfit the result is none; the other videos are not tried in
    // its stead.
    if (!key || !plainVideoKey(*key)) return std::nullopt;
    return key;
}

QList<CastMember> castOf(const JsonObject& answer, bool series) {
    QList<CastMember> out;
    // Lower-case names already in the list, shared by creators, directors and actors.
    QSet<QString> taken;
    // Creators and directors are numbered upwards from -20, so they sort before the billed actors,
    // whose own order starts at 0.
    int64_t order = -20;
    // Adds one person unless the name is empty or taken. Because the first offer wins, a director
    // who also acts appears once, as Director, and the acting role is left out.
    auto offer = [&](const JsonObject& o, std::optional<QString> role, int64_t at) {
        QString name = text(o, "name").value_or(QString()).trimmed();
        outside::boundName(name);
        // Read ahead of the name test, so a photo path of a wrong kind fails the answer even for a
        // nameless entry.
        const std::optional<QString> photo = HttpTmdbClient::posterUrl(text(o, "profile_path"), u"w185"_s);
        if (name.isEmpty()) return;
        const QString key = name.toLower();
        if (taken.contains(key)) return;
        taken.insert(key);
        outside::boundName(role);
        out.append(
            CastMember({.name = name, .character = std::move(role), .profileUrl = photo, .order = at}));
    };
    if (series) {
        if (const std::optional<JsonArray> creators = answer.optArray("created_by")) {
            // The first three places are looked at, giving the orders -20, -19 and -18. An entry
            // that is no object still uses up its place and its number.
            for (qsizetype i = 0; i < creators->size() && i < 3; ++i) {
                const JsonValue v = creators->at(i);
                if (v.isObject()) offer(v.toObject(), u"Creator"_s, order);
                ++order;
            }
        }
    }
    const std::optional<JsonObject> credits = answer.optObject("credits");
    if (!credits) return out;
    if (const std::optional<JsonArray> crew = credits->optArray("crew")) {
        for (const JsonValue& v : *crew) {
            // The last number given out is -15: a film has room for six directors from -20, a
            // series with three creators for three from -17.
            if (order >= -14) break;
            if (!v.isObject()) continue;
            const JsonObject o = v.toObject();
            if (!trimmedEquals(o, "job", "Director")) continue;
            offer(o, u"Director"_s, order);
            // Counts on even when the offer was refused as a duplicate, so a repeated director
            // uses up a number as well.
            ++order;
        }
    }
    if (const std::optional<JsonArray> cast = credits->optArray("cast")) {
        // The limit counts places in the answer, not people added, so duplicates and nameless
        // entries reduce the number of actors shown.
        for (qsizetype i = 0; i < cast->size() && i < 20; ++i) {
            const JsonValue v = cast->at(i);
            if (!v.isObject()) continue;
            const JsonObject o = v.toObject();
            const std::optional<int64_t> billed = o.optInt("order");
            // An actor without a billing order takes the present length of the list: with two
            // directors and three actors already in it, that is 5.
            offer(o, text(o, "character"), billed.value_or(int64_t(out.size())));
        }
    }
    return out;
}

QList<SeriesSeasonDetails> seasonsOf(const JsonObject& answer) {
    QList<SeriesSeasonDetails> out;
    const std::optional<JsonArray> seasons = answer.optArray("seasons");
    if (!seasons) return out;
    for (const JsonValue& v : *seasons) {
        if (!v.isObject()) continue;
        const JsonObject o = v.toObject();
        const int64_t number = o.optInt("season_number").value_or(0);
        // Drops season 0, which holds the specials, together with seasons that have no number.
        if (number < 1) continue;
        std::optional<QString> name = nonBlank(text(o, "name"));
        outside::boundName(name);
        // A season with a missing or blank name gets one from its number, such as "Season 3".
        out.append(SeriesSeasonDetails({.seasonNumber = number,
                                        .name = name.value_or(u"Season "_s + QString::number(number)),
                                        .posterUrl = HttpTmdbClient::posterUrl(text(o, "poster_path"))}));
    }
    return out;
}

// The fields both maps share.
MediaDetails::Data commonDetails(const JsonObject& o, const std::optional<QString>& mediaItemId,
                                 DateTime now) {
    // Leaves the record's id, title, dates, cast, rating label and studio to mapMovie() and
    // mapTv(), since those members differ between films and series.
    MediaDetails::Data d;
    d.mediaItemId = mediaItemId;
    d.tmdbId = o.optInt("id");
    d.plot = nonBlank(text(o, "overview"));
    outside::boundDescription(d.plot);
    d.posterUrl = HttpTmdbClient::posterUrl(text(o, "poster_path"));
    d.backdropUrl = HttpTmdbClient::backdropUrl(text(o, "backdrop_path"));
    d.genres = genresOf(o);
    d.rating = o.optDouble("vote_average");
    // The videos are there because the film and series fetches ask for them to be appended;
    // without them the trailer is none.
    d.trailerKey = trailerKeyOf(o.optObject("videos"));
    d.updatedAt = now;
    return d;
}

QString idText(const std::optional<int64_t>& id) {
    return id ? QString::number(*id) : QString();
}

} // namespace

// The clock is kept by reference and must outlive the client.
HttpTmdbClient::HttpTmdbClient(HttpClientPtr http, const Clock& clock)
    : TmdbClient(std::move(http)), m_clock(clock) {}

std::optional<QString> HttpTmdbClient::posterUrl(const std::optional<QString>& path, const QString& size) {
    if (!path || path->isEmpty()) return std::nullopt;
    // A complete address is not joined to the image host; it has to pass the artwork rule, which
    // may turn it into none.
    if (path->startsWith(u"http")) return outside::safeArtworkUrl(path->trimmed(), false);
    // A film names dozens of images: the host's text is made again only when the setting changes.
    thread_local QUrl cachedBase;
    // Null until the thread's first call, so a new thread builds the text even when the setting is
    // an empty address.
    thread_local QString baseText;
    const QUrl& configured = TmdbServiceSettings::current().imageBase;
    if (baseText.isNull() || configured != cachedBase) {
        cachedBase = configured;
        baseText = configured.toString();
        while (baseText.endsWith(u'/'))
            baseText.chop(1);
    }
    // The path "/abc.jpg" in size "w185" gives the image host followed by "/t/p/w185/abc.jpg"; a
    // path without its leading slash gets one.
    return baseText + u"/t/p/"_s + size + (path->startsWith(u'/') ? *path : u'/' + *path);
}

std::optional<QString> HttpTmdbClient::backdropUrl(const std::optional<QString>& path) {
    return posterUrl(path, u"w780"_s);
}

QString HttpTmdbClient::preferredCountry(const QString& language) {
    // The part between the first and the second separator of "de-DE" or "pt_BR".
    const QStringView tag(language);
    const auto separator = [](QChar c) { return c == u'-' || c == u'_'; };
    const auto first = std::find_if(tag.begin(), tag.end(), separator);
    // "pt_BR" gives "BR". A tag without a separator, such as "en", or with nothing behind it, such
    // as "de-", falls to "US".
    if (first != tag.end()) {
        const auto next = std::find_if(first + 1, tag.end(), separator);
        const QStringView part = QStringView(first + 1, next).trimmed();
        if (!part.isEmpty()) return part.toString().toUpper();
    }
    return u"US"_s;
}

QList<TmdbSearchHit> HttpTmdbClient::parseSearchResults(const JsonObject& answer,
                                                        const std::optional<QString>& mediaType) {
    return readResults(answer, mediaType, true);
}

QList<TmdbSearchHit> HttpTmdbClient::parseResultHits(const JsonObject& answer,
                                                     const std::optional<QString>& mediaType) {
    return readResults(answer, mediaType, false);
}

std::optional<TmdbSearchHit> HttpTmdbClient::parseFindResult(const JsonObject& answer) {
    // The order matters: the first usable film wins over any series in the same answer.
    static constexpr std::string_view kGroups[] = {"movie_results", "tv_results", "tv_episode_results",
                                                   "tv_season_results"};
    std::optional<TmdbSearchHit> found;
    for (const std::string_view group : kGroups) {
        // Each group is read even after a hit is found; from then on only its entries are passed
        // over.
        const std::optional<JsonArray> list = answer.optArray(group);
        if (found || !list) continue;
        // An episode's or a season's id is not a title's.
        if (group.starts_with("tv_episode") || group.starts_with("tv_season")) continue;
        for (const JsonValue& v : *list) {
            if (!v.isObject()) continue;
            const JsonObject o = v.toObject();
            const std::optional<int64_t> id = o.optInt("id");
            // An entry without a usable id or title does not end the group; the next one is tried.
            if (!id || *id < 1) continue;
            QString title = titleOf(o);
            if (title.isEmpty()) continue;
            // The type follows from the group's name, so the entry's own media type is not
            // consulted.
            found = hitOf(o, *id, std::move(title), group.starts_with("tv") ? u"tv"_s : u"movie"_s);
            break;
        }
    }
    return found;
}

MediaDetails HttpTmdbClient::mapMovie(const JsonObject& o, const QString& language,
                                      const std::optional<QString>& mediaItemId, DateTime now) {
    MediaDetails::Data d = commonDetails(o, mediaItemId, now);
    // The prefix keeps films and series apart, since TMDB numbers them separately and the same
    // number can stand for one of each.
    d.id = u"tmdb-movie-"_s + idText(d.tmdbId);
    d.title = text(o, "title").value_or(QString());
    outside::boundName(d.title);
    const std::optional<JsonObject> external = o.optObject("external_ids");
    d.imdbId = external ? nonBlank(text(*external, "imdb_id")) : std::nullopt;
    // The IMDb id of the appended external ids comes first; the film's own member fills in when
    // that one is missing or blank.
    if (!d.imdbId) d.imdbId = nonBlank(text(o, "imdb_id"));
    outside::boundName(d.imdbId);
    d.releaseDate = nonBlank(text(o, "release_date"));
    // The line before only decides whether there is a date at all; what is stored is the member as
    // given, without trimming.
    if (d.releaseDate) d.releaseDate = text(o, "release_date");
    d.year = yearOf(d.releaseDate);
    if (const std::optional<int64_t> minutes = o.optInt("runtime"))
        d.runtime =
            std::chrono::duration_cast<Duration>(std::chrono::minutes(std::max<int64_t>(*minutes, 0)));
    d.cast = castOf(o, false);
    if (const std::optional<JsonObject> collection = o.optObject("belongs_to_collection")) {
        d.collectionId = collection->optInt("id");
        d.collectionName = nonBlank(text(*collection, "name"));
        outside::boundName(d.collectionName);
    }
    // The flag selects the film shape, in which the certification sits inside a list of releases.
    d.contentRating = ratingOf(o.optObject("release_dates"), language, true);
    d.studio = firstNamed(o.optArray("production_companies"));
    d.originalTitle = nonBlank(text(o, "original_title"));
    outside::boundName(d.originalTitle);
    return MediaDetails(std::move(d));
}

MediaDetails HttpTmdbClient::mapTv(const JsonObject& o, const QString& language,
                                   const std::optional<QString>& mediaItemId, DateTime now) {
    MediaDetails::Data d = commonDetails(o, mediaItemId, now);
    d.id = u"tmdb-tv-"_s + idText(d.tmdbId);
    d.title = text(o, "name").value_or(QString());
    outside::boundName(d.title);
    if (const std::optional<JsonObject> external = o.optObject("external_ids")) {
        // Without external ids a series has neither an IMDb nor a TVDB id, as there is no second
        // place to read them from.
        d.imdbId = nonBlank(text(*external, "imdb_id"));
        outside::boundName(d.imdbId);
        d.tvdbId = external->optInt("tvdb_id");
    }
    d.releaseDate = nonBlank(text(o, "first_air_date"));
    if (d.releaseDate) d.releaseDate = text(o, "first_air_date");
    d.year = yearOf(d.releaseDate);
    // The flag lets the creators of the series in ahead of its directors and actors.
    d.cast = castOf(o, true);
    d.seasons = seasonsOf(o);
    d.contentRating = ratingOf(o.optObject("content_ratings"), language, false);
    d.studio = firstNamed(o.optArray("networks"));
    // A series is credited to its network first; the production company steps in when no network
    // has a name.
    if (!d.studio) d.studio = firstNamed(o.optArray("production_companies"));
    d.originalTitle = nonBlank(text(o, "original_name"));
    outside::boundName(d.originalTitle);
    return MediaDetails(std::move(d));
}

QList<TmdbSeasonEpisode> HttpTmdbClient::mapSeason(const JsonObject& answer, int64_t season) {
    QList<TmdbSeasonEpisode> out;
    const std::optional<JsonArray> episodes = answer.optArray("episodes");
    if (!episodes) return out;
    for (const JsonValue& v : *episodes) {
        if (!v.isObject()) continue;
        const JsonObject o = v.toObject();
        const std::optional<int64_t> number = o.optInt("episode_number");
        // Episode 0 is kept; an episode with a missing or negative number is dropped, since it
        // could not be placed in the season.
        if (!number || *number < 0) continue;
        TmdbSeasonEpisode e;
        e.episodeNumber = *number;
        // Taken from the season that was asked for, not from the answer.
        e.seasonNumber = season;
        e.id = o.optInt("id");
        e.name = trimmedText(o, "name");
        if (e.name) outside::boundName(*e.name);
        e.overview = nonBlank(text(o, "overview"));
        outside::boundDescription(e.overview);
        e.stillUrl = posterUrl(text(o, "still_path"), u"w300"_s);
        // A runtime of 0 counts as unknown here, so the field stays unset rather than showing a
        // length of nothing.
        if (const std::optional<int64_t> minutes = o.optInt("runtime"); minutes && *minutes >= 1)
            e.runtime = std::chrono::duration_cast<Duration>(std::chrono::minutes(*minutes));
        e.airDate = SeriesEpisode::parseAirDate(o.value("air_date"));
        out.append(std::move(e));
    }
    return out;
}

TmdbCollectionInfo HttpTmdbClient::mapCollection(const JsonObject& o) {
    TmdbCollectionInfo info;
    info.name = trimmedText(o, "name").value_or(QString());
    outside::boundName(info.name);
    info.overview = nonBlank(text(o, "overview"));
    outside::boundDescription(info.overview);
    info.posterUrl = posterUrl(text(o, "poster_path"));
    info.backdropUrl = backdropUrl(text(o, "backdrop_path"));
    if (const std::optional<JsonArray> parts = o.optArray("parts")) {
        for (const JsonValue& v : *parts) {
            if (!v.isObject()) continue;
            const JsonObject p = v.toObject();
            const std::optional<int64_t> id = p.optInt("id");
            QString title = trimmedText(p, "title").value_or(QString());
            outside::boundName(title);
            // A part needs both an id it can be opened by and a title; otherwise it is left out
            // and the rest of the collection stays.
            if (!id || *id < 1 || title.isEmpty()) continue;
            info.parts.append({.tmdbId = *id, .title = title, .year = yearOf(text(p, "release_date"))});
        }
    }
    return info;
}

// ---- requests ----

QCoro::Task<QList<TmdbSearchHit>> HttpTmdbClient::search(TmdbCredentials credentials, QString language,
                                                         QString query, std::optional<QString> mediaType,
                                                         std::optional<int64_t> year) {
    const QString q = query.trimmed();
    // A blank key or query ends here without a request, which also gives no hits.
    if (trimmedKey(credentials).isEmpty() || q.isEmpty()) co_return QList<TmdbSearchHit>{};
    const bool tv = mediaType == u"tv"_s;
    // Any type other than "tv" or "movie", or none, searches films, series and people together;
    // readResults() then drops the people.
    const QString path = tv                        ? u"search/tv"_s
                         : mediaType == u"movie"_s ? u"search/movie"_s
                                                   : u"search/multi"_s;
    Params params = withKey(credentials, {{u"query"_s, q}, {u"include_adult"_s, u"false"_s}});
    addLanguage(params, language);
    // The series search names its year parameter differently from the film search.
    if (year) params.append({tv ? u"first_air_date_year"_s : u"year"_s, QString::number(*year)});
    const Reply reply = co_await getJson(http(), apiUrl(path, params));
    // A failed request looks the same as a search without hits, whether the failure was passing or
    // lasting.
    if (reply.error || reply.status >= 400 || reply.status == 0) co_return QList<TmdbSearchHit>{};
    // A success that is no JSON object fails the search, as a wrong member does.
    if (!reply.doc) throw JsonFormatError(u"TMDB search answer is not a JSON object"_s);
    // The type asked for is handed on because the answers of a typed search carry no media type in
    // their entries.
    co_return parseSearchResults(reply.doc->root().toObject(), mediaType);
}

QCoro::Task<std::optional<TmdbSearchHit>> HttpTmdbClient::findByExternalId(TmdbCredentials credentials,
                                                                           std::optional<QString> imdbId,
                                                                           QString language,
                                                                           std::optional<int64_t> tvdbId) {
    if (trimmedKey(credentials).isEmpty()) co_return std::nullopt;
    // Filled in the order of trust: the IMDb id is asked first and the TVDB id only when that gave
    // no hit, so at most two requests are sent.
    QList<std::pair<QString, QString>> lookups;
    const QString imdb = imdbId.value_or(QString()).trimmed();
    if (!imdb.isEmpty()) lookups.append({imdb, u"imdb_id"_s});
    if (tvdbId && *tvdbId > 0) lookups.append({QString::number(*tvdbId), u"tvdb_id"_s});
    for (const auto& [id, source] : lookups) {
        Params params = withKey(credentials, {{u"external_source"_s, source}});
        addLanguage(params, language);
        const Reply reply = co_await getJson(http(), apiUrl(u"/find/"_s + id, params));
        // A failed lookup is not reported; the next id is tried, and after the last one the result
        // is none.
        if (!reply.doc) continue;
        std::optional<TmdbSearchHit> hit = parseFindResult(reply.doc->root().toObject());
        if (hit) co_return hit;
    }
    co_return std::nullopt;
}

QCoro::Task<TmdbHitList> HttpTmdbClient::relatedList(TmdbCredentials credentials,
                                                     std::optional<QString> language, QString defaultType,
                                                     QString path) {
    if (trimmedKey(credentials).isEmpty()) co_return TmdbHitList{};
    Params params = withKey(credentials, {{u"page"_s, u"1"_s}});
    addLanguage(params, language);
    const Reply reply = co_await getJson(http(), apiUrl(path, params));
    TmdbHitList out;
    // Tells an empty list caused by a passing failure from a truly empty one. A lasting miss such
    // as 404 leaves it false.
    out.failed = reply.transient;
    if (!reply.doc) co_return out;
    // An empty default type becomes none, so an entry without its own type is read as a film.
    out.hits = parseResultHits(reply.doc->root().toObject(),
                               defaultType.isEmpty() ? std::nullopt : std::optional<QString>(defaultType));
    co_return out;
}

QCoro::Task<TmdbHitList> HttpTmdbClient::similar(TmdbCredentials credentials, QString mediaType,
                                                 int64_t tmdbId) {
    // Checked before the path is built, so an unknown title sends no request.
    if (tmdbId < 1) co_return TmdbHitList{};
    const QString type = mediaType == u"tv" ? u"tv"_s : u"movie"_s;
    // No language is passed, so the titles come in the service's default language.
    co_return co_await relatedList(credentials, std::nullopt, type,
                                   u'/' + type + u'/' + QString::number(tmdbId) + u"/similar"_s);
}

QCoro::Task<TmdbHitList> HttpTmdbClient::recommendations(TmdbCredentials credentials, QString mediaType,
                                                         int64_t tmdbId) {
    if (tmdbId < 1) co_return TmdbHitList{};
    // As in similar(), any type other than "tv" is asked for as a film.
    const QString type = mediaType == u"tv" ? u"tv"_s : u"movie"_s;
    co_return co_await relatedList(credentials, std::nullopt, type,
                                   u'/' + type + u'/' + QString::number(tmdbId) + u"/recommendations"_s);
}

QCoro::Task<TmdbHitList> HttpTmdbClient::trending(TmdbCredentials credentials, QString language) {
    // The list mixes films and series, so no default type is given and each entry's own media type
    // decides.
    co_return co_await relatedList(credentials, language, QString(), u"/trending/all/week"_s);
}

QCoro::Task<TmdbHitList> HttpTmdbClient::popularMovies(TmdbCredentials credentials, QString language) {
    // The entries of this list name no type, so it is supplied here, as it is for the series
    // below.
    co_return co_await relatedList(credentials, language, u"movie"_s, u"/movie/popular"_s);
}

QCoro::Task<TmdbHitList> HttpTmdbClient::popularTv(TmdbCredentials credentials, QString language) {
    co_return co_await relatedList(credentials, language, u"tv"_s, u"/tv/popular"_s);
}

QCoro::Task<bool> HttpTmdbClient::validate(TmdbCredentials credentials) {
    if (trimmedKey(credentials).isEmpty()) co_return false;
    // Asks for an address that needs nothing but the key, so the status alone gives the verdict
    // and the body is not used.
    const Reply reply = co_await getJson(http(), apiUrl(u"/configuration"_s, withKey(credentials, {})));
    // No connection also gives false, because the status is then 0; false therefore does not prove
    // that the key is wrong.
    co_return reply.status >= 200 && reply.status <= 299;
}

QCoro::Task<std::optional<MediaDetails>> HttpTmdbClient::fetchMovie(TmdbCredentials credentials,
                                                                    int64_t tmdbId, QString language,
                                                                    QString mediaItemId) {
    if (trimmedKey(credentials).isEmpty() || tmdbId < 1) co_return std::nullopt;
    // One request brings the film and four further answers. The names in the list are the members
    // mapMovie() reads, so dropping one leaves its fields empty without any error.
    const std::optional<JsonDocument> doc = co_await detailDocument(
        http(), credentials, u"/movie/"_s + QString::number(tmdbId),
        {{u"append_to_response"_s, u"credits,videos,external_ids,release_dates"_s}}, language);
    // A lasting miss such as 404. A network failure, 429 or 5xx has already thrown out of the
    // await above.
    if (!doc) co_return std::nullopt;
    co_return mapMovie(doc->root().toObject(), language, itemIdOf(mediaItemId), m_clock.now());
}

QCoro::Task<std::optional<MediaDetails>> HttpTmdbClient::fetchTv(TmdbCredentials credentials, int64_t tmdbId,
                                                                 QString language, QString mediaItemId) {
    if (trimmedKey(credentials).isEmpty() || tmdbId < 1) co_return std::nullopt;
    // The same as for a film, except that a series has its ratings under "content_ratings", the
    // member mapTv() reads.
    const std::optional<JsonDocument> doc = co_await detailDocument(
        http(), credentials, u"/tv/"_s + QString::number(tmdbId),
        {{u"append_to_response"_s, u"credits,videos,external_ids,content_ratings"_s}}, language);
    if (!doc) co_return std::nullopt;
    co_return mapTv(doc->root().toObject(), language, itemIdOf(mediaItemId), m_clock.now());
}

QCoro::Task<QList<TmdbSeasonEpisode>> HttpTmdbClient::fetchTvSeason(TmdbCredentials credentials,
                                                                    int64_t seriesId, QString language,
                                                                    int64_t season) {
    // Season 0 is allowed, since the specials can be fetched even though seasonsOf() does not list
    // them.
    if (trimmedKey(credentials).isEmpty() || seriesId < 1 || season < 0) co_return QList<TmdbSeasonEpisode>{};
    const std::optional<JsonDocument> doc = co_await detailDocument(
        http(), credentials, u"/tv/"_s + QString::number(seriesId) + u"/season/"_s + QString::number(season),
        {}, language);
    if (!doc) co_return QList<TmdbSeasonEpisode>{};
    // The number is handed on because mapSeason() stamps it on each episode.
    co_return mapSeason(doc->root().toObject(), season);
}

QCoro::Task<std::optional<TmdbCollectionInfo>>
HttpTmdbClient::fetchCollection(TmdbCredentials credentials, int64_t collectionId, QString language) {
    if (trimmedKey(credentials).isEmpty() || collectionId < 1) co_return std::nullopt;
    // The parts come with the collection itself, so nothing needs to be appended.
    const std::optional<JsonDocument> doc = co_await detailDocument(
        http(), credentials, u"/collection/"_s + QString::number(collectionId), {}, language);
    if (!doc) co_return std::nullopt;
    co_return mapCollection(doc->root().toObject());
}

} // namespace zelv
