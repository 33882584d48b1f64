#include "services/torrents/trevo_torrent_stream_service.h"

#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/platform_directories.h"
#include "services/torrents/torrent_file_picker.h"
#include "services/torrents/trevo_engine.h"
#include "services/torrents/trevo_socks.h"
#include "services/torrents/trevo_trackers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace zelv {

namespace {

using namespace std::chrono_literals;

constexpr auto kPoll = 400ms;
constexpr std::chrono::seconds kStreamMetadataLimit{90};
constexpr std::chrono::seconds kProbeLimit{120};
constexpr int kSelectAttempts = 20;
constexpr int64_t kMaxTorrentFileBytes = 10 * 1024 * 1024;

// Shared by every service of the process, as the engine is.
struct ProcessState {
    QStringList extraTrackers;
    std::optional<QString> socksUrl;
    bool streamFolderEmptied = false;
    // The active stream's health: the torrent it belongs to and its last measure.
    std::optional<int64_t> healthTorrent;
    std::optional<TorrentStreamHealth> health;
};

ProcessState& process() {
    static ProcessState state;
    return state;
}

std::optional<TorrentStreamHealth> healthSnapshot(std::optional<int64_t> id) {
    auto& p = process();
    if (!id) {
        p.healthTorrent.reset();
        p.health.reset();
        return std::nullopt;
    }
    if (p.healthTorrent != id) {
        p.healthTorrent = id;
        p.health.reset();
        return std::nullopt;
    }
    return p.health;
}

void clearHealth(std::optional<int64_t> ifTorrent = std::nullopt) {
    auto& p = process();
    if (ifTorrent && p.healthTorrent != ifTorrent) return;
    p.healthTorrent.reset();
    p.health.reset();
}

bool isMagnet(const QString& source) {
    return source.trimmed().toLower().startsWith(QLatin1String("magnet:"));
}

// The stream folder is ours alone: no link, our own, private.
void prepareStreamFolder(const QString& cache, const QString& folder) {
    QDir().mkpath(cache);
    struct stat st {};
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            throw StateError(
                QStringLiteral("The torrent stream folder %1 is not a private folder of this user")
                    .arg(folder));
    } else if (::mkdir(path.constData(), 0700) != 0) {
        throw StateError(QStringLiteral("The torrent stream folder %1 can't be made").arg(folder));
    }
    ::chmod(path.constData(), 0700);
    auto& p = process();
    if (p.streamFolderEmptied) return;
    // What an earlier run left; only inside the cache folder.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString root = QFileInfo(cache).canonicalFilePath();
    if (canonical.isEmpty() || root.isEmpty() || !canonical.startsWith(root + QLatin1Char('/')))
        throw StateError(QStringLiteral("The torrent stream folder lies outside the cache folder"));
    QDir dir(canonical);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath());
        else
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
    p.streamFolderEmptied = true;
}

QByteArray readTorrentFile(const QString& path) {
    QFileInfo info(path);
    if (!info.isAbsolute())
        throw StateError(QStringLiteral("A torrent file is read only from a full path: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(
            QStringLiteral("The torrent file %1 can't be read: %2").arg(path, file.errorString()));
    if (file.size() > kMaxTorrentFileBytes)
        throw StateError(QStringLiteral("The torrent file %1 is larger than 10 MiB").arg(path));
    const QByteArray bytes = file.read(kMaxTorrentFileBytes + 1);
    if (bytes.size() > kMaxTorrentFileBytes)
        throw StateError(QStringLiteral("The torrent file %1 is larger than 10 MiB").arg(path));
    return bytes;
}

QString localPathOf(const QString& source) {
    const QString trimmed = source.trimmed();
    if (trimmed.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) return QUrl(trimmed).toLocalFile();
    return trimmed;
}

} // namespace

QList<int> TrevoTorrentStreamService::Holders::files() const {
    QList<int> out;
    if (streamFile) out.append(*streamFile);
    for (int f : jobFiles) {
        if (!out.contains(f)) out.append(f);
    }
    return out;
}

TrevoTorrentStreamService::TrevoTorrentStreamService(TorrentServiceDeps deps)
    : m_deps(std::move(deps)), m_engine(m_deps.engine ? m_deps.engine : std::make_shared<TrevoEngineHost>()) {
}

TrevoTorrentStreamService::~TrevoTorrentStreamService() {
    dispose();
}

void TrevoTorrentStreamService::dispose() {
    if (!m_alive.isAlive()) return;
    stopActive();
    // The holds of running offline jobs go too; the engine itself stays for the process.
    const auto holders = m_holders;
    for (auto it = holders.begin(); it != holders.end(); ++it) {
        m_holders.remove(it.key());
        if (m_started && m_engine->api()) {
            auto* api = m_engine->api();
            const int64_t id = it.key();
            // Not in the scope: it is disposed next, and the forget must still go out.
            [](TorrentEngineApi* api, int64_t id) -> QCoro::Task<> {
                try {
                    co_await api->remove(id, false);
                } catch (...) {
                }
            }(api, id);
        }
    }
    m_alive.kill();
    m_scope.dispose();
}

TimerSource& TrevoTorrentStreamService::timers() const {
    return m_deps.timers ? *m_deps.timers : TimerSource::system();
}

QString TrevoTorrentStreamService::streamFolder() const {
    const QString cache =
        m_deps.cacheFolder.isEmpty() ? PlatformDirectories::current().cacheDirectory() : m_deps.cacheFolder;
    return cache + QStringLiteral("/torrents");
}

TorrentEngineApi& TrevoTorrentStreamService::api() const {
    TorrentEngineApi* api = m_engine->api();
    if (!api) throw StateError(QStringLiteral("trevo engine is not started"));
    return *api;
}

QCoro::Task<void> TrevoTorrentStreamService::ensureInitialized() {
    if (m_started) co_return;
    const QString cache =
        m_deps.cacheFolder.isEmpty() ? PlatformDirectories::current().cacheDirectory() : m_deps.cacheFolder;
    const QString folder = streamFolder();
    prepareStreamFolder(cache, folder);
    const LivenessToken alive = m_alive.token();
    co_await m_engine->start(folder, process().socksUrl);
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    if (m_deps.trackersHttp) m_scope.start(refreshTrackers());
    m_started = true;
    applyProxySettings(m_proxy);
}

QCoro::Task<void> TrevoTorrentStreamService::refreshTrackers() {
    const QStringList trackers = co_await fetchPublicTrackers(m_deps.trackersHttp);
    if (!trackers.isEmpty()) process().extraTrackers = trackers;
}

bool TrevoTorrentStreamService::applyProxySettings(const ProxySettings& settings) {
    m_proxy = settings;
    if (!m_started) return false;
    const bool active = settings.isActiveFor(ProxyTrafficScope::torrents);
    std::optional<QString> socks;
    if (active)
        socks = trevoSocksProxyUrl(settings.host(), settings.port(), toName(settings.type()),
                                   settings.username(), settings.password());
    process().socksUrl = socks;
    m_proxyProblem.reset();
    bool took = m_engine->setSocksProxy(socks);
    if (active && !socks) {
        // An HTTP proxy can't carry peers.
        m_proxyProblem = kProxyRefused;
        took = false;
    } else if (!took) {
        // The engine stays paused until it takes a proxy: neither direct nor on the old one.
        QString why = m_engine->lastError().value_or(kProxyRefused);
        if (!why.isEmpty()) why[0] = why[0].toUpper();
        m_proxyProblem = why;
    }
    if (m_proxyProblem && settings.allowDirectFallback()) {
        // Once for each change of the settings, not at every resolution.
        const QString note = settings.displayLabel() + QLatin1Char('|') + *m_proxyProblem;
        if (note != m_fallbackLogged) {
            m_fallbackLogged = note;
            ZelvLog::w(
                QStringLiteral("torrents"),
                QStringLiteral("the proxy can't carry torrents (%1); they run direct").arg(*m_proxyProblem));
        }
        m_engine->setSocksProxy(std::nullopt);
        m_proxyProblem.reset();
        return false;
    }
    return took;
}

void TrevoTorrentStreamService::checkProxy() const {
    if (m_proxyProblem) throw StateError(*m_proxyProblem);
}

QCoro::Task<TrevoTorrent> TrevoTorrentStreamService::addSource(QString source,
                                                               std::optional<QString> outputFolder) {
    checkProxy();
    const QString trimmed = source.trimmed();
    if (isMagnet(trimmed)) {
        const QString magnet = injectTrackers(trimmed, process().extraTrackers);
        co_return co_await api().addMagnet(magnet, outputFolder);
    }
    const QString path = localPathOf(trimmed);
    const QByteArray bytes =
        co_await zelvCompute([path] { return readTorrentFile(path); }, QStringLiteral("torrent file"));
    co_return co_await api().addTorrentBytes(bytes, outputFolder);
}

QCoro::Task<TrevoTorrent> TrevoTorrentStreamService::waitForMetadata(int64_t id, std::chrono::seconds limit) {
    const DateTime deadline = timers().clock().now().addMillis(std::chrono::milliseconds(limit).count());
    bool sawFiles = false;
    const LivenessToken alive = m_alive.token();
    while (timers().clock().now().micros() < deadline.micros()) {
        bool gone = false;
        std::optional<TrevoTorrent> details;
        std::optional<TrevoStats> stats;
        try {
            details = co_await api().details(id);
            stats = co_await api().stats(id);
        } catch (const TrevoApiException& e) {
            if (e.status() == 404) gone = true;
        }
        if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
        if (gone) throw StateError(QStringLiteral("Torrent disappeared before metadata arrived."));
        if (details && stats) {
            if (!details->files.isEmpty()) sawFiles = true;
            if (stats->isError())
                throw StateError(stats->error && !stats->error->isEmpty() ? *stats->error
                                                                          : QStringLiteral("Torrent error"));
            const QString state = stats->state.trimmed().toLower();
            if (!details->files.isEmpty() &&
                (state == QLatin1String("live") || state == QLatin1String("paused")))
                co_return *details;
        }
        co_await timers().sleep(kPoll);
        if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    }
    if (sawFiles)
        throw TorrentTimeoutError(
            QStringLiteral("Torrent stayed initializing. Check the magnet, proxy, and network."), limit);
    throw TorrentTimeoutError(
        QStringLiteral("Timed out waiting for torrent metadata. Check the magnet and network."), limit);
}

std::optional<int> TrevoTorrentStreamService::pickFile(const TrevoTorrent& torrent,
                                                       std::optional<int64_t> episode,
                                                       const std::optional<QString>& hint,
                                                       std::optional<int64_t> season) {
    QList<TorrentFileCandidate> candidates;
    for (const TrevoFile& f : torrent.files)
        candidates.append({f.index, f.fileName, f.path, f.length,
                           looksLikeVideoFile(f.fileName) || looksLikeVideoFile(f.path)});
    if (auto picked = pickTorrentFileIndex(episode, candidates, hint, season)) return picked;
    const TorrentFileCandidate* best = nullptr;
    const bool anyVideo =
        std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return c.isVideo; });
    for (const auto& c : candidates) {
        if (anyVideo && !c.isVideo) continue;
        if (!best || c.length > best->length) best = &c;
    }
    if (!best) return std::nullopt;
    return best->index;
}

QCoro::Task<void> TrevoTorrentStreamService::selectFiles(int64_t id, QList<int> files) {
    const LivenessToken alive = m_alive.token();
    for (int attempt = 1;; ++attempt) {
        if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
        bool initializing = false;
        try {
            co_await api().updateOnlyFiles(id, files);
            co_return;
        } catch (const TrevoApiException& e) {
            initializing = (e.status() == 409 || e.status() == 500) &&
                           e.body().toLower().contains(QLatin1String("initializing"));
            if (!initializing || attempt >= kSelectAttempts) throw;
        }
        co_await timers().sleep(kPoll);
    }
}

QCoro::Task<void> TrevoTorrentStreamService::waitUntilStreamResponds(QString url) {
    const LivenessToken alive = m_alive.token();
    const DateTime deadline =
        timers().clock().now().addMillis(std::chrono::milliseconds(kProbeLimit).count());
    while (timers().clock().now().micros() < deadline.micros()) {
        int status = 0;
        try {
            status = co_await api().probeStream(url);
        } catch (const StateError&) {
            throw;
        } catch (...) {
            status = 0;
        }
        if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
        if (status > 0 && status < 500) co_return;
        co_await timers().sleep(kPoll);
        if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    }
    // Silent for two minutes: the player tries the address anyway.
}

QCoro::Task<TorrentPlayback> TrevoTorrentStreamService::resolveToStream(QString playUrl,
                                                                        std::optional<int64_t> episodeNumber,
                                                                        std::optional<QString> torrentFile,
                                                                        std::optional<int64_t> seasonNumber) {
    const LivenessToken alive = m_alive.token();
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    co_await ensureInitialized();
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    applyProxySettings(m_proxy);
    stopActive();
    const uint64_t epoch = ++m_epoch;
    // A same-hash add never meets the previous stream's forget still on its way.
    if (m_lastForget.isValid() && !m_lastForget.isCompleted()) co_await m_lastForget;
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    clearHealth();
    const TrevoTorrent added = co_await addSource(playUrl, std::nullopt);
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    const int64_t id = added.id;
    m_holders[id].streamFile = -1; // held while resolving; the file is set once chosen
    auto superseded = [&] { return !alive || epoch != m_epoch; };
    std::exception_ptr failure;
    TorrentPlayback playback;
    try {
        const TrevoTorrent details = co_await waitForMetadata(id, kStreamMetadataLimit);
        if (superseded()) throw StateError(QStringLiteral("Another stream was opened"));
        const std::optional<int> index = pickFile(details, episodeNumber, torrentFile, seasonNumber);
        if (!index) throw StateError(QStringLiteral("The torrent holds no file to play"));
        m_holders[id].streamFile = *index;
        co_await selectFiles(id, m_holders[id].files());
        if (superseded()) throw StateError(QStringLiteral("Another stream was opened"));
        const QString url = api().streamUrl(id, *index);
        co_await waitUntilStreamResponds(url);
        if (superseded()) throw StateError(QStringLiteral("Another stream was opened"));
        playback.torrentId = QString::number(id);
        playback.fileIndex = *index;
        playback.streamUrl = url;
        playback.title = details.name.isEmpty() ? QStringLiteral("Torrent") : details.name;
        playback.fileName = QStringLiteral("video");
        for (const TrevoFile& f : details.files) {
            if (f.index == *index) playback.fileName = f.fileName;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (alive) releaseStream(id);
        std::rethrow_exception(failure);
    }
    m_activeTorrentId = id;
    m_activeFileIndex = playback.fileIndex;
    co_return playback;
}

void TrevoTorrentStreamService::releaseStream(int64_t id) {
    auto it = m_holders.find(id);
    if (it == m_holders.end()) return;
    it->streamFile.reset();
    if (it->empty()) {
        m_holders.erase(it);
        released(id, false);
    } else if (m_started) {
        // The other holders keep their files; the stream's alone is dropped.
        const QList<int> files = it->files();
        m_scope.start([](TrevoTorrentStreamService* self, int64_t id, QList<int> files) -> QCoro::Task<> {
            co_await self->api().updateOnlyFiles(id, files);
        }(this, id, files));
    }
}

void TrevoTorrentStreamService::released(int64_t id, bool deleteData) {
    if (!m_started || !m_engine->api()) return;
    clearHealth(id);
    m_lastForget = SharedTask<void>(forget(id, deleteData));
}

QCoro::Task<void> TrevoTorrentStreamService::forget(int64_t id, bool deleteData) {
    TorrentEngineApi* api = m_engine->api();
    if (!api) co_return;
    try {
        co_await api->remove(id, deleteData);
    } catch (...) {
        // The engine may have dropped it already.
    }
}

void TrevoTorrentStreamService::stopActive() {
    ++m_epoch;
    if (!m_started) return;
    const std::optional<int64_t> id = m_activeTorrentId;
    m_activeTorrentId.reset();
    m_activeFileIndex.reset();
    clearHealth(id);
    if (id) releaseStream(*id);
}

std::optional<TorrentStreamHealth> TrevoTorrentStreamService::activeHealth() const {
    if (!m_started) return std::nullopt;
    if (!m_activeTorrentId) {
        clearHealth();
        return std::nullopt;
    }
    auto* self = const_cast<TrevoTorrentStreamService*>(this);
    self->m_scope.start(self->refreshHealth(*m_activeTorrentId));
    return healthSnapshot(m_activeTorrentId);
}

QCoro::Task<void> TrevoTorrentStreamService::refreshHealth(int64_t id) {
    const TrevoStats stats = co_await api().stats(id);
    auto& p = process();
    if (p.healthTorrent != id) co_return;
    TorrentStreamHealth health;
    health.incomplete = !stats.finished && stats.progress() < 0.995;
    health.downloading = health.incomplete && stats.state == QLatin1String("live");
    p.health = health;
}

} // namespace zelv
