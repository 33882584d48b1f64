#include "services/downloads/http_download_manager.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/network/http_client.h"
#include "foundation/network/network_errors.h"
#include "models/downloads/hls_segment_list.h"
#include "models/playback/hls_master.h"
#include "models/torrents/torrent_links.h"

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
    int lastPercent = -1;
};

namespace {

constexpr int64_t kMaxTaskFileBytes = 16 * 1024 * 1024;
// A long HLS transfer stores its checkpoint this often, so a quit without a pause loses little.
constexpr int kCheckpointEverySegments = 20;

bool isHlsAddress(const QString& address) {
    return QUrl(address).path().toLower().endsWith(u".m3u8");
}

// "bytes <first>-<last>/<total>": the first byte, none when the header says something else.
std::optional<int64_t> rangeStart(const std::optional<QString>& contentRange) {
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(\\d+)-\\d+/(\\d+|\\*)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!contentRange) return std::nullopt;
    const QRegularExpressionMatch m = form.match(*contentRange);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int64_t first = m.captured(1).toLongLong(&ok);
    return ok ? std::optional(first) : std::nullopt;
}

} // namespace

HttpDownloadManager::~HttpDownloadManager() {
    dispose();
}

void HttpDownloadManager::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    // What was fetched so far stays: the next run goes on from its checkpoint.
    saveTaskFile();
    m_scope.dispose();
    m_running.clear();
    m_runningSerial = 0;
    if (std::shared_ptr<HttpBodyStream> body = std::exchange(m_body, nullptr)) body->cancel();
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
    if (m_wifiOnly && m_unmetered) {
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
    m_running = next->id;
    m_runningSerial = ++m_nextSerial;
    m_scope.start(runTask(next->id, m_runningSerial), [](std::exception_ptr error) {
        logW(u"downloads", u"transfer ended with " + errorText(error));
    });
}

void HttpDownloadManager::stopRun(const QString& taskId) {
    if (m_running != taskId) return;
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

QCoro::Task<> HttpDownloadManager::runTask(QString taskId, uint64_t serial) {
    Run run{.taskId = taskId, .serial = serial, .alive = m_scope.token()};
    const auto live = [this, &run] { return run.alive && m_runningSerial == run.serial; };
    const auto finish = [this, serial] {
        if (m_runningSerial == serial) {
            m_running.clear();
            m_runningSerial = 0;
            m_body.reset();
        }
        saveTaskFile();
        pumpQueue();
    };
    DownloadTask* task = find(taskId);
    if (!task) {
        finish();
        co_return;
    }
    if (task->item.origin() == MediaOrigin::torrent || looksLikeTorrentPlayUrl(task->remoteUrl)) {
        setStatus(taskId, DownloadStatus::failed,
                  QStringLiteral("Torrent downloads are not available in this build"));
        finish();
        co_return;
    }
    if (m_folder.isEmpty() || !m_http || !QDir().mkpath(m_folder)) {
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

    QString failure;
    try {
        if (isHlsAddress(run.remoteUrl))
            co_await fetchHls(run);
        else
            co_await fetchFile(run);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Paused or removed meanwhile: whoever stopped the run moved the queue on.
    if (!live()) co_return;
    if (!failure.isEmpty()) {
        if (DownloadTask* failed = find(taskId)) {
            DownloadTask halfFetched = *failed;
            halfFetched.localPath.clear();
            deleteDownloadFile(halfFetched, m_folder);
            failed->segmentsDone = 0;
            failed->committedBytes = 0;
        }
        setStatus(taskId, DownloadStatus::failed, failure);
    }
    finish();
}

QCoro::Task<bool> HttpDownloadManager::appendBody(Run& run, QFile& file, int64_t& received,
                                                  const std::function<void()>& onChunk) {
    const std::shared_ptr<HttpBodyStream> body = m_body;
    while (true) {
        std::optional<QByteArray> chunk = co_await body->next();
        if (!run.alive || m_runningSerial != run.serial) co_return false;
        if (!chunk) co_return true;
        received += chunk->size();
        if (received > kMaxFileBytes) throw ZelvError(QStringLiteral("The file is too large"));
        if (file.write(*chunk) != chunk->size())
            throw ZelvError(u"Can't write the file: " + file.errorString());
        if (DownloadTask* task = find(run.taskId)) task->receivedBytes = received;
        onChunk();
    }
}

QCoro::Task<> HttpDownloadManager::fetchFile(Run& run) {
    const auto live = [this, &run] { return run.alive && m_runningSerial == run.serial; };
    const QString partPath = partPathFor(run.taskId);
    // The address's own extension when it is a plain one, so players know the container.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    QString suffix = QFileInfo(QUrl(run.remoteUrl).path()).suffix().toLower();
    if (!plain.match(suffix).hasMatch()) suffix = QStringLiteral("bin");
    // A second round only when the half file can't be continued and starts again.
    for (int round = 0; round < 2; ++round) {
        const QFileInfo half(partPath);
        const int64_t offset = half.exists() ? half.size() : 0;
        HttpRequest request = HttpRequest::get(QUrl(run.remoteUrl));
        for (const auto& [name, value] : run.headers)
            request.headers.set(name, value);
        if (offset > 0)
            request.headers.set(QStringLiteral("Range"), u"bytes=" + QString::number(offset) + u'-');
        request.context = request.context.withLabel(QStringLiteral("download"));
        const HttpResponse response = co_await m_http->send(request);
        if (!live()) {
            if (response.body) response.body->cancel();
            co_return;
        }
        if (!response.body) throw ZelvError(QStringLiteral("The server sent no file"));
        const bool resumed = offset > 0 && response.statusCode == 206;
        const bool startAgain =
            offset > 0 && (response.statusCode == 416 ||
                           (resumed && rangeStart(response.headers.value(u"Content-Range")) != offset));
        if (startAgain) {
            response.body->cancel();
            QFile::remove(partPath);
            continue;
        }
        if (response.statusCode < 200 || response.statusCode > 299) {
            response.body->cancel();
            throw ZelvError(u"HTTP " + QString::number(response.statusCode));
        }
        const int64_t start = resumed ? offset : 0;
        std::optional<int64_t> total;
        if (response.contentLength) total = *response.contentLength + start;
        if (total && *total > kMaxFileBytes) {
            response.body->cancel();
            throw ZelvError(QStringLiteral("The file is too large"));
        }
        if (DownloadTask* t = find(run.taskId)) {
            t->totalBytes = total;
            t->receivedBytes = start;
            t->progress = total && *total > 0 ? std::clamp(double(start) / double(*total), 0.0, 1.0) : 0;
        }
        m_body = response.body;
        QFile part(partPath);
        // Unbuffered: what a pause leaves on disk is what was received.
        if (!part.open(QIODevice::WriteOnly | QIODevice::Unbuffered |
                       (resumed ? QIODevice::Append : QIODevice::Truncate)))
            throw ZelvError(u"Can't write the file: " + part.errorString());
        if (resumed)
            logI(u"downloads", u"going on with " + run.taskId + u" from byte " + QString::number(start));
        int64_t received = start;
        const std::function<void()> onChunk = [&] {
            DownloadTask* current = find(run.taskId);
            if (!current || !current->totalBytes || *current->totalBytes <= 0) return;
            current->progress = std::clamp(double(received) / double(*current->totalBytes), 0.0, 1.0);
            const int percent = int(std::floor(current->progress * 100));
            if (percent != run.lastPercent) {
                run.lastPercent = percent;
                notifyListeners();
            }
        };
        const bool whole = co_await appendBody(run, part, received, onChunk);
        if (!whole) co_return; // stopped: the half file stays for later
        m_body.reset();
        if (!part.flush()) throw ZelvError(u"Can't write the file: " + part.errorString());
        part.close();
        if (total && received != *total) throw ZelvError(QStringLiteral("The transfer ended early"));
        DownloadTask* done = find(run.taskId);
        if (!done) co_return;
        const QString finalPath = finalPathFor(*done, suffix);
        QFile::remove(finalPath);
        if (!QFile::rename(partPath, finalPath)) throw ZelvError(QStringLiteral("Can't write the file"));
        done->localPath = finalPath;
        done->progress = 1;
        done->status = DownloadStatus::completed;
        logI(u"downloads", u"completed " + run.taskId + u" (" + QString::number(received) + u" bytes)");
        notifyListeners();
        co_return;
    }
    throw ZelvError(QStringLiteral("The server can't go on with the half fetched file"));
}

QCoro::Task<HlsSegmentList> HttpDownloadManager::loadSegmentList(Run& run) {
    const auto fetchText = [this, &run](QUrl url) -> QCoro::Task<std::pair<QString, QUrl>> {
        HttpRequest request = HttpRequest::get(url);
        for (const auto& [name, value] : run.headers)
            request.headers.set(name, value);
        request.context = request.context.withLabel(QStringLiteral("download"));
        const HttpFullResponse response = co_await sendAndRead(m_http, request, kMaxPlaylistBytes);
        if (response.head.statusCode < 200 || response.head.statusCode > 299)
            throw ZelvError(u"HTTP " + QString::number(response.head.statusCode));
        // Relative entries resolve against the address that answered.
        const QUrl answered = response.head.request.url.isValid() ? response.head.request.url : url;
        co_return std::pair{QString::fromUtf8(response.body), answered};
    };
    std::pair<QString, QUrl> answer = co_await fetchText(QUrl(run.remoteUrl));
    if (HlsMaster::looksLikeMaster(answer.first)) {
        const std::optional<HlsMasterPlaylist> master =
            HlsMaster::parseMasterPlaylist(answer.first, answer.second);
        const std::optional<HlsVariant> best = master ? master->bestVariant() : std::nullopt;
        if (!best) throw ZelvError(QStringLiteral("The playlist lists no stream"));
        // Audio in playlists of its own would need a second file and a mux.
        if (master->hasDemuxedAudio())
            throw ZelvError(QStringLiteral("HLS streams with separate audio can't be downloaded"));
        answer = co_await fetchText(best->uri);
    }
    std::optional<HlsSegmentList> list = parseHlsSegmentList(answer.first, answer.second);
    if (!list) throw ZelvError(QStringLiteral("The address is not an HLS playlist"));
    if (list->encrypted) throw ZelvError(QStringLiteral("Encrypted HLS streams can't be downloaded"));
    if (list->byteRanges) throw ZelvError(QStringLiteral("HLS byte ranges can't be downloaded"));
    if (list->segments.isEmpty()) throw ZelvError(QStringLiteral("The playlist lists no segments"));
    co_return std::move(*list);
}

QCoro::Task<> HttpDownloadManager::fetchHls(Run& run) {
    const auto live = [this, &run] { return run.alive && m_runningSerial == run.serial; };
    const HlsSegmentList list = co_await loadSegmentList(run);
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
    const QFileInfo half(partPath);
    if (done <= 0 || done > entries.size() || !half.exists() || half.size() < committed) {
        done = 0;
        committed = 0;
    }
    QFile part(partPath);
    if (!part.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !part.resize(committed) ||
        !part.seek(committed))
        throw ZelvError(u"Can't write the file: " + part.errorString());
    if (done > 0)
        logI(u"downloads", u"going on with " + run.taskId + u" from segment " + QString::number(done));
    task->totalBytes.reset();
    task->receivedBytes = committed;
    task->progress = double(done) / double(entries.size());
    int64_t received = committed;
    // Progress moves per segment, not per chunk.
    const std::function<void()> noProgress = [] {};
    for (int index = done; index < entries.size(); ++index) {
        HttpRequest request = HttpRequest::get(entries.at(index));
        for (const auto& [name, value] : run.headers)
            request.headers.set(name, value);
        request.context = request.context.withLabel(QStringLiteral("download"));
        const HttpResponse response = co_await m_http->send(request);
        if (!live()) {
            if (response.body) response.body->cancel();
            co_return;
        }
        if (!response.body) throw ZelvError(QStringLiteral("The server sent no segment"));
        if (response.statusCode < 200 || response.statusCode > 299) {
            response.body->cancel();
            throw ZelvError(u"HTTP " + QString::number(response.statusCode) + u" for a segment");
        }
        m_body = response.body;
        const int64_t segmentStart = received;
        const bool whole = co_await appendBody(run, part, received, noProgress);
        if (!whole) co_return;
        m_body.reset();
        if (response.contentLength && received - segmentStart != *response.contentLength)
            throw ZelvError(QStringLiteral("The transfer ended early"));
        DownloadTask* current = find(run.taskId);
        if (!current) co_return;
        current->segmentsDone = index + 1;
        current->committedBytes = received;
        current->progress = double(index + 1) / double(entries.size());
        const int percent = int(std::floor(current->progress * 100));
        if ((index + 1) % kCheckpointEverySegments == 0) {
            if (!part.flush()) throw ZelvError(u"Can't write the file: " + part.errorString());
            saveTaskFile();
        }
        if (percent != run.lastPercent) {
            run.lastPercent = percent;
            notifyListeners();
        }
    }
    if (!part.flush()) throw ZelvError(u"Can't write the file: " + part.errorString());
    part.close();
    DownloadTask* finished = find(run.taskId);
    if (!finished) co_return;
    const QString finalPath = finalPathFor(*finished, list.fileSuffix());
    QFile::remove(finalPath);
    if (!QFile::rename(partPath, finalPath)) throw ZelvError(QStringLiteral("Can't write the file"));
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
        task.item = task.item.copyWith({.duration = newDuration, .progress = clamped});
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(w.toByteArray()) != qint64(w.size()) || !file.commit())
        logW(u"downloads", u"the task list was not saved: " + file.errorString());
}

QCoro::Task<> HttpDownloadManager::remove(QString taskId) {
    DownloadTask* task = find(taskId);
    if (!task) co_return;
    const DownloadTask removed = *task;
    m_tasks.removeIf([&](const DownloadTask& t) { return t.id == taskId; });
    stopRun(taskId);
    deleteDownloadFile(removed, m_folder);
    saveTaskFile();
    notifyListeners();
    pumpQueue();
}

} // namespace zelv
