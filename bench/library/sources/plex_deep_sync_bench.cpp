// The deep sync of a Plex server of ours on 127.0.0.1 through the program's own client: a section
// of 12,000 titles (60 pages of 200, paged from title 201 on), beside the same GETs on the
// library's media-server client with each page parsed but not mapped (limit 1.3×), with the event
// loop's lateness under the loop probe (target: under one 16 ms frame). The pauses between pages
// are skipped, so the figure is the work itself. The server answers in gzip.

#include "base/json.h"
#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "foundation/network/http_client.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "null_persistence.h"
#include "storage/vod/vod_catalog_db.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <map>
#include <string>
#include <thread>

using namespace zelv;

namespace {

// Measures in several rounds how much the library adds to the fetching and parsing of a Plex
// section. One local server, filled before its thread starts, serves all the rounds. Each round
// builds a provider, runs the deep sync under the loop probe, then sends the plain GETs through
// the same provider's client and disposes of it. The two times go into ours and limit side by
// side, and the summary is printed once the server has stopped.
constexpr int kTitles = 12000;
// The starts the server knows are multiples of this, so it has to equal the page size the deep
// sync asks for; the 200 in the limit's URL follows it too.
constexpr int kPage = 200;
constexpr int kRounds = 5;

class NoWaitTimers final : public TimerSource {
public:
    // The requested length is ignored, yet the await still hands control to the event loop, so the
    // probe gets its turn between pages.
    QCoro::Task<> sleep(std::chrono::milliseconds) override {
        co_await TimerSource::system().sleep(std::chrono::milliseconds(0));
    }
    std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout, TimerPrecision precision) override {
        return TimerSource::system().newTimer(std::move(onTimeout), precision);
    }
    const Clock& clock() const override { return TimerSource::system().clock(); }
};

// Renders one container: size counts this page's entries, totalSize the whole section, offset
// repeats start. start has to lie below kTitles, as main keeps it; 12,200 would give a size of
// -200. For i = 205 the keys are /library/metadata/205 and /library/parts/205/file.mkv, and the
// year is 2015.
std::string pageOf(int start) {
    std::string out = R"({"MediaContainer":{"size":)" + std::to_string(std::min(kPage, kTitles - start)) +
                      R"(,"totalSize":)" + std::to_string(kTitles) + R"(,"offset":)" + std::to_string(start) +
                      R"(,"Metadata":[)";
    for (int i = start; i < std::min(start + kPage, kTitles); ++i) {
        const std::string n = std::to_string(i);
        // JSON allows no trailing comma, so the comma goes before each entry but the first.
        if (i > start) out += ',';
        out += R"({"ratingKey":")" + n + R"(","key":"/library/metadata/)" + n +
               R"(","type":"movie","title":"A film with a title of ordinary length )" + n + R"(","year":)" +
               std::to_string(1990 + i % 30) +
               R"(,"summary":"A plot of a few words.","thumb":"/library/metadata/)" + n +
               R"(/thumb/1","duration":5400000,"contentRating":"PG","librarySectionTitle":"Films",)"
               R"("Genre":[{"tag":"Drama"},{"tag":"Crime"}],"Guid":[{"id":"tmdb://)" +
               n + R"("}],"Media":[{"container":"mkv","Part":[{"key":"/library/parts/)" + n +
               R"(/file.mkv"}]}]})";
    }
    return out + "]}}";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::map<int, std::string> pages;
    for (int start = 0; start < kTitles; start += kPage)
        pages[start] = pageOf(start);
    httplib::Server server;
    // The server compresses with gzip, as the test servers do: httplib's brotli runs at its best
    // ratio, which costs the server far more per page than the client spends on it, and would
    // hide the client's work in both figures.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto& headers = const_cast<httplib::Headers&>(req.headers);
        // Equal header names lie side by side in httplib's multimap, so the walk also covers a
        // header sent more than once.
        for (auto it = headers.find("Accept-Encoding"); it != headers.end() && it->first == "Accept-Encoding";
             ++it)
            it->second = "gzip";
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/identity", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"MediaContainer":{"size":0,"claimed":true,"machineIdentifier":"bench"}})",
                        "application/json");
    });
    // The section key 1 is part of the route below, so the two have to change together.
    server.Get("/library/sections", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            R"({"MediaContainer":{"size":1,"Directory":[{"key":"1","title":"Films","type":"movie"}]}})",
            "application/json");
    });
    server.Get("/library/sections/1/all", [&](const httplib::Request& req, httplib::Response& res) {
        // atoi turns a missing start into 0, so such a request gets the first page. A start that
        // isn't a key, such as 300 or 12,000, gets the empty container.
        const auto it = pages.find(std::atoi(req.get_param_value("X-Plex-Container-Start").c_str()));
        if (it == pages.end()) {
            // The total is written out here and has to follow kTitles.
            res.set_content(R"({"MediaContainer":{"size":0,"totalSize":12000,"Metadata":[]}})",
                            "application/json");
            return;
        }
        res.set_content(it->second, "application/json");
    });
    // Binding first gives the port for base. httplib's socket already listens then, so a request
    // sent before the thread gets going waits instead of being refused.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // Overwritten in each round, so the summary shows the last round's count.
    int64_t titles = 0;
    bench::Runs ours, limit;
    bench::LatenessRuns late;
    // Each round on a profile of its own, so that every deep sync writes all its titles.
    for (int round = 0; round < kRounds; ++round) {
        // Locals are destroyed in reverse order, so env and timers, declared above lib, outlive
        // the provider that uses the folder and the timer pointer.
        zelv::bench::LibraryBenchEnv env(false);
        NoWaitTimers timers;
        LibraryProviderOptions options;
        options.profileFolder = env.path() + QStringLiteral("/profile");
        options.imageCache = env.images();
        options.timers = &timers;
        options.persistence = std::make_shared<zelv::bench::NullPersistence>();
        LibraryProvider lib(QStringLiteral("p1"), std::nullopt, options);
        lib.markHomeRevealSettled(QStringLiteral("bench"));
        IptvSource::Fields f;
        f.id = QStringLiteral("px");
        f.name = QStringLiteral("Plex");
        f.type = IptvSourceType::plex;
        f.serverUrl = base;
        // The limit's GETs send the same string as X-Plex-Token; the local server checks neither.
        f.password = QStringLiteral("plex-token");
        f.createdAt = DateTime::utc(2026, 1, 1);
        lib.sources().setSources({IptvSource(std::move(f))});

        bench::LoopProbe probe;
        QElapsedTimer t;
        t.start();
        bench::runOnLoop(lib.startup().runDeepSyncSource(QStringLiteral("px"), std::chrono::milliseconds(0)));
        // Taken before probe.stop(), which would otherwise count as sync time.
        ours.values.push_back(double(t.nsecsElapsed()) / 1e6);
        probe.stop();
        late.add(probe.lateness());
        titles = bench::runOnLoop(lib.vodDb().countItems());

        // The same GETs on the library's media-server client, each page parsed and walked.
        HttpClientPtr http = lib.mediaServersHttp();
        auto fetchAll = [](HttpClientPtr http, QString base) -> QCoro::Task<int64_t> {
            int64_t seen = 0;
            // Leaves out the first page, as the sync does: 59 GETs, from start 200 to 11,800, for
            // 11,800 entries a round.
            for (int s = kPage; s < kTitles; s += kPage) {
                const QString url =
                    base + QStringLiteral(
                               "/library/sections/1/all?X-Plex-Container-Start=%1&X-Plex-Container-Size=200")
                               .arg(s);
                HttpHeaders h;
                h.set(QStringLiteral("X-Plex-Token"), QStringLiteral("plex-token"));
                // Plex answers in XML unless JSON is asked for; the local server sends JSON either
                // way.
                h.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
                const HttpFullResponse full =
                    co_await sendAndRead(http, HttpRequest::get(QUrl(url), h), 64LL * 1024 * 1024);
                const JsonDocument doc = JsonDocument::parse(full.body);
                JsonValue e;
                // Counting the objects makes the walk visit each entry, so its cost is in the
                // limit's time, and the printed count shows whether pages came back empty.
                for (auto walk = doc.root()
                                     .toObject()
                                     .value("MediaContainer")
                                     .toObject()
                                     .value("Metadata")
                                     .walkArray();
                     walk.next(e);)
                    seen += e.isObject();
            }
            co_return seen;
        };
        t.restart();
        const int64_t fetched = bench::runOnLoop(fetchAll(http, base));
        limit.values.push_back(double(t.nsecsElapsed()) / 1e6);
        std::printf("round %d: limit fetched %lld entries\n", round + 1, static_cast<long long>(fetched));
        // Last in the round, since the GETs above use the provider's HTTP client.
        bench::runOnLoop(lib.dispose());
    }
    server.stop();
    serving.join();
    std::printf("deep sync of %lld titles through the Plex client (one section of %d)\n",
                static_cast<long long>(titles), kTitles);
    // A limit of 1,000 ms leaves the sync up to 1,300 ms.
    bench::printBeside("deep sync", ours, "limit: the same GETs, parsed", limit, 1.3);
    bench::printLateness("the deep sync", late);
    return 0;
}
