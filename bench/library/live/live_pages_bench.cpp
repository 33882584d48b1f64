// Live pages over a live database of 100,000 channels from a playlist (a third of them in
// families of three): the time from the end of the sync's live write to the first page of 50
// (target under 50 ms), and pageLiveChannels(50) at offsets 0, 50,000 and 99,950 of the
// listings (target 5 ms, ratio 1.3), each beside LiveChannelDb::pageListings alone on the same
// query; the peak resident size (target under 400 MiB) and the loop's lateness while pages are
// read.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "ingest/m3u/m3u_ingest.h"
#include "library/core/library_provider.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 100000;
constexpr int kFirstPageRuns = 3;
constexpr int kPageRuns = 30;
const QString kSource = QStringLiteral("big");

// withFamilies: the first third come in three copies each; else every channel is alone.
QByteArray playlist(int channels, bool withFamilies) {
    static const char* const kTags[] = {" HD", " FHD", " 4K"};
    QByteArray out("#EXTM3U\n");
    out.reserve(qsizetype(channels) * 110);
    for (int i = 0; i < channels; ++i) {
        const bool family = withFamilies && i < channels / 3;
        // Vowels only: no number in a name ("720", "1080") reads as a quality tag.
        QByteArray name = "Channel ";
        for (int n = (family ? i / 3 : i) + 1; n > 0; n /= 5)
            name += "aeiou"[n % 5];
        out += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(i) + "\" group-title=\"Group " +
               QByteArray::number(i % 200) + "\"," + name + (family ? kTags[i % 3] : "") +
               "\nhttp://provider.test/live/" + QByteArray::number(i) + ".ts\n";
    }
    return out;
}

LivePageQuery listingsQuery(int offset) {
    LivePageQuery q;
    q.sourceId = kSource;
    q.allowedSourceIds = {kSource};
    q.limit = 50;
    q.offset = offset;
    return q;
}

// A library on its own profile with the playlist's channels written as its sync writes them.
std::unique_ptr<LibraryProvider> syncedLibrary(const LibraryProviderOptions& base, const QString& folder,
                                               const QByteArray& bytes) {
    LibraryProviderOptions o = base;
    o.profileFolder = folder;
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
    IptvSource::Fields f;
    f.id = kSource;
    f.type = IptvSourceType::m3u;
    f.name = QStringLiteral("Big");
    f.createdAt = DateTime::utc(2026, 1, 1);
    lib->sources().setSources({IptvSource(std::move(f))});
    M3uIngestResult parsed = runOnLoop(ingestM3uBytesInIsolate(bytes, kSource));
    runOnLoop(lib->live().replaceLiveSourceFromPacked(
        std::make_shared<LiveIngestPlan>(std::move(parsed.live)), kSource));
    return lib;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LibraryBenchEnv env(false);
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler scope(scheduler);
    const int channels = benchRows(kChannels);
    const QByteArray bytes = playlist(channels, true);
    LibraryProviderOptions base;
    base.imageCache = env.images();

    // Sync end to the first page, on a fresh profile each time; the limit is the database's page
    // alone, on a profile of its own written the same way.
    // Which of the two goes first alternates from pair to pair.
    Runs first, firstLimit;
    for (int run = 0; run < 2 * kFirstPageRuns; ++run) {
        const bool ours = (run % 2 == 0) == (run / 2 % 2 == 0);
        auto lib = syncedLibrary(base, env.path() + QStringLiteral("/first-") + QString::number(run), bytes);
        const auto start = std::chrono::steady_clock::now();
        if (ours) {
            const QList<MediaItem> page = runOnLoop(lib->live().pages().pageLiveChannels({.limit = 50}));
            first.values.push_back(msSince(start));
            if (page.size() != 50) std::printf("  unexpected first page of %lld\n", (long long)page.size());
        } else {
            runOnLoop(lib->liveDb().pageListings(listingsQuery(0)));
            firstLimit.values.push_back(msSince(start));
        }
        runOnLoop(lib->dispose());
    }
    std::printf("%d channels, %d listings a page of 50\n", channels, 50);
    printBeside("sync end to the first page of 50 (target < 50 ms)", first, "pageListings alone", firstLimit,
                1.3);

    // Pages at three offsets of as many listings as channels. The screens page on from the page
    // before, which a page continues after its last key; its limit is the database's page after
    // that key. A jump to the offset (no page before it) walks the listings before it, beside the
    // database's page at that offset.
    auto lib = syncedLibrary(base, env.path() + QStringLiteral("/pages"), playlist(channels, false));
    LivePages& pages = lib->live().pages();
    LatenessRuns lateness;
    for (const int wanted : {0, 50000, 99950}) {
        const int offset = int(int64_t(wanted) * channels / kChannels);
        Runs ours, limit, jump, jumpLimit;
        for (int run = 0; run < kPageRuns; ++run) {
            std::optional<LiveListingKey> before;
            if (offset >= 50) {
                runOnLoop(pages.pageLiveChannels({.limit = 50, .offset = offset - 50}));
                before = runOnLoop(lib->liveDb().pageListings(listingsQuery(offset - 50))).last().key;
            }
            LivePageQuery q = listingsQuery(offset);
            if (before) {
                q.after = before;
                q.offset = 0;
            }
            const auto timeLimit = [&] {
                const auto start = std::chrono::steady_clock::now();
                runOnLoop(lib->liveDb().pageListings(q));
                limit.values.push_back(msSince(start));
            };
            // Which of the two goes first, after the walks above, alternates.
            if (run % 2) timeLimit();
            LoopProbe probe;
            auto start = std::chrono::steady_clock::now();
            const QList<MediaItem> page = runOnLoop(pages.pageLiveChannels({.limit = 50, .offset = offset}));
            ours.values.push_back(msSince(start));
            probe.stop();
            lateness.add(probe.lateness());
            if (page.size() != 50) std::printf("  unexpected page of %lld\n", (long long)page.size());
            if (run % 2 == 0) timeLimit();
            if (offset == 0 || run >= 5) continue;
            // The jump: the page just read left its cursor past this offset.
            start = std::chrono::steady_clock::now();
            runOnLoop(pages.pageLiveChannels({.limit = 50, .offset = offset}));
            jump.values.push_back(msSince(start));
            start = std::chrono::steady_clock::now();
            runOnLoop(lib->liveDb().pageListings(listingsQuery(offset)));
            jumpLimit.values.push_back(msSince(start));
        }
        const std::string title = "pageLiveChannels(50) at offset " + std::to_string(offset) +
                                  ", on from the page before (target <= 5 ms, ratio <= 1.3)";
        printBeside(title.c_str(), ours, "pageListings after its key", limit, 1.3);
        if (!jump.values.empty()) {
            const std::string jumpTitle = "  a jump to offset " + std::to_string(offset);
            printBeside(jumpTitle.c_str(), jump, "pageListings at the offset", jumpLimit, 1.3);
        }
    }
    printLateness("pageLiveChannels(50)", lateness);
    runOnLoop(lib->dispose());
    std::printf("peak resident size %.0f MiB (target < 400 MiB)\n", peakRssKiB() / 1024.0);
    return 0;
}
