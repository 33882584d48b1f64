// What a pasted URL or path becomes: a torrent, an M3U playlist, a JSON catalogue, an internet
// radio station, or a plain URL item of the local media. Torrents, the torrent privacy tip and the
// Plex account flows (PIN sign-in, servers, the free live TV service) live here too.

#include "library/sources/sources_theme.h"

#include "base/log_hook.h"
#include "foundation/network/network_errors.h"
#include "ingest/iptv/freebox_streams.h"
#include "ingest/iptv/source_content_sniff.h"
#include "ingest/m3u/local_source_path.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/live/live_shelves.h"
#include "models/playback/audio_stream.h"
#include "models/playback/media_tags.h"
#include "models/torrents/torrent_links.h"
#include "services/media_servers/plex_service_settings.h"
#include "storage/stores/library_store.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace zelv {

namespace {

// As many bytes as a remote probe keeps, so local files and remote answers are judged by the same
// length of head.
constexpr int kSniffBytes = 4096;

QString newItemId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A name the user gave, else the fallback.
QString nameOr(const QString& name, const QString& fallback) {
    const QString t = name.trimmed();
    return t.isEmpty() ? fallback : t;
}

// A local file named by a "file:" URI or an absolute path.
std::optional<QString> localPathOf(const QString& location) {
    if (location.startsWith(u"file:", Qt::CaseInsensitive)) {
        // toLocalFile also undoes the percent escapes: "my%20list.m3u" becomes "my list.m3u".
        const QUrl url(location);
        if (url.isLocalFile()) return url.toLocalFile();
        return std::nullopt;
    }
    if (location.startsWith(u'/')) return location;
    return std::nullopt;
}

} // namespace

// ---- local media ----

void SourcesTheme::cancelPendingLocalMediaPersist() {
    // Callers write the list directly afterwards, which makes the pending write-behind needless.
    m_lib.forgetDirty(PersistTarget::localMedia);
}

QCoro::Task<> SourcesTheme::persistLocalMediaNow() {
    // The shared pointer keeps the writer alive during the write, and the token tells afterwards
    // whether the library still exists. After an await, m_lib may be touched only once the token
    // has been checked.
    const std::shared_ptr<LibraryPersistence> persistence = m_lib.persistence();
    LivenessToken alive = m_lib.livenessToken();
    // A snapshot that shares its data with the library's list. While it is held, a change to that
    // list has to detach into a new buffer, which is what the pointer comparison below detects.
    const QList<MediaItem> saved = m_lib.localMedia();
    try {
        co_await persistence->saveLocalMedia(saved);
    } catch (...) {
        // The item stays in memory; the write-behind tries again.
        if (alive) m_lib.schedulePersist(PersistTarget::localMedia);
        throw;
    }
    if (!alive) co_return;
    // An item added while the write ran is written too.
    if (m_lib.localMedia().constData() != saved.constData() || m_lib.localMedia().size() != saved.size())
        co_await persistence->saveLocalMedia(QList<MediaItem>(m_lib.localMedia()));
}

// The order matters. The tombstone is cleared while the item is still whole, since it is moved
// into the library afterwards. The revision and the list change without a suspension between them,
// so no other coroutine sees one without the other. The item must be in the list before the write,
// which takes its snapshot of that list.
QCoro::Task<> SourcesTheme::prependLocalMediaNow(MediaItem item) {
    co_await m_lib.history().clearHistoryTombstone(item.id(), item.playUrl());
    ++m_localMediaRevision;
    cancelPendingLocalMediaPersist();
    m_lib.prependLocalMedia(std::move(item));
    co_await persistLocalMediaNow();
    m_lib.notifyListeners();
}

// A blank name is replaced by a title derived from the address. The station is a live item of URL
// origin, marked as audio only by its tag.
QCoro::Task<MediaItem> SourcesTheme::addLocalRadioStation(QString name, QString url, QString subtitle) {
    const QString location = url.trimmed();
    MediaItem::Data d;
    d.id = newItemId();
    d.title = nameOr(name, LiveShelves::titleFromAudioUrl(location));
    d.playUrl = location;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::url;
    d.subtitle = subtitle;
    d.group = QStringLiteral("Radio");
    d.tags = withAudioOnlyTag({});
    const MediaItem item(std::move(d));
    // Passed as a copy, because the caller gets the same item back, with the same id.
    co_await prependLocalMediaNow(item);
    co_return item;
}

// ---- network URLs ----

QCoro::Task<> SourcesTheme::addNetworkUrl(QString name, QString url) {
    // The tests run in order and the first that fits decides. Torrents, playlists and audio are
    // recognised by the address alone; what is left is probed for its content, and an address that
    // nothing claims becomes a plain URL item.
    const QString location = url.trimmed();
    const QString givenName = name.trimmed();
    if (looksLikeTorrentPlayUrl(location)) {
        co_await addTorrent(url, name);
        co_return;
    }
    if (FreeboxStreams::looksLikeIptvPlaylistUrl(location)) {
        const QString playlistName =
            nameOr(givenName, FreeboxStreams::isPlaylistUrl(location) ? QStringLiteral("Freebox TV")
                                                                      : QStringLiteral("M3U Source"));
        // Carried out of the handler because a co_await is not allowed inside it. Only two
        // mismatches are taken over here; other mismatches and other errors, such as a failed
        // download, reach the caller and no item is added.
        std::optional<SourceContentKind> mismatch;
        try {
            co_await addM3uSource(playlistName, location);
            co_return;
        } catch (const SourceKindMismatchException& e) {
            if (e.detected() != SourceContentKind::jsonCatalog &&
                e.detected() != SourceContentKind::hlsPlaylist)
                throw;
            mismatch = e.detected();
        }
        // A ".m3u" address that serves a catalogue is one; an HLS stream goes on as a URL.
        if (mismatch == SourceContentKind::jsonCatalog) {
            co_await addCustomCatalogSource(location, nameOr(givenName, QStringLiteral("Custom catalog")));
            co_return;
        }
    }
    // An HLS stream behind a playlist address also arrives here. Unless its address looks like
    // audio, the content test below finds an HLS playlist again and answers false, so it ends as a
    // direct URL item.
    if (looksLikeAudioOnlyUrl(location)) {
        co_await addLocalRadioStation(name, location);
        co_return;
    }
    if (co_await tryRouteNetworkUrlByContent(name, location)) co_return;

    MediaItem::Data d;
    d.id = newItemId();
    d.title = givenName.isEmpty() ? url : givenName;
    d.playUrl = location;
    d.kind = MediaKind::network;
    d.origin = MediaOrigin::url;
    d.subtitle = QStringLiteral("Direct URL");
    d.group = QStringLiteral("Network");
    co_await prependLocalMediaNow(MediaItem(std::move(d)));
}

// True means that something was added and the caller must stop; false means that nothing was added
// and the address is still to be kept. An add that fails throws instead of answering false,
// because the adds stand outside the probe's try block.
QCoro::Task<bool> SourcesTheme::tryRouteNetworkUrlByContent(QString name, QString url) {
    QByteArray bytes;
    HttpHeaders headers;
    int status = 200;
    bool remote = false;
    if (const std::optional<QString> path = localPathOf(url)) {
        QFile file(*path);
        // A path that is missing, a directory or unreadable is no error here: the caller keeps it
        // as a plain item.
        if (!QFileInfo(*path).isFile() || !file.open(QIODevice::ReadOnly)) co_return false;
        bytes = file.read(kSniffBytes);
    } else if (LocalSourcePath::isRemoteUrl(url)) {
        remote = true;
        try {
            const ProbeAnswer answer = co_await probeRemoteUrl(url);
            bytes = answer.bytes;
            headers = answer.headers;
            status = answer.statusCode;
        } catch (const std::exception& e) {
            // An address that does not answer is still worth keeping as a plain URL.
            logI(u"sources", QStringLiteral("url probe failed, kept as url: ") + errorText(e));
            co_return false;
        }
    } else {
        co_return false;
    }
    if (bytes.isEmpty()) co_return false;
    // The cut may fall inside a multi-byte character, which then decodes to a replacement
    // character at the end.
    const QString text = QString::fromUtf8(bytes);
    switch (sniffSourceContent(text)) {
    case SourceContentKind::iptvM3u:
        co_await addM3uSource(nameOr(name, QStringLiteral("M3U Source")), url);
        co_return true;
    case SourceContentKind::jsonCatalog:
        co_await addCustomCatalogSource(url, nameOr(name, QStringLiteral("Custom catalog")));
        co_return true;
    case SourceContentKind::unknown: {
        // Needs response headers, so a local file never becomes a station this way. The status
        // goes along because in a partial answer (206) Content-Length counts only the part that
        // was sent.
        if (!remote || !looksLikeInfiniteAudioStream(bytes, fullContentLength(headers.fields(), status),
                                                     headers.fields()))
            co_return false;
        const QString station = icyNameFromHeaders(headers.fields()).value_or(QString());
        const QString given = name.trimmed();
        // With the given name "Kitchen" and the station name "Station One", the title is "Kitchen"
        // and the subtitle "Station One". Without a given name the title is "Station One" and the
        // subtitle "Radio". With neither, the empty title makes addLocalRadioStation derive one
        // from the address.
        const QString subtitle = !given.isEmpty() && !station.isEmpty() ? station : QStringLiteral("Radio");
        co_await addLocalRadioStation(given.isEmpty() ? station : given, url, subtitle);
        co_return true;
    }
    // This includes HLS playlists, which are played as they are rather than imported as a source.
    default:
        co_return false;
    }
}

// ---- torrents ----

QCoro::Task<MediaItem> SourcesTheme::addTorrent(QString link, QString name) {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) throw ArgumentError(QStringLiteral("Magnet link or .torrent path is required"));
    const bool magnet = isMagnetUri(trimmed);
    QString title = name.trimmed();
    if (title.isEmpty()) {
        if (magnet) {
            title = magnetDisplayName(trimmed);
        } else {
            // Both separators count, whatever the platform: "C:\dl\film.torrent" gives
            // "film.torrent". Without a separator both searches return -1, and the title is the
            // whole text from position 0.
            const qsizetype cut = std::max(trimmed.lastIndexOf(u'/'), trimmed.lastIndexOf(u'\\'));
            title = trimmed.mid(cut + 1);
        }
    }
    MediaItem::Data d;
    d.id = newItemId();
    d.title = title;
    d.playUrl = trimmed;
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::torrent;
    d.subtitle = magnet ? QStringLiteral("Magnet") : QStringLiteral("Torrent file");
    d.group = QStringLiteral("Torrents");
    const MediaItem item(std::move(d));
    ++m_localMediaRevision;
    m_lib.prependLocalMedia(item);
    co_await persistLocalMediaNow();
    m_lib.notifyListeners();
    co_return item;
}

// True means go on with the torrent. That is the answer without asking when the tip was seen, a
// proxy is active or no prompt is installed; otherwise the prompt decides. Showing it does not
// mark it as seen, which is left to markTorrentVpnTipSeen.
QCoro::Task<bool> SourcesTheme::maybePromptTorrentVpnTip() {
    if (m_torrentVpnTipSeen || m_lib.proxySettings().isActive() || !torrentVpnTipPrompt) co_return true;
    // A copy, so the callable and what it captured live until the prompt is answered, even if the
    // member is replaced meanwhile.
    const std::function<QCoro::Task<bool>()> prompt = torrentVpnTipPrompt;
    co_return co_await prompt();
}

QCoro::Task<> SourcesTheme::markTorrentVpnTipSeen() {
    if (m_torrentVpnTipSeen) co_return;
    // Set before the write, so a second call during the save returns at once and the tip stays
    // away for this run even if the save fails.
    m_torrentVpnTipSeen = true;
    co_await m_lib.store().saveTorrentVpnTipSeen();
}

// ---- the Plex account ----

namespace {

PlexAccountClient& accountClient(const MediaServerClients& clients) {
    if (!clients.plexAccount) throw ZelvError(QStringLiteral("Plex sign-in is not available"));
    return *clients.plexAccount;
}

// The name is left out, since each caller has its own fallback for a blank one.
MediaServerAddOptions guideOptions(const PlexAccountSourceOptions& o) {
    MediaServerAddOptions a;
    a.epgUrl = o.epgUrl;
    a.epgSourceId = o.epgSourceId;
    a.epgEnabled = o.epgEnabled;
    return a;
}

} // namespace

QCoro::Task<PlexPinRequest> SourcesTheme::beginPlexSignIn() {
    // The copied pointer keeps the account client alive across the awaits below. The other account
    // flows do the same.
    const std::shared_ptr<PlexAccountClient> account = m_lib.options().mediaServers.plexAccount;
    // Called for its exception alone: it stops here with a readable message before the null
    // pointer could be used.
    accountClient(m_lib.options().mediaServers);
    const QString clientId = co_await plexClientIdentifier();
    co_return co_await account->createPin(clientId);
}

QCoro::Task<QString> SourcesTheme::completePlexSignIn(PlexPinRequest pin, std::function<bool()> cancelled,
                                                      std::shared_ptr<PlexAuthWake> wake) {
    const std::shared_ptr<PlexAccountClient> account = m_lib.options().mediaServers.plexAccount;
    accountClient(m_lib.options().mediaServers);
    // The waiting and the check for cancellation happen in the account client; its errors pass
    // through unchanged.
    co_return co_await account->waitForAuthToken(std::move(pin), std::move(cancelled), std::move(wake));
}

QCoro::Task<QList<PlexServerResource>> SourcesTheme::listPlexServers(QString accountToken) {
    const std::shared_ptr<PlexAccountClient> account = m_lib.options().mediaServers.plexAccount;
    accountClient(m_lib.options().mediaServers);
    const QString clientId = co_await plexClientIdentifier();
    co_return co_await account->listServers(accountToken, clientId);
}

namespace {

// The reachable address of a server, or the account client's failure texts.
QCoro::Task<PlexStoredConnections> reachConnections(std::shared_ptr<PlexAccountClient> account,
                                                    PlexServerResource server, QString clientId) {
    // Unlike the repair of a stored source, which carries on without a reachable address, adding
    // or updating fails here, so no source is saved from a server that did not answer.
    if (server.connections.isEmpty())
        throw ZelvError(QStringLiteral("No connections listed for ") + server.name);
    std::optional<QString> reachable;
    try {
        reachable = co_await account->resolveReachableUrl(server, clientId);
    } catch (const std::exception& e) {
        throw ZelvError(QStringLiteral("Could not reach ") + server.name + u" (" + errorText(e) + u")");
    }
    if (!reachable || reachable->trimmed().isEmpty())
        throw ZelvError(QStringLiteral("Could not reach ") + server.name + u" (no connection answered)");
    co_return PlexStoredConnections::fromResource(server, reachable);
}

} // namespace

QCoro::Task<IptvSource> SourcesTheme::addPlexServerFromAccount(QString accountToken,
                                                               PlexServerResource server,
                                                               PlexAccountSourceOptions options) {
    // Checked before the account is contacted, so unreadable sources stop the add without any
    // network traffic.
    requireReadableSources();
    const std::shared_ptr<PlexAccountClient> account = m_lib.options().mediaServers.plexAccount;
    accountClient(m_lib.options().mediaServers);
    const QString clientId = co_await plexClientIdentifier();
    const PlexStoredConnections connections = co_await reachConnections(account, server, clientId);
    MediaServerAddOptions add = guideOptions(options);
    add.alternateServerUrl = connections.preferredRemote;
    add.extraServerUrls = connections.others;
    // The server's identifier goes into the username and its token into the password, the places
    // where refreshPlexConnections looks for them. With the account token stored too, a later
    // failed sign-in can be repaired.
    add.username = server.clientIdentifier;
    add.plexAccountToken = accountToken;
    co_return co_await addMediaServerSource(nameOr(options.name, QStringLiteral("Plex")), server.accessToken,
                                            connections.primary, IptvSourceType::plex, std::move(add));
}

QCoro::Task<> SourcesTheme::updatePlexServerFromAccount(QString accountToken, PlexServerResource server,
                                                        QString sourceId, PlexAccountSourceOptions options) {
    requireReadableSources();
    const std::shared_ptr<PlexAccountClient> account = m_lib.options().mediaServers.plexAccount;
    accountClient(m_lib.options().mediaServers);
    const QString clientId = co_await plexClientIdentifier();
    const PlexStoredConnections connections = co_await reachConnections(account, server, clientId);
    SourceEdit edit;
    edit.serverUrl = connections.primary;
    edit.alternateServerUrl = connections.preferredRemote;
    edit.extraServerUrls = connections.others;
    edit.username = server.clientIdentifier;
    edit.password = server.accessToken;
    edit.plexAccountToken = accountToken;
    // In an edit an absent value keeps the stored one. The guide fields are therefore sent as
    // empty text when the options have none, so that the old guide does not silently stay.
    edit.epgUrl = options.epgUrl.value_or(QString());
    edit.epgSourceId = options.epgSourceId.value_or(QString());
    edit.epgEnabled = options.epgEnabled;
    co_await updateSourceDetails(nameOr(options.name, QStringLiteral("Plex")), sourceId, std::move(edit));
}

// There is no server of the user's own here: the account token takes the place of a server token,
// and a fixed word that of the server identifier. No account token is stored for repairs, so
// refreshPlexConnections answers none for such a source and a failed sign-in reports its first
// error.
QCoro::Task<IptvSource> SourcesTheme::addPlexFastLiveFromAccount(QString accountToken,
                                                                 PlexAccountSourceOptions options) {
    MediaServerAddOptions add = guideOptions(options);
    add.username = QStringLiteral("plex-fast");
    co_return co_await addMediaServerSource(
        nameOr(options.name, QStringLiteral("Plex Live TV & Movies")), accountToken,
        PlexServiceSettings::baseText(PlexServiceSettings::current().cloudGuideBase), IptvSourceType::plex,
        std::move(add));
}

} // namespace zelv
