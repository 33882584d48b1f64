#pragma once

// The download manager of this build: it fetches files and HLS streams over the downloads
// scope's HTTP client into the profile's downloads folder, one task at a time, newest first in
// the list, the oldest queued one started first. A task writes "<id>.part" and renames it to its
// final name once the body is complete, so a half fetched file never counts as a copy. A
// resume asks for the rest only while the server still has the same file (the first answer's
// validator and length are kept with the checkpoint). A dropped connection or a short body is
// retried up to five times, 1 to 16 s apart, from what is on disk; any other failure deletes
// the half file; an HLS request broken off is first tried again up to four times, 0.4 to 1.2 s
// apart. An HLS stream (a master's best variant) that one file can hold is fetched
// segment by segment into one file; one with audio or subtitles of its own, or with a second
// initialisation section, becomes the folder "hls-<id>" of local playlists beside their segment
// files, each segment written as "<name>.part" and renamed when whole. A paused task keeps what
// it has and goes on from there (a byte range for a file, the next segment for HLS), in this run
// or after a restart: the task list lives in ".tasks.json" in the downloads folder. A torrent is
// fetched by the torrent service into "torrent-<id>" (the chosen file only) and delivered there
// as "<id>" and its extension; a paused or failed one keeps its data for the next try, a removed
// one has its transfer cancelled and its data deleted. A failed task is queued again by
// enqueueing its item.

#include "base/owner_registry.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/worker_thread.h"
#include "models/downloads/hls_segment_list.h"
#include "models/playback/hls_master.h"
#include "services/downloads/download_manager.h"

#include <QHash>
#include <QSet>

#include <cstdint>

namespace zelv {

class Clock;
class DownloadFileWriter;
class LoopTimer;
class TimerSource;

class HttpBodyStream;

// What an HLS copy in a folder is made of: the variant's media playlist, and from a master the
// variant with the renditions of its own groups.
struct HlsFolderCopy {
    HlsSegmentList video;
    std::optional<HlsVariant> variant{};
    std::optional<ExternalAudio> audio{};
    std::optional<ExternalSubtitle> subtitle{};
};

class HttpDownloadManager final : public DownloadManager {
public:
    // A body larger than this fails the task.
    static constexpr int64_t kMaxFileBytes = int64_t(64) * 1024 * 1024 * 1024;
    static constexpr int64_t kMaxPlaylistBytes = 16 * 1024 * 1024;
    static inline const QString kPartSuffix = QStringLiteral(".part");
    static inline const QString kTaskFileName = QStringLiteral(".tasks.json");
    // Transient failures retried before a task fails.
    static constexpr int kMaxRetries = 5;
    // Tries of one HLS request (a playlist, a segment) while its failures are transient, 400 ms
    // times the try's number apart, before the task's own retry takes over.
    static constexpr int kRequestAttempts = 4;

    // The retry waits run on the timers; their clock stamps the watch time progress brings.
    explicit HttpDownloadManager(TimerSource& timers);
    ~HttpDownloadManager() override;

    bool available() const override { return true; }
    void setHttpClient(HttpClientPtr client) override { m_http = std::move(client); }
    void onNetworkChanged() override;
    void setUnmeteredNetworkTest(std::function<bool()> test) override { m_unmetered = std::move(test); }
    void setTorrentService(std::shared_ptr<TorrentStreamService> service) override {
        m_torrents = std::move(service);
    }
    void setListener(const void* owner, std::function<void()> listener) override;
    void removeListener(const void* owner) override;
    // A paused task of the item goes on with the new address.
    QCoro::Task<DownloadTask> enqueue(MediaItem item, QString address) override;
    void setWifiOnly(bool wifiOnly) override;
    int activeCount() const override;
    bool waitingForWifi() const override { return m_waitingForWifi; }
    void downloadAnyway(const QString& taskId) override;
    void syncItemProgress(const MediaItem& item, std::optional<Duration> duration, double progress,
                          bool notify) override;
    QList<DownloadTask> tasks() const override { return m_tasks; }
    void restoreCompletedTasks(QList<MediaItem> items) override;
    // Reads the folder's task list: unfinished tasks come back paused.
    void setDownloadsFolder(QString folder) override;
    QCoro::Task<> remove(QString taskId) override;
    void pause(const QString& taskId) override;

    // Stops every transfer; nothing starts afterwards.
    void dispose() override;

private:
    struct Run;
    class WriterMark;

    void pumpQueue();
    QCoro::Task<> runTask(QString taskId, uint64_t serial);
    QCoro::Task<> fetchFile(Run& run);
    // Through the torrent service into "torrent-<id>/", delivered as "<id>.<ext>" there.
    QCoro::Task<> fetchTorrent(Run& run);
    QCoro::Task<> fetchHls(Run& run);
    QCoro::Task<std::pair<QString, QUrl>> fetchPlaylistText(Run& run, QUrl url);
    // A muxed stream with at most one initialisation section: its segments appended into one file.
    QCoro::Task<> fetchHlsFile(Run& run, const HlsSegmentList& list);
    // Any other stream: "hls-<id>/" with local playlists beside their segment files.
    QCoro::Task<> fetchHlsFolder(Run& run, HlsFolderCopy copy);
    // The bool results are false when the run was stopped meanwhile.
    QCoro::Task<bool> storeMediaPlaylist(Run& run, const QString& dir, const HlsSegmentList& list,
                                         double start, double span, int64_t& received);
    QCoro::Task<bool> storeSegment(Run& run, const QUrl& url, const QString& path, int64_t& received);
    // Asks for a segment and keeps its open body in m_body; the length the server announced.
    // Nothing is kept when the run was stopped meanwhile.
    QCoro::Task<std::optional<int64_t>> openSegment(Run& run, QUrl url);
    static void checkSegmentLength(int64_t got, const std::optional<int64_t>& announced);
    QCoro::Task<bool> storeSubtitle(Run& run, const QString& dir, const ExternalSubtitle& subtitle,
                                    double seconds, int64_t& received);
    QCoro::Task<> writeTextFile(QString path, QString text);
    // Runs `attempt` up to kRequestAttempts times while it fails transiently; `again` runs before
    // each new try. False when the run stopped meanwhile (or `attempt` said so).
    QCoro::Task<bool> retryingRequest(Run& run, const std::function<QCoro::Task<bool>()>& attempt,
                                      const std::function<QCoro::Task<>()>& again);
    // Appends one body to the open file; false when the run was stopped meanwhile.
    QCoro::Task<bool> appendBody(Run& run, DownloadFileWriter& file, int64_t& received,
                                 const std::function<void()>& onChunk);
    // Resumes once every file job posted so far has run; nothing after disposal.
    QCoro::Task<> filesSettled();
    void stopRun(const QString& taskId);
    DownloadTask* find(const QString& taskId);
    void setStatus(const QString& taskId, DownloadStatus status, const QString& error = {});
    void notifyListeners() const;
    QString finalPathFor(const DownloadTask& task, const QString& suffix) const;
    QString partPathFor(const QString& taskId) const;
    // Creates the downloads folder when missing, for the user alone.
    bool ensureFolder() const;
    // Moves the task's progress; listeners hear of every fortieth.
    void setProgress(Run& run, DownloadTask& task, double value);
    void loadTaskFile();
    void saveTaskFile();

    // Files are written here, off the loop: a stalling disk never delays a frame. Shared with
    // each run's writer, which may end after the manager (it then finds the thread stopped).
    std::shared_ptr<WorkerThread> m_files = std::make_shared<WorkerThread>(QStringLiteral("downloads"));
    QList<DownloadTask> m_tasks;
    QString m_folder;
    OwnerRegistry<std::function<void()>> m_listeners;
    HttpClientPtr m_http;
    std::function<bool()> m_unmetered;
    std::shared_ptr<TorrentStreamService> m_torrents;
    bool m_wifiOnly = false;
    bool m_waitingForWifi = false;
    bool m_disposed = false;
    // Transient failures in a row, by task id.
    QHash<QString, int> m_retries;
    QSet<QString> m_anyNetwork;
    std::unique_ptr<LoopTimer> m_retryTimer;
    const Clock& m_clock;
    TimerSource& m_timers;
    // The task being fetched, and the serial of its run: a run whose serial is no longer current
    // (paused, removed) stops at its next step and touches no file.
    QString m_running;
    uint64_t m_runningSerial = 0;
    uint64_t m_nextSerial = 0;
    std::shared_ptr<HttpBodyStream> m_body;
    // The running transfer's file, while it has one open.
    DownloadFileWriter* m_writer = nullptr;
    TaskScope m_scope;
};

} // namespace zelv
