/*
 * Reads an HLS media playlist line by line in a single pass, collecting what to fetch and what
 * stands in the way of a plain download. Each kept line is stored as text, and each fetchable
 * address is also recorded with its line index, so a local copy can swap addresses in place later.
 * Problems such as encryption or byte ranges are only flagged; the caller decides what to do about
 * them.
 */
#include "models/downloads/hls_segment_list.h"

#include "models/playback/hls_master.h"

#include <QStringView>

namespace zelv {

QString HlsSegmentList::fileSuffix() const {
    return initSection ? QStringLiteral("mp4") : QStringLiteral("ts");
}

namespace {

// Relative references take the base's scheme and host; absolute ones keep their own. Other
// schemes, such as data:, give none.
std::optional<QUrl> resolved(const QUrl& base, const QString& reference) {
    const QUrl url = base.resolved(QUrl(reference.trimmed()));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<HlsSegmentList> parseHlsSegmentList(const QString& text, const QUrl& base) {
    QStringView rest(text);
    // A byte order mark is not white space, so trimming would leave it in front of the header.
    if (rest.startsWith(u'\xfeff')) rest = rest.mid(1);
    if (!rest.trimmed().startsWith(u"#EXTM3U")) return std::nullopt;
    HlsSegmentList list;
    for (QStringView line : rest.split(u'\n')) {
        // Trimming also removes the carriage return of CRLF text. Blank lines are not stored, so
        // indexes count kept lines, not lines of the source.
        line = line.trimmed();
        if (line.isEmpty()) continue;
        list.lines.append(line.toString());
        const qsizetype at = list.lines.size() - 1;
        if (!line.startsWith(u'#')) {
            if (std::optional<QUrl> url = resolved(base, line.toString())) {
                list.segments.append(*url);
                list.entries.append({.url = *url, .line = at});
            } else {
                ++list.unfetchable;
            }
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        // The whole tag name is compared, so a longer tag with the same beginning does not match.
        const QStringView tag = colon < 0 ? line : line.left(colon);
        const QString attrs = colon < 0 ? QString() : line.mid(colon + 1).toString();
        if (tag == u"#EXT-X-KEY") {
            const QString method = HlsMaster::parseAttrs(attrs).value(QStringLiteral("METHOD")).toUpper();
            // Once set the flag stays, even if a later key line says NONE.
            if (!method.isEmpty() && method != u"NONE") list.encrypted = true;
        } else if (tag == u"#EXT-X-MAP") {
            const QHash<QString, QString> map = HlsMaster::parseAttrs(attrs);
            if (map.contains(QStringLiteral("BYTERANGE"))) list.byteRanges = true;
            ++list.mapCount;
            const std::optional<QUrl> url = resolved(base, map.value(QStringLiteral("URI")));
            // The first map whose address resolves wins; later ones only add to the count and the
            // entries.
            if (!list.initSection) list.initSection = url;
            if (url)
                list.entries.append({.url = *url, .line = at, .isMap = true});
            else
                ++list.unfetchable;
        } else if (tag == u"#EXTINF") {
            bool ok = false;
            // "9.009,Title" adds 9.009; an unreadable or negative duration adds nothing.
            const double seconds = QStringView(attrs).split(u',').value(0).trimmed().toDouble(&ok);
            if (ok && seconds > 0) list.seconds += seconds;
        } else if (tag == u"#EXT-X-BYTERANGE") {
            list.byteRanges = true;
        } else if (tag == u"#EXT-X-ENDLIST") {
            list.ended = true;
        }
    }
    return list;
}

} // namespace zelv
