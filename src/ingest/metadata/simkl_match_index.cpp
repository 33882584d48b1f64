/*
 * Finds the local item that fits a set of Simkl ids or, failing that, a title. add stores an item
 * once in m_items and files its position under each id, its normalised titles and, for series, its
 * own ids; the lookups work on those positions, so they depend on m_items keeping its order. match
 * scores the id hits first and turns to titles only when no id hit counts, exact keys before loose
 * ones. normTitle shapes the keys both when filing and when searching, so the two sides always
 * meet in the same form.
 */
#include "ingest/metadata/simkl_match_index.h"

#include "base/date_time.h"
#include "base/regex.h"
#include "foundation/async/timer_source.h"

#include <algorithm>
#include <cstdlib>

namespace zelv {

namespace {

// The longest stretch, in microseconds, that buildAsync aims to work before it pauses: 8 ms.
constexpr int64_t kSliceMicros = 8000;

bool excluded(const MediaItem& item) {
    return item.isEpisode() || item.kind() == MediaKind::live;
}

// TMDB numbers movies and shows separately, so an equal number alone may join a film to a series.
// A wanted show must meet a series, another kind must meet something else, and no kind accepts
// both.
bool sameKind(const MediaItem& item, const std::optional<MatchKind>& kind) {
    return !kind || (*kind == MatchKind::show) == (item.kind() == MediaKind::series);
}

// The points add up over all agreeing ids: AniList and IMDb together give 5 + 3 = 8. Each line
// first checks that the wanted id is present, because two absent optionals compare equal and would
// score.
int scoreMatch(const MediaItem& item, const SimklIds& ids, const std::optional<MatchKind>& kind) {
    int score = 0;
    if (ids.anilist && item.anilistId() == ids.anilist) score += 5;
    if (ids.tmdb && item.tmdbId() == ids.tmdb && sameKind(item, kind)) score += 4;
    if (ids.imdb && item.imdbId() && ids.imdb->toLower() == item.imdbId()->toLower()) score += 3;
    if (ids.simkl && item.simklId() == ids.simkl) score += 3;
    if (ids.tvdb && item.tvdbId() == ids.tvdb) score += 2;
    return score;
}

// Keeps the best candidate so far. The score is multiplied by ten and the bonuses add at most 7,
// so they only decide between equal scores: 4 points without a bonus make 40 and beat 3 points
// with both, 37.
struct Best {
    std::optional<MediaItem> item;
    int value = 0;

    void consider(const MediaItem& candidate, int score) {
        // A score of zero has to stop here, or the bonuses alone would turn a candidate with no
        // agreeing id into a match.
        if (score <= 0 || excluded(candidate)) return;
        int v = score * 10;
        if (candidate.kind() == MediaKind::series) v += 4;
        if (!candidate.playUrl().trimmed().isEmpty()) v += 3;
        // Strictly greater, so the candidate visited first keeps its place on a tie, and meeting
        // the same item again changes nothing.
        if (v > value) {
            value = v;
            item = candidate;
        }
    }
};

} // namespace

// Reduces a title to its letters a-z and digits, without bracketed parts and release markers: "The
// Matrix (1999)" gives "thematrix" and "Show S01E02" gives "show". A title that is nothing but a
// bracketed part gives an empty key, which add and match both skip.
QString SimklMatchIndex::normTitle(const QString& title) {
    // Most titles are ASCII without a bracket or a marker word: one pass and one allocation.
    // Anything else takes the patterns (lower-casing beyond ASCII can yield ASCII letters).
    bool plain = true;
    // An "s" before a digit may start a marker such as "s01e02". The test is deliberately wide: a
    // false alarm only costs the slower path, whereas a missed marker would give a different key.
    for (qsizetype i = 0; i < title.size() && plain; ++i) {
        const char16_t c = title.at(i).unicode();
        if (c >= 0x80 || c == u'[' || c == u'(' || c == u'{') plain = false;
        const char16_t next = i + 1 < title.size() ? title.at(i + 1).unicode() : 0;
        if ((c == u's' || c == u'S') && next >= u'0' && next <= u'9') plain = false;
    }
    if (plain)
        plain = !title.contains(u"season", Qt::CaseInsensitive) &&
                !title.contains(u"complete", Qt::CaseInsensitive) &&
                !title.contains(u"pack", Qt::CaseInsensitive);
    if (plain) {
        // The key can never be longer than the title, so one buffer of that size is enough; it is
        // cut to the characters written.
        QString out(title.size(), Qt::Uninitialized);
        QChar* d = out.data();
        qsizetype n = 0;
        for (const QChar ch : title) {
            char16_t c = ch.unicode();
            if (c >= u'A' && c <= u'Z') c = char16_t(c + (u'a' - u'A'));
            if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) d[n++] = QChar(c);
        }
        out.truncate(n);
        return out;
    }
    static const Regex square(u"\\[[^\\]]*\\]");
    static const Regex round(u"\\([^)]*\\)");
    static const Regex curly(u"\\{[^}]*\\}");
    // Written in lower case, so it has to run on the lowered text.
    static const Regex markers(u"\\b(s\\d{1,2}e\\d{1,2}|season\\s*\\d+|complete|pack)\\b");
    QString s = title.toLower();
    // The patterns are most of the time here: each runs only when it can change something.
    bool brackets = false;
    bool marker = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'[' || c == u'(' || c == u'{') brackets = true;
        if (c == u's' && i + 1 < s.size() && s.at(i + 1) >= u'0' && s.at(i + 1) <= u'9') marker = true;
    }
    marker = marker || s.contains(u"season") || s.contains(u"complete") || s.contains(u"pack");
    if (brackets) {
        // The blank keeps words apart for the marker pattern: "show[hd]pack" becomes "show pack",
        // and "pack" can then be removed as a word of its own. Brackets must therefore go before
        // markers.
        s = square.replaceAll(s, QStringLiteral(" "));
        s = round.replaceAll(s, QStringLiteral(" "));
        s = curly.replaceAll(s, QStringLiteral(" "));
    }
    if (marker) s = markers.replaceAll(s, QStringLiteral(" "));
    QString out;
    out.reserve(s.size());
    for (QChar c : std::as_const(s))
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) out.append(c);
    return out;
}

// Five characters take 35 bits and the length three more, so the value fits easily and different
// prefixes never collide. "ab" gives (97 * 128 + 98) * 8 + 2 = 100114. The length also keeps a
// short key apart from longer ones that begin with it.
uint64_t SimklMatchIndex::packedPrefix(const QString& key) {
    // Keys hold only a-z and 0-9: seven bits a character, the length in the low bits.
    const qsizetype n = std::min<qsizetype>(key.size(), 5);
    uint64_t v = 0;
    for (qsizetype i = 0; i < n; ++i)
        v = (v << 7) | uint64_t(key.at(i).unicode() & 0x7f);
    return (v << 3) | uint64_t(n);
}

QString SimklMatchIndex::titlePrefix(const QString& key) {
    return key.size() > 5 ? key.left(5) : key;
}

bool SimklMatchIndex::normKeysLooselyMatch(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    if (a == b) return true;
    // The minimum of five equals the prefix length in packedPrefix: two longer keys where one
    // begins with the other then share their packed prefix, so the search in match misses none.
    // Change both together. "matrix" fits "matrixreloaded", but "dune" fits only "dune".
    if (a.size() < 5 || b.size() < 5) return false;
    return a.startsWith(b) || b.startsWith(a);
}

void SimklMatchIndex::addAll(const QList<MediaItem>& items) {
    reserveFor(items);
    for (const MediaItem& item : items)
        add(item);
}

void SimklMatchIndex::reserveFor(const QList<MediaItem>& items) {
    qsizetype anilist = 0, tmdb = 0, simkl = 0, tvdb = 0, imdb = 0, series = 0, originals = 0;
    // Counted first so that the tables need not grow while they are filled. Items that add will
    // leave out are counted too, which only reserves more room than needed.
    for (const MediaItem& item : items) {
        anilist += item.anilistId().has_value();
        tmdb += item.tmdbId().has_value();
        simkl += item.simklId().has_value();
        tvdb += item.tvdbId().has_value();
        imdb += item.imdbId().has_value();
        series += item.kind() == MediaKind::series;
        originals += item.originalTitle().has_value();
    }
    const qsizetype n = items.size();
    const qsizetype have = m_items.size();
    m_items.reserve(have + n);
    m_anilist.reserve(have + anilist, have + anilist);
    m_tmdb.reserve(have + tmdb, have + tmdb);
    m_simkl.reserve(have + simkl, have + simkl);
    m_tvdb.reserve(have + tvdb, have + tvdb);
    m_imdb.reserve(have + imdb, have + imdb);
    m_titles.reserve(have + n + originals, have + n + originals);
    m_titleKeys.reserve(size_t(have + n + originals));
    m_prefixes.reserve(have + n, have + n + originals);
    // Up to two entries for each series: its id and its stream id.
    if (series > 0) m_series.reserve(m_series.size() + 2 * series);
}

void SimklMatchIndex::addNormTitleKey(const QString& key, qsizetype item) {
    // A result of 1 is taken as the key's first entry. Only then is the key filed under its
    // prefix, so the loose search meets each distinct title once and reaches all its items through
    // m_titles.
    if (m_titles.append(key, item) != 1) return;
    // Runs before the push, while the size is still the position the key is about to get.
    m_prefixes.append(packedPrefix(key), qsizetype(m_titleKeys.size()));
    m_titleKeys.push_back(key);
}

void SimklMatchIndex::add(const MediaItem& item) {
    if (excluded(item)) return;
    // Taken before the append, so it is the new item's own position, which all the tables below
    // store.
    const qsizetype at = m_items.size();
    m_items.append(item);
    if (item.anilistId()) m_anilist.append(*item.anilistId(), at);
    if (item.tmdbId()) m_tmdb.append(*item.tmdbId(), at);
    if (item.simklId()) m_simkl.append(*item.simklId(), at);
    if (item.tvdbId()) m_tvdb.append(*item.tvdbId(), at);
    if (const std::optional<QString>& id = item.imdbId(); id && !id->isEmpty()) {
        // Shared, not copied, when it is lower case already.
        m_imdb.append(id->toLower(), at);
    }
    if (item.kind() == MediaKind::series) {
        m_series.insert(item.id(), at);
        if (item.streamId() && !item.streamId()->isEmpty()) m_series.insert(*item.streamId(), at);
    }
    const QString key = normTitle(item.title());
    if (!key.isEmpty()) addNormTitleKey(key, at);
    // Filed as well, so that a title in either language can match. When both titles give the same
    // key, the repeated position does no harm, since Best needs a strictly higher value.
    if (item.originalTitle()) {
        const QString original = normTitle(*item.originalTitle());
        if (!original.isEmpty()) addNormTitleKey(original, at);
    }
}

// The list is taken by value so that it lives in the coroutine across the pauses; the timer source
// is held by reference and must outlive the task.
QCoro::Task<SimklMatchIndex> SimklMatchIndex::buildAsync(QList<MediaItem> items, TimerSource& timers,
                                                         int yieldEvery) {
    SimklMatchIndex index;
    index.reserveFor(items);
    const Clock& clock = timers.clock();
    int64_t sliceStart = clock.monotonicMicros();
    int count = 0;
    for (const MediaItem& item : std::as_const(items)) {
        index.add(item);
        // The clock is read only at every yieldEvery-th item, so with 200 it is read at items 200,
        // 400 and so on. A value below 1 turns pausing off.
        if (yieldEvery < 1 || ++count % yieldEvery != 0) continue;
        if (clock.monotonicMicros() - sliceStart < kSliceMicros) continue;
        co_await timers.sleep(std::chrono::milliseconds(1));
        // Restarted after the sleep, so that the time spent waiting does not count against the
        // next slice.
        sliceStart = clock.monotonicMicros();
    }
    co_return index;
}

std::optional<MediaItem> SimklMatchIndex::match(const SimklIds& ids, const std::optional<QString>& title,
                                                std::optional<int64_t> year,
                                                std::optional<MatchKind> kind) const {
    Best best;
    // An item found through one id is scored on all of them, so the order of the lookups below
    // does not change its score.
    const auto considerId = [&](qsizetype at) {
        const MediaItem& m = m_items.at(at);
        best.consider(m, scoreMatch(m, ids, kind));
    };
    if (ids.anilist) m_anilist.forEach(*ids.anilist, considerId);
    if (ids.tmdb) m_tmdb.forEach(*ids.tmdb, considerId);
    if (ids.simkl) m_simkl.forEach(*ids.simkl, considerId);
    if (ids.tvdb) m_tvdb.forEach(*ids.tvdb, considerId);
    if (ids.imdb && !ids.imdb->toLower().isEmpty()) m_imdb.forEach(ids.imdb->toLower(), considerId);
    // Any accepted id hit settles the search, and the title is not consulted to confirm it.
    if (best.item || !title || title->trimmed().isEmpty()) return best.item;
    const QString key = normTitle(*title);
    if (key.isEmpty()) return std::nullopt;
    const auto considerTitleHit = [&](qsizetype at) {
        const MediaItem& m = m_items.at(at);
        // One year of difference is allowed: a search for 2003 accepts 2002 to 2004. An unknown
        // year on either side rejects nothing.
        if (year && m.year() && std::llabs(*m.year() - *year) > 1) return;
        // All title hits score the same single point, so the bonuses decide: a playable series
        // reaches 17, a playable film 13.
        best.consider(m, 1);
    };
    m_titles.forEach(key, considerTitleHit);
    // An exact title ends the search before looser ones are tried, and keys under five characters
    // never match loosely.
    if (best.item || key.size() < 5) return best.item;
    m_prefixes.forEach(packedPrefix(key), [&](qsizetype k) {
        const QString& stored = m_titleKeys[size_t(k)];
        // A shared prefix only nominates a stored key. The full comparison rejects pairs such as
        // "starwars" and "startrek" that differ at the fifth character or later, if they share a
        // bucket at all.
        if (normKeysLooselyMatch(key, stored)) m_titles.forEach(stored, considerTitleHit);
    });
    return best.item;
}

// Finds a series by its own id or its stream id, since add files both. The given id is trimmed
// first, and a blank one gives none.
std::optional<MediaItem> SimklMatchIndex::seriesById(const std::optional<QString>& id) const {
    if (!id) return std::nullopt;
    const QString key = id->trimmed();
    if (key.isEmpty()) return std::nullopt;
    const auto it = m_series.constFind(key);
    if (it == m_series.cend()) return std::nullopt;
    return m_items.at(*it);
}

// Builds a whole index for a single lookup, so its cost grows with all four lists. For repeated
// lookups, keep one index and call match on it.
std::optional<MediaItem> matchSimklIdsToLocal(const SimklIds& ids, const QList<MediaItem>& catalog,
                                              const QList<MediaItem>& history,
                                              const QList<MediaItem>& watchlist,
                                              const std::optional<QString>& title,
                                              std::optional<int64_t> year, const QList<MediaItem>& extra) {
    SimklMatchIndex index;
    for (const QList<MediaItem>* list : {&catalog, &history, &watchlist, &extra})
        index.addAll(*list);
    return index.match(ids, title, year);
}

} // namespace zelv
