/*
 * Signs a user in to a Plex account over HTTP, lists the account's servers, finds an address that
 * answers and reads the watchlist. Sign-in goes from createPin to waitForAuthToken, which polls
 * checkPin until a token arrives. That token opens listServers and fetchWatchlist, and a listed
 * server goes on to resolveReachableUrl. listServers reads one body twice, for the servers and for
 * the ranks of their connections, and the order it leaves is the order in which addresses are
 * tried. A sign-in keeps its state in its own coroutine, reached from outside through the wake
 * object.
 */
#include "services/media_servers/plex_account_client.h"

#include "base/json.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/promise.h"
#include "foundation/network/proxy_errors.h"
#include "services/media_servers/plex_client.h"
#include "services/media_servers/plex_client_p.h"
#include "services/media_servers/plex_service_settings.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// Used in the request headers and again in the sign-in address, so both name the same product.
const QString kProduct = u"ZELV"_s;
const QString kVersion = u"0.1.0"_s;
const QString kDevice = u"ZELV Android"_s;

// Form encoding: blanks are spared by the percent-encoding and then become "+". A real "+" is
// "%2B" by then, so the two stay apart: "a b+c" gives "a+b%2Bc".
QString formEncoded(const QString& text) {
    QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

QString accountBase() {
    return PlexServiceSettings::baseText(PlexServiceSettings::current().accountBase);
}

// Rethrows to find the type, so the pointer must hold an exception. ZelvError is caught first to
// use its own message, and the last branch covers whatever is neither type.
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

// Refuses arrays and plain values with JsonFormatError, so callers can read fields straight away.
JsonObject objectOf(const JsonDocument& doc) {
    if (!doc.root().isObject()) throw JsonFormatError(u"The Plex account answer is not a JSON object"_s);
    return doc.root().toObject();
}

// A connection's rank: local before remote, direct before relayed, IPv4 before IPv6, and plain
// HTTP only where the server allows it. A remote direct connection always ranks before a relay.
int connectionRank(const JsonObject& c, bool httpsRequired) {
    const bool local = c.value("local").toBool();
    const bool relay = c.value("relay").toBool();
    // The flag is accepted in either spelling.
    const bool ipv6 = c.value("IPv6").toBool() || c.value("ipv6").toBool();
    const QString protocol = c.value("protocol").isString() ? c.value("protocol").toString() : QString();
    // The lowest rank is tried first. A local direct address starts at 0, a remote direct one at
    // 20, a local relayed one at 40 and a remote relayed one at 60.
    int rank = (local ? 0 : 20) + (relay ? 40 : 0);
    if (ipv6) rank += 5;
    // A local HTTP address rises from 0 to 30 here and so falls behind a remote HTTPS one at 20.
    if (httpsRequired && protocol == u"http"_s) rank += 30;
    // Local HTTP at 0 goes before local HTTPS at 2. The step is smaller than the one for IPv6, so
    // HTTPS over IPv4 at 2 still beats HTTP over IPv6 at 5.
    if (!httpsRequired && protocol == u"https"_s && local) rank += 2;
    return rank;
}

} // namespace

// A PlexConnection does not carry the relay, IPv6 and protocol fields, so the ranks are worked out
// from the body again and matched by client identifier and address. The body must be the text the
// servers were read from.
void PlexAccountHttpClient::rankConnections(const QByteArray& body, QList<PlexServerResource>& servers) {
    const JsonDocument doc = JsonDocument::parse(body);
    JsonArray devices;
    if (doc.root().isArray()) {
        devices = doc.root().toArray();
    } else if (doc.root().isObject()) {
        const JsonObject top = doc.root().toObject();
        const JsonValue inner = top.value("MediaContainer");
        devices = (inner.isObject() ? inner.toObject() : top).value("Device").toArray();
    }
    // The rank of each address as its server lists it.
    QHash<QString, QHash<QString, int>> ranks;
    for (const JsonValue& d : devices) {
        if (!d.isObject()) continue;
        const JsonObject device = d.toObject();
        const JsonValue id = device.value("clientIdentifier");
        const QString key = id.isMissingOrNull() ? QString() : id.textForm();
        const bool https = device.value("httpsRequired").toBool();
        // This refers into ranks, so nothing may be added to ranks while the connections below are
        // read.
        QHash<QString, int>& byUri = ranks[key];
        for (const JsonValue& c : device.value("connections").toArray()) {
            if (!c.isObject()) continue;
            const JsonValue uri = c.toObject().value("uri");
            // The first listing of an address sets its rank, and repeats are ignored. The address
            // is used as the server wrote it, which is also how PlexConnection holds it; a
            // normalized key would not match.
            if (!uri.isMissingOrNull() && !byUri.contains(uri.textForm()))
                byUri.insert(uri.textForm(), connectionRank(c.toObject(), https));
        }
    }
    for (PlexServerResource& server : servers) {
        // A server without an entry gets an empty table. Every address then ranks 0 and the stable
        // sort leaves the order alone.
        const QHash<QString, int> byUri = ranks.value(server.clientIdentifier);
        std::stable_sort(server.connections.begin(), server.connections.end(),
                         [&](const PlexConnection& a, const PlexConnection& b) {
                             return byUri.value(a.uri) < byUri.value(b.uri);
                         });
    }
}

PlexAccountHttpClient::PlexAccountHttpClient(HttpClientPtr http, TimerSource& timers)
    : m_http(std::move(http)), m_timers(timers) {}

// The token is added only when there is one, because the two PIN requests are sent before the
// account has given any.
HttpHeaders PlexAccountHttpClient::headers(const QString& clientIdentifier,
                                           const std::optional<QString>& token) {
    HttpHeaders h{{u"Accept"_s, u"application/json"_s}, {u"X-Plex-Product"_s, kProduct},
                  {u"X-Plex-Version"_s, kVersion},      {u"X-Plex-Client-Identifier"_s, clientIdentifier},
                  {u"X-Plex-Device"_s, kDevice},        {u"X-Plex-Device-Name"_s, kDevice},
                  {u"X-Plex-Platform"_s, u"Android"_s}, {u"X-Plex-Provides"_s, u"player"_s}};
    if (token && !token->isEmpty()) h.add(u"X-Plex-Token"_s, *token);
    return h;
}

// The parameters stand behind "#", in the fragment, which a browser keeps for the page's script
// and does not send with the request. Names are encoded too, so "context[device][product]" becomes
// "context%5Bdevice%5D%5Bproduct%5D". A parameter with an empty value is written as its name
// alone.
QString PlexAccountHttpClient::signInUrl(const QString& clientIdentifier, const QString& code) {
    const auto pair = [](const QString& k, const QString& v) {
        return v.isEmpty() ? formEncoded(k) : formEncoded(k) + u'=' + formEncoded(v);
    };
    return PlexServiceSettings::baseText(PlexServiceSettings::current().signInPage) + u"/auth#?"_s +
           pair(u"clientID"_s, clientIdentifier) + u'&' + pair(u"code"_s, code) + u'&' +
           pair(u"context[device][product]"_s, kProduct);
}

QCoro::Task<PlexPinRequest> PlexAccountHttpClient::createPin(QString clientIdentifier) {
    HttpRequest request = HttpRequest::post(QUrl(accountBase() + u"/api/v2/pins?strong=true"_s), QByteArray(),
                                            headers(clientIdentifier));
    const HttpFullResponse full = co_await sendAndRead(m_http, std::move(request), kMaxBodyBytes);
    if (full.head.statusCode >= 400)
        throw ZelvError(u"Plex PIN failed ("_s + QString::number(full.head.statusCode) + u')');
    const JsonDocument doc =
        JsonDocument::parse(PlexClient::jsonText(full.body, full.head.headers.value(u"Content-Type")));
    const JsonObject pin = objectOf(doc);
    const JsonValue id = pin.value("id");
    const QString code = pin.value("code").isString() ? pin.value("code").toString() : QString();
    // Polling needs both the id and the code, so an answer without a numeric id or with an empty
    // code fails here and not at the first poll.
    if (!id.isNumber() || code.isEmpty()) throw ZelvError(u"Plex PIN response incomplete"_s);
    // The client identifier travels with the PIN, so checkPin sends the same one that asked for
    // it.
    co_return PlexPinRequest{QString::number(id.toInt()), code, clientIdentifier,
                             signInUrl(clientIdentifier, code)};
}

// Asks once. None means the PIN has no token yet and can be asked again, while an HTTP error
// status or an unreadable answer throws.
QCoro::Task<std::optional<QString>> PlexAccountHttpClient::checkPin(PlexPinRequest pin) {
    const QString url = accountBase() + u"/api/v2/pins/"_s +
                        QString::fromLatin1(QUrl::toPercentEncoding(pin.id)) + u"?code="_s +
                        formEncoded(pin.code);
    const HttpFullResponse full =
        co_await sendAndRead(m_http, HttpRequest::get(QUrl(url), headers(pin.clientId)), kMaxBodyBytes);
    if (full.head.statusCode >= 400)
        throw ZelvError(u"Plex PIN check failed ("_s + QString::number(full.head.statusCode) + u')');
    const JsonDocument doc =
        JsonDocument::parse(PlexClient::jsonText(full.body, full.head.headers.value(u"Content-Type")));
    const JsonValue token = objectOf(doc).value("authToken");
    if (token.isString() && !token.toString().isEmpty()) co_return token.toString();
    co_return std::nullopt;
}

QCoro::Task<QString> PlexAccountHttpClient::waitForAuthToken(PlexPinRequest pin,
                                                             std::function<bool()> cancelled,
                                                             std::shared_ptr<PlexAuthWake> wake) {
    // A nudge ends the wait in progress, or the next one when none is waiting.
    // The wait ends on the next pass of the loop, so nudges in a row end one wait.
    struct WakeState {
        // The wait in progress, empty while a poll runs. Copies of the promise stand for the same
        // wait, so the timer and a nudge can both end it.
        std::optional<Promise<>> pending;
        // Remembers a nudge that found no wait, so that the next wait is skipped.
        bool nudged = false;
        // Set once the end of the current wait is queued, which keeps further nudges from queueing
        // it again.
        bool posted = false;
    };
    auto state = std::make_shared<WakeState>();
    if (wake) {
        // The callback shares ownership of the state instead of pointing into the coroutine's
        // frame.
        wake->onNudge = [state] {
            state->nudged = true;
            if (!state->pending || state->pending->isCompleted() || state->posted) return;
            state->posted = true;
            // Because the completion is queued, the coroutine does not resume inside nudge(),
            // where stop() could clear the very function that is running.
            postToCurrentLoop([pending = *state->pending]() mutable {
                if (!pending.isCompleted()) pending.complete();
            });
        };
    }
    const Clock& clock = m_timers.clock();
    // Counted on the monotonic clock, so setting the device's time neither shortens nor extends
    // the sign-in.
    const int64_t deadline = clock.monotonicMicros() +
                             std::chrono::duration_cast<std::chrono::microseconds>(kSignInDeadline).count();
    // Unhooks the callback. Each co_return and throw below calls this first, and a new way out of
    // the loop has to do the same, or the wake object keeps a callback into a finished sign-in.
    const auto stop = [&] {
        if (wake) wake->onNudge = {};
    };
    while (true) {
        // Looked at between polls only, so a request already on its way is still allowed to bring
        // the token.
        if (clock.monotonicMicros() >= deadline) {
            stop();
            throw ZelvError(u"Plex sign-in timed out"_s);
        }
        if (cancelled && cancelled()) {
            stop();
            throw ZelvError(u"Plex sign-in cancelled"_s);
        }
        try {
            if (std::optional<QString> token = co_await checkPin(pin)) {
                stop();
                co_return *token;
            }
        } catch (...) {
            // A dropped link is asked again at the next poll; anything else ends the sign-in.
            if (!isTransientNetworkError(std::current_exception())) {
                stop();
                throw;
            }
        }
        // A nudge came in during the poll, so the next poll follows at once without a wait.
        if (state->nudged) {
            state->nudged = false;
        } else {
            Promise<> pending;
            // Must be stored before the await, or a nudge would find no wait to end.
            state->pending = pending;
            // A nudge may have ended the wait already, and a promise is completed once, hence the
            // check.
            std::unique_ptr<LoopTimer> timer = m_timers.newTimer([pending]() mutable {
                if (!pending.isCompleted()) pending.complete();
            });
            timer->start(kPollInterval, false);
            co_await pending.future();
            // After a nudge the timer is still running and has to be stopped.
            timer->stop();
            state->pending.reset();
            state->posted = false;
            // The nudge that ended this wait is used up. Left set, it would make the next round
            // skip its wait as well.
            state->nudged = false;
        }
        // Checked before the loop comes back to the deadline, so a cancel during the wait is
        // reported as cancelled even if the time has run out too.
        if (cancelled && cancelled()) {
            stop();
            throw ZelvError(u"Plex sign-in cancelled"_s);
        }
    }
}

QCoro::Task<QList<PlexServerResource>> PlexAccountHttpClient::listServers(QString accountToken,
                                                                          QString clientIdentifier) {
    const QString url = accountBase() + u"/api/v2/resources?includeHttps=1&includeRelay=1"_s;
    const HttpFullResponse full = co_await sendAndRead(
        m_http, HttpRequest::get(QUrl(url), headers(clientIdentifier, accountToken)), kMaxBodyBytes);
    if (full.head.statusCode >= 400)
        throw ZelvError(u"Plex servers failed ("_s + QString::number(full.head.statusCode) + u')');
    // Kept as a variable because both the server list and the ranking read this same text.
    const QByteArray text = PlexClient::jsonText(full.body, full.head.headers.value(u"Content-Type"));
    QList<PlexServerResource> servers = serversFromResources(text);
    rankConnections(text, servers);
    co_return servers;
}

// Keeps the ranked order and drops addresses that normalize to nothing. Normalizing waits until
// here because the ranks are matched by the address as listed.
QStringList PlexAccountHttpClient::orderedConnectionUris(const PlexServerResource& server) {
    QStringList out;
    for (const PlexConnection& c : server.connections)
        if (const QString uri = normalizeMediaServerBase(c.uri); !uri.isEmpty()) out << uri;
    return out;
}

// Tries the addresses one after another, so a better ranked one that answers wins even if a later
// one is faster. It throws when there is no usable address or when none answers, with the last
// failure in the message.
QCoro::Task<std::optional<QString>> PlexAccountHttpClient::resolveReachableUrl(PlexServerResource server,
                                                                               QString clientIdentifier) {
    const QStringList uris = orderedConnectionUris(server);
    if (uris.isEmpty()) throw ZelvError(u"No connections listed for "_s + server.name);
    QString last;
    for (const QString& uri : uris) {
        try {
            HttpRequest request =
                HttpRequest::get(QUrl(uri + u"/identity"_s), headers(clientIdentifier, server.accessToken));
            // The time limit applies to each address, so a server with several dead addresses
            // takes several limits to fail.
            const HttpFullResponse full = co_await plex_detail::readWithin(
                m_http, std::move(request), m_timers, kProbeTimeout, 1024 * 1024);
            // A status from 400 up counts as no answer, and the next address is tried.
            if (full.head.statusCode < 400) co_return uri;
            last = u"HTTP "_s + QString::number(full.head.statusCode);
        } catch (...) {
            last = failureText(std::current_exception());
        }
    }
    // Reads like "Could not reach Attic (HTTP 503)".
    throw ZelvError(u"Could not reach "_s + server.name +
                    (last.isEmpty() ? QString() : u" ("_s + last + u')'));
}

// Turns one watchlist entry into a hit, or into none when it lacks a key or title or is neither a
// film nor a show. An episode is turned into its show.
std::optional<PlexWatchlistHit> PlexAccountHttpClient::watchlistHitFromMeta(const JsonObject& entry) {
    const auto text = [&](std::string_view key) {
        const JsonValue v = entry.value(key);
        return v.isMissingOrNull() ? QString() : v.textForm().trimmed();
    };
    QString type = text("type");
    QString key = text("ratingKey");
    QString title = entry.optString("title").value_or(QString()).trimmed();
    std::optional<QString> art = entry.optString("thumb");
    if (!art) art = entry.optString("art");
    if (type == u"episode"_s) {
        // Episodes of one show get the same key here, which lets fetchWatchlist keep the show
        // once. Where a show field is missing, the episode's own value stays.
        if (!entry.value("grandparentRatingKey").isMissingOrNull()) key = text("grandparentRatingKey");
        if (const std::optional<QString> show = entry.optString("grandparentTitle")) title = show->trimmed();
        // The show's picture is preferred, then the one from "parentThumb", and otherwise the
        // episode's own art is kept.
        if (std::optional<QString> poster = entry.optString("grandparentThumb"))
            art = poster;
        else if (std::optional<QString> parent = entry.optString("parentThumb"))
            art = parent;
        type = u"show"_s;
    }
    if (key.isEmpty() || title.isEmpty() || (type != u"movie"_s && type != u"show"_s)) return std::nullopt;
    PlexWatchlistHit hit;
    hit.ratingKey = key;
    hit.title = title;
    hit.isShow = type == u"show"_s;
    hit.year = entry.optInt("year");
    for (const JsonValue& g : entry.value("Guid").toArray()) {
        if (!g.isObject()) continue;
        const JsonValue idValue = g.toObject().value("id");
        const QString id = idValue.isMissingOrNull() ? QString() : idValue.textForm();
        if (id.startsWith(u"tmdb://"_s)) {
            bool ok = false;
            const qlonglong n = id.mid(7).toLongLong(&ok);
            hit.tmdbId = ok ? std::optional<int64_t>(n) : std::nullopt;
        } else if (id.startsWith(u"imdb://"_s)) {
            hit.imdbId = id.mid(7);
        }
    }
    std::optional<int64_t> when = entry.optInt("watchlistedAt");
    if (!when) when = entry.optInt("addedAt");
    // Numbers up to 20,000,000,000 are taken as seconds and larger ones as milliseconds:
    // 1,700,000,000 becomes 1,700,000,000,000. Zero and negative values leave the time unset.
    if (when && *when >= 1)
        hit.watchlistedAt = DateTime::fromMillis(*when <= 20'000'000'000LL ? *when * 1000 : *when, true);
    // A path relative to a server is left out, since the hit has no base to resolve it against.
    if (art && art->startsWith(u"http"_s)) hit.artUrl = *art;
    return hit;
}

QCoro::Task<QList<PlexWatchlistHit>> PlexAccountHttpClient::fetchWatchlist(QString accountToken,
                                                                           QString clientIdentifier) {
    QList<PlexWatchlistHit> hits;
    const QString token = accountToken.trimmed();
    if (token.isEmpty()) co_return hits;
    const PlexServiceSettings& settings = PlexServiceSettings::current();
    HttpHeaders h = headers(clientIdentifier, token);
    h.add(u"X-Plex-Provider-Version"_s, u"6.5.0"_s);
    h.add(u"X-Plex-Model"_s, u"hosted"_s);
    h.add(u"Origin"_s, settings.webWatchOrigin);
    h.add(u"Referer"_s, settings.webWatchOrigin + u'/');
    // Keys seen on all pages so far, so a title that turns up again on a later page is not added
    // twice.
    QSet<QString> keys;
    int64_t start = 0;
    while (hits.size() < kMaxWatchlistHits) {
        // The last page asks only for what still fits under the limit.
        const int size = std::min<int>(kWatchlistPage, kMaxWatchlistHits - int(hits.size()));
        const QString url = PlexServiceSettings::baseText(settings.discoverBase) +
                            u"/library/sections/watchlist/all?includeCollections=0&includeExternalMedia=1"_s +
                            u"&X-Plex-Container-Start="_s + QString::number(start) +
                            u"&X-Plex-Container-Size="_s + QString::number(size);
        const HttpFullResponse full =
            co_await sendAndRead(m_http, HttpRequest::get(QUrl(url), h), kMaxBodyBytes);
        if (full.head.statusCode >= 400)
            throw ZelvError(u"Plex watchlist failed ("_s + QString::number(full.head.statusCode) + u')');
        int raw = 0;
        std::optional<int64_t> total;
        {
            std::optional<JsonDocument> doc;
            try {
                doc = JsonDocument::parse(
                    PlexClient::jsonText(full.body, full.head.headers.value(u"Content-Type")));
            } catch (const JsonFormatError&) {
                // An unreadable page ends the listing and keeps the hits found so far, whereas an
                // HTTP error status above throws and gives none.
                doc.reset();
            }
            if (!doc || !doc->root().isObject()) break;
            const JsonObject top = doc->root().toObject();
            const JsonValue inner = top.value("MediaContainer");
            const JsonObject c = inner.isObject() ? inner.toObject() : top;
            total = c.value("totalSize").isNumber() ? std::optional<int64_t>(c.value("totalSize").toInt())
                                                    : std::nullopt;
            for (const JsonValue& e : c.value("Metadata").toArray()) {
                // Counts entries that are skipped below as well, because the next start is an
                // offset into the server's list. Counting hits alone would fetch some entries
                // again.
                ++raw;
                if (!e.isObject()) continue;
                try {
                    // The limit is checked again for a server that sends more entries than it was
                    // asked for.
                    if (std::optional<PlexWatchlistHit> hit = watchlistHitFromMeta(e.toObject());
                        hit && !keys.contains(hit->ratingKey) && hits.size() < kMaxWatchlistHits) {
                        keys.insert(hit->ratingKey);
                        hits.append(*hit);
                    }
                } catch (const JsonFormatError&) {
                    // One entry written wrongly; the others count.
                }
            }
        }
        start += raw;
        // An empty or short page is the last one. The total, when given, saves one request: with
        // 100 titles in pages of 50, start reaches 100 after the second page and no empty third
        // page is fetched.
        if (raw == 0 || raw < size || (total && start >= *total)) break;
    }
    co_return hits;
}

} // namespace zelv
