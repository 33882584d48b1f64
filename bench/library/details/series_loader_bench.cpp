// A catalogue series shell resolved over a 50,000-item catalogue: the loop's part (the answer's
// items replace their copies in the catalogue, made on a worker and installed on the loop, the
// save is marked) as the loop thread's processor time, beside a plain copy of the list on the
// loop measured the same way, the two taking turns at going first; the shell's time from ask to
// answer; and the catalogue write-behind that follows (the encode and the write on a worker)
// beside the JSON writer alone over the same items, with the loop probe's lateness meanwhile.

#include "base/json.h"
#include "library/core/library_provider.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/sources/sources_theme.h"
#include "services/catalogs/custom_catalog_client.h"
#include "storage/stores/app_documents.h"

#include "bench_library_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

using namespace zelv;
using zelv::bench::runOnLoop;

namespace {

constexpr int kItems = 50000;
constexpr int kRuns = 7;
constexpr int kShellsPerRun = 8;
const QString kSource = QStringLiteral("c1");

MediaItem catalogueItem(int i) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.id = QStringLiteral("catalog-") + n;
    d.title = QStringLiteral("The Long Title of Film ") + n;
    d.playUrl = QStringLiteral("https://cdn.example.com/media/") + n + QStringLiteral(".mkv");
    d.kind = i % 5 ? MediaKind::vod : MediaKind::series;
    d.origin = MediaOrigin::customCatalog;
    d.sourceId = kSource;
    d.posterUrl = QStringLiteral("https://img.example.com/p/") + n + QStringLiteral(".jpg");
    d.group = QStringLiteral("Group ") + QString::number(i % 40);
    d.plot = QStringLiteral("A young woman decides to change the lives of those around her for the better.");
    d.genres = {QStringLiteral("Comedy"), QStringLiteral("Romance")};
    d.year = 1990 + i % 30;
    return MediaItem(std::move(d));
}

// Answers every item request with a series record and two playable versions.
class AnsweringCatalog final : public CustomCatalogClient {
public:
    QCoro::Task<std::optional<CustomCatalogItemResult>> fetchItem(QString, HttpHeaders, QString itemId,
                                                                  std::optional<QString>, QString) override {
        CustomCatalogItemResult r;
        r.item = catalogueItem(7).copyWith({.title = QStringLiteral("Series ") + itemId});
        r.details = MediaDetails(
            {.id = itemId,
             .title = QStringLiteral("Series ") + itemId,
             .seasons = {SeriesSeasonDetails(
                 {.seasonNumber = 1,
                  .name = QStringLiteral("Season 1"),
                  .episodes = {SeriesEpisodeDetails(
                      {.id = itemId + QStringLiteral("-1"),
                       .episodeNumber = 1,
                       .seasonNumber = 1,
                       .title = QStringLiteral("Pilot"),
                       .playUrl = QStringLiteral("https://cdn.example.com/e/1.mkv"),
                       .playVariants = {EpisodePlayVariant(
                           {.id = QStringLiteral("hd"),
                            .label = QStringLiteral("HD"),
                            .playUrl = QStringLiteral("https://cdn.example.com/e/1.mkv")})}})}})}});
        r.items = {catalogueItem(11), catalogueItem(12)};
        co_return r;
    }
    QCoro::Task<QList<SeriesSeasonDetails>>
    fetchEpisodes(QString, HttpHeaders, QString, std::optional<QString>, CatalogEpisodesQuery) override {
        co_return QList<SeriesSeasonDetails>{};
    }
    QCoro::Task<CustomCatalogParseResult> fetchRoot(QString, std::optional<QString>, HttpHeaders,
                                                    CatalogClientProfile, QString) override {
        co_return CustomCatalogParseResult{};
    }
    CustomCatalogParseResult parse(QString, std::optional<QString>, CatalogClientProfile, QString) override {
        return {};
    }
    QCoro::Task<CustomCatalogParseResult> parseCatalogBodyInIsolate(QByteArray, std::optional<QString>,
                                                                    CatalogClientProfile, QString) override {
        co_return CustomCatalogParseResult{};
    }
    QCoro::Task<CustomCatalogPage> browse(QString, HttpHeaders, int, std::optional<QString>, QString,
                                          int) override {
        co_return CustomCatalogPage{};
    }
    QCoro::Task<CustomCatalogPage> search(QString, HttpHeaders, int, std::optional<QString>, QString,
                                          QString) override {
        co_return CustomCatalogPage{};
    }
};

double msOf(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The loop thread's processor time: what the work cost the loop, not counting its waits for a
// worker or for a processor on a busy machine.
double loopThreadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zelv::bench::LibraryBenchEnv env(false);
    const QString folder = runOnLoop(AppDocuments::profileDirectory(QStringLiteral("p1")));

    QList<MediaItem> catalogue;
    catalogue.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
        catalogue.append(catalogueItem(i));

    LibraryProviderOptions o;
    o.profileFolder = folder;
    o.imageCache = env.images();
    o.customCatalogs = std::make_shared<AnsweringCatalog>();
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(o));
    IptvSource::Fields f;
    f.id = kSource;
    f.name = QStringLiteral("Catalogue");
    f.type = IptvSourceType::custom;
    f.playlistUrl = QStringLiteral("https://catalog.example.com/api");
    lib.sources().setSources({IptvSource(std::move(f))});

    bench::Runs loop, copy, answered, worker, writer, pieces;
    bench::LatenessRuns late;
    for (int r = 0; r < kRuns; ++r) {
        lib.setCatalog(catalogue);
        // Several shells a run, each a series of its own: the first over the list the bench
        // holds too, the later ones over the list the last shell installed, which is released
        // on the worker.
        for (int k = 0; k < kShellsPerRun; ++k) {
            MediaItem::Data d = catalogueItem(kItems + r * kShellsPerRun + k).data();
            d.kind = MediaKind::series;
            d.streamId = QStringLiteral("remote-") + QString::number(r * kShellsPerRun + k);
            const MediaItem series(std::move(d));

            // The limit of the loop's part: a copy of the same list with one item more. Whichever
            // walks the items first finds them out of the processor's cache, so the two take turns.
            const auto plainCopy = [&] {
                const double start = loopThreadMs();
                QList<MediaItem> copied;
                copied.reserve(lib.catalog().size() + 1);
                for (const MediaItem& item : lib.catalog())
                    copied.append(item);
                copied.append(series);
                copy.values.push_back(loopThreadMs() - start);
            };
            if (k % 2) plainCopy();
            QElapsedTimer asked;
            asked.start();
            const double start = loopThreadMs();
            runOnLoop(lib.details().series().ensureCustomCatalogDetails(series));
            loop.values.push_back(loopThreadMs() - start);
            answered.values.push_back(msOf(asked));
            if (k % 2 == 0) plainCopy();
        }

        QElapsedTimer t;
        bench::LoopProbe probe;
        t.restart();
        runOnLoop(lib.flushPendingWrites());
        worker.values.push_back(msOf(t));
        probe.stop();
        late.add(probe.lateness());

        // The limit of the write: the JSON writer alone over the same items.
        t.restart();
        JsonWriter w;
        w.beginArray();
        for (const MediaItem& item : lib.catalog())
            item.writeJson(w);
        w.endArray();
        writer.values.push_back(msOf(t));

        // The encode alone, as the save does it: one small buffer emptied every 256 KB.
        t.restart();
        JsonWriter p;
        p.beginArray();
        for (const MediaItem& item : lib.catalog()) {
            item.writeJson(p);
            if (p.size() >= (size_t(256) << 10)) p.clearBuffer();
        }
        p.endArray();
        pieces.values.push_back(msOf(t));
    }
    std::printf("catalogue of %d items, %d series shells resolved per run\n", kItems, kShellsPerRun);
    bench::printBeside("the shell's loop part, loop thread processor time (limit 1 ms)", loop,
                       "plain list copy on the loop", copy, 1.5);
    bench::printRuns("the shell from ask to answer", answered);
    bench::printBeside("the catalogue save, encode and write on a worker (limit 150 ms)", worker,
                       "JSON writer alone", writer, 3.0);
    bench::printRuns("the encode alone, in 256 KB pieces", pieces);
    bench::printLateness("the catalogue save", late);
    runOnLoop(lib.dispose());
    return 0;
}
