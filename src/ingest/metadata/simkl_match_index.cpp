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
    s = square.replaceAll(s, QStringLiteral(" "));
    s = round.replaceAll(s, QStringLiteral(" "));
    s = curly.replaceAll(s, QStringLiteral(" "));
    s = markers.replaceAll(s, QStringLiteral(" "));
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
    for (const MediaItem& item : items)
        add(item);
}

void SimklMatchIndex::addNormTitleKey(const QString& key, const MediaItem& item) {
    QList<MediaItem>& list = m_titles[key];
    list.append(item);
    if (list.size() == 1) m_prefixes[titlePrefix(key)].append(key);
}

void SimklMatchIndex::add(const MediaItem& item) {
    if (excluded(item)) return;
    if (item.anilistId()) m_anilist[*item.anilistId()].append(item);
    if (item.tmdbId()) m_tmdb[*item.tmdbId()].append(item);
    if (item.simklId()) m_simkl[*item.simklId()].append(item);
    if (item.tvdbId()) m_tvdb[*item.tvdbId()].append(item);
    if (item.imdbId()) {
        const QString imdb = item.imdbId()->toLower();
        if (!imdb.isEmpty()) m_imdb[imdb].append(item);
    }
    if (item.kind() == MediaKind::series) {
        m_series.insert(item.id(), item);
        if (item.streamId() && !item.streamId()->isEmpty()) m_series.insert(*item.streamId(), item);
    }
    const QString key = normTitle(item.title());
    if (!key.isEmpty()) addNormTitleKey(key, item);
    if (item.originalTitle()) {
        const QString original = normTitle(*item.originalTitle());
        if (!original.isEmpty()) addNormTitleKey(original, item);
    }
}

QCoro::Task<SimklMatchIndex> SimklMatchIndex::buildAsync(QList<MediaItem> items, TimerSource& timers,
                                                         int yieldEvery) {
    SimklMatchIndex index;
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
    const auto considerIds = [&](const QList<MediaItem>* list) {
        if (!list) return;
        for (const MediaItem& m : *list)
            best.consider(m, scoreMatch(m, ids, kind));
    };
    const auto find = [](const auto& map, const auto& key) -> const QList<MediaItem>* {
        const auto it = map.constFind(key);
        return it == map.cend() ? nullptr : &*it;
    };
    if (ids.anilist) considerIds(find(m_anilist, *ids.anilist));
    if (ids.tmdb) considerIds(find(m_tmdb, *ids.tmdb));
    if (ids.simkl) considerIds(find(m_simkl, *ids.simkl));
    if (ids.tvdb) considerIds(find(m_tvdb, *ids.tvdb));
    if (ids.imdb && !ids.imdb->toLower().isEmpty()) considerIds(find(m_imdb, ids.imdb->toLower()));
    if (best.item || !title || title->trimmed().isEmpty()) return best.item;
    const QString key = normTitle(*title);
    if (key.isEmpty()) return std::nullopt;
    const auto considerTitleHits = [&](const QList<MediaItem>* list) {
        if (!list) return;
        for (const MediaItem& m : *list) {
            if (year && m.year() && std::llabs(*m.year() - *year) > 1) continue;
            best.consider(m, 1);
        }
    };
    considerTitleHits(find(m_titles, key));
    if (best.item || key.size() < 5) return best.item;
    if (const auto bucket = m_prefixes.constFind(titlePrefix(key)); bucket != m_prefixes.cend())
        for (const QString& stored : *bucket)
            if (normKeysLooselyMatch(key, stored)) considerTitleHits(find(m_titles, stored));
    return best.item;
}

std::optional<MediaItem> SimklMatchIndex::seriesById(const std::optional<QString>& id) const {
    if (!id) return std::nullopt;
    const QString key = id->trimmed();
    if (key.isEmpty()) return std::nullopt;
    const auto it = m_series.constFind(key);
    if (it == m_series.cend()) return std::nullopt;
    return *it;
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
