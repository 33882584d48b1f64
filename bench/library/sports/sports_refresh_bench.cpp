// The sports page's refresh over a library of 5,000 live channels with 40 followed fixtures of
// the day from a TheSportsDB of ours: the loop's lateness while the whole refresh runs (the day's
// fetch, the channels paged from the live database, their keys and the match), by the 5 ms
// probe and by a 100 ms heartbeat (limit 16 ms each), with the refresh's time.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "ingest/m3u/m3u_ingest.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/sports/library_sports_provider.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "support/fake_json_server.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 5000;
constexpr int kFixtures = 40;
constexpr int kRounds = 9;
// One id serves the source entry, the parse and the write of the rows, so the channels belong to
// the source the provider knows.
const QString kSource = QStringLiteral("sports");

// Titles are built from i % 8, i % 97 and i % 3, so they repeat after 8 * 97 * 3 = 2,328 channels:
// entries 0 and 2,328 are both "UK: Sky Sports 0 HD". The tvg-id and the stream address carry i
// itself and stay distinct.
QByteArray playlist() {
    static const char* const kWords[] = {"Sky Sports", "TNT Sports", "beIN", "Eurosport",
                                         "DAZN",       "Canal+",     "News", "Movies"};
    QByteArray out("#EXTM3U\n");
    for (int i = 0; i < kChannels; ++i)
        out += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(i) + "\" group-title=\"UK | Sports " +
               QByteArray::number(i % 13) + "\",UK: " + kWords[i % 8] + ' ' + QByteArray::number(i % 97) +
               (i % 3 ? " FHD" : " HD") + "\nhttp://provider.test/live/" + QByteArray::number(i) + ".ts\n";
    return out;
}

// The away team sits three places after the home team in a list of ten, so a side never meets
// itself: fixture 0 is Arsenal against Everton, fixture 8 Barcelona against Chelsea. Pairings come
// round again every ten fixtures, while idEvent stays unique.
std::string events() {
    static const char* const kTeams[] = {
        "Arsenal",           "Chelsea",     "Liverpool", "Everton",        "Tottenham Hotspur",
        "Manchester United", "Real Madrid", "Barcelona", "Bayern München", "Inter"};
    std::string out = R"({"events":[)";
    for (int i = 0; i < kFixtures; ++i) {
        if (i) out += ',';
        // The hour runs from 10 to 21, two digits throughout, so the timestamp needs no zero
        // padding.
        out += R"({"idEvent":)" + std::to_string(1000 + i) +
               R"(,"idLeague":4328,"strLeague":"English Premier League","strHomeTeam":")" + kTeams[i % 10] +
               R"(","strAwayTeam":")" + kTeams[(i + 3) % 10] + R"(","strTimestamp":"2026-03-01T)" +
               std::to_string(10 + i % 12) + R"(:00:00+00:00"})";
    }
    return out + "]}";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    LibraryBenchEnv env(false);
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler frames(scheduler);
    test::FakeJsonServer sportsDb;
    sportsDb.set("/api/v1/json/123/eventsday.php", events());
    SportsServiceSettings hosts;
    hosts.apiBase = QUrl(sportsDb.baseUrl());
    // The address of the local server goes in before the sports provider is built and is taken
    // back at the very end.
    SportsServiceSettings::install(hosts);

    LibraryProviderOptions options;
    options.imageCache = env.images();
    options.profileFolder = env.path() + QStringLiteral("/profile");
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(options));
    IptvSource::Fields f;
    f.id = kSource;
    f.type = IptvSourceType::m3u;
    f.name = QStringLiteral("Sports");
    f.createdAt = DateTime::utc(2026, 1, 1);
    lib->sources().setSources({IptvSource(std::move(f))});
    // The source has no playlist address: its rows come from memory through the parser and are
    // written straight to the live database, ahead of the timed part.
    M3uIngestResult parsed = runOnLoop(ingestM3uBytesInIsolate(playlist(), kSource));
    runOnLoop(lib->live().replaceLiveSourceFromPacked(
        std::make_shared<LiveIngestPlan>(std::move(parsed.live)), kSource));

    // The callback holds a reference to lib and asks it for the provider at each call, so lib has
    // to outlive sports.
    LibrarySportsProvider sports(QStringLiteral("p1"), {}, [&lib] { return lib.get(); });
    runOnLoop(sports.bootstrap());
    // Each generated event carries this league id, so following the one league covers all 40
    // fixtures.
    runOnLoop(sports.toggleLeague(QStringLiteral("4328"), true));

    Runs took;
    LatenessRuns probe5, heartbeat;
    for (int r = 0; r < kRounds; ++r) {
        // Both probes watch the same refresh. They are made before the clock is read and stopped
        // after the time is taken, so stopping them adds nothing to it.
        LoopProbe fine;
        LoopProbe beat(100);
        const auto start = std::chrono::steady_clock::now();
        runOnLoop(sports.refresh(true));
        took.values.push_back(msSince(start));
        fine.stop();
        beat.stop();
        probe5.add(fine.lateness());
        heartbeat.add(beat.lateness());
        int matched = 0;
        // The number matched is only reported: the line below is printed for a wrong fixture count
        // or an error, and the round's figures are kept either way.
        for (const MatchedSportsFixture& m : sports.matchedFixtures())
            matched += m.match.has_value();
        if (sports.matchedFixtures().size() != kFixtures || !sports.error().isEmpty())
            std::printf("  unexpected: %lld fixtures, %d matched, error '%s'\n",
                        (long long)sports.matchedFixtures().size(), matched, qPrintable(sports.error()));
    }
    std::printf("refreshToday: %d followed fixtures over %d live channels\n", kFixtures, kChannels);
    printRuns("refresh, whole", took);
    printLateness("refreshToday", probe5);
    printLateness("refreshToday, 100 ms heartbeat", heartbeat);
    // The sports provider goes first, since its callback reaches into the library.
    sports.dispose();
    runOnLoop(lib->dispose());
    SportsServiceSettings::restoreDefaults();
    return 0;
}
