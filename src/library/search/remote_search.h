#pragma once

// The remote half of every search: the custom catalogues, then the media servers, asked one
// after the other, and the hits gathered so far go to the caller as they come. A newer search
// makes an older one stale: it stops at its next check and publishes, saves and notifies nothing.

#include "foundation/background/request_context.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "services/media_servers/media_server_client.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelv {

class LibraryProvider;

class RemoteSearch {
public:
    // How long one catalogue's search or one media server's browse is waited for.
    static constexpr std::chrono::milliseconds kSourceTimeout{8000};
    // Hits asked of one source by the search screen.
    static constexpr int kRemoteSearchLimit = 40;

    explicit RemoteSearch(LibraryProvider& lib);
    ~RemoteSearch();

    // Jellyfin, Emby and Plex sources, and custom catalogues with a catalogue address.
    static bool sourceSupportsRemoteSearch(const IptvSource& source);
    // Some enabled source can search.
    bool hasRemoteSearchTargets() const;
    // The enabled sources a search with this source filter asks, in the library's order.
    QList<IptvSource> remoteSearchTargets(const std::optional<QString>& sourceId) const;

    // The catalogues' hits, then the media servers', each id once; only the newest search
    // publishes, saves and notifies.
    QCoro::Task<QList<MediaItem>> searchRemoteSources(QString query,
                                                      std::function<void(QList<MediaItem>)> onPartial,
                                                      std::optional<QString> sourceId);
    int remoteSearchGeneration() const { return m_generation; }
    // The line the last finished search logged (a slow one only reaches the log).
    const QString& lastRemoteSearchLine() const { return m_lastLine; }
    // One search page of a media server: the source's client and signed-in session, 40 titles
    // over every library; the empty page for an unknown source id.
    QCoro::Task<MediaServerPage> browseMediaServer(QString query, QString sourceId);
    // The editions of a search hit: its entry in the screen's search families when it has one,
    // else the catalogue's own variants.
    QList<MediaItem> vodVariantsForSearch(const MediaItem& item,
                                          const QHash<QString, QList<MediaItem>>& searchFamilies);

    // ---- custom catalogues ----
    struct CatalogSearchOptions {
        // None means always current; asked before each catalogue and publication, after each
        // answer, and before saving.
        std::function<bool()> isCurrent{};
        std::function<void(QList<MediaItem>)> onPartial{};
        std::optional<QString> sourceId{};
        bool invalidateVariants = true;
        bool notify = true;
        bool persist = true;
        // Page films and series go into the on-demand cache as refreshed items; off, they are
        // only remembered.
        bool touchVod = true;
        // The context of the interactive work the search runs in, for its catalogue requests.
        std::optional<RequestContext> context{};
    };
    // Enabled, of type custom, with a root address that is no app asset and no local file.
    static bool isSearchableCatalog(const IptvSource& source);
    // The catalogue announced a search of its own.
    static bool advertisesSearch(const IptvSource& source);
    // The eligible catalogues' hits, one catalogue after the other, each id once. A catalogue
    // with a search of its own is asked (at most 8 s) and its page merged into the library; one
    // without, or whose search failed, answers from its cached titles.
    QCoro::Task<QList<MediaItem>> searchRemoteCatalogs(QString query, int limit,
                                                       CatalogSearchOptions options);
    // The catalogue's titles, then the on-demand cache's, of one source, not live, whose search
    // text holds every word of the query in the one search folding ("amelie" finds "Amélie",
    // Cyrillic titles by their own words); a query without words matches nothing.
    QList<MediaItem> searchCachedCustomCatalogTitles(int limit, const QString& query,
                                                     const QString& sourceId) const;
    // Catalogues already warned about because their search answered 404.
    const QSet<QString>& warnedCatalogSearch404() const { return m_warnCatalogSearch404Once; }

private:
    LibraryProvider& m_lib;
    int m_generation = 0;
    QSet<QString> m_warnCatalogSearch404Once;
    QString m_lastLine;
};

} // namespace zelv
