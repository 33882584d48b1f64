#include "models/iptv/iptv_search_query.h"

#include "base/regex.h"
#include "base/text.h"
#include "base/text_arena.h"
#include "models/iptv/channel_quality.h"
#include "models/playback/track_language.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace zelv {

namespace {

// | _ - ( ) [ ] . , : / \ + ! ? # " *
constexpr bool isTitlePunct(char16_t c) {
    switch (c) {
    case u'|':
    case u'_':
    case u'-':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'.':
    case u',':
    case u':':
    case u'/':
    case u'\\':
    case u'+':
    case u'!':
    case u'?':
    case u'#':
    case u'"':
    case u'*':
        return true;
    default:
        return false;
    }
}

struct LangPrefix {
    QStringView code; // a view into the scanned text
    QChar separator;
    qsizetype end = 0;
};

// "^([A-Za-z]{2,3})\s*([|:：\-–—])\s*"
std::optional<LangPrefix> scanLangPrefix(QStringView s) {
    qsizetype n = 0;
    while (n < s.size() && n < 4 && text::isAsciiLetter(s[n].unicode()))
        ++n;
    if (n < 2 || n > 3) return std::nullopt;
    qsizetype i = n;
    while (i < s.size() && text::isEcmaSpace(s[i].unicode()))
        ++i;
    if (i >= s.size() || !text::isLanguagePrefixSeparator(s[i].unicode())) return std::nullopt;
    const QChar sep = s[i++];
    while (i < s.size() && text::isEcmaSpace(s[i].unicode()))
        ++i;
    return LangPrefix{s.left(n), sep, i};
}

// Subtitle and version tags in brackets ("[MULTI-SUB]", "(VF)").
const Regex& tagNoisePattern() {
    static const Regex tagNoise(
        u"\\s*[\\[\\(][^\\]\\)]*(?:MULTI-?SUB|VOSTFR|SUB|VF|VO|NF)[^\\]\\)]*[\\]\\)]\\s*",
        Regex::CaseInsensitive);
    return tagNoise;
}

QString collapseSpaces(QStringView s) {
    QString out;
    out.reserve(s.size());
    bool pending = false;
    for (QChar c : s) {
        if (text::isEcmaSpace(c.unicode())) {
            pending = !out.isEmpty();
            continue;
        }
        if (pending) out.append(u' ');
        pending = false;
        out.append(c);
    }
    return out;
}

// The ASCII blanks and title punctuation, looked up: the test runs for every unit of every
// haystack a plan makes.
struct AsciiBlanks {
    bool is[128] = {};
    constexpr AsciiBlanks() {
        for (char16_t c = 0; c < 128; ++c)
            is[c] = isTitlePunct(c) || text::isEcmaSpace(c);
    }
};
constexpr AsciiBlanks kAsciiBlanks;

bool isSearchBlank(char16_t u) {
    return u < 128 ? kAsciiBlanks.is[u] : isTitlePunct(u) || text::isEcmaSpace(u);
}

// Blanks and punctuation of a folded text collapse in place to single spaces, none at the ends:
// the output never outgrows the folded text. Answers its size. A word at a time: a title's
// words and blanks alternate, and each loop runs on to its usual end.
qsizetype collapseSearchBlanks(char16_t* const begin, qsizetype size) {
    char16_t* o = begin;
    const char16_t* p = begin;
    const char16_t* const end = begin + size;
    while (p < end && isSearchBlank(*p))
        ++p;
    while (p < end) {
        while (p < end && !isSearchBlank(*p))
            *o++ = *p++;
        while (p < end && isSearchBlank(*p))
            ++p;
        if (p < end) *o++ = u' ';
    }
    return o - begin;
}

void collapseSearchBlanks(QString& out) {
    out.truncate(collapseSearchBlanks(reinterpret_cast<char16_t*>(out.data()), out.size()));
}

// Appends the folded units of the haystack's parts, collapsing blanks as collapseSearchBlanks
// does, in the same pass: each part is read once, and no second pass runs over the result.
class FoldedHayWriter {
public:
    explicit FoldedHayWriter(char16_t* out) : m_out(out), m_o(out) {}

    // False when a unit would fold to two.
    bool add(QStringView part) {
        const char16_t* p = part.utf16();
        const qsizetype n = part.size();
        qsizetype i = 0;
        while (i < n) {
#if defined(__SSE2__)
            // A run of ASCII letters and digits with single blanks between them (which the
            // collapse keeps as they are), eight units at a time: lowered, and stored whole with
            // only the run counted (the rest is written over next). A unit read makes at most
            // one, and a pending blank stands for one read, so the store stays inside the room.
            // Four units at the end of a part, the others read as zeros.
            // A run starts with a letter or digit: other units go to the loop below at once.
            if (i + 4 <= n && text::isAsciiAlnum(p[i])) {
                const bool wide = i + 8 <= n;
                const __m128i units = wide ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))
                                           : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
                const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16('A' - 1)),
                                                    _mm_cmplt_epi16(units, _mm_set1_epi16('Z' + 1)));
                const __m128i lowered = _mm_add_epi16(units, _mm_and_si128(upper, _mm_set1_epi16(32)));
                const __m128i letter = _mm_and_si128(_mm_cmpgt_epi16(lowered, _mm_set1_epi16('a' - 1)),
                                                     _mm_cmplt_epi16(lowered, _mm_set1_epi16('z' + 1)));
                const __m128i digit = _mm_and_si128(_mm_cmpgt_epi16(lowered, _mm_set1_epi16('0' - 1)),
                                                    _mm_cmplt_epi16(lowered, _mm_set1_epi16('9' + 1)));
                const __m128i space = _mm_cmpeq_epi16(units, _mm_set1_epi16(' '));
                // A bit a unit: the letters and digits in the low byte, the blanks in the high.
                const unsigned lanes =
                    unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_or_si128(letter, digit), space)));
                const unsigned plain = lanes & 0xFF, blank = lanes >> 8;
                // A blank stays when a letter or digit stands on each side of it in the block.
                const unsigned kept = plain | (blank & (plain << 1) & (plain >> 1));
                const int run = __builtin_ctz(~kept);
                if (run > 0) {
                    endBlank();
                    if (wide)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(m_o), lowered);
                    else
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(m_o), lowered);
                    m_o += run;
                    i += run;
                    if (run == (wide ? 8 : 4)) continue;
                }
            }
#endif
            const char16_t c = p[i];
            if (c < 0x80) {
                put(char16_t(c + ((c - u'A' < 26u) ? 32 : 0)));
                ++i;
                continue;
            }
            // A Latin-1 letter (the accents of most titles) from its table: as folded alone.
            if (c < 0x100) {
                const int32_t f = latin1Folds().unit[c - 0x80];
                if (f != Latin1Folds::kOther) {
                    if (f != Latin1Folds::kDropped) put(char16_t(f));
                    ++i;
                    continue;
                }
            }
            if (!addFolded(p, n, i)) return false;
        }
        return true;
    }
    // The blank that stands between two parts.
    void blank() { put(u' '); }
    // Where the next unit goes, and whether a blank run is pending: what add writes depends on
    // nothing else.
    const char16_t* at() const { return m_o; }
    bool pending() const { return m_pending; }
    // The units [from, to) once more, and the pending blank as it was after them: what add
    // writes of a part it wrote there before, from the same state.
    void again(const char16_t* from, const char16_t* to, bool pendingAfter) {
        std::copy(from, to, m_o);
        m_o += to - from;
        m_pending = pendingAfter;
    }
    // The units written: a trailing blank run is dropped.
    qsizetype size() const { return m_o - m_out; }

private:
    // What foldForSearchInto makes of each unit from U+0080 to U+00FF on its own: one unit,
    // none, or (never for these, but the table would say so) anything else.
    struct Latin1Folds {
        static constexpr int32_t kDropped = -1;
        static constexpr int32_t kOther = -2;
        int32_t unit[128];
    };
    static const Latin1Folds& latin1Folds() {
        static const Latin1Folds folds = [] {
            Latin1Folds t{};
            for (char16_t c = 0x80; c < 0x100; ++c) {
                char16_t folded[2];
                const qsizetype m = text::foldForSearchInto(folded, QStringView(&c, 1));
                t.unit[c - 0x80] = m == 0   ? Latin1Folds::kDropped
                                   : m == 1 ? int32_t(folded[0])
                                            : Latin1Folds::kOther;
            }
            return t;
        }();
        return folds;
    }

    // The character (or pair) at p[i], folded as foldForSearchInto folds it in the part, and i
    // past it; false when a unit would fold to two.
    bool addFolded(const char16_t* p, qsizetype n, qsizetype& i) {
        const char16_t c = p[i];
        const qsizetype len =
            QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]) ? 2 : 1;
        char16_t folded[2];
        const qsizetype m = text::foldForSearchInto(folded, QStringView(p + i, len));
        if (m < 0) return false;
        for (qsizetype k = 0; k < m; ++k)
            put(folded[k]);
        i += len;
        return true;
    }

    void put(char16_t u) {
        if (isSearchBlank(u)) {
            // None at the start.
            m_pending = m_o != m_out;
            return;
        }
        endBlank();
        *m_o++ = u;
    }
    void endBlank() {
        if (m_pending) *m_o++ = u' ';
        m_pending = false;
    }

    char16_t* const m_out;
    char16_t* m_o;
    bool m_pending = false; // a blank run between the last unit written and the next
};

// The haystack's parts folded one after the other at out, a blank between two, with its blanks
// collapsed: the same text as the joined parts folded, then collapsed. -1 when a unit would
// fold to two.
qsizetype writeFoldedParts(char16_t* const out, const IptvSearchQuery::HayViews& v,
                           IptvSearchQuery::HayMemo* memo = nullptr) {
    FoldedHayWriter w(out);
    if (!w.add(v.title)) return -1;
    // The part before, where its units went and the blank pending after them.
    QStringView previous;
    const char16_t* previousFrom = nullptr;
    const char16_t* previousTo = nullptr;
    bool previousPending = false;
    if (!v.group.isEmpty()) {
        w.blank();
        const char16_t* const from = w.at();
        // The memo holds what the group makes after units, from a pending blank.
        if (memo && from != out && memo->group.size() == size_t(v.group.size()) &&
            std::memcmp(memo->group.data(), v.group.utf16(), memo->group.size() * sizeof(char16_t)) == 0) {
            w.again(memo->folded.data(), memo->folded.data() + memo->folded.size(), memo->pendingAfter);
        } else {
            if (!w.add(v.group)) return -1;
            if (memo && from != out) {
                memo->group.assign(v.group.utf16(), size_t(v.group.size()));
                memo->folded.assign(from, w.at());
                memo->pendingAfter = w.pending();
            }
        }
        previous = v.group;
        previousFrom = from;
        previousTo = w.at();
        previousPending = w.pending();
    }
    for (const QStringView part :
         {v.subtitle, v.channelName, v.streamId, v.channelId, v.epgChannelId, v.year}) {
        // An empty part adds a blank and nothing else: the blanks collapse.
        if (part.isEmpty()) continue;
        w.blank();
        // The same text again (a channel's id is mostly its guide id): with units before both,
        // each starts from a pending blank, and folds to the same units.
        if (previousFrom && previousFrom != out && part.utf16() == previous.utf16() &&
            part.size() == previous.size()) {
            w.again(previousFrom, previousTo, previousPending);
            continue;
        }
        previousFrom = w.at();
        if (!w.add(part)) return -1;
        previous = part;
        previousTo = w.at();
        previousPending = w.pending();
    }
    return w.size();
}

qsizetype haySize(const IptvSearchQuery::HayViews& v) {
    qsizetype size = v.title.size();
    for (const QStringView part :
         {v.group, v.subtitle, v.channelName, v.streamId, v.channelId, v.epgChannelId, v.year})
        size += 1 + part.size();
    return size;
}

QStringView viewOf(const std::optional<QString>& part) {
    return part ? QStringView(*part) : QStringView();
}

} // namespace

QString IptvSearchQuery::normalize(QStringView input) {
    QString out = text::foldForSearch(input);
    collapseSearchBlanks(out);
    return out;
}

QStringList IptvSearchQuery::tokens(QStringView query) {
    return text::searchTokens(query);
}

namespace {

QString hayOfViews(const IptvSearchQuery::HayViews& v) {
    // Sized once: a plan joins these for every channel it lists.
    QString out(haySize(v), Qt::Uninitialized);
    char16_t* const at = reinterpret_cast<char16_t*>(out.data());
    if (const qsizetype n = writeFoldedParts(at, v); n >= 0) {
        out.truncate(n);
        return out;
    }
    // A unit that folds to two: the growing form.
    out.clear();
    text::appendFoldedForSearch(out, v.title);
    for (const QStringView part :
         {v.group, v.subtitle, v.channelName, v.streamId, v.channelId, v.epgChannelId, v.year}) {
        if (part.isEmpty()) continue;
        out.append(u' ');
        text::appendFoldedForSearch(out, part);
    }
    collapseSearchBlanks(out);
    return out;
}

} // namespace

QString IptvSearchQuery::hay(const HayFields& f) {
    return hayOfViews(HayViews{.title = f.title,
                               .group = viewOf(f.group),
                               .subtitle = viewOf(f.subtitle),
                               .channelName = viewOf(f.channelName),
                               .streamId = viewOf(f.streamId),
                               .channelId = viewOf(f.channelId),
                               .epgChannelId = viewOf(f.epgChannelId),
                               .year = viewOf(f.year)});
}

QString IptvSearchQuery::hayIn(TextArena& arena, const HayViews& v, HayMemo* memo) {
    char16_t* const at = arena.room(haySize(v));
    const qsizetype n = writeFoldedParts(at, v, memo);
    if (n >= 0) return arena.finish(n);
    arena.finish(0);
    return arena.copy(hayOfViews(v));
}

std::optional<QString> IptvSearchQuery::yearToken(const MediaItem& item) {
    return yearTokenOf(item.title(), item.year());
}

std::optional<QString> IptvSearchQuery::yearTokenOf(const QString& title, std::optional<int64_t> itemYear) {
    if (itemYear) return QString::number(*itemYear);
    const QString t = text::trim(title);
    QStringView year;
    if (trailingYearDash(t, &year) >= 0) return year.toString();
    return std::nullopt;
}

QString IptvSearchQuery::rankTitle(const MediaItem& item) {
    return rankTitleOf(item.kind(), item.title(), item.year());
}

namespace {

// What a rank title is made of, as views: the normal form of its title and year parts is the
// rank title.
struct RankTitleParts {
    ChannelQuality::BaseTitleBuffer base;
    QString rewritten; // the display title when a pattern rewrote it
    QString year;      // the item's own year
    IptvSearchQuery::HayViews views;
};

// displayTitleFor's text before its blanks collapse (the normal form collapses them anyway),
// with no text made unless tag noise goes; null when that would leave only blanks.
QStringView displayTitleText(const QString& title, QString& rewritten) {
    QStringView t = title;
    qsizetype b = 0, e = t.size();
    while (b < e && text::isSpace(t[b].unicode()))
        ++b;
    while (e > b && text::isSpace(t[e - 1].unicode()))
        --e;
    t = t.sliced(b, e - b);
    if (const auto prefix = scanLangPrefix(t)) {
        if (std::optional<QString> code = TrackLanguage::tagLanguage(prefix->code);
            code && !(*code == u"it" && prefix->separator != u'|' && prefix->separator != u'\uFF1A'))
            t = t.sliced(prefix->end);
    }
    if ((t.contains(u'[') || t.contains(u'(')) && IptvSearchQuery::mayHoldTagNoise(t)) {
        rewritten = tagNoisePattern().replaceAll(t.toString(), QStringLiteral(" "));
        t = rewritten;
    }
    qsizetype dash = IptvSearchQuery::trailingYearDash(t, nullptr);
    if (dash >= 0) {
        while (dash > 0 && text::isEcmaSpace(t[dash - 1].unicode()))
            --dash;
        t.truncate(dash);
    }
    for (QChar c : t)
        if (!text::isEcmaSpace(c.unicode())) return t;
    return {};
}

void rankTitlePartsOf(RankTitleParts& parts, MediaKind kind, const QString& itemTitle,
                      std::optional<int64_t> itemYear) {
    if (kind == MediaKind::live) {
        const QStringView base = ChannelQuality::baseTitleView(itemTitle, parts.base);
        if (!base.isEmpty()) {
            parts.views.title = base;
            return;
        }
    }
    // The display title, else the title itself.
    QStringView title = displayTitleText(itemTitle, parts.rewritten);
    if (title.isNull()) title = itemTitle;
    QStringView year;
    if (itemYear) {
        parts.year = QString::number(*itemYear);
        year = parts.year;
    } else {
        // The trailing year of the trimmed title, a view into it.
        QStringView t = itemTitle;
        while (!t.isEmpty() && text::isSpace(t.front().unicode()))
            t = t.sliced(1);
        while (!t.isEmpty() && text::isSpace(t.back().unicode()))
            t.chop(1);
        IptvSearchQuery::trailingYearDash(t, &year);
    }
    parts.views.title = title;
    if (!year.isEmpty() && !title.contains(year)) parts.views.year = year;
}

} // namespace

QString IptvSearchQuery::rankTitleOf(MediaKind kind, const QString& itemTitle,
                                     std::optional<int64_t> itemYear) {
    RankTitleParts parts;
    rankTitlePartsOf(parts, kind, itemTitle, itemYear);
    return hayOfViews(parts.views);
}

QString IptvSearchQuery::rankTitleIn(TextArena& arena, MediaKind kind, const QString& itemTitle,
                                     std::optional<int64_t> itemYear) {
    RankTitleParts parts;
    rankTitlePartsOf(parts, kind, itemTitle, itemYear);
    return hayIn(arena, parts.views);
}

QString IptvSearchQuery::hayForItem(const MediaItem& item) {
    return hay({.title = rankTitle(item),
                .channelName = item.channelName(),
                .group = item.group(),
                .subtitle = item.subtitle(),
                .streamId = item.streamId(),
                .channelId = item.channelId(),
                .epgChannelId = item.epgChannelId(),
                .year = yearToken(item)});
}

int IptvSearchQuery::scoreNorm(QStringView hayText, const QStringList& toks) {
    if (hayText.isEmpty() || toks.isEmpty()) return 0;
    int score = 0;
    for (const QString& t : toks) {
        const qsizetype pos = hayText.indexOf(t);
        if (pos < 0) return 0;
        score += 100 - int(std::min<qsizetype>(pos, 99));
        if (pos == 0) score += 25;
    }
    return score;
}

std::optional<QString> IptvSearchQuery::digitsOnly(QStringView query) {
    const QString t = text::trim(query.toString());
    if (t.isEmpty()) return std::nullopt;
    for (QChar c : t)
        if (!text::isAsciiDigit(c.unicode())) return std::nullopt;
    return t;
}

int IptvSearchQuery::scoreItem(QStringView query, const MediaItem& item) {
    const QString q = text::trim(query.toString());
    if (q.isEmpty()) return 0;
    const QStringList toks = tokens(q);
    int score = toks.isEmpty() ? 0 : scoreNorm(hayForItem(item), toks);
    if (digitsOnly(q)) {
        const QString sid = text::trim(item.streamId().value_or(QString()));
        const QString cid = text::trim(item.channelId().value_or(QString()));
        if (sid == q || cid == q)
            score = std::max(score, 1000);
        else if (sid.startsWith(q) || (!cid.isEmpty() && cid.startsWith(q)))
            score = std::max(score, 500);
    }
    return score;
}

int IptvSearchQuery::relevance(QStringView query, const MediaItem& item) {
    const QString q = text::trim(query.toString());
    if (q.isEmpty()) return 99;
    const int score = scoreItem(q, item);
    if (score <= 0) return 99;
    if (score >= 1000) return 0;
    if (score >= 500) return 1;
    const QString rt = rankTitle(item);
    const QString nq = normalize(q);
    if (rt == nq) return 0;
    if (rt.startsWith(nq)) return 1;
    if (score >= 125) return 2;
    if (score >= 80) return 3;
    return 4;
}

QString IptvSearchQuery::ftsMatchQuery(QStringView query) {
    const QStringList toks = tokens(query);
    QString out;
    for (const QString& t : toks) {
        if (!out.isEmpty()) out.append(u' ');
        // Tokens hold letters and digits only, so quoting needs no escapes.
        out.append(u'"');
        out.append(t);
        out.append(u"\"*");
    }
    return out;
}

bool IptvSearchQuery::matchesFields(QStringView query, const QList<std::optional<QString>>& fields) {
    const QStringList toks = tokens(query);
    if (toks.isEmpty()) return false;
    QString joined;
    for (const auto& f : fields) {
        if (!f) continue;
        if (!joined.isEmpty()) joined.append(u' ');
        joined.append(*f);
    }
    return scoreNorm(normalize(joined), toks) >= 1;
}

std::optional<QString> IptvSearchQuery::languageFromTitle(const QString& title) {
    const QString t = text::trim(title);
    const auto prefix = scanLangPrefix(t);
    if (!prefix) return std::nullopt;
    std::optional<QString> code = TrackLanguage::tagLanguage(prefix->code);
    if (!code) return std::nullopt;
    if (*code == u"it" && prefix->separator != u'|' && prefix->separator != u'\uFF1A') return std::nullopt;
    return code;
}

qsizetype IptvSearchQuery::trailingYearDash(QStringView s, QStringView* year) {
    qsizetype e = s.size();
    while (e > 0 && text::isEcmaSpace(s[e - 1].unicode()))
        --e;
    if (e < 5) return -1;
    const qsizetype y = e - 4;
    for (qsizetype i = y; i < e; ++i)
        if (!text::isAsciiDigit(s[i].unicode())) return -1;
    if (!((s[y] == u'1' && s[y + 1] == u'9') || (s[y] == u'2' && s[y + 1] == u'0'))) return -1;
    qsizetype d = y;
    while (d > 0 && text::isEcmaSpace(s[d - 1].unicode()))
        --d;
    if (d == 0 || !text::isDash(s[d - 1].unicode())) return -1;
    if (year) *year = s.mid(y, 4);
    return d - 1;
}

bool IptvSearchQuery::mayHoldTagNoise(QStringView s) {
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x80) return true;
        const char16_t a = text::toAsciiUpper(c), b = text::toAsciiUpper(s[i + 1].unicode());
        if ((a == u'V' && (b == u'F' || b == u'O')) || (a == u'N' && b == u'F')) return true;
        if (a == u'S' && b == u'U' && i + 2 < s.size() && text::toAsciiUpper(s[i + 2].unicode()) == u'B')
            return true;
    }
    return !s.isEmpty() && s.back().unicode() >= 0x80;
}

QString IptvSearchQuery::displayTitleFor(const QString& title) {
    QString t = text::trim(title);
    if (languageFromTitle(t)) {
        if (const auto prefix = scanLangPrefix(t)) t = t.mid(prefix->end);
    }
    if ((t.contains(u'[') || t.contains(u'(')) && mayHoldTagNoise(t))
        t = tagNoisePattern().replaceAll(t, QStringLiteral(" "));
    // "\s*[-–—]\s*(19|20)\d{2}\s*$": the spaces before the dash go too.
    qsizetype dash = trailingYearDash(t, nullptr);
    if (dash >= 0) {
        while (dash > 0 && text::isEcmaSpace(t[dash - 1].unicode()))
            --dash;
        t.truncate(dash);
    }
    t = collapseSpaces(t);
    return t.isEmpty() ? title : t;
}

} // namespace zelv
