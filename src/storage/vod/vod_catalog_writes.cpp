// Writes of the on-demand catalogue: replacements through staged generations, upserts,
// group replacements, deletion and the content fingerprint.

#include "base/json.h"
#include "base/json_bytes.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/worker.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_index_rebuild.h"
#include "storage/sqlite/sqlite_transaction.h"
#include "storage/stores/sha1.h"
#include "storage/vod/vod_catalog_db_p.h"
#include "storage/vod/vod_streaming_replace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zelv {

namespace {

// The swap writes each changed row with only the columns that changed, grouped by the indexes
// they feed: an index (or the full-text trigger) whose columns are not set is not touched, and
// a sync that changes titles or posters does not rewrite every other index of every row.
struct ColumnGroup {
    int bit;
    std::initializer_list<const char*> columns;
};
constexpr int kSourceBit = 32;
constexpr ColumnGroup kColumnGroups[] = {
    {1,
     {"origin", "play_url", "thumbnail_url", "poster_url", "backdrop_url", "year", "rating", "popularity",
      "imdb_id", "anilist_id", "tvdb_id", "details_id", "series_id", "server_item_id", "is_adult",
      "extras_json"}},
    {2, {"title", "sort_title"}},   // full-text index, title order
    {4, {"subtitle", "stream_id"}}, // full-text index
    {8, {"group_name"}},            // full-text index, group indexes
    {16, {"kind"}},                 // group indexes
    {kSourceBit, {"source_id"}},    // source indexes
    {64, {"tmdb_id"}},              // TMDB index
};
constexpr int kNewRow = -1;

// Every column but the id (the key) and the generation (always set) is in one group.
constexpr size_t groupedColumns() {
    size_t n = 0;
    for (const ColumnGroup& g : kColumnGroups)
        n += g.columns.size();
    return n;
}
static_assert(groupedColumns() == vod_sql::kColumnCount - 2);

// The bits of the column groups in which the committed row v and the staged row s differ.
std::string maskExpression() {
    std::string mask;
    for (const ColumnGroup& g : kColumnGroups) {
        std::string differs;
        for (const char* c : g.columns) {
            if (!differs.empty()) differs += " OR ";
            differs += std::string("v.") + c + " IS NOT s." + c;
        }
        if (!mask.empty()) mask += " + ";
        mask += "((" + differs + ") * " + std::to_string(g.bit) + ")";
    }
    return mask;
}

// Per staged row of the generation: the rowid of the committed row with its id (none for a new
// row), and kNewRow for a new row, kSourceBit for a row of another source, else 0 until the
// masks are filled in. The staged rows are read in rowid (delivery) order, not through the
// (generation, id) index: in id order every read of a staged row, of its committed row and
// every entry of the change table lands somewhere else in the file.
const std::string& changeTargetsSql() {
    static const std::string sql =
        "INSERT INTO temp.vod_swap_changes (staged, target, mask) SELECT s.rowid, v.rowid, "
        "CASE WHEN v.rowid IS NULL THEN " +
        std::to_string(kNewRow) + " WHEN v.source_id IS NOT s.source_id THEN " + std::to_string(kSourceBit) +
        " ELSE 0 END FROM vod_items_staging s LEFT JOIN vod_items v ON v.id = s.id "
        "WHERE +s.sync_generation = ?";
    return sql;
}

// The mask of the change table's row c, from its two rows.
const std::string& rowMaskSql() {
    static const std::string sql = "(SELECT " + maskExpression() +
                                   " FROM vod_items v CROSS JOIN vod_items_staging s "
                                   "WHERE v.rowid = c.target AND s.rowid = c.staged)";
    return sql;
}

const std::string& fillMasksSql() {
    static const std::string sql =
        "UPDATE temp.vod_swap_changes AS c SET mask = " + rowMaskSql() + " WHERE c.target IS NOT NULL";
    return sql;
}

// Every 16th matched row: how many of them changed.
const std::string& sampleChangesSql() {
    static const std::string sql = "SELECT COUNT(*), IFNULL(SUM(" + rowMaskSql() +
                                   " > 0), 0) FROM temp.vod_swap_changes c "
                                   "WHERE c.target IS NOT NULL AND c.staged % 16 = 0";
    return sql;
}

std::string stagedColumns() {
    std::string select;
    for (const QString& c : QString::fromLatin1(vod_sql::kColumns).split(QStringLiteral(", ")))
        select += (select.empty() ? "s." : ", s.") + c.toStdString();
    return select;
}

const std::string& insertNewRowsSql() {
    static const std::string sql = [] {
        // In staging order: rowid order is the order the rows were delivered in.
        return std::string("INSERT INTO vod_items (") + vod_sql::kColumns + ") SELECT " + stagedColumns() +
               " FROM temp.vod_swap_changes c CROSS JOIN vod_items_staging s ON s.rowid = c.staged "
               "WHERE c.mask = " +
               std::to_string(kNewRow) + " ORDER BY c.staged";
    }();
    return sql;
}

// The staged rows that match a committed row, written again under that row's rowid.
const std::string& reinsertMatchedRowsSql() {
    static const std::string sql = [] {
        return std::string("INSERT INTO vod_items (rowid, ") + vod_sql::kColumns + ") SELECT c.target, " +
               stagedColumns() +
               " FROM temp.vod_swap_changes c CROSS JOIN vod_items_staging s ON s.rowid = c.staged "
               "WHERE c.target IS NOT NULL ORDER BY c.staged";
    }();
    return sql;
}

std::string updateChangedRowsSql(int mask) {
    std::string set;
    for (const ColumnGroup& g : kColumnGroups) {
        if (!(mask & g.bit)) continue;
        for (const char* c : g.columns)
            set += std::string(c) + " = s." + c + ", ";
    }
    set += "sync_generation = s.sync_generation";
    // By rowid on both sides: the plan cannot turn into a scan of vod_items per staged row.
    return "UPDATE vod_items SET " + set +
           " FROM (SELECT c.target AS target, st.* FROM temp.vod_swap_changes c "
           "CROSS JOIN vod_items_staging st ON st.rowid = c.staged WHERE c.mask = ?) AS s "
           "WHERE vod_items.rowid = s.target";
}

using vod_sql::kBulkRows;

// The staged rows of the generation straight into vod_items, in staging (delivery) order.
const std::string& insertStagedGenerationSql() {
    static const std::string sql = std::string("INSERT INTO vod_items (") + vod_sql::kColumns + ") SELECT " +
                                   stagedColumns() +
                                   " FROM vod_items_staging s WHERE +s.sync_generation = ? ORDER BY s.rowid";
    return sql;
}

// An empty catalogue (a first load) takes every staged row of the generation as a new one:
// nothing to match, so no change table and no join, and the rows get the rowids the general path
// gives them (1 on, in staging order). A large set goes in without the indexes, built once after.
bool loadIntoEmpty(SqliteDb& db, int64_t generation) {
    if (!vod_sql::catalogueIsEmpty(db)) return false;
    const int64_t staged =
        db.queryValue("SELECT COUNT(*) FROM vod_items_staging WHERE sync_generation = ?", {generation})
            .toInt();
    SqliteIndexRebuild rebuild;
    if (staged >= kBulkRows) vod_sql::dropVodIndexes(db, rebuild);
    if (staged > 0) db.run(insertStagedGenerationSql(), {generation});
    rebuild.restore(db);
    return true;
}

// Makes the source's committed rows exactly its staged rows of the generation, every one carrying
// the generation, keeping the rowid of every row that stays (rowid order is delivery order). New
// rows are added after the vanished ones went, so they take the rowids the plain
// delete-then-upsert would give them.
void mergeStaged(SqliteDb& db, const QString& sourceId, int64_t generation) {
    if (loadIntoEmpty(db, generation)) return;
    db.exec("CREATE TEMP TABLE IF NOT EXISTS vod_swap_changes "
            "(staged INTEGER PRIMARY KEY, target INTEGER, mask INTEGER NOT NULL)");
    db.run("DELETE FROM temp.vod_swap_changes");
    db.run(changeTargetsSql(), {generation});
    const int64_t tableRows = db.queryValue("SELECT COUNT(*) FROM vod_items").toInt();
    const int64_t sourceRows =
        db.queryValue("SELECT COUNT(*) FROM vod_items WHERE source_id = ?", {sourceId}).toInt();
    int64_t staged = 0, fresh = 0, matched = 0;
    {
        auto st = db.prepare("SELECT COUNT(*), IFNULL(SUM(mask = ?1), 0), IFNULL(SUM(mask = 0), 0) "
                             "FROM temp.vod_swap_changes");
        st.bind(1, int64_t(kNewRow));
        if (st.step()) {
            staged = st.columnInt(0);
            fresh = st.columnInt(1);
            matched = st.columnInt(2);
        }
    }
    // Rows of the table once the swap is done: the other sources' rows and the staged ones.
    const int64_t tableAfter = tableRows - sourceRows + staged;
    auto isBulk = [&](int64_t changed) {
        return fresh + changed >= kBulkRows && 2 * (fresh + changed) >= tableAfter;
    };
    // A bulk swap rewrites every row of the source and needs no masks: when a sample of the
    // matched rows says most of them changed, comparing every row's columns is skipped.
    const int64_t movedIn = staged - fresh - matched; // rows taken over from other sources
    bool bulk = false;
    if (isBulk(movedIn)) {
        bulk = true;
    } else if (isBulk(staged - fresh)) {
        int64_t sampled = 0, sampledChanged = 0;
        auto st = db.prepare(sampleChangesSql());
        if (st.step()) {
            sampled = st.columnInt(0);
            sampledChanged = st.columnInt(1);
        }
        bulk = sampled > 0 && isBulk(movedIn + matched * sampledChanged / sampled);
    }
    if (!bulk) {
        db.run(fillMasksSql());
        bulk = isBulk(db.queryValue("SELECT COUNT(*) FROM temp.vod_swap_changes WHERE mask > 0").toInt());
    }
    SqliteIndexRebuild rebuild;
    if (bulk) {
        // Most of the table changes: every row of the source is written again from its staged
        // row, without indexes or index triggers, and the indexes are built once at the end. A
        // row written whole costs less than an update through the join of its changed columns.
        vod_sql::dropVodIndexes(db, rebuild);
        if (sourceRows == tableRows)
            db.run("DELETE FROM vod_items"); // emptied at once
        else if (sourceRows > 0)
            db.run("DELETE FROM vod_items WHERE source_id = ?", {sourceId});
        // Staged rows that take over the id of another source's row.
        if (staged - fresh > matched)
            db.run("DELETE FROM vod_items WHERE rowid IN "
                   "(SELECT target FROM temp.vod_swap_changes WHERE target IS NOT NULL)");
        if (staged > fresh) db.run(reinsertMatchedRowsSql());
        if (fresh > 0) db.run(insertNewRowsSql());
        rebuild.restore(db);
        db.run("DELETE FROM temp.vod_swap_changes");
        return;
    }
    if (staged >= kBulkRows && 2 * staged >= tableAfter) { // every row of the source takes the generation
        rebuild.dropIndexes(db, "vod_items", [](const QString& sql) {
            return sql.contains(QStringLiteral("sync_generation"));
        });
    }

    // The source's rows that no staged row matches go (nothing to look for when all matched).
    if (sourceRows > matched)
        db.run("DELETE FROM vod_items WHERE source_id = ? AND rowid NOT IN "
               "(SELECT target FROM temp.vod_swap_changes WHERE target IS NOT NULL)",
               {sourceId});
    if (fresh > 0) db.run(insertNewRowsSql());
    QList<int64_t> masks;
    {
        auto st = db.prepare("SELECT DISTINCT mask FROM temp.vod_swap_changes WHERE mask > 0");
        while (st.step())
            masks.append(st.columnInt(0));
    }
    for (int64_t mask : masks)
        db.run(updateChangedRowsSql(int(mask)), {mask});
    // The unchanged rows take the generation too.
    db.run("UPDATE vod_items SET sync_generation = ? WHERE source_id = ? AND sync_generation != ?",
           {generation, sourceId, generation});
    rebuild.restore(db);
    db.run("DELETE FROM temp.vod_swap_changes");
}

// The digest of the count and one line per row over every written column but the generation,
// fields after '|' and text as UTF-8. The lines go straight into one block hashed when full,
// which is the same digest as hashing them one by one: a row costs no allocation, and
// libcrypto's SHA-1 (with the CPU's SHA instructions) is several times Qt's.
class FingerprintHash {
public:
    explicit FingerprintHash(qsizetype rows) : m_block(std::make_unique<char[]>(kBlock)) {
        m_len =
            size_t(std::to_chars(m_block.get(), m_block.get() + kBlock, int64_t(rows)).ptr - m_block.get());
    }
    void add(const VodCatalogRow& r) {
        field(r.id);
        field(r.sourceId);
        field(r.kind);
        field(r.origin);
        field(r.title);
        field(r.sortTitle);
        field(r.playUrl);
        field(r.subtitle);
        field(r.groupName);
        field(r.streamId);
        field(r.thumbnailUrl);
        field(r.posterUrl);
        field(r.backdropUrl);
        field(r.year);
        field(r.rating);
        field(r.popularity);
        field(r.tmdbId);
        field(r.imdbId);
        field(r.anilistId);
        field(r.tvdbId);
        field(r.detailsId);
        field(r.seriesId);
        field(r.serverItemId);
        field(std::optional<int64_t>(r.isAdult));
        field(r.extrasJson);
        room(1);
        m_block[m_len++] = '\n';
    }
    QString result() {
        flush();
        return m_hash.hex();
    }

private:
    static constexpr size_t kBlock = 64 * 1024;
    static constexpr size_t kNumberRoom = 1 + std::max(jsonbytes::kIntBound, jsonbytes::kDoubleBound);

    void flush() {
        if (m_len > 0) m_hash.addData(QByteArrayView(m_block.get(), qsizetype(m_len)));
        m_len = 0;
    }
    void room(size_t n) {
        if (m_len + n > kBlock) flush();
    }
    void bytes(const char* p, size_t n) {
        if (n > kBlock) {
            flush();
            m_hash.addData(QByteArrayView(p, qsizetype(n)));
            return;
        }
        room(n);
        std::memcpy(m_block.get() + m_len, p, n);
        m_len += n;
    }
    // '|' and the text as QString::toUtf8 writes it; ASCII, the usual text, is narrowed in place
    // (two branch-free loops, which the compiler vectorises).
    void field(QStringView v) {
        const size_t n = size_t(v.size());
        const char16_t* in = v.utf16();
        char16_t all = 0;
        for (size_t i = 0; i < n; ++i)
            all |= in[i];
        if (all < 0x80 && n < kBlock) {
            room(n + 1);
            char* out = m_block.get() + m_len;
            out[0] = '|';
            for (size_t i = 0; i < n; ++i)
                out[i + 1] = char(in[i]);
            m_len += n + 1;
            return;
        }
        bytes("|", 1);
        const QByteArray utf8 = v.toUtf8();
        bytes(utf8.constData(), size_t(utf8.size()));
    }
    void field(const QString& v) { field(QStringView(v)); }
    void field(const std::optional<QString>& v) {
        if (v)
            field(QStringView(*v));
        else
            bytes("|null", 5);
    }
    void field(const std::optional<int64_t>& v) {
        room(kNumberRoom);
        char* out = m_block.get() + m_len;
        *out++ = '|';
        out = v ? std::to_chars(out, out + jsonbytes::kIntBound, *v).ptr : jsonbytes::putLiteral(out, "null");
        m_len = size_t(out - m_block.get());
    }
    // A real as jsonDoubleText writes it.
    void field(const std::optional<double>& v) {
        if (v && !std::isfinite(*v)) {
            bytes("|", 1);
            std::string text;
            JsonWriter::appendDouble(text, *v);
            bytes(text.data(), text.size());
            return;
        }
        room(kNumberRoom);
        char* out = m_block.get() + m_len;
        *out++ = '|';
        out = v ? jsonbytes::putDouble(out, *v) : jsonbytes::putLiteral(out, "null");
        m_len = size_t(out - m_block.get());
    }

    Sha1 m_hash;
    std::unique_ptr<char[]> m_block;
    size_t m_len = 0;
};

// A first load into an empty catalogue, in one transaction: the rows go straight into vod_items,
// each written once, under the generation, with the indexes built once after them. The rows,
// rowids and conflict rule (a later row of an id wins and keeps the first one's rowid) are the
// staged path's. False, with nothing written, when the catalogue holds a row.
bool loadStraightIntoEmpty(SqliteDb& db, const QList<VodCatalogRow>& rows, const QString& sourceId,
                           int64_t generation, const QString& fp,
                           const std::function<void(qsizetype)>& inserted) {
    SqliteTransaction tx(db);
    if (!vod_sql::catalogueIsEmpty(db)) {
        tx.rollback();
        return false;
    }
    SqliteIndexRebuild rebuild;
    if (rows.size() >= kBulkRows) vod_sql::dropVodIndexes(db, rebuild);
    VodCatalogDb::insertRows(db, rows, generation, inserted);
    vod_sql::endStraightLoad(db, rebuild, sourceId, generation, fp, std::nullopt);
    tx.commitDeferringCheckpoint();
    return true;
}

void report(const VodProgressCallback& cb, const VodReplaceProgress& p) {
    if (cb) cb(p);
}

QCoro::Task<> progressiveReplace(std::shared_ptr<VodCatalogDb::State> state, QList<VodCatalogRow> rows,
                                 QString sourceId, VodProgressCallback onProgress) {
    auto conn = co_await vod_sql::database(state);
    const int64_t n = rows.size();
    if (rows.isEmpty()) {
        co_await conn->exec([sourceId](SqliteDb& db) {
            SqliteTransaction tx(db);
            vod_sql::emptySource(db, sourceId);
            tx.commit();
        });
        state->committed.remove(sourceId);
        report(onProgress, VodReplaceProgress::emptyDone());
        co_return;
    }
    const QString fp = co_await VodCatalogDb::vodContentFingerprintAsync(rows);
    const QString key = VodCatalogDb::sourceFpMetaKey(sourceId);
    const auto stored = co_await conn->run<std::optional<QString>>(
        [key](SqliteDb& db) { return vod_sql::kMeta.get(db, key); });
    if (stored && vod_sql::isFingerprint(*stored) && *stored == fp) {
        report(onProgress, {n, n, true});
        co_return;
    }
    // Upserts of the source made from here on are staged with the generation and survive.
    auto replace = std::make_shared<VodStreamingReplace>(state, sourceId, onProgress, nullptr);
    replace->noteExpectedTotal(n);
    const int64_t generation = replace->stagingGeneration();
    std::exception_ptr failure;
    try {
        // An upsert that comes first makes the catalogue non-empty: the streamed path then. The
        // progress of each slice reaches the loop before the end does.
        auto loop = std::make_shared<LoopContext>();
        auto inserted = [loop, onProgress, n](qsizetype count) {
            loop->post([onProgress, count, n] { report(onProgress, {count, n, false}); });
        };
        const bool loaded =
            co_await conn->run<bool>([rows, sourceId, generation, fp, inserted](SqliteDb& db) {
                return loadStraightIntoEmpty(db, rows, sourceId, generation, fp, inserted);
            });
        if (loaded) {
            vod_sql::checkpointAfterSwap(state);
            state->committed.insert(sourceId, generation);
            report(onProgress, {n, n, true});
            co_await replace->close();
            co_return;
        }
        // Over committed rows, the streamed replacement's path (the source's place in the chain
        // is held here already): a large set goes through the SQL writer, straight over the
        // committed rows when most of them change; a small one is staged in slices and swapped in.
        for (qsizetype start = 0; start < rows.size(); start += VodCatalogDb::kInsertSlice)
            co_await replace->addChunk(rows.mid(start, VodCatalogDb::kInsertSlice), n);
        co_await replace->finish(fp, n);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await replace->abort();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> chainedReplace(std::shared_ptr<VodCatalogDb::State> state, QList<VodCatalogRow> rows,
                             QString sourceId, VodProgressCallback onProgress) {
    auto mine = co_await vod_sql::enterReplaceChain(state, sourceId);
    std::exception_ptr failure;
    try {
        co_await progressiveReplace(state, std::move(rows), sourceId, std::move(onProgress));
    } catch (...) {
        failure = std::current_exception();
    }
    vod_sql::leaveReplaceChain(*state, sourceId, mine);
    if (failure) std::rethrow_exception(failure);
}

int64_t committedGenerationOn(SqliteDb& db, const QString& sourceId) {
    return db
        .queryValue("SELECT IFNULL(MAX(sync_generation), 0) AS g FROM vod_items WHERE source_id = ?",
                    {sourceId})
        .toInt();
}

} // namespace

void vod_sql::dropVodIndexes(SqliteDb& db, SqliteIndexRebuild& rebuild) {
    rebuild.dropIndexes(db, "vod_items");
    rebuild.dropFullTextTriggers(db, "vod_items", "vod_fts",
                                 {"vod_items_ai", "vod_items_ad", "vod_items_au"});
}

bool vod_sql::catalogueIsEmpty(SqliteDb& db) {
    return db.queryValue("SELECT 1 FROM vod_items LIMIT 1").isNull();
}

void vod_sql::endStraightLoad(SqliteDb& db, SqliteIndexRebuild& rebuild, const QString& sourceId,
                              int64_t generation, const QString& fingerprint,
                              const std::optional<QString>& bodyFingerprint) {
    rebuild.restore(db);
    db.run("DELETE FROM vod_items_staging WHERE source_id = ? AND sync_generation < ?",
           {sourceId, generation});
    if (isFingerprint(fingerprint)) kMeta.set(db, VodCatalogDb::sourceFpMetaKey(sourceId), fingerprint);
    if (bodyFingerprint && isFingerprint(*bodyFingerprint))
        kMeta.set(db, VodCatalogDb::sourceBodyFpMetaKey(sourceId), *bodyFingerprint);
}

namespace {

// Every column of a row but its id, found by its id, numbered as bindRow binds them.
const std::string& updateRowByIdSql() {
    static const std::string sql = [] {
        const QStringList columns = QString::fromLatin1(vod_sql::kColumns).split(QStringLiteral(", "));
        std::string set;
        for (qsizetype i = 1; i < columns.size(); ++i)
            set += (i > 1 ? ", " : "") + columns.at(i).toStdString() + " = ?" + std::to_string(i + 1);
        return "UPDATE vod_items SET " + set + " WHERE id = ?1";
    }();
    return sql;
}

} // namespace

bool vod_sql::replacesInBulk(SqliteDb& db, const QString& sourceId, int64_t generation,
                             const QList<VodCatalogRow>& firstBatch, int64_t expected) {
    if (firstBatch.isEmpty()) return false;
    // Rows an upsert staged into the generation before the writer took the lock: their place among
    // the delivered rows is their staging order, which only the staged path keeps.
    if (!db.queryValue("SELECT 1 FROM vod_items_staging WHERE sync_generation = ? LIMIT 1", {generation})
             .isNull())
        return false;
    const int64_t tableRows = db.queryValue("SELECT COUNT(*) FROM vod_items").toInt();
    const int64_t sourceRows =
        db.queryValue("SELECT COUNT(*) FROM vod_items WHERE source_id = ?", {sourceId}).toInt();
    int64_t changed = 0;
    auto st = db.prepare(std::string("SELECT ") + kColumns + " FROM vod_items WHERE id = ?");
    for (const VodCatalogRow& r : firstBatch) {
        st.bind(1, r.id);
        if (!st.step()) {
            ++changed; // a new row
        } else {
            VodCatalogRow committed = readRow(st);
            committed.syncGeneration = r.syncGeneration;
            if (!(committed == r)) ++changed;
        }
        st.reset();
    }
    // The swap's own test of a bulk change, with the batch's share of changed rows standing for
    // the whole delivery's.
    const int64_t staged = expected > 0 ? expected : std::max<int64_t>(sourceRows, firstBatch.size());
    const int64_t estimate = staged * changed / firstBatch.size();
    return estimate >= kBulkRows && 2 * estimate >= tableRows - sourceRows + staged;
}

void vod_sql::writeStraightOver(SqliteDb& db, const QList<VodCatalogRow>& rows, int64_t generation) {
    auto update = db.prepare(updateRowByIdSql());
    QList<VodCatalogRow> fresh;
    for (const VodCatalogRow& r : rows) {
        bindRow(update, r);
        update.bind(25, generation); // the generation column
        update.run();
        update.reset();
        if (db.changes() == 0) fresh.append(r);
    }
    // New rows wait in the staging table, in delivery order, for the end: the rowids they take
    // come after the vanished rows went.
    if (!fresh.isEmpty()) VodCatalogDb::insertStagedRows(db, fresh, generation);
}

void vod_sql::endStraightReplace(SqliteDb& db, SqliteIndexRebuild& rebuild, const QString& sourceId,
                                 int64_t generation, const QString& fingerprint,
                                 const std::optional<QString>& bodyFingerprint) {
    db.run("DELETE FROM vod_items WHERE source_id = ? AND sync_generation != ?", {sourceId, generation});
    db.run(insertStagedGenerationSql(), {generation});
    dropStaged(db, generation);
    endStraightLoad(db, rebuild, sourceId, generation, fingerprint, bodyFingerprint);
}

ZelvError vod_sql::incompleteRows(int64_t written, int64_t expected) {
    return ZelvError(u"On-demand rows incomplete: " + QString::number(written) + u" of " +
                     QString::number(expected) + u" were written.");
}

void vod_sql::swapIn(SqliteDb& db, const QString& sourceId, int64_t generation,
                     const std::optional<QString>& fp, const std::optional<QString>& bodyFp) {
    SqliteTransaction tx(db);
    mergeStaged(db, sourceId, generation);
    // When the staging table holds this generation only, it is emptied at once.
    const SqliteValue lowest = db.queryValue("SELECT MIN(sync_generation) FROM vod_items_staging");
    const SqliteValue highest = db.queryValue("SELECT MAX(sync_generation) FROM vod_items_staging");
    if (!lowest.isNull() && lowest.toInt() == generation && highest.toInt() == generation)
        db.run("DELETE FROM vod_items_staging");
    else // staged rows left behind by an earlier replacement of the source that never ended go too
        db.run("DELETE FROM vod_items_staging WHERE sync_generation = ? OR (source_id = ? AND "
               "sync_generation < ?)",
               {generation, sourceId, generation});
    if (fp && isFingerprint(*fp)) kMeta.set(db, VodCatalogDb::sourceFpMetaKey(sourceId), *fp);
    if (bodyFp && isFingerprint(*bodyFp)) kMeta.set(db, VodCatalogDb::sourceBodyFpMetaKey(sourceId), *bodyFp);
    tx.commitDeferringCheckpoint();
}

void vod_sql::stageBatch(SqliteDb& db, const QList<VodCatalogRow>& rows, std::optional<int64_t> generation) {
    SqliteTransaction tx(db);
    VodCatalogDb::insertStagedRows(db, rows, generation);
    tx.commitDeferringCheckpoint();
}

void vod_sql::dropStaged(SqliteDb& db, int64_t generation) {
    db.run("DELETE FROM vod_items_staging WHERE sync_generation = ?", {generation});
}

void vod_sql::emptySource(SqliteDb& db, const QString& sourceId) {
    db.run("DELETE FROM vod_items WHERE source_id = ?", {sourceId});
    db.run("DELETE FROM vod_items_staging WHERE source_id = ?", {sourceId});
    kMeta.set(db, VodCatalogDb::sourceFpMetaKey(sourceId), QStringLiteral("0"));
    kMeta.set(db, VodCatalogDb::sourceBodyFpMetaKey(sourceId), QStringLiteral("0"));
}

QCoro::Task<std::shared_ptr<Promise<>>> vod_sql::enterReplaceChain(std::shared_ptr<VodCatalogDb::State> state,
                                                                   QString sourceId) {
    auto previous = state->replaceChain.value(sourceId);
    auto mine = std::make_shared<Promise<>>();
    state->replaceChain.insert(sourceId, mine);
    if (previous) {
        try {
            co_await previous->future();
        } catch (...) {
            // A failed replacement does not block the next one.
        }
    }
    co_return mine;
}

void vod_sql::leaveReplaceChain(VodCatalogDb::State& state, const QString& sourceId,
                                const std::shared_ptr<Promise<>>& mine) {
    mine->complete();
    if (state.replaceChain.value(sourceId) == mine) state.replaceChain.remove(sourceId);
}

QCoro::Task<> VodCatalogDb::replaceSourceVod(QList<MediaItem> items, QString sourceId,
                                             VodProgressCallback onProgress) {
    auto rows = co_await buildRows(std::move(items), sourceId);
    co_await replaceSourceVodPacked(std::move(rows), sourceId, std::move(onProgress));
}

QCoro::Task<> VodCatalogDb::replaceSourceVodPacked(QList<VodCatalogRow> rows, QString sourceId,
                                                   VodProgressCallback onProgress) {
    return chainedReplace(m_state, std::move(rows), std::move(sourceId), std::move(onProgress));
}

namespace {

// The upsert of every writer of rows that only adds. Needs nothing of the database object once
// started: the connection is taken first (at once when it is open), so a write begun before the
// object is disposed still lands.
QCoro::Task<> upsertRowsOn(std::shared_ptr<VodCatalogDb::State> state, std::shared_ptr<SqliteConnection> conn,
                           QList<VodCatalogRow> rows) {
    if (rows.isEmpty()) co_return;
    // A source being replaced gets the row staged too, so it survives the swap.
    const QHash<QString, int64_t> inFlight = state->inFlight;
    co_await conn->exec([rows, inFlight](SqliteDb& db) mutable {
        SqliteTransaction tx(db);
        QHash<QString, int64_t> generations;
        QList<VodCatalogRow> staged;
        for (VodCatalogRow& r : rows) {
            if (r.sourceId.isEmpty()) continue;
            auto it = generations.find(r.sourceId);
            if (it == generations.end())
                it = generations.insert(r.sourceId, committedGenerationOn(db, r.sourceId));
            r.syncGeneration = *it;
            if (auto g = inFlight.constFind(r.sourceId); g != inFlight.cend()) {
                VodCatalogRow s = r;
                s.syncGeneration = *g;
                staged.append(std::move(s));
            }
        }
        VodCatalogDb::insertRows(db, rows);
        if (!staged.isEmpty()) VodCatalogDb::insertStagedRows(db, staged);
        tx.commit();
    });
}

QCoro::Task<> upsertItemsOn(std::shared_ptr<VodCatalogDb::State> state, QList<MediaItem> items) {
    if (items.isEmpty()) co_return;
    auto conn = co_await vod_sql::database(state);
    auto rows = co_await VodCatalogDb::buildRows(std::move(items));
    co_await upsertRowsOn(state, conn, std::move(rows));
}

QCoro::Task<> upsertPackedOn(std::shared_ptr<VodCatalogDb::State> state, QList<VodCatalogRow> rows) {
    if (rows.isEmpty()) co_return;
    auto conn = co_await vod_sql::database(state);
    co_await upsertRowsOn(state, conn, std::move(rows));
}

} // namespace

QCoro::Task<> VodCatalogDb::upsertItems(QList<MediaItem> items) {
    return upsertItemsOn(m_state, std::move(items));
}

QCoro::Task<> VodCatalogDb::upsertItemsPacked(QList<VodCatalogRow> rows) {
    return upsertPackedOn(m_state, std::move(rows));
}

QCoro::Task<> VodCatalogDb::upsertSourceGroupVod(QString groupName, QList<MediaItem> items,
                                                 QString sourceId) {
    auto state = m_state;
    auto conn = co_await vod_sql::database(state);
    auto rows = co_await buildRows(std::move(items), sourceId, groupName);
    const std::optional<int64_t> inFlight = state->inFlight.contains(sourceId)
                                                ? std::optional<int64_t>(state->inFlight.value(sourceId))
                                                : std::nullopt;
    co_await conn->exec([rows, groupName, sourceId, inFlight](SqliteDb& db) mutable {
        SqliteTransaction tx(db);
        const int64_t generation = committedGenerationOn(db, sourceId);
        for (VodCatalogRow& r : rows)
            r.syncGeneration = generation;
        db.run("DELETE FROM vod_items WHERE source_id = ? AND group_name = ?", {sourceId, groupName});
        VodCatalogDb::insertRows(db, rows);
        if (inFlight) {
            db.run("DELETE FROM vod_items_staging WHERE source_id = ? AND group_name = ? AND sync_generation "
                   "= ?",
                   {sourceId, groupName, *inFlight});
            for (VodCatalogRow& r : rows)
                r.syncGeneration = *inFlight;
            VodCatalogDb::insertStagedRows(db, rows);
        }
        tx.commit();
    });
}

QCoro::Task<> VodCatalogDb::deleteSource(QString sourceId) {
    auto state = m_state;
    auto conn = co_await vod_sql::database(state);
    co_await conn->exec([sourceId](SqliteDb& db) {
        SqliteTransaction tx(db);
        db.run("DELETE FROM vod_items WHERE source_id = ?", {sourceId});
        db.run("DELETE FROM vod_items_staging WHERE source_id = ?", {sourceId});
        db.run("DELETE FROM vod_meta WHERE key = ? OR key = ?",
               {VodCatalogDb::sourceFpMetaKey(sourceId), VodCatalogDb::sourceBodyFpMetaKey(sourceId)});
        tx.commit();
    });
    state->committed.remove(sourceId);
}

namespace {

uint64_t idHead(QStringView rest) {
    uint64_t head = 0;
    for (qsizetype i = 0; i < 4; ++i)
        head = (head << 16) | (i < rest.size() ? uint64_t(rest[i].unicode()) : 0);
    return head;
}

// UTF-16 unit order, as QStringView::compare.
int compareUnits(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    for (qsizetype i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

QString VodCatalogDb::vodContentFingerprint(const QList<VodCatalogRow>& rows) {
    if (rows.isEmpty()) return QStringLiteral("0");
    FingerprintHash hash(rows.size());
    for (const VodCatalogRow& r : rows)
        hash.add(r);
    return hash.result();
}

namespace {

QString fingerprintInIdOrder(const std::vector<const VodCatalogRow*>& rows) {
    if (rows.empty()) return QStringLiteral("0");
    // The ids of a list mostly share a long prefix ("xtream-vod-<source>-"): past it, the sort
    // compares only what differs, from a table of its own instead of the wide rows.
    QStringView prefix = rows.front()->id;
    for (const VodCatalogRow* r : rows) {
        qsizetype n = 0;
        const qsizetype most = std::min(prefix.size(), r->id.size());
        while (n < most && prefix[n] == r->id[n])
            ++n;
        prefix.truncate(n);
    }
    // The first four UTF-16 units of the rest, zero-padded, decide most comparisons in one step;
    // equal heads go on unit by unit, which is QStringView's order too.
    struct Key {
        uint64_t head;
        QStringView rest;
        size_t index;
    };
    std::vector<Key> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const QStringView rest = QStringView(rows[i]->id).sliced(prefix.size());
        order.push_back({idHead(rest), rest, i});
    }
    // Rows of one id keep their order, since the later one is the one stored.
    std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
        if (a.head != b.head) return a.head < b.head;
        const int c = compareUnits(a.rest, b.rest);
        return c != 0 ? c < 0 : a.index < b.index;
    });
    FingerprintHash hash(qsizetype(rows.size()));
    for (const Key& k : order)
        hash.add(*rows[k.index]);
    return hash.result();
}

} // namespace

QString VodCatalogDb::vodContentFingerprintInIdOrder(const QList<VodCatalogRow>& rows) {
    std::vector<const VodCatalogRow*> all;
    all.reserve(size_t(rows.size()));
    for (const VodCatalogRow& r : rows)
        all.push_back(&r);
    return fingerprintInIdOrder(all);
}

QString VodCatalogDb::vodChunksFingerprintInIdOrder(const std::vector<QList<VodCatalogRow>>& chunks) {
    std::vector<const VodCatalogRow*> all;
    for (const QList<VodCatalogRow>& chunk : chunks)
        for (const VodCatalogRow& r : chunk)
            all.push_back(&r);
    return fingerprintInIdOrder(all);
}

QCoro::Task<QString> VodCatalogDb::vodContentFingerprintAsync(QList<VodCatalogRow> rows) {
    if (rows.size() < kInsertSlice) co_return vodContentFingerprint(rows);
    // Hashing tens of thousands of rows held the loop for a tenth of a second even in slices: a
    // worker hashes them (the list is shared with it, never copied).
    co_return co_await runOnWorkerThread<QString>(
        [rows = std::move(rows)] { return vodContentFingerprint(rows); });
}

QCoro::Task<int64_t> VodCatalogDb::writeGenerationFor(QString sourceId) {
    auto state = m_state;
    auto conn = co_await vod_sql::database(state);
    const int64_t g =
        co_await conn->run<int64_t>([sourceId](SqliteDb& db) { return committedGenerationOn(db, sourceId); });
    state->committed.insert(sourceId, g);
    co_return g;
}

QCoro::Task<std::shared_ptr<VodStreamingReplace>>
VodCatalogDb::beginStreamingReplace(VodProgressCallback onProgress, QString sourceId) {
    auto state = m_state;
    auto mine = co_await vod_sql::enterReplaceChain(state, sourceId);
    co_return std::make_shared<VodStreamingReplace>(state, sourceId, std::move(onProgress), mine);
}

} // namespace zelv
