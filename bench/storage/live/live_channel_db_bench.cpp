// The live channel database: a streaming merge of 100,000 channels (90,000 listings) into an
// empty source, then again with a tenth of them changed and 5,000 replaced, then listing pages
// of 60 awaited from the loop for every sort order, a group, and searches. Prints the figures.

#include "storage/live/live_channel_db.h"
#include "storage/live/live_channel_db_plan.h"
#include "storage/live/live_streaming_merge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>
#include <vector>

using namespace zelv;

namespace {

constexpr int kChannels = 100000;
constexpr int kGroups = 200;

template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, QEventLoop* loop, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    loop->quit();
}

template <typename T> void run(QCoro::Task<T> task) {
    QEventLoop loop;
    std::exception_ptr error;
    drive(std::move(task), &loop, &error);
    loop.exec();
    if (error) std::rethrow_exception(error);
}

const char* const kWords[] = {"Sport", "News", "Cinema", "Kids", "Music",
                              "Docu",  "Info", "Series", "Max",  "Plus"};

QList<LiveChannelRow> channels(int first, int changedEvery) {
    QList<LiveChannelRow> rows;
    rows.reserve(kChannels);
    for (int i = first; i < first + kChannels; ++i) {
        LiveChannelRow r;
        r.id = u"xtream-live-s-" + QString::number(i);
        r.sourceId = QStringLiteral("s");
        // One channel in five comes in a second quality: 90,000 listings.
        const bool twin = i % 10 == 1;
        const int base = twin ? i - 1 : i;
        r.title = QString::fromLatin1(kWords[base % 10]) + u" " + QString::number(base, 36) +
                  (twin          ? QStringLiteral(" FHD")
                   : i % 10 == 0 ? QStringLiteral(" HD")
                                 : QString());
        if (changedEvery > 0 && i % changedEvery == 0) r.title += QStringLiteral(" (new)");
        r.playUrl = u"http://x.example/live/" + QString::number(i) + u".ts";
        r.origin = QStringLiteral("iptvXtream");
        r.thumbnailUrl = u"http://x.example/logo/" + QString::number(base) + u".png";
        r.groupName = u"Group " + QString::number(base % kGroups);
        r.streamId = QString::number(i);
        r.epgChannelId = u"ch" + QString::number(base) + u".example";
        r.catchupDays = base % 7 == 0 ? 3 : 0;
        r.isAdult = base % 97 == 0 ? 1 : 0;
        rows.append(r);
    }
    return rows;
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

struct Percentiles {
    double p50 = 0, p95 = 0, max = 0;
};
Percentiles percentiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[size_t(double(v.size()) * 0.95)], v.back()};
}

QCoro::Task<> mergePlan(LiveChannelDb* db, LiveIngestPlan plan, QString fp) {
    auto merge = db->beginStreamingMerge({}, QStringLiteral("s"));
    const int64_t total = plan.channels.size();
    QElapsedTimer t;
    t.start();
    for (qsizetype i = 0; i < plan.channels.size(); i += 400)
        co_await merge->addChannelChunk(plan.channels.mid(i, 400), total);
    const double channelsMs = ms(t);
    for (qsizetype i = 0; i < plan.listings.size(); i += 400)
        co_await merge->addListingChunk(plan.listings.mid(i, 400));
    for (qsizetype i = 0; i < plan.variants.size(); i += 400)
        co_await merge->addVariantChunk(plan.variants.mid(i, 400));
    const double stagedMs = ms(t);
    merge->setIndexFingerprint(plan.indexFingerprint);
    if (!co_await merge->finish(fp)) throw std::runtime_error("merge not committed");
    std::printf("  (channel chunks %.0f ms, listing and variant chunks %.0f ms, finish %.0f ms)\n",
                channelsMs, stagedMs - channelsMs, ms(t) - stagedMs);
}

QCoro::Task<> pages(LiveChannelDb* db, LivePageQuery base, std::vector<double>* times, int n, int maxOffset) {
    std::mt19937 rng(11);
    for (int i = 0; i < n; ++i) {
        LivePageQuery q = base;
        q.offset = maxOffset > 0 ? int64_t(rng() % maxOffset) : 0;
        QElapsedTimer t;
        t.start();
        auto got = co_await db->pageListings(q);
        times->push_back(ms(t));
        if (got.isEmpty()) throw std::runtime_error("empty page");
    }
}

void printPages(LiveChannelDb& db, const char* label, const LivePageQuery& q, int maxOffset,
                bool browse = true) {
    std::vector<double> times;
    run(pages(&db, q, &times, 300, maxOffset));
    const Percentiles p = percentiles(times);
    std::printf("  %-44s p50 %.2f ms, p95 %.2f ms%s, max %.2f ms\n", label, p.p50, p.p95,
                browse ? " (target < 5)" : "", p.max);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    LiveChannelDb db(QStringLiteral("bench"), dir.path());
    run(db.ensureOpen());

    QElapsedTimer t;
    t.start();
    LiveIngestPlan first = buildLiveIngestPlan(channels(0, 0), {}, {}, QStringLiteral("s"));
    std::printf("plan of 100,000 channels: %.0f ms (%lld listings, %lld variants)\n", ms(t),
                qlonglong(first.listings.size()), qlonglong(first.variants.size()));
    LiveIngestPlan second = buildLiveIngestPlan(channels(5000, 10), {}, {}, QStringLiteral("s"));

    t.restart();
    run(mergePlan(&db, std::move(first), QStringLiteral("fp-1")));
    std::printf("merge of 100,000 channels into an empty source: %.0f ms (target < 3000)\n", ms(t));
    t.restart();
    run(mergePlan(&db, std::move(second), QStringLiteral("fp-2")));
    std::printf(
        "merge of 100,000 channels over them (10%% changed, 5,000 replaced): %.0f ms (target < 3000)\n",
        ms(t));

    std::printf("listing page of 60 on 100,000 channels:\n");
    const LivePageQuery base{.allowedSourceIds = {QStringLiteral("s"), QStringLiteral("other")},
                             .excludeAdult = true,
                             .limit = 60};
    auto with = [&base](LiveListingSort sort) {
        LivePageQuery q = base;
        q.sort = sort;
        return q;
    };
    printPages(db, "position, offsets 0-2000", with(LiveListingSort::position), 2000);
    printPages(db, "name, offsets 0-2000", with(LiveListingSort::name), 2000);
    printPages(db, "category, offsets 0-2000", with(LiveListingSort::category), 2000);
    printPages(db, "catch-up first, offsets 0-2000", with(LiveListingSort::catchupFirst), 2000);
    LivePageQuery group = with(LiveListingSort::name);
    group.groupName = QStringLiteral("Group 17");
    printPages(db, "one group by name, first page", group, 0);
    LivePageQuery catchup = with(LiveListingSort::position);
    catchup.catchupOnly = true;
    printPages(db, "catch-up only by position, offsets 0-500", catchup, 500);
    LivePageQuery search = with(LiveListingSort::name);
    search.search = QStringLiteral("sport 1");
    printPages(db, "search \"sport 1\" (full text), first page", search, 0, false);
    search.search = QStringLiteral("1234");
    printPages(db, "search \"1234\" (channel number), first page", search, 0, false);
    return 0;
}
