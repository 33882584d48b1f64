/*
 * Recognises the Freebox router's playlist and stream addresses and rewrites an RTSP channel
 * address to its HLS form. Each public function trims its input before parsing it. playUrlFor can
 * be given any address: whatever is not a router stream with a service comes back unchanged.
 */
#include "ingest/iptv/freebox_streams.h"

#include "base/text.h"
#include "models/iptv/url_parts.h"

#include <QUrl>

namespace zelv {

namespace {

bool isHttpUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https");
}

// The added dot keeps the match on whole labels: "tv.freebox.fr" matches "freebox.fr",
// "notfreebox.fr" does not. An empty name matches no host.
bool hostMatches(const QString& host, const QString& name) {
    const QString h = host.toLower();
    const QString n = name.toLower();
    return !n.isEmpty() && (h == n || h.endsWith(u'.' + n));
}

// The first item with the key wins, and the key's letter case matters.
std::optional<QString> queryValue(const QUrl& url, QStringView key) {
    for (const auto& [k, v] : url_parts::queryItems(url))
        if (k == key) return v;
    return std::nullopt;
}

} // namespace

bool FreeboxStreams::isPlaylistUrl(const QString& url) {
    const QUrl parsed(text::trim(url), QUrl::TolerantMode);
    if (!isHttpUrl(parsed) || !parsed.host().toLower().contains(u"freebox")) return false;
    const QString path = parsed.path(QUrl::FullyDecoded).toLower();
    return path.endsWith(u"/freeboxtv/playlist.m3u") || path.endsWith(u"/freeboxtv/playlist.m3u8") ||
           path.contains(u"/freeboxtv/playlist");
}

bool FreeboxStreams::looksLikeIptvPlaylistUrl(const QString& url) {
    const QString t = text::trim(url);
    // Asked first because the router's playlist may end in ".m3u8", which the test below refuses
    // for other hosts.
    if (isPlaylistUrl(t)) return true;
    const QUrl parsed(t, QUrl::TolerantMode);
    if (!isHttpUrl(parsed)) return false;
    const QString path = parsed.path(QUrl::FullyDecoded).toLower();
    if (path.endsWith(u".m3u8")) return false;
    return path.endsWith(u".m3u");
}

bool FreeboxStreams::isRtspStream(const QString& url, const FreeboxHosts& hosts) {
    const QUrl parsed(text::trim(url), QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme().toLower() != u"rtsp") return false;
    const QString host = parsed.host();
    if (!hostMatches(host, hosts.routerHost) && !hostMatches(host, hosts.ispDomain)) return false;
    return parsed.path(QUrl::FullyDecoded).contains(u"/fbxtv_pub/stream", Qt::CaseInsensitive);
}

std::optional<QString> FreeboxStreams::hlsUrlForRtsp(const QString& url, const FreeboxHosts& hosts) {
    const QString t = text::trim(url);
    if (!isRtspStream(t, hosts)) return std::nullopt;
    const QUrl parsed(t, QUrl::TolerantMode);
    const QString service = text::trim(queryValue(parsed, u"service").value_or(QString()));
    if (service.isEmpty()) return std::nullopt;
    QString flavour = queryValue(parsed, u"flavour").value_or(QStringLiteral("auto")).toLower();
    // After this the flavour is one of four fixed words and can go into the path as it is; the
    // service is free text and has to be encoded.
    if (flavour == u"standard")
        flavour = QStringLiteral("sd");
    else if (flavour != u"hd" && flavour != u"sd" && flavour != u"ld" && flavour != u"auto")
        flavour = QStringLiteral("auto");
    return QStringLiteral("http://") + parsed.host(QUrl::FullyEncoded) + QStringLiteral(":8765/service/") +
           url_parts::encodePathSegment(service) + u'/' + flavour + QStringLiteral("/master.m3u8");
}

QString FreeboxStreams::playUrlFor(const QString& url, const FreeboxHosts& hosts) {
    return hlsUrlForRtsp(url, hosts).value_or(url);
}

} // namespace zelv
