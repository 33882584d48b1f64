// The staged listing writes of the live channel database: channel upserts, staged listings and
// variants, and the one-transaction swap that every writer ends with.

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "storage/live/live_channel_db_p.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_index_rebuild.h"
#include "storage/sqlite/sqlite_transaction.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

namespace zelv {

namespace {

constexpr const char* kUpsertSet =
    "source_id = excluded.source_id, title = excluded.title, play_url = excluded.play_url, "
    "origin = excluded.origin, thumbnail_url = excluded.thumbnail_url, group_name = excluded.group_name, "
    "channel_id = excluded.channel_id, channel_name = excluded.channel_name, stream_id = excluded.stream_id, "
    "epg_channel_id = excluded.epg_channel_id, server_item_id = excluded.server_item_id, "
    "catchup_days = excluded.catchup_days, http_headers_json = excluded.http_headers_json, "
    "is_adult = excluded.is_adult";
constexpr const char* kChannelDiffers =
    "live_channels.source_id IS NOT excluded.source_id OR live_channels.title IS NOT excluded.title OR "
    "live_channels.play_url IS NOT excluded.play_url OR live_channels.origin IS NOT excluded.origin OR "
    "live_channels.thumbnail_url IS NOT excluded.thumbnail_url OR "
    "live_channels.group_name IS NOT excluded.group_name OR live_channels.channel_id IS NOT "
    "excluded.channel_id OR "
    "live_channels.channel_name IS NOT excluded.channel_name OR live_channels.stream_id IS NOT "
    "excluded.stream_id OR "
    "live_channels.epg_channel_id IS NOT excluded.epg_channel_id OR "
    "live_channels.server_item_id IS NOT excluded.server_item_id OR "
    "live_channels.catchup_days IS NOT excluded.catchup_days OR "
    "live_channels.http_headers_json IS NOT excluded.http_headers_json OR "
    "live_channels.is_adult IS NOT excluded.is_adult";
// The same with the staged row as s (UPDATE ... FROM).
constexpr const char* kUpdateSet =
    "source_id = s.source_id, title = s.title, play_url = s.play_url, origin = s.origin, "
    "thumbnail_url = s.thumbnail_url, group_name = s.group_name, channel_id = s.channel_id, "
    "channel_name = s.channel_name, stream_id = s.stream_id, epg_channel_id = s.epg_channel_id, "
    "server_item_id = s.server_item_id, catchup_days = s.catchup_days, http_headers_json = "
    "s.http_headers_json, "
    "is_adult = s.is_adult";
constexpr const char* kUpdateDiffers =
    "live_channels.source_id IS NOT s.source_id OR live_channels.title IS NOT s.title OR "
    "live_channels.play_url IS NOT s.play_url OR live_channels.origin IS NOT s.origin OR "
    "live_channels.thumbnail_url IS NOT s.thumbnail_url OR live_channels.group_name IS NOT s.group_name OR "
    "live_channels.channel_id IS NOT s.channel_id OR live_channels.channel_name IS NOT s.channel_name OR "
    "live_channels.stream_id IS NOT s.stream_id OR live_channels.epg_channel_id IS NOT s.epg_channel_id OR "
    "live_channels.server_item_id IS NOT s.server_item_id OR live_channels.catchup_days IS NOT "
    "s.catchup_days OR "
    "live_channels.http_headers_json IS NOT s.http_headers_json OR live_channels.is_adult IS NOT s.is_adult";
constexpr const char* kListingSet =
    "source_id = excluded.source_id, group_name = excluded.group_name, family_key = excluded.family_key, "
    "variant_count = excluded.variant_count, sort_title = excluded.sort_title, search_title = "
    "excluded.search_title, "
    "catchup_days = excluded.catchup_days, rank_terms = excluded.rank_terms, stream_id = excluded.stream_id, "
    "channel_id = excluded.channel_id, is_adult = excluded.is_adult";
constexpr const char* kListingDiffers = "live_listings.source_id IS NOT excluded.source_id OR "
                                        "live_listings.group_name IS NOT excluded.group_name OR "
                                        "live_listings.family_key IS NOT excluded.family_key OR "
                                        "live_listings.variant_count IS NOT excluded.variant_count "
                                        "OR live_listings.sort_title IS NOT excluded.sort_title OR "
                                        "live_listings.search_title IS NOT excluded.search_title "
                                        "OR live_listings.catchup_days IS NOT excluded.catchup_days "
                                        "OR live_listings.rank_terms IS NOT excluded.rank_terms "
                                        "OR live_listings.stream_id IS NOT excluded.stream_id "
                                        "OR live_listings.channel_id IS NOT excluded.channel_id "
                                        "OR live_listings.is_adult IS NOT excluded.is_adult";
// The listing columns a write stores, then its channel's ids and adult flag, read from the
// channel as the same write stored it (the channels as c).
constexpr const char* kListingColumns =
    "id, source_id, group_name, family_key, variant_count, sort_title, search_title, catchup_days, position, "
    "rank_terms, stream_id, channel_id, is_adult";
constexpr const char* kChannelIds = "c.stream_id, c.channel_id, IFNULL(c.is_adult, 0)";

// A stage's rows live in temporary tables of the writer connection, named after the stage, so
// dropping a stage is dropping its tables. Rows are appended in arrival order without any key
// (staging is on the path of every chunk); the swap indexes them once, sorted, and applies them
// in arrival order, so a later row of a channel id or a family member wins.
QString table(int64_t stage, char kind) {
    return u"live_stage_" + QString::number(stage) + u'_' + QLatin1Char(kind);
}
QString temp(int64_t stage, char kind) {
    return u"temp." + table(stage, kind);
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

void ensureStage(SqliteDb& db, int64_t stage) {
    db.exec(utf8(
        u"CREATE TABLE IF NOT EXISTS " + temp(stage, 'c') +
        u" (id TEXT NOT NULL, source_id TEXT NOT NULL, title TEXT NOT NULL, play_url TEXT NOT NULL, origin "
        u"TEXT NOT NULL, thumbnail_url TEXT, group_name TEXT, channel_id TEXT, channel_name TEXT, stream_id "
        u"TEXT, epg_channel_id TEXT, server_item_id TEXT, catchup_days INTEGER NOT NULL DEFAULT 0, "
        u"http_headers_json TEXT, is_adult INTEGER NOT NULL DEFAULT 0);"
        u"CREATE TABLE IF NOT EXISTS " +
        temp(stage, 'l') +
        u" (seq INTEGER PRIMARY KEY, id TEXT NOT NULL, source_id TEXT NOT NULL, group_name TEXT, family_key "
        u"TEXT, variant_count INTEGER NOT NULL DEFAULT 1, sort_title TEXT NOT NULL, search_title TEXT NOT "
        u"NULL, catchup_days INTEGER NOT NULL DEFAULT 0, rank_terms TEXT, channel_row INTEGER);"
        u"CREATE TABLE IF NOT EXISTS " +
        temp(stage, 'v') + u" (family_key TEXT NOT NULL, channel_id TEXT NOT NULL, rank INTEGER NOT NULL);"));
}

// From this many staged channels, when they are at least half the file's channels, the tables'
// indexes and the full-text index are built once after the writes instead of row by row.
constexpr int64_t kBulkRows = 2000;

// Before a bulk load: the live tables' indexes and full-text triggers, made again once at the end.
void dropLiveTableIndexes(SqliteDb& db, SqliteIndexRebuild& rebuild) {
    for (const char* t : {"live_channels", "live_listings", "live_variants"})
        rebuild.dropIndexes(db, t);
}
void dropLiveFullTextTriggers(SqliteDb& db, SqliteIndexRebuild& rebuild) {
    rebuild.dropFullTextTriggers(db, "live_channels", "live_fts",
                                 {"live_channels_ai", "live_channels_ad", "live_channels_au"});
}
void dropLiveIndexes(SqliteDb& db, SqliteIndexRebuild& rebuild) {
    dropLiveTableIndexes(db, rebuild);
    dropLiveFullTextTriggers(db, rebuild);
}

// Rows go in many to a statement: one step per batch instead of one per row.
constexpr qsizetype kRowsPerInsert = 100;

QString valueRows(int columns, qsizetype rows) {
    QString row = QStringLiteral("(?");
    for (int c = 1; c < columns; ++c)
        row += QStringLiteral(", ?");
    row += u')';
    QStringList all(rows, row);
    return all.join(u", ");
}

// head: "INSERT INTO t (a, b) VALUES "; bind(statement, first parameter, row index); tail: what
// follows the values (a conflict clause).
template <typename Bind>
void insertRows(SqliteDb& db, const QString& head, int columns, qsizetype count, Bind bind,
                const QString& tail = QString()) {
    const qsizetype perStatement = qsizetype(db.rowsPerInsert(columns, kRowsPerInsert));
    for (qsizetype first = 0; first < count; first += perStatement) {
        const qsizetype n = std::min(perStatement, count - first);
        auto st = db.prepare(utf8(head + valueRows(columns, n) + tail));
        for (qsizetype i = 0; i < n; ++i)
            bind(st, int(i * columns + 1), first + i);
        st.run();
        st.reset();
    }
}

std::atomic<int64_t> g_lastStage{0};

// The fifteen columns in the order of live_sql::kChannelColumns.
void bindChannel(SqliteStatement& b, int p, const LiveChannelRow& r) {
    b.bind(p, r.id).bind(p + 1, r.sourceId).bind(p + 2, r.title).bind(p + 3, r.playUrl);
    b.bind(p + 4, r.origin).bind(p + 5, r.thumbnailUrl).bind(p + 6, r.groupName);
    b.bind(p + 7, r.channelId).bind(p + 8, r.channelName).bind(p + 9, r.streamId);
    b.bind(p + 10, r.epgChannelId).bind(p + 11, r.serverItemId).bind(p + 12, r.catchupDays);
    b.bind(p + 13, r.httpHeadersJson).bind(p + 14, r.isAdult != 0 ? 1 : 0);
}

} // namespace

int64_t live_sql::newStage() {
    return ++g_lastStage;
}

void live_sql::StagedChannelRows::add(const QString& id) {
    const int64_t row = m_next++;
    if (m_listingsStaged) m_listingRowsHold = false;
    // A row without an id is pruned by the swap: its listing finds no channel.
    if (!id.isEmpty()) m_rows.insert(qHash(id, size_t(0)), row);
}

void live_sql::StagedChannelRows::checkLastRow(int64_t lastRow) {
    if (lastRow != m_next - 1) m_listingRowsHold = false;
}

std::optional<int64_t> live_sql::StagedChannelRows::rowOf(const QString& id) const {
    const auto it = m_rows.constFind(qHash(id, size_t(0)));
    if (it == m_rows.cend()) return std::nullopt;
    return *it;
}

live_sql::ListingPlacement live_sql::placeListings(const QList<std::pair<int64_t, int64_t>>& stored,
                                                   int64_t firstSeq, int64_t lastSeq, int64_t base) {
    ListingPlacement out;
    // Anchors: the longest run of stored listings (in staged order) whose d = old position -
    // seq never decreases and is at least base. Exactly then each keeps its position and
    // every listing before, between and after them finds a free one in order (patience
    // method, O(n log n)).
    std::vector<int64_t> tailD;    // smallest last d of a run of each length
    std::vector<qsizetype> tailAt; // the entry ending it
    std::vector<qsizetype> previous(size_t(stored.size()), -1);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const int64_t d = stored[i].second - (stored[i].first - firstSeq);
        if (d < base) continue;
        const size_t len = size_t(std::upper_bound(tailD.begin(), tailD.end(), d) - tailD.begin());
        previous[size_t(i)] = len > 0 ? tailAt[len - 1] : -1;
        if (len == tailD.size()) {
            tailD.push_back(d);
            tailAt.push_back(i);
        } else {
            tailD[len] = d;
            tailAt[len] = i;
        }
    }
    if (tailAt.empty()) {
        out.strided = true;
        for (const auto& [seq, old] : stored) {
            const int64_t position = base + kPositionStride * (seq - firstSeq);
            if (position != old) out.moved.push_back({seq, position});
        }
        return out;
    }
    std::vector<std::pair<int64_t, int64_t>> anchors; // (seq, position), by seq
    for (qsizetype i = tailAt.back(); i >= 0; i = previous[size_t(i)])
        anchors.push_back(stored[i]);
    std::reverse(anchors.begin(), anchors.end());

    // Between two anchors the positions are spread evenly (the room left by deletions is
    // shared); before the first one they start at base, after the last one the stride
    // leaves room again.
    qsizetype storedAt = 0;
    size_t next = 0; // the first anchor after seq
    std::pair<int64_t, int64_t> before{firstSeq - 1, base - 1};
    for (int64_t seq = firstSeq; seq <= lastSeq; ++seq) {
        int64_t position;
        if (next < anchors.size() && anchors[next].first == seq) {
            position = anchors[next].second;
            before = anchors[next++];
        } else if (next < anchors.size()) {
            // before + floor(room * step / steps), without overflowing the product.
            const auto& after = anchors[next];
            const int64_t room = after.second - before.second;
            const int64_t steps = after.first - before.first;
            const int64_t step = seq - before.first;
            position = before.second + (room / steps) * step + (room % steps) * step / steps;
        } else {
            position = before.second + kPositionStride * (seq - before.first);
        }
        while (storedAt < stored.size() && stored[storedAt].first < seq)
            ++storedAt;
        if (storedAt < stored.size() && stored[storedAt].first == seq) {
            if (stored[storedAt].second != position) out.moved.push_back({seq, position});
        } else {
            out.fresh.push_back({seq, position});
        }
    }
    return out;
}

void live_sql::stageChannels(SqliteDb& db, int64_t stage, const QList<LiveChannelRow>& rows,
                             StagedChannelRows& at) {
    ensureStage(db, stage);
    // A table without deletions numbers each row one past the last.
    insertRows(
        db,
        u"INSERT INTO " + temp(stage, 'c') +
            u" (id, source_id, title, play_url, origin, thumbnail_url, group_name, channel_id, channel_name, "
            u"stream_id, epg_channel_id, server_item_id, catchup_days, http_headers_json, is_adult) VALUES ",
        15, rows.size(), [&rows, &at](SqliteStatement& b, int p, qsizetype i) {
            at.add(rows.at(i).id);
            bindChannel(b, p, rows.at(i));
        });
    if (!rows.isEmpty()) at.checkLastRow(db.lastInsertRowid());
}

void live_sql::stageListings(SqliteDb& db, int64_t stage, int64_t firstSeq, const QList<LiveListingRow>& rows,
                             const std::optional<QString>& groupFill, StagedChannelRows& at) {
    ensureStage(db, stage);
    at.noteListingsStaged();
    insertRows(db,
               u"INSERT OR REPLACE INTO " + temp(stage, 'l') +
                   u" (seq, id, source_id, group_name, family_key, variant_count, sort_title, search_title, "
                   u"catchup_days, rank_terms, channel_row) VALUES ",
               11, rows.size(), [&rows, &groupFill, &at, firstSeq](SqliteStatement& b, int p, qsizetype i) {
                   const LiveListingRow& r = rows.at(i);
                   const bool fill = groupFill && (!r.groupName || r.groupName->isEmpty());
                   b.bind(p, int64_t(firstSeq + i)).bind(p + 1, r.id).bind(p + 2, r.sourceId);
                   b.bind(p + 3, fill ? groupFill : r.groupName).bind(p + 4, r.familyKey);
                   b.bind(p + 5, r.variantCount).bind(p + 6, r.sortTitle).bind(p + 7, r.searchTitle);
                   b.bind(p + 8, r.catchupDays).bind(p + 9, r.rankTerms).bind(p + 10, at.rowOf(r.id));
               });
}

void live_sql::stageVariants(SqliteDb& db, int64_t stage, const QList<LiveVariantRow>& rows) {
    ensureStage(db, stage);
    insertRows(db, u"INSERT INTO " + temp(stage, 'v') + u" (family_key, channel_id, rank) VALUES ", 3,
               rows.size(), [&rows](SqliteStatement& b, int p, qsizetype i) {
                   const LiveVariantRow& r = rows.at(i);
                   b.bind(p, r.familyKey).bind(p + 1, r.channelId).bind(p + 2, r.rank);
               });
}

void live_sql::dropStage(SqliteDb& db, int64_t stage) {
    for (char kind : {'c', 'l', 'v', 'g', 'p'})
        db.exec(utf8(u"DROP TABLE IF EXISTS " + temp(stage, kind)));
    db.clearStatementCache();
}

void live_sql::dropOrphanStages(SqliteDb& db, const QList<int64_t>& stages) {
    for (int64_t stage : stages)
        dropStage(db, stage);
}

namespace {

// The steps of one swap, in the order swapIn runs them inside its transaction. They share the
// stage's table names, the scope (the source, or one group of it) and what the scope held.
class SwapSteps {
public:
    SwapSteps(SqliteDb& db, int64_t stage, const live_sql::Swap& swap, const live_sql::StagedChannelRows& at)
        : m_db(db), m_stage(stage), m_swap(swap), m_at(at), m_channels(temp(stage, 'c')),
          m_listings(temp(stage, 'l')), m_variants(temp(stage, 'v')),
          m_scope(QStringLiteral("source_id = ?")), m_scopeValues{swap.sourceId} {
        if (swap.group) {
            m_scope += QStringLiteral(" AND IFNULL(group_name, '') = ?");
            m_scopeValues.append(*swap.group);
        }
    }

    // What the scope held decides which comparisons the swap needs: a source's first sync
    // only inserts.
    void readScope() {
        m_hadChannels =
            m_swap.pruneChannels &&
            integer(u"SELECT EXISTS (SELECT 1 FROM live_channels WHERE " + m_scope + u')', m_scopeValues);
        m_hadListings =
            m_swap.replaceListings &&
            integer(u"SELECT EXISTS (SELECT 1 FROM live_listings WHERE " + m_scope + u')', m_scopeValues);
        if (m_hadChannels && sourceHoldsAQuarterOf(QStringLiteral("live_channels")))
            m_channelsOfScope = QStringLiteral("live_channels NOT INDEXED");
        if (m_hadListings && sourceHoldsAQuarterOf(QStringLiteral("live_listings")))
            m_listingsOfScope = QStringLiteral("live_listings NOT INDEXED");
    }

    bool scopeHeldRows() const { return m_hadChannels || m_hadListings; }

    // Look-ups into the stage, each index built in one sorted pass.
    void indexStage() {
        if (m_hadChannels)
            m_db.exec(utf8(u"CREATE INDEX IF NOT EXISTS " + m_channels + u"_id ON " + table(m_stage, 'c') +
                           u" (id)"));
        if (m_hadListings)
            m_db.exec(utf8(u"CREATE INDEX IF NOT EXISTS " + m_listings + u"_id ON " + table(m_stage, 'l') +
                           u" (id);"
                           u"CREATE INDEX IF NOT EXISTS " +
                           m_variants + u"_key ON " + table(m_stage, 'v') + u" (family_key, channel_id);"));
    }

    // A load of most of the file's rows (a first sync) writes into the bare tables and sorts
    // each index once at the end, inside this transaction. (A re-sync changes too few index
    // entries for that to pay: rebuilding every index and the full-text index costs more.)
    void dropIndexesForBulkLoad(SqliteIndexRebuild& rebuild) {
        if (m_hadChannels || m_hadListings) return;
        const int64_t staged = integer(u"SELECT COUNT(*) FROM " + m_channels, {});
        if (staged < kBulkRows || staged < integer(QStringLiteral("SELECT COUNT(*) FROM live_channels"), {}))
            return;
        dropLiveIndexes(m_db, rebuild);
    }

    // The staged channels join in arrival order (a later row of an id wins), a statement for
    // all: the full-text triggers then cost one index flush, not one per row. Unchanged rows
    // are not rewritten.
    void upsertChannels() {
        const QString columns = QString::fromLatin1(live_sql::kChannelColumns);
        if (m_hadChannels) {
            // Stored rows that differ are updated in place, then the new ones appended.
            run(u"UPDATE live_channels SET " + QString::fromLatin1(kUpdateSet) + u" FROM " + m_channels +
                    u" s WHERE live_channels.id = s.id AND (" + QString::fromLatin1(kUpdateDiffers) +
                    u") AND NOT EXISTS (SELECT 1 FROM " + m_channels +
                    u" later WHERE later.id = s.id AND later.rowid > "
                    u"s.rowid)",
                {});
            run(u"INSERT INTO live_channels (" + columns + u") SELECT " + columns + u" FROM " + m_channels +
                    u" s WHERE NOT EXISTS (SELECT 1 FROM live_channels o WHERE o.id = s.id) ORDER BY rowid "
                    u"ON "
                    u"CONFLICT(id) DO UPDATE SET " +
                    QString::fromLatin1(kUpsertSet),
                {});
        } else {
            run(u"INSERT INTO live_channels (" + columns + u") SELECT " + columns + u" FROM " + m_channels +
                    u" ORDER BY rowid ON CONFLICT(id) DO UPDATE SET " + QString::fromLatin1(kUpsertSet) +
                    u" WHERE " + QString::fromLatin1(kChannelDiffers),
                {});
        }
    }

    // Members of the scope's families (and of its channels, for a group) that the new
    // families don't hold.
    void dropUnstagedVariants() {
        if (!m_hadListings) return;
        const QString notStagedVariant =
            u"NOT EXISTS (SELECT 1 FROM " + m_variants +
            u" s WHERE s.family_key = live_variants.family_key AND s.channel_id = "
            u"live_variants.channel_id)";
        run(u"DELETE FROM live_variants WHERE family_key IN (SELECT family_key FROM " + m_listingsOfScope +
                u" WHERE " + m_scope + u" AND family_key IS NOT NULL) AND " + notStagedVariant,
            m_scopeValues);
        if (m_swap.group)
            run(u"DELETE FROM live_variants WHERE channel_id IN (SELECT id FROM " + m_channelsOfScope +
                    u" WHERE " + m_scope + u") AND " + notStagedVariant,
                m_scopeValues);
    }

    // The scope's channels that were not staged go, with their variants. A staged row without
    // an id protects nothing (not even itself).
    void pruneUnstagedChannels() {
        if (!m_swap.pruneChannels) return;
        const QString gone = temp(m_stage, 'g');
        run(u"CREATE TABLE IF NOT EXISTS " + gone + u" (id TEXT NOT NULL)", {});
        if (m_hadChannels)
            run(u"INSERT INTO " + gone + u" (id) SELECT id FROM " + m_channelsOfScope + u" WHERE " + m_scope +
                    u" AND id NOT IN (SELECT id FROM " + m_channels + u" WHERE id != '')",
                m_scopeValues);
        else
            run(u"INSERT INTO " + gone + u" (id) SELECT id FROM live_channels WHERE id = '' AND " + m_scope,
                m_scopeValues);
        if (integer(u"SELECT EXISTS (SELECT 1 FROM " + gone + u')', {})) {
            run(u"DELETE FROM live_variants WHERE channel_id IN (SELECT id FROM " + gone + u')', {});
            run(u"DELETE FROM live_channels WHERE id IN (SELECT id FROM " + gone + u')', {});
        }
    }

    // The scope's listings become the staged ones, then the staged variants go in.
    void replaceListings() {
        if (m_hadListings)
            run(u"DELETE FROM " + m_listingsOfScope + u" WHERE " + m_scope +
                    u" AND id NOT IN (SELECT id FROM " + m_listings + u')',
                m_scopeValues);
        if (integer(u"SELECT EXISTS (SELECT 1 FROM " + m_listings + u')', {})) writeListings();
        // In key order both indexes of the table grow at their ends; among repeated members the
        // last staged rank wins.
        run(u"INSERT INTO live_variants (family_key, channel_id, rank) SELECT family_key, channel_id, rank "
            u"FROM " +
                m_variants +
                u" WHERE 1 ORDER BY family_key, channel_id, rowid ON CONFLICT(family_key, channel_id) DO "
                u"UPDATE SET "
                u"rank = excluded.rank WHERE "
                u"live_variants.rank IS NOT excluded.rank",
            {});
    }

    // Listings whose channel went.
    void dropOrphanListings() {
        run(u"DELETE FROM live_listings WHERE " + m_scope + u" AND id NOT IN (SELECT id FROM live_channels)",
            m_scopeValues);
    }

private:
    // Whether the scope is a whole source holding at least a quarter of the table's rows. Its
    // rows are then read by one pass over the table: through the source's index, each row is a
    // look-up of its own, several times slower per row. A group is left to its index: counting
    // it would fetch every row of its source, the cost the choice is there to spare.
    bool sourceHoldsAQuarterOf(const QString& table) {
        if (m_swap.group) return false;
        const int64_t all = integer(u"SELECT COUNT(*) FROM " + table, {});
        const int64_t scope = integer(u"SELECT COUNT(*) FROM " + table + u" WHERE " + m_scope, m_scopeValues);
        return all > 0 && 4 * scope >= all;
    }

    // New positions follow every listing outside the scope.
    void writeListings() {
        const int64_t base =
            integer(u"SELECT COALESCE(MAX(position), -1) + 1 FROM live_listings WHERE NOT (" + m_scope + u')',
                    m_scopeValues);
        const int64_t firstSeq = integer(u"SELECT MIN(seq) FROM " + m_listings, {});
        const int64_t lastSeq = integer(u"SELECT MAX(seq) FROM " + m_listings, {});
        const QList<SqliteValue> stridedValues{base, live_sql::kPositionStride, firstSeq};
        if (!m_hadListings) {
            run(u"INSERT INTO live_listings (" + QString::fromLatin1(kListingColumns) +
                    u") SELECT s.id, s.source_id, s.group_name, s.family_key, s.variant_count, s.sort_title, "
                    u"s.search_title, s.catchup_days, " +
                    QString::fromLatin1(kStrided) + u", s.rank_terms, " + channelIds() + u" FROM " +
                    m_listings + u" s" + channelIdsJoin() +
                    u" WHERE 1 ORDER BY s.seq ON CONFLICT(id) DO UPDATE SET " +
                    QString::fromLatin1(kListingSet) + u", position = excluded.position",
                stridedValues);
            return;
        }
        // Listings stored already (in the scope or elsewhere) and where they are.
        QList<std::pair<int64_t, int64_t>> stored;
        {
            auto st = m_db.prepareUncached(utf8(u"SELECT s.seq, o.position FROM " + m_listings +
                                                u" s INNER JOIN live_listings o ON o.id = s.id WHERE " +
                                                lastOfId() + u" ORDER BY s.seq"));
            while (st.step())
                stored.append({st.columnInt(0), st.columnInt(1)});
        }
        const live_sql::ListingPlacement placement = live_sql::placeListings(stored, firstSeq, lastSeq, base);
        mergeListings(placement, stridedValues);
    }

    // New listings come in with their positions; stored ones change only where their content
    // differs, and move apart from that: a listing that only moves rewrites its row and the two
    // position indexes, not every index of the table.
    void mergeListings(const live_sql::ListingPlacement& placement, const QList<SqliteValue>& stridedValues) {
        // The positions to write, when they are not all strided.
        const QString positions = temp(m_stage, 'p');
        run(u"CREATE TABLE IF NOT EXISTS " + positions +
                u" (seq INTEGER PRIMARY KEY, position INTEGER NOT NULL, moved INTEGER NOT NULL)",
            {});
        {
            auto st = m_db.prepareUncached(
                utf8(u"INSERT INTO " + positions + u" (seq, position, moved) VALUES (?, ?, ?)"));
            auto add = [&st](const std::vector<std::pair<int64_t, int64_t>>& list, int64_t moved) {
                for (const auto& [seq, position] : list) {
                    st.bind(1, seq).bind(2, position).bind(3, moved);
                    st.run();
                    st.reset();
                }
            };
            if (!placement.strided) add(placement.fresh, 0);
            add(placement.moved, 1);
        }
        const QString position = placement.strided ? QString::fromLatin1(kStrided)
                                                   : QStringLiteral("IFNULL((SELECT p.position FROM ") +
                                                         positions + u" p WHERE p.seq = s.seq), -1)";
        run(u"INSERT INTO live_listings (" + QString::fromLatin1(kListingColumns) +
                u") SELECT s.id, s.source_id, s.group_name, s.family_key, s.variant_count, s.sort_title, "
                u"s.search_title, s.catchup_days, " +
                position + u", s.rank_terms, " + channelIds() + u" FROM " + m_listings + u" s" +
                channelIdsJoin() + u" WHERE " + lastOfId() +
                u" ORDER BY s.seq ON CONFLICT(id) DO UPDATE SET " + QString::fromLatin1(kListingSet) +
                u" WHERE " + QString::fromLatin1(kListingDiffers),
            placement.strided ? stridedValues : QList<SqliteValue>{});
        if (!placement.moved.empty())
            run(u"UPDATE live_listings SET position = p.position FROM " + positions + u" p INNER JOIN " +
                    m_listings + u" s ON s.seq = p.seq WHERE p.moved = 1 AND live_listings.id = s.id",
                {});
    }

    // A staged listing's channel (s its row): the last staged row of its id (as c) when the
    // listing noted it, else the stored channel (as o), which the swap wrote already.
    QString channelIdsJoin() const {
        if (!m_at.listingRowsHold()) return QStringLiteral(" LEFT JOIN live_channels o ON o.id = s.id");
        return u" LEFT JOIN " + m_channels +
               u" c ON c.rowid = s.channel_row AND c.id = s.id LEFT JOIN live_channels o ON o.id = IIF(c.id "
               u"IS NULL, s.id, NULL)";
    }
    QString channelIds() const {
        if (!m_at.listingRowsHold())
            return QStringLiteral("o.stream_id, o.channel_id, IFNULL(o.is_adult, 0)");
        return QStringLiteral("IIF(c.id IS NULL, o.stream_id, c.stream_id), IIF(c.id IS NULL, o.channel_id, "
                              "c.channel_id), IFNULL(IIF(c.id IS NULL, o.is_adult, c.is_adult), 0)");
    }

    // The last staged listing of an id is the one that counts.
    QString lastOfId() const {
        return u"NOT EXISTS (SELECT 1 FROM " + m_listings +
               u" later WHERE later.id = s.id AND later.seq > s.seq)";
    }

    void run(const QString& sql, const QList<SqliteValue>& values) {
        m_db.prepareUncached(utf8(sql)).bindAll(values).run();
    }
    int64_t integer(const QString& sql, const QList<SqliteValue>& values) {
        auto st = m_db.prepareUncached(utf8(sql));
        st.bindAll(values);
        return st.step() ? st.columnInt(0) : int64_t(0);
    }

    // base + stride * (seq - firstSeq), bound in that order.
    static constexpr const char* kStrided = "? + ? * (seq - ?)";

    SqliteDb& m_db;
    const int64_t m_stage;
    const live_sql::Swap& m_swap;
    const live_sql::StagedChannelRows& m_at;
    const QString m_channels;
    const QString m_listings;
    const QString m_variants;
    QString m_scope;
    QList<SqliteValue> m_scopeValues;
    bool m_hadChannels = false;
    bool m_hadListings = false;
    // The tables as the statements over the scope's rows read them (readScope chooses).
    QString m_channelsOfScope = QStringLiteral("live_channels");
    QString m_listingsOfScope = QStringLiteral("live_listings");
};

// A scope with nothing stored (a source's or a group's first write) needs no comparison with
// stored rows, so the plan's rows go straight into the tables, each written once, in the same
// order and with the same conflict rules as the swap applies to staged rows.
class DirectWrite {
public:
    DirectWrite(SqliteDb& db, const LiveIngestPlan& plan, const live_sql::Swap& swap, bool writeChannels)
        : m_db(db), m_plan(plan), m_swap(swap), m_writeChannels(writeChannels),
          m_scope(QStringLiteral("source_id = ?")), m_scopeValues{swap.sourceId} {
        if (swap.group) {
            m_scope += QStringLiteral(" AND IFNULL(group_name, '') = ?");
            m_scopeValues.append(*swap.group);
        }
    }

    void dropIndexesForBulkLoad(SqliteIndexRebuild& rebuild) {
        const int64_t staged = m_writeChannels ? int64_t(m_plan.channels.size()) : 0;
        if (staged < kBulkRows || staged < integer(QStringLiteral("SELECT COUNT(*) FROM live_channels"), {}))
            return;
        dropLiveIndexes(m_db, rebuild);
    }

    // rowids, when given, holds each row's rowid by its index (see keptRowids; 0: the file's
    // next one).
    void insertChannels(const std::vector<int64_t>& rowids = {}) {
        if (!m_writeChannels) return;
        const QList<LiveChannelRow>& rows = m_plan.channels;
        const QString conflict = u" ON CONFLICT(id) DO UPDATE SET " + QString::fromLatin1(kUpsertSet) +
                                 u" WHERE " + QString::fromLatin1(kChannelDiffers);
        if (rowids.empty()) {
            insertRows(
                m_db,
                u"INSERT INTO live_channels (" + QString::fromLatin1(live_sql::kChannelColumns) +
                    u") VALUES ",
                15, rows.size(),
                [&rows](SqliteStatement& b, int p, qsizetype i) { bindChannel(b, p, rows.at(i)); }, conflict);
            return;
        }
        insertRows(
            m_db,
            u"INSERT INTO live_channels (rowid, " + QString::fromLatin1(live_sql::kChannelColumns) +
                u") VALUES ",
            16, rows.size(),
            [&rows, &rowids](SqliteStatement& b, int p, qsizetype i) {
                const int64_t rowid = rowids[size_t(i)];
                if (rowid > 0)
                    b.bind(p, rowid);
                else
                    b.bindNull(p);
                bindChannel(b, p + 1, rows.at(i));
            },
            conflict);
    }

    // A whole source written over its stored rows: the rowid each of the plan's channels gets,
    // by its index, as the swap leaves them (read before the scope's rows go). A stored channel
    // of the source keeps its rowid, a new id takes the file's next one in the plan's order; a
    // repeat of an id, or an id another source holds, updates the row already there (0).
    std::vector<int64_t> keptRowids() {
        const QList<LiveChannelRow>& rows = m_plan.channels;
        std::vector<int64_t> out(size_t(rows.size()), 0);
        QHash<QString, int64_t> stored; // rowid, negative when of another source
        stored.reserve(rows.size());
        {
            // Read from the primary key's index alone, then the few ids of other sources.
            auto st = m_db.prepareUncached("SELECT id, rowid FROM live_channels");
            while (st.step())
                stored.insert(st.columnText(0), st.columnInt(1));
            // (A whole source's scope: the source index's two ranges either side of it.)
            auto others =
                m_db.prepareUncached("SELECT id FROM live_channels WHERE source_id < ?1 OR source_id > ?1");
            others.bind(1, m_swap.sourceId);
            while (others.step())
                if (auto it = stored.find(others.columnText(0)); it != stored.end()) *it = -*it;
        }
        int64_t next = integer(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) + 1 FROM live_channels"), {});
        QSet<QStringView> seen;
        seen.reserve(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString& id = rows.at(i).id;
            if (seen.contains(QStringView(id))) continue;
            seen.insert(id);
            const auto it = stored.constFind(id);
            if (it == stored.constEnd())
                out[size_t(i)] = next++;
            else if (*it > 0)
                out[size_t(i)] = *it;
        }
        return out;
    }

    // A row without an id protects nothing, not even itself.
    void pruneNamelessChannel() {
        if (!m_swap.pruneChannels) return;
        if (!integer(u"SELECT EXISTS (SELECT 1 FROM live_channels WHERE id = '' AND " + m_scope + u')',
                     m_scopeValues))
            return;
        run(QStringLiteral("DELETE FROM live_variants WHERE channel_id = ''"), {});
        run(QStringLiteral("DELETE FROM live_channels WHERE id = ''"), {});
    }

    // Positions follow every listing outside the scope, kPositionStride apart; a listing
    // without a group takes the refreshed group's name. A listing whose channel this write
    // stores takes its ids from the plan's last row of that id, which is what the upsert left;
    // the others (a nameless one too, which the write may have pruned) look their channel up.
    // The rows go in their order, a run of each kind to a statement.
    //
    // positions, when given, holds each listing's position by its index (see keptPositions).
    void insertListings(const std::vector<int64_t>& positions = {}) {
        const QList<LiveListingRow>& rows = m_plan.listings;
        if (rows.isEmpty()) return;
        const int64_t base = positions.empty() ? positionBase() : 0;
        const std::optional<QString>& groupFill = m_swap.group;
        const std::vector<qsizetype> written = writtenChannelOf(rows);
        const auto bindOwn = [&rows, &groupFill, &positions, base](SqliteStatement& b, int p, qsizetype i) {
            const LiveListingRow& r = rows.at(i);
            const bool fill = groupFill && (!r.groupName || r.groupName->isEmpty());
            b.bind(p, r.id).bind(p + 1, r.sourceId).bind(p + 2, fill ? groupFill : r.groupName);
            b.bind(p + 3, r.familyKey).bind(p + 4, r.variantCount).bind(p + 5, r.sortTitle);
            b.bind(p + 6, r.searchTitle).bind(p + 7, r.catchupDays);
            b.bind(p + 8,
                   positions.empty() ? base + live_sql::kPositionStride * int64_t(i) : positions[size_t(i)]);
            b.bind(p + 9, r.rankTerms);
        };
        const QString head = u"INSERT INTO live_listings (" + QString::fromLatin1(kListingColumns) + u')';
        const QString onConflict = u" ON CONFLICT(id) DO UPDATE SET " + QString::fromLatin1(kListingSet) +
                                   u", position = excluded.position";
        for (qsizetype first = 0; first < rows.size();) {
            const bool known = written[size_t(first)] >= 0;
            qsizetype end = first + 1;
            while (end < rows.size() && (written[size_t(end)] >= 0) == known)
                ++end;
            if (known) {
                insertRows(
                    m_db, head + u" VALUES ", 13, end - first,
                    [&, first](SqliteStatement& b, int p, qsizetype i) {
                        bindOwn(b, p, first + i);
                        const LiveChannelRow& c = m_plan.channels.at(written[size_t(first + i)]);
                        b.bind(p + 10, c.streamId)
                            .bind(p + 11, c.channelId)
                            .bind(p + 12, c.isAdult != 0 ? 1 : 0);
                    },
                    onConflict);
            } else {
                // The rows' values joined with their channels, in the rows' order.
                insertRows(
                    m_db,
                    head +
                        u" SELECT s.column1, s.column2, s.column3, s.column4, s.column5, s.column6, "
                        u"s.column7, s.column8, s.column9, s.column10, " +
                        QString::fromLatin1(kChannelIds) + u" FROM (VALUES ",
                    10, end - first,
                    [&, first](SqliteStatement& b, int p, qsizetype i) { bindOwn(b, p, first + i); },
                    u") s LEFT JOIN live_channels c ON c.id = s.column1 WHERE 1" + onConflict);
            }
            first = end;
        }
    }

    // In key order both indexes of the table grow at their ends; among repeated members the
    // last rank wins.
    void insertVariants() {
        const QList<LiveVariantRow>& rows = m_plan.variants;
        if (rows.isEmpty()) return;
        std::vector<qsizetype> order(size_t(rows.size()));
        for (qsizetype i = 0; i < rows.size(); ++i)
            order[size_t(i)] = i;
        std::stable_sort(order.begin(), order.end(), [&rows](qsizetype a, qsizetype b) {
            const LiveVariantRow& x = rows.at(a);
            const LiveVariantRow& y = rows.at(b);
            if (const int c = x.familyKey.compare(y.familyKey); c != 0) return c < 0;
            return x.channelId < y.channelId;
        });
        insertRows(
            m_db, QStringLiteral("INSERT INTO live_variants (family_key, channel_id, rank) VALUES "), 3,
            rows.size(),
            [&rows, &order](SqliteStatement& b, int p, qsizetype i) {
                const LiveVariantRow& r = rows.at(order[size_t(i)]);
                b.bind(p, r.familyKey).bind(p + 1, r.channelId).bind(p + 2, r.rank);
            },
            QStringLiteral(" ON CONFLICT(family_key, channel_id) DO UPDATE SET rank = excluded.rank WHERE "
                           "live_variants.rank IS NOT excluded.rank"));
    }

    // A whole source written over its stored rows: the position of each of the plan's listings,
    // by its index, as the swap places them (a stored listing keeps its position where the
    // order allows, see placeListings); read before the scope's rows go.
    std::vector<int64_t> keptPositions() {
        const QList<LiveListingRow>& rows = m_plan.listings;
        std::vector<int64_t> out(size_t(rows.size()), -1);
        if (rows.isEmpty()) return out;
        const int64_t base = positionBase();
        // The last listing of an id is the one that counts.
        QHash<QStringView, qsizetype> lastOf;
        lastOf.reserve(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            lastOf.insert(rows.at(i).id, i);
        QList<std::pair<int64_t, int64_t>> stored;
        {
            auto st = m_db.prepareUncached("SELECT id, position FROM live_listings");
            while (st.step()) {
                const QString id = st.columnText(0);
                if (const auto it = lastOf.constFind(QStringView(id)); it != lastOf.constEnd())
                    stored.append({int64_t(*it), st.columnInt(1)});
            }
        }
        std::sort(stored.begin(), stored.end());
        const live_sql::ListingPlacement placement =
            live_sql::placeListings(stored, 0, int64_t(rows.size()) - 1, base);
        if (placement.strided) {
            for (qsizetype i = 0; i < rows.size(); ++i)
                out[size_t(i)] = base + live_sql::kPositionStride * int64_t(i);
        } else {
            for (const auto& [seq, position] : placement.fresh)
                out[size_t(seq)] = position;
        }
        for (const auto& [seq, position] : stored)
            out[size_t(seq)] = position;
        for (const auto& [seq, position] : placement.moved)
            out[size_t(seq)] = position;
        return out;
    }

    // The source's stored rows go, with the variants of its families and of its channels that
    // the plan no longer holds, as the swap would drop them; the plan's rows then go in as
    // into an empty scope.
    //
    // A source that holds the whole file empties its tables whole, which frees their pages and
    // their indexes' at once instead of taking each row out of each index (the full-text
    // triggers must be gone by then: a delete trigger forbids that). Variants of no listing's
    // family, which no page can reach, go with them.
    void clearScope() {
        if (holdsTheWholeFile()) {
            for (const char* table : {"live_variants", "live_listings", "live_channels"})
                run(u"DELETE FROM " + QString::fromLatin1(table), {});
            return;
        }
        run(u"DELETE FROM live_variants WHERE family_key IN (SELECT family_key FROM live_listings WHERE " +
                m_scope + u" AND family_key IS NOT NULL)",
            m_scopeValues);
        dropVariantsOfGoneChannels();
        run(u"DELETE FROM live_listings WHERE " + m_scope, m_scopeValues);
        run(u"DELETE FROM live_channels WHERE " + m_scope, m_scopeValues);
    }

private:
    // Whether no channel and no listing lies outside the scope (counted through the indexes,
    // which are still there).
    bool holdsTheWholeFile() {
        for (const char* table : {"live_channels", "live_listings"}) {
            const QString t = QString::fromLatin1(table);
            if (integer(u"SELECT COUNT(*) FROM " + t, {}) !=
                integer(u"SELECT COUNT(*) FROM " + t + u" WHERE " + m_scope, m_scopeValues))
                return false;
        }
        return true;
    }

    // The variants of the scope's channels that the plan no longer holds.
    void dropVariantsOfGoneChannels() {
        QSet<QStringView> kept;
        kept.reserve(m_plan.channels.size());
        for (const LiveChannelRow& r : m_plan.channels)
            if (!r.id.isEmpty()) kept.insert(r.id);
        QList<std::pair<QString, QString>> gone;
        {
            auto st = m_db.prepareUncached(
                utf8(u"SELECT family_key, channel_id FROM live_variants WHERE channel_id IN (SELECT id FROM "
                     u"live_channels WHERE " +
                     m_scope + u')'));
            st.bindAll(m_scopeValues);
            while (st.step()) {
                QString channel = st.columnText(1);
                if (!kept.contains(QStringView(channel))) gone.append({st.columnText(0), std::move(channel)});
            }
        }
        for (const auto& [family, channel] : gone)
            run(QStringLiteral("DELETE FROM live_variants WHERE family_key = ? AND channel_id = ?"),
                {family, channel});
    }

    // New positions follow every listing outside the scope.
    int64_t positionBase() {
        return integer(u"SELECT COALESCE(MAX(position), -1) + 1 FROM live_listings WHERE NOT (" + m_scope +
                           u')',
                       m_scopeValues);
    }

    // For each listing, the plan's last channel row of its id that this write stores; -1 when
    // none does (no channels written, no such row, or no id).
    std::vector<qsizetype> writtenChannelOf(const QList<LiveListingRow>& rows) const {
        std::vector<qsizetype> out(size_t(rows.size()), -1);
        if (!m_writeChannels) return out;
        const QList<LiveChannelRow>& channels = m_plan.channels;
        QHash<QStringView, qsizetype> last;
        last.reserve(channels.size());
        for (qsizetype i = 0; i < channels.size(); ++i)
            if (!channels.at(i).id.isEmpty()) last.insert(channels.at(i).id, i);
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (const auto it = last.constFind(rows.at(i).id); it != last.constEnd()) out[size_t(i)] = *it;
        return out;
    }
    void run(const QString& sql, const QList<SqliteValue>& values) {
        m_db.prepareUncached(utf8(sql)).bindAll(values).run();
    }
    int64_t integer(const QString& sql, const QList<SqliteValue>& values) {
        auto st = m_db.prepareUncached(utf8(sql));
        st.bindAll(values);
        return st.step() ? st.columnInt(0) : int64_t(0);
    }

    SqliteDb& m_db;
    const LiveIngestPlan& m_plan;
    const live_sql::Swap& m_swap;
    const bool m_writeChannels;
    QString m_scope;
    QList<SqliteValue> m_scopeValues;
};

} // namespace

namespace {

// Whether a whole source's stored rows are replaced by a plan large enough for a bulk load that
// holds at least as many channels as the rest of the file: the rows then go in as into an empty
// scope, with the stored listings' positions kept as the swap keeps them.
bool replacesMostOfTheFile(SqliteDb& db, const LiveIngestPlan& plan, const live_sql::Swap& swap,
                           bool writeChannels) {
    if (swap.group || !swap.pruneChannels || !writeChannels) return false;
    const int64_t staged = int64_t(plan.channels.size());
    if (staged < kBulkRows) return false;
    auto count = [&db](const std::string& sql, const QList<SqliteValue>& values) {
        auto st = db.prepareUncached(sql);
        st.bindAll(values);
        return st.step() ? st.columnInt(0) : int64_t(0);
    };
    const int64_t all = count("SELECT COUNT(*) FROM live_channels", {});
    const int64_t own = count("SELECT COUNT(*) FROM live_channels WHERE source_id = ?", {swap.sourceId});
    return all - own <= staged;
}

// Kept in the meta table from a first write's commit until its later indexes are built.
const QString kLaterIndexesKey = QStringLiteral("later_indexes");
// Kept likewise until the index that every search reads, the full-text one, is filled: a search
// that finds it waits, any other write of channels fills it first.
const QString kSearchIndexesKey = QStringLiteral("search_indexes");
constexpr std::string_view kFtsTable = "live_fts";

// Built with a first write's rows: the first page's order, and the adult filter that browse
// pages name (they fail without it).
bool builtWithTheRows(const QString& index) {
    return index == u"idx_listings_pos" || index == u"idx_live_adult";
}

// Filled before any search reads: the full-text index. (The search tiers' indexes come with the
// later ones; until then the whole statement answers, with the same pages.)
bool readBySearches(const QString& index) {
    return index == QLatin1StringView(kFtsTable.data(), qsizetype(kFtsTable.size()));
}

// In the caller's transaction: the indexes that `key` names and the file lacks, built from this
// program's own schema (never from text kept in the file), and the full-text index refilled
// when named; then the key is cleared.
void buildNamedIndexes(SqliteDb& db, std::span<const std::string_view> schema, const QString& key) {
    const std::optional<QString> named = live_sql::kMeta.get(db, key);
    if (!named || named->isEmpty()) return;
    const QString fts = QString::fromLatin1(kFtsTable.data(), qsizetype(kFtsTable.size()));
    for (const QString& name : named->split(u',', Qt::SkipEmptyParts)) {
        if (name == fts) {
            if (hasSchemaObject(db, "table", kFtsTable)) rebuildFtsIndex(db, kFtsTable);
            continue;
        }
        const std::string index = name.toStdString();
        if (hasSchemaObject(db, "index", index)) continue;
        const std::string found = " " + index + " ON ";
        for (std::string_view sql : schema)
            if (sql.starts_with("CREATE INDEX") && sql.find(found) != std::string_view::npos) {
                db.exec(sql);
                break;
            }
    }
    live_sql::kMeta.set(db, key, QString());
}

// A set a write left for later, in a transaction of its own; none when another connection built
// it first (the key no longer names it).
void buildLeftIndexes(SqliteDb& db, SqliteIndexRebuild& left, const QString& key) {
    if (left.indexNames().isEmpty()) return;
    SqliteTransaction tx(db);
    const std::optional<QString> named = live_sql::kMeta.get(db, key);
    if (named && !named->isEmpty()) {
        left.restore(db);
        live_sql::kMeta.set(db, key, QString());
    }
    tx.commitDeferringCheckpoint();
}

} // namespace

bool live_sql::writeIntoEmptyScope(SqliteDb& db, const LiveIngestPlan& plan, const Swap& swap,
                                   bool writeChannels, SqliteIndexRebuild& later,
                                   SqliteIndexRebuild& forSearch) {
    if (!swap.replaceListings) return false;
    SqliteTransaction tx(db);
    bool overStored = false;
    {
        const StagedChannelRows none;
        SwapSteps scope(db, 0, swap, none);
        scope.readScope();
        if (scope.scopeHeldRows()) {
            overStored = replacesMostOfTheFile(db, plan, swap, writeChannels);
            if (!overStored) {
                tx.rollback();
                return false;
            }
        }
    }
    finishSearchIndexes(db);
    DirectWrite write(db, plan, swap, writeChannels);
    SqliteIndexRebuild rebuild;
    std::vector<int64_t> positions, rowids;
    if (overStored) {
        // Most of the file's rows change hands: writing them afresh and sorting each index once
        // costs less than comparing and updating them row by row.
        positions = write.keptPositions();
        rowids = write.keptRowids();
        dropLiveFullTextTriggers(db, rebuild);
        write.clearScope();
        dropLiveTableIndexes(db, rebuild);
    } else {
        write.dropIndexesForBulkLoad(rebuild);
    }
    write.insertChannels(rowids);
    write.pruneNamelessChannel();
    write.insertListings(positions);
    write.insertVariants();
    for (const auto& [key, value] : swap.meta)
        kMeta.set(db, key, value);
    // The rows are listed before the full-text index is filled, and that before the indexes
    // that only speed pages and searches up are built. Its triggers come back with the rows.
    forSearch = rebuild.takeIndexes(readBySearches);
    later = rebuild.takeIndexes([](const QString& index) { return !builtWithTheRows(index); });
    if (!forSearch.indexNames().isEmpty())
        kMeta.set(db, kSearchIndexesKey, forSearch.indexNames().join(u','));
    if (!later.indexNames().isEmpty()) kMeta.set(db, kLaterIndexesKey, later.indexNames().join(u','));
    rebuild.restore(db);
    // The log is copied into the file by a job of its own, after the rows can be read.
    tx.commitDeferringCheckpoint();
    return true;
}

void live_sql::buildSearchIndexes(SqliteDb& db, SqliteIndexRebuild& forSearch) {
    buildLeftIndexes(db, forSearch, kSearchIndexesKey);
}

void live_sql::buildLaterIndexes(SqliteDb& db, SqliteIndexRebuild& later) {
    buildLeftIndexes(db, later, kLaterIndexesKey);
}

bool live_sql::searchIndexesPending(SqliteDb& db) {
    const std::optional<QString> named = kMeta.get(db, kSearchIndexesKey);
    return named && !named->isEmpty();
}

void live_sql::finishSearchIndexes(SqliteDb& db) {
    buildNamedIndexes(db, fileSchema(), kSearchIndexesKey);
}

void live_sql::buildMissedIndexes(SqliteDb& db, std::span<const std::string_view> schema) {
    if (!searchIndexesPending(db)) {
        const std::optional<QString> later = kMeta.get(db, kLaterIndexesKey);
        if (!later || later->isEmpty()) return;
    }
    SqliteTransaction tx(db);
    buildNamedIndexes(db, schema, kSearchIndexesKey);
    buildNamedIndexes(db, schema, kLaterIndexesKey);
    tx.commit();
}

void live_sql::swapIn(SqliteDb& db, int64_t stage, const Swap& swap, const StagedChannelRows& at) {
    ensureStage(db, stage);
    SwapSteps steps(db, stage, swap, at);
    SqliteTransaction tx(db);
    finishSearchIndexes(db);
    steps.readScope();
    steps.indexStage();
    SqliteIndexRebuild rebuild;
    steps.dropIndexesForBulkLoad(rebuild);
    steps.upsertChannels();
    steps.dropUnstagedVariants();
    steps.pruneUnstagedChannels();
    if (swap.replaceListings)
        steps.replaceListings();
    else
        steps.dropOrphanListings();
    for (const auto& [key, value] : swap.meta)
        kMeta.set(db, key, value);
    rebuild.restore(db);
    // The log is copied into the file after the rows can be read, by checkpointAfterWrite, which
    // also lets go of the swap's cached pages.
    tx.commitDeferringCheckpoint();
    dropStage(db, stage);
}

namespace {

void buildIndexesLater(std::shared_ptr<SqliteConnection> conn, std::shared_ptr<SqliteIndexRebuild> left,
                       void (*build)(SqliteDb&, SqliteIndexRebuild&), std::optional<Promise<>> built) {
    // The task runs on when dropped unfinished.
    QCoro::Task<> detached = [](std::shared_ptr<SqliteConnection> c, std::shared_ptr<SqliteIndexRebuild> l,
                                void (*b)(SqliteDb&, SqliteIndexRebuild&),
                                std::optional<Promise<>> done) -> QCoro::Task<> {
        try {
            co_await c->exec([l, b](SqliteDb& db) { b(db, *l); });
        } catch (const std::exception& e) {
            // A search, the next write or the next opening builds what the file still lacks.
            logW(u"live", QStringLiteral("Building the channel list's indexes failed: ") +
                              QString::fromUtf8(e.what()));
        }
        if (done) done->complete();
    }(std::move(conn), std::move(left), build, std::move(built));
}

// Once the writer's jobs queued so far (the index builds) are done, so that the copy takes their
// pages along.
void checkpointAfterWriterJobs(std::shared_ptr<LiveChannelDb::State> state,
                               std::shared_ptr<SqliteConnection> conn) {
    // The task runs on when dropped unfinished.
    QCoro::Task<> detached = [](std::shared_ptr<LiveChannelDb::State> s,
                                std::shared_ptr<SqliteConnection> c) -> QCoro::Task<> {
        try {
            co_await c->exec([](SqliteDb&) {});
        } catch (...) {
            // A writer that takes no more jobs copies its log as it closes.
            co_return;
        }
        live_sql::checkpointAfterWrite(*s, std::move(c));
    }(std::move(state), std::move(conn));
}

} // namespace

QCoro::Task<> live_sql::searchIndexesBuilt(std::shared_ptr<LiveChannelDb::State> state,
                                           std::shared_ptr<SqliteConnection> conn) {
    if (state->searchIndexing && !state->searchIndexing->isCompleted()) {
        co_await *state->searchIndexing;
        co_return;
    }
    co_await conn->exec([](SqliteDb& db) {
        SqliteTransaction tx(db);
        finishSearchIndexes(db);
        tx.commitDeferringCheckpoint();
    });
}

QCoro::Task<> live_sql::writePlan(std::shared_ptr<LiveChannelDb::State> state, LiveIngestPlan plan, Swap swap,
                                  bool writeChannels) {
    auto conn = co_await writer(state);
    const QList<int64_t> orphans = std::exchange(state->orphanStages, {});
    {
        // A first write needs no stage: one job on the writer, the loop stays free meanwhile. The
        // job holds the only plan: written, the writer frees it (hundreds of thousands of rows);
        // otherwise it hands the plan back.
        auto later = std::make_shared<SqliteIndexRebuild>();
        auto forSearch = std::make_shared<SqliteIndexRebuild>();
        // From before the write commits until its search indexes are built.
        Promise<> searchIndexing;
        state->searchIndexing = searchIndexing;
        auto settled = qScopeGuard([searchIndexing]() mutable { searchIndexing.complete(); });
        std::optional<LiveIngestPlan> unwritten = co_await conn->run<std::optional<LiveIngestPlan>>(
            [whole = std::move(plan), swap, writeChannels, orphans, later,
             forSearch](SqliteDb& db) mutable -> std::optional<LiveIngestPlan> {
                dropOrphanStages(db, orphans);
                if (writeIntoEmptyScope(db, whole, swap, writeChannels, *later, *forSearch))
                    return std::nullopt;
                return std::move(whole);
            });
        const bool written = !unwritten;
        if (written) {
            // Queued on the writer, the full-text index first: every later write waits for
            // them, readers do not.
            if (!forSearch->indexNames().isEmpty()) {
                settled.dismiss();
                buildIndexesLater(conn, forSearch, &buildSearchIndexes, searchIndexing);
            }
            if (!later->indexNames().isEmpty())
                buildIndexesLater(conn, later, &buildLaterIndexes, std::nullopt);
            checkpointAfterWriterJobs(state, conn);
            co_await yieldAfterIsolateChunk();
            co_return;
        }
        plan = std::move(*unwritten);
    }
    const int64_t stage = newStage();
    auto at = std::make_shared<StagedChannelRows>();
    std::exception_ptr failure;
    // Each slice is staged while the next one is prepared; the writer runs them in order.
    std::optional<QCoro::Task<>> previous;
    try {
        const qsizetype channelSlices = writeChannels ? plan.channels.size() : 0;
        for (qsizetype start = 0; start < channelSlices; start += LiveChannelDb::kSlice) {
            QCoro::Task<> job = conn->exec(
                [slice = plan.channels.mid(start, LiveChannelDb::kSlice), stage, at](SqliteDb& db) {
                    SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
                    stageChannels(db, stage, slice, *at);
                    tx.commit();
                });
            std::optional<QCoro::Task<>> done = std::exchange(previous, std::move(job));
            if (done) co_await std::move(*done);
            co_await pumpUi(QStringLiteral("live-channels"));
        }
        const std::optional<QString> groupFill = swap.group;
        for (qsizetype start = 0; start < plan.listings.size(); start += LiveChannelDb::kSlice) {
            QCoro::Task<> job = conn->exec([slice = plan.listings.mid(start, LiveChannelDb::kSlice), stage,
                                            start, groupFill, at](SqliteDb& db) {
                SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
                stageListings(db, stage, start, slice, groupFill, *at);
                tx.commit();
            });
            std::optional<QCoro::Task<>> done = std::exchange(previous, std::move(job));
            if (done) co_await std::move(*done);
            co_await pumpUi(QStringLiteral("live-listings"));
        }
        for (qsizetype start = 0; start < plan.variants.size(); start += LiveChannelDb::kSlice) {
            QCoro::Task<> job =
                conn->exec([slice = plan.variants.mid(start, LiveChannelDb::kSlice), stage](SqliteDb& db) {
                    SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
                    stageVariants(db, stage, slice);
                    tx.commit();
                });
            std::optional<QCoro::Task<>> done = std::exchange(previous, std::move(job));
            if (done) co_await std::move(*done);
            co_await pumpUi(QStringLiteral("live-variants"));
        }
        std::optional<QCoro::Task<>> last = std::exchange(previous, std::nullopt);
        if (last) co_await std::move(*last);
        // The swap's job takes the plan and the map of staged rows: the writer frees them.
        co_await conn->exec([stage, swap, at = std::move(at), done = std::move(plan)](SqliteDb& db) {
            swapIn(db, stage, swap, *at);
        });
        checkpointAfterWrite(*state, conn);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A slice still queued runs before the stage is dropped.
        previous.reset();
        auto dropped = conn->exec([stage](SqliteDb& db) { dropStage(db, stage); });
        try {
            co_await std::move(dropped);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_await yieldAfterIsolateChunk();
}

} // namespace zelv
