// The staged listing writes of the live channel database: channel upserts, staged listings and
// variants, and the one-transaction swap that every writer ends with.

#include "services/storage/live_channel_db_p.h"
#include "services/storage/sqlite/sqlite_db.h"
#include "services/storage/sqlite/sqlite_transaction.h"
#include "services/ui/ui_yield.h"

#include <atomic>

namespace zelv {

namespace {

// The columns an upsert overwrites on a channel whose id already exists; id is left out because it
// is the conflict key. A new channel column also has to enter kChannelDiffers, the stage table and
// the staging insert, or changes to it do not reach the real table.
constexpr const char* kUpsertSet =
    "source_id = excluded.source_id, title = excluded.title, play_url = excluded.play_url, "
    "origin = excluded.origin, thumbnail_url = excluded.thumbnail_url, group_name = excluded.group_name, "
    "channel_id = excluded.channel_id, channel_name = excluded.channel_name, stream_id = excluded.stream_id, "
    "epg_channel_id = excluded.epg_channel_id, server_item_id = excluded.server_item_id, "
    "catchup_days = excluded.catchup_days, http_headers_json = excluded.http_headers_json, "
    "is_adult = excluded.is_adult";
// IS NOT compares NULL like a value: NULL against NULL is no difference, NULL against 'News' is
// one. With != a change to or from NULL would evaluate to NULL and the row would keep its old
// content.
constexpr const char* kChannelDiffers =
    "live_channels.source_id IS NOT excluded.source_id OR live_channels.title IS NOT excluded.title OR "
    "live_channels.play_url IS NOT excluded.play_url OR live_channels.origin IS NOT excluded.origin OR "
    "live_channels.thumbnail_url IS NOT excluded.thumbnail_url OR "
    "live_channels.group_name IS NOT excluded.group_name OR live_channels.channel_id IS NOT excluded.channel_id OR "
    "live_channels.channel_name IS NOT excluded.channel_name OR live_channels.stream_id IS NOT excluded.stream_id OR "
    "live_channels.epg_channel_id IS NOT excluded.epg_channel_id OR "
    "live_channels.server_item_id IS NOT excluded.server_item_id OR "
    "live_channels.catchup_days IS NOT excluded.catchup_days OR "
    "live_channels.http_headers_json IS NOT excluded.http_headers_json OR "
    "live_channels.is_adult IS NOT excluded.is_adult";
constexpr const char* kListingSet =
    "source_id = excluded.source_id, group_name = excluded.group_name, family_key = excluded.family_key, "
    "variant_count = excluded.variant_count, sort_title = excluded.sort_title, search_title = excluded.search_title, "
    "catchup_days = excluded.catchup_days, position = excluded.position";
// Position counts as a difference, so a listing that merely moved is rewritten too.
constexpr const char* kListingDiffers =
    "live_listings.source_id IS NOT excluded.source_id OR live_listings.group_name IS NOT excluded.group_name OR "
    "live_listings.family_key IS NOT excluded.family_key OR live_listings.variant_count IS NOT excluded.variant_count "
    "OR live_listings.sort_title IS NOT excluded.sort_title OR live_listings.search_title IS NOT excluded.search_title "
    "OR live_listings.catchup_days IS NOT excluded.catchup_days OR live_listings.position IS NOT excluded.position";

// A stage's rows live in temporary tables of the writer connection, named after the stage, so
// dropping a stage is dropping its tables. Channels are keyed by id (a later row of an id
// wins) and variants by family and channel, so both reach the real tables in key order.
QString table(int64_t stage, char kind) {
    // Stage 7 with kind 'c' gives temp.live_stage_7_c; 'l' holds the listings and 'v' the
    // variants. The name is built into the SQL text because a table name can't be a bound
    // parameter.
    return u"temp.live_stage_" + QString::number(stage) + u'_' + QLatin1Char(kind);
}

std::string utf8(const QString& s) { return s.toStdString(); }

// Creates whichever of the three tables are missing, so any staging function may come first and a
// swap with nothing staged still has tables to read. Listings are keyed by seq and not by id, so
// one id may be staged twice; the swap settles that.
void ensureStage(SqliteDb& db, int64_t stage) {
    db.exec(utf8(u"CREATE TABLE IF NOT EXISTS " + table(stage, 'c') +
                 u" (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, title TEXT NOT NULL, play_url TEXT NOT "
                 u"NULL, origin TEXT NOT NULL, thumbnail_url TEXT, group_name TEXT, channel_id TEXT, channel_name "
                 u"TEXT, stream_id TEXT, epg_channel_id TEXT, server_item_id TEXT, catchup_days INTEGER NOT NULL "
                 u"DEFAULT 0, http_headers_json TEXT, is_adult INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"
                 u"CREATE TABLE IF NOT EXISTS " + table(stage, 'l') +
                 u" (seq INTEGER PRIMARY KEY, id TEXT NOT NULL, source_id TEXT NOT NULL, group_name TEXT, family_key "
                 u"TEXT, variant_count INTEGER NOT NULL DEFAULT 1, sort_title TEXT NOT NULL, search_title TEXT NOT "
                 u"NULL, catchup_days INTEGER NOT NULL DEFAULT 0);"
                 u"CREATE TABLE IF NOT EXISTS " + table(stage, 'v') +
                 u" (family_key TEXT NOT NULL, channel_id TEXT NOT NULL, rank INTEGER NOT NULL, PRIMARY KEY "
                 u"(family_key, channel_id)) WITHOUT ROWID;"));
}

SqliteStatement prepared(SqliteDb& db, const QString& sql) { return db.prepare(utf8(sql)); }

// One counter for the whole process, so stages of different databases or overlapping writers never
// share a number.
std::atomic<int64_t> g_lastStage{0};

} // namespace

int64_t live_sql::newStage() { return ++g_lastStage; }

// Opens no transaction of its own; writePlan wraps each slice in one.
void live_sql::stageChannels(SqliteDb& db, int64_t stage, const QList<LiveChannelRow>& rows) {
    ensureStage(db, stage);
    auto st = prepared(db, u"INSERT OR REPLACE INTO " + table(stage, 'c') +
                               u" (id, source_id, title, play_url, origin, thumbnail_url, group_name, channel_id, "
                               u"channel_name, stream_id, epg_channel_id, server_item_id, catchup_days, "
                               u"http_headers_json, is_adult) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const LiveChannelRow& r : rows) {
        st.bind(1, r.id).bind(2, r.sourceId).bind(3, r.title).bind(4, r.playUrl).bind(5, r.origin);
        st.bind(6, r.thumbnailUrl).bind(7, r.groupName).bind(8, r.channelId).bind(9, r.channelName);
        st.bind(10, r.streamId).bind(11, r.epgChannelId).bind(12, r.serverItemId).bind(13, r.catchupDays);
        // Every nonzero flag is stored as 1, so a source that sends 2 one time and 1 the next
        // causes no rewrite in the swap.
        st.bind(14, r.httpHeadersJson).bind(15, r.isAdult != 0 ? int64_t(1) : int64_t(0));
        st.run();
        // SQLite accepts new bindings only on a statement that has been reset since its last step.
        st.reset();
    }
}

// Numbers the rows upwards from firstSeq, which has to continue where the previous slice ended. A
// second slice that started at 0 again would replace the first slice's rows, since seq is the
// primary key.
void live_sql::stageListings(SqliteDb& db, int64_t stage, int64_t firstSeq, const QList<LiveListingRow>& rows,
                             const std::optional<QString>& groupFill) {
    ensureStage(db, stage);
    auto st = prepared(db, u"INSERT OR REPLACE INTO " + table(stage, 'l') +
                               u" (seq, id, source_id, group_name, family_key, variant_count, sort_title, "
                               u"search_title, catchup_days) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int64_t seq = firstSeq;
    for (const LiveListingRow& r : rows) {
        std::optional<QString> group = r.groupName;
        // Fills in a missing or empty group only; a row that names a group keeps it. Without the
        // fill, such a listing would be stored with no group and a later swap of this group would
        // not find it in its scope.
        if (groupFill && (!group || group->isEmpty())) group = groupFill;
        st.bind(1, seq++).bind(2, r.id).bind(3, r.sourceId).bind(4, group).bind(5, r.familyKey);
        st.bind(6, r.variantCount).bind(7, r.sortTitle).bind(8, r.searchTitle).bind(9, r.catchupDays);
        st.run();
        st.reset();
    }
}

// A channel staged twice for the same family keeps the rank of the later row.
void live_sql::stageVariants(SqliteDb& db, int64_t stage, const QList<LiveVariantRow>& rows) {
    ensureStage(db, stage);
    auto st = prepared(db, u"INSERT OR REPLACE INTO " + table(stage, 'v') +
                               u" (family_key, channel_id, rank) VALUES (?, ?, ?)");
    for (const LiveVariantRow& r : rows) {
        st.bind(1, r.familyKey).bind(2, r.channelId).bind(3, r.rank);
        st.run();
        st.reset();
    }
}

void live_sql::dropStage(SqliteDb& db, int64_t stage) {
    for (char kind : {'c', 'l', 'v'}) db.exec(utf8(u"DROP TABLE IF EXISTS " + table(stage, kind)));
    // Cached statements may still name the dropped tables, and a later stage has another number,
    // so they would not be used again.
    db.clearStatementCache();
}

void live_sql::dropOrphanStages(SqliteDb& db, const QList<int64_t>& stages) {
    for (int64_t stage : stages) dropStage(db, stage);
}

// Brings one stage into the real tables within a single transaction, so other connections see the
// scope either before or after the change. Channels are upserted first, then stale variants,
// channels and listings are deleted, and the new listings and variants go in last. The deletes
// find their rows through tables that later steps change, so their order matters.
void live_sql::swapIn(SqliteDb& db, int64_t stage, const Swap& swap) {
    ensureStage(db, stage);
    const QString channels = table(stage, 'c');
    const QString listings = table(stage, 'l');
    const QString variants = table(stage, 'v');
    // The scope bounds what the swap may delete: the whole source, or one group of it. IFNULL lets
    // a group bound as '' match rows whose group is NULL as well.
    QString scope = QStringLiteral("source_id = ?");
    QList<SqliteValue> scopeValues{swap.sourceId};
    if (swap.group) {
        scope += QStringLiteral(" AND IFNULL(group_name, '') = ?");
        scopeValues.append(*swap.group);
    }
    // Prepared outside the cache, because the text names this stage's tables and would not recur.
    auto run = [&db](const QString& sql, const QList<SqliteValue>& values) {
        db.prepareUncached(utf8(sql)).bindAll(values).run();
    };
    const QString notStagedVariant = u"NOT EXISTS (SELECT 1 FROM " + variants +
                                     u" s WHERE s.family_key = live_variants.family_key AND s.channel_id = "
                                     u"live_variants.channel_id)";
    SqliteTransaction tx(db);
    // The staged channels join in one statement: the full-text triggers then cost one index
    // flush, not one per row. Unchanged rows are not rewritten.
    run(u"INSERT INTO live_channels (" + QString::fromLatin1(kChannelColumns) + u") SELECT " +
            QString::fromLatin1(kChannelColumns) + u" FROM " + channels +
            u" WHERE 1 ON CONFLICT(id) DO UPDATE SET " + QString::fromLatin1(kUpsertSet) + u" WHERE " +
            QString::fromLatin1(kChannelDiffers),
        {});
    // This has to run while the old listings are still there, since the scope's families are
    // looked up through them. Once those rows were deleted, their variants could no longer be
    // found.
    if (swap.replaceListings) {
        // Members of the scope's families (and of its channels, for a group) that the new
        // families don't hold.
        run(u"DELETE FROM live_variants WHERE family_key IN (SELECT family_key FROM live_listings WHERE " + scope +
                u" AND family_key IS NOT NULL) AND " + notStagedVariant,
            scopeValues);
        // Catches memberships of the group's channels in families whose listings lie outside the
        // group. The upsert has already run, so a channel that the stage moved into the group
        // counts by its new group.
        if (swap.group)
            run(u"DELETE FROM live_variants WHERE channel_id IN (SELECT id FROM live_channels WHERE " + scope +
                    u") AND " + notStagedVariant,
                scopeValues);
    }
    // Variants go first, because they are found through the channels deleted right after. If no
    // channels were staged, as when writePlan gets writeChannels false, pruning removes every
    // channel in the scope.
    if (swap.pruneChannels) {
        // A staged row without an id protects nothing.
        const QString notStaged =
            u" AND NOT EXISTS (SELECT 1 FROM " + channels + u" s WHERE s.id = live_channels.id AND s.id != '')";
        run(u"DELETE FROM live_variants WHERE channel_id IN (SELECT id FROM live_channels WHERE " + scope +
                notStaged + u')',
            scopeValues);
        run(u"DELETE FROM live_channels WHERE " + scope + notStaged, scopeValues);
    }
    if (swap.replaceListings) {
        // NOT IN would match no row if the subquery returned a NULL; the stage declares id NOT
        // NULL, so that can't happen.
        run(u"DELETE FROM live_listings WHERE " + scope + u" AND id NOT IN (SELECT id FROM " + listings + u')',
            scopeValues);
        // New positions follow every listing outside the scope.
        const QByteArray baseSql =
            (u"SELECT COALESCE(MAX(position), -1) + 1 FROM live_listings WHERE NOT (" + scope + u')').toUtf8();
        // If the highest position outside the scope is 41, the base is 42 and staged seq 0, 1, 2
        // become 42, 43, 44; with no listing outside, the base is 0. Repeating the same sync finds
        // the same base, so unchanged listings keep their positions and are not rewritten.
        const int64_t base =
            db.queryValue(std::string_view(baseSql.constData(), size_t(baseSql.size())), scopeValues).toInt();
        // WHERE 1 keeps SQLite from parsing ON CONFLICT as a join condition of the SELECT. Rows
        // arrive in seq order, so when an id was staged twice the later row updates the earlier
        // one and its position stands.
        run(u"INSERT INTO live_listings (id, source_id, group_name, family_key, variant_count, sort_title, "
            u"search_title, catchup_days, position) SELECT id, source_id, group_name, family_key, variant_count, "
            u"sort_title, search_title, catchup_days, ? + seq FROM " +
                listings + u" WHERE 1 ORDER BY seq ON CONFLICT(id) DO UPDATE SET " + QString::fromLatin1(kListingSet) +
                u" WHERE " + QString::fromLatin1(kListingDiffers),
            {base});
        run(u"INSERT INTO live_variants (family_key, channel_id, rank) SELECT family_key, channel_id, rank FROM " +
                variants +
                u" WHERE 1 ON CONFLICT(family_key, channel_id) DO UPDATE SET rank = excluded.rank WHERE "
                u"live_variants.rank IS NOT excluded.rank",
            {});
    } else {
        // Listings whose channel went.
        run(u"DELETE FROM live_listings WHERE " + scope + u" AND id NOT IN (SELECT id FROM live_channels)",
            scopeValues);
    }
    // Written before the commit, so the metadata changes together with the rows it was saved with.
    for (const auto& [key, value] : swap.meta) setMetaOn(db, key, value);
    tx.commit();
    // A throw further up skips this line; writePlan then drops the stage itself.
    dropStage(db, stage);
    // The swap's pages need not stay cached until the next sync.
    db.exec("PRAGMA shrink_memory");
}

// Stages the plan in slices on the writer connection and swaps it in at the end, so a failure
// while staging leaves the real tables as they were. The parameters are taken by value because the
// coroutine needs them after it has suspended.
QCoro::Task<> live_sql::writePlan(std::shared_ptr<LiveChannelDb::State> state, LiveIngestPlan plan, Swap swap,
                                  bool writeChannels) {
    auto opened = writer(state);
    auto conn = co_await std::move(opened);
    const int64_t stage = newStage();
    // The list is emptied as it is read, so another writer that gets its turn at an await below
    // doesn't drop the same stages again.
    const QList<int64_t> orphans = std::exchange(state->orphanStages, {});
    std::exception_ptr failure;
    try {
        if (!orphans.isEmpty()) {
            auto dropped = conn->exec([orphans](SqliteDb& db) { dropOrphanStages(db, orphans); });
            co_await std::move(dropped);
        }
        if (writeChannels) {
            // mid stops at the end of the list: if kSlice were 1000, 2500 channels would go as
            // 1000, 1000 and 500.
            for (qsizetype start = 0; start < plan.channels.size(); start += LiveChannelDb::kSlice) {
                QList<LiveChannelRow> slice = plan.channels.mid(start, LiveChannelDb::kSlice);
                // The lambda owns its slice, so the pending work refers to nothing in this
                // coroutine.
                auto pending = conn->exec([slice = std::move(slice), stage](SqliteDb& db) {
                    // One transaction per slice saves a commit for each row. Deferred takes no
                    // lock at the start, and the inserts touch temporary tables only, so staging
                    // doesn't hold the main database's write lock.
                    SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
                    stageChannels(db, stage, slice);
                    tx.commit();
                });
                co_await std::move(pending);
                auto pump = pumpUi(QStringLiteral("live-channels"));
                co_await std::move(pump);
            }
        }
        const std::optional<QString> groupFill = swap.group;
        for (qsizetype start = 0; start < plan.listings.size(); start += LiveChannelDb::kSlice) {
            QList<LiveListingRow> slice = plan.listings.mid(start, LiveChannelDb::kSlice);
            auto pending = conn->exec([slice = std::move(slice), stage, start, groupFill](SqliteDb& db) {
                SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
                // Start doubles as the first seq, so a listing's seq equals its index in
                // plan.listings whatever the slice size.
                stageListings(db, stage, start, slice, groupFill);
                tx.commit();
            });
            co_await std::move(pending);
            auto pump = pumpUi(QStringLiteral("live-listings"));
            co_await std::move(pump);
        }
        for (qsizetype start = 0; start < plan.variants.size(); start += LiveChannelDb::kSlice) {
            QList<LiveVariantRow> slice = plan.variants.mid(start, LiveChannelDb::kSlice);
            auto pending = conn->exec([slice = std::move(slice), stage](SqliteDb& db) {
                SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
                stageVariants(db, stage, slice);
                tx.commit();
            });
            co_await std::move(pending);
            auto pump = pumpUi(QStringLiteral("live-variants"));
            co_await std::move(pump);
        }
        // Runs even when the plan's lists are empty. With replaceListings set, an empty listing
        // plan therefore clears the scope's listings.
        auto swapped = conn->exec([stage, swap](SqliteDb& db) { swapIn(db, stage, swap); });
        co_await std::move(swapped);
    } catch (...) {
        // A catch handler can't contain co_await, so the exception is kept and the stage is
        // dropped after the block.
        failure = std::current_exception();
    }
    if (failure) {
        auto dropped = conn->exec([stage](SqliteDb& db) { dropStage(db, stage); });
        // An error from the cleanup is swallowed so that the caller receives the original failure.
        try {
            co_await std::move(dropped);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_await yieldAfterIsolateChunk();
}

} // namespace zelv
