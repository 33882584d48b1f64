#pragma once

// The process-wide artwork cache: downloaded bytes kept as files in "image_cache" of the
// application-support folder, one download per URL however many ask, at most 6 downloads at
// once (2 while the application starts), failed URLs remembered for five minutes, and the folder
// kept under 320 MiB by deleting the least recently used files on a worker thread.
// State lives on the event loop and takes no locks; file reads and writes run on short-lived
// worker threads. No error leaves the cache: every failure gives nothing.

#include "base/date_time.h"
#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/network/http_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace zelv {

struct ZelvImageCacheOptions {
    const Clock* clock = nullptr; // the system clock when null
    // The application-support folder (throws when it can't be had); the platform's when empty.
    std::function<QString()> supportFolder{};
    // The system's temporary folder; the platform's when empty.
    std::function<QString()> temporaryFolder{};
};

class ZelvImageCache {
public:
    static constexpr int kParallelDownloads = 6;
    static constexpr int kThrottledDownloads = 2;
    static constexpr std::chrono::milliseconds kDownloadTimeout{20000};
    static constexpr int64_t kFailureMemoryMicros = 300'000'000;
    static constexpr int kFailureMemoryBound = 600;
    static constexpr int64_t kMaxStoredBytes = 12'582'912;
    static constexpr int kWritesBetweenTrims = 250;
    static constexpr int64_t kFolderLimitBytes = 335'544'320;
    static constexpr int64_t kTrimTargetBytes = 268'435'456;
    // Artwork larger than this is not artwork; it is not read further (nothing is shown).
    static constexpr int64_t kMaxBodyBytes = 64LL << 20;

    using Options = ZelvImageCacheOptions;

    explicit ZelvImageCache(Options options = {});
    ~ZelvImageCache();
    ZelvImageCache(const ZelvImageCache&) = delete;
    ZelvImageCache& operator=(const ZelvImageCache&) = delete;

    static ZelvImageCache& instance();

    // The image body of the URL, or nothing. Never fails.
    QCoro::Task<std::optional<QByteArray>> load(QString url);
    void setStartupThrottle(bool on);
    // Forgets every failed URL, so each may be tried again at once.
    void dropTransientMemory();

    // The owner (the library state) sets it and closes it; the cache never does.
    const HttpClientPtr& httpClient() const { return m_httpClient; }
    void setHttpClient(HttpClientPtr client) { m_httpClient = std::move(client); }

    // Requests to these origins ("scheme://host:port") carry the headers and go through the
    // client the getter gives: a media server's artwork is kept without its token, which goes
    // as a header to that server's own bases only. Keyed by the owner (a source id).
    void setOriginHeaders(const QString& owner, const QStringList& origins, HttpHeaders headers,
                          std::function<HttpClientPtr()> client);
    void removeOriginHeaders(const QString& owner);
    void clearOriginHeaders() { m_originHeaders.clear(); }
    // The origin of an address as the table keys it; empty for one without a host.
    static QString originOf(const QUrl& url);

    bool startupThrottle() const { return m_throttle; }
    int activeDownloads() const { return m_activeDownloads; }
    int queuedDownloads() const { return int(m_queue.size()); }
    int failureMemorySize() const { return int(m_failures.size()); }
    int writesSinceTrim() const { return m_writesSinceTrim; }
    bool isTrimming() const { return m_trimming; }
    std::optional<QString> folder() const { return m_folder; }
    // Completes when no file write or trim started by the cache is still running.
    QCoro::Task<> settle();

private:
    struct PendingFetch {
        QString url;
        Promise<std::optional<QByteArray>> result;
    };

    QCoro::Task<> runLoad(QString url, Promise<std::optional<QByteArray>> promise);
    QCoro::Task<std::optional<QByteArray>> loadUncached(QString url);
    QCoro::Task<std::optional<QByteArray>> enqueue(QString url);
    void pump();
    QCoro::Task<> runFetch(PendingFetch fetch);
    QCoro::Task<std::optional<QByteArray>> download(QString url);
    HttpClientPtr http();
    std::optional<QString> fileFor(const QString& url);
    std::optional<QString> ensureDir();
    void rememberFailure(const QString& url);
    QCoro::Task<> write(QString file, QByteArray body);
    QCoro::Task<> trimIfNeeded(bool force = false);
    void backgroundStarted();
    void backgroundFinished();

    Options m_options;
    const Clock& m_clock;
    bool m_throttle = false;
    HttpClientPtr m_httpClient;
    struct OriginHeaders {
        QStringList origins;
        HttpHeaders headers;
        std::function<HttpClientPtr()> client;
    };
    QHash<QString, OriginHeaders> m_originHeaders; // by owner
    std::optional<QString> m_folder;
    bool m_folderResolved = false;
    QHash<QString, Promise<std::optional<QByteArray>>> m_inFlight;
    QHash<QString, DateTime> m_failures;
    std::deque<PendingFetch> m_queue;
    int m_activeDownloads = 0;
    int m_writesSinceTrim = 0;
    bool m_trimming = false;
    int m_background = 0;
    std::vector<Promise<>> m_settleWaiters;
    Liveness m_liveness;
};

// The file name of a URL's cached body: two 32-bit hashes of its UTF-16 units (FNV-1a and
// times-33) as 8 hex digits each, then the unit count in hex. "abc" → "1a47e90b0b885c8b3".
QString cacheKeyFor(const QString& url);

// Deletes the oldest files of the folder (by modification time) until it holds at most the
// trim target, when it holds more than the limit. Synchronous: run on a worker thread.
void trimImageCacheDirectory(const QString& folder, int64_t limitBytes = ZelvImageCache::kFolderLimitBytes,
                             int64_t targetBytes = ZelvImageCache::kTrimTargetBytes);

} // namespace zelv
