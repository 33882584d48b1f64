/*
 * Turns calls into Trakt requests and the answers into rows, JSON objects or credentials. Account
 * reads check the token, go through accountGet, which may refresh it once, and then parse the
 * answer; a failed request gives an outcome instead of an exception. Catalogue reads go straight
 * to get, rethrow a missing answer and hand back rows or objects. Signing in runs in order:
 * requestDeviceCode, waitForDeviceToken with that session, then signedIn to build the credentials
 * to keep. Since no credentials are stored here, a caller that ignores the refreshed ones goes on
 * with the old token.
 */
#include "services/trackers/trakt/trakt_client.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/network/network_errors.h"
#include "services/trackers/sign_in/sign_in_pause.h"
#include "services/trackers/trakt/trakt_service_settings.h"

#include <algorithm>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;
using Query = QList<std::pair<QString, QString>>;

constexpr auto kTag = u"tracker";

// Trimmed in one place, so that the header and the sign-in bodies carry the same id even when it
// was entered with blanks around it.
QString clientIdOf(const TraktCredentials& c) {
    return c.clientId().trimmed();
}

QString secretOf(const TraktCredentials& c) {
    return c.clientSecret().trimmed();
}

// An empty access token counts as none, which keeps a bare "Bearer " header from being sent.
bool hasToken(const TraktCredentials& c) {
    return c.accessToken() && !c.accessToken()->isEmpty();
}

QString statusError(const TrackerReply& reply) {
    if (!reply.answered()) return reply.error;
    return u"Trakt HTTP "_s + QString::number(reply.status);
}

// Rows already gathered are dropped, so a list that failed halfway cannot pass for a complete one.
// `refreshed` is left alone: new credentials must reach the caller even when the read fails.
template <typename Rows> void markFailed(Rows& rows, const TrackerReply& reply) {
    rows.rows.clear();
    rows.outcome = reply.outcome();
    // A 200 whose body could not be used has the outcome ok by status alone; here it has to count
    // as failed.
    if (rows.outcome == TrackerReadOutcome::ok) rows.outcome = TrackerReadOutcome::failed;
    rows.error = statusError(reply);
}

ZelvError failure(const QString& message) {
    return ZelvError(message);
}

// The prefix brings the opening parenthesis: "Trakt device code failed (" and 404 give "Trakt
// device code failed (404)".
QString statusMessage(const QString& prefix, int status) {
    return prefix + QString::number(status) + u')';
}

} // namespace

// The timers are held by reference and must outlive the client and its running sign-ins and
// refreshes.
TraktClient::TraktClient(HttpClientPtr http, TimerSource& timers)
    : ServiceClient(ServiceClientKind::trakt, std::move(http)), m_timers(timers) {}

HttpHeaders TraktClient::headers(const TraktCredentials& credentials) {
    HttpHeaders h;
    h.add(u"User-Agent"_s, userAgent());
    h.add(u"trakt-api-version"_s, u"2"_s);
    h.add(u"trakt-api-key"_s, clientIdOf(credentials));
    h.add(u"Content-Type"_s, u"application/json"_s);
    if (hasToken(credentials)) h.add(u"Authorization"_s, u"Bearer "_s + *credentials.accessToken());
    return h;
}

QCoro::Task<TrackerReply> TraktClient::get(TraktCredentials credentials, QString path, Query query) {
    HttpRequest request = HttpRequest::get(trackerUrl(TraktServiceSettings::current().apiBase, path, query),
                                           headers(credentials));
    request.credentialHeaders = {u"trakt-api-key"_s};
    request.context = request.context.withLabel(u"trakt"_s);
    co_return co_await trackerSend(http(), std::move(request));
}

QCoro::Task<TrackerReply> TraktClient::post(TraktCredentials credentials, QString path, QByteArray json) {
    HttpRequest request = HttpRequest::post(trackerUrl(TraktServiceSettings::current().apiBase, path),
                                            std::move(json), headers(credentials));
    request.credentialHeaders = {u"trakt-api-key"_s};
    request.context = request.context.withLabel(u"trakt"_s);
    co_return co_await trackerSend(http(), std::move(request));
}

QCoro::Task<std::pair<TrackerReply, std::optional<TraktCredentials>>>
TraktClient::accountGet(TraktCredentials credentials, QString path, Query query) {
    TrackerReply reply = co_await get(credentials, path, query);
    std::optional<TraktCredentials> refreshed;
    if (reply.outcome() == TrackerReadOutcome::refusedToken) {
        refreshed = co_await refreshToken(credentials);
        // One retry is the limit: a second refusal is returned as it is. When no refresh was
        // possible, the first refused reply stays and its 401 or 403 reaches the caller.
        if (refreshed) reply = co_await get(*refreshed, path, query);
    }
    co_return std::pair{std::move(reply), std::move(refreshed)};
}

QList<TraktIdHit> TraktClient::readRows(const JsonValue& body, const QString& kind, bool dropped,
                                        qsizetype* rawCount) {
    QList<TraktIdHit> out;
    const JsonArray items = body.toArray();
    // Counted before rows are skipped, because getDroppedShows judges from it whether a page was
    // full.
    if (rawCount) *rawCount = items.size();
    for (const JsonValue& v : items) {
        if (!v.isObject()) continue;
        // The try sits inside the loop, so that one malformed entry costs its own row and not the
        // whole list.
        try {
            const JsonObject entry = v.toObject();
            std::optional<TraktIdHit> hit = TraktIdHit::fromApiEntry(entry, kind);
            // A dropped show's listing time is when it was hidden.
            if (hit && dropped && entry.value("listed_at").isMissingOrNull() &&
                !entry.value("hidden_at").isMissingOrNull())
                hit->listedAt = DateTime::parse(entry.optString("hidden_at"));
            if (hit) out.append(std::move(*hit));
        } catch (const std::exception& e) {
            logW(kTag, u"trakt row skipped: "_s + errorText(e));
        }
    }
    return out;
}

QCoro::Task<TraktRows<TraktIdHit>> TraktClient::authList(TraktCredentials credentials, QString path,
                                                         QString kind, Query query) {
    TraktRows<TraktIdHit> out;
    if (!credentials.isAuthenticated()) co_return out;
    auto [reply, refreshed] = co_await accountGet(credentials, path, query);
    out.refreshed = std::move(refreshed);
    // An error answer may carry JSON too; it is not parsed, so its body cannot be read as rows.
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc || !doc->root().isArray()) {
        markFailed(out, reply);
        if (reply.success()) out.error = u"Trakt answer is not a list"_s;
        co_return out;
    }
    out.rows = readRows(doc->root(), kind);
    co_return out;
}

QCoro::Task<TraktRows<TraktIdHit>> TraktClient::getWatchlistMovies(TraktCredentials credentials) {
    co_return co_await authList(std::move(credentials), u"/sync/watchlist/movies"_s, u"movie"_s, {});
}

QCoro::Task<TraktRows<TraktIdHit>> TraktClient::getWatchlistShows(TraktCredentials credentials) {
    co_return co_await authList(std::move(credentials), u"/sync/watchlist/shows"_s, u"show"_s, {});
}

// The halves run one after the other, not side by side: both would otherwise start from the same
// old token and might refresh it twice. The shows are asked for even when the films failed.
QCoro::Task<TraktClient::Watchlist> TraktClient::getWatchlist(TraktCredentials credentials) {
    Watchlist out;
    out.movies = co_await getWatchlistMovies(credentials);
    // A refresh made for the films serves the shows.
    const TraktCredentials next = out.movies.refreshed ? *out.movies.refreshed : credentials;
    out.shows = co_await getWatchlistShows(next);
    // A refresh made by the shows is the newer one and wins; otherwise the films' one is carried
    // over, so a caller finds the latest credentials in shows.refreshed.
    if (!out.shows.refreshed) out.shows.refreshed = out.movies.refreshed;
    co_return out;
}

QCoro::Task<TraktRows<TraktIdHit>> TraktClient::getMovieRecommendations(TraktCredentials credentials) {
    co_return co_await authList(std::move(credentials), u"/recommendations/movies"_s, u"movie"_s,
                                {{u"ignore_collected"_s, u"true"_s},
                                 {u"ignore_watchlisted"_s, u"true"_s},
                                 {u"limit"_s, QString::number(kRecommendationLimit)}});
}

QCoro::Task<TraktRows<TraktIdHit>> TraktClient::getShowRecommendations(TraktCredentials credentials) {
    co_return co_await authList(std::move(credentials), u"/recommendations/shows"_s, u"show"_s,
                                {{u"ignore_collected"_s, u"true"_s},
                                 {u"ignore_watchlisted"_s, u"true"_s},
                                 {u"limit"_s, QString::number(kRecommendationLimit)}});
}

QCoro::Task<TraktRows<TraktPlayback>> TraktClient::getPlaybacks(TraktCredentials credentials) {
    TraktRows<TraktPlayback> out;
    if (!credentials.isAuthenticated()) co_return out;
    auto [reply, refreshed] = co_await accountGet(credentials, u"/sync/playback"_s, {});
    out.refreshed = std::move(refreshed);
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc || !doc->root().isArray()) {
        markFailed(out, reply);
        co_return out;
    }
    for (const JsonValue& v : doc->root().toArray()) {
        if (!v.isObject()) continue;
        try {
            out.rows.append(TraktPlayback::fromApiEntry(v.toObject()));
        } catch (const std::exception& e) {
            logW(kTag, u"trakt playback skipped: "_s + errorText(e));
        }
    }
    co_return out;
}

QCoro::Task<TraktRows<TraktIdHit>> TraktClient::getDroppedShows(TraktCredentials credentials) {
    TraktRows<TraktIdHit> out;
    if (!credentials.isAuthenticated()) co_return out;
    TraktCredentials current = credentials;
    // With 250 hidden shows the pages hold 100, 100 and 50 elements and the third ends the loop;
    // with exactly 200 an empty third page does. The page limit caps the list at 2000 elements.
    for (int page = 1; page <= kDroppedMaxPages; ++page) {
        auto [reply, refreshed] = co_await accountGet(
            current, u"/users/hidden/dropped"_s,
            {{u"page"_s, QString::number(page)}, {u"limit"_s, QString::number(kDroppedPageSize)}});
        // Later pages use the new token. Assigning only when there was a refresh keeps a later
        // page without one from erasing the credentials found earlier.
        if (refreshed) {
            out.refreshed = refreshed;
            current = *refreshed;
        }
        std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
        if (!doc || !doc->root().isArray()) {
            markFailed(out, reply);
            co_return out;
        }
        qsizetype raw = 0;
        out.rows += readRows(doc->root(), u"show"_s, true, &raw);
        // The raw count decides, not the rows: a full page of 100 with three skipped entries gives
        // 97 rows and must still lead to the next page.
        if (raw < kDroppedPageSize) break;
    }
    co_return out;
}

QCoro::Task<TraktActivitiesRead> TraktClient::getLastActivities(TraktCredentials credentials) {
    TraktActivitiesRead out;
    // A read below the gate has the outcome ok and no activities, so callers must test
    // `activities` and not the outcome alone.
    if (!credentials.isAuthenticated()) co_return out;
    auto [reply, refreshed] = co_await accountGet(credentials, u"/sync/last_activities"_s, {});
    out.refreshed = std::move(refreshed);
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc || !doc->root().isObject()) {
        // TraktActivitiesRead has no rows, so markFailed cannot serve it; the same rule is applied
        // by hand: a refusal stays a refusal, a usable status with an unusable body fails.
        out.outcome =
            reply.outcome() == TrackerReadOutcome::ok ? TrackerReadOutcome::failed : reply.outcome();
        out.error = statusError(reply);
        co_return out;
    }
    try {
        out.activities = TraktLastActivities::fromApi(doc->root().toObject());
    } catch (const std::exception& e) {
        out.outcome = TrackerReadOutcome::failed;
        out.error = errorText(e);
    }
    co_return out;
}

QCoro::Task<QList<TraktIdHit>> TraktClient::getRelated(TraktCredentials credentials, int64_t tmdbId,
                                                       bool show) {
    if (!credentials.isConfigured()) co_return {};
    // The id is encoded as one segment, colon included: 603 as a film gives
    // /movies/tmdb%3A603/related.
    const QString path = (show ? u"/shows/"_s : u"/movies/"_s) +
                         encodePathSegment(u"tmdb:"_s + QString::number(tmdbId)) + u"/related"_s;
    TrackerReply reply = co_await get(credentials, path, {{u"limit"_s, QString::number(kRelatedLimit)}});
    // No answer throws, while a status of 400 or more falls through to the empty list, so a caller
    // can tell a lost connection from an answer without rows.
    reply.rethrowIfUnanswered();
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc || !doc->root().isArray()) co_return {};
    co_return readRows(doc->root(), show ? u"show"_s : u"movie"_s);
}

// Does no gating of its own: search and searchById check the client id before they come here.
// Array elements that are not objects are left out.
QCoro::Task<QList<OwnedJsonObject>> TraktClient::objectList(TraktCredentials credentials, QString path,
                                                            Query query) {
    TrackerReply reply = co_await get(std::move(credentials), std::move(path), std::move(query));
    reply.rethrowIfUnanswered();
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc) co_return {};
    co_return ownedObjects(std::move(*doc), true);
}

QCoro::Task<QList<OwnedJsonObject>> TraktClient::search(TraktCredentials credentials, QString query,
                                                        QString type) {
    const QString q = query.trimmed();
    if (!credentials.isConfigured() || q.isEmpty()) co_return {};
    // The type enters the path as given and must already be valid path text; the search words are
    // encoded by trackerUrl.
    co_return co_await objectList(std::move(credentials), u"/search/"_s + type,
                                  {{u"query"_s, q}, {u"extended"_s, u"full"_s}});
}

QCoro::Task<QList<OwnedJsonObject>> TraktClient::searchById(TraktCredentials credentials, QString id,
                                                            QString idType, std::optional<QString> type) {
    const QString trimmedId = id.trimmed();
    if (!credentials.isConfigured() || trimmedId.isEmpty()) co_return {};
    // An id of tt12 with idType imdb and type movie gives /search/imdb/tt12/movie; without a type
    // the path ends at the id. Only the id is encoded.
    QString path = u"/search/"_s + idType + u'/' + encodePathSegment(trimmedId);
    if (type && !type->isEmpty()) path += u'/' + *type;
    co_return co_await objectList(std::move(credentials), path, {{u"extended"_s, u"full"_s}});
}

QCoro::Task<std::optional<OwnedJsonObject>> TraktClient::fetch(TraktCredentials credentials, QString path) {
    if (!credentials.isConfigured()) co_return std::nullopt;
    TrackerReply reply = co_await get(std::move(credentials), std::move(path), {{u"extended"_s, u"full"_s}});
    reply.rethrowIfUnanswered();
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc) co_return std::nullopt;
    QList<OwnedJsonObject> one = ownedObjects(std::move(*doc), false);
    if (one.isEmpty()) co_return std::nullopt;
    co_return one.first();
}

QCoro::Task<std::optional<OwnedJsonObject>> TraktClient::fetchMovie(TraktCredentials credentials,
                                                                    QString id) {
    co_return co_await fetch(std::move(credentials), u"/movies/"_s + encodePathSegment(id));
}

QCoro::Task<std::optional<OwnedJsonObject>> TraktClient::fetchShow(TraktCredentials credentials, QString id) {
    co_return co_await fetch(std::move(credentials), u"/shows/"_s + encodePathSegment(id));
}

QCoro::Task<std::optional<OwnedJsonObject>> TraktClient::fetchPeople(TraktCredentials credentials, QString id,
                                                                     bool show) {
    // The suffix is joined after the encoding, because a slash passed through it would become %2F.
    co_return co_await fetch(std::move(credentials),
                             (show ? u"/shows/"_s : u"/movies/"_s) + encodePathSegment(id) + u"/people"_s);
}

QCoro::Task<QList<OwnedJsonObject>> TraktClient::fetchSeasonEpisodes(TraktCredentials credentials,
                                                                     QString showId, int64_t season) {
    if (!credentials.isConfigured() || showId.trimmed().isEmpty() || season < 0) co_return {};
    TrackerReply reply = co_await get(std::move(credentials),
                                      u"/shows/"_s + encodePathSegment(showId) + u"/seasons/"_s +
                                          QString::number(season) + u"/episodes"_s,
                                      {{u"extended"_s, u"full"_s}});
    // A failure that may pass is a failure, so that the season is asked again later; any other
    // miss is an empty season.
    reply.rethrowIfUnanswered();
    // Status 429 is thrown like a 5xx although it lies below 500; a 404 goes on and gives an empty
    // list.
    if (reply.status >= 500 || reply.status == 429)
        throw HttpException(u"Trakt episodes failed ("_s + QString::number(reply.status) + u')');
    std::optional<JsonDocument> doc = reply.success() ? reply.json() : std::nullopt;
    if (!doc) co_return {};
    co_return ownedObjects(std::move(*doc), true);
}

QCoro::Task<TraktDeviceSession> TraktClient::requestDeviceCode(TraktCredentials credentials) {
    if (!credentials.isConfigured()) throw failure(u"Trakt client id not configured"_s);
    JsonWriter w;
    w.beginObject();
    w.field("client_id", clientIdOf(credentials));
    w.endObject();
    TrackerReply reply = co_await post(credentials, u"/oauth/device/code"_s, w.toByteArray());
    reply.rethrowIfUnanswered();
    if (reply.status >= 400) throw failure(statusMessage(u"Trakt device code failed ("_s, reply.status));
    std::optional<JsonDocument> doc = reply.json();
    if (!doc) throw failure(u"Trakt device code returned unexpected body"_s);
    if (!doc->root().isObject()) throw failure(u"Trakt device code returned unexpected body"_s);
    TraktDeviceSession session = TraktDeviceSession::fromJson(doc->root().toObject());
    // Both codes are needed later: the user code is what the person enters, and the device code
    // identifies this session in each poll.
    if (session.userCode.isEmpty() || session.deviceCode.isEmpty())
        throw failure(u"Trakt device code returned empty codes"_s);
    co_return session;
}

QCoro::Task<TraktTokenResult> TraktClient::waitForDeviceToken(TraktCredentials credentials,
                                                              std::function<bool()> isCancelled,
                                                              TraktDeviceSession session) {
    if (!credentials.isConfigured()) throw failure(u"Trakt client id not configured"_s);
    if (secretOf(credentials).isEmpty())
        throw failure(u"Trakt client secret required for device login — set it under Developer"_s);
    const QString cancelled = u"Trakt device login cancelled"_s;
    const QString expired = u"Trakt device code expired — request a new one"_s;
    // The deadline is fixed before the first poll and uses the injected clock, like the pauses, so
    // the two move together. It is tested only ahead of a poll: a pause that runs past it finishes
    // first.
    const DateTime deadline = m_timers.clock().now().addSeconds(session.expiresIn);
    // A session interval of 1 becomes 3 seconds, 5 stays 5 and 60 becomes 30.
    const int64_t interval = std::clamp<int64_t>(session.interval, kMinPollSeconds, kMaxPollSeconds);
    JsonWriter w;
    w.beginObject();
    w.field("code", session.deviceCode);
    w.field("client_id", clientIdOf(credentials));
    w.field("client_secret", secretOf(credentials));
    w.endObject();
    const QByteArray body = w.toByteArray();
    for (;;) {
        if (isCancelled && isCancelled()) throw failure(cancelled);
        if (m_timers.clock().now().isAfter(deadline)) throw failure(expired);
        TrackerReply reply = co_await post(credentials, u"/oauth/device/token"_s, body);
        // The user gave up while the poll was on its way: its answer counts for nothing.
        if (isCancelled && isCancelled()) throw failure(cancelled);
        // A transport failure ends the sign-in at once; it is not taken for a pending answer and
        // polled again.
        reply.rethrowIfUnanswered();
        if (reply.status == 200) {
            std::optional<JsonDocument> doc = reply.json();
            if (!doc) throw failure(u"Trakt token returned unexpected body"_s);
            if (!doc->root().isObject()) throw failure(u"Trakt token returned unexpected body"_s);
            TraktTokenResult token = TraktTokenResult::fromJson(doc->root().toObject());
            if (token.accessToken.isEmpty()) throw failure(u"Trakt token response missing access_token"_s);
            co_return token;
        }
        // Only a 400 can mean that the user has not finished yet; each other status but 200 ends
        // the loop.
        if (reply.status != 400) throw failure(statusMessage(u"Trakt device token failed ("_s, reply.status));
        QString code;
        if (std::optional<JsonDocument> doc = reply.json(); doc && doc->root().isObject()) {
            const JsonValue error = doc->root().toObject().value("error");
            // An `error` that is not a string is taken in its text form. A 400 without a readable
            // code leaves `code` empty, and the loop simply waits and asks again.
            code = error.isMissingOrNull() ? QString()
                   : error.isString()      ? error.toString()
                                           : error.textForm();
        }
        if (code == u"expired_token") throw failure(expired);
        if (code == u"access_denied") throw failure(u"Trakt authorization denied"_s);
        const bool slowDown = code == u"slow_down";
        // `interval` itself is unchanged, so the doubling lasts for this pause: 5 gives 10 and
        // then 5 again. It is applied after the clamp and may exceed the upper limit: 30 gives 60.
        const int64_t wait = slowDown ? interval * 2 : interval;
        if (co_await signInPause(m_timers, wait, isCancelled)) throw failure(cancelled);
    }
}

QCoro::Task<std::optional<TraktCredentials>> TraktClient::refreshToken(TraktCredentials credentials) {
    // `credentials` belongs to this coroutine and is not moved from, so the reference can still be
    // read after the request.
    const std::optional<QString>& refresh = credentials.refreshToken();
    if (!credentials.isConfigured() || secretOf(credentials).isEmpty() || !refresh ||
        refresh->trimmed().isEmpty())
        co_return std::nullopt;
    JsonWriter w;
    w.beginObject();
    w.field("refresh_token", refresh->trimmed());
    w.field("client_id", clientIdOf(credentials));
    w.field("client_secret", secretOf(credentials));
    w.field("redirect_uri", "urn:ietf:wg:oauth:2.0:oob");
    w.field("grant_type", "refresh_token");
    w.endObject();
    TrackerReply reply = co_await post(credentials, u"/oauth/token"_s, w.toByteArray());
    // A failed request returns none instead of throwing, so that accountGet can fall back on its
    // first reply. That includes a request without an answer, which has status 0.
    if (!reply.success()) {
        logW(kTag, u"trakt token refresh refused: "_s + statusError(reply));
        co_return std::nullopt;
    }
    std::optional<JsonDocument> doc = reply.json();
    if (!doc || !doc->root().isObject()) co_return std::nullopt;
    TraktTokenResult token;
    try {
        token = TraktTokenResult::fromJson(doc->root().toObject());
    } catch (...) {
        co_return std::nullopt;
    }
    if (token.accessToken.isEmpty()) co_return std::nullopt;
    // An answer may leave out the refresh token; the one just used is then kept, or the next
    // refresh would be stopped by the gate above.
    if (!token.refreshToken) token.refreshToken = refresh->trimmed();
    co_return signedIn(credentials, token, m_timers.clock().now());
}

TraktCredentials TraktClient::signedIn(const TraktCredentials& form, const TraktTokenResult& token,
                                       DateTime now) {
    // With a lifetime of 7200 seconds and now at 10:00 the expiry is 12:00; without one it stays
    // unset. The id and secret come from the form, the tokens from the answer.
    return TraktCredentials({.clientId = form.clientId().trimmed(),
                             .clientSecret = form.clientSecret().trimmed(),
                             .accessToken = token.accessToken,
                             .refreshToken = token.refreshToken,
                             .expiresAt = token.expiresIn
                                              ? std::optional<DateTime>(now.addSeconds(*token.expiresIn))
                                              : std::nullopt});
}

} // namespace zelv
