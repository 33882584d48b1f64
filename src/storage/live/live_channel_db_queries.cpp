// Reads of the live channel database: listing pages with filters, sort orders and search,
// group lists and counts, id look-ups and channel families.

#include "base/log_hook.h"
#include "base/text.h"
#include "models/iptv/iptv_search_query.h"
#include "storage/live/live_channel_db_p.h"
#include "storage/live/live_search_rank.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_fts_rank.h"
#include "storage/sqlite/sqlite_transaction.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>

namespace zelv {

// The hit count of each phrase searched, for one state of the file.
struct LivePhraseCounts {
    std::mutex mutex;
    int64_t version = -1;
    QHash<QString, int64_t> hits;
};

namespace {

constexpr qsizetype kIdSlice = 400;

// A page entry's columns: its channel's, then its listing's.
QString entryColumns() {
    return QString::fromLatin1(live_sql::kChannelColumnsC) +
           u", l.variant_count AS variant_count, l.catchup_days AS listing_catchup_days, l.position AS "
           u"listing_position, l.sort_title AS listing_sort_title, l.group_name AS listing_group, "
           u"l.source_id AS listing_source, l.id AS listing_id";
}

QString placeholders(qsizetype n) {
    QStringList marks;
    marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(u',');
}

// Every order ends in the source and the id, as the browse indexes do: a total order, so that a
// page can continue after the last listing of the one before.
QString orderText(LiveListingSort sort) {
    switch (sort) {
    case LiveListingSort::name:
        return QStringLiteral("l.sort_title ASC, l.source_id ASC, l.id ASC");
    case LiveListingSort::category:
        return QStringLiteral("l.group_name ASC, l.sort_title ASC, l.source_id ASC, l.id ASC");
    case LiveListingSort::catchupFirst:
        return QStringLiteral("l.catchup_days DESC, l.sort_title ASC, l.source_id ASC, l.id ASC");
    case LiveListingSort::position:
        return QStringLiteral("l.position ASC, l.source_id ASC, l.id ASC");
    }
    return QStringLiteral("l.position ASC, l.source_id ASC, l.id ASC");
}

// The listings after the key in the sort order (row values, so that the browse index seeks to
// it). A missing group sorts first.
QString afterCondition(LiveListingSort sort, const LiveListingKey& key, QList<SqliteValue>& values) {
    const auto tail = [&](const char* lead) -> QString {
        values << key.sortTitle << key.sourceId << key.id;
        return u"(" + QString::fromLatin1(lead) + u"l.sort_title, l.source_id, l.id) > (" +
               (lead[0] ? QStringLiteral("?, ") : QString()) + u"?, ?, ?)";
    };
    switch (sort) {
    case LiveListingSort::name:
        return tail("");
    case LiveListingSort::category:
        if (!key.groupName) return u"(l.group_name IS NOT NULL OR " + tail("") + u')';
        values << *key.groupName;
        return tail("l.group_name, ");
    case LiveListingSort::catchupFirst:
        values << key.catchupDays << key.catchupDays;
        return u"(l.catchup_days < ? OR (l.catchup_days = ? AND " + tail("") + u"))";
    case LiveListingSort::position:
        break;
    }
    values << key.position << key.sourceId << key.id;
    return QStringLiteral("(l.position, l.source_id, l.id) > (?, ?, ?)");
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

void appendExcludedGroups(QList<SqliteValue>& values, const std::optional<QStringList>& names,
                          QStringList& conditions) {
    if (!names || names->isEmpty()) return;
    QStringList kept;
    for (const QString& raw : *names) {
        const QString name = text::trim(raw);
        if (!name.isEmpty() && !kept.contains(name)) kept.append(name);
    }
    if (kept.isEmpty()) return;
    QStringList marks;
    for (const QString& name : kept) {
        marks.append(QStringLiteral("?"));
        values.append(name);
    }
    // A listing without a group is never excluded.
    conditions.append(u"(l.group_name IS NULL OR l.group_name NOT IN (" + marks.join(u',') + u"))");
}

struct PageSql {
    QString sql;
    QList<SqliteValue> values;
    qsizetype idfAt = -1; // the value that takes the phrases' IDFs (NULL: zelv_bm25 counts them)
};

// The average token count and each phrase's IDF, as bm25() takes them.
struct PhraseStats {
    double avgdl = 0;
    std::vector<double> idf;
    // The hits of all the phrases together, as if they fell on rows independently of one another.
    double expectedHits = 0;
};

// The figures of the phrases for this state of the file (the hit counts kept per state); none
// when the index's totals don't read.
std::optional<PhraseStats> phraseStats(SqliteDb& db, const QStringList& phrases, LivePhraseCounts& counts) {
    const SqliteValue averages = db.queryValue("SELECT block FROM live_fts_data WHERE id = 1");
    if (!averages.isBlob()) return std::nullopt;
    const QByteArray block = averages.blob();
    int64_t rows = 0, tokens = 0;
    if (!fts_rank::readTotals(std::string_view(block.constData(), size_t(block.size())),
                              LiveSearchPhrases::kColumns, rows, tokens))
        return std::nullopt;
    PhraseStats out;
    out.avgdl = double(tokens) / double(rows);
    const int64_t version = db.queryValue("PRAGMA data_version").toInt() * 1000003 +
                            db.queryValue("SELECT total_changes()").toInt();
    std::lock_guard lock(counts.mutex);
    if (counts.version != version) {
        counts.hits.clear();
        counts.version = version;
    }
    for (const QString& phrase : phrases) {
        auto at = counts.hits.constFind(phrase);
        if (at == counts.hits.cend()) {
            const int64_t n = db.queryValue("SELECT COUNT(*) FROM live_fts WHERE live_fts MATCH ?",
                                            {IptvSearchQuery::ftsMatchQuery(phrase)})
                                  .toInt();
            at = counts.hits.insert(phrase, n);
        }
        out.idf.push_back(fts_rank::idf(rows, *at));
        out.expectedHits = out.idf.size() == 1 ? double(*at)
                           : rows > 0          ? out.expectedHits * double(*at) / double(rows)
                                               : 0;
    }
    return out;
}

// The page's filters over listings l and their channels c; the source filter as sourceColumn.
// Without a channel at hand (listingsOnly), adult channels are left out through their own index.
void appendFilters(const LivePageQuery& q, const QString& sourceColumn, QList<SqliteValue>& values,
                   QStringList& conditions, bool listingsOnly = false) {
    if (q.groupName && !q.groupName->isEmpty()) {
        conditions.append(QStringLiteral("l.group_name = ?"));
        values.append(*q.groupName);
    }
    live_sql::appendSourceFilter(q.allowedSourceIds, values, sourceColumn, q.sourceId, conditions);
    appendExcludedGroups(values, q.excludedGroupNames, conditions);
    if (q.excludeAdult)
        conditions.append(listingsOnly
                              ? QStringLiteral("NOT EXISTS (SELECT 1 FROM live_channels a INDEXED BY "
                                               "idx_live_adult WHERE a.id = l.id AND a.is_adult != 0)")
                              : QStringLiteral("IFNULL(c.is_adult, 0) = 0"));
    if (q.catchupOnly) conditions.append(QStringLiteral("l.catchup_days > 0"));
}

// fastRank: the connection ranks with zelv_bm25 over the size table (the same scores as bm25()).
// keysOnly: the statement lists the page's listing rowids alone, in order (a search sorts its
// hits' keys, not their rows); a browse page with an offset then reads only the listings (every
// row the offset skips comes from the sort index alone). None for a browse page without one.
PageSql buildPageSql(const LivePageQuery& q, bool useFts, bool fastRank = false, bool keysOnly = false) {
    QStringList conditions;
    QList<SqliteValue> values;
    qsizetype idfAt = -1;
    const QString search = text::trim(q.search.value_or(QString()));
    // Without a search or a group, the page is read in the order of its sort index and the
    // source filter checked per row: the index on source would make SQLite sort every listing.
    const bool orderedScan = search.isEmpty() && !(q.groupName && !q.groupName->isEmpty());
    // A browse page without an offset reads no channel it doesn't list: no keys (the single
    // statement answers).
    if (keysOnly && search.isEmpty() && q.offset <= 0) return {};
    const bool listingsOnly = keysOnly && search.isEmpty();
    appendFilters(q, orderedScan ? QStringLiteral("+l.source_id") : QStringLiteral("l.source_id"), values,
                  conditions, listingsOnly);

    bool ftsJoin = false;
    bool byRowids = false; // the channels come from one set of rowids
    std::optional<QString> digits;
    if (!search.isEmpty()) {
        digits = IptvSearchQuery::digitsOnly(search);
        ftsJoin = useFts && !digits;
        // The rows whose stream or channel id starts with the digits: text that starts with
        // them sorts from the digits up to the digits with the last one raised ('9' + 1 is ':').
        QString digitRows;
        QList<SqliteValue> digitValues;
        if (digits) {
            QString above = *digits;
            above[above.size() - 1] = QChar(above.back().unicode() + 1);
            digitRows = QStringLiteral(
                "SELECT rowid FROM live_channels WHERE stream_id >= ? AND stream_id < ? "
                "UNION ALL SELECT rowid FROM live_channels WHERE channel_id >= ? AND channel_id < ?");
            digitValues << *digits << above << *digits << above;
        }
        QStringList alternatives;
        if (useFts) {
            const QString match = IptvSearchQuery::ftsMatchQuery(search);
            if (!match.isEmpty()) {
                if (ftsJoin) {
                    alternatives.append(QStringLiteral("live_fts MATCH ?"));
                } else {
                    // One set of rowids from the indexes: an OR beside the full-text set would
                    // make SQLite look at every listing.
                    alternatives.append(
                        QStringLiteral("c.rowid IN (SELECT rowid FROM live_fts WHERE live_fts MATCH ?") +
                        (digits ? u" UNION ALL " + digitRows : QString()) + u')');
                }
                values.append(match);
                byRowids = !ftsJoin;
                if (!ftsJoin) values.append(digitValues);
                digitValues.clear();
            } else {
                ftsJoin = false;
            }
        } else {
            const QStringList tokens = IptvSearchQuery::tokens(search);
            if (!tokens.isEmpty()) {
                QStringList parts;
                for (const QString& t : tokens) {
                    parts.append(QStringLiteral("INSTR(l.search_title, ?) > 0"));
                    values.append(t);
                }
                alternatives.append(u'(' + parts.join(QStringLiteral(" AND ")) + u')');
            }
        }
        if (!digitValues.isEmpty()) {
            alternatives.append(u"c.rowid IN (" + digitRows + u')');
            values.append(digitValues);
        }
        // No letters or digits: nothing matches.
        conditions.append(alternatives.isEmpty() ? QStringLiteral("0")
                                                 : u'(' + alternatives.join(QStringLiteral(" OR ")) + u')');
    }

    const LiveListingSort sort = q.catchupFirst ? LiveListingSort::catchupFirst : q.sort;
    if (q.after && search.isEmpty()) conditions.append(afterCondition(sort, *q.after, values));
    QString order = orderText(sort);
    if (!search.isEmpty()) {
        QString rank = QStringLiteral("CASE ");
        if (digits) {
            rank += QStringLiteral(
                "WHEN IFNULL(c.stream_id, '') = ? OR IFNULL(c.channel_id, '') = ? THEN -1 "
                "WHEN IFNULL(c.stream_id, '') LIKE ? OR IFNULL(c.channel_id, '') LIKE ? THEN 0 ");
            values << *digits << *digits << QString(*digits + u'%') << QString(*digits + u'%');
        }
        rank += QStringLiteral(
            "WHEN l.search_title = ? THEN 1 WHEN l.search_title LIKE ? ESCAPE '\\' THEN 2 "
            "WHEN l.search_title LIKE ? ESCAPE '\\' THEN 3 WHEN INSTR(l.search_title, ?) > 0 THEN 4 "
            "ELSE 5 END ASC");
        if (ftsJoin)
            rank += fastRank ? u", " + QString::fromLatin1(fts_rank::kScoreFunction) + u"(live_fts, d.sz, ?)"
                             : QStringLiteral(", bm25(live_fts)");
        const QString norm = IptvSearchQuery::normalize(search);
        const QStringList tokens = IptvSearchQuery::tokens(norm);
        values << norm << QString(likeEscaped(norm) + u'%')
               << QString(likeEscaped(tokens.isEmpty() ? norm : tokens.first()) + u'%') << norm;
        if (ftsJoin && fastRank) {
            idfAt = values.size();
            values.append(SqliteValue());
        }
        // Equal ranks and sort keys keep one order, which the ranked tiers repeat.
        order = rank + u", " + order + u", l.id ASC";
    }

    QString sql =
        (keysOnly ? QStringLiteral("SELECT l.rowid FROM ") : u"SELECT " + entryColumns() + u" FROM ") +
        // From the set's channels to their listings: led by the source filter, SQLite would
        // check every listing against the set.
        (listingsOnly ? QStringLiteral("live_listings l")
         : byRowids   ? QStringLiteral("live_channels c CROSS JOIN live_listings l ON l.id = c.id")
                      : QStringLiteral("live_listings l INNER JOIN live_channels c ON c.id = l.id"));
    if (ftsJoin) sql += QStringLiteral(" INNER JOIN live_fts ON live_fts.rowid = c.rowid");
    // bm25() would run a statement per hit to look the row's size up.
    if (ftsJoin && fastRank) sql += QStringLiteral(" LEFT JOIN live_fts_docsize d ON d.id = live_fts.rowid");
    if (!conditions.isEmpty()) sql += u" WHERE " + conditions.join(QStringLiteral(" AND "));
    sql += u" ORDER BY " + order + u" LIMIT ? OFFSET ?";
    values << q.limit << q.offset;
    return {sql, values, idfAt};
}

LiveListingEntry readEntry(const SqliteStatement& st) {
    const LiveChannelRow row = live_sql::readChannelRow(st);
    LiveListingEntry e;
    e.item = LiveChannelDb::itemFromRow(row);
    e.variantCount = st.isNull(15) ? 1 : st.columnInt(15);
    e.familyCatchupDays = st.isNull(16) ? row.catchupDays : st.columnInt(16);
    e.key.position = st.columnInt(17);
    e.key.sortTitle = live_sql::textOf(st, 18);
    e.key.groupName = live_sql::optTextOf(st, 19);
    e.key.catchupDays = st.isNull(16) ? 0 : st.columnInt(16);
    e.key.sourceId = live_sql::textOf(st, 20);
    e.key.id = live_sql::textOf(st, 21);
    return e;
}

QList<LiveListingEntry> runPage(SqliteDb& db, const PageSql& page) {
    const QByteArray utf8 = page.sql.toUtf8();
    auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
    st.bindAll(page.values);
    QList<LiveListingEntry> out;
    while (st.step())
        out.append(readEntry(st));
    return out;
}

// The page of a keysOnly statement: its listing rowids in order, then their rows, in one read
// of the file. None when a listing's channel is missing (the whole statement skips it, and
// answers instead).
std::optional<QList<LiveListingEntry>> entriesOfRowids(SqliteDb& db, const std::vector<int64_t>& rowids);

std::optional<QList<LiveListingEntry>> runKeyedPage(SqliteDb& db, const PageSql& keys) {
    std::optional<SqliteTransaction> read;
    if (!db.inTransaction()) read.emplace(db, SqliteTransaction::Mode::Deferred);
    std::vector<int64_t> rowids;
    {
        const QByteArray utf8 = keys.sql.toUtf8();
        auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        st.bindAll(keys.values);
        while (st.step())
            rowids.push_back(st.columnInt(0));
    }
    std::optional<QList<LiveListingEntry>> out = entriesOfRowids(db, rowids);
    if (out && read) read->commit();
    return out;
}

// The entries of these listing rowids, in their order; none when a listing or its channel is
// missing.
std::optional<QList<LiveListingEntry>> entriesOfRowids(SqliteDb& db, const std::vector<int64_t>& rowids) {
    QList<LiveListingEntry> out;
    out.reserve(qsizetype(rowids.size()));
    QHash<int64_t, LiveListingEntry> byRowid;
    for (size_t start = 0; start < rowids.size(); start += size_t(kIdSlice)) {
        const size_t n = std::min(rowids.size() - start, size_t(kIdSlice));
        QList<SqliteValue> values;
        for (size_t i = 0; i < n; ++i)
            values.append(rowids[start + i]);
        const QString sql = u"SELECT " + entryColumns() +
                            u", l.rowid FROM live_listings l INNER JOIN live_channels c ON c.id = l.id WHERE "
                            u"l.rowid IN (" +
                            placeholders(qsizetype(n)) + u')';
        const QByteArray utf8 = sql.toUtf8();
        auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        st.bindAll(values);
        while (st.step())
            byRowid.insert(st.columnInt(22), readEntry(st));
    }
    for (int64_t rowid : rowids) {
        auto it = byRowid.find(rowid);
        if (it == byRowid.end()) return std::nullopt;
        out.append(std::move(*it));
        byRowid.erase(it); // each is read once
    }
    return out;
}

// The page through its keys, or from the whole statement when a listing's channel is missing.
QList<LiveListingEntry> keyedPage(SqliteDb& db, const PageSql& keys, const PageSql& whole) {
    if (keys.sql.isEmpty()) return runPage(db, whole);
    if (std::optional<QList<LiveListingEntry>> page = runKeyedPage(db, keys)) return std::move(*page);
    return runPage(db, whole);
}

// ---- Ranked tiers ----
//
// A search of words orders its hits by tier (the search title equal to the query, starting with
// it, starting with its first word, holding it, the rest), then by bm25(), then by the page's
// sort order. The first two tiers are one range of the index on search_title and the first
// three another (the titles that start with the first word), so the first pages are read from
// one of them: only the listings of that range are ranked, each from its channel's columns and
// docsize sizes with bm25()'s own arithmetic, and a page that they don't fill takes the whole
// statement. The phrase counts behind the IDFs are kept per state of the file.

struct TierHit {
    int tier = 0;
    double score = 0;
    std::string sortTitle;
    std::optional<std::string> group;
    int64_t catchupDays = 0;
    int64_t position = 0;
    std::string sourceId;
    std::string id;
};

// NULL before any text, texts by their bytes, as SQLite's ORDER BY.
int compareGroup(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return int(bool(a)) - int(bool(b));
    return a->compare(*b);
}

bool tierLess(const TierHit& a, const TierHit& b, LiveListingSort sort) {
    if (a.tier != b.tier) return a.tier < b.tier;
    if (a.score != b.score) return a.score < b.score;
    int c = 0;
    switch (sort) {
    case LiveListingSort::name:
        c = a.sortTitle.compare(b.sortTitle);
        break;
    case LiveListingSort::category:
        c = compareGroup(a.group, b.group);
        if (c == 0) c = a.sortTitle.compare(b.sortTitle);
        break;
    case LiveListingSort::catchupFirst:
        c = a.catchupDays != b.catchupDays ? (a.catchupDays > b.catchupDays ? -1 : 1) : 0;
        if (c == 0) c = a.sortTitle.compare(b.sortTitle);
        break;
    case LiveListingSort::position:
        c = a.position != b.position ? (a.position < b.position ? -1 : 1) : 0;
        break;
    }
    if (c != 0) return c < 0;
    // Then the source and the id, as every order of the whole statement ends.
    c = a.sourceId.compare(b.sourceId);
    if (c != 0) return c < 0;
    return a.id < b.id;
}

// The text just past every text that starts with prefix (its last character raised); none
// when that character has no simple successor.
std::optional<QString> prefixEnd(const QString& prefix) {
    if (prefix.isEmpty()) return std::nullopt;
    const char16_t last = prefix.back().unicode();
    if (last >= 0xD7FF) return std::nullopt;
    QString out = prefix;
    out[out.size() - 1] = QChar(char16_t(last + 1));
    return out;
}

// Keeps hit among the best `needed` of a heap whose worst is on top.
template <typename Hit, typename Less>
void keepBest(std::vector<Hit>& heap, int64_t needed, Hit&& hit, const Less& less) {
    if (int64_t(heap.size()) >= needed) {
        if (!less(hit, heap.front())) return;
        std::pop_heap(heap.begin(), heap.end(), less);
        heap.back() = std::move(hit);
    } else {
        heap.push_back(std::move(hit));
    }
    std::push_heap(heap.begin(), heap.end(), less);
}

class TierRanker {
public:
    TierRanker(SqliteDb& db, const LivePageQuery& q, LivePhraseCounts& counts)
        : m_db(db), m_query(q), m_counts(counts) {}

    // The page, or none when the tiers don't fill it or a row can't be ranked here.
    std::optional<QList<LiveListingEntry>> page() {
        const QString search = text::trim(m_query.search.value_or(QString()));
        const QString norm = IptvSearchQuery::normalize(search);
        const QStringList phrases = IptvSearchQuery::tokens(search);
        if (phrases.isEmpty() || norm.isEmpty() || m_query.offset < 0 || m_query.limit <= 0)
            return std::nullopt;
        const int64_t needed = m_query.offset + m_query.limit;
        const std::optional<QString> normEnd = prefixEnd(norm);
        if (!normEnd) return std::nullopt;
        if (!stats(phrases)) return std::nullopt;
        // The first two tiers, or when they hold fewer listings than the page needs, the first
        // three (the titles that start with the query's first word) while ranking that range
        // here costs less than the whole statement is expected to: a listing of the range costs
        // about a quarter of what the statement spends on a hit. Otherwise the whole statement
        // answers: a search that only matches its later tiers, and one with few hits, cost no
        // more that way.
        QString from = norm;
        QString to = *normEnd;
        if (listingsInRange(norm, *normEnd, needed) < needed) {
            const QStringList words = IptvSearchQuery::tokens(norm);
            if (words.size() < 2 || words.first() == norm) return std::nullopt;
            const std::optional<QString> wordEnd = prefixEnd(words.first());
            if (!wordEnd) return std::nullopt;
            if (m_expectedHits < double(needed)) return std::nullopt;
            const int64_t most = int64_t(std::min(2 * m_expectedHits, 1e12));
            const int64_t listed = listingsInRange(words.first(), *wordEnd, most + 1);
            if (listed < needed || listed > most) return std::nullopt;
            from = words.first();
            to = *wordEnd;
        }
        m_phrases.emplace(phrases);
        m_norm = norm.toStdString();
        m_needed = needed;
        m_sort = m_query.catchupFirst ? LiveListingSort::catchupFirst : m_query.sort;
        if (!scan(from, to)) return std::nullopt;
        if (m_matched < needed) return std::nullopt;
        const auto less = [this](const TierHit& a, const TierHit& b) { return tierLess(a, b, m_sort); };
        std::sort_heap(m_best.begin(), m_best.end(), less);
        QStringList ids;
        for (int64_t i = m_query.offset; i < needed; ++i)
            ids.append(QString::fromStdString(m_best[size_t(i)].id));
        QList<LiveListingEntry> out = entries(ids);
        // A listing whose channel is gone: the whole statement answers.
        if (out.size() != ids.size()) return std::nullopt;
        return out;
    }

private:
    // The listings whose search title lies in [from, to), counted up to `upTo`.
    int64_t listingsInRange(const QString& from, const QString& to, int64_t upTo) {
        return m_db
            .queryValue("SELECT COUNT(*) FROM (SELECT 1 FROM live_listings INDEXED BY idx_listings_search "
                        "WHERE search_title >= ? AND search_title < ? LIMIT ?)",
                        {from, to, upTo})
            .toInt();
    }

    bool stats(const QStringList& phrases) {
        std::optional<PhraseStats> figures = phraseStats(m_db, phrases, m_counts);
        if (!figures) return false;
        m_avgdl = figures->avgdl;
        m_idf = std::move(figures->idf);
        m_expectedHits = figures->expectedHits;
        return true;
    }

    // The listings whose search title lies in [from, to) (the first two tiers) that pass the
    // page's filters and the full-text match, ranked from the index alone: each listing's
    // ranking terms stand for its channel's columns (a listing without them is ranked from its
    // channel's columns and docsize sizes).
    bool scan(const QString& from, const QString& to) {
        QStringList conditions{QStringLiteral("l.search_title >= ?"), QStringLiteral("l.search_title < ?")};
        QList<SqliteValue> values{from, to};
        LivePageQuery listed = m_query;
        listed.excludeAdult = false; // checked per row, from the terms or the channel
        appendFilters(listed, QStringLiteral("+l.source_id"), values, conditions);
        const QString sql =
            QStringLiteral("SELECT l.id, l.search_title, l.sort_title, l.group_name, l.catchup_days, "
                           "l.position, l.rank_terms, l.source_id FROM live_listings l INDEXED BY "
                           "idx_listings_search WHERE ") +
            conditions.join(QStringLiteral(" AND "));
        const QByteArray utf8 = sql.toUtf8();
        auto st = m_db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        st.bindAll(values);
        std::vector<int> sizes;
        std::vector<double> freq;
        const auto less = [this](const TierHit& a, const TierHit& b) { return tierLess(a, b, m_sort); };
        while (st.step()) {
            int total = 0;
            if (!st.isNull(6)) {
                const std::string_view terms = st.columnBytes(6);
                if (terms.empty()) return false;
                if (m_query.excludeAdult && terms.front() != '0') continue;
                total = m_phrases->countTerms(terms.substr(1), freq);
            } else {
                const std::optional<bool> counted = countChannel(st.columnBytes(0), sizes, freq, total);
                if (!counted) return false;
                if (!*counted) continue;
            }
            if (std::find(freq.begin(), freq.end(), 0.0) != freq.end()) continue; // no full-text match
            ++m_matched;
            const std::string_view title = st.columnBytes(1);
            const int tier = title == m_norm ? 1 : title.starts_with(m_norm) ? 2 : 3;
            const double score = fts_rank::score(m_idf, freq, double(total), m_avgdl);
            // Only the best `needed` hits are kept (the worst of them on top of the heap).
            const bool full = int64_t(m_best.size()) >= m_needed;
            if (full) {
                const TierHit& worst = m_best.front();
                if (tier > worst.tier || (tier == worst.tier && score > worst.score)) continue;
            }
            TierHit hit;
            hit.tier = tier;
            hit.score = score;
            hit.sortTitle = std::string(st.columnBytes(2));
            if (!st.isNull(3)) hit.group = std::string(st.columnBytes(3));
            hit.catchupDays = st.columnInt(4);
            hit.position = st.columnInt(5);
            hit.sourceId = std::string(st.columnBytes(7));
            hit.id = std::string(st.columnBytes(0));
            keepBest(m_best, m_needed, std::move(hit), less);
        }
        return true;
    }

    // The phrase counts and token total of a listing from its channel's columns and docsize
    // sizes: false when the channel is not there or is left out as adult, none when the row
    // can't be ranked here.
    std::optional<bool> countChannel(std::string_view id, std::vector<int>& sizes, std::vector<double>& freq,
                                     int& total) {
        auto st = m_db.prepare("SELECT c.title, c.channel_name, c.group_name, c.stream_id, c.epg_channel_id, "
                               "c.is_adult, d.sz FROM live_channels c LEFT JOIN live_fts_docsize d ON "
                               "d.id = c.rowid WHERE c.id = ?");
        st.bind(1, QString::fromUtf8(id.data(), qsizetype(id.size())));
        if (!st.step()) return false;
        if (m_query.excludeAdult && !st.isNull(5) && st.columnInt(5) != 0) return false;
        if (st.isNull(6) || !fts_rank::readDocsize(st.columnBytes(6), LiveSearchPhrases::kColumns, sizes))
            return std::nullopt;
        if (!m_phrases->countRow({st.columnBytes(0), st.columnBytes(1), st.columnBytes(2), st.columnBytes(3),
                                  st.columnBytes(4)},
                                 sizes, freq))
            return std::nullopt;
        // The token count as bm25() sums it.
        total = 0;
        for (int size : sizes)
            total += size;
        return true;
    }

    QList<LiveListingEntry> entries(const QStringList& ids) {
        QList<SqliteValue> values;
        QStringList marks;
        for (const QString& id : ids) {
            values.append(id);
            marks.append(QStringLiteral("?"));
        }
        const PageSql rows{
            u"SELECT " + QString::fromLatin1(live_sql::kChannelColumnsC) +
                u", l.variant_count AS variant_count, l.catchup_days AS listing_catchup_days "
                u"FROM live_listings l INNER JOIN live_channels c ON c.id = l.id WHERE l.id IN (" +
                marks.join(u',') + u')',
            values};
        QHash<QString, LiveListingEntry> byId;
        for (LiveListingEntry& e : runPage(m_db, rows))
            byId.insert(e.item.id(), std::move(e));
        QList<LiveListingEntry> out;
        for (const QString& id : ids)
            if (const auto it = byId.constFind(id); it != byId.cend()) out.append(*it);
        return out;
    }

    SqliteDb& m_db;
    const LivePageQuery& m_query;
    LivePhraseCounts& m_counts;
    std::optional<LiveSearchPhrases> m_phrases;
    std::string m_norm;
    int64_t m_needed = 0;
    LiveListingSort m_sort = LiveListingSort::position;
    int64_t m_matched = 0;
    std::vector<TierHit> m_best; // a heap
    double m_avgdl = 0;
    std::vector<double> m_idf;
    double m_expectedHits = 0;
};

// ---- Channel-number tiers ----
//
// A search of digits alone ranks first the listings whose channel's stream or channel id is
// the digits (tier -1), then those whose id starts with them (tier 0), each by the page's sort
// order; every other hit comes after both. The two tiers are ranges of the listings' id
// indexes, which carry what the order and the filters read: when the tiers fill the page, only
// their best `offset + limit` hits are kept and only the page's rows are read. Otherwise the
// whole statement answers.

class DigitTiers {
public:
    DigitTiers(SqliteDb& db, const LivePageQuery& q) : m_db(db), m_query(q) {}

    // The page, or none when the tiers don't fill it. Read in the caller's transaction.
    std::optional<QList<LiveListingEntry>> page() {
        const std::optional<QString> digits =
            IptvSearchQuery::digitsOnly(text::trim(m_query.search.value_or(QString())));
        if (!digits || m_query.offset < 0 || m_query.limit <= 0) return std::nullopt;
        m_needed = m_query.offset + m_query.limit;
        m_digits = digits->toStdString();
        m_sort = m_query.catchupFirst ? LiveListingSort::catchupFirst : m_query.sort;
        QString above = *digits;
        above[above.size() - 1] = QChar(above.back().unicode() + 1);
        // A listing whose stream id and channel id both start with the digits is taken from the
        // first range only.
        scan(QStringLiteral("stream_id"), *digits, above, QString());
        scan(QStringLiteral("channel_id"), *digits, above,
             QStringLiteral("(l.stream_id IS NULL OR l.stream_id < ? OR l.stream_id >= ?)"));
        if (m_matched < m_needed) return std::nullopt;
        const auto less = [this](const Hit& a, const Hit& b) { return tierLess(a.order, b.order, m_sort); };
        std::sort_heap(m_best.begin(), m_best.end(), less);
        if (!channelsListed(m_query.offset)) return std::nullopt;
        std::vector<int64_t> rowids;
        for (int64_t i = m_query.offset; i < m_needed; ++i)
            rowids.push_back(m_best[size_t(i)].rowid);
        std::optional<QList<LiveListingEntry>> out = entriesOfRowids(m_db, rowids);
        // A listing whose channel is gone or whose kept ids are not its channel's: the whole
        // statement answers.
        if (!out) return std::nullopt;
        for (qsizetype i = 0; i < out->size(); ++i)
            if (!keptIdsHold(m_best[size_t(m_query.offset + i)], out->at(i).item)) return std::nullopt;
        return out;
    }

private:
    struct Hit {
        TierHit order;
        int64_t rowid = 0;
        std::optional<std::string> streamId;
        std::optional<std::string> channelId;
        bool adult = false;
    };

    // The listings whose kept `column` starts with the digits and that pass the page's filters,
    // from the column's index alone.
    void scan(const QString& column, const QString& digits, const QString& above, const QString& besides) {
        QStringList conditions{u"l." + column + u" >= ?", u"l." + column + u" < ?"};
        QList<SqliteValue> values{digits, above};
        if (!besides.isEmpty()) {
            conditions.append(besides);
            values << digits << above;
        }
        LivePageQuery listed = m_query;
        listed.excludeAdult = false; // read from the index below
        appendFilters(listed, QStringLiteral("l.source_id"), values, conditions);
        if (m_query.excludeAdult) conditions.append(QStringLiteral("l.is_adult = 0"));
        const QString sql = u"SELECT l.stream_id, l.channel_id, l.sort_title, l.group_name, l.catchup_days, "
                            u"l.position, l.source_id, l.id, l.rowid, l.is_adult FROM live_listings l "
                            u"INDEXED BY idx_listings_" +
                            column + u" WHERE " + conditions.join(QStringLiteral(" AND "));
        const QByteArray utf8 = sql.toUtf8();
        auto st = m_db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        st.bindAll(values);
        const auto less = [this](const Hit& a, const Hit& b) { return tierLess(a.order, b.order, m_sort); };
        while (st.step()) {
            ++m_matched;
            // As the whole statement ranks: an id equal to the digits, else one that starts
            // with them.
            const auto text = [&st](int c) -> std::optional<std::string> {
                if (st.isNull(c)) return std::nullopt;
                return std::string(st.columnBytes(c));
            };
            Hit hit;
            hit.streamId = text(0);
            hit.channelId = text(1);
            hit.order.tier = hit.streamId == m_digits || hit.channelId == m_digits ? -1 : 0;
            const bool full = int64_t(m_best.size()) >= m_needed;
            if (full && hit.order.tier > m_best.front().order.tier) continue;
            hit.order.sortTitle = std::string(st.columnBytes(2));
            if (!st.isNull(3)) hit.order.group = std::string(st.columnBytes(3));
            hit.order.catchupDays = st.columnInt(4);
            hit.order.position = st.columnInt(5);
            hit.order.sourceId = std::string(st.columnBytes(6));
            hit.order.id = std::string(st.columnBytes(7));
            hit.rowid = st.columnInt(8);
            hit.adult = st.columnInt(9) != 0;
            // Only the best `needed` hits are kept (the worst of them on top of the heap).
            keepBest(m_best, m_needed, std::move(hit), less);
        }
    }

    // Whether the channels of the first `count` hits are there (the whole statement skips a
    // listing without one), looked up in the channels' key index alone.
    bool channelsListed(int64_t count) {
        for (int64_t start = 0; start < count; start += kIdSlice) {
            const int64_t n = std::min<int64_t>(count - start, kIdSlice);
            QList<SqliteValue> values;
            for (int64_t i = 0; i < n; ++i)
                values.append(QString::fromStdString(m_best[size_t(start + i)].order.id));
            const QString sql = u"SELECT COUNT(*) FROM live_channels WHERE id IN (" + placeholders(n) + u')';
            const QByteArray utf8 = sql.toUtf8();
            if (m_db.queryValue(std::string_view(utf8.constData(), size_t(utf8.size())), values).toInt() != n)
                return false;
        }
        return true;
    }

    static bool keptIdsHold(const Hit& hit, const MediaItem& item) {
        const auto same = [](const std::optional<std::string>& kept, const std::optional<QString>& actual) {
            return kept.has_value() == actual.has_value() && (!kept || actual->toStdString() == *kept);
        };
        return same(hit.streamId, item.streamId()) && same(hit.channelId, item.channelId()) &&
               hit.adult == item.isAdult();
    }

    SqliteDb& m_db;
    const LivePageQuery& m_query;
    std::string m_digits;
    int64_t m_needed = 0;
    LiveListingSort m_sort = LiveListingSort::position;
    int64_t m_matched = 0;
    std::vector<Hit> m_best; // a heap
};

QString groupQuery(bool excludeAdult, const QStringList& allowed, const std::optional<QString>& sourceId,
                   QList<SqliteValue>& values, bool counts) {
    QStringList conditions;
    if (excludeAdult) {
        conditions << QStringLiteral("l.group_name IS NOT NULL AND l.group_name != ''")
                   << QStringLiteral("IFNULL(c.is_adult, 0) = 0");
        live_sql::appendSourceFilter(allowed, values, QStringLiteral("l.source_id"), sourceId, conditions);
        return (counts ? QStringLiteral("SELECT l.group_name AS g, COUNT(*) AS c")
                       : QStringLiteral("SELECT DISTINCT l.group_name AS g")) +
               u" FROM live_listings l INNER JOIN live_channels c ON c.id = l.id WHERE " +
               conditions.join(QStringLiteral(" AND ")) +
               (counts ? QStringLiteral(" GROUP BY l.group_name") : QString());
    }
    conditions << QStringLiteral("group_name IS NOT NULL AND group_name != ''");
    live_sql::appendSourceFilter(allowed, values, QStringLiteral("source_id"), sourceId, conditions);
    return (counts ? QStringLiteral("SELECT group_name AS g, COUNT(*) AS c")
                   : QStringLiteral("SELECT DISTINCT group_name AS g")) +
           u" FROM live_listings WHERE " + conditions.join(QStringLiteral(" AND ")) +
           (counts ? QStringLiteral(" GROUP BY group_name") : QString());
}

bool lowerLess(const QString& a, const QString& b) {
    return a.toLower() < b.toLower();
}

QList<MediaItem> selectItems(SqliteDb& db, const QString& sql, const QList<SqliteValue>& values) {
    QList<MediaItem> out;
    for (const LiveChannelRow& r : live_sql::selectChannelRows(db, sql, values))
        out.append(LiveChannelDb::itemFromRow(r));
    return out;
}

std::optional<QString> nonEmptyText(const SqliteValue& v) {
    if (v.isNull()) return std::nullopt;
    QString t = v.textForm();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

std::optional<QString> familyKeyOn(SqliteDb& db, const QString& channelId) {
    auto listed = db.prepare("SELECT family_key FROM live_listings WHERE id = ? LIMIT 1");
    listed.bind(1, channelId);
    if (listed.step()) {
        if (auto key = nonEmptyText(listed.columnValue(0))) return key;
    }
    auto variant = db.prepare("SELECT family_key FROM live_variants WHERE channel_id = ? LIMIT 1");
    variant.bind(1, channelId);
    if (variant.step()) return variant.columnValue(0).textForm();
    return std::nullopt;
}

QString itemsSql(const char* tail) {
    return u"SELECT " + QString::fromLatin1(live_sql::kChannelColumnsC) + QString::fromLatin1(tail);
}

} // namespace

namespace {

using Page = QList<LiveListingEntry>;

// A search reads in one snapshot that holds its indexes: none is read while a first write's
// are still being built (its rows may be listed already). A browse page reads as it is.
template <typename T, typename F> std::optional<T> readPage(SqliteDb& db, bool search, F&& read) {
    if (!search) return read();
    SqliteTransaction snapshot(db, SqliteTransaction::Mode::Deferred);
    if (live_sql::searchIndexesPending(db)) return std::nullopt;
    T out = read();
    // A commit keeps the connection's cached pages.
    snapshot.commit();
    return out;
}

// The tiers read their indexes by name: until a first write's later indexes are built, the whole
// statement answers (with the same pages).
bool hasIndexes(SqliteDb& db, std::initializer_list<const char*> names) {
    return std::all_of(names.begin(), names.end(),
                       [&](const char* name) { return hasSchemaObject(db, "index", name); });
}

// The page, or none when a search found its indexes still being built.
QCoro::Task<std::optional<Page>> pageOnce(std::shared_ptr<LiveChannelDb::State> state,
                                          std::shared_ptr<SqliteConnection> conn, LivePageQuery query) {
    const bool search = !text::trim(query.search.value_or(QString())).isEmpty();
    const bool fts = search && state->fts;
    const bool fastRank = fts && state->fastRank;
    if (fastRank && !state->phraseCounts) state->phraseCounts = std::make_shared<LivePhraseCounts>();
    const std::shared_ptr<LivePhraseCounts> counts = state->phraseCounts;
    if (fastRank && !IptvSearchQuery::digitsOnly(text::trim(query.search.value_or(QString())))) {
        bool pending = false;
        std::optional<Page> ranked;
        try {
            std::optional<std::optional<Page>> read =
                co_await conn->run<std::optional<std::optional<Page>>>([query, counts](SqliteDb& db) {
                    return readPage<std::optional<Page>>(db, true, [&]() -> std::optional<Page> {
                        if (!hasIndexes(db, {"idx_listings_search"})) return std::nullopt;
                        return TierRanker(db, query, *counts).page();
                    });
                });
            pending = !read;
            if (read) ranked = std::move(*read);
        } catch (const std::exception& e) {
            // The whole statement answers instead.
            logW(u"live", u"ranked search tiers failed: " + QString::fromUtf8(e.what()));
        }
        if (pending) co_return std::nullopt;
        if (ranked) co_return std::move(*ranked);
    }
    const PageSql keys = buildPageSql(query, fts, fastRank, true);
    const PageSql page = buildPageSql(query, fts, fastRank);
    const QStringList phrases = IptvSearchQuery::tokens(text::trim(query.search.value_or(QString())));
    // A channel number's first tiers answer in the same job when they fill the page.
    const bool digits = IptvSearchQuery::digitsOnly(text::trim(query.search.value_or(QString()))).has_value();
    bool failed = false;
    try {
        co_return co_await conn->run<std::optional<Page>>(
            [keys, page, phrases, counts, digits, query, search](SqliteDb& db) {
                return readPage<Page>(db, search, [&]() -> Page {
                    if (digits) {
                        // The tiers and the whole statement after them read in the one snapshot.
                        std::optional<Page> tiers;
                        try {
                            if (hasIndexes(db, {"idx_listings_stream_id", "idx_listings_channel_id"}))
                                tiers = DigitTiers(db, query).page();
                        } catch (const SqliteError& e) {
                            // The whole statement answers instead.
                            logW(u"live", u"channel-number tiers failed: " + QString::fromUtf8(e.what()));
                        }
                        return tiers ? std::move(*tiers) : keyedPage(db, keys, page);
                    }
                    if (page.idfAt < 0 || !counts) return keyedPage(db, keys, page);
                    // The phrases' IDFs from the counts kept for this state of the file.
                    PageSql rankedKeys = keys;
                    PageSql ranked = page;
                    if (std::optional<PhraseStats> figures = phraseStats(db, phrases, *counts)) {
                        const SqliteValue idf = fts_rank::idfBlob(figures->idf);
                        if (rankedKeys.idfAt >= 0) rankedKeys.values[rankedKeys.idfAt] = idf;
                        ranked.values[ranked.idfAt] = idf;
                    }
                    return keyedPage(db, rankedKeys, ranked);
                });
            });
    } catch (const std::exception& e) {
        if (!fts) throw;
        logW(u"live", u"full-text page failed: " + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (failed && fastRank) {
        // The rest of this connection's life ranks with bm25() itself.
        state->fastRank = false;
        const PageSql rankedKeys = buildPageSql(query, true, false, true);
        const PageSql ranked = buildPageSql(query, true, false);
        failed = false;
        try {
            co_return co_await conn->run<std::optional<Page>>([rankedKeys, ranked](SqliteDb& db) {
                return readPage<Page>(db, true, [&] { return keyedPage(db, rankedKeys, ranked); });
            });
        } catch (const std::exception& e) {
            logW(u"live", u"full-text page failed, searching without it: " + QString::fromUtf8(e.what()));
            failed = true;
        }
    }
    if (failed) {
        // The rest of this connection's life searches without the index.
        state->fts = false;
        const PageSql plainKeys = buildPageSql(query, false, false, true);
        const PageSql plain = buildPageSql(query, false);
        co_return co_await conn->run<std::optional<Page>>([plainKeys, plain](SqliteDb& db) {
            return readPage<Page>(db, true, [&] { return keyedPage(db, plainKeys, plain); });
        });
    }
    co_return Page();
}

} // namespace

QCoro::Task<QList<LiveListingEntry>> LiveChannelDb::pageListings(LivePageQuery query) {
    auto state = m_state;
    auto conn = co_await live_sql::database(state);
    for (;;) {
        std::optional<Page> page = co_await pageOnce(state, conn, query);
        if (page) co_return std::move(*page);
        co_await live_sql::searchIndexesBuilt(state, conn);
    }
}

QCoro::Task<QStringList> LiveChannelDb::listGroupNames(QStringList allowedSourceIds, bool excludeAdult,
                                                       std::optional<QString> sourceId) {
    QList<SqliteValue> values;
    const QString sql = groupQuery(excludeAdult, allowedSourceIds, sourceId, values, false);
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<QStringList>([sql, values](SqliteDb& db) {
        const QByteArray utf8 = sql.toUtf8();
        auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        st.bindAll(values);
        QStringList out;
        while (st.step()) {
            const SqliteValue v = st.columnValue(0);
            if (!v.isText() || text::isBlank(v.text())) continue;
            out.append(v.text());
        }
        std::sort(out.begin(), out.end(), lowerLess);
        return out;
    });
}

QCoro::Task<QList<LiveGroupCount>> LiveChannelDb::listGroupCounts(QStringList allowedSourceIds,
                                                                  bool excludeAdult,
                                                                  std::optional<QString> sourceId) {
    QList<SqliteValue> values;
    const QString sql = groupQuery(excludeAdult, allowedSourceIds, sourceId, values, true);
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<QList<LiveGroupCount>>([sql, values](SqliteDb& db) {
        const QByteArray utf8 = sql.toUtf8();
        auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        st.bindAll(values);
        QList<LiveGroupCount> out;
        while (st.step()) {
            const SqliteValue v = st.columnValue(0);
            if (!v.isText() || text::isBlank(v.text())) continue;
            out.append({st.isNull(1) ? 0 : st.columnInt(1), v.text()});
        }
        std::sort(out.begin(), out.end(),
                  [](const LiveGroupCount& a, const LiveGroupCount& b) { return lowerLess(a.name, b.name); });
        return out;
    });
}

QCoro::Task<QHash<QString, int64_t>> LiveChannelDb::listingCountsByGroup(QString sourceId) {
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<QHash<QString, int64_t>>([sourceId](SqliteDb& db) {
        auto st = db.prepare(
            "SELECT IFNULL(group_name, '') AS g, COUNT(*) AS c FROM live_listings WHERE source_id = ? "
            "GROUP BY IFNULL(group_name, '')");
        st.bind(1, sourceId);
        QHash<QString, int64_t> out;
        while (st.step())
            out.insert(st.columnValue(0).textForm(), st.isNull(1) ? 0 : st.columnInt(1));
        return out;
    });
}

QCoro::Task<int64_t> LiveChannelDb::countChannels(QString sourceId) {
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<int64_t>([sourceId](SqliteDb& db) {
        return db.queryValue("SELECT COUNT(*) AS c FROM live_channels WHERE source_id = ?", {sourceId})
            .toInt();
    });
}

QCoro::Task<int64_t> LiveChannelDb::countListingsInGroup(QString groupName, QString sourceId) {
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<int64_t>([groupName, sourceId](SqliteDb& db) {
        return db
            .queryValue(
                "SELECT COUNT(*) AS c FROM live_listings WHERE source_id = ? AND IFNULL(group_name, '') = ?",
                {sourceId, groupName})
            .toInt();
    });
}

QCoro::Task<bool> LiveChannelDb::hasListings() {
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<bool>(
        [](SqliteDb& db) { return !db.queryValue("SELECT 1 FROM live_listings LIMIT 1").isNull(); });
}

QCoro::Task<QList<MediaItem>> LiveChannelDb::channelsByIds(QStringList ids) {
    if (ids.isEmpty()) co_return QList<MediaItem>();
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<QList<MediaItem>>([ids](SqliteDb& db) {
        QList<MediaItem> out;
        for (qsizetype start = 0; start < ids.size(); start += kIdSlice) {
            const QStringList slice = ids.mid(start, kIdSlice);
            QList<SqliteValue> values;
            for (const QString& id : slice)
                values.append(id);
            QHash<QString, MediaItem> byId;
            const QString sql = u"SELECT " + QString::fromLatin1(live_sql::kChannelColumns) +
                                u" FROM live_channels WHERE id IN (" + placeholders(slice.size()) + u')';
            for (const LiveChannelRow& r : live_sql::selectChannelRows(db, sql, values))
                byId.insert(r.id, LiveChannelDb::itemFromRow(r));
            for (const QString& id : slice)
                if (const auto it = byId.constFind(id); it != byId.cend()) out.append(*it);
        }
        return out;
    });
}

QCoro::Task<QList<MediaItem>> LiveChannelDb::channelsByEpgChannelIds(QStringList epgChannelIds) {
    QStringList ids;
    for (const QString& raw : epgChannelIds) {
        const QString id = text::trim(raw);
        if (!id.isEmpty()) ids.append(id);
    }
    if (ids.isEmpty()) co_return QList<MediaItem>();
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<QList<MediaItem>>([ids](SqliteDb& db) {
        QList<MediaItem> out;
        QSet<QString> seen;
        for (qsizetype start = 0; start < ids.size(); start += kIdSlice) {
            const QStringList slice = ids.mid(start, kIdSlice);
            QList<SqliteValue> values;
            for (const QString& id : slice)
                values.append(id);
            const QString sql = u"SELECT " + QString::fromLatin1(live_sql::kChannelColumns) +
                                u" FROM live_channels WHERE epg_channel_id IN (" +
                                placeholders(slice.size()) + u')';
            for (const LiveChannelRow& r : live_sql::selectChannelRows(db, sql, values)) {
                const QString epg = text::trim(r.epgChannelId.value_or(QString()));
                if (epg.isEmpty() || seen.contains(epg)) continue;
                seen.insert(epg);
                out.append(LiveChannelDb::itemFromRow(r));
            }
        }
        return out;
    });
}

QCoro::Task<std::optional<QString>> LiveChannelDb::familyKeyFor(QString channelId) {
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<std::optional<QString>>(
        [channelId](SqliteDb& db) { return familyKeyOn(db, channelId); });
}

QCoro::Task<QList<MediaItem>> LiveChannelDb::variantsForChannel(MediaItem item) {
    auto conn = co_await live_sql::database(m_state);
    const QString id = item.id();
    co_return co_await conn->run<QList<MediaItem>>([id](SqliteDb& db) {
        const std::optional<QString> key = familyKeyOn(db, id);
        if (!key) return QList<MediaItem>();
        return selectItems(db,
                           itemsSql(" FROM live_variants v INNER JOIN live_channels c ON c.id = v.channel_id "
                                    "WHERE v.family_key = ? ORDER BY v.rank ASC"),
                           {*key});
    });
}

QCoro::Task<std::optional<MediaItem>> LiveChannelDb::listingForChannel(MediaItem item) {
    auto conn = co_await live_sql::database(m_state);
    const QString id = item.id();
    const QString streamId = text::trim(item.streamId().value_or(QString()));
    const QString sourceId = text::trim(item.sourceId().value_or(QString()));
    co_return co_await conn->run<std::optional<MediaItem>>([id, streamId, sourceId](
                                                               SqliteDb& db) -> std::optional<MediaItem> {
        const QString listed = itemsSql(
            " FROM live_listings l INNER JOIN live_channels c ON c.id = l.id WHERE l.id = ? LIMIT 1");
        QList<MediaItem> self = selectItems(db, listed, {id});
        if (!self.isEmpty()) return self.first();
        std::optional<QString> key = familyKeyOn(db, id);
        if (!key && !streamId.isEmpty() && !sourceId.isEmpty()) {
            const SqliteValue v = db.queryValue(
                "SELECT v.family_key FROM live_variants v INNER JOIN live_channels c ON c.id = v.channel_id "
                "WHERE c.stream_id = ? AND c.source_id = ? LIMIT 1",
                {streamId, sourceId});
            if (!v.isNull()) key = v.textForm();
        }
        if (!key) return std::nullopt;
        QList<MediaItem> family = selectItems(db,
                                              itemsSql(" FROM live_listings l INNER JOIN live_channels c ON "
                                                       "c.id = l.id WHERE l.family_key = ? LIMIT 1"),
                                              {*key});
        if (family.isEmpty()) return std::nullopt;
        return family.first();
    });
}

} // namespace zelv
