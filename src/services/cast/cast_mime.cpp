/*
 * Classifies URLs, file names and receiver errors by matching lower-case text, without state or
 * network access. Path rules go through lowerPath, which leaves out host and query, while the HLS
 * and codec rules search the whole text. The rules overlap, so their order decides: MPEG-TS is
 * ruled out before HLS, and audio-only items before codec risks.
 */
#include "services/cast/cast_mime.h"

#include <QHostAddress>
#include <QUrl>

#include <initializer_list>
#include <optional>

namespace zelv {

namespace {

std::optional<QUrl> parse(const QString& text) {
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

bool containsAny(const QString& s, std::initializer_list<const char16_t*> needles) {
    for (const char16_t* n : needles)
        if (s.contains(QStringView(n))) return true;
    return false;
}

QString lowerPath(const QString& text) {
    const std::optional<QUrl> url = parse(text);
    // A bare name such as "Film.MKV" parses as a relative URL and gives "film.mkv"; text that does
    // not parse is searched whole.
    return url ? url->path().toLower() : text.toLower();
}

} // namespace

bool isHttpCastableUrl(const QString& text) {
    const std::optional<QUrl> url = parse(text);
    if (!url) return false;
    const QString scheme = url->scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool looksLikeLoopbackUrl(const QString& text) {
    const std::optional<QUrl> url = parse(text);
    if (!url) return true;
    const QString host = url->host().toLower();
    if (host == u"localhost") return true;
    // QUrl gives a bracketed literal without its brackets; compare addresses, not spellings.
    const QHostAddress address(host);
    if (address.isNull()) return false;
    return address == QHostAddress(QHostAddress::LocalHost) ||
           address == QHostAddress(QHostAddress::LocalHostIPv6) ||
           address == QHostAddress(QHostAddress::AnyIPv4);
}

bool looksLikeMpegTsUrl(const QString& text) {
    const QString p = lowerPath(text);
    return p.endsWith(u".ts") || p.endsWith(u".m2ts") || p.endsWith(u".mts");
}

bool looksLikeHlsUrl(const QString& text) {
    if (looksLikeMpegTsUrl(text)) return false;
    return text.toLower().contains(u".m3u8");
}

bool isPrivateLanHttpUrl(const QString& text) {
    const std::optional<QUrl> url = parse(text);
    const QString host = url ? url->host().toLower() : QString();
    if (host.isEmpty()) return false;
    if (host.startsWith(u"192.168.") || host.startsWith(u"10.")) return true;
    if (!host.startsWith(u"172.")) return false;
    // 172.16.0.0 to 172.31.255.255: the second label, read as a number, in 16..31.
    const qsizetype dot = host.indexOf(u'.', 4);
    if (dot < 0) return false;
    const QStringView second = QStringView(host).mid(4, dot - 4);
    if (second.isEmpty() || second.size() > 2) return false;
    bool ok = false;
    const int value = second.toInt(&ok);
    return ok && value >= 16 && value <= 31 && second.front().isDigit();
}

QString guessCastContentType(const QString& text) {
    const QString s = text.toLower();
    const QString p = lowerPath(text);
    // The whole text is searched without the dot, so "/get?output=m3u8" counts as a playlist here
    // although looksLikeHlsUrl says no.
    if (p.contains(u".m3u8") || s.contains(u"m3u8")) return QStringLiteral("application/x-mpegURL");
    struct Rule {
        const char16_t* extension;
        const char* type;
    };
    static constexpr Rule kRules[] = {
        {u".mpd", "application/dash+xml"}, {u".mp3", "audio/mpeg"},       {u".aac", "audio/aac"},
        {u".webm", "video/webm"},          {u".mkv", "video/x-matroska"}, {u".mov", "video/quicktime"},
        {u".avi", "video/x-msvideo"},
    };
    // The first match in table order wins, and the extension may stand anywhere in the path.
    for (const Rule& rule : kRules)
        if (p.contains(QStringView(rule.extension))) return QString::fromLatin1(rule.type);
    if (looksLikeMpegTsUrl(text)) return QStringLiteral("video/mp2t");
    return QStringLiteral("video/mp4");
}

CastCodecRisk classifyCastCodecRisk(const QString& hint, const QString& url, const QString& contentType) {
    const QString s = (hint + u' ' + url + u' ' + contentType).toLower();
    // Comes first so that a codec word in a title does not flag a sound file: "av1 talk.mp3" is no
    // risk.
    if (containsAny(s, {u"audio/mpeg", u"audio/aac", u".mp3", u".aac"})) return CastCodecRisk::none;
    if (containsAny(s, {u"x265", u"h265", u"h.265", u"hevc", u"av1", u"av01", u"dovi", u"dvhe",
                        u"dolby vision", u"dolbyvision"}))
        return CastCodecRisk::video;
    if (containsAny(s, {u"truehd", u"atmos", u"dts-hd", u"dtshd"})) return CastCodecRisk::audio;
    return CastCodecRisk::none;
}

QString friendlyCastReceiverError(const QString& text) {
    const QString s = text.toLower();
    // Tested before the technical words, so "Could not connect (status code 500)" keeps its own
    // wording.
    if (containsAny(s, {u"could not connect", u"wi-fi", u"wifi", u"need an http", u"only available on"}))
        return text;
    if (containsAny(s, {u"idle", u"load failed", u"invalid request", u"did not start", u"playback failed",
                        u"statuscode", u"status code"}))
        return QStringLiteral("This content cannot be cast to this device");
    return text;
}

} // namespace zelv
