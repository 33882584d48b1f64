/*
 * Prepares the headers for a play address and decides whether address and headers may reach the
 * engine. The header builders strip the DRM hint and merge names through setHeader, so a name in
 * another letter case replaces an entry instead of doubling it. PlaybackAddressPolicy keeps the
 * picked files and the downloads folder in canonicalOf form and brings a path into the same form
 * before comparing. Its refusal checks control characters, then the scheme, then the path or host.
 */
#include "ingest/playback/playback_address.h"

#include "ingest/iptv/freebox_streams.h"
#include "ingest/playback/drm_detect.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace zelv {

namespace {

// Writes the value under the entry of the same name in any letter case, else appends it.
void setHeader(HeaderMap& map, const QString& name, const QString& value) {
    // The first spelling stays: user-agent is written under an existing User-Agent. The return
    // right after the insert matters, as the map being walked has just changed.
    for (const auto& [existing, old] : map) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            map.insert(existing, value);
            return;
        }
    }
    map.insert(name, value);
}

bool hasControlBreak(QStringView s) {
    for (QChar c : s)
        if (c == u'\r' || c == u'\n' || c == u'\0') return true;
    return false;
}

// The scheme of "scheme:…" (lower-cased), or empty for a path.
QString schemeOf(QStringView address) {
    if (address.isEmpty() || !address[0].isLetter() || address[0].unicode() > 0x7f) return {};
    for (qsizetype i = 1; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == u':') return address.left(i).toString().toLower();
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'+' && c != u'-' && c != u'.') return {};
    }
    return {};
}

// The cleaned absolute form with links resolved where the file exists.
QString canonicalOf(const QString& path) {
    const QFileInfo info(path);
    // canonicalFilePath is empty for a file that does not exist, so such a path is only made
    // absolute and cleaned.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

const HeaderMap& defaultPlaybackHeaders() {
    static const HeaderMap headers{{QStringLiteral("User-Agent"), QStringLiteral("ZELV")},
                                   {QStringLiteral("Accept"), QStringLiteral("*/*")}};
    return headers;
}

HeaderMap playbackHeaders(const HeaderMap& headers) {
    HeaderMap out = defaultPlaybackHeaders();
    for (const auto& [name, value] : withoutDrmHintHeaders(headers))
        setHeader(out, name, value);
    return out;
}

HeaderMap headersForPlayUrl(const QString& address, const HeaderMap& headers) {
    if (FreeboxStreams::isRtspStream(address)) {
        HeaderMap out = withoutDrmHintHeaders(headers);
        // Set last, so the router's agent replaces the item's own, the reverse of playbackHeaders
        // where the item wins.
        setHeader(out, QStringLiteral("User-Agent"), QStringLiteral("FBX ExoPlayer RTSP"));
        return out;
    }
    if (address.startsWith(u"http://") || address.startsWith(u"https://")) return playbackHeaders(headers);
    return withoutDrmHintHeaders(headers);
}

const QStringList& networkPlaybackSchemes() {
    static const QStringList schemes{
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("rtmp"), QStringLiteral("rtmps"),
        QStringLiteral("rtsp"), QStringLiteral("rtsps"), QStringLiteral("rtp"),  QStringLiteral("udp"),
        QStringLiteral("mms"),  QStringLiteral("mmsh")};
    return schemes;
}

PlaybackAddressPolicy::PlaybackAddressPolicy(QString downloadsFolder) {
    setDownloadsFolder(std::move(downloadsFolder));
}

void PlaybackAddressPolicy::setDownloadsFolder(QString folder) {
    // An empty folder stays empty, which isAllowedLocalPath takes as no downloads folder.
    m_downloads = folder.isEmpty() ? QString() : canonicalOf(folder);
}

void PlaybackAddressPolicy::allowLocalFile(const QString& path) {
    // A relative path depends on the working directory and is ignored.
    if (QDir::isAbsolutePath(path)) m_files.insert(canonicalOf(path));
}

bool PlaybackAddressPolicy::isAllowedLocalPath(const QString& path) const {
    if (!QDir::isAbsolutePath(path)) return false;
    const QString canonical = canonicalOf(path);
    if (m_files.contains(canonical)) return true;
    // The slash keeps neighbours out: with /home/dl as folder, /home/dl2/a.mkv is no match. A link
    // under the folder counts by its target, so one leading elsewhere is refused unless its target
    // was picked.
    return !m_downloads.isEmpty() && canonical.startsWith(m_downloads + u'/');
}

std::optional<QString> PlaybackAddressPolicy::refusal(QStringView address) const {
    if (address.trimmed().isEmpty()) return QStringLiteral("No address to play");
    for (QChar c : address)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("This address cannot be played (it holds control characters)");
    const QString scheme = schemeOf(address);
    if (scheme.isEmpty()) {
        // A plain path; relative ones and "-" (standard input) never reach the engine.
        if (isAllowedLocalPath(address.toString())) return std::nullopt;
        return QStringLiteral("This local file cannot be played (only files you opened or downloads play)");
    }
    if (scheme == u"file") {
        const QUrl url(address.toString());
        // A file URL that names a host is refused; toLocalFile undoes percent escapes, so
        // a%20b.mkv is checked as "a b.mkv".
        if (url.isLocalFile() && url.host().isEmpty() && isAllowedLocalPath(url.toLocalFile()))
            return std::nullopt;
        return QStringLiteral("This local file cannot be played (only files you opened or downloads play)");
    }
    if (!networkPlaybackSchemes().contains(scheme))
        return QStringLiteral("This address cannot be played (the scheme \"%1\" is not supported)")
            .arg(scheme);
    const QUrl url(address.toString());
    // Multicast listeners ("udp://@:1234") name no host.
    const bool hostOptional = scheme == u"udp" || scheme == u"rtp";
    if (!url.isValid() || (url.host().isEmpty() && !hostOptional))
        return QStringLiteral("This address cannot be played (it is not a valid URL)");
    return std::nullopt;
}

std::optional<QString> headerRefusal(const HeaderMap& headers) {
    for (const auto& [name, value] : headers) {
        // An empty map passes. Names are checked first, so the message below quotes only a name
        // without line breaks.
        if (name.trimmed().isEmpty() || hasControlBreak(name) || name.contains(u':'))
            return QStringLiteral("A playback header name is not valid");
        if (hasControlBreak(value))
            return QStringLiteral("The playback header \"%1\" holds a line break").arg(name);
    }
    return std::nullopt;
}

} // namespace zelv
