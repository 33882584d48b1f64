// The paging of remaining titles: 30,000 titles from a fake media server (three libraries of
// 10,200, paged from title 201 on, 200 a page) handed to the library in batches of 600, with
// the titles per second and the event loop's lateness under the loop probe (target: under one
// 16 ms frame). The pauses between pages (150 ms each) are skipped, so the figure is
// the work itself; the printed estimate adds them back.

#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "foundation/host/platform_directories.h"
#include "foundation/images/zelv_image_cache.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "null_persistence.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "storage/vod/vod_catalog_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>

using namespace zelv;

namespace {

// Runs the library's deep sync of one media-server source against a server held in memory and
// prints what it cost. main plugs FakeServer in as the Jellyfin client and NoWaitTimers as the
// timer source, and runDeepSyncSource then pages the titles into the on-demand database. The
// printed count is read back from that database, so it tells what was stored and not what the fake
// offered. The id of the source, the sourceId of the made items and the id handed to the sync have
// to stay the same string.
constexpr int kLibraries = 3;
// One page more than is measured: 51 pages of 200 in a library, of which the paging leaves out the
// first, so 3 x 10,000 titles remain.
constexpr int64_t kPerLibrary = 10200;

// Sleeps end on the next loop pass; timers are the system's.
class NoWaitTimers final : public TimerSource {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds) override {
        // A zero sleep still goes through the event loop. A plain co_return would finish without
        // suspending, and the sync could then run page after page in one stretch, which would
        // spoil the lateness figure.
        co_await TimerSource::system().sleep(std::chrono::milliseconds(0));
    }
    std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout, TimerPrecision precision) override {
        return TimerSource::system().newTimer(std::move(onTimeout), precision);
    }
    const Clock& clock() const override { return TimerSource::system().clock(); }
};

class FakeServer final : public MediaServerClient {
public:
    QCoro::Task<MediaServerSession> authenticate(IptvSource, std::optional<QString>) override {
        co_return MediaServerSession{QStringLiteral("u"), QStringLiteral("t"), QStringLiteral("Server"), {}};
    }
    QCoro::Task<QString> streamUrl(IptvSource, MediaServerSession, QString id,
                                   MediaServerStreamQuality) override {
        co_return id;
    }
    QCoro::Task<QList<MediaServerLibrary>> libraries(IptvSource, MediaServerSession) override {
        QList<MediaServerLibrary> out;
        // The ids lib0 to lib2 are the keys the constructor fills m_items with; another id would
        // page an empty list.
        for (int i = 0; i < kLibraries; ++i)
            out.append(
                {u"lib" + QString::number(i), u"Library " + QString::number(i), QStringLiteral("movies")});
        co_return out;
    }
    QCoro::Task<MediaServerPage> browse(IptvSource, MediaServerSession, QString library, int limit,
                                        int64_t start, std::optional<QString>) override {
        MediaServerPage page;
        page.startIndex = start;
        page.totalCount = kPerLibrary;
        // start counts from 0 and mid stops at the end of the list: start 10,000 with limit 200
        // gives the last 200 titles, start 10,200 gives none.
        page.items = m_items.value(library).mid(start, limit);
        co_return page;
    }

    // Made before the run, so the figures are the paging's and not the fake's.
    FakeServer() {
        for (int l = 0; l < kLibraries; ++l) {
            const QString library = u"lib" + QString::number(l);
            QList<MediaItem>& items = m_items[library];
            items.reserve(kPerLibrary);
            for (int64_t i = 0; i < kPerLibrary; ++i) {
                const QString n = QString::number(i);
                MediaItem::Data d;
                d.id = library + u"-item-" + n;
                d.title = QStringLiteral("A film with a title of ordinary length ") + n;
                d.playUrl =
                    QStringLiteral("https://media.example.com/Videos/") + d.id + QStringLiteral("/stream");
                // Each fifth title, from 0 on, is a series: 2,040 of the 10,200 in a library.
                d.kind = i % 5 ? MediaKind::vod : MediaKind::series;
                d.origin = MediaOrigin::jellyfin;
                d.sourceId = QStringLiteral("jf");
                d.serverItemId = d.id;
                d.year = 1990 + i % 30;
                items.append(MediaItem(std::move(d)));
            }
        }
    }

private:
    QHash<QString, QList<MediaItem>> m_items;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zelv::bench::LibraryBenchEnv env(false);
    NoWaitTimers timers;
    LibraryProviderOptions options;
    options.profileFolder = env.path() + QStringLiteral("/profile");
    options.imageCache = env.images();
    // A plain pointer to the local above, so timers has to outlive the provider; the inner block
    // sees to that.
    options.timers = &timers;
    options.persistence = std::make_shared<zelv::bench::NullPersistence>();
    options.mediaServers.jellyfin = std::make_shared<FakeServer>();

    int64_t titles = 0;
    double ms = 0;
    bench::Lateness late;
    {
        LibraryProvider lib(QStringLiteral("p1"), std::nullopt, options);
        lib.markHomeRevealSettled(QStringLiteral("bench"));
        IptvSource::Fields f;
        f.id = QStringLiteral("jf");
        f.name = QStringLiteral("Jellyfin");
        f.type = IptvSourceType::jellyfin;
        f.createdAt = DateTime::utc(2026, 1, 1);
        lib.sources().setSources({IptvSource(std::move(f))});

        bench::LoopProbe probe;
        QElapsedTimer t;
        t.start();
        bench::runOnLoop(lib.startup().runDeepSyncSource(QStringLiteral("jf"), std::chrono::milliseconds(0)));
        // Read before the probe is stopped, so that stopping it isn't part of the time.
        ms = double(t.nsecsElapsed()) / 1e6;
        probe.stop();
        late = probe.lateness();
        // The paged titles go to the on-demand database, not the catalogue held in memory.
        titles = bench::runOnLoop(lib.vodDb().countItems());
        // Comes after the count, which still needs the provider's database, and before lib goes
        // out of scope.
        bench::runOnLoop(lib.dispose());
    }
    // Whole pages: 30,000 titles at 200 a page make 150. A remainder would be dropped.
    const int64_t pages = titles / StartupTheme::kDeepSyncPage;
    // The second rate adds the pauses back: 150 pages of 150 ms are 22,500 ms, so a run of 1,500
    // ms shows 20,000 titles/s without them and 30,000,000 / 24,000 = 1,250 with them.
    std::printf("deep sync of %lld titles (%d libraries, %lld pages, batches of %d): %.0f ms, %.0f titles/s "
                "without the page pauses (%.0f titles/s with %lld ms per page)\n",
                static_cast<long long>(titles), kLibraries, static_cast<long long>(pages),
                StartupTheme::kDeepSyncBatch, ms, double(titles) * 1000.0 / ms,
                double(titles) * 1000.0 / (ms + double(pages * StartupTheme::kDeepSyncPagePause.count())),
                static_cast<long long>(StartupTheme::kDeepSyncPagePause.count()));
    bench::printLateness("the deep sync", late);

    return 0;
}
