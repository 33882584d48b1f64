// The deep sync of a Jellyfin server of ours on 127.0.0.1 through the program's own client:
// 30,000 titles in three libraries (10,200 each, paged from title 201 on, 200 a page), beside the
// same GETs on the library's media-server client with each page parsed but not mapped (limit
// 1.3×), with the event loop's lateness under the loop probe (target: under one 16 ms frame).
// The pauses between pages are skipped, so the figure is the work itself. The server answers in
// gzip.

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

// Times the library's deep sync over real HTTP and then the bare cost of fetching and parsing the
// same pages, so the gap between the two is what the library adds. main renders the pages as JSON
// up front, serves them from a second thread, points a Jellyfin source at that port and runs the
// sync, then the plain GETs. The page map is filled before the thread starts and left alone
// afterwards. The provider is disposed of before the server stops.
constexpr int kLibraries = 3;
constexpr int kPerLibrary = 10200;
// Has to match the page size the deep sync asks for. Pages exist just for the starts 0, 200, 400
// and so on, and the handler doesn't look at Limit, so a start of 300 would get the empty answer.
constexpr int kPage = 200;

// Takes the length out of the sync's pauses but keeps their trip through the event loop. Timers
// made with newTimer still run at their real interval, and the clock is the system's.
class NoWaitTimers final : public TimerSource {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds) override {
        co_await TimerSource::system().sleep(std::chrono::milliseconds(0));
    }
    std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout, TimerPrecision precision) override {
        return TimerSource::system().newTimer(std::move(onTimeout), precision);
    }
    const Clock& clock() const override { return TimerSource::system().clock(); }
};

// Renders one page of a library. For library 1 and i = 205 the entry has the id id1-205, the type
// Series (205 divides by 5) and the year 1990 + 205 % 30 = 2015. A start at or past 10,200 gives
// an empty Items array.
std::string pageOf(int library, int start) {
    std::string out = R"({"Items":[)";
    for (int i = start; i < std::min(start + kPage, kPerLibrary); ++i) {
        const std::string n = std::to_string(library) + "-" + std::to_string(i);
        if (i > start) out += ',';
        out +=
            R"({"Name":"A film with a title of ordinary length )" + n + R"(","Id":"id)" + n +
            R"(","Type":")" + (i % 5 ? "Movie" : "Series") + R"(","ProductionYear":)" +
            std::to_string(1990 + i % 30) +
            R"(,"Overview":"A plot of a few words.","Genres":["Drama","Crime"],"OfficialRating":"PG",)"
            R"("RunTimeTicks":54000000000,"ImageTags":{"Primary":"abc"},"UserData":{"PlayedPercentage":0},)"
            R"("MediaSources":[{"Id":"ms","Container":"mkv","Path":"/media/f.mkv"}]})";
    }
    // The count is the whole library's, 10,200, and not the page's.
    return out + R"(],"TotalRecordCount":)" + std::to_string(kPerLibrary) + "}";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Keyed by library and start, as in lib1@400; the Items handler builds the same key from the
    // query. 51 pages for each of 3 libraries make 153.
    std::map<std::string, std::string> pages;
    for (int l = 0; l < kLibraries; ++l)
        for (int s = 0; s < kPerLibrary; s += kPage)
            pages["lib" + std::to_string(l) + "@" + std::to_string(s)] = pageOf(l, s);
    httplib::Server server;
    // The server compresses with gzip, as the test servers do: httplib's brotli runs at its best
    // ratio, which costs the server far more per page than the client spends on it, and would
    // hide the client's work in both figures.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto& headers = const_cast<httplib::Headers&>(req.headers);
        for (auto it = headers.find("Accept-Encoding"); it != headers.end() && it->first == "Accept-Encoding";
             ++it)
            it->second = "gzip";
        // Unhandled sends the request on to its route; Handled would end it here with no page in
        // the response.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The user id u given here is part of the two GET routes below, so the three have to change
    // together.
    server.Post("/Users/AuthenticateByName", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"AccessToken":"t","User":{"Id":"u"},"ServerName":"Bench"})", "application/json");
    });
    server.Get("/Users/u/Views", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"Items":[{"Id":"lib0","Name":"A","CollectionType":"movies"},)"
                        R"({"Id":"lib1","Name":"B","CollectionType":"movies"},)"
                        R"({"Id":"lib2","Name":"C","CollectionType":"tvshows"}]})",
                        "application/json");
    });
    server.Get("/Users/u/Items", [&](const httplib::Request& req, httplib::Response& res) {
        // Runs on httplib's threads. find leaves the map untouched, so no lock is needed;
        // operator[] would insert an entry for a missing page while other threads read.
        const auto it = pages.find(req.get_param_value("ParentId") + "@" + req.get_param_value("StartIndex"));
        if (it == pages.end()) {
            res.set_content(R"({"Items":[],"TotalRecordCount":0})", "application/json");
            return;
        }
        res.set_content(it->second, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    zelv::bench::LibraryBenchEnv env(false);
    NoWaitTimers timers;
    LibraryProviderOptions options;
    options.profileFolder = env.path() + QStringLiteral("/profile");
    options.imageCache = env.images();
    options.timers = &timers;
    options.persistence = std::make_shared<zelv::bench::NullPersistence>();

    int64_t titles = 0;
    bench::Runs ours, limit;
    bench::Lateness late;
    {
        LibraryProvider lib(QStringLiteral("p1"), std::nullopt, options);
        lib.markHomeRevealSettled(QStringLiteral("bench"));
        IptvSource::Fields f;
        f.id = QStringLiteral("jf");
        f.name = QStringLiteral("Jellyfin");
        f.type = IptvSourceType::jellyfin;
        f.serverUrl = base;
        f.username = QStringLiteral("ann");
        f.password = QString();
        f.createdAt = DateTime::utc(2026, 1, 1);
        lib.sources().setSources({IptvSource(std::move(f))});

        bench::LoopProbe probe;
        QElapsedTimer t;
        t.start();
        bench::runOnLoop(lib.startup().runDeepSyncSource(QStringLiteral("jf"), std::chrono::milliseconds(0)));
        ours.values.push_back(double(t.nsecsElapsed()) / 1e6);
        probe.stop();
        late = probe.lateness();
        titles = bench::runOnLoop(lib.vodDb().countItems());

        // The same GETs on the library's media-server client, each page parsed and walked.
        HttpClientPtr http = lib.mediaServersHttp();
        // The lambda captures nothing and takes its arguments by value: they are copied into the
        // coroutine's frame, while captures would stay in the lambda object, which a suspended
        // coroutine doesn't keep alive.
        auto fetchAll = [](HttpClientPtr http, QString base) -> QCoro::Task<int64_t> {
            int64_t seen = 0;
            // Starts at the second page, as the sync does: 50 GETs for each library, 150 in all,
            // one after the other, for 30,000 entries.
            for (int l = 0; l < kLibraries; ++l)
                for (int s = kPage; s < kPerLibrary; s += kPage) {
                    const QString url =
                        base +
                        QStringLiteral("/Users/u/Items?ParentId=lib%1&StartIndex=%2&Limit=200").arg(l).arg(s);
                    const HttpFullResponse full =
                        co_await sendAndRead(http, HttpRequest::get(QUrl(url)), 64LL * 1024 * 1024);
                    const JsonDocument doc = JsonDocument::parse(full.body);
                    JsonValue e;
                    for (auto walk = doc.root().toObject().value("Items").walkArray(); walk.next(e);)
                        seen += e.isObject();
                }
            co_return seen;
        };
        t.restart();
        const int64_t fetched = bench::runOnLoop(fetchAll(http, base));
        limit.values.push_back(double(t.nsecsElapsed()) / 1e6);
        std::printf("limit fetched %lld entries\n", static_cast<long long>(fetched));
        // The limit borrows the provider's HTTP client, so disposal waits until its GETs are done.
        bench::runOnLoop(lib.dispose());
    }
    server.stop();
    // stop() makes listen_after_bind return. The thread has to be joined before serving is
    // destroyed, or the program terminates.
    serving.join();
    std::printf("deep sync of %lld titles through the Jellyfin client (%d libraries of %d)\n",
                static_cast<long long>(titles), kLibraries, kPerLibrary);
    bench::printBeside("deep sync", ours, "limit: the same GETs, parsed", limit, 1.3);
    bench::printLateness("the deep sync", late);
    return 0;
}
