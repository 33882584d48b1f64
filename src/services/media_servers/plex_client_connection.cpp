// The Plex client's connection: the token and headers, the base a source is reached at, the
// probe of every candidate address at once, and the sign-in of both kinds of Plex source.

#include "services/media_servers/plex_client.h"

#include "foundation/async/promise.h"
#include "foundation/network/network_errors.h"
#include "services/media_servers/plex_client_p.h"
#include "services/media_servers/plex_live_ids.h"
#include "services/media_servers/plex_service_settings.h"

#include <QStringDecoder>

namespace zelv {

using namespace Qt::StringLiterals;
using namespace plex_detail;

namespace {

// The settled result of probing several addresses: the first success wins; the last failure
// names the whole when every probe failed.
struct ProbeRace {
    Promise<QString> result;
    // Probes that have not failed yet. A success leaves it alone, so it reaches zero only when
    // every probe has failed: with three candidates, one success and two failures leave it at 1.
    int outstanding = 0;
    // Each failure overwrites this text, so the message of a lost race carries only the most
    // recent reason.
    QString lastFailure;
};

// Rethrowing is the only way to look inside an exception_ptr. ZelvError is caught first so that
// its own message is used rather than what(). The pointer must hold an exception, because
// rethrowing a null one is undefined.
QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZelvError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

// The exchange of a probe and its limit, whichever ends first.
struct TimedExchange {
    Promise<HttpFullResponse> result;
};

// Runs detached: readWithin starts it and does not await the task, so an exception that left it
// would reach nobody. Hence both outcomes go into the shared promise. The state is held by
// shared_ptr because this coroutine can outlive readWithin when the timer ends first.
QCoro::Task<> exchange(std::shared_ptr<TimedExchange> state, HttpClientPtr http, HttpRequest request,
                       int64_t maxBytes) {
    try {
        HttpFullResponse full = co_await sendAndRead(std::move(http), std::move(request), maxBytes);
        state->result.complete(std::move(full));
    } catch (...) {
        state->result.fail(std::current_exception());
    }
}

// GET <base>/identity within the probe's time; a status of 400 or more fails.
QCoro::Task<> probe(HttpClientPtr http, TimerSource& timers, QString base, HttpHeaders headers,
                    RequestContext context) {
    HttpRequest request = HttpRequest::get(QUrl(base + u"/identity"_s), std::move(headers));
    request.context = context.withLabel(u"plex-identity"_s);
    // The answer's body is capped at 1 MiB and then dropped; only the status decides whether the
    // address counts as reachable.
    const HttpFullResponse full = co_await readWithin(std::move(http), std::move(request), timers,
                                                      PlexClient::kIdentityTimeout, 1024 * 1024);
    if (full.head.statusCode >= 400) throw statusFailure(u"auth"_s, full.head.statusCode);
}

// One racer; it holds the race, never the client, so a client built anew meanwhile is no matter.
QCoro::Task<> race(std::shared_ptr<ProbeRace> state, HttpClientPtr http, TimerSource& timers, QString base,
                   HttpHeaders headers, RequestContext context) {
    try {
        co_await probe(std::move(http), timers, base, std::move(headers), context);
        state->result.complete(base);
    } catch (...) {
        state->lastFailure = failureText(std::current_exception());
        if (--state->outstanding == 0)
            state->result.fail(
                std::make_exception_ptr(ZelvError(u"Plex auth failed ("_s + state->lastFailure + u')')));
    }
}

} // namespace

// Lets a transfer and a timer compete for one promise, and the caller resumes when either settles
// it. The transfer is not cancelled at the limit; it goes on in the background under its own
// longer timeout. With a limit of 4000 ms the caller gets a TransferDeadlineException at 4000 ms,
// while the transfer may last until 8000 ms.
QCoro::Task<HttpFullResponse> plex_detail::readWithin(HttpClientPtr http, HttpRequest request,
                                                      TimerSource& timers, std::chrono::milliseconds limit,
                                                      int64_t maxBytes) {
    // The transfer's own limit, twice the probe's, only frees the connection of a probe that lost.
    request.totalTimeout = 2 * limit;
    auto state = std::make_shared<TimedExchange>();
    // A QCoro task starts at the call, so the request is already under way before the timer is
    // made; dropping the returned task does not stop it.
    exchange(state, std::move(http), std::move(request), maxBytes);
    // The timer is owned by this coroutine's frame and so exists until the await below is over.
    // Its callback captures the shared state, not the frame's locals by reference.
    const std::unique_ptr<LoopTimer> timer = timers.newTimer([state, limit] {
        state->result.fail(std::make_exception_ptr(
            TransferDeadlineException(u"Request timed out after %1 ms"_s.arg(limit.count()))));
    });
    timer->start(limit, false);
    const Promise<HttpFullResponse> result = state->result;
    co_return co_await result.future();
}

PlexClient::PlexClient(HttpClientPtr http, const Clock& clock, TimerSource& timers, InteractiveWorkGate* gate)
    : m_http(std::move(http)), m_clock(clock), m_timers(timers), m_gate(gate) {}

bool PlexClient::isFastProvider(const IptvSource& source) {
    return PlexLiveIds::isFastProvider(source);
}

// A password that is present is taken even when it is blank; the username serves only when there
// is no password at all. Surrounding spaces are cut, and an empty result throws, so callers never
// get an empty token.
QString PlexClient::token(const IptvSource& source) {
    const QString raw = source.password() ? *source.password() : source.username().value_or(QString());
    const QString t = raw.trimmed();
    if (t.isEmpty()) throw ZelvError(u"Plex token required (password field)"_s);
    return t;
}

// Throws when the source has no token, because token() does. Callers therefore meet that error
// before a request is sent.
HttpHeaders PlexClient::headers(const IptvSource& source) const {
    HttpHeaders h{{u"Accept"_s, u"application/json"_s},
                  {u"X-Plex-Token"_s, token(source)},
                  {u"X-Plex-Product"_s, u"ZELV"_s},
                  {u"X-Plex-Client-Identifier"_s, m_clientIdentifier},
                  {u"X-Plex-Version"_s, u"0.1.0"_s}};
    // A fast provider gets further headers, with Origin and Referer built from the configured web
    // address; the Referer is that origin with a slash added.
    if (isFastProvider(source)) {
        const QString origin = PlexServiceSettings::current().webWatchOrigin;
        h.add(u"X-Plex-Provider-Version"_s, u"6.5.0"_s);
        h.add(u"X-Plex-Model"_s, u"hosted"_s);
        h.add(u"Origin"_s, origin);
        h.add(u"Referer"_s, origin + u'/');
    }
    return h;
}

// An address that normalises to nothing is ignored, so it cannot replace a base stored earlier for
// the same source.
void PlexClient::rememberResolvedBase(const QString& sourceId, const QString& base) {
    const QString normalised = normalizeMediaServerBase(base);
    if (normalised.isEmpty()) return;
    m_resolvedBases.insert(sourceId, normalised);
}

std::optional<QString> PlexClient::resolvedBase(const QString& sourceId) const {
    const auto it = m_resolvedBases.constFind(sourceId);
    if (it == m_resolvedBases.constEnd()) return std::nullopt;
    return *it;
}

// Picks the base in a fixed order: the session's, the remembered one, then the first configured
// candidate. A base found in the session is also stored, and that is what lets later calls without
// a session, such as those from artworkUrl, reach the same server. With none of the three it
// throws.
QString PlexClient::base(const IptvSource& source, const std::optional<MediaServerSession>& session) {
    if (session) {
        const QString fromSession = normalizeMediaServerBase(session->baseUrl);
        if (!fromSession.isEmpty()) {
            rememberResolvedBase(source.id(), fromSession);
            return fromSession;
        }
    }
    if (const std::optional<QString> remembered = resolvedBase(source.id());
        remembered && !remembered->isEmpty())
        return *remembered;
    const QStringList candidates = source.serverUrlCandidates();
    if (!candidates.isEmpty()) return candidates.first();
    throw ZelvError(u"Plex server URL required"_s);
}

// For a fast provider the session is ignored: its catalogue is read from the configured cloud
// base, and authenticateFast gives its session no base anyway.
QString PlexClient::contentBase(const IptvSource& source, const std::optional<MediaServerSession>& session) {
    if (isFastProvider(source))
        return PlexServiceSettings::baseText(PlexServiceSettings::current().cloudOnDemandBase);
    return base(source, session);
}

// An absolute address passes unchanged, https included, since it too starts with "http". A server
// path gets the base and the token in its query. When an origin is given, contentBase is not
// asked, so a source without an address does not throw there.
std::optional<QString> PlexClient::absPath(const IptvSource& source, const std::optional<QString>& path,
                                           const std::optional<QString>& origin) {
    if (!path || path->isEmpty()) return std::nullopt;
    if (path->startsWith(u"http"_s)) return *path;
    const QString from = origin ? *origin : contentBase(source);
    return from + *path + u"?X-Plex-Token="_s + queryValue(token(source));
}

// Like absPath, but the token is not put into the address.
std::optional<QString> PlexClient::artworkUrl(const IptvSource& source, const std::optional<QString>& path) {
    if (!path || path->isEmpty()) return std::nullopt;
    if (path->startsWith(u"http"_s)) return *path;
    return contentBase(source) + *path;
}

// Lists the preferred base first, then the source's own addresses without blanks or repeats.
// Repeats are found by exact text, so a preferred base equal to the only configured address leaves
// one candidate, and resolveReachableBase then needs no race.
QStringList PlexClient::identityCandidates(const IptvSource& source,
                                           const std::optional<QString>& preferredBase) {
    QStringList out;
    const QString preferred = normalizeMediaServerBase(preferredBase);
    if (!preferred.isEmpty()) out << preferred;
    for (const QString& c : source.serverUrlCandidates())
        if (!c.isEmpty() && !out.contains(c)) out << c;
    return out;
}

// Returns the body as UTF-8 for the JSON parser. It throws JsonFormatError when the header
// declares ASCII or a UTF charset and the bytes are not valid UTF-8; other bodies are read as
// Latin-1, where the byte E9 becomes C3 A9.
QByteArray PlexClient::jsonText(const QByteArray& body, const std::optional<QString>& contentType) {
    // Valid UTF-8 is UTF-8 whatever the header says.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(body);
    if (!utf8.hasError()) return body;
    QString charset;
    if (contentType) {
        for (const QString& param : contentType->split(u';')) {
            const QString p = param.trimmed();
            if (!p.startsWith(u"charset="_s, Qt::CaseInsensitive)) continue;
            // "charset=" is 8 characters long. For charset="ISO-8859-1" this leaves iso-8859-1,
            // without quotes and in lower case, ready for the comparisons below. If the parameter
            // is repeated, the last one holds.
            charset = p.mid(8).trimmed().remove(u'"').toLower();
        }
    }
    const bool ascii = charset == u"us-ascii"_s || charset == u"ascii"_s || charset == u"ansi_x3.4-1968"_s ||
                       charset == u"iso646-us"_s || charset == u"us"_s;
    if (ascii || charset.startsWith(u"utf"_s))
        throw JsonFormatError(u"The server's answer is not valid "_s + (ascii ? u"ASCII"_s : u"UTF-8"_s));
    // Latin-1, declared or not: every byte is a character.
    return QString::fromLatin1(body).toUtf8();
}

// Does not judge the status: a 404 comes back as an ordinary Answer, and each caller decides
// whether that means an error, an empty result or a default.
QCoro::Task<PlexClient::Answer> PlexClient::get(QString url, HttpHeaders headers, RequestContext context,
                                                std::optional<std::chrono::milliseconds> totalTimeout) {
    // The address is already percent-encoded by its builder, so it is parsed as encoded text.
    HttpRequest request = HttpRequest::get(QUrl::fromEncoded(url.toUtf8()), std::move(headers));
    request.totalTimeout = totalTimeout;
    request.context = context.withLabel(u"plex"_s);
    HttpClientPtr http = m_http;
    const HttpFullResponse full = co_await sendAndRead(http, std::move(request), kMaxBodyBytes);
    Answer answer;
    answer.status = full.head.statusCode;
    answer.body = full.body;
    answer.contentType = full.head.headers.value(u"Content-Type");
    co_return answer;
}

QCoro::Task<QString> PlexClient::resolveReachableBase(IptvSource source, std::optional<QString> preferredBase,
                                                      RequestContext context) {
    const QStringList candidates = identityCandidates(source, preferredBase);
    if (candidates.isEmpty()) throw ZelvError(u"Plex server URL required"_s);
    // A lone candidate is probed directly, so its failure reaches the caller as it is, without the
    // "Plex auth failed" wrapping of the race.
    if (candidates.size() == 1) {
        co_await probe(m_http, m_timers, candidates.first(), headers(source), context);
        co_return candidates.first();
    }
    auto state = std::make_shared<ProbeRace>();
    // The full count must stand before the first racer starts. Counted up one by one, a racer that
    // failed at once would bring it to zero and end the race before the others had begun.
    state->outstanding = int(candidates.size());
    for (const QString& candidate : candidates) {
        HttpHeaders h;
        // Missing credentials count as a lost probe. As the same source is used for each
        // candidate, the last pass brings the count to zero and the await below throws the wrapped
        // error.
        try {
            h = headers(source);
        } catch (...) {
            state->lastFailure = failureText(std::current_exception());
            if (--state->outstanding == 0)
                state->result.fail(
                    std::make_exception_ptr(ZelvError(u"Plex auth failed ("_s + state->lastFailure + u')')));
            continue;
        }
        // Started without waiting: the first to succeed settles the race, the others run out.
        race(state, m_http, m_timers, candidate, std::move(h), context);
    }
    const Promise<QString> result = state->result;
    co_return co_await result.future();
}

QCoro::Task<MediaServerSession> PlexClient::authenticateFast(IptvSource source, RequestContext context) {
    // A container size of 0 asks for no channels; the status alone shows whether the token is
    // accepted.
    const QString url = base(source) + u"/lineups/plex/channels?X-Plex-Container-Size=0"_s;
    const Answer answer = co_await get(url, headers(source), context);
    if (answer.status >= 400)
        throw ZelvError(u"Plex Live TV auth failed ("_s + QString::number(answer.status) + u')');
    co_return MediaServerSession{u"plex-fast"_s, token(source), source.name(), std::nullopt};
}

QCoro::Task<MediaServerSession> PlexClient::authenticate(IptvSource source,
                                                         std::optional<QString> preferredBase) {
    co_return co_await interactive<MediaServerSession>(
        [this, source, preferredBase](RequestContext c) { return authenticateIn(source, preferredBase, c); });
}

QCoro::Task<MediaServerSession>
PlexClient::authenticateIn(IptvSource source, std::optional<QString> preferredBase, RequestContext context) {
    if (isFastProvider(source)) co_return co_await authenticateFast(source, context);
    const QString reached = co_await resolveReachableBase(source, preferredBase, context);
    // The winner is stored before the session is returned, so calls that get only the source
    // already use the reachable address.
    rememberResolvedBase(source.id(), reached);
    co_return MediaServerSession{u"plex"_s, token(source), source.name(), reached};
}

} // namespace zelv
