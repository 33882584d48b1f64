// A 100,000-channel live plan and index and a 100,000-title on-demand variant index, each
// built through its worker exchange under the loop probe, beside the same build on one thread
// with no exchange: after a warm-up of each, several rounds of both in turns. Prints the runs,
// the loop's lateness and "ours / limit" of the medians.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "ingest/plans/live_channel_index_worker.h"
#include "ingest/plans/vod_variant_index.h"
#include "storage/live/live_channel_db_plan.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace zelv;

namespace {

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

const char* const kWords[] = {"Sport", "News", "Cinema", "Kids", "Music",
                              "Docu",  "Info", "Series", "Max",  "Plus"};

QList<LiveChannelRow> channels(int n) {
    QList<LiveChannelRow> rows;
    rows.reserve(n);
    static const char16_t* kTags[] = {u" HD", u" FHD", u" SD", u""};
    for (int i = 0; i < n; ++i) {
        const int base = i / 2;
        LiveChannelRow r;
        r.id = u"xtream-live-s-" + QString::number(i);
        r.sourceId = QStringLiteral("s");
        r.title = QString::fromLatin1(kWords[base % 10]) + u" " + QString::number(base, 36) + kTags[i % 4];
        r.playUrl = u"http://x.example/live/" + QString::number(i) + u".ts";
        r.origin = QStringLiteral("iptvXtream");
        r.groupName = u"Group " + QString::number(base % 200);
        r.streamId = QString::number(i);
        r.epgChannelId = u"ch" + QString::number(base) + u".example";
        r.catchupDays = base % 7 == 0 ? 3 : 0;
        rows.append(r);
    }
    return rows;
}

QList<VodVariantRow> titles(int n) {
    QList<VodVariantRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int film = i / 3;
        VodVariantRow r;
        r.id = u"vod-" + QString::number(i);
        r.title = (i % 3 == 2 ? u"FR - "_qs : QString()) + QString::fromLatin1(kWords[film % 10]) +
                  u" Story " + QString::number(film, 36) + (i % 3 == 1 ? u" 4K"_qs : QString());
        r.year = 1980 + film % 40;
        r.sourceId = u"s" + QString::number(i % 3);
        if (film % 4 == 0) r.tmdbId = 1000 + film;
        r.origin = i % 3 == 0 ? QStringLiteral("plex") : QStringLiteral("iptvXtream");
        r.group = QStringLiteral("[FR] Films");
        if (i % 5 == 0) r.audioLanguages = {QStringLiteral("en"), QStringLiteral("fr")};
        rows.append(r);
    }
    return rows;
}

constexpr int kRounds = 7;

// The worker path beside the same build on this thread with no exchange: one warm-up of each
// (the worker's, on a fresh heap, printed apart), then rounds of both in turns, each round in the
// other order, so that neither always runs on what the other left. The medians are compared; a
// result is freed after its clock has stopped. same(ours, limit) checks the worker's answer.
template <typename Local, typename Worker, typename Same>
void compare(const char* name, bench::LoopProbe& probe, Local local, Worker worker, Same same) {
    QElapsedTimer t;
    probe.start();
    t.start();
    {
        const auto first = worker();
        const double firstMs = ms(t);
        probe.stop();
        if (!same(first, local())) std::printf("%s: worker and loop differ!\n", name);
        std::printf("%s: the first run through the worker, on a fresh heap (not in the figures): %.0f ms\n",
                    name, firstMs);
    }
    bench::Runs ours, limit;
    bench::LatenessRuns late;
    auto runLocal = [&] {
        t.start();
        const auto out = local();
        limit.values.push_back(ms(t));
    };
    auto runWorker = [&] {
        probe.start();
        t.start();
        const auto out = worker();
        ours.values.push_back(ms(t));
        probe.stop();
        late.add(probe.lateness());
    };
    for (int r = 0; r < kRounds; ++r) {
        if (r % 2 == 0) {
            runLocal();
            runWorker();
        } else {
            runWorker();
            runLocal();
        }
    }
    bench::printBeside(name, ours, "limit: one thread, no exchange", limit, 1.10);
    bench::printLateness(name, late);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LoopProbe hb;

    const QList<LiveChannelRow> live = channels(100000);
    {
        const LiveIngestPlan plan = buildLiveIngestPlan(live, {}, {}, QStringLiteral("s"));
        std::printf("live plan: %lld channels, %lld listings, %lld variants\n",
                    (long long)plan.channels.size(), (long long)plan.listings.size(),
                    (long long)plan.variants.size());
    }
    compare(
        "live plan", hb, [&] { return buildLiveIngestPlan(live, {}, {}, QStringLiteral("s")); },
        [&] { return bench::runOnLoop(buildLiveIngestPlanInIsolate(live, {}, {}, QStringLiteral("s"))); },
        [](const LiveIngestPlan& a, const LiveIngestPlan& b) { return a.listings == b.listings; });

    QList<LiveIndexRow> rows;
    rows.reserve(live.size());
    for (const LiveChannelRow& r : live)
        rows.append(liveIndexRowOf(r));
    {
        const LiveChannelIndex index =
            buildLiveChannelIndexFromIsolatePayload({QStringLiteral("fp"), {}, rows});
        std::printf("live index: %lld listed, %lld families\n", (long long)index.allIds().size(),
                    (long long)index.variantIdsByFamily().size());
    }
    compare(
        "live index", hb,
        [&] {
            return buildLiveChannelIndexFromIsolatePayload({QStringLiteral("fp"), {}, rows});
        },
        [&] { return bench::runOnLoop(buildLiveChannelIndexInIsolate({}, QStringLiteral("fp"), rows)); },
        [](const LiveChannelIndex& a, const LiveChannelIndex& b) { return a.allIds() == b.allIds(); });

    const QList<VodVariantRow> vod = titles(100000);
    {
        const VodVariantIndexData index = VodVariantIndex::buildPacked(vod);
        std::printf("variant index: %lld titles, %lld families, %lld canonical keys\n", (long long)vod.size(),
                    (long long)index.families.size(), (long long)index.canonical.size());
    }
    compare(
        "variant index", hb, [&] { return VodVariantIndex::buildPacked(vod); },
        [&] { return bench::runOnLoop(VodVariantIndex::buildInIsolate(vod)); },
        [](const VodVariantIndexData& a, const VodVariantIndexData& b) { return a == b; });
    return 0;
}
