// The tracker reads on hot paths, each beside its limit in the same program: a 5,000-entry SIMKL
// all-items body parsed on the worker thread beside simdjson's DOM parse of the same body (limit
// 40 ms; the ratio is printed), with the loop's lateness while the whole read runs (limit 16 ms);
// and 200 titles enriched through Trakt against a Trakt of ours beside plain libcurl GETs of the
// same two documents per title, sent with the same header lines (limit 1.3×; bare GETs of the
// addresses alone are printed beside them).

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/async/worker.h"
#include "foundation/network/curl_http_client.h"
#include "services/metadata/enrichers/trakt_title_enricher.h"
#include "services/trackers/simkl/simkl_client.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "services/trackers/trakt/trakt_service_settings.h"
#include "support/fake_tracker_server.h"

#include <QCoreApplication>

#include <curl/curl.h>
#include <simdjson.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

using namespace zelv;

namespace {

// Builds a body of n shows whose values follow from the index. Show 1 has the id 10001, the year
// 1991 and the IMDb id tt010001. The simkl id is written as a number but tvdb and tmdb as strings,
// so a parser has to accept both forms.
std::string allItems(int n) {
    std::string out = R"({"shows":[)";
    for (int i = 0; i < n; ++i) {
        // The comma goes before every show but the first, which keeps the array valid JSON; n = 0
        // gives an empty array.
        if (i) out += ',';
        const std::string id = std::to_string(10000 + i);
        out += R"({"added_to_watchlist_at":"2024-01-02T03:04:05Z","last_watched_at":"2025-06-07T08:09:10Z",)"
               R"("user_rated_at":null,"user_rating":null,"status":"watching","last_watched":"S01E07",)"
               R"("next_to_watch":"S01E08","watched_episodes_count":7,"total_episodes_count":10,)"
               R"("not_aired_episodes_count":0,"show":{"title":"A Show Called )" +
               id + R"(","poster":"12/)" + id + R"(abc","year":)" + std::to_string(1990 + i % 35) +
               R"(,"ids":{"simkl":)" + id + R"(,"slug":"a-show-)" + id + R"(","tvdb":")" + id +
               R"(","imdb":"tt0)" + id + R"(","tmdb":")" + id + R"("}}})";
    }
    return out + "]}";
}

// Returning the full byte count tells libcurl the data was taken; any other count would abort the
// transfer. Without a callback libcurl would write the bodies to stdout, among the figures.
size_t discard(char*, size_t size, size_t n, void*) {
    return size * n;
}

// Reusing one handle across calls lets libcurl keep its connection open between requests. All
// three options are set on every call, so a null list clears header lines left from an earlier
// one.
void plainGet(CURL* easy, const std::string& url, curl_slist* headerLines = nullptr) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    // libcurl stores only the pointer, so the list must stay alive for as long as the handle may
    // use it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerLines);
    curl_easy_perform(easy);
}

constexpr int kRounds = 7;
// Shared by the enricher's loop, the documents put on the server and the plain GETs, so the sides
// cover the same titles: 200 titles with two documents each make 400 plain GETs a round.
constexpr int kTitles = 200;

// The titles one after the other, as the details loader asks for them.
QCoro::Task<int> enrichAll(TraktTitleEnricher& trakt) {
    int found = 0;
    // Each title is awaited before the next is asked for, just as the plain GETs run in sequence.
    // Running them side by side would make the two timings incomparable.
    for (int i = 0; i < kTitles; ++i) {
        const std::optional<MediaDetails> d = co_await trakt.enrich(
            MediaItem({.id = QString::number(i), .title = QStringLiteral("The Matrix")}), QString::number(i),
            std::nullopt);
        found += d.has_value();
    }
    co_return found;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering shows each result as it is printed, even through a pipe. It has to be set
    // before the first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    test::FakeTrackerServer server;
    // Both services are pointed at the local server before any client is created, and the defaults
    // are put back at the end of main.
    SimklServiceSettings simklHosts;
    simklHosts.apiBase = QUrl(server.baseUrl());
    simklHosts.imageBase = QUrl(QStringLiteral("https://img.test"));
    SimklServiceSettings::install(simklHosts);
    TraktServiceSettings traktHosts;
    traktHosts.apiBase = QUrl(server.baseUrl());
    TraktServiceSettings::install(traktHosts);

    // SIMKL's all-items list.
    const std::string body = allItems(5000);
    server.set("GET", "/sync/all-items/shows/watching", body);
    // The anime list is answered as empty, so the 5,000 entries the checks expect all come from
    // the shows.
    server.set("GET", "/sync/all-items/anime/watching", R"({"anime":[]})");
    std::printf("all-items body: 5,000 entries, %.1f MB\n", double(body.size()) / 1e6);
    bench::Runs parse, dom;
    // One parser serves every round. It keeps its buffers between documents, so later rounds parse
    // without allocating them again.
    simdjson::dom::parser parser;
    for (int r = 0; r < kRounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        // The time covers the hand-over to the worker and back as well as the parse. Capturing the
        // body by reference is sound because runOnLoop returns only with the finished list.
        const SimklClient::ParsedList parsed =
            bench::runOnLoop(runOnWorkerThread<SimklClient::ParsedList>([&body] {
                return SimklClient::parseStatusList(body, "shows", QStringLiteral("show"),
                                                    QStringLiteral("watching"),
                                                    QStringLiteral("https://img.test"));
            }));
        parse.values.push_back(bench::msSince(start));
        // A parse that lost entries would look fast, so a wrong count is printed beside the
        // figures.
        if (parsed.items.size() != 5000)
            std::printf("  unexpected: %lld items\n", (long long)parsed.items.size());
        const auto domStart = std::chrono::steady_clock::now();
        simdjson::dom::element doc = parser.parse(body.data(), body.size());
        (void)doc;
        dom.values.push_back(bench::msSince(domStart));
    }
    // The limit becomes a ratio to the DOM parse: a DOM median of 10 ms allows 40 / 10 = 4 times.
    bench::printBeside("all-items parse on the worker", parse, "simdjson DOM parse alone", dom,
                       40.0 / std::max(0.001, dom.median()));
    std::printf("  parse median %.1f ms against the 40 ms limit: %s\n", parse.median(),
                parse.median() <= 40 ? "met" : "MISSED");

    SimklClient simkl(std::make_shared<CurlHttpClient>(), TimerSource::system());
    const SimklCredentials signedIn(
        {.clientId = QStringLiteral("bench"), .accessToken = QStringLiteral("t")});
    bench::LoopProbe probe;
    bench::LatenessRuns late;
    // Here the whole read runs, requests included, and only the loop's lateness is recorded, not
    // the duration.
    for (int r = 0; r < kRounds; ++r) {
        probe.start();
        const SimklItemsRead read = bench::runOnLoop(simkl.getWatching(signedIn));
        probe.stop();
        late.add(probe.lateness());
        if (read.items.size() != 5000)
            std::printf("  unexpected: %lld items\n", (long long)read.items.size());
    }
    bench::printLateness("SIMKL watching read of 5,000 entries", late);

    // Trakt: one film document and its people per title.
    const std::string movie =
        R"({"title":"The Matrix","year":1999,"ids":{"trakt":481,"slug":"the-matrix","imdb":"tt0133093","tmdb":603},)"
        R"("overview":"A computer hacker learns about the true nature of reality.","runtime":136,)"
        R"("trailer":"https://youtube.com/watch?v=vKQi3bBA1y8","rating":8.2,"genres":["action","science-fiction"],)"
        R"("certification":"R","released":"1999-03-31"})";
    const std::string people =
        R"({"crew":{"directing":[{"jobs":["Director"],"person":{"name":"Lana Wachowski"}},)"
        R"({"jobs":["Director"],"person":{"name":"Lilly Wachowski"}}]},"cast":[)"
        R"({"characters":["Neo"],"person":{"name":"Keanu Reeves"}},)"
        R"({"characters":["Morpheus"],"person":{"name":"Laurence Fishburne"}},)"
        R"({"characters":["Trinity"],"person":{"name":"Carrie-Anne Moss"}}]})";
    // Every title gets the same two documents, so the cost per title does not vary with content.
    for (int i = 0; i < kTitles; ++i) {
        server.set("GET", "/movies/" + std::to_string(i), movie);
        server.set("GET", "/movies/" + std::to_string(i) + "/people", people);
    }
    TraktTitleEnricher trakt(
        std::make_shared<TraktClient>(std::make_shared<CurlHttpClient>(), TimerSource::system()),
        [] { return TraktCredentials({.clientId = QStringLiteral("bench")}); });
    bench::Runs ours, limit, bareRuns, oursCpu, limitCpu;
    // Two handles keep the connections of the two baselines apart.
    CURL* easy = curl_easy_init();
    CURL* bare = curl_easy_init();
    const std::string base = server.baseUrl().toStdString();
    // The header lines the client sends (the host's aside), as the server saw them; the server's
    // own notes of the connection's addresses are no header lines.
    server.clearRequests();
    // This pass is not timed. It makes the enricher send its requests so that the server has
    // headers to show; without it the list read below would be empty and front() invalid.
    bench::runOnLoop(enrichAll(trakt));
    curl_slist* headerLines = nullptr;
    const std::vector<test::FakeTrackerServer::SeenRequest> seen = server.requests("GET", "/movies/0");
    // The host line is left out because libcurl writes its own from the URL. The names are
    // compared in lower case, as the server recorded them.
    for (const auto& [name, value] : seen.front().headers)
        if (name != "host" && !name.ends_with("_addr") && !name.ends_with("_port"))
            headerLines = curl_slist_append(headerLines, (name + ": " + value).c_str());
    std::string sent;
    for (const curl_slist* line = headerLines; line; line = line->next)
        sent += std::string(sent.empty() ? "" : " | ") + line->data;
    std::printf("header lines of each request: %s\n", sent.c_str());
    for (int r = 0; r < kRounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = bench::threadCpuMs();
        const int found = bench::runOnLoop(enrichAll(trakt));
        ours.values.push_back(bench::msSince(start));
        oursCpu.values.push_back(bench::threadCpuMs() - cpu);
        if (found != kTitles) std::printf("  unexpected: %d found\n", found);
        // Each tuple carries a pointer to the runs it fills. The null list is cast because both
        // tuples in the braces must have the same type.
        for (auto [handle, lines, runs] :
             {std::tuple{easy, headerLines, &limit}, std::tuple{bare, (curl_slist*)nullptr, &bareRuns}}) {
            const auto plain = std::chrono::steady_clock::now();
            // Shadows the outer reading, which has already been used for the enricher's figure.
            const double cpu = bench::threadCpuMs();
            for (int i = 0; i < kTitles; ++i) {
                // Film first, then people, title by title, with the server and the addresses the
                // same for both handles.
                plainGet(handle, base + "/movies/" + std::to_string(i) + "?extended=full", lines);
                plainGet(handle, base + "/movies/" + std::to_string(i) + "/people?extended=full", lines);
            }
            runs->values.push_back(bench::msSince(plain));
            // Processor time is kept only for the GETs with matching header lines, since those are
            // what the enricher is compared with.
            if (runs == &limit) limitCpu.values.push_back(bench::threadCpuMs() - cpu);
        }
    }
    curl_easy_cleanup(easy);
    curl_easy_cleanup(bare);
    // Freed only after the handle that still points at the list has been cleaned up.
    curl_slist_free_all(headerLines);
    // Here the limit is itself a ratio: if the plain GETs take 100 ms, the enricher may take 130
    // ms.
    bench::printBeside("200 titles enriched through Trakt", ours, "plain libcurl GETs of the same requests",
                       limit, 1.3);
    bench::printRuns("bare GETs of the addresses alone", bareRuns);
    // The clock's ratio moves with the machine's load; the processor time of the requesting
    // thread (the server answers on threads of its own) much less.
    std::printf(
        "  processor time of the requesting thread: ours %.1f ms, plain libcurl %.1f ms, ratio %.2f\n",
        oursCpu.median(), limitCpu.median(), oursCpu.median() / limitCpu.median());
    SimklServiceSettings::restoreDefaults();
    TraktServiceSettings::restoreDefaults();
    return 0;
}
