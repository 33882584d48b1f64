#pragma once

// The client of Jellyfin sources; Emby servers speak the same dialect and get the same client
// with another service word, item id prefix, origin and segment source. One client serves every
// source of its kind: what it keeps (the items whose playback start was reported, the live
// streams it opened) is keyed by item id or kept with the source it belongs to. Every request
// goes through the media-server scope's HTTP client; the device id of the authorisation header
// is this installation's, fixed at sign-in and carried in the session. Artwork addresses are
// kept without the token (the image cache sends it as a header); play addresses carry it in
// their query and are made at the moment they are needed.

#include "base/json.h"
#include "foundation/async/promise.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/network/http_client.h"
#include "services/media_servers/media_server_client.h"
#include "services/media_servers/media_server_watch_state.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class JellyfinClient : public MediaServerClient, public MediaServerWatchState {
public:
    static constexpr int64_t kMaxBodyBytes = 32LL * 1024 * 1024;
    static constexpr int kCastEntries = 20;
    static constexpr int kGuideLimit = 80;
    static constexpr int kRecordingLimit = 200;

    // With a gate, what the user waits for (sign-in, searches, details, play addresses) runs as
    // interactive work, so it never waits behind the background work it holds back.
    explicit JellyfinClient(HttpClientPtr http, const Clock& clock = Clock::system(),
                            InteractiveWorkGate* gate = nullptr, bool isEmby = false);

    bool isEmby() const { return m_isEmby; }
    // "Jellyfin" or "Emby", the first word of every failure.
    QString serviceWord() const;
    // "jf" or "emby", the first part of every item id.
    QString idPrefix() const;
    MediaOrigin origin() const;
    // The client its requests go through.
    const HttpClientPtr& http() const { return m_http; }

    // The installation's media-server identifier; device ids of new sign-ins derive from it.
    void setClientIdentifier(const QString& id) override { m_clientIdentifier = id; }
    // The first 32 hex digits of SHA-256 of the identifier, "|" and the source id.
    static QString deviceIdFor(const QString& clientIdentifier, const QString& sourceId);

    // ---- the rules every request follows (public for their tests) ----
    // The headers of every request; without a session those of the sign-in. The device id is
    // the session's (the identifier's for the source when the session has none).
    HttpHeaders headers(const IptvSource& source, const std::optional<MediaServerSession>& session) const;
    // The server URL trimmed, one trailing "/" removed; blank fails with "Server URL required".
    static QString base(const IptvSource& source);

    QCoro::Task<MediaServerSession> authenticate(IptvSource source,
                                                 std::optional<QString> preferredBase) override;
    QCoro::Task<QList<MediaServerLibrary>> libraries(IptvSource source, MediaServerSession session) override;
    QCoro::Task<MediaServerPage> browse(IptvSource source, MediaServerSession session, QString libraryId,
                                        int limit, int64_t startIndex,
                                        std::optional<QString> searchText = std::nullopt) override;
    QCoro::Task<std::optional<MediaDetails>> details(IptvSource source, MediaServerSession session,
                                                     QString itemId) override;

    // One item of an answer as a title; none for kinds that are not titles or without id or
    // name. A value of the wrong type throws (the caller skips that item). With typeAs, the
    // item is read as that kind whatever its own.
    std::optional<MediaItem> mapItem(const JsonObject& item, const IptvSource& source,
                                     const std::optional<QString>& typeAs = std::nullopt) const;
    MediaDetails mapDetails(const JsonObject& item, const QList<SeriesSeasonDetails>& seasons,
                            const IptvSource& source) const;

    // ---- playback ----
    QCoro::Task<QString> streamUrl(IptvSource source, MediaServerSession session, QString itemId,
                                   MediaServerStreamQuality quality) override;
    QCoro::Task<std::optional<double>> remoteProgress(IptvSource source, MediaServerSession session,
                                                      QString itemId) override;
    QCoro::Task<> setPlayed(IptvSource source, MediaServerSession session, QString itemId,
                            bool played) override;
    QCoro::Task<> reportProgress(IptvSource source, MediaServerSession session,
                                 std::optional<Duration> duration, bool paused, QString itemId,
                                 Duration position, bool stopped) override;
    QCoro::Task<QList<MediaSegment>> mediaSegments(IptvSource source, MediaServerSession session,
                                                   QString itemId) override;
    // The item ids whose playback start was reported and not yet its stop.
    const QSet<QString>& startedItemIds() const { return m_startedItemIds; }
    // The bit rate of a quality in kbit/s (none for the original file).
    static std::optional<int> bitrateKbps(MediaServerStreamQuality quality);

    // ---- live TV ----
    QCoro::Task<QList<MediaItem>> liveChannels(IptvSource source, MediaServerSession session) override;
    QCoro::Task<QList<MediaItem>> dvrRecordings(IptvSource source, MediaServerSession session) override;
    // The programmes of one channel from 6 hours ago to 36 hours ahead. A refusal gives none; a
    // transport failure or server error is raised, so the caller asks again later.
    QCoro::Task<QList<EpgProgram>> liveGuide(IptvSource source, MediaServerSession session, QString channelId,
                                             QString dvrKey, RequestContext context) override;
    QCoro::Task<> closeLiveStream(IptvSource source, MediaServerSession session) override;
    std::optional<MediaItem> mapLiveChannel(const JsonObject& channel, const IptvSource& source) const;
    // The live streams held now, the last opened last.
    QStringList liveStreamIds() const;
    // The client this one replaces: its open live streams become this one's, and it stays alive
    // for the work still running on it.
    void takeOver(std::shared_ptr<MediaServerClient> previous);

private:
    struct Answer {
        int status = 0;
        QByteArray body{};
        std::optional<QString> contentType{};
    };
    struct LiveStream {
        IptvSource source;
        MediaServerSession session;
        QString id;
    };
    QCoro::Task<Answer> send(QString method, QString url, QByteArray body, HttpHeaders headers,
                             RequestContext context = {});
    template <typename T> QCoro::Task<T> interactive(std::function<QCoro::Task<T>(RequestContext)> work);
    QCoro::Task<MediaServerSession> authenticateIn(IptvSource source, RequestContext context);
    QCoro::Task<MediaServerPage> browseIn(IptvSource source, MediaServerSession session, QString libraryId,
                                          int limit, int64_t startIndex, QString text,
                                          RequestContext context);
    QCoro::Task<std::optional<MediaDetails>> detailsIn(IptvSource source, MediaServerSession session,
                                                       QString itemId, RequestContext context);
    QCoro::Task<QList<SeriesSeasonDetails>> fetchShowSeasons(IptvSource source, MediaServerSession session,
                                                             QString seriesId, RequestContext context);
    QCoro::Task<JsonDocument> children(IptvSource source, MediaServerSession session, QString parentId,
                                       RequestContext context);
    QCoro::Task<QString> liveStreamUrl(IptvSource source, MediaServerSession session, QString channelId,
                                       MediaServerStreamQuality quality, std::optional<DateTime> start,
                                       RequestContext context);
    // Inside an open, with its context: the open's interactive work must not wait behind itself.
    QCoro::Task<> closeStreams(QList<LiveStream> streams, RequestContext context = {});
    QCoro::Task<> awaitCloses();
    std::optional<QString> artworkUrl(const QString& base, const QString& itemId,
                                      const JsonObject& item) const;

    HttpClientPtr m_http;
    const Clock& m_clock;
    InteractiveWorkGate* m_gate = nullptr;
    bool m_isEmby = false;
    QString m_clientIdentifier;
    QSet<QString> m_startedItemIds;
    QList<LiveStream> m_liveStreams;
    // Closes in flight: an open waits for them.
    QList<std::shared_ptr<Promise<>>> m_closes;
    std::shared_ptr<MediaServerClient> m_predecessor;
};

template <typename T>
QCoro::Task<T> JellyfinClient::interactive(std::function<QCoro::Task<T>(RequestContext)> work) {
    if (!m_gate) co_return co_await work(RequestContext{});
    co_return co_await m_gate->run([work](RequestContext context) { return work(context); });
}

} // namespace zelv
