/*
 * Finds IMDb and TMDB ids by trying the most explicit source first and falling back to a pattern
 * search over joined text. Field values go through parseImdb and parsePositiveInt, which unwrap
 * JSON objects by calling themselves on the inner value, while free text goes through imdbFromText
 * and tmdbFromText. The row functions walk id fields, then nested id objects, and join the loose
 * texts only when those gave nothing. The resolved functions do the same for an item whose fields
 * are already split out. Nothing is shared between calls except the compiled patterns, and cheap
 * substring tests keep most texts away from them.
 */
#include "ingest/metadata/external_ids.h"

#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace zelv {

namespace {

// Compiled on the first call and kept for the process, as are the other patterns here. There is no
// boundary on either side, so an id inside a longer word or file name is still found, and a run of
// more than eight digits gives its first eight.
const Regex& imdbIdPattern() {
    static const Regex re(u"(tt\\d{7,8})", Regex::CaseInsensitive);
    return re;
}

// The number may be followed by anything, so a page path ending in "movie/603-the-matrix" gives
// 603.
const Regex& tmdbSitePattern() {
    static const Regex re(u"themoviedb\\.org/(?:movie|tv)/(\\d{1,8})", Regex::CaseInsensitive);
    return re;
}

// At least one separator must stand between the word and the number: "tmdb: 550" and "{tmdb-550}"
// match, "tmdb550" does not. The brackets are optional on each side and need not pair up.
const Regex& tmdbTaggedPattern() {
    static const Regex re(u"(?:\\{|\\(|\\[)?tmdb[-_:=/\\s]+(\\d{1,8})(?:\\}|\\)|\\])?",
                          Regex::CaseInsensitive);
    return re;
}

const Regex& wholeImdbPattern() {
    static const Regex re(u"^tt\\d+$", Regex::CaseInsensitive);
    return re;
}

// The present texts in order, one blank between them: an earlier text's match comes first.
QString joined(std::initializer_list<const std::optional<QString>*> texts, const QStringList& tags,
               const std::optional<QString>* trailing = nullptr) {
    QString out;
    // A flag rather than a test for empty output, so that a present but empty text still counts as
    // one of the joined parts. The blank between parts keeps "tt123" and a following "4567" from
    // fusing into an id that neither text holds.
    bool first = true;
    const auto add = [&](const QString& s) {
        if (!first) out += u' ';
        out += s;
        first = false;
    };
    for (const std::optional<QString>* t : texts)
        if (*t) add(**t);
    for (const QString& tag : tags)
        add(tag);
    if (trailing && *trailing) add(**trailing);
    return out;
}

// Only missing and null values are passed over. An empty or unusable value still counts as present
// and ends the search, and when no key has a value the result is a missing one, which the callers
// test for.
JsonValue firstPresent(const JsonObject& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const JsonValue v = object.value(key);
        if (!v.isMissingOrNull()) return v;
    }
    return {};
}

std::optional<int64_t> positiveTruncated(double v) {
    // NaN and the infinities must go before the cast below, which is undefined for them.
    // Truncation comes before the sign test, so 603.7 gives 603 while 0.9 becomes 0 and gives
    // none.
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    if (t <= 0) return std::nullopt;
    // Saturate rather than overflow on absurdly large values.
    if (t >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    // Here t is at least 1 and below 2^63, so the cast is defined.
    return static_cast<int64_t>(t);
}

// An optional sign and ASCII digits only. A lone sign or an empty text fails, and "603.0" or "1e3"
// is left to the floating-point reading in parsePositiveInt.
bool isIntegerSyntax(const QString& s) {
    qsizetype i = 0;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// Qt's case-insensitive search folds every character through the Unicode tables; for ASCII
// text and an ASCII lower-case needle that is plain lower-casing, in one pass that hands the
// text to Qt at its first non-ASCII character. Runs over every title.
bool containsNoCase(QStringView text, QStringView lowerNeedle) {
    const qsizetype n = text.size();
    const qsizetype m = lowerNeedle.size();
    // The needle must not be empty, as front() needs a character, and it must already be lower
    // case because only the text is folded.
    const char16_t first = lowerNeedle.front().unicode();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) return text.contains(lowerNeedle, Qt::CaseInsensitive);
        // Too little text left means continue, not break: a non-ASCII character in the tail may be
        // the end of a match that began earlier, and the scan has to reach it to hand the text
        // over. The same test keeps text[i + k] in range below.
        if (text::toAsciiLower(c) != first || i + m > n) continue;
        qsizetype k = 1;
        while (k < m && text::toAsciiLower(text[i + k].unicode()) == lowerNeedle[k].unicode())
            ++k;
        // An ASCII match is one for Qt's folding too.
        if (k == m) return true;
    }
    return false;
}

// Whether one of the texts holds the needle. The needles hold no blank, so a match in the
// joined texts lies inside one of them: most rows are answered without joining anything.
bool anyHoldsNoCase(std::initializer_list<const std::optional<QString>*> texts, const QStringList& tags,
                    QStringView lowerNeedle) {
    for (const std::optional<QString>* t : texts)
        if (*t && containsNoCase(**t, lowerNeedle)) return true;
    for (const QString& tag : tags)
        if (containsNoCase(tag, lowerNeedle)) return true;
    return false;
}

} // namespace

const QString& ExternalIds::tmdbSiteHost() {
    static const QString host = QStringLiteral("themoviedb.org");
    return host;
}

// ---- Free text ----

std::optional<QString> ExternalIds::imdbFromText(const QString& text) {
    // Most rows carry no id at all: skip the pattern when "tt" cannot be there.
    if (text.isEmpty() || !containsNoCase(text, u"tt")) return std::nullopt;
    const auto m = imdbIdPattern().firstMatch(text);
    if (!m) return std::nullopt;
    // The pattern ignores case, so "TT0111161" is brought to the one form that ids are compared
    // in.
    return m->captured(1).toLower();
}

std::optional<QString> ExternalIds::imdbFromText(const std::optional<QString>& text) {
    return text ? imdbFromText(*text) : std::nullopt;
}

std::optional<int64_t> ExternalIds::tmdbFromText(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    std::optional<RegexMatch> m;
    // A title-page link wins over a tagged id wherever each stands.
    if (containsNoCase(text, tmdbSiteHost())) m = tmdbSitePattern().firstMatch(text);
    // Also reached when the host is present but no title page follows it, so such a text can still
    // give a tagged id.
    if (!m && containsNoCase(text, u"tmdb")) m = tmdbTaggedPattern().firstMatch(text);
    if (!m) return std::nullopt;
    // At most eight digits were captured, so the conversion cannot overflow.
    return m->captured(1).toLongLong();
}

std::optional<int64_t> ExternalIds::tmdbFromText(const std::optional<QString>& text) {
    return text ? tmdbFromText(*text) : std::nullopt;
}

// ---- Values ----

std::optional<QString> ExternalIds::parseImdb(const QString& raw) {
    const QString s = text::trim(raw);
    // The literal text "null" is treated as an absent value, as in parsePositiveInt.
    if (s.isEmpty() || s == u"null") return std::nullopt;
    if (auto id = imdbFromText(s)) return id;
    // Short ids ("tt12345") count only when they are the whole value.
    if (wholeImdbPattern().test(s)) return s.toLower();
    return std::nullopt;
}

std::optional<QString> ExternalIds::parseImdb(const std::optional<QString>& text) {
    return text ? parseImdb(*text) : std::nullopt;
}

std::optional<QString> ExternalIds::parseImdb(const JsonValue& value) {
    if (value.isMissingOrNull()) return std::nullopt;
    if (value.isObject()) {
        const JsonObject object = value.toObject();
        // The inner value is parsed by the same function, so nesting unwinds level by level: an
        // "id" holding an object with "imdb" still gives that id.
        const JsonValue inner = firstPresent(object, {"imdb", "imdbId", "imdb_id", "id"});
        return inner.isMissing() ? std::nullopt : parseImdb(inner);
    }
    return parseImdb(value.textForm());
}

std::optional<int64_t> ExternalIds::parsePositiveInt(int64_t value) {
    return value > 0 ? std::optional<int64_t>(value) : std::nullopt;
}

std::optional<int64_t> ExternalIds::parsePositiveInt(double value) {
    return positiveTruncated(value);
}

std::optional<int64_t> ExternalIds::parsePositiveInt(const QString& raw) {
    const QString s = text::trim(raw);
    if (s.isEmpty() || s == u"null") return std::nullopt;
    // Integers are read exactly first, because a double loses single units above 2^53. "603" ends
    // here, "603.7" goes on to the double and gives 603, and twenty nines overflow the integer,
    // are read as about 1e20 and come back as the largest int64_t.
    if (isIntegerSyntax(s)) {
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        if (ok) return parsePositiveInt(int64_t(v));
        // Too many digits for an integer: read as a number like any other.
    }
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok) return std::nullopt;
    return positiveTruncated(d);
}

std::optional<int64_t> ExternalIds::parsePositiveInt(const std::optional<QString>& text) {
    return text ? parsePositiveInt(*text) : std::nullopt;
}

std::optional<int64_t> ExternalIds::parsePositiveInt(const JsonValue& value) {
    switch (value.type()) {
    case JsonType::Int:
        // Kept as an integer throughout, so large values do not pass through a double.
        return parsePositiveInt(int64_t(value.toInt()));
    case JsonType::Double:
        return positiveTruncated(value.toDouble());
    case JsonType::String:
        return parsePositiveInt(value.toString());
    case JsonType::Object: {
        const JsonObject object = value.toObject();
        const JsonValue inner = firstPresent(object, {"tmdb", "tmdbId", "tmdb_id", "id"});
        return inner.isMissing() ? std::nullopt : parsePositiveInt(inner);
    }
    default:
        return std::nullopt; // null, missing, bools, lists
    }
}

// ---- Catalogue rows ----

std::optional<QString> ExternalIds::imdbFromMap(const JsonObject& record, const std::optional<QString>& title,
                                                const ExternalImdbTexts& texts) {
    // Unlike in firstPresent, a value that does not parse lets the next key have its turn.
    for (std::string_view key : {"imdbId", "imdb_id", "imdb"})
        if (auto id = parseImdb(record.value(key))) return id;
    for (std::string_view key : {"ids", "externalIds", "external_ids"}) {
        const JsonValue nested = record.value(key);
        if (!nested.isObject()) continue;
        const JsonObject ids = nested.toObject();
        // Within one nested object only the first present key is tried. If it does not parse, the
        // search moves on to the next nested object.
        if (auto id = parseImdb(firstPresent(ids, {"imdb", "imdbId", "imdb_id"}))) return id;
    }
    // The match furthest to the left wins, so an id in the item's id text beats one in the title,
    // and the tags come last.
    return imdbFromText(joined({&texts.id, &title}, texts.tags));
}

std::optional<int64_t> ExternalIds::tmdbFromMap(const JsonObject& record, const ExternalTmdbTexts& texts) {
    for (std::string_view key : {"tmdbId", "tmdb_id", "tmdb"})
        if (auto id = parsePositiveInt(record.value(key))) return id;
    for (std::string_view key : {"ids", "externalIds", "external_ids"}) {
        const JsonValue nested = record.value(key);
        if (!nested.isObject()) continue;
        const JsonObject ids = nested.toObject();
        if (auto id = parsePositiveInt(firstPresent(ids, {"tmdb", "tmdbId", "tmdb_id"}))) return id;
    }
    for (std::string_view key : {"kinopoisk_url", "tmdb_url", "movie_url", "url"}) {
        const JsonValue link = record.value(key);
        if (!link.isString()) continue;
        const QString s = link.toString();
        // The link fields can point to other sites, so only values naming the host are searched.
        if (!s.contains(tmdbSiteHost(), Qt::CaseSensitive)) continue;
        if (auto id = tmdbFromText(s)) return id;
    }
    // The play address joins the search only when it names the host. Otherwise a stream path such
    // as "tmdb/550.mp4" would be read as a tagged id.
    const std::optional<QString> play =
        texts.playUrl && texts.playUrl->contains(tmdbSiteHost(), Qt::CaseSensitive) ? texts.playUrl
                                                                                    : std::nullopt;
    QStringList tail = texts.tags;
    if (texts.posterUrl) tail.append(*texts.posterUrl);
    // All texts are searched as one, so the link-before-tag rule holds across them: "tmdb:550" in
    // the title and a page link "movie/603" as playUrl give 603.
    return tmdbFromText(joined({&texts.id, &texts.title}, tail, &play));
}

// ---- Resolution of an item's ids ----

std::optional<QString> ExternalIds::resolvedImdbId(const std::optional<QString>& id,
                                                   const std::optional<QString>& explicitId,
                                                   const std::optional<QString>& originalTitle,
                                                   const std::optional<QString>& title,
                                                   const QStringList& tags) {
    if (explicitId) {
        const QString given = text::trim(*explicitId);
        // A blank explicit id counts as none and lets the texts decide.
        if (!given.isEmpty()) {
            if (auto found = imdbFromText(given)) return found;
            return given.toLower();
        }
    }
    // Tested text by text first, which spares building the joined string for rows without any id.
    if (!anyHoldsNoCase({&title, &originalTitle, &id}, tags, u"tt")) return std::nullopt;
    return imdbFromText(joined({&title, &originalTitle, &id}, tags));
}

std::optional<int64_t> ExternalIds::resolvedTmdbId(const std::optional<QString>& id,
                                                   const std::optional<QString>& originalTitle,
                                                   const std::optional<QString>& title,
                                                   std::optional<int64_t> explicitId,
                                                   const QStringList& tags) {
    // Zero and negative ids count as absent and fall through to the texts.
    if (explicitId && *explicitId > 0) return explicitId;
    // Both needles are needed, since the host name does not contain "tmdb".
    if (!anyHoldsNoCase({&title, &originalTitle, &id}, tags, u"tmdb") &&
        !anyHoldsNoCase({&title, &originalTitle, &id}, tags, tmdbSiteHost()))
        return std::nullopt;
    return tmdbFromText(joined({&title, &originalTitle, &id}, tags));
}

} // namespace zelv
