// A 100,000-title Xtream film list from a local player API, hashed, decoded, and packed and
// written at once into the on-demand catalogue through the SQL writer, as a first sync does
// (median under 3 s), beside a plain
// insert of the same list's rows in one transaction into the same tables with the same indexes
// and full-text index (target: the ingest within 1.5x of it). The same again at 200,000 titles,
// and the growth from one size to the other (target <= 2.1x): a cost that grows faster than the
// list shows there. With ZELV_BENCH_ROWS set, that one size only. Prints the times, rows per
// second, the peak RSS and the loop's lateness.

#include "foundation/network/app_http_client.h"
#include "ingest/xtream/xtream_client.h"
#include "ingest/xtream/xtream_packed_job.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"
#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_streaming_replace.h"

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "bench_sqlite_load.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

using namespace zelv;

namespace {

using bench::runOnLoop;

std::string filmList(int rows) {
    std::string out = "[";
    out.reserve(size_t(rows) * 260);
    for (int i = 1; i <= rows; ++i) {
        if (i > 1) out += ',';
        const std::string id = std::to_string(i);
        out += R"({"num":)" + id + R"(,"name":"Film number )" + id +
               R"( 2019","stream_type":"movie","stream_id":)" + id +
               R"(,"stream_icon":"http://img.example/posters/)" + id +
               R"(.jpg","rating":"6.8","added":"1690000000","category_id":")" + std::to_string(i % 40) +
               R"(","container_extension":"mkv","year":"2019","tmdb":")" + std::to_string(1000 + i) + R"("})";
    }
    return out + "]";
}

// As a first sync writes a list: parsed as soon as it is in, its rows written while they are
// packed.
QCoro::Task<int64_t> ingestOnce(XtreamClient* client, IptvSource source, VodCatalogDb* db) {
    QElapsedTimer t;
    t.start();
    auto replace = co_await db->beginStreamingReplace({}, source.id());
    XtreamJobSpec spec(source);
    spec.kind = IptvCategoryKind::vod;
    spec.streamToSink = true;
    std::shared_ptr<XtreamPackedJob> job = co_await XtreamPackedJob::start(*client, std::move(spec));
    const qint64 downloaded = t.elapsed();
    co_await job->advanceToParsed();
    const qint64 parsed = t.elapsed();
    replace->noteExpectedTotal(job->elementCount());
    co_await job->streamInto(co_await replace->ensureSqlWriterSink());
    const qint64 packed = t.elapsed();
    co_await replace->finish(job->fingerprint(), job->packedRowCount());
    std::printf("    download+hash %lld ms, parse %lld ms, pack+write %lld ms, last writes+swap %lld ms\n",
                static_cast<long long>(downloaded), static_cast<long long>(parsed - downloaded),
                static_cast<long long>(packed - parsed), static_cast<long long>(t.elapsed() - packed));
    co_return replace->rowsWritten();
}

QCoro::Task<int> dropSource(VodCatalogDb* db, QString id) {
    co_await db->deleteSource(id);
    co_return 0;
}

void insertPlainly(SqliteDb& db, const QList<VodCatalogRow>& rows) {
    SqliteStatement st = db.prepare(
        "INSERT INTO vod_items (id, source_id, kind, origin, title, sort_title, play_url, subtitle, "
        "group_name, "
        "stream_id, thumbnail_url, poster_url, backdrop_url, year, rating, popularity, tmdb_id, imdb_id, "
        "anilist_id, tvdb_id, details_id, series_id, server_item_id, is_adult, sync_generation, extras_json) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const VodCatalogRow& r : rows) {
        st.bind(1, r.id).bind(2, r.sourceId).bind(3, r.kind).bind(4, r.origin).bind(5, r.title);
        st.bind(6, r.sortTitle)
            .bind(7, r.playUrl)
            .bind(8, r.subtitle)
            .bind(9, r.groupName)
            .bind(10, r.streamId);
        st.bind(11, r.thumbnailUrl).bind(12, r.posterUrl).bind(13, r.backdropUrl).bind(14, r.year);
        st.bind(15, r.rating)
            .bind(16, r.popularity)
            .bind(17, r.tmdbId)
            .bind(18, r.imdbId)
            .bind(19, r.anilistId);
        st.bind(20, r.tvdbId).bind(21, r.detailsId).bind(22, r.seriesId).bind(23, r.serverItemId);
        st.bind(24, r.isAdult).bind(25, r.syncGeneration.value_or(0)).bind(26, r.extrasJson);
        st.run();
        st.reset();
    }
}

struct SizeFigures {
    bench::Runs ingest;
    bench::Runs plain;
};

// Three ingests of a list of `rows` titles (served from `body`) and the plain load of its rows.
SizeFigures runSize(int rows, std::string& body, XtreamClient& client, const IptvSource& source,
                    VodCatalogDb& db) {
    body = filmList(rows);
    bench::LoopProbe probe;
    probe.stop();
    bench::LatenessRuns late;
    SizeFigures out;
    std::printf("xtream on-demand list: %s rows, %.1f MiB body\n", bench::countLabel(rows).c_str(),
                double(body.size()) / (1 << 20));
    for (int round = 1; round <= 3; ++round) {
        runOnLoop(dropSource(&db, source.id()));
        probe.start();
        QElapsedTimer t;
        t.start();
        const int64_t written = runOnLoop(ingestOnce(&client, source, &db));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        probe.stop();
        late.add(probe.lateness());
        out.ingest.values.push_back(ms);
        std::printf("  ingest round %d: %.0f ms, %lld rows, %.0f rows/s\n", round, ms,
                    static_cast<long long>(written), double(written) / (ms / 1000));
    }
    bench::printLateness("the ingest", late);

    // The rows of the same list as the ingest maps them, inserted plainly into a fresh file of
    // the catalogue's own schema.
    QList<VodCatalogRow> packed;
    packed.reserve(rows);
    {
        const JsonDocument doc = JsonDocument::parse(body);
        const JsonArray list = doc.root().toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            packed.append(VodCatalogDb::packItem(*XtreamClient::mapVod(source, list.at(i).toObject(), {}, {}),
                                                 source.id()));
    }
    QTemporaryDir plainDir;
    QString pristine;
    {
        VodCatalogDb fresh(QStringLiteral("bench"), plainDir.path());
        pristine = runOnLoop(fresh.databaseFilePath());
        fresh.dispose();
    }
    std::printf("  limit (3 runs each):\n");
    out.plain = bench::plainLoadLimit(pristine, QDir(plainDir.path()).filePath(QStringLiteral("plain.db")),
                                      {{.table = "vod_items",
                                        .fts = "vod_fts",
                                        .triggers = {"vod_items_ai", "vod_items_ad", "vod_items_au"}}},
                                      3, [&packed](SqliteDb& db) { insertPlainly(db, packed); });
    bench::printRuns("ingest", out.ingest);
    const double median = out.ingest.median();
    if (rows == 100000)
        std::printf("  median ingest %.0f ms (target < 3000 ms): %s\n", median,
                    median < 3000 ? "met" : "MISSED");
    std::printf("  ingest / plain load (medians) %.2f (target <= 1.5): %s\n", median / out.plain.median(),
                median / out.plain.median() <= 1.5 ? "met" : "MISSED");
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string body;
    httplib::Server server;
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // The body changes between sizes only, while no request is in flight.
    server.Get("/player_api.php", [&](const httplib::Request&, httplib::Response& res) {
        // A type the test server does not compress: brotli on its side would dominate the figures.
        res.set_content(body, "application/octet-stream");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    IptvSource::Fields f;
    f.id = QStringLiteral("bench");
    f.name = f.id;
    f.type = IptvSourceType::xtream;
    f.serverUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    f.username = QStringLiteral("user");
    f.password = QStringLiteral("pass");
    const IptvSource source{f};

    QTemporaryDir dir;
    XtreamClient client(runOnLoop(createAppHttpClient()));
    VodCatalogDb db(QStringLiteral("bench"), dir.path());

    const int fixedRows = qEnvironmentVariableIntValue("ZELV_BENCH_ROWS");
    if (fixedRows > 0) {
        runSize(fixedRows, body, client, source, db);
    } else {
        const SizeFigures small = runSize(100000, body, client, source, db);
        const SizeFigures large = runSize(200000, body, client, source, db);
        const double growth = large.ingest.median() / small.ingest.median();
        const double plainGrowth = large.plain.median() / small.plain.median();
        std::printf("growth from 100,000 to 200,000 titles (medians): ingest x%.2f (target <= 2.10): %s; "
                    "plain load x%.2f\n",
                    growth, growth <= 2.1 ? "met" : "MISSED", plainGrowth);
    }
    std::printf("  peak RSS %.0f MiB\n", bench::peakRssKiB() / 1024);
    db.dispose();
    // The catalogue closes its file on its own thread: the folder goes once it is closed.
    SqliteConnection::waitForClosedFiles();
    server.stop();
    serving.join();
    return 0;
}
