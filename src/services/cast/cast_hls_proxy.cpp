/*
 * Hands a receiver either the stream's own URL or one on a small LAN server, then answers the
 * requests that follow. startFor decides, binds the server and publishes the root target; handle
 * checks method, peer and id, and relay fetches upstream and either streams the body through or
 * rewrites it as a playlist. Rewriting publishes the URIs it meets, so the id tables grow as the
 * receiver walks from playlist to segments. stop clears those tables; the idle timer runs it
 * unless touch restarts the countdown.
 */
#include "services/cast/cast_hls_proxy.h"

#include "foundation/async/timer_source.h"
#include "services/cast/cast_mime.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zelv {

namespace {

// Five redirects are followed; a sixth redirect answer, seen at hop 5, makes openUpstream throw.
constexpr int kMaxRedirects = 5;
constexpr qsizetype kPeekBytes = 64 * 1024;
const QByteArray kPlaylistType = "application/vnd.apple.mpegurl";

bool liveOrTimeshift(const QString& url) {
    const QString s = url.toLower();
    return s.contains(u"/live/") || s.contains(u"/timeshift/");
}

// Invalid sequences turn into replacement characters instead of an error, so media bytes can be
// tested as text too. The decoder also drops a leading byte order mark, which would otherwise hide
// "#EXTM3U" from startsLikePlaylist.
QString lossyUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

bool startsLikePlaylist(const QByteArray& bytes) {
    return lossyUtf8(bytes.left(16)).startsWith(u"#EXTM3U");
}

// The chunks already read, then the rest of the upstream body.
class PrefixedStream final : public HttpBodyStream {
public:
    PrefixedStream(QByteArray head, std::shared_ptr<HttpBodyStream> rest)
        : m_head(std::move(head)), m_rest(std::move(rest)) {}
    QCoro::Task<std::optional<QByteArray>> next() override {
        // The exchange empties m_head as it hands it over, so the held bytes go out exactly once.
        // An empty head falls through to the rest instead of producing an empty chunk.
        if (!m_head.isEmpty()) co_return std::exchange(m_head, QByteArray());
        if (!m_rest) co_return std::nullopt;
        co_return co_await m_rest->next();
    }
    void cancel() override {
        if (m_rest) m_rest->cancel();
    }

private:
    QByteArray m_head;
    std::shared_ptr<HttpBodyStream> m_rest;
};

// Four 32-bit words are 16 bytes, which base64 without padding writes as 22 characters.
QString randomId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

bool needsLanProxy(const QString& url) {
    if (looksLikeLoopbackUrl(url) || looksLikeHlsUrl(url) || looksLikeMpegTsUrl(url)) return true;
    if (liveOrTimeshift(url)) return true;
    if (isHttpCastableUrl(url)) return !isPrivateLanHttpUrl(url);
    return false;
}

QString proxyFilename(const QUrl& target, const std::optional<QString>& fileName) {
    const QString h = fileName.value_or(QString()).toLower();
    const QString p = target.path().toLower();
    const auto by = [&](const char16_t* ext) {
        // The file name has to end in the extension, but the path may hold it anywhere, so
        // "/a.mkv/stream" still gives "v.mkv".
        return h.endsWith(QStringView(ext)) || p.contains(QStringView(ext));
    };
    if (by(u".m3u8")) return u"playlist.m3u8"_s;
    if (by(u".m2ts")) return u"seg.m2ts"_s;
    if (by(u".mts")) return u"seg.mts"_s;
    // An end match on both sides, unlike the others: ".ts" is short enough to turn up inside
    // longer names such as "a.tst.mp4".
    if (p.endsWith(u".ts") || h.endsWith(u".ts")) return u"seg.ts"_s;
    if (by(u".webm")) return u"v.webm"_s;
    if (by(u".mkv")) return u"v.mkv"_s;
    return u"v.mp4"_s;
}

QString rewriteHlsPlaylist(const QString& text, const QUrl& base,
                           const std::function<QString(const QUrl&)>& map) {
    static const QRegularExpression kUri(u"URI=\"([^\"]*)\""_s, QRegularExpression::CaseInsensitiveOption);
    QString normalised = text;
    normalised.replace(u"\r\n"_s, u"\n"_s);
    // Lone CRs are converted after the CRLF pairs; the other way round, each CRLF would become two
    // line ends and add blank lines.
    normalised.replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    const auto mapped = [&](const QString& uri) {
        return map(base.resolved(QUrl(uri.trimmed(), QUrl::TolerantMode)));
    };
    for (QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        if (!trimmed.startsWith(u'#')) {
            line = mapped(trimmed);
            continue;
        }
        // Most tags (#EXTINF) name no URI: no pattern to run.
        if (!trimmed.contains(u"uri=", Qt::CaseInsensitive)) {
            line = trimmed;
            continue;
        }
        QString out;
        // End of the previous match. The text between matches is copied as it stands, so the tag's
        // other attributes survive, and a tag may carry several URIs.
        qsizetype last = 0;
        for (auto it = kUri.globalMatch(trimmed); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(trimmed).mid(last, m.capturedStart() - last);
            // An empty URI="" is kept: resolved against base it would point at the playlist
            // itself.
            out += m.captured(1).isEmpty() ? m.captured(0) : u"URI=\""_s + mapped(m.captured(1)) + u'"';
            last = m.capturedEnd();
        }
        out += QStringView(trimmed).mid(last);
        line = out;
    }
    return lines.join(u'\n');
}

QString inspectHlsPlaylist(const QString& text) {
    const QString s = text.toLower();
    if (s.contains(u"#ext-x-map")) return u"fmp4"_s;
    for (const QString& raw : s.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.contains(u".m4s") || line.contains(u".cmfv") || line.contains(u".mp4")) return u"fmp4"_s;
    }
    // Also the answer for empty text and for a master playlist that lists only other playlists.
    return u"ts"_s;
}

QString wrapMpegTsAsHlsPlaylist(bool live, const QUrl& segment) {
    // The target duration may not be shorter than an entry, so the 10800 here and the 10800.0 in
    // EXTINF have to change together.
    QString out = u"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10800\n#EXT-X-MEDIA-SEQUENCE:0\n"_s;
    if (!live) out += u"#EXT-X-PLAYLIST-TYPE:VOD\n"_s;
    out += u"#EXTINF:10800.0,\n"_s + segment.toString(QUrl::FullyEncoded) + u'\n';
    // Without the end tag a player takes the playlist as still growing and keeps reloading it,
    // which is what the live variant wants.
    if (!live) out += u"#EXT-X-ENDLIST\n"_s;
    return out;
}

CastHlsProxy::CastHlsProxy(CastHlsProxyOptions options) : m_options(std::move(options)) {}

CastHlsProxy::~CastHlsProxy() {
    stop();
}

std::optional<QString> CastHlsProxy::lanAddress() const {
    if (!m_lan) return std::nullopt;
    return m_lan->text();
}

void CastHlsProxy::stop() {
    m_idle.reset();
    if (m_server) m_server->close();
    m_server.reset();
    m_port = 0;
    // Cleared so that the next startFor asks for the address again and notices a changed network.
    // m_segmentFormat is kept, since it describes the last stream published rather than the
    // server.
    m_lan.reset();
    m_byId.clear();
    m_idOf.clear();
    m_order.clear();
    m_loopbackRoot = false;
    m_root.clear();
}

void CastHlsProxy::touch() {
    if (m_idle) m_idle->start(m_options.idleStop, false);
}

QString CastHlsProxy::publish(const QUrl& target) {
    // The same URL keeps its id, so a live playlist fetched again and again yields the same
    // segment URLs and adds only its new segments to the tables.
    if (const auto it = m_idOf.constFind(target); it != m_idOf.constEnd()) return *it;
    const QString id = randomId();
    m_byId.insert(id, Target{target});
    m_idOf.insert(target, id);
    m_order.push_back(id);
    // The three containers must stay in step: each id in m_order has one entry in m_byId and one
    // in m_idOf. The 20001st id pushes out the oldest.
    while (m_order.size() > size_t(kMaxIds)) {
        const QString oldest = m_order.front();
        m_order.pop_front();
        // Needs the URL stored in m_byId, so it comes before the removal there.
        m_idOf.remove(m_byId.value(oldest).url);
        m_byId.remove(oldest);
    }
    return id;
}

std::optional<QUrl> CastHlsProxy::lookup(const QString& id) const {
    const auto it = m_byId.constFind(id);
    if (it == m_byId.constEnd()) return std::nullopt;
    return it->url;
}

// Needs m_lan and m_port, which startFor sets before it builds the first URL. Calling it publishes
// the target as a side effect.
QString CastHlsProxy::relayText(const QUrl& target, const std::optional<QString>& fileName) {
    // Ids are URL-safe base64 and names plain: nothing to encode.
    return u"http://"_s + m_lan->text() + u':' + QString::number(m_port) + u"/u/"_s + publish(target) + u'/' +
           proxyFilename(target, fileName);
}

QUrl CastHlsProxy::relayUrl(const QUrl& target, const std::optional<QString>& fileName) {
    return QUrl(relayText(target, fileName));
}

QCoro::Task<std::optional<QString>> CastHlsProxy::startFor(QString url, std::optional<QString> fileName,
                                                           bool force, bool live, QHostAddress receiver) {
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || (target.scheme() != u"http" && target.scheme() != u"https"))
        co_return std::nullopt;
    if (!force && !needsLanProxy(url)) {
        // A direct stream has no known segment format, so the value of an earlier one must not
        // linger. A server already running for that earlier stream is left alone.
        m_segmentFormat.reset();
        co_return url;
    }
    if (!m_lan) m_lan = m_options.lanAddress ? m_options.lanAddress() : std::nullopt;
    if (!m_lan) co_return std::nullopt;
    // A URL this server already hands out goes back unchanged; publishing it would make the proxy
    // fetch from itself.
    if (m_server && target.host() == m_lan->text() && target.port() == m_port) co_return url;
    if (!m_server) {
        LocalHttpServerOptions o;
        o.address = *m_lan;
        o.timers = m_options.timers;
        // Receivers open several range requests at once.
        o.maxConnections = 32;
        // Held in a local until listen has succeeded: if that throws, m_server stays null,
        // running() stays false and the next call tries again from the start.
        auto server = std::make_unique<LocalHttpServer>(
            o, [this](LocalHttpRequest request) { return handle(std::move(request)); });
        if (m_options.firstPort > 0)
            server->listen(m_options.firstPort, 20);
        else
            server->listen(0, 1);
        m_port = server->port();
        m_server = std::move(server);
        TimerSource& timers = m_options.timers ? *m_options.timers : TimerSource::system();
        m_idle = timers.newTimer([this] { stop(); });
    }
    // The proxy serves one receiver at a time. A call for another device replaces this address,
    // and handle then answers 403 to the former one, although the ids already published stay in
    // the tables.
    m_receiver = receiver;
    m_loopbackRoot = looksLikeLoopbackUrl(url);
    m_root = target;
    touch();
    m_segmentFormat.reset();
    // Raw MPEG-TS takes two steps: the receiver gets /ts/<id>/playlist.m3u8, and the playlist
    // handle generates there has one entry, /u/<id>/seg.ts or similar, under the same id.
    if (looksLikeMpegTsUrl(url)) {
        m_segmentFormat = u"ts"_s;
        QUrl wrapper;
        wrapper.setScheme(u"http"_s);
        wrapper.setHost(m_lan->text());
        wrapper.setPort(m_port);
        wrapper.setPath(u"/ts/"_s + publish(target) + u"/playlist.m3u8"_s);
        if (live) wrapper.setQuery(u"live=1"_s);
        co_return wrapper.toString(QUrl::FullyEncoded);
    }
    // Built before the await below: a stop() during the peek clears m_lan, which relayText
    // dereferences.
    const QUrl relay = relayUrl(target, fileName);
    if (looksLikeHlsUrl(url)) m_segmentFormat = co_await peekFormat(target);
    co_return relay.toString(QUrl::FullyEncoded);
}

QCoro::Task<QString> CastHlsProxy::peekFormat(QUrl url) {
    try {
        const HttpResponse head = co_await openUpstream(u"GET"_s, url, {});
        QByteArray held;
        while (std::optional<QByteArray> chunk = co_await head.body->next()) {
            // A chunk that would pass the limit is dropped whole, not cut: with 60 KiB held, an 8
            // KiB chunk ends the loop and the 60 KiB are inspected.
            if (held.size() + chunk->size() <= kPeekBytes)
                held += *chunk;
            else {
                head.body->cancel();
                break;
            }
        }
        co_return inspectHlsPlaylist(lossyUtf8(held));
    } catch (const std::exception&) {
        // A failed peek costs only the format: startFor still returns the relay URL, and the
        // receiver's own request meets the upstream error.
        co_return u"ts"_s;
    }
}

QCoro::Task<HttpResponse> CastHlsProxy::openUpstream(QString method, QUrl target, QByteArray range) {
    if (!m_options.upstream) throw std::runtime_error("no upstream client");
    const HttpClientPtr client = m_options.upstream;
    for (int hop = 0;; ++hop) {
        // Hop by hop, so a public stream cannot redirect the receiver into this machine.
        if (looksLikeLoopbackUrl(target.toString()) && !m_loopbackRoot)
            throw std::runtime_error("a redirect into loopback");
        HttpRequest request;
        request.method = method;
        request.url = target;
        request.followRedirects = false;
        request.headers.set(u"User-Agent"_s, kCastProxyUserAgent);
        if (!range.isEmpty()) request.headers.set(u"Range"_s, QString::fromLatin1(range));
        request.headTimeout = std::chrono::seconds(15);
        // Mostly films and segments.
        request.largeBody = true;
        request.context = RequestContext().withLabel(u"cast-proxy"_s);
        HttpResponse response = co_await client->send(std::move(request));
        const std::optional<QString> location = response.headers.value(u"Location");
        // Only a 3xx with a Location is followed; a 304, which normally has none, goes back to the
        // caller as the answer.
        if (response.statusCode < 300 || response.statusCode > 399 || !location) co_return response;
        if (response.body) response.body->cancel();
        if (hop >= kMaxRedirects) throw std::runtime_error("too many redirects");
        // A relative Location is resolved against the current hop, not the first URL. The new
        // target then passes the loopback test at the top of the loop before anything is sent to
        // it.
        target = target.resolved(QUrl(*location));
        if (target.scheme() != u"http" && target.scheme() != u"https")
            throw std::runtime_error("bad redirect");
    }
}

// The callback publishes every URI it maps, which is how segments and nested playlists become
// reachable. No upstream length is carried over, because the rewritten text differs in size.
LocalHttpResponse CastHlsProxy::rewritten(int status, const QByteArray& bytes, const QUrl& base) {
    LocalHttpResponse r;
    r.status = status;
    r.contentType = kPlaylistType;
    r.body = rewriteHlsPlaylist(lossyUtf8(bytes), base, [this](const QUrl& uri) {
                 return relayText(uri, std::nullopt);
             }).toUtf8();
    return r;
}

QCoro::Task<LocalHttpResponse> CastHlsProxy::handle(LocalHttpRequest request) {
    touch();
    if (request.method == "OPTIONS") {
        LocalHttpResponse r;
        r.status = 204;
        co_return r;
    }
    if (request.method != "GET" && request.method != "HEAD")
        co_return LocalHttpResponse::text(405, "Method not allowed");
    bool ok = false;
    const quint32 peer = request.peer.toIPv4Address(&ok);
    if (!ok || m_receiver.isNull() || QHostAddress(peer) != m_receiver)
        co_return LocalHttpResponse::text(403, "Forbidden");
    const QStringList segments = request.path.split(u'/', Qt::SkipEmptyParts);
    // "/u/<id>/seg.ts" splits into "u", the id and the name. Only the first two choose what is
    // served; the name merely helps relay pick a content type.
    if (segments.size() < 2 || (segments[0] != u"u" && segments[0] != u"ts"))
        co_return LocalHttpResponse::text(400, "Bad request");
    const std::optional<QUrl> target = lookup(segments[1]);
    if (!target) co_return LocalHttpResponse::text(404, "Not found");
    // Rewriting publishes whatever a playlist names, so a public playlist can put a loopback URI
    // in the tables; it is refused here, before any fetch.
    if (looksLikeLoopbackUrl(target->toString()) && !m_loopbackRoot)
        co_return LocalHttpResponse::text(404, "Not found");
    if (segments[0] == u"ts") {
        const bool live = request.query.queryItemValue(u"live"_s) == u"1";
        LocalHttpResponse r;
        r.contentType = kPlaylistType;
        r.body = wrapMpegTsAsHlsPlaylist(live, relayUrl(*target, std::nullopt)).toUtf8();
        if (request.method == "HEAD") {
            // Taken before the body is cleared, so HEAD reports the length a GET would deliver.
            r.contentLength = r.body.size();
            r.body.clear();
        }
        co_return r;
    }
    try {
        co_return co_await relay(std::move(request), *target);
    } catch (const std::exception&) {
        // Catches what openUpstream throws, such as a refused redirect, as well as an oversized
        // playlist in relay.
        co_return LocalHttpResponse::text(502, "Bad gateway");
    }
}

QCoro::Task<LocalHttpResponse> CastHlsProxy::relay(LocalHttpRequest request, QUrl target) {
    if (!m_options.upstream || !m_server) co_return LocalHttpResponse::text(503, "Unavailable");
    const QString method = QString::fromLatin1(request.method);
    HttpResponse up = co_await openUpstream(method, target, request.header("range"));
    LocalHttpResponse r;
    // Passed through unchanged, so a 206 for the forwarded Range reaches the receiver together
    // with its Content-Range.
    r.status = up.statusCode;
    const QString type = up.headers.value(u"Content-Type").value_or(QString());
    r.contentType = type.toUtf8();
    // The stream handed to the receiver, when its server names no type or only a generic one,
    // gets the type of the container its file name names, as the receiver's metadata did: a
    // renderer that checks the type before it plays (Rygel does, with a HEAD) refuses
    // application/octet-stream.
    const QString named = guessCastContentType(request.path.section(u'/', -1));
    // Playlist names are left out: rewritten sets that type itself once the body is taken as a
    // playlist.
    if (target == m_root && up.statusCode >= 200 && up.statusCode <= 299 &&
        (type.isEmpty() || type.toLower().contains(u"octet-stream")) && !named.contains(u"mpegurl"))
        r.contentType = named.toUtf8();
    if (const auto range = up.headers.value(u"Content-Range"))
        r.headers.append(std::pair<QByteArray, QByteArray>("Content-Range", range->toUtf8()));
    r.headers.append(std::pair<QByteArray, QByteArray>("Accept-Ranges", "bytes"));
    const QString targetText = target.toString();
    if (method == u"HEAD") {
        r.contentLength = up.contentLength.value_or(0);
        if (up.body) up.body->cancel();
        co_return r;
    }
    // Tested before the playlist rules, so a "/live/" path ending in ".ts" is streamed at once
    // instead of being examined for a playlist header.
    if (looksLikeMpegTsUrl(targetText)) {
        const QString lower = type.toLower();
        if (type.isEmpty() || lower.contains(u"octet-stream") || lower.contains(u"mpegurl"))
            r.contentType = "video/mp2t";
        r.contentLength = up.contentLength;
        r.stream = up.body;
        co_return r;
    }
    const QString lowerType = type.toLower();
    const bool maybePlaylist = looksLikeHlsUrl(targetText) || lowerType.contains(u"mpegurl") ||
                               lowerType.contains(u"m3u8") || liveOrTimeshift(targetText);
    if (!maybePlaylist) {
        r.contentLength = up.contentLength;
        r.stream = up.body;
        co_return r;
    }
    QByteArray held;
    if (looksLikeHlsUrl(targetText)) {
        while (std::optional<QByteArray> chunk = co_await up.body->next()) {
            held += *chunk;
            // 512 KiB times 8 is 4 MiB; beyond that the throw becomes a 502 in handle.
            if (held.size() > kMaxPlaylistBytes * 8) throw std::runtime_error("playlist too large");
        }
        const bool hlsBody =
            lowerType.contains(u"mpegurl") || lowerType.contains(u"m3u8") || startsLikePlaylist(held);
        if (hlsBody) co_return rewritten(r.status, held, target);
        // An .m3u8 address that answered with something else, such as an HTML error page, goes out
        // as received.
        r.body = held;
        co_return r;
    }
    // A live path or a playlist type: a look at the first bytes decides.
    while (held.size() < 16) {
        std::optional<QByteArray> chunk = co_await up.body->next();
        if (!chunk) break;
        held += *chunk;
    }
    if (startsLikePlaylist(held)) {
        while (held.size() < kMaxPlaylistBytes) {
            std::optional<QByteArray> chunk = co_await up.body->next();
            if (!chunk) break;
            held += *chunk;
        }
        up.body->cancel();
        co_return rewritten(r.status, held, target);
    }
    // The upstream length still holds, because PrefixedStream gives back the bytes read for the
    // test before continuing with the rest.
    r.contentLength = up.contentLength;
    r.stream = std::make_shared<PrefixedStream>(std::move(held), up.body);
    co_return r;
}

QCoro::Task<std::optional<QString>> probeHttpContentType(HttpClientPtr http, QString url) {
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || !http) co_return std::nullopt;
    try {
        HttpRequest request;
        request.method = u"HEAD"_s;
        request.url = target;
        request.headers.set(u"User-Agent"_s,
                            u"Mozilla/5.0 (CrKey armv7l) AppleWebKit/537.36 (KHTML, like Gecko) "
                            u"Chrome/119.0.6045.214 Safari/537.36"_s);
        request.totalTimeout = std::chrono::seconds(3);
        request.context = RequestContext().withLabel(u"cast-probe"_s);
        const HttpResponse response = co_await http->send(std::move(request));
        if (response.body) response.body->cancel();
        // Parameters are cut off: "video/mp4; charset=binary" gives "video/mp4".
        const QString type =
            response.headers.value(u"Content-Type").value_or(QString()).section(u';', 0, 0).trimmed();
        if (type.isEmpty()) co_return std::nullopt;
        co_return type;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace zelv
