/*
 * Plays and downloads torrent files through the process's one engine. Streams and offline jobs
 * share a path: start the engine, apply the proxy, wait for a pending forget, add the source, wait
 * for metadata, pick a file and narrow the engine to the files still wanted. m_holders records who
 * needs each torrent, and the torrent is forgotten when its last holder leaves. Coroutines test a
 * liveness token after suspensions, because dispose may have run meanwhile. Trackers, proxy
 * address and stream health live in one process-wide record.
 */
#include "services/torrents/trevo_torrent_stream_service.h"

#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/host/platform_directories.h"
#include "services/torrents/torrent_file_picker.h"
#include "services/torrents/trevo_engine.h"
#include "services/torrents/trevo_socks.h"
#include "services/torrents/trevo_trackers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace zelv {

namespace {

using namespace std::chrono_literals;

// The pause between looks while waiting for metadata, a file selection, a stream's first answer or
// a finished file on disk.
constexpr auto kPoll = 400ms;
constexpr std::chrono::seconds kStreamMetadataLimit{90};
constexpr std::chrono::seconds kProbeLimit{120};
// With 19 pauses of 400 ms between 20 attempts, selectFiles gives up after about 7.6 seconds plus
// the time of the calls.
constexpr int kSelectAttempts = 20;
constexpr int64_t kMaxTorrentFileBytes = 10 * 1024 * 1024;
constexpr std::chrono::seconds kOfflineMetadataLimit{180};
// Twelve hours.
constexpr std::chrono::seconds kOfflineFileLimit{43200};
constexpr auto kOfflinePoll = 1s;
// Ten looks with a 400 ms pause after each give a verified file about four seconds to show up on
// disk before the statistics are asked again.
constexpr int kFileChecks = 10;
const QString kDownloadCancelled = QStringLiteral("Download cancelled");
const QString kServiceClosed = QStringLiteral("The torrent service was closed");

// Shared by every service of the process, as the engine is.
struct ProcessState {
    // Stays empty until refreshTrackers gets its first non-empty list.
    QStringList extraTrackers;
    // The last address applied, handed to the engine at the next start so that it begins with this
    // proxy.
    std::optional<QString> socksUrl;
    // Set once the folder has been emptied, so that a later service in the process leaves the
    // running engine's files alone.
    bool streamFolderEmptied = false;
    // The active stream's health: the torrent it belongs to and its last measure.
    std::optional<int64_t> healthTorrent;
    std::optional<TorrentStreamHealth> health;
};

ProcessState& process() {
    static ProcessState state;
    return state;
}

// Asking for another torrent moves the record to it and answers with nothing. That move is also
// what lets refreshHealth store a measure, since it drops results for a torrent the record does
// not name.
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

// With an id, a record that already belongs to another torrent is left as it is; without one, the
// record is cleared whatever it holds.
void clearHealth(std::optional<int64_t> ifTorrent = std::nullopt) {
    auto& p = process();
    if (ifTorrent && p.healthTorrent != ifTorrent) return;
    p.healthTorrent.reset();
    p.health.reset();
}

bool isMagnet(const QString& source) {
    // Case and outer spaces are ignored, so " MAGNET:?xt=..." counts too.
    return source.trimmed().toLower().startsWith(QLatin1String("magnet:"));
}

// The stream folder is ours alone: no link, our own, private.
void prepareStreamFolder(const QString& cache, const QString& folder) {
    QDir().mkpath(cache);
    struct stat st {};
    const QByteArray path = QFile::encodeName(folder);
    // lstat describes the link itself, where stat would describe its target and let a link pass as
    // a folder.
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
    // Both paths are resolved before comparing, so links in the cache path don't matter. The added
    // slash keeps "/c/app2/torrents" from passing as a child of "/c/app".
    const QString root = QFileInfo(cache).canonicalFilePath();
    if (canonical.isEmpty() || root.isEmpty() || !canonical.startsWith(root + QLatin1Char('/')))
        throw StateError(QStringLiteral("The torrent stream folder lies outside the cache folder"));
    QDir dir(canonical);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // A link to a folder is removed as a link; walking into it would delete what it points to.
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath());
        else
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
    // Set last, so that a throw above leaves the emptying to the next start.
    p.streamFolderEmptied = true;
}

QByteArray readTorrentFile(const QString& path) {
    QFileInfo info(path);
    // A relative path would depend on the process's working directory.
    if (!info.isAbsolute())
        throw StateError(QStringLiteral("A torrent file is read only from a full path: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(
            QStringLiteral("The torrent file %1 can't be read: %2").arg(path, file.errorString()));
    if (file.size() > kMaxTorrentFileBytes)
        throw StateError(QStringLiteral("The torrent file %1 is larger than 10 MiB").arg(path));
    // One byte more than the limit is asked for, so a file that grew after the size test is still
    // noticed instead of being silently cut.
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

// A regular file of some bytes (never a link) whose real path lies under one of the folders.
std::optional<QString> acceptedFile(const QString& path, const QStringList& roots) {
    struct stat st {};
    // lstat does not follow a link at the end of the path, so such a link fails the regular-file
    // test.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return std::nullopt;
    // Links among the parent folders are resolved here, so a path that leads out through one fails
    // the prefix test below.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) return std::nullopt;
    for (const QString& root : roots) {
        // The roots must be canonical already. An empty one comes from a folder that doesn't
        // exist, and without the test it would turn into the prefix "/" and match every absolute
        // path.
        if (!root.isEmpty() && real.startsWith(root + QLatin1Char('/'))) return real;
    }
    return std::nullopt;
}

// The parameters and captures are copies, so the lookup doesn't depend on the caller's variables
// while it runs.
QCoro::Task<std::optional<QString>> locateOffLoop(TrevoFile file, QString saveFolder, QString outputFolder) {
    co_return co_await zelvCompute(
        [file, saveFolder, outputFolder] {
            return TrevoTorrentStreamService::locateDownloadedFile(file, saveFolder, outputFolder);
        },
        QStringLiteral("torrent file lookup"));
}

// Copied through a temporary file in the target's folder, so the target is whole or absent.
void copyFileAtomically(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw FileWriteError(QStringLiteral("cannot read %1: %2").arg(from, in.errorString()));
    AtomicFileStream out(to);
    QByteArray chunk;
    while (!(chunk = in.read(1024 * 1024)).isEmpty())
        out.write(chunk);
    // An empty read means either the end or a failure. The error has to be tested before the
    // commit, or a cut copy would be delivered as whole.
    if (in.error() != QFileDevice::NoError)
        throw FileWriteError(QStringLiteral("cannot read %1: %2").arg(from, in.errorString()));
    out.commit();
}

// Everything in the folder but the delivered file: the rest of the torrent's data.
void removeAllBut(const QString& folder, const QString& keep) {
    QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // The comparison is by text and covers direct children only: keep must be an absolute path
        // spelled like the folder's and lie directly in it. A file kept deeper would go with its
        // subfolder.
        if (entry.absoluteFilePath() == keep) continue;
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath());
        else
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

// Refusing a leading dot also rules out "." and "..": "job-1" passes, "../x" and "a/b" don't.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\'));
}

} // namespace

QList<int> TrevoTorrentStreamService::Holders::files() const {
    // The union of what the holders want, without duplicates: stream 2 with jobs at 2, 5 and -1
    // gives 2 and 5.
    QList<int> out;
    // A holder still choosing its file (-1) asks for nothing yet.
    if (streamFile && *streamFile >= 0) out.append(*streamFile);
    for (int f : jobFiles) {
        if (f >= 0 && !out.contains(f)) out.append(f);
    }
    return out;
}

// The m_engine initializer reads m_deps, not the moved-from parameter, so m_deps has to be
// declared before m_engine. An engine given in deps takes the place of the process's own.
TrevoTorrentStreamService::TrevoTorrentStreamService(TorrentServiceDeps deps)
    : m_deps(std::move(deps)), m_engine(m_deps.engine ? m_deps.engine : std::make_shared<TrevoEngineHost>()) {
}

TrevoTorrentStreamService::~TrevoTorrentStreamService() {
    dispose();
}

void TrevoTorrentStreamService::dispose() {
    // Makes a second call do nothing, which matters because the destructor calls dispose as well.
    if (!m_alive.isAlive()) return;
    // Drops the stream's hold first, so the loop below meets just the torrents that jobs still
    // hold.
    stopActive();
    // The holds of running offline jobs go too; the engine itself stays for the process.
    const auto holders = m_holders;
    // Walks a copy because the body removes entries from m_holders.
    for (auto it = holders.begin(); it != holders.end(); ++it) {
        m_holders.remove(it.key());
        if (m_started && m_engine->api()) {
            auto* api = m_engine->api();
            const int64_t id = it.key();
            // Not in the scope: it is disposed next, and the forget must still go out.
            [](TorrentEngineApi* api, int64_t id) -> QCoro::Task<> {
                // The pointer and id are parameters, so they live in the coroutine's frame;
                // captures of this temporary lambda would be gone after the first suspension.
                // Nobody awaits the result, hence the swallowed failure.
                try {
                    co_await api->remove(id, false);
                } catch (...) {
                }
            }(api, id);
        }
    }
    // Killed before the scope is disposed, so that a coroutine resuming from here on finds its
    // token dead before it touches members.
    m_alive.kill();
    m_scope.dispose();
}

// Deadlines and sleeps both come from this source, so a replaced clock moves them together.
TimerSource& TrevoTorrentStreamService::timers() const {
    return m_deps.timers ? *m_deps.timers : TimerSource::system();
}

QString TrevoTorrentStreamService::streamFolder() const {
    const QString cache =
        m_deps.cacheFolder.isEmpty() ? PlatformDirectories::current().cacheDirectory() : m_deps.cacheFolder;
    return cache + QStringLiteral("/torrents");
}

// Looked up anew for each call rather than kept across a suspension. Throws instead of returning
// null, so callers can chain on it.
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
    // Must come before the engine starts: emptying the folder later would delete files the engine
    // is writing.
    prepareStreamFolder(cache, folder);
    const LivenessToken alive = m_alive.token();
    co_await m_engine->start(folder, process().socksUrl);
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    // The trackers are fetched in the background; a source added before they arrive uses the list
    // held at that moment.
    if (m_deps.trackersHttp) m_scope.start(refreshTrackers());
    // Has to precede applyProxySettings, which merely stores the settings while m_started is
    // false.
    m_started = true;
    applyProxySettings(m_proxy);
}

QCoro::Task<void> TrevoTorrentStreamService::refreshTrackers() {
    const QStringList trackers = co_await fetchPublicTrackers(m_deps.trackersHttp);
    // An empty result keeps the earlier list.
    if (!trackers.isEmpty()) process().extraTrackers = trackers;
}

// Stores the settings, hands the engine the matching SOCKS address and records in m_proxyProblem
// why an active proxy can't be used. That record is what makes addSource refuse a torrent. Before
// the start it just remembers the settings, and ensureInitialized calls it again.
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
    // The proxy is active, yet its settings gave no SOCKS5 address: another type, a blank host or
    // a port out of range.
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
        // Clearing the problem lets addSource go on. The result is still false, because the proxy
        // is not carrying the traffic.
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
    // A recorded proxy problem stops the call before the engine hears of the source.
    checkProxy();
    const QString trimmed = source.trimmed();
    if (isMagnet(trimmed)) {
        // Extra trackers go into magnets; a torrent file's bytes are passed on unchanged.
        const QString magnet = injectTrackers(trimmed, process().extraTrackers);
        co_return co_await api().addMagnet(magnet, outputFolder);
    }
    const QString path = localPathOf(trimmed);
    // The file is read away from the loop, with the path captured by value.
    const QByteArray bytes =
        co_await zelvCompute([path] { return readTorrentFile(path); }, QStringLiteral("torrent file"));
    co_return co_await api().addTorrentBytes(bytes, outputFolder);
}

// Polls details and statistics until the torrent has files and is ready, then returns the details.
// It throws when the torrent vanishes, reports an error or passes the limit, and a 404 is the one
// API status that ends the wait early.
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
            // Other API failures leave the optionals incomplete, so this round is skipped and
            // asked again after the pause.
            if (e.status() == 404) gone = true;
        }
        if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
        if (gone) throw StateError(QStringLiteral("Torrent disappeared before metadata arrived."));
        if (details && stats) {
            // Remembered for the timeout below: a torrent whose files were seen but never became
            // ready gets a different message from one without metadata.
            if (!details->files.isEmpty()) sawFiles = true;
            if (stats->isError())
                throw StateError(stats->error && !stats->error->isEmpty() ? *stats->error
                                                                          : QStringLiteral("Torrent error"));
            const QString state = stats->state.trimmed().toLower();
            // A file list alone is not enough; while the engine reports another state, such as
            // "initializing", the wait goes on.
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
    // Candidates carry the engine's file index, not their list position. With a skipped pad file
    // at place 0, the first candidate has index 1, and that is the number to return.
    QList<TorrentFileCandidate> candidates;
    for (const TrevoFile& f : torrent.files)
        candidates.append({f.index, f.fileName, f.path, f.length,
                           looksLikeVideoFile(f.fileName) || looksLikeVideoFile(f.path)});
    // The episode, season and hint decide first; the size rule below is the fallback.
    if (auto picked = pickTorrentFileIndex(episode, candidates, hint, season)) return picked;
    const TorrentFileCandidate* best = nullptr;
    // Size counts among videos when there are any: a 700 MB video beats a 900 MB archive. Without
    // a video the largest file wins.
    const bool anyVideo =
        std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return c.isVideo; });
    for (const auto& c : candidates) {
        if (anyVideo && !c.isVideo) continue;
        // Strictly greater, so among equal sizes the first stays. best remains null only for a
        // torrent without files.
        if (!best || c.length > best->length) best = &c;
    }
    if (!best) return std::nullopt;
    return best->index;
}

// Replaces the engine's whole selection for this torrent, so callers pass the files of all
// holders, not just their own.
QCoro::Task<void> TrevoTorrentStreamService::selectFiles(int64_t id, QList<int> files) {
    const LivenessToken alive = m_alive.token();
    for (int attempt = 1;; ++attempt) {
        if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
        bool initializing = false;
        try {
            co_await api().updateOnlyFiles(id, files);
            co_return;
        } catch (const TrevoApiException& e) {
            // A 409 or 500 is worth retrying only when its body says the torrent is still
            // initializing; other failures go to the caller at once.
            initializing = (e.status() == 409 || e.status() == 500) &&
                           e.body().toLower().contains(QLatin1String("initializing"));
            if (!initializing || attempt >= kSelectAttempts) throw;
        }
        // Sits outside the handler because C++ doesn't allow co_await inside a catch block.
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
            // Passed on instead of retried: api() throws this when the engine isn't started, and
            // waiting wouldn't change that.
            throw;
        } catch (...) {
            // 0 stands for no answer and is retried like a 5xx.
            status = 0;
        }
        if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
        // A 4xx also ends the wait, since it shows that the server answers this address.
        if (status > 0 && status < 500) co_return;
        co_await timers().sleep(kPoll);
        if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    }
    // Silent for two minutes: the player tries the address anyway.
}

// Replaces the current stream with a file of the given source. A newer call or stopActive raises
// m_epoch, and the older call notices this after its next suspension, throws and drops its own
// hold.
QCoro::Task<TorrentPlayback> TrevoTorrentStreamService::resolveToStream(QString playUrl,
                                                                        std::optional<int64_t> episodeNumber,
                                                                        std::optional<QString> torrentFile,
                                                                        std::optional<int64_t> seasonNumber) {
    const LivenessToken alive = m_alive.token();
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    co_await ensureInitialized();
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    // Applied again on each call, so a proxy the engine refused earlier gets another chance.
    applyProxySettings(m_proxy);
    stopActive();
    // stopActive has raised the counter already; this call takes a fresh value of its own to
    // compare with later.
    const uint64_t epoch = ++m_epoch;
    // A same-hash add never meets the previous stream's forget still on its way.
    if (m_lastForget.isValid() && !m_lastForget.isCompleted()) co_await m_lastForget;
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    clearHealth();
    const TrevoTorrent added = co_await addSource(playUrl, std::nullopt);
    if (!alive) throw StateError(QStringLiteral("The torrent service was closed"));
    const int64_t id = added.id;
    m_holders[id].streamFile = -1; // held while resolving; the file is set once chosen
    // alive is tested first, so m_epoch is not read once the service is gone.
    auto superseded = [&] { return !alive || epoch != m_epoch; };
    std::exception_ptr failure;
    TorrentPlayback playback;
    try {
        const TrevoTorrent details = co_await waitForMetadata(id, kStreamMetadataLimit);
        if (superseded()) throw StateError(QStringLiteral("Another stream was opened"));
        const std::optional<int> index = pickFile(details, episodeNumber, torrentFile, seasonNumber);
        if (!index) throw StateError(QStringLiteral("The torrent holds no file to play"));
        // Stored before the selection is sent, because files() builds the list from the holders
        // and adds what jobs need from the same torrent.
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
        // A fallback, replaced below by the name of the file whose engine index was chosen.
        playback.fileName = QStringLiteral("video");
        for (const TrevoFile& f : details.files) {
            if (f.index == *index) playback.fileName = f.fileName;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A dead service has no members to touch; its torrents were handled by dispose.
        if (alive) releaseStream(id);
        std::rethrow_exception(failure);
    }
    // Set on success alone. Until then stopActive has no id to release, and the failure path above
    // drops the hold.
    m_activeTorrentId = id;
    m_activeFileIndex = playback.fileIndex;
    co_return playback;
}

// Drops the stream's hold. The torrent is forgotten when nobody else holds it; otherwise the
// engine is told the remaining files: with the stream on 2 and a job on 5, it gets just 5.
void TrevoTorrentStreamService::releaseStream(int64_t id) {
    auto it = m_holders.find(id);
    if (it == m_holders.end()) return;
    it->streamFile.reset();
    if (it->empty()) {
        // Erased before the forget starts, so m_holders no longer lists a torrent that is on its
        // way out.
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
    std::optional<std::pair<QString, QString>> keep;
    // take removes the record, so the cleanup around a delivered file is passed to one forget
    // only.
    if (m_deliveredCopies.contains(id)) keep = m_deliveredCopies.take(id);
    // Kept as a shared task so that the next add can wait for it; adding the same torrent while
    // its removal is pending could lose the new one.
    m_lastForget = SharedTask<void>(forget(id, deleteData, keep));
}

// keep names a save folder and the file delivered into it. When it is given, everything else in
// that folder is deleted after the engine has been asked to remove the torrent. Failures of either
// step don't reach the caller.
QCoro::Task<void> TrevoTorrentStreamService::forget(int64_t id, bool deleteData,
                                                    std::optional<std::pair<QString, QString>> keep) {
    TorrentEngineApi* api = m_engine->api();
    // Without an engine the cleanup is skipped too.
    if (!api) co_return;
    try {
        co_await api->remove(id, deleteData);
    } catch (...) {
        // The engine may have dropped it already.
    }
    if (!keep) co_return;
    // Forgotten first: the engine writes nothing there any more.
    const QString folder = keep->first;
    const QString delivered = keep->second;
    try {
        co_await zelvCompute([folder, delivered] { removeAllBut(folder, delivered); },
                             QStringLiteral("torrent data cleanup"));
    } catch (...) {
        ZelvLog::w(QStringLiteral("torrents"), QStringLiteral("the torrent's data in %1 stays").arg(folder));
    }
}

void TrevoTorrentStreamService::stopActive() {
    // Raised even when nothing is active yet, which cancels a resolution still in progress.
    ++m_epoch;
    if (!m_started) return;
    const std::optional<int64_t> id = m_activeTorrentId;
    // Reset before the release, so the service no longer reports the torrent as active while it is
    // being dropped.
    m_activeTorrentId.reset();
    m_activeFileIndex.reset();
    clearHealth(id);
    if (id) releaseStream(*id);
}

// Answers at once with the last stored measure and starts a refresh for later calls. The first
// call for a torrent therefore usually gives nothing.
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
    // The stream may have changed during the call; a late measure must not be shown for another
    // torrent.
    if (p.healthTorrent != id) co_return;
    TorrentStreamHealth health;
    // From 99.5 percent on the torrent counts as complete even without the finished flag: 994 of
    // 1000 MB is incomplete, 996 is not.
    health.incomplete = !stats.finished && stats.progress() < 0.995;
    health.downloading = health.incomplete && stats.state == QLatin1String("live");
    p.health = health;
}

void TrevoTorrentStreamService::releaseJob(int64_t id, const QString& jobId, bool deleteData) {
    auto it = m_holders.find(id);
    // An unknown job is ignored, so a cancellation and the end of downloadOffline can both release
    // the same one.
    if (it == m_holders.end() || !it->jobFiles.contains(jobId)) return;
    it->jobFiles.remove(jobId);
    if (it->empty()) {
        m_holders.erase(it);
        // deleteData takes effect only here, when the last holder leaves; while others hold the
        // torrent its data stays.
        released(id, deleteData);
    } else if (m_started) {
        const QList<int> files = it->files();
        m_scope.start([](TrevoTorrentStreamService* self, int64_t id, QList<int> files) -> QCoro::Task<> {
            co_await self->api().updateOnlyFiles(id, files);
        }(this, id, files));
    }
}

// Checks the requested folder by its text, creates it, then checks its real path. The canonical
// path is returned, and later prefix tests against located files rely on that form.
QString TrevoTorrentStreamService::offlineSaveFolder(const QString& folder) const {
    const QString root =
        m_downloadsFolder.isEmpty() ? QString() : QFileInfo(m_downloadsFolder).canonicalFilePath();
    // Empty when no downloads folder is set and also when the one set doesn't exist.
    if (root.isEmpty())
        throw StateError(QStringLiteral("Torrent downloads need the profile's downloads folder"));
    // Resolves ".." before the test: "/dl/a/../../x" becomes "/x" and is refused.
    const QString asked = QDir::cleanPath(folder.trimmed());
    const auto under = [](const QString& path, const QString& parent) {
        // The slash refuses the parent itself as well as a sibling: with "/dl" as parent, "/dl/a"
        // passes, "/dl" and "/dl2/a" don't.
        return !parent.isEmpty() && path.startsWith(QDir::cleanPath(parent) + QLatin1Char('/'));
    };
    // Either spelling of the downloads folder is accepted, as configured or resolved. The test
    // comes before mkpath, so nothing is created for a refused path.
    if (!QFileInfo(asked).isAbsolute() || !(under(asked, m_downloadsFolder) || under(asked, root)))
        throw StateError(
            QStringLiteral("Torrents are saved only in the downloads folder, not in %1").arg(folder));
    if (!QDir().mkpath(asked))
        throw StateError(QStringLiteral("The download folder %1 can't be made").arg(folder));
    // Tested again once the folder exists, because a link among its parents could lead out of the
    // downloads folder.
    const QString real = QFileInfo(asked).canonicalFilePath();
    if (!under(real, root))
        throw StateError(
            QStringLiteral("Torrents are saved only in the downloads folder, not in %1").arg(folder));
    return real;
}

// Downloads one file of a torrent and returns the path of the delivered copy. It registers the
// job, leaves the work to waitForOfflineDownload and cleans up the job's records whether that
// succeeded or threw.
QCoro::Task<QString> TrevoTorrentStreamService::downloadOffline(TorrentOfflineRequest request) {
    const LivenessToken alive = m_alive.token();
    if (!alive) throw StateError(kServiceClosed);
    // The job id names the delivered file.
    if (!isPlainName(request.jobId))
        throw StateError(
            QStringLiteral("A torrent download needs a plain job id, not \"%1\"").arg(request.jobId));
    co_await ensureInitialized();
    if (!alive) throw StateError(kServiceClosed);
    applyProxySettings(m_proxy);
    // Copied out because the request is moved into the wait below, while the id is needed
    // afterwards.
    const QString jobId = request.jobId;
    const QString saveFolder = offlineSaveFolder(request.saveFolder);
    // A same-hash add never meets a forget still on its way.
    if (m_lastForget.isValid() && !m_lastForget.isCompleted()) co_await m_lastForget;
    if (!alive) throw StateError(kServiceClosed);
    const TrevoTorrent added = co_await addSource(request.source, saveFolder);
    if (!alive) throw StateError(kServiceClosed);
    const int64_t id = added.id;
    // Lets cancelOfflineDownload find the torrent by its job.
    m_offlineJobs.insert(jobId, id);
    m_holders[id].jobFiles.insert(jobId, -1);
    const std::function<bool()> callerTest = request.isCancelled;
    // Three ways to stop: the service closed, the job was cancelled here, or the caller's own test
    // says so. alive comes first and keeps the members from being read after the service is gone.
    std::function<bool()> cancelled = [this, alive, jobId, callerTest] {
        return !alive || m_cancelledJobs.contains(jobId) || (callerTest && callerTest());
    };
    std::exception_ptr failure;
    QString delivered;
    try {
        delivered = co_await waitForOfflineDownload(id, std::move(request), saveFolder, cancelled);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        // The entry is removed only if it still names this torrent; a later download may have
        // reused the job id.
        if (m_offlineJobs.value(jobId, -1) == id) m_offlineJobs.remove(jobId);
        // A mark left behind would cancel the next download with the same id.
        m_cancelledJobs.remove(jobId);
        // Not delivered: the torrent stops and its data stays for a later try.
        releaseJob(id, jobId, false);
    }
    if (failure) std::rethrow_exception(failure);
    co_return delivered;
}

// Picks the file, waits until it is verified, then delivers it as the job id plus an extension
// directly in the save folder. How it is delivered depends on whether this job is the last holder
// and on where the engine put the file.
QCoro::Task<QString> TrevoTorrentStreamService::waitForOfflineDownload(int64_t id,
                                                                       TorrentOfflineRequest request,
                                                                       QString saveFolder,
                                                                       std::function<bool()> cancelled) {
    const LivenessToken alive = m_alive.token();
    const QString jobId = request.jobId;
    const TrevoTorrent details = co_await waitForMetadata(id, kOfflineMetadataLimit);
    if (cancelled()) throw StateError(kDownloadCancelled);
    if (details.files.isEmpty()) throw StateError(QStringLiteral("Torrent has no files."));
    const std::optional<int> index =
        pickFile(details, request.episodeNumber, request.torrentFile, request.seasonNumber);
    std::optional<TrevoFile> chosen;
    for (const TrevoFile& f : details.files) {
        // The index is matched against the engine's numbering, since the list has gaps where pad
        // files were skipped.
        if (index && f.index == *index) chosen = f;
    }
    if (!chosen) throw StateError(QStringLiteral("Could not resolve selected torrent file."));
    auto held = m_holders.find(id);
    // A cancellation during the metadata wait has already removed the hold, so a missing one is
    // reported as cancelled.
    if (held == m_holders.end() || !held->jobFiles.contains(jobId)) throw StateError(kDownloadCancelled);
    held->jobFiles[jobId] = chosen->index;
    co_await selectFiles(id, held->files());
    if (!alive) throw StateError(kServiceClosed);
    // The engine's folder may differ from the save folder, for example when a stream added the
    // torrent earlier; the lookup searches both.
    const QString output = details.outputFolder.isEmpty() ? saveFolder : details.outputFolder;
    const TrevoFile file = *chosen;
    if (request.onFileSelected) request.onFileSelected(file.fileName, file.length);
    auto locate = [file, saveFolder, output] { return locateOffLoop(file, saveFolder, output); };
    const FileWaitResult waited = co_await waitUntilFileDone(id, file, cancelled, request.onProgress, locate);
    // Tested before the result: a cancellation makes the engine drop the torrent, and the 404 that
    // follows should not be reported as a failure.
    if (cancelled()) throw StateError(kDownloadCancelled);
    if (waited.end == FileWait::failed) throw StateError(waited.reason);
    if (waited.end != FileWait::done)
        throw TorrentTimeoutError(QStringLiteral("Timed out waiting for torrent to finish."),
                                  kOfflineFileLimit);
    // The wait says only that the file is done, not where it is, so the path is looked up here.
    const std::optional<QString> located = co_await locate();
    if (!alive) throw StateError(kServiceClosed);
    if (!located)
        throw StateError(u"Downloaded torrent file is missing under " + output + u" (wanted " + file.path +
                         u").");
    // Job "j1" with a located "Movie.mkv" is delivered as "j1.mkv". The plain job id keeps the
    // target directly in the folder, as removeAllBut requires.
    const QString target = QDir(saveFolder).filePath(jobId + deliveredExtension(*located, file.fileName));

    // Looked up again: the earlier iterator may be stale after the suspensions.
    held = m_holders.find(id);
    // True when no stream holds the torrent and this job is its single remaining one.
    const bool lastHolder = held != m_holders.end() && !held->streamFile && held->jobFiles.size() == 1 &&
                            held->jobFiles.contains(jobId);
    const bool inSaveFolder = located->startsWith(saveFolder + QLatin1Char('/'));
    // False when the file already bears the target's name; then nothing is renamed or copied.
    const bool moves = QDir::cleanPath(*located) != QDir::cleanPath(target);
    const auto forgetNow = [&]() -> QCoro::Task<> {
        // With the holder gone here, the releaseJob at the end of downloadOffline finds nothing
        // and sends no second forget.
        m_holders.remove(id);
        clearHealth(id);
        std::optional<std::pair<QString, QString>> earlier;
        if (m_deliveredCopies.contains(id)) earlier = m_deliveredCopies.take(id);
        // Awaited, unlike the forget in released(), because the steps that follow count on the
        // engine being done with the files.
        co_await forget(id, false, earlier);
        if (!alive) throw StateError(kServiceClosed);
    };
    if (lastHolder && inSaveFolder) {
        // Forgotten before its file moves: the engine writes nothing there any more.
        co_await forgetNow();
        if (moves &&
            std::rename(QFile::encodeName(*located).constData(), QFile::encodeName(target).constData()) != 0)
            throw FileWriteError(QStringLiteral("cannot move %1 to %2").arg(*located, target));
    } else {
        // Copied while the engine still has it: a forget may delete a stream folder's copy.
        if (moves) {
            // A copy rather than a move, since another holder may still be reading or downloading
            // through the original.
            const QString from = *located;
            co_await zelvCompute([from, target] { copyFileAtomically(from, target); },
                                 QStringLiteral("torrent file copy"));
            if (!alive) throw StateError(kServiceClosed);
        }
        if (lastHolder)
            co_await forgetNow();
        else if (inSaveFolder)
            m_deliveredCopies.insert(id, {saveFolder, target});
    }
    if (lastHolder) {
        // Nobody holds the torrent any more: the rest of its data goes, inside the save folder.
        co_await zelvCompute([saveFolder, target] { removeAllBut(saveFolder, target); },
                             QStringLiteral("torrent data cleanup"));
    }
    co_return target;
}

QCoro::Task<TrevoTorrentStreamService::FileWaitResult> TrevoTorrentStreamService::waitUntilFileDone(
    int64_t id, const TrevoFile& file, std::function<bool()> cancelled,
    std::function<void(double)> onProgress, std::function<QCoro::Task<std::optional<QString>>()> locate) {
    const LivenessToken alive = m_alive.token();
    // A reference parameter may not outlive the caller's object across suspensions, so the file is
    // copied before the first one.
    const TrevoFile wanted = file;
    const auto report = [&](double fraction) {
        if (onProgress) onProgress(std::clamp(fraction, 0.0, 1.0));
    };
    const DateTime deadline =
        timers().clock().now().addMillis(std::chrono::milliseconds(kOfflineFileLimit).count());
    while (true) {
        // Comes before the deadline test, so a job that is both cancelled and late ends as
        // cancelled.
        if (!alive || cancelled()) co_return FileWaitResult{FileWait::cancelled};
        if (timers().clock().now().micros() >= deadline.micros())
            co_return FileWaitResult{FileWait::timedOut};
        try {
            const TrevoStats stats = co_await api().stats(id);
            if (!alive) co_return FileWaitResult{FileWait::cancelled};
            if (stats.isError())
                co_return FileWaitResult{FileWait::failed, stats.error && !stats.error->isEmpty()
                                                               ? *stats.error
                                                               : QStringLiteral("Torrent error")};
            // The whole torrent's progress is the fallback; with a figure for the file itself that
            // one is used: 300 of 1200 MB reports 0.25.
            double fraction = stats.progress();
            std::optional<int64_t> verified;
            // The list may be shorter than the index or empty, hence the bounds test.
            if (wanted.index >= 0 && wanted.index < stats.fileProgress.size()) {
                verified = stats.fileProgress[wanted.index];
                if (wanted.length > 0) fraction = double(*verified) / double(wanted.length);
            }
            report(fraction);
            // Only verified pieces count: a sparse file has its full size from the first byte.
            const bool complete = wanted.length > 0 ? verified && *verified >= wanted.length : stats.finished;
            // Verified data may not be visible under its final path or size yet, so the file is
            // looked for several times. If it doesn't turn up, the outer loop asks for new
            // statistics.
            for (int check = 0; complete && check < kFileChecks; ++check) {
                if (!alive || cancelled()) co_return FileWaitResult{FileWait::cancelled};
                const std::optional<QString> found = co_await locate();
                if (!alive) co_return FileWaitResult{FileWait::cancelled};
                // The size on disk must match exactly; with no known length, finding the file is
                // enough.
                if (found && (wanted.length < 1 || QFileInfo(*found).size() == wanted.length)) {
                    report(1.0);
                    co_return FileWaitResult{FileWait::done};
                }
                co_await timers().sleep(kPoll);
            }
        } catch (const TrevoApiException& e) {
            // The torrent is gone and won't come back; other API failures fall through to the next
            // poll.
            if (e.status() == 404)
                co_return FileWaitResult{FileWait::failed,
                                         QStringLiteral("Torrent disappeared before the download finished.")};
        } catch (...) {
            // Polling goes on: a failed look is asked again.
        }
        if (!alive) co_return FileWaitResult{FileWait::cancelled};
        co_await timers().sleep(kOfflinePoll);
    }
}

// Tries the likely paths first, then walks both folders for a matching name. It works from its
// arguments alone, which lets locateOffLoop run it away from the service's state.
std::optional<QString> TrevoTorrentStreamService::locateDownloadedFile(const TrevoFile& file,
                                                                       const QString& saveFolder,
                                                                       const QString& outputFolder) {
    // A folder that doesn't exist gives an empty text here, which acceptedFile and the walk below
    // skip.
    const QString save = QFileInfo(saveFolder).canonicalFilePath();
    const QString output = QFileInfo(outputFolder).canonicalFilePath();
    const QStringList roots{output, save};
    // A path such as "Season 1\a.mkv" may stand on disk as a folder and a file, so this spelling
    // is tried as well.
    const QString slashed = QString(file.path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QList<std::pair<QString, QString>> candidates{
        {outputFolder, file.path},   {saveFolder, file.path}, {outputFolder, file.fileName},
        {saveFolder, file.fileName}, {outputFolder, slashed}, {saveFolder, slashed},
    };
    // The first accepted candidate wins, so the order matters: the path as given, then the bare
    // file name, then the slashed spelling, each under the output folder before the save folder.
    for (const auto& [folder, relative] : candidates) {
        if (folder.isEmpty() || relative.isEmpty()) continue;
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + relative);
        // A climbing path never leaves the two folders.
        if (auto found = acceptedFile(path, roots)) return found;
    }
    const QString baseOfPath = slashed.section(QLatin1Char('/'), -1);
    QStringList searched;
    for (const QString& root : {output, save}) {
        // Both names often lead to the same folder; this keeps it from being walked twice.
        if (root.isEmpty() || searched.contains(root)) continue;
        searched.append(root);
        // Without the follow-links flag the walk doesn't enter linked folders.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isSymLink()) continue;
            // Matches by name alone; waitUntilFileDone compares the size afterwards.
            if (info.fileName() != file.fileName && info.fileName() != baseOfPath) continue;
            if (auto found = acceptedFile(path, roots)) return found;
        }
    }
    return std::nullopt;
}

// Takes the extension from the file on disk, then from the torrent's name for it, and falls back
// to ".mkv".
QString TrevoTorrentStreamService::deliveredExtension(const QString& located, const QString& fileName) {
    const auto extensionOf = [](const QString& path) -> QString {
        const QString segment =
            QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
        const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
        // A dot at the start marks a hidden name, not an extension: ".cache" gives none,
        // "Show.S01.mkv" gives ".mkv".
        if (dot <= 0) return {};
        return segment.mid(dot);
    };
    QString ext = extensionOf(located);
    if (ext.isEmpty()) ext = extensionOf(fileName);
    if (ext.isEmpty()) ext = QStringLiteral(".mkv");
    // Only a plain extension: no separator sneaks into the delivered name.
    if (ext.contains(QLatin1Char('/'))) ext = QStringLiteral(".mkv");
    return ext;
}

QCoro::Task<> TrevoTorrentStreamService::cancelOfflineDownload(QString jobId) {
    // Marked before the lookup: a download still adding its source isn't in m_offlineJobs yet, and
    // it finds the mark at its first test after the metadata.
    m_cancelledJobs.insert(jobId);
    const auto it = m_offlineJobs.find(jobId);
    if (it == m_offlineJobs.end()) co_return;
    const int64_t id = *it;
    // Removed at once, so a repeated cancellation stops at the lookup above. If another holder
    // shares the torrent, releaseJob keeps the data and merely narrows the selection.
    m_offlineJobs.erase(it);
    // The delete (with its data) goes out in the background; the wait sees the cancellation.
    if (m_started) releaseJob(id, jobId, true);
    co_return;
}

} // namespace zelv
