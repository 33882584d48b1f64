// Writes of the on-demand catalogue: replacements through staged generations, upserts,
// group replacements, deletion and the content fingerprint.

#include "base/json.h"
#include "services/storage/sqlite/sqlite_db.h"
#include "services/storage/sqlite/sqlite_transaction.h"
#include "services/storage/vod_catalog_db_p.h"
#include "services/storage/vod_streaming_replace.h"
#include "services/ui/ui_yield.h"

#include <QCryptographicHash>

namespace zelv {

namespace {

// IS NOT treats null as a value: null against "x" counts as a difference and null against null
// does not. With != either comparison would give null and a changed row could be skipped.
// sync_generation is absent, so a row that differs only in its generation is not rewritten here. A
// column added to the table belongs both here and in kUpsertSetAll, or a change in that column
// alone would not be written.
constexpr const char* kRowDiffers =
    "vod_items.source_id IS NOT excluded.source_id OR vod_items.kind IS NOT excluded.kind OR "
    "vod_items.origin IS NOT excluded.origin OR vod_items.title IS NOT excluded.title OR "
    "vod_items.sort_title IS NOT excluded.sort_title OR vod_items.play_url IS NOT excluded.play_url OR "
    "vod_items.subtitle IS NOT excluded.subtitle OR vod_items.group_name IS NOT excluded.group_name OR "
    "vod_items.stream_id IS NOT excluded.stream_id OR vod_items.thumbnail_url IS NOT excluded.thumbnail_url OR "
    "vod_items.poster_url IS NOT excluded.poster_url OR vod_items.backdrop_url IS NOT excluded.backdrop_url OR "
    "vod_items.year IS NOT excluded.year OR vod_items.rating IS NOT excluded.rating OR "
    "vod_items.popularity IS NOT excluded.popularity OR vod_items.tmdb_id IS NOT excluded.tmdb_id OR "
    "vod_items.imdb_id IS NOT excluded.imdb_id OR vod_items.anilist_id IS NOT excluded.anilist_id OR "
    "vod_items.tvdb_id IS NOT excluded.tvdb_id OR vod_items.details_id IS NOT excluded.details_id OR "
    "vod_items.series_id IS NOT excluded.series_id OR vod_items.server_item_id IS NOT excluded.server_item_id OR "
    "vod_items.is_adult IS NOT excluded.is_adult OR vod_items.extras_json IS NOT excluded.extras_json";

// Sets each compared column plus sync_generation; id is left out because it is the conflict key. A
// rewritten row takes the staged generation at once, so only rows skipped as equal need theirs
// raised afterwards.
constexpr const char* kUpsertSetAll =
    "source_id = excluded.source_id, kind = excluded.kind, origin = excluded.origin, title = excluded.title, "
    "sort_title = excluded.sort_title, play_url = excluded.play_url, subtitle = excluded.subtitle, "
    "group_name = excluded.group_name, stream_id = excluded.stream_id, thumbnail_url = excluded.thumbnail_url, "
    "poster_url = excluded.poster_url, backdrop_url = excluded.backdrop_url, year = excluded.year, "
    "rating = excluded.rating, popularity = excluded.popularity, tmdb_id = excluded.tmdb_id, "
    "imdb_id = excluded.imdb_id, anilist_id = excluded.anilist_id, tvdb_id = excluded.tvdb_id, "
    "details_id = excluded.details_id, series_id = excluded.series_id, server_item_id = excluded.server_item_id, "
    "is_adult = excluded.is_adult, sync_generation = excluded.sync_generation, extras_json = excluded.extras_json";

// The text is put together once, on first use. Rows are copied in the order they were staged, and
// the trailing WHERE turns a conflict on an equal row into no write at all.
const std::string& swapInsertSql() {
    static const std::string sql = std::string("INSERT INTO vod_items (") + vod_sql::kColumns + ") SELECT " +
                                   vod_sql::kColumns +
                                   " FROM vod_items_staging WHERE sync_generation = ? ORDER BY rowid "
                                   "ON CONFLICT(id) DO UPDATE SET " +
                                   kUpsertSetAll + " WHERE " + kRowDiffers;
    return sql;
}

// An absent value is written as "null" and an empty text as nothing after the bar, so a field
// going from absent to empty changes the fingerprint.
void addField(QByteArray& line, const std::optional<QString>& v) {
    line.append('|');
    if (v) line.append(v->toUtf8());
    else line.append("null");
}
// The explicit optional selects the overload above; passing v itself would call this function
// again without end.
void addField(QByteArray& line, const QString& v) { addField(line, std::optional<QString>(v)); }
void addField(QByteArray& line, const std::optional<int64_t>& v) {
    line.append('|');
    line.append(v ? QByteArray::number(qlonglong(*v)) : QByteArrayLiteral("null"));
}
void addField(QByteArray& line, const std::optional<double>& v) {
    line.append('|');
    line.append(v ? jsonDoubleText(*v).toUtf8() : QByteArrayLiteral("null"));
}

// One line per row over every written column but the generation.
QByteArray fingerprintLine(const VodCatalogRow& r) {
    // The order of the fields is part of the fingerprint. Moving, adding or dropping one changes
    // the result for any non-empty list, so stored fingerprints stop matching and each such source
    // is written in full at its next replacement.
    QByteArray line;
    line.reserve(256);
    addField(line, r.id);
    addField(line, r.sourceId);
    addField(line, r.kind);
    addField(line, r.origin);
    addField(line, r.title);
    addField(line, r.sortTitle);
    addField(line, r.playUrl);
    addField(line, r.subtitle);
    addField(line, r.groupName);
    addField(line, r.streamId);
    addField(line, r.thumbnailUrl);
    addField(line, r.posterUrl);
    addField(line, r.backdropUrl);
    addField(line, r.year);
    addField(line, r.rating);
    addField(line, r.popularity);
    addField(line, r.tmdbId);
    addField(line, r.imdbId);
    addField(line, r.anilistId);
    addField(line, r.tvdbId);
    addField(line, r.detailsId);
    addField(line, r.seriesId);
    addField(line, r.serverItemId);
    addField(line, std::optional<int64_t>(r.isAdult));
    addField(line, r.extrasJson);
    line.append('\n');
    return line;
}

void report(const VodProgressCallback& cb, const VodReplaceProgress& p) {
    if (cb) cb(p);
}

// Has three outcomes: an empty list clears the source, an unchanged list writes nothing, and
// otherwise the rows are staged slice by slice and swapped in at the end. Until the swap,
// vod_items still holds the old rows. It expects the caller to hold the source's place in the
// replace chain, as chainedReplace does.
QCoro::Task<> progressiveReplace(std::shared_ptr<VodCatalogDb::State> state, QList<VodCatalogRow> rows,
                                 QString sourceId, VodProgressCallback onProgress) {
    auto conn = co_await vod_sql::database(state);
    const int64_t n = rows.size();
    if (rows.isEmpty()) {
        auto pending23 = conn->exec([sourceId](SqliteDb& db) {
            SqliteTransaction tx(db);
            vod_sql::emptySource(db, sourceId);
            tx.commit();
        });
        co_await std::move(pending23);
        // Runs only after the delete has gone through; if that throws, the remembered generation
        // stays.
        state->committed.remove(sourceId);
        report(onProgress, VodReplaceProgress::emptyDone());
        co_return;
    }
    // Computed before anything is staged, so a refresh with the same content costs one hash and
    // one read.
    const QString fp = co_await VodCatalogDb::vodContentFingerprintAsync(rows);
    const QString key = VodCatalogDb::sourceFpMetaKey(sourceId);
    auto pending24 = conn->run<std::optional<QString>>([key](SqliteDb& db) { return vod_sql::getMetaOn(db, key); });
    const auto stored =
        co_await std::move(pending24);
    // After emptySource the stored value is "0", which can't equal the hash of a non-empty list,
    // so the first refill of an emptied source is always written.
    if (stored && vod_sql::isFingerprint(*stored) && *stored == fp) {
        report(onProgress, {n, n, true});
        co_return;
    }
    const int64_t generation = VodCatalogDb::nextGeneration();
    // From here on upsertItemsPacked and upsertSourceGroupVod see the generation and write their
    // rows to the staging table too. Without the entry, a row upserted between two slices would be
    // deleted by the swap when the new list lacks its id.
    state->inFlight.insert(sourceId, generation);
    bool swapped = false;
    std::exception_ptr failure;
    try {
        for (qsizetype start = 0; start < rows.size(); start += VodCatalogDb::kInsertSlice) {
            // mid() stops at the end of the list, so the last slice may be shorter: were the slice
            // size 1000, 2500 rows would go as 1000, 1000 and 500. Each slice has its own
            // transaction, which lets other database work in between them.
            QList<VodCatalogRow> slice = rows.mid(start, VodCatalogDb::kInsertSlice);
            for (VodCatalogRow& r : slice) r.syncGeneration = generation;
            auto pending25 = conn->exec([slice](SqliteDb& db) {
                SqliteTransaction tx(db);
                VodCatalogDb::insertStagedRows(db, slice);
                tx.commit();
            });
            co_await std::move(pending25);
            // The last slice already reports n of n, but the done flag stays false until the swap
            // has succeeded.
            report(onProgress, {start + slice.size(), n, false});
            co_await pumpUi();
        }
        auto pending26 = conn->exec([sourceId, generation, fp](SqliteDb& db) {
            vod_sql::swapIn(db, sourceId, generation, fp, std::nullopt);
        });
        co_await std::move(pending26);
        // Set straight after the swap, which has emptied the staging rows of this generation. If
        // the progress callback throws later, there is nothing to drop, though the caller still
        // gets that exception.
        swapped = true;
        state->committed.insert(sourceId, generation);
        report(onProgress, {n, n, true});
    } catch (...) {
        // C++ allows no co_await inside a catch handler, so the exception is kept and the clean-up
        // runs below.
        failure = std::current_exception();
    }
    // Removes the entry only while it still holds this run's generation, so another run's entry is
    // left alone.
    if (state->inFlight.value(sourceId) == generation) state->inFlight.remove(sourceId);
    if (failure) {
        if (!swapped) {
            try {
                // An error while dropping is swallowed so that the caller gets the first failure.
                // Rows left behind are cleared by the source's next swap or when it is emptied.
                auto pending27 = conn->exec([generation](SqliteDb& db) { vod_sql::dropStaged(db, generation); });
                co_await std::move(pending27);
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
}

// Waits for the source's turn, runs the replacement and gives the turn up on success and failure
// alike. If a failure skipped leaveReplaceChain, the promise would stay open and later
// replacements of the source would wait on it.
QCoro::Task<> chainedReplace(std::shared_ptr<VodCatalogDb::State> state, QList<VodCatalogRow> rows, QString sourceId,
                             VodProgressCallback onProgress) {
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

// MAX over no rows is null, so a source without rows gives 0. Upserts stamp their rows with this
// number to join the generation already in the table.
int64_t committedGenerationOn(SqliteDb& db, const QString& sourceId) {
    return db.queryValue("SELECT IFNULL(MAX(sync_generation), 0) AS g FROM vod_items WHERE source_id = ?", {sourceId})
        .toInt();
}

} // namespace

// The whole exchange is one transaction. With a, b and d in the table and a changed b, a new c and
// an equal d staged, a is deleted, b updated, c inserted, and d gets only the new generation.
void vod_sql::swapIn(SqliteDb& db, const QString& sourceId, int64_t generation, const std::optional<QString>& fp,
                     const std::optional<QString>& bodyFp) {
    SqliteTransaction tx(db);
    // Must run before the staging rows are deleted, since it reads their ids. Rows whose id stays
    // are kept and updated in place.
    db.run("DELETE FROM vod_items WHERE source_id = ? AND id NOT IN "
           "(SELECT id FROM vod_items_staging WHERE sync_generation = ?)",
           {sourceId, generation});
    // The conflict is on id alone, so a staged id that belongs to another source moves that row to
    // this one.
    db.run(swapInsertSql(), {generation});
    // Catches the rows the upsert skipped as equal. Without it, a replacement that changed no row
    // would leave committedGenerationOn answering the old generation.
    db.run("UPDATE vod_items SET sync_generation = ? WHERE source_id = ? AND sync_generation != ?",
           {generation, sourceId, generation});
    // Staged rows left behind by an earlier replacement of the source that never ended go too.
    db.run("DELETE FROM vod_items_staging WHERE sync_generation = ? OR (source_id = ? AND sync_generation < ?)",
           {generation, sourceId, generation});
    // Written in the same transaction as the rows, so a stored fingerprint can't describe rows
    // that were never committed.
    if (fp && isFingerprint(*fp)) setMetaOn(db, VodCatalogDb::sourceFpMetaKey(sourceId), *fp);
    if (bodyFp && isFingerprint(*bodyFp)) setMetaOn(db, VodCatalogDb::sourceBodyFpMetaKey(sourceId), *bodyFp);
    tx.commit();
}

void vod_sql::dropStaged(SqliteDb& db, int64_t generation) {
    db.run("DELETE FROM vod_items_staging WHERE sync_generation = ?", {generation});
}

// Opens no transaction itself; the caller wraps it so that the two deletes and the two
// fingerprints take effect together. The "0" is what vodContentFingerprint gives for an empty
// list.
void vod_sql::emptySource(SqliteDb& db, const QString& sourceId) {
    db.run("DELETE FROM vod_items WHERE source_id = ?", {sourceId});
    db.run("DELETE FROM vod_items_staging WHERE source_id = ?", {sourceId});
    setMetaOn(db, VodCatalogDb::sourceFpMetaKey(sourceId), QStringLiteral("0"));
    setMetaOn(db, VodCatalogDb::sourceBodyFpMetaKey(sourceId), QStringLiteral("0"));
}

// Queues the replacements of one source through promises: each caller waits for the promise of the
// one before it. If A runs and B and then C arrive, B waits for A and C waits for B. The caller
// must hand the returned promise to leaveReplaceChain or to an owner that completes it.
QCoro::Task<std::shared_ptr<Promise<>>> vod_sql::enterReplaceChain(std::shared_ptr<VodCatalogDb::State> state,
                                                                   QString sourceId) {
    auto previous = state->replaceChain.value(sourceId);
    auto mine = std::make_shared<Promise<>>();
    // Stored before the wait. If it were stored afterwards, B and C could both find A's promise
    // and then run at the same time.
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
    // The entry is removed only when nobody has queued behind. If B waits for A, the map already
    // holds B's promise, and removing it would let C start beside B.
    if (state.replaceChain.value(sourceId) == mine) state.replaceChain.remove(sourceId);
}

// The rows are built before the chain is entered, so two calls for one source queue in the order
// in which their rows are ready, not in the order of the calls.
QCoro::Task<> VodCatalogDb::replaceSourceVod(QList<MediaItem> items, QString sourceId, VodProgressCallback onProgress) {
    auto rows = co_await buildRows(std::move(items), sourceId);
    co_await replaceSourceVodPacked(std::move(rows), sourceId, std::move(onProgress));
}

// Not a coroutine itself: it hands the shared state to chainedReplace, which no longer needs this
// object while it runs.
QCoro::Task<> VodCatalogDb::replaceSourceVodPacked(QList<VodCatalogRow> rows, QString sourceId,
                                                   VodProgressCallback onProgress) {
    return chainedReplace(m_state, std::move(rows), std::move(sourceId), std::move(onProgress));
}

QCoro::Task<> VodCatalogDb::upsertItems(QList<MediaItem> items) {
    auto rows = co_await buildRows(std::move(items));
    co_await upsertItemsPacked(std::move(rows));
}

// Inserts or updates single rows without removing others, stamped with their source's committed
// generation.
QCoro::Task<> VodCatalogDb::upsertItemsPacked(QList<VodCatalogRow> rows) {
    if (rows.isEmpty()) co_return;
    // Holds the shared state in the coroutine, so nothing after the first suspension reads a
    // member of this object.
    auto state = m_state;
    auto conn = co_await vod_sql::database(state);
    // A source being replaced gets the row staged too, so it survives the swap.
    const QHash<QString, int64_t> inFlight = state->inFlight;
    auto pending28 = conn->exec([rows, inFlight](SqliteDb& db) mutable {
        SqliteTransaction tx(db);
        QHash<QString, int64_t> generations;
        QList<VodCatalogRow> staged;
        for (VodCatalogRow& r : rows) {
            // A row without a source keeps the generation it came with and is still inserted, but
            // it is never staged.
            if (r.sourceId.isEmpty()) continue;
            auto it = generations.find(r.sourceId);
            // The generation is looked up once per source: 500 rows of two sources cost two
            // queries.
            if (it == generations.end()) it = generations.insert(r.sourceId, committedGenerationOn(db, r.sourceId));
            r.syncGeneration = *it;
            if (auto g = inFlight.constFind(r.sourceId); g != inFlight.cend()) {
                VodCatalogRow s = r;
                s.syncGeneration = *g;
                staged.append(std::move(s));
            }
        }
        // The live and the staged copy, which differ only in generation, are written in one
        // transaction, so a failure can't leave one without the other.
        VodCatalogDb::insertRows(db, rows);
        if (!staged.isEmpty()) VodCatalogDb::insertStagedRows(db, staged);
        tx.commit();
    });
    co_await std::move(pending28);
}

// Replaces one group of a source: its old rows are deleted and the new ones inserted in one
// transaction. An empty item list therefore just empties the group.
QCoro::Task<> VodCatalogDb::upsertSourceGroupVod(QString groupName, QList<MediaItem> items, QString sourceId) {
    auto state = m_state;
    auto conn = co_await vod_sql::database(state);
    auto rows = co_await buildRows(std::move(items), sourceId, groupName);
    // Read after buildRows has finished, so a replacement that began or ended while the rows were
    // being built is seen correctly.
    const std::optional<int64_t> inFlight =
        state->inFlight.contains(sourceId) ? std::optional<int64_t>(state->inFlight.value(sourceId)) : std::nullopt;
    auto pending29 = conn->exec([rows, groupName, sourceId, inFlight](SqliteDb& db) mutable {
        SqliteTransaction tx(db);
        const int64_t generation = committedGenerationOn(db, sourceId);
        for (VodCatalogRow& r : rows) r.syncGeneration = generation;
        db.run("DELETE FROM vod_items WHERE source_id = ? AND group_name = ?", {sourceId, groupName});
        VodCatalogDb::insertRows(db, rows);
        if (inFlight) {
            // Repeats the exchange on the rows staged so far. Otherwise the swap would bring back
            // staged rows of the old group and delete new rows it doesn't know.
            db.run("DELETE FROM vod_items_staging WHERE source_id = ? AND group_name = ? AND sync_generation = ?",
                   {sourceId, groupName, *inFlight});
            // The same list is stamped again, so this has to follow the insert into the live
            // table.
            for (VodCatalogRow& r : rows) r.syncGeneration = *inFlight;
            VodCatalogDb::insertStagedRows(db, rows);
        }
        tx.commit();
    });
    co_await std::move(pending29);
}

// Unlike emptySource, this removes the two fingerprint keys instead of setting them to "0", so
// nothing of the source is left in vod_meta under them.
QCoro::Task<> VodCatalogDb::deleteSource(QString sourceId) {
    auto state = m_state;
    auto conn = co_await vod_sql::database(state);
    auto pending30 = conn->exec([sourceId](SqliteDb& db) {
        SqliteTransaction tx(db);
        db.run("DELETE FROM vod_items WHERE source_id = ?", {sourceId});
        db.run("DELETE FROM vod_items_staging WHERE source_id = ?", {sourceId});
        db.run("DELETE FROM vod_meta WHERE key = ? OR key = ?",
               {VodCatalogDb::sourceFpMetaKey(sourceId), VodCatalogDb::sourceBodyFpMetaKey(sourceId)});
        tx.commit();
    });
    co_await std::move(pending30);
    state->committed.remove(sourceId);
}

// Hashes the row count and then one line per row in list order, so the same rows in another order
// give another fingerprint. The result is 40 hex digits, or "0" for an empty list.
QString VodCatalogDb::vodContentFingerprint(const QList<VodCatalogRow>& rows) {
    if (rows.isEmpty()) return QStringLiteral("0");
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(rows.size()));
    for (const VodCatalogRow& r : rows) hash.addData(fingerprintLine(r));
    return QString::fromLatin1(hash.result().toHex());
}

// Must feed the hash the same bytes as vodContentFingerprint, or the answer would depend on the
// path taken. Short lists, the empty one included, go straight to that function.
QCoro::Task<QString> VodCatalogDb::vodContentFingerprintAsync(QList<VodCatalogRow> rows) {
    if (rows.size() < kInsertSlice) co_return vodContentFingerprint(rows);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(rows.size()));
    SliceWatch watch;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        hash.addData(fingerprintLine(rows.at(i)));
        // Pausing between rows can't alter the result, because the coroutine hashes its own copy
        // of the list.
        if (isSliceCheckpoint(i, 127)) co_await yieldUiIfDue(watch, QStringLiteral("vod-fingerprint"));
    }
    co_return QString::fromLatin1(hash.result().toHex());
}

// Reads the generation from the table and refreshes the remembered one with it; a source without
// rows gives 0.
QCoro::Task<int64_t> VodCatalogDb::writeGenerationFor(QString sourceId) {
    auto state = m_state;
    auto conn = co_await vod_sql::database(state);
    auto pending31 = conn->run<int64_t>([sourceId](SqliteDb& db) { return committedGenerationOn(db, sourceId); });
    const int64_t g =
        co_await std::move(pending31);
    state->committed.insert(sourceId, g);
    co_return g;
}

// Waits its turn like chainedReplace, then gives its promise to the returned object. Later
// replacements of the source wait until that promise is completed.
QCoro::Task<std::shared_ptr<VodStreamingReplace>> VodCatalogDb::beginStreamingReplace(VodProgressCallback onProgress,
                                                                                      QString sourceId) {
    auto state = m_state;
    auto mine = co_await vod_sql::enterReplaceChain(state, sourceId);
    co_return std::make_shared<VodStreamingReplace>(state, sourceId, std::move(onProgress), mine);
}

} // namespace zelv
