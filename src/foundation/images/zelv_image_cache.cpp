/*
 * Fetches encoded images by URL, from a disk folder first and the network second, with concurrent
 * requests for one URL sharing one result. load() checks running loads and recent failures, then
 * runLoad() drives loadUncached(), which reads the file or queues a download that pump() starts
 * within a limit. Downloaded bodies are written in the background, and the folder is trimmed now
 * and then by last use. The member tables and counters have no locks, so file reads and writes on
 * worker threads stay clear of them; coroutines test a liveness token after waiting, before they
 * touch members.
 */
#include "foundation/images/zelv_image_cache.h"

#include "base/text.h"
#include "foundation/async/worker.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"
#include "foundation/network/dns_fallback_http_client.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zelv {

namespace {

QString hex8(uint32_t v) {
    // Padded to eight digits, so that the two hashes in a key keep fixed positions: 0x1f gives
    // "0000001f".
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0'));
}

// The body of a cache file, and the file marked as just used; empty on any failure.
QByteArray readAndTouch(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    file.close();
    if (!bytes.isEmpty()) {
        std::error_code ec;
        // The modification time serves as the time of last use, by which trimming picks its
        // victims. A failure to set it is ignored, as the bytes are already read.
        std::filesystem::last_write_time(std::filesystem::path(path.toStdString()),
                                         std::filesystem::file_time_type::clock::now(), ec);
    }
    return bytes;
}

// A reader never sees half an image. Not forced to the device: a lost cache file after a power
// cut only costs a download.
bool writeCacheFile(const QString& path, const QByteArray& body) {
    try {
        writeFileAtomically(path, body, Durability::bestEffort);
        return true;
    } catch (const FileWriteError&) {
        return false;
    }
}

} // namespace

// Builds the file name from two 32-bit hashes over the UTF-16 units and the length in hex. For "a"
// (unit 97) the first hash is e40c292c, the second is 5381 * 33 + 97 = 177670 = 0002b606, and the
// length is 1, giving "e40c292c0002b6061". Changing the formula orphans the files already on disk.
QString cacheKeyFor(const QString& rawUrl) {
    const QString url = text::trim(rawUrl);
    uint32_t fnv = 2166136261u;
    uint32_t times33 = 5381u;
    for (const QChar c : url) {
        const uint32_t unit = c.unicode();
        fnv = (fnv ^ unit) * 16777619u;
        times33 = times33 * 33u + unit;
    }
    return hex8(fnv) + hex8(times33) + QString::number(url.size(), 16);
}

void trimImageCacheDirectory(const QString& folder, int64_t limitBytes, int64_t targetBytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir(folder.toStdString());
    if (!fs::is_directory(dir, ec)) return;

    struct DiskEntry {
        fs::path file;
        int64_t size;
        fs::file_time_type modified;
    };
    std::vector<DiskEntry> entries;
    int64_t total = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // Links are not followed, so links and subfolders are neither counted nor removed.
        const fs::file_status status = it->symlink_status(entryError);
        if (entryError || !fs::is_regular_file(status)) continue;
        const auto size = fs::file_size(it->path(), entryError);
        // A file that can't be examined, for instance because it vanished during the scan, is
        // skipped and the scan goes on.
        if (entryError) continue;
        const auto modified = fs::last_write_time(it->path(), entryError);
        if (entryError) continue;
        entries.push_back({it->path(), int64_t(size), modified});
        total += int64_t(size);
    }
    // Nothing is removed until the limit is passed, and then removal goes down to the lower
    // target, so the next few writes don't trigger it again. With limit 100, target 80 and files
    // of 30, 40 and 50 from oldest to newest, the total 120 drops to 90, then to 50, and the
    // newest file stays.
    if (total <= limitBytes) return;
    std::sort(entries.begin(), entries.end(),
              [](const DiskEntry& a, const DiskEntry& b) { return a.modified < b.modified; });
    for (const DiskEntry& e : entries) {
        if (total <= targetBytes) break;
        std::error_code removeError;
        // The size is subtracted only for a file that was really removed, so a failed removal
        // makes the loop go on to newer files.
        if (fs::remove(e.file, removeError) && !removeError) total -= e.size;
    }
}

// The clock is read from m_options, not from the moved-from parameter, so m_options has to be
// initialized before m_clock.
ZelvImageCache::ZelvImageCache(Options options)
    : m_options(std::move(options)), m_clock(m_options.clock ? *m_options.clock : Clock::system()) {}

ZelvImageCache::~ZelvImageCache() {
    // Suspended coroutines may resume after this object is gone; their tokens then tell them to
    // leave the members alone.
    m_liveness.kill();
}

namespace {
// The client's sockets and timers belong to the event loop: they go with the application
// object, not with the static instance after it.
void dropSharedClient() {
    ZelvImageCache::instance().setHttpClient(nullptr);
}
} // namespace

ZelvImageCache& ZelvImageCache::instance() {
    static ZelvImageCache cache;
    // Runs on the first call only, so the application object has to exist by then for the clean-up
    // to be registered.
    static const bool cleanupRegistered = [] {
        if (QCoreApplication::instance()) qAddPostRoutine(&dropSharedClient);
        return true;
    }();
    (void)cleanupRegistered;
    return cache;
}

QCoro::Task<std::optional<QByteArray>> ZelvImageCache::load(QString rawUrl) {
    const QString url = text::trim(rawUrl);
    if (url.isEmpty()) co_return std::nullopt;

    if (auto it = m_inFlight.constFind(url); it != m_inFlight.constEnd()) {
        // Copied out of the table, since runLoad() removes the entry before the waiters resume.
        const Promise<std::optional<QByteArray>> running = *it;
        co_return co_await running.future();
    }
    if (auto it = m_failures.constFind(url); it != m_failures.constEnd()) {
        // A URL that failed recently gets nullopt at once, without touching disk or network; after
        // the period its record is dropped and a new load starts.
        if (m_clock.now().micros() - it->micros() < kFailureMemoryMicros) co_return std::nullopt;
        m_failures.erase(it);
    }
    // Registered before the work starts: a load that ends at once still clears its entry.
    const Promise<std::optional<QByteArray>> promise;
    m_inFlight.insert(url, promise);
    runLoad(url, promise);
    co_return co_await promise.future();
}

QCoro::Task<> ZelvImageCache::runLoad(QString url, Promise<std::optional<QByteArray>> promise) {
    const LivenessToken alive = m_liveness.token();
    std::optional<QByteArray> result;
    try {
        result = co_await loadUncached(url);
    } catch (...) {
        // An exception becomes "no image", so the shared promise is completed on this path too and
        // joined callers don't wait forever.
        result.reset();
    }
    // Removed before the promise completes, so a caller that asks again on waking starts a new
    // load instead of joining the finished one.
    if (alive) m_inFlight.remove(url);
    promise.complete(std::move(result));
}

QCoro::Task<std::optional<QByteArray>> ZelvImageCache::loadUncached(QString url) {
    const LivenessToken alive = m_liveness.token();
    const std::optional<QString> file = fileFor(url);
    // Without a usable folder the disk steps are skipped and the image comes from the network
    // alone.
    if (file) {
        const QString path = *file;
        QByteArray cached = co_await runOnWorkerThread<QByteArray>([path] { return readAndTouch(path); });
        if (!alive) co_return std::nullopt;
        // An empty result means a missing, unreadable or empty file alike, and leads to a
        // download.
        if (!cached.isEmpty()) co_return cached;
    }
    std::optional<QByteArray> body = co_await enqueue(url);
    if (!alive) co_return body;
    if (!body) {
        rememberFailure(url);
        co_return std::nullopt;
    }
    // Not awaited: the caller gets the bytes without waiting for the disk. A body over the storage
    // bound is still returned, just not kept as a file.
    if (file && body->size() <= kMaxStoredBytes) write(*file, *body);
    co_return body;
}

QCoro::Task<std::optional<QByteArray>> ZelvImageCache::enqueue(QString url) {
    PendingFetch fetch{url, {}};
    // Taken before the fetch is moved into the queue; both copies refer to the same pending
    // result.
    const Promise<std::optional<QByteArray>> result = fetch.result;
    m_queue.push_back(std::move(fetch));
    pump();
    co_return co_await result.future();
}

void ZelvImageCache::pump() {
    const int limit = m_throttle ? kThrottledDownloads : kParallelDownloads;
    while (m_activeDownloads < limit && !m_queue.empty()) {
        PendingFetch fetch = std::move(m_queue.front());
        // The fetch leaves the queue and is counted before it starts, because a download that ends
        // at once calls pump() again from inside runFetch().
        m_queue.pop_front();
        ++m_activeDownloads;
        runFetch(std::move(fetch));
    }
}

QCoro::Task<> ZelvImageCache::runFetch(PendingFetch fetch) {
    const LivenessToken alive = m_liveness.token();
    std::optional<QByteArray> body = co_await download(fetch.url);
    // Completed before the liveness test, so a waiting caller gets its answer even when the cache
    // has been destroyed meanwhile.
    fetch.result.complete(std::move(body));
    if (!alive) co_return;
    // Frees the slot and lets the next queued fetch take it; without this pair the queue would
    // stall once the limit is reached.
    --m_activeDownloads;
    pump();
}

QCoro::Task<std::optional<QByteArray>> ZelvImageCache::download(QString url) {
    const QUrl parsed(url);
    // A relative or malformed address fails here, before a client is asked for.
    if (!parsed.isValid() || parsed.scheme().isEmpty()) co_return std::nullopt;
    try {
        HttpClientPtr client = http();
        HttpRequest request = HttpRequest::get(parsed);
        const QString origin = originOf(parsed);
        for (const OriginHeaders& entry : std::as_const(m_originHeaders)) {
            // Headers are attached only when scheme, host and port all match an origin the owner
            // registered; the first matching owner wins.
            if (origin.isEmpty() || !entry.origins.contains(origin)) continue;
            for (const auto& [name, value] : entry.headers)
                request.headers.set(name, value);
            // An owner's client replaces the shared one for this request, unless its function
            // returns null.
            if (entry.client)
                if (HttpClientPtr own = entry.client()) client = own;
            break;
        }
        request.totalTimeout = kDownloadTimeout;
        request.context = RequestContext::background(BackgroundPriority::normal, QStringLiteral("artwork"));
        HttpResponse response = co_await client->send(std::move(request));
        if (response.statusCode >= 400) {
            // An error page is not an image, so its body is cancelled unread.
            response.body->cancel();
            co_return std::nullopt;
        }
        QByteArray body = co_await readBody(response.body, kMaxBodyBytes);
        // An empty body counts as a failure, in line with the disk side, where an empty file is a
        // miss.
        if (body.isEmpty()) co_return std::nullopt;
        co_return body;
    } catch (...) {
        co_return std::nullopt;
    }
}

QString ZelvImageCache::originOf(const QUrl& url) {
    if (url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    // The default port is written out, so an https address without a port equals the same one with
    // 443. Other schemes without a port get -1, and an address without a host has no origin.
    const int port = url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
    return scheme + u"://" + url.host().toLower() + u':' + QString::number(port);
}

void ZelvImageCache::setOriginHeaders(const QString& owner, const QStringList& origins, HttpHeaders headers,
                                      std::function<HttpClientPtr()> client) {
    QStringList keys;
    for (const QString& o : origins)
        if (const QString key = originOf(QUrl(o)); !key.isEmpty() && !keys.contains(key)) keys << key;
    // With no usable origin the owner's earlier registration is removed, not left in force;
    // otherwise the new one replaces it.
    if (keys.isEmpty()) {
        m_originHeaders.remove(owner);
        return;
    }
    m_originHeaders.insert(owner, OriginHeaders{keys, std::move(headers), std::move(client)});
}

void ZelvImageCache::removeOriginHeaders(const QString& owner) {
    m_originHeaders.remove(owner);
}

HttpClientPtr ZelvImageCache::http() {
    // Before the library state hands over its client, the stack's own direct client.
    if (!m_httpClient) m_httpClient = createDnsFallbackHttpClient();
    return m_httpClient;
}

std::optional<QString> ZelvImageCache::fileFor(const QString& url) {
    const std::optional<QString> dir = ensureDir();
    if (!dir) return std::nullopt;
    return *dir + u'/' + cacheKeyFor(url);
}

std::optional<QString> ZelvImageCache::ensureDir() {
    if (m_folderResolved) return m_folder;
    // Set before the attempt, so a failure is remembered as well: this instance then works without
    // a disk folder from there on.
    m_folderResolved = true;
    QString base;
    try {
        base = m_options.supportFolder ? m_options.supportFolder()
                                       : PlatformDirectories::current().supportDirectory();
    } catch (...) {
        // The temporary folder is tried only when the support folder throws; an empty support path
        // ends the search below.
        try {
            base = m_options.temporaryFolder ? m_options.temporaryFolder()
                                             : PlatformDirectories::current().temporaryDirectory();
        } catch (...) {
            return std::nullopt;
        }
    }
    if (base.isEmpty()) return std::nullopt;
    const QString folder = base + QStringLiteral("/image_cache");
    try {
        ensurePrivateDirectory(folder);
    } catch (const PathError&) {
        return std::nullopt;
    }
    // Stored before the trim starts, because trimIfNeeded() reads the folder from this member.
    m_folder = folder;
    // Each process trims the folder once, when it first uses it.
    trimIfNeeded(true);
    return m_folder;
}

void ZelvImageCache::rememberFailure(const QString& url) {
    // Bounds the memory by forgetting everything at once; the table holds at most one entry more
    // than the bound.
    if (m_failures.size() > kFailureMemoryBound) m_failures.clear();
    m_failures.insert(url, m_clock.now());
}

QCoro::Task<> ZelvImageCache::write(QString file, QByteArray body) {
    const LivenessToken alive = m_liveness.token();
    // Counted before the first wait, so settle() sees this write as soon as it is started.
    backgroundStarted();
    const bool written =
        co_await runOnWorkerThread<bool>([file, body] { return writeCacheFile(file, body); });
    if (!alive) co_return;
    // The trim registers itself as background work before this write signs off, so settle() can't
    // finish between the two.
    if (written && ++m_writesSinceTrim >= kWritesBetweenTrims) trimIfNeeded();
    backgroundFinished();
}

QCoro::Task<> ZelvImageCache::trimIfNeeded(bool force) {
    // force skips the write count but not the check for a running trim, so two trims of this
    // instance don't overlap.
    if (m_trimming || (!force && m_writesSinceTrim < kWritesBetweenTrims)) co_return;
    const LivenessToken alive = m_liveness.token();
    m_trimming = true;
    // Reset at the start, so writes finished during the trim count towards the next one.
    m_writesSinceTrim = 0;
    backgroundStarted();
    if (m_folder) {
        const QString folder = *m_folder;
        try {
            // A failed trim is swallowed, so that the flag and the background count below are
            // still put back.
            co_await zelvCompute([folder] { trimImageCacheDirectory(folder); },
                                 QStringLiteral("image-cache-trim"));
        } catch (...) {
        }
    }
    if (!alive) co_return;
    m_trimming = false;
    backgroundFinished();
}

void ZelvImageCache::backgroundStarted() {
    ++m_background;
}

void ZelvImageCache::backgroundFinished() {
    if (--m_background > 0) return;
    std::vector<Promise<>> waiters;
    // Swapped out first, because a woken waiter may call settle() again and add to the member list
    // during the loop.
    waiters.swap(m_settleWaiters);
    for (auto& w : waiters)
        w.complete();
}

QCoro::Task<> ZelvImageCache::settle() {
    // With nothing in the background it returns at once, since no backgroundFinished() would come
    // to wake it.
    if (m_background == 0) co_return;
    Promise<> done;
    m_settleWaiters.push_back(done);
    co_await done.future();
}

void ZelvImageCache::setStartupThrottle(bool on) {
    if (on == m_throttle) return;
    m_throttle = on;
    // Lifting the throttle starts queued downloads up to the higher limit at once. Setting it
    // stops no running download; new ones wait until the count falls below the lower limit.
    pump();
}

void ZelvImageCache::dropTransientMemory() {
    // Only the remembered failures go, so those URLs can be tried again immediately; running loads
    // and files on disk stay.
    m_failures.clear();
}

} // namespace zelv
