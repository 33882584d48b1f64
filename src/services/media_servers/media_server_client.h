#pragma once

// The media-server clients the library's sessions go through (Jellyfin, Emby, Plex and the Plex
// account). The program builds its own; the unavailable ones fail every request with a message
// naming the missing client, for a composition that leaves one out; tests give fakes.

#include "base/zelv_error.h"
#include "foundation/background/request_context.h"
#include "models/epg_program.h"
#include "models/iptv_source.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/media_segment.h"
#include "models/playback_preferences.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class JsonObject;

// An authenticated session: user id ("plex" for Plex), access token, the server's name, for
// Plex the base URL that answered, and for Jellyfin and Emby the device id it signed in with.
struct MediaServerSession {
    QString userId{};
    QString accessToken{};
    QString serverName{};
    std::optional<QString> baseUrl{};
    std::optional<QString> deviceId{};
};

// A library (view or section) of a media server.
struct MediaServerLibrary {
    QString id{};
    QString title{};
    std::optional<QString> collectionType{};
};

// One page of a library: its items, the library's total, where the page starts, and how many
// items the server sent before the client collapsed them (0 when it collapsed none).
struct MediaServerPage {
    QList<MediaItem> items{};
    int64_t totalCount = 0;
    int64_t startIndex = 0;
    int64_t rawItemCount = 0;
};

class MediaServerClient : public ServiceAvailability {
public:
    virtual ~MediaServerClient() = default;
    // Plex finds a reachable base, preferring the given one; the others ignore it.
    virtual QCoro::Task<MediaServerSession> authenticate(IptvSource source,
                                                         std::optional<QString> preferredBase) = 0;
    virtual QCoro::Task<QString> streamUrl(IptvSource source, MediaServerSession session, QString itemId,
                                           MediaServerStreamQuality quality) = 0;
    // Plex only: the installation's client identifier and the base that answered for a source.
    virtual void setClientIdentifier(const QString&) {}
    virtual void rememberResolvedBase(const QString& /*sourceId*/, const QString& /*base*/) {}

    // The libraries of the server; a refused listing gives none. A client that lists none: none.
    virtual QCoro::Task<QList<MediaServerLibrary>> libraries(IptvSource source, MediaServerSession session);
    // One page of a library (every library when the id is empty), of the titles matching the
    // search text when one is given; request errors propagate.
    virtual QCoro::Task<MediaServerPage> browse(IptvSource source, MediaServerSession session,
                                                QString libraryId, int limit, int64_t startIndex,
                                                std::optional<QString> searchText = std::nullopt);
    // The details record of one item (a series with its seasons); a client without details: none.
    virtual QCoro::Task<std::optional<MediaDetails>> details(IptvSource source, MediaServerSession session,
                                                             QString itemId);
    // The item's skip segments as the server knows them; a client without segments: none.
    virtual QCoro::Task<QList<MediaSegment>> mediaSegments(IptvSource source, MediaServerSession session,
                                                           QString itemId);
    // The live channels ("Live TV") and the recordings ("DVR Recordings") as items.
    virtual QCoro::Task<QList<MediaItem>> liveChannels(IptvSource source, MediaServerSession session);
    virtual QCoro::Task<QList<MediaItem>> dvrRecordings(IptvSource source, MediaServerSession session);
    // The guide of one live channel, by start: Jellyfin and Emby ask by the session and the
    // channel id, Plex by the guide key and the DVR key (empty for its free cloud channels). Its
    // requests carry the context (interactive work must not wait behind itself). A client
    // without live guides answers none.
    virtual QCoro::Task<QList<EpgProgram>> liveGuide(IptvSource source, MediaServerSession session,
                                                     QString channelId, QString dvrKey,
                                                     RequestContext context);

    // ---- live sessions of the player ----
    // Plex: reports the live session's state ("playing", "paused", "stopped") to the server's
    // timeline; errors are the client's own to ignore. A client without live sessions: nothing.
    virtual QCoro::Task<> pingLiveSession(IptvSource source, QString sessionKey, QString state);
    // Plex: ends the live session (the key given, else the one the client remembers).
    virtual QCoro::Task<> closeLiveSession(IptvSource source, std::optional<QString> sessionKey);
    // Jellyfin and Emby: closes the live stream the client remembers, if any.
    virtual QCoro::Task<> closeLiveStream(IptvSource source, MediaServerSession session);
};

// One connection of a Plex server as the account lists it.
struct PlexConnection {
    QString uri{};
    bool local = false;
};

struct PlexServerResource {
    QString name{};
    QString clientIdentifier{};
    QString accessToken{};
    QList<PlexConnection> connections{};
    bool owned = false;
    // Online, as the account service last saw it.
    bool presence = false;
    bool httpsRequired = false;

    // One device of the account's resources answer; connections without an address are dropped.
    static PlexServerResource fromJson(const JsonObject& device);
};

// A sign-in PIN of the Plex account service: the browser page the user confirms it on.
struct PlexPinRequest {
    QString id{};
    QString code{};
    QString clientId{};
    QString authUrl{};
};

// Ends the wait between two PIN polls early (the sign-in form nudges it when it comes back).
class PlexAuthWake {
public:
    void nudge() {
        if (onNudge) onNudge();
    }
    // Set by the account client while it waits.
    std::function<void()> onNudge{};
};

class PlexAccountClient : public ServiceAvailability {
public:
    virtual ~PlexAccountClient() = default;
    // A new sign-in PIN for this installation; a client without sign-in fails.
    virtual QCoro::Task<PlexPinRequest> createPin(QString clientIdentifier);
    // Polls the PIN until the account token arrives; fails when cancelled or after 900 s.
    virtual QCoro::Task<QString> waitForAuthToken(PlexPinRequest pin, std::function<bool()> cancelled,
                                                  std::shared_ptr<PlexAuthWake> wake);
    virtual QCoro::Task<QList<PlexServerResource>> listServers(QString accountToken,
                                                               QString clientIdentifier) = 0;
    // The first connection that answers, in order; none when none does.
    virtual QCoro::Task<std::optional<QString>> resolveReachableUrl(PlexServerResource server,
                                                                    QString clientIdentifier) = 0;

    // The servers of a resources answer: devices that serve media with a client identifier, a
    // token and a connection; owned first, then online, then by name. Throws JsonFormatError
    // when the body is no JSON; any other shape gives none.
    static QList<PlexServerResource> serversFromResources(const QByteArray& body);
};

struct MediaServerClients {
    std::shared_ptr<MediaServerClient> jellyfin, emby, plex;
    std::shared_ptr<PlexAccountClient> plexAccount;
};

// The stored connections of a Plex server: primary (the reachable URL, else the first), the
// preferred remote one unless it is the primary, and the others.
struct PlexStoredConnections {
    QString primary{};
    std::optional<QString> preferredRemote{};
    QStringList others{};
    static PlexStoredConnections fromResource(const PlexServerResource& server,
                                              const std::optional<QString>& reachable);
};

// The client of a server kind this build has no client for: every request fails.
class UnavailableMediaServerClient final : public MediaServerClient {
public:
    explicit UnavailableMediaServerClient(IptvSourceType type);
    bool available() const override { return false; }
    QCoro::Task<MediaServerSession> authenticate(IptvSource source,
                                                 std::optional<QString> preferredBase) override;
    QCoro::Task<QString> streamUrl(IptvSource source, MediaServerSession session, QString itemId,
                                   MediaServerStreamQuality quality) override;
    QCoro::Task<QList<MediaServerLibrary>> libraries(IptvSource source, MediaServerSession session) override;
    QCoro::Task<MediaServerPage> browse(IptvSource source, MediaServerSession session, QString libraryId,
                                        int limit, int64_t startIndex,
                                        std::optional<QString> searchText = std::nullopt) override;
    QCoro::Task<QList<MediaItem>> liveChannels(IptvSource source, MediaServerSession session) override;
    QCoro::Task<QList<MediaItem>> dvrRecordings(IptvSource source, MediaServerSession session) override;
    // No guide rather than an error: the guide rows of such a channel stay empty.
    QCoro::Task<QList<EpgProgram>> liveGuide(IptvSource source, MediaServerSession session, QString channelId,
                                             QString dvrKey, RequestContext context) override;
    QCoro::Task<> pingLiveSession(IptvSource source, QString sessionKey, QString state) override;
    QCoro::Task<> closeLiveSession(IptvSource source, std::optional<QString> sessionKey) override;
    QCoro::Task<> closeLiveStream(IptvSource source, MediaServerSession session) override;

    // "Jellyfin", "Emby", "Plex"; the type's name for any other.
    static QString displayName(IptvSourceType type);

private:
    ZelvError unavailable() const;
    IptvSourceType m_type;
};

class UnavailablePlexAccountClient final : public PlexAccountClient {
public:
    bool available() const override { return false; }
    QCoro::Task<PlexPinRequest> createPin(QString clientIdentifier) override;
    QCoro::Task<QString> waitForAuthToken(PlexPinRequest pin, std::function<bool()> cancelled,
                                          std::shared_ptr<PlexAuthWake> wake) override;
    QCoro::Task<QList<PlexServerResource>> listServers(QString accountToken,
                                                       QString clientIdentifier) override;
    QCoro::Task<std::optional<QString>> resolveReachableUrl(PlexServerResource server,
                                                            QString clientIdentifier) override;
};

// Every client unavailable: the set of a program without media-server support.
MediaServerClients unavailableMediaServerClients();

// A server's cast member, its texts bounded, appended in billing order.
void appendServerCastMember(QList<CastMember>& cast, QString name, std::optional<QString> character);
// The details of a title a server client mapped, with the cast and seasons the server named.
MediaDetails serverTitleDetails(const MediaItem& item, QList<CastMember> cast,
                                QList<SeriesSeasonDetails> seasons, DateTime updatedAt);

} // namespace zelv
