// The on-demand catalogue's hot paths on 100,000 rows: a streaming replacement (first load,
// every title changed, through chunks and through the SQL writer, nothing changed), with the
// time of its final swap, full-text search and catalogue pages, with their median and 95th
// percentile times.

#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_sql_writer.h"
#include "storage/vod/vod_streaming_replace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

using namespace zelv;

namespace {

constexpr int kRows = 100000;

template <typename T> T run(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    auto drive = [](QCoro::Task<T> t, std::optional<T>* o, std::exception_ptr* e,
                    QEventLoop* l) -> QCoro::Task<> {
        try {
            o->emplace(co_await std::move(t));
        } catch (...) {
            *e = std::current_exception();
        }
        l->quit();
    };
    auto driving = drive(std::move(task), &out, &error, &loop);
    if (!out && !error) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*out);
}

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
    std::thread producer([port, rows] {
        for (qsizetype i = 0; i < rows.size(); i += 400)
            port->sendBatch(rows.mid(i, 400));
    });
    producer.join();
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

    const int64_t firstMs = run(streamChunks(&db, first, QStringLiteral("fp1")));
    std::printf("replace 100,000 rows, first load (chunks):     %6lld ms (target < 3000), swap %lld ms\n",
                (long long)firstMs, (long long)g_swapMs);
    const int64_t changedMs = run(streamChunks(&db, changed, QStringLiteral("fp2")));
    std::printf("replace 100,000 rows, all changed (chunks):    %6lld ms (target < 3000), swap %lld ms\n",
                (long long)changedMs, (long long)g_swapMs);
    const int64_t writerMs = run(streamWriter(&db, again, QStringLiteral("fp3")));
    std::printf("replace 100,000 rows, all changed (writer):    %6lld ms (target < 3000), swap %lld ms\n",
                (long long)writerMs, (long long)g_swapMs);
    const int64_t sameMs = run(streamChunks(&db, again, QStringLiteral("fp4")));
    std::printf("replace 100,000 rows, none changed (chunks):   %6lld ms, swap %lld ms\n", (long long)sameMs,
                (long long)g_swapMs);
    auto replaceAll = [](QCoro::Task<> r) -> QCoro::Task<bool> {
        co_await std::move(r);
        co_return true;
    };
    {
        QElapsedTimer t;
        t.start();
        run(replaceAll(db.replaceSourceVodPacked(first, QStringLiteral("s"))));
        std::printf("replace 100,000 rows, all changed (progressive): %4lld ms (target < 3000)\n",
                    (long long)t.elapsed());
        t.restart();
        run(replaceAll(db.replaceSourceVodPacked(first, QStringLiteral("s"))));
        std::printf("unchanged rerun (fingerprint skip):            %6lld ms\n", (long long)t.elapsed());
    }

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
    run(db.searchFts({.query = QStringLiteral("warm up")}));
    const Stats fts =
        timeEach(int(queries.size()), [&](int i) { run(db.searchFts({.query = queries[size_t(i)]})); });
    std::printf("FTS search on 100,000 rows: median %6.2f ms, p95 %6.2f ms (target p95 < 15)\n", fts.median,
                fts.p95);

    const Stats page = timeEach(300, [&](int i) {
        switch (i % 3) {
        case 0:
            run(db.pageItems({.limit = 60}));
            break;
        case 1:
            run(db.pageItems({.limit = 60, .groupName = u"Group " + QString::number(i % 200)}));
            break;
        default:
            run(db.pageItems({.limit = 60,
                              .order = VodCatalogOrder::rating,
                              .groupName = u"Group " + QString::number(i % 200),
                              .sourceId = QStringLiteral("s")}));
        }
    });
    std::printf("page query (60 rows) on 100,000 rows: median %6.2f ms, p95 %6.2f ms (target p95 < 5)\n",
                page.median, page.p95);
    return 0;
}
