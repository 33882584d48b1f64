// Quality families over 100,000 in-memory channels (a third of them in families of three): the
// per-row lookups once a family is known (qualityVariantsFor, officialLiveTitle, target under
// 2 µs each) beside one QHash lookup, and the first family index of the whole list with a
// collapse of one page of 50.

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_live_channels.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <cstdio>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kChannels = 100000;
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
    LiveFamilies& families = lib.live().families();
    families.setSupportsUhd([] { return false; });
    const QList<MediaItem> list = benchLiveChannels({.count = kChannels});
    lib.setCatalog(list);

    // The whole-list index, built on the first collapse above 800 rows.
    const Runs index = timeRuns(kRuns, [&](int) {
        families.forgetFamilyMaps();
        families.collapseLiveQualities(list.mid(0, 801));
    });
    printRuns("family index + collapse of 801", index);
    const Runs page =
        timeRuns(kRuns, [&](int run) { families.collapseLiveQualities(list.mid(run * 50, 50)); });
    printRuns("collapse of a page of 50", page);

    // Warm every family once, then time the lookups the rows make.
    for (int i = 0; i < kChannels; i += 97)
        families.qualityVariantsFor(list.at(i));
    QHash<QString, int> hash;
    hash.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i)
        hash.insert(list.at(i).id(), i);
    qint64 sink = 0;
    const auto perCall = [](double ms) { return ms * 1000.0 / kLookups; };
    const Runs limit = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += hash.value(list.at((i * 7919) % kChannels).id());
    });
    const Runs variants = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += families.qualityVariantsFor(list.at((i * 7919) % kChannels)).size();
    });
    const Runs titles = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += families.officialLiveTitle(list.at((i * 7919) % kChannels)).size();
    });
    const auto micro = [&](const Runs& r) {
        Runs out;
        for (double v : r.values)
            out.values.push_back(perCall(v));
        return out;
    };
    std::printf("per-row lookups over %d channels, in microseconds per call (target <= 2 µs)\n", kChannels);
    printRuns("QHash lookup (limit)", micro(limit), "µs");
    printRuns("qualityVariantsFor", micro(variants), "µs");
    printRuns("officialLiveTitle", micro(titles), "µs");
    std::printf("  ratios to the limit: variants %.1f, titles %.1f (sink %lld)\n",
                variants.median() / limit.median(), titles.median() / limit.median(),
                static_cast<long long>(sink));
    runOnLoop(lib.dispose());
    return 0;
}
