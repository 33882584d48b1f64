// 200 films without ids enriched through the TMDB enricher and client against a TMDB of ours (a
// title search, then the film's details with its credits, videos and ratings), beside plain
// libcurl GETs of the same 400 requests (addresses and header lines) from the same server in the
// same program (limit 1.3×), with the loop's lateness while the enrichment runs (limit 16 ms, the
// 5 ms probe). Bare GETs of the addresses alone are printed beside them.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/network/curl_http_client.h"
#include "ingest/metadata/metadata_match.h"
#include "services/metadata/enrichers/tmdb_title_enricher.h"
#include "services/metadata/tmdb/http_tmdb_client.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"
#include "support/fake_json_server.h"
#include "support/tmdb_fixtures.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace zelv;

namespace {

constexpr int kRounds = 9;
constexpr int kFilms = 200;
constexpr double kRatio = 1.3;
const QString kKey = QStringLiteral("bench-key");

QString titleOf(int i) {
    // Letters only, so no part of it reads as a year or a quality tag.
    QString name = QStringLiteral("Heist ");
    for (int n = i + 1; n > 0; n /= 7)
        name += QChar(u"abcdefg"[n % 7]);
    return name;
}

// The film fixture under another id and title.
std::string filmDocument(int id, const QString& title) {
    std::string doc = test::tmdb::kMatrixFilm;
    doc.replace(doc.find(R"("id":603)"), 8, "\"id\":" + std::to_string(id));
    doc.replace(doc.find(R"("title":"The Matrix")"), 20, "\"title\":\"" + title.toStdString() + "\"");
    return doc;
}

size_t discard(char*, size_t size, size_t n, void*) {
    return size * n;
}

QCoro::Task<int> enrichAll(TmdbTitleEnricher& tmdb) {
    int found = 0;
    for (int i = 0; i < kFilms; ++i) {
        const std::optional<MediaDetails> d =
            co_await tmdb.enrich(MediaItem({.id = QStringLiteral("f") + QString::number(i),
                                            .title = titleOf(i),
                                            .kind = MediaKind::vod}),
                                 std::nullopt, std::nullopt);
        found += d && d->plot() && !d->plot()->isEmpty();
    }
    co_return found;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    test::FakeJsonServer server;
    server.requireKey("api_key", kKey.toStdString());
    for (int i = 0; i < kFilms; ++i) {
        const int id = 10000 + i;
        const QString title = titleOf(i);
        server.setWhen(
            "/3/search/movie", "query", MetadataMatch::cleanTitle(title).toStdString(),
            R"({"results":[{"id":)" + std::to_string(id) + R"(,"title":")" + title.toStdString() +
                R"(","release_date":"1999-03-30","poster_path":"/p.jpg","overview":"A heist."}]})");
        server.set("/3/movie/" + std::to_string(id), filmDocument(id, title));
    }
    TmdbServiceSettings hosts;
    hosts.apiBase = QUrl(server.baseUrl());
    hosts.imageBase = QUrl(QStringLiteral("https://image.test"));
    TmdbServiceSettings::install(hosts);

    TmdbTitleEnricher tmdb(std::make_shared<HttpTmdbClient>(std::make_shared<CurlHttpClient>()),
                           [] { return TmdbCredentials(kKey); });
    // One round first: its requests, as sent, are what the plain GETs ask for.
    if (const int found = bench::runOnLoop(enrichAll(tmdb)); found != kFilms)
        std::printf("  unexpected: %d of %d films enriched\n", found, kFilms);
    std::vector<std::string> urls;
    for (const test::FakeJsonServer::SeenRequest& r : server.requests())
        urls.push_back(server.baseUrl().toStdString() + r.path + (r.query.empty() ? "" : "?" + r.query));
    std::printf("%d films, %zu requests a round\n", kFilms, urls.size());

    // The same requests: the client's user agent and the encodings it accepts.
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "zelv/" ZELV_VERSION);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    CURL* bare = curl_easy_init();
    curl_easy_setopt(bare, CURLOPT_WRITEFUNCTION, discard);
    bench::Runs ours, limit, bareRuns, oursCpu, limitCpu;
    bench::LatenessRuns late;
    bench::LoopProbe probe;
    for (int r = 0; r < kRounds; ++r) {
        // Which of the two goes first alternates.
        const auto plain = [&] {
            for (auto [handle, runs] : {std::pair{easy, &limit}, std::pair{bare, &bareRuns}}) {
                const auto start = std::chrono::steady_clock::now();
                const double cpu = bench::threadCpuMs();
                for (const std::string& url : urls) {
                    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
                    curl_easy_perform(handle);
                }
                runs->values.push_back(bench::msSince(start));
                if (runs == &limit) limitCpu.values.push_back(bench::threadCpuMs() - cpu);
            }
        };
        if (r % 2) plain();
        probe.start();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = bench::threadCpuMs();
        const int found = bench::runOnLoop(enrichAll(tmdb));
        ours.values.push_back(bench::msSince(start));
        oursCpu.values.push_back(bench::threadCpuMs() - cpu);
        probe.stop();
        late.add(probe.lateness());
        if (found != kFilms) std::printf("  unexpected: %d of %d films enriched\n", found, kFilms);
        if (r % 2 == 0) plain();
    }
    curl_easy_cleanup(easy);
    curl_easy_cleanup(bare);
    bench::printBeside("200 films enriched through TMDB", ours, "plain libcurl GETs of the same requests",
                       limit, kRatio);
    bench::printRuns("bare GETs of the addresses alone", bareRuns);
    const double ratio = ours.median() / limit.median();
    std::printf("  ratio %.2f against the %.1fx limit: %s\n", ratio, kRatio,
                ratio <= kRatio ? "met" : "MISSED");
    // The clock's ratio moves with the machine's load; the processor time of the requesting
    // thread (the server answers on threads of its own) much less.
    std::printf(
        "  processor time of the requesting thread: ours %.1f ms, plain libcurl %.1f ms, ratio %.2f\n",
        oursCpu.median(), limitCpu.median(), oursCpu.median() / limitCpu.median());
    bench::printLateness("200 films enriched", late);
    TmdbServiceSettings::restoreDefaults();
    return 0;
}
