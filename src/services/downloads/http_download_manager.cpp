#include "services/downloads/http_download_manager.h"

#include "services/downloads/download_file_writer.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "base/text.h"
#include "base/zelv_error.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/http_client.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/proxy_errors.h"
#include "models/downloads/download_sizes.h"
#include "models/downloads/hls_local_copy.h"
#include "models/downloads/hls_segment_list.h"
#include "models/playback/hls_master.h"
#include "models/torrents/torrent_links.h"
#include "services/torrents/torrent_stream_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace zelv {

struct HttpDownloadManager::Run {
    QString taskId;
    uint64_t serial = 0;
    LivenessToken alive;
    QString remoteUrl;
    HeaderMap headers;
    int lastStep = -1;
};

namespace {

bool isTorrentTask(const DownloadTask& task) {
    return task.item.origin() == MediaOrigin::torrent || looksLikeTorrentPlayUrl(task.remoteUrl);
}

constexpr int64_t kMaxTaskFileBytes = 16 * 1024 * 1024;
// A long HLS transfer stores its checkpoint this often, so a quit without a pause loses little.
constexpr int kCheckpointEverySegments = 20;

struct ContentRange {
    int64_t first = 0;
    std::optional<int64_t> total{};
};

// "bytes <first>-<last>/<total>"; none when the header says something else.
std::optional<ContentRange> contentRangeOf(const std::optional<QString>& header) {
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(\\d+)-\\d+/(\\d+|\\*)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!header) return std::nullopt;
    const QRegularExpressionMatch m = form.match(*header);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    ContentRange range;
    range.first = m.captured(1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    if (m.captured(2) != u"*") {
        range.total = m.captured(2).toLongLong(&ok);
        if (!ok) return std::nullopt;
    }
    return range;
}

// A strong ETag, else Last-Modified: what If-Range may carry. Weak tags never match a range.
QString strongValidatorOf(const HttpHeaders& headers) {
    const QString etag = headers.value(u"ETag").value_or(QString()).trimmed();
    if (!etag.isEmpty() && !etag.startsWith(u"W/")) return etag;
    return headers.value(u"Last-Modified").value_or(QString()).trimmed();
}

// A body that ended before its announced length: the connection broke, and a retry goes on.
[[noreturn]] void throwShortBody(int64_t received, int64_t expected) {
    throw HttpException(QStringLiteral("Connection closed while receiving data (%1 of %2 bytes)")
                            .arg(received)
                            .arg(expected));
}

bool startsWithPlaylist(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray head = file.read(16);
    if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3);
    return head.trimmed().startsWith("#EXTM3U");
}

HttpRequest downloadRequest(const QUrl& url, const HeaderMap& headers) {
    HttpRequest request = HttpRequest::get(url);
    request.headers.set(QStringLiteral("User-Agent"), QStringLiteral("ZELV"));
    for (const auto& [name, value] : headers)
        request.headers.set(name, value);
    request.context = request.context.withLabel(QStringLiteral("download"));
    return request;
}

// The size of a file, 0 when there is none.
int64_t sizeOnDisk(const QString& path) {
    const QFileInfo file(path);
    return file.exists() ? file.size() : 0;
}

} // namespace

// Names the run's open file to the manager, which settles it when the run is stopped.
class HttpDownloadManager::WriterMark {
public:
    WriterMark(HttpDownloadManager& manager, DownloadFileWriter& writer, LivenessToken alive)
        : m_manager(manager), m_writer(&writer), m_alive(std::move(alive)) {
        m_manager.m_writer = m_writer;
    }
    ~WriterMark() {
        // A run that ends after its manager touches nothing of it.
        if (m_alive && m_manager.m_writer == m_writer) m_manager.m_writer = nullptr;
    }
    WriterMark(const WriterMark&) = delete;
    WriterMark& operator=(const WriterMark&) = delete;

private:
    HttpDownloadManager& m_manager;
    DownloadFileWriter* m_writer;
    LivenessToken m_alive;
};

HttpDownloadManager::HttpDownloadManager(TimerSource& timers)
    : m_retryTimer(timers.newTimer([this] { pumpQueue(); })), m_clock(timers.clock()), m_timers(timers) {}

HttpDownloadManager::~HttpDownloadManager() {
    dispose();
}

void HttpDownloadManager::dispose() {
    if (m_disposed) return;
    // What was fetched so far stays: the next run goes on from its checkpoint.
    if (m_writer) m_writer->settle();
    saveTaskFile();
    m_disposed = true;
    m_retryTimer.reset();
    m_scope.dispose();
    m_running.clear();
    m_runningSerial = 0;
    if (std::shared_ptr<HttpBodyStream> body = std::exchange(m_body, nullptr)) body->cancel();
    // The files written so far, the task list last, are on disk when this returns.
    m_files->join();
}

QCoro::Task<> HttpDownloadManager::filesSettled() {
    try {
        co_await m_files->run<void>([] {});
    } catch (const WorkerThreadStopped&) {
        // Disposed: nothing more is written.
    }
}

void HttpDownloadManager::setListener(const void* owner, std::function<void()> listener) {
    m_listeners.remove(owner);
    if (listener) m_listeners.add(owner, std::move(listener));
}

void HttpDownloadManager::removeListener(const void* owner) {
    m_listeners.remove(owner);
}

void HttpDownloadManager::notifyListeners() const {
    m_listeners.notify();
}

DownloadTask* HttpDownloadManager::find(const QString& taskId) {
    for (DownloadTask& task : m_tasks)
        if (task.id == taskId) return &task;
    return nullptr;
}

int HttpDownloadManager::activeCount() const {
    return int(std::count_if(m_tasks.cbegin(), m_tasks.cend(),
                             [](const DownloadTask& t) { return isActiveDownload(t.status); }));
}

void HttpDownloadManager::setWifiOnly(bool wifiOnly) {
    m_wifiOnly = wifiOnly;
    pumpQueue();
}

void HttpDownloadManager::onNetworkChanged() {
    pumpQueue();
}

void HttpDownloadManager::downloadAnyway(const QString& taskId) {
    if (m_disposed || !find(taskId)) return;
    m_anyNetwork.insert(taskId);
    m_waitingForWifi = false;
    notifyListeners();
    pumpQueue();
}

QCoro::Task<DownloadTask> HttpDownloadManager::enqueue(MediaItem item, QString address) {
    if (!isEligible(item, address)) throw ZelvError(kNotDownloadableMessage);
    if (m_disposed) throw ZelvError(QStringLiteral("The download manager has stopped"));
    for (DownloadTask& task : m_tasks) {
        if (task.item.id() != item.id() || task.status == DownloadStatus::failed) continue;
        // A copy: returning the element itself would move it out of the list.
        if (task.status != DownloadStatus::paused) co_return DownloadTask(task);
        // Paused: it goes on from what it has, over the address just resolved.
        task.remoteUrl = address.trimmed();
        task.status = DownloadStatus::queued;
        task.error.clear();
        task.detail.clear();
        m_retries.remove(task.id);
        const DownloadTask resumed = task;
        logI(u"downloads", u"resumed " + resumed.id + u" for " + resumed.item.id());
        saveTaskFile();
        notifyListeners();
        pumpQueue();
        co_return resumed;
    }
    // A failed task of the item makes way for the new one: the list holds one task per item.
    m_tasks.removeIf([&](const DownloadTask& t) {
        return t.item.id() == item.id() && t.status == DownloadStatus::failed;
    });
    DownloadTask task;
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.item = std::move(item);
    task.remoteUrl = address.trimmed();
    task.status = DownloadStatus::queued;
    m_tasks.prepend(task);
    logI(u"downloads", u"queued " + task.id + u" for " + task.item.id());
    saveTaskFile();
    notifyListeners();
    pumpQueue();
    co_return task;
}

void HttpDownloadManager::pumpQueue() {
    if (m_disposed || !m_running.isEmpty()) return;
    // The oldest queued task goes first: the list is newest first.
    const auto next = std::find_if(m_tasks.crbegin(), m_tasks.crend(),
                                   [](const DownloadTask& t) { return t.status == DownloadStatus::queued; });
    if (next == m_tasks.crend()) {
        if (m_waitingForWifi) {
            m_waitingForWifi = false;
            notifyListeners();
        }
        return;
    }
    bool allowed = true;
    if (m_wifiOnly && m_unmetered && !m_anyNetwork.contains(next->id)) {
        try {
            allowed = m_unmetered();
        } catch (...) {
            // A network that can't be asked about does not hold the queue.
            allowed = true;
        }
    }
    if (m_waitingForWifi != !allowed) {
        m_waitingForWifi = !allowed;
        notifyListeners();
    }
    if (!allowed) return;
    m_anyNetwork.remove(next->id);
    m_running = next->id;
    m_runningSerial = ++m_nextSerial;
    m_scope.start(runTask(next->id, m_runningSerial), [](std::exception_ptr error) {
        logW(u"downloads", u"transfer ended with " + errorText(error));
    });
}

void HttpDownloadManager::stopRun(const QString& taskId) {
    if (m_running != taskId) return;
    // What was received is on disk before anyone looks at the half file; first, since the
    // cancel below may end the run (and its writer) at once.
    if (m_writer) m_writer->settle();
    // The run sees its serial gone at its next step and leaves its files as they are.
    m_running.clear();
    m_runningSerial = 0;
    if (std::shared_ptr<HttpBodyStream> body = std::exchange(m_body, nullptr)) body->cancel();
}

void HttpDownloadManager::pause(const QString& taskId) {
    DownloadTask* task = find(taskId);
    if (!task || !isActiveDownload(task->status)) return;
    task->status = DownloadStatus::paused;
    logI(u"downloads", u"paused " + taskId);
    stopRun(taskId);
    saveTaskFile();
    notifyListeners();
    pumpQueue();
}

void HttpDownloadManager::setStatus(const QString& taskId, DownloadStatus status, const QString& error) {
    DownloadTask* task = find(taskId);
    if (!task) return;
    task->status = status;
    task->error = error;
    if (status == DownloadStatus::failed) logW(u"downloads", u"failed " + taskId + u": " + error);
    notifyListeners();
}

QString HttpDownloadManager::finalPathFor(const DownloadTask& task, const QString& suffix) const {
    return m_folder + u'/' + task.id + u'.' + suffix;
}

QString HttpDownloadManager::partPathFor(const QString& taskId) const {
    return m_folder + u'/' + taskId + kPartSuffix;
}

bool HttpDownloadManager::ensureFolder() const {
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) return false;
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFileInfo(m_folder).isWritable();
}

void HttpDownloadManager::setProgress(Run& run, DownloadTask& task, double value) {
    task.progress = std::clamp(value, 0.0, 1.0);
    const int step = int(std::floor(task.progress * 40));
    if (step == run.lastStep) return;
    run.lastStep = step;
    notifyListeners();
}

QCoro::Task<> HttpDownloadManager::runTask(QString taskId, uint64_t serial) {
    Run run{.taskId = taskId, .serial = serial, .alive = m_scope.token()};
    const auto live = [this, &run] { return run.alive && m_runningSerial == run.serial; };
    const auto finish = [this, serial](bool pumpNow = true) {
        if (m_runningSerial == serial) {
            m_running.clear();
            m_runningSerial = 0;
            m_body.reset();
        }
        saveTaskFile();
        if (pumpNow) pumpQueue();
    };
    DownloadTask* task = find(taskId);
    if (!task) {
        finish();
        co_return;
    }
    const bool torrent = isTorrentTask(*task);
    if (torrent && !m_torrents) {
        setStatus(
            taskId, DownloadStatus::failed,
            QStringLiteral("Torrent offline download is not available (restart the app to finish wiring)"));
        finish();
        co_return;
    }
    if ((!torrent && !m_http) || !ensureFolder()) {
        setStatus(taskId, DownloadStatus::failed, QStringLiteral("The downloads folder can't be written"));
        finish();
        co_return;
    }
    run.remoteUrl = task->remoteUrl;
    run.headers = task->item.httpHeaders();
    task->status = DownloadStatus::downloading;
    task->error.clear();
    saveTaskFile();
    notifyListeners();

    std::exception_ptr failure;
    try {
        if (torrent)
            co_await fetchTorrent(run);
        else if (looksLikeHlsAddress(run.remoteUrl))
            co_await fetchHls(run);
        else
            co_await fetchFile(run);
    } catch (...) {
        failure = std::current_exception();
    }
    // The manager is gone: nothing of it may be touched.
    if (!run.alive) co_return;
    // The run's last bytes reach the half file before the task says where it stands (the
    // torrent engine writes its own).
    if (!torrent) co_await filesSettled();
    // Paused or removed meanwhile: whoever stopped the run moved the queue on.
    if (!live()) co_return;
    if (!failure) {
        m_retries.remove(taskId);
        finish();
        co_return;
    }
    // Addresses and credentials never reach the task's text.
    const QString text = LogRedactor::instance().scrub(errorText(failure));
    int& attempts = m_retries[taskId];
    if (isTransientNetworkError(failure) && attempts < kMaxRetries) {
        // The half file and its checkpoint stay: the next attempt goes on from them.
        ++attempts;
        if (DownloadTask* again = find(taskId)) {
            again->status = DownloadStatus::queued;
            again->error.clear();
            again->detail = QStringLiteral("Retrying (%1/%2)\u2026").arg(attempts).arg(kMaxRetries);
        }
        logW(u"downloads", u"Download " + taskId + u" transient failure (attempt " +
                               QString::number(attempts) + u"): " + text);
        notifyListeners();
        finish(false);
        if (m_retryTimer)
            m_retryTimer->start(std::chrono::seconds(1 << std::clamp(attempts - 1, 0, 4)), false);
        co_return;
    }
    m_retries.remove(taskId);
    DownloadTask* failed = find(taskId);
    // A torrent's data stays in its folder: a later try goes on after the engine checks it.
    if (failed && !torrent) {
        DownloadTask halfFetched = *failed;
        halfFetched.localPath.clear();
        deleteDownloadFile(halfFetched, m_folder);
        failed->segmentsDone = 0;
        failed->committedBytes = 0;
        failed->validator.clear();
        failed->detail.clear();
    }
    setStatus(taskId, DownloadStatus::failed, text);
    finish();
}

QCoro::Task<bool> HttpDownloadManager::appendBody(Run& run, DownloadFileWriter& file, int64_t& received,
                                                  const std::function<void()>& onChunk) {
    const std::shared_ptr<HttpBodyStream> body = m_body;
    while (true) {
        std::optional<QByteArray> chunk = co_await body->next();
        if (!run.alive || m_runningSerial != run.serial) co_return false;
        if (!chunk) co_return true;
        received += chunk->size();
        if (received > kMaxFileBytes) throw ZelvError(QStringLiteral("The file is too large"));
        co_await file.write(std::move(*chunk));
        if (!run.alive || m_runningSerial != run.serial) co_return false;
        if (DownloadTask* task = find(run.taskId)) task->receivedBytes = received;
        onChunk();
    }
}

QCoro::Task<> HttpDownloadManager::fetchTorrent(Run& run) {
    const auto live = [this, alive = run.alive, serial = run.serial] {
        return alive && m_runningSerial == serial;
    };
    const DownloadTask* task = find(run.taskId);
    if (!task) co_return;
    TorrentOfflineRequest request;
    request.source = run.remoteUrl;
    request.jobId = run.taskId;
    request.saveFolder = QDir(m_folder).filePath(u"torrent-" + run.taskId);
    request.episodeNumber = task->item.episodeNumber();
    request.seasonNumber = task->item.seasonNumber();
    if (task->item.torrentFile() && !task->item.torrentFile()->trimmed().isEmpty())
        request.torrentFile = task->item.torrentFile();
    request.onProgress = [this, live, &run](double fraction) {
        if (!live()) return;
        if (DownloadTask* t = find(run.taskId)) setProgress(run, *t, fraction);
    };
    // A pack's chosen file: what of it comes down.
    request.onFileSelected = [this, live, &run](const QString& name, int64_t bytes) {
        if (!live()) return;
        if (DownloadTask* t = find(run.taskId)) {
            t->detail = name + u" \u00B7 " + text::formatBytes(bytes) + u" (selected file, not full pack)";
            notifyListeners();
        }
    };
    // Paused or removed: the engine's wait stops at its next look.
    request.isCancelled = [live] { return !live(); };
    // The service may outlive this manager's run; it holds its own reference.
    const std::shared_ptr<TorrentStreamService> service = m_torrents;
    const QString delivered = co_await service->downloadOffline(std::move(request));
    if (!live()) co_return;
    DownloadTask* done = find(run.taskId);
    if (!done) co_return;
    done->localPath = delivered;
    done->progress = 1;
    done->status = DownloadStatus::completed;
    logI(u"downloads", u"completed " + run.taskId + u" from a torrent");
    notifyListeners();
}

QCoro::Task<> HttpDownloadManager::fetchFile(Run& run) {
    const auto live = [this, &run] { return run.alive && m_runningSerial == run.serial; };
    const QString partPath = partPathFor(run.taskId);
    // The address's own container, so players know what they open.
    const QString suffix = guessDownloadExtension(run.remoteUrl).mid(1);
    // A second round only when the half file can't be continued and starts again.
    for (int round = 0; round < 2; ++round) {
        // Asked on the file thread: the size counts every byte an earlier run handed over.
        const int64_t offset = co_await m_files->run<int64_t>([partPath] { return sizeOnDisk(partPath); });
        if (!live()) co_return;
        DownloadTask* task = find(run.taskId);
        if (!task) co_return;
        const QString keptValidator = offset > 0 ? task->validator : QString();
        const std::optional<int64_t> keptTotal = offset > 0 ? task->totalBytes : std::nullopt;
        HttpRequest request = downloadRequest(QUrl(run.remoteUrl), run.headers);
        request.largeBody = true;
        if (offset > 0) {
            request.headers.set(QStringLiteral("Range"), u"bytes=" + QString::number(offset) + u'-');
            // The rest only while the server still has the same file; else it sends the whole.
            if (!keptValidator.isEmpty()) request.headers.set(QStringLiteral("If-Range"), keptValidator);
        }
        const HttpResponse response = co_await m_http->send(request);
        if (!live()) {
            if (response.body) response.body->cancel();
            co_return;
        }
        if (!response.body) throw ZelvError(QStringLiteral("The server sent no file"));
        const int status = response.statusCode;
        const auto startAgain = [&] {
            response.body->cancel();
            QFile::remove(partPath);
            if (DownloadTask* t = find(run.taskId)) {
                t->validator.clear();
                t->totalBytes.reset();
            }
        };
        if (offset > 0 && status == 416) {
            logI(u"downloads", u"starting " + run.taskId + u" again: the server has no range from byte " +
                                   QString::number(offset));
            startAgain();
            continue;
        }
        if (status < 200 || status > 299) {
            response.body->cancel();
            throw ZelvError(u"Download failed (" + QString::number(status) + u')');
        }
        bool append = false;
        std::optional<int64_t> total;
        if (offset > 0 && status == 206) {
            const std::optional<ContentRange> range =
                contentRangeOf(response.headers.value(u"Content-Range"));
            append = range && range->first == offset && (!keptTotal || range->total == keptTotal);
            if (!append) {
                logI(u"downloads",
                     u"starting " + run.taskId + u" again: the range answered is another file's");
                startAgain();
                continue;
            }
            total = keptTotal ? keptTotal : range->total;
            if (!total && response.contentLength) total = *response.contentLength + offset;
        } else {
            // A 200 (or any other success) is the whole file again, whatever was asked.
            if (offset > 0)
                logI(u"downloads", u"starting " + run.taskId + u" again: the server sent the whole file");
            if (response.contentLength && *response.contentLength > 0) total = *response.contentLength;
        }
        if (total && *total > kMaxFileBytes) {
            response.body->cancel();
            throw ZelvError(QStringLiteral("The file is too large"));
        }
        const int64_t start = append ? offset : 0;
        task = find(run.taskId);
        if (!task) {
            response.body->cancel();
            co_return;
        }
        if (!append) task->validator = strongValidatorOf(response.headers);
        task->totalBytes = total;
        task->receivedBytes = start;
        task->detail = text::formatBytes(start);
        // What identifies the half file is kept before its first byte.
        saveTaskFile();
        const int64_t expected = total ? *total : estimatedCatchupBytes(task->item);
        const auto progressOf = [expected](int64_t received) {
            if (expected > 0) return std::clamp(double(received) / double(expected), 0.0, 0.99);
            return received > 0 ? 0.05 : 0.0;
        };
        setProgress(run, *task, progressOf(start));
        m_body = response.body;
        DownloadFileWriter part(m_files);
        const WriterMark mark(*this, part, run.alive);
        co_await part.open(partPath,
                           append ? DownloadFileWriter::Mode::append : DownloadFileWriter::Mode::truncate);
        if (!live()) co_return;
        if (append)
            logI(u"downloads", u"going on with " + run.taskId + u" from byte " + QString::number(start));
        int64_t received = start;
        const std::function<void()> onChunk = [&] {
            DownloadTask* current = find(run.taskId);
            if (!current) return;
            current->detail = text::formatBytes(received);
            setProgress(run, *current, progressOf(received));
        };
        const bool whole = co_await appendBody(run, part, received, onChunk);
        if (!whole) co_return; // stopped: the half file stays for later
        m_body.reset();
        co_await part.close();
        if (!live()) co_return;
        if (received < 1) throw ZelvError(QStringLiteral("Download produced an empty file"));
        if (total && received < *total) throwShortBody(received, *total);
        if (total && received > *total) throw ZelvError(QStringLiteral("The server sent more than the file"));
        // An address that names no playlist may still answer one: its text is no film.
        if (!append && startsWithPlaylist(partPath)) {
            QFile::remove(partPath);
            logI(u"downloads", u"the address of " + run.taskId + u" answered an HLS playlist");
            co_await fetchHls(run);
            co_return;
        }
        DownloadTask* done = find(run.taskId);
        if (!done) co_return;
        const QString finalPath = finalPathFor(*done, suffix);
        QFile::remove(finalPath);
        if (!QFile::rename(partPath, finalPath)) throw ZelvError(QStringLiteral("Can't write the file"));
        done->localPath = finalPath;
        done->progress = 1;
        done->detail = text::formatBytes(received);
        done->validator.clear();
        done->status = DownloadStatus::completed;
        logI(u"downloads", u"completed " + run.taskId + u" (" + QString::number(received) + u" bytes)");
        notifyListeners();
        co_return;
    }
    throw ZelvError(QStringLiteral("The server can't go on with the half fetched file"));
}

QCoro::Task<std::pair<QString, QUrl>> HttpDownloadManager::fetchPlaylistText(Run& run, QUrl url) {
    HttpRequest request = downloadRequest(url, run.headers);
    request.headers.set(QStringLiteral("Accept"), QStringLiteral("*/*"));
    for (const auto& [name, value] : run.headers)
        request.headers.set(name, value);
    HttpFullResponse response;
    const auto once = [&]() -> QCoro::Task<bool> {
        response = co_await sendAndRead(m_http, request, kMaxPlaylistBytes);
        co_return true;
    };
    if (!co_await retryingRequest(run, once, {})) co_return std::pair{QString(), url};
    if (response.head.statusCode < 200 || response.head.statusCode > 299)
        throw ZelvError(u"HLS fetch failed (" + QString::number(response.head.statusCode) + u')');
    // Relative entries resolve against the address that answered.
    const QUrl answered = response.head.request.url.isValid() ? response.head.request.url : url;
    co_return std::pair{QString::fromUtf8(response.body), answered};
}

QCoro::Task<bool> HttpDownloadManager::retryingRequest(Run& run,
                                                       const std::function<QCoro::Task<bool>()>& attempt,
                                                       const std::function<QCoro::Task<>()>& again) {
    for (int tried = 1;; ++tried) {
        std::exception_ptr failure;
        try {
            co_return co_await attempt();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!run.alive || m_runningSerial != run.serial) co_return false;
        if (tried >= kRequestAttempts || !isTransientNetworkError(failure)) std::rethrow_exception(failure);
        logI(u"downloads", u"a request of " + run.taskId + u" broke off (try " + QString::number(tried) +
                               u"): " + LogRedactor::instance().scrub(errorText(failure)));
        co_await m_timers.sleep(std::chrono::milliseconds(400 * tried));
        if (!run.alive || m_runningSerial != run.serial) co_return false;
        if (again) co_await again();
        if (!run.alive || m_runningSerial != run.serial) co_return false;
    }
}

namespace {

// A media playlist a copy can be made of, or the reason there is none.
HlsSegmentList storableList(const QString& text, const QUrl& base) {
    std::optional<HlsSegmentList> list = parseHlsSegmentList(text, base);
    if (!list) throw ZelvError(QStringLiteral("The address is not an HLS playlist"));
    if (list->encrypted)
        throw ZelvError(QStringLiteral("Encrypted HLS is not supported for offline download"));
    if (list->byteRanges)
        throw ZelvError(QStringLiteral("HLS byte-range playlists are not supported for offline download"));
    // A live window would end as a few seconds of whatever was on.
    if (!list->ended)
        throw ZelvError(QStringLiteral("Live / sliding-window HLS cannot be downloaded offline"));
    if (list->segments.isEmpty()) throw ZelvError(QStringLiteral("HLS playlist has no segments"));
    return std::move(*list);
}

bool startsWithText(const QByteArray& bytes, const char* text) {
    QByteArray head = bytes.left(64);
    if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3);
    return head.trimmed().startsWith(text);
}

} // namespace

QCoro::Task<> HttpDownloadManager::fetchHls(Run& run) {
    const auto live = [this, &run] { return run.alive && m_runningSerial == run.serial; };
    std::pair<QString, QUrl> answer = co_await fetchPlaylistText(run, QUrl(run.remoteUrl));
    if (!live()) co_return;
    HlsFolderCopy copy;
    if (HlsMaster::looksLikeMaster(answer.first)) {
        const std::optional<HlsMasterPlaylist> master =
            HlsMaster::parseMasterPlaylist(answer.first, answer.second);
        const std::optional<HlsVariant> best = master ? master->bestVariant() : std::nullopt;
        if (!best) throw ZelvError(QStringLiteral("HLS master has no video variants"));
        // Only the variant's own groups belong to it.
        copy.variant = best;
        copy.audio = hls_local::pickDefaultAudio(master->audioRenditionsOf(*best));
        copy.subtitle = hls_local::pickDefaultSubtitle(master->subtitleRenditionsOf(*best));
        answer = co_await fetchPlaylistText(run, best->uri);
        if (!live()) co_return;
    }
    copy.video = storableList(answer.first, answer.second);
    // Renditions of their own, or segments of two initialisation sections, can't follow each
    // other in one file: the copy keeps the stream's structure in a folder.
    if (copy.audio || copy.subtitle || copy.video.mapCount > 1) {
        co_await fetchHlsFolder(run, std::move(copy));
        co_return;
    }
    co_await fetchHlsFile(run, copy.video);
}

QCoro::Task<std::optional<int64_t>> HttpDownloadManager::openSegment(Run& run, QUrl url) {
    HttpRequest request = downloadRequest(url, run.headers);
    // A segment is hundreds of KiB: read in one go per wake-up of the loop, not in pieces of
    // 64 KiB.
    request.largeBody = true;
    const HttpResponse response = co_await m_http->send(request);
    if (!run.alive || m_runningSerial != run.serial) {
        if (response.body) response.body->cancel();
        co_return std::nullopt;
    }
    if (!response.body) throw ZelvError(QStringLiteral("The server sent no segment"));
    if (response.statusCode < 200 || response.statusCode > 299) {
        response.body->cancel();
        throw ZelvError(u"HLS segment failed (" + QString::number(response.statusCode) + u')');
    }
    m_body = response.body;
    co_return response.contentLength;
}

void HttpDownloadManager::checkSegmentLength(int64_t got, const std::optional<int64_t>& announced) {
    if (got == 0) throw ZelvError(QStringLiteral("Empty HLS segment"));
    if (announced && got < *announced) throwShortBody(got, *announced);
    if (announced && got > *announced)
        throw ZelvError(QStringLiteral("The server sent more than the segment"));
}

QCoro::Task<bool> HttpDownloadManager::storeSegment(Run& run, const QUrl& url, const QString& path,
                                                    int64_t& received) {
    const auto live = [this, &run] { return run.alive && m_runningSerial == run.serial; };
    // A file of the final name is whole: it was renamed only after its last byte.
    if (QFileInfo::exists(path)) {
        received += QFileInfo(path).size();
        co_return true;
    }
    const int64_t segmentStart = received;
    const auto once = [&]() -> QCoro::Task<bool> {
        const std::optional<int64_t> announced = co_await openSegment(run, url);
        if (!live()) co_return false;
        const QString partPath = path + kPartSuffix;
        DownloadFileWriter part(m_files);
        const WriterMark mark(*this, part, run.alive);
        co_await part.open(partPath, DownloadFileWriter::Mode::truncate);
        if (!live()) co_return false;
        const bool whole = co_await appendBody(run, part, received, [] {});
        if (!whole) co_return false;
        m_body.reset();
        co_await part.close();
        if (!live()) co_return false;
        checkSegmentLength(received - segmentStart, announced);
        if (!QFile::rename(partPath, path)) throw ZelvError(QStringLiteral("Can't write the file"));
        co_return true;
    };
    // A new try writes its half file from the start.
    const auto again = [&]() -> QCoro::Task<> {
        m_body.reset();
        received = segmentStart;
        co_return;
    };
    co_return co_await retryingRequest(run, once, again);
}

QCoro::Task<bool> HttpDownloadManager::storeMediaPlaylist(Run& run, const QString& dir,
                                                          const HlsSegmentList& list, double start,
                                                          double span, int64_t& received) {
    // A copy that named a file or another scheme would open it offline.
    if (list.unfetchable > 0)
        throw ZelvError(QStringLiteral("The HLS playlist names a segment that can't be downloaded"));
    const QString segments = dir + u'/' + hls_local::kSegmentsFolder;
    if (!QDir().mkpath(segments)) throw ZelvError(QStringLiteral("The downloads folder can't be written"));
    QStringList names;
    for (int i = 0; i < list.entries.size(); ++i) {
        const QString name = hls_local::segmentFileName(list.entries.at(i).url, i);
        names << name;
        if (!co_await storeSegment(run, list.entries.at(i).url, segments + u'/' + name, received))
            co_return false;
        DownloadTask* task = find(run.taskId);
        if (!task) co_return false;
        task->receivedBytes = received;
        task->detail = text::formatBytes(received);
        if (span > 0) setProgress(run, *task, start + span * double(i + 1) / double(list.entries.size()));
    }
    co_await writeTextFile(dir + u'/' + hls_local::kPlaylistFile, hls_local::localMediaPlaylist(list, names));
    co_return true;
}

QCoro::Task<> HttpDownloadManager::writeTextFile(QString path, QString text) {
    const QString error = co_await m_files->run<QString>([path, bytes = text.toUtf8()]() -> QString {
        QDir().mkpath(QFileInfo(path).path());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return u"Can't write the file: " + file.errorString();
        return QString();
    });
    if (!error.isEmpty()) throw ZelvError(error);
}

QCoro::Task<bool> HttpDownloadManager::storeSubtitle(Run& run, const QString& dir,
                                                     const ExternalSubtitle& subtitle, double seconds,
                                                     int64_t& received) {
    HttpRequest request = downloadRequest(QUrl(subtitle.url()), run.headers);
    request.headers.set(QStringLiteral("Accept"), QStringLiteral("*/*"));
    for (const auto& [name, value] : run.headers)
        request.headers.set(name, value);
    HttpFullResponse response;
    const auto once = [&]() -> QCoro::Task<bool> {
        response = co_await sendAndRead(m_http, request, kMaxPlaylistBytes);
        co_return true;
    };
    if (!co_await retryingRequest(run, once, {})) co_return false;
    if (response.head.statusCode < 200 || response.head.statusCode > 299)
        throw ZelvError(u"HLS segment failed (" + QString::number(response.head.statusCode) + u')');
    if (response.body.isEmpty()) throw ZelvError(QStringLiteral("Empty HLS segment"));
    const QUrl answered =
        response.head.request.url.isValid() ? response.head.request.url : QUrl(subtitle.url());
    if (startsWithText(response.body, "#EXTM3U")) {
        const HlsSegmentList list = storableList(QString::fromUtf8(response.body), answered);
        co_return co_await storeMediaPlaylist(run, dir, list, 0, 0, received);
    }
    if (!startsWithText(response.body, "WEBVTT")) {
        // The player reads WebVTT segments only; the film is whole without them.
        logI(u"downloads",
             u"the subtitles of " + run.taskId + u" are neither a playlist nor WebVTT: left out");
        co_return false;
    }
    // A bare file where a playlist belongs: wrapped in a playlist of its one segment.
    QString name = hls_local::segmentFileName(answered, 0);
    if (!name.endsWith(QStringLiteral(".vtt"), Qt::CaseInsensitive)) name = QStringLiteral("00000.vtt");
    const QString segments = dir + u'/' + hls_local::kSegmentsFolder;
    QDir().mkpath(segments);
    QSaveFile file(segments + u'/' + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() ||
        !file.commit())
        throw ZelvError(u"Can't write the file: " + file.errorString());
    received += response.body.size();
    co_await writeTextFile(dir + u'/' + hls_local::kPlaylistFile,
                           hls_local::wrappedSubtitlePlaylist(name, seconds));
    co_return true;
}

QCoro::Task<> HttpDownloadManager::fetchHlsFolder(Run& run, HlsFolderCopy copy) {
    const auto live = [this, &run] { return run.alive && m_runningSerial == run.serial; };
    DownloadTask* task = find(run.taskId);
    if (!task) co_return;
    const QString folder = m_folder + u"/hls-" + run.taskId;
    if (!QDir().mkpath(folder)) throw ZelvError(QStringLiteral("The downloads folder can't be written"));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    task->totalBytes.reset();
    int64_t received = 0;
    QString played;
    if (!copy.variant) {
        // A media playlist that changes its initialisation section.
        task->detail = u"Downloading " + QString::number(copy.video.entries.size()) + u" segments\u2026";
        notifyListeners();
        if (!co_await storeMediaPlaylist(run, folder, copy.video, 0, 1, received)) co_return;
        played = folder + u'/' + hls_local::kPlaylistFile;
    } else {
        const double videoSpan = copy.audio ? 0.75 : copy.subtitle ? 0.95 : 1.0;
        task->detail = u"Downloading " + copy.variant->qualityLabel() +
                       (copy.audio ? QStringLiteral(" + audio\u2026") : QStringLiteral("\u2026"));
        notifyListeners();
        if (!co_await storeMediaPlaylist(run, folder + u"/video", copy.video, 0, videoSpan, received))
            co_return;
        if (copy.audio) {
            if (DownloadTask* t = find(run.taskId)) t->detail = QStringLiteral("Downloading audio\u2026");
            notifyListeners();
            const std::pair<QString, QUrl> text = co_await fetchPlaylistText(run, QUrl(copy.audio->url()));
            if (!live()) co_return;
            const HlsSegmentList audio = storableList(text.first, text.second);
            if (!co_await storeMediaPlaylist(run, folder + u"/audio", audio, videoSpan, 0.2, received))
                co_return;
        }
        QString subtitlePath;
        if (copy.subtitle) {
            if (DownloadTask* t = find(run.taskId)) t->detail = QStringLiteral("Downloading subtitles\u2026");
            notifyListeners();
            if (co_await storeSubtitle(run, folder + u"/subs", *copy.subtitle, copy.video.seconds, received))
                subtitlePath = hls_local::kSubtitlePlaylist;
            if (!live()) co_return;
        }
        const hls_local::LocalVariant variant{.bandwidth = copy.variant->bandwidth,
                                              .codecs = copy.variant->codecs,
                                              .width = copy.variant->width,
                                              .height = copy.variant->height};
        if (copy.audio) {
            co_await writeTextFile(
                folder + u'/' + hls_local::kMasterFile,
                hls_local::buildLocalDemuxedMaster(copy.audio->label(), copy.audio->language(), variant,
                                                   copy.subtitle ? copy.subtitle->label() : std::nullopt,
                                                   copy.subtitle ? copy.subtitle->language() : std::nullopt,
                                                   subtitlePath));
            played = folder + u'/' + hls_local::kMasterFile;
        } else if (!subtitlePath.isEmpty()) {
            co_await writeTextFile(folder + u'/' + hls_local::kMasterFile,
                                   hls_local::buildLocalMuxedMasterWithSubs(variant, copy.subtitle->label(),
                                                                            copy.subtitle->language(),
                                                                            subtitlePath));
            played = folder + u'/' + hls_local::kMasterFile;
        } else {
            played = folder + u'/' + hls_local::kVideoPlaylist;
        }
    }
    if (!live()) co_return;
    DownloadTask* finished = find(run.taskId);
    if (!finished) co_return;
    finished->localPath = played;
    finished->progress = 1;
    finished->totalBytes = received;
    finished->receivedBytes = received;
    finished->detail = text::formatBytes(received);
    finished->segmentsDone = 0;
    finished->committedBytes = 0;
    finished->status = DownloadStatus::completed;
    logI(u"downloads",
         u"completed " + run.taskId + u" as a folder (" + QString::number(received) + u" bytes)");
    notifyListeners();
}

QCoro::Task<> HttpDownloadManager::fetchHlsFile(Run& run, const HlsSegmentList& list) {
    const auto live = [this, &run] { return run.alive && m_runningSerial == run.serial; };
    if (!live()) co_return;
    QList<QUrl> entries;
    if (list.initSection) entries.append(*list.initSection);
    entries += list.segments;
    const QString partPath = partPathFor(run.taskId);
    DownloadTask* task = find(run.taskId);
    if (!task) co_return;
    // The checkpoint holds only together with its half file.
    int done = task->segmentsDone;
    int64_t committed = task->committedBytes;
    const int64_t halfSize = co_await m_files->run<int64_t>(
        [partPath] { return QFileInfo::exists(partPath) ? sizeOnDisk(partPath) : int64_t(-1); });
    if (!live()) co_return;
    task = find(run.taskId);
    if (!task) co_return;
    if (done <= 0 || done > entries.size() || halfSize < 0 || halfSize < committed) {
        done = 0;
        committed = 0;
    }
    DownloadFileWriter part(m_files);
    const WriterMark mark(*this, part, run.alive);
    co_await part.open(partPath, DownloadFileWriter::Mode::keepFirst, committed);
    if (!live()) co_return;
    task = find(run.taskId);
    if (!task) co_return;
    if (done > 0)
        logI(u"downloads", u"going on with " + run.taskId + u" from segment " + QString::number(done));
    task->totalBytes.reset();
    task->receivedBytes = committed;
    task->progress = double(done) / double(entries.size());
    int64_t received = committed;
    // Progress moves per segment, not per chunk.
    const std::function<void()> noProgress = [] {};
    for (int index = done; index < entries.size(); ++index) {
        const int64_t segmentStart = received;
        const auto once = [&]() -> QCoro::Task<bool> {
            const std::optional<int64_t> announced = co_await openSegment(run, entries.at(index));
            if (!live()) co_return false;
            const bool whole = co_await appendBody(run, part, received, noProgress);
            if (!whole) co_return false;
            m_body.reset();
            checkSegmentLength(received - segmentStart, announced);
            co_return true;
        };
        // A new try replaces what the broken one appended.
        const auto again = [&]() -> QCoro::Task<> {
            m_body.reset();
            received = segmentStart;
            co_await part.rewind(segmentStart);
        };
        if (!co_await retryingRequest(run, once, again)) co_return;
        DownloadTask* current = find(run.taskId);
        if (!current) co_return;
        current->segmentsDone = index + 1;
        current->committedBytes = received;
        current->receivedBytes = received;
        current->detail = text::formatBytes(received);
        if ((index + 1) % kCheckpointEverySegments == 0) {
            // The list goes to disk behind the segments it counts (one thread, in order).
            co_await part.sync();
            if (!live()) co_return;
            saveTaskFile();
        }
        setProgress(run, *current, double(index + 1) / double(entries.size()));
    }
    const DownloadTask* last = find(run.taskId);
    if (!last) co_return;
    const QString finalPath = finalPathFor(*last, list.fileSuffix());
    co_await part.close(finalPath);
    if (!live()) co_return;
    DownloadTask* finished = find(run.taskId);
    if (!finished) co_return;
    finished->localPath = finalPath;
    finished->progress = 1;
    finished->totalBytes = received;
    finished->segmentsDone = 0;
    finished->committedBytes = 0;
    finished->status = DownloadStatus::completed;
    logI(u"downloads", u"completed " + run.taskId + u" (" + QString::number(entries.size()) + u" segments, " +
                           QString::number(received) + u" bytes)");
    notifyListeners();
}

void HttpDownloadManager::syncItemProgress(const MediaItem& item, std::optional<Duration> duration,
                                           double progress, bool notify) {
    const double clamped = std::clamp(progress, 0.0, 1.0);
    bool changed = false;
    for (DownloadTask& task : m_tasks) {
        if (!task.matches(item)) continue;
        const std::optional<Duration> newDuration = duration ? duration : task.item.duration();
        if (task.item.progress() == clamped && task.item.duration() == newDuration) continue;
        MediaItem::CopyWith changes{.duration = newDuration, .progress = clamped};
        changes.lastWatchedAt = m_clock.now();
        task.item = task.item.copyWith(changes);
        changed = true;
    }
    if (changed && notify) notifyListeners();
}

void HttpDownloadManager::restoreCompletedTasks(QList<MediaItem> items) {
    const qsizetype before = m_tasks.size();
    zelv::restoreCompletedTasks(m_tasks, items);
    if (m_tasks.size() != before) saveTaskFile();
}

void HttpDownloadManager::setDownloadsFolder(QString folder) {
    if (folder == m_folder) return;
    m_folder = std::move(folder);
    loadTaskFile();
}

void HttpDownloadManager::loadTaskFile() {
    QFile file(m_folder + u'/' + kTaskFileName);
    if (m_folder.isEmpty() || !file.exists()) return;
    QString error;
    std::optional<JsonDocument> doc;
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else if (file.size() > kMaxTaskFileBytes)
        error = QStringLiteral("too large");
    else
        doc = JsonDocument::tryParse(file.readAll().toStdString(), &error);
    file.close();
    if (!doc || !doc->root().isArray()) {
        // Kept aside, never written over: the completed copies still come back from the library.
        const QString aside = file.fileName() + u".unreadable";
        QFile::remove(aside);
        QFile::rename(file.fileName(), aside);
        logW(u"downloads", u"the task list can't be read (" +
                               (error.isEmpty() ? QStringLiteral("not a list") : error) + u"); kept as " +
                               kTaskFileName + u".unreadable");
        return;
    }
    QList<DownloadTask> loaded;
    for (auto walk = doc->root().walkArray(); true;) {
        JsonValue entry;
        if (!walk.next(entry)) break;
        try {
            DownloadTask task = DownloadTask::fromJson(entry.toObject());
            if (std::none_of(loaded.cbegin(), loaded.cend(),
                             [&](const DownloadTask& t) { return t.id == task.id; }))
                loaded.append(std::move(task));
        } catch (const std::exception& e) {
            logW(u"downloads", u"skipped a stored task: " + errorText(e));
        }
    }
    for (const DownloadTask& task : std::as_const(m_tasks))
        loaded.removeIf([&](const DownloadTask& t) { return t.id == task.id; });
    m_tasks += loaded;
}

void HttpDownloadManager::saveTaskFile() {
    if (m_folder.isEmpty()) return;
    const QString path = m_folder + u'/' + kTaskFileName;
    if (m_tasks.isEmpty() && !QFile::exists(path)) return;
    if (!QDir().mkpath(m_folder)) return;
    JsonWriter w;
    w.beginArray();
    for (const DownloadTask& task : std::as_const(m_tasks))
        task.writeJson(w);
    w.endArray();
    // Written on the file thread behind the bytes it describes; its flush to disk never stalls
    // the loop.
    m_files->post([path, bytes = w.toByteArray()] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            logW(u"downloads", u"the task list was not saved: " + file.errorString());
    });
}

QCoro::Task<> HttpDownloadManager::remove(QString taskId) {
    DownloadTask* task = find(taskId);
    if (!task) co_return;
    const DownloadTask removed = *task;
    m_tasks.removeIf([&](const DownloadTask& t) { return t.id == taskId; });
    m_retries.remove(taskId);
    m_anyNetwork.remove(taskId);
    stopRun(taskId);
    if (isActiveDownload(removed.status) && isTorrentTask(removed) && m_torrents) {
        const std::shared_ptr<TorrentStreamService> service = m_torrents;
        try {
            co_await service->cancelOfflineDownload(taskId);
        } catch (...) {
            // The engine may have dropped it already.
        }
    }
    deleteDownloadFile(removed, m_folder);
    saveTaskFile();
    notifyListeners();
    pumpQueue();
}

} // namespace zelv
