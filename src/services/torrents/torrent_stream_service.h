#pragma once

// What the library, the player and the download manager use of the torrent streaming service:
// the proxy hand-over, turning a torrent into a local HTTP stream, its health, stopping the
// active stream, and offline downloads. The unavailable service has no engine: resolving and
// downloading fail with a message saying so, and there is never an active stream.

#include "base/zelv_error.h"
#include "foundation/network/http_client.h"
#include "models/proxy_settings.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zelv {

// A torrent resolved to a stream of one of its files.
struct TorrentPlayback {
    QString torrentId{};
    int fileIndex = 0;
    // The local HTTP address the engine opens.
    QString streamUrl{};
    // The torrent's name ("Torrent" when it has none) and the chosen file's ("video" when unknown).
    QString title = QStringLiteral("Torrent");
    QString fileName = QStringLiteral("video");
};

// One torrent file fetched whole for offline viewing.
struct TorrentOfflineRequest {
    // A magnet link or a local .torrent path.
    QString source{};
    // The caller's own id; the delivered file is "<saveFolder>/<jobId><extension>".
    QString jobId{};
    // Must lie under the downloads folder; made when missing.
    QString saveFolder{};
    std::optional<int64_t> episodeNumber{};
    std::optional<QString> torrentFile{};
    std::optional<int64_t> seasonNumber{};
    // The chosen file's fraction, 0 to 1.
    std::function<void(double)> onProgress{};
    // Told once the file of the torrent is chosen: its name and size in bytes.
    std::function<void(const QString&, int64_t)> onFileSelected{};
    // True when the download must stop (the task was paused).
    std::function<bool()> isCancelled{};
};

struct TorrentStreamHealth {
    // Not finished and below 99.5 %.
    bool incomplete = false;
    // Incomplete while the engine's state is "live".
    bool downloading = false;
};

class TorrentStreamService : public ServiceAvailability {
public:
    // Passes the proxy to the torrent engine; false when no engine is available.
    virtual bool applyProxySettings(const ProxySettings& settings) = 0;
    // Adds the torrent (magnet or ".torrent"), picks the file (the hint, the episode, else the
    // largest video) and waits until its local stream answers; replaces the active stream.
    virtual QCoro::Task<TorrentPlayback> resolveToStream(QString playUrl,
                                                         std::optional<int64_t> episodeNumber,
                                                         std::optional<QString> torrentFile,
                                                         std::optional<int64_t> seasonNumber) = 0;
    virtual bool hasActiveStream() const = 0;
    // The active stream's health; none before the first report or without a stream.
    virtual std::optional<TorrentStreamHealth> activeHealth() const = 0;
    virtual void stopActive() = 0;
    // The client of the torrents' proxy scope, for the public tracker list.
    virtual void setHttpClient(HttpClientPtr client) { (void)client; }
    // The profile's downloads folder: offline downloads are saved only under it.
    virtual void setDownloadsFolder(QString folder) { (void)folder; }
    // Fetches the chosen file whole and answers the delivered file's path.
    virtual QCoro::Task<QString> downloadOffline(TorrentOfflineRequest request) {
        (void)request;
        throw ZelvError(QStringLiteral("Torrent downloads are not available in this build"));
        co_return QString();
    }
    // Stops the job's download and deletes what it fetched; nothing for an unknown job.
    virtual QCoro::Task<> cancelOfflineDownload(QString jobId) {
        (void)jobId;
        co_return;
    }
};

// Without an engine there is no proxy to pass and no stream to stop.
class UnavailableTorrentStreamService final : public TorrentStreamService {
public:
    static inline const QString kUnavailableMessage =
        QStringLiteral("Torrent streaming is not available in this build");

    bool available() const override { return false; }
    bool applyProxySettings(const ProxySettings&) override { return false; }
    QCoro::Task<TorrentPlayback> resolveToStream(QString, std::optional<int64_t>, std::optional<QString>,
                                                 std::optional<int64_t>) override {
        throw ZelvError(kUnavailableMessage);
        co_return TorrentPlayback{};
    }
    bool hasActiveStream() const override { return false; }
    std::optional<TorrentStreamHealth> activeHealth() const override { return std::nullopt; }
    void stopActive() override {}
};

} // namespace zelv
