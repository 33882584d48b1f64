#pragma once

// The limit of a live write: a plan's rows as the live database stores them (each listing with
// its channel's ids and adult flag), inserted plainly into the database's own schema.

#include "bench_sqlite_load.h"
#include "storage/live/live_channel_db_rows.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"

#include <QHash>

#include <vector>

namespace zelv::bench {

// Each listing's channel in the plan (found before the load is timed).
inline std::vector<const LiveChannelRow*> listedChannels(const LiveIngestPlan& plan) {
    QHash<QString, const LiveChannelRow*> byId;
    for (const LiveChannelRow& r : plan.channels)
        byId.insert(r.id, &r);
    std::vector<const LiveChannelRow*> out;
    for (const LiveListingRow& r : plan.listings)
        out.push_back(byId.value(r.id));
    return out;
}

// The plan's rows as the merge stores them (each listing with its channel's ids and adult
// flag), inserted plainly.
inline void insertLivePlainly(SqliteDb& db, const LiveIngestPlan& plan,
                              const std::vector<const LiveChannelRow*>& listed) {
    auto st = db.prepare("INSERT INTO live_channels (id, source_id, title, play_url, origin, thumbnail_url, "
                         "group_name, channel_id, channel_name, stream_id, epg_channel_id, server_item_id, "
                         "catchup_days, http_headers_json, is_adult) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const LiveChannelRow& r : plan.channels) {
        st.bind(1, r.id).bind(2, r.sourceId).bind(3, r.title).bind(4, r.playUrl).bind(5, r.origin);
        st.bind(6, r.thumbnailUrl).bind(7, r.groupName).bind(8, r.channelId).bind(9, r.channelName);
        st.bind(10, r.streamId).bind(11, r.epgChannelId).bind(12, r.serverItemId).bind(13, r.catchupDays);
        st.bind(14, r.httpHeadersJson).bind(15, r.isAdult);
        st.step();
        st.reset();
    }
    auto ls = db.prepare("INSERT INTO live_listings (id, source_id, group_name, family_key, variant_count, "
                         "sort_title, search_title, catchup_days, position, rank_terms, stream_id, "
                         "channel_id, is_adult) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    int64_t position = 0;
    for (qsizetype i = 0; i < plan.listings.size(); ++i) {
        const LiveListingRow& r = plan.listings.at(i);
        const LiveChannelRow& c = *listed[size_t(i)];
        ls.bind(1, r.id).bind(2, r.sourceId).bind(3, r.groupName).bind(4, r.familyKey);
        ls.bind(5, r.variantCount).bind(6, r.sortTitle).bind(7, r.searchTitle).bind(8, r.catchupDays);
        ls.bind(9, position++).bind(10, r.rankTerms).bind(11, c.streamId).bind(12, c.channelId);
        ls.bind(13, c.isAdult);
        ls.step();
        ls.reset();
    }
    auto vs =
        db.prepare("INSERT OR REPLACE INTO live_variants (family_key, channel_id, rank) VALUES (?, ?, ?)");
    for (const LiveVariantRow& r : plan.variants) {
        vs.bind(1, r.familyKey).bind(2, r.channelId).bind(3, r.rank);
        vs.step();
        vs.reset();
    }
}

inline const std::vector<LoadedTable> kLiveLoadedTables = {
    {.table = "live_channels",
     .fts = "live_fts",
     .triggers = {"live_channels_ai", "live_channels_ad", "live_channels_au"}},
    {.table = "live_listings"},
    {.table = "live_variants"},
};

} // namespace zelv::bench
