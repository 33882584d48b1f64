#pragma once

// Republishes a stream a receiver cannot fetch itself (on this machine's loopback, an HLS
// playlist whose segments it cannot reach, raw MPEG-TS it plays only inside a playlist) from a
// small HTTP server on the LAN address. It serves only what it published and only to the
// receiver it published it for: each target, and each URI of the playlists it rewrites, gets
// a random 128-bit id, so no target, credential or token shows in a proxy URL; unknown ids get
// 404 and any other peer 403. A loopback target is served only when the published root was on
// loopback, redirects included. Bodies are streamed, never held whole (playlists excepted).
// It stops after ten idle minutes.

#include "foundation/async/task_scope.h"
#include "foundation/network/http_client.h"
#include "foundation/network/lan_address.h"
#include "foundation/network/local_http_server.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LoopTimer;
class TimerSource;

inline const QString kCastProxyUserAgent =
    QStringLiteral("Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/119.0.0.0 Mobile Safari/537.36");

// ---- the rules ----
// A loopback, HLS or MPEG-TS URL, a live or time-shift path, or any public http(s) URL; a
// private LAN host is reached directly.
bool needsLanProxy(const QString& url);
// The container a relay URL's file name announces: "playlist.m3u8", "seg.ts", "v.mkv", "v.mp4" …
QString proxyFilename(const QUrl& target, const std::optional<QString>& fileName);
// Every URI of the playlist (URI lines and URI="…" attributes) resolved against base and
// mapped; LF line ends, blank lines kept.
QString rewriteHlsPlaylist(const QString& text, const QUrl& base,
                           const std::function<QString(const QUrl&)>& map);
// "fmp4" (an EXT-X-MAP tag or .m4s/.cmfv/.mp4 segments) or "ts".
QString inspectHlsPlaylist(const QString& text);
// A one-entry playlist of three hours around an MPEG-TS stream; VOD and ended unless live.
QString wrapMpegTsAsHlsPlaylist(bool live, const QUrl& segment);

struct CastHlsProxyOptions {
    std::function<std::optional<LanAddress>()> lanAddress = currentLanAddress;
    // A direct client of the HTTP stack for everything relayed.
    HttpClientPtr upstream;
    // The system's when null.
    TimerSource* timers = nullptr;
    std::chrono::milliseconds idleStop{std::chrono::minutes(10)};
    // The first port tried (then the next 19); 0: any free port.
    int firstPort = 0;
};

class CastHlsProxy {
public:
    static constexpr int kMaxIds = 20000;
    static constexpr qsizetype kMaxPlaylistBytes = 512 * 1024;

    explicit CastHlsProxy(CastHlsProxyOptions options);
    ~CastHlsProxy();
    CastHlsProxy(const CastHlsProxy&) = delete;
    CastHlsProxy& operator=(const CastHlsProxy&) = delete;

    // The URL to give the receiver at `receiver`: the URL itself when it needs no proxy (and
    // force is false), a proxy URL otherwise; none when it is not http(s) or there is no LAN
    // address. Fails when no port can be bound.
    QCoro::Task<std::optional<QString>> startFor(QString url, std::optional<QString> fileName, bool force,
                                                 bool live, QHostAddress receiver);
    // Forgets the server, its ids and the LAN address, aborting open connections.
    void stop();

    bool running() const { return m_server != nullptr; }
    int port() const { return m_port; }
    std::optional<QString> lanAddress() const;
    // "ts" or "fmp4": the segments of the last HLS or MPEG-TS stream published.
    const std::optional<QString>& hlsSegmentFormat() const { return m_segmentFormat; }

private:
    struct Target {
        QUrl url;
    };
    QString publish(const QUrl& target);
    std::optional<QUrl> lookup(const QString& id) const;
    QUrl relayUrl(const QUrl& target, const std::optional<QString>& fileName);
    QString relayText(const QUrl& target, const std::optional<QString>& fileName);
    QCoro::Task<LocalHttpResponse> handle(LocalHttpRequest request);
    QCoro::Task<LocalHttpResponse> relay(LocalHttpRequest request, QUrl target);
    QCoro::Task<HttpResponse> openUpstream(QString method, QUrl target, QByteArray range);
    QCoro::Task<QString> peekFormat(QUrl url);
    LocalHttpResponse rewritten(int status, const QByteArray& bytes, const QUrl& base);
    void touch();

    CastHlsProxyOptions m_options;
    std::unique_ptr<LocalHttpServer> m_server;
    std::optional<LanAddress> m_lan;
    int m_port = 0;
    QHostAddress m_receiver;
    bool m_loopbackRoot = false;
    // The target the receiver was given.
    QUrl m_root;
    std::optional<QString> m_segmentFormat;
    QHash<QString, Target> m_byId;
    QHash<QUrl, QString> m_idOf;
    std::deque<QString> m_order;
    std::unique_ptr<LoopTimer> m_idle;
};

// The MIME type a HEAD request reports (within 3 s), or none.
QCoro::Task<std::optional<QString>> probeHttpContentType(HttpClientPtr http, QString url);

} // namespace zelv
