/*
 * Reads lists, playbacks and activities from the SIMKL API, looks up titles, runs the PIN sign-in
 * and writes watch history. Signed GET requests pass through get, the PIN requests through pinGet,
 * and scrobble builds its own POST. The account reads catch their errors and return them as an
 * outcome beside the data, whereas lookups, the PIN flow and scrobble let an unanswered request
 * throw. Bodies of account reads are parsed on a worker thread from captured values. After close,
 * new requests are refused.
 */
#include "services/trackers/simkl/simkl_client.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/worker.h"
#include "foundation/network/network_errors.h"
#include "services/trackers/sign_in/sign_in_pause.h"
#include "services/trackers/simkl/simkl_service_settings.h"

#include <algorithm>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;
using Query = QList<std::pair<QString, QString>>;

constexpr auto kTag = u"tracker";

const SimklServiceSettings& settings() {
    return SimklServiceSettings::current();
}

QString imageBase() {
    return settings().imageBase.toString(QUrl::StripTrailingSlash);
}

// The part of the query that get, pinGet and scrobble have in common. The client id is repeated
// here even where headers also sends it as a key.
Query standardQuery(const QString& clientId) {
    return {{u"client_id"_s, clientId}, {u"app-name"_s, u"zelv"_s}, {u"app-version"_s, u"0.1.0"_s}};
}

// A missing or blank id falls back to the one that default credentials yield. That can be empty
// too, which is why requestPin and waitForPinToken test the result before sending.
QString pinClientId(const std::optional<QString>& own) {
    const QString t = own.value_or(QString()).trimmed();
    return t.isEmpty() ? SimklCredentials().effectiveClientId() : t;
}

// Turns the plural type used in paths and as the list's key into the singular key under which an
// entry holds its title: "shows" gives "show". A type that is neither movies nor shows is taken as
// anime.
QString itemKeyOf(const QString& type) {
    if (type == u"movies") return u"movie"_s;
    if (type == u"shows") return u"show"_s;
    return u"anime"_s;
}

// The prefix must bring the opening bracket, as just the closing one is added here: "SIMKL
// playback failed (" and 500 give "SIMKL playback failed (500)".
QString statusMessage(const QString& prefix, int status) {
    return prefix + QString::number(status) + u')';
}

// Builds a proxy address around the picture's own. With path "12/ab", folder "/posters/" and size
// "_m", the url parameter is the image base followed by "/posters/12/ab_m.webp". A missing or
// empty path gives nothing, so callers can show a placeholder.
std::optional<QString> imageUrl(const std::optional<QString>& path, const QString& folder,
                                const QString& size) {
    if (!path || path->isEmpty()) return std::nullopt;
    if (path->startsWith(u"http")) {
        // Only web addresses are shown.
        if (!path->startsWith(u"http://") && !path->startsWith(u"https://")) return std::nullopt;
        // A complete web address is returned unchanged: folder, size and proxy do not apply to it.
        return *path;
    }
    QString p = *path;
    // The folder already ends in a slash, so one at the start of the path would double it.
    if (p.startsWith(u'/')) p.remove(0, 1);
    return settings().imageProxyBase.toString(QUrl::StripTrailingSlash) + u"/?url="_s + imageBase() + folder +
           p + size + u".webp&q=90"_s;
}

// For replies already known not to be a success. An outcome of ok would hide the failure from the
// caller, so it becomes failed; other outcomes, such as a refused token, are kept.
TrackerReadOutcome failedOutcome(const TrackerReply& reply) {
    const TrackerReadOutcome o = reply.outcome();
    return o == TrackerReadOutcome::ok ? TrackerReadOutcome::failed : o;
}

} // namespace

// The worst outcome among the types, or ok when none was asked for. Items of the types that did
// succeed are still in the read, so anything other than ok means the items may be just part of the
// list.
TrackerReadOutcome SimklItemsRead::outcome() const {
    TrackerReadOutcome worst = TrackerReadOutcome::ok;
    for (const SimklTypeOutcome& t : types)
        worst = worseOutcome(worst, t.outcome);
    return worst;
}

// Does not reject an answer: missing times take defaults and a missing code stays empty.
// requestPin is the one that refuses a session without a code.
SimklPinSession SimklPinSession::fromJson(const JsonObject& o) {
    SimklPinSession s;
    // Blank text counts as missing, so that a blank verification_uri still lets verification_url
    // be tried.
    const auto nonEmpty = [&o](std::string_view key) -> std::optional<QString> {
        std::optional<QString> t = o.optString(key);
        if (t) *t = t->trimmed();
        if (t && t->isEmpty()) return std::nullopt;
        return t;
    };
    std::optional<QString> page = nonEmpty("verification_uri");
    if (!page) page = nonEmpty("verification_url");
    // If neither member holds an address that parses, the sign-in page from the settings is used,
    // so there is a page to send the user to.
    s.verificationUrl = parseOptionalUri(page).value_or(settings().pinPage);
    s.userCode = o.optString("user_code").value_or(QString()).trimmed();
    s.verificationUriComplete = parseOptionalUri(o.optString("verification_uri_complete"));
    s.expiresIn = o.optInt("expires_in").value_or(kDefaultExpiresIn);
    // Kept as the server gave it; waitForPinToken brings it into its allowed range before pausing.
    s.interval = o.optInt("interval").value_or(kDefaultInterval);
    return s;
}

SimklClient::SimklClient(HttpClientPtr http, TimerSource& timers, bool ownsHttp)
    : ServiceClient(ServiceClientKind::simkl, std::move(http)), m_timers(timers), m_ownsHttp(ownsHttp) {}

// The bearer token is added just when there is one, so the same headers serve lookups that need no
// more than a client id.
HttpHeaders SimklClient::headers(const SimklCredentials& credentials) {
    HttpHeaders h;
    h.add(u"Content-Type"_s, u"application/json"_s);
    h.add(u"User-Agent"_s, userAgent());
    h.add(u"simkl-api-key"_s, credentials.effectiveClientId());
    if (credentials.accessToken() && !credentials.accessToken()->isEmpty())
        h.add(u"Authorization"_s, u"Bearer "_s + *credentials.accessToken());
    return h;
}

QCoro::Task<TrackerReply> SimklClient::get(SimklCredentials credentials, QString path, Query extra) {
    // Checked when the coroutine runs. The account reads catch this and report a failed outcome;
    // the lookups pass it on to their caller.
    if (m_closed) throw HttpException(u"SIMKL client is closed"_s);
    Query query = standardQuery(credentials.effectiveClientId()) + extra;
    HttpRequest request = HttpRequest::get(trackerUrl(settings().apiBase, path, query), headers(credentials));
    // Names the key header as a credential for the HTTP layer, since its name is particular to
    // SIMKL. scrobble sets the same on its own request, and both must stay in step.
    request.credentialHeaders = {u"simkl-api-key"_s};
    request.context = request.context.withLabel(u"simkl"_s);
    co_return co_await trackerSend(http(), std::move(request));
}

// Used before there is a token, so it takes a bare client id instead of credentials and sends
// neither a key header nor an Authorization header.
QCoro::Task<TrackerReply> SimklClient::pinGet(QString clientId, QString path) {
    if (m_closed) throw HttpException(u"SIMKL client is closed"_s);
    HttpRequest request = HttpRequest::get(trackerUrl(settings().apiBase, path, standardQuery(clientId)),
                                           HttpHeaders{{u"User-Agent"_s, userAgent()}});
    request.context = request.context.withLabel(u"simkl"_s);
    co_return co_await trackerSend(http(), std::move(request));
}

// Runs on a worker thread, so what it needs comes in as arguments, the image base included, and it
// touches no client state.
SimklClient::ParsedList SimklClient::parseStatusList(const std::string& body, const std::string& listKey,
                                                     const QString& itemKey, const QString& status,
                                                     const QString& imageBase) {
    ParsedList out;
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(body);
    // A body that is not JSON throws, which lists records as a failure of that type. Valid JSON
    // without the expected array, such as null, is an empty list instead.
    if (!doc) throw JsonFormatError(u"SIMKL list is not JSON"_s);
    if (!doc->root().isObject()) return out;
    const JsonValue list = doc->root().toObject().value(listKey);
    if (!list.isArray()) return out;
    const QString wanted = status.trimmed().toLower();
    for (const JsonValue& v : list.toArray()) {
        if (!v.isObject()) continue;
        try {
            SimklLibraryItem item = SimklLibraryItem::fromSyncEntry(v.toObject(), itemKey, imageBase);
            // An entry that names another status is dropped, while one without a status is kept on
            // the strength of the request. When "hold" was asked for, an entry marked "watching"
            // does not get in.
            if (item.status && !item.status->isEmpty() && *item.status != wanted) continue;
            // With neither a title nor a key id, there is nothing to show or match the entry by.
            if (item.title.isEmpty() && !simkl::hasKeyId(item.ids)) continue;
            out.items.append(std::move(item));
        } catch (const JsonFormatError&) {
            // Counted rather than logged here, so that lists writes one line per type however many
            // entries were unreadable. Other exceptions are not caught and fail the whole type.
            ++out.skipped;
        }
    }
    return out;
}

// Asks for the types one after another and keeps each failure with its type, so a failed "anime"
// request does not discard the shows already read. Without a sign-in or a status it returns an
// empty read whose outcome is ok.
QCoro::Task<SimklItemsRead> SimklClient::lists(SimklCredentials credentials, QString status,
                                               QStringList types) {
    SimklItemsRead out;
    if (!credentials.isAuthenticated() || status.isEmpty()) co_return out;
    for (const QString& type : types) {
        // Starts as ok and is appended whatever happens, so the read has one entry for each type
        // asked for.
        SimklTypeOutcome result{type};
        QList<std::pair<QString, QString>> extra;
        // Next-episode details are requested for the watching list alone.
        if (status == u"watching") extra.append({u"next_watch_info"_s, u"yes"_s});
        try {
            TrackerReply reply =
                co_await get(credentials, u"/sync/all-items/"_s + type + u'/' + status, extra);
            reply.rethrowIfUnanswered();
            if (!reply.success()) {
                result.outcome = failedOutcome(reply);
                result.error = u"SIMKL "_s + status + u" ("_s + type + u") failed ("_s +
                               QString::number(reply.status) + u')';
            } else {
                // The body is decoded and parsed on a worker: a large account's list is megabytes.
                ParsedList parsed = co_await runOnWorkerThread<ParsedList>(
                    [reply = std::move(reply), listKey = type.toStdString(), itemKey = itemKeyOf(type),
                     status, base = imageBase()] {
                        // The reply is moved into the capture and the image base was read before
                        // the hand-over, so the worker reads neither the settings nor the client.
                        return parseStatusList(reply.text().toStdString(), listKey, itemKey, status, base);
                    });
                if (parsed.skipped > 0)
                    logW(kTag, u"simkl "_s + status + u" ("_s + type + u") skipped "_s +
                                   QString::number(parsed.skipped) + u" unreadable entries"_s);
                out.items += parsed.items;
            }
        } catch (const std::exception& e) {
            // Covers what was thrown along the way: a closed client, an unanswered request, or a
            // body the parser could not read. The loop then goes on to the next type.
            result.outcome = TrackerReadOutcome::failed;
            result.error = errorText(e);
        }
        if (result.outcome != TrackerReadOutcome::ok) logW(kTag, result.error);
        out.types.append(result);
    }
    co_return out;
}

QCoro::Task<SimklItemsRead> SimklClient::getWatching(SimklCredentials credentials) {
    co_return co_await lists(std::move(credentials), u"watching"_s, {u"shows"_s, u"anime"_s});
}

QCoro::Task<SimklItemsRead> SimklClient::getPlanToWatch(SimklCredentials credentials) {
    co_return co_await lists(std::move(credentials), u"plantowatch"_s, {u"movies"_s, u"shows"_s, u"anime"_s});
}

// The status is trimmed and lowercased before it becomes part of the path: " Completed " asks for
// "completed" in shows, anime and movies. For hold and watching the movies request is left out.
QCoro::Task<SimklItemsRead> SimklClient::getStatusItems(SimklCredentials credentials, QString status) {
    const QString s = status.trimmed().toLower();
    QStringList types{u"shows"_s, u"anime"_s};
    if (s != u"hold" && s != u"watching") types << u"movies"_s;
    co_return co_await lists(std::move(credentials), s, types);
}

QCoro::Task<SimklItemsRead> SimklClient::getHold(SimklCredentials credentials) {
    co_return co_await getStatusItems(std::move(credentials), u"hold"_s);
}

QCoro::Task<SimklItemsRead> SimklClient::getCompleted(SimklCredentials credentials) {
    co_return co_await getStatusItems(std::move(credentials), u"completed"_s);
}

QCoro::Task<SimklItemsRead> SimklClient::getDropped(SimklCredentials credentials) {
    co_return co_await getStatusItems(std::move(credentials), u"dropped"_s);
}

// Without a sign-in the rows are empty and the outcome stays ok, so callers that must tell the two
// apart check the credentials first.
QCoro::Task<TrackerRows<SimklPlayback>> SimklClient::getPlaybacks(SimklCredentials credentials) {
    TrackerRows<SimklPlayback> out;
    if (!credentials.isAuthenticated()) co_return out;
    try {
        TrackerReply reply = co_await get(credentials, u"/sync/playback"_s, {});
        reply.rethrowIfUnanswered();
        if (!reply.success()) {
            out.outcome = failedOutcome(reply);
            out.error = statusMessage(u"SIMKL playback failed ("_s, reply.status);
            co_return out;
        }
        // Decoded and parsed on a worker, as the lists are.
        out.rows =
            co_await runOnWorkerThread<QList<SimklPlayback>>([reply = std::move(reply), base = imageBase()] {
                QList<SimklPlayback> rows;
                const JsonDocument doc = JsonDocument::parse(reply.text().toStdString());
                // JSON of another shape than an array counts as no saved positions, not as a
                // failure.
                if (!doc.root().isArray()) return rows;
                for (const JsonValue& v : doc.root().toArray()) {
                    if (!v.isObject()) continue;
                    try {
                        rows.append(SimklPlayback::fromApiEntry(v.toObject(), base));
                    } catch (const JsonFormatError&) {
                        // One unreadable position is not worth the list.
                    }
                }
                return rows;
            });
    } catch (const std::exception& e) {
        // Rows are cleared so that a failed outcome is not accompanied by data.
        out.rows.clear();
        out.outcome = TrackerReadOutcome::failed;
        out.error = errorText(e);
    }
    co_return out;
}

QCoro::Task<SimklActivitiesRead> SimklClient::getActivities(SimklCredentials credentials) {
    SimklActivitiesRead out;
    if (!credentials.isAuthenticated()) co_return out;
    try {
        TrackerReply reply = co_await get(credentials, u"/sync/activities"_s, {});
        reply.rethrowIfUnanswered();
        if (!reply.success()) {
            out.outcome = failedOutcome(reply);
            out.error = statusMessage(u"SIMKL activities failed ("_s, reply.status);
            co_return out;
        }
        out.activities = co_await runOnWorkerThread<SimklActivities>([reply = std::move(reply)] {
            const JsonDocument doc = JsonDocument::parse(reply.text().toStdString());
            // An answer that is not an object yields default activities with outcome ok; a failed
            // parse goes to the handler below instead.
            return doc.root().isObject() ? SimklActivities::fromApi(doc.root()) : SimklActivities();
        });
    } catch (const std::exception& e) {
        out.activities = SimklActivities();
        out.outcome = TrackerReadOutcome::failed;
        out.error = errorText(e);
    }
    co_return out;
}

// Needs a client id but no signed-in account. An error status and a body that is not JSON both
// give nothing, while a request without an answer throws, so callers can tell an absent title from
// a lost connection.
QCoro::Task<std::optional<OwnedJsonObject>>
SimklClient::fetchDetail(SimklCredentials credentials, QString path, std::optional<QString> language) {
    if (!credentials.isConfigured()) co_return std::nullopt;
    Query extra;
    if (language && !language->isEmpty()) extra.append({u"language"_s, *language});
    TrackerReply reply = co_await get(std::move(credentials), std::move(path), extra);
    reply.rethrowIfUnanswered();
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc) co_return std::nullopt;
    // The object is returned together with the document it points into, which keeps it readable
    // once this coroutine has ended.
    QList<OwnedJsonObject> one = ownedObjects(std::move(*doc), false);
    if (one.isEmpty()) co_return std::nullopt;
    co_return one.first();
}

QCoro::Task<std::optional<OwnedJsonObject>> SimklClient::fetchMovie(SimklCredentials credentials, QString id,
                                                                    std::optional<QString> language) {
    co_return co_await fetchDetail(std::move(credentials), u"/movies/"_s + encodePathSegment(id),
                                   std::move(language));
}

QCoro::Task<std::optional<OwnedJsonObject>> SimklClient::fetchTv(SimklCredentials credentials, QString id,
                                                                 std::optional<QString> language) {
    co_return co_await fetchDetail(std::move(credentials), u"/tv/"_s + encodePathSegment(id),
                                   std::move(language));
}

QCoro::Task<std::optional<OwnedJsonObject>> SimklClient::fetchAnime(SimklCredentials credentials, QString id,
                                                                    std::optional<QString> language) {
    co_return co_await fetchDetail(std::move(credentials), u"/anime/"_s + encodePathSegment(id),
                                   std::move(language));
}

// Tries the detail pages of the likely kinds in turn and returns the first non-empty set of hits.
// For "tv" it asks the tv page and then, if that has no detail or no recommendations, the anime
// page with the same id. An unknown kind goes through tv, movie and anime. An exception from one
// page ends the search.
QCoro::Task<QList<SimklRecHit>> SimklClient::fetchRelatedRecommendations(SimklCredentials credentials,
                                                                         QString kind, QString id) {
    const QString trimmed = id.trimmed();
    if (!credentials.isConfigured() || trimmed.isEmpty()) co_return {};
    QStringList kinds;
    if (kind == u"movie")
        kinds = {u"movie"_s};
    else if (kind == u"tv")
        kinds = {u"tv"_s, u"anime"_s};
    else if (kind == u"anime")
        kinds = {u"anime"_s, u"tv"_s};
    else
        kinds = {u"tv"_s, u"movie"_s, u"anime"_s};
    for (const QString& k : kinds) {
        const QString path = (k == u"movie"   ? u"/movies/"_s
                              : k == u"anime" ? u"/anime/"_s
                                              : u"/tv/"_s) +
                             encodePathSegment(trimmed);
        // The credentials are copied here, not moved, because the next round may need them again.
        std::optional<OwnedJsonObject> detail = co_await fetchDetail(credentials, path, std::nullopt);
        if (!detail) continue;
        QList<SimklRecHit> hits = SimklRecHit::listFromDetail(detail->object);
        if (!hits.isEmpty()) co_return hits;
    }
    co_return {};
}

// An error status or a non-JSON body gives an empty list, which looks the same as a search without
// hits; an unanswered request throws.
QCoro::Task<QList<OwnedJsonObject>> SimklClient::search(SimklCredentials credentials, QString query,
                                                        QString type) {
    if (!credentials.isConfigured()) co_return {};
    TrackerReply reply = co_await get(std::move(credentials), u"/search/"_s + type,
                                      {{u"q"_s, query}, {u"extended"_s, u"full"_s}});
    reply.rethrowIfUnanswered();
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc) co_return {};
    co_return ownedObjects(std::move(*doc), true);
}

QCoro::Task<std::optional<OwnedJsonObject>>
SimklClient::searchById(SimklCredentials credentials, std::optional<QString> imdbId,
                        std::optional<int64_t> tmdbId, std::optional<int64_t> tvdbId, QString type) {
    if (!credentials.isConfigured()) co_return std::nullopt;
    Query extra;
    // Ids that cannot identify a title are left out: a TMDB id of 603 with a TVDB id of 0 sends
    // just the first. Several usable ids go out in the same request.
    if (tmdbId && *tmdbId > 0) extra.append({u"tmdb"_s, QString::number(*tmdbId)});
    if (imdbId && !imdbId->trimmed().isEmpty()) extra.append({u"imdb"_s, imdbId->trimmed()});
    if (tvdbId && *tvdbId > 0) extra.append({u"tvdb"_s, QString::number(*tvdbId)});
    if (!type.isEmpty()) extra.append({u"type"_s, type});
    if (extra.isEmpty()) co_return std::nullopt;
    TrackerReply reply = co_await get(std::move(credentials), u"/search/id"_s, extra);
    reply.rethrowIfUnanswered();
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc) co_return std::nullopt;
    // Noted before the document is moved from on the next line; after that doc may no longer be
    // read.
    const bool list = doc->root().isArray();
    QList<OwnedJsonObject> found = ownedObjects(std::move(*doc), list);
    // Of a list only its first element counts, and only when it is an object.
    if (found.isEmpty()) co_return std::nullopt;
    // The array itself is checked because found holds objects: were element 0 a number,
    // found.first() could be a later element and a different title.
    if (list && !found.first().doc->root().toArray().at(0).isObject()) co_return std::nullopt;
    co_return found.first();
}

QCoro::Task<QList<OwnedJsonObject>> SimklClient::fetchEpisodes(SimklCredentials credentials, QString id,
                                                               bool anime, QString language) {
    const QString trimmed = id.trimmed();
    if (!credentials.isConfigured() || trimmed.isEmpty()) co_return {};
    Query extra;
    if (!language.isEmpty()) extra.append({u"language"_s, language});
    TrackerReply reply = co_await get(
        std::move(credentials),
        (anime ? u"/anime/episodes/"_s : u"/tv/episodes/"_s) + encodePathSegment(trimmed), extra);
    reply.rethrowIfUnanswered();
    // Server errors and rate limiting throw, so that a passing failure is not taken for a show
    // without episodes. Other refusals, such as 404, give an empty list.
    if (reply.status >= 500 || reply.status == 429)
        throw HttpException(u"SIMKL episodes failed ("_s + QString::number(reply.status) + u')');
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc) co_return {};
    co_return ownedObjects(std::move(*doc), true);
}

// The size is a suffix put between the picture's name and its extension, so it has to bring its
// own underscore where one is needed. Fanart and episode stills use fixed suffixes.
std::optional<QString> SimklClient::posterUrl(const std::optional<QString>& path, const QString& size) {
    return imageUrl(path, u"/posters/"_s, size);
}

std::optional<QString> SimklClient::fanartUrl(const std::optional<QString>& path) {
    return imageUrl(path, u"/fanart/"_s, u"_medium"_s);
}

std::optional<QString> SimklClient::episodeStillUrl(const std::optional<QString>& path) {
    return imageUrl(path, u"/episodes/"_s, u"_w"_s);
}

// Starts the sign-in. The returned session has a user code for certain, which waitForPinToken
// needs to build its poll address.
QCoro::Task<SimklPinSession> SimklClient::requestPin(std::optional<QString> clientId) {
    const QString id = pinClientId(clientId);
    if (id.isEmpty()) throw ZelvError(u"SIMKL client id not configured"_s);
    TrackerReply reply = co_await pinGet(id, u"/oauth/pin"_s);
    reply.rethrowIfUnanswered();
    if (reply.status >= 400) throw ZelvError(statusMessage(u"SIMKL PIN request failed ("_s, reply.status));
    const std::optional<JsonDocument> doc = reply.json();
    if (!doc) throw JsonFormatError(u"SIMKL PIN answer is not JSON"_s);
    if (!doc->root().isObject()) throw ZelvError(u"SIMKL PIN request returned unexpected body"_s);
    SimklPinSession session = SimklPinSession::fromJson(doc->root().toObject());
    // fromJson leaves a missing code empty, so it is caught here rather than in the first poll.
    if (session.userCode.isEmpty()) throw ZelvError(u"SIMKL PIN request returned no user_code"_s);
    co_return session;
}

// Returns just with a non-empty, trimmed token; cancel, expiry, an error status and an unreadable
// answer all end the wait by throwing. A single unanswered poll ends it too, as there is no retry
// here.
QCoro::Task<QString> SimklClient::waitForPinToken(std::optional<QString> clientId,
                                                  std::function<bool()> isCancelled,
                                                  SimklPinSession session) {
    const QString id = pinClientId(clientId);
    if (id.isEmpty()) throw ZelvError(u"SIMKL client id not configured"_s);
    const QString cancelled = u"SIMKL PIN cancelled"_s;
    const QString expired = u"SIMKL PIN expired — request a new one"_s;
    // Counted from the start of this wait, not from the PIN request: with expiresIn at 900, polls
    // may begin until 900 seconds after this line.
    const DateTime deadline = m_timers.clock().now().addSeconds(session.expiresIn);
    // The server's interval is held within the client's bounds, so a zero does not turn the loop
    // into polling without a pause and a huge value does not stall it.
    const int64_t interval = std::clamp<int64_t>(session.interval, kMinPollSeconds, kMaxPollSeconds);
    for (;;) {
        if (isCancelled && isCancelled()) throw ZelvError(cancelled);
        // Looked at before each poll and not after it, so a token from a poll that began in time
        // is still accepted.
        if (m_timers.clock().now().isAfter(deadline)) throw ZelvError(expired);
        TrackerReply reply = co_await pinGet(id, u"/oauth/pin/"_s + encodePathSegment(session.userCode));
        // A token that arrives after a cancel is dropped.
        if (isCancelled && isCancelled()) throw ZelvError(cancelled);
        reply.rethrowIfUnanswered();
        if (reply.status >= 400) throw ZelvError(statusMessage(u"SIMKL PIN poll failed ("_s, reply.status));
        const std::optional<JsonDocument> doc = reply.json();
        if (!doc) throw JsonFormatError(u"SIMKL PIN poll answer is not JSON"_s);
        if (!doc->root().isObject()) throw ZelvError(u"SIMKL PIN poll returned unexpected body"_s);
        const JsonObject o = doc->root().toObject();
        const JsonValue token = o.value("access_token");
        // An answer with a device_code but no token is read as an expired code. This has to come
        // before the pause, or the loop would go on polling for it until the deadline.
        if (o.contains("device_code") && token.isMissingOrNull()) throw ZelvError(expired);
        // An answer without a usable token, and not caught as expired above, means the user has
        // not confirmed yet: the loop pauses and asks again.
        if (token.isString() && !token.toString().trimmed().isEmpty()) co_return token.toString().trimmed();
        // The pause reports a cancel made while it slept, so the user does not wait for another
        // poll.
        if (co_await signInPause(m_timers, interval, isCancelled)) throw ZelvError(cancelled);
    }
}

// Does nothing without a sign-in, so callers may send events regardless. Otherwise a normal return
// means the answer was below 400.
QCoro::Task<> SimklClient::scrobble(SimklCredentials credentials, SimklScrobbleEvent event) {
    if (!credentials.isAuthenticated()) co_return;
    // Repeated from get because this request does not pass through it.
    if (m_closed) throw HttpException(u"SIMKL client is closed"_s);
    // The payload is copied into a QByteArray below, so the request does not depend on this string
    // while it is being sent.
    const std::string payload = event.toHistoryPayload();
    HttpRequest request = HttpRequest::post(
        trackerUrl(settings().apiBase, u"/sync/history"_s, standardQuery(credentials.effectiveClientId())),
        QByteArray(payload.data(), qsizetype(payload.size())), headers(credentials));
    request.credentialHeaders = {u"simkl-api-key"_s};
    request.context = request.context.withLabel(u"simkl"_s);
    TrackerReply reply = co_await trackerSend(http(), std::move(request));
    reply.rethrowIfUnanswered();
    // Tested ahead of the general status check, which would otherwise throw a plain ZelvError and
    // hide from the caller that the token was refused.
    if (reply.outcome() == TrackerReadOutcome::refusedToken)
        throw TrackerTokenRefusedError(statusMessage(u"SIMKL scrobble failed ("_s, reply.status));
    if (reply.status >= 400) throw ZelvError(statusMessage(u"SIMKL scrobble failed ("_s, reply.status));
}

void SimklClient::close() {
    if (m_closed) return;
    // Set even when the HTTP client is not owned: this client then refuses new requests while the
    // shared one stays open for others. A second close returns early.
    m_closed = true;
    if (m_ownsHttp && http()) http()->close();
}

} // namespace zelv
