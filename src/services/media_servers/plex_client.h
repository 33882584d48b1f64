#pragma once

// The client of Plex sources: a Plex Media Server the user runs (reached at one of its local,
// remote or relay addresses), or Plex's free cloud live TV and films (the "fast" provider),
// reached through the cloud guide and on-demand services. One client serves every Plex source;
// what it keeps per source (the base that answered) is keyed by the source id. Every request
// goes through the media-server scope's HTTP client with the Plex headers; play and artwork
// addresses carry the token in their query and are made at the moment they are needed.

#include "foundation/async/promise.h"
#include "foundation/async/timer_source.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/network/http_client.h"
#include "services/media_servers/media_server_client.h"
#include "services/media_servers/media_server_watch_state.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

#include <chrono>
#include <memory>
#include <optional>

namespace zelv {

class JsonObject;
class JsonValue;

// One DVR of a server as the live side reads it.
struct PlexDvr {
    QString key{};
    QString title{};
    QString lineup{}; // as sent, untrimmed
};

class PlexClient final : public MediaServerClient, public MediaServerWatchState {
public:
    static constexpr std::chrono::milliseconds kIdentityTimeout{4000};
    static constexpr int64_t kMaxBodyBytes = 16LL * 1024 * 1024;
    static constexpr int kMaxCastMembers = 20;

    static constexpr int kMaxRecordings = 200;
    static constexpr std::chrono::milliseconds kFastTuneTimeout{3000};

    // With a gate, what the user waits for (sign-in, searches, details, play addresses) runs as
    // interactive work, so it never waits behind the background work it holds back.
    explicit PlexClient(HttpClientPtr http, const Clock& clock = Clock::system(),
                        TimerSource& timers = TimerSource::system(), InteractiveWorkGate* gate = nullptr);

    QCoro::Task<MediaServerSession> authenticate(IptvSource source,
                                                 std::optional<QString> preferredBase) override;
    void setClientIdentifier(const QString& id) override { m_clientIdentifier = id; }
    const QString& clientIdentifier() const { return m_clientIdentifier; }
    // The client its requests go through.
    const HttpClientPtr& http() const { return m_http; }
    void rememberResolvedBase(const QString& sourceId, const QString& base) override;
    std::optional<QString> resolvedBase(const QString& sourceId) const;

    QCoro::Task<QList<MediaServerLibrary>> libraries(IptvSource source, MediaServerSession session) override;
    QCoro::Task<MediaServerPage> browse(IptvSource source, MediaServerSession session, QString libraryId,
                                        int limit, int64_t startIndex,
                                        std::optional<QString> searchText = std::nullopt) override;
    QCoro::Task<std::optional<MediaDetails>> details(IptvSource source, MediaServerSession session,
                                                     QString itemId) override;

    QCoro::Task<QString> streamUrl(IptvSource source, MediaServerSession session, QString itemId,
                                   MediaServerStreamQuality quality) override;
    QCoro::Task<std::optional<double>> remoteProgress(IptvSource source, MediaServerSession session,
                                                      QString itemId) override;
    QCoro::Task<> setPlayed(IptvSource source, MediaServerSession session, QString itemId,
                            bool played) override;
    QCoro::Task<> reportProgress(IptvSource source, MediaServerSession session,
                                 std::optional<Duration> duration, bool paused, QString itemId,
                                 Duration position, bool stopped) override;

    // ---- live TV (channels of the server's DVRs, or the cloud's channels) ----
    QCoro::Task<QList<MediaItem>> liveChannels(IptvSource source, MediaServerSession session) override;
    QCoro::Task<QList<MediaItem>> dvrRecordings(IptvSource source, MediaServerSession session) override;
    // Today's and tomorrow's programmes of a channel by its guide key (and DVR key), by start.
    QCoro::Task<QList<EpgProgram>> liveGuide(IptvSource source, MediaServerSession session, QString guideKey,
                                             QString dvrKey, RequestContext context) override;
    QCoro::Task<> pingLiveSession(IptvSource source, QString sessionKey, QString state) override;
    QCoro::Task<> closeLiveSession(IptvSource source, std::optional<QString> sessionKey) override;
    // The live sessions a client being replaced still holds, so that their close still reaches
    // their servers.
    void adoptLiveSessions(const PlexClient& previous);
    // The client this one replaces: its live sessions become this one's, and it stays alive for
    // the work still running on it.
    void takeOver(std::shared_ptr<MediaServerClient> previous);
    // The session paths held now, the last tuned last.
    QStringList liveSessionPaths() const;

    static QString fastServerItemId(const QString& channelId);
    // The second half of a compound cloud id ("<24 hex>-<24 hex>", lower case), else the text
    // trimmed; none when blank.
    static std::optional<QString> normalizeFastChannelId(const QString& id);
    static QString liveTuneId(const JsonObject& entry);
    static std::optional<QString> liveSessionIdFromString(const QString& text);
    static bool sessionMatchesChannel(const JsonObject& session, const QString& target);
    // The session id a tune answer names (its top level), if any.
    static std::optional<QString> extractLiveSessionId(const JsonObject& answer);
    // "zelv-" and the time in milliseconds since the epoch in base 36.
    static QString transcodeSessionId(const DateTime& now);

    // ---- the rules every request follows (public for their tests) ----
    static bool isFastProvider(const IptvSource& source);
    // The password trimmed, else (no password at all) the user name; none fails.
    static QString token(const IptvSource& source);
    HttpHeaders headers(const IptvSource& source) const;
    // The session's base (remembered), else the remembered one, else the first candidate.
    QString base(const IptvSource& source, const std::optional<MediaServerSession>& session = std::nullopt);
    // Library, metadata, search and timeline requests: the cloud on-demand base for a fast source.
    QString contentBase(const IptvSource& source,
                        const std::optional<MediaServerSession>& session = std::nullopt);
    // An artwork path as an address: "http…" unchanged, else origin + path + the token query.
    std::optional<QString> absPath(const IptvSource& source, const std::optional<QString>& path,
                                   const std::optional<QString>& origin = std::nullopt);
    // An artwork address as the rows keep it: absPath without the token, which the image cache
    // sends as a header to the source's own bases.
    std::optional<QString> artworkUrl(const IptvSource& source, const std::optional<QString>& path);
    static QStringList identityCandidates(const IptvSource& source,
                                          const std::optional<QString>& preferredBase);

    // The bytes of an answer as UTF-8 JSON text: valid UTF-8 as it is, else by the declared
    // charset, else Latin-1; a charset that can't read the bytes fails.
    static QByteArray jsonText(const QByteArray& body, const std::optional<QString>& contentType);
    // One Plex metadata entry as an item; none for entries that are not titles or lack a key or
    // title. A value of the wrong type throws (the caller skips that entry).
    // What every entry of one source's listing shares, worked out once for the whole list.
    struct MapBasis {
        bool fast = false;
        std::optional<QString> contentBase{}; // none when the source has no address
    };
    MapBasis mapBasis(const IptvSource& source);
    std::optional<MediaItem> mapMeta(const JsonObject& entry, const IptvSource& source,
                                     const MapBasis* basis = nullptr);
    QList<MediaItem> mapList(const QList<JsonObject>& entries, const IptvSource& source);
    // Search hits: films, then shows, then the shows of episode hits whose show is not listed.
    QList<MediaItem> collapseSearchResults(const QList<JsonObject>& entries, int limit,
                                           const IptvSource& source);
    std::optional<MediaItem> showShellFromEpisode(const JsonObject& entry, const IptvSource& source);

private:
    struct Answer {
        int status = 0;
        QByteArray body{};
        std::optional<QString> contentType{};
    };
    QCoro::Task<Answer> get(QString url, HttpHeaders headers, RequestContext context = {},
                            std::optional<std::chrono::milliseconds> totalTimeout = std::nullopt);
    // Runs the work in the gate's interactive zone (a plain context without a gate).
    template <typename T> QCoro::Task<T> interactive(std::function<QCoro::Task<T>(RequestContext)> work);
    QCoro::Task<MediaServerSession> authenticateIn(IptvSource source, std::optional<QString> preferredBase,
                                                   RequestContext context);
    QCoro::Task<MediaServerPage> browseIn(IptvSource source, MediaServerSession session, QString libraryId,
                                          int limit, int64_t startIndex, QString text,
                                          RequestContext context);
    QCoro::Task<std::optional<MediaDetails>> detailsIn(IptvSource source, MediaServerSession session,
                                                       QString itemId, RequestContext context);
    QCoro::Task<QString> streamUrlIn(IptvSource source, MediaServerSession session, QString itemId,
                                     MediaServerStreamQuality quality, RequestContext context);
    QCoro::Task<std::optional<double>> remoteProgressIn(IptvSource source, MediaServerSession session,
                                                        QString itemId, RequestContext context);
    QCoro::Task<QString> resolveReachableBase(IptvSource source, std::optional<QString> preferredBase,
                                              RequestContext context);
    QCoro::Task<> probeIdentity(QString base, IptvSource source);
    QCoro::Task<MediaServerSession> authenticateFast(IptvSource source, RequestContext context);
    QCoro::Task<MediaServerPage> browseCloudSearch(IptvSource source, QString text, RequestContext context);
    QCoro::Task<QList<SeriesSeasonDetails>> fetchShowSeasons(IptvSource source, QString showKey,
                                                             RequestContext context);
    QString vodStreamUrl(const IptvSource& source, const QString& itemId,
                         MediaServerStreamQuality quality) const;
    QString transcodeQuery(const QString& itemId, const QString& resolution, int bitrate, bool directStream,
                           const QString& platform, const QString& token) const;

    struct LiveSession {
        IptvSource source;
        QString path; // "/livetv/sessions/<id>"
    };
    QCoro::Task<QString> liveStreamUrl(IptvSource source, QString channelId, QString dvrKey,
                                       MediaServerStreamQuality quality, std::optional<DateTime> start,
                                       RequestContext context);
    QCoro::Task<QString> fastStreamUrl(IptvSource source, QString channelId, RequestContext context);
    QCoro::Task<QStringList> listLiveSessionIds(IptvSource source, QString target, QStringList* all,
                                                RequestContext context);
    QCoro::Task<> closeSessions(QList<LiveSession> sessions, RequestContext context = {});
    QCoro::Task<QList<PlexDvr>> listDvrs(IptvSource source, QString from);
    QCoro::Task<> awaitCloses();

    HttpClientPtr m_http;
    const Clock& m_clock;
    TimerSource& m_timers;
    InteractiveWorkGate* m_gate = nullptr;
    QList<LiveSession> m_liveSessions;
    // Closes in flight: a tune waits for them.
    QList<std::shared_ptr<Promise<>>> m_closes;
    std::shared_ptr<MediaServerClient> m_predecessor;
    QString m_clientIdentifier = QStringLiteral("zelv");
    QHash<QString, QString> m_resolvedBases;
};

template <typename T>
QCoro::Task<T> PlexClient::interactive(std::function<QCoro::Task<T>(RequestContext)> work) {
    if (!m_gate) co_return co_await work(RequestContext{});
    co_return co_await m_gate->run([work](RequestContext context) { return work(context); });
}

} // namespace zelv
