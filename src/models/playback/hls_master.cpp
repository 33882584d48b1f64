/*
 * Parses an HLS master playlist, ranks its variants and decides which address to open. Text goes
 * through parseMasterPlaylist into a master, and planFromMaster turns that into a plan; the
 * renditions can then be merged into tracks an item already has. Variants refer to renditions by
 * group name, and those names sit in lists parallel to the rendition lists, so both must grow
 * together. Unusable entries are skipped one by one, and a master left without variants gives no
 * result.
 */
#include "models/playback/hls_master.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

// Anything else counts as no, including the empty text that callers pass for a missing attribute.
bool truthy(const QString& value) {
    const QString v = value.trimmed().toUpper();
    return v == u"YES" || v == u"TRUE" || v == u"1";
}

// The key must be in upper case, as parseAttrs stores the names that way.
std::optional<QString> attr(const QHash<QString, QString>& attrs, const char* key) {
    const auto it = attrs.constFind(QLatin1String(key));
    if (it == attrs.constEnd()) return std::nullopt;
    return *it;
}

// A missing size counts as 0 pixels, which ranks such variants below those with a resolution. The
// factors are widened first so that the product cannot overflow an int.
int64_t pixels(const HlsVariant& v) {
    return int64_t(v.width.value_or(0)) * int64_t(v.height.value_or(0));
}

// Drops the query and fragment, so "/Subs/A.VTT?x=1" becomes "/subs/a.vtt". An address without a
// usable path is returned whole, in lower case.
QString lowerPath(const QString& address) {
    const QString lower = address.toLower();
    const QUrl url(lower);
    return url.isValid() && !url.path().isEmpty() ? url.path() : lower;
}

// Only network addresses reach the engine from a playlist (a master may name anything).
bool playable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https");
}

template <typename Track>
QList<Track> mergeTracks(const QList<Track>& existing, const QList<Track>& renditions) {
    // When one side is empty the other is returned untouched, so duplicates and empty addresses
    // are filtered only when both have entries.
    if (renditions.isEmpty()) return existing;
    if (existing.isEmpty()) return renditions;
    QList<Track> merged = existing;
    // Seeded with the existing tracks, so they win over a rendition with the same address.
    // Accepted renditions are added too, which drops repeats among themselves.
    QSet<QString> seen;
    for (const Track& t : existing)
        seen.insert(t.url());
    for (const Track& r : renditions) {
        if (r.url().isEmpty() || seen.contains(r.url())) continue;
        seen.insert(r.url());
        merged.append(r);
    }
    return merged;
}

} // namespace

QString HlsVariant::qualityLabel() const {
    if (height && *height > 0) {
        const int h = *height;
        // The steps are lower bounds: a height of 1600 gives "1440p", while 700 falls through all
        // of them and gives "700p".
        if (h >= 2160) return QStringLiteral("4K");
        if (h >= 1440) return QStringLiteral("1440p");
        if (h >= 1080) return QStringLiteral("1080p");
        if (h >= 720) return QStringLiteral("720p");
        return QString::number(h) + u'p';
    }
    if (bandwidth && *bandwidth > 0) {
        const int64_t b = *bandwidth;
        if (b < 1'000'000) return QString::number(std::llround(double(b) / 1000.0)) + u" kbps";
        const double mbps = double(b) / 1e6;
        // One decimal below 10 Mbps and none from there on: 2,500,000 gives "2.5 Mbps" and
        // 12,000,000 gives "12 Mbps".
        return QString::number(mbps, 'f', b < 10'000'000 ? 1 : 0) + u" Mbps";
    }
    return QStringLiteral("Variant");
}

QList<HlsVariant> HlsMasterPlaylist::variantsByQuality() const {
    QList<HlsVariant> sorted = variants;
    // Bandwidth only breaks ties in picture size, so 1080p at 3 Mbps comes before 720p at 6 Mbps.
    // The stable sort keeps playlist order for full ties, which makes bestVariant pick the one
    // listed first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const HlsVariant& a, const HlsVariant& b) {
        if (pixels(a) != pixels(b)) return pixels(a) > pixels(b);
        return a.bandwidth.value_or(0) > b.bandwidth.value_or(0);
    });
    return sorted;
}

std::optional<HlsVariant> HlsMasterPlaylist::bestVariant() const {
    const QList<HlsVariant> sorted = variantsByQuality();
    if (sorted.isEmpty()) return std::nullopt;
    return sorted.first();
}

namespace {

template <typename Track>
QList<Track> ofGroup(const QList<Track>& renditions, const QStringList& groups,
                     const std::optional<QString>& group) {
    QList<Track> found;
    if (!group) return found;
    // Pairs rendition and group by index. The second bound stops the loop if a hand-built master
    // has fewer groups than renditions.
    for (qsizetype i = 0; i < renditions.size() && i < groups.size(); ++i)
        if (groups.at(i) == *group) found.append(renditions.at(i));
    return found;
}

} // namespace

QList<ExternalAudio> HlsMasterPlaylist::audioRenditionsOf(const HlsVariant& variant) const {
    return ofGroup(audioRenditions, audioRenditionGroups, variant.audioGroup);
}

QList<ExternalSubtitle> HlsMasterPlaylist::subtitleRenditionsOf(const HlsVariant& variant) const {
    return ofGroup(subtitleRenditions, subtitleRenditionGroups, variant.subtitlesGroup);
}

bool HlsMasterPlaylist::hasDemuxedAudio() const {
    return std::any_of(audioRenditions.begin(), audioRenditions.end(),
                       [](const ExternalAudio& a) { return !a.url().isEmpty(); });
}

bool HlsMaster::shouldProbeHls(const QString& address) {
    const QString lower = address.toLower();
    // These marks are looked for in the whole address, query included, while "/play/" below is
    // looked for in the path.
    if (lower.contains(u".m3u8") || lower.contains(u"m3u8?") || lower.contains(u"/m3u8")) return true;
    return lowerPath(address).contains(u"/play/");
}

bool HlsMaster::looksLikeMaster(const QString& text) {
    return text.contains(QLatin1String("#EXT-X-STREAM-INF"), Qt::CaseInsensitive);
}

QHash<QString, QString> HlsMaster::parseAttrs(const QString& text) {
    // The quoted form is tried first so that commas inside quotes stay in the value:
    // CODECS="a,b",BANDWIDTH=5 gives two attributes, not three pieces.
    static const QRegularExpression kAttr(QStringLiteral("([A-Z0-9-]+)=(\"([^\"]*)\"|[^,]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> attrs;
    QRegularExpressionMatchIterator it = kAttr.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Group 3 has no start when the value was unquoted. Testing the start and not the text
        // keeps NAME="" as an empty value; group 2 would still carry the quotes.
        const bool quoted = m.capturedStart(3) >= 0;
        attrs.insert(m.captured(1).toUpper(), (quoted ? m.captured(3) : m.captured(2)).trimmed());
    }
    return attrs;
}

std::optional<std::pair<int, int>> HlsMaster::parseResolution(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    // "1920x1080" and "1920X1080" both give 1920 and 1080; "1920x", "0x1080" and a text with two
    // separators give nothing.
    const QStringList parts = text->toLower().split(u'x');
    if (parts.size() != 2) return std::nullopt;
    bool okW = false;
    bool okH = false;
    const int w = parts.at(0).trimmed().toInt(&okW);
    const int h = parts.at(1).trimmed().toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0) return std::nullopt;
    return std::pair{w, h};
}

std::optional<QString> HlsMaster::subtitleFormatHint(const QString& address) {
    const QString path = lowerPath(address);
    // ".vtt" may stand anywhere in the path, whereas the other endings must close it. Both ".ass"
    // and ".ssa" give "ass".
    if (path.contains(u".vtt")) return QStringLiteral("vtt");
    if (path.endsWith(u".srt")) return QStringLiteral("srt");
    if (path.endsWith(u".ass") || path.endsWith(u".ssa")) return QStringLiteral("ass");
    return std::nullopt;
}

std::optional<HlsMasterPlaylist> HlsMaster::parseMasterPlaylist(const QString& text, const QUrl& base) {
    if (!looksLikeMaster(text)) return std::nullopt;
    QString normalized = text;
    // Brings all line endings to one form. Blank lines are dropped as well, so the parser below
    // meets only tags, comments and addresses.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList lines;
    for (const QString& line : normalized.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) lines << trimmed;
    }
    HlsMasterPlaylist master;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // The upper-case copy serves only to recognise tags. Attributes are cut from the original
        // line, because addresses and group names depend on letter case; 13 and 18 are the lengths
        // of the two tag prefixes.
        const QString upper = line.toUpper();
        if (upper.startsWith(u"#EXT-X-MEDIA:")) {
            const QHash<QString, QString> a = parseAttrs(line.mid(13));
            const std::optional<QString> uri = attr(a, "URI");
            // A rendition without its own address has nothing to open separately, so it is left
            // out and does not count as demuxed audio.
            if (!uri || uri->isEmpty()) continue;
            const QUrl resolved = base.resolved(QUrl(*uri));
            if (!playable(resolved)) continue;
            const QString url = resolved.toString();
            const QString type = attr(a, "TYPE").value_or(QString()).toUpper();
            const bool isDefault = truthy(attr(a, "DEFAULT").value_or(QString()));
            const QString group = attr(a, "GROUP-ID").value_or(QString());
            if (type == u"AUDIO") {
                // Group and rendition are appended as a pair; ofGroup relies on their equal
                // positions. A missing GROUP-ID is kept as an empty text to hold the place.
                master.audioRenditionGroups.append(group);
                master.audioRenditions.append(ExternalAudio({.url = url,
                                                             .language = attr(a, "LANGUAGE"),
                                                             .label = attr(a, "NAME"),
                                                             .isDefault = isDefault}));
            } else if (type == u"SUBTITLES") {
                master.subtitleRenditionGroups.append(group);
                master.subtitleRenditions.append(
                    ExternalSubtitle({.url = url,
                                      .language = attr(a, "LANGUAGE"),
                                      .label = attr(a, "NAME"),
                                      .isDefault = isDefault,
                                      .forced = truthy(attr(a, "FORCED").value_or(QString())),
                                      .hearingImpaired = false,
                                      .format = subtitleFormatHint(url)}));
            }
        } else if (upper.startsWith(u"#EXT-X-STREAM-INF:")) {
            const QHash<QString, QString> a = parseAttrs(line.mid(18));
            qsizetype next = i + 1;
            // The variant's address is the next line that is not a tag or comment.
            while (next < lines.size() && lines.at(next).startsWith(u'#'))
                ++next;
            if (next >= lines.size()) continue;
            // Moves onto the address line before it is judged, so the loop goes on after it even
            // when the variant is dropped.
            i = next;
            HlsVariant v;
            v.uri = base.resolved(QUrl(lines.at(next)));
            if (!playable(v.uri)) continue;
            if (const std::optional<QString> bw = attr(a, "BANDWIDTH")) {
                bool ok = false;
                const qlonglong value = bw->toLongLong(&ok);
                // An unreadable bandwidth stays unset, which the ranking treats as 0; the variant
                // itself is kept.
                if (ok) v.bandwidth = value;
            }
            if (const auto size = parseResolution(attr(a, "RESOLUTION"))) {
                v.width = size->first;
                v.height = size->second;
            }
            v.codecs = attr(a, "CODECS");
            v.audioGroup = attr(a, "AUDIO");
            v.subtitlesGroup = attr(a, "SUBTITLES");
            master.variants.append(v);
        }
    }
    // Renditions alone are not enough, since there would be no variant to play.
    if (master.variants.isEmpty()) return std::nullopt;
    return master;
}

std::optional<HlsPlaybackPlan> HlsMaster::planFromMaster(const HlsMasterPlaylist& master,
                                                         const QString& masterUrl,
                                                         const std::optional<QString>& requestedUrl) {
    const std::optional<HlsVariant> best = master.bestVariant();
    if (!best) return std::nullopt;
    HlsPlaybackPlan plan;
    plan.masterUrl = masterUrl;
    if (requestedUrl && *requestedUrl != masterUrl) plan.requestedUrl = requestedUrl;
    plan.demuxedAudio = master.hasDemuxedAudio();
    // With separate audio addresses the plan opens the best variant's own playlist and carries the
    // audio as external tracks. Otherwise it opens the master, which leaves the choice of variant
    // to the player.
    plan.abr = !plan.demuxedAudio;
    plan.openUrl = plan.abr ? masterUrl : best->uri.toString();
    // Sorted by the same rule as bestVariant, so the first entry is the variant whose address is
    // used when `abr` is off.
    plan.variants = master.variantsByQuality();
    plan.audioTracks = master.audioRenditions;
    plan.subtitles = master.subtitleRenditions;
    return plan;
}

QList<ExternalAudio> HlsMaster::mergeAudioTracks(const QList<ExternalAudio>& existing,
                                                 const QList<ExternalAudio>& renditions) {
    return mergeTracks(existing, renditions);
}

QList<ExternalSubtitle> HlsMaster::mergeSubtitleTracks(const QList<ExternalSubtitle>& existing,
                                                       const QList<ExternalSubtitle>& renditions) {
    return mergeTracks(existing, renditions);
}

} // namespace zelv
