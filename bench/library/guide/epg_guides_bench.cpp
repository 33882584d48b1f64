// The per-channel guides over 3,000 in-memory live channels of one playlist (a third in
// families of three) and a guide database of 48 half hours around now per family: the
// cached lookups screens make per row (guideFor, programAt; target under 2 µs each) beside one
// QHash lookup, the database read of one channel's window (target under 1 ms) beside the same
// SELECT on a plain connection of the same file, and a rebuild of the on-now row (target under
// 5 ms).

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_live_channels.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <cstdio>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kLiveChannels = 3000;
constexpr int kPerChannel = 48;
constexpr int64_t kSlotMs = 30 * 60 * 1000;
constexpr int kLookups = 200000;
constexpr int kReads = 200;
constexpr int kRuns = 5;
const QString kSourceId = QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-100001");

Runs perCall(const Runs& r, int calls) {
    Runs out;
    for (double v : r.values)
        out.values.push_back(v * 1000.0 / calls);
    return out;
}

QCoro::Task<> reads(EpgProgramDb* db, QStringList ids, Runs* out, int64_t fromMs, int64_t toMs) {
    for (int i = 0; i < kReads; ++i) {
        QElapsedTimer t;
        t.start();
        const QList<EpgProgram> got =
            co_await db->programsForChannel(ids.at((i * 37) % ids.size()), fromMs, toMs);
        out->values.push_back(double(t.nsecsElapsed()) / 1e6);
        if (got.size() != kPerChannel) throw std::runtime_error("short window");
    }
}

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
    IptvSource::Fields source;
    source.id = kSourceId;
    source.name = QStringLiteral("Playlist");
    source.type = IptvSourceType::m3u;
    source.playlistUrl = QStringLiteral("http://provider.test/list.m3u");
    lib.sources().setSources({IptvSource(std::move(source))});
    lib.sources().markSourceListLoaded();
    const QList<MediaItem> live = benchLiveChannels({.count = kLiveChannels, .guideIds = true});
    lib.setCatalog(live);

    // The guide: twelve hours back to twelve ahead on every channel.
    const int64_t nowMs = lib.clock().now().micros() / 1000;
    const int64_t firstMs = nowMs - 12 * 3600 * 1000;
    // One guide channel per family.
    QStringList ids;
    for (const MediaItem& c : live)
        if (!ids.contains(*c.epgChannelId())) ids.append(*c.epgChannelId());
    QList<EpgProgramRow> rows;
    EpgChannelNames names;
    rows.reserve(ids.size() * kPerChannel);
    for (qsizetype c = 0; c < ids.size(); ++c) {
        const QString& id = ids.at(c);
        names.append({id, QStringLiteral("Channel %1").arg(c)});
        for (int p = 0; p < kPerChannel; ++p)
            rows.append({.channelId = id,
                         .startMs = firstMs + p * kSlotMs,
                         .endMs = firstMs + (p + 1) * kSlotMs,
                         .title = QStringLiteral("Programme %1 of %2").arg(p).arg(c)});
    }
    EpgProgramDb& db = lib.epgDb();
    runOnLoop(db.ensureOpen());
    runOnLoop(db.replaceFeed(QStringLiteral("http://provider.test/guide.xml"), rows, names));
    runOnLoop(lib.epg().enableEpgDb());
    EpgGuides& guides = lib.epg().guides();

    // One channel's window from the database, beside the same SELECT on a plain connection.
    const auto [fromMs, toMs] = guides.xmltvWindowMs(live.first());
    Runs read;
    runOnLoop(reads(&db, ids, &read, fromMs, toMs));
    Runs plain;
    {
        std::unique_ptr<SqliteDb> direct = SqliteDb::open(db.filePath());
        for (int i = 0; i < kReads; ++i) {
            QElapsedTimer t;
            t.start();
            // The statement the database runs: each feed's rows of the channel through the key.
            SqliteStatement st = direct->prepare(
                "WITH RECURSIVE feeds(url) AS (SELECT (SELECT feed_url FROM epg_programs ORDER BY feed_url "
                "LIMIT 1) UNION ALL SELECT (SELECT feed_url FROM epg_programs WHERE feed_url > feeds.url "
                "ORDER BY feed_url LIMIT 1) FROM feeds WHERE feeds.url IS NOT NULL) "
                "SELECT p.channel_id, p.start_ms, p.end_ms, p.title, p.description, p.image_url, "
                "p.catchup_id, p.has_archive, MAX(p.rowid) FROM feeds CROSS JOIN epg_programs AS p ON "
                "p.feed_url = feeds.url WHERE p.channel_id = ?1 AND p.end_ms >= ?2 AND p.start_ms <= ?3 "
                "GROUP BY p.channel_id, p.start_ms, p.end_ms, p.title ORDER BY p.start_ms ASC LIMIT ?4");
            const QString id = ids.at((i * 37) % ids.size());
            st.bind(1, id).bind(2, fromMs).bind(3, toMs).bind(4, int64_t(EpgProgramDb::kWindowLimit));
            int n = 0;
            while (st.step())
                n += st.columnText(3).isEmpty() ? 0 : 1;
            plain.values.push_back(double(t.nsecsElapsed()) / 1e6);
            if (n != kPerChannel) throw std::runtime_error("short plain window");
        }
    }
    std::printf("programsForChannel, %d programmes of %s, %d reads (target <= 1 ms)\n", kPerChannel,
                countLabel(int64_t(ids.size()) * kPerChannel).c_str(), kReads);
    printRuns("programsForChannel (awaited)", read);
    printRuns("plain SELECT (limit)", plain);
    std::printf("  p95 ours %.3f ms; ours / limit %.2f\n", read.p95(), read.median() / plain.median());

    // Every channel's guide in the per-channel map, as the live screens leave it.
    runOnLoop(guides.fetchChannelGuides(live, 6));
    QHash<QString, int> hash;
    hash.reserve(kLiveChannels);
    for (int i = 0; i < kLiveChannels; ++i)
        hash.insert(EpgGuides::guideKeyFor(live.at(i)), i);
    const auto at = [&](int i) -> const MediaItem& { return live.at((i * 7919) % kLiveChannels); };
    const DateTime now = lib.clock().now();
    qint64 sink = 0;
    const Runs limit = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += hash.value(EpgGuides::guideKeyFor(at(i)));
    });
    const Runs programAt = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += guides.programAt(at(i), now).has_value();
    });
    const Runs guideFor = timeRuns(kRuns, [&](int) {
        for (int i = 0; i < kLookups; ++i)
            sink += guides.guideFor(at(i)).size();
    });
    std::printf("cached lookups over %d channels of %d programmes, microseconds per call (target <= 2 µs)\n",
                kLiveChannels, kPerChannel);
    printRuns("QHash lookup by guide key (limit)", perCall(limit, kLookups), "µs");
    printRuns("programAt", perCall(programAt, kLookups), "µs");
    printRuns("guideFor (default window)", perCall(guideFor, kLookups), "µs");
    std::printf("  programAt / limit %.1f, guideFor / limit %.1f\n", programAt.median() / limit.median(),
                guideFor.median() / limit.median());

    // The on-now row built again (a new guide revision each time), 180 channels scanned.
    const Runs onNow = timeRuns(kRuns * 4, [&](int) {
        lib.epg().bumpEpgRevision();
        sink += guides.onNowChannels(20).size();
    });
    const Runs onNowCached = timeRuns(kRuns * 4, [&](int) { sink += guides.onNowChannels(20).size(); });
    std::printf("onNowChannels(20) over %d live channels (target <= 5 ms rebuilt)\n", kLiveChannels);
    printRuns("rebuilt", onNow);
    printRuns("cached", onNowCached);
    std::printf("  (sink %lld)\n", static_cast<long long>(sink));
    runOnLoop(lib.dispose());
    return 0;
}
