// The playable item of an episode in a 500-episode series (ten seasons of 50), on an Xtream
// source beside a 50,000-title catalogue: episodeMediaItem for every episode of the series, per
// call, beside building the same item by hand from the episode's fields alone (the least the
// call can cost).

#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/sources/sources_theme.h"
#include "models/series_info.h"
#include "storage/stores/app_documents.h"

#include "bench_library_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace zelv;
using zelv::bench::runOnLoop;

namespace {

constexpr int kSeasons = 10;
constexpr int kPerSeason = 50;
constexpr int kCatalogue = 50000;
constexpr int kRuns = 15;
constexpr double kLimitMicros = 20;
const QString kSource = QStringLiteral("xa");

MediaItem film(int i) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.id = QStringLiteral("xtream-vod-") + n;
    d.title = QStringLiteral("Film ") + n;
    d.playUrl = QStringLiteral("http://a.example:8080/movie/") + n + QStringLiteral(".mkv");
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = kSource;
    d.streamId = n;
    return MediaItem(std::move(d));
}

SeriesEpisode episodeOf(int season, int number) {
    const QString id = QString::number(100000 + season * 100 + number);
    return SeriesEpisode(
        {.id = id,
         .episodeNumber = number,
         .seasonNumber = season,
         .title = QStringLiteral("Chapter ") + QString::number(number),
         .containerExtension = QStringLiteral("mkv"),
         .plot = QStringLiteral("What happens in this chapter."),
         .thumbnailUrl = QStringLiteral("http://img.example/") + id + QStringLiteral(".jpg")});
}

// The same fields set by hand: no lookups, no variants, no headers.
MediaItem byHand(const SeriesEpisode& e, const MediaItem& series) {
    MediaItem::Data d;
    d.id = QStringLiteral("xtream-ep-") + kSource + u'-' + e.id();
    d.title = e.title();
    d.playUrl = QStringLiteral("http://a.example:8080/series/") + e.id() + QStringLiteral(".mkv");
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zelv::bench::LibraryBenchEnv env(false);
    LibraryProviderOptions o;
    o.profileFolder = runOnLoop(AppDocuments::profileDirectory(QStringLiteral("p1")));
    o.imageCache = env.images();
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, std::move(o));
    IptvSource::Fields f;
    f.id = kSource;
    f.name = QStringLiteral("A");
    f.type = IptvSourceType::xtream;
    f.serverUrl = QStringLiteral("http://a.example:8080");
    f.username = QStringLiteral("alice");
    f.password = QStringLiteral("s3cret");
    lib.sources().setSources({IptvSource(std::move(f))});

    MediaItem::Data s;
    s.id = QStringLiteral("xtream-series-42");
    s.title = QStringLiteral("The Long Road");
    s.kind = MediaKind::series;
    s.origin = MediaOrigin::iptvXtream;
    s.sourceId = kSource;
    s.streamId = QStringLiteral("42");
    s.group = QStringLiteral("Drama");
    const MediaItem series(std::move(s));

    QList<MediaItem> catalogue;
    catalogue.reserve(kCatalogue + 1);
    for (int i = 0; i < kCatalogue; ++i)
        catalogue.append(film(i));
    catalogue.append(series);
    lib.setCatalog(std::move(catalogue));

    QList<SeriesEpisode> episodes;
    QList<SeriesSeasonDetails> seasons;
    for (int season = 1; season <= kSeasons; ++season) {
        QList<SeriesEpisodeDetails> rows;
        for (int n = 1; n <= kPerSeason; ++n) {
            const SeriesEpisode e = episodeOf(season, n);
            episodes.append(e);
            rows.append(SeriesEpisodeDetails({.id = e.id(),
                                              .episodeNumber = n,
                                              .seasonNumber = season,
                                              .title = e.title(),
                                              .plot = e.plot(),
                                              .thumbnailUrl = e.thumbnailUrl()}));
        }
        seasons.append(SeriesSeasonDetails({.seasonNumber = season,
                                            .name = QStringLiteral("Season ") + QString::number(season),
                                            .episodes = rows}));
    }
    // The series' details are cached, as after its page was opened once.
    lib.details().cache().setDetailsCache(DetailsMap{
        {series.id(), MediaDetails({.id = series.id(), .title = series.title(), .seasons = seasons})}});

    EpisodePlayback& playback = lib.details().episodes();
    bench::Runs ours, hand;
    qsizetype made = 0;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        for (const SeriesEpisode& e : episodes)
            made += playback.episodeMediaItem(e, series).has_value();
        ours.values.push_back(double(t.nsecsElapsed()) / 1e3 / double(episodes.size()));
        t.restart();
        for (const SeriesEpisode& e : episodes)
            made += byHand(e, series).id().size() > 0;
        hand.values.push_back(double(t.nsecsElapsed()) / 1e3 / double(episodes.size()));
    }
    std::printf("series of %lld episodes on an Xtream source, catalogue of %d titles, %lld items made\n",
                static_cast<long long>(episodes.size()), kCatalogue, static_cast<long long>(made));
    std::printf("episodeMediaItem per call (%zu runs, figures in us)\n", ours.values.size());
    bench::printRuns("ours", ours, "us");
    bench::printRuns("the item built by hand", hand, "us");
    std::printf("  ours median %.2f us (limit <= %.0f us): %s; ours / by hand %.2f\n", ours.median(),
                kLimitMicros, ours.median() <= kLimitMicros ? "met" : "missed",
                ours.median() / hand.median());
    runOnLoop(lib.dispose());
    return 0;
}
