/*
 * Reads a member's shows by status and runs the device-code sign-in. Requests go through send, and
 * replies are read with decodeBody, whichever of the two formats they use. getUserLists records a
 * failure on the list it hit and carries on, while the sign-in methods throw. Sign-in has two
 * steps: requestDeviceCode yields the session, and waitForDeviceToken polls with its device code
 * until a token, a refusal, expiry or cancellation.
 */
#include "services/trackers/betaseries/betaseries_client.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/network/network_errors.h"
#include "services/trackers/betaseries/betaseries_service_settings.h"
#include "services/trackers/sign_in/sign_in_pause.h"

#include <algorithm>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;
using Fields = QList<std::pair<QString, QString>>;

constexpr auto kTag = u"tracker";

// The prefix must bring the opening parenthesis: "failed (" with 503 gives "failed (503)".
QString statusMessage(const QString& prefix, int status) {
    return prefix + QString::number(status) + u')';
}

// Writes the pairs as JSON and parses them back, so callers can read a form reply through the same
// JsonDocument type as a JSON one. Numbers stay texts: "expires_in=60" becomes "60".
JsonDocument formObject(const Fields& pairs) {
    JsonWriter w;
    w.beginObject();
    for (const auto& [k, v] : pairs)
        w.field(k.toStdString(), v);
    w.endObject();
    return JsonDocument::parse(w.take());
}

// The first match wins, and an empty value still counts as found; only a missing key gives
// nullopt.
std::optional<QString> pairValue(const Fields& pairs, const QString& key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return std::nullopt;
}

} // namespace

// Folds the four outcomes through worseOutcome, starting from ok.
TrackerReadOutcome BetaseriesListsRead::outcome() const {
    TrackerReadOutcome worst = TrackerReadOutcome::ok;
    for (TrackerReadOutcome o : outcomes)
        worst = worseOutcome(worst, o);
    return worst;
}

// The shared parser fills the base part of the session; it is handed this service's activation
// page, 1800 for the expiry and 5 for the interval.
BetaseriesDeviceSession BetaseriesDeviceSession::fromJson(const JsonObject& o) {
    BetaseriesDeviceSession s;
    static_cast<DeviceSignInSession&>(s) = DeviceSignInSession::fromJson(
        o, BetaseriesServiceSettings::current().activationPage, kDefaultExpiresIn, kDefaultInterval);
    return s;
}

// "token" is consulted only when "access_token" is missing or null. A reply with neither leaves
// accessToken empty, which waitForDeviceToken treats as no token. The login comes from the top
// level first, then from the nested "user" object.
BetaseriesTokenResult BetaseriesTokenResult::fromJson(const JsonObject& o) {
    BetaseriesTokenResult r;
    const JsonValue access = o.value("access_token");
    r.accessToken = (access.isMissingOrNull() ? o.optString("token") : o.optString("access_token"))
                        .value_or(QString())
                        .trimmed();
    if (!o.value("login").isMissingOrNull()) {
        r.login = o.optString("login")->trimmed();
    } else if (const std::optional<JsonObject> user = o.optObject("user")) {
        r.login = user->optString("login");
        if (r.login) *r.login = r.login->trimmed();
    }
    return r;
}

// The timer source is held by reference, so it must outlive the client and any sign-in wait still
// running.
BetaseriesClient::BetaseriesClient(HttpClientPtr http, TimerSource& timers)
    : ServiceClient(ServiceClientKind::betaseries, std::move(http)), m_timers(timers) {}

HttpHeaders BetaseriesClient::headers(const BetaseriesCredentials& credentials) {
    HttpHeaders h;
    h.add(u"User-Agent"_s, u"zelv/0.1.0"_s);
    h.add(u"Accept"_s, u"application/json"_s);
    h.add(u"X-BetaSeries-Version"_s, u"3.0"_s);
    h.add(u"X-BetaSeries-Key"_s, credentials.effectiveApiKey());
    h.add(u"Content-Type"_s, u"application/x-www-form-urlencoded"_s);
    // Sign-in requests are sent before there is a token, so the header is left out rather than
    // sent with an empty bearer value.
    if (credentials.accessToken() && !credentials.accessToken()->isEmpty())
        h.add(u"Authorization"_s, u"Bearer "_s + *credentials.accessToken());
    return h;
}

// JSON is tried first because JSON text may itself contain "=". "access_token=ab&login=me" fails
// as JSON and becomes an object with those two texts, while a bare "Bad gateway" gives nullopt.
std::optional<JsonDocument> BetaseriesClient::decodeBody(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // The named byte array keeps the bytes alive while the parser reads them through a
    // string_view.
    const QByteArray utf8 = t.toUtf8();
    if (std::optional<JsonDocument> doc =
            JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size()))))
        return doc;
    if (!t.contains(u'=')) return std::nullopt;
    return formObject(parseFormPairs(t));
}

// An empty "errors" array falls back to "error", but a first entry without a usable key gives an
// empty code. For example, {"errors":[{"code":null,"type":" Slow_Down"}]} skips the null code and
// yields "slow_down".
QString BetaseriesClient::firstErrorCode(const JsonValue& body) {
    if (!body.isObject()) return {};
    const JsonObject o = body.toObject();
    JsonValue code;
    const JsonValue errors = o.value("errors");
    if (errors.isArray() && !errors.toArray().isEmpty()) {
        const JsonValue first = errors.toArray().at(0);
        if (first.isObject()) {
            const JsonObject e = first.toObject();
            for (std::string_view k : {"code", "type", "text"})
                if (!e.value(k).isMissingOrNull()) {
                    code = e.value(k);
                    break;
                }
        } else {
            code = first;
        }
    } else {
        code = o.value("error");
    }
    if (code.isMissingOrNull()) return {};
    // A code may be a number; its text form lets callers compare every code as a string.
    const QString text = code.isString() ? code.toString() : code.textForm();
    return text.trimmed().toLower();
}

// The fields travel in the body for POST and in the query otherwise. Arguments are taken by value
// so that the coroutine frame owns them while it is suspended.
QCoro::Task<TrackerReply> BetaseriesClient::send(BetaseriesCredentials credentials, QString method,
                                                 QString path, Fields fields) {
    const QUrl base = BetaseriesServiceSettings::current().apiBase;
    HttpRequest request =
        method == u"POST"
            ? HttpRequest::post(trackerUrl(base, path), formEncode(fields), headers(credentials))
            : HttpRequest::get(trackerUrl(base, path, fields), headers(credentials));
    request.credentialHeaders = {u"X-BetaSeries-Key"_s};
    request.context = request.context.withLabel(u"betaseries"_s);
    co_return co_await trackerSend(http(), std::move(request));
}

QCoro::Task<BetaseriesListsRead> BetaseriesClient::getUserLists(BetaseriesCredentials credentials) {
    BetaseriesListsRead out;
    // Credentials that are not signed in give four empty lists whose outcomes stay ok, without a
    // request.
    if (!credentials.isAuthenticated()) co_return out;
    const QString statuses[4] = {u"current"_s, u"not_started"_s, u"stopped"_s, u"completed"_s};
    // The index i ties together statuses, lists and out.outcomes, so their order must change
    // together.
    QList<BetaseriesShowHit>* lists[4] = {&out.lists.current, &out.lists.notStarted, &out.lists.stopped,
                                          &out.lists.completed};
    for (int i = 0; i < 4; ++i) {
        const TrackerStatusKind status = BetaseriesShowHit::statusFromApiFilter(statuses[i]);
        // Offsets count raw shows: page 0 asks from 0, page 2 from 200, and the last possible page
        // from 700.
        for (int page = 0; page < kMaxPages; ++page) {
            TrackerReply reply = co_await send(credentials, u"GET"_s, u"/shows/member"_s,
                                               {{u"status"_s, statuses[i]},
                                                {u"limit"_s, QString::number(kPageSize)},
                                                {u"offset"_s, QString::number(page * kPageSize)},
                                                {u"order"_s, u"last_seen"_s},
                                                {u"summary"_s, u"true"_s},
                                                {u"includes"_s, u"user"_s}});
            std::optional<JsonDocument> doc = reply.success() ? decodeBody(reply.text()) : std::nullopt;
            if (!reply.success() || !doc) {
                // A successful status with an unreadable body would report ok, so it is turned
                // into failed here.
                out.outcomes[i] =
                    reply.outcome() == TrackerReadOutcome::ok ? TrackerReadOutcome::failed : reply.outcome();
                // There is one error text for all four lists, so a later failing list replaces the
                // text of an earlier one.
                out.error =
                    reply.answered() ? u"BetaSeries HTTP "_s + QString::number(reply.status) : reply.error;
                // Pages already read are discarded, so a partial list cannot pass for a complete
                // one. The break leaves the page loop only; the next status is still read.
                lists[i]->clear();
                logW(kTag, u"betaseries "_s + statuses[i] + u" failed: "_s + out.error);
                break;
            }
            const JsonValue shows = doc->root().toObject().value("shows");
            // A reply without a "shows" array ends this list quietly and keeps the earlier pages.
            if (!shows.isArray()) break;
            const JsonArray items = shows.toArray();
            for (const JsonValue& v : items) {
                if (!v.isObject()) continue;
                // The try sits inside the loop so that one throwing show does not lose the rest of
                // the page. A show that gives no hit is passed over without a log line.
                try {
                    if (std::optional<BetaseriesShowHit> hit =
                            BetaseriesShowHit::fromApiShow(v.toObject(), status))
                        lists[i]->append(std::move(*hit));
                } catch (const std::exception& e) {
                    logW(kTag, u"betaseries show skipped: "_s + errorText(e));
                }
            }
            // The raw count decides, not the shows kept: 100 items with 3 skipped still ask for
            // another page, while 99 end the list. A list of exactly 100 costs one extra request.
            if (items.size() < kPageSize) break;
        }
    }
    co_return out;
}

// Only the API key is needed at this step; the secret is first required by waitForDeviceToken. An
// unanswered request rethrows before the status is looked at. Both codes must be present, since
// the polling step submits the device code.
QCoro::Task<BetaseriesDeviceSession> BetaseriesClient::requestDeviceCode(BetaseriesCredentials credentials) {
    if (!credentials.isConfigured()) throw ZelvError(u"BetaSeries API key not configured"_s);
    TrackerReply reply = co_await send(credentials, u"POST"_s, u"/oauth/device"_s,
                                       {{u"client_id"_s, credentials.effectiveApiKey()}});
    reply.rethrowIfUnanswered();
    if (reply.status >= 400)
        throw ZelvError(statusMessage(u"BetaSeries device code failed ("_s, reply.status));
    const std::optional<JsonDocument> doc = decodeBody(reply.text());
    if (!doc || !doc->root().isObject())
        throw ZelvError(u"BetaSeries device code returned unexpected body"_s);
    BetaseriesDeviceSession session = BetaseriesDeviceSession::fromJson(doc->root().toObject());
    if (session.userCode.isEmpty() || session.deviceCode.isEmpty())
        throw ZelvError(u"BetaSeries device code returned empty codes"_s);
    co_return session;
}

QCoro::Task<BetaseriesTokenResult> BetaseriesClient::waitForDeviceToken(BetaseriesCredentials credentials,
                                                                        std::function<bool()> isCancelled,
                                                                        BetaseriesDeviceSession session) {
    if (!credentials.isConfigured()) throw ZelvError(u"BetaSeries API key not configured"_s);
    if (credentials.effectiveApiSecret().isEmpty())
        throw ZelvError(u"BetaSeries API secret required for device login — set it under Developer"_s);
    const QString cancelled = u"BetaSeries device login cancelled"_s;
    const QString expired = u"BetaSeries device code expired — request a new one"_s;
    // The lifetime is counted from this call, not from when the code was issued.
    const DateTime deadline = m_timers.clock().now().addSeconds(session.expiresIn);
    // Keeps the polling pace in bounds: a session interval of 1 becomes 3, and 60 becomes 30.
    int64_t interval = std::clamp<int64_t>(session.interval, 3, 30);
    const Fields fields = {{u"client_id"_s, credentials.effectiveApiKey()},
                           {u"client_secret"_s, credentials.effectiveApiSecret()},
                           {u"code"_s, session.deviceCode}};
    for (;;) {
        if (isCancelled && isCancelled()) throw ZelvError(cancelled);
        if (m_timers.clock().now().isAfter(deadline)) throw ZelvError(expired);
        TrackerReply reply = co_await send(credentials, u"POST"_s, u"/oauth/access_token"_s, fields);
        // The user may cancel while the request is in flight. Checking before the reply is
        // examined makes cancellation win over a network error, and also over a token that has
        // just arrived.
        if (isCancelled && isCancelled()) throw ZelvError(cancelled);
        reply.rethrowIfUnanswered();
        const QString text = reply.text();
        if (reply.status == 200) {
            if (const std::optional<JsonDocument> doc = decodeBody(text); doc && doc->root().isObject()) {
                BetaseriesTokenResult token = BetaseriesTokenResult::fromJson(doc->root().toObject());
                if (!token.accessToken.isEmpty()) co_return token;
            }
            // Reached when the decoded body gave no token. The raw text is read once more as form
            // pairs before a 200 reply is given up as an error.
            const Fields pairs = parseFormPairs(text.trimmed());
            std::optional<QString> access = pairValue(pairs, u"access_token"_s);
            if (!access) access = pairValue(pairs, u"token"_s);
            if (access && !access->trimmed().isEmpty())
                co_return BetaseriesTokenResult{access->trimmed(), pairValue(pairs, u"login"_s)};
            throw ZelvError(u"BetaSeries token response missing access_token"_s);
        }
        // Only 400 and 401 can mean that the user has not approved yet, so any other status ends
        // the wait.
        if (reply.status != 400 && reply.status != 401)
            throw ZelvError(statusMessage(u"BetaSeries device token failed ("_s, reply.status));
        const std::optional<JsonDocument> doc = decodeBody(text);
        const QString code = doc ? firstErrorCode(doc->root()) : QString();
        if (code == u"expired_token" || code == u"expired") throw ZelvError(expired);
        if (code == u"access_denied" || code == u"denied")
            throw ZelvError(u"BetaSeries authorization denied"_s);
        // From 5 the interval goes to 10, 20 and then stays at 30. Codes not matched here,
        // including an empty one, keep the current pace and poll again.
        if (code == u"slow_down") interval = std::clamp<int64_t>(interval * 2, 5, 30);
        // A true result means the pause ended through cancellation.
        if (co_await signInPause(m_timers, interval, isCancelled)) throw ZelvError(cancelled);
    }
}

} // namespace zelv
