#pragma once

// The torrent streaming service on the engine: starts it on first use with the stream folder
// and the user's SOCKS5 proxy, adds magnets and .torrent files, waits for their metadata,
// picks the file, and hands the player the engine's local stream. One torrent may have several
// holders (the stream, offline jobs): it leaves the engine only when the last one lets go.

#include "foundation/async/shared_task.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/network/http_client.h"
#include "services/torrents/torrent_engine_api.h"
#include "services/torrents/torrent_stream_service.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>

namespace zelv {

// A wait that ran out of time; the message is for the user.
class TorrentTimeoutError : public ZelvError {
public:
    TorrentTimeoutError(const QString& message, std::chrono::seconds limit)
        : ZelvError(message), limit(limit) {}
    std::chrono::seconds limit;
};

struct TorrentServiceDeps {
    // The process's engine when null.
    std::shared_ptr<TorrentEngineHost> engine{};
    // The torrents' proxy scope, for the public tracker list.
    HttpClientPtr trackersHttp{};
    TimerSource* timers = nullptr;
    // The stream folder's parent; the platform's cache folder when empty.
    QString cacheFolder{};
};

class TrevoTorrentStreamService final : public TorrentStreamService {
public:
    static inline const QString kProxyRefused =
        QStringLiteral("Torrents need a SOCKS5 proxy; this proxy can't carry them.");

    explicit TrevoTorrentStreamService(TorrentServiceDeps deps = {});
    ~TrevoTorrentStreamService() override;

    bool available() const override { return true; }
    bool applyProxySettings(const ProxySettings& settings) override;
    QCoro::Task<TorrentPlayback> resolveToStream(QString playUrl, std::optional<int64_t> episodeNumber,
                                                 std::optional<QString> torrentFile,
                                                 std::optional<int64_t> seasonNumber) override;
    bool hasActiveStream() const override { return m_activeTorrentId.has_value(); }
    std::optional<TorrentStreamHealth> activeHealth() const override;
    void stopActive() override;
    void setHttpClient(HttpClientPtr client) override { m_deps.trackersHttp = std::move(client); }
    void setDownloadsFolder(QString folder) override { m_downloadsFolder = std::move(folder); }
    QCoro::Task<QString> downloadOffline(TorrentOfflineRequest request) override;
    QCoro::Task<> cancelOfflineDownload(QString jobId) override;

    QCoro::Task<void> ensureInitialized();
    std::optional<int64_t> activeTorrentId() const { return m_activeTorrentId; }
    std::optional<int> activeFileIndex() const { return m_activeFileIndex; }
    // Lets go of every hold (the torrents leave the engine); later calls run nothing.
    void dispose();

    // The folder streams are written to: "<cache>/torrents".
    QString streamFolder() const;

    // The pieces below, public for their tests.
    // The chosen file: the picker's, else the largest video (else the largest file).
    static std::optional<int> pickFile(const TrevoTorrent& torrent, std::optional<int64_t> episode,
                                       const std::optional<QString>& hint, std::optional<int64_t> season);
    QCoro::Task<TrevoTorrent> waitForMetadata(int64_t id, std::chrono::seconds limit);
    QCoro::Task<void> selectFiles(int64_t id, QList<int> files);
    QCoro::Task<void> waitUntilStreamResponds(QString url);

    // How the wait for an offline file ended.
    enum class FileWait { done, cancelled, timedOut, failed };
    struct FileWaitResult {
        FileWait end = FileWait::timedOut;
        // Why it failed, for the user.
        QString reason{};
    };
    // Polls once a second until the engine has verified every piece of the file and the
    // locator finds it on disk at its full length, for up to 12 hours.
    QCoro::Task<FileWaitResult>
    waitUntilFileDone(int64_t id, const TrevoFile& file, std::function<bool()> cancelled,
                      std::function<void(double)> onProgress,
                      std::function<QCoro::Task<std::optional<QString>>()> locate);
    // The downloaded file on disk: a regular file (never a link) of some bytes whose real path
    // lies under one of the two folders; blocking (it may list the folders).
    static std::optional<QString> locateDownloadedFile(const TrevoFile& file, const QString& saveFolder,
                                                       const QString& outputFolder);
    // The delivered file's extension: the located file's, else the torrent file name's, else
    // ".mkv".
    static QString deliveredExtension(const QString& located, const QString& fileName);

private:
    struct Holders {
        std::optional<int> streamFile;
        QMap<QString, int> jobFiles;
        bool empty() const { return !streamFile && jobFiles.isEmpty(); }
        QList<int> files() const;
    };

    TorrentEngineApi& api() const;
    QCoro::Task<TrevoTorrent> addSource(QString source, std::optional<QString> outputFolder);
    void applyToEngine();
    void checkProxy() const;
    // Drops the stream's hold; the last holder's release forgets (or deletes) the torrent.
    void releaseStream(int64_t id);
    void released(int64_t id, bool deleteData);
    // Drops an offline job's hold; the last holder's release forgets (or deletes) the torrent.
    void releaseJob(int64_t id, const QString& jobId, bool deleteData);
    QCoro::Task<QString> waitForOfflineDownload(int64_t id, TorrentOfflineRequest request, QString saveFolder,
                                                std::function<bool()> cancelled);
    // The save folder, made and checked to lie under the downloads folder: its real path.
    QString offlineSaveFolder(const QString& folder) const;
    // With a delivery to keep, the rest of the torrent's data in its save folder goes afterwards.
    QCoro::Task<void> forget(int64_t id, bool deleteData,
                             std::optional<std::pair<QString, QString>> keep = {});
    QCoro::Task<void> refreshHealth(int64_t id);
    QCoro::Task<void> refreshTrackers();
    TimerSource& timers() const;

    TorrentServiceDeps m_deps;
    std::shared_ptr<TorrentEngineHost> m_engine;
    bool m_started = false;
    ProxySettings m_proxy{};
    // Why adds are refused under the current proxy settings; none when they may run.
    std::optional<QString> m_proxyProblem;
    QString m_fallbackLogged;
    std::optional<int64_t> m_activeTorrentId;
    std::optional<int> m_activeFileIndex;
    QHash<int64_t, Holders> m_holders;
    // Copies delivered out of a save folder while others held the torrent: the folder and the
    // delivered file, cleaned up when the last holder lets go.
    QHash<int64_t, std::pair<QString, QString>> m_deliveredCopies;
    // Running offline downloads: job id to torrent id; and the jobs asked to stop.
    QHash<QString, int64_t> m_offlineJobs;
    QSet<QString> m_cancelledJobs;
    QString m_downloadsFolder;
    // Moved by every resolution and every stop: older resolutions stop.
    uint64_t m_epoch = 0;
    SharedTask<void> m_lastForget;
    TaskScope m_scope;
    Liveness m_alive;
};

} // namespace zelv
