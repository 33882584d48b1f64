/*
 * Opens the on-demand catalogue's SQLite file, brings its tables and search index up to date and
 * hands out one shared connection. Callers go through vod_sql::database(), which returns the
 * stored connection, joins an opening in progress or starts one. All of them work on a State held
 * by shared pointer, so a coroutine still waiting can outlive the VodCatalogDb. close() raises the
 * epoch in that State, so an opening begun earlier can't store its result; dispose() also makes
 * later calls fail.
 */
#include "storage/vod/vod_catalog_db.h"

#include "base/date_time.h"
#include "base/log_hook.h"
#include "foundation/files/private_files.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_fts_rank.h"
#include "storage/sqlite/sqlite_schema.h"
#include "storage/vod/vod_catalog_db_p.h"

#include <QDir>
#include <QUrl>

#include <mutex>

namespace zelv {

namespace {

// Used for new files only. A column added here also needs a step in kSteps for existing files and
// a place in the staging table, which repeats these columns. An id is unique in this table across
// all sources, while the staging table allows it once per generation, so several replacements can
// stage the same id.
constexpr std::string_view kCreateItems = R"(CREATE TABLE vod_items (
  id TEXT PRIMARY KEY NOT NULL,
  source_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  origin TEXT NOT NULL,
  title TEXT NOT NULL,
  sort_title TEXT NOT NULL,
  play_url TEXT NOT NULL,
  subtitle TEXT,
  group_name TEXT,
  stream_id TEXT,
  thumbnail_url TEXT,
  poster_url TEXT,
  backdrop_url TEXT,
  year INTEGER,
  rating REAL,
  popularity REAL,
  tmdb_id INTEGER,
  imdb_id TEXT,
  anilist_id INTEGER,
  tvdb_id INTEGER,
  details_id TEXT,
  series_id TEXT,
  server_item_id TEXT,
  is_adult INTEGER NOT NULL DEFAULT 0,
  sync_generation INTEGER NOT NULL DEFAULT 0,
  extras_json TEXT
))";

// Staged rows of running replacements: kept apart from the committed rows until the swap.
constexpr std::string_view kCreateStaging = R"(CREATE TABLE IF NOT EXISTS vod_items_staging (
  id TEXT NOT NULL,
  source_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  origin TEXT NOT NULL,
  title TEXT NOT NULL,
  sort_title TEXT NOT NULL,
  play_url TEXT NOT NULL,
  subtitle TEXT,
  group_name TEXT,
  stream_id TEXT,
  thumbnail_url TEXT,
  poster_url TEXT,
  backdrop_url TEXT,
  year INTEGER,
  rating REAL,
  popularity REAL,
  tmdb_id INTEGER,
  imdb_id TEXT,
  anilist_id INTEGER,
  tvdb_id INTEGER,
  details_id TEXT,
  series_id TEXT,
  server_item_id TEXT,
  is_adult INTEGER NOT NULL DEFAULT 0,
  sync_generation INTEGER NOT NULL DEFAULT 0,
  extras_json TEXT,
  UNIQUE (sync_generation, id)
))";

// The statements run in order, since an index needs its table. In kSteps, too, a column comes
// before the index that uses it. Those column steps name their column in addsColumn, as SQLite's
// ADD COLUMN has no IF NOT EXISTS form; a NOT NULL column added that way needs a default, hence
// DEFAULT 0 for sync_generation.
constexpr std::string_view kNewFile[] = {
    kCreateItems,
    "CREATE INDEX idx_vod_source ON vod_items(source_id)",
    "CREATE INDEX idx_vod_group_kind ON vod_items(group_name, kind)",
    "CREATE INDEX idx_vod_source_group ON vod_items(source_id, group_name, kind)",
    "CREATE INDEX idx_vod_kind_sort ON vod_items(kind, sort_title)",
    "CREATE INDEX idx_vod_tmdb ON vod_items(tmdb_id)",
    "CREATE INDEX idx_vod_popularity ON vod_items(source_id, popularity)",
    "CREATE INDEX idx_vod_source_generation ON vod_items(source_id, sync_generation)",
    "CREATE INDEX idx_vod_source_group_generation ON vod_items(source_id, group_name, sync_generation)",
    "CREATE TABLE vod_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
};

// Files of version 1 were written before these columns, indexes and the staging table: each
// opening checks them.
constexpr SqliteSchemaStep kSteps[] = {
    {.version = 1, .sql = "CREATE INDEX IF NOT EXISTS idx_vod_tmdb ON vod_items(tmdb_id)", .recheck = true},
    {.version = 1,
     .sql = "ALTER TABLE vod_items ADD COLUMN popularity REAL",
     .addsColumn = "vod_items.popularity",
     .recheck = true},
    {.version = 1,
     .sql = "ALTER TABLE vod_items ADD COLUMN sync_generation INTEGER NOT NULL DEFAULT 0",
     .addsColumn = "vod_items.sync_generation",
     .recheck = true},
    {.version = 1,
     .sql = "CREATE INDEX IF NOT EXISTS idx_vod_popularity ON vod_items(source_id, popularity)",
     .recheck = true},
    {.version = 1,
     .sql = "CREATE INDEX IF NOT EXISTS idx_vod_source_generation ON vod_items(source_id, sync_generation)",
     .recheck = true},
    {.version = 1,
     .sql = ("CREATE INDEX IF NOT EXISTS idx_vod_source_group_generation ON vod_items(source_id, group_name, "
             "sync_generation)"),
     .recheck = true},
    // Title pages of the whole catalogue read this index in order instead of sorting every row;
    // ties on the ranking title are sorted by title on the fly. A second column doubled what
    // every changed title costs a sync.
    {.version = 1,
     .sql = "CREATE INDEX IF NOT EXISTS idx_vod_sort_nocase ON vod_items(sort_title COLLATE NOCASE)",
     .recheck = true},
    {.version = 1, .sql = kCreateStaging, .recheck = true},
};

constexpr SqliteSchemaLadder kLadder{
    .version = VodCatalogDb::kSchemaVersion, .create = kNewFile, .steps = kSteps};

// With content='vod_items' FTS5 keeps only the index and reads the text from vod_items by rowid,
// so the column names must match that table and the triggers below must keep the index in step.
// The tokenizer folds case and strips accents: "amelie" finds "Amélie".
constexpr std::string_view kCreateFts =
    "CREATE VIRTUAL TABLE vod_fts USING fts5(title, subtitle, group_name, stream_id, content='vod_items', "
    "content_rowid='rowid', tokenize='unicode61 remove_diacritics 1')";

constexpr std::string_view kTriggerAi =
    "CREATE TRIGGER IF NOT EXISTS vod_items_ai AFTER INSERT ON vod_items BEGIN "
    "INSERT INTO vod_fts(rowid, title, subtitle, group_name, stream_id) "
    "VALUES (new.rowid, new.title, new.subtitle, new.group_name, new.stream_id); END";
// Having no copy of the text, FTS5 must be given exactly the values that were indexed to remove an
// entry; other values would leave the index wrong. The update trigger therefore first deletes with
// the old values and then inserts the new ones.
constexpr std::string_view kTriggerAd =
    "CREATE TRIGGER IF NOT EXISTS vod_items_ad AFTER DELETE ON vod_items BEGIN "
    "INSERT INTO vod_fts(vod_fts, rowid, title, subtitle, group_name, stream_id) "
    "VALUES ('delete', old.rowid, old.title, old.subtitle, old.group_name, old.stream_id); END";
// Only updates of the indexed columns touch the index (a generation stamp does not).
constexpr std::string_view kTriggerAu =
    "CREATE TRIGGER IF NOT EXISTS vod_items_au AFTER UPDATE OF title, subtitle, group_name, stream_id ON "
    "vod_items "
    "BEGIN "
    "INSERT INTO vod_fts(vod_fts, rowid, title, subtitle, group_name, stream_id) "
    "VALUES ('delete', old.rowid, old.title, old.subtitle, old.group_name, old.stream_id); "
    "INSERT INTO vod_fts(rowid, title, subtitle, group_name, stream_id) "
    "VALUES (new.rowid, new.title, new.subtitle, new.group_name, new.stream_id); END";

// The names repeat those inside the trigger statements and stand in the same order: insert,
// delete, update. A renamed trigger must be changed in both places.
const SqliteFtsIndex kFts{.table = "vod_fts",
                          .create = kCreateFts,
                          .triggerNames = {"vod_items_ai", "vod_items_ad", "vod_items_au"},
                          .triggers = {kTriggerAi, kTriggerAd, kTriggerAu},
                          .schemaTag = QStringLiteral("2")};
// The highest value that FTS5 accepts for automerge.
constexpr int kFtsAutomerge = 16;

// A sync rewrites the index entries of every changed title; merging the index's segments four
// at a time (FTS5's default) took a fifth of a large replacement. Merging 16 at a time writes
// each entry fewer times; searches read a few more segments.
void tuneFtsMerging(SqliteDb& db) {
    try {
        // An index that was never tuned has no such row; the null value reads as 0, so the setting
        // is written. FTS5 stores it in the file, and later openings find 16 and write nothing.
        if (db.queryValue("SELECT v FROM vod_fts_config WHERE k = 'automerge'").toInt() != kFtsAutomerge)
            db.exec("INSERT INTO vod_fts(vod_fts, rank) VALUES('automerge', " +
                    std::to_string(kFtsAutomerge) + ")");
    } catch (const SqliteError&) {
        // Only a matter of speed.
    }
}

// What prepareSchema() found out. It is returned rather than written to the State, because
// openImpl() must first check that the opening still counts. fastRank is true only together with
// fts.
struct SchemaState {
    bool fts = false;
    bool fastRank = false;
};

// The opening steps after the connection exists.
SchemaState prepareSchema(SqliteDb& db) {
    // Comes first: the search index and its triggers refer to vod_items, which must exist by then.
    applySchemaLadder(db, kLadder);
    SchemaState out;
    out.fts = syncFtsIndex(db, kFts, vod_sql::kMeta);
    if (out.fts) tuneFtsMerging(db);
    // The fast ranking needs the per-row sizes that FTS5 keeps beside the index.
    out.fastRank =
        out.fts && fts_rank::install(db) &&
        !db.queryValue("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vod_fts_docsize'")
             .isNull();
    return out;
}

QCoro::Task<std::shared_ptr<SqliteConnection>> openImpl(std::shared_ptr<VodCatalogDb::State> state) {
    const QString path = QDir(state->folder).filePath(VodCatalogDb::kFileName);
    // Set before the opening has succeeded and not cleared by close(), so databaseFilePath() can
    // answer later without opening the file again.
    state->path = path;
    // Remembered to notice a close() during the awaits below. If the opening starts at epoch 3 and
    // close() makes it 4, the connection still goes to those waiting for it but is not stored, and
    // the next call opens anew.
    const uint64_t epoch = state->epoch;
    // SQLite creates a missing file but not a missing folder.
    ensurePrivateDirectory(state->folder);
    auto conn = co_await SqliteConnection::openShared(path, vod_sql::openOptions(true));
    const SchemaState schema =
        co_await conn->run<SchemaState>([](SqliteDb& db) { return prepareSchema(db); });
    if (state->epoch == epoch && !state->disposed) {
        state->conn = conn;
        state->ftsAvailable = schema.fts;
        state->fastRank = schema.fastRank;
    }
    co_return conn;
}

QCoro::Task<std::shared_ptr<SqliteConnection>> awaitOpening(std::shared_ptr<VodCatalogDb::State> state) {
    // A copy, because close() may reset state->opening while this coroutine waits.
    SharedTask<std::shared_ptr<SqliteConnection>> opening = *state->opening;
    try {
        auto conn = co_await opening.future();
        co_return conn;
    } catch (...) {
        // The next call starts a new opening.
        if (state->opening && state->opening->isCompleted()) state->opening.reset();
        throw;
    }
}

} // namespace

// Callers that arrive during an opening share it, so the schema is prepared once for them.
QCoro::Task<std::shared_ptr<SqliteConnection>> vod_sql::database(std::shared_ptr<VodCatalogDb::State> state) {
    if (state->disposed) throw ZelvError(QStringLiteral("The on-demand catalogue is closed."));
    if (state->conn) {
        auto shared = state->conn; // QCoro moves from an lvalue given to co_return
        co_return shared;
    }
    if (!state->opening) state->opening.emplace(openImpl(state));
    auto conn = co_await awaitOpening(state);
    // Checked again because dispose() may have run during the wait. After a plain close() the
    // waiting caller still gets its connection.
    if (state->disposed) throw ZelvError(QStringLiteral("The on-demand catalogue is closed."));
    co_return conn;
}

void vod_sql::checkpointAfterSwap(std::shared_ptr<VodCatalogDb::State> state) {
    // The path is empty until a first opening has begun; before that there is no file to work on.
    if (state->disposed || state->path.isEmpty()) return;
    // Created at the first use and dropped by close(), so a later swap makes a new one.
    if (!state->checkpointer) state->checkpointer.emplace(state->path, vod_sql::openOptions(false));
    state->checkpointer->checkpointLater();
}

// Never destroyed: a worker still finishing its job while the process exits reads it.
const SqliteMetaTable& vod_sql::kMeta = *new SqliteMetaTable("vod_meta");

SqliteOpenOptions vod_sql::openOptions(bool clearsStaging) {
    SqliteOpenOptions options;
    options.guard = SqliteFileGuard{.label = QStringLiteral("on-demand catalogue"), .stagingTables = {}};
    // openImpl() passes true, so the guard learns the staging table's name. The checkpointer
    // passes false: it opens the same file while a running replacement may still have rows staged
    // there.
    if (clearsStaging) options.guard->stagingTables.push_back("vod_items_staging");
    return options;
}

// Opens nothing; the file is opened by the first call that needs it.
VodCatalogDb::VodCatalogDb(QString profileId, QString profileFolder) : m_state(std::make_shared<State>()) {
    m_state->profileId = std::move(profileId);
    m_state->folder = std::move(profileFolder);
}

VodCatalogDb::~VodCatalogDb() {
    close();
}

const QString& VodCatalogDb::profileId() const {
    return m_state->profileId;
}

QCoro::Task<> VodCatalogDb::ensureOpen() {
    co_await vod_sql::database(m_state);
}

// Not final: the next call that needs the database opens it again. Jobs that still hold the
// connection keep it alive until they end. The flags are cleared with it, as they describe the
// index of that one opening.
void VodCatalogDb::close() {
    m_state->opening.reset();
    m_state->ftsAvailable = false;
    m_state->fastRank = false;
    ++m_state->epoch;
    m_state->conn.reset(); // the connection closes when its last holder lets go
    m_state->checkpointer.reset();
}

void VodCatalogDb::dispose() {
    // Set before close(), so that whoever waits for an opening finds the flag and fails instead of
    // receiving a connection.
    m_state->disposed = true;
    close();
}

bool VodCatalogDb::isDisposed() const {
    return m_state->disposed;
}
bool VodCatalogDb::isOpen() const {
    // Also true while the file is still being opened.
    return m_state->conn != nullptr || m_state->opening.has_value();
}
bool VodCatalogDb::ftsAvailable() const {
    return m_state->ftsAvailable;
}

QCoro::Task<QString> VodCatalogDb::databaseFilePath() {
    // A copy of the pointer, so that nothing after the wait needs this object to be alive.
    auto state = m_state;
    if (state->path.isEmpty()) co_await vod_sql::database(state);
    auto path = state->path; // QCoro moves from an lvalue given to co_return
    co_return path;
}

QCoro::Task<std::shared_ptr<SqliteConnection>> VodCatalogDb::database() {
    return vod_sql::database(m_state);
}

QCoro::Task<std::optional<QString>> VodCatalogDb::getMeta(QString key) {
    auto conn = co_await vod_sql::database(m_state);
    // The key is captured by value, since the job runs apart from this call.
    co_return co_await conn->run<std::optional<QString>>(
        [key](SqliteDb& db) { return vod_sql::kMeta.get(db, key); });
}

QCoro::Task<> VodCatalogDb::setMeta(QString key, QString value) {
    auto conn = co_await vod_sql::database(m_state);
    co_await conn->exec([key, value](SqliteDb& db) { vod_sql::kMeta.set(db, key, value); });
}

QString VodCatalogDb::encodeSourceId(const QString& sourceId) {
    // Letters, digits, "-", "_", "." and the listed characters stay; other characters become the
    // percent codes of their UTF-8 bytes. "a:b/é" gives "a%3Ab%2F%C3%A9". The result is plain
    // ASCII, so reading it as Latin-1 loses nothing. Stored keys depend on this form: with another
    // set of characters, existing entries would no longer be found.
    return QString::fromLatin1(QUrl::toPercentEncoding(sourceId, QByteArrayLiteral("!~*'()")));
}

// The prefix keeps this entry apart from the "sbfp:" one of the same source. An encoded id has no
// colon, so the first colon always ends the prefix.
QString VodCatalogDb::sourceFpMetaKey(const QString& sourceId) {
    return u"sfp:" + encodeSourceId(sourceId);
}
QString VodCatalogDb::sourceBodyFpMetaKey(const QString& sourceId) {
    return u"sbfp:" + encodeSourceId(sourceId);
}

// Gives strictly rising numbers across all catalogues of the process, even when the clock stands
// still or goes back. With last at 1000, a clock of 1000 or 990 gives 1001, and one of 2000 gives
// 2000. The result is at least 1, so it never equals the column's default of 0. Two replacements
// sharing a number would collide in the staging table's unique key.
int64_t VodCatalogDb::nextGeneration() {
    static std::mutex mutex;
    static int64_t last = 0;
    const int64_t now = Clock::system().nowUtc().micros();
    // The clock is read before the lock, so a thread may arrive with an older time than the one
    // already used; the comparison below covers that as well.
    std::lock_guard lock(mutex);
    last = now > last ? now : last + 1;
    return last;
}

} // namespace zelv
