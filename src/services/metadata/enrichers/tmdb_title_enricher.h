#pragma once

// The TMDB member of the metadata enrichers: finds a title by a forced id, its stored TMDB id,
// its IMDb or TVDB id, else by its cleaned title (and original title), films and series, with
// and without the guessed year, and fetches the best hit's details. The credentials are read at
// every call, so a key saved in the settings counts at once; the language is the device's.

#include "services/metadata/metadata_enricher.h"
#include "services/metadata/tmdb_client.h"

#include <functional>
#include <memory>

namespace zelv {

class TmdbTitleEnricher final : public TmdbEnricher {
public:
    using Credentials = std::function<TmdbCredentials()>;

    TmdbTitleEnricher(std::shared_ptr<TmdbClient> tmdb, Credentials credentials);

    bool isAvailable() const override;
    QCoro::Task<std::optional<MediaDetails>> enrich(MediaItem item, std::optional<QString> forceExternalId,
                                                    std::optional<QString> forceType) override;
    QCoro::Task<QList<MetadataSearchHit>> search(QString query) override;

    // Lower case with everything but a-z, 0-9, kana and CJK ideographs removed.
    static QString foldTitle(const QString& title);
    // A single hit; else the first whose folded title is the cleaned, then the original title's;
    // else the first.
    static TmdbSearchHit bestHit(const QList<TmdbSearchHit>& hits, const QString& cleaned,
                                 const std::optional<QString>& original);

private:
    TmdbCredentials credentials() const;
    QCoro::Task<QList<TmdbSearchHit>> searchWithFallback(TmdbCredentials credentials, QString language,
                                                         QString query, QString mediaType,
                                                         std::optional<int64_t> year);
    QCoro::Task<std::optional<MediaDetails>> fetch(TmdbCredentials credentials, int64_t id, bool series,
                                                   QString language, QString itemId);

    std::shared_ptr<TmdbClient> m_tmdb;
    Credentials m_credentials;
};

} // namespace zelv
