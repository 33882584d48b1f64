// Media-server sessions: cached per source, Plex with one repair from the account and a retry.
// The repair writes its connection fields into the record as it is now in the list, so an edit
// or rename made while the account answered survives.

#include "library/sources/sources_theme.h"

#include "base/log_hook.h"
#include "library/core/library_provider.h"
#include "library/sources/media_server_artwork.h"
#include "storage/stores/library_store.h"

#include <QUuid>

namespace zelv {

// The local shared_ptr is gone when this returns, so the reference is good for as long as the
// library's options hold the client. A type that is not a media server and a media server without
// a configured client both throw.
MediaServerClient& SourcesTheme::clientFor(IptvSourceType type) const {
    const MediaServerClients& c = m_lib.options().mediaServers;
    std::shared_ptr<MediaServerClient> client;
    switch (type) {
    case IptvSourceType::jellyfin:
        client = c.jellyfin;
        break;
    case IptvSourceType::emby:
        client = c.emby;
        break;
    case IptvSourceType::plex:
        client = c.plex;
        break;
    default:
        throw ZelvError(QStringLiteral("Not a media server type: ") + toName(type));
    }
    if (!client) throw ZelvError(QStringLiteral("No client for ") + toName(type));
    return *client;
}

// An absent type counts as video, and so does a type that is not listed: " LiveTV " is trimmed and
// lowered to "livetv" and refused, while an unknown word passes.
bool SourcesTheme::isVideoMediaServerLibrary(const std::optional<QString>& collectionType) {
    static const QStringList kNotVideo{QStringLiteral("music"), QStringLiteral("books"),
                                       QStringLiteral("photos"), QStringLiteral("playlists"),
                                       QStringLiteral("livetv")};
    return !collectionType || !kNotVideo.contains(collectionType->trimmed().toLower());
}

// Looks in memory, then in the store, and makes a new identifier last. An empty stored value
// counts as none.
QCoro::Task<QString> SourcesTheme::plexClientIdentifier() {
    if (m_plexClientId) {
        // A copy: a co_returned member would be moved from.
        QString cached = *m_plexClientId;
        co_return cached;
    }
    std::optional<QString> stored = co_await m_lib.store().loadPlexClientId();
    if (stored && !stored->isEmpty()) {
        m_plexClientId = stored;
        co_return *stored;
    }
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Saved before it is cached: when the write throws, the member stays unset and the unsaved
    // identifier is not handed out.
    co_await m_lib.store().savePlexClientId(created);
    m_plexClientId = created;
    co_return created;
}

// A cached session is returned without asking the server again. Otherwise the source signs in, and
// the result is cached only once that has succeeded, so a failed sign-in is tried anew by the next
// call.
QCoro::Task<MediaServerSession> SourcesTheme::sessionFor(IptvSource source) {
    if (auto it = m_mediaServerSessions.constFind(source.id()); it != m_mediaServerSessions.constEnd()) {
        MediaServerSession cached = *it;
        co_return cached;
    }
    if (source.type() == IptvSourceType::plex) co_return co_await plexSessionFor(source);
    MediaServerClient& client = clientFor(source.type());
    // Jellyfin and Emby derive this installation's device id from it.
    client.setClientIdentifier(co_await plexClientIdentifier());
    MediaServerSession session = co_await client.authenticate(source, std::nullopt);
    m_mediaServerSessions.insert(source.id(), session);
    rememberArtworkHeaders(m_lib, source, session);
    co_return session;
}

// Signs in with the stored addresses; if that fails, asks the account for the server's present
// connections and tries once more with the repaired record. An error of the second attempt goes to
// the caller.
QCoro::Task<MediaServerSession> SourcesTheme::plexSessionFor(IptvSource source) {
    MediaServerClient& plex = clientFor(IptvSourceType::plex);
    plex.setClientIdentifier(co_await plexClientIdentifier());
    // This lambda is a coroutine that reads its captures after it resumes, so it has to outlive
    // its calls. Both calls are awaited in this frame; do not hand the task out.
    auto attempt = [this, &plex](IptvSource s) -> QCoro::Task<MediaServerSession> {
        // The address that answered last time, as saved at the end of an earlier attempt.
        const std::optional<QString> preferred = co_await m_lib.store().loadPlexActiveUrl(s.id());
        MediaServerSession session = co_await plex.authenticate(s, preferred);
        m_mediaServerSessions.insert(s.id(), session);
        rememberArtworkHeaders(m_lib, s, session);
        if (session.baseUrl && !session.baseUrl->isEmpty()) {
            plex.rememberResolvedBase(s.id(), *session.baseUrl);
            co_await m_lib.store().savePlexActiveUrl(s.id(), *session.baseUrl);
        }
        co_return session;
    };
    // A handler cannot co_await, so the error is kept here and the repair runs after the catch
    // block. It is thrown again when there is nothing to repair with.
    std::exception_ptr first;
    try {
        co_return co_await attempt(source);
    } catch (...) {
        first = std::current_exception();
    }
    const std::optional<IptvSource> repaired = co_await refreshPlexConnections(source);
    if (!repaired) std::rethrow_exception(first);
    co_return co_await attempt(*repaired);
}

// For a Plex source the username holds the server's identifier and the password the server's own
// token. Without an account token, a server identifier or an account client there is nothing to
// look up, and none is returned.
QCoro::Task<std::optional<IptvSource>> SourcesTheme::refreshPlexConnections(IptvSource source) {
    const QString accountToken = source.plexAccountToken().value_or(QString()).trimmed();
    const QString serverId = source.username().value_or(QString()).trimmed();
    if (accountToken.isEmpty() || serverId.isEmpty() || !m_lib.options().mediaServers.plexAccount)
        co_return std::nullopt;
    PlexAccountClient& account = *m_lib.options().mediaServers.plexAccount;
    const QString clientId = co_await plexClientIdentifier();
    const QList<PlexServerResource> servers = co_await account.listServers(accountToken, clientId);
    std::optional<PlexServerResource> server;
    for (const PlexServerResource& s : servers) {
        if (s.clientIdentifier == serverId) {
            server = s;
            break;
        }
    }
    // No server has the stored identifier: fall back to the one whose token the source already
    // uses. The repair then writes that server's identifier, so the next lookup matches in the
    // first loop.
    if (!server) {
        for (const PlexServerResource& s : servers) {
            if (source.password() && s.accessToken == *source.password()) {
                server = s;
                break;
            }
        }
    }
    if (!server) co_return std::nullopt;
    // A failed reachability test does not end the repair: the connections are then built from the
    // server's listing without a known reachable address.
    std::optional<QString> reachable;
    try {
        reachable = co_await account.resolveReachableUrl(*server, clientId);
    } catch (...) {
        reachable.reset();
    }
    const PlexStoredConnections connections = PlexStoredConnections::fromResource(*server, reachable);
    if (connections.primary.isEmpty()) co_return std::nullopt;
    auto repair = [&](const IptvSource& record) {
        IptvSource::Changes c;
        c.serverUrl = connections.primary;
        // A server without a preferred remote address clears the stored one explicitly, so an old
        // address does not linger in the record.
        if (connections.preferredRemote)
            c.alternateServerUrl = connections.preferredRemote;
        else
            c.clearAlternateServerUrl = true;
        c.extraServerUrls = connections.others;
        c.username = server->clientIdentifier;
        c.password = server->accessToken;
        c.plexAccountToken = accountToken;
        return record.copyWith(c);
    };
    // The record now in the list, not the copy the session started from.
    QList<IptvSource> list = m_sources;
    // There is no suspension between copying the list and setSources, so no other change to the
    // list can slip in and be overwritten.
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].id() != source.id()) continue;
        const IptvSource updated = repair(list[i]);
        list[i] = updated;
        setSources(std::move(list));
        co_await m_lib.store().saveSources(m_sources);
        m_lib.noteSyncableChange(true);
        co_return updated;
    }
    // The source left the list while the account answered. The repaired copy still serves this
    // sign-in, but nothing is stored.
    co_return repair(source);
}

// Items that do not lead to a known media-server source fall back to their own play URL, or to
// none if it is empty. Once such a source is found there is no fallback: a failed sign-in or
// stream request throws.
QCoro::Task<std::optional<QString>> SourcesTheme::resolveServerStreamUrl(MediaItem item) {
    auto fallback = [&]() -> std::optional<QString> {
        if (item.playUrl().isEmpty()) return std::nullopt;
        return item.playUrl();
    };
    if (!item.serverItemId() || !item.sourceId()) co_return fallback();
    const std::optional<IptvSource> source = sourceById(*item.sourceId());
    if (!source) co_return fallback();
    const IptvSourceType type = source->type();
    if (type != IptvSourceType::jellyfin && type != IptvSourceType::emby && type != IptvSourceType::plex)
        co_return fallback();
    MediaServerClient& client = clientFor(type);
    // Set here as well, because sessionFor returns a cached session before it reaches the client.
    client.setClientIdentifier(co_await plexClientIdentifier());
    const MediaServerSession session = co_await sessionFor(*source);
    MediaServerStreamQuality quality = m_lib.mediaServerStreamQuality();
    // An item's resolution may name one of the qualities and then wins over the library's setting.
    // A text that equals none of the names leaves the setting in force.
    if (item.resolution()) {
        for (MediaServerStreamQuality q : {MediaServerStreamQuality::original, MediaServerStreamQuality::high,
                                           MediaServerStreamQuality::medium, MediaServerStreamQuality::low,
                                           MediaServerStreamQuality::dataSaver}) {
            if (toName(q) == *item.resolution()) quality = q;
        }
    }
    co_return co_await client.streamUrl(*source, session, *item.serverItemId(), quality);
}

} // namespace zelv
