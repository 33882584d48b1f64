// The favourite test every channel row makes (isFavoriteChannel) over 100,000 in-memory
// channels, a third of them in families of three, with 60 favourites: the first pass that
// fills the memo, and the cached calls (target under 2 µs each) beside one QHash lookup.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_live_channels.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "library/core/library_provider.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdio>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 100000;
constexpr int kFavorites = 60;
constexpr int kLookups = 200000;
constexpr int kRuns = 5;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LibraryBenchEnv env(false);
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler scope(scheduler);
    LibraryProviderOptions o;
    o.profileFolder = env.path() + QStringLiteral("/profile");
    o.imageCache = env.images();
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(o));
    lib.live().families().setSupportsUhd([] { return false; });
    const QList<MediaItem> list = benchLiveChannels({.count = kChannels});
    lib.setCatalog(list);
    // The family maps as the live index leaves them (a collapse above 800 rows builds them).
    lib.live().families().collapseLiveQualities(list.mid(0, 801));
    LivePins& pins = lib.live().pins();
    // Favourites spread over the list: copies of families and single channels.
    QStringList favorites;
    for (int i = 0; i < kFavorites; ++i)
        favorites.append(list.at((i * 1637) % kChannels).id());
    pins.setFavoriteChannelIds(favorites);
    runOnLoop(pins.reloadPinnedLiveChannels());

    QHash<QString, int> hash;
    hash.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i)
        hash.insert(list.at(i).id(), i);
    qint64 sink = 0;
    const auto at = [&](int i) -> const MediaItem& { return list.at((i * 7919) % kChannels); };
    const auto micro = [](const Runs& r) {
        Runs out;
        for (double v : r.values)
            out.values.push_back(v * 1000.0 / kLookups);
        return out;
    };
    // The first pass asks the families once per channel and fills the memo.
    const Runs first = timeRuns(1, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += pins.isFavoriteChannel(at(i));
    });
    const Runs limit = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += hash.value(at(i).id());
    });
    const Runs cached = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += pins.isFavoriteChannel(at(i));
    });
    std::printf(
        "isFavoriteChannel over %d channels, %d favourites, in microseconds per call (target <= 2 µs)\n",
        kChannels, kFavorites);
    printRuns("first pass (fills the memo)", micro(first), "µs");
    printRuns("QHash lookup (limit)", micro(limit), "µs");
    printRuns("isFavoriteChannel, cached", micro(cached), "µs");
    std::printf("  cached / limit %.1f (sink %lld)\n", cached.median() / limit.median(),
                static_cast<long long>(sink));
    runOnLoop(lib.dispose());
    return 0;
}
