#include "storage/live/live_channel_db.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "base/text.h"
#include "foundation/files/private_files.h"
#include "models/iptv/xtream_url.h"
#include "storage/live/live_channel_db_p.h"
#include "storage/live/live_search_rank.h"
#include "storage/live/live_streaming_merge.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_fts_rank.h"
#include "storage/sqlite/sqlite_schema.h"

#include <QDir>
#include <QUrl>

namespace zelv {

namespace {

// The browse orders: each sort key, then every column a page reads of a listing, so a page
// (and every row an offset skips) is read from the index alone.
constexpr std::string_view kListingsPos = "CREATE INDEX IF NOT EXISTS idx_listings_pos ON live_listings("
                                          "position, source_id, id, group_name, catchup_days, variant_count)";
constexpr std::string_view kListingsGroupPos =
    "CREATE INDEX IF NOT EXISTS idx_listings_group_pos ON live_listings("
    "group_name, position, source_id, id, catchup_days, variant_count)";
constexpr std::string_view kListingsCatchup =
    "CREATE INDEX IF NOT EXISTS idx_listings_catchup ON live_listings("
    "catchup_days DESC, sort_title, source_id, id, group_name, variant_count)";
constexpr std::string_view kListingsSort =
    "CREATE INDEX IF NOT EXISTS idx_listings_sort ON live_listings("
    "sort_title, source_id, id, group_name, catchup_days, variant_count)";
constexpr std::string_view kListingsGroupSort =
    "CREATE INDEX IF NOT EXISTS idx_listings_group_sort ON live_listings("
    "group_name, sort_title, source_id, id, catchup_days, variant_count)";

// A search's first tiers (the search title equal to the query or starting with it or its first
// word) are ranges of this index, which carries every column the ranking reads of a listing,
// its channel's ranking terms included: the tiers are ranked without a look at the channels.
constexpr std::string_view kListingsSearch =
    "CREATE INDEX IF NOT EXISTS idx_listings_search ON live_listings("
    "search_title, source_id, group_name, catchup_days, sort_title, position, id, rank_terms)";
// The same before the ranking terms.
constexpr std::string_view kListingsSearchV8 =
    "CREATE INDEX IF NOT EXISTS idx_listings_search ON live_listings("
    "search_title, source_id, group_name, catchup_days, sort_title, position, id)";

// The adult channels alone: a browse page leaves them out by a look into this small index per
// listing it passes, without reading each listing's channel.
constexpr std::string_view kLiveAdult =
    "CREATE INDEX IF NOT EXISTS idx_live_adult ON live_channels(id) WHERE is_adult != 0";

// A channel number's tiers are ranges of these, over the listed channel's ids as the listing
// keeps them, with every column the tiers' order and the page's filters read: the hits are
// ranked without a look at the listings' or the channels' rows.
constexpr std::string_view kListingsStreamId =
    "CREATE INDEX IF NOT EXISTS idx_listings_stream_id ON live_listings(stream_id, channel_id, is_adult, "
    "source_id, group_name, catchup_days, sort_title, position, id) WHERE stream_id IS NOT NULL";
constexpr std::string_view kListingsChannelId =
    "CREATE INDEX IF NOT EXISTS idx_listings_channel_id ON live_listings(channel_id, stream_id, is_adult, "
    "source_id, group_name, catchup_days, sort_title, position, id) WHERE channel_id IS NOT NULL";
// A channel whose ids or adult flag change passes them to its listing (a sync that keeps the
// listings rewrites only the channels).
constexpr std::string_view kTriggerListingIds =
    "CREATE TRIGGER IF NOT EXISTS live_channels_listing_ids AFTER UPDATE OF stream_id, channel_id, is_adult "
    "ON live_channels WHEN old.stream_id IS NOT new.stream_id OR old.channel_id IS NOT new.channel_id OR "
    "old.is_adult IS NOT new.is_adult BEGIN UPDATE live_listings SET stream_id = new.stream_id, "
    "channel_id = new.channel_id, is_adult = new.is_adult WHERE id = new.id; END";

constexpr std::string_view kNewFile[] = {
    "CREATE TABLE live_channels (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, title TEXT NOT NULL, "
    "play_url TEXT NOT NULL, origin TEXT NOT NULL, thumbnail_url TEXT, group_name TEXT, channel_id TEXT, "
    "channel_name TEXT, stream_id TEXT, epg_channel_id TEXT, server_item_id TEXT, "
    "catchup_days INTEGER NOT NULL DEFAULT 0, http_headers_json TEXT, is_adult INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX idx_live_source ON live_channels(source_id)",
    "CREATE INDEX idx_live_group ON live_channels(group_name)",
    "CREATE INDEX idx_live_stream_id ON live_channels(stream_id)",
    "CREATE INDEX idx_live_channel_id ON live_channels(channel_id)",
    kLiveAdult,
    "CREATE TABLE live_listings (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, group_name TEXT, "
    "family_key TEXT, variant_count INTEGER NOT NULL DEFAULT 1, sort_title TEXT NOT NULL, "
    "search_title TEXT NOT NULL, catchup_days INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL, "
    "rank_terms TEXT, stream_id TEXT, channel_id TEXT, is_adult INTEGER NOT NULL DEFAULT 0)",
    kListingsPos,
    kListingsGroupPos,
    "CREATE INDEX idx_listings_source_group ON live_listings(source_id, group_name)",
    kListingsCatchup,
    kListingsSort,
    kListingsGroupSort,
    kListingsSearch,
    kListingsStreamId,
    kListingsChannelId,
    ("CREATE TABLE live_variants (family_key TEXT NOT NULL, channel_id TEXT NOT NULL, rank INTEGER NOT NULL, "
     "PRIMARY KEY (family_key, channel_id))"),
    "CREATE INDEX idx_variants_family ON live_variants(family_key, rank)",
    "CREATE TABLE live_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
    kTriggerListingIds,
};

constexpr SqliteSchemaStep kSteps[] = {
    {.version = 2,
     .sql = "CREATE INDEX IF NOT EXISTS idx_listings_source_group ON live_listings(source_id, group_name)"},
    {.version = 3,
     .sql = "ALTER TABLE live_channels ADD COLUMN server_item_id TEXT",
     .addsColumn = "live_channels.server_item_id"},
    {.version = 4,
     .sql = "ALTER TABLE live_channels ADD COLUMN is_adult INTEGER NOT NULL DEFAULT 0",
     .addsColumn = "live_channels.is_adult"},
    {.version = 5,
     .sql = "ALTER TABLE live_listings ADD COLUMN search_title TEXT NOT NULL DEFAULT ''",
     .addsColumn = "live_listings.search_title"},
    {.version = 5,
     .sql = "UPDATE live_listings SET search_title = sort_title WHERE IFNULL(search_title, '') = ''"},
    // Pages by name and by category read these in order instead of sorting every listing.
    {.version = 5, .sql = kListingsSort, .recheck = true},
    {.version = 5, .sql = kListingsGroupSort, .recheck = true},
    // A channel number is found by these ranges instead of a look at every channel.
    {.version = 6, .sql = "CREATE INDEX IF NOT EXISTS idx_live_stream_id ON live_channels(stream_id)"},
    {.version = 6, .sql = "CREATE INDEX IF NOT EXISTS idx_live_channel_id ON live_channels(channel_id)"},
    // The browse indexes carry the columns a page reads (the full-text index is made anew by
    // the ladder's upgrade).
    {.version = 7, .sql = "DROP INDEX IF EXISTS idx_listings_pos"},
    {.version = 7, .sql = kListingsPos},
    {.version = 7, .sql = "DROP INDEX IF EXISTS idx_listings_group_pos"},
    {.version = 7, .sql = kListingsGroupPos},
    {.version = 7, .sql = "DROP INDEX IF EXISTS idx_listings_catchup"},
    {.version = 7, .sql = kListingsCatchup},
    {.version = 7, .sql = "DROP INDEX IF EXISTS idx_listings_sort"},
    {.version = 7, .sql = kListingsSort},
    {.version = 7, .sql = "DROP INDEX IF EXISTS idx_listings_group_sort"},
    {.version = 7, .sql = kListingsGroupSort},
    {.version = 8, .sql = kListingsSearchV8},
    // The tiers' index carries the ranking terms (filled by the ladder's upgrade).
    {.version = 9,
     .sql = "ALTER TABLE live_listings ADD COLUMN rank_terms TEXT",
     .addsColumn = "live_listings.rank_terms"},
    {.version = 9, .sql = "DROP INDEX IF EXISTS idx_listings_search"},
    {.version = 9, .sql = kListingsSearch},
    {.version = 11, .sql = kLiveAdult},
    // Listings keep their channel's ids and adult flag, filled from the channels before their
    // indexes are made.
    {.version = 12,
     .sql = "ALTER TABLE live_listings ADD COLUMN stream_id TEXT",
     .addsColumn = "live_listings.stream_id"},
    {.version = 12,
     .sql = "ALTER TABLE live_listings ADD COLUMN channel_id TEXT",
     .addsColumn = "live_listings.channel_id"},
    {.version = 12,
     .sql = "ALTER TABLE live_listings ADD COLUMN is_adult INTEGER NOT NULL DEFAULT 0",
     .addsColumn = "live_listings.is_adult"},
    {.version = 12,
     .sql = "UPDATE live_listings SET stream_id = c.stream_id, channel_id = c.channel_id, is_adult = "
            "c.is_adult FROM live_channels c WHERE c.id = live_listings.id"},
    {.version = 12, .sql = kListingsStreamId},
    {.version = 12, .sql = kListingsChannelId},
    {.version = 12, .sql = kTriggerListingIds},
};

constexpr std::string_view kCreateFts =
    "CREATE VIRTUAL TABLE live_fts USING fts5(title, channel_name, group_name, stream_id, epg_channel_id, "
    "content='live_channels', content_rowid='rowid', tokenize='unicode61 remove_diacritics 1', "
    // One- and two-character prefixes ("1"*, "hd"*) read one term instead of merging every word
    // they start, and skip through it beside the other words of the query.
    "prefix='1 2')";

constexpr std::string_view kTriggerAi =
    "CREATE TRIGGER IF NOT EXISTS live_channels_ai AFTER INSERT ON live_channels BEGIN "
    "INSERT INTO live_fts(rowid, title, channel_name, group_name, stream_id, epg_channel_id) "
    "VALUES (new.rowid, new.title, new.channel_name, new.group_name, new.stream_id, new.epg_channel_id); END";
constexpr std::string_view kTriggerAd =
    "CREATE TRIGGER IF NOT EXISTS live_channels_ad AFTER DELETE ON live_channels BEGIN "
    "INSERT INTO live_fts(live_fts, rowid, title, channel_name, group_name, stream_id, epg_channel_id) "
    "VALUES ('delete', old.rowid, old.title, old.channel_name, old.group_name, old.stream_id, "
    "old.epg_channel_id); "
    "END";
// Only updates of the indexed columns touch the index.
constexpr std::string_view kTriggerAu =
    "CREATE TRIGGER IF NOT EXISTS live_channels_au AFTER UPDATE OF title, channel_name, group_name, "
    "stream_id, "
    "epg_channel_id ON live_channels BEGIN "
    "INSERT INTO live_fts(live_fts, rowid, title, channel_name, group_name, stream_id, epg_channel_id) "
    "VALUES ('delete', old.rowid, old.title, old.channel_name, old.group_name, old.stream_id, "
    "old.epg_channel_id); "
    "INSERT INTO live_fts(rowid, title, channel_name, group_name, stream_id, epg_channel_id) "
    "VALUES (new.rowid, new.title, new.channel_name, new.group_name, new.stream_id, new.epg_channel_id); END";

const SqliteFtsIndex kFts{.table = "live_fts",
                          .create = kCreateFts,
                          .triggerNames = {"live_channels_ai", "live_channels_ad", "live_channels_au"},
                          .triggers = {kTriggerAi, kTriggerAd, kTriggerAu},
                          .schemaTag = QStringLiteral("4")};

// Every listing's ranking terms, from its channel.
void fillRankTerms(SqliteDb& db) {
    QList<std::pair<int64_t, std::optional<QString>>> terms;
    {
        auto st = db.prepareUncached("SELECT l.rowid, c.title, c.channel_name, c.group_name, c.stream_id, "
                                     "c.epg_channel_id, c.is_adult "
                                     "FROM live_listings l INNER JOIN live_channels c ON c.id = l.id");
        while (st.step()) {
            LiveChannelRow r;
            r.title = st.columnValue(1).textForm();
            for (const auto& [column, field] : {std::pair{2, &r.channelName}, std::pair{3, &r.groupName},
                                                std::pair{4, &r.streamId}, std::pair{5, &r.epgChannelId}})
                if (!st.isNull(column)) *field = st.columnValue(column).textForm();
            r.isAdult = st.isNull(6) ? 0 : st.columnInt(6);
            terms.append({st.columnInt(0), liveRankTerms(r)});
        }
    }
    auto update = db.prepareUncached("UPDATE live_listings SET rank_terms = ? WHERE rowid = ?");
    for (const auto& [rowid, value] : terms) {
        update.bind(1, value).bind(2, rowid);
        update.run();
        update.reset();
    }
}

// An older file's full-text index is made anew with the prefix indexes, filled from the rows in
// the upgrade's transaction. Without FTS5 the next opening's sync leaves the index off. Its
// listings get their ranking terms.
void upgradeFile(SqliteDb& db, int64_t from) {
    if (from < 9) fillRankTerms(db);
    if (from >= 10 || !db.supportsFts5()) return;
    for (std::string_view trigger : kFts.triggerNames)
        db.exec("DROP TRIGGER IF EXISTS " + std::string(trigger));
    db.exec("DROP TABLE IF EXISTS live_fts");
    db.exec(kCreateFts);
    for (std::string_view trigger : kFts.triggers)
        db.exec(trigger);
    rebuildFtsIndex(db, kFts.table);
    live_sql::kMeta.set(db, QStringLiteral("fts_schema"), kFts.schemaTag);
}

constexpr SqliteSchemaLadder kLadder{
    .version = LiveChannelDb::kSchemaVersion, .create = kNewFile, .steps = kSteps, .upgrade = upgradeFile};

bool prepareFile(SqliteDb& db) {
    // Pages read out of index order (a page by name joins channels all over the table) stay
    // cached for the next page.
    db.exec("PRAGMA cache_size = -16384");
    applySchemaLadder(db, kLadder);
    live_sql::buildMissedIndexes(db, kNewFile);
    return syncFtsIndex(db, kFts, live_sql::kMeta);
}

} // namespace

std::span<const std::string_view> live_sql::fileSchema() {
    return kNewFile;
}

namespace {

// The search ranks with the bm25() that reads each row's size from the joined size table.
bool installFastRank(SqliteDb& db) {
    return fts_rank::install(db) &&
           !db.queryValue("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'live_fts_docsize'")
                .isNull();
}

void refuseDisposed(const LiveChannelDb::State& state) {
    if (state.disposed) throw ZelvError(QStringLiteral("The live channel list is closed."));
}

// Every connection to the file is guarded; the staging tables are temporary, so they go with
// the connection that made them.
SqliteOpenOptions openOptions() {
    SqliteOpenOptions options;
    options.guard = SqliteFileGuard{.label = QStringLiteral("live channel list"), .stagingTables = {}};
    return options;
}

QCoro::Task<std::shared_ptr<SqliteConnection>> openImpl(std::shared_ptr<LiveChannelDb::State> state) {
    const uint64_t epoch = state->epoch;
    ensurePrivateDirectory(state->folder);
    auto conn = co_await SqliteConnection::openShared(state->path, openOptions());
    const auto [fts, fastRank] = co_await conn->run<std::pair<bool, bool>>([](SqliteDb& db) {
        const bool withFts = prepareFile(db);
        return std::pair{withFts, withFts && installFastRank(db)};
    });
    if (state->epoch == epoch && !state->disposed) {
        state->conn = conn;
        state->fts = fts;
        state->fastRank = fastRank;
    }
    co_return conn;
}

QCoro::Task<std::shared_ptr<SqliteConnection>> openWriter(std::shared_ptr<LiveChannelDb::State> state) {
    const uint64_t epoch = state->epoch;
    auto conn = co_await SqliteConnection::openPrivate(state->path, openOptions());
    co_await conn->exec([](SqliteDb& db) {
        // A swap of a whole catalogue finds its pages cached.
        db.exec("PRAGMA cache_size = -65536");
    });
    if (state->epoch == epoch && !state->disposed) state->writer = conn;
    co_return conn;
}

std::optional<QString> nonBlankTrimmed(const std::optional<QString>& v) {
    if (!v) return std::nullopt;
    QString t = text::trim(*v);
    if (t.isEmpty()) return std::nullopt;
    return t;
}

} // namespace

const char* const live_sql::kChannelColumns =
    "id, source_id, title, play_url, origin, thumbnail_url, group_name, channel_id, channel_name, stream_id, "
    "epg_channel_id, server_item_id, catchup_days, http_headers_json, is_adult";
const char* const live_sql::kChannelColumnsC =
    "c.id, c.source_id, c.title, c.play_url, c.origin, c.thumbnail_url, c.group_name, c.channel_id, "
    "c.channel_name, "
    "c.stream_id, c.epg_channel_id, c.server_item_id, c.catchup_days, c.http_headers_json, c.is_adult";

QCoro::Task<std::shared_ptr<SqliteConnection>>
live_sql::database(std::shared_ptr<LiveChannelDb::State> state) {
    refuseDisposed(*state);
    if (state->conn) {
        auto shared = state->conn; // QCoro moves from an lvalue given to co_return
        co_return shared;
    }
    if (!state->opening) state->opening.emplace(openImpl(state));
    SharedTask<std::shared_ptr<SqliteConnection>> opening = *state->opening;
    auto conn = co_await opening.future();
    refuseDisposed(*state);
    co_return conn;
}

void live_sql::checkpointAfterWrite(LiveChannelDb::State& state, std::shared_ptr<SqliteConnection> writer) {
    if (state.disposed || !state.conn) {
        // Closed: the write's own connection copies what the checkpointer no longer can.
        checkpointLater(std::move(writer));
        return;
    }
    releaseCacheLater(std::move(writer));
    if (!state.checkpointer) state.checkpointer.emplace(state.path, openOptions());
    state.checkpointer->checkpointLater();
}

QCoro::Task<std::shared_ptr<SqliteConnection>> live_sql::writer(std::shared_ptr<LiveChannelDb::State> state) {
    co_await database(state);
    if (state->writer) {
        auto shared = state->writer; // QCoro moves from an lvalue given to co_return
        co_return shared;
    }
    if (!state->writerOpening) state->writerOpening.emplace(openWriter(state));
    SharedTask<std::shared_ptr<SqliteConnection>> opening = *state->writerOpening;
    try {
        auto conn = co_await opening.future();
        refuseDisposed(*state);
        co_return conn;
    } catch (...) {
        if (state->writerOpening && state->writerOpening->isCompleted()) state->writerOpening.reset();
        throw;
    }
}

// A text read as itself, any other value in its text form (a page reads fifteen of these per row).
QString live_sql::textOf(const SqliteStatement& st, int column) {
    if (st.columnType(column) == SqliteType::Text) return st.columnText(column);
    return st.columnValue(column).textForm();
}
std::optional<QString> live_sql::optTextOf(const SqliteStatement& st, int column) {
    switch (st.columnType(column)) {
    case SqliteType::Null:
        return std::nullopt;
    case SqliteType::Text:
        return st.columnText(column);
    default:
        return st.columnValue(column).textForm();
    }
}

LiveChannelRow live_sql::readChannelRow(const SqliteStatement& st, int f) {
    LiveChannelRow r;
    r.id = textOf(st, f);
    r.sourceId = textOf(st, f + 1);
    r.title = textOf(st, f + 2);
    r.playUrl = textOf(st, f + 3);
    r.origin = textOf(st, f + 4);
    r.thumbnailUrl = optTextOf(st, f + 5);
    r.groupName = optTextOf(st, f + 6);
    r.channelId = optTextOf(st, f + 7);
    r.channelName = optTextOf(st, f + 8);
    r.streamId = optTextOf(st, f + 9);
    r.epgChannelId = optTextOf(st, f + 10);
    r.serverItemId = optTextOf(st, f + 11);
    r.catchupDays = st.columnInt(f + 12);
    r.httpHeadersJson = optTextOf(st, f + 13);
    const SqliteValue adult = st.columnValue(f + 14);
    r.isAdult = adult.isNumber() && adult.toDouble() != 0 ? 1 : 0;
    return r;
}

QList<LiveChannelRow> live_sql::selectChannelRows(SqliteDb& db, const QString& sql,
                                                  const QList<SqliteValue>& values) {
    const QByteArray utf8 = sql.toUtf8();
    auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
    st.bindAll(values);
    QList<LiveChannelRow> out;
    while (st.step())
        out.append(readChannelRow(st));
    return out;
}

// Never destroyed: a worker still finishing its job while the process exits reads it.
const SqliteMetaTable& live_sql::kMeta = *new SqliteMetaTable("live_meta");

QString live_sql::nowStamp(const Clock& clock) {
    return clock.nowUtc().toIsoString();
}

void live_sql::appendSourceFilter(const QStringList& allowed, QList<SqliteValue>& values,
                                  const QString& column, const std::optional<QString>& sourceId,
                                  QStringList& conditions) {
    if (sourceId && !sourceId->isEmpty()) {
        conditions.append(column + u" = ?");
        values.append(*sourceId);
        return;
    }
    if (allowed.isEmpty()) {
        conditions.append(QStringLiteral("0"));
        return;
    }
    QStringList marks;
    for (const QString& id : allowed) {
        marks.append(QStringLiteral("?"));
        values.append(id);
    }
    conditions.append(column + u" IN (" + marks.join(u',') + u')');
}

// ---- LiveChannelDb ----

QString toName(LiveGroupUpsertResult v) {
    switch (v) {
    case LiveGroupUpsertResult::written:
        return QStringLiteral("written");
    case LiveGroupUpsertResult::keptExisting:
        return QStringLiteral("keptExisting");
    case LiveGroupUpsertResult::unchanged:
        return QStringLiteral("unchanged");
    }
    return QString();
}

LiveChannelDb::LiveChannelDb(QString profileId, QString profileFolder, const Clock* clock)
    : m_state(std::make_shared<State>()) {
    m_state->profileId = std::move(profileId);
    m_state->folder = std::move(profileFolder);
    m_state->path = QDir(m_state->folder).filePath(kFileName);
    m_state->clock = clock ? clock : &Clock::system();
}

LiveChannelDb::~LiveChannelDb() {
    close();
}

const QString& LiveChannelDb::profileId() const {
    return m_state->profileId;
}
QString LiveChannelDb::filePath() const {
    return m_state->path;
}
bool LiveChannelDb::ftsEnabled() const {
    return m_state->fts;
}

QCoro::Task<> LiveChannelDb::ensureOpen() {
    co_await live_sql::database(m_state);
}

bool LiveChannelDb::isOpen() const {
    return m_state->conn != nullptr || m_state->opening.has_value();
}

void LiveChannelDb::close() {
    m_state->opening.reset();
    m_state->writerOpening.reset();
    m_state->fts = false;
    m_state->phraseCounts.reset();
    ++m_state->epoch;
    m_state->conn.reset();
    m_state->writer.reset(); // a running write keeps its own reference until it ends
    m_state->checkpointer.reset();
}

void LiveChannelDb::dispose() {
    m_state->disposed = true;
    close();
}

QCoro::Task<std::optional<QString>> LiveChannelDb::getMeta(QString key) {
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<std::optional<QString>>(
        [key](SqliteDb& db) { return live_sql::kMeta.get(db, key); });
}

QCoro::Task<> LiveChannelDb::writesDone() {
    auto state = m_state;
    auto conn = co_await live_sql::writer(state);
    co_await conn->exec([](SqliteDb&) {});
    // A first write asks for its copy once its index builds are done, which the loop heard of
    // before this job's end.
    if (state->checkpointer) co_await state->checkpointer->copied();
}

QCoro::Task<> LiveChannelDb::searchIndexesFilled() {
    const std::optional<Promise<>> filling = m_state->searchIndexing;
    if (filling && !filling->isCompleted()) co_await *filling;
}

QCoro::Task<> LiveChannelDb::setMeta(QString key, QString value) {
    auto conn = co_await live_sql::writer(m_state);
    co_await conn->exec([key, value](SqliteDb& db) { live_sql::kMeta.set(db, key, value); });
}

QString LiveChannelDb::encodeKeyPart(const QString& part) {
    return QString::fromLatin1(QUrl::toPercentEncoding(part, QByteArrayLiteral("!~*'()")));
}

QString LiveChannelDb::sourceFpMetaKey(const QString& sourceId) {
    return u"sfp:" + encodeKeyPart(sourceId);
}
QString LiveChannelDb::groupFpMetaKey(const QString& sourceId, const QString& groupName) {
    return u"gfp:" + encodeKeyPart(sourceId) + u':' + encodeKeyPart(groupName);
}
QString LiveChannelDb::groupFilledMetaKey(const QString& sourceId, const QString& groupName) {
    return u"gfilled:" + encodeKeyPart(sourceId) + u':' + encodeKeyPart(groupName);
}
QString LiveChannelDb::sourceLiveDumpAtMetaKey(const QString& sourceId) {
    return u"slive_at:" + encodeKeyPart(sourceId);
}

MediaItem LiveChannelDb::itemFromRow(const LiveChannelRow& row) {
    MediaItem::Data d;
    d.id = row.id;
    d.title = row.title;
    d.kind = MediaKind::live;
    if (row.origin.isEmpty())
        d.origin = MediaOrigin::iptvXtream;
    else
        d.origin = mediaOriginFromName(row.origin).value_or(MediaOrigin::url);
    d.playUrl = d.origin == MediaOrigin::iptvXtream ? stripXtreamCredentials(row.playUrl) : row.playUrl;
    d.thumbnailUrl = row.thumbnailUrl;
    d.group = row.groupName;
    d.channelId = row.channelId;
    d.channelName = row.channelName;
    d.streamId = row.streamId;
    d.epgChannelId = row.epgChannelId;
    d.catchupDays = row.catchupDays;
    if (!row.sourceId.isEmpty()) d.sourceId = row.sourceId;
    d.serverItemId = nonBlankTrimmed(row.serverItemId);
    if (row.httpHeadersJson && !row.httpHeadersJson->isEmpty()) {
        if (auto doc = JsonDocument::tryParse(row.httpHeadersJson->toStdString())) {
            const JsonValue root = doc->root();
            if (root.isObject()) {
                const JsonObject obj = root.toObject();
                for (const auto& m : obj.members())
                    d.httpHeaders.insert(QString::fromUtf8(m.key.data(), qsizetype(m.key.size())),
                                         m.value.textForm());
            }
        }
    }
    d.isAdult = row.isAdult != 0;
    return MediaItem(std::move(d));
}

std::shared_ptr<LiveStreamingMerge> LiveChannelDb::beginStreamingMerge(LiveMergeProgress onProgress,
                                                                       QString sourceId) {
    return LiveStreamingMerge::create(m_state, std::move(sourceId), std::move(onProgress));
}

} // namespace zelv
