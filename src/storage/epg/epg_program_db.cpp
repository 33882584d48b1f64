#include "storage/epg/epg_program_db.h"

#include "base/text.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/files/private_files.h"
#include "storage/epg/epg_feed_key.h"
#include "storage/epg/epg_feed_replace.h"
#include "storage/epg/epg_program_db_p.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_schema.h"
#include "storage/sqlite/sqlite_transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <limits>
#include <queue>
#include <string>
#include <vector>

namespace zelv {

namespace {

using epg_sql::kTitleIndex;

constexpr std::string_view kSchema[] = {
    "CREATE TABLE epg_feeds (url TEXT PRIMARY KEY NOT NULL, program_count INTEGER NOT NULL DEFAULT 0, "
    "applied_at_ms INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE epg_channels (feed_url TEXT NOT NULL, exact_id TEXT NOT NULL, display_name TEXT NOT NULL, "
    "PRIMARY KEY (feed_url, exact_id))",
    "CREATE INDEX idx_epg_ch_exact ON epg_channels(exact_id)",
    "CREATE TABLE epg_titles (id INTEGER PRIMARY KEY, folded TEXT NOT NULL UNIQUE)",
    "CREATE TABLE epg_programs (feed_url TEXT NOT NULL, channel_id TEXT NOT NULL, start_ms INTEGER NOT NULL, "
    "end_ms INTEGER NOT NULL, title TEXT NOT NULL, description TEXT, image_url TEXT, catchup_id TEXT, "
    "has_archive INTEGER NOT NULL DEFAULT 0, title_id INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (feed_url, channel_id, start_ms, end_ms, title))",
    // The key's index serves both a feed's rows and, one feed after the other, a channel's window.
    kTitleIndex,
};

// Files before version 4 folded every programme's title into the row (or not at all) and kept
// two indexes that others cover (the key leads with the feed; the window index with the channel
// and start): they get the title table and lose those. Files before version 5 kept a window
// index by channel that every write paid for: the key serves the windows now.
constexpr SqliteSchemaStep kSteps[] = {
    {.version = 4,
     .sql = "CREATE TABLE IF NOT EXISTS epg_titles (id INTEGER PRIMARY KEY, folded TEXT NOT NULL UNIQUE)"},
    {.version = 4,
     .sql = "ALTER TABLE epg_programs ADD COLUMN title_id INTEGER NOT NULL DEFAULT 0",
     .addsColumn = "epg_programs.title_id"},
    {.version = 4, .sql = "DROP INDEX IF EXISTS idx_epg_prog_ch_start"},
    {.version = 4, .sql = "DROP INDEX IF EXISTS idx_epg_prog_feed"},
    {.version = 5, .sql = "DROP INDEX IF EXISTS idx_epg_prog_ch_window"},
};

// Files before version 2 keyed feeds by their whole location, credentials included: each key
// becomes its form without them. The old texts are overwritten where they stood (secure
// delete), not just unlinked from the b-tree.
void rekeyFeeds(SqliteDb& db, int64_t from) {
    if (from >= 2) return;
    QSet<QString> stored;
    for (const char* sql : {"SELECT url FROM epg_feeds", "SELECT DISTINCT feed_url FROM epg_channels",
                            "SELECT DISTINCT feed_url FROM epg_programs"}) {
        auto st = db.prepareUncached(sql);
        while (st.step())
            stored.insert(st.columnText(0));
    }
    const int64_t secureDelete = db.queryValue("PRAGMA secure_delete").toInt();
    db.queryValue("PRAGMA secure_delete = 1");
    for (const QString& url : std::as_const(stored)) {
        const QString key = epgFeedKey(url);
        if (key == url) continue;
        db.run("UPDATE OR REPLACE epg_programs SET feed_url = ? WHERE feed_url = ?", {key, url});
        db.run("UPDATE OR REPLACE epg_channels SET feed_url = ? WHERE feed_url = ?", {key, url});
        db.run("UPDATE OR REPLACE epg_feeds SET url = ? WHERE url = ?", {key, url});
    }
    db.queryValue("PRAGMA secure_delete = " + std::to_string(secureDelete));
}

// Every distinct title of an older file gets its row in epg_titles and each programme its id;
// the folded copy per programme goes, and the title index is made over the filled ids.
void addTitleIds(SqliteDb& db) {
    db.exec("CREATE TEMP TABLE epg_title_map (title TEXT PRIMARY KEY NOT NULL, id INTEGER NOT NULL)");
    {
        epg_sql::EpgTitleIds titles;
        auto distinct = db.prepareUncached("SELECT DISTINCT title FROM epg_programs");
        auto map = db.prepareUncached("INSERT INTO temp.epg_title_map (title, id) VALUES (?, ?)");
        while (distinct.step()) {
            const QString title = distinct.columnValue(0).textForm();
            map.bind(1, title).bind(2, titles.idOf(db, title));
            map.run();
            map.reset();
        }
    }
    db.exec("UPDATE epg_programs SET title_id = m.id FROM temp.epg_title_map AS m WHERE m.title = "
            "epg_programs.title");
    db.exec("DROP TABLE temp.epg_title_map");
    if (!db.queryValue("SELECT 1 FROM pragma_table_info('epg_programs') WHERE name = 'title_folded'")
             .isNull())
        db.exec("ALTER TABLE epg_programs DROP COLUMN title_folded");
    db.exec(kTitleIndex);
}

void upgrade(SqliteDb& db, int64_t from) {
    rekeyFeeds(db, from);
    if (from < 4) addTitleIds(db);
}

constexpr SqliteSchemaLadder kLadder{
    .version = EpgProgramDb::kSchemaVersion, .create = kSchema, .steps = kSteps, .upgrade = upgrade};

const QString kDefaultTitle = QStringLiteral("Program");

void prepareSchema(SqliteDb& db) {
    db.exec("PRAGMA cache_size=-16384");
    const int64_t from = applySchemaLadder(db, kLadder);
    // The rewritten pages go into the file now, not at some later checkpoint.
    if (from != 0 && from < 2) db.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
}

QCoro::Task<std::shared_ptr<SqliteConnection>> openImpl(std::shared_ptr<EpgProgramDb::State> state) {
    const uint64_t epoch = state->epoch;
    ensurePrivateDirectory(state->folder);
    auto conn = co_await SqliteConnection::openShared(state->path, epg_sql::openOptions());
    const std::optional<SqliteDamage> damage =
        co_await conn->run<std::optional<SqliteDamage>>([](SqliteDb& db) {
            prepareSchema(db);
            return db.damage();
        });
    if (damage && !damage->copiedTo.isEmpty()) {
        const QString name = QFileInfo(damage->copiedTo).fileName();
        if (!state->keptAside.contains(name)) state->keptAside.append(name);
    }
    if (state->epoch == epoch && !state->disposed) state->conn = conn;
    co_return conn;
}

QCoro::Task<std::shared_ptr<SqliteConnection>> awaitOpening(std::shared_ptr<EpgProgramDb::State> state) {
    SharedTask<std::shared_ptr<SqliteConnection>> opening = *state->opening;
    try {
        auto conn = co_await opening.future();
        co_return conn;
    } catch (...) {
        // A failed opening does not stick: the next call opens again.
        if (state->opening && state->opening->isCompleted()) state->opening.reset();
        throw;
    }
}

void refuseDisposed(const EpgProgramDb::State& state) {
    if (state.disposed) throw ZelvError(QStringLiteral("The programme guide is closed."));
}

std::optional<QString> nonEmpty(std::optional<QString> v) {
    if (v && v->isEmpty()) return std::nullopt;
    return v;
}

// Runs one removal in its own transaction, then gives the loop a short turn.
template <typename F> QCoro::Task<> removal(std::shared_ptr<EpgProgramDb::State> state, F work) {
    auto conn = co_await epg_sql::database(state);
    co_await conn->exec([work = std::move(work)](SqliteDb& db) {
        SqliteTransaction tx(db);
        work(db);
        tx.commit();
    });
    co_await yieldAfterIsolateChunk();
}

void clearAll(SqliteDb& db) {
    db.exec("DELETE FROM epg_programs");
    db.exec("DELETE FROM epg_channels");
    db.exec("DELETE FROM epg_feeds");
    db.exec("DELETE FROM epg_titles");
}

// Rows go in many to a statement: one step per batch instead of one per row.
constexpr qsizetype kRowsPerInsert = 100;

// head followed by count rows of numbered parameters; with a feed, ?1 starts every row and the
// title's id ends it.
std::string programInsert(const char* head, bool withFeed, qsizetype count) {
    std::string sql = head;
    int next = withFeed ? 2 : 1;
    const int columns = withFeed ? 9 : 8;
    for (qsizetype r = 0; r < count; ++r) {
        sql += r == 0 ? "(" : ", (";
        if (withFeed) sql += "?1, ";
        for (int k = 0; k < columns; ++k) {
            if (k > 0) sql += ", ";
            sql += '?' + std::to_string(next++);
        }
        sql += ')';
    }
    return sql;
}

// A title hit of the search: where it sorts (by start, then as the rows were written).
struct SearchHit {
    int64_t startMs = 0;
    int64_t rowid = 0;
    bool operator<(const SearchHit& o) const {
        return startMs != o.startMs ? startMs < o.startMs : rowid < o.rowid;
    }
};

// The first `limit` programmes in the window (by start, then rowid) among those of the matching
// titles. The titles are read in ranges of ids that double in size, and each range reads only
// the programmes that start no later than the last of the `limit` kept so far: a query matching
// most titles reads about `limit` programmes per range, not every programme in the window.
QList<EpgProgram> searchByTitles(SqliteDb& db, const QString& folded, int64_t fromMs, int64_t toMs,
                                 int64_t limit) {
    QList<EpgProgram> out;
    if (limit == 0) return out;
    // A negative limit is none, as in SQL.
    const size_t most = limit < 0 ? std::numeric_limits<size_t>::max() : size_t(limit);
    const int64_t lastId = db.queryValue("SELECT MAX(id) FROM epg_titles").toInt();
    std::priority_queue<SearchHit> kept; // the last kept on top
    auto st = db.prepare(epg_sql::kTitleRangeHits);
    int64_t span = 16;
    for (int64_t after = 0; after < lastId; after += span, span *= 2) {
        const int64_t bound = kept.size() >= most ? kept.top().startMs : toMs;
        st.bind(1, after).bind(2, after + span).bind(3, folded).bind(4, bound).bind(5, fromMs);
        while (st.step()) {
            const SearchHit hit{st.columnInt(0), st.columnInt(1)};
            if (kept.size() < most) {
                kept.push(hit);
            } else if (hit < kept.top()) {
                kept.pop();
                kept.push(hit);
            }
        }
        st.reset();
    }
    std::vector<SearchHit> hits;
    hits.reserve(kept.size());
    while (!kept.empty()) {
        hits.push_back(kept.top());
        kept.pop();
    }
    std::reverse(hits.begin(), hits.end());
    out.reserve(qsizetype(hits.size()));
    auto row = db.prepare("SELECT channel_id, start_ms, end_ms, title, description, image_url, catchup_id, "
                          "has_archive FROM epg_programs WHERE rowid = ?");
    for (const SearchHit& hit : hits) {
        row.bind(1, hit.rowid);
        if (row.step()) out.append(EpgProgramDb::programFromRow(row));
        row.reset();
    }
    return out;
}

} // namespace

SqliteOpenOptions epg_sql::openOptions() {
    SqliteOpenOptions options;
    options.guard = SqliteFileGuard{.label = QStringLiteral("programme guide"), .stagingTables = {}};
    return options;
}

QCoro::Task<std::shared_ptr<SqliteConnection>> epg_sql::database(std::shared_ptr<EpgProgramDb::State> state) {
    refuseDisposed(*state);
    if (state->conn) {
        auto shared = state->conn; // QCoro moves from an lvalue given to co_return
        co_return shared;
    }
    if (!state->opening) state->opening.emplace(openImpl(state));
    auto conn = co_await awaitOpening(state);
    refuseDisposed(*state);
    co_return conn;
}

std::optional<qsizetype> epg_sql::EpgTitleIds::knownSlot(const QString& title) const {
    if (const auto it = m_byText.constFind(title.constData());
        it != m_byText.cend() && it->text.isSharedWith(title) && it->text.size() == title.size())
        return it->slot;
    if (const auto it = m_byTitle.constFind(title); it != m_byTitle.cend()) return *it;
    return std::nullopt;
}

qsizetype epg_sql::EpgTitleIds::newSlot(const QString& folded, int64_t id) {
    const qsizetype slot = qsizetype(m_slotIds.size());
    m_slotIds.push_back(id);
    m_byFolded.insert(folded, slot);
    return slot;
}

QString epg_sql::EpgTitleIds::folded(const QString& title) {
    char16_t* out = m_folded.room(title.size());
    const qsizetype n = text::foldForSearchInto(out, title);
    if (n >= 0) return m_folded.finish(n);
    m_folded.finish(0);
    return text::foldForSearch(title);
}

namespace {

// Rows per statement for `left` rows: whole statements, then smaller ones of a few sizes, so a
// call prepares the same few texts whatever its count (a prepared statement is cached by text).
qsizetype insertRowsNow(qsizetype left, qsizetype whole) {
    if (left >= whole) return whole;
    for (const qsizetype size : {qsizetype(32), qsizetype(8)})
        if (left >= size && size < whole) return size;
    return 1;
}

} // namespace

void epg_sql::EpgTitleIds::learn(SqliteDb& db, const QList<EpgProgramRow>& rows, qsizetype from,
                                 qsizetype count, std::vector<int64_t>& ids) {
    ids.resize(size_t(count));
    // The slots of folded forms new here hold 0 until the table has given them an id; every
    // title is remembered at its first sight, so the next rows of it only look it up.
    const qsizetype firstNew = qsizetype(m_slotIds.size());
    QList<QString> pending; // those folded forms, in the order they first come
    for (qsizetype i = 0; i < count; ++i) {
        const EpgProgramRow& r = rows.at(from + i);
        const QString& title = r.title ? *r.title : kDefaultTitle;
        std::optional<qsizetype> slot = knownSlot(title);
        if (!slot) {
            const QString folded = this->folded(title);
            if (const auto it = m_byFolded.constFind(folded); it != m_byFolded.cend()) {
                // Another text of a known form, or the same text at another address.
                slot = *it;
                m_byTitle.insert(title, *slot);
            } else {
                slot = newSlot(folded, 0);
                pending.append(folded);
            }
            m_byText.insert(title.constData(), Shared{title, *slot});
        }
        ids[size_t(i)] = *slot; // the row's slot for now: its id once the slots have theirs
    }
    if (!pending.isEmpty()) {
        try {
            giveIds(db, pending, firstNew);
        } catch (...) {
            forgetSlotsFrom(firstNew);
            throw;
        }
    }
    for (int64_t& id : ids)
        id = m_slotIds[size_t(id)];
}

void epg_sql::EpgTitleIds::forgetSlotsFrom(qsizetype first) {
    m_byText.removeIf([first](const auto& it) { return it.value().slot >= first; });
    m_byTitle.removeIf([first](const auto& it) { return it.value() >= first; });
    m_byFolded.removeIf([first](const auto& it) { return it.value() >= first; });
    m_slotIds.resize(size_t(first));
}

void epg_sql::EpgTitleIds::giveIds(SqliteDb& db, const QList<QString>& pending, qsizetype firstNew) {
    // Those the table has already; the last batch repeats its last form, so every batch is
    // the same statement.
    constexpr qsizetype kPerLookup = 200;
    for (qsizetype first = 0; !m_tableEmpty && first < pending.size(); first += kPerLookup) {
        const qsizetype n = std::min(kPerLookup, pending.size() - first);
        std::string sql = "SELECT folded, id FROM epg_titles WHERE folded IN (?";
        for (qsizetype k = 1; k < kPerLookup; ++k)
            sql += ",?";
        sql += ")";
        auto st = db.prepare(sql);
        for (qsizetype k = 0; k < kPerLookup; ++k)
            st.bind(int(k + 1), pending.at(first + std::min(k, n - 1)));
        while (st.step())
            m_slotIds[size_t(m_byFolded.value(st.columnText(0)))] = st.columnInt(1);
        st.reset();
    }
    // The new ones, each the next id after the largest, as the table gives them one by one.
    int64_t next = db.queryValue("SELECT MAX(id) FROM epg_titles").toInt() + 1;
    const qsizetype perInsert = qsizetype(db.rowsPerInsert(2, kPerLookup));
    std::vector<qsizetype> fresh;
    for (qsizetype k = 0; k < pending.size(); ++k)
        if (m_slotIds[size_t(firstNew + k)] == 0) fresh.push_back(k);
    for (size_t first = 0; first < fresh.size();) {
        const size_t n = size_t(insertRowsNow(qsizetype(fresh.size() - first), perInsert));
        std::string sql = "INSERT INTO epg_titles (id, folded) VALUES (?,?)";
        for (size_t k = 1; k < n; ++k)
            sql += ",(?,?)";
        auto st = db.prepare(sql);
        for (size_t k = 0; k < n; ++k) {
            const qsizetype at = fresh[first + k];
            m_slotIds[size_t(firstNew + at)] = next;
            st.bind(int(2 * k + 1), next++).bind(int(2 * k + 2), pending.at(at));
        }
        st.run();
        st.reset();
        first += n;
    }
}

int64_t epg_sql::EpgTitleIds::idOf(SqliteDb& db, const QString& title) {
    if (const std::optional<qsizetype> slot = knownSlot(title)) return m_slotIds[size_t(*slot)];
    const QString folded = this->folded(title);
    qsizetype slot = 0;
    if (const auto it = m_byFolded.constFind(folded); it != m_byFolded.cend()) {
        slot = *it;
    } else {
        const SqliteValue known = db.queryValue("SELECT id FROM epg_titles WHERE folded = ?", {folded});
        int64_t id = 0;
        if (!known.isNull()) {
            id = known.toInt();
        } else {
            db.run("INSERT INTO epg_titles (folded) VALUES (?)", {folded});
            id = db.lastInsertRowid();
        }
        slot = newSlot(folded, id);
    }
    m_byTitle.insert(title, slot);
    m_byText.insert(title.constData(), Shared{title, slot});
    return m_slotIds[size_t(slot)];
}

void epg_sql::dropUnusedTitles(SqliteDb& db) {
    db.exec("DELETE FROM epg_titles WHERE NOT EXISTS (SELECT 1 FROM epg_programs WHERE title_id = "
            "epg_titles.id)");
}

void epg_sql::insertProgramRows(SqliteDb& db, const char* head, const std::optional<QString>& feedUrl,
                                EpgTitleIds* titles, const QList<EpgProgramRow>& rows, qsizetype from,
                                qsizetype count) {
    // One parameter is kept for the feed's address.
    const bool withFeed = feedUrl.has_value();
    const qsizetype perStatement = qsizetype(db.rowsPerInsert(withFeed ? 9 : 8, kRowsPerInsert, 1));
    std::vector<int64_t> titleIds;
    if (withFeed) titles->learn(db, rows, from, count, titleIds);
    // The text of a full statement is made once per call, not once per statement.
    std::string full;
    for (qsizetype first = from; first < from + count; first += perStatement) {
        const qsizetype n = std::min(perStatement, from + count - first);
        if (n == perStatement && full.empty()) full = programInsert(head, withFeed, n);
        auto st = db.prepare(n == perStatement ? full : programInsert(head, withFeed, n));
        int p = 1;
        if (withFeed) st.bind(p++, *feedUrl);
        for (qsizetype i = first; i < first + n; ++i) {
            const EpgProgramRow& r = rows.at(i);
            const QString& title = r.title ? *r.title : kDefaultTitle;
            st.bind(p, r.channelId).bind(p + 1, r.startMs).bind(p + 2, r.endMs);
            st.bind(p + 3, QStringView(title));
            st.bind(p + 4, r.description).bind(p + 5, r.imageUrl).bind(p + 6, r.catchupId);
            st.bind(p + 7, r.hasArchive);
            p += 8;
            if (withFeed) st.bind(p++, titleIds[size_t(i - from)]);
        }
        st.run();
        st.reset();
    }
}

bool epgRowBefore(const EpgProgramRow& a, const EpgProgramRow& b) {
    const QStringView x = a.channelId;
    const QStringView y = b.channelId;
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t u = x[i].unicode();
        char16_t v = y[i].unicode();
        if (u == v) continue;
        // UTF-16 order puts surrogates below U+E000–U+FFFF; code points put them above.
        if (u >= 0xD800 && v >= 0xD800) {
            u = char16_t(u >= 0xE000 ? u - 0x800 : u + 0x2000);
            v = char16_t(v >= 0xE000 ? v - 0x800 : v + 0x2000);
        }
        return u < v;
    }
    if (x.size() != y.size()) return x.size() < y.size();
    return a.startMs < b.startMs;
}

// A guide names a few hundred channels and lists each one's programmes by start, mostly: the
// rows are placed by channel in one pass (in their order), and only a channel whose starts go
// back is sorted, which gives what a stable sort of the whole list by both would, without moving
// every row through each of its passes.
void sortEpgRows(QList<EpgProgramRow>& rows) {
    if (std::is_sorted(rows.cbegin(), rows.cend(), epgRowBefore)) return;
    QHash<QString, qsizetype> channelOf;
    QList<QString> channels;
    QList<qsizetype> channelOfRow(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto it = channelOf.constFind(rows[i].channelId);
        if (it != channelOf.cend()) {
            channelOfRow[i] = *it;
            continue;
        }
        channelOfRow[i] = channels.size();
        channelOf.insert(rows[i].channelId, channels.size());
        channels.append(rows[i].channelId);
    }
    // Channels in the table's order: rows of one start compare by their channel alone.
    QList<qsizetype> order(channels.size());
    for (qsizetype c = 0; c < channels.size(); ++c)
        order[c] = c;
    std::sort(order.begin(), order.end(), [&channels](qsizetype a, qsizetype b) {
        return epgRowBefore(EpgProgramRow{.channelId = channels[a]}, EpgProgramRow{.channelId = channels[b]});
    });
    QList<qsizetype> first(channels.size() + 1, 0);
    for (const qsizetype c : std::as_const(channelOfRow))
        ++first[c + 1];
    QList<qsizetype> at(channels.size(), 0);
    qsizetype next = 0;
    for (const qsizetype c : std::as_const(order)) {
        const qsizetype count = first[c + 1];
        at[c] = next;
        next += count;
    }
    QList<EpgProgramRow> placed(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        placed[at[channelOfRow[i]]++] = std::move(rows[i]);
    // Each channel's rows now end where the next one's begin.
    qsizetype begin = 0;
    for (const qsizetype c : std::as_const(order)) {
        const qsizetype end = at[c];
        const auto byStart = [](const EpgProgramRow& a, const EpgProgramRow& b) {
            return a.startMs < b.startMs;
        };
        if (!std::is_sorted(placed.begin() + begin, placed.begin() + end, byStart))
            std::stable_sort(placed.begin() + begin, placed.begin() + end, byStart);
        begin = end;
    }
    rows = std::move(placed);
}

EpgProgramDb::EpgProgramDb(QString profileId, QString profileFolder, const Clock* clock)
    : m_state(std::make_shared<State>()) {
    m_state->profileId = std::move(profileId);
    m_state->folder = std::move(profileFolder);
    m_state->path = QDir(m_state->folder).filePath(kFileName);
    m_state->clock = clock ? clock : &Clock::system();
}

EpgProgramDb::~EpgProgramDb() {
    close();
}

QStringList EpgProgramDb::keptAside() const {
    return m_state->keptAside;
}

const QString& EpgProgramDb::profileId() const {
    return m_state->profileId;
}
QString EpgProgramDb::filePath() const {
    return m_state->path;
}

QCoro::Task<> EpgProgramDb::ensureOpen() {
    co_await epg_sql::database(m_state);
}

void EpgProgramDb::close() {
    m_state->opening.reset();
    ++m_state->epoch;
    m_state->conn.reset(); // the connection closes when its last holder lets go
}

void EpgProgramDb::dispose() {
    m_state->disposed = true;
    close();
}

QCoro::Task<int64_t> EpgProgramDb::countPrograms() {
    auto conn = co_await epg_sql::database(m_state);
    co_return co_await conn->run<int64_t>(
        [](SqliteDb& db) { return db.queryValue("SELECT COUNT(*) AS c FROM epg_programs").toInt(); });
}

QCoro::Task<bool> EpgProgramDb::hasPrograms() {
    auto conn = co_await epg_sql::database(m_state);
    co_return co_await conn->run<bool>(
        [](SqliteDb& db) { return !db.queryValue("SELECT 1 FROM epg_programs LIMIT 1").isNull(); });
}

QCoro::Task<bool> EpgProgramDb::hasFeed(QString feedUrl) {
    feedUrl = epgFeedKey(feedUrl);
    auto conn = co_await epg_sql::database(m_state);
    co_return co_await conn->run<bool>([feedUrl](SqliteDb& db) {
        const SqliteValue count =
            db.queryValue("SELECT program_count FROM epg_feeds WHERE url = ? LIMIT 1", {feedUrl});
        return count.toInt() > 0;
    });
}

QCoro::Task<QSet<QString>> EpgProgramDb::listFeedUrls() {
    auto conn = co_await epg_sql::database(m_state);
    co_return co_await conn->run<QSet<QString>>([](SqliteDb& db) {
        QSet<QString> out;
        auto st = db.prepare("SELECT url FROM epg_feeds");
        while (st.step())
            out.insert(st.columnText(0));
        return out;
    });
}

QCoro::Task<QHash<QString, int64_t>> EpgProgramDb::feedAppliedAt() {
    auto conn = co_await epg_sql::database(m_state);
    co_return co_await conn->run<QHash<QString, int64_t>>([](SqliteDb& db) {
        QHash<QString, int64_t> out;
        auto st = db.prepare("SELECT url, applied_at_ms FROM epg_feeds");
        while (st.step())
            out.insert(st.columnText(0), st.columnInt(1));
        return out;
    });
}

QCoro::Task<QHash<QString, QString>> EpgProgramDb::loadChannelNames() {
    auto conn = co_await epg_sql::database(m_state);
    const EpgChannelNames rows = co_await conn->run<EpgChannelNames>([](SqliteDb& db) {
        EpgChannelNames rows;
        auto st = db.prepare("SELECT exact_id, display_name FROM epg_channels");
        while (st.step())
            rows.append({st.columnText(0), st.columnText(1)});
        return rows;
    });
    QHash<QString, QString> out;
    out.reserve(rows.size());
    SliceWatch watch;
    int64_t kept = 0;
    for (const auto& [rawId, rawName] : rows) {
        const QString id = text::trim(rawId);
        const QString name = text::trim(rawName);
        if (id.isEmpty() || name.isEmpty()) continue;
        out.insert(id, name);
        ++kept;
        if (kept % 64 == 0) {
            co_await yieldUiIfDue(watch, QStringLiteral("epg-channel-names"));
        }
    }
    co_return out;
}

QCoro::Task<QList<EpgProgram>> EpgProgramDb::programsForChannel(QString channelId, int64_t fromMs,
                                                                int64_t toMs) {
    const QString id = text::trim(channelId);
    if (id.isEmpty()) co_return QList<EpgProgram>();
    auto conn = co_await epg_sql::database(m_state);
    co_return co_await conn->run<QList<EpgProgram>>([id, fromMs, toMs](SqliteDb& db) {
        auto st = db.prepare(epg_sql::kChannelWindow);
        st.bind(1, id).bind(2, fromMs).bind(3, toMs).bind(4, int64_t(kWindowLimit));
        QList<EpgProgram> out;
        while (st.step())
            out.append(programFromRow(st));
        return out;
    });
}

QCoro::Task<QList<EpgProgram>> EpgProgramDb::searchTitles(QString query, int64_t fromMs, int64_t toMs,
                                                          int64_t limit) {
    const QString trimmed = text::trim(query);
    if (trimmed.isEmpty()) co_return QList<EpgProgram>();
    // A substring of the folded title: the query is a literal (no LIKE pattern characters),
    // and case and Latin diacritics fold the same on both sides for every script.
    const QString folded = text::foldForSearch(trimmed);
    auto conn = co_await epg_sql::database(m_state);
    co_return co_await conn->run<QList<EpgProgram>>([folded, fromMs, toMs, limit](SqliteDb& db) {
        SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred); // one snapshot for both reads
        QList<EpgProgram> out = searchByTitles(db, folded, fromMs, toMs, limit);
        tx.commit();
        return out;
    });
}

QCoro::Task<> EpgProgramDb::insertPrograms(QString feedUrl, QList<EpgProgramRow> rows) {
    if (rows.isEmpty()) co_return;
    feedUrl = epgFeedKey(feedUrl);
    auto state = m_state;
    auto conn = co_await epg_sql::database(state);
    // Each range is its own transaction, queued while the one before it runs. Once a range
    // fails, those queued after it write nothing: the failure leaves the earlier ranges.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    std::optional<QCoro::Task<>> previous;
    for (qsizetype start = 0; start < rows.size(); start += kInsertSlice) {
        const qsizetype count = std::min<qsizetype>(kInsertSlice, rows.size() - start);
        QCoro::Task<> range = conn->exec([feedUrl, rows, start, count, failed](SqliteDb& db) {
            if (*failed) return;
            try {
                SqliteTransaction tx(db);
                epg_sql::EpgTitleIds titles;
                epg_sql::insertProgramRows(
                    db,
                    "INSERT OR IGNORE INTO epg_programs (feed_url, channel_id, start_ms, "
                    "end_ms, title, description, image_url, catchup_id, has_archive, title_id) VALUES ",
                    feedUrl, &titles, rows, start, count);
                tx.commit();
            } catch (...) {
                *failed = true;
                throw;
            }
        });
        std::optional<QCoro::Task<>> done = std::exchange(previous, std::move(range));
        if (done) {
            co_await std::move(*done);
            co_await pumpUi(QStringLiteral("epg-insert"));
        }
    }
    co_await std::move(*previous);
    co_await pumpUi(QStringLiteral("epg-insert"));
}

QCoro::Task<> EpgProgramDb::insertChannels(QString feedUrl, EpgChannelNames names) {
    if (names.isEmpty()) co_return;
    feedUrl = epgFeedKey(feedUrl);
    auto state = m_state;
    auto conn = co_await epg_sql::database(state);
    for (qsizetype start = 0; start < names.size(); start += kInsertSlice) {
        EpgChannelNames slice = names.mid(start, kInsertSlice);
        co_await conn->exec([feedUrl, slice = std::move(slice)](SqliteDb& db) {
            SqliteTransaction tx(db);
            auto st = db.prepare("INSERT OR REPLACE INTO epg_channels (feed_url, exact_id, display_name) "
                                 "VALUES (?, ?, ?)");
            for (const auto& [rawId, rawName] : slice) {
                const QString id = text::trim(rawId);
                const QString name = text::trim(rawName);
                if (id.isEmpty() || name.isEmpty()) continue;
                st.bind(1, feedUrl).bind(2, id).bind(3, name);
                st.run();
                st.reset();
            }
            tx.commit();
        });
        co_await pumpUi(QStringLiteral("epg-channels"));
    }
}

QCoro::Task<> EpgProgramDb::touchFeed(QString feedUrl, int64_t programCount) {
    feedUrl = epgFeedKey(feedUrl);
    auto conn = co_await epg_sql::database(m_state);
    const int64_t nowMs = m_state->clock->nowUtc().micros() / 1000;
    co_await conn->exec([feedUrl, programCount, nowMs](SqliteDb& db) {
        db.run("INSERT OR REPLACE INTO epg_feeds (url, program_count, applied_at_ms) VALUES (?, ?, ?)",
               {feedUrl, programCount, nowMs});
    });
}

QCoro::Task<> EpgProgramDb::clearFeed(QString feedUrl) {
    feedUrl = epgFeedKey(feedUrl);
    return removal(m_state, [feedUrl](SqliteDb& db) {
        db.run("DELETE FROM epg_programs WHERE feed_url = ?", {feedUrl});
        db.run("DELETE FROM epg_channels WHERE feed_url = ?", {feedUrl});
        db.run("DELETE FROM epg_feeds WHERE url = ?", {feedUrl});
        epg_sql::dropUnusedTitles(db);
    });
}

QCoro::Task<int64_t> EpgProgramDb::keepFeeds(QSet<QString> feedUrls) {
    auto removed = std::make_shared<int64_t>(0);
    if (feedUrls.isEmpty()) {
        co_await removal(m_state, [removed](SqliteDb& db) {
            for (const char* sql :
                 {"DELETE FROM epg_programs", "DELETE FROM epg_channels", "DELETE FROM epg_feeds"})
                *removed += db.run(sql);
            db.exec("DELETE FROM epg_titles");
        });
        co_return *removed;
    }
    QSet<QString> keys;
    for (const QString& url : std::as_const(feedUrls))
        keys.insert(epgFeedKey(url));
    co_await removal(m_state, [keys = std::move(keys), removed](SqliteDb& db) {
        // Each table's feeds are found through its key, one probe per feed, and only those left
        // out are deleted: a reload that keeps every feed reads no row.
        for (const auto& [table, column] :
             {std::pair{"epg_programs", "feed_url"}, std::pair{"epg_channels", "feed_url"},
              std::pair{"epg_feeds", "url"}}) {
            const std::string t(table), c(column);
            auto stored = db.prepare("WITH RECURSIVE feeds(url) AS (SELECT (SELECT " + c + " FROM " + t +
                                     " ORDER BY " + c + " LIMIT 1) UNION ALL SELECT (SELECT " + c + " FROM " +
                                     t + " WHERE " + c + " > feeds.url ORDER BY " + c +
                                     " LIMIT 1) FROM feeds WHERE feeds.url IS NOT NULL) SELECT url FROM "
                                     "feeds WHERE url IS NOT NULL");
            QStringList gone;
            while (stored.step())
                if (const QString url = stored.columnText(0); !keys.contains(url)) gone.append(url);
            stored.reset();
            for (const QString& url : std::as_const(gone))
                *removed += db.run("DELETE FROM " + t + " WHERE " + c + " = ?", {url});
        }
        if (*removed > 0) epg_sql::dropUnusedTitles(db);
    });
    co_return *removed;
}

QCoro::Task<> EpgProgramDb::clear() {
    return removal(m_state, [](SqliteDb& db) { clearAll(db); });
}

QCoro::Task<std::shared_ptr<EpgFeedReplace>> EpgProgramDb::beginFeedReplace(QString feedUrl) {
    auto state = m_state;
    co_await epg_sql::database(state); // the file and its tables exist before the writer opens
    co_return co_await EpgFeedReplace::start(state, epgFeedKey(feedUrl));
}

QCoro::Task<bool> EpgProgramDb::replaceFeed(QString feedUrl, QList<EpgProgramRow> rows,
                                            EpgChannelNames names) {
    // In the table's order the rows go straight in; sorted off the loop (equal ones keep their
    // order, so the first of identical programmes still wins).
    if (rows.size() > 1)
        rows = co_await zelvCompute(
            [rows = std::move(rows)]() mutable {
                sortEpgRows(rows);
                return std::move(rows);
            },
            QStringLiteral("epg-sort"));
    auto replace = co_await beginFeedReplace(feedUrl);
    std::exception_ptr failure;
    bool swapped = false;
    try {
        // Slices of the one list the writer shares, not copies of it.
        for (qsizetype start = 0; start < rows.size(); start += kInsertSlice)
            co_await replace->addPrograms(rows, start,
                                          std::min<qsizetype>(kInsertSlice, rows.size() - start));
        co_await replace->addChannels(std::move(names));
        swapped = co_await replace->finish();
    } catch (...) {
        failure = std::current_exception();
    }
    // The loop may hold the last reference: hundreds of thousands of rows are freed on a worker.
    co_await zelvCompute([rows = std::move(rows)]() mutable { rows = {}; }, QStringLiteral("epg-free"));
    if (failure) {
        co_await replace->abort();
        std::rethrow_exception(failure);
    }
    co_await checkpointed();
    co_return swapped;
}

QCoro::Task<> EpgProgramDb::checkpointed() {
    const std::optional<SharedTask<>> pending = m_state->checkpoint;
    if (pending) co_await pending->future(); // never fails
}

EpgProgram EpgProgramDb::programFromRow(const SqliteStatement& st, int first) {
    EpgProgram::Data d;
    d.channelId = st.isNull(first) ? QString() : st.columnValue(first).textForm();
    d.start = DateTime::fromMillis(st.columnInt(first + 1), true);
    d.end = DateTime::fromMillis(st.columnInt(first + 2), true);
    d.title = st.isNull(first + 3) ? kDefaultTitle : st.columnValue(first + 3).textForm();
    auto optText = [&st](int column) -> std::optional<QString> {
        if (st.isNull(column)) return std::nullopt;
        return nonEmpty(st.columnValue(column).textForm());
    };
    d.description = optText(first + 4);
    d.imageUrl = optText(first + 5);
    d.catchupId = optText(first + 6);
    const SqliteValue archive = st.columnValue(first + 7);
    d.hasArchive = archive.isNumber() && archive.toDouble() != 0;
    return EpgProgram(std::move(d));
}

EpgProgram EpgProgramDb::programFromRow(const EpgProgramRow& row) {
    EpgProgram::Data d;
    d.channelId = row.channelId;
    d.start = DateTime::fromMillis(row.startMs, true);
    d.end = DateTime::fromMillis(row.endMs, true);
    d.title = row.title.value_or(kDefaultTitle);
    d.description = nonEmpty(row.description);
    d.imageUrl = nonEmpty(row.imageUrl);
    d.catchupId = nonEmpty(row.catchupId);
    d.hasArchive = row.hasArchive != 0;
    return EpgProgram(std::move(d));
}

} // namespace zelv
