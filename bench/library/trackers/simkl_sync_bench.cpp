// A full SIMKL sync, forced, against a SIMKL of ours on 127.0.0.1: 2,000 list entries (1,000 shows
// watching, 1,000 films planned) and 500 paused films over a catalogue of 100,000 titles
// (ZELV_BENCH_ROWS when set), most of them found by id and title, the rest left as shells. Beside
// it, in the same program: the loop's worst lateness while the sync runs under a 100 ms heartbeat
// (limit 16 ms; the default 5 ms probe is printed too, as the slower one cannot see shorter
// stalls), and the wall time beside fetching the same bodies with plain libcurl and parsing them
// with simdjson alone (limit: ratio <= 2).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_library_open.h"
#include "bench_loop_probe.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/startup/startup_theme.h"
#include "library/trackers/trackers_theme.h"
#include "services/program_client_factory.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "storage/stores/app_documents.h"
#include "support/fake_tracker_server.h"

#include <QCoreApplication>

#include <curl/curl.h>
#include <simdjson.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace zelv;

namespace {

constexpr int kRuns = 3;
constexpr int kShows = 1000;
constexpr int kFilms = 1000;
constexpr int kPlaybacks = 500;
// One in this many list entries names a title no source holds.
constexpr int kMissingEvery = 50;

// These stamps stay the same for every run, so no run sees newer activity than the one before it.
// The sync is asked for with its force flag set.
const char* kActivities = R"({"tv":{"all":"2026-02-01","watching":"2026-02-01","plantowatch":"2026-02-01",
    "completed":"2026-02-01","dropped":"2026-01-01","hold":"2026-01-01"},
    "anime":{"all":"2026-01-01"},"movies":{"all":"2026-02-01","plantowatch":"2026-02-01",
    "completed":"2026-01-01","dropped":"2026-01-01"},"playback":{"all":"2026-02-02"}})";

// Multiples of kMissingEvery, 0 included, get a title the catalogue never uses: 0, 50, 100 and so
// on up to 950, which is 20 of the 1,000 shows. The other titles must stay spelled exactly as
// catalogue() spells them, or they stop matching.
std::string showTitle(int i) {
    return i % kMissingEvery == 0 ? "Missing Show " + std::to_string(i)
                                  : "A Show Called " + std::to_string(i);
}
// Serves both the plan list (0 to 999) and the paused films (1,001 to 1,500). The first has 20
// missing titles, the second 10, from 1,050 to 1,500.
std::string filmTitle(int i) {
    return i % kMissingEvery == 0 ? "Missing Film " + std::to_string(i)
                                  : "A Film Called " + std::to_string(i);
}
// Shared by the lists and the catalogue so that a title has the same year on both sides. Years run
// from 1980 to 2019 and then start again: 45 gives 1985.
int yearOf(int i) {
    return 1980 + i % 40;
}

std::string watchingShows() {
    std::string out = R"({"shows":[)";
    for (int i = 0; i < kShows; ++i) {
        if (i) out += ',';
        // Shows count from 100000, planned films from 200000 and paused films from 300000, so no
        // id appears in two of the bodies.
        const std::string id = std::to_string(100000 + i);
        // The simkl id is written as a bare number and the slug as a string, so the closing piece
        // begins with the slug's quote before its three braces.
        out += R"({"status":"watching","last_watched_at":"2026-01-20T10:00:00Z","last_watched":"S01E03",)"
               R"("watched_episodes_count":3,"total_episodes_count":10,"show":{"title":")" +
               showTitle(i) + R"(","year":)" + std::to_string(yearOf(i)) + R"(,"ids":{"simkl":)" + id +
               R"(,"slug":"s-)" + id + R"("}}})";
    }
    return out + "]}";
}

std::string plannedFilms() {
    std::string out = R"({"movies":[)";
    for (int i = 0; i < kFilms; ++i) {
        if (i) out += ',';
        const std::string id = std::to_string(200000 + i);
        out +=
            R"({"status":"plantowatch","added_to_watchlist_at":"2026-01-02T03:04:05Z","movie":{"title":")" +
            filmTitle(i) + R"(","year":)" + std::to_string(yearOf(i)) + R"(,"ids":{"simkl":)" + id + R"(}}})";
    }
    return out + "]}";
}

// This body is a bare array, where the two list bodies are objects with a named array inside.
std::string playbacks() {
    std::string out = "[";
    for (int i = 0; i < kPlaybacks; ++i) {
        if (i) out += ',';
        // Films the catalogue holds that are not on the plan list.
        const int n = kFilms + 1 + i;
        // Entry ids start at 1, and the progress stays between 10 and 89, so no film is at its
        // very start or finished.
        out += R"({"id":)" + std::to_string(i + 1) + R"(,"progress":)" + std::to_string(10 + i % 80) +
               R"(,"paused_at":"2026-02-02T09:00:00Z","type":"movie","movie":{"title":")" + filmTitle(n) +
               R"(","year":)" + std::to_string(yearOf(n)) + R"(,"ids":{"simkl":)" +
               std::to_string(300000 + i) + R"(}}})";
    }
    return out + "]";
}

// The catalogue: a tenth series, the rest films, titled as the lists name them.
QList<MediaItem> catalogue(int total) {
    QList<MediaItem> out;
    out.reserve(total);
    // With the default 100,000 titles this gives 10,000 series and 90,000 films. A total under
    // 10,000 leaves some shows without a counterpart: 5,000 titles hold 500 series, so shows 500
    // to 999 find none.
    const int series = total / 10;
    for (int i = 0; i < total; ++i) {
        MediaItem::Data d;
        const bool show = i < series;
        // Films are numbered from 0 again after the last series, as the lists number them: with
        // 10,000 series, item 10,000 is "A Film Called 0".
        const int n = show ? i : i - series;
        d.id = QStringLiteral("c-") + QString::number(i);
        d.title = QString::fromStdString(show ? "A Show Called " + std::to_string(n)
                                              : "A Film Called " + std::to_string(n));
        d.year = yearOf(n);
        d.kind = show ? MediaKind::series : MediaKind::vod;
        d.origin = MediaOrigin::iptvXtream;
        d.sourceId = QStringLiteral("b");
        // Only films get an address to play. A series has none even when it is in the catalogue,
        // which is why the shell count in main passes series over.
        if (!show) d.playUrl = QStringLiteral("http://127.0.0.1:9/movie/") + QString::number(i) + u".mp4";
        out.append(MediaItem(std::move(d)));
    }
    return out;
}

// The write callback for libcurl, which may call it several times for one body, so it appends. The
// data has no terminating zero, hence the explicit length. It must return the number of bytes it
// took, as any other number makes libcurl abort the transfer.
size_t keep(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LibraryBenchEnv env(false);
    const int total = bench::benchRows(100000);
    std::printf("forced SIMKL sync: %d list entries, %d playbacks over %s catalogue titles\n",
                kShows + kFilms, kPlaybacks, bench::countLabel(total).c_str());

    test::FakeTrackerServer server;
    SimklServiceSettings hosts;
    hosts.apiBase = QUrl(server.baseUrl());
    // Artwork addresses point at the local machine too, so no picture is asked of a public host
    // during the timed sync.
    hosts.imageBase = hosts.imageProxyBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
    // The hosts are replaced before the provider exists, so nothing it starts can see the default
    // ones.
    SimklServiceSettings::install(hosts);
    server.set("GET", "/sync/activities", kActivities);
    server.set("GET", "/sync/all-items/shows/watching", watchingShows());
    server.set("GET", "/sync/all-items/movies/plantowatch", plannedFilms());
    server.set("GET", "/sync/playback", playbacks());
    for (const char* status : {"watching", "plantowatch", "dropped", "hold", "completed"})
        for (const char* type : {"shows", "anime", "movies"}) {
            const std::string path = std::string("/sync/all-items/") + type + "/" + status;
            // Two of the fifteen paths already have their large bodies, which the empty object
            // would replace. The other thirteen answer with valid JSON that holds no entries.
            if (path != "/sync/all-items/shows/watching" && path != "/sync/all-items/movies/plantowatch")
                server.set("GET", path, "{}");
        }

    LibraryProviderOptions o;
    o.profileFolder = bench::runOnLoop(AppDocuments::profileDirectory(QStringLiteral("bench")));
    o.imageCache = env.images();
    o.clientFactory = std::make_shared<ProgramServiceClientFactory>(Clock::system(), TimerSource::system());
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("bench"), std::nullopt, std::move(o));
    // The start-up is never run here. The source list, its loaded mark, the catalogue and the
    // account are put in place by hand, so the timed part is the sync alone.
    lib->sources().setSources({bench::benchCustomSource()});
    lib->sources().markSourceListLoaded();
    lib->markHomeRevealSettled(QStringLiteral("bench"));
    lib->setCatalog(catalogue(total));
    lib->startup().sectionState().trackers.simkl =
        SimklCredentials({.clientId = QStringLiteral("bench"), .accessToken = QStringLiteral("t")});

    TrackersTheme& trackers = lib->trackers();
    bench::Runs sync;
    bench::LatenessRuns heartbeat, fine;
    // Six rounds with kRuns at 3: even rounds feed the heartbeat figures and odd ones the fine
    // probe's, while the wall times of all six go into one median.
    for (int r = 0; r < 2 * kRuns; ++r) {
        // Half the runs under the 100 ms heartbeat, half under the 5 ms probe.
        const bool slow = r % 2 == 0;
        bench::LoopProbe probe(slow ? 100 : bench::LoopProbe::kPeriodMs);
        probe.start();
        const auto start = std::chrono::steady_clock::now();
        bench::runOnLoop(trackers.syncSimklActivity(true));
        sync.values.push_back(bench::msSince(start));
        probe.stop();
        (slow ? heartbeat : fine).add(probe.lateness());
        // The comparison is with an optional holding false, so an empty result, meaning no outcome
        // is known, is reported just like a failure.
        if (trackers.lastRunFailed(TrackerAccount::simkl) != std::optional<bool>(false))
            std::printf("  unexpected: the sync failed\n");
    }
    // Read after the last round, so the counts below show what the repeated syncs left behind, not
    // the sum of them.
    const LibraryTrackerState& state = lib->startup().sectionState().trackers;
    int shells = 0;
    for (const QList<MediaItem>* shelf : {&state.simklWatching, &state.simklPlanToWatch})
        for (const MediaItem& m : *shelf)
            shells += m.playUrl().trimmed().isEmpty() && m.kind() != MediaKind::series ? 1 : 0;
    std::printf("shelves: %lld watching, %lld planned (%d film shells), %lld statuses, %lld in the history\n",
                (long long)state.simklWatching.size(), (long long)state.simklPlanToWatch.size(), shells,
                (long long)state.statuses.size(), (long long)lib->history().history().size());

    // The same bodies fetched with plain libcurl, one after the other, and parsed by simdjson.
    std::vector<std::string> paths;
    // The server has recorded the requests of all six rounds. Keeping the first sighting of each
    // path gives the list without repeats, so a plain round fetches each address once.
    for (const auto& seen : server.requests())
        if (std::find(paths.begin(), paths.end(), seen.path) == paths.end()) paths.push_back(seen.path);
    std::printf("%zu addresses asked per sync\n", paths.size());
    // One handle serves all the fetches, which lets libcurl keep its connection to the server open
    // between them.
    CURL* easy = curl_easy_init();
    // The parser is reused as well, so its buffers are not allocated anew for each body. A parsed
    // document lives in the parser and is valid only until the next parse, which is enough here
    // because doc is dropped within the same pass.
    simdjson::dom::parser parser;
    bench::Runs plain;
    for (int r = 0; r < 2 * kRuns; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : paths) {
            // A new string for each address, since the callback only appends. It has to live until
            // the transfer is over, because libcurl is handed its bare address.
            std::string body;
            const std::string url = server.baseUrl().toStdString() + path;
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            curl_easy_perform(easy);
            simdjson::dom::element doc;
            // An empty body is no valid JSON either, so an address that sent nothing is reported
            // here too.
            if (parser.parse(body).get(doc) != simdjson::SUCCESS)
                std::printf("  unreadable body at %s\n", path.c_str());
        }
        plain.values.push_back(bench::msSince(start));
    }
    curl_easy_cleanup(easy);

    bench::printBeside("forced SIMKL sync", sync, "plain libcurl + simdjson", plain, 2.0);
    // Medians are compared, so one slow round hardly moves the ratio: 90 ms against 60 ms gives
    // 1.50 and is met. The test uses the unrounded ratio, so 2.004 prints as 2.00 and still counts
    // as missed.
    std::printf("  ratio %.2f against the limit of 2: %s\n", sync.median() / plain.median(),
                sync.median() / plain.median() <= 2.0 ? "met" : "MISSED");
    bench::printLateness("SIMKL sync, 100 ms heartbeat", heartbeat);
    bench::printLateness("SIMKL sync, 5 ms probe", fine);

    // The provider is shut down while the local hosts are still installed, so nothing it does on
    // the way out can reach the default ones.
    bench::runOnLoop(lib->dispose());
    SimklServiceSettings::restoreDefaults();
    return 0;
}
