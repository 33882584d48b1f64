#include "models/playback/track_language.h"

#include "base/language_subtags.h"
#include "base/text.h"
#include "l10n/app_localizations.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <array>
#include <cstdint>

namespace zelv {

namespace {

struct AliasGroup {
    const char16_t* code;
    std::initializer_list<const char16_t*> keys;
};

// Grouped by code, in table order; the walk of matches() relies on this order.
const AliasGroup kAliasGroups[] = {
    {u"en",
     {u"eng", u"enm", u"english", u"anglais", u"british", u"american", u"vosten", u"vosta", u"vostang",
      u"vosteng", u"sten", u"suben", u"engsub", u"subeng", u"omeu"}},
    {u"fr",
     {u"fre", u"fra", u"french", u"français", u"francais", u"vf", u"vff", u"vfi", u"vfq", u"vfb", u"vostfr",
      u"vostf", u"stfr", u"subfr", u"truefrench", u"québécois", u"quebecois", u"quebec"}},
    {u"de",
     {u"ger", u"deu", u"german", u"deutsch", u"allemand", u"vostde", u"vostger", u"omu", u"omdu", u"subde",
      u"subger"}},
    {u"es",
     {u"spa", u"spanish", u"español", u"espanol", u"castilian", u"castellano", u"latino", u"latam", u"vostes",
      u"vostesp", u"vose", u"vosesp", u"subes", u"subesp", u"subcast"}},
    {u"it", {u"ita", u"italian", u"italiano", u"italien", u"vostit", u"subita", u"itasub"}},
    {u"pt",
     {u"por", u"portuguese", u"português", u"portugues", u"brazilian", u"brasileiro", u"ptbr", u"vostpt",
      u"legendado", u"legendada", u"legpt", u"subpt", u"dublado", u"dublada"}},
    {u"ja", {u"jpn", u"jp", u"jap", u"japanese", u"japonais", u"nihongo", u"vostjp", u"vostja", u"vostjpn"}},
    {u"ko", {u"kor", u"korean", u"coréen", u"coreen", u"hangul", u"vostko", u"subko"}},
    {u"zh",
     {u"chi", u"zho", u"cmn", u"chinese", u"mandarin", u"cantonese", u"yue", u"cht", u"chs", u"zhcn", u"zhtw",
      u"cn"}},
    {u"ar", {u"ara", u"arabic", u"arabe", u"vostar", u"subar"}},
    {u"ru", {u"rus", u"russian", u"russe", u"vostru", u"subru", u"subrus"}},
    {u"nl",
     {u"dut", u"nld", u"dutch", u"flemish", u"nederlands", u"néerlandais", u"neerlandais", u"vostnl",
      u"subnl", u"ondertiteld"}},
    {u"pl", {u"pol", u"polish", u"polski", u"polonais", u"vostpl", u"subpl", u"napisy", u"nappl"}},
    {u"tr", {u"tur", u"turkish", u"turkce", u"türkçe", u"turc"}},
    {u"hi", {u"hin", u"hindi"}},
    {u"sv", {u"swe", u"swedish", u"svenska", u"suédois", u"suedois"}},
    {u"da", {u"dan", u"danish", u"dansk", u"danois"}},
    {u"no", {u"nor", u"nob", u"nno", u"norwegian", u"norsk", u"norvégien", u"norvegien"}},
    {u"fi", {u"fin", u"finnish", u"suomi", u"finnois"}},
    {u"he", {u"heb", u"iw", u"hebrew", u"hébreu", u"hebreu"}},
    {u"el", {u"ell", u"gre", u"greek", u"grec"}},
    {u"cs", {u"ces", u"cze", u"czech", u"tchèque", u"tcheque"}},
    {u"ro", {u"ron", u"rum", u"romanian", u"roumain"}},
    {u"sq", {u"alb", u"sqi", u"albanian", u"albanais", u"shqip"}},
    {u"hu", {u"hun", u"hungarian", u"hongrois"}},
    {u"uk", {u"ukr", u"ukrainian", u"ukrainien"}},
    {u"th", {u"tha", u"thai", u"thaï", u"thail"}},
    {u"vi", {u"vie", u"vietnamese", u"vietnamien"}},
    {u"id", {u"ind", u"indonesian", u"indonésien", u"indonesien"}},
    {u"ms", {u"may", u"msa", u"malay", u"malais"}},
    {u"bg", {u"bul", u"bulgarian", u"bulgare"}},
    {u"hr", {u"hrv", u"croatian", u"croate"}},
    {u"sr", {u"srp", u"serbian", u"serbe"}},
    {u"sk", {u"slk", u"slo", u"slovak", u"slovaque"}},
    {u"sl", {u"slv", u"slovenian", u"slovène", u"slovene"}},
};

struct Tables {
    QStringList placeholders;
    QSet<QString> placeholderSet;
    QList<std::pair<QString, QString>> aliases;
    QHash<QString, QString> aliasIndex;
    QHash<QString, QStringList> keysByCode; // alias keys of each code, in table order
    QStringList knownCodes;
    QSet<QString> knownSet;
    QList<TrackLanguageOption> options;
    QList<std::pair<QString, QString>> endonyms;
    QHash<QString, QString> labels; // options (without "auto") and endonyms

    Tables() {
        for (const char16_t* p :
             {u"und", u"unknown", u"null", u"mul", u"mis", u"zxx", u"off", u"auto", u"sub",  u"subs",
              u"dub", u"cc",      u"sdh",  u"hd",  u"fhd", u"uhd", u"hdr", u"raw",  u"none", u"na"})
            placeholders.append(QString::fromUtf16(p));
        placeholderSet = QSet<QString>(placeholders.begin(), placeholders.end());

        for (const AliasGroup& g : kAliasGroups) {
            const QString code = QString::fromUtf16(g.code);
            knownCodes.append(code);
            QStringList& keys = keysByCode[code];
            for (const char16_t* k : g.keys) {
                const QString key = QString::fromUtf16(k);
                aliases.append({key, code});
                aliasIndex.insert(key, code);
                keys.append(key);
            }
        }
        knownSet = QSet<QString>(knownCodes.begin(), knownCodes.end());

        const std::pair<const char16_t*, const char16_t*> options_[] = {
            {u"auto", u"Preferred / device language (when audio differs)"},
            {u"en", u"English"},
            {u"fr", u"Français"},
            {u"es", u"Español"},
            {u"de", u"Deutsch"},
            {u"it", u"Italiano"},
            {u"pt", u"Português"},
            {u"ja", u"日本語"},
            {u"ko", u"한국어"},
            {u"zh", u"中文"},
            {u"ar", u"العربية"},
            {u"ru", u"Русский"},
            {u"nl", u"Nederlands"},
            {u"pl", u"Polski"},
            {u"tr", u"Türkçe"},
            {u"hi", u"हिन्दी"},
            {u"sv", u"Svenska"},
            {u"da", u"Dansk"},
            {u"no", u"Norsk"},
            {u"fi", u"Suomi"},
        };
        for (const auto& [code, label] : options_) {
            options.append({QString::fromUtf16(code), QString::fromUtf16(label)});
            if (options.last().code != u"auto") labels.insert(options.last().code, options.last().label);
        }
        const std::pair<const char16_t*, const char16_t*> endonyms_[] = {
            {u"he", u"עברית"},         {u"el", u"Ελληνικά"},
            {u"cs", u"Čeština"},       {u"ro", u"Română"},
            {u"sq", u"Shqip"},         {u"hu", u"Magyar"},
            {u"uk", u"Українська"},    {u"th", u"ไทย"},
            {u"vi", u"Tiếng Việt"},    {u"id", u"Bahasa Indonesia"},
            {u"ms", u"Bahasa Melayu"}, {u"bg", u"Български"},
            {u"hr", u"Hrvatski"},      {u"sr", u"Српски"},
            {u"sk", u"Slovenčina"},    {u"sl", u"Slovenščina"},
        };
        for (const auto& [code, name] : endonyms_) {
            endonyms.append({QString::fromUtf16(code), QString::fromUtf16(name)});
            labels.insert(endonyms.last().first, endonyms.last().second);
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// The compact form of an already lower-cased text: every character outside a-z and 0-9
// removed. Most tags are compact already and are shared, not copied.
QString compactOfLower(const QString& lower) {
    qsizetype i = 0;
    while (i < lower.size() && text::isAsciiLowerOrDigit(lower.at(i).unicode()))
        ++i;
    if (i == lower.size()) return lower;
    QString out;
    out.reserve(lower.size());
    out.append(QStringView(lower).left(i));
    for (; i < lower.size(); ++i)
        if (text::isAsciiLowerOrDigit(lower.at(i).unicode())) out.append(lower.at(i));
    return out;
}

// Lower case with an ASCII fast path: tags are mostly short ASCII words, and the general
// Unicode case mapping dominated the per-word cost of catalogue title scans.
QString lowerText(const QString& s) {
    bool hasUpper = false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x80) return s.toLower();
        hasUpper |= text::isAsciiUpper(u);
    }
    if (!hasUpper) return s;
    QString out = s;
    for (QChar& c : out)
        c = QChar(text::toAsciiLower(c.unicode()));
    return out;
}

QString trimmedLower(const QString& s) {
    return lowerText(text::trim(s));
}
QString trimmedLower(QStringView s) {
    return trimmedLower(s.toString());
}

// The code of the head of a lower-cased tag: the piece before its first "-" or "/".
std::optional<QString> codeOfHead(const QString& t) {
    qsizetype cut = t.size();
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) == u'-' || t.at(i) == u'/') {
            cut = i;
            break;
        }
    }
    const QString head = cut == t.size() ? text::trim(t) : text::trim(t.left(cut));
    if (head.isEmpty() || tables().placeholderSet.contains(head)) return std::nullopt;
    const auto& index = tables().aliasIndex;
    if (const auto it = index.constFind(head); it != index.cend()) return *it;
    if (head.size() <= 3) return head;
    return std::nullopt;
}

bool isPlaceholder(const QString& s) {
    return tables().placeholderSet.contains(s);
}

std::optional<QString> lookupAlias(const QString& key) {
    const auto& index = tables().aliasIndex;
    const auto it = index.constFind(key);
    if (it == index.cend()) return std::nullopt;
    return *it;
}

// A run of 2 to 12 letters a-z, optionally inside one bracket of each side, gives the letters.
QString unwrapLangToken(QStringView raw) {
    const QString s = trimmedLower(raw);
    qsizetype b = 0, e = s.size();
    if (b < e && QStringView(u"[({<").contains(s.at(b))) ++b;
    if (e > b && QStringView(u"])}>").contains(s.at(e - 1))) --e;
    const qsizetype n = e - b;
    if (n < 2 || n > 12) return s;
    for (qsizetype i = b; i < e; ++i) {
        const char16_t u = s.at(i).unicode();
        if (u < u'a' || u > u'z') return s;
    }
    return s.mid(b, n);
}

bool isIdNo(QStringView id) {
    return trimmedLower(id) == u"no";
}

bool equalsIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString trimmedOrEmpty(const std::optional<QString>& s) {
    return s ? text::trim(*s) : QString();
}

} // namespace

namespace {

std::optional<QString> computeKnownLangCode(const QString& tag) {
    const QString t = text::trim(tag).toLower();
    if (t.isEmpty()) return std::nullopt;
    if (t.startsWith(u"multi") || t == u"mul") return QStringLiteral("multi");
    if (!TrackLanguage::isCatalogLanguageTag(t)) {
        if (!(t.size() == 2 && text::isAsciiLetter(t[0].unicode()) && text::isAsciiLetter(t[1].unicode())))
            return std::nullopt;
    }
    if (auto code = TrackLanguage::normalize(QStringView(t))) return code;
    return t;
}

// Up to nine ASCII characters packed 7 bits each; 0 when the tag does not fit. Characters are
// never 0, so different tags give different keys.
uint64_t packAsciiTag(QStringView tag) {
    if (tag.isEmpty() || tag.size() > 9) return 0;
    uint64_t key = 0;
    for (QChar ch : tag) {
        const char16_t c = ch.unicode();
        if (c == 0 || c >= 0x80) return 0;
        key = (key << 7) | c;
    }
    return key;
}

// Catalogues repeat a handful of tags ("eng", "FR", "VOSTFR") on every row, and the language
// table lookups cost far more than a probe: each thread remembers recent answers.
struct LangCodeCache {
    static constexpr int kBits = 9;
    struct Slot {
        uint64_t key = 0;
        std::optional<QString> code{};
    };
    static constexpr size_t kSlots = size_t(1) << kBits;
    std::array<Slot, kSlots> entries{};

    Slot& slotFor(uint64_t key) { return entries[size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits))]; }
};

} // namespace

std::optional<QString> TrackLanguage::tagLanguage(QStringView tag) {
    const uint64_t key = packAsciiTag(tag);
    if (key == 0) return computeKnownLangCode(tag.toString());
    thread_local LangCodeCache cache;
    LangCodeCache::Slot& slot = cache.slotFor(key);
    if (slot.key != key) {
        slot.code = computeKnownLangCode(tag.toString());
        slot.key = key;
    }
    return slot.code;
}

// ---- SessionTrackPick ----

bool SessionTrackPick::hasIdentity() const {
    return off || !text::isBlank(uri) || !text::isBlank(trackId) || !text::isBlank(language) ||
           !text::isBlank(title);
}

// ---- Tables ----

const QStringList& TrackLanguage::placeholders() {
    return tables().placeholders;
}
const QList<std::pair<QString, QString>>& TrackLanguage::aliases() {
    return tables().aliases;
}
const QList<TrackLanguageOption>& TrackLanguage::languageOptions() {
    return tables().options;
}
const QList<std::pair<QString, QString>>& TrackLanguage::endonyms() {
    return tables().endonyms;
}
const QStringList& TrackLanguage::knownCodes() {
    return tables().knownCodes;
}
bool TrackLanguage::isKnownCode(QStringView code) {
    return tables().knownSet.contains(code.toString());
}
std::optional<QString> TrackLanguage::aliasCode(QStringView key) {
    return lookupAlias(key.toString());
}

// ---- Codes ----

std::optional<QString> TrackLanguage::normalize(const QString& tag) {
    QString t = trimmedLower(tag);
    if (t.isEmpty()) return std::nullopt;
    if (t.contains(u'_')) t.replace(u'_', u'-');
    const QString compact = compactOfLower(t);
    if (compact.isEmpty() || isPlaceholder(compact)) return std::nullopt;
    if (auto code = lookupAlias(t)) return code;
    if (auto code = lookupAlias(compact)) return code;
    return codeOfHead(t);
}

std::optional<QString> TrackLanguage::normalize(const std::optional<QString>& tag) {
    return tag ? normalize(*tag) : std::nullopt;
}

bool TrackLanguage::isCatalogLanguageTag(const QString& tag) {
    QString t = trimmedLower(tag);
    if (t.isEmpty()) return false;
    if (t == u"multi" || t == u"multilang" || t == u"msub" || t == u"multisub") return true;
    const QString compact = compactOfLower(t);
    if (compact.isEmpty() || isPlaceholder(compact)) return false;
    if (lookupAlias(t) || lookupAlias(compact)) return true;
    // What normalize() would still find: alias keys hold no "_" or "-", so only the head is left.
    if (t.contains(u'_')) t.replace(u'_', u'-');
    const auto code = codeOfHead(t);
    return code && tables().knownSet.contains(*code);
}

bool TrackLanguage::isBareLangCode(const QString& textIn) {
    const QString t = trimmedLower(textIn);
    if (t.isEmpty()) return true;
    const QString compact = compactOfLower(t);
    if (compact.isEmpty() || isPlaceholder(compact)) return true;
    if (compact.size() < 4) return normalize(compact).has_value();
    if (!lookupAlias(compact) || compact.size() > 8) return false;
    if (compact.size() <= 4) return true;
    for (QStringView prefix : {u"vost", u"sub", u"st", u"leg"})
        if (compact.startsWith(prefix)) return true;
    for (QStringView word : {u"latam", u"napisy", u"nappl", u"dublado", u"dublada"})
        if (compact == word) return true;
    return false;
}

bool TrackLanguage::isMetaTrackId(QStringView id) {
    const QString t = trimmedLower(id);
    return t.isEmpty() || t == u"auto" || t == u"no";
}

// ---- Matching ----

namespace {

// A lower-cased title, its compact form computed at most once for all words tried on it.
class LowerTitle {
public:
    explicit LowerTitle(QString lower) : m_lower(std::move(lower)) {}
    const QString& lower() const { return m_lower; }
    const QString& compact() const {
        if (!m_compact) m_compact = compactOfLower(m_lower);
        return *m_compact;
    }

private:
    QString m_lower;
    mutable std::optional<QString> m_compact;
};

// The word trimmed and lower-cased already.
bool mentions(const LowerTitle& title, const QString& word) {
    if (word.isEmpty()) return false;
    const QString& t = title.lower();
    if (word.size() < 4) {
        // Short words ("vf", "en") only as whole tokens, or "VFX" would say French.
        for (qsizetype at = t.indexOf(word); at >= 0; at = t.indexOf(word, at + 1)) {
            const qsizetype end = at + word.size();
            const bool startOk = at == 0 || !text::isAsciiLowerOrDigit(t.at(at - 1).unicode());
            const bool endOk = end == t.size() || !text::isAsciiLowerOrDigit(t.at(end).unicode());
            if (startOk && endOk) return true;
        }
        return false;
    }
    if (t.contains(word)) return true;
    const QString compactWord = compactOfLower(word);
    return compactWord.size() > 3 && title.compact().contains(compactWord);
}

} // namespace

bool TrackLanguage::titleMentions(QStringView title, QStringView word) {
    return mentions(LowerTitle(lowerText(title.toString())), trimmedLower(word));
}

bool TrackLanguage::matches(const std::optional<QString>& language, const std::optional<QString>& title,
                            QStringView wanted) {
    const auto want = normalize(wanted);
    if (!want) return false;
    // The track's own language wins over whatever its title says.
    if (const auto code = normalize(language)) return *code == *want;
    if (!title || title->isEmpty()) return false;
    const LowerTitle t(lowerText(*title));
    if (mentions(t, *want)) return true;
    const auto it = tables().keysByCode.constFind(*want);
    if (it == tables().keysByCode.cend()) return false;
    for (const QString& key : *it)
        if (mentions(t, key)) return true;
    return false;
}

int TrackLanguage::matchIndex(const std::optional<QString>& language, const QStringList& codes,
                              const std::optional<QString>& title) {
    for (qsizetype i = 0; i < codes.size(); ++i)
        if (matches(language, title, codes.at(i))) return int(i);
    return -1;
}

int TrackLanguage::score(const std::optional<QString>& language, const QStringList& codes,
                         const std::optional<QString>& title, bool isDefault) {
    const int bonus = isDefault ? 1 : 0;
    if (codes.isEmpty()) return bonus;
    const int i = matchIndex(language, codes, title);
    return i >= 0 ? 1000 - 10 * i + bonus : bonus;
}

bool TrackLanguage::demuxerAudioMatchesSpoken(const std::optional<QString>& language,
                                              const QStringList& spokenCodes,
                                              const std::optional<QString>& title, QStringView trackId) {
    if (spokenCodes.isEmpty()) return false;
    const QString id = trimmedLower(trackId);
    if (id == u"auto" || id == u"no") return false;
    return score(language, spokenCodes, title) > 9;
}

// ---- Preferences ----

QStringList TrackLanguage::preferenceCodes(QStringView value, const TrackPreferenceContext& context) {
    const QString v = trimmedLower(value);
    if (v.isEmpty() || v == u"off") return {};
    if (v == u"auto") {
        const QString device = context.deviceCode ? *context.deviceCode : deviceLanguageCode();
        return autoPreferenceCodes(context.contentLocales, context.uiLocale, device);
    }
    if (auto code = normalize(v)) return {*code};
    return {};
}

QStringList TrackLanguage::spokenPreferenceCodes(QStringView value, const TrackPreferenceContext& context) {
    const QStringList codes = preferenceCodes(value, context);
    return codes.isEmpty() ? QStringList() : QStringList{codes.first()};
}

QStringList TrackLanguage::autoPreferenceCodes(const QStringList& contentLocales,
                                               const std::optional<QString>& uiLocale) {
    return autoPreferenceCodes(contentLocales, uiLocale, deviceLanguageCode());
}

QStringList TrackLanguage::autoPreferenceCodes(const QStringList& contentLocales,
                                               const std::optional<QString>& uiLocale,
                                               const QString& deviceCode) {
    QStringList out;
    const auto add = [&out](const std::optional<QString>& tag) {
        const auto code = normalize(tag);
        if (code && !out.contains(*code)) out.append(*code);
    };
    for (const QString& locale : contentLocales)
        add(locale);
    add(uiLocale);
    add(deviceCode);
    add(QStringLiteral("en"));
    return out;
}

TrackPlatformLocales TrackLanguage::platformLocales() {
    const QLocale system = QLocale::system();
    TrackPlatformLocales out;
    for (const QString& tag : system.uiLanguages()) {
        // The POSIX locale names no language.
        if (tag == u"C" || tag == u"POSIX") continue;
        out.preferred.append(tag);
    }
    if (system.language() != QLocale::C) out.primary = system.bcp47Name();
    return out;
}

QString TrackLanguage::deviceLanguageCode() {
    return deviceLanguageCode(platformLocales());
}

QString TrackLanguage::deviceLanguageCode(const TrackPlatformLocales& locales) {
    const auto codeOf = [](const QString& tag) -> std::optional<QString> {
        QString full = text::trim(tag);
        full.replace(u'_', u'-');
        if (full.isEmpty()) return std::nullopt;
        QString language = full.section(u'-', 0, 0).toLower();
        language = languages::currentLanguageCode(language);
        if (auto code = normalize(language)) return code;
        return normalize(full);
    };
    for (const QString& tag : locales.preferred)
        if (auto code = codeOf(tag)) return *code;
    if (auto code = codeOf(locales.primary)) return *code;
    return QStringLiteral("en");
}

// ---- Session picks ----

SessionTrackPick TrackLanguage::sessionPickFromTrack(const QString& trackId,
                                                     const std::optional<QString>& language,
                                                     const std::optional<QString>& title, bool isUri) {
    if (isIdNo(trackId)) return SessionTrackPick::offPick();
    if (isMetaTrackId(trackId)) return SessionTrackPick::emptyPick();
    SessionTrackPick pick;
    if (isUri)
        pick.uri = trackId;
    else
        pick.trackId = trackId;
    pick.language = language;
    pick.title = title;
    return pick;
}

int TrackLanguage::sessionMatchScore(const SessionTrackPick& pick, const SessionTrackCandidate& candidate) {
    if (pick.off) return isIdNo(candidate.id) ? 1000 : 0;
    if (pick.uri && !pick.uri->isEmpty() && *pick.uri == candidate.id) return 1000;
    int score = 0;
    const QString language = trimmedOrEmpty(pick.language);
    if (!language.isEmpty() && matches(candidate.language, candidate.title, language)) score += 50;
    const QString title = trimmedOrEmpty(pick.title);
    if (!title.isEmpty() && equalsIgnoringCase(title, text::trim(candidate.title))) score += 40;
    return score;
}

std::optional<QString> TrackLanguage::bestSessionTrackId(const SessionTrackPick& pick,
                                                         const QList<SessionTrackCandidate>& candidates) {
    if (pick.off) return QStringLiteral("no");
    const SessionTrackCandidate* best = nullptr;
    int bestScore = -1;
    for (const SessionTrackCandidate& c : candidates) {
        const int s = sessionMatchScore(pick, c);
        if (s > bestScore) {
            best = &c;
            bestScore = s;
        }
    }
    // A title alone (40) is not enough: it takes the language or the address.
    if (best && bestScore >= 50) return best->id;
    if (pick.trackId && !pick.trackId->isEmpty()) {
        for (const SessionTrackCandidate& c : candidates)
            if (c.id == *pick.trackId) return c.id;
    }
    return std::nullopt;
}

bool TrackLanguage::trackMatchesSession(const QString& trackId, const std::optional<QString>& language,
                                        const SessionTrackPick& pick, const std::optional<QString>& title) {
    if (pick.off) return isIdNo(trackId);
    if (!pick.hasIdentity()) return false;
    if (pick.uri && !pick.uri->isEmpty() && *pick.uri == trackId) return true;
    if (isMetaTrackId(trackId)) return false;
    if (!text::isBlank(pick.language)) return matches(language, title, *pick.language);
    if (!text::isBlank(pick.title)) return equalsIgnoringCase(text::trim(*pick.title), trimmedOrEmpty(title));
    if (pick.trackId) return *pick.trackId == trackId;
    return false;
}

// ---- Labels ----

QString TrackLanguage::labelForL10n(const AppLocalizations& l10n, QStringView codeIn) {
    const QString code = trimmedLower(codeIn);
    if (code == u"off") return l10n.off();
    if (code == u"auto") return l10n.deviceLanguageWhenAudioDiffers();
    const auto& labels = tables().labels;
    const auto it = labels.constFind(code);
    if (it != labels.cend()) return *it;
    return code.toUpper();
}

QString TrackLanguage::pickerLabel(const QString& trackId, const AppLocalizations& l10n,
                                   const std::optional<QString>& language,
                                   const std::optional<QString>& title) {
    const QString id = trimmedLower(trackId);
    if (id == u"no") return l10n.off();
    if (id == u"auto") return l10n.auto_();

    const QString t = trimmedOrEmpty(title);
    std::optional<QString> lang;
    if (!text::isBlank(language)) lang = unwrapLangToken(*language);

    const bool titleIsBare = isBareLangCode(t);
    std::optional<QString> code = normalize(lang);
    if (!code && titleIsBare) code = normalize(unwrapLangToken(t));
    std::optional<QString> name;
    if (code) name = labelForL10n(l10n, *code);

    if (!t.isEmpty() && !titleIsBare) {
        const bool titleNamesLanguage = name && (equalsIgnoringCase(t, *name) || normalize(t) == code);
        if (name && !titleNamesLanguage) return t + u" · " + *name;
        return t;
    }
    if (name) return *name;
    return l10n.trackNumber(trackId);
}

} // namespace zelv
