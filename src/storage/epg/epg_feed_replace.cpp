#include "storage/epg/epg_feed_replace.h"

#include "base/log_hook.h"
#include "base/text.h"
#include "foundation/async/ui_yield.h"
#include "storage/epg/epg_program_db_p.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_transaction.h"

#include <algorithm>
#include <utility>

namespace zelv {

namespace {

constexpr const char* kWriterCache = "PRAGMA cache_size=-131072";
// The commit leaves the feed in the log; checkpointAfter copies it into the file.
constexpr const char* kWriterNoAutoCheckpoint = "PRAGMA wal_autocheckpoint=0";

constexpr const char* kStageTables =
    "CREATE TEMP TABLE IF NOT EXISTS epg_stage_programs (channel_id TEXT NOT NULL, start_ms INTEGER NOT "
    "NULL, "
    "end_ms INTEGER NOT NULL, title TEXT NOT NULL, description TEXT, image_url TEXT, catchup_id TEXT, "
    "has_archive INTEGER NOT NULL DEFAULT 0);"
    "CREATE TEMP TABLE IF NOT EXISTS epg_stage_channels (exact_id TEXT PRIMARY KEY NOT NULL, "
    "display_name TEXT NOT NULL);"
    "CREATE TEMP TABLE IF NOT EXISTS epg_stage_titles (title TEXT PRIMARY KEY NOT NULL, id INTEGER NOT NULL);"
    "DELETE FROM temp.epg_stage_programs;"
    "DELETE FROM temp.epg_stage_channels;";

// Staged rows go in by channel and start, so both indexes of the table grow in order; among
// identical programmes the first one staged wins, as with insertPrograms. Rows staged in that
// order already are copied as they are: the same rows in the same order, without the sort. Each
// staged title's id is mapped beforehand (mapStagedTitles).
constexpr const char* kSwapProgramsSorted =
    "INSERT OR IGNORE INTO epg_programs (feed_url, channel_id, start_ms, end_ms, title, description, "
    "image_url, catchup_id, has_archive, title_id) SELECT ?, s.channel_id, s.start_ms, s.end_ms, s.title, "
    "s.description, s.image_url, s.catchup_id, s.has_archive, (SELECT t.id FROM temp.epg_stage_titles AS t "
    "WHERE t.title = s.title) FROM temp.epg_stage_programs AS s ORDER BY s.rowid";
constexpr const char* kSwapPrograms =
    "INSERT OR IGNORE INTO epg_programs (feed_url, channel_id, start_ms, end_ms, title, description, "
    "image_url, catchup_id, has_archive, title_id) SELECT ?, s.channel_id, s.start_ms, s.end_ms, s.title, "
    "s.description, s.image_url, s.catchup_id, s.has_archive, (SELECT t.id FROM temp.epg_stage_titles AS t "
    "WHERE t.title = s.title) FROM temp.epg_stage_programs AS s ORDER BY s.channel_id, s.start_ms, s.rowid";

// Each distinct staged title → the id of its folded form (inside the swap's transaction).
void mapStagedTitles(SqliteDb& db, epg_sql::EpgTitleIds& titles) {
    db.exec("DELETE FROM temp.epg_stage_titles");
    auto distinct = db.prepare("SELECT DISTINCT title FROM temp.epg_stage_programs");
    auto map = db.prepare("INSERT INTO temp.epg_stage_titles (title, id) VALUES (?, ?)");
    while (distinct.step()) {
        const QString title = distinct.columnValue(0).textForm();
        map.bind(1, title).bind(2, titles.idOf(db, title));
        map.run();
        map.reset();
    }
}

// Whether the table holds rows of feeds other than ?1 (two probes of the feed index).
constexpr const char* kProgramsOfOtherFeeds =
    "SELECT EXISTS (SELECT 1 FROM epg_programs WHERE feed_url < ?1) OR "
    "EXISTS (SELECT 1 FROM epg_programs WHERE feed_url > ?1)";
constexpr const char* kChannelsOfOtherFeeds =
    "SELECT EXISTS (SELECT 1 FROM epg_channels WHERE feed_url < ?1) OR "
    "EXISTS (SELECT 1 FROM epg_channels WHERE feed_url > ?1)";

// The order SQLite compares texts in (their UTF-8 bytes, so code points), or nullopt where a
// surrogate makes the two differ and the UTF-8 form could be lossy.
std::optional<int> textOrder(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y) continue;
        if (QChar::isSurrogate(x) || QChar::isSurrogate(y)) return std::nullopt;
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr const char* kDirectInsert =
    "INSERT OR IGNORE INTO epg_programs (feed_url, channel_id, start_ms, end_ms, title, description, "
    "image_url, catchup_id, has_archive, title_id) VALUES ";
constexpr const char* kStageInsert =
    "INSERT INTO temp.epg_stage_programs (channel_id, start_ms, end_ms, title, description, image_url, "
    "catchup_id, has_archive) VALUES ";
constexpr const char* kMoveToStage =
    "INSERT INTO temp.epg_stage_programs (channel_id, start_ms, end_ms, title, description, image_url, "
    "catchup_id, has_archive) SELECT channel_id, start_ms, end_ms, title, description, image_url, "
    "catchup_id, has_archive FROM epg_programs WHERE feed_url = ? ORDER BY rowid";

constexpr const char* kSwapChannels =
    "INSERT OR REPLACE INTO epg_channels (feed_url, exact_id, display_name) SELECT ?, exact_id, display_name "
    "FROM temp.epg_stage_channels";

// The committed feed's pages go from the log into the file on the writer's own thread, after the
// copy queued before it, while the loop goes on to the next feed. A copy that cannot finish (a
// reader holds an older snapshot) leaves the rest to the next one or to the last close.
// Never fails: whoever waits for it goes on either way.
QCoro::Task<> checkpointAfter(std::optional<SharedTask<>> before, std::shared_ptr<SqliteConnection> writer) {
    if (before) co_await before->future();
    try {
        co_await checkpointPassive(std::move(writer));
    } catch (const std::exception& e) {
        logW(u"epg", u"guide checkpoint: " + QString::fromUtf8(e.what()));
    } catch (...) {
        logW(u"epg", QStringLiteral("guide checkpoint failed"));
    }
}

} // namespace

// The writer's side of one replacement (read and written on the writer only). Rows that come by
// channel and start go straight into epg_programs inside one write transaction, begun at the
// first of them with the feed's old programmes deleted: readers see the old guide until it
// commits, and each row is written once instead of staged and copied. The first row out of that
// order sends the rest through the temporary table, those written so far moved there first, and
// finish sorts them in as before.
struct EpgFeedReplace::StageOrder {
    bool sorted = true;
    bool any = false;
    QString lastChannel;
    int64_t lastStart = 0;
    bool open = false;                          // the write transaction holding the feed's new programmes
    bool direct = true;                         // the programmes so far went into epg_programs
    bool titleIndexDropped = false;             // made again in one pass before the commit
    std::optional<epg_sql::EpgTitleIds> titles; // of the open transaction

    void note(const QList<EpgProgramRow>& rows, qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i) {
            const EpgProgramRow& r = rows.at(i);
            if (!sorted) return;
            if (any) {
                const std::optional<int> order = textOrder(lastChannel, r.channelId);
                sorted = order && (*order < 0 || (*order == 0 && lastStart <= r.startMs));
            }
            any = true;
            lastChannel = r.channelId;
            lastStart = r.startMs;
        }
    }

    void begin(SqliteDb& db, const QString& url) {
        db.prepare("BEGIN IMMEDIATE").run();
        open = true;
        titles.emplace();
        clearOldRows(db, url);
    }

    // The feed's old programmes go. A feed alone in its table goes whole: SQLite then frees its
    // pages instead of removing every row from each index; its title index is made once from
    // the new rows, sorted, instead of taking them one by one in title order; and its titles go
    // with it, so the new ones are numbered without looking any up.
    void clearOldRows(SqliteDb& db, const QString& url) {
        if (db.queryValue(kProgramsOfOtherFeeds, {url}).toInt() != 0) {
            db.run("DELETE FROM epg_programs WHERE feed_url = ?", {url});
            return;
        }
        db.exec("DELETE FROM epg_programs");
        db.exec("DELETE FROM epg_titles");
        titles->tableEmptied();
        db.exec("DROP INDEX IF EXISTS idx_epg_prog_title");
        titleIndexDropped = true;
    }

    // Every title in the table is one a programme names: it was emptied, then only the titles
    // of programmes written directly went in (a row ignored as a duplicate has the title of the
    // one kept: the title is part of the key).
    bool everyTitleUsed() const { return titles && titles->isTableEmptied() && direct; }

    // Before anything reads programmes by title again (the unused titles' removal does).
    void restoreTitleIndex(SqliteDb& db) {
        if (!titleIndexDropped) return;
        db.exec(epg_sql::kTitleIndex);
        titleIndexDropped = false;
    }

    void add(SqliteDb& db, const QString& url, const QList<EpgProgramRow>& rows, qsizetype from,
             qsizetype count) {
        note(rows, from, count);
        if (direct && sorted) {
            if (!open) begin(db, url);
            epg_sql::insertProgramRows(db, kDirectInsert, url, &*titles, rows, from, count);
            return;
        }
        if (direct && open) {
            db.run(kMoveToStage, {url});
            db.run("DELETE FROM epg_programs WHERE feed_url = ?", {url});
        }
        direct = false;
        // Only the temporary tables are written: no lock on the file is taken.
        std::optional<SqliteTransaction> tx;
        if (!open) tx.emplace(db, SqliteTransaction::Mode::Deferred);
        epg_sql::insertProgramRows(db, kStageInsert, std::nullopt, nullptr, rows, from, count);
        if (tx) tx->commit();
    }

    void rollback(SqliteDb& db) {
        if (db.inTransaction()) db.exec("ROLLBACK");
        open = false;
        titleIndexDropped = false; // back with the rollback
        titles.reset();
    }
};

EpgFeedReplace::EpgFeedReplace(std::shared_ptr<EpgProgramDb::State> db, QString feedUrl,
                               std::shared_ptr<SqliteConnection> writer)
    : m_db(std::move(db)), m_feedUrl(std::move(feedUrl)), m_writer(std::move(writer)),
      m_order(std::make_shared<StageOrder>()) {}

EpgFeedReplace::~EpgFeedReplace() = default; // the writer's temporary tables go with it

QCoro::Task<std::shared_ptr<EpgFeedReplace>> EpgFeedReplace::start(std::shared_ptr<EpgProgramDb::State> db,
                                                                   QString feedUrl) {
    auto writer = co_await SqliteConnection::openPrivate(db->path, epg_sql::openOptions());
    // A feed's new rows and index entries stay in the writer's cache until the commit, instead
    // of spilling to the log mid-transaction and being read back for the next inserts.
    co_await writer->exec([](SqliteDb& sql) {
        sql.exec(kWriterCache);
        sql.queryValue(kWriterNoAutoCheckpoint);
        sql.exec(kStageTables);
    });
    co_return std::shared_ptr<EpgFeedReplace>(new EpgFeedReplace(std::move(db), std::move(feedUrl), writer));
}

void EpgFeedReplace::requireOpen() const {
    if (m_db->disposed) throw ZelvError(QStringLiteral("The programme guide is closed."));
    if (m_closed) throw ZelvError(QStringLiteral("The guide feed replacement has ended."));
}

QCoro::Task<> EpgFeedReplace::addPrograms(QList<EpgProgramRow> rows) {
    const qsizetype n = rows.size();
    co_await addPrograms(std::move(rows), 0, n);
}

QCoro::Task<> EpgFeedReplace::addPrograms(QList<EpgProgramRow> rows, qsizetype from, qsizetype count) {
    requireOpen();
    from = std::clamp<qsizetype>(from, 0, rows.size());
    count = std::clamp<qsizetype>(count, 0, rows.size() - from);
    if (count == 0) co_return;
    auto self = shared_from_this();
    QCoro::Task<> job =
        m_writer->exec([rows = std::move(rows), from, count, order = m_order, url = m_feedUrl](SqliteDb& db) {
            order->add(db, url, rows, from, count);
        });
    // Staged while the caller prepares the next rows: this call waits for the rows before.
    std::optional<QCoro::Task<>> previous = std::exchange(m_staging, std::move(job));
    m_programs += count;
    if (previous) co_await std::move(*previous);
    co_await pumpUi(QStringLiteral("epg-insert"));
}

QCoro::Task<> EpgFeedReplace::addChannels(EpgChannelNames names) {
    requireOpen();
    EpgChannelNames kept;
    kept.reserve(names.size());
    for (const auto& [rawId, rawName] : names) {
        QString id = text::trim(rawId);
        QString name = text::trim(rawName);
        if (!id.isEmpty() && !name.isEmpty()) kept.append({std::move(id), std::move(name)});
    }
    if (kept.isEmpty()) co_return;
    auto self = shared_from_this();
    const int64_t n = kept.size();
    co_await m_writer->exec([kept = std::move(kept), order = m_order](SqliteDb& db) {
        std::optional<SqliteTransaction> tx;
        if (!order->open) tx.emplace(db, SqliteTransaction::Mode::Deferred);
        auto st = db.prepare(
            "INSERT OR REPLACE INTO temp.epg_stage_channels (exact_id, display_name) VALUES (?, ?)");
        for (const auto& [id, name] : kept) {
            st.bind(1, id).bind(2, name);
            st.run();
            st.reset();
        }
        if (tx) tx->commit();
    });
    m_channels += n;
    co_await pumpUi(QStringLiteral("epg-channels"));
}

QCoro::Task<bool> EpgFeedReplace::finish(std::optional<int64_t> programCount) {
    requireOpen();
    auto self = shared_from_this();
    if (m_programs == 0 && m_channels == 0) {
        co_await abort();
        co_return false;
    }
    std::optional<QCoro::Task<>> staging = std::exchange(m_staging, std::nullopt);
    if (staging) co_await std::move(*staging);
    const QString url = m_feedUrl;
    const int64_t count = programCount.value_or(m_programs);
    const int64_t nowMs = m_db->clock->nowUtc().micros() / 1000;
    auto pending = m_writer->exec([url, count, nowMs, order = m_order](SqliteDb& db) {
        std::optional<SqliteTransaction> tx;
        if (!order->open) tx.emplace(db);
        try {
            if (!order->open || !order->direct) {
                // The feed's programmes that went in directly are in the stage table by now.
                if (!order->titles) order->titles.emplace();
                if (!order->open) order->clearOldRows(db, url);
                mapStagedTitles(db, *order->titles);
                db.run(order->sorted ? kSwapProgramsSorted : kSwapPrograms, {url});
            }
            order->restoreTitleIndex(db);
            // The feed's old titles that no programme names any more.
            if (!order->everyTitleUsed()) epg_sql::dropUnusedTitles(db);
            if (db.queryValue(kChannelsOfOtherFeeds, {url}).toInt() != 0)
                db.run("DELETE FROM epg_channels WHERE feed_url = ?", {url});
            else
                db.exec("DELETE FROM epg_channels");
            db.run(kSwapChannels, {url});
            db.run("INSERT OR REPLACE INTO epg_feeds (url, program_count, applied_at_ms) VALUES (?, ?, ?)",
                   {url, count, nowMs});
            if (tx) {
                tx->commit();
            } else {
                db.exec("COMMIT");
                order->open = false;
            }
            order->titles.reset();
        } catch (...) {
            if (!tx) order->rollback(db);
            order->titleIndexDropped = false;
            order->titles.reset();
            throw;
        }
        db.exec("DELETE FROM temp.epg_stage_programs; DELETE FROM temp.epg_stage_channels;");
    });
    std::exception_ptr failure;
    try {
        co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    m_closed = true;
    if (!failure)
        m_db->checkpoint.emplace(checkpointAfter(std::exchange(m_db->checkpoint, std::nullopt), m_writer));
    m_writer.reset();
    if (failure) std::rethrow_exception(failure);
    co_await yieldAfterIsolateChunk();
    co_return true;
}

QCoro::Task<> EpgFeedReplace::abort() {
    if (m_closed) co_return;
    m_closed = true;
    auto self = shared_from_this();
    std::optional<QCoro::Task<>> staging = std::exchange(m_staging, std::nullopt);
    if (staging) {
        try {
            co_await std::move(*staging);
        } catch (...) {
            // Dropped with the writer.
        }
    }
    // Rows written directly go with the transaction; closing the writer drops its temporary tables.
    try {
        co_await m_writer->exec([order = m_order](SqliteDb& db) { order->rollback(db); });
    } catch (...) {
        // Closing the connection rolls back as well.
    }
    m_writer.reset();
}

} // namespace zelv
