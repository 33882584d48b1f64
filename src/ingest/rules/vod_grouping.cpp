#include "ingest/rules/vod_grouping.h"

#include "base/regex.h"
#include "base/text.h"
#include "ingest/metadata/external_ids.h"
#include "ingest/rules/vod_title_scan.h"
#include "models/iptv/iptv_search_query.h"
#include "models/playback/track_language.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace zelv {

using namespace vod_title_scan;

namespace {

// Release and quality words that say nothing about the title. "web-dl" is matched as a pair.
bool isQualityNoiseWord(QStringView w) {
    // By length first: every word of every title asks, and most are none of these.
    const auto is = [&w](std::u16string_view k) { return std::equal(k.begin(), k.end(), w.utf16()); };
    switch (w.size()) {
    case 2:
        return is(u"4k") || is(u"vf") || is(u"vo") || is(u"hd") || is(u"nf");
    case 3:
        return is(u"uhd") || is(u"hdr") || is(u"vfq") || is(u"vff") || is(u"fhd") || is(u"sub");
    case 4:
        return is(u"720p") || is(u"hevc") || is(u"x264") || is(u"x265");
    case 5:
        return is(u"1080p") || is(u"2160p") || is(u"webdl") || is(u"multi");
    case 6:
        return is(u"bluray") || is(u"webrip") || is(u"vostfr");
    case 8:
        return is(u"multisub");
    default:
        return false;
    }
}

// "\b(19|20)\d{2}\b" as a whole word.
bool isYearWord(QStringView w) {
    if (w.size() != 4) return false;
    const char16_t a = w[0].unicode(), b = w[1].unicode();
    return ((a == u'1' && b == u'9') || (a == u'2' && b == u'0')) && text::isAsciiDigit(w[2].unicode()) &&
           text::isAsciiDigit(w[3].unicode());
}

// Word characters of the matching form: search-token characters, plus "_" as \w has it (so
// "hd_1" is no quality word), which then separates like any other non-token character.
struct CodePoint {
    char32_t c;
    int units;
};

CodePoint codePointAt(QStringView s, qsizetype i) {
    const char16_t u = s[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(u, s[i + 1].unicode()), 2};
    return {u, 1};
}

bool isWordCodePoint(char32_t c) {
    // Titles are mostly ASCII: their letters and digits are told apart here.
    if (c < 0x80) return text::isAsciiWordChar(char16_t(c));
    return text::isSearchTokenChar(c);
}

QString namePrefix(bool isSeries) {
    return isSeries ? QStringLiteral("tv:") : QString();
}

} // namespace

std::optional<QString> VodGrouping::knownLangCode(QStringView tag) {
    return TrackLanguage::tagLanguage(tag);
}

std::optional<QString> VodGrouping::knownLangCode(const QString& tag) {
    return knownLangCode(QStringView(tag));
}

namespace {

std::optional<QString> prefixLanguage(const LangPrefix& p) {
    auto code = VodGrouping::knownLangCode(p.code);
    if (!code) return std::nullopt;
    // "It: Chapter Two" and "IT - …" are titles, not Italian editions.
    if (*code == u"it" && p.separator != u'|' && p.separator != u'\uFF1A') return std::nullopt;
    return code;
}

// The span of a recognised language prefix at the start of a trimmed title, or 0.
qsizetype languagePrefixEnd(QStringView trimmed) {
    const auto p = scanLangPrefix(trimmed);
    return p && prefixLanguage(*p) ? p->end : 0;
}

} // namespace

std::optional<QString> VodGrouping::languageFromTitle(QStringView title) {
    const auto p = scanLangPrefix(trimmedView(title));
    if (!p) return std::nullopt;
    return prefixLanguage(*p);
}

namespace {

// The display title before its blanks are collapsed: the trimmed title without the language
// prefix, the subtitle and version tags and a trailing "- 2019". Only the tags take a pattern,
// and only then is the text copied (into `rewritten`).
QStringView displayTitleText(const QString& title, QString& rewritten) {
    static const Regex tagNoise(
        u"\\s*[\\[\\(][^\\]\\)]*(?:MULTI-?SUB|VOSTFR|SUB|VF|VO|NF)[^\\]\\)]*[\\]\\)]\\s*",
        Regex::CaseInsensitive);
    const QStringView trimmed = trimmedView(title);
    QStringView s = trimmed.sliced(languagePrefixEnd(trimmed));
    if ((s.contains(u'[') || s.contains(u'(')) && IptvSearchQuery::mayHoldTagNoise(s)) {
        rewritten = tagNoise.replaceAll(s.toString(), QStringLiteral(" "));
        s = rewritten;
    }
    // "\s*[-–—]\s*(19|20)\d{2}\s*$": the blanks before the dash go too.
    if (qsizetype dash = IptvSearchQuery::trailingYearDash(s); dash >= 0) {
        while (dash > 0 && text::isEcmaSpace(s[dash - 1].unicode()))
            --dash;
        s = s.first(dash);
    }
    return s;
}

} // namespace

QString VodGrouping::displayTitle(const MediaItem& item) {
    return displayTitleFor(item.title());
}

QString VodGrouping::displayTitleFor(const QString& title) {
    QString rewritten;
    QString out = collapseSpaces(displayTitleText(title, rewritten));
    return out.isEmpty() ? title : out;
}

QString VodGrouping::lowerDisplayTitle(const MediaItem& item) {
    return lowerDisplayTitleFor(item.title());
}

QString VodGrouping::lowerDisplayTitleFor(const QString& title) {
    QString rewritten;
    QString out = collapseSpacesLower(displayTitleText(title, rewritten));
    return out.isEmpty() ? title.toLower() : out;
}

namespace {

// The units of the word code point at p[i], or minus the units of the other code point there.
inline int wordUnitsAt(const char16_t* p, qsizetype i, qsizetype n) {
    const char16_t u = p[i];
    // Titles are mostly ASCII: one unit, told apart without a code point.
    if (u < 0x80) return text::isAsciiWordChar(u) ? 1 : -1;
    const CodePoint cp = codePointAt(QStringView(p, n), i);
    return isWordCodePoint(cp.c) ? cp.units : -cp.units;
}

// The tokens of a word ("_" separates them) written at o, a blank before each but the first of
// the text (which starts at begin). Returns the end.
char16_t* writeTokens(char16_t* o, const char16_t* begin, const char16_t* w, qsizetype size) {
    qsizetype start = 0;
    for (qsizetype k = 0; k <= size; ++k) {
        if (k < size && w[k] != u'_') continue;
        if (k > start) {
            if (o != begin) *o++ = u' ';
            o = std::copy(w + start, w + k, o);
        }
        start = k + 1;
    }
    return o;
}

// The matching form of folded text: words without bracketed runs, release words and years,
// written at out (room for s.size() units: it is never longer). Returns the end.
char16_t* writeMatchingWords(char16_t* out, QStringView s) {
    const char16_t* const p = s.utf16();
    const qsizetype n = s.size();
    char16_t* o = out;
    qsizetype i = 0;
    while (i < n) {
        const char16_t u = p[i];
        if (u == u'[' || u == u'(') {
            // A bracketed or parenthesised run goes whole; an unclosed opener just separates.
            const char16_t closer = u == u'[' ? u']' : u')';
            const char16_t* close = std::find(p + i + 1, p + n, closer);
            i = close != p + n ? (close - p) + 1 : i + 1;
            continue;
        }
        int units = wordUnitsAt(p, i, n);
        if (units < 0) {
            i -= units;
            continue;
        }
        const qsizetype start = i;
        while (i < n && (units = wordUnitsAt(p, i, n)) > 0)
            i += units;
        const QStringView w(p + start, i - start);
        if (isQualityNoiseWord(w) || isYearWord(w)) continue;
        if (w == u"web" && i + 3 <= n && p[i] == u'-' && p[i + 1] == u'd' && p[i + 2] == u'l' &&
            (i + 3 == n || wordUnitsAt(p, i + 3, n) < 0)) {
            i += 3;
            continue;
        }
        o = writeTokens(o, out, p + start, i - start);
    }
    return o;
}

// The matching form of s into out, over what out held (its room kept when it is its own).
void assignMatchingWords(QString& out, QStringView s) {
    out.resize(s.size());
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    out.truncate(writeMatchingWords(begin, s) - begin);
}

} // namespace

QString VodGrouping::normalizeTitle(const QString& title) {
    QString out;
    normalizeTitleInto(out, title);
    return out;
}

void VodGrouping::normalizeTitleInto(QString& out, const QString& title) {
    const QStringView trimmed = trimmedView(title);
    const QStringView rest = trimmed.sliced(languagePrefixEnd(trimmed));
    const bool ascii = std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) return assignMatchingWords(out, text::foldForSearch(rest));
    // ASCII text folds to its lower case character by character: no folded copy as a QString.
    QVarLengthArray<char16_t, 256> folded(rest.size());
    const char16_t* r = rest.utf16();
    for (qsizetype i = 0; i < rest.size(); ++i)
        folded[i] = text::toAsciiLower(r[i]);
    assignMatchingWords(out, QStringView(folded.data(), folded.size()));
}

std::optional<int> VodGrouping::yearFromTitle(QStringView title) {
    return scanYear(title);
}

bool VodGrouping::isAmbiguousBareTitle(QStringView normalizedTitle) {
    int words = 0;
    bool inWord = false;
    for (QChar c : normalizedTitle) {
        if (c == u' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            if (++words >= 2) return false;
        }
    }
    return true;
}

std::optional<QString> VodGrouping::nameGroupKeyFor(bool isSeries, const std::optional<QString>& sourceId,
                                                    const QString& title, std::optional<int64_t> year) {
    return nameGroupKeyOfNormalized(isSeries, sourceId, normalizeTitle(title), year);
}

std::optional<QString> VodGrouping::nameGroupKeyOfNormalized(bool isSeries,
                                                             const std::optional<QString>& sourceId,
                                                             const QString& n, std::optional<int64_t> year) {
    if (n.size() < 2) return std::nullopt;
    if (year) {
        QString key;
        key.reserve(n.size() + 16);
        writeNameAlias(key, isSeries, n);
        appendAliasYear(key, *year);
        return key;
    }
    if (isAmbiguousBareTitle(n)) return std::nullopt;
    const QString source = sourceId ? text::trim(*sourceId) : QString();
    if (source.isEmpty()) return std::nullopt;
    return QStringLiteral("srcname:") + source + u':' + namePrefix(isSeries) + n;
}

namespace {

std::optional<int64_t> itemYear(const MediaItem& item) {
    if (item.year()) return item.year();
    if (auto y = VodGrouping::yearFromTitle(item.title())) return *y;
    return std::nullopt;
}

} // namespace

std::optional<QString> VodGrouping::nameGroupKey(const MediaItem& item) {
    return nameGroupKeyFor(item.kind() == MediaKind::series, item.sourceId(), item.title(), itemYear(item));
}

std::optional<QString> VodGrouping::groupKey(const MediaItem& item) {
    const auto tmdb = ExternalIds::resolvedTmdbId(item.id(), item.originalTitle(), item.title(),
                                                  item.tmdbId(), item.tags());
    if (tmdb && *tmdb >= 1) {
        return (item.kind() == MediaKind::series ? QStringLiteral("tmdb:tv:")
                                                 : QStringLiteral("tmdb:movie:")) +
               QString::number(*tmdb);
    }
    const auto imdb = ExternalIds::resolvedImdbId(item.id(), item.imdbId(), item.originalTitle(),
                                                  item.title(), item.tags());
    if (imdb && !imdb->isEmpty()) return QStringLiteral("imdb:") + *imdb;
    if (item.anilistId() && *item.anilistId() >= 1)
        return QStringLiteral("anilist:") + QString::number(*item.anilistId());
    return nameGroupKey(item);
}

QStringList VodGrouping::nameGroupAliasesFor(bool isSeries, const std::optional<QString>& originalTitle,
                                             const QString& title, std::optional<int64_t> year) {
    return nameGroupAliasesOfNormalized(isSeries, originalTitle, normalizeTitle(title), year);
}

QStringList VodGrouping::nameGroupAliasesOfNormalized(bool isSeries,
                                                      const std::optional<QString>& originalTitle,
                                                      const QString& normalizedTitle,
                                                      std::optional<int64_t> year) {
    QStringList out;
    out.reserve(originalTitle ? 4 : 2);
    QString alias;
    forEachNameGroupAlias(alias, isSeries, originalTitle, normalizedTitle, year, [&out](const QString& a) {
        if (!out.contains(a)) out.append(a);
    });
    return out;
}

void VodGrouping::writeNameAlias(QString& out, bool isSeries, QStringView normalizedTitle) {
    out.resize(0); // its room kept
    out.append(u"name:");
    if (isSeries) out.append(u"tv:");
    out.append(normalizedTitle);
}

void VodGrouping::appendAliasYear(QString& out, int64_t year) {
    // As QString::number writes it, without a text of its own.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, year);
    out.append(u'|');
    out.append(QLatin1StringView(digits, end - digits));
}

QStringList VodGrouping::nameGroupAliases(const MediaItem& item) {
    return nameGroupAliasesFor(item.kind() == MediaKind::series, item.originalTitle(), item.title(),
                               itemYear(item));
}

bool VodGrouping::isIdentityGroupKey(QStringView key) {
    return key.startsWith(u"tmdb:") || key.startsWith(u"imdb:") || key.startsWith(u"anilist:");
}

QString VodGrouping::preferenceKey(const MediaItem& item) {
    return groupKey(item).value_or(item.id());
}

VodQualityKey
VodGrouping::qualityKeyFor(const std::optional<QString>& torrentFile, const std::optional<QString>& hdr,
                           const std::optional<QString>& resolution, const std::optional<QString>& subtitle,
                           const std::optional<QString>& title, const std::optional<QString>& group) {
    return VodQualityKey::forTexts(torrentFile, hdr, resolution, subtitle, title, group);
}

VodQualityKey VodGrouping::qualityKey(const MediaItem& item) {
    return VodQualityKey::forTexts(item.torrentFile(), item.hdr(), item.resolution(), item.subtitle(),
                                   item.title(), item.group());
}

} // namespace zelv
