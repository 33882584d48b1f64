// A 100,000-channel live plan and index and a 100,000-title on-demand variant index, each
// built through its worker exchange under the loop probe, beside the same build on one thread
// with no exchange (after a warm-up run). Prints times, the loop's lateness and "ours / limit"
// ratios.

#include "bench_loop_probe.h"
#include "ingest/plans/live_channel_index_worker.h"
#include "ingest/plans/vod_variant_index.h"
#include "storage/live/live_channel_db_plan.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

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

// The limit is the same build on this thread with no exchange, run after a warm-up run.
void report(const char* name, double oursMs, double baseMs, const bench::Lateness& late) {
    std::printf("%s: ours %.0f ms through the worker | limit: one thread, no exchange, warm %.0f ms | ours / "
                "limit %.2f (target <= 1.10)\n",
                name, oursMs, baseMs, oursMs / baseMs);
    bench::printLateness(name, late);
}

// The time of the second of two runs of f (the first warms caches and the heap).
template <typename F> double warmMs(F f) {
    f();
    QElapsedTimer t;
    t.start();
    f();
    return ms(t);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LoopProbe hb;

    const QList<LiveChannelRow> live = channels(100000);
    {
        LiveIngestPlan base;
        const double baseMs = warmMs([&] { base = buildLiveIngestPlan(live, {}, {}, QStringLiteral("s")); });
        hb.start();
        QElapsedTimer t;
        t.start();
        const LiveIngestPlan plan =
            bench::runOnLoop(buildLiveIngestPlanInIsolate(live, {}, {}, QStringLiteral("s")));
        const double oursMs = ms(t);
        hb.stop();
        std::printf("live plan: %lld channels, %lld listings, %lld variants\n",
                    (long long)plan.channels.size(), (long long)plan.listings.size(),
                    (long long)plan.variants.size());
        report("live plan", oursMs, baseMs, hb.lateness());
        if (plan.listings != base.listings) std::printf("live plan: worker and loop differ!\n");
    }
    {
        QList<LiveIndexRow> rows;
        rows.reserve(live.size());
        for (const LiveChannelRow& r : live)
            rows.append(liveIndexRowOf(r));
        std::optional<LiveChannelIndex> base;
        const double baseMs = warmMs([&] {
            base = buildLiveChannelIndexFromIsolatePayload({QStringLiteral("fp"), {}, rows});
        });
        hb.start();
        QElapsedTimer t;
        t.start();
        const LiveChannelIndex index =
            bench::runOnLoop(buildLiveChannelIndexInIsolate({}, QStringLiteral("fp"), rows));
        const double oursMs = ms(t);
        hb.stop();
        std::printf("live index: %lld listed, %lld families\n", (long long)index.allIds().size(),
                    (long long)index.variantIdsByFamily().size());
        report("live index", oursMs, baseMs, hb.lateness());
        if (index.allIds() != base->allIds()) std::printf("live index: worker and loop differ!\n");
    }
    {
        const QList<VodVariantRow> rows = titles(100000);
        VodVariantIndexData base;
        const double baseMs = warmMs([&] { base = VodVariantIndex::buildPacked(rows); });
        hb.start();
        QElapsedTimer t;
        t.start();
        const VodVariantIndexData index = bench::runOnLoop(VodVariantIndex::buildInIsolate(rows));
        const double oursMs = ms(t);
        hb.stop();
        std::printf("variant index: %lld titles, %lld families, %lld canonical keys\n",
                    (long long)rows.size(), (long long)index.families.size(),
                    (long long)index.canonical.size());
        report("variant index", oursMs, baseMs, hb.lateness());
        if (!(index == base)) std::printf("variant index: worker and loop differ!\n");
    }
    return 0;
}
