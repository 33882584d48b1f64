#pragma once

// The SIMKL member of the metadata enrichers: finds a title by a forced or stored SIMKL id, by
// its IMDb, TMDB and TVDB ids in one look-up, else by its cleaned title (anime, shows and films in
// the order its kind suggests), and maps SIMKL's detail document onto the details: plot, poster
// and fan art through the image proxy, rating (SIMKL's, else IMDb's), trailer, cast from the
// director, people and crew. Episode art covers a whole show. The credentials are read at every
// call; without a client id (the build's or the user's) it is unavailable and asks nothing.

#include "models/simkl_credentials.h"
#include "services/metadata/metadata_enricher.h"
#include "services/trackers/simkl/simkl_client.h"

#include <functional>
#include <memory>

namespace zelv {

class SimklTitleEnricher final : public SimklEnricher {
public:
    using Credentials = std::function<SimklCredentials()>;

    SimklTitleEnricher(std::shared_ptr<SimklClient> simkl, Credentials credentials,
                       const Clock& clock = Clock::system());

    bool available() const override { return true; }
    bool isAvailable() const override;
    QCoro::Task<std::optional<MediaDetails>> enrich(MediaItem item, std::optional<QString> forceExternalId,
                                                    std::optional<QString> forceType) override;
    QCoro::Task<QList<MetadataSearchHit>> search(QString query) override;
    QCoro::Task<QList<SeasonEpisodeArt>> fetchEpisodeArt(QString simklId, bool anime) override;

    // The maps, for the tests: each throws JsonFormatError for a member of another kind.
    static MediaDetails mapDetails(const JsonObject& document, const QString& kind, const QString& itemId,
                                   DateTime now);
    static QList<SeasonEpisodeArt> mapEpisodes(const QList<OwnedJsonObject>& episodes);
    // A YouTube key from a bare key or a watch, short or embed address.
    static std::optional<QString> youtubeKey(const std::optional<QString>& text);

private:
    SimklCredentials credentials() const;
    QCoro::Task<std::optional<MediaDetails>> fetchBySimklId(SimklCredentials credentials, QString id,
                                                            bool anime, QString language, QString itemId,
                                                            bool showLike);

    std::shared_ptr<SimklClient> m_simkl;
    Credentials m_credentials;
    const Clock& m_clock;
};

} // namespace zelv
