// Full-text search of the on-demand catalogue, with the substring fallback.

#include "base/log_hook.h"
#include "base/text.h"
#include "services/iptv/iptv_search_query.h"
#include "services/storage/sqlite/sqlite_db.h"
#include "services/storage/vod_catalog_db_p.h"

#include <algorithm>

namespace zelv {

namespace {

// Limits of 0 or -5 both become 60, while 1 stays 1. SQLite reads a negative LIMIT as no limit at
// all.
int64_t effectiveLimit(int64_t limit) { return limit >= 1 ? limit : 60; }

// LIKE patterns take the text literally.
QString likeEscaped(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        // The text 50%_a becomes 50\%\_a. The backslash is escaped as well, since it is the ESCAPE
        // character of the query in searchLike.
        if (c == u'\\' || c == u'%' || c == u'_') out.append(u'\\');
        out.append(c);
    }
    return out;
}

} // namespace

// Lets the full-text index pick and order the candidates, then re-ranks them in memory. Without
// the index, or when its query throws, the same request goes to searchLike.
QCoro::Task<QList<MediaItem>> VodCatalogDb::searchFts(VodSearchQuery q) {
    const QString trimmed = text::trim(q.query);
    if (trimmed.isEmpty()) co_return QList<MediaItem>();
    auto state = m_state;
    auto conn = co_await vod_sql::database(state);
    if (!state->ftsAvailable) co_return co_await searchLike(q);
    const QString match = IptvSearchQuery::ftsMatchQuery(trimmed);
    if (match.isEmpty()) co_return QList<MediaItem>();

    QStringList conditions{QStringLiteral("vod_fts MATCH ?"), vod_sql::kindCondition(q.series, QStringLiteral("i.kind"))};
    // Placeholders are positional, so values are appended in the order their conditions stand in
    // the SQL: match text, source filter, then the limit.
    QList<SqliteValue> values{match};
    vod_sql::appendSourceFilter(q.allowedSourceIds, q.sourceId, QStringLiteral("i.source_id"), conditions, values);
    if (q.excludeAdult) conditions.append(QStringLiteral("IFNULL(i.is_adult, 0) = 0"));
    // No generation test: a replacement stages its rows apart and stamps the whole source with
    // its generation at the swap, so committed rows of a source share one generation.
    const int64_t n = effectiveLimit(q.limit);
    // Twice the limit leaves the re-ranking room; at most 320 rows, never fewer than the limit.
    values.append(std::max<int64_t>(n, std::min<int64_t>(2 * n, 320)));
    // bm25 returns lower values for better matches, so ascending order puts the best first and
    // LIMIT cuts off the weakest.
    const QString sql = u"SELECT " + QString::fromLatin1(vod_sql::kItemColumns) +
                        u" FROM vod_fts INNER JOIN vod_items i ON i.rowid = vod_fts.rowid\nWHERE " +
                        conditions.join(QStringLiteral(" AND ")) +
                        u"\nORDER BY bm25(vod_fts), i.sort_title COLLATE NOCASE\nLIMIT ?";
    // The catch handler can't co_await the fallback, so it sets this flag and the search continues
    // below.
    bool failed = false;
    QList<MediaItem> ranked;
    try {
        auto pending39 = conn->run<QList<VodCatalogRow>>(
            [sql, values](SqliteDb& db) { return vod_sql::selectRows(db, sql, values); });
        auto rows = co_await std::move(pending39);
        auto items = co_await itemsFromRowsYielding(std::move(rows));
        // For a limit of 60 the query fetched up to 120 rows; the best 60 after re-ranking are
        // kept.
        ranked = rankSearchHits(std::move(items), n, trimmed);
    } catch (const std::exception& e) {
        logW(u"vod", u"full-text search failed, using the fallback: " + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (failed) {
        // Every later search of this object takes the fallback until the next opening.
        state->ftsAvailable = false;
        co_return co_await searchLike(q);
    }
    co_return ranked;
}

// Returns, in order, the exact title, the prefix pattern of the whole query, the prefix pattern of
// its first word, and the text to look for anywhere. A normalized "star wars" gives "star wars",
// "star wars%", "star%", "star wars". Without tokens the whole query stands in for the first word.
QStringList VodCatalogDb::searchRankArgs(const QString& query) {
    const QString q = IptvSearchQuery::normalize(query);
    const QStringList words = IptvSearchQuery::tokens(q);
    const QString w = words.isEmpty() ? q : words.first();
    return {q, q + u'%', w + u'%', q};
}

// Each word must occur in at least one of four columns, but the words may be spread over them: one
// in the title, another in the group name.
QCoro::Task<QList<MediaItem>> VodCatalogDb::searchLike(VodSearchQuery q) {
    const QStringList words = IptvSearchQuery::tokens(q.query);
    if (words.isEmpty()) co_return QList<MediaItem>();
    auto conn = co_await vod_sql::database(m_state);
    QStringList conditions{vod_sql::kindCondition(q.series)};
    QList<SqliteValue> values;
    vod_sql::appendSourceFilter(q.allowedSourceIds, q.sourceId, QStringLiteral("source_id"), conditions, values);
    if (q.excludeAdult) conditions.append(QStringLiteral("IFNULL(is_adult, 0) = 0"));
    for (const QString& w : words) {
        // The same folding as the tokens, also for letters outside ASCII.
        conditions.append(QStringLiteral(
            "(INSTR(sort_title, ?) > 0 OR INSTR(zelv_fold(IFNULL(subtitle, '')), ?) > 0 OR "
            "INSTR(zelv_fold(IFNULL(group_name, '')), ?) > 0 OR INSTR(zelv_fold(IFNULL(stream_id, '')), ?) > 0)"));
        // One copy of the word for each of the four placeholders above.
        for (int i = 0; i < 4; ++i) values.append(w);
    }
    const QStringList rank = searchRankArgs(q.query);
    // These five values follow the placeholders of ORDER BY and LIMIT. The prefix pattern is
    // rebuilt from the plain query, because the one at index 1 is not escaped.
    values.append(rank.at(0));
    values.append(QString(likeEscaped(rank.at(0)) + u'%'));
    // The wildcard is cut off before escaping and put back after it: 50%% becomes 50%, then 50\%,
    // then 50\%%.
    values.append(QString(likeEscaped(rank.at(2).chopped(1)) + u'%'));
    values.append(rank.at(3));
    values.append(effectiveLimit(q.limit));
    const QString sql = u"SELECT " + QString::fromLatin1(vod_sql::kColumns) + u" FROM vod_items\nWHERE " +
                        conditions.join(QStringLiteral(" AND ")) +
                        u"\nORDER BY CASE WHEN sort_title = ? THEN 0 WHEN sort_title LIKE ? ESCAPE '\\' THEN 1 "
                        u"WHEN sort_title LIKE ? ESCAPE '\\' THEN 2 WHEN INSTR(sort_title, ?) > 0 THEN 3 ELSE 4 END, "
                        u"sort_title COLLATE NOCASE, title COLLATE NOCASE\nLIMIT ?";
    auto pending40 = conn->run<QList<VodCatalogRow>>(
        [sql, values](SqliteDb& db) { return vod_sql::selectRows(db, sql, values); });
    auto rows = co_await std::move(pending40);
    co_return co_await itemsFromRowsYielding(std::move(rows));
}

QList<MediaItem> VodCatalogDb::rankSearchHits(QList<MediaItem> items, int64_t limit, const QString& query) {
    if (items.size() <= 1) return items.mid(0, limit);
    // Both sort keys are computed once per item, and the index leads back to the item after
    // sorting.
    struct Keyed {
        int relevance;
        QString rankTitle;
        qsizetype index;
    };
    QList<Keyed> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.append({IptvSearchQuery::relevance(query, items.at(i)), IptvSearchQuery::rankTitle(items.at(i)), i});
    // Lower relevance values come first, then the rank title decides. The sort is stable, so full
    // ties keep the order the database gave them.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        if (a.relevance != b.relevance) return a.relevance < b.relevance;
        return a.rankTitle < b.rankTitle;
    });
    QList<MediaItem> out;
    out.reserve(std::min<qsizetype>(limit, items.size()));
    for (const Keyed& k : keys) {
        if (out.size() >= limit) break;
        out.append(items.at(k.index));
    }
    return out;
}

} // namespace zelv
