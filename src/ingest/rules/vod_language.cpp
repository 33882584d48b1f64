// Languages of on-demand editions and their affinity to the user's content languages.

#include "ingest/rules/vod_grouping.h"

#include "base/regex.h"
#include "base/text.h"
#include "ingest/metadata/external_ids.h"
#include "ingest/rules/vod_title_scan.h"
#include "models/playback/track_language.h"

#include <algorithm>

namespace zelv {

using namespace vod_title_scan;

namespace {

// A locale's codes as the affinity compares them.
QString localeLanguage(const IptvLocale& l) {
    return l.language.toLower();
}
QString localeCountry(const IptvLocale& l) {
    return l.country.toLower();
}

// The upper-case ASCII needle stands at `at`, ignoring case.
bool matchesUpperAt(QStringView s, qsizetype at, QStringView needle) {
    // A needle longer than the rest of the text fails here, so the loop can index s[at + k]
    // without a further check.
    if (at + needle.size() > s.size()) return false;
    for (qsizetype k = 0; k < needle.size(); ++k)
        if (text::toAsciiUpper(s[at + k].unicode()) != needle[k].unicode()) return false;
    return true;
}

// A non-ASCII character that upper-cases into ASCII ("ſ" → "S", "ß" → "SS", "ﬆ" → "ST") could
// complete a release word once the haystack is upper-cased: the pre-checks then say "maybe".
bool upperCasesToAscii(char16_t c) {
    // QChar::toUpper maps one character to one character, so it leaves "ß" and the ligatures from
    // U+FB00 to U+FB06 alone, while QString::toUpper expands them to several letters. That is why
    // they are listed by hand; "ſ" is caught by the first test.
    return c >= 0x80 && (QChar::toUpper(c) < 0x80 || c == u'\u00DF' || (c >= 0xFB00 && c <= 0xFB06));
}

// Cheap pre-check of one text of the haystack, before it is upper-cased: every subtitle rule
// needs one of these letter runs, so most titles skip the patterns altogether.
bool mayHoldSubtitleTag(QStringView s) {
    // A hit here merely costs a run of the patterns, but a miss drops the tag for good. A new
    // pattern in subtitleLanguagesOfHaystack that holds none of these letter runs needs a case of
    // its own here.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (upperCasesToAscii(c)) return true;
        switch (text::toAsciiUpper(c)) {
        case u'S':
            // "SUB" also serves the longer forms such as HARDSUB, MSUBS and SUBBED, since each
            // position of the text is tried. "STFR" is for the tag without "VO" in front.
            if (matchesUpperAt(s, i, u"SUB") || matchesUpperAt(s, i, u"STFR") || matchesUpperAt(s, i, u"SDH"))
                return true;
            break;
        case u'V':
            if (matchesUpperAt(s, i, u"VOS")) return true;
            break;
        case u'O':
            if (matchesUpperAt(s, i, u"OMU") || matchesUpperAt(s, i, u"OMDU") ||
                matchesUpperAt(s, i, u"OMEU") || matchesUpperAt(s, i, u"ONDERTITELD"))
                return true;
            break;
        case u'L':
            if (matchesUpperAt(s, i, u"LEGENDAD")) return true;
            break;
        case u'N':
            if (matchesUpperAt(s, i, u"NAPISY")) return true;
            break;
        case u'C':
            // "CC" also turns up inside plain words: "Rebecca" answers true here, and the pattern
            // with its word boundaries then turns it down.
            if (matchesUpperAt(s, i, u"CC") || matchesUpperAt(s, i, u"CLOSED")) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// The same, for a group name: every title of a group names it, so each thread keeps the last
// answer.
bool groupMayHoldSubtitleTag(const QString& group) {
    // The answer depends on the text alone, so the kept one cannot go stale. There is one slot per
    // thread: it pays off when titles of one group come in a row, and names that alternate are
    // scanned each time.
    thread_local QString last;
    thread_local bool lastAnswer = false;
    thread_local bool known = false;
    if (known && group == last) return lastAnswer;
    lastAnswer = mayHoldSubtitleTag(group);
    last = group;
    known = true;
    return lastAnswer;
}

// Whether one of the upper-case needles may stand in the text once it is upper-cased.
bool mayContainUpper(QStringView s, std::initializer_list<QStringView> needles) {
    // The needles must be non-empty upper-case ASCII, because n[0] is read unchecked. Comparing
    // that first letter beforehand spares most positions the full match.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (upperCasesToAscii(c)) return true;
        const char16_t u = text::toAsciiUpper(c);
        for (QStringView n : needles)
            if (n[0] == u && matchesUpperAt(s, i, n)) return true;
    }
    return false;
}

// The texts of the tag haystack, kept apart until a pattern has to run: no release word spans
// the blank that joins two of them.
struct TagTexts {
    // The fields refer to the caller's texts and lists, so a TagTexts must not outlive the item or
    // the arguments it was made from.
    const QStringList& audioCodes;
    const std::optional<QString>& group;
    const std::optional<QString>& subtitleText;
    const QStringList& subtitleCodes;
    const QString& title;

    // Tries the texts one by one, title first, and stops at the first hit, so the joined haystack
    // is not built for a title that fails the pre-check.
    template <typename Pred> bool any(Pred&& pred) const {
        if (pred(QStringView(title))) return true;
        if (group && pred(QStringView(*group))) return true;
        if (subtitleText && pred(QStringView(*subtitleText))) return true;
        for (const QString& c : subtitleCodes)
            if (pred(QStringView(c))) return true;
        for (const QString& c : audioCodes)
            if (pred(QStringView(c))) return true;
        return false;
    }
    // Joins and upper-cases the texts on each call, which is the costly part the pre-checks put
    // off. The patterns are written in upper case and rely on it.
    QString upper() const {
        return VodGrouping::tagHaystackFor(audioCodes, group, subtitleText, subtitleCodes, title).toUpper();
    }
};

// The order must follow the fields of TagTexts: group and subtitle text share a type, as do the
// two code lists, so a swap would still compile.
TagTexts tagTextsOf(const MediaItem& item) {
    return {item.audioLanguages(), item.group(), item.subtitle(), item.subtitleLanguages(), item.title()};
}

struct CodeRule {
    const Regex& re;
    const char16_t* code;
};

// The subtitle languages that release words of the haystack name ("VOSTFR", "SUB-ITA" …).
QStringList subtitleLanguagesOfHaystack(const TagTexts& texts) {
    // These are the texts that TagTexts::any visits, written out so that the group can go through
    // its per-thread answer. A text left out here would have its tags ignored unless another text
    // passes the check.
    const bool may = mayHoldSubtitleTag(texts.title) ||
                     (texts.group && groupMayHoldSubtitleTag(*texts.group)) ||
                     (texts.subtitleText && mayHoldSubtitleTag(*texts.subtitleText)) ||
                     std::any_of(texts.subtitleCodes.cbegin(), texts.subtitleCodes.cend(),
                                 [](const QString& c) { return mayHoldSubtitleTag(c); }) ||
                     std::any_of(texts.audioCodes.cbegin(), texts.audioCodes.cend(),
                                 [](const QString& c) { return mayHoldSubtitleTag(c); });
    if (!may) return {};
    const QString upper = texts.upper();
    static const Regex multiSub(u"MULTI[-\\s]?SUB|MULTI[-\\s]?SUBS|\\bMSUBS?\\b");
    // A multi tag answers alone, even beside a named language: "MULTI-SUB-ITA" gives {"multi"},
    // not {"multi", "it"}.
    if (multiSub.test(upper)) return {QStringLiteral("multi")};

    static const Regex en(u"VOST-?EN|VOSTANG|\\bOMEU\\b|ENG-?SUB|SUB-?ENG");
    static const Regex es(u"\\bVOSE\\b|VOS-?ESP|SUB-?ESP|SUB-?CAST");
    // Short tags stand between word boundaries because their letters also occur inside words:
    // "KOMUNA" holds OMU but is no German tag.
    static const Regex de(u"\\bOMU\\b|\\bOMDU\\b|VOST-?DE|SUB-?GER|SUB-?DEU");
    static const Regex it(u"SUB-?ITA|\\bSUBITA\\b|ITA-?SUB|VOST-?IT");
    static const Regex pt(u"LEGENDAD[OA]|VOST-?PT|SUB-?PT");
    static const Regex nl(u"VOST-?NL|SUB-?NL|ONDERTITELD");
    static const Regex pl(u"\\bNAPISY\\b|VOST-?PL|SUB-?PL");
    static const Regex ru(u"VOST-?RU|SUB-?RUS?");
    static const Regex ja(u"VOST-?JP|VOST-?JA|SUB-?JPN?");
    static const CodeRule rules[] = {{en, u"en"}, {es, u"es"}, {de, u"de"}, {it, u"it"}, {pt, u"pt"},
                                     {nl, u"nl"}, {pl, u"pl"}, {ru, u"ru"}, {ja, u"ja"}};
    QStringList found;
    // French is tested before the table, and the table runs in its own order, so the result does
    // not follow the order in the text: "SUB-ITA VOSTFR" gives {"fr", "it"}.
    if (upper.contains(u"VOSTFR") || upper.contains(u"VOST-FR") || upper.contains(u"STFR"))
        found.append(QStringLiteral("fr"));
    for (const CodeRule& r : rules) {
        const QString code = QString::fromUtf16(r.code);
        if (!found.contains(code) && r.re.test(upper)) found.append(code);
    }
    // A named language outranks the kind of subtitle: "HARDSUB VOSTFR" gives {"fr"}, and the kinds
    // below are not looked at.
    if (!found.isEmpty()) return found;

    static const Regex hard(u"\\bHARD\\s*SUB|\\bHARDSUB\\b");
    static const Regex soft(u"\\bSOFT\\s*SUB|\\bSOFTSUB\\b");
    // The bare word SUB is not enough: "[SUB]" gives "sub", while a title such as "The Sub" passes
    // the pre-check and still yields nothing.
    static const Regex subbed(u"\\[SUB\\]|\\(SUB\\)|\\bSUBBED\\b|\\bWITH\\s+SUBS?\\b");
    static const Regex cc(u"\\bCC\\b|\\bSDH\\b|\\bCLOSED\\s*CAPTION");
    // The first kind that matches is the sole answer, so "HARDSUB [SUB]" gives {"hardsub"}. These
    // words stand in the list where a language code would, and callers that want languages must
    // take them out, as decorate does.
    if (hard.test(upper)) return {QStringLiteral("hardsub")};
    if (soft.test(upper)) return {QStringLiteral("softsub")};
    if (subbed.test(upper)) return {QStringLiteral("sub")};
    if (cc.test(upper)) return {QStringLiteral("cc")};
    return {};
}

bool haystackSaysMultiAudio(const TagTexts& texts) {
    // MULTI or DUAL alone does not count, it merely lets the pattern run: "DUAL AUDIO" says yes,
    // "MULTI" with neither AUDIO nor LANG after it says no.
    if (!texts.any([](QStringView t) { return mayContainUpper(t, {u"MULTI", u"DUAL"}); })) return false;
    static const Regex re(u"MULTI[-\\s]?AUDIO|MULTI[-\\s]?LANG|\\bDUAL[-\\s]?AUDIO\\b");
    return re.test(texts.upper());
}

bool haystackSaysNoCaptions(const TagTexts& texts) {
    // "Strawberry" holds RAW and passes this check; the word boundaries of the pattern then reject
    // it.
    if (!texts.any([](QStringView t) { return mayContainUpper(t, {u"SUB", u"RAW"}); })) return false;
    static const Regex re(u"\\bNO[-\\s]?SUBS?\\b|\\bNOSUBS?\\b|\\bRAW\\b|\\bUNCENSORED\\s*RAW\\b|\\[RAW\\]");
    return re.test(texts.upper());
}

// Blank languages are dropped, because a non-empty result keeps inferSubtitles from reading the
// release words. Duplicates stay in and are removed there.
QStringList externalSubtitleLanguages(const MediaItem& item) {
    QStringList out;
    for (const ExternalSubtitle& s : item.subtitles()) {
        if (!s.language()) continue;
        const QString l = text::trim(*s.language()).toLower();
        if (!l.isEmpty()) out.append(l);
    }
    return out;
}

// Codes that knownLangCode does not know are dropped, so a non-empty list can come back empty.
// Order is kept and repeats are not merged.
QStringList mapKnownCodes(const QStringList& codes) {
    QStringList out;
    for (const QString& c : codes)
        if (auto k = VodGrouping::knownLangCode(c)) out.append(*k);
    return out;
}

// Subtitle inference: the lists, else the release words of the texts.
QStringList inferSubtitles(const TagTexts& texts, const QStringList& externalLanguages) {
    // A non-empty list settles the matter even if none of its codes is known: the result is then
    // empty, and neither the sidecars nor the texts are tried. localeAffinity follows the same
    // order of sources and must change together with this.
    if (!texts.subtitleCodes.isEmpty()) return mapKnownCodes(texts.subtitleCodes);
    if (!externalLanguages.isEmpty()) {
        QStringList out;
        // Sidecar languages are merged when equal but not mapped to known codes, so "fr-fr" leaves
        // here as it is.
        for (const QString& l : externalLanguages)
            if (!out.contains(l)) out.append(l);
        return out;
    }
    return subtitleLanguagesOfHaystack(texts);
}

// A code as the affinity compares it: trimmed, lower-cased, cut at the first "_" or "-".
QString affinityCode(const QString& code) {
    // " pt-BR " becomes "pt"; a code that starts with a separator, such as "-x", becomes empty.
    QString c = text::trim(code).toLower();
    for (qsizetype i = 0; i < c.size(); ++i) {
        if (c[i] == u'_' || c[i] == u'-') {
            c.truncate(i);
            break;
        }
    }
    return c;
}

// 0.55 · w to the nearest integer, halves away from zero, in integers: 11w / 20.
int subtitleWeight(int w) {
    // Half the divisor is added before a division that cuts towards zero, and negative values go
    // through the same sum with the sign turned. For w = 92, (2024 + 20) / 40 gives 51; for w =
    // 10, 240 / 40 gives 6, from 5.5.
    return w >= 0 ? (22 * w + 20) / 40 : -((-22 * w + 20) / 40);
}

} // namespace

std::optional<QString> VodGrouping::languageFromCategory(QStringView category) {
    const auto tag = scanCategoryLangTag(trimmedView(category));
    if (!tag) return std::nullopt;
    // The tag is ASCII letters (or "MULTI-LANG"), and the code of a tag ignores its case.
    if (tag->startsWith(u"MULTI", Qt::CaseInsensitive)) return QStringLiteral("multi");
    return knownLangCode(*tag);
}

// The first audio code that is known wins, then a language in the title, then one in the category;
// unknown audio codes are passed over rather than ending the search.
std::optional<QString> VodGrouping::languageCode(const MediaItem& item) {
    for (const QString& a : item.audioLanguages())
        if (auto c = knownLangCode(a)) return c;
    if (auto c = languageFromTitle(item.title())) return c;
    // The subtitle stands in when there is no group value at all. A group that is set but empty
    // still hides it, and the category is then blank.
    const std::optional<QString>& category = item.group() ? item.group() : item.subtitle();
    return languageFromCategory(category ? QStringView(*category) : QStringView());
}

QString VodGrouping::tagHaystackFor(const QStringList& audioCodes, const std::optional<QString>& group,
                                    const std::optional<QString>& subtitleText,
                                    const QStringList& subtitleCodes, const QString& title) {
    // The blanks keep the end of one text from fusing with the start of the next into a release
    // word, and give the word boundaries of the patterns something to stop at. Missing texts leave
    // their blank behind: title "Film" with the lone subtitle code "fr" gives "Film", three blanks
    // and "fr".
    QString out = title;
    out.append(u' ');
    if (group) out.append(*group);
    out.append(u' ');
    if (subtitleText) out.append(*subtitleText);
    for (const QString& c : subtitleCodes)
        out.append(u' ' + c);
    for (const QString& c : audioCodes)
        out.append(u' ' + c);
    return out;
}

QString VodGrouping::tagHaystack(const MediaItem& item) {
    return tagHaystackFor(item.audioLanguages(), item.group(), item.subtitle(), item.subtitleLanguages(),
                          item.title());
}

// For callers that hold the texts but no MediaItem. The external languages should come trimmed and
// lower-cased, as the item version prepares them, because they are returned as given apart from
// repeats.
QStringList VodGrouping::inferredSubtitleLanguagesFor(const QStringList& audioCodes,
                                                      const std::optional<QString>& group,
                                                      const std::optional<QString>& subtitleText,
                                                      const QStringList& subtitleCodes, const QString& title,
                                                      const QStringList& externalSubtitleLanguages) {
    return inferSubtitles({audioCodes, group, subtitleText, subtitleCodes, title}, externalSubtitleLanguages);
}

QStringList VodGrouping::inferredSubtitleLanguages(const MediaItem& item) {
    return inferSubtitles(tagTextsOf(item), externalSubtitleLanguages(item));
}

// The first source present decides: the item's audio codes, else its external tracks, else the
// language of title or category. Only if that leaves no known code are the texts searched for a
// multi-audio tag.
QStringList VodGrouping::inferredAudioLanguages(const MediaItem& item) {
    QStringList codes;
    if (!item.audioLanguages().isEmpty()) {
        codes = item.audioLanguages();
    } else if (item.hasExternalAudio()) {
        // Tracks that name no language leave the codes empty. The title's own language is not
        // tried then, just the multi-audio words further down.
        for (const ExternalAudio& a : item.audioTracks()) {
            if (!a.language()) continue;
            const QString l = text::trim(*a.language());
            if (!l.isEmpty()) codes.append(l);
        }
    } else if (auto main = languageCode(item); main && !main->isEmpty()) {
        codes.append(*main);
    }
    QStringList out = mapKnownCodes(codes);
    if (!out.isEmpty()) return out;
    if (haystackSaysMultiAudio(tagTextsOf(item))) return {QStringLiteral("multi")};
    return {};
}

bool VodGrouping::explicitlyNoCaptions(const MediaItem& item) {
    return haystackSaysNoCaptions(tagTextsOf(item));
}

std::optional<QString> VodGrouping::captionLabel(const MediaItem& item) {
    const QStringList codes = inferredSubtitleLanguages(item);
    if (codes.isEmpty()) {
        // Words such as RAW are asked about just when no subtitle was inferred, so "RAW VOSTFR" is
        // labelled "Subs FR" and not "No captions".
        if (explicitlyNoCaptions(item)) return QStringLiteral("No captions");
        return std::nullopt;
    }
    auto any = [&](std::initializer_list<QStringView> set) {
        return std::any_of(codes.cbegin(), codes.cend(), [&](const QString& c) {
            return std::find(set.begin(), set.end(), QStringView(c)) != set.end();
        });
    };
    // The codes are known to be non-empty here; on an empty list std::all_of would be true and
    // give "Hardsub".
    auto all = [&](std::initializer_list<QStringView> set) {
        return std::all_of(codes.cbegin(), codes.cend(), [&](const QString& c) {
            return std::find(set.begin(), set.end(), QStringView(c)) != set.end();
        });
    };
    // One multi code is enough for its label, while a kind needs every code to agree: {"hardsub",
    // "fr"} falls through to the list below and reads "Subs FR".
    if (any({u"multi", u"multisub", u"msub"})) return QStringLiteral("Multi-sub");
    if (all({u"hardsub"})) return QStringLiteral("Hardsub");
    if (all({u"softsub"})) return QStringLiteral("Softsub");
    if (all({u"cc", u"sdh"})) return QStringLiteral("CC");
    if (all({u"sub", u"subbed"})) return QStringLiteral("Subbed");
    QStringList shown;
    for (const QString& c : codes) {
        // Skips the kinds and full locale names, which are no short codes to show. A lone sidecar
        // language "fr-fr" has five characters, so nothing is left to show and the label becomes
        // "Subbed".
        if (c.size() > 3 || c == u"sub") continue;
        shown.append(c.toUpper());
        // At most four codes are shown: fr, en, de, es, it reads "Subs FR/EN/DE/ES".
        if (shown.size() == 4) break;
    }
    if (shown.isEmpty()) return QStringLiteral("Subbed");
    return QStringLiteral("Subs ") + shown.join(u'/');
}

MediaItem VodGrouping::decorate(const MediaItem& item) {
    // Other kinds, live channels among them, come back unchanged.
    if (item.kind() != MediaKind::vod && item.kind() != MediaKind::series) return item;
    MediaItem::CopyWith c;
    c.year = item.year();
    // A year in the title is a fallback and does not override the item's own.
    if (!c.year) {
        if (auto y = yearFromTitle(item.title())) c.year = *y;
    }
    c.tmdbId = ExternalIds::resolvedTmdbId(item.id(), item.originalTitle(), item.title(), item.tmdbId(),
                                           item.tags());
    c.imdbId = ExternalIds::resolvedImdbId(item.id(), item.imdbId(), item.originalTitle(), item.title(),
                                           item.tags());
    // Poster and thumbnail fill in for each other. The poster must be settled first, since the
    // next line falls back on it; with neither present both stay unset.
    c.posterUrl = item.posterUrl() ? item.posterUrl() : item.thumbnailUrl();
    c.thumbnailUrl = item.thumbnailUrl() ? item.thumbnailUrl() : c.posterUrl;

    const std::optional<QString> main = languageCode(item);
    QStringList audio = item.audioLanguages();
    // "multi" names no single language, so it is kept out of the audio list, though it still shows
    // in the subtitle line below.
    if (audio.isEmpty() && main && *main != u"multi") audio.append(*main);
    c.audioLanguages = mapKnownCodes(audio);

    // The item's own subtitle codes are kept as written, without the mapping the audio codes get.
    if (!item.subtitleLanguages().isEmpty()) {
        c.subtitleLanguages = item.subtitleLanguages();
    } else {
        QStringList subs = inferredSubtitleLanguages(item);
        // The kinds say how subtitles are made, not their language, so they must not land among
        // the codes. "multi" stays.
        subs.removeIf([](const QString& s) {
            return s == u"sub" || s == u"subbed" || s == u"hardsub" || s == u"softsub" || s == u"cc";
        });
        c.subtitleLanguages = subs;
    }

    // Parts without a value are left out: French audio, English subtitles, 2019 and the group
    // "Drama" read "FR · Subs EN · 2019 · Drama".
    QStringList line;
    if (main) line.append(main->toUpper());
    // The caption is taken from the item and not from the copy, so a "hardsub" removed from the
    // codes above still shows as "Hardsub".
    if (auto caption = captionLabel(item)) line.append(*caption);
    if (c.year) line.append(QString::number(*c.year));
    if (item.group() && !item.group()->isEmpty()) line.append(*item.group());
    c.subtitle = line.join(QStringLiteral(" · "));
    return item.copyWith(c);
}

namespace {

// What the affinity reads of a locale. Sorting thousands of titles asks for the same locale
// each time: the last answer is kept per thread, unless the answer hangs on the time zone.
struct LocaleCodes {
    IptvLocale given{};
    QString lang{};
    QString country{};
    QStringList region{};
};

// The reference points into per-thread storage that the next call may overwrite, so a caller has
// to copy what it needs at once, as readLocale does.
const LocaleCodes& localeCodesFor(const IptvLocale& given) {
    thread_local std::optional<LocaleCodes> last;
    // The key is the locale as it was asked for, before normalising, so a hit skips that work too.
    if (last && last->given == given) return *last;
    const IptvLocale locale = IptvLocaleHints::normalize(given);
    LocaleCodes codes{given, localeLanguage(locale), localeCountry(locale),
                      IptvLocaleHints::regionTagsFor(locale)};
    // A French locale in Canada or France may depend on the offset from UTC: never kept.
    const bool zoneBound = codes.lang == u"fr" && (codes.country == u"ca" || codes.country == u"fr");
    if (zoneBound) {
        // The answer needs storage that outlives the call, yet must not be found by the next one.
        // This slot is not looked up, so the same locale is worked out anew each time.
        thread_local LocaleCodes fresh;
        last.reset();
        fresh = std::move(codes);
        return fresh;
    }
    last = std::move(codes);
    return *last;
}

QStringList normalizedPreferredLangs(const QStringList& langs) {
    QStringList out;
    for (const QString& l : langs) {
        // Repeats are looked for after the cut, so that a language does not take two ranks:
        // {"pt-BR", "PT", "en"} becomes {"pt", "en"}, and "en" weighs as the second preference.
        const QString c = affinityCode(l);
        if (!c.isEmpty() && !out.contains(c)) out.append(c);
    }
    return out;
}

} // namespace

// The same few lists come for every title of a sort: the last two answers are kept per thread.
QStringList VodGrouping::normalizePreferredLangs(const QStringList& langs) {
    struct Memo {
        QStringList given;
        QStringList normalized;
    };
    thread_local std::optional<Memo> recent[2];
    thread_local int next = 0;
    // The lists must be equal in content and order. Order matters because the rank of a preference
    // sets its weight.
    for (const std::optional<Memo>& m : recent)
        if (m && m->given == langs) return m->normalized;
    QStringList out = normalizedPreferredLangs(langs);
    recent[next] = Memo{langs, out};
    // The two slots are overwritten in turn, so two lists used alternately both stay at hand,
    // while a third pushes out the older one.
    next ^= 1;
    return out;
}

VodAffinityLanguages::VodAffinityLanguages(const std::optional<IptvLocale>& locale,
                                           const QStringList& preferredLangs)
    : m_locale(locale), m_prefs(VodGrouping::normalizePreferredLangs(preferredLangs)) {}

const QString& VodAffinityLanguages::localeLanguage() const {
    readLocale();
    return m_lang;
}

const QString& VodAffinityLanguages::localeCountry() const {
    readLocale();
    return m_country;
}

const QStringList& VodAffinityLanguages::regionTags() const {
    readLocale();
    return m_region;
}

void VodAffinityLanguages::readLocale() const {
    // The locale is read once per object: a device locale that changes later is not seen by an
    // object that has already read it.
    if (m_localeRead) return;
    // Reading the device's locale is not free: only a title language needs it.
    const LocaleCodes& codes = localeCodesFor(m_locale ? *m_locale : IptvLocaleHints::contentLocale());
    m_lang = codes.lang;
    m_country = codes.country;
    m_region = codes.region;
    m_localeRead = true;
}

namespace {

// Whether the code, as affinityCode gives it, is `lower` (a lower-case code). ASCII codes are
// compared in place; others take affinityCode.
bool affinityCodeIs(QStringView ascii, QStringView lower) {
    if (ascii.size() != lower.size()) return false;
    for (qsizetype k = 0; k < ascii.size(); ++k)
        if (text::toAsciiLower(ascii[k].unicode()) != lower[k].unicode()) return false;
    return true;
}

// The best audio and subtitle weights of the codes seen so far: the first preference a code
// matches weighs the most, and "multi" counts a little below the first preference.
class AffinityTally {
public:
    // Refers to the caller's list, which must outlive the tally; both callers keep their
    // VodAffinityLanguages alive until finish returns.
    explicit AffinityTally(const QStringList& prefs) : m_prefs(prefs) {}

    // With these penalties "multi" weighs 100 - 15 = 85 as audio, between the second preference
    // (92) and the third (84). As subtitles it weighs 55 - 5 = 50, again between the second (51)
    // and the third (46).
    void audio(const QString& code) { m_audio = std::max(m_audio, weight(code, 15, false)); }
    void subtitle(const QString& code) { m_subtitle = std::max(m_subtitle, weight(code, 5, true)); }
    // An audio match outscores anything subtitles or a title language could add, and a
    // subtitle match anything a title language could.
    bool audioDecides() const { return m_audio > 0; }
    bool subtitleDecides() const { return m_subtitle > 0; }

    // Audio matches score 1000+, subtitles 400+, a title or category language 250+; a title
    // language that suits no preference gives -500 when nothing else scores.
    int finish(const QString& title, const std::optional<QString>& category,
               const VodAffinityLanguages& languages) const;

private:
    int weight(const QString& code, int multiPenalty, bool subtitle) const {
        const QStringView trimmed = trimmedView(code);
        // ASCII codes are cut and compared without making a new string, as this runs for each code
        // of each title. Both ways must agree on where a code ends: "en-US" is compared as "en" in
        // either.
        const bool ascii =
            std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii) return weightOf(affinityCode(code), multiPenalty, subtitle);
        qsizetype cut = 0;
        while (cut < trimmed.size() && trimmed[cut] != u'_' && trimmed[cut] != u'-')
            ++cut;
        return weightOf(trimmed.first(cut), multiPenalty, subtitle);
    }

    int weightOf(QStringView c, int multiPenalty, bool subtitle) const {
        int best = 0;
        const auto weigh = [subtitle](int w) { return subtitle ? subtitleWeight(w) : w; };
        for (qsizetype i = 0; i < m_prefs.size(); ++i) {
            if (affinityCodeIs(c, m_prefs[i])) {
                // The weight falls by 8 a rank: 100, 92, 84 and so on, down to 4 for the
                // thirteenth preference. Later ones go negative, and the tally, which starts at 0,
                // does not take them.
                best = weigh(100 - 8 * int(i));
                break;
            }
        }
        // The larger value counts in case "multi" is itself a preference: as the second one it
        // keeps its audio weight of 92 instead of 85.
        if (affinityCodeIs(c, u"multi")) best = std::max(best, weigh(100) - multiPenalty);
        return best;
    }

    const QStringList& m_prefs;
    int m_audio = 0;
    int m_subtitle = 0;
};

int AffinityTally::finish(const QString& title, const std::optional<QString>& category,
                          const VodAffinityLanguages& languages) const {
    // The offsets keep the bands apart: audio gives 1004 to 1100, subtitles 402 to 455, and a
    // title language at most 70 + 20 + 250 = 340. Changing a weight or offset must leave these
    // ranges separate.
    if (audioDecides()) return m_audio + 1000;
    if (subtitleDecides()) return m_subtitle + 400;
    std::optional<QString> titleLang = VodGrouping::languageFromTitle(title);
    // The category is asked only when the title names no language, so a tag in the title overrides
    // that of its group.
    if (!titleLang)
        titleLang = VodGrouping::languageFromCategory(category ? QStringView(*category) : QStringView());
    int titleScore = 0;
    if (titleLang) {
        const QString& lang = languages.localeLanguage();
        const QString& country = languages.localeCountry();
        const QString& t = *titleLang;
        const bool inRegion = languages.regionTags().contains(t);
        for (qsizetype i = 0; i < m_prefs.size(); ++i) {
            // A title language hits a preference by being equal to it, by being "multi", or by
            // being one of the locale's region tags while the preference is the locale's language
            // or country. "multi" therefore hits the first preference and scores 70 - 20 + 250 =
            // 300.
            const bool hit =
                t == m_prefs[i] || t == u"multi" ||
                (inRegion && (m_prefs[i] == lang || (!country.isEmpty() && m_prefs[i] == country)));
            if (!hit) continue;
            titleScore = 70 - 6 * int(i);
            if (t == u"multi") titleScore -= 20;
            // A tag equal to the user's country code gains 20: title language "fr", first
            // preference "fr" and country "fr" give 90, so 340 in the end.
            if (!country.isEmpty() && t == country) titleScore += 20;
            titleScore = std::max(titleScore, 0);
            break;
        }
    }

    if (titleScore > 0) return titleScore + 250;
    // A title known to be in another language ranks below one whose language is unknown, which
    // gets 0.
    if (titleLang && *titleLang != u"multi") return -500;
    return 0;
}

} // namespace

int VodGrouping::languagesAffinity(const QStringList& audioCodes, const QStringList& subtitleCodes,
                                   const QString& title, const AffinityOptions& options) {
    const VodAffinityLanguages languages(options.locale, options.preferredLangs);
    // Without preferences each title scores 0, so the affinity does not affect their order.
    if (languages.prefs().isEmpty()) return 0;
    AffinityTally tally(languages.prefs());
    for (const QString& a : audioCodes)
        tally.audio(a);
    for (const QString& s : subtitleCodes)
        tally.subtitle(s);
    return tally.finish(title, options.group, languages);
}

int VodGrouping::localeAffinity(const MediaItem& item, const std::optional<IptvLocale>& locale,
                                const QStringList& preferredLangs) {
    return localeAffinity(item, VodAffinityLanguages(locale, preferredLangs));
}

int VodGrouping::localeAffinity(const MediaItem& item, const VodAffinityLanguages& languages) {
    if (languages.prefs().isEmpty()) return 0;
    // The codes of the item's lists, its tracks and sidecars, and the subtitle languages its
    // texts name, as inferredSubtitleLanguages gives them; blank codes never score.
    AffinityTally tally(languages.prefs());
    for (const QString& a : item.audioLanguages())
        tally.audio(a);
    for (const ExternalAudio& a : item.audioTracks())
        if (a.language()) tally.audio(*a.language());
    // An audio match outranks the rest, so the costlier search of the texts for subtitles is
    // skipped. The category may be left out, because finish returns before it would read one.
    if (tally.audioDecides()) return tally.finish(item.title(), std::nullopt, languages);
    for (const QString& s : item.subtitleLanguages())
        tally.subtitle(s);
    // Notes that a sidecar names a non-blank language, whether or not it suits a preference. As in
    // inferSubtitles, such a sidecar keeps the release words from being read.
    bool sidecarLanguage = false;
    for (const ExternalSubtitle& s : item.subtitles()) {
        if (!s.language()) continue;
        tally.subtitle(*s.language());
        sidecarLanguage = sidecarLanguage || !trimmedView(*s.language()).isEmpty();
    }
    // The codes were scored as written above; here their known forms are scored as well, since a
    // preference may match either. The tally keeps the better weight, so counting a code twice
    // does no harm.
    if (!item.subtitleLanguages().isEmpty()) {
        for (const QString& c : item.subtitleLanguages())
            if (const auto known = knownLangCode(c)) tally.subtitle(*known);
    } else if (!sidecarLanguage) {
        for (const QString& c : subtitleLanguagesOfHaystack(tagTextsOf(item)))
            tally.subtitle(c);
    }
    if (tally.subtitleDecides()) return tally.finish(item.title(), std::nullopt, languages);
    // Only here can the category matter, as neither audio nor subtitles matched. Group before
    // subtitle is the same choice languageCode makes.
    return tally.finish(item.title(), item.group() ? item.group() : item.subtitle(), languages);
}

} // namespace zelv
