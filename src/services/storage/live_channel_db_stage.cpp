// The staged listing writes of the live channel database: channel upserts, staged listings and
// variants, and the one-transaction swap that every writer ends with.

#include "services/storage/live_channel_db_p.h"
#include "services/storage/sqlite/sqlite_db.h"
#include "services/storage/sqlite/sqlite_transaction.h"
#include "services/ui/ui_yield.h"

#include <atomic>

namespace zelv {

namespace {

// The staged channels of a write join the table in one statement inside the swap: one
// statement, so the full-text triggers cost one index flush instead of one per row, and the
// channels change together with the listings that show them. Unchanged rows are not rewritten.
constexpr const char* kSwapChannels =
    "INSERT INTO live_channels (id, source_id, title, play_url, origin, thumbnail_url, group_name, channel_id, "
    "channel_name, stream_id, epg_channel_id, server_item_id, catchup_days, http_headers_json, is_adult) "
    "SELECT id, source_id, title, play_url, origin, thumbnail_url, group_name, channel_id, channel_name, stream_id, "
    "epg_channel_id, server_item_id, catchup_days, http_headers_json, is_adult FROM temp.live_stage_channels "
    "WHERE stage = ? ORDER BY seq ON CONFLICT(id) DO UPDATE SET "
    "source_id = excluded.source_id, title = excluded.title, play_url = excluded.play_url, "
    "origin = excluded.origin, thumbnail_url = excluded.thumbnail_url, group_name = excluded.group_name, "
    "channel_id = excluded.channel_id, channel_name = excluded.channel_name, stream_id = excluded.stream_id, "
    "epg_channel_id = excluded.epg_channel_id, server_item_id = excluded.server_item_id, "
    "catchup_days = excluded.catchup_days, http_headers_json = excluded.http_headers_json, "
    "is_adult = excluded.is_adult WHERE "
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

constexpr const char* kSwapListings =
    "INSERT INTO live_listings (id, source_id, group_name, family_key, variant_count, sort_title, search_title, "
    "catchup_days, position) SELECT id, source_id, group_name, family_key, variant_count, sort_title, search_title, "
    "catchup_days, ? + seq FROM temp.live_stage_listings WHERE stage = ? ORDER BY seq "
    "ON CONFLICT(id) DO UPDATE SET source_id = excluded.source_id, group_name = excluded.group_name, "
    "family_key = excluded.family_key, variant_count = excluded.variant_count, sort_title = excluded.sort_title, "
    "search_title = excluded.search_title, catchup_days = excluded.catchup_days, position = excluded.position "
    "WHERE live_listings.source_id IS NOT excluded.source_id OR live_listings.group_name IS NOT excluded.group_name "
    "OR live_listings.family_key IS NOT excluded.family_key OR "
    "live_listings.variant_count IS NOT excluded.variant_count OR live_listings.sort_title IS NOT excluded.sort_title "
    "OR live_listings.search_title IS NOT excluded.search_title OR "
    "live_listings.catchup_days IS NOT excluded.catchup_days OR live_listings.position IS NOT excluded.position";

constexpr const char* kSwapVariants =
    "INSERT INTO live_variants (family_key, channel_id, rank) SELECT family_key, channel_id, rank "
    "FROM temp.live_stage_variants WHERE stage = ? ORDER BY rowid "
    "ON CONFLICT(family_key, channel_id) DO UPDATE SET rank = excluded.rank WHERE live_variants.rank IS NOT excluded.rank";

constexpr const char* kNotStagedVariant =
    "NOT EXISTS (SELECT 1 FROM temp.live_stage_variants s WHERE s.stage = ? AND s.family_key = live_variants.family_key "
    "AND s.channel_id = live_variants.channel_id)";

std::atomic<int64_t> g_lastStage{0};

std::string utf8(const QString& s) { return s.toStdString(); }

} // namespace

void live_sql::stageChannels(SqliteDb& db, int64_t stage, int64_t firstSeq, const QList<LiveChannelRow>& rows) {
    auto st = db.prepare("INSERT INTO temp.live_stage_channels (stage, seq, id, source_id, title, play_url, origin, "
                         "thumbnail_url, group_name, channel_id, channel_name, stream_id, epg_channel_id, "
                         "server_item_id, catchup_days, http_headers_json, is_adult) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int64_t seq = firstSeq;
    for (const LiveChannelRow& r : rows) {
        st.bind(1, stage).bind(2, seq++);
        st.bind(3, r.id).bind(4, r.sourceId).bind(5, r.title).bind(6, r.playUrl).bind(7, r.origin);
        st.bind(8, r.thumbnailUrl).bind(9, r.groupName).bind(10, r.channelId).bind(11, r.channelName);
        st.bind(12, r.streamId).bind(13, r.epgChannelId).bind(14, r.serverItemId).bind(15, r.catchupDays);
        st.bind(16, r.httpHeadersJson).bind(17, r.isAdult != 0 ? int64_t(1) : int64_t(0));
        st.run();
        st.reset();
    }
}

int64_t live_sql::newStage() { return ++g_lastStage; }

void live_sql::dropOrphanStages(SqliteDb& db, const QList<int64_t>& stages) {
    for (int64_t stage : stages) dropStage(db, stage);
}

void live_sql::stageListings(SqliteDb& db, int64_t stage, int64_t firstSeq, const QList<LiveListingRow>& rows,
                             const std::optional<QString>& groupFill) {
    auto st = db.prepare("INSERT OR REPLACE INTO temp.live_stage_listings (stage, seq, id, source_id, group_name, "
                         "family_key, variant_count, sort_title, search_title, catchup_days) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int64_t seq = firstSeq;
    for (const LiveListingRow& r : rows) {
        std::optional<QString> group = r.groupName;
        if (groupFill && (!group || group->isEmpty())) group = groupFill;
        st.bind(1, stage).bind(2, seq++).bind(3, r.id).bind(4, r.sourceId).bind(5, group).bind(6, r.familyKey);
        st.bind(7, r.variantCount).bind(8, r.sortTitle).bind(9, r.searchTitle).bind(10, r.catchupDays);
        st.run();
        st.reset();
    }
}

void live_sql::stageVariants(SqliteDb& db, int64_t stage, const QList<LiveVariantRow>& rows) {
    auto st = db.prepare("INSERT OR REPLACE INTO temp.live_stage_variants (stage, family_key, channel_id, rank) "
                         "VALUES (?, ?, ?, ?)");
    for (const LiveVariantRow& r : rows) {
        st.bind(1, stage).bind(2, r.familyKey).bind(3, r.channelId).bind(4, r.rank);
        st.run();
        st.reset();
    }
}

void live_sql::dropStage(SqliteDb& db, int64_t stage) {
    db.run("DELETE FROM temp.live_stage_listings WHERE stage = ?", {stage});
    db.run("DELETE FROM temp.live_stage_variants WHERE stage = ?", {stage});
    db.run("DELETE FROM temp.live_stage_channels WHERE stage = ?", {stage});
}

void live_sql::swapIn(SqliteDb& db, int64_t stage, const Swap& swap) {
    QString scope = QStringLiteral("source_id = ?");
    QList<SqliteValue> scopeValues{swap.sourceId};
    if (swap.group) {
        scope += QStringLiteral(" AND IFNULL(group_name, '') = ?");
        scopeValues.append(*swap.group);
    }
    auto run = [&db](const QString& sql, QList<SqliteValue> values) {
        db.prepareUncached(utf8(sql)).bindAll(values).run();
    };
    SqliteTransaction tx(db);
    db.run(kSwapChannels, {stage});
    if (swap.replaceListings) {
        // Members of the scope's families (and of its channels, for a group) that the new
        // families don't hold.
        run(u"DELETE FROM live_variants WHERE family_key IN (SELECT family_key FROM live_listings WHERE " + scope +
                u" AND family_key IS NOT NULL) AND " + QString::fromLatin1(kNotStagedVariant),
            scopeValues + QList<SqliteValue>{stage});
        if (swap.group)
            run(u"DELETE FROM live_variants WHERE channel_id IN (SELECT id FROM live_channels WHERE " + scope +
                    u") AND " + QString::fromLatin1(kNotStagedVariant),
                scopeValues + QList<SqliteValue>{stage});
    }
    if (swap.pruneChannels) {
        // A staged row without an id protects nothing.
        const QString notKept =
            QStringLiteral(" AND id NOT IN (SELECT id FROM temp.live_stage_channels WHERE stage = ? AND id != '')");
        run(u"DELETE FROM live_variants WHERE channel_id IN (SELECT id FROM live_channels WHERE " + scope + notKept +
                u')',
            scopeValues + QList<SqliteValue>{stage});
        run(u"DELETE FROM live_channels WHERE " + scope + notKept, scopeValues + QList<SqliteValue>{stage});
    }
    if (swap.replaceListings) {
        run(u"DELETE FROM live_listings WHERE " + scope +
                u" AND id NOT IN (SELECT id FROM temp.live_stage_listings WHERE stage = ?)",
            scopeValues + QList<SqliteValue>{stage});
        // New positions follow every listing outside the scope.
        const QByteArray baseSql =
            (u"SELECT COALESCE(MAX(position), -1) + 1 FROM live_listings WHERE NOT (" + scope + u')').toUtf8();
        const int64_t base =
            db.queryValue(std::string_view(baseSql.constData(), size_t(baseSql.size())), scopeValues).toInt();
        db.run(kSwapListings, {base, stage});
        db.run(kSwapVariants, {stage});
    } else {
        // Listings whose channel went.
        run(u"DELETE FROM live_listings WHERE " + scope + u" AND id NOT IN (SELECT id FROM live_channels)",
            scopeValues);
    }
    for (const auto& [key, value] : swap.meta) setMetaOn(db, key, value);
    dropStage(db, stage);
    tx.commit();
}

QCoro::Task<> live_sql::writePlan(std::shared_ptr<LiveChannelDb::State> state, LiveIngestPlan plan, Swap swap,
                                  bool writeChannels) {
    auto opened = writer(state);
    auto conn = co_await std::move(opened);
    const int64_t stage = newStage();
    const QList<int64_t> orphans = std::exchange(state->orphanStages, {});
    std::exception_ptr failure;
    try {
        if (!orphans.isEmpty()) {
            auto dropped = conn->exec([orphans](SqliteDb& db) { dropOrphanStages(db, orphans); });
            co_await std::move(dropped);
        }
        if (writeChannels) {
            for (qsizetype start = 0; start < plan.channels.size(); start += LiveChannelDb::kSlice) {
                QList<LiveChannelRow> slice = plan.channels.mid(start, LiveChannelDb::kSlice);
                auto pending = conn->exec([slice = std::move(slice), stage, start](SqliteDb& db) {
                    SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
                    stageChannels(db, stage, start, slice);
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
        auto swapped = conn->exec([stage, swap](SqliteDb& db) { swapIn(db, stage, swap); });
        co_await std::move(swapped);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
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
