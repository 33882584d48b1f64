#pragma once

// The Trakt member of the metadata enrichers: finds a title by a forced Trakt id, its TMDB id,
// its IMDb id, else by its cleaned title (shows or films first as its kind suggests), and maps
// Trakt's document and people onto the details: creators and directors first, then the cast.
// Episode art is one season's. The credentials are read at every call; without the user's own
// client id it is unavailable and asks nothing.

#include "models/trakt_credentials.h"
#include "services/metadata/metadata_enricher.h"
#include "services/trackers/trakt/trakt_client.h"

#include <functional>
#include <memory>

namespace zelv {

class TraktTitleEnricher final : public TraktEnricher {
public:
    using Credentials = std::function<TraktCredentials()>;

    TraktTitleEnricher(std::shared_ptr<TraktClient> trakt, Credentials credentials,
                       const Clock& clock = Clock::system());

    bool available() const override { return true; }
    bool isAvailable() const override;
    QCoro::Task<std::optional<MediaDetails>> enrich(MediaItem item, std::optional<QString> forceExternalId,
                                                    std::optional<QString> forceType) override;
    QCoro::Task<QList<MetadataSearchHit>> search(QString query) override;
    QCoro::Task<QList<SeasonEpisodeArt>> fetchEpisodeArt(QString traktId, int64_t season) override;

    // The maps, for the tests: each throws JsonFormatError for a member of another kind.
    static MediaDetails mapDetails(const JsonObject& document, const QString& kind, const QString& itemId,
                                   const std::optional<JsonObject>& people, DateTime now);
    static QList<SeasonEpisodeArt> mapEpisodes(const QList<OwnedJsonObject>& episodes, int64_t season);
    // The first picture of an image list: an http(s) address, or a bare host and path made https.
    static std::optional<QString> imageUrl(const std::optional<JsonObject>& images, std::string_view key);
    static std::optional<QString> youtubeKey(const std::optional<QString>& text);

private:
    TraktCredentials credentials() const;
    QCoro::Task<std::optional<MediaDetails>> mapFetched(TraktCredentials credentials,
                                                        OwnedJsonObject document, QString id, QString kind,
                                                        QString itemId);
    QCoro::Task<std::optional<MediaDetails>> fetchByTraktId(TraktCredentials credentials, QString id,
                                                            QString itemId, bool show);
    QCoro::Task<std::optional<MediaDetails>> detailsFromSearchHits(TraktCredentials credentials,
                                                                   QList<OwnedJsonObject> results,
                                                                   QString itemId, bool show);

    std::shared_ptr<TraktClient> m_trakt;
    Credentials m_credentials;
    const Clock& m_clock;
};

} // namespace zelv
