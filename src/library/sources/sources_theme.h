#pragma once

// The sources of the library: the list and its store, adds, probes, edits, enable, order,
// removal, labels, colours, export and import, healing, network URLs, torrents, the Plex
// account and the media-server sessions.

#include "foundation/network/http_headers.h"
#include "ingest/rules/source_colors.h"
#include "library/sources/library_sources.h"
#include "models/iptv_source.h"
#include "models/media_item.h"
#include "services/media_servers/media_server_client.h"
#include "storage/stores/sources_export.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

class LibraryProvider;
struct LibraryContext;
class ParentalLockProvider;

class SourcesTheme final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int sourcesRevision READ sourcesRevision NOTIFY sourcesChanged)
    Q_PROPERTY(int sourceLabelsRevision READ sourceLabelsRevision NOTIFY sourceLabelsChanged)

public:
    SourcesTheme(LibraryContext& ctx, LibraryProvider& lib);

    // ---- the list ----
    const QList<IptvSource>& sources() const { return m_sources; }
    // Installs a new list; every install is a new list identity (sourcesListStamp).
    void setSources(QList<IptvSource> sources);
    std::optional<IptvSource> sourceById(const QString& id) const;
    int64_t sourcesListStamp() const { return m_sourcesListStamp; }
    // Reads the stored list. An unreadable one keeps the list in memory and marks it unreadable:
    // adds, edits, removals and pruning then refuse, so no save can overwrite what is stored.
    QCoro::Task<> loadSourcesFromStore();
    bool sourcesUnreadable() const { return m_sourcesUnreadable; }
    // The stored list could not be read (the start-up keeps what memory holds).
    void markSourcesUnreadable() { m_sourcesUnreadable = true; }

    // ---- sources: download, stream URLs, labels, healing ----
    // The raw bytes of a playlist (a local file or an http(s) URL), within the download limits.
    // onProgress receives the bytes received so far.
    QCoro::Task<QByteArray> loadM3uPlaylistBytes(QString location,
                                                 std::function<void(int64_t)> onProgress = {});
    const PlaylistDownloadLimits& playlistDownloadLimits() const { return m_playlistLimits; }
    void setPlaylistDownloadLimits(PlaylistDownloadLimits limits);

    // The play URL with the Xtream account put back, only for the source's own hosts.
    QString resolveXtreamStreamUrl(const MediaItem& item) const;
    // The Stalker play link of an item; fails when its source is gone or is no Stalker portal.
    QCoro::Task<QString> resolveStalkerStreamUrl(MediaItem item);
    // The advertising tag of the item, else of its source; only http(s) URLs with a host.
    std::optional<QString> vastUrlFor(const MediaItem& item) const;
    // The caption naming the item's source; never empty.
    QString sourceLabelFor(const MediaItem& item);
    // The same with the episode a series resumes at (the history theme's answer).
    QString sourceLabelFor(const MediaItem& item, const std::optional<MediaItem>& resumeEpisode);
    std::optional<QString> resolvedSourceDisplayName(const QString& sourceId);
    std::optional<QString> hostLabelForSourceId(const QString& sourceId) const;
    void ensureSourceNameIndex();
    void dropSourceNameIndex() { m_sourceIndexStamp.reset(); }
    const QHash<QString, std::optional<QString>>& sourceColorById() {
        ensureSourceNameIndex();
        return m_sourceColorById;
    }
    // The source recovered from the catalogue for an item whose source id does not resolve;
    // builds the recovery index on the loop when it is not ready (for callers that need the
    // answer now).
    std::optional<QString> recoveredSourceIdFor(const MediaItem& item) const;
    // True when recoveredSourceIdFor answers without walking a large catalogue on the loop;
    // else starts building the recovery index on a worker (once per catalogue and list), which
    // then bumps sourceLabelsRevision and notifies.
    bool ensureRecoveryIndexOffLoop();
    // The recovery index of the current catalogue and list, built on a worker when not ready.
    QCoro::Task<QHash<QString, QString>> recoveryIndexOffLoop();
    // Catalogues up to this size build it on the loop at once (a few milliseconds).
    static constexpr qsizetype kRecoveryIndexLoopItems = 2000;
    std::optional<QString> soleSourceIdForOrigin(MediaOrigin origin) const;
    // The item's play URL, else (a series) its resume episode's.
    QString playUrlForSourceLabel(const MediaItem& item, const std::optional<MediaItem>& resumeEpisode) const;
    std::optional<QString> guessCustomCatalogSourceIdFromPlayUrl(const QString& playUrl) const;

    // A sync's write for a source that is gone (or a disposed library) throws SourceRemovedDuringSync.
    void requireSourceForWrite(const QString& sourceId) const;
    // Drops the data of sources that no longer exist (nothing while the list is unreadable).
    QCoro::Task<> pruneUnknownSourceCaches();
    // Re-attaches history and my-list items whose source is gone; true when either changed.
    QCoro::Task<bool> healOrphanedSourceIds();
    // Films and series of the source in the on-demand cache, else the fallback.
    int64_t vodCountForSource(const QString& sourceId, int64_t fallback) const;

    // ---- sources: adds, probes, edits, removal ----

    // Logs in with the Xtream client; answers the base URL that answered (the given one when
    // the answer names none).
    QCoro::Task<QString> xtreamLoginBase(IptvSource source);
    QCoro::Task<IptvSource> addXtreamSource(QString serverUrl, std::optional<QString> alternateServerUrl,
                                            QString name, QString username, QString password,
                                            SourceAddOptions options = {});
    QCoro::Task<IptvSource> addM3uSource(QString name, QString playlistUrl, SourceAddOptions options = {});
    QCoro::Task<IptvSource> addStalkerSource(QString mac, QString name, QString portalUrl,
                                             std::optional<QString> password, SourceAddOptions options = {});
    QCoro::Task<IptvSource> addCustomCatalogSource(QString location, QString name,
                                                   std::optional<QString> authToken = std::nullopt);
    QCoro::Task<IptvSource> addXmltvSource(QString location, QString name);
    QCoro::Task<IptvSource> addMediaServerSource(QString name, QString password, QString serverUrl,
                                                 IptvSourceType type, MediaServerAddOptions options = {});
    // Stores the source, replacing a stored one with the same dedupe key; answers it as stored.
    QCoro::Task<IptvSource> upsertSourceByDedupe(IptvSource source, QString reason);
    void kickSoftSyncAfterHomeReady(const QString& sourceId, const QString& reason);
    QStringList deferredAddSoftSyncIds() const { return m_deferredAddSoftSyncIds; }

    QCoro::Task<> probeM3uPlaylist(QString location, bool acceptExport);
    QCoro::Task<> probeCatalogLocation(QString location, std::optional<QString> token);
    QCoro::Task<> probeEpgLocation(QString location);
    QCoro::Task<ProbeAnswer> probeRemoteUrl(QString url, HttpHeaders headers = {});
    static bool peekLooksLikeM3uPlaylist(const QString& text);
    static void assertM3uContent(const QString& text);
    static void assertCatalogContent(const QString& text);
    static void assertEpgContent(const QByteArray& bytes, const QString& location);

    QCoro::Task<> updateSourceDetails(QString name, QString sourceId, SourceEdit edit = {});
    QCoro::Task<> setSourceEnabled(QString sourceId, bool enabled);
    QCoro::Task<> reorderSources(int from, int to);
    QCoro::Task<> moveSourceEarlier(QString sourceId);
    QCoro::Task<> moveSourceLater(QString sourceId);
    QCoro::Task<> renameSource(QString sourceId, QString name);
    // Everything of the source goes; the saves after the list's run together, and a failing
    // one is rethrown after the rest (a secret the keyring keeps is deleted at the next start).
    QCoro::Task<> removeSource(QString sourceId);
    // Deletes the secrets of removed sources that the keyring refused before.
    QCoro::Task<> retryPendingSecretDeletes();
    int sourcesRevision() const { return m_sourcesRevision; }
    int sourceLabelsRevision() const { return m_sourceLabelsRevision; }
    // The sources whose remaining titles were all paged in (stored).
    QSet<QString>& deepSyncedSourceIds() { return m_deepSyncedSourceIds; }

    // ---- network URLs, torrents, Plex account, transfer, colours, visibility ----
    // network_urls.cpp: what a pasted URL or path becomes (a torrent, a playlist, a catalogue, a
    // radio station or a plain URL item), torrents, the torrent privacy tip, the Plex account.
    QCoro::Task<> addNetworkUrl(QString name, QString url);
    // Fails with "Magnet link or .torrent path is required" for a blank link.
    QCoro::Task<MediaItem> addTorrent(QString link, QString name = {});
    // An audio-only live item in front of the local media, saved at once.
    QCoro::Task<MediaItem> addLocalRadioStation(QString name, QString url,
                                                QString subtitle = QStringLiteral("Radio"));
    // Saves the local media now, and once more when it changed during the save.
    QCoro::Task<> persistLocalMediaNow();
    void cancelPendingLocalMediaPersist();
    // Clears the item's history tombstones, puts it in front of the local media and saves now.
    QCoro::Task<> prependLocalMediaNow(MediaItem item);
    int localMediaRevision() const { return m_localMediaRevision; }
    // True: go on with the torrent; false: the user went to the network settings instead.
    QCoro::Task<bool> maybePromptTorrentVpnTip();
    QCoro::Task<> markTorrentVpnTipSeen();
    bool torrentVpnTipSeen() const { return m_torrentVpnTipSeen; }
    // The stored flag, as the start-up read it.
    void setTorrentVpnTipSeen(bool seen) { m_torrentVpnTipSeen = seen; }
    // The privacy tip dialog of the application state; none until it registers one.
    std::function<QCoro::Task<bool>()> torrentVpnTipPrompt{};
    QCoro::Task<PlexPinRequest> beginPlexSignIn();
    QCoro::Task<QString> completePlexSignIn(PlexPinRequest pin, std::function<bool()> cancelled,
                                            std::shared_ptr<PlexAuthWake> wake);
    QCoro::Task<QList<PlexServerResource>> listPlexServers(QString accountToken);
    QCoro::Task<IptvSource> addPlexServerFromAccount(QString accountToken, PlexServerResource server,
                                                     PlexAccountSourceOptions options = {});
    QCoro::Task<> updatePlexServerFromAccount(QString accountToken, PlexServerResource server,
                                              QString sourceId, PlexAccountSourceOptions options = {});
    QCoro::Task<IptvSource> addPlexFastLiveFromAccount(QString accountToken,
                                                       PlexAccountSourceOptions options = {});
    // The HTTPS base of Plex's cloud programme guide, the server of the free live TV source.
    QString plexFastLiveBaseUrl = QStringLiteral("https://epg.provider.plex.tv");

    // source_transfer.cpp: export and import of the source list, the demo catalogue, colours.
    static inline const QString kDemoSourceId = QStringLiteral("demo-open-movies");
    QCoro::Task<SourcesExportDocument>
    buildSourcesExport(SourcesSecretsMode mode, std::optional<QString> passphrase = std::nullopt,
                       std::optional<QSet<QString>> sourceIds = std::nullopt);
    // Answers the number of sources after the import. Fails before changing anything when the
    // document can't be opened or the stored list is unreadable.
    QCoro::Task<int> importSourcesDocument(SourcesExportDocument document, SourcesImportMode mode,
                                           std::optional<QString> passphrase = std::nullopt);
    QCoro::Task<> loadDemoCatalog();
    QCoro::Task<> setSourceColor(QString sourceId, std::optional<QString> color);
    std::optional<SourceColor> colorForSourceId(const std::optional<QString>& sourceId);
    std::optional<SourceColor> sourceColorFor(const MediaItem& item);
    // The same with the other themes' answers: a tracker-list shell has no source colour, nor a
    // film or series family carried by two or more sources.
    std::optional<SourceColor> sourceColorFor(const MediaItem& item, bool trackerListShell,
                                              int familySources);

    // source_visibility.cpp: the per-source tests every list applies. "__local__" marks items of no
    // source (files, URLs, radio, torrents).
    static inline const QString kLocalSourceId = QStringLiteral("__local__");
    bool isSourceContentVisible(const std::optional<QString>& sourceId) const;
    bool isSourceVodContentVisible(const std::optional<QString>& sourceId) const;
    bool isListedVodSourceVisible(const std::optional<QString>& sourceId) const;
    QList<IptvSource> parentalVisibleSources() const;
    // Attached by the application state; none: nothing is hidden.
    std::shared_ptr<ParentalLockProvider> parentalLock{};
    // Set once the stored sources are known; until then removed sources' items are not hidden.
    bool sourceListLoaded() const { return m_sourceListLoaded; }
    void markSourceListLoaded() {
        if (m_sourceListLoaded) return;
        m_sourceListLoaded = true;
        Q_EMIT sourceListRead();
    }

    // ---- media-server sessions ----
    MediaServerClient& clientFor(IptvSourceType type) const;
    QCoro::Task<MediaServerSession> sessionFor(IptvSource source);
    QCoro::Task<MediaServerSession> plexSessionFor(IptvSource source);
    QCoro::Task<std::optional<IptvSource>> refreshPlexConnections(IptvSource source);
    QCoro::Task<QString> plexClientIdentifier();
    static bool isVideoMediaServerLibrary(const std::optional<QString>& collectionType);
    const QHash<QString, MediaServerSession>& mediaServerSessions() const { return m_mediaServerSessions; }
    void dropMediaServerSession(const QString& sourceId) { m_mediaServerSessions.remove(sourceId); }
    void clearMediaServerSessions() { m_mediaServerSessions.clear(); }
    // The media-server stream URL of an item (none without one).
    QCoro::Task<std::optional<QString>> resolveServerStreamUrl(MediaItem item);
    // The record a sync stores at its end (in place in the list, saved).
    void storeSourceRecord(const IptvSource& record);
    // The sources list changed (its identity or a revision).
    void bumpSourcesRevision();
    void bumpSourceLabelsRevision();

Q_SIGNALS:
    void sourcesChanged();
    void sourceLabelsChanged();
    // The stored list was read for the first time, or found unreadable: work that waits for it
    // (the on-demand hydrate) goes on.
    void sourceListRead();

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QList<IptvSource> m_sources;
    int64_t m_sourcesListStamp = 0;
    bool m_sourcesUnreadable = false;
    PlaylistDownloadLimits m_playlistLimits;
    QHash<QString, QString> m_sourceNameById;
    QHash<QString, std::optional<QString>> m_sourceColorById;
    std::optional<int64_t> m_sourceIndexStamp; // the list the index was built from
    // Catalogue keys (item, stream and series ids) to the one source that has them ("" when
    // several do), for labels of items whose source id does not resolve.
    mutable QHash<QString, QString> m_recoveryIndex;
    mutable QSet<QString> m_recoveryKnownIds; // ids of m_sources, as of m_recoveryKnownStamp
    mutable std::optional<int64_t> m_recoveryKnownStamp;
    mutable std::optional<std::pair<int64_t, int64_t>> m_recoveryIndexStamp; // catalogue, sources
    std::optional<std::pair<int64_t, int64_t>> m_recoveryIndexBuilding;      // the build on a worker
    void refreshRecoveryKnownIds() const;
    QCoro::Task<> buildRecoveryIndexOffLoop(std::pair<int64_t, int64_t> stamp, QList<MediaItem> catalog,
                                            QSet<QString> known);
    QStringList m_deferredAddSoftSyncIds;
    bool m_deferredAddSoftSyncFlushing = false;
    int m_sourcesRevision = 0;
    int m_sourceLabelsRevision = 0;
    QSet<QString> m_deepSyncedSourceIds;
    // True when the keyring let go of the source's secrets; a refusal is logged with failure.
    QCoro::Task<bool> tryDeleteSourceSecrets(QString sourceId, QString failure);
    QCoro::Task<> deleteRemovedSourceSecrets(QString sourceId);
    QHash<QString, MediaServerSession> m_mediaServerSessions;
    std::optional<QString> m_plexClientId;
    // Network URLs, torrents, transfer and visibility.
    bool m_torrentVpnTipSeen = false;
    int m_localMediaRevision = 0;
    bool m_sourceListLoaded = false;
    QCoro::Task<bool> tryRouteNetworkUrlByContent(QString name, QString url);
    QCoro::Task<> flushDeferredAddSoftSync();
    void startSync(const QString& sourceId, const QString& reason);
    QCoro::Task<> saveSourcesOrRestore(QList<IptvSource> previous);
    // The steps of updateSourceDetails, in order: the new record's fields, the probe or login of
    // its kind, the install and save, the session and paging state, then the sync.
    struct DetailsEdit;
    std::shared_ptr<DetailsEdit> beginDetailsEdit(const QString& name, const IptvSource& stored,
                                                  SourceEdit edit);
    QCoro::Task<> editM3uDetails(std::shared_ptr<DetailsEdit> e);
    QCoro::Task<> editXtreamDetails(std::shared_ptr<DetailsEdit> e);
    QCoro::Task<> editStalkerDetails(std::shared_ptr<DetailsEdit> e);
    QCoro::Task<> editCustomCatalogDetails(std::shared_ptr<DetailsEdit> e);
    QCoro::Task<> editXmltvDetails(std::shared_ptr<DetailsEdit> e);
    QCoro::Task<> editMediaServerDetails(std::shared_ptr<DetailsEdit> e);
    QCoro::Task<> installEditedSource(QString sourceId, std::shared_ptr<DetailsEdit> e);
    QCoro::Task<> keepEditedSourceSession(QString sourceId, std::shared_ptr<DetailsEdit> e);
    QCoro::Task<> forgetEditedSourceDeepSync(QString sourceId);
    QCoro::Task<> syncEditedSource(QString sourceId, IptvSourceType type);
    void requireReadableSources() const;
    QCoro::Task<std::optional<MediaServerSession>> loginMediaServer(IptvSource source);
};

} // namespace zelv
