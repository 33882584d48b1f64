/*
 * Scores group names against a locale and works out the codes, tags and words that stand for that
 * locale. Locales pass through normalize first, then become lower-case codes and a token list,
 * from which scoreLower adds up points for bracket tags, a leading code and contained words.
 * Single scores, comparisons and sorted lists rest on that one function, so they agree with each
 * other. The shared state is the replaceable device source and a short-lived cache of the
 * platform's answer, each behind its own mutex.
 */
#include "ingest/rules/iptv_locale_hints.h"

#include "base/language_subtags.h"
#include "base/regex.h"
#include "base/text.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zelv {

namespace {

// Keys and values are upper-case, so a country must be upper-cased before the lookup. Callers pass
// the country as the default too, which leaves a code not listed here as it is.
const QHash<QString, QString>& deprecatedCountries() {
    static const QHash<QString, QString> map = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    return map;
}

QStringList wordsOf(std::initializer_list<const char16_t*> words) {
    QStringList out;
    for (const char16_t* w : words)
        out.append(QString::fromUtf16(w));
    return out;
}

// The words are looked for as substrings of a lower-cased name, so they must be lower-case
// themselves. Stems are enough: "belg" matches both "belgium" and "belgique". An entry such as "uk
// |" needs the space before the bar. A word may serve several languages, as "be |" does for French
// and Dutch.
const QHash<QString, QStringList>& languageWords() {
    static const QHash<QString, QStringList> map = {
        {QStringLiteral("fr"), wordsOf({u"france", u"french", u"francais", u"français", u"belg", u"suisse",
                                        u"eu | fr", u"eu | france", u"be |"})},
        {QStringLiteral("en"), wordsOf({u"english", u"british", u"america", u"uk |", u"us |", u"eu | uk",
                                        u"eu | en", u"au |", u"nz |"})},
        {QStringLiteral("de"), wordsOf({u"deutsch", u"german", u"allemagne", u"austria", u"österreich",
                                        u"eu | de", u"de |", u"at |"})},
        {QStringLiteral("es"), wordsOf({u"spain", u"espanol", u"español", u"latino", u"eu | es", u"es |",
                                        u"mx |", u"ar | argentina"})},
        {QStringLiteral("it"), wordsOf({u"ital", u"eu | it", u"it |"})},
        {QStringLiteral("pt"),
         wordsOf({u"portugal", u"brazil", u"brasil", u"brasile", u"pt |", u"br |", u"eu | pt"})},
        {QStringLiteral("nl"), wordsOf({u"dutch", u"neder", u"belg", u"nl |", u"eu | nl", u"be |"})},
        {QStringLiteral("ar"), wordsOf({u"arab", u"arabic", u"ar |", u"mena"})},
        {QStringLiteral("ja"), wordsOf({u"japan", u"japon", u"jp |", u"ja |"})},
        {QStringLiteral("tr"), wordsOf({u"turk", u"tr |", u"eu | tr"})},
        {QStringLiteral("pl"), wordsOf({u"polsk", u"poland", u"pl |", u"eu | pl"})},
        {QStringLiteral("ru"), wordsOf({u"russ", u"ru |"})},
    };
    return map;
}

// "gb" and "uk" carry the same words because normalize doesn't turn one code into the other; a
// change to one belongs in both.
const QHash<QString, QStringList>& countryWords() {
    static const QHash<QString, QStringList> map = {
        {QStringLiteral("fr"), wordsOf({u"france", u"eu | france", u"eu | fr"})},
        {QStringLiteral("be"), wordsOf({u"belg", u"eu | belg", u"be |"})},
        {QStringLiteral("ch"), wordsOf({u"suisse", u"swiss", u"ch |"})},
        {QStringLiteral("ca"), wordsOf({u"canada", u"quebec", u"québec", u"ca |", u"qc |"})},
        {QStringLiteral("gb"), wordsOf({u"british", u"uk |", u"eu | uk"})},
        {QStringLiteral("uk"), wordsOf({u"british", u"uk |", u"eu | uk"})},
        {QStringLiteral("us"), wordsOf({u"america", u"us |"})},
        {QStringLiteral("jp"), wordsOf({u"japan", u"jp |"})},
    };
    return map;
}

void appendOnce(QStringList& out, const QString& s) {
    if (!out.contains(s)) out.append(s);
}

struct SourceSlot {
    std::mutex mutex;
    std::function<IptvDeviceLocale()> source;
};

// Created on first use, so a source can be installed even while other static objects are being
// initialised.
SourceSlot& sourceSlot() {
    static SourceSlot slot;
    return slot;
}

// Language and country of a normalised locale, lower-cased.
struct LowerCodes {
    QString lang;
    QString country;
};

// Expects a locale that has been through normalize; lower-casing alone would let deprecated codes
// through.
LowerCodes lowerCodes(const IptvLocale& normalised) {
    return {normalised.language.toLower(), normalised.country.toLower()};
}

// Each token must appear once, since scoreLower adds points per token and a repeat would count
// double. For fr-FR the list is "fr", the nine French words and "fr |", eleven in all, as the
// country words for "fr" are already among the language words.
QStringList tokensForLower(const LowerCodes& c) {
    QStringList out;
    appendOnce(out, c.lang);
    for (const QString& w : languageWords().value(c.lang))
        appendOnce(out, w);
    if (!c.country.isEmpty()) {
        appendOnce(out, c.country + u" |");
        for (const QString& w : countryWords().value(c.country))
            appendOnce(out, w);
    }
    return out;
}

// The parts add up. "FR | CINEMA" for fr-FR gets 10 for the country code, 2 for a French leading
// code, and 2 each for the tokens "fr" and "fr |", so 16. "[FR] Films" gets 16 for the tag and 2
// for the token "fr", so 18.
int scoreLower(const QString& groupName, const LowerCodes& c, const QStringList& tokens) {
    static const Regex bracketTag(u"\\[([a-z]{2,5})\\]", Regex::CaseInsensitive);
    static const Regex leadingCode(u"^([a-z]{2,3})\\s*\\|", Regex::CaseInsensitive);

    const QString trimmed = text::trim(groupName);
    if (trimmed.isEmpty()) return 0;
    const QString lower = trimmed.toLower();
    const QString& lang = c.lang;
    const QString& country = c.country;
    int score = 0;

    // Each pattern needs its bracket or bar: most names have neither, and skip both searches.
    if (trimmed.contains(u'[')) {
        // Each matching tag counts, so a name with two fitting tags scores 32 here.
        for (const RegexMatch& m : bracketTag.allMatches(trimmed)) {
            const QString tag = m.captured(1).toLower();
            if (tag == lang || (!country.isEmpty() && tag == country))
                score += 16;
            else if (tag.startsWith(u"multi"))
                score += 1;
        }
    }

    if (const auto m = lower.contains(u'|') ? leadingCode.firstMatch(lower) : std::nullopt) {
        const QString code = m->captured(1);
        // Country is tested before language, so "fr" for fr-FR earns 10 and not 10 plus 6. "qc"
        // counts as the country code of a Canadian locale.
        if ((!country.isEmpty() && code == country) || (country == u"ca" && code == u"qc"))
            score += 10;
        else if (code == lang)
            score += 6;
        // These bonuses come on top of the points above and of each other. For fr-CA, "ca |
        // sports" gets 10 and then 4, so 14 before the tokens are counted.
        if (lang == u"fr" && (code == u"eu" || code == u"fr" || code == u"be")) score += 2;
        if (country == u"ca" && (code == u"ca" || code == u"qc")) score += 4;
        if (lang == u"en" && (code == u"uk" || code == u"us" || code == u"en" || code == u"eu")) score += 2;
        if (lang == u"ja" && (code == u"jp" || code == u"as")) score += 4;
    }

    for (const QString& token : tokens) {
        if (token.isEmpty() || !lower.contains(token)) continue;
        // A short token can sit inside an unrelated word, as "fr" does in "africa", and weighs
        // less. The size includes the space and the bar: "uk |" has four characters and gives 2,
        // "english" gives 4.
        score += token.size() < 5 ? 2 : 4;
    }

    if (lower.contains(u"multi-lang") || lower.contains(u"multi lang")) score += 1;
    return score;
}

// Compares code units and not by the rules of a language, so the order is the same on every
// device.
int compareLowerNames(const QString& a, const QString& b) {
    return QString::compare(a.toLower(), b.toLower());
}

// Scores each name once and sorts by score (highest first), then by lower-cased name.
QList<std::pair<int, QString>> scoredAndSorted(const QStringList& names, const IptvLocale& locale,
                                               bool skipBlank) {
    // Codes and tokens are worked out once for the whole list; normalising may also read the
    // device's offset.
    const LowerCodes codes = lowerCodes(IptvLocaleHints::normalize(locale));
    const QStringList tokens = tokensForLower(codes);
    QList<std::pair<int, QString>> scored;
    scored.reserve(names.size());
    for (const QString& name : names) {
        // Without skipBlank, blank names stay in the list with a score of 0, so the result is as
        // long as the input.
        if (skipBlank && text::isBlank(name)) continue;
        scored.append({scoreLower(name, codes, tokens), name});
    }
    // Names that tie on score and differ only in case, such as "FILMS" and "Films", keep their
    // input order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first > y.first;
        return compareLowerNames(x.second, y.second) < 0;
    });
    return scored;
}

IptvDeviceLocale readPlatformDeviceLocale() {
    const QLocale system = QLocale::system();
    IptvDeviceLocale out;
    if (system.language() == QLocale::C) {
        // The POSIX locale names no language; platforms report it as American English.
        out.locale = {QStringLiteral("en"), QStringLiteral("US")};
    } else {
        out.locale.language = QLocale::languageToCode(system.language());
        // A locale without a territory leaves the country empty, which the rest of the code reads
        // as "no country".
        if (system.territory() != QLocale::AnyTerritory)
            out.locale.country = QLocale::territoryToCode(system.territory());
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The offset is the one in force at this moment, so it follows daylight saving time.
    out.utcOffset = std::chrono::seconds(QTimeZone::systemTimeZone().offsetFromUtc(now));
    return out;
}

} // namespace

// ---- Device ----

IptvDeviceLocale IptvLocaleHints::platformDeviceLocale() {
    // The grouping rules ask per title, and each read of the system zone stats three files.
    static std::mutex mutex;
    // Shared by all threads and guarded by the mutex. Ages are measured on the steady clock, so
    // setting the system time neither prolongs nor shortens them.
    static std::optional<std::pair<std::chrono::steady_clock::time_point, IptvDeviceLocale>> cached;
    // Taken before the lock, so a thread that had to wait may hold a time earlier than the cached
    // one. The difference is then negative and the fresh entry is used.
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(mutex);
    if (!cached || now - cached->first >= kPlatformLocaleReadEvery)
        cached.emplace(now, readPlatformDeviceLocale());
    return cached->second;
}

// Takes effect from the next deviceLocale call; a call that has already copied the old source
// still runs it.
void IptvLocaleHints::setDeviceLocaleSource(std::function<IptvDeviceLocale()> source) {
    SourceSlot& slot = sourceSlot();
    const std::lock_guard lock(slot.mutex);
    slot.source = std::move(source);
}

// The source is copied under the lock and called after its release. A slow source then blocks
// nobody, and a source may itself call setDeviceLocaleSource without a deadlock. It can therefore
// run on several threads at once.
IptvDeviceLocale IptvLocaleHints::deviceLocale() {
    std::function<IptvDeviceLocale()> source;
    {
        SourceSlot& slot = sourceSlot();
        const std::lock_guard lock(slot.mutex);
        source = slot.source;
    }
    return source ? source() : platformDeviceLocale();
}

Duration IptvLocaleHints::timeZoneOffset() {
    return deviceLocale().utcOffset;
}

// Locale and offset come from one reading and so belong together; the one-argument normalize might
// ask the device a second time.
IptvLocale IptvLocaleHints::contentLocale() {
    const IptvDeviceLocale device = deviceLocale();
    return normalize(device.locale, device.utcOffset);
}

// ---- Locales ----

IptvLocale IptvLocaleHints::normalize(const IptvLocale& locale) {
    const QString lang = locale.language.toLower();
    const QString country = locale.country.toUpper();
    // Only a French-Canadian locale depends on the offset; don't ask the platform otherwise.
    const bool needsOffset = languages::currentLanguageCode(lang) == u"fr" &&
                             deprecatedCountries().value(country, country) == u"CA";
    // The zero is only a filler: the other overload looks at the offset under the same condition
    // that needsOffset tests.
    return normalize(locale, needsOffset ? timeZoneOffset() : Duration::zero());
}

// Both codes are brought up to date before the Canadian test, which compares current codes. With
// "FR" and "ca" as input, an offset of minus five hours gives fr-CA, while zero or plus one hour
// gives fr-FR.
IptvLocale IptvLocaleHints::normalize(const IptvLocale& locale, Duration utcOffset) {
    QString lang = locale.language.toLower();
    lang = languages::currentLanguageCode(lang);
    QString country = locale.country.toUpper();
    country = deprecatedCountries().value(country, country);
    if (lang == u"fr" && country == u"CA") {
        // A French-Canadian device set to a European or UTC zone is taken to be in France.
        if (utcOffset >= Duration::zero()) country = QStringLiteral("FR");
    }
    return {lang, country};
}

// French with any country but Canada, or with none, gets "fr" and "be", so fr-CH gives just those
// two. English adds tags for Canada, Britain and the United States; en-AU stays at "en". Other
// languages add their country: de-AT gives "de" and "at", de-DE gives "de" once.
QStringList IptvLocaleHints::regionTagsFor(const IptvLocale& locale) {
    const LowerCodes c = lowerCodes(normalize(locale));
    QStringList out{c.lang};
    if (c.lang == u"fr") {
        if (c.country == u"ca") {
            appendOnce(out, QStringLiteral("ca"));
            appendOnce(out, QStringLiteral("qc"));
        } else {
            appendOnce(out, QStringLiteral("fr"));
            appendOnce(out, QStringLiteral("be"));
        }
    } else if (c.lang == u"en") {
        if (c.country == u"ca") {
            appendOnce(out, QStringLiteral("ca"));
            appendOnce(out, QStringLiteral("qc"));
        } else if (c.country == u"gb" || c.country == u"uk") {
            appendOnce(out, QStringLiteral("uk"));
            appendOnce(out, QStringLiteral("gb"));
        } else if (c.country == u"us") {
            appendOnce(out, QStringLiteral("us"));
        }
    } else if (!c.country.isEmpty()) {
        appendOnce(out, c.country);
    }
    return out;
}

// en-US gives "US"; a bare "de" gives "DE".
QString IptvLocaleHints::matchCode(const IptvLocale& locale) {
    const IptvLocale n = normalize(locale);
    return (n.country.isEmpty() ? n.language : n.country).toUpper();
}

QStringList IptvLocaleHints::tokensFor(const IptvLocale& locale) {
    return tokensForLower(lowerCodes(normalize(locale)));
}

// ---- Groups ----

int IptvLocaleHints::scoreGroup(const QString& groupName, const IptvLocale& locale) {
    // Builds the token list anew on each call; for many names, keep one GroupScorer instead.
    return GroupScorer(locale).score(groupName);
}

// The locale is normalised here once, so a later change of the device's offset doesn't reach an
// existing scorer.
IptvLocaleHints::GroupScorer::GroupScorer(const IptvLocale& locale) {
    const LowerCodes codes = lowerCodes(normalize(locale));
    m_lang = codes.lang;
    m_country = codes.country;
    m_tokens = tokensForLower(codes);
}

int IptvLocaleHints::GroupScorer::score(const QString& groupName) const {
    if (text::isBlank(groupName)) return 0;
    return scoreLower(groupName, {m_lang, m_country}, m_tokens);
}

int IptvLocaleHints::compareGroupNames(const QString& a, const QString& b,
                                       const std::optional<IptvLocale>& locale) {
    // Settled once, so both names are scored against the same locale even if the device's changes
    // in between.
    const IptvLocale loc = locale ? *locale : contentLocale();
    const int sa = scoreGroup(a, loc);
    const int sb = scoreGroup(b, loc);
    // The higher score comes first, hence -1 when a scores more.
    if (sa != sb) return sa > sb ? -1 : 1;
    const int byName = compareLowerNames(a, b);
    return byName < 0 ? -1 : (byName > 0 ? 1 : 0);
}

QStringList IptvLocaleHints::sortedGroupNames(const QStringList& names,
                                              const std::optional<IptvLocale>& locale) {
    QStringList out;
    out.reserve(names.size());
    // Names with a score of 0 stay, at the end, unlike in rankGroups.
    for (auto& [score, name] : scoredAndSorted(names, locale ? *locale : contentLocale(), false))
        out.append(name);
    return out;
}

QStringList IptvLocaleHints::rankGroups(const QStringList& names, const IptvLocale& locale) {
    QStringList out;
    for (auto& [score, name] : scoredAndSorted(names, locale, true))
        if (score > 0) out.append(name);
    return out;
}

} // namespace zelv
