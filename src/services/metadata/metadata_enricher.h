#pragma once

// The metadata providers as the library calls them: each finds a title's details by its ids or
// its cleaned title, and searches titles for the manual match. Simkl and Trakt also give a
// series' episode art. Until the providers' clients exist the program gets the unavailable
// forms: never available, no match, no hits, no art; none of them throws.

#include "models/media_details.h"
#include "models/media_item.h"
#include "models/metadata/metadata_search_hit.h"
#include "models/metadata/season_episode_art.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelv {

class MetadataEnricher : public ServiceAvailability {
public:
    // The provider's credentials allow requests.
    virtual bool isAvailable() const = 0;
    // The item's details, or none when nothing matches. A forced id and type (the user's manual
    // match) replace the search. May fail on a request error.
    virtual QCoro::Task<std::optional<MediaDetails>>
    enrich(MediaItem item, std::optional<QString> forceExternalId, std::optional<QString> forceType) = 0;
    // May fail on a request error.
    virtual QCoro::Task<QList<MetadataSearchHit>> search(QString query) = 0;
};

class TmdbEnricher : public MetadataEnricher {};

class SimklEnricher : public MetadataEnricher {
public:
    // Every episode of the series in the device language; empty for a blank id. A network
    // failure, time-out or 5xx answer throws (a NetworkError), so it can be asked again later.
    virtual QCoro::Task<QList<SeasonEpisodeArt>> fetchEpisodeArt(QString simklId, bool anime) = 0;
};

class TraktEnricher : public MetadataEnricher {
public:
    // One season's episodes; empty for a blank id. Fails as SimklEnricher::fetchEpisodeArt.
    virtual QCoro::Task<QList<SeasonEpisodeArt>> fetchEpisodeArt(QString traktId, int64_t season) = 0;
};

class UnavailableTmdbEnricher final : public TmdbEnricher {
public:
    bool available() const override { return false; }
    bool isAvailable() const override { return false; }
    QCoro::Task<std::optional<MediaDetails>> enrich(MediaItem item, std::optional<QString> forceExternalId,
                                                    std::optional<QString> forceType) override;
    QCoro::Task<QList<MetadataSearchHit>> search(QString query) override;
};

class UnavailableSimklEnricher final : public SimklEnricher {
public:
    bool available() const override { return false; }
    bool isAvailable() const override { return false; }
    QCoro::Task<std::optional<MediaDetails>> enrich(MediaItem item, std::optional<QString> forceExternalId,
                                                    std::optional<QString> forceType) override;
    QCoro::Task<QList<MetadataSearchHit>> search(QString query) override;
    QCoro::Task<QList<SeasonEpisodeArt>> fetchEpisodeArt(QString simklId, bool anime) override;
};

class UnavailableTraktEnricher final : public TraktEnricher {
public:
    bool available() const override { return false; }
    bool isAvailable() const override { return false; }
    QCoro::Task<std::optional<MediaDetails>> enrich(MediaItem item, std::optional<QString> forceExternalId,
                                                    std::optional<QString> forceType) override;
    QCoro::Task<QList<MetadataSearchHit>> search(QString query) override;
    QCoro::Task<QList<SeasonEpisodeArt>> fetchEpisodeArt(QString traktId, int64_t season) override;
};

} // namespace zelv
