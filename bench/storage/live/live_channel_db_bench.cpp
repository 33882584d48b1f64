// The live channel database: a streaming merge of 100,000 channels (90,000 listings) into an
// empty source, beside a plain SQLite bulk load of the same rows and schema, then again with a
// tenth of them changed and 5,000 replaced (beside a plain bulk load of the new rows), then
// listing pages of 60 awaited from the loop for every sort order, a group, and searches; the
// searches again at 400,000 channels, whose figures must stay within twice those at 100,000.
// Prints the figures.

#include "models/iptv/iptv_search_query.h"
#include "storage/live/live_channel_db.h"
#include "storage/live/live_channel_db_plan.h"
#include "storage/live/live_streaming_merge.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"

#include "bench_figures.h"
#include "bench_heartbeat.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace zelv;

namespace {

int kChannels = 100000;
constexpr int kGroups = 200;

template <typename T> void run(QCoro::Task<T> task) {
    bench::runOnLoop(std::move(task));
}

const char* const kWords[] = {"Sport", "News", "Cinema", "Kids", "Music",
                              "Docu",  "Info", "Series", "Max",  "Plus"};

QList<LiveChannelRow> channels(int first, int changedEvery) {
    QList<LiveChannelRow> rows;
    rows.reserve(kChannels);
    for (int i = first; i < first + kChannels; ++i) {
        LiveChannelRow r;
        r.id = u"xtream-live-s-" + QString::number(i);
        r.sourceId = QStringLiteral("s");
        // One channel in five comes in a second quality: 90,000 listings.
        const bool twin = i % 10 == 1;
        const int base = twin ? i - 1 : i;
        const QString word =
            base % 100 == 7 ? QStringLiteral("BBC One") : QString::fromLatin1(kWords[base % 10]);
        r.title = word + u" " + QString::number(base, 36) +
                  (twin          ? QStringLiteral(" FHD")
                   : i % 10 == 0 ? QStringLiteral(" HD")
                                 : QString());
        if (changedEvery > 0 && i % changedEvery == 0) r.title += QStringLiteral(" (new)");
        r.playUrl = u"http://x.example/live/" + QString::number(i) + u".ts";
        r.origin = QStringLiteral("iptvXtream");
        r.thumbnailUrl = u"http://x.example/logo/" + QString::number(base) + u".png";
        r.groupName = u"Group " + QString::number(base % kGroups);
        r.streamId = QString::number(i);
        r.epgChannelId = u"ch" + QString::number(base) + u".example";
        r.catchupDays = base % 7 == 0 ? 3 : 0;
        r.isAdult = base % 97 == 0 ? 1 : 0;
        rows.append(r);
    }
    return rows;
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

struct Percentiles {
    double p50 = 0, p95 = 0, max = 0;
};
Percentiles percentiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[size_t(double(v.size()) * 0.95)], v.back()};
}

QCoro::Task<> mergePlan(LiveChannelDb* db, LiveIngestPlan plan, QString fp, bool quiet = false) {
    auto merge = db->beginStreamingMerge({}, QStringLiteral("s"));
    const int64_t total = plan.channels.size();
    QElapsedTimer t;
    t.start();
    for (qsizetype i = 0; i < plan.channels.size(); i += 400)
        co_await merge->addChannelChunk(plan.channels.mid(i, 400), total);
    const double channelsMs = ms(t);
    for (qsizetype i = 0; i < plan.listings.size(); i += 400)
        co_await merge->addListingChunk(plan.listings.mid(i, 400));
    for (qsizetype i = 0; i < plan.variants.size(); i += 400)
        co_await merge->addVariantChunk(plan.variants.mid(i, 400));
    const double stagedMs = ms(t);
    merge->setIndexFingerprint(plan.indexFingerprint);
    if (!co_await merge->finish(fp)) throw std::runtime_error("merge not committed");
    if (!quiet)
        std::printf("  (channel chunks %.0f ms, listing and variant chunks %.0f ms, finish %.0f ms)\n",
                    channelsMs, stagedMs - channelsMs, ms(t) - stagedMs);
}

QCoro::Task<> pages(LiveChannelDb* db, LivePageQuery base, std::vector<double>* times, int n, int maxOffset,
                    unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < n; ++i) {
        LivePageQuery q = base;
        q.offset = maxOffset > 0 ? int64_t(rng() % maxOffset) : 0;
        QElapsedTimer t;
        t.start();
        auto got = co_await db->pageListings(q);
        times->push_back(ms(t));
        if (got.isEmpty()) throw std::runtime_error("empty page");
    }
}

constexpr int kPageRuns = 5;
constexpr int kPagesPerRun = 100;

// Several runs of pages; each run's figure is its p95. Returns the median p95.
double printPages(LiveChannelDb& db, const char* label, const LivePageQuery& q, int maxOffset,
                  bool browse = true) {
    bench::Runs p50;
    bench::Runs p95;
    for (int r = 0; r < kPageRuns; ++r) {
        std::vector<double> times;
        run(pages(&db, q, &times, kPagesPerRun, maxOffset, 11 + unsigned(r)));
        const Percentiles p = percentiles(times);
        p50.values.push_back(p.p50);
        p95.values.push_back(p.p95);
    }
    std::printf("  %-44s p95 of %d runs: min %.2f, median %.2f, max %.2f ms%s; median p50 %.2f ms\n", label,
                kPageRuns, p95.min(), p95.median(), p95.max(), browse ? " (target < 5)" : " (target < 15)",
                p50.median());
    return p95.median();
}

// The full-text index's own floor for a search: the statement that only lists the rows its
// MATCH finds, on the same file, every hit read.
double printMatchFloor(const QString& path, const QString& search) {
    auto raw = SqliteDb::open(path, {.readOnly = true});
    auto st = raw->prepare("SELECT rowid FROM live_fts WHERE live_fts MATCH ?");
    const QString match = IptvSearchQuery::ftsMatchQuery(search);
    bench::Runs p95;
    int64_t hits = 0;
    for (int r = 0; r < kPageRuns; ++r) {
        std::vector<double> times;
        for (int i = 0; i < kPagesPerRun / 4; ++i) {
            QElapsedTimer t;
            t.start();
            st.bind(1, match);
            hits = 0;
            while (st.step())
                ++hits;
            st.reset();
            times.push_back(ms(t));
        }
        p95.values.push_back(percentiles(times).p95);
    }
    std::printf(
        "    limit: its MATCH alone (%lld hits)        p95 of %d runs: min %.2f, median %.2f, max %.2f ms\n",
        static_cast<long long>(hits), kPageRuns, p95.min(), p95.median(), p95.max());
    return p95.median();
}

// The plain SQLite bulk load of the same rows into the same tables: one transaction that
// inserts every row, then builds the lookup indexes and the full-text index.
constexpr const char* kPlainSchema[] = {
    "CREATE TABLE live_channels (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, title TEXT NOT NULL, "
    "play_url TEXT NOT NULL, origin TEXT NOT NULL, thumbnail_url TEXT, group_name TEXT, channel_id TEXT, "
    "channel_name TEXT, stream_id TEXT, epg_channel_id TEXT, server_item_id TEXT, "
    "catchup_days INTEGER NOT NULL DEFAULT 0, http_headers_json TEXT, is_adult INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE live_listings (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, group_name TEXT, "
    "family_key TEXT, variant_count INTEGER NOT NULL DEFAULT 1, sort_title TEXT NOT NULL, "
    "search_title TEXT NOT NULL, catchup_days INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL)",
    ("CREATE TABLE live_variants (family_key TEXT NOT NULL, channel_id TEXT NOT NULL, rank INTEGER NOT NULL, "
     "PRIMARY KEY (family_key, channel_id))"),
};
constexpr const char* kPlainIndexes[] = {
    "CREATE INDEX idx_live_source ON live_channels(source_id)",
    "CREATE INDEX idx_live_group ON live_channels(group_name)",
    "CREATE INDEX idx_live_stream_id ON live_channels(stream_id)",
    "CREATE INDEX idx_live_channel_id ON live_channels(channel_id)",
    "CREATE INDEX idx_listings_pos ON live_listings(position, source_id, id, group_name, catchup_days, "
    "variant_count)",
    "CREATE INDEX idx_listings_group_pos ON live_listings(group_name, position, source_id, id, catchup_days, "
    "variant_count)",
    "CREATE INDEX idx_listings_source_group ON live_listings(source_id, group_name)",
    "CREATE INDEX idx_listings_catchup ON live_listings(catchup_days DESC, sort_title, source_id, id, "
    "group_name, variant_count)",
    "CREATE INDEX idx_listings_sort ON live_listings(sort_title, source_id, id, group_name, catchup_days, "
    "variant_count)",
    "CREATE INDEX idx_listings_group_sort ON live_listings(group_name, sort_title, source_id, id, "
    "catchup_days, "
    "variant_count)",
    "CREATE INDEX idx_variants_family ON live_variants(family_key, rank)",
    ("CREATE VIRTUAL TABLE live_fts USING fts5(title, channel_name, group_name, stream_id, epg_channel_id, "
     "content='live_channels', content_rowid='rowid', tokenize='unicode61 remove_diacritics 1', prefix='1')"),
    "INSERT INTO live_fts(live_fts) VALUES('rebuild')",
};

double plainBulkLoad(const QString& folder, const LiveIngestPlan& plan, int run) {
    const QString path = QDir(folder).filePath(QStringLiteral("plain-%1.db").arg(run));
    auto db = SqliteDb::open(path);
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");
    db->exec("PRAGMA cache_size = -65536");
    for (const char* sql : kPlainSchema)
        db->exec(sql);
    QElapsedTimer t;
    t.start();
    db->exec("BEGIN IMMEDIATE");
    {
        auto st =
            db->prepare("INSERT INTO live_channels VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const LiveChannelRow& r : plan.channels) {
            st.bind(1, r.id).bind(2, r.sourceId).bind(3, r.title).bind(4, r.playUrl).bind(5, r.origin);
            st.bind(6, r.thumbnailUrl).bind(7, r.groupName).bind(8, r.channelId).bind(9, r.channelName);
            st.bind(10, r.streamId).bind(11, r.epgChannelId).bind(12, r.serverItemId).bind(13, r.catchupDays);
            st.bind(14, r.httpHeadersJson).bind(15, r.isAdult);
            st.step();
            st.reset();
        }
        auto ls = db->prepare("INSERT INTO live_listings VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        int64_t position = 0;
        for (const LiveListingRow& r : plan.listings) {
            ls.bind(1, r.id).bind(2, r.sourceId).bind(3, r.groupName).bind(4, r.familyKey);
            ls.bind(5, r.variantCount).bind(6, r.sortTitle).bind(7, r.searchTitle).bind(8, r.catchupDays);
            ls.bind(9, position++);
            ls.step();
            ls.reset();
        }
        auto vs = db->prepare("INSERT OR REPLACE INTO live_variants VALUES (?, ?, ?)");
        for (const LiveVariantRow& r : plan.variants) {
            vs.bind(1, r.familyKey).bind(2, r.channelId).bind(3, r.rank);
            vs.step();
            vs.reset();
        }
    }
    for (const char* sql : kPlainIndexes)
        db->exec(sql);
    db->exec("COMMIT");
    return ms(t);
}

// Merges of the plan into fresh databases beside plain bulk loads of it, then of the second
// plan over the first beside a plain bulk load of the second, several runs each.
void printMergeBesideLimit(const LiveIngestPlan& plan, const LiveIngestPlan& over) {
    constexpr int kRuns = 3;
    bench::Runs ours, limit, late, own;
    bench::Runs oursOver, limitOver, lateOver, ownOver;
    for (int i = 0; i < kRuns; ++i) {
        QTemporaryDir dir;
        {
            LiveChannelDb db(QStringLiteral("bench"), dir.path());
            run(db.ensureOpen());
            QElapsedTimer t;
            t.start();
            bench::Heartbeat heartbeat;
            run(mergePlan(&db, plan, QStringLiteral("fp-1"), true));
            ours.values.push_back(ms(t));
            late.values.push_back(double(heartbeat.worstLateMs()));
            own.values.push_back(double(heartbeat.worstOwnLateMs()));
            t.restart();
            heartbeat.start();
            run(mergePlan(&db, over, QStringLiteral("fp-2"), true));
            oursOver.values.push_back(ms(t));
            lateOver.values.push_back(double(heartbeat.worstLateMs()));
            ownOver.values.push_back(double(heartbeat.worstOwnLateMs()));
            db.close();
        }
        limit.values.push_back(plainBulkLoad(dir.path(), plan, 2 * i));
        limitOver.values.push_back(plainBulkLoad(dir.path(), over, 2 * i + 1));
    }
    bench::printBeside("merge of 100,000 channels into an empty source", ours,
                       "limit: plain SQLite bulk load", limit, 1.3);
    bench::printRuns("10 ms timer, worst lateness", late);
    bench::printRuns("  less processor waits", own);
    std::printf("  (limit %lld ms, one frame)\n", static_cast<long long>(bench::Heartbeat::kLimitMs));
    std::printf("  (target < 3000 ms)\n");
    bench::printBeside("merge of 100,000 channels over them (10% changed, 5,000 replaced)", oursOver,
                       "limit: plain SQLite bulk load of the new rows", limitOver, 1.3);
    bench::printRuns("10 ms timer, worst lateness", lateOver);
    bench::printRuns("  less processor waits", ownOver);
    std::printf("  (limit %lld ms, one frame)\n", static_cast<long long>(bench::Heartbeat::kLimitMs));
    std::printf("  (target < 3000 ms)\n");
}

// The search figures at this database's size: the median p95 of each query shape, beside the
// full-text index's floor for the same query.
std::vector<double> printSearches(LiveChannelDb& db, const LivePageQuery& base) {
    std::vector<double> p95;
    for (const char* text : {"sport 1", "1234", "bbc one hd"}) {
        LivePageQuery search = base;
        search.sort = LiveListingSort::name;
        search.search = QString::fromLatin1(text);
        const QByteArray label = QByteArray("search \"") + text + "\", first page";
        p95.push_back(printPages(db, label.constData(), search, 0, false));
        const double floor = printMatchFloor(db.filePath(), *search.search);
        std::printf("    ours / limit %.2f\n", p95.back() / floor);
    }
    return p95;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    LiveChannelDb db(QStringLiteral("bench"), dir.path());
    run(db.ensureOpen());

    QElapsedTimer t;
    t.start();
    LiveIngestPlan first = buildLiveIngestPlan(channels(0, 0), {}, {}, QStringLiteral("s"));
    std::printf("plan of 100,000 channels: %.0f ms (%lld listings, %lld variants)\n", ms(t),
                qlonglong(first.listings.size()), qlonglong(first.variants.size()));
    LiveIngestPlan second = buildLiveIngestPlan(channels(5000, 10), {}, {}, QStringLiteral("s"));
    printMergeBesideLimit(first, second);

    t.restart();
    run(mergePlan(&db, std::move(first), QStringLiteral("fp-1")));
    std::printf("merge of 100,000 channels into an empty source: %.0f ms (target < 3000)\n", ms(t));
    t.restart();
    run(mergePlan(&db, std::move(second), QStringLiteral("fp-2")));
    std::printf(
        "merge of 100,000 channels over them (10%% changed, 5,000 replaced): %.0f ms (target < 3000)\n",
        ms(t));

    std::printf("listing page of 60 on 100,000 channels:\n");
    const LivePageQuery base{.allowedSourceIds = {QStringLiteral("s"), QStringLiteral("other")},
                             .excludeAdult = true,
                             .limit = 60};
    auto with = [&base](LiveListingSort sort) {
        LivePageQuery q = base;
        q.sort = sort;
        return q;
    };
    printPages(db, "position, offsets 0-2000", with(LiveListingSort::position), 2000);
    printPages(db, "name, offsets 0-2000", with(LiveListingSort::name), 2000);
    printPages(db, "category, offsets 0-2000", with(LiveListingSort::category), 2000);
    printPages(db, "catch-up first, offsets 0-2000", with(LiveListingSort::catchupFirst), 2000);
    printPages(db, "name, first page", with(LiveListingSort::name), 0);
    printPages(db, "category, first page", with(LiveListingSort::category), 0);
    printPages(db, "catch-up first, first page", with(LiveListingSort::catchupFirst), 0);
    LivePageQuery group = with(LiveListingSort::name);
    group.groupName = QStringLiteral("Group 17");
    printPages(db, "one group by name, first page", group, 0);
    LivePageQuery catchup = with(LiveListingSort::position);
    catchup.catchupOnly = true;
    printPages(db, "catch-up only by position, offsets 0-500", catchup, 500);
    const std::vector<double> at100k = printSearches(db, base);
    db.close();
    // ZELV_BENCH_QUICK=1 leaves out the figures at 400,000 channels.
    if (qEnvironmentVariableIsSet("ZELV_BENCH_QUICK")) return 0;

    // The same searches at 400,000 channels: an index serves every query shape, so the
    // figures must not grow with the listing.
    kChannels = 400000;
    QTemporaryDir bigDir;
    LiveChannelDb big(QStringLiteral("bench"), bigDir.path());
    run(big.ensureOpen());
    run(mergePlan(&big, buildLiveIngestPlan(channels(0, 0), {}, {}, QStringLiteral("s")),
                  QStringLiteral("fp-big"), true));
    std::printf("listing page of 60 on 400,000 channels:\n");
    const std::vector<double> at400k = printSearches(big, base);
    for (size_t i = 0; i < at400k.size(); ++i)
        std::printf("  search %zu: median p95 at 400,000 / at 100,000 = %.2f (target <= 2.00)\n", i + 1,
                    at400k[i] / at100k[i]);
    return 0;
}
