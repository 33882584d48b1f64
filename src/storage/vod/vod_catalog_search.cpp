// Full-text search of the on-demand catalogue, with the substring fallback.

#include "base/log_hook.h"
#include "base/text.h"
#include "models/iptv/iptv_search_query.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_fts_rank.h"
#include "storage/sqlite/sqlite_transaction.h"
#include "storage/vod/vod_catalog_db_p.h"

#include <algorithm>
#include <vector>

namespace zelv {

namespace {

int64_t effectiveLimit(int64_t limit) {
    return limit >= 1 ? limit : 60;
}

// LIKE patterns take the text literally.
QString likeEscaped(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == u'\\' || c == u'%' || c == u'_') out.append(u'\\');
        out.append(c);
    }
    return out;
}

struct FtsRequest {
    QString match{};
    int phrases = 1;
    QString filter{}; // conditions on vod_items i
    QList<SqliteValue> filterValues{};
    int64_t rows = 0;
    bool fastRank = false;
};

// The statement of the search as it reads: every hit ranked by bm25(), joined with its row.
QList<VodCatalogRow> plainFtsRows(SqliteDb& db, const FtsRequest& r) {
    QList<SqliteValue> values{r.match};
    values.append(r.filterValues);
    values.append(r.rows);
    const QString sql =
        u"SELECT " + QString::fromLatin1(vod_sql::kItemColumns) +
        u" FROM vod_fts INNER JOIN vod_items i ON i.rowid = vod_fts.rowid\nWHERE vod_fts MATCH ? AND " +
        r.filter + u"\nORDER BY bm25(vod_fts), i.sort_title COLLATE NOCASE\nLIMIT ?";
    return vod_sql::selectRows(db, sql, values);
}

struct Hit {
    double score = 0.0;
    int64_t rowid = 0;
};

// Every hit with its bm25() score, from the index alone.
std::vector<Hit> scoredHits(SqliteDb& db, const FtsRequest& r) {
    std::vector<Hit> hits;
    if (r.phrases == 1) {
        // One phrase: its IDF follows from the number of hits, so no second pass counts them.
        auto st = db.prepare("SELECT vod_fts.rowid, zelv_bm25_ratio(vod_fts, d.sz) FROM vod_fts "
                             "LEFT JOIN vod_fts_docsize d ON d.id = vod_fts.rowid WHERE vod_fts MATCH ?");
        st.bind(1, r.match);
        while (st.step())
            hits.push_back({st.columnDouble(1), st.columnInt(0)});
        if (hits.empty()) return hits;
        // The index's row count, read once (the scan stops at its first row).
        const int64_t indexRows = db.queryValue("SELECT zelv_fts_rows(vod_fts) FROM vod_fts LIMIT 1").toInt();
        const double idf = fts_rank::idf(indexRows, int64_t(hits.size()));
        for (Hit& h : hits)
            h.score = fts_rank::scoreFromRatio(idf, h.score);
    } else {
        auto st = db.prepare("SELECT vod_fts.rowid, zelv_bm25(vod_fts, d.sz) FROM vod_fts "
                             "LEFT JOIN vod_fts_docsize d ON d.id = vod_fts.rowid WHERE vod_fts MATCH ?");
        st.bind(1, r.match);
        while (st.step())
            hits.push_back({st.columnDouble(1), st.columnInt(0)});
    }
    return hits;
}

// The same rows as plainFtsRows, cheaper when a word matches many titles: the hits are scored
// from the index alone and only the best of them are joined with their rows. The best are the
// first hits by score, with every hit that ties the last one; when the filters leave fewer
// than the rows asked for, more are taken. Rows outside the taken hits score worse than all of
// them, so they cannot belong before any row that was found.
QList<VodCatalogRow> fastFtsRows(SqliteDb& db, const FtsRequest& r) {
    // One snapshot for every statement, as the single statement has: a replacement committed
    // between them must not pair old hits with new rows.
    SqliteTransaction snapshot(db, SqliteTransaction::Mode::Deferred);
    std::vector<Hit> hits = scoredHits(db, r);
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score < b.score; });
    const QString sql = u"SELECT " + QString::fromLatin1(vod_sql::kItemColumns) +
                        u" FROM json_each(?) c CROSS JOIN vod_items i ON i.rowid = c.value ->> 0\nWHERE " +
                        r.filter + u"\nORDER BY c.value ->> 1, i.sort_title COLLATE NOCASE\nLIMIT ?";
    const size_t total = hits.size();
    size_t taken = std::min<size_t>(total, size_t(std::max<int64_t>(r.rows, 1)));
    QList<VodCatalogRow> rows;
    while (taken > 0) {
        while (taken < total && hits[taken].score == hits[taken - 1].score)
            ++taken;
        // [rowid, rank]: equal scores share a rank, so the title decides between them.
        QByteArray list("[");
        int64_t rank = 0;
        for (size_t i = 0; i < taken; ++i) {
            if (i > 0 && hits[i].score != hits[i - 1].score) ++rank;
            if (i > 0) list.append(',');
            list.append('[').append(QByteArray::number(qlonglong(hits[i].rowid))).append(',');
            list.append(QByteArray::number(qlonglong(rank))).append(']');
        }
        list.append(']');
        const QString listText = QString::fromLatin1(list);
        QList<SqliteValue> values{listText};
        values.append(r.filterValues);
        values.append(r.rows);
        rows = vod_sql::selectRows(db, sql, values);
        if (rows.size() >= r.rows || taken == total) break;
        taken = std::min(total, taken * 4);
    }
    snapshot.commit();
    return rows;
}

QList<VodCatalogRow> ftsRows(SqliteDb& db, const FtsRequest& r) {
    if (r.fastRank) {
        try {
            return fastFtsRows(db, r);
        } catch (const SqliteError& e) {
            // Only the plain statement failing as well means the index is unusable.
            logW(u"vod",
                 u"fast full-text ranking failed, ranking with bm25(): " + QString::fromUtf8(e.what()));
        }
    }
    return plainFtsRows(db, r);
}

} // namespace

QCoro::Task<QList<MediaItem>> VodCatalogDb::searchFts(VodSearchQuery q) {
    const QString trimmed = text::trim(q.query);
    if (trimmed.isEmpty()) co_return QList<MediaItem>();
    auto state = m_state;
    auto conn = co_await vod_sql::database(state);
    if (!state->ftsAvailable) co_return co_await searchLike(q);
    const QString match = IptvSearchQuery::ftsMatchQuery(trimmed);
    if (match.isEmpty()) co_return QList<MediaItem>();

    QStringList conditions{vod_sql::kindCondition(q.series, QStringLiteral("i.kind"))};
    QList<SqliteValue> filterValues;
    vod_sql::appendSourceFilter(q.allowedSourceIds, q.sourceId, QStringLiteral("i.source_id"), conditions,
                                filterValues);
    if (q.excludeAdult) conditions.append(QStringLiteral("IFNULL(i.is_adult, 0) = 0"));
    // No generation test: a replacement stages its rows apart and stamps the whole source with
    // its generation at the swap, so committed rows of a source share one generation.
    const int64_t n = effectiveLimit(q.limit);
    FtsRequest request{.match = match,
                       .phrases = int(match.count(u' ')) + 1, // one quoted token per phrase, no blanks inside
                       .filter = conditions.join(QStringLiteral(" AND ")),
                       .filterValues = filterValues,
                       // Twice the limit leaves the re-ranking room; at most 320, never fewer than the limit.
                       .rows = std::max<int64_t>(n, std::min<int64_t>(2 * n, 320)),
                       .fastRank = state->fastRank};
    bool failed = false;
    QList<MediaItem> ranked;
    try {
        auto rows = co_await conn->run<QList<VodCatalogRow>>(
            [request](SqliteDb& db) { return ftsRows(db, request); });
        auto items = co_await itemsFromRowsYielding(std::move(rows));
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

QStringList VodCatalogDb::searchRankArgs(const QString& query) {
    const QString q = IptvSearchQuery::normalize(query);
    const QStringList words = IptvSearchQuery::tokens(q);
    const QString w = words.isEmpty() ? q : words.first();
    return {q, q + u'%', w + u'%', q};
}

QCoro::Task<QList<MediaItem>> VodCatalogDb::searchLike(VodSearchQuery q) {
    const QStringList words = IptvSearchQuery::tokens(q.query);
    if (words.isEmpty()) co_return QList<MediaItem>();
    auto conn = co_await vod_sql::database(m_state);
    QStringList conditions{vod_sql::kindCondition(q.series)};
    QList<SqliteValue> values;
    vod_sql::appendSourceFilter(q.allowedSourceIds, q.sourceId, QStringLiteral("source_id"), conditions,
                                values);
    if (q.excludeAdult) conditions.append(QStringLiteral("IFNULL(is_adult, 0) = 0"));
    for (const QString& w : words) {
        // The same folding as the tokens, also for letters outside ASCII.
        conditions.append(
            QStringLiteral("(INSTR(sort_title, ?) > 0 OR INSTR(zelv_fold(IFNULL(subtitle, '')), ?) > 0 OR "
                           "INSTR(zelv_fold(IFNULL(group_name, '')), ?) > 0 OR "
                           "INSTR(zelv_fold(IFNULL(stream_id, '')), ?) > 0)"));
        for (int i = 0; i < 4; ++i)
            values.append(w);
    }
    const QStringList rank = searchRankArgs(q.query);
    values.append(rank.at(0));
    values.append(QString(likeEscaped(rank.at(0)) + u'%'));
    values.append(QString(likeEscaped(rank.at(2).chopped(1)) + u'%'));
    values.append(rank.at(3));
    values.append(effectiveLimit(q.limit));
    const QString sql =
        u"SELECT " + QString::fromLatin1(vod_sql::kColumns) + u" FROM vod_items\nWHERE " +
        conditions.join(QStringLiteral(" AND ")) +
        u"\nORDER BY CASE WHEN sort_title = ? THEN 0 WHEN sort_title LIKE ? ESCAPE '\\' THEN 1 "
        u"WHEN sort_title LIKE ? ESCAPE '\\' THEN 2 WHEN INSTR(sort_title, ?) > 0 THEN 3 ELSE 4 END, "
        u"sort_title COLLATE NOCASE, title COLLATE NOCASE\nLIMIT ?";
    auto rows = co_await conn->run<QList<VodCatalogRow>>(
        [sql, values](SqliteDb& db) { return vod_sql::selectRows(db, sql, values); });
    co_return co_await itemsFromRowsYielding(std::move(rows));
}

QList<MediaItem> VodCatalogDb::rankSearchHits(QList<MediaItem> items, int64_t limit, const QString& query) {
    if (items.size() <= 1) return items.mid(0, limit);
    struct Keyed {
        int relevance;
        QString rankTitle;
        qsizetype index;
    };
    QList<Keyed> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.append(
            {IptvSearchQuery::relevance(query, items.at(i)), IptvSearchQuery::rankTitle(items.at(i)), i});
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
