// The on-demand catalogue's hot paths on 100,000 rows (ZELV_BENCH_ROWS when set; scripts/bench
// runs several sizes and prints the growth): a streaming replacement (first load, every title
// changed, through chunks, through the SQL writer and as a whole set, nothing changed) beside
// plain loads of the same rows into the same schema, with the time of its final swap, full-text
// search and catalogue pages, with their median and 95th percentile times.

#include "foundation/async/worker.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_sql_writer.h"
#include "storage/vod/vod_streaming_replace.h"

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "bench_sqlite_load.h"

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

const int kRows = bench::benchRows(100000);
const std::string kCount = bench::countLabel(kRows);

using bench::runOnLoop;

// The order sets the frequency: zipfIndex favours low positions, so "dark" at position 0 is the
// likeliest pick. The entries are UTF-8 bytes, which is why vocabulary() decodes them with
// fromUtf8.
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
    // A fixed seed gives the same list on each call. main builds its search words with a second
    // call, and they match words of the titles because both lists agree.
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

// Returns an index from 0 to n - 1, low ones far more often; n must be at least 1. The exponent
// runs from 0 to ln(n + 1), so exp gives 1 up to n + 1, and cutting to int and taking 1 off gives
// the index. With n = 6000, a draw of 0.5 gives exp(4.35) = 77.5, cut to 77, index 76; draws below
// about 0.08 give index 0. The min covers a result rounded up to n + 1.
int zipfIndex(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Inverse of a 1/k-like law over n words.
    return std::min(n - 1, int(std::exp(u(rng) * std::log(double(n) + 1.0))) - 1);
}

// Ids depend on the source and the row number alone, titles on the tag, the seed and the row
// number. Sets made with the same source therefore hold the same ids under other titles: row 7 is
// "s-7" in each, its title ending in "a7" in one and "b7" in the next. A replacement of one by the
// other changes every title without adding or removing an id.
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
        // At 100,000 rows the 200 groups hold 500 rows each. The page queries in main build the
        // same names, so a change here has to be made there too.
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

// The list and the fingerprint are taken by value, so they live in the coroutine's frame across
// each co_await. db is only a pointer and has to outlive the task.
QCoro::Task<int64_t> streamChunks(VodCatalogDb* db, QList<VodCatalogRow> rows, QString fp) {
    QElapsedTimer t;
    t.start();
    auto replace = co_await db->beginStreamingReplace({}, QStringLiteral("s"));
    // At 100,000 rows this makes 250 chunks; mid returns a shorter list when fewer than 400 rows
    // are left.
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
    // The producer stands for the ingest worker, which hands on a batch of 4,000 as soon as it
    // is packed: the loop awaits it and keeps beating.
    co_await runOnWorkerThread<void>([port, rows] {
        // At 100,000 rows that is 25 messages. The lambda holds its own copies of the port and the
        // list, so it refers to nothing in the coroutine's frame while it runs on the other
        // thread.
        for (qsizetype i = 0; i < rows.size(); i += 4000)
            port->send({.t = QStringLiteral("sql"), .v = rows.mid(i, 4000)});
    });
    // Taken once the worker has sent its last batch, which says nothing about how far the sink has
    // got. Rows that finish still has to wait for count as swap time here.
    const int64_t beforeSwap = t.elapsed();
    co_await replace->finish(fp, rows.size());
    g_swapMs = t.elapsed() - beforeSwap;
    co_return t.elapsed();
}

QCoro::Task<int64_t> replaceWhole(VodCatalogDb* db, QList<VodCatalogRow> rows) {
    QElapsedTimer t;
    t.start();
    co_await db->replaceSourceVodPacked(std::move(rows), QStringLiteral("s"));
    co_return t.elapsed();
}

struct Stats {
    double median = 0;
    double p95 = 0;
};

// Sorts its own copy, so the caller's order stays. The list must not be empty. For 300 values the
// median is v[150], the upper of the two middle ones, and the 95th percentile is v[284], from 299
// * 0.95 = 284.05 cut to a whole number; 15 values lie above it.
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

// The rows as a replacement stores them (generation 1), inserted plainly.
void plainInsert(SqliteDb& db, const QList<VodCatalogRow>& rows) {
    auto st = db.prepare(
        "INSERT INTO vod_items (id, source_id, kind, origin, title, sort_title, play_url, subtitle, "
        "group_name, "
        "stream_id, thumbnail_url, poster_url, backdrop_url, year, rating, popularity, tmdb_id, imdb_id, "
        "anilist_id, tvdb_id, details_id, series_id, server_item_id, is_adult, sync_generation, extras_json) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // Parameter numbers start at 1 and follow the column list above, 26 columns and 26 binds. A
    // new column needs its name, its mark and its bind, or the values after it land one column
    // off.
    for (const VodCatalogRow& r : rows) {
        st.bind(1, r.id).bind(2, r.sourceId).bind(3, r.kind).bind(4, r.origin).bind(5, r.title);
        st.bind(6, r.sortTitle).bind(7, r.playUrl).bind(8, r.subtitle).bind(9, r.groupName);
        st.bind(10, r.streamId).bind(11, r.thumbnailUrl).bind(12, r.posterUrl).bind(13, r.backdropUrl);
        st.bind(14, r.year).bind(15, r.rating).bind(16, r.popularity).bind(17, r.tmdbId).bind(18, r.imdbId);
        st.bind(19, r.anilistId).bind(20, r.tvdbId).bind(21, r.detailsId).bind(22, r.seriesId);
        st.bind(23, r.serverItemId).bind(24, r.isAdult).bind(25, int64_t(1)).bind(26, r.extrasJson);
        st.step();
        // SQLite refuses new binds on a statement that has been stepped and not reset. The old
        // values survive the reset, but the 26 binds of the next round replace every one of them.
        st.reset();
    }
}

const std::vector<bench::LoadedTable> kLoadedTables = {
    {.table = "vod_items", .fts = "vod_fts", .triggers = {"vod_items_ai", "vod_items_ad", "vod_items_au"}}};

// A first load into a fresh file of the catalogue's own schema, and a replacement of those rows
// by the changed ones (every row deleted and the new ones inserted), as plain loads.
std::pair<bench::Runs, bench::Runs> plainLoads(const QString& folder, const QList<VodCatalogRow>& first,
                                               const QList<VodCatalogRow>& changed, int runs) {
    QString pristine;
    {
        // The block ends the catalogue's life before its file is used again: dispose and the
        // destructor both run ahead of the first plain load.
        QDir(folder).mkpath(QStringLiteral("fresh"));
        VodCatalogDb fresh(QStringLiteral("bench"), QDir(folder).filePath(QStringLiteral("fresh")));
        pristine = runOnLoop(fresh.databaseFilePath());
        fresh.dispose();
    }
    const QString loaded = QDir(folder).filePath(QStringLiteral("loaded.db"));
    const QString path = QDir(folder).filePath(QStringLiteral("plain.db"));
    std::printf("limits (%d runs each):\n", runs);
    // The file loaded.db links the two measurements: this call gets it as its second argument, the
    // next call as its starting point. The first load therefore has to run before the replacement,
    // which needs those rows to delete.
    bench::Runs firstRuns = bench::plainLoadLimit(pristine, loaded, kLoadedTables, runs,
                                                  [&](SqliteDb& db) { plainInsert(db, first); });
    bench::Runs changedRuns = bench::plainLoadLimit(loaded, path, kLoadedTables, runs, [&](SqliteDb& db) {
        db.exec("DELETE FROM vod_items");
        plainInsert(db, changed);
    });
    return {firstRuns, changedRuns};
}

// The first load and "all changed" through streamed chunks into fresh catalogues, the same
// through the SQL writer (the Xtream sync's path) and as whole sets (the playlist sync's),
// beside the plain bulk loads of the same rows, several runs each.
void printSwapsBesideLimit(const QList<VodCatalogRow>& first, const QList<VodCatalogRow>& changed) {
    constexpr int kRuns = 3;
    bench::Runs oursFirst, oursChanged, oursWriterFirst, oursWriterChanged, oursWholeFirst, oursWholeChanged;
    bench::LatenessRuns late;
    for (int i = 0; i < kRuns; ++i) {
        // New directories for each round and each way of loading keep every first load a first
        // load. Within one catalogue the order matters: the changed rows have to follow the first
        // ones, or there would be nothing to replace.
        QTemporaryDir dir;
        VodCatalogDb db(QStringLiteral("bench"), dir.path());
        // The probe is stopped before a database closes and started again only after the next one
        // is constructed, so neither step counts in the lateness figures.
        bench::LoopProbe probe;
        oursFirst.values.push_back(double(runOnLoop(streamChunks(&db, first, QStringLiteral("fp1")))));
        oursChanged.values.push_back(double(runOnLoop(streamChunks(&db, changed, QStringLiteral("fp2")))));
        probe.stop();
        late.add(probe.lateness());
        db.close();
        QTemporaryDir writerDir;
        VodCatalogDb writerDb(QStringLiteral("bench"), writerDir.path());
        probe.start();
        oursWriterFirst.values.push_back(
            double(runOnLoop(streamWriter(&writerDb, first, QStringLiteral("fp1")))));
        oursWriterChanged.values.push_back(
            double(runOnLoop(streamWriter(&writerDb, changed, QStringLiteral("fp2")))));
        probe.stop();
        late.add(probe.lateness());
        writerDb.close();
        // The whole set handed over at once (the playlist sync's path).
        QTemporaryDir wholeDir;
        VodCatalogDb wholeDb(QStringLiteral("bench"), wholeDir.path());
        probe.start();
        oursWholeFirst.values.push_back(double(runOnLoop(replaceWhole(&wholeDb, first))));
        oursWholeChanged.values.push_back(double(runOnLoop(replaceWhole(&wholeDb, changed))));
        probe.stop();
        late.add(probe.lateness());
        wholeDb.close();
    }
    QTemporaryDir dir;
    const auto [limitFirst, limitChanged] = plainLoads(dir.path(), first, changed, kRuns);
    // First loads are set beside limitFirst and replacements beside limitChanged; crossing them
    // would compare plain inserts with a delete and an insert.
    bench::printBeside(("replace " + kCount + " rows, first load (chunks)").c_str(), oursFirst,
                       "limit: plain load", limitFirst, 1.3);
    bench::printBeside(("replace " + kCount + " rows, first load (writer)").c_str(), oursWriterFirst,
                       "limit: plain load", limitFirst, 1.3);
    bench::printBeside(("replace " + kCount + " rows, all changed (chunks)").c_str(), oursChanged,
                       "limit: plain replace", limitChanged, 1.3);
    bench::printBeside(("replace " + kCount + " rows, all changed (writer)").c_str(), oursWriterChanged,
                       "limit: plain replace", limitChanged, 1.3);
    bench::printBeside(("replace " + kCount + " rows, first load (whole set)").c_str(), oursWholeFirst,
                       "limit: plain load", limitFirst, 1.3);
    bench::printBeside(("replace " + kCount + " rows, all changed (whole set)").c_str(), oursWholeChanged,
                       "limit: plain replace", limitChanged, 1.3);
    bench::printLateness("the first loads and replacements", late);
    bench::printGrowthFigure("first load, median ms", oursFirst.median());
    bench::printGrowthFigure("first load (writer), median ms", oursWriterFirst.median());
    bench::printGrowthFigure("all changed, median ms", oursChanged.median());
    bench::printGrowthFigure("all changed (writer), median ms", oursWriterChanged.median());
    bench::printGrowthFigure("all changed (whole set), median ms", oursWholeChanged.median());
}

} // namespace

// The single runs share one catalogue, and each depends on what the one before left in it. It goes
// from empty to first, then changed, then again; again is streamed a second time as the unchanged
// case, then first comes back as a whole set and is handed over once more. The searches and pages
// read the rows of first, so moving a run changes what the next one measures.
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

    // Each single run below with the loop's lateness over it.
    bench::LoopProbe probe;
    auto lateness = [&probe] {
        probe.stop();
        bench::printLateness("the run above", probe.lateness());
    };
    probe.start();
    // The run has a statement of its own because it sets the global g_swapMs: within one printf
    // call the order of evaluating the arguments is unspecified, and the old swap time could be
    // printed.
    const int64_t firstMs = runOnLoop(streamChunks(&db, first, QStringLiteral("fp1")));
    std::printf("replace %s rows, first load (chunks):     %6lld ms (target < 3000), swap %lld ms\n",
                kCount.c_str(), (long long)firstMs, (long long)g_swapMs);
    lateness();
    probe.start();
    const int64_t changedMs = runOnLoop(streamChunks(&db, changed, QStringLiteral("fp2")));
    std::printf("replace %s rows, all changed (chunks):    %6lld ms (target < 3000), swap %lld ms\n",
                kCount.c_str(), (long long)changedMs, (long long)g_swapMs);
    lateness();
    probe.start();
    const int64_t writerMs = runOnLoop(streamWriter(&db, again, QStringLiteral("fp3")));
    std::printf("replace %s rows, all changed (writer):    %6lld ms (target < 3000), swap %lld ms\n",
                kCount.c_str(), (long long)writerMs, (long long)g_swapMs);
    lateness();
    probe.start();
    // The rows equal those already stored but the fingerprint is new, so the run shows what
    // streaming and finishing cost when no title differs.
    const int64_t sameMs = runOnLoop(streamChunks(&db, again, QStringLiteral("fp4")));
    std::printf("replace %s rows, none changed (chunks):   %6lld ms, swap %lld ms\n", kCount.c_str(),
                (long long)sameMs, (long long)g_swapMs);
    lateness();
    {
        QElapsedTimer t;
        probe.start();
        t.start();
        runOnLoop(db.replaceSourceVodPacked(first, QStringLiteral("s")));
        std::printf("replace %s rows, all changed (progressive): %4lld ms (target < 3000)\n", kCount.c_str(),
                    (long long)t.elapsed());
        lateness();
        probe.start();
        t.restart();
        runOnLoop(db.replaceSourceVodPacked(first, QStringLiteral("s")));
        std::printf("unchanged rerun (fingerprint skip):            %6lld ms\n", (long long)t.elapsed());
        lateness();
    }
    probe.stop();

    std::mt19937 rng(7);
    const QStringList words = vocabulary();
    std::vector<QString> queries;
    for (int i = 0; i < 300; ++i) {
        // What people type: a word of a title, often a prefix, sometimes two words.
        QString q = words.at(zipfIndex(rng, int(words.size())));
        // Of the 300 queries, 60 are cut to at most three characters, 80 keep a word and the start
        // of a second, and 160 are a single word. Where i divides by both 3 and 5 the cut comes
        // last: "dark kin" ends as "dar".
        if (i % 3 == 0) q += u' ' + words.at(zipfIndex(rng, int(words.size()))).left(3);
        if (i % 5 == 0) q = q.left(3);
        queries.push_back(q);
    }
    runOnLoop(db.searchFts({.query = QStringLiteral("warm up")}));
    const Stats fts =
        timeEach(int(queries.size()), [&](int i) { runOnLoop(db.searchFts({.query = queries[size_t(i)]})); });
    std::printf("FTS search on %s rows: median %6.2f ms, p95 %6.2f ms (target p95 < 15)\n", kCount.c_str(),
                fts.median, fts.p95);
    bench::printGrowthFigure("FTS search p95 ms", fts.p95);

    // Three shapes take turns, 100 rounds each: the plain page, one group, and one group of one
    // source by rating. The 95th percentile leaves 15 of the 300 times above it, so a single slow
    // shape is enough to set it.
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
    std::printf("page query (60 rows) on %s rows: median %6.2f ms, p95 %6.2f ms (target p95 < 5)\n",
                kCount.c_str(), page.median, page.p95);
    bench::printGrowthFigure("page query p95 ms", page.p95);
    return 0;
}
