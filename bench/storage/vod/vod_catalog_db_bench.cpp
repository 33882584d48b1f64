// The on-demand catalogue's hot paths on 100,000 rows: a streaming replacement (first load,
// every title changed, through chunks and through the SQL writer, nothing changed), with the
// time of its final swap, full-text search and catalogue pages, with their median and 95th
// percentile times.

#include "foundation/async/worker.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_sql_writer.h"
#include "storage/vod/vod_streaming_replace.h"

#include "bench_figures.h"
#include "bench_heartbeat.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace zelv;

namespace {

constexpr int kRows = 100000;

using bench::runOnLoop;

const char* kWords[] = {"dark",   "knight", "return",  "king",    "star",   "wars",   "love",   "story",
                        "night",  "city",   "lost",    "world",   "last",   "man",    "alien",  "earth",
                        "blue",   "river",  "ghost",   "house",   "secret", "garden", "iron",   "heart",
                        "golden", "dream",  "fire",    "ice",     "shadow", "road",   "amélie", "café",
                        "москва", "ночь",   "έλληνας", "θάλασσα", "東京",   "物語",   "summer", "winter"};

// A catalogue-like vocabulary: a few very common words, a few hundred frequent ones and a long
// tail of rarer ones (Zipf-like), with some accented, Cyrillic, Greek and CJK words.
QStringList vocabulary() {
    QStringList words;
    for (const char* w : kWords)
        words.append(QString::fromUtf8(w));
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> length(3, 9);
    while (words.size() < 6000) {
        QString w;
        for (int n = length(rng); n > 0; --n)
            w.append(QChar(u'a' + letter(rng)));
        words.append(w);
    }
    return words;
}

int zipfIndex(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Inverse of a 1/k-like law over n words.
    return std::min(n - 1, int(std::exp(u(rng) * std::log(double(n) + 1.0))) - 1);
}

QList<VodCatalogRow> makeRows(const QString& source, const QString& tag, uint32_t seed) {
    static const QStringList words = vocabulary();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(1, 4);
    QList<VodCatalogRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        QString title;
        for (int w = len(rng); w > 0; --w)
            title += words.at(zipfIndex(rng, int(words.size()))) + u' ';
        title += tag + QString::number(i);
        MediaItem::Data d;
        d.id = source + u'-' + QString::number(i);
        d.title = title;
        d.playUrl = u"http://host/movie/" + QString::number(i) + u".mkv";
        d.kind = i % 5 ? MediaKind::vod : MediaKind::series;
        d.origin = MediaOrigin::iptvXtream;
        d.sourceId = source;
        d.group = u"Group " + QString::number(i % 200);
        d.posterUrl = u"http://img/" + QString::number(i) + u".jpg";
        d.year = 1950 + i % 70;
        d.rating = (i % 100) / 10.0;
        d.plot = QStringLiteral("A plot that takes some room in the extras of the row.");
        rows.append(VodCatalogDb::packItem(MediaItem(std::move(d))));
    }
    return rows;
}

// The time of the last replacement's generation swap (finish).
int64_t g_swapMs = 0;

QCoro::Task<int64_t> streamChunks(VodCatalogDb* db, QList<VodCatalogRow> rows, QString fp) {
    QElapsedTimer t;
    t.start();
    auto replace = co_await db->beginStreamingReplace({}, QStringLiteral("s"));
    for (qsizetype i = 0; i < rows.size(); i += 400) {
        co_await replace->addChunk(rows.mid(i, 400), rows.size());
    }
    const int64_t beforeSwap = t.elapsed();
    co_await replace->finish(fp, rows.size());
    g_swapMs = t.elapsed() - beforeSwap;
    co_return t.elapsed();
}

QCoro::Task<int64_t> streamWriter(VodCatalogDb* db, QList<VodCatalogRow> rows, QString fp) {
    QElapsedTimer t;
    t.start();
    auto replace = co_await db->beginStreamingReplace({}, QStringLiteral("s"));
    auto port = co_await replace->ensureSqlWriterSink();
    // The producer stands for the ingest worker: the loop awaits it and keeps beating.
    co_await runOnWorkerThread<void>([port, rows] {
        for (qsizetype i = 0; i < rows.size(); i += 400)
            port->sendBatch(rows.mid(i, 400));
    });
    const int64_t beforeSwap = t.elapsed();
    co_await replace->finish(fp, rows.size());
    g_swapMs = t.elapsed() - beforeSwap;
    co_return t.elapsed();
}

struct Stats {
    double median = 0;
    double p95 = 0;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[size_t(double(v.size() - 1) * 0.95)]};
}

template <typename F> Stats timeEach(int n, F f) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return stats(ms);
}

// The plain SQLite bulk load of the same rows into the same table: one transaction that inserts
// every row, then builds the nine indexes and the full-text index.
constexpr const char* kPlainTable =
    "CREATE TABLE vod_items (id TEXT PRIMARY KEY NOT NULL, source_id TEXT NOT NULL, kind TEXT NOT NULL, "
    "origin TEXT NOT NULL, title TEXT NOT NULL, sort_title TEXT NOT NULL, play_url TEXT NOT NULL, subtitle "
    "TEXT, group_name TEXT, stream_id TEXT, thumbnail_url TEXT, poster_url TEXT, backdrop_url TEXT, year "
    "INTEGER, rating REAL, popularity REAL, tmdb_id INTEGER, imdb_id TEXT, anilist_id INTEGER, tvdb_id "
    "INTEGER, details_id TEXT, series_id TEXT, server_item_id TEXT, is_adult INTEGER NOT NULL DEFAULT 0, "
    "sync_generation INTEGER NOT NULL DEFAULT 0, extras_json TEXT)";
constexpr const char* kPlainIndexes[] = {
    "CREATE INDEX idx_vod_source ON vod_items(source_id)",
    "CREATE INDEX idx_vod_group_kind ON vod_items(group_name, kind)",
    "CREATE INDEX idx_vod_source_group ON vod_items(source_id, group_name, kind)",
    "CREATE INDEX idx_vod_kind_sort ON vod_items(kind, sort_title)",
    "CREATE INDEX idx_vod_tmdb ON vod_items(tmdb_id)",
    "CREATE INDEX idx_vod_popularity ON vod_items(source_id, popularity)",
    "CREATE INDEX idx_vod_source_generation ON vod_items(source_id, sync_generation)",
    "CREATE INDEX idx_vod_source_group_generation ON vod_items(source_id, group_name, sync_generation)",
    "CREATE INDEX idx_vod_sort_nocase ON vod_items(sort_title COLLATE NOCASE)",
    ("CREATE VIRTUAL TABLE vod_fts USING fts5(title, subtitle, group_name, stream_id, content='vod_items', "
     "content_rowid='rowid', tokenize='unicode61 remove_diacritics 1')"),
    "INSERT INTO vod_fts(vod_fts) VALUES('rebuild')",
};
constexpr const char* kPlainDrops[] = {
    "DROP TABLE vod_fts",
    "DROP INDEX idx_vod_source",
    "DROP INDEX idx_vod_group_kind",
    "DROP INDEX idx_vod_source_group",
    "DROP INDEX idx_vod_kind_sort",
    "DROP INDEX idx_vod_tmdb",
    "DROP INDEX idx_vod_popularity",
    "DROP INDEX idx_vod_source_generation",
    "DROP INDEX idx_vod_source_group_generation",
    "DROP INDEX idx_vod_sort_nocase",
};

void plainInsert(SqliteDb& db, const QList<VodCatalogRow>& rows) {
    auto st =
        db.prepare("INSERT INTO vod_items VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                   "?, ?, ?, ?, ?, ?, ?, ?)");
    for (const VodCatalogRow& r : rows) {
        st.bind(1, r.id).bind(2, r.sourceId).bind(3, r.kind).bind(4, r.origin).bind(5, r.title);
        st.bind(6, r.sortTitle).bind(7, r.playUrl).bind(8, r.subtitle).bind(9, r.groupName);
        st.bind(10, r.streamId).bind(11, r.thumbnailUrl).bind(12, r.posterUrl).bind(13, r.backdropUrl);
        st.bind(14, r.year).bind(15, r.rating).bind(16, r.popularity).bind(17, r.tmdbId).bind(18, r.imdbId);
        st.bind(19, r.anilistId).bind(20, r.tvdbId).bind(21, r.detailsId).bind(22, r.seriesId);
        st.bind(23, r.serverItemId).bind(24, r.isAdult).bind(25, int64_t(1)).bind(26, r.extrasJson);
        st.step();
        st.reset();
    }
}

// A first load and a replacement with every title changed, as plain bulk loads: figures in ms.
std::pair<double, double> plainLoads(const QString& folder, const QList<VodCatalogRow>& first,
                                     const QList<VodCatalogRow>& changed) {
    auto db = SqliteDb::open(QDir(folder).filePath(QStringLiteral("plain.db")));
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");
    db->exec("PRAGMA cache_size = -65536");
    db->exec(kPlainTable);
    QElapsedTimer t;
    t.start();
    db->exec("BEGIN IMMEDIATE");
    plainInsert(*db, first);
    for (const char* sql : kPlainIndexes)
        db->exec(sql);
    db->exec("COMMIT");
    const double firstMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    db->exec("BEGIN IMMEDIATE");
    for (const char* sql : kPlainDrops)
        db->exec(sql);
    db->exec("DELETE FROM vod_items");
    plainInsert(*db, changed);
    for (const char* sql : kPlainIndexes)
        db->exec(sql);
    db->exec("COMMIT");
    return {firstMs, double(t.nsecsElapsed()) / 1e6};
}

// The first load and "all changed" through streamed chunks into fresh catalogues, beside the
// plain bulk loads of the same rows, several runs each.
void printSwapsBesideLimit(const QList<VodCatalogRow>& first, const QList<VodCatalogRow>& changed) {
    constexpr int kRuns = 3;
    bench::Runs oursFirst, oursChanged, limitFirst, limitChanged, late, own;
    for (int i = 0; i < kRuns; ++i) {
        QTemporaryDir dir;
        {
            VodCatalogDb db(QStringLiteral("bench"), dir.path());
            const bench::Heartbeat heartbeat;
            oursFirst.values.push_back(double(runOnLoop(streamChunks(&db, first, QStringLiteral("fp1")))));
            oursChanged.values.push_back(
                double(runOnLoop(streamChunks(&db, changed, QStringLiteral("fp2")))));
            late.values.push_back(double(heartbeat.worstLateMs()));
            own.values.push_back(double(heartbeat.worstOwnLateMs()));
            db.close();
        }
        const auto [plainFirst, plainChanged] = plainLoads(dir.path(), first, changed);
        limitFirst.values.push_back(plainFirst);
        limitChanged.values.push_back(plainChanged);
    }
    bench::printBeside("replace 100,000 rows, first load (chunks)", oursFirst, "limit: plain bulk load",
                       limitFirst, 1.3);
    bench::printBeside("replace 100,000 rows, all changed (chunks)", oursChanged, "limit: plain bulk replace",
                       limitChanged, 1.3);
    bench::printRuns("10 ms timer, worst lateness", late);
    bench::printRuns("  less processor waits", own);
    std::printf("  (limit %lld ms, one frame)\n", static_cast<long long>(bench::Heartbeat::kLimitMs));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // ZELV_BENCH_KEEP=1 keeps the catalogue for a look at its query plans.
    if (qEnvironmentVariableIsSet("ZELV_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("catalogue in %s\n", qPrintable(dir.path()));
    }
    VodCatalogDb db(QStringLiteral("bench"), dir.path());
    const auto first = makeRows(QStringLiteral("s"), QStringLiteral("a"), 1);
    const auto changed = makeRows(QStringLiteral("s"), QStringLiteral("b"), 2);
    const auto again = makeRows(QStringLiteral("s"), QStringLiteral("c"), 3);
    printSwapsBesideLimit(first, changed);

    // Each single run below with the 10 ms timer's worst lateness over it, and that lateness
    // less the loop's waits for a processor.
    bench::Heartbeat heartbeat;
    auto lateness = [&heartbeat] {
        std::printf("    10 ms timer worst lateness %lld ms, less processor waits %lld ms (limit %lld)\n",
                    static_cast<long long>(heartbeat.worstLateMs()),
                    static_cast<long long>(heartbeat.worstOwnLateMs()),
                    static_cast<long long>(bench::Heartbeat::kLimitMs));
    };
    heartbeat.start();
    const int64_t firstMs = runOnLoop(streamChunks(&db, first, QStringLiteral("fp1")));
    std::printf("replace 100,000 rows, first load (chunks):     %6lld ms (target < 3000), swap %lld ms\n",
                (long long)firstMs, (long long)g_swapMs);
    lateness();
    heartbeat.start();
    const int64_t changedMs = runOnLoop(streamChunks(&db, changed, QStringLiteral("fp2")));
    std::printf("replace 100,000 rows, all changed (chunks):    %6lld ms (target < 3000), swap %lld ms\n",
                (long long)changedMs, (long long)g_swapMs);
    lateness();
    heartbeat.start();
    const int64_t writerMs = runOnLoop(streamWriter(&db, again, QStringLiteral("fp3")));
    std::printf("replace 100,000 rows, all changed (writer):    %6lld ms (target < 3000), swap %lld ms\n",
                (long long)writerMs, (long long)g_swapMs);
    lateness();
    heartbeat.start();
    const int64_t sameMs = runOnLoop(streamChunks(&db, again, QStringLiteral("fp4")));
    std::printf("replace 100,000 rows, none changed (chunks):   %6lld ms, swap %lld ms\n", (long long)sameMs,
                (long long)g_swapMs);
    lateness();
    {
        QElapsedTimer t;
        heartbeat.start();
        t.start();
        runOnLoop(db.replaceSourceVodPacked(first, QStringLiteral("s")));
        std::printf("replace 100,000 rows, all changed (progressive): %4lld ms (target < 3000)\n",
                    (long long)t.elapsed());
        lateness();
        heartbeat.start();
        t.restart();
        runOnLoop(db.replaceSourceVodPacked(first, QStringLiteral("s")));
        std::printf("unchanged rerun (fingerprint skip):            %6lld ms\n", (long long)t.elapsed());
        lateness();
    }
    heartbeat.stop();

    std::mt19937 rng(7);
    const QStringList words = vocabulary();
    std::vector<QString> queries;
    for (int i = 0; i < 300; ++i) {
        // What people type: a word of a title, often a prefix, sometimes two words.
        QString q = words.at(zipfIndex(rng, int(words.size())));
        if (i % 3 == 0) q += u' ' + words.at(zipfIndex(rng, int(words.size()))).left(3);
        if (i % 5 == 0) q = q.left(3);
        queries.push_back(q);
    }
    runOnLoop(db.searchFts({.query = QStringLiteral("warm up")}));
    const Stats fts =
        timeEach(int(queries.size()), [&](int i) { runOnLoop(db.searchFts({.query = queries[size_t(i)]})); });
    std::printf("FTS search on 100,000 rows: median %6.2f ms, p95 %6.2f ms (target p95 < 15)\n", fts.median,
                fts.p95);

    const Stats page = timeEach(300, [&](int i) {
        switch (i % 3) {
        case 0:
            runOnLoop(db.pageItems({.limit = 60}));
            break;
        case 1:
            runOnLoop(db.pageItems({.limit = 60, .groupName = u"Group " + QString::number(i % 200)}));
            break;
        default:
            runOnLoop(db.pageItems({.limit = 60,
                                    .order = VodCatalogOrder::rating,
                                    .groupName = u"Group " + QString::number(i % 200),
                                    .sourceId = QStringLiteral("s")}));
        }
    });
    std::printf("page query (60 rows) on 100,000 rows: median %6.2f ms, p95 %6.2f ms (target p95 < 5)\n",
                page.median, page.p95);
    return 0;
}
