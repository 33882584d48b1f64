// The playable item of an episode in a 500-episode series (ten seasons of 50) beside a
// 50,000-title catalogue: episodeMediaItem for every episode of the series, per call (limit
// 20 us), beside building the same item by hand from the episode's fields alone (the least the
// call can cost). Two series: one on an Xtream source, whose episodes get the account's address,
// and one of a catalogue whose episodes carry their own addresses and each match a catalogue
// item (the generic item, which takes the match's tracks and headers).

#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/sources/sources_theme.h"
#include "models/series_info.h"
#include "storage/stores/app_documents.h"

#include "bench_figures.h"
#include "bench_library_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using namespace zelv;
using zelv::bench::runOnLoop;

namespace {

constexpr int kSeasons = 10;
constexpr int kPerSeason = 50;
constexpr int kCatalogue = 50000;
constexpr int kRuns = 15;
constexpr double kLimitMicros = 20;
const QString kXtream = QStringLiteral("xa");
const QString kCatalog = QStringLiteral("ca");

MediaItem film(int i) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.id = QStringLiteral("xtream-vod-") + n;
    d.title = QStringLiteral("Film ") + n;
    d.playUrl = QStringLiteral("http://a.example:8080/movie/") + n + QStringLiteral(".mkv");
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = kXtream;
    d.streamId = n;
    return MediaItem(std::move(d));
}

// An episode; with `ownUrl` it carries its address (as a catalogue lists it).
SeriesEpisode episodeOf(int season, int number, bool ownUrl) {
    const QString id =
        (ownUrl ? QStringLiteral("cat-ep-") : QString()) + QString::number(100000 + season * 100 + number);
    return SeriesEpisode({.id = id,
                          .episodeNumber = number,
                          .seasonNumber = season,
                          .title = QStringLiteral("Chapter ") + QString::number(number),
                          .containerExtension = QStringLiteral("mkv"),
                          .plot = QStringLiteral("What happens in this chapter."),
                          .thumbnailUrl = QStringLiteral("http://img.example/") + id + QStringLiteral(".jpg"),
                          .playUrl = ownUrl ? std::optional(QStringLiteral("http://c.example/media/") + id +
                                                            QStringLiteral(".mkv"))
                                            : std::nullopt});
}

// The catalogue's own item of a catalogue episode: its tracks and headers join the episode item.
MediaItem catalogueEpisodeItem(const SeriesEpisode& e) {
    MediaItem::Data d;
    d.id = e.id();
    d.title = e.title();
    d.playUrl = *e.playUrl();
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::customCatalog;
    d.sourceId = kCatalog;
    d.audioLanguages = {QStringLiteral("en"), QStringLiteral("fr")};
    d.httpHeaders = HeaderMap{{QStringLiteral("Referer"), QStringLiteral("http://c.example/")}};
    return MediaItem(std::move(d));
}

MediaItem seriesShell(const QString& id, const QString& source, MediaOrigin origin) {
    MediaItem::Data s;
    s.id = id;
    s.title = QStringLiteral("The Long Road");
    s.kind = MediaKind::series;
    s.origin = origin;
    s.sourceId = source;
    s.streamId = QStringLiteral("42");
    s.group = QStringLiteral("Drama");
    return MediaItem(std::move(s));
}

// The same fields set by hand: no lookups, no variants, no headers.
MediaItem byHand(const SeriesEpisode& e, const MediaItem& series) {
    MediaItem::Data d;
    d.id = e.playUrl() ? e.id() : QStringLiteral("xtream-ep-") + kXtream + u'-' + e.id();
    d.title = e.title();
    d.playUrl = e.playUrl()
                    ? *e.playUrl()
                    : QStringLiteral("http://a.example:8080/series/") + e.id() + QStringLiteral(".mkv");
    d.kind = MediaKind::vod;
    d.origin = series.origin();
    d.subtitle = series.title() + QStringLiteral(" · S") + QString::number(e.seasonNumber()) +
                 QStringLiteral("E") + QString::number(e.episodeNumber());
    d.thumbnailUrl = e.thumbnailUrl();
    d.group = series.group();
    d.sourceId = series.sourceId();
    d.streamId = e.id();
    d.seriesId = series.streamId();
    d.seasonNumber = e.seasonNumber();
    d.episodeNumber = e.episodeNumber();
    return MediaItem(std::move(d));
}

struct Series {
    MediaItem shell;
    QList<SeriesEpisode> episodes;
    MediaDetails details;
};

Series makeSeries(const MediaItem& shell, bool ownUrls) {
    Series out{shell, {}, MediaDetails({.id = shell.id()})};
    QList<SeriesSeasonDetails> seasons;
    for (int season = 1; season <= kSeasons; ++season) {
        QList<SeriesEpisodeDetails> rows;
        for (int n = 1; n <= kPerSeason; ++n) {
            const SeriesEpisode e = episodeOf(season, n, ownUrls);
            out.episodes.append(e);
            rows.append(SeriesEpisodeDetails({.id = e.id(),
                                              .episodeNumber = n,
                                              .seasonNumber = season,
                                              .title = e.title(),
                                              .plot = e.plot(),
                                              .thumbnailUrl = e.thumbnailUrl(),
                                              .playUrl = e.playUrl()}));
        }
        seasons.append(SeriesSeasonDetails({.seasonNumber = season,
                                            .name = QStringLiteral("Season ") + QString::number(season),
                                            .episodes = rows}));
    }
    out.details = MediaDetails({.id = shell.id(), .title = shell.title(), .seasons = seasons});
    return out;
}

void measure(const char* title, EpisodePlayback& playback, const Series& series) {
    bench::Runs ours, hand;
    qsizetype made = 0;
    // The first call builds the catalogue's id index, as the first card of a screen does.
    made += playback.episodeMediaItem(series.episodes.first(), series.shell).has_value();
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        for (const SeriesEpisode& e : series.episodes)
            made += playback.episodeMediaItem(e, series.shell).has_value();
        ours.values.push_back(double(t.nsecsElapsed()) / 1e3 / double(series.episodes.size()));
        t.restart();
        for (const SeriesEpisode& e : series.episodes)
            made += byHand(e, series.shell).id().size() > 0;
        hand.values.push_back(double(t.nsecsElapsed()) / 1e3 / double(series.episodes.size()));
    }
    std::printf("%s: %lld episodes, catalogue of %d titles, %lld items made\n", title,
                static_cast<long long>(series.episodes.size()), kCatalogue, static_cast<long long>(made));
    std::printf("episodeMediaItem per call (%zu runs, figures in us)\n", ours.values.size());
    bench::printRuns("ours", ours, "us");
    bench::printRuns("the item built by hand", hand, "us");
    std::printf("  ours median %.2f us (limit <= %.0f us): %s; ours / by hand %.2f\n", ours.median(),
                kLimitMicros, ours.median() <= kLimitMicros ? "met" : "missed",
                ours.median() / hand.median());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zelv::bench::LibraryBenchEnv env(false);
    LibraryProviderOptions o;
    o.profileFolder = runOnLoop(AppDocuments::profileDirectory(QStringLiteral("p1")));
    o.imageCache = env.images();
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(o));
    IptvSource::Fields x;
    x.id = kXtream;
    x.name = QStringLiteral("A");
    x.type = IptvSourceType::xtream;
    x.serverUrl = QStringLiteral("http://a.example:8080");
    x.username = QStringLiteral("alice");
    x.password = QStringLiteral("s3cret");
    IptvSource::Fields c;
    c.id = kCatalog;
    c.name = QStringLiteral("C");
    c.type = IptvSourceType::custom;
    c.playlistUrl = QStringLiteral("http://c.example/catalog.json");
    lib.sources().setSources({IptvSource(std::move(x)), IptvSource(std::move(c))});

    const Series xtream =
        makeSeries(seriesShell(QStringLiteral("xtream-series-42"), kXtream, MediaOrigin::iptvXtream), false);
    const Series catalog =
        makeSeries(seriesShell(QStringLiteral("cat-series-42"), kCatalog, MediaOrigin::customCatalog), true);

    // The films, then both shells and the catalogue episodes' own items at the end, where a scan
    // finds them last.
    QList<MediaItem> catalogue;
    catalogue.reserve(kCatalogue + 2 + catalog.episodes.size());
    for (int i = 0; i < kCatalogue; ++i)
        catalogue.append(film(i));
    catalogue.append(xtream.shell);
    catalogue.append(catalog.shell);
    for (const SeriesEpisode& e : catalog.episodes)
        catalogue.append(catalogueEpisodeItem(e));
    lib.setCatalog(std::move(catalogue));

    // The series' details are cached, as after their pages were opened once.
    lib.details().cache().setDetailsCache(
        DetailsMap{{xtream.shell.id(), xtream.details}, {catalog.shell.id(), catalog.details}});

    EpisodePlayback& playback = lib.details().episodes();
    measure("series on an Xtream source", playback, xtream);
    measure("series of a catalogue, episodes with their own addresses", playback, catalog);
    runOnLoop(lib.dispose());
    return 0;
}
