#include "services/metadata/metadata_enricher.h"

namespace zelv {

namespace {

QCoro::Task<std::optional<MediaDetails>> noMatch() {
    co_return std::nullopt;
}

QCoro::Task<QList<MetadataSearchHit>> noHits() {
    co_return QList<MetadataSearchHit>{};
}

QCoro::Task<QList<SeasonEpisodeArt>> noArt() {
    co_return QList<SeasonEpisodeArt>{};
}

} // namespace

QCoro::Task<std::optional<MediaDetails>> UnavailableTmdbEnricher::enrich(MediaItem, std::optional<QString>,
                                                                         std::optional<QString>) {
    return noMatch();
}

QCoro::Task<QList<MetadataSearchHit>> UnavailableTmdbEnricher::search(QString) {
    return noHits();
}

QCoro::Task<std::optional<MediaDetails>> UnavailableSimklEnricher::enrich(MediaItem, std::optional<QString>,
                                                                          std::optional<QString>) {
    return noMatch();
}

QCoro::Task<QList<MetadataSearchHit>> UnavailableSimklEnricher::search(QString) {
    return noHits();
}

QCoro::Task<QList<SeasonEpisodeArt>> UnavailableSimklEnricher::fetchEpisodeArt(QString, bool) {
    return noArt();
}

QCoro::Task<std::optional<MediaDetails>> UnavailableTraktEnricher::enrich(MediaItem, std::optional<QString>,
                                                                          std::optional<QString>) {
    return noMatch();
}

QCoro::Task<QList<MetadataSearchHit>> UnavailableTraktEnricher::search(QString) {
    return noHits();
}

QCoro::Task<QList<SeasonEpisodeArt>> UnavailableTraktEnricher::fetchEpisodeArt(QString, int64_t) {
    return noArt();
}

} // namespace zelv
