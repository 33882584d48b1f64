/*
 * Checks a signed manifest for a newer build, downloads its package and proves it against the
 * manifest's SHA-256. fetchLatest gets and verifies the manifest, checkForUpdate filters it by
 * platform, build number and the user's skipped version, and downloadUpdate streams the package
 * through a PackageWriter thread into a private folder. The preference store carries the skipped
 * version, the last check time and the remembered package between runs; without a store those
 * calls do nothing or give none. Recording a finished download is the caller's step, through
 * rememberDownloadedPackage.
 */
#include "services/app_services/app_update_service.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/async/worker.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/scope_http_client.h"
#include "services/app_services/update_signature.h"
#include "storage/stores/preference_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("update");

// No store, no entry and a text that is not an integer all read as none.
std::optional<int64_t> storedInt(const PreferenceStore* prefs, const QString& key) {
    if (!prefs) return std::nullopt;
    const std::optional<QString> text = prefs->getString(key);
    if (!text) return std::nullopt;
    bool ok = false;
    const qlonglong v = text->trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return int64_t(v);
}

// Hashes and writes a package's chunks on its own thread, in order; push() says when the queue
// is full (the caller then waits for room), finish() closes the file and gives the digest.
class PackageWriter {
public:
    // A soft limit of 32 MiB: push() takes the chunk first and reports afterwards. With 20 MiB
    // queued, a 16 MiB chunk is still accepted, and false comes back at 36 MiB.
    static constexpr qsizetype kMaxQueued = 32 * 1024 * 1024;

    explicit PackageWriter(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
    // After finish() the thread is joined and the descriptor is -1, so nothing is left to close
    // here.
    ~PackageWriter() { abandon(); }

    bool push(const QByteArray& chunk) {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(chunk);
        m_queued += chunk.size();
        m_wake.notify_all();
        return m_queued < kMaxQueued;
    }
    // Blocks the calling thread, so it belongs on a worker and not on the event loop. A failed
    // write ends the wait too, since the writer thread stops then and the queue would never drain.
    void waitForRoom() {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_queued < kMaxQueued || m_failed; });
    }
    bool failed() {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }
    std::optional<QString> finish() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_wake.notify_all();
        }
        // The thread leaves only once the queue is empty or a write has failed, so the join waits
        // for all accepted chunks. After it, m_failed and m_hash can be read without the lock.
        if (m_thread.joinable()) m_thread.join();
        // A failing close counts as a failed write, because some file systems report write errors
        // only then. The exchange to -1 keeps abandon() from closing the descriptor twice.
        const bool closed = m_fd < 0 || ::close(std::exchange(m_fd, -1)) == 0;
        if (m_failed || !closed) return std::nullopt;
        return QString::fromLatin1(m_hash.result().toHex());
    }
    void abandon() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_failed = true;
            // With the queue emptied the thread ends after the chunk it has in hand, instead of
            // writing out up to 32 MiB that nobody wants.
            m_queue.clear();
            m_wake.notify_all();
        }
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    }

private:
    void run() {
        for (;;) {
            QByteArray chunk;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty()) return;
                chunk = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Hashing and writing happen outside the lock, so push() is not held up by the disk.
            m_hash.addData(chunk);
            bool ok = true;
            for (qsizetype done = 0; done < chunk.size();) {
                // write() may take only part of the chunk, so the loop goes on from `done`; an
                // interrupted call is simply repeated.
                const ssize_t n = ::write(m_fd, chunk.constData() + done, size_t(chunk.size() - done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    ok = false;
                    break;
                }
                done += n;
            }
            std::lock_guard lock(m_mutex);
            // The size is given back only after the write, so the chunk in hand still counts
            // towards the limit.
            m_queued -= chunk.size();
            if (!ok) m_failed = true;
            m_room.notify_all();
            if (!ok) return;
        }
    }

    int m_fd;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    std::mutex m_mutex;
    std::condition_variable m_wake, m_room;
    std::deque<QByteArray> m_queue;
    qsizetype m_queued = 0;
    bool m_done = false;
    bool m_failed = false;
    // Declared last on purpose: members are initialised in declaration order, and run() uses the
    // mutex, queue and hash as soon as the thread starts.
    std::thread m_thread;
};

} // namespace

AppUpdateService::AppUpdateService(UpdateServiceSettings settings, std::function<HttpClientPtr()> http,
                                   std::shared_ptr<PreferenceStore> prefs, QString downloadFolder)
    : m_settings(std::move(settings)), m_http(std::move(http)), m_prefs(std::move(prefs)),
      m_downloadFolder(std::move(downloadFolder)) {}

// Version "1.4.0" with build "27" on the dev channel gives "ZELV/1.4.0+27 (linux; dev)"; a blank
// build number drops the "+27".
QString AppUpdateService::userAgent() const {
    QString agent = QStringLiteral("ZELV/") + m_settings.versionName;
    if (!m_settings.buildNumber.trimmed().isEmpty()) agent += u'+' + m_settings.buildNumber.trimmed();
    return agent + QStringLiteral(" (linux; ") +
           (m_settings.devChannel() ? QStringLiteral("dev") : QStringLiteral("stable")) + u')';
}

int64_t AppUpdateService::runningBuildNumber() const {
    bool ok = false;
    const qlonglong v = m_settings.buildNumber.trimmed().toLongLong(&ok);
    // A build number that does not parse is compared as build 0.
    return ok ? int64_t(v) : 0;
}

// The supplied factory is asked on each call, so a changed client is picked up. The service's own
// client is made only when there is no factory or it returns null, and is then kept until close().
QCoro::Task<HttpClientPtr> AppUpdateService::client() {
    if (m_http)
        if (HttpClientPtr given = m_http()) co_return given;
    if (!m_ownHttp) m_ownHttp = co_await createScopeHttpClient(ProxySettings(), ProxyTrafficScope::metadata);
    co_return m_ownHttp;
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::fetchLatest() {
    const QUrl url(m_settings.manifestUrl.trimmed());
    HttpHeaders headers{{QStringLiteral("Accept"), QStringLiteral("application/json")},
                        {QStringLiteral("Cache-Control"), QStringLiteral("no-cache")},
                        {QStringLiteral("User-Agent"), userAgent()}};
    HttpClientPtr http = co_await client();
    const HttpFullResponse manifest =
        co_await sendAndRead(http, HttpRequest::get(url, headers), kMaxManifestBytes);
    // No manifest at that address means no update, not an error; other statuses from 400 up throw.
    if (manifest.head.statusCode == 404) co_return std::nullopt;
    if (manifest.head.statusCode >= 400)
        throw HttpException(QStringLiteral("Update check failed (") +
                            QString::number(manifest.head.statusCode) + QStringLiteral("), uri=") +
                            url.toString());
    // The signature decides before a byte of the manifest is read.
    QUrl signatureUrl = url;
    // Only the path grows, so a query stays in place: "/m.json?a=1" becomes "/m.json.sig?a=1".
    signatureUrl.setPath(url.path() + QStringLiteral(".sig"));
    QByteArray signature;
    try {
        const HttpFullResponse sig = co_await sendAndRead(
            http, HttpRequest::get(signatureUrl, {{QStringLiteral("User-Agent"), userAgent()}}),
            kMaxSignatureBytes);
        // Any other status, like a failed request, leaves the signature empty, and the check below
        // decides on that.
        if (sig.head.statusCode == 200) signature = sig.body;
    } catch (const std::exception& e) {
        ZelvLog::w(kTag, QStringLiteral("update signature not read"), QString::fromUtf8(e.what()));
    }
    // The check covers the body exactly as received, so it has to run on these bytes and not on
    // re-written JSON.
    if (!manifestSignatureValid(manifest.body, signature, m_settings.publicKey))
        throw ZelvError(kSignatureInvalid);
    const auto doc =
        JsonDocument::tryParse(std::string_view(manifest.body.constData(), size_t(manifest.body.size())));
    if (!doc || !doc->root().isObject())
        throw JsonFormatError(QStringLiteral("Update manifest is not a JSON object"));
    co_return AppUpdateInfo::fromJson(doc->root().toObject());
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::checkForUpdate(bool ignoreSkipped) {
    std::optional<AppUpdateInfo> info = co_await fetchLatest();
    if (!info) co_return std::nullopt;
    if (!info->resolvePackage(AppUpdateInfo::desktopPackageKeys())) co_return std::nullopt;
    const int64_t running = runningBuildNumber();
    if (!info->isNewerThan(running)) co_return std::nullopt;
    // A skip hides one exact version: after skipping 120, version 121 is offered again. A required
    // update is shown despite the skip, and `ignoreSkipped` lifts it altogether.
    if (!ignoreSkipped && !info->isRequiredFor(running) && skippedVersionCode() == info->versionCode())
        co_return std::nullopt;
    co_return info;
}

std::optional<int64_t> AppUpdateService::skippedVersionCode() const {
    return storedInt(m_prefs.get(), kSkippedKey);
}

QCoro::Task<> AppUpdateService::skipVersion(int64_t versionCode) {
    if (m_prefs) co_await m_prefs->setString(kSkippedKey, QString::number(versionCode));
}

QCoro::Task<> AppUpdateService::markCheckedNow() {
    if (m_prefs)
        co_await m_prefs->setString(kLastCheckKey, QString::number(QDateTime::currentMSecsSinceEpoch()));
}

std::optional<QString> AppUpdateService::cachedDownloadedPackage(int64_t versionCode) const {
    // An absent stored code never equals `versionCode`, so a half-written record gives none. Only
    // the file's presence is tested here; its content is verifyPackage's concern.
    if (!m_prefs || storedInt(m_prefs.get(), kPackageCodeKey) != versionCode) return std::nullopt;
    const QString path = m_prefs->getString(kPackagePathKey).value_or(QString()).trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    return path;
}

QCoro::Task<> AppUpdateService::rememberDownloadedPackage(QString path, int64_t versionCode) {
    if (!m_prefs) co_return;
    co_await m_prefs->setString(kPackagePathKey, path);
    co_await m_prefs->setString(kPackageCodeKey, QString::number(versionCode));
}

QCoro::Task<> AppUpdateService::clearDownloadedPackage() {
    if (!m_prefs) co_return;
    // The path goes first: without it cachedDownloadedPackage gives none, even if the code is
    // still stored.
    co_await m_prefs->remove(kPackagePathKey);
    co_await m_prefs->remove(kPackageCodeKey);
}

// Download and verification both choose the package here, so they compare against the same
// checksum.
AppUpdatePackage AppUpdateService::packageFor(const AppUpdateInfo& info) {
    const std::optional<AppUpdatePackage> package = info.resolvePackage(AppUpdateInfo::desktopPackageKeys());
    if (!package) throw ZelvError(QStringLiteral("No package in update manifest for this platform"));
    return *package;
}

QString AppUpdateService::sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ZelvError(QStringLiteral("The update package can't be read"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) throw ZelvError(QStringLiteral("The update package can't be read"));
    // toHex gives lower-case digits, which is why the expected checksum is lower-cased before it
    // is compared.
    return QString::fromLatin1(hash.result().toHex());
}

// The parameters are taken by value because the coroutine outlives the call expression, and
// references could dangle after the first suspension. The result is the path of a file whose
// digest matched; on the error paths after the file is created, it is removed again.
QCoro::Task<QString>
AppUpdateService::downloadUpdate(AppUpdateInfo info,
                                 std::function<void(int64_t, std::optional<int64_t>)> progress) {
    const AppUpdatePackage package = packageFor(info);
    const QString description = QStringLiteral("linuxZip package");
    const QUrl url(package.url.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != u"https" || url.host().isEmpty())
        throw ZelvError(description + QStringLiteral(" refused: its address is not https"));
    // Settled before any request, so a package without a checksum is never fetched.
    const QString expected = package.sha256.value_or(QString()).trimmed().toLower();
    if (expected.isEmpty()) throw ZelvError(description + QStringLiteral(" has no checksum in the manifest"));

    QString folder = m_downloadFolder;
    if (folder.isEmpty())
        folder = PlatformDirectories::current().cacheDirectory() + QStringLiteral("/zelv-updates");
    ensurePrivateDirectory(folder);
    const QString path =
        folder + QStringLiteral("/zelv-") + QString::number(info.versionCode()) +
        (url.path().toLower().endsWith(u".dmg") ? QStringLiteral(".dmg") : QStringLiteral(".zip"));

    HttpClientPtr http = co_await client();
    HttpRequest request = HttpRequest::get(url, {{QStringLiteral("User-Agent"), userAgent()}});
    const HttpResponse response = co_await http->send(request);
    if (response.statusCode >= 400) {
        if (response.body) response.body->cancel();
        throw HttpException(description + QStringLiteral(" download failed (") +
                            QString::number(response.statusCode) + QStringLiteral("), uri=") +
                            url.toString());
    }
    // O_EXCL below refuses an existing name, so a leftover from an earlier attempt has to go
    // first.
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    // Creating the file anew, without following a link, ensures the bytes land in a file of our
    // own; 0600 keeps it to the user and O_CLOEXEC out of child processes.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (response.body) response.body->cancel();
        throw ZelvError(QStringLiteral("The update package can't be written"));
    }
    // The digest and the writes run on a thread of their own, so the loop only hands chunks on.
    auto writer = std::make_shared<PackageWriter>(fd);
    int64_t received = 0;
    try {
        while (response.body) {
            const std::optional<QByteArray> chunk = co_await response.body->next();
            if (!chunk) break;
            received += chunk->size();
            // Counts the bytes that really arrived, as the announced length may be absent or
            // wrong, and does so before the chunk is queued.
            if (received > kMaxPackageBytes)
                throw ResponseTooLargeException(description + QStringLiteral(" is too large"));
            // The chunk is already queued when push() returns false; the wait only delays reading
            // the next one.
            if (!writer->push(*chunk)) co_await runOnWorkerThread<void>([writer] { writer->waitForRoom(); });
            if (writer->failed()) throw ZelvError(QStringLiteral("The update package can't be written"));
            if (progress) progress(received, response.contentLength);
        }
    } catch (...) {
        if (response.body) response.body->cancel();
        // The thread is stopped and the file closed before it is removed. A handler can't
        // co_await, so this join runs on the current thread.
        writer->abandon();
        QFile::remove(path);
        throw;
    }
    // Up to a full queue may still have to be written, hence the worker thread. A response without
    // a body ends here with an empty file, whose digest has to match like any other.
    const std::optional<QString> digest =
        co_await runOnWorkerThread<std::optional<QString>>([writer] { return writer->finish(); });
    if (!digest) {
        QFile::remove(path);
        throw ZelvError(QStringLiteral("The update package can't be written"));
    }
    const QString actual = *digest;
    if (actual != expected) {
        QFile::remove(path);
        throw ZelvError(description + QStringLiteral(" checksum mismatch (expected ") + expected +
                        QStringLiteral(", got ") + actual + u')');
    }
    co_return path;
}

QCoro::Task<> AppUpdateService::verifyPackage(QString path, AppUpdateInfo info) {
    const QString expected = packageFor(info).sha256.value_or(QString()).trimmed().toLower();
    // Hashes the file again, since it may have changed after the download. An unreadable file
    // throws from here, before the removal and the clearing below.
    const QString actual = co_await runOnWorkerThread<QString>([path] { return sha256OfFile(path); });
    // An empty expected checksum counts as a mismatch. The file and its stored record go together,
    // so the next lookup does not offer it again.
    if (expected.isEmpty() || actual != expected) {
        QFile::remove(path);
        co_await clearDownloadedPackage();
        throw ZelvError(QStringLiteral("linuxZip package checksum mismatch (expected ") + expected +
                        QStringLiteral(", got ") + actual + u')');
    }
}

void AppUpdateService::close() {
    // Only the service's own client is closed; one from the factory stays with its owner. A later
    // client() call may create a fresh one.
    if (m_ownHttp) m_ownHttp->close();
    m_ownHttp.reset();
}

} // namespace zelv
