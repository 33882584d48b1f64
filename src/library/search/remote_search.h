#pragma once

// The remote half of every search: the custom catalogue and media-server sources that can
// search are asked one after the other, and the hits gathered so far go to the caller as they
// come. A newer search makes an older one stale: it stops before its next source.

#include "models/iptv_source.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class RemoteCatalogSearch;

class RemoteSearch {
public:
    explicit RemoteSearch(LibraryProvider& lib);
    ~RemoteSearch();

    // Jellyfin, Emby and Plex sources, and custom catalogues with a catalogue address.
    static bool sourceSupportsRemoteSearch(const IptvSource& source);
    // Some enabled source can search.
    bool hasRemoteSearchTargets() const;
    // The enabled sources a search with this source filter asks, in the library's order.
    QList<IptvSource> remoteSearchTargets(const std::optional<QString>& sourceId) const;

    QCoro::Task<QList<MediaItem>> searchRemoteSources(QString query,
                                                      std::function<void(QList<MediaItem>)> onPartial,
                                                      std::optional<QString> sourceId);
    int remoteSearchGeneration() const { return m_generation; }

    // ---- custom catalogues ----
    // Enabled, of type custom, with a root address that is no app asset and no local file.
    static bool isSearchableCatalog(const IptvSource& source);
    // The eligible catalogues' hits, one catalogue after the other, each id once; stops before
    // the next catalogue once isCurrent says no. Until the catalogue client can ask a
    // catalogue's own search, each catalogue answers from its cached titles.
    QCoro::Task<QList<MediaItem>> searchRemoteCatalogs(QString query, int limit,
                                                       std::function<bool()> isCurrent,
                                                       std::function<void(QList<MediaItem>)> onPartial,
                                                       std::optional<QString> sourceId);
    // The catalogue's titles, then the on-demand cache's, of one source, not live, whose search
    // text holds every word of the query in the one search folding ("amelie" finds "Amélie",
    // Cyrillic titles by their own words); a query without words matches nothing.
    QList<MediaItem> searchCachedCustomCatalogTitles(int limit, const QString& query,
                                                     const QString& sourceId) const;

    // The client that asks one media-server source (the unavailable one until the media-server
    // clients can search); custom catalogues are answered above.
    void setClient(std::shared_ptr<RemoteCatalogSearch> client);

private:
    LibraryProvider& m_lib;
    std::shared_ptr<RemoteCatalogSearch> m_client;
    int m_generation = 0;
};

} // namespace zelv
