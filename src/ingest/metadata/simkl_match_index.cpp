#include "ingest/metadata/simkl_match_index.h"

#include "base/date_time.h"
#include "base/regex.h"
#include "foundation/async/timer_source.h"

#include <cstdlib>

namespace zelv {

namespace {

constexpr int64_t kSliceMicros = 8000;

bool excluded(const MediaItem& item) {
    return item.isEpisode() || item.kind() == MediaKind::live;
}

bool sameKind(const MediaItem& item, const std::optional<MatchKind>& kind) {
    return !kind || (*kind == MatchKind::show) == (item.kind() == MediaKind::series);
}

int scoreMatch(const MediaItem& item, const SimklIds& ids, const std::optional<MatchKind>& kind) {
    int score = 0;
    if (ids.anilist && item.anilistId() == ids.anilist) score += 5;
    if (ids.tmdb && item.tmdbId() == ids.tmdb && sameKind(item, kind)) score += 4;
    if (ids.imdb && item.imdbId() && ids.imdb->toLower() == item.imdbId()->toLower()) score += 3;
    if (ids.simkl && item.simklId() == ids.simkl) score += 3;
    if (ids.tvdb && item.tvdbId() == ids.tvdb) score += 2;
    return score;
}

struct Best {
    std::optional<MediaItem> item;
    int value = 0;

    void consider(const MediaItem& candidate, int score) {
        if (score <= 0 || excluded(candidate)) return;
        int v = score * 10;
        if (candidate.kind() == MediaKind::series) v += 4;
        if (!candidate.playUrl().trimmed().isEmpty()) v += 3;
        if (v > value) {
            value = v;
            item = candidate;
        }
    }
};

} // namespace

QString SimklMatchIndex::normTitle(const QString& title) {
    static const Regex square(u"\\[[^\\]]*\\]");
    static const Regex round(u"\\([^)]*\\)");
    static const Regex curly(u"\\{[^}]*\\}");
    static const Regex markers(u"\\b(s\\d{1,2}e\\d{1,2}|season\\s*\\d+|complete|pack)\\b");
    QString s = title.toLower();
    // Most titles hold no bracket and no marker word: the patterns would change nothing, and
    // running them is most of an index build's time.
    bool brackets = false;
    bool marker = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'[' || c == u'(' || c == u'{') brackets = true;
        if (c == u's' && i + 1 < s.size() && s.at(i + 1) >= u'0' && s.at(i + 1) <= u'9') marker = true;
    }
    marker = marker || s.contains(u"season") || s.contains(u"complete") || s.contains(u"pack");
    if (brackets) {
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

QString SimklMatchIndex::titlePrefix(const QString& key) {
    return key.size() > 5 ? key.left(5) : key;
}

bool SimklMatchIndex::normKeysLooselyMatch(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    if (a == b) return true;
    if (a.size() < 5 || b.size() < 5) return false;
    return a.startsWith(b) || b.startsWith(a);
}

void SimklMatchIndex::addAll(const QList<MediaItem>& items) {
    m_items.reserve(m_items.size() + items.size());
    for (const MediaItem& item : items)
        add(item);
}

void SimklMatchIndex::addNormTitleKey(const QString& key, qsizetype item) {
    if (m_titles.append(key, item) == 1) m_prefixes[titlePrefix(key)].append(key);
}

void SimklMatchIndex::add(const MediaItem& item) {
    if (excluded(item)) return;
    const qsizetype at = m_items.size();
    m_items.append(item);
    if (item.anilistId()) m_anilist.append(*item.anilistId(), at);
    if (item.tmdbId()) m_tmdb.append(*item.tmdbId(), at);
    if (item.simklId()) m_simkl.append(*item.simklId(), at);
    if (item.tvdbId()) m_tvdb.append(*item.tvdbId(), at);
    if (item.imdbId()) {
        const QString imdb = item.imdbId()->toLower();
        if (!imdb.isEmpty()) m_imdb.append(imdb, at);
    }
    if (item.kind() == MediaKind::series) {
        m_series.insert(item.id(), at);
        if (item.streamId() && !item.streamId()->isEmpty()) m_series.insert(*item.streamId(), at);
    }
    const QString key = normTitle(item.title());
    if (!key.isEmpty()) addNormTitleKey(key, at);
    if (item.originalTitle()) {
        const QString original = normTitle(*item.originalTitle());
        if (!original.isEmpty()) addNormTitleKey(original, at);
    }
}

QCoro::Task<SimklMatchIndex> SimklMatchIndex::buildAsync(QList<MediaItem> items, TimerSource& timers,
                                                         int yieldEvery) {
    SimklMatchIndex index;
    index.m_items.reserve(items.size());
    const Clock& clock = timers.clock();
    int64_t sliceStart = clock.monotonicMicros();
    int count = 0;
    for (const MediaItem& item : std::as_const(items)) {
        index.add(item);
        if (yieldEvery < 1 || ++count % yieldEvery != 0) continue;
        if (clock.monotonicMicros() - sliceStart < kSliceMicros) continue;
        co_await timers.sleep(std::chrono::milliseconds(1));
        sliceStart = clock.monotonicMicros();
    }
    co_return index;
}

std::optional<MediaItem> SimklMatchIndex::match(const SimklIds& ids, const std::optional<QString>& title,
                                                std::optional<int64_t> year,
                                                std::optional<MatchKind> kind) const {
    Best best;
    const auto considerId = [&](qsizetype at) {
        const MediaItem& m = m_items.at(at);
        best.consider(m, scoreMatch(m, ids, kind));
    };
    if (ids.anilist) m_anilist.forEach(*ids.anilist, considerId);
    if (ids.tmdb) m_tmdb.forEach(*ids.tmdb, considerId);
    if (ids.simkl) m_simkl.forEach(*ids.simkl, considerId);
    if (ids.tvdb) m_tvdb.forEach(*ids.tvdb, considerId);
    if (ids.imdb && !ids.imdb->toLower().isEmpty()) m_imdb.forEach(ids.imdb->toLower(), considerId);
    if (best.item || !title || title->trimmed().isEmpty()) return best.item;
    const QString key = normTitle(*title);
    if (key.isEmpty()) return std::nullopt;
    const auto considerTitleHit = [&](qsizetype at) {
        const MediaItem& m = m_items.at(at);
        if (year && m.year() && std::llabs(*m.year() - *year) > 1) return;
        best.consider(m, 1);
    };
    m_titles.forEach(key, considerTitleHit);
    if (best.item || key.size() < 5) return best.item;
    if (const auto bucket = m_prefixes.constFind(titlePrefix(key)); bucket != m_prefixes.cend())
        for (const QString& stored : *bucket)
            if (normKeysLooselyMatch(key, stored)) m_titles.forEach(stored, considerTitleHit);
    return best.item;
}

std::optional<MediaItem> SimklMatchIndex::seriesById(const std::optional<QString>& id) const {
    if (!id) return std::nullopt;
    const QString key = id->trimmed();
    if (key.isEmpty()) return std::nullopt;
    const auto it = m_series.constFind(key);
    if (it == m_series.cend()) return std::nullopt;
    return m_items.at(*it);
}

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
