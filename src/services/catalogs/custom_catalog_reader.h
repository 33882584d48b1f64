#pragma once

// The custom catalogue document as rows, details and the document's own facts. One reader
// reads one document or one query answer at a time: it holds the parse context (the profile,
// the named-source gates, the inherited play headers) that the entry readers consult.
//
// Entries without an id get an id derived from what they are (source, named source, kind,
// title, year), never a random one, so favourites and history keep them after every sync. A
// wrong-typed value inside one entry, variant, track, segment, cast member, season or episode
// drops that element alone (logged with its position); only the document's own keys refuse the
// whole document. A downloaded catalogue keeps only web addresses (and magnet links to play):
// local paths and files come only from a catalogue file the user opened.

#include "ingest/plans/vod_ingest_plan.h"
#include "models/header_map.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/series_season_details.h"
#include "services/catalogs/catalog_client_gate.h"
#include "services/catalogs/custom_catalog_client.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace zelv {

class JsonDocument;
class JsonObject;
class JsonValue;
class VodIngestPlanBuilder;

// The films and series go into an ingest plan; the other rows stay.
CustomCatalogParseResult packCustomCatalogVod(CustomCatalogParseResult result, const QString& sourceId);

// A catalogue entry's guide URL: the first guide key holding a non-blank text, trimmed.
std::optional<QString> catalogEpgUrlFromJson(const JsonObject& document);

// Popularity as given, else 1 / rank.
std::optional<double> parseCatalogItemPopularity(const JsonObject& entry);

class CustomCatalogReader {
public:
    struct ParsedEntry {
        QList<MediaItem> rows{};
        QMap<QString, MediaDetails> details{};
    };

    explicit CustomCatalogReader(std::optional<CatalogClientProfile> profile = std::nullopt,
                                 bool allowLocalPaths = false);

    // A whole document. Throws JsonFormatError for text that is no JSON or a document of the
    // wrong shape, and the two gate refusals.
    CustomCatalogParseResult parse(std::string_view utf8, const std::optional<QString>& appVersion,
                                   const std::optional<CatalogClientProfile>& profile,
                                   const QString& sourceId);
    // The same with the films and series packed into the ingest plan as they are read (as
    // packCustomCatalogVod would pack them), for a large document: no list of all their rows is
    // ever held, and the bytes are let go once the document's tree is built.
    CustomCatalogParseResult parsePacked(QByteArray utf8, const std::optional<QString>& appVersion,
                                         const std::optional<CatalogClientProfile>& profile,
                                         const QString& sourceId);

    // Sets the parse context for an answer read piece by piece.
    void beginParse(QMap<QString, CatalogClientGate> gates, std::optional<CatalogClientProfile> profile,
                    HeaderMap inheritPlayHeaders);
    // None when the entry is passed over; a wrong-typed value throws.
    std::optional<ParsedEntry> parseItem(const JsonObject& entry, const QString& sourceId);
    QList<SeriesSeasonDetails>
    parseSeasons(const JsonValue& value, const QString& seriesId,
                 const std::optional<HeaderMap>& inheritPlayHeaders = std::nullopt);
    QList<SeriesEpisodeDetails>
    parseEpisodeList(const JsonValue& list, int64_t defaultSeason, const QString& seriesId,
                     const std::optional<HeaderMap>& inheritPlayHeaders = std::nullopt);
    bool entryAllowed(const JsonObject& object, const std::optional<QString>& playUrl,
                      const std::optional<QString>& inheritSourceKey) const;

    // Episodes given as entries of their own become the seasons of their series, unless it has some.
    static void attachSiblingEpisodes(const QList<MediaItem>& rows, QMap<QString, MediaDetails>& details);
    // The same over the rows that name a series, the series row found by its id or stream id.
    static void
    attachSiblingEpisodes(const QList<MediaItem>& rows, QMap<QString, MediaDetails>& details,
                          const std::function<std::optional<MediaItem>(const QString&)>& seriesRowFor);

    const HeaderMap& inheritedPlayHeaders() const { return m_inherit; }
    // The named sources of the last document parsed, with their gates.
    const QList<CatalogNamedSourceGate>& namedSources() const { return m_namedSources; }

private:
    CustomCatalogParseResult parseDocument(JsonDocument doc, const std::optional<QString>& appVersion,
                                           const std::optional<CatalogClientProfile>& profile,
                                           const QString& sourceId, VodIngestPlanBuilder* plan);
    QString derivedEntryId(const QString& sourceId, const std::optional<QString>& sourceKey, MediaKind kind,
                           const QString& title, const std::optional<int64_t>& year);
    QString uniqueEpisodeId(const QString& id);
    std::optional<QString> webOrLocalArt(const std::optional<QString>& url) const;
    bool playableUrl(const QString& url) const;

    std::optional<CatalogClientProfile> m_profile;
    bool m_allowLocalPaths = false;
    std::optional<CatalogClientProfile> m_parseProfile;
    QMap<QString, CatalogClientGate> m_gates;
    HeaderMap m_inherit;
    QList<CatalogNamedSourceGate> m_namedSources;
    QHash<uint64_t, int> m_idCounts;
    QHash<QString, int> m_episodeIdCounts;
};

} // namespace zelv
