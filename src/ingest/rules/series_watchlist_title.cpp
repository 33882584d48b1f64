/*
 * Reduces release-style names to the show title and compares titles. showTitleFromReleaseName
 * peels a name in a fixed order: bracketed tags, then the prefix before a pipe or dash, then the
 * season part and whatever follows a parenthesis. What is left is tested again, since cutting can
 * leave a bare label. Label tests go through normKey and the fixed label set, whereas titlesMatch
 * relies on VodGrouping's own normal form.
 */
#include "ingest/rules/series_watchlist_title.h"

#include "base/regex.h"
#include "ingest/rules/vod_grouping.h"

#include <QSet>

namespace zelv {

namespace {

// Entries must be spelled as normKey writes them, in lower-case ASCII letters, digits and "+"; one
// with a blank or hyphen would never be found. Since "+" is kept, "disneyplus" and "disney+" are
// separate keys and both are needed. The set is built on the first call and shared afterwards.
const QSet<QString>& platformLabels() {
    static const QSet<QString> kLabels = [] {
        QSet<QString> out;
        for (const char* k : {"netflix",
                              "nf",
                              "disney",
                              "disneyplus",
                              "disney+",
                              "dsnp",
                              "dplus",
                              "amazon",
                              "amazonprime",
                              "primevideo",
                              "prime",
                              "amzn",
                              "hbo",
                              "hbomax",
                              "hmax",
                              "max",
                              "hulu",
                              "appletv",
                              "appletvplus",
                              "appletv+",
                              "atvp",
                              "atv",
                              "paramount",
                              "paramountplus",
                              "paramount+",
                              "pmtv",
                              "peacock",
                              "pcok",
                              "crunchyroll",
                              "hidive",
                              "funimation",
                              "tubi",
                              "pluto",
                              "plutotv",
                              "youtube",
                              "youtubepremium",
                              "discoveryplus",
                              "discovery+",
                              "dcnp",
                              "starz",
                              "showtime",
                              "amcplus",
                              "amc+",
                              "britbox",
                              "mubi",
                              "osn",
                              "hotstar",
                              "iqiyi",
                              "viki",
                              "crave",
                              "stan",
                              "binge",
                              "foxtel",
                              "nowtv",
                              "rakuten",
                              "canal",
                              "canalplus",
                              "canal+",
                              "adn",
                              "wakanim",
                              "bilibili",
                              "netflixoriginals",
                              "disneyoriginals"})
            out.insert(QString::fromLatin1(k));
        return out;
    }();
    return kLabels;
}

bool isSkippablePrefix(const QString& segment) {
    // Anchored at both ends, so "HD" is skipped as a segment but a title that merely contains it
    // is not.
    static const Regex kQualityOrMeta(
        u"^(?:4k|uhd|fhd|hd|sd|hdr|hdr10|dv|web|web-?dl|webrip|bluray|hdtv|1080p|720p|2160p|480p|hevc|x264|"
        u"x265|avc|aac|dts|multi|multi-?sub|vostfr|vfq|vff|vf|vo|sub|subs|dub|proper|repack|internal)$",
        Regex::CaseInsensitive);
    if (SeriesWatchlistTitle::isPlatformLabel(segment)) return true;
    const QString trimmed = segment.trimmed();
    if (kQualityOrMeta.test(trimmed)) return true;
    // Only segments of up to three characters are tried as a language tag, which keeps longer
    // words available as titles. The added " | x" gives languageFromTitle a whole title with the
    // segment as its prefix.
    return trimmed.size() <= 3 && VodGrouping::languageFromTitle(QString(trimmed + u" | x")).has_value();
}

QString stripLeadingPlatformDash(const QString& text) {
    // The dash needs white space on both sides, so "Spider-Man" is not split. The lazy first group
    // stops at the first such dash.
    static const Regex kDash(u"^(.+?)\\s+[-\u2013\u2014]\\s+(.+)$");
    const std::optional<RegexMatch> m = kDash.firstMatch(text);
    if (!m) return text;
    const QString head = m->captured(1).trimmed();
    const QString rest = m->captured(2).trimmed();
    // The head goes only when it is a label and a real title follows: "Netflix - Dark" gives
    // "Dark", while "Star Trek - Picard" and "Netflix - Hulu" stay whole.
    if (SeriesWatchlistTitle::isPlatformLabel(head) && !rest.isEmpty() &&
        !SeriesWatchlistTitle::isPlatformLabel(rest))
        return rest;
    return text;
}

std::optional<QString> firstShowSegment(const QStringList& segments) {
    for (const QString& s : segments)
        if (!isSkippablePrefix(s) && !SeriesWatchlistTitle::isBareEpisodeTitle(s) &&
            !SeriesWatchlistTitle::isPlatformLabel(s))
            return s;
    return std::nullopt;
}

} // namespace

bool SeriesWatchlistTitle::isBareEpisodeTitle(QStringView title) {
    static const Regex kEpisode(u"^(episode|\u00e9pisode|ep)\\s*\\d+$", Regex::CaseInsensitive);
    return kEpisode.test(title.trimmed());
}

std::optional<QString> SeriesWatchlistTitle::showTitleFromReleaseName(const QString& name) {
    static const Regex kLeadingTags(u"^(\\[[^\\]]+\\]\\s*)+");
    // White space is required before the season mark, so a name that starts with "S01E02" is not
    // cut to nothing. The word boundary keeps " S1000" from being read as season 10.
    static const Regex kSeasonCut(u"\\s+S\\d{1,2}(?:E\\d{1,3})?\\b|\\s+Season\\s*\\d+",
                                  Regex::CaseInsensitive);
    QString text = name.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Tags go first, because "[HEVC] Netflix" as a head would give the key "hevcnetflix", which is
    // no label.
    text = kLeadingTags.replaceFirst(text, QString());
    if (text.contains(u'|')) {
        QStringList pieces;
        for (const QString& piece : text.split(u'|')) {
            const QString t = piece.trimmed();
            if (!t.isEmpty()) pieces.append(t);
        }
        // The first segment that is no prefix, label or episode wins: "HD | Netflix | Dark S01E02"
        // gives "Dark S01E02", which the season cut then shortens to "Dark".
        const std::optional<QString> segment = firstShowSegment(pieces);
        if (!segment) return std::nullopt;
        text = *segment;
    } else {
        text = stripLeadingPlatformDash(text);
    }
    if (const std::optional<RegexMatch> m = kSeasonCut.firstMatch(text))
        text = text.left(m->start()).trimmed();
    // A parenthesis at index 0 is left alone, since cutting there would leave nothing; "Dark
    // (2017)" becomes "Dark".
    if (const qsizetype paren = text.indexOf(u'('); paren > 0) text = text.left(paren).trimmed();
    // Catches what the cuts uncover: "Netflix S01" passes the segment test but is only "Netflix"
    // by now. A name made only of tags also ends here, as empty text.
    if (text.isEmpty() || isPlatformLabel(text) || isBareEpisodeTitle(text)) return std::nullopt;
    return text;
}

// Letters outside ASCII are dropped, not transliterated, so "Pokémon" gives "pokmon" and a title
// in another script can give an empty key.
QString SeriesWatchlistTitle::normKey(QStringView title) {
    // Runs of other characters become one blank, and blanks go: only the kept ones remain.
    QString out;
    out.reserve(title.size());
    for (const QChar c : title) {
        const QChar l = c.toLower();
        const char16_t u = l.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+') out.append(l);
    }
    return out;
}

// The whole key has to match: "Max" is a label, "Max Payne" is not.
bool SeriesWatchlistTitle::isPlatformLabel(QStringView title) {
    const QString key = normKey(title);
    return !key.isEmpty() && platformLabels().contains(key);
}

bool SeriesWatchlistTitle::titlesMatch(const QString& a, const QString& b) {
    const QString na = VodGrouping::normalizeTitle(a);
    // Without this, two titles that both normalise to nothing would count as the same show.
    if (na.isEmpty()) return false;
    return na == VodGrouping::normalizeTitle(b);
}

} // namespace zelv
