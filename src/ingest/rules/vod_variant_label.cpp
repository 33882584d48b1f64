// Ranking of editions, their labels, availability lines and the home order.

#include "ingest/rules/vod_grouping.h"

#include "base/text.h"
#include "ingest/rules/vod_title_scan.h"
#include "models/playback/track_language.h"

#include <algorithm>

namespace zelv {

namespace {

const QString& partSeparator() {
    static const QString s = QStringLiteral(" · ");
    return s;
}

// String comparison promises only the sign of its result, so this reduces it to -1, 0 or 1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

// An unknown language weighs 40, above a known one that is not English, multi or French, which
// gets 30.
int mainLanguageWeight(const std::optional<QString>& m) {
    if (!m) return 40;
    if (*m == u"en") return 80;
    if (*m == u"multi") return 60;
    if (*m == u"fr") return 50;
    return 30;
}

int originWeight(MediaOrigin o) {
    switch (o) {
    case MediaOrigin::jellyfin:
    case MediaOrigin::emby:
    case MediaOrigin::plex:
        return 25;
    case MediaOrigin::customCatalog:
        return 15;
    case MediaOrigin::localFile:
    case MediaOrigin::download:
        return 10;
    default:
        return 0;
    }
}

// The test is exact and lower case, so the caller must trim and lower-case first, as
// catalogLangSet does.
bool isMultiMarker(QStringView c) {
    return c == u"multi" || c == u"multisub" || c == u"msub";
}

bool isNonLanguageTrackToken(QStringView c) {
    return c == u"hardsub" || c == u"softsub" || c == u"cc" || c == u"sdh" || c == u"sub" || c == u"subbed";
}

struct CatalogLangSet {
    QStringList codes;
    bool multi = false;
};

// The language codes of a list as the availability line shows them, once each.
CatalogLangSet catalogLangSet(const QStringList& codes) {
    CatalogLangSet out;
    for (const QString& raw : codes) {
        const QString code = text::trim(raw).toLower();
        if (code.isEmpty()) continue;
        // Markers and caption words are taken out before normalising, so they can't end up as
        // language codes; a marker still leaves its trace in the multi flag.
        if (isMultiMarker(code)) {
            out.multi = true;
            continue;
        }
        if (isNonLanguageTrackToken(code)) continue;
        const auto n = TrackLanguage::normalize(QStringView(code));
        if (!n) continue;
        // A code stays if its raw form is a known catalogue tag or its normal form has two
        // letters.
        if (!TrackLanguage::isCatalogLanguageTag(code) && n->size() != 2) continue;
        // Duplicates are tested on the normal form, so two spellings of one language count once.
        if (!out.codes.contains(*n)) out.codes.append(*n);
    }
    return out;
}

// The codes found in `order` first, in its order, then the others in their own order.
QStringList orderLangCodes(const QStringList& codes, const QStringList& order) {
    QStringList out;
    for (const QString& o : order)
        if (codes.contains(o) && !out.contains(o)) out.append(o);
    for (const QString& c : codes)
        if (!out.contains(c)) out.append(c);
    return out;
}

QString joinUpper(const QStringList& codes) {
    QStringList up;
    up.reserve(codes.size());
    for (const QString& c : codes)
        up.append(c.toUpper());
    return up.join(u'/');
}

} // namespace

int VodGrouping::compareDisplayTitle(const MediaItem& a, const MediaItem& b) {
    // Two handles on the same shared data are equal, which saves building and lower-casing both
    // titles.
    if (&a.data() == &b.data()) return 0;
    const int byTitle = sign(displayTitle(a).toLower().compare(displayTitle(b).toLower()));
    if (byTitle != 0) return byTitle;
    // Source id and then item id break ties between equal titles, giving a repeatable order. A
    // missing source id compares like an empty one.
    const int bySource = sign(a.sourceId().value_or(QString()).compare(b.sourceId().value_or(QString())));
    if (bySource != 0) return bySource;
    return sign(a.id().compare(b.id()));
}

// Adds small bonuses to a language affinity; higher is better. The bonuses run from 25 to 132 in
// total, so they settle the order between items of equal affinity and can't outweigh the 1000
// given below for a preferred language.
int VodGrouping::rankFor(const MediaItem& item, const QStringList& preferredLangs,
                         const std::optional<QString>& preferredLang,
                         const std::optional<IptvLocale>& locale) {
    QStringList wanted = preferredLangs;
    if (preferredLang) wanted.append(*preferredLang);
    const QStringList prefs = normalizePreferredLangs(wanted);
    const std::optional<QString> main = languageCode(item);

    int score = localeAffinity(item, locale, prefs);
    // Used only when the locale affinity found nothing, so a match is not counted twice.
    if (score == 0 && !prefs.isEmpty() && main && prefs.contains(*main)) score = 1000;
    score += mainLanguageWeight(main);
    score += originWeight(item.origin());
    const QString upperTitle = item.title().toUpper();
    if (upperTitle.contains(u"MULTI-SUB")) score -= 5;
    // The title is upper-cased first because the word search is case-sensitive. Whole words are
    // needed here, so "4KIDS" earns nothing, and a title with both words still gets 10 once.
    if (vod_title_scan::containsAsciiWord(upperTitle, u"4K") ||
        vod_title_scan::containsAsciiWord(upperTitle, u"UHD"))
        score += 10;
    if (item.tmdbId()) score += 5;
    if (item.audioLanguages().size() > 1) score += 8;
    // The inferred languages are looked up last, only when the item's own fields show no
    // subtitles.
    if (item.hasExternalSubtitles() || !item.subtitleLanguages().isEmpty() ||
        !inferredSubtitleLanguages(item).isEmpty())
        score += 4;
    return score;
}

int VodGrouping::compareVariants(const MediaItem& a, const MediaItem& b, const VariantPreferences& prefs) {
    const int ra = rankFor(a, prefs.preferredLangs, prefs.preferredLang, prefs.locale);
    const int rb = rankFor(b, prefs.preferredLangs, prefs.preferredLang, prefs.locale);
    // Negative puts a first, so an ascending sort lists the best variant first. This is the
    // reverse of VodQualityKey::compareTo, where positive means better.
    if (ra != rb) return ra > rb ? -1 : 1;
    return compareDisplayTitle(a, b);
}

// Passes no locale and leaves out the bonuses of rankFor, so home order depends on language
// affinity and then on title, not on origin or resolution.
int VodGrouping::compareForHome(const MediaItem& a, const MediaItem& b, const QStringList& preferredLangs) {
    const int fa = localeAffinity(a, std::nullopt, preferredLangs);
    const int fb = localeAffinity(b, std::nullopt, preferredLangs);
    if (fa != fb) return fa > fb ? -1 : 1;
    return compareDisplayTitle(a, b);
}

int VodGrouping::groupHomeScore(const QString& groupName, const QList<MediaItem>& items,
                                const QStringList& preferredLangs) {
    // Without usable preferences the score is 0, and the device locale is not even asked for.
    if (normalizePreferredLangs(preferredLangs).isEmpty()) return 0;
    return groupHomeScore(groupName, items, preferredLangs, IptvLocaleHints::contentLocale());
}

int VodGrouping::groupHomeScore(const QString& groupName, const QList<MediaItem>& items,
                                const QStringList& preferredLangs, const IptvLocale& deviceLocale) {
    // Only the first 24 items are sampled, which bounds the cost for large groups. The same limit
    // stands in groupHomeScoreOfAffinities, and the two must agree for both routes to give the
    // same score.
    constexpr qsizetype kExamined = 24;
    const QStringList prefs = normalizePreferredLangs(preferredLangs);
    if (prefs.isEmpty()) return 0;
    const IptvLocale device = IptvLocaleHints::normalize(deviceLocale);
    QList<int> affinities;
    const qsizetype examined = std::min(items.size(), kExamined);
    affinities.reserve(examined);
    for (qsizetype i = 0; i < examined; ++i)
        affinities.append(localeAffinity(items[i], device, prefs));
    return groupHomeScoreOfAffinities(groupName, affinities, prefs, device);
}

// Expects preferences and device locale already normalised, as groupHomeScore passes them. A
// caller that has the affinities at hand can come here directly.
int VodGrouping::groupHomeScoreOfAffinities(const QString& groupName, const QList<int>& affinities,
                                            const QStringList& prefs, const IptvLocale& device) {
    constexpr qsizetype kExamined = 24;
    if (prefs.isEmpty()) return 0;
    const QString deviceLang = device.language.toLower();

    int best = 0;
    for (const QString& p : prefs) {
        // A preference equal to the device language is scored with the full device locale, while
        // another carries its language alone.
        const IptvLocale locale = p == deviceLang ? device : IptvLocale{.language = p};
        best = std::max(best, IptvLocaleHints::scoreGroup(groupName, locale));
    }
    // Leaving here for an empty list also keeps the divisor below from being zero.
    if (affinities.isEmpty()) return 10 * best;

    const qsizetype examined = std::min(affinities.size(), kExamined);
    qsizetype matched = 0;
    for (qsizetype i = 0; i < examined; ++i)
        if (affinities[i] > 0) ++matched;
    // 40 × share to the nearest integer (never a negative half here), in integers.
    int score = int((80 * matched + examined) / (2 * examined)) + 10 * best;
    // The two bonuses add up, at half and at four fifths. With 18 of 24 matching the share gives
    // 30 and only the first applies, so 55 plus the name part; with 20 it gives 33 and both apply,
    // so 83.
    if (2 * matched >= examined) score += 25;
    if (5 * matched >= 4 * examined) score += 25;
    return score;
}

QString VodGrouping::variantLabel(const MediaItem& item, const std::optional<QString>& editionName) {
    QStringList parts;
    // A list of fewer than two languages is set aside in favour of the item's main language code,
    // which may also be absent and then adds no part.
    if (item.audioLanguages().size() < 2) {
        if (const auto main = languageCode(item)) {
            parts.append(*main == u"multi" ? QStringLiteral("Multi audio")
                                           : QStringLiteral("Audio ") + main->toUpper());
        }
    } else {
        QStringList codes;
        for (const QString& a :
             item.audioLanguages().first(std::min<qsizetype>(4, item.audioLanguages().size()))) {
            const QString t = text::trim(a).toUpper();
            if (!t.isEmpty()) codes.append(t);
        }
        // Blank entries alone would leave a bare "Audio ".
        if (!codes.isEmpty()) parts.append(QStringLiteral("Audio ") + codes.join(u'/'));
    }
    if (auto caption = captionLabel(item)) parts.append(*caption);
    // Both fields are shown in upper case, so "1080p" reads "1080P"; the edition name below keeps
    // its own case.
    for (const auto* field : {&item.resolution(), &item.hdr()}) {
        if (*field) {
            const QString t = text::trim(**field);
            if (!t.isEmpty()) parts.append(t.toUpper());
        }
    }
    if (editionName) {
        const QString t = text::trim(*editionName);
        if (!t.isEmpty()) parts.append(t);
    }
    // The group name stands in only when nothing more specific was found, and "Version" after it,
    // so the label is never empty.
    if (parts.isEmpty() && item.group()) {
        const QString t = text::trim(*item.group());
        if (!t.isEmpty()) parts.append(t);
    }
    return parts.isEmpty() ? QStringLiteral("Version") : parts.join(partSeparator());
}

QString VodGrouping::editionDownloadLabel(const MediaItem& item, const QStringList& preferredLangs,
                                          const std::optional<QString>& editionName) {
    QStringList parts;
    // The order here is the order shown: edition, quality, languages, as in "Extended · 4K · Audio
    // EN". Blank pieces are skipped so that no separator is left dangling.
    for (const QString& p : {editionName.value_or(QString()), qualityKey(item).label(),
                             localeAvailabilityLabel(inferredAudioLanguages(item), preferredLangs,
                                                     inferredSubtitleLanguages(item))}) {
        const QString t = text::trim(p);
        if (!t.isEmpty()) parts.append(t);
    }
    // Reached with a blank edition name, unknown quality and no listed languages, so variantLabel
    // looks at other fields of the item.
    return parts.isEmpty() ? variantLabel(item, editionName) : parts.join(partSeparator());
}

QString VodGrouping::localeAvailabilityLabel(const QStringList& audioCodes, const QStringList& preferredLangs,
                                             const QStringList& subtitleCodes) {
    QStringList order;
    for (const QString& p : normalizePreferredLangs(preferredLangs))
        order.append(TrackLanguage::normalize(p).value_or(p));
    const CatalogLangSet audio = catalogLangSet(audioCodes);
    const CatalogLangSet subs = catalogLangSet(subtitleCodes);
    QStringList parts;
    // Named languages win over the multi marker, which shows only when no code was kept. Codes en
    // and fr with fr preferred read "Audio FR/EN"; if neither list yields anything the result is
    // empty.
    if (!audio.codes.isEmpty())
        parts.append(QStringLiteral("Audio ") + joinUpper(orderLangCodes(audio.codes, order)));
    else if (audio.multi)
        parts.append(QStringLiteral("Multi audio"));
    if (!subs.codes.isEmpty())
        parts.append(QStringLiteral("Subs ") + joinUpper(orderLangCodes(subs.codes, order)));
    else if (subs.multi)
        parts.append(QStringLiteral("Multi-sub"));
    return parts.join(partSeparator());
}

std::optional<QString> VodGrouping::searchHitSubtitle(int sourceCount, const QString& sourceLabel,
                                                      int versionCount, const QString& versionsText) {
    // With several sources no single label fits, so there is no subtitle. Otherwise one version,
    // or a count of zero, shows the source and more show the versions text.
    if (sourceCount > 1) return std::nullopt;
    const QString t = text::trim(versionCount <= 1 ? sourceLabel : versionsText);
    if (t.isEmpty()) return std::nullopt;
    return t;
}

QStringList VodGrouping::uniqueSourceIds(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& item : items) {
        if (!item.sourceId()) continue;
        const QString s = text::trim(*item.sourceId());
        // Ids are compared after trimming and kept in order of first appearance; missing and blank
        // ones are skipped.
        if (!s.isEmpty() && !out.contains(s)) out.append(s);
    }
    return out;
}

} // namespace zelv
