#include "ingest/rules/series_watchlist_title.h"

#include "base/regex.h"
#include "ingest/rules/vod_grouping.h"

#include <QSet>
#include <QStringList>

namespace zelv {

namespace {

const QSet<QString>& platformLabels() {
    static const QSet<QString> labels{QStringLiteral("netflix"),
                                      QStringLiteral("nf"),
                                      QStringLiteral("disney"),
                                      QStringLiteral("disneyplus"),
                                      QStringLiteral("disney+"),
                                      QStringLiteral("dsnp"),
                                      QStringLiteral("dplus"),
                                      QStringLiteral("amazon"),
                                      QStringLiteral("amazonprime"),
                                      QStringLiteral("primevideo"),
                                      QStringLiteral("prime"),
                                      QStringLiteral("amzn"),
                                      QStringLiteral("hbo"),
                                      QStringLiteral("hbomax"),
                                      QStringLiteral("hmax"),
                                      QStringLiteral("max"),
                                      QStringLiteral("hulu"),
                                      QStringLiteral("appletv"),
                                      QStringLiteral("appletvplus"),
                                      QStringLiteral("appletv+"),
                                      QStringLiteral("atvp"),
                                      QStringLiteral("atv"),
                                      QStringLiteral("paramount"),
                                      QStringLiteral("paramountplus"),
                                      QStringLiteral("paramount+"),
                                      QStringLiteral("pmtv"),
                                      QStringLiteral("peacock"),
                                      QStringLiteral("pcok"),
                                      QStringLiteral("crunchyroll"),
                                      QStringLiteral("hidive"),
                                      QStringLiteral("funimation"),
                                      QStringLiteral("tubi"),
                                      QStringLiteral("pluto"),
                                      QStringLiteral("plutotv"),
                                      QStringLiteral("youtube"),
                                      QStringLiteral("youtubepremium"),
                                      QStringLiteral("discoveryplus"),
                                      QStringLiteral("discovery+"),
                                      QStringLiteral("dcnp"),
                                      QStringLiteral("starz"),
                                      QStringLiteral("showtime"),
                                      QStringLiteral("amcplus"),
                                      QStringLiteral("amc+"),
                                      QStringLiteral("britbox"),
                                      QStringLiteral("mubi"),
                                      QStringLiteral("osn"),
                                      QStringLiteral("hotstar"),
                                      QStringLiteral("iqiyi"),
                                      QStringLiteral("viki"),
                                      QStringLiteral("crave"),
                                      QStringLiteral("stan"),
                                      QStringLiteral("binge"),
                                      QStringLiteral("foxtel"),
                                      QStringLiteral("nowtv"),
                                      QStringLiteral("rakuten"),
                                      QStringLiteral("canal"),
                                      QStringLiteral("canalplus"),
                                      QStringLiteral("canal+"),
                                      QStringLiteral("adn"),
                                      QStringLiteral("wakanim"),
                                      QStringLiteral("bilibili"),
                                      QStringLiteral("netflixoriginals"),
                                      QStringLiteral("disneyoriginals")};
    return labels;
}

const Regex& leadingTags() {
    static const Regex re(u"^(\\[[^\\]]+\\]\\s*)+");
    return re;
}

const Regex& seasonCut() {
    static const Regex re(u"\\s+S\\d{1,2}(?:E\\d{1,3})?\\b|\\s+Season\\s*\\d+", Regex::CaseInsensitive);
    return re;
}

const Regex& qualityOrMeta() {
    static const Regex re(
        u"^(?:4k|uhd|fhd|hd|sd|hdr|hdr10|dv|web|web-?dl|webrip|bluray|hdtv|1080p|720p|2160p|"
        u"480p|hevc|x264|x265|avc|aac|dts|multi|multi-?sub|vostfr|vfq|vff|vf|vo|sub|subs|dub|"
        u"proper|repack|internal)$",
        Regex::CaseInsensitive);
    return re;
}

const Regex& bareEpisode() {
    static const Regex re(u"^(episode|épisode|ep)\\s*\\d+$", Regex::CaseInsensitive);
    return re;
}

const Regex& platformDash() {
    static const Regex re(u"^(.+?)\\s+[-–—]\\s+(.+)$");
    return re;
}

bool isBareEpisodeTitle(const QString& text) {
    return bareEpisode().test(text.trimmed());
}

bool isSkippablePrefix(const QString& segment) {
    if (SeriesWatchlistTitle::isPlatformLabel(segment)) return true;
    const QString trimmed = segment.trimmed();
    if (qualityOrMeta().test(trimmed)) return true;
    return trimmed.size() <= 3 && VodGrouping::languageFromTitle(QString(segment + u" | x")).has_value();
}

QString stripLeadingPlatformDash(const QString& text) {
    const std::optional<RegexMatch> m = platformDash().firstMatch(text);
    if (!m) return text;
    const QString head = m->captured(1).trimmed();
    const QString rest = m->captured(2).trimmed();
    if (SeriesWatchlistTitle::isPlatformLabel(head) && !rest.isEmpty() &&
        !SeriesWatchlistTitle::isPlatformLabel(rest))
        return rest;
    return text;
}

std::optional<QString> firstShowSegment(const QStringList& segments) {
    for (const QString& s : segments)
        if (!isSkippablePrefix(s) && !isBareEpisodeTitle(s) && !SeriesWatchlistTitle::isPlatformLabel(s))
            return s;
    return std::nullopt;
}

} // namespace

QString SeriesWatchlistTitle::normKey(const QString& title) {
    QString out;
    out.reserve(title.size());
    for (const QChar c : title.toLower()) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+') out.append(c);
    }
    return out;
}

bool SeriesWatchlistTitle::isPlatformLabel(const QString& title) {
    const QString key = normKey(title);
    return !key.isEmpty() && platformLabels().contains(key);
}

std::optional<QString> SeriesWatchlistTitle::showTitleFromReleaseName(const QString& name) {
    QString text = name.trimmed();
    if (text.isEmpty()) return std::nullopt;
    text = leadingTags().replaceFirst(text, QString());
    if (text.contains(u'|')) {
        QStringList pieces;
        for (const QString& piece : text.split(u'|'))
            if (const QString t = piece.trimmed(); !t.isEmpty()) pieces.append(t);
        const std::optional<QString> segment = firstShowSegment(pieces);
        if (!segment) return std::nullopt;
        text = *segment;
    } else {
        text = stripLeadingPlatformDash(text);
    }
    if (const std::optional<RegexMatch> m = seasonCut().firstMatch(text))
        text = text.left(m->start()).trimmed();
    if (const qsizetype paren = text.indexOf(u'('); paren > 0) text = text.left(paren).trimmed();
    if (text.isEmpty() || isPlatformLabel(text) || isBareEpisodeTitle(text)) return std::nullopt;
    return text;
}

bool SeriesWatchlistTitle::titlesMatch(const QString& a, const QString& b) {
    const QString na = VodGrouping::normalizeTitle(a);
    return !na.isEmpty() && na == VodGrouping::normalizeTitle(b);
}

} // namespace zelv
