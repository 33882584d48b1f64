#pragma once

// The client of Plex's account service: a sign-in by PIN (the user allows it on Plex's sign-in
// page in the browser while this client polls), the account's servers with their connections
// ranked, and the first connection of a server that answers. Every request goes through the
// media-server scope's HTTP client; the account service and the sign-in page are settings.

#include "foundation/async/timer_source.h"
#include "foundation/network/http_client.h"
#include "services/media_servers/media_server_client.h"

#include <chrono>
#include <optional>

namespace zelv {

class JsonObject;

// One usable entry of the account's watchlist: a film or a show (an episode stands for its show).
struct PlexWatchlistHit {
    QString ratingKey{};
    QString title{};
    bool isShow = false;
    std::optional<int64_t> year{};
    std::optional<int64_t> tmdbId{};
    std::optional<QString> imdbId{};
    std::optional<QString> artUrl{}; // absolute only
    std::optional<DateTime> watchlistedAt{};
};

class PlexAccountHttpClient final : public PlexAccountClient {
public:
    static constexpr std::chrono::seconds kSignInDeadline{900};
    static constexpr std::chrono::milliseconds kPollInterval{1000};
    static constexpr std::chrono::milliseconds kProbeTimeout{4000};
    static constexpr int64_t kMaxBodyBytes = 16LL * 1024 * 1024;

    explicit PlexAccountHttpClient(HttpClientPtr http, TimerSource& timers = TimerSource::system());

    QCoro::Task<PlexPinRequest> createPin(QString clientIdentifier) override;
    QCoro::Task<QString> waitForAuthToken(PlexPinRequest pin, std::function<bool()> cancelled,
                                          std::shared_ptr<PlexAuthWake> wake) override;
    QCoro::Task<QList<PlexServerResource>> listServers(QString accountToken,
                                                       QString clientIdentifier) override;
    QCoro::Task<std::optional<QString>> resolveReachableUrl(PlexServerResource server,
                                                            QString clientIdentifier) override;

    static constexpr int kMaxWatchlistHits = 500;
    static constexpr int kWatchlistPage = 100;

    // The account's watchlist, at most 500 hits, in the service's order. Pages advance by the
    // entries the service sent (a collection among them is no hit but still moves the start),
    // end on a page with fewer entries than asked or at the container's total, and keep the
    // first hit of each rating key.
    QCoro::Task<QList<PlexWatchlistHit>> fetchWatchlist(QString accountToken, QString clientIdentifier);
    // One metadata entry as a hit; none when it is no film or show or lacks a key or title.
    static std::optional<PlexWatchlistHit> watchlistHitFromMeta(const JsonObject& entry);

    const HttpClientPtr& http() const { return m_http; }
    // The account token when the PIN was allowed; none while it waits.
    QCoro::Task<std::optional<QString>> checkPin(PlexPinRequest pin);
    static HttpHeaders headers(const QString& clientIdentifier,
                               const std::optional<QString>& token = std::nullopt);
    // The sign-in page with the PIN's parameters in its fragment.
    static QString signInUrl(const QString& clientIdentifier, const QString& code);
    // Each server's connections in rank order (the service's order among equals), read from the
    // resources answer the servers came from. The first that is not local is then the preferred
    // remote one: a direct one when there is one, else a relay.
    static void rankConnections(const QByteArray& body, QList<PlexServerResource>& servers);
    // The connection addresses in rank order, normalised, empty ones dropped.
    static QStringList orderedConnectionUris(const PlexServerResource& server);

private:
    HttpClientPtr m_http;
    TimerSource& m_timers;
};

} // namespace zelv
